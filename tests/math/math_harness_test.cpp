// Every family's forms against the reference forms, slot by slot, and the checks that the
// comparison itself accepts honest single-precision forms and catches faulty ones.
#include <gtest/gtest-spi.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "math/math_forms.h"
#include "math/vector_math.h"
#include "tests/math/math_harness.h"

namespace {

using math_harness::CompareWithReference;
using math_harness::MathFormTest;

// One parameter of the FamilyForms suite: a family and a slot the slot table gives that family a
// form of its own for.
struct FamilySlot {
    MathFamily family;
    int slot;
};

// Walks families in the outer loop and slots in the inner, so the cases come grouped by family in
// slot order; a family that owns no slot contributes no case.
std::vector<FamilySlot> SlotsWithOwnForms() {
    std::vector<FamilySlot> pairs;
    for (int family = 0; family < MATH_FAMILY_COUNT; ++family)
        for (int slot = 0; slot < MATH_SLOT_COUNT; ++slot)
            if (MATH_FAMILY_OWNS_SLOT[slot][family]) pairs.push_back({static_cast<MathFamily>(family), slot});
    return pairs;
}

class FamilyForms : public MathFormTest, public testing::WithParamInterface<FamilySlot> {};

// Both missing forms and missing instructions skip rather than fail, so the suite passes on any
// build and processor; otherwise only forms[slot] for this case's slot is compared.
TEST_P(FamilyForms, MatchTheReference) {
    const auto [family, slot] = GetParam();
    const MathRoutine* forms = MathFamilyForms(family);
    if (!forms) GTEST_SKIP() << "the family's forms are not part of this build";
    if (!math_harness::FamilyRunsHere(family)) GTEST_SKIP() << "this processor lacks the family's instructions";
    CompareWithReference(family, slot, forms[slot]);
}

// FAMILY_NAMES is indexed by the family's value; the case name is that entry, an underscore and
// the slot's name.
std::string FamilySlotName(const testing::TestParamInfo<FamilySlot>& info) {
    static const char* const FAMILY_NAMES[MATH_FAMILY_COUNT] = {"X86", "ThreeDNow", "ThreeDNowAmd", "Sse", "Sse2"};
    return std::string(FAMILY_NAMES[info.param.family]) + "_" + MATH_SLOT_NAMES[info.param.slot];
}

INSTANTIATE_TEST_SUITE_P(Slots, FamilyForms, testing::ValuesIn(SlotsWithOwnForms()), FamilySlotName);

// Forms computed plainly in single precision, as a processor-specific form would: the
// comparison must accept them.
Mat4* MultiplyMat4Single(Mat4* out, const Mat4* a, const Mat4* b) {
    // Summing into a local and copying at the end keeps the result right when out is a or b, which
    // the comparison's aliasing cases require.
    Mat4 product;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            product.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                              a->m[i][3] * b->m[3][j];
    *out = product;
    return out;
}

Vec3* TransformCoordVec3Single(Vec3* out, const Vec3* v, const Mat4* m) {
    // Copying the point first lets out alias v; a w within NearlyEqual of 1 is not divided by, so
    // affine matrices give the plain product.
    const Vec3 p = *v;
    float r[4];
    for (int j = 0; j < 4; ++j) r[j] = p.x * m->m[0][j] + p.y * m->m[1][j] + p.z * m->m[2][j] + m->m[3][j];
    const float scale = NearlyEqual(r[3], 1.0f) ? 1.0f : 1.0f / r[3];
    *out = {r[0] * scale, r[1] * scale, r[2] * scale};
    return out;
}

Mat4* InvertMat4Single(Mat4* out, float* determinant, const Mat4* matrix) {
    // Gauss-Jordan elimination with partial pivoting: another algorithm than the reference's.
    float a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? matrix->m[i][j] : (j - 4 == i ? 1.0f : 0.0f);
    // det is negated on each row swap and multiplied by each pivot, so it ends as the product of
    // the pivots with the permutation's sign; for the identity nothing is swapped and det stays 1.
    float det = 1.0f;
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
        if (pivot != column) {
            for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[column][j]);
            det = -det;
        }
        det *= a[column][column];
        const float inverse = 1.0f / a[column][column];
        for (int j = 0; j < 8; ++j) a[column][j] *= inverse;
        for (int row = 0; row < 4; ++row) {
            if (row == column) continue;
            const float factor = a[row][column];
            for (int j = 0; j < 8; ++j) a[row][j] -= factor * a[column][j];
        }
    }
    // The determinant is written before the singularity test, so it is reported even when null is
    // returned; then a zero det, or one whose reciprocal overflows, leaves out untouched.
    if (determinant) *determinant = det;
    if (!std::isfinite(1.0f / det) || det == 0.0f) return nullptr;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[i][j] = a[i][j + 4];
    return out;
}

Mat4* MakeRotationYMat4Single(Mat4* out, float angle) {
    MakeIdentityMat4(out);
    const float s = std::sin(angle), c = std::cos(angle);
    out->m11 = c;
    out->m13 = -s;
    out->m31 = s;
    out->m33 = c;
    return out;
}

Quat* SlerpQuatSingle(Quat* out, const Quat* q1, const Quat* q2, float t) {
    const Quat a = *q1, b = *q2;
    // A negative cosine means b lies on the longer arc, so sign flips b's weight; it is applied to
    // k2 only after the weights are found.
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const float sign = c < 0 ? -1.0f : 1.0f;
    c *= sign;
    float k1 = 1.0f - t, k2 = t;
    // At 1 - c of at most 2^-23 sin(angle) nears zero, so the linear weights 1 - t and t are kept
    // instead of dividing; for c = 0 and t = 0.5, angle is pi/2 and both weights are sin(pi/4),
    // about 0.7071.
    if (1.0f - c > 1.1920929e-07f) {
        const float angle = std::atan2(std::sqrt(1.0f - c * c), c);
        const float s = std::sin(angle);
        k1 = std::sin((1.0f - t) * angle) / s;
        k2 = std::sin(t * angle) / s;
    }
    k2 *= sign;
    *out = {k1 * a.x + k2 * b.x, k1 * a.y + k2 * b.y, k1 * a.z + k2 * b.z, k1 * a.w + k2 * b.w};
    return out;
}

using HarnessTest = MathFormTest;

// Every failure message a comparison reports, one after another.
template <typename Comparison>
std::string FailuresOf(Comparison comparison) {
    // The interception records the comparison's failures in results instead of in the running
    // test, so expected failures do not fail the test provoking them; the inner scope ends it
    // before the messages are read.
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        comparison();
    }
    std::string messages;
    for (int i = 0; i < results.size(); ++i) messages += std::string(results.GetTestPartResult(i).message()) + "\n";
    return messages;
}

TEST_F(HarnessTest, AcceptsHonestSinglePrecisionForms) {
    // Each form rounds differently from the reference but only by single-precision error, so none
    // of these comparisons may report a failure.
    CompareWithReference(MATH_FAMILY_SSE, MATH_SLOT_MultiplyMat4, ORBIQUE_MATH_FORM(MultiplyMat4, Single));
    CompareWithReference(MATH_FAMILY_SSE, MATH_SLOT_TransformCoordVec3, ORBIQUE_MATH_FORM(TransformCoordVec3, Single));
    CompareWithReference(MATH_FAMILY_SSE, MATH_SLOT_InvertMat4, ORBIQUE_MATH_FORM(InvertMat4, Single));
    CompareWithReference(MATH_FAMILY_SSE2, MATH_SLOT_MakeRotationYMat4, ORBIQUE_MATH_FORM(MakeRotationYMat4, Single));
    CompareWithReference(MATH_FAMILY_3DNOW, MATH_SLOT_SlerpQuat, ORBIQUE_MATH_FORM(SlerpQuat, Single));
}

// Faulty forms, each with one fault the comparison must name.
Mat4* MultiplyMat4OffInOneElement(Mat4* out, const Mat4* a, const Mat4* b) {
    // m23 is m[1][2], float 6 counting from zero in row order, the value the expected message
    // names.
    MultiplyMat4Reference(out, a, b);
    out->m23 *= 1.0f + 1e-5f;
    return out;
}

Mat4* MultiplyMat4WritingPastItsOutput(Mat4* out, const Mat4* a, const Mat4* b) {
    // The copy starts one float into out, so the product's last float lands in the bytes just
    // after the output.
    Mat4 product;
    MultiplyMat4Reference(&product, a, b);
    std::memcpy(reinterpret_cast<float*>(out) + 1, &product, sizeof(Mat4));
    return out;
}

Mat4* MultiplyMat4IgnoringAliases(Mat4* out, const Mat4* a, const Mat4* b) {
    // With out equal to a, row i's first element is overwritten before later columns of that row
    // read it, so results go wrong only when the output sits on an input.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                           a->m[i][3] * b->m[3][j];
    return out;
}

Vec4* TransformVec3LeavingW(Vec4* out, const Vec3* v, const Mat4* m) {
    // w is never written, so it keeps whatever the harness placed there before the call.
    Vec4 full;
    TransformVec3Reference(&full, v, m);
    out->x = full.x;
    out->y = full.y;
    out->z = full.z;
    return out;
}

Vec3* TransformCoordVec3ScalingTheInput(Vec3* out, const Vec3* v, const Mat4* m) {
    const Vec3 p = *v;
    const_cast<Vec3*>(v)->x *= 2.0f;  // scribbles on its input
    return TransformCoordVec3Reference(out, &p, m);
}

Vec3* IntersectPlaneLineNeverNull(Vec3* out, const Plane* plane, const Vec3* p1, const Vec3* p2) {
    // On inputs where the reference returns null this copies p1 to out and returns out instead.
    if (!IntersectPlaneLineReference(out, plane, p1, p2)) *out = *p1;
    return out;
}

Mat4* InvertMat4ReturningItsInput(Mat4* out, float* determinant, const Mat4* m) {
    // The output and determinant match the reference; only the returned pointer, m instead of out,
    // differs.
    InvertMat4Reference(out, determinant, m);
    return const_cast<Mat4*>(m);
}

TEST_F(HarnessTest, NamesTheFaultOfAFaultyForm) {
    struct Case {
        int slot;
        MathRoutine form;
        const char* message;
    } cases[] = {
        {MATH_SLOT_MultiplyMat4, ORBIQUE_MATH_FORM(MultiplyMat4, OffInOneElement), "value 6 is"},
        {MATH_SLOT_MultiplyMat4, ORBIQUE_MATH_FORM(MultiplyMat4, WritingPastItsOutput), "wrote outside its output"},
        {MATH_SLOT_MultiplyMat4, ORBIQUE_MATH_FORM(MultiplyMat4, IgnoringAliases), "output on an input"},
        {MATH_SLOT_TransformVec3, ORBIQUE_MATH_FORM(TransformVec3, LeavingW), "value 3 is nan"},
        {MATH_SLOT_TransformCoordVec3, ORBIQUE_MATH_FORM(TransformCoordVec3, ScalingTheInput), "changed its input"},
        {MATH_SLOT_IntersectPlaneLine, ORBIQUE_MATH_FORM(IntersectPlaneLine, NeverNull),
         "returned its output where the reference returns null"},
        {MATH_SLOT_InvertMat4, ORBIQUE_MATH_FORM(InvertMat4, ReturningItsInput), "other than its output"},
    };
    // A case passes only when the collected messages contain its phrase, so a form failing for
    // some other reason alone does not satisfy it.
    for (const Case& c : cases) {
        SCOPED_TRACE(MATH_SLOT_NAMES[c.slot]);
        const std::string failures = FailuresOf([&] { CompareWithReference(MATH_FAMILY_SSE, c.slot, c.form); });
        EXPECT_NE(failures.find(c.message), std::string::npos) << failures;
    }
}

TEST_F(HarnessTest, HoldsEachFamilyToItsOwnNormalizationRules) {
    // The reference form zeroes a vector whose squared length is 2^-126 and copies one whose
    // squared length is 1.000004: the x86 rules scale the first and copy only the second,
    // the SSE rules zero below 2^-46 and never copy.
    const MathRoutine reference = MathReferenceTable[MATH_SLOT_NormalizeVec3];
    // The reference form itself is compared under each family's rules, so every failure comes from
    // where those rules differ from the reference's.
    const std::string x86 =
        FailuresOf([&] { CompareWithReference(MATH_FAMILY_X86, MATH_SLOT_NormalizeVec3, reference); });
    EXPECT_NE(x86.find("scaled by 1/sqrt(s)"), std::string::npos) << x86;
    EXPECT_NE(x86.find("copied unchanged"), std::string::npos) << x86;
    const std::string sse =
        FailuresOf([&] { CompareWithReference(MATH_FAMILY_SSE, MATH_SLOT_NormalizeVec3, reference); });
    EXPECT_NE(sse.find("zero when s < 2^-46"), std::string::npos) << sse;
}

}  // namespace
