// The dispatch table, the entry points that jump through it, the self-selecting stubs and
// the selection of the forms for the running processor. Every list here is derived from
// the slot table of math/math_slots.h.
#include "math/math_dispatch.h"

#include "math/math_forms.h"
#include "math/processor_features.h"

namespace {

// Each family's install list, derived from its column of the slot table: the form for each
// slot, or nullptr where the family keeps what the slot holds.
const MathRoutine X86_FORMS[MATH_SLOT_COUNT] = ORBIQUE_MATH_FAMILY_FORMS(X86);
const MathRoutine THREEDNOW_FORMS[MATH_SLOT_COUNT] = ORBIQUE_MATH_FAMILY_FORMS(3DNOW);
const MathRoutine THREEDNOW_AMD_FORMS[MATH_SLOT_COUNT] = ORBIQUE_MATH_FAMILY_FORMS(3DNOW_AMD);
const MathRoutine SSE_FORMS[MATH_SLOT_COUNT] = ORBIQUE_MATH_FAMILY_FORMS(SSE);
const MathRoutine SSE2_FORMS[MATH_SLOT_COUNT] = ORBIQUE_MATH_FAMILY_FORMS(SSE2);

std::atomic<DWORD> state{MATH_VARIANTS_UNSELECTED};

}  // namespace

// The stubs: select, then forward to whatever the slot now holds. A caller that arrives
// while another thread is still selecting may find its own stub there; it then takes the
// reference form rather than calling itself again.
#define ORBIQUE_MATH_STUB(slot, op, result, params, args, x86, threeDNow, sse, sse2)             \
    static result op##Stub params {                                                              \
        SelectMathVariants(1);                                                                   \
        MathRoutine routine = LoadMathSlot(slot);                                                \
        if (routine == reinterpret_cast<MathRoutine>(static_cast<MathSlotType_##op>(&op##Stub))) \
            routine = MathReferenceTable[slot];                                                  \
        return reinterpret_cast<MathSlotType_##op>(routine) args;                                \
    }
ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_STUB)
#undef ORBIQUE_MATH_STUB

#define ORBIQUE_MATH_STUB_ENTRY(slot, op, result, params, args, x86, threeDNow, sse, sse2) ORBIQUE_MATH_FORM(op, Stub),
#define ORBIQUE_MATH_REFERENCE_ENTRY(slot, op, result, params, args, x86, threeDNow, sse, sse2) \
    ORBIQUE_MATH_FORM(op, Reference),

namespace {
const MathRoutine STUBS[MATH_SLOT_COUNT] = {ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_STUB_ENTRY)};
}  // namespace

MathRoutine MathDispatchTable[MATH_SLOT_COUNT] = {ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_STUB_ENTRY)};
const MathRoutine MathReferenceTable[MATH_SLOT_COUNT] = {ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_REFERENCE_ENTRY)};

// The entry points: the arguments are passed on untouched, so the optimised build turns
// each into a single jump through its slot and the routine returns straight to the caller.
#define ORBIQUE_MATH_ENTRY_POINT(slot, op, result, params, args, x86, threeDNow, sse, sse2) \
    result op params {                                                                     \
        return reinterpret_cast<MathSlotType_##op>(LoadMathSlot(slot)) args;               \
    }
ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_ENTRY_POINT)
#undef ORBIQUE_MATH_ENTRY_POINT

namespace {

void Store(int slot, MathRoutine routine) {
    std::atomic_ref<MathRoutine>(MathDispatchTable[slot]).store(routine, std::memory_order_relaxed);
}

void InstallTable(const MathRoutine* table) {
    for (int slot = 0; slot < MATH_SLOT_COUNT; ++slot)
        Store(slot, table[slot]);
}

// A family's forms over what the slots hold; its empty cells keep the slot as it is.
void InstallFamily(const MathRoutine* forms) {
    if (!forms) return;
    for (int slot = 0; slot < MATH_SLOT_COUNT; ++slot)
        if (forms[slot]) Store(slot, forms[slot]);
}

// The 3DNow! family checks the processor itself: it needs MMX and 3DNow!, and takes its
// AMD-extension forms only with the extended 3DNow! and MMX-extension instructions too.
void Install3DNowFamily() {
    const Processor3DNowFeatures features = Probe3DNowProcessor();
    if (!features.mmx || !features.threeDNow) return;
    InstallFamily(THREEDNOW_FORMS);
    if (features.extended3DNow && features.mmxExtensions) InstallFamily(THREEDNOW_AMD_FORMS);
}

}  // namespace

DWORD SelectMathVariants(DWORD mode) {
    if (mode == 0) {
        InstallTable(MathReferenceTable);
        state.store(MATH_VARIANTS_UNSELECTED);
        return MATH_VARIANTS_UNSELECTED;
    }
    // Selection happens once: the state leaves "unselected" before the table is rewritten,
    // so a second caller arriving meanwhile returns here and calls what its slot holds.
    DWORD expected = MATH_VARIANTS_UNSELECTED;
    if (!state.compare_exchange_strong(expected, MATH_VARIANTS_PLAIN)) return expected;

    InstallTable(MathReferenceTable);
    InstallFamily(X86_FORMS);

    // Exactly 1 as a REG_DWORD keeps the reference and x86 forms; a missing value, another
    // type or any other number does not.
    DWORD disable = 0;
    if (!QueryDirect3DSwitch(REG_DWORD, "DisableMathVariants", &disable, sizeof(disable))) disable = 0;
    if (disable == 1) return MATH_VARIANTS_PLAIN;

    // The first family the processor and system allow wins, in this order.
    DWORD selected = MATH_VARIANTS_PLAIN;
    if (ProcessorFeatureUsable(PF_3DNOW_INSTRUCTIONS_AVAILABLE)) {
        Install3DNowFamily();
        selected = MATH_VARIANTS_3DNOW;
    } else if (ProcessorFeatureUsable(PF_XMMI64_INSTRUCTIONS_AVAILABLE)) {
        InstallFamily(SSE2_FORMS);
        selected = MATH_VARIANTS_SSE2;
    } else if (ProcessorFeatureUsable(PF_XMMI_INSTRUCTIONS_AVAILABLE)) {
        InstallFamily(SSE_FORMS);
        selected = MATH_VARIANTS_SSE;
    }
    state.store(selected);
    return selected;
}

const MathRoutine* MathFamilyForms(MathFamily family) {
    switch (family) {
    case MATH_FAMILY_X86: return X86_FORMS;
    case MATH_FAMILY_3DNOW: return THREEDNOW_FORMS;
    case MATH_FAMILY_3DNOW_AMD: return THREEDNOW_AMD_FORMS;
    case MATH_FAMILY_SSE: return SSE_FORMS;
    case MATH_FAMILY_SSE2: return SSE2_FORMS;
    default: return nullptr;
    }
}

bool ProcessorRunsMathFamily(MathFamily family) {
    const Processor3DNowFeatures probe = Probe3DNowProcessor();
    switch (family) {
    case MATH_FAMILY_X86: return true;  // the x87 unit is part of every processor we build for
    case MATH_FAMILY_3DNOW: return probe.mmx && probe.threeDNow;
    case MATH_FAMILY_3DNOW_AMD: return probe.mmx && probe.threeDNow && probe.extended3DNow && probe.mmxExtensions;
    case MATH_FAMILY_SSE: return CpuidReportsSse() != 0;
    case MATH_FAMILY_SSE2: return CpuidReportsSse2() != 0;
    default: return false;
    }
}

void RestoreMathStubs() {
    InstallTable(STUBS);
    state.store(MATH_VARIANTS_UNSELECTED);
}
