// Names and sentences for the result codes the library and the software runtime produce,
// so that a failure can be reported as more than a bare number.
#pragma once

#include "platform/d3d8.h"

struct ResultText {
    const char* name;      // "D3DERR_INVALIDCALL"; "unknown result" for a code not listed
    const char* sentence;  // one sentence, ending with a full stop
};

// The text of `result`. Never null: an unlisted failure or success code gets a generic text.
ResultText DescribeResult(HRESULT result);

// "D3DERR_INVALIDCALL (0x8876086C): An argument is invalid ..." in `buffer`, cut to fit
// `size` bytes (terminated whenever size > 0). Returns buffer.
char* FormatResult(HRESULT result, char* buffer, unsigned size);
