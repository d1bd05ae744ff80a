// Colour transforms beside Little CMS's cmsDoTransform: the same profiles,
// intents and pixel layouts, one megapixel per iteration; and the time to
// create a transform of each kind.

#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/transform/XForm.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>

#include <random>
#include <vector>

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

namespace {

// 1,048,576 pixels per iteration.
constexpr int Pixels = 1 << 20;

// One conversion described for both libraries: the oursIn and lcmsIn codes must name the same
// memory layout, as must oursOut and lcmsOut. pair() fills the fields by position, so their order
// matters.
struct Pair {
    QByteArray input, output;
    uint32_t oursIn, oursOut;
    cmsUInt32Number lcmsIn, lcmsOut;
    // These size the buffers, so they must agree with the formats: CMYK at 16 bits takes 4 * 2 = 8
    // bytes.
    int inBytes, outBytes; // per pixel
    bool floatInput = false;
};

const QByteArray& cmykProfile()
{
    static const QByteArray bytes = makeCmykProfile(2.1);
    return bytes;
}

Pair pair(int kind)
{
    const QByteArray srgb = systemProfileBytes("sRGB.icc"), adobe = systemProfileBytes("compatibleWithAdobeRGB1998.icc");
    switch (kind) {
    case 0:
        // Three colour channels of one byte plus one extra channel make the 4 bytes of an RGBA
        // pixel.
        return {srgb, adobe, MakeColorFormat(Model_RGB, 1, 3, 1), MakeColorFormat(Model_RGB, 1, 3, 1), TYPE_RGBA_8,
            TYPE_RGBA_8, 4, 4};
    case 1:
        return {srgb, cmykProfile(), MakeColorFormat(Model_RGB, 1, 3), MakeColorFormat(Model_CMYK, 1, 4), TYPE_RGB_8,
            TYPE_CMYK_8, 3, 4};
    case 2:
        return {cmykProfile(), srgb, MakeColorFormat(Model_CMYK, 2, 4), MakeColorFormat(Model_RGB, 2, 3),
            TYPE_CMYK_16, TYPE_RGB_16, 8, 6};
    case 3:
        // Three floats of 4 bytes on each side make 12.
        return {makeLabProfile(2.1), srgb, MakeColorFormat(Model_Lab, 0, 3), MakeColorFormat(Model_RGB, 0, 3),
            TYPE_Lab_FLT, TYPE_RGB_FLT, 12, 12, true};
    default:
        // Random values over the whole Lab cube, most of it outside sRGB.
        return {makeLabProfile(2.1), srgb, MakeColorFormat(Model_Lab, 2, 3), MakeColorFormat(Model_RGB, 2, 3),
            TYPE_LabV2_16, TYPE_RGB_16, 6, 6};
    }
}

// Indexed by kind, so the order must follow the cases of pair().
const char* const Names[] = {"RGBA8 sRGB to AdobeRGB", "RGB8 sRGB to CMYK8", "CMYK16 to RGB16 sRGB",
    "Lab float to RGB float sRGB", "Lab16 to RGB16 sRGB"};

// The fixed seed hands both libraries identical pixels for the same kind.
std::vector<uint8_t> input(const Pair& p)
{
    std::vector<uint8_t> data(size_t(Pixels) * size_t(p.inBytes));
    std::mt19937 rng(1);
    if (p.floatInput) {
        // Random bytes read as floats would include NaNs and huge values, so L and a, b are drawn
        // from their own ranges.
        auto* f = reinterpret_cast<float*>(data.data());
        std::uniform_real_distribution<float> L(0, 100), ab(-100, 100);
        for (int i = 0; i < Pixels; ++i) {
            f[3 * i] = L(rng);
            f[3 * i + 1] = ab(rng);
            f[3 * i + 2] = ab(rng);
        }
    } else {
        // Each byte keeps the low 8 bits of one draw; in 16-bit layouts two such bytes form a
        // sample, which can take any value from 0 to 65535.
        for (auto& b : data)
            b = uint8_t(rng());
    }
    return data;
}

void quiet()
{
    // The static initialiser sets the filter rule once, however many benchmarks call this.
    static bool done = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lib.cmm.critical=false"));
        return true;
    }();
    (void)done;
}

void ConvertPelor(benchmark::State& state, int kind)
{
    quiet();
    const Pair p = pair(kind);
    cProfile::ptr_t in(new cProfile), out(new cProfile);
    if (!in->LoadFromMemory(p.input.constData(), p.input.size()) || !out->LoadFromMemory(p.output.constData(), p.output.size())) {
        state.SkipWithError("profiles missing");
        return;
    }
    cXForm xform;
    xform.CreateTransform(in.get(), p.oursIn, out.get(), p.oursOut, 0, 0, nullptr, 3);
    // Built before the loop, so only the conversion itself is timed.
    cInternalProcessing processing(xform);
    const std::vector<uint8_t> src = input(p);
    std::vector<uint8_t> dst(size_t(Pixels) * size_t(p.outBytes));
    for (auto _ : state) {
        processing.transform(src.data(), dst.data(), Pixels);
        benchmark::DoNotOptimize(dst.data());
    }
    // The library multiplies this per-iteration value by the iterations and divides by the time:
    // 1.048576 Mpixel in 10 ms reads as about 105.
    state.counters["Mpixel/s"] = benchmark::Counter(double(Pixels) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void ConvertLcms(benchmark::State& state, int kind)
{
    const Pair p = pair(kind);
    LcmsProfile in = lcmsOpen(p.input), out = lcmsOpen(p.output);
    // cmsFLAGS_NOCACHE turns off the cache of the last pixel converted, so equal neighbours are
    // computed anew.
    LcmsTransform t(cmsCreateTransform(in.get(), p.lcmsIn, out.get(), p.lcmsOut, 0, cmsFLAGS_NOCACHE));
    if (!t) {
        state.SkipWithError("no transform");
        return;
    }
    const std::vector<uint8_t> src = input(p);
    std::vector<uint8_t> dst(size_t(Pixels) * size_t(p.outBytes));
    for (auto _ : state) {
        cmsDoTransform(t.get(), src.data(), dst.data(), cmsUInt32Number(Pixels));
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(Pixels) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Loads the profiles once and times only the transform: each iteration builds a fresh cXForm and
// destroys it, so the clean-up counts too.
void CreatePelor(benchmark::State& state, int kind)
{
    quiet();
    const Pair p = pair(kind);
    cProfile::ptr_t in(new cProfile), out(new cProfile);
    if (!in->LoadFromMemory(p.input.constData(), p.input.size()) || !out->LoadFromMemory(p.output.constData(), p.output.size())) {
        state.SkipWithError("profiles missing");
        return;
    }
    for (auto _ : state) {
        cXForm xform;
        xform.CreateTransform(in.get(), p.oursIn, out.get(), p.oursOut, 0, 0, nullptr, 3);
        benchmark::DoNotOptimize(xform.pixelTransform);
    }
}

void CreateLcms(benchmark::State& state, int kind)
{
    const Pair p = pair(kind);
    LcmsProfile in = lcmsOpen(p.input), out = lcmsOpen(p.output);
    for (auto _ : state) {
        // The wrapper goes out of scope on each pass, so its destruction is timed as it is in
        // CreatePelor.
        LcmsTransform t(cmsCreateTransform(in.get(), p.lcmsIn, out.get(), p.lcmsOut, 0, cmsFLAGS_NOCACHE));
        benchmark::DoNotOptimize(t.get());
    }
}

// Runs during static initialisation, so the benchmarks are registered before main looks for them.
const int registered = [] {
    // A new kind needs a case in pair(), an entry in Names and a higher bound here; without its
    // own case it would silently run as the default one.
    for (int kind = 0; kind < 5; ++kind) {
        const std::string name = Names[kind];
        // The shared main takes the text before the first slash as the operation and the next part
        // as the implementation, so the entries of Names must hold no slash. The leading word
        // keeps conversion and creation times in separate groups.
        benchmark::RegisterBenchmark(("convert " + name + "/Pelor").c_str(), ConvertPelor, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("convert " + name + "/lcms2").c_str(), ConvertLcms, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("create " + name + "/Pelor").c_str(), CreatePelor, kind)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("create " + name + "/lcms2").c_str(), CreateLcms, kind)
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}();

} // namespace
