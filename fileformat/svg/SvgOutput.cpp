// The SVG writer's output tree, its normalisation and its serialisation.

#include "fileformat/svg/SvgOutput.h"
#include "fileformat/core/StoredText.h"

#include "datastorage/core/ProgressData.h"
#include "fileformat/core/Base64Device.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "fileformat/core/PlaneMetaType.h"
#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgNumbers.h"
#include "fileformat/svg/SvgStyle.h"

#include <QBuffer>
#include <QImage>
#include <QIODevice>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace Pelor::Document::FileFormat::SVG {

using SvgNumbers::kEps;

namespace {


// Builds a tree of SVG elements and writes it to a device as XML. Builder keeps a stack of open
// groups: the Begin methods open one, the Add methods append to the innermost. Builder::Write
// works on a copy, in a fixed order: ResolveDocument hands inherited styles down, moves shared
// ones up to their groups and swaps gradients for ids in a registry; AddGradientDefinitions then
// turns that registry into elements under "defs"; last, the nodes write themselves recursively.
// All output passes through this function or a Base64Device over the same device, and a short
// write throws, which ends the save.
void put(QIODevice* device, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (device->write(bytes) != bytes.size())
        throwFormatError("Write error!");
}

// A byte that cannot stand as itself in the text or in an attribute value
// ("..."): the markup characters, the control characters (XML 1.0 allows
// tab, line feed and carriage return alone, and only as references where a
// reader would change them) and the start of a character past ASCII.
bool needsEscape(char c)
{
    // The casts matter where char is signed: a byte such as 0xC3 would be negative there and pass
    // for a control character.
    return c == '&' || c == '<' || c == '>' || c == '"' || uchar(c) < 0x20 || uchar(c) >= 0x80;
}

// UTF-8 text as XML character data (XmlCharacters), the markup escaped, a
// carriage return as "&#13;" (a reader turns a written one into a line
// feed) and, in an attribute, a tab and a line feed as references too (a
// reader turns written ones into blanks).
QByteArray escaped(const QByteArray& bytes, bool attribute)
{
    // Plain ASCII without markup is the common case and is returned as it is, without a copy being
    // built.
    if (!std::any_of(bytes.begin(), bytes.end(), needsEscape))
        return bytes;
    // The replacement of bad characters comes before the escaping, so the loop sees well-formed
    // UTF-8. It can then copy the bytes of longer characters one at a time, since none of them
    // equals a markup character.
    const QByteArray text = XmlCharacters(bytes);
    QByteArray out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? QByteArray("&quot;") : QByteArray(1, c); break;
        case '\r': out += "&#13;"; break;
        case '\t': out += attribute ? QByteArray("&#9;") : QByteArray(1, c); break;
        case '\n': out += attribute ? QByteArray("&#10;") : QByteArray(1, c); break;
        default: out += c;
        }
    }
    return out;
}

QByteArray indent(int level) { return QByteArray(3 * level, ' '); }

bool isPixelPlane(const QVariant& v) { return v.userType() == PixelPlaneTypeId(); }

// An embedded plane as PNG in base64, written as it is encoded.
void writePlane(QIODevice* device, const DataStorage::PixelPlane& plane)
{
    // The data URI's head goes straight to the device; the PNG bytes follow through the encoder,
    // so the encoded picture is not first gathered in memory.
    put(device, "data:image/png;base64,");
    FileFormatPNG png;
    uint32_t used = 0, lost = 0;
    png.LostPlaneFeatures(plane, CMM::profileOf(plane.profile()), MetaData::ptr(), used, lost);
    FileSaveOptionsPtr options = png.CreateSaveOptions(planeColorModel(plane), plane.channelType(0),
                                                       ISize(plane.width(), plane.height()), unsigned(png.Capabilities()), lost,
                                                       QString());
    // The cast relies on FileFormatPNG making its options as FileSaveOptionsPNG.
    auto* job = static_cast<FileSaveOptionsPNG*>(options.get());
    job->m_usedFeatures = used;
    job->m_compression = 6;
    job->m_interlaced = false;
    job->m_resolution = false;
    job->m_plane = plane;
    Base64Device encoder(device, 0);
    if (!encoder.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throwFormatError("Write error!");
    job->m_device = &encoder;
    const bool saved = png.Save(options, nullptr);
    // The options hold a bare pointer to the local encoder. It is cleared before the result is
    // tested, so it does not outlive the encoder when the throw below unwinds the stack.
    job->m_device = nullptr;
    if (!saved)
        throwFormatError("Write error!");
    // The encoder is closed before the caller writes the closing quote of the attribute.
    encoder.close();
}

// Writes one attribute value, choosing the form by the variant's type. Planes and images are
// streamed as data URIs, point lists become "x,y x,y", and the rest goes through ValueText and is
// escaped for an attribute. Colours skip the escaping because ColorText yields names, "none" or
// "#" with hex digits.
void writeValue(QIODevice* device, const QVariant& value)
{
    if (isPixelPlane(value)) {
        writePlane(device, value.value<DataStorage::PixelPlane>());
        return;
    }
    if (value.userType() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        // The first item stands for the whole list. A list that is empty or starts with something
        // other than a point writes nothing, which leaves the attribute with an empty value.
        if (list.isEmpty() || list.front().userType() != QMetaType::QPointF)
            return;
        QByteArray text;
        for (int i = 0; i < list.size(); ++i) {
            const QPointF p = list[i].toPointF();
            if (i)
                text += ' ';
            text += Number(p.x()) + ',' + Number(p.y());
        }
        put(device, text);
        return;
    }
    if (value.userType() == QMetaType::QImage) {
        put(device, "data:image/png;base64,");
        Base64Device encoder(device, 0);
        // A quality of -1 asks Qt for its default PNG settings.
        if (!encoder.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            !value.value<QImage>().save(&encoder, "PNG", -1))
            throwFormatError("Write error!");
        encoder.close();
        return;
    }
    if (value.userType() == QMetaType::QColor) {
        put(device, ColorText(value.value<QColor>()));
        return;
    }
    put(device, escaped(ValueText(value), true));
}

} // namespace

QByteArray XmlCharacters(const QByteArray& bytes)
{
    // The test for U+FFFE and U+FFFF below compares three bytes in a row, which needs complete
    // sequences, so malformed UTF-8 is dealt with first.
    const QByteArray text = WellFormedUtf8(bytes);
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            // These three bytes are U+FFFD, the replacement character, in UTF-8. A control
            // character of one byte thus grows to three.
            out += "\xEF\xBF\xBD";
        } else if (uchar(c) == 0xEF && i + 2 < text.size() && uchar(text[i + 1]) == 0xBF &&
                   (uchar(text[i + 2]) == 0xBE || uchar(text[i + 2]) == 0xBF)) {
            out += "\xEF\xBF\xBD"; // U+FFFE, U+FFFF
            // Together with the loop's own step this passes the whole three-byte character;
            // otherwise its last two bytes would be copied after the replacement.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

int CharactersReplaced(const QString& text)
{
    const QChar replacement(0xFFFD);
    // Replacement characters that the text already had are subtracted: a text with one control
    // character and one U+FFFD of its own counts 2 - 1 = 1.
    return int(QString::fromUtf8(XmlCharacters(Utf8Bytes(text))).count(replacement) - text.count(replacement));
}

int PixelPlaneTypeId()
{
    static const int id = qRegisterMetaType<DataStorage::PixelPlane>("Pelor::DataStorage::PixelPlane");
    return id;
}

QByteArray Number(double value)
{
    // Infinity and not-a-number have no form in SVG's number grammar, so they are written as 0.
    if (!std::isfinite(value))
        return "0";
    // Six significant digits: 1/3 becomes "0.333333" and 1234567 becomes "1.23457e+06".
    return QByteArray::number(value, 'g', 6);
}

// Gives the text of a value that fits in one, and empty text for planes, images and lists, which
// writeValue handles itself. The style ranking compares values by this text, so two values that
// round to the same digits count as equal there.
QByteArray ValueText(const QVariant& value)
{
    if (isPixelPlane(value))
        return {};
    if (value.userType() == LengthTypeId()) {
        const Length l = ToLength(value);
        switch (l.unit) {
        case Length::User: return Number(l.value);
        // Inches go out as points, the reverse of parsing: 1/6 inch times 72 is "12pt".
        case Length::Inch: return Number(l.value * 72) + "pt";
        case Length::Percent: return Number(l.value) + "%";
        case Length::Em: return Number(l.value) + "em";
        case Length::Ex: return Number(l.value) + "ex";
        default: return Number(l.value);
        }
    }
    if (value.userType() == QMetaType::Double)
        return Number(value.toDouble());
    if (value.userType() == QMetaType::Float)
        return Number(double(value.toFloat()));
    if (value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QImage)
        return {};
    if (value.userType() == QMetaType::QColor)
        return ColorText(value.value<QColor>());
    // A text's half of a surrogate pair as the bytes XmlCharacters writes as
    // U+FFFD (QString::toUtf8 gave "?", told as U+FFFD).
    if (value.userType() == QMetaType::QString)
        return Utf8Bytes(value.toString());
    return value.toByteArray();
}

QByteArray ColorText(const QColor& color)
{
    // An invalid QColor stands for no paint; this is how the initial stroke in StyleDefaults is
    // expressed.
    if (!color.isValid())
        return "none";
    static const std::map<QRgb, QByteArray> names = [] {
        std::map<QRgb, QByteArray> m;
        for (const auto& [name, c] : ColorKeywords())
            if (name != "aqua" && name != "fuchsia" && !name.contains("grey"))
                m[c.rgb() & 0xFFFFFF] = name;
        return m;
    }();
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    const auto it = names.find(rgb);
    if (it != names.end())
        return it->second;
    const int r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    // A channel whose two hex digits are equal is a multiple of 17 (0x11), so the short form loses
    // nothing: 255, 136, 0 gives 15, 8, 0 and is written "#f80". A colour with a keyword has
    // already returned above.
    if (r % 17 == 0 && g % 17 == 0 && b % 17 == 0) {
        const char* digits = "0123456789abcdef";
        return QByteArray("#") + digits[r / 17] + digits[g / 17] + digits[b / 17];
    }
    return color.name().toLatin1();
}

// --- Nodes --------------------------------------------------------------

Node::~Node() = default;

void Node::WriteAttributes(QIODevice* device, DataStorage::ProgressData* progress) const
{
    DataStorage::ProgressStage stage(progress);
    if (progress && !attributes.empty())
        progress->setTotal(int(attributes.size()));
    // Keys are written as they stand; the values alone are escaped. A null progress is allowed and
    // skips the counting.
    for (const auto& [key, value] : attributes) {
        put(device, " " + key + "=\"");
        writeValue(device, value);
        put(device, "\"");
        if (progress)
            StepProgress(progress);
    }
}

void Node::Write(QIODevice* device, DataStorage::ProgressData* progress, int level) const
{
    put(device, indent(level) + "<" + name);
    WriteAttributes(device, progress);
    put(device, "/>\n");
}

void GroupNode::AddChild(const std::shared_ptr<Node>& child)
{
    // Definitions go to the front so that they stand before the elements that refer to them,
    // whenever they are added.
    if (child->name == "defs")
        children.push_front(child);
    else
        children.push_back(child);
}

void GroupNode::Write(QIODevice* device, DataStorage::ProgressData* progress, int level) const
{
    put(device, indent(level) + "<" + name);
    // The attributes get no progress object, because this group's progress is divided among its
    // children.
    WriteAttributes(device, nullptr);
    put(device, ">\n");
    DataStorage::ProgressStage stage(progress);
    // Children share the progress evenly: with four, each takes 0.25, whatever its size.
    const double share = children.empty() ? 1.0 : 1.0 / double(children.size());
    for (const std::shared_ptr<Node>& child : children) {
        if (progress)
            progress->nextStage(share);
        child->Write(device, progress, level + 1);
    }
    put(device, indent(level) + "</" + name + ">\n");
}

void Tspan::Write(QIODevice* device, DataStorage::ProgressData* progress, int level) const
{
    DataStorage::ProgressStage stage(progress);
    // Passing false marks this as element content, where quotes, tabs and line feeds may stay as
    // they are.
    const QByteArray content = escaped(Utf8Bytes(text), false);
    // Text without attributes needs no element of its own and is written as a bare line inside its
    // parent.
    if (attributes.empty()) {
        put(device, indent(level) + content + "\n");
        return;
    }
    put(device, indent(level) + "<" + name);
    WriteAttributes(device, nullptr);
    put(device, ">" + content + "</" + name + ">\n");
}

// --- Builder ------------------------------------------------------------

template <class T>
T* Builder::push(std::shared_ptr<T> group)
{
    // The group joins its parent before it becomes the innermost one. With nothing open it starts
    // the stack without a parent. The returned pointer does not own the group, so it holds only
    // while the tree or the stack does.
    if (!openGroups.empty())
        openGroups.back()->AddChild(group);
    openGroups.push_back(group);
    return group.get();
}

GroupNode* Builder::BeginSvg()
{
    // A second call keeps the tree and takes the stack back to the root alone. Call this before
    // the other Begin and Add methods: BeginDefs dereferences the root, and the Add methods take
    // the last open group without checking that there is one.
    if (!root) {
        root = std::make_shared<GroupNode>("svg");
        root->SetAttribute("version", QByteArray("1.1"));
        root->SetAttribute("xmlns", QByteArray("http://www.w3.org/2000/svg"));
        root->SetAttribute("xmlns:xlink", QByteArray("http://www.w3.org/1999/xlink"));
    }
    openGroups.clear();
    openGroups.push_back(root);
    return root.get();
}

GroupNode* Builder::BeginGroup() { return push(std::make_shared<GroupNode>("g")); }
Text* Builder::BeginText() { return push(std::make_shared<Text>()); }
TextOnPath* Builder::BeginTextPath() { return push(std::make_shared<TextOnPath>()); }

GroupNode* Builder::Defs(GroupNode& root)
{
    for (const std::shared_ptr<Node>& child : root.children)
        if (child->name == "defs")
            if (auto* group = dynamic_cast<GroupNode*>(child.get()))
                return group;
    auto defs = std::make_shared<GroupNode>("defs");
    // The root shares ownership from here on, so the pointer stays valid after the local one is
    // gone.
    root.AddChild(defs);
    return defs.get();
}

GroupNode* Builder::BeginDefs()
{
    GroupNode* defs = Defs(*root);
    // Defs gives a bare pointer but the stack holds shared ones, so the owning pointer is looked
    // up among the children. It is pushed directly, since push() would add the group to a parent a
    // second time.
    for (const std::shared_ptr<Node>& child : root->children)
        if (child.get() == defs) {
            openGroups.push_back(std::static_pointer_cast<GroupNode>(child));
            break;
        }
    return defs;
}

Path* Builder::AddPath()
{
    auto path = std::make_shared<Path>();
    // The path is added but not opened, so whatever is added next becomes its sibling.
    openGroups.back()->AddChild(path);
    return path.get();
}

Tspan* Builder::AddTspan(const QString& text)
{
    auto span = std::make_shared<Tspan>(text);
    openGroups.back()->AddChild(span);
    return span.get();
}

Node* Builder::AddNode(const QByteArray& name)
{
    auto node = std::make_shared<Node>(name);
    openGroups.back()->AddChild(node);
    return node.get();
}

// --- Style normalisation -----------------------------------------------

const std::map<QByteArray, QVariant>& StyleDefaults()
{
    // This table has two uses: its keys decide what IsStyleProperty accepts, and its values are
    // the initial ones that may be left out. The type of a value counts as well, because isInitial
    // requires the same type.
    static const std::map<QByteArray, QVariant> table = [] {
        std::map<QByteArray, QVariant> t;
        t["opacity"] = 1.0;
        t["fill"] = QColor(Qt::black);
        t["fill-opacity"] = 1.0;
        t["fill-rule"] = QByteArray("nonzero");
        t["stroke"] = QColor();
        // An int, so a width given as a double or a Length does not count as initial, even when it
        // equals 1, and is written out.
        t["stroke-width"] = 1;
        t["stroke-opacity"] = 1.0;
        t["stroke-linecap"] = QByteArray("butt");
        t["stroke-linejoin"] = QByteArray("miter");
        t["flood-color"] = QColor(Qt::black);
        t["flood-opacity"] = 1.0;
        t["lighting-color"] = QColor(Qt::white);
        t["font-family"] = QStringLiteral("Times");
        t["font-size"] = FromLength(Length(Length::Inch, 1.0 / 6));
        t["font-weight"] = QByteArray("normal");
        t["font-stretch"] = QByteArray("normal");
        t["font-style"] = QByteArray("normal");
        t["text-decoration"] = QByteArray("none");
        t["text-anchor"] = QByteArray("start");
        t["text-rendering"] = QByteArray("auto");
        t["text-indent"] = 0;
        t["text-transform"] = QByteArray("none");
        t["xml:space"] = QByteArray("default");
        return t;
    }();
    return table;
}

bool IsStyleProperty(const QByteArray& name) { return StyleDefaults().count(name) != 0; }

namespace {

bool isInitial(const QByteArray& name, const QVariant& value)
{
    // at() throws for a name outside the table, so callers check IsStyleProperty first.
    const QVariant& initial = StyleDefaults().at(name);
    if (value.userType() != initial.userType())
        return false;
    if (value.userType() == LengthTypeId()) {
        const Length a = ToLength(value), b = ToLength(initial);
        // The tolerance absorbs rounding, for instance in a font size that reached 1/6 inch by a
        // calculation.
        return a.unit == b.unit && std::abs(a.value - b.value) <= kEps;
    }
    if (value.userType() == QMetaType::Double)
        return std::abs(value.toDouble() - initial.toDouble()) <= kEps;
    return value == initial;
}

using AttributeMap = std::map<QByteArray, QVariant>;

// Copies a node and its subtree with the inherited styles written onto each copy. A node then
// carries the styles that apply to it, so hoistStyles can regroup them without looking at
// ancestors.
std::shared_ptr<Node> resolveNode(const Node& node, const AttributeMap& inherited)
{
    AttributeMap map;
    for (const auto& [name, value] : inherited)
        if (IsStyleProperty(name) && name != "opacity")
            map[name] = value;
    for (const auto& [name, value] : node.attributes) {
        // An initial value is dropped only when nothing was inherited for that name. Black fill
        // under a red group must stay, or the node would turn red; with no fill above it, it says
        // nothing new.
        if (!IsStyleProperty(name) || map.count(name))
            map[name] = value;
        else if (!isInitial(name, value))
            map[name] = value;
    }
    std::shared_ptr<Node> copy;
    const auto* group = dynamic_cast<const GroupNode*>(&node);
    // Text and TextOnPath are groups too, so they are tested before the plain group; the other way
    // round they would lose their type in the copy.
    if (dynamic_cast<const Text*>(&node))
        copy = std::make_shared<Text>();
    else if (dynamic_cast<const TextOnPath*>(&node))
        copy = std::make_shared<TextOnPath>();
    else if (group)
        copy = std::make_shared<GroupNode>(node.name);
    else if (const auto* span = dynamic_cast<const Tspan*>(&node))
        copy = std::make_shared<Tspan>(span->text);
    else if (dynamic_cast<const Path*>(&node))
        copy = std::make_shared<Path>();
    else
        copy = std::make_shared<Node>(node.name);
    if (group) {
        auto* target = static_cast<GroupNode*>(copy.get());
        // The children read the map as their inheritance, so this loop has to run before the map
        // is moved into the copy.
        for (const std::shared_ptr<Node>& child : group->children)
            target->AddChild(resolveNode(*child, map));
    }
    copy->attributes = std::move(map);
    return copy;
}

// One spelling of a property's value among a group's children: count is how many have it, weight
// the share of the property's name in the length of the attribute. isDefault marks the initial
// value of a group that sets none, which costs nothing to write.
struct Candidate {
    QByteArray text;
    int weight = 0;
    int count = 0;
    bool isDefault = false;
};

QByteArray styleValueText(const QVariant& value, GradientRegistry& registry)
{
    if (isPixelPlane(value))
        return {};
    if (value.userType() == Gradient::TypeId())
        return "url(#" + registry.IdFor(Gradient::FromVariant(value)) + ")";
    return ValueText(value);
}

// Counts the values that a group's children have for one property and sorts them by the characters
// saved if the value moved to the group. It changes the children as well: their values become
// text, and unless keepAbsent is set, a child without the property gets the group's value, so that
// all of them can be compared alike.
std::vector<Candidate> rankStyleValues(GroupNode& group, const QByteArray& property, GradientRegistry& registry,
                                       bool keepAbsent)
{
    QByteArray groupText;
    bool groupInitial = false;
    if (group.Has(property)) {
        groupText = styleValueText(group.attributes[property], registry);
    } else {
        groupText = ValueText(StyleDefaults().at(property));
        groupInitial = true;
    }
    std::vector<Candidate> list;
    if (group.children.empty())
        return list;
    const int weight = property.size() + 1;
    int absent = 0;
    const auto add = [&](const QByteArray& text, int count, bool isDefault) {
        // Equal texts are merged, and an entry keeps the flag it was first added with. An explicit
        // initial value on a child therefore stays a written value, even if absent ones are added
        // to it.
        for (Candidate& c : list)
            if (c.text == text) {
                c.count += count;
                return;
            }
        list.push_back({text, weight, count, isDefault});
    };
    for (const std::shared_ptr<Node>& child : group.children) {
        if (child->Has(property)) {
            const QByteArray t = styleValueText(child->attributes[property], registry);
            child->attributes[property] = t;
            add(t, 1, false);
        } else if (!keepAbsent) {
            child->attributes[property] = groupText;
            ++absent;
        }
    }
    if (absent > 0)
        add(groupText, absent, groupInitial);
    const auto score = [](const Candidate& c) {
        // One occurrence is taken off because a hoisted value must be written once on the group;
        // the default need not be. For "fill", three children with "red" score (3 - 1) * (5 + 3 +
        // 2) = 20, and two on the default "black" score 2 * (5 + 5 + 2) = 24, so the default wins.
        return int((int64_t(c.count) - (c.isDefault ? 0 : 1)) * (c.weight + c.text.size() + 2));
    };
    // The sort is stable, so on a tie the value met first wins and the same tree gives the same
    // output.
    std::stable_sort(list.begin(), list.end(), [&](const Candidate& a, const Candidate& b) { return score(a) > score(b); });
    return list;
}

void hoistStyles(GroupNode& group, GradientRegistry& registry, bool top)
{
    // Inner groups come first, so that a value they have gathered can move up another level
    // together with their siblings.
    for (const std::shared_ptr<Node>& child : group.children)
        if (auto* g = dynamic_cast<GroupNode*>(child.get()))
            hoistStyles(*g, registry, false);
    // The names are collected beforehand because the loop below erases attributes from the
    // children while it works.
    std::set<QByteArray> names;
    for (const std::shared_ptr<Node>& child : group.children)
        for (const auto& [name, value] : child->attributes)
            if (IsStyleProperty(name) && name != "opacity")
                names.insert(name);
    for (const QByteArray& name : names) {
        const std::vector<Candidate> list = rankStyleValues(group, name, registry, top);
        // The ranking runs for the top group too, although nothing is moved onto the root: it
        // turns the children's values into text, including gradients into their url references.
        if (top || list.empty())
            continue;
        const Candidate& best = list.front();
        if (best.isDefault)
            group.attributes.erase(name);
        else
            group.attributes[name] = best.text;
        for (const std::shared_ptr<Node>& child : group.children) {
            // A child with the chosen value drops it and takes it from the group; the others keep
            // their own, which overrides the group's. Comparing text is enough because
            // rankStyleValues has already converted these values.
            const auto it = child->attributes.find(name);
            if (it != child->attributes.end() && it->second.toByteArray() == best.text)
                child->attributes.erase(it);
        }
    }
}

} // namespace

std::shared_ptr<GroupNode> ResolveDocument(const GroupNode& root, GradientRegistry& registry)
{
    auto copy = std::make_shared<GroupNode>(root.name);
    // An initial style on the root changes nothing, so it is left out. What remains is the
    // starting inheritance for the children.
    for (const auto& [name, value] : root.attributes)
        if (!IsStyleProperty(name) || !isInitial(name, value))
            copy->attributes[name] = value;
    if (root.HasContent()) {
        for (const std::shared_ptr<Node>& child : root.children)
            copy->AddChild(resolveNode(*child, copy->attributes));
        hoistStyles(*copy, registry, true);
    }
    return copy;
}

bool SameGradient(const Gradient& a, const Gradient& b)
{
    const auto near = [](double x, double y) { return std::abs(x - y) <= kEps; };
    // Comparing the numbers of stops here also makes the loop below fit to index both lists.
    // Geometry may differ by the tolerance, while the flags and opacity of a stop must match
    // exactly.
    if (a.kind != b.kind || !near(a.scale, b.scale) || !near(a.angle, b.angle) || !near(a.offset.x, b.offset.x) ||
        !near(a.offset.y, b.offset.y) || !near(a.vector.x, b.vector.x) || !near(a.vector.y, b.vector.y) ||
        a.stops.size() != b.stops.size())
        return false;
    for (size_t i = 0; i < a.stops.size(); ++i) {
        const auto& s = a.stops[i];
        const auto& t = b.stops[i];
        if (std::abs(s.position - t.position) > 1e-6f || s.colorEnabled != t.colorEnabled ||
            s.opacityEnabled != t.opacityEnabled || s.opacity != t.opacity || !s.color.isEqual(t.color, false))
            return false;
    }
    return true;
}

QByteArray GradientRegistry::IdFor(const Gradient& gradient)
{
    // The match allows a tolerance, so the gradients are compared one by one. Near-equal gradients
    // share the id of the one registered first.
    for (const auto& [id, g] : entries)
        if (SameGradient(g, gradient))
            return id;
    // Kinds above 1 get an empty id and are not stored, since the definitions are written as
    // linear for 0 and radial for the rest.
    if (gradient.kind > 1)
        return {};
    // The number of entries serves as the next number; as entries are added here and not removed,
    // ids do not repeat: "SVG::Gradient0", then "SVG::Gradient1".
    const QByteArray id = "SVG::Gradient" + QByteArray::number(qulonglong(entries.size()));
    entries[id] = gradient;
    return id;
}

void AddGradientDefinitions(const GradientRegistry& registry, GroupNode& root)
{
    if (registry.entries.empty())
        return;
    GroupNode* defs = Builder::Defs(root);
    for (const auto& [id, g] : registry.entries) {
        std::shared_ptr<GroupNode> element;
        if (g.kind == 0) {
            element = std::make_shared<GroupNode>("linearGradient");
            element->SetAttribute("x1", g.offset.x);
            element->SetAttribute("y1", g.offset.y);
            // The vector leads from the start to the end point: an offset of (10, 20) with a
            // vector of (30, 0) ends at (40, 20).
            element->SetAttribute("x2", g.offset.x + g.vector.x);
            element->SetAttribute("y2", g.offset.y + g.vector.y);
        } else {
            element = std::make_shared<GroupNode>("radialGradient");
            element->SetAttribute("cx", g.offset.x);
            element->SetAttribute("cy", g.offset.y);
            element->SetAttribute("r", g.scale);
            const QByteArray a = Number(-g.angle);
            if (a != "0") {
                QByteArray t = "rotate(" + a;
                const QByteArray x = Number(g.offset.x), y = Number(g.offset.y);
                // A rotation without a centre turns about the origin, so a centre that would be
                // written as 0 0 can be left out.
                if (!(x == "0" && y == "0"))
                    t += " " + x + " " + y;
                element->SetAttribute("gradientTransform", t + ")");
            }
        }
        element->SetAttribute("id", id);
        // The coordinates are in user space. Without this attribute a reader takes them as
        // fractions of the painted shape's bounding box.
        element->SetAttribute("gradientUnits", QByteArray("userSpaceOnUse"));
        for (const auto& stop : g.stops) {
            auto node = std::make_shared<Node>("stop");
            node->SetAttribute("offset", Number(double(stop.position)));
            const QByteArray color = ColorText(stop.color.toQColor());
            // Black and full opacity are SVG's initial values for a stop, so both are left out.
            // The opacity is held in percent: 50 is written as "0.5".
            if (color != "black")
                node->SetAttribute("stop-color", color);
            if (stop.opacityEnabled && stop.opacity <= 99)
                node->SetAttribute("stop-opacity", Number(stop.opacity / 100.0));
            element->AddChild(node);
        }
        defs->AddChild(element);
    }
}

void Builder::Write(QIODevice* device, DataStorage::ProgressData* progress) const
{
    put(device, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
    // Without BeginSvg there is no tree, and the output is the XML declaration alone.
    if (!root)
        return;
    // The registry lives for one call, so gradient numbering starts at 0 in each written document
    // and the builder's own tree can be written again.
    GradientRegistry registry;
    const std::shared_ptr<GroupNode> copy = ResolveDocument(*root, registry);
    AddGradientDefinitions(registry, *copy);
    copy->Write(device, progress, 0);
}

} // namespace Pelor::Document::FileFormat::SVG
