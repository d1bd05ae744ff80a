// The adjustment kinds on a 24-megapixel RGB plane (6000 x 4000) at 8 and
// 16 bits and float, over the whole plane and over a 512 x 512 region, on
// one thread, beside the peer operations nearest to each: OpenCV's LUT and
// cvtColor, libvips's maplut and ImageMagick's level, negate, posterize,
// threshold and gamma. Each adjustment runs in place on a plane of its own
// (its tiles already private, as the scene graph's work plane is); the peers
// run on one interleaved image each. Also the 16-bit curve table build and
// the levels table build.
// Steady state: ours, OpenCV (destination made once) and ImageMagick (its
// image in place) rewrite the same memory in each run; libvips has no
// in-place form and makes its output image each run.

// libvips first: its headers use words that Qt defines as macros.
#include <vips/vips8>

#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/adjustments/AdjustmentKinds.h"
#include "document/adjustments/ColorAdjustments.h"
#include "document/adjustments/ColorFilters.h"
#include "document/adjustments/CurveTables.h"
#include "document/adjustments/CurvesLevels.h"
#include "document/adjustments/GradientMaps.h"
#include "document/adjustments/HueSaturation.h"
#include "document/adjustments/SelectiveColor.h"
#include "document/adjustments/PixelAdjustments.h"
#include "document/adjustments/TonalAdjustments.h"

#include <wand/MagickWand.h>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;

namespace {

// The region runs from 1000 to 1512 on both axes where a benchmark cuts it from the plane, so kW
// and kH must stay at least 1512.
constexpr int kW = 6000, kH = 4000, kRegion = 512;
// Binary 11100: bits 2, 3 and 4, one for each colour channel. The same ids return as
// channelForWrite(2 + c) and as the loops from 2 to 4 in the kinds' settings, so all of them must
// change together.
constexpr uint32_t kRgb = 0x1c;

// Call it after the timed loop, when state.iterations() holds the final count. Three runs over the
// whole plane give 3 x 24,000,000 / 1e6 = 72, which kIsRate then divides by the elapsed time.
void setPixels(benchmark::State& state, int64_t pixels)
{
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * double(pixels) / 1e6,
                                                 benchmark::Counter::kIsRate);
}

// Source pixels for ours and the peers alike, so that all start from the same values. The bytes
// are built on the first call and live until the process ends; callers may therefore keep pointers
// into them.
const std::vector<uint8_t>& noise()
{
    static const std::vector<uint8_t> v = [] {
        std::vector<uint8_t> out(size_t(kW) * kH * 3);
        uint32_t s = 12345;
        for (auto& b : out) {
            // Unsigned arithmetic wraps modulo 2^32 by definition. The top byte is taken because
            // the low bits of such a generator repeat after short periods.
            s = s * 1664525u + 1013904223u;
            b = uint8_t(s >> 24);
        }
        return out;
    }();
    return v;
}

// A smooth photograph-like RGB plane of the type, its tiles private.
template <class T>
PixelPlane makeRgb(int w, int h)
{
    // The type code has to match T, since setData below copies samples of T. A T that is neither
    // uint8_t nor uint16_t falls through to -3, which is meant for float.
    constexpr int type = std::is_same_v<T, uint8_t> ? -1 : std::is_same_v<T, uint16_t> ? -2 : -3;
    PixelPlane plane(ChannelSet(kRgb), type, ISize(w, h));
    const std::vector<uint8_t>& n = noise();
    // Despite its name this holds a whole channel, not one row: 24,000,000 samples at full size,
    // or 96 MB for float. It is reused for the three channels.
    std::vector<T> row(size_t(w) * size_t(h));
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < row.size(); ++i) {
            // Picks channel c out of the interleaved noise, so pixel i has the same colour as in
            // the peers' images. At 6000 x 4000 the last index is 23,999,999 * 3 + 2 = 71,999,999,
            // just inside the buffer; the modulo only matters for larger planes.
            const uint8_t v = n[(i * 3 + size_t(c)) % n.size()];
            // Each type covers its full range: 255 becomes 1.0f for float, and 255 * 257 = 65535
            // for 16 bits.
            if constexpr (std::is_same_v<T, float>)
                row[i] = float(v) / 255.0f;
            else if constexpr (std::is_same_v<T, uint16_t>)
                row[i] = uint16_t(v * 257);
            else
                row[i] = v;
        }
        DataChannel* ch = plane.channelForWrite(2 + c);
        // The stride is in bytes, not samples: 6000 for 8 bits, 12000 for 16 bits and 24000 for
        // float at full width.
        setData(*ch, ch->rect(), row.data(), unsigned(w * int(sizeof(T))));
    }
    return plane;
}

// Adjustments are reference counted. The pointer takes one reference here and its deleter gives it
// back through release(), so nobody may call delete on the object.
std::unique_ptr<Adjustment, void (*)(Adjustment*)> adopt(Adjustment* a)
{
    a->addRef();
    return {a, [](Adjustment* p) { p->release(); }};
}

// The kinds with the settings they are timed at.
struct Kind {
    const char* name;
    // Returns a new object on each call as a raw pointer; the caller has to take it over, as
    // runPelor does with adopt().
    std::function<Adjustment*()> make;
};

const std::vector<Kind>& kinds()
{
    // The registered benchmarks hold references to these elements. The list is static and const so
    // that their addresses stay valid until the last case has run.
    static const std::vector<Kind> list = {
        {"levels",
         [] {
             auto* a = new Adjustment_Levels;
             a->levels[0] = {0.05f, 0.95f, 1.2f, 0.0f, 1.0f};
             // Gives every colour channel different settings: the first value is 0.1, 0.2 and 0.3
             // for ids 2, 3 and 4.
             for (int id = 2; id <= 4; ++id)
                 a->levels[id] = {0.1f * float(id - 1), 0.9f, 1.5f, 0.02f, 0.98f};
             return a;
         }},
        {"curves",
         [] {
             auto* a = new Adjustment_Curves;
             // The second point differs per channel, with outputs 0.3, 0.35 and 0.4 for ids 2, 3
             // and 4, so one table cannot serve all three.
             for (int id = 2; id <= 4; ++id)
                 a->curves[id].Points = {{0.0f, 0.05f}, {0.3f, 0.2f + 0.05f * float(id)}, {0.7f, 0.8f}, {1.0f, 0.95f}};
             return a;
         }},
        {"brightness",
         [] {
             auto* a = new Adjustment_BrightnessContrast;
             a->params = {30, 20};
             return a;
         }},
        {"invert", [] { return new Adjustment_Invert; }},
        {"posterize",
         [] {
             auto* a = new Adjustment_Posterize;
             a->levels = 6;
             return a;
         }},
        {"threshold", [] { return new Adjustment_Threshold; }},
        {"exposure",
         [] {
             auto* a = new Adjustment_Exposure;
             a->params.exposition = 0.7f;
             a->params.offset = 0.05f;
             a->params.gamma = 1.3f;
             return a;
         }},
        {"photofilter",
         [] {
             auto* a = new Adjustment_PhotoFilter;
             a->params.coef_lightness = 40;
             a->params.preserve_luminosity = true;
             return a;
         }},
        {"colorbalance",
         [] {
             auto* a = new Adjustment_ColorBalance;
             a->params.Shadows_Cyan_Red = -20;
             a->params.Midtones_Magenta_Green = 30;
             a->params.Highlights_Yellow_Blue = 40;
             return a;
         }},
        {"huesaturation",
         [] {
             auto* a = new Adjustment_HueSaturation;
             a->params.ranges[0].Hue = 0.4f;
             a->params.ranges[2].Saturation = 0.3f;
             return a;
         }},
        {"vibrance",
         [] {
             auto* a = new Adjustment_VibranceSaturation;
             a->params = {30, 20};
             return a;
         }},
        {"selectivecolor",
         [] {
             auto* a = new Adjustment_SelectiveColor;
             a->params.ranges[0].cyan = 0.3f;
             a->params.ranges[7].black = -0.2f;
             return a;
         }},
        {"gradientsolid", [] { return new Adjustment_GradientMapSolid; }},
        {"gradientnoise",
         [] {
             auto* a = new Adjustment_GradientMapNoise;
             a->params.Seed = 3;
             return a;
         }},
        {"blackwhite",
         [] {
             auto* a = new Adjustment_BlackAndWhite;
             a->params.weights[0] = 0.8f;
             a->params.saturation = 0.3f;
             return a;
         }},
    };
    return list;
}

template <class T>
void runPelor(benchmark::State& state, const Kind& kind, bool region)
{
    // Built anew for each call and outside the timed loop, because Apply overwrites the plane and
    // would otherwise hand changed pixels to the next case.
    PixelPlane plane = makeRgb<T>(kW, kH);
    auto adj = adopt(kind.make());
    const IRect rect = region ? IRect(1000, 1000, 1000 + kRegion, 1000 + kRegion) : plane.rect();
    const ChannelRegions request{ChannelSet(kRgb), Region(rect)};
    AdjustmentCache cache;
    // An untimed first run with the same cache and request, so that whatever Apply keeps in the
    // cache, and first-touch costs of the memory, stay out of the measurement.
    adj->Apply(plane, plane, request, 0, nullptr, &cache);
    // Source and destination are the same plane, so each run adjusts the result of the one before.
    // Invert, for instance, swaps between two pictures, while other kinds drift away from the
    // noise.
    for (auto _ : state)
        adj->Apply(plane, plane, request, 0, nullptr, &cache);
    setPixels(state, rect.area());
}

// ---- Peers ----

cv::Mat interleaved8(int w, int h)
{
    // cv::Mat takes rows before columns. A newly created matrix has no padding between rows, which
    // is what allows the single memcpy below; w * h * 3 must not exceed the 72,000,000 noise
    // bytes.
    cv::Mat m(h, w, CV_8UC3);
    std::memcpy(m.data, noise().data(), size_t(w) * size_t(h) * 3);
    return m;
}

void opencvLut(benchmark::State& state, bool region)
{
    cv::setNumThreads(1);
    cv::Mat image = interleaved8(kW, kH);
    // The region is a view into the large image, not a copy: its rows stay 18000 bytes apart, so
    // the memory access is that of a window in a big picture.
    cv::Mat roi = region ? image(cv::Rect(1000, 1000, kRegion, kRegion)) : image;
    cv::Mat lut(1, 256, CV_8UC3);
    // A different curve for each channel; input 200 maps to 55, 100 and 200.
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec3b>(0, i) = cv::Vec3b(uchar(255 - i), uchar(i / 2), uchar(i));
    // Made once with the final size and type, so that cv::LUT finds it fitting and does not
    // allocate in the loop.
    cv::Mat out(roi.size(), CV_8UC3);
    for (auto _ : state) {
        cv::LUT(roi, lut, out);
        benchmark::DoNotOptimize(out.data);
    }
    setPixels(state, int64_t(roi.cols) * roi.rows);
}

void opencvHsv(benchmark::State& state, bool region)
{
    cv::setNumThreads(1);
    cv::Mat image = interleaved8(kW, kH);
    cv::Mat roi = region ? image(cv::Rect(1000, 1000, kRegion, kRegion)) : image;
    // The first conversion allocates hls; later runs find it with the right size and type and
    // reuse it.
    cv::Mat hls, out(roi.size(), CV_8UC3);
    for (auto _ : state) {
        cv::cvtColor(roi, hls, cv::COLOR_RGB2HLS);
        cv::cvtColor(hls, out, cv::COLOR_HLS2RGB);
        benchmark::DoNotOptimize(out.data);
    }
    setPixels(state, int64_t(roi.cols) * roi.rows);
}

void opencvGray(benchmark::State& state, bool region)
{
    cv::setNumThreads(1);
    cv::Mat image = interleaved8(kW, kH);
    cv::Mat roi = region ? image(cv::Rect(1000, 1000, kRegion, kRegion)) : image;
    cv::Mat gray, out(roi.size(), CV_8UC3);
    for (auto _ : state) {
        // The round trip through one channel leaves three equal channels, the nearest match to a
        // black and white adjustment. Both conversions are timed.
        cv::cvtColor(roi, gray, cv::COLOR_RGB2GRAY);
        cv::cvtColor(gray, out, cv::COLOR_GRAY2RGB);
        benchmark::DoNotOptimize(out.data);
    }
    setPixels(state, int64_t(roi.cols) * roi.rows);
}

void vipsMaplut(benchmark::State& state, bool sixteen, bool region)
{
    vips_concurrency_set(1);
    // Unlike the OpenCV cases, the region is a small packed image of its own, made from the first
    // 512 x 512 x 3 = 786,432 noise samples.
    const int w = region ? kRegion : kW, h = region ? kRegion : kH;
    // Declared outside the branch because new_from_memory does not copy: the buffer must outlive
    // the image that refers to it. The same holds for the two tables below.
    std::vector<uint16_t> wide;
    vips::VImage image;
    if (sixteen) {
        wide.resize(size_t(w) * size_t(h) * 3);
        for (size_t i = 0; i < wide.size(); ++i)
            wide[i] = uint16_t(noise()[i % noise().size()] * 257);
        image = vips::VImage::new_from_memory(wide.data(), wide.size() * 2, w, h, 3, VIPS_FORMAT_USHORT);
    } else {
        image = vips::VImage::new_from_memory(const_cast<uint8_t*>(noise().data()), size_t(w) * size_t(h) * 3, w, h, 3,
                                              VIPS_FORMAT_UCHAR);
    }
    const int entries = sixteen ? 65536 : 256;
    std::vector<uint16_t> table16(size_t(entries) * 3);
    std::vector<uint8_t> table8(size_t(entries) * 3);
    for (int i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c) {
            // Both tables are filled whatever the depth, but only the one that fits the image is
            // wrapped below. With 65536 entries the 8-bit values wrap round, which has no effect
            // since that table is then not read.
            table16[size_t(i) * 3 + size_t(c)] = uint16_t(65535 - i);
            table8[size_t(i) * 3 + size_t(c)] = uint8_t(255 - i);
        }
    // libvips takes a lookup table as an image: one row of 256 or 65536 pixels, with a band for
    // each channel.
    vips::VImage lut = sixteen ? vips::VImage::new_from_memory(table16.data(), table16.size() * 2, entries, 1, 3,
                                                               VIPS_FORMAT_USHORT)
                               : vips::VImage::new_from_memory(table8.data(), table8.size(), entries, 1, 3,
                                                               VIPS_FORMAT_UCHAR);
    for (auto _ : state) {
        size_t length = 0;
        // maplut only describes the operation; write_to_memory makes libvips compute the pixels.
        // The caller owns the returned buffer, so g_free belongs in the loop, or each whole-plane
        // run would leave 72 MB or 144 MB behind.
        void* out = image.maplut(lut).write_to_memory(&length);
        benchmark::DoNotOptimize(out);
        g_free(out);
    }
    setPixels(state, int64_t(w) * h);
}

// ImageMagick's wand over one 8-bit RGB image; the operation runs on a
// clone so that every run starts from the same pixels.
void magick(benchmark::State& state, const char* op, bool region)
{
    // The static initializer starts the library once, on the first ImageMagick case, and limits it
    // to one thread for all that follow.
    static bool started = [] {
        MagickWandGenesis();
        MagickSetResourceLimit(ThreadResource, 1);
        return true;
    }();
    (void)started;
    const int w = region ? kRegion : kW, h = region ? kRegion : kH;
    MagickWand* wand = NewMagickWand();
    MagickConstituteImage(wand, size_t(w), size_t(h), "RGB", CharPixel, noise().data());
    const std::string name(op);
    // The operations rewrite the wand's own image, so only the first run sees the noise pixels and
    // each later one takes the previous result.
    for (auto _ : state) {
        // Levels and thresholds are given in quantum units, hence the factor QuantumRange. The
        // string comparisons are timed too, but cost next to nothing beside the pixel work. A name
        // that matches no branch would time an empty loop.
        if (name == "level")
            MagickLevelImage(wand, 0.1 * QuantumRange, 1.5, 0.9 * QuantumRange);
        else if (name == "negate")
            MagickNegateImage(wand, MagickFalse);
        else if (name == "posterize")
            MagickPosterizeImage(wand, 6, MagickFalse);
        else if (name == "threshold")
            MagickThresholdImage(wand, 0.5 * QuantumRange);
        else if (name == "gamma")
            MagickGammaImage(wand, 1.3);
        else if (name == "modulate")
            MagickModulateImage(wand, 100, 120, 130);
    }
    DestroyMagickWand(wand);
    setPixels(state, int64_t(w) * h);
}

// ---- Table builds ----

void curveTable16(benchmark::State& state)
{
    CurveSpline curve;
    curve.Points = {{0.0f, 0.05f}, {0.3f, 0.35f}, {0.7f, 0.8f}, {1.0f, 0.95f}};
    for (auto _ : state) {
        // The table object is made inside the loop, so its construction and release count along
        // with Build; only the spline is prepared beforehand.
        CurvesLUT<uint16_t> lut(curve);
        lut.Build(0);
        benchmark::DoNotOptimize(lut.table().data());
    }
}

void levelsTable16(benchmark::State& state)
{
    const Adjustment_Levels::sChannelParams p{0.1f, 0.9f, 1.7f, 0.0f, 1.0f};
    for (auto _ : state) {
        LevelsLUT<uint16_t> lut(p, false);
        lut.Build();
        benchmark::DoNotOptimize(lut.table().data());
    }
}

void registerAll()
{
    const char* typeNames[3] = {"u8", "u16", "float"};
    for (const Kind& kind : kinds()) {
        for (int t = 0; t < 3; ++t) {
            for (bool region : {false, true}) {
                // Type and region are part of the name, as in "levelsu16Region/Pelor", so a name
                // filter can pick them. The peers use the same prefix to sort beside the kind they
                // are compared with.
                const std::string name = std::string(kind.name) + typeNames[t] + (region ? "Region" : "") + "/Pelor";
                // kind may be captured by reference because it refers to an element of the static
                // list; t and region are loop variables and must be copied, since the lambda runs
                // long after this function has returned.
                auto* b = benchmark::RegisterBenchmark(name.c_str(), [&kind, t, region](benchmark::State& s) {
                    if (t == 0)
                        runPelor<uint8_t>(s, kind, region);
                    else if (t == 1)
                        runPelor<uint16_t>(s, kind, region);
                    else
                        runPelor<float>(s, kind, region);
                });
                b->Unit(benchmark::kMillisecond);
                // Whole-plane runs are slow, so they get a fixed three iterations. Region cases
                // leave the count to the library.
                if (!region)
                    b->Iterations(3);
            }
        }
    }
    for (bool region : {false, true}) {
        const std::string r = region ? "Region" : "";
        const auto add = [&](const std::string& op, auto fn) {
            auto* b = benchmark::RegisterBenchmark(op.c_str(), fn);
            b->Unit(benchmark::kMillisecond);
            if (!region)
                b->Iterations(3);
        };
        // One lookup costs the same whatever the table holds, so the same OpenCV case is
        // registered under four kinds to give each a peer.
        for (const char* kind : {"levels", "curves", "invert", "posterize"})
            add(std::string(kind) + "u8" + r + "/OpenCV-LUT", [region](benchmark::State& s) { opencvLut(s, region); });
        add("levelsu8" + r + "/vips-maplut", [region](benchmark::State& s) { vipsMaplut(s, false, region); });
        add("levelsu16" + r + "/vips-maplut", [region](benchmark::State& s) { vipsMaplut(s, true, region); });
        add("blackwhiteu8" + r + "/OpenCV-cvtColor", [region](benchmark::State& s) { opencvGray(s, region); });
        add("levelsu8" + r + "/ImageMagick-level", [region](benchmark::State& s) { magick(s, "level", region); });
        add("invertu8" + r + "/ImageMagick-negate", [region](benchmark::State& s) { magick(s, "negate", region); });
        add("posterizeu8" + r + "/ImageMagick-posterize",
            [region](benchmark::State& s) { magick(s, "posterize", region); });
        add("thresholdu8" + r + "/ImageMagick-threshold",
            [region](benchmark::State& s) { magick(s, "threshold", region); });
        add("exposureu8" + r + "/ImageMagick-gamma", [region](benchmark::State& s) { magick(s, "gamma", region); });
        add("huesaturationu8" + r + "/ImageMagick-modulate",
            [region](benchmark::State& s) { magick(s, "modulate", region); });
        add("huesaturationu8" + r + "/OpenCV-cvtColor-HLS", [region](benchmark::State& s) { opencvHsv(s, region); });
    }
    benchmark::RegisterBenchmark("curveTable16/Pelor", curveTable16)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("levelsTable16/Pelor", levelsTable16)->Unit(benchmark::kMicrosecond);
}

// The comma expression runs registerAll() while the program's statics are initialized, before main
// looks for benchmarks. Only names and functions are stored then; the noise and the images are
// made when a case runs.
const bool registered = (registerAll(), true);

} // namespace
