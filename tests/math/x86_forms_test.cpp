// The x86 family's normalisation: its reciprocal-square-root table over every segment.
// (The comparison of all x86 forms with the reference forms is in math_harness_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "math/math_forms.h"
#include "tests/math/math_harness.h"

namespace {

using X86FormsTest = math_harness::MathFormTest;

TEST_F(X86FormsTest, NormalizeVec3StaysWithinTheTableErrorInEverySegment) {
    // Squared lengths at eight points of each of the 256 mantissa segments, under even and
    // odd exponents (the two halves of the table), small, near 1 and large, and denormal.
    double worst = 0;
    for (int exponent : {-140, -127, -126, -41, -40, -1, 0, 1, 2, 60, 61, 125}) {
        for (int segment = 0; segment < 256; ++segment) {
            for (int point = 0; point < 8; ++point) {
                const double target = std::ldexp(1.0 + (segment + point / 8.0 + 1.0 / 16) / 256.0, exponent);
                const Vec3 v{0, static_cast<float>(std::sqrt(target)), 0};
                const double s = static_cast<float>(static_cast<double>(v.y) * v.y);
                if (std::fabs(s - 1.0) <= 1e-5) continue;  // copied, not scaled
                Vec3 out;
                NormalizeVec3X86(&out, &v);
                const double error = std::fabs(out.y / (v.y / std::sqrt(s)) - 1.0);
                worst = std::max(worst, error);
                ASSERT_LT(error, 1.5e-6) << "s = " << s;
            }
        }
    }
    std::ostringstream text;
    text << worst;
    RecordProperty("worst relative error", text.str());
}

}  // namespace
