// The layer-effects descriptor of a layer as a node tree, and the contour
// object both ways.

#include "fileformat/psd/PsdEffects.h"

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
#include "fileformat/psd/PsdDescriptorValues.h"
#include "fileformat/psd/PsdKeys.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document::FileFormat {

namespace {

// Turns a layer's effects into the node tree of a PSD descriptor, and a contour into its shape
// object. BuildEffectsDescriptor groups the effects by type, picks a key for each group and hands
// an empty class container to the matching fill function. The fillers set the parameters through
// the small fx helpers, which wrap a value as a typed data node, a unit, an enum, a colour or a
// contour. No bytes are written here: the result is what hangs below the caller's root.
template <size_t N>
ContainerNode::ptr fxContainer(const QByteArray& name, const char (&type)[N])
{
    ContainerNode::ptr c = ContainerNode::Create(name);
    c->SetAttribute("Type", fourCC(type));
    return c;
}

template <size_t N>
void fxData(ContainerNode& parent, const char* key, const char (&type)[N], const QVariant& value)
{
    DataNode::ptr node = DataNode::Create(QByteArray(key), value);
    node->SetAttribute("Type", fourCC(type));
    parent.AddData(node);
}

void fxBool(ContainerNode& parent, const char* key, bool value) { fxData(parent, key, "bool", value); }

// A unit value takes two levels: a container named by the item key with type UntF, and in it one
// data node named by the unit. An angle of 120 becomes lagl > #Ang = 120.
void fxUnit(ContainerNode& parent, const char* key, const char* unit, const QVariant& value)
{
    ContainerNode::ptr c = fxContainer(key, "UntF");
    c->AddData(DataNode::Create(QByteArray(unit), value));
    parent.AddContainer(c);
}

void fxEnum(ContainerNode& parent, const char* key, const char* type, const QByteArray& value)
{
    ContainerNode::ptr c = fxContainer(key, "enum");
    c->AddData(DataNode::Create(QByteArray(type), value));
    parent.AddContainer(c);
}

void fxColor(ContainerNode& parent, const char* key, const DataStorage::ColorExchange& color)
{
    parent.AddContainer(WriteDescriptorColor(QByteArray(key), color));
}

// A linear contour leaves no item at all, so in the tree the absence of the key is what stands for
// linear.
void fxContour(ContainerNode& parent, const char* key, const EffectContour& contour)
{
    if (contour.IsLinear())
        return;
    ContainerNode::ptr c = fxContainer(key, "Objc");
    WriteDescriptorContour(*c, contour);
    parent.AddContainer(c);
}

// The opacity in percent as the double product of the widened value.
double fxPercent(const LayerCombiner::ptr_t& combiner) { return double(combiner ? combiner->Opacity() : 1.0f) * 100.0; }

QByteArray fxBlendKey(const LayerCombiner::ptr_t& combiner)
{
    return PsdBlendModeToKey(combiner ? combiner->Mode() : 2);
}

// The emboss family's opacities: whole percents, halves away from zero.
int fxRoundedPercent(const LayerCombiner::ptr_t& combiner)
{
    const float p = (combiner ? combiner->Opacity() : 1.0f) * 100.0f;
    const float r = p >= 0.0f ? p + 0.5f : p - 0.5f;
    // NaN is the one value unequal to itself and becomes 0, since converting it to int is
    // undefined. The upper bound is the largest float below 2^31, as 2^31 itself does not fit an
    // int. For an opacity of 0.125, p is 12.5, r is 13.0 and the result is 13.
    return r != r ? 0 : int(std::clamp(r, -2147483648.0f, 2147483520.0f));
}

// The fillers call this for the items common to all effects. A disabled effect is still written
// with its full parameters; just enab tells it apart from an enabled one.
void fxHead(ContainerNode& c, const LayerEffect& effect)
{
    fxBool(c, "enab", !effect.disabled);
    fxBool(c, "present", true);
    fxBool(c, "showInDialog", true);
}

void fillDropShadow(ContainerNode& c, const DropShadow& e)
{
    const DropShadow::EffectParams& p = e.params;
    fxHead(c, e);
    fxBool(c, "uglg", false);
    // Whether the layer knocks the shadow out, as the reader reads it: an
    // edit of it alone changes what a save writes.
    fxBool(c, "layerConceals", p.layerKnocks);
    fxEnum(c, "Md  ", "BlnM", fxBlendKey(p.combiner));
    fxColor(c, "Clr ", p.color);
    // fxPercent does not round, so the float's own error stays: an opacity of 0.3f goes in as
    // about 30.0000012, where the emboss items would hold 30.
    fxUnit(c, "Opct", "#Prc", fxPercent(p.combiner));
    fxUnit(c, "lagl", "#Ang", p.angle);
    fxUnit(c, "Dstn", "#Pxl", p.distance);
    fxUnit(c, "Ckmt", "#Pxl", p.spread);
    fxUnit(c, "blur", "#Pxl", p.size);
    fxUnit(c, "Nose", "#Prc", p.contour.noise);
    fxBool(c, "AntA", p.contour.antialias);
    fxContour(c, "TrnS", p.contour);
}

// Carries the same items as the drop shadow except layerConceals, and puts the choke where the
// drop shadow has its spread, under Ckmt.
void fillInnerShadow(ContainerNode& c, const InnerShadow& e)
{
    const InnerShadow::EffectParams& p = e.params;
    fxHead(c, e);
    fxBool(c, "uglg", false);
    fxEnum(c, "Md  ", "BlnM", fxBlendKey(p.combiner));
    fxColor(c, "Clr ", p.color);
    fxUnit(c, "Opct", "#Prc", fxPercent(p.combiner));
    fxUnit(c, "lagl", "#Ang", p.angle);
    fxUnit(c, "Dstn", "#Pxl", p.distance);
    fxUnit(c, "Ckmt", "#Pxl", p.choke);
    fxUnit(c, "blur", "#Pxl", p.size);
    fxUnit(c, "Nose", "#Prc", p.contour.noise);
    fxBool(c, "AntA", p.contour.antialias);
    fxContour(c, "TrnS", p.contour);
}

void fillColorOverlay(ContainerNode& c, const ColorOverlay& e)
{
    fxHead(c, e);
    fxEnum(c, "Md  ", "BlnM", fxBlendKey(e.params.combiner));
    fxColor(c, "Clr ", e.params.color);
    fxUnit(c, "Opct", "#Prc", fxPercent(e.params.combiner));
}

void fillStroke(ContainerNode& c, const ColorStroke& e)
{
    const ColorStroke::EffectParams& p = e.params;
    fxHead(c, e);
    fxBool(c, "overprint", false);
    fxEnum(c, "Md  ", "BlnM", fxBlendKey(p.combiner));
    fxColor(c, "Clr ", p.color);
    fxUnit(c, "Opct", "#Prc", fxPercent(p.combiner));
    // Positions 1 and 2 have codes of their own; 0 and any other value fall to InsF, so the item
    // is never left out.
    fxEnum(c, "Styl", "FStl", p.position == 1 ? "CtrF" : p.position == 2 ? "OutF" : "InsF");
    fxEnum(c, "PntT", "FrFl", "SClr");
    fxUnit(c, "Sz  ", "#Pxl", p.size);
}

// Outer and inner glow share their items; `edge` is the spread or choke.
void fillGlow(ContainerNode& c, const LayerEffect& e, const LayerCombiner::ptr_t& combiner,
              const DataStorage::ColorExchange& color, int edge, int size, int range, const EffectContour& contour)
{
    fxHead(c, e);
    fxEnum(c, "Md  ", "BlnM", fxBlendKey(combiner));
    fxColor(c, "Clr ", color);
    fxUnit(c, "Opct", "#Prc", fxPercent(combiner));
    fxUnit(c, "Ckmt", "#Pxl", edge);
    fxUnit(c, "blur", "#Pxl", size);
    fxUnit(c, "Inpr", "#Prc", range);
    fxUnit(c, "Nose", "#Prc", contour.noise);
    fxBool(c, "AntA", contour.antialias);
    fxContour(c, "TrnS", contour);
}

void fillSatin(ContainerNode& c, const Satin& e)
{
    const Satin::EffectParams& p = e.params;
    fxHead(c, e);
    fxBool(c, "Invr", p.invert);
    fxEnum(c, "Md  ", "BlnM", fxBlendKey(p.combiner));
    fxColor(c, "Clr ", p.color);
    fxUnit(c, "Opct", "#Prc", fxPercent(p.combiner));
    fxUnit(c, "lagl", "#Ang", p.angle);
    fxUnit(c, "Dstn", "#Pxl", p.distance);
    fxUnit(c, "blur", "#Pxl", p.size);
    fxBool(c, "AntA", p.contour.antialias);
    fxContour(c, "MpgS", p.contour);
}

void fillEmboss(ContainerNode& c, const BaseEmboss& e)
{
    const BaseEmboss::EffectParams& p = e.params;
    const int type = e.EffectType();
    // An emboss of another style is that style; the technique goes with
    // every kind.
    const char* const emboss = p.style == 1 ? "PlEb" : p.style == 2 ? "strokeEmboss" : "Embs";
    // The effect's own type decides first: a bevel is InrB and a scarf OtrB whatever p.style says.
    // The style counts just for the remaining type, so an emboss of style 2 is strokeEmboss and
    // one of style 0 is Embs.
    fxEnum(c, "bvlS", "BESl", type == LayerEffect::BevelType ? "InrB" : type == LayerEffect::ScarfType ? "OtrB" : emboss);
    fxEnum(c, "bvlT", "bvlT", p.technique == 1 ? "PrBL" : p.technique == 2 ? "Slmt" : "SfBL");
    fxHead(c, e);
    fxBool(c, "uglg", false);
    fxBool(c, "antialiasGloss", false);
    fxBool(c, "useShape", false);
    fxBool(c, "useTexture", false);
    fxEnum(c, "hglM", "BlnM", fxBlendKey(p.highlightCombiner));
    fxColor(c, "hglC", p.highlightColor);
    // Highlight and shadow have a combiner each. Their opacities go through the rounding helper,
    // so these items get whole ints where the other effects pass doubles.
    fxUnit(c, "hglO", "#Prc", fxRoundedPercent(p.highlightCombiner));
    fxEnum(c, "sdwM", "BlnM", fxBlendKey(p.shadowCombiner));
    fxColor(c, "sdwC", p.shadowColor);
    fxUnit(c, "sdwO", "#Prc", fxRoundedPercent(p.shadowCombiner));
    fxUnit(c, "lagl", "#Ang", p.angle);
    fxUnit(c, "Lald", "#Ang", p.altitude);
    fxEnum(c, "bvlD", "BESs", p.isUp ? "In  " : "Out ");
    fxUnit(c, "blur", "#Pxl", p.size);
    fxUnit(c, "Sftn", "#Pxl", p.smooth);
    fxUnit(c, "srgR", "#Prc", p.depth);
    fxBool(c, "antialiasGloss", p.contour.antialias);
    fxContour(c, "TrnS", p.contour);
}

// The object item `key` holding its class container of the same name.
ContainerNode::ptr fxObject(const QByteArray& key, ContainerNode::ptr& classNode)
{
    ContainerNode::ptr item = fxContainer(key, "Objc");
    classNode = fxContainer(key, "Objc");
    item->AddContainer(classNode);
    return item;
}

// Picks the filler by the object's dynamic type and serves just the four effects that have a list
// form. The others are filled at the end of BuildEffectsDescriptor; here they would leave the
// container empty.
void fillMultiEntry(ContainerNode& c, const LayerEffect& effect)
{
    if (const auto* shadow = dynamic_cast<const DropShadow*>(&effect))
        fillDropShadow(c, *shadow);
    else if (const auto* inner = dynamic_cast<const InnerShadow*>(&effect))
        fillInnerShadow(c, *inner);
    else if (const auto* overlay = dynamic_cast<const ColorOverlay*>(&effect))
        fillColorOverlay(c, *overlay);
    else if (const auto* stroke = dynamic_cast<const ColorStroke*>(&effect))
        fillStroke(c, *stroke);
}

} // namespace

void WriteDescriptorContour(ContainerNode& keyNode, const EffectContour& contour)
{
    ContainerNode::ptr shape = fxContainer("ShpC", "Objc");
    fxData(*shape, "Nm  ", "TEXT", contour.name);
    ContainerNode::ptr curve = fxContainer("Crv ", "VlLs");
    bool flags = false;
    // Flags are written for all points or for none, and a zero flag on an interior point is what
    // turns them on; the first and last point do not count. With three points, smooth {1, 0, 1}
    // sets flags and {0, 1, 1} does not. Comparing i + 1 with the size keeps an empty vector from
    // wrapping below zero.
    if (contour.smooth.size() >= 3)
        for (size_t i = 1; i + 1 < contour.points.size() && i + 1 < contour.smooth.size(); ++i)
            flags |= contour.smooth[i] == 0;
    // Maps 0..1 to whole steps of 0..255: 0.5 gives 127.5, which becomes 128.0. Values outside are
    // scaled alike and not cut, so 2.0 gives 510; the wide clamp keeps infinities finite, and NaN
    // becomes 0.
    const auto coordinate = [](float v) {
        const float p = v * 255.0f;
        const float r = p >= 0.0f ? p + 0.5f : p - 0.5f;
        return r != r ? 0.0 : double(std::trunc(std::clamp(r, -1.0e9f, 1.0e9f)));
    };
    for (size_t i = 0; i < contour.points.size(); ++i) {
        ContainerNode::ptr element = fxContainer(QByteArray::number(qulonglong(i)), "Objc");
        ContainerNode::ptr point = fxContainer("CrPt", "Objc");
        fxData(*point, "Hrzn", "doub", coordinate(contour.points[i].X));
        fxData(*point, "Vrtc", "doub", coordinate(contour.points[i].Y));
        if (flags)
            fxBool(*point, "Cnty", i < contour.smooth.size() && contour.smooth[i] != 0);
        element->AddContainer(point);
        curve->AddContainer(element);
    }
    shape->AddContainer(curve);
    keyNode.AddContainer(shape);
}

// Fills the caller's root in place and returns before touching it if there is no root or no
// effect. The tree gets its name, type and two global items first, then the effect items, and last
// their count.
void BuildEffectsDescriptor(const ContainerNode::ptr& root, const Layer& layer)
{
    if (!root || layer.CountEffects(LayerEffect::kAllPlacements) == 0)
        return;
    const std::vector<LayerEffect::ptr_t>& effects = layer.Effects();
    root->m_name = "null";
    root->SetAttribute("Type", fourCC("Objc"));
    fxBool(*root, "masterFXSwitch", !(layer.Flags() & Layer::EffectsDisabled));
    fxUnit(*root, "Scl ", "#Prc", 100.0);

    // Groups of one type each, in the order the types first occur; several
    // effects only for the types a layer may carry several of.
    bool grouped[12] = {};
    std::vector<std::vector<const LayerEffect*>> groups;
    for (size_t i = 0; i < effects.size(); ++i) {
        if (!effects[i])
            continue;
        const int type = effects[i]->EffectType();
        // The range check must come before the lookup, as grouped has just the slots 0 to 11. A
        // type already grouped is passed over, so of a type that allows one instance the first
        // effect is the one kept.
        if (type < 0 || type > 11 || grouped[type])
            continue;
        grouped[type] = true;
        std::vector<const LayerEffect*> group{effects[i].get()};
        // Later effects of the same type join in layer order. If strokes may repeat, then stroke
        // A, shadow, stroke B gives the groups {A, B} and {shadow}.
        if (LayerEffect::IsMultiInstanceType(type))
            for (size_t j = i + 1; j < effects.size(); ++j)
                if (effects[j] && effects[j]->EffectType() == type)
                    group.push_back(effects[j].get());
        groups.push_back(std::move(group));
    }

    int entries = 0;
    bool embossMark = false;
    for (const std::vector<const LayerEffect*>& group : groups) {
        const LayerEffect& first = *group.front();
        const int type = first.EffectType();
        const char* key = nullptr;
        const char* listKey = nullptr;
        // A type without a key here is skipped and not counted. Four types also have a list key
        // for the case of several effects. Bevel, emboss and scarf share ebbl, so their groups
        // compete for one key.
        switch (type) {
        case LayerEffect::DropShadowType: key = "DrSh", listKey = "dropShadowMulti"; break;
        case LayerEffect::InnerShadowType: key = "IrSh", listKey = "innerShadowMulti"; break;
        case LayerEffect::ColorOverlayType: key = "SoFi", listKey = "solidFillMulti"; break;
        case LayerEffect::ColorStrokeType: key = "FrFX", listKey = "frameFXMulti"; break;
        case LayerEffect::OuterGlowType: key = "OrGl"; break;
        case LayerEffect::InnerGlowType: key = "IrGl"; break;
        case LayerEffect::SatinType: key = "ChFX"; break;
        case LayerEffect::BevelType:
        case LayerEffect::EmbossType:
        case LayerEffect::ScarfType: key = "ebbl"; break;
        default: break;
        }
        if (!key)
            continue;
        if (listKey) {
            entries += int(group.size());
            ContainerNode::ptr classNode;
            if (group.size() == 1) {
                ContainerNode::ptr item = fxObject(key, classNode);
                fillMultiEntry(*classNode, first);
                root->AddContainer(item);
                continue;
            }
            // Element "0" holds the last effect of the layer.
            ContainerNode::ptr list = fxContainer(listKey, "VlLs");
            for (size_t k = 0; k < group.size(); ++k) {
                ContainerNode::ptr element = fxContainer(QByteArray::number(qulonglong(k)), "Objc");
                classNode = fxContainer(key, "Objc");
                element->AddContainer(classNode);
                // The index runs backwards: with three effects, k = 0 takes group[2] and k = 2
                // takes group[0].
                fillMultiEntry(*classNode, *group[group.size() - 1 - k]);
                list->AddContainer(element);
            }
            root->AddContainer(list);
            continue;
        }
        if (type == LayerEffect::EmbossType || type == LayerEffect::ScarfType) {
            // A bevel or emboss already written wins.
            if (embossMark)
                continue;
            embossMark = type == LayerEffect::EmbossType;
        } else if (type == LayerEffect::BevelType) {
            embossMark = true;
        }
        ContainerNode::ptr classNode;
        // The item joins root while its inner container is still empty. classNode points to that
        // same inner container, so what the fillers add below ends up in the tree.
        root->AddContainer(fxObject(key, classNode));
        ++entries;
        if (const auto* outer = dynamic_cast<const OuterGlow*>(&first)) {
            const OuterGlow::EffectParams& p = outer->params;
            fillGlow(*classNode, first, p.combiner, p.color, p.spread, p.size, p.range, p.contour);
        } else if (const auto* inner = dynamic_cast<const InnerGlow*>(&first)) {
            const InnerGlow::EffectParams& p = inner->params;
            fillGlow(*classNode, first, p.combiner, p.color, p.choke, p.size, p.range, p.contour);
        } else if (const auto* satin = dynamic_cast<const Satin*>(&first)) {
            fillSatin(*classNode, *satin);
        } else if (const auto* emboss = dynamic_cast<const BaseEmboss*>(&first)) {
            fillEmboss(*classNode, *emboss);
        }
    }
    // Each effect in a list counts by itself and a plain object counts once. Disabled effects are
    // included; groups that were passed over are not.
    fxData(*root, "numModifyingFX", "long", entries);
}

} // namespace Pelor::Document::FileFormat
