#pragma once

#include <array>

#include "engine/base/Quaternion.h"
#include "engine/base/Vector3.h"
#include "engine/base/Vector4.h"

namespace Engine {

// Column-major 4x4 matrix acting on column vectors: m(row, column), stored as values[column * 4 + row].
struct Matrix4x4 {
    std::array<float, 16> values{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static constexpr Matrix4x4 identity() { return {}; }
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    static Matrix4x4 Translate(Vector3 position);
    static Matrix4x4 Scale(Vector3 scale);
    static Matrix4x4 Rotate(Quaternion rotation);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    constexpr float& operator()(int row, int column) { return values[column * 4 + row]; }
    constexpr float operator()(int row, int column) const { return values[column * 4 + row]; }

    Matrix4x4 operator*(const Matrix4x4& o) const;
    Vector4 operator*(Vector4 v) const;
    constexpr bool operator==(const Matrix4x4&) const = default;

    // With the projective divide.
    Vector3 MultiplyPoint(Vector3 p) const;
    // Affine only: ignores the bottom row.
    constexpr Vector3 MultiplyPoint3x4(Vector3 p) const {
        const auto& m = values;
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    constexpr Vector3 MultiplyVector(Vector3 v) const {
        const auto& m = values;
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }

    float determinant() const;
    // A singular matrix inverts to the zero matrix, never to infinities.
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
};

}  // namespace Engine
