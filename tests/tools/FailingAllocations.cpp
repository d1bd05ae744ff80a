// Preloaded into the host emulator and the program by the tests of memory
// failures in a paint: every allocation of more than
// PELOR_TEST_ALLOCATION_LIMIT bytes fails as one beyond the memory the
// system gives (a null pointer, ENOMEM); the others are glibc's own.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

namespace {

size_t limit()
{
    static const size_t value = [] {
        const char* text = std::getenv("PELOR_TEST_ALLOCATION_LIMIT");
        return text ? size_t(std::strtoull(text, nullptr, 10)) : SIZE_MAX;
    }();
    return value;
}

bool refused(size_t size)
{
    if (size <= limit())
        return false;
    errno = ENOMEM;
    return true;
}

} // namespace

void* malloc(size_t size)
{
    return refused(size) ? nullptr : __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    return (size && count > SIZE_MAX / size) || refused(count * size) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, size_t size)
{
    return refused(size) ? nullptr : __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size)
{
    return refused(size) ? nullptr : __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return refused(size) ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size)
{
    if (size > limit())
        return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *block = p;
    return 0;
}

} // extern "C"
