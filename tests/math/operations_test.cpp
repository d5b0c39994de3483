// The matrix, vector, quaternion and plane operations beyond the core set, through their
// entry points with the reference forms installed: degenerate results, aliasing and the
// identities that tie the operations to one another.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "math/vector_math.h"
#include "tests/math/math_harness.h"

namespace {

using math_harness::SameBits;

using OperationsTest = math_harness::MathFormTest;

// Float value of π, used for the half and quarter turns in the slerp and matrix-to-quaternion
// tests.
const float PI = 3.14159265f;

// Fills the matrix in row order: the first four values become m[0][0] to m[0][3], the first row.
// The matrix is value-initialised, so any entries past the values given stay zero.
Mat4 FromRows(std::initializer_list<float> values) {
    Mat4 matrix{};
    std::copy(values.begin(), values.end(), &matrix.m[0][0]);
    return matrix;
}

// Compares two records of one type component by component, reading each as a flat array of floats,
// which holds only for records made solely of float members with no padding. A failure names the
// component index. A tolerance of zero demands equal values, though -0 and +0 still pass, unlike
// SameBits.
template <typename Record>
void ExpectNear(const Record& actual, const Record& expected, float tolerance) {
    constexpr int count = sizeof(Record) / sizeof(float);
    float a[count], e[count];
    std::memcpy(a, &actual, sizeof(a));
    std::memcpy(e, &expected, sizeof(e));
    for (int i = 0; i < count; ++i) EXPECT_NEAR(a[i], e[i], tolerance) << "component " << i;
}

// Returns by value the quaternion for a turn by angle about axis, through QuatFromAxisAngle
// writing into a local.
Quat AxisAngle(Vec3 axis, float angle) {
    Quat q;
    return *QuatFromAxisAngle(&q, &axis, angle);
}

// Neither symmetric nor singular, with a determinant of 10.5. It serves as input to the matrix
// tests and as the sentinel that a failing inversion must leave untouched.
const Mat4 GENERAL = FromRows({2, -1, 0.5f, 3, 1, 4, -2, 0, 0.25f, 1, 3, -1, 1, 2, -1, 1});

// --- Matrices ----------------------------------------------------------------------------

TEST_F(OperationsTest, InvertMat4InvertsInPlaceAndReportsTheDeterminant) {
    Mat4 identity, inverse;
    MakeIdentityMat4(&identity);
    float determinant = 0;
    // The return must be the output pointer. Inverting the identity must give exactly the
    // identity, with a determinant of exactly 1.
    EXPECT_EQ(InvertMat4(&inverse, &determinant, &identity), &inverse);
    EXPECT_TRUE(SameBits(inverse, identity));
    EXPECT_EQ(determinant, 1.0f);

    Mat4 inPlace = GENERAL, product;
    // Output and input are the same matrix here, so the inversion must read all it needs before
    // overwriting. The determinant it reports must equal DeterminantMat4's to zero tolerance.
    EXPECT_EQ(InvertMat4(&inPlace, &determinant, &inPlace), &inPlace);
    EXPECT_NEAR(determinant, DeterminantMat4(&GENERAL), 0);
    MultiplyMat4(&product, &GENERAL, &inPlace);
    // GENERAL times its inverse must be the identity to within 2e-6 per element.
    ExpectNear(product, identity, 2e-6f);
    EXPECT_EQ(DeterminantMat4(&GENERAL), 10.5f);  // by the 24 permutations, exactly
}

TEST_F(OperationsTest, InvertMat4OfASingularMatrixReturnsNullAndLeavesTheOutput) {
    // Each of the three must fail the same way: a null return, the output untouched and a
    // determinant under 1e-38 in magnitude written back.
    const Mat4 singular[] = {
        FromRows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 0, 1}),  // two proportional rows
        Mat4{},
        FromRows({1e-12f, 0, 0, 0, 0, 1e-12f, 0, 0, 0, 0, 1e-12f, 0, 0, 0, 0, 1e-12f}),  // 1/det overflows
    };
    for (const Mat4& m : singular) {
        // The output starts as GENERAL and the determinant as 7. The checks can then tell an
        // untouched output from a written one and see that the determinant is written even on
        // failure.
        Mat4 out = GENERAL;
        float determinant = 7;
        EXPECT_EQ(InvertMat4(&out, &determinant, &m), nullptr);
        EXPECT_TRUE(SameBits(out, GENERAL));
        EXPECT_LT(std::fabs(determinant), 1e-38f);
        // A null determinant pointer is accepted, and the call still fails.
        EXPECT_EQ(InvertMat4(&out, nullptr, &m), nullptr);
    }
}

TEST_F(OperationsTest, TransposesInPlaceAndOfAProduct) {
    Mat4 transposed = GENERAL;
    // In place, each pair m[i][j] and m[j][i] trades values; the loop compares every element with
    // the untransposed original.
    EXPECT_EQ(TransposeMat4(&transposed, &transposed), &transposed);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(transposed.m[i][j], GENERAL.m[j][i]);

    Mat4 product, expected;
    // The expected value is the plain product of GENERAL and its transpose, transposed afterwards.
    MultiplyMat4(&product, &GENERAL, &transposed);
    TransposeMat4(&expected, &product);
    Mat4 aliased = GENERAL;
    // MultiplyTransposeMat4 must give the transpose of the product, here with its output aliasing
    // the first operand. It must match the two separate calls to the bit.
    EXPECT_EQ(MultiplyTransposeMat4(&aliased, &aliased, &transposed), &aliased);
    EXPECT_TRUE(SameBits(aliased, expected));
}

TEST_F(OperationsTest, RotationBuildersAgree) {
    const float angle = 0.7f;
    Mat4 axis, fromQuat, expected;
    const Vec3 longZ{0, 0, 2};
    // An axis of length 2 along z must match the z rotation to 1e-7, so the axis's length must not
    // scale the result.
    MakeAxisRotationMat4(&axis, &longZ, angle);
    MakeRotationZMat4(&expected, angle);
    ExpectNear(axis, expected, 1e-7f);

    const Quat q = AxisAngle({1, 2, -2}, angle);
    const Vec3 direction{1, 2, -2};
    // The quaternion and the axis rotation are both built from the axis (1, 2, -2), of length 3.
    // They must give the same matrix to 1e-6.
    MakeQuatRotationMat4(&fromQuat, &q);
    MakeAxisRotationMat4(&axis, &direction, angle);
    ExpectNear(fromQuat, axis, 1e-6f);

    // Yaw, pitch and roll alone are the rotations about y, x and z; together roll comes first.
    struct Case {
        float yaw, pitch, roll;
        Mat4* (*single)(Mat4*, float);
        float angle;
    } cases[] = {{0.5f, 0, 0, MakeRotationYMat4, 0.5f}, {0, 0.5f, 0, MakeRotationXMat4, 0.5f},
                 {0, 0, 0.5f, MakeRotationZMat4, 0.5f}};
    for (const Case& c : cases) {
        Mat4 yawPitchRoll;
        MakeYawPitchRollMat4(&yawPitchRoll, c.yaw, c.pitch, c.roll);
        c.single(&expected, c.angle);
        ExpectNear(yawPitchRoll, expected, 1e-6f);
    }
    Mat4 yawPitchRoll, x, y, z;
    MakeYawPitchRollMat4(&yawPitchRoll, 0.3f, -1.1f, 2.0f);
    MakeRotationZMat4(&z, 2.0f);
    MakeRotationXMat4(&x, -1.1f);
    MakeRotationYMat4(&y, 0.3f);
    // The expected value is Z(roll) · X(pitch) · Y(yaw). With row vectors multiplied on the left,
    // as Times does, the leftmost factor acts first: roll, then pitch, then yaw.
    MultiplyMat4(&expected, &z, &x);
    // The output aliases the first operand, which MultiplyMat4 is relied on to handle.
    MultiplyMat4(&expected, &expected, &y);
    ExpectNear(yawPitchRoll, expected, 1e-6f);
}

TEST_F(OperationsTest, TransformationBuildersComposeInTheirOrder) {
    Mat4 out, identity, expected;
    MakeIdentityMat4(&identity);
    // With every optional argument null, the result is exactly the identity.
    EXPECT_EQ(MakeTransformationMat4(&out, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), &out);
    EXPECT_TRUE(SameBits(out, identity));

    // A scaling centre without a scaling rotation has no effect.
    const Vec3 centre{5, -3, 2}, scaling{2, 3, 4};
    MakeTransformationMat4(&out, &centre, nullptr, &scaling, nullptr, nullptr, nullptr);
    MakeScalingMat4(&expected, 2, 3, 4);
    EXPECT_TRUE(SameBits(out, expected));

    // Everything given: scale about the centre along the turned axes, turn about the
    // rotation centre, then translate.
    const Quat scalingRotation = AxisAngle({0, 1, 0}, 0.4f), rotation = AxisAngle({1, 1, 0}, -0.9f);
    const Vec3 rotationCentre{-1, 0.5f, 2}, translation{3, 2, 1};
    MakeTransformationMat4(&out, &centre, &scalingRotation, &scaling, &rotationCentre, &rotation, &translation);
    Mat4 step, turn;
    // The expected matrix is built factor by factor in row-vector order, each factor acting after
    // those to its left.
    MakeTranslationMat4(&expected, -centre.x, -centre.y, -centre.z);
    MakeQuatRotationMat4(&turn, &scalingRotation);
    // For a rotation the transpose is the inverse. This factor undoes the scaling rotation before
    // the scaling, and the factor after the scaling turns the axes back.
    MultiplyMat4(&expected, &expected, TransposeMat4(&step, &turn));
    MultiplyMat4(&expected, &expected, MakeScalingMat4(&step, 2, 3, 4));
    MultiplyMat4(&expected, &expected, &turn);
    // The translation back to the scaling centre and the one to the rotation centre are merged
    // into one factor.
    MultiplyMat4(&expected, &expected, MakeTranslationMat4(&step, centre.x - rotationCentre.x,
                                                           centre.y - rotationCentre.y, centre.z - rotationCentre.z));
    MultiplyMat4(&expected, &expected, MakeQuatRotationMat4(&step, &rotation));
    // The move back from the rotation centre and the final translation are likewise merged.
    MultiplyMat4(&expected, &expected, MakeTranslationMat4(&step, rotationCentre.x + translation.x,
                                                           rotationCentre.y + translation.y,
                                                           rotationCentre.z + translation.z));
    // 2e-5 allows for the two routes rounding differently through six products.
    ExpectNear(out, expected, 2e-5f);

    // The affine builder is the same with a uniform scaling and no scaling centre.
    const Vec3 uniform{1.5f, 1.5f, 1.5f};
    Mat4 affine;
    MakeTransformationMat4(&out, nullptr, nullptr, &uniform, &rotationCentre, &rotation, &translation);
    // The result must match the general builder to the bit.
    MakeAffineTransformationMat4(&affine, 1.5f, &rotationCentre, &rotation, &translation);
    EXPECT_TRUE(SameBits(affine, out));
}

// The row vector v times m, returned by value.
Vec4 Times(const Vec4& v, const Mat4& m) {
    Vec4 out;
    return *TransformVec4(&out, &v, &m);
}

TEST_F(OperationsTest, ReflectionAndShadowMatrices) {
    const Plane floor{0, 2, 0, 0};
    Mat4 reflection;
    // The normal has length 2, yet the result must be exactly the flip of y, so the normal's
    // length must not scale the reflection.
    MakeReflectionMat4(&reflection, &floor);
    ExpectNear(reflection, FromRows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 0);

    // The plane y = 1 (0, 2, 0, -2 normalised): a point at y = 3 mirrors to y = -1.
    const Plane raised{0, 2, 0, -2};
    MakeReflectionMat4(&reflection, &raised);
    // The distance from y = 3 to y = 1 is 2, so the image lies at 1 - 2 = -1; x, z and w are
    // unchanged.
    ExpectNear(Times({4, 3, -2, 1}, reflection), {4, -1, -2, 1}, 1e-6f);

    // Shadows on y = 1 from a point light and from a direction land on the plane, on the
    // line from the light through the point.
    struct Case {
        Vec4 light, point, expected;  // expected after the division by w
    } cases[] = {
        {{0, 5, 0, 1}, {1, 3, 2, 1}, {2, 1, 4, 1}},
        {{1, 1, 0, 0}, {3, 4, -1, 1}, {0, 1, -1, 1}},
    };
    for (const Case& c : cases) {
        Mat4 shadow;
        // First case: from the light (0, 5, 0) through (1, 3, 2) the line drops 2 in y per step,
        // so it reaches y = 1 after two steps, at (2, 1, 4). Second case: moving from (3, 4, -1)
        // against the direction (1, 1, 0), y falls by 3 to reach 1, giving (0, 1, -1).
        MakeShadowMat4(&shadow, &c.light, &raised);
        Vec4 onPlane = Times(c.point, shadow);
        // The shadow matrix gives a homogeneous result whose w is not 1 in general, so the point
        // is divided by w before comparing.
        onPlane = {onPlane.x / onPlane.w, onPlane.y / onPlane.w, onPlane.z / onPlane.w, 1};
        ExpectNear(onPlane, c.expected, 1e-5f);
    }
}

// --- Vectors -----------------------------------------------------------------------------

TEST_F(OperationsTest, TransformsAsPointsCoordinatesAndDirections) {
    // The first two rows are a quarter turn of x and y, the third doubles z, and the fourth holds
    // the translation (3, 4, 5); the fourth column is (0, 0, 0, 1). For p = (1, 2, 3): x' = -2 + 3
    // = 1, y' = 1 + 4 = 5, z' = 6 + 5 = 11.
    const Mat4 affine = FromRows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1});
    const Vec3 p{1, 2, 3};
    Vec4 point;
    Vec3 coordinates, direction;
    TransformVec3(&point, &p, &affine);
    EXPECT_TRUE(SameBits(point, Vec4{1, 5, 11, 1}));
    // A fourth column of (0, 0, 0, 1) leaves w' = 1: no division, the same bits.
    TransformCoordVec3(&coordinates, &p, &affine);
    EXPECT_TRUE(SameBits(coordinates, Vec3{1, 5, 11}));
    TransformNormalVec3(&direction, &p, &affine);
    // A direction uses only the upper 3×3, without the translation: (-2, 1, 6).
    EXPECT_TRUE(SameBits(direction, Vec3{-2, 1, 6}));

    Mat4 halving = affine;
    // m44 = 2 makes w' = 2 for a two-component point, whose z is 0 and w is 1. The coordinates are
    // therefore halved: (1, 5) becomes (0.5, 2.5).
    halving.m44 = 2;
    Vec2 flat{1, 2};
    // In place: output and input are the same record.
    TransformCoordVec2(&flat, &flat, &halving);
    ExpectNear(flat, {0.5f, 2.5f}, 0);
    Vec2 normal{1, 2};
    // Directions ignore the fourth row and column, so m44 has no effect here and the result is
    // (-2, 1).
    TransformNormalVec2(&normal, &normal, &halving);
    EXPECT_TRUE(SameBits(normal, Vec2{-2, 1}));
}

TEST_F(OperationsTest, NormalizationsOfTwoAndFourComponents) {
    Vec2 two{3, -4};
    NormalizeVec2(&two, &two);
    // (3, -4) has length 5.
    ExpectNear(two, {0.6f, -0.8f}, 1e-7f);
    const Vec4 unit{0, 0, 0, 1}, tiny{1e-20f, 0, 0, 1e-20f};
    Vec4 four;
    EXPECT_TRUE(SameBits(*NormalizeVec4(&four, &unit), unit));
    // Its squared length, 2e-40, is small enough that the result must be the zero vector, to the
    // bit, rather than a scaled one.
    EXPECT_TRUE(SameBits(*NormalizeVec4(&four, &tiny), Vec4{0, 0, 0, 0}));
    const Vec4 longer{2, 2, 2, 2};
    // The length is 4, so each component halves.
    ExpectNear(*NormalizeVec4(&four, &longer), {0.5f, 0.5f, 0.5f, 0.5f}, 1e-7f);
}

TEST_F(OperationsTest, InterpolationsMeetTheirEndPoints) {
    const Vec3 p0{-1, 0, 2}, p1{1, 2, 3}, p2{4, -1, 0}, p3{5, 5, 5}, t1{1, 0, 0}, t2{0, 1, 0};
    Vec3 out;
    // At s = 0 and 1, Catmull-Rom passes through its inner points p1 and p2, and Hermite through
    // its two end points whatever the tangents.
    struct Case {
        float s;
        Vec3 catmullRom, hermite;
    } cases[] = {{0, p1, p1}, {1, p2, p2}};
    for (const Case& c : cases) {
        ExpectNear(*CatmullRomVec3(&out, &p0, &p1, &p2, &p3, c.s), c.catmullRom, 1e-6f);
        ExpectNear(*HermiteVec3(&out, &p1, &t1, &p2, &t2, c.s), c.hermite, 1e-6f);
    }
    // Halfway, Hermite weighs the ends equally and the tangents by 1/8 and -1/8.
    ExpectNear(*HermiteVec3(&out, &p1, &t1, &p2, &t2, 0.5f), {2.5f + 0.125f, 0.5f - 0.125f, 1.5f}, 1e-6f);

    const Vec2 a{1, 1}, b{3, 1}, c{1, 5};
    Vec2 point;
    // With both weights zero the result is a, to the bit. The general form is a + f(b - a) + g(c -
    // a).
    EXPECT_TRUE(SameBits(*BarycentricVec2(&point, &a, &b, &c, 0, 0), a));
    ExpectNear(*BarycentricVec2(&point, &a, &b, &c, 1, 0), b, 0);
    // With f = 0.25 and g = 0.5: x = 1 + 0.25·2 = 1.5 and y = 1 + 0.5·4 = 3.
    ExpectNear(*BarycentricVec2(&point, &a, &b, &c, 0.25f, 0.5f), {1.5f, 3}, 1e-7f);
    const Vec2 q0{0, 0}, q1{1, 0}, q2{1, 1}, q3{0, 1};
    // At s = 0 the curve is at the second control point.
    ExpectNear(*CatmullRomVec2(&point, &q0, &q1, &q2, &q3, 0), q1, 1e-7f);
    const Vec4 v1{1, 2, 3, 4}, v2{-1, 0, 1, 2}, v3{0, 0, 0, 1};
    Vec4 v;
    // Weights of one half each reduce v1 + (v2 - v1)/2 + (v3 - v1)/2 to (v2 + v3)/2 = (-0.5, 0,
    // 0.5, 1.5).
    ExpectNear(*BarycentricVec4(&v, &v1, &v2, &v3, 0.5f, 0.5f), {-0.5f, 0, 0.5f, 1.5f}, 1e-6f);
}

TEST_F(OperationsTest, CrossVec4IsOrthogonalToAllThree) {
    const Vec4 u{1, 2, 3, 4}, v{-2, 0, 1, 1}, w{0.5f, -1, 2, 0};
    Vec4 cross;
    // The four-dimensional cross product of three vectors is orthogonal to each of them, checked
    // by a dot product within 1e-5.
    CrossVec4(&cross, &u, &v, &w);
    for (const Vec4& input : {u, v, w})
        EXPECT_NEAR(cross.x * input.x + cross.y * input.y + cross.z * input.z + cross.w * input.w, 0, 1e-5f);
    const Vec4 x{1, 0, 0, 0}, y{0, 1, 0, 0}, z{0, 0, 1, 0};
    // This fixes the sign convention: the cross product of the first three basis vectors is minus
    // the fourth.
    EXPECT_TRUE(SameBits(*CrossVec4(&cross, &x, &y, &z), Vec4{0, 0, 0, -1}));
}

TEST_F(OperationsTest, ProjectsToTheViewportAndBack) {
    const D3DVIEWPORT8 viewport{0, 0, 640, 480, 0, 1};
    Mat4 identity;
    MakeIdentityMat4(&identity);
    const Vec3 origin{0, 0, 0};
    Vec3 screen;
    // With identity matrices, the origin lands on the centre of the 640×480 viewport, (320, 240),
    // at the minimum depth 0.
    EXPECT_EQ(ProjectVec3(&screen, &origin, &viewport, &identity, &identity, &identity), &screen);
    EXPECT_TRUE(SameBits(screen, Vec3{320, 240, 0}));
    // Null matrices must give the same bits as identities.
    EXPECT_TRUE(SameBits(*ProjectVec3(&screen, &origin, &viewport, nullptr, nullptr, nullptr), Vec3{320, 240, 0}));

    // A perspective camera: the point goes out and comes back.
    const Mat4 projection = FromRows({1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.0101f, 1, 0, 0, -0.10101f, 0});
    Mat4 view, world;
    const Vec3 eye{1, 2, -6}, at{0, 0, 0}, up{0, 1, 0};
    MakeLookAtLeftMat4(&view, &eye, &at, &up);
    MakeRotationYMat4(&world, 0.6f);
    // An offset viewport with a depth range of 0.25 to 0.75; every projected depth must fall
    // inside that range.
    const D3DVIEWPORT8 offset{10, 20, 800, 600, 0.25f, 0.75f};
    const Vec3 points[] = {{0.5f, -0.25f, 1}, {-1, 1, -1}, {0, 0, 0}};
    for (const Vec3& point : points) {
        Vec3 back;
        ProjectVec3(&screen, &point, &offset, &projection, &view, &world);
        EXPECT_GE(screen.z, 0.25f);
        EXPECT_LE(screen.z, 0.75f);
        // Unprojecting with the same viewport and matrices must return the world point.
        UnprojectVec3(&back, &screen, &offset, &projection, &view, &world);
        ExpectNear(back, point, 1e-4f);  // depth loses bits in the perspective division
        // Out and back in place, without a viewport.
        Vec3 same = point;
        ProjectVec3(&same, &same, nullptr, &projection, &view, &world);
        UnprojectVec3(&same, &same, nullptr, &projection, &view, &world);
        ExpectNear(same, point, 1e-4f);
    }
}

TEST_F(OperationsTest, UnprojectWithASingularProductUsesTheProductItself) {
    // Every point is flattened onto z = 0 by the world matrix, which cannot be undone: the
    // product is applied as it is, whichever matrices are given.
    const Mat4 flatten = FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    const D3DVIEWPORT8 viewport{0, 0, 200, 100, 0, 1};
    // In the 200×100 viewport, x = 150 maps to 150/200·2 - 1 = 0.5 and y = 25 maps to 1 - 25/100·2
    // = 0.5. Depth 0.5 stays 0.5 for a range of 0 to 1, and applying the flattening product zeroes
    // z: (0.5, 0.5, 0).
    const Vec3 screen{150, 25, 0.5f};
    Vec3 out;
    UnprojectVec3(&out, &screen, &viewport, nullptr, nullptr, &flatten);
    EXPECT_TRUE(SameBits(out, Vec3{0.5f, 0.5f, 0}));
    Mat4 identity;
    MakeIdentityMat4(&identity);
    // With identity projection and view, the product is still the singular flatten, and the result
    // is the same.
    UnprojectVec3(&out, &screen, &viewport, &identity, &identity, &flatten);
    EXPECT_TRUE(SameBits(out, Vec3{0.5f, 0.5f, 0}));
}

// --- Quaternions -------------------------------------------------------------------------

TEST_F(OperationsTest, MultiplyQuatComposesRotationsInOrder) {
    const Quat identity{0, 0, 0, 1}, q1 = AxisAngle({1, 0, 0}, 0.8f), q2 = AxisAngle({0, 1, 1}, -1.3f);
    Quat product;
    // The identity on the left gives q1 to the bit; on the right, q2 within zero tolerance.
    EXPECT_TRUE(SameBits(*MultiplyQuat(&product, &identity, &q1), q1));
    ExpectNear(*MultiplyQuat(&product, &q2, &identity), q2, 0);

    Mat4 m1, m2, combined, expected;
    MultiplyQuat(&product, &q1, &q2);
    MakeQuatRotationMat4(&combined, &product);
    // The product of q1 and q2 must give the rotation of M(q1)·M(q2), so with row vectors q1's
    // turn comes first.
    MultiplyMat4(&expected, MakeQuatRotationMat4(&m1, &q1), MakeQuatRotationMat4(&m2, &q2));
    ExpectNear(combined, expected, 1e-6f);

    Quat aliased = q2;
    // An output aliasing the second operand must give the same bits as the unaliased product.
    MultiplyQuat(&aliased, &q1, &aliased);
    EXPECT_TRUE(SameBits(aliased, product));
}

TEST_F(OperationsTest, InvertQuatConjugatesAndScales) {
    const Quat unit = AxisAngle({0, 0, 1}, 1.0f);
    Quat out;
    // A unit quaternion's inverse must be its conjugate, bit for bit, w included.
    EXPECT_TRUE(SameBits(*InvertQuat(&out, &unit), Quat{-unit.x, -unit.y, -unit.z, unit.w}));
    const Quat zero{0, 0, 0, 0}, tooShort{1e-10f, 0, 0, 0};
    // The zero quaternion and one with a squared length of 1e-20 both give zero.
    EXPECT_TRUE(SameBits(*InvertQuat(&out, &zero), zero));
    EXPECT_TRUE(SameBits(*InvertQuat(&out, &tooShort), zero));
    const Quat doubled{0, 0, 0, 2};
    // (0, 0, 0, 2) has a squared length of 4, so the conjugate divided by it is (0, 0, 0, 0.5).
    ExpectNear(*InvertQuat(&out, &doubled), {0, 0, 0, 0.5f}, 0);
}

TEST_F(OperationsTest, SlerpFollowsTheShortArc) {
    // q1 is the zero turn and q2 a quarter turn about z.
    const Quat q1 = AxisAngle({0, 0, 1}, 0), q2 = AxisAngle({0, 0, 1}, PI / 2);
    const Quat negated{-q2.x, -q2.y, -q2.z, -q2.w};
    Quat out;
    EXPECT_TRUE(SameBits(*SlerpQuat(&out, &q1, &q2, 0), q1));
    ExpectNear(*SlerpQuat(&out, &q1, &q2, 1), q2, 1e-7f);
    ExpectNear(*SlerpQuat(&out, &q1, &negated, 1), q2, 1e-7f);  // -q2 is the same turn, reached the short way
    ExpectNear(*SlerpQuat(&out, &q1, &q2, 0.5f), AxisAngle({0, 0, 1}, PI / 4), 1e-7f);
    // Halfway toward -q2 must give the eighth turn with positive w, the same result as toward q2.
    ExpectNear(*SlerpQuat(&out, &q1, &negated, 0.5f), AxisAngle({0, 0, 1}, PI / 4), 1e-7f);

    // Between q and -q the interpolation stays on q.
    const Quat q = AxisAngle({1, 2, 3}, 0.9f), minusQ{-q.x, -q.y, -q.z, -q.w};
    // q and -q are the same turn, so every t must give q itself.
    for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) ExpectNear(*SlerpQuat(&out, &q, &minusQ, t), q, 1e-6f);
}

TEST_F(OperationsTest, LogarithmAndExponential) {
    const Quat identity{0, 0, 0, 1}, zero{0, 0, 0, 0};
    Quat out;
    // ln of the identity is exactly zero, and exp of zero is exactly the identity.
    EXPECT_TRUE(SameBits(*LnQuat(&out, &identity), zero));
    EXPECT_TRUE(SameBits(*ExpQuat(&out, &zero), identity));
    // ln of the turn by t about n is (n t/2, 0); exp takes it back.
    const Quat turn = AxisAngle({0, 0.6f, 0.8f}, 1.2f);
    // Half the angle is 0.6: 0.6·0.6 = 0.36 and 0.8·0.6 = 0.48.
    ExpectNear(*LnQuat(&out, &turn), {0, 0.36f, 0.48f, 0}, 1e-6f);
    // exp is applied in place to the logarithm.
    ExpectNear(*ExpQuat(&out, &out), turn, 1e-6f);
}

TEST_F(OperationsTest, QuatFromMat4RecoversEveryRotation) {
    // With this r, (r, r, r) and (r, -r, r) are unit axes.
    const float r = 0.57735027f;  // 1/sqrt(3)
    // The half turns, with angle π, give w = cos(π/2), near zero. Angle 4.0 exceeds π, so w =
    // cos(2) is negative, and angle 0 is the identity.
    struct Case {
        Vec3 axis;
        float angle;
    } cases[] = {
        {{1, 0, 0}, PI},  {{0, 1, 0}, PI},  {{0, 0, 1}, PI},  {{r, r, r}, PI},  {{0, 0.6f, -0.8f}, PI},
        {{1, 0, 0}, 0.3f}, {{0, 1, 0}, 2.5f}, {{r, -r, r}, 3.0f}, {{0, 0, 1}, 0}, {{-0.6f, 0, 0.8f}, 4.0f},
    };
    for (const Case& c : cases) {
        const Quat q = AxisAngle(c.axis, c.angle);
        Mat4 m;
        Quat back;
        MakeQuatRotationMat4(&m, &q);
        QuatFromMat4(&back, &m);
        // q and -q give the same matrix, so the recovered quaternion may be either; its sign is
        // matched to q by the dot product before comparing.
        const float sign = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w < 0 ? -1.0f : 1.0f;
        SCOPED_TRACE(testing::Message() << "angle " << c.angle);
        ExpectNear(Quat{sign * back.x, sign * back.y, sign * back.z, sign * back.w}, q, 2e-6f);
    }
}

TEST_F(OperationsTest, AxisAngleOfAQuaternion) {
    // The outputs start at 9 so the checks can see them overwritten.
    Vec3 axis{9, 9, 9};
    float angle = 9;
    const Quat zero{0, 0, 0, 0};
    QuatToAxisAngle(&zero, &axis, &angle);
    // For the zero quaternion, the axis is (1, 0, 0) and the angle 0.
    EXPECT_TRUE(SameBits(axis, Vec3{1, 0, 0}));
    EXPECT_EQ(angle, 0);
    // For a unit quaternion the axis comes back with length sin(t/2).
    const Quat turn = AxisAngle({0, 0, -1}, 1.0f);
    QuatToAxisAngle(&turn, &axis, &angle);
    // The axis is not normalised: for the turn by 1 about -z it is (0, 0, -sin 0.5).
    ExpectNear(axis, {0, 0, -std::sin(0.5f)}, 1e-7f);
    EXPECT_NEAR(angle, 1.0f, 1e-6f);
    // Either output pointer may be null; these calls only have to return.
    QuatToAxisAngle(&turn, nullptr, &angle);
    QuatToAxisAngle(&turn, &axis, nullptr);
}

TEST_F(OperationsTest, SquadPassesThroughItsKeys) {
    const Quat keys[4] = {AxisAngle({0, 1, 0}, 0.2f), AxisAngle({0, 1, 0}, 0.9f), AxisAngle({1, 1, 0}, 1.5f),
                          AxisAngle({1, 0, 0}, -0.4f)};
    // The third key given as its negation: the set-up turns it back to the near side.
    const Quat far{-keys[2].x, -keys[2].y, -keys[2].z, -keys[2].w};
    Quat a, b, c, out;
    // SquadSetupQuat writes the three auxiliary quaternions a, b and c from the four keys. Here c
    // must come back as keys[2] to the bit, undoing the negation exactly.
    SquadSetupQuat(&a, &b, &c, &keys[0], &keys[1], &far, &keys[3]);
    ExpectNear(c, keys[2], 0);
    // The segment runs from keys[1] at 0 to c, which equals keys[2], at 1.
    ExpectNear(*SquadQuat(&out, &keys[1], &a, &b, &c, 0), keys[1], 1e-6f);
    ExpectNear(*SquadQuat(&out, &keys[1], &a, &b, &c, 1), keys[2], 1e-6f);
    // Halfway it stays a rotation (unit length) between the keys.
    SquadQuat(&out, &keys[1], &a, &b, &c, 0.5f);
    EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w, 1, 1e-5f);

    Quat q;
    // Weights (0, 0) give the first key to the bit, (1, 0) the second and (0, 1) the third.
    EXPECT_TRUE(SameBits(*BarycentricQuat(&q, &keys[0], &keys[1], &keys[2], 0, 0), keys[0]));
    ExpectNear(*BarycentricQuat(&q, &keys[0], &keys[1], &keys[2], 1, 0), keys[1], 1e-6f);
    ExpectNear(*BarycentricQuat(&q, &keys[0], &keys[1], &keys[2], 0, 1), keys[2], 1e-6f);
}

TEST_F(OperationsTest, QuatFromYawPitchRollMatchesTheMatrix) {
    Quat q;
    Mat4 fromQuat, expected;
    // The matrix converted from the quaternion must match the yaw-pitch-roll matrix for the same
    // angles to 1e-7.
    QuatFromYawPitchRoll(&q, 0.4f, -0.7f, 1.9f);
    MakeQuatRotationMat4(&fromQuat, &q);
    MakeYawPitchRollMat4(&expected, 0.4f, -0.7f, 1.9f);
    ExpectNear(fromQuat, expected, 1e-7f);
}

// --- Planes ------------------------------------------------------------------------------

TEST_F(OperationsTest, PlanesFromPointsAndNormals) {
    const Vec3 p1{0, 1, 0}, p2{1, 1, 0}, p3{0, 1, 1};
    Plane plane;
    // The edges p2 - p1 = (1, 0, 0) and p3 - p1 = (0, 0, 1) cross to (0, -1, 0), and d = -n·p1 =
    // 1.
    ExpectNear(*PlaneFromPoints(&plane, &p1, &p2, &p3), {0, -1, 0, 1}, 0);
    const Vec3 onLine{2, 1, 0};
    // The three points lie on one line, so the edges are parallel and every coefficient is zero.
    ExpectNear(*PlaneFromPoints(&plane, &p1, &p2, &onLine), {0, 0, 0, 0}, 0);
    const Vec3 normal{0, 0, 2}, point{1, 2, 3};
    // The normal is used as given, with length 2: d = -(n·point) = -(2·3) = -6.
    ExpectNear(*PlaneFromPointNormal(&plane, &point, &normal), {0, 0, 2, -6}, 0);
    // Normalising divides all four coefficients by the normal's length of 2, in place.
    ExpectNear(*NormalizePlane(&plane, &plane), {0, 0, 1, -3}, 0);
    const Plane zero{0, 0, 0, 5};
    // A zero normal gives all four coefficients zero, d included.
    ExpectNear(*NormalizePlane(&plane, &zero), {0, 0, 0, 0}, 0);
}

TEST_F(OperationsTest, IntersectPlaneLine) {
    const Plane plane{0, 0, 2, -4};  // z = 2
    const Vec3 p1{1, 1, 0}, p2{2, 3, 1}, parallel{5, 5, 0};
    Vec3 out{9, 9, 9};
    // From (1, 1, 0) to (5, 5, 0) the line stays at z = 0, parallel to the plane, so the result is
    // null and the output keeps its 9s.
    EXPECT_EQ(IntersectPlaneLine(&out, &plane, &p1, &parallel), nullptr);
    EXPECT_TRUE(SameBits(out, Vec3{9, 9, 9}));
    // The line is unbounded: the crossing lies past p2.
    EXPECT_EQ(IntersectPlaneLine(&out, &plane, &p1, &p2), &out);
    // The direction p2 - p1 = (1, 2, 1) reaches z = 2 at t = 2: (1, 1, 0) + 2·(1, 2, 1) = (3, 5,
    // 2).
    EXPECT_TRUE(SameBits(out, Vec3{3, 5, 2}));
}

TEST_F(OperationsTest, TransformPlaneByTheTransposedInverse) {
    // Move the plane z = 2 by a rotation and translation: points on it stay on it.
    Mat4 move, inverse, transposed;
    MakeRotationXMat4(&move, 0.5f);
    // The translation goes in the fourth row, where row vectors pick it up.
    move.m41 = 1;
    move.m42 = -2;
    move.m43 = 3;
    // A rotation plus a translation always has an inverse; the null pointer skips the determinant.
    InvertMat4(&inverse, nullptr, &move);
    TransposeMat4(&transposed, &inverse);
    const Plane plane{0, 0, 1, -2};
    Plane moved;
    // Planes transform by the inverse transpose of the matrix that moves points, so TransformPlane
    // is handed that matrix rather than the move.
    TransformPlane(&moved, &plane, &transposed);
    for (const Vec3& onPlane : {Vec3{0, 0, 2}, Vec3{5, -1, 2}}) {
        Vec3 p;
        TransformCoordVec3(&p, &onPlane, &move);
        // Each point moved by the same matrix must satisfy the moved plane's equation a x + b y +
        // c z + d = 0 within 1e-5.
        EXPECT_NEAR(moved.a * p.x + moved.b * p.y + moved.c * p.z + moved.d, 0, 1e-5f);
    }
}

}  // namespace
