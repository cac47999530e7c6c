/*
 * Builds small object trees in the active scene and checks what Instantiate, component lookup,
 * adding by type name, Find, tag search and handles do with them. Results are mostly compared by
 * pointer, which tells a real copy from a shared original. The fixture supplies the journal that
 * recorders write to and the log in which errors are looked up. Root counts are absolute numbers,
 * so a test has to start with an empty scene. The small component types at the top give
 * Instantiate its different cases: plain settings, handles into the tree and a copy that throws.
 */
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "engine/scene/Player.h"
#include "engine/scene/RectTransform.h"

using namespace Engine;
using SceneTest::Recorder;

namespace {

class GameObjectTest : public SceneTest::SceneFixture {};

// A component of another module's kind: settings plus a handle that Instantiate copies as is.
class Spinner : public Cloneable<Spinner, Behaviour> {
public:
    float speed = 1.0f;
    std::vector<int> path;
    Handle<GameObject> target;
    Handle<Component> part;

protected:
    // Instantiate hands over a map from originals to their copies. A handle whose object is in the
    // map is redirected to the copy; one pointing elsewhere keeps its object. A handle field added
    // to this class has to be passed here too, or its copy goes on pointing into the original
    // tree.
    void RemapReferences(const InstantiateMap& map) override {
        map.Remap(target);
        map.Remap(part);
    }
};

struct Marker : Cloneable<Marker, Component> {
    // Tells markers of the same type apart, so a test can see which one was copied.
    int value = 0;
};

// A component whose copy fails.
struct Broken : Component {
    // The text of this exception has to show up in the error line that Instantiate logs.
    std::shared_ptr<Component> Clone() const override { throw std::runtime_error("no copy"); }
};

}  // namespace

// Instantiate copies the tree, every component with its settings, activity and placement; the
// copy wakes only when complete.
TEST_F(GameObjectTest, InstantiateDeepCopies) {
    GameObject* original = GameObject::Create("Hero");
    original->layer = 5;
    original->tag = "Player";
    original->transform()->SetLocalPosition({1, 2, 3});
    original->transform()->SetLocalScale({2, 2, 2});
    auto* spinner = original->AddComponent<Spinner>();
    spinner->speed = 4.5f;
    spinner->path = {1, 2, 3};
    // Switched off so that the test can see the enabled flag being copied as well; a fresh
    // behaviour starts enabled.
    spinner->SetEnabled(false);
    GameObject* arm = GameObject::Create("Arm");
    ASSERT_TRUE(arm->transform()->SetParent(original->transform(), false));
    arm->transform()->SetLocalPosition({0, 1, 0});
    arm->AddComponent<Marker>()->value = 42;
    GameObject* hidden = GameObject::Create("Hidden");
    ASSERT_TRUE(hidden->transform()->SetParent(arm->transform(), false));
    // Switched off before the recorder is added, so the original never wakes and its journal stays
    // empty. Its copy must likewise still have Awake ahead of it.
    hidden->SetActive(false);
    hidden->AddComponent<Recorder>(&journal, "hidden");
    journal.clear();

    GameObject* copy = GameObject::Instantiate(*original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    // The suffix goes on the root of the copy only; the children keep their names, which is why
    // Find("Arm") and Find("Hidden") work below.
    EXPECT_EQ(copy->name, "Hero(Clone)");
    EXPECT_EQ(copy->layer, 5);
    EXPECT_EQ(copy->tag, "Player");
    // The original and the copy; arms and hidden objects have a parent and do not count as roots.
    EXPECT_EQ(Scene::Active().rootCount(), 2u);
    auto* spinnerCopy = copy->GetComponent<Spinner>();
    ASSERT_NE(spinnerCopy, nullptr);
    EXPECT_NE(spinnerCopy, spinner);
    EXPECT_EQ(spinnerCopy->speed, 4.5f);
    EXPECT_EQ(spinnerCopy->path, spinner->path);
    EXPECT_FALSE(spinnerCopy->enabled());
    EXPECT_EQ(spinnerCopy->gameObject(), copy);
    Transform* armCopy = copy->transform()->Find("Arm");
    ASSERT_NE(armCopy, nullptr);
    EXPECT_NE(armCopy, arm->transform());
    EXPECT_EQ(armCopy->GetComponent<Marker>()->value, 42);
    // The root's scale applies to the child's offset: (1, 2, 3) + 2 * (0, 1, 0) = (1, 4, 3).
    EXPECT_TRUE(Vector3::Approximately(armCopy->position(), {1, 4, 3}));
    Transform* hiddenCopy = armCopy->Find("Hidden");
    ASSERT_NE(hiddenCopy, nullptr);
    EXPECT_FALSE(hiddenCopy->gameObject()->activeSelf());
    EXPECT_TRUE(journal.empty());  // inactive: not woken
    // Activating the copied child now runs the delayed Awake, and once only, through the copied
    // recorder, which writes to the same journal.
    hiddenCopy->gameObject()->SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"hidden.Awake", "hidden.OnEnable"}));

    // Changing the copy leaves the original alone.
    spinnerCopy->speed = 0;
    // Moves only the copied arm; the original must still be at (0, 1, 0) afterwards.
    armCopy->SetLocalPosition({});
    EXPECT_EQ(spinner->speed, 4.5f);
    EXPECT_TRUE(Vector3::Approximately(arm->transform()->localPosition(), {0, 1, 0}));
}

// Under a parent the copy keeps the original's world placement, or takes its local placement.
TEST_F(GameObjectTest, InstantiateUnderParent) {
    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->SetLocalPosition({10, 0, 0});
    GameObject* original = GameObject::Create("Item");
    original->transform()->SetLocalPosition({1, 1, 0});
    // With true the copy stays at world (1, 1, 0) although its parent is at x = 10. With false it
    // takes (1, 1, 0) as its local position, which gives 10 + 1 = 11 in world x.
    GameObject* world = GameObject::Instantiate(*original, parent->transform(), true);
    GameObject* local = GameObject::Instantiate(*original, parent->transform(), false);
    EXPECT_TRUE(Vector3::Approximately(world->transform()->position(), {1, 1, 0}));
    EXPECT_TRUE(Vector3::Approximately(local->transform()->position(), {11, 1, 0}));
    EXPECT_EQ(parent->transform()->childCount(), 2u);
    // Rect transforms stay rect transforms.
    GameObject* panel = GameObject::CreateWithRectTransform("Panel");
    // The cast yields nullptr if the copy was given a plain Transform.
    EXPECT_NE(dynamic_cast<RectTransform*>(GameObject::Instantiate(*panel)->transform()), nullptr);
}

// Copying a component copies its whole object and returns the matching component.
TEST_F(GameObjectTest, InstantiateFromComponent) {
    GameObject* original = GameObject::Create("Item");
    original->AddComponent<Marker>()->value = 1;
    // A second marker of the same type, so that returning simply the first Marker found on the
    // copy would give 1 and fail.
    auto* second = original->AddComponent<Marker>();
    second->value = 2;
    Marker* copy = GameObject::Instantiate(*second);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value, 2);
    EXPECT_NE(copy->gameObject(), original);
}

// A failed copy or a destroyed original gives nullptr with an error line and leaves no object.
TEST_F(GameObjectTest, InstantiateFailures) {
    GameObject* original = GameObject::Create("Item");
    original->AddComponent<Broken>();
    // The exception from Clone must not escape; it becomes a null result and a log line.
    EXPECT_EQ(GameObject::Instantiate(*original), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "GameObject::Instantiate: cannot copy \"Item\": no copy"));
    // Only the original is left, so the half-built copy did not stay in the scene.
    EXPECT_EQ(Scene::Active().rootCount(), 1u);
    // Keeps the object's memory alive past DestroyImmediate. Without this owner, dereferencing
    // original in the next Instantiate could read freed memory.
    auto keep = std::static_pointer_cast<GameObject>(original->shared_from_this());
    Object::DestroyImmediate(original);
    EXPECT_EQ(GameObject::Instantiate(*original), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "GameObject::Instantiate: \"Item\" was destroyed"));
}

// Lookups on self, children and ancestors, active only or all.
TEST_F(GameObjectTest, ComponentLookup) {
    GameObject* root = GameObject::Create("root");
    GameObject* middle = GameObject::Create("middle");
    GameObject* leaf = GameObject::Create("leaf");
    ASSERT_TRUE(middle->transform()->SetParent(root->transform()));
    ASSERT_TRUE(leaf->transform()->SetParent(middle->transform()));
    auto* rootMarker = root->AddComponent<Marker>();
    auto* middleMarker = middle->AddComponent<Marker>();
    auto* leafMarker = leaf->AddComponent<Marker>();
    // Leaf becomes inactive as well, through its parent, although its own flag stays on. Root is
    // the only active object left.
    middle->SetActive(false);

    struct Case {
        const char* name;
        std::vector<Marker*> got;
        std::vector<Marker*> want;
    };
    // The lookups run while this array is built. Children are listed from the root downwards,
    // parents from the object itself upwards, and the order is part of the comparison.
    const Case cases[] = {
        {"self", root->GetComponents<Marker>(), {rootMarker}},
        {"children, active", root->GetComponentsInChildren<Marker>(), {rootMarker}},
        {"children, all", root->GetComponentsInChildren<Marker>(true), {rootMarker, middleMarker, leafMarker}},
        {"parents, active", leaf->GetComponentsInParent<Marker>(), {rootMarker}},
        {"parents, all", leaf->GetComponentsInParent<Marker>(true), {leafMarker, middleMarker, rootMarker}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.name;
    }
    // Without the flag the search passes over the inactive leaf and middle and ends at root; with
    // it, leaf's own marker comes first.
    EXPECT_EQ(leaf->GetComponentInParent<Marker>(), rootMarker);
    EXPECT_EQ(leaf->GetComponentInParent<Marker>(true), leafMarker);
    EXPECT_EQ(middle->GetComponentInChildren<Marker>(), nullptr);
    EXPECT_EQ(middle->GetComponentInChildren<Marker>(true), middleMarker);
    // A lookup started from a component searches the object it sits on.
    EXPECT_EQ(leafMarker->GetComponent<Transform>(), leaf->transform());
    EXPECT_EQ(root->GetComponent<Spinner>(), nullptr);
}

// Components by registered type name, for prefabs and scripts.
TEST_F(GameObjectTest, AddComponentByName) {
    // The Names() check at the end compares the entire registry, so another type registered before
    // it would change the expected list.
    ComponentRegistry::Register<Marker>("Marker");
    GameObject* object = GameObject::Create("A");
    Component* added = object->AddComponent("Marker");
    ASSERT_NE(added, nullptr);
    EXPECT_NE(dynamic_cast<Marker*>(added), nullptr);
    EXPECT_EQ(added->gameObject(), object);
    EXPECT_EQ(object->AddComponent("Nope"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "GameObject::AddComponent: unknown component type \"Nope\""));
    // Even a registered Transform is refused, since the object already has one. The count of 2 is
    // that transform plus the Marker; the failed calls added nothing.
    ComponentRegistry::Register("Transform", [] { return MakeObject<Transform>(); });
    EXPECT_EQ(object->AddComponent("Transform"), nullptr);
    EXPECT_EQ(object->componentCount(), 2u);
    EXPECT_EQ(ComponentRegistry::Names(), (std::vector<std::string>{"Marker", "Transform"}));
}

// Find by name or root path finds active objects only; tags find all active matches in order.
TEST_F(GameObjectTest, FindByNameAndTag) {
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    ASSERT_TRUE(b->transform()->SetParent(a->transform()));
    a->tag = b->tag = "Enemy";
    GameObject* off = GameObject::Create("Off");
    off->SetActive(false);
    // A bare name also finds an object below the root level, whereas a path has to start at a
    // root: "A/B" matches, "B/A" does not. The leading slash is optional.
    EXPECT_EQ(GameObject::Find("B"), b);
    EXPECT_EQ(GameObject::Find("A/B"), b);
    EXPECT_EQ(GameObject::Find("/A/B"), b);
    EXPECT_EQ(GameObject::Find("B/A"), nullptr);
    EXPECT_EQ(GameObject::Find("Off"), nullptr);
    EXPECT_EQ(GameObject::Find(""), nullptr);
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Enemy"), (std::vector<GameObject*>{a, b}));
    EXPECT_TRUE(b->CompareTag("Enemy"));
}

// A destroyed object's raw handle use throws instead of reading freed memory.
TEST_F(GameObjectTest, HandleToDestroyedObjectThrows) {
    Handle<Transform> transform(GameObject::Create("A")->transform());
    // Destroys the object while the handle still exists; the handle must notice this by itself.
    Scene::Reset();
    EXPECT_FALSE(transform);
    // Caught by hand rather than with EXPECT_THROW because the message is compared too.
    try {
        transform->SetLocalPosition({});
        FAIL() << "no exception";
    } catch (const DestroyedObjectException& error) {
        EXPECT_STREQ(error.what(), "Handle: the object was destroyed or never set");
    }
}

// References into the copied tree point at the copies; references outside it stay.
TEST_F(GameObjectTest, InstantiateRemapsReferencesIntoTheCopy) {
    GameObject* outside = GameObject::Create("Outside");
    GameObject* original = GameObject::Create("Button");
    GameObject* label = GameObject::Create("Label");
    ASSERT_TRUE(label->transform()->SetParent(original->transform()));
    auto* marker = label->AddComponent<Marker>();
    auto* inside = original->AddComponent<Spinner>();
    // One handle names an object in the tree and the other a component on that object; both kinds
    // must be redirected.
    inside->target = Handle<GameObject>(label);
    inside->part = Handle<Component>(marker);
    auto* pointsOut = original->AddComponent<Spinner>();
    // Its part handle stays unset, so remapping also has to cope with an empty handle.
    pointsOut->target = Handle<GameObject>(outside);

    GameObject* copy = GameObject::Instantiate(*original);
    ASSERT_NE(copy, nullptr);
    auto spinners = copy->GetComponents<Spinner>();
    ASSERT_EQ(spinners.size(), 2u);
    GameObject* labelCopy = copy->transform()->Find("Label")->gameObject();
    // The copied spinners come in the order they were added, so index 0 is the copy of inside and
    // index 1 that of pointsOut.
    EXPECT_EQ(spinners[0]->target.Get(), labelCopy);
    EXPECT_EQ(spinners[0]->part.Get(), labelCopy->GetComponent<Marker>());
    EXPECT_EQ(spinners[1]->target.Get(), outside);
    // The original keeps its own references.
    EXPECT_EQ(inside->target.Get(), label);
}
