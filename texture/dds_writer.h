// Writing a texture to a DirectDraw surface file in the layout the DDS reader accepts: every
// level, the six faces of a cube texture, the slices of a volume texture, and the palette of
// a palettised format.
#pragma once

#include "platform/d3d8.h"

// Writes `texture` (plain, cube or volume; its levels must be lockable, so a managed,
// system-memory or scratch texture) into `buffer`. With a null buffer only `*written` is set,
// to the size the file needs. `palette` (256 entries) is required for D3DFMT_P8 and
// D3DFMT_A8P8 and ignored otherwise.
// D3DERR_INVALIDCALL for a missing argument, a buffer too small, or a palettised texture
// without a palette; E_NOTIMPL for a format DDS files cannot hold; lock failures as the
// texture returns them.
HRESULT SaveTextureToDdsMemory(IDirect3DBaseTexture8* texture, const PALETTEENTRY* palette, void* buffer,
                               UINT bufferSize, UINT* written);

// The same into the file `path`, replaced whole: the file is written beside under another
// name and renamed over `path` only when every byte is out, so a failure leaves no partial
// file. E_FAIL when the file cannot be written.
HRESULT SaveTextureToDdsFile(const char* path, IDirect3DBaseTexture8* texture, const PALETTEENTRY* palette);
