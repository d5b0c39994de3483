// Texture levels decoded for sampling, kept from draw to draw. A level is decoded through
// the library's pixel codecs into A8R8G8B8 texels once, and again only when the content
// version of its storage changes (a lock, a copy into it, rendering into it); a level
// whose view carries no version is decoded on every use and not kept.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/runtime/draw_pipeline.h"

class TexelCache {
public:
    // Starts a draw: texels handed out by earlier draws may be dropped from here on, those
    // of this draw stay valid until the next BeginDraw.
    void BeginDraw();

    // The texels of the level that `view` shows, row-major without padding; null when its
    // format has no codec. Valid until the next BeginDraw.
    const std::uint32_t* Texels(const StorageView& view);

    // How many decodes through the codecs have been made; tests watch it.
    std::uint64_t DecodeCount() const { return decodes_; }

    // What may be kept across draws before the least recently used levels go.
    static constexpr size_t MAX_LEVELS = 32;
    static constexpr size_t MAX_BYTES = size_t{64} << 20;

private:
    struct Entry {
        std::uint64_t version;  // 0: for the current draw only
        D3DFORMAT format;
        UINT width, height;
        std::vector<std::uint32_t> texels;
        std::uint64_t lastDraw;
    };

    // Drops least recently used entries of earlier draws while over either limit.
    void Trim();

    std::vector<std::unique_ptr<Entry>> entries_;
    std::uint64_t draw_ = 0;
    std::uint64_t decodes_ = 0;
};
