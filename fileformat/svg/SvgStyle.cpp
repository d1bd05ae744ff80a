// The style model: property table, storage by origin, lookups, paints and
// colours, transform lists and the shared record operations.

#include "fileformat/svg/SvgStyle.h"

#include "fileformat/svg/SvgLength.h"

#include <QColor>
#include <QString>

#include <cmath>
#include <set>

namespace Pelor::Document::FileFormat {

using SVG::Length;

// Built once, on the first call, and shared by every later lookup. The key alone makes a name a
// property: "style", "transform", "font-size-adjust", "text-decoration" and "text-align" are
// listed with an invalid QVariant, so IsProperty accepts them although they have no initial value.
// Adding or removing a row therefore also changes which map of the record StoreXmlAttribute and
// StoreStyleDeclaration write to.
const std::map<QByteArray, QVariant>& PropertyDefaults()
{
    static const std::map<QByteArray, QVariant> table = [] {
        const QVariant black = QColor(Qt::black);
        auto bytes = [](const char* s) { return QVariant(QByteArray(s)); };
        // A QVariant holding an invalid QColor, as for "stroke", is itself valid: it means "no
        // paint" and ends a lookup, whereas an empty QVariant means "no value". The initial font
        // size, 1/6 inch, is 12 points.
        return std::map<QByteArray, QVariant>{
            {"opacity", 1.0},
            {"color", black},
            {"fill", black},
            {"fill-opacity", 1.0},
            {"fill-rule", bytes("nonzero")},
            {"flood-color", black},
            {"flood-opacity", 1.0},
            {"lighting-color", QColor(Qt::white)},
            {"stroke", QColor()},
            {"stroke-width", 1},
            {"stroke-opacity", 1.0},
            {"stroke-linecap", 0},
            {"stroke-linejoin", 0},
            {"stroke-miterlimit", 4.0},
            {"stop-color", black},
            {"stop-opacity", 1.0},
            {"style", QVariant()},
            {"transform", QVariant()},
            {"font-family", QStringLiteral("Times")},
            {"font-style", 0},
            {"font-variant", bytes("normal")},
            {"font-weight", 400},
            {"font-stretch", 5},
            {"font-size", FromLength(Length(Length::Inch, 1.0 / 6.0))},
            {"font-size-adjust", QVariant()},
            {"kerning", bytes("auto")},
            {"letter-spacing", bytes("normal")},
            {"word-spacing", bytes("normal")},
            {"text-decoration", QVariant()},
            {"text-anchor", bytes("start")},
            {"text-rendering", bytes("auto")},
            {"text-indent", 0},
            {"text-align", QVariant()},
            {"text-transform", bytes("none")},
            {"unicode-bidi", bytes("normal")},
            {"glyph-orientation-horizontal", 0},
            {"glyph-orientation-vertical", bytes("auto")},
            {"dominant-baseline", bytes("auto")},
            {"alignment-baseline", bytes("auto")},
            {"baseline-shift", bytes("baseline")},
            {"writing-mode", bytes("lr-tb")},
            {"xml:space", bytes("default")},
        };
    }();
    return table;
}

bool IsProperty(const QByteArray& name) { return PropertyDefaults().count(name) != 0; }

bool IsLengthAttribute(const QByteArray& name)
{
    // "stroke-width" and "letter-spacing" are properties as well. The store functions ask
    // IsProperty first, so these two are parsed as lengths but kept with the properties and
    // inherited.
    static const std::set<QByteArray> names{"x",  "y",  "dx", "dy", "r",     "rx",     "ry",     "cx",
                                            "cy", "x1", "y1", "x2", "y2",    "width",  "height", "stroke-width",
                                            "points", "startOffset", "letter-spacing"};
    return names.count(name) != 0;
}

bool IsPaintAttribute(const QByteArray& name)
{
    static const std::set<QByteArray> names{"fill",        "stroke",         "stop-color",
                                            "flood-color", "lighting-color", "color"};
    return names.count(name) != 0;
}

namespace {

QVariant percentValue(const QByteArray& text)
{
    // Anything that is not a percentage gives an invalid variant. It is still stored under its
    // name, and the lookups then treat it as no value.
    const Length p = ParsePercentage(text);
    return p.unit == Length::Percent ? FromLength(p) : QVariant();
}

QVariant lookup(const SvgValueMap& map, const QByteArray& name)
{
    // A missing name and a stored invalid value give the same result, which is why callers test
    // isValid() and not whether the name is present.
    const auto it = map.find(name);
    return it != map.end() ? it->second : QVariant();
}

} // namespace

namespace {

// A property's value as the cascade keeps it: a paint or length parsed,
// any other value as its text, white space around it dropped (CSS reads a
// presentation attribute as a declaration's value). "inherit", and
// "currentColor" for "color", specify nothing: the parent's value applies.
void storeProperty(SvgValueMap& map, const QByteArray& name, const QByteArray& text)
{
    const QByteArray value = text.trimmed();
    const QByteArray keyword = value.toLower();
    // Erasing, not just skipping, matters when the same map already holds a value: after "fill:
    // red", a later "fill: inherit" has to remove the red. Dropping "currentColor" for "color"
    // also keeps ResolvePaint from meeting a "color" that refers to itself.
    if (keyword == "inherit" || (name == "color" && keyword == "currentcolor")) {
        map.erase(name);
        return;
    }
    // ParsePaint returns a valid variant even for "none", where it holds an invalid colour. The
    // record thus specifies "no paint", and the parent's paint does not show through.
    if (IsPaintAttribute(name))
        map[name] = ParsePaint(QVariant(value));
    else if (IsLengthAttribute(name))
        map[name] = ParseLength(value);
    else
        map[name] = value;
}

// A plain attribute: "offset" as a percentage, "points" as SVG's number
// list (up to its first fault), lengths parsed, the rest as given.
void storePlain(SvgValueMap& map, const QByteArray& name, const QByteArray& text, const QVariant& value)
{
    // Both tests have to come before the general ones: neither "offset" nor the number list of
    // "points" is read by ParseLength, although "points" is listed among the length attributes.
    if (name == "offset") {
        map[name] = percentValue(text);
    } else if (name == "points") {
        std::vector<double> numbers;
        // The result is not checked, so the numbers read before a fault are kept and make up the
        // list.
        ParseNumberList(text, numbers);
        QVariantList points;
        points.reserve(int(numbers.size()));
        for (const double v : numbers)
            points.append(FromLength(Length(Length::User, v)));
        map[name] = points;
    } else if (IsLengthAttribute(name)) {
        map[name] = ParseLength(text);
    } else {
        map[name] = value;
    }
}

} // namespace

void StoreXmlAttribute(SvgFileStruct& file, SvgNodeData& node, const QByteArray& name, const QVariant& value)
{
    // The value is turned into bytes only in the branches that parse it. The last branch keeps the
    // variant as the XML reader gave it, so a long "d" is not loaded here.
    if (IsProperty(name))
        storeProperty(node.presentation, name, file.ValueToByteArray(value));
    else if (name == "offset" || name == "points" || IsLengthAttribute(name))
        storePlain(node.attributes, name, file.ValueToByteArray(value), value);
    else
        node.attributes[name] = value;
}

namespace {

// Blanks, and the commas with which a style sheet's reader joins the words
// of a value, at the ends of a text.
QByteArray trimmedOfJoins(const QByteArray& text)
{
    int from = 0, to = text.size();
    const auto join = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // Only the two ends are stripped; joins inside the text stay. ", 3px ," becomes "3px", and a
    // text made up of joins alone becomes empty because the second loop stops at `from`.
    while (from < to && join(text[from]))
        ++from;
    while (to > from && join(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

} // namespace

bool IsImportant(const QByteArray& value)
{
    // The mark is looked for after the last "!", with the reader's joins removed. For
    // "red,!,important" the tail ",important" is reduced to "important", which matches; "red!x"
    // does not.
    const int bang = value.lastIndexOf('!');
    return bang >= 0 && trimmedOfJoins(value.mid(bang + 1)).toLower() == "important";
}

void StoreStyleDeclaration(SvgNodeData& node, const QByteArray& name, const QByteArray& declared)
{
    // The value without its "!important" mark, which decides only when the
    // declaration is applied.
    const QByteArray value =
        IsImportant(declared) ? trimmedOfJoins(declared.left(declared.lastIndexOf('!'))) : declared;
    // The importance itself is not recorded on the node. A caller that ranks declarations has to
    // ask IsImportant about the original text and call this in the order in which later values
    // should replace earlier ones.
    if (IsProperty(name))
        storeProperty(node.styleProperties, name, value);
    else
        storePlain(node.styleAttributes, name, value, QVariant(value));
}

QVariant GetStyleProperty(const SvgNodeData* node, const QByteArray& name)
{
    // Looks at declarations only, from the record up to the root. Unlike GetProperty it passes
    // over presentation attributes and does not fall back to the initial value, so an invalid
    // result means that no style declares the property.
    for (const SvgNodeData* n = node; n; n = n->parent) {
        const QVariant v = lookup(n->styleProperties, name);
        if (v.isValid())
            return v;
    }
    return {};
}

QVariant GetProperty(const SvgNodeData* node, const QByteArray& name)
{
    // The nearest record that specifies the property, by a declaration or
    // else by its attribute (a declaration on an ancestor does not beat
    // what the record itself says); then the initial value.
    for (const SvgNodeData* n = node; n; n = n->parent) {
        // Both maps of one record are tried before moving to its parent. With "fill: red" declared
        // on a group and fill="blue" on its child, the child gets blue. A null node goes straight
        // to the initial value.
        const QVariant declared = lookup(n->styleProperties, name);
        if (declared.isValid())
            return declared;
        const QVariant attribute = lookup(n->presentation, name);
        if (attribute.isValid())
            return attribute;
    }
    return GetDefaultProperty(name);
}

QVariant GetDefaultProperty(const QByteArray& name)
{
    const auto& defaults = PropertyDefaults();
    const auto it = defaults.find(name);
    return it != defaults.end() ? it->second : QVariant();
}

QVariant GetStyleAttribute(const SvgNodeData* node, const QByteArray& name)
{
    // The record's own declaration only, since plain attributes are not inherited.
    return node ? lookup(node->styleAttributes, name) : QVariant();
}

QVariant GetAttribute(const SvgNodeData* node, const QByteArray& name)
{
    if (!node)
        return {};
    // A declaration whose value could not be parsed was stored as invalid, so the record's XML
    // attribute takes over in that case.
    const QVariant v = GetStyleAttribute(node, name);
    return v.isValid() ? v : lookup(node->attributes, name);
}

QVariant ParsePaint(const QVariant& value)
{
    // The type of the result tells callers what they got: a QByteArray is a reference or
    // "currentColor", a QColor is a colour, and an invalid QColor is no paint.
    const QByteArray text = value.toByteArray().trimmed();
    // Keywords and function names in any case, as CSS reads them.
    const QByteArray lower = text.toLower();
    if (lower.startsWith("url(")) {
        const int close = text.indexOf(')');
        if (close > 0) {
            // For "url(#a) red" the ")" is at index 6, so mid(4, 2) gives "#a" and the result is
            // "#a red". GetPaint splits this form again at the first blank. Without a ")" the text
            // falls through to ParseColor, which finds no colour in it.
            QByteArray paint = text.mid(4, close - 4).trimmed();
            // A style sheet's reader joins the words of a value with
            // commas.
            QByteArray fallback = text.mid(close + 1).trimmed();
            while (fallback.startsWith(','))
                fallback = fallback.mid(1).trimmed();
            if (!fallback.isEmpty())
                paint += ' ' + fallback;
            return paint;
        }
    }
    if (lower == "currentcolor")
        return QByteArray("currentColor");
    return ParseColor(text);
}

QVariant ResolvePaint(const SvgNodeData* node, const QVariant& paint)
{
    if (paint.userType() == QMetaType::QByteArray && paint.toByteArray() == "currentColor") {
        // The colour is looked up from the record being painted, not from the ancestor on which
        // "currentColor" was written. A "color" that holds something other than a colour, such as
        // a reference, counts as black.
        const QVariant color = GetProperty(node, QByteArrayLiteral("color"));
        return color.userType() == QMetaType::QColor ? color : QVariant(QColor(Qt::black));
    }
    return paint;
}

QVariant GetPaint(const SvgNodeData* node, const QByteArray& name, QVariant* fallback)
{
    const QVariant paint = ResolvePaint(node, GetProperty(node, name));
    // Cleared before the first return, so that a caller reusing its variable does not see the
    // fallback of an earlier call.
    if (fallback)
        *fallback = QVariant();
    if (paint.userType() != QMetaType::QByteArray)
        return paint;
    const QByteArray text = paint.toByteArray();
    const int space = text.indexOf(' ');
    if (space < 0)
        return paint;
    if (fallback) {
        // A stored "#a red" returns "#a" and sets the fallback to red. The fallback may itself be
        // "currentColor"; a second reference is not followed and leaves the fallback invalid. A
        // fallback of "none" arrives as a valid variant holding an invalid colour, which differs
        // from no fallback at all.
        const QVariant parsed = ResolvePaint(node, ParsePaint(QVariant(text.mid(space + 1))));
        if (parsed.userType() == QMetaType::QColor)
            *fallback = parsed;
    }
    return text.left(space);
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QColor ParseColor(const QByteArray& value)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return {};
    if (text[0] == '#') {
        // Six digits as they are, or up to three each written twice.
        const int n = text.size() - 1;
        const char* d = text.constData() + 1;
        int digits[6];
        int count = 0;
        if (n >= 6) {
            for (int i = 0; i < 6; ++i)
                digits[count++] = hexDigit(d[i]);
        } else {
            // "#f80" becomes the digits f, f, 8, 8, 0, 0 and so the colour (255, 136, 0). With
            // four or five digits only the first three count.
            for (int i = 0; i < std::min(n, 3); ++i) {
                digits[count++] = hexDigit(d[i]);
                digits[count++] = hexDigit(d[i]);
            }
        }
        if (count == 0)
            return {};
        int v = 0;
        for (int i = 0; i < count; ++i) {
            // A single character that is not a hex digit rejects the whole colour. Since hexDigit
            // reports it as -1, this test has to come before the digit is added to `v`.
            if (digits[i] < 0)
                return {};
            v = v * 16 + digits[i];
        }
        return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // Keywords and function names are compared without regard to case,
    // as CSS compares them.
    const QByteArray lower = text.toLower();
    const auto& keywords = ColorKeywords();
    if (const auto it = keywords.find(lower); it != keywords.end())
        return it->second;
    if (lower.startsWith("rgb(")) {
        // Integers or percentages (which may have decimals), each clipped
        // to the range, as CSS clips a colour outside the device's gamut.
        const int close = text.indexOf(')', 4);
        const QList<QByteArray> parts = text.mid(4, close < 0 ? -1 : close - 4).split(',');
        int c[3] = {0, 0, 0};
        // Each part is read on its own, so integers and percentages may be mixed: "rgb(100%, 50%,
        // 300)" gives 255, 127 (127.5 cut off) and 255. Parts that are missing or cannot be read
        // stay 0, and parts after the third are ignored.
        for (int i = 0; i < 3 && i < parts.size(); ++i) {
            const QByteArray part = parts[i].simplified();
            bool ok = false;
            if (part.endsWith('%')) {
                double percent = 0;
                if (ToFiniteDouble(part.left(part.size() - 1), percent))
                    c[i] = int(std::clamp(percent, 0.0, 100.0) * 255 / 100);
            } else {
                const qlonglong n = part.toLongLong(&ok, 10);
                c[i] = ok ? int(std::clamp<qlonglong>(n, 0, 255)) : 0;
            }
        }
        QColor color;
        color.setRgb(c[0], c[1], c[2], 255);
        return color;
    }
    return {};
}

SvgNodeData::ptr CreateNode(const QByteArray& name)
{
    auto node = std::make_shared<SvgNodeData>();
    node->name = name;
    return node;
}

DAffineTransform SvgMatrixProduct(const DAffineTransform& a, const DAffineTransform& b)
{
    // The order of the factors matters. With a = scale by 2 and b = move by 10, x = 5 goes to 10
    // and then 20; with the factors swapped it goes to 15 and then 30. Translations sit in the
    // third row (m31, m32).
    return DAffineTransform(a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31, a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32,
                            a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33, a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31,
                            a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32, a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33,
                            a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31, a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32,
                            a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33);
}

DAffineTransform CombinedTransform(const SvgNodeData* node)
{
    if (!node)
        return {};
    DAffineTransform m = node->transform;
    // The record's own transform comes first and each ancestor's is multiplied on the right, so a
    // point passes from the inside outwards. A null node gives the identity.
    for (const SvgNodeData* p = node->parent; p; p = p->parent)
        m = SvgMatrixProduct(m, p->transform);
    return m;
}

SvgNodeData::ptr FindById(const SvgNodeData* node, const QByteArray& id)
{
    // Only direct children are compared at each level, so an element nested inside a sibling is
    // not found from here. The nearest level wins when an id occurs more than once, and null is
    // returned when none matches. The result is a copy, so changing it leaves the tree as it was.
    for (const SvgNodeData* n = node; n; n = n->parent)
        for (const SvgNodeData::ptr& child : n->children)
            if (child->id == id)
                return child->DeepCopy();
    return {};
}

namespace {

constexpr double kDegree = 0.017453292519943295;

bool isTransformSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

} // namespace

void ParseTransformList(DAffineTransform& matrix, const QByteArray& text)
{
    const double det = matrix.m11 * (matrix.m22 * matrix.m33 - matrix.m23 * matrix.m32) -
                       matrix.m12 * (matrix.m21 * matrix.m33 - matrix.m23 * matrix.m31) +
                       matrix.m13 * (matrix.m21 * matrix.m32 - matrix.m22 * matrix.m31);
    // Written as a negated ">" so that a NaN determinant restarts too. The test is made only on
    // entry: a "scale(0)" within the list is applied and stays in the matrix.
    if (!(std::fabs(det) > 1e-6))
        matrix = DAffineTransform();
    // Each part is a name, white space allowed before its "(", and its
    // numbers in SVG's number grammar up to the ")"; parts may be separated
    // by white space, commas or nothing. A part whose name or numbers cannot
    // be read is passed over.
    static constexpr const char* keywords[] = {"translate", "rotate", "scale", "skewX", "skewY", "matrix"};
    int pos = 0;
    const int size = text.size();
    while (pos < size) {
        while (pos < size && isTransformSpace(text[pos]))
            ++pos;
        if (pos >= size)
            break;
        const int open = text.indexOf('(', pos);
        if (open < 0)
            break;
        const int close = text.indexOf(')', open);
        // Everything between the previous part and the "(" is taken as the name, so a stray word
        // before a keyword makes that part unreadable and it is passed over. Names are compared
        // with their case, as in "skewX".
        const QByteArray name = text.mid(pos, open - pos).trimmed();
        const QByteArray args = text.mid(open + 1, close < 0 ? -1 : close - open - 1);
        // Moves on before any of the `continue` statements below, so a skipped part cannot be read
        // again forever. A missing ")" makes the rest of the text the arguments and ends the loop.
        pos = close < 0 ? size : close + 1;
        int kind = -1;
        // The index in `keywords` is the case number in the switch below, so the two orders have
        // to be changed together.
        for (int k = 0; k < 6; ++k)
            if (name == keywords[k])
                kind = k;
        std::vector<double> n;
        if (kind < 0 || !ParseNumberList(args, n) || n.empty())
            continue;
        DAffineTransform op;
        switch (kind) {
        case 0: // translate
            op = DAffineTransform(1, 0, 0, 0, 1, 0, n[0], n.size() > 1 ? n[1] : 0, 1);
            break;
        case 1: { // rotate
            const double c = std::cos(n[0] * kDegree), s = std::sin(n[0] * kDegree);
            // The centre is used only when both of its coordinates are given. The centre is moved
            // to the origin, the rotation applied, and the centre moved back: for "rotate(90, 10,
            // 0)" the point (20, 0) goes to (10, 0), (0, 10) and finally (10, 10).
            const double cx = n.size() >= 3 ? n[1] : 0, cy = n.size() >= 3 ? n[2] : 0;
            op = SvgMatrixProduct(SvgMatrixProduct(DAffineTransform(1, 0, 0, 0, 1, 0, -cx, -cy, 1),
                                                   DAffineTransform(c, s, 0, -s, c, 0, 0, 0, 1)),
                                  DAffineTransform(1, 0, 0, 0, 1, 0, cx, cy, 1));
            break;
        }
        case 2: // scale
            op = DAffineTransform(n[0], 0, 0, 0, n.size() > 1 ? n[1] : n[0], 0, 0, 0, 1);
            break;
        case 3:   // skewX
        case 4: { // skewY
            const double tangent = std::tan(n[0] * kDegree);
            // With row vectors the tangent for skewX belongs in m21, giving x + y * tangent:
            // "skewX(45)" takes (0, 10) to about (10, 10). For skewY it belongs in m12.
            op = kind == 3 ? DAffineTransform(1, 0, 0, tangent, 1, 0, 0, 0, 1)
                           : DAffineTransform(1, tangent, 0, 0, 1, 0, 0, 0, 1);
            break;
        }
        case 5: // matrix
            // This `continue` goes to the next part of the list, leaving the matrix untouched;
            // numbers after the sixth are ignored.
            if (n.size() < 6)
                continue;
            op = DAffineTransform(n[0], n[1], 0, n[2], n[3], 0, n[4], n[5], 1);
            break;
        }
        // The new part goes on the left, so the last one in the list acts on a point first, and
        // the matrix passed in acts last. For "translate(10) scale(2)", x = 5 becomes 10 and then
        // 20.
        matrix = SvgMatrixProduct(op, matrix);
    }
}

void AddClasses(SvgNodeData& node, const QByteArray& text)
{
    // Adds to the classes already present, keeping order and duplicates. Runs of blanks yield
    // empty parts, which are dropped.
    for (const QByteArray& part : text.split(' ')) {
        const QByteArray name = part.simplified();
        if (!name.isEmpty())
            node.classes.append(name);
    }
}

bool NodeHasAttribute(const SvgNodeData::ptr& node, const QByteArray& name)
{
    // Looks only at plain XML attributes, not at properties or style declarations. An attribute
    // stored with an invalid value counts as present here, while GetAttribute reports it as none.
    return node && node->attributes.count(name) != 0;
}

void NodeSetAttribute(const SvgNodeData::ptr& node, const QByteArray& name, const QVariant& value)
{
    // Stores the value without the parsing done by StoreXmlAttribute, so a length has to be passed
    // in its parsed form already. An existing value is replaced, and a null node is ignored.
    if (node)
        node->attributes[name] = value;
}

} // namespace Pelor::Document::FileFormat
