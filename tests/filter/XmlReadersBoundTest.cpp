// Every reader of XML from outside (settings and preset documents, style
// preset lists, the news feed, gradient libraries, the native zip
// document's content.xml, line files) on the documents that cost Qt's XML
// reader most: one tag of 100,000 attributes and 20,000 attribute-list
// definitions are refused in the bound's words before Qt's reader takes
// them (Qt never says "more than the reader takes": those words show that
// the count, not the parse, refused); an entity that expands past Qt's
// limit, a cut file and a wrong root element are errors or read what the
// reader reads of such a file; deep nesting reads as the plain file; and
// the plain file of each kind reads as written.

#include "app/SettingsXML.h"
#include "app/XmlReaderBound.h"
#include "filter/brushes/LineFiles.h"
#include "filter/window/News.h"
#include "filter/window/PresetList.h"
#include "fileformat/odi/ZipMemberDevices.h"
#include "gui/widgets/GradientLibrary.h"
#include "tests/common/ResidentPython.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace XmlReadersBoundTestFile {

using namespace Pelor;

namespace {

// What a reader made of a document: whether it read it, its error text and
// what it read, in a form of this test's own.
struct Reading {
    bool read = false;
    QString error;
    QString content;
};

QString writeTemp(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

Reading readSettings(const QByteArray& doc)
{
    QByteArray bytes = doc;
    SettingsXML s(&bytes, true);
    Reading r{s.status() == 0, SettingsXML::lastXmlError(), {}};
    for (const QString& key : s.allKeys())
        r.content += key + QLatin1Char('=') + s.value(key).toString() + QLatin1Char(';');
    return r;
}

Reading readPresetList(const QByteArray& doc)
{
    QBuffer buffer;
    buffer.setData(doc);
    buffer.open(QIODevice::ReadOnly);
    PresetListReader reader;
    QList<PresetValues> presets;
    int mode = -1;
    Reading r;
    r.read = reader.read(&buffer, presets, mode);
    r.error = r.read ? QString() : reader.errorString();
    for (const PresetValues& p : presets)
        r.content += p.name + QLatin1Char('=') +
                     getPresetString(p, Pelor::Presets::optionCode(QStringLiteral("kOSi")), "?") + QLatin1Char(';');
    return r;
}

Reading readNews(const QByteArray& doc)
{
    Reading r;
    const GUI::NewsMap map = GUI::parseNewsFeed(doc, &r.error);
    for (const GUI::NotificationPtr& n : map)
        r.content += n->title + QLatin1Char(';');
    r.read = !map.isEmpty();
    return r;
}

Reading readGradients(const QByteArray& doc)
{
    QTemporaryDir dir;
    std::vector<GUI::GradientLibrary::FileGradient> gradients;
    Reading r;
    r.read = GUI::GradientLibrary::readLibraryFile(writeTemp(dir, "g.xml", doc),
                                                   GUI::GradientLibrary::FileMode::User, gradients, &r.error);
    for (const auto& g : gradients)
        r.content += g.name + QLatin1Char(':') + QString::number(g.gradient.points.size()) + QLatin1Char(';');
    return r;
}

// The document as content.xml of a zip written by Python's zipfile (by the
// program's resident interpreter: a fresh one per document spent most of
// the row starting).
Reading readOdiContent(const QByteArray& doc)
{
    QTemporaryDir dir;
    const QString content = writeTemp(dir, "content.xml", doc);
    const QString zip = dir.filePath(QStringLiteral("d.odi"));
    const Pelor::Test::PythonResult python = Pelor::Test::runResidentPython(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('mimetype', 'application/vnd.oasis.opendocument.image')\n"
                        "    z.write(sys.argv[2], 'content.xml')\n"),
         zip, content},
        {QStringLiteral("zipfile")});
    if (!python.ok())
        return {false, QStringLiteral("python3 zipfile failed: ") + QString::fromLocal8Bit(python.errors), {}};
    Document::FileFormat::OdiArchive archive;
    archive.Open(zip);
    Reading r;
    r.content = QString::fromLocal8Bit(archive.FindImageMember(nullptr, nullptr, &r.error));
    r.read = !r.content.isEmpty();
    return r;
}

Reading readLineFile(const QByteArray& doc)
{
    QTemporaryDir dir;
    // The caller's list holds a line of its own: a refused file leaves it.
    OutlineList lines{{1, 2, 3, 4}};
    Reading r;
    r.read = loadLines(writeTemp(dir, "l.direction", doc), ISize(100, 200), lines, &r.error);
    for (const OutlineLine& l : lines)
        r.content += QStringLiteral("%1,%2,%3,%4;").arg(l.x1).arg(l.y1).arg(l.x2).arg(l.y2);
    if (!r.read && r.content != QLatin1String("1,2,3,4;"))
        r.content = QStringLiteral("the caller's list changed: ") + r.content;
    return r;
}

// A reader, the plain document of its kind and what it reads of it (the
// values written into the document, not taken from a reading).
struct Reader {
    const char* name;
    QByteArray root;
    QByteArray plain;
    QString content;
    std::function<Reading(const QByteArray&)> read;
    // Whether the reader says why where Qt's reader failed (the feed and the
    // content.xml search have only their result).
    bool tellsQtErrors;
};

const std::vector<Reader>& readers()
{
    static const std::vector<Reader> table = {
        {"settings document", "Pelor",
         "<?xml version=\"1.0\"?><Pelor><group name=\"g\"><item k=\"v\"/></group><item top=\"1\"/></Pelor>",
         "g/k=v;top=1;", readSettings, true},
        {"style preset list", "preset_list",
         "<?xml version=\"1.0\"?><!DOCTYPE preset_list><preset_list version=\"1.0\" useStyle=\"Oil\">"
         "<preset name=\"P\"><oilstr_option id=\"1\"><option id=\"kOSi\" value=\"8\"/></oilstr_option></preset>"
         "</preset_list>",
         "P=8;", readPresetList, true},
        {"news feed", "rss",
         "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><item><title>first</title>"
         "<pubDate>Tue, 10 Jun 2025 04:00:00 +0000</pubDate></item></channel></rss>",
         "first;", readNews, false},
        {"gradient library", "GradientLibrary",
         "<?xml version=\"1.0\"?><GradientLibrary><Gradient Name=\"G\" Id=\"1\" Smooth=\"5\">"
         "<Point Position=\"0\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"100\" Color=\"1;2;3\"/>"
         "<Point Position=\"1\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"100\" Color=\"4;5;6\"/>"
         "</Gradient></GradientLibrary>",
         "G:2;", readGradients, true},
        {"native document's content.xml", "office:document-content",
         "<?xml version=\"1.0\"?><office:document-content><office:body><office:image><draw:frame>"
         "<draw:image xlink:href=\"Background.png\"/></draw:frame></office:image></office:body>"
         "</office:document-content>",
         "Background.png", readOdiContent, false},
        {"line file", "outlines",
         "<?xml version=\"1.0\"?><!DOCTYPE outlines><outlines><portion values=\"(0.5;0.25;1;0.75)\"/></outlines>",
         "50,50,100,150;", readLineFile, true},
    };
    return table;
}

// What a document does to a reader.
enum class Outcome {
    Same,    // reads as the plain document
    Bound,   // refused in the bound's words, nothing read
    Refused, // not read, the reader's error (where it tells one)
    Nothing, // read, without error, as holding nothing
};

// The document with attributes on its root's start tag, a document type
// of the root's name with the subset (in place of the one it has), or a
// text right after the root's start tag.
QByteArray withRootAttributes(const Reader& r, int count)
{
    QByteArray attributes;
    for (int i = 0; i < count; ++i)
        attributes += " a" + QByteArray::number(i) + "='1'";
    QByteArray doc = r.plain;
    return doc.replace("<" + r.root, "<" + r.root + attributes);
}

QByteArray withDocumentType(const Reader& r, QByteArray doc, const QByteArray& subset)
{
    doc.replace("<!DOCTYPE " + r.root + ">", "");
    const int root = doc.indexOf("<" + r.root);
    return doc.insert(root, "<!DOCTYPE " + r.root + " [" + subset + "]>");
}

QByteArray afterRootTag(const Reader& r, const QByteArray& inside)
{
    QByteArray doc = r.plain;
    const int end = doc.indexOf('>', doc.indexOf("<" + r.root));
    return doc.insert(end + 1, inside);
}

QByteArray attributeLists(int count)
{
    QByteArray list = "<!ATTLIST x";
    for (int i = 0; i < count; ++i)
        list += " a" + QByteArray::number(i) + " CDATA #IMPLIED";
    return list + ">";
}

QByteArray laughs()
{
    QByteArray subset = "<!ENTITY l0 'lol'>";
    for (int i = 1; i < 10; ++i)
        subset += "<!ENTITY l" + QByteArray::number(i) + " '" +
                  QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "'>";
    return subset;
}

} // namespace

TEST(XmlReadersBound, EveryReaderOfOutsideXmlOnTheCostlyAndTheBrokenDocuments)
{
    struct Document {
        const char* what;
        std::function<QByteArray(const Reader&)> make;
        // By reader, in the order of the table above.
        std::vector<Outcome> outcome;
    };
    using O = Outcome;
    const std::vector<Document> documents = {
        {"the plain document", [](const Reader& r) { return r.plain; }, {O::Same, O::Same, O::Same, O::Same, O::Same, O::Same}},
        {"the bound of attributes on the root",
         [](const Reader& r) { return withRootAttributes(r, kMostXmlAttributes - 4); },
         {O::Same, O::Same, O::Same, O::Same, O::Same, O::Same}},
        {"100,000 attributes on the root", [](const Reader& r) { return withRootAttributes(r, 100000); },
         {O::Bound, O::Bound, O::Bound, O::Bound, O::Bound, O::Bound}},
        {"20,000 attribute-list definitions",
         [](const Reader& r) { return withDocumentType(r, r.plain, attributeLists(20000)); },
         {O::Bound, O::Bound, O::Bound, O::Bound, O::Bound, O::Bound}},
        {"an entity that expands a billion times",
         [](const Reader& r) { return withDocumentType(r, afterRootTag(r, "&l9;"), laughs()); },
         {O::Refused, O::Refused, O::Refused, O::Refused, O::Refused, O::Refused}},
        // Settings documents are refused past 256 levels; the others step
        // over the unknown elements as they come.
        {"100,000 levels of unknown elements",
         [](const Reader& r) { return afterRootTag(r, QByteArray("<x>").repeated(100000) + QByteArray("</x>").repeated(100000)); },
         {O::Refused, O::Same, O::Same, O::Same, O::Same, O::Same}},
        {"the first half", [](const Reader& r) { return r.plain.left(r.plain.size() / 2); },
         {O::Refused, O::Refused, O::Refused, O::Refused, O::Refused, O::Refused}},
        // Settings documents and the feed take their elements under any
        // root; line files skip an unknown element with what it holds.
        {"another root element",
         [](const Reader& r) {
             QByteArray doc = r.plain;
             return doc.replace("<" + r.root + " ", "<wrong ").replace("<" + r.root + ">", "<wrong>")
                 .replace("</" + r.root + ">", "</wrong>");
         },
         {O::Same, O::Refused, O::Same, O::Refused, O::Refused, O::Nothing}},
    };
    for (const Document& d : documents) {
        for (size_t i = 0; i < readers().size(); ++i) {
            const Reader& reader = readers()[i];
            SCOPED_TRACE(std::string(d.what) + ", " + reader.name);
            const Reading r = reader.read(d.make(reader));
            switch (d.outcome[i]) {
            case O::Same:
                EXPECT_TRUE(r.read) << r.error.toStdString();
                EXPECT_EQ(r.content, reader.content);
                EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
                break;
            case O::Bound:
                EXPECT_FALSE(r.read);
                EXPECT_TRUE(r.error.contains(QLatin1String("more than the reader takes"))) << r.error.toStdString();
                EXPECT_NE(r.content, reader.content);
                EXPECT_FALSE(r.content.startsWith(QLatin1String("the caller's list changed")));
                break;
            case O::Refused:
                EXPECT_FALSE(r.read) << r.content.toStdString();
                EXPECT_FALSE(r.error.contains(QLatin1String("more than the reader takes"))) << r.error.toStdString();
                if (reader.tellsQtErrors) {
                    EXPECT_FALSE(r.error.isEmpty());
                }
                EXPECT_FALSE(r.content.startsWith(QLatin1String("the caller's list changed")));
                break;
            case O::Nothing:
                EXPECT_TRUE(r.read) << r.error.toStdString();
                EXPECT_TRUE(r.content.isEmpty()) << r.content.toStdString();
                break;
            }
        }
    }
}

} // namespace XmlReadersBoundTestFile
