// The resolution resource (1005) of a PSD or PSB file, every field through
// every read and save, against psd-tools' reading (all six fields) and
// exiftool's (XResolution, DisplayedUnitsX, DisplayedUnitsY) of the bytes.
// Its fields, as the format lays them out:
//  - horizontal resolution: 16.16 fixed point, unsigned, pixels per inch;
//  - its unit: 1 pixels per inch, 2 pixels per centimetre (how the editor
//    shows the resolution);
//  - width unit: how the editor shows lengths across: 1 inches,
//    2 centimetres, 3 points, 4 picas, 5 columns;
//  - vertical resolution, its unit and the height unit, the same.
// Sources: the editor's files read by psd-tools' and ag-psd's makers (a PSB
// and a PSD) with the unit fields set to each combination, and the same
// files without the resource. Saves: PSD, PSB, and PSD after a trip through
// the native format. The resolutions: 72, 96, 150, 300, 299.9999 per inch,
// 28.3465 per centimetre, 0.5 and 65535.99 per inch, read and written.

#include "tests/fileformat/JpegTestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/core/MetaData.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace PsdResolutionTestFile {

namespace {

using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Psd;

using Units = std::array<uint16_t, 4>; // horizontal unit, width unit, vertical unit, height unit

QByteArray resourceData(uint32_t horizontal, const Units& u, uint32_t vertical)
{
    QByteArray data = u32Bytes(horizontal);
    for (int k = 0; k < 2; ++k)
        data += char(u[k] >> 8), data += char(u[k]);
    data += u32Bytes(vertical);
    for (int k = 2; k < 4; ++k)
        data += char(u[k] >> 8), data += char(u[k]);
    return data;
}

// The file with its resolution resource replaced (or removed, for empty data).
QByteArray withResolution(const QByteArray& file, const QByteArray& data)
{
    ResourceSection s = splitResources(file);
    const int index = resourceIndex(s, 1005);
    EXPECT_GE(index, 0);
    if (index < 0)
        return file;
    if (data.isEmpty())
        s.blocks.erase(s.blocks.begin() + index);
    else
        s.blocks[size_t(index)].data = data;
    return joinResources(s);
}

struct Source {
    const char* name;
    const char* file;
};
const Source kSources[] = {{"PSB", "psd-peers/300dpi.psb.gz"}, {"PSD", "psd-peers/agpsd_guides_src.psd.gz"}};

enum class Save { Psd, Psb, NativeThenPsd };
const Save kSaves[] = {Save::Psd, Save::Psb, Save::NativeThenPsd};
const char* saveName(Save s) { return s == Save::Psd ? "PSD" : s == Save::Psb ? "PSB" : "native, then PSD"; }

QByteArray saved(DocumentData::ptr_t document, Save save)
{
    if (save == Save::NativeThenPsd)
        document = throughNative(document);
    if (!document)
        return {};
    NamedDocumentList list = documentList(document);
    return saveAsConverter(document, CompositeDocuments(list), save == Save::Psb ? 2 : 1);
}

// psd-tools' six fields of each file's resource, one line each.
std::vector<std::string> psdToolsFields(const QStringList& paths)
{
    QByteArray out;
    EXPECT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "for p in sys.argv[1:]:\n"
                                            "    r = PSDImage.open(p).image_resources.get_data(1005)\n"
                                            "    print(r.horizontal, r.horizontal_unit, r.width_unit, r.vertical,"
                                            " r.vertical_unit, r.height_unit)\n"),
                             paths, &out));
    std::vector<std::string> lines;
    for (const QByteArray& line : out.trimmed().split('\n'))
        lines.push_back(line.toStdString());
    return lines;
}

std::string fieldsText(uint32_t horizontal, const Units& u, uint32_t vertical)
{
    return std::to_string(horizontal) + " " + std::to_string(u[0]) + " " + std::to_string(u[1]) + " " +
           std::to_string(vertical) + " " + std::to_string(u[2]) + " " + std::to_string(u[3]);
}

QVariant stdValue(const DocumentData& document, const char* key)
{
    const MetaDataSection::ptr& std = document.GetMetaData()->GetSection("/STD");
    return std ? std->GetValue(key) : QVariant();
}

bool haveJudges() { return havePsdTools() && haveTool("exiftool"); }

// The saves of `paths` as the judges read them: psd-tools' six fields of
// the resource as `expected` gives them, exiftool's two resolution units
// (its DisplayedUnitsX and DisplayedUnitsY) as `units` does.
void expectJudgesRead(const QStringList& paths, const std::vector<std::string>& expected,
                      const std::vector<Units>& units, const std::vector<std::string>& rows)
{
    const std::vector<std::string> theirs = psdToolsFields(paths);
    ASSERT_EQ(theirs.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(theirs[k], expected[k]) << rows[k];
    const std::map<QString, QJsonObject> exif =
        Pelor::Test::Jpeg::exiftoolReadings({QStringLiteral("-n"), QStringLiteral("-DisplayedUnitsX"),
                                             QStringLiteral("-DisplayedUnitsY")},
                                            paths);
    for (int k = 0; k < paths.size(); ++k) {
        const QJsonObject o = exif.count(paths[k]) ? exif.at(paths[k]) : QJsonObject();
        EXPECT_EQ(o.value(QStringLiteral("DisplayedUnitsX")).toInt(), units[size_t(k)][0]) << rows[size_t(k)];
        EXPECT_EQ(o.value(QStringLiteral("DisplayedUnitsY")).toInt(), units[size_t(k)][2]) << rows[size_t(k)];
    }
}

} // namespace

// Every combination of the unit fields read from the PSB and the PSD goes
// out of each save as read, 0 too: psd-tools reads the six fields back,
// exiftool the two resolution units. Before, every save wrote 3 (points)
// as both display units and the horizontal unit as the vertical one, so a
// file the editor showed in centimetres or inches came back in points; and
// a unit of 0 went out as the unit of the document's resolution.
TEST(PsdResolution, EveryUnitFieldReadGoesOutOfEverySave)
{
    if (!haveJudges())
        GTEST_SKIP() << "psd-tools and exiftool are needed";
    // A unit of 0 (none the format names; a read takes a horizontal one
    // for per centimetre) goes out as read too.
    const Units combinations[] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {1, 3, 1, 3}, {2, 4, 2, 5}, {1, 5, 1, 4},
                                  {1, 2, 2, 1}, {2, 1, 1, 3}, {1, 1, 2, 2}, {0, 0, 0, 0}, {0, 1, 0, 1},
                                  {1, 0, 1, 0}, {2, 0, 0, 5}, {0, 3, 1, 0}, {1, 1, 0, 2}};
    const uint32_t fixed300 = 300u << 16;
    QTemporaryDir dir;
    QStringList paths;
    std::vector<std::string> expected, rows;
    std::vector<Units> expectedUnits;
    for (const Source& source : kSources)
        for (const Units& u : combinations) {
            const QByteArray file = withResolution(testDataBytes(source.file), resourceData(fixed300, u, fixed300));
            LoadedDocument loaded = loadDocument(file, false);
            ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
            EXPECT_EQ(stdValue(*loaded.document, "ResolutionUnit").toUInt(), u[0] == 1 ? 2u : 3u);
            for (Save save : kSaves) {
                const std::string row = std::string(source.name) + " " + fieldsText(fixed300, u, fixed300) +
                                        ", saved as " + saveName(save);
                const QByteArray bytes = saved(loaded.document, save);
                ASSERT_FALSE(bytes.isEmpty()) << row;
                paths << writeTemp(dir, ("s" + std::to_string(paths.size()) + ".psd").c_str(), bytes);
                expected.push_back(fieldsText(fixed300, u, fixed300));
                expectedUnits.push_back(u);
                rows.push_back(row);
            }
        }
    expectJudgesRead(paths, expected, expectedUnits, rows);
}

// A document whose file held no resolution resource, or whose resolution
// unit was changed after the read, goes out with the display units of its
// resolution unit, as the editor writes them: inches per inch,
// centimetres per centimetre, both directions.
TEST(PsdResolution, ADocumentWithoutReadUnitsShowsItsResolutionUnit)
{
    if (!haveJudges())
        GTEST_SKIP() << "psd-tools and exiftool are needed";
    struct Case {
        const char* what;
        bool removed;  // the source without its resolution resource
        Units read;    // the fields of the resource read, when not removed
        unsigned unit; // the document's unit at the save (2 per inch, 3 per centimetre)
        Units written;
    } const cases[] = {
        {"no resource, per inch", true, {}, 2, {1, 1, 1, 1}},
        {"no resource, per centimetre", true, {}, 3, {2, 2, 2, 2}},
        {"read per inch in points, changed to per centimetre", false, {1, 3, 2, 3}, 3, {2, 2, 2, 2}},
        {"read per centimetre in picas, changed to per inch", false, {2, 4, 2, 4}, 2, {1, 1, 1, 1}},
    };
    QTemporaryDir dir;
    QStringList paths;
    std::vector<std::string> expected, rows;
    std::vector<Units> expectedUnits;
    for (const Source& source : kSources)
        for (const Case& c : cases) {
            const QByteArray data = c.removed ? QByteArray() : resourceData(300u << 16, c.read, 300u << 16);
            LoadedDocument loaded = loadDocument(withResolution(testDataBytes(source.file), data), false);
            ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
            MetaDataSection::ptr& std = loaded.document->GetMetaData()->GetSectionRW("/STD");
            std->SetValue("XResolution", c.unit == 2 ? 300.0 : 300.0 / 2.54);
            std->SetValue("YResolution", c.unit == 2 ? 300.0 : 300.0 / 2.54);
            std->SetValue("ResolutionUnit", c.unit);
            for (Save save : kSaves) {
                rows.push_back(std::string(source.name) + " " + c.what + ", saved as " + saveName(save));
                const QByteArray bytes = saved(loaded.document, save);
                ASSERT_FALSE(bytes.isEmpty()) << rows.back();
                paths << writeTemp(dir, ("s" + std::to_string(paths.size()) + ".psd").c_str(), bytes);
                expected.push_back(fieldsText(300u << 16, c.written, 300u << 16));
                expectedUnits.push_back(c.written);
            }
        }
    expectJudgesRead(paths, expected, expectedUnits, rows);
}

// The resolutions of the table read as exiftool reads the stored fixed
// point (the unsigned 16.16 value over 65536, per inch) and are written to
// the nearest step of it, as a double-precision reference rounds them and
// psd-tools reads the save. Before, a stored value of 32768 per inch or
// more read as a negative one, and a save above 32767 per inch wrote 32767.
TEST(PsdResolution, ResolutionsReadAndWriteToTheNearestStep)
{
    if (!haveJudges())
        GTEST_SKIP() << "psd-tools and exiftool are needed";
    struct Row {
        double value;
        unsigned unit; // 2 per inch, 3 per centimetre
    } const rows[] = {{72.0, 2},  {96.0, 2},      {150.0, 2}, {300.0, 2}, {299.9999, 2},
                      {28.3465, 3}, {0.5, 2}, {65535.99, 2}};
    const QByteArray source = testDataBytes(kSources[1].file);
    QTemporaryDir dir;
    QStringList reads, saves;
    std::vector<double> ours;
    std::vector<uint32_t> steps;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.value) + (r.unit == 3 ? " per centimetre" : " per inch"));
        const double perInch = r.unit == 3 ? r.value * 2.54 : r.value;
        const uint32_t step = uint32_t(std::llround(perInch * 65536.0));
        steps.push_back(step);
        const Units u = r.unit == 3 ? Units{2, 2, 2, 2} : Units{1, 1, 1, 1};
        const QByteArray file = withResolution(source, resourceData(step, u, step));
        reads << writeTemp(dir, ("r" + std::to_string(reads.size()) + ".psd").c_str(), file);
        LoadedDocument loaded = loadDocument(file, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_EQ(stdValue(*loaded.document, "ResolutionUnit").toUInt(), r.unit);
        const double factor = r.unit == 3 ? 2.54 : 1.0;
        ours.push_back(stdValue(*loaded.document, "XResolution").toDouble() * factor);
        EXPECT_NEAR(stdValue(*loaded.document, "YResolution").toDouble() * factor, ours.back(), 1e-9);
        // The document's own value, as a user sets it, saved.
        MetaDataSection::ptr& std = loaded.document->GetMetaData()->GetSectionRW("/STD");
        std->SetValue("XResolution", r.value);
        std->SetValue("YResolution", r.value);
        saves << writeTemp(dir, ("w" + std::to_string(saves.size()) + ".psd").c_str(), saved(loaded.document, Save::Psd));
    }
    const std::map<QString, QJsonObject> exif =
        Pelor::Test::Jpeg::exiftoolReadings({QStringLiteral("-n"), QStringLiteral("-XResolution")}, reads + saves);
    const std::vector<std::string> theirs = psdToolsFields(saves);
    ASSERT_EQ(theirs.size(), std::size(rows));
    for (size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(std::to_string(rows[k].value) + (rows[k].unit == 3 ? " per centimetre" : " per inch"));
        const auto xResolution = [&](const QString& path) {
            return exif.count(path) ? exif.at(path).value(QStringLiteral("XResolution")).toDouble(-1.0) : -1.0;
        };
        EXPECT_NEAR(ours[k], xResolution(reads[int(k)]), 1e-9 * std::max(1.0, ours[k]));
        EXPECT_NEAR(xResolution(saves[int(k)]), steps[k] / 65536.0, 1e-9 * steps[k] / 65536.0);
        const Units u = rows[k].unit == 3 ? Units{2, 2, 2, 2} : Units{1, 1, 1, 1};
        EXPECT_EQ(theirs[k], fieldsText(steps[k], u, steps[k]));
    }
}

} // namespace PsdResolutionTestFile
