// Reference forms of the vector operations: transformation by a matrix as a point, as a
// homogeneous coordinate or as a direction; normalisation; the Hermite, Catmull-Rom and
// barycentric interpolations; the four-dimensional cross product; and the projection of a
// point to a viewport and back. Every input is read before the output is written, so the
// output may be an input of the same type.
#include "math/math_forms.h"
#include "math/reference_support.h"
#include "math/vector_math.h"

using namespace reference_support;

namespace {

// (x, y, z, w) x m over the first `count` components of the row vector, with `w` standing
// in for the fourth: 1 for a point, 0 for a direction. Components past `count` are 0.
Wide<Vec4> RowTimesMatrix(const double* row, int count, double w, const Mat4& matrix) {
    const Wide<Mat4> m = Widen(matrix);
    Wide<Vec4> result;
    for (int j = 0; j < 4; ++j) {
        double sum = w * m[12 + j];
        for (int i = 0; i < count; ++i) sum += row[i] * m[i * 4 + j];
        result[j] = sum;
    }
    return result;
}

template <typename Record>
Vec4* TransformToVec4(Vec4* out, const Record* v, int count, double w, const Mat4* m) {
    return Store(out, RowTimesMatrix(Widen(*v).data(), count, w, *m));
}

// The point times m, divided by w' unless w' is within 2^-23 of 1. A w' of 0 is not
// guarded against and gives infinities.
template <typename Record>
Record* TransformCoordinates(Record* out, const Record* v, const Mat4* m) {
    const Wide<Vec4> transformed = RowTimesMatrix(Widen(*v).data(), COMPONENTS<Record>, 1.0, *m);
    const float w = static_cast<float>(transformed[3]);
    const double scale = NearlyEqual(w, 1.0f) ? 1.0 : 1.0 / static_cast<double>(w);
    Wide<Record> result;
    for (int i = 0; i < COMPONENTS<Record>; ++i) result[i] = transformed[i] * scale;
    return Store(out, result);
}

template <typename Record>
Record* Hermite(Record* out, const Record* p1, const Record* t1, const Record* p2, const Record* t2, float s) {
    const double s1 = s, s2 = s1 * s1, s3 = s2 * s1;
    const double h1 = 2.0 * s3 - 3.0 * s2 + 1.0, h2 = s3 - 2.0 * s2 + s1, h3 = -2.0 * s3 + 3.0 * s2,
                 h4 = s3 - s2;
    const Wide<Record> a = Widen(*p1), b = Widen(*t1), c = Widen(*p2), d = Widen(*t2);
    Wide<Record> result;
    for (int i = 0; i < COMPONENTS<Record>; ++i) result[i] = h1 * a[i] + h2 * b[i] + h3 * c[i] + h4 * d[i];
    return Store(out, result);
}

template <typename Record>
Record* CatmullRom(Record* out, const Record* p0, const Record* p1, const Record* p2, const Record* p3,
                   float s) {
    const double s1 = s, s2 = s1 * s1, s3 = s2 * s1;
    const double k0 = -s3 + 2.0 * s2 - s1, k1 = 3.0 * s3 - 5.0 * s2 + 2.0, k2 = -3.0 * s3 + 4.0 * s2 + s1,
                 k3 = s3 - s2;
    const Wide<Record> a = Widen(*p0), b = Widen(*p1), c = Widen(*p2), d = Widen(*p3);
    Wide<Record> result;
    for (int i = 0; i < COMPONENTS<Record>; ++i)
        result[i] = 0.5 * (k0 * a[i] + k1 * b[i] + k2 * c[i] + k3 * d[i]);
    return Store(out, result);
}

template <typename Record>
Record* Barycentric(Record* out, const Record* a, const Record* b, const Record* c, float f, float g) {
    const Wide<Record> first = Widen(*a), second = Widen(*b), third = Widen(*c);
    Wide<Record> result;
    for (int i = 0; i < COMPONENTS<Record>; ++i)
        result[i] = first[i] + f * (second[i] - first[i]) + g * (third[i] - first[i]);
    return Store(out, result);
}

// world x view x projection, leaving out the null ones; `combined` receives the product.
// Returns how many matrices took part (0: combined is the identity).
int CombineTransforms(Mat4* combined, const Mat4* projection, const Mat4* view, const Mat4* world) {
    MakeIdentityMat4(combined);
    int count = 0;
    for (const Mat4* matrix : {world, view, projection}) {
        if (!matrix) continue;
        if (count == 0)
            *combined = *matrix;
        else
            MultiplyMat4(combined, combined, matrix);
        ++count;
    }
    return count;
}

}  // namespace

Vec4* TransformVec2Reference(Vec4* out, const Vec2* v, const Mat4* m) { return TransformToVec4(out, v, 2, 1.0, m); }
Vec4* TransformVec3Reference(Vec4* out, const Vec3* v, const Mat4* m) { return TransformToVec4(out, v, 3, 1.0, m); }
Vec4* TransformVec4Reference(Vec4* out, const Vec4* v, const Mat4* m) {
    const Wide<Vec4> row = Widen(*v);
    return Store(out, RowTimesMatrix(row.data(), 3, row[3], *m));
}

Vec2* TransformCoordVec2Reference(Vec2* out, const Vec2* v, const Mat4* m) { return TransformCoordinates(out, v, m); }
Vec3* TransformCoordVec3Reference(Vec3* out, const Vec3* v, const Mat4* m) { return TransformCoordinates(out, v, m); }

Vec2* TransformNormalVec2Reference(Vec2* out, const Vec2* v, const Mat4* m) {
    // Only the upper 2 x 2 of m takes part.
    const Wide<Vec4> transformed = RowTimesMatrix(Widen(*v).data(), 2, 0.0, *m);
    return Store(out, Wide<Vec2>{transformed[0], transformed[1]});
}

Vec3* TransformNormalVec3Reference(Vec3* out, const Vec3* v, const Mat4* m) {
    const Wide<Vec4> transformed = RowTimesMatrix(Widen(*v).data(), 3, 0.0, *m);
    return Store(out, Wide<Vec3>{transformed[0], transformed[1], transformed[2]});
}

Vec2* NormalizeVec2Reference(Vec2* out, const Vec2* v) { return NormalizeComponents(out, v, 2); }
Vec3* NormalizeVec3Reference(Vec3* out, const Vec3* v) { return NormalizeComponents(out, v, 3); }
Vec4* NormalizeVec4Reference(Vec4* out, const Vec4* v) { return NormalizeComponents(out, v, 4); }

Vec2* HermiteVec2Reference(Vec2* out, const Vec2* p1, const Vec2* t1, const Vec2* p2, const Vec2* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}
Vec3* HermiteVec3Reference(Vec3* out, const Vec3* p1, const Vec3* t1, const Vec3* p2, const Vec3* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}
Vec4* HermiteVec4Reference(Vec4* out, const Vec4* p1, const Vec4* t1, const Vec4* p2, const Vec4* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}

Vec2* CatmullRomVec2Reference(Vec2* out, const Vec2* p0, const Vec2* p1, const Vec2* p2, const Vec2* p3, float s) {
    return CatmullRom(out, p0, p1, p2, p3, s);
}
Vec3* CatmullRomVec3Reference(Vec3* out, const Vec3* p0, const Vec3* p1, const Vec3* p2, const Vec3* p3, float s) {
    return CatmullRom(out, p0, p1, p2, p3, s);
}
Vec4* CatmullRomVec4Reference(Vec4* out, const Vec4* p0, const Vec4* p1, const Vec4* p2, const Vec4* p3, float s) {
    return CatmullRom(out, p0, p1, p2, p3, s);
}

Vec2* BarycentricVec2Reference(Vec2* out, const Vec2* a, const Vec2* b, const Vec2* c, float f, float g) {
    return Barycentric(out, a, b, c, f, g);
}
Vec3* BarycentricVec3Reference(Vec3* out, const Vec3* a, const Vec3* b, const Vec3* c, float f, float g) {
    return Barycentric(out, a, b, c, f, g);
}
Vec4* BarycentricVec4Reference(Vec4* out, const Vec4* a, const Vec4* b, const Vec4* c, float f, float g) {
    return Barycentric(out, a, b, c, f, g);
}

Vec4* CrossVec4Reference(Vec4* out, const Vec4* u, const Vec4* v, const Vec4* w) {
    const Wide<Vec4> p = Widen(*u), q = Widen(*v), r = Widen(*w);
    const double a = q[0] * r[1] - q[1] * r[0], b = q[0] * r[2] - q[2] * r[0], c = q[0] * r[3] - q[3] * r[0],
                 d = q[1] * r[2] - q[2] * r[1], e = q[1] * r[3] - q[3] * r[1], f = q[2] * r[3] - q[3] * r[2];
    return Store(out, Wide<Vec4>{p[1] * f - p[2] * e + p[3] * d, -p[0] * f + p[2] * c - p[3] * b,
                                 p[0] * e - p[1] * c + p[3] * a, -p[0] * d + p[1] * b - p[2] * a});
}

Vec3* ProjectVec3Reference(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
                           const Mat4* view, const Mat4* world) {
    Mat4 combined;
    CombineTransforms(&combined, projection, view, world);
    Vec3 projected;
    TransformCoordVec3(&projected, v, &combined);
    if (viewport) {
        // The viewport's integers are unsigned.
        const double x = viewport->X, y = viewport->Y, width = viewport->Width, height = viewport->Height;
        const double minZ = viewport->MinZ, maxZ = viewport->MaxZ;
        projected = {static_cast<float>(x + width * (projected.x + 1.0) * 0.5),
                     static_cast<float>(y + height * (1.0 - projected.y) * 0.5),
                     static_cast<float>(minZ + projected.z * (maxZ - minZ))};
    }
    *out = projected;
    return out;
}

Vec3* UnprojectVec3Reference(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
                             const Mat4* view, const Mat4* world) {
    // A product without an inverse is used as it is: the result is then defined (if not
    // meaningful) whichever matrices were given.
    Mat4 combined, inverse;
    if (CombineTransforms(&combined, projection, view, world) > 0 && InvertMat4(&inverse, nullptr, &combined))
        combined = inverse;
    Vec3 point = *v;
    if (viewport) {
        const double x = viewport->X, y = viewport->Y, width = viewport->Width, height = viewport->Height;
        const double minZ = viewport->MinZ, maxZ = viewport->MaxZ;
        point = {static_cast<float>(2.0 * (point.x - x) / width - 1.0),
                 static_cast<float>(-(2.0 * (point.y - y) / height - 1.0)),
                 static_cast<float>((point.z - minZ) / (maxZ - minZ))};
    }
    TransformCoordVec3(out, &point, &combined);
    return out;
}
