#pragma once

// Small fixtures shared by the stencil tests: seeded random planes and
// images, and a progress record that remembers its steps.

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/core/ProgressData.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

namespace StencilTest {

inline const Pelor::DataStorage::PixelFormat& rgba()
{
    using namespace Pelor::DataStorage;
    static const PixelFormat f({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha},
                               ElementType::UInt8);
    return f;
}

inline std::vector<float> randomPlane(int w, int h, unsigned seed, float lo = 0.0f, float hi = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    std::vector<float> v(size_t(w) * size_t(h));
    for (float& x : v)
        x = u(rng);
    return v;
}

inline std::vector<uint8_t> randomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = uint8_t(rng() >> 24);
    return v;
}

// Counts steps (from any thread) and keeps the largest step total seen at a
// step: a function's own stage restores the counts when it closes.
class CountingProgress : public Pelor::DataStorage::ProgressData {
public:
    void step() override
    {
        ++steps;
        int t = total();
        int seen = maxTotal.load();
        while (t > seen && !maxTotal.compare_exchange_weak(seen, t)) {
        }
        ProgressData::step();
    }
    std::atomic<int> steps{0};
    std::atomic<int> maxTotal{0};
};

} // namespace StencilTest
