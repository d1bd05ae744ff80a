// The SVG reader's XML layer: trees of well-formed files against Python's
// expat (names, attributes, child order), file references against byte
// positions computed here, the reader's lenient rules, references decoded,
// values as text in each encoding, the character sources.

#include "fileformat/svg/SvgXml.h"

#include "fileformat/core/FileFormatError.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/VectorTestSupport.h"
#include "tests/fileformat/svg/SvgTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace SvgXmlReaderTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::Test::Svg::InMemory;
using Pelor::Test::Vector::runTool;

XmlData::ptr read(InMemory& m) { return m.file->ReadXmlTree(); }

// The element children of a node (no text, comments, sections or
// declarations).
std::vector<XmlData::ptr> elements(const XmlData& node)
{
    std::vector<XmlData::ptr> list;
    for (int i = 0; i < node.ChildCount(); ++i) {
        XmlData::ptr c = node.ChildAt(unsigned(i));
        const QByteArray n = c->Name();
        if (!n.isEmpty() && n != "CDATA" && n != "DOCTYPE" && n != "XMLDecl")
            list.push_back(c);
    }
    return list;
}

// XML's attribute-value normalisation: line ends, tabs and line feeds
// become blanks.
QString normalised(QString v)
{
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : v)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return v;
}

void dump(SvgFileStruct& file, const XmlData& node, QJsonArray& out)
{
    QJsonArray attrs;
    for (int i = 0; i < node.AttributeCount(); ++i) {
        const QByteArray name = node.AttributeName(unsigned(i));
        attrs.append(QJsonArray{QString::fromUtf8(name), normalised(file.ValueText(node.Attribute(name)))});
    }
    QJsonArray children;
    const auto list = elements(node);
    for (const XmlData::ptr& c : list)
        children.append(QString::fromUtf8(c->Name()));
    out.append(QJsonObject{{"name", QString::fromUtf8(node.Name())}, {"attrs", attrs}, {"children", children}});
    for (const XmlData::ptr& c : list)
        dump(file, *c, out);
}

// Python's expat with namespace processing, the same walk: names as the
// reader gives them by the namespaces in scope. An element of SVG's
// namespace is its local name, one of no namespace its name, one of another
// its prefixed name or, without a prefix, "{namespace}name"; an attribute of
// XLink's namespace is "xlink:" and its local name, others their prefixed
// names; the declarations are the attributes "xmlns" and "xmlns:prefix".
const char* kExpatDump = R"PY(
import json, sys, xml.parsers.expat
SVG, XLINK = 'http://www.w3.org/2000/svg', 'http://www.w3.org/1999/xlink'
def norm(v):
    return v.replace('\r\n', ' ').replace('\t', ' ').replace('\n', ' ').replace('\r', ' ')
def element_name(n):
    p = n.split(' ')
    if len(p) == 1: return n
    if p[0] == SVG: return p[1]
    return p[2] + ':' + p[1] if len(p) == 3 else '{' + p[0] + '}' + p[1]
def attribute_name(n):
    p = n.split(' ')
    if len(p) == 1: return n
    if p[0] == XLINK: return 'xlink:' + p[1]
    return p[2] + ':' + p[1] if len(p) == 3 else p[1]
out = []
for path in sys.argv[1:]:
    stack, order, declared = [], [], []
    def decl(prefix, uri):
        declared.append(['xmlns:' + prefix if prefix else 'xmlns', norm(uri or '')])
    def start(name, attrs):
        pairs = [[attribute_name(k), norm(v)] for k, v in attrs.items()] + declared
        declared.clear()
        name = element_name(name)
        node = {'name': name, 'attrs': sorted(pairs, key=lambda a: a[0].encode()), 'children': []}
        if stack: stack[-1]['children'].append(name)
        stack.append(node); order.append(node)
    def end(name): stack.pop()
    p = xml.parsers.expat.ParserCreate(namespace_separator=' ')
    p.namespace_prefixes = True
    p.StartNamespaceDeclHandler = decl
    p.StartElementHandler = start
    p.EndElementHandler = end
    p.ordered_attributes = False
    try:
        with open(path, 'rb') as f: p.Parse(f.read(), True)
        out.append(order)
    except Exception as e:
        out.append(None)
print(json.dumps(out))
)PY";

// Files both readers read the same way: without entity declarations
// (expat expands them, this reader does not).
bool comparable(const QByteArray& bytes) { return !bytes.contains("<!ENTITY"); }

TEST(SvgXmlTree, MatchesExpatOnWellFormedFiles)
{
    PELOR_REQUIRE_TOOL("python3", "python3");
    // A file of our own with the constructs that matter, then librsvg's
    // test suite where it is installed.
    const std::filesystem::path dir = Pelor::Test::makeTempDir("svgxml");
    const QString own = QString::fromStdString((dir / "own.svg").string());
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- lead > comment -->\n"
                "<!DOCTYPE svg [ <!-- a > b --> ]>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                "width='10' height=\"20\" zz=\"last\" aa=\"first\">\n"
                "  <g id=\"g1\" class = ' a  b '><rect x=\"1\"\ty='2'\n/><circle r=\"&lt;&amp;&#x41;&#66;&quot;\"/></g>\n"
                "  text &amp; more <![CDATA[ <not an element> ]]>\n"
                "  <path d=\"" + QByteArray(600, '1').replace(100, 1, " ") + "\" title=\"caf\xC3\xA9 &#233;\"/>\n"
                "  <text>t<tspan dx=\"1\">u</tspan>v</text><a><b><c/></b></a>\n"
                "  <s:g xmlns:s=\"http://www.w3.org/2000/svg\" xmlns:l=\"http://www.w3.org/1999/xlink\">"
                "<s:use l:href=\"#g1\" s:x=\"1\" xml:space=\"preserve\"/><s:g xmlns:s=\"urn:other\"><s:rect/></s:g>"
                "<g xmlns=\"urn:other\"><rect/><g xmlns=\"http://www.w3.org/2000/svg\"><rect/></g></g></s:g>\n"
                "</svg>\n");
    }
    QStringList files{own};
    const QStringList suite = Pelor::Test::Svg::rsvgFixtures();
    for (int i = 0; i < suite.size(); i += Pelor::Test::sweepStride(4))
        files << suite[i];
    QStringList used;
    for (const QString& path : files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && comparable(f.readAll()))
            used << path;
    }
    const auto result = runTool(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QLatin1String(kExpatDump)} + used,
                                {}, 120000);
    ASSERT_TRUE(result.ran && result.exitCode == 0) << result.err.toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(result.out).array();
    ASSERT_EQ(expected.size(), used.size());
    int compared = 0;
    for (int i = 0; i < used.size(); ++i) {
        if (!expected[i].isArray())
            continue; // not well formed
        QFile f(used[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        SvgFileStruct file(&f);
        QJsonArray ours;
        XmlData::ptr root;
        try {
            root = file.ReadXmlTree();
        } catch (const FileFormatError& e) {
            ADD_FAILURE() << used[i].toStdString() << ": " << e.m_message.toStdString();
            continue;
        }
        for (const XmlData::ptr& top : elements(*root))
            dump(file, *top, ours);
        EXPECT_EQ(QJsonDocument(ours).toJson(QJsonDocument::Compact).toStdString(),
                  QJsonDocument(expected[i].toArray()).toJson(QJsonDocument::Compact).toStdString())
            << used[i].toStdString();
        ++compared;
    }
    EXPECT_GE(compared, 1);
    std::cout << compared << " files compared with expat\n";
    if (used.size() > 1) {
        EXPECT_GE(compared, 100 / Pelor::Test::sweepStride(4)) << "librsvg's files compared";
    }
}

TEST(SvgXmlTree, LongValuesAndTextStayInTheFileAtTheirByteRanges)
{
    const QByteArray held(256, 'h'), kept(257, 'k');
    const QByteArray doc = "<svg a=\"" + held + "\" b='" + kept + "'>run<!--x--><![CDATA[c]]d]]></svg>";
    InMemory m(doc);
    const XmlData::ptr svg = read(m)->Child("svg");
    ASSERT_TRUE(svg);
    EXPECT_EQ(svg->Attribute("a").userType(), int(QMetaType::QByteArray));
    EXPECT_EQ(svg->Attribute("a").toByteArray(), held);
    ASSERT_TRUE(IsFileDataRef(svg->Attribute("b")));
    const SVG::FileDataRef b = ToFileDataRef(svg->Attribute("b"));
    EXPECT_EQ(b.offset, quint64(doc.indexOf(kept)));
    EXPECT_EQ(b.length, 257u);
    EXPECT_EQ(m.file->ValueToByteArray(svg->Attribute("b")), kept);
    ASSERT_EQ(svg->ChildCount(), 3);
    const SVG::FileDataRef text = ToFileDataRef(svg->ChildAt(0)->Value());
    EXPECT_EQ(text.offset, quint64(doc.indexOf("run")));
    EXPECT_EQ(text.length, 3u);
    const SVG::FileDataRef comment = ToFileDataRef(svg->ChildAt(1)->Value());
    EXPECT_EQ(comment.offset, quint64(doc.indexOf("x-->")));
    EXPECT_EQ(comment.length, 1u);
    EXPECT_TRUE(comment.literal);
    const XmlData::ptr cdata = svg->ChildAt(2);
    EXPECT_EQ(cdata->Name(), QByteArray("CDATA"));
    const SVG::FileDataRef body = ToFileDataRef(cdata->ChildAt(0)->Value());
    EXPECT_EQ(body.offset, quint64(doc.indexOf("c]]d")));
    EXPECT_EQ(m.file->ValueToByteArray(cdata->ChildAt(0)->Value()), QByteArray("c]]d"));
}

TEST(SvgXmlTree, LenientRulesForMalformedAndUnusualInput)
{
    struct Case {
        const char* what;
        QByteArray doc;
        const char* expected; // the tree as name(children...), attributes "=" sorted
    };
    // The tree written as names: "svg(g(rect))"; "#" a text or comment item,
    // "CDATA", "DOCTYPE", "XMLDecl".
    const std::function<QByteArray(const XmlData&)> shape = [&](const XmlData& n) {
        QByteArray s = n.Name().isEmpty() ? QByteArray("#") : n.Name();
        QByteArrayList attrs;
        for (int i = 0; i < n.AttributeCount(); ++i)
            attrs << n.AttributeName(unsigned(i));
        if (!attrs.isEmpty())
            s += "[" + attrs.join(',') + "]";
        if (n.ChildCount() > 0 && n.Name() != "CDATA") {
            QByteArrayList parts;
            for (int i = 0; i < n.ChildCount(); ++i)
                parts << shape(*n.ChildAt(unsigned(i)));
            s += "(" + parts.join(' ') + ")";
        }
        return s;
    };
    const Case cases[] = {
        {"space runs are text, line breaks and tabs are not", "<svg>\n\t<g/> <g/>\n</svg>", "/(svg(g # g))"},
        {"repeated attribute keeps the last, names sorted", "<svg z='1' a='2' z='3'/>", "/(svg[a,z])"},
        {"unquoted value drops the element and the parent's rest",
         "<svg><g><rect x=10/><circle/></g><path/></svg>", "/(svg(g path))"},
        {"missing end tag reads to the next end tag, then its own",
         "<svg><g><rect></g><x/></rect><circle/></g></svg>", "/(svg(g(rect circle)))"},
        {"document type with '>' in its subset", "<!DOCTYPE svg [<!-- > -->]><svg/>", "/(DOCTYPE svg)"},
        {"processing instructions are skipped", "<?pi?><svg><g/><?pi x?><rect/><?xml-x?></svg>", "/(svg(g rect))"},
        {"a style-sheet link is no declaration", "<?xml version='1.0'?><?xml-stylesheet href='a'?><svg/>",
         "/(XMLDecl[version] svg)"},
        {"an unterminated processing instruction ends the file", "<svg/><?pi", "/(svg)"},
        {"declaration", "<?xml version=\"1.0\" encoding='UTF-8' foo=\"x\"?><svg/>", "/(XMLDecl[encoding,version] svg)"},
        {"attribute without value is dropped with the rest", "<svg a b='1'/>", "/"},
        {"comment and cdata items", "<svg><!--c--><![CDATA[d]]></svg>", "/(svg(# CDATA))"},
        {"text at the end of the file has no item", "<svg/>tail", "/(svg)"},
    };
    for (const Case& c : cases) {
        InMemory m(c.doc);
        XmlData::ptr root;
        try {
            root = read(m);
        } catch (const FileFormatError& e) {
            ADD_FAILURE() << c.what << ": " << e.m_message.toStdString();
            continue;
        }
        EXPECT_EQ(shape(*root).toStdString(), c.expected) << c.what;
    }
    InMemory m("<svg z='1' a='2' z='3'/>");
    EXPECT_EQ(read(m)->Child("svg")->Attribute("z").toByteArray(), QByteArray("3"));
}

TEST(SvgXmlTree, EndOfDataInsideAnElementAndDeepNestingAreReadErrors)
{
    const QByteArray cases[] = {
        "<svg><g>",
        "<svg width=\"1",
        "<svg><rect",
        "<svg><!-- never closed",
        "<svg><![CDATA[ never closed",
        "<svg>text",
    };
    for (const QByteArray& doc : cases) {
        InMemory m(doc);
        EXPECT_THROW(read(m), FileFormatError) << doc.toStdString();
    }
    QByteArray deep;
    for (int i = 0; i < 256; ++i)
        deep += "<g>";
    for (int i = 0; i < 256; ++i)
        deep += "</g>";
    {
        InMemory m(deep);
        EXPECT_NO_THROW(read(m));
    }
    deep = "<g>" + deep + "</g>";
    InMemory m(deep);
    try {
        read(m);
        ADD_FAILURE() << "257 levels read";
    } catch (const FileFormatError& e) {
        // The 257th "<g>" starts at byte 256 x 3.
        EXPECT_EQ(e.m_message.toStdString(), "Read error! (the XML element at byte 768 is nested deeper than 256 levels)");
    }
    // A million levels fail the same way, without exhausting the stack.
    InMemory huge(QByteArray(3000000, '<').replace(QByteArray("<<<"), QByteArray("<g>")));
    EXPECT_THROW(read(huge), FileFormatError);
}

TEST(SvgXmlTree, IdTableTakesTheElementWhoseEndTagComesLast)
{
    InMemory m("<svg><g id='a'><rect id='a'/></g><circle id='b'/></svg>");
    read(m);
    ASSERT_EQ(m.file->xmlById.size(), 2u);
    EXPECT_EQ(m.file->xmlById["a"]->Name(), QByteArray("g"));
    EXPECT_EQ(m.file->xmlById["b"]->Name(), QByteArray("circle"));
}

TEST(SvgXmlValues, ReferencesAreDecodedExceptInLiteralSections)
{
    const QByteArray longText = QByteArray(300, 'x') + "&lt;&amp;&quot;&apos;&gt;&#233;&#x20AC;&bogus;&#0;&";
    const QByteArray doc = "<svg id=\"&lt;&amp;&quot;\" t=\"" + longText + "\">a&amp;b<![CDATA[&amp;]]><!--&amp;--></svg>";
    InMemory m(doc);
    const XmlData::ptr svg = read(m)->Child("svg");
    EXPECT_EQ(m.file->ValueText(svg->Attribute("id")), QStringLiteral("<&\""));
    EXPECT_EQ(m.file->ValueText(svg->Attribute("t")),
              QString(300, 'x') + QString::fromUtf8("<&\"'>\xC3\xA9\xE2\x82\xAC&bogus;&#0;&"));
    EXPECT_EQ(m.file->ValueText(svg->ChildAt(0)->Value()), QStringLiteral("a&b"));
    EXPECT_EQ(m.file->ValueText(svg->ChildAt(1)->ChildAt(0)->Value()), QStringLiteral("&amp;"));
    EXPECT_EQ(m.file->ValueText(svg->ChildAt(2)->Value()), QStringLiteral("&amp;"));
    // A character source over the same range decodes as it streams.
    std::unique_ptr<DataSource> source = m.file->OpenValue(svg->Attribute("t"));
    QByteArray streamed;
    char c = 0;
    while (source->GetChar(&c))
        streamed += c;
    EXPECT_EQ(streamed, m.file->ValueToByteArray(svg->Attribute("t")));
    EXPECT_TRUE(source->AtEnd());
}

TEST(SvgXmlValues, TextInEveryEncodingOfTheDeclaration)
{
    InMemory latin("<svg id='caf\xE9' t='" + QByteArray(300, 'a') + "\xE9'/>");
    latin.file->ReadXmlTree();
    latin.file->encoding = 0;
    const XmlData::ptr svg = latin.file->xmlById.begin()->second;
    EXPECT_EQ(latin.file->ValueText(svg->Attribute("id")), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(latin.file->ValueText(svg->Attribute("t")), QString(300, 'a') + QString::fromUtf8("\xC3\xA9"));

    // UTF-16 from the byte-order mark, big-endian without one, whether the
    // value is held as bytes or in the file.
    struct Case {
        QByteArray bytes;
        const char* text;
    };
    const Case wide[] = {
        {QByteArray("\xFE\xFF\x00\x41\x00\x42", 6), "AB"},
        {QByteArray("\xFF\xFE\x41\x00\x42\x00", 6), "AB"},
        {QByteArray("\x00\x41\x00\x42", 4), "AB"},
    };
    for (const Case& c : wide) {
        InMemory m(QByteArray(16, ' ') + c.bytes);
        m.file->encoding = 2;
        EXPECT_EQ(m.file->ValueText(c.bytes), QLatin1String(c.text));
        EXPECT_EQ(m.file->ValueText(FromFileDataRef({16, quint64(c.bytes.size()), false})), QLatin1String(c.text));
    }
    InMemory ucs4(QByteArray("\x00\x00\x00\x41", 4));
    ucs4.file->encoding = 4;
    EXPECT_EQ(ucs4.file->ValueText(FromFileDataRef({0, 4, false})), QStringLiteral("A"));

    // A range that runs past the end of the file gives no text.
    InMemory m("<svg/>");
    EXPECT_EQ(m.file->ValueText(FromFileDataRef({2, 100, false})), QString());
    EXPECT_EQ(m.file->ValueToByteArray(FromFileDataRef({quint64(1) << 62, quint64(1) << 62, false})), QByteArray());
    EXPECT_EQ(m.file->ValueText(QVariant(2.5)), QStringLiteral("2.5"));
}

TEST(SvgXmlValues, OpeningAValueThatIsNeitherAReferenceNorBytesIsAReadError)
{
    InMemory m("<svg/>");
    EXPECT_THROW(m.file->OpenValue(QVariant()), FileFormatError);
    EXPECT_THROW(m.file->OpenValue(QVariant::fromValue(QPointF(1, 2))), FileFormatError);
    std::unique_ptr<DataSource> mem = m.file->OpenValue(QByteArray("ab"));
    char c = 0;
    ASSERT_TRUE(mem->GetChar(&c));
    mem->UngetChar('z');
    ASSERT_TRUE(mem->GetChar(&c));
    EXPECT_EQ(c, 'z');
    ASSERT_TRUE(mem->GetChar(&c));
    EXPECT_EQ(c, 'b');
    EXPECT_TRUE(mem->AtEnd());
}

// The document type's internal subset, against xmllint --noent --nonet (the
// reference meaning of entity expansion), whose expanded document Python's
// expat walks. The family: general entities in attribute values (short ones
// held as bytes, long ones read from the file) and in text, streamed or
// read whole; entities that refer to others declared before or after; a
// character reference in a declaration read again where the entity is
// (&#38;#x41; is "A"); predefined entities and character references in a
// value; the first of two declarations; an empty entity; names of every
// name byte and of 200 bytes; "]" and ">" inside literals, comments and
// processing instructions of the subset; element and notation declarations
// passed over; the defaults of attribute-list declarations (of every
// attribute type, #FIXED among them, the first binding) taken by the
// elements that lack them, as rsvg-convert takes them; internal parameter
// entities read as declarations; external entities declared and not referred to. Refused,
// as xmllint refuses them: entities of ten levels of ten ("billion
// laughs"), one 100 kB entity referred to 200 times, an entity or a
// parameter entity that refers to itself. Refused where xmllint --noent
// reads a file from disk: a reference to an external entity or parameter
// entity, whose file this reader never opens. Refused where xmllint expands
// it: markup in an entity's text used as content.
TEST(SvgXmlValues, InternalSubsetEntitiesExpandAsXmllintExpandsThem)
{
    PELOR_REQUIRE_TOOL("xmllint", "libxml2-utils");
    PELOR_REQUIRE_TOOL("python3", "python3");
    const std::filesystem::path dir = Pelor::Test::makeTempDir("svgentities");
    const QString secret = QString::fromStdString((dir / "secret.txt").string());
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SECRET-BYTES");
    }
    QByteArray laughs = "<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                  QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    const QByteArray longName(200, 'n');
    struct Case {
        const char* name;
        QByteArray bytes;
        // Empty: the expansion is xmllint's; else the cause of our refusal.
        const char* refusal = "";
    };
    const Case cases[] = {
        {"an editor's namespaces and styles",
         "<?xml version='1.0' encoding='utf-8'?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n\t<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n"
         "\t<!ENTITY ns_xlink \"http://www.w3.org/1999/xlink\">\n\t<!ENTITY st0 \"fill:#FF0000;stroke:none;\">\n]>\n"
         "<svg xmlns=\"&ns_svg;\" xmlns:xlink=\"&ns_xlink;\"><rect style=\"&st0;\"/><text>&st0; &amp; more</text>"
         "</svg>\n"},
        {"nested, forward and read again",
         "<!DOCTYPE svg [<!ENTITY a \"&b;-&b;\"><!ENTITY b \"x&#38;#x41;y\"><!ENTITY b 'second'>"
         "<!ENTITY c \"&lt;&amp;&#x263A;&gt;\"><!ENTITY e \"\">]><svg t='&a;' u='[&e;]' v='&c;'>&a;[&e;]&c;</svg>"},
        {"long values from the file",
         "<!DOCTYPE svg [<!ENTITY css \"rect { fill: blue }\"><!ENTITY w '" + QByteArray(300, 'w') +
             "'>]><svg><style>&css;&css;</style><g t='" + QByteArray(300, 'a') + "&css;' u='&w;'>" +
             QByteArray(70000, 't') + "&css;</g></svg>"},
        {"names of every name byte",
         "<!DOCTYPE svg [<!ENTITY a.b-c_d:e9 'v1'><!ENTITY caf\xC3\xA9 'v2'><!ENTITY " + longName + " 'v3'>]>"
         "<svg t='&a.b-c_d:e9;&caf\xC3\xA9;&" + longName + ";'>&" + longName + ";</svg>"},
        {"brackets in literals, comments and instructions",
         "<!DOCTYPE svg SYSTEM \"a[b>.dtd\" [<!ENTITY br \"a]b>c\"><!-- ] > --><?pi ]>?><!ATTLIST svg x CDATA \"]>\">"
         "<!ELEMENT svg ANY><!NOTATION n SYSTEM 'n]>'><!ENTITY two 'after'>]><svg t='&br;&two;'>&br;</svg>"},
        {"parameter entities",
         "<!DOCTYPE svg [<!ENTITY % pe \"<!ENTITY blue 'fill:blue'>\"><!ENTITY % deeper '<!ENTITY red "
         "&#34;fill:red&#34;>'> %pe; %deeper;]><svg style='&blue;'>&red;</svg>"},
        {"attribute defaults",
         "<!DOCTYPE svg [<!ENTITY c 'green'><!ATTLIST rect fill CDATA \"&c;\" id ID #IMPLIED stroke CDATA #FIXED "
         "'b&#108;ue' kind (a|b) 'b' note NOTATION (n) #REQUIRED><!ATTLIST rect fill CDATA 'red' x CDATA '1'>"
         "<!ATTLIST svg:rect fill CDATA 'red'>]><svg><rect/><rect fill='navy' x='2'/></svg>"},
        {"an external entity declared and not referred to",
         "<!DOCTYPE svg [<!ENTITY ext SYSTEM \"" + secret.toUtf8() + "\"><!ENTITY % pext PUBLIC 'p' 'x.dtd'>"
         "<!ENTITY img SYSTEM 'a.png' NDATA png><!ENTITY in 'kept'>]><svg t='&in;'/>"},
        {"billion laughs", "<!DOCTYPE svg [" + laughs + "]><svg t='&l9;'/>",
         "Read error! (the entity \"&l6;\" expands to more than 1,048,576 bytes)"},
        {"one entity referred to again and again",
         "<!DOCTYPE svg [<!ENTITY a \"" + QByteArray(100000, 'x') + "\">]><svg>" + QByteArray("&a;").repeated(200) +
             "</svg>",
         "Read error! (the document's entities expand to more than 16,777,216 bytes)"},
        {"an entity that refers to itself", "<!DOCTYPE svg [<!ENTITY a \"x&b;\"><!ENTITY b \"&a;\">]><svg t='&a;'/>",
         "Read error! (the entity \"&a;\" refers to itself)"},
        {"a parameter entity that refers to itself", "<!DOCTYPE svg [<!ENTITY % a \"%a;\"> %a;]><svg/>",
         "Read error! (the document type's internal subset expands its parameter entities more than 16 levels deep "
         "or to more than 16,777,216 bytes, at byte "},
        {"an external entity", "<!DOCTYPE svg [<!ENTITY ext SYSTEM \"" + secret.toUtf8() + "\">]><svg>&ext;</svg>",
         "Read error! (the document refers to the external entity \"&ext;\" ("},
        {"an external parameter entity",
         "<!DOCTYPE svg [<!ENTITY % ext SYSTEM \"" + secret.toUtf8() + "\"> %ext;]><svg/>",
         "Read error! (the document type's internal subset refers to the parameter entity \"%ext;\", which it does "
         "not declare or which is external (the reader fetches and reads no file), at byte "},
        {"markup in an entity", "<!DOCTYPE svg [<!ENTITY g \"<rect/>\">]><svg>&g;</svg>",
         "Read error! (the entity \"&g;\" holds markup (\"<\"), which the reader does not read out of an entity)"},
    };
    // Python's expat over xmllint's expansion: each element's name, attributes
    // and character data, in document order.
    const char* walk = R"PY(
import json, sys, xml.parsers.expat
def norm(v):
    return v.replace('\t', ' ').replace('\n', ' ')
out = []
for path in sys.argv[1:]:
    stack, order = [], []
    def start(name, attrs):
        node = {'name': name, 'attrs': sorted([[k, norm(v)] for k, v in attrs.items()], key=lambda a: a[0].encode()), 'text': ''}
        stack.append(node); order.append(node)
    def chars(data):
        stack[-1]['text'] += data
    p = xml.parsers.expat.ParserCreate()
    p.StartElementHandler = start
    p.EndElementHandler = lambda name: stack.pop()
    p.CharacterDataHandler = chars
    with open(path, 'rb') as f: p.Parse(f.read(), True)
    out.append(order)
print(json.dumps(out))
)PY";
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString((dir / ("e" + std::to_string(index++) + ".svg")).string());
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // Ours: every element's name, attributes and text, each text read
        // whole and streamed.
        InMemory m(c.bytes);
        QJsonArray ours;
        QString error;
        try {
            const XmlData::ptr root = read(m);
            std::function<void(const XmlData&)> visit = [&](const XmlData& node) {
                QJsonArray attrs;
                for (int i = 0; i < node.AttributeCount(); ++i) {
                    const QByteArray name = node.AttributeName(unsigned(i));
                    attrs.append(QJsonArray{QString::fromUtf8(name), normalised(m.file->ValueText(node.Attribute(name)))});
                }
                QString text;
                for (int i = 0; i < node.ChildCount(); ++i) {
                    const XmlData::ptr child = node.ChildAt(unsigned(i));
                    const QVariant value = child->Name() == "CDATA" ? child->ChildAt(0)->Value() : child->Value();
                    if (!child->Name().isEmpty() && child->Name() != "CDATA")
                        continue;
                    if (child->Name().isEmpty() && ToFileDataRef(value).literal)
                        continue; // a comment
                    text += m.file->ValueText(value);
                    std::unique_ptr<DataSource> source = m.file->OpenValue(value);
                    QByteArray streamed;
                    char ch = 0;
                    while (source->GetChar(&ch))
                        streamed += ch;
                    EXPECT_EQ(streamed, m.file->ValueToByteArray(value));
                }
                ours.append(QJsonObject{{"name", QString::fromUtf8(node.Name())}, {"attrs", attrs}, {"text", text}});
                for (const XmlData::ptr& e : elements(node))
                    visit(*e);
            };
            for (const XmlData::ptr& top : elements(*root))
                visit(*top);
        } catch (const FileFormatError& e) {
            error = e.m_message;
        }
        EXPECT_FALSE(error.contains(QLatin1String("SECRET")) || QJsonDocument(ours).toJson().contains("SECRET"));
        if (*c.refusal) {
            EXPECT_TRUE(error.startsWith(QLatin1String(c.refusal))) << error.toStdString();
            if (!QByteArray(c.name).startsWith("an external") && !QByteArray(c.name).startsWith("markup")) {
                const auto judged = runTool(QStringLiteral("xmllint"), {"--noent", "--nonet", "--noout", path});
                EXPECT_TRUE(judged.ran && judged.exitCode != 0) << "xmllint reads it: " << judged.err.toStdString();
            }
            continue;
        }
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const auto expanded = runTool(QStringLiteral("xmllint"), {"--noent", "--nonet", "-o", path + ".x", path});
        ASSERT_TRUE(expanded.ran && expanded.exitCode == 0) << expanded.err.toStdString();
        const auto result = runTool(QStringLiteral("python3"), {"-c", QLatin1String(walk), path + ".x"});
        ASSERT_TRUE(result.ran && result.exitCode == 0) << result.err.toStdString();
        const QJsonArray expected = QJsonDocument::fromJson(result.out).array().at(0).toArray();
        EXPECT_EQ(QJsonDocument(ours).toJson(QJsonDocument::Compact).toStdString(),
                  QJsonDocument(expected).toJson(QJsonDocument::Compact).toStdString());
    }
}

// The defaults of attribute-list declarations are bounded as the entities'
// expansion is: 2,000 defaults taken by each of 5,000 elements would add 60 MB
// to a 40 kB document (and took minutes, each default inserted one by one);
// the read refuses it in words once 16 MiB are added. An element of many
// attributes and many defaults takes them all, by name.
TEST(SvgXmlValues, AttributeDefaultsAreBoundedAsEntitiesAre)
{
    QByteArray subset;
    for (int i = 0; i < 2000; ++i)
        subset += "<!ATTLIST rect a" + QByteArray::number(i) + " CDATA 'v'>";
    const QByteArray many = "<!DOCTYPE svg [" + subset + "]><svg>" + QByteArray("<rect/>").repeated(5000) + "</svg>";
    InMemory m(many);
    QString error;
    try {
        read(m);
    } catch (const FileFormatError& e) {
        error = e.m_message;
    }
    EXPECT_EQ(error, QStringLiteral("Read error! (the document type's attribute defaults add more than 16,777,216 "
                                    "bytes to its elements)"));

    QByteArray own;
    for (int i = 1999; i >= 0; i -= 2)
        own += " a" + QByteArray::number(i) + "='own'";
    InMemory one("<!DOCTYPE svg [" + subset + "]><svg><rect" + own + "/></svg>");
    const XmlData::ptr root = read(one);
    const std::vector<XmlData::ptr> svg = elements(*root);
    ASSERT_EQ(svg.size(), 1u);
    const std::vector<XmlData::ptr> rects = elements(*svg[0]);
    ASSERT_EQ(rects.size(), 1u);
    ASSERT_EQ(rects[0]->AttributeCount(), 2000);
    for (int i = 0; i < 2000; ++i) {
        const QByteArray name = "a" + QByteArray::number(i);
        EXPECT_EQ(one.file->ValueToByteArray(rects[0]->Attribute(name)), QByteArray(i % 2 ? "own" : "v")) << i;
    }
}

} // namespace

} // namespace SvgXmlReaderTestFile
