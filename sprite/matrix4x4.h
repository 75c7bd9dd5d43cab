// The sprites' 4x4 matrix arithmetic. Points are row vectors: a point p maps
// to p x M, the translation stands in the fourth row, and in a product A x B
// the transform A acts first.
#pragma once

#include <cstdint>

#include "platform/system/wintypes.h"

struct KLibVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Sixteen floats, row-major.
struct KLibMatrix4x4 {
    float m[16] = {};

    float& At(int row, int column) { return m[row * 4 + column]; }
    float At(int row, int column) const { return m[row * 4 + column]; }

    static void SetIdentity(KLibMatrix4x4& out);
    // out = a x b; out may be a or b.
    static void Multiply(KLibMatrix4x4& out, const KLibMatrix4x4& a, const KLibMatrix4x4& b);
    // (x, y, z, 1) x matrix, then x, y and z divided by the resulting w.
    static void TransformPoint(KLibVector3& out, const KLibMatrix4x4& matrix, const KLibVector3& point);
    // Inverse by LU decomposition with partial pivoting and implicit row
    // scaling; a pivot of exactly 0 becomes 1e-20. No singularity check: a
    // matrix with an all-zero row gives non-finite entries. out may be matrix.
    static KLibMatrix4x4& Invert(KLibMatrix4x4& out, const KLibMatrix4x4& matrix);
    // In place, by cofactors over the determinant (no zero check).
    static void InvertCofactor(KLibMatrix4x4& matrix);
    static float Determinant2(float a, float b, float c, float d);
    // The 3x3 matrix with rows (a, b, c), (d, e, f), (g, h, i).
    static float Determinant3(float a, float b, float c, float d, float e, float f, float g, float h, float i);
    // A perspective projection; out stays untouched when the depth
    // range or the field of view is degenerate (E_INVALIDARG).
    static HRESULT PerspectiveFov(KLibMatrix4x4& out, float fieldOfView, float xFactor, float nearZ, float farZ);
    static HRESULT Ortho(KLibMatrix4x4& out, float width, float height, float nearZ, float farZ);

    // Helpers of the sprites: the identity, a translation, a product.
    static KLibMatrix4x4 Identity();
    static KLibMatrix4x4 Translation(float x, float y, float z);
    static KLibMatrix4x4 Translation(const KLibVector3& by) { return Translation(by.x, by.y, by.z); }
    static KLibMatrix4x4 Product(const KLibMatrix4x4& a, const KLibMatrix4x4& b);
};
