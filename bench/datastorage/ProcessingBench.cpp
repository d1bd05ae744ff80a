// The tile drivers and the basic operations on 4096 x 4096 8-bit channels:
// the drivers' own cost per tile with an operation that computes nothing
// (mixed and uniform input tiles, aligned and offset inputs), and multiply
// and alpha blend per pixel beside pixman doing the same on a8 images
// (multiply: SRC of an image through a mask; alpha blend: OVER of an image
// through a constant mask). One thread: the drivers run on the caller's
// thread.
// Steady state: destinations are made once; the alpha blend restores its
// backdrop in each run on both sides (ours as a copy-on-write copy, whose
// written tiles are new; pixman as a memcpy into its buffer).

#include "datastorage/channels/DataChannel.h"
#include "datastorage/processing/AlphaBlend.h"
#include "datastorage/processing/BaseDataProcessing.h"
#include "datastorage/processing/Multiply.h"
#include "datastorage/processing/TileDrivers.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

constexpr int kSize = 4096;
constexpr int64_t kPixels = int64_t(kSize) * kSize;
constexpr int64_t kTiles = kPixels / 4096;

const std::vector<uint8_t>& noise(unsigned seed)
{
    static std::vector<uint8_t> images[2];
    std::vector<uint8_t>& img = images[seed & 1];
    if (img.empty()) {
        img.resize(size_t(kPixels));
        std::mt19937 rng(seed);
        for (uint8_t& b : img)
            b = uint8_t(rng());
    }
    return img;
}

DataChannel channelOf(const std::vector<uint8_t>& bytes)
{
    DataChannel ch(ISize(kSize, kSize), -1);
    setData(ch, ch.rect(), bytes.data(), kSize);
    return ch;
}

// Computes nothing; uniform inputs give one value per tile.
class NoOp : public BaseDataProcessing {
public:
    using BaseDataProcessing::process;
    int argType(unsigned index) const override { return index <= 1 ? -1 : 0; }
    void process(void*, const void*, const int[2], int) override {}
};

void driverNoOp(benchmark::State& state, bool uniform, int offset)
{
    DataChannel src(ISize(kSize, kSize), -1);
    if (uniform) {
        const uint8_t v = 9;
        src.fillRect(src.rect(), &v);
    } else {
        src = channelOf(noise(1));
    }
    DataChannel dst(ISize(kSize, kSize), -1);
    NoOp op;
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing1(&op, target, {&src, IPoint(offset, offset)}, nullptr);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTiles);
    state.counters["tiles"] = double(kTiles);
}

void multiplyPelor(benchmark::State& state)
{
    const DataChannel a = channelOf(noise(1)), b = channelOf(noise(2));
    DataChannel dst(ISize(kSize, kSize), -1);
    BaseDataProcessing::ptr_t op = createDataProcessing_mul(-1, -1, -1);
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing2(op.get(), target, {&a, IPoint()}, {&b, IPoint()}, nullptr);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

struct PixmanA8 {
    std::vector<uint8_t> bytes;
    pixman_image_t* image;

    explicit PixmanA8(const std::vector<uint8_t>& content) : bytes(content)
    {
        image = pixman_image_create_bits(PIXMAN_a8, kSize, kSize, reinterpret_cast<uint32_t*>(bytes.data()), kSize);
    }
    ~PixmanA8() { pixman_image_unref(image); }
};

void multiplyPixman(benchmark::State& state)
{
    PixmanA8 a(noise(1)), b(noise(2)), dst{std::vector<uint8_t>(size_t(kPixels))};
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, a.image, b.image, dst.image, 0, 0, 0, 0, 0, 0, kSize, kSize);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

// Both blend the second coverage into a fresh copy of the first each time.
constexpr float kOpacity = 0.6f;

void alphaBlendPelor(benchmark::State& state)
{
    const DataChannel first = channelOf(noise(1)), second = channelOf(noise(2));
    BaseDataProcessing::ptr_t op = createDataProcessing_alpha_blend(-1, -1, -1);
    op->setOpacity(kOpacity);
    for (auto _ : state) {
        DataChannel dst(first);
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing2(op.get(), target, {&dst, IPoint()}, {&second, IPoint()}, nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void alphaBlendPixman(benchmark::State& state)
{
    PixmanA8 second(noise(2)), dst(noise(1));
    const pixman_color_t grey = {0, 0, 0, uint16_t(kOpacity * 65535.0f + 0.5f)};
    pixman_image_t* opacity = pixman_image_create_solid_fill(&grey);
    const std::vector<uint8_t>& first = noise(1);
    for (auto _ : state) {
        std::memcpy(dst.bytes.data(), first.data(), first.size());
        pixman_image_composite32(PIXMAN_OP_OVER, second.image, opacity, dst.image, 0, 0, 0, 0, 0, 0, kSize, kSize);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(opacity);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

} // namespace

BENCHMARK_CAPTURE(driverNoOp, mixed, false, 0)->Name("driverNoOp4096/Pelor/mixed")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(driverNoOp, uniform, true, 0)->Name("driverNoOp4096/Pelor/uniform")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(driverNoOp, mixedOffset, false, 32)
    ->Name("driverNoOp4096/Pelor/mixed/offset:32")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(driverNoOp, uniformOffset, true, 32)
    ->Name("driverNoOp4096/Pelor/uniform/offset:32")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(multiplyPelor)->Name("multiply8bit4096/Pelor")->Unit(benchmark::kMillisecond);
BENCHMARK(multiplyPixman)->Name("multiply8bit4096/pixman")->Unit(benchmark::kMillisecond);
BENCHMARK(alphaBlendPelor)->Name("alphaBlend8bit4096/Pelor")->Unit(benchmark::kMillisecond);
BENCHMARK(alphaBlendPixman)->Name("alphaBlend8bit4096/pixman")->Unit(benchmark::kMillisecond);
