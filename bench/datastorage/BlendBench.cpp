// The blend operations on 4096 x 4096 RGBA pictures, 8-bit and float, beside
// pixman's matching operators (OVER, OVERLAY, SOFT_LIGHT, HARD_LIGHT,
// MULTIPLY, DARKEN, LIGHTEN, COLOR_BURN, SCREEN, COLOR_DODGE, ADD for plus,
// DIFFERENCE, EXCLUSION) on a8r8g8b8 and rgba_float images, and the normal
// blend at a constant opacity over opaque layers beside OpenCV addWeighted
// (on one thread, cv::setNumThreads(1)). Ours composites whole pixels as the
// layer combiner does: the three colour channels by the mode and the alpha
// channel by the alpha blend, in one walk over the tiles (runBlendPixels), on
// the vector kernels the processor allows; pixman composites premultiplied
// pixels in one pass. "uniform" runs take uniform inputs, which the
// classification settles with one computed value per tile. One thread.
// Both sides composite onto the backdrop in place and run in a steady state:
// every buffer is made before the timing and reused, and the backdrop's
// samples are put back outside the timed part (the uniform runs keep what
// the last run left, which costs the same). pixman takes its SSE2 paths
// unless the program runs with PIXMAN_DISABLE="sse2 ssse3 mmx", which leaves
// it its scalar ones.

#include "datastorage/blend/BlendPixels.h"
#include "datastorage/blend/ColorBurnLinearBurn.h"
#include "datastorage/blend/ColorDodge.h"
#include "datastorage/blend/DarkenMultiply.h"
#include "datastorage/blend/DifferenceExclusion.h"
#include "datastorage/blend/HardLightLinearLight.h"
#include "datastorage/blend/LightenScreen.h"
#include "datastorage/blend/PlusBlend.h"
#include "datastorage/blend/NormalBlend.h"
#include "datastorage/blend/OverlaySoftLight.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/processing/AlphaBlend.h"
#include "datastorage/processing/TileDrivers.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <pixman.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::ISize;

namespace {

constexpr int kSize = 4096;
constexpr int64_t kPixels = int64_t(kSize) * kSize;
constexpr float kOpacity = 0.6f;

// The planes of one RGBA layer: red, green, blue, alpha.
struct Layer {
    std::vector<DataChannel> planes;
};

Layer randomLayer(int type, unsigned seed, bool uniform)
{
    std::mt19937 rng(seed);
    Layer layer;
    for (int k = 0; k < 4; ++k) {
        DataChannel ch(ISize(kSize, kSize), type);
        if (uniform) {
            const uint8_t v8 = uint8_t(60 + 40 * k);
            const float vf = float(v8) / 255.0f;
            ch.fillRect(ch.rect(), type == -1 ? static_cast<const void*>(&v8) : &vf);
        } else if (type == -1) {
            std::vector<uint8_t> bytes(static_cast<size_t>(kPixels));
            for (uint8_t& b : bytes)
                b = uint8_t(rng());
            setData(ch, ch.rect(), bytes.data(), kSize);
        } else {
            std::vector<float> values(static_cast<size_t>(kPixels));
            for (float& v : values)
                v = float(rng() % 65536u) / 65535.0f;
            setData(ch, ch.rect(), values.data(), kSize * 4);
        }
        layer.planes.push_back(std::move(ch));
    }
    return layer;
}

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int, int);

// Colour channels by the mode, alpha by the alpha blend, onto the backdrop
// in place (as pixman composites onto its destination): one walk over the
// tiles for the whole pixel, as the layer combiner runs them. The backdrop's
// samples are put back outside the timed part, into the tiles it owns.
void blendPelor(benchmark::State& state, Factory create, int type, bool uniform)
{
    Layer backdrop = randomLayer(type, 1, uniform);
    const Layer source = randomLayer(type, 2, uniform);
    const size_t bytes = size_t(kPixels) * (type == -1 ? 1 : 4);
    std::vector<std::vector<uint8_t>> saved(4, std::vector<uint8_t>(bytes));
    const unsigned stride = unsigned(bytes / kSize);
    for (size_t k = 0; k < 4; ++k)
        getData(backdrop.planes[k], backdrop.planes[k].rect(), saved[k].data(), stride);
    BaseDataProcessing::ptr_t op = create(type, type, type, type, type);
    op->setOpacity(kOpacity);
    BaseDataProcessing::ptr_t alpha = createDataProcessing_alpha_blend(type, type, type);
    alpha->setOpacity(kOpacity);
    BlendPixelChannel channels[3];
    for (int k = 0; k < 3; ++k)
        channels[k] = {op.get(), &backdrop.planes[size_t(k)], &backdrop.planes[size_t(k)],
                       &source.planes[size_t(k)]};
    const Region region(backdrop.planes[0].rect());
    for (auto _ : state) {
        state.PauseTiming();
        if (!uniform)
            for (size_t k = 0; k < 4; ++k)
                setData(backdrop.planes[k], backdrop.planes[k].rect(), saved[k].data(), stride);
        state.ResumeTiming();
        runBlendPixels(region, channels, 3, &backdrop.planes[3], &source.planes[3], IPoint(), IPoint(), alpha.get(),
                       &backdrop.planes[3], nullptr);
        benchmark::DoNotOptimize(&backdrop);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

// A premultiplied pixman image of random pixels.
struct PixmanImage {
    std::vector<uint32_t> words;
    pixman_image_t* image = nullptr;

    PixmanImage(int type, unsigned seed)
    {
        std::mt19937 rng(seed);
        if (type == -1) {
            words.resize(size_t(kPixels));
            for (uint32_t& w : words) {
                const uint32_t a = rng() & 0xFF;
                uint32_t p = a << 24;
                for (int c = 0; c < 3; ++c)
                    p |= ((rng() & 0xFF) * a / 255) << (8 * c);
                w = p;
            }
            image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, words.data(), kSize * 4);
        } else {
            words.resize(size_t(kPixels) * 4);
            float* f = reinterpret_cast<float*>(words.data());
            for (int64_t i = 0; i < kPixels; ++i) {
                const float a = float(rng() % 65536u) / 65535.0f;
                for (int c = 0; c < 3; ++c)
                    f[4 * i + c] = float(rng() % 65536u) / 65535.0f * a;
                f[4 * i + 3] = a;
            }
            image = pixman_image_create_bits(PIXMAN_rgba_float, kSize, kSize, words.data(), kSize * 16);
        }
    }
    ~PixmanImage() { pixman_image_unref(image); }
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;
};

void blendPixman(benchmark::State& state, pixman_op_t op, int type)
{
    PixmanImage backdrop(type, 1), source(type, 2), dst(type, 3);
    const pixman_color_t grey = {0, 0, 0, uint16_t(kOpacity * 65535.0f + 0.5f)};
    pixman_image_t* opacity = pixman_image_create_solid_fill(&grey);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(dst.words.data(), backdrop.words.data(), dst.words.size() * 4);
        state.ResumeTiming();
        pixman_image_composite32(op, source.image, opacity, dst.image, 0, 0, 0, 0, 0, 0, kSize, kSize);
        benchmark::DoNotOptimize(dst.words.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(opacity);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

// Normal blend over an opaque backdrop with an opaque source at a constant
// opacity: an interpolation with one weight per channel, the three colour
// channels in one walk.
void constantPelor(benchmark::State& state, int type)
{
    Layer backdrop = randomLayer(type, 1, false), source = randomLayer(type, 2, false);
    const uint8_t full8 = 255;
    const float fullF = 1.0f;
    backdrop.planes[3].fillRect(backdrop.planes[3].rect(), type == -1 ? static_cast<const void*>(&full8) : &fullF);
    source.planes[3].fillRect(source.planes[3].rect(), type == -1 ? static_cast<const void*>(&full8) : &fullF);
    Layer dst = randomLayer(type, 3, true);
    BaseDataProcessing::ptr_t op = createDataProcessing_blend(type, type, type, type, type);
    op->setOpacity(kOpacity);
    BlendPixelChannel channels[3];
    for (int k = 0; k < 3; ++k)
        channels[k] = {op.get(), &dst.planes[size_t(k)], &backdrop.planes[size_t(k)], &source.planes[size_t(k)]};
    const Region region(dst.planes[0].rect());
    for (auto _ : state) {
        runBlendPixels(region, channels, 3, &backdrop.planes[3], &source.planes[3], IPoint(), IPoint(), nullptr,
                       nullptr, nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void constantOpenCV(benchmark::State& state, int type)
{
    cv::setNumThreads(1);
    const int cvType = type == -1 ? CV_8UC3 : CV_32FC3;
    cv::Mat a(kSize, kSize, cvType), b(kSize, kSize, cvType), dst;
    cv::RNG rng(1);
    if (type == -1) {
        rng.fill(a, cv::RNG::UNIFORM, 0, 256);
        rng.fill(b, cv::RNG::UNIFORM, 0, 256);
    } else {
        rng.fill(a, cv::RNG::UNIFORM, 0.0, 1.0);
        rng.fill(b, cv::RNG::UNIFORM, 0.0, 1.0);
    }
    for (auto _ : state) {
        cv::addWeighted(a, 1.0 - double(kOpacity), b, double(kOpacity), 0.0, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void registerAll()
{
    struct Mode {
        const char* name;
        Factory create;
        pixman_op_t op;
    } const modes[] = {{"normal", createDataProcessing_blend, PIXMAN_OP_OVER},
                       {"overlay", createDataProcessing_overlay, PIXMAN_OP_OVERLAY},
                       {"softLight", createDataProcessing_soft_light, PIXMAN_OP_SOFT_LIGHT},
                       {"hardLight", createDataProcessing_hard_light, PIXMAN_OP_HARD_LIGHT},
                       {"multiply", createDataProcessing_multiply, PIXMAN_OP_MULTIPLY},
                       {"darken", createDataProcessing_darken, PIXMAN_OP_DARKEN},
                       {"lighten", createDataProcessing_lighten, PIXMAN_OP_LIGHTEN},
                       {"colorBurn", createDataProcessing_color_burn, PIXMAN_OP_COLOR_BURN},
                       {"screen", createDataProcessing_screen, PIXMAN_OP_SCREEN},
                       {"colorDodge", createDataProcessing_color_dodge, PIXMAN_OP_COLOR_DODGE},
                       {"plus", createDataProcessing_plus, PIXMAN_OP_ADD},
                       {"difference", createDataProcessing_difference, PIXMAN_OP_DIFFERENCE},
                       {"exclusion", createDataProcessing_exclusion, PIXMAN_OP_EXCLUSION}};
    for (const Mode& m : modes) {
        for (const int type : {-1, -3}) {
            const std::string base = std::string(m.name) + (type == -1 ? "RGBA8" : "RGBAFloat") + "4096";
            const Factory create = m.create;
            const pixman_op_t op = m.op;
            benchmark::RegisterBenchmark((base + "/Pelor").c_str(),
                                         [=](benchmark::State& s) { blendPelor(s, create, type, false); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "/pixman").c_str(),
                                         [=](benchmark::State& s) { blendPixman(s, op, type); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "Uniform/Pelor").c_str(),
                                         [=](benchmark::State& s) { blendPelor(s, create, type, true); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const int type : {-1, -3}) {
        const std::string base = std::string("normalConstantOpacity") + (type == -1 ? "RGB8" : "RGBFloat") + "4096";
        benchmark::RegisterBenchmark((base + "/Pelor").c_str(), [=](benchmark::State& s) { constantPelor(s, type); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/OpenCV").c_str(), [=](benchmark::State& s) { constantOpenCV(s, type); })
            ->Unit(benchmark::kMillisecond);
    }
}

const bool registered = (registerAll(), true);

} // namespace
