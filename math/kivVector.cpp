// The normalisation and the rotation about an axis, with the evaluation
// order of the D3DX formulas, in plain single-precision arithmetic; the
// smaller operations are inline, in kivVector.h.
#include "math/kivVector.h"

#include <math.h>

#include "math/kivScalar.h"

namespace {

const float SMALLEST_NORMAL = 1.1754944e-38f;  // below this a squared length counts as zero

}  // namespace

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
    float c = CosOf(angle);
    float s = SinOf(angle);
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
