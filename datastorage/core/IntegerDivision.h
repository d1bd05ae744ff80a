#pragma once

// Integer division rounded toward minus infinity (floorDiv) and toward plus
// infinity (ceilDiv), for any signs; b must not be 0.

#include <cstdint>

namespace Pelor::DataStorage {

inline int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

inline int64_t ceilDiv(int64_t a, int64_t b)
{
    return -floorDiv(-a, b);
}

} // namespace Pelor::DataStorage
