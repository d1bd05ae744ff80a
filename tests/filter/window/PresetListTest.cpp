// Style preset files: the document the writer produces, what the reader
// accepts and refuses, and the round trip.

#include "filter/window/PresetList.h"

#include "filter/postart/PostArtOptions.h"

#include "tests/common/ResidentPython.h"

#include <QBuffer>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <set>

// Names of this file, apart from those of the files it is compiled with.
namespace PresetListTestFile {

using namespace Pelor::Presets;

namespace {

struct ReadResult {
    bool ok = false;
    int mode = -2;
    QList<PresetValues> presets;
    QString error;
};

ReadResult readText(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    PresetListReader reader;
    ReadResult r;
    r.ok = reader.read(&buffer, r.presets, r.mode);
    r.error = reader.errorString();
    return r;
}

QByteArray writeText(const QList<PresetValues>& presets, int first, int mode, bool* ok = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PresetListWriter writer;
    const bool written = writer.write(&buffer, presets, first, mode);
    if (ok)
        *ok = written;
    return buffer.data();
}

QByteArray document(const char* style, const QByteArray& body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE preset_list>\n"
                      "<preset_list version=\"1.0\" useStyle=\"") +
           style + "\">\n" + body + "</preset_list>\n";
}

PresetValues preset(const QString& name, std::initializer_list<std::pair<const char*, const char*>> values)
{
    PresetValues p;
    p.name = name;
    p.version = QStringLiteral("1.1");
    for (const auto& [id, value] : values)
        p.values.append({optionCode(QString::fromLatin1(id)), QString::fromLatin1(value)});
    return p;
}

// A UTF-16 (little-endian, with its byte-order mark) document of the two
// texts with one UTF-16 unit between them, which may be an unpaired
// surrogate.
QByteArray utf16Document(const char* before, char16_t unit, const char* after)
{
    QByteArray bytes("\xff\xfe");
    const auto put = [&](char16_t u) {
        bytes.append(char(u & 0xff));
        bytes.append(char(u >> 8));
    };
    for (const char* c = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"; *c; ++c)
        put(char16_t(uint8_t(*c)));
    for (const char* c = before; *c; ++c)
        put(char16_t(uint8_t(*c)));
    put(unit);
    for (const char* c = after; *c; ++c)
        put(char16_t(uint8_t(*c)));
    return bytes;
}

QString value(const PresetValues& p, const char* id)
{
    return getPresetString(p, optionCode(QString::fromLatin1(id)), QStringLiteral("<absent>"));
}

} // namespace

TEST(PresetTables, HoldEveryOptionOnceInItsGroup)
{
    ASSERT_EQ(presetGroupTable().size(), 13);
    ASSERT_EQ(presetOptionTable().size(), 188);
    std::set<uint32_t> codes;
    std::map<int, int> perGroup;
    for (const PresetOption& o : presetOptionTable()) {
        EXPECT_TRUE(codes.insert(o.code).second) << optionId(o.code).toStdString();
        ++perGroup[o.group];
    }
    const std::map<int, int> expected{{1, 9},  {2, 10}, {3, 7},  {4, 7},  {5, 7},  {6, 7}, {7, 10},
                                      {8, 7},  {9, 22}, {10, 5}, {11, 10}, {12, 22}, {13, 65}};
    EXPECT_EQ(perGroup, expected);
    for (int mode = 0; mode < 9; ++mode)
        EXPECT_EQ(presetGroupTable()[mode].number, mode + 1);
    EXPECT_EQ(styleMode(QStringLiteral("Pen & Ink")), 2);
    EXPECT_EQ(styleText(3), QStringLiteral("Linotype"));
    EXPECT_EQ(optionCode(QStringLiteral("kOSi")), 0x6B4F5369u);
    EXPECT_EQ(optionCode(QStringLiteral("kOS")), 0u);
    EXPECT_EQ(optionCode(QString::fromUtf8("k\u0100Si")), 0x6B005369u);
}

TEST(PresetListWriter, WritesTheDocumentForm)
{
    const QList<PresetValues> presets{
        preset(QStringLiteral("Strong Strokes"), {{"kORl", "20"}, {"kOSi", "9"}}),
        preset(QStringLiteral("With canvas"), {{"kOSi", "3"}, {"kFap", "1"}, {"kFsc", "50"}, {"kSOp", "40"}}),
    };
    const QByteArray expected = document("Oil",
                                         "    <preset name=\"Strong Strokes\">\n"
                                         "        <oilstr_option id=\"1\">\n"
                                         "            <option id=\"kOSi\" value=\"9\"/>\n"
                                         "            <option id=\"kORl\" value=\"20\"/>\n"
                                         "        </oilstr_option>\n"
                                         "    </preset>\n"
                                         "    <preset name=\"With canvas\">\n"
                                         "        <oilstr_option id=\"1\">\n"
                                         "            <option id=\"kOSi\" value=\"3\"/>\n"
                                         "        </oilstr_option>\n"
                                         "        <surface_option id=\"11\">\n"
                                         "            <option id=\"kFap\" value=\"yes\"/>\n"
                                         "            <option id=\"kFsc\" value=\"50\"/>\n"
                                         "        </surface_option>\n"
                                         "    </preset>\n");
    EXPECT_EQ(QString::fromUtf8(writeText(presets, 0, 0)), QString::fromUtf8(expected));
}

TEST(PresetListWriter, GroupRules)
{
    // Frame options without the frame switch write no frame group; a preset
    // without options of its style writes an empty style group; a switch held
    // as "yes" (not "1") is written "no"; another style's options are dropped.
    const QList<PresetValues> presets{
        preset(QStringLiteral("A"), {{"fCBr", "5"}, {"kPiE", "yes"}, {"kOSi", "4"}}),
    };
    const QByteArray text = writeText(presets, 0, 1);
    EXPECT_FALSE(text.contains("postframe_option"));
    EXPECT_TRUE(text.contains("<comics_option id=\"2\">"));
    EXPECT_TRUE(text.contains("<option id=\"kPiE\" value=\"no\"/>"));
    EXPECT_FALSE(text.contains("kOSi"));

    const QByteArray empty = writeText({preset(QStringLiteral("B"), {})}, 0, 8);
    EXPECT_TRUE(empty.contains("<stencil_option id=\"9\"/>"));

    bool ok = true;
    EXPECT_TRUE(writeText(presets, 1, 1, &ok).contains("<preset_list version=\"1.0\" useStyle=\"Comics\"/>"));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(writeText(presets, 0, 9, &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(writeText(presets, 0, -1, &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(PresetList, RoundTripKeepsEveryOptionOfTheWrittenGroups)
{
    const QList<PresetValues> presets{
        preset(QStringLiteral("Ink & \"quotes\" <x>"),
               {{"kLTh", "5"}, {"kLFo", "RGB(0.00000/0.00000/0.27059)"}, {"kLBa", "#0035a0"}, {"aJMe", "1"},
                {"aJOp", "40"}, {"kSap", "0"}, {"kSTB", "Created with PELOR Canvora"}, {"fPap", "1"},
                {"fCTe", "zipframe://1-Classic/2-Wooden/028.jpg"}, {"fCVe", "0"}}),
        preset(QStringLiteral(""), {{"kLDe", "93"}}),
    };
    const ReadResult r = readText(writeText(presets, 0, 2));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.mode, 2);
    ASSERT_EQ(r.presets.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.presets[i].name, presets[i].name);
        EXPECT_EQ(r.presets[i].version, QStringLiteral("1.1"));
        EXPECT_EQ(r.presets[i].serial, 0);
        ASSERT_EQ(r.presets[i].values.size(), presets[i].values.size());
        for (const PresetValues::Entry& e : presets[i].values)
            EXPECT_EQ(getPresetString(r.presets[i], e.code, QString()), e.value) << optionId(e.code).toStdString();
    }
}

TEST(PresetListReader, AcceptsAndIgnoresWhatTheFormatAllows)
{
    // No doctype; unknown elements; bad ids; a foreign style group; switch
    // spellings; a repeated code; a preset without name.
    const QByteArray text =
        "<?xml version=\"1.0\"?><!-- c --><preset_list version=\"1.0\" useStyle=\"Oil\">"
        "<junk><preset name=\"hidden\"/></junk>"
        "<preset name=\"P\"><oilstr_option id=\"99\">"
        "<option id=\"kOS\" value=\"1\"/><option id=\"kOSix\" value=\"1\"/>"
        "<option id=\"kPDD\" value=\"7\"/>"
        "<option id=\"kOSi\" value=\"2\"/><option id=\"kOSi\" value=\"8\"/><other/></oilstr_option>"
        "<comics_option><option id=\"kPDD\" value=\"6\"/><option id=\"kPiE\" value=\"true\"/></comics_option>"
        "<stencil_option><option id=\"kSPP\" value=\"1\"/><option id=\"kSiE\" value=\"TRUE\"/>"
        "<option id=\"kSiH\" value=\"Yes\"/><option id=\"kSiC\" value=\"on\"/></stencil_option>"
        "</preset><preset/></preset_list>";
    const ReadResult r = readText(text);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.mode, 0);
    ASSERT_EQ(r.presets.size(), 2);
    const PresetValues& p = r.presets[0];
    EXPECT_EQ(value(p, "kOSi"), QStringLiteral("8"));
    EXPECT_EQ(value(p, "kPDD"), QStringLiteral("6")) << "read in its own group only";
    EXPECT_EQ(value(p, "kPiE"), QStringLiteral("1"));
    EXPECT_EQ(value(p, "kSPP"), QStringLiteral("1"));
    for (const char* off : {"kSiE", "kSiH", "kSiC"})
        EXPECT_EQ(value(p, off), QStringLiteral("0")) << off;
    EXPECT_EQ(p.values.size(), 7);
    EXPECT_EQ(r.presets[1].name, QString());
    EXPECT_TRUE(r.presets[1].values.isEmpty());
}

TEST(PresetListReader, RefusesWhatIsNoPresetList)
{
    struct Case {
        const char* what;
        QByteArray text;
        const char* error; // empty: the stream reader's own text
        int mode;
    };
    const Case cases[] = {
        {"other doctype", "<!DOCTYPE other><preset_list version=\"1.0\" useStyle=\"Oil\"/>",
         "The file is not a 'preset_list' file.", -2},
        {"other root", "<list version=\"1.0\" useStyle=\"Oil\"/>",
         "The file is not a 'preset_list' version 1.0 file.", -2},
        {"other version", "<preset_list version=\"1.1\" useStyle=\"Oil\"/>",
         "The file is not a 'preset_list' version 1.0 file.", -2},
        {"empty file", "", "The file is not a 'preset_list' version 1.0 file.", -2},
        {"no element", "<?xml version=\"1.0\"?><!-- nothing -->",
         "The file is not a 'preset_list' version 1.0 file.", -2},
        {"style in lower case", "<preset_list version=\"1.0\" useStyle=\"oil\"/>", "Unsupported mode 'oil'.", -1},
        {"child inside an option",
         "<preset_list version=\"1.0\" useStyle=\"Oil\"><preset name=\"A\"><oilstr_option>"
         "<option id=\"kOSi\" value=\"1\"><x/></option></oilstr_option></preset></preset_list>",
         "", 0},
        {"truncated", "<preset_list version=\"1.0\" useStyle=\"Oil\"><preset name=\"A\"><oilstr_option>"
                      "<option id=\"kOSi\" value=\"4\"/>", "", 0},
        {"unpaired surrogate in a UTF-16 name",
         utf16Document("<preset_list version=\"1.0\" useStyle=\"Oil\"><preset name=\"a", 0xD800,
                       "b\"/></preset_list>"),
         "A name or value holds characters that XML cannot carry.", 0},
        {"unpaired surrogate in a UTF-16 value",
         utf16Document("<preset_list version=\"1.0\" useStyle=\"Oil\"><preset name=\"a\"><oilstr_option>"
                       "<option id=\"kOSi\" value=\"",
                       0xDC01, "\"/></oilstr_option></preset></preset_list>"),
         "A name or value holds characters that XML cannot carry.", 0},
    };
    for (const Case& c : cases) {
        const ReadResult r = readText(c.text);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.mode, c.mode) << c.what;
        if (*c.error)
            EXPECT_EQ(r.error, QString::fromLatin1(c.error)) << c.what;
        else
            EXPECT_FALSE(r.error.isEmpty()) << c.what;
    }
    // The preset being read when the document broke off is kept with what it had.
    const ReadResult truncated = readText(cases[7].text);
    ASSERT_EQ(truncated.presets.size(), 1);
    EXPECT_EQ(value(truncated.presets[0], "kOSi"), QStringLiteral("4"));
}

// Every kind of character a name or a value may hold, in each place of a
// document: what the writer writes, Python's XML parser reads back
// unchanged; what XML cannot carry (control characters, U+FFFE and U+FFFF,
// unpaired surrogates) is refused with words naming the preset and the
// place, and nothing is written. A value of a group the document leaves out
// refuses nothing.
TEST(PresetListWriter, TextsComeBackThroughAnOutsideParserOrAreRefused)
{
    const char* script = R"PY(
import json, sys
import xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.buffer.read())
out = []
for p in root.iter("preset"):
    out.append({"name": p.get("name"), "options": {o.get("id"): o.get("value") for o in p.iter("option")}})
print(json.dumps(out))
)PY";
    struct Row {
        const char* what;
        QString text;
        bool xml; // whether XML 1.0 can carry it
    };
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
    const Row rows[] = {
        {"empty", QString(), true},
        {"blanks around", QStringLiteral("  Soft  "), true},
        {"markup characters", QStringLiteral("A & B < C > D \" E ' F"), true},
        {"non-ASCII", QString::fromUtf8("Caf\u00e9 \u65e5\u672c \U0001F600"), true},
        {"line feed", QStringLiteral("one\ntwo"), true},
        {"carriage return", QStringLiteral("one\r\ntwo"), true},
        {"tab", QStringLiteral("one\ttwo"), true},
        {"separators and escapes", QStringLiteral("a{;}b{=}c;version=1.0;\\n {x}"), true},
        {"delete and next line", QStringLiteral("a\x7f" "b") + QChar(char16_t(0x85)), true},
        {"U+0001", QStringLiteral("a") + QChar(char16_t(0x01)) + QStringLiteral("b"), false},
        {"U+000B", QStringLiteral("a\x0b" "b"), false},
        {"U+001F", QStringLiteral("a\x1f" "b"), false},
        {"U+FFFE", QStringLiteral("a") + QChar(char16_t(0xFFFE)), false},
        {"U+FFFF", QStringLiteral("a") + QChar(char16_t(0xFFFF)), false},
        {"unpaired high surrogate", QStringLiteral("a") + high + QStringLiteral("b"), false},
        {"unpaired low surrogate", QStringLiteral("a") + low, false},
    };
    enum Place { Name, Text, Number, Unwritten };
    const char* const places[] = {"name", "option kSTB", "option kOSi", "another style's option"};
    for (const Row& row : rows) {
        for (int place = Name; place <= Unwritten; ++place) {
            const std::string label = std::string(row.what) + " in the " + places[place];
            QList<PresetValues> presets{preset(QStringLiteral("Before"), {{"kOSi", "3"}}),
                                        preset(QStringLiteral("Carrier"), {{"kOSi", "4"}, {"kSap", "1"}}),
                                        preset(QStringLiteral("After"), {{"kORl", "5"}})};
            PresetValues& carrier = presets[1];
            switch (place) {
            case Name: carrier.name = row.text; break;
            case Text: carrier.values.append({optionCode(QStringLiteral("kSTB")), row.text}); break;
            case Number: carrier.values[0].value = row.text; break;
            case Unwritten: carrier.values.append({optionCode(QStringLiteral("kPDD")), row.text}); break;
            }
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            PresetListWriter writer;
            const bool written = writer.write(&buffer, presets, 0, 0);
            if (!row.xml && place != Unwritten) {
                EXPECT_FALSE(written) << label;
                EXPECT_TRUE(buffer.data().isEmpty()) << label;
                EXPECT_TRUE(writer.refusal().contains(QString::fromLatin1(places[place]))) << label;
                EXPECT_TRUE(writer.refusal().contains(QStringLiteral("cannot be written"))) << label;
                continue;
            }
            ASSERT_TRUE(written) << label;
            EXPECT_TRUE(writer.refusal().isEmpty()) << label;
            const Pelor::Test::PythonResult python = Pelor::Test::runResidentPython(
                QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)},
                {QStringLiteral("xml.etree.ElementTree")}, buffer.data(), 60000);
            ASSERT_TRUE(python.ok()) << label << ": " << python.errors.toStdString();
            const QJsonArray read = QJsonDocument::fromJson(python.output).array();
            ASSERT_EQ(read.size(), 3) << label;
            for (int i = 0; i < 3; ++i) {
                const QJsonObject p = read[i].toObject();
                EXPECT_EQ(p.value("name").toString(), presets[i].name) << label << ", preset " << i;
                const QJsonObject options = p.value("options").toObject();
                for (const PresetValues::Entry& e : presets[i].values) {
                    if (e.code == optionCode(QStringLiteral("kPDD"))) {
                        EXPECT_FALSE(options.contains(QStringLiteral("kPDD"))) << label;
                        continue;
                    }
                    const QString expected = e.code == optionCode(QStringLiteral("kSap")) ? QStringLiteral("yes") : e.value;
                    EXPECT_EQ(options.value(optionId(quint32(e.code))).toString(), expected)
                        << label << ", preset " << i << ", " << optionId(quint32(e.code)).toStdString();
                }
            }
        }
    }
}

// Every option a preset holds, at, inside and outside its usual range,
// through a preset file of each style: each comes back as it was written
// (a switch as 1 or 0). The style's options are the table's; the
// post-processing options are those the post-processing preset writer
// writes, less the underline, which the file has no option for.
TEST(PresetListFile, EveryOptionComesBackAsWritten)
{
    PostArtOptions on;
    on.adjust.blend = 40;
    on.sign.use = on.surf.use = on.frame.enabled = true;
    PresetValues post;
    PostArtWritePreset(post, on);
    const std::vector<std::string> numbers = {"-2147483648", "-101", "-100", "-1", "0", "1", "2", "9", "10",
                                              "11", "50", "99", "100", "101", "200", "1000", "9999",
                                              "4278985272", "2147483647"};
    const auto typeOf = [](uint32_t code) {
        for (const PresetOption& o : presetOptionTable())
            if (o.code == code)
                return o.type;
        return OptionType::Text;
    };
    for (int mode = 0; mode < 9; ++mode) {
        QList<PresetValues> presets;
        for (size_t n = 0; n < numbers.size(); ++n) {
            PresetValues p = preset(QStringLiteral("p%1").arg(n), {});
            const QString number = QString::fromStdString(numbers[n]);
            const QString flag = n % 2 ? QStringLiteral("1") : QStringLiteral("0");
            for (const PresetOption& o : presetOptionTable())
                if (o.group == mode + 1 && o.type != OptionType::Text)
                    p.values.append({o.code, o.type == OptionType::Switch ? flag : number});
            for (const PresetValues::Entry& e : post.values) {
                if (e.code == optionCode(QStringLiteral("kSUl")) || typeOf(uint32_t(e.code)) == OptionType::Text)
                    continue;
                p.values.append({e.code, typeOf(uint32_t(e.code)) == OptionType::Switch ? flag : number});
            }
            presets.append(p);
        }
        bool ok = false;
        const ReadResult r = readText(writeText(presets, 0, mode, &ok));
        ASSERT_TRUE(ok && r.ok) << mode << " " << r.error.toStdString();
        ASSERT_EQ(r.presets.size(), presets.size()) << mode;
        for (qsizetype i = 0; i < presets.size(); ++i)
            for (const PresetValues::Entry& e : presets[i].values)
                EXPECT_EQ(getPresetString(r.presets[i], e.code, QStringLiteral("<absent>")), e.value)
                    << "style " << mode << ", " << optionId(uint32_t(e.code)).toStdString();
    }
}

} // namespace PresetListTestFile
