// Layer effects read from PSD and PSB files: the object-based effects
// descriptors ("lfx2", "lmfx", "lfxs"), the old binary "lrFX" block and the
// contour object. Numbers from the file are limited in double precision
// before they become integers, so not-a-number and huge values end at a
// bound of their range; the effects are then held to their classes' ranges.

#include "fileformat/psd/PsdEffects.h"

#include "app/CountWords.h"
#include "app/VisibleText.h"
#include "document/combiner/LayerCombiner.h"
#include "document/effects/ColorOverlay.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/DropShadow.h"
#include "document/effects/EffectContour.h"
#include "document/effects/Emboss.h"
#include "document/effects/InnerGlow.h"
#include "document/effects/InnerShadow.h"
#include "document/effects/OuterGlow.h"
#include "document/effects/Satin.h"
#include "document/layers/Layer.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdDescriptorValues.h"
#include "fileformat/psd/PsdFileStruct.h"
#include "fileformat/psd/PsdKeys.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>
#include <cmath>
#include <type_traits>

namespace Pelor::Document::FileFormat {

namespace {

// Halves away from zero, within lo..hi; not-a-number gives lo.
int fxWhole(double v, int lo, int hi)
{
    if (v != v)
        return lo;
    v = std::clamp(v, double(lo), double(hi));
    return int(std::trunc(v >= 0.0 ? v + 0.5 : v - 0.5));
}

// Brought into -180..180 (both ends kept) and rounded; a value without a
// finite angle gives 0.
int fxAngle(double v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::fmod(v, 360.0);
    if (v < -180.0)
        v += 360.0;
    if (v > 180.0)
        v -= 360.0;
    return fxWhole(v, -180, 180);
}

float fxFraction(double percent)
{
    const double f = percent / 100.0;
    return f != f ? 0.0f : float(std::clamp(f, -1.0, 2.0));
}

bool fxPresent(const ContainerNode& n) { return !n.IsEmpty(); }
bool fxPresent(const DataNode& n) { return !n.IsEmpty(); }

// The unit value of the key under that unit.
bool fxUnit(const ContainerNode& fields, const char* key, const char* unit, double& value)
{
    const DataNode::ptr v = fields.Container(key)->Data(unit);
    if (!fxPresent(*v))
        return false;
    value = v->Value(0).toDouble();
    return true;
}

void fxSetWhole(const ContainerNode& fields, const char* key, const char* unit, int lo, int hi, int& target)
{
    double v = 0.0;
    if (fxUnit(fields, key, unit, v))
        target = fxWhole(v, lo, hi);
}

void fxSetBool(const ContainerNode& fields, const char* key, bool& target)
{
    const DataNode::ptr v = fields.Data(key);
    if (fxPresent(*v))
        target = v->Value(0).toBool();
}

// The enumerator of the key's enumeration of that type; empty without.
QByteArray fxEnum(const ContainerNode& fields, const char* key, const char* type)
{
    const DataNode::ptr v = fields.Container(key)->Data(type);
    return fxPresent(*v) ? v->Value(0).toByteArray() : QByteArray();
}

// "Nose": 0 when present without a percent.
void fxNoise(const ContainerNode& fields, EffectContour& contour)
{
    if (!fxPresent(*fields.Container("Nose")))
        return;
    double v = 0.0;
    contour.noise = fxUnit(fields, "Nose", "#Prc", v) ? fxWhole(v, 0, 100) : 0;
}

// Mode and opacity of a new combiner.
LayerCombiner::ptr_t fxCombiner(const ContainerNode& fields, const char* modeKey, const char* opacityKey)
{
    LayerCombiner::ptr_t combiner(new LayerCombiner());
    const QByteArray mode = fxEnum(fields, modeKey, "BlnM");
    if (!mode.isEmpty() || fxPresent(*fields.Container(modeKey)->Data("BlnM")))
        combiner->SetMode(PsdBlendModeFromKey(mode));
    if (fxPresent(*fields.Container(opacityKey))) {
        double v = 0.0;
        combiner->SetOpacity(fxUnit(fields, opacityKey, "#Prc", v) ? fxFraction(v) : 0.0f);
    }
    return combiner;
}

// A colour of the fields, in the document's space (TakeDocumentProfile);
// the effect's own colour where the fields give none, in that space too:
// a save writes the values of the colour, which a read of it takes in the
// document's space.
void fxColor(const ContainerNode& fields, const char* key, DataStorage::ColorExchange& color,
             const CMM::cProfile::ptr_t& profile)
{
    const ContainerNode::ptr node = fields.Container(key);
    if (fxPresent(*node))
        color = ReadDescriptorColor(*node);
    TakeDocumentProfile(color, profile);
}

// The first colour stop's colour of the fields' gradient, when it has one,
// in the document's space (as fxColor's).
void fxGradientColor(const ContainerNode& fields, DataStorage::ColorExchange& color,
                     const CMM::cProfile::ptr_t& profile)
{
    DataStorage::GradientData gradient;
    ReadDescriptorGradient(gradient, fields);
    for (const DataStorage::GradientData::Point& point : gradient.points)
        if (point.colorEnabled) {
            color = point.color;
            break;
        }
    TakeDocumentProfile(color, profile);
}

void fxContour(const ContainerNode& fields, const char* key, EffectContour& contour)
{
    const ContainerNode::ptr node = fields.Container(key);
    if (fxPresent(*node))
        ReadDescriptorContour(*node, contour);
}

int roundedGlobal(float v) { return fxWhole(double(v), -2147483647, 2147483647); }

} // namespace

void ReadDescriptorContour(const ContainerNode& keyNode, EffectContour& contour)
{
    const ContainerNode::ptr shape = keyNode.Container("ShpC");
    if (!fxPresent(*shape))
        return;
    const QString name = shape->Data("Nm  ")->StringValue(0);
    const ContainerNode::ptr curve = shape->Container("Crv ");
    if (fxPresent(*curve) && (curve->m_containers.empty() || curve->m_containers.size() > 128))
        return;
    std::vector<CurveSpline::Point> points;
    std::vector<uint8_t> flags;
    for (const ContainerNode::ptr& item : curve->m_containers) {
        const ContainerNode::ptr point = item->Container("CrPt");
        const DataNode::ptr h = point->Data("Hrzn");
        const DataNode::ptr v = point->Data("Vrtc");
        if (!fxPresent(*point) || !fxPresent(*h) || !fxPresent(*v))
            continue;
        const CurveSpline::Point p{float(fxWhole(h->Value(0).toDouble(), -1, 256) / 255.0),
                                   float(fxWhole(v->Value(0).toDouble(), -1, 256) / 255.0)};
        // A curve the contour pass can use: coordinates within 0..1 and x
        // growing, as the contours stored in documents are held.
        if (!(p.X >= 0.0f && p.X <= 1.0f && p.Y >= 0.0f && p.Y <= 1.0f))
            continue;
        if (!points.empty() && !(p.X > points.back().X))
            continue;
        points.push_back(p);
        const DataNode::ptr smooth = point->Data("Cnty");
        flags.push_back(fxPresent(*smooth) ? (smooth->Value(0).toBool() ? 1 : 0) : 1);
    }
    if (points.size() < 2)
        return;
    contour.name = name.isEmpty() ? QStringLiteral("Custom") : name;
    contour.points = std::move(points);
    contour.smooth = std::move(flags);
}

namespace {

// An item of an effect entry: read (its value is the effect's, which the
// fingerprint of what this writer writes checks), or skipped, with the value
// the effect is drawn with: a boolean, an enumerator, or a unit value.
struct EffectItem {
    const char* key;
    enum Kind { Read, Any, Bool, Enumerator, Unit } kind;
    const char* value = nullptr;
    double number = 0.0;
};

struct EffectEntry {
    const char* key;
    const char* words;
    std::vector<EffectItem> items;
};

const std::vector<EffectEntry>& effectEntries()
{
    using I = EffectItem;
    const std::vector<EffectItem> head = {{"enab", I::Read}, {"present", I::Read}, {"showInDialog", I::Any},
                                          {"Md  ", I::Read}, {"Clr ", I::Read},   {"Opct", I::Read}};
    const auto with = [&](std::vector<EffectItem> more) {
        std::vector<EffectItem> all = head;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<EffectItem> shadow = {{"uglg", I::Read}, {"lagl", I::Read}, {"Dstn", I::Read},
                                            {"Ckmt", I::Read}, {"blur", I::Read}, {"Nose", I::Read},
                                            {"AntA", I::Read}, {"TrnS", I::Read}};
    // A gradient of a glow or a stroke, drawn in its first stop, is the
    // editor's (its first stop is read).
    const std::vector<EffectItem> gradient = {{"Grad", I::Any}, {"Type", I::Any}, {"Angl", I::Any},
                                              {"Scl ", I::Any}, {"Rvrs", I::Any}, {"Algn", I::Any},
                                              {"Ofst", I::Any}, {"Dthr", I::Any}, {"gs99", I::Any},
                                              {"gradientsInterpolationMethod", I::Any}};
    std::vector<EffectItem> glow = {{"Ckmt", I::Read},
                                    {"blur", I::Read},
                                    {"Inpr", I::Read},
                                    {"Nose", I::Read},
                                    {"AntA", I::Read},
                                    {"TrnS", I::Read},
                                    {"GlwT", I::Enumerator, "SfBL"},
                                    {"ShdN", I::Unit, "#Prc", 0.0}};
    glow.insert(glow.end(), gradient.begin(), gradient.end());
    std::vector<EffectItem> stroke = {
        {"Styl", I::Read}, {"Sz  ", I::Read}, {"PntT", I::Read}, {"overprint", I::Bool, "false"}};
    stroke.insert(stroke.end(), gradient.begin(), gradient.end());
    std::vector<EffectItem> dropShadow = with(shadow);
    dropShadow.push_back({"layerConceals", I::Read});
    std::vector<EffectItem> innerGlow = with(glow);
    innerGlow.push_back({"glwS", I::Enumerator, "SrcE"});
    static const std::vector<EffectEntry> entries = {
        {"DrSh", "drop shadow", dropShadow},
        {"IrSh", "inner shadow", with(shadow)},
        {"OrGl", "outer glow", with(glow)},
        {"IrGl", "inner glow", innerGlow},
        {"ChFX", "satin",
         with({{"Invr", I::Read}, {"lagl", I::Read}, {"Dstn", I::Read}, {"blur", I::Read}, {"AntA", I::Read},
               {"MpgS", I::Read}})},
        {"SoFi", "colour overlay", head},
        {"FrFX", "stroke", with(stroke)},
        {"ebbl", "bevel",
         {{"enab", I::Read},        {"present", I::Read},         {"showInDialog", I::Any},
          {"bvlS", I::Read},        {"bvlT", I::Read},            {"bvlD", I::Read},
          {"uglg", I::Read},        {"lagl", I::Read},            {"Lald", I::Read},
          {"hglM", I::Read},        {"hglC", I::Read},            {"hglO", I::Read},
          {"sdwM", I::Read},        {"sdwC", I::Read},            {"sdwO", I::Read},
          {"blur", I::Read},        {"Sftn", I::Read},            {"srgR", I::Read},
          {"TrnS", I::Read},        {"antialiasGloss", I::Read},  {"useShape", I::Bool, "false"},
          {"useTexture", I::Bool, "false"}}},
    };
    return entries;
}

// Whether the item of the entry's fields holds the value it is drawn with.
bool holdsDrawnValue(const ContainerNode& fields, const QByteArray& key, const EffectItem& item)
{
    switch (item.kind) {
    case EffectItem::Bool: {
        const DataNode::ptr v = fields.Data(key);
        return fxPresent(*v) && v->Value(0).toBool() == (QByteArray(item.value) == "true");
    }
    case EffectItem::Enumerator: {
        const ContainerNode::ptr c = fields.Container(key);
        return fxPresent(*c) && !c->m_data.empty() && c->m_data.front()->Value(0).toByteArray() == item.value;
    }
    case EffectItem::Unit: {
        double v = 0.0;
        return fxUnit(fields, key.constData(), item.value, v) && v == item.number;
    }
    default: return true;
    }
}

// What of one effect entry's fields this reader does not read; nothing for
// an entry it leaves out (off and not shown: it draws no such effect).
QString unreadOfEntry(const EffectEntry& entry, const ContainerNode& fields)
{
    const DataNode::ptr enabled = fields.Data("enab"), present = fields.Data("present");
    if (fxPresent(*enabled) && !enabled->Value(0).toBool() && (!fxPresent(*present) || !present->Value(0).toBool()))
        return QString();
    const auto known = [&](const QByteArray& key) -> const EffectItem* {
        for (const EffectItem& item : entry.items)
            if (KeyEquals(key, item.key))
                return &item;
        return nullptr;
    };
    std::vector<QByteArray> keys;
    for (const DataNode::ptr& d : fields.m_data)
        keys.push_back(d->m_name);
    for (const ContainerNode::ptr& c : fields.m_containers)
        keys.push_back(c->m_name);
    for (const QByteArray& key : keys) {
        const EffectItem* item = known(key);
        if (!item || !holdsDrawnValue(fields, key, *item))
            return QStringLiteral("the %1's \"%2\"").arg(QLatin1String(entry.words), visibleText(QString::fromLatin1(key)));
    }
    return QString();
}

} // namespace

QString UnreadEffectSettings(const ContainerNode& root)
{
    for (const DataNode::ptr& item : root.m_data) {
        if (KeyEquals(item->m_name, "masterFXSwitch") || KeyEquals(item->m_name, "numModifyingFX"))
            continue;
        return QStringLiteral("the effects' \"%1\"").arg(visibleText(QString::fromLatin1(item->m_name)));
    }
    const auto entryOf = [](const QByteArray& key) -> const EffectEntry* {
        for (const EffectEntry& entry : effectEntries())
            if (KeyEquals(key, entry.key))
                return &entry;
        return nullptr;
    };
    const std::pair<const char*, const char*> lists[] = {{"dropShadowMulti", "DrSh"},
                                                         {"innerShadowMulti", "IrSh"},
                                                         {"solidFillMulti", "SoFi"},
                                                         {"frameFXMulti", "FrFX"}};
    for (const ContainerNode::ptr& item : root.m_containers) {
        // The effects' scale (the editor's: this reader draws them at their
        // sizes) and effects this reader does not draw at all are the
        // editor's.
        if (KeyEquals(item->m_name, "Scl "))
            continue;
        if (const EffectEntry* entry = entryOf(item->m_name)) {
            // An object item holds its class node of the same name.
            const ContainerNode::ptr fields = item->Container(item->m_name);
            if (const QString unread = unreadOfEntry(*entry, fxPresent(*fields) ? *fields : *item); !unread.isEmpty())
                return unread;
            continue;
        }
        const auto list = std::find_if(std::begin(lists), std::end(lists),
                                       [&](const auto& l) { return KeyEquals(item->m_name, l.first); });
        if (list == std::end(lists)) {
            const QByteArray& key = item->m_name;
            if (KeyEquals(key, "GrFl") || KeyEquals(key, "gradientFillMulti") || KeyEquals(key, "patternFill") ||
                KeyEquals(key, "patternFillMulti"))
                continue;
            return QStringLiteral("the effects' \"%1\"").arg(visibleText(QString::fromLatin1(key)));
        }
        const EffectEntry* entry = entryOf(QByteArray(list->second));
        for (const ContainerNode::ptr& element : item->m_containers) {
            if (!fxPresent(*element) || element->m_containers.empty())
                continue;
            if (const QString unread = unreadOfEntry(*entry, *element->Container(0)); !unread.isEmpty())
                return unread;
        }
    }
    return QString();
}

namespace {

// What of one effect entry's fields, of an effect the editor shows, this
// reader draws otherwise than the editor, in words ("the stroke's gradient
// is drawn in its first colour"): the items it skips that hold another
// value than it draws with, the gradient of a glow or a stroke, a stroke's
// pattern, and colours of a class it does not read (book colours).
void undrawnOfEntry(const EffectEntry& entry, const ContainerNode& fields, QStringList& words)
{
    const QString of = QStringLiteral("the %1's ").arg(QLatin1String(entry.words));
    for (const EffectItem& item : entry.items) {
        if (item.kind != EffectItem::Bool && item.kind != EffectItem::Enumerator && item.kind != EffectItem::Unit)
            continue;
        const QByteArray key(item.key);
        if (!fxPresent(*fields.Data(key)) && !fxPresent(*fields.Container(key)))
            continue;
        if (holdsDrawnValue(fields, key, item))
            continue;
        const char* what = key == "GlwT"       ? "precise technique is drawn softer"
                           : key == "ShdN"     ? "jitter is not drawn"
                           : key == "glwS"     ? "glow from the centre is drawn from the edge"
                           : key == "overprint" ? "overprint is not drawn"
                           : key == "useShape"  ? "contour is not drawn"
                           : key == "useTexture" ? "texture is not drawn"
                                                 : nullptr;
        words << of + QLatin1String(what ? what : "setting is not drawn");
    }
    const bool glow = KeyEquals(entry.key, "OrGl") || KeyEquals(entry.key, "IrGl");
    const QByteArray paint = fxEnum(fields, "PntT", "FrFl");
    if ((glow && fxPresent(*fields.Container("Grad"))) || (KeyEquals(entry.key, "FrFX") && paint == "GrFl"))
        words << of + QStringLiteral("gradient is drawn in its first colour");
    else if (KeyEquals(entry.key, "FrFX") && paint == "Ptrn")
        words << of + QStringLiteral("pattern is drawn in the stroke's colour");
    for (const char* key : {"Clr ", "hglC", "sdwC"}) {
        const ContainerNode::ptr colour = fields.Container(key);
        if (!fxPresent(*colour) || colour->m_containers.empty())
            continue;
        bool known = false;
        for (const char* kind : {"RGBC", "HSBC", "LbCl", "CMYC", "Grsc"})
            known = known || fxPresent(*colour->Container(kind));
        if (!known)
            words << of + QStringLiteral("colour of the class \"%1\" is drawn black")
                              .arg(visibleText(QString::fromLatin1(colour->m_containers.front()->m_name)));
    }
}

} // namespace

QStringList UndrawnEffectSettings(const ContainerNode& root)
{
    QStringList words;
    const DataNode::ptr master = root.Data("masterFXSwitch");
    if (fxPresent(*master) && !master->Value(0).toBool())
        return words;
    const auto shown = [](const ContainerNode& fields) {
        const DataNode::ptr enabled = fields.Data("enab");
        return fxPresent(*enabled) && enabled->Value(0).toBool();
    };
    const std::pair<const char*, const char*> lists[] = {
        {"dropShadowMulti", "DrSh"}, {"innerShadowMulti", "IrSh"},  {"solidFillMulti", "SoFi"},
        {"frameFXMulti", "FrFX"},    {"gradientFillMulti", "GrFl"}, {"patternFillMulti", "patternFill"}};
    for (const ContainerNode::ptr& item : root.m_containers) {
        // The fields of the item's effects: an object item holds its class
        // node of the same name, a list its elements' class nodes.
        QByteArray key = item->m_name;
        std::vector<ContainerNode::ptr> effects;
        const auto list = std::find_if(std::begin(lists), std::end(lists),
                                       [&](const auto& l) { return KeyEquals(key, l.first); });
        if (list != std::end(lists)) {
            key = list->second;
            for (const ContainerNode::ptr& element : item->m_containers)
                if (fxPresent(*element) && !element->m_containers.empty())
                    effects.push_back(element->Container(0));
        } else {
            const ContainerNode::ptr fields = item->Container(key);
            effects.push_back(fxPresent(*fields) ? fields : item);
        }
        for (const ContainerNode::ptr& fields : effects) {
            if (!shown(*fields))
                continue;
            if (KeyEquals(key, "GrFl") || KeyEquals(key, "patternFill")) {
                const QString overlay = KeyEquals(key, "GrFl") ? QStringLiteral("the gradient overlay is not drawn")
                                                               : QStringLiteral("the pattern overlay is not drawn");
                if (!words.contains(overlay))
                    words << overlay;
                continue;
            }
            for (const EffectEntry& entry : effectEntries())
                if (KeyEquals(key, entry.key))
                    undrawnOfEntry(entry, *fields, words);
        }
    }
    words.removeDuplicates();
    return words;
}

void PsdFileStruct::ApplyLayerEffects(Layer& layer, const PsdLayerRecord& record)
{
    for (const ContainerNode::ptr& tree : {record.multiEffectsTree, record.lfxsTree, record.effectsTree})
        if (tree && !tree->IsEmpty()) {
            ReadEffectsDescriptor(layer, tree->Container("null"));
            return;
        }
    if (record.oldEffectsTree && !record.oldEffectsTree->IsEmpty())
        ConvertOldEffects(layer, *record.oldEffectsTree);
}

void PsdFileStruct::ReadEffectsDescriptor(Layer& layer, const ContainerNode::ptr& root)
{
    if (!root)
        return;
    const DataNode::ptr master = root->Data("masterFXSwitch");
    if (fxPresent(*master))
        layer.SetEffectsDisabled(!master->Value(0).toBool());
    for (const ContainerNode::ptr& child : root->m_containers) {
        if (!child->m_name.contains("Multi")) {
            ReadEffectObject(layer, child);
            continue;
        }
        for (size_t i = child->m_containers.size(); i-- > 0;) {
            const ContainerNode::ptr element = child->Container(QByteArray::number(qulonglong(i)));
            if (!fxPresent(*element) || element->m_containers.empty())
                continue;
            const ContainerNode::ptr object = element->Container(0);
            if (fxPresent(*object))
                ReadEffectObject(layer, object);
        }
    }
}

namespace {

// One effect's fields with what they are read against: the document's
// profile for colours, and the document's global light, rounded.
struct EffectFields {
    const ContainerNode& f;
    const CMM::cProfile::ptr_t& profile;
    int angle;
    int altitude;

    // The light's angle: the global one where "uglg" says so (true), else
    // the effect's own where it has one.
    bool lightAngle(int& target) const
    {
        const DataNode::ptr global = f.Data("uglg");
        if (fxPresent(*global) && global->Value(0).toBool()) {
            target = angle;
            return true;
        }
        double v = 0.0;
        if (fxUnit(f, "lagl", "#Ang", v))
            target = fxAngle(v);
        return false;
    }
};

// The bevel family: the style picks the kind; a pillow or a stroke emboss
// is an emboss of that style.
LayerEffect::ptr_t readEmboss(const EffectFields& e)
{
    const ContainerNode& f = e.f;
    const QString style = f.Container("bvlS")->Data("BESl")->StringValue(0);
    const int form = style == QLatin1String("PlEb") ? 1 : style == QLatin1String("strokeEmboss") ? 2 : 0;
    BaseEmboss* emboss = nullptr;
    if (style == QLatin1String("OtrB"))
        emboss = new Scarf();
    else if (style == QLatin1String("Embs") || form != 0)
        emboss = new Emboss();
    else
        emboss = new Bevel();
    LayerEffect::ptr_t made(emboss);
    BaseEmboss::EffectParams& p = emboss->params;
    p = emboss->ResetToDefaults();
    p.style = form;
    const QByteArray technique = fxEnum(f, "bvlT", "bvlT");
    p.technique = technique == "PrBL" ? 1 : technique == "Slmt" ? 2 : 0;
    p.highlightCombiner = fxCombiner(f, "hglM", "hglO");
    p.shadowCombiner = fxCombiner(f, "sdwM", "sdwO");
    fxColor(f, "hglC", p.highlightColor, e.profile);
    fxColor(f, "sdwC", p.shadowColor, e.profile);
    if (e.lightAngle(p.angle)) {
        p.altitude = e.altitude;
    } else {
        double v = 0.0;
        if (fxUnit(f, "Lald", "#Ang", v))
            p.altitude = fxAngle(v);
    }
    const DataNode::ptr direction = f.Container("bvlD")->Data("BESs");
    if (fxPresent(*direction))
        p.isUp = direction->StringValue(0) == QLatin1String("In  ");
    fxSetWhole(f, "blur", "#Pxl", 1, 200, p.size);
    fxSetWhole(f, "Sftn", "#Pxl", 0, 50, p.smooth);
    fxSetWhole(f, "srgR", "#Prc", 1, 150, p.depth);
    fxSetBool(f, "antialiasGloss", p.contour.antialias);
    fxContour(f, "TrnS", p.contour);
    p.Clamp();
    return made;
}

// The glows and the shadows: a coloured edge, spread (or choked) and blurred,
// shaped by a contour. `edge` is the spread or the choke. A glow takes a
// gradient and a range; a shadow an angle and a distance, and only a drop
// shadow is knocked out by its layer ("layerConceals").
template <class Edge>
LayerEffect::ptr_t readEdgeEffect(const EffectFields& e, int Edge::EffectParams::*edge)
{
    constexpr bool glow = std::is_same_v<Edge, OuterGlow> || std::is_same_v<Edge, InnerGlow>;
    Edge* effect = new Edge();
    LayerEffect::ptr_t made(effect);
    auto& p = effect->params;
    p.combiner = fxCombiner(e.f, "Md  ", "Opct");
    fxColor(e.f, "Clr ", p.color, e.profile);
    if constexpr (glow) {
        fxGradientColor(e.f, p.color, e.profile);
        fxSetWhole(e.f, "Inpr", "#Prc", 0, 100, p.range);
    } else {
        e.lightAngle(p.angle);
        fxSetWhole(e.f, "Dstn", "#Pxl", 0, 3000, p.distance);
        if constexpr (std::is_same_v<Edge, DropShadow>)
            fxSetBool(e.f, "layerConceals", p.layerKnocks);
    }
    fxSetWhole(e.f, "Ckmt", "#Pxl", 0, 100, p.*edge);
    fxSetWhole(e.f, "blur", "#Pxl", 0, 250, p.size);
    fxNoise(e.f, p.contour);
    fxSetBool(e.f, "AntA", p.contour.antialias);
    fxContour(e.f, "TrnS", p.contour);
    p.Clamp();
    return made;
}

LayerEffect::ptr_t readSatin(const EffectFields& e)
{
    Satin* satin = new Satin();
    LayerEffect::ptr_t made(satin);
    Satin::EffectParams& p = satin->params;
    p.combiner = fxCombiner(e.f, "Md  ", "Opct");
    fxColor(e.f, "Clr ", p.color, e.profile);
    double v = 0.0;
    if (fxUnit(e.f, "lagl", "#Ang", v))
        p.angle = fxAngle(v);
    fxSetWhole(e.f, "Dstn", "#Pxl", 0, 300, p.distance);
    fxSetWhole(e.f, "blur", "#Pxl", 0, 300, p.size);
    fxSetBool(e.f, "Invr", p.invert);
    fxSetBool(e.f, "AntA", p.contour.antialias);
    fxContour(e.f, "MpgS", p.contour);
    p.Clamp();
    return made;
}

LayerEffect::ptr_t readColorOverlay(const EffectFields& e)
{
    ColorOverlay* overlay = new ColorOverlay();
    LayerEffect::ptr_t made(overlay);
    overlay->params.combiner = fxCombiner(e.f, "Md  ", "Opct");
    fxColor(e.f, "Clr ", overlay->params.color, e.profile);
    return made;
}

LayerEffect::ptr_t readStroke(const EffectFields& e)
{
    ColorStroke* stroke = new ColorStroke();
    LayerEffect::ptr_t made(stroke);
    ColorStroke::EffectParams& p = stroke->params;
    p.combiner = fxCombiner(e.f, "Md  ", "Opct");
    fxColor(e.f, "Clr ", p.color, e.profile);
    if (fxEnum(e.f, "PntT", "FrFl") == "GrFl")
        fxGradientColor(e.f, p.color, e.profile);
    const DataNode::ptr style = e.f.Container("Styl")->Data("FStl");
    if (fxPresent(*style)) {
        const QByteArray s = style->Value(0).toByteArray();
        p.position = s == "InsF" ? 0 : s == "OutF" ? 2 : 1;
    }
    fxSetWhole(e.f, "Sz  ", "#Pxl", 0, 200, p.size);
    p.Clamp();
    return made;
}

// The effect of kind k of ReadEffectObject's list.
LayerEffect::ptr_t readEffectOfKind(int kind, const EffectFields& e)
{
    switch (kind) {
    case 0:
        return readEdgeEffect<OuterGlow>(e, &OuterGlow::EffectParams::spread);
    case 1:
        return readEdgeEffect<InnerGlow>(e, &InnerGlow::EffectParams::choke);
    case 2:
        return readEmboss(e);
    case 3:
        return readEdgeEffect<DropShadow>(e, &DropShadow::EffectParams::spread);
    case 4:
        return readEdgeEffect<InnerShadow>(e, &InnerShadow::EffectParams::choke);
    case 5:
        return readSatin(e);
    case 6:
        return readColorOverlay(e);
    default:
        return readStroke(e);
    }
}

} // namespace

void PsdFileStruct::ReadEffectObject(Layer& layer, const ContainerNode::ptr& node)
{
    if (!node)
        return;
    const QByteArray& name = node->m_name;
    const char* const kinds[] = {"OrGl", "IrGl", "ebbl", "DrSh", "IrSh", "ChFX", "SoFi", "FrFX"};
    int kind = -1;
    for (int k = 0; k < 8; ++k)
        if (KeyEquals(name, kinds[k]))
            kind = k;
    if (kind < 0)
        return;
    ContainerNode::ptr fieldsNode = node->Container(name);
    // The shadows, overlay and stroke also arrive as class nodes (list
    // elements), whose items are their own.
    if (!fxPresent(*fieldsNode) && kind >= 3 && kind != 5)
        fieldsNode = node;
    const ContainerNode& f = *fieldsNode;
    const DataNode::ptr enab = f.Data("enab");
    if (!fxPresent(*enab))
        return;
    const bool enabled = enab->Value(0).toBool();
    if (!enabled) {
        const DataNode::ptr present = f.Data("present");
        if (!fxPresent(*present) || !present->Value(0).toBool())
            return;
    }
    const EffectFields fields{f, documentProfile, roundedGlobal(globalAngle), roundedGlobal(globalAltitude)};
    const LayerEffect::ptr_t made = readEffectOfKind(kind, fields);
    made->SetDisabled(!enabled);
    layer.InsertEffect(made, -1);
}

void PsdFileStruct::ReadOldEffects(const ContainerNode::ptr& tree, uint32_t length)
{
    const int64_t start = Pos();
    const int64_t end = start + int64_t(length);
    const auto fixed = [this] { return double(int32_t(ReadU32())) / 65536.0; };
    const auto data = [](ContainerNode& c, const char* name, const QVariant& value) {
        c.AddData(DataNode::Create(QByteArray(name), value));
    };
    const auto color = [this](ContainerNode& c, const char* name) {
        ReadU16();
        const int64_t at = Pos();
        ContainerNode::ptr node = ContainerNode::Create(QByteArray(name));
        if (notePlaces)
            node->SetAttribute("At", qlonglong(at));
        ReadColorComponents(node);
        // Colour modes without components leave their eight bytes unread.
        Seek(at + 8);
        c.AddContainer(node);
    };
    const auto blendKey = [this, &data](ContainerNode& c, const char* name) {
        if (ReadU32() == fourCC("8BIM"))
            data(c, name, uint32_t(ReadU32()));
    };
    try {
        if (length >= 4) {
            ReadU16();
            const uint32_t count = ReadU16();
            for (uint32_t i = 0; i < count && Pos() + 12 <= end; ++i) {
                // Each record is found by the size of the one before it,
                // whatever that one's signature: one of four characters
                // other than "8BIM" is passed over with a word and the
                // records after it are read; bytes that are no record end
                // the walk.
                const int64_t at = Pos();
                const uint32_t signature = ReadU32();
                const uint32_t key = ReadU32();
                const uint32_t size = ReadU32();
                const int64_t body = Pos();
                if (body + int64_t(size) > end ||
                    (signature != fourCC("8BIM") && (!IsPrintableKey(signature) || !IsPrintableKey(key))))
                    break;
                if (signature != fourCC("8BIM")) {
                    warnDamaged("layer effects",
                                QStringLiteral("the old effects block (\"lrFX\") holds its record %1 (\"%2\") at "
                                               "byte %3 under the signature \"%4\", where the format has \"8BIM\" "
                                               "(its %5 are passed over)")
                                    .arg(i + 1)
                                    .arg(fourCCText(key), Count(at), fourCCText(signature),
                                         countOf(size, "byte", "bytes")));
                    Seek(body + int64_t(size));
                    continue;
                }
                ContainerNode::ptr record = ContainerNode::Create(fourCCBytes(key));
                ContainerNode& r = *record;
                data(r, "Size", size);
                switch (key) {
                case fourCC("cmnS"):
                    data(r, "Version", uint32_t(ReadU32()));
                    data(r, "Visible", int(ReadU8()));
                    ReadU16();
                    break;
                case fourCC("dsdw"):
                case fourCC("isdw"):
                    data(r, "Version", uint32_t(ReadU32()));
                    data(r, "Blur", fixed());
                    data(r, "Intensity", fixed());
                    data(r, "Angle", fixed());
                    data(r, "Distance", fixed());
                    color(r, "Color");
                    blendKey(r, "BlendMode");
                    data(r, "Enabled", int(ReadU8()));
                    data(r, "UseAngleInAllEffects", int(ReadU8()));
                    data(r, "Opacity", int(ReadU8()));
                    if (size >= 42)
                        color(r, "NativeColor");
                    break;
                case fourCC("oglw"):
                case fourCC("iglw"):
                    data(r, "Version", uint32_t(ReadU32()));
                    data(r, "Blur", fixed());
                    data(r, "Intensity", fixed());
                    color(r, "Color");
                    blendKey(r, "BlendMode");
                    data(r, "Enabled", int(ReadU8()));
                    data(r, "Opacity", int(ReadU8()));
                    if (size >= 33) {
                        if (key == fourCC("iglw"))
                            data(r, "Invert", int(ReadU8()));
                        color(r, "NativeColor");
                    }
                    break;
                case fourCC("bevl"):
                    data(r, "Version", uint32_t(ReadU32()));
                    data(r, "Angle", fixed());
                    data(r, "Strength", fixed());
                    data(r, "Blur", fixed());
                    blendKey(r, "HighlightBlendMode");
                    blendKey(r, "ShadowBlendMode");
                    color(r, "HighlightColor");
                    color(r, "ShadowColor");
                    data(r, "BevelStyle", int(ReadU8()));
                    data(r, "HightlightOpacity", int(ReadU8()));
                    data(r, "ShadowOpacity", int(ReadU8()));
                    data(r, "Enabled", int(ReadU8()));
                    data(r, "UseAngleInAllEffects", int(ReadU8()));
                    data(r, "UpOrDown", int(ReadU8()));
                    if (size >= 59) {
                        color(r, "RealHighlightColor");
                        color(r, "RealShadowColor");
                    }
                    break;
                case fourCC("sofi"):
                    data(r, "Version", uint32_t(ReadU32()));
                    blendKey(r, "BlendMode");
                    color(r, "Color");
                    data(r, "Opacity", int(ReadU8()));
                    data(r, "Enabled", int(ReadU8()));
                    color(r, "NativeColor");
                    break;
                default:
                    Seek(body + int64_t(size));
                    continue;
                }
                // A record whose fields run past the block is dropped; the
                // next record is read from the end of this one's size,
                // however many bytes its fields took.
                if (Pos() > end)
                    break;
                Seek(body + int64_t(size));
                tree->AddContainer(record);
            }
        }
    } catch (const FileFormatError&) {
        // A short block keeps the records read before the damage.
    }
    Seek(end);
}

namespace {

// The fields of one record of the old effects block, read as the effects'
// parameters: numbers, blend modes and opacities, colours in the
// document's profile, angles (the global one where the record uses it).
class OldEffectRecord {
public:
    OldEffectRecord(const ContainerNode& record, const CMM::cProfile::ptr_t& profile, float globalAngle)
        : fields(record), m_profile(profile), m_globalAngle(globalAngle)
    {
    }

    bool number(const char* name, double& value) const
    {
        const DataNode::ptr v = fields.Data(name);
        if (!fxPresent(*v))
            return false;
        value = v->Value(0).toDouble();
        return true;
    }

    LayerCombiner::ptr_t combiner(const char* modeName, const char* opacityName, double opacityScale) const
    {
        LayerCombiner::ptr_t combiner(new LayerCombiner());
        const DataNode::ptr mode = fields.Data(modeName);
        if (fxPresent(*mode))
            combiner->SetMode(PsdBlendModeFromSignature(mode->Value(0).toUInt()));
        double v = 0.0;
        if (number(opacityName, v))
            combiner->SetOpacity(float(v / opacityScale));
        return combiner;
    }

    void color(const char* name, DataStorage::ColorExchange& color) const
    {
        // In the document's space where the fields give none too (fxColor).
        const ContainerNode::ptr c = fields.Container(name);
        if (fxPresent(*c) && !c->m_containers.empty())
            color = ReadDescriptorColor(*c);
        TakeDocumentProfile(color, m_profile);
    }

    void angle(int& target) const
    {
        const DataNode::ptr global = fields.Data("UseAngleInAllEffects");
        double v = 0.0;
        if (fxPresent(*global) && global->Value(0).toBool())
            target = roundedGlobal(m_globalAngle);
        else if (number("Angle", v))
            target = fxAngle(v);
    }

    // A whole number of pixels from the field, held to lo..hi, into target.
    void pixels(const char* name, double scale, int lo, int hi, int& target) const
    {
        double v = 0.0;
        if (number(name, v))
            target = fxWhole(v * scale, lo, hi);
    }

    const ContainerNode& fields;

private:
    CMM::cProfile::ptr_t m_profile;
    float m_globalAngle;
};

// A drop or inner shadow ("dsdw", "isdw").
template <class Shadow>
LayerEffect::ptr_t oldShadow(const OldEffectRecord& record)
{
    Shadow* shadow = new Shadow();
    LayerEffect::ptr_t made(shadow);
    auto& p = shadow->params;
    p.combiner = record.combiner("BlendMode", "Opacity", 255.0);
    record.color("Color", p.color);
    record.angle(p.angle);
    record.pixels("Distance", 1.0, 0, 300, p.distance);
    record.pixels("Blur", 1.0, 0, 300, p.size);
    p.Clamp();
    return made;
}

// An outer or inner glow ("oglw", "iglw").
template <class Glow>
LayerEffect::ptr_t oldGlow(const OldEffectRecord& record)
{
    Glow* glow = new Glow();
    LayerEffect::ptr_t made(glow);
    auto& p = glow->params;
    p.combiner = record.combiner("BlendMode", "Opacity", 255.0);
    record.color("Color", p.color);
    record.pixels("Blur", 1.0, 0, 300, p.size);
    p.Clamp();
    return made;
}

// A bevel ("bevl"): styles 1 and 3 are embosses, 4 a pillow and 5 a stroke
// emboss, the others bevels.
LayerEffect::ptr_t oldBevel(const OldEffectRecord& record)
{
    double v = 0.0;
    const int style = record.number("BevelStyle", v) ? int(v) : 0;
    const bool embossStyle = style == 1 || style == 3 || style == 4 || style == 5;
    BaseEmboss* emboss = embossStyle ? static_cast<BaseEmboss*>(new Emboss()) : new Bevel();
    LayerEffect::ptr_t made(emboss);
    BaseEmboss::EffectParams& p = emboss->params;
    p = emboss->ResetToDefaults();
    p.style = style == 4 ? 1 : style == 5 ? 2 : 0;
    p.highlightCombiner = record.combiner("HighlightBlendMode", "HightlightOpacity", 100.0);
    p.shadowCombiner = record.combiner("ShadowBlendMode", "ShadowOpacity", 100.0);
    record.color("HighlightColor", p.highlightColor);
    record.color("ShadowColor", p.shadowColor);
    record.angle(p.angle);
    const DataNode::ptr up = record.fields.Data("UpOrDown");
    if (fxPresent(*up) && !up->Value(0).toBool())
        p.angle = fxAngle(double(p.angle) + 180.0);
    record.pixels("Blur", 2.0, 1, 200, p.size);
    p.Clamp();
    return made;
}

// A solid fill ("sofi"), a colour overlay.
LayerEffect::ptr_t oldSolidFill(const OldEffectRecord& record)
{
    ColorOverlay* overlay = new ColorOverlay();
    LayerEffect::ptr_t made(overlay);
    overlay->params.combiner = record.combiner("BlendMode", "Opacity", 255.0);
    record.color("Color", overlay->params.color);
    return made;
}

} // namespace

void PsdFileStruct::ConvertOldEffects(Layer& layer, const ContainerNode& tree)
{
    const ContainerNode::ptr common = tree.Container("cmnS");
    if (fxPresent(*common) && fxPresent(*common->Data("Visible")))
        layer.SetEffectsDisabled(!common->Data("Visible")->Value(0).toBool());
    for (const char* key : {"dsdw", "isdw", "oglw", "iglw", "bevl", "sofi"}) {
        const ContainerNode::ptr found = tree.Container(key);
        if (!fxPresent(*found) || !fxPresent(*found->Data("Enabled")))
            continue;
        const OldEffectRecord record(*found, documentProfile, globalAngle);
        LayerEffect::ptr_t made;
        if (KeyEquals(key, "dsdw"))
            made = oldShadow<DropShadow>(record);
        else if (KeyEquals(key, "isdw"))
            made = oldShadow<InnerShadow>(record);
        else if (KeyEquals(key, "oglw"))
            made = oldGlow<OuterGlow>(record);
        else if (KeyEquals(key, "iglw"))
            made = oldGlow<InnerGlow>(record);
        else if (KeyEquals(key, "bevl"))
            made = oldBevel(record);
        else
            made = oldSolidFill(record);
        made->SetDisabled(!found->Data("Enabled")->Value(0).toBool());
        layer.InsertEffect(made, -1);
    }
}

} // namespace Pelor::Document::FileFormat
