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

namespace {

const QLoggingCategory& defaultCategory() { return *QLoggingCategory::defaultCategory(); }

} // namespace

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
    forEachItem(tree, defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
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
// Watercolour.

void readWatercolorParams(WatercolorParams& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = WatercolorParams();
    forEachItem(tree, defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        switch (key) {
        case fourCC("kWrg"): p.simplicity = std::clamp(itemInt(item), 1, 10); break;
        case fourCC("kWdf"): p.smearing = itemBool(item); break;
        case fourCC("kWsr"): p.saturation = float(std::clamp(itemInt(item), 0, 100) * 0.33 / 100 - 0.2); break;
        case fourCC("kWds"): p.variance = float((1.01 - std::clamp(itemInt(item), 1, 100) / 100.0) * 250000); break;
        case fourCC("kWbs"): p.strokeIntensity = float(std::clamp(itemInt(item), 0, 100) * 0.8 / 100 + 0.2); break;
        case fourCC("kWhh"): p.blurring = float(std::clamp(itemInt(item), 0, 100) * 1.5 / 100 + 1.5); break;
        case fourCC("kWsh"): p.glazing = float(double(std::clamp(itemInt(item), 0, 100) * 15) / 100.0); break;
        default: break;
        }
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

// ---------------------------------------------------------------------------
// Pastel.

void readPastelParams(PastelParams& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = PastelParams();
    const double span = 0.7 - 0.4;
    forEachItem(tree, defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        switch (key) {
        case fourCC("kAWS"): p.strokeWidth = float(std::clamp(itemInt(item), 0, 100) * span / 100 + 0.4); break;
        case fourCC("kAMa"): p.maxLength = std::max(std::min(itemInt(item), 100), p.minLength + 10); break;
        case fourCC("kAMi"): p.minLength = std::clamp(itemInt(item), 1, 90); break;
        case fourCC("kASS"): p.intensity = float(std::clamp(itemInt(item), 0, 100) / -100.0 + 1.7); break;
        case fourCC("kALS"): p.lightening = float(std::clamp(itemInt(item), 0, 100) * 0.6 / 100 + 0.15); break;
        case fourCC("kANS"): p.density = float(double(25 * std::clamp(itemInt(item), 0, 100)) / 100 + 5); break;
        case fourCC("kASe"): p.smoothing = std::clamp(itemInt(item), 1, 10); break;
        default: break;
        }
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

// ---------------------------------------------------------------------------
// Gouache.

namespace {
struct GouacheOption {
    uint32_t code;
    int32_t GouacheParams::*field;
    int32_t lo, hi;
};
// In the order the writer appends them.
constexpr GouacheOption gouacheOptions[] = {
    {fourCC("kGNK"), &GouacheParams::strokeDensity, 0, 200},
    {fourCC("kGLK"), &GouacheParams::strokeMinLength, 1, 990},
    {fourCC("kGXK"), &GouacheParams::strokeMaxLength, 10, 1000},
    {fourCC("kGWK"), &GouacheParams::strokeThickness, 0, 100},
    {fourCC("kGNP"), &GouacheParams::spotDensity, 0, 100},
    {fourCC("kGLP"), &GouacheParams::spotMinLength, 1, 195},
    {fourCC("kGXP"), &GouacheParams::spotMaxLength, 5, 200},
    {fourCC("kGWP"), &GouacheParams::spotThickness, 0, 20},
};
} // namespace

void readGouacheParams(GouacheParams& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = GouacheParams();
    forEachItem(tree, defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        for (const GouacheOption& o : gouacheOptions)
            if (key == o.code)
                p.*o.field = std::clamp(itemInt(item), o.lo, o.hi);
        if (key == fourCC("kGBZ"))
            p.noiseContrast = float((100 - std::clamp(itemInt(item), 0, 100)) * 0.4);
        else if (key == fourCC("kGDR"))
            p.deviation = float(std::clamp(itemInt(item), 0, 100) * 0.02);
    });
}

void writeGouacheParams(const GouacheParams& p, boost::property_tree::ptree& tree)
{
    for (const GouacheOption& o : gouacheOptions)
        putDescriptorInteger(tree, o.code, p.*o.field);
    putDescriptorInteger(tree, fourCC("kGBZ"), 100 - roundHalfUp(double(p.noiseContrast) / 0.4));
    putDescriptorInteger(tree, fourCC("kGDR"), roundHalfUp(double(p.deviation) / 0.02));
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
