// The largest single block that the process asked malloc, calloc or realloc for since the
// last reset: the decoders' own buffers and libpng's and libjpeg's memory alike. Tests use it
// to show that a hostile file is refused before anything large is allocated for it.
#pragma once

#include <cstddef>

namespace allocation_watch {

void Reset();
std::size_t Largest();

}  // namespace allocation_watch
