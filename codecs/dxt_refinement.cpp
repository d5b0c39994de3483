// Endpoint searches of the DXT encoders: a least-squares refinement of two endpoints for
// 16 colour points (in the weighted colour space) or 16 alphas, a few passes at most.
#include "codecs/dxt_arithmetic.h"
#include "codecs/dxt_blocks.h"

using namespace dxt;

namespace {

// Threshold on squared lengths: the box's squared diagonal below it skips the passes, and each
// pass stops when the squared distance between the endpoints falls below it.
constexpr float SHORTEST_SPAN = 1.0f / 4096.0f;
// A pass ends the search when every squared component of both error sums dx and dy is below this.
constexpr float SETTLED_COLOR_STEP = 1.0f / 65536.0f;
// Unlike the colour threshold, this one is compared with the plain difference b - a, not a square.
constexpr float SHORTEST_ALPHA_SPAN = 1.0f / 256.0f;
// The alpha passes end when both da squared and db squared are below this.
constexpr float SETTLED_ALPHA_STEP = 1.0f / 64.0f;
// The pass limit for both searches.
constexpr int MOST_PASSES = 8;

void Swap(float& p, float& q) {
    const float kept = p;
    p = q;
    q = kept;
}

}  // namespace

// Finds a box around the points, turns its corners to the diagonal with the greatest spread, then
// moves each endpoint by a least-squares step per pass; steps must not exceed 4, the size of step.
ColorEndpoints RefineColorEndpoints(const ColorPoint points[16], int steps) {
    // 1. The box around the points.
    ColorPoint x = {WEIGHT_R, WEIGHT_G, WEIGHT_B};
    ColorPoint y = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 16; ++i) {
        const ColorPoint& p = points[i];
        if (p.r < x.r) x.r = p.r;
        if (p.g < x.g) x.g = p.g;
        if (p.b < x.b) x.b = p.b;
        if (p.r > y.r) y.r = p.r;
        if (p.g > y.g) y.g = p.g;
        if (p.b > y.b) y.b = p.b;
    }

    // 2.
    const ColorPoint span = {y.r - x.r, y.g - x.g, y.b - x.b};
    // The squared diagonal; a near-zero box returns the corners unchanged.
    const float length = span.r * span.r + span.g * span.g + span.b * span.b;
    if (length < SMALLEST_NORMAL) return {x, y};

    // 3. The box's diagonal along which the points spread most.
    const ColorPoint scaled = {span.r / length, span.g / length, span.b / length};
    // Projections are taken from the box centre, each component divided by the squared diagonal,
    // so only their relative sizes matter.
    const ColorPoint middle = {(x.r + y.r) * 0.5f, (x.g + y.g) * 0.5f, (x.b + y.b) * 0.5f};
    // Sums of squared projections on the four diagonals: s0 (+,+,+), s1 (+,+,-), s2 (+,-,+), s3
    // (+,-,-).
    float spread[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 16; ++i) {
        const ColorPoint& p = points[i];
        const float dr = (p.r - middle.r) * scaled.r;
        const float dg = (p.g - middle.g) * scaled.g;
        const float db = (p.b - middle.b) * scaled.b;
        const float s0 = dr + dg + db;
        const float s1 = dr + dg - db;
        const float s2 = dr - dg + db;
        const float s3 = dr - dg - db;
        spread[0] = spread[0] + s0 * s0;
        spread[1] = spread[1] + s1 * s1;
        spread[2] = spread[2] + s2 * s2;
        spread[3] = spread[3] + s3 * s3;
    }
    // Ties keep the lower index, so diagonal 0 (corners as found) wins any tie.
    int diagonal = 0;
    for (int k = 1; k < 4; ++k) {
        if (spread[k] > spread[diagonal]) diagonal = k;
    }
    // Bit 2 marks a negated green and bit 1 a negated blue; diagonal 3 swaps both, giving x the
    // lowest red but highest green and blue.
    if (diagonal & 2) Swap(x.g, y.g);
    if (diagonal & 1) Swap(x.b, y.b);

    // 4.
    if (length < SHORTEST_SPAN) return {x, y};

    // 5. Least-squares passes: move each endpoint against the mean error of the points
    // that its steps serve.
    const StepTable& table = ColorSteps(steps);
    // t is scaled so that x projects to 0 and y to last; with 4 steps a point halfway projects to
    // 1.5.
    const float last = static_cast<float>(steps - 1);
    for (int pass = 0; pass < MOST_PASSES; ++pass) {
        ColorPoint step[4];
        for (int k = 0; k < steps; ++k) {
            // Each step is the table's blend of the endpoints, wx[k] of x plus wy[k] of y.
            step[k] = {x.r * table.wx[k] + y.r * table.wy[k], x.g * table.wx[k] + y.g * table.wy[k],
                       x.b * table.wx[k] + y.b * table.wy[k]};
        }
        ColorPoint direction = {y.r - x.r, y.g - x.g, y.b - x.b};
        const float span2 = direction.r * direction.r + direction.g * direction.g + direction.b * direction.b;
        // Stops when a pass has drawn the endpoints together.
        if (span2 < SHORTEST_SPAN) break;
        const float scale = last / span2;
        direction = {direction.r * scale, direction.g * scale, direction.b * scale};

        float d2x = 0.0f;
        float d2y = 0.0f;
        ColorPoint dx = {0.0f, 0.0f, 0.0f};
        ColorPoint dy = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < 16; ++i) {
            const ColorPoint& p = points[i];
            // Only t strictly inside (0, last) reaches Truncate; points beyond either end take the
            // nearest end step.
            const float t =
                (p.r - x.r) * direction.r + (p.g - x.g) * direction.g + (p.b - x.b) * direction.b;
            int k;
            if (t > 0.0f && t < last) {
                k = Truncate(t + 0.5f);
            } else {
                k = t >= last ? steps - 1 : 0;
            }
            const float wx = table.wx[k];
            const float wy = table.wy[k];
            const ColorPoint diff = {step[k].r - p.r, step[k].g - p.g, step[k].b - p.b};
            // The division by 8 cancels in dx / d2x, so it leaves the update alone but scales the
            // sums that the stop test compares.
            d2x = d2x + wx * wx / 8.0f;
            dx = {dx.r + diff.r * wx / 8.0f, dx.g + diff.g * wx / 8.0f, dx.b + diff.b * wx / 8.0f};
            d2y = d2y + wy * wy / 8.0f;
            dy = {dy.r + diff.r * wy / 8.0f, dy.g + diff.g * wy / 8.0f, dy.b + diff.b * wy / 8.0f};
        }
        // Each endpoint takes one Newton step with the other held fixed, both from this pass's
        // step values; an endpoint with no weight from any chosen step stays put.
        if (d2x > 0.0f) x = {x.r - dx.r / d2x, x.g - dx.g / d2x, x.b - dx.b / d2x};
        if (d2y > 0.0f) y = {y.r - dy.r / d2y, y.g - dy.g / d2y, y.b - dy.b / d2y};
        if (dx.r * dx.r < SETTLED_COLOR_STEP && dx.g * dx.g < SETTLED_COLOR_STEP &&
            dx.b * dx.b < SETTLED_COLOR_STEP && dy.r * dy.r < SETTLED_COLOR_STEP &&
            dy.g * dy.g < SETTLED_COLOR_STEP && dy.b * dy.b < SETTLED_COLOR_STEP) {
            break;
        }
    }
    return {x, y};
}

// Same search for alphas, with step holding at most 8 values; if six steps leave no alpha strictly
// between 0 and 1, a stays 1 and b 0, the first pass breaks at once and (1, 0) is returned.
AlphaEndpoints RefineAlphaEndpoints(const float alphas[16], int steps) {
    // 1. The range of the alphas; with six steps the exact 0 and 1 are extra values, so
    // only the alphas strictly between them count.
    float a = 1.0f;
    float b = 0.0f;
    for (int i = 0; i < 16; ++i) {
        const float q = alphas[i];
        if (steps == 6 && !(q > 0.0f && q < 1.0f)) continue;
        if (q < a) a = q;
        if (q > b) b = q;
    }

    // 2. Least-squares passes.
    const StepTable& table = AlphaSteps(steps);
    const float last = static_cast<float>(steps - 1);
    for (int pass = 0; pass < MOST_PASSES; ++pass) {
        // Also catches an inverted range, whose difference is negative.
        if (b - a < SHORTEST_ALPHA_SPAN) break;
        // Maps a to 0 and b to last, as in the colour search.
        const float scale = last / (b - a);
        float step[8];
        for (int k = 0; k < steps; ++k) step[k] = a * table.wx[k] + b * table.wy[k];
        float da = 0.0f;
        float d2a = 0.0f;
        float db = 0.0f;
        float d2b = 0.0f;
        for (int i = 0; i < 16; ++i) {
            const float q = alphas[i];
            const float t = (q - a) * scale;
            int k;
            if (t > 0.0f && t < last) {
                k = Truncate(t + 0.5f);
            } else if (t >= last) {
                // Such an alpha lies nearer 1 than b: with b = 0.8, any q of 0.9 or more is left
                // out of the sums.
                if (steps == 6 && q >= (b + 1.0f) * 0.5f) continue;  // served by the exact 1
                k = steps - 1;
            } else {
                // Likewise nearer 0 than a: with a = 0.2, any q of 0.1 or less is left out.
                if (steps == 6 && q <= a * 0.5f) continue;  // served by the exact 0
                k = 0;
            }
            const float diff = step[k] - q;
            da = da + diff * table.wx[k];
            d2a = d2a + table.wx[k] * table.wx[k];
            db = db + diff * table.wy[k];
            d2b = d2b + table.wy[k] * table.wy[k];
        }
        // Per-endpoint Newton steps as for colours, without the division by 8.
        if (d2a > 0.0f) a = a - da / d2a;
        if (d2b > 0.0f) b = b - db / d2b;
        // Keeps a below b so that the next pass's scale is positive.
        if (a > b) Swap(a, b);
        if (da * da < SETTLED_ALPHA_STEP && db * db < SETTLED_ALPHA_STEP) break;
    }

    // 3.
    a = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
    b = b > 0.0f ? (b < 1.0f ? b : 1.0f) : 0.0f;
    return {a, b};
}
