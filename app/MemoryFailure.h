#pragma once

// Failures told in words. The product's programs replace the global
// operator new (AllocationHook.cpp) so that a failed allocation throws
// OutOfMemory, a std::bad_alloc that knows the size asked for. Wherever work
// is guarded, the guard has describeFailure or describeCurrentFailure
// classify and word what it caught: a want of memory is told as "not enough
// memory" with that size, never as "std::bad_alloc"; any other failure by
// its own words, or by the kind of exception it is when it has none.

#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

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

// What a guard tells of a failure it caught: whether it is a want of memory
// (a std::bad_alloc, or a thread that could not be started for want of
// resources: std::system_error with resource_unavailable_try_again), and
// its words: OutOfMemory's own, "not enough memory" for any other want of
// memory (an allocation outside the replaced operator new, or in a program
// without it; a thread that could not be started), else the exception's
// what(); an exception whose what() says nothing of it (empty, or the bare
// "std::exception" of the base class) is named by its type: "an exception
// of type Pelor::SomeError".
struct FailureWords {
    bool outOfMemory = false;
    std::string text;
};
FailureWords describeFailure(const std::exception& failure);
// The same for the exception being handled; to be called inside a catch.
// One that is no std::exception is no want of memory: a thrown C string is
// told by its text, anything else by its type ("an exception of type int").
FailureWords describeCurrentFailure();
// To be called inside a catch that words every failure its own way (a
// reader's "the file is no zip archive"): rethrows the exception being
// handled when it is a want of memory, so that it reaches the words of the
// guard that owns the work; returns for any other failure.
void rethrowIfOutOfMemory();

// The readable name of a type, as the source spells it ("std::runtime_error").
std::string typeName(const std::type_info& type);

} // namespace Pelor
