// Atlas documents come inside bundles: every input must end in a clean refusal or an atlas whose
// sprites all lie on the page and draw through a panel without reading outside it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UISprite.h"

// Parses the input as an atlas over a blank page, checks each visited sprite's rectangle against
// that page, then puts it on a widget under one panel and runs the panels once. The scene is
// shared between calls, so it is emptied before returning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        Engine::Log::SetMinimumType(Engine::LogType::Exception);
        return true;
    }();
    (void)quiet;
    // The bounds check below repeats this 64 by 32 size, so the two must change together.
    auto page = Engine::MakeObject<Engine::Texture2D>(64, 32);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<Engine::UIAtlas> atlas = Engine::UIAtlas::FromJson(text, page, "fuzz");
    if (atlas == nullptr) {
        return 0;
    }
    Engine::GameObject* root = Engine::GameObject::Create("Panel");
    root->AddComponent<Engine::UIPanel>();
    int kind = 0;
    for (const Engine::UISpriteData& sprite : atlas->spriteList()) {
        // A sprite at x 60 with width 5 ends at 65 and traps; one ending exactly at 64 passes.
        if (sprite.x < 0 || sprite.y < 0 || sprite.x + sprite.width > 64 || sprite.y + sprite.height > 32) {
            __builtin_trap();
        }
        Engine::GameObject* object = Engine::GameObject::Create(sprite.name);
        object->transform()->SetParent(root->transform(), false);
        auto* widget = object->AddComponent<Engine::UISprite>();
        widget->SetAtlas(atlas);
        widget->SetSpriteName(sprite.name);
        // Successive sprites take type values 0, 1, 2, 3, then 0 again.
        widget->SetType(static_cast<Engine::UIBasicSprite::Type>(kind++ % 4));
        widget->SetDimensions(sprite.width * 3, sprite.height * 2);
        widget->MakePixelPerfect();
        // The count was already raised above, so the loop ends after the 65th sprite.
        if (kind > 64) {
            break;
        }
    }
    Engine::UIPanel::UpdateAll();
    Engine::Scene::Reset();
    Engine::Object::FlushDestroyed();
    return 0;
}
