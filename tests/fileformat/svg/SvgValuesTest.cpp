// Values of the SVG reader: lengths and their resolution, percentages, the
// computed fonts, the colour keywords against QColor, the paint and colour
// grammar, transform lists against a double-precision reference written
// here, and the precedence of style declarations and attributes.

#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgStyle.h"

#include "tests/fileformat/svg/SvgTestSupport.h"

#include <QColor>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace SvgValuesTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::DAffineTransform;
using Pelor::DPoint;
using Pelor::DRect;
using Pelor::Test::Svg::buildTree;
using Pelor::Test::Svg::findRecord;
using Pelor::Test::Svg::InMemory;
using SVG::Length;

// Brings the shapes a parse can return down to one: a list variant gives its items in order, a
// single length gives one entry, and an invalid variant gives an empty vector. The table below can
// then compare them all the same way.
std::vector<Length> lengths(const QVariant& v)
{
    std::vector<Length> out;
    if (v.userType() == QMetaType::QVariantList)
        for (const QVariant& item : v.toList())
            out.push_back(ToLength(item));
    else if (v.isValid())
        out.push_back(ToLength(v));
    return out;
}

TEST(SvgLengths, ParseUnitsListsAndFailures)
{
    struct Case {
        const char* text;
        std::vector<Length> expected;
    };
    // Physical units are expected in inches, whatever unit the text used: 12pt is 12/72 in and 5mm
    // is 5/25.4 in. Words that are no number are passed over, so "abc 3" still yields 3, and a
    // unit parted from its number by a blank is dropped, so "5 px" is a plain 5. Numbers that are
    // not finite, or that overflow a double as 1e999 does, yield nothing.
    const Case cases[] = {
        {"3", {{Length::User, 3}}},
        {"3px", {{Length::User, 3}}},
        {"12pt", {{Length::Inch, 12.0 / 72}}},
        {"2pc", {{Length::Inch, 2.0 / 6}}},
        {"1in", {{Length::Inch, 1}}},
        {"2.54cm", {{Length::Inch, 2.54 / 2.54}}},
        {"5mm", {{Length::Inch, 5 / 25.4}}},
        {"50%", {{Length::Percent, 50}}},
        {"2em", {{Length::Em, 2}}},
        {"3ex", {{Length::Ex, 3}}},
        {"1,2 3", {{Length::User, 1}, {Length::User, 2}, {Length::User, 3}}},
        {"1\t2\n3\r4", {{Length::User, 1}, {Length::User, 2}, {Length::User, 3}, {Length::User, 4}}},
        {"abc 3", {{Length::User, 3}}},
        {"-1.5e2", {{Length::User, -150}}},
        {"", {}},
        {"none", {}},
        {"inf nan 1e999", {}},
        {"5 px", {{Length::User, 5}}},
    };
    for (const Case& c : cases) {
        const std::vector<Length> got = lengths(ParseLength(c.text));
        // Must be an ASSERT: the loop below indexes both vectors by the size of the first.
        ASSERT_EQ(got.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].unit, c.expected[i].unit) << c.text;
            EXPECT_DOUBLE_EQ(got[i].value, c.expected[i].value) << c.text;
        }
    }
    // The helper gives the same empty vector for an invalid variant and an empty list, and the
    // same single entry for a bare length and a list of one, so the variant itself is checked
    // here.
    EXPECT_FALSE(ParseLength("").isValid());
    EXPECT_EQ(ParseLength("1 2").userType(), int(QMetaType::QVariantList));
}

TEST(SvgLengths, ResolveToUserUnitsAtTheFileResolution)
{
    InMemory m("<svg/>");
    const SvgFileStruct& f = *m.file;
    // The last two arguments are the base for percentages and the font size for em and ex. Inches
    // are multiplied by the file's resolution, 96 here: 12pt is 12/72 in, times 96 makes 16.
    EXPECT_DOUBLE_EQ(ResolveLength(f, ParseLength("12pt"), 0, 0), 16);
    EXPECT_DOUBLE_EQ(ResolveLength(f, ParseLength("1in"), 0, 0), 96);
    EXPECT_DOUBLE_EQ(ResolveLength(f, ParseLength("10mm"), 0, 0), 10 / 25.4 * 96);
    EXPECT_DOUBLE_EQ(ResolveLength(f, ParseLength("50%"), 200, 0), 100);
    EXPECT_DOUBLE_EQ(ResolveLength(f, ParseLength("2em"), 0, 10), 20);
    // An ex is half an em.
    EXPECT_DOUBLE_EQ(ResolveLength(f, ParseLength("2ex"), 0, 10), 10);
    // A list is not one length and resolves to 0, the same result as for an absent or non-finite
    // value. A caller cannot tell these from a real zero by the result.
    EXPECT_DOUBLE_EQ(ResolveLength(f, ParseLength("1 2"), 0, 0), 0);
    // Raw attribute bytes are accepted as well as a parsed length.
    EXPECT_DOUBLE_EQ(ResolveLength(f, QByteArray("12"), 0, 0), 12);
    EXPECT_DOUBLE_EQ(ResolveLength(f, QByteArray("inf"), 0, 0), 0);
    EXPECT_DOUBLE_EQ(ResolveLength(f, QVariant(), 0, 0), 0);

    // A bare number is a fraction and is scaled by 100, while one with a percent sign is taken as
    // it stands: "0.5" and "50%" both give 50.
    for (const char* t : {"0.5", "50%", " 50% "})
        EXPECT_EQ(ParsePercentage(t), Length(Length::Percent, 50)) << t;
    EXPECT_EQ(ParsePercentage("0.25"), Length(Length::Percent, 25));
    EXPECT_EQ(ParsePercentage("x"), Length());
    EXPECT_EQ(ParsePercentage("nan%"), Length());
}

TEST(SvgFonts, ComputedSizeWeightStyleAndStretch)
{
    // The nesting matters: "c" applies relative keywords to its parent's values, "gc" sets nothing
    // and so shows plain inheritance, and "r" overrides again. The circle stands outside the
    // groups and shows the defaults.
    InMemory m("<svg><g font-size='10pt' font-weight='900' font-stretch='ultra-condensed' font-style='italic'>"
               "<g id='c' font-size='larger' font-weight='bolder' font-stretch='narrower'>"
               "<g id='gc'><rect id='r' font-size='medium' font-weight='550' font-style='bogus'/></g>"
               "</g></g><circle/>"
               "<g style='font-style:italic;font-size:0.5in'><rect id='s' font-style='normal' font-weight='x'/></g>"
               "</svg>");
    const SvgNodeData::ptr root = buildTree(m);
    ASSERT_TRUE(root);
    // The index counts matches of the name from 0 in document order, nested ones included, so 1 is
    // "c" and 2 is "gc".
    const SvgNodeData* child = findRecord(root.get(), "g", 1);
    const SvgNodeData* grandchild = findRecord(root.get(), "g", 2);
    ASSERT_TRUE(child && grandchild);
    // "larger" multiplies the parent's size by 1.2: 10pt becomes 12pt, stored as inches.
    EXPECT_EQ(ToLength(ComputedFontSize(child)), Length(Length::Inch, 10.0 / 72 * 1.2));
    // A record that gives no size takes its parent's computed one: the
    // parent's "larger" is not applied again.
    const Length gc = ToLength(ComputedFontSize(grandchild));
    EXPECT_EQ(gc.unit, Length::Inch);
    // Compared with a tolerance in points, since 10.0 / 72 * 1.2 * 72 need not come to exactly 12
    // in doubles. Applying "larger" twice would give 14.4 and fail clearly.
    EXPECT_NEAR(gc.value * 72, 12, 1e-12);
    const SvgNodeData* rect = findRecord(root.get(), "rect");
    EXPECT_EQ(ToLength(ComputedFontSize(rect)), Length(Length::Inch, 0.16667));
    EXPECT_EQ(ToLength(ComputedFontSize(findRecord(root.get(), "circle"))), Length(Length::Inch, 1.0 / 6));
    EXPECT_EQ(ToLength(FontSizeOf({})), Length(Length::Inch, 1.0 / 6));

    // "bolder" has nowhere to go from 900, the top of the scale, and stays there.
    EXPECT_EQ(ComputedFontWeight(child), 900);
    // Weights are rounded to a whole hundred with the half going up: 550 becomes 600.
    EXPECT_EQ(ComputedFontWeight(rect), 600);
    // Stretch is a step on a scale whose lowest value is 1, so "narrower" than ultra-condensed
    // remains 1, and the grandchild inherits that.
    EXPECT_EQ(ComputedFontStretch(child), 1);
    EXPECT_EQ(ComputedFontStretch(grandchild), 1);
    // An unknown style keyword counts as not given, so the italic of the outermost group, value 1,
    // comes through.
    EXPECT_EQ(ComputedFontStyle(rect), 1);
    // What the record says itself beats an ancestor's declaration.
    const SvgNodeData* styled = findRecord(root.get(), "rect", 1);
    EXPECT_EQ(ComputedFontStyle(styled), 0);
    // A size declared in a style on an ancestor only (a record without a
    // size of its own beside one whose chain gives none).
    EXPECT_EQ(ToLength(ComputedFontSize(styled)), Length(Length::Inch, 0.5));
    // The weight "x" cannot be read and no ancestor sets one, which leaves the normal weight of
    // 400.
    EXPECT_EQ(ComputedFontWeight(styled), 400);
    EXPECT_EQ(ComputedFontWeight(findRecord(root.get(), "circle")), 400);

    InMemory light("<svg font-weight='100'><g font-weight='lighter'><rect font-weight='449'/></g>"
                   "<g font-weight='450'/><g font-weight='1000'/><g font-weight='0'/><g font-weight='-5'/></svg>");
    const SvgNodeData::ptr l = buildTree(light);
    // "lighter" stops at 100, the bottom of the scale.
    EXPECT_EQ(ComputedFontWeight(findRecord(l.get(), "g")), 100);
    EXPECT_EQ(ComputedFontWeight(findRecord(l.get(), "rect")), 400);
    // 450 rounds up to 500, whereas 449 above went down to 400. Values outside the scale are
    // brought to its ends: 1000 to 900, and 0 and -5 to 100.
    const int expected[] = {500, 900, 100, 100};
    // Offset by one because the first group is the "lighter" one checked above.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ComputedFontWeight(findRecord(l.get(), "g", i + 1)), expected[i]) << i;
}

TEST(SvgColors, TheKeywordsAreQtsSvgColourNames)
{
    const auto& table = ColorKeywords();
    EXPECT_EQ(table.size(), 147u);
    QStringList qtNames = QColor::colorNames();
    // Qt lists "transparent" among its names, but ParseColor is expected to reject it, so it has
    // to go before the counts and colours are compared.
    qtNames.removeAll(QStringLiteral("transparent"));
    EXPECT_EQ(int(table.size()), qtNames.size());
    for (const QString& name : qtNames) {
        const QColor ours = ParseColor(name.toLatin1());
        EXPECT_TRUE(ours.isValid()) << name.toStdString();
        EXPECT_EQ(ours.rgba(), QColor(name).rgba()) << name.toStdString();
    }
    for (const char* none : {"transparent", "currentColor", "inherit", "none", "whit", "re d"})
        EXPECT_FALSE(ParseColor(none).isValid()) << none;
    // Keywords in any case, with white space around them, as CSS reads them.
    for (const char* red : {"REd", "RED", " red ", "\tRed\n"})
        EXPECT_EQ(ParseColor(red), QColor(Qt::red)) << red;
}

TEST(SvgColors, HexAndRgbForms)
{
    struct Case {
        const char* text;
        bool valid;
        QRgb rgb;
    };
    // Hex forms use the first six digits when there are at least six, otherwise the first three,
    // each doubled: "#12345" reads as 112233. Fewer digits fill from the right, so "#5" is 000055.
    // A sign is refused even where a number parser would take it. Percentages are cut, not
    // rounded: 50% of 255 is 127.5 and gives 7F. A missing component counts as 0, and the closing
    // bracket may be absent.
    const Case cases[] = {
        {"#FFF", true, 0xFFFFFFFF},      {"#fff", true, 0xFFFFFFFF},     {"white", true, 0xFFFFFFFF},
        {"#ff0000", true, 0xFFFF0000},   {"#1234567", true, 0xFF123456}, {"#12345", true, 0xFF112233},
        {"#5", true, 0xFF000055},        {"#", false, 0},                {"#ggg", false, 0},
        {"#-f0", false, 0},              {"#-fffff", false, 0},          {"rgb(100%, 50%, 0%)", true, 0xFFFF7F00},
        // Components past the range are clipped to it, as CSS clips them;
        // percentages may have decimals (53.3% of 255 is 135.9).
        {"rgb(1,2,3)", true, 0xFF010203}, {"rgb(300,0,0)", true, 0xFFFF0000},   {"rgb(1,2)", true, 0xFF010200},
        {"rgb(1.5,2,3)", true, 0xFF000203}, {"rgb( 7 , 8 , 9 ", true, 0xFF070809}, {"rgb(200%,0,0)", true, 0xFFFF0000},
        {"rgb(-5,0,-5%)", true, 0xFF000000}, {"rgb(100%,53.3%,0%)", true, 0xFFFF8700}, {"RGB(1,2,3)", true, 0xFF010203},
        {"", false, 0},                  {"hsl(0,0,0)", false, 0},
    };
    for (const Case& c : cases) {
        const QColor color = ParseColor(c.text);
        EXPECT_EQ(color.isValid(), c.valid) << c.text;
        // The rgb of a rejected row is only a filler, so it is not compared.
        if (c.valid) {
            EXPECT_EQ(color.rgba(), c.rgb) << c.text;
        }
    }
    // The type of the result carries the meaning: a byte array for a reference or for
    // currentColor, a QColor for the rest. A reference loses its url( ) wrapper and the blanks
    // inside it but keeps the "#".
    EXPECT_EQ(ParsePaint(QByteArray("url(#grad)")).toByteArray(), QByteArray("#grad"));
    EXPECT_EQ(ParsePaint(QByteArray("url( #g )")).toByteArray(), QByteArray("#g"));
    // A fallback after the reference follows it after a blank.
    EXPECT_EQ(ParsePaint(QByteArray(" url(#g)  red ")).toByteArray(), QByteArray("#g red"));
    // Every spelling comes back in the one form "currentColor", so users of the result can compare
    // it exactly.
    for (const char* current : {"currentColor", " currentcolor", "CURRENTCOLOR"})
        EXPECT_EQ(ParsePaint(QByteArray(current)).toByteArray(), QByteArray("currentColor")) << current;
    EXPECT_EQ(ParsePaint(QByteArray("URL(#g)")).toByteArray(), QByteArray("#g"));
    // Without the closing bracket the text is no reference and is read as a colour, which fails.
    // The variant then still holds a QColor, an invalid one, so the colour has to be tested and
    // not just the variant.
    EXPECT_EQ(ParsePaint(QByteArray("url(#g")).userType(), int(QMetaType::QColor));
    EXPECT_FALSE(ParsePaint(QByteArray("url(#g")).value<QColor>().isValid());
    EXPECT_EQ(ParsePaint(QByteArray("red")).value<QColor>(), QColor(Qt::red));
}

// The reference: 3 x 3 matrices for column vectors, composed the way SVG
// writes a transform list (the first part outermost).
using Mat = std::array<double, 9>;
// Row-major product, element (i, j) at 3 * i + j. With column vectors, mul(a, b) applies b to the
// point first and then a.
Mat mul(const Mat& a, const Mat& b)
{
    // The braces zero the array, which the sums below rely on.
    Mat r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[size_t(3 * i + j)] += a[size_t(3 * i + k)] * b[size_t(3 * k + j)];
    return r;
}
// Builds the matrix of one part from its numbers. An absent second number means 0 for translate
// but a repeat of the first for scale. Any kind not tested for ends up as "matrix" and needs six
// values.
Mat columnMatrix(const char* kind, const std::vector<double>& v)
{
    const double d = M_PI / 180;
    const std::string k = kind;
    if (k == "translate")
        return {1, 0, v[0], 0, 1, v.size() > 1 ? v[1] : 0, 0, 0, 1};
    if (k == "scale")
        return {v[0], 0, 0, 0, v.size() > 1 ? v[1] : v[0], 0, 0, 0, 1};
    if (k == "rotate") {
        const double c = std::cos(v[0] * d), s = std::sin(v[0] * d);
        const Mat r{c, -s, 0, s, c, 0, 0, 0, 1};
        if (v.size() < 3)
            return r;
        // Moves the centre to the origin, rotates, and moves it back. With 90 degrees about (10,
        // 0), the point (10, 0) goes to (0, 0), stays there, and returns to (10, 0).
        return mul(mul({1, 0, v[1], 0, 1, v[2], 0, 0, 1}, r), {1, 0, -v[1], 0, 1, -v[2], 0, 0, 1});
    }
    if (k == "skewX")
        return {1, std::tan(v[0] * d), 0, 0, 1, 0, 0, 0, 1};
    if (k == "skewY")
        return {1, 0, 0, std::tan(v[0] * d), 1, 0, 0, 0, 1};
    // SVG gives the six numbers column by column, so v[0] and v[1] form the first column and v[4]
    // and v[5] the translation.
    return {v[0], v[2], v[4], v[1], v[3], v[5], 0, 0, 1}; // matrix
}

TEST(SvgTransforms, ListsMatchTheColumnVectorReference)
{
    // The fixed seed makes a failing trial come up again on the next run.
    std::mt19937 random(11);
    // Angles stop at 80 degrees to keep the tangent of the skews away from its pole at 90; at 80
    // it is about 5.7. Scale and matrix factors are divided by 10 below so that up to four parts
    // do not multiply into huge values.
    std::uniform_real_distribution<double> value(-50, 50), angle(-80, 80);
    const char* kinds[] = {"translate", "scale", "rotate", "skewX", "skewY", "matrix"};
    for (int trial = 0; trial < 500; ++trial) {
        QByteArray text;
        Mat reference{1, 0, 0, 0, 1, 0, 0, 0, 1};
        const int parts = 1 + int(random() % 4);
        for (int p = 0; p < parts; ++p) {
            const char* kind = kinds[random() % 6];
            std::vector<double> v;
            const std::string k = kind;
            if (k == "translate" || k == "scale")
                v = {value(random) / (k == "scale" ? 10 : 1), value(random) / (k == "scale" ? 10 : 1)};
            else if (k == "rotate")
                v = random() % 2 ? std::vector<double>{angle(random)}
                                 : std::vector<double>{angle(random), value(random), value(random)};
            else if (k == "matrix")
                v = {value(random) / 10, value(random) / 10, value(random) / 10, value(random) / 10, value(random),
                     value(random)};
            else
                v = {angle(random)};
            // Drops the second number about half the time, so that the defaults for a missing one
            // are tried too.
            if (k == "translate" || k == "scale")
                v.resize(1 + random() % 2);
            text += QByteArray(kind) + "(";
            // Seventeen significant digits bring a double back unchanged from text, so the reader
            // and the reference start from equal numbers. Commas and blanks are mixed as
            // separators.
            for (size_t i = 0; i < v.size(); ++i)
                text += (i ? (random() % 2 ? ", " : " ") : "") + QByteArray::number(v[i], 'g', 17);
            text += ") ";
            // Multiplying on the right makes the last part of the text the first to act on a
            // point.
            reference = mul(reference, columnMatrix(kind, v));
        }
        DAffineTransform m;
        ParseTransformList(m, text);
        // Three points not on one line fix an affine map completely, so agreement here covers all
        // six coefficients.
        for (const auto& point : {std::pair<double, double>{1, 1}, {-3, 7}, {0, 0}}) {
            const DPoint got = DAffineTransform::MapPoint(m, {point.first, point.second});
            const double x = reference[0] * point.first + reference[1] * point.second + reference[2];
            const double y = reference[3] * point.first + reference[4] * point.second + reference[5];
            // The tolerance grows with the coordinate, since rounding errors do, and the added 1
            // keeps it usable near 0.
            EXPECT_NEAR(got.x, x, 1e-9 * (1 + std::fabs(x))) << text.toStdString();
            EXPECT_NEAR(got.y, y, 1e-9 * (1 + std::fabs(y))) << text.toStdString();
        }
    }
}

TEST(SvgTransforms, KnownListsAndIneffectiveParts)
{
    struct Case {
        const char* text;
        DPoint in, out;
    };
    // The first row fixes the order: (1, 1) is scaled to (2, 2) and then moved to (12, 22); the
    // other order would give (22, 42). A part with too few numbers, as the five of "matrix(1 0 0 1
    // 5)", is dropped whole, and an unknown name does not stop the parts after it.
    const Case cases[] = {
        {"translate(10,20) scale(2)", {1, 1}, {12, 22}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(90 10 0)", {10, 0}, {10, 0}},
        // White space before "(" and numbers run together, as SVG's
        // grammar allows them; a part whose numbers cannot be read has no
        // effect.
        {"translate (10)", {1, 1}, {11, 1}},
        {"translate(10-5)", {0, 0}, {10, -5}},
        {"translate(.5.5)scale(2)", {1, 1}, {2.5, 2.5}},
        {"translate(1E1,+2e0)", {0, 0}, {10, 2}},
        {"skewX (45)", {0, 1}, {1, 1}},
        {"matrix(1 0 0 1 5)", {1, 1}, {1, 1}},
        {"matrix(2 0 0 2 x 1)", {1, 1}, {1, 1}},
        {"translate(inf)", {1, 1}, {1, 1}},
        {"scale(2 nan)", {1, 1}, {1, 1}},
        {"skewX(45)", {0, 1}, {1, 1}},
        {"wobble(3) translate(1)", {0, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        DAffineTransform m;
        ParseTransformList(m, c.text);
        const DPoint p = DAffineTransform::MapPoint(m, c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-12) << c.text;
        EXPECT_NEAR(p.y, c.out.y, 1e-12) << c.text;
    }
    // The target starts out with other contents to show that the list replaces them and is not
    // combined with them. The expected value also shows the layout: the translation sits in the
    // last row, the transpose of the reference above, which is why the tests compare mapped points
    // and not elements.
    DAffineTransform degenerate(0, 0, 0, 0, 0, 0, 5, 5, 1);
    ParseTransformList(degenerate, "translate(1 2)");
    EXPECT_EQ(degenerate, DAffineTransform(1, 0, 0, 0, 1, 0, 1, 2, 1));
}

TEST(SvgStyleModel, WhatARecordSpecifiesBeatsWhatItInheritsAndAttributesDoNotInherit)
{
    InMemory m("<svg><g style='fill:red' x='5' stroke-width='3'><rect fill='blue'/><polygon/>"
               "<circle style='stroke-width:2px'/></g><ellipse/>"
               "<g fill='green'><path fill='inherit'/><line/></g></svg>");
    const SvgNodeData::ptr root = buildTree(m);
    ASSERT_TRUE(root);
    // The rectangle's own attribute beats the group's declaration, which
    // its sibling inherits.
    const SvgNodeData* rect = findRecord(root.get(), "rect");
    EXPECT_EQ(GetProperty(rect, "fill").value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(GetProperty(findRecord(root.get(), "polygon"), "fill").value<QColor>(), QColor(Qt::red));
    // "x" is set on the group only. GetAttribute does not look at ancestors, while GetProperty
    // does for the stroke width below.
    EXPECT_FALSE(GetAttribute(rect, "x").isValid());
    // With nothing given along the chain the initial values apply: black for fill, and no colour
    // for stroke.
    EXPECT_EQ(GetProperty(findRecord(root.get(), "ellipse"), "fill").value<QColor>(), QColor(Qt::black));
    EXPECT_FALSE(GetProperty(findRecord(root.get(), "ellipse"), "stroke").value<QColor>().isValid());
    // The keyword green is (0, 128, 0), not Qt::green, which is (0, 255, 0).
    EXPECT_EQ(GetProperty(findRecord(root.get(), "line"), "fill").value<QColor>(), QColor(0, 128, 0));
    // "inherit" takes the parent's value.
    EXPECT_EQ(GetProperty(findRecord(root.get(), "path"), "fill").value<QColor>(), QColor(0, 128, 0));
    const SvgNodeData* circle = findRecord(root.get(), "circle");
    // The circle's own style gives 2, while the rectangle takes the 3 of the group's attribute.
    EXPECT_DOUBLE_EQ(ResolveLength(*m.file, GetProperty(circle, "stroke-width"), 0, 0), 2);
    EXPECT_DOUBLE_EQ(ResolveLength(*m.file, GetProperty(rect, "stroke-width"), 0, 0), 3);
}

TEST(SvgStyleModel, FindByIdLooksAtTheChildrenOfTheRecordAndItsAncestors)
{
    // Seen from the line, the search covers the children of both enclosing groups and of the root.
    // That reaches "sib" and "top", but "deep" lies within a group that is no ancestor of the
    // line.
    InMemory m("<svg><rect id='top'/><g><circle id='sib'/><g><line/></g></g><g><ellipse id='deep'/></g></svg>");
    const SvgNodeData::ptr root = buildTree(m);
    const SvgNodeData* line = findRecord(root.get(), "line");
    const SvgNodeData::ptr top = FindById(line, "top");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->name, QByteArray("rect"));
    // The record found has no parent set, although the rectangle lies inside the svg element, so a
    // walk upwards from it ends at once.
    EXPECT_EQ(top->parent, nullptr);
    EXPECT_TRUE(FindById(line, "sib"));
    EXPECT_FALSE(FindById(line, "deep"));
}

} // namespace

} // namespace SvgValuesTestFile
