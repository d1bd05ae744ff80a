// The whole-pixel kernels of the normal blend against what they replace: the
// normal blend's own part computation for each colour channel (its 128-bit
// kernels) and the alpha blend's for the alpha, on the three compositing
// paths, for every sample type, channel counts 1 to 5, whole-row and narrow
// parts starting at every column of a 16-sample group (unaligned buffers),
// with and without the alpha, over random samples with empty (zero alpha
// sum) pixels and, for floats, out-of-range values, NaN and -0. Every result
// must be the same bits, but for the sign and payload of a NaN.

#include "datastorage/blend/NormalBlend.h"
#include "datastorage/processing/AlphaBlend.h"
#include "datastorage/simd/NormalPixelKernels.h"
#include "datastorage/simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Pelor::DataStorage {
namespace NormalPixelKernelsTestFile {

constexpr int kTile = 4096;

int bytesOf(int code)
{
    return code == -1 ? 1 : (code == -2 ? 2 : 4);
}

// One tile of samples with room for a start up to 15 samples in.
struct Block {
    std::vector<uint8_t> storage = std::vector<uint8_t>((kTile + 64) * 4 + 64);
    uint8_t* at(int code, int start)
    {
        const uintptr_t p = (reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t(63);
        return reinterpret_cast<uint8_t*>(p) + size_t(start) * size_t(bytesOf(code));
    }
    // Whether the tile and the samples past it hold the same bytes as in b;
    // for floats two NaNs count as the same whatever their sign and payload,
    // which the compiler may decide by swapping the operands of an addition
    // or a product (clang does).
    bool same(Block& b, int code)
    {
        const size_t bytes = size_t(kTile + 32) * 4;
        if (code != -3)
            return std::memcmp(at(code, 0), b.at(code, 0), bytes) == 0;
        const uint8_t* p = at(code, 0);
        const uint8_t* q = b.at(code, 0);
        for (size_t i = 0; i < bytes; i += 4) {
            float x, y;
            std::memcpy(&x, p + i, 4);
            std::memcpy(&y, q + i, 4);
            if (std::memcmp(p + i, q + i, 4) != 0 && !(std::isnan(x) && std::isnan(y)))
                return false;
        }
        return true;
    }
};

// Random samples: integers of the whole range with zeros and full values
// often enough for empty pixels; floats in 0..1 and, when wild, outside it,
// NaN and -0.
void fillRandom(Block& b, int code, std::mt19937& rng, bool alpha, bool wild)
{
    uint8_t* p = b.at(code, 0);
    for (int i = 0; i < kTile + 16; ++i) {
        const unsigned pick = rng() % 8;
        if (code == -1) {
            p[i] = pick == 0 && alpha ? 0 : pick == 1 ? 255 : uint8_t(rng());
        } else if (code == -2) {
            const uint16_t v = pick == 0 && alpha ? 0 : pick == 1 ? 65535 : uint16_t(rng());
            std::memcpy(p + 2 * i, &v, 2);
        } else {
            float v = pick == 0 && alpha ? 0.0f : pick == 1 ? 1.0f : float(rng() % 65536u) / 65535.0f;
            if (wild) {
                const unsigned w = rng() % 16;
                v = w == 0   ? std::numeric_limits<float>::quiet_NaN()
                    : w == 1 ? -0.0f
                    : w == 2 ? 1.75f
                    : w == 3 ? -0.25f
                    : w == 4 ? std::numeric_limits<float>::infinity()
                             : v;
            }
            std::memcpy(p + 4 * i, &v, 4);
        }
    }
}

struct Case {
    int path;       // 0 opacity, 1 one source alpha, 2 full opacity
    float opacity;  // of both operations
    int channels;
    bool withAlpha;
    int start;      // first sample of the part within the tile
    int size[2];
};

template <int T>
void expectSameAsPerChannel(const Case& k, bool wild, unsigned seed)
{
    using Blend = DataProcessing_blend<T, T, T, T, T>;
    using Union = DataProcessing_alpha_blend<T, T, T>;
    const std::string what = "type " + std::to_string(T) + " path " + std::to_string(k.path) + " channels " +
                             std::to_string(k.channels) + (k.withAlpha ? " alpha" : "") + " start " +
                             std::to_string(k.start) + " size " + std::to_string(k.size[0]) + "x" +
                             std::to_string(k.size[1]) + (wild ? " wild" : "");
    std::mt19937 rng(seed);
    Blend blend;
    blend.setOpacity(k.opacity);
    Union alphaOp;
    alphaOp.setOpacity(k.opacity);

    Block a1, a2;
    fillRandom(a1, T, rng, true, wild);
    fillRandom(a2, T, rng, true, wild);
    if (k.path == 1) {
        // A uniform source alpha that is not zero (a zero one settles the
        // part without computing it).
        uint8_t* p = a2.at(T, 0);
        const uint8_t zero[4] = {};
        int pick = 3;
        while (std::memcmp(p + pick * bytesOf(T), zero, size_t(bytesOf(T))) == 0 ||
               (T == -3 && std::memcmp(p + pick * 4, "\0\0\0\x80", 4) == 0))
            ++pick;
        for (int i = 0; i < kTile + 16; ++i)
            std::memcpy(p + i * bytesOf(T), p + pick * bytesOf(T), size_t(bytesOf(T)));
    }
    std::vector<Block> x1(size_t(k.channels)), x2(size_t(k.channels)), got(size_t(k.channels)),
        expected(size_t(k.channels));
    void* gotPtr[8];
    const void* x1Ptr[8];
    const void* x2Ptr[8];
    for (int c = 0; c < k.channels; ++c) {
        fillRandom(x1[size_t(c)], T, rng, false, wild);
        fillRandom(x2[size_t(c)], T, rng, false, wild);
        gotPtr[c] = got[size_t(c)].at(T, k.start);
        x1Ptr[c] = x1[size_t(c)].at(T, k.start);
        x2Ptr[c] = x2[size_t(c)].at(T, k.start);
        std::memset(got[size_t(c)].storage.data(), 0x5A, got[size_t(c)].storage.size());
        std::memset(expected[size_t(c)].storage.data(), 0x5A, expected[size_t(c)].storage.size());
        blend.processPath(expected[size_t(c)].at(T, k.start), x1Ptr[c], a1.at(T, k.start), x2Ptr[c],
                          a2.at(T, k.start), k.size, BlendPath(k.path));
    }
    Block gotAlpha, expectedAlpha;
    std::memset(gotAlpha.storage.data(), 0x5A, gotAlpha.storage.size());
    std::memset(expectedAlpha.storage.data(), 0x5A, expectedAlpha.storage.size());
    const AlphaBlendPath unionPath = k.path == 0   ? AlphaBlendPath::General
                                     : k.path == 1 ? AlphaBlendPath::UniformSecond
                                                   : AlphaBlendPath::FullOpacity;
    alphaOp.processPath(expectedAlpha.at(T, k.start), a1.at(T, k.start), a2.at(T, k.start), k.size, unionPath);

    const void* a2Part = a2.at(T, k.start);
    void* alpha = k.withAlpha ? gotAlpha.at(T, k.start) : nullptr;
    if (k.path == 1)
        Simd::NormalPixelFn::composite<T, false>(k.size, k.channels, gotPtr, x1Ptr, x2Ptr, a1.at(T, k.start), a2Part,
                                                 blend.constSourceWeight(a2Part), alpha);
    else
        Simd::NormalPixelFn::composite<T, true>(k.size, k.channels, gotPtr, x1Ptr, x2Ptr, a1.at(T, k.start), a2Part,
                                                k.path == 2 ? 1.0f : blend.clampedOpacity(), alpha);

    for (int c = 0; c < k.channels; ++c)
        ASSERT_TRUE(got[size_t(c)].same(expected[size_t(c)], T)) << what << ": channel " << c;
    if (k.withAlpha) {
        ASSERT_TRUE(gotAlpha.same(expectedAlpha, T)) << what << ": alpha";
    }
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    const int sizes[][2] = {{16, 1}, {4096, 1}, {64 * 7, 1}, {48, 5}, {16, 3}};
    for (int path = 0; path <= 2; ++path)
        for (const auto& size : sizes)
            for (int channels : {1, 3, 4, 5})
                for (int start : {0, 7 + channels, 15}) {
                    if (size[0] + start > 64 && size[1] > 1)
                        continue;
                    const float opacity = path == 2 ? 1.0f : (channels == 4 && path == 0 ? 0.0f : 0.62f);
                    out.push_back({path, opacity, channels, (channels + start) % 2 == 0, start, {size[0], size[1]}});
                }
    return out;
}

TEST(NormalPixelKernels, EveryChannelAndTheAlphaAreThePerChannelResultsBitForBit)
{
    if (!Simd::hasAVX2())
        GTEST_SKIP() << "the processor has no AVX2 (or the scalar paths are forced)";
    unsigned seed = 1;
    for (const Case& k : cases()) {
        expectSameAsPerChannel<-1>(k, false, ++seed);
        expectSameAsPerChannel<-2>(k, false, ++seed);
        expectSameAsPerChannel<-3>(k, false, ++seed);
        expectSameAsPerChannel<-3>(k, true, ++seed);
    }
}

TEST(NormalPixelKernels, EveryEightBitAlphaPairAtFullAndPartialOpacity)
{
    if (!Simd::hasAVX2())
        GTEST_SKIP() << "the processor has no AVX2 (or the scalar paths are forced)";
    // All 65536 pairs (a1, a2) with the colours fixed per pair, sixteen rows
    // of a tile each.
    for (const float opacity : {1.0f, 0.5f, 0.9961f}) {
        DataProcessing_blend<-1, -1, -1, -1, -1> blend;
        blend.setOpacity(opacity);
        DataProcessing_alpha_blend<-1, -1, -1> alphaOp;
        alphaOp.setOpacity(opacity);
        const int path = opacity == 1.0f ? 2 : 0;
        for (int a1 = 0; a1 < 256; a1 += 16) {
            alignas(64) uint8_t q1[kTile], q2[kTile], c1[kTile], c2[kTile], got[kTile], want[kTile], gotA[kTile],
                wantA[kTile];
            for (int i = 0; i < kTile; ++i) {
                q1[i] = uint8_t(a1 + i / 256);
                q2[i] = uint8_t(i % 256);
                c1[i] = uint8_t(i * 7 + 3);
                c2[i] = uint8_t(i * 13 + 1);
            }
            const int size[2] = {kTile, 1};
            blend.processPath(want, c1, q1, c2, q2, size, BlendPath(path));
            alphaOp.processPath(wantA, q1, q2, size, path == 2 ? AlphaBlendPath::FullOpacity : AlphaBlendPath::General);
            void* d[] = {got};
            const void* x1[] = {c1};
            const void* x2[] = {c2};
            Simd::NormalPixelFn::composite<-1, true>(size, 1, d, x1, x2, q1, q2,
                                                     path == 2 ? 1.0f : blend.clampedOpacity(), gotA);
            ASSERT_EQ(0, std::memcmp(got, want, kTile)) << "opacity " << opacity << " a1 from " << a1;
            ASSERT_EQ(0, std::memcmp(gotA, wantA, kTile)) << "opacity " << opacity << " a1 from " << a1;
        }
    }
}

TEST(NormalPixelKernels, EightBitEmptySamplesAtEveryPlaceOfAThirtyTwoSampleStep)
{
    if (!Simd::hasAVX2())
        GTEST_SKIP() << "the processor has no AVX2 (or the scalar paths are forced)";
    // Thirty-two-sample steps of 8-bit pixels hold four sets of eight samples
    // (every fourth byte): one row per case, a step wholly empty (both alphas
    // 0), a step with one empty sample at each of its 32 places, steps with
    // every empty sample in one set, and steps with none, over three colour
    // channels and the alpha, in place and apart, against the per-channel
    // part computation.
    std::mt19937 rng(11);
    alignas(64) uint8_t q1[kTile], q2[kTile];
    for (int i = 0; i < kTile; ++i) {
        q1[i] = uint8_t(1 + rng() % 255);
        q2[i] = uint8_t(rng());
    }
    const auto empty = [&](int i) { q1[i] = 0, q2[i] = 0; };
    for (int i = 0; i < 32; ++i)
        empty(i);                  // step 0: all empty
    for (int k = 0; k < 32; ++k)
        empty(32 * (1 + k) + k);   // steps 1..32: one empty sample at place k
    for (int set = 0; set < 4; ++set)
        for (int i = set; i < 32; i += 4)
            empty(32 * (33 + set) + i); // steps 33..36: one set empty
    for (const bool inPlace : {false, true})
        for (const float opacity : {1.0f, 0.6f}) {
            DataProcessing_blend<-1, -1, -1, -1, -1> blend;
            blend.setOpacity(opacity);
            DataProcessing_alpha_blend<-1, -1, -1> alphaOp;
            alphaOp.setOpacity(opacity);
            const int path = opacity == 1.0f ? 2 : 0;
            const int size[2] = {kTile, 1};
            alignas(64) uint8_t c1[3][kTile], c2[3][kTile], got[3][kTile], want[3][kTile], gotA[kTile], wantA[kTile],
                a1[kTile];
            void* d[3];
            const void* x1[3];
            const void* x2[3];
            for (int c = 0; c < 3; ++c) {
                for (int i = 0; i < kTile; ++i) {
                    c1[c][i] = uint8_t(rng());
                    c2[c][i] = uint8_t(rng());
                }
                blend.processPath(want[c], c1[c], q1, c2[c], q2, size, BlendPath(path));
                if (inPlace)
                    std::memcpy(got[c], c1[c], kTile);
                d[c] = got[c];
                x1[c] = inPlace ? got[c] : c1[c];
                x2[c] = c2[c];
            }
            alphaOp.processPath(wantA, q1, q2, size, path == 2 ? AlphaBlendPath::FullOpacity : AlphaBlendPath::General);
            std::memcpy(a1, q1, kTile);
            void* alpha = inPlace ? a1 : gotA;
            Simd::NormalPixelFn::composite<-1, true>(size, 3, d, x1, x2, a1, q2,
                                                     path == 2 ? 1.0f : blend.clampedOpacity(), alpha);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(0, std::memcmp(got[c], want[c], kTile))
                    << "opacity " << opacity << (inPlace ? " in place" : "") << " channel " << c;
            ASSERT_EQ(0, std::memcmp(alpha, wantA, kTile)) << "opacity " << opacity << (inPlace ? " in place" : "");
        }
}

} // namespace NormalPixelKernelsTestFile
} // namespace Pelor::DataStorage
