// Vector and matrix operations with the evaluation order of the D3DX
// formulas, in plain single-precision arithmetic.
#include "math/kivVector.h"

#include <math.h>

namespace {

const float FLOAT_EPSILON = 1.1920929e-7f;    // 2^-23
const float SMALLEST_NORMAL = 1.1754944e-38f;  // below this a squared length counts as zero

}  // namespace

bool FloatEqualWithinEpsilon(float a, float b) {
    float difference = a - b;
    // Written so that a NaN difference fails both tests.
    return difference >= -FLOAT_EPSILON && difference <= FLOAT_EPSILON;
}

float Vec3Length(const D3DXVECTOR3* v) {
    return sqrtf(v->x * v->x + v->y * v->y + v->z * v->z);
}

D3DXVECTOR3* Vec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    float x = a->y * b->z - a->z * b->y;
    float y = a->z * b->x - a->x * b->z;
    float z = a->x * b->y - a->y * b->x;
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

D3DXVECTOR3* Vec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    if (out == nullptr || v == nullptr) {
        return nullptr;
    }
    float q = v->x * v->x + v->y * v->y + v->z * v->z;
    if (q > SMALLEST_NORMAL) {
        float f = 1.0f / sqrtf(q);
        float x = v->x * f;
        float y = v->y * f;
        float z = v->z * f;
        out->x = x;
        out->y = y;
        out->z = z;
    } else {
        out->x = 0.0f;
        out->y = 0.0f;
        out->z = 0.0f;
    }
    return out;
}

Matrix4* MatrixRotationAxis(Matrix4* out, const D3DXVECTOR3* axis, float angle) {
    if (out == nullptr || axis == nullptr) {
        return nullptr;
    }
    float c = cosf(angle);
    float s = sinf(angle);
    float t = 1.0f - c;
    D3DXVECTOR3 k;
    Vec3Normalize(&k, axis);
    float x = k.x;
    float y = k.y;
    float z = k.z;
    float* m = out->m;
    m[0] = x * x * t + c;
    m[1] = x * y * t + z * s;
    m[2] = x * z * t - y * s;
    m[3] = 0.0f;
    m[4] = x * y * t - z * s;
    m[5] = y * y * t + c;
    m[6] = y * z * t + x * s;
    m[7] = 0.0f;
    m[8] = x * z * t + y * s;
    m[9] = y * z * t - x * s;
    m[10] = z * z * t + c;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
    return out;
}

D3DXVECTOR3* Vec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const Matrix4* m) {
    if (out == nullptr || v == nullptr || m == nullptr) {
        return nullptr;
    }
    const float* e = m->m;
    float x = v->x;
    float y = v->y;
    float z = v->z;
    float X = x * e[0] + y * e[4] + z * e[8] + e[12];
    float Y = x * e[1] + y * e[5] + z * e[9] + e[13];
    float Z = x * e[2] + y * e[6] + z * e[10] + e[14];
    float W = x * e[3] + y * e[7] + z * e[11] + e[15];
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
