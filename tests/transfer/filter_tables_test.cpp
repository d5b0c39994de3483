// The linear taps and triangle weight lists, checked as dense weight matrices, and the
// gathered form of the triangle weights against the scatter it replaces.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <random>
#include <vector>

#include "transfer/resample_filters.h"

namespace {

// weights[u][j]: the weight of source pixel j in destination pixel u.
std::vector<std::vector<float>> DenseTriangle(std::uint32_t source, std::uint32_t destination, int wrap) {
    // One weight list per source pixel, in source order; each pair names a destination pixel and
    // the weight that this source pixel gives it.
    auto lists = BuildTriangleWeights(source, destination, wrap);
    EXPECT_NE(lists, nullptr);
    // Zero-filled at destination × source, so a failed build still returns a matrix of the right
    // shape.
    std::vector<std::vector<float>> weights(destination, std::vector<float>(source, 0.0f));
    if (!lists) return weights;
    TriangleWeightList::Cursor cursor = lists->Lists();
    for (std::uint32_t j = 0; j < source; ++j) {
        std::uint32_t count;
        const TriangleWeight* pairs = cursor.Next(&count);
        for (std::uint32_t p = 0; p < count; ++p) {
            EXPECT_LT(pairs[p].index, destination);
            // The weight is added with +=, so a destination named twice in one list gets the sum
            // of its weights; an out-of-range index is reported and dropped instead of being
            // written.
            if (pairs[p].index < destination) weights[pairs[p].index][j] += pairs[p].weight;
        }
    }
    return weights;
}

constexpr float TOLERANCE = 1e-5f;

// Halving 8 to 4: interior destination u gathers source pixels 2u − 1 to 2u + 2 with weights of 1,
// 7, 7 and 1 sixteenths, which add to 16 / 16. Only u = 1 and 2 are checked, because 0 and 3 reach
// past a source edge.
TEST(TriangleWeights, HalvingGivesOneSevenSevenOneSixteenths) {
    for (int wrap : {1, 0}) {
        SCOPED_TRACE(wrap);
        const auto w = DenseTriangle(8, 4, wrap);
        for (std::uint32_t u = 1; u < 3; ++u) {
            EXPECT_NEAR(w[u][2 * u - 1], 1.0f / 16, TOLERANCE);
            EXPECT_NEAR(w[u][2 * u], 7.0f / 16, TOLERANCE);
            EXPECT_NEAR(w[u][2 * u + 1], 7.0f / 16, TOLERANCE);
            EXPECT_NEAR(w[u][2 * u + 2], 1.0f / 16, TOLERANCE);
        }
    }
}

// With wrap 1 the tap beyond an edge goes to the opposite end. With wrap 0 it folds onto the edge
// pixel, so clamped[0][0] = 7 / 16 + 1 / 16 = 0.5 and no weight crosses between the two ends.
TEST(TriangleWeights, EdgesWrapWithoutMirrorAndClampWithIt) {
    const auto wrapped = DenseTriangle(8, 4, 1);
    EXPECT_NEAR(wrapped[0][7], 1.0f / 16, TOLERANCE);  // the last source pixel
    EXPECT_NEAR(wrapped[0][0], 7.0f / 16, TOLERANCE);
    EXPECT_NEAR(wrapped[0][1], 7.0f / 16, TOLERANCE);
    EXPECT_NEAR(wrapped[0][2], 1.0f / 16, TOLERANCE);
    EXPECT_NEAR(wrapped[3][0], 1.0f / 16, TOLERANCE);

    const auto clamped = DenseTriangle(8, 4, 0);
    EXPECT_NEAR(clamped[0][0], 0.5f, TOLERANCE);
    EXPECT_NEAR(clamped[0][1], 7.0f / 16, TOLERANCE);
    EXPECT_NEAR(clamped[0][2], 1.0f / 16, TOLERANCE);
    EXPECT_EQ(clamped[0][7], 0.0f);
    EXPECT_EQ(clamped[3][0], 0.0f);
    EXPECT_NEAR(clamped[3][7], 0.5f, TOLERANCE);
}

TEST(TriangleWeights, ListsFollowTheTentAcrossTheWrappedEdge) {
    // Source pixel 0 of a halving reaches the last destination pixel first, then pixel 0.
    auto lists = BuildTriangleWeights(8, 4, 1);
    ASSERT_NE(lists, nullptr);
    TriangleWeightList::Cursor cursor = lists->Lists();
    std::uint32_t count;
    const TriangleWeight* pairs = cursor.Next(&count);
    // Two pairs in the order 3 then 0: the list follows the tent from left to right, starting
    // across the edge.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(pairs[0].index, 3u);
    EXPECT_NEAR(pairs[0].weight, 1.0f / 16, TOLERANCE);
    EXPECT_EQ(pairs[1].index, 0u);
    EXPECT_NEAR(pairs[1].weight, 7.0f / 16, TOLERANCE);
    // The block starts with its total size: header, then per list a header and its pairs.
    std::uint32_t records = 1;
    TriangleWeightList::Cursor all = lists->Lists();
    for (std::uint32_t j = 0; j < 8; ++j) {
        all.Next(&count);
        records += 1 + count;
    }
    // For example, if every one of the 8 lists holds two pairs, the total is 1 + 8 × 3 = 25
    // records.
    EXPECT_EQ(lists->TotalBytes(), records * sizeof(TriangleWeight));
}

// Destination 2 lands at source position 0.75, between pixels 0 and 1, and destination 3 lands at
// 1.25, between pixels 1 and 2.
TEST(TriangleWeights, DoublingBlendsQuarterAndThreeQuarters) {
    for (int wrap : {1, 0}) {
        const auto w = DenseTriangle(4, 8, wrap);
        EXPECT_NEAR(w[2][0], 0.25f, TOLERANCE);
        EXPECT_NEAR(w[2][1], 0.75f, TOLERANCE);
        EXPECT_NEAR(w[3][1], 0.75f, TOLERANCE);
        EXPECT_NEAR(w[3][2], 0.25f, TOLERANCE);
    }
}

TEST(TriangleWeights, EveryDestinationPixelSumsToOne) {
    // Identity, one-pixel sources and destinations, ratios that are not whole numbers in both
    // directions, and large sizes.
    const std::uint32_t sizes[][2] = {{1, 1}, {1, 5}, {1, 64}, {2, 1}, {3, 7}, {7, 3}, {8, 4},
                                      {5, 2}, {6, 4}, {100, 37}, {37, 100}, {1024, 768}, {256, 1}};
    for (const auto& size : sizes) {
        for (int wrap : {1, 0}) {
            SCOPED_TRACE(testing::Message() << size[0] << " -> " << size[1] << " wrap " << wrap);
            const auto w = DenseTriangle(size[0], size[1], wrap);
            for (std::uint32_t u = 0; u < size[1]; ++u) {
                float total = 0;
                for (float x : w[u]) total += x;
                // A looser bound than TOLERANCE, because each total adds up every entry of a row.
                ASSERT_NEAR(total, 1.0f, 2e-4f) << "destination " << u;
            }
        }
    }
}

TEST(TriangleWeights, OnePixelSourceFeedsEveryDestinationFully) {
    for (int wrap : {1, 0}) {
        const auto w = DenseTriangle(1, 5, wrap);
        for (std::uint32_t u = 0; u < 5; ++u) EXPECT_NEAR(w[u][0], 1.0f, TOLERANCE);
    }
}

TEST(TriangleWeights, ZeroSizesGiveNoList) {
    // Called directly, because DenseTriangle expects a list to exist.
    EXPECT_EQ(BuildTriangleWeights(0, 4, 1), nullptr);
    EXPECT_EQ(BuildTriangleWeights(4, 0, 0), nullptr);
}

// The gathered weights against the scatter they replace, the triangle filter's own loop:
// bit for bit, over random rows and accumulators, for shrinking and enlarging in both edge
// modes, small sizes whose lists name a destination pixel twice included.
TEST(GatheredTriangleWeights, AddExactlyWhatTheScatterAdds) {
    // A fixed seed keeps the random inputs, and so any failure, the same from run to run.
    std::mt19937 random(31);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    const std::uint32_t sizes[][2] = {{1024, 768}, {768, 1024}, {1, 3}, {2, 5}, {3, 2}, {7, 7}, {5, 1}, {64, 17}};
    for (const auto& size : sizes) {
        for (int wrap : {1, 0}) {
            SCOPED_TRACE(testing::Message() << size[0] << " -> " << size[1] << " wrap " << wrap);
            const std::uint32_t sourceWidth = size[0], destinationWidth = size[1];
            auto lists = BuildTriangleWeights(sourceWidth, destinationWidth, wrap);
            ASSERT_NE(lists, nullptr);
            auto gathered = GatheredTriangleWeights::Build(*lists, destinationWidth);
            ASSERT_NE(gathered, nullptr);
            std::vector<ColorF> source(sourceWidth);
            for (ColorF& c : source) c = {value(random), value(random), value(random), value(random)};
            // Up to six destination rows at once, each with its own weight and first values.
            for (std::uint32_t rowCount = 1; rowCount <= 6; ++rowCount) {
                std::vector<std::vector<ColorF>> scattered(rowCount, std::vector<ColorF>(destinationWidth));
                std::vector<float> wy(rowCount);
                for (std::uint32_t p = 0; p < rowCount; ++p) {
                    for (ColorF& c : scattered[p]) c = {value(random), value(random), value(random), value(random)};
                    // Row 0 uses the fixed weight 7 / 16; the other rows get random weights.
                    wy[p] = p == 0 ? 0.4375f : value(random);
                }
                // summed copies the starting values before the scatter below changes scattered.
                std::vector<std::vector<ColorF>> summed = scattered;
                for (std::uint32_t p = 0; p < rowCount; ++p) {
                    TriangleWeightList::Cursor cursor = lists->Lists();
                    for (std::uint32_t c = 0; c < sourceWidth; ++c) {
                        std::uint32_t count;
                        const TriangleWeight* pairs = cursor.Next(&count);
                        for (std::uint32_t q = 0; q < count; ++q) {
                            ColorF& to = scattered[p][pairs[q].index];
                            // The product weight × wy is formed first and then applied to each
                            // channel; the gathered form has to keep this rounding to match bit
                            // for bit.
                            const float w = pairs[q].weight * wy[p];
                            to.r += w * source[c].r;
                            to.g += w * source[c].g;
                            to.b += w * source[c].b;
                            to.a += w * source[c].a;
                        }
                    }
                }
                std::vector<ColorF*> rows(rowCount);
                for (std::uint32_t p = 0; p < rowCount; ++p) rows[p] = summed[p].data();
                // A single call adds all the rows. memcmp then demands identical bits, not near
                // equality, and floating-point sums depend on the order of their additions.
                gathered->AddRows(rows.data(), wy.data(), rowCount, source.data());
                for (std::uint32_t p = 0; p < rowCount; ++p)
                    ASSERT_EQ(0, std::memcmp(summed[p].data(), scattered[p].data(), destinationWidth * sizeof(ColorF)))
                        << "row " << p << " of " << rowCount;
            }
        }
    }
}

// weight1 is not listed, because it is checked as 1 − weight0 through the sum.
struct ExpectedTap {
    std::int32_t index0;
    float weight0;
    std::int32_t index1;
};

void ExpectTaps(const LinearTapTable& taps, const std::vector<ExpectedTap>& expected) {
    ASSERT_NE(taps, nullptr);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taps[i].index0, expected[i].index0);
        EXPECT_EQ(taps[i].index1, expected[i].index1);
        EXPECT_FLOAT_EQ(taps[i].weight0, expected[i].weight0);
        EXPECT_FLOAT_EQ(taps[i].weight0 + taps[i].weight1, 1.0f);
    }
}

// The arguments are destination size, then source size, so this is 8 to 4. The expected taps fit
// source position u × 2 − 0.5, which puts pixel 0 at −0.5.
TEST(LinearTaps, HalvingWrapsOrClampsTheFirstTap) {
    // Without mirror: pixel 0 = half of the last source pixel and half of pixel 0, pixel i
    // = half of 2i - 1 and half of 2i.
    ExpectTaps(BuildLinearTaps(4, 8, 1), {{7, 0.5f, 0}, {1, 0.5f, 2}, {3, 0.5f, 4}, {5, 0.5f, 6}});
    // With mirror: pixel 0 is source pixel 0.
    ExpectTaps(BuildLinearTaps(4, 8, 0), {{0, 0.5f, 0}, {1, 0.5f, 2}, {3, 0.5f, 4}, {5, 0.5f, 6}});
}

TEST(LinearTaps, EnlargingWrapsOrClampsTheLastTap) {
    // 2 -> 4: positions -0.5, 0, 0.5, 1.
    ExpectTaps(BuildLinearTaps(4, 2, 1), {{1, 0.5f, 0}, {0, 1.0f, 1}, {0, 0.5f, 1}, {1, 1.0f, 0}});
    // Position −0.5 takes index0 1 when wrapping and 0 when clamping; position 1 needs index1 2,
    // which becomes 0 when wrapping and 1 when clamping.
    ExpectTaps(BuildLinearTaps(4, 2, 0), {{0, 0.5f, 0}, {0, 1.0f, 1}, {0, 0.5f, 1}, {1, 1.0f, 1}});
}

TEST(LinearTaps, IndicesStayInsideAndRoundingModeIsRestored) {
    // The builder must start in, and leave behind, the default round-to-nearest mode.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    for (std::uint32_t source : {1u, 3u, 768u, 1024u}) {
        for (std::uint32_t destination : {1u, 2u, 5u, 768u, 2048u}) {
            for (int wrap : {1, 0}) {
                // Every index must fall in [0, source) and weight0 in [0, 1], for shrinking,
                // enlarging, one-pixel and equal sizes and in both edge modes.
                LinearTapTable taps = BuildLinearTaps(destination, source, wrap);
                ASSERT_NE(taps, nullptr);
                for (std::uint32_t i = 0; i < destination; ++i) {
                    ASSERT_GE(taps[i].index0, 0);
                    ASSERT_LT(taps[i].index0, std::int32_t(source));
                    ASSERT_GE(taps[i].index1, 0);
                    ASSERT_LT(taps[i].index1, std::int32_t(source));
                    ASSERT_GE(taps[i].weight0, 0.0f);
                    ASSERT_LE(taps[i].weight0, 1.0f);
                }
            }
        }
    }
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // A source size of zero gives no table.
    EXPECT_EQ(BuildLinearTaps(4, 0, 1), nullptr);
}

}  // namespace
