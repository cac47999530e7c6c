/*
 * Builds, blends and measures rotations, taking and returning angles in degrees while working with
 * half-angles in radians. The blends end in Normalize, because weighted sums of unit quaternions
 * drift off unit length. A zero quaternion or axis yields identity. Euler and eulerAngles share
 * one turn order, so a change to either needs the matching change in the other.
 */
#include "engine/base/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Mathf.h"

namespace Engine {

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
    float hx = ex * Mathf::Deg2Rad * 0.5f;
    float hy = ey * Mathf::Deg2Rad * 0.5f;
    float hz = ez * Mathf::Deg2Rad * 0.5f;
    Quaternion qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quaternion qy{0, std::sin(hy), 0, std::cos(hy)};
    Quaternion qz{0, 0, std::sin(hz), std::cos(hz)};
    return qy * qx * qz;
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n == Vector3::zero()) {
        return identity();
    }
    float half = degrees * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Inverse(Quaternion q) {
    float n = Dot(q, q);
    if (n <= 0.0f) {
        return identity();
    }
    // Dividing the conjugate by the squared length gives the true inverse even when q is not of
    // unit length.
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(Quaternion q) {
    float m = std::sqrt(Dot(q, q));
    if (m < 1e-6f) {
        return identity();
    }
    return {q.x / m, q.y / m, q.z / m, q.w / m};
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float cosine = Dot(a, b);
    if (cosine < 0.0f) {
        // q and -q are the same rotation, so flipping b picks the shorter way round.
        b = {-b.x, -b.y, -b.z, -b.w};
        cosine = -cosine;
    }
    float wa;
    float wb;
    // Near-equal rotations make sin(angle) almost zero, so the division below would lose
    // precision. Above 0.9995, about 3.6 degrees of turn, linear weights are close enough.
    if (cosine > 0.9995f) {
        wa = 1.0f - t;
        wb = t;
    } else {
        float angle = std::acos(cosine);
        float s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    if (Dot(a, b) < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized();
    Vector3 b = to.normalized();
    float d = Vector3::Dot(a, b);
    // For opposite vectors both the cross product and 1 + d vanish, leaving no axis. Any
    // perpendicular axis serves for the half turn: right x a, or up x a when a lies along right.
    if (d < -0.999999f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) {
            axis = Vector3::Cross(Vector3::up(), a);
        }
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // This is the double-angle quaternion plus identity, which normalizes to half the angle. From
    // right to up, c = (0, 0, 1) and w = 1 become (0, 0, 0.707, 0.707), 90 degrees about Z.
    return Normalize({c.x, c.y, c.z, 1.0f + d});
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    float d = std::min(std::fabs(Dot(a, b)), 1.0f);
    return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Vector3 Quaternion::eulerAngles() const {
    // Rotation matrix entries needed for R = Ry * Rx * Rz.
    float m02 = 2 * (x * z + w * y);
    float m10 = 2 * (x * y + w * z);
    float m11 = 1 - 2 * (x * x + z * z);
    float m12 = 2 * (y * z - w * x);
    float m20 = 2 * (x * z - w * y);
    float m00 = 1 - 2 * (y * y + z * z);
    float m22 = 1 - 2 * (x * x + y * y);
    float ex;
    float ey;
    float ez;
    // m12 is -sin(ex); the clamp stops rounding from pushing asin outside its domain and giving
    // NaN.
    float s = std::clamp(-m12, -1.0f, 1.0f);
    if (std::fabs(s) > 0.99999f) {
        // Gimbal lock: fold the Z turn into Y.
        ex = s > 0 ? 90.0f : -90.0f;
        ey = std::atan2(-m20, m00) * Mathf::Rad2Deg;
        ez = 0.0f;
    } else {
        ex = std::asin(s) * Mathf::Rad2Deg;
        ey = std::atan2(m02, m22) * Mathf::Rad2Deg;
        ez = std::atan2(m10, m11) * Mathf::Rad2Deg;
    }
    auto wrap = [](float a) {
        a = std::fmod(a, 360.0f);
        if (a < 0) {
            a += 360.0f;
        }
        // Adding 360 to a tiny negative angle can round to exactly 360, which must read as 0.
        return a >= 360.0f ? 0.0f : a;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

bool Quaternion::Approximately(Quaternion a, Quaternion b, float tolerance) {
    return 1.0f - std::fabs(Dot(a.normalized(), b.normalized())) <= tolerance;
}

}  // namespace Engine
