/*
 * Builds small hierarchies of transforms and compares their local and world placement with values
 * worked out by hand. The tests cover conversions between spaces, reparenting, refreshing of
 * cached world values, child order and lookup by path, and the layout of rect transforms from
 * anchors, pivot and size. Most expected positions follow from scaling a local offset by the
 * parent, then rotating it, then adding the parent's position. Comparisons of computed vectors
 * allow a small tolerance, since rotations do not give exact floats.
 */
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"

using namespace Engine;

namespace {

class TransformTest : public SceneTest::SceneFixture {
protected:
    // Passing false to SetParent keeps the local values, so a new child sits relative to its
    // parent and not at a preserved world position.
    Transform* Make(const char* name, Transform* parent = nullptr) {
        Transform* transform = GameObject::Create(name)->transform();
        if (parent != nullptr) {
            // EXPECT is used because ASSERT macros return without a value and cannot be used in a
            // function that returns a pointer.
            EXPECT_TRUE(transform->SetParent(parent, false));
        }
        return transform;
    }
};

// A failure is reported at the line in this helper, so both vectors are printed to tell which
// check it came from.
void ExpectNear(Vector3 got, Vector3 want, float tolerance = 1e-4f) {
    EXPECT_TRUE(Vector3::Approximately(got, want, tolerance))
        << "got (" << got.x << ", " << got.y << ", " << got.z << ") want (" << want.x << ", " << want.y << ", "
        << want.z << ")";
}

// False for NaN as well as for both infinities.
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// World and local conversions invert each other under every kind of parent placement.
TEST_F(TransformTest, PointRoundTrips) {
    struct Case {
        const char* name;
        Vector3 position;
        Vector3 euler;
        Vector3 scale;
    };
    const Case cases[] = {
        {"identity", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {"translated", {3, -2, 5}, {0, 0, 0}, {1, 1, 1}},
        {"rotated", {0, 0, 0}, {30, 45, 60}, {1, 1, 1}},
        {"uniform scale", {1, 2, 3}, {0, 90, 0}, {2, 2, 2}},
        {"non-uniform scale", {1, 2, 3}, {10, 20, 30}, {2, 0.5f, 4}},
        {"mirrored", {-1, 0, 2}, {0, 0, 45}, {-1, 1, 1}},
    };
    // Non-zero and different on each axis, so a swapped, dropped or mirrored axis changes the
    // result.
    const Vector3 point{0.5f, -1.5f, 2.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the objects of the previous case, so each case builds its own root and child.
        // Pointers from an earlier pass must not be used after this.
        SceneTest::ResetAll();
        Transform* root = Make("root");
        root->SetLocalPosition(c.position);
        root->SetLocalEulerAngles(c.euler);
        root->SetLocalScale(c.scale);
        // The child adds its own offset and rotation, so the conversions have to combine two
        // levels.
        Transform* child = Make("child", root);
        child->SetLocalPosition({1, 1, 0});
        child->SetLocalEulerAngles({0, 0, 15});

        ExpectNear(child->InverseTransformPoint(child->TransformPoint(point)), point);
        ExpectNear(child->TransformPoint(child->InverseTransformPoint(point)), point);
        ExpectNear(child->InverseTransformVector(child->TransformVector(point)), point);
        ExpectNear(child->InverseTransformDirection(child->TransformDirection(point)), point);
        // A child's world position is its local position taken through the parent's matrix.
        ExpectNear(child->position(), root->TransformPoint({1, 1, 0}));

        // Setting the world position back reproduces the local one.
        Vector3 world = child->position();
        // Moves the child away first, so that SetPosition has to work out the local value and
        // cannot pass by leaving the old one in place.
        child->SetLocalPosition({9, 9, 9});
        child->SetPosition(world);
        ExpectNear(child->localPosition(), {1, 1, 0});
        Quaternion rotation = child->rotation();
        child->SetLocalRotation(Quaternion::identity());
        child->SetRotation(rotation);
        EXPECT_TRUE(Quaternion::Approximately(child->localRotation(), Quaternion::Euler(0, 0, 15)));
    }
}

// A zero scale axis collapses that axis; inverse operations give 0 there, never infinities.
TEST_F(TransformTest, ZeroScaleAxisIsTolerated) {
    Transform* root = Make("root");
    root->SetLocalScale({2, 0, 1});
    Transform* child = Make("child", root);
    // Scaled by (2, 0, 1) this becomes (2, 0, 1): the 5 on y is lost.
    child->SetLocalPosition({1, 5, 1});
    ExpectNear(child->position(), {2, 0, 1});
    // x is 4 / 2 = 2 and z is 2 / 1 = 2, while y would need 3 / 0 and gives 0 instead.
    Vector3 local = root->InverseTransformPoint({4, 3, 2});
    EXPECT_TRUE(Finite(local));
    ExpectNear(local, {2, 0, 2});
    EXPECT_TRUE(Finite(child->InverseTransformVector({1, 1, 1})));
    // The same rule applies when setting a world position: 6 / 2 = 3, 0 on the collapsed axis, and
    // 8 / 1 = 8.
    child->SetPosition({6, 7, 8});
    EXPECT_TRUE(Finite(child->localPosition()));
    ExpectNear(child->localPosition(), {3, 0, 8});
    // Reparenting under the collapsed parent keeps finite values.
    Transform* other = Make("other");
    // Keeping a world scale of 3 on y would need 3 / 0, so this tests that the division is
    // avoided. The world placement itself cannot be kept on that axis and is not checked.
    other->SetLocalScale({3, 3, 3});
    ASSERT_TRUE(other->SetParent(root, true));
    EXPECT_TRUE(Finite(other->localScale()));
    EXPECT_TRUE(Finite(other->localPosition()));
}

// SetParent keeps the world placement when asked, the local one otherwise.
TEST_F(TransformTest, SetParentKeepsWorldOrLocal) {
    Transform* parent = Make("parent");
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalEulerAngles({0, 0, 90});
    parent->SetLocalScale({2, 2, 2});
    Transform* keeps = Make("keeps");
    keeps->SetLocalPosition({1, 2, 3});
    keeps->SetLocalEulerAngles({0, 0, 30});
    ASSERT_TRUE(keeps->SetParent(parent, true));
    ExpectNear(keeps->position(), {1, 2, 3});
    EXPECT_TRUE(Quaternion::Approximately(keeps->rotation(), Quaternion::Euler(0, 0, 30)));
    ExpectNear(keeps->lossyScale(), {1, 1, 1});
    // The parent scales by 2, so a world scale of 1 needs a local scale of 0.5.
    ExpectNear(keeps->localScale(), {0.5f, 0.5f, 0.5f});

    Transform* local = Make("local");
    local->SetLocalPosition({1, 0, 0});
    ASSERT_TRUE(local->SetParent(parent, false));
    ExpectNear(local->localPosition(), {1, 0, 0});
    // The offset (1, 0, 0) is scaled to (2, 0, 0), turned by 90 degrees to (0, 2, 0) and moved by
    // (10, 0, 0).
    ExpectNear(local->position(), {10, 2, 0});

    // A null parent makes the transform a root again, and passing true keeps its world position on
    // the way out.
    ASSERT_TRUE(local->SetParent(nullptr, true));
    ExpectNear(local->position(), {10, 2, 0});
    EXPECT_EQ(local->parent(), nullptr);
    EXPECT_EQ(parent->childCount(), 1u);
}

// A parent that is the transform itself or below it is refused and nothing changes.
TEST_F(TransformTest, SetParentRefusesCycles) {
    Transform* a = Make("a");
    Transform* b = Make("b", a);
    Transform* c = Make("c", b);
    // The transform itself counts as part of its own subtree, so this is refused like the deeper
    // case below.
    EXPECT_FALSE(a->SetParent(a));
    EXPECT_FALSE(a->SetParent(c));
    EXPECT_TRUE(log.Contains(LogType::Error, "Transform::SetParent: \"c\" is \"a\" or one of its descendants"));
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(c->parent(), b);
    // Only a is a root, as before the refused calls, so neither attempt detached it or added it
    // twice.
    EXPECT_EQ(Scene::Active().rootCount(), 1u);
}

// Cached world values follow changes anywhere up the chain.
TEST_F(TransformTest, CacheFollowsAncestorChanges) {
    Transform* top = Make("t0");
    Transform* leaf = top;
    for (int i = 1; i < 10; ++i) {
        leaf = Make(("t" + std::to_string(i)).c_str(), leaf);
        leaf->SetLocalPosition({1, 0, 0});
    }
    // Nine links of length 1 lead from t0 to t9. Reading the position here also lets the leaf
    // compute its world values before an ancestor changes, so stale ones would show in the checks
    // below.
    ExpectNear(leaf->position(), {9, 0, 0});
    top->SetLocalPosition({0, 5, 0});
    ExpectNear(leaf->position(), {9, 5, 0});
    top->SetLocalEulerAngles({0, 0, 90});
    // The turn takes the offset (9, 0, 0) to (0, 9, 0), and the top's own y of 5 makes it 14.
    ExpectNear(leaf->position(), {0, 14, 0});
    // Cleared so that the next check can only pass if the change to the top sets the flag nine
    // levels down.
    leaf->hasChanged = false;
    top->SetLocalScale({2, 2, 2});
    EXPECT_TRUE(leaf->hasChanged);
    // Scaling doubles the chain to 18 but not the top's own position: 18 + 5 = 23.
    ExpectNear(leaf->position(), {0, 23, 0});
    ExpectNear(leaf->InverseTransformPoint({0, 23, 0}), {0, 0, 0});
}

// Children keep their order; Find walks names below the transform, inactive ones included.
TEST_F(TransformTest, ChildrenOrderAndFind) {
    Transform* root = Make("root");
    Transform* a = Make("a", root);
    Transform* b = Make("b", root);
    Transform* c = Make("c", root);
    Transform* deep = Make("deep", b);
    b->gameObject()->SetActive(false);
    EXPECT_EQ(root->GetChild(0), a);
    EXPECT_EQ(root->GetChild(2), c);
    // An index past the last child gives null instead of throwing.
    EXPECT_EQ(root->GetChild(3), nullptr);
    // The order becomes c, a, b, which puts a at index 1.
    c->SetAsFirstSibling();
    EXPECT_EQ(root->GetChild(0), c);
    EXPECT_EQ(a->GetSiblingIndex(), 1);
    // The order becomes c, b, a.
    a->SetAsLastSibling();
    EXPECT_EQ(root->GetChild(2), a);
    // Slashes separate levels, and the inactive b on the way does not stop the search.
    EXPECT_EQ(root->Find("b/deep"), deep);
    EXPECT_EQ(root->Find("b/none"), nullptr);
    EXPECT_EQ(root->Find(""), nullptr);
    EXPECT_EQ(deep->root(), root);
    EXPECT_TRUE(deep->IsChildOf(root));
    EXPECT_FALSE(root->IsChildOf(deep));
    // Unlike Transform::Find, this lookup passes over deep, although only its parent was
    // deactivated.
    EXPECT_EQ(GameObject::Find("deep"), nullptr);  // inactive parent
    // The leading slash starts the path at a scene root.
    EXPECT_EQ(GameObject::Find("/root/c"), c->gameObject());
}

// Translate and Rotate work in the transform's own axes unless Space::World is given.
TEST_F(TransformTest, TranslateAndRotateInSelfAndWorld) {
    Transform* t = Make("t");
    t->SetLocalEulerAngles({0, 0, 90});
    // After the 90 degree turn the transform's own x axis points along world y, so this moves it
    // to (0, 1, 0).
    t->Translate({1, 0, 0});
    ExpectNear(t->position(), {0, 1, 0});
    t->Translate({1, 0, 0}, Space::World);
    ExpectNear(t->position(), {1, 1, 0});
    t->Rotate({0, 0, 90});
    // The two turns add up to 180 degrees, which points the right axis along negative x.
    ExpectNear(t->right(), {-1, 0, 0});
}

// A rect transform places its pivot relative to anchors in the parent rect.
TEST_F(TransformTest, RectTransformAnchors) {
    GameObject* parentObject = GameObject::CreateWithRectTransform("panel");
    auto* parent = dynamic_cast<RectTransform*>(parentObject->transform());
    // Stops the test here if the object has a plain transform, as the calls below use the pointer.
    ASSERT_NE(parent, nullptr);
    parent->SetSizeDelta({200, 100});
    // The pivot starts at the centre, so the rect's corner lies half the size below and left of
    // it.
    EXPECT_EQ(parent->rect(), Rect(-100, -50, 200, 100));

    auto* child = dynamic_cast<RectTransform*>(GameObject::CreateWithRectTransform("button")->transform());
    ASSERT_TRUE(child->SetParent(parent, false));
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({1, 0});
    // The size delta is added to the span between the anchors. Across the full width that gives
    // 200 - 20 = 180; on y the anchors coincide, so the height is 30 itself.
    child->SetSizeDelta({-20, 30});
    child->SetPivot({0.5f, 0});
    child->SetAnchoredPosition({0, 10});
    EXPECT_EQ(child->rect().width, 180.0f);
    EXPECT_EQ(child->rect().height, 30.0f);
    // The anchors lie on the parent's bottom edge at y = -50, and the anchored 10 brings the pivot
    // to -40.
    ExpectNear(child->localPosition(), {0, -40, 0});
    // Anchors move, the anchored position stays.
    child->SetAnchorMin({0, 1});
    child->SetAnchorMax({1, 1});
    EXPECT_EQ(child->anchoredPosition(), Vector2(0, 10));
    // The anchors are now on the top edge at y = 50, so the same anchored 10 gives 60.
    ExpectNear(child->localPosition(), {0, 60, 0});
    // With both anchors at the same y the span is 0, so the size delta on y becomes the full 50.
    // The x value is left alone.
    child->SetSizeWithCurrentAnchors(RectAxis::Vertical, 50);
    EXPECT_EQ(child->sizeDelta(), Vector2(-20, 50));
}

// Resizing a rect keeps the anchored positions of the rects below it, at every depth.
TEST_F(TransformTest, RectResizeKeepsDescendantsAnchored) {
    auto* panel = dynamic_cast<RectTransform*>(GameObject::CreateWithRectTransform("panel")->transform());
    panel->SetSizeDelta({200, 100});
    auto* corner = dynamic_cast<RectTransform*>(GameObject::CreateWithRectTransform("corner")->transform());
    ASSERT_TRUE(corner->SetParent(panel, false));
    corner->SetAnchorMin({1, 1});
    corner->SetAnchorMax({1, 1});
    corner->SetSizeDelta({20, 20});
    corner->SetAnchoredPosition({-10, -10});
    // A rect two levels below the panel, anchored to the corner's lower left.
    auto* badge = dynamic_cast<RectTransform*>(GameObject::CreateWithRectTransform("badge")->transform());
    ASSERT_TRUE(badge->SetParent(corner, false));
    badge->SetAnchorMin({0, 0});
    badge->SetAnchorMax({0, 0});
    badge->SetAnchoredPosition({1, 2});
    // The panel's top right is (100, 50) from its central pivot, and the anchored (-10, -10) leads
    // to (90, 40).
    ExpectNear(corner->localPosition(), {90, 40, 0});

    panel->SetSizeDelta({400, 200});
    EXPECT_EQ(corner->anchoredPosition(), Vector2(-10, -10));
    // Doubling the panel moves its top right to (200, 100), and the local position follows.
    ExpectNear(corner->localPosition(), {190, 90, 0});
    EXPECT_EQ(badge->anchoredPosition(), Vector2(1, 2));
    // With the pivot at the lower left, the panel's top right lies at (400, 200) in its own space.
    panel->SetPivot({0, 0});
    EXPECT_EQ(corner->anchoredPosition(), Vector2(-10, -10));
    ExpectNear(corner->localPosition(), {390, 190, 0});
    corner->SetSizeDelta({40, 40});
    EXPECT_EQ(badge->anchoredPosition(), Vector2(1, 2));
    // The corner is now 40 wide and high with a central pivot, so its lower left is (-20, -20);
    // adding (1, 2) gives this.
    ExpectNear(badge->localPosition(), {-19, -18, 0});
}
