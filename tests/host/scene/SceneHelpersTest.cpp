/*
 * Tests the host's small scene helpers: placement, lookup, activation, sprite replacement, hide
 * flags, batched positions, text slicing, a transform follower and component registration. The
 * scene tests share a fixture that empties the scene around each test and clears the static state
 * some helpers keep, so no test depends on the one before. The text and registration tests need no
 * scene and run as plain tests over tables of cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "host/scene/BatchUtil.h"
#include "host/scene/ComponentExtensions.h"
#include "host/scene/GameObjectExtension.h"
#include "host/scene/SceneComponents.h"
#include "host/scene/StringUtil.h"
#include "host/scene/TransformExtension.h"
#include "host/scene/TransformFollower.h"

using Engine::GameObject;
using Engine::Transform;
using Engine::Vector2;
using Engine::Vector3;

namespace {

// Resets what outlives a single test: the scene, the shared batch array and the sprite source.
class SceneHelpers : public ::testing::Test {
protected:
    void SetUp() override { Engine::Scene::Reset(); }
    void TearDown() override {
        Engine::Scene::Reset();
        // The batch test expects the array at its starting size of 256, which would fail if an
        // array grown earlier were still there.
        GameCore::BatchUtil::Reset();
        // The installed source is a lambda that refers to a test's local variables, so it must not
        // remain once that test has ended.
        GameObjectExtension::SetSpriteSource(nullptr);
    }
    // root / a / b / target, plus a sibling "other" of a.
    GameObject* Tree() {
        GameObject* root = GameObject::Create("root");
        GameObject* a = Child(root, "a");
        GameObject* b = Child(a, "b");
        Child(b, "target");
        Child(root, "other");
        return root;
    }
    // Passing false keeps the local placement, so a new child sits exactly on its parent: under a
    // parent at x 10 its world x is 10, not 0.
    static GameObject* Child(GameObject* parent, const char* name) {
        GameObject* child = GameObject::Create(name);
        child->transform()->SetParent(parent->transform(), false);
        return child;
    }
};

// Compares each coordinate within 1e-4, since going through parents and rotations leaves small
// rounding errors.
void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

}  // namespace

// The 2D forms keep z; Move places in the world at z 0; single coordinates leave the others.
TEST_F(SceneHelpers, PlacementKeepsTheCoordinatesItDoesNotName) {
    GameObject* parent = GameObject::Create("parent");
    // The parent's offset makes local and world x differ by 10, so a helper that mixed up the two
    // would fail.
    parent->transform()->SetPosition({10, 0, 0});
    GameObject* object = Child(parent, "object");
    Transform& t = *object->transform();
    t.SetLocalPosition({1, 2, 5});
    ComponentExtensions::SetLocalPosition(t, Vector2{3, 4});
    ExpectNear(t.localPosition(), {3, 4, 5});
    ComponentExtensions::SetLocalPositionX(t, 7);
    ExpectNear(t.localPosition(), {7, 4, 5});
    // Only the world y changes. World x stays at parent 10 + local 7 = 17, and z stays 5.
    ComponentExtensions::SetPositionY(t, -1);
    ExpectNear(t.position(), {17, -1, 5});
    EXPECT_FLOAT_EQ(ComponentExtensions::GetPositionZ(t), 5);

    t.SetLocalScale({2, 2, 9});
    ComponentExtensions::SetLocalScale(t, Vector2{3, 4});
    ExpectNear(t.localScale(), {3, 4, 9});
    EXPECT_FLOAT_EQ(ComponentExtensions::GetLocalScaleY(t), 4);

    // World x 3 under a parent at 10 means local x -7; the z of 5 is replaced by 0.
    GameObjectExtension::Move(*object, 3, 4);
    ExpectNear(t.position(), {3, 4, 0});
    GameObjectExtension::LocalMove(*object, Vector2{1, 1});
    ExpectNear(t.localPosition(), {1, 1, 0});

    t.SetEulerAngles({0, 0, 30});
    ComponentExtensions::SetEulerAngleZ(t, 90);
    ExpectNear(t.eulerAngles(), {0, 0, 90});
    // 5 lies half way from 0 to 10, so the result lies half way from 100 to 200.
    EXPECT_FLOAT_EQ(ComponentExtensions::Remap(5, 0, 10, 100, 200), 150);
}

// SetParent keeps the world placement; a null parent moves the object to the root.
TEST_F(SceneHelpers, SetParentKeepsWorldPlacement) {
    GameObject* parent = GameObject::Create("parent");
    parent->transform()->SetPosition({5, 5, 0});
    // With the parent at (5, 5, 0) and scale 2, keeping the world position (1, 2, 3) takes a local
    // position of (-2, -1.5, 1.5), so simply attaching the object would be noticed.
    parent->transform()->SetLocalScale({2, 2, 2});
    GameObject* object = GameObject::Create("object");
    object->transform()->SetPosition({1, 2, 3});
    ComponentExtensions::SetParent(*object->transform(), parent);
    EXPECT_EQ(object->transform()->parent(), parent->transform());
    ExpectNear(object->transform()->position(), {1, 2, 3});
    // The cast selects the overload that takes a component; the call above used the one that takes
    // a game object.
    ComponentExtensions::SetParent(*object->transform(), static_cast<Engine::Component*>(nullptr));
    EXPECT_EQ(object->transform()->parent(), nullptr);
    ExpectNear(object->transform()->position(), {1, 2, 3});
    EXPECT_TRUE(ComponentExtensions::HasChild(*Tree()->transform()));
    EXPECT_FALSE(ComponentExtensions::HasChild(*object->transform()));
}

// Lookups by name and path: the object itself first, depth first, inactive only when asked.
TEST_F(SceneHelpers, Lookups) {
    GameObject* root = Tree();
    Transform& t = *root->transform();
    EXPECT_EQ(ComponentExtensions::FindDeep(t, "root", false), root);
    ASSERT_NE(ComponentExtensions::FindDeep(t, "target", false), nullptr);
    // A name has to match whole; a leading part of it finds nothing.
    EXPECT_EQ(ComponentExtensions::FindDeep(t, "targ", false), nullptr);
    GameObject* target = ComponentExtensions::FindDeep(t, "target", false);
    // This switches off b, the parent of the target, not the target itself. An active-only search
    // must therefore stop at an inactive ancestor.
    target->transform()->parent()->gameObject()->SetActive(false);
    EXPECT_EQ(ComponentExtensions::FindDeepWithLog(t, "target", false), nullptr);
    EXPECT_EQ(ComponentExtensions::FindDeepWithLog(t, "target", true), target);

    // The path lookup still reaches the target although b is inactive.
    EXPECT_EQ(TransformExtension::FindGameObject(t, "a/b/target"), target);
    // FindChild looks at direct children only, while FindRecursively also tries deeper levels. The
    // path "b/target" does not start at the root, yet it is found from a.
    EXPECT_EQ(TransformExtension::FindChild(t, "target"), nullptr);
    EXPECT_EQ(TransformExtension::FindRecursively(t, "target"), target->transform());
    EXPECT_EQ(TransformExtension::FindRecursively(t, "b/target"), target->transform());
    EXPECT_EQ(TransformExtension::FindRecursively(t, "missing"), nullptr);
    EXPECT_EQ(GameObjectExtension::FindGameObject(*root, "other")->name, "other");
}

// SetActive and the safe forms do nothing on a null or detached component.
TEST_F(SceneHelpers, ActivationIsSafeOnNull) {
    GameObject* object = GameObject::Create("object");
    ComponentExtensions::SafeDeactive(object->transform());
    EXPECT_FALSE(object->activeSelf());
    ComponentExtensions::SetActive(object->transform(), true);
    EXPECT_TRUE(object->activeSelf());
    // There is nothing to assert for the null calls; they pass by returning normally.
    ComponentExtensions::SetActive(nullptr, false);
    ComponentExtensions::SafeActive(nullptr);
}

// Sprites change only on objects with a sprite renderer; the texture form covers the whole
// texture with a centred pivot.
TEST_F(SceneHelpers, ReplaceSpriteAndTexture) {
    GameObject* bare = GameObject::Create("bare");
    auto texture = Engine::MakeObject<Engine::Texture2D>(40, 20);
    // Without a sprite renderer the helper returns null, and the check below makes sure it did not
    // add one.
    EXPECT_EQ(GameObjectExtension::ReplaceTexture2D(*bare, texture), nullptr);
    EXPECT_EQ(GameObjectExtension::ReplaceSprite(*bare, std::string("sprite/x")), nullptr);
    EXPECT_EQ(bare->GetComponent<Engine::SpriteRenderer>(), nullptr);

    GameObject* drawn = GameObject::Create("drawn");
    auto* renderer = drawn->AddComponent<Engine::SpriteRenderer>();
    ASSERT_EQ(GameObjectExtension::ReplaceTexture2D(*drawn, texture), drawn);
    ASSERT_NE(renderer->sprite, nullptr);
    EXPECT_EQ(renderer->sprite->texture(), texture);
    EXPECT_FLOAT_EQ(renderer->sprite->rect().width, 40);
    EXPECT_FLOAT_EQ(renderer->sprite->rect().height, 20);
    // The pivot is given in pixels: half of the width 40 is 20.
    EXPECT_FLOAT_EQ(renderer->sprite->pivot().x, 20);

    auto named = Engine::Sprite::Create(texture, {0, 0, 10, 10});
    // The source maps a path to a sprite and answers null for anything else. The path reaches it
    // exactly as passed to ReplaceSprite.
    GameObjectExtension::SetSpriteSource([&](const std::string& path) {
        return path == "sprite/ui/named" ? named : nullptr;
    });
    EXPECT_EQ(GameObjectExtension::ReplaceSprite(*drawn, std::string("sprite/ui/named")), drawn);
    EXPECT_EQ(renderer->sprite, named);
}

// Hide flags reach every descendant; a null object does nothing.
TEST_F(SceneHelpers, HideFlagsRecursively) {
    GameObject* root = Tree();
    GameObjectExtension::SetHideFlagsRecursively(root, Engine::HideFlags::DontSave);
    // The deepest object is checked because flags that stopped at the direct children would miss
    // it.
    EXPECT_EQ(TransformExtension::FindGameObject(*root->transform(), "a/b/target")->hideFlags,
              Engine::HideFlags::DontSave);
    EXPECT_EQ(root->hideFlags, Engine::HideFlags::DontSave);
    GameObjectExtension::SetHideFlagsRecursively(nullptr, Engine::HideFlags::None);
}

// One shared array: it grows to 2n + 32 for a bigger batch and is handed back itself.
TEST_F(SceneHelpers, BatchGetPositionsReusesOneArray) {
    std::vector<Transform*> transforms;
    for (int i = 0; i < 200; ++i) {
        GameObject* o = GameObject::Create("p");
        // x and y carry the index with opposite signs, so each value in the array can be traced
        // back to its object and axis.
        o->transform()->SetPosition({static_cast<float>(i), static_cast<float>(-i), 1});
        transforms.push_back(o->transform());
    }
    const auto& small = GameCore::BatchUtil::batchGetPositions(std::span(transforms).first(10));
    // Ten positions need just 20 numbers, but the array does not start smaller than 256. Callers
    // must go by their own count, not by its size.
    EXPECT_EQ(small->size(), 256u);
    auto big = GameCore::BatchUtil::batchGetPositions(transforms);
    // 200 positions need 400 numbers, more than 256, so the array grows to 2 x 200 + 32 = 432.
    ASSERT_EQ(big->size(), 432u);
    // Each position takes two places, x then y; z is left out. Object 199 is therefore at 2 x 199
    // = 398 and 399.
    EXPECT_FLOAT_EQ((*big)[398], 199);
    EXPECT_FLOAT_EQ((*big)[399], -199);
    auto again = GameCore::BatchUtil::batchGetPositions(std::span(transforms).first(10));
    EXPECT_EQ(again, big);
    EXPECT_FLOAT_EQ((*again)[398], 199);  // left over from the larger batch
    // A null entry is an error for the whole call, not a gap that is skipped.
    std::vector<Transform*> withNull{transforms[0], nullptr};
    EXPECT_THROW(GameCore::BatchUtil::batchGetPositions(withNull), Engine::DestroyedObjectException);
}

// subChars counts UTF-16 units and takes a count; a range outside the text is an error.
TEST(StringUtil, SubChars) {
    // A null expected text means the call must throw, which keeps it apart from the empty string,
    // a valid result.
    struct Case {
        const char* name;
        const char* text;
        int start;
        int count;
        const char* expected;  // nullptr: throws
    };
    // The third argument is a count: from "abcdef", 2 and 3 give "cde", where an end index would
    // give "c". Each Chinese character is three bytes but one unit. The character outside the
    // basic plane takes two units, so "x" starts at 2, and cutting the pair in half yields the
    // replacement character U+FFFD. Starting at the very end with count 0 is allowed.
    const Case cases[] = {
        {"count not end", "abcdef", 2, 3, "cde"},
        {"to the end", "abcdef", 4, 2, "ef"},
        {"empty", "abc", 3, 0, ""},
        {"chinese", "\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97", 1, 2, "\xe5\xa5\xbd\xe5\x90\x97"},
        {"astral counts two", "\xf0\x9f\x98\x80x", 2, 1, "x"},
        {"half an astral character", "\xf0\x9f\x98\x80x", 1, 1, "\xef\xbf\xbd"},
        {"past the end", "abc", 2, 5, nullptr},
        {"negative start", "abc", -1, 1, nullptr},
        {"negative count", "abc", 0, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected == nullptr) {
            EXPECT_ANY_THROW(StringUtil::subChars(c.text, c.start, c.count));
        } else {
            EXPECT_EQ(StringUtil::subChars(c.text, c.start, c.count), c.expected);
        }
    }
}

// The follower copies the target's placement after updates; without a target it stays put.
TEST_F(SceneHelpers, TransformFollowerCopiesPlacement) {
    GameObject* target = GameObject::Create("target");
    target->transform()->SetPosition({1, 2, 0});
    target->transform()->SetLocalScale({3, 3, 3});
    GameObject* follower = GameObject::Create("follower");
    auto* follow = follower->AddComponent<TransformFollower>();
    // No target has been set yet, so the follower must stay at the origin.
    follow->Follow();
    ExpectNear(follower->transform()->position(), {0, 0, 0});

    follow->target = Engine::Handle<Transform>(target->transform());
    follow->followLocal = false;
    // The multiplier applies to the target's position and the offset is added afterwards: (1, 2,
    // 0) x 2 + (0, 0, 1) = (2, 4, 1).
    follow->posMultifier = 2;
    follow->followOffset = {0, 0, 1};
    follow->followScale = false;
    follow->Follow();
    ExpectNear(follower->transform()->position(), {2, 4, 1});
    ExpectNear(follower->transform()->localScale(), {1, 1, 1});
    // Scale is copied as it is, without the multiplier: the target's 3 stays 3, not 6.
    follow->followScale = true;
    follow->Follow();
    ExpectNear(follower->transform()->localScale(), {3, 3, 3});

    // The handle still refers to the destroyed object, so this checks that Follow notices and
    // leaves the last position in place.
    Engine::Object::DestroyImmediate(target);
    follow->Follow();  // a destroyed target reads as none
    ExpectNear(follower->transform()->position(), {2, 4, 1});
}

// Start-up registers the engine's cameras and renderers and the host's components with their
// authored fields, so prefabs can carry them.
TEST(SceneComponents, RegistersBuiltInTypesWithFields) {
    // The lookups below read the registry, so registration has to run first.
    RegisterSceneComponents();
    struct Case {
        const char* type;
        const char* field;
    };
    // Each pair needs both the type in the registry and the field in its field table.
    const Case cases[] = {
        {"Camera", "orthographicSize"},  {"Camera", "backgroundColor"},   {"Camera", "clearFlags"},
        {"SpriteRenderer", "sprite"},    {"SpriteRenderer", "sortingOrder"}, {"SpriteRenderer", "sortingLayerName"},
        {"MeshFilter", "mesh"},          {"MeshRenderer", "material"},    {"LineRenderer", "startWidth"},
        {"SortingGroup", "sortingOrder"}, {"TransformFollower", "posMultifier"},
    };
    for (const Case& c : cases) {
        // Names the failing pair in the output, since all cases share the same two checks.
        SCOPED_TRACE(std::string(c.type) + "." + c.field);
        EXPECT_TRUE(Engine::ComponentRegistry::Contains(c.type));
        EXPECT_NE(Engine::ComponentFields::Find(c.type, c.field), nullptr);
    }
    // A bad enumeration value is refused, not stored.
    auto camera = Engine::ComponentRegistry::Create("Camera");
    // The setter reports through its result whether it took the value. After 1 is accepted and 9
    // refused, reading back must still give 1.
    const Engine::ComponentField* flags = Engine::ComponentFields::Find("Camera", "clearFlags");
    EXPECT_TRUE(flags->set(*camera, Engine::FieldValue(1)));
    EXPECT_FALSE(flags->set(*camera, Engine::FieldValue(9)));
    EXPECT_EQ(std::get<int>(flags->get(*camera)), 1);
}
