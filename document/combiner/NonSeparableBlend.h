#pragma once

// The frame of the non-separable blend functions (Darker Color, Lighter
// Color, Hue, Saturation, Color, Luminosity), which need all colour channels
// of a pixel at once:
//   1. the backdrop's colour channels decide the model; a gray backdrop goes
//      to the mode's separable fallback;
//   2. for RGB, CMYK and Lab the mode's kernel turns the backdrop and source
//      samples of its listed channels (as floats: integers scaled to 0..1,
//      floats as they are) into one blend value per listed channel, clamped
//      to 0..1 (NaN to 0) and stored in the float scratch plane "CmbFn_HSL"
//      of the buffer manager; then the mode's whole-channel copies fill
//      further scratch channels from the backdrop or the source;
//   3. each requested colour channel is composited from backdrop, source
//      and blend value by the alphas and the opacity (the composite
//      operation of BlendOperations);
//   4. the alpha step.
// A mode is only its gray fallback (a separable mode id), its per-model
// recipes (listed channels and copies) and its kernels (NonSeparableModes.h).
//
// Edge rules: the source is read at its offset in the blend values as in the
// compositing; a backdrop of another colour set (indexed, mixed models), of
// mixed or non-standard element types, or a source without the listed
// channels in the backdrop's type, is composited in Normal mode rather than
// with stale scratch contents; without a buffer manager the call uses a
// scratch plane of its own.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/processing/TileDrivers.h"
#include "document/combiner/BlendFunction.h"
#include "document/combiner/BlendOperations.h"
#include "document/combiner/LumaChroma.h"
#include "document/core/Log.h"
#include "document/effects/BufferManager.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace Pelor::Document::Detail {

enum class ColorModel : int { Other = 0, Gray = 1, Rgb = 2, Cmyk = 3, Lab = 4, Indexed = 5 };

template <ColorModel M>
struct Model {
};

// The model of a plane's colour channels (ids 1..12), compared exactly:
// {1} gray, {2, 3, 4} RGB, {5..8} CMYK, {9, 10, 11} Lab, {12} indexed,
// anything else Other.
ColorModel colorModelOf(const DataStorage::PixelPlane& plane);
// The colour ids of a model (empty for Other).
DataStorage::ChannelSet channelsOfModel(ColorModel model);

// A scratch channel filled over the region from the same channel of the
// backdrop (at (0, 0)) or of the source (at its offset).
struct ChannelCopy {
    int id = 0;
    bool fromSource = false;
};

// What a mode does in one model: a kernel over `count` listed channels (0: no
// kernel), then its copies.
struct ModelRecipe {
    int count = 0;
    int ids[4] = {};
    int copyCount = 0;
    ChannelCopy copies[3] = {};
};

// The name of the scratch plane the non-separable modes share.
inline constexpr char kScratchPlaneName[] = "CmbFn_HSL";

// Integer samples become fractions of full scale by one single-precision
// factor: the floats nearest 1/255 and 1/65535.
static_assert(std::bit_cast<uint32_t>(DataStorage::kInv255f) == 0x3B808081u);
static_assert(std::bit_cast<uint32_t>(DataStorage::kInv65535f) == 0x37800080u);

template <int T>
inline float sampleToFloat(DataStorage::ElementType_t<T> v)
{
    if constexpr (T == DataStorage::ElementType::UInt8)
        return float(v) * DataStorage::kInv255f;
    else if constexpr (T == DataStorage::ElementType::UInt16)
        return float(v) * DataStorage::kInv65535f;
    else
        return v;
}

// One run of count samples from index start of a tile, for N listed
// channels (N fixed, so that the kernel's arrays live in registers).
template <class Mode, ColorModel M, int T, int N>
inline void blendValueRun(const DataStorage::ElementType_t<T>* const* b, const DataStorage::ElementType_t<T>* const* s,
                          float* const* v, int start, int count)
{
    using S = DataStorage::ElementType_t<T>;
    const S* bp[N];
    const S* sp[N];
    float* vp[N];
    for (int k = 0; k < N; ++k) {
        bp[k] = b[k] + start;
        sp[k] = s[k] + start;
        vp[k] = v[k] + start;
    }
    for (int i = 0; i < count; ++i) {
        float bx[N];
        float sx[N];
        float vx[N];
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) {
            bx[k] = sampleToFloat<T>(bp[k][i]);
            sx[k] = sampleToFloat<T>(sp[k][i]);
        }
        Mode::kernel(Model<M>(), bx, sx, vx);
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
            vp[k][i] = clampUnit(vx[k]);
    }
}

// Blend values of one model over the region, on tile memory: every tile the
// region touches in row-major order, one contiguous run where a rectangle
// covers the full tile width. `source` is aligned with the backdrop.
template <class Mode, ColorModel M, int T, int N>
void computeBlendValues(const ModelRecipe& recipe, DataStorage::PixelPlane& scratch,
                        const DataStorage::Region& region, const DataStorage::PixelPlane& backdrop,
                        const DataStorage::PixelPlane& source)
{
    using namespace DataStorage;
    using S = ElementType_t<T>;
    DataChannel::TileReadOnly backdropTiles[N];
    DataChannel::TileReadOnly sourceTiles[N];
    DataChannel::TileReadWrite valueTiles[N];
    for (int k = 0; k < N; ++k) {
        backdropTiles[k].setChannel(backdrop.channel(recipe.ids[k]));
        sourceTiles[k].setChannel(source.channel(recipe.ids[k]));
        valueTiles[k].setChannel(scratch.channelForWrite(recipe.ids[k]));
    }
    const S* b[N];
    const S* s[N];
    float* v[N];
    for (const IRect& r : region.rects()) {
        for (int ty = r.top / 64; ty < (r.bottom + 63) / 64; ++ty) {
            for (int tx = r.left / 64; tx < (r.right + 63) / 64; ++tx) {
                const IPoint tile(tx, ty);
                for (int k = 0; k < N; ++k) {
                    backdropTiles[k].switchTo(tile);
                    sourceTiles[k].switchTo(tile);
                    valueTiles[k].switchTo(tile);
                    b[k] = static_cast<const S*>(backdropTiles[k].data());
                    s[k] = static_cast<const S*>(sourceTiles[k].data());
                    v[k] = static_cast<float*>(valueTiles[k].data());
                }
                const int x0 = std::max(r.left, tx * 64) - tx * 64;
                const int x1 = std::min(r.right, tx * 64 + 64) - tx * 64;
                const int y0 = std::max(r.top, ty * 64) - ty * 64;
                const int y1 = std::min(r.bottom, ty * 64 + 64) - ty * 64;
                if (x1 - x0 == 64) {
                    blendValueRun<Mode, M, T, N>(b, s, v, y0 * 64, (y1 - y0) * 64);
                } else {
                    for (int y = y0; y < y1; ++y)
                        blendValueRun<Mode, M, T, N>(b, s, v, y * 64 + x0, x1 - x0);
                }
            }
        }
    }
}

template <class Mode, ColorModel M>
void computeModel(int type, DataStorage::PixelPlane& scratch, const DataStorage::Region& region,
                  const DataStorage::PixelPlane& backdrop, const DataStorage::PixelPlane& source)
{
    using namespace DataStorage;
    constexpr const ModelRecipe& recipe = Mode::recipe(Model<M>());
    constexpr int n = recipe.count;
    if constexpr (n > 0) {
        switch (type) {
        case ElementType::UInt8:
            computeBlendValues<Mode, M, ElementType::UInt8, n>(recipe, scratch, region, backdrop, source);
            break;
        case ElementType::UInt16:
            computeBlendValues<Mode, M, ElementType::UInt16, n>(recipe, scratch, region, backdrop, source);
            break;
        case ElementType::Float:
            computeBlendValues<Mode, M, ElementType::Float, n>(recipe, scratch, region, backdrop, source);
            break;
        default:
            break;
        }
    }
}

// The recipe of a model, or null for Gray, Indexed and Other.
template <class Mode>
const ModelRecipe* recipeOf(ColorModel model)
{
    switch (model) {
    case ColorModel::Rgb:
        return &Mode::recipe(Model<ColorModel::Rgb>());
    case ColorModel::Cmyk:
        return &Mode::recipe(Model<ColorModel::Cmyk>());
    case ColorModel::Lab:
        return &Mode::recipe(Model<ColorModel::Lab>());
    default:
        return nullptr;
    }
}

// Whether the source holds every channel the recipe reads from it, in the
// backdrop's element type.
bool sourceFitsRecipe(const ModelRecipe& recipe, const DataStorage::PixelPlane& source, int type);

// Steps 2 to 4 for a model with a recipe, after the blend values of the
// kernel: the copies, the compositing of the requested channels and the
// alpha step. The composite operation is made before any value is computed.
void compositeBlendValues(const ModelRecipe& recipe, DataStorage::BaseDataProcessing& composite,
                          DataStorage::PixelPlane& scratch, const DataStorage::Region& valueRegion,
                          PELOR_BLEND_FUNCTION_PARAMS);

// Everything before the kernel: arguments, model, fallbacks, the composite
// operation, the scratch plane and the aligned source. Returns false when
// the call has been handled (fallback or refusal).
struct NonSeparableSetup {
    ColorModel model = ColorModel::Other;
    const ModelRecipe* recipe = nullptr;
    int type = 0;
    DataStorage::BaseDataProcessing::ptr_t composite;
    DataStorage::PixelPlane* scratch = nullptr;
    BlendBuffers localBuffers;
    DataStorage::Region region;
    // The source moved to the backdrop's grid (only when its offset is not
    // (0, 0) or its size differs); else the source itself is read.
    DataStorage::PixelPlane aligned;
    bool useAligned = false;
};

bool prepareNonSeparable(NonSeparableSetup& setup, const ModelRecipe* recipe, int fallbackMode,
                         const BlendOperations& ops, PELOR_BLEND_FUNCTION_PARAMS);

template <class Mode>
void NonSeparableBlend(const BlendOperations& ops, PELOR_BLEND_FUNCTION_PARAMS)
{
    NonSeparableSetup setup;
    if (!prepareNonSeparable(setup, recipeOf<Mode>(colorModelOf(backdrop)), Mode::fallbackMode, ops, out, region,
                             channels, backdrop, backdropAlpha, source, opacity, sourceAlpha, sourceOffset,
                             sourceAlphaOffset, buffers))
        return;
    const DataStorage::PixelPlane& src = setup.useAligned ? setup.aligned : source;
    switch (setup.model) {
    case ColorModel::Rgb:
        computeModel<Mode, ColorModel::Rgb>(setup.type, *setup.scratch, setup.region, backdrop, src);
        break;
    case ColorModel::Cmyk:
        computeModel<Mode, ColorModel::Cmyk>(setup.type, *setup.scratch, setup.region, backdrop, src);
        break;
    case ColorModel::Lab:
        computeModel<Mode, ColorModel::Lab>(setup.type, *setup.scratch, setup.region, backdrop, src);
        break;
    default:
        break;
    }
    compositeBlendValues(*setup.recipe, *setup.composite, *setup.scratch, setup.region, out, region, channels, backdrop,
                         backdropAlpha, source, opacity, sourceAlpha, sourceOffset, sourceAlphaOffset, buffers);
}

} // namespace Pelor::Document::Detail
