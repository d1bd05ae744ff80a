#pragma once

// The pseudo-random numbers of filters and renderers: one generator object
// per call instead of the process-wide rand(), so that concurrent calls do not
// share state and a seeded call gives the same picture every time.
//
// The sequence is the additive feedback generator r[i] = r[i-3] + r[i-31]
// (mod 2^32) that the C library's rand() uses on this platform, seeded as
// srand() seeds it, so next() returns exactly what rand() would after
// srand(seed): values 0 .. 2^31 - 1.

#include <array>
#include <cstdint>

namespace Pelor {

class RandomGenerator {
public:
    static constexpr int32_t kMax = 0x7fffffff;

    // Seed 0 counts as 1, as srand(0) does.
    explicit RandomGenerator(uint32_t seed = 1) { setSeed(seed); }

    void setSeed(uint32_t seed);
    // The next value, 0 .. kMax.
    int32_t next()
    {
        const uint32_t value = state_[front_] += state_[rear_];
        front_ = front_ + 1 == kDegree ? 0 : front_ + 1;
        rear_ = rear_ + 1 == kDegree ? 0 : rear_ + 1;
        return int32_t(value >> 1);
    }
    // The next count values into out, as count calls of next() return them.
    void fill(int32_t* out, int count);

private:
    static constexpr int kDegree = 31;
    static constexpr int kSeparation = 3;

    std::array<uint32_t, kDegree> state_{};
    int front_ = kSeparation;
    int rear_ = 0;
};

} // namespace Pelor
