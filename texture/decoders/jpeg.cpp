// JPEG files through libjpeg: greyscale into D3DFMT_L8 and colour into D3DFMT_X8R8G8B8.
//
// libjpeg reports errors by jumping back to the recovery point in ReadWithLibjpeg. That
// function holds no object with a destructor; the decompression structure and the error
// manager live in the caller's frame, which destroys the structure on every path.
//
// Safety rules of the memory source:
// - libjpeg sees the file image once; when it asks for more, it gets an end-of-image marker
//   (and a warning, which the silent message handler drops), so it never reads past the data
//   and a truncated scan ends as a short image;
// - a skip past the end of the data is treated as reaching the end;
// - an empty buffer is handed over as the end-of-image marker alone.
//
// Bounds on what a file can make the decoder spend, all applied right after the header,
// before jpeg_start_decompress sizes anything by the image:
// - frames beyond MAX_IMAGE_PIXELS are refused;
// - a Huffman-coded file must be able to fill its frame: every 8 x 8 block of every
//   component takes at least one bit, so a file with more blocks than bits is refused (it
//   can only be a cut or forged frame);
// - component counts other than 1 and 3 are refused before the frame is sized;
// - libjpeg may use at most MAX_JPEG_MEMORY, enough for the coefficients of a progressive
//   three-component frame at the bound;
// - once the scans would walk more than MAX_JPEG_SCAN_BLOCKS blocks in all, the source hands
//   libjpeg the end-of-image marker, as if the file were cut before that scan: the image
//   decoded so far is kept as damaged data would be, and a file repeating a scan cannot make
//   libjpeg walk the frame thousands of times.
// Out-of-memory errors inside libjpeg, including its memory limit, are reported as
// E_OUTOFMEMORY, every other error as E_FAIL.
//
// libjpeg writes the rows straight into the image, several per call where the sampling
// gives them: grey as it is, colour in libjpeg-turbo's blue, green, red, filler order (the
// X8R8G8B8 layout), whose colour conversion is the one of its plain RGB output. Its filler
// byte is 0xFF; the decoder clears it, so pixels keep their top byte of 0.
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jerror.h>
#include <jpeglib.h>

#ifndef JCS_EXTENSIONS
#error "the JPEG decoder needs libjpeg-turbo's extended colour spaces (JCS_EXT_BGRX)"
#endif

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "math/processor_features.h"
#include "texture/decoded_image.h"
#include "texture/decoders/decoder_support.h"
#include "texture/decoders/decoder_test_controls.h"

namespace {

int g_lastDctMethod = -1;

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf recovery;
};

void DropMessage(j_common_ptr) {}

// After the header, messages are formatted (as libjpeg's own handler would) and dropped.
void FormatAndDropMessage(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
}

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->recovery, 1);
}

// Coefficients of a progressive frame take 2 bytes per pixel and component; three
// components at MAX_IMAGE_PIXELS, with room for block padding and row buffers.
constexpr long MAX_JPEG_MEMORY = static_cast<long>(3 * 2 * MAX_IMAGE_PIXELS + (64 << 20));

struct MemorySource {
    jpeg_source_mgr base;
    const JOCTET* data;
    std::size_t size;
    bool delivered;  // the file image has been handed to libjpeg
};

// Counts the blocks that the scans walk, and ends the input before the scan that would pass
// MAX_JPEG_SCAN_BLOCKS: what is left unread, libjpeg sees as the end of a cut file. libjpeg
// calls this before each row of blocks it reads, so a new scan is seen before any of its
// data is.
struct ScanCounter {
    jpeg_progress_mgr base;
    int lastScan;
    std::uint64_t blocks;
};

void CountScanBlocks(j_common_ptr common) {
    j_decompress_ptr cinfo = reinterpret_cast<j_decompress_ptr>(common);
    ScanCounter* counter = reinterpret_cast<ScanCounter*>(cinfo->progress);
    if (cinfo->input_scan_number == counter->lastScan) {
        return;
    }
    counter->lastScan = cinfo->input_scan_number;
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        const jpeg_component_info* component = cinfo->cur_comp_info[i];
        counter->blocks += std::uint64_t{component->width_in_blocks} * component->height_in_blocks;
    }
    if (counter->blocks > decoder_support::MAX_JPEG_SCAN_BLOCKS) {
        MemorySource* source = reinterpret_cast<MemorySource*>(cinfo->src);
        source->delivered = true;
        source->base.bytes_in_buffer = 0;
    }
}

// Whether the file holds at least one bit for every block of every component.
bool DataCanFillFrame(const jpeg_decompress_struct& cinfo, std::uint64_t size) {
    if (cinfo.arith_code) {
        return true;  // arithmetic coding may spend less than a bit on a block
    }
    std::uint64_t blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        blocks += std::uint64_t{cinfo.comp_info[i].width_in_blocks} * cinfo.comp_info[i].height_in_blocks;
    }
    return blocks <= 8 * size;
}

const JOCTET END_OF_IMAGE[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    MemorySource* source = reinterpret_cast<MemorySource*>(cinfo->src);
    if (!source->delivered && source->size > 0) {
        source->base.next_input_byte = source->data;
        source->base.bytes_in_buffer = source->size;
    } else {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->base.next_input_byte = END_OF_IMAGE;
        source->base.bytes_in_buffer = sizeof END_OF_IMAGE;
    }
    source->delivered = true;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) {
        return;
    }
    MemorySource* source = reinterpret_cast<MemorySource*>(cinfo->src);
    if (!source->delivered && source->base.bytes_in_buffer == 0) {
        FillInputBuffer(cinfo);
    }
    if (static_cast<unsigned long>(count) > source->base.bytes_in_buffer) {
        // Past the end: the next read asks for more and gets the end-of-image marker.
        source->base.next_input_byte += source->base.bytes_in_buffer;
        source->base.bytes_in_buffer = 0;
        return;
    }
    source->base.next_input_byte += count;
    source->base.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Sets the top byte of `count` X8R8G8B8 pixels to 0. Groups of four pixels keep the loop
// simple enough for the compiler to vectorize.
void ClearFillerBytes(BYTE* pixels, std::size_t count) {
    constexpr std::size_t GROUP = 4;
    std::size_t i = 0;
    for (; i + GROUP <= count; i += GROUP) {
        std::uint32_t group[GROUP];
        std::memcpy(group, pixels + 4 * i, sizeof group);
        for (std::uint32_t& pixel : group) {
            pixel &= 0x00FFFFFFu;
        }
        std::memcpy(pixels + 4 * i, group, sizeof group);
    }
    for (; i < count; ++i) {
        pixels[4 * i + 3] = 0;
    }
}

struct JpegReadState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    ScanCounter scans;
};

// Everything between the recovery point and the end of decoding. Only plain data lives in
// this frame; whatever must outlive a jump is in `state` or in the record.
HRESULT ReadWithLibjpeg(DecodedImage& image, JpegReadState& state, const void* data, UINT size) {
    jpeg_decompress_struct& cinfo = state.cinfo;
    if (setjmp(state.errors.recovery)) {
        const int code = state.errors.base.msg_code;
        return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? E_OUTOFMEMORY : E_FAIL;
    }
    // 2. The decompression structure, with its memory limit and scan counter.
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = MAX_JPEG_MEMORY;
    state.scans.base.progress_monitor = CountScanBlocks;
    cinfo.progress = &state.scans.base;

    // 3. The memory source, from libjpeg's permanent pool.
    MemorySource* source = static_cast<MemorySource*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
    source->base.next_input_byte = nullptr;
    source->base.bytes_in_buffer = 0;
    source->base.init_source = InitSource;
    source->base.fill_input_buffer = FillInputBuffer;
    source->base.skip_input_data = SkipInputData;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = TermSource;
    source->data = static_cast<const JOCTET*>(data);
    source->size = size;
    source->delivered = false;
    cinfo.src = &source->base;

    // 4. Header, and the bounds on what decoding it may cost.
    jpeg_read_header(&cinfo, TRUE);
    if (!WithinImageBound(cinfo.image_width, cinfo.image_height) || !DataCanFillFrame(cinfo, size)) {
        return E_FAIL;
    }
    jpeg_calc_output_dimensions(&cinfo);
    if (cinfo.output_components != 1 && cinfo.output_components != 3) {
        return E_FAIL;
    }

    // 5. Without MMX, the fast integer transform.
    if (!IsMmxEnabled()) {
        cinfo.dct_method = JDCT_IFAST;
    }
    g_lastDctMethod = cinfo.dct_method;

    // Colour rows in the X8R8G8B8 layout, from libjpeg itself.
    const bool colour = cinfo.output_components == 3;
    if (colour) {
        cinfo.out_color_space = JCS_EXT_BGRX;
    }

    // 6. Decompression, with messages formatted from now on.
    state.errors.base.output_message = FormatAndDropMessage;
    jpeg_start_decompress(&cinfo);

    // 7. The format (the component count was checked after the header). Within the image
    // bound the buffer stays far below 2^32 bytes.
    const std::uint32_t pixelBytes = colour ? 4 : 1;
    if (cinfo.output_components != static_cast<int>(pixelBytes)) {
        return E_FAIL;
    }
    const D3DFORMAT chosen = colour ? D3DFMT_X8R8G8B8 : D3DFMT_L8;
    const std::uint64_t pitch = std::uint64_t{cinfo.output_width} * pixelBytes;
    const std::uint64_t bufferBytes = pitch * cinfo.output_height;

    // 8. The description.
    decoder_support::DescribeFlatImage(image, chosen, cinfo.output_width, cinfo.output_height,
                                       static_cast<UINT>(pitch));
    if (!image.loadPixels) {
        return S_OK;
    }

    // 9. The pixels.
    if (!decoder_support::AllocateOwnedPixels(image, bufferBytes)) {
        return E_OUTOFMEMORY;
    }

    // 10. Scanlines straight into the rows, as many as libjpeg gives per call (a row group
    // of the sampling, at most a few rows). The rows are contiguous, so the filler bytes of
    // one call's rows are cleared in one pass, while they are still in the cache; a call
    // later, once libjpeg's stores to them have left the processor's store buffer (read back
    // at once, they would wait for it).
    constexpr JDIMENSION MAX_ROWS_PER_CALL = 16;
    JSAMPROW rows[MAX_ROWS_PER_CALL];
    BYTE* uncleared = image.pixels;  // the first row whose filler bytes are still 0xFF
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION wanted = std::min(MAX_ROWS_PER_CALL, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < wanted; ++i) {
            rows[i] = image.pixels + pitch * (first + i);
        }
        const JDIMENSION read = jpeg_read_scanlines(&cinfo, rows, wanted);
        if (read == 0) {
            return E_FAIL;
        }
        if (colour) {
            ClearFillerBytes(uncleared, static_cast<std::size_t>(rows[0] - uncleared) / 4);
            uncleared = rows[0];
        }
    }
    if (colour) {
        ClearFillerBytes(uncleared, static_cast<std::size_t>(image.pixels + bufferBytes - uncleared) / 4);
    }

    // 11. The end.
    jpeg_finish_decompress(&cinfo);
    return S_OK;
}

}  // namespace

namespace decoder_test {
int LastJpegDctMethod() { return g_lastDctMethod; }
void ResetLastJpegDctMethod() { g_lastDctMethod = -1; }
}  // namespace decoder_test

HRESULT DecodedImage::DecodeJpeg(const void* data, UINT size) {
    // 1. An error manager that jumps back and never prints.
    JpegReadState state = {};
    state.cinfo.err = jpeg_std_error(&state.errors.base);
    state.errors.base.error_exit = JumpBack;
    state.errors.base.output_message = DropMessage;
    const HRESULT result = ReadWithLibjpeg(*this, state, data, size);
    // 12. libjpeg's memory goes back on every path (a structure never created is untouched).
    jpeg_destroy_decompress(&state.cinfo);
    return result;
}
