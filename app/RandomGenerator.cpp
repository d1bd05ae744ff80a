#include "app/RandomGenerator.h"

#include <algorithm>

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

void RandomGenerator::fill(int32_t* out, int count)
{
    if (count <= 0)
        return;
    // The three latest values ride in registers (each new value adds the one
    // three draws back to the one 31 back, which the table holds where the
    // new one goes), so no draw waits for a store of its own loop.
    uint32_t* table = state_.data();
    uint32_t back3 = table[rear_];
    uint32_t back2 = table[rear_ + 1 == kDegree ? 0 : rear_ + 1];
    uint32_t back1 = table[rear_ + 2 >= kDegree ? rear_ + 2 - kDegree : rear_ + 2];
    int front = front_;
    while (count > 0) {
        const int n = std::min(count, kDegree - front);
        uint32_t* slot = table + front;
        for (int j = 0; j < n; ++j) {
            const uint32_t value = slot[j] + back3;
            slot[j] = value;
            out[j] = int32_t(value >> 1);
            back3 = back2;
            back2 = back1;
            back1 = value;
        }
        out += n;
        count -= n;
        front = front + n == kDegree ? 0 : front + n;
    }
    front_ = front;
    rear_ = front >= kSeparation ? front - kSeparation : front - kSeparation + kDegree;
}

} // namespace Pelor
