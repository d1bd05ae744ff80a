// Every adjustment kind over the sample types and colour models it runs on,
// applied in place as the scene graph applies it: alpha keeps its samples at
// 8 bits, 16 bits and float; a 16-bit run on the 8-bit samples x 257 and a
// float run on the samples / 255 agree with the 8-bit run within the
// rounding that the kind's 8-bit rule implies; float planes holding NaN,
// infinities and values outside 0..1 give a NaN only in a pixel that held
// one. Hue/saturation on near-grey 16-bit and float pixels against the
// exact channel permutation that a turn of the hue by 120 degrees makes.

#include "document/adjustments/ColorAdjustments.h"
#include "document/adjustments/ColorFilters.h"
#include "document/adjustments/CurvesLevels.h"
#include "document/adjustments/GradientMaps.h"
#include "document/adjustments/HueSaturation.h"
#include "document/adjustments/LUT3D.h"
#include "document/adjustments/PixelAdjustments.h"
#include "document/adjustments/SelectiveColor.h"
#include "document/adjustments/TonalAdjustments.h"
#include "tests/document/adjustments/AdjustmentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace AdjustmentDepthFamilyTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using DataStorage::PixelPlane;

constexpr uint32_t kGray = 0x2, kRgb = 0x1c, kCmyk = 0x1e0, kLab = 0xe00, kAlpha = 1u << 13;
constexpr float kPi = 3.14159265f;

struct Model {
    const char* name;
    uint32_t ids;
};
const Model kModels[] = {{"grey", kGray | kAlpha}, {"RGB", kRgb | kAlpha}, {"CMYK", kCmyk | kAlpha}, {"Lab", kLab | kAlpha}};

// One row: a kind with parameters away from its defaults (extremes among
// them), and how far, in 8-bit levels, a deeper run may lie from the 8-bit
// run: the 8-bit result is rounded or truncated once (1 level) unless said.
struct Kind {
    const char* name;
    std::function<Adjustment*()> make;
    double levels;
    double cmykLevels = -1; // another bound on CMYK planes
};

Adjustment_Levels* levelsOf(Adjustment_Levels::sChannelParams composite, Adjustment_Levels::sChannelParams channel)
{
    auto* a = new Adjustment_Levels;
    a->levels[0] = composite;
    for (int id = 1; id <= 12; ++id)
        a->levels[id] = channel;
    return a;
}

Adjustment_Levels::sChannelParams levelValues(float srcDark, float srcLight, float gamma, float dstDark,
                                              float dstLight)
{
    Adjustment_Levels::sChannelParams p;
    p.SrcDark = srcDark, p.SrcLight = srcLight, p.Gamma = gamma, p.DstDark = dstDark, p.DstLight = dstLight;
    return p;
}

Adjustment_Exposure* exposure(float e, float offset, float gamma)
{
    auto* a = new Adjustment_Exposure;
    a->params.exposition = e, a->params.offset = offset, a->params.gamma = gamma;
    return a;
}

Adjustment_BrightnessContrast* brightness(double b, double c)
{
    auto* a = new Adjustment_BrightnessContrast;
    a->params.brightness = b, a->params.contrast = c;
    return a;
}

Adjustment_HueSaturation* hueRanges(float hue, float saturation, float lightness)
{
    auto* a = new Adjustment_HueSaturation;
    a->params.ranges[0].Hue = hue, a->params.ranges[0].Saturation = saturation;
    a->params.ranges[0].Lightness = lightness;
    return a;
}

Adjustment_ColorBalance* balance(int shadows, int midtones, int highlights, bool preserve)
{
    auto* a = new Adjustment_ColorBalance;
    a->params.Shadows_Cyan_Red = shadows, a->params.Shadows_Yellow_Blue = -shadows;
    a->params.Midtones_Magenta_Green = midtones, a->params.Highlights_Yellow_Blue = highlights;
    a->params.Preserve_Luminocity = preserve;
    return a;
}

Adjustment_PhotoFilter* photoFilter(QColor colour, int density, bool preserve)
{
    auto* a = new Adjustment_PhotoFilter;
    a->params._IsFilter = false, a->params.color1 = colour, a->params.coef_lightness = density;
    a->params.preserve_luminosity = preserve;
    return a;
}

// Left out of the agreement: threshold (a luma a fraction of a level from
// the threshold flips between black and white; its integer luma rule has its
// own table) and selective colour (the 8-bit rule truncates the lowest value
// a channel may reach before it bounds the highest, so a dark channel's
// bound differs by many levels between 8 and 16 bits).
std::vector<Kind> kinds()
{
    std::vector<Kind> k;
    // Two 8-bit tables composed: the second's slope widens the first's
    // rounding.
    k.push_back({"levels", [] { return levelsOf(levelValues(0.1f, 0.9f, 1.7f, 0.05f, 0.95f), levelValues(0, 1, 0.6f, 0, 1)); }, 2.0});
    k.push_back({"levels step", [] { return levelsOf(levelValues(0, 1, 1, 0, 1), levelValues(0.5f, 0.5f, 1, 0, 1)); }, 1.0});
    k.push_back({"levels inverted gamma 9.99", [] { return levelsOf(levelValues(0, 1, 1, 0, 1), levelValues(0, 1, 9.99f, 0.9f, 0.1f)); }, 1.0});
    k.push_back({"curves", [] {
                     auto* a = new Adjustment_Curves;
                     CurveSpline composite, channel;
                     composite.Points = {{0, 0.1f}, {0.3f, 0.5f}, {1, 0.8f}};
                     channel.Points = {{0, 0}, {0.6f, 0.4f}, {1, 1}};
                     a->curves[0] = composite;
                     for (int id = 1; id <= 12; ++id)
                         a->curves[id] = channel;
                     return a;
                 }, 2.0});
    // The 8-bit fixed-point product is floored, the float one exact.
    k.push_back({"brightness/contrast", [] { return brightness(40, 30); }, 1.5});
    k.push_back({"brightness/contrast negative", [] { return brightness(-60, -50); }, 1.5});
    k.push_back({"brightness/contrast +200", [] { return brightness(200, 200); }, 1.5});
    k.push_back({"brightness/contrast -200", [] { return brightness(-200, -200); }, 1.5});
    k.push_back({"exposure", [] { return exposure(1.0f, 0.05f, 1.3f); }, 1.0});
    k.push_back({"exposure negative", [] { return exposure(-0.5f, -0.05f, 0.8f); }, 1.0});
    k.push_back({"exposure +20", [] { return exposure(20.0f, 0.5f, 9.99f); }, 1.0});
    k.push_back({"exposure -20", [] { return exposure(-20.0f, -0.5f, 0.01f); }, 1.0});
    k.push_back({"invert", [] { return new Adjustment_Invert; }, 0.0});
    k.push_back({"posterize 2", [] { auto* a = new Adjustment_Posterize; a->levels = 2; return a; }, 1.0});
    k.push_back({"posterize 5", [] { auto* a = new Adjustment_Posterize; a->levels = 5; return a; }, 1.0});
    k.push_back({"posterize 255", [] { auto* a = new Adjustment_Posterize; a->levels = 255; return a; }, 1.0});
    k.push_back({"vibrance", [] { auto* a = new Adjustment_VibranceSaturation; a->params.Vibrance = 60; a->params.Saturation = 30; return a; }, 1.0});
    k.push_back({"vibrance -100", [] { auto* a = new Adjustment_VibranceSaturation; a->params.Vibrance = -100; a->params.Saturation = -100; return a; }, 1.0});
    k.push_back({"vibrance +100", [] { auto* a = new Adjustment_VibranceSaturation; a->params.Vibrance = 100; a->params.Saturation = 100; return a; }, 1.0});
    // 8 bits analyse the lightened pixel on 256 truncated levels, then go
    // through HSV and HSL.
    k.push_back({"hue/saturation", [] { return hueRanges(0.7f, 0.3f, 0.2f); }, 3.0});
    k.push_back({"hue/saturation -1", [] { return hueRanges(-kPi, -1, -1); }, 3.0});
    k.push_back({"hue/saturation dark", [] { return hueRanges(0, 0.6f, -0.6f); }, 3.0});
    k.push_back({"hue/saturation colorize", [] {
                     auto* a = new Adjustment_HueSaturation;
                     a->params.Colorize = true, a->params.HueColorize = 1.2f;
                     a->params.SaturationColorize = 0.5f, a->params.LightnessColorize = -0.2f;
                     return a;
                 }, 1.0});
    k.push_back({"colour balance", [] { return balance(40, -50, 30, false); }, 1.0});
    k.push_back({"colour balance luminosity", [] { return balance(40, -50, 30, true); }, 1.0});
    k.push_back({"colour balance 100", [] { return balance(100, -100, 100, false); }, 1.0});
    k.push_back({"black and white", [] { auto* a = new Adjustment_BlackAndWhite; a->params.weights[0] = 1.2f; a->params.weights[3] = -0.3f; return a; }, 1.0});
    k.push_back({"black and white tinted", [] {
                     auto* a = new Adjustment_BlackAndWhite;
                     for (float& w : a->params.weights)
                         w = 3;
                     a->params.weights[1] = -2, a->params.coloration = 1, a->params.hue = 1, a->params.saturation = 1;
                     return a;
                 }, 1.0});
    // CMYK without luminosity goes through working RGB planes of the same
    // sample type: 8-bit RGB holds fewer colours than 8-bit CMYK, and the
    // way back regenerates black.
    k.push_back({"photo filter", [] { return photoFilter(QColor(230, 120, 20), 60, false); }, 1.0, 6.5});
    k.push_back({"photo filter 100", [] { return photoFilter(QColor(255, 0, 0), 100, false); }, 1.0, 6.5});
    k.push_back({"photo filter luminosity", [] { return photoFilter(QColor(0, 0, 255), 100, true); }, 1.0});
    k.push_back({"preset photo filter", [] { auto* a = new Adjustment_PhotoFilter; a->params.filterColor = 3; a->params.coef_lightness = 70; return a; }, 1.0, 6.5});
    k.push_back({"gradient map", [] { return new Adjustment_GradientMapSolid; }, 1.0});
    k.push_back({"noise gradient map", [] {
                     auto* a = new Adjustment_GradientMapNoise;
                     a->params.Seed = 11, a->params.Roughness = 80, a->params.Channel2Min = 0.2f;
                     return a;
                 }, 1.0});
    k.push_back({"3D lookup table", [] {
                     auto* a = new Adjustment_LUT3D;
                     auto t = std::make_shared<cLUT_1D3_3D>();
                     t->Resize3D(9);
                     std::mt19937 gen(5);
                     std::uniform_real_distribution<float> jitter(-0.1f, 0.1f);
                     for (float& v : t->Grid3D.data)
                         v = std::clamp(v + jitter(gen), 0.0f, 1.0f);
                     t->Valid3D = true;
                     a->params.Table = t;
                     return a;
                 }, 1.0});
    return k;
}

// 64 x 64 pixels: the first 256 run through every level in each channel
// (shifted per channel), the rest are seeded.
std::vector<std::vector<uint8_t>> samples(int channels)
{
    std::mt19937 gen(7);
    std::vector<std::vector<uint8_t>> v(size_t(channels), std::vector<uint8_t>(64 * 64, 0));
    for (size_t i = 0; i < 64 * 64; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(c)][i] = i < 256 ? uint8_t((i + 37 * size_t(c)) & 255) : uint8_t(gen() & 255);
    return v;
}

template <class T>
T widen(uint8_t v)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return v;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return uint16_t(v * 257);
    else
        return float(v) / 255.0f;
}

template <class T>
double inLevels(T v)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return v;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return v / 257.0;
    else
        return double(v) * 255.0;
}

// Applies the kind in place to the samples at T; gives every channel in
// 8-bit levels and whether alpha kept its samples.
template <class T>
std::vector<std::vector<double>> applyAt(const Kind& kind, uint32_t ids, const std::vector<std::vector<uint8_t>>& in,
                                         bool* alphaKept)
{
    PixelPlane plane = makePlane<T>(ids, 64, 64);
    std::vector<int> list;
    for (int id = 1; id < 32; ++id)
        if (ids & (1u << id)) {
            std::vector<T> c;
            for (uint8_t v : in[list.size()])
                c.push_back(widen<T>(v));
            setChannel<T>(plane, id, c);
            list.push_back(id);
        }
    const bool hasAlpha = ids & kAlpha;
    const std::vector<T> alpha = hasAlpha ? channelValues<T>(plane, 13) : std::vector<T>();
    std::unique_ptr<Adjustment> adj(kind.make());
    adj->Apply(plane, plane, requestOver(ids, plane.rect()), 0, nullptr, nullptr);
    *alphaKept = !hasAlpha || channelValues<T>(plane, 13) == alpha;
    std::vector<std::vector<double>> out;
    for (int id : list) {
        out.emplace_back();
        for (T v : channelValues<T>(plane, id))
            out.back().push_back(inLevels<T>(v));
    }
    return out;
}

TEST(AdjustmentDepthFamily, DeeperSamplesAgreeWithEightBitsAndAlphaStays)
{
    for (const Kind& kind : kinds()) {
        for (const Model& model : kModels) {
            const auto in = samples(__builtin_popcount(model.ids));
            bool kept8 = false, kept16 = false, keptFloat = false;
            const auto o8 = applyAt<uint8_t>(kind, model.ids, in, &kept8);
            const auto o16 = applyAt<uint16_t>(kind, model.ids, in, &kept16);
            const auto of = applyAt<float>(kind, model.ids, in, &keptFloat);
            EXPECT_TRUE(kept8 && kept16 && keptFloat) << kind.name << " " << model.name << ": alpha changed";
            // The same colours without an alpha channel come out the same.
            bool unused = false;
            auto noAlpha = in;
            noAlpha.pop_back();
            auto o8Alpha = o8;
            o8Alpha.pop_back();
            EXPECT_EQ(applyAt<uint8_t>(kind, model.ids & ~kAlpha, noAlpha, &unused), o8Alpha)
                << kind.name << " " << model.name << " without alpha";
            // Every row changes RGB pixels, so that its agreement says something.
            if (model.ids & kRgb) {
                bool changed = false;
                for (size_t c = 0; c < 3; ++c)
                    for (size_t i = 0; i < in[c].size(); ++i)
                        changed = changed || o8[c][i] != double(in[c][i]);
                EXPECT_TRUE(changed) << kind.name << " changes no 8-bit RGB sample";
            }
            const double bound =
                (model.ids & kCmyk) && kind.cmykLevels >= 0 ? kind.cmykLevels : kind.levels;
            for (size_t c = 0; c < o8.size(); ++c) {
                int reported = 0;
                for (size_t i = 0; i < o8[c].size() && reported < 3; ++i) {
                    const double d16 = std::fabs(o16[c][i] - o8[c][i]);
                    const double df = std::isfinite(of[c][i]) ? std::fabs(of[c][i] - o8[c][i]) : 1e9;
                    if (d16 <= bound + 1e-3 && df <= bound + 1e-3)
                        continue;
                    ++reported;
                    ADD_FAILURE() << kind.name << " " << model.name << " channel " << c << " pixel " << i
                                  << ": 8-bit " << o8[c][i] << ", 16-bit " << o16[c][i] << ", float " << of[c][i]
                                  << " (8-bit levels)";
                }
            }
        }
    }
}

// NaN, both infinities, huge and slightly out-of-range values, in every
// combination across the channels of a pixel.
TEST(AdjustmentDepthFamily, FloatsOutsideTheRangeGiveNoNewNaN)
{
    const float wild[] = {-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 0.5f, 1e30f, -1e30f, 0.0f, 1.0f, 0.25f};
    constexpr int n = 11;
    std::vector<Kind> all = kinds();
    all.push_back({"threshold", [] { auto* a = new Adjustment_Threshold; a->threshold = 40; return a; }, 0});
    all.push_back({"selective colour", [] {
                       auto* a = new Adjustment_SelectiveColor;
                       for (auto& r : a->params.ranges)
                           r.cyan = 1, r.magenta = -1, r.yellow = 0.5f, r.black = -0.5f;
                       return a;
                   }, 0});
    for (const Kind& kind : all) {
        for (const Model& model : kModels) {
            const int channels = __builtin_popcount(model.ids & 0x1ffe);
            int pixels = 1;
            for (int c = 0; c < channels; ++c)
                pixels *= n;
            PixelPlane plane = makePlane<float>(model.ids, pixels, 1);
            std::vector<std::vector<float>> in(static_cast<size_t>(channels));
            for (int p = 0; p < pixels; ++p)
                for (int c = 0, q = p; c < channels; ++c, q /= n)
                    in[size_t(c)].push_back(wild[q % n]);
            int k = 0;
            for (int id = 1; id <= 12; ++id)
                if (model.ids & (1u << id))
                    setChannel<float>(plane, id, in[size_t(k++)]);
            setChannel<float>(plane, 13, std::vector<float>(size_t(pixels), 0.75f));
            std::unique_ptr<Adjustment> adj(kind.make());
            adj->Apply(plane, plane, requestOver(model.ids, plane.rect()), 0, nullptr, nullptr);
            EXPECT_EQ(channelValues<float>(plane, 13), std::vector<float>(size_t(pixels), 0.75f))
                << kind.name << " " << model.name;
            k = 0;
            int reported = 0;
            for (int id = 1; id <= 12; ++id) {
                if (!(model.ids & (1u << id)))
                    continue;
                const std::vector<float> out = channelValues<float>(plane, id);
                for (int p = 0; p < pixels && reported < 3; ++p) {
                    bool hadNaN = false;
                    for (const auto& c : in)
                        hadNaN = hadNaN || std::isnan(c[size_t(p)]);
                    if (std::isnan(out[size_t(p)]) && !hadNaN) {
                        ++reported;
                        std::string pixel;
                        for (const auto& c : in)
                            pixel += std::to_string(c[size_t(p)]) + " ";
                        ADD_FAILURE() << kind.name << " " << model.name << ": channel " << id << " of the pixel "
                                      << pixel << "became NaN";
                    }
                }
                ++k;
            }
        }
    }
}

// Near-grey pixels whose largest channels lie a fraction of an 8-bit level
// apart: neutral settings give them back, and a master hue turn of 120 or
// 240 degrees permutes the channels exactly (HSL and HSV turn red into
// green into blue), in RGB and, on the complements, in CMYK.
template <class T>
void nearGreyHueTurns(uint32_t model)
{
    std::mt19937 gen(3);
    const int count = 4096;
    std::vector<std::vector<double>> unit(3);
    for (int i = 0; i < count; ++i) {
        const int base = int(gen() % 60000) + 2000;
        for (auto& c : unit)
            c.push_back(double(base + int(gen() % 48)) / 65535.0);
    }
    const auto toT = [](double u) {
        if constexpr (std::is_same_v<T, float>)
            return float(u);
        else
            return T(std::lround(u * 65535.0));
    };
    const double tolerance = std::is_same_v<T, float> ? 2e-5 : 1.0;
    const double scale = std::is_same_v<T, float> ? 1.0 : 65535.0;
    const int first = model == kRgb ? 2 : 5;
    for (int turn = 0; turn < 3; ++turn) {
        PixelPlane plane = makePlane<T>(model, 64, 64);
        for (int c = 0; c < 3; ++c) {
            std::vector<T> values;
            for (double u : unit[size_t(c)])
                values.push_back(toT(u));
            setChannel<T>(plane, first + c, values);
        }
        if (model == kCmyk)
            setChannel<T>(plane, 8, std::vector<T>(size_t(count), toT(0.2)));
        Adjustment_HueSaturation adj;
        adj.params.ranges[0].Hue = float(turn) * 2.0f * kPi / 3.0f;
        adj.Apply(plane, plane, requestOver(model, plane.rect()), 0, nullptr, nullptr);
        int reported = 0;
        for (int c = 0; c < 3; ++c) {
            // A turn by 120 degrees moves red to green: channel c takes the
            // value channel c - 1 held.
            const int from = (c + 3 - turn) % 3;
            const std::vector<T> out = channelValues<T>(plane, first + c);
            for (int i = 0; i < count && reported < 3; ++i) {
                const double expected = double(toT(unit[size_t(from)][size_t(i)]));
                if (std::fabs(double(out[size_t(i)]) - expected) * (65535.0 / scale) <= tolerance * (65535.0 / scale))
                    continue;
                ++reported;
                ADD_FAILURE() << (model == kRgb ? "RGB" : "CMYK") << " turn " << turn * 120 << " channel " << c
                              << " pixel " << i << ": " << double(out[size_t(i)]) << " instead of " << expected
                              << " (input " << double(toT(unit[0][size_t(i)])) << " "
                              << double(toT(unit[1][size_t(i)])) << " " << double(toT(unit[2][size_t(i)])) << ")";
            }
        }
    }
}

TEST(AdjustmentDepthFamily, HueTurnsPermuteNearGreyDeepSamples)
{
    nearGreyHueTurns<uint16_t>(kRgb);
    nearGreyHueTurns<uint16_t>(kCmyk);
    nearGreyHueTurns<float>(kRgb);
    nearGreyHueTurns<float>(kCmyk);
}

// Levels over every 16-bit code and the float of every code, against the
// mapping in double precision: input black, white, gamma and output black,
// white, also inverted for CMYK. A gamma far from 1 is steep near black.
template <class T>
void levelsEveryCode(const Adjustment_Levels::sChannelParams& p, uint32_t model)
{
    const int id = model == kCmyk ? 5 : 1;
    PixelPlane plane = makePlane<T>(model, 256, 256);
    std::vector<T> codes(65536);
    for (int i = 0; i < 65536; ++i)
        codes[size_t(i)] = std::is_same_v<T, float> ? T(float(i) / 65535.0f) : T(i);
    for (int c = 1; c <= 12; ++c)
        if (model & (1u << c))
            setChannel<T>(plane, c, codes);
    Adjustment_Levels adj;
    adj.levels[id] = p;
    adj.Apply(plane, plane, requestOver(model, plane.rect()), 0, nullptr, nullptr);
    const std::vector<T> out = channelValues<T>(plane, id);
    int reported = 0;
    for (int i = 0; i < 65536 && reported < 3; ++i) {
        // The input as the single-precision table takes it (i / 65535, or
        // 1 - i / 65535 for ink), the rest in double.
        const double x = model == kCmyk ? double(float(i) / -65535.0f + 1.0f) : double(float(i) / 65535.0f);
        double y;
        if (x <= p.SrcDark)
            y = p.DstDark;
        else if (x >= p.SrcLight)
            y = p.DstLight;
        else
            y = std::clamp(p.DstDark + (p.DstLight - p.DstDark) *
                                           std::pow((x - p.SrcDark) / (p.SrcLight - p.SrcDark), 1.0 / p.Gamma),
                           0.0, 1.0);
        if (model == kCmyk)
            y = 1.0 - y;
        const double got = std::is_same_v<T, float> ? double(out[size_t(i)]) : out[size_t(i)] / 65535.0;
        // 16 bits: the rounding of the entry and single-precision powers;
        // float: single-precision powers.
        const double tolerance = std::is_same_v<T, float> ? 2e-5 : 1.01 / 65535.0;
        if (std::fabs(got - y) <= tolerance)
            continue;
        ++reported;
        ADD_FAILURE() << (std::is_same_v<T, float> ? "float" : "16-bit") << (model == kCmyk ? " CMYK" : " grey")
                      << " gamma " << p.Gamma << " input black " << p.SrcDark << ": code " << i << " gives "
                      << got * 65535.0 << " instead of " << y * 65535.0 << " (in codes)";
    }
}

TEST(AdjustmentDepthFamily, LevelsMatchTheMappingAtEveryDeepCode)
{
    for (const auto& p : {levelValues(0, 1, 0.1f, 0, 1), levelValues(0, 1, 0.5f, 0, 1), levelValues(0, 1, 2, 0, 1),
                          levelValues(0, 1, 4, 0, 1), levelValues(0, 1, 9.99f, 0, 1),
                          levelValues(0.3f, 0.8f, 9.99f, 0.1f, 0.9f), levelValues(0.3f, 0.3f, 1, 0.2f, 0.7f)})
        for (uint32_t model : {kGray, kCmyk}) {
            levelsEveryCode<uint16_t>(p, model);
            levelsEveryCode<float>(p, model);
        }
}

} // namespace
} // namespace AdjustmentDepthFamilyTestDetail
