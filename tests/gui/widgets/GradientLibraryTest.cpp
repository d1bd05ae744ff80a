// The gradient library: the ".gradlib" file round trip checked by Python's
// XML parser, damaged files that must leave the library and the store alone,
// the settings layout, ids, names and the stamp that lets two libraries see
// each other's writes.

#include "gui/widgets/GradientLibrary.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "gui/widgets/WidgetSettings.h"
#include "tests/common/FullDiskWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "tests/common/BoxAnswers.h"
#include "tests/common/ScopedEnvironment.h"
#include "tests/common/TestApplication.h"
#include "tests/common/Utf16Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

// Names of this file, apart from those of the files it is compiled with.
namespace GradientLibraryTestFile {

using Pelor::DataStorage::ColorExchange;
using Pelor::DataStorage::GradientData;
using Pelor::GUI::GradientLibrary;

namespace {

using Point = GradientData::Point;

// Builds a stop with each field given, so the gradients below can switch either flag off and keep
// a value behind it that must survive saving.
Point makePoint(double pos, bool colorOn, bool opacityOn, int opacity, QColor c)
{
    Point p;
    p.position = float(pos);
    p.colorEnabled = colorOn;
    p.opacityEnabled = opacityOn;
    p.opacity = opacity;
    p.color = ColorExchange::fromQColor(c);
    return p;
}

// A Point element with both flags on and full opacity.
QByteArray pointXml(const char* position, const char* color)
{
    // Position and colour are taken as text, so the document holds exactly the characters the
    // caller wrote.
    return QByteArray("<Point Position=\"") + position
           + "\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"100\" Color=\"" + color + "\"/>";
}

// Two user gradients with awkward positions, flags off and 8-bit colours.
GradientData firstGradient()
{
    GradientData g;
    // The two inner positions have more digits than an export keeps: 0.123456789 is written as
    // 0.123457. Each of the two flags is off once, with the disabled colour or opacity still to be
    // carried along.
    g.smooth = 37;
    g.points = {makePoint(0.0, true, true, 100, QColor(10, 20, 30)),
                makePoint(0.123456789, false, true, 55, QColor(200, 100, 0)),
                makePoint(0.7071068, true, false, 12, QColor(255, 254, 1)),
                makePoint(1.0, true, true, 0, QColor(0, 0, 255))};
    return g;
}

// The second gradient has the lowest smoothness, 0, so a reader that took zero for "not given"
// would be noticed.
GradientData secondGradient()
{
    GradientData g;
    g.smooth = 0;
    g.points = {makePoint(0.0, true, true, 100, QColor(1, 2, 3)),
                makePoint(0.333333333, true, true, 50, QColor(4, 5, 6)),
                makePoint(1.0, true, true, 100, QColor(250, 251, 252))};
    return g;
}

// Every test gets fresh resource and user-data folders (so the presets are
// the ones the test writes) and an empty "Gradient" group; the folders the
// process had before are given back afterwards.
class GradientLibraryTest : public ::testing::Test {
protected:
    // Needs the temporary folder before the two variables can point into it, which is why they are
    // optionals filled here and not plain members. The Presets folder is made as well, so
    // writePresets can open its file.
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        ASSERT_TRUE(dir.isValid());
        resources.emplace("PELOR_RESOURCES_DIR", dir.filePath(QStringLiteral("res")).toLocal8Bit());
        userData.emplace("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        QDir().mkpath(dir.filePath(QStringLiteral("res/Presets")));
        Pelor::GUI::setWidgetSettingsStore(&store);
    }
    // The store is a member of the fixture, so the widgets' pointer to it is cleared before it
    // goes away. Libraries made in a test's body are already gone by now. The variables are then
    // given back in the reverse order of setting.
    void TearDown() override
    {
        Pelor::GUI::setWidgetSettingsStore(nullptr);
        userData.reset();
        resources.reset();
    }
    std::optional<Pelor::Test::ScopedEnvironment> resources;
    std::optional<Pelor::Test::ScopedEnvironment> userData;

    // Removes the gradients and the last file name, the two things the tests compare after an
    // import. Anything else in the group is left in place.
    static void clearStore()
    {
        Pelor::SettingsGroupRW group = GradientLibrary::applicationGroup();
        group.remove(QStringLiteral("GradientLibrary"));
        group.remove(QStringLiteral("lastGradientsLibraryFile"));
    }

    // Has to run before a library is updated, or the presets are not there to be read. The file is
    // closed when the function returns. A failed assertion leaves this function alone, not the
    // calling test.
    void writePresets(const QByteArray& xml)
    {
        QFile f(dir.filePath(QStringLiteral("res/Presets/gradient.presets")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }

    // Writes a file into the test's folder and gives back its full path. It uses EXPECT because
    // ASSERT needs a function that returns nothing.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // Puts the two user gradients into the store as ids 7 and 123456.
    static void storeUserGradients()
    {
        // Id 7 needs padding in its group name and 123456 is longer than the padding, so both
        // shapes occur wherever these gradients are used. The first name holds "&", "<" and ">",
        // which an XML writer has to escape.
        Pelor::SettingsGroupRW group = GradientLibrary::applicationGroup();
        Pelor::SettingsGroupRW lib(group, QStringLiteral("GradientLibrary"));
        Pelor::SettingsGroupRW a(lib, QStringLiteral("Item_00007"));
        a.setValue(QStringLiteral("Name"), QStringLiteral("Fire & <Ice>"));
        firstGradient().save(a);
        Pelor::SettingsGroupRW b(lib, QStringLiteral("Item_123456"));
        b.setValue(QStringLiteral("Name"), QStringLiteral("Plain"));
        secondGradient().save(b);
    }

    // The whole store below "Gradient".
    static QMap<QString, QVariant> storeSnapshot()
    {
        // Keys of nested groups come with their path, such as "GradientLibrary/Item_00007/Name",
        // so comparing two snapshots finds an added, lost or changed value at any depth.
        const Pelor::SettingsGroupRW group = GradientLibrary::applicationGroup();
        QMap<QString, QVariant> out;
        for (const QString& key : group.allKeys())
            out.insert(key, group.value(key));
        return out;
    }

    QTemporaryDir dir;
    Pelor::SettingsMap store;
};

// Compares a gradient that went through a file with its source: positions to the precision of the
// text, the rest exactly, colours as 8-bit values.
void expectSameGradient(const GradientData& actual, const GradientData& expected, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(actual.smooth, expected.smooth);
    // Stops here on a different count, since the loop indexes both lists by the first one's size.
    ASSERT_EQ(actual.points.size(), expected.points.size());
    for (size_t i = 0; i < actual.points.size(); ++i) {
        const Point& a = actual.points[i];
        const Point& e = expected.points[i];
        // Six significant digits.
        EXPECT_NEAR(a.position, e.position, 5e-6 * std::max(1e-30, std::fabs(double(e.position))) + 1e-12) << i;
        EXPECT_EQ(a.colorEnabled, e.colorEnabled) << i;
        EXPECT_EQ(a.opacityEnabled, e.opacityEnabled) << i;
        EXPECT_EQ(a.opacity, e.opacity) << i;
        EXPECT_EQ(a.color.toQColor().rgb(), e.color.toQColor().rgb()) << i;
    }
}

// Parses the file with Python's xml.etree and gives back its structure.
QJsonObject parseWithPython(const QString& path)
{
    // The script reports attribute names as a list besides their values, because the order in the
    // document is checked too and a JSON object would lose it.
    const char* script = R"PY(
import json, sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
out = {"root": root.tag, "tail": (root.tail or "").strip(), "gradients": []}
for g in root:
    points = [{"attrs": list(p.attrib.keys()), "values": dict(p.attrib), "tag": p.tag} for p in g]
    out["gradients"].append({"tag": g.tag, "attrs": list(g.attrib.keys()), "values": dict(g.attrib),
                             "points": points})
print(json.dumps(out))
)PY";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // A Python that does not start, hangs for 30 seconds or rejects the file gives an empty
    // object; callers take that as a failure to parse.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

// The grammar a library document may be written in: each form reads as
// its plain UTF-8 form does, and as Python's parser reads the same bytes.
// The forms: UTF-8 with and without a byte-order mark and with CR LF line
// ends; UTF-16 in both byte orders with a byte-order mark and CR LF line
// ends (a text-mode read dropped every byte 13, which turned the names
// whose characters hold one, U+010D and U+0D2D, and every unit after a
// CR, into others); comments and processing instructions wherever they
// may stand, attributes in another order, single quotes and blanks
// around "=", character and entity references for the name's characters.
TEST_F(GradientLibraryTest, EveryFormOfTheDocumentReadsAsItsPlainForm)
{
    // The second name also holds U+1F600, which takes a surrogate pair in UTF-16, and double
    // quotes, which have to be escaped inside the attribute.
    const QString names[] = {QString::fromUtf8("Mo\xC4\x8D & <Ice>"), QString::fromUtf8("\xE0\xB4\xAD\xF0\x9F\x98\x80 \"q\"")};
    // The second stop has its opacity switched off but set to 40. The reader must keep both facts,
    // and the loop below checks them separately.
    const QString points = QStringLiteral("<Point Position=\"0\" ColorEnabled=\"1\" OpacityEnabled=\"1\" "
                                          "Opacity=\"100\" Color=\"1;2;3\"/>\n<Point Position=\"1\" "
                                          "ColorEnabled=\"1\" OpacityEnabled=\"0\" Opacity=\"40\" Color=\"250;251;252\"/>\n");
    const auto escapedName = [](const QString& name) { return name.toHtmlEscaped(); };
    // Builds the document with plain line feeds and swaps them for the wanted line end last,
    // declaration included. That works because neither name holds a line feed. Nor may a name hold
    // "%2": the second arg() would take it for its own place.
    const auto plain = [&](const QString& declaration, const QString& end) {
        QString text = declaration + QStringLiteral("<GradientLibrary>\n");
        for (int i = 0; i < 2; ++i)
            text += QStringLiteral("<Gradient Name=\"%1\" Id=\"%2\" Smooth=\"5\">\n").arg(escapedName(names[i])).arg(i + 1) +
                    points + QStringLiteral("</Gradient>\n");
        text += QStringLiteral("</GradientLibrary>\n");
        text.replace(QLatin1Char('\n'), end);
        return text;
    };
    const QString utf8Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    const QString utf16Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n");
    // Every character of the names as a reference, the markup ones by name.
    QString referenced = QStringLiteral("<?xml version='1.0'?>\n<!-- before -->\n<?app a?>\n<GradientLibrary>");
    for (int i = 0; i < 2; ++i) {
        QString name;
        // Walks whole code points, so U+1F600 becomes the one reference "&#x1f600;". Going by
        // UTF-16 units would write two references to surrogates, which XML does not allow. A plain
        // letter such as M becomes "&#x4d;".
        for (const uint c : names[i].toUcs4())
            name += c == '&' ? QStringLiteral("&amp;") : c == '<' ? QStringLiteral("&lt;")
                    : c == '"' ? QStringLiteral("&quot;") : QStringLiteral("&#x%1;").arg(c, 0, 16);
        referenced += QStringLiteral("<!-- c --><Gradient Smooth = '5'\n\tId='%1' Name = \"%2\"><?pi x?>").arg(i + 1).arg(name) +
                      points + QStringLiteral("<!-- in --></Gradient >");
    }
    referenced += QStringLiteral("</GradientLibrary>\n<!-- after -->\n<?app b?>\n");
    // The UTF-16 declaration does not say which byte order is used; the mark in front does. In the
    // form without a declaration the mark is the sole sign of the encoding.
    const struct {
        const char* label;
        QByteArray bytes;
    } forms[] = {
        {"UTF-8", plain(utf8Declaration, QStringLiteral("\n")).toUtf8()},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + plain(utf8Declaration, QStringLiteral("\n")).toUtf8()},
        {"UTF-8, CR LF", plain(utf8Declaration, QStringLiteral("\r\n")).toUtf8()},
        {"UTF-16LE, CR LF", Pelor::Test::utf16WithMark(plain(utf16Declaration, QStringLiteral("\r\n")), true)},
        {"UTF-16BE, CR LF", Pelor::Test::utf16WithMark(plain(utf16Declaration, QStringLiteral("\r\n")), false)},
        {"UTF-16LE without a declaration", Pelor::Test::utf16WithMark(plain(QString(), QStringLiteral("\n")), true)},
        {"references, comments, instructions", referenced.toUtf8()},
    };
    // The names alone are asked for, since they carry the characters a wrong decoding would
    // change.
    const char* script = R"PY(
import json, sys
import xml.etree.ElementTree as ET
print(json.dumps([g.get("Name") for g in ET.parse(sys.argv[1]).getroot()]))
)PY";
    for (const auto& form : forms) {
        SCOPED_TRACE(form.label);
        const QString path = dir.filePath(QStringLiteral("form.gradlib"));
        {
            // The inner block closes the file before another process reads it. The path is shared
            // by the forms, so each one replaces the last.
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(form.bytes);
        }
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
        // Python reads first. If it refuses a form, the document itself is at fault, and the test
        // says so before the library's reader is tried.
        ASSERT_TRUE(python.waitForFinished(30000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
        const QJsonArray theirs = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        ASSERT_EQ(theirs.size(), 2);
        std::vector<GradientLibrary::FileGradient> read;
        QString error;
        ASSERT_TRUE(GradientLibrary::readLibraryFile(path, GradientLibrary::FileMode::User, read, &error))
            << error.toStdString();
        ASSERT_EQ(read.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(theirs[i].toString(), names[i]) << i;
            EXPECT_EQ(read[size_t(i)].name, names[i]) << i;
            EXPECT_EQ(read[size_t(i)].id, i + 1);
            EXPECT_EQ(read[size_t(i)].gradient.smooth, 5);
            ASSERT_EQ(read[size_t(i)].gradient.points.size(), 2u);
            // These values come from the second stop, so they also show that the reader went on
            // past the first.
            EXPECT_EQ(read[size_t(i)].gradient.points[1].opacity, 40);
            EXPECT_FALSE(read[size_t(i)].gradient.points[1].opacityEnabled);
            EXPECT_EQ(read[size_t(i)].gradient.points[1].color.toQColor().rgb(), qRgb(250, 251, 252));
        }
    }

    // Half a surrogate pair in a UTF-16 document is no character: xmllint
    // refuses the file (Python's expat joins it with the next unit into
    // another character), and so does ours, in words.
    QString broken = plain(utf16Declaration, QStringLiteral("\n"));
    // Makes sure the replacement below finds its text; otherwise an intact document would be
    // tested and its acceptance would look like an error in the reader.
    ASSERT_TRUE(broken.contains(escapedName(names[0])));
    // U+D800 has to be followed by a unit from DC00 to DFFF. Here the letter b follows, so no
    // character can be formed.
    broken.replace(escapedName(names[0]), QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"));
    const QString path = dir.filePath(QStringLiteral("surrogate.gradlib"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(Pelor::Test::utf16WithMark(broken, true));
    }
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    // A machine without xmllint skips this comparison. The library's own refusal below is checked
    // either way.
    if (lint.waitForStarted(30000)) {
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_NE(lint.exitCode(), 0);
    }
    std::vector<GradientLibrary::FileGradient> read;
    QString error;
    EXPECT_FALSE(GradientLibrary::readLibraryFile(path, GradientLibrary::FileMode::User, read, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot carry"))) << error.toStdString();
}

// Every class of character a gradient's name can hold, written by the
// export: where XML 1.0 holds it (markup, "]]>", tab, line feed, carriage
// return alone and before a line feed, blanks at the edges, a character
// past U+FFFF) xmllint takes the file and Python's parser and the import
// give the name back; a name with one it cannot hold (a control
// character, NUL, U+FFFE, U+FFFF, a lone surrogate) is refused in words
// that name the gradient, and no file is written (the writer dropped the
// character, or lost the rest of the file, and the error said nothing).
TEST_F(GradientLibraryTest, EveryCharacterOfANameIsWrittenOrRefusedInWords)
{
    // Each name that must be refused starts with the letter a, which the check of the error text
    // relies on. The literals are split after "\x01" and "\x0B" because b is a hexadecimal digit
    // and would be read as part of the escape.
    const struct {
        const char* label;
        QString name;
        bool kept;
    } rows[] = {
        {"markup", QStringLiteral("a&b<c>d\"e'f"), true},
        {"end of a CDATA section", QStringLiteral("x]]>y"), true},
        {"tab", QStringLiteral("a\tb"), true},
        {"line feed", QStringLiteral("a\nb"), true},
        {"carriage return", QStringLiteral("a\rb"), true},
        {"carriage return, line feed", QStringLiteral("a\r\nb"), true},
        {"blanks at the edges", QStringLiteral("  a b  "), true},
        {"past U+FFFF", QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), true},
        {"control character", QStringLiteral("a\x01" "b"), false},
        {"vertical tab", QStringLiteral("a\x0B" "b"), false},
        {"NUL", QStringLiteral("a") + QChar(0) + "b", false},
        {"U+FFFE", QStringLiteral("a") + QChar(0xFFFE), false},
        {"U+FFFF", QStringLiteral("a") + QChar(0xFFFF), false},
        {"lone surrogate", QStringLiteral("a") + QChar(0xDC00) + "b", false},
    };
    const char* script = R"PY(
import json, sys
import xml.etree.ElementTree as ET
print(json.dumps([g.get("Name") for g in ET.parse(sys.argv[1]).getroot()]))
)PY";
    // Gives each row a file of its own, so the check that a refused name left no file cannot be
    // answered by an earlier row's.
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const QString path = dir.filePath(QStringLiteral("names-%1.gradlib").arg(index++));
        // The map is written in id order, so the name under test comes second, after a gradient
        // that can be written. A refusal must therefore also discard what came before it.
        std::map<int, GradientLibrary::Entry> entries;
        entries[1] = {QStringLiteral("Plain"), firstGradient()};
        entries[2] = {row.name, secondGradient()};
        QString error;
        const bool written = GradientLibrary::writeLibraryFile(path, entries, &error);
        if (!row.kept) {
            EXPECT_FALSE(written);
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_TRUE(error.contains(QStringLiteral("cannot store"))) << error.toStdString();
            // Looks for an opening quote followed by the name's first letter, which shows that the
            // message quotes the gradient it is about.
            EXPECT_TRUE(error.contains(QStringLiteral("\"a"))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(written) << error.toStdString();
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
        if (lint.waitForStarted(30000)) {
            ASSERT_TRUE(lint.waitForFinished(30000));
            EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
        }
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
        ASSERT_TRUE(python.waitForFinished(30000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
        const QJsonArray theirs = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        ASSERT_EQ(theirs.size(), 2);
        // An XML parser turns a bare tab, line feed or carriage return inside an attribute into a
        // blank. Getting them back unchanged means they were written as character references.
        EXPECT_EQ(theirs[1].toString(), row.name);
        std::vector<GradientLibrary::FileGradient> read;
        ASSERT_TRUE(GradientLibrary::readLibraryFile(path, GradientLibrary::FileMode::User, read, &error))
            << error.toStdString();
        ASSERT_EQ(read.size(), 2u);
        // Read back by the library too, so writer and reader agree with each other and not just
        // with Python.
        EXPECT_EQ(read[1].name, row.name);
    }
}

TEST_F(GradientLibraryTest, ItemGroupsArePaddedToFiveDigits)
{
    // Five digits is a minimum width: shorter ids are filled with zeros, and longer ones keep
    // their digits.
    EXPECT_EQ(GradientLibrary::itemGroupName(7), QStringLiteral("Item_00007"));
    EXPECT_EQ(GradientLibrary::itemGroupName(0), QStringLiteral("Item_00000"));
    EXPECT_EQ(GradientLibrary::itemGroupName(123456), QStringLiteral("Item_123456"));
}

TEST_F(GradientLibraryTest, ExportWritesTheDocumentedXmlAndImportRestoresIt)
{
    storeUserGradients();
    GradientLibrary lib;
    // The constructor leaves the library empty; the gradients arrive from the store with this
    // call.
    lib.Update();
    ASSERT_EQ(lib.entries().size(), 2u);
    ASSERT_EQ(lib.entries().count(7), 1u);
    ASSERT_EQ(lib.entries().count(123456), 1u);
    // One more than the highest id in use, so the gap between 7 and 123456 is not filled.
    EXPECT_EQ(lib.nextId(), 123457);

    const QString path = dir.filePath(QStringLiteral("out.gradlib"));
    QString error;
    ASSERT_TRUE(lib.exportLibrary(path, &error)) << error.toStdString();

    const QJsonObject doc = parseWithPython(path);
    ASSERT_FALSE(doc.isEmpty()) << "python3 could not parse the file";
    EXPECT_EQ(doc.value("root").toString(), QStringLiteral("GradientLibrary"));
    const QJsonArray gradients = doc.value("gradients").toArray();
    ASSERT_EQ(gradients.size(), 2);
    struct Expected {
        int id;
        const char* name;
        GradientData gradient;
    };
    // In rising id order, which is how the file lists them, so the rows can be matched by index.
    const Expected expected[] = {{7, "Fire & <Ice>", firstGradient()}, {123456, "Plain", secondGradient()}};
    for (int gi = 0; gi < 2; ++gi) {
        const QJsonObject g = gradients[gi].toObject();
        const Expected& e = expected[gi];
        EXPECT_EQ(g.value("tag").toString(), QStringLiteral("Gradient"));
        // Python keeps attributes in document order, so this compares the order as well as the set
        // of names.
        EXPECT_EQ(g.value("attrs").toArray(), QJsonArray({"Name", "Id", "Smooth"}));
        const QJsonObject v = g.value("values").toObject();
        EXPECT_EQ(v.value("Name").toString(), QString::fromUtf8(e.name));
        EXPECT_EQ(v.value("Id").toString().toInt(), e.id);
        EXPECT_EQ(v.value("Smooth").toString().toInt(), e.gradient.smooth);
        const QJsonArray points = g.value("points").toArray();
        ASSERT_EQ(size_t(points.size()), e.gradient.points.size());
        for (int pi = 0; pi < points.size(); ++pi) {
            const QJsonObject p = points[pi].toObject();
            const Point& ep = e.gradient.points[size_t(pi)];
            EXPECT_EQ(p.value("tag").toString(), QStringLiteral("Point"));
            EXPECT_EQ(p.value("attrs").toArray(),
                      QJsonArray({"Position", "ColorEnabled", "OpacityEnabled", "Opacity", "Color"}));
            const QJsonObject pv = p.value("values").toObject();
            const QString pos = pv.value("Position").toString();
            // Six significant digits at most, and the value to that precision.
            QString digits = pos;
            // Counts significant digits in the text: "0.123457" loses its point and then the
            // leading zero and leaves 123457, six digits. An exponent is cut first because its
            // digits say nothing about precision. The loop below keeps one digit, so "0" does not
            // become empty.
            digits.remove(QRegularExpression(QStringLiteral("e.*$"))).remove('.').remove('-');
            while (digits.startsWith('0') && digits.size() > 1)
                digits.remove(0, 1);
            EXPECT_LE(digits.size(), 6) << pos.toStdString();
            EXPECT_NEAR(pos.toDouble(), double(ep.position), 5e-6 * std::fabs(double(ep.position)) + 1e-12);
            EXPECT_EQ(pv.value("ColorEnabled").toString(), ep.colorEnabled ? "1" : "0");
            EXPECT_EQ(pv.value("OpacityEnabled").toString(), ep.opacityEnabled ? "1" : "0");
            EXPECT_EQ(pv.value("Opacity").toString().toInt(), ep.opacity);
            const QColor c = ep.color.toQColor();
            // Colours are written as three 8-bit numbers, "10;20;30" for the first stop.
            EXPECT_EQ(pv.value("Color").toString(),
                      QStringLiteral("%1;%2;%3").arg(c.red()).arg(c.green()).arg(c.blue()));
        }
    }

    // Importing into an emptied store gives the same gradients and ids.
    clearStore();
    // This library is not updated before the import, so what it holds afterwards comes from the
    // file alone. The ids can stay as written because none of them is taken.
    GradientLibrary other;
    QSignalSpy changed(&other, &GradientLibrary::LibraryChanged);
    ASSERT_TRUE(other.importLibrary(path, &error)) << error.toStdString();
    // One signal for the whole file, not one for each gradient.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(other.entries().size(), 2u);
    EXPECT_EQ(other.entries().at(7).name, QStringLiteral("Fire & <Ice>"));
    EXPECT_EQ(other.entries().at(123456).name, QStringLiteral("Plain"));
    expectSameGradient(other.entries().at(7).gradient, firstGradient(), "id 7");
    expectSameGradient(other.entries().at(123456).gradient, secondGradient(), "id 123456");

    // The import was written into the store under the padded item names.
    const auto store = storeSnapshot();
    EXPECT_TRUE(store.contains(QStringLiteral("GradientLibrary/Item_00007/Name")));
    EXPECT_TRUE(store.contains(QStringLiteral("GradientLibrary/Item_123456/Name")));
    EXPECT_EQ(store.value(QStringLiteral("lastGradientsLibraryFile")).toString(), path);
}

TEST_F(GradientLibraryTest, DamagedFilesLeaveTheLibraryAndTheStoreAlone)
{
    storeUserGradients();
    GradientLibrary lib;
    lib.Update();
    const QString good = dir.filePath(QStringLiteral("good.gradlib"));
    QString error;
    // The damaged files are cut from a real export, so up to the cut they are exactly what the
    // library writes.
    ASSERT_TRUE(lib.exportLibrary(good, &error));
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray full = goodFile.readAll();

    // A valid stop that goes in front of the bad one in the rows below. The reader has then
    // already accepted something when it meets the error, and must still give up the whole file.
    const QByteArray point =
        "<Point Position=\"0\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"100\" Color=\"1;2;3\"/>";
    auto oneGradient = [&](const QByteArray& points) {
        return "<?xml version=\"1.0\"?>\n<GradientLibrary><Gradient Name=\"x\" Id=\"1\" Smooth=\"5\">" + points
               + "</Gradient></GradientLibrary>\n";
    };
    struct Case {
        const char* what;
        QByteArray content;
    };
    // Cutting just before the last closing tag leaves the first gradient complete and the second
    // one with its stops but still open. Taking over the complete part would be wrong here: a file
    // is imported whole or not at all.
    const Case cases[] = {
        {"truncated", full.left(full.size() / 2)},
        {"truncated inside the last gradient", full.left(full.lastIndexOf("</Gradient>"))},
        {"empty", QByteArray()},
        {"wrong root", "<?xml version=\"1.0\"?><Library><Gradient Name=\"a\" Id=\"1\" Smooth=\"1\"/></Library>"},
        {"wrong document type",
         "<?xml version=\"1.0\"?><!DOCTYPE html><GradientLibrary><Gradient Name=\"a\" Id=\"1\" "
         "Smooth=\"1\"/></GradientLibrary>"},
        {"position not a number",
         oneGradient(point + "<Point Position=\"abc\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"1\" "
                             "Color=\"1;2;3\"/>")},
        {"opacity not a number",
         oneGradient(point + "<Point Position=\"1\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"x\" "
                             "Color=\"1;2;3\"/>")},
        {"short colour",
         oneGradient(point + "<Point Position=\"1\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"1\" "
                             "Color=\"1;2\"/>")},
        {"colour not a number",
         oneGradient(point + "<Point Position=\"1\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"1\" "
                             "Color=\"1;b;3\"/>")},
        {"not XML", "this is not a library"},
    };
    // Copies taken once before the loop. The same library goes through all the rows, so damage
    // from one row would also show in the next.
    const auto entriesBefore = lib.entries();
    const auto storeBefore = storeSnapshot();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeFile(QStringLiteral("bad%1.gradlib").arg(n++), c.content);
        // Made anew for each row, so a signal is counted against the file that caused it.
        QSignalSpy changed(&lib, &GradientLibrary::LibraryChanged);
        QString why;
        EXPECT_FALSE(lib.importLibrary(path, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(changed.count(), 0);
        ASSERT_EQ(lib.entries().size(), entriesBefore.size());
        // Compares by id, with the gradient's own exact equality. No tolerance is needed, as
        // nothing should have been read over these entries.
        for (const auto& [id, e] : entriesBefore) {
            ASSERT_EQ(lib.entries().count(id), 1u) << id;
            EXPECT_EQ(lib.entries().at(id).name, e.name);
            EXPECT_TRUE(lib.entries().at(id).gradient == e.gradient);
        }
        EXPECT_EQ(storeSnapshot(), storeBefore);
    }
    // A file that does not exist, and one of the same name plus ".gradlib"
    // that does not exist either.
    QString why;
    EXPECT_FALSE(lib.importLibrary(dir.filePath(QStringLiteral("missing")), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(storeSnapshot(), storeBefore);
    EXPECT_EQ(lib.entries().size(), entriesBefore.size());
}

TEST_F(GradientLibraryTest, ReaderToleratesEmptyColourPartsAndMakesStopsSafe)
{
    // Stop one has its position cut from 1.5 to 1, its opacity from 150 to 100, and ";1;;2;3" read
    // as 1, 2, 3 once the empty parts are dropped. Stop two goes from -0.5 to 0 and from opacity
    // -4 to 0, a red of 300 becomes 255, and a flag of 7 counts as on. Smoothness 250 becomes 100.
    // The unknown element at the end is passed over.
    const QByteArray xml =
        "<?xml version=\"1.0\"?>\n<GradientLibrary>"
        "<Gradient Name=\"parts\" Id=\"3\" Smooth=\"250\">"
        "<Point Position=\"1.5\" ColorEnabled=\"1\" OpacityEnabled=\"1\" Opacity=\"150\" Color=\";1;;2;3\"/>"
        "<Point Position=\"-0.5\" ColorEnabled=\"7\" OpacityEnabled=\"0\" Opacity=\"-4\" Color=\"300;0;0\"/>"
        "<Point Position=\"0.25\" ColorEnabled=\"0\" OpacityEnabled=\"1\" Opacity=\"40\" Color=\"9;8;7\"/>"
        "</Gradient>"
        "<Gradient Name=\"lonely\" Id=\"4\" Smooth=\"10\">"
        + pointXml("0.5", "1;1;1") +
        "</Gradient>"
        "<Other/></GradientLibrary>\n";
    std::vector<GradientLibrary::FileGradient> out;
    QString error;
    ASSERT_TRUE(GradientLibrary::readLibraryFile(writeFile(QStringLiteral("parts.gradlib"), xml),
                                                 GradientLibrary::FileMode::User, out, &error))
        << error.toStdString();
    ASSERT_EQ(out.size(), 2u);
    const GradientData& g = out[0].gradient;
    EXPECT_EQ(out[0].id, 3);
    EXPECT_EQ(g.smooth, 100);
    ASSERT_EQ(g.points.size(), 3u);
    // Sorted, clamped.
    EXPECT_EQ(g.points[0].position, 0.0f);
    EXPECT_EQ(g.points[1].position, 0.25f);
    EXPECT_EQ(g.points[2].position, 1.0f);
    EXPECT_EQ(g.points[0].opacity, 0);
    EXPECT_TRUE(g.points[0].colorEnabled);
    EXPECT_FALSE(g.points[0].opacityEnabled);
    EXPECT_EQ(g.points[0].color.toQColor().rgb(), qRgb(255, 0, 0));
    EXPECT_EQ(g.points[2].opacity, 100);
    EXPECT_EQ(g.points[2].color.toQColor().rgb(), qRgb(1, 2, 3));
    // A gradient of one stop becomes the default gradient.
    EXPECT_EQ(out[1].gradient.points.size(), 2u);
}

TEST_F(GradientLibraryTest, ImportGivesFreshIdsToNegativeAndRepeatedOnes)
{
    writePresets("<?xml version=\"1.0\"?>\n<GradientLibrary>"
                 "<Gradient Name=\"P\" Id=\"2\" Smooth=\"100\">"
                 + pointXml("0", "0;0;0") + pointXml("1", "9;9;9") +
                 "</Gradient></GradientLibrary>\n");
    GradientLibrary lib;
    lib.Update();
    ASSERT_EQ(lib.entries().size(), 1u);
    // A preset's id is its number in the presets file minus 1000, so 2 becomes -998. Negative ids
    // are thereby reserved for presets.
    ASSERT_EQ(lib.entries().count(-998), 1u);
    // Kept as a copy, since the import below replaces the library's entries.
    const GradientData preset = lib.entries().at(-998).gradient;

    // The exported preset plus user gradients with a repeated id and ids
    // that would pose as presets.
    const QByteArray pts = pointXml("0", "1;2;3") + pointXml("1", "4;5;6");
    // "P" repeats the preset exactly, id and content. "c" has the same id but another content and
    // must become a user gradient, as must "d" with its negative id. "a" and "b" share id 5, and
    // "e" carries the largest int, after which no next id could be counted.
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<GradientLibrary>"
                           "<Gradient Name=\"P\" Id=\"-998\" Smooth=\"100\">"
                           + pointXml("0", "0;0;0") + pointXml("1", "9;9;9") +
                           "</Gradient>"
                           "<Gradient Name=\"a\" Id=\"5\" Smooth=\"1\">" + pts + "</Gradient>"
                           "<Gradient Name=\"b\" Id=\"5\" Smooth=\"2\">" + pts + "</Gradient>"
                           "<Gradient Name=\"c\" Id=\"-998\" Smooth=\"3\">" + pts + "</Gradient>"
                           "<Gradient Name=\"d\" Id=\"-3\" Smooth=\"4\">" + pts + "</Gradient>"
                           "<Gradient Name=\"e\" Id=\"2147483647\" Smooth=\"5\">" + pts + "</Gradient>"
                           "</GradientLibrary>\n";
    QString error;
    ASSERT_TRUE(lib.importLibrary(writeFile(QStringLiteral("ids.gradlib"), xml), &error)) << error.toStdString();

    // The preset is there once and unchanged; every other gradient is a
    // user gradient with an id of its own.
    int presets = 0;
    QStringList userNames;
    // Sorts the result by the sign of the id, the library's own mark for a preset. Only the names
    // of the user gradients are collected, because the fresh ids are the library's choice.
    for (const auto& [id, e] : lib.entries()) {
        if (id < 0) {
            ++presets;
            EXPECT_EQ(id, -998);
            EXPECT_TRUE(e.gradient == preset);
        } else {
            userNames << e.name;
            EXPECT_LE(id, GradientLibrary::kMaxUserId);
        }
    }
    EXPECT_EQ(presets, 1);
    userNames.sort();
    EXPECT_EQ(userNames, QStringList({"a", "b", "c", "d", "e"}));
    // The first gradient to claim an id keeps it, so "b" is the one that was renumbered.
    EXPECT_EQ(lib.entries().at(5).name, QStringLiteral("a"));
    QListWidget* list = lib.findChild<QListWidget*>(QStringLiteral("gradientList"));
    ASSERT_TRUE(list);
    // The widget's rows must match the entries, or a dropped or renumbered gradient would still be
    // on show.
    EXPECT_EQ(size_t(list->count()), lib.entries().size());
    EXPECT_GT(lib.nextId(), 5);
}

TEST_F(GradientLibraryTest, ImportAddsTheSuffixOnlyWhenThePathNamesNoFile)
{
    // The three files are alike, down to the id 0, which is a valid user id.
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<GradientLibrary><Gradient Name=\"s\" Id=\"0\" Smooth=\"1\">"
                           + pointXml("0", "1;2;3") + pointXml("1", "4;5;6") +
                           "</Gradient></GradientLibrary>\n";
    writeFile(QStringLiteral("lib.gradlib"), xml);
    writeFile(QStringLiteral("plain.xml"), xml);
    writeFile(QStringLiteral("UPPER.GRADLIB"), xml);
    GradientLibrary lib;
    QString error;
    // "lib" names no file, so "lib.gradlib" is tried. The other two paths exist and are taken as
    // given, whatever their ending.
    EXPECT_TRUE(lib.importLibrary(dir.filePath(QStringLiteral("lib")), &error)) << error.toStdString();
    EXPECT_TRUE(lib.importLibrary(dir.filePath(QStringLiteral("plain.xml")), &error)) << error.toStdString();
    EXPECT_TRUE(lib.importLibrary(dir.filePath(QStringLiteral("UPPER.GRADLIB")), &error)) << error.toStdString();
    // Each import replaces the library before it. Had they been added up, there would be three
    // gradients with ids of their own.
    EXPECT_EQ(lib.entries().size(), 1u);
}

TEST_F(GradientLibraryTest, SecondLibrarySeesWritesMadeWithinTheSameSecond)
{
    storeUserGradients();
    GradientLibrary a;
    GradientLibrary b;
    a.Update();
    b.Update();
    ASSERT_EQ(a.entries().size(), 2u);
    // a writes; b reloads; b writes another library; a must see it even
    // though all of this happens within one second.
    Pelor::SettingsGroupRW group = GradientLibrary::applicationGroup();
    // The order matters: a has just written and so knows the store at this moment. The write by b
    // comes after it, and a must not take the store for its own last version.
    a.saveState(group);
    b.loadState(group);
    ASSERT_EQ(b.entries().size(), 2u);
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<GradientLibrary><Gradient Name=\"only\" Id=\"42\" Smooth=\"1\">"
                           + pointXml("0", "1;2;3") + pointXml("1", "4;5;6") +
                           "</Gradient></GradientLibrary>\n";
    QString error;
    ASSERT_TRUE(b.importLibrary(writeFile(QStringLiteral("only.gradlib"), xml), &error));
    a.ReloadLib();
    // Two gradients became one, so a really took over the new library and did not merge it into
    // the old one.
    ASSERT_EQ(a.entries().size(), 1u);
    EXPECT_EQ(a.entries().count(42), 1u);
    // Reloading an unchanged store keeps the library as it is.
    a.OnGradientSelected(42);
    a.ReloadLib();
    QListWidget* list = a.findChild<QListWidget*>(QStringLiteral("gradientList"));
    ASSERT_TRUE(list->currentItem());
    EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toInt(), 42);
}

TEST_F(GradientLibraryTest, NewNamesCountUpAndDeleteIsOnlyForSelectedUserGradients)
{
    writePresets("<?xml version=\"1.0\"?>\n<GradientLibrary>"
                 "<Gradient Name=\"Preset\" Id=\"0\" Smooth=\"100\">"
                 + pointXml("0", "0;0;0") + pointXml("1", "1;1;1") +
                 "</Gradient></GradientLibrary>\n");
    {
        // The inner block ends the group objects before the library is made. The user gradient
        // gets id 0, the same number the preset has in its file, and the two must not collide: the
        // preset becomes -1000.
        Pelor::SettingsGroupRW group = GradientLibrary::applicationGroup();
        Pelor::SettingsGroupRW item(Pelor::SettingsGroupRW(group, QStringLiteral("GradientLibrary")),
                                    QStringLiteral("Item_00000"));
        item.setValue(QStringLiteral("Name"), QStringLiteral("Blue"));
        secondGradient().save(item);
    }
    GradientLibrary lib;
    // The buttons and the name field are private to the widget and are reached through their
    // object names, which are therefore part of what these tests depend on.
    auto* btnNew = lib.findChild<QToolButton*>(QStringLiteral("btnNew"));
    auto* btnDelete = lib.findChild<QToolButton*>(QStringLiteral("btnDelete"));
    auto* edit = lib.findChild<QLineEdit*>(QStringLiteral("nameEdit"));
    ASSERT_TRUE(btnNew && btnDelete && edit);
    EXPECT_FALSE(btnDelete->isEnabled()); // empty library
    lib.Update();
    EXPECT_EQ(lib.currentName(), QStringLiteral("New Gradient"));
    EXPECT_FALSE(btnDelete->isEnabled()); // no current item

    lib.OnGradientSelected(0);
    EXPECT_EQ(edit->text(), QStringLiteral("Blue"));
    EXPECT_TRUE(btnDelete->isEnabled());
    QSignalSpy changed(&lib, &GradientLibrary::LibraryChanged);
    // New takes its name from the field. "Blue" is in use, so a number is added. The next click
    // starts from "Blue (1)" and counts on to "Blue (2)" instead of adding a second number behind
    // the first.
    btnNew->click();
    EXPECT_EQ(lib.currentName(), QStringLiteral("Blue (1)"));
    btnNew->click();
    EXPECT_EQ(lib.currentName(), QStringLiteral("Blue (2)"));
    // A name not yet in use is taken unchanged.
    edit->setText(QStringLiteral("Red"));
    btnNew->click();
    EXPECT_EQ(lib.currentName(), QStringLiteral("Red"));
    EXPECT_EQ(changed.count(), 3);
    // The ids went up with each click: 0 was there, then 1, 2 and 3.
    EXPECT_EQ(lib.entries().at(3).name, QStringLiteral("Red"));

    // A preset cannot be deleted; Return on it makes a user copy.
    lib.OnGradientSelected(-1000);
    EXPECT_FALSE(btnDelete->isEnabled());
    edit->setText(QStringLiteral("Mine"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The typed name went to the copy, and the preset keeps its own.
    EXPECT_EQ(lib.entries().at(-1000).name, QStringLiteral("Preset"));
    EXPECT_EQ(lib.entries().at(4).name, QStringLiteral("Mine"));
    EXPECT_TRUE(btnDelete->isEnabled());

    // The store holds the user gradients only.
    const auto store = storeSnapshot();
    // A preset's negative id would show up as a minus sign in its group name.
    for (const QString& key : store.keys())
        EXPECT_FALSE(key.contains(QStringLiteral("Item_-"))) << key.toStdString();
    EXPECT_TRUE(store.contains(QStringLiteral("GradientLibrary/Item_00004/Name")));
}

TEST_F(GradientLibraryTest, ShippedPresetsReadAsPresets)
{
    // Read from the source tree and not from the fixture's empty resource folder; the macro is a
    // string literal that is joined with the path.
    const QString path = QStringLiteral(PELOR_SOURCE_DIR "/resources/presets/gradient.presets");
    std::vector<GradientLibrary::FileGradient> out;
    QString error;
    ASSERT_TRUE(GradientLibrary::readLibraryFile(path, GradientLibrary::FileMode::Preset, out, &error))
        << error.toStdString();
    ASSERT_GE(out.size(), 3u);
    // Preset mode has to shift each id into -1000..-1. The first and last stops lie at the two
    // ends, as the editor requires of a gradient.
    for (const auto& g : out) {
        EXPECT_GE(g.id, -1000);
        EXPECT_LE(g.id, -1);
        EXPECT_FALSE(g.name.isEmpty());
        EXPECT_GE(g.gradient.points.size(), 2u);
        EXPECT_EQ(g.gradient.points.front().position, 0.0f);
        EXPECT_EQ(g.gradient.points.back().position, 1.0f);
    }
}

TEST_F(GradientLibraryTest, ClickingAnEntryPicksItAndSetCurrentGradientFindsIt)
{
    storeUserGradients();
    GradientLibrary lib;
    lib.resize(300, 300);
    // Shown at a fixed size so that the list lays out its rows; without a layout there would be no
    // rectangle to click.
    lib.show();
    lib.Update();
    QListWidget* list = lib.findChild<QListWidget*>(QStringLiteral("gradientList"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    QSignalSpy selected(&lib, &GradientLibrary::GradientSelected);
    // The first item in list order is id 7 (children come in store order).
    QListWidgetItem* item = nullptr;
    // Searches by the id kept under UserRole, so the test does not depend on the order of the
    // rows.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toInt() == 123456)
            item = list->item(row);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data(Qt::ToolTipRole).toString(), QStringLiteral("Plain"));
    const QRect rect = list->visualItemRect(item);
    ASSERT_FALSE(rect.isEmpty());
    // Sent to the viewport, because visualItemRect gives its rectangle in the viewport's
    // coordinates and not in those of the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 123456);
    EXPECT_EQ(lib.currentName(), QStringLiteral("Plain"));
    EXPECT_TRUE(lib.currentGradient() == secondGradient());

    // A gradient equal to a stored one selects that entry without a signal;
    // another one clears the selection and shows "New Gradient".
    lib.setCurrentGradient(firstGradient());
    EXPECT_EQ(selected.count(), 1);
    ASSERT_TRUE(list->currentItem());
    EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toInt(), 7);
    EXPECT_EQ(lib.currentName(), QStringLiteral("Fire & <Ice>"));
    // A default gradient equals neither of the two entries.
    lib.setCurrentGradient(GradientData());
    EXPECT_EQ(list->currentItem(), nullptr);
    EXPECT_EQ(lib.currentName(), QStringLiteral("New Gradient"));
    EXPECT_FALSE(lib.findChild<QToolButton*>(QStringLiteral("btnDelete"))->isEnabled());
    // An unknown id reads as the current gradient.
    EXPECT_TRUE(lib.gradient(99) == GradientData());
}

TEST_F(GradientLibraryTest, DeleteAsksFirstAndAnUnansweredQuestionDeletesNothing)
{
    storeUserGradients();
    GradientLibrary lib;
    lib.Update();
    lib.OnGradientSelected(7);
    auto* btnDelete = lib.findChild<QToolButton*>(QStringLiteral("btnDelete"));
    ASSERT_TRUE(btnDelete->isEnabled());
    // Message boxes return at once without an answer in headless runs.
    std::optional<Pelor::Test::ScopedEnvironment> headless(std::in_place, "PELOR_HEADLESS", "1");
    QSignalSpy changed(&lib, &GradientLibrary::LibraryChanged);
    btnDelete->click();
    headless.reset();
    EXPECT_EQ(changed.count(), 0);
    // No answer counts as a no. The click did get as far as the question, as the button was
    // enabled and id 7 selected.
    EXPECT_EQ(lib.entries().count(7), 1u);
}

// "Do you want to delete ...?" answered each way: only a yes deletes the
// gradient, from the list and from the store.
TEST_F(GradientLibraryTest, DeleteDeletesOnYesAlone)
{
    using Pelor::Test::Answer;
    // Turns questions on for the whole test, so the boxes open and wait for the prepared answers.
    const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
    for (Answer answer : Pelor::Test::kEveryQuestionAnswer) {
        SCOPED_TRACE(Pelor::Test::answerName(answer));
        // Starts each round from the full store, since the round answered with yes takes id 7 out
        // of it.
        clearStore();
        storeUserGradients();
        GradientLibrary lib;
        lib.Update();
        lib.OnGradientSelected(7);
        std::vector<std::string> said;
        {
            // The answer has to be in place before the click raises the question. The guard lasts
            // until the end of the block, so it cannot answer a box opened later.
            const auto answering = Pelor::Test::answerBoxes({Pelor::Test::answerWith(answer)}, &said);
            lib.findChild<QToolButton*>(QStringLiteral("btnDelete"))->click();
        }
        // Exactly one box: no second question after a yes and no message after a no.
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("Do you want to delete"), std::string::npos) << said[0];
        const bool deleted = answer == Answer::Yes;
        EXPECT_EQ(lib.entries().count(7), deleted ? 0u : 1u);
        // Checked in the store as well, because an entry removed from the list alone would be back
        // after the next reload.
        EXPECT_EQ(storeSnapshot().contains(QStringLiteral("GradientLibrary/Item_00007/Name")), !deleted);
    }
}

// Export by each answer of the file dialog's question about replacing a
// file and each outcome of the write: a yes replaces the file; a no (or
// Escape, close, Return) and the file dialog left keep its bytes; a write
// that fails (a file in the folder's place) is told in words and makes no
// file.
TEST_F(GradientLibraryTest, ExportTellsAFailedWriteAndReplacesAFileOnYesAlone)
{
    using Pelor::Test::Answer;
    using Pelor::Test::answerWith;
    using Pelor::Test::typeFileName;
    const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
    const QString existing = dir.filePath(QStringLiteral("existing.gradlib"));
    const QString aFile = dir.filePath(QStringLiteral("a-file"));
    // Uses a file where a folder is needed, so nothing can be created at this path, whoever runs
    // the test.
    const QString underAFile = aFile + QStringLiteral("/out.gradlib");
    const QByteArray oldBytes("<GradientLibrary/>\n");
    // The number of actions is also the number of boxes expected, which the loop compares with the
    // number of boxes that spoke.
    struct Row {
        const char* name;
        QString file;
        std::vector<Pelor::Test::BoxAction> actions; // the file dialog's, any question's, the failure's
        bool written, failureTold;
    };
    // The first row meets two boxes, the file dialog and the question about replacing. The second
    // also meets two, but its second box is the message about the failed write, which the yes just
    // closes.
    std::vector<Row> rows = {
        {"an existing name, replaced on yes", existing, {typeFileName(existing), answerWith(Answer::Yes)}, true,
         false},
        {"a file in the folder's place", underAFile, {typeFileName(underAFile), answerWith(Answer::Yes)}, false, true},
    };
    // A refusal leads back to the open file dialog, which has to be left with Escape, so these
    // rows need three actions.
    for (Answer no : {Answer::No, Answer::Escape, Answer::CloseButton, Answer::Return})
        rows.push_back({"an existing name, kept", existing,
                        {typeFileName(existing), answerWith(no), answerWith(Answer::Escape)}, false, false});
    clearStore();
    storeUserGradients();
    GradientLibrary lib;
    lib.Update();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both files are written again before each row, since the yes row replaces one of them.
        // The plain file stays empty; its presence is what matters.
        for (const QString& path : {existing, aFile}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(path == existing ? oldBytes : QByteArray()), path == existing ? oldBytes.size() : 0);
        }
        // Hidden entries are listed too, so a temporary file left by a write would be found.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        std::vector<std::string> said;
        {
            const auto answering = Pelor::Test::answerBoxes(row.actions, &said);
            lib.findChild<QToolButton*>(QStringLiteral("btnExport"))->click();
        }
        ASSERT_EQ(said.size(), row.actions.size());
        bool told = false;
        // Looks through what each box said for the message with this row's path, so it need not
        // know at which place the message comes.
        for (const std::string& words : said)
            told = told || words.find("Cannot write file " + row.file.toStdString()) != std::string::npos;
        EXPECT_EQ(told, row.failureTold);
        // A replaced file must be a complete library with both gradients. Python checks that,
        // independently of the library's own reader.
        if (row.written) {
            const QJsonObject theirs = parseWithPython(row.file);
            EXPECT_EQ(theirs.value(QStringLiteral("root")).toString(), QStringLiteral("GradientLibrary"));
            EXPECT_EQ(theirs.value(QStringLiteral("gradients")).toArray().size(), 2);
        } else {
            // Compared byte for byte, so opening the old file for writing and then giving up would
            // be noticed.
            QFile old(existing);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), oldBytes);
            EXPECT_FALSE(QFileInfo::exists(underAFile));
        }
        // This holds for the yes row too: the file was there before, and only its content has
        // changed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before)
            << "no file left beside";
    }
}

// Export and import through their buttons and the real file dialog: a file
// typed exports the library there and keeps it as the last file; the file
// dialog's Escape and close button write no file, keep no file name and
// bring no gradient in (the store stays as it was).
TEST_F(GradientLibraryTest, ExportAndImportLeftWithoutAFileWriteAndReadNothing)
{
    using Pelor::Test::Answer;
    const Pelor::Test::ScopedEnvironment asking("PELOR_HEADLESS", QByteArray("0"));
    const QString folder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString typed = QDir(folder).filePath(QStringLiteral("typed.gradlib"));
    struct Row {
        const char* name;
        const char* button;
        Pelor::Test::BoxAction action;
        bool writes;
    };
    // The file typed in the first row does not exist yet, so no question about replacing follows
    // and one action is enough in each row.
    const std::vector<Row> rows = {
        {"export, a file", "btnExport", Pelor::Test::typeFileName(typed), true},
        {"export, Escape", "btnExport", Pelor::Test::answerWith(Answer::Escape), false},
        {"export, close button", "btnExport", Pelor::Test::answerWith(Answer::CloseButton), false},
        {"import, Escape", "btnImport", Pelor::Test::answerWith(Answer::Escape), false},
        {"import, close button", "btnImport", Pelor::Test::answerWith(Answer::CloseButton), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStore();
        storeUserGradients();
        // Puts a known last file into the store, so that a dialog left without a file can be seen
        // not to change it. The snapshot must come after this line.
        GradientLibrary::applicationGroup().setValue(QStringLiteral("lastGradientsLibraryFile"),
                                                     QDir(folder).filePath(QStringLiteral("last.gradlib")));
        const auto before = storeSnapshot();
        GradientLibrary lib;
        lib.Update();
        std::vector<std::string> said;
        {
            const auto answering = Pelor::Test::answerBoxes({row.action}, &said);
            lib.findChild<QToolButton*>(QLatin1String(row.button))->click();
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), row.writes ? QStringList{QStringLiteral("typed.gradlib")}
                                                                  : QStringList());
        // For the import rows, leaving the dialog must not have emptied or replaced the library.
        EXPECT_EQ(lib.entries().size(), 2u);
        // A copy of the settings before the click, changed in the one value that a successful
        // export writes. The comparison with it then covers everything else in the group.
        auto expected = before;
        if (row.writes)
            expected.insert(QStringLiteral("lastGradientsLibraryFile"), typed);
        EXPECT_EQ(storeSnapshot(), expected);
        // Removed so that the next row finds an empty folder again.
        QFile::remove(typed);
    }
}

TEST_F(GradientLibraryTest, DelegateSizesAndDrawsTheEntries)
{
    storeUserGradients();
    GradientLibrary lib;
    lib.Update();
    QListWidget* list = lib.findChild<QListWidget*>(QStringLiteral("gradientList"));
    QAbstractItemDelegate* delegate = list->itemDelegate();
    ASSERT_TRUE(delegate);
    QStyleOptionViewItem option;
    // The delegate falls back on the size of this rectangle when an item brings no size of its
    // own.
    option.rect = QRect(0, 0, 100, 20);
    option.state = QStyle::State_Enabled;
    EXPECT_EQ(delegate->sizeHint(option, list->model()->index(0, 0)), QSize(100, 20));
    // A size set on the item wins over the option's rectangle. The string set next cannot be
    // turned into a size, and the answer is then the invalid QSize(-1, -1), not the rectangle's
    // size as for an item without a hint.
    list->item(0)->setData(Qt::SizeHintRole, QSize(33, 44));
    EXPECT_EQ(delegate->sizeHint(option, list->model()->index(0, 0)), QSize(33, 44));
    list->item(0)->setData(Qt::SizeHintRole, QStringLiteral("no size"));
    EXPECT_EQ(delegate->sizeHint(option, list->model()->index(0, 0)), QSize(-1, -1));

    // The entry of id 7 is drawn inside a 2-pixel margin: its first column
    // is its first stop's colour.
    QModelIndex index;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toInt() == 7)
            index = list->model()->index(row, 0);
    ASSERT_TRUE(index.isValid());
    QImage image(100, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // An unusual base colour, so the background can be told from both the transparent image and
    // the gradient.
    option.palette.setColor(QPalette::Active, QPalette::Base, QColor(1, 2, 3));
    delegate->paint(&p, option, index);
    p.end();
    // From left to right along the edge: the corner shows the base colour, x 1 the bar's frame and
    // x 2 the first column of the bar, which has the first stop's exact colour.
    EXPECT_EQ(image.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(1, 5), QColor(Qt::darkGray).rgb());
    EXPECT_EQ(image.pixel(2, 5), qRgb(10, 20, 30));
}

TEST_F(GradientLibraryTest, NewInOneLibraryReachesTheOthersThroughTheSignaller)
{
    storeUserGradients();
    GradientLibrary a;
    // Held by pointer so that it can be destroyed in the middle of the test while a lives on.
    auto b = std::make_unique<GradientLibrary>();
    a.Update();
    b->Update();
    ASSERT_EQ(b->entries().size(), 2u);
    QSignalSpy aChanged(&a, &GradientLibrary::LibraryChanged);
    // Nobody calls Update or ReloadLib on b after this click, so the new entry can have reached it
    // only through the libraries' connection.
    a.findChild<QToolButton*>(QStringLiteral("btnNew"))->click();
    // The library that made the change reports it once; its own message does not come back to it
    // as a second change.
    EXPECT_EQ(aChanged.count(), 1);
    EXPECT_EQ(a.entries().size(), 3u);
    EXPECT_EQ(b->entries().size(), 3u);
    EXPECT_EQ(b->entries().count(123457), 1u);
    // The Signaller outlives any one library.
    b.reset();
    // Joins after b has gone. It loads three gradients, and a's next click must reach it as the
    // fourth.
    GradientLibrary c;
    c.Update();
    a.findChild<QToolButton*>(QStringLiteral("btnNew"))->click();
    EXPECT_EQ(c.entries().size(), 4u);
}

// The library's export on a disk that fills up: refused, with no file left
// and an old one kept.
TEST(GradientLibraryFile, AFullDiskFailsTheWriteWhole)
{
    // A plain test without the fixture: writing a library file needs neither the settings store
    // nor a preset folder.
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("gradients-full").string());
    std::map<int, GradientLibrary::Entry> entries;
    // Forty gradients, the two kinds in turn, make the document long enough to hold more than a
    // handful of elements.
    for (int i = 1; i <= 40; ++i)
        entries[i] = {QStringLiteral("Gradient %1").arg(i), i % 2 ? firstGradient() : secondGradient()};
    // The helper chooses the paths and repeats the write; the lambda just passes on whether it
    // succeeded, which must be false when the disk is full.
    Pelor::Test::expectFullDiskWritesFailWhole(dir, QStringLiteral("library.gradlib"), [&](const QString& path) {
        QString error;
        return GradientLibrary::writeLibraryFile(path, entries, &error);
    });
}

} // namespace GradientLibraryTestFile
