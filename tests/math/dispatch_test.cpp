// The choice of forms: the self-selecting stubs, the order of the families, the operating
// system's part, the "DisableMathVariants" switch and the reset. The processor is never
// assumed: features are hidden through the Windows layer's test controls, and what the
// processor itself has (3DNow! only under an emulated AMD processor) is asked where a case
// depends on it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "math/math_dispatch.h"
#include "math/math_forms.h"
#include "math/processor_features.h"
#include "math/vector_math.h"
#include "platform/test_seams.h"
#include "tests/math/math_harness.h"

namespace {

using platform_test::HIDE_3DNOW;
using platform_test::HIDE_CPUID;
using platform_test::HIDE_SSE;
using platform_test::HIDE_SSE2;

using Table = std::array<MathRoutine, MATH_SLOT_COUNT>;

Table Installed() {
    Table table;
    for (int slot = 0; slot < MATH_SLOT_COUNT; ++slot) table[slot] = LoadMathSlot(slot);
    return table;
}

// What the table must hold in a state: the reference forms, the x86 forms over them, then
// the chosen family's forms (the 3DNow! family only where its probe passes).
Table Expected(DWORD state) {
    Table table;
    std::copy(MathReferenceTable, MathReferenceTable + MATH_SLOT_COUNT, table.begin());
    auto overlay = [&](MathFamily family) {
        if (const MathRoutine* forms = MathFamilyForms(family))
            for (int slot = 0; slot < MATH_SLOT_COUNT; ++slot)
                if (forms[slot]) table[slot] = forms[slot];
    };
    overlay(MATH_FAMILY_X86);
    if (state == MATH_VARIANTS_SSE) overlay(MATH_FAMILY_SSE);
    if (state == MATH_VARIANTS_SSE2) overlay(MATH_FAMILY_SSE2);
    if (state == MATH_VARIANTS_3DNOW) {
        const Processor3DNowFeatures probe = Probe3DNowProcessor();
        if (probe.mmx && probe.threeDNow) overlay(MATH_FAMILY_3DNOW);
        if (probe.mmx && probe.threeDNow && probe.extended3DNow && probe.mmxExtensions)
            overlay(MATH_FAMILY_3DNOW_AMD);
    }
    return table;
}

OSVERSIONINFOA Version(DWORD platform, DWORD major, DWORD minor, DWORD build) {
    OSVERSIONINFOA version{};
    version.dwPlatformId = platform;
    version.dwMajorVersion = major;
    version.dwMinorVersion = minor;
    version.dwBuildNumber = build;
    return version;
}

const OSVERSIONINFOA WINDOWS_95 = Version(VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x040003B6);
const OSVERSIONINFOA WINDOWS_98 = Version(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A07CE);
const OSVERSIONINFOA WINDOWS_XP = Version(VER_PLATFORM_WIN32_NT, 5, 1, 2600);

class DispatchTest : public math_harness::MathFormTest {
protected:
    // As a fresh process with this processor and system: the stubs in every slot.
    void Start(DWORD hidden, const OSVERSIONINFOA& version) {
        platform_test::HideProcessorFeatures(hidden);
        platform_test::SetReportedVersion(&version);
        RestoreMathStubs();
    }

    // The 3DNow! family comes first wherever the processor has it.
    static bool ProcessorHas3DNow() {
        platform_test::HideProcessorFeatures(0);
        return CpuidReports3DNow() != 0;
    }
};

TEST_F(DispatchTest, TheFirstCallSelectsAndTheChoiceThenStays) {
    Start(HIDE_3DNOW, WINDOWS_XP);
    for (int slot = 0; slot < MATH_SLOT_COUNT; ++slot) {
        EXPECT_NE(LoadMathSlot(slot), MathReferenceTable[slot]) << "a stub in slot " << slot;
        EXPECT_NE(LoadMathSlot(slot), nullptr);
    }
    const Mat4 a = {{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}};
    Mat4 product, expected;
    MultiplyMat4(&product, &a, &a);  // through the stub, which selects and forwards
    MultiplyMat4Reference(&expected, &a, &a);
    EXPECT_EQ(std::memcmp(&product, &expected, sizeof(Mat4)), 0);

    const Table chosen = Installed();
    EXPECT_EQ(chosen, Expected(MATH_VARIANTS_SSE2));
    // The processor changing afterwards changes nothing: selection happens once.
    platform_test::HideProcessorFeatures(HIDE_3DNOW | HIDE_SSE2 | HIDE_SSE);
    EXPECT_EQ(SelectMathVariants(1), MATH_VARIANTS_SSE2);
    EXPECT_EQ(Installed(), chosen);
}

TEST_F(DispatchTest, FamiliesAreChosenInOrderAndNeverSseOnWindows95) {
    const bool has3DNow = ProcessorHas3DNow();
    struct Case {
        const char* name;
        DWORD hidden;
        const OSVERSIONINFOA& version;
        DWORD state;
    } cases[] = {
        {"3DNow! before SSE2 and SSE", 0, WINDOWS_XP, has3DNow ? MATH_VARIANTS_3DNOW : MATH_VARIANTS_SSE2},
        {"SSE2 before SSE", HIDE_3DNOW, WINDOWS_XP, MATH_VARIANTS_SSE2},
        {"SSE", HIDE_3DNOW | HIDE_SSE2, WINDOWS_XP, MATH_VARIANTS_SSE},
        {"no family", HIDE_3DNOW | HIDE_SSE2 | HIDE_SSE, WINDOWS_XP, MATH_VARIANTS_PLAIN},
        {"CPUID faults", HIDE_CPUID, WINDOWS_XP, MATH_VARIANTS_PLAIN},
        {"Windows 98 saves the SSE state", HIDE_3DNOW, WINDOWS_98, MATH_VARIANTS_SSE2},
        {"Windows 95: 3DNow! only", 0, WINDOWS_95, has3DNow ? MATH_VARIANTS_3DNOW : MATH_VARIANTS_PLAIN},
        {"Windows 95 without 3DNow!", HIDE_3DNOW, WINDOWS_95, MATH_VARIANTS_PLAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.hidden, c.version);
        EXPECT_EQ(SelectMathVariants(1), c.state);
        EXPECT_EQ(Installed(), Expected(c.state));
    }
}

TEST_F(DispatchTest, OnlyADwordOfExactlyOneDisablesTheVariants) {
    struct Case {
        const char* value;
        DWORD state;
    } cases[] = {
        {"\"DisableMathVariants\"=dword:00000001\n", MATH_VARIANTS_PLAIN},
        {"\"DisableMathVariants\"=dword:00000002\n", MATH_VARIANTS_SSE2},
        {"\"DisableMathVariants\"=dword:00000000\n", MATH_VARIANTS_SSE2},
        {"\"DisableMathVariants\"=\"1\"\n", MATH_VARIANTS_SSE2},
        {"\"DisableMathVariants\"=hex:01,00,00,00\n", MATH_VARIANTS_SSE2},
        {"\"DisableMathVariants\"=hex:01,00,00,00,00\n", MATH_VARIANTS_SSE2},
        {"", MATH_VARIANTS_SSE2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        math_harness::UseSwitches(c.value);
        Start(HIDE_3DNOW, WINDOWS_XP);
        EXPECT_EQ(SelectMathVariants(1), c.state);
        EXPECT_EQ(Installed(), Expected(c.state));
    }
    // Disabled, the x86 forms are still there.
    math_harness::UseSwitches("\"DisableMathVariants\"=dword:00000001\n");
    Start(0, WINDOWS_XP);
    SelectMathVariants(1);
    EXPECT_EQ(LoadMathSlot(MATH_SLOT_NormalizeVec3), ORBIQUE_MATH_FORM(NormalizeVec3, X86));
}

TEST_F(DispatchTest, ResetPutsTheReferenceFormsEverywhereUntilTheNextSelection) {
    Start(HIDE_3DNOW, WINDOWS_XP);
    EXPECT_EQ(SelectMathVariants(1), MATH_VARIANTS_SSE2);
    EXPECT_EQ(SelectMathVariants(0), MATH_VARIANTS_UNSELECTED);
    const Table reference(std::to_array(MathReferenceTable));
    EXPECT_EQ(Installed(), reference);  // the x86 slots included
    // The reference forms are called directly now: no call selects.
    Vec3 v{3, 0, 4};
    NormalizeVec3(&v, &v);
    EXPECT_EQ(Installed(), reference);
    EXPECT_EQ(SelectMathVariants(1), MATH_VARIANTS_SSE2);
    EXPECT_EQ(Installed(), Expected(MATH_VARIANTS_SSE2));
}

TEST_F(DispatchTest, EveryStubSelectsAndForwards) {
    // Each slot's stub (the last two, LnQuat and ExpQuat, included) selects on its first call
    // and hands its arguments to the form it installed: its results are that form's.
    for (int slot = 0; slot < MATH_SLOT_COUNT; ++slot) {
        SCOPED_TRACE(MATH_SLOT_NAMES[slot]);
        Start(HIDE_3DNOW, WINDOWS_XP);
        // Without 3DNow! the selection installs the SSE2 family (NormalizeVec3 by its rules).
        math_harness::CompareWithReference(MATH_FAMILY_SSE2, slot, LoadMathSlot(slot), 10);
        EXPECT_EQ(Installed(), Expected(MATH_VARIANTS_SSE2));
    }
    const Quat identity{0, 0, 0, 1};
    for (auto operation : {&LnQuat, &ExpQuat}) {
        Start(HIDE_3DNOW | HIDE_SSE2 | HIDE_SSE, WINDOWS_XP);
        Quat out;
        operation(&out, &identity);
        EXPECT_EQ(LoadMathSlot(MATH_SLOT_MultiplyMat4), ORBIQUE_MATH_FORM(MultiplyMat4, X86));
        EXPECT_EQ(SelectMathVariants(1), MATH_VARIANTS_PLAIN);
    }
}

TEST_F(DispatchTest, TheViewerCameraIsTheSameWhicheverFamilyNormalizes) {
    const Mat4 expected = {{{1, 0, 0, 0, 0, 0.70710677f, -0.70710677f, 0, 0, 0.70710677f, 0.70710677f, 0, 0, 0,
                             1.4142135f, 1}}};
    for (DWORD hidden : {0u, HIDE_3DNOW, HIDE_3DNOW | HIDE_SSE2, HIDE_3DNOW | HIDE_SSE2 | HIDE_SSE}) {
        Start(hidden, WINDOWS_XP);
        SCOPED_TRACE(testing::Message() << "state " << SelectMathVariants(1));
        const Vec3 eye{0, 1, -1}, at{0, -1, 1}, up{0, 1, 0};
        Mat4 view;
        MakeLookAtLeftMat4(&view, &eye, &at, &up);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR((&view.m11)[i], (&expected.m11)[i], 2e-6f) << "element " << i;
    }
}

}  // namespace
