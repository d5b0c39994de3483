// Image-kind detection and decoding from memory, with and without loading pixels. Beyond
// what the sanitizers catch, a decode that succeeds must describe an image within
// MAX_IMAGE_PIXELS, and the description must not depend on whether pixels were loaded.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "texture/decoded_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const UINT bytes = static_cast<UINT>(size);
    ImageInfo loaded = {};
    ImageInfo described = {};
    DecodedImage image;
    const HRESULT loadedResult = image.DecodeImageFile(data, bytes, &loaded, TRUE);
    if (SUCCEEDED(loadedResult)) {
        if (!WithinImageBound(loaded.width, loaded.height, loaded.depth)) std::abort();
        volatile unsigned sink = fuzz_support::TouchEveryRow(image);
        (void)sink;
    }
    DecodedImage description;
    if (SUCCEEDED(description.DecodeImageFile(data, bytes, &described, FALSE))) {
        if (!WithinImageBound(described.width, described.height, described.depth)) std::abort();
        // A file that loads is described the same way by the same decoder (a file may be
        // described by a decoder that cannot load it, and loaded by a later one).
        if (SUCCEEDED(loadedResult) && loaded.fileKind == described.fileKind &&
            (loaded.width != described.width || loaded.height != described.height ||
             loaded.depth != described.depth || loaded.format != described.format ||
             loaded.mipLevels != described.mipLevels)) {
            std::abort();
        }
    }
    return 0;
}
