// The documents inside a bundle: the manifest and prefab documents. Every input must end in a
// clean refusal or a result that survives a round trip, never a crash; a prefab that parses is
// also instantiated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/Prefab.h"
#include "engine/bundle/TextAsset.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Scene.h"

namespace {

class Probe : public Engine::Cloneable<Probe, Engine::Behaviour> {
public:
    bool flag = false;
    int count = 0;
    float speed = 0.0f;
    std::string label;
    Engine::Vector2 offset;
    Engine::Vector3 axis;
    Engine::Vector4 box;
    Engine::Color tint;
    std::shared_ptr<Engine::Object> anything;
    std::shared_ptr<Engine::TextAsset> text;
};

bool Setup() {
    Engine::Log::SetMinimumType(Engine::LogType::Exception);
    Engine::ComponentRegistry::Register<Probe>("Probe");
    Engine::ComponentFields::Add("Probe", "flag", &Probe::flag);
    Engine::ComponentFields::Add("Probe", "count", &Probe::count);
    Engine::ComponentFields::Add("Probe", "speed", &Probe::speed);
    Engine::ComponentFields::Add("Probe", "label", &Probe::label);
    Engine::ComponentFields::Add("Probe", "offset", &Probe::offset);
    Engine::ComponentFields::Add("Probe", "axis", &Probe::axis);
    Engine::ComponentFields::Add("Probe", "box", &Probe::box);
    Engine::ComponentFields::Add("Probe", "tint", &Probe::tint);
    Engine::ComponentFields::Add("Probe", "anything", &Probe::anything);
    Engine::ComponentFields::Add("Probe", "text", &Probe::text);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = Setup();
    (void)ready;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    Engine::BundleManifest manifest;
    std::string error;
    if (Engine::BundleManifest::Parse(text, manifest, error)) {
        const std::string written = manifest.ToJson();
        Engine::BundleManifest again;
        if (!Engine::BundleManifest::Parse(written, again, error) || again.ToJson() != written) {
            __builtin_trap();
        }
    }

    // References resolve to one text asset for any name "text" and to nothing otherwise.
    auto asset = Engine::MakeObject<Engine::TextAsset>("text", "t");
    auto prefab = Engine::Prefab::FromJson(text, "fuzz", [&asset](const Engine::AssetReference& reference) {
        return reference.asset == "text" ? std::shared_ptr<Engine::Object>(asset) : nullptr;
    });
    if (prefab) {
        prefab->Instantiate();
        Engine::Scene::Reset();
    }
    return 0;
}
