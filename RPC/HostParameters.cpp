#include "RPC/HostParameters.h"

#include "RPC/GlueAPI.h"
#include "RPC/HostCalls.h"
#include "RPC/RpcErrors.h"
#include "app/ParameterTree.h"
#include "app/VisibleText.h"
#include "filter/styles/StyleMath.h"
#include "filter/window/PluginUISupport.h"

#include <boost/property_tree/ptree.hpp>

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace Pelor::Glue {

using boost::property_tree::ptree;
using Pelor::Filter::limited;

namespace {

// Fields of a record in a block, one after another at their natural
// alignment.
class BlockWriter {
public:
    BlockWriter(unsigned char* block, size_t size) : block_(block), size_(size) { std::memset(block, 0, size); }
    template <class T>
    void put(const T& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        pos_ = (pos_ + alignof(T) - 1) / alignof(T) * alignof(T);
        if (pos_ + sizeof(T) > size_)
            throw std::logic_error("style record larger than its block");
        std::memcpy(block_ + pos_, &v, sizeof(T));
        pos_ += sizeof(T);
    }
    void putBool(bool b) { put(uint8_t(b ? 1 : 0)); }
    void putColor(const QColor& c) { put(StoredColor::from(c)); }

private:
    unsigned char* block_;
    size_t size_;
    size_t pos_ = 0;
};

class BlockReader {
public:
    BlockReader(const unsigned char* block, size_t size) : block_(block), size_(size) {}
    template <class T>
    T get()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        pos_ = (pos_ + alignof(T) - 1) / alignof(T) * alignof(T);
        T v{};
        if (pos_ + sizeof(T) <= size_)
            std::memcpy(&v, block_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    bool getBool() { return get<uint8_t>() != 0; }
    QColor getColor() { return get<StoredColor>().toColor(); }

private:
    const unsigned char* block_;
    size_t size_;
    size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// The style blocks. Options are limited to the ranges their readers allow;
// settings that no option reaches keep their defaults.

void putPoster(BlockWriter& w, const PosterParams& p)
{
    w.put(p.distanceDiff);
    w.put(p.colorDiff);
    w.put(p.detail);
    w.put(p.sensitivity);
    w.put(p.thickness);
    w.put(p.reg);
    w.put(p.smoothA);
    w.put(p.levelPast);
    w.put(p.minRegionSize);
    w.put(p.segSmooth);
    w.putBool(p.edges);
}

// The block's fields as stored (the flag read as a byte).
PosterParams getPosterRaw(BlockReader& r)
{
    PosterParams p;
    p.distanceDiff = r.get<int32_t>();
    p.colorDiff = r.get<float>();
    p.detail = r.get<float>();
    p.sensitivity = r.get<float>();
    p.thickness = r.get<float>();
    p.reg = r.get<int32_t>();
    p.smoothA = r.get<float>();
    p.levelPast = r.get<float>();
    p.minRegionSize = r.get<int32_t>();
    p.segSmooth = r.get<int32_t>();
    p.edges = r.getBool();
    return p;
}

PosterParams getPoster(BlockReader& r)
{
    const PosterParams d;
    const PosterParams s = getPosterRaw(r);
    PosterParams p;
    p.distanceDiff = std::clamp(s.distanceDiff, 0, 20);
    p.colorDiff = limited(s.colorDiff, 0.0f, 40.0f, d.colorDiff);
    p.detail = limited(s.detail, 0.5f, 3.0f, d.detail);
    p.sensitivity = limited(s.sensitivity, 0.01f, 1.0f, d.sensitivity);
    p.thickness = limited(s.thickness, 0.1f, 10.0f, d.thickness);
    p.reg = std::clamp(s.reg, 0, 8);
    p.smoothA = limited(s.smoothA, 0.0f, 1.0f, d.smoothA);
    p.levelPast = limited(s.levelPast, 0.0f, 250.0f, d.levelPast);
    p.segSmooth = std::clamp(s.segSmooth, 0, 10);
    p.edges = s.edges;
    return p;
}

void putOutline(BlockWriter& w, const OutlineParams& p)
{
    w.put(p.distanceDiff);
    w.put(p.colorDiff);
    w.put(p.detail);
    w.put(p.sensitivity);
    w.put(p.thickness);
    w.put(p.reg);
    w.put(p.smoothA);
    w.putColor(p.foreground);
    w.putColor(p.background);
}

OutlineParams getOutline(BlockReader& r)
{
    const OutlineParams d;
    OutlineParams p;
    r.get<int32_t>();
    r.get<float>();
    p.detail = limited(r.get<float>(), 0.5f, 3.0f, d.detail);
    p.sensitivity = limited(r.get<float>(), 0.01f, 1.0f, d.sensitivity);
    p.thickness = limited(r.get<float>(), 0.1f, 10.0f, d.thickness);
    p.reg = std::clamp(r.get<int32_t>(), 0, 8);
    p.smoothA = limited(r.get<float>(), 0.0f, 1.0f, d.smoothA);
    p.foreground = r.getColor();
    p.background = r.getColor();
    return p;
}

void putLinocut(BlockWriter& w, const Linotype::Params& p)
{
    putPoster(w, p.poster);
    w.put(p.fitWeight);
    w.put(p.joinWeight);
    w.put(p.splitWeight);
    w.put(p.linotypeWBlack);
    w.put(p.linotypeThrArea);
    w.put(p.startTemperature);
    w.putColor(p.linotypeFore);
    w.putColor(p.linotypeBack);
}

Linotype::Params getLinocut(BlockReader& r)
{
    Linotype::Params p;
    const PosterParams stored = getPosterRaw(r);
    p.poster.detail = limited(stored.detail, 0.03f, 3.0f, p.poster.detail);
    p.poster.thickness = limited(stored.thickness, 0.1f, 10.0f, p.poster.thickness);
    p.poster.levelPast = limited(stored.levelPast, 0.0f, 250.0f, p.poster.levelPast);
    r.get<int32_t>();
    r.get<int32_t>();
    r.get<int32_t>();
    p.linotypeWBlack = std::clamp(r.get<int32_t>(), 0, 50);
    p.linotypeThrArea = limited(r.get<float>(), 0.0f, 1.0f, p.linotypeThrArea);
    r.get<float>();
    p.linotypeFore = r.getColor();
    p.linotypeBack = r.getColor();
    return p;
}

void putWatercolor(BlockWriter& w, const WatercolorParams& p)
{
    w.put(p.simplicity);
    w.putBool(p.smearing);
    w.put(p.saturation);
    w.put(p.variance);
    w.put(p.strokeIntensity);
    w.put(p.blurring);
    w.put(p.glazing);
}

WatercolorParams getWatercolor(BlockReader& r)
{
    const WatercolorParams d;
    WatercolorParams p;
    p.simplicity = std::clamp(r.get<int32_t>(), 0, 10);
    p.smearing = r.getBool();
    p.saturation = limited(r.get<float>(), -0.2f, 0.13f, d.saturation);
    p.variance = limited(r.get<float>(), 2500.0f, 250000.0f, d.variance);
    p.strokeIntensity = limited(r.get<float>(), 0.2f, 1.0f, d.strokeIntensity);
    p.blurring = limited(r.get<float>(), 1.5f, 3.0f, d.blurring);
    p.glazing = limited(r.get<float>(), 0.0f, 15.0f, d.glazing);
    return p;
}

void putStencil(BlockWriter& w, const StencilParams& p)
{
    w.putColor(p.paintColor);
    w.putColor(p.backgroundColor);
    w.put(p.colorize);
    for (const StencilValue* v : {&p.blur, &p.distortion, &p.light, &p.shadow, &p.medium})
        w.put(*v);
    w.put(p.edge);
    w.put(p.extent);
    w.put(p.accent);
    w.put(p.hatching);
    w.put(p.stepHatching);
    w.put(p.thickHatching);
    w.put(p.poster);
    w.put(p.cross);
    w.put(p.tiltRandom);
    w.put(p.popArt);
    w.put(p.popArtType);
    w.put(p.placing);
    w.put(p.elementStep);
    w.put(p.elementSize);
}

StencilParams getStencil(BlockReader& r)
{
    StencilParams p;
    auto value = [&r](StencilValue& v) { v.value = r.get<StencilValue>().value; };
    auto flag = [&r](uint8_t& f) { f = r.get<uint8_t>() ? 1 : 0; };
    p.paintColor = r.getColor();
    p.backgroundColor = r.getColor();
    flag(p.colorize);
    for (StencilValue* v : {&p.blur, &p.distortion, &p.light, &p.shadow, &p.medium})
        value(*v);
    flag(p.edge);
    value(p.extent);
    value(p.accent);
    flag(p.hatching);
    value(p.stepHatching);
    value(p.thickHatching);
    value(p.poster);
    flag(p.cross);
    value(p.tiltRandom);
    flag(p.popArt);
    p.popArtType = r.get<int32_t>();
    flag(p.placing);
    value(p.elementStep);
    value(p.elementSize);
    p.clamp();
    return p;
}

template <class Record>
void putWhole(unsigned char* block, size_t size, const Record& record)
{
    static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) <= 64);
    BlockWriter(block, size).put(record);
}

template <class Record>
Record getWhole(const unsigned char* block, size_t size)
{
    return BlockReader(block, size).get<Record>();
}

OilstrParams limitedOil(OilstrParams s)
{
    s.clamp();
    return s;
}

GouacheParams limitedGouache(GouacheParams s)
{
    GouacheParams p;
    p.strokeDensity = std::clamp(s.strokeDensity, 0, 200);
    p.strokeMaxLength = std::clamp(s.strokeMaxLength, 10, 1000);
    p.strokeMinLength = std::clamp(s.strokeMinLength, 1, 990);
    p.strokeThickness = std::clamp(s.strokeThickness, 0, 100);
    p.spotDensity = std::clamp(s.spotDensity, 0, 100);
    p.spotMaxLength = std::clamp(s.spotMaxLength, 5, 200);
    p.spotMinLength = std::clamp(s.spotMinLength, 1, 195);
    p.spotThickness = std::clamp(s.spotThickness, 0, 20);
    p.noiseContrast = limited(s.noiseContrast, 0.0f, 40.0f, p.noiseContrast);
    p.deviation = limited(s.deviation, 0.0f, 2.0f, p.deviation);
    return p;
}

Points::Params limitedPoints(Points::Params s)
{
    Points::Params p;
    p.numPoints = std::clamp(s.numPoints, 10, 100);
    p.pointSize = std::clamp(s.pointSize, 10, 100);
    p.saturation = std::clamp(s.saturation, 0, 100);
    p.aspect = std::clamp(s.aspect, 0, 100);
    p.randomSeed = std::clamp(s.randomSeed, 0, 9999);
    p.relief = std::clamp(s.relief, 0, 100);
    p.hueScatter = std::clamp(s.hueScatter, 0, 100);
    return p;
}

void writeSetItems(const FilterParameters& set, int32_t code, ptree& tree);

// Reads the items of one style from the tree into its block. An option the
// tree lacks is the style's Default preset's (what a host keeps that chose
// the style alone is the style as it comes, in the window and without it):
// the tree's items are read after the Default's. The record's defaults are
// not all the Default preset's (comics' and pen and ink's thickness, three
// watercolour options, gouache's blurring), and would paint another picture
// and open the window on an edit of Default.
void readStyleItems(StoredParameters& record, int32_t code, const ptree& stored)
{
    FilterParameters set;
    record.copyStylesTo(set);
    ptree tree;
    WindowSupport::presetToRecord(code, WindowSupport::newPresetRecord(), set);
    writeSetItems(set, code, tree);
    for (const auto& item : stored)
        tree.push_back(item);
    switch (code) {
    case StyleOil: readOilstrParams(set.oil, tree); break;
    case StyleComics: readPosterParams(set.comics, tree); break;
    case StylePenInk: readOutlineParams(set.penInk, tree); break;
    case StyleLinocut: Linotype::readParams(set.linocut, tree); break;
    case StyleWatercolor: readWatercolorParams(set.watercolor, tree); break;
    case StylePastel: readPastelParams(set.pastel, tree); break;
    case StyleGouache: readGouacheParams(set.gouache, tree); break;
    case StylePoints: Points::readParams(set.points, tree); break;
    case StyleStencil: readStencilParams(set.stencil, tree); break;
    default: return;
    }
    record.copyStylesFrom(set);
}

void writeStyleItems(const StoredParameters& record, int32_t code, ptree& tree)
{
    FilterParameters set;
    record.copyStylesTo(set);
    writeSetItems(set, code, tree);
}

void writeSetItems(const FilterParameters& set, int32_t code, ptree& tree)
{
    switch (code) {
    case StyleOil: writeOilstrParams(set.oil, tree); break;
    case StyleComics: writePosterParams(set.comics, tree); break;
    case StylePenInk: writeOutlineParams(set.penInk, tree); break;
    case StyleLinocut: Linotype::writeParams(set.linocut, tree); break;
    case StyleWatercolor: writeWatercolorParams(set.watercolor, tree); break;
    case StylePastel: writePastelParams(set.pastel, tree); break;
    case StyleGouache: writeGouacheParams(set.gouache, tree); break;
    case StylePoints: Points::writeParams(set.points, tree); break;
    case StyleStencil: writeStencilParams(set.stencil, tree); break;
    default: break;
    }
}

constexpr uint32_t styleKey = fourCC("kAPm");

} // namespace

StoredParameters::StoredParameters()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    copyStylesFrom(FilterParameters());
    std::memset(static_cast<void*>(&postArt), 0, sizeof postArt);
    styleCode = StyleOil;
    showDialog = 1;
    applyStored = 0;
}

void StoredParameters::copyStylesTo(FilterParameters& set) const
{
    set.oil = limitedOil(getWhole<OilstrParams>(oilBlock, sizeof oilBlock));
    BlockReader comics(comicsBlock, sizeof comicsBlock);
    set.comics = getPoster(comics);
    BlockReader penInk(penInkBlock, sizeof penInkBlock);
    set.penInk = getOutline(penInk);
    BlockReader linocut(linocutBlock, sizeof linocutBlock);
    set.linocut = getLinocut(linocut);
    BlockReader watercolor(watercolorBlock, sizeof watercolorBlock);
    set.watercolor = getWatercolor(watercolor);
    set.pastel = limitedPastelParams(getWhole<PastelParams>(pastelBlock, sizeof pastelBlock));
    set.gouache = limitedGouache(getWhole<GouacheParams>(gouacheBlock, sizeof gouacheBlock));
    set.points = limitedPoints(getWhole<Points::Params>(pointsBlock, sizeof pointsBlock));
    BlockReader stencil(stencilBlock, sizeof stencilBlock);
    set.stencil = getStencil(stencil);
}

void StoredParameters::copyStylesFrom(const FilterParameters& set)
{
    putWhole(oilBlock, sizeof oilBlock, set.oil);
    BlockWriter comics(comicsBlock, sizeof comicsBlock);
    putPoster(comics, set.comics);
    BlockWriter penInk(penInkBlock, sizeof penInkBlock);
    putOutline(penInk, set.penInk);
    BlockWriter linocut(linocutBlock, sizeof linocutBlock);
    putLinocut(linocut, set.linocut);
    BlockWriter watercolor(watercolorBlock, sizeof watercolorBlock);
    putWatercolor(watercolor, set.watercolor);
    putWhole(pastelBlock, sizeof pastelBlock, set.pastel);
    putWhole(gouacheBlock, sizeof gouacheBlock, set.gouache);
    putWhole(pointsBlock, sizeof pointsBlock, set.points);
    BlockWriter stencil(stencilBlock, sizeof stencilBlock);
    putStencil(stencil, set.stencil);
}

namespace {

// The record's style and options from the tree, as a start call takes the
// host's tree; whether the tree named a style, or -50 for a style it names
// that is none of the nine.
int readTreeIntoRecord(StoredParameters& record, const ptree& tree, bool& found)
{
    found = false;
    for (const auto& child : tree) {
        const ptree& item = child.second;
        const auto name = item.get_child_optional("n");
        try {
            if (!name)
                throw boost::property_tree::ptree_bad_path("No such node", ptree::path_type("n"));
            const std::string& value = item.get_child("v").data();
            if (keyFromString(name->data()) != styleKey)
                continue;
            int32_t code = -1;
            for (int32_t i = 0; i <= 8; ++i)
                if (value == styleName(i))
                    code = i;
            record.styleCode = code;
            if (code < 0)
                return -50;
            found = true;
            break;
        } catch (const boost::property_tree::ptree_error& e) {
            qCritical("ptree_error caught, %s, key = %s\n", visibleText(std::string(e.what())).c_str(),
                      visibleText(name ? name->data() : std::string()).c_str());
        }
    }

    readStyleItems(record, record.styleCode, tree);
    PostArtReadParams(record.postArt, tree);
    return 0;
}

// The tree the program stores for the record: its style, the style's
// options and the post-processing options.
ptree recordTree(const StoredParameters& record)
{
    ptree tree;
    const char* name = styleName(record.styleCode);
    putDescriptorText(tree, styleKey, name ? name : "Oil");
    writeStyleItems(record, record.styleCode, tree);
    PostArtWriteParams(record.postArt, tree);
    return tree;
}

} // namespace

ptree parameterTreeAsTaken(const ptree& tree)
{
    StoredParameters record;
    bool found = false;
    if (readTreeIntoRecord(record, tree, found) != 0)
        return ptree();
    return recordTree(record);
}

int read_stored_parameters(StoredParameters& record)
{
    qWarning("RSP.1\n");
    ptree tree;
    const bool fetched = read_parameters_from_host(tree);
    if (!fetched || tree.empty())
        return record.showDialog ? 0 : -50;

    qWarning("RSP.2\n");
    bool found = false;
    if (readTreeIntoRecord(record, tree, found) != 0)
        return -50;

    qWarning("RSP.3\n");
    const FilterRecord* f = currentFilterRecord();
    if (f && f->descriptorParameters)
        record.showDialog = f->descriptorParameters->playInfo == 1 ? 1 : 0;
    record.applyStored = record.showDialog && found ? 1 : 0;
    return 0;
}

int write_stored_parameters(const StoredParameters& record)
{
    qWarning("WSP.1\n");
    ptree tree;
    const char* name = styleName(record.styleCode);
    putDescriptorText(tree, styleKey, name ? name : "Oil");
    qWarning("WSP.2\n");
    writeStyleItems(record, record.styleCode, tree);
    qWarning("WSP.3\n");
    PostArtWriteParams(record.postArt, tree);
    qWarning("WSP.4\n");
    try {
        write_parameters_to_host(tree);
    } catch (const RPC::channel_error&) {
        throw; // the channel is lost: only the slave loop may end this
    } catch (const boost::property_tree::ptree_error& e) {
        qWarning("ptree_error caught in write_parameters_to_host, %s\n", e.what());
    } catch (const std::exception& e) {
        qWarning("std::exception caught in write_parameters_to_host, %s\n", e.what());
    }
    qWarning("WSP.+\n");
    return 0;
}

} // namespace Pelor::Glue
