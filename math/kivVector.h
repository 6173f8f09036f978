// Vectors and matrices in the row-vector convention: a point (x, y, z)
// becomes (x, y, z, 1) * M, rows 0-2 of M are the images of the axes and
// row 3 is the translation. Angles are radians. Nothing here allocates.
#ifndef KIV_VECTOR_H
#define KIV_VECTOR_H

#include <math.h>
#include <string.h>

struct D3DXVECTOR3 {
    float x, y, z;

    D3DXVECTOR3() = default;
    D3DXVECTOR3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

// Sixteen floats, row-major: element 4r + c is row r, column c.
struct Matrix4 {
    float m[16];
};

// out = v scaled to length 1, or (0, 0, 0) for a vanishing vector; null on a null pointer.
D3DXVECTOR3* Vec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
// out = rotation by `angle` about `axis` (any length; a zero axis gives cos(angle) * I).
Matrix4* MatrixRotationAxis(Matrix4* out, const D3DXVECTOR3* axis, float angle);

// The operations below are defined here, so that the drawing code, which
// calls them for every entity on every frame, can have them inlined: the
// toolkit is a static library, and its calls could not be inlined otherwise.
// Like the rest, they follow the D3DX formulas and their evaluation order
// in single precision.

// Two floats are equal when their difference lies within +-2^-23.
inline bool FloatEqualWithinEpsilon(float a, float b) {
    const float epsilon = 1.1920929e-7f;  // 2^-23
    float difference = a - b;
    // Written so that a NaN difference fails both tests.
    return difference >= -epsilon && difference <= epsilon;
}

inline float Vec3Length(const D3DXVECTOR3* v) {
    return sqrtf(v->x * v->x + v->y * v->y + v->z * v->z);
}

// out = a x b; out may be a or b.
inline D3DXVECTOR3* Vec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    float x = a->y * b->z - a->z * b->y;
    float y = a->z * b->x - a->x * b->z;
    float z = a->x * b->y - a->y * b->x;
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

// out = v transformed by m as a point, divided by w unless w is 1; out may be v.
inline D3DXVECTOR3* Vec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const Matrix4* m) {
    if (out == nullptr || v == nullptr || m == nullptr) {
        return nullptr;
    }
    // The four sums, x * m(0,c) + y * m(1,c) + z * m(2,c) + m(3,c) added in
    // that order, as one four-float vector per row (a GCC and Clang vector
    // type): the compiler then forms all four columns at once, which it does
    // not for four separate sums of which only three are stored.
    const float x = v->x;
    const float y = v->y;
    const float z = v->z;
#if defined(__GNUC__)
    typedef float Row __attribute__((vector_size(16)));
    Row rows[4];
    memcpy(rows, m->m, sizeof rows);
    Row sum = x * rows[0] + y * rows[1] + z * rows[2] + rows[3];
    float X = sum[0];
    float Y = sum[1];
    float Z = sum[2];
    float W = sum[3];
#else
    // The same sums, for compilers without vector types.
    const float* e = m->m;
    float X = x * e[0] + y * e[4] + z * e[8] + e[12];
    float Y = x * e[1] + y * e[5] + z * e[9] + e[13];
    float Z = x * e[2] + y * e[6] + z * e[10] + e[14];
    float W = x * e[3] + y * e[7] + z * e[11] + e[15];
#endif
    out->x = X;
    out->y = Y;
    out->z = Z;
    if (!FloatEqualWithinEpsilon(W, 1.0f)) {
        float inverse = 1.0f / W;
        out->x *= inverse;
        out->y *= inverse;
        out->z *= inverse;
    }
    return out;
}

#endif
