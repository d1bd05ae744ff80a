#pragma once

// Allocation failures told in words. The product's programs replace the
// global operator new (AllocationHook.cpp) so that a failed allocation throws
// OutOfMemory, a std::bad_alloc that knows the size asked for; wherever work
// is guarded, a caught std::bad_alloc is told as "not enough memory" with
// that size, never as "std::bad_alloc" or an unknown error.

#include <cstddef>
#include <exception>
#include <new>
#include <string>

namespace Pelor {

class OutOfMemory : public std::bad_alloc {
public:
    explicit OutOfMemory(std::size_t bytes) noexcept;
    std::size_t bytes() const noexcept { return bytes_; }
    // "not enough memory (1,677,721,600 bytes asked for)"
    const char* what() const noexcept override { return text_; }

private:
    std::size_t bytes_;
    char text_[96];
};

// Whether a failure is a want of memory: a std::bad_alloc, or a thread that
// could not be started for want of resources (its stack could not be had,
// std::system_error with resource_unavailable_try_again).
bool isOutOfMemory(const std::exception& failure);

// The words of a want of memory: OutOfMemory's own, "not enough memory" for
// any other (an allocation outside the replaced operator new, or in a
// program without it; a thread that could not be started).
std::string notEnoughMemoryText(const std::exception& failure);

} // namespace Pelor
