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

const std::map<QByteArray, QVariant>& PropertyDefaults()
{
    static const std::map<QByteArray, QVariant> table = [] {
        const QVariant black = QColor(Qt::black);
        auto bytes = [](const char* s) { return QVariant(QByteArray(s)); };
        return std::map<QByteArray, QVariant>{
            {"opacity", 1.0},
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
    static const std::set<QByteArray> names{"x",  "y",  "dx", "dy", "r",     "rx",     "ry",     "cx",
                                            "cy", "x1", "y1", "x2", "y2",    "width",  "height", "stroke-width",
                                            "points", "startOffset", "letter-spacing"};
    return names.count(name) != 0;
}

bool IsPaintAttribute(const QByteArray& name)
{
    static const std::set<QByteArray> names{"fill", "stroke", "stop-color", "flood-color", "lighting-color"};
    return names.count(name) != 0;
}

namespace {

QVariant percentValue(const QByteArray& text)
{
    const Length p = ParsePercentage(text);
    return p.unit == Length::Percent ? FromLength(p) : QVariant();
}

QVariant lookup(const SvgValueMap& map, const QByteArray& name)
{
    const auto it = map.find(name);
    return it != map.end() ? it->second : QVariant();
}

} // namespace

void StoreXmlAttribute(SvgFileStruct& file, SvgNodeData& node, const QByteArray& name, const QVariant& value)
{
    if (IsProperty(name)) {
        if (IsPaintAttribute(name))
            node.presentation[name] = ParsePaint(value);
        else if (IsLengthAttribute(name))
            node.presentation[name] = ParseLength(file.ValueToByteArray(value));
        else
            node.presentation[name] = value;
        return;
    }
    if (name == "offset")
        node.attributes[name] = percentValue(file.ValueToByteArray(value));
    else if (IsLengthAttribute(name))
        node.attributes[name] = ParseLength(file.ValueToByteArray(value));
    else
        node.attributes[name] = value;
}

void StoreStyleDeclaration(SvgNodeData& node, const QByteArray& name, const QByteArray& value)
{
    if (IsProperty(name)) {
        if (IsPaintAttribute(name))
            node.styleProperties[name] = ParsePaint(QVariant(value));
        else if (IsLengthAttribute(name))
            node.styleProperties[name] = ParseLength(value);
        else
            node.styleProperties[name] = value;
        return;
    }
    if (name == "offset")
        node.styleAttributes[name] = percentValue(value);
    else if (IsLengthAttribute(name))
        node.styleAttributes[name] = ParseLength(value);
    else
        node.styleAttributes[name] = value;
}

QVariant GetStyleProperty(const SvgNodeData* node, const QByteArray& name)
{
    for (const SvgNodeData* n = node; n; n = n->parent) {
        const QVariant v = lookup(n->styleProperties, name);
        if (v.isValid())
            return v;
    }
    return {};
}

QVariant GetProperty(const SvgNodeData* node, const QByteArray& name)
{
    // A declaration anywhere up the chain beats every attribute; then the
    // nearest attribute; then the initial value.
    const QVariant declared = GetStyleProperty(node, name);
    if (declared.isValid())
        return declared;
    for (const SvgNodeData* n = node; n; n = n->parent) {
        const QVariant v = lookup(n->presentation, name);
        if (v.isValid())
            return v;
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
    return node ? lookup(node->styleAttributes, name) : QVariant();
}

QVariant GetAttribute(const SvgNodeData* node, const QByteArray& name)
{
    if (!node)
        return {};
    const QVariant v = GetStyleAttribute(node, name);
    return v.isValid() ? v : lookup(node->attributes, name);
}

QVariant ParsePaint(const QVariant& value)
{
    const QByteArray text = value.toByteArray();
    if (text.startsWith("url(") && text.endsWith(')'))
        return text.mid(4, text.indexOf(')') - 4);
    return ParseColor(text);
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

QColor ParseColor(const QByteArray& text)
{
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
            for (int i = 0; i < std::min(n, 3); ++i) {
                digits[count++] = hexDigit(d[i]);
                digits[count++] = hexDigit(d[i]);
            }
        }
        if (count == 0)
            return {};
        int v = 0;
        for (int i = 0; i < count; ++i) {
            if (digits[i] < 0)
                return {};
            v = v * 16 + digits[i];
        }
        return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    const auto& keywords = ColorKeywords();
    if (const auto it = keywords.find(text); it != keywords.end())
        return it->second;
    if (text.startsWith("rgb(")) {
        const int close = text.indexOf(')', 4);
        const QList<QByteArray> parts = text.mid(4, close < 0 ? -1 : close - 4).split(',');
        uint c[3] = {0, 0, 0};
        for (int i = 0; i < 3 && i < parts.size(); ++i) {
            const QByteArray part = parts[i].simplified();
            bool ok = false;
            if (part.endsWith('%')) {
                const uint n = part.left(part.size() - 1).toUInt(&ok, 10);
                c[i] = ok ? uint(std::min<uint64_t>(uint64_t(n) * 255 / 100, 0xFFFFFFFFu)) : 0;
            } else {
                const uint n = part.toUInt(&ok, 10);
                c[i] = ok ? n : 0;
            }
        }
        if (c[0] > 255 || c[1] > 255 || c[2] > 255)
            return {};
        QColor color;
        color.setRgb(int(c[0]), int(c[1]), int(c[2]), 255);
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
    for (const SvgNodeData* p = node->parent; p; p = p->parent)
        m = SvgMatrixProduct(m, p->transform);
    return m;
}

SvgNodeData::ptr FindById(const SvgNodeData* node, const QByteArray& id)
{
    for (const SvgNodeData* n = node; n; n = n->parent)
        for (const SvgNodeData::ptr& child : n->children)
            if (child->id == id)
                return child->DeepCopy();
    return {};
}

namespace {

constexpr double kDegree = 0.017453292519943295;

std::vector<double> numbers(const QByteArray& args, std::vector<bool>& valid)
{
    std::vector<double> values;
    valid.clear();
    for (const QByteArray& part : args.split(' ')) {
        double v = 0;
        const bool ok = ToFiniteDouble(part, v);
        values.push_back(ok ? v : 0);
        valid.push_back(ok);
    }
    return values;
}

} // namespace

void ParseTransformList(DAffineTransform& matrix, const QByteArray& text)
{
    const double det = matrix.m11 * (matrix.m22 * matrix.m33 - matrix.m23 * matrix.m32) -
                       matrix.m12 * (matrix.m21 * matrix.m33 - matrix.m23 * matrix.m31) +
                       matrix.m13 * (matrix.m21 * matrix.m32 - matrix.m22 * matrix.m31);
    if (!(std::fabs(det) > 1e-6))
        matrix = DAffineTransform();
    QByteArray t = text;
    t.replace(',', ' ');
    t.replace(")", "),");
    static constexpr const char* keywords[] = {"translate", "rotate", "scale", "skewX", "skewY", "matrix"};
    for (const QByteArray& raw : t.split(',')) {
        const QByteArray part = raw.simplified();
        if (part.isEmpty())
            continue;
        int kind = -1;
        for (int k = 0; k < 6; ++k)
            if (part.startsWith(keywords[k])) {
                kind = k;
                break;
            }
        if (kind < 0)
            continue;
        const int start = int(qstrlen(keywords[kind])) + 1;
        const int close = part.indexOf(')', start);
        const QByteArray args = part.mid(start, close < 0 ? -1 : close - start).simplified();
        std::vector<bool> valid;
        const std::vector<double> n = numbers(args, valid);
        DAffineTransform op;
        switch (kind) {
        case 0: // translate
            if (!valid[0])
                continue;
            op = DAffineTransform(1, 0, 0, 0, 1, 0, n[0], n.size() > 1 ? n[1] : 0, 1);
            break;
        case 1: { // rotate
            if (!valid[0])
                continue;
            const double c = std::cos(n[0] * kDegree), s = std::sin(n[0] * kDegree);
            const double cx = n.size() >= 3 ? n[1] : 0, cy = n.size() >= 3 ? n[2] : 0;
            op = SvgMatrixProduct(SvgMatrixProduct(DAffineTransform(1, 0, 0, 0, 1, 0, -cx, -cy, 1),
                                                   DAffineTransform(c, s, 0, -s, c, 0, 0, 0, 1)),
                                  DAffineTransform(1, 0, 0, 0, 1, 0, cx, cy, 1));
            break;
        }
        case 2: // scale
            if (!valid[0])
                continue;
            op = DAffineTransform(n[0], 0, 0, 0, n.size() > 1 && valid[1] ? n[1] : n[0], 0, 0, 0, 1);
            break;
        case 3:   // skewX
        case 4: { // skewY
            double a = 0;
            if (!ToFiniteDouble(args, a))
                continue;
            const double tangent = std::tan(a * kDegree);
            op = kind == 3 ? DAffineTransform(1, 0, 0, tangent, 1, 0, 0, 0, 1)
                           : DAffineTransform(1, tangent, 0, 0, 1, 0, 0, 0, 1);
            break;
        }
        case 5: { // matrix
            if (n.size() < 6)
                continue;
            const auto at = [&](int i, double identity) { return valid[size_t(i)] ? n[size_t(i)] : identity; };
            op = DAffineTransform(at(0, 1), at(1, 0), 0, at(2, 0), at(3, 1), 0, at(4, 0), at(5, 0), 1);
            break;
        }
        }
        matrix = SvgMatrixProduct(op, matrix);
    }
}

void AddClasses(SvgNodeData& node, const QByteArray& text)
{
    for (const QByteArray& part : text.split(' ')) {
        const QByteArray name = part.simplified();
        if (!name.isEmpty())
            node.classes.append(name);
    }
}

bool NodeHasAttribute(const SvgNodeData::ptr& node, const QByteArray& name)
{
    return node && node->attributes.count(name) != 0;
}

void NodeSetAttribute(const SvgNodeData::ptr& node, const QByteArray& name, const QVariant& value)
{
    if (node)
        node->attributes[name] = value;
}

} // namespace Pelor::Document::FileFormat
