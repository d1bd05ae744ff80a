#pragma once

// An allocator whose value-initialisation leaves numbers as they are, for
// buffers that the code after the allocation writes whole (a data stream
// read into it, a pass of the pool's workers): filling them with zeros
// first would be one more pass over them, made by the allocating thread
// alone. Construction with arguments is as std::allocator's.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Pelor {

template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    static_assert(std::is_trivial_v<T>);
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A vector whose resize leaves its new elements uninitialised.
template <class T>
using UninitialisedVector = std::vector<T, UninitialisedAllocator<T>>;

} // namespace Pelor
