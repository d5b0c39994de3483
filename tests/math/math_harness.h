// The comparison of processor-specific math forms with the reference forms, shared by every
// family's tests.
//
// CompareWithReference(family, slot, form) calls `form` (a MathRoutine of the slot's own
// type) and the slot's reference form on the same arguments and compares everything they
// write and return:
//   - a fixed table of edge inputs: zero, unit (identity, (0,0,1), (0,0,0,1)), already-unit
//     (random unit vectors and quaternions, rotation matrices), huge (x1e8), tiny (x1e-8),
//     denormal and not-a-number inputs; each with aligned and with float-aligned (4, 8, 12
//     bytes off 16) addresses, and with the output placed on each input of its own type;
//   - a few thousand inputs drawn from a generator seeded per slot, in each operation's
//     useful domain (unit quaternions for the interpolations, rotation matrices for
//     QuatFromMat4, camera matrices for the projections, angles, spline parameters, ...),
//     with aliasing, misaligned addresses and null optional pointers mixed in.
// Every argument lives between guard bytes: writing outside an output, changing an input,
// leaving part of an output unwritten or returning another pointer than the output (or
// null where the reference returns null) fails the comparison, and so does returning with
// an x87 or MMX register still in use (a path without EMMS or FEMMS).
//
// The tolerance is per operation (the table in math_harness.cpp says why; a family's own
// exceptions stand beside it). An output component may differ from the reference by at most
//     ulps * 2^-24 * (|reference| + sensitivity) + ulps * 2^-126
// where the sensitivity is how far the reference moves when every input is perturbed by a
// relative 2^-18 (the largest of eight random sign patterns, scaled back): one rounding of
// each input, carried through the operation, which is the error any form computing in single
// precision makes. It grows where the operation loses accuracy (cancellation in products,
// near-singular matrices, large angles) and vanishes where an exact answer is expected
// (the zeros and ones of a rotation matrix).
//
// Edge inputs whose result the Parts leave to each family (not-a-number inputs everywhere;
// zero, tiny and denormal inputs where an operation divides by a length or determinant or
// decides by a threshold) are checked for safety only: guards, inputs and the returned
// pointer. NormalizeVec3 is checked exactly against its family's zero and copy rules.
//
// A whole family is compared by the suite FamilyForms in math_harness_test.cpp, once per
// slot where the slot table gives the family a form of its own, as soon as
// MathFamilyForms(family) returns the family's install list (math/math_dispatch.cpp); the
// comparisons of a family the processor lacks are skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "math/math_dispatch.h"

namespace math_harness {

// Whether two records hold the same bits (signed zeros and NaN payloads included).
template <typename Record>
bool SameBits(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

// The matrix with a, b, c, d on its diagonal and zeros elsewhere.
inline Mat4 Diagonal(float a, float b, float c, float d) {
    Mat4 m{};
    m.m11 = a;
    m.m22 = b;
    m.m33 = c;
    m.m44 = d;
    return m;
}

// Compares a form of `family` for `slot` with the slot's reference form; failures are
// reported through GoogleTest (the first few in full, with their inputs).
void CompareWithReference(MathFamily family, int slot, MathRoutine form, int randomCases = 2000);

// Compares every form of its own that the family installs (nothing when the family's forms
// are not part of the build).
void CompareFamilyWithReference(MathFamily family);

// Whether this processor runs the family's forms (3DNow! needs an AMD processor or an
// emulator of one).
bool FamilyRunsHere(MathFamily family);

// Writes a registry file with the given value lines under the Direct3D switches' key and
// makes the registry read it; returns its path.
std::string UseSwitches(const std::string& values);

// The fixture for tests of math forms: no registry, no hidden processor features, the
// reporting of the default operating system, and the reference forms in every slot, so
// that forms and reference forms that call other operations through their entry points
// compute with the reference forms.
class MathFormTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace math_harness
