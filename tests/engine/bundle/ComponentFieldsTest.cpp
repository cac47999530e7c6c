#include "engine/scene/ComponentFields.h"

#include <gtest/gtest.h>

#include "BundleFixture.h"
#include "engine/bundle/TextAsset.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"

using namespace Engine;
using namespace BundleTest;

namespace {

class ComponentFieldsTest : public BundleFixture {};

}  // namespace

// Member fields read and write through values of their own type only; object fields take null
// or an object of their class.
TEST_F(ComponentFieldsTest, SetChecksTypeAndClass) {
    Spinner* spinner = GameObject::Create("s")->AddComponent<Spinner>();
    const ComponentField* turns = ComponentFields::Find("Spinner", "turns");
    ASSERT_NE(turns, nullptr);
    EXPECT_EQ(turns->type, FieldType::Int);
    EXPECT_TRUE(turns->set(*spinner, 7));
    EXPECT_EQ(std::get<int>(turns->get(*spinner)), 7);
    EXPECT_FALSE(turns->set(*spinner, 7.0f));
    EXPECT_EQ(spinner->turns, 7);

    const ComponentField* sprite = ComponentFields::Find("Spinner", "sprite");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->type, FieldType::Object);
    auto texture = MakeObject<Texture2D>(2, 2);
    auto made = Sprite::Create(texture, Rect(0, 0, 2, 2));
    EXPECT_TRUE(sprite->set(*spinner, std::shared_ptr<Object>(made)));
    EXPECT_EQ(spinner->sprite, made);
    EXPECT_EQ(std::get<std::shared_ptr<Object>>(sprite->get(*spinner)), made);
    EXPECT_FALSE(sprite->set(*spinner, std::shared_ptr<Object>(MakeObject<TextAsset>("t", ""))));
    EXPECT_EQ(spinner->sprite, made);
    EXPECT_TRUE(sprite->set(*spinner, std::shared_ptr<Object>()));
    EXPECT_EQ(spinner->sprite, nullptr);

    // Another component type is refused rather than written through a wrong cast.
    auto* renderer = spinner->gameObject()->AddComponent("SpriteRenderer");
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(turns->set(*renderer, 1));
}

// An object field behind accessors takes null or its class; another class or another component
// type is refused and the field keeps its value.
TEST_F(ComponentFieldsTest, ObjectAccessorRefusesAnotherClass) {
    ComponentFields::AddObjectAccessor<Spinner, Texture2D>(
        "Spinner", "skin", [](const Spinner& s) { return s.texture; },
        [](Spinner& s, std::shared_ptr<Texture2D> t) { s.texture = std::move(t); });
    Spinner* spinner = GameObject::Create("s")->AddComponent<Spinner>();
    const ComponentField* skin = ComponentFields::Find("Spinner", "skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->type, FieldType::Object);
    auto texture = MakeObject<Texture2D>(2, 2);
    EXPECT_TRUE(skin->set(*spinner, std::shared_ptr<Object>(texture)));
    EXPECT_EQ(std::get<std::shared_ptr<Object>>(skin->get(*spinner)), texture);
    EXPECT_FALSE(skin->set(*spinner, std::shared_ptr<Object>(MakeObject<TextAsset>("t", ""))));
    EXPECT_FALSE(skin->set(*spinner, 3));
    EXPECT_EQ(spinner->texture, texture);
    auto* renderer = spinner->gameObject()->AddComponent("SpriteRenderer");
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(skin->set(*renderer, std::shared_ptr<Object>(texture)));
    EXPECT_TRUE(skin->set(*spinner, std::shared_ptr<Object>()));
    EXPECT_EQ(spinner->texture, nullptr);
}

// Adding a name again replaces the field in place; names keep their first order.
TEST_F(ComponentFieldsTest, ReplaceKeepsOrder) {
    EXPECT_EQ(ComponentFields::Names("SpriteRenderer"), (std::vector<std::string>{"sprite", "color"}));
    ComponentFields::Add("SpriteRenderer", "sprite", &SpriteRenderer::flipX);
    EXPECT_EQ(ComponentFields::Names("SpriteRenderer"), (std::vector<std::string>{"sprite", "color"}));
    EXPECT_EQ(ComponentFields::Find("SpriteRenderer", "sprite")->type, FieldType::Bool);
    EXPECT_EQ(ComponentFields::Find("SpriteRenderer", "mass"), nullptr);
    EXPECT_EQ(ComponentFields::Find("Rocket", "sprite"), nullptr);
    EXPECT_TRUE(ComponentFields::Remove("SpriteRenderer"));
    EXPECT_FALSE(ComponentFields::Remove("SpriteRenderer"));
    EXPECT_TRUE(ComponentFields::Names("SpriteRenderer").empty());
}
