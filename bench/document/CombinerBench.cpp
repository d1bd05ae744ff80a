// The layer combiner's own per-pixel work on 2048 x 2048 RGB planes of
// random samples, one thread:
//   - the blend-value pass of the non-separable modes (the values the
//     composite then mixes by the alphas), 8-bit and float;
//   - the Blend If weighting of an 8-bit coverage by an RGB layer.
// pixman's HSL operators (which composite too, on premultiplied a8r8g8b8)
// run as a reference under their own operation names: the passes are not the
// same work, so no ratio is printed for them.
// Steady state on both sides: every destination is made once and rewritten.

#include "datastorage/core/Region.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/combiner/NonSeparableModes.h"
#include "document/effects/BufferManager.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;
namespace D = Pelor::Document::Detail;

namespace {

constexpr int kSize = 2048;
constexpr int64_t kPixels = int64_t(kSize) * kSize;

PixelPlane randomPlane(int type, unsigned seed)
{
    PixelPlane plane(ChannelSet(0x201Cu), type, ISize(kSize, kSize));
    std::mt19937 rng(seed);
    for (int id : {2, 3, 4, 13}) {
        if (type == -1) {
            std::vector<uint8_t> v(static_cast<size_t>(kPixels));
            for (uint8_t& x : v)
                x = uint8_t(rng());
            setData(*plane.channelForWrite(id), plane.rect(), v.data(), kSize);
        } else {
            std::vector<float> v(static_cast<size_t>(kPixels));
            for (float& x : v)
                x = float(rng() % 65536) / 65535.0f;
            setData(*plane.channelForWrite(id), plane.rect(), v.data(), kSize * 4);
        }
    }
    return plane;
}

template <class Mode>
void valuePass(benchmark::State& state)
{
    const int type = int(state.range(0));
    const PixelPlane backdrop = randomPlane(type, 1);
    const PixelPlane source = randomPlane(type, 2);
    tBufferMgr<PixelPlane> buffers;
    PixelPlane* scratch = buffers.GetBuffer("CmbFn_HSL", -3, backdrop.size(), 0x1Cu, true);
    const Region region{IRect(backdrop.size())};
    for (auto _ : state) {
        D::computeModel<Mode, D::ColorModel::Rgb>(type, *scratch, region, backdrop, source);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void pixmanHsl(benchmark::State& state, pixman_op_t op)
{
    std::vector<uint32_t> src(static_cast<size_t>(kPixels));
    std::vector<uint32_t> dst(static_cast<size_t>(kPixels));
    std::mt19937 rng(3);
    for (uint32_t& p : src)
        p = rng() | 0xFF000000u;
    for (uint32_t& p : dst)
        p = rng() | 0xFF000000u;
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, src.data(), kSize * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, dst.data(), kSize * 4);
    for (auto _ : state) {
        pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSize, kSize);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void blendIf(benchmark::State& state)
{
    const PixelPlane layer = randomPlane(-1, 4);
    Pelor::Document::LayerCombinerFilter filter;
    filter.ThisLayer = {20, 90, 150, 230};
    const Region region{IRect(layer.size())};
    for (auto _ : state) {
        state.PauseTiming();
        DataChannel coverage(*layer.channel(13));
        state.ResumeTiming();
        filter.Apply(coverage, region, layer, nullptr, layer, nullptr);
        benchmark::DoNotOptimize(coverage);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

} // namespace

BENCHMARK_TEMPLATE(valuePass, D::HueMode)->Name("HueValues/Pelor")->Arg(-1)->Arg(-3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(valuePass, D::SaturationMode)
    ->Name("SaturationValues/Pelor")
    ->Arg(-1)
    ->Arg(-3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(valuePass, D::ColorMode)->Name("ColorValues/Pelor")->Arg(-1)->Arg(-3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(valuePass, D::LuminosityMode)
    ->Name("LuminosityValues/Pelor")
    ->Arg(-1)
    ->Arg(-3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(valuePass, D::DarkerColorMode)
    ->Name("DarkerColorValues/Pelor")
    ->Arg(-1)
    ->Arg(-3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pixmanHsl, hue, PIXMAN_OP_HSL_HUE)->Name("HueComposite/pixman")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pixmanHsl, saturation, PIXMAN_OP_HSL_SATURATION)
    ->Name("SaturationComposite/pixman")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pixmanHsl, color, PIXMAN_OP_HSL_COLOR)->Name("ColorComposite/pixman")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pixmanHsl, luminosity, PIXMAN_OP_HSL_LUMINOSITY)
    ->Name("LuminosityComposite/pixman")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(blendIf)->Name("BlendIfRgb8/Pelor")->Unit(benchmark::kMillisecond);
