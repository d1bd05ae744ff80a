// Lengths, their units and resolution, and the computed font values.

#include "fileformat/svg/SvgLength.h"

#include "fileformat/svg/SvgStyle.h"

#include <QList>

#include <algorithm>

#include <cmath>
#include <vector>

namespace Pelor::Document::FileFormat {

using SVG::Length;

// Turns SVG text into lengths and number lists, and works out the font size, weight, style and
// stretch that hold at a node. Parsing keeps a number with its unit in a QVariant; ResolveLength
// makes a plain number of it once the caller knows the reference and the em size. The Computed
// functions take the node's ancestors from the root down, read what each one specifies itself and
// feed it to a step function together with the result so far. The results are not cached, so a
// changed record shows at the next call.
int LengthTypeId()
{
    static const int id = qRegisterMetaType<Length>("Pelor::Document::FileFormat::SVG::Length");
    return id;
}

QVariant FromLength(const Length& length)
{
    LengthTypeId();
    return QVariant::fromValue(length);
}

Length ToLength(const QVariant& value)
{
    if (value.userType() == LengthTypeId())
        return value.value<Length>();
    // convert() changes the variant in place, so it runs on a copy and the caller's value stays as
    // it was.
    QVariant copy = value;
    if (copy.isValid() && copy.convert(LengthTypeId()))
        return copy.value<Length>();
    return {};
}

bool ToFiniteDouble(const QByteArray& text, double& value)
{
    // The output is written on success alone; after a failure the caller still has the value it
    // came with.
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The length of the number at the start of `p` (up to `end`) by SVG's
// grammar, 0 when none starts there.
int numberLength(const char* p, const char* end)
{
    const char* q = p;
    if (q < end && (*q == '+' || *q == '-'))
        ++q;
    const char* digits = q;
    while (q < end && isDecimalDigit(*q))
        ++q;
    bool any = q > digits;
    if (q < end && *q == '.') {
        const char* fraction = ++q;
        while (q < end && isDecimalDigit(*q))
            ++q;
        // A point needs a digit on one side at least: "5." has length 2 and ".5" has length 2, but
        // "." and "+." give 0.
        if (q == fraction && !any)
            return 0;
        any = any || q > fraction;
    }
    if (!any)
        return 0;
    if (q < end && (*q == 'e' || *q == 'E')) {
        // The exponent counts only when a digit follows it, so in "2em" the number ends after "2"
        // and the "e" is left to the caller, while "2e3" is taken whole.
        const char* e = q + 1;
        if (e < end && (*e == '+' || *e == '-'))
            ++e;
        if (e < end && isDecimalDigit(*e)) {
            while (e < end && isDecimalDigit(*e))
                ++e;
            q = e;
        }
    }
    return int(q - p);
}

} // namespace

bool ParseNumberList(const QByteArray& text, std::vector<double>& numbers)
{
    const char* p = text.constData();
    const char* end = p + text.size();
    for (;;) {
        // Runs of blanks and commas count as one separator, so empty text or separators alone
        // succeed without adding a number.
        while (p < end && (isSpace(*p) || *p == ','))
            ++p;
        if (p == end)
            return true;
        const int n = numberLength(p, end);
        double v = 0;
        // The test for 0 also keeps the loop from standing still, as p would not advance. The
        // second test catches text that fits the grammar but overflows, such as "1e999".
        if (n == 0 || !ToFiniteDouble(QByteArray(p, n), v))
            return false;
        numbers.push_back(v);
        p += n;
    }
}

namespace {

// A unit's ending, the unit it is stored as, and how many of it make one inch. The divisor is
// applied to Inch entries alone.
struct Suffix {
    const char* text;
    int unit;
    double divisor;
};

// In the order they are tested.
constexpr Suffix kSuffixes[] = {
    {"em", Length::Em, 1},    {"ex", Length::Ex, 1},    {"pt", Length::Inch, 72},
    {"pc", Length::Inch, 6},  {"in", Length::Inch, 1},  {"cm", Length::Inch, 2.54},
    {"mm", Length::Inch, 25.4}, {"%", Length::Percent, 1},
};

bool parsePiece(const QByteArray& piece, Length& length)
{
    for (const Suffix& s : kSuffixes)
        if (piece.endsWith(s.text)) {
            // The first ending that matches decides: if the text before it is no number the piece
            // fails, without a try at the other endings. "12pt" becomes 12 / 72 = 0.1667 inch,
            // "50%" stays 50 with the unit Percent.
            double v = 0;
            if (!ToFiniteDouble(piece.left(piece.size() - int(qstrlen(s.text))), v))
                return false;
            length = Length(s.unit, s.unit == Length::Inch ? v / s.divisor : v);
            return true;
        }
    const QByteArray number = piece.endsWith("px") ? piece.left(piece.size() - 2) : piece;
    double v = 0;
    if (!ToFiniteDouble(number, v))
        return false;
    length = Length(Length::User, v);
    return true;
}

} // namespace

// Returns one of three shapes, which callers have to tell apart: an invalid variant when nothing
// parses, a single Length, or a QVariantList of them. Pieces that do not parse are dropped, so
// "10px foo 2in" gives a list of two.
QVariant ParseLength(const QByteArray& text)
{
    QByteArray cleaned = text;
    for (char& c : cleaned)
        if (c == '\r' || c == '\n' || c == '\t' || c == ',')
            c = ' ';
    QVariantList lengths;
    // Splitting empty text gives one empty piece, which parsePiece refuses, so empty text ends as
    // an invalid variant.
    for (const QByteArray& part : cleaned.simplified().split(' ')) {
        Length length;
        if (parsePiece(part.simplified(), length))
            lengths.append(FromLength(length));
    }
    if (lengths.isEmpty())
        return {};
    if (lengths.size() == 1)
        return lengths.front();
    return lengths;
}

double ResolveLength(const SvgFileStruct& file, const QVariant& length, double reference, double emSize)
{
    if (length.userType() == LengthTypeId()) {
        const Length l = length.value<Length>();
        switch (l.unit) {
        case Length::User:
            return l.value;
        case Length::Inch:
            // With a yResolution of 96, 12 points (1/6 inch) come to 16.
            return l.value * file.yResolution;
        case Length::Percent:
            return reference * l.value / 100;
        case Length::Em:
            return l.value * emSize;
        case Length::Ex:
            // Half an em: the x-height renderers take when they do not
            // measure the font's.
            return l.value * emSize / 2;
        // A None length goes on to the general conversion below, like a variant of another type.
        default:
            break;
        }
    }
    if (length.userType() == QMetaType::QVariantList)
        return 0;
    // The finite check covers this path only. The lengths resolved above can come out infinite
    // when emSize or reference is, so callers must be ready for that.
    bool ok = false;
    const double v = length.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

Length ParsePercentage(const QByteArray& text)
{
    const QByteArray t = text.simplified();
    double v = 0;
    if (t.endsWith('%')) {
        if (ToFiniteDouble(t.left(t.size() - 1), v))
            return Length(Length::Percent, v);
    } else if (ToFiniteDouble(t, v)) {
        // A number without a sign is a fraction: "0.5" and "50%" both give 50. Values are not
        // clamped, and text that is no number gives a None length.
        return Length(Length::Percent, v * 100);
    }
    return {};
}

namespace {

// The records from the root down to the node.
std::vector<const SvgNodeData*> chainTo(const SvgNodeData* node)
{
    std::vector<const SvgNodeData*> chain;
    // The walk runs upwards, so the list is turned round afterwards; the step functions need the
    // parent's result before the child's. A null node gives an empty chain.
    for (const SvgNodeData* n = node; n; n = n->parent)
        chain.push_back(n);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

QVariant entry(const SvgValueMap& map, const QByteArray& name)
{
    const auto it = map.find(name);
    return it != map.end() ? it->second : QVariant();
}

// The value each record of the chain specifies itself: its style
// declaration, else its attribute; invalid where it gives none (the
// record then takes its parent's computed value).
std::vector<QVariant> specifiedChain(const std::vector<const SvgNodeData*>& chain, const QByteArray& name)
{
    std::vector<QVariant> values;
    values.reserve(chain.size());
    for (const SvgNodeData* n : chain) {
        const QVariant own = entry(n->styleProperties, name);
        values.push_back(own.isValid() ? own : entry(n->presentation, name));
    }
    return values;
}

// Computes one record's font size from its parent's computed size (base) and its own text. Text
// that is neither a keyword nor a length leaves the base in force.
QVariant fontSizeStep(const QVariant& base, const QByteArray& text)
{
    struct Keyword {
        const char* name;
        double inches;
    };
    // Neighbouring sizes differ by a factor of about 1.2, and medium is 12 points: 12 / 72 =
    // 0.16667 inch.
    static constexpr Keyword keywords[] = {{"xx-small", 0.09645}, {"x-small", 0.11574}, {"small", 0.13889},
                                           {"medium", 0.16667},   {"large", 0.2},       {"x-large", 0.24},
                                           {"xx-large", 0.288}};
    for (const Keyword& k : keywords)
        if (text == k.name)
            return FromLength(Length(Length::Inch, k.inches));
    if (text == "larger" || text == "smaller") {
        if (base.userType() != LengthTypeId())
            return base;
        // The unit of the base is kept and its number alone is scaled: 1/6 inch made "larger" is
        // 0.2 inch.
        Length l = base.value<Length>();
        l.value = text == "larger" ? l.value * 1.2 : l.value / 1.2;
        return FromLength(l);
    }
    const QVariant parsed = ParseLength(text);
    if (!parsed.isValid())
        return base;
    // A percentage, em or ex size is one of the parent's size.
    const Length l = ToLength(parsed);
    // The relative unit is used up here and the result has the base's unit, so it does not apply
    // again further down. From 1/6 inch, "150%" gives 0.25 inch, "2em" 1/3 inch and "1ex" 1/12
    // inch.
    if (base.userType() == LengthTypeId() && (l.unit == Length::Percent || l.unit == Length::Em || l.unit == Length::Ex)) {
        Length b = base.value<Length>();
        b.value *= l.unit == Length::Percent ? l.value / 100 : l.unit == Length::Em ? l.value : l.value / 2;
        return FromLength(b);
    }
    return parsed;
}

int weightStep(int base, const QByteArray& text)
{
    if (text == "normal")
        return 400;
    if (text == "bold")
        return 700;
    // Relative weights move by one hundred and stop at the ends of the scale: 400 becomes 500 or
    // 300, 900 stays 900 and 100 stays 100.
    if (text == "bolder")
        return base < 800 ? base + 100 : 900;
    if (text == "lighter")
        return base <= 200 ? 100 : base - 100;
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok)
        return base;
    // Numbers go to the nearest hundred and are then limited to 100..900: 450 gives 4.5 + 0.5 = 5,
    // so 500; 1000 gives 900 and 0 gives 100.
    const double hundreds = double(n) / 100;
    const int rounded = int(hundreds >= 0 ? hundreds + 0.5 : hundreds - 0.5);
    return std::clamp(rounded, 1, 9) * 100;
}

int stretchStep(int base, const QByteArray& text)
{
    static constexpr const char* names[] = {"ultra-condensed", "extra-condensed", "condensed",
                                            "semi-condensed",  "normal",          "semi-expanded",
                                            "expanded",        "extra-expanded",  "ultra-expanded"};
    // A name's place in the table plus one is its stretch, so the order of the names matters:
    // "normal" at index 4 gives 5.
    for (int i = 0; i < 9; ++i)
        if (text == names[i])
            return i + 1;
    if (text == "wider")
        return std::min(base + 1, 9);
    if (text == "narrower")
        return std::max(base - 1, 1);
    return base;
}

} // namespace

QVariant ComputedFontSize(const SvgNodeData* node)
{
    static const QByteArray key("font-size");
    QVariant size = GetDefaultProperty(key);
    if (!node)
        return size;
    // Most records of a large drawing have no font size on their chain:
    // theirs is the initial one, without walking the chain again.
    bool given = false;
    for (const SvgNodeData* n = node; n && !given; n = n->parent)
        given = n->styleProperties.count(key) != 0 || n->presentation.count(key) != 0;
    if (!given)
        return size;
    // Each record that gives a size computes it from its parent's; the
    // others take their parent's as it is.
    for (const QVariant& value : specifiedChain(chainTo(node), key))
        if (value.isValid())
            size = fontSizeStep(size, value.toByteArray());
    return size;
}

QVariant FontSizeOf(const SvgNodeData::ptr& node)
{
    return node ? ComputedFontSize(node.get()) : GetDefaultProperty("font-size");
}

double EmSizeOf(const SvgFileStruct& file, const SvgNodeData::ptr& node)
{
    // The em size passed is 0 because fontSizeStep has already turned em and ex sizes into the
    // unit of the parent's length.
    return ResolveLength(file, FontSizeOf(node), double(file.height), 0);
}

int ComputedFontWeight(const SvgNodeData* node)
{
    int weight = GetDefaultProperty("font-weight").toInt();
    if (!node)
        return weight;
    // A record that gives nothing is skipped, so "bolder" counts once for each record that states
    // it: two of them on a chain from 400 give 600.
    for (const QVariant& value : specifiedChain(chainTo(node), "font-weight"))
        if (value.isValid())
            weight = weightStep(weight, value.toByteArray());
    return weight;
}

int ComputedFontStyle(const SvgNodeData* node)
{
    int style = 0;
    // The keywords are absolute, so the recognised one nearest the node wins. A record without a
    // value yields empty text, which matches none, and a null node has an empty chain and stays 0.
    for (const QVariant& value : specifiedChain(chainTo(node), "font-style")) {
        const QByteArray text = value.toByteArray();
        if (text == "normal")
            style = 0;
        else if (text == "italic")
            style = 1;
        else if (text == "oblique")
            style = 2;
    }
    return style;
}

int ComputedFontStretch(const SvgNodeData* node)
{
    int stretch = GetDefaultProperty("font-stretch").toInt();
    if (!node)
        return stretch;
    // "wider" and "narrower" build on the stretch reached so far, which is why the chain is taken
    // root first here too.
    for (const QVariant& value : specifiedChain(chainTo(node), "font-stretch"))
        if (value.isValid())
            stretch = stretchStep(stretch, value.toByteArray());
    return stretch;
}

} // namespace Pelor::Document::FileFormat
