// SSE forms of the vector normalisations and the four-dimensional cross product (slots 7, 8
// and 16).
#include "math/math_forms.h"
#include "math/simd_common.h"
#include "math/simd_shared_forms.h"

Vec3* NormalizeVec3Sse(Vec3* out, const Vec3* v) { return NormalizeVec3Simd(out, v); }

// Zero when the squared length is at most 2^-126, infinite or not a number; an already-unit
// vector is scaled like any other.
Vec4* NormalizeVec4Sse(Vec4* out, const Vec4* v) {
    const __m128 vector = Load(v);
    Store(out, ScaleToUnit(vector, Dot(vector, vector)));
    return out;
}

Vec4* CrossVec4Sse(Vec4* out, const Vec4* u, const Vec4* v, const Vec4* w) { return CrossVec4Simd(out, u, v, w); }
