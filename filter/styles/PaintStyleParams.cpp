#include "filter/styles/PaintStyleParams.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/StyleMath.h"

#include <boost/property_tree/ptree.hpp>

#include <QLoggingCategory>

#include <algorithm>

using Pelor::Filter::fourCC;
using Pelor::Filter::roundHalfUp;

// ---------------------------------------------------------------------------
// Oil: the option values are the record's integers.

namespace {
struct OilOption {
    uint32_t code;
    int32_t OilstrParams::*field;
    int32_t lo, hi;
};
constexpr OilOption oilOptions[] = {
    {fourCC("kOSa"), &OilstrParams::saturation, 0, 100},  {fourCC("kOSi"), &OilstrParams::simplicity, 0, 10},
    {fourCC("kODn"), &OilstrParams::density, 1, 100},     {fourCC("kOLn"), &OilstrParams::maxLength, 1, 100},
    {fourCC("kOTh"), &OilstrParams::thickness, 1, 20},    {fourCC("kOIn"), &OilstrParams::intensity, 0, 10},
    {fourCC("kOCr"), &OilstrParams::curvature, 0, 100},   {fourCC("kOCo"), &OilstrParams::microdetails, 0, 100},
    {fourCC("kORl"), &OilstrParams::relief, 0, 100},
};
} // namespace

void readOilstrParams(OilstrParams& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = OilstrParams();
    forEachItem(tree, *QLoggingCategory::defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        for (const OilOption& o : oilOptions)
            if (key == o.code)
                p.*o.field = std::clamp(itemInt(item), o.lo, o.hi);
    });
}

void writeOilstrParams(const OilstrParams& p, boost::property_tree::ptree& tree)
{
    for (const OilOption& o : oilOptions)
        putDescriptorInteger(tree, o.code, p.*o.field);
}

void oilstrParamsFromPreset(const PresetValues& preset, OilstrParams& p)
{
    p = OilstrParams();
    for (const OilOption& o : oilOptions)
        p.*o.field = std::clamp(getPresetInt(preset, o.code, p.*o.field), o.lo, o.hi);
}

void OilstrParams::clamp()
{
    OilstrParams limited;
    for (const OilOption& o : oilOptions)
        limited.*o.field = std::clamp(this->*o.field, o.lo, o.hi);
    *this = limited;
}

// ---------------------------------------------------------------------------
// Watercolour: each working value is computed in double precision from the
// clamped position and stored in single precision.

namespace {
struct WatercolorOption {
    uint32_t code;
    int32_t lo, hi;
    int32_t presetDefault;
    void (*store)(WatercolorParams&, int32_t position);
};
// In the order the preset reader asks for them (the writer's order too).
constexpr WatercolorOption watercolorOptions[] = {
    {fourCC("kWrg"), 1, 10, 2, [](WatercolorParams& p, int32_t v) { p.simplicity = v; }},
    {fourCC("kWsr"), 0, 100, 55, [](WatercolorParams& p, int32_t v) { p.saturation = float(v * 0.33 / 100 - 0.2); }},
    {fourCC("kWds"), 1, 100, 78,
     [](WatercolorParams& p, int32_t v) { p.variance = float((1.01 - v / 100.0) * 250000); }},
    {fourCC("kWbs"), 0, 100, 32,
     [](WatercolorParams& p, int32_t v) { p.strokeIntensity = float(v * 0.8 / 100 + 0.2); }},
    {fourCC("kWdf"), 0, 1, 0, [](WatercolorParams& p, int32_t v) { p.smearing = v != 0; }},
    {fourCC("kWhh"), 0, 100, 0, [](WatercolorParams& p, int32_t v) { p.blurring = float(v * 1.5 / 100 + 1.5); }},
    {fourCC("kWsh"), 0, 100, 0, [](WatercolorParams& p, int32_t v) { p.glazing = float(double(v * 15) / 100.0); }},
};
constexpr uint32_t kWatercolorSmearing = fourCC("kWdf");
} // namespace

void readWatercolorParams(WatercolorParams& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = WatercolorParams();
    forEachItem(tree, *QLoggingCategory::defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        for (const WatercolorOption& o : watercolorOptions)
            if (key == o.code)
                o.store(p, key == kWatercolorSmearing ? int32_t(itemBool(item)) : std::clamp(itemInt(item), o.lo, o.hi));
    });
}

void writeWatercolorParams(const WatercolorParams& p, boost::property_tree::ptree& tree)
{
    putDescriptorInteger(tree, fourCC("kWrg"), p.simplicity);
    putDescriptorInteger(tree, fourCC("kWsr"), roundHalfUp((double(p.saturation) + 0.2) * 100 / 0.33));
    putDescriptorInteger(tree, fourCC("kWds"), roundHalfUp((double(p.variance) / -250000 + 1.01) * 100));
    putDescriptorInteger(tree, fourCC("kWbs"), roundHalfUp((double(p.strokeIntensity) - 0.2) * 100 / 0.8));
    putDescriptorBoolean(tree, fourCC("kWdf"), p.smearing);
    putDescriptorInteger(tree, fourCC("kWhh"), roundHalfUp((double(p.blurring) - 1.5) * 100 / 1.5));
    putDescriptorInteger(tree, fourCC("kWsh"), roundHalfUp(double(p.glazing) * 100 / 15));
}

void watercolorParamsFromPreset(const PresetValues& preset, WatercolorParams& p)
{
    p = WatercolorParams();
    for (const WatercolorOption& o : watercolorOptions) {
        const int32_t v = getPresetInt(preset, o.code, o.presetDefault);
        o.store(p, o.code == kWatercolorSmearing ? int32_t(v != 0) : std::clamp(v, o.lo, o.hi));
    }
}

// ---------------------------------------------------------------------------
// Pastel. Four fields have no option and keep their defaults. The maximum
// length is bounded below by the minimum length the record holds when its
// option is read, so the result depends on the order of the options.

namespace {

// Takes one option value into the record, clamped and mapped.
void setPastelOption(PastelParams& p, uint32_t code, int32_t v)
{
    const double span = 0.7 - 0.4;
    switch (code) {
    case fourCC("kAWS"): p.strokeWidth = float(std::clamp(v, 0, 100) * span / 100 + 0.4); break;
    case fourCC("kAMa"): p.maxLength = std::max(std::min(v, 100), p.minLength + 10); break;
    case fourCC("kAMi"): p.minLength = std::clamp(v, 1, 90); break;
    case fourCC("kASS"): p.intensity = float(std::clamp(v, 0, 100) / -100.0 + 1.7); break;
    case fourCC("kALS"): p.lightening = float(std::clamp(v, 0, 100) * 0.6 / 100 + 0.15); break;
    case fourCC("kANS"): p.density = float(double(25 * std::clamp(v, 0, 100)) / 100 + 5); break;
    case fourCC("kASe"): p.smoothing = std::clamp(v, 1, 10); break;
    default: break;
    }
}

// The options in the writer's order with their default option values.
struct PastelOption {
    uint32_t code;
    int32_t fallback;
};
constexpr PastelOption pastelOptions[] = {
    {fourCC("kAWS"), 17}, {fourCC("kAMi"), 35}, {fourCC("kAMa"), 45}, {fourCC("kASS"), 70},
    {fourCC("kALS"), 58}, {fourCC("kANS"), 20}, {fourCC("kASe"), 5},
};

} // namespace

void readPastelParams(PastelParams& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = PastelParams();
    forEachItem(tree, *QLoggingCategory::defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        for (const PastelOption& o : pastelOptions)
            if (key == o.code)
                setPastelOption(p, key, itemInt(item));
    });
}

void writePastelParams(const PastelParams& p, boost::property_tree::ptree& tree)
{
    const double span = 0.7 - 0.4;
    putDescriptorInteger(tree, fourCC("kAWS"), roundHalfUp((double(p.strokeWidth) - 0.4) * 100 / span));
    putDescriptorInteger(tree, fourCC("kAMi"), p.minLength);
    putDescriptorInteger(tree, fourCC("kAMa"), p.maxLength);
    putDescriptorInteger(tree, fourCC("kASS"), roundHalfUp((double(p.intensity) - 1.7) * -100));
    putDescriptorInteger(tree, fourCC("kALS"), roundHalfUp((double(p.lightening) - 0.15) * 100 / 0.6));
    putDescriptorInteger(tree, fourCC("kANS"), roundHalfUp((double(p.density) - 5) * 100 / 25));
    putDescriptorInteger(tree, fourCC("kASe"), p.smoothing);
}

PastelParams limitedPastelParams(const PastelParams& s)
{
    using Pelor::Filter::limited;
    PastelParams p;
    p.strokeWidth = limited(s.strokeWidth, 0.4f, 0.7f, p.strokeWidth);
    p.minLength = std::clamp(s.minLength, 1, 90);
    p.maxLength = std::max(std::min(s.maxLength, 100), p.minLength + 10);
    p.intensity = limited(s.intensity, 0.7f, 1.7f, p.intensity);
    p.lightening = limited(s.lightening, 0.15f, 0.75f, p.lightening);
    p.density = limited(s.density, 5.0f, 30.0f, p.density);
    p.smoothing = std::clamp(s.smoothing, 1, 10);
    return p;
}

void pastelParamsFromPreset(const PresetValues& values, PastelParams& p)
{
    p = PastelParams();
    for (const PastelOption& o : pastelOptions)
        setPastelOption(p, o.code, getPresetInt(values, o.code, o.fallback));
}

// ---------------------------------------------------------------------------
// Gouache.

namespace {
struct GouacheOption {
    uint32_t code;
    int32_t GouacheParams::*field;
    int32_t lo, hi;
    int32_t presetFallback;
};
// In the order the writer appends them.
constexpr GouacheOption gouacheOptions[] = {
    // 40, the record's and the panel's: the Default preset (no options) is
    // the same painting in its thumbnail, in the panel and in the host's
    // stored options that the window matches with the presets.
    {fourCC("kGNK"), &GouacheParams::strokeDensity, 0, 200, 40},
    {fourCC("kGLK"), &GouacheParams::strokeMinLength, 1, 990, 30},
    {fourCC("kGXK"), &GouacheParams::strokeMaxLength, 10, 1000, 500},
    {fourCC("kGWK"), &GouacheParams::strokeThickness, 0, 100, 25},
    {fourCC("kGNP"), &GouacheParams::spotDensity, 0, 100, 50},
    {fourCC("kGLP"), &GouacheParams::spotMinLength, 1, 195, 8},
    {fourCC("kGXP"), &GouacheParams::spotMaxLength, 5, 200, 100},
    {fourCC("kGWP"), &GouacheParams::spotThickness, 0, 20, 7},
};
constexpr uint32_t kGouacheBlurring = fourCC("kGBZ");
constexpr uint32_t kGouacheDeviation = fourCC("kGDR");
constexpr int32_t kGouachePresetBlurring = 10;
constexpr int32_t kGouachePresetDeviation = 10;

// The option values 0..100 of "Blurring" and "Deviation" as record values.
float gouacheContrastOf(int32_t option)
{
    return float((100 - std::clamp(option, 0, 100)) * 0.4);
}
float gouacheDeviationOf(int32_t option)
{
    return float(std::clamp(option, 0, 100) * 0.02);
}
} // namespace

void readGouacheParams(GouacheParams& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = GouacheParams();
    forEachItem(tree, *QLoggingCategory::defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        for (const GouacheOption& o : gouacheOptions)
            if (key == o.code)
                p.*o.field = std::clamp(itemInt(item), o.lo, o.hi);
        if (key == kGouacheBlurring)
            p.noiseContrast = gouacheContrastOf(itemInt(item));
        else if (key == kGouacheDeviation)
            p.deviation = gouacheDeviationOf(itemInt(item));
    });
}

void writeGouacheParams(const GouacheParams& p, boost::property_tree::ptree& tree)
{
    for (const GouacheOption& o : gouacheOptions)
        putDescriptorInteger(tree, o.code, p.*o.field);
    putDescriptorInteger(tree, kGouacheBlurring, 100 - roundHalfUp(double(p.noiseContrast) / 0.4));
    putDescriptorInteger(tree, kGouacheDeviation, roundHalfUp(double(p.deviation) / 0.02));
}

void gouacheParamsFromPreset(const PresetValues& preset, GouacheParams& p)
{
    p = GouacheParams();
    for (const GouacheOption& o : gouacheOptions)
        p.*o.field = std::clamp(getPresetInt(preset, o.code, o.presetFallback), o.lo, o.hi);
    p.noiseContrast = gouacheContrastOf(getPresetInt(preset, kGouacheBlurring, kGouachePresetBlurring));
    p.deviation = gouacheDeviationOf(getPresetInt(preset, kGouacheDeviation, kGouachePresetDeviation));
}

bool equalGouacheParams(const GouacheParams& a, const GouacheParams& b)
{
    return a.strokeDensity == b.strokeDensity && a.strokeTolerance == b.strokeTolerance &&
           a.strokeMaxLength == b.strokeMaxLength && a.strokeMinLength == b.strokeMinLength &&
           a.strokeThickness == b.strokeThickness && a.strokeTries == b.strokeTries &&
           a.spotDensity == b.spotDensity && a.spotTolerance == b.spotTolerance &&
           a.spotMaxLength == b.spotMaxLength && a.spotMinLength == b.spotMinLength &&
           a.spotThickness == b.spotThickness && a.spotTries == b.spotTries && a.noiseSigmaX == b.noiseSigmaX &&
           a.noiseSigmaY == b.noiseSigmaY && a.noiseContrast == b.noiseContrast && a.deviation == b.deviation;
}
