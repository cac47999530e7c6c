/*
 * Follows prefabs from JSON text to live objects in the scene. The first test loads the fixture's
 * "board" prefab from a bundle and compares the built tree with the values written in
 * WriteMainBundle. The other two parse JSON directly, without a bundle, to cover failures while
 * instantiating and while parsing. They rely on the fixture resetting the scene and registries,
 * since root counts are compared as absolute numbers and one test unregisters a type.
 */
#include "engine/bundle/Prefab.h"

#include <gtest/gtest.h>

#include "BundleFixture.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

using namespace Engine;
using namespace BundleTest;

namespace {

class PrefabTest : public BundleFixture {};

}  // namespace

// A prefab with nested objects builds its whole tree with every field set before Awake, refers
// to the bundle's own assets, and can be placed under a parent.
TEST_F(PrefabTest, InstantiatesNestedObjectsWithFields) {
    auto bundle = AssetBundle::LoadFromFile(WriteMainBundle());
    ASSERT_NE(bundle, nullptr);
    auto prefab = bundle->LoadAsset<Prefab>("board");
    ASSERT_NE(prefab, nullptr);
    // Loaded separately so that the sprite fields of the instance can be compared with it by
    // identity, which shows that they refer to the bundle's own asset and not to a copy.
    auto star = bundle->LoadAsset<Sprite>("star");

    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->SetLocalPosition({10, 0, 0});
    GameObject* board = prefab->Instantiate(parent->transform());
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->name, "Board(Clone)");
    EXPECT_EQ(board->transform()->parent(), parent->transform());
    EXPECT_EQ(board->transform()->localPosition(), Vector3(1, 2, 0));
    // The parent sits at x = 10 with no rotation or scaling set, so the local position (1, 2, 0)
    // ends up at (11, 2, 0) in the world.
    EXPECT_EQ(board->transform()->position(), Vector3(11, 2, 0));
    EXPECT_EQ(board->transform()->localScale(), Vector3(2, 2, 1));
    EXPECT_TRUE(board->activeInHierarchy());

    auto* spinner = board->GetComponent<Spinner>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_FLOAT_EQ(spinner->speed, 2.5f);
    EXPECT_EQ(spinner->turns, 3);
    EXPECT_TRUE(spinner->clockwise);
    EXPECT_EQ(spinner->label, "main");
    EXPECT_EQ(spinner->offset, Vector2(1, 2));
    EXPECT_EQ(spinner->axis, Vector3(0, 0, 1));
    EXPECT_EQ(spinner->box, Vector4(1, 2, 3, 4));
    // The prefab gives only three numbers for the tint; the missing alpha is expected to be 1.
    EXPECT_EQ(spinner->tint, Color(1, 0.5f, 0, 1));
    EXPECT_EQ(spinner->sprite, star);
    EXPECT_EQ(spinner->texture, star->texture());
    // Awake stored these, so they prove the order of the build: the speed was already 2.5 and both
    // direct children were attached when it ran. "Shadow" is not counted, as it hangs below
    // "Piece".
    EXPECT_FLOAT_EQ(spinner->speedAtAwake, 2.5f);
    EXPECT_EQ(spinner->childrenAtAwake, 2);

    ASSERT_EQ(board->transform()->childCount(), 2u);
    GameObject* piece = board->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(piece->name, "Piece");
    EXPECT_EQ(piece->layer, 5);
    EXPECT_EQ(piece->tag, "Piece");
    EXPECT_EQ(piece->transform()->localPosition(), Vector3(0, 1, 0));
    auto* renderer = piece->GetComponent<SpriteRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->sprite, star);
    EXPECT_EQ(renderer->color, Color(0, 1, 0, 1));
    ASSERT_EQ(piece->transform()->childCount(), 1u);
    GameObject* shadow = piece->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(shadow->name, "Shadow");
    // Asks for the object's own flag, which the prefab sets to false, independent of the state of
    // its parents.
    EXPECT_FALSE(shadow->activeSelf());
    EXPECT_EQ(board->transform()->GetChild(1)->gameObject()->name, "Label");

    // Each instance is its own tree; the prefab keeps what its fields refer to.
    GameObject* second = prefab->Instantiate();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetComponent<Spinner>(), spinner);
    // The roots are "Parent" and the second instance. The first instance was placed under "Parent"
    // and so is not a root.
    EXPECT_EQ(Scene::Active().rootCount(), 2u);
}

// A component type that left the registry after loading fails the instantiation and leaves no
// object behind; a destroyed prefab instantiates nothing.
TEST_F(PrefabTest, InstantiateFailsWhole) {
    // Parsing has to succeed while Spinner is still registered, so that the failure below can come
    // only from instantiating. The component sits on the child, which means the failure concerns
    // an object below the root.
    auto prefab = Prefab::FromJson(R"({"format": 1, "root": {"name": "Tree", "children": [
        {"name": "Leaf", "components": [{"type": "Spinner", "fields": {"turns": 2}}]}]}})",
                                   "tree", nullptr);
    ASSERT_NE(prefab, nullptr);
    ComponentRegistry::Unregister("Spinner");
    EXPECT_EQ(prefab->Instantiate(), nullptr);
    EXPECT_TRUE(
        log.Contains(LogType::Error, "Prefab::Instantiate: \"tree\": unknown component type \"Spinner\""));
    // No root may remain, not even "Tree", which has no faulty component of its own.
    EXPECT_EQ(Scene::Active().rootCount(), 0u);

    // Destroys the engine object while the shared pointer still keeps its memory alive, so calling
    // Instantiate afterwards is valid and can report the destroyed state by name.
    Object::DestroyImmediate(prefab.get());
    EXPECT_EQ(prefab->Instantiate(), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "Prefab::Instantiate: \"tree\" was destroyed"));
}

// Documents the parser refuses, with the reason its line gives.
TEST_F(PrefabTest, RefusesBadDocuments) {
    struct Case {
        const char* name;
        std::string json;
        std::string reason;
    };
    // Builds 70 nested objects around an innermost empty one, past the limit of 64. Each level
    // opens an object and an array, so each needs "]}" to close, and the last brace closes the
    // document. The text must stay well-formed, or it would be refused as bad JSON before its
    // depth mattered.
    std::string deep = R"({"format": 1, "root": )";
    for (int i = 0; i < 70; ++i) {
        deep += R"({"children": [)";
    }
    deep += "{}";
    for (int i = 0; i < 70; ++i) {
        deep += "]}";
    }
    deep += "}";
    // Each document has one defect and is otherwise acceptable, so the reason is unambiguous. The
    // roots carry no name, and the messages then use the prefab's name "p". The number 9999999999
    // is valid JSON but exceeds 2147483647, the largest 32-bit int.
    const Case cases[] = {
        {"NotJson", "[1, 2", "not a JSON object"},
        {"NoFormat", R"({"root": {}})", "missing or unsupported \"format\""},
        {"NoRoot", R"({"format": 1})", "missing \"root\""},
        {"BadActive", R"({"format": 1, "root": {"active": 1}})",
         "root \"p\": \"active\" is not true or false"},
        {"BadLayer", R"({"format": 1, "root": {"layer": 40}})", "root \"p\": \"layer\" is not 0..31"},
        {"BadPosition", R"({"format": 1, "root": {"transform": {"localPosition": [1, 2]}}})",
         "root \"p\": \"localPosition\" is not [x, y, z]"},
        {"ComponentWithoutType", R"({"format": 1, "root": {"components": [{}]}})",
         "root \"p\": a component without \"type\""},
        {"FieldsNotObject", R"({"format": 1, "root": {"components": [{"type": "Spinner", "fields": []}]}})",
         "root \"p\": \"fields\" of \"Spinner\" is not an object"},
        {"IntOutOfRange",
         R"({"format": 1, "root": {"components": [{"type": "Spinner", "fields": {"turns": 9999999999}}]}})",
         "root \"p\": field \"turns\" of \"Spinner\": value 9999999999 is not of the field's type"},
        {"ChildNotObject", R"({"format": 1, "root": {"children": [3]}})",
         "root \"p\"/children[0]: not an object"},
        {"TooDeep", deep, "nested deeper than 64"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        log.Clear();
        EXPECT_EQ(Prefab::FromJson(test.json, "p", nullptr), nullptr);
        // Exactly one error per document: a second line would mean that parsing went on reporting
        // after the refusal. ASSERT guards the [0] accesses that follow.
        ASSERT_EQ(log.Texts(LogType::Error).size(), 1u);
        // rfind with position 0 can match only at the start, so this tests for the prefix; the
        // reason may then appear anywhere in the line.
        EXPECT_EQ(log.Texts(LogType::Error)[0].rfind("Prefab::FromJson: \"p\": ", 0), 0u);
        EXPECT_NE(log.Texts(LogType::Error)[0].find(test.reason), std::string::npos)
            << log.Texts(LogType::Error)[0];
    }
}
