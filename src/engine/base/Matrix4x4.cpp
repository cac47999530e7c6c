/*
 * Builds transforms, multiplies and inverts them. The factory functions start from the default
 * identity and overwrite just the cells they need. Products act on column vectors, so the
 * right-hand matrix applies first. Both determinant and inverse go through one cofactor routine,
 * which leaves the division by the determinant to its caller.
 */
#include "engine/base/Matrix4x4.h"

#include <cmath>

namespace Engine {

Matrix4x4 Matrix4x4::Translate(Vector3 p) {
    Matrix4x4 m;
    // Column 3 holds the offset, which takes effect on vectors whose w is not 0.
    m(0, 3) = p.x;
    m(1, 3) = p.y;
    m(2, 3) = p.z;
    return m;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 m;
    m(0, 0) = s.x;
    m(1, 1) = s.y;
    m(2, 2) = s.z;
    return m;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) { return TRS(Vector3::zero(), q, Vector3::one()); }

// Equals Translate * Rotate * Scale: a point is scaled, then rotated, then moved. The scale
// multiplies whole columns of the rotation, which is why each column shares one factor. The
// quaternion must have unit length for the 1 - 2(...) terms to form a pure rotation. For 90
// degrees about z, z and w are about 0.7071, so m(0, 0) is 0 and m(1, 0) is 1, turning x into y;
// with s.x = 2 that cell becomes 2.
Matrix4x4 Matrix4x4::TRS(Vector3 p, Quaternion q, Vector3 s) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix4x4 m;
    m(0, 0) = (1 - 2 * (y * y + z * z)) * s.x;
    m(1, 0) = 2 * (x * y + w * z) * s.x;
    m(2, 0) = 2 * (x * z - w * y) * s.x;
    m(0, 1) = 2 * (x * y - w * z) * s.y;
    m(1, 1) = (1 - 2 * (x * x + z * z)) * s.y;
    m(2, 1) = 2 * (y * z + w * x) * s.y;
    m(0, 2) = 2 * (x * z + w * y) * s.z;
    m(1, 2) = 2 * (y * z - w * x) * s.z;
    m(2, 2) = (1 - 2 * (x * x + y * y)) * s.z;
    m(0, 3) = p.x;
    m(1, 3) = p.y;
    m(2, 3) = p.z;
    return m;
}

// Maps the box to -1..1 on each axis. With left 0 and right 800, x = 0 goes to -1 and x = 800 to
// 1. The view looks down negative z: z = -zNear goes to -1 and z = -zFar to 1. Each pair of bounds
// must differ, since their difference is a divisor.
Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 m;
    m(0, 0) = 2.0f / (right - left);
    m(1, 1) = 2.0f / (top - bottom);
    m(2, 2) = -2.0f / (zFar - zNear);
    m(0, 3) = -(right + left) / (right - left);
    m(1, 3) = -(top + bottom) / (top - bottom);
    m(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return m;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Row of this matrix times column of the other, so (A * B) * v equals A * (B * v).
                // The sum goes into a separate result because the operands are still being read.
                sum += (*this)(row, k) * o(k, c);
            }
            r(row, c) = sum;
        }
    }
    return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    const auto& m = values;
    // Storage is by column, so the cells of one row lie four apart: 0, 4, 8 and 12 make up row 0.
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4(p, 1.0f);
    // No divide is possible when w is 0, so x, y and z come back undivided.
    if (r.w == 0.0f) {
        return {r.x, r.y, r.z};
    }
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r(i, j) = (*this)(j, i);
        }
    }
    return r;
}

namespace {

// Cofactor expansion of the general inverse; returns the determinant.
float Invert(const std::array<float, 16>& m, std::array<float, 16>& inv) {
    // Fills inv with the adjugate: each entry is a signed 3x3 minor, stored at the transposed
    // position. The two arrays must be distinct, because m is read until the last entry is
    // written. Column-major storage needs no special care, since inverting a transposed matrix
    // gives the transposed inverse.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first four stored values, whose cofactors sit at 0, 4, 8 and 12 because of
    // the transposition. For a scale of (2, 3, 4), inv[0] is 3 * 4 = 12 and the determinant is 2 *
    // 12 = 24; dividing later gives 12 / 24 = 0.5, the inverse of 2.
    return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

}  // namespace

float Matrix4x4::determinant() const {
    std::array<float, 16> inv{};
    return Invert(values, inv);
}

Matrix4x4 Matrix4x4::inverse() const {
    Matrix4x4 r;
    float det = Invert(values, r.values);
    // The zero test is exact, with no tolerance: a uniform scale of 0.01 has a determinant near
    // 0.000001 and must still invert. The second test catches a determinant that overflowed or
    // became NaN.
    if (det == 0.0f || !std::isfinite(det)) {
        // Invert has already written cofactors here, so they are cleared before returning.
        r.values.fill(0.0f);
        return r;
    }
    for (float& v : r.values) {
        v /= det;
    }
    return r;
}

}  // namespace Engine
