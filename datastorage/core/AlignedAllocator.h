#pragma once

// A standard-library allocator whose blocks start on an Alignment-byte
// boundary, for vectors that vector kernels load with aligned instructions.

#include <cstddef>
#include <new>
#include <vector>

namespace Pelor::DataStorage {

template <class T, std::size_t Alignment = 16>
struct AlignedAllocator {
    using value_type = T;

    template <class U>
    struct rebind {
        using other = AlignedAllocator<U, Alignment>;
    };

    AlignedAllocator() noexcept = default;
    template <class U>
    AlignedAllocator(const AlignedAllocator<U, Alignment>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(Alignment)));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t(Alignment)); }

    template <class U>
    bool operator==(const AlignedAllocator<U, Alignment>&) const noexcept
    {
        return true;
    }
};

template <class T, std::size_t Alignment = 16>
using AlignedVector = std::vector<T, AlignedAllocator<T, Alignment>>;

} // namespace Pelor::DataStorage
