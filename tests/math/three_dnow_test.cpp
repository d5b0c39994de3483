// The 3DNow! family: what its probe installs, and what its forms decide themselves (the
// comparison of every form with the reference is the harness's FamilyForms suite). No
// processor of ours runs 3DNow!, so these tests skip themselves unless the program runs on
// an emulated AMD processor (qemu-x86_64 -cpu phenom, as CTest's math_tests_3dnow does).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "math/math_dispatch.h"
#include "math/math_forms.h"
#include "math/processor_features.h"
#include "platform/test_seams.h"
#include "tests/math/math_harness.h"

namespace {

using math_harness::Diagonal;
using math_harness::SameBits;

class ThreeDNowTest : public math_harness::MathFormTest {
protected:
    void SetUp() override {
        MathFormTest::SetUp();
        if (!math_harness::FamilyRunsHere(MATH_FAMILY_3DNOW_AMD))
            GTEST_SKIP() << "this processor has no 3DNow! with the AMD extensions; the 3DNow! tests run under "
                            "qemu-x86_64 -cpu phenom (CTest: math_tests_3dnow)";
    }
    void TearDown() override {
        platform_test::SetReportedVendor(nullptr);
        MathFormTest::TearDown();
    }
};

constexpr float HALF_PI = 1.57079633f;
const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float INFINITE = std::numeric_limits<float>::infinity();

void ExpectDiagonal(const Mat4& m, float diagonal) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((&m.m11)[i], i == 15 ? 1.0f : i % 5 == 0 ? diagonal : 0.0f, 1e-7f) << i;
}

// --- The probe and the install -------------------------------------------------------------

TEST_F(ThreeDNowTest, TheEmulatedProcessorIsAnAmdWithEveryExtension) {
    DWORD registers[4] = {};
    ASSERT_TRUE(ProcessorCpuid(0, registers));
    char vendor[13] = {};
    std::memcpy(vendor, &registers[1], 4);
    std::memcpy(vendor + 4, &registers[3], 4);
    std::memcpy(vendor + 8, &registers[2], 4);
    EXPECT_STREQ(vendor, "AuthenticAMD");
    const Processor3DNowFeatures features = Probe3DNowProcessor();
    EXPECT_EQ(features.mmx, 1);
    EXPECT_EQ(features.threeDNow, 1);
    EXPECT_EQ(features.extended3DNow, 1);
    EXPECT_EQ(features.mmxExtensions, 1);
    // The processor has SSE2 as well: 3DNow! is chosen before it.
    EXPECT_EQ(CpuidReportsSse2(), 1);
}

TEST_F(ThreeDNowTest, TheProbeDecidesWhichFormsGoIntoTheSlots) {
    enum Installed { EXTENSION_FORMS, PLAIN_FORMS, NOTHING };
    const struct Case {
        const char* what;
        DWORD hidden;
        const char* vendor;
        Installed installed;
    } cases[] = {
        {"every feature", 0, nullptr, EXTENSION_FORMS},
        {"no extended 3DNow!", platform_test::HIDE_3DNOW_EXT, nullptr, PLAIN_FORMS},
        {"no MMX extensions", platform_test::HIDE_MMX_EXT, nullptr, PLAIN_FORMS},
        {"another vendor", 0, "GenuineIntel", PLAIN_FORMS},
        {"no MMX: the probe fails", platform_test::HIDE_MMX, nullptr, NOTHING},
    };
    const MathRoutine* plain = MathFamilyForms(MATH_FAMILY_3DNOW);
    const MathRoutine* extension = MathFamilyForms(MATH_FAMILY_3DNOW_AMD);
    const MathRoutine* x86 = MathFamilyForms(MATH_FAMILY_X86);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(extension, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectMathVariants(0);
        platform_test::HideProcessorFeatures(c.hidden);
        platform_test::SetReportedVendor(c.vendor);
        // The state names the family even when its probe installs nothing.
        EXPECT_EQ(SelectMathVariants(1), MATH_VARIANTS_3DNOW);
        for (int slot = 0; slot < MATH_SLOT_COUNT; ++slot) {
            MathRoutine expected = MathReferenceTable[slot];
            if (x86 && x86[slot]) expected = x86[slot];
            if (c.installed != NOTHING) expected = plain[slot];
            if (c.installed == EXTENSION_FORMS && extension[slot]) expected = extension[slot];
            EXPECT_EQ(LoadMathSlot(slot), expected) << MATH_SLOT_NAMES[slot];
        }
        const MathRoutine inversion = LoadMathSlot(MATH_SLOT_InvertMat4);
        if (c.installed == EXTENSION_FORMS) {
            EXPECT_EQ(inversion, ORBIQUE_MATH_FORM(InvertMat4, ThreeDNowAmd));
        } else if (c.installed == PLAIN_FORMS) {
            EXPECT_EQ(inversion, ORBIQUE_MATH_FORM(InvertMat4, ThreeDNow));
        }
    }
}

// --- What the forms decide themselves ------------------------------------------------------

// Sine and cosine by eighth turns stay within 1e-6 of the exact values of the float angle
// over the whole reduced range: the reduction's two-part pi/4 loses at most about 5e-7 at
// its end, the polynomials about 1e-7.
TEST_F(ThreeDNowTest, SineAndCosineHoldOverTheWholeReducedRange) {
    const float limit = 25735.9277f;  // 8192 pi, rounded up to float: the first unreduced angle
    double worst = 0;
    const int steps = 60000;
    std::vector<float> angles = {std::nextafter(limit, 0.0f), -std::nextafter(limit, 0.0f)};
    for (int i = 1; i < steps; ++i) angles.push_back(-limit + 2.0f * limit * static_cast<float>(i) / steps);
    for (float angle : angles) {
        Mat4 m;
        MakeRotationZMat4ThreeDNow(&m, angle);
        worst = std::max(worst, std::fabs(m.m12 - std::sin(static_cast<double>(angle))));
        worst = std::max(worst, std::fabs(m.m11 - std::cos(static_cast<double>(angle))));
    }
    EXPECT_LE(worst, 1e-6);
    Mat4 m;
    MakeRotationZMat4ThreeDNow(&m, HALF_PI);
    EXPECT_NEAR(m.m11, 0.0f, 1e-7f);
    EXPECT_EQ(m.m12, 1.0f);
}

TEST_F(ThreeDNowTest, AnglesOf8192PiOrMoreGiveSine0AndCosine1) {
    for (float angle : {25735.9277f, -25735.9277f, 1e6f, INFINITE, -INFINITE, NOT_A_NUMBER}) {
        SCOPED_TRACE(angle);
        Mat4 rotations[3];
        MakeRotationXMat4ThreeDNow(&rotations[0], angle);
        MakeRotationYMat4ThreeDNow(&rotations[1], angle);
        MakeRotationZMat4ThreeDNow(&rotations[2], angle);
        for (const Mat4& rotation : rotations) ExpectDiagonal(rotation, 1.0f);
        Quat q;
        const Vec3 axis{0, 0, 2};
        QuatFromAxisAngleThreeDNow(&q, &axis, 2 * angle);  // the half angle is reduced
        EXPECT_TRUE(SameBits(q, Quat{0, 0, 0, 1}));
    }
    // Just below the limit the angle is reduced: 8192 pi less one float step is nearly a
    // whole number of turns.
    const float below = 25735.9258f;
    Mat4 m;
    MakeRotationZMat4ThreeDNow(&m, below);
    EXPECT_NEAR(m.m12, std::sin(static_cast<double>(below)), 1e-6);
    EXPECT_NEAR(m.m11, std::cos(static_cast<double>(below)), 1e-6);
}

TEST_F(ThreeDNowTest, InvertMat4NeedsADeterminantFrom2ToTheMinus126ToBelowTheLargestFloat) {
    // The determinant is stored whatever happens; 3DNow! hardware takes a denormal for 0 and
    // saturates an overflow at the largest float where an IEEE emulation keeps the denormal
    // and gives infinity, hence a range.
    const float LARGEST = std::numeric_limits<float>::max();
    const struct Case {
        const char* what;
        Mat4 m;
        float lowest, highest;  // of the stored determinant; not-a-number: any
        bool inverted;
    } cases[] = {
        {"singular", Diagonal(1, 0, 1, 1), 0, 0, false},
        {"denormal determinant", Diagonal(0x1p-130f, 1, 1, 1), 0, 0x1p-130f, false},
        {"smallest normal determinant", Diagonal(0x1p-126f, 1, 1, 1), 0x1p-126f, 0x1p-126f, true},
        {"overflowing determinant", Diagonal(1e20f, 1e20f, 1, 1), LARGEST, INFINITE, false},
        {"not a number", Diagonal(NOT_A_NUMBER, 1, 1, 1), NOT_A_NUMBER, NOT_A_NUMBER, false},
    };
    for (auto invert : {&InvertMat4ThreeDNow, &InvertMat4ThreeDNowAmd}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Mat4 out = Diagonal(7, 7, 7, 7);
            const Mat4 untouched = out;
            float determinant = 0.5f;
            const Mat4* result = invert(&out, &determinant, &c.m);
            if (!std::isnan(c.lowest)) {
                EXPECT_GE(determinant, c.lowest);
                EXPECT_LE(determinant, c.highest);
            }
            if (!c.inverted) {
                EXPECT_EQ(result, nullptr);
                EXPECT_TRUE(SameBits(out, untouched));
                continue;
            }
            EXPECT_EQ(result, &out);
            EXPECT_NEAR(out.m11, 0x1p126f, 0x1p126f * 0x1p-22f);
            EXPECT_EQ(out.m22, 1.0f);
        }
        // In place, and without a determinant pointer.
        Mat4 m = Diagonal(2, 4, 0.5f, 1);
        EXPECT_EQ(invert(&m, nullptr, &m), &m);
        const Mat4 inverse = Diagonal(0.5f, 0.25f, 2, 1);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR((&m.m11)[i], (&inverse.m11)[i], 1e-6f);
    }
}

TEST_F(ThreeDNowTest, IntersectPlaneLineNeedsANormalDifferenceOfTheEnds) {
    const struct Case {
        Plane plane;
        Vec3 p1, p2;
        bool meets;
    } cases[] = {
        {{0, 0, 1, -1}, {0, 0, 0}, {1, 0, 0}, false},          // parallel
        {{0, 0, 1, -1}, {0, 0, 0}, {1, 0, 0x1p-130f}, false},  // a denormal difference counts as 0
        {{0, 0, 1, -1e30f}, {0, 0, 0}, {0, 0, 1e-37f}, false},  // the parameter overflows
        {{0, 0, 1, -1}, {2, 0, 0}, {2, 4, 2}, true},            // z = 1 at (2, 2, 1)
    };
    for (const Case& c : cases) {
        Vec3 out{7, 7, 7};
        const Vec3* result = IntersectPlaneLineThreeDNow(&out, &c.plane, &c.p1, &c.p2);
        if (!c.meets) {
            EXPECT_EQ(result, nullptr);
            EXPECT_TRUE(SameBits(out, Vec3{7, 7, 7}));
            continue;
        }
        EXPECT_EQ(result, &out);
        EXPECT_NEAR(out.x, 2, 1e-6f);
        EXPECT_NEAR(out.y, 2, 1e-6f);
        EXPECT_NEAR(out.z, 1, 1e-6f);
    }
}

TEST_F(ThreeDNowTest, DegenerateInputsGiveTheFamilysChosenResults) {
    // A zero axis normalises to zero: the rotation keeps only cos on the diagonal.
    const Vec3 zeroAxis{0, 0, 0};
    Mat4 rotation;
    MakeAxisRotationMat4ThreeDNow(&rotation, &zeroAxis, 1.0f);
    ExpectDiagonal(rotation, std::cos(1.0f));
    Quat q;
    QuatFromAxisAngleThreeDNow(&q, &zeroAxis, 2.0f);
    EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0);
    EXPECT_NEAR(q.w, std::cos(1.0f), 1e-7f);

    // A w beyond [-1, 1] is taken as 1 or -1 by the arc cosine: angle 0 or 2 pi.
    Vec3 axis;
    float angle = 7;
    const Quat beyond{0, 0, 0, 2}, below{1, 0, 0, -2};
    QuatToAxisAngleThreeDNow(&beyond, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    QuatToAxisAngleThreeDNow(&below, &axis, &angle);
    EXPECT_NEAR(angle, 4 * HALF_PI, 1e-6f);
    LnQuatThreeDNow(&q, &below);  // sin(acos w) is 0: (x, y, z) unscaled
    EXPECT_TRUE(SameBits(q, Quat{1, 0, 0, 0}));

    // Without an inverse the combined matrix is applied as it is.
    const Mat4 flat = Diagonal(2, 3, 0, 1);
    const Vec3 point{1, 1, 1};
    Vec3 out;
    for (auto unproject : {&UnprojectVec3ThreeDNow, &UnprojectVec3ThreeDNowAmd}) {
        unproject(&out, &point, nullptr, nullptr, nullptr, &flat);
        EXPECT_TRUE(SameBits(out, Vec3{2, 3, 0}));
    }
}

// --- The harness checks the MMX state after every call -------------------------------------

Mat4* MultiplyMat4LeavingMmxInUse(Mat4* out, const Mat4* a, const Mat4* b) {
    MultiplyMat4Reference(out, a, b);
#if defined(__i386__) || defined(__x86_64__)
    __asm__ __volatile__("pxor %%mm0, %%mm0" ::: "mm0");
#endif
    return out;
}

using ThreeDNowHarnessTest = math_harness::MathFormTest;

TEST_F(ThreeDNowHarnessTest, AFormWithoutFemmsFailsTheComparison) {
#if defined(__i386__) || defined(__x86_64__)
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        math_harness::CompareWithReference(MATH_FAMILY_3DNOW, MATH_SLOT_MultiplyMat4,
                                           ORBIQUE_MATH_FORM(MultiplyMat4, LeavingMmxInUse));
    }
    __asm__ __volatile__("emms");
    ASSERT_GT(failures.size(), 0);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("left the MMX or x87 registers in use"),
              std::string::npos)
        << failures.GetTestPartResult(0).message();
#else
    GTEST_SKIP() << "MMX is an x86 feature";
#endif
}

}  // namespace
