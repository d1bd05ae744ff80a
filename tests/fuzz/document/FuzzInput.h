#pragma once

// Reads a fuzzer's bytes as a stream of small values; past the end every
// read gives zero.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Pelor::Fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int32_t int32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(byte()) << (8 * i);
        return int32_t(v);
    }
    double rawDouble()
    {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= uint64_t(byte()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // A value as records from files hold them: mostly small, sometimes one
    // of the hostile ones (NaN, infinities, 1e300, huge, tiny, any bits).
    double value(double smallRange)
    {
        switch (byte() % 12) {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return -std::numeric_limits<double>::infinity();
        case 3:
            return 1e300;
        case 4:
            return -1e300;
        case 5:
            return 1e-300;
        case 6:
            return rawDouble();
        default:
            return (int32() % 100000) / 100000.0 * smallRange;
        }
    }
    // A size-like value: hostile (NaN, infinities, 0, negative, -1e300) or
    // up to range, never a finite value large enough to ask for a huge but
    // legal picture (which would only measure the machine).
    double sized(double range)
    {
        const double v = value(range);
        return std::isfinite(v) && std::fabs(v) > range ? std::fmod(v, range) : v;
    }
    // An integer size: small, zero, negative or the smallest int.
    int32_t sizedField(int32_t range)
    {
        const int32_t v = field(range);
        return v > range ? v % range : v < -range && v != std::numeric_limits<int32_t>::min() ? v % range : v;
    }
    // An integer field: small, or an extreme one.
    int32_t field(int32_t smallRange)
    {
        switch (byte() % 8) {
        case 0:
            return std::numeric_limits<int32_t>::max();
        case 1:
            return std::numeric_limits<int32_t>::min();
        case 2:
            return int32();
        default: {
            const int32_t r = smallRange > 0 ? smallRange : 1;
            const int32_t v = int32() % r;
            return v;
        }
        }
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace Pelor::Fuzz
