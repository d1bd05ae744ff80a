#include "filter/styles/PosterParams.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "filter/styles/LinotypeParams.h"
#include "filter/styles/StyleMath.h"

#include <boost/property_tree/ptree.hpp>

#include <QLoggingCategory>

#include <algorithm>

using Pelor::Filter::fourCC;
using Pelor::Filter::roundHalfUp;

namespace PosterMap {

float colorDiff(int32_t v) { return float(double(std::clamp(v, 0, 100) * 40) / 100.0); }
float detail(int32_t v) { return float(double(std::clamp(v, 1, 100)) * 2.5 / 100.0 + 0.5); }
float sensitivity(int32_t v) { return float(double(std::clamp(v, 1, 100)) / 100.0); }
float thickness(int32_t v) { return float(double(100 - std::clamp(v, 1, 100)) / 10.0 + 0.1); }
float smoothA(int32_t v) { return float(double(100 - std::clamp(v, 0, 100)) / 100.0); }
float levelPast(int32_t v) { return float(double(std::clamp(v, 0, 100) * 250) / 100.0); }

int32_t colorDiffCode(float f) { return roundHalfUp(double(f) * 100.0 / 40.0); }
int32_t detailCode(float f) { return roundHalfUp((double(f) - 0.5) * 100.0 / 2.5); }
int32_t sensitivityCode(float f) { return roundHalfUp(double(std::floor(f * 100.0f + 0.5f))); }
int32_t thicknessCode(float f) { return roundHalfUp((10.0 - double(f)) * 99.0 / 9.9 + 1.0); }
int32_t smoothACode(float f) { return roundHalfUp((1.0 - double(f)) * 100.0); }
int32_t levelPastCode(float f) { return roundHalfUp(double(f) * 100.0 / 250.0); }

} // namespace PosterMap

namespace {


// The five outline options from a preset, under their own codes.
template <class Record>
void presetShared(Record& p, const PresetValues& values, const uint32_t codes[5])
{
    p.detail = PosterMap::detail(getPresetInt(values, codes[0], 40));
    p.sensitivity = PosterMap::sensitivity(getPresetInt(values, codes[1], 42));
    p.thickness = PosterMap::thickness(getPresetInt(values, codes[2], 50));
    p.reg = std::clamp(getPresetInt(values, codes[3], 6), 0, 8);
    p.smoothA = PosterMap::smoothA(getPresetInt(values, codes[4], 40));
}

// The five options the two records share, under their own codes.
template <class Record>
bool readShared(Record& p, uint32_t key, const boost::property_tree::ptree& item, const uint32_t codes[5])
{
    using namespace Pelor::Filter;
    if (key == codes[0])
        p.detail = PosterMap::detail(itemInt(item));
    else if (key == codes[1])
        p.sensitivity = PosterMap::sensitivity(itemInt(item));
    else if (key == codes[2])
        p.thickness = PosterMap::thickness(itemInt(item));
    else if (key == codes[3])
        p.reg = std::clamp(itemInt(item), 0, 8);
    else if (key == codes[4])
        p.smoothA = PosterMap::smoothA(itemInt(item));
    else
        return false;
    return true;
}

constexpr uint32_t posterCodes[5] = {fourCC("kPDe"), fourCC("kPSe"), fourCC("kPTh"), fourCC("kPRe"), fourCC("kPSA")};
constexpr uint32_t outlineCodes[5] = {fourCC("kLDe"), fourCC("kLSe"), fourCC("kLTh"), fourCC("kLRe"),
                                      fourCC("kLSA")};

} // namespace

void readPosterParams(PosterParams& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = PosterParams();
    forEachItem(tree, *QLoggingCategory::defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        if (readShared(p, key, item, posterCodes))
            return;
        switch (key) {
        case fourCC("kPDD"): p.distanceDiff = std::clamp(itemInt(item), 0, 20); break;
        case fourCC("kPCD"): p.colorDiff = PosterMap::colorDiff(itemInt(item)); break;
        case fourCC("kPLP"): p.levelPast = PosterMap::levelPast(itemInt(item)); break;
        case fourCC("kPSS"): p.segSmooth = std::clamp(itemInt(item), 0, 10); break;
        case fourCC("kPiE"): p.edges = itemBool(item); break;
        default: break;
        }
    });
}

void writePosterParams(const PosterParams& p, boost::property_tree::ptree& tree)
{
    putDescriptorInteger(tree, fourCC("kPDD"), p.distanceDiff);
    putDescriptorInteger(tree, fourCC("kPCD"), PosterMap::colorDiffCode(p.colorDiff));
    putDescriptorInteger(tree, fourCC("kPLP"), PosterMap::levelPastCode(p.levelPast));
    putDescriptorInteger(tree, fourCC("kPSS"), p.segSmooth);
    putDescriptorBoolean(tree, fourCC("kPiE"), p.edges);
    putDescriptorInteger(tree, fourCC("kPDe"), PosterMap::detailCode(p.detail));
    putDescriptorInteger(tree, fourCC("kPSe"), PosterMap::sensitivityCode(p.sensitivity));
    putDescriptorInteger(tree, fourCC("kPTh"), PosterMap::thicknessCode(p.thickness));
    putDescriptorInteger(tree, fourCC("kPRe"), p.reg);
    putDescriptorInteger(tree, fourCC("kPSA"), PosterMap::smoothACode(p.smoothA));
}

void readOutlineParams(OutlineParams& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = OutlineParams();
    forEachItem(tree, *QLoggingCategory::defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        if (readShared(p, key, item, outlineCodes))
            return;
        if (key == fourCC("kLFo"))
            p.foreground =
                Linotype::colorOption(QString::fromUtf8(itemText(item).c_str()), key, OutlineParams().foreground);
        else if (key == fourCC("kLBa"))
            p.background =
                Linotype::colorOption(QString::fromUtf8(itemText(item).c_str()), key, OutlineParams().background);
    });
}

void writeOutlineParams(const OutlineParams& p, boost::property_tree::ptree& tree)
{
    putDescriptorInteger(tree, fourCC("kLDe"), PosterMap::detailCode(p.detail));
    putDescriptorInteger(tree, fourCC("kLSe"), PosterMap::sensitivityCode(p.sensitivity));
    putDescriptorInteger(tree, fourCC("kLTh"), PosterMap::thicknessCode(p.thickness));
    putDescriptorInteger(tree, fourCC("kLRe"), p.reg);
    putDescriptorInteger(tree, fourCC("kLSA"), PosterMap::smoothACode(p.smoothA));
    putDescriptorText(tree, fourCC("kLFo"), Linotype::colorToText(p.foreground).toUtf8().toStdString());
    putDescriptorText(tree, fourCC("kLBa"), Linotype::colorToText(p.background).toUtf8().toStdString());
}

bool equalPosterParams(const PosterParams& a, const PosterParams& b)
{
    const bool common = a.distanceDiff == b.distanceDiff && a.colorDiff == b.colorDiff && a.detail == b.detail &&
                        a.sensitivity == b.sensitivity && a.levelPast == b.levelPast &&
                        a.minRegionSize == b.minRegionSize && a.segSmooth == b.segSmooth && a.edges == b.edges;
    if (!common)
        return false;
    return !a.edges || (a.thickness == b.thickness && a.reg == b.reg && a.smoothA == b.smoothA);
}

void posterParamsFromPreset(const PresetValues& values, PosterParams& p)
{
    p = PosterParams();
    p.distanceDiff = std::clamp(getPresetInt(values, fourCC("kPDD"), 4), 0, 20);
    p.colorDiff = PosterMap::colorDiff(getPresetInt(values, fourCC("kPCD"), 22));
    p.levelPast = PosterMap::levelPast(getPresetInt(values, fourCC("kPLP"), 25));
    p.segSmooth = std::clamp(getPresetInt(values, fourCC("kPSS"), 4), 0, 10);
    p.edges = getPresetInt(values, fourCC("kPiE"), 1) != 0;
    presetShared(p, values, posterCodes);
}

void outlineParamsFromPreset(const PresetValues& values, OutlineParams& p)
{
    p = OutlineParams();
    presetShared(p, values, outlineCodes);
    p.foreground = Linotype::colorOption(getPresetString(values, fourCC("kLFo"), "RGB(0/0/0)"), fourCC("kLFo"),
                                         OutlineParams().foreground);
    p.background = Linotype::colorOption(getPresetString(values, fourCC("kLBa"), "RGB(1/1/1)"), fourCC("kLBa"),
                                         OutlineParams().background);
}
