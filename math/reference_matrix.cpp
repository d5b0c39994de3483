// Reference forms of the matrix operations: products, transposes, the determinant and the
// inverse, and the builders of scaling, translation, rotation, composite, shadow and
// reflection matrices. Sums and products are formed in double precision and rounded once
// to float. Builders that are defined through other operations call them through their
// entry points, so they follow whatever forms the dispatch table holds.
#include <cmath>
#include <optional>

#include "math/math_forms.h"
#include "math/reference_support.h"
#include "math/vector_math.h"

using namespace reference_support;

namespace {

using WideMat4 = Wide<Mat4>;

double At(const WideMat4& m, int row, int column) { return m[row * 4 + column]; }

// The product a x b, each element a four-term sum rounded once.
Mat4 Product(const Mat4& a, const Mat4& b) {
    const WideMat4 left = Widen(a), right = Widen(b);
    WideMat4 product;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            product[i * 4 + j] = At(left, i, 0) * At(right, 0, j) + At(left, i, 1) * At(right, 1, j) +
                                 At(left, i, 2) * At(right, 2, j) + At(left, i, 3) * At(right, 3, j);
    Mat4 result;
    return *Store(&result, product);
}

// A rotation that turns axis `from` toward axis `toward` (0 x, 1 y, 2 z) for row vectors:
// c on both diagonal places, s where `from` meets `toward` and -s in the mirrored place.
Mat4* MakePlaneRotation(Mat4* out, float angle, int from, int toward) {
    double s, c;
    SinCos(angle, &s, &c);
    MakeIdentityMat4(out);
    out->m[from][from] = static_cast<float>(c);
    out->m[from][toward] = static_cast<float>(s);
    out->m[toward][from] = static_cast<float>(-s);
    out->m[toward][toward] = static_cast<float>(c);
    return out;
}

// The sixteen cofactors of m, transposed (the adjugate), and the determinant. Each 2 x 2
// minor of rows 1-2 and of rows 3-4 is rounded to float first; the determinant is the
// expansion along the first row, which needs the minors of the lower rows only.
struct Adjugate {
    float element[4][4];
    float determinant;
};

Adjugate MakeAdjugate(const Mat4& matrix) {
    const WideMat4 m = Widen(matrix);
    auto a = [&](int row, int column) { return At(m, row, column); };
    auto minor = [&](int top, int left, int right) {
        return static_cast<double>(static_cast<float>(a(top, left) * a(top + 1, right) -
                                                      a(top + 1, left) * a(top, right)));
    };
    // Upper minors s (rows 1-2) and lower minors c (rows 3-4), by column pair.
    const double s0 = minor(0, 0, 1), s1 = minor(0, 0, 2), s2 = minor(0, 0, 3);
    const double s3 = minor(0, 1, 2), s4 = minor(0, 1, 3), s5 = minor(0, 2, 3);
    const double c0 = minor(2, 0, 1), c1 = minor(2, 0, 2), c2 = minor(2, 0, 3);
    const double c3 = minor(2, 1, 2), c4 = minor(2, 1, 3), c5 = minor(2, 2, 3);
    const double adjugate[4][4] = {
        {a(1, 1) * c5 - a(1, 2) * c4 + a(1, 3) * c3, -a(0, 1) * c5 + a(0, 2) * c4 - a(0, 3) * c3,
         a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3, -a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3},
        {-a(1, 0) * c5 + a(1, 2) * c2 - a(1, 3) * c1, a(0, 0) * c5 - a(0, 2) * c2 + a(0, 3) * c1,
         -a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1, a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1},
        {a(1, 0) * c4 - a(1, 1) * c2 + a(1, 3) * c0, -a(0, 0) * c4 + a(0, 1) * c2 - a(0, 3) * c0,
         a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0, -a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0},
        {-a(1, 0) * c3 + a(1, 1) * c1 - a(1, 2) * c0, a(0, 0) * c3 - a(0, 1) * c1 + a(0, 2) * c0,
         -a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0, a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0},
    };
    Adjugate result;
    double determinant = 0.0;
    for (int i = 0; i < 4; ++i) {
        const float cofactor = static_cast<float>(adjugate[i][0]);
        determinant += a(0, i) * cofactor;
        for (int j = 0; j < 4; ++j) result.element[i][j] = static_cast<float>(adjugate[i][j]);
    }
    result.determinant = static_cast<float>(determinant);
    return result;
}

// Adds `offset` (or its negation) to the fourth row, where a row-vector matrix keeps its
// translation.
void AddToTranslation(Mat4* matrix, const Vec3& offset, float sign) {
    matrix->m41 = static_cast<float>(matrix->m41 + sign * static_cast<double>(offset.x));
    matrix->m42 = static_cast<float>(matrix->m42 + sign * static_cast<double>(offset.y));
    matrix->m43 = static_cast<float>(matrix->m43 + sign * static_cast<double>(offset.z));
}

// The rotation part shared by the composite builders: about the origin, or about a centre
// by moving the centre to the origin first and back afterwards.
void ApplyRotation(Mat4* matrix, const std::optional<Vec3>& centre, const Quat& rotation) {
    Mat4 turn;
    MakeQuatRotationMat4(&turn, &rotation);
    if (centre) AddToTranslation(matrix, *centre, -1.0f);
    MultiplyMat4(matrix, matrix, &turn);
    if (centre) AddToTranslation(matrix, *centre, 1.0f);
}

template <typename Record>
std::optional<Record> Optional(const Record* pointer) {
    return pointer ? std::optional<Record>(*pointer) : std::nullopt;
}

}  // namespace

Mat4* MultiplyMat4Reference(Mat4* out, const Mat4* a, const Mat4* b) {
    // The product goes into a temporary first, so out may be a, b or both.
    *out = Product(*a, *b);
    return out;
}

Mat4* MultiplyTransposeMat4Reference(Mat4* out, const Mat4* a, const Mat4* b) {
    const Mat4 product = Product(*a, *b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[j][i] = product.m[i][j];
    return out;
}

Mat4* TransposeMat4Reference(Mat4* out, const Mat4* m) {
    // The six pairs off the diagonal are swapped through temporaries, so out may be m.
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            const float upper = m->m[i][j], lower = m->m[j][i];
            out->m[i][j] = lower;
            out->m[j][i] = upper;
        }
        if (out != m) out->m[i][i] = m->m[i][i];
    }
    return out;
}

float DeterminantMat4Reference(const Mat4* m) { return MakeAdjugate(*m).determinant; }

Mat4* InvertMat4Reference(Mat4* out, float* determinant, const Mat4* m) {
    const Adjugate adjugate = MakeAdjugate(*m);
    if (determinant) *determinant = adjugate.determinant;
    // No usable inverse when 1/det is not finite: det is 0, so small that 1/det overflows,
    // or not a number. The output is then left as it was.
    const float inverse = static_cast<float>(1.0 / static_cast<double>(adjugate.determinant));
    if (!std::isfinite(inverse)) return nullptr;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = static_cast<float>(static_cast<double>(adjugate.element[i][j]) * inverse);
    return out;
}

Mat4* MakeScalingMat4Reference(Mat4* out, float sx, float sy, float sz) {
    MakeIdentityMat4(out);
    out->m11 = sx;
    out->m22 = sy;
    out->m33 = sz;
    return out;
}

Mat4* MakeTranslationMat4Reference(Mat4* out, float x, float y, float z) {
    MakeIdentityMat4(out);
    out->m41 = x;
    out->m42 = y;
    out->m43 = z;
    return out;
}

Mat4* MakeRotationXMat4Reference(Mat4* out, float angle) { return MakePlaneRotation(out, angle, 1, 2); }
Mat4* MakeRotationYMat4Reference(Mat4* out, float angle) { return MakePlaneRotation(out, angle, 2, 0); }
Mat4* MakeRotationZMat4Reference(Mat4* out, float angle) { return MakePlaneRotation(out, angle, 0, 1); }

Mat4* MakeAxisRotationMat4Reference(Mat4* out, const Vec3* axis, float angle) {
    // Any non-zero length serves; a zero axis leaves c on the diagonal.
    Vec3 unit;
    NormalizeVec3(&unit, axis);
    double s, c;
    SinCos(angle, &s, &c);
    const double d = 1.0 - c;
    const double x = unit.x, y = unit.y, z = unit.z;
    const WideMat4 rotation = {
        d * x * x + c,     d * x * y + z * s, d * x * z - y * s, 0.0,
        d * x * y - z * s, d * y * y + c,     d * y * z + x * s, 0.0,
        d * x * z + y * s, d * y * z - x * s, d * z * z + c,     0.0,
        0.0,               0.0,               0.0,               1.0,
    };
    return Store(out, rotation);
}

Mat4* MakeQuatRotationMat4Reference(Mat4* out, const Quat* q) {
    // q is taken as it is, not normalised first.
    const double x = q->x, y = q->y, z = q->z, w = q->w;
    const WideMat4 rotation = {
        1.0 - 2.0 * y * y - 2.0 * z * z, 2.0 * x * y + 2.0 * z * w,       2.0 * x * z - 2.0 * y * w,       0.0,
        2.0 * x * y - 2.0 * z * w,       1.0 - 2.0 * x * x - 2.0 * z * z, 2.0 * y * z + 2.0 * x * w,       0.0,
        2.0 * x * z + 2.0 * y * w,       2.0 * y * z - 2.0 * x * w,       1.0 - 2.0 * x * x - 2.0 * y * y, 0.0,
        0.0,                             0.0,                             0.0,                             1.0,
    };
    return Store(out, rotation);
}

Mat4* MakeYawPitchRollMat4Reference(Mat4* out, float yaw, float pitch, float roll) {
    Quat rotation;
    QuatFromYawPitchRoll(&rotation, yaw, pitch, roll);
    return MakeQuatRotationMat4(out, &rotation);
}

Mat4* MakeTransformationMat4Reference(Mat4* out, const Vec3* scalingCentre, const Quat* scalingRotation,
                                      const Vec3* scaling, const Vec3* rotationCentre, const Quat* rotation,
                                      const Vec3* translation) {
    const std::optional<Vec3> sc = Optional(scalingCentre), s = Optional(scaling), rc = Optional(rotationCentre),
                              t = Optional(translation);
    const std::optional<Quat> sr = Optional(scalingRotation), r = Optional(rotation);

    // Scaling part: about the axes of sr and, with sr, about the centre sc.
    Mat4 result;
    if (!s) {
        MakeIdentityMat4(&result);
    } else if (!sr) {
        MakeScalingMat4(&result, s->x, s->y, s->z);
    } else {
        Mat4 turn, turnBack, stretch;
        MakeQuatRotationMat4(&turn, &*sr);
        TransposeMat4(&turnBack, &turn);
        MakeScalingMat4(&stretch, s->x, s->y, s->z);
        if (sc) {
            MakeTranslationMat4(&result, -sc->x, -sc->y, -sc->z);
            MultiplyMat4(&result, &result, &turnBack);
        } else {
            result = turnBack;
        }
        MultiplyMat4(&result, &result, &stretch);
        MultiplyMat4(&result, &result, &turn);
        if (sc) AddToTranslation(&result, *sc, 1.0f);
    }
    if (r) ApplyRotation(&result, rc, *r);
    if (t) AddToTranslation(&result, *t, 1.0f);
    *out = result;
    return out;
}

Mat4* MakeAffineTransformationMat4Reference(Mat4* out, float scaling, const Vec3* rotationCentre,
                                            const Quat* rotation, const Vec3* translation) {
    const std::optional<Vec3> rc = Optional(rotationCentre), t = Optional(translation);
    const std::optional<Quat> r = Optional(rotation);
    Mat4 result;
    MakeScalingMat4(&result, scaling, scaling, scaling);
    if (r) ApplyRotation(&result, rc, *r);
    if (t) AddToTranslation(&result, *t, 1.0f);
    *out = result;
    return out;
}

Mat4* MakeShadowMat4Reference(Mat4* out, const Vec4* light, const Plane* plane) {
    Plane unit;
    NormalizePlane(&unit, plane);
    const Wide<Plane> p = Widen(unit);
    const Wide<Vec4> l = Widen(*light);
    const double dot = p[0] * l[0] + p[1] * l[1] + p[2] * l[2] + p[3] * l[3];
    // Rows follow the plane's a, b, c, d; columns the light's x, y, z, w.
    WideMat4 shadow;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) shadow[i * 4 + j] = (i == j ? dot : 0.0) - p[i] * l[j];
    return Store(out, shadow);
}

Mat4* MakeReflectionMat4Reference(Mat4* out, const Plane* plane) {
    Plane unit;
    NormalizePlane(&unit, plane);
    const Wide<Plane> p = Widen(unit);
    WideMat4 reflection{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) reflection[i * 4 + j] = (i == j ? 1.0 : 0.0) - 2.0 * p[i] * p[j];
        reflection[12 + i] = -2.0 * p[3] * p[i];
    }
    reflection[15] = 1.0;
    return Store(out, reflection);
}
