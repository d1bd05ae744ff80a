#pragma once
// Runs of pixels whose output may overlap their input: run(src, target, n) is
// called with the destination itself, or, when writing a pixel in place could
// overwrite input not yet read (the output starts later or grows faster than
// the input), with a temporary row copied to the destination afterwards.

#include <cstdint>
#include <cstring>
#include <vector>

namespace Pelor::CMM::Detail {

template <class F>
void RunThroughRows(const uint8_t* s, uint8_t* d, size_t n, size_t inSize, size_t outSize, F&& run)
{
    const uintptr_t sa = reinterpret_cast<uintptr_t>(s), da = reinterpret_cast<uintptr_t>(d);
    const bool overlap = da < sa + n * inSize && sa < da + n * outSize;
    if (!overlap || (da <= sa && outSize <= inSize)) {
        run(s, d, n);
        return;
    }
    std::vector<uint8_t> temporary(n * outSize);
    run(s, temporary.data(), n);
    std::memmove(d, temporary.data(), n * outSize);
}

} // namespace Pelor::CMM::Detail
