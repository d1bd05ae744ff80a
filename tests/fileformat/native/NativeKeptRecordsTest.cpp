// Records of other formats kept with layers (a PSD fill or shape record) as
// the native format stores them, read back and written into a PSD save:
//  - files of earlier writers, whose kept records lie in sub-blocks 51 and
//    54, made here from what psd-tools reads of the editor's file: saved as
//    PSD they are the records psd-tools read in the original;
//  - damaged kept records (a byte changed under the checksum, a block one
//    byte longer, a changed pattern descriptor, the shared fault files) are
//    read with damage naming the block, and the PSD saved from them is one
//    psd-tools composites, the layer going out as its pixels;
//  - kept PSD records that do not check, given to layers directly: the PSD
//    save leaves each out with a warning naming the layer and its cause;
//  - the mask parameters of PSD mask data (densities, feathers) kept in a
//    layer's mask record, through the native format into a PSD save.

#include "NativeFixtureWriter.h"
#include "NativeTestSupport.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "fileformat/psd/PsdKeptRecord.h"
#include "fileformat/psd/PsdMaskParameters.h"
#include "tests/common/SaveTimes.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include <QBuffer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <zlib.h>

namespace NativeKeptRecordsTestFile {

namespace {

namespace Native = Pelor::Test::Native;
namespace Psd = Pelor::Test::Psd;
namespace FF = Pelor::Document::FileFormat;
using Pelor::Document::DocumentData;
using Pelor::Document::Layer;
using Pelor::Document::NamedDocumentList;

constexpr uint32_t kKeptRecordId = 0x7F0001;

// A layer as psd-tools reads it: name, kind, the name-source key, the flags
// byte, the fill block's key, whether a stroke block follows, the vector
// mask's block key and flags (1 inverted, 2 not linked, 4 disabled),
// whether the record holds pixels, and a pattern fill block's bytes in
// base64; tab-separated. After a file's layers, "C" when psd-tools
// composites it (drawing fills and shapes from their blocks).
const char* const kListing = R"(from psd_tools import PSDImage
from psd_tools.constants import Tag
import base64
FILLS = ((Tag.SOLID_COLOR_SHEET_SETTING, 'SoCo'), (Tag.GRADIENT_FILL_SETTING, 'GdFl'),
         (Tag.PATTERN_FILL_SETTING, 'PtFl'), (Tag.VECTOR_STROKE_CONTENT_DATA, 'vscg'))
def flags(f):
    return (f.transparency_protected * 1 | (not f.visible) * 2 | f.obsolete * 4 | f.photoshop_v5_later * 8 |
            f.pixel_data_irrelevant * 16 | f.undocumented_1 * 32 | f.undocumented_2 * 64 | f.undocumented_3 * 128)
for path in sys.argv[1:]:
    image = PSDImage.open(path)
    for l in image.descendants():
        b, r = l.tagged_blocks, l._record
        source = b.get_data(Tag.LAYER_NAME_SOURCE_SETTING).decode() if Tag.LAYER_NAME_SOURCE_SETTING in b else '-'
        fill = ([k for t, k in FILLS if t in b] or ['-'])[0]
        mask, mflags = '-', 0
        for t, k in ((Tag.VECTOR_MASK_SETTING1, 'vmsk'), (Tag.VECTOR_MASK_SETTING2, 'vsms')):
            if t in b:
                m = b.get_data(t)
                mask, mflags = k, m.invert * 1 | m.not_link * 2 | m.disable * 4
        pattern = '-'
        if Tag.PATTERN_FILL_SETTING in b:
            raw = b.get(Tag.PATTERN_FILL_SETTING).tobytes()
            pattern = base64.b64encode(raw[12:12 + int.from_bytes(raw[8:12], 'big')]).decode()
        print('\t'.join(['L', l.name, l.kind, source, str(flags(r.flags)), fill, str(int(Tag.VECTOR_STROKE_DATA in b)),
                         mask, str(mflags), str(int(r.bottom > r.top and r.right > r.left)), pattern]))
    image.composite(force=True)
    print('C')
)";

struct PsdLayer {
    QString name, kind, source;
    int flags = 0;
    QString fill;
    bool stroke = false;
    QString mask;
    int maskFlags = 0;
    bool pixels = false;
    QByteArray pattern;

    // The fields a kept record carries back (all of them for a fill or
    // shape record, the name and kind for any other layer).
    std::string kept() const
    {
        QStringList parts{name, kind};
        if (fill != QLatin1String("-"))
            parts << source << QString::number(flags) << fill << QString::number(stroke) << mask
                  << QString::number(maskFlags) << QString::fromLatin1(pattern.toBase64());
        return parts.join(QLatin1Char(' ')).toStdString();
    }
};

struct PsdReading {
    std::vector<PsdLayer> layers;
    bool composited = false;
};

// psd-tools' readings of the files, in one run; empty when it fails.
std::vector<PsdReading> psdReadings(const std::vector<QByteArray>& files)
{
    QTemporaryDir dir;
    QStringList paths;
    for (size_t k = 0; k < files.size(); ++k)
        paths << Psd::writeTemp(dir, ("kept" + std::to_string(k) + ".psd").c_str(), files[k]);
    QByteArray out;
    // A file psd-tools cannot composite ends the run: the readings before it
    // are kept, and the file's own has no "C".
    Psd::runPsdPython(QString::fromLatin1(kListing), paths, &out);
    std::vector<PsdReading> readings(1);
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 11 && f[0] == "L") {
            PsdLayer l;
            l.name = QString::fromUtf8(f[1]);
            l.kind = QString::fromUtf8(f[2]);
            l.source = QString::fromUtf8(f[3]);
            l.flags = f[4].toInt();
            l.fill = QString::fromUtf8(f[5]);
            l.stroke = f[6] == "1";
            l.mask = QString::fromUtf8(f[7]);
            l.maskFlags = f[8].toInt();
            l.pixels = f[9] == "1";
            l.pattern = f[10] == "-" ? QByteArray() : QByteArray::fromBase64(f[10]);
            readings.back().layers.push_back(l);
        } else if (line == "C") {
            readings.back().composited = true;
            readings.emplace_back();
        }
    }
    if (readings.back().layers.empty())
        readings.pop_back();
    return readings;
}

const PsdLayer* layerNamed(const PsdReading& reading, const QString& name)
{
    for (const PsdLayer& l : reading.layers)
        if (l.name == name)
            return &l;
    return nullptr;
}

// A four-character code as its 32-bit value (first character highest).
uint32_t code(const QString& text)
{
    const QByteArray b = text.toLatin1();
    if (b.size() != 4)
        return 0;
    return uint32_t(uint8_t(b[0])) << 24 | uint32_t(uint8_t(b[1])) << 16 | uint32_t(uint8_t(b[2])) << 8 |
           uint32_t(uint8_t(b[3]));
}

// The sub-blocks an earlier writer gave a record psd-tools read: 54 for a
// pattern fill kept with a raster layer, 51 for a shape record.
Native::BlockTree earlierBlock(const PsdLayer& l, bool shapes)
{
    Native::BlockTree old;
    if (shapes) {
        old.id = 51;
        old.header = Native::Bytes()
                         .u32(code(l.source))
                         .u8(uint8_t(l.flags))
                         .u8(l.pixels ? 0 : 1)
                         .u32(code(l.fill))
                         .u8(l.stroke ? 1 : 0)
                         .u32(code(l.mask))
                         .u32(uint32_t(l.maskFlags));
    } else {
        old.id = 54;
        old.header = Native::Bytes()
                         .u32(code(l.fill))
                         .u32(code(l.source))
                         .u8(uint8_t(l.flags))
                         .u32(code(l.mask))
                         .raw(l.pattern);
    }
    return old;
}

// The layer records of a native file's tree that keep a record.
std::vector<Native::BlockTree*> keepingRecords(Native::BlockTree& file)
{
    std::vector<Native::BlockTree*> found;
    file.forEach([&](Native::BlockTree& b) {
        if ((b.id == 0x800007 || b.id == 0x80000b) && b.find(kKeptRecordId))
            found.push_back(&b);
    });
    return found;
}

QByteArray nativeOf(const DocumentData::ptr_t& document)
{
    NamedDocumentList list = Psd::documentList(document);
    return Native::saveDocuments(list, Pelor::Document::CompositeDocuments(list), 2);
}

QByteArray psdOf(const DocumentData::ptr_t& document)
{
    NamedDocumentList list = Psd::documentList(document);
    return Psd::saveDocument(document, Pelor::Document::CompositeDocuments(list), 1, false);
}

QByteArray faultBytes(const char* name)
{
    return Psd::readAll(QString::fromStdString(Pelor::Test::dataFile(std::string("faults/") + name).string()));
}

} // namespace

// An earlier writer kept a raster layer's pattern fill in sub-block 54 and
// a shape record in 51: files with those blocks (made here from psd-tools'
// reading of the editor's file in place of the current block) read without
// damage, and saved as PSD every fill and shape record is the one psd-tools
// read in the original (a pattern fill the pixel layer of its pixels), as
// it is through the current block.
TEST(NativeKeptRecords, EarlierSubBlocksAreReadAsTheRecordsTheyKept)
{
    if (!Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the records";
    const QByteArray original = Psd::editorBytes("vector-mask2");
    const std::vector<PsdReading> was = psdReadings({original});
    ASSERT_EQ(was.size(), 1u);
    const Psd::LoadedDocument first = Psd::loadDocument(original, false);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    const QByteArray current = nativeOf(first.document);

    Native::BlockTree tree = Native::blockTree(current);
    const std::vector<Native::BlockTree*> records = keepingRecords(tree);
    ASSERT_GE(records.size(), 2u) << "the editor's file has a pattern fill and shape records";
    int raster = 0;
    for (Native::BlockTree* record : records) {
        const PsdLayer* read = layerNamed(was[0], Native::layerRecordName(*record));
        ASSERT_TRUE(read) << Native::layerRecordName(*record).toStdString();
        raster += record->id == 0x800007;
        *record->find(kKeptRecordId) = earlierBlock(*read, record->id == 0x80000b);
    }
    EXPECT_EQ(raster, 1) << "the pattern fill is a raster layer";
    const QByteArray earlier = tree.bytes();

    std::vector<QByteArray> saves;
    std::vector<QByteArray> kept;
    for (const QByteArray& file : {current, earlier}) {
        const Native::LoadReport loaded = Native::loadReporting(file);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
        saves.push_back(psdOf(loaded.document));
        // The pattern fill's record, which its save does not show.
        for (const Layer::ptr_t& layer : loaded.document->Root()->Children())
            if (const auto* raster = qobject_cast<const Pelor::Document::RasterLayer*>(layer.get()))
                if (!raster->GetFileRecord().IsEmpty())
                    kept.push_back(raster->GetFileRecord().bytes);
    }
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].toHex().toStdString(), kept[0].toHex().toStdString())
        << "sub-block 54 holds the record the current block holds";
    const std::vector<PsdReading> is = psdReadings(saves);
    ASSERT_EQ(is.size(), 2u);
    for (size_t n = 0; n < is.size(); ++n) {
        SCOPED_TRACE(n == 0 ? "the current block" : "the earlier blocks");
        ASSERT_EQ(is[n].layers.size(), was[0].layers.size());
        for (size_t k = 0; k < was[0].layers.size(); ++k) {
            // A pattern fill goes out as the pixel layer of its pixels: the
            // file's patterns, which its record names, are not written.
            const PsdLayer& w = was[0].layers[k];
            const std::string expected =
                w.fill == QLatin1String("PtFl") ? (w.name + QStringLiteral(" pixel")).toStdString() : w.kept();
            EXPECT_EQ(is[n].layers[k].kept(), expected);
        }
    }
}

struct DamageCase {
    const char* name;
    std::function<QByteArray()> file;
    // The damaged layer, and words its damage line holds.
    const char* layer;
    const char* words;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// The editor's file through the native format, one kept record changed.
QByteArray damagedNative(const QString& layer, const std::function<void(Native::BlockTree&)>& change)
{
    const Psd::LoadedDocument first = Psd::loadDocument(Psd::editorBytes("vector-mask2"), false);
    if (!first.ok)
        return {};
    Native::BlockTree tree = Native::blockTree(nativeOf(first.document));
    for (Native::BlockTree* record : keepingRecords(tree))
        if (Native::layerRecordName(*record) == layer)
            change(*record);
    return tree.bytes();
}

// The kept block's bytes with a new CRC, as a writer would make them.
void rewriteKept(Native::BlockTree& record, const std::function<void(QByteArray&)>& change)
{
    QByteArray& block = record.find(kKeptRecordId)->header;
    QByteArray kept = block.mid(8);
    change(kept);
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(kept.constData()), uInt(kept.size())));
    block = block.left(4) + Native::Bytes().u32(crc).raw(kept).data;
}

const DamageCase kDamage[] = {
    {"a byte of the pattern record changed under its checksum",
     [] {
         return damagedNative("Shape 2", [](Native::BlockTree& r) {
             QByteArray& block = r.find(kKeptRecordId)->header;
             block[block.size() - 40] = char(block[block.size() - 40] ^ 0x20);
         });
     },
     "Shape 2", "fails its checksum"},
    {"a shape record of another kind, its checksum made anew",
     [] {
         return damagedNative("Rectangle 1", [](Native::BlockTree& r) { rewriteKept(r, [](QByteArray& k) { k[1] = 7; }); });
     },
     "Rectangle 1", "kind is 7"},
    {"a shape record kept as one of pixels",
     [] {
         return damagedNative("Rectangle 1", [](Native::BlockTree& r) { rewriteKept(r, [](QByteArray& k) { k[1] = 1; }); });
     },
     "Rectangle 1", "does not check"},
    {"a pattern fill whose fill key became a colour fill's",
     [] {
         return damagedNative("Shape 2", [](Native::BlockTree& r) {
             rewriteKept(r, [](QByteArray& k) { k.replace(8, 4, "SoCo"); });
         });
     },
     "Shape 2", "'SoCo'"},
    {"an earlier shape record one byte longer (the shared fault file)",
     [] { return faultBytes("pelor_file_record_size_plus1.pelor"); }, "Gradient Fill 1", "holds 20 bytes"},
    {"an earlier pattern fill block with 3 bytes changed (the shared fault file)",
     [] { return faultBytes("pelor_pattern_fill_block_3_bytes.pelor"); }, "Pattern Fill 1", "does not check"},
};

// A damaged kept record is read with damage naming the layer and the block,
// and left out: the PSD saved from the file is one psd-tools composites,
// with that layer as its pixels.
TEST(NativeKeptRecords, ADamagedRecordIsToldAndNeverWrittenIntoAPsd)
{
    std::vector<QByteArray> saves;
    for (const DamageCase& c : kDamage) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.file();
        ASSERT_FALSE(file.isEmpty());
        const Native::LoadReport loaded = Native::loadReporting(file);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        // Every line names the layer and where its block lies, one the cause
        // (a longer block also moves the blocks after it: a line of its own).
        ASSERT_FALSE(loaded.warnings.isEmpty());
        bool cause = false;
        for (const QString& warning : loaded.warnings) {
            const std::string line = warning.toStdString();
            EXPECT_NE(line.find(std::string("the layer \"") + c.layer + "\""), std::string::npos) << line;
            EXPECT_NE(line.find("at byte"), std::string::npos) << "names where the block lies: " << line;
            cause = cause || line.find(c.words) != std::string::npos;
        }
        EXPECT_TRUE(cause) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
        saves.push_back(psdOf(loaded.document));
    }
    if (!Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to composite the saves";
    const std::vector<PsdReading> readings = psdReadings(saves);
    ASSERT_EQ(readings.size(), std::size(kDamage));
    for (size_t k = 0; k < readings.size(); ++k) {
        SCOPED_TRACE(kDamage[k].name);
        EXPECT_TRUE(readings[k].composited) << "psd-tools could not composite the save";
        const PsdLayer* layer = layerNamed(readings[k], QString::fromLatin1(kDamage[k].layer));
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->kind.toStdString(), "pixel");
        EXPECT_EQ(layer->fill.toStdString(), "-");
    }
}

struct CheckCase {
    const char* name;
    bool shapes;
    // Changes a sound record's bytes (the layout of PsdKeptRecord.h).
    std::function<void(QByteArray&)> change;
    const char* words;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

const CheckCase kChecks[] = {
    {"a layout of another number", false, [](QByteArray& k) { k[0] = 2; }, "layout is 2"},
    {"fewer bytes than the fields", true, [](QByteArray& k) { k.truncate(20); }, "fewer than the 24"},
    {"a fill block longer than it says", false, [](QByteArray& k) { k.append('\0'); }, "where"},
    {"a fill block cut short", false,
     [](QByteArray& k) {
         k.chop(30);
         k[23] = char(uint8_t(k[23]) - 30);
     },
     "does not read"},
    {"a vector-mask key of another block", true, [](QByteArray& k) { k.replace(12, 4, "abcd"); }, "'abcd'"},
    {"vector-mask flags past the three", true, [](QByteArray& k) { k[19] = 8; }, "0x8"},
    {"a name-source key of no characters", true, [](QByteArray& k) { k.replace(2, 4, QByteArray(4, '\x01')); },
     "not four characters"},
    {"a shape record whose fill is a pattern", true, [](QByteArray& k) { k.replace(8, 4, "PtFl"); }, "'PtFl'"},
    {"a shape record kept with a raster layer", false,
     [](QByteArray& k) {
         FF::PsdKeptRecord r;
         r.kind = FF::PsdKeptRecord::Shapes;
         r.fillKey = FF::fourCC("SoCo");
         k = FF::KeepPsdRecord(r).bytes;
     },
     "a shape record, kept with pixels"},
};

// The id of the first layer of the name, 0 when none.
uint32_t layerIdNamed(const Pelor::Document::LayerGroup& group, const QString& name)
{
    for (const Layer::ptr_t& child : group.Children()) {
        if (child && child->Name() == name)
            return child->Id();
        const auto* inner = qobject_cast<const Pelor::Document::LayerGroup*>(child.get());
        if (const uint32_t id = inner ? layerIdNamed(*inner, name) : 0)
            return id;
    }
    return 0;
}

// A save's warnings without the lines it tells of every save of the file
// (what the reader made pixels of: "layer 'Exposure 1': its exposure
// adjustment is saved as pixels"; PsdPeersTest's table checks those; the
// image resources no save writes, PsdResourcesTest's).
QStringList beyondToldLosses(const QStringList& warnings)
{
    QStringList out;
    for (const QString& line : warnings)
        if (!line.startsWith(QLatin1String("layer '")) && !line.startsWith(QLatin1String("the image resource")))
            out << line;
    return out;
}

// The lines of a native or PSD save that tell of a kept record left out as
// it does not check ("layer 'Fill': the record it was read from is not kept,
// as it does not check (...)...").
QStringList recordLosses(const QStringList& told)
{
    QStringList out;
    for (const QString& line : told)
        if (line.contains(QLatin1String(" not kept, as they do not check (")) ||
            line.contains(QLatin1String(" not kept, as it does not check (")))
            out << line;
    return out;
}

// Kept PSD records given to a raster layer (a pattern fill's, as the PSD
// reader keeps it) and to a shapes layer, each changed so that it does not
// check: the PSD save warns naming the layer and the cause, and writes the
// layer from its data (psd-tools reads a pixel layer without fill and
// composites the file).
TEST(NativeKeptRecords, APsdSaveLeavesOutARecordThatDoesNotCheck)
{
    const Psd::LoadedDocument first = Psd::loadDocument(Psd::editorBytes("vector-mask2"), false);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    std::vector<QByteArray> saves;
    for (const CheckCase& c : kChecks) {
        SCOPED_TRACE(c.name);
        const DocumentData::ptr_t document(new DocumentData(*first.document));
        const QString name = c.shapes ? QStringLiteral("Rectangle 1") : QStringLiteral("Shape 2");
        Layer::ptr_t& layer = document->FindLayerRW(layerIdNamed(*document->Root(), name));
        ASSERT_TRUE(layer);
        layer.Detach();
        if (auto* raster = qobject_cast<Pelor::Document::RasterLayer*>(layer.get())) {
            ASSERT_FALSE(c.shapes);
            Pelor::Document::KeptFileRecord record = raster->GetFileRecord();
            ASSERT_FALSE(record.IsEmpty());
            c.change(record.bytes);
            raster->SetFileRecord(record);
        } else {
            auto* shapes = qobject_cast<Pelor::Document::ShapesLayer*>(layer.get());
            ASSERT_TRUE(shapes && c.shapes);
            Pelor::Document::ShapesLayer::sDataHolder& data = *shapes->GetDataRW().Detach();
            ASSERT_FALSE(data.fileRecord.IsEmpty());
            c.change(data.fileRecord.bytes);
        }
        FF::FileFormatPSD psd;
        Pelor::SharedPtr<FF::FileSaveOptionsPSD> options(new FF::FileSaveOptionsPSD(
            &psd, 2, document->ColorType(), psd.Capabilities(), 0, QStringLiteral("PsdTest"), 1, false));
        options->SetUsedLayers(true);
        NamedDocumentList list = Psd::documentList(document);
        psd.PrepareDocumentForSave(FF::FileSaveOptionsPtr(options.get()), list,
                                   Pelor::Document::CompositeDocuments(list));
        ASSERT_TRUE(beyondToldLosses(psd.m_warnings).isEmpty()) << psd.m_warnings.join(QLatin1Char('\n')).toStdString();
        const QStringList warnings = recordLosses(psd.m_warnings);
        ASSERT_EQ(warnings.size(), 1) << psd.m_warnings.join(QLatin1Char('\n')).toStdString();
        const std::string line = warnings.front().toStdString();
        EXPECT_EQ(line.find(("layer '" + name + "': the record it was read from is not kept, as it does not check (")
                                .toStdString()),
                  0u)
            << line;
        EXPECT_NE(line.find(c.words), std::string::npos) << line;
        EXPECT_NE(line.find("); the layer is saved from its data"), std::string::npos) << line;
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        options->m_device = &out;
        ASSERT_TRUE(psd.Save(FF::FileSaveOptionsPtr(options.get()), nullptr)) << psd.m_error.toStdString();
        saves.push_back(bytes);
    }
    if (!Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    const std::vector<PsdReading> readings = psdReadings(saves);
    ASSERT_EQ(readings.size(), std::size(kChecks));
    for (size_t k = 0; k < readings.size(); ++k) {
        SCOPED_TRACE(kChecks[k].name);
        EXPECT_TRUE(readings[k].composited) << "psd-tools could not composite the save";
        const PsdLayer* layer =
            layerNamed(readings[k], kChecks[k].shapes ? QStringLiteral("Rectangle 1") : QStringLiteral("Shape 2"));
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->kind.toStdString(), "pixel");
        EXPECT_EQ(layer->fill.toStdString(), "-");
    }
}

// A layer's blocks record (the blocks of the PSD record it was read from,
// PsdKeptRecord.h) changed so that it does not check: the PSD save warns
// naming the layer and the cause, and writes the layer from its data, its
// sheet colour gone; read from a native file whose block 0x7F000E fails its
// checksum or does not check, the layer is read with damage naming the
// block, and without the record.
TEST(NativeKeptRecords, ABlocksRecordThatDoesNotCheckIsLeftOut)
{
    const Psd::LoadedDocument first = Psd::loadDocument(Psd::editorBytes("vector-mask2"), false);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    const QString name = QStringLiteral("Rectangle 1");
    const uint32_t id = layerIdNamed(*first.document->Root(), name);
    ASSERT_NE(id, 0u);
    FF::PsdKeptBlocks sound;
    QString why;
    ASSERT_TRUE(FF::ReadPsdKeptBlocks(first.document->FindLayer(id)->BlocksFileRecord(), sound, &why))
        << why.toStdString();
    ASSERT_TRUE(sound.Find(FF::fourCC("lclr")) && sound.Find(FF::fourCC("SoCo")));
    const auto keyed = [&](uint32_t key) {
        return size_t(std::find_if(sound.blocks.begin(), sound.blocks.end(),
                                   [&](const FF::PsdKeptBlock& b) { return b.key == key; }) -
                      sound.blocks.begin());
    };
    const size_t sheet = keyed(FF::fourCC("lclr")), fill = keyed(FF::fourCC("SoCo"));
    const auto bytes = [](const FF::PsdKeptBlocks& blocks) { return FF::KeepPsdBlocks(blocks).bytes; };
    struct Case {
        const char* name;
        std::function<QByteArray()> record;
        const char* words;
    };
    // The record without a rectangle, its last byte (the flags) replaced.
    const auto withFlagsByte = [&](int flags) {
        FF::PsdKeptBlocks b = sound;
        b.hasRect = false;
        QByteArray r = bytes(b);
        r[r.size() - 1] = char(flags);
        return r;
    };
    const Case cases[] = {
        {"a layout of another number", [&] { QByteArray b = bytes(sound); b[0] = 2; return b; }, "layout is 2"},
        {"cut within a block", [&] { return bytes(sound).left(20); }, "ends within"},
        {"a key the record does not keep",
         [&] { FF::PsdKeptBlocks b = sound; b.blocks[sheet].key = FF::fourCC("abcd"); return bytes(b); },
         "'abcd'"},
        {"a sheet colour standing for the vector mask",
         [&] { FF::PsdKeptBlocks b = sound; b.blocks[sheet].guard = FF::GuardVectorMask; return bytes(b); },
         "stands for 1"},
        {"a key twice", [&] { FF::PsdKeptBlocks b = sound; b.blocks.push_back(b.blocks[sheet]); return bytes(b); },
         "comes twice"},
        {"a sheet colour of 7 bytes",
         [&] { FF::PsdKeptBlocks b = sound; b.blocks[sheet].body.chop(1); return bytes(b); },
         "holds 7 bytes, where the block has 8"},
        {"a fill whose descriptor does not read",
         [&] { FF::PsdKeptBlocks b = sound; b.blocks[fill].body.truncate(12); return bytes(b); },
         "does not read"},
        {"an unknown block turned into pixels",
         [&] { FF::PsdKeptBlocks b = sound; b.pixelsOf.push_back(FF::fourCC("abcd")); return bytes(b); },
         "no type, smart object or adjustment"},
        {"an inverted rectangle",
         [&] { FF::PsdKeptBlocks b = sound; b.hasRect = true; b.rect = Pelor::IRect(9, 9, 4, 4); return bytes(b); },
         "inverted"},
        {"a byte after the record", [&] { return bytes(sound) + QByteArray(1, '\0'); }, "1 byte follows"},
        {"a flag of no meaning", [&] { return withFlagsByte(16); }, "flags byte is 16"},
        {"the record's flags told, not there", [&] { return withFlagsByte(8); }, "ends within its record's flags"},
        {"read without a name, keeping no name given",
         [&] {
             FF::PsdKeptBlocks b = sound;
             b.nameEmptyAsRead = true;
             b.nameFingerprint = FF::kPsdEmptyNameRead;
             return bytes(b);
         },
         "keeps no name it was given"},
        {"read without a name, keeping a Pascal name",
         [&] {
             FF::PsdKeptBlocks b = sound;
             b.nameEmptyAsRead = true;
             b.nameFingerprint = FF::PsdNameFingerprint(QStringLiteral("Rectangle 1"));
             b.pascalName = "R";
             return bytes(b);
         },
         "keeps no name it was given"},
    };
    // The sheet colours a save writes: one a layer of the file.
    const auto sheetColours = [](const DocumentData::ptr_t& document, QStringList* told) {
        NamedDocumentList list = Psd::documentList(document);
        return Psd::saveDocument(document, Pelor::Document::CompositeDocuments(list), 1, false, false, false, told)
            .count("8BIMlclr");
    };
    const int intact = sheetColours(first.document, nullptr);
    ASSERT_GT(intact, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentData::ptr_t document(new DocumentData(*first.document));
        Layer::ptr_t& layer = document->FindLayerRW(id);
        layer.Detach();
        layer->SetBlocksFileRecord(Pelor::Document::KeptFileRecord{FF::kPsdRecordTag, c.record()});
        QStringList told;
        EXPECT_EQ(sheetColours(document, &told), intact - 1) << "the layer written from its data";
        ASSERT_TRUE(beyondToldLosses(told).isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
        const QStringList warnings = recordLosses(told);
        ASSERT_EQ(warnings.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
        const std::string line = warnings.front().toStdString();
        EXPECT_EQ(line.find("layer 'Rectangle 1': the blocks it was read with are not kept, as they do not check ("),
                  0u)
            << line;
        EXPECT_NE(line.find(c.words), std::string::npos) << line;
    }

    // In a native file: every layer's block 0x7F000E failing its checksum,
    // or of another layout under a checksum that matches.
    constexpr uint32_t kBlocksRecordId = 0x7F000E;
    const auto changed = [&](const std::function<void(QByteArray&)>& change) {
        Native::BlockTree tree = Native::blockTree(nativeOf(first.document));
        tree.forEach([&](Native::BlockTree& b) {
            if (Native::BlockTree* block = b.find(kBlocksRecordId))
                change(block->header);
        });
        return tree.bytes();
    };
    const QByteArray files[] = {
        changed([](QByteArray& block) { block[block.size() - 1] = char(block[block.size() - 1] ^ 0x10); }),
        changed([](QByteArray& block) {
            QByteArray kept = block.mid(8);
            kept[0] = 2;
            const uint32_t crc =
                uint32_t(crc32(0, reinterpret_cast<const Bytef*>(kept.constData()), uInt(kept.size())));
            block = block.left(4) + Native::Bytes().u32(crc).raw(kept).data;
        }),
    };
    const char* const words[] = {"fails its checksum", "layout is 2"};
    for (size_t k = 0; k < std::size(files); ++k) {
        SCOPED_TRACE(words[k]);
        const Native::LoadReport loaded = Native::loadReporting(files[k]);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        ASSERT_FALSE(loaded.warnings.isEmpty());
        for (const QString& warning : loaded.warnings) {
            const std::string line = warning.toStdString();
            EXPECT_NE(line.find("block 0x7f000e at byte"), std::string::npos) << line;
            EXPECT_NE(line.find(words[k]), std::string::npos) << line;
        }
        const Layer::ptr_t& read = loaded.document->FindLayer(id);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->BlocksFileRecord().IsEmpty()) << "the layer read without the record";
    }
}

namespace {

// The bodies of every "8BIM" block of the key in a PSD file, in file order.
std::vector<QByteArray> blockBodies(const QByteArray& psd, const char* key)
{
    std::vector<QByteArray> out;
    const QByteArray tag = QByteArray("8BIM") + key;
    for (int at = psd.indexOf(tag); at >= 0 && at + 12 <= psd.size(); at = psd.indexOf(tag, at + 1)) {
        const auto u = [&](int k) { return uint32_t(uint8_t(psd[at + 8 + k])); };
        const uint32_t length = u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
        out.push_back(psd.mid(at + 12, int(length)));
    }
    return out;
}

// The double of a descriptor item ("Rd  " followed by "doub"), the first
// after `after` when given, set to value.
bool setDescriptorDouble(QByteArray& body, const char* key, double value, const char* after = nullptr)
{
    const int from = after ? body.indexOf(after) : 0;
    if (from < 0)
        return false;
    const int at = body.indexOf(QByteArray(key) + "doub", from);
    if (at < 0)
        return false;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int k = 0; k < 8; ++k)
        body[at + 8 + k] = char(uint8_t(bits >> (56 - 8 * k)));
    return true;
}

QByteArray psdTold(const DocumentData::ptr_t& document, QStringList& told)
{
    NamedDocumentList list = Psd::documentList(document);
    return Psd::saveDocument(document, Pelor::Document::CompositeDocuments(list), 1, false, false, false, &told);
}

// psd-tools' reading of a solid-colour fill and of the pixels of the layer
// of the name in each file: "R G B" of the fill, then the median colour of
// the layer's opaque pixels.
const char* const kFillAndPixels = R"(from psd_tools import PSDImage
from psd_tools.constants import Tag
import numpy
name = sys.argv[1]
for path in sys.argv[2:]:
    for l in PSDImage.open(path).descendants():
        if l.name != name:
            continue
        c = l.tagged_blocks.get_data(Tag.SOLID_COLOR_SHEET_SETTING)[b'Clr ']
        a = numpy.asarray(l.topil().convert('RGBA'))
        opaque = a[a[:, :, 3] == 255][:, :3]
        print(round(float(c[b'Rd  '])), round(float(c[b'Grn '])), round(float(c[b'Bl  '])),
              *[int(v) for v in numpy.median(opaque, axis=0)])
)";

// psd-tools' rectangle of every layer of each file, "name l t r b" a line,
// "end" after each file.
const char* const kLayerBoxes = R"(from psd_tools import PSDImage
for path in sys.argv[1:]:
    for l in PSDImage.open(path).descendants():
        print(l.name, *l.bbox)
    print('end')
)";

} // namespace

// A kept block is written as read only where its body, read as a load reads
// it, is what the layer is; the fingerprint stored beside it is not enough.
// Crafted here from the editor's shapes and a bevel of the global light
// (each body changed, its fingerprint kept; the sound ones go out as read) and from the shared fault file (a fill body taken from another
// layer, the checksums right): the save tells the layer and the block, and
// writes the block as it writes it for a layer that kept none.
TEST(NativeKeptRecords, AKeptBlockIsTakenOnlyWhereItsBodyHoldsWhatTheLayerIs)
{
    const Psd::LoadedDocument editor = Psd::loadDocument(Psd::editorBytes("vector-mask2"), false);
    ASSERT_TRUE(editor.ok) << editor.error.toStdString();
    // A bevel and shadows that follow the document's global light (its
    // angle is no part of the effects block).
    const Psd::LoadedDocument bevel =
        Psd::loadDocument(Psd::testDataBytes("psd-peers/records-bevel-gloss-contour.psd.gz"), false);
    ASSERT_TRUE(bevel.ok) << bevel.error.toStdString();
    struct Case {
        const char* name;
        const char* layer;
        const char* key;
        std::function<bool(QByteArray&)> change;
        const Psd::LoadedDocument* file = nullptr;
    };
    const Case cases[] = {
        {"effects of another stroke colour", "Rectangle 1", "lmfx",
         [](QByteArray& b) { return setDescriptorDouble(b, "Rd  ", 17.0, "frameFXMulti"); }, &bevel},
        {"a colour fill of another colour", "Rectangle 1", "SoCo",
         [](QByteArray& b) { return setDescriptorDouble(b, "Rd  ", 210.0); }},
        {"a fill in a stroke content block of another colour", "Rounded Rectangle 1", "vscg",
         [](QByteArray& b) { return setDescriptorDouble(b, "Grn ", 17.0); }},
        {"a stroke of another width", "Rounded Rectangle 1", "vstk",
         [](QByteArray& b) {
             const int at = b.indexOf("strokeStyleLineWidthUntF");
             if (at < 0)
                 return false;
             QByteArray value = b.mid(at + 28, 8);
             b[at + 28 + 1] = char(uint8_t(b[at + 28 + 1]) ^ 0x08);
             return b.mid(at + 28, 8) != value;
         }},
        {"a vector mask of another outline", "Rectangle 1", "vmsk",
         [](QByteArray& b) {
             // The second byte of the first knot's first coordinate (a
             // 256th of the page) of the path record after the fill rule,
             // the initial fill and the subpath length records.
             const int at = 8 + 3 * 26 + 2 + 1;
             if (b.size() < at + 1)
                 return false;
             b[at] = char(uint8_t(b[at]) ^ 0x10);
             return true;
         }},
        {"a deep knockout where the layer has none", "Rectangle 1", "knko",
         [](QByteArray& b) {
             b = QByteArray("\x02\0\0\0", 4);
             return true;
         }},
        {"locks of every kind where the layer has none", "Rectangle 1", "lspf",
         [](QByteArray& b) {
             b = QByteArray("\x80\0\0\0", 4);
             return true;
         }},
    };
    const auto normal = [](const char* key, const QByteArray& body) {
        // A vector mask goes out with the layer's flags.
        return QByteArray(key) == "vmsk" ? body.mid(8) : body;
    };
    const auto normals = [&](const char* key, const std::vector<QByteArray>& bodies) {
        std::vector<QByteArray> out;
        for (const QByteArray& body : bodies)
            out.push_back(normal(key, body));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Psd::LoadedDocument& first = c.file ? *c.file : editor;
        const uint32_t id = layerIdNamed(*first.document->Root(), QString::fromLatin1(c.layer));
        ASSERT_NE(id, 0u);
        FF::PsdKeptBlocks sound;
        QString why;
        ASSERT_TRUE(FF::ReadPsdKeptBlocks(first.document->FindLayer(id)->BlocksFileRecord(), sound, &why))
            << why.toStdString();
        const FF::PsdKeptBlock* block = sound.Find(code(QString::fromLatin1(c.key)));
        ASSERT_TRUE(block);
        const uint8_t guard = block->guard;
        FF::PsdKeptBlocks crafted = sound, without = sound;
        QByteArray body = block->body;
        ASSERT_TRUE(c.change(body));
        ASSERT_NE(body, block->body);
        for (FF::PsdKeptBlock& b : crafted.blocks)
            if (b.key == block->key)
                b.body = body;
        without.blocks.erase(std::remove_if(without.blocks.begin(), without.blocks.end(),
                                            [&](const FF::PsdKeptBlock& b) { return b.guard == guard; }),
                             without.blocks.end());
        const auto saved = [&](const FF::PsdKeptBlocks& blocks, QStringList& told) {
            const DocumentData::ptr_t document(new DocumentData(*first.document));
            Layer::ptr_t& layer = document->FindLayerRW(id);
            layer.Detach();
            layer->SetBlocksFileRecord(FF::KeepPsdBlocks(blocks));
            return psdTold(document, told);
        };
        QStringList toldSound, toldCrafted, toldWithout;
        const QByteArray intact = saved(sound, toldSound), changed = saved(crafted, toldCrafted),
                         fresh = saved(without, toldWithout);
        // The sound block goes out as read; the changed one is told and
        // goes out as a layer that kept none has it written.
        const std::vector<QByteArray> asRead = normals(c.key, blockBodies(intact, c.key));
        EXPECT_NE(std::find(asRead.begin(), asRead.end(), normal(c.key, block->body)), asRead.end());
        const std::vector<QByteArray> written = normals(c.key, blockBodies(changed, c.key));
        EXPECT_EQ(std::find(written.begin(), written.end(), normal(c.key, body)), written.end());
        EXPECT_EQ(written, normals(c.key, blockBodies(fresh, c.key)));
        const QString line = QStringLiteral("layer '%1': its \"").arg(QLatin1String(c.layer));
        const auto tells = [&](const QStringList& told) {
            return std::any_of(told.begin(), told.end(), [&](const QString& l) {
                return l.startsWith(line) && l.contains(QLatin1String("block as read is not saved"));
            });
        };
        EXPECT_TRUE(tells(toldCrafted)) << toldCrafted.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(tells(toldSound)) << toldSound.join(QLatin1Char('\n')).toStdString();
    }

    // The shared fault file and its intact twin: the same fill block goes
    // out, and psd-tools reads the fill as the colour of the layer's pixels.
    std::vector<QByteArray> saves;
    std::vector<QStringList> told(2);
    const char* const files[] = {"pelor_kept_soco_of_another_layer.pelor", "pelor_kept_winding_intact.pelor"};
    for (size_t k = 0; k < 2; ++k) {
        const Native::LoadReport loaded = Native::loadReporting(faultBytes(files[k]));
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
        saves.push_back(psdTold(loaded.document, told[k]));
    }
    EXPECT_TRUE(told[0].contains(QStringLiteral(
        "layer 'Shape 1': its \"SoCo\" block as read is not saved, as it does not hold what the layer is")))
        << told[0].join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(beyondToldLosses(told[1]).isEmpty()) << told[1].join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(blockBodies(saves[0], "SoCo"), blockBodies(saves[1], "SoCo"));
    if (!Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    QTemporaryDir dir;
    QByteArray out;
    ASSERT_TRUE(Psd::runPsdPython(QString::fromLatin1(kFillAndPixels),
                                  {QStringLiteral("Shape 1"), Psd::writeTemp(dir, "crafted.psd", saves[0]),
                                   Psd::writeTemp(dir, "intact.psd", saves[1])},
                                  &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    for (const QByteArray& l : lines) {
        const QList<QByteArray> v = l.split(' ');
        ASSERT_EQ(v.size(), 6) << l.toStdString();
        EXPECT_EQ(v.mid(0, 3), v.mid(3, 3)) << "the fill is the layer's colour: " << l.toStdString();
    }
}

namespace {

// A path record of the selector: a length record's knot count after it, the
// rest zeros.
QByteArray pathRecord(uint16_t selector, uint16_t count = 0)
{
    QByteArray record(26, '\0');
    record[0] = char(selector >> 8);
    record[1] = char(selector & 0xFF);
    record[2] = char(count >> 8);
    record[3] = char(count & 0xFF);
    return record;
}

// A vector mask body with the record inserted before record `index` (0 the
// first after the version and flags), or put in its place.
bool withPathRecord(QByteArray& body, int index, const QByteArray& record, bool insert)
{
    const int at = 8 + 26 * index;
    if (body.size() < at + 26)
        return false;
    if (insert)
        body.insert(at, record);
    else
        body.replace(at, 26, record);
    return true;
}

// The first occurrence of the bytes replaced by others of the same length.
bool replaceOnce(QByteArray& body, const QByteArray& from, const QByteArray& to)
{
    const int at = body.indexOf(from);
    if (at < 0 || from.size() != to.size())
        return false;
    body.replace(at, from.size(), to);
    return true;
}

// A descriptor's boolean item of the four-character key, set to the value.
bool setDescriptorBool(QByteArray& body, const char* key, bool value, const char* after = nullptr)
{
    const int from = after ? body.indexOf(after) : 0;
    const QByteArray item = QByteArray(key) + "bool";
    const int at = from < 0 ? -1 : body.indexOf(item, from);
    if (at < 0)
        return false;
    body[at + item.size()] = char(value ? 1 : 0);
    return true;
}

// A descriptor's unit value of the four-character key ("UntF", a unit,
// then the double) set to the value.
bool setUnitDouble(QByteArray& body, const char* key, double value)
{
    const int at = body.indexOf(QByteArray(key) + "UntF");
    if (at < 0)
        return false;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int k = 0; k < 8; ++k)
        body[at + 12 + k] = char(uint8_t(bits >> (56 - 8 * k)));
    return true;
}

// Whether psd-tools composites each file and ImageMagick reads its first
// image, each file's result a line ("ok" or the failure).
const char* const kOpens = R"(for path in sys.argv[1:]:
    try:
        psd_tools.PSDImage.open(path).composite(force=True)
        print('ok')
    except Exception as e:
        print('fails: %s' % e)
)";

} // namespace

// Kept blocks forged as a native file may hold them (changed under the
// record's checksums, this layer's fingerprint kept), a row per rule of the
// format's grammar and per item the reader skips: each is told, naming the
// layer, the block and the cause, and the save is the one of the layer
// without that block as read (the blocks it goes with written from the
// layer too where the load reads it first); psd-tools composites every save
// and ImageMagick reads it, and each draws here as the document draws. The
// effects' settings the reader skips go out as read from a file this
// format's reader read (the editor's), and are told only from a native
// file.
TEST(NativeKeptRecords, AKeptBodyGoesOutOnlyWhereTheFormatsGrammarReadsItAndItHoldsTheLayer)
{
    struct File {
        const char* path;
        Psd::LoadedDocument loaded;
    };
    std::vector<File> files = {{"psd-editor/vector-mask2.psd", {}},
                               {"faults/psd_shadow_glow_falloff.psd", {}},
                               {"psd-peers/records-bevel-gloss-contour.psd.gz", {}},
                               {"psd-peers/records-huesaturation-cged.psd.gz", {}},
                               {"psd-peers/passthrough_vector_mask.psd.gz", {}}};
    for (File& f : files) {
        f.loaded = Psd::loadDocument(Psd::testDataBytes(f.path), false);
        ASSERT_TRUE(f.loaded.ok) << f.path << ": " << f.loaded.error.toStdString();
    }
    const auto blocksOf = [&](int file, const char* layer) {
        const Psd::LoadedDocument& d = files[size_t(file)].loaded;
        FF::PsdKeptBlocks blocks;
        const uint32_t id = layerIdNamed(*d.document->Root(), QString::fromUtf8(layer));
        if (id) {
            EXPECT_TRUE(FF::ReadPsdKeptBlocks(d.document->FindLayer(id)->BlocksFileRecord(), blocks, nullptr));
        }
        return blocks;
    };
    const auto body = [](FF::PsdKeptBlocks& blocks, const char* key) -> QByteArray* {
        for (FF::PsdKeptBlock& b : blocks.blocks)
            if (b.key == code(QString::fromLatin1(key)))
                return &b.body;
        return nullptr;
    };
    // A forgery that sets the byte of the block's body.
    const auto byteSet = [&](const char* key, int at, char value) {
        return [=](FF::PsdKeptBlocks& b) {
            QByteArray* bytes = body(b, key);
            if (!bytes || bytes->size() <= at)
                return false;
            (*bytes)[at] = value;
            return true;
        };
    };
    // What the save writes in the forged block's place.
    enum Written { LayersGuard, WithoutTheBlock, AsForged };
    struct Case {
        const char* name;
        int file;
        const char* layer;
        const char* key;
        std::function<bool(FF::PsdKeptBlocks&)> forge;
        const char* told;
        Written written = LayersGuard;
        bool asRead = false;
        // The light the save writes, where the row changes it.
        int light = 0;
    };
    const char* const shadow = "\xc5\x9b\xc4\x87\xe7\x8c\xab";
    const std::vector<Case> cases = {
        // The vector mask's path records.
        {"a path record of selector 9 after the last", 0, "Rectangle 1", "vmsk",
         [&](FF::PsdKeptBlocks& b) {
             QByteArray& m = *body(b, "vmsk");
             const int whole = 8 + 26 * ((m.size() - 8) / 26);
             m.insert(whole, pathRecord(9));
             return true;
         },
         "it does not read by the format's rules: a path record of selector 9"},
        {"a path record of selector 0xA5A5 for the fill rule", 0, "Rectangle 1", "vmsk",
         [&](FF::PsdKeptBlocks& b) { return withPathRecord(*body(b, "vmsk"), 0, pathRecord(0xA5A5), false); },
         "it does not read by the format's rules: a path record of selector 42405"},
        {"a second fill rule record", 0, "Rectangle 1", "vmsk",
         [&](FF::PsdKeptBlocks& b) { return withPathRecord(*body(b, "vmsk"), 1, pathRecord(6), true); },
         "it does not read by the format's rules: a second fill rule record"},
        {"a second initial fill record", 0, "Rectangle 1", "vmsk",
         [&](FF::PsdKeptBlocks& b) { return withPathRecord(*body(b, "vmsk"), 2, pathRecord(8), true); },
         "it does not read by the format's rules: a second initial fill record"},
        {"a knot before any subpath", 0, "Rectangle 1", "vmsk",
         [&](FF::PsdKeptBlocks& b) { return withPathRecord(*body(b, "vmsk"), 1, pathRecord(1), true); },
         "it does not read by the format's rules: a knot of selector 1 stands outside a subpath"},
        {"a subpath claiming a knot more than follow it", 0, "Rectangle 1", "vmsk",
         [&](FF::PsdKeptBlocks& b) {
             QByteArray& m = *body(b, "vmsk");
             char* d = m.data();
             for (int at = 8; at + 26 <= m.size(); at += 26)
                 if (d[at] == 0 && (d[at + 1] == 0 || d[at + 1] == 3)) {
                     d[at + 3] = char(d[at + 3] + 1);
                     return true;
                 }
             return false;
         },
         "it does not read by the format's rules: subpath 1 claims 5 knots where 4 follow"},
        {"bytes after the last record that are not zeros", 0, "Rectangle 1", "vmsk",
         [&](FF::PsdKeptBlocks& b) {
             QByteArray& m = *body(b, "vmsk");
             if ((m.size() - 8) % 26 == 0)
                 return false;
             m[m.size() - 1] = '\x01';
             return true;
         },
         "it does not read by the format's rules: 2 bytes after its last whole path record are not zeros"},
        // A shape's origination beside the mask.
        {"the origination of another shape", 0, "Rectangle 1", "vogk",
         [&](FF::PsdKeptBlocks& b) {
             FF::PsdKeptBlocks other = blocksOf(0, "Ellipse 1");
             *body(b, "vogk") = *body(other, "vogk");
             return true;
         },
         "it does not hold what the layer is: its box of subpath 0 (4, 13 to 8, 18) is not that subpath's",
         WithoutTheBlock},
        // The old form of the effects.
        {"old effects without the signature of a record", 1, shadow, "lrFX",
         [&](FF::PsdKeptBlocks& b) { return replaceOnce(*body(b, "lrFX"), "8BIMcmnS", "XXXXcmnS"); },
         "it does not read by the format's rules: record 1 of 7 has no signature \"8BIM\"", WithoutTheBlock},
        {"old effects of a kind the format does not have", 1, shadow, "lrFX",
         [&](FF::PsdKeptBlocks& b) { return replaceOnce(*body(b, "lrFX"), "8BIMcmnS", "8BIMzzzz"); },
         "it does not read by the format's rules: record 1 of 7 is of the kind 'zzzz', which the format does not "
         "have",
         WithoutTheBlock},
        {"an old effect given twice", 1, shadow, "lrFX",
         [&](FF::PsdKeptBlocks& b) { return replaceOnce(*body(b, "lrFX"), "8BIMisdw", "8BIMdsdw"); },
         "it does not read by the format's rules: record 3 of 7 gives the effect 'dsdw' again", WithoutTheBlock},
        {"an old effect of another length than its kind's", 1, shadow, "lrFX",
         [&](FF::PsdKeptBlocks& b) {
             return replaceOnce(*body(b, "lrFX"), QByteArray("8BIMdsdw\0\0\0\x33", 12),
                                QByteArray("8BIMdsdw\0\0\0\x29", 12));
         },
         "it does not read by the format's rules: record 2 of 7 ('dsdw', version 2) holds 41 bytes where its kind "
         "has 51",
         WithoutTheBlock},
        {"old effects of another drop shadow", 1, shadow, "lrFX",
         [&](FF::PsdKeptBlocks& b) {
             // The shadow's distance (after its version, blur, intensity
             // and angle), 9 pixels in 16.16 fixed point.
             QByteArray& e = *body(b, "lrFX");
             const int at = e.indexOf("8BIMdsdw");
             if (at < 0)
                 return false;
             e.replace(at + 12 + 16, 4, QByteArray("\0\x09\0\0", 4));
             return true;
         },
         "it does not hold what the layer is: its old form's drop shadow is not the layer's", WithoutTheBlock},
        // The effects descriptor.
        {"a descriptor giving a key twice", 1, shadow, "lfx2",
         [&](FF::PsdKeptBlocks& b) {
             QByteArray& e = *body(b, "lfx2");
             const int glow = e.indexOf("OrGl");
             const int at = glow < 0 ? -1 : e.indexOf("ShdNUntF", glow);
             if (at < 0)
                 return false;
             e.replace(at, 4, "Nose");
             return true;
         },
         "it does not read by the format's rules: its descriptor gives 1 key again in one object"},
        {"bytes after the descriptor that are not zeros", 1, shadow, "lfx2",
         [&](FF::PsdKeptBlocks& b) {
             QByteArray& e = *body(b, "lfx2");
             if (!e.endsWith(QByteArray(3, '\0')))
                 return false;
             e[e.size() - 1] = '\x01';
             return true;
         },
         "it does not read by the format's rules: 3 bytes of other than padding follow its descriptor"},
        {"an effects block beside the one a load reads, of another layer", 2, "Rectangle 1", "lfx2",
         [&](FF::PsdKeptBlocks& b) {
             FF::PsdKeptBlocks other = blocksOf(1, shadow);
             const FF::PsdKeptBlock* mine = b.Find(code(QStringLiteral("lmfx")));
             if (!mine || !other.Find(code(QStringLiteral("lfx2"))))
                 return false;
             b.blocks.push_back({code(QStringLiteral("lfx2")), mine->guard, mine->fingerprint,
                                 other.Find(code(QStringLiteral("lfx2")))->body});
             return true;
         },
         "it does not hold what the layer is", WithoutTheBlock},
        // The items the reader skips of the effects it draws.
        {"a precise outer glow", 1, shadow, "lfx2",
         [&](FF::PsdKeptBlocks& b) {
             return replaceOnce(*body(b, "lfx2"), QByteArray("BETE\0\0\0\0SfBL", 12), QByteArray("BETE\0\0\0\0PrBL", 12));
         },
         "it holds what this program does not read (the outer glow's \"GlwT\")"},
        {"an outer glow's jitter", 1, shadow, "lfx2",
         [&](FF::PsdKeptBlocks& b) { return setUnitDouble(*body(b, "lfx2"), "ShdN", 80.0); },
         "it holds what this program does not read (the outer glow's \"ShdN\")"},
        {"a bevel's contour", 2, "Rectangle 1", "lmfx",
         [&](FF::PsdKeptBlocks& b) { return setDescriptorBool(*body(b, "lmfx"), "useShape", true); },
         "it holds what this program does not read (the bevel's \"useShape\")"},
        {"a bevel's texture", 2, "Rectangle 1", "lmfx",
         [&](FF::PsdKeptBlocks& b) { return setDescriptorBool(*body(b, "lmfx"), "useTexture", true); },
         "it holds what this program does not read (the bevel's \"useTexture\")"},
        {"a stroke's overprint", 2, "Rectangle 1", "lmfx",
         [&](FF::PsdKeptBlocks& b) { return setDescriptorBool(*body(b, "lmfx"), "overprint", true); },
         "it holds what this program does not read (the stroke's \"overprint\")"},
        {"a drop shadow's item of another key", 1, shadow, "lfx2",
         [&](FF::PsdKeptBlocks& b) { return replaceOnce(*body(b, "lfx2"), "layerConceals", "layerConcealz"); },
         "it holds what this program does not read (the drop shadow's \"layerConcealz\")"},
        {"a precise outer glow, from a file this reader read", 1, shadow, "lfx2",
         [&](FF::PsdKeptBlocks& b) {
             return replaceOnce(*body(b, "lfx2"), QByteArray("BETE\0\0\0\0SfBL", 12), QByteArray("BETE\0\0\0\0PrBL", 12));
         },
         "", AsForged, true},
        {"an outer glow's jitter, from a file this reader read", 1, shadow, "lfx2",
         [&](FF::PsdKeptBlocks& b) { return setUnitDouble(*body(b, "lfx2"), "ShdN", 80.0); }, "", AsForged,
         true},
        // The light the save writes.
        {"effects of the global light under another light", 1, shadow, "lfx2",
         [&](FF::PsdKeptBlocks&) { return true; }, "it does not hold what the layer is", LayersGuard, true, 1},
        // The further blocks' fields.
        {"a hue/saturation block of 102 bytes", 3, "Hue/Saturation 2", "hue2",
         [&](FF::PsdKeptBlocks& b) {
             body(b, "hue2")->append("\0\0", 2);
             return true;
         },
         "it does not read by the format's rules: its 102 bytes of version 2 are not the 100 or 136 of version 2"},
        {"a hue/saturation block whose colorize flag is 2", 3, "Hue/Saturation 2", "hue2",
         [&](FF::PsdKeptBlocks& b) {
             (*body(b, "hue2"))[2] = 2;
             return true;
         },
         "it does not read by the format's rules: its colorize flag is 2, not 0 or 1"},
        {"the adjustment's further data giving a key twice", 3, "Hue/Saturation 1", "CgEd",
         [&](FF::PsdKeptBlocks& b) {
             QByteArray& e = *body(b, "CgEd");
             const int at = e.indexOf("Cntrlong");
             if (at < 0)
                 return false;
             e.replace(at, 4, "Brgh");
             return true;
         },
         "it does not read by the format's rules: its descriptor gives 1 key again in one object", WithoutTheBlock},
        {"a group's section of type 9", 4, "Group 1", "lsct",
         [&](FF::PsdKeptBlocks& b) {
             (*body(b, "lsct"))[3] = 9;
             return true;
         },
         "it does not read by the format's rules: its type is 9; the types are 0 to 3"},
        {"a knockout of 7", 0, "Rectangle 1", "knko",
         [&](FF::PsdKeptBlocks& b) {
             (*body(b, "knko"))[0] = 7;
             return true;
         },
         "it does not read by the format's rules: its value 7 is not 0 to 2 followed by zeros"},
        // The blocks always written as read, with nothing of the layer to
        // write in their place (psd-tools refused the whole save of a sheet
        // colour of 8).
        {"a sheet colour of 8", 0, "Rectangle 1", "lclr", byteSet("lclr", 1, 8),
         "it does not read by the format's rules: its sheet colour is 8; the colours are 0 to 7", WithoutTheBlock},
        {"a sheet colour of 8, from a file this reader read", 0, "Rectangle 1", "lclr", byteSet("lclr", 1, 8),
         "it does not read by the format's rules: its sheet colour is 8; the colours are 0 to 7", WithoutTheBlock,
         true},
        {"a sheet colour of 7", 0, "Rectangle 1", "lclr", byteSet("lclr", 1, 7), "", AsForged},
        {"blend interior elements of 2", 0, "Rectangle 1", "infx", byteSet("infx", 0, 2),
         "it does not read by the format's rules: its value 2 is not 0 to 1 followed by zeros", WithoutTheBlock},
        {"a reference point that is no number", 0, "Rectangle 1", "fxrp",
         [&](FF::PsdKeptBlocks& b) {
             body(b, "fxrp")->replace(0, 8, QByteArray("\x7f\xf8\0\0\0\0\0\0", 8));
             return true;
         },
         "it does not read by the format's rules: its point holds a value that is no number", WithoutTheBlock},
    };
    std::vector<QByteArray> saves;
    std::vector<Pelor::DataStorage::PixelPlane> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Psd::LoadedDocument& first = files[size_t(c.file)].loaded;
        const uint32_t id = layerIdNamed(*first.document->Root(), QString::fromUtf8(c.layer));
        ASSERT_NE(id, 0u);
        FF::PsdKeptBlocks sound = blocksOf(c.file, c.layer);
        const uint32_t key = code(QString::fromLatin1(c.key));
        FF::PsdKeptBlocks forged = sound;
        ASSERT_TRUE(c.forge(forged)) << "the row's forgery";
        // The blocks of the save the forged one should give.
        FF::PsdKeptBlocks reference = sound;
        const FF::PsdKeptBlock* of = forged.Find(key);
        ASSERT_TRUE(of);
        const uint8_t guard = of->guard;
        reference.blocks.erase(std::remove_if(reference.blocks.begin(), reference.blocks.end(),
                                              [&](const FF::PsdKeptBlock& b) {
                                                  return c.written == LayersGuard ? b.guard == guard
                                                                                  : b.key == key && c.written !=
                                                                                                        AsForged;
                                              }),
                               reference.blocks.end());
        if (c.written == AsForged)
            reference = forged;
        const auto saved = [&](const FF::PsdKeptBlocks& blocks, QStringList& told) {
            const DocumentData::ptr_t document(new DocumentData(*first.document));
            Layer::ptr_t& layer = document->FindLayerRW(id);
            layer.Detach();
            Pelor::Document::KeptFileRecord record = FF::KeepPsdBlocks(blocks);
            record.asRead = c.asRead;
            layer->SetBlocksFileRecord(record);
            if (c.light != 0) {
                Pelor::Document::MetaData::ptr metadata(document->GetMetaData()->Clone());
                Pelor::Document::MetaDataSection::ptr& section = metadata->GetSectionRW("/PELOR");
                section.Detach()->SetValue(FF::kGlobalLightAngleKey,
                                           section->GetValue(FF::kGlobalLightAngleKey).toInt() + c.light);
                document->SetMetaData(metadata);
            }
            return psdTold(document, told);
        };
        QStringList told, referenceTold;
        const QByteArray save = saved(forged, told);
        const QByteArray expected = saved(reference, referenceTold);
        const QString line = QStringLiteral("layer '%1': its \"%2\" block as read is not saved, as %3")
                                 .arg(QString::fromUtf8(c.layer), QLatin1String(c.key), QString::fromUtf8(c.told));
        const bool said =
            std::any_of(told.begin(), told.end(), [&](const QString& l) { return *c.told && l.startsWith(line); });
        EXPECT_EQ(said, *c.told != '\0') << line.toStdString() << "\n" << told.join(QLatin1Char('\n')).toStdString();
        if (!*c.told) {
            EXPECT_FALSE(told.join(QLatin1Char('\n')).contains(QLatin1String("block as read is not saved")))
                << told.join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_TRUE(Pelor::Test::withoutSaveTimes(save) == Pelor::Test::withoutSaveTimes(expected)) << "the save is the one of the blocks it keeps";
        if (c.written == AsForged) {
            EXPECT_NE(save.indexOf(forged.Find(key)->body), -1) << "the body goes out as forged";
        }
        // Read back, the save draws as the document does.
        const Psd::LoadedDocument back = Psd::loadDocument(save, false);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        NamedDocumentList list = Psd::documentList(first.document);
        EXPECT_LE(Psd::rmseOverWhite(Pelor::Document::CompositeDocuments(const_cast<NamedDocumentList&>(back.list)),
                                     Pelor::Document::CompositeDocuments(list)),
                  0.002);
        saves.push_back(save);
    }
    if (!Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    QTemporaryDir dir;
    QStringList paths;
    for (size_t k = 0; k < saves.size(); ++k)
        paths << Psd::writeTemp(dir, ("forged" + std::to_string(k) + ".psd").c_str(), saves[k]);
    QByteArray out;
    ASSERT_TRUE(Psd::runPsdPython(QString::fromLatin1(kOpens), paths, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(size_t(lines.size()), cases.size()) << out.toStdString();
    for (size_t k = 0; k < cases.size(); ++k) {
        EXPECT_EQ(lines[int(k)].toStdString(), "ok") << cases[k].name;
        if (Psd::haveMagick()) {
            QByteArray image, errors;
            EXPECT_TRUE(Psd::runTool(QStringLiteral("convert"),
                                             {paths[int(k)] + QStringLiteral("[0]"), QStringLiteral("png:-")}, &image,
                                             &errors))
                << cases[k].name << ": " << errors.toStdString();
        }
    }
}

// The shared forged native files: a kept vector mask followed by a path
// record of selector 9, a kept outer glow precise and of 80 % jitter, and a
// stroke width block (2.6 px) listed under the miter limit's id, which the
// read takes for an SVG miter join's limit beside the stroke record's 3 px.
// Each body is refused and told, the block written from the layer;
// psd-tools opens the saves and reads the glow of the layer (softer,
// without jitter) and the stroke width of the layer.
TEST(NativeKeptRecords, TheSharedForgedBodiesAreWrittenFromTheirLayers)
{
    struct Case {
        const char* file;
        const char* told;
    };
    const Case cases[] = {
        {"pelor_kept_vmsk_selector9_psd_unreadable.pelor",
         "layer 'Shape 1': its \"vmsk\" block as read is not saved, as it does not read by the format's rules: a path "
         "record of selector 9"},
        {"glow_technique_jitter_forged.pelor",
         "layer '\xc5\x9b\xc4\x87\xe7\x8c\xab': its \"lfx2\" block as read is not saved, as it holds what this program "
         "does not read (the outer glow's \"GlwT\")"},
        {"pelor_stroke_width_under_miter_id.pelor",
         "layer 'Rectangle 2': its \"vstk\" block as read is not saved, as what it stood for when read is not what the "
         "layer is"},
    };
    std::vector<QByteArray> saves;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Native::LoadReport loaded = Native::loadReporting(faultBytes(c.file));
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
        QStringList told;
        saves.push_back(psdTold(loaded.document, told));
        const QString line = QString::fromUtf8(c.told);
        EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const QString& l) { return l.startsWith(line); }))
            << told.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(saves[1].indexOf("PrBL"), -1) << "no precise glow";
    if (!Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    QTemporaryDir dir;
    QByteArray out;
    ASSERT_TRUE(Psd::runPsdPython(QStringLiteral("from psd_tools.constants import Tag\n"
                                                 "for path in sys.argv[1:]:\n"
                                                 "    p = psd_tools.PSDImage.open(path)\n"
                                                 "    p.composite(force=True)\n"
                                                 "    for l in p.descendants():\n"
                                                 "        b = l.tagged_blocks\n"
                                                 "        if Tag.OBJECT_BASED_EFFECTS_LAYER_INFO in b:\n"
                                                 "            g = b.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO)[b'OrGl']\n"
                                                 "            print(g.get(b'GlwT', 'none'), float(g.get(b'ShdN', 0)))\n"
                                                 "        if Tag.VECTOR_STROKE_DATA in b:\n"
                                                 "            s = b.get_data(Tag.VECTOR_STROKE_DATA)\n"
                                                 "            print(l.name, float(s[b'strokeStyleLineWidth']))\n"
                                                 "    print('opened')\n"),
                                  {Psd::writeTemp(dir, "mask.psd", saves[0]), Psd::writeTemp(dir, "glow.psd", saves[1]),
                                   Psd::writeTemp(dir, "stroke.psd", saves[2])},
                                  &out));
    // The widths the layers are drawn with (the read of the forged file
    // gives 3 px; the first layer's 0.4 px is its own block's).
    EXPECT_EQ(out.trimmed().toStdString(),
              "opened\nnone 0.0\nopened\nRectangle 1 0.4\nRectangle 2 3.0\nopened");
    const Native::LoadReport forged = Native::loadReporting(faultBytes("pelor_stroke_width_under_miter_id.pelor"));
    ASSERT_TRUE(forged.ok);
    const auto strokeOf = [&](const char* name) {
        for (const Layer::ptr_t& layer : forged.document->Root()->Children())
            if (layer->Name() == QLatin1String(name))
                if (const auto* shapes = dynamic_cast<const Pelor::Document::ShapesLayer*>(layer.get());
                    shapes && shapes->Data())
                    return shapes->Data()->stroke;
        return Pelor::Document::ShapesStroke();
    };
    EXPECT_EQ(strokeOf("Rectangle 2").width, 3.0f);
    EXPECT_EQ(strokeOf("Rectangle 2").joinStyle, Pelor::Document::ShapesStroke::kSvgMiterJoin);
    EXPECT_EQ(strokeOf("Rectangle 2").miterLimit, 2.6f);
}

// Many small layers whose kept rectangles each lie within the page grown by
// its size on every side: together the rectangles are bounded by a small
// multiple of the page and the layers' pixels, past which each further one
// is told and its layer goes out in the rectangle of its pixels; the save is
// the one of the layers whose rectangles fit (a native file of two layers of
// 30,000 x 30,000 rectangles on a 10,000-square page wrote a 120 MB PSD).
TEST(NativeKeptRecords, AllKeptRectanglesTogetherAreBoundedByTheDocument)
{
    const Pelor::ISize page(100, 100);
    constexpr int kLayers = 12;
    const auto make = [&](int keeping) {
        const DocumentData::ptr_t document(new DocumentData());
        document->SetChannels(0x201C);
        document->SetColorType(Pelor::DataStorage::ElementType::UInt8);
        document->SetSize(page);
        for (int k = 0; k < kLayers; ++k) {
            auto* raster = new Pelor::Document::RasterLayer();
            Layer::ptr_t layer(raster);
            raster->SetName(QStringLiteral("small %1").arg(k));
            raster->SetPlane(
                Native::patternPlane(0x201C, Pelor::DataStorage::ElementType::UInt8, Pelor::ISize(2, 2), uint32_t(k)));
            raster->SetChannels(0x201C);
            raster->SetCombiner(Pelor::Document::LayerCombiner::ptr_t(new Pelor::Document::LayerCombiner()));
            raster->SetPosition(4 * k, 4 * k);
            FF::PsdKeptBlocks blocks;
            blocks.hasRect = k < keeping;
            blocks.rect = Pelor::IRect(-50, 0, 150, 100);
            if (!blocks.IsEmpty())
                raster->SetBlocksFileRecord(FF::KeepPsdBlocks(blocks));
            document->AddLayer(layer, 0, 0, 1);
        }
        return document;
    };
    // The page and the pixels of the 12 layers (2 x 2 each), four times:
    // 40,192 pixels, in which two rectangles of 20,000 fit, three do not.
    QStringList told, fitting;
    const QByteArray save = psdTold(make(kLayers), told);
    int refused = 0;
    for (const QString& line : told)
        refused += line.contains(QLatin1String("is not saved, as the layers' rectangles as read together reach past 4 "
                                               "times the page and the layers' pixels"));
    EXPECT_EQ(refused, kLayers - 2) << told.join(QLatin1Char('\n')).toStdString();
    // The first layers visited (the top ones) keep their rectangles.
    const DocumentData::ptr_t expected = make(0);
    for (const size_t from : {size_t(1), size_t(2)}) {
        const auto& children = expected->Root()->Children();
        Layer::ptr_t& slot = expected->FindLayerRW(children[children.size() - from]->Id());
        FF::PsdKeptBlocks blocks;
        blocks.hasRect = true;
        blocks.rect = Pelor::IRect(-50, 0, 150, 100);
        slot.Detach()->SetBlocksFileRecord(FF::KeepPsdBlocks(blocks));
    }
    EXPECT_TRUE(Pelor::Test::withoutSaveTimes(save) == Pelor::Test::withoutSaveTimes(psdTold(expected, fitting)));
    EXPECT_LE(save.size(), psdTold(make(0), fitting).size() + 2 * 4 * 20000) << "bytes past the pixels' own";
}

// A raster layer's kept rectangle goes out while it lies within the format's
// sides and within the page and the layer's plane grown by their size on
// every side; one reaching farther is told and the layer goes out in the
// rectangle of its pixels, so that the save's size follows the document
// (the shared fault file's 10^6 x 10^6 had the save write without end).
TEST(NativeKeptRecords, AKeptRectangleIsBoundedByThePageTheLayerAndTheFormat)
{
    struct Case {
        const char* name;
        Pelor::IRect rect;
        bool kept;
    };
    // The lantern's 9 x 14 page, every layer over all of it.
    const Case lantern[] = {
        {"grown by the page's size on every side", Pelor::IRect(-9, -14, 18, 28), true},
        {"a pixel farther left", Pelor::IRect(-10, -14, 18, 28), false},
        {"a pixel farther down", Pelor::IRect(-9, -14, 18, 29), false},
        {"a million pixels a side", Pelor::IRect(0, 0, 1000000, 1000000), false},
    };
    const Psd::LoadedDocument loaded = Psd::loadDocument(Psd::testDataBytes("psd-peers/agpsd_lantern_channel3.psd"), false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const uint32_t id = layerIdNamed(*loaded.document->Root(), QStringLiteral("frame 1"));
    ASSERT_NE(id, 0u);
    FF::PsdKeptBlocks sound;
    QString why;
    ASSERT_TRUE(FF::ReadPsdKeptBlocks(loaded.document->FindLayer(id)->BlocksFileRecord(), sound, &why))
        << why.toStdString();
    ASSERT_TRUE(sound.hasRect);
    QStringList ignored;
    const int intactSize = psdTold(loaded.document, ignored).size();
    std::vector<QByteArray> saves;
    std::vector<std::string> expected;
    const auto check = [&](const Case& c, const QStringList& told, const QByteArray& save, const char* layer) {
        const QString line = QStringLiteral("layer '%1': its rectangle as read (%2, %3 to %4, %5) is not saved")
                                 .arg(QLatin1String(layer))
                                 .arg(c.rect.left)
                                 .arg(c.rect.top)
                                 .arg(c.rect.right)
                                 .arg(c.rect.bottom);
        const bool said = std::any_of(told.begin(), told.end(), [&](const QString& l) { return l.startsWith(line); });
        EXPECT_EQ(said, !c.kept) << told.join(QLatin1Char('\n')).toStdString();
        saves.push_back(save);
    };
    for (const Case& c : lantern) {
        SCOPED_TRACE(c.name);
        FF::PsdKeptBlocks blocks = sound;
        blocks.rect = c.rect;
        const DocumentData::ptr_t document(new DocumentData(*loaded.document));
        Layer::ptr_t& layer = document->FindLayerRW(id);
        layer.Detach();
        layer->SetBlocksFileRecord(FF::KeepPsdBlocks(blocks));
        QStringList told;
        const QByteArray save = psdTold(document, told);
        check(c, told, save, "frame 1");
        // The work follows the rectangle written: at most nine pages.
        EXPECT_LE(save.size(), intactSize + 9 * 9 * 14 * 4 * 2);
        const Pelor::IRect box = c.kept ? c.rect : Pelor::IRect(0, 0, 9, 14);
        expected.push_back(std::to_string(box.left) + " " + std::to_string(box.top) + " " +
                           std::to_string(box.right) + " " + std::to_string(box.bottom));
    }
    // The shared fault file: the first layer's rectangle a million a side.
    {
        const Native::LoadReport fault = Native::loadReporting(faultBytes("pelor_kept_rect_1e6_square_save_unbounded.pelor"));
        ASSERT_TRUE(fault.ok) << fault.error.toStdString();
        QStringList told;
        const QByteArray save = psdTold(fault.document, told);
        check(lantern[3], told, save, "frame 1");
        EXPECT_LE(save.size(), 2 * intactSize);
        expected.push_back("0 0 9 14");
    }
    // A page of 20,000 x 2, its one layer's rectangle grown to the format's
    // 30,000 a side, and a pixel more.
    const Case wide[] = {
        {"the format's side", Pelor::IRect(-5000, 0, 25000, 2), true},
        {"a pixel past the format's side", Pelor::IRect(-5001, 0, 25000, 2), false},
    };
    for (const Case& c : wide) {
        SCOPED_TRACE(c.name);
        const DocumentData::ptr_t document(new DocumentData());
        document->SetChannels(0x201C);
        document->SetColorType(Pelor::DataStorage::ElementType::UInt8);
        document->SetSize(Pelor::ISize(20000, 2));
        auto* raster = new Pelor::Document::RasterLayer();
        Layer::ptr_t layer(raster);
        raster->SetName(QStringLiteral("wide"));
        raster->SetPlane(Native::patternPlane(0x201C, Pelor::DataStorage::ElementType::UInt8, Pelor::ISize(20000, 2), 3));
        raster->SetChannels(0x201C);
        raster->SetCombiner(Pelor::Document::LayerCombiner::ptr_t(new Pelor::Document::LayerCombiner()));
        FF::PsdKeptBlocks blocks;
        blocks.hasRect = true;
        blocks.rect = c.rect;
        raster->SetBlocksFileRecord(FF::KeepPsdBlocks(blocks));
        document->AddLayer(layer, 0, 0, 1);
        QStringList told;
        const QByteArray save = psdTold(document, told);
        check(c, told, save, "wide");
        const Pelor::IRect box = c.kept ? c.rect : Pelor::IRect(0, 0, 20000, 2);
        expected.push_back(std::to_string(box.left) + " " + std::to_string(box.top) + " " +
                           std::to_string(box.right) + " " + std::to_string(box.bottom));
    }
    if (!Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    QTemporaryDir dir;
    QStringList paths;
    for (size_t k = 0; k < saves.size(); ++k)
        paths << Psd::writeTemp(dir, ("box" + std::to_string(k) + ".psd").c_str(), saves[k]);
    QByteArray out;
    ASSERT_TRUE(Psd::runPsdPython(QString::fromLatin1(kLayerBoxes), paths, &out));
    std::vector<std::string> boxes;
    std::string file;
    for (const QByteArray& l : out.split('\n')) {
        if (l == "end") {
            boxes.push_back(file);
            file.clear();
        } else if (l.startsWith("frame 1 ")) {
            file = l.mid(8).toStdString();
        } else if (l.startsWith("wide ")) {
            file = l.mid(5).toStdString();
        }
    }
    EXPECT_EQ(boxes, expected);
}

// psd-tools' reading of every layer's mask parameters, a line per layer:
// the name, then the user mask's density and feather and the vector mask's
// ('-' for a value not stored); "end" after each file.
const char* const kMaskParameters = R"(from psd_tools import PSDImage
KEYS = ('user_mask_density', 'user_mask_feather', 'vector_mask_density', 'vector_mask_feather')
for path in sys.argv[1:]:
    for l in PSDImage.open(path).descendants():
        md = l._record.mask_data
        p = md.parameters if md is not None else None
        print(l.name, *['-' if getattr(p, k, None) is None else '%g' % getattr(p, k) for k in KEYS])
    print('end')
)";

// The mask densities and feathers of the editor's files (of user and vector
// masks, beside a real user mask or not, on shapes, raster layers and a
// group), which are not drawn here, are kept with their layers and written
// again: psd-tools reads from a direct PSD save, and from one made through
// the native format (block 0x7F000A), the parameters it reads from the file.
TEST(NativeKeptRecords, MaskParametersGoThroughTheNativeFormatIntoAPsdSave)
{
    if (!Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the parameters";
    QTemporaryDir dir;
    QStringList paths;
    for (const char* name : {"psd-editor/layer_mask_data.psd", "psd-peers/mask-density-layervectormask.psd.gz",
                             "psd-peers/passthrough_vector_mask.psd.gz"}) {
        SCOPED_TRACE(name);
        const QByteArray original = Psd::testDataBytes(name);
        const Psd::LoadedDocument first = Psd::loadDocument(original, false);
        ASSERT_TRUE(first.ok) << first.error.toStdString();
        const Native::LoadReport native = Native::loadReporting(nativeOf(first.document));
        ASSERT_TRUE(native.ok) << native.error.toStdString();
        EXPECT_TRUE(native.warnings.isEmpty()) << native.warnings.join(QLatin1Char('\n')).toStdString();
        const std::string stem = std::to_string(paths.size());
        paths << Psd::writeTemp(dir, (stem + "a.psd").c_str(), original)
              << Psd::writeTemp(dir, (stem + "b.psd").c_str(), psdOf(first.document))
              << Psd::writeTemp(dir, (stem + "c.psd").c_str(), psdOf(native.document));
    }
    QByteArray out;
    ASSERT_TRUE(Psd::runPsdPython(QString::fromLatin1(kMaskParameters), paths, &out));
    QList<QByteArray> readings{QByteArray()};
    for (const QByteArray& line : out.split('\n')) {
        if (line == "end")
            readings << QByteArray();
        else if (!line.isEmpty())
            readings.back() += line + '\n';
    }
    readings.removeLast();
    ASSERT_EQ(readings.size(), paths.size()) << out.toStdString();
    EXPECT_NE(readings[0].indexOf("\n4 191 3 - 2\n"), -1) << "the editor's file: " << readings[0].toStdString();
    for (int k = 0; k < readings.size(); k += 3) {
        SCOPED_TRACE(paths[k].toStdString());
        EXPECT_EQ(readings[k + 1].toStdString(), readings[k].toStdString()) << "saved directly";
        EXPECT_EQ(readings[k + 2].toStdString(), readings[k].toStdString()) << "saved through the native format";
    }
}

// Every set of mask parameters (each of the four values there or not) given
// to each masked layer of the editor's file goes into a PSD save that
// psd-tools opens and reads as our reader reads it back, without a warning:
// among them the user mask's and the vector mask's feathers alone, 17 bytes
// of parameters, whose mask data pad to the 36 bytes at which readers take a
// real user mask's fields.
TEST(NativeKeptRecords, EveryMaskParameterSetGoesIntoAPsdSaveAndBack)
{
    if (!Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the parameters";
    const Psd::LoadedDocument first = Psd::loadDocument(Psd::testDataBytes("psd-editor/layer_mask_data.psd"), false);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    QTemporaryDir dir;
    QStringList paths;
    QByteArray ours;
    const auto value = [](double v) { return v < 0 ? std::string("-") : QString::number(v, 'g').toStdString(); };
    for (const char* name : {"1", "2", "4"}) {
        for (int bits = 1; bits < 16; ++bits) {
            SCOPED_TRACE(std::string("layer ") + name + ", values " + std::to_string(bits));
            FF::PsdMaskParameters given;
            given.userDensity = bits & 1 ? 191 : -1;
            given.userFeather = bits & 2 ? 6.0 : -1;
            given.vectorDensity = bits & 4 ? 128 : -1;
            given.vectorFeather = bits & 8 ? 2.5 : -1;
            const DocumentData::ptr_t document(new DocumentData(*first.document));
            Layer::ptr_t& layer = document->FindLayerRW(layerIdNamed(*document->Root(), QString::fromLatin1(name)));
            ASSERT_TRUE(layer);
            layer.Detach();
            layer->SetMaskFileRecord(FF::KeepPsdMaskParameters(given));
            const QByteArray saved = psdOf(document);
            const Psd::LoadedDocument again = Psd::loadDocument(saved, false);
            ASSERT_TRUE(again.ok) << again.error.toStdString();
            EXPECT_TRUE(again.warnings.isEmpty()) << again.warnings.join(QLatin1Char('\n')).toStdString();
            const Layer::ptr_t& read = again.document->FindLayer(layerIdNamed(*again.document->Root(),
                                                                              QString::fromLatin1(name)));
            ASSERT_TRUE(read);
            FF::PsdMaskParameters back;
            QString why;
            if (!read->MaskFileRecord().IsEmpty()) {
                ASSERT_TRUE(FF::ReadKeptPsdMaskParameters(read->MaskFileRecord(), back, &why)) << why.toStdString();
            }
            // What comes back is what was given, of the masks the layer has.
            for (const auto& [got, was] : {std::pair{double(back.userDensity), double(given.userDensity)},
                                           {back.userFeather, given.userFeather},
                                           {double(back.vectorDensity), double(given.vectorDensity)},
                                           {back.vectorFeather, given.vectorFeather}})
                EXPECT_TRUE(got < 0 || got == was) << got << " for " << was;
            ours += QByteArray(name) + ' ' +
                    QByteArray::fromStdString(value(back.userDensity) + ' ' + value(back.userFeather) + ' ' +
                                              value(back.vectorDensity) + ' ' + value(back.vectorFeather)) +
                    '\n';
            paths << Psd::writeTemp(dir, (std::string(name) + "-" + std::to_string(bits) + ".psd").c_str(), saved);
        }
    }
    QByteArray out;
    ASSERT_TRUE(Psd::runPsdPython(QString::fromLatin1(kMaskParameters), paths, &out)) << out.toStdString();
    // psd-tools' line of the layer changed in each save, in the saves' order.
    QByteArray theirs;
    int save = 0;
    for (const QByteArray& line : out.split('\n')) {
        if (line == "end")
            ++save;
        else if (save < paths.size() && line.startsWith(ours.split('\n').value(save).left(2)))
            theirs += line + '\n';
    }
    ASSERT_EQ(save, paths.size()) << out.toStdString();
    EXPECT_EQ(theirs.toStdString(), ours.toStdString());
    EXPECT_NE(ours.indexOf("2 - 6 - 2.5\n"), -1) << "both feathers alone on layer 2";
}

// A mask record that does not check is left out: its block changed under
// the checksum, or of another layout with its checksum made anew, is read
// with damage naming the layer and the block; given to a layer directly, a
// PSD save writes the layer's masks without it and says so, naming the
// layer and the cause.
TEST(NativeKeptRecords, AMaskRecordThatDoesNotCheckIsLeftOut)
{
    const Psd::LoadedDocument first = Psd::loadDocument(Psd::testDataBytes("psd-peers/passthrough_vector_mask.psd.gz"),
                                                        false);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    constexpr uint32_t kMaskRecordId = 0x7F000A;
    const auto changed = [&](const std::function<void(QByteArray&)>& change) {
        Native::BlockTree tree = Native::blockTree(nativeOf(first.document));
        int found = 0;
        tree.forEach([&](Native::BlockTree& b) {
            if (Native::BlockTree* block = b.id == 0x800006 ? b.find(kMaskRecordId) : nullptr) {
                change(block->header);
                ++found;
            }
        });
        EXPECT_EQ(found, 1) << "the group's mask record";
        return tree.bytes();
    };
    const auto anew = [](QByteArray& block) {
        const QByteArray kept = block.mid(8);
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(kept.constData()), uInt(kept.size())));
        block = block.left(4) + Native::Bytes().u32(crc).raw(kept).data;
    };
    const QByteArray files[] = {
        changed([](QByteArray& block) { block[block.size() - 1] = char(block[block.size() - 1] ^ 0x10); }),
        changed([&](QByteArray& block) {
            block[8] = 3;
            anew(block);
        }),
    };
    const char* const words[] = {"fails its checksum", "layout 3"};
    for (size_t k = 0; k < std::size(files); ++k) {
        SCOPED_TRACE(words[k]);
        const Native::LoadReport loaded = Native::loadReporting(files[k]);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        ASSERT_EQ(loaded.warnings.size(), 1) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
        const std::string line = loaded.warnings.front().toStdString();
        EXPECT_NE(line.find("the layer \"Group 1\""), std::string::npos) << line;
        EXPECT_NE(line.find("block 0x7f000a at byte"), std::string::npos) << line;
        EXPECT_NE(line.find(words[k]), std::string::npos) << line;
    }

    const DocumentData::ptr_t document(new DocumentData(*first.document));
    Layer::ptr_t& group = document->FindLayerRW(layerIdNamed(*document->Root(), QStringLiteral("Group 1")));
    ASSERT_TRUE(group);
    group.Detach();
    Pelor::Document::KeptFileRecord record = group->MaskFileRecord();
    ASSERT_FALSE(record.IsEmpty());
    record.bytes[1] = char(0x30);
    group->SetMaskFileRecord(record);
    FF::FileFormatPSD psd;
    Pelor::SharedPtr<FF::FileSaveOptionsPSD> options(new FF::FileSaveOptionsPSD(
        &psd, 2, document->ColorType(), psd.Capabilities(), 0, QStringLiteral("PsdTest"), 1, false));
    options->SetUsedLayers(true);
    NamedDocumentList list = Psd::documentList(document);
    psd.PrepareDocumentForSave(FF::FileSaveOptionsPtr(options.get()), list, Pelor::Document::CompositeDocuments(list));
    ASSERT_TRUE(beyondToldLosses(psd.m_warnings).isEmpty()) << psd.m_warnings.join(QLatin1Char('\n')).toStdString();
    const QStringList warnings = recordLosses(psd.m_warnings);
    ASSERT_EQ(warnings.size(), 1) << psd.m_warnings.join(QLatin1Char('\n')).toStdString();
    const std::string line = warnings.front().toStdString();
    EXPECT_EQ(line.find("layer 'Group 1': the mask parameters it was read with are not kept, as they do not check ("),
              0u)
        << line;
    EXPECT_NE(line.find("0x30"), std::string::npos) << line;
}


// Where a kept record lies with its layer (KeptFileRecord): the record of a
// fill or an artboard, a shapes layer's, the mask record, the blocks record.
enum class Held { File, Shapes, Mask, Blocks };

Pelor::Document::KeptFileRecord heldRecord(const Layer& layer, Held held)
{
    if (held == Held::Mask)
        return layer.MaskFileRecord();
    if (held == Held::Blocks)
        return layer.BlocksFileRecord();
    if (const auto* shapes = qobject_cast<const Pelor::Document::ShapesLayer*>(&layer))
        return held == Held::Shapes && shapes->Data() ? shapes->Data()->fileRecord : Pelor::Document::KeptFileRecord();
    if (const auto* raster = qobject_cast<const Pelor::Document::RasterLayer*>(&layer))
        return raster->GetFileRecord();
    if (const auto* group = qobject_cast<const Pelor::Document::LayerGroup*>(&layer))
        return group->GetFileRecord();
    return Pelor::Document::KeptFileRecord();
}

void setHeldRecord(Layer& layer, Held held, const Pelor::Document::KeptFileRecord& record)
{
    if (held == Held::Mask)
        layer.SetMaskFileRecord(record);
    else if (held == Held::Blocks)
        layer.SetBlocksFileRecord(record);
    else if (auto* shapes = qobject_cast<Pelor::Document::ShapesLayer*>(&layer))
        shapes->GetDataRW().Detach()->fileRecord = record;
    else if (auto* raster = qobject_cast<Pelor::Document::RasterLayer*>(&layer))
        raster->SetFileRecord(record);
    else if (auto* group = qobject_cast<Pelor::Document::LayerGroup*>(&layer))
        group->SetFileRecord(record);
}

// Appends the byte to the fill block a kept fill or artboard record holds,
// its length (the record's word at byte 20) counting it.
void appendToFillBlock(QByteArray& record, char byte)
{
    record.append(byte);
    const uint32_t length = uint32_t(record.size() - 24);
    for (int k = 0; k < 4; ++k)
        record[20 + k] = char(uint8_t(length >> (24 - 8 * k)));
}

struct DropCase {
    const char* name;
    const char* fixture;
    const char* layer;
    Held held;
    // Changes the record as read so that it does not check.
    std::function<void(QByteArray&)> change;
    // The check's cause, and what the native save calls the record.
    const char* cause;
    const char* record;
};

void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

const DropCase kDrops[] = {
    {"a colour fill's shape record", "psd-editor/vector-mask2.psd", "Rectangle 1", Held::Shapes,
     [](QByteArray& k) { k.replace(8, 4, "PtFl"); },
     "the shape record's fill key is 'PtFl', not 'SoCo', 'GdFl' or 'vscg'",
     "the PSD shape record it was read from is"},
    {"a gradient fill's shape record", "psd-editor/vector-mask2.psd", "Gradient Fill 1", Held::Shapes,
     [](QByteArray& k) { k[0] = 2; }, "the record's layout is 2; this reader knows 1",
     "the PSD shape record it was read from is"},
    {"a stroke content's shape record", "psd-editor/vector-mask2.psd", "Rounded Rectangle 1", Held::Shapes,
     [](QByteArray& k) { k.replace(12, 4, "abcd"); },
     "the record's vector-mask key is 'abcd', not 'vmsk' or 'vsms'", "the PSD shape record it was read from is"},
    {"a pattern fill's record of pixels", "psd-editor/vector-mask2.psd", "Shape 2", Held::File,
     [](QByteArray& k) { k[7] = 4; }, "the record's bits 0x4 hold bits past 0x3",
     "the PSD fill record it was read from is"},
    {"an artboard's record", "psd-peers/artboard.psd", "Group 1", Held::File, [](QByteArray& k) { k[6] = 1; },
     "the artboard record gives a layer's keys, flags or bits", "the PSD artboard record it was read from is"},
    // The kept fill block by the descriptor's whole grammar: a byte other
    // than padding after it.
    {"an artboard's block with a byte after its descriptor and its two of padding", "psd-peers/artboard.psd", "Group 1", Held::File,
     [](QByteArray& k) { appendToFillBlock(k, '\x01'); },
     "the record's block 'artb': 3 bytes of other than padding follow its descriptor",
     "the PSD artboard record it was read from is"},
    {"a pattern fill's block with a byte after its descriptor", "psd-editor/vector-mask2.psd", "Shape 2", Held::File,
     [](QByteArray& k) { appendToFillBlock(k, '\x01'); },
     "the record's fill block 'PtFl': 1 byte of other than padding follow its descriptor",
     "the PSD fill record it was read from is"},
    {"a mask record", "psd-peers/passthrough_vector_mask.psd.gz", "Group 1", Held::Mask,
     [](QByteArray& k) { k[0] = 3; },
     "its layout 3 is not the mask parameters' (1) nor that of the parameters with inverted masks (2)",
     "the PSD mask parameters it was read with are"},
    {"a blocks record", "psd-editor/vector-mask2.psd", "Rectangle 1", Held::Blocks, [](QByteArray& k) { k[0] = 2; },
     "the blocks record's layout is 2; this reader knows 1", "the PSD blocks it was read with are"},
};

// The PSD save's line for a record of the kind that does not check.
std::string psdDropLine(const DropCase& c)
{
    const std::string layer = std::string("layer '") + c.layer + "': ";
    switch (c.held) {
    case Held::Mask:
        return layer + "the mask parameters it was read with are not kept, as they do not check (" + c.cause + ")";
    case Held::Blocks:
        return layer + "the blocks it was read with are not kept, as they do not check (" + c.cause +
               "); the layer is saved from its data";
    default:
        return layer + "the record it was read from is not kept, as it does not check (" + c.cause +
               "); the layer is saved from its data";
    }
}

// A kept record of every kind, as a PSD read keeps it, goes through a native
// save and a PSD save without a word, and reads back from the native file as
// it was. Made so that it does not check, each save tells it, naming the
// layer and the check's cause: the native save in its list of what it
// leaves out (before, it wrote no record and said nothing, and the layer
// read back without it: a fill saved to PSD as pixels), and the native file
// it writes reads back without damage and without the record.
TEST(NativeKeptRecords, ASaveTellsEveryKeptRecordItLeavesOut)
{
    for (const DropCase& c : kDrops) {
        SCOPED_TRACE(c.name);
        const Psd::LoadedDocument first = Psd::loadDocument(Psd::testDataBytes(c.fixture), false);
        ASSERT_TRUE(first.ok) << first.error.toStdString();
        const uint32_t id = layerIdNamed(*first.document->Root(), QString::fromLatin1(c.layer));
        ASSERT_NE(id, 0u);
        const Pelor::Document::KeptFileRecord sound = heldRecord(*first.document->FindLayer(id), c.held);
        ASSERT_TRUE(sound.IsOf(FF::kPsdRecordTag)) << "the record as read";

        // Sound: kept silently by both saves, and read back as it was.
        NamedDocumentList list = Psd::documentList(first.document);
        QStringList told;
        const QByteArray native = Native::saveDocuments(list, Pelor::Document::CompositeDocuments(list), 2, false, &told);
        EXPECT_TRUE(recordLosses(told).isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
        const Native::LoadReport back = Native::loadReporting(native);
        ASSERT_TRUE(back.ok && back.document) << back.error.toStdString();
        EXPECT_TRUE(back.warnings.isEmpty()) << back.warnings.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(back.document->FindLayer(id));
        EXPECT_EQ(heldRecord(*back.document->FindLayer(id), c.held), sound);
        told.clear();
        Psd::saveDocument(first.document, Pelor::Document::CompositeDocuments(list), 1, false, false, false, &told);
        EXPECT_TRUE(recordLosses(told).isEmpty()) << told.join(QLatin1Char('\n')).toStdString();

        // Made not to check.
        Pelor::Document::KeptFileRecord broken = sound;
        c.change(broken.bytes);
        const DocumentData::ptr_t document(new DocumentData(*first.document));
        Layer::ptr_t& layer = document->FindLayerRW(id);
        layer.Detach();
        setHeldRecord(*layer, c.held, broken);
        ASSERT_EQ(heldRecord(*document->FindLayer(id), c.held), broken);
        NamedDocumentList changed = Psd::documentList(document);
        told.clear();
        const QByteArray saved =
            Native::saveDocuments(changed, Pelor::Document::CompositeDocuments(changed), 2, false, &told);
        const std::string verb = c.held == Held::Mask || c.held == Held::Blocks ? "they do" : "it does";
        const std::string expected = std::string("layer '") + c.layer + "': " + c.record + " not kept, as " + verb +
                                     " not check (" + c.cause + "); a PSD save writes the layer from its data";
        const QStringList nativeLosses = recordLosses(told);
        ASSERT_EQ(nativeLosses.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(nativeLosses.front().toStdString(), expected);
        const Native::LoadReport read = Native::loadReporting(saved);
        ASSERT_TRUE(read.ok && read.document) << read.error.toStdString();
        EXPECT_TRUE(read.warnings.isEmpty()) << read.warnings.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(read.document->FindLayer(id));
        EXPECT_TRUE(heldRecord(*read.document->FindLayer(id), c.held).IsEmpty());

        told.clear();
        Psd::saveDocument(document, Pelor::Document::CompositeDocuments(changed), 1, false, false, false, &told);
        const QStringList psdLosses = recordLosses(told);
        ASSERT_EQ(psdLosses.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(psdLosses.front().toStdString(), psdDropLine(c));
    }
}


// A PSD whose vector masks' flag words hold a bit past the three the format
// defines (0x100 here): the PSD read keeps each shape record with the three
// (inverted, not linked, disabled), so that it checks. Before, the record
// kept the whole word, which its own check refused: the native save left it
// out and the PSD save wrote every shape as pixels. Now neither save tells a
// record left out, and psd-tools reads the PSD save's shapes as the shapes,
// fills and mask flags it reads in the original.
TEST(NativeKeptRecords, ShapeRecordsReadWithUndefinedMaskFlagsAreKept)
{
    const QByteArray original = Psd::editorBytes("vector-mask2");
    QByteArray file = original;
    int marked = 0;
    for (int at = file.indexOf("8BIMvmsk"); at >= 0; at = file.indexOf("8BIMvmsk", at + 8)) {
        ASSERT_LT(at + 20, file.size());
        file[at + 18] = char(uint8_t(file[at + 18]) | 0x01);
        ++marked;
    }
    ASSERT_GT(marked, 2);
    const Psd::LoadedDocument first = Psd::loadDocument(file, false);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    for (const char* name : {"Rectangle 1", "Gradient Fill 1", "Ellipse 1"}) {
        SCOPED_TRACE(name);
        const Layer::ptr_t layer =
            first.document->FindLayer(layerIdNamed(*first.document->Root(), QString::fromLatin1(name)));
        ASSERT_TRUE(layer);
        FF::PsdKeptRecord record;
        QString why;
        EXPECT_TRUE(FF::ReadPsdKeptRecord(heldRecord(*layer, Held::Shapes), record, &why)) << why.toStdString();
    }
    NamedDocumentList list = Psd::documentList(first.document);
    QStringList told;
    Native::saveDocuments(list, Pelor::Document::CompositeDocuments(list), 2, false, &told);
    EXPECT_TRUE(recordLosses(told).isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
    told.clear();
    const QByteArray saved =
        Psd::saveDocument(first.document, Pelor::Document::CompositeDocuments(list), 1, false, false, false, &told);
    EXPECT_TRUE(recordLosses(told).isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
    if (!Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the save";
    const std::vector<PsdReading> readings = psdReadings({original, saved});
    ASSERT_EQ(readings.size(), 2u);
    for (const char* name : {"Rectangle 1", "Gradient Fill 1", "Ellipse 1"}) {
        SCOPED_TRACE(name);
        const PsdLayer* was = layerNamed(readings[0], QString::fromLatin1(name));
        const PsdLayer* is = layerNamed(readings[1], QString::fromLatin1(name));
        ASSERT_TRUE(was && is);
        EXPECT_EQ(is->kind.toStdString(), was->kind.toStdString());
        EXPECT_EQ(is->fill.toStdString(), was->fill.toStdString());
        EXPECT_EQ(is->mask.toStdString(), was->mask.toStdString());
        EXPECT_EQ(is->maskFlags, was->maskFlags);
    }
}

} // namespace NativeKeptRecordsTestFile
