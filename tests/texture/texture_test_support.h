// Shared pieces of the texture tests: fixture files, Targa and DDS files built in memory,
// and machine profiles. Their devices are test_support::TestDevice (tests/support).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d8.h"
#include "platform/runtime/machine_profile.h"

namespace texture_test {

inline std::string FixturePath(const std::string& name) {
    return std::string(ORBIQUE_SOURCE_DIR) + "/tests/texture/fixtures/" + name;
}

inline std::vector<BYTE> ReadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixtures' pictures (see fixtures/make_fixtures.py).
struct Rgba {
    BYTE r, g, b, a;
};
inline Rgba FixtureColor(UINT x, UINT y) {
    return Rgba{static_cast<BYTE>(20 * x + 10), static_cast<BYTE>(40 * y + 5), static_cast<BYTE>((7 * x * y) % 256),
                static_cast<BYTE>(255 - 10 * x - 30 * y)};
}
inline BYTE FixtureGrey(UINT x, UINT y) { return static_cast<BYTE>(30 * x + 50 * y + 1); }
constexpr UINT FIXTURE_WIDTH = 5;
constexpr UINT FIXTURE_HEIGHT = 3;

// An 18-byte Targa header followed by `body`.
struct TgaHeaderFields {
    BYTE idLength = 0;
    BYTE colorMapType = 0;
    BYTE imageType = 2;
    std::uint16_t colorMapFirst = 0;
    std::uint16_t colorMapLength = 0;
    BYTE colorMapEntryBits = 0;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    BYTE pixelDepth = 32;
    BYTE descriptor = 0x20;
};

inline std::vector<BYTE> MakeTga(const TgaHeaderFields& h, const std::vector<BYTE>& body) {
    std::vector<BYTE> file = {h.idLength,
                              h.colorMapType,
                              h.imageType,
                              static_cast<BYTE>(h.colorMapFirst),
                              static_cast<BYTE>(h.colorMapFirst >> 8),
                              static_cast<BYTE>(h.colorMapLength),
                              static_cast<BYTE>(h.colorMapLength >> 8),
                              h.colorMapEntryBits,
                              0,
                              0,
                              0,
                              0,
                              static_cast<BYTE>(h.width),
                              static_cast<BYTE>(h.width >> 8),
                              static_cast<BYTE>(h.height),
                              static_cast<BYTE>(h.height >> 8),
                              h.pixelDepth,
                              h.descriptor};
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A 32-bit uncompressed top-down Targa of w x h whose pixel (x, y) is 0xFF000000 | x << 8 | y
// (stored B, G, R, A).
inline std::vector<BYTE> MakeIndexedTga32(std::uint16_t w, std::uint16_t h, BYTE descriptor = 0x20) {
    std::vector<BYTE> body;
    for (UINT y = 0; y < h; ++y) {
        for (UINT x = 0; x < w; ++x) {
            body.insert(body.end(), {static_cast<BYTE>(y), static_cast<BYTE>(x), 0, 0xFF});
        }
    }
    TgaHeaderFields fields;
    fields.width = w;
    fields.height = h;
    fields.descriptor = descriptor;
    return MakeTga(fields, body);
}

// A DDS file in memory, written here byte by byte: an A8R8G8B8 or a FOURCC format, a plain
// texture, a cube map (6 faces) or a volume (depth above 0), `levels` levels of each face,
// and `level(face, level, width, height, depth)` giving each level's bytes in file order.
struct DdsLayout {
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    std::uint32_t width = 4, height = 4, depth = 0;
    std::uint32_t faces = 1;
    std::uint32_t levels = 1;
};

template <typename LevelBytes>
std::vector<BYTE> MakeDds(const DdsLayout& layout, LevelBytes level) {
    std::vector<BYTE> file(128, 0);
    auto put = [&file](std::size_t offset, std::uint32_t value) { std::memcpy(&file[offset], &value, 4); };
    std::memcpy(file.data(), "DDS ", 4);
    put(4, 124);                                               // header size
    put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | (layout.depth ? 0x800000 : 0));  // ..., mip count, depth
    put(12, layout.height);
    put(16, layout.width);
    put(24, layout.depth);
    put(28, layout.levels);
    put(76, 32);  // pixel format size
    if (layout.format == D3DFMT_A8R8G8B8) {
        put(80, 0x40 | 0x1);  // RGB with alpha
        put(88, 32);
        put(92, 0x00FF0000);
        put(96, 0x0000FF00);
        put(100, 0x000000FF);
        put(104, 0xFF000000);
    } else {
        put(80, 0x4);  // FOURCC
        put(84, layout.format);
    }
    put(108, 0x1000 | 0x8 | 0x400000);  // texture, complex, mip map
    put(112, layout.faces == 6 ? 0x200 | 0xFC00 : layout.depth ? 0x200000 : 0);
    for (std::uint32_t face = 0; face < layout.faces; ++face) {
        std::uint32_t w = layout.width, h = layout.height, d = layout.depth ? layout.depth : 1;
        for (std::uint32_t i = 0; i < layout.levels; ++i) {
            const std::vector<BYTE> bytes = level(face, i, w, h, d);
            file.insert(file.end(), bytes.begin(), bytes.end());
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            d = d > 1 ? d / 2 : 1;
        }
    }
    return file;
}

// A DDS cube map of 4 x 4 A8R8G8B8 faces with three levels each.
// Texel bytes are face, level width, 0, 255 (blue, green, red, alpha).
inline std::vector<BYTE> MakeCubeDds() {
    DdsLayout layout;
    layout.faces = 6;
    layout.levels = 3;
    return MakeDds(layout, [](std::uint32_t face, std::uint32_t, std::uint32_t w, std::uint32_t h, std::uint32_t) {
        std::vector<BYTE> texels;
        for (std::uint32_t i = 0; i < w * h; ++i) texels.insert(texels.end(), {BYTE(face), BYTE(w), 0, 0xFF});
        return texels;
    });
}

// The profile of the default machine with `formats` removed from its format list.
inline MachineProfile ProfileWithout(std::initializer_list<D3DFORMAT> formats) {
    MachineProfile profile = DefaultMachineProfile();
    std::vector<FormatSupport> kept;
    for (const FormatSupport& support : profile.formats) {
        bool removed = false;
        for (D3DFORMAT format : formats) removed = removed || support.format == format;
        if (!removed) kept.push_back(support);
    }
    profile.formats = kept;
    return profile;
}

inline bool ProfileHasFormat(const MachineProfile& profile, D3DFORMAT format) {
    for (const FormatSupport& support : profile.formats) {
        if (support.format == format) return true;
    }
    return false;
}

// A test whose runtime objects must all be gone when it ends.
class RuntimeObjectsTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(RuntimeLiveObjectCount(), 0u); }
};

}  // namespace texture_test
