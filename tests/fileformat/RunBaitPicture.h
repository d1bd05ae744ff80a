#pragma once

// A grey picture made to bait a writer into deflating its image data with
// zlib's run-length strategy where the level's matches make it far smaller.
// At 4,095 pixels a row (4,096 bytes with the filter byte), the rows 0, 16,
// 32 and 48 of every 64 are where 4 KiB samples at the quarters of each
// 256 KiB of image data fall: those rows are flat runs of random greys, 1 to
// 40 pixels each (residues of runs once filtered, which runs deflate
// smaller than the level does). The rows between are black and white
// (0/255) pixels laid in stretches of up to 128 taken from a pool of eight
// random ones, each from a random place among its first eight: long repeats
// a few hundred bytes back, which the level finds and runs miss, and which
// level 1's short search loses among the recurrences of the few 3-byte
// strings of two values. The same picture for the same seed.

#include "app/RandomGenerator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::Test {

// The picture's samples, rows packed.
inline std::vector<uint8_t> runBaitGrey(int width, int height, uint32_t seed)
{
    constexpr int kPool = 8, kStretch = 128;
    RandomGenerator random(seed);
    uint8_t pool[kPool][kStretch];
    for (auto& stretch : pool)
        for (uint8_t& v : stretch)
            v = (random.next() & 1) != 0 ? 255 : 0;
    std::vector<uint8_t> samples(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = samples.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width;) {
            int count = 0;
            if (y % 16 == 0) {
                const uint8_t grey = uint8_t(random.next());
                count = std::min(1 + int(random.next() % 40), width - x);
                std::fill(row + x, row + x + count, grey);
            } else {
                const uint8_t* stretch = pool[random.next() % kPool];
                const int from = int(random.next() % 8);
                count = std::min(kStretch - from, width - x);
                std::copy(stretch + from, stretch + from + count, row + x);
            }
            x += count;
        }
    }
    return samples;
}

} // namespace Pelor::Test
