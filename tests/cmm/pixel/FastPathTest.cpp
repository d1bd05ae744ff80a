#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/FastPaths.h"
#include "cmm/pixel/Processing.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "tests/cmm/common/TestProfiles.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace FastPathTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

namespace {

cProfile::ptr_t load(const QByteArray& bytes)
{
    cProfile::ptr_t p(new cProfile);
    return p->LoadFromMemory(bytes.constData(), bytes.size()) ? p : cProfile::ptr_t();
}

struct Case {
    const char* name;
    uint32_t in, out;
    bool cmykOutput;
    int32_t flags;
};

} // namespace

// The accelerated runs give exactly what the general run loop gives.
TEST(FastPaths, EqualTheGeneralRunLoop)
{
    cProfile::ptr_t srgb = CreateSRGBProfile(), cmyk = load(makeCmykProfile(2.1));
    const float g = 1.8f;
    cToneCurve gamma;
    BuildParametricCurve(gamma, 300, 1, &g);
    const sCIExyY white{0.3457f, 0.3585f, 1};
    const sCIExyY primaries[3] = {{0.7347f, 0.2653f, 1}, {0.1596f, 0.8404f, 1}, {0.0366f, 0.0001f, 1}};
    const cToneCurve curves[3] = {gamma, gamma, gamma};
    cProfile::ptr_t wide = CreateVirtualRGBProfile(&white, primaries, curves);
    ASSERT_TRUE(cmyk && wide);

    const Case cases[] = {
        {"RGB8 to CMYK8", MakeColorFormat(Model_RGB, 1, 3), MakeColorFormat(Model_CMYK, 1, 4), true, 0},
        {"BGRA8 to CMYK16", 396441, MakeColorFormat(Model_CMYK, 2, 4), true, 0},
        {"RGBA8 to CMYK8 with alpha", 393369, MakeColorFormat(Model_CMYK, 1, 4, 1), true, 0},
        {"RGB8 to CMYK8 trilinear", MakeColorFormat(Model_RGB, 1, 3), MakeColorFormat(Model_CMYK, 1, 4), true,
            NoPrelinearization},
        {"RGBA8 to RGBA8 smelted", 393369, 393369, false, 0},
        {"RGB8 to BGRA8 smelted", 393241, 396441, false, 0},
        {"ARGB8 to RGB8 smelted", MakeColorFormat(Model_RGB, 1, 3, 1, false, true), 393241, false, 0},
    };
    std::mt19937 rng(8);
    for (const Case& c : cases) {
        cXForm x;
        x.CreateTransform(srgb.get(), c.in, c.cmykOutput ? cmyk.get() : wide.get(), c.out, 0, c.flags, nullptr, 3);
        ASSERT_TRUE(x.IsUsable()) << c.name;
        ASSERT_TRUE(x.fastPath) << c.name;
        const int count = 1 << 16;
        std::vector<uint8_t> src(size_t(count) * size_t(cColorFormat(c.in).PixelSize()));
        for (auto& b : src)
            b = uint8_t(rng());
        const size_t outBytes = size_t(count) * size_t(cColorFormat(c.out).PixelSize());
        std::vector<uint8_t> fast(outBytes), general(outBytes);
        cInternalProcessing p(x);
        p.transform(src.data(), fast.data(), count);
        p.Run(src.data(), general.data(), count, x);
        EXPECT_EQ(fast, general) << c.name;
    }
}

TEST(FastPaths, OnlyForEightBitInput)
{
    cProfile::ptr_t srgb = CreateSRGBProfile(), cmyk = load(makeCmykProfile(2.1));
    cXForm x;
    x.CreateTransform(srgb.get(), MakeColorFormat(Model_RGB, 2, 3), cmyk.get(), MakeColorFormat(Model_CMYK, 1, 4), 0, 0,
        nullptr, 3);
    EXPECT_FALSE(x.fastPath);
    x.CreateTransform(srgb.get(), MakeColorFormat(Model_RGB, 1, 3), cmyk.get(), MakeColorFormat(Model_CMYK, 1, 4), 0,
        NoPrecalc, nullptr, 3);
    EXPECT_FALSE(x.fastPath);
}

} // namespace FastPathTestFile
