/*
 * Turns a Direct3D 8 texture, whether plain, cube or volume, into the bytes of a DDS file, in
 * memory or on disk. LevelSource puts the three texture interfaces behind one way to describe,
 * lock and unlock a given face and level. SaveTextureToDdsMemory first adds up the size of every
 * level from its layout, then writes the header, an optional palette and the rows of each level
 * without padding. Callers pass a null buffer to learn the size, then call again with a buffer at
 * least that large; SaveTextureToDdsFile does both calls and writes the bytes through a temporary
 * file that it renames over the target.
 */
#include "texture/dds_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/format_traits.h"
#include "texture/decoders/dds_layout.h"

namespace {

// Header flags and caps written (the reader reads only DDSD_DEPTH and the cube face bits;
// the others make the file complete for other readers).
constexpr std::uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                        DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
constexpr std::uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr std::uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_VOLUME = 0x200000;

// Writes the value little-endian whatever the host's byte order: 0x12345678 becomes the bytes 78
// 56 34 12.
void PutLe32(BYTE* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// What the writer needs of each kind of texture: its top level's size and format, and a
// way to lock one level of one face for reading.
class LevelSource {
public:
    // Only the interface that matches the resource type is queried; the other two pointers stay
    // null, so an unknown type or a failed query leaves valid() false.
    explicit LevelSource(IDirect3DBaseTexture8* texture) : type_(texture->GetType()) {
        if (type_ == D3DRTYPE_TEXTURE) {
            texture->QueryInterface(IID_IDirect3DTexture8, reinterpret_cast<void**>(&plain_));
        } else if (type_ == D3DRTYPE_CUBETEXTURE) {
            texture->QueryInterface(IID_IDirect3DCubeTexture8, reinterpret_cast<void**>(&cube_));
        } else if (type_ == D3DRTYPE_VOLUMETEXTURE) {
            texture->QueryInterface(IID_IDirect3DVolumeTexture8, reinterpret_cast<void**>(&volume_));
        }
        levels_ = texture->GetLevelCount();
    }
    ~LevelSource() {
        if (plain_) plain_->Release();
        if (cube_) cube_->Release();
        if (volume_) volume_->Release();
    }
    LevelSource(const LevelSource&) = delete;
    LevelSource& operator=(const LevelSource&) = delete;

    bool valid() const { return plain_ || cube_ || volume_; }
    D3DRESOURCETYPE type() const { return type_; }
    UINT levels() const { return levels_; }
    // A cube has six faces and every other kind has one; the writer's face loop and size sum both
    // rely on this count.
    UINT faces() const { return cube_ ? 6 : 1; }

    // Volumes report their own depth; plain and cube textures share the surface description and
    // keep depth at 1. Needs valid() to be true, since a null plain_ falls through to cube_.
    HRESULT Describe(UINT level, UINT* width, UINT* height, UINT* depth, D3DFORMAT* format) const {
        HRESULT hr = E_FAIL;
        *depth = 1;
        if (volume_) {
            D3DVOLUME_DESC desc;
            hr = volume_->GetLevelDesc(level, &desc);
            *width = desc.Width, *height = desc.Height, *depth = desc.Depth, *format = desc.Format;
        } else {
            D3DSURFACE_DESC desc;
            hr = plain_ ? plain_->GetLevelDesc(level, &desc) : cube_->GetLevelDesc(level, &desc);
            *width = desc.Width, *height = desc.Height, *format = desc.Format;
        }
        return hr;
    }

    // Locks a level for reading: the address of its first row, the distance between rows
    // and between slices.
    HRESULT Lock(UINT face, UINT level, const BYTE** bits, UINT* rowPitch, UINT* slicePitch) {
        HRESULT hr;
        if (volume_) {
            D3DLOCKED_BOX box;
            hr = volume_->LockBox(level, &box, nullptr, D3DLOCK_READONLY);
            if (SUCCEEDED(hr)) *bits = static_cast<const BYTE*>(box.pBits), *rowPitch = box.RowPitch,
                               *slicePitch = box.SlicePitch;
            return hr;
        }
        D3DLOCKED_RECT rect;
        // The face index is cast straight to D3DCUBEMAP_FACES, so faces 0 to 5 follow that
        // enumeration's order. Surfaces report a slice pitch of 0.
        hr = plain_ ? plain_->LockRect(level, &rect, nullptr, D3DLOCK_READONLY)
                    : cube_->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &rect, nullptr, D3DLOCK_READONLY);
        if (SUCCEEDED(hr)) *bits = static_cast<const BYTE*>(rect.pBits), *rowPitch = rect.Pitch, *slicePitch = 0;
        return hr;
    }
    // Must get the same face and level that were passed to Lock, so that the matching surface or
    // box is released.
    void Unlock(UINT face, UINT level) {
        if (volume_) volume_->UnlockBox(level);
        else if (plain_) plain_->UnlockRect(level);
        else cube_->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
    }

private:
    D3DRESOURCETYPE type_;
    UINT levels_ = 0;
    IDirect3DTexture8* plain_ = nullptr;
    IDirect3DCubeTexture8* cube_ = nullptr;
    IDirect3DVolumeTexture8* volume_ = nullptr;
};

}  // namespace

HRESULT SaveTextureToDdsMemory(IDirect3DBaseTexture8* texture, const PALETTEENTRY* palette, void* buffer,
                               UINT bufferSize, UINT* written) {
    // A null written pointer is refused because even a size query reports its result through it.
    if (texture == nullptr || written == nullptr) return D3DERR_INVALIDCALL;
    LevelSource source(texture);
    if (!source.valid() || source.levels() == 0) return D3DERR_INVALIDCALL;
    UINT width, height, depth;
    D3DFORMAT format;
    HRESULT hr = source.Describe(0, &width, &height, &depth, &format);
    if (FAILED(hr)) return hr;
    // Formats with no row in the DDS table cannot be described in the header and give E_NOTIMPL.
    const DdsFormatRow* row = FindDdsFormatRow(format);
    if (row == nullptr) return E_NOTIMPL;
    if (IsPalettised(format) && palette == nullptr) return D3DERR_INVALIDCALL;

    // The size first: header, palette, then every level of every face.
    std::uint64_t total = DDS_HEADER_BYTES + (IsPalettised(format) ? DDS_PALETTE_BYTES : 0);
    std::uint64_t topPitch = 0, topRows = 0;
    // The top level's pitch and row count are kept for the header's pitch or linear-size field.
    DdsLevelLayout(*row, width, height, &topPitch, &topRows);
    for (UINT level = 0; level < source.levels(); ++level) {
        UINT w, h, d;
        D3DFORMAT levelFormat;
        hr = source.Describe(level, &w, &h, &d, &levelFormat);
        if (FAILED(hr)) return hr;
        std::uint64_t pitch, rows;
        DdsLevelLayout(*row, w, h, &pitch, &rows);
        // Each level adds pitch times rows times depth times faces: a level with pitch 1024 and
        // 256 rows on a six-face cube adds 1,572,864 bytes.
        total += pitch * rows * d * source.faces();
    }
    // The sum is kept in 64 bits so it can be checked against the UINT range before it is
    // narrowed.
    if (total > 0xFFFFFFFFu) return E_OUTOFMEMORY;
    *written = static_cast<UINT>(total);
    // With a null buffer this is only a size query; *written already holds the total.
    if (buffer == nullptr) return S_OK;
    if (bufferSize < total) return D3DERR_INVALIDCALL;

    BYTE* out = static_cast<BYTE*>(buffer);
    // The header is zeroed first so that every field not written below stays zero.
    std::memset(out, 0, DDS_HEADER_BYTES);
    const bool blocks = IsBlockCompressed(format);
    const bool volume = source.type() == D3DRTYPE_VOLUMETEXTURE;
    PutLe32(out, DDS_MAGIC);
    // 124 is the DDS header size without the magic, and 32 at offset 76 is the pixel-format
    // structure's size.
    PutLe32(out + 4, 124);
    PutLe32(out + 8, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT |
                         (blocks ? DDSD_LINEARSIZE : DDSD_PITCH) | (volume ? DDSD_DEPTH : 0));
    PutLe32(out + 12, height);
    PutLe32(out + 16, width);
    // Block-compressed formats store the whole top level's byte count here; the others store one
    // row's pitch.
    PutLe32(out + 20, static_cast<std::uint32_t>(blocks ? topPitch * topRows : topPitch));
    PutLe32(out + 24, volume ? depth : 0);
    PutLe32(out + 28, source.levels());
    PutLe32(out + 76, 32);
    PutLe32(out + 80, row->match.flags);
    PutLe32(out + 84, row->match.fourCC);
    PutLe32(out + 88, row->match.bitCount);
    PutLe32(out + 92, row->match.red);
    PutLe32(out + 96, row->match.green);
    PutLe32(out + 100, row->match.blue);
    PutLe32(out + 104, row->match.alpha);
    // Marked complex when there are mip levels, cube faces or volume slices.
    const bool complex = source.levels() > 1 || source.faces() > 1 || volume;
    PutLe32(out + 108, DDSCAPS_TEXTURE | (complex ? DDSCAPS_COMPLEX : 0) | (source.levels() > 1 ? DDSCAPS_MIPMAP : 0));
    PutLe32(out + 112, source.faces() > 1 ? DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_FACES : volume ? DDSCAPS2_VOLUME : 0);
    std::uint64_t offset = DDS_HEADER_BYTES;
    if (IsPalettised(format)) {
        // The palette is copied as raw bytes straight after the header, DDS_PALETTE_BYTES of them.
        std::memcpy(out + offset, palette, DDS_PALETTE_BYTES);
        offset += DDS_PALETTE_BYTES;
    }

    // Faces in the cube's order, each with all its levels; rows without the lock's padding.
    for (UINT face = 0; face < source.faces(); ++face) {
        for (UINT level = 0; level < source.levels(); ++level) {
            UINT w, h, d;
            D3DFORMAT levelFormat;
            // The sizing pass already described every level with these same calls, so the layout
            // computed here matches the total.
            source.Describe(level, &w, &h, &d, &levelFormat);
            std::uint64_t pitch, rows;
            DdsLevelLayout(*row, w, h, &pitch, &rows);
            const BYTE* bits = nullptr;
            UINT rowPitch = 0, slicePitch = 0;
            hr = source.Lock(face, level, &bits, &rowPitch, &slicePitch);
            // A failed lock returns at once, leaving the buffer partly filled while *written still
            // holds the full size.
            if (FAILED(hr)) return hr;
            for (UINT slice = 0; slice < d; ++slice) {
                for (std::uint64_t r = 0; r < rows; ++r) {
                    // Only pitch bytes of each row are copied, which drops any padding the lock
                    // adds past the row; for surfaces slicePitch is 0 and d is 1.
                    std::memcpy(out + offset, bits + slice * static_cast<std::size_t>(slicePitch) + r * rowPitch,
                                static_cast<std::size_t>(pitch));
                    offset += pitch;
                }
            }
            source.Unlock(face, level);
        }
    }
    return S_OK;
}

HRESULT SaveTextureToDdsFile(const char* path, IDirect3DBaseTexture8* texture, const PALETTEENTRY* palette) {
    if (path == nullptr || *path == '\0') return D3DERR_INVALIDCALL;
    UINT size = 0;
    // First pass: only the size is learned.
    HRESULT hr = SaveTextureToDdsMemory(texture, palette, nullptr, 0, &size);
    if (FAILED(hr)) return hr;
    std::vector<BYTE> bytes;
    // A failed allocation becomes E_OUTOFMEMORY instead of an exception leaving the function.
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    hr = SaveTextureToDdsMemory(texture, palette, bytes.data(), size, &size);
    if (FAILED(hr)) return hr;

    // The temporary file sits beside the target and carries the process id, so the rename stays
    // within one directory and an incomplete file never appears under path.
    const std::string temporary = std::string(path) + ".partial-" + std::to_string(getpid());
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return E_FAIL;
    const bool complete = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // A failed close, a short write or a failed rename all remove the temporary file and give
    // E_FAIL.
    if (std::fclose(file) != 0 || !complete || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return E_FAIL;
    }
    return S_OK;
}
