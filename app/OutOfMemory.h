#pragma once

// An allocation that could not be had, with the number of bytes asked for:
// thrown where the system allocates blocks of its own (tile storage, slabs,
// aligned buffers), so that the place that guards the work can tell how
// much was wanted. Any other std::bad_alloc carries no size.

#include <cstddef>
#include <exception>
#include <new>

class QString;

namespace Pelor {

class OutOfMemory : public std::bad_alloc {
public:
    explicit OutOfMemory(size_t bytes) noexcept : bytes_(bytes) {}
    size_t bytes() const noexcept { return bytes_; }
    const char* what() const noexcept override { return "not enough memory"; }

private:
    size_t bytes_;
};

// ::operator new of the size (and alignment), throwing OutOfMemory with the
// size when it fails.
void* allocateBytes(size_t bytes);
void* allocateBytes(size_t bytes, std::align_val_t alignment);

// Whether a failure is a want of memory: a std::bad_alloc, or a thread that
// could not be started for want of resources (its stack could not be had).
bool isOutOfMemory(const std::exception& failure);

// The words for a want of memory: "not enough memory: N bytes asked for"
// when the size is known, else "not enough memory".
QString outOfMemoryText(const std::exception& failure);

} // namespace Pelor
