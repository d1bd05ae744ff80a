// What other readers read of our PSD saves.
//  - The merged image of a picture with transparency is stored matted on
//    white in every mode and depth written (psd-tools' raw channels against
//    the matte computed here in double precision), so that ImageMagick and
//    psd-tools give the picture back; our reader undoes the matte.
//  - Every tagged block of a layer record has an even length (a walker of
//    the format written in Python, independent of our reader).
//  - A vector mask beside pixels outside its shape, and a group's, is also
//    written rendered into the user mask channel, as the editor writes it;
//    pixels within the shape get none.
//  - Stroke widths keep their fractions and are drawn with their coverage,
//    through the native format too.
//  - An artboard clips its content to its rectangle; knockout is kept.
//  - A table of files other readers read as they read the originals.

#include "tests/fileformat/psd/PsdCorpusSaves.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "datastorage/paths/VPaths.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/ui/ShapesLayerUI.h"
#include "document/workspace/DocumentComposite.h"
#include "fileformat/core/FileSaveOptionsPSD.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace PsdPeersTestFile {

namespace {

using Pelor::ISize;
using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Psd;

// A flat picture saved as PSD or PSB with its alpha.
QByteArray savePlane(const PixelPlane& plane, int model, uint16_t version)
{
    FileFormatPSD psd;
    FileFormatPSB psb;
    FileFormatPSD& format = version == 2 ? psb : psd;
    Pelor::SharedPtr<FileSaveOptionsPSD> options(new FileSaveOptionsPSD(
        &format, model, plane.colorType(), format.Capabilities(), 0, QStringLiteral("PsdTest"), version, false));
    options->SetUsedAlpha(true);
    format.SetPlaneForSave(FileSaveOptionsPtr(options.get()), plane, {}, {});
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    options->m_device = &out;
    EXPECT_TRUE(format.Save(FileSaveOptionsPtr(options.get()), nullptr)) << format.m_error.toStdString();
    return bytes;
}

// psd-tools' raw channels of each file's merged image, one run for all:
// the bytes as stored (16-bit and 32-bit values big-endian); empty on
// failure.
std::vector<QByteArray> psdToolsMergedChannels(const std::vector<QByteArray>& files)
{
    QTemporaryDir dir;
    QStringList paths;
    for (size_t k = 0; k < files.size(); ++k)
        paths << writeTemp(dir, ("merged" + std::to_string(k) + ".psd").c_str(), files[k]);
    QByteArray out;
    if (!runPsdPython(QStringLiteral("import base64\n"
                                     "from psd_tools.psd import PSD\n"
                                     "for path in sys.argv[1:]:\n"
                                     "    p = PSD.read(open(path, 'rb'))\n"
                                     "    print(base64.b64encode(b''.join(p.image_data.get_data(p.header))).decode())\n"),
                      paths, &out))
        return {};
    std::vector<QByteArray> merged;
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            merged.push_back(QByteArray::fromBase64(line));
    return merged.size() == files.size() ? merged : std::vector<QByteArray>();
}

struct MatteCase {
    const char* name;
    uint32_t channels;
    int model;
    int type;
};

const MatteCase kMatteCases[] = {
    {"gray8", 0x2002, 1, -1}, {"gray16", 0x2002, 1, -2}, {"gray32", 0x2002, 1, -3},
    {"rgb8", 0x201C, 2, -1},  {"rgb16", 0x201C, 2, -2},  {"rgb32", 0x201C, 2, -3},
    {"cmyk8", 0x21E0, 3, -1}, {"cmyk16", 0x21E0, 3, -2}, {"lab8", 0x2E00, 4, -1},
    {"lab16", 0x2E00, 4, -2},
};

constexpr ISize kMatteSize(23, 7);

// A sample of the file (as stored) as a fraction of its range.
double storedSample(const QByteArray& data, int type, size_t index)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    switch (type) {
    case -1: return p[index] / 255.0;
    case -2: return (p[2 * index] << 8 | p[2 * index + 1]) / 65535.0;
    default: {
        const uint32_t bits = uint32_t(p[4 * index]) << 24 | uint32_t(p[4 * index + 1]) << 16 |
                              uint32_t(p[4 * index + 2]) << 8 | p[4 * index + 3];
        float f = 0;
        std::memcpy(&f, &bits, 4);
        return double(f);
    }
    }
}

// The plane's samples of one channel as fractions of the range.
std::vector<double> planeFractions(const PixelPlane& plane, int id)
{
    const Pelor::DataStorage::DataChannel& channel = *plane.channel(id);
    const size_t n = size_t(plane.width()) * size_t(plane.height());
    std::vector<double> out(n);
    const std::vector<uint8_t> bytes = Pelor::Test::Native::elementsOf(channel);
    for (size_t i = 0; i < n; ++i) {
        switch (channel.elementType()) {
        case -1: out[i] = bytes[i] / 255.0; break;
        case -2: out[i] = reinterpret_cast<const uint16_t*>(bytes.data())[i] / 65535.0; break;
        default: out[i] = double(reinterpret_cast<const float*>(bytes.data())[i]); break;
        }
    }
    return out;
}

// Saved as PSD and PSB, the colours of every mode and depth are stored
// matted on white by the alpha (white: the top of the range in grey, RGB
// and Lab's lightness, its middle for Lab's a and b, no ink in CMYK, whose
// channels the format stores inverted); the alpha as it is. Read back, the
// picture over white is the source's within the matte's rounding, and the
// alpha is exact.
TEST(PsdMergedImage, IsStoredMattedOnWhiteInEveryModeAndReadBackUnmatted)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the stored channels";
    std::vector<QByteArray> files;
    std::vector<PixelPlane::ptr_t> planes;
    for (const MatteCase& c : kMatteCases) {
        planes.push_back(Pelor::Test::Native::patternPlane(c.channels, c.type, kMatteSize, 17));
        for (const uint16_t version : {1, 2})
            files.push_back(savePlane(*planes.back(), c.model, version));
    }
    const std::vector<QByteArray> merged = psdToolsMergedChannels(files);
    ASSERT_EQ(merged.size(), files.size()) << "psd-tools failed";
    const size_t n = size_t(kMatteSize.area());
    for (size_t k = 0; k < std::size(kMatteCases); ++k) {
        const MatteCase& c = kMatteCases[k];
        SCOPED_TRACE(c.name);
        const PixelPlane& plane = *planes[k];
        std::vector<int> ids;
        for (int id = 1; id <= 12; ++id)
            if (c.channels & (1u << id))
                ids.push_back(id);
        const std::vector<double> alpha = planeFractions(plane, kPsdAlphaId);
        const double level = c.type == -1 ? 1.0 / 255 : c.type == -2 ? 1.0 / 65535 : 1e-6;
        for (size_t v = 0; v < 2; ++v) {
            SCOPED_TRACE(v ? "PSB" : "PSD");
            const QByteArray& stored = merged[2 * k + v];
            const int size = c.type == -1 ? 1 : c.type == -2 ? 2 : 4;
            ASSERT_EQ(size_t(stored.size()), n * (ids.size() + 1) * size_t(size));
            for (size_t ch = 0; ch < ids.size(); ++ch) {
                const std::vector<double> colour = planeFractions(plane, ids[ch]);
                const double white = c.model == 3 ? 0.0 : c.model == 4 && ch > 0 ? 128.0 / 255 : 1.0;
                for (size_t i = 0; i < n; ++i) {
                    double expected = colour[i] * alpha[i] + white * (1 - alpha[i]);
                    if (c.model == 4 && ch > 0 && c.type == -2)
                        expected = (colour[i] * 65535 * alpha[i] + 32768 * (1 - alpha[i])) / 65535;
                    if (c.model == 3)
                        expected = 1 - expected;
                    ASSERT_NEAR(storedSample(stored, c.type, ch * n + i), expected, level * 0.5 + 1e-9)
                        << "channel " << ch << ", pixel " << i;
                }
            }
            for (size_t i = 0; i < n; ++i)
                ASSERT_NEAR(storedSample(stored, c.type, ids.size() * n + i), alpha[i], 1e-9) << "alpha " << i;
            const Loaded back = loadBytes(files[2 * k + v]);
            ASSERT_TRUE(back.ok) << back.error.toStdString();
            EXPECT_EQ(planeFractions(back.plane, kPsdAlphaId), alpha);
            for (size_t ch = 0; ch < ids.size(); ++ch) {
                const std::vector<double> was = planeFractions(plane, ids[ch]), is = planeFractions(back.plane, ids[ch]);
                const double white = c.model == 3 ? 0.0 : c.model == 4 && ch > 0 ? 128.0 / 255 : 1.0;
                for (size_t i = 0; i < n; ++i)
                    EXPECT_NEAR(is[i] * alpha[i] + white * (1 - alpha[i]), was[i] * alpha[i] + white * (1 - alpha[i]),
                                level * 1.01)
                        << "channel " << ch << ", pixel " << i;
            }
        }
    }
}

// ImageMagick, which undoes the matte of RGB merged images, reads the
// picture back from our saves at 8 and 16 bits.
TEST(PsdMergedImage, ImageMagickReadsThePictureBack)
{
    if (!haveMagick())
        GTEST_SKIP() << "ImageMagick is needed";
    QTemporaryDir dir;
    for (const int type : {-1, -2}) {
        SCOPED_TRACE(type == -1 ? "8 bits" : "16 bits");
        const PixelPlane::ptr_t plane = Pelor::Test::Native::patternPlane(0x201C, type, kMatteSize, 5);
        const QString path = writeTemp(dir, "rgba.psd", savePlane(*plane, 2, 1));
        const QByteArray read = magickSamples(path + QStringLiteral("[0]"), "rgba", 16);
        ASSERT_EQ(size_t(read.size()), size_t(kMatteSize.area()) * 8);
        std::vector<float> theirs;
        for (int i = 0; i + 1 < read.size(); i += 2)
            theirs.push_back((uint8_t(read[i]) << 8 | uint8_t(read[i + 1])) / 65535.0f);
        EXPECT_LE(maxDifferenceOverWhite(theirs, rgbaFloats(*plane)), (type == -1 ? 1.0 / 255 : 2.0 / 65535) * 1.01);
    }
}

// The tagged blocks of every layer record, walked from the format's layout
// (PSD and PSB, the records of 8-bit files and those of "Lr16" and "Lr32"):
// walk(path) gives the blocks whose length is odd ("key length") and the
// count of blocks walked; a block that is not where the one before it
// ends fails it. Given a list, walk appends to it each record's Pascal
// name and its blocks (key, body), in file order.
const char* const kBlockWalker = R"(import struct
def walk(path, bodies=None):
    d = open(path, 'rb').read()
    psb = struct.unpack('>H', d[4:6])[0] == 2
    def u(fmt, at):
        return struct.unpack_from('>' + fmt, d, at)[0]
    wide = 'Q' if psb else 'I'
    at = 26
    at += 4 + u('I', at)
    at += 4 + u('I', at)
    end = at + (8 if psb else 4) + u(wide, at)
    at += 8 if psb else 4
    odd, blocks = [], 0
    def records(at, stop):
        nonlocal blocks
        count = abs(struct.unpack_from('>h', d, at)[0])
        at += 2
        for r in range(count):
            at += 16
            channels = u('H', at)
            at += 2 + channels * (10 if psb else 6) + 12
            extra = u('I', at)
            at += 4
            rec_end = at + extra
            at += 4 + u('I', at)
            at += 4 + u('I', at)
            record = (d[at + 1:at + 1 + d[at]], [])
            at += (d[at] + 4) & ~3
            while at < rec_end:
                assert d[at:at + 4] in (b'8BIM', b'8B64'), 'no block at %d' % at
                key = d[at + 4:at + 8].decode('latin-1')
                length = u('I', at + 8)
                if length % 2:
                    odd.append('%s %d' % (key, length))
                blocks += 1
                record[1].append((key, d[at + 12:at + 12 + length]))
                at += 12 + length
            if bodies is not None:
                bodies.append(record)
            assert at == rec_end, 'blocks pass their record'
    info = u(wide, at)
    if info:
        records(at + (8 if psb else 4), at + info)
    at += (8 if psb else 4) + info
    at += 4 + u('I', at)
    while at + 12 <= end:
        key = d[at + 4:at + 8]
        length = u('Q' if psb and key in (b'Lr16', b'Lr32') else 'I', at + 8)
        body = at + 8 + (8 if psb and key in (b'Lr16', b'Lr32') else 4)
        if key in (b'Lr16', b'Lr32'):
            records(body, body + length)
        at = body + ((length + 3) & ~3)
    return odd, blocks
)";

// Saved again, the editor's files whose fill, gradient, effects and stroke
// blocks have odd lengths as we write them (and their 16-bit saves, and a
// PSB) give records whose every block has an even length, so that readers
// stepping by padded lengths find every block.
TEST(PsdLayerBlocks, HaveEvenLengths)
{
    if (!havePsdTools())
        GTEST_SKIP() << "the system's python3 is needed to walk the blocks";
    std::vector<QByteArray> saves;
    for (const char* name : {"vector-mask2", "4x4_8bit_rgb", "masks3", "4x4_16bit_rgb", "shape-layer",
                             "double-stroke-effects"}) {
        const LoadedDocument loaded = loadDocument(editorBytes(name), false);
        ASSERT_TRUE(loaded.ok) << name << ": " << loaded.error.toStdString();
        NamedDocumentList list = documentList(loaded.document);
        for (const uint16_t version : {1, 2})
            saves.push_back(saveDocument(loaded.document, CompositeDocuments(list), version, false));
    }
    QTemporaryDir dir;
    QStringList paths;
    for (size_t k = 0; k < saves.size(); ++k)
        paths << writeTemp(dir, ("blocks" + std::to_string(k) + ".psd").c_str(), saves[k]);
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QString::fromLatin1(kBlockWalker) +
                                 QStringLiteral("for path in sys.argv[1:]:\n"
                                                "    odd, blocks = walk(path)\n"
                                                "    print(' '.join(odd + ['ok %d' % blocks]))\n"),
                             paths, &out));
    QStringList walked;
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            walked << QString::fromLatin1(line);
    ASSERT_EQ(walked.size(), int(saves.size())) << walked.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : walked) {
        EXPECT_TRUE(line.startsWith(QLatin1String("ok "))) << line.toStdString();
        EXPECT_GT(line.mid(3).toInt(), 0) << "no block walked";
    }
}

// The keys whose tagged blocks have a 64-bit length in a PSB: the format's
// list and those the editor writes so (as psd-tools and ag-psd read them).
const char* const kLongLengthKeys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2", "FEid",
                                       "FXid", "PxSD", "lnk3", "lnkE", "pths", "extd", "extn", "FELS", "artd", "cinf"};

// A made record: its blocks and its flags byte.
struct MadeRecord {
    QByteArray blocks;
    uint8_t flags = 8;
};

// A 4 x 4 RGB file, PSD (1) or PSB (2), of 2 x 2 layers whose Pascal names
// are "P" and whose records (bottom first) end in their blocks, at 8 bits
// in the layer information or, with `global` before them, at 16 bits in an
// "Lr16" block after the global blocks `global`.
QByteArray layersFile(uint16_t version, const std::vector<MadeRecord>& records, const QByteArray* global = nullptr)
{
    const bool psb = version == 2;
    const int bytes = global ? 2 : 1;
    const auto length = [psb](Bytes& b, uint64_t n) -> Bytes& { return psb ? b.u64(n) : b.u32(uint32_t(n)); };
    Bytes info;
    info.u16(uint16_t(records.size()));
    for (const MadeRecord& record : records) {
        info.u32(0).u32(0).u32(2).u32(2).u16(4);
        for (int id = -1; id < 3; ++id)
            length(info.u16(uint16_t(int16_t(id))), uint64_t(2 + 4 * bytes));
        const QByteArray extra = Bytes().u32(0).u32(0).u8(1).text("P").u16(0).raw(record.blocks).data;
        info.text("8BIMnorm").u8(255).u8(0).u8(record.flags).u8(0).u32(uint32_t(extra.size())).raw(extra);
    }
    for (size_t k = 0; k < records.size(); ++k)
        for (int id = -1; id < 3; ++id)
            info.u16(0).zeros(4 * bytes);
    while (info.size() % 4)
        info.u8(0);
    Bytes section;
    if (global) {
        length(section, 0).u32(0).raw(*global).text("8BIMLr16");
        length(section, uint64_t(info.size())).raw(info.data);
    } else {
        length(section, uint64_t(info.size())).raw(info.data).u32(0);
    }
    Bytes file = header(3, 4, 4, uint16_t(8 * bytes), 3, version);
    file.u32(0).u32(0);
    length(file, uint64_t(section.size())).raw(section.data);
    file.u16(0).zeros(3 * 16 * bytes);
    return file.data;
}

// The file of one such layer, of the flags 8.
QByteArray oneLayerFile(uint16_t version, const QByteArray& blocks, const QByteArray* global = nullptr)
{
    return layersFile(version, {{blocks, 8}}, global);
}

// A tagged block of the signature and key whose length field is 64-bit or
// 32-bit.
QByteArray signedBlock(const char* signature, const char* key, const QByteArray& body, bool wide)
{
    Bytes b;
    b.text(signature).text(key);
    wide ? b.u64(uint64_t(body.size())) : b.u32(uint32_t(body.size()));
    return b.raw(body).data;
}

// In a PSB the blocks of the keys with a 64-bit length have one, in a layer
// record and among the global blocks alike, whichever their signature; a
// block of another key signed "8B64" has either; in a PSD every length is
// 32-bit. A block
// of each key (the artboard body of our fixture, which every key's reader
// takes, or a body of its fixed size) read by its length leaves the record's Unicode name after it, and
// the "Lr16" layers after a global one, read with no word of damage (before,
// a PSB's length was read as 32-bit there but for the global blocks of the
// thirteen listed keys: the record's blocks after it were dropped, or the
// 16-bit layers silently lost).
TEST(PsdLayerBlocks, LengthsOfEveryKeyAreReadInTheirWidth)
{
    const QByteArray fixture = testDataBytes("psd-peers/artboard.psd");
    const int at = fixture.indexOf("8BIMartb");
    ASSERT_GE(at, 0);
    const QByteArray body = fixture.mid(at + 12, int(u32At(fixture, at + 8)));
    const QByteArray luni = Bytes().text("8BIMluni").u32(16).u32(6).u16('U').u16('n').u16('i').u16('c').u16('o')
                                .u16('d').data;
    struct Row {
        std::string key;
        const char* signature;
        uint16_t version;
        bool wide;
    };
    std::vector<Row> rows;
    for (const char* key : kLongLengthKeys)
        for (const char* signature : {"8BIM", "8B64"}) {
            rows.push_back({key, signature, 2, true});
            rows.push_back({key, signature, 1, false});
        }
    // Keys of 32-bit lengths: 64-bit in a PSB only when signed "8B64", as
    // ag-psd reads them, and 32-bit then too, as psd-tools reads them.
    for (const char* key : {"shmd", "lyvr", "fxrp", "Patt", "Txt2"}) {
        rows.push_back({key, "8BIM", 2, false});
        rows.push_back({key, "8B64", 2, true});
        rows.push_back({key, "8B64", 2, false});
        rows.push_back({key, "8B64", 1, false});
    }
    for (const Row& row : rows)
        for (const bool inGlobal : {false, true}) {
            // The global "Lr16" and "Txt2" blocks are read for what they
            // hold, not passed over.
            if (inGlobal && (row.key == "Lr16" || row.key == "Lr32" || row.key == "Txt2" || row.key == "Patt"))
                continue;
            const std::string name = row.key + " signed " + row.signature + (row.version == 2 ? " in a PSB" : " in a PSD") +
                                     (inGlobal ? ", global" : ", in the record");
            SCOPED_TRACE(name);
            // The version and the reference point in a body of their size
            // (one of another is damage, told).
            const QByteArray ownBody = row.key == "lyvr"   ? Bytes().u32(120).data
                                       : row.key == "fxrp" ? Bytes().zeros(16).data
                                                           : body;
            const QByteArray block = signedBlock(row.signature, row.key.c_str(), ownBody, row.wide);
            const QByteArray file = inGlobal ? oneLayerFile(row.version, luni, &block)
                                             : oneLayerFile(row.version, block + luni);
            const LoadedDocument loaded = loadDocument(file, false);
            ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
            EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
            const auto& top = loaded.document->Root()->Children();
            ASSERT_EQ(top.size(), 1u);
            EXPECT_EQ(top.front()->Name().toStdString(), "Unicod");
        }
}

// A tagged block of a signature other than "8BIM" and "8B64" (another
// signature of the editor's family, a typo of one, plain text) is passed
// over by its length, in a layer record and among the global blocks, in a
// PSD and a PSB, a key of a 64-bit length in a PSB too: the record's
// Unicode name after it, and the "Lr16" layers after a global one, are
// read, with one word naming the block (before, the record's blocks after
// it were dropped and the walk of the global blocks ended there, its
// 16-bit layers lost). Bytes that begin no block still end the walk.
TEST(PsdLayerBlocks, BlocksOfAnotherSignatureArePassedOverByTheirLength)
{
    const QByteArray luni = Bytes().text("8BIMluni").u32(16).u32(6).u16('U').u16('n').u16('i').u16('c').u16('o')
                                .u16('d').data;
    for (const char* signature : {"MeSa", "8BIX", "8b64", "PHUT", "abcd"})
        for (const auto& [key, longKey] : {std::pair{"shmd", false}, std::pair{"xxxx", false},
                                           std::pair{"Layr", true}, std::pair{"Alph", true}})
            for (const uint16_t version : {1, 2})
                for (const bool inGlobal : {false, true}) {
                    const bool wide = version == 2 && longKey;
                    const std::string name = std::string(key) + " signed " + signature +
                                             (version == 2 ? " in a PSB" : " in a PSD") +
                                             (inGlobal ? ", global" : ", in the record");
                    SCOPED_TRACE(name);
                    const QByteArray block = signedBlock(signature, key, QByteArray(12, 'z'), wide);
                    const QByteArray file = inGlobal ? oneLayerFile(version, luni, &block)
                                                     : oneLayerFile(version, block + luni);
                    const LoadedDocument loaded = loadDocument(file, false);
                    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
                    ASSERT_EQ(loaded.warnings.size(), 1) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
                    EXPECT_NE(loaded.warnings[0].indexOf(QStringLiteral("has the signature \"%1\", where the format "
                                                                        "has \"8BIM\" or \"8B64\" (its 12 bytes "
                                                                        "are passed over)")
                                                             .arg(QLatin1String(signature))),
                              -1)
                        << loaded.warnings[0].toStdString();
                    const auto& top = loaded.document->Root()->Children();
                    ASSERT_EQ(top.size(), 1u);
                    EXPECT_EQ(top.front()->Name().toStdString(), "Unicod");
                }
    // Bytes that are no block (a control character in the signature) end
    // the record's walk, told: the name after them is not found.
    const QByteArray junk = signedBlock("8B\x01M", "luni", QByteArray(12, 'z'), false);
    const LoadedDocument loaded = loadDocument(oneLayerFile(1, junk + luni), false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    ASSERT_EQ(loaded.warnings.size(), 1) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(loaded.warnings[0].indexOf(QLatin1String("no block begins after its name")), -1)
        << loaded.warnings[0].toStdString();
    ASSERT_EQ(loaded.document->Root()->Children().size(), 1u);
    EXPECT_EQ(loaded.document->Root()->Children().front()->Name().toStdString(), "P");
}

// A layer's artboard block of each key goes out with the length psd-tools
// reads: 64-bit for "artd" in a PSB, 32-bit otherwise; psd-tools reads each
// save's group as the artboard it was (before, "artd" went out with a
// 32-bit length in a PSB, which psd-tools read as 64-bit).
TEST(PsdLayerBlocks, ArtboardsOfEveryKeyAreSavedAsPsdToolsReadsThem)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    const QByteArray fixture = testDataBytes("psd-peers/artboard.psd");
    QTemporaryDir dir;
    QStringList paths, names;
    for (const char* key : {"artb", "artd", "abdd"}) {
        QByteArray original = fixture;
        original.replace("8BIMartb", QByteArray("8BIM") + key);
        const LoadedDocument loaded = loadDocument(original, false);
        ASSERT_TRUE(loaded.ok) << key << ": " << loaded.error.toStdString();
        NamedDocumentList list = documentList(loaded.document);
        for (const uint16_t version : {1, 2}) {
            names << QStringLiteral("%1 %2").arg(QLatin1String(key), version == 2 ? "PSB" : "PSD");
            paths << writeTemp(dir, (std::string(key) + (version == 2 ? ".psb" : ".psd")).c_str(),
                               saveDocument(loaded.document, CompositeDocuments(list), version, false));
        }
    }
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    try:\n"
                                            "        g = [l for l in PSDImage.open(path) if l.name == 'Group 1'][0]\n"
                                            "        keys = [k.value.decode() for k in g.tagged_blocks.keys()]\n"
                                            "        print(g.kind, [k for k in keys if k in ('artb', 'artd', 'abdd')], "
                                            "tuple(g.bbox) == (6, 4, 27, 22))\n"
                                            "    except Exception as e:\n"
                                            "        print('unread', type(e).__name__)\n"),
                             paths, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), names.size()) << out.toStdString();
    for (int k = 0; k < names.size(); ++k) {
        const std::string key = names[k].left(4).toStdString();
        EXPECT_EQ(lines[k].toStdString(), "artboard ['" + key + "'] True") << names[k].toStdString();
    }
}

// A layer's fill opacity ("iOpa") goes out as read at every value below
// full, PSD and PSB: psd-tools reads each save's value as the original's
// (none for full). Before, 253 and 254 of 255 went out as full.
TEST(PsdLayerBlocks, FillOpacityIsSavedAtEveryValue)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    QTemporaryDir dir;
    QStringList paths;
    const std::vector<int> values = {-1, 0, 1, 127, 128, 252, 253, 254, 255};
    for (const int value : values)
        for (const uint16_t version : {1, 2}) {
            const QByteArray blocks = value < 0 ? QByteArray() : signedBlock("8BIM", "iOpa", Bytes().u8(uint32_t(value))
                                                                                          .zeros(3).data, false);
            const std::string name = std::to_string(value) + (version == 2 ? ".psb" : ".psd");
            const LoadedDocument loaded = loadDocument(oneLayerFile(version, blocks), false);
            ASSERT_TRUE(loaded.ok) << name << ": " << loaded.error.toStdString();
            NamedDocumentList list = documentList(loaded.document);
            paths << writeTemp(dir, ("original" + name).c_str(), oneLayerFile(version, blocks))
                  << writeTemp(dir, name.c_str(), saveDocument(loaded.document, CompositeDocuments(list), version, false));
        }
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools.psd import PSD\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    with open(path, 'rb') as f:\n"
                                            "        r = PSD.read(f).layer_and_mask_information.layer_info"
                                            ".layer_records[0]\n"
                                            "    print(r.tagged_blocks.get_data(b'iOpa'))\n"),
                             paths, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), paths.size()) << out.toStdString();
    for (int k = 0; k < lines.size(); k += 2) {
        const std::string original = lines[k].toStdString();
        EXPECT_EQ(original, values[size_t(k / 4)] < 0 ? "None" : std::to_string(values[size_t(k / 4)]));
        // Full is written as no block, as the editor's layers have it.
        EXPECT_EQ(lines[k + 1].toStdString(), original == "255" ? "None" : original) << paths[k + 1].toStdString();
    }
}

// Opacity and fill opacity set here (not read from a file) go out as the
// nearest byte, both alike: psd-tools reads 50 % as 128, 30 % as 77; a fill
// within half a step of full is full (no block).
TEST(PsdLayerBlocks, OpacityAndFillOpacityAreSavedAsTheNearestByte)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    const struct {
        float value;
        const char* opacity;
        const char* fill;
    } rows[] = {{0.5f, "128", "128"}, {0.3f, "77", "77"}, {0.2f, "51", "51"},     {0.0f, "0", "0"},
                {0.999f, "255", "None"}, {0.997f, "254", "254"}, {1.0f, "255", "None"}};
    QTemporaryDir dir;
    QStringList paths;
    for (const auto& row : rows) {
        const LoadedDocument loaded = loadDocument(oneLayerFile(1, QByteArray()), false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        Layer::ptr_t& layer = loaded.document->FindLayerRW(loaded.document->Root()->Children().front()->Id());
        layer.Detach();
        LayerCombiner::ptr_t combiner(new LayerCombiner());
        combiner->SetOpacity(row.value);
        combiner->SetFillOpacity(row.value);
        layer->SetCombiner(combiner);
        NamedDocumentList list = documentList(loaded.document);
        paths << writeTemp(dir, (std::to_string(paths.size()) + ".psd").c_str(),
                           saveDocument(loaded.document, CompositeDocuments(list), 1, false));
    }
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools.psd import PSD\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    with open(path, 'rb') as f:\n"
                                            "        r = PSD.read(f).layer_and_mask_information.layer_info"
                                            ".layer_records[0]\n"
                                            "    print(r.opacity, r.tagged_blocks.get_data(b'iOpa'))\n"),
                             paths, &out));
    std::string expected;
    for (const auto& row : rows)
        expected += std::string(row.opacity) + " " + row.fill + "\n";
    EXPECT_EQ(out.toStdString(), expected);
}

// Whether clipped layers blend as a group ("clbl") goes out as read, off
// too, on pixel and shape layers and on a group, through PSD and PSB saves
// and through the native format: psd-tools reads each save's blocks as it
// reads the original's (before, a block of 0 was left out, which readers
// take for on). Without the block none is added.
TEST(PsdLayerBlocks, BlendingClippedLayersAsAGroupIsSavedAsRead)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    const QByteArray fixture = testDataBytes("psd-peers/knockout.psd");
    QTemporaryDir dir;
    QStringList paths;
    std::vector<std::string> names;
    // Each record with the block gets each state once over the variants:
    // 0 off, 1 on, 2 no block (its key one no reader knows).
    for (int variant = 0; variant < 3; ++variant) {
        QByteArray original = fixture;
        int state = variant;
        for (int at = original.indexOf("8BIMclbl"); at >= 0; at = original.indexOf("8BIMclbl", at + 12), ++state) {
            if (state % 3 == 0)
                original[at + 12] = '\0';
            else if (state % 3 == 2)
                original.replace(at + 4, 4, "xxxx");
        }
        const LoadedDocument loaded = loadDocument(original, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const DocumentData::ptr_t native = throughNative(loaded.document);
        ASSERT_TRUE(native);
        NamedDocumentList list = documentList(loaded.document), nativeList = documentList(native);
        const std::string v = std::to_string(variant);
        paths << writeTemp(dir, ("original" + v + ".psd").c_str(), original)
              << writeTemp(dir, ("saved" + v + ".psd").c_str(),
                           saveDocument(loaded.document, CompositeDocuments(list), 1, false))
              << writeTemp(dir, ("saved" + v + ".psb").c_str(),
                           saveDocument(loaded.document, CompositeDocuments(list), 2, false))
              << writeTemp(dir, ("native" + v + ".psd").c_str(),
                           saveDocument(native, CompositeDocuments(nativeList), 1, false));
        for (const char* how : {"original", "PSD", "PSB", "through the native format"})
            names.push_back("variant " + v + ", " + how);
    }
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools.psd import PSD\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    with open(path, 'rb') as f:\n"
                                            "        records = PSD.read(f).layer_and_mask_information.layer_info"
                                            ".layer_records\n"
                                            "    print(' '.join('%s=%s' % (r.name, r.tagged_blocks.get_data(b'clbl'))"
                                            " for r in records if r.name != '</Layer group>'))\n"),
                             paths, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(names.size())) << out.toStdString();
    for (size_t k = 0; k < names.size(); k += 4) {
        const std::string original = lines[int(k)].toStdString();
        EXPECT_NE(original.find("=0"), std::string::npos) << names[k] << ": " << original;
        for (size_t save = 1; save < 4; ++save)
            EXPECT_EQ(lines[int(k + save)].toStdString(), original) << names[k + save];
    }
}

// A vector mask beside pixels with alpha outside its shape goes out
// rendered into the user mask channel too, flagged as rendered from other
// data, as the editor writes it: beside a user mask the rendered mask is
// both masks at once and the user mask goes out as the real user mask; a
// group's always goes out rendered. psd-tools reads the flag, and the
// mask, laid on the page, is the one the editor stored in the original
// within its antialiasing; the real user mask has the original's rectangle
// and default colour (0, 0, 32, 8 and 255, which our reading widens to the
// page). Pixels that lie within the shape already (a
// shape's own edge, with a transparent margin or without) get no rendered
// mask, which readers would apply to their edge again. Our reader passes
// over a rendered mask: the save reads back as it was.
TEST(PsdRenderedVectorMask, IsWrittenWherePixelsLieOutsideTheShape)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the masks";
    struct Case {
        const char* file;
        const char* layer;
        // The editor's mask and ours rendered from the vector mask; how far
        // apart they lie on the page.
        bool editors;
        bool ours;
        double rmse;
        // How far the save reads back from the file on white: 0 (a pattern
        // fill goes out as its pixels under its vector mask, the mask's
        // partial coverage divided out of them, or the mask turned off where
        // the editor's edge is wider than ours).
        double readBack;
    };
    const Case cases[] = {
        {"psd-editor/vector-mask2.psd", "Color Fill 1", true, true, 0.02, 0},
        {"psd-peers/mask-density-layervectormask.psd.gz", "Layer 1", true, true, 0.005, 0},
        {"psd-peers/passthrough_vector_mask.psd.gz", "Group 1", true, true, 0.005, 0},
        {"psd-editor/layer_mask_data.psd", "1", true, false, 0, 0},
        {"psd-peers/path-operations__intersect-group.psd.gz", "Ellipse 1", false, false, 0, 0},
    };
    QTemporaryDir dir;
    QStringList args;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray original = testDataBytes(c.file);
        LoadedDocument loaded = loadDocument(original, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const PixelPlane composite = CompositeDocuments(loaded.list);
        const QByteArray saved = saveDocument(loaded.document, composite, 1, false);
        LoadedDocument back = loadDocument(saved, false);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        if (c.readBack == 0) {
            EXPECT_EQ(rgbaFloats(CompositeDocuments(back.list)), rgbaFloats(composite));
        } else {
            EXPECT_LE(maxDifferenceOverWhite(rgbaFloats(CompositeDocuments(back.list)), rgbaFloats(composite)),
                      c.readBack);
        }
        const std::string stem = std::to_string(args.size());
        args << writeTemp(dir, (stem + "-original.psd").c_str(), original)
             << writeTemp(dir, (stem + "-saved.psd").c_str(), saved) << QString::fromLatin1(c.layer);
    }
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "def page(path, name):\n"
                                            "    p = PSDImage.open(path)\n"
                                            "    l = [l for l in p.descendants() if l.name == name][0]\n"
                                            "    md = l._record.mask_data\n"
                                            "    if md is None or not md.flags.user_mask_from_render:\n"
                                            "        return None, 0, '-'\n"
                                            "    real = '-' if md.real_flags is None else '%d,%d,%d,%d/%d' % (\n"
                                            "        md.real_left, md.real_top, md.real_right, md.real_bottom,\n"
                                            "        md.real_background_color)\n"
                                            "    m = l.mask\n"
                                            "    a = np.full((p.height + 128, p.width + 128), m.background_color / 255.)\n"
                                            "    d = l.numpy('mask', real_mask=False)[..., 0]\n"
                                            "    a[64 + m.top:64 + m.top + d.shape[0], 64 + m.left:64 + m.left + d.shape[1]] = d\n"
                                            "    return a[64:64 + p.height, 64:64 + p.width], 1, real\n"
                                            "for k in range(1, len(sys.argv), 3):\n"
                                            "    a, fa, ra = page(sys.argv[k], sys.argv[k + 2])\n"
                                            "    b, fb, rb = page(sys.argv[k + 1], sys.argv[k + 2])\n"
                                            "    d = np.sqrt(np.mean((a - b) ** 2)) if fa and fb else 0\n"
                                            "    print(fa, fb, '%.5f' % d, ra, rb)\n"),
                             args, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(std::size(cases))) << out.toStdString();
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].file);
        const QList<QByteArray> fields = lines[int(k)].split(' ');
        ASSERT_EQ(fields.size(), 5);
        EXPECT_EQ(fields[0], cases[k].editors ? "1" : "0") << "the editor's mask rendered from the vector mask";
        EXPECT_EQ(fields[1], cases[k].ours ? "1" : "0") << "ours";
        EXPECT_LE(fields[2].toDouble(), cases[k].rmse);
        if (cases[k].ours) {
            EXPECT_EQ(fields[4].toStdString(), fields[3].toStdString()) << "the real user mask's rectangle and default";
        }
    }
}

// Every RGB colour the layers' blocks store ("lfx2" effects, "SoCo" and
// "GdFl" fills, "vstk" strokes) in each pair of files: the first, with its
// profile, and the second, its save without one: a line per colour, the
// layer, the block, the colour the second stores, then Little CMS's
// conversion of the first's from its profile into sRGB (8 bits); after each
// pair "file N M P": the counts of colours in both and whether the second
// has a profile.
const char* const kStoredColours = R"(import io
from psd_tools import PSDImage
from PIL import Image, ImageCms
def colours(node, out):
    if hasattr(node, 'items'):
        if getattr(node, 'classID', None) == b'RGBC':
            out.append(tuple(float(node[k]) for k in (b'Rd  ', b'Grn ', b'Bl  ')))
            return
        for _, v in node.items():
            colours(v, out)
    elif isinstance(node, (list, tuple)):
        for v in node:
            colours(v, out)
def stored(image):
    got = []
    for l in image.descendants():
        for key in (b'lfx2', b'SoCo', b'GdFl', b'vstk'):
            if key in l.tagged_blocks:
                c = []
                colours(l.tagged_blocks.get_data(key), c)
                got += [(l.name, key.decode(), x) for x in c]
    return got
srgb = ImageCms.createProfile('sRGB')
for first, second in zip(sys.argv[1::2], sys.argv[2::2]):
    was, now = PSDImage.open(first), PSDImage.open(second)
    icc = was.image_resources.get_data(1039)
    t = ImageCms.buildTransform(ImageCms.ImageCmsProfile(io.BytesIO(icc)), srgb, 'RGB', 'RGB')
    a, b = stored(was), stored(now)
    for (name, key, c), (_, _, s) in zip(a, b):
        im = Image.new('RGB', (1, 1), tuple(int(round(min(max(v, 0), 255))) for v in c))
        print(name + '\t' + key, *['%.4f' % v for v in s], *ImageCms.applyTransform(im, t).getpixel((0, 0)), sep='\t')
    print('file', len(a), len(b), int(now.image_resources.get_data(1039) is not None), sep='\t')
)";

// Saved without its profile (UsedProfile false), a wide-gamut document's
// layers go out in sRGB, the working profile, and so does every colour the
// save writes beside them: the colour overlays of the editor's file (before,
// kept with the dropped profile's numbers: psd-tools drew the layer
// 200, 40, 10 where the merged image holds 233, 35, 0), and a shapes
// layer's fill and stroke written anew, as Little CMS converts them.
TEST(PsdPeers, WithoutItsProfileEveryStoredColourGoesWithThePixels)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) and Pillow's ImageCms are needed to read the saves";
    const QByteArray original = testDataBytes("psd-peers/overlay-widegamut.psd");
    LoadedDocument loaded = loadDocument(original, false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    ASSERT_TRUE(loaded.document->Profile());
    QTemporaryDir dir;
    QStringList paths;
    paths << writeTemp(dir, "overlay.psd", original)
          << writeTemp(dir, "overlay-saved.psd",
                       saveDocument(loaded.document, CompositeDocuments(loaded.list), 1, false, false, true));

    // A shapes layer of that document's space: a filled and stroked
    // rectangle, saved editable with the profile and without.
    DocumentData::ptr_t document(new DocumentData());
    document->SetChannels(0x201C);
    document->SetColorType(-1);
    document->SetSize(ISize(40, 30));
    document->SetProfile(loaded.document->Profile());
    ShapesLayer* shapes = new ShapesLayer();
    Layer::ptr_t layer(shapes);
    ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder);
    Pelor::DataStorage::VPaths::shared_ptr_t rectangles(new Pelor::DataStorage::VPaths);
    Pelor::DataStorage::VPath::shared_ptr_t rectangle(new Pelor::DataStorage::VPath);
    SetRectPath(*rectangle, 0, 0, 20, 14);
    rectangles->push_back(rectangle);
    data->paths = rectangles;
    data->position = Pelor::DPoint(8, 6);
    const auto colour = [&](int r, int g, int b) {
        Pelor::DataStorage::ColorExchange c(Pelor::DataStorage::ColorSpace_RGB);
        c.values[0] = float(r) / 255.0f;
        c.values[1] = float(g) / 255.0f;
        c.values[2] = float(b) / 255.0f;
        c.profile = document->Profile();
        return c;
    };
    data->fill.mode = 1;
    data->fill.color = colour(200, 40, 10);
    data->stroke.mode = 1;
    data->stroke.width = 3.0f;
    data->stroke.color = colour(10, 120, 200);
    shapes->SetData(data);
    shapes->SetName(QStringLiteral("Shape"));
    shapes->SetChannels(0x201C);
    shapes->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    ShapesLayer::Buffers buffers;
    data->UpdateBounds(*shapes, data->GetXForm(false));
    ASSERT_TRUE(data->Render(document->Size(), buffers, nullptr));
    document->AddLayer(layer, 0, 0, 1);
    NamedDocumentList list = documentList(document);
    const PixelPlane drawn = CompositeDocuments(list);
    paths << writeTemp(dir, "shapes.psd", saveDocument(document, drawn, 1, true, true))
          << writeTemp(dir, "shapes-saved.psd", saveDocument(document, drawn, 1, true, false));

    QByteArray out;
    ASSERT_TRUE(runPsdPython(QString::fromLatin1(kStoredColours), paths, &out)) << out.toStdString();
    const int expected[] = {2, 2};
    int file = 0;
    for (const QByteArray& line : out.trimmed().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.value(0) == "file") {
            ASSERT_EQ(f.size(), 4);
            EXPECT_EQ(f[1].toInt(), f[2].toInt()) << "the same colours";
            EXPECT_GE(f[1].toInt(), expected[file]) << "colours found in pair " << file;
            EXPECT_EQ(f[3].toStdString(), "0") << "the save has no profile";
            ++file;
            continue;
        }
        ASSERT_EQ(f.size(), 8) << line.toStdString();
        SCOPED_TRACE(line.toStdString());
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(f[2 + k].toDouble(), f[5 + k].toDouble(), 1.0) << "channel " << k;
    }
    EXPECT_EQ(file, 2);
}

// A noise-gradient fill kept as the file stored it holds the numbers of
// the document's profile: saved without the profile, the layer goes out
// as its pixels converted with the others (not as the record with the old
// numbers), and the save tells so; with the profile it stays the record.
TEST(PsdPeers, WithoutItsProfileAKeptFillGoesOutAsItsConvertedPixelsAndIsTold)
{
    const LoadedDocument wide = loadDocument(testDataBytes("psd-peers/overlay-widegamut.psd"), false);
    ASSERT_TRUE(wide.ok) << wide.error.toStdString();
    LoadedDocument loaded = loadDocument(testDataBytes("psd-peers/noise-gradient.psd"), false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    loaded.document->SetProfile(wide.document->Profile());
    const PixelPlane merged = CompositeDocuments(loaded.list);
    QStringList keptTold, droppedTold;
    const QByteArray kept = saveDocument(loaded.document, merged, 1, false, true, true, &keptTold);
    const QByteArray dropped = saveDocument(loaded.document, merged, 1, false, false, true, &droppedTold);
    EXPECT_FALSE(keptTold.join('\n').contains(QStringLiteral("converted"))) << keptTold.join('\n').toStdString();
    EXPECT_TRUE(droppedTold.join('\n').contains(QStringLiteral("layer 'Gradient Fill 1'")) &&
                droppedTold.join('\n').contains(QStringLiteral("its fill is saved as its pixels, converted")))
        << droppedTold.join('\n').toStdString();
    if (!havePsdTools())
        return;
    QTemporaryDir dir;
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    l = list(PSDImage.open(path))[0]\n"
                                            "    print(l.kind, int(b'GdFl' in l.tagged_blocks))\n"),
                             {writeTemp(dir, "kept.psd", kept), writeTemp(dir, "dropped.psd", dropped)}, &out));
    EXPECT_EQ(out.toStdString(), "gradientfill 1\npixel 0\n");
}

// Stroke widths are kept as stored, fractions of a pixel too, and drawn
// with their coverage: across an edge of a rectangle outlined by a centred
// stroke of width w the coverage adds up to w (the exact area). Saved as a
// shape record, psd-tools reads the width back, and so do we.
TEST(PsdStrokeWidth, IsKeptAsStoredAndDrawnWithItsCoverage)
{
    for (const float width : {0.4f, 1.47f, 2.6f}) {
        SCOPED_TRACE(width);
        DocumentData::ptr_t document(new DocumentData());
        document->SetChannels(0x201C);
        document->SetColorType(-1);
        document->SetSize(ISize(50, 40));
        ShapesLayer* shapes = new ShapesLayer();
        Layer::ptr_t layer(shapes);
        ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder);
        Pelor::DataStorage::VPaths::shared_ptr_t paths(new Pelor::DataStorage::VPaths);
        Pelor::DataStorage::VPath::shared_ptr_t rectangle(new Pelor::DataStorage::VPath);
        SetRectPath(*rectangle, 0, 0, 30, 20);
        paths->push_back(rectangle);
        data->paths = paths;
        data->position = Pelor::DPoint(10, 10);
        data->fill.mode = 0;
        data->stroke.mode = 1;
        data->stroke.width = width;
        shapes->SetData(data);
        shapes->SetName(QStringLiteral("Outline"));
        shapes->SetChannels(0x201C);
        shapes->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        ShapesLayer::Buffers buffers;
        data->UpdateBounds(*shapes, data->GetXForm(false));
        ASSERT_TRUE(data->Render(document->Size(), buffers, nullptr));
        document->AddLayer(layer, 0, 0, 1);
        NamedDocumentList list = documentList(document);
        const PixelPlane drawn = CompositeDocuments(list);
        const std::vector<float> rgba = rgbaFloats(drawn);
        // The column through the middle of the top and bottom edges.
        double covered = 0;
        for (int y = 0; y < drawn.height(); ++y)
            covered += rgba[size_t(y * drawn.width() + 25) * 4 + 3];
        EXPECT_NEAR(covered, 2.0 * width, 0.05 + 0.02 * width);

        const QByteArray saved = saveDocument(document, drawn, 1, true);
        const LoadedDocument back = loadDocument(saved, true);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        const auto* read = dynamic_cast<const ShapesLayer*>(back.document->Root()->Children().front().get());
        ASSERT_TRUE(read && read->Data());
        EXPECT_FLOAT_EQ(read->Data()->stroke.width, width);
        if (!havePsdTools())
            continue;
        QTemporaryDir dir;
        QByteArray out;
        ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                                "print('%.6f' % [l for l in PSDImage.open(sys.argv[1])][0].stroke.line_width)\n"),
                                 {writeTemp(dir, "stroke.psd", saved)}, &out));
        EXPECT_NEAR(out.trimmed().toDouble(), double(width), 1e-5);
    }
}

// An artboard shows its group's content within its rectangle only: where
// a layer of the group passes the rectangle, we draw what psd-tools draws
// there (the background), as within it.
TEST(PsdArtboard, ClipsItsContentToItsRectangle)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to draw the file";
    const QByteArray file = testDataBytes("psd-peers/artboard.psd");
    LoadedDocument loaded = loadDocument(file, false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const std::vector<float> ours = rgbaFloats(CompositeDocuments(loaded.list));
    const std::vector<float> theirs = psdToolsComposite(file);
    ASSERT_EQ(ours.size(), theirs.size());
    // Rectangle 1 (10, 10 to 31, 31) inside the group, the artboard 6, 4 to
    // 27, 22, Rectangle 2 (1, 1 to 25, 25) above: away from the edges
    // psd-tools smooths.
    for (int y = 11; y < 30; ++y)
        for (int x = 11; x < 30; ++x) {
            if (std::abs(x - 27) <= 1 || std::abs(y - 22) <= 1 || std::abs(x - 24) <= 1 || std::abs(y - 24) <= 1)
                continue;
            const size_t p = size_t(y * 32 + x) * 4;
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(ours[p + c], theirs[p + c], 2.0 / 255) << x << ", " << y << " channel " << c;
        }
}

// An artboard's block is kept with its group, as read, through a PSD save
// directly and through the native format: psd-tools reads the saves'
// artboard (kind, rectangle and every setting of its descriptor) as the
// original's. The group's mask, which holds the artboard's clip here, is
// not written where it is the bare rectangle. A kept block that does not
// check is left out with a warning naming the group: the save is then a
// plain group clipped by its mask.
TEST(PsdArtboard, IsKeptThroughASaveAndTheNativeFormat)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the artboard";
    const QByteArray original = testDataBytes("psd-peers/artboard.psd");
    LoadedDocument loaded = loadDocument(original, false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const DocumentData::ptr_t native = throughNative(loaded.document);
    ASSERT_TRUE(native);
    // The group with its kept block cut short.
    const DocumentData::ptr_t broken(new DocumentData(*loaded.document));
    {
        uint32_t id = 0;
        for (const Layer::ptr_t& child : broken->Root()->Children())
            if (child->Name() == QLatin1String("Group 1"))
                id = child->Id();
        Layer::ptr_t& group = broken->FindLayerRW(id);
        ASSERT_TRUE(group);
        group.Detach();
        auto* folder = qobject_cast<LayerGroup*>(group.get());
        ASSERT_TRUE(folder && !folder->GetFileRecord().IsEmpty()) << "no artboard record kept";
        KeptFileRecord record = folder->GetFileRecord();
        record.bytes.chop(20);
        record.bytes[23] = char(uint8_t(record.bytes[23]) - 20);
        folder->SetFileRecord(record);
        FileFormatPSD psd;
        Pelor::SharedPtr<FileSaveOptionsPSD> options(new FileSaveOptionsPSD(
            &psd, 2, broken->ColorType(), psd.Capabilities(), 0, QStringLiteral("PsdTest"), 1, false));
        options->SetUsedLayers(true);
        NamedDocumentList list = documentList(broken);
        psd.PrepareDocumentForSave(FileSaveOptionsPtr(options.get()), list, CompositeDocuments(list));
        // The file's image resources no save writes are told apart
        // (PsdResourcesTest).
        QStringList told = psd.m_warnings;
        const auto resources = [](const QString& line) { return line.startsWith(QLatin1String("the image resource")); };
        told.erase(std::remove_if(told.begin(), told.end(), resources), told.end());
        ASSERT_EQ(told.size(), 1) << psd.m_warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(told.front().startsWith(
            QLatin1String("layer 'Group 1': the record it was read from is not kept, as it does not check (")))
            << told.front().toStdString();
    }
    QTemporaryDir dir;
    QStringList paths{writeTemp(dir, "original.psd", original)};
    for (const DocumentData::ptr_t& document : {loaded.document, native, broken}) {
        NamedDocumentList list = documentList(document);
        paths << writeTemp(dir, (std::to_string(paths.size()) + ".psd").c_str(),
                           saveDocument(document, CompositeDocuments(list), 1, false));
    }
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "from psd_tools.constants import Tag\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    g = [l for l in PSDImage.open(path) if l.name == 'Group 1'][0]\n"
                                            "    b = g.tagged_blocks.get_data(Tag.ARTBOARD_DATA1)\n"
                                            "    print(g.kind, 'mask' if g.mask else '-', repr(b))\n"),
                             paths, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("artboard - ")) << lines[0].toStdString();
    EXPECT_NE(lines[0].indexOf("artboardRect"), -1) << lines[0].toStdString();
    EXPECT_EQ(lines[1].toStdString(), lines[0].toStdString()) << "saved directly";
    EXPECT_EQ(lines[2].toStdString(), lines[0].toStdString()) << "saved through the native format";
    EXPECT_EQ(lines[3].toStdString(), "group mask None") << "a kept block that does not check";
}

// The editor's artboards carry a descriptor of the class "artboard" (our
// own fixture's is "null"): each of the three is read as an artboard, so we
// draw the file as the editor's pixels show it, and a save keeps the three blocks as
// read: psd-tools draws the save as it draws the original (before, the
// boards were not read and went out as plain groups, 0.108 apart).
TEST(PsdArtboard, TheEditorsBoardsAreReadAndSavedAsRead)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to draw the file";
    const QByteArray original = testDataBytes("psd-peers/gradient-sizes.psd.gz");
    LoadedDocument loaded = loadDocument(original, false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    int boards = 0;
    for (const Layer::ptr_t& child : loaded.document->Root()->Children())
        if (const auto* folder = qobject_cast<const LayerGroup*>(child.get()); folder && !folder->GetFileRecord().IsEmpty())
            ++boards;
    EXPECT_EQ(boards, 3);
    // psd-tools draws the gradients from their descriptors a little
    // otherwise than the editor: our drawing is checked against its drawing
    // from the pixels the editor stored for the layers.
    const PixelPlane composite = CompositeDocuments(loaded.list);
    EXPECT_LE(rmseOverWhite(rgbaFloats(composite), psdToolsComposite(original, false)), 0.003)
        << "our drawing against the layers' stored pixels";
    const QByteArray saved = saveDocument(loaded.document, composite, 1, false);
    EXPECT_LE(rmseOverWhite(psdToolsComposite(saved), psdToolsComposite(original)), 0.001)
        << "psd-tools' drawing of the save against its drawing of the original";
}

// A noise gradient fill is not drawn here (the editor draws it from a
// random generator of its own, which no reader describes): where the file
// holds its pixels they show, as psd-tools shows them; where it holds none
// (16- and 32-bit files) the read says in words that the layer shows
// nothing, naming it, rather than giving an empty picture as a sound read.
TEST(PsdNoiseGradient, WithoutPixelsIsToldAsNotDrawn)
{
    LoadedDocument with = loadDocument(testDataBytes("psd-peers/noise-gradient.psd"), false);
    ASSERT_TRUE(with.ok) << with.error.toStdString();
    EXPECT_TRUE(with.warnings.isEmpty()) << with.warnings.join(QLatin1Char('\n')).toStdString();
    if (havePsdTools()) {
        const std::vector<float> theirs = psdToolsComposite(testDataBytes("psd-peers/noise-gradient.psd"), false);
        EXPECT_LE(rmseOverWhite(rgbaFloats(CompositeDocuments(with.list)), theirs), 0.002);
    }
    const LoadedDocument without = loadDocument(testDataBytes("psd-peers/noise-gradient-16.psd"), false);
    ASSERT_TRUE(without.ok) << without.error.toStdString();
    ASSERT_EQ(without.warnings.size(), 1);
    const std::string line = without.warnings.front().toStdString();
    EXPECT_NE(line.find("\"Gradient Fill 1\""), std::string::npos) << line;
    EXPECT_NE(line.find("noise gradient"), std::string::npos) << line;
    EXPECT_NE(line.find("not drawn"), std::string::npos) << line;
}

// A duotone reads as grey (the gray channel is the picture, as psd-tools
// and ImageMagick read it); a grey save, PSD or PSB, is a duotone again with
// the inks and curves as the file stored them, and a save that is not grey
// (an RGB picture of the document) says in words that the inks are gone.
TEST(PsdDuotone, AGreySaveKeepsTheInksAnotherSaysItDoesNot)
{
    const QByteArray original = testDataBytes("psd-peers/duotone.psd");
    LoadedDocument loaded = loadDocument(original, false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(loaded.document->Channels().bits() & 0x1FFE, 0x2u);
    const PixelPlane composite = CompositeDocuments(loaded.list);
    QTemporaryDir dir;
    QStringList paths{writeTemp(dir, "original.psd", original)};
    for (const uint16_t version : {1, 2})
        paths << writeTemp(dir, version == 1 ? "saved.psd" : "saved.psb",
                           saveDocument(loaded.document, composite, version, false));
    // An RGB plane of the page's size stands for the document converted.
    FileFormatPSD psd;
    Pelor::SharedPtr<FileSaveOptionsPSD> options(
        new FileSaveOptionsPSD(&psd, 2, -1, psd.Capabilities(), 0, QStringLiteral("PsdTest"), 1, false));
    psd.PrepareDocumentForSave(FileSaveOptionsPtr(options.get()), loaded.list,
                               *Pelor::Test::Native::patternPlane(0x201C, -1, composite.size(), 3));
    QByteArray rgb;
    QBuffer out(&rgb);
    out.open(QIODevice::WriteOnly);
    options->m_device = &out;
    ASSERT_TRUE(psd.Save(FileSaveOptionsPtr(options.get()), nullptr)) << psd.m_error.toStdString();
    ASSERT_EQ(psd.m_warnings.size(), 1);
    EXPECT_EQ(psd.m_warnings.front().toStdString(), DuotoneSaveWarning(loaded.document->GetMetaData()).toStdString());
    EXPECT_NE(psd.m_warnings.front().indexOf(QLatin1String("without the duotone's inks")), -1);
    paths << writeTemp(dir, "rgb.psd", rgb);
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    QByteArray reading;
    ASSERT_TRUE(runPsdPython(QStringLiteral("import hashlib\n"
                                            "from psd_tools import PSDImage\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    p = PSDImage.open(path)\n"
                                            "    data = p._record.color_mode_data.value\n"
                                            "    print(int(p.color_mode), len(data), hashlib.sha1(data).hexdigest())\n"),
                             paths, &reading));
    const QList<QByteArray> lines = reading.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << reading.toStdString();
    EXPECT_TRUE(lines[0].startsWith("8 416 ")) << lines[0].toStdString();
    EXPECT_EQ(lines[1].toStdString(), lines[0].toStdString()) << "the PSD save";
    EXPECT_EQ(lines[2].toStdString(), lines[0].toStdString()) << "the PSB save";
    EXPECT_TRUE(lines[3].startsWith("3 0 ")) << lines[3].toStdString();
}

// Values a record gives that look like noise are data: a Unicode name
// whose last unit is 0 keeps it, and a fill colour a little past 255
// (255.0007, as the editor's rounding leaves it) is written as read (to the
// precision of a float), not cut to 255: psd-tools reads the save as the
// file it was made from.
TEST(PsdPeers, ANameEndingInNulAndAColourPast255AreSavedAsRead)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to make and read the files";
    static const char* const kReading = R"(
from psd_tools import PSDImage
from psd_tools.constants import Tag
from psd_tools.psd.descriptor import Double
p = PSDImage.open(sys.argv[1])
for r in p._record.layer_and_mask_information.layer_info.layer_records:
    b = r.tagged_blocks
    if not b or Tag.SOLID_COLOR_SHEET_SETTING not in b:
        continue
    colour = b.get_data(Tag.SOLID_COLOR_SHEET_SETTING)[b'Clr ']
    if len(sys.argv) > 2:
        b.set_data(Tag.UNICODE_LAYER_NAME, b.get_data(Tag.UNICODE_LAYER_NAME) + '\x00')
        colour[b'Rd  '] = Double(255.0007)
    print(repr(b.get_data(Tag.UNICODE_LAYER_NAME)), '%.4f' % colour[b'Rd  '].value)
if len(sys.argv) > 2:
    p.save(sys.argv[2])
)";
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("made.psd"));
    QByteArray before;
    ASSERT_TRUE(runPsdPython(QString::fromLatin1(kReading), {editorFile("vector-mask2.psd"), made}, &before));
    ASSERT_NE(before.indexOf("'Rectangle 1\\x00' 255.0007"), -1) << before.toStdString();
    LoadedDocument loaded = loadDocument(readAll(made), false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const QByteArray saved = saveDocument(loaded.document, CompositeDocuments(loaded.list), 1, false);
    QByteArray after;
    ASSERT_TRUE(runPsdPython(QString::fromLatin1(kReading), {writeTemp(dir, "saved.psd", saved)}, &after));
    EXPECT_EQ(after.toStdString(), before.toStdString());
}

// A layer's knockout setting ("knko": 1 shallow, 2 deep) is kept through
// a PSD save, directly and through the native format, for the readers that
// draw it (psd-tools reads it back).
TEST(PsdKnockout, IsKeptThroughASaveAndTheNativeFormat)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the setting";
    LoadedDocument loaded = loadDocument(testDataBytes("psd-peers/knockout.psd"), false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const DocumentData::ptr_t native = throughNative(loaded.document);
    ASSERT_TRUE(native);
    QTemporaryDir dir;
    QStringList paths;
    for (const DocumentData::ptr_t& document : {loaded.document, native}) {
        NamedDocumentList list = documentList(document);
        paths << writeTemp(dir, paths.isEmpty() ? "direct.psd" : "native.psd",
                           saveDocument(document, CompositeDocuments(list), 1, false));
    }
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "from psd_tools.constants import Tag\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    print(' '.join('%s=%d' % (l.name, l.tagged_blocks.get_data("
                                            "Tag.KNOCKOUT_SETTING, 0)) for l in PSDImage.open(path).descendants()))\n"),
                             paths, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    for (const QByteArray& line : lines)
        EXPECT_EQ(line.toStdString(), "Background=0 Group 1=0 Rectangle 1=0 Rectangle 2=1");
}

// A layer or group read without a name (Pascal and Unicode names empty) is
// named on opening as a new one is; saves, directly, as PSB and through the
// native format, write no name for it while it has that name, and the new
// name, Pascal and Unicode, once it is renamed (psd-tools reads each
// record's two names).
TEST(PsdPeers, ALayerReadWithoutANameIsSavedWithoutOneUntilRenamed)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the names";
    const QByteArray file = testDataBytes("psd-peers/records-every-kind-without-a-name.psd.gz");
    QTemporaryDir dir;
    static const char* const kNames = "from psd_tools import PSDImage\n"
                                      "from psd_tools.constants import Tag\n"
                                      "for path in sys.argv[1:]:\n"
                                      "    print(' '.join('%s:%r/%r' % (l.kind, l._record.name, "
                                      "l.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME)) "
                                      "for l in PSDImage.open(path).descendants()))\n";
    QByteArray before;
    ASSERT_TRUE(runPsdPython(QString::fromLatin1(kNames), {writeTemp(dir, "original.psd", file)}, &before));
    before = before.trimmed();
    ASSERT_EQ(before.count("''/''"), 8) << before.toStdString();
    LoadedDocument loaded = loadDocument(file, false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    // Opening names them all, groups as groups.
    std::vector<const Layer*> all;
    const std::function<void(const Pelor::Document::LayerGroup&)> collect = [&](const auto& group) {
        for (const Layer::ptr_t& child : group.Children()) {
            all.push_back(child.get());
            if (const auto* inner = qobject_cast<const Pelor::Document::LayerGroup*>(child.get()))
                collect(*inner);
        }
    };
    collect(*loaded.document->Root());
    ASSERT_EQ(all.size(), 8u);
    for (const Layer* layer : all)
        EXPECT_TRUE(layer->Name().startsWith(layer->Kind() == Layer::GroupKind ? "Group " : "Layer "))
            << layer->Name().toStdString();
    // The first group and the first other layer renamed in a copy.
    const DocumentData::ptr_t renamed(new DocumentData(*loaded.document));
    const auto rename = [&](bool group, const QString& name) {
        for (const Layer* layer : all)
            if ((layer->Kind() == Layer::GroupKind) == group) {
                Layer::ptr_t& copy = renamed->FindLayerRW(layer->Id());
                copy.Detach();
                copy->SetName(name);
                return;
            }
    };
    rename(true, QStringLiteral("Group renamed"));
    rename(false, QStringLiteral("Layer é renamed"));
    QStringList paths;
    for (const DocumentData::ptr_t& document : {loaded.document, throughNative(loaded.document), renamed}) {
        ASSERT_TRUE(document);
        for (const uint16_t version : {uint16_t(1), uint16_t(2)}) {
            NamedDocumentList list = documentList(document);
            QStringList told;
            const QByteArray saved =
                saveDocument(document, CompositeDocuments(list), version, false, false, false, &told);
            EXPECT_EQ(told.filter(QStringLiteral("read without a name")).join('\n').toStdString(), "");
            paths << writeTemp(dir, QStringLiteral("%1.psd").arg(paths.size()).toUtf8().constData(), saved);
        }
    }
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QString::fromLatin1(kNames), paths, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 6);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lines[k].toStdString(), before.toStdString()) << "save " << k;
    for (int k = 4; k < 6; ++k) {
        EXPECT_EQ(lines[k].count("''/''"), 6) << lines[k].toStdString();
        EXPECT_NE(lines[k].indexOf("group:'Group renamed'/'Group renamed'"), -1) << lines[k].toStdString();
        // (psd-tools decodes the Pascal name as Mac Roman.)
        EXPECT_NE(lines[k].indexOf(":'Layer \xc3\xa9 renamed'/'Layer \xc3\xa9 renamed'"), -1) << lines[k].toStdString();
    }
}

// Every value of the record's settings blocks that the document has no
// field for, or one a save writes from the layer, goes out as read: through
// a PSD save, a PSB save and the native format, psd-tools reads each block
// of each save as it reads the original's. The sheet colours, every lock
// bit (the artboard nesting one among them), the knockouts, blending
// interior elements, transparency shapes, the vector mask hiding the
// effects, blending clipped layers as a group and the reference point.
// (Before, the vector mask setting and the reference point were lost by
// every save.)
TEST(PsdLayerBlocks, EverySettingsValueIsSavedAsRead)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    const auto word = [](uint32_t v) { return Bytes().u32(v).data; };
    const auto byteWord = [](uint32_t v) { return Bytes().u8(v).zeros(3).data; };
    struct Row {
        const char* key;
        QByteArray body;
    };
    std::vector<Row> rows;
    // The editor's eight sheet colours (none, red, orange, yellow, green,
    // blue, violet, grey).
    for (uint32_t colour = 0; colour < 8; ++colour)
        rows.push_back({"lclr", Bytes().u16(colour).zeros(6).data});
    // Transparency, composite, position, artboard nesting, all of them, all.
    for (const uint32_t locks : {0x1u, 0x2u, 0x4u, 0x8u, 0xFu, 0x80000000u})
        rows.push_back({"lspf", word(locks)});
    for (uint32_t knockout = 0; knockout < 3; ++knockout)
        rows.push_back({"knko", byteWord(knockout)});
    for (const char* key : {"infx", "tsly", "vmgm", "clbl"})
        for (uint32_t on = 0; on < 2; ++on)
            rows.push_back({key, byteWord(on)});
    const auto point = [](double x, double y) {
        Bytes b;
        uint64_t bits = 0;
        for (const double v : {x, y}) {
            std::memcpy(&bits, &v, sizeof bits);
            b.u64(bits);
        }
        return b.data;
    };
    rows.push_back({"fxrp", point(0, 0)});
    rows.push_back({"fxrp", point(1.5, -2.25)});
    QTemporaryDir dir;
    QStringList paths;
    std::vector<std::string> names;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        const QByteArray block = Bytes().text("8BIM").text(row.key).u32(uint32_t(row.body.size())).raw(row.body).data;
        for (const uint16_t version : {uint16_t(1), uint16_t(2)}) {
            const QByteArray original = oneLayerFile(version, block);
            const LoadedDocument loaded = loadDocument(original, false);
            ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
            const DocumentData::ptr_t native = throughNative(loaded.document);
            ASSERT_TRUE(native);
            NamedDocumentList list = documentList(loaded.document), nativeList = documentList(native);
            const std::string name = std::string(row.key) + " " + std::to_string(k) + (version == 2 ? " psb" : " psd");
            const QString stem = QString::fromStdString(std::to_string(k) + "_" + std::to_string(version));
            paths << writeTemp(dir, qPrintable(stem + "original.psd"), original)
                  << writeTemp(dir, qPrintable(stem + "saved.psd"),
                               saveDocument(loaded.document, CompositeDocuments(list), version, false))
                  << writeTemp(dir, qPrintable(stem + "native.psd"),
                               saveDocument(native, CompositeDocuments(nativeList), version, false));
            for (const char* how : {" original", " saved", " through the native format"})
                names.push_back(name + how);
        }
    }
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools.psd import PSD\n"
                                            "keys = [b'lclr', b'lspf', b'knko', b'infx', b'tsly', b'vmgm', b'clbl', "
                                            "b'fxrp']\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    with open(path, 'rb') as f:\n"
                                            "        record = PSD.read(f).layer_and_mask_information.layer_info"
                                            ".layer_records[0]\n"
                                            "    blocks = record.tagged_blocks\n"
                                            "    print(' '.join('%s=%r' % (k.decode(), blocks.get_data(k)) "
                                            "for k in keys if k in blocks))\n"),
                             paths, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(names.size())) << out.toStdString();
    for (size_t k = 0; k < names.size(); k += 3) {
        const std::string original = lines[int(k)].toStdString();
        const std::string key = names[k].substr(0, 4);
        EXPECT_NE(original.find(key + "="), std::string::npos) << names[k] << ": " << original;
        for (size_t save = 1; save < 3; ++save) {
            // The saves write the locks and the settings of clipped layers
            // always: the rest of the line is the original's.
            const std::string saved = lines[int(k + save)].toStdString();
            EXPECT_NE((saved + " ").find(original.substr(original.find(key + "=")) + " "), std::string::npos)
                << names[k + save] << ": " << saved << " (the original: " << original << ")";
        }
    }
}

// A settings block of a fixed size the save writes as read, of another
// size, is read as psd-tools reads it and told as damage: a longer one by
// its first bytes (the sheet colour's 8, a switch's, knockout's, locks',
// id's or version's 4, the reference point's 16), a switch or knockout of
// two bytes by its first byte, and one too short for its value without it.
// psd-tools reads the value of each original and of each save (PSD and
// PSB): the saves read as the original, a block of the format's size, and
// as a layer without the block saves where the block was too short for
// psd-tools too. (Before, every block of another size was dropped at load
// without a word; the knockout, clipped-layers and locks blocks were read
// from their first bytes without one.)
TEST(PsdLayerBlocks, ASettingsBlockOfAnotherSizeIsReadAsPsdToolsReadsItAndTold)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    const auto byteWord = [](uint32_t v) { return Bytes().u8(v).zeros(3).data; };
    double x = 1.5, y = -2.25;
    uint64_t xBits = 0, yBits = 0;
    std::memcpy(&xBits, &x, sizeof xBits);
    std::memcpy(&yBits, &y, sizeof yBits);
    struct Key {
        const char* key;
        QByteArray exact;
        const char* value; // the words of the value in the damage line
    };
    const std::vector<Key> keys{
        {"lclr", Bytes().u16(3).zeros(6).data, "sheet colour"},
        {"tsly", byteWord(1), "switch"},
        {"infx", byteWord(1), "switch"},
        {"lmgm", byteWord(1), "switch"},
        {"vmgm", byteWord(1), "switch"},
        {"lyvr", Bytes().u32(120).data, "version"},
        {"sn2P", Bytes().u32(1).data, "switch"},
        {"vowv", Bytes().u32(1).data, "switch"},
        {"fxrp", Bytes().u64(xBits).u64(yBits).data, "reference point"},
        {"knko", byteWord(2), "knockout"},
        {"clbl", byteWord(1), "switch"},
        {"lspf", Bytes().u32(0x4).data, "locks"},
        {"lyid", Bytes().u32(77).data, "id"},
    };
    struct Row {
        std::string name;
        QByteArray body;
        QString told; // the damage line of the load; empty for none
        bool kept;    // the saves hold the block
    };
    std::vector<Row> rows;
    for (const Key& k : keys) {
        const bool byteSwitch = k.exact.size() == 4 && k.exact.mid(1) == QByteArray(3, '\0');
        const QString head = QStringLiteral("layer records: record 1's \"%1\" block of ").arg(QLatin1String(k.key));
        rows.push_back({std::string(k.key) + " exact", k.exact, QString(), true});
        rows.push_back({std::string(k.key) + " long", k.exact + QByteArray("\x00\x07\xAB\x00", 4),
                        head + QStringLiteral("%1 bytes is longer than the %2 of its %3 (it is read from its first %2)")
                                   .arg(k.exact.size() + 4)
                                   .arg(k.exact.size())
                                   .arg(QLatin1String(k.value)),
                        true});
        // Two bytes: a switch's value and a byte of its padding, half the
        // sheet colour's word, half the version's; one double of the point.
        const int shortSize = qstrcmp(k.key, "fxrp") == 0 ? 8 : 2;
        rows.push_back({std::string(k.key) + " short", k.exact.left(shortSize),
                        byteSwitch ? head + QStringLiteral("2 bytes is shorter than the 4 of its %1 (it is read "
                                                           "from its first byte)")
                                                .arg(QLatin1String(k.value))
                                   : head + QStringLiteral("%1 bytes is too short for its %2 (it is read without it)")
                                                .arg(shortSize)
                                                .arg(QLatin1String(k.value)),
                        byteSwitch});
        if (byteSwitch)
            rows.push_back({std::string(k.key) + " empty", QByteArray(),
                            head + QStringLiteral("0 bytes is too short for its %1 (it is read without it)")
                                       .arg(QLatin1String(k.value)),
                            false});
    }
    QTemporaryDir dir;
    QStringList paths;
    std::vector<QByteArray> saves; // each row's PSD and PSB saves
    // The layer without the block, saved as PSD and PSB: what a block read
    // without its value saves as (none, or the value a save always writes:
    // no locks, a new id).
    QStringList without;
    {
        const LoadedDocument loaded = loadDocument(oneLayerFile(1, QByteArray()), false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        NamedDocumentList list = documentList(loaded.document);
        for (const uint16_t version : {uint16_t(1), uint16_t(2)})
            without << writeTemp(dir, version == 2 ? "without.psb" : "without.psd",
                                 saveDocument(loaded.document, CompositeDocuments(list), version, false));
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        const char* key = row.name.c_str();
        const QByteArray block =
            Bytes().text("8BIM").raw(QByteArray(key, 4)).u32(uint32_t(row.body.size())).raw(row.body).data;
        // psd-tools reads a PSB's layer records as a PSD's.
        const QByteArray original = oneLayerFile(1, block);
        const LoadedDocument loaded = loadDocument(original, false);
        ASSERT_TRUE(loaded.ok) << row.name << ": " << loaded.error.toStdString();
        EXPECT_EQ(loaded.warnings.filter(QStringLiteral("block of")).join('\n').toStdString(), row.told.toStdString())
            << row.name;
        NamedDocumentList list = documentList(loaded.document);
        const QString stem = QString::number(k);
        paths << writeTemp(dir, qPrintable(stem + "original.psd"), original);
        for (const uint16_t version : {uint16_t(1), uint16_t(2)}) {
            saves.push_back(saveDocument(loaded.document, CompositeDocuments(list), version, false));
            paths << writeTemp(dir, qPrintable(stem + (version == 2 ? "saved.psb" : "saved.psd")), saves.back());
        }
    }
    // Each file's block of the row's key: its value, "none", or
    // "error" where psd-tools does not read the file.
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("import logging\n"
                                            "logging.disable(logging.CRITICAL)\n"
                                            "from psd_tools.psd import PSD\n"
                                            "from psd_tools.psd.tagged_blocks import TaggedBlock\n"
                                            "key = None\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    if path.startswith('key='):\n"
                                            "        key = path[4:].encode()\n"
                                            "        continue\n"
                                            "    try:\n"
                                            "        with open(path, 'rb') as f:\n"
                                            "            record = PSD.read(f).layer_and_mask_information"
                                            ".layer_info.layer_records[0]\n"
                                            "    except Exception as e:\n"
                                            "        print('error')\n"
                                            "        continue\n"
                                            "    blocks = record.tagged_blocks\n"
                                            "    if key not in blocks:\n"
                                            "        print('none')\n"
                                            "        continue\n"
                                            "    print('%r' % (blocks.get_data(key),))\n"),
                             [&] {
                                 QStringList args;
                                 for (size_t k = 0; k < rows.size(); ++k)
                                     args << QStringLiteral("key=") + QString::fromLatin1(rows[k].name.c_str(), 4)
                                          << paths.mid(int(3 * k), 3) << without;
                                 return args;
                             }(),
                             &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(paths.size() + 2 * rows.size())) << out.toStdString();
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        const std::string original = lines[int(5 * k)].toStdString();
        for (int save = 1; save < 3; ++save) {
            const std::string saved = lines[int(5 * k) + save].toStdString();
            const std::string what = row.name + (save == 2 ? ", PSB save" : ", PSD save");
            if (!row.kept) {
                EXPECT_EQ(saved, lines[int(5 * k) + 2 + save].toStdString())
                    << what << " (the original: " << original << ")";
                continue;
            }
            // The value psd-tools reads from the original, in a block of the
            // format's size.
            EXPECT_NE(original, "error") << what;
            EXPECT_NE(original, "none") << what;
            EXPECT_EQ(saved, original) << what;
            const int size = row.name.rfind("lclr", 0) == 0 ? 8 : row.name.rfind("fxrp", 0) == 0 ? 16 : 4;
            EXPECT_TRUE(saves[2 * k + size_t(save - 1)].contains(
                Bytes().text("8BIM").raw(QByteArray(row.name.c_str(), 4)).u32(uint32_t(size)).data))
                << what << ": no block of " << size << " bytes";
        }
        // Where the block is too short for psd-tools too, it reads none of
        // the original.
        if (!row.kept) {
            EXPECT_TRUE(original == "error" || original == "none") << row.name << ": " << original;
        }
    }
}

// A made file of the records, PSD and PSB, loaded as the converter loads
// it and saved in its version directly and through the native format: for
// each version the made file, then the two saves with their words.
struct MadeSave {
    std::string name;
    QByteArray bytes;
    QStringList told;
};
std::vector<MadeSave> madeSaves(const std::vector<MadeRecord>& records, const std::string& name)
{
    std::vector<MadeSave> out;
    for (const uint16_t version : {uint16_t(1), uint16_t(2)}) {
        const std::string made = name + (version == 2 ? ", PSB" : ", PSD");
        const QByteArray original = layersFile(version, records);
        const LoadedDocument loaded = loadDocument(original, false);
        EXPECT_TRUE(loaded.ok) << made << ": " << loaded.error.toStdString();
        out.push_back({made + ", the original", original, {}});
        for (const bool native : {false, true}) {
            const DocumentData::ptr_t document =
                !loaded.ok ? DocumentData::ptr_t() : native ? throughNative(loaded.document) : loaded.document;
            MadeSave save{made + (native ? " through the native format" : " saved"), QByteArray(), {}};
            if (document) {
                NamedDocumentList list = documentList(document);
                save.bytes = saveDocument(document, CompositeDocuments(list), version, false, false, false, &save.told);
            }
            EXPECT_FALSE(save.bytes.isEmpty()) << save.name;
            out.push_back(save);
        }
    }
    return out;
}

// psd-tools' reading of the saves' records, a line a save: `value` (python
// of the record `r`) of each record, space-separated.
QList<QByteArray> recordValues(const std::vector<MadeSave>& saves, const QString& value)
{
    QTemporaryDir dir;
    QStringList paths;
    for (const MadeSave& save : saves)
        paths << writeTemp(dir, qPrintable(QString::number(paths.size()) + ".psd"), save.bytes);
    QByteArray out;
    EXPECT_TRUE(runPsdPython(QStringLiteral("from psd_tools.psd import PSD\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    with open(path, 'rb') as f:\n"
                                            "        records = PSD.read(f).layer_and_mask_information.layer_info"
                                            ".layer_records\n"
                                            "    print(' '.join(str(%1) for r in records))\n")
                                 .arg(value),
                             paths, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    EXPECT_EQ(lines.size(), paths.size()) << out.toStdString();
    return lines.size() == paths.size() ? lines : QList<QByteArray>();
}

// The records' ids ("lyid") go out of the PSD, PSB and native-then-PSD
// saves as read where each is given once and is not 0; a record of an id
// another record before it has, of 0, or of none takes a new one past the
// largest read, which the save tells but for a record read without one.
// psd-tools reads the saves' ids. (Before, every save numbered the records
// 1, 2, ... whatever ids they were read with.)
TEST(PsdLayerBlocks, RecordIdsGoOutAsReadUnlessTheyCollideOrAreZero)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    const int64_t none = -1;
    struct Row {
        const char* name;
        std::vector<int64_t> read;  // bottom first; -1 without the block
        std::vector<int64_t> saved; // as psd-tools reads the saves
        QStringList told;           // the save's words of the ids
    };
    const QString collision = QStringLiteral("layer 'P': its id %1 as read is another layer's too (it is saved as %2)");
    const QString zero = QStringLiteral("layer 'P': its id as read is 0, which is no id (it is saved as %1)");
    const std::vector<Row> rows = {
        {"unique, out of order", {6, 4, 9}, {6, 4, 9}, {}},
        {"one id twice", {5, 5, 7}, {5, 8, 7}, {collision.arg(5).arg(8)}},
        {"one id three times", {3, 3, 3}, {3, 4, 5}, {collision.arg(3).arg(4), collision.arg(3).arg(5)}},
        {"zero", {0, 3}, {4, 3}, {zero.arg(4)}},
        {"none", {none, 12}, {13, 12}, {}},
        {"none at all", {none, none}, {1, 2}, {}},
        {"the largest id twice", {0xFFFFFFFF, 0xFFFFFFFF, 2}, {0xFFFFFFFF, 1, 2},
         {collision.arg(0xFFFFFFFFu).arg(1)}},
    };
    for (const Row& row : rows) {
        std::vector<MadeRecord> records;
        QStringList read, saved;
        for (const int64_t id : row.read) {
            records.push_back({id < 0 ? QByteArray() : Bytes().text("8BIMlyid").u32(4).u32(uint32_t(id)).data, 8});
            read << (id < 0 ? QStringLiteral("-") : QString::number(id));
        }
        for (const int64_t id : row.saved)
            saved << QString::number(id);
        const std::vector<MadeSave> saves = madeSaves(records, row.name);
        const QList<QByteArray> lines =
            recordValues(saves, QStringLiteral("int(r.tagged_blocks.get_data(b'lyid')) if b'lyid' in r.tagged_blocks "
                                               "else '-'"));
        ASSERT_EQ(lines.size(), int(saves.size()));
        for (size_t k = 0; k < saves.size(); ++k) {
            EXPECT_EQ(lines[int(k)].toStdString(), (k % 3 == 0 ? read : saved).join(' ').toStdString())
                << saves[k].name;
            EXPECT_EQ(saves[k].told.filter(QStringLiteral(" as read is ")).join('\n').toStdString(),
                      k % 3 == 0 ? std::string() : row.told.join('\n').toStdString())
                << saves[k].name;
        }
    }
}

// An adjustment layer's record flags go out of the PSD, PSB and
// native-then-PSD saves as read: its pixel data marked irrelevant to the
// picture (0x10 with 0x8) or not, beside the visibility bit the layer
// gives; psd-tools reads each save's flags as the original's. (Before,
// every save marked an adjustment's pixel data irrelevant, 24.)
TEST(PsdLayerBlocks, AnAdjustmentsRecordFlagsGoOutAsRead)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    for (const uint8_t flags : {uint8_t(24), uint8_t(26), uint8_t(8), uint8_t(10), uint8_t(0), uint8_t(16)}) {
        // An invert adjustment over a pixel layer.
        const std::vector<MadeRecord> records = {{QByteArray(), 8}, {Bytes().text("8BIMnvrt").u32(0).data, flags}};
        const LoadedDocument loaded = loadDocument(layersFile(1, records), false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        ASSERT_EQ(loaded.document->Root()->Children().size(), 2u);
        ASSERT_EQ(loaded.document->Root()->Children().front()->Kind(), Layer::AdjustKind);
        const std::vector<MadeSave> saves = madeSaves(records, "flags " + std::to_string(flags));
        const QList<QByteArray> lines =
            recordValues(saves, QStringLiteral("int(r.flags.photoshop_v5_later) * 8 + "
                                               "int(r.flags.pixel_data_irrelevant) * 16 + int(not r.flags.visible) * 2"));
        ASSERT_EQ(lines.size(), int(saves.size()));
        for (size_t k = 0; k < saves.size(); ++k)
            EXPECT_EQ(lines[int(k)].toStdString(), lines[int(k - k % 3)].toStdString()) << saves[k].name;
    }
}

// The editor's background (a bottom record over the page without a
// transparency channel, its name source "bgnd") goes out as one again
// through a PSD save, a PSB save and the native format: psd-tools reads its
// channels and name source as the original's, and draws the saves as the
// original; so does another program's bottom layer without a transparency
// channel that reaches past the page. Made partly transparent or moved off
// the page's corner, a background is a layer like any other, with a
// transparency channel. (Before, every save
// gave it an opaque transparency channel and the name source "layr": the
// editor no longer took it for the background, GIMP gave it an alpha
// channel.)
TEST(PsdLayerChannels, ABackgroundIsSavedAsOneWhileItIsOne)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    QTemporaryDir dir;
    QStringList paths;
    std::vector<std::string> names;
    const auto save = [&](const DocumentData::ptr_t& document, uint16_t version, const std::string& name) {
        NamedDocumentList list = documentList(document);
        paths << writeTemp(dir, (name + (version == 2 ? ".psb" : ".psd")).c_str(),
                           saveDocument(document, CompositeDocuments(list), version, false));
        names.push_back(name + (version == 2 ? " psb" : " psd"));
    };
    // The editor's background, and another program's bottom layer without
    // a transparency channel that reaches past the page.
    const QByteArray editors = editorBytes("clipping-mask3");
    const QByteArray others = testDataBytes("psd-peers/agpsd_layer-offsets-read_src.psd.gz");
    for (const auto& [stem, original] : {std::pair{std::string("editor"), editors}, std::pair{std::string("other"), others}}) {
        paths << writeTemp(dir, (stem + ".psd").c_str(), original);
        names.push_back(stem + " original");
        const LoadedDocument loaded = loadDocument(original, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const DocumentData::ptr_t native = throughNative(loaded.document);
        ASSERT_TRUE(native);
        for (const uint16_t version : {uint16_t(1), uint16_t(2)}) {
            save(loaded.document, version, stem + " saved");
            save(native, version, stem + " native");
        }
    }
    // The editor's background layer, detached from the document as loaded.
    const auto background = [](const LoadedDocument& from) -> RasterLayer& {
        uint32_t id = 0;
        for (const Layer::ptr_t& child : from.document->Root()->Children())
            if (child->Name() == QLatin1String("Background"))
                id = child->Id();
        Layer::ptr_t& layer = from.document->FindLayerRW(id);
        EXPECT_EQ(layer->Kind(), Layer::RasterKind);
        layer.Detach();
        return static_cast<RasterLayer&>(*layer);
    };
    {
        const LoadedDocument painted = loadDocument(editors, false);
        ASSERT_TRUE(painted.ok);
        RasterLayer& layer = background(painted);
        PixelPlane::ptr_t plane(new PixelPlane(*layer.GetPlane()));
        const uint8_t clear = 0;
        plane->channelForOverwrite(kPsdAlphaId)->fillRect(Pelor::IRect(0, 0, 1, 1), &clear);
        layer.SetPlane(plane);
        save(painted.document, 1, "painted");
    }
    {
        const LoadedDocument moved = loadDocument(editors, false);
        ASSERT_TRUE(moved.ok);
        background(moved).SetOffset(Pelor::IPoint(1, 1));
        save(moved.document, 1, "moved");
    }
    // Each file's bottom record as psd-tools reads it, and whether it draws
    // the file as its original (the editor's for the changed layers).
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("import numpy\n"
                                            "from psd_tools import PSDImage\n"
                                            "originals = []\n"
                                            "for k, path in enumerate(sys.argv[1:]):\n"
                                            "    psd = PSDImage.open(path)\n"
                                            "    record = psd._record.layer_and_mask_information.layer_info"
                                            ".layer_records[0]\n"
                                            "    drawn = numpy.asarray(psd.composite(force=True, ignore_preview=True)"
                                            ".convert('RGBA'), dtype=int)\n"
                                            "    originals += [drawn] if k in (0, 5) else []\n"
                                            "    first = originals[1 if 5 <= k < 10 else 0]\n"
                                            "    same = drawn.shape == first.shape and numpy.abs(drawn - first).max() "
                                            "<= 1\n"
                                            "    print(record.name, [int(c.id) for c in record.channel_info], "
                                            "record.tagged_blocks.get_data(b'lnsr'), 'drawn alike' if same else "
                                            "'drawn otherwise')\n"),
                             paths, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(names.size())) << out.toStdString();
    EXPECT_EQ(lines[0].toStdString(), "Background [0, 1, 2] b'bgnd' drawn alike");
    EXPECT_EQ(lines[5].toStdString(), "Layer #1 [0, 1, 2] None drawn alike");
    for (size_t k = 1; k < 10; ++k) {
        if (k == 5)
            continue;
        // The other program's file had no name source: ours is the
        // background's.
        const std::string expected = k < 5 ? lines[0].toStdString() : "Layer #1 [0, 1, 2] b'bgnd' drawn alike";
        EXPECT_EQ(lines[int(k)].toStdString(), expected) << names[k];
    }
    EXPECT_NE(lines[10].toStdString().find("[-1, 0, 1, 2] b'layr' drawn otherwise"), std::string::npos)
        << names[10] << ": " << lines[10].toStdString();
    EXPECT_NE(lines[11].toStdString().find("[-1, 0, 1, 2] b'layr'"), std::string::npos)
        << names[11] << ": " << lines[11].toStdString();
}

// An editor's shapes of solid, gradient (dithered) and pattern fills, one
// with a dashed stroke 2.83 px wide, draw the same through the native
// format as directly, and through it and a PSD save again: the stroke keeps
// its width as stored (the native stroke record holds whole pixels, 3 here,
// and its dashes, lengths in stroke widths, would move). psd-tools reads
// the stroke widths of that save as those of the file.
TEST(PsdPeers, AnEditorsFilledShapesDrawAlikeThroughTheNativeFormat)
{
    const QByteArray original = testDataBytes("psd-peers/adjustment-fillers.psd.gz");
    LoadedDocument loaded = loadDocument(original, false);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const std::vector<float> direct = rgbaFloats(CompositeDocuments(loaded.list));
    const DocumentData::ptr_t native = throughNative(loaded.document);
    ASSERT_TRUE(native);
    NamedDocumentList list = documentList(native);
    const PixelPlane composite = CompositeDocuments(list);
    EXPECT_EQ(rgbaFloats(composite), direct) << "through the native format";
    const QByteArray saved = saveDocument(native, composite, 1, false);
    LoadedDocument back = loadDocument(saved, false);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(rgbaFloats(CompositeDocuments(back.list)), direct) << "through the native format, then PSD";
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the stroke widths";
    QTemporaryDir dir;
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("import warnings\n"
                                            "warnings.filterwarnings('ignore')\n"
                                            "from psd_tools import PSDImage\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    print(' '.join('%s=%.3f' % (l.name, l.stroke.line_width) for l in "
                                            "PSDImage.open(path).descendants() if l.has_stroke()))\n"),
                             {writeTemp(dir, "original.psd", original), writeTemp(dir, "saved.psd", saved)}, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    EXPECT_NE(lines[0].indexOf("Polygon 2=2.830"), -1) << lines[0].toStdString();
    EXPECT_EQ(lines[1].toStdString(), lines[0].toStdString());
}

// ag-psd's file of a layer whose drop shadow and outer glow use the
// document's global light (angle 120, altitude 30: resources 1037 and
// 1049), saved PSD -> PSD -> PSD, directly and through the native format:
// each save draws as the file (our reading of the effects takes its light
// from the resources, as the editor's does), and psd-tools reads the
// light as the file's. Before, the saves left the resources out, and the
// second generation's shadow fell at the reader's default of 30 degrees
// (the first save read back 0.077 off the file's picture). The light is a
// record kept for the layers' records, no metadata a flat format loses.
TEST(PsdGlobalLight, GoesBackWithTheEffectsThatUseIt)
{
    const QByteArray original = testDataBytes("psd-peers/agpsd_blend-mode_src.psd.gz");
    ASSERT_FALSE(original.isEmpty());
    const Loaded merged = loadBytes(original);
    ASSERT_TRUE(merged.ok) << merged.error.toStdString();
    LoadedDocument first = loadDocument(original, false);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    const PixelPlane picture = CompositeDocuments(first.list);
    EXPECT_LE(rmseOverWhite(picture, merged.plane), 0.003) << "the file drawn against its merged image";
    uint32_t used = 0, lost = 0;
    FileFormatPNG().LostPlaneFeatures(picture, {}, first.document->GetMetaData(), used, lost);
    EXPECT_EQ(lost & uint32_t(LostOtherMetadata), 0u) << "a PNG save told of lost metadata";
    QTemporaryDir dir;
    QStringList paths{writeTemp(dir, "original.psd", original)};
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "through the native format" : "directly");
        QByteArray bytes = original;
        for (int generation = 1; generation <= 3; ++generation) {
            SCOPED_TRACE(generation);
            LoadedDocument loaded = loadDocument(bytes, false);
            ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
            PixelPlane drawn = CompositeDocuments(loaded.list);
            EXPECT_LE(rmseOverWhite(drawn, picture), 0.001) << "the save drawn";
            if (native) {
                const QByteArray file = Pelor::Test::Native::saveDocuments(loaded.list, drawn, 2);
                loaded.list = Pelor::Test::Native::loadDocuments(file);
                ASSERT_EQ(loaded.list.documents.size(), 1u);
                loaded.document = loaded.list.documents.front().document;
                drawn = CompositeDocuments(loaded.list);
            }
            bytes = saveAsConverter(loaded.document, drawn, 1);
        }
        paths << writeTemp(dir, native ? "native.psd" : "direct.psd", bytes);
    }
    if (!havePsdTools())
        return;
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    r = PSDImage.open(path).image_resources\n"
                                            "    print(r.get_data(1037), r.get_data(1049))\n"),
                             paths, &out));
    EXPECT_EQ(out.toStdString(), "120 30\n120 30\n120 30\n");
}

// What psd-tools reads of a file, printed by kPeerReading after the block
// walker: "B" and the blocks of odd length; "P" and the count of pattern
// ids its fills name that it does not store; an "L" line a layer (name,
// kind, fill, stroke width, mask, artboard rectangle, knockout, bevel style
// and technique, the fill rule field of each vector mask subpath,
// tab-separated); "M" and "C" its merged image and its
// composite drawn from the layers (force), RGBA bytes in base64.
const char* const kPeerReading = R"(import base64, warnings, logging
warnings.filterwarnings('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
from psd_tools.constants import Tag
def num(x):
    try: return '%.3f' % float(x)
    except Exception: return None
def desc(d):
    # A descriptor as text: keys sorted, numbers to 3 decimals.
    if hasattr(d, 'items'):
        return '{' + ','.join('%s:%s' % (k.decode('latin-1') if isinstance(k, bytes) else k, desc(v)) for k, v in sorted(d.items(), key=lambda kv: str(kv[0]))) + '}'
    if hasattr(d, 'enum'):
        return d.enum.decode('latin-1') if isinstance(d.enum, bytes) else str(d.enum)
    if isinstance(d, (str, bytes)):
        return d if isinstance(d, str) else d.decode('latin-1')
    if hasattr(d, '__iter__'):
        return '[' + ','.join(desc(v) for v in d) + ']'
    n = num(d)
    return n if n is not None else str(d)
def fill(l):
    # The fill's block and what other readers draw it from: a colour, a
    # gradient's form (a noise gradient whole), a pattern's id.
    b = l.tagged_blocks
    for tag, name in ((Tag.SOLID_COLOR_SHEET_SETTING, 'SoCo'), (Tag.GRADIENT_FILL_SETTING, 'GdFl'), (Tag.PATTERN_FILL_SETTING, 'PtFl'), (Tag.VECTOR_STROKE_CONTENT_DATA, 'vscg')):
        if not b or tag not in b:
            continue
        d = b.get_data(tag)
        if b'Clr ' in d:
            return name + ' ' + desc(d[b'Clr '])
        if b'Grad' in d:
            g = d[b'Grad']
            form = desc(g.get(b'GrdF'))
            return name + ' ' + (desc(g) if form == 'ClNs' else form)
        if b'Ptrn' in d:
            return name + ' pattern'
        return name
    return '-'
def rendered(l):
    md = l._record.mask_data
    if md is None: return '-'
    if not md.flags.user_mask_from_render: return 'user'
    return 'rendered+real' if md.real_flags is not None else 'rendered'
def line(l):
    width = '%.4f' % l.stroke.line_width if l.has_stroke() and l.stroke.enabled else '-'
    b = l.tagged_blocks
    art = '-'
    for key in (Tag.ARTBOARD_DATA1, Tag.ARTBOARD_DATA2, Tag.ARTBOARD_DATA3):
        if b and key in b:
            r = b.get_data(key).get(b'artboardRect')
            art = ','.join('%d' % int(r.get(k)) for k in (b'Left', b'Top ', b'Rght', b'Btom'))
    knockout = str(b.get_data(Tag.KNOCKOUT_SETTING, 0)) if b else '0'
    bevel = '-'
    if b and Tag.OBJECT_BASED_EFFECTS_LAYER_INFO in b:
        fx = b.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO)
        e = fx.get(b'ebbl')
        if e is not None:
            bevel = desc(e.get(b'bvlS')) + '/' + desc(e.get(b'bvlT'))
    rules = '-'
    if l.has_vector_mask():
        rules = ','.join(str(s._unknown1) for s in l.vector_mask.paths if hasattr(s, 'operation'))
    return '\t'.join([l.name, l.kind, fill(l), width, rendered(l), art, knockout, bevel, rules or '-'])
def rgba(image, size):
    if image is None: return np.zeros((size[1], size[0], 4), np.uint8)
    return np.asarray(image.convert('RGBA'))
def patterns(p):
    # The pattern ids the file stores, and those its fills name.
    stored = set()
    blocks = p._record.layer_and_mask_information.tagged_blocks
    for key in (Tag.PATTERNS1, Tag.PATTERNS2, Tag.PATTERNS3):
        if blocks and key in blocks:
            for pattern in blocks.get_data(key):
                stored.add(pattern.pattern_id)
    named = set()
    for l in p.descendants():
        b = l.tagged_blocks
        for tag in (Tag.PATTERN_FILL_SETTING, Tag.VECTOR_STROKE_CONTENT_DATA):
            if b and tag in b and b'Ptrn' in b.get_data(tag):
                named.add(getattr(b.get_data(tag)[b'Ptrn'][b'Idnt'], 'value', '').rstrip('\x00'))
    return len([n for n in named if n not in {str(s).rstrip('\x00') for s in stored}])
for path in sys.argv[1:]:
    p = PSDImage.open(path)
    odd, blocks = walk(path)
    print('B\t' + ' '.join(odd))
    print('P\t%d' % patterns(p))
    for l in p.descendants():
        print('L\t' + line(l))
    print('M\t' + base64.b64encode(rgba(p.topil(), p.size).tobytes()).decode())
    print('C\t' + base64.b64encode(rgba(p.composite(force=True), p.size).tobytes()).decode())
)";

struct PeerReading {
    QString oddBlocks;
    int missingPatterns = -1;
    std::vector<QStringList> layers;
    std::vector<float> merged;
    std::vector<float> composite;
};

std::vector<float> rgbaOfBase64(const QByteArray& text)
{
    const QByteArray bytes = QByteArray::fromBase64(text);
    std::vector<float> out;
    out.reserve(size_t(bytes.size()));
    for (const char c : bytes)
        out.push_back(uint8_t(c) / 255.0f);
    return out;
}

// psd-tools' readings of the files, in one run; empty on failure.
std::vector<PeerReading> psdToolsPeerReadings(const QStringList& paths)
{
    QByteArray out;
    if (!runPsdPython(QString::fromLatin1(kBlockWalker) + QString::fromLatin1(kPeerReading), paths, &out))
        return {};
    std::vector<PeerReading> readings;
    for (const QByteArray& line : out.split('\n')) {
        const QByteArray body = line.mid(2);
        if (line.startsWith("B\t")) {
            readings.emplace_back();
            readings.back().oddBlocks = QString::fromLatin1(body);
        } else if (readings.empty()) {
            continue;
        } else if (line.startsWith("P\t")) {
            readings.back().missingPatterns = body.toInt();
        } else if (line.startsWith("L\t")) {
            readings.back().layers.push_back(QString::fromUtf8(body).split(QLatin1Char('\t')));
        } else if (line.startsWith("M\t")) {
            readings.back().merged = rgbaOfBase64(body);
        } else if (line.startsWith("C\t")) {
            readings.back().composite = rgbaOfBase64(body);
        }
    }
    return readings.size() == size_t(paths.size()) ? readings : std::vector<PeerReading>();
}

// The files of tests/data whose saves other readers must read as they read
// the files: the editor's files and the peers' fixtures.
const char* const kPeerFiles[] = {
    "psd-editor/300dpi.psd",
    "psd-editor/32bit.psd",
    "psd-editor/4x4_16bit_grayscale.psd",
    "psd-editor/4x4_16bit_rgb.psd",
    "psd-editor/4x4_32bit_rgb.psd",
    "psd-editor/4x4_8bit_rgb.psd",
    "psd-editor/clipping-mask3.psd",
    "psd-editor/clipping-mask4.psd",
    "psd-editor/dissolve.psd",
    "psd-editor/double-stroke-effects.psd",
    "psd-editor/exclude-first.psd",
    "psd-editor/exclude.psd",
    "psd-editor/huesaturation_colorize_rgb.psd",
    "psd-editor/layer_mask_data.psd",
    "psd-editor/masks3.psd",
    "psd-editor/opacity-fill.psd",
    "psd-editor/passthrough_blendmodes1.psd",
    "psd-editor/passthrough_clipping_mask_blendmode.psd",
    "psd-editor/shape-layer.psd",
    "psd-editor/subtract-all.psd",
    "psd-editor/unicode_pathname.psd",
    "psd-editor/vector-mask.psd",
    "psd-editor/vector-mask2.psd",
    "psd-peers/agpsd_blend-mode_src.psd.gz",
    "psd-peers/agpsd_lantern_channel3.psd",
    "psd-peers/agpsd_winding-even-odd_src.psd.gz",
    "psd-peers/agpsd_winding-non-zero_expected.psd.gz",
    "psd-peers/artboard.psd",
    "psd-peers/duotone.psd",
    "psd-peers/effects__shape-fx2.psd.gz",
    "psd-peers/gradient-sizes.psd.gz",
    "psd-peers/knockout.psd",
    "psd-peers/layers__pattern-fill.psd.gz",
    "psd-peers/mask-density-layervectormask.psd.gz",
    "psd-peers/noise-gradient-16.psd",
    "psd-peers/noise-gradient.psd",
    "psd-peers/overlay-widegamut.psd",
    "psd-peers/passthrough_vector_mask.psd.gz",
    "psd-peers/path-operations__intersect-group.psd.gz",
    "psd-peers/soco16-green-widegamut.psd",
    "psd-peers/stroke-widths.psd",
    "psd-peers/stroke.psd.gz",
};

// Files whose saves psd-tools draws as it draws the files themselves: their
// masks, the masks' densities and a group's rendered mask go out as read,
// and no rendered mask is added over pixels that carry their shape's edge,
// nor over a star's centre that a subpath of the non-zero rule fills.
const std::string kDrawnAsTheOriginals[] = {
    "psd-peers/agpsd_winding-even-odd_src.psd.gz",
    "psd-peers/agpsd_winding-non-zero_expected.psd.gz",
    "psd-peers/mask-density-layervectormask.psd.gz",
    "psd-peers/passthrough_vector_mask.psd.gz",
    "psd-peers/path-operations__intersect-group.psd.gz",
};

// Each file read as the converter reads it (without damage: an editor
// wrote them) and saved as PSD as the converter saves it (a document of one
// layer keeps its layer record): psd-tools and ImageMagick read the save as
// they read the file.
//  - The merged image of an RGB save is our picture (psd-tools and
//    ImageMagick undo the white matte of RGB only; the other modes' matte
//    is checked against its formula above).
//  - psd-tools draws the save from its layers no farther from our picture
//    than it draws the original (some of them as the original).
//  - The same layers: name, kind, fill (a colour, a gradient's form, a
//    noise gradient whole), stroke width, artboard rectangle, knockout,
//    bevel style and technique, each vector mask subpath's fill rule; a
//    pattern fill goes out as a pixel layer of its pixels (a document of
//    that one layer too, with its name). (Where a vector mask goes out rendered too is the pixels'
//    matter: PsdRenderedVectorMask.)
//  - No fill names a pattern the save does not store; no block has an odd
//    length.
TEST(PsdPeers, ReadOurSavesAsTheyReadTheOriginals)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves";
    QTemporaryDir dir;
    QStringList paths;
    std::vector<std::vector<float>> ours;
    std::vector<bool> rgb;
    for (const char* name : kPeerFiles) {
        SCOPED_TRACE(name);
        const QByteArray original = testDataBytes(name);
        ASSERT_FALSE(original.isEmpty());
        LoadedDocument loaded = loadDocument(original, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        // Files an editor wrote are no damage; a noise gradient without
        // pixels, which we do not draw, is told (PsdNoiseGradient).
        if (std::strcmp(name, "psd-peers/noise-gradient-16.psd") == 0) {
            EXPECT_EQ(loaded.warnings.size(), 1);
        } else {
            EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
        }
        const PixelPlane composite = CompositeDocuments(loaded.list);
        const QByteArray saved = saveAsConverter(loaded.document, composite, 1);
        const std::string stem = std::to_string(ours.size());
        paths << writeTemp(dir, (stem + "-original.psd").c_str(), original)
              << writeTemp(dir, (stem + "-saved.psd").c_str(), saved);
        ours.push_back(rgbaFloats(composite));
        rgb.push_back((loaded.document->Channels().bits() & 0x1FFE) == 0x1C);
    }
    const std::vector<PeerReading> readings = psdToolsPeerReadings(paths);
    ASSERT_EQ(readings.size(), size_t(paths.size())) << "psd-tools failed";
    for (size_t k = 0; k < std::size(kPeerFiles); ++k) {
        SCOPED_TRACE(kPeerFiles[k]);
        const PeerReading& was = readings[2 * k];
        const PeerReading& is = readings[2 * k + 1];
        EXPECT_EQ(is.oddBlocks.toStdString(), "") << "blocks of odd length";
        EXPECT_EQ(is.missingPatterns, 0) << "fills naming patterns the save does not store";
        if (rgb[k]) {
            EXPECT_LE(rmseOverWhite(is.merged, ours[k]), 0.003) << "psd-tools' merged image";
            const QByteArray magick = magickSamples(paths[int(2 * k + 1)] + QStringLiteral("[0]"), "rgba", 8);
            if (haveMagick()) {
                EXPECT_LE(rmseOverWhite(rgbaFloats(magick), ours[k]), 0.003) << "ImageMagick's merged image";
            }
        }
        EXPECT_LE(rmseOverWhite(is.composite, ours[k]), rmseOverWhite(was.composite, ours[k]) + 0.003)
            << "psd-tools draws the save farther from our picture than the original";
        if (std::find(std::begin(kDrawnAsTheOriginals), std::end(kDrawnAsTheOriginals), std::string(kPeerFiles[k])) !=
            std::end(kDrawnAsTheOriginals)) {
            EXPECT_LE(rmseOverWhite(is.composite, was.composite), 0.003) << "psd-tools draws the save otherwise";
        }
        ASSERT_EQ(is.layers.size(), was.layers.size());
        for (size_t n = 0; n < was.layers.size(); ++n) {
            const QStringList& w = was.layers[n];
            const QStringList& i = is.layers[n];
            ASSERT_EQ(w.size(), 9);
            ASSERT_EQ(i.size(), 9);
            SCOPED_TRACE(w[0].toStdString());
            EXPECT_EQ(i[0], w[0]);
            if (w[2].endsWith(QLatin1String(" pattern"))) {
                EXPECT_EQ(i[1].toStdString(), "pixel") << "a pattern fill's kind";
                EXPECT_EQ(i[2].toStdString(), "-") << "a pattern fill's record";
                continue;
            }
            // Each subpath's fill rule (2 non-zero, 1 even-odd) as read.
            EXPECT_EQ(i[8].toStdString(), w[8].toStdString()) << "the subpaths' fill rules";
            // Of the adjustments only hue/saturation and invert are read: an
            // exposure layer stays as a layer without pixels.
            if (w[1] == QLatin1String("exposure")) {
                EXPECT_EQ(i[1].toStdString(), "pixel") << "an exposure layer's kind";
                continue;
            }
            // An artboard (its block kept) clips by itself: the mask that
            // holds its clip goes out only where it is more than the
            // rectangle.
            if (w[5] != QLatin1String("-") && w[4] == QLatin1String("-")) {
                EXPECT_EQ(i[4].toStdString(), "-") << "an artboard's bare clip written as a mask";
            }
            EXPECT_EQ(i[1].toStdString(), w[1].toStdString()) << "the kind";
            EXPECT_EQ(i[2].toStdString(), w[2].toStdString()) << "the fill";
            if (w[3] == QLatin1String("-")) {
                EXPECT_EQ(i[3].toStdString(), "-") << "the stroke";
            } else {
                EXPECT_NEAR(i[3].toDouble(), w[3].toDouble(), 1e-3) << "the stroke width";
            }
            EXPECT_EQ(i[5].toStdString(), w[5].toStdString()) << "the artboard";
            EXPECT_EQ(i[6].toStdString(), w[6].toStdString()) << "knockout";
            EXPECT_EQ(i[7].toStdString(), w[7].toStdString()) << "the bevel";
        }
    }
}

// Our picture of one layer of the document alone: every other layer but
// the groups hidden.
PixelPlane layerAlone(const QByteArray& file, const QString& name)
{
    LoadedDocument loaded = loadDocument(file, false);
    EXPECT_TRUE(loaded.ok) << loaded.error.toStdString();
    if (!loaded.ok)
        return PixelPlane();
    const std::function<void(const LayerGroup&)> hide = [&](const LayerGroup& group) {
        for (const Layer::ptr_t& child : group.Children()) {
            if (const auto* inner = dynamic_cast<const LayerGroup*>(child.get()))
                hide(*inner);
            else if (child->Name() != name)
                child->SetVisible(false);
        }
    };
    hide(*loaded.document->Root());
    return CompositeDocuments(loaded.list);
}

// A pattern fill goes out as the pixel layer of its pixels, which are the
// picture, beside its vector mask: on as read where the mask drawn over
// them changes no pixel by more than 0.02, else turned off, as the save
// tells (an antialiased edge, which every reader's mask would cut a second
// time, each by its own antialiasing: psd-tools draws a half-covered edge
// pixel at 0.75). Each layer alone, our reading of the save and psd-tools'
// drawing of it (but for a layer whose stroke block it draws itself) are
// our picture of the layer within 0.025 at every pixel. Before, the save
// divided the mask's coverage out of the edge and kept the mask on over
// pixels up to a quarter more opaque than it: our reading 0.027 off in
// vector-mask2.psd, psd-tools 0.87 there and 0.24 over the soft edge of
// records-pattern-fill-soft-edge.psd.gz.
TEST(PsdPatternFill, SavedAsPixelsDrawsAsOursInEveryReader)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to draw the saves";
    QTemporaryDir dir;
    QStringList args;
    std::vector<PixelPlane> ours;
    std::vector<bool> turnedOff;
    std::vector<std::string> names;
    for (const char* path : {"psd-editor/vector-mask2.psd", "psd-peers/patterns.psd.gz",
                             "psd-peers/adjustment-fillers.psd.gz", "psd-peers/layers__pattern-fill.psd.gz",
                             "psd-peers/stroke.psd.gz", "psd-peers/records-pattern-fill-soft-edge.psd.gz"}) {
        SCOPED_TRACE(path);
        const QByteArray original = testDataBytes(path);
        LoadedDocument loaded = loadDocument(original, false);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        QStringList told;
        const QByteArray saved = saveAsConverter(loaded.document, CompositeDocuments(loaded.list), 1, &told);
        const QString file = writeTemp(dir, (std::to_string(args.size()) + ".psd").c_str(), saved);
        const QString words = QStringLiteral("': its pattern fill is saved as pixels");
        for (const QString& line : told.filter(words)) {
            const QString name = line.mid(7, line.size() - 7 - words.size());
            const PixelPlane picture = layerAlone(original, name);
            const PixelPlane back = layerAlone(saved, name);
            EXPECT_LE(maxDifferenceOverWhite(rgbaFloats(back), rgbaFloats(picture)), 0.025)
                << name.toStdString() << ": our reading of the save";
            ours.push_back(picture);
            turnedOff.push_back(
                told.contains(QStringLiteral("layer '%1': its vector mask is saved turned off, as its pixels reach "
                                             "past it")
                                  .arg(name)));
            names.push_back(std::string(path) + ": " + name.toStdString());
            args << file << name;
        }
    }
    ASSERT_GE(names.size(), 8u);
    QByteArray out;
    ASSERT_TRUE(runPsdPython(
        QStringLiteral("import base64, warnings, logging\n"
                       "warnings.filterwarnings('ignore'); logging.disable(logging.CRITICAL)\n"
                       "from psd_tools import PSDImage\n"
                       "for path, name in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                       "    p = PSDImage.open(path)\n"
                       "    l = [l for l in p.descendants() if l.name == name][0]\n"
                       "    off = l.has_vector_mask() and l.vector_mask.disabled\n"
                       "    stroke = l.has_stroke() and l.stroke.enabled\n"
                       "    image = p.composite(force=True, layer_filter=lambda x: x.is_group() or x.name == name)\n"
                       "    print('%d%d %s' % (off, stroke, base64.b64encode(np.asarray(image.convert('RGBA')).tobytes()).decode()))\n"),
        args, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(size_t(lines.size()), names.size());
    size_t drawn = 0;
    for (size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(lines[int(k)].startsWith("1"), bool(turnedOff[k])) << "the vector mask turned off as told";
        // psd-tools draws a stroke block (kept as read) on its own over the
        // pixels, which hold the editor's drawing of the stroke already.
        if (lines[int(k)][1] == '1')
            continue;
        ++drawn;
        EXPECT_LE(maxDifferenceOverWhite(rgbaOfBase64(lines[int(k)].mid(3)), rgbaFloats(ours[k])), 0.025)
            << "psd-tools' drawing of the save";
    }
    EXPECT_GE(drawn, 6u);
}

// What psd-tools reads of each layer of each file (top first, as it lists
// them, groups too), after the block walker: "L", the layer's name, kind,
// rectangle and Pascal name (hex), then a "K" line per tagged block of its
// record, by the format's own layout: the key and the MD5 of its body
// without the zero bytes that pad it (the first block of a key); an "R"
// line with the document's records that records of its layers refer to
// (the global light's angle and altitude resources, 1037 and 1049, that
// effects using the global light take their light from: each as its id and
// psd-tools' value, or nothing where the file has none); an "S" line per
// image resource, walked by the format's layout (its signature, id and the
// MD5 of its data; of the XMP packet's (1060) properties as Python's XML
// parser reads them, less those that restate a field the writer writes
// its own of (the file's own picture, its resolution, software, time of the
// last change and EXIF version), which a save leaves out); "V" with
// psd-tools' resolution (1005) and guides (1032) and the file's depth; "Q" with the layers (their places in
// psd-tools' list) that the target layer's index (1024) and the selection
// of ids (1069) name ("?" for a record that is no layer, "-" where the
// file has no such resource); "E" ends each file.
const char* const kLayerBlocks = R"(import hashlib, warnings, logging
import xml.etree.ElementTree as ET
TIFF, EXIF, PS = '{http://ns.adobe.com/tiff/1.0/}', '{http://ns.adobe.com/exif/1.0/}', '{http://ns.adobe.com/photoshop/1.0/}'
PICTURE = {TIFF + n for n in ('ImageWidth', 'ImageLength', 'BitsPerSample', 'Compression', 'PhotometricInterpretation',
                              'Orientation', 'SamplesPerPixel', 'PlanarConfiguration', 'YCbCrSubSampling',
                              'YCbCrPositioning', 'TransferFunction', 'WhitePoint', 'PrimaryChromaticities',
                              'YCbCrCoefficients', 'ReferenceBlackWhite', 'XResolution', 'YResolution',
                              'ResolutionUnit', 'Software', 'DateTime')} | \
          {EXIF + n for n in ('PixelXDimension', 'PixelYDimension', 'ColorSpace', 'ComponentsConfiguration',
                              'CompressedBitsPerPixel', 'Gamma', 'ExifVersion', 'FlashpixVersion')} | \
          {PS + 'ICCProfile', PS + 'ColorMode', '{http://ns.adobe.com/xap/1.0/}ModifyDate'}
def xmpProperties(body):
    try:
        root = ET.fromstring(body.rstrip(b'\0'))
    except ET.ParseError:
        return hashlib.md5(body).hexdigest()
    out = []
    def walk(e, path):
        for k, v in sorted(e.attrib.items()):
            if k not in PICTURE:
                out.append('%s@%s=%s' % (path, k, v))
        out.append('%s#%s' % (path, (e.text or '').strip()))
        for c in e:
            if c.tag not in PICTURE:
                walk(c, path + '/' + c.tag)
    walk(root, root.tag)
    return hashlib.md5('\n'.join(out).encode()).hexdigest()
warnings.filterwarnings('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
from psd_tools.constants import Tag
SINGLE = {'dropShadowMulti': 'DrSh', 'innerShadowMulti': 'IrSh', 'solidFillMulti': 'SoFi', 'frameFXMulti': 'FrFX',
          'gradientFillMulti': 'GrFl', 'patternFillMulti': 'patternFill'}
def effects(l):
    # The effects of the layer's effects descriptor, on and off: kind (a
    # list of several under its single kind's key) and each entry's switch.
    b = l.tagged_blocks
    if not b or Tag.OBJECT_BASED_EFFECTS_LAYER_INFO not in b:
        return ''
    out = []
    for k, v in b.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO).items():
        k = k.decode('latin-1') if isinstance(k, bytes) else str(k)
        entries = [v] if hasattr(v, 'get') else list(v) if hasattr(v, '__iter__') and not isinstance(v, (str, bytes)) else []
        switches = [('on' if e.get(b'enab') else 'off') for e in entries if hasattr(e, 'get') and e.get(b'enab') is not None]
        if switches:
            out.append('%s:%s' % (SINGLE.get(k, k), ','.join(switches)))
    return ' '.join(sorted(out))
def resources(path):
    d = open(path, 'rb').read()
    at = 26
    at += 4 + struct.unpack_from('>I', d, at)[0]
    end = at + 4 + struct.unpack_from('>I', d, at)[0]
    at += 4
    while at + 12 <= end:
        sig, rid, n = d[at:at + 4], struct.unpack_from('>H', d, at + 4)[0], d[at + 6]
        at += 6 + ((n + 2) & ~1)
        size = struct.unpack_from('>I', d, at)[0]
        yield sig, rid, d[at + 4:at + 4 + size]
        at += 4 + ((size + 1) & ~1)
for path in sys.argv[1:]:
    bodies = []
    walk(path, bodies)
    p = PSDImage.open(path)
    r = p.image_resources
    print('R\t' + ' '.join('%d=%r' % (k, r.get_data(k)) for k in (1037, 1049) if k in r))
    for sig, rid, body in resources(path):
        print('S\t%s\t%d\t%s' % (sig.decode('latin-1'), rid,
                                 xmpProperties(body) if rid == 1060 else hashlib.md5(body).hexdigest()))
    res = r.get_data(1005) if 1005 in r else None
    guides = r.get_data(1032) if 1032 in r else None
    print('V\t%s\t%s\t%d' % ('%d %d %d %d' % (res.horizontal, res.horizontal_unit, res.vertical, res.vertical_unit)
                                if res else '-',
                                ' '.join(sorted('%d:%d' % tuple(g)[:2] for g in guides.data))
                                if guides else '-', p.depth))
    info = p._record.layer_and_mask_information
    records = list(info.layer_info.layer_records) if info.layer_info and info.layer_info.layer_records else []
    for key in (Tag.LAYER_16, Tag.LAYER_32):
        if info.tagged_blocks and key in info.tagged_blocks:
            records += list(info.tagged_blocks.get_data(key).layer_records)
    index = {id(r): k for k, r in enumerate(records)}
    names = {id(l._record): str(k) for k, l in enumerate(p.descendants())}
    named = lambda k: names.get(id(records[k]), '?') if 0 <= k < len(records) else '?'
    ids = [c.tagged_blocks.get_data(Tag.LAYER_ID) if c.tagged_blocks and Tag.LAYER_ID in c.tagged_blocks else None
           for c in records]
    t = r.get_data(1024) if 1024 in r else None
    chosen = r.get_data(1069) if 1069 in r else None
    print('Q\t%s\t%s' % (named(t) if t is not None else '-',
                         '\x1f'.join(sorted(named(ids.index(i)) if i in ids else '?' for i in chosen))
                         if chosen is not None else '-'))
    for l in p.descendants():
        r = l._record
        name, blocks = bodies[index[id(r)]]
        print('L\t%s\t%s\t%d,%d,%d,%d\t%s' % (l.name.replace('\0', '\\0'), l.kind, r.left, r.top, r.right,
                                            r.bottom, name.hex()))
        seen = set()
        for key, body in blocks:
            if key not in seen:
                seen.add(key)
                print('K\t%s\t%s' % (key, hashlib.md5(body.rstrip(b'\0')).hexdigest()))
        print('F\t' + effects(l))
    print('E')
)";

struct ReadLayer {
    QString name, kind, rect, pascal;
    std::map<QString, QString> blocks;
    QString effects;
};

struct ReadResource {
    QString signature;
    int id = 0;
    QString md5;
};

struct ReadFile {
    QString referred;
    std::vector<ReadLayer> layers;
    std::vector<ReadResource> resources;
    QString resolution, guides;
    int depth = 8;
    // The layer the target layer's index names ("-" for no such
    // resource) and those the selection names (unit separators between
    // them), by their places in psd-tools' list of the layers.
    QString target, selection;
};

// psd-tools' readings of the files, in one run; empty on failure.
std::vector<ReadFile> psdToolsLayerBlocks(const QStringList& paths)
{
    QByteArray out;
    if (!runPsdPython(QString::fromLatin1(kBlockWalker) + QString::fromLatin1(kLayerBlocks), paths, &out))
        return {};
    std::vector<ReadFile> files(1);
    for (const QByteArray& line : out.split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        std::vector<ReadLayer>& layers = files.back().layers;
        if (fields[0] == QLatin1String("E"))
            files.emplace_back();
        else if (fields[0] == QLatin1String("R") && fields.size() == 2)
            files.back().referred = fields[1];
        else if (fields[0] == QLatin1String("S") && fields.size() == 4)
            files.back().resources.push_back({fields[1], fields[2].toInt(), fields[3]});
        else if (fields[0] == QLatin1String("V") && fields.size() == 4)
            files.back().resolution = fields[1], files.back().guides = fields[2], files.back().depth = fields[3].toInt();
        else if (fields[0] == QLatin1String("Q") && fields.size() == 3)
            files.back().target = fields[1], files.back().selection = fields[2];
        else if (fields[0] == QLatin1String("L") && fields.size() == 5)
            layers.push_back({fields[1], fields[2], fields[3], fields[4], {}, {}});
        else if (fields[0] == QLatin1String("K") && fields.size() == 3 && !layers.empty())
            layers.back().blocks.emplace(fields[1], fields[2]);
        else if (fields[0] == QLatin1String("F") && fields.size() == 2 && !layers.empty())
            layers.back().effects = fields[1];
    }
    files.pop_back();
    return files.size() == size_t(paths.size()) ? files : std::vector<ReadFile>();
}

// The words of a save that tells it made pixels of an adjustment layer,
// by psd-tools' kind of the layer.
QString adjustmentWords(const QString& kind)
{
    static const std::map<QString, QString> kWords = {
        {QStringLiteral("brightnesscontrast"), QStringLiteral("brightness/contrast")},
        {QStringLiteral("curves"), QStringLiteral("curves")},
        {QStringLiteral("exposure"), QStringLiteral("exposure")},
        {QStringLiteral("levels"), QStringLiteral("levels")},
        {QStringLiteral("vibrance"), QStringLiteral("vibrance")},
        {QStringLiteral("colorbalance"), QStringLiteral("colour balance")},
        {QStringLiteral("blackandwhite"), QStringLiteral("black and white")},
        {QStringLiteral("photofilter"), QStringLiteral("photo filter")},
        {QStringLiteral("channelmixer"), QStringLiteral("channel mixer")},
        {QStringLiteral("colorlookup"), QStringLiteral("colour lookup")},
        {QStringLiteral("posterize"), QStringLiteral("posterize")},
        {QStringLiteral("threshold"), QStringLiteral("threshold")},
        {QStringLiteral("selectivecolor"), QStringLiteral("selective colour")},
        {QStringLiteral("gradientmap"), QStringLiteral("gradient map")},
    };
    const auto found = kWords.find(kind);
    return found == kWords.end() ? QString() : found->second;
}

// The differences of a save's layers from its file's, layer by layer, that
// neither the save told nor docs/formats.md names as the writer's own
// (record ids given anew, the name source by the writer's rule, the
// Unicode name and the locks written where a file had none, the blocks the
// reader does not take in: the reference point and the layer's metadata),
// and the
// lines the save told of a layer that explain no difference of it.
QStringList untoldDifferences(const std::vector<ReadLayer>& was, const std::vector<ReadLayer>& is,
                              const QStringList& told)
{
    QStringList out;
    if (was.size() != is.size())
        return {QStringLiteral("%1 layers where the file has %2").arg(is.size()).arg(was.size())};
    QStringList unused = told.filter(QRegularExpression(QStringLiteral("^layer '")));
    for (size_t k = 0; k < was.size(); ++k) {
        const ReadLayer& w = was[k];
        const ReadLayer& i = is[k];
        // psd-tools' reading writes a NUL of a name as "\0", as the save's
        // words show it (once a NUL itself).
        const QString prefix = QStringLiteral("layer '%1': ").arg(w.name);
        const QString withNul = QString(prefix).replace(QLatin1String("\\0"), QString(QChar(0)));
        // Whether the save told the words of this layer (of the name it is
        // saved with, for one read without a name).
        const auto tellsOf = [&](const QString& start, const QString& words) {
            return unused.removeAll(start + words) > 0 || told.contains(start + words);
        };
        const auto tells = [&](const QString& words) {
            return tellsOf(prefix, words) || tellsOf(withNul, words);
        };
        // Whether the save told a line of this layer that begins with the
        // words (a kept block left out, with its cause).
        const auto tellsBeginning = [&](const QString& words) {
            bool said = false;
            for (const QString& start : {prefix, withNul}) {
                for (auto it = unused.begin(); it != unused.end();) {
                    if (it->startsWith(start + words)) {
                        it = unused.erase(it);
                        said = true;
                    } else {
                        ++it;
                    }
                }
                said = said || std::any_of(told.begin(), told.end(),
                                           [&](const QString& line) { return line.startsWith(start + words); });
            }
            return said;
        };
        const auto differs = [&](const QString& what) { out << QStringLiteral("%1: %2").arg(w.name, what); };
        // A layer read without a name, which opening names, is saved
        // without one as well.
        if (i.name != w.name)
            differs(QStringLiteral("named %1").arg(i.name));
        const auto has = [](const ReadLayer& l, const char* key) { return l.blocks.count(QLatin1String(key)) != 0; };
        bool pixels = false;
        if (i.kind != w.kind) {
            const QString adjustment = adjustmentWords(w.kind);
            pixels = i.kind == QLatin1String("pixel") &&
                     ((w.kind == QLatin1String("type") && tells(QStringLiteral("its type is saved as pixels"))) ||
                      (w.kind == QLatin1String("smartobject") &&
                       tells(QStringLiteral("its smart object is saved as pixels"))) ||
                      (!adjustment.isEmpty() &&
                       tells(QStringLiteral("its %1 adjustment is saved as pixels").arg(adjustment))) ||
                      ((has(w, "PtFl") || has(w, "vscg")) &&
                       tells(QStringLiteral("its pattern fill is saved as pixels"))));
            if (!pixels)
                differs(QStringLiteral("of the kind %1, not %2").arg(i.kind, w.kind));
        }
        if (i.rect != w.rect) {
            // A record that held no pixels goes out with those drawn here,
            // and the save tells it.
            const QStringList sides = w.rect.split(QLatin1Char(','));
            const bool held =
                sides.size() == 4 && sides[2].toInt() > sides[0].toInt() && sides[3].toInt() > sides[1].toInt();
            if (held || !tells(QStringLiteral("its pixels are saved as drawn here (the file held none)")))
                differs(QStringLiteral("of the rectangle %1, not %2").arg(i.rect, w.rect));
        }
        if (i.pascal != w.pascal)
            differs(QStringLiteral("of the Pascal name %1, not %2").arg(i.pascal, w.pascal));
        // Each told line is taken (not one for all: "|", not "||").
        const bool gradientOverlay = tells(QStringLiteral("its gradient overlay is not saved"));
        const bool patternOverlay = tells(QStringLiteral("its pattern overlay is not saved"));
        const bool hiddenOff = tells(QStringLiteral("its effects that are off and not shown are not saved"));
        const bool effects = gradientOverlay | patternOverlay | hiddenOff |
                             tells(QStringLiteral("the pattern of its effects is not saved"));
        // The effects on and off, each as read but for those told (of effects
        // off and not shown, the save's effects that are on are compared).
        if (i.effects != w.effects) {
            const auto entries = [&](const QString& list, bool read) {
                QStringList out;
                for (const QString& entry : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                    const QString kind = entry.section(QLatin1Char(':'), 0, 0);
                    const bool off = !entry.section(QLatin1Char(':'), 1).contains(QLatin1String("on"));
                    if (!(read && gradientOverlay && kind == QLatin1String("GrFl")) &&
                        !(read && patternOverlay && kind == QLatin1String("patternFill")) && !(hiddenOff && off))
                        out << entry;
                }
                return out.join(QLatin1Char(' '));
            };
            if (entries(w.effects, true) != entries(i.effects, false))
                differs(QStringLiteral("its effects are %1, not %2").arg(i.effects, w.effects));
        }
        for (const auto& [key, body] : w.blocks) {
            if (key == QLatin1String("lyid") || key == QLatin1String("lnsr"))
                continue;
            const auto found = i.blocks.find(key);
            if (found != i.blocks.end() && found->second == body)
                continue;
            const bool gone = found == i.blocks.end();
            // (Taken whatever else explains the block.)
            const bool blockTold = tellsBeginning(QStringLiteral("its \"%1\" block as read is not saved, as ").arg(key));
            const bool explained = blockTold ||
                (gone && (key == QLatin1String("fxrp") || key == QLatin1String("shmd"))) ||
                (gone && pixels &&
                 (key == QLatin1String("TySh") || key == QLatin1String("PlLd") || key == QLatin1String("SoLd") ||
                  key == QLatin1String("SoLE") || key == QLatin1String("PtFl") || key == QLatin1String("vscg") ||
                  !adjustmentWords(w.kind).isEmpty())) ||
                (effects && (key == QLatin1String("lfx2") || key == QLatin1String("lmfx") ||
                             key == QLatin1String("lrFX") || key == QLatin1String("lfxs"))) ||
                (key == QLatin1String("vstk") &&
                 tells(gone ? QStringLiteral("its pattern stroke is not saved")
                            : QStringLiteral("its pattern stroke is saved as a solid stroke"))) ||
                (!gone && (key == QLatin1String("vmsk") || key == QLatin1String("vsms")) &&
                 tells(QStringLiteral("its vector mask is saved turned off, as its pixels reach past it")));
            if (!explained)
                differs(QStringLiteral("its block %1 %2")
                            .arg(key, gone ? QStringLiteral("is gone") : QStringLiteral("differs")));
        }
        for (const auto& [key, body] : i.blocks)
            if (!w.blocks.count(key) && key != QLatin1String("luni") && key != QLatin1String("lnsr") &&
                key != QLatin1String("lyid") && key != QLatin1String("lspf"))
                differs(QStringLiteral("its block %1 is added").arg(key));
    }
    for (const QString& line : unused)
        out << QStringLiteral("told, with no difference: %1").arg(line);
    return out;
}

// The differences of a save's image resources from its file's that
// docs/formats.md does not name as the writer's own: the global light
// (1037, 1049), the profile (1039; but for a 32-bit file, whose linear
// profile is not its samples' space) and the XMP packet (1060) go back as
// read, under "8BIM"; the resolution (1005) and the guides (1032) are
// written anew holding what psd-tools reads in the file; the target
// layer's index (1024) and the selection (1069) name the layers the file
// selects (by its ids where it gives any, else by the index), the index
// one of the selection, and neither is written where the file selects no
// layer; the software name (1035), thumbnail (1036), EXIF (1058), IPTC
// records (1028), alpha identifiers (1053) and paths (1025, 2000 to 2998)
// are written anew from what the read took in; no other resource is
// written, nor one of another signature.
QStringList untoldResourceDifferences(const ReadFile& was, const ReadFile& is)
{
    QStringList out;
    const auto find = [](const ReadFile& file, int id) -> const ReadResource* {
        const ReadResource* found = nullptr;
        for (const ReadResource& r : file.resources)
            if (r.id == id)
                found = &r;
        return found;
    };
    const auto anew = [](int id) {
        return id == 1005 || id == 1024 || id == 1025 || id == 1028 || id == 1032 || id == 1035 || id == 1036 ||
               id == 1039 || id == 1053 || id == 1058 || id == 1069 || (id >= 2000 && id <= 2998);
    };
    for (const ReadResource& r : is.resources)
        if (r.signature != QLatin1String("8BIM"))
            out << QStringLiteral("the save's resource %1 has the signature %2").arg(r.id).arg(r.signature);
    for (const ReadResource& r : was.resources) {
        const ReadResource* saved = find(is, r.id);
        const bool kept = r.id == 1037 || r.id == 1049 || r.id == 1060 || (r.id == 1039 && was.depth != 32);
        if (kept && (!saved || saved->md5 != r.md5))
            out << QStringLiteral("the resource %1 is %2").arg(r.id).arg(saved ? "changed" : "gone");
        else if (!kept && !anew(r.id) && saved)
            out << QStringLiteral("the resource %1 is written, which the save does not keep").arg(r.id);
    }
    for (const ReadResource& r : is.resources)
        if (!find(was, r.id) && !anew(r.id))
            out << QStringLiteral("the resource %1 is added").arg(r.id);
    if (is.resolution != was.resolution && was.resolution != QLatin1String("-"))
        out << QStringLiteral("the resolution is %1, not %2").arg(is.resolution, was.resolution);
    if (is.guides != was.guides && !(was.guides == QLatin1String("-") && is.guides.isEmpty()) &&
        !(was.guides.isEmpty() && is.guides == QLatin1String("-")))
        out << QStringLiteral("the guides are %1, not %2").arg(is.guides, was.guides);
    // The layers selected, by the ids where the file gives any, else by the
    // index (records that are no layer select nothing).
    const auto selected = [](const ReadFile& file) {
        QStringList names = file.selection != QLatin1String("-") && !file.selection.isEmpty()
                                ? file.selection.split(QChar(0x1F))
                                : QStringList{file.target};
        names.removeAll(QStringLiteral("?"));
        names.removeAll(QStringLiteral("-"));
        return names;
    };
    const QStringList wanted = selected(was), got = selected(is);
    if (got != wanted)
        out << QStringLiteral("the save selects %1, not %2")
                   .arg(got.join(QLatin1Char(',')), wanted.join(QLatin1Char(',')));
    if (wanted.isEmpty() && (is.target != QLatin1String("-") || is.selection != QLatin1String("-")))
        out << QStringLiteral("the save names a target or a selection where the file selects no layer");
    if (!got.isEmpty() && !is.selection.split(QChar(0x1F)).contains(is.target))
        out << QStringLiteral("the save's target layer %1 is not among its selection").arg(is.target);
    return out;
}

// Every layered PSD of the test data (the editor's files, the peers'
// fixtures and the damage fixtures that read without damage), read as the
// converter reads it and saved as PSD as the converter saves it, directly
// and through the native format: psd-tools reads each layer of both saves
// as it reads the file's (its name, kind, rectangle, Pascal name and every
// tagged block as stored), but for what the save tells of the layer on
// standard error ("layer 'TEXT': its type is saved as pixels") and what
// docs/formats.md names as the writer's own. The document's global light,
// which effects that use it take their light from, goes back as read. A
// native file read and saved again is its own bytes.
TEST(PsdPeers, SavesGiveBackEveryRecordTheyRead)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves' layers";
    QTemporaryDir dir;
    QStringList paths;
    std::vector<std::string> compared;
    std::vector<QStringList> toldDirect, toldNative;
    // The files' reads and saves are made once for the cases that judge
    // them (PsdCorpusSaves.h).
    for (const CorpusSave& s : corpusSaves()) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(s.loaded.ok) << s.loaded.error.toStdString();
        // A damaged file's repairs are the read's to tell (PsdHostileTest).
        if (s.name.rfind("faults/", 0) == 0 && !s.loaded.warnings.isEmpty())
            continue;
        // Through the native format, whose file read and saved again is the
        // same bytes.
        ASSERT_EQ(s.back.documents.size(), 1u);
        EXPECT_TRUE(Pelor::Test::Native::saveDocuments(s.back, s.again, 2) == s.nativeFile)
            << "a native file saved again";
        const std::string stem = std::to_string(compared.size());
        paths << writeTemp(dir, (stem + "-original.psd").c_str(), s.original)
              << writeTemp(dir, (stem + "-saved.psd").c_str(), s.saved)
              << writeTemp(dir, (stem + "-native.psd").c_str(), s.through);
        compared.push_back(s.name);
        toldDirect.push_back(s.toldDirect);
        toldNative.push_back(s.toldThrough);
    }
    EXPECT_GE(compared.size(), 60u);
    const std::vector<ReadFile> readings = psdToolsLayerBlocks(paths);
    ASSERT_EQ(readings.size(), size_t(paths.size())) << "psd-tools failed";
    size_t withLight = 0;
    for (size_t k = 0; k < compared.size(); ++k) {
        SCOPED_TRACE(compared[k]);
        const ReadFile& was = readings[3 * k];
        EXPECT_EQ(untoldDifferences(was.layers, readings[3 * k + 1].layers, toldDirect[k])
                      .join(QLatin1Char('\n'))
                      .toStdString(),
                  "")
            << "the save";
        EXPECT_EQ(untoldDifferences(was.layers, readings[3 * k + 2].layers, toldNative[k])
                      .join(QLatin1Char('\n'))
                      .toStdString(),
                  "")
            << "the save through the native format";
        EXPECT_EQ(untoldResourceDifferences(was, readings[3 * k + 1]).join(QLatin1Char('\n')).toStdString(), "")
            << "the save's resources";
        EXPECT_EQ(untoldResourceDifferences(was, readings[3 * k + 2]).join(QLatin1Char('\n')).toStdString(), "")
            << "the save's resources through the native format";
        EXPECT_EQ(readings[3 * k + 1].referred.toStdString(), was.referred.toStdString()) << "the global light";
        EXPECT_EQ(readings[3 * k + 2].referred.toStdString(), was.referred.toStdString())
            << "the global light through the native format";
        withLight += was.referred.isEmpty() ? 0 : 1;
    }
    EXPECT_GE(withLight, 20u) << "files with a global light";
}

} // namespace

} // namespace PsdPeersTestFile
