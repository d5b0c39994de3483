/*
 * Maps Direct3D 8 pixel format values to their bare names and back through one table, which both
 * functions search from the start. Each entry's name is spelled from the same token as its value,
 * so the two can never disagree.
 */
#include "texture/format_names.h"

#include <strings.h>

#include "codecs/private_formats.h"

namespace {

struct NamedFormat {
    D3DFORMAT format;
    const char* name;
};

// Pastes D3DFMT_ onto the argument for the value and stringizes the bare argument for the name, so
// R8G8B8 gives {D3DFMT_R8G8B8, "R8G8B8"}.
#define NAMED(format) {D3DFMT_##format, #format}
const NamedFormat NAMED_FORMATS[] = {
    NAMED(R8G8B8),      NAMED(A8R8G8B8),    NAMED(X8R8G8B8),      NAMED(R5G6B5),       NAMED(X1R5G5B5),
    NAMED(A1R5G5B5),    NAMED(A4R4G4B4),    NAMED(R3G3B2),        NAMED(A8),           NAMED(A8R3G3B2),
    NAMED(X4R4G4B4),    NAMED(A2B10G10R10), NAMED(G16R16),        NAMED(A8P8),         NAMED(P8),
    NAMED(L8),          NAMED(A8L8),        NAMED(A4L4),          NAMED(V8U8),         NAMED(L6V5U5),
    NAMED(X8L8V8U8),    NAMED(Q8W8V8U8),    NAMED(V16U16),        NAMED(W11V11U10),    NAMED(A2W10V10U10),
    NAMED(UYVY),        NAMED(YUY2),        NAMED(DXT1),          NAMED(DXT2),         NAMED(DXT3),
    NAMED(DXT4),        NAMED(DXT5),        NAMED(D16_LOCKABLE),  NAMED(D32),          NAMED(D15S1),
    NAMED(D24S8),       NAMED(D24X8),       NAMED(D24X4S4),       NAMED(D16),          NAMED(VERTEXDATA),
    NAMED(INDEX16),     NAMED(INDEX32),     NAMED(L16_PRIVATE),   NAMED(AL16_PRIVATE), NAMED(R16_PRIVATE),
    NAMED(AR16_PRIVATE),
};
#undef NAMED

}  // namespace

const char* PixelFormatName(D3DFORMAT format) {
    // A linear scan; the first entry with an equal value wins.
    for (const NamedFormat& named : NAMED_FORMATS) {
        if (named.format == format) return named.name;
    }
    return nullptr;
}

D3DFORMAT PixelFormatFromName(const char* name) {
    if (name == nullptr) return D3DFMT_UNKNOWN;
    // The prefix is compared without regard to case, so "d3dfmt_dxt1" is reduced to "dxt1" before
    // the search.
    if (strncasecmp(name, "D3DFMT_", 7) == 0) name += 7;
    for (const NamedFormat& named : NAMED_FORMATS) {
        // Names are also compared without regard to case, so "dxt1" finds the entry "DXT1".
        if (strcasecmp(named.name, name) == 0) return named.format;
    }
    return D3DFMT_UNKNOWN;
}
