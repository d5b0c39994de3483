// PNG files through libpng: every colour type and bit depth, 16-bit images into the private
// 16-bit-per-channel formats, palettes with their transparency and a gamma table of our own.
//
// libpng reports errors by jumping back to the recovery point in ReadWithLibpng. That
// function holds no object with a destructor, and everything it allocates lives in a
// PngReadState owned by its caller, which frees it on every path.
//
// Safety rules of this decoder:
// - the memory reader refuses (libpng's "read error") any request beyond the data;
// - libpng refuses sides beyond PNG_MAX_SIDE itself, keeps at most PNG_MAX_CACHED_CHUNKS
//   ancillary chunks and gives no chunk more than PNG_MAX_CHUNK_BYTES; text chunks, which
//   nothing here uses, are skipped unread, so that compressed ones cannot make libpng
//   inflate megabytes each;
// - images beyond MAX_IMAGE_PIXELS are refused as soon as the header is read;
// - before the pixels are allocated, the image data (the IDAT chunks) must be able to
//   inflate to the image: deflate turns one byte into at most 1032, so a file whose IDAT
//   chunks are too short for its rows is refused without allocating them;
// - the palette is copied out of libpng before its own gamma pass corrects the palette in
//   place, so that colours are corrected once, by the decoder's table.
//
// Where libpng would do no more than inflate the image data, undo the row filters, reorder
// the colour samples and add the filler (8-bit samples, no interlacing, no gamma correction,
// no transparency made alpha), the decoder reads the image data itself: it inflates the IDAT
// chunks where they lie in the file, undoes the filters with vector code and writes each
// row in the record's order in one pass. It keeps to files that libpng would read to the
// same pixels; at anything else it stops, having moved nothing that libpng sees, and libpng
// reads the image data as before, with its own errors (see ReadRowsItself).
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "texture/decoded_image.h"
#include "texture/decoders/decoder_support.h"
#include "texture/decoders/decoder_test_controls.h"
#include "texture/decoders/png_rows.h"

namespace {

constexpr double SCREEN_GAMMA = 2.2;

// libpng's own limits. Sides: libpng's usual default, set here so that it does not depend
// on how libpng was built. Chunks: none that this decoder uses comes near either limit.
constexpr png_uint_32 PNG_MAX_SIDE = 1000000;
constexpr png_uint_32 PNG_MAX_CACHED_CHUNKS = 64;
constexpr png_alloc_size_t PNG_MAX_CHUNK_BYTES = 1 << 20;

// Chunks that libpng skips without decoding them: five bytes each, the name and a zero.
constexpr png_byte SKIPPED_CHUNKS[] = "tEXt\0zTXt\0iTXt";

// The most bytes that deflate can turn one compressed byte into (a 258-byte match coded in
// two bits).
constexpr std::uint64_t DEFLATE_MAX_RATIO = 1032;

decoder_test::PngAllocationCounts g_allocations = {0, 0};
bool g_rowsThroughLibpng = false;     // tests: libpng reads every image's data
bool g_lastRowsReadByDecoder = false;

png_voidp CountedMalloc(png_structp, png_alloc_size_t bytes) {
    void* block = std::malloc(bytes);
    if (block) {
        ++g_allocations.made;
        ++g_allocations.live;
    }
    return block;
}

void CountedFree(png_structp, png_voidp block) {
    if (block) {
        --g_allocations.live;
        std::free(block);
    }
}

struct ReadCursor {
    const BYTE* next;
    std::size_t remaining;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    ReadCursor* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    if (length > cursor->remaining) {
        png_error(png, "read error");
    }
    std::memcpy(out, cursor->next, length);
    cursor->next += length;
    cursor->remaining -= length;
}

[[noreturn]] void JumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void IgnoreWarning(png_structp, png_const_charp) {}

struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    const BYTE* data = nullptr;  // the whole file image
    std::size_t size = 0;
    ReadCursor cursor = {nullptr, 0};
    // The file's palette and transparency, copied before libpng transforms them.
    png_color plte[256] = {};
    int plteCount = 0;
    png_byte trns[256] = {};
    int trnsCount = 0;
    double fileGamma = 0;
    double screenGamma = 0;
};

void BuildPalette(const PngReadState& state, PALETTEENTRY* palette) {
    BYTE gamma[256];
    if (state.fileGamma > 1e-6 && state.screenGamma > 1e-6) {
        const double e = 1.0 / (state.fileGamma * state.screenGamma);
        for (int i = 0; i < 256; ++i) {
            gamma[i] = static_cast<BYTE>(std::pow(i * (1.0 / 255), e) * 255 + 0.5);
        }
    } else {
        for (int i = 0; i < 256; ++i) {
            gamma[i] = static_cast<BYTE>(i);
        }
    }
    for (int i = 0; i < state.plteCount; ++i) {
        const png_color& c = state.plte[i];
        const BYTE alpha = i < state.trnsCount ? state.trns[i] : 0xFF;
        palette[i] = PALETTEENTRY{gamma[c.red], gamma[c.green], gamma[c.blue], alpha};
    }
    decoder_support::SetOpaqueWhite(palette, static_cast<unsigned>(state.plteCount));
}

// Bytes of every IDAT chunk in the file image that lie inside it. The walk stops at IEND,
// at the end of the data, or at a length no PNG may have.
std::uint64_t ImageDataBytes(const BYTE* data, std::size_t size) {
    constexpr std::size_t SIGNATURE_BYTES = 8;
    std::uint64_t total = 0;
    std::uint64_t at = SIGNATURE_BYTES;
    while (at <= size && size - at >= 8) {
        const BYTE* chunk = data + at;
        const std::uint64_t length = png_get_uint_32(chunk);
        if (length > PNG_UINT_31_MAX) {
            break;
        }
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
            total += std::min<std::uint64_t>(length, size - at - 8);
        } else if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
            break;
        }
        at += 12 + length;  // length, type, data and CRC
    }
    return total;
}

// Bytes of stored rows that the decoder inflates in one go.
constexpr std::size_t GROUP_BYTES = 32 << 10;

// Inflates the IDAT chunks one after another, straight from the file image.
class ImageDataStream {
public:
    // `header` is the first IDAT chunk's length field; `maxChunkBytes` the longest chunk taken.
    ImageDataStream(const BYTE* header, const BYTE* end, std::uint64_t maxChunkBytes)
        : next_(header), end_(end), maxChunkBytes_(maxChunkBytes) {
        ready_ = inflateInit2(&z_, 0) == Z_OK;  // the window size of the stream's header
    }
    ~ImageDataStream() {
        if (ready_) inflateEnd(&z_);
    }
    ImageDataStream(const ImageDataStream&) = delete;
    ImageDataStream& operator=(const ImageDataStream&) = delete;

    // Fills `out` with the next `bytes` bytes of the image data; false when the stream or the
    // chunks end first, or on any error.
    bool Read(BYTE* out, std::size_t bytes) {
        if (!ready_ || ended_) return false;
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(bytes);
        while (z_.avail_out > 0) {
            if (!HaveInput()) return false;
            const int result = inflate(&z_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended_ = true;
                return z_.avail_out == 0;
            }
            if (result != Z_OK) return false;
        }
        return true;
    }

    // Whether the stream ends, with its check value, and nothing more comes out of it.
    bool EndsCleanly() {
        BYTE spare;
        while (!ended_) {
            z_.next_out = &spare;
            z_.avail_out = 1;
            if (!HaveInput()) return false;
            const int result = inflate(&z_, Z_NO_FLUSH);
            if (result == Z_STREAM_END && z_.avail_out == 1) ended_ = true;
            else if (result != Z_OK || z_.avail_out == 0) return false;
        }
        return true;
    }

private:
    // Input for inflate, from the chunks that follow where none is left (chunks may be empty).
    bool HaveInput() {
        while (z_.avail_in == 0) {
            if (!TakeChunk()) return false;
        }
        return true;
    }

    // The next chunk's data as input: an IDAT chunk of at most maxChunkBytes, inside the
    // file with its CRC, and the CRC right.
    bool TakeChunk() {
        if (end_ - next_ < 12) return false;
        const std::uint64_t length = png_get_uint_32(next_);
        if (length > maxChunkBytes_ || std::uint64_t(end_ - next_) - 12 < length ||
            std::memcmp(next_ + 4, "IDAT", 4) != 0) {
            return false;
        }
        const BYTE* data = next_ + 8;
        const uLong crc = crc32(crc32(0, nullptr, 0), next_ + 4, static_cast<uInt>(length + 4));
        if (crc != png_get_uint_32(data + length)) return false;
        z_.next_in = const_cast<BYTE*>(data);  // inflate only reads its input
        z_.avail_in = static_cast<uInt>(length);
        next_ = data + length + 4;
        return true;
    }

    z_stream z_ = {};
    const BYTE* next_;
    const BYTE* end_;
    std::uint64_t maxChunkBytes_;
    bool ready_ = false;
    bool ended_ = false;
};

// Reads the image data into the record's rows, where libpng would give the same pixels:
// 8-bit samples of `channels` channels, no interlacing, every row written by `format`'s
// order. libpng has read the chunks up to the first IDAT chunk's length and type; the cursor
// stands at its data. True when every row was read; false when the file holds anything that
// libpng might read otherwise (a chunk cut short or too long for the image, a wrong CRC, a
// chunk other than IDAT before the compressed stream ends, an error or a wrong check value in
// the stream, data left over in it, an unknown filter): libpng then reads the image data
// from the cursor, which this has not moved.
bool ReadRowsItself(const PngReadState& state, DecodedImage& image, unsigned channels) {
    const BYTE* header = state.cursor.next - 8;
    if (state.cursor.next - state.data < 16 || std::memcmp(header + 4, "IDAT", 4) != 0) return false;
    const std::size_t rowBytes = std::size_t{image.width} * channels;
    // No chunk longer than the stored rows with the stream's and deflate's own bytes: every
    // chunk libpng takes without complaint.
    const std::uint64_t stored = std::uint64_t{image.height} * (rowBytes + 1);
    ImageDataStream stream(header, state.data + state.size, stored + 6 + 5 * (stored / 65535 + 1));
    // Rows are inflated a group at a time, so that zlib spends almost all its time in its
    // fast loop, which stops 258 bytes before the end of its output. The group buffer holds
    // the previous group's last row undone (zeros above the first row), then the group's rows
    // as stored: filter byte and samples.
    const std::size_t stride = rowBytes + 1;
    const std::size_t groupRows = std::min<std::size_t>(image.height, std::max<std::size_t>(1, GROUP_BYTES / stride));
    BYTE* group = static_cast<BYTE*>(std::calloc(groupRows + 1, stride));
    if (!group) return false;
    bool read = true;
    for (UINT first = 0; first < image.height && read; first += UINT(groupRows)) {
        const std::size_t rows = std::min<std::size_t>(groupRows, image.height - first);
        read = stream.Read(group + stride, rows * stride);
        for (std::size_t i = 1; i <= rows && read; ++i) {
            BYTE* row = group + i * stride;
            if (row[0] > png_rows::FILTER_PAETH) {
                read = false;
                break;
            }
            BYTE* samples = row + 1;
            png_rows::Unfilter(row[0], samples, samples - stride, rowBytes, channels);
            BYTE* out = image.pixels + std::size_t{image.rowPitch} * (first + i - 1);
            if (image.format == D3DFMT_X8R8G8B8) png_rows::RgbToXrgb(out, samples, image.width);
            else if (image.format == D3DFMT_A8R8G8B8) png_rows::RgbaToArgb(out, samples, image.width);
            else std::memcpy(out, samples, rowBytes);
        }
        std::memcpy(group, group + rows * stride, stride);
    }
    std::free(group);
    return read && stream.EndsCleanly();
}

unsigned ChannelsOf(D3DFORMAT format) {
    switch (static_cast<std::uint32_t>(format)) {
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_L16_PRIVATE: return 1;
    case D3DFMT_A8L8:
    case D3DFMT_AL16_PRIVATE: return 2;
    case D3DFMT_R16_PRIVATE: return 3;
    default: return 4;
    }
}

}  // namespace

namespace decoder_test {
PngAllocationCounts PngAllocations() { return g_allocations; }
void SetPngRowsThroughLibpng(bool always) { g_rowsThroughLibpng = always; }
bool LastPngRowsReadByDecoder() { return g_lastRowsReadByDecoder; }
}  // namespace decoder_test

// Everything between the recovery point and the end of decoding. Only plain data lives in
// this frame; whatever must outlive a jump is in `state` or in the record.
static HRESULT ReadWithLibpng(DecodedImage& image, PngReadState& state) {
    png_structp png = state.png;
    png_infop info = state.info;
    if (setjmp(png_jmpbuf(png))) {
        return E_FAIL;
    }

    // 4. Header.
    png_set_read_fn(png, &state.cursor, ReadFromMemory);
    png_read_info(png, info);
    png_uint_32 pngWidth = 0, pngHeight = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &pngWidth, &pngHeight, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (!WithinImageBound(pngWidth, pngHeight)) {
        return E_FAIL;
    }
    // Bits of one pixel as stored, before any transformation; a pixel occurs once in the
    // filtered data whether the image is interlaced or not.
    const std::uint64_t storedPixelBits = std::uint64_t{png_get_channels(png, info)} * bitDepth;

    png_colorp plte = nullptr;
    if (png_get_valid(png, info, PNG_INFO_PLTE) && png_get_PLTE(png, info, &plte, &state.plteCount)) {
        state.plteCount = state.plteCount > 256 ? 256 : state.plteCount;
        std::memcpy(state.plte, plte, sizeof(png_color) * state.plteCount);
    } else {
        state.plteCount = 0;
    }
    png_bytep trns = nullptr;
    if (png_get_valid(png, info, PNG_INFO_tRNS) &&
        png_get_tRNS(png, info, &trns, &state.trnsCount, nullptr) && trns) {
        state.trnsCount = state.trnsCount > 256 ? 256 : state.trnsCount;
        std::memcpy(state.trns, trns, state.trnsCount);
    } else {
        state.trnsCount = 0;
    }

    // 5. Format of the colour type.
    D3DFORMAT chosen;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: chosen = D3DFMT_L8; break;
    case PNG_COLOR_TYPE_RGB: chosen = D3DFMT_R8G8B8; break;
    case PNG_COLOR_TYPE_PALETTE: chosen = D3DFMT_P8; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: chosen = D3DFMT_A8L8; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: chosen = D3DFMT_A8R8G8B8; break;
    default: return E_FAIL;
    }

    // 6. Sixteen-bit samples, little-endian, in the private formats.
    if (bitDepth == 16) {
        png_set_swap(png);
        switch (chosen) {
        case D3DFMT_R8G8B8: chosen = D3DFMT_R16_PRIVATE; break;
        case D3DFMT_A8R8G8B8: chosen = D3DFMT_AR16_PRIVATE; break;
        case D3DFMT_L8: chosen = D3DFMT_L16_PRIVATE; break;
        case D3DFMT_A8L8: chosen = D3DFMT_AL16_PRIVATE; break;
        default: return E_FAIL;
        }
    }

    // 7. One sample per byte; grey scaled up to 8 bits.
    if (bitDepth < 8) {
        png_set_packing(png);
        if (colorType == PNG_COLOR_TYPE_GRAY) {
            png_set_expand(png);
        }
    }

    // 8. Gamma.
    int intent = 0;
    double fileGamma = 0;
    if (png_get_sRGB(png, info, &intent)) {
        png_set_sRGB(png, info, intent);
    } else if (png_get_gAMA(png, info, &fileGamma)) {
        png_set_gamma(png, SCREEN_GAMMA, fileGamma);
        state.fileGamma = fileGamma;
        state.screenGamma = SCREEN_GAMMA;
    }

    // 9. Transparency becomes an alpha channel.
    if (chosen != D3DFMT_P8 && png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_expand(png);
        switch (static_cast<std::uint32_t>(chosen)) {
        case D3DFMT_R8G8B8: chosen = D3DFMT_A8R8G8B8; break;
        case D3DFMT_L8: chosen = D3DFMT_A8L8; break;
        case D3DFMT_L16_PRIVATE: chosen = D3DFMT_AL16_PRIVATE; break;
        case D3DFMT_R16_PRIVATE: chosen = D3DFMT_AR16_PRIVATE; break;
        default: break;
        }
    }

    // 10. Colour samples in blue, green, red order; an opaque fourth byte for plain RGB.
    if (chosen == D3DFMT_R8G8B8 || chosen == D3DFMT_A8R8G8B8 || chosen == D3DFMT_R16_PRIVATE ||
        chosen == D3DFMT_AR16_PRIVATE) {
        png_set_bgr(png);
    }
    if (chosen == D3DFMT_R8G8B8) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        chosen = D3DFMT_X8R8G8B8;
    }

    // 11. The transformed layout.
    const bool rowsOfItsOwn = bitDepth == 8 && png_get_interlace_type(png, info) == PNG_INTERLACE_NONE &&
                              state.screenGamma == 0 &&
                              (chosen == D3DFMT_P8 || !png_get_valid(png, info, PNG_INFO_tRNS));
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != ChannelsOf(chosen)) {
        return E_FAIL;
    }

    // 12. The description. Within the image bound, at 8 bytes a pixel at most, the buffer
    // stays below 2^32 bytes.
    const std::uint64_t pitch = png_get_rowbytes(png, info);
    decoder_support::DescribeFlatImage(image, chosen, pngWidth, pngHeight, static_cast<UINT>(pitch));
    if (!image.loadPixels) {
        return S_OK;
    }

    // 13. The pixels, once the image data can fill them.
    const std::uint64_t storedBytes = std::uint64_t{pngWidth} * pngHeight * storedPixelBits / 8;
    if (storedBytes > DEFLATE_MAX_RATIO * (ImageDataBytes(state.data, state.size) + 1)) {
        return E_FAIL;
    }
    if (!decoder_support::AllocateOwnedPixels(image, pitch * pngHeight)) {
        return E_OUTOFMEMORY;
    }
    g_lastRowsReadByDecoder =
        rowsOfItsOwn && !g_rowsThroughLibpng && ReadRowsItself(state, image, unsigned(storedPixelBits / 8));
    if (!g_lastRowsReadByDecoder) {
        state.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * pngHeight));
        if (!state.rows) {
            return E_OUTOFMEMORY;
        }
        for (png_uint_32 y = 0; y < pngHeight; ++y) {
            state.rows[y] = image.pixels + std::uint64_t{image.rowPitch} * y;
        }
        png_read_image(png, state.rows);
    }

    // 14. The palette.
    if (chosen == D3DFMT_P8) {
        image.palette = decoder_support::AllocatePalette();
        if (!image.palette) {
            return E_OUTOFMEMORY;
        }
        image.ownsPalette = TRUE;
        BuildPalette(state, image.palette);
    }
    return S_OK;
}

HRESULT DecodedImage::DecodePng(const void* data, UINT size) {
    // 1. The signature, before libpng allocates anything.
    if (png_sig_cmp(static_cast<png_const_bytep>(data), 0, size) != 0) {
        return E_FAIL;
    }
    // 2. libpng's structures.
    PngReadState state;
    state.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, JumpBack, IgnoreWarning, nullptr,
                                         CountedMalloc, CountedFree);
    if (!state.png) {
        return E_OUTOFMEMORY;
    }
    png_set_user_limits(state.png, PNG_MAX_SIDE, PNG_MAX_SIDE);
    png_set_chunk_cache_max(state.png, PNG_MAX_CACHED_CHUNKS);
    png_set_chunk_malloc_max(state.png, PNG_MAX_CHUNK_BYTES);
    png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_NEVER, SKIPPED_CHUNKS, sizeof SKIPPED_CHUNKS / 5);
    state.info = png_create_info_struct(state.png);
    HRESULT result = E_OUTOFMEMORY;
    if (state.info) {
        state.data = static_cast<const BYTE*>(data);
        state.size = size;
        state.cursor = ReadCursor{state.data, size};
        result = ReadWithLibpng(*this, state);
    }
    // 16. Every path gives libpng's memory and the row array back.
    png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
    std::free(state.rows);
    return result;
}
