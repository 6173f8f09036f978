// Vectors and matrices in the row-vector convention: a point (x, y, z)
// becomes (x, y, z, 1) * M, rows 0-2 of M are the images of the axes and
// row 3 is the translation. Angles are radians. Nothing here allocates.
#ifndef KIV_VECTOR_H
#define KIV_VECTOR_H

struct D3DXVECTOR3 {
    float x, y, z;

    D3DXVECTOR3() = default;
    D3DXVECTOR3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

// Sixteen floats, row-major: element 4r + c is row r, column c.
struct Matrix4 {
    float m[16];
};

// Two floats are equal when their difference lies within +-2^-23.
bool FloatEqualWithinEpsilon(float a, float b);

float Vec3Length(const D3DXVECTOR3* v);
// out = a x b; out may be a or b.
D3DXVECTOR3* Vec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
// out = v scaled to length 1, or (0, 0, 0) for a vanishing vector; null on a null pointer.
D3DXVECTOR3* Vec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
// out = rotation by `angle` about `axis` (any length; a zero axis gives cos(angle) * I).
Matrix4* MatrixRotationAxis(Matrix4* out, const D3DXVECTOR3* axis, float angle);
// out = v transformed by m as a point, divided by w unless w is 1; out may be v.
D3DXVECTOR3* Vec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const Matrix4* m);

#endif
