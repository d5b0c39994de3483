// Helpers of the reference forms. The reference forms compute in double precision and round
// each result once to float, as the x87 unit does in its extended precision; these helpers
// move the float records to and from arrays of doubles.
#pragma once

#include <array>
#include <cmath>
#include <cstring>

#include "math/vector_math.h"

namespace reference_support {

// The smallest normal float, 2^-126: squared lengths at or below it count as zero.
constexpr float SMALLEST_NORMAL_FLOAT = 1.17549435e-38f;

template <typename Record>
constexpr int COMPONENTS = sizeof(Record) / sizeof(float);

template <typename Record>
using Wide = std::array<double, COMPONENTS<Record>>;

// The components of a vector, quaternion, plane or matrix, in memory order, as doubles.
template <typename Record>
Wide<Record> Widen(const Record& record) {
    float components[COMPONENTS<Record>];
    std::memcpy(components, &record, sizeof(components));
    Wide<Record> wide;
    for (int i = 0; i < COMPONENTS<Record>; ++i) wide[i] = components[i];
    return wide;
}

// Rounds every component once to float and stores the whole record.
template <typename Record>
Record* Store(Record* out, const Wide<Record>& wide) {
    float components[COMPONENTS<Record>];
    for (int i = 0; i < COMPONENTS<Record>; ++i) components[i] = static_cast<float>(wide[i]);
    std::memcpy(out, components, sizeof(components));
    return out;
}

// The sum of the squares of the first `count` components, rounded to float.
template <typename Record>
float SquaredLength(const Wide<Record>& wide, int count) {
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += wide[i] * wide[i];
    return static_cast<float>(sum);
}

// The normalisation shared by vectors, quaternions and planes: s is the sum of the squares
// of the first `lengthCount` components rounded to float; an s within 2^-23 of 1 copies the
// record, an s above 2^-126 scales every component by 1/sqrt(s), anything else (zero, too
// short, not a number) gives zeros. The output may be the input.
template <typename Record>
Record* NormalizeComponents(Record* out, const Record* in, int lengthCount) {
    const Record value = *in;
    const Wide<Record> wide = Widen(value);
    const float s = SquaredLength<Record>(wide, lengthCount);
    if (NearlyEqual(s, 1.0f)) {
        if (out != in) *out = value;
        return out;
    }
    Wide<Record> result{};
    if (s > SMALLEST_NORMAL_FLOAT) {
        const double inverseLength = 1.0 / std::sqrt(static_cast<double>(s));
        for (int i = 0; i < COMPONENTS<Record>; ++i) result[i] = wide[i] * inverseLength;
    }
    return Store(out, result);
}

// Sine and cosine of the single-precision angle, computed together.
inline void SinCos(float angle, double* s, double* c) {
    *s = std::sin(static_cast<double>(angle));
    *c = std::cos(static_cast<double>(angle));
}

}  // namespace reference_support
