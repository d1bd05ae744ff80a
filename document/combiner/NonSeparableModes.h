#pragma once

// The six non-separable modes as recipes of the non-separable frame: each
// mode's gray fallback, the channels its kernel reads and writes per model,
// its whole-channel copies and its per-pixel kernels. Kernels see samples as
// floats (0..1 for integer planes, unclamped for float planes) and return
// one blend value per listed channel; the frame clamps them.
//
// Darker / Lighter Color: the whole colour of the darker (lighter) pixel by
// one luminosity figure, ties and NaN to the source; CMYK compares
// complemented inks weighted by the complemented black.
// Hue: the source's chroma direction with the backdrop's luma and chroma
// length; CMYK on complements with the backdrop's Black kept; Lab rotates
// (a*, b*) when the source's vector is at least 0.9 long.
// Saturation: the backdrop's direction and luma with the source's chroma
// length (only for a chromatic backdrop); Color: the backdrop's luma with the
// source's chroma; Luminosity: the reverse (CMYK: the source's Black). In
// Lab, Color and Luminosity are channel copies.

#include "document/combiner/BlendModeCatalogue.h"
#include "document/combiner/LumaChroma.h"
#include "document/combiner/NonSeparableBlend.h"

namespace Pelor::Document::Detail {

inline constexpr ModelRecipe kRgbAll{3, {2, 3, 4}};
inline constexpr ModelRecipe kCmykAll{4, {5, 6, 7, 8}};
inline constexpr ModelRecipe kLabAll{3, {9, 10, 11}};
// Cyan, magenta and yellow by the kernel, Black from the source
// (Luminosity) or the backdrop (Hue, Saturation, Color: Black is part of the
// luminance these keep).
inline constexpr ModelRecipe kCmykInksSourceBlack{3, {5, 6, 7}, 1, {{8, true}}};
inline constexpr ModelRecipe kCmykInksBackdropBlack{3, {5, 6, 7}, 1, {{8, false}}};

template <bool Darker>
struct ColorSelectMode {
    // The separable mode of a gray backdrop: Darken (Lighten).
    static constexpr int fallbackMode = Darker ? BlendMode::Darken : BlendMode::Lighten;

    static constexpr const ModelRecipe& recipe(Model<ColorModel::Rgb>) { return kRgbAll; }
    static constexpr const ModelRecipe& recipe(Model<ColorModel::Cmyk>) { return kCmykAll; }
    static constexpr const ModelRecipe& recipe(Model<ColorModel::Lab>) { return kLabAll; }

    // The backdrop wins only when strictly darker (lighter).
    static bool backdropWins(float backdrop, float source)
    {
        return Darker ? backdrop < source : backdrop > source;
    }

    static void kernel(Model<ColorModel::Rgb>, const float* b, const float* s, float* v)
    {
        // One selection of the whole pixel, no branch per channel.
        const float* winner = backdropWins(lumaOf(b[0], b[1], b[2]), lumaOf(s[0], s[1], s[2])) ? b : s;
        for (int k = 0; k < 3; ++k)
            v[k] = winner[k];
    }

    static void kernel(Model<ColorModel::Cmyk>, const float* b, const float* s, float* v)
    {
        float bc[4];
        float sc[4];
        for (int k = 0; k < 4; ++k) {
            bc[k] = 1.0f - b[k];
            sc[k] = 1.0f - s[k];
        }
        const float* winner =
            backdropWins(lumaOf(bc[0], bc[1], bc[2]) * bc[3], lumaOf(sc[0], sc[1], sc[2]) * sc[3]) ? bc : sc;
        for (int k = 0; k < 4; ++k)
            v[k] = 1.0f - winner[k];
    }

    static void kernel(Model<ColorModel::Lab>, const float* b, const float* s, float* v)
    {
        const float* winner = backdropWins(b[0], s[0]) ? b : s;
        for (int k = 0; k < 3; ++k)
            v[k] = winner[k];
    }
};

using DarkerColorMode = ColorSelectMode<true>;
using LighterColorMode = ColorSelectMode<false>;

// The RGB kernels of Hue, Saturation, Color and Luminosity share this shape:
// choose (y, cb, cr), fit it to the gamut, convert back. CMYK runs the same
// on complemented inks and complements the result.
template <class Combine>
inline void lumaChromaKernel(const float* b, const float* s, float* v)
{
    float y;
    float cb;
    float cr;
    Combine::combine(b, s, y, cb, cr);
    fitChromaToGamut(y, cb, cr);
    rgbOf(y, cb, cr, v);
}

template <class Combine>
inline void lumaChromaKernelCmyk(const float* b, const float* s, float* v)
{
    const float bc[3] = {1.0f - b[0], 1.0f - b[1], 1.0f - b[2]};
    const float sc[3] = {1.0f - s[0], 1.0f - s[1], 1.0f - s[2]};
    float rgb[3];
    lumaChromaKernel<Combine>(bc, sc, rgb);
    for (int k = 0; k < 3; ++k)
        v[k] = 1.0f - rgb[k];
}

// Luma of the backdrop, chroma of the backdrop's length in the direction of
// a chromatic source.
struct HueCombine {
    static void combine(const float* b, const float* s, float& y, float& cb, float& cr)
    {
        y = lumaOf(b[0], b[1], b[2]);
        cb = cbOf(s[0], s[1], s[2]);
        cr = crOf(s[0], s[1], s[2]);
        if (lengthOf(cb, cr) > 1e-4f)
            turnTo(cb, cr, lengthOf(cbOf(b[0], b[1], b[2]), crOf(b[0], b[1], b[2])), cb, cr);
    }
};

struct SaturationCombine {
    static void combine(const float* b, const float* s, float& y, float& cb, float& cr)
    {
        y = lumaOf(b[0], b[1], b[2]);
        cb = cbOf(b[0], b[1], b[2]);
        cr = crOf(b[0], b[1], b[2]);
        if (lengthOf(cb, cr) > 1e-4f)
            turnTo(cb, cr, lengthOf(cbOf(s[0], s[1], s[2]), crOf(s[0], s[1], s[2])), cb, cr);
    }
};

struct ColorCombine {
    static void combine(const float* b, const float* s, float& y, float& cb, float& cr)
    {
        y = lumaOf(b[0], b[1], b[2]);
        cb = cbOf(s[0], s[1], s[2]);
        cr = crOf(s[0], s[1], s[2]);
    }
};

struct LuminosityCombine {
    static void combine(const float* b, const float* s, float& y, float& cb, float& cr)
    {
        y = lumaOf(s[0], s[1], s[2]);
        cb = cbOf(b[0], b[1], b[2]);
        cr = crOf(b[0], b[1], b[2]);
    }
};

struct HueMode {
    static constexpr int fallbackMode = BlendMode::Normal;

    static constexpr const ModelRecipe& recipe(Model<ColorModel::Rgb>) { return kRgbAll; }
    static constexpr const ModelRecipe& recipe(Model<ColorModel::Cmyk>) { return kCmykInksBackdropBlack; }
    static constexpr const ModelRecipe& recipe(Model<ColorModel::Lab>) { return kLabAll; }

    static void kernel(Model<ColorModel::Rgb>, const float* b, const float* s, float* v)
    {
        lumaChromaKernel<HueCombine>(b, s, v);
    }
    static void kernel(Model<ColorModel::Cmyk>, const float* b, const float* s, float* v)
    {
        lumaChromaKernelCmyk<HueCombine>(b, s, v);
    }
    // The backdrop's L; the source's (a*, b*) direction at the backdrop's
    // length when the source's vector is at least 0.9 long.
    static void kernel(Model<ColorModel::Lab>, const float* b, const float* s, float* v)
    {
        float a = labAxisOf(s[1]);
        float bb = labAxisOf(s[2]);
        if (lengthOf(a, bb) >= 0.9f)
            turnTo(a, bb, lengthOf(labAxisOf(b[1]), labAxisOf(b[2])), a, bb);
        v[0] = (100.0f * b[0]) / 100.0f;
        v[1] = storedLabAxis(a);
        v[2] = storedLabAxis(bb);
    }
};

// Saturation, Color and Luminosity differ in RGB and CMYK only by Combine;
// in Lab, Saturation has a kernel and the other two copy channels.
template <class Combine, const ModelRecipe& CmykRecipe, const ModelRecipe& LabRecipe>
struct HslMode {
    static constexpr int fallbackMode = BlendMode::Normal;

    static constexpr const ModelRecipe& recipe(Model<ColorModel::Rgb>) { return kRgbAll; }
    static constexpr const ModelRecipe& recipe(Model<ColorModel::Cmyk>) { return CmykRecipe; }
    static constexpr const ModelRecipe& recipe(Model<ColorModel::Lab>) { return LabRecipe; }

    static void kernel(Model<ColorModel::Rgb>, const float* b, const float* s, float* v)
    {
        lumaChromaKernel<Combine>(b, s, v);
    }
    static void kernel(Model<ColorModel::Cmyk>, const float* b, const float* s, float* v)
    {
        lumaChromaKernelCmyk<Combine>(b, s, v);
    }
    // Saturation: the backdrop's L and, when its (a*, b*) vector is at least
    // 0.8 long, its direction at the source's length.
    static void kernel(Model<ColorModel::Lab>, const float* b, const float* s, float* v)
    {
        const float l = b[0] * 100.0f;
        float a = labAxisOf(b[1]);
        float bb = labAxisOf(b[2]);
        if (lengthOf(a, bb) >= 0.8f)
            turnTo(a, bb, lengthOf(labAxisOf(s[1]), labAxisOf(s[2])), a, bb);
        v[0] = l / 100.0f;
        v[1] = storedLabAxis(a);
        v[2] = storedLabAxis(bb);
    }
};

inline constexpr ModelRecipe kLabColorCopies{0, {}, 3, {{9, false}, {10, true}, {11, true}}};
inline constexpr ModelRecipe kLabLuminosityCopies{0, {}, 3, {{9, true}, {10, false}, {11, false}}};

using SaturationMode = HslMode<SaturationCombine, kCmykInksBackdropBlack, kLabAll>;
using ColorMode = HslMode<ColorCombine, kCmykInksBackdropBlack, kLabColorCopies>;
using LuminosityMode = HslMode<LuminosityCombine, kCmykInksSourceBlack, kLabLuminosityCopies>;

// The frame's instances live in the family files (ColorSelectBlend.cpp,
// HueBlend.cpp, HslBlend.cpp).
#define PELOR_NON_SEPARABLE_INSTANCE(Prefix, Mode)                                                               \
    Prefix template void NonSeparableBlend<Mode>(const BlendOperations& ops, PELOR_BLEND_FUNCTION_PARAMS);
PELOR_NON_SEPARABLE_INSTANCE(extern, DarkerColorMode)
PELOR_NON_SEPARABLE_INSTANCE(extern, LighterColorMode)
PELOR_NON_SEPARABLE_INSTANCE(extern, HueMode)
PELOR_NON_SEPARABLE_INSTANCE(extern, SaturationMode)
PELOR_NON_SEPARABLE_INSTANCE(extern, ColorMode)
PELOR_NON_SEPARABLE_INSTANCE(extern, LuminosityMode)

} // namespace Pelor::Document::Detail
