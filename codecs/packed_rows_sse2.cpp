// SSE2 forms of the packed row kernels. Four pixels at a time, one vector per channel:
// the same single-precision operations in the same order as the scalar forms, so the
// stored integers and decoded floats are identical (tests compare the two).
#include "codecs/packed_layout.h"
#include "codecs/packed_layout_table.h"

#if defined(__SSE2__)

#include <array>
#include <iterator>
#include <utility>

#include "codecs/packed_sse2.h"

namespace {

using packed_sse2::Sse2Kernel;

template <std::size_t I>
constexpr PackedRowKernels KernelsOf() {
    constexpr std::uint32_t bytes = PACKED_LAYOUTS[I].bitsPerPixel / 8;
    if constexpr (bytes == 1 || bytes == 2 || bytes == 4) {
        return PackedRowKernels{&Sse2Kernel<I>::Decode, &Sse2Kernel<I>::Encode};
    } else {
        return PackedRowKernels{nullptr, nullptr};
    }
}

template <std::size_t... I>
constexpr std::array<PackedRowKernels, sizeof...(I)> MakeKernelTable(std::index_sequence<I...>) {
    return {KernelsOf<I>()...};
}

constexpr auto SSE2_KERNELS = MakeKernelTable(std::make_index_sequence<std::size(PACKED_LAYOUTS)>{});

}  // namespace

PackedRowKernels FindPackedRowKernelsSse2(const PackedLayout& layout) {
    for (std::size_t i = 0; i < SSE2_KERNELS.size(); ++i) {
        if (&PACKED_LAYOUTS[i] == &layout) return SSE2_KERNELS[i];
    }
    return PackedRowKernels{nullptr, nullptr};
}

#else

PackedRowKernels FindPackedRowKernelsSse2(const PackedLayout&) { return PackedRowKernels{nullptr, nullptr}; }

#endif
