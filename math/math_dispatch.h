// The dispatch of the math operations to forms written for the running processor.
//
// Every dispatched operation's entry point (math/vector_math.h) jumps through its entry of
// MathDispatchTable. The table starts with a self-selecting stub in every entry: the first
// call of any dispatched operation chooses the forms for the processor and operating
// system (SelectMathVariants), then forwards the call.
#pragma once

#include <atomic>

#include "math/math_slots.h"
#include "platform/windows_api.h"

// The dispatch state that SelectMathVariants returns.
constexpr DWORD MATH_VARIANTS_UNSELECTED = 0xFFFF;  // the stubs, or the reference forms after a reset
constexpr DWORD MATH_VARIANTS_PLAIN = 0;            // reference and x86 forms
constexpr DWORD MATH_VARIANTS_3DNOW = 1;
constexpr DWORD MATH_VARIANTS_SSE2 = 2;
constexpr DWORD MATH_VARIANTS_SSE = 3;

// The routine now performing each slot's operation. Each entry is one aligned machine word,
// read and written whole (through std::atomic_ref, relaxed), so a caller always finds a
// callable routine there. The entries are plain words so that the table is filled when the
// program is loaded, before any static constructor could call a math operation. Hidden
// (the library is linked statically): an entry point is then one jump through the table,
// without first loading the table's address from the global offset table.
[[gnu::visibility("hidden")]] extern MathRoutine MathDispatchTable[MATH_SLOT_COUNT];
static_assert(std::atomic_ref<MathRoutine>::is_always_lock_free);

// The routine in a slot now.
inline MathRoutine LoadMathSlot(int slot) {
    return std::atomic_ref<MathRoutine>(MathDispatchTable[slot]).load(std::memory_order_relaxed);
}

// The reference form of every slot.
extern const MathRoutine MathReferenceTable[MATH_SLOT_COUNT];

// mode 0: puts the reference forms into every slot and forgets the selection (the next
// call with a non-zero mode selects again). Any other mode: selects the forms once per
// process (later calls change nothing) and returns the state.
DWORD SelectMathVariants(DWORD mode);

// The processor families, in the order of the slot table's columns. MATH_FAMILY_3DNOW_AMD
// is the second form of five 3DNow! slots, for processors with the extended 3DNow! and
// MMX-extension instructions.
enum MathFamily : int {
    MATH_FAMILY_X86,
    MATH_FAMILY_3DNOW,
    MATH_FAMILY_3DNOW_AMD,
    MATH_FAMILY_SSE,
    MATH_FAMILY_SSE2,
    MATH_FAMILY_COUNT
};

// Whether the slot table gives a family a form of its own in a slot (the SSE2 family's
// "as SSE" slots are the SSE family's).
inline constexpr bool MATH_FAMILY_OWNS_SLOT[MATH_SLOT_COUNT][MATH_FAMILY_COUNT] = {
    ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_OWNS_ROW)};

inline constexpr const char* MATH_SLOT_NAMES[MATH_SLOT_COUNT] = {ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_NAME_ROW)};

// The forms a family installs, slot by slot (null where it keeps what the slot holds), or
// null when the family's forms are not part of this build.
const MathRoutine* MathFamilyForms(MathFamily family);

// Whether this processor has the instructions of a family's forms (whether or not the
// selection would choose it).
bool ProcessorRunsMathFamily(MathFamily family);

// For tests only: the self-selecting stubs back in every slot and the state unselected, as
// in a fresh process.
void RestoreMathStubs();
