/*
 * Checks the reference forms of the core matrix and vector operations against hand-worked values:
 * the row-major layout and row-vector convention of products, outputs aliasing inputs, the
 * scaling, translation, rotation, look-at and orthographic builders, NormalizeVec3's zero, copy
 * and scale cases, and the bounds of NearlyEqual. The MathFormTest fixture puts the reference
 * forms in every slot, so the entry points called here run them. FromRows, TransformPoint and
 * ExpectMatrixNear build the expected matrices and points, and most cases also check that the
 * builder returns its output pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "math/vector_math.h"
#include "tests/math/math_harness.h"

namespace {

// The core operations in their reference forms.
using CoreMatrixTest = math_harness::MathFormTest;

// index / 4 is the row and index % 4 the column; a list shorter than sixteen leaves the remaining
// elements zero.
Mat4 FromRows(std::initializer_list<float> values) {
    Mat4 matrix{};
    int index = 0;
    for (float value : values) {
        matrix.m[index / 4][index % 4] = value;
        ++index;
    }
    return matrix;
}

void ExpectMatrixNear(const Mat4& actual, const Mat4& expected, float tolerance) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual.m[row][column], expected.m[row][column], tolerance)
                << "element m" << row + 1 << column + 1;
}

bool SameBits(const void* a, const void* b, std::size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

// Applies m to the row vector (x, y, z, 1), rows 1 to 3 acting as the axes and row 4 as the
// translation, with no divide by a fourth component.
Vec3 TransformPoint(const Vec3& p, const Mat4& m) {
    return {p.x * m.m11 + p.y * m.m21 + p.z * m.m31 + m.m41, p.x * m.m12 + p.y * m.m22 + p.z * m.m32 + m.m42,
            p.x * m.m13 + p.y * m.m23 + p.z * m.m33 + m.m43};
}

// B's halves, quarters and eighths keep every product of A and B exact in float, so the
// hand-worked sums can be compared with EXPECT_FLOAT_EQ.
const Mat4 A = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
const Mat4 B = FromRows({0.5f, -1, 2, 0, 3, 0.25f, -2, 1, 1, 1, 1, 1, -4, 2, 0, 0.125f});

TEST_F(CoreMatrixTest, MultiplyMat4_ProductOfRowsAndColumns) {
    Mat4 product;
    EXPECT_EQ(MultiplyMat4(&product, &A, &B), &product);
    // Row 1 of A times each column of B, worked by hand.
    EXPECT_FLOAT_EQ(product.m11, 1 * 0.5f + 2 * 3 + 3 * 1 + 4 * -4);
    EXPECT_FLOAT_EQ(product.m12, 1 * -1 + 2 * 0.25f + 3 * 1 + 4 * 2);
    EXPECT_FLOAT_EQ(product.m13, 1 * 2 + 2 * -2 + 3 * 1 + 4 * 0);
    EXPECT_FLOAT_EQ(product.m14, 1 * 0 + 2 * 1 + 3 * 1 + 4 * 0.125f);
    // Row 4 of A with column 3 of B: 26 - 28 + 15 + 0 = 13, checking the far corner of the layout.
    EXPECT_FLOAT_EQ(product.m43, 13 * 2 + 14 * -2 + 15 * 1 + 16 * 0);
}

TEST_F(CoreMatrixTest, MultiplyMat4_OutputMayAliasEitherInput) {
    Mat4 separate;
    MultiplyMat4(&separate, &A, &B);

    // Each aliased call must give the same bits as the separate product; the last case puts the
    // output on both inputs at once.
    Mat4 first = A;
    EXPECT_EQ(MultiplyMat4(&first, &first, &B), &first);
    EXPECT_TRUE(SameBits(&first, &separate, sizeof(Mat4)));

    Mat4 second = B;
    MultiplyMat4(&second, &A, &second);
    EXPECT_TRUE(SameBits(&second, &separate, sizeof(Mat4)));

    Mat4 square;
    MultiplyMat4(&square, &A, &A);
    Mat4 both = A;
    MultiplyMat4(&both, &both, &both);
    EXPECT_TRUE(SameBits(&both, &square, sizeof(Mat4)));
}

TEST_F(CoreMatrixTest, MultiplyMat4_RowVectorsApplyTheLeftMatrixFirst) {
    Mat4 translation, rotation, combined;
    MakeTranslationMat4(&translation, 1, 0, 0);
    MakeRotationZMat4(&rotation, static_cast<float>(M_PI / 2));
    MultiplyMat4(&combined, &translation, &rotation);
    // (0,0,0) moved to (1,0,0), then turned a quarter about z onto +y.
    const Vec3 p = TransformPoint({0, 0, 0}, combined);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    EXPECT_NEAR(p.z, 0, 1e-6);
}

TEST_F(CoreMatrixTest, MakeMat4_ScalingAndTranslation) {
    Mat4 scaling;
    EXPECT_EQ(MakeScalingMat4(&scaling, 2, 3, 4), &scaling);
    // Compared bit for bit, so a -0 among the zeros would fail as well.
    EXPECT_TRUE(SameBits(&scaling, &(const Mat4&)FromRows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}),
                         sizeof(Mat4)));
    Mat4 translation;
    EXPECT_EQ(MakeTranslationMat4(&translation, -1, 5, 0.5f), &translation);
    EXPECT_TRUE(SameBits(&translation,
                         &(const Mat4&)FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 5, 0.5f, 1}),
                         sizeof(Mat4)));
}

TEST_F(CoreMatrixTest, MakeMat4_RotationsTurnTheNextAxisTowardPositive) {
    const float quarter = static_cast<float>(M_PI / 2);
    struct Case {
        Mat4* (*make)(Mat4*, float);
        Vec3 from, to;
    };
    // A quarter turn takes x to y, y to z and z to x because +sin sits at m12, m23 and m31 of the
    // respective builders; m44 must stay 1 for each.
    const Case cases[] = {
        {MakeRotationZMat4, {1, 0, 0}, {0, 1, 0}},
        {MakeRotationXMat4, {0, 1, 0}, {0, 0, 1}},
        {MakeRotationYMat4, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        Mat4 rotation;
        EXPECT_EQ(c.make(&rotation, quarter), &rotation);
        const Vec3 p = TransformPoint(c.from, rotation);
        EXPECT_NEAR(p.x, c.to.x, 1e-6);
        EXPECT_NEAR(p.y, c.to.y, 1e-6);
        EXPECT_NEAR(p.z, c.to.z, 1e-6);
        EXPECT_EQ(rotation.m44, 1.0f);
    }
}

TEST_F(CoreMatrixTest, MakeMat4_RotationElements) {
    const float angle = 0.3f;
    const float s = std::sin(angle), c = std::cos(angle);
    Mat4 x, y, z;
    MakeRotationXMat4(&x, angle);
    MakeRotationYMat4(&y, angle);
    MakeRotationZMat4(&z, angle);
    ExpectMatrixNear(x, FromRows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}), 1e-7f);
    ExpectMatrixNear(y, FromRows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}), 1e-7f);
    ExpectMatrixNear(z, FromRows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 1e-7f);

    Mat4 identity, rotation;
    MakeIdentityMat4(&identity);
    MakeRotationYMat4(&rotation, 0.0f);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(rotation.m[row][column], identity.m[row][column]);  // -0 equals 0
}

TEST_F(CoreMatrixTest, NormalizeVec3_Cases) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Vec3 in, expected;
        float tolerance;  // 0: bit for bit
    };
    // The long case's squared length, 2.5e37, is still finite in float, while the tiny case's,
    // about 3e-40, falls below 2^-126 and gives zero; a not-a-number input also gives zero.
    const Case cases[] = {
        {"zero", {0, 0, 0}, {0, 0, 0}, 0},
        {"unit is copied", {0, 0, 1}, {0, 0, 1}, 0},
        // z = 1 - 2^-24 gives s = 1 - 2^-23, which counts as unit: the vector is copied
        // unchanged, where scaling by 1/sqrt(s) would have rounded z up to 1.
        {"nearly unit is copied", {0, 0, 0.99999994f}, {0, 0, 0.99999994f}, 0},
        {"scaled", {0, -2, 2}, {0, -0.70710677f, 0.70710677f}, 2e-6f},
        {"long", {3e18f, 4e18f, 0}, {0.6f, 0.8f, 0}, 1e-6f},
        {"below the smallest normal square", {1e-20f, 1e-20f, 1e-20f}, {0, 0, 0}, 0},
        {"not a number", {nan, 1, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 out{9, 9, 9};
        EXPECT_EQ(NormalizeVec3(&out, &c.in), &out);
        if (c.tolerance == 0) {
            EXPECT_TRUE(SameBits(&out, &c.expected, sizeof(Vec3)))
                << out.x << " " << out.y << " " << out.z;
        } else {
            EXPECT_NEAR(out.x, c.expected.x, c.tolerance);
            EXPECT_NEAR(out.y, c.expected.y, c.tolerance);
            EXPECT_NEAR(out.z, c.expected.z, c.tolerance);
        }
        // Repeating each case with the output on the input must give the same bits, so the
        // in-place path takes the same zero, copy or scale decision.
        Vec3 inPlace = c.in;
        NormalizeVec3(&inPlace, &inPlace);
        EXPECT_TRUE(SameBits(&inPlace, &out, sizeof(Vec3)));
    }
}

TEST_F(CoreMatrixTest, NearlyEqual_EpsilonOnBothSidesAndNotANumber) {
    // 2^-23, the float epsilon: a difference of exactly epsilon counts as equal on either side of
    // 1, twice it does not near 1 or near 0, and NaN never compares equal.
    const float epsilon = 1.1920929e-07f;
    EXPECT_TRUE(NearlyEqual(1.0f + epsilon, 1.0f));
    EXPECT_TRUE(NearlyEqual(1.0f - epsilon, 1.0f));
    EXPECT_FALSE(NearlyEqual(1.0f + 2 * epsilon, 1.0f));
    EXPECT_FALSE(NearlyEqual(0.0f, 2 * epsilon));
    EXPECT_FALSE(NearlyEqual(std::numeric_limits<float>::quiet_NaN(), 1.0f));
}

TEST_F(CoreMatrixTest, MakeLookAtLeftMat4_ViewerCamera) {
    // The view direction (0,-2,2)/sqrt(8) fills column 3 with (0,-0.7071,0.7071) and gives m43 =
    // -dot(z, eye) = 1.4142; x stays (1,0,0) and y becomes (0,0.7071,0.7071).
    const Vec3 eye{0, 1, -1}, at{0, -1, 1}, up{0, 1, 0};
    Mat4 view;
    EXPECT_EQ(MakeLookAtLeftMat4(&view, &eye, &at, &up), &view);
    ExpectMatrixNear(view,
                     FromRows({1, 0, 0, 0, 0, 0.70710677f, -0.70710677f, 0, 0, 0.70710677f, 0.70710677f, 0, 0,
                               0, 1.4142135f, 1}),
                     2e-6f);
}

TEST_F(CoreMatrixTest, MakeLookAtLeftMat4_DegenerateInputsGiveZeroColumns) {
    const Vec3 eye{1, 2, 3}, up{0, 1, 0};
    Mat4 same;
    // With eye equal to at the direction has no length, so every axis column, translation row
    // included, comes out zero while m44 stays 1.
    MakeLookAtLeftMat4(&same, &eye, &eye, &up);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column) EXPECT_EQ(same.m[row][column], 0.0f);
    EXPECT_EQ(same.m44, 1.0f);

    // Looking straight along up: the x and y axes vanish, the z axis stays.
    const Vec3 above{1, 7, 3};
    Mat4 parallel;
    MakeLookAtLeftMat4(&parallel, &eye, &above, &up);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(parallel.m[row][0], 0.0f);
        EXPECT_EQ(parallel.m[row][1], 0.0f);
    }
    EXPECT_FLOAT_EQ(parallel.m23, 1.0f);
    EXPECT_FLOAT_EQ(parallel.m43, -2.0f);
}

TEST_F(CoreMatrixTest, MakeOrthoLeftMat4_ViewerProjection) {
    Mat4 projection;
    // Width and height 15 give 2/15 = 0.1333 on the diagonal; near -10 and far 15 give m33 = 1/25
    // = 0.04 and m43 = 10/25 = 0.4.
    EXPECT_EQ(MakeOrthoLeftMat4(&projection, 15, 15, -10, 15), &projection);
    ExpectMatrixNear(projection,
                     FromRows({0.13333334f, 0, 0, 0, 0, 0.13333334f, 0, 0, 0, 0, 0.04f, 0, 0, 0, 0.4f, 1}),
                     1e-7f);

    Mat4 degenerate;
    // A zero width and equal near and far planes divide by zero, giving infinities in m11 and m33
    // rather than a failure.
    MakeOrthoLeftMat4(&degenerate, 0, 2, 1, 1);
    EXPECT_TRUE(std::isinf(degenerate.m11));
    EXPECT_TRUE(std::isinf(degenerate.m33));
}

}  // namespace
