// The writers at and past the limits of their formats' fields. A save at a
// limit makes a file an outside reader reads whole; past it, the save is
// refused in words before a byte is written, or it leaves out (or cuts)
// what does not fit and says so: never a wrapped size field, never a text
// lost without a word.
//
// The family, writer by writer (the sides are SideLimitTest's table):
// - BMP: bfSize and biSizeImage are 32-bit (the side fields signed 32-bit).
//   An uncompressed file past 4 GiB - 1 is refused before it is written;
//   32-bit pixels reach it from 1,073,741,790 pixels (32,768 x 32,768),
//   24-bit ones not within the image limits (3 GiB), 8-bit run-length rows
//   neither. Table BmpSizeFields.
// - JPEG: a segment's length is 16-bit (65,533 bytes of payload). A
//   comment is cut to the whole UTF-8 characters that fit, an XMP packet
//   above 65,503 bytes is left out, an Exif block above 65,530 bytes loses
//   its largest fields (JpegMetaDataSave), each with a line; ICC profiles go
//   over up to 255 numbered segments and IPTC over as many APP13 segments
//   as it takes (JpegMetaDataSave). Table JpegSegmentTexts.
// - PSD/PSB: an RLE row's count is 16-bit in PSD (a row of 30,000 pixels
//   at 16 bits takes at most 60,470 bytes; 32-bit rows are stored raw), a
//   layer channel's length and the layer section's 32-bit in PSD, 64-bit
//   in PSB, a length past the PSD's refused in words naming the PSB (table
//   PsdLengthFields); layer names are Pascal strings of 255 bytes with the whole name
//   in "luni"; saved paths are resources 2000 to 2997, 998 of them, named
//   by Pascal strings of 255 bytes: a path past them, and a name cut, are
//   told (table PsdSavedPaths); IPTC datasets past 32,767 bytes take the
//   extended form.
// - TIFF: offsets 32-bit; a file that would pass 4 GiB is refused
//   (TiffWriter); no BigTIFF is written.
// - PDF: pages past 14,400 units a side take a UserUnit; an object past
//   the xref's ten digits is refused (PdfWriterTest).
// - PNG: chunk lengths 2^31 - 1; the only keywords written are "Software"
//   and the iCCP name (1 to 79 bytes, PngColourChunkTest).
// - WebP: the RIFF container is libwebp's mux; sides 16,383.
// - ODI: minizip without zip64; a member past 4 GiB fails the save.

#include "fileformat/bmp/FileFormatBMP.h"
#include "fileformat/core/FileSaveOptionsBMP.h"
#include "fileformat/core/FileSaveOptionsJpeg.h"
#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/psd/FileFormatPSD.h"
#include "fileformat/psd/PsdFileStruct.h"
#include "fileformat/core/FileFormatError.h"
#include "datastorage/paths/VPaths.h"
#include "document/DocumentData.h"
#include "document/core/DocPath.h"
#include "document/core/MetaData.h"
#include "tests/fileformat/psd/PsdTestSupport.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace WriterLimitsTestFile {

namespace {

namespace FF = Pelor::Document::FileFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::MetaData;

// A device that takes the first `limit` bytes written and refuses more:
// a save of a picture of gigabytes shows its header, and ends there.
class HeadDevice : public QIODevice {
public:
    explicit HeadDevice(qint64 limit) : m_limit(limit) {}
    QByteArray head;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (pos() + size > m_limit)
            return -1;
        const qint64 end = pos() + size;
        if (head.size() < end)
            head.resize(int(end));
        std::memcpy(head.data() + pos(), data, size_t(size));
        return size;
    }

private:
    qint64 m_limit;
};

uint32_t u32(const QByteArray& b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

struct BmpCase {
    const char* name;
    uint32_t bits;
    int width, height;
    bool fits;
    uint64_t fileSize;  // the file's bytes: header, table and rows, by hand
    uint64_t imageSize; // biSizeImage: the rows' bytes with bit fields, else 0
};

class BmpSizeFields : public ::testing::TestWithParam<BmpCase> {};

// Against the sizes worked out here: 14 bytes of file header, 40 of
// BITMAPINFOHEADER (124 with the bit fields of 32-bit pixels), 1,024 of a
// gray table, rows padded to 4 bytes. Small files are written whole and
// must be as long as their header says, and read by Pillow; large ones
// are written into a device that ends after their first rows. Before, a
// 32-bit picture of 32,768 x 32,768 pixels was written with a file size of
// 138 bytes and a pixel size of 0, both wrapped, as a success.
TEST_P(BmpSizeFields, TheSizeFieldsHoldTheFileOrTheSaveIsRefusedBeforeAByte)
{
    Pelor::Test::coreApplication();
    const BmpCase& c = GetParam();
    const bool gray = c.bits == 8;
    const bool alpha = c.bits == 32;
    const PixelPlane plane(Pelor::DataStorage::ChannelSet((gray ? 0x2u : 0x1Cu) | (alpha ? 0x2000u : 0u)), -1,
                           Pelor::ISize(c.width, c.height));
    FF::FileFormatBMP format;
    Pelor::SharedPtr<FF::FileSaveOptionsBMP> job(
        new FF::FileSaveOptionsBMP(&format, gray ? 1 : 2, -1, 7, 0, QString(), false));
    job->m_bitsPerPixel = c.bits;
    job->m_plane = plane;
    const bool small = c.fileSize < (64u << 20);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    HeadDevice head(1 << 20);
    QIODevice& device = small ? static_cast<QIODevice&>(buffer) : head;
    device.open(QIODevice::WriteOnly);
    job->m_device = &device;
    const bool saved = format.Save(FF::FileSaveOptionsPtr(job.get()), nullptr);
    const QByteArray& written = small ? bytes : head.head;
    if (!c.fits) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(format.m_error.toStdString(),
                  "BMP stores files of at most 4,294,967,295 bytes (its size fields are 32-bit); this one of " +
                      std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels at " +
                      std::to_string(c.bits) + " bits would take " +
                      QLocale(QLocale::English).toString(qulonglong(c.fileSize)).toStdString() + " bytes");
        EXPECT_TRUE(written.isEmpty());
        return;
    }
    EXPECT_EQ(saved, small) << format.m_error.toStdString();
    ASSERT_GE(written.size(), 54);
    EXPECT_EQ(written.left(2), QByteArray("BM"));
    EXPECT_EQ(u32(written, 2), uint32_t(c.fileSize));
    EXPECT_EQ(u32(written, 34), uint32_t(c.imageSize));
    if (!small)
        return;
    EXPECT_EQ(uint64_t(written.size()), c.fileSize);
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        return;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limit.bmp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(written) == written.size());
    file.close();
    // Pillow reads the pixels whole (ImageMagick's policy refuses a side
    // of 300,000 pixels).
    const Pelor::Test::ChildRun run = Pelor::Test::runChild(
        python, {QStringLiteral("-c"),
                 QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
                                "print(im.size[0], im.size[1], im.mode)"),
                 path});
    ASSERT_TRUE(run.ok()) << run.errors.toStdString();
    EXPECT_EQ(run.output.trimmed().toStdString(), std::to_string(c.width) + " " + std::to_string(c.height) + " " +
                                                      (c.bits == 32 ? "RGBA" : c.bits == 24 ? "RGB" : "L"));
}

constexpr uint64_t kSide = 32768;

INSTANTIATE_TEST_SUITE_P(
    Sizes, BmpSizeFields,
    ::testing::Values(
        // Small files, whole.
        BmpCase{"24 bits one row", 24, 300000, 1, true, 54 + 900000, 0},
        BmpCase{"24 bits padded rows", 24, 5, 3, true, 54 + 3 * 16, 0},
        BmpCase{"32 bits one row", 32, 300000, 1, true, 138 + 1200000, 1200000},
        BmpCase{"8 bits gray one row", 8, 300000, 1, true, 54 + 1024 + 300000, 0},
        // The largest: 32-bit pixels 5 bytes short of 4 GiB (229,334 x 4,682
        // is the largest picture of whole sides under it) fit, and 24-bit ones
        // of the image limits' 2^30 pixels.
        BmpCase{"32 bits just under 4 GiB", 32, 229334, 4682, true, 138 + 4 * 229334ull * 4682, 4 * 229334ull * 4682},
        BmpCase{"24 bits of 2^30 pixels", 24, int(kSide), int(kSide), true, 54 + 3 * kSide * kSide, 0},
        // Past 4 GiB - 1: refused, the least past (3 bytes) and 2^30 pixels.
        BmpCase{"32 bits just past 4 GiB", 32, 276595, 3882, false, 138 + 4 * 276595ull * 3882, 0},
        BmpCase{"32 bits of 2^30 pixels", 32, int(kSide), int(kSide), false, 138 + 4 * kSide * kSide, 0}),
    [](const auto& info) { return Pelor::Test::caseNameOf(info.param.name); });

// ---- JPEG segments of text ----

struct Saved {
    QByteArray bytes;
    QStringList warnings;
};

Saved saveJpeg(const MetaData::ptr& metadata)
{
    FF::FileFormatJpeg format;
    const PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), -1, Pelor::ISize(8, 8));
    const FF::FileSaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    auto* job = dynamic_cast<FF::FileSaveOptionsJpeg*>(options.get());
    job->SetUsedExif(true);
    job->m_colorSpace = 2;
    format.SetPlaneForSave(options, plane, {}, metadata);
    Saved saved;
    QBuffer buffer(&saved.bytes);
    buffer.open(QIODevice::WriteOnly);
    job->m_device = &buffer;
    EXPECT_TRUE(format.Save(options, nullptr)) << format.m_error.toStdString();
    saved.warnings = format.m_warnings;
    return saved;
}

// An XMP packet of exactly `size` bytes, padded with blanks as the packet
// wrapper allows, naming a dc:format exiftool reads.
QByteArray xmpPacket(int size)
{
    const QByteArray front = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                             "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                             "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>limit/test"
                             "</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>";
    const QByteArray back = "<?xpacket end='w'?>";
    return front + QByteArray(size - front.size() - back.size(), ' ') + back;
}

struct TextCase {
    const char* name;
    bool xmp;        // an XMP packet, else a comment
    QString comment; // the comment's text
    int packetBytes; // the XMP packet's size
    int keptBytes;   // what exiftool reads back, 0 for nothing
    std::string warning;
};

class JpegSegmentTexts : public ::testing::TestWithParam<TextCase> {};

// exiftool's reading of the saved file is the judge: the comment's bytes,
// the packet's dc:format. Before, a comment past a segment was cut and an
// XMP packet past one left out, both without a word.
TEST_P(JpegSegmentTexts, ATextPastItsSegmentIsCutOrLeftOutWithALine)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const TextCase& c = GetParam();
    MetaData::ptr metadata(new MetaData);
    if (c.xmp)
        metadata->GetSectionRW("/XMP")->SetValue("XMLPacket", xmpPacket(c.packetBytes));
    else
        metadata->GetSectionRW("/TMP/TEXT")->SetValue("0", c.comment);
    const Saved saved = saveJpeg(metadata);
    QStringList lines;
    for (const QString& w : saved.warnings)
        if (w.contains(QLatin1String("comment")) || w.contains(QLatin1String("XMP")))
            lines << w;
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), c.warning);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limit.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(saved.bytes) == saved.bytes.size());
    file.close();
    const Pelor::Test::ChildRun run = Pelor::Test::runChild(
        QStringLiteral("exiftool"), {QStringLiteral("-json"), QStringLiteral("-b"), QStringLiteral("-Comment"),
                                     QStringLiteral("-XMP-dc:Format"), QStringLiteral("-validate"),
                                     QStringLiteral("-Warning"), path});
    ASSERT_TRUE(run.ok()) << run.errors.toStdString();
    const QJsonObject reading = QJsonDocument::fromJson(run.output).array().at(0).toObject();
    EXPECT_FALSE(reading.contains(QStringLiteral("Warning"))) << run.output.toStdString();
    if (c.xmp) {
        EXPECT_EQ(reading.value(QStringLiteral("Format")).toString().toStdString(),
                  c.keptBytes ? "limit/test" : "");
    } else {
        const QByteArray comment = reading.value(QStringLiteral("Comment")).toString().toUtf8();
        EXPECT_EQ(comment.size(), c.keptBytes);
        EXPECT_TRUE(c.comment.toUtf8().startsWith(comment));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JpegSegmentTexts,
    ::testing::Values(
        TextCase{"comment that fills its segment", false, QString(65533, QLatin1Char('c')), 0, 65533, ""},
        TextCase{"comment a byte past", false, QString(65534, QLatin1Char('c')), 0, 65533,
                 "the JPEG comment 1 of 65,534 bytes is cut to its first 65,533 bytes (a JPEG comment segment holds "
                 "at most 65,533 bytes)"},
        // Two-byte characters: the cut keeps whole ones.
        TextCase{"comment of two-byte characters", false, QString(40000, QChar(0xE9)), 0, 65532,
                 "the JPEG comment 1 of 80,000 bytes is cut to its first 65,532 bytes (a JPEG comment segment holds "
                 "at most 65,533 bytes)"},
        TextCase{"XMP packet that fills its segment", true, QString(), 65503, 65503, ""},
        TextCase{"XMP packet a byte past", true, QString(), 65504, 0,
                 "the XMP packet of 65,504 bytes is not kept (a JPEG's XMP segment holds a packet of at most 65,503 "
                 "bytes)"}),
    [](const auto& info) { return Pelor::Test::caseNameOf(info.param.name); });

// ---- PSD saved paths ----

struct PathsCase {
    const char* name;
    int paths;      // saved paths, each a line of its own
    int nameLength; // the last one's name, "p" and "x"s; 0: "p<index>"
    int keptPaths;  // resources 2000... psd-tools finds
    std::string line;
};

class PsdSavedPaths : public ::testing::TestWithParam<PathsCase> {};

QString pathName(const PathsCase& c, int k)
{
    if (c.nameLength && k == c.paths - 1)
        return QStringLiteral("p") + QString(c.nameLength - 1, QLatin1Char('x'));
    return QStringLiteral("p%1").arg(k);
}

// psd-tools' reading of the saved paths' resources (their ids and names)
// is the judge. Before, the paths past the 998th went out of the file and a
// name past 255 characters was cut, both without a word.
TEST_P(PsdSavedPaths, PathsPastTheResourcesOrNamesPastAPascalStringAreTold)
{
    Pelor::Test::coreApplication();
    if (!Pelor::Test::Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools is not installed";
    const PathsCase& c = GetParam();
    FF::FileFormatPSD format;
    const PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), -1, Pelor::ISize(4, 4));
    const FF::FileSaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    auto* job = dynamic_cast<FF::FileSaveOptionsPSD*>(options.get());
    ASSERT_TRUE(job);
    format.SetPlaneForSave(options, plane, {}, {});
    for (int k = 0; k < c.paths; ++k) {
        Pelor::DataStorage::VPath::shared_ptr_t line(new Pelor::DataStorage::VPath);
        line->moveTo(0, 0);
        line->lineTo(3, double(k % 4));
        Pelor::DataStorage::VPaths::shared_ptr_t paths(new Pelor::DataStorage::VPaths);
        paths->push_back(line);
        Pelor::Document::DocPath::ptr_t path(new Pelor::Document::DocPath);
        path->SetModified()->paths = paths;
        path->SetId(uint32_t(100 + k));
        path->SetName(pathName(c, k));
        job->m_docPaths.push_back(path);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("paths.psd"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        job->m_device = &out;
        ASSERT_TRUE(format.Save(options, nullptr)) << format.m_error.toStdString();
    }
    QStringList lines;
    for (const QString& w : format.m_warnings)
        if (w.contains(QLatin1String("path")))
            lines << w;
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), c.line);
    QByteArray output;
    ASSERT_TRUE(Pelor::Test::Psd::runPsdPython(
        QStringLiteral("from psd_tools.psd import PSD\n"
                       "psd = PSD.read(open(sys.argv[1], 'rb'))\n"
                       "for r in psd.image_resources.values():\n"
                       "    if 2000 <= int(r.key) <= 2998:\n"
                       "        print(int(r.key), r.name)\n"),
        {file}, &output));
    const QStringList read = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(read.size(), c.keptPaths);
    for (int k = 0; k < c.keptPaths; ++k) {
        const QString name = pathName(c, k);
        EXPECT_EQ(read[k].toStdString(), QString::number(2000 + k).toStdString() + " " + name.left(255).toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PsdSavedPaths,
    ::testing::Values(PathsCase{"998 paths", 998, 0, 998, ""},
                      PathsCase{"999 paths", 999, 0, 998,
                                "the path 'p998' is not saved: a PSD holds at most 998 saved paths"},
                      PathsCase{"1000 paths", 1000, 0, 998,
                                "the paths 'p998', 'p999' are not saved: a PSD holds at most 998 saved paths"},
                      PathsCase{"name of 255 characters", 1, 255, 1, ""},
                      PathsCase{"name of 256 characters", 1, 256, 1,
                                "the path 'p" + std::string(255, 'x') +
                                    "' is saved with the first 255 characters of its name: a PSD's path names are "
                                    "Pascal strings"}),
    [](const auto& info) { return Pelor::Test::caseNameOf(info.param.name); });

// ---- PSD length fields ----

struct LengthCase {
    const char* name;
    uint16_t version; // 1 PSD, 2 PSB
    uint64_t length;  // a layer channel's bytes
    bool fits;
};

class PsdLengthFields : public ::testing::TestWithParam<LengthCase> {};

// A layer channel's length in the layer record: 32-bit in a PSD, 64-bit in a
// PSB, read back at its place (the layer count's 2 bytes, the bounds' 16,
// the channel count's 2 and the channel id's 2 before it). Past the PSD's
// field the save is refused in words that name the PSB; it said "Write
// error!" alone. (A channel of 4 GiB is a picture of gigabytes: the length
// is set here, as the channel writer hands it to the record.)
TEST_P(PsdLengthFields, ALengthPastItsFieldIsRefusedInWordsThatNameThePsb)
{
    Pelor::Test::coreApplication();
    const LengthCase& c = GetParam();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    FF::PsdFileStruct file(&buffer, c.version);
    file.layerRecords.emplace_back();
    file.layerRecords.back().channels.push_back(FF::PsdChannelEntry{0, 2, c.length, {}});
    if (!c.fits) {
        try {
            file.WriteLayerRecords();
            ADD_FAILURE() << "written";
        } catch (const FF::FileFormatError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Write error! (a layer's channel of " +
                          QLocale(QLocale::English).toString(qulonglong(c.length)).toStdString() +
                          " bytes passes the 4,294,967,295 bytes a PSD's length field holds; a PSB holds it)");
        }
        return;
    }
    file.WriteLayerRecords();
    buffer.close();
    ASSERT_GE(bytes.size(), 30);
    uint64_t stored = 0;
    for (int k = 0; k < (c.version == 2 ? 8 : 4); ++k)
        stored = stored << 8 | uint8_t(bytes[22 + k]);
    EXPECT_EQ(stored, c.length);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PsdLengthFields,
                         ::testing::Values(LengthCase{"PSD 4 GiB - 1", 1, 0xFFFFFFFFull, true},
                                           LengthCase{"PSD 4 GiB", 1, 0x100000000ull, false},
                                           LengthCase{"PSB 4 GiB", 2, 0x100000000ull, true}),
                         [](const auto& info) { return Pelor::Test::caseNameOf(info.param.name); });

} // namespace

} // namespace WriterLimitsTestFile
