// The allocation count of AllocationPeak.h: in the optimised builds the
// program's own malloc family, each handing the block to glibc's
// (__libc_malloc and its kin, as glibc allows a program to replace its
// allocator) and counting its usable size while a count runs; in the
// sanitizer builds the sanitizer allocator's hooks. Linked into the test
// programs that use the count only (the object is taken from the support
// library where allocationPeakOf is called).

#include "tests/common/AllocationPeak.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include <malloc.h>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long long> g_held{0};
std::atomic<long long> g_peak{0};
std::mutex g_oneCount;

void added(std::size_t bytes)
{
    const long long now = g_held.fetch_add((long long)bytes, std::memory_order_relaxed) + (long long)bytes;
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void taken(std::size_t bytes) { g_held.fetch_sub((long long)bytes, std::memory_order_relaxed); }

bool counting() { return g_counting.load(std::memory_order_relaxed); }

} // namespace

#ifdef PELOR_SANITIZED_BUILD

#include <sanitizer/allocator_interface.h>

namespace {

void mallocHook(const volatile void*, std::size_t size)
{
    if (counting())
        added(size);
}

void freeHook(const volatile void* block)
{
    if (counting() && block)
        taken(__sanitizer_get_allocated_size(const_cast<const void*>(block)));
}

void installHooks()
{
    static const bool installed = [] {
        __sanitizer_install_malloc_and_free_hooks(&mallocHook, &freeHook);
        return true;
    }();
    (void)installed;
}

} // namespace

#else

extern "C" {

void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);

namespace {

void* counted(void* block)
{
    if (block && counting())
        added(malloc_usable_size(block));
    return block;
}

} // namespace

void* malloc(std::size_t size) { return counted(__libc_malloc(size)); }

void* calloc(std::size_t count, std::size_t size) { return counted(__libc_calloc(count, size)); }

void* realloc(void* block, std::size_t size)
{
    const std::size_t before = block && counting() ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    if (counting() && (moved || size == 0)) {
        taken(before);
        counted(moved);
    }
    return moved;
}

void free(void* block)
{
    if (block && counting())
        taken(malloc_usable_size(block));
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) { return counted(__libc_memalign(alignment, size)); }

void* aligned_alloc(std::size_t alignment, std::size_t size) { return counted(__libc_memalign(alignment, size)); }

int posix_memalign(void** block, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* made = counted(__libc_memalign(alignment, size));
    if (!made)
        return ENOMEM;
    *block = made;
    return 0;
}

void* valloc(std::size_t size) { return counted(__libc_valloc(size)); }

void* pvalloc(std::size_t size) { return counted(__libc_pvalloc(size)); }

} // extern "C"

namespace {

void installHooks() {}

} // namespace

#endif

namespace Pelor::Test {

std::size_t allocationPeakOf(const std::function<void()>& step)
{
    const std::lock_guard<std::mutex> lock(g_oneCount);
    installHooks();
    g_held = 0;
    g_peak = 0;
    struct Counting {
        Counting() { g_counting = true; }
        ~Counting() { g_counting = false; }
    } running;
    step();
    return std::size_t(std::max<long long>(g_peak.load(), 0));
}

} // namespace Pelor::Test
