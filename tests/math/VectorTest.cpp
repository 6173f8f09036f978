// Vector and matrix toolkit: cross products, lengths, normalisation, the
// rotation about an axis (with its sense of rotation) and the point
// transform with its divide by w, including aliased outputs and null pointers.
#include <gtest/gtest.h>
#include <math.h>

#include "math/kivVector.h"

namespace {

// Checks the vector and matrix functions against hand-worked values, against each other and
// against an independent rotation formula. Matrices are 16 floats row by row and vectors multiply
// from the left, so elements 12 to 14 translate and elements 3, 7, 11 and 15 produce w. Most
// outputs start out filled with SENTINEL, so a component that was never written, or one written
// despite a null argument, shows up. Comparisons are exact where the arithmetic is exact and use a
// tolerance where sines, cosines or divisions round.
const float PI = 3.14159265f;
const float TOLERANCE = 1e-6f;
const float SENTINEL = 12345.0f;  // shows whether an output was written

// Exact comparison, for small whole numbers and untouched outputs. Zero and negative zero count as
// equal, while a NaN component fails even against NaN.
void ExpectVectorEq(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// The tolerance is absolute, not relative to the size of the component, so callers with larger
// components need to pass a wider one.
void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected,
                      float tolerance = TOLERANCE) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The reported element index is row * 4 + column, so element 13 is row 3, column 1, the y
// translation.
void ExpectMatrixNear(const Matrix4& actual, const Matrix4& expected, float tolerance = TOLERANCE) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
}

void ExpectUntouched(const D3DXVECTOR3& v) {
    ExpectVectorEq(v, D3DXVECTOR3(SENTINEL, SENTINEL, SENTINEL));
}

// Used to fill a matrix before the call under test, so that an element the function skips keeps
// the fill value and fails the comparison.
Matrix4 Filled(float value) {
    Matrix4 m;
    for (float& element : m.m) {
        element = value;
    }
    return m;
}

Matrix4 Identity() {
    return Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

// v * M for the rotation by `angle` about the unit axis k, written the long way:
// v cos + (k x v) sin + k (k . v)(1 - cos).
D3DXVECTOR3 Rodrigues(const D3DXVECTOR3& v, const D3DXVECTOR3& k, float angle) {
    double c = cos(angle);
    double s = sin(angle);
    double dot = k.x * v.x + k.y * v.y + k.z * v.z;
    double cx = k.y * v.z - k.z * v.y;
    double cy = k.z * v.x - k.x * v.z;
    double cz = k.x * v.y - k.y * v.x;
    return D3DXVECTOR3((float)(v.x * c + cx * s + k.x * dot * (1 - c)),
                       (float)(v.y * c + cy * s + k.y * dot * (1 - c)),
                       (float)(v.z * c + cz * s + k.z * dot * (1 - c)));
}

}  // namespace

// The bound is an absolute difference of 2^-23, the gap between 1 and the next float. Below 1 the
// floats lie twice as close, so one step down differs by only 2^-24 and still passes, while two
// steps up differ by 2^-22 and fail.
TEST(VectorMath, FloatEqualWithinEpsilonIncludesTheBoundAndRejectsNaN) {
    const float above = nextafterf(1.0f, 2.0f);  // 1 + 2^-23
    struct Case {
        float a, b;
        bool equal;
    } cases[] = {
        {1.0f, 1.0f, true},
        {above, 1.0f, true},
        {1.0f, above, true},
        {nextafterf(above, 2.0f), 1.0f, false},  // 1 + 2^-22
        {nextafterf(1.0f, 0.0f), 1.0f, true},    // 1 - 2^-24
        {0.0f, 1.1920929e-7f, true},
        {0.0f, 1.2e-7f, false},
        {NAN, 1.0f, false},
        {1.0f, NAN, false},
        {INFINITY, INFINITY, false},  // inf - inf is NaN
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatEqualWithinEpsilon(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    }
}

TEST(VectorMath, CrossProductAlsoIntoEitherOperand) {
    struct Case {
        D3DXVECTOR3 a, b, expected;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{2, -3, 5}, {2, -3, 5}, {0, 0, 0}}, {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.a.x << "," << c.a.y << "," << c.a.z << ") x ("
                                        << c.b.x << "," << c.b.y << "," << c.b.z << ")");
        D3DXVECTOR3 out(SENTINEL, SENTINEL, SENTINEL);
        EXPECT_EQ(Vec3Cross(&out, &c.a, &c.b), &out);
        ExpectVectorEq(out, c.expected);

        // Writing into an operand works only if its components are read before they are
        // overwritten. For (1, 2, 3) x (4, 5, 6), x becomes -3; using that new x for y would give
        // 3 * 4 - (-3) * 6 = 30 instead of 6.
        D3DXVECTOR3 intoA = c.a;
        EXPECT_EQ(Vec3Cross(&intoA, &intoA, &c.b), &intoA);
        ExpectVectorEq(intoA, c.expected);

        D3DXVECTOR3 intoB = c.b;
        Vec3Cross(&intoB, &c.a, &intoB);
        ExpectVectorEq(intoB, c.expected);
    }
}

// The squared lengths are 25, 0, 9 and 49, whose roots are whole numbers, so the results can be
// compared exactly.
TEST(VectorMath, Length) {
    struct Case {
        D3DXVECTOR3 v;
        float expected;
    } cases[] = {
        {{3, 4, 0}, 5.0f}, {{0, 0, 0}, 0.0f},  {{-3, 0, -4}, 5.0f},
        {{1, 2, 2}, 3.0f}, {{0, 0, -7}, 7.0f}, {{2, 3, 6}, 7.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vec3Length(&c.v), c.expected) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
}

TEST(VectorMath, NormalizeScalesToUnitLengthOrGivesZero) {
    struct Case {
        D3DXVECTOR3 v, expected;
    } cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, 0, 5}, {0, 0, 1}},
        {{-2, 0, 0}, {-1, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        // The squared length 1e-40 is below the smallest normal float: zero.
        {{1e-20f, 0, 0}, {0, 0, 0}},
        // 1e-36 is above it, so the vector is still scaled up.
        {{1e-18f, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << "," << c.v.y << "," << c.v.z);
        D3DXVECTOR3 out(SENTINEL, SENTINEL, SENTINEL);
        EXPECT_EQ(Vec3Normalize(&out, &c.v), &out);
        ExpectVectorNear(out, c.expected);

        D3DXVECTOR3 inPlace = c.v;
        Vec3Normalize(&inPlace, &inPlace);
        ExpectVectorNear(inPlace, c.expected);
    }
}

// A null input differs from a zero vector: the zero vector gives a zero output, whereas null
// returns null and leaves the output as it was.
TEST(VectorMath, NormalizeWithANullPointerWritesNothing) {
    D3DXVECTOR3 v(3, 4, 0);
    D3DXVECTOR3 out(SENTINEL, SENTINEL, SENTINEL);
    EXPECT_EQ(Vec3Normalize(nullptr, &v), nullptr);
    EXPECT_EQ(Vec3Normalize(&out, nullptr), nullptr);
    ExpectUntouched(out);
}

// Compares the function with itself, so this shows only that the axis is normalised; the direction
// and values of the rotation are checked by the tests below. The slanted axis (1, 2, 2) has length
// 3, hence the thirds in its unit form.
TEST(MatrixRotationAxis, AxisLengthDoesNotMatter) {
    const float angles[] = {0.3f, PI / 2, -2.0f, 5.5f};
    const D3DXVECTOR3 unit(0, 0, 1);
    const D3DXVECTOR3 longer(0, 0, 5);
    const D3DXVECTOR3 slanted(1, 2, 2);
    const D3DXVECTOR3 slantedUnit(1.0f / 3, 2.0f / 3, 2.0f / 3);
    for (float angle : angles) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        Matrix4 a, b;
        MatrixRotationAxis(&a, &unit, angle);
        MatrixRotationAxis(&b, &longer, angle);
        ExpectMatrixNear(b, a);
        MatrixRotationAxis(&a, &slantedUnit, angle);
        MatrixRotationAxis(&b, &slanted, angle);
        ExpectMatrixNear(b, a);
    }
}

TEST(MatrixRotationAxis, QuarterTurnAboutZ) {
    const D3DXVECTOR3 axis(0, 0, 1);
    Matrix4 out = Filled(SENTINEL);
    EXPECT_EQ(MatrixRotationAxis(&out, &axis, PI / 2), &out);
    // Row 0 is where X ends up, (0, 1, 0), and row 1 is where Y ends up, (-1, 0, 0). A tolerance
    // is needed because PI / 2 is rounded to a float and its cosine is not exactly 0.
    const Matrix4 expected = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    ExpectMatrixNear(out, expected);
}

TEST(MatrixRotationAxis, AngleZeroIsTheIdentityForAnyAxis) {
    const D3DXVECTOR3 axes[] = {{0, 0, 1}, {1, 0, 0}, {3, -4, 12}, {0.1f, 0.2f, 0.3f}};
    for (const D3DXVECTOR3& axis : axes) {
        Matrix4 out = Filled(SENTINEL);
        MatrixRotationAxis(&out, &axis, 0.0f);
        const Matrix4 identity = Identity();
        for (int i = 0; i < 16; ++i) {
            // Exact equality holds even for axes that round when normalised: sin 0 is 0 and 1 -
            // cos 0 is 0, so every term containing the axis vanishes.
            EXPECT_EQ(out.m[i], identity.m[i])
                << "axis " << axis.x << "," << axis.y << "," << axis.z << " element " << i;
        }
    }
}

// A zero axis stays zero when normalised, so the sine and 1 - cosine terms drop out and only the
// cosine remains on the first three diagonal elements. Element 15 stays 1, so at PI / 3 a point is
// halved instead of rotated.
TEST(MatrixRotationAxis, ZeroAxisScalesByCosine) {
    const D3DXVECTOR3 zero(0, 0, 0);
    struct Case {
        float angle;
        float cosine;
    } cases[] = {{PI, -1.0f}, {PI / 3, 0.5f}, {0.0f, 1.0f}};
    for (const Case& c : cases) {
        Matrix4 out = Filled(SENTINEL);
        MatrixRotationAxis(&out, &zero, c.angle);
        const float k = c.cosine;
        const Matrix4 expected = {{k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1}};
        ExpectMatrixNear(out, expected);
    }
}

// A positive angle turns X towards Y about Z, Y towards Z about X and Z
// towards X about Y; a vector along the axis stays.
TEST(MatrixRotationAxis, SenseOfRotation) {
    struct Case {
        D3DXVECTOR3 axis, v, expected;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 1}, {0, 0, 3}, {0, 0, 3}}, {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis.x << "," << c.axis.y << "," << c.axis.z
                                        << " v " << c.v.x << "," << c.v.y << "," << c.v.z);
        Matrix4 m;
        MatrixRotationAxis(&m, &c.axis, PI / 2);
        D3DXVECTOR3 out;
        // Running the matrix through the transform checks both conventions together. A transposed
        // matrix would turn the other way, sending X to -Y about Z.
        Vec3TransformCoord(&out, &c.v, &m);
        ExpectVectorNear(out, c.expected);
    }
}

TEST(MatrixRotationAxis, AgreesWithTheRotationFormulaForASlantedAxis) {
    const D3DXVECTOR3 axis(2, -1, 2);  // length 3
    const D3DXVECTOR3 unit(2.0f / 3, -1.0f / 3, 2.0f / 3);
    const D3DXVECTOR3 vectors[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-3, 0.5f, 7}, {2, -1, 2}};
    const float angles[] = {0.7f, -1.9f, 3.0f};
    for (float angle : angles) {
        Matrix4 m;
        MatrixRotationAxis(&m, &axis, angle);
        // The fourth column must be exactly 0, 0, 0, 1 so that w is exactly 1 and the transform
        // does not divide. The zeros in elements 12 to 14 mean no translation.
        EXPECT_EQ(m.m[3], 0.0f);
        EXPECT_EQ(m.m[7], 0.0f);
        EXPECT_EQ(m.m[11], 0.0f);
        EXPECT_EQ(m.m[12], 0.0f);
        EXPECT_EQ(m.m[13], 0.0f);
        EXPECT_EQ(m.m[14], 0.0f);
        EXPECT_EQ(m.m[15], 1.0f);
        for (const D3DXVECTOR3& v : vectors) {
            SCOPED_TRACE(testing::Message()
                         << "angle " << angle << " v " << v.x << "," << v.y << "," << v.z);
            D3DXVECTOR3 out;
            Vec3TransformCoord(&out, &v, &m);
            // The reference gets the unit axis while the matrix was built from the one of length
            // 3. The wider tolerance allows for components near 7, where neighbouring floats are
            // already about 5e-7 apart. The last vector is the axis itself and should come back
            // unchanged.
            ExpectVectorNear(out, Rodrigues(v, unit, angle), 1e-5f);
        }
    }
}

TEST(MatrixRotationAxis, NullPointerWritesNothing) {
    const D3DXVECTOR3 axis(0, 0, 1);
    Matrix4 out = Filled(SENTINEL);
    EXPECT_EQ(MatrixRotationAxis(nullptr, &axis, 1.0f), nullptr);
    EXPECT_EQ(MatrixRotationAxis(&out, nullptr, 1.0f), nullptr);
    for (float element : out.m) {
        EXPECT_EQ(element, SENTINEL);
    }
}

TEST(Vec3TransformCoord, QuarterTurnAlsoInPlace) {
    const D3DXVECTOR3 axis(0, 0, 1);
    Matrix4 m;
    MatrixRotationAxis(&m, &axis, PI / 2);
    const D3DXVECTOR3 v(1, 0, 0);
    D3DXVECTOR3 out(SENTINEL, SENTINEL, SENTINEL);
    EXPECT_EQ(Vec3TransformCoord(&out, &v, &m), &out);
    ExpectVectorNear(out, D3DXVECTOR3(0, 1, 0));

    // In place, the old x must still be available when y is computed. Here the new x is about 0,
    // and y takes its whole value from the old x, so reading the new one would give 0 instead of
    // 1.
    D3DXVECTOR3 inPlace = v;
    EXPECT_EQ(Vec3TransformCoord(&inPlace, &inPlace, &m), &inPlace);
    ExpectVectorNear(inPlace, D3DXVECTOR3(0, 1, 0));
}

// Each element of the matrix distinct, so a transposed index or a missed
// translation term shows.
TEST(Vec3TransformCoord, RowVectorTimesMatrixWithTranslation) {
    const Matrix4 m = {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}};
    const D3DXVECTOR3 v(1, -1, 2);
    D3DXVECTOR3 out;
    Vec3TransformCoord(&out, &v, &m);
    // Worked out, this is (21, 24, 27). The fourth column gives w = 1, so nothing is divided and
    // the whole numbers compare exactly.
    ExpectVectorEq(out, D3DXVECTOR3(1 - 4 + 14 + 10, 2 - 5 + 16 + 11, 3 - 6 + 18 + 12));

    D3DXVECTOR3 inPlace = v;
    Vec3TransformCoord(&inPlace, &inPlace, &m);
    ExpectVectorEq(inPlace, out);
}

// Each column 3 case makes w = 3 through a different component: 2 * 1 + 1, 4 * 0.5 + 1 and -8 *
// -0.25 + 1. The result is then (7, 14, -21) / 3.
TEST(Vec3TransformCoord, DividesByWUnlessItIsOneWithinEpsilon) {
    const float justAbove = nextafterf(1.0f, 2.0f);  // 1 + 2^-23: on the bound
    const float twoAbove = nextafterf(justAbove, 2.0f);
    const float justBelow = nextafterf(1.0f, 0.0f);
    struct Case {
        const char* name;
        float m03, m13, m23, m33;
        bool divides;
    } cases[] = {
        {"w 1", 0, 0, 0, 1.0f, false},
        {"w 2", 0, 0, 0, 2.0f, true},
        {"w 1 + 2^-23", 0, 0, 0, justAbove, false},
        {"w 1 - 2^-24", 0, 0, 0, justBelow, false},
        {"w 1 + 2^-22", 0, 0, 0, twoAbove, true},
        {"w from column 3: x", 1, 0, 0, 1.0f, true},  // v.x = 2, so w = 3
        {"w from column 3: y", 0, 0.5f, 0, 1.0f, true},
        {"w from column 3: z", 0, 0, -0.25f, 1.0f, true},
    };
    const D3DXVECTOR3 v(2, 4, -8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scale by 3 and translate by (1, 2, 3) in columns 0-2.
        const Matrix4 m = {{3, 0, 0, c.m03, 0, 3, 0, c.m13, 0, 0, 3, c.m23, 1, 2, 3, c.m33}};
        const float w = v.x * c.m03 + v.y * c.m13 + v.z * c.m23 + c.m33;
        const D3DXVECTOR3 undivided(7, 14, -21);
        D3DXVECTOR3 out;
        Vec3TransformCoord(&out, &v, &m);
        if (c.divides) {
            // The tolerance is still tight enough for w = 1 + 2^-22: dividing moves 14 by about
            // 3.3e-6, so an undivided result would fail.
            ExpectVectorNear(out, D3DXVECTOR3(undivided.x / w, undivided.y / w, undivided.z / w));
        } else {
            // Compared exactly, because dividing by a w one float step away from 1 would change
            // the last bits of these components.
            ExpectVectorEq(out, undivided);
        }
    }
}

// Each pointer is null in turn while the other two are valid. The output is checked once at the
// end, covering both calls that received it.
TEST(Vec3TransformCoord, NullPointerWritesNothing) {
    const Matrix4 m = Identity();
    const D3DXVECTOR3 v(1, 2, 3);
    D3DXVECTOR3 out(SENTINEL, SENTINEL, SENTINEL);
    EXPECT_EQ(Vec3TransformCoord(nullptr, &v, &m), nullptr);
    EXPECT_EQ(Vec3TransformCoord(&out, nullptr, &m), nullptr);
    EXPECT_EQ(Vec3TransformCoord(&out, &v, nullptr), nullptr);
    ExpectUntouched(out);
}
