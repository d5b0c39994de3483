// Under AddressSanitizer the sanitizer's allocator reports every allocation to a hook. In
// the normal build this program puts its own malloc, calloc and realloc in front of the C
// library's, which still does the allocating (and the freeing, through its own free).
#include "allocation_watch.h"

#include <atomic>
#include <cstdint>

namespace {

std::atomic<std::size_t> g_largest{0};

void Note(std::size_t bytes) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (bytes > seen && !g_largest.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
    }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void OnMalloc(const volatile void*, std::size_t bytes) { Note(bytes); }
void OnFree(const volatile void*) {}
const int g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t bytes);

void* malloc(std::size_t bytes) noexcept {
    Note(bytes);
    return __libc_malloc(bytes);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    std::size_t bytes;
    Note(__builtin_mul_overflow(count, size, &bytes) ? SIZE_MAX : bytes);
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t bytes) noexcept {
    Note(bytes);
    return __libc_realloc(block, bytes);
}
}

#endif

namespace allocation_watch {

void Reset() { g_largest.store(0, std::memory_order_relaxed); }
std::size_t Largest() { return g_largest.load(std::memory_order_relaxed); }

}  // namespace allocation_watch
