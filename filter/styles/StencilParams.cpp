#include "filter/styles/StencilParams.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"

#include <boost/property_tree/ptree.hpp>

#include <QLoggingCategory>

#include <algorithm>

using Pelor::Filter::fourCC;

double StencilValue::mapped() const
{
    return low + double(value - minimum) * (high - low) / double(maximum - minimum);
}

void StencilValue::clamp()
{
    value = minimum >= std::min(maximum, value) ? minimum : std::min(maximum, value);
}

bool StencilValue::wellFormed() const
{
    return minimum < maximum && low != high && minimum <= value && value <= maximum;
}

namespace {

struct ValueOption {
    uint32_t code;
    StencilValue StencilParams::*field;
};
struct FlagOption {
    uint32_t code;
    uint8_t StencilParams::*field;
};

constexpr ValueOption values[] = {
    {fourCC("kSBl"), &StencilParams::blur},         {fourCC("kSDs"), &StencilParams::distortion},
    {fourCC("kSLg"), &StencilParams::light},        {fourCC("kSSh"), &StencilParams::shadow},
    {fourCC("kSMd"), &StencilParams::medium},       {fourCC("kSXt"), &StencilParams::extent},
    {fourCC("kSAc"), &StencilParams::accent},       {fourCC("kSSH"), &StencilParams::stepHatching},
    {fourCC("kSTH"), &StencilParams::thickHatching}, {fourCC("kSPs"), &StencilParams::poster},
    {fourCC("kSRn"), &StencilParams::tiltRandom},   {fourCC("kSrS"), &StencilParams::elementStep},
    {fourCC("kSrZ"), &StencilParams::elementSize},
};
constexpr FlagOption flags[] = {
    {fourCC("kSPP"), &StencilParams::colorize}, {fourCC("kSiE"), &StencilParams::edge},
    {fourCC("kSiH"), &StencilParams::hatching}, {fourCC("kSiC"), &StencilParams::cross},
    {fourCC("kSiP"), &StencilParams::popArt},   {fourCC("kSrP"), &StencilParams::placing},
};

// A colour from its name; a text that names no colour leaves the fallback.
QColor colorFromName(const QString& name, const QColor& fallback)
{
    const QColor c(name);
    return c.isValid() ? c : fallback;
}

bool sameValue(const StencilValue& left, const StencilValue& right)
{
    return left.wellFormed() && left.value == right.value;
}

} // namespace

void StencilParams::clamp()
{
    for (const ValueOption& v : values)
        (this->*v.field).clamp();
}

void readStencilParams(StencilParams& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = StencilParams();
    forEachItem(tree, *QLoggingCategory::defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        if (key == fourCC("kSFr")) {
            p.paintColor = colorFromName(QString::fromUtf8(itemText(item).c_str()), StencilParams().paintColor);
            return;
        }
        if (key == fourCC("kSBk")) {
            p.backgroundColor =
                colorFromName(QString::fromUtf8(itemText(item).c_str()), StencilParams().backgroundColor);
            return;
        }
        if (key == fourCC("kSrT")) {
            p.popArtType = itemInt(item);
            return;
        }
        for (const ValueOption& v : values)
            if (key == v.code)
                (p.*v.field).value = itemInt(item);
        for (const FlagOption& f : flags)
            if (key == f.code)
                p.*f.field = itemBool(item) ? 1 : 0;
    });
    p.clamp();
}

void writeStencilParams(const StencilParams& p, boost::property_tree::ptree& tree)
{
    auto value = [&](const char (&code)[5], const StencilValue& v) { putDescriptorInteger(tree, fourCC(code), v.value); };
    auto flag = [&](const char (&code)[5], uint8_t f) { putDescriptorBoolean(tree, fourCC(code), f != 0); };
    putDescriptorText(tree, fourCC("kSFr"), p.paintColor.name().toUtf8().toStdString());
    putDescriptorText(tree, fourCC("kSBk"), p.backgroundColor.name().toUtf8().toStdString());
    flag("kSPP", p.colorize);
    value("kSBl", p.blur);
    value("kSDs", p.distortion);
    value("kSLg", p.light);
    value("kSSh", p.shadow);
    value("kSMd", p.medium);
    flag("kSiE", p.edge);
    value("kSXt", p.extent);
    value("kSAc", p.accent);
    flag("kSiH", p.hatching);
    value("kSSH", p.stepHatching);
    value("kSTH", p.thickHatching);
    value("kSPs", p.poster);
    flag("kSiC", p.cross);
    value("kSRn", p.tiltRandom);
    flag("kSiP", p.popArt);
    putDescriptorInteger(tree, fourCC("kSrT"), p.popArtType);
    flag("kSrP", p.placing);
    value("kSrS", p.elementStep);
    value("kSrZ", p.elementSize);
}

void stencilParamsFromPreset(const PresetValues& preset, StencilParams& p)
{
    p = StencilParams();
    const StencilParams defaults;
    auto color = [&](const char(&code)[5], QColor& field, const QColor& fallback) {
        field = colorFromName(getPresetString(preset, fourCC(code), field.name()), fallback);
    };
    auto flag = [&](const char(&code)[5], uint8_t& f) { f = getPresetBool(preset, fourCC(code), f != 0) ? 1 : 0; };
    auto value = [&](const char(&code)[5], StencilValue& v) { v.value = getPresetInt(preset, fourCC(code), v.value); };
    color("kSFr", p.paintColor, defaults.paintColor);
    color("kSBk", p.backgroundColor, defaults.backgroundColor);
    flag("kSPP", p.colorize);
    value("kSBl", p.blur);
    value("kSDs", p.distortion);
    value("kSLg", p.light);
    value("kSSh", p.shadow);
    value("kSMd", p.medium);
    flag("kSiE", p.edge);
    value("kSXt", p.extent);
    value("kSAc", p.accent);
    flag("kSiH", p.hatching);
    value("kSSH", p.stepHatching);
    value("kSTH", p.thickHatching);
    value("kSPs", p.poster);
    flag("kSiC", p.cross);
    value("kSRn", p.tiltRandom);
    flag("kSiP", p.popArt);
    p.popArtType = getPresetInt(preset, fourCC("kSrT"), p.popArtType);
    flag("kSrP", p.placing);
    value("kSrS", p.elementStep);
    value("kSrZ", p.elementSize);
    p.clamp();
}

bool equalStencilParams(const StencilParams& a, const StencilParams& b)
{
    if (a.paintColor != b.paintColor || a.backgroundColor != b.backgroundColor || a.colorize != b.colorize)
        return false;
    for (const StencilValue StencilParams::*v :
         {&StencilParams::blur, &StencilParams::distortion, &StencilParams::light, &StencilParams::shadow,
          &StencilParams::medium})
        if (!sameValue(a.*v, b.*v))
            return false;
    if (a.edge != b.edge)
        return false;
    if (a.edge && !(sameValue(a.extent, b.extent) && sameValue(a.accent, b.accent)))
        return false;
    if (a.hatching != b.hatching)
        return false;
    if (a.hatching && !(sameValue(a.stepHatching, b.stepHatching) && sameValue(a.thickHatching, b.thickHatching) &&
                        sameValue(a.poster, b.poster) && a.cross == b.cross && sameValue(a.tiltRandom, b.tiltRandom)))
        return false;
    if (a.popArt != b.popArt)
        return false;
    if (a.popArt && !(a.popArtType == b.popArtType && a.placing == b.placing &&
                      sameValue(a.elementStep, b.elementStep) && sameValue(a.elementSize, b.elementSize)))
        return false;
    return true;
}
