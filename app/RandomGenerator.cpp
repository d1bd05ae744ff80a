#include "app/RandomGenerator.h"

namespace Pelor {

void RandomGenerator::setSeed(uint32_t seed)
{
    // Park-Miller minimal standard steps, from the seed taken as a signed
    // 32-bit number, fill the table (Schrage's method) ...
    int32_t word = int32_t(seed == 0 ? 1 : seed);
    state_[0] = uint32_t(word);
    for (int i = 1; i < kDegree; ++i) {
        const int64_t hi = word / 127773;
        const int64_t lo = word % 127773;
        word = int32_t(16807 * lo - 2836 * hi);
        if (word < 0)
            word += 2147483647;
        state_[size_t(i)] = uint32_t(word);
    }
    front_ = kSeparation;
    rear_ = 0;
    // ... and the first ten rounds of the table are discarded.
    for (int i = 0; i < 10 * kDegree; ++i)
        (void)next();
}

} // namespace Pelor
