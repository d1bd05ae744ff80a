#include "filter/styles/StencilParams.h"

#include "app/ParameterTree.h"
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
            p.paintColor = QColor(QString::fromUtf8(itemText(item).c_str()));
            return;
        }
        if (key == fourCC("kSBk")) {
            p.backgroundColor = QColor(QString::fromUtf8(itemText(item).c_str()));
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
