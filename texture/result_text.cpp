// One table of every result code the system produces itself or passes back from the runtime.
#include "texture/result_text.h"

#include <cstdio>

#include "texture/decoded_image.h"

namespace {

// Pairs a result code with the printable name and sentence that DescribeResult hands back.
struct KnownResult {
    HRESULT code;
    ResultText text;
};

// Searched from the top by DescribeResult, so if two entries ever share a code value the earlier
// one's text is the one returned. The table holds general codes, Direct3D errors and
// ERR_INVALID_DATA, which is taken from decoded_image.h.
const KnownResult KNOWN_RESULTS[] = {
    {S_OK, {"S_OK", "The operation succeeded."}},
    {S_FALSE, {"S_FALSE", "The operation succeeded with nothing to do."}},
    {E_FAIL, {"E_FAIL", "The operation failed: the data or the request cannot be handled "
                        "(for example a pixel format without a converter)."}},
    {E_OUTOFMEMORY, {"E_OUTOFMEMORY", "Not enough memory for the operation."}},
    {E_NOTIMPL, {"E_NOTIMPL", "The operation is not implemented for these arguments."}},
    {E_NOINTERFACE, {"E_NOINTERFACE", "The object does not offer the interface asked for."}},
    {E_INVALIDARG, {"E_INVALIDARG", "An argument is invalid."}},
    {E_POINTER, {"E_POINTER", "A required pointer is null."}},
    {D3DERR_INVALIDCALL, {"D3DERR_INVALIDCALL", "An argument is invalid, or the call is not allowed "
                                                "in the object's current state."}},
    {D3DERR_NOTAVAILABLE, {"D3DERR_NOTAVAILABLE", "The device supports no format, size or feature that fits "
                                                  "the request."}},
    {ERR_INVALID_DATA, {"ERR_INVALID_DATA", "The file cannot be opened, mapped or decoded: it is missing, "
                                            "of no known image kind, damaged or too large."}},
    {D3DERR_DEVICELOST, {"D3DERR_DEVICELOST", "The device is lost and cannot be reset yet."}},
    {D3DERR_DEVICENOTRESET, {"D3DERR_DEVICENOTRESET", "The device is lost and can now be reset."}},
    {D3DERR_OUTOFVIDEOMEMORY, {"D3DERR_OUTOFVIDEOMEMORY", "Not enough display memory for the resource."}},
    {D3DERR_NOTFOUND, {"D3DERR_NOTFOUND", "The requested item was not found."}},
    {D3DERR_MOREDATA, {"D3DERR_MOREDATA", "The buffer given is too small for the data."}},
    {D3DERR_INVALIDDEVICE, {"D3DERR_INVALIDDEVICE", "The device type is not valid."}},
    {D3DERR_DRIVERINVALIDCALL, {"D3DERR_DRIVERINVALIDCALL", "The driver refused the call."}},
    {D3DERR_DRIVERINTERNALERROR, {"D3DERR_DRIVERINTERNALERROR", "The driver failed internally."}},
    {D3DERR_WRONGTEXTUREFORMAT, {"D3DERR_WRONGTEXTUREFORMAT", "The texture's pixel format cannot be used "
                                                              "with the current texture stage states."}},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, {"D3DERR_UNSUPPORTEDCOLOROPERATION",
                                        "A texture stage's colour operation is not supported."}},
    {D3DERR_UNSUPPORTEDCOLORARG, {"D3DERR_UNSUPPORTEDCOLORARG",
                                  "A texture stage's colour argument is not supported."}},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, {"D3DERR_UNSUPPORTEDALPHAOPERATION",
                                        "A texture stage's alpha operation is not supported."}},
    {D3DERR_UNSUPPORTEDALPHAARG, {"D3DERR_UNSUPPORTEDALPHAARG",
                                  "A texture stage's alpha argument is not supported."}},
    {D3DERR_TOOMANYOPERATIONS, {"D3DERR_TOOMANYOPERATIONS", "The texture stages ask for more operations "
                                                            "than the device can do in one pass."}},
    {D3DERR_CONFLICTINGTEXTUREFILTER, {"D3DERR_CONFLICTINGTEXTUREFILTER",
                                       "The texture filters set conflict with each other."}},
    {D3DERR_UNSUPPORTEDFACTORVALUE, {"D3DERR_UNSUPPORTEDFACTORVALUE", "The texture factor value is not supported."}},
    {D3DERR_CONFLICTINGRENDERSTATE, {"D3DERR_CONFLICTINGRENDERSTATE", "The render states set conflict."}},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, {"D3DERR_UNSUPPORTEDTEXTUREFILTER", "The texture filter is not supported."}},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, {"D3DERR_CONFLICTINGTEXTUREPALETTE",
                                        "The textures in use need different palettes."}},
};

// Both fallbacks carry the same name, so a caller printing only the name shows "unknown result"
// either way; only the sentence tells a failure from a success.
const ResultText UNKNOWN_FAILURE = {"unknown result", "The operation failed with a code this library does not name."};
const ResultText UNKNOWN_SUCCESS = {"unknown result", "The operation succeeded with a code this library does not name."};

}  // namespace

// Returns the text by value; its two pointers refer to string literals, so they stay valid after
// the call.
ResultText DescribeResult(HRESULT result) {
    // A linear scan over the table; an exact match on the code is required.
    for (const KnownResult& known : KNOWN_RESULTS) {
        if (known.code == result) return known.text;
    }
    // FAILED looks only at the sign, so any negative code missing from the table gets the failure
    // text and any zero or positive one missing from it gets the success text.
    return FAILED(result) ? UNKNOWN_FAILURE : UNKNOWN_SUCCESS;
}

// Returns the buffer it was given, so the call can sit directly in the argument list of a print
// call.
char* FormatResult(HRESULT result, char* buffer, unsigned size) {
    // With no room at all nothing is written, not even a terminating zero, and the buffer is
    // handed back as it was.
    if (size == 0) return buffer;
    const ResultText text = DescribeResult(result);
    // The cast prints a negative code as its unsigned bit pattern, so -1 appears as 0xFFFFFFFF. A
    // line longer than size - 1 characters is cut short, and it always ends in a terminating zero.
    std::snprintf(buffer, size, "%s (0x%08X): %s", text.name, static_cast<unsigned>(result), text.sentence);
    return buffer;
}
