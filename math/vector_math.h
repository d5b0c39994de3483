// The vector math library as callers see it. Every operation takes the address of its
// output first, writes the whole output and returns that address (or null where an
// operation says so); none allocates or fails, and outputs may be the same object as an
// input of the same type.
#pragma once

#include "math/math_slots.h"

// The dispatched operations, one per slot of math/math_slots.h: each is an entry point that
// jumps through its slot of MathDispatchTable to the form chosen for the running processor.
#define ORBIQUE_MATH_DECLARE_ENTRY_POINT(slot, op, result, params, args, x86, threeDNow, sse, sse2) \
    result op params;
ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_DECLARE_ENTRY_POINT)
#undef ORBIQUE_MATH_DECLARE_ENTRY_POINT

// The operations with a single form.
Mat4* MakeLookAtLeftMat4(Mat4* out, const Vec3* eye, const Vec3* at, const Vec3* up);
Mat4* MakeOrthoLeftMat4(Mat4* out, float w, float h, float zn, float zf);

// The identity, for callers that build matrices step by step.
Mat4* MakeIdentityMat4(Mat4* out);

// True when -2^-23 <= a - b <= 2^-23; a difference that is not a number is not equal.
// Decides whether a vector or quaternion already counts as unit length.
bool NearlyEqual(float a, float b);
