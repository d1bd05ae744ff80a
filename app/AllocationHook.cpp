// The global operator new of the product's programs: as the standard one
// (malloc, the new-handler, then an exception), but a failure throws
// OutOfMemory with the size asked for. The array and nothrow forms of the
// standard library call these. Linked into the programs only, and left out
// of the sanitizer builds, whose own operator new checks how memory is freed.

#include "app/MemoryFailure.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#ifndef PELOR_SANITIZED_BUILD

void* operator new(std::size_t size)
{
    for (;;) {
        if (void* p = std::malloc(size ? size : 1))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw Pelor::OutOfMemory(size);
        handler();
    }
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    const std::size_t a = std::max(std::size_t(alignment), sizeof(void*));
    for (;;) {
        void* p = nullptr;
        if (posix_memalign(&p, a, size ? size : 1) == 0)
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw Pelor::OutOfMemory(size);
        handler();
    }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#endif
