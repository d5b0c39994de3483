// Declarations of every form of every dispatched operation, derived from the slot table:
// `<Op>Reference` for all slots, and `<Op>X86`, `<Op>ThreeDNow`, `<Op>ThreeDNowAmd`,
// `<Op>Sse` and `<Op>Sse2` where the table says that family has a form of its own. The
// callers' names (`<Op>`) are the entry points, declared with the operations themselves.
#pragma once

#include "math/math_slots.h"

#define ORBIQUE_MATH_DECLARE_FORMS(slot, op, result, params, args, x86, threeDNow, sse, sse2) \
    result op##Reference params;                                                            \
    ORBIQUE_MATH_DECLARE_##x86(op, X86, result, params)                                     \
    ORBIQUE_MATH_DECLARE_##threeDNow(op, ThreeDNow, result, params)                          \
    ORBIQUE_MATH_DECLARE_AMD_EXTENSION_##threeDNow(op, result, params)                      \
    ORBIQUE_MATH_DECLARE_##sse(op, Sse, result, params)                                     \
    ORBIQUE_MATH_DECLARE_##sse2(op, Sse2, result, params)
ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_DECLARE_FORMS)
#undef ORBIQUE_MATH_DECLARE_FORMS
