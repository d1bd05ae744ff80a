// The texture colour converters (image pixels through the monitor transform
// into 8-bit B, G, R, A texture bytes) beside Little CMS's cmsDoTransform on
// the same pixels, profiles and layouts, one megapixel per iteration:
//   convert <source>/Pelor: createTextureConverter's processing;
//   convert <source>/lcms2: cmsDoTransform with alpha copied, as ours writes it.
// The "Mpixel/s" counter gives the throughput.

#include "cmm/pixel/ColorFormat.h"
#include "cmm/transform/XForm.h"
#include "dataview/gpu/TextureConverters.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>

#include <cstring>
#include <random>
#include <vector>

namespace TextureConverterBenchFile {
namespace {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;
using Pelor::GPU::createTextureConverter;
using Pelor::GPU::TextureWordBGRA8;

// Both benchmark bodies look up a case by index, build a transform from its source profile to the
// sRGB monitor profile, and time only the conversion of a prepared buffer. The pixels come from a
// generator with a fixed seed, so the two sides of a case read identical bytes. Profiles,
// transforms and buffers are set up before the loop, and a setup failure that is detected skips
// the benchmark with an error. An initializer at namespace scope registers both sides of each case
// before main.
constexpr int Pixels = 1 << 20;

// word, lcms and bytes must describe one and the same layout: the first two tell each library how
// to read the buffer, and bytes sets how large it is.
struct Case {
    const char* name;
    uint32_t word;         // our source word (destination B, G, R, A bytes)
    cmsUInt32Number lcms;  // the same layout for Little CMS
    int bytes;             // per pixel
    bool floats;
    bool cmyk;
};

// In the last entry, four colour channels and one extra at two bytes each make the 10 bytes per
// pixel.
const Case Cases[] = {
    {"RGBA8 AdobeRGB", 393369, TYPE_RGBA_8, 4, false, false},
    {"RGBA16 AdobeRGB", 393370, TYPE_RGBA_16, 8, false, false},
    {"RGBA float AdobeRGB", 393368, TYPE_RGBA_FLT, 16, true, false},
    {"CMYKA8 profile", 524449, TYPE_CMYKA_8, 5, false, true},
    {"CMYKA16 profile", 524450, COLORSPACE_SH(PT_CMYK) | EXTRA_SH(1) | CHANNELS_SH(4) | BYTES_SH(2), 10, false, true},
};

QByteArray sourceProfile(const Case& c)
{
    // Both profiles are made on the first call, whichever case asks, and kept for the later ones.
    static const QByteArray cmyk = makeCmykProfile(2.1);
    static const QByteArray adobe = systemProfileBytes("compatibleWithAdobeRGB1998.icc");
    return c.cmyk ? cmyk : adobe;
}

QByteArray monitorProfile()
{
    static const QByteArray srgb = systemProfileBytes("sRGB.icc");
    return srgb;
}

std::vector<uint8_t> input(const Case& c)
{
    std::vector<uint8_t> data(size_t(Pixels) * size_t(c.bytes));
    std::mt19937 rng(7);
    if (c.floats) {
        // Floats are drawn from 0 up to 1, since random bytes read as floats would include NaNs
        // and huge values. The fourth value of a pixel, its alpha, is random too.
        std::uniform_real_distribution<float> unit(0, 1);
        for (size_t i = 0; i < data.size() / 4; ++i) {
            const float v = unit(rng);
            // The buffer is made of bytes, so the value is copied in rather than written through a
            // float pointer.
            std::memcpy(&data[i * 4], &v, 4);
        }
    } else {
        for (auto& b : data)
            b = uint8_t(rng());
    }
    return data;
}

void quiet()
{
    // The static makes the filter rule be set once, however often the benchmark function is
    // entered.
    static const bool done = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lib.cmm.critical=false"));
        return true;
    }();
    (void)done;
}

void ConvertPelor(benchmark::State& state, int index)
{
    quiet();
    const Case& c = Cases[index];
    const QByteArray in = sourceProfile(c), out = monitorProfile();
    cProfile::ptr_t source(new cProfile), monitor(new cProfile);
    // The emptiness tests come first, so LoadFromMemory is not called when either profile's bytes
    // are missing.
    if (in.isEmpty() || out.isEmpty() || !source->LoadFromMemory(in.constData(), in.size()) ||
        !monitor->LoadFromMemory(out.constData(), out.size())) {
        state.SkipWithError("profiles missing");
        return;
    }
    cXForm::ptr_t xform(new cXForm);
    xform->CreateTransform(source.get(), c.word, monitor.get(), TextureWordBGRA8, IntentRelativeColorimetric, 0,
                           nullptr, IntentRelativeColorimetric);
    // The converter gets the same source word as the transform it is built from; a null result
    // means there is none to time.
    const cProcessing::ptr_t converter = createTextureConverter(c.word, xform);
    if (!converter) {
        state.SkipWithError("no texture converter");
        return;
    }
    const std::vector<uint8_t> src = input(c);
    std::vector<uint8_t> dst(size_t(Pixels) * 4);
    for (auto _ : state) {
        converter->transform(src.data(), dst.data(), Pixels);
        benchmark::DoNotOptimize(dst.data());
    }
    // Counted in units of 1,000,000 pixels, so one iteration adds 1.048576. The flag multiplies by
    // the iterations and divides by the time: 10 iterations in 0.1 s show about 104.9.
    state.counters["Mpixel/s"] = benchmark::Counter(double(Pixels) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void ConvertLcms(benchmark::State& state, int index)
{
    const Case& c = Cases[index];
    LcmsProfile in = lcmsOpen(sourceProfile(c)), out = lcmsOpen(monitorProfile());
    // Little CMS leaves extra channels untouched unless cmsFLAGS_COPY_ALPHA is given, so without
    // it the alpha work would be missing on this side. cmsFLAGS_NOCACHE turns off its cache of the
    // last pixel.
    LcmsTransform t(cmsCreateTransform(in.get(), c.lcms, out.get(), TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA));
    if (!t) {
        state.SkipWithError("no transform");
        return;
    }
    const std::vector<uint8_t> src = input(c);
    std::vector<uint8_t> dst(size_t(Pixels) * 4);
    for (auto _ : state) {
        cmsDoTransform(t.get(), src.data(), dst.data(), cmsUInt32Number(Pixels));
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(Pixels) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// The lambda runs for its side effect and its 0 only initializes the constant. Five cases with two
// sides give ten benchmarks, the first named "texture convert RGBA8 AdobeRGB/Pelor".
const int registered = [] {
    for (int i = 0; i < int(std::size(Cases)); ++i) {
        const std::string name = std::string("texture convert ") + Cases[i].name;
        benchmark::RegisterBenchmark((name + "/Pelor").c_str(), ConvertPelor, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/lcms2").c_str(), ConvertLcms, i)->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace
} // namespace TextureConverterBenchFile
