// Sample depth conversions on every path that changes a sample's depth,
// judged by a double-precision reference over every 8-bit and every 16-bit
// value, and for floats over the edges (0, 1, below 0, above 1, NaN, the
// infinities) and the floats next to every half-way point (where the
// single-precision product leaves the float nearest the half one step off;
// see the float case).
//
// The reference:
//   16 -> 8     floor(v x 255 / 65535 + 0.5) (never an exact half)
//   8 -> 16     v x 257 (exactly v x 65535 / 255)
//   float -> n  v held to 0..1 (NaN as 0), then floor(v x full + 0.5) in
//               double precision
//   n -> float  within one unit in the last place of v / full, and back to
//               the same n
//
// The paths (the family):
//   convertSample            the per-sample formula of the scalar loops
//   Simd::narrow16to8 etc.   the scalar primitives of the vector kernels
//   Simd::convertRow         the vector row converters
//   convertMemory            contiguous runs, vector part and scalar tail,
//                            with the vector converters allowed and forced off
//   convertMemory2D          interleaved pixels of 1 to 5 channels, both ways
//   setData / getData        a plane of each channel layout (grey,
//                            grey + alpha, RGB, RGBA, CMYK, CMYK + alpha, Lab,
//                            RGB with an extra channel) stored at one depth
//                            and read at another, as the document's depth
//                            change and the writers take it

#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/simd/ConvertRow.h"
#include "datastorage/simd/KernelPrimitives.h"
#include "datastorage/simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace SampleDepthTestFile {

using namespace Pelor::DataStorage;
using Pelor::IRect;
using Pelor::ISize;

namespace {

constexpr int U8 = ElementType::UInt8, U16 = ElementType::UInt16, F32 = ElementType::Float;

int nearest8From16(unsigned v)
{
    return int(std::floor(v * 255.0 / 65535.0 + 0.5));
}

double nearestFromFloat(float v, double full)
{
    if (!(v > 0.0f))
        return 0;
    if (v > 1.0f)
        return full;
    return std::floor(double(v) * full + 0.5);
}

// Every 16-bit value, then a tail of 9 that a vector part leaves.
std::vector<uint16_t> every16()
{
    std::vector<uint16_t> v(65536 + 9);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = uint16_t(i);
    return v;
}

std::vector<uint8_t> every8()
{
    std::vector<uint8_t> v(256 + 9);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = uint8_t(i);
    return v;
}

// The edges and, for each step k of the scale, the floats nearest
// (k + 0.5) / full and three on each side of it.
std::vector<float> floatSweep(double full)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {0.0f, -0.0f, 1.0f, 0.5f, -1e-30f, -0.25f, -1.0f, -inf, 1.0000001f, 1.5f,
                            2.0f, 1e30f, inf,  std::numeric_limits<float>::quiet_NaN(), 1e-40f};
    for (int k = 0; k < int(full); ++k) {
        float c = float((k + 0.5) / full);
        for (int i = 0; i < 3; ++i)
            c = std::nextafter(c, 0.0f);
        for (int i = 0; i < 7; ++i, c = std::nextafter(c, 2.0f))
            v.push_back(c);
    }
    while (v.size() % 16 != 9) // a vector part and a scalar tail
        v.push_back(0.75f);
    return v;
}

// One path: converts count samples of type src at in to type dst at out.
struct Path {
    std::string name;
    std::function<void(void* out, const void* in, int dst, int src, int count)> run;
};

void byConvertSample(void* out, const void* in, int dst, int src, int count)
{
    for (int i = 0; i < count; ++i) {
        if (dst == U8 && src == U16)
            static_cast<uint8_t*>(out)[i] = convertSample<U8, U16>(static_cast<const uint16_t*>(in)[i]);
        else if (dst == U16 && src == U8)
            static_cast<uint16_t*>(out)[i] = convertSample<U16, U8>(static_cast<const uint8_t*>(in)[i]);
        else if (dst == U8 && src == F32)
            static_cast<uint8_t*>(out)[i] = convertSample<U8, F32>(static_cast<const float*>(in)[i]);
        else if (dst == U16 && src == F32)
            static_cast<uint16_t*>(out)[i] = convertSample<U16, F32>(static_cast<const float*>(in)[i]);
        else if (dst == F32 && src == U8)
            static_cast<float*>(out)[i] = convertSample<F32, U8>(static_cast<const uint8_t*>(in)[i]);
        else
            static_cast<float*>(out)[i] = convertSample<F32, U16>(static_cast<const uint16_t*>(in)[i]);
    }
}

void byScalarPrimitives(void* out, const void* in, int dst, int src, int count)
{
    for (int i = 0; i < count; ++i) {
        if (dst == U8 && src == U16)
            static_cast<uint8_t*>(out)[i] = Simd::narrow16to8(static_cast<const uint16_t*>(in)[i]);
        else if (dst == U16 && src == U8)
            static_cast<uint16_t*>(out)[i] = Simd::widen8to16(static_cast<const uint8_t*>(in)[i]);
        else if (dst == U8 && src == F32)
            static_cast<uint8_t*>(out)[i] = Simd::floatTo8(static_cast<const float*>(in)[i]);
        else if (dst == U16 && src == F32)
            static_cast<uint16_t*>(out)[i] = Simd::floatTo16(static_cast<const float*>(in)[i]);
        else if (dst == F32 && src == U8)
            static_cast<float*>(out)[i] = Simd::u8ToFloat(static_cast<const uint8_t*>(in)[i]);
        else
            static_cast<float*>(out)[i] = Simd::u16ToFloat(static_cast<const uint16_t*>(in)[i]);
    }
}

// The vector row converter over the whole multiple of 16; the few samples
// after it through convertSample, as every caller finishes a row.
void byConvertRow(void* out, const void* in, int dst, int src, int count)
{
    int done = 0;
    const auto pair = [&](auto fn) { done = fn(count, out, in); };
    if (dst == U8 && src == U16)
        pair(Simd::convertRow<U8, U16>);
    else if (dst == U16 && src == U8)
        pair(Simd::convertRow<U16, U8>);
    else if (dst == U8 && src == F32)
        pair(Simd::convertRow<U8, F32>);
    else if (dst == U16 && src == F32)
        pair(Simd::convertRow<U16, F32>);
    else if (dst == F32 && src == U8)
        pair(Simd::convertRow<F32, U8>);
    else
        pair(Simd::convertRow<F32, U16>);
    ASSERT_EQ(done, count / 16 * 16);
    const int ds = elementTypeSize(dst), ss = elementTypeSize(src);
    byConvertSample(static_cast<uint8_t*>(out) + size_t(done) * ds, static_cast<const uint8_t*>(in) + size_t(done) * ss,
                    dst, src, count - done);
}

void byConvertMemory(void* out, const void* in, int dst, int src, int count, bool scalarOnly)
{
    Simd::setScalarOnly(scalarOnly);
    const bool ok = convertMemory(out, in, dst, src, count);
    Simd::setScalarOnly(false);
    ASSERT_TRUE(ok);
}

// count samples as the channels of count / channels interleaved pixels,
// converted channel by channel into interleaved pixels of the other depth.
void byInterleaved(void* out, const void* in, int dst, int src, int count, int channels)
{
    const int ds = elementTypeSize(dst), ss = elementTypeSize(src);
    const int pixels = count / channels;
    for (int c = 0; c < channels; ++c)
        ASSERT_TRUE(convertMemory2D(static_cast<uint8_t*>(out) + size_t(c) * ds,
                                    static_cast<const uint8_t*>(in) + size_t(c) * ss, dst, src, pixels, 1,
                                    channels * ds, channels * ss, pixels * channels * ds, pixels * channels * ss));
    byConvertSample(static_cast<uint8_t*>(out) + size_t(pixels) * channels * ds,
                    static_cast<const uint8_t*>(in) + size_t(pixels) * channels * ss, dst, src,
                    count - pixels * channels);
}

// Interleaved pixels of type src put into a plane of the channels and read
// back as interleaved pixels of type dst: the plane stored at dst (the
// conversion on the way in, setData) or at src (on the way out, getData).
void byPlane(void* out, const void* in, int dst, int src, int count, uint32_t channels, bool storedAtDst)
{
    const ChannelSet set(channels);
    const int n = set.count();
    const int pixels = count / n;
    const int ds = elementTypeSize(dst), ss = elementTypeSize(src);
    std::vector<int> ids;
    for (int id = 0; id <= ChannelId::MaxId; ++id)
        if (set.contains(id))
            ids.push_back(id);
    ids.push_back(-1);
    // A plane 256 pixels wide, so that its rows cross tile boundaries.
    const int w = 256, h = (pixels + w - 1) / w;
    std::vector<uint8_t> padded(size_t(w) * h * n * ss, 0);
    std::memcpy(padded.data(), in, size_t(pixels) * n * ss);
    PixelPlane plane(set, storedAtDst ? dst : src, ISize(w, h));
    const IRect all(0, 0, w, h);
    setData(plane, all, padded.data(), unsigned(w * n * ss), PixelFormat(ids.data(), src));
    std::vector<uint8_t> back(size_t(w) * h * n * ds);
    getData(plane, all, back.data(), unsigned(w * n * ds), PixelFormat(ids.data(), dst));
    std::memcpy(out, back.data(), size_t(pixels) * n * ds);
    byConvertSample(static_cast<uint8_t*>(out) + size_t(pixels) * n * ds,
                    static_cast<const uint8_t*>(in) + size_t(pixels) * n * ss, dst, src, count - pixels * n);
}

std::vector<Path> paths()
{
    std::vector<Path> p = {
        {"convertSample", byConvertSample},
        {"scalarPrimitives", byScalarPrimitives},
        {"convertRow", byConvertRow},
        {"convertMemory",
         [](void* o, const void* i, int d, int s, int c) { byConvertMemory(o, i, d, s, c, false); }},
        {"convertMemoryScalar",
         [](void* o, const void* i, int d, int s, int c) { byConvertMemory(o, i, d, s, c, true); }},
    };
    for (int channels = 1; channels <= 5; ++channels) {
        static const char* names[] = {"interleavedGrey", "interleavedGreyAlpha", "interleavedRGB",
                                      "interleavedRGBA", "interleavedCMYKAlpha"};
        p.push_back({names[channels - 1], [channels](void* o, const void* i, int d, int s, int c) {
                         byInterleaved(o, i, d, s, c, channels);
                     }});
    }
    // The layouts of a plane: grey, grey + alpha, RGB, RGBA, CMYK,
    // CMYK + alpha, Lab, RGB with an extra channel.
    static const std::pair<const char*, uint32_t> layouts[] = {
        {"Grey", 0x2}, {"GreyAlpha", 0x2002}, {"RGB", 0x1C}, {"RGBA", 0x201C}, {"CMYK", 0x1E0},
        {"CMYKAlpha", 0x21E0}, {"Lab", 0xE00}, {"RGBExtra", 0x1001C}};
    for (const auto& [name, set] : layouts) {
        const uint32_t bits = set;
        p.push_back({std::string("planeStored") + name,
                     [bits](void* o, const void* i, int d, int s, int c) { byPlane(o, i, d, s, c, bits, true); }});
        p.push_back({std::string("planeRead") + name,
                     [bits](void* o, const void* i, int d, int s, int c) { byPlane(o, i, d, s, c, bits, false); }});
    }
    return p;
}

class SampleDepth : public testing::TestWithParam<Path> {};

} // namespace

TEST_P(SampleDepth, Every16BitValueTo8BitsIsTheNearest)
{
    const auto in = every16();
    std::vector<uint8_t> out(in.size(), 0x5A);
    GetParam().run(out.data(), in.data(), U8, U16, int(in.size()));
    int wrong = 0;
    for (size_t i = 0; i < in.size(); ++i)
        if (out[i] != nearest8From16(in[i]) && ++wrong <= 3)
            ADD_FAILURE() << GetParam().name << ": " << in[i] << " gave " << int(out[i]) << ", nearest "
                          << nearest8From16(in[i]);
    EXPECT_EQ(wrong, 0) << GetParam().name;
}

TEST_P(SampleDepth, Every8BitValueTo16BitsIsExact)
{
    const auto in = every8();
    std::vector<uint16_t> out(in.size(), 0x5A5A);
    GetParam().run(out.data(), in.data(), U16, U8, int(in.size()));
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], std::lround(in[i] * 65535.0 / 255.0)) << GetParam().name << " " << int(in[i]);
}

TEST_P(SampleDepth, IntegersToFloatAreWithinAnUlpAndComeBack)
{
    for (const auto& [type, full] : {std::pair{U8, 255.0}, std::pair{U16, 65535.0}}) {
        std::vector<float> f;
        if (type == U8) {
            const auto in = every8();
            f.assign(in.size(), -1.0f);
            GetParam().run(f.data(), in.data(), F32, U8, int(in.size()));
            std::vector<uint8_t> back(in.size());
            GetParam().run(back.data(), f.data(), U8, F32, int(in.size()));
            EXPECT_EQ(back, in) << GetParam().name;
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_LE(std::abs(f[i] - float(in[i] / full)), std::nextafter(float(in[i] / full), 2.0f) -
                                                                    float(in[i] / full))
                    << GetParam().name << " " << int(in[i]);
        } else {
            const auto in = every16();
            f.assign(in.size(), -1.0f);
            GetParam().run(f.data(), in.data(), F32, U16, int(in.size()));
            std::vector<uint16_t> back(in.size());
            GetParam().run(back.data(), f.data(), U16, F32, int(in.size()));
            EXPECT_EQ(back, in) << GetParam().name;
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_LE(std::abs(f[i] - float(in[i] / full)), std::nextafter(float(in[i] / full), 2.0f) -
                                                                    float(in[i] / full))
                    << GetParam().name << " " << in[i];
        }
        EXPECT_EQ(f[size_t(full)], 1.0f) << GetParam().name;
    }
}

// Every float goes to the nearest of its held value, but for the float
// nearest a half-way point: its product with 255 or 65535, taken in single
// precision, can round onto the half (or its + 0.5 onto the next integer),
// and then the result is one step off on one side or the other. Those floats
// are pinned here: within two single-precision units of a half, one step off
// at most, and no more than two a step.
TEST_P(SampleDepth, FloatsTo8And16BitsAreTheNearestOfTheHeldValue)
{
    for (const auto& [type, full] : {std::pair{U8, 255.0}, std::pair{U16, 65535.0}}) {
        const auto in = floatSweep(full);
        std::vector<uint16_t> got(in.size());
        if (type == U8) {
            std::vector<uint8_t> out(in.size(), 0x5A);
            GetParam().run(out.data(), in.data(), U8, F32, int(in.size()));
            std::copy(out.begin(), out.end(), got.begin());
        } else {
            GetParam().run(got.data(), in.data(), U16, F32, int(in.size()));
        }
        int offByOneAtAHalf = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            const double want = nearestFromFloat(in[i], full);
            if (got[i] == want)
                continue;
            const double exact = double(in[i]) * full;
            const double half = std::floor(exact) + 0.5;
            const bool atAHalf = in[i] > 0.0f && in[i] < 1.0f && std::abs(exact - half) <= std::ldexp(exact, -22);
            ASSERT_TRUE(atAHalf && std::abs(got[i] - want) == 1)
                << GetParam().name << " full " << full << ": " << std::hexfloat << in[i] << std::defaultfloat << " ("
                << in[i] << ") gave " << got[i] << ", nearest " << want;
            ++offByOneAtAHalf;
        }
        EXPECT_LE(offByOneAtAHalf, 2 * int(full)) << GetParam().name << " full " << full;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SampleDepth, testing::ValuesIn(paths()),
                         [](const testing::TestParamInfo<Path>& info) { return info.param.name; });

} // namespace SampleDepthTestFile
