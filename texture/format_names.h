// The names of the Direct3D 8 pixel formats, for messages and command lines: "A8R8G8B8",
// "DXT1", and the four private 16-bit image formats ("L16_PRIVATE", ...).
#pragma once

#include "platform/d3d8.h"

// The format's name without the D3DFMT_ prefix, or null for a value that names no format.
const char* PixelFormatName(D3DFORMAT format);

// The format a name gives, with or without the D3DFMT_ prefix, in any letter case;
// D3DFMT_UNKNOWN for a name that is not a format's.
D3DFORMAT PixelFormatFromName(const char* name);
