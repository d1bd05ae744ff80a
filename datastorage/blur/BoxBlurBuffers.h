#pragma once

// Scratch memory of one Gaussian blur over a rectangle: the two float strip
// buffers between which the box passes alternate, their running sums, sample
// buffers for integer images and per-tile work vectors. A blur builds one for
// the size of what it blurs and hands it to every pass, so the passes
// allocate nothing. One object serves one blur on one thread.

#include "app/Geometry.h"
#include "datastorage/core/AlignedAllocator.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace Pelor::DataStorage {

template <class T>
class BoxBlurBuffers {
public:
    // Strip buffers of n = ((max(width, height) - 1) / 4) * 256 + 256 floats
    // (64 lanes along the longer side rounded up to four; 256 for a side of 0
    // or 1), zeroed; the sample buffers get n samples unless T is float; the
    // bit vectors and counts get max(tile rectangle width, height) entries.
    // Negative sizes count as 0. Throws std::bad_alloc or std::length_error
    // when the memory cannot be had.
    BoxBlurBuffers(const ISize& regionSize, const IRect& tiles)
        : size(regionSize)
        , tileRect(tiles)
    {
        const int64_t side = std::max<int64_t>({regionSize.w, regionSize.h, 0});
        const size_t n = size_t((side > 0 ? (side - 1) / 4 : 0) * 256 + 256);
        const size_t m = size_t(std::max({tiles.width(), tiles.height(), 0}));
        stripA.resize(n);
        stripB.resize(n);
        if constexpr (!std::is_same_v<T, float>) {
            sampleA.resize(n);
            sampleB.resize(n);
        }
        accumulators.resize(n);
        flags1.resize(m);
        flags2.resize(m);
        flags3.resize(m);
        counts.resize(m);
    }

    AlignedVector<float> stripA;
    AlignedVector<float> stripB;
    AlignedVector<T> sampleA;
    AlignedVector<T> sampleB;
    AlignedVector<float> accumulators;
    std::vector<bool> flags1;
    std::vector<bool> flags2;
    std::vector<bool> flags3;
    std::vector<uint32_t> counts;
    ISize size;
    IRect tileRect;
};

} // namespace Pelor::DataStorage
