#pragma once

// An independent model of the interpolation operations, written from their
// rules: samples travel as doubles holding the raw value of their type (an
// integer, or a float value exactly), type codes are run-time values, and
// the integer steps are done in 64-bit arithmetic. The single-precision steps
// are spelt out one rounding at a time.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Pelor::DataStorage::Test::Interp {

// The single-precision constants nearest 1/255 and 1/65535, by bit pattern.
inline float k8()
{
    const uint32_t bits = 0x3B808081u;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline float k16()
{
    const uint32_t bits = 0x37800080u;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline double fullOf(int type)
{
    return type == -1 ? 255.0 : type == -2 ? 65535.0 : 1.0;
}

// 16-bit if any member is 16-bit, else 8-bit if any is 8-bit, else float.
inline int promote(std::initializer_list<int> types)
{
    if (std::find(types.begin(), types.end(), -2) != types.end())
        return -2;
    if (std::find(types.begin(), types.end(), -1) != types.end())
        return -1;
    return -3;
}

// trunc(float(float(v F) + 0.5)), saturated to 0..F, NaN as 0.
inline double floatToScale(float v, double full)
{
    const float scaled = v * float(full);
    const float rounded = scaled + 0.5f;
    if (std::isnan(rounded))
        return 0.0;
    return std::clamp(std::trunc(double(rounded)), 0.0, full) + 0.0; // no -0.0 integer
}

inline double conv(double v, int from, int to)
{
    if (from == to)
        return v;
    if (from == -3)
        return floatToScale(float(v), fullOf(to));
    if (to == -3)
        return double(float(v) * (from == -1 ? k8() : k16()));
    if (from == -1)
        return v * 257.0;
    return std::floor(v * 255.0 / 65535.0 + 0.5);
}

inline double clampedOpacity(float x)
{
    if (std::isnan(x) || x <= 0.0f)
        return 0.0;
    return x >= 1.0f ? 1.0 : double(x);
}

// The opacity on a domain's scale.
inline double opacityIn(float x, int domain)
{
    const float c = float(clampedOpacity(x));
    if (domain == -3)
        return c;
    const float scaled = c * float(fullOf(domain));
    const float rounded = scaled + 0.5f;
    return std::trunc(double(rounded));
}

inline double mulIn(double o, double w, int domain)
{
    if (domain == -3) {
        const float p = float(o) * float(w);
        return double(p + 0.0f);
    }
    const int64_t f = int64_t(fullOf(domain));
    return double((int64_t(o) * int64_t(w) + f / 2) / f);
}

inline double ipolIn(double a, double b, double w, int domain)
{
    if (domain == -3) {
        const float fw = float(w);
        const float u = 1.0f - fw;
        const float left = u * float(a);
        const float right = fw * float(b);
        const float sum = left + right;
        return double(sum + 0.0f);
    }
    const int64_t f = int64_t(fullOf(domain));
    const int64_t iw = int64_t(w);
    return double((int64_t(a) * (f - iw) + int64_t(b) * iw + f / 2) / f);
}

inline bool isZero(double v)
{
    return v == 0.0;
}

inline bool isFull(double v, int type)
{
    return v == fullOf(type);
}

// ---------------------------------------------------------------------------
// Three-way interpolation

// Result type, then the inputs (a, b, mask; or inputs 1, 2, 3; or side A,
// side B, mask).
struct TypeCodes {
    int t0, t1, t2, t3;
};

// Mode 0 general, 1 mask only, 2 constant weight (m0 the block's first mask
// sample).
inline double ipol3(const TypeCodes& t, float opacity, int mode, double a, double b, double m, double m0)
{
    const int in = promote({t.t1, t.t2});
    const int wd = promote({t.t1, t.t2, t.t3});
    const double o = opacityIn(opacity, wd);
    if (mode == 1) {
        const double w = conv(m, t.t3, in);
        return conv(ipolIn(conv(a, t.t1, in), conv(b, t.t2, in), w, in), in, t.t0);
    }
    if (mode == 2) {
        const double c = mulIn(o, conv(m0, t.t3, wd), wd);
        const double w = conv(c, wd, in);
        return conv(ipolIn(conv(a, t.t1, in), conv(b, t.t2, in), w, in), in, t.t0);
    }
    const double w = mulIn(o, conv(m, t.t3, wd), wd);
    return conv(ipolIn(conv(a, t.t1, wd), conv(b, t.t2, wd), w, wd), wd, t.t0);
}

struct Ipol3Decision {
    int result; // 1, 2, -1 or 0
    int mode;   // the mode process then runs
};

// The classification given which input tiles are uniform (um the uniform
// mask value when maskUniform).
inline Ipol3Decision ipol3Classify(const TypeCodes& t, float opacity, bool aUniform, bool bUniform,
                                   bool maskUniform, double um)
{
    const int wd = promote({t.t1, t.t2, t.t3});
    const double o = opacityIn(opacity, wd);
    if (o == 0.0)
        return {1, 0};
    const bool fullOpacity = o == fullOf(wd);
    if (!maskUniform)
        return {0, fullOpacity ? 1 : 0};
    if (isZero(um))
        return {1, 0};
    if (isFull(um, t.t3) && fullOpacity)
        return {2, 0};
    return {aUniform && bUniform ? -1 : 0, 2};
}

inline bool ipol3Trivial(const TypeCodes& t, float opacity)
{
    const int wd = promote({t.t1, t.t2, t.t3});
    const double o = opacityIn(opacity, wd);
    return o == 0.0 || o == fullOf(wd);
}

// ---------------------------------------------------------------------------
// Multiply-three

inline double mul3(const TypeCodes& t, double a, double b, double c)
{
    const int wd = promote({t.t1, t.t2, t.t3});
    const double x = conv(a, t.t1, wd), y = conv(b, t.t2, wd), z = conv(c, t.t3, wd);
    double p;
    if (wd == -1) {
        // One division by 255 x 255; the quotient rounds up only for
        // remainders of at least 32767.
        const int64_t n = int64_t(x) * int64_t(y) * int64_t(z);
        p = double(n / 65025 + (n % 65025 >= 32767 ? 1 : 0));
    } else if (wd == -2) {
        const int64_t first = (int64_t(x) * int64_t(y) + 32767) / 65535;
        p = double((first * int64_t(z) + 32767) / 65535);
    } else {
        const float xy = float(x) * float(y);
        const float xyz = xy * float(z);
        p = double((xyz + 0.0f) + 0.0f);
    }
    return conv(p, wd, t.t0);
}

// Which input (1..3) a uniform zero makes the result, -1 for three uniform
// inputs, else 0.
inline int mul3Classify(const TypeCodes& t, const bool uniform[3], const double values[3])
{
    (void)t;
    for (int k = 0; k < 3; ++k)
        if (uniform[k] && isZero(values[k]))
            return k + 1;
    return uniform[0] && uniform[1] && uniform[2] ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Five-way interpolation (t1: colour and alpha A, t2: colour and alpha B,
// t3: mask)

inline double premultiplied16(double x, double a, int type)
{
    if (type == -1)
        return double(257 * ((int64_t(x) * int64_t(a) + 127) / 255));
    if (type == -2)
        return double((int64_t(x) * int64_t(a) + 32767) / 65535);
    return floatToScale(float(x) * float(a), 65535.0);
}

inline double ipol5(const TypeCodes& t, float opacity, double x1, double a1, double x2, double a2, double m)
{
    if (isZero(m))
        return conv(x1, t.t1, t.t0);
    const int64_t weight = int64_t(floatToScale(float(clampedOpacity(opacity)), 65535.0));
    const int64_t wm = weight * int64_t(conv(m, t.t3, -2));
    if (wm > int64_t(65535) * 65535 - 32768)
        return conv(x2, t.t2, t.t0);
    if (isZero(a2))
        return conv(x1, t.t1, t.t0);
    if (isZero(a1))
        return conv(x2, t.t2, t.t0);
    if (conv(x1, t.t1, t.t0) == conv(x2, t.t2, t.t0))
        return conv(x1, t.t1, t.t0);
    const int64_t w16 = (wm + 32767) / 65535;
    const int64_t w8 = int64_t(std::floor(double(w16) * 255.0 / 65535.0 + 0.5));
    const int64_t p1 = int64_t(premultiplied16(x1, a1, t.t1));
    const int64_t p2 = int64_t(premultiplied16(x2, a2, t.t2));
    const int64_t n = (p1 * (65535 - w16) + p2 * w16 + 32767) / 65535;
    int64_t d;
    switch (promote({t.t1, t.t2})) {
    case -2:
        d = (int64_t(conv(a1, t.t1, -2)) * (65535 - w16) + int64_t(conv(a2, t.t2, -2)) * w16 + 32767) / 65535;
        break;
    case -1:
        d = 257 * (((255 - w8) * int64_t(conv(a1, t.t1, -1)) + w8 * int64_t(conv(a2, t.t2, -1)) + 127) / 255);
        break;
    default: {
        const float w = float(w16) * k16();
        const float rest = 1.0f - w;
        const float left = rest * float(a1);
        const float right = w * float(a2);
        d = int64_t(floatToScale(left + right, 65535.0));
        break;
    }
    }
    if (d == 0) // no defined mean: colour A, as where both alphas are 0
        return conv(x1, t.t1, t.t0);
    const int64_t r = std::min<int64_t>(n * 65535 / d, 65535);
    return conv(double(r), -2, t.t0);
}

// uniform[k] and values[k] for x1, a1, x2, a2, mask.
inline int ipol5Classify(const TypeCodes& t, float opacity, const bool uniform[5], const double values[5])
{
    // The weight of a uniform mask as the per-sample rule judges it.
    bool weightKnown = false;
    if (uniform[4]) {
        if (isZero(values[4]))
            return 1;
        const int64_t weight = int64_t(floatToScale(float(clampedOpacity(opacity)), 65535.0));
        if (weight * int64_t(conv(values[4], t.t3, -2)) > int64_t(65535) * 65535 - 32768)
            return 3;
        weightKnown = true;
    }
    if (weightKnown && uniform[3] && isZero(values[3]))
        return 1;
    if (weightKnown && uniform[1] && isZero(values[1]))
        return 3;
    if (uniform[0] && uniform[2]) {
        const double c1 = conv(values[0], t.t1, t.t0), c2 = conv(values[2], t.t2, t.t0);
        if (c1 == c2)
            return 1;
    }
    return uniform[0] && uniform[1] && uniform[2] && uniform[3] && uniform[4] ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Raw values in typed buffers

inline int sizeOf(int type)
{
    return type == -1 ? 1 : type == -2 ? 2 : 4;
}

inline void putRaw(void* buffer, int type, size_t index, double v)
{
    auto* p = static_cast<uint8_t*>(buffer) + index * size_t(sizeOf(type));
    if (type == -1) {
        const uint8_t x = uint8_t(v);
        std::memcpy(p, &x, 1);
    } else if (type == -2) {
        const uint16_t x = uint16_t(v);
        std::memcpy(p, &x, 2);
    } else {
        const float x = float(v);
        std::memcpy(p, &x, 4);
    }
}

inline double getRaw(const void* buffer, int type, size_t index)
{
    const auto* p = static_cast<const uint8_t*>(buffer) + index * size_t(sizeOf(type));
    if (type == -1)
        return *p;
    if (type == -2) {
        uint16_t x;
        std::memcpy(&x, p, 2);
        return x;
    }
    float x;
    std::memcpy(&x, p, 4);
    return x;
}

// Equal raw values: two NaNs match, and zeros must agree in sign.
inline bool sameRaw(double expected, double actual)
{
    if (std::isnan(expected) || std::isnan(actual))
        return std::isnan(expected) && std::isnan(actual);
    return expected == actual && std::signbit(expected) == std::signbit(actual);
}


// A random raw sample: integers over their whole range with extra weight on
// 0 and full; floats mostly within 0..1, with exact 0, 1 and halves, and
// (when `outside`) values beyond the range, -0.0, NaN and infinity.
inline double randomRaw(int type, std::mt19937& rng, bool outside = true)
{
    const unsigned pick = rng() % 16;
    if (type != -3) {
        if (pick == 0)
            return 0.0;
        if (pick == 1)
            return fullOf(type);
        return double(rng() % (unsigned(fullOf(type)) + 1));
    }
    static const float specials[] = {-0.0f, 1.5f, -0.25f, 1.0000001f, 2.0e9f, -3.0f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(), 1.0e-7f};
    if (pick == 0)
        return 0.0;
    if (pick == 1)
        return 1.0;
    if (pick == 2)
        return double(float(rng() % 9) * 0.125f);
    if (pick == 3 && outside)
        return double(specials[rng() % (sizeof specials / sizeof specials[0])]);
    return double(float(rng() % 1000001) / 1000000.0f);
}

inline std::vector<TypeCodes> allTypeCodes()
{
    std::vector<TypeCodes> all;
    for (int t0 : {-1, -2, -3})
        for (int t1 : {-1, -2, -3})
            for (int t2 : {-1, -2, -3})
                for (int t3 : {-1, -2, -3})
                    all.push_back({t0, t1, t2, t3});
    return all;
}

inline std::string typeName(int type)
{
    return type == -1 ? "u8" : type == -2 ? "u16" : "f";
}

inline std::string typeCodesName(const TypeCodes& t)
{
    return typeName(t.t0) + "_" + typeName(t.t1) + "_" + typeName(t.t2) + "_" + typeName(t.t3);
}

// A tile-sized buffer (64 x 64 samples) of one type, aligned for any type.
struct TileBuffer {
    int type;
    std::vector<uint32_t> words = std::vector<uint32_t>(4096);

    explicit TileBuffer(int t) : type(t) {}
    void* data() { return words.data(); }
    const void* data() const { return words.data(); }
    double get(size_t i) const { return getRaw(words.data(), type, i); }
    void set(size_t i, double v) { putRaw(words.data(), type, i, v); }
    void randomize(std::mt19937& rng, bool outside = true)
    {
        for (size_t i = 0; i < 4096; ++i)
            set(i, randomRaw(type, rng, outside));
    }
};

} // namespace Pelor::DataStorage::Test::Interp
