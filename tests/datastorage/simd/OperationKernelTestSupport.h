#pragma once

// Shared by the tests of the multiply, multiply-three and invert kernels:
// tile buffers of any sample type (16-byte aligned or one element off, with
// canaries around the part), inputs mixing random and edge values, and an
// independent model of the sample conversions under the two rounding rules
// (the kernels round a scaled float half to even, the scalar loops add 0.5
// and truncate).

#include "datastorage/core/ElementTypes.h"
#include "datastorage/processing/BaseDataProcessing.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Pelor::DataStorage::KernelTest {

// Short names of the three sample type codes.
inline constexpr int U8 = ElementType::UInt8;
inline constexpr int U16 = ElementType::UInt16;
inline constexpr int F = ElementType::Float;

inline constexpr int kCodes[3] = {U8, U16, F};

inline int bytesOf(int code)
{
    return code == ElementType::UInt8 ? 1 : code == ElementType::UInt16 ? 2 : 4;
}

inline int fullOf(int code)
{
    return code == ElementType::UInt8 ? 255 : 65535;
}

// The float nearest 1/255 and 1/65535, from their bit patterns.
inline const float kInv255Bits = std::bit_cast<float>(0x3B808081u);
inline const float kInv65535Bits = std::bit_cast<float>(0x37800080u);

// One sample: an integer level or a float, by its type code.
struct Sample {
    int code = ElementType::UInt8;
    uint32_t level = 0;
    float value = 0.0f;
};

// An integer sample of type `code` at level v, and a float sample.
inline Sample level(int code, uint32_t v)
{
    Sample s;
    s.code = code;
    s.level = v;
    return s;
}

inline Sample real(float v)
{
    Sample s;
    s.code = ElementType::Float;
    s.value = v;
    return s;
}

// Float to an integer level of full value `full` (C1: saturated, NaN as 0):
// half to even on the scaled value (the kernels) or + 0.5 then truncation in
// single precision (the scalar loops).
inline uint32_t floatToLevel(float x, int full, bool halfEven)
{
    const float t = x * float(full);
    if (halfEven) {
        if (!(t > 0.0f))
            return 0;
        if (t >= float(full))
            return uint32_t(full);
        return uint32_t(std::nearbyint(t));
    }
    const float u = t + 0.5f;
    if (!(u >= 1.0f))
        return 0;
    if (u >= float(full))
        return uint32_t(full);
    return uint32_t(u);
}

// Whether the two rules give different levels for x.
inline bool roundingsDiffer(float x, int full)
{
    return floatToLevel(x, full, true) != floatToLevel(x, full, false);
}

// A sample converted to type `to` by the rules of the conversions; `tie`
// is set when a float conversion on the way rounds differently by the two
// rules.
inline Sample convertTo(int to, const Sample& s, bool halfEven, bool* tie = nullptr)
{
    Sample r;
    r.code = to;
    if (to == s.code)
        return s;
    if (s.code == ElementType::Float) {
        if (tie && roundingsDiffer(s.value, fullOf(to)))
            *tie = true;
        r.level = floatToLevel(s.value, fullOf(to), halfEven);
    } else if (to == ElementType::Float) {
        r.value = float(s.level) * (s.code == ElementType::UInt8 ? kInv255Bits : kInv65535Bits);
    } else if (to == ElementType::UInt16) {
        r.level = s.level * 257u;
    } else {
        r.level = uint32_t(std::floor(s.level * 255.0 / 65535.0 + 0.5));
    }
    return r;
}

inline int promoted(int a, int b)
{
    if (a == ElementType::UInt16 || b == ElementType::UInt16)
        return ElementType::UInt16;
    if (a == ElementType::UInt8 || b == ElementType::UInt8)
        return ElementType::UInt8;
    return ElementType::Float;
}

// A buffer of one sample type holding a tile part of `size` (rows 64
// elements apart) with 64 canary elements after it, starting 16-byte aligned
// or one element past an aligned address.
class Buffer {
public:
    Buffer(int code, const int size[2], bool offset) : code_(code), offset_(offset ? 1 : 0)
    {
        const int rows = size[1] > 0 ? size[1] : 1;
        const int width = size[0] > 0 ? size[0] : 0;
        elements_ = (rows - 1) * 64 + width + 64;
        allocate();
    }

    // A copy has the same samples at the same alignment.
    Buffer(const Buffer& other) : code_(other.code_), offset_(other.offset_), elements_(other.elements_)
    {
        allocate();
        std::memcpy(data(), other.data(), size_t(elements_) * size_t(bytesOf(code_)));
    }

    Buffer& operator=(const Buffer&) = delete;

    int code() const { return code_; }
    int elements() const { return elements_; }
    void* data() { return storage_.data() + start_; }
    const void* data() const { return storage_.data() + start_; }

    Sample get(int i) const
    {
        Sample s;
        s.code = code_;
        const uint8_t* p = storage_.data() + start_ + size_t(i) * bytesOf(code_);
        if (code_ == ElementType::UInt8) {
            s.level = *p;
        } else if (code_ == ElementType::UInt16) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            s.level = v;
        } else {
            std::memcpy(&s.value, p, 4);
        }
        return s;
    }

    void set(int i, const Sample& s)
    {
        uint8_t* p = storage_.data() + start_ + size_t(i) * bytesOf(code_);
        if (code_ == ElementType::UInt8) {
            *p = uint8_t(s.level);
        } else if (code_ == ElementType::UInt16) {
            const uint16_t v = uint16_t(s.level);
            std::memcpy(p, &v, 2);
        } else {
            std::memcpy(p, &s.value, 4);
        }
    }

    // The raw bytes of element i, for canary checks.
    std::string bytes(int i) const
    {
        return std::string(reinterpret_cast<const char*>(storage_.data() + start_ + size_t(i) * bytesOf(code_)),
                           size_t(bytesOf(code_)));
    }

private:
    void allocate()
    {
        storage_.assign(size_t(elements_ + offset_) * size_t(bytesOf(code_)) + 16, 0);
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data());
        start_ = size_t(((base + 15) & ~uintptr_t(15)) - base) + size_t(offset_ * bytesOf(code_));
    }

    int code_;
    int offset_;
    int elements_ = 0;
    size_t start_ = 0;
    std::vector<uint8_t> storage_;
};

// Floats whose product with 255 (or 65535) in single precision is exactly an
// odd half: the ties of the two rounding rules.
inline std::vector<float> tieFloats(int full)
{
    std::vector<float> out;
    for (int k = 0; k < full && out.size() < 24; k += (full == 255 ? 11 : 2851)) {
        const float target = float(k) + 0.5f;
        float x = target / float(full);
        for (int step = 0; step < 8; ++step) {
            if (x * float(full) == target) {
                out.push_back(x);
                break;
            }
            x = std::nextafter(x, x * float(full) < target ? 2.0f : -1.0f);
        }
    }
    return out;
}

// Edge values of each type: 0, full scale, halves, and for floats NaN, the
// infinities, denormals, negative zero and values out of 0..1.
inline std::vector<Sample> edgeSamples(int code)
{
    std::vector<Sample> out;
    auto add = [&](uint32_t level, float value) {
        Sample s;
        s.code = code;
        s.level = level;
        s.value = value;
        out.push_back(s);
    };
    if (code == ElementType::UInt8) {
        for (uint32_t v : {0u, 1u, 127u, 128u, 254u, 255u})
            add(v, 0.0f);
    } else if (code == ElementType::UInt16) {
        for (uint32_t v : {0u, 1u, 129u, 130u, 257u, 385u, 32767u, 32768u, 65406u, 65534u, 65535u})
            add(v, 0.0f);
    } else {
        const float inf = std::numeric_limits<float>::infinity();
        for (float v : {0.0f, -0.0f, 1.0f, 0.5f, 0.25f, 0.3f, 0.7f, -0.5f, 1.5f, 2.0f, 70000.0f, 1.002f, 1.00001f,
                        -0.002f, -1.0f / 65535.0f, 9.0e6f, 1.0e-40f, -1.0e-40f, inf, -inf,
                        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()})
            add(0, v);
        for (int full : {255, 65535})
            for (float v : tieFloats(full)) {
                add(0, v);
                add(0, 1.0f - v);
            }
    }
    return out;
}

// Fills the whole buffer, canaries included, with a mix of edge values (one
// in four) and random values (floats mostly in 0..1, some in -0.1..1.1).
inline void fillMixed(Buffer& b, std::mt19937& rng)
{
    const std::vector<Sample> edges = edgeSamples(b.code());
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<size_t> edge(0, edges.size() - 1);
    std::uniform_int_distribution<uint32_t> level(0, b.code() == ElementType::UInt8 ? 255 : 65535);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> wide(-0.1f, 1.1f);
    for (int i = 0; i < b.elements(); ++i) {
        Sample s;
        s.code = b.code();
        const int kind = pick(rng);
        if (kind == 0) {
            s = edges[edge(rng)];
        } else if (b.code() == ElementType::Float) {
            s.value = kind == 1 ? wide(rng) : unit(rng);
        } else {
            s.level = level(rng);
        }
        b.set(i, s);
    }
}

// Same samples: integer levels equal, floats with the same bits or both NaN.
inline bool sameSample(const Sample& a, const Sample& b)
{
    if (a.code != b.code)
        return false;
    if (a.code != ElementType::Float)
        return a.level == b.level;
    if (std::isnan(a.value) && std::isnan(b.value))
        return true;
    return std::bit_cast<uint32_t>(a.value) == std::bit_cast<uint32_t>(b.value);
}

inline std::string describe(const Sample& s)
{
    if (s.code == ElementType::Float) {
        char text[48];
        std::snprintf(text, sizeof text, "%.9g (0x%08X)", double(s.value), std::bit_cast<uint32_t>(s.value));
        return text;
    }
    return std::to_string(s.level);
}

// Whether element i of a buffer lies inside the part of `size`.
inline bool inPart(int i, const int size[2])
{
    if (size[1] <= 0 || size[0] <= 0)
        return false;
    if (size[1] == 1)
        return i < size[0];
    return i / 64 < size[1] && i % 64 < size[0];
}

// The tile parts every family is run on: widths 16..4096 as single rows,
// several heights with rows 64 apart, heights 0 and negative, and widths the
// gate leaves to the scalar loop.
struct PartSize {
    int size[2];
};

inline std::vector<PartSize> partSizes()
{
    return {{{16, 1}},  {{32, 1}},  {{48, 1}}, {{64, 1}}, {{128, 1}}, {{1024, 1}}, {{4096, 1}}, {{16, 7}},
            {{48, 7}},  {{64, 7}},  {{64, 2}}, {{32, 0}}, {{64, -3}}, {{20, 3}},   {{1, 1}},    {{8, 1}}};
}

inline bool vectorFits(const int size[2])
{
    return size[0] >= 2 && size[0] % 16 == 0;
}

// What a model gives for one sample position: the result and the working
// value it came from, and how many float conversions on the way sat where
// the two rounding rules part.
struct Modelled {
    Sample result;
    Sample work;
    int ties = 0;
};

// The model of an operation: the result for the inputs at one position, on
// the vector path (half to even, and whatever else the kernels do) or on the
// scalar path.
using Model = std::function<Modelled(const Sample* inputs, bool vectorPath)>;

inline void runProcess(BaseDataProcessing& op, Buffer& dst, std::vector<Buffer>& in, const int size[2])
{
    if (in.size() == 1)
        op.process(dst.data(), in[0].data(), size, 0);
    else if (in.size() == 2)
        op.process(dst.data(), in[0].data(), in[1].data(), size, 0);
    else
        op.process(dst.data(), in[0].data(), in[1].data(), in[2].data(), size, 0);
}

// Runs the operation on every part size of partSizes(), with all buffers
// aligned, the destination one element off and each input one element off:
// once as it is (the kernel where the gate lets it), once with SSSE3 hidden
// and once under ScalarOnlyScope. Each result must equal the model of its
// path, the two paths may differ only where a float conversion sits at a
// tie of the rounding rules (by at most one working level per such
// conversion), and everything outside the part stays untouched.
inline void checkOperation(BaseDataProcessing& op, int dstCode, const std::vector<int>& inCodes, const Model& model,
                           uint32_t seed, const std::string& name, bool zeroSignMayDiffer = false)
{
    ASSERT_GT(Simd::level(), 0) << "the vector paths need SSE2";
    std::mt19937 rng(seed);
    const int variants = int(inCodes.size()) + 2;
    for (const PartSize& part : partSizes()) {
        const int* size = part.size;
        const bool fits = vectorFits(size);
        for (int variant = 0; variant < variants; ++variant) {
            // 0: all aligned; 1: destination off by one; 2..: input k off.
            std::vector<Buffer> in;
            for (size_t k = 0; k < inCodes.size(); ++k) {
                in.emplace_back(inCodes[k], size, variant == int(k) + 2);
                fillMixed(in.back(), rng);
            }
            Buffer canary(dstCode, size, variant == 1);
            fillMixed(canary, rng);
            Buffer vec = canary, hidden = canary, scalar = canary;
            // Variant 0 takes the aligned kernels, the others the unaligned.
            bool allAligned = (reinterpret_cast<uintptr_t>(vec.data()) & 15u) == 0;
            for (const Buffer& b : in)
                allAligned = allAligned && (reinterpret_cast<uintptr_t>(b.data()) & 15u) == 0;
            ASSERT_EQ(allAligned, variant == 0);
            runProcess(op, vec, in, size);
            {
                Simd::Ssse3HiddenScope noSsse3;
                runProcess(op, hidden, in, size);
            }
            {
                Simd::ScalarOnlyScope scalarOnly;
                runProcess(op, scalar, in, size);
            }
            const std::string where = name + " size " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                      " variant " + std::to_string(variant);
            int failures = 0;
            std::vector<Sample> inputs(inCodes.size());
            for (int i = 0; i < canary.elements() && failures < 8; ++i) {
                if (!inPart(i, size)) {
                    if (vec.bytes(i) != canary.bytes(i) || scalar.bytes(i) != canary.bytes(i) ||
                        hidden.bytes(i) != canary.bytes(i)) {
                        ADD_FAILURE() << where << ": element " << i << " outside the part was written";
                        ++failures;
                    }
                    continue;
                }
                for (size_t k = 0; k < in.size(); ++k)
                    inputs[k] = in[k].get(i);
                const Modelled mv = model(inputs.data(), fits);
                const Modelled ms = model(inputs.data(), false);
                const Sample v = vec.get(i), s = scalar.get(i), h = hidden.get(i);
                bool ok = sameSample(v, mv.result) && sameSample(s, ms.result) && sameSample(h, v);
                if (!sameSample(v, s)) {
                    // Only the vector path may differ from the scalar one:
                    // at ties of the rounding rules, by at most one level per
                    // tie (in the working precision, or in the result when
                    // the work is float), or by the sign of a zero where the
                    // model names it.
                    bool explained = false;
                    if (fits && mv.ties > 0) {
                        const bool floatWork = mv.work.code == ElementType::Float;
                        const int64_t step = floatWork ? int64_t(v.level) - int64_t(s.level)
                                                       : int64_t(mv.work.level) - int64_t(ms.work.level);
                        explained = (floatWork && v.code == ElementType::Float) || std::llabs(step) <= mv.ties;
                    }
                    if (fits && zeroSignMayDiffer && v.code == ElementType::Float && v.value == 0.0f &&
                        s.value == 0.0f)
                        explained = true;
                    ok = ok && explained;
                }
                if (!ok) {
                    std::string text = where + ": element " + std::to_string(i) + " inputs";
                    for (const Sample& x : inputs)
                        text += " " + describe(x);
                    ADD_FAILURE() << text << ": vector " << describe(v) << " (model " << describe(mv.result)
                                  << "), scalar " << describe(s) << " (model " << describe(ms.result)
                                  << "), SSSE3 hidden " << describe(h);
                    ++failures;
                }
            }
        }
    }
}

} // namespace Pelor::DataStorage::KernelTest
