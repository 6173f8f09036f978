// Small vector helpers private to the effect, kept beside it so the
// toolkit stays the fixed set of operations the drawing code was built on.
#ifndef EXPLODE_MATH_H
#define EXPLODE_MATH_H

#include "math/kivVector.h"

inline D3DXVECTOR3 Difference(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z);
}

inline D3DXVECTOR3 Scaled(const D3DXVECTOR3& v, float s) {
    return D3DXVECTOR3(v.x * s, v.y * s, v.z * s);
}

inline void SetRow(Matrix4* matrix, int row, const D3DXVECTOR3& v, float w) {
    float* m = matrix->m + 4 * row;
    m[0] = v.x;
    m[1] = v.y;
    m[2] = v.z;
    m[3] = w;
}

// False for infinities and NaN.
inline bool IsFinite(float x) {
    return x - x == 0.0f;
}

inline bool IsFinite(const D3DXVECTOR3& v) {
    return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
}

inline bool IsFinite(const Matrix4& matrix) {
    for (int i = 0; i < 16; ++i) {
        if (!IsFinite(matrix.m[i])) {
            return false;
        }
    }
    return true;
}

#endif
