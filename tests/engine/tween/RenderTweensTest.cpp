/*
 * Runs the tween shortcuts for materials and sprite renderers on real objects. Each test starts
 * linear tweens, moves time on with Step and compares the property with the value expected at that
 * moment. The base fixture supplies the stepping and the captured log.
 */
#include "engine/tween/RenderTweens.h"

#include <gtest/gtest.h>

#include "TweenFixture.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

using namespace Engine;

namespace {

class RenderTweensTest : public TweenTest::TweenFixture {
protected:
    // The tween fixture goes first, then the scene with the objects its tweens may target, and
    // last the objects waiting to be destroyed.
    void TearDown() override {
        TweenFixture::TearDown();
        Scene::Reset();
        Object::FlushDestroyed();
    }
};

}  // namespace

// Material colours, named colour and float properties, and alpha-only fades.
TEST_F(RenderTweensTest, MaterialShortcuts) {
    auto material = MakeObject<Material>(Shader::Find("Sprites/Default"));
    material->SetColor(Color{0, 0, 0, 1});
    material->SetColor("_Tint", Color{1, 1, 1, 1});
    material->SetFloat("_Amount", 2.0f);
    DOColor(material.get(), Color{1, 0, 0, 1}, 1.0f).SetEase(Ease::Linear);
    DOFade(material.get(), 0.0f, "_Tint", 1.0f).SetEase(Ease::Linear);
    DOFloat(material.get(), 4.0f, "_Amount", 1.0f).SetEase(Ease::Linear);
    // Halfway through, red is at 0.5, the tint has lost half its alpha but no colour, and the
    // float is at 2 + (4 - 2) / 2 = 3.
    Step(0.5f);
    EXPECT_TRUE(Color::Approximately(material->color(), {0.5f, 0, 0, 1}));
    EXPECT_TRUE(Color::Approximately(material->GetColor("_Tint"), {1, 1, 1, 0.5f}));
    EXPECT_FLOAT_EQ(material->GetFloat("_Amount"), 3.0f);
    // These start while the first tweens still have half a second to run, so both sets end in the
    // same step. The expected values are those of the later tweens, which must therefore write
    // last.
    DOFade(material.get(), 0.0f, 0.5f).SetEase(Ease::Linear);
    DOColor(material.get(), Color{0, 0, 1, 1}, "_Tint", 0.5f).SetEase(Ease::Linear);
    Step(0.5f);
    EXPECT_FLOAT_EQ(material->color().a, 0.0f);
    EXPECT_TRUE(Color::Approximately(material->GetColor("_Tint"), {0, 0, 1, 1}));
}

// Sprite renderer colour and fade; a destroyed renderer kills its tween; null targets are refused.
TEST_F(RenderTweensTest, SpriteRendererShortcuts) {
    GameObject* object = GameObject::Create("sprite");
    auto* renderer = object->AddComponent<SpriteRenderer>();
    DOColor(renderer, Color{0, 0, 0, 1}, 1.0f).SetEase(Ease::Linear);
    Tweener fade = DOFade(renderer, 0.0f, 2.0f).SetEase(Ease::Linear);
    Step(0.5f);
    // The colour tween is half done and the fade, twice as long, a quarter done, so alpha is 0.75
    // although the colour tween itself aims at alpha 1.
    EXPECT_TRUE(Color::Approximately(renderer->color, {0.5f, 0.5f, 0.5f, 0.75f}));
    EXPECT_EQ(fade.GetTarget().Get(), renderer);
    Object::DestroyImmediate(object);
    Step(0.5f);
    // The fade had a second of its two left after this step, so it is inactive because its target
    // is gone and not because it finished.
    EXPECT_FALSE(fade.IsActive());

    // The cast picks the overload, since a bare nullptr would fit several. A refused call still
    // returns a tweener, one that is not active.
    EXPECT_FALSE(DOFade(static_cast<SpriteRenderer*>(nullptr), 0.0f, 1.0f).IsActive());
    EXPECT_TRUE(log.Contains(LogType::Error, "DOFade: the sprite renderer is null or destroyed"));
    EXPECT_FALSE(DOColor(static_cast<Material*>(nullptr), Color::white(), 1.0f).IsActive());
    EXPECT_TRUE(log.Contains(LogType::Error, "DOColor: the material is null or destroyed"));
}
