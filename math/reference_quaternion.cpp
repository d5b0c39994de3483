// Reference forms of the quaternion and plane operations. A quaternion (x, y, z, w) holds
// the rotation by angle t about the unit axis n as (n sin(t/2), cos(t/2)). Sums and
// products are formed in double precision and rounded once to float; operations defined
// through other operations call them through their entry points. Every input is read
// before an output is written, so outputs may be inputs of the same type.
#include <cmath>

#include "math/math_forms.h"
#include "math/reference_support.h"
#include "math/vector_math.h"

using namespace reference_support;

namespace {

// Squared lengths at or below 2^-63 make a quaternion too short to invert.
constexpr float SMALLEST_INVERTIBLE_NORM = 1.0842022e-19f;
constexpr double SINGLE_EPSILON = 1.1920928955078125e-07;  // 2^-23

double Dot4(const Wide<Quat>& a, const Wide<Quat>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

Quat Negated(const Quat& q) { return {-q.x, -q.y, -q.z, -q.w}; }

// -q when q lies nearer -reference than reference (squared four-component distances;
// equal distances keep the sign), so that an interpolation takes the shorter arc.
Quat OnReferenceSide(const Quat& q, const Quat& reference) {
    const Wide<Quat> a = Widen(q), b = Widen(reference);
    double difference = 0.0, sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        difference += (a[i] - b[i]) * (a[i] - b[i]);
        sum += (a[i] + b[i]) * (a[i] + b[i]);
    }
    return difference > sum ? Negated(q) : q;
}

// The tangent of squad at `middle` toward its neighbours, in the logarithm's space:
// middle x exp(-(ln(middle^-1 x before) + ln(middle^-1 x after)) / 4).
Quat SquadControlPoint(const Quat& middle, const Quat& before, const Quat& after) {
    Quat inverse, towardBefore, towardAfter;
    InvertQuat(&inverse, &middle);
    MultiplyQuat(&towardBefore, &inverse, &before);
    MultiplyQuat(&towardAfter, &inverse, &after);
    LnQuat(&towardBefore, &towardBefore);
    LnQuat(&towardAfter, &towardAfter);
    const Wide<Quat> a = Widen(towardBefore), b = Widen(towardAfter);
    Wide<Quat> sum;
    for (int i = 0; i < 4; ++i) sum[i] = -0.25 * (a[i] + b[i]);
    Quat exponent;
    Store(&exponent, sum);
    ExpQuat(&exponent, &exponent);
    Quat control;
    MultiplyQuat(&control, &middle, &exponent);
    return control;
}

}  // namespace

Quat* MultiplyQuatReference(Quat* out, const Quat* q1, const Quat* q2) {
    // The rotation q1 followed by q2.
    const Wide<Quat> a = Widen(*q1), b = Widen(*q2);
    return Store(out, Wide<Quat>{b[3] * a[0] + b[0] * a[3] + b[1] * a[2] - b[2] * a[1],
                                 b[3] * a[1] - b[0] * a[2] + b[1] * a[3] + b[2] * a[0],
                                 b[3] * a[2] + b[0] * a[1] - b[1] * a[0] + b[2] * a[3],
                                 b[3] * a[3] - b[0] * a[0] - b[1] * a[1] - b[2] * a[2]});
}

Quat* NormalizeQuatReference(Quat* out, const Quat* q) { return NormalizeComponents(out, q, 4); }

Quat* InvertQuatReference(Quat* out, const Quat* q) {
    const Wide<Quat> in = Widen(*q);
    const float n = SquaredLength<Quat>(in, 4);
    if (!(n > SMALLEST_INVERTIBLE_NORM)) return Store(out, Wide<Quat>{});
    // The conjugate, divided by the squared length unless that is already 1.
    const double scale = NearlyEqual(n, 1.0f) ? 1.0 : 1.0 / static_cast<double>(n);
    return Store(out, Wide<Quat>{-in[0] * scale, -in[1] * scale, -in[2] * scale, in[3] * scale});
}

Quat* LnQuatReference(Quat* out, const Quat* q) {
    const Wide<Quat> in = Widen(*q);
    double scale = 1.0;
    if (q->w < 1.0f) {
        const double angle = std::acos(in[3]);
        const float s = static_cast<float>(std::sin(angle));
        if (!NearlyEqual(s, 0.0f)) scale = angle / static_cast<double>(s);
    }
    return Store(out, Wide<Quat>{in[0] * scale, in[1] * scale, in[2] * scale, 0.0});
}

Quat* ExpQuatReference(Quat* out, const Quat* q) {
    // The w of q is ignored.
    const Wide<Quat> in = Widen(*q);
    const float angle = static_cast<float>(std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const double scale = NearlyEqual(s, 0.0f) ? 1.0 : static_cast<double>(s) / angle;
    return Store(out, Wide<Quat>{in[0] * scale, in[1] * scale, in[2] * scale, std::cos(static_cast<double>(angle))});
}

void QuatToAxisAngleReference(const Quat* q, Vec3* axis, float* angle) {
    const Wide<Quat> in = Widen(*q);
    const float n = SquaredLength<Quat>(in, 4);
    // The axis is scaled by the quaternion's length only: for a unit quaternion its length
    // is sin(angle / 2).
    Wide<Vec3> direction = {1.0, 0.0, 0.0};
    double turn = 0.0;
    if (n > SMALLEST_NORMAL_FLOAT) {
        const double inverseLength = 1.0 / std::sqrt(static_cast<double>(n));
        direction = {in[0] * inverseLength, in[1] * inverseLength, in[2] * inverseLength};
        turn = 2.0 * std::acos(in[3]);
    }
    if (axis) Store(axis, direction);
    if (angle) *angle = static_cast<float>(turn);
}

Quat* QuatFromMat4Reference(Quat* out, const Mat4* matrix) {
    // Only the upper 3 x 3 of the matrix is read.
    const Wide<Mat4> wide = Widen(*matrix);
    auto m = [&](int row, int column) { return wide[row * 4 + column]; };
    double q[4];  // x, y, z, w
    const double trace = m(0, 0) + m(1, 1) + m(2, 2);
    if (trace > 0.0) {
        const double w = std::sqrt(trace + 1.0) / 2.0;
        q[0] = (m(1, 2) - m(2, 1)) * 0.25 / w;
        q[1] = (m(2, 0) - m(0, 2)) * 0.25 / w;
        q[2] = (m(0, 1) - m(1, 0)) * 0.25 / w;
        q[3] = w;
    } else {
        // Start from the axis with the largest diagonal excess; on ties the lower wins.
        const double excess[3] = {m(0, 0) - m(1, 1) - m(2, 2), m(1, 1) - m(0, 0) - m(2, 2),
                                  m(2, 2) - m(0, 0) - m(1, 1)};
        int i = excess[1] > excess[0] ? 1 : 0;
        if (excess[2] > excess[i]) i = 2;
        const int j = (i + 1) % 3, k = (j + 1) % 3;
        q[i] = std::sqrt(excess[i] + 1.0) / 2.0;
        q[j] = (m(i, j) + m(j, i)) * 0.25 / q[i];
        q[k] = (m(k, i) + m(i, k)) * 0.25 / q[i];
        q[3] = (m(j, k) - m(k, j)) * 0.25 / q[i];
    }
    return Store(out, Wide<Quat>{q[0], q[1], q[2], q[3]});
}

Quat* QuatFromAxisAngleReference(Quat* out, const Vec3* axis, float angle) {
    Vec3 unit;
    NormalizeVec3(&unit, axis);
    double s, c;
    SinCos(angle / 2.0f, &s, &c);
    return Store(out, Wide<Quat>{unit.x * s, unit.y * s, unit.z * s, c});
}

Quat* QuatFromYawPitchRollReference(Quat* out, float yaw, float pitch, float roll) {
    // Roll about z, then pitch about x, then yaw about y.
    double sy, cy, sp, cp, sr, cr;
    SinCos(yaw / 2.0f, &sy, &cy);
    SinCos(pitch / 2.0f, &sp, &cp);
    SinCos(roll / 2.0f, &sr, &cr);
    return Store(out, Wide<Quat>{cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr,
                                 cy * cp * sr - sy * sp * cr, cy * cp * cr + sy * sp * sr});
}

Quat* SlerpQuatReference(Quat* out, const Quat* q1, const Quat* q2, float t) {
    const Wide<Quat> a = Widen(*q1), b = Widen(*q2);
    // Following the sign of the dot product takes the shorter arc.
    double c = Dot4(a, b);
    const double sign = c < 0.0 ? -1.0 : 1.0;
    c *= sign;
    double k1 = 1.0 - t, k2 = t;  // nearly coinciding: interpolate linearly
    if (1.0 - c > SINGLE_EPSILON) {
        const double angle = std::atan2(std::sqrt(1.0 - c * c), c);
        const double s = std::sin(angle);
        k1 = std::sin((1.0 - t) * angle) / s;
        k2 = std::sin(t * angle) / s;
    }
    Wide<Quat> result;
    for (int i = 0; i < 4; ++i) result[i] = k1 * a[i] + sign * k2 * b[i];
    return Store(out, result);  // not renormalised
}

Quat* SquadQuatReference(Quat* out, const Quat* q1, const Quat* a, const Quat* b, const Quat* c, float t) {
    Quat outer, inner;
    SlerpQuat(&outer, q1, c, t);
    SlerpQuat(&inner, a, b, t);
    return SlerpQuat(out, &outer, &inner, 2.0f * t * (1.0f - t));
}

void SquadSetupQuatReference(Quat* aOut, Quat* bOut, Quat* cOut, const Quat* q0, const Quat* q1, const Quat* q2,
                             const Quat* q3) {
    const Quat second = *q1;
    const Quat first = OnReferenceSide(*q0, second);
    const Quat third = OnReferenceSide(*q2, second);
    const Quat fourth = OnReferenceSide(*q3, third);
    const Quat a = SquadControlPoint(second, first, third);
    const Quat b = SquadControlPoint(third, second, fourth);
    *aOut = a;
    *bOut = b;
    *cOut = third;
}

Quat* BarycentricQuatReference(Quat* out, const Quat* q1, const Quat* q2, const Quat* q3, float f, float g) {
    const float s = f + g;
    if (NearlyEqual(s, 0.0f)) {
        *out = *q1;
        return out;
    }
    Quat towardSecond, towardThird;
    SlerpQuat(&towardSecond, q1, q2, s);
    SlerpQuat(&towardThird, q1, q3, s);
    return SlerpQuat(out, &towardSecond, &towardThird, g / s);
}

Plane* NormalizePlaneReference(Plane* out, const Plane* p) {
    // The length is that of the normal (a, b, c); d is scaled with it.
    return NormalizeComponents(out, p, 3);
}

Vec3* IntersectPlaneLineReference(Vec3* out, const Plane* plane, const Vec3* p1, const Vec3* p2) {
    const Wide<Plane> p = Widen(*plane);
    const Wide<Vec3> start = Widen(*p1), end = Widen(*p2);
    const double d1 = p[0] * start[0] + p[1] * start[1] + p[2] * start[2];
    const double d2 = p[0] * end[0] + p[1] * end[1] + p[2] * end[2];
    // A line parallel to the plane has no intersection; out is left as it was.
    if (d1 - d2 == 0.0) return nullptr;
    const float t = static_cast<float>((d1 + p[3]) / (d1 - d2));
    if (!std::isfinite(t)) return nullptr;
    // The line is unbounded: t may lie outside 0..1.
    Wide<Vec3> point;
    for (int i = 0; i < 3; ++i) point[i] = start[i] + t * (end[i] - start[i]);
    return Store(out, point);
}

Plane* PlaneFromPointNormalReference(Plane* out, const Vec3* point, const Vec3* normal) {
    // The normal is taken as it is, not normalised.
    const Wide<Vec3> q = Widen(*point), n = Widen(*normal);
    return Store(out, Wide<Plane>{n[0], n[1], n[2], -(q[0] * n[0] + q[1] * n[1] + q[2] * n[2])});
}

Plane* PlaneFromPointsReference(Plane* out, const Vec3* p1, const Vec3* p2, const Vec3* p3) {
    const Wide<Vec3> a = Widen(*p1), b = Widen(*p2), c = Widen(*p3);
    const double u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double v[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
    Vec3 normal;
    Store(&normal, Wide<Vec3>{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]});
    // Collinear points give the zero normal and d = 0.
    NormalizeVec3(&normal, &normal);
    const Wide<Vec3> n = Widen(normal);
    return Store(out, Wide<Plane>{n[0], n[1], n[2], -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2])});
}

Plane* TransformPlaneReference(Plane* out, const Plane* p, const Mat4* m) {
    // (a, b, c, d) x m as a row 4-vector; moving a plane by M takes m = transpose(inverse(M)).
    const Wide<Plane> in = Widen(*p);
    const Wide<Mat4> matrix = Widen(*m);
    Wide<Plane> result;
    for (int j = 0; j < 4; ++j)
        result[j] = in[0] * matrix[j] + in[1] * matrix[4 + j] + in[2] * matrix[8 + j] + in[3] * matrix[12 + j];
    return Store(out, result);
}
