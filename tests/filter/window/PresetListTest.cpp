// Style preset files: the document the writer produces, what the reader
// accepts and refuses, and the round trip.

#include "filter/window/PresetList.h"

#include <QBuffer>
#include <QByteArray>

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

} // namespace PresetListTestFile
