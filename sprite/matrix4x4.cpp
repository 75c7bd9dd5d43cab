/*
 * Builds, multiplies and inverts 4x4 matrices and applies them to points. Points are row vectors
 * multiplied from the left, so translation sits in the bottom row, and in a product of a and b, a
 * acts first. There are two ways to invert: Invert decomposes the matrix once and solves for each
 * column, while InvertCofactor works in place from the 3x3 minors.
 */
#include "sprite/matrix4x4.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kSize = 4;
constexpr float kTinyPivot = 1e-20f;

using Square = float[kSize][kSize];

// LU decomposition in place (rows permuted; the permutation in `order`).
void DecomposeLU(Square a, int order[kSize]) {
    // Each row is weighed by its largest entry, so that a row of large numbers does not win the
    // pivot choice by its scale alone.
    float rowScale[kSize];
    for (int i = 0; i < kSize; ++i) {
        float largest = 0.0f;
        for (int j = 0; j < kSize; ++j) largest = std::max(largest, std::fabs(a[i][j]));
        // A zero row scales by infinity: no check, the result is non-finite.
        rowScale[i] = 1.0f / largest;
    }
    for (int j = 0; j < kSize; ++j) {
        for (int i = 0; i < j; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        float best = 0.0f;
        int pivotRow = j;
        for (int i = j; i < kSize; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const float weight = rowScale[i] * std::fabs(sum);
            // With ">=" the later row wins a tie. If no weight compares, as with NaN from a zero
            // row, row j stays the pivot.
            if (weight >= best) {
                best = weight;
                pivotRow = i;
            }
        }
        if (pivotRow != j) {
            for (int k = 0; k < kSize; ++k) std::swap(a[pivotRow][k], a[j][k]);
            // Row j's old content now lies at pivotRow, so its scale moves along. The chosen row
            // is finished and needs no scale any more.
            rowScale[pivotRow] = rowScale[j];
        }
        // Records the exchange made at step j, not a finished permutation; SolveLU must replay the
        // exchanges in the same order.
        order[j] = pivotRow;
        // A tiny pivot keeps the divisions defined: a singular matrix gives huge entries and no
        // error.
        if (a[j][j] == 0.0f) a[j][j] = kTinyPivot;
        if (j != kSize - 1) {
            // The factors of L go below the diagonal. Its own diagonal is all ones and is not
            // stored; the stored diagonal belongs to U.
            const float inverse = 1.0f / a[j][j];
            for (int i = j + 1; i < kSize; ++i) a[i][j] *= inverse;
        }
    }
}

// Solves L U x = b in place for one right-hand side.
void SolveLU(const Square a, const int order[kSize], float b[kSize]) {
    // Leading zeros of the right-hand side stay zero, so the sums start at the first non-zero
    // entry. For the unit columns Invert passes, this saves most of the early work.
    int firstNonZero = -1;
    for (int i = 0; i < kSize; ++i) {
        const int swapped = order[i];
        float sum = b[swapped];
        b[swapped] = b[i];
        if (firstNonZero >= 0) {
            for (int j = firstNonZero; j < i; ++j) sum -= a[i][j] * b[j];
        } else if (sum != 0.0f) {
            firstNonZero = i;
        }
        b[i] = sum;
    }
    // Back substitution from the last row up; each row needs the unknowns after it.
    for (int i = kSize - 1; i >= 0; --i) {
        float sum = b[i];
        for (int j = i + 1; j < kSize; ++j) sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

// The 3x3 minor of the matrix without the row and the column.
float Minor(const KLibMatrix4x4& matrix, int row, int column) {
    float v[9];
    int n = 0;
    for (int i = 0; i < kSize; ++i) {
        if (i == row) continue;
        for (int j = 0; j < kSize; ++j) {
            if (j != column) v[n++] = matrix.At(i, j);
        }
    }
    return KLibMatrix4x4::Determinant3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

}  // namespace

void KLibMatrix4x4::SetIdentity(KLibMatrix4x4& out) {
    out = KLibMatrix4x4();
    for (int i = 0; i < kSize; ++i) out.At(i, i) = 1.0f;
}

KLibMatrix4x4 KLibMatrix4x4::Identity() {
    KLibMatrix4x4 identity;
    SetIdentity(identity);
    return identity;
}

KLibMatrix4x4 KLibMatrix4x4::Translation(float x, float y, float z) {
    KLibMatrix4x4 translation = Identity();
    translation.At(3, 0) = x;
    translation.At(3, 1) = y;
    translation.At(3, 2) = z;
    return translation;
}

void KLibMatrix4x4::Multiply(KLibMatrix4x4& out, const KLibMatrix4x4& a, const KLibMatrix4x4& b) {
    // Collected in a local, so `out` may be the same object as `a` or `b`.
    KLibMatrix4x4 product;
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < kSize; ++k) sum += a.At(i, k) * b.At(k, j);
            product.At(i, j) = sum;
        }
    }
    out = product;
}

KLibMatrix4x4 KLibMatrix4x4::Product(const KLibMatrix4x4& a, const KLibMatrix4x4& b) {
    KLibMatrix4x4 product;
    Multiply(product, a, b);
    return product;
}

void KLibMatrix4x4::TransformPoint(KLibVector3& out, const KLibMatrix4x4& matrix, const KLibVector3& point) {
    float result[kSize];
    for (int j = 0; j < kSize; ++j) {
        result[j] = point.x * matrix.At(0, j) + point.y * matrix.At(1, j) + point.z * matrix.At(2, j) + matrix.At(3, j);
    }
    // The division by w makes perspective matrices work. All four sums are finished before `out`
    // is written, so it may be the point itself.
    const float w = result[3];
    out = KLibVector3{result[0] / w, result[1] / w, result[2] / w};
}

KLibMatrix4x4& KLibMatrix4x4::Invert(KLibMatrix4x4& out, const KLibMatrix4x4& matrix) {
    Square lu;
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) lu[i][j] = matrix.At(i, j);
    }
    int order[kSize];
    DecomposeLU(lu, order);
    KLibMatrix4x4 inverse;
    // Column j of the inverse is the solution for the unit vector with its 1 in row j. The one
    // decomposition serves all four.
    for (int j = 0; j < kSize; ++j) {
        float column[kSize] = {};
        column[j] = 1.0f;
        SolveLU(lu, order, column);
        for (int i = 0; i < kSize; ++i) inverse.At(i, j) = column[i];
    }
    out = inverse;
    return out;
}

void KLibMatrix4x4::InvertCofactor(KLibMatrix4x4& matrix) {
    KLibMatrix4x4 adjugate;
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            const float sign = ((i + j) % 2 == 0) ? 1.0f : -1.0f;
            // The indices are swapped on purpose: the inverse needs the transposed cofactors.
            adjugate.At(j, i) = sign * Minor(matrix, i, j);
        }
    }
    float determinant = 0.0f;
    // Expands along row 0 with the cofactors already at hand. The matrix must have a non-zero
    // determinant, as each entry is divided by it.
    for (int j = 0; j < kSize; ++j) determinant += matrix.At(0, j) * adjugate.At(j, 0);
    for (float& entry : adjugate.m) entry /= determinant;
    matrix = adjugate;
}

float KLibMatrix4x4::Determinant2(float a, float b, float c, float d) { return a * d - b * c; }

float KLibMatrix4x4::Determinant3(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return a * Determinant2(e, f, h, i) - b * Determinant2(d, f, g, i) + c * Determinant2(d, e, g, h);
}

HRESULT KLibMatrix4x4::PerspectiveFov(KLibMatrix4x4& out, float fieldOfView, float xFactor, float nearZ,
                                      float farZ) {
    const float sine = std::sin(fieldOfView / 2.0f);
    // Refused before `out` is touched: both values are divisors below.
    if (std::fabs(farZ - nearZ) < 0.01f || std::fabs(sine) < 0.01f) return E_INVALIDARG;
    const float cotangent = std::cos(fieldOfView / 2.0f) / sine;
    const float depthScale = farZ / (farZ - nearZ);
    out = KLibMatrix4x4();
    out.At(0, 0) = cotangent * xFactor;
    out.At(1, 1) = cotangent;
    out.At(2, 2) = depthScale;
    // Copies z into w, so TransformPoint divides by the depth. With near 1 and far 5 the scale is
    // 1.25: z = 1 gives 0 / 1 = 0, and z = 5 gives 5 / 5 = 1.
    out.At(2, 3) = 1.0f;
    out.At(3, 2) = -depthScale * nearZ;
    return S_OK;
}

HRESULT KLibMatrix4x4::Ortho(KLibMatrix4x4& out, float width, float height, float nearZ, float farZ) {
    out = KLibMatrix4x4();
    out.At(0, 0) = 2.0f / width;
    out.At(1, 1) = 2.0f / height;
    out.At(2, 2) = 1.0f / (farZ - nearZ);
    // Maps depth to 0 at nearZ and 1 at farZ, without perspective: for 1 and 5, z = 5 gives 1.25 -
    // 0.25 = 1. Width, height and the depth range must not be zero.
    out.At(3, 2) = nearZ / (nearZ - farZ);
    out.At(3, 3) = 1.0f;
    return S_OK;
}
