#include "platform/runtime/level_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace runtime {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer watches heap blocks only: large blocks come from the heap there,
// with the same sizes, reuse and clearing as the mappings of the other builds.
constexpr bool MAP_LARGE_BLOCKS = false;
#else
constexpr bool MAP_LARGE_BLOCKS = true;
#endif

std::size_t RoundUp(std::size_t value, std::size_t granule) { return (value + granule - 1) / granule * granule; }

// A new large block of `bytes` (a multiple of the granule), zero-filled by the system.
BYTE* MapBlock(std::size_t bytes) {
    if (!MAP_LARGE_BLOCKS) {
        void* memory = nullptr;
        if (posix_memalign(&memory, 64, bytes) != 0) return nullptr;
        std::memset(memory, 0, bytes);
        return static_cast<BYTE*>(memory);
    }
    // Map a granule more than needed and cut the ends, so that the block starts on a
    // huge-page boundary.
    const std::size_t mapped = bytes + LEVEL_BLOCK_GRANULE;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t aligned = RoundUp(start, LEVEL_BLOCK_GRANULE);
    if (aligned > start) munmap(memory, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    // Advice only: where huge pages are off, the block is served in small pages.
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<BYTE*>(aligned);
}

void UnmapBlock(BYTE* data, std::size_t bytes) {
    if (!MAP_LARGE_BLOCKS) {
        std::free(data);
        return;
    }
    munmap(data, bytes);
}

struct CachedBlock {
    BYTE* data;
    std::size_t bytes;
};

// Released large blocks, oldest first.
class BlockCache {
public:
    // The smallest kept block of at least `bytes` and at most twice that, or null.
    BYTE* Take(std::size_t bytes, std::size_t* capacity) {
        std::lock_guard<std::mutex> hold(lock_);
        std::size_t best = blocks_.size();
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            const std::size_t size = blocks_[i].bytes;
            if (size >= bytes && size / 2 <= bytes && (best == blocks_.size() || size < blocks_[best].bytes)) best = i;
        }
        if (best == blocks_.size()) return nullptr;
        const CachedBlock found = blocks_[best];
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
        total_ -= found.bytes;
        *capacity = found.bytes;
        return found.data;
    }

    // Keeps the block, giving back the oldest ones beyond the limit.
    void Put(BYTE* data, std::size_t bytes) {
        std::vector<CachedBlock> evicted;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (bytes > LEVEL_BLOCK_CACHE_BYTES) {
                evicted.push_back({data, bytes});
            } else {
                while (total_ + bytes > LEVEL_BLOCK_CACHE_BYTES) {
                    evicted.push_back(blocks_.front());
                    total_ -= blocks_.front().bytes;
                    blocks_.erase(blocks_.begin());
                }
                try {
                    blocks_.push_back({data, bytes});
                    total_ += bytes;
                } catch (const std::bad_alloc&) {
                    evicted.push_back({data, bytes});
                }
            }
        }
        for (const CachedBlock& block : evicted) UnmapBlock(block.data, block.bytes);
    }

    LevelBlockCache Contents() {
        std::lock_guard<std::mutex> hold(lock_);
        return {blocks_.size(), total_};
    }

    void Clear() {
        std::vector<CachedBlock> all;
        {
            std::lock_guard<std::mutex> hold(lock_);
            all.swap(blocks_);
            total_ = 0;
        }
        for (const CachedBlock& block : all) UnmapBlock(block.data, block.bytes);
    }

private:
    std::mutex lock_;
    std::vector<CachedBlock> blocks_;
    std::size_t total_ = 0;
};

// Never destroyed: textures released during static destruction still return their blocks.
BlockCache& Cache() {
    static BlockCache* cache = new BlockCache;
    return *cache;
}

}  // namespace

LevelBlock::LevelBlock(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes < LARGE_LEVEL_BLOCK) {
        data_ = static_cast<BYTE*>(std::calloc(bytes, 1));
        if (!data_) throw std::bad_alloc();
        capacity_ = bytes;
        return;
    }
    large_ = true;
    const std::size_t wanted = RoundUp(bytes, LEVEL_BLOCK_GRANULE);
    data_ = Cache().Take(wanted, &capacity_);
    if (data_) {
        zeroed_ = false;
        return;
    }
    data_ = MapBlock(wanted);
    if (!data_) throw std::bad_alloc();
    capacity_ = wanted;
}

LevelBlock::~LevelBlock() { Release(); }

LevelBlock::LevelBlock(LevelBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      large_(std::exchange(other.large_, false)),
      zeroed_(std::exchange(other.zeroed_, true)) {}

LevelBlock& LevelBlock::operator=(LevelBlock&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        large_ = std::exchange(other.large_, false);
        zeroed_ = std::exchange(other.zeroed_, true);
    }
    return *this;
}

void LevelBlock::Release() {
    if (!data_) return;
    if (large_)
        Cache().Put(data_, capacity_);
    else
        std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
}

LevelBlockCache CachedLevelBlocks() { return Cache().Contents(); }

void ReleaseCachedLevelBlocks() { Cache().Clear(); }

}  // namespace runtime
