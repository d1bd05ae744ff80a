// The combiner blend modes with vector kernels (multiply, screen, darken,
// lighten, colour dodge, colour burn, plus) on one colour channel of 4096 x
// 4096 samples, 8-bit, 16-bit and float, through the operation and the tile
// drivers as the layer combiner runs them: "Pelor" on the vector kernels,
// "scalar" on the scalar loops (ScalarOnlyScope). Beside them, for the 8-bit
// channel, pixman's matching separable operator (MULTIPLY, SCREEN, DARKEN,
// LIGHTEN, COLOR_DODGE, COLOR_BURN, ADD) on an a8r8g8b8 image of the same
// pixel count, "pixmanPerPixel": it composites four channels a pixel where
// ours composites one channel a sample; and memcpy of the 4096 x 4096 bytes
// of the result plane. Random samples and alphas, opacity 0.6. One thread:
// the drivers run on the caller's thread.

#include "datastorage/blend/ColorBurnLinearBurn.h"
#include "datastorage/blend/ColorDodge.h"
#include "datastorage/blend/DarkenMultiply.h"
#include "datastorage/blend/LightenScreen.h"
#include "datastorage/blend/PlusBlend.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/simd/SimdLevel.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::ISize;

namespace {

constexpr int kSize = 4096;
constexpr int64_t kSamples = int64_t(kSize) * kSize;
constexpr float kOpacity = 0.6f;

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int, int);

DataChannel randomPlane(int type, unsigned seed)
{
    std::mt19937 rng(seed);
    DataChannel ch(ISize(kSize, kSize), type);
    if (type == -1) {
        std::vector<uint8_t> v(static_cast<size_t>(kSamples));
        for (uint8_t& b : v)
            b = uint8_t(rng());
        setData(ch, ch.rect(), v.data(), kSize);
    } else if (type == -2) {
        std::vector<uint16_t> v(static_cast<size_t>(kSamples));
        for (uint16_t& w : v)
            w = uint16_t(rng());
        setData(ch, ch.rect(), v.data(), kSize * 2);
    } else {
        std::vector<float> v(static_cast<size_t>(kSamples));
        for (float& f : v)
            f = float(rng() % 65536u) / 65535.0f;
        setData(ch, ch.rect(), v.data(), kSize * 4);
    }
    return ch;
}

void blendPelor(benchmark::State& state, Factory create, int type, bool scalar)
{
    const DataChannel x1 = randomPlane(type, 1), a1 = randomPlane(type, 2), x2 = randomPlane(type, 3),
                      a2 = randomPlane(type, 4);
    DataChannel dst = randomPlane(type, 5);
    BaseDataProcessing::ptr_t op = create(type, type, type, type, type);
    op->setOpacity(kOpacity);
    Simd::setScalarOnly(scalar);
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing4(op.get(), target, {&x1, IPoint()}, {&a1, IPoint()}, {&x2, IPoint()}, {&a2, IPoint()},
                           nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    Simd::setScalarOnly(false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

// Premultiplied random a8r8g8b8 pixels.
struct PixmanImage {
    std::vector<uint32_t> words;
    pixman_image_t* image = nullptr;

    explicit PixmanImage(unsigned seed) : words(size_t(kSamples))
    {
        std::mt19937 rng(seed);
        for (uint32_t& w : words) {
            const uint32_t a = rng() & 0xFF;
            uint32_t p = a << 24;
            for (int c = 0; c < 3; ++c)
                p |= ((rng() & 0xFF) * a / 255) << (8 * c);
            w = p;
        }
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, words.data(), kSize * 4);
    }
    ~PixmanImage() { pixman_image_unref(image); }
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;
};

void blendPixman(benchmark::State& state, pixman_op_t op)
{
    PixmanImage backdrop(1), source(2), dst(3);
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
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

void copyBytes(benchmark::State& state, int bytesPerSample)
{
    std::vector<uint8_t> from(size_t(kSamples) * size_t(bytesPerSample), 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

void registerAll()
{
    struct Mode {
        const char* name;
        Factory create;
        pixman_op_t op;
    } const modes[] = {{"multiply", createDataProcessing_multiply, PIXMAN_OP_MULTIPLY},
                       {"screen", createDataProcessing_screen, PIXMAN_OP_SCREEN},
                       {"darken", createDataProcessing_darken, PIXMAN_OP_DARKEN},
                       {"lighten", createDataProcessing_lighten, PIXMAN_OP_LIGHTEN},
                       {"colorDodge", createDataProcessing_color_dodge, PIXMAN_OP_COLOR_DODGE},
                       {"colorBurn", createDataProcessing_color_burn, PIXMAN_OP_COLOR_BURN},
                       {"plus", createDataProcessing_plus, PIXMAN_OP_ADD}};
    for (const Mode& m : modes) {
        for (const int type : {-1, -2, -3}) {
            const std::string base =
                std::string(m.name) + (type == -1 ? "Channel8" : type == -2 ? "Channel16" : "ChannelFloat") + "4096";
            const Factory create = m.create;
            benchmark::RegisterBenchmark((base + "/Pelor").c_str(),
                                         [=](benchmark::State& s) { blendPelor(s, create, type, false); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "/scalar").c_str(),
                                         [=](benchmark::State& s) { blendPelor(s, create, type, true); })
                ->Unit(benchmark::kMillisecond);
            if (type == -1) {
                const pixman_op_t op = m.op;
                benchmark::RegisterBenchmark((base + "/pixmanPerPixel").c_str(),
                                             [=](benchmark::State& s) { blendPixman(s, op); })
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark((base + "/memcpy").c_str(),
                                             [](benchmark::State& s) { copyBytes(s, 1); })
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

const bool registered = (registerAll(), true);

} // namespace
