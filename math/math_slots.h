// The dispatch slots of the math library, described once.
//
// Each row names a slot, its operation, the operation's result and parameters, and the
// form that each processor family installs there:
//   x86     YES: an x87 form `<Op>X86`;                 NONE: keeps the reference form
//   3DNow!  YES: a form `<Op>ThreeDNow`;                AMD: that form and, on processors
//           with the extended 3DNow! and MMX-extension instructions, `<Op>ThreeDNowAmd`
//   SSE     YES: a form `<Op>Sse`;                      NONE: keeps the reference form
//   SSE2    SSE: installs `<Op>Sse` as the SSE family does; OWN: a form `<Op>Sse2`;
//           NONE: keeps the reference form
// Every slot also has its reference form `<Op>Reference`. The families' install lists, the
// declarations of every form and the entry points are all derived from this table, so
// reading it is reading what each family puts where.
#pragma once

#include "math/math_types.h"
#include "platform/d3d8.h"

// ORBIQUE_MATH_SLOTS(ROW) calls ROW(slot, Op, Result, (parameters), (arguments), x86, 3DNow!,
// SSE, SSE2) for every slot, in slot order.
#define ORBIQUE_MATH_SLOTS(ROW)                                                                              \
    ROW(0, TransformVec2, Vec4*, (Vec4 * out, const Vec2* v, const Mat4* m), (out, v, m), YES, YES, YES, SSE)    \
    ROW(1, TransformVec3, Vec4*, (Vec4 * out, const Vec3* v, const Mat4* m), (out, v, m), YES, YES, YES, SSE)    \
    ROW(2, TransformVec4, Vec4*, (Vec4 * out, const Vec4* v, const Mat4* m), (out, v, m), YES, YES, YES, SSE)    \
    ROW(3, MultiplyMat4, Mat4*, (Mat4 * out, const Mat4* a, const Mat4* b), (out, a, b), YES, YES, YES, SSE)     \
    ROW(4, MultiplyTransposeMat4, Mat4*, (Mat4 * out, const Mat4* a, const Mat4* b), (out, a, b), YES, YES, YES, \
        SSE)                                                                                                     \
    ROW(5, TransformNormalVec2, Vec2*, (Vec2 * out, const Vec2* v, const Mat4* m), (out, v, m), YES, YES, YES,   \
        SSE)                                                                                                     \
    ROW(6, TransformNormalVec3, Vec3*, (Vec3 * out, const Vec3* v, const Mat4* m), (out, v, m), YES, YES, YES,   \
        SSE)                                                                                                     \
    ROW(7, NormalizeVec3, Vec3*, (Vec3 * out, const Vec3* v), (out, v), YES, YES, YES, OWN)                      \
    ROW(8, NormalizeVec4, Vec4*, (Vec4 * out, const Vec4* v), (out, v), NONE, YES, YES, SSE)                     \
    ROW(9, TransformCoordVec2, Vec2*, (Vec2 * out, const Vec2* v, const Mat4* m), (out, v, m), NONE, YES, YES,   \
        SSE)                                                                                                     \
    ROW(10, TransformCoordVec3, Vec3*, (Vec3 * out, const Vec3* v, const Mat4* m), (out, v, m), NONE, YES, YES,  \
        SSE)                                                                                                     \
    ROW(11, DeterminantMat4, float, (const Mat4* m), (m), NONE, YES, YES, SSE)                                   \
    ROW(12, PlaneFromPointNormal, Plane*, (Plane * out, const Vec3* point, const Vec3* normal),                   \
        (out, point, normal), NONE, YES, NONE, NONE)                                                             \
    ROW(13, PlaneFromPoints, Plane*, (Plane * out, const Vec3* p1, const Vec3* p2, const Vec3* p3),              \
        (out, p1, p2, p3), NONE, YES, YES, OWN)                                                                  \
    ROW(14, ProjectVec3, Vec3*,                                                                                  \
        (Vec3 * out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection, const Mat4* view,      \
         const Mat4* world),                                                                                     \
        (out, v, viewport, projection, view, world), NONE, YES, NONE, NONE)                                      \
    ROW(15, UnprojectVec3, Vec3*,                                                                                \
        (Vec3 * out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection, const Mat4* view,      \
         const Mat4* world),                                                                                     \
        (out, v, viewport, projection, view, world), NONE, AMD, NONE, NONE)                                      \
    ROW(16, CrossVec4, Vec4*, (Vec4 * out, const Vec4* u, const Vec4* v, const Vec4* w), (out, u, v, w), NONE,   \
        YES, YES, OWN)                                                                                           \
    ROW(17, HermiteVec2, Vec2*, (Vec2 * out, const Vec2* p1, const Vec2* t1, const Vec2* p2, const Vec2* t2, float s), \
        (out, p1, t1, p2, t2, s), NONE, YES, YES, SSE)                                                           \
    ROW(18, InvertMat4, Mat4*, (Mat4 * out, float* determinant, const Mat4* m), (out, determinant, m), NONE,     \
        AMD, YES, SSE)                                                                                           \
    ROW(19, MultiplyQuat, Quat*, (Quat * out, const Quat* q1, const Quat* q2), (out, q1, q2), NONE, YES, YES,    \
        SSE)                                                                                                     \
    ROW(20, NormalizeQuat, Quat*, (Quat * out, const Quat* q), (out, q), NONE, YES, YES, SSE)                    \
    ROW(21, NormalizePlane, Plane*, (Plane * out, const Plane* p), (out, p), NONE, YES, YES, OWN)                \
    ROW(22, IntersectPlaneLine, Vec3*, (Vec3 * out, const Plane* plane, const Vec3* p1, const Vec3* p2),         \
        (out, plane, p1, p2), NONE, YES, YES, SSE)                                                               \
    ROW(23, QuatToAxisAngle, void, (const Quat* q, Vec3* axis, float* angle), (q, axis, angle), NONE, YES, NONE, \
        NONE)                                                                                                    \
    ROW(24, QuatFromMat4, Quat*, (Quat * out, const Mat4* m), (out, m), NONE, AMD, YES, OWN)                     \
    ROW(25, QuatFromYawPitchRoll, Quat*, (Quat * out, float yaw, float pitch, float roll),                       \
        (out, yaw, pitch, roll), NONE, YES, YES, OWN)                                                            \
    ROW(26, MakeTranslationMat4, Mat4*, (Mat4 * out, float x, float y, float z), (out, x, y, z), NONE, YES,      \
        NONE, NONE)                                                                                              \
    ROW(27, MakeShadowMat4, Mat4*, (Mat4 * out, const Vec4* light, const Plane* plane), (out, light, plane),     \
        NONE, YES, YES, OWN)                                                                                     \
    ROW(28, MakeReflectionMat4, Mat4*, (Mat4 * out, const Plane* plane), (out, plane), NONE, YES, YES, OWN)      \
    ROW(29, QuatFromAxisAngle, Quat*, (Quat * out, const Vec3* axis, float angle), (out, axis, angle), NONE,     \
        YES, NONE, NONE)                                                                                         \
    ROW(30, MakeRotationXMat4, Mat4*, (Mat4 * out, float angle), (out, angle), NONE, YES, NONE, OWN)             \
    ROW(31, MakeRotationYMat4, Mat4*, (Mat4 * out, float angle), (out, angle), NONE, YES, NONE, OWN)             \
    ROW(32, MakeRotationZMat4, Mat4*, (Mat4 * out, float angle), (out, angle), NONE, YES, NONE, NONE)            \
    ROW(33, MakeScalingMat4, Mat4*, (Mat4 * out, float sx, float sy, float sz), (out, sx, sy, sz), NONE, YES,    \
        NONE, NONE)                                                                                              \
    ROW(34, TransformPlane, Plane*, (Plane * out, const Plane* p, const Mat4* m), (out, p, m), NONE, YES, NONE,  \
        NONE)                                                                                                    \
    ROW(35, SlerpQuat, Quat*, (Quat * out, const Quat* q1, const Quat* q2, float t), (out, q1, q2, t), NONE,     \
        YES, NONE, NONE)                                                                                         \
    ROW(36, BarycentricQuat, Quat*, (Quat * out, const Quat* q1, const Quat* q2, const Quat* q3, float f, float g), \
        (out, q1, q2, q3, f, g), NONE, YES, NONE, NONE)                                                          \
    ROW(37, TransposeMat4, Mat4*, (Mat4 * out, const Mat4* m), (out, m), NONE, YES, NONE, NONE)                  \
    ROW(38, MakeQuatRotationMat4, Mat4*, (Mat4 * out, const Quat* q), (out, q), NONE, AMD, NONE, NONE)           \
    ROW(39, MakeTransformationMat4, Mat4*,                                                                       \
        (Mat4 * out, const Vec3* scalingCentre, const Quat* scalingRotation, const Vec3* scaling,                \
         const Vec3* rotationCentre, const Quat* rotation, const Vec3* translation),                             \
        (out, scalingCentre, scalingRotation, scaling, rotationCentre, rotation, translation), NONE, AMD, NONE,  \
        NONE)                                                                                                    \
    ROW(40, MakeYawPitchRollMat4, Mat4*, (Mat4 * out, float yaw, float pitch, float roll),                       \
        (out, yaw, pitch, roll), NONE, YES, NONE, NONE)                                                          \
    ROW(41, MakeAffineTransformationMat4, Mat4*,                                                                 \
        (Mat4 * out, float scaling, const Vec3* rotationCentre, const Quat* rotation, const Vec3* translation),   \
        (out, scaling, rotationCentre, rotation, translation), NONE, YES, NONE, NONE)                            \
    ROW(42, MakeAxisRotationMat4, Mat4*, (Mat4 * out, const Vec3* axis, float angle), (out, axis, angle), NONE,  \
        YES, NONE, NONE)                                                                                         \
    ROW(43, SquadQuat, Quat*,                                                                                    \
        (Quat * out, const Quat* q1, const Quat* a, const Quat* b, const Quat* c, float t),                      \
        (out, q1, a, b, c, t), NONE, YES, NONE, NONE)                                                            \
    ROW(44, InvertQuat, Quat*, (Quat * out, const Quat* q), (out, q), NONE, YES, YES, NONE)                      \
    ROW(45, SquadSetupQuat, void,                                                                                \
        (Quat * aOut, Quat * bOut, Quat * cOut, const Quat* q0, const Quat* q1, const Quat* q2, const Quat* q3),  \
        (aOut, bOut, cOut, q0, q1, q2, q3), NONE, YES, NONE, NONE)                                               \
    ROW(46, NormalizeVec2, Vec2*, (Vec2 * out, const Vec2* v), (out, v), NONE, YES, NONE, NONE)                  \
    ROW(47, CatmullRomVec2, Vec2*,                                                                               \
        (Vec2 * out, const Vec2* p0, const Vec2* p1, const Vec2* p2, const Vec2* p3, float s),                   \
        (out, p0, p1, p2, p3, s), NONE, YES, YES, SSE)                                                           \
    ROW(48, BarycentricVec2, Vec2*, (Vec2 * out, const Vec2* a, const Vec2* b, const Vec2* c, float f, float g), \
        (out, a, b, c, f, g), NONE, YES, YES, SSE)                                                               \
    ROW(49, HermiteVec3, Vec3*, (Vec3 * out, const Vec3* p1, const Vec3* t1, const Vec3* p2, const Vec3* t2, float s), \
        (out, p1, t1, p2, t2, s), NONE, YES, YES, SSE)                                                           \
    ROW(50, CatmullRomVec3, Vec3*,                                                                               \
        (Vec3 * out, const Vec3* p0, const Vec3* p1, const Vec3* p2, const Vec3* p3, float s),                   \
        (out, p0, p1, p2, p3, s), NONE, YES, YES, SSE)                                                           \
    ROW(51, BarycentricVec3, Vec3*, (Vec3 * out, const Vec3* a, const Vec3* b, const Vec3* c, float f, float g), \
        (out, a, b, c, f, g), NONE, YES, YES, SSE)                                                               \
    ROW(52, HermiteVec4, Vec4*, (Vec4 * out, const Vec4* p1, const Vec4* t1, const Vec4* p2, const Vec4* t2, float s), \
        (out, p1, t1, p2, t2, s), NONE, YES, YES, SSE)                                                           \
    ROW(53, CatmullRomVec4, Vec4*,                                                                               \
        (Vec4 * out, const Vec4* p0, const Vec4* p1, const Vec4* p2, const Vec4* p3, float s),                   \
        (out, p0, p1, p2, p3, s), NONE, YES, YES, SSE)                                                           \
    ROW(54, BarycentricVec4, Vec4*, (Vec4 * out, const Vec4* a, const Vec4* b, const Vec4* c, float f, float g), \
        (out, a, b, c, f, g), NONE, YES, YES, SSE)                                                               \
    ROW(55, LnQuat, Quat*, (Quat * out, const Quat* q), (out, q), NONE, YES, NONE, NONE)                         \
    ROW(56, ExpQuat, Quat*, (Quat * out, const Quat* q), (out, q), NONE, YES, NONE, NONE)

constexpr int MATH_SLOT_COUNT = 57;

// One slot number per operation: MATH_SLOT_TransformVec2 = 0, and so on.
enum MathSlot : int {
#define ORBIQUE_MATH_SLOT_NUMBER(slot, op, result, params, args, x86, threeDNow, sse, sse2) MATH_SLOT_##op = slot,
    ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_SLOT_NUMBER)
#undef ORBIQUE_MATH_SLOT_NUMBER
};

// An entry of a dispatch table: the address of a routine, stored untyped and called only
// after a cast back to its slot's own type (`MathSlotType_<Op>`).
using MathRoutine = void (*)();

#define ORBIQUE_MATH_SLOT_TYPE(slot, op, result, params, args, x86, threeDNow, sse, sse2) \
    using MathSlotType_##op = result(*) params;
ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_SLOT_TYPE)
#undef ORBIQUE_MATH_SLOT_TYPE

// The forms a family installs, as macros over a table cell: each expands to the address of
// the form, or to nullptr where the family keeps what the slot held before.
#define ORBIQUE_MATH_FORM(op, suffix) reinterpret_cast<MathRoutine>(static_cast<MathSlotType_##op>(&op##suffix))
#define ORBIQUE_MATH_X86_YES(op) ORBIQUE_MATH_FORM(op, X86)
#define ORBIQUE_MATH_X86_NONE(op) nullptr
#if defined(ORBIQUE_NO_3DNOW_FORMS)  // a build without the 3DNow! forms: the family installs nothing
#define ORBIQUE_MATH_3DNOW_YES(op) nullptr
#define ORBIQUE_MATH_3DNOW_AMD(op) nullptr
#define ORBIQUE_MATH_3DNOW_AMD_EXTENSION_AMD(op) nullptr
#else
#define ORBIQUE_MATH_3DNOW_YES(op) ORBIQUE_MATH_FORM(op, ThreeDNow)
#define ORBIQUE_MATH_3DNOW_AMD(op) ORBIQUE_MATH_FORM(op, ThreeDNow)
#define ORBIQUE_MATH_3DNOW_AMD_EXTENSION_AMD(op) ORBIQUE_MATH_FORM(op, ThreeDNowAmd)
#endif
#define ORBIQUE_MATH_3DNOW_AMD_EXTENSION_YES(op) nullptr
#define ORBIQUE_MATH_SSE_YES(op) ORBIQUE_MATH_FORM(op, Sse)
#define ORBIQUE_MATH_SSE_NONE(op) nullptr
#define ORBIQUE_MATH_SSE2_SSE(op) ORBIQUE_MATH_FORM(op, Sse)
#define ORBIQUE_MATH_SSE2_OWN(op) ORBIQUE_MATH_FORM(op, Sse2)
#define ORBIQUE_MATH_SSE2_NONE(op) nullptr

// Declarations of the forms, derived from the same cells: a form is declared only where the
// table says a family has it.
#define ORBIQUE_MATH_DECLARE_YES(op, suffix, result, params) result op##suffix params;
#define ORBIQUE_MATH_DECLARE_NONE(op, suffix, result, params)
#define ORBIQUE_MATH_DECLARE_AMD(op, suffix, result, params) result op##suffix params;
#define ORBIQUE_MATH_DECLARE_SSE(op, suffix, result, params)
#define ORBIQUE_MATH_DECLARE_OWN(op, suffix, result, params) result op##suffix params;
#define ORBIQUE_MATH_DECLARE_AMD_EXTENSION_YES(op, result, params)
#define ORBIQUE_MATH_DECLARE_AMD_EXTENSION_AMD(op, result, params) result op##ThreeDNowAmd params;

// A family's install list: { form for slot 0, form for slot 1, ... }, nullptr where the
// family keeps what the slot holds. FAMILY is X86, 3DNOW, 3DNOW_AMD (the AMD-extension
// forms that replace five of the 3DNow! forms), SSE or SSE2.
#define ORBIQUE_MATH_LIST_X86(slot, op, result, params, args, x86, threeDNow, sse, sse2) ORBIQUE_MATH_X86_##x86(op),
#define ORBIQUE_MATH_LIST_3DNOW(slot, op, result, params, args, x86, threeDNow, sse, sse2) \
    ORBIQUE_MATH_3DNOW_##threeDNow(op),
#define ORBIQUE_MATH_LIST_3DNOW_AMD(slot, op, result, params, args, x86, threeDNow, sse, sse2) \
    ORBIQUE_MATH_3DNOW_AMD_EXTENSION_##threeDNow(op),
#define ORBIQUE_MATH_LIST_SSE(slot, op, result, params, args, x86, threeDNow, sse, sse2) ORBIQUE_MATH_SSE_##sse(op),
#define ORBIQUE_MATH_LIST_SSE2(slot, op, result, params, args, x86, threeDNow, sse, sse2) \
    ORBIQUE_MATH_SSE2_##sse2(op),
#define ORBIQUE_MATH_FAMILY_FORMS(FAMILY) {ORBIQUE_MATH_SLOTS(ORBIQUE_MATH_LIST_##FAMILY)}

// Whether a family has a form of its own in a slot, from the same cells, without naming
// the form (so it can be asked before the family's forms are built): the SSE2 family's
// "as SSE" cells and the 3DNow! family's plain cells are not its own in this sense.
#define ORBIQUE_MATH_OWNS_X86_YES true
#define ORBIQUE_MATH_OWNS_X86_NONE false
#define ORBIQUE_MATH_OWNS_3DNOW_YES true
#define ORBIQUE_MATH_OWNS_3DNOW_AMD true
#define ORBIQUE_MATH_OWNS_3DNOW_AMD_YES false
#define ORBIQUE_MATH_OWNS_3DNOW_AMD_AMD true
#define ORBIQUE_MATH_OWNS_SSE_YES true
#define ORBIQUE_MATH_OWNS_SSE_NONE false
#define ORBIQUE_MATH_OWNS_SSE2_SSE false
#define ORBIQUE_MATH_OWNS_SSE2_OWN true
#define ORBIQUE_MATH_OWNS_SSE2_NONE false
#define ORBIQUE_MATH_OWNS_ROW(slot, op, result, params, args, x86, threeDNow, sse, sse2) \
    {ORBIQUE_MATH_OWNS_X86_##x86, ORBIQUE_MATH_OWNS_3DNOW_##threeDNow, ORBIQUE_MATH_OWNS_3DNOW_AMD_##threeDNow, \
     ORBIQUE_MATH_OWNS_SSE_##sse, ORBIQUE_MATH_OWNS_SSE2_##sse2},

// The slot names, for messages.
#define ORBIQUE_MATH_NAME_ROW(slot, op, result, params, args, x86, threeDNow, sse, sse2) #op,
