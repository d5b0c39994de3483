// The PNG decoder's row routines: each processor form of undoing a filter against the scalar
// form, which the decoder tests hold against libpng.
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "decoder_fixtures.h"
#include "texture/decoders/png_rows.h"

using namespace fixtures;

TEST(PngRows, ProcessorFormsUndoEveryFilterAsTheScalarFormDoes) {
    std::mt19937 random(3);
    // Samples of any value, and samples of few values, where the Paeth filter's neighbours
    // often tie and sums wrap around.
    const std::function<BYTE()> samples[] = {
        [&random] { return BYTE(random()); },
        [&random] { return BYTE(random() % 2 ? random() % 3 : 253 + random() % 3); },
    };
    for (const std::function<BYTE()>& sample : samples) {
        for (unsigned pixelBytes = 1; pixelBytes <= 4; ++pixelBytes) {
            for (unsigned width : {1u, 2u, 5u, 6u, 31u}) {
                for (BYTE filter = png_rows::FILTER_NONE; filter <= png_rows::FILTER_PAETH; ++filter) {
                    SCOPED_TRACE(testing::Message() << pixelBytes << " bytes a pixel, width " << width
                                                    << ", filter " << int(filter));
                    const std::size_t bytes = std::size_t{width} * pixelBytes;
                    Bytes prior(bytes), row(bytes);
                    for (BYTE& b : prior) b = sample();
                    for (BYTE& b : row) b = sample();
                    Bytes scalar = row;
                    png_rows::UnfilterScalar(filter, scalar.data(), prior.data(), bytes, pixelBytes);
                    Bytes chosen = row;
                    png_rows::Unfilter(filter, chosen.data(), prior.data(), bytes, pixelBytes);
                    EXPECT_EQ(scalar, chosen);
                    Bytes sse2 = row;
                    if (png_rows::UnfilterSse2(filter, sse2.data(), prior.data(), bytes, pixelBytes)) {
                        EXPECT_EQ(scalar, sse2);
                    }
                }
            }
        }
    }
}
