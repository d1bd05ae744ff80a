// Colour, gradient and stroke-style descriptor values, both ways.

#include "fileformat/psd/PsdDescriptorValues.h"

#include "app/CountWords.h"
#include "cmm/manager/ManagerProfile.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/psd/PsdKeys.h"
#include "fileformat/psd/PsdLayerRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace Pelor::Document::FileFormat {

namespace {

using DataStorage::ColorExchange;
using DataStorage::GradientData;

template <size_t N>
DataNode::ptr item(const char* name, const char (&type)[N], const QVariant& value)
{
    DataNode::ptr node = DataNode::Create(QByteArray(name), value);
    node->SetAttribute("Type", fourCC(type));
    return node;
}

template <size_t N>
ContainerNode::ptr node(const QByteArray& name, const char (&type)[N])
{
    ContainerNode::ptr c = ContainerNode::Create(name);
    c->SetAttribute("Type", fourCC(type));
    return c;
}

// A unit float: the key node holding one value named by its unit.
ContainerNode::ptr unitFloat(const char* key, const char* unit, double value)
{
    ContainerNode::ptr c = node(key, "UntF");
    c->AddData(DataNode::Create(QByteArray(unit), value));
    return c;
}

ContainerNode::ptr enumeration(const char* key, const char* type, const QByteArray& value)
{
    ContainerNode::ptr c = node(key, "enum");
    c->AddData(DataNode::Create(QByteArray(type), value));
    return c;
}

// Whether a looked-up node holds anything.
bool present(const DataNode& n) { return !n.IsEmpty(); }
bool present(const ContainerNode& n) { return !n.IsEmpty(); }

// The unit float's value when the key node holds that unit.
bool unitValue(const ContainerNode& parent, const char* key, const char* unit, double& value)
{
    const DataNode::ptr v = parent.Container(key)->Data(unit);
    if (!present(*v))
        return false;
    value = v->Value(0).toDouble();
    return true;
}

struct ColorClass {
    const char* name;
    int kind;
    int channels;
    const char* keys[4];
};

// In the order the reader tries them.
constexpr ColorClass kColorClasses[] = {
    {"RGBC", 2, 3, {"Rd  ", "Grn ", "Bl  "}},
    {"LbCl", 4, 3, {"Lmnc", "A   ", "B   "}},
    {"CMYC", 3, 4, {"Cyn ", "Mgnt", "Ylw ", "Blck"}},
    {"Grsc", 1, 1, {"Gry "}},
};

// Descriptor value to channel value and back, per kind and channel. A gray
// is given as ink in percent (100 is black), as the editor writes it and
// draws it; the gray channel is a lightness.
double toChannel(int kind, int k, double v)
{
    switch (kind) {
    case 1: return 1.0 - v / 100.0;
    case 2: return v / 255.0;
    case 4: return k == 0 ? v / 100.0 : (v + 128.0) / 255.0;
    default: return v / 100.0;
    }
}

double fromChannel(int kind, int k, double v)
{
    switch (kind) {
    case 1: return (1.0 - v) * 100.0;
    case 2: return v * 255.0;
    case 4: return k == 0 ? v * 100.0 : v * 255.0 - 128.0;
    default: return v * 100.0;
    }
}

int roundToInt(double v)
{
    const double r = std::round(v);
    return r != r ? 0 : int(std::clamp(r, -2147483648.0, 2147483647.0));
}

const char* const kGradientTypes[] = {"Lnr ", "Rdl ", "Angl", "Rflc", "Dmnd"};

// HSB (hue in degrees, saturation and brightness in percent) and RGB
// fractions, both ways, in double precision.
void hsbToRgb(double h, double s, double b, double rgb[3])
{
    s = std::clamp(s / 100.0, 0.0, 1.0);
    b = std::clamp(b / 100.0, 0.0, 1.0);
    h = std::fmod(h, 360.0);
    if (h < 0)
        h += 360.0;
    const double sector = h / 60.0;
    const int i = std::min(int(sector), 5);
    const double f = sector - i, p = b * (1 - s), q = b * (1 - s * f), t = b * (1 - s * (1 - f));
    const double table[6][3] = {{b, t, p}, {q, b, p}, {p, b, t}, {p, q, b}, {t, p, b}, {b, p, q}};
    for (int k = 0; k < 3; ++k)
        rgb[k] = table[i][k];
}


// An HSB colour object ("HSBC": hue as an angle, saturation and brightness
// in percent, of the document's RGB), as RGB; items it lacks count 0.
bool readHsbColour(const ContainerNode& keyNode, ColorExchange& colour)
{
    const ContainerNode::ptr object = keyNode.Container("HSBC");
    if (!present(*object))
        return false;
    const auto value = [&](const char* key) {
        DataNode::ptr v = object->Data(key);
        if (!present(*v))
            v = object->Container(key)->Data(0);
        const double d = v && present(*v) ? v->Value(0).toDouble() : 0.0;
        return std::isfinite(d) ? d : 0.0;
    };
    double rgb[3];
    hsbToRgb(value("H   "), value("Strt"), value("Brgh"), rgb);
    colour = ColorExchange(DataStorage::ColorSpace_RGB);
    for (int k = 0; k < 3; ++k)
        colour.values[k] = float(rgb[k]);
    colour.values[3] = 1.0f;
    return true;
}

} // namespace

ColorExchange ReadDescriptorColor(const ContainerNode& keyNode)
{
    for (const ColorClass& c : kColorClasses) {
        const ContainerNode::ptr object = keyNode.Container(c.name);
        if (!present(*object))
            continue;
        ColorExchange color(c.kind);
        for (int k = 0; k < 5; ++k)
            color.values[k] = 0.0f;
        // Newer files give RGB as fractions of 1 under their own keys.
        static constexpr const char* kFloatKeys[] = {"redFloat", "greenFloat", "blueFloat"};
        const bool fractions = c.kind == 2 && !present(*object->Data(c.keys[0])) &&
                               present(*object->Data(kFloatKeys[0]));
        // A value that is no finite number as a float (a damaged
        // descriptor's) stays 0, as a native colour record's does: the
        // document holds no colour that its own file would not give back.
        for (int k = 0; k < c.channels; ++k) {
            const DataNode::ptr v = object->Data(fractions ? kFloatKeys[k] : c.keys[k]);
            if (!present(*v))
                continue;
            const float value =
                float(fractions ? v->Value(0).toDouble() : toChannel(c.kind, k, v->Value(0).toDouble()));
            if (std::isfinite(value))
                color.values[k] = value;
        }
        color.values[c.channels] = 1.0f;
        return color;
    }
    ColorExchange hsb;
    if (readHsbColour(keyNode, hsb))
        return hsb;
    return ColorExchange::fromQColor(Qt::black);
}

ContainerNode::ptr WriteDescriptorColor(const QByteArray& key, const ColorExchange& color)
{
    ContainerNode::ptr keyNode = node(key, "Objc");
    for (const ColorClass& c : kColorClasses) {
        if (c.kind != color.colorSpace)
            continue;
        ContainerNode::ptr object = node(c.name, "Objc");
        for (int k = 0; k < c.channels; ++k)
            object->AddData(item(c.keys[k], "doub", fromChannel(c.kind, k, double(color.values[k]))));
        keyNode->AddContainer(object);
    }
    return keyNode;
}

void TakeDocumentProfile(ColorExchange& colour, const CMM::cProfile::ptr_t& profile)
{
    if (!profile)
        return;
    const int model = DataStorage::colorModelOf(profile->colorSpace);
    if (!colour.profile && colour.colorSpace == model && model >= DataStorage::ColorSpace_Gray &&
        model <= DataStorage::ColorSpace_LAB)
        colour.profile = profile;
}

void TakeDocumentProfile(ShapesFill& fill, ShapesStroke& stroke, const CMM::cProfile::ptr_t& profile)
{
    TakeDocumentProfile(fill.color, profile);
    TakeDocumentProfile(stroke.color, profile);
    for (GradientData::Point& point : fill.gradient.points)
        TakeDocumentProfile(point.color, profile);
}

void ReadSolidColorFill(ShapesFill& fill, const ContainerNode& root)
{
    const ContainerNode::ptr colour = root.ContainerByPath("/null/Clr ");
    if (present(*colour))
        fill.color = ReadDescriptorColor(*colour);
}

namespace {

// Locations run from 0 to 4096 over the ramp, whatever the smoothness
// ("Intr", the other 4096 of a gradient object) says.
constexpr int kLocationScale = 4096;

// Where a gradient's stops lie and what they hold, as the descriptor gives
// them: colours and opacities by location, and the largest location (the
// scale, raised to the last stop).
struct StoredStops {
    std::map<int, ColorExchange> colours;
    std::map<int, double> opacities;
    int max = kLocationScale;
    // The entries of the colour list, read or not.
    size_t colourEntries = 0;
};

// Holds what is read to its range and notes, in words, what was not.
class StopReader {
public:
    explicit StopReader(QStringList* damage) : m_damage(damage) {}

    void note(const QString& text) const
    {
        if (m_damage)
            *m_damage << text;
    }

    // Locations and the scale maximum are whole numbers from 0 up: others
    // (negative, not finite, past 32 bits) are held to those bounds.
    bool inRange(double d, const char* what, int& held) const
    {
        if (d >= 0.0 && d <= 2147483647.0)
            return true;
        held = d > 0.0 ? 2147483647 : 0;
        note(QStringLiteral("its %1 %2 is read as %3").arg(QLatin1String(what), QString::number(d, 'g', 12)).arg(held));
        return false;
    }

    int location(const DataNode& value, const char* what) const
    {
        int at = 0;
        return inRange(value.Value(0).toDouble(), what, at) ? value.Value(0).toInt() : at;
    }

    // "Intr" is the smoothness, 0 to 4096 for none to the editor's most,
    // which blends halfway between the straight ramp and the smooth step:
    // 0 to 50 of GradientData's smoothness. Without it the smoothness stays.
    void smoothness(const ContainerNode& object, GradientData& gradient) const
    {
        const DataNode::ptr stored = object.Data("Intr");
        if (!present(*stored))
            return;
        const double d = stored->Value(0).toDouble();
        const double held = d != d ? double(kLocationScale) : std::clamp(d, 0.0, double(kLocationScale));
        if (held != d)
            note(QStringLiteral("its smoothness %1 is read as %2").arg(QString::number(d, 'g', 12)).arg(held));
        gradient.smooth = int32_t(std::lround(held * 50.0 / double(kLocationScale)));
    }

    // A percentage: one that is not a number takes the default (opaque),
    // others are held to 0..100.
    double opacity(double value, int at) const
    {
        if (value >= 0.0 && value <= 100.0)
            return value;
        const double held = value != value ? 100.0 : std::clamp(value, 0.0, 100.0);
        note(QStringLiteral("its opacity stop at %1 is %2 % (read as %3 %)")
                 .arg(at)
                 .arg(QString::number(value))
                 .arg(QString::number(held)));
        return held;
    }

private:
    QStringList* m_damage;
};

void readColourStops(const ContainerNode& object, const StopReader& reader, StoredStops& stops)
{
    // The list is held while its items are walked (a lookup's result is a
    // temporary).
    const ContainerNode::ptr colourList = object.Container("Clrs");
    for (const ContainerNode::ptr& entry : colourList->m_containers) {
        const ContainerNode::ptr stop = entry->Container("Clrt");
        const DataNode::ptr stored = stop->Data("Lctn");
        if (!present(*stored))
            continue;
        const int at = reader.location(*stored, "colour stop location");
        stops.max = std::max(stops.max, at);
        const ContainerNode::ptr colour = stop->Container("Clr ");
        if (present(*colour))
            stops.colours[at] = ReadDescriptorColor(*colour);
    }
    stops.colourEntries = colourList->m_containers.size();
}

void readOpacityStops(const ContainerNode& object, const StopReader& reader, StoredStops& stops)
{
    const ContainerNode::ptr opacityList = object.Container("Trns");
    for (const ContainerNode::ptr& entry : opacityList->m_containers) {
        const ContainerNode::ptr stop = entry->Container("TrnS");
        const DataNode::ptr stored = stop->Data("Lctn");
        if (!present(*stored))
            continue;
        const int at = reader.location(*stored, "opacity stop location");
        stops.max = std::max(stops.max, at);
        double opacity = 0;
        if (unitValue(*stop, "Opct", "#Prc", opacity))
            stops.opacities[at] = reader.opacity(opacity, at);
    }
}

// Fewer than two colour stops draw white to black (noted when the list
// held any), fewer than two opacity stops opaque; each list reaches from 0
// to the largest location, its end stops repeating the nearest one.
void completeStops(StoredStops& stops, const StopReader& reader)
{
    if (stops.colours.size() < 2 && stops.colourEntries > 0)
        reader.note(QStringLiteral("it holds %1 colour stops at %2 (drawn white to black)")
                        .arg(stops.colourEntries)
                        .arg(countOf(stops.colours.size(), "location", "locations")));
    if (stops.colours.size() < 2) {
        stops.colours.clear();
        stops.colours[0] = ColorExchange::fromQColor(Qt::white);
        stops.colours[stops.max] = ColorExchange::fromQColor(Qt::black);
    }
    if (!stops.colours.count(0))
        stops.colours[0] = stops.colours.begin()->second;
    if (!stops.colours.count(stops.max))
        stops.colours[stops.max] = stops.colours.rbegin()->second;
    if (stops.opacities.size() < 2) {
        stops.opacities.clear();
        stops.opacities[0] = 100;
        stops.opacities[stops.max] = 100;
    }
    if (!stops.opacities.count(0))
        stops.opacities[0] = stops.opacities.begin()->second;
    if (!stops.opacities.count(stops.max))
        stops.opacities[stops.max] = stops.opacities.rbegin()->second;
}

// One gradient point per location of either list, in order.
void placeStops(const StoredStops& stops, GradientData& gradient)
{
    std::vector<int> locations;
    for (const auto& c : stops.colours)
        locations.push_back(c.first);
    for (const auto& o : stops.opacities)
        locations.push_back(o.first);
    std::sort(locations.begin(), locations.end());
    locations.erase(std::unique(locations.begin(), locations.end()), locations.end());
    for (int at : locations) {
        GradientData::Point point;
        point.position = float(double(at) / double(stops.max));
        const auto colour = stops.colours.find(at);
        point.colorEnabled = colour != stops.colours.end();
        point.color = point.colorEnabled ? colour->second : ColorExchange::fromQColor(Qt::black);
        const auto opacity = stops.opacities.find(at);
        point.opacityEnabled = opacity != stops.opacities.end();
        point.opacity = point.opacityEnabled ? int(opacity->second) : 100;
        gradient.points.push_back(point);
    }
}

} // namespace

void ReadDescriptorGradient(GradientData& gradient, const ContainerNode& node, QStringList* damage)
{
    gradient.points.clear();
    const ContainerNode::ptr object = node.ContainerByPath("Grad/Grdn");
    if (!present(*object))
        return;
    const StopReader reader(damage);
    reader.smoothness(*object, gradient);
    StoredStops stops;
    readColourStops(*object, reader, stops);
    readOpacityStops(*object, reader, stops);
    completeStops(stops, reader);
    placeStops(stops, gradient);
}

int GradientSmoothnessWritten(const GradientData& gradient) { return std::clamp(gradient.smooth, 0, 50); }

ContainerNode::ptr WriteDescriptorGradient(const GradientData& gradient)
{
    std::map<int, const ColorExchange*> colours;
    std::map<int, int> opacities;
    for (const GradientData::Point& point : gradient.points) {
        const int at = roundToInt(double(point.position) * 4096.0);
        if (point.colorEnabled)
            colours[at] = &point.color;
        if (point.opacityEnabled)
            opacities[at] = point.opacity;
    }
    ContainerNode::ptr key = node("Grad", "Objc");
    ContainerNode::ptr object = node("Grdn", "Objc");
    object->AddData(item("Nm  ", "TEXT", QStringLiteral("Custom")));
    // The format's smoothness reaches 50 of ours (its most); more is saved
    // as that, and the save says so.
    object->AddData(item("Intr", "doub", std::round(double(GradientSmoothnessWritten(gradient)) * double(kLocationScale) / 50.0)));
    object->AddContainer(enumeration("GrdF", "GrdF", "CstS"));
    ContainerNode::ptr colourList = node("Clrs", "VlLs");
    int k = 0;
    for (const auto& [at, colour] : colours) {
        ContainerNode::ptr entry = node(QByteArray::number(k++), "Objc");
        ContainerNode::ptr stop = node("Clrt", "Objc");
        stop->AddData(item("Lctn", "long", at));
        stop->AddData(item("Mdpn", "long", 50));
        stop->AddContainer(WriteDescriptorColor("Clr ", *colour));
        stop->AddContainer(enumeration("Type", "Clry", "UsrS"));
        entry->AddContainer(stop);
        colourList->AddContainer(entry);
    }
    object->AddContainer(colourList);
    ContainerNode::ptr opacityList = node("Trns", "VlLs");
    k = 0;
    for (const auto& [at, opacity] : opacities) {
        ContainerNode::ptr entry = node(QByteArray::number(k++), "Objc");
        ContainerNode::ptr stop = node("TrnS", "Objc");
        stop->AddData(item("Lctn", "long", at));
        stop->AddData(item("Mdpn", "long", 50));
        stop->AddContainer(unitFloat("Opct", "#Prc", double(opacity)));
        entry->AddContainer(stop);
        opacityList->AddContainer(entry);
    }
    object->AddContainer(opacityList);
    key->AddContainer(object);
    return key;
}

void ReadStrokeStyle(ShapesStroke& stroke, PsdLayerRecord& record)
{
    const ContainerNode::ptr style = record.vectorStrokeTree->Container("strokeStyle");
    if (!present(*style))
        return;
    stroke.width = 1.0f;
    stroke.style = 1;
    stroke.capStyle = 0;
    stroke.joinStyle = 0;
    stroke.alignment = 0;
    stroke.opacity = 100;
    double resolution = 72.0;
    const DataNode::ptr stored = style->Data("strokeStyleResolution");
    if (present(*stored))
        resolution = stored->Value(0).toDouble();
    // A resolution that is not positive counts as 72.
    if (!(resolution > 0))
        resolution = 72.0;
    if (const DataNode::ptr v = style->Data("strokeEnabled"); present(*v))
        record.strokeEnabled = v->Value(0).toBool() ? 1 : 0;
    if (const DataNode::ptr v = style->Data("fillEnabled"); present(*v))
        record.fillEnabled = v->Value(0).toBool() ? 1 : 0;
    double value = 0;
    // Widths in points, or in pixels as editors store them for shapes; kept
    // as stored, fractions of a pixel too.
    const bool points = unitValue(*style, "strokeStyleLineWidth", "#Pnt", value);
    if (points || unitValue(*style, "strokeStyleLineWidth", "#Pxl", value)) {
        const double width = points ? resolution * value / 72.0 : value;
        stroke.width = width != width ? 0.0f : float(std::clamp(width, 0.0, 1e6));
    }
    const QByteArray cap = style->Container("strokeStyleLineCapType")->Data("strokeStyleLineCapType")->Value(0).toByteArray();
    stroke.capStyle = cap == "strokeStyleSquareCap" ? 16 : cap == "strokeStyleRoundCap" ? 32 : 0;
    const QByteArray join =
        style->Container("strokeStyleLineJoinType")->Data("strokeStyleLineJoinType")->Value(0).toByteArray();
    stroke.joinStyle = join == "strokeStyleBevelJoin" ? 64 : join == "strokeStyleRoundJoin" ? 128 : 0;
    const QByteArray alignment =
        style->Container("strokeStyleLineAlignment")->Data("strokeStyleLineAlignment")->Value(0).toByteArray();
    stroke.alignment = alignment == "strokeStyleAlignInside" ? 1 : alignment == "strokeStyleAlignOutside" ? 2 : 0;
    if (unitValue(*style, "strokeStyleOpacity", "#Prc", value))
        stroke.opacity = value != value ? 0 : int(std::clamp(std::trunc(value), -1e6, 1e6));
    const ContainerNode::ptr content = style->ContainerByPath("strokeStyleContent/solidColorLayer/Clr ");
    if (present(*content))
        stroke.color = ReadDescriptorColor(*content);

    std::vector<float> dashes;
    const ContainerNode::ptr dashSet = style->Container("strokeStyleLineDashSet");
    for (const ContainerNode::ptr& entry : dashSet->m_containers) {
        const DataNode::ptr v = entry->Data("#Nne");
        if (present(*v))
            dashes.push_back(float(std::max(v->Value(0).toDouble(), 0.001)));
    }
    if (dashes.empty())
        return;
    static const std::vector<float> kSets[] = {{4, 2}, {1, 2}, {4, 2, 1, 2}, {4, 2, 1, 2, 1, 2}};
    for (int s = 0; s < 4; ++s) {
        const std::vector<float>& set = kSets[s];
        if (set.size() == dashes.size() &&
            std::equal(set.begin(), set.end(), dashes.begin(),
                       [](float a, float b) { return std::fabs(double(a) - double(b)) < 0.01; })) {
            stroke.style = 2 + s;
            return;
        }
    }
    stroke.style = 6;
    stroke.dashes = dashes;
}

ContainerNode::ptr WriteStrokeStyle(const ShapesStroke& stroke, int fillMode, double resolution)
{
    if (!(resolution > 0))
        resolution = 72.0;
    ContainerNode::ptr style = node("strokeStyle", "Objc");
    style->AddData(item("strokeStyleVersion", "long", 2));
    style->AddData(item("strokeEnabled", "bool", stroke.mode != 0));
    style->AddData(item("fillEnabled", "bool", fillMode != 0));
    style->AddData(item("strokeStyleMiterLimit", "doub", 100.0));
    style->AddData(item("strokeStyleScaleLock", "bool", false));
    style->AddData(item("strokeStyleStrokeAdjust", "bool", false));
    style->AddData(item("strokeStyleResolution", "doub", resolution));
    // In pixels, as the editor stores shapes' strokes (readers take the
    // value as pixels whatever its unit).
    style->AddContainer(unitFloat("strokeStyleLineWidth", "#Pxl", double(stroke.width)));
    style->AddContainer(unitFloat("strokeStyleLineDashOffset", "#Pnt", 0.0));
    style->AddContainer(enumeration("strokeStyleLineCapType", "strokeStyleLineCapType",
                                    stroke.capStyle == 16   ? "strokeStyleSquareCap"
                                    : stroke.capStyle == 32 ? "strokeStyleRoundCap"
                                                            : "strokeStyleButtCap"));
    style->AddContainer(enumeration("strokeStyleLineJoinType", "strokeStyleLineJoinType",
                                    stroke.joinStyle == 64    ? "strokeStyleBevelJoin"
                                    : stroke.joinStyle == 128 ? "strokeStyleRoundJoin"
                                                              : "strokeStyleMiterJoin"));
    style->AddContainer(enumeration("strokeStyleLineAlignment", "strokeStyleLineAlignment",
                                    stroke.alignment == 1   ? "strokeStyleAlignInside"
                                    : stroke.alignment == 2 ? "strokeStyleAlignOutside"
                                                            : "strokeStyleAlignCenter"));
    std::vector<float> dashes;
    switch (stroke.style) {
    case 0:
    case 1: break;
    case 2: dashes = {4, 2}; break;
    case 3: dashes = {1, 2}; break;
    case 4: dashes = {4, 2, 1, 2}; break;
    case 5: dashes = {4, 2, 1, 2, 1, 2}; break;
    case 6:
        for (float d : stroke.dashes)
            dashes.push_back(d < 0.01f ? 0.0f : d);
        break;
    default: qCDebug(logCategory(), "Unknown Pen Style: %d", stroke.style); break;
    }
    if (!dashes.empty()) {
        ContainerNode::ptr list = node("strokeStyleLineDashSet", "VlLs");
        for (size_t k = 0; k < dashes.size(); ++k)
            list->AddContainer([&] {
                ContainerNode::ptr c = unitFloat("", "#Nne", double(dashes[k]));
                c->m_name = QByteArray::number(qulonglong(k));
                return c;
            }());
        style->AddContainer(list);
    }
    style->AddContainer(enumeration("strokeStyleBlendMode", "BlnM", "Nrml"));
    style->AddContainer(unitFloat("strokeStyleOpacity", "#Prc", double(stroke.opacity)));
    ContainerNode::ptr content = node("strokeStyleContent", "Objc");
    ContainerNode::ptr solid = node("solidColorLayer", "Objc");
    solid->AddContainer(WriteDescriptorColor("Clr ", stroke.color));
    content->AddContainer(solid);
    style->AddContainer(content);
    return style;
}

ContainerNode::ptr WriteGradientFillObject(const ShapesFill& fill)
{
    ContainerNode::ptr object = node("null", "Objc");
    if (fill.dither)
        object->AddData(item("Dthr", "bool", true));
    if (fill.reverse)
        object->AddData(item("Rvrs", "bool", true));
    if (!fill.alignWithLayer)
        object->AddData(item("Algn", "bool", false));
    const double angle = std::round(fill.angle * 100.0);
    if (angle != 0)
        object->AddContainer(unitFloat("Angl", "#Ang", angle / 100.0));
    if (fill.gradientType >= 0 && fill.gradientType <= 4) {
        object->AddContainer(enumeration("Type", "GrdT", kGradientTypes[fill.gradientType]));
    } else {
        qCDebug(logCategory(), "Unknown Gradient Type: %d", fill.gradientType);
        object->AddContainer(node("Type", "enum"));
    }
    const double scale = std::round(fill.scale * 100.0);
    if (scale != 100)
        object->AddContainer(unitFloat("Scl ", "#Prc", scale));
    if (std::round(fill.offsetX * 100000.0) != 0 || std::round(fill.offsetY * 100000.0) != 0) {
        ContainerNode::ptr offset = node("Ofst", "Objc");
        ContainerNode::ptr point = node("Pnt ", "Objc");
        point->AddContainer(unitFloat("Hrzn", "#Prc", fill.offsetX * 100.0));
        point->AddContainer(unitFloat("Vrtc", "#Prc", fill.offsetY * 100.0));
        offset->AddContainer(point);
        object->AddContainer(offset);
    }
    object->AddContainer(WriteDescriptorGradient(fill.gradient));
    return object;
}

void ReadGradientFill(ShapesFill& fill, const ContainerNode& object, QStringList* damage)
{
    fill.mode = 2;
    fill.alignWithLayer = true;
    fill.angle = 0;
    fill.scale = 1.0;
    fill.reverse = false;
    fill.dither = false;
    fill.gradientType = 0;
    fill.offsetX = fill.offsetY = 0;
    fill.wholePixelEnds = true;
    if (const DataNode::ptr v = object.Data("Algn"); present(*v))
        fill.alignWithLayer = v->Value(0).toInt() != 0;
    if (const DataNode::ptr v = object.Data("Dthr"); present(*v))
        fill.dither = v->Value(0).toInt() != 0;
    if (const DataNode::ptr v = object.Data("Rvrs"); present(*v))
        fill.reverse = v->Value(0).toInt() != 0;
    double value = 0;
    if (unitValue(object, "Angl", "#Ang", value))
        fill.angle = value;
    const QByteArray type = object.Container("Type")->Data("GrdT")->Value(0).toByteArray();
    for (int k = 0; k < 5; ++k)
        if (type == kGradientTypes[k])
            fill.gradientType = k;
    if (unitValue(object, "Scl ", "#Prc", value))
        fill.scale = value / 100.0;
    const ContainerNode::ptr point = object.ContainerByPath("Ofst/Pnt ");
    if (unitValue(*point, "Hrzn", "#Prc", value))
        fill.offsetX = value / 100.0;
    if (unitValue(*point, "Vrtc", "#Prc", value))
        fill.offsetY = value / 100.0;
    ReadDescriptorGradient(fill.gradient, object, damage);
    // A gradient has two stops at least: one stop is its one colour over
    // the whole ramp, and a descriptor without stops (damaged) gives the
    // default gradient, as such a gradient is drawn.
    if (fill.gradient.points.size() == 1) {
        GradientData::Point end = fill.gradient.points.front();
        fill.gradient.points.front().position = 0.0f;
        end.position = 1.0f;
        fill.gradient.points.push_back(end);
    } else if (fill.gradient.points.empty()) {
        fill.gradient.points = GradientData().points;
    }
}

namespace {

// The deepest a colour is looked for in a descriptor tree (objects and
// lists each nest at most 64 deep as read).
constexpr int kMaxColourDepth = 256;

// Writes the double, big-endian, over the 8 bytes at the place.
void placeDouble(QByteArray& bytes, const DataNode& value, double v)
{
    bool ok = false;
    const qint64 at = value.Attribute("At").toLongLong(&ok);
    if (!ok || at < 0 || at + 8 > bytes.size())
        return;
    uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int k = 0; k < 8; ++k)
        bytes[int(at) + k] = char(uint8_t(bits >> (56 - 8 * k)));
}

// RGB fractions as HSB (hue in degrees, saturation and brightness in
// percent), in double precision.
void rgbToHsb(const double rgb[3], double& h, double& s, double& b)
{
    const double high = std::max({rgb[0], rgb[1], rgb[2]}), low = std::min({rgb[0], rgb[1], rgb[2]});
    const double range = high - low;
    b = high * 100.0;
    s = high > 0 ? range / high * 100.0 : 0.0;
    if (range <= 0) {
        h = 0;
        return;
    }
    if (high == rgb[0])
        h = 60.0 * std::fmod((rgb[1] - rgb[2]) / range, 6.0);
    else if (high == rgb[1])
        h = 60.0 * ((rgb[2] - rgb[0]) / range + 2.0);
    else
        h = 60.0 * ((rgb[0] - rgb[1]) / range + 4.0);
    if (h < 0)
        h += 360.0;
}

// An HSB colour object ("HSBC", the document's RGB as hue, saturation and
// brightness) converted as RGB and written back as HSB.
bool convertHsbColour(QByteArray& bytes, const ContainerNode& object,
                      const std::function<bool(ColorExchange&)>& convert)
{
    const DataNode::ptr hue = object.Container("H   ")->Data(0);
    const DataNode::ptr saturation = object.Data("Strt"), brightness = object.Data("Brgh");
    if (!hue || !present(*hue) || !present(*saturation) || !present(*brightness))
        return true;
    double rgb[3];
    hsbToRgb(hue->Value(0).toDouble(), saturation->Value(0).toDouble(), brightness->Value(0).toDouble(), rgb);
    ColorExchange colour(DataStorage::ColorSpace_RGB);
    for (int k = 0; k < 3; ++k)
        colour.values[k] = float(rgb[k]);
    colour.values[3] = 1.0f;
    const ColorExchange before = colour;
    if (!convert(colour))
        return false;
    if (std::equal(colour.values, colour.values + 3, before.values))
        return true;
    for (int k = 0; k < 3; ++k)
        rgb[k] = double(colour.values[k]);
    double h = 0, s = 0, b = 0;
    rgbToHsb(rgb, h, s, b);
    placeDouble(bytes, *hue, h);
    placeDouble(bytes, *saturation, s);
    placeDouble(bytes, *brightness, b);
    return true;
}

} // namespace

bool ConvertDescriptorColours(QByteArray& bytes, const ContainerNode& tree,
                              const std::function<bool(ColorExchange&)>& convert, int depth)
{
    bool converted = true;
    for (const ContainerNode::ptr& child : tree.m_containers) {
        if (!child)
            continue;
        if (child->m_name == "HSBC") {
            converted = convertHsbColour(bytes, *child, convert) && converted;
            continue;
        }
        const auto known = std::find_if(std::begin(kColorClasses), std::end(kColorClasses),
                                        [&](const ColorClass& c) { return child->m_name == c.name; });
        if (known == std::end(kColorClasses)) {
            // A book colour and every other object or list: its own
            // colours, if any, are looked for inside it.
            if (depth < kMaxColourDepth)
                converted = ConvertDescriptorColours(bytes, *child, convert, depth + 1) && converted;
            continue;
        }
        // The colour as the reader reads it from its key node (this one).
        ColorExchange colour = ReadDescriptorColor(tree);
        const ColorExchange before = colour;
        if (!convert(colour)) {
            converted = false;
            continue;
        }
        static constexpr const char* kFloatKeys[] = {"redFloat", "greenFloat", "blueFloat"};
        const bool fractions = known->kind == 2 && !present(*child->Data(known->keys[0])) &&
                               present(*child->Data(kFloatKeys[0]));
        for (int k = 0; k < known->channels; ++k) {
            if (colour.values[k] == before.values[k])
                continue;
            const DataNode::ptr value = child->Data(fractions ? kFloatKeys[k] : known->keys[k]);
            if (present(*value))
                placeDouble(bytes, *value,
                            fractions ? double(colour.values[k])
                                      : fromChannel(known->kind, k, double(colour.values[k])));
        }
    }
    return converted;
}

} // namespace Pelor::Document::FileFormat
