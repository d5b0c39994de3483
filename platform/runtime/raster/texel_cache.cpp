/*
 * Decodes texture levels into packed A8R8G8B8 arrays and keeps them from draw to draw, matched by
 * content version, format and size. Texels either finds a versioned entry or decodes a new one
 * through DecodeLevel and PackColor. Trim then bounds the kept set by count and bytes, evicting
 * only entries of earlier draws. BeginDraw advances the draw counter that lookups and Trim stamp
 * and drops unversioned entries, so it runs before each draw's lookups.
 */
#include "platform/runtime/raster/texel_cache.h"

#include <algorithm>

#include "codecs/pixel_codec.h"

namespace {

std::uint32_t PackColor(const ColorF& c) {
    auto channel = [](float v) -> std::uint32_t {
        // The negated test sends NaN and negatives to 0; values in between round to nearest, so
        // 0.5 gives 128.
        if (!(v > 0.0f)) return 0;
        if (v >= 1.0f) return 255;
        return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
    };
    return (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// Decodes the whole level row by row through the codec the factory makes for its format.
bool DecodeLevel(const StorageView& view, std::vector<std::uint32_t>* texels) {
    PixelRegion region;
    region.pixels = view.bits;
    region.format = view.format;
    region.rowPitch = view.pitch;
    region.extent = D3DBOX{0, 0, view.width, view.height, 0, 1};
    region.box = region.extent;
    std::unique_ptr<PixelCodec> codec(MakePixelCodec(region));
    if (!codec) return false;

    std::vector<ColorF> row(view.width);
    // Row-major with no padding: texel (x, y) sits at y * width + x, whatever the source pitch.
    texels->resize(static_cast<size_t>(view.width) * view.height);
    for (UINT y = 0; y < view.height; ++y) {
        codec->DecodeRow(y, 0, row.data());
        std::uint32_t* out = texels->data() + static_cast<size_t>(y) * view.width;
        for (UINT x = 0; x < view.width; ++x) out[x] = PackColor(row[x]);
    }
    return true;
}

}  // namespace

void TexelCache::BeginDraw() {
    ++draw_;
    // Levels without a version served one draw only.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->version == 0; }),
                   entries_.end());
}

const std::uint32_t* TexelCache::Texels(const StorageView& view) {
    // Unversioned views are never matched, so each such request decodes afresh.
    if (view.version != 0) {
        for (const auto& e : entries_) {
            if (e->version == view.version && e->format == view.format && e->width == view.width &&
                e->height == view.height) {
                e->lastDraw = draw_;
                return e->texels.data();
            }
        }
    }
    auto entry = std::make_unique<Entry>(Entry{view.version, view.format, view.width, view.height, {}, draw_});
    // Counted before decoding, so a decode that fails still counts.
    ++decodes_;
    if (!DecodeLevel(view, &entry->texels)) return nullptr;
    const std::uint32_t* texels = entry->texels.data();
    entries_.push_back(std::move(entry));
    Trim();
    return texels;
}

void TexelCache::Trim() {
    auto bytes = [this] {
        size_t total = 0;
        for (const auto& e : entries_) total += e->texels.size() * sizeof(std::uint32_t);
        return total;
    };
    while (entries_.size() > MAX_LEVELS || bytes() > MAX_BYTES) {
        // The least recently used entry of an earlier draw; this draw's texels stay.
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if ((*it)->lastDraw < draw_ && (oldest == entries_.end() || (*it)->lastDraw < (*oldest)->lastDraw))
                oldest = it;
        // When every entry left belongs to the current draw, the limits may be exceeded rather
        // than invalidate texels handed out during this draw.
        if (oldest == entries_.end()) return;
        entries_.erase(oldest);
    }
}
