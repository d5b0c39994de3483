// What the SSE and SSE2 forms decide for themselves, beyond computing the reference's
// formulas to within rounding: when a length counts as zero, when a matrix or a line has no
// usable inverse or intersection, what happens at the ends of the float range where the
// approximate reciprocals give out, angles beyond the quarter-turn reduction, and that no
// form touches a byte outside its records.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "math/math_dispatch.h"
#include "math/math_forms.h"
#include "platform/test_seams.h"
#include "tests/math/math_harness.h"

namespace {

using math_harness::Diagonal;
using math_harness::SameBits;

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

using NormalizeVec3Form = Vec3* (*)(Vec3*, const Vec3*);
const NormalizeVec3Form NORMALIZE_VEC3_FORMS[] = {NormalizeVec3Sse, NormalizeVec3Sse2};

// The zero and scaling rules around 2^-46 are checked exactly by the shared harness; what
// is left to these forms is a squared length that overflows or is not a number: zero, as
// the reference gives for finite components.
TEST(SseNormalizeVec3, ZeroWhenTheSquaredLengthIsNotFinite) {
    const Vec3 cases[] = {{1e30f, 0.0f, 0.0f}, {INF, 1.0f, 0.0f}, {NOT_A_NUMBER, 1.0f, 0.0f}};
    for (NormalizeVec3Form form : NORMALIZE_VEC3_FORMS) {
        for (const Vec3& v : cases) {
            Vec3 out{7.0f, 7.0f, 7.0f};
            EXPECT_EQ(form(&out, &v), &out);
            const Vec3 zero{};
            EXPECT_TRUE(SameBits(out, zero)) << v.x << " " << v.y << " " << v.z;
        }
    }
}

TEST(SseNormalizeLengths, OtherNormalisationsZeroOnlyAtTheReferenceBound) {
    // A vector far shorter than NormalizeVec3's 2^-23 is still scaled to unit length.
    const Vec4 shortVector{0.0f, 3e-19f, 0.0f, -4e-19f};
    Vec4 v4;
    NormalizeVec4Sse(&v4, &shortVector);
    EXPECT_NEAR(v4.y, 0.6f, 3e-7f);
    EXPECT_NEAR(v4.w, -0.8f, 3e-7f);
    const Quat tinyQuat{1e-20f, 0.0f, 0.0f, 0.0f};  // s = 1e-40, below 2^-126
    Quat q{5.0f, 5.0f, 5.0f, 5.0f};
    NormalizeQuatSse(&q, &tinyQuat);
    const Quat zero{};
    EXPECT_TRUE(SameBits(q, zero));
    for (auto form : {NormalizePlaneSse, NormalizePlaneSse2}) {
        const Plane tinyPlane{0.0f, 0.0f, 1e-20f, 5.0f};
        Plane p{1.0f, 1.0f, 1.0f, 1.0f};
        form(&p, &tinyPlane);
        const Plane zeroPlane{};
        EXPECT_TRUE(SameBits(p, zeroPlane));
    }
}

TEST(SseInvertQuat, ZeroAtTheReferenceBoundAndAnUnscaledConjugateForUnitLength) {
    const Quat tiny{2e-10f, 0.0f, 0.0f, 0.0f};  // n = 4e-20, below 2^-63
    Quat out{1.0f, 1.0f, 1.0f, 1.0f};
    InvertQuatSse(&out, &tiny);
    const Quat zero{};
    EXPECT_TRUE(SameBits(out, zero));

    const Quat unit{0.6f, 0.0f, 0.0f, 0.8f};
    InvertQuatSse(&out, &unit);
    const Quat conjugate{-0.6f, -0.0f, -0.0f, 0.8f};
    EXPECT_TRUE(SameBits(out, conjugate));

    const Quat twice{0.0f, 2.0f, 0.0f, 0.0f};
    InvertQuatSse(&out, &twice);
    EXPECT_NEAR(out.y, -0.5f, 1e-7f);
}

// InvertMat4's decision rests on the reciprocal of the determinant being finite; the
// approximate reciprocal alone would call determinants beyond 2^126 zero-inverse and
// those below 2^-126 singular.
TEST(SseInvertMat4, DecidesByTheFiniteReciprocalOverTheWholeFloatRange) {
    struct Case {
        const char* name;
        Mat4 m;
        float expectedDeterminant;
        bool invertible;
    };
    Mat4 rankThree = Diagonal(1.0f, 2.0f, 3.0f, 4.0f);
    rankThree.m41 = 2.0f;
    rankThree.m44 = 0.0f;
    const Case cases[] = {
        {"singular", Diagonal(1.0f, 2.0f, 0.0f, 4.0f), 0.0f, false},
        {"rank three", rankThree, 0.0f, false},
        {"determinant 2^126", Diagonal(0x1p32f, 0x1p32f, 0x1p32f, 0x1p30f), 0x1p126f, true},
        {"determinant 2^-127", Diagonal(0x1p-32f, 0x1p-32f, 0x1p-32f, 0x1p-31f), 0x1p-127f, true},
        {"determinant 2^-140", Diagonal(0x1p-35f, 0x1p-35f, 0x1p-35f, 0x1p-35f), 0x1p-140f, false},
        {"determinant overflows", Diagonal(1e20f, 1e20f, 1e20f, 1.0f), INF, false},
    };
    for (const Case& c : cases) {
        Mat4 out = Diagonal(9.0f, 9.0f, 9.0f, 9.0f);
        const Mat4 before = out;
        float determinant = -1.0f;
        Mat4* result = InvertMat4Sse(&out, &determinant, &c.m);
        EXPECT_EQ(determinant, c.expectedDeterminant) << c.name;
        if (!c.invertible) {
            EXPECT_EQ(result, nullptr) << c.name;
            EXPECT_TRUE(SameBits(out, before)) << c.name;
            continue;
        }
        ASSERT_EQ(result, &out) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out.m[i][i] * c.m.m[i][i], 1.0f, 2.5e-7f) << c.name << " element " << i;
        EXPECT_EQ(out.m12, 0.0f) << c.name;
    }
}

TEST(SseInvertMat4, InvertsInPlaceAndAgreesWithTheDeterminantForm) {
    Mat4 m{};
    const float values[16] = {2, 0, 1, 3, 1, 4, 0, -1, 0, -2, 5, 1, 3, 1, -1, 2};
    std::memcpy(&m, values, sizeof m);
    const Mat4 original = m;
    float determinant = 0.0f;
    ASSERT_EQ(InvertMat4Sse(&m, &determinant, &m), &m);
    EXPECT_EQ(determinant, DeterminantMat4Sse(&original));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(original.m[i][k]) * m.m[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-6) << i << j;
        }
    }
}

TEST(SseIntersectPlaneLine, ParallelLinesAndLinesAcrossTheFloatRange) {
    const Plane plane{1.0f, 0.0f, 0.0f, 0.0f};  // x = 0
    Vec3 out{7.0f, 7.0f, 7.0f};
    const Vec3 before = out;

    const Vec3 a{1.0f, 0.0f, 0.0f}, parallel{1.0f, 5.0f, -3.0f};
    EXPECT_EQ(IntersectPlaneLineSse(&out, &plane, &a, &parallel), nullptr);
    EXPECT_TRUE(SameBits(out, before));

    // d1 - d2 = -2e38, beyond where the approximate reciprocal flushes to zero (which would
    // give t = 0 and out = far1); t = 0.5 to a few units in the last place.
    const Vec3 far1{-1e38f, 2.0f, 0.0f}, far2{1e38f, 2.0f, 0.0f};
    ASSERT_EQ(IntersectPlaneLineSse(&out, &plane, &far1, &far2), &out);
    EXPECT_NEAR(out.x, 0.0f, 2e38f * 5e-7f);
    EXPECT_EQ(out.y, 2.0f);

    // d1 - d2 = 1e-30, far below where the approximate reciprocal is used unscaled: t = -0.5.
    const Vec3 near1{-0.5e-30f, 1.0f, 0.0f}, near2{-1.5e-30f, 1.0f, 1.0f};
    ASSERT_EQ(IntersectPlaneLineSse(&out, &plane, &near1, &near2), &out);
    EXPECT_NEAR(out.z, -0.5f, 1e-6f);
}

TEST(SseTransformCoord, ADivisorOfZeroGivesInfinitiesAsADivisionWould) {
    Mat4 m = Diagonal(1.0f, 1.0f, 1.0f, 0.0f);
    const Vec3 v{1.0f, -2.0f, 3.0f};
    Vec3 out;
    TransformCoordVec3Sse(&out, &v, &m);
    EXPECT_EQ(out.x, INF);
    EXPECT_EQ(out.y, -INF);
    EXPECT_EQ(out.z, INF);
    const Vec2 v2{-1.0f, 0.5f};
    Vec2 out2;
    TransformCoordVec2Sse(&out2, &v2, &m);
    EXPECT_EQ(out2.x, -INF);
    EXPECT_EQ(out2.y, INF);
}

// The rotations' sine and cosine: accurate through the quarter-turn reduction up to 8192π,
// and the C library's beyond it and for infinities and NaN.
TEST(SseSinCos, RotationsMatchTheSineAndCosineOfTheAngleAtAnyMagnitude) {
    const float angles[] = {0.0f,    -0.0f,       0.7853982f, 1.5707964f, -1.5707964f, 3.1415927f, 4.712389f,
                            -100.0f, 25735.9258f, 25735.928f, -25736.0f,  1e6f,        -3.3e7f,    1e30f};
    for (float angle : angles) {
        const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
        const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
        Mat4 x, y;
        MakeRotationXMat4Sse2(&x, angle);
        MakeRotationYMat4Sse2(&y, angle);
        EXPECT_NEAR(x.m22, c, 1.2e-7f) << angle;
        EXPECT_NEAR(x.m23, s, 1.2e-7f) << angle;
        EXPECT_EQ(x.m32, -x.m23) << angle;
        EXPECT_EQ(x.m33, x.m22) << angle;
        EXPECT_EQ(y.m11, x.m22) << angle;
        EXPECT_EQ(y.m31, x.m23) << angle;
        EXPECT_EQ(y.m13, -x.m23) << angle;
        EXPECT_EQ(x.m11, 1.0f);
        EXPECT_EQ(y.m22, 1.0f);
        EXPECT_EQ(x.m44, 1.0f);
    }
    for (float angle : {INF, -INF, NOT_A_NUMBER}) {
        Mat4 x;
        MakeRotationXMat4Sse2(&x, angle);
        EXPECT_TRUE(std::isnan(x.m22) && std::isnan(x.m23)) << angle;
        EXPECT_EQ(x.m11, 1.0f);
    }
}

// The SSE family finds the quadrant from the float n, the SSE2 family from an integer:
// both must agree to the bit on angles over the whole reduced range and past it.
TEST(SseSinCos, BothFamiliesFindTheSameQuadrants) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> turns(-4200.0f, 4200.0f);
    for (int i = 0; i < 4000; ++i) {
        // Half of yaw reaches past 8192π now and then; pitch and roll stay well inside.
        const float yaw = turns(random) * 12.6f, pitch = turns(random), roll = turns(random) * 0.01f;
        Quat sse, sse2;
        QuatFromYawPitchRollSse(&sse, yaw, pitch, roll);
        QuatFromYawPitchRollSse2(&sse2, yaw, pitch, roll);
        ASSERT_TRUE(SameBits(sse, sse2)) << yaw << " " << pitch << " " << roll;
    }
}

// Two pages, the second inaccessible: a record placed at the end of the first page faults
// if a form reads or writes one byte past it.
class GuardedPage {
public:
    GuardedPage() {
        pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* mapped = mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED && mprotect(static_cast<char*>(mapped) + pageSize, pageSize, PROT_NONE) == 0)
            memory = static_cast<char*>(mapped);
        else if (mapped != MAP_FAILED)
            munmap(mapped, 2 * pageSize);
    }
    ~GuardedPage() {
        if (memory) munmap(memory, 2 * pageSize);
    }
    bool Ready() const { return memory != nullptr; }
    // A record ending exactly where the guard page begins.
    template <typename T>
    T* AtEnd(T value) {
        T* place = reinterpret_cast<T*>(memory + pageSize - sizeof(T));
        *place = value;
        return place;
    }

private:
    std::size_t pageSize = 0;
    char* memory = nullptr;
};

TEST(SseFormsMemory, TwoAndThreeComponentRecordsAreReadAndWrittenToTheirLastByteOnly) {
    GuardedPage pageOfVec2, pageOfVec3;
    ASSERT_TRUE(pageOfVec2.Ready() && pageOfVec3.Ready());
    const Mat4 m = Diagonal(2.0f, 3.0f, 4.0f, 1.0f);
    Vec2* v2 = pageOfVec2.AtEnd(Vec2{1.0f, 2.0f});
    Vec3* v3 = pageOfVec3.AtEnd(Vec3{1.0f, 2.0f, 3.0f});
    Vec4 out4;
    TransformVec2Sse(&out4, v2, &m);
    EXPECT_EQ(out4.y, 6.0f);
    TransformVec3Sse(&out4, v3, &m);
    EXPECT_EQ(out4.z, 12.0f);
    TransformNormalVec2Sse(v2, v2, &m);  // (2, 6)
    TransformCoordVec2Sse(v2, v2, &m);   // (4, 18)
    EXPECT_EQ(v2->y, 18.0f);
    TransformNormalVec3Sse(v3, v3, &m);  // (2, 6, 12)
    TransformCoordVec3Sse(v3, v3, &m);   // (4, 18, 48)
    EXPECT_EQ(v3->z, 48.0f);
    NormalizeVec3Sse(v3, v3);
    NormalizeVec3Sse2(v3, v3);
    Plane plane;
    PlaneFromPointsSse(&plane, v3, v3, v3);
    PlaneFromPointsSse2(&plane, v3, v3, v3);
    const Plane x0{1.0f, 0.0f, 0.0f, 0.0f};
    const Vec3 across{-1.0f, 0.0f, 0.0f};
    EXPECT_EQ(IntersectPlaneLineSse(v3, &x0, v3, &across), v3);
    HermiteVec2Sse(v2, v2, v2, v2, v2, 0.5f);
    CatmullRomVec2Sse(v2, v2, v2, v2, v2, 0.5f);
    BarycentricVec2Sse(v2, v2, v2, v2, 0.5f, 0.5f);
    HermiteVec3Sse(v3, v3, v3, v3, v3, 0.5f);
    CatmullRomVec3Sse(v3, v3, v3, v3, v3, 0.5f);
    BarycentricVec3Sse(v3, v3, v3, v3, 0.5f, 0.5f);
}

// The SSE and SSE2 columns of the slot table, typed out again by hand: what each selection
// must leave in every slot, independently of the table the install lists derive from.
#define SSE_FORM(op) {MATH_SLOT_##op, ORBIQUE_MATH_FORM(op, Sse)}
#define SSE2_FORM(op) {MATH_SLOT_##op, ORBIQUE_MATH_FORM(op, Sse2)}
struct SlotForm {
    int slot;
    MathRoutine form;
};
const SlotForm SSE_COLUMN[] = {
    SSE_FORM(TransformVec2),        SSE_FORM(TransformVec3),   SSE_FORM(TransformVec4),
    SSE_FORM(MultiplyMat4),         SSE_FORM(MultiplyTransposeMat4), SSE_FORM(TransformNormalVec2),
    SSE_FORM(TransformNormalVec3),  SSE_FORM(NormalizeVec3),   SSE_FORM(NormalizeVec4),
    SSE_FORM(TransformCoordVec2),   SSE_FORM(TransformCoordVec3), SSE_FORM(DeterminantMat4),
    SSE_FORM(PlaneFromPoints),      SSE_FORM(CrossVec4),       SSE_FORM(HermiteVec2),
    SSE_FORM(InvertMat4),           SSE_FORM(MultiplyQuat),    SSE_FORM(NormalizeQuat),
    SSE_FORM(NormalizePlane),       SSE_FORM(IntersectPlaneLine), SSE_FORM(QuatFromMat4),
    SSE_FORM(QuatFromYawPitchRoll), SSE_FORM(MakeShadowMat4),  SSE_FORM(MakeReflectionMat4),
    SSE_FORM(InvertQuat),           SSE_FORM(CatmullRomVec2),  SSE_FORM(BarycentricVec2),
    SSE_FORM(HermiteVec3),          SSE_FORM(CatmullRomVec3),  SSE_FORM(BarycentricVec3),
    SSE_FORM(HermiteVec4),          SSE_FORM(CatmullRomVec4),  SSE_FORM(BarycentricVec4),
};
const SlotForm SSE2_OWN_FORMS[] = {
    SSE2_FORM(NormalizeVec3),  SSE2_FORM(PlaneFromPoints),    SSE2_FORM(CrossVec4),
    SSE2_FORM(NormalizePlane), SSE2_FORM(QuatFromMat4),       SSE2_FORM(QuatFromYawPitchRoll),
    SSE2_FORM(MakeShadowMat4), SSE2_FORM(MakeReflectionMat4), SSE2_FORM(MakeRotationXMat4),
    SSE2_FORM(MakeRotationYMat4),
};
#undef SSE_FORM
#undef SSE2_FORM

using SseSelectionTest = math_harness::MathFormTest;

TEST_F(SseSelectionTest, EachSlotHoldsTheFormTheSseAndSse2ColumnsName) {
    static_assert(std::size(SSE_COLUMN) == 33 && std::size(SSE2_OWN_FORMS) == 10);
    std::array<MathRoutine, MATH_SLOT_COUNT> sse, sse2;
    std::copy(MathReferenceTable, MathReferenceTable + MATH_SLOT_COUNT, sse.begin());
    for (const SlotForm& entry : SSE_COLUMN) sse[entry.slot] = entry.form;
    // SSE2 takes the SSE forms but for its own ten, and keeps the reference InvertQuat.
    sse2 = sse;
    sse2[MATH_SLOT_InvertQuat] = MathReferenceTable[MATH_SLOT_InvertQuat];
    for (const SlotForm& entry : SSE2_OWN_FORMS) sse2[entry.slot] = entry.form;

    OSVERSIONINFOA windowsXp{};
    windowsXp.dwPlatformId = VER_PLATFORM_WIN32_NT;
    windowsXp.dwMajorVersion = 5;
    windowsXp.dwMinorVersion = 1;
    platform_test::SetReportedVersion(&windowsXp);
    const struct {
        unsigned hidden;
        DWORD state;
        const std::array<MathRoutine, MATH_SLOT_COUNT>& expected;
    } selections[] = {
        {platform_test::HIDE_3DNOW | platform_test::HIDE_SSE2, MATH_VARIANTS_SSE, sse},
        {platform_test::HIDE_3DNOW, MATH_VARIANTS_SSE2, sse2},
    };
    for (const auto& selection : selections) {
        platform_test::HideProcessorFeatures(selection.hidden);
        RestoreMathStubs();
        ASSERT_EQ(SelectMathVariants(1), selection.state);
        for (int slot = 0; slot < MATH_SLOT_COUNT; ++slot)
            EXPECT_EQ(LoadMathSlot(slot), selection.expected[slot])
                << "state " << selection.state << ", slot " << slot << " " << MATH_SLOT_NAMES[slot];
    }
}

}  // namespace
