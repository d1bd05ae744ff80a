// The type-tool block of an editable text layer as written: the transform
// and bounds, the text and warp descriptors and the engine data tree.

#include "fileformat/psd/PsdTextLayers.h"

#include "fileformat/psd/PsdKeys.h"
#include "fileformat/psd/PsdLayerRecord.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Pelor::Document::FileFormat {

namespace {

using TextNodes = ContainerNode::ptr;

// The value is stored with the C++ type of the argument, so 0, 0.0, 0.0f and false give four
// different kinds of value. Keep the literal's type when editing a call.
void textwAdd(ContainerNode& c, const char* name, const QVariant& value)
{
    c.AddData(DataNode::Create(QByteArray(name), value));
}

// A data node written as one engine-data array (the values keep their
// types: floats stay floats).
void textwArray(ContainerNode& c, const char* name, const QVariantList& values)
{
    // The node is built by hand because an array takes any number of values, one AddValue each.
    DataNode::ptr node = std::make_shared<DataNode>(QByteArray(name));
    for (const QVariant& v : values)
        node->AddValue(v);
    // An empty list leaves a node without values, as for the "Children" of "Lines" in
    // textwRendered; there this attribute alone says that it is an array.
    node->SetAttribute("Type", QByteArray("Array"));
    c.AddData(node);
}

// The child is attached before it is filled, so keys and blocks end up in the order of the calls.
// The parent holds the child too, which lets callers chain on the returned pointer without keeping
// it.
TextNodes textwChild(ContainerNode& parent, const char* name)
{
    TextNodes c = ContainerNode::Create(QByteArray(name));
    parent.AddContainer(c);
    return c;
}

// A container written as an array of dictionaries.
TextNodes textwArrayChild(ContainerNode& parent, const char* name)
{
    TextNodes c = textwChild(parent, name);
    c->SetAttribute("Type", QByteArray("Array"));
    return c;
}

// Elements are named by their decimal position ("0", "1", ...). The index comes from the caller,
// which has to count up from 0 without gaps or repeats.
TextNodes textwElement(ContainerNode& array, int index)
{
    TextNodes c = ContainerNode::Create(QByteArray::number(index));
    array.AddContainer(c);
    return c;
}

// Alpha comes first, then red, green and blue. The parameters are doubles, so the integer literals
// some callers pass (0, 0, 0, 1 for opaque blue) are still stored as floating-point values.
void textwColor(ContainerNode& parent, const char* name, double a, double r, double g, double b)
{
    TextNodes c = textwChild(parent, name);
    textwAdd(*c, "Type", 1);
    textwArray(*c, "Values", {a, r, g, b});
}

// A value rounded half away from zero and cut to an int, 0 when not finite.
int textwRound(double v)
{
    // Tested first, since a NaN would pass through the clamp below and converting it to int is
    // undefined.
    if (!std::isfinite(v))
        return 0;
    // 2.5 becomes 3.0 and -2.5 becomes -3.0; the truncation below then drops what is left of the
    // fraction, so 2.4 goes over 2.9 to 2.
    v = v >= 0 ? v + 0.5 : v - 0.5;
    // The clamp has to come before the cast, as converting a double outside the range of int is
    // undefined.
    return int(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

// Keeps infinities and NaN out of the written tree; callers apply it after multiplying, so a
// product that overflows is caught too.
double textwFinite(double v) { return std::isfinite(v) ? v : 0.0; }

// Maps Qt's alignment flags to the numbers written as "Justification": 0 left, 1 right, 2 centred,
// 3 justified.
int textwJustification(const QTextBlockFormat& block)
{
    // intProperty gives 0 when the format does not set an alignment, which is read as left.
    int a = block.intProperty(QTextFormat::BlockAlignment);
    if (a == 0)
        a = Qt::AlignLeft;
    // Only the horizontal bits are compared, so right alignment combined with a vertical flag (0x2
    // | 0x80) still matches AlignRight and gives 1.
    switch (a & 0xF) {
    case Qt::AlignRight: return 1;
    case Qt::AlignHCenter: return 2;
    // Justified with the last line at the left, as the text layer draws it.
    case Qt::AlignJustify: return 3;
    default: return 0;
    }
}

// The properties every paragraph shares after its indents and spaces.
void textwParagraphTail(ContainerNode& p)
{
    // Both the paragraphs of the text and the "Normal RGB" sheet end with these keys, after their
    // justification, indents and spaces, so a key added here reaches both.
    textwAdd(p, "AutoHyphenate", false);
    textwAdd(p, "HyphenatedWordSize", 6);
    textwAdd(p, "PreHyphen", 2);
    textwAdd(p, "PostHyphen", 2);
    textwAdd(p, "ConsecutiveHyphens", 8);
    textwAdd(p, "Zone", 36.0f);
    textwArray(p, "WordSpacing", {0.8f, 1.0f, 1.33f});
    textwArray(p, "LetterSpacing", {0.0f, 0.0f, 0.0f});
    textwArray(p, "GlyphSpacing", {1.0f, 1.0f, 1.0f});
    textwAdd(p, "AutoLeading", 1.2f);
    textwAdd(p, "LeadingType", 0);
    textwAdd(p, "Hanging", false);
    textwAdd(p, "Burasagari", false);
    textwAdd(p, "KinsokuOrder", 0);
    textwAdd(p, "EveryLineComposer", false);
}

// The margins and indents are scaled by k, the pixels per point: at 144 dpi k is 2 and a left
// margin of 10 is written as 20. A property the format does not set reads as 0.
void textwParagraphProperties(ContainerNode& p, const QTextBlockFormat& block, double k)
{
    textwAdd(p, "Justification", textwJustification(block));
    textwAdd(p, "FirstLineIndent", textwFinite(block.doubleProperty(QTextFormat::TextIndent) * k));
    textwAdd(p, "StartIndent", textwFinite(block.doubleProperty(QTextFormat::BlockLeftMargin) * k));
    textwAdd(p, "EndIndent", textwFinite(block.doubleProperty(QTextFormat::BlockRightMargin) * k));
    textwAdd(p, "SpaceBefore", textwFinite(block.doubleProperty(QTextFormat::BlockTopMargin) * k));
    textwAdd(p, "SpaceAfter", textwFinite(block.doubleProperty(QTextFormat::BlockBottomMargin) * k));
    textwParagraphTail(p);
}

// Written with fixed values for every paragraph run, the default run included.
void textwAdjustments(ContainerNode& parent)
{
    TextNodes a = textwChild(parent, "Adjustments");
    textwArray(*a, "Axis", {1.0f, 0.0f, 1.0f});
    textwArray(*a, "XY", {0.0f, 0.0f});
}

// The size of a run's font in document pixels.
double textwFontSize(const QFont& f, double k)
{
    // A font sized in points reports a pixel size of -1, so this picks out fonts sized in pixels,
    // which are taken unscaled. Otherwise 12 points with k = 2 give 24.
    if (f.pixelSize() > 0)
        return f.pixelSize();
    return textwFinite(f.pointSizeF() * k);
}

// What a style sheet's keys hold beyond the values every style writes.
struct TextwStyleValues {
    // The initial values double as the default style: textwDefaultStyle sets only some members and
    // leaves the others as they stand here. Changing one changes that sheet as well.
    int font = 0;
    double size = 0;
    bool fauxBold = false;
    bool fauxItalic = false;
    // While this is true the leading is written as 0 or next to it, and the size of the lines is
    // left to the automatic leading.
    bool autoLeading = true;
    double leading = 0;
    // In thousandths of the font size, not in pixels.
    int tracking = 0;
    // 0 as typed, 1 small capitals, 2 all capitals.
    int caps = 0;
    // 0 on the baseline, 1 superscript, 2 subscript.
    int baseline = 0;
    bool underline = false;
    bool strikethrough = false;
    bool kerning = true;
    int baselineDirection = 1;
    // Alpha, red, green, blue.
    double fill[4] = {1, 0, 0, 0};
};

// The keys of a style sheet, in the order the format writes them.
void textwStyle(ContainerNode& s, const TextwStyleValues& v)
{
    // Each key is written even when it holds its default, so a run's sheet is complete by itself.
    // Values that do not come from v are the same for all styles.
    textwAdd(s, "Font", v.font);
    textwAdd(s, "FontSize", v.size);
    textwAdd(s, "FauxBold", v.fauxBold);
    textwAdd(s, "FauxItalic", v.fauxItalic);
    textwAdd(s, "AutoLeading", v.autoLeading);
    textwAdd(s, "Leading", v.leading);
    textwAdd(s, "HorizontalScale", 1.0);
    textwAdd(s, "VerticalScale", 1.0);
    textwAdd(s, "Tracking", v.tracking);
    textwAdd(s, "AutoKerning", v.kerning);
    textwAdd(s, "Kerning", 0);
    textwAdd(s, "BaselineShift", 0.0);
    textwAdd(s, "FontCaps", v.caps);
    textwAdd(s, "FontBaseline", v.baseline);
    textwAdd(s, "Underline", v.underline);
    textwAdd(s, "Strikethrough", v.strikethrough);
    textwAdd(s, "Ligatures", true);
    textwAdd(s, "DLigatures", false);
    textwAdd(s, "BaselineDirection", v.baselineDirection);
    textwAdd(s, "Tsume", 0.0);
    textwAdd(s, "StyleRunAlignment", 2);
    textwAdd(s, "Language", 0);
    textwAdd(s, "NoBreak", false);
    textwAdd(s, "FillFlag", true);
    textwAdd(s, "StrokeFlag", false);
    textwAdd(s, "FillFirst", false);
    textwAdd(s, "YUnderline", 1);
    textwAdd(s, "OutlineWidth", 1.0);
    textwColor(s, "FillColor", v.fill[0], v.fill[1], v.fill[2], v.fill[3]);
    textwColor(s, "StrokeColor", 1, 0, 0, 0);
}

// Collects one run's values from its character format and writes them through textwStyle. The font
// index and synthetic flags have to belong to the same entry of the font set, and the leading is
// one value for the whole text, not the run's own.
void textwStyleProperties(ContainerNode& s, const QTextCharFormat& format, int fontIndex, int synthetic, double k,
                          double leading)
{
    const QFont f = format.font();
    TextwStyleValues v;
    v.font = fontIndex;
    v.size = textwFontSize(f, k);
    // Two conditions: the run asks for bold, and bit 2 says that the face found for it is not
    // bold. A real bold face has the bit clear, so it is not thickened a second time. The limit of
    // 58 is also the one in psdFontName, and the two have to change together.
    v.fauxBold = f.weight() >= 58 && (synthetic & 2) != 0;
    v.fauxItalic = f.style() != QFont::StyleNormal && (synthetic & 1) != 0;
    // BuildTextEngineData passes 0 when the first paragraph has no line height given as a
    // distance; the small tolerance treats tiny and negative values the same way.
    v.autoLeading = leading <= 0.0001;
    v.leading = leading;
    // The spacing in pixels as the format holds it; the font's own is kept
    // to a 64th of a pixel, a unit of tracking or more at small sizes.
    const double spacing = format.hasProperty(QTextFormat::FontLetterSpacing) &&
                                   format.fontLetterSpacingType() == QFont::AbsoluteSpacing
                               ? format.fontLetterSpacing()
                               : f.letterSpacing();
    // Spacing relative to the size: 1.2 pixels at a size of 24 give 1.2 * 1000 / 24 = 50. A size
    // of 0 would divide by zero and gives no tracking instead.
    v.tracking = v.size > 0 ? textwRound(spacing * 1000.0 / v.size) : 0;
    const int caps = format.intProperty(QTextFormat::FontCapitalization);
    v.caps = caps == QFont::AllUppercase ? 2 : caps == QFont::SmallCaps ? 1 : 0;
    const int vertical = format.intProperty(QTextFormat::TextVerticalAlignment);
    v.baseline = vertical == QTextCharFormat::AlignSuperScript ? 1 : vertical == QTextCharFormat::AlignSubScript ? 2 : 0;
    v.underline = f.underline();
    v.strikethrough = f.strikeOut();
    v.kerning = f.kerning();
    // Without a foreground brush the fill stays at its initial opaque black.
    if (format.hasProperty(QTextFormat::ForegroundBrush)) {
        const QColor c = format.foreground().color();
        v.fill[0] = c.alphaF();
        v.fill[1] = c.redF();
        v.fill[2] = c.greenF();
        v.fill[3] = c.blueF();
    }
    textwStyle(s, v);
}

// The document's default style: its default font, the first font entry.
void textwDefaultStyle(ContainerNode& s, const QFont& g, double dpiY)
{
    TextwStyleValues v;
    v.size = textwFinite(g.pointSizeF() * dpiY / 72.0);
    v.fauxBold = g.weight() >= 58;
    v.fauxItalic = g.style() != QFont::StyleNormal;
    v.underline = g.underline();
    v.strikethrough = g.strikeOut();
    // The runs keep the initial 1; only this default sheet writes 2.
    v.baselineDirection = 2;
    textwStyle(s, v);
}

// Builds a string from UTF-16 code units. Each unit becomes one QChar, so a character above U+FFFF
// would have to be given as its two surrogates.
QString textwChars(std::initializer_list<char16_t> units)
{
    QString s;
    for (const char16_t u : units)
        s.append(QChar(u));
    return s;
}

// Writes the two Japanese line-breaking sets: the characters that may not start a line, those that
// may not end one, those kept together and those that may hang. The soft set's strings are partly
// cut from the hard set's, so the order of the characters in h1 and h2 matters.
void textwKinsokuSets(ContainerNode& resources)
{
    const QString h1 = textwChars(
        {0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x30FB, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF01, 0x30FC, 0x2015, 0x2019, 0x201D,
         0xFF09, 0x3015, 0xFF3D, 0xFF5D, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x30FD, 0x30FE, 0x309D, 0x309E,
         0x3005, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3,
         0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x309B, 0x309C, 0x003F,
         0x0021, 0x0029, 0x005D, 0x007D, 0x002C, 0x002E, 0x003A, 0x003B, 0x2103, 0x2109, 0x00A2, 0xFF05, 0x2030});
    const QString h2 = textwChars({0x2018, 0x201C, 0xFF08, 0x3014, 0xFF3B, 0xFF5B, 0x3008, 0x300A, 0x300C, 0x300E,
                                   0x3010, 0x0028, 0x005B, 0x007B, 0xFFE5, 0xFF04, 0x00A3, 0xFF20, 0x00A7, 0x3012,
                                   0xFF03});
    // The first nine units of h1 run from U+3001 to U+FF01. The added ones follow h1 again from
    // U+2019 to U+3005, so up to that point the soft set lacks only U+30FC and U+2015. Inserting a
    // character near the start of h1 would shift this cut.
    const QString s1 = h1.left(9) + textwChars({0x2019, 0x201D, 0xFF09, 0x3015, 0xFF3D, 0xFF5D, 0x3009, 0x300B,
                                                0x300D, 0x300F, 0x3011, 0x30FD, 0x30FE, 0x309D, 0x309E, 0x3005});
    // The first eleven units are the opening quotes and brackets up to U+3010, just before the
    // ASCII parenthesis.
    const QString s2 = h2.left(11);
    const QString keep = textwChars({0x2015, 0x2025});
    const QString hanging = textwChars({0x3001, 0x3002, 0x002E, 0x002C});
    TextNodes sets = textwArrayChild(resources, "KinsokuSet");
    // The entries hold references to the strings above, not copies, so those strings have to live
    // until the loop is done.
    const struct {
        const char* name;
        const QString& noStart;
        const QString& noEnd;
    } kinds[] = {{"PhotoshopKinsokuHard", h1, h2}, {"PhotoshopKinsokuSoft", s1, s2}};
    int index = 0;
    for (const auto& kind : kinds) {
        TextNodes e = textwElement(*sets, index++);
        textwAdd(*e, "Name", QString::fromLatin1(kind.name));
        textwAdd(*e, "NoStart", kind.noStart);
        textwAdd(*e, "NoEnd", kind.noEnd);
        textwAdd(*e, "Keep", keep);
        textwAdd(*e, "Hanging", hanging);
    }
}

// Describes the shape the text is set in: a box for paragraph text, a point otherwise. The width
// and height count only for the box, and no laid-out lines are written.
void textwRendered(ContainerNode& engine, bool paragraph, double w, double h)
{
    // Written at three levels below (shape, cookie and base), which have to agree.
    const int t = paragraph ? 1 : 0;
    TextNodes rendered = textwChild(engine, "Rendered");
    textwAdd(*rendered, "Version", 1);
    TextNodes shapes = textwChild(*rendered, "Shapes");
    textwAdd(*shapes, "WritingDirection", 0);
    TextNodes children = textwArrayChild(*shapes, "Children");
    TextNodes shape = textwElement(*children, 0);
    textwAdd(*shape, "ShapeType", t);
    textwAdd(*shape, "Procession", 0);
    TextNodes lines = textwChild(*shape, "Lines");
    textwAdd(*lines, "WritingDirection", 0);
    textwArray(*lines, "Children", {});
    TextNodes cookie = textwChild(*shape, "Cookie");
    TextNodes photoshop = textwChild(*cookie, "Photoshop");
    textwAdd(*photoshop, "ShapeType", t);
    TextNodes base = textwChild(*photoshop, "Base");
    textwAdd(*base, "ShapeType", t);
    // The three points (1, 0), (0, 1) and (0, 0) are the unit axes and the origin, so the shape
    // has no transform of its own; rotation, shear and scale are in the block's "Transform".
    textwArray(*base, "TransformPoint0", {1.0, 0.0});
    textwArray(*base, "TransformPoint1", {0.0, 1.0});
    textwArray(*base, "TransformPoint2", {0.0, 0.0});
    if (paragraph)
        textwArray(*photoshop, "BoxBounds", {0.0, 0.0, w, h});
    else
        textwArray(*photoshop, "PointBase", {0.0, 0.0});
}

// A paragraph run's sheet and adjustments; the default run's (no format)
// has empty properties.
void textwParagraphRun(ContainerNode& run, const QTextBlockFormat* format, double k)
{
    TextNodes sheet = textwChild(run, "ParagraphSheet");
    textwAdd(*sheet, "DefaultStyleSheet", 0);
    TextNodes properties = textwChild(*sheet, "Properties");
    if (format)
        textwParagraphProperties(*properties, *format, k);
    // Outside the test above, so the default run gets its adjustments too.
    textwAdjustments(run);
}

// A style run's sheet; the default run's (no format) is empty.
void textwStyleRun(ContainerNode& run, const PsdTextRuns& runs, size_t index, const QTextCharFormat* format, double k,
                   double leading)
{
    // Both containers are made before the format is tested, which is why the default run still has
    // a "StyleSheetData", only an empty one.
    TextNodes data = textwChild(*textwChild(run, "StyleSheet"), "StyleSheetData");
    if (!format)
        return;
    // openPsdStyleRun adds a length, a format and a font index together, so a run from
    // CollectTextRuns has its index here; 0 covers a shorter list.
    const int fontIndex = index < runs.styleFonts.size() ? runs.styleFonts[index] : 0;
    int synthetic = 0;
    // Looked up by the entry's number. If none matches, the flags stay 0 and the run gets neither
    // faux bold nor faux italic.
    for (const PsdFontEntry& entry : runs.fonts)
        if (entry.index == fontIndex)
            synthetic = entry.synthetic;
    textwStyleProperties(*data, *format, fontIndex, synthetic, k, leading);
}

// The "ParagraphRun" or "StyleRun" block: the run lengths, how runs join,
// the default run and one element a run. The text written ends in a
// carriage return that the last paragraph counts here (the style runs
// count it already).
void textwRunBlock(ContainerNode& engine, const PsdTextRuns& runs, bool paragraphs, double k, double leading)
{
    // For "ab", a paragraph end and "cd" in one format, the paragraph lengths are 3 and 2 and the
    // style length is 6. With the final carriage return the text has 6 characters, so the
    // paragraphs are written as 3, 3 and the style run as 6. Adding one to the style runs as well
    // would make them overrun the text.
    const std::vector<int>& lengths = paragraphs ? runs.paragraphLengths : runs.styleLengths;
    TextNodes block = textwChild(engine, paragraphs ? "ParagraphRun" : "StyleRun");
    QVariantList counted;
    for (size_t i = 0; i < lengths.size(); ++i)
        counted.append(lengths[i] + (paragraphs && i + 1 == lengths.size() ? 1 : 0));
    textwArray(*block, "RunLengthArray", counted);
    textwAdd(*block, "IsJoinable", paragraphs ? 1 : 2);
    TextNodes defaults = textwChild(*block, "DefaultRunData");
    if (paragraphs)
        textwParagraphRun(*defaults, nullptr, k);
    else
        textwStyleRun(*defaults, runs, 0, nullptr, k, leading);
    TextNodes array = textwArrayChild(*block, "RunArray");
    const size_t count = paragraphs ? runs.paragraphFormats.size() : runs.styleFormats.size();
    // The formats lie parallel to the lengths, so element i describes the run whose length is
    // entry i of "RunLengthArray".
    for (size_t i = 0; i < count; ++i) {
        TextNodes e = textwElement(*array, int(i));
        if (paragraphs)
            textwParagraphRun(*e, &runs.paragraphFormats[i], k);
        else
            textwStyleRun(*e, runs, i, &runs.styleFormats[i], k, leading);
    }
}

// A descriptor item with its type code.
template <size_t N>
void textwItem(ContainerNode& c, const char* name, const char (&type)[N], const QVariant& value)
{
    // The type code is taken as an array reference, so its length stays known at compile time,
    // which a plain pointer would lose.
    DataNode::ptr node = DataNode::Create(QByteArray(name), value);
    node->SetAttribute("Type", fourCC(type));
    c.AddData(node);
}

// An enumerated value takes two levels: a container named by the key, and in it one data node
// named by the enumeration's type that holds the chosen value. Text without smoothing gives
// "AntA", holding "Annt" with the value "Anno".
void textwEnum(ContainerNode& c, const char* key, const char* type, const QByteArray& value)
{
    TextNodes e = ContainerNode::Create(QByteArray(key));
    e->SetAttribute("Type", fourCC("enum"));
    e->AddData(DataNode::Create(QByteArray(type), value));
    c.AddContainer(e);
}

// The unwarped text size, each side at most the largest text side; 0 x 0
// when a side is empty.
QSizeF textwUnwarpedSize(const TextLayer::sDataHolder& data)
{
    // The negated comparisons also catch a NaN side, which a test for <= 0 would let through.
    const QSizeF size = data.UnwarpedSize();
    if (!(size.width() > 0) || !(size.height() > 0))
        return QSizeF(0, 0);
    return QSizeF(std::min(size.width(), TextLayer::kMaxTextSide), std::min(size.height(), TextLayer::kMaxTextSide));
}

} // namespace

namespace {

// Ties one smoothing to its two written forms: the number in the engine data and the key in the
// text descriptor.
struct TextSmoothingName {
    TextLayer::sDataHolder::Smoothing smoothing;
    int number;
    const char* key;
};

// The first row is the fallback of textwSmoothingName, so Smooth has to stay on top. The lookups
// return the first match, so numbers and keys must not repeat. Smoothing switched off has no row:
// it is written as 0 and "Anno" by the callers.
constexpr TextSmoothingName kTextSmoothings[] = {
    {TextLayer::sDataHolder::Smooth, 3, "AnSm"},
    {TextLayer::sDataHolder::Sharp, 4, "antiAliasSharp"},
    {TextLayer::sDataHolder::Crisp, 1, "AnCr"},
    {TextLayer::sDataHolder::Strong, 2, "AnSt"},
    {TextLayer::sDataHolder::PlatformGray, 7, "antiAliasPlatformGray"},
    {TextLayer::sDataHolder::PlatformLcd, 6, "antiAliasPlatformLCD"},
};

// Returns a reference into the static table, so it stays valid after the call; a smoothing without
// a row is treated as Smooth.
const TextSmoothingName& textwSmoothingName(TextLayer::sDataHolder::Smoothing smoothing)
{
    for (const TextSmoothingName& name : kTextSmoothings)
        if (name.smoothing == smoothing)
            return name;
    return kTextSmoothings[0];
}

} // namespace

// How far the first line lies below the top of its block's layout; 0 when there is no line or its
// position is not finite.
double PsdFirstLineShift(const QTextDocument& document)
{
    // Asking for the size makes Qt lay the document out. Without it the first block could still
    // have no lines, and the shift would come out as 0.
    document.size();
    const QTextBlock first = document.begin();
    const QTextLayout* layout = first.isValid() ? first.layout() : nullptr;
    if (!layout || layout->lineCount() < 1)
        return 0;
    const double shift = layout->lineAt(0).y();
    return std::isfinite(shift) ? shift : 0;
}

// Never gives 0, the number for no smoothing, so a caller has to check the antialias flag first.
int PsdTextSmoothingNumber(TextLayer::sDataHolder::Smoothing smoothing)
{
    return textwSmoothingName(smoothing).number;
}

// Unknown numbers give Smooth, and so does 0. The result cannot tell that smoothing is off; the
// caller has to look at the number itself.
TextLayer::sDataHolder::Smoothing PsdTextSmoothingOfNumber(int number)
{
    for (const TextSmoothingName& name : kTextSmoothings)
        if (name.number == number)
            return name.smoothing;
    return TextLayer::sDataHolder::Smooth;
}

QByteArray PsdTextSmoothingKey(TextLayer::sDataHolder::Smoothing smoothing)
{
    return QByteArray(textwSmoothingName(smoothing).key);
}

// Unlike the lookup by number, an unknown key is reported: the result is false and the smoothing
// argument keeps its old value. "Anno" is such a key.
bool PsdTextSmoothingOfKey(const QByteArray& key, TextLayer::sDataHolder::Smoothing& smoothing)
{
    for (const TextSmoothingName& name : kTextSmoothings)
        if (KeyEquals(key, name.key)) {
            smoothing = name.smoothing;
            return true;
        }
    return false;
}

// Fills the engine data in two halves: "EngineDict" with the text, its runs and its shape, then
// "ResourceDict" with the sheets and fonts these refer to. The runs have to come from the same
// document as the data, since the default font is read from there.
void BuildTextEngineData(ContainerNode& engineData, const PsdTextRuns& runs, const TextLayer::sDataHolder& data,
                         double textWidth, double textHeight)
{
    // Pixels per point, 2 at 144 dpi. A resolution that is zero, negative, NaN or infinite falls
    // back to 1, that is 72 dpi.
    const double k = data.dpiY > 0 && std::isfinite(data.dpiY) ? data.dpiY / 72.0 : 1.0;
    const bool paragraph = data.HasFrame();
    // The first paragraph's line height when it is a distance (fixed or
    // minimum); a proportional one is no leading in pixels and counts as
    // automatic leading.
    double leading = 0;
    // The scale is a divisor below, so a scale of 0 leaves the leading automatic. Dividing cancels
    // the vertical scale that the block's transform applies again: a fixed height of 20 with k = 2
    // and a scale of 0.5 is written as 80.
    if (!runs.paragraphFormats.empty() && data.params.scaleY != 0) {
        const QTextBlockFormat& first = runs.paragraphFormats[0];
        const int type = first.intProperty(QTextFormat::LineHeightType);
        if (type == QTextBlockFormat::FixedHeight || type == QTextBlockFormat::MinimumHeight)
            leading = textwFinite(first.doubleProperty(QTextFormat::LineHeight) * k / data.params.scaleY);
    }

    TextNodes engine = textwChild(engineData, "EngineDict");
    // 0 stands for no smoothing; the descriptor's "AntA" makes the same choice with "Anno", and
    // the two have to agree.
    textwAdd(*engine, "AntiAlias", data.antialias ? PsdTextSmoothingNumber(data.smoothing) : 0);
    textwAdd(*engine, "UseFractionalGlyphWidths", true);
    // The format's text ends in a carriage return that the last paragraph
    // and style runs count.
    textwAdd(*textwChild(*engine, "Editor"), "Text", runs.text + QChar(0x0D));

    textwRunBlock(*engine, runs, true, k, leading);
    textwRunBlock(*engine, runs, false, k, leading);

    TextNodes grid = textwChild(*engine, "GridInfo");
    textwAdd(*grid, "GridIsOn", false);
    textwAdd(*grid, "ShowGrid", false);
    textwAdd(*grid, "GridSize", 18.0);
    textwAdd(*grid, "GridLeading", 22.0);
    textwAdd(*grid, "AlignLineHeightToGridFlags", false);
    textwColor(*grid, "GridColor", 0, 0, 0, 1);
    textwColor(*grid, "GridLeadingFillColor", 0, 0, 0, 1);

    textwRendered(*engine, paragraph, textWidth, textHeight);

    TextNodes resources = textwChild(engineData, "ResourceDict");
    textwAdd(*resources, "TheNormalStyleSheet", 0);
    textwAdd(*resources, "TheNormalParagraphSheet", 0);
    textwAdd(*resources, "SuperscriptSize", 0.583);
    textwAdd(*resources, "SuperscriptPosition", 0.333);
    textwAdd(*resources, "SubscriptSize", 0.583);
    textwAdd(*resources, "SubscriptPosition", 0.333);
    textwAdd(*resources, "SmallCapSize", 0.7);
    textwKinsokuSets(*resources);
    {
        // The elements count from 0 but the names from 1, so element 0 is
        // "Photoshop6MojiKumiSet1".
        TextNodes sets = textwArrayChild(*resources, "MojiKumiSet");
        for (int i = 0; i < 4; ++i)
            textwAdd(*textwElement(*sets, i), "InternalName",
                     QStringLiteral("Photoshop6MojiKumiSet%1").arg(i + 1));
    }
    {
        TextNodes sets = textwArrayChild(*resources, "ParagraphSheetSet");
        TextNodes e = textwElement(*sets, 0);
        textwAdd(*e, "Name", QStringLiteral("Normal RGB"));
        textwAdd(*e, "DefaultStyleSheet", 0);
        TextNodes p = textwChild(*e, "Properties");
        textwAdd(*p, "Justification", 0);
        for (const char* key : {"FirstLineIndent", "StartIndent", "EndIndent", "SpaceBefore", "SpaceAfter"})
            textwAdd(*p, key, 0.0f);
        textwParagraphTail(*p);
    }
    {
        TextNodes sets = textwArrayChild(*resources, "StyleSheetSet");
        TextNodes e = textwElement(*sets, 0);
        textwAdd(*e, "Name", QStringLiteral("Normal RGB"));
        // k * 72 is the resolution after the fallback above, so the default style uses the same
        // scale as the runs even when data.dpiY cannot be used.
        textwDefaultStyle(*textwChild(*e, "StyleSheetData"), data.document->defaultFont(), k * 72.0);
    }
    {
        // The elements are named by the entry's own number, the one a run's "Font" key holds, so
        // the list has to be written whole and in its order.
        TextNodes sets = textwArrayChild(*resources, "FontSet");
        for (const PsdFontEntry& entry : runs.fonts) {
            TextNodes e = textwElement(*sets, entry.index);
            textwAdd(*e, "Name", entry.name);
            textwAdd(*e, "Script", 0);
            textwAdd(*e, "FontType", 1);
            textwAdd(*e, "Synthetic", entry.synthetic);
        }
    }
}

// Adds four nodes to the record's text tree in this order: transform, rectangle, text descriptor
// and warp. The document and record.textTree are used without a test and have to exist, and for
// text without a warp record.position has to be set before the call.
void BuildTypeToolInfo(PsdLayerRecord& record, const TextLayer::sDataHolder& data)
{
    const PsdTextRuns runs = CollectTextRuns(*data.document);
    const bool paragraph = data.HasFrame();
    // The layout the measures below are taken from.
    data.document->size();

    // From the top of the text box to the first baseline.
    double b = 0;
    // For point text the first line's own metrics give the baseline, moved down by the line's
    // offset in its layout.
    if (!paragraph) {
        const QTextBlock first = data.document->begin();
        if (const QTextLayout* layout = first.layout(); layout && layout->lineCount() > 0) {
            const QTextLine line = layout->lineAt(0);
            b = line.ascent() + line.leading() + PsdFirstLineShift(*data.document);
        }
    } else {
        // In a frame the baseline is worked out from the first run's font, measured for the data's
        // paint device, and not from the laid-out line.
        const QFont font = runs.styleFormats.empty() ? data.document->defaultFont() : runs.styleFormats[0].font();
        const QFontMetricsF metrics(font, &data.paintDevice);
        b = metrics.ascent() + metrics.leading() - metrics.tightBoundingRect(QStringLiteral("^")).height();
    }
    // Also turns a NaN into 0, which a test for b < 0 would miss.
    if (!(b > 0))
        b = 0;

    // M = R . S . K, columns mapping text x and y.
    const double a = double(data.params.angle) * 0.017453292519943295;
    // The angle is held in degrees, while cos and sin take radians.
    const double c = std::cos(a), s = std::sin(a);
    const double sx = data.params.shearX, sy = data.params.shearY;
    const double kx = data.params.scaleX, ky = data.params.scaleY;
    // R . S
    const double rs00 = c - s * sy, rs01 = c * sx - s, rs10 = s + c * sy, rs11 = s * sx + c;
    // The scale multiplies the columns, so the text is scaled first, then sheared, then rotated.
    // At 90 degrees without shear and with scales 2 and 1, m00 and m11 are about 0, m01 is -1 and
    // m10 is 2: a step along the text goes two down the page.
    const double m00 = rs00 * kx, m01 = rs01 * ky, m10 = rs10 * kx, m11 = rs11 * ky;

    const bool warped = data.warp.IsActive();
    // With a warp the flat text is measured, because the warp is written as a descriptor of its
    // own next to the text.
    const QSizeF size = warped ? textwUnwarpedSize(data) : data.GetTextSize();
    const double w = size.width(), h = size.height();
    double dx = 0;
    if (!paragraph) {
        int alignment = runs.paragraphFormats.empty() ? 0
                                                      : runs.paragraphFormats[0].intProperty(QTextFormat::BlockAlignment);
        if (alignment == 0)
            alignment = Qt::AlignLeft;
        // Point text hangs from the edge or centre it is aligned to. For a width of 100 the box
        // runs from 0 to 100 at the left, from -50 to 50 when centred and from -100 to 0 at the
        // right.
        dx = alignment == Qt::AlignRight ? w : alignment == Qt::AlignHCenter ? w * 0.5 : 0;
    }
    const DPoint anchor = warped ? data.origin : record.position;
    // Going through float rounds the position to single precision before the offset is worked out
    // in double.
    const double px = double(float(anchor.x)), py = double(float(anchor.y));
    double minX = 0, minY = 0;
    // The first corner sets both minima. Starting from 0 instead would be wrong for a box whose
    // corners all have positive coordinates.
    bool firstCorner = true;
    for (const double x : {-dx, w - dx})
        for (const double y : {-b, h - b}) {
            // The corners are measured from the text's origin on the first baseline, so the top is
            // at -b. The smallest transformed x and y are the top left of the box around the
            // turned text, and subtracting them from the anchor puts that point on it. Unturned at
            // scale 1 with b = 15 and an anchor of (10, 30), minY is -15 and the translation is
            // (10, 45), the start of the baseline.
            const double mx = m00 * x + m01 * y, my = m10 * x + m11 * y;
            minX = firstCorner ? mx : std::min(minX, mx);
            minY = firstCorner ? my : std::min(minY, my);
            firstCorner = false;
        }

    DataNode::ptr transform = std::make_shared<DataNode>(QByteArray("Transform"));
    // Written column by column, the image of the x axis, then that of the y axis, then the
    // translation; m10 therefore comes before m01.
    for (const double v : {m00, m10, m01, m11, px - minX, py - minY})
        transform->AddValue(textwFinite(v));
    DataNode::ptr rectangle = std::make_shared<DataNode>(QByteArray("Rectangle"));
    // Stays 0 x 0 for text without a warp; only warped text writes its frame, or its laid-out size
    // when it has none.
    QSizeF bounds(0, 0);
    if (warped)
        bounds = paragraph ? QSizeF(data.frameWidth, data.frameHeight) : data.document->size();
    for (const double v : {0.0, 0.0, bounds.width(), bounds.height()})
        rectangle->AddValue(textwFinite(v));
    record.textTree->AddData(transform);
    record.textTree->AddData(rectangle);

    TextNodes text = ContainerNode::Create("TxLr");
    // The descriptor holds the text as collected; only the engine data's copy gets the extra
    // carriage return.
    textwItem(*text, "Txt ", "TEXT", runs.text);
    textwItem(*text, "TextIndex", "long", 0);
    textwEnum(*text, "textGridding", "textGridding", "None");
    textwEnum(*text, "Ornt", "Ornt", "Hrzn");
    textwEnum(*text, "AntA", "Annt", data.antialias ? PsdTextSmoothingKey(data.smoothing) : QByteArray("Anno"));
    TextNodes engineData = ContainerNode::Create("EngineData");
    engineData->SetAttribute("Type", fourCC("tdta"));
    // For warped text w and h are the unwarped size, so the box written for paragraph text is the
    // flat one.
    BuildTextEngineData(*engineData, runs, data, w, h);
    text->AddContainer(engineData);
    record.textTree->AddContainer(text);

    // Written for every text, also when no warp is active.
    TextNodes warp = ContainerNode::Create("warp");
    textwItem(*warp, "warpValue", "doub", data.warp.bend);
    textwItem(*warp, "warpPerspective", "doub", data.warp.horizontalDistortion);
    textwItem(*warp, "warpPerspectiveOther", "doub", data.warp.verticalDistortion);
    textwEnum(*warp, "warpStyle", "warpStyle", PsdWarpStyleToKey(data.warp.style));
    // Orientation 1 is vertical; other values are written as horizontal.
    textwEnum(*warp, "warpRotate", "Ornt", data.warp.orientation == 1 ? "Vrtc" : "Hrzn");
    record.textTree->AddContainer(warp);
}

} // namespace Pelor::Document::FileFormat
