/*
 * Pins down the conventions of the math types where implementations commonly differ: rounding of
 * ties, rotation order, edges of rectangles, and results for input with no proper answer, such as
 * a singular matrix or a NaN color. Most expected values are worked out by hand, while rotations
 * and matrices are also checked against the same result composed from simpler operations.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/base/Bounds.h"
#include "engine/base/Color.h"
#include "engine/base/Mathf.h"
#include "engine/base/Matrix4x4.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Rect.h"

using namespace Engine;

// These types can be copied as raw bytes, and Color32 is exactly four bytes with no padding.
static_assert(std::is_trivially_copyable_v<Vector3> && std::is_trivially_copyable_v<Quaternion>);
static_assert(std::is_trivially_copyable_v<Color32> && sizeof(Color32) == 4);

TEST(Mathf, RoundsHalfToEven) {
    struct Case {
        float in;
        int out;
    } cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -2}, {2.4f, 2}, {2.6f, 3}};
    for (auto c : cases) {
        EXPECT_EQ(Mathf::RoundToInt(c.in), c.out) << c.in;
    }
    EXPECT_EQ(Mathf::Round(3.5f), 4.0f);
}

TEST(Mathf, AnglesAndInterpolation) {
    // The result is the signed shorter way round: from 350 to 10 is +20 across zero, not -340.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    // The factor is clamped to 1, so this gives 10 and not 20.
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 2), 10);
    // A range of zero width would mean dividing by zero; the answer is 0 instead.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(5, 5, 1), 0);
    // Rises to 2, then turns back: 3 is one past the peak, which gives 1.
    EXPECT_FLOAT_EQ(Mathf::PingPong(3, 2), 1);
}

// Euler angles apply Z, then X, then Y about the world axes.
TEST(Quaternion, EulerConventionAndRoundTrip) {
    Vector3 v = Quaternion::Euler(0, 0, 90) * Vector3::right();
    EXPECT_TRUE(Vector3::Approximately(v, Vector3::up()));
    Quaternion q = Quaternion::Euler(90, 90, 0);
    // Shows the order: X turns up into forward, then Y turns forward into right. With Y first, up
    // would stay put and end as forward.
    EXPECT_TRUE(Vector3::Approximately(q * Vector3::up(), Vector3::right()));
    EXPECT_TRUE(Quaternion::Approximately(q, Quaternion::Euler(0, 90, 0) * Quaternion::Euler(90, 0, 0)));

    // With x at 90 or 270, different angles can describe one rotation, so the loop compares the
    // rotations rather than the angles.
    const Vector3 cases[] = {{10, 20, 30}, {0, 0, 0}, {45, 300, 170}, {350, 1, 359}, {90, 30, 0}, {270, 0, 45}};
    for (Vector3 e : cases) {
        Quaternion a = Quaternion::Euler(e);
        Quaternion b = Quaternion::Euler(a.eulerAngles());
        EXPECT_TRUE(Quaternion::Approximately(a, b)) << e.x << "," << e.y << "," << e.z;
        Vector3 back = a.eulerAngles();
        EXPECT_TRUE(back.x >= 0 && back.x < 360 && back.y >= 0 && back.y < 360 && back.z >= 0 && back.z < 360);
    }
}

TEST(Quaternion, InverseSlerpAndAngle) {
    Quaternion q = Quaternion::Euler(30, 60, 90);
    EXPECT_TRUE(Quaternion::Approximately(q * Quaternion::Inverse(q), Quaternion::identity()));
    Quaternion half = Quaternion::Slerp(Quaternion::identity(), Quaternion::Euler(0, 0, 90), 0.5f);
    EXPECT_NEAR(half.eulerAngles().z, 45.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 90, 0)), 90.0f, 1e-3f);
    // A zero axis has no direction to turn about, so the result is no rotation.
    EXPECT_TRUE(Quaternion::Approximately(Quaternion::AngleAxis(90, Vector3::zero()), Quaternion::identity()));
}

TEST(Matrix4x4, TrsMatchesComponentsAndInverts) {
    Quaternion r = Quaternion::Euler(10, 20, 30);
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, r, {2, 3, 4});
    Vector3 p{0.5f, -1, 2};
    // Scale comes first, then rotation, then translation: p becomes (1, -3, 8) before it is
    // rotated.
    EXPECT_TRUE(Vector3::Approximately(m.MultiplyPoint3x4(p), Vector3(1, 2, 3) + r * Vector3::Scale(p, {2, 3, 4})));
    EXPECT_TRUE(Vector3::Approximately(m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p));
    // A zero scale on y flattens space and can't be undone; the inverse is then all zeros, with no
    // infinities or NaN.
    Matrix4x4 singular = Matrix4x4::Scale({1, 0, 1});
    for (float v : singular.inverse().values) {
        EXPECT_EQ(v, 0.0f);
    }
}

TEST(Color, ByteConversionRoundsAndClamps) {
    // Out-of-range channels are clamped, and 0.5 * 255 = 127.5 rounds up to 128.
    EXPECT_EQ(Color32(Color(1.5f, -1, 0.5f, 1)), Color32(255, 0, 128, 255));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Color32(Color(nan, inf, -inf, nan)), Color32(0, 255, 0, 0));
    // At compile time too, where converting NaN to an integer would not compile.
    static_assert(Color32(Color(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1)) == Color32(0, 0, 0, 255));
    Color back = Color32(10, 20, 30, 40);
    EXPECT_NEAR(back.g, 20 / 255.0f, 1e-6f);
    EXPECT_TRUE(Color::Approximately(Color::Lerp(Color::black(), Color::white(), 0.5f), {0.5f, 0.5f, 0.5f, 1}));
}

TEST(RectAndBounds, ContainmentEdges) {
    Rect r(0, 0, 10, 5);
    // The minimum edge belongs to the rectangle and the maximum edge doesn't, so adjoining
    // rectangles share no point.
    EXPECT_TRUE(r.Contains({0, 0}));
    EXPECT_FALSE(r.Contains({10, 2}));
    EXPECT_TRUE(r.Overlaps(Rect(9, 4, 5, 5)));
    EXPECT_FALSE(r.Overlaps(Rect(10, 0, 5, 5)));
    // A negative size extends backwards: 10 - 4 = 6 is the smaller edge.
    EXPECT_EQ(Rect(10, 10, -4, -4).xMin(), 6);
    Bounds b({0, 0, 0}, {2, 2, 2});
    // The second constructor argument is the full size, so x runs from -1 to 1 and then grows to 3
    // on one side only.
    b.Encapsulate(Vector3(3, 0, 0));
    EXPECT_EQ(b.max().x, 3);
    EXPECT_EQ(b.min().x, -1);
    EXPECT_TRUE(b.Intersects(Bounds({3, 1, 1}, {0.5f, 0.5f, 0.5f})));
}
