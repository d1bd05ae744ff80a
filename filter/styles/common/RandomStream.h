#pragma once

// The painting styles' own random streams: the linear congruential
// generator x := x x 214013 + 2531011 (mod 2^32) whose draws are the 15 bits
// (x >> 16) & 0x7FFF, started where each style says (the points filter at
// randomSeed + k for its stream k, the pastel, gouache and oil filters and
// the linocut labelling at their fixed states). One object per use, so runs
// never share state.

#include <cstdint>

namespace Pelor {

// The remainder modulo a fixed divisor (at least 1) by two multiplications
// instead of a division: exact for every 32-bit value (the reduction by a
// 64-bit reciprocal of Lemire, Kaser and Kurz).
class Modulo {
public:
    explicit Modulo(uint32_t divisor) : divisor_(divisor), reciprocal_(~uint64_t(0) / divisor + 1) {}

    uint32_t operator()(uint32_t value) const
    {
        const uint64_t fraction = reciprocal_ * value;
        return uint32_t((unsigned __int128)fraction * divisor_ >> 64);
    }
    uint32_t divisor() const { return divisor_; }

private:
    uint32_t divisor_;
    uint64_t reciprocal_;
};

class RandomStream {
public:
    static constexpr int kMax = 0x7FFF;

    explicit RandomStream(uint32_t state) : state_(state) {}

    // The next draw, 0 .. 32767.
    int next()
    {
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFFu);
    }
    // The next draw as a signed value 2 x o / 32767 - 1, in -1 .. 1.
    float nextSigned() { return float(2 * next()) / 32767.0f - 1.0f; }
    // A draw below the range: the 15-bit draw reduced modulo the range while
    // the range fits in 15 bits (32768 or less); beyond, two draws joined to
    // 30 bits, so that every value of the range can come out.
    int nextBelow(const Modulo& range)
    {
        if (range.divisor() <= uint32_t(kMax) + 1)
            return int(range(uint32_t(next())));
        const uint32_t high = uint32_t(next());
        return int(range(high << 15 | uint32_t(next())));
    }

    // Moves past `draws` draws at once: the generator's step raised to that
    // power by squaring (x x a + c twice is x x a^2 + (a + 1) c), the state
    // as after as many calls of next().
    void skip(uint64_t draws)
    {
        uint32_t multiplier = 1u, increment = 0u;
        uint32_t stepMultiplier = 214013u, stepIncrement = 2531011u;
        for (; draws != 0; draws >>= 1) {
            if (draws & 1u) {
                multiplier *= stepMultiplier;
                increment = increment * stepMultiplier + stepIncrement;
            }
            stepIncrement *= stepMultiplier + 1u;
            stepMultiplier *= stepMultiplier;
        }
        state_ = state_ * multiplier + increment;
    }

    uint32_t state() const { return state_; }

private:
    uint32_t state_;
};

} // namespace Pelor
