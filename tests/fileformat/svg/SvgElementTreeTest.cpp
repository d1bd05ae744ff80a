// The element tree: what an element keeps, "use" copies and their
// placement, nested "svg" shifts, definitions and style elements, the
// cascade of style sheets, "textPath" placement, and references that lead
// back to themselves.

#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgStyle.h"
#include "fileformat/svg/SvgStyleSheet.h"

#include "fileformat/core/FileFormatError.h"
#include "tests/fileformat/svg/SvgTestSupport.h"

#include <QColor>

#include <gtest/gtest.h>

namespace SvgElementTreeTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::DAffineTransform;
using Pelor::DPoint;
using Pelor::DRect;
using Pelor::Test::Svg::buildTree;
using Pelor::Test::Svg::findRecord;
using Pelor::Test::Svg::InMemory;

QColor fillOf(const SvgNodeData* node) { return GetProperty(node, "fill").value<QColor>(); }

DPoint mapped(const SvgNodeData* node, DPoint p) { return DAffineTransform::MapPoint(CombinedTransform(node), p); }

TEST(SvgStyleSheets, RulesSelectorsAndDeclarations)
{
    struct Case {
        const char* sheet;
        const char* expected; // selector{name=value;...} per rule
    };
    const Case cases[] = {
        {"rect, .a { fill: red; stroke : blue }", "rect{fill=red;stroke=blue;} .a{fill=red;stroke=blue;}"},
        {"#x{fill:red}", "#x{fill=red;}"},
        // A descendant selector is one selector.
        {"g rect, .a>.b { font-family: 'A B', serif }",
         "g rect{font-family='A B',serif;} .a>.b{font-family='A B',serif;}"},
        // What CSS allows does not end the sheet: "%", "!", "+" and ":" in
        // values, comments, selectors this reader cannot match (kept whole,
        // they match nothing), a hack's "*" before a name.
        {".a{fill:red} .b{width:50%} .c{fill:blue}", ".a{fill=red;} .b{width=50%;} .c{fill=blue;}"},
        {".a{fill:red !important; x: +2} .b{fill:url(data:a/b) red}",
         ".a{fill=red !important;x=+2;} .b{fill=url(data:a/b) red;}"},
        {".a{fill:red} .b{fill:blue", ".a{fill=red;}"},
        {"/* comment */ .a{fill:red} /* a { */ .b /**/ {fill:blue /* c */}", ".a{fill=red;} .b{fill=blue;}"},
        {"rect[id='x'] {fill:red} g>rect{fill:blue} .c{*zoom:1;fill:green}",
         "rect[id='x']{fill=red;} g>rect{fill=blue;} .c{zoom=1;fill=green;}"},
        {"a:hover{fill:red}", "a:hover{fill=red;}"},
        {"@media print{}", "@media print{}"},
        {".a{;;fill:red;;}", ".a{fill=red;}"},
    };
    for (const Case& c : cases) {
        DataSourceMem source(c.sheet);
        QByteArrayList rules;
        for (const StyleRule& rule : ParseStyleSheet(source)) {
            QByteArray r = rule.first + "{";
            for (const auto& [name, value] : rule.second)
                r += name + "=" + value + ";";
            rules << r + "}";
        }
        EXPECT_EQ(rules.join(' ').toStdString(), c.expected) << c.sheet;
    }
    const StyleDeclarations d = ParseStyleAttribute(" fill: red ;stroke;;a:b:c");
    ASSERT_EQ(d.size(), 4);
    EXPECT_EQ(d[0], std::make_pair(QByteArray("fill"), QByteArray("red")));
    EXPECT_EQ(d[1], std::make_pair(QByteArray("stroke"), QByteArray("stroke")));
    EXPECT_EQ(d[2], std::make_pair(QByteArray(), QByteArray()));
    EXPECT_EQ(d[3], std::make_pair(QByteArray("a"), QByteArray("c")));
}

TEST(SvgStyleSheets, SelectorWeightsAndMatching)
{
    const std::pair<const char*, int> weights[] = {{"", 1000}, {"*", 0},    {"rect", 0},   {".a", 10},
                                                   {"#x", 100}, {"rect.a", 10}, {"#x.a", 110}, {".a .b", 20},
                                                   {"a:hover", 10}, {"g > .a", 10}};
    for (const auto& [selector, weight] : weights)
        EXPECT_EQ(SelectorSpecificity(selector), weight) << selector;
    SvgNodeData node;
    node.name = "rect";
    node.id = "x";
    node.classes = {"a", "ax"};
    // "*" is every element, as CSS has it.
    for (const char* yes : {"", "rect", ".a", "#x", "rect.a", "#x.a", "rect#x", ".a#x", "*", "*.a"})
        EXPECT_TRUE(SelectorMatches(node, yes)) << yes;
    for (const char* no : {"circle", ".b", "#y", "a:hover", ".a.b", "rect.b", "rect[id='x']", "*.b"})
        EXPECT_FALSE(SelectorMatches(node, no)) << no;
    // Descendant and child selectors against the ancestors, the root first:
    // svg > g.outer > g#inner > rect.
    const std::vector<SelectorSubject> ancestors = {
        {"svg", {}, {}}, {"g", {}, {"outer"}}, {"g", "inner", {}}};
    for (const char* yes : {"g rect", "svg rect", ".outer rect.a", "svg .outer #inner #x", "#inner > rect",
                            "g>rect", ".outer > g > rect", "svg g rect", "* rect", ".outer g rect"})
        EXPECT_TRUE(SelectorMatches(node, yes, ancestors)) << yes;
    for (const char* no : {"circle rect", ".outer > rect", "svg > g > rect", "rect g", "#inner g rect",
                           "g g g rect", "> rect", "g >", "svg rect.b"})
        EXPECT_FALSE(SelectorMatches(node, no, ancestors)) << no;
    EXPECT_FALSE(SelectorMatches(node, "g rect")) << "without ancestors";
}

// Every style sheet holds for the whole document, wherever it stands, in
// document order (as CSS has it).
TEST(SvgCascade, RulesReachEveryElementOfTheDocument)
{
    InMemory m("<svg><defs><style>.a{fill:red}</style></defs>"
               "<g id='g1'><style><![CDATA[.b{fill:blue}]]></style><rect class='b'/><circle class='a'/></g>"
               "<ellipse class='b'/>"
               "<g><defs><style>.c{fill:green}</style></defs><line class='c'/></g><path class='c'/>"
               "<rect id='r' class='d'/><style>rect{fill:red} #r{fill:blue}</style>"
               "<g><style>#q{fill:blue} rect{fill:red}</style><rect id='q'/><rect id='q2' style='fill:lime'/>"
               "<rect class='e f'/></g></svg>");
    const SvgNodeData::ptr root = buildTree(m);
    ASSERT_TRUE(root);
    EXPECT_EQ(fillOf(findRecord(root.get(), "rect")), QColor(Qt::blue));
    EXPECT_EQ(fillOf(findRecord(root.get(), "circle")), QColor(Qt::red));
    EXPECT_EQ(fillOf(findRecord(root.get(), "ellipse")), QColor(Qt::blue)); // a sibling of the style's group
    EXPECT_EQ(fillOf(findRecord(root.get(), "line")), QColor(0, 128, 0));
    EXPECT_EQ(fillOf(findRecord(root.get(), "path")), QColor(0, 128, 0));
    EXPECT_EQ(fillOf(findRecord(root.get(), "rect", 1)), QColor(Qt::blue)); // root's own style: #r wins
    EXPECT_EQ(fillOf(findRecord(root.get(), "rect", 2)), QColor(Qt::blue)); // #q wins though written first
    EXPECT_EQ(fillOf(findRecord(root.get(), "rect", 3)), QColor(0, 255, 0)); // the style attribute wins
    EXPECT_EQ(fillOf(findRecord(root.get(), "rect", 4)), QColor(Qt::red));
}

TEST(SvgElementTree, DisplayNoneDropsExactlyTheNoneAttribute)
{
    InMemory m("<svg><g display='none'><rect/></g><g display=' none'><circle/></g>"
               "<g style='display:none'><ellipse/></g><line visibility='hidden'/></svg>");
    const SvgNodeData::ptr root = buildTree(m);
    EXPECT_FALSE(findRecord(root.get(), "rect"));
    EXPECT_TRUE(findRecord(root.get(), "circle"));
    EXPECT_TRUE(findRecord(root.get(), "ellipse"));
    EXPECT_TRUE(findRecord(root.get(), "line"));
}

TEST(SvgElementTree, UseCopiesItsTargetWithItsOwnAttributesAndPlacement)
{
    InMemory m("<svg xmlns:xlink='http://www.w3.org/1999/xlink'>"
               "<defs><rect id='r' width='5' height='5' transform='scale(2)' fill='blue'/></defs>"
               "<use id='u' xlink:href='#r' x='10' fill='red' class='k'/>"
               "<g id='plain'><circle r='1'/></g><use href='#plain' y='3'/><use href='#missing'/>"
               "<use/></svg>");
    const SvgNodeData::ptr root = buildTree(m);
    ASSERT_TRUE(root);
    const SvgNodeData* rect = findRecord(root.get(), "rect");
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->id, QByteArray("u"));
    EXPECT_EQ(fillOf(rect), QColor(Qt::red));
    EXPECT_TRUE(rect->classes.isEmpty());
    const DPoint p = mapped(rect, {1, 1}); // the rectangle's scale, then the use's shift
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 2);
    // A use of an element outside the definitions builds it again.
    const SvgNodeData* second = findRecord(root.get(), "g", 1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(findRecord(second, "circle"));
    EXPECT_DOUBLE_EQ(mapped(findRecord(second, "circle"), {0, 0}).y, 3);
    // Unresolvable and empty uses: nothing, and a plain "use" record.
    int uses = 0;
    for (const SvgNodeData::ptr& c : root->children)
        uses += c->name == "use";
    EXPECT_EQ(uses, 1);
}

// A nested viewport shows its viewBox fitted to its width and height by
// its preserveAspectRatio, placed at its x and y; (20, 30) of a viewBox of
// 10 10 50 50 in a viewport of 500 x 7 at (5, 5): scale 0.14 to meet,
// centred by (500 - 7) / 2, so (1.4 + 246.5 + 5, 2.8 + 5).
TEST(SvgElementTree, NestedSvgFitsItsViewBoxToItsViewport)
{
    struct Case {
        const char* aspect;
        DPoint out;
    };
    const Case cases[] = {
        {"", {252.9, 7.8}},
        {"preserveAspectRatio='xMidYMid meet'", {252.9, 7.8}},
        {"preserveAspectRatio='xMinYMin'", {6.4, 7.8}},
        {"preserveAspectRatio='xMaxYMax'", {499.4, 7.8}},
        {"preserveAspectRatio='none'", {105, 7.8}},
        // Covering: scale 10, the height's overflow cut around the middle.
        {"preserveAspectRatio='xMidYMid slice'", {105, 5 + 200 - (500 - 7) / 2.0}},
        {"preserveAspectRatio='bogus'", {252.9, 7.8}},
    };
    for (const Case& c : cases) {
        InMemory m(QByteArray("<svg><svg x='5' y='5' width='500' height='7' viewBox='10 10 50 50' ") + c.aspect +
                   "><rect x='20' y='30'/></svg><svg viewBox='0 0 1'><circle/></svg>"
                   "<svg width='50%' height='50%' viewBox='10 10 50 50'><ellipse/></svg></svg>");
        const SvgNodeData::ptr root = buildTree(m);
        const DPoint p = mapped(findRecord(root.get(), "rect"), {20, 30});
        EXPECT_NEAR(p.x, c.out.x, 1e-9) << c.aspect;
        EXPECT_NEAR(p.y, c.out.y, 1e-9) << c.aspect;
        EXPECT_EQ(CombinedTransform(findRecord(root.get(), "circle")), DAffineTransform());
        // A viewport in percentages, unknown while the tree is built, shows
        // its viewBox unscaled.
        EXPECT_EQ(CombinedTransform(findRecord(root.get(), "ellipse")), DAffineTransform(1, 0, 0, 0, 1, 0, -10, -10, 1));
    }
}

// Only an element's first "defs" child is built; every "style" element
// is read.
TEST(SvgElementTree, OnlyTheFirstDefinitionsCountAndEveryStyleElement)
{
    InMemory m("<svg><defs><rect id='a'/></defs><defs><rect id='b'/></defs>"
               "<style>.x{fill:red}</style><style>.y{fill:red}</style><circle class='x'/><ellipse class='y'/>"
               "<metadata><rect/></metadata></svg>");
    const SvgNodeData::ptr root = buildTree(m);
    EXPECT_EQ(m.file->defsById.count("a"), 1u);
    EXPECT_EQ(m.file->defsById.count("b"), 0u);
    EXPECT_EQ(fillOf(findRecord(root.get(), "circle")), QColor(Qt::red));
    EXPECT_EQ(fillOf(findRecord(root.get(), "ellipse")), QColor(Qt::red));
    EXPECT_FALSE(findRecord(root.get(), "rect"));
}

TEST(SvgElementTree, TextPathPlacesTheTextThroughItsPath)
{
    InMemory m("<svg><defs><path id='p' d='M0 0 L10 0' transform='translate(100 0)'/></defs>"
               "<text transform='translate(7 7)'><textPath href='#p' transform='scale(2)'>a</textPath></text>"
               "<text transform='translate(7 7)'><textPath href='#none'>b</textPath></text>"
               "<text transform='translate(7 7)'>c</text></svg>");
    const SvgNodeData::ptr root = buildTree(m);
    const SvgNodeData* placed = findRecord(root.get(), "text");
    const DPoint p = mapped(placed, {1, 0});
    EXPECT_DOUBLE_EQ(p.x, 202); // the path's translation, then scale(2)
    EXPECT_EQ(findRecord(root.get(), "text", 1)->transform, DAffineTransform());
    EXPECT_DOUBLE_EQ(mapped(findRecord(root.get(), "text", 2), {0, 0}).x, 7);
    // Text content records keep the text.
    const SvgNodeData* last = findRecord(root.get(), "text", 2);
    ASSERT_EQ(last->children.size(), 1u);
    EXPECT_EQ(m.file->ValueText(last->children[0]->value), QStringLiteral("c"));
}

TEST(SvgElementTree, GradientReferencesMergeAttributesAndStops)
{
    InMemory m("<svg><defs>"
               "<linearGradient id='base' x1='1' y2='4'><stop offset='0'/><stop offset='0.5'/><stop offset='1'/>"
               "</linearGradient>"
               "<linearGradient id='one'><stop offset='0'/></linearGradient>"
               "<linearGradient id='top' href='#base' x1='9'><stop offset='0.2'/></linearGradient>"
               "<linearGradient id='single' href='#one'/>"
               "<radialGradient id='other' href='#base'/>"
               "<linearGradient id='loopA' href='#loopB'/><linearGradient id='loopB' href='#loopA' x2='3'/>"
               "</defs></svg>");
    buildTree(m);
    // A gradient with stops of its own keeps them alone; one without takes
    // those of the gradient it names, however many (SVG's rule).
    const SvgNodeData::ptr top = m.file->ResolveHref("top");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->children.size(), 1u);
    EXPECT_DOUBLE_EQ(ToLength(GetAttribute(top.get(), "x1")).value, 9);
    EXPECT_DOUBLE_EQ(ToLength(GetAttribute(top.get(), "y2")).value, 4);
    for (const SvgNodeData::ptr& stop : top->children)
        EXPECT_EQ(stop->parent, top.get());
    EXPECT_EQ(m.file->ResolveHref("single")->children.size(), 1u);
    const SvgNodeData::ptr other = m.file->ResolveHref("other");
    EXPECT_FALSE(other->attributes.count("x1"));
    EXPECT_EQ(other->children.size(), 3u);
    // Two gradients naming each other: the chain ends where it began.
    const SvgNodeData::ptr loop = m.file->ResolveHref("loopA");
    ASSERT_TRUE(loop);
    EXPECT_TRUE(loop->attributes.count("x2"));
    EXPECT_FALSE(m.file->ResolveHref("nothing"));
}

TEST(SvgElementTree, ReferencesBackToTheirOwnElementYieldNothing)
{
    InMemory m("<svg><g id='a'><rect/><use href='#a'/></g>"
               "<g id='b'><use href='#c'/></g><g id='c'><use href='#b'/></g>"
               "<text><textPath href='#t' id='t'>x</textPath></text></svg>");
    SvgNodeData::ptr root;
    ASSERT_NO_THROW(root = buildTree(m));
    EXPECT_TRUE(findRecord(root.get(), "rect"));
    EXPECT_FALSE(findRecord(findRecord(root.get(), "g"), "g"));
}

TEST(SvgElementTree, ExpandingReferencesIsBounded)
{
    // Ten levels of ten uses each would make 10^10 records.
    QByteArray bomb = "<svg><defs><rect id='a0' width='1' height='1'/>";
    for (int i = 1; i <= 10; ++i) {
        bomb += "<g id='a" + QByteArray::number(i) + "'>";
        for (int k = 0; k < 10; ++k)
            bomb += "<use href='#a" + QByteArray::number(i - 1) + "'/>";
        bomb += "</g>";
    }
    bomb += "</defs><use href='#a10'/></svg>";
    InMemory m(bomb);
    EXPECT_THROW(buildTree(m), FileFormatError);

    // Uses that land deeper than the element levels allow.
    QByteArray deep = "<svg><defs><g id='d0'><rect/></g>";
    for (int i = 1; i < 40; ++i) {
        deep += "<g id='d" + QByteArray::number(i) + "'>";
        for (int k = 0; k < 8; ++k)
            deep += "<g>";
        deep += "<use href='#d" + QByteArray::number(i - 1) + "'/>";
        for (int k = 0; k < 8; ++k)
            deep += "</g>";
        deep += "</g>";
    }
    deep += "</defs><use href='#d39'/></svg>";
    InMemory d(deep);
    EXPECT_THROW(buildTree(d), FileFormatError);

    // A file that uses one definition a thousand times is fine.
    QByteArray many = "<svg><defs><g id='s'><rect/><circle/></g></defs>";
    for (int i = 0; i < 1000; ++i)
        many += "<use href='#s' x='" + QByteArray::number(i) + "'/>";
    many += "</svg>";
    InMemory ok(many);
    const SvgNodeData::ptr root = buildTree(ok);
    EXPECT_EQ(root->children.size(), 1000u);
}

} // namespace

} // namespace SvgElementTreeTestFile
