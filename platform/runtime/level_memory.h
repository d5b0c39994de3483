// Memory for the pixels of levels. A texture takes one block for all its levels, so that a
// load touches few pages: large blocks are 2 MiB-aligned anonymous mappings that the kernel
// may back with huge pages (a fault per 2 MiB instead of one per 4 KiB), and when released
// they are kept for the next texture of about the same size, so that a process that loads
// one texture after another neither maps nor faults again.
//
// A fresh block holds zeros, as the system hands it out; a reused one holds what its last
// owner left, and says so: LevelStorage clears it before anyone can read it.
#pragma once

#include <cstddef>

#include "platform/d3d8.h"

namespace runtime {

// Blocks of at least this many bytes are mapped on their own and kept for reuse; smaller
// ones come zeroed from the heap.
constexpr std::size_t LARGE_LEVEL_BLOCK = std::size_t(1) << 20;
// The alignment and size granule of large blocks: one huge page.
constexpr std::size_t LEVEL_BLOCK_GRANULE = std::size_t(2) << 20;
// Released large blocks are kept up to this total; the oldest go first beyond it.
constexpr std::size_t LEVEL_BLOCK_CACHE_BYTES = std::size_t(128) << 20;

class LevelBlock {
public:
    LevelBlock() = default;
    // At least `bytes` bytes (one at least). Throws std::bad_alloc when memory runs out.
    explicit LevelBlock(std::size_t bytes);
    ~LevelBlock();
    LevelBlock(LevelBlock&& other) noexcept;
    LevelBlock& operator=(LevelBlock&& other) noexcept;
    LevelBlock(const LevelBlock&) = delete;
    LevelBlock& operator=(const LevelBlock&) = delete;

    BYTE* Data() const { return data_; }
    // False when the block was used before and holds its last owner's bytes.
    bool Zeroed() const { return zeroed_; }

private:
    void Release();

    BYTE* data_ = nullptr;
    std::size_t capacity_ = 0;  // what was mapped or allocated
    bool large_ = false;
    bool zeroed_ = true;
};

// The released large blocks kept for reuse. For tests and benchmarks.
struct LevelBlockCache {
    std::size_t blocks;
    std::size_t bytes;
};
LevelBlockCache CachedLevelBlocks();
// Gives every kept block back to the system, as in a fresh process.
void ReleaseCachedLevelBlocks();

}  // namespace runtime
