// The operations with a single form: the look-at and orthographic builders, the identity
// and the unit-length test. The look-at builder normalises through the dispatched entry point.
#include "math/vector_math.h"

namespace {

constexpr float SINGLE_EPSILON = 1.1920929e-07f;  // 2^-23

Vec3 Subtract(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

bool NearlyEqual(float a, float b) {
    const float difference = a - b;
    // A difference that is not a number fails both comparisons.
    return difference >= -SINGLE_EPSILON && difference <= SINGLE_EPSILON;
}

Mat4* MakeIdentityMat4(Mat4* out) {
    *out = Mat4{};
    out->m11 = out->m22 = out->m33 = out->m44 = 1.0f;
    return out;
}

Mat4* MakeLookAtLeftMat4(Mat4* out, const Vec3* eye, const Vec3* at, const Vec3* up) {
    // Read every input before writing: out is a matrix, but the vectors may live anywhere.
    const Vec3 eyePoint = *eye;
    Vec3 zaxis = Subtract(*at, eyePoint);
    NormalizeVec3(&zaxis, &zaxis);
    Vec3 xaxis = Cross(*up, zaxis);
    NormalizeVec3(&xaxis, &xaxis);
    const Vec3 yaxis = Cross(zaxis, xaxis);  // unit already when the other two are

    out->m11 = xaxis.x;
    out->m12 = yaxis.x;
    out->m13 = zaxis.x;
    out->m14 = 0.0f;
    out->m21 = xaxis.y;
    out->m22 = yaxis.y;
    out->m23 = zaxis.y;
    out->m24 = 0.0f;
    out->m31 = xaxis.z;
    out->m32 = yaxis.z;
    out->m33 = zaxis.z;
    out->m34 = 0.0f;
    out->m41 = -Dot(xaxis, eyePoint);
    out->m42 = -Dot(yaxis, eyePoint);
    out->m43 = -Dot(zaxis, eyePoint);
    out->m44 = 1.0f;
    return out;
}

Mat4* MakeOrthoLeftMat4(Mat4* out, float w, float h, float zn, float zf) {
    // Zero extents are not guarded against: they give infinities, as callers expect.
    MakeIdentityMat4(out);
    out->m11 = 2.0f / w;
    out->m22 = 2.0f / h;
    out->m33 = 1.0f / (zf - zn);
    out->m43 = -zn * out->m33;
    return out;
}
