// The image resources of a PSD file as read and as a save writes them,
// against psd-tools' reading of the same bytes:
//  - every block is read by the format's layout whatever its signature:
//    the signatures psd-tools reads ("8BIM", "MeSa", "PHUT", "AgHg",
//    "DCSR") hold their resources wherever they lie, before the global
//    light or after it; any other signature is damage passed over;
//  - a damaged global light (short, empty, too long, twice) is told as
//    damage, and drawn and saved as what was read of it;
//  - the target layer (1024) and the selection (1069) go back naming the
//    layers the file selects, one of the selection by both, and none where
//    the file has neither;
//  - a file's profile taken for the built-in one of its colours goes back
//    as its own bytes, directly and through the native format;
//  - the resources no save writes again are named by the PSD and native
//    saves, one line, each resource psd-tools finds gone and no other.
// Files are made from tests/data's bevel file by moving, relabelling and
// cutting its resource blocks.

#include "tests/common/LcmsProfileBytes.h"
#include "tests/fileformat/native/NativeTestSupport.h"
#include "tests/fileformat/psd/PsdCorpusSaves.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "document/core/MetaData.h"
#include "fileformat/psd/PsdKeys.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace PsdResourcesTestFile {

namespace {

using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Psd;

// Where a block is moved to, about the global light's two blocks (the
// angle's and the altitude's, one after the other).
enum class Place { First, BeforeTheLight, BetweenItsBlocks, AfterTheLight, Last };

void move(ResourceSection& s, uint16_t id, Place place)
{
    const int from = resourceIndex(s, id);
    ASSERT_GE(from, 0);
    const ResourceBlock b = s.blocks[size_t(from)];
    s.blocks.erase(s.blocks.begin() + from);
    const int light = resourceIndex(s, 1037);
    const int at = place == Place::First              ? 0
                   : place == Place::BeforeTheLight   ? light
                   : place == Place::BetweenItsBlocks ? light + 1
                   : place == Place::AfterTheLight    ? light + 2
                                                      : int(s.blocks.size());
    s.blocks.insert(s.blocks.begin() + at, b);
}

// Where the block of the index begins in the file.
int blockStart(const ResourceSection& s, int index)
{
    int at = int(s.before.size()) + 4;
    for (int b = 0; b < index; ++b)
        at += 6 + ((s.blocks[size_t(b)].name.size() + 2) & ~1) + 4 + ((s.blocks[size_t(b)].data.size() + 1) & ~1);
    return at;
}

// The bevel of tests/data, whose effects use the global light (1037 and
// 1049 before most resources), in an sRGB profile of its own.
QByteArray bevelFile() { return testDataBytes("psd-peers/records-bevel-gloss-contour.psd.gz"); }

// What psd-tools reads of each file, one line a file: "ERR" where it does
// not open it, else the global light's angle and altitude, the horizontal
// resolution, the target layer's index and the selection (each "-" where
// the file has none), and the names of the layers the two name, by the
// record's index and by its "lyid" id ("-" for none).
const char* const kResources = R"(import warnings, logging
warnings.filterwarnings('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
from psd_tools.constants import Tag
def show(v):
    return '-' if v is None else str(v)
for path in sys.argv[1:]:
    try:
        p = PSDImage.open(path)
        r = p.image_resources
        get = lambda k: r.get_data(k) if k in r else None
        res = get(1005)
        info = p._record.layer_and_mask_information
        recs = list(info.layer_info.layer_records) if info.layer_info and info.layer_info.layer_records else []
        ids = [rec.tagged_blocks.get_data(Tag.LAYER_ID) if rec.tagged_blocks and Tag.LAYER_ID in rec.tagged_blocks
               else None for rec in recs]
        layers = {id(l._record): l.name for l in p.descendants()}
        named = lambda k: layers.get(id(recs[k]), '?') if 0 <= k < len(recs) else '?'
        t, s = get(1024), get(1069)
        target = named(t) if t is not None else '-'
        chosen = ','.join(sorted(named(ids.index(i)) if i in ids else '?' for i in s)) if s else '-'
        print('\t'.join([show(get(1037)), show(get(1049)), ('%g' % (res.horizontal / 65536.0)) if res else '-', show(t),
                         show(list(s) if s is not None else None), target, chosen or '-']))
    except Exception as e:
        print('ERR')
)";

struct Reading {
    bool opened = false;
    QString angle, altitude, resolution, target, selection, targetName, selectedNames;
};

std::vector<Reading> psdToolsReadings(const QStringList& paths)
{
    QByteArray out;
    if (!runPsdPython(QString::fromLatin1(kResources), paths, &out))
        return {};
    std::vector<Reading> readings;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        Reading r;
        const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (f.size() == 7) {
            r.opened = true;
            r.angle = f[0], r.altitude = f[1], r.resolution = f[2], r.target = f[3], r.selection = f[4];
            r.targetName = f[5], r.selectedNames = f[6];
        }
        readings.push_back(r);
    }
    return readings.size() == size_t(paths.size()) ? readings : std::vector<Reading>();
}

// The global light a load keeps ("-" for none), as psd-tools prints it.
QString keptLight(const DocumentData& document, const char* key)
{
    const MetaData::ptr& metadata = document.GetMetaData();
    const MetaDataSection::ptr& section = metadata ? metadata->GetSection("/PELOR") : MetaDataSection::NullHandle();
    return section && section->HasValue(key) ? QString::number(section->GetValue(key).toInt()) : QStringLiteral("-");
}

QString keptResolution(const DocumentData& document)
{
    const MetaDataSection::ptr& std = document.GetMetaData()->GetSection("/STD");
    return std ? QString::number(std->GetValue("XResolution").toDouble()) : QStringLiteral("-");
}

PixelPlane drawn(LoadedDocument& loaded) { return CompositeDocuments(loaded.list); }

} // namespace

// Every signature psd-tools reads, on the resolution block and on the
// background colour block (1010), each block placed first, before the
// global light, between its angle and its altitude, after them and last:
// the file reads without damage with the light and the resolution psd-tools
// reads, draws the bevel as the file under "8BIM" does, and its save holds
// the light psd-tools reads in the file. Before, a block of another
// signature ended the walk: a "MeSa" one ahead of the light drew the bevel
// under the default light, 22 levels off, and the save had no light.
TEST(PsdResources, EverySignatureOfTheFamilyHoldsItsResourcesWhereverItLies)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the files";
    const QByteArray base = bevelFile();
    ASSERT_FALSE(base.isEmpty());
    LoadedDocument intact = loadDocument(base, false);
    ASSERT_TRUE(intact.ok) << intact.error.toStdString();
    const PixelPlane picture = drawn(intact);
    const ResourceSection section = splitResources(base);
    ASSERT_EQ(joinResources(section), base) << "the test's own layout";
    ASSERT_GE(resourceIndex(section, 1037), 0);
    ASSERT_EQ(resourceIndex(section, 1049), resourceIndex(section, 1037) + 1);
    struct Row {
        std::string name;
        QByteArray file;
    };
    std::vector<Row> rows;
    for (const char* signature : {"8BIM", "MeSa", "PHUT", "AgHg", "DCSR"})
        for (const auto& [where, place] : std::vector<std::pair<const char*, Place>>{
                 {"first", Place::First},
                 {"before the light", Place::BeforeTheLight},
                 {"between its angle and altitude", Place::BetweenItsBlocks},
                 {"after the light", Place::AfterTheLight},
                 {"last", Place::Last}}) {
            ResourceSection s = section;
            for (const uint16_t id : {1005, 1010}) {
                s.blocks[size_t(resourceIndex(s, id))].signature = signature;
                move(s, id, place);
            }
            rows.push_back({std::string(signature) + ", " + where, joinResources(s)});
        }
    // The fault file of the shared data: the resolution under "MeSa" ahead
    // of the light.
    rows.push_back({"faults/psd_resource_1005_mesa_light_lost", testDataBytes("faults/psd_resource_1005_mesa_light_lost.psd.gz")});
    QTemporaryDir dir;
    QStringList paths;
    for (size_t k = 0; k < rows.size(); ++k)
        paths << writeTemp(dir, ("row" + std::to_string(k) + ".psd").c_str(), rows[k].file);
    const std::vector<Reading> theirs = psdToolsReadings(paths);
    ASSERT_EQ(theirs.size(), rows.size()) << "psd-tools failed";
    QStringList saved;
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].name);
        ASSERT_TRUE(theirs[k].opened) << "psd-tools reads the file";
        EXPECT_EQ(theirs[k].angle.toStdString(), "90");
        LoadedDocument loaded = loadDocument(rows[k].file, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_EQ(loaded.warnings.join('\n').toStdString(), "") << "no damage";
        EXPECT_EQ(keptLight(*loaded.document, kGlobalLightAngleKey), theirs[k].angle);
        EXPECT_EQ(keptLight(*loaded.document, kGlobalLightAltitudeKey), theirs[k].altitude);
        EXPECT_EQ(keptResolution(*loaded.document), theirs[k].resolution);
        const PixelPlane shown = drawn(loaded);
        EXPECT_EQ(rmseOverWhite(shown, picture), 0.0) << "the bevel under the file's light";
        saved << writeTemp(dir, ("saved" + std::to_string(k) + ".psd").c_str(),
                           saveAsConverter(loaded.document, shown, 1));
    }
    const std::vector<Reading> back = psdToolsReadings(saved);
    ASSERT_EQ(back.size(), rows.size()) << "psd-tools failed on the saves";
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].name);
        EXPECT_EQ(back[k].angle, theirs[k].angle) << "the save's light";
        EXPECT_EQ(back[k].altitude, theirs[k].altitude);
        EXPECT_EQ(back[k].resolution, theirs[k].resolution);
    }
}

// A block of a signature no resource has (psd-tools refuses the file) is
// damage that names it; it is passed over by its size, and the blocks
// after it are read: the light after it is the file's, the light under it
// is not read (the bevel drawn under the default light, as the file
// without the block draws it).
TEST(PsdResources, AnotherSignatureIsDamagePassedOverByItsSize)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the files";
    const QByteArray base = bevelFile();
    const ResourceSection section = splitResources(base);
    LoadedDocument intact = loadDocument(base, false);
    ASSERT_TRUE(intact.ok);
    const PixelPlane picture = drawn(intact);
    ResourceSection without = section;
    without.blocks.erase(without.blocks.begin() + resourceIndex(without, 1037));
    LoadedDocument unlit = loadDocument(joinResources(without), false);
    ASSERT_TRUE(unlit.ok);
    const PixelPlane defaultLight = drawn(unlit);
    ASSERT_GT(rmseOverWhite(defaultLight, picture), 0.01) << "the light shows in the bevel";
    struct Row {
        QByteArray signature;
        uint16_t id;
        bool lightRead;
    } rows[] = {
        {"8bim", 1010, true}, {QByteArray(4, '\0'), 1010, true}, {"8BPS", 1005, true},
        {"MeSA", 1062, true}, {"8B64", 1037, false},
    };
    QTemporaryDir dir;
    QStringList paths;
    std::vector<QByteArray> files;
    for (const Row& row : rows) {
        ResourceSection s = section;
        s.blocks[size_t(resourceIndex(s, row.id))].signature = row.signature;
        files.push_back(joinResources(s));
        paths << writeTemp(dir, ("row" + std::to_string(files.size()) + ".psd").c_str(), files.back());
    }
    const std::vector<Reading> theirs = psdToolsReadings(paths);
    ASSERT_EQ(theirs.size(), files.size()) << "psd-tools failed";
    for (size_t k = 0; k < files.size(); ++k) {
        const Row& row = rows[k];
        SCOPED_TRACE(QString::fromLatin1(row.signature.toHex()).toStdString() + " on " + std::to_string(row.id));
        EXPECT_FALSE(theirs[k].opened) << "psd-tools refuses the file";
        LoadedDocument loaded = loadDocument(files[k], false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const int at = blockStart(section, resourceIndex(section, row.id));
        const QString signature = fourCCText(u32At(row.signature, 0));
        EXPECT_EQ(loaded.warnings.join('\n').toStdString(),
                  QStringLiteral("image resources: the block at byte %1 has the signature \"%2\", which no resource has "
                                 "(its %3 bytes are passed over)")
                      .arg(PsdFileStruct::Count(at), signature)
                      .arg(section.blocks[size_t(resourceIndex(section, row.id))].data.size())
                      .toStdString());
        EXPECT_EQ(keptLight(*loaded.document, kGlobalLightAngleKey).toStdString(), row.lightRead ? "90" : "-");
        EXPECT_EQ(keptLight(*loaded.document, kGlobalLightAltitudeKey).toStdString(), "30");
        EXPECT_EQ(rmseOverWhite(drawn(loaded), row.lightRead ? picture : defaultLight), 0.0);
    }
}

// The global light's angle (1037) and altitude (1049) damaged each way: the
// read tells it in the words of its other damage, naming the resource;
// what is drawn and saved is what was read of it. Too long, or twice, the
// light is the value psd-tools reads (the first 4 bytes, the second
// block); short or empty it is not read (psd-tools refuses the file), and
// the bevel is drawn as the file without the block draws it, whose save
// has no such resource either. Before, a short angle was drawn under the
// default with exit 0 and no word (psd_1037_short2_untold.psd.gz, 21.5
// levels off the intact file).
TEST(PsdResources, ADamagedGlobalLightIsToldAndDrawnAsRead)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the files";
    const ResourceSection section = splitResources(bevelFile());
    struct Row {
        std::string name;
        QByteArray file;
        // Where the light is read: the file whose drawing it has.
        QByteArray drawnAs;
        QString told;
    };
    std::vector<Row> rows;
    const auto with = [&](const std::function<void(ResourceSection&)>& change) {
        ResourceSection s = section;
        change(s);
        return joinResources(s);
    };
    const auto value = [](int32_t v) { return u32Bytes(uint32_t(v)); };
    for (const uint16_t id : {uint16_t(1037), uint16_t(1049)}) {
        const QString words = id == 1037 ? QStringLiteral("the global light's angle resource (1037)")
                                         : QStringLiteral("the global light's altitude resource (1049)");
        const QString drawnAt = id == 1037 ? QStringLiteral("effects that use the global light are drawn at the angle of 30 degrees")
                                           : QStringLiteral("effects that use the global light are drawn at the altitude of 0 degrees");
        const QByteArray removed = with([&](ResourceSection& s) { s.blocks.erase(s.blocks.begin() + resourceIndex(s, id)); });
        const QByteArray stored = section.blocks[size_t(resourceIndex(section, id))].data;
        const int at = blockStart(section, resourceIndex(section, id));
        for (const int size : {0, 1, 2, 3})
            rows.push_back({std::to_string(id) + " of " + std::to_string(size) + " bytes",
                            with([&](ResourceSection& s) { s.blocks[size_t(resourceIndex(s, id))].data = stored.left(size); }),
                            removed,
                            QStringLiteral("image resources: %1 holds %2, fewer than its 4 (%3)")
                                .arg(words, countOf(size, "byte", "bytes"), drawnAt)});
        for (const int size : {5, 8})
            rows.push_back({std::to_string(id) + " of " + std::to_string(size) + " bytes",
                            with([&](ResourceSection& s) {
                                     s.blocks[size_t(resourceIndex(s, id))].data = stored + QByteArray(size - 4, '\x7F');
                                 }),
                            {},
                            QStringLiteral("image resources: %1 holds %2 bytes, where it has 4 (the first 4 are read)")
                                .arg(words)
                                .arg(size)});
        const QByteArray other = value(id == 1037 ? -45 : 60);
        const auto twice = [&](const QByteArray& second) {
            return with([&](ResourceSection& s) {
                ResourceBlock b = s.blocks[size_t(resourceIndex(s, id))];
                b.data = second;
                s.blocks.push_back(b);
            });
        };
        const int secondAt = blockStart(section, int(section.blocks.size()));
        rows.push_back({std::to_string(id) + " twice", twice(other),
                        with([&](ResourceSection& s) { s.blocks[size_t(resourceIndex(s, id))].data = other; }),
                        QStringLiteral("image resources: %1 comes twice, at bytes %2 and %3 (the second is read)")
                            .arg(words, PsdFileStruct::Count(at), PsdFileStruct::Count(secondAt))});
        rows.push_back({std::to_string(id) + " twice, the second short", twice(other.left(2)), {},
                        QStringLiteral("image resources: %1 comes twice, at bytes %2 and %3 (the first is read)\n"
                                       "image resources: %4 holds 2 bytes, fewer than its 4 (%5)")
                            .arg(words, PsdFileStruct::Count(at), PsdFileStruct::Count(secondAt), words,
                                 (id == 1037 ? QStringLiteral("effects that use the global light are drawn at the "
                                                              "angle of 90 degrees")
                                             : QStringLiteral("effects that use the global light are drawn at the "
                                                              "altitude of 30 degrees")))});
    }
    rows.push_back({"faults/psd_1037_short2_untold", testDataBytes("faults/psd_1037_short2_untold.psd.gz"), {}, {}});
    QTemporaryDir dir;
    QStringList paths, saves;
    std::vector<PixelPlane> pictures;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        SCOPED_TRACE(row.name);
        paths << writeTemp(dir, ("row" + std::to_string(k) + ".psd").c_str(), row.file);
        LoadedDocument loaded = loadDocument(row.file, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        if (!row.told.isEmpty())
            EXPECT_EQ(loaded.warnings.join('\n').toStdString(), row.told.toStdString());
        else
            EXPECT_TRUE(loaded.warnings.join('\n').contains(QStringLiteral("(1037) holds 2 bytes, fewer than its 4")))
                << loaded.warnings.join('\n').toStdString();
        const PixelPlane shown = drawn(loaded);
        if (!row.drawnAs.isEmpty()) {
            LoadedDocument as = loadDocument(row.drawnAs, false);
            ASSERT_TRUE(as.ok);
            EXPECT_EQ(rmseOverWhite(shown, drawn(as)), 0.0) << "drawn as the light read";
        }
        pictures.push_back(shown);
        saves << writeTemp(dir, ("saved" + std::to_string(k) + ".psd").c_str(),
                           saveAsConverter(loaded.document, shown, 1));
    }
    const std::vector<Reading> theirs = psdToolsReadings(paths);
    const std::vector<Reading> back = psdToolsReadings(saves);
    ASSERT_EQ(theirs.size(), rows.size());
    ASSERT_EQ(back.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].name);
        ASSERT_TRUE(back[k].opened) << "psd-tools reads the save";
        LoadedDocument again = loadDocument(readAll(saves[int(k)]), false);
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(again.warnings.join('\n').toStdString(), "") << "the save is sound";
        EXPECT_EQ(rmseOverWhite(drawn(again), pictures[k]), 0.0) << "the save draws as the file was drawn";
        if (theirs[k].opened) {
            // The light psd-tools reads in the file goes into the save.
            EXPECT_EQ(back[k].angle, theirs[k].angle);
            EXPECT_EQ(back[k].altitude, theirs[k].altitude);
        }
    }
}

// The selection resources of the file with a group (its layers named
// uniquely) in every combination: neither, the target's index alone (each
// record, a group's divider and one past the records), the ids alone, both
// naming one layer, both naming different ones, an empty selection beside
// the index. The load selects what psd-tools' reading of them names (the
// ids where the file gives any, else the target's record); the save names
// those layers again, its target one of its selection, and names none
// where the file names none. Before, the save's target index was 0
// whatever it selected (236 of 469 saves named different layers by the
// two), and a file without either came back with its bottom layer
// selected.
TEST(PsdResources, TheSelectionGoesBackAsReadAndItsTwoResourcesNameOneLayer)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the files";
    const QByteArray base = testDataBytes("psd-peers/passthrough_vector_mask.psd.gz");
    ASSERT_FALSE(base.isEmpty());
    const ResourceSection section = splitResources(base);
    const int targetAt = resourceIndex(section, 1024), selectionAt = resourceIndex(section, 1069);
    ASSERT_GE(targetAt, 0);
    ASSERT_GE(selectionAt, 0);
    LoadedDocument plain = loadDocument(base, false);
    ASSERT_TRUE(plain.ok);
    // The records' "lyid" ids, from the file's own selection block and the
    // records psd-tools lists (read below): the ids go 1.. by record here.
    struct Row {
        std::string name;
        int target;                  // -1: no 1024
        std::vector<uint32_t> ids;   // with `selection`
        bool selection;
    };
    std::vector<Row> rows = {{"neither", -1, {}, false}};
    for (int k = 0; k <= 7; ++k)
        rows.push_back({"the target's index " + std::to_string(k), k, {}, false});
    const QByteArray ids = section.blocks[size_t(selectionAt)].data;
    rows.push_back({"the file's own", int(uint8_t(section.blocks[size_t(targetAt)].data[1])), {u32At(ids, 2)}, true});
    QTemporaryDir dir;
    // The records' ids, by psd-tools.
    QByteArray listing;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "from psd_tools.constants import Tag\n"
                                            "p = PSDImage.open(sys.argv[1])\n"
                                            "for rec in p._record.layer_and_mask_information.layer_info.layer_records:\n"
                                            "    print(rec.tagged_blocks.get_data(Tag.LAYER_ID))\n"),
                             {writeTemp(dir, "base.psd", base)}, &listing));
    std::vector<uint32_t> recordIds;
    for (const QByteArray& line : listing.trimmed().split('\n'))
        recordIds.push_back(line.toUInt());
    ASSERT_GE(recordIds.size(), 5u);
    rows.push_back({"the ids alone, two layers", -1, {recordIds[0], recordIds[2]}, true});
    rows.push_back({"both, naming one layer", 2, {recordIds[2], recordIds[3]}, true});
    rows.push_back({"both, naming different layers", 0, {recordIds[3]}, true});
    rows.push_back({"an empty selection beside the index", 3, {}, true});
    QStringList paths, saves;
    std::vector<QStringList> selected;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        ResourceSection s = section;
        if (row.selection) {
            QByteArray data;
            data += char(row.ids.size() >> 8);
            data += char(row.ids.size() & 0xFF);
            for (const uint32_t id : row.ids)
                data += u32Bytes(id);
            s.blocks[size_t(selectionAt)].data = data;
        }
        if (row.target >= 0)
            s.blocks[size_t(targetAt)].data = QByteArray(1, char(row.target >> 8)) + char(row.target & 0xFF);
        for (const uint16_t id : {uint16_t(1069), uint16_t(1024)})
            if ((id == 1069 && !row.selection) || (id == 1024 && row.target < 0))
                s.blocks.erase(s.blocks.begin() + resourceIndex(s, id));
        const QByteArray file = joinResources(s);
        paths << writeTemp(dir, ("row" + std::to_string(k) + ".psd").c_str(), file);
        LoadedDocument loaded = loadDocument(file, false);
        ASSERT_TRUE(loaded.ok) << row.name << ": " << loaded.error.toStdString();
        QStringList names;
        for (const uint32_t id : loaded.document->Active().layers.ids)
            names << loaded.document->FindLayer(id)->Name();
        names.sort();
        selected.push_back(names);
        saves << writeTemp(dir, ("saved" + std::to_string(k) + ".psd").c_str(),
                           saveAsConverter(loaded.document, drawn(loaded), 1));
    }
    const std::vector<Reading> theirs = psdToolsReadings(paths);
    const std::vector<Reading> back = psdToolsReadings(saves);
    ASSERT_EQ(theirs.size(), rows.size());
    ASSERT_EQ(back.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].name);
        const Reading& was = theirs[k];
        const Reading& is = back[k];
        ASSERT_TRUE(was.opened && is.opened);
        // psd-tools' names of the layers the file selects: by the ids where
        // it gives any, else by the target's record (but for records that
        // are no layer: a group's divider, none).
        const auto layersOf = [](const QString& names) {
            QStringList layers = names.split(QLatin1Char(','));
            layers.removeAll(QStringLiteral("?"));
            layers.removeAll(QStringLiteral("-"));
            return layers.isEmpty() ? QStringLiteral("-") : layers.join(QLatin1Char(','));
        };
        const QString wanted = was.selectedNames != QLatin1String("-") ? layersOf(was.selectedNames)
                                                                       : layersOf(was.targetName);
        const QString ours = selected[k].isEmpty() ? QStringLiteral("-") : selected[k].join(QLatin1Char(','));
        EXPECT_EQ(ours.toStdString(), wanted.toStdString()) << "the load's selection";
        EXPECT_EQ(is.selectedNames.toStdString(), wanted.toStdString()) << "the save's selection by its ids";
        if (wanted == QLatin1String("-")) {
            EXPECT_EQ(is.target.toStdString(), "-") << "no target index where nothing is selected";
            EXPECT_EQ(is.selection.toStdString(), "-");
        } else {
            EXPECT_TRUE(is.selectedNames.split(QLatin1Char(',')).contains(is.targetName))
                << "the target index names " << is.targetName.toStdString();
        }
    }
}

// A file's own profile taken for the built-in sRGB (the bevel file's
// 3,144-byte one, and Little CMS's own sRGB of both versions, each of the
// built-in's colours) goes into the save as the bytes read, directly, through
// the native format and in the second generation of each; before, each went
// out as the built-in's 6,808 bytes.
TEST(PsdResources, AProfileTakenForTheBuiltInOneGoesBackAsRead)
{
    const ResourceSection section = splitResources(bevelFile());
    const int profileAt = resourceIndex(section, 1039);
    ASSERT_GE(profileAt, 0);
    const auto lcmsSRGB = [](double version) {
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        cmsSetProfileVersion(p, version);
        return Pelor::Test::lcmsProfileBytes(p);
    };
    const std::pair<const char*, QByteArray> profiles[] = {
        {"the file's own", section.blocks[size_t(profileAt)].data},
        {"Little CMS's sRGB, version 2", lcmsSRGB(2.1)},
        {"Little CMS's sRGB, version 4", lcmsSRGB(4.3)},
    };
    for (const auto& [name, icc] : profiles) {
        SCOPED_TRACE(name);
        ResourceSection s = section;
        s.blocks[size_t(profileAt)].data = icc;
        QByteArray file = joinResources(s);
        for (const bool native : {false, true}) {
            SCOPED_TRACE(native ? "through the native format" : "directly");
            QByteArray bytes = file;
            for (int generation = 1; generation <= 2; ++generation) {
                SCOPED_TRACE(generation);
                LoadedDocument loaded = loadDocument(bytes, false);
                ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
                EXPECT_EQ(loaded.document->Profile().get(),
                          Pelor::DataStorage::cManagerCMM_Profile::Instance()->GetProfile("*sRGB").get())
                    << "taken for the built-in sRGB";
                PixelPlane shown = drawn(loaded);
                if (native) {
                    const QByteArray once = Pelor::Test::Native::saveDocuments(loaded.list, shown, 2);
                    loaded.list = Pelor::Test::Native::loadDocuments(once);
                    ASSERT_EQ(loaded.list.documents.size(), 1u);
                    loaded.document = loaded.list.documents.front().document;
                    EXPECT_EQ(Pelor::Test::Native::saveDocuments(loaded.list, shown, 2), once)
                        << "the native file saved again";
                }
                bytes = saveAsConverter(loaded.document, shown, 1);
                const ResourceSection saved = splitResources(bytes);
                ASSERT_GE(resourceIndex(saved, 1039), 0);
                EXPECT_TRUE(saved.blocks[size_t(resourceIndex(saved, 1039))].data == icc) << "the profile as read";
            }
        }
    }
}

namespace {

// psd-tools' image resources of each file, one line a file: the ids, and
// the URL's bytes (1035) in hex or "-"; "ERR" where it does not open it.
const char* const kResourceIds = R"(import warnings, logging
warnings.filterwarnings('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
for path in sys.argv[1:]:
    try:
        r = PSDImage.open(path).image_resources
        url = r[1035].data if 1035 in r else None
        print(' '.join(str(int(k)) for k in sorted(int(k) for k in r.keys())), url.hex() if url else '-', sep='\t')
    except Exception:
        print('ERR')
)";

struct ResourceIds {
    bool opened = false;
    std::set<int> ids;
    QString url;
};

std::vector<ResourceIds> psdToolsResourceIds(const QStringList& paths)
{
    QByteArray out;
    if (!runPsdPython(QString::fromLatin1(kResourceIds), paths, &out))
        return {};
    std::vector<ResourceIds> files;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        ResourceIds r;
        const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (f.size() == 2) {
            r.opened = true;
            for (const QString& id : f[0].split(QLatin1Char(' '), Qt::SkipEmptyParts))
                r.ids.insert(id.toInt());
            r.url = f[1];
        }
        files.push_back(r);
    }
    return files.size() == size_t(paths.size()) ? files : std::vector<ResourceIds>();
}

// The ids a save's words name as image resources not kept (each in the
// line "the image resources ... (1011) ... are not kept"), and how many
// such lines there are.
std::set<int> toldResources(const QStringList& told, int* lines)
{
    std::set<int> ids;
    *lines = 0;
    static const QRegularExpression id(QStringLiteral("\\b(\\d{4,5})\\b"));
    for (const QString& line : told) {
        if (!line.startsWith(QLatin1String("the image resource")))
            continue;
        ++*lines;
        const QString names = line.left(line.indexOf(QLatin1String(" not kept")));
        for (auto m = id.globalMatch(names); m.hasNext();)
            ids.insert(m.next().captured(1).toInt());
    }
    return ids;
}

// The resources that a save writes from what its document holds, not as
// the file had them, so that psd-tools may find them gone where the
// document has nothing for them: the target layer and the selection
// (1024, 1069, none without a selection), the guides (1032, none without
// a guide), the thumbnail's (1033, 1036: the save makes its own), an
// indexed picture's colour count and transparency index (1046, 1047: the
// save's picture is not indexed), the profile (1039, 1053), IPTC, EXIF and
// XMP (1028, 1058, 1059, 1060: their fields are told each, by the field
// tables) and the paths (1025, 2000 to 2998, numbered anew from 2000).
bool writtenFromTheDocument(int id)
{
    static const std::set<int> ids = {1024, 1025, 1028, 1032, 1033, 1036, 1039, 1046,
                                      1047, 1053, 1058, 1059, 1060, 1069};
    return ids.count(id) || (id >= 2000 && id <= 2998);
}

// The ids psd-tools finds in the file and not in its save, but those
// written from the document; the URL (1035), which every save writes with
// its own software name, where the file's names anything else.
std::set<int> goneResources(const ResourceIds& was, const ResourceIds& is)
{
    std::set<int> gone;
    for (const int id : was.ids)
        if (!is.ids.count(id) && !writtenFromTheDocument(id))
            gone.insert(id);
    if (was.ids.count(1035) && was.url != QLatin1String("-") && was.url != is.url)
        gone.insert(1035);
    return gone;
}

// A file of tests/data's bevel with resources of the editor's family that
// no save writes, under every signature psd-tools reads, one of them
// empty, and a URL that another program wrote.
QByteArray fileOfOtherResources()
{
    ResourceSection s = splitResources(bevelFile());
    const auto add = [&s](const char* signature, uint16_t id, const QByteArray& data) {
        s.blocks.push_back(ResourceBlock{QByteArray(signature), id, QByteArray(), data});
    };
    add("8BIM", 1011, QByteArray::fromHex("00000000000001000000"));
    add("8BIM", 1034, QByteArray(1, '\1'));
    add("8BIM", 1035, QByteArray("https://example.org/picture"));
    add("MeSa", 1050, QByteArray::fromHex("00000006000000000000000000000000000000000000"));
    add("PHUT", 4000, QByteArray("a plug-in's own"));
    add("AgHg", 1092, QByteArray::fromHex("0001"));
    add("DCSR", 2999, QByteArray::fromHex("0000"));
    add("8BIM", 8000, QByteArray());
    add("8BIM", 10000, QByteArray::fromHex("000100000000"));
    return joinResources(s);
}

} // namespace

// The image resources no save writes again, over the editor's and the
// peers' files of tests/data, those of the damage fixtures that read
// without damage and a file of the editor's other resources under every
// signature of its family: the PSD save and the native save each name them
// in one line ("the image resources print flags (1011), ... are not
// kept"), every resource psd-tools finds in the file and not in the save
// (but those the save writes from what the document holds, and the URL
// where it names the software) and no other; a file with none gets no
// such line, and neither do a save of the save, nor the PSD save of the
// native file, which keeps none of them. Before, they went without a word.
TEST(PsdResources, ASaveNamesEveryResourceItLeavesOutAndNoOther)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the resources";
    // The files' reads and saves are made once for the cases that judge
    // them (PsdCorpusSaves.h).
    const CorpusSave otherResources = corpusSave("other resources", fileOfOtherResources());
    std::vector<const CorpusSave*> files{&otherResources};
    for (const CorpusSave& s : corpusSaves())
        files.push_back(&s);
    QTemporaryDir dir;
    QStringList paths;
    struct Row {
        std::string name;
        QStringList direct, native, again, throughNative;
    };
    std::vector<Row> rows;
    for (const CorpusSave* s : files) {
        SCOPED_TRACE(s->name);
        if (!s->loaded.ok || !s->loaded.warnings.isEmpty())
            continue; // a damaged file's repairs are the read's to tell
        Row row{s->name, s->toldDirect, s->toldNativeFile, {}, s->toldThrough};
        ASSERT_EQ(s->back.documents.size(), 1u);
        LoadedDocument second = loadDocument(s->saved, false);
        ASSERT_TRUE(second.ok) << second.error.toStdString();
        saveAsConverter(second.document, CompositeDocuments(second.list), 1, &row.again);
        const std::string stem = std::to_string(rows.size());
        paths << writeTemp(dir, (stem + "-original.psd").c_str(), s->original)
              << writeTemp(dir, (stem + "-saved.psd").c_str(), s->saved)
              << writeTemp(dir, (stem + "-native.psd").c_str(), s->through);
        rows.push_back(row);
    }
    EXPECT_GE(rows.size(), 60u);
    ASSERT_EQ(rows.front().name, "other resources") << "the made file reads without damage";
    const std::vector<ResourceIds> ids = psdToolsResourceIds(paths);
    ASSERT_EQ(ids.size(), size_t(paths.size())) << "psd-tools failed";
    size_t withLosses = 0, without = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        SCOPED_TRACE(row.name);
        const ResourceIds &was = ids[3 * k], &saved = ids[3 * k + 1], &native = ids[3 * k + 2];
        if (!was.opened)
            continue; // psd-tools cannot say what the file holds
        ASSERT_TRUE(saved.opened && native.opened);
        for (const auto& [told, is, what] : {std::tuple{&row.direct, &saved, "the save"},
                                             std::tuple{&row.native, &native, "the native save"}}) {
            SCOPED_TRACE(what);
            int lines = 0;
            const std::set<int> named = toldResources(*told, &lines);
            const std::set<int> gone = goneResources(was, *is);
            EXPECT_EQ(lines, gone.empty() ? 0 : 1) << told->join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(named, gone) << told->join(QLatin1Char('\n')).toStdString();
        }
        (goneResources(was, saved).empty() ? without : withLosses) += 1;
        int lines = 0;
        EXPECT_TRUE(toldResources(row.again, &lines).empty() && lines == 0)
            << "a save of the save: " << row.again.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(toldResources(row.throughNative, &lines).empty() && lines == 0)
            << "the PSD save of the native file: " << row.throughNative.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_GE(withLosses, 20u) << "files with resources no save writes";
    EXPECT_GE(without, 5u) << "files with none";
    // The made file's, by their words.
    const QString made = rows.front().direct.filter(QStringLiteral("the image resources")).join(QString());
    for (const char* words : {"print flags (1011)", "copyright flag (1034)", "URL (1035)", "slices (1050)",
                              "plug-in resource (4000)", "1092", "clipping path name (2999)",
                              "Lightroom workflow (8000)", "print flags information (10000)",
                              "(the PSD writer writes no such resource)"})
        EXPECT_TRUE(made.contains(QLatin1String(words))) << words << ": " << made.toStdString();
    const QStringList native = rows.front().native;
    EXPECT_EQ(native.filter(QStringLiteral("the native (.pelor) writer writes no such resource")).size(), 1)
        << native.join(QLatin1Char('\n')).toStdString();
}

// The resolution resource (1005) holds pixels per inch whatever unit it
// names; the unit is the one the editor shows them in. The editor's files
// of 300 and 72 per inch shown in centimetres read as ImageMagick reads
// them (118.11 and 28.35 per centimetre), and every save holds its
// resolution in pixels per inch, as the format's layout and ImageMagick
// read it, with the unit kept. Before, the resource's value was taken in
// its unit: those files read as 300 and 72 per centimetre, and a document
// of 300 per inch shown in centimetres went out as 118 per inch.
TEST(PsdResources, TheResolutionResourceHoldsPixelsPerInchInEveryUnit)
{
    const auto resource = [](const QByteArray& file) {
        const ResourceSection s = splitResources(file);
        const int index = resourceIndex(s, 1005);
        return index < 0 ? QByteArray() : s.blocks[size_t(index)].data;
    };
    const auto fixed = [](const QByteArray& data, int at) { return int32_t(u32At(data, at)) / 65536.0; };
    const auto unitField = [](const QByteArray& data, int at) { return uint8_t(data[at]) << 8 | uint8_t(data[at + 1]); };
    const auto stdValue = [](const DocumentData& document, const char* key) {
        const MetaDataSection::ptr& std = document.GetMetaData()->GetSection("/STD");
        return std ? std->GetValue(key) : QVariant();
    };
    struct Read {
        const char* file;
        double perInch;
    } const reads[] = {{"psd-peers/agpsd_guides_src.psd.gz", 300.0}, {"psd-peers/empty-group.psd.gz", 72.0}};
    DocumentData::ptr_t document;
    for (const Read& r : reads) {
        SCOPED_TRACE(r.file);
        const QByteArray file = testDataBytes(r.file);
        const QByteArray data = resource(file);
        ASSERT_EQ(data.size(), 16);
        ASSERT_EQ(unitField(data, 4), 2) << "shown in centimetres";
        ASSERT_NEAR(fixed(data, 0), r.perInch, 1e-4);
        LoadedDocument loaded = loadDocument(file, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_EQ(stdValue(*loaded.document, "ResolutionUnit").toUInt(), 3u);
        EXPECT_NEAR(stdValue(*loaded.document, "XResolution").toDouble(), r.perInch / 2.54, 1e-4);
        EXPECT_NEAR(stdValue(*loaded.document, "YResolution").toDouble(), r.perInch / 2.54, 1e-4);
        document = loaded.document;
    }
    // Saves of the last document at each resolution and unit of "/STD".
    struct Save {
        double value;
        unsigned unit;
        double perInch;
        int unitField;
    } const saves[] = {
        {300.0, 2, 300.0, 1}, {300.0 / 2.54, 3, 300.0, 2}, {47.5, 3, 120.65, 2}, {72.0, 2, 72.0, 1}, {1.0, 3, 2.54, 2},
    };
    NamedDocumentList list = Pelor::Test::Psd::documentList(document);
    const PixelPlane composite = CompositeDocuments(list);
    QTemporaryDir dir;
    QStringList paths;
    for (size_t k = 0; k < std::size(saves); ++k) {
        const Save& s = saves[k];
        SCOPED_TRACE(std::to_string(s.value) + (s.unit == 3 ? " per centimetre" : " per inch"));
        MetaDataSection::ptr std = document->GetMetaData()->GetSection("/STD");
        ASSERT_TRUE(std);
        std->SetValue("XResolution", s.value);
        std->SetValue("YResolution", s.value);
        std->SetValue("ResolutionUnit", s.unit);
        const QByteArray saved = saveAsConverter(document, composite, 1);
        const QByteArray data = resource(saved);
        ASSERT_EQ(data.size(), 16);
        EXPECT_NEAR(fixed(data, 0), s.perInch, 1e-4);
        EXPECT_NEAR(fixed(data, 8), s.perInch, 1e-4);
        EXPECT_EQ(unitField(data, 4), s.unitField);
        EXPECT_EQ(unitField(data, 12), s.unitField);
        LoadedDocument back = loadDocument(saved, false);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        EXPECT_EQ(stdValue(*back.document, "ResolutionUnit").toUInt(), s.unit);
        EXPECT_NEAR(stdValue(*back.document, "XResolution").toDouble(), s.value, 1e-4);
        paths << writeTemp(dir, ("saved" + std::to_string(k) + ".psd").c_str(), saved);
    }
    // ImageMagick reads each save's resolution (of its merged image) in its
    // unit, per inch or per centimetre.
    QStringList merged;
    for (const QString& path : paths)
        merged << path + QStringLiteral("[0]");
    QProcess identify;
    identify.start(QStringLiteral("identify"), QStringList{QStringLiteral("-format"), QStringLiteral("%x %U\n")} + merged);
    if (!identify.waitForFinished(60000) || identify.exitCode() != 0)
        GTEST_SKIP() << "ImageMagick's identify is needed to read the saves";
    const QList<QByteArray> lines = identify.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(size_t(lines.size()), std::size(saves));
    for (size_t k = 0; k < std::size(saves); ++k) {
        const QList<QByteArray> fields = lines[int(k)].split(' ');
        ASSERT_EQ(fields.size(), 2) << lines[int(k)].toStdString();
        EXPECT_NEAR(fields[0].toDouble(), saves[k].value, 0.01) << lines[int(k)].toStdString();
        EXPECT_EQ(fields[1].toStdString(), saves[k].unit == 3 ? "PixelsPerCentimeter" : "PixelsPerInch");
    }
}

} // namespace PsdResourcesTestFile
