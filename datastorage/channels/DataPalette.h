#pragma once

// The colour table of an indexed image: up to 256 colour words of 32 bits
// (blue, green, red and alpha bytes in memory order), selected by the 8-bit
// value of an Indexed channel, and one flag byte that travels with them.

#include "datastorage/core/RefCounted.h"

#include <cstdint>

namespace Pelor::DataStorage {

class DataPalette : public RefCounted<MultiThreadedLocks> {
public:
    using ptr = SharedPtr<DataPalette>;
    using ptr_t = ptr;

    static constexpr int kMaxColors = 256;

    DataPalette() = default;
    DataPalette(const DataPalette& other) = default;
    DataPalette& operator=(const DataPalette& other) = default;

    // Equal when the counts, the flags and the counted colours are equal.
    friend bool operator==(const DataPalette& a, const DataPalette& b)
    {
        if (a.count != b.count || a.flag != b.flag)
            return false;
        for (int64_t i = 0; i < a.count && i < kMaxColors; ++i)
            if (a.colors[i] != b.colors[i])
                return false;
        return true;
    }

    // The colour of an index; 0 (transparent black) for an index beyond the
    // palette.
    uint32_t color(unsigned index) const { return int64_t(index) < count && index < kMaxColors ? colors[index] : 0; }

    int64_t count = 0; // at most 256
    uint8_t flag = 0;
    uint32_t colors[kMaxColors] = {};
};

} // namespace Pelor::DataStorage
