// The camera raw format's entry points and its place in the registry: probe
// refusals, the file-size cap, image information, thumbnails (and their
// decoder on thumbnail records), metadata, a DNG opened through the
// registry beside LibRaw's own development (dcraw_emu), and the CR2
// photograph of rawtran-doc against raw-identify and exiftool.

#include "fileformat/FileFormatManager.h"
#include "fileformat/raw/FileFormatLibRaw.h"
#include "tests/common/TestApplication.h"
#include "tests/fileformat/raw/RawTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QtEndian>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace RawFormatTestFile {

using namespace Pelor;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Raw;
using Pelor::DataStorage::PixelPlane;

const char* const kPhotograph = "/usr/share/doc/rawtran/IMG_5952.CR2";

QJsonObject bayer(int w, int h, int level = 1000)
{
    QJsonObject d;
    d["kind"] = "bayer";
    d["width"] = w;
    d["height"] = h;
    d["level"] = level;
    d["black"] = 256;
    d["white"] = 4095;
    d["colorMatrix1"] = QJsonArray{0.8, -0.2, -0.1, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    d["colorMatrix2"] = QJsonArray{0.7, -0.1, -0.1, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    return d;
}

// A random-access device that says it holds `size` bytes and counts what is
// read from it.
class CountingDevice : public QIODevice {
public:
    CountingDevice(qint64 size, bool sequential) : size_(size), sequential_(sequential) { open(ReadOnly); }
    qint64 size() const override { return size_; }
    bool isSequential() const override { return sequential_; }
    qint64 bytesRead = 0;
    qint64 largestRequest = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        largestRequest = std::max(largestRequest, maxSize);
        const qint64 n = std::min<qint64>(maxSize, size_ - pos());
        std::memset(data, 0, size_t(std::max<qint64>(n, 0)));
        bytesRead += std::max<qint64>(n, 0);
        return std::max<qint64>(n, 0);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 size_;
    bool sequential_;
};

TEST(RawFormat, ProbeRefusals)
{
    Pelor::Test::coreApplication();
    FileFormatLibRaw format;
    EXPECT_FALSE(format.Probe(nullptr));

    QByteArray empty;
    QBuffer none(&empty);
    EXPECT_FALSE(format.Probe(&none));
    EXPECT_EQ(format.m_error.toStdString(), "Bad File Format (the file is empty)");

    QByteArray junk("GIF89a this is no camera file at all", 37);
    QBuffer buffer(&junk);
    format.m_error.clear();
    EXPECT_FALSE(format.Probe(&buffer));
    EXPECT_EQ(format.m_error.toStdString(), "Bad File Format (LibRaw 0.20's identification reads past the end of "
                                            "its 37 bytes (error -100009: Input/output error))");

    CountingDevice pipe(1000, true);
    EXPECT_FALSE(format.Probe(&pipe));
    EXPECT_EQ(format.m_error.toStdString(), "File is sequential!");

    // A file beyond the cap is refused before a byte of it is read.
    CountingDevice huge(kMaxRawFileBytes + 1, false);
    EXPECT_FALSE(format.Probe(&huge));
    EXPECT_EQ(format.m_error.toStdString(), "Unsupported image size!");
    EXPECT_EQ(huge.bytesRead, 0);
    // A small file is read as what it holds: no buffer of the cap's size is
    // asked for (it used to be, on every entry point's call).
    CountingDevice small(1000, false);
    EXPECT_FALSE(format.Probe(&small));
    EXPECT_EQ(small.bytesRead, 1000);
    EXPECT_LT(small.largestRequest, 1 << 20);

    EXPECT_EQ(format.Capabilities(), 17);
    EXPECT_EQ(format.FormatId(), 12);
    EXPECT_FALSE(format.Save({}, nullptr));
    EXPECT_FALSE(format.CreateSaveOptions(2, 8, ISize{1, 1}, 0, 0, QString()));
}

TEST(RawFormat, ProbeImageInfoAndMetadataOfADng)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    QJsonObject d = bayer(64, 48);
    d["orientation"] = 6;
    const std::string path = writeDng(d);
    ASSERT_FALSE(path.empty());
    QFile file(QString::fromStdString(path));
    FileFormatLibRaw format;
    ASSERT_TRUE(format.Probe(&file));
    EXPECT_EQ(file.pos(), 0);

    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&file, info));
    EXPECT_EQ(info.width, 48); // LibRaw's development turns the picture
    EXPECT_EQ(info.height, 64);
    EXPECT_EQ(info.bitsPerSample, 8);
    EXPECT_EQ(info.channels, 0);
    EXPECT_EQ(info.colorModel, 2);

    Document::MetaData::ptr metadata(new Document::MetaData);
    ASSERT_TRUE(format.LoadMetaInfo(&file, metadata));
    EXPECT_FALSE(format.LoadMetaInfo(&file, {}));
    EXPECT_EQ(metadata->GetSection("/STD")->GetValue("Width").toInt(), 64);
    EXPECT_EQ(metadata->GetSection("/STD")->GetValue("Make").toString(), QStringLiteral("Canvora"));
    EXPECT_TRUE(metadata->GetSection("/STD")->HasValue("DateTime"));
    EXPECT_FALSE(metadata->GetSection("/STD")->GetValue("DateTime").isValid());
    EXPECT_EQ(metadata->GetSection("/EXIF")->GetValue("flip").toInt(), 6);
    EXPECT_TRUE(metadata->GetSection("/TMP/LensInfo/makernotes")->HasValue("CamID"));
    EXPECT_TRUE(metadata->GetSection("/GPS/gpstimestamp ")->HasValue("Deg"));
    EXPECT_EQ(metadata->GetSection("/GPS")->GetValue("gpsparsed").toInt(), 0);
    EXPECT_TRUE(metadata->GetSection("/XMP")->GetValue("XMLPacket").toString().isNull());
    const auto& record = metadata->GetSection("/TMP/FILTER_Raw");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetValue("Orientation").toInt(), 6);
    EXPECT_EQ(record->GetValue("ColorTempAsShot").toInt(), 0); // no development ran
    EXPECT_FALSE(record->HasValue("ToneCurve"));
}

TEST(RawFormat, ThumbnailsOfFilesWithAndWithoutOne)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    QJsonObject with = bayer(64, 48);
    with["thumbnail"] = QJsonArray{32, 24};
    const std::string thumbPath = writeDng(with, {}, "with");
    const std::string plainPath = writeDng(bayer(64, 48), {}, "without");
    ASSERT_FALSE(thumbPath.empty());
    ASSERT_FALSE(plainPath.empty());
    FileFormatLibRaw format;

    QFile a(QString::fromStdString(thumbPath));
    EXPECT_EQ(format.GetThumbnailSizes(&a), (QList<ISize>{ISize{32, 24}}));
    QImage image;
    DataStorage::ProgressData progress;
    ASSERT_TRUE(format.LoadThumbnail(&a, image, 256, &progress));
    EXPECT_EQ(image.size(), QSize(256, 192));
    // The generated thumbnail runs from black to red along x.
    EXPECT_LT(qRed(image.pixel(2, 100)), qRed(image.pixel(250, 100)));

    QFile b(QString::fromStdString(plainPath));
    EXPECT_TRUE(format.GetThumbnailSizes(&b).isEmpty());
    QImage none;
    EXPECT_FALSE(format.LoadThumbnail(&b, none, 256, nullptr));
    EXPECT_EQ(format.m_error.toStdString(), "No thumbnail");
    EXPECT_TRUE(none.isNull());
}

// A DNG of more than one raw image (raw SubIFDs after a thumbnail IFD0) is
// developed from the first, as LibRaw's raw-identify reports it ("Image
// size"), and the load tells the raw pictures it leaves out, as many as
// raw-identify counts ("Number of raw images"); a file of one raw image,
// with a thumbnail or without, tells nothing. The further frames are
// smaller and of another level, so a development of one of them shows.
TEST(RawFormat, TheOtherRawPicturesOfAFileAreTold)
{
    PELOR_REQUIRE_TIFFFILE();
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("raw-identify"));
    if (identify.isEmpty())
        GTEST_SKIP() << "raw-identify (libraw-bin) is needed";
    Pelor::Test::coreApplication();
    const struct {
        const char* name;
        bool thumbnail;
        int frames;
        const char* note;
    } cases[] = {
        {"one raw image", false, 0, ""},
        {"a thumbnail and one raw image", true, 0, ""},
        {"a thumbnail and two raw images", true, 1,
         "the file holds 1 other raw picture beside the one read, the first of its raw pictures; the camera raw reader "
         "reads one picture"},
        {"a thumbnail and three raw images", true, 2,
         "the file holds 2 other raw pictures beside the one read, the first of its raw pictures; the camera raw "
         "reader reads one picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject d = bayer(64, 48);
        if (c.thumbnail)
            d["thumbnail"] = QJsonArray{16, 12};
        QJsonArray frames;
        for (int i = 0; i < c.frames; ++i)
            frames.append(QJsonArray{32, 24, 3000});
        d["frames"] = frames;
        const std::string path = writeDng(d, {}, "frames");
        ASSERT_FALSE(path.empty());
        const QString said = QString::fromUtf8(runTool(identify, {QStringLiteral("-v"), QString::fromStdString(path)}));
        const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("Number of raw images: (\\d+)")).match(said);
        const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Image size: +(\\d+) x (\\d+)")).match(said);
        ASSERT_TRUE(count.hasMatch() && size.hasMatch()) << said.toStdString();
        ASSERT_EQ(count.captured(1).toInt(), 1 + c.frames);
        FileFormatLibRaw format;
        QFile file(QString::fromStdString(path));
        PixelPlane plane;
        CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
        EXPECT_EQ(plane.width(), size.captured(1).toInt());
        EXPECT_EQ(plane.height(), size.captured(2).toInt());
        EXPECT_EQ(format.m_notes.join(QLatin1Char('\n')).toStdString(), c.note);
        EXPECT_TRUE(format.m_warnings.isEmpty()) << format.m_warnings.join(QLatin1Char('\n')).toStdString();
    }
}

// Where tifffile finds the first strip of the page `page` ("pages[3]")
// of a TIFF-based file; empty when it cannot.
QString firstStripOf(const QString& path, const QString& page)
{
    const QString script =
        QStringLiteral("import sys, tifffile; print(tifffile.TiffFile(sys.argv[1]).%1.dataoffsets[0])").arg(page);
    return QString::fromUtf8(runTool(tifffilePython(), {QStringLiteral("-c"), script, path}).trimmed());
}

// A camera raw file that ends early fails every entry point with the
// decoder's own words for it, naming the directory of the raw image and
// the offset of its data that ran out (where tifffile finds the strip),
// where it used to fail with no text at all (or the text of an earlier
// call), then with a bare "Unexpected end of file".
TEST(RawFormat, ACutFileNamesItsFaultInEveryEntryPoint)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    QJsonObject d = bayer(64, 48);
    d["thumbnail"] = QJsonArray{32, 24};
    const std::string path = writeDng(d, {}, "tocut");
    ASSERT_FALSE(path.empty());
    QFile whole(QString::fromStdString(path));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString strip = firstStripOf(QString::fromStdString(path), QStringLiteral("pages[0].pages[0]"));
    ASSERT_FALSE(strip.isEmpty());
    for (int percent : {50, 75, 95}) {
        SCOPED_TRACE(percent);
        QByteArray cut = bytes.left(bytes.size() * percent / 100);
        QBuffer buffer(&cut);
        FileFormatLibRaw format;
        ASSERT_TRUE(format.Probe(&buffer)) << "the directories are still there";
        const std::string expected =
            QStringLiteral("Unexpected end of file in the raw image of directory SubIFD0: the data LibRaw 0.20 reads "
                           "from offset %1 run past the end of its %2 bytes")
                .arg(QLocale(QLocale::English).toString(strip.toLongLong()),
                     QLocale(QLocale::English).toString(cut.size()))
                .toStdString();
        PixelPlane plane;
        CMM::cProfile::ptr_t profile;
        format.m_error = QStringLiteral("an earlier call's text");
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_FALSE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr));
        EXPECT_EQ(format.m_error.toStdString(), expected);
        format.m_error.clear();
        ImageInfo info;
        EXPECT_FALSE(format.GetImageInfo(&buffer, info));
        EXPECT_EQ(format.m_error.toStdString(), expected);
        format.m_error.clear();
        EXPECT_FALSE(format.LoadMetaInfo(&buffer, Document::MetaData::ptr(new Document::MetaData)));
        EXPECT_EQ(format.m_error.toStdString(), expected);
        format.m_error.clear();
        QImage image;
        EXPECT_FALSE(format.LoadThumbnail(&buffer, image, 64, nullptr));
        EXPECT_EQ(format.m_error.toStdString(), expected);
        format.m_error.clear();
        EXPECT_TRUE(format.GetThumbnailSizes(&buffer).isEmpty());
        EXPECT_EQ(format.m_error.toStdString(), expected);
    }
    // The photograph's raw image is in its fourth directory, its size in
    // the lossless JPEG stream's header only.
    if (!QFile::exists(QString::fromLatin1(kPhotograph)))
        GTEST_SKIP() << kPhotograph << " (rawtran-doc) is needed: scripts/install-deps.sh test";
    QFile photograph(QString::fromLatin1(kPhotograph));
    ASSERT_TRUE(photograph.open(QIODevice::ReadOnly));
    QByteArray half = photograph.readAll();
    half.truncate(half.size() / 2);
    const QString rawStrip = firstStripOf(QString::fromLatin1(kPhotograph), QStringLiteral("pages[3]"));
    QBuffer buffer(&half);
    FileFormatLibRaw format;
    PixelPlane plane;
    CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(format.m_error.toStdString(),
              QStringLiteral("Unexpected end of file in the raw image of directory IFD3: the data LibRaw 0.20 reads "
                             "from offset %1 run past the end of its %2 bytes")
                  .arg(QLocale(QLocale::English).toString(rawStrip.toLongLong()),
                       QLocale(QLocale::English).toString(half.size()))
                  .toStdString());
}

// The probe reads the directories of a TIFF-based raw file before LibRaw
// does: a CFA pattern whose values do not number its colours from 0 (or
// name the complementary-colour sets) is refused, as LibRaw would look such
// values up where it wrote nothing (valgrind shows it for the first pattern:
// Convert.ADngWithAnInvalidCfaPatternIsRefusedBeforeLibRawReadsIt). Patterns
// whose colours LibRaw fills its table for pass.
TEST(RawFormat, ProbeRefusesCfaPatternsThatNameColoursTheyDoNotHave)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    const struct {
        QJsonArray cfa;
        bool accepted;
    } cases[] = {
        {{9, 200, 3, 255}, false}, {{0, 1, 3, 3}, false}, {{0, 1, 1, 4}, false}, {{0, 1, 1, 2}, true},
        {{2, 1, 1, 0}, true},      {{0, 1, 2, 3}, true},  {{3, 4, 5, 3}, true},  {{1, 3, 4, 5}, true},
    };
    for (const auto& c : cases) {
        const QString pattern = QString::fromUtf8(QJsonDocument(c.cfa).toJson(QJsonDocument::Compact));
        SCOPED_TRACE(pattern.toStdString());
        QJsonObject d = bayer(32, 32); // LibRaw refuses much smaller frames
        d["cfa"] = c.cfa;
        QString stem = pattern;
        stem.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        const std::string path = writeDng(d, {}, "cfa" + stem.toStdString());
        ASSERT_FALSE(path.empty());
        QFile file(QString::fromStdString(path));
        FileFormatLibRaw format;
        EXPECT_EQ(format.Probe(&file), c.accepted) << format.m_error.toStdString();
        if (!c.accepted) {
            QStringList colours;
            for (const QJsonValue& v : c.cfa)
                colours << QString::number(v.toInt());
            const std::string refusal = "Invalid CFA pattern! (the CFAPattern of directory IFD0 names the colours " +
                                        colours.join(QStringLiteral(", ")).toStdString() +
                                        "; a pattern of n colours numbers them from 0 to n - 1)";
            EXPECT_EQ(format.m_error.toStdString(), refusal);
            PixelPlane plane;
            CMM::cProfile::ptr_t profile;
            Pelor::Document::MetaData::ptr noMetadata;
            EXPECT_FALSE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr));
            EXPECT_EQ(format.m_error.toStdString(), refusal);
            // The same file with another number after its byte order, which
            // LibRaw parses alike and develops from memory it never wrote.
            QFile original(QString::fromStdString(path));
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            QByteArray renumbered = original.readAll();
            renumbered[2] = char(renumbered[2] ^ 1);
            QBuffer buffer(&renumbered);
            FileFormatLibRaw other;
            EXPECT_FALSE(other.Probe(&buffer));
            EXPECT_EQ(other.m_error.toStdString(), refusal);
        }
    }
}

// Where the entry of `tag` lies in the first directory of a TIFF-based
// file; -1 when it has none.
qsizetype firstDirectoryEntry(const QByteArray& file, uint16_t tag)
{
    const bool little = file.startsWith("II");
    const auto u16 = [&](qsizetype at) {
        const auto* p = reinterpret_cast<const uchar*>(file.constData() + at);
        return little ? qFromLittleEndian<uint16_t>(p) : qFromBigEndian<uint16_t>(p);
    };
    const auto* header = reinterpret_cast<const uchar*>(file.constData() + 4);
    const qsizetype directory = little ? qFromLittleEndian<uint32_t>(header) : qFromBigEndian<uint32_t>(header);
    for (qsizetype e = 0, n = u16(directory); e < n; ++e) {
        const qsizetype entry = directory + 2 + 12 * e;
        if (u16(entry) == tag)
            return entry;
    }
    return -1;
}

// Whether raw-identify (libraw-bin), LibRaw's own tool, dies reading the
// bytes from a file; no value without the tool.
std::optional<bool> rawIdentifyDies(const QByteArray& bytes)
{
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("raw-identify"));
    if (identify.isEmpty())
        return std::nullopt;
    static const std::filesystem::path dir = Pelor::Test::makeTempDir("raw-identify");
    const QString path = QString::fromStdString((dir / "case.dng").string());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return std::nullopt;
    file.close();
    QProcess run;
    run.start(identify, {path});
    if (!run.waitForFinished(60000))
        return std::nullopt;
    return run.exitStatus() == QProcess::CrashExit;
}

// A DNG of 32 x 32 sites and where its CFAPattern and CFARepeatPatternDIM
// entries lie, for the X-Trans tests.
struct XTransDng {
    QByteArray original;
    qsizetype pattern = -1;
    qsizetype dimensions = -1;
};

XTransDng xtransDng(const std::string& stem)
{
    XTransDng dng;
    dng.original = readBytes(writeDng(bayer(32, 32), {}, stem));
    if (dng.original.startsWith("II")) {
        dng.pattern = firstDirectoryEntry(dng.original, 33422);
        dng.dimensions = firstDirectoryEntry(dng.original, 33421);
    }
    return dng;
}

// The DNG with its pattern entry made the entry of `tag` of 36 values: an
// X-Trans pattern appended to the file, or an offset past its end; with
// the repeat dimensions 6 x 6 when asked.
QByteArray withXTransPattern(const XTransDng& dng, uint16_t tag, bool pastTheEnd, bool sixBySix)
{
    const QByteArray xtrans("\1\1\0\1\1\2\1\1\2\1\1\0\2\0\1\0\2\1\1\1\2\1\1\0\1\1\0\1\1\2\0\2\1\2\0\1", 36);
    QByteArray bytes = dng.original;
    qToLittleEndian<uint16_t>(tag, bytes.data() + dng.pattern);
    qToLittleEndian<uint32_t>(36, bytes.data() + dng.pattern + 4);
    qToLittleEndian<uint32_t>(uint32_t(bytes.size() + (pastTheEnd ? 4096 : 0)), bytes.data() + dng.pattern + 8);
    if (!pastTheEnd)
        bytes += xtrans;
    if (sixBySix) {
        qToLittleEndian<uint16_t>(6, bytes.data() + dng.dimensions + 8);
        qToLittleEndian<uint16_t>(6, bytes.data() + dng.dimensions + 10);
    }
    return bytes;
}

// LibRaw 0.20 takes a CFA pattern entry of 36 values for an X-Trans pattern
// and, unless a CFARepeatPatternDIM of 6 x 6 came before it, writes the
// values over its own reading state: the camera raw decoder and
// raw-identify (libraw-bin) die of it
// (its reading from a file survives values past the file's end, which
// killed LibRaw's reading from memory, as the probe reads, under the
// fuzzer). The probe refuses such a file before LibRaw sees it, wherever
// the values lie (the probe walks the entries itself, reading on past an
// entry whose values lie past the file's end, as LibRaw does); a pattern
// of 6 x 6 so announced passes.
TEST(RawFormat, ProbeRefusesAnXTransPatternThatNoSixBySixDimensionsAnnounce)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    const XTransDng dng = xtransDng("xtrans");
    ASSERT_GT(dng.pattern, 0);
    ASSERT_GT(dng.dimensions, 0);
    const struct {
        const char* name;
        uint16_t tag;
        bool pastTheEnd;
        bool sixBySix;
        const char* refusal;
        bool dimensionsPastTheEnd = false;
    } cases[] = {
        {"values past the file's end", 33422, true, false, "CFAPattern"},
        {"values in the file, 2 x 2", 33422, false, false, "CFAPattern"},
        {"the Kodak tag", 64777, false, false, "tag 64777"},
        {"values in the file, 6 x 6", 33422, false, true, nullptr},
        // The fuzzer's: dimensions of 4,143,972,354 values past the file's
        // end, which LibRaw reads as none and reads on.
        {"dimensions past the file's end", 33422, false, false, "CFAPattern", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = withXTransPattern(dng, c.tag, c.pastTheEnd, c.sixBySix);
        if (c.dimensionsPastTheEnd) {
            qToLittleEndian<uint32_t>(4143972354u, bytes.data() + dng.dimensions + 4);
            qToLittleEndian<uint32_t>(131074, bytes.data() + dng.dimensions + 8);
        }
        QBuffer buffer(&bytes);
        FileFormatLibRaw format;
        const bool accepted = format.Probe(&buffer);
        if (c.refusal) {
            EXPECT_FALSE(accepted);
            EXPECT_EQ(format.m_error.toStdString(),
                      std::string("Invalid CFA pattern! (the ") + c.refusal +
                          " of directory IFD0 holds 36 values, an X-Trans pattern, where no CFARepeatPatternDIM of "
                          "6 x 6 comes before it)");
        } else {
            EXPECT_TRUE(accepted) << format.m_error.toStdString();
        }
        // LibRaw itself, in the camera raw decoder: what it dies of ends
        // the decoder and is told by its signal.
        const RawReply reply = RunRawDecoderProcess(RawRequest{}, bytes, nullptr);
        if (c.refusal) {
            EXPECT_EQ(reply.outcome, RawOutcome::Crashed);
            const QString told = rawOutcomeText(reply, RawTask::Identify);
            EXPECT_TRUE(told.startsWith(QLatin1String("Damaged file! (LibRaw 0.20 crashes identifying it: signal SIG")))
                << told.toStdString();
        } else {
            EXPECT_EQ(reply.outcome, RawOutcome::Done);
        }
        if (c.pastTheEnd) // LibRaw's reading from a file survives that
            continue;
        if (const std::optional<bool> dies = rawIdentifyDies(bytes)) {
            EXPECT_EQ(*dies, c.refusal != nullptr) << "raw-identify";
        }
    }
}

// LibRaw 0.20 reads TIFF data in other files than TIFF-based ones, where
// the X-Trans pattern above does the same harm: in every marker segment of
// a JPEG stream (an Exif segment, or one of another marker after a JFIF
// one), at a Fujifilm RAF's raw data and in its preview's Exif, in a
// Minolta MRW's TTW block, in the JPEG stream of a QuickTime movie's CNDA
// box and in a Canon CR3's CMT1 box; and in a directory that a TIFF's Fuji
// HS10 table entry (tag 61440) points at. The probe refuses each, naming
// where the TIFF data begin; LibRaw, in the camera raw decoder, dies of
// each (it reads TIFF data there: the judge of the table); the same
// containers around a pattern that a CFARepeatPatternDIM of 6 x 6 announces
// are not refused for it, nor is any JPEG of the format's fixtures.
TEST(RawFormat, ProbeRefusesAnXTransPatternInEveryKindOfFileLibRawReadsTiffDataIn)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    const XTransDng dng = xtransDng("xtrans-containers");
    ASSERT_GT(dng.pattern, 0);
    ASSERT_GT(dng.dimensions, 0);
    const auto big32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian<quint32>(v, b.data());
        return b;
    };
    const auto segment = [](uchar marker, const QByteArray& body) {
        QByteArray b("\xff");
        b += char(marker);
        b += char((body.size() + 2) >> 8);
        b += char((body.size() + 2) & 0xff);
        return b + body;
    };
    const auto box = [&](const char* name, const QByteArray& body) {
        return big32(quint32(body.size() + 8)) + name + body;
    };
    const QByteArray jfif = segment(0xe0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    const auto exifJpeg = [&](const QByteArray& tiff) {
        return "\xff\xd8" + segment(0xe1, QByteArray("Exif\0\0", 6) + tiff) + "\xff\xd9";
    };
    const auto fujifilm = [&](const QByteArray& tiff, bool preview) {
        QByteArray header = "FUJIFILMCCD-RAW 0201FF383501" + QByteArray(160 - 28, '\0');
        const QByteArray body = preview ? exifJpeg(tiff) : tiff;
        header.replace(preview ? 84 : 100, 4, big32(160));
        return header + body;
    };
    // A TIFF whose first directory has a Fuji HS10 table entry pointing at
    // the DNG's first directory, moved to the end (its values stay put).
    const auto hs10 = [&](QByteArray tiff) {
        const quint32 first = qFromLittleEndian<quint32>(tiff.constData() + 4);
        const quint32 moved = quint32(tiff.size());
        QByteArray table(2, '\0');
        qToLittleEndian<quint16>(1, table.data());
        QByteArray entry(12, '\0');
        qToLittleEndian<quint16>(61440, entry.data());
        qToLittleEndian<quint16>(4, entry.data() + 2);
        qToLittleEndian<quint32>(1, entry.data() + 4);
        qToLittleEndian<quint32>(moved + 18, entry.data() + 8);
        const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + first);
        const QByteArray directory = tiff.mid(int(first), 2 + 12 * entries + 4);
        qToLittleEndian<quint32>(moved, tiff.data() + 4);
        return tiff + table + entry + QByteArray(4, '\0') + directory;
    };
    const QByteArray uuid = QByteArray::fromHex("85c0b687820f11e08111f4ce462b6a48");
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray&)> wrap;
        qsizetype start;
        const char* directory;
    } cases[] = {
        {"a JPEG's Exif segment", exifJpeg, 12, "IFD0"},
        {"a JPEG's APP2 segment after a JFIF one",
         [&](const QByteArray& tiff) { return "\xff\xd8" + jfif + segment(0xe2, "ABCDEF" + tiff) + "\xff\xd9"; },
         2 + 18 + 4 + 6, "IFD0"},
        {"a Fujifilm RAF's raw data", [&](const QByteArray& tiff) { return fujifilm(tiff, false); }, 160, "IFD0"},
        {"a Fujifilm RAF's preview", [&](const QByteArray& tiff) { return fujifilm(tiff, true); }, 160 + 12, "IFD0"},
        {"a Minolta MRW's TTW block",
         [&](const QByteArray& tiff) {
             const QByteArray ttw = QByteArray("\0TTW", 4) + big32(quint32(tiff.size())) + tiff;
             return QByteArray("\0MRM", 4) + big32(quint32(ttw.size())) + ttw;
         },
         16, "IFD0"},
        {"a QuickTime movie's CNDA box",
         [&](const QByteArray& tiff) {
             return box("ftyp", "qt      qt  ") + box("moov", box("udta", box("CNDA", exifJpeg(tiff))));
         },
         20 + 8 + 8 + 8 + 12, "IFD0"},
        {"a Canon CR3's CMT1 box",
         [&](const QByteArray& tiff) {
             return box("ftyp", QByteArray("crx \0\0\0\1crx isom", 16)) +
                    box("moov", box("uuid", uuid + box("CMT1", tiff)));
         },
         24 + 8 + 8 + 16 + 8, "IFD0"},
        {"a TIFF's Fuji HS10 table", hs10, 0, "IFD0/tag 61440"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool sixBySix : {false, true}) {
            SCOPED_TRACE(sixBySix ? "6 x 6" : "no dimensions");
            QByteArray bytes = c.wrap(withXTransPattern(dng, 33422, false, sixBySix));
            QBuffer buffer(&bytes);
            FileFormatLibRaw format;
            const bool accepted = format.Probe(&buffer);
            const RawReply reply = RunRawDecoderProcess(RawRequest{}, bytes, nullptr);
            if (sixBySix) {
                EXPECT_FALSE(format.m_error.contains(QLatin1String("X-Trans"))) << format.m_error.toStdString();
                EXPECT_NE(reply.outcome, RawOutcome::Crashed);
                continue;
            }
            EXPECT_FALSE(accepted);
            std::string refusal = std::string("Invalid CFA pattern! (the CFAPattern of directory ") + c.directory +
                                  " holds 36 values, an X-Trans pattern, where no CFARepeatPatternDIM of 6 x 6 "
                                  "comes before it";
            if (c.start != 0)
                refusal += ", in the TIFF data at byte " + std::to_string(c.start);
            EXPECT_EQ(format.m_error.toStdString(), refusal + ")");
            EXPECT_EQ(reply.outcome, RawOutcome::Crashed) << rawOutcomeText(reply, RawTask::Identify).toStdString();
        }
    }
    // TIFF data in 64 places are read; more are refused before any is.
    for (const int places : {64, 65}) {
        SCOPED_TRACE(places);
        QByteArray jpeg("\xff\xd8");
        for (int i = 0; i < places; ++i)
            jpeg += segment(0xe2, QByteArray("ABCDEFII*\0\0\0\0\0", 14)); // a header without directories
        jpeg += "\xff\xd9";
        QBuffer buffer(&jpeg);
        FileFormatLibRaw format;
        EXPECT_FALSE(format.Probe(&buffer));
        EXPECT_EQ(format.m_error == QLatin1String("Damaged file! (the file holds TIFF data in more than 64 places, "
                                                  "past what the probe reads)"),
                  places > 64)
            << format.m_error.toStdString();
    }
    const QDir jpegs(Pelor::Test::formatDataPath("jpeg"));
    const QStringList names = jpegs.entryList({QStringLiteral("*.jpg")}, QDir::Files);
    EXPECT_GE(names.size(), 10);
    for (const QString& name : names) {
        QFile file(jpegs.filePath(name));
        FileFormatLibRaw format;
        format.Probe(&file);
        EXPECT_FALSE(format.m_error.contains(QLatin1String("in the TIFF data at byte"))) << name.toStdString();
    }
}

// LibRaw 0.20 reads every entry of a directory, past one whose values lie
// beyond the file's end (it reads them as none). So do the probe's checks:
// each refusal of a directory stays the same when the first entry of the
// directory (NewSubfileType) claims four billion values past the end.
TEST(RawFormat, ProbeChecksReadOnPastAnEntryWhoseValuesPassTheFilesEnd)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    QJsonObject unnumbered = bayer(32, 32);
    unnumbered["cfa"] = QJsonArray{9, 200, 3, 255};
    QJsonObject matrix = bayer(32, 32);
    matrix["colorMatrix1"] = QJsonArray{1, 2};
    const struct {
        const char* what;
        QJsonObject description;
        const char* refusal;
    } cases[] = {
        {"unnumbered colours", unnumbered,
         "Invalid CFA pattern! (the CFAPattern of directory IFD0 names the colours 9, 200, 3, 255; a pattern of n "
         "colours numbers them from 0 to n - 1)"},
        {"a matrix of 2 values", matrix,
         "Invalid color matrix! (the ColorMatrix1 of directory IFD0 holds 2 values, not the 9 or 12 of three or four "
         "colours)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = readBytes(writeDng(c.description, {}, "read-on"));
        ASSERT_TRUE(bytes.startsWith("II"));
        const qsizetype first = firstDirectoryEntry(bytes, 254);
        ASSERT_GT(first, 0);
        for (const bool hidden : {false, true}) {
            if (hidden) {
                qToLittleEndian<uint16_t>(4, bytes.data() + first + 2);
                qToLittleEndian<uint32_t>(4143972354u, bytes.data() + first + 4);
                qToLittleEndian<uint32_t>(131074, bytes.data() + first + 8);
            }
            QBuffer buffer(&bytes);
            FileFormatLibRaw format;
            EXPECT_FALSE(format.Probe(&buffer)) << (hidden ? "behind the entry" : "alone");
            EXPECT_EQ(format.m_error.toStdString(), c.refusal) << (hidden ? "behind the entry" : "alone");
        }
    }
}

// LibRaw 0.20 extends a Hasselblad model name of 60 characters or more past
// its buffer, and the C library aborts it (raw-identify dies of it too).
// LibRaw reads the Make and Model as text of up to 63 bytes from where
// their values lie, to the first zero, whatever their counts say, and
// finds a maker's name anywhere in the Make, in any case. The probe reads
// them so and refuses such a name before LibRaw sees it; LibRaw itself, in
// the camera raw decoder, dies of each refused row (the table's judge),
// which ends the decoder, is told by its signal, and this process goes on;
// the rows that pass develop.
TEST(RawFormat, ProbeRefusesAFileLibRawDiesIdentifying)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    const QByteArray original = readBytes(writeDng(bayer(32, 32), {}, "hasselblad"));
    ASSERT_TRUE(original.startsWith("II"));
    const qsizetype make = firstDirectoryEntry(original, 271);
    const qsizetype model = firstDirectoryEntry(original, 272);
    ASSERT_GT(make, 0);
    ASSERT_GT(model, 0);
    // An ASCII entry of `count` bytes whose values are `text`, appended to
    // the file.
    const auto setText = [](QByteArray& bytes, qsizetype entry, const QByteArray& text, qsizetype count) {
        qToLittleEndian<uint16_t>(2, bytes.data() + entry + 2);
        qToLittleEndian<uint32_t>(uint32_t(count), bytes.data() + entry + 4);
        qToLittleEndian<uint32_t>(uint32_t(bytes.size()), bytes.data() + entry + 8);
        bytes += text;
    };
    const QByteArray x40(40, 'X'), x60(60, 'X'), x63(63, 'X');
    const struct {
        const char* what;
        QByteArray make;
        qsizetype makeCount;
        QByteArray model;
        qsizetype modelCount;
        int refusedLength; // 0: passes
    } cases[] = {
        {"a model of 40", "Hasselblad\0", 11, x40 + '\0', 41, 0},
        {"a model of 60", "Hasselblad\0", 11, x60 + '\0', 61, 60},
        {"a model of 63", "Hasselblad\0", 11, x63 + '\0', 64, 63},
        {"a model of 80", "Hasselblad\0", 11, QByteArray(80, 'X') + '\0', 81, 63},
        {"a model of 10 counted without its zero, before 70 more bytes", "Hasselblad\0", 11,
         QByteArray(10, 'M') + QByteArray(70, 'x') + '\0', 10, 63},
        {"a model of 40 counted without its zero, before a newline", "Hasselblad\0", 11,
         x40 + "\n" + QByteArray(30, 'x') + '\0', 40, 0},
        {"a make counted as \"Hasselbl\"", "Hasselblad\0", 8, x60 + '\0', 61, 60},
        {"a make that holds the name after another word", "Victor Hasselblad\0", 18, x60 + '\0', 61, 60},
        {"a make in capitals", "HASSELBLAD\0", 11, x60 + '\0', 61, 60},
        {"another maker", "Canvora\0", 8, x63 + '\0', 64, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = original;
        setText(bytes, make, c.make, c.makeCount);
        setText(bytes, model, c.model, c.modelCount);
        const bool dies = c.refusedLength != 0;
        QBuffer buffer(&bytes);
        FileFormatLibRaw format;
        EXPECT_EQ(format.Probe(&buffer), !dies) << format.m_error.toStdString();
        const RawReply reply = RunRawDecoderProcess(RawRequest{}, bytes, nullptr);
        if (dies) {
            EXPECT_EQ(format.m_error.toStdString(),
                      "Damaged file! (the Model of directory IFD0 is a Hasselblad model name of " +
                          std::to_string(c.refusedLength) +
                          " characters, which LibRaw 0.20 writes past its buffer (60 or more))");
            EXPECT_EQ(reply.outcome, RawOutcome::Crashed);
            EXPECT_EQ(rawOutcomeText(reply, RawTask::Identify).toStdString(),
                      "Damaged file! (LibRaw 0.20 crashes identifying it: signal SIGABRT)");
        } else {
            EXPECT_EQ(reply.outcome, RawOutcome::Done);
        }
        if (const std::optional<bool> identifyDies = rawIdentifyDies(bytes)) {
            EXPECT_EQ(*identifyDies, dies) << "raw-identify";
        }
    }
}

// The probe refuses what LibRaw 0.20 would develop from memory it never
// wrote (valgrind shows it for each refused case with LibRaw's own
// unprocessed_raw, and for the faults' fixtures through the converter in
// Convert.DamagedRawFilesAreRefusedBeforeLibRawReadsWhatItNeverWrote): a
// colour matrix of other than 9 or 12 values, and a compression 7 raw
// image whose lossless JPEG streams do not code all its pixels (LibRaw
// stops there and leaves the rest as allocated). Streams that code every
// pixel (written by make_dng.py) pass and develop to the same picture as
// the same samples uncompressed.
TEST(RawFormat, ProbeRefusesMatricesAndLosslessStreamsThatLeaveLibRawsMemoryUnwritten)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    std::vector<uint16_t> raw(48 * 40);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint16_t(300 + (i * 2654435761u >> 7) % 3700);
    const auto developed = [](const std::string& path, QString* error) {
        QFile file(QString::fromStdString(path));
        FileFormatLibRaw format;
        PixelPlane plane;
        CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        const bool loaded = format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr);
        *error = format.m_error;
        return loaded ? samples16Of(plane, 0x201C) : std::vector<uint16_t>();
    };
    QString error;
    const std::vector<uint16_t> plain = developed(writeDng(bayer(48, 40), raw, "plain"), &error);
    ASSERT_FALSE(plain.empty()) << error.toStdString();
    const char* const kLossless = "Damaged lossless JPEG data! (the lossless JPEG streams of the raw image in "
                                  "directory IFD0 do not code all its 48 x 40 pixels)";
    const struct {
        const char* what;
        QJsonObject changes;
        const char* refusal; // null: develops as the uncompressed file
    } cases[] = {
        {"lossless strip", {{"ljpeg", "coded"}}, nullptr},
        {"lossless tiles", {{"ljpeg", "coded"}, {"tile", QJsonArray{16, 16}}}, nullptr},
        {"compression 7 over uncompressed samples", {{"ljpeg", "plain"}}, kLossless},
        {"a strip stream of half the rows", {{"ljpeg", "short"}}, kLossless},
        {"tile streams of half their rows", {{"ljpeg", "short"}, {"tile", QJsonArray{16, 16}}}, kLossless},
        {"ColorMatrix1 of 2 values",
         {{"colorMatrix1", QJsonArray{1, 2}}},
         "Invalid color matrix! (the ColorMatrix1 of directory IFD0 holds 2 values, not the 9 or 12 of three or four "
         "colours)"},
        {"ColorMatrix2 of 8 values",
         {{"colorMatrix2", QJsonArray{0.7, -0.1, -0.1, -0.4, 1.2, 0.2, -0.1, 0.2}}},
         "Invalid color matrix! (the ColorMatrix2 of directory IFD0 holds 8 values, not the 9 or 12 of three or four "
         "colours)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject d = bayer(48, 40);
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
            d[it.key()] = it.value();
        const std::string path = writeDng(d, raw, "probe" + std::to_string(n++));
        ASSERT_FALSE(path.empty());
        QFile file(QString::fromStdString(path));
        FileFormatLibRaw format;
        EXPECT_EQ(format.Probe(&file), c.refusal == nullptr) << format.m_error.toStdString();
        const std::vector<uint16_t> picture = developed(path, &error);
        if (c.refusal) {
            EXPECT_EQ(error.toStdString(), c.refusal);
            EXPECT_TRUE(picture.empty());
            // LibRaw takes a file that begins with a byte order as TIFF
            // whatever number follows it: so does the probe.
            QFile original(QString::fromStdString(path));
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            QByteArray renumbered = original.readAll();
            renumbered[2] = '\0';
            QBuffer buffer(&renumbered);
            FileFormatLibRaw other;
            EXPECT_FALSE(other.Probe(&buffer));
            EXPECT_EQ(other.m_error.toStdString(), c.refusal);
        } else {
            EXPECT_TRUE(picture == plain) << error.toStdString();
        }
    }
}

// The picture LoadPlane develops from a file (empty with the refusal in
// *error when it refuses).
std::vector<uint16_t> developedSamples(const QByteArray& bytes, QString* error)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    FileFormatLibRaw format;
    PixelPlane plane;
    CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    const bool loaded = format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr);
    *error = format.m_error;
    return loaded ? samples16Of(plane, 0x201C) : std::vector<uint16_t>();
}

// A little-endian TIFF-based file with every value of its first
// directory's BitsPerSample set to `bits`, its samples left as they are.
QByteArray withBitsPerSample(QByteArray file, uint16_t bits)
{
    const auto u16 = [&](qint64 at) { return qFromLittleEndian<quint16>(file.constData() + at); };
    const auto u32 = [&](qint64 at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    const qint64 directory = u32(4);
    for (int e = 0; e < u16(directory); ++e) {
        const qint64 entry = directory + 2 + 12 * e;
        if (u16(entry) != 258)
            continue;
        const quint32 count = u32(entry + 4);
        const qint64 values = count <= 2 ? entry + 8 : qint64(u32(entry + 8));
        for (quint32 i = 0; i < count; ++i)
            qToLittleEndian<quint16>(bits, file.data() + values + 2 * i);
    }
    return file;
}

// dcraw_emu's 16-bit development of a file (LibRaw's own reading of it),
// or empty.
QByteArray dcrawDevelopment(const QString& dcraw, const QByteArray& bytes)
{
    const std::filesystem::path path = Pelor::Test::makeTempDir("dcraw") / "file.dng";
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    return runTool(dcraw, {QStringLiteral("-4"), QStringLiteral("-Z"), QStringLiteral("-"),
                           QString::fromStdString(path.string())});
}

// LibRaw 0.20 reads an uncompressed DNG raw image as one run of rows from
// its first strip's offset, each row the samples packed at the first
// BitsPerSample (most significant bit first) from a byte. Over every depth
// a raw image's samples take and every layout (a Bayer mosaic without and
// with a colour matrix, LinearRaw's three samples a pixel, strips of 20
// rows with a short last one, tiles), samples stored packed at the depth
// develop to the very picture of the same samples stored at 16 bits, as
// LibRaw's own dcraw_emu develops both alike (the outside verdict on the
// packing). 16-bit samples under another BitsPerSample, which dcraw_emu
// develops without a word into another picture, are refused naming the
// strip or tile, its bytes and the bytes its rows need at the depth (the
// rows' bytes as TIFF counts them: rows x the samples' bits rounded up to
// a byte); a BitsPerSample of 0 (LibRaw takes 12 bits for it) is refused
// as such. Tiles are refused at any depth: dcraw_emu's development of the
// tiled file is not that of the same samples in a strip (LibRaw 0.20 takes
// the bytes from the tile offsets on for the rows).
TEST(RawFormat, UncompressedRawImagesAreReadAtTheirDepthOrRefusedNamingTheBytesAndTheRows)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    const QString dcraw = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    const int w = 64, h = 48;
    const QJsonArray matrix{0.8, -0.2, -0.1, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    const struct {
        const char* name;
        QJsonObject layout;
        int samples;
        int rowsPerStrip; // 0: tiles of 16 x 16
    } layouts[] = {
        {"Bayer", {{"kind", "bayer"}}, 1, h},
        {"Bayer with a colour matrix", {{"kind", "bayer"}, {"colorMatrix1", matrix}}, 1, h},
        {"LinearRaw", {{"kind", "linear"}, {"colorMatrix1", matrix}}, 3, h},
        {"Bayer in strips of 20 rows", {{"kind", "bayer"}, {"rowsPerStrip", 20}}, 1, 20},
        {"Bayer in tiles", {{"kind", "bayer"}, {"tile", QJsonArray{16, 16}}}, 1, 0},
    };
    std::mt19937 random(111);
    int n = 0;
    for (const auto& layout : layouts) {
        for (const int bits : {0, 1, 2, 7, 8, 10, 12, 14, 15, 16}) {
            SCOPED_TRACE(std::string(layout.name) + ", BitsPerSample " + std::to_string(bits));
            const int top = std::min((1 << std::max(bits, 1)) - 1, 4095);
            std::vector<uint16_t> raw(size_t(w * h * layout.samples));
            for (uint16_t& v : raw)
                v = uint16_t(random() % uint32_t(top + 1));
            QJsonObject d = layout.layout;
            d["width"] = w;
            d["height"] = h;
            d["black"] = 0;
            d["white"] = std::max(top, 1);
            const std::string stem = "depth" + std::to_string(n++);
            const QByteArray twin = readBytes(writeDng(d, raw, stem));
            ASSERT_FALSE(twin.isEmpty());
            QString error;
            // dcraw_emu's development of the 16-bit twin, made once for the
            // comparisons below.
            QByteArray twinDevelopment;
            bool twinDeveloped = false;
            const auto developedTwin = [&] {
                if (!twinDeveloped)
                    twinDevelopment = dcrawDevelopment(dcraw, twin);
                twinDeveloped = true;
                return twinDevelopment;
            };
            const bool tiled = layout.rowsPerStrip == 0;
            const QString place = QStringLiteral("the raw image of directory IFD0");
            const std::string tiles =
                "Unsupported image type! (" + place.toStdString() +
                " is uncompressed in tiles of 16 x 16, which LibRaw 0.20 does not read as tiles: it takes the bytes "
                "from its TileOffsets on for its rows)";
            if (bits > 0) {
                d["bits"] = bits;
                const QByteArray packed = readBytes(writeDng(d, raw, stem + "packed"));
                ASSERT_FALSE(packed.isEmpty());
                const std::vector<uint16_t> picture = developedSamples(packed, &error);
                if (tiled) {
                    EXPECT_EQ(error.toStdString(), tiles);
                } else {
                    ASSERT_FALSE(picture.empty()) << error.toStdString();
                    EXPECT_TRUE(picture == developedSamples(twin, &error));
                }
                if (!dcraw.isEmpty() && !tiled) {
                    EXPECT_EQ(dcrawDevelopment(dcraw, packed), developedTwin());
                }
            }
            if (tiled && bits == 16 && !dcraw.isEmpty()) {
                QJsonObject strip = d;
                strip.remove("tile");
                strip.remove("bits");
                const QByteArray inAStrip = readBytes(writeDng(strip, raw, stem + "strip"));
                EXPECT_NE(developedTwin(), dcrawDevelopment(dcraw, inAStrip));
            }
            if (bits == 16)
                continue;
            // The 16-bit samples under the depth.
            const QByteArray mislabelled = withBitsPerSample(twin, uint16_t(bits));
            EXPECT_TRUE(developedSamples(mislabelled, &error).empty());
            const int rows = tiled ? 16 : layout.rowsPerStrip;
            const int rowSamples = (tiled ? 16 : w) * layout.samples;
            const int need = rows * ((rowSamples * bits + 7) / 8);
            const int segments = tiled ? 12 : (h + layout.rowsPerStrip - 1) / layout.rowsPerStrip;
            const std::string expected =
                bits == 0 ? "Damaged file! (the BitsPerSample of " + place.toStdString() +
                                " is 0, where a sample has 1 to 16 bits)"
                          : QStringLiteral("Damaged file! (%1: %2 1 of %3 holds %4 bytes by its %5, where its %6 rows "
                                           "of %7 samples at BitsPerSample %8 need %9)")
                                .arg(place, QLatin1String(tiled ? "tile" : "strip"), QString::number(segments),
                                     QLocale(QLocale::English).toString(rows * rowSamples * 2),
                                     QLatin1String(tiled ? "TileByteCounts" : "StripByteCounts"),
                                     QString::number(rows), QString::number(rowSamples), QString::number(bits),
                                     QLocale(QLocale::English).toString(need))
                                .toStdString();
            EXPECT_EQ(error.toStdString(), expected);
            if (!dcraw.isEmpty() && !tiled) {
                EXPECT_NE(dcrawDevelopment(dcraw, mislabelled), developedTwin())
                    << "LibRaw develops the mislabelled samples as another picture";
            }
        }
    }
    if (dcraw.isEmpty())
        GTEST_SKIP() << "dcraw_emu (libraw-bin) is needed for LibRaw's own verdict";
}

libraw_thumbnail_t thumbnailRecord(LibRaw_thumbnail_formats kind, int w, int h, int colours, QByteArray& bytes)
{
    libraw_thumbnail_t t{};
    t.tformat = kind;
    t.twidth = ushort(w);
    t.theight = ushort(h);
    t.tcolors = colours;
    t.tlength = unsigned(bytes.size());
    t.thumb = bytes.data();
    return t;
}

TEST(RawThumbnailDecoder, FormatsSizesAndTurns)
{
    Pelor::Test::coreApplication();
    LogCapture log;
    QImage jpeg(1600, 1200, QImage::Format_RGB32);
    jpeg.fill(Qt::white);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            jpeg.setPixel(x, y, qRgb(255, 0, 0)); // a red top-left corner
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    jpeg.save(&out, "JPEG");
    const libraw_thumbnail_t t = thumbnailRecord(LIBRAW_THUMBNAIL_JPEG, 1600, 1200, 3, encoded);
    EXPECT_EQ(ThumbnailToImage(t, 256, 0).size(), QSize(256, 192));
    const QImage turned = ThumbnailToImage(t, 256, 6);
    ASSERT_EQ(turned.size(), QSize(192, 256));
    EXPECT_GT(qRed(turned.pixel(190, 2)), 200); // the corner went to the top right
    EXPECT_LT(qGreen(turned.pixel(190, 2)), 60);
    const QImage half = ThumbnailToImage(t, 256, 3);
    EXPECT_GT(qRed(half.pixel(254, 190)), 200);
    EXPECT_LT(qGreen(half.pixel(254, 190)), 60);

    QByteArray pixels(4 * 3 * 3, char(200));
    libraw_thumbnail_t bitmap = thumbnailRecord(LIBRAW_THUMBNAIL_BITMAP, 4, 3, 3, pixels);
    EXPECT_EQ(ThumbnailToImage(bitmap, 8, 0).size(), QSize(8, 6));
    // A bitmap that claims more pixels than its bytes hold is refused.
    bitmap.tlength = 35;
    EXPECT_TRUE(ThumbnailToImage(bitmap, 8, 0).isNull());
    bitmap.tlength = 36;
    bitmap.tcolors = 2;
    EXPECT_TRUE(ThumbnailToImage(bitmap, 8, 0).isNull());
    EXPECT_TRUE(log.contains("thumbData.tcolors = 2"));
    bitmap.tcolors = 1;
    EXPECT_EQ(ThumbnailToImage(bitmap, 4, 0).format(), QImage::Format_Grayscale8);

    libraw_thumbnail_t sixteen = thumbnailRecord(LIBRAW_THUMBNAIL_BITMAP16, 4, 3, 3, pixels);
    EXPECT_TRUE(ThumbnailToImage(sixteen, 8, 0).isNull());
    EXPECT_TRUE(log.contains("Unexpected thumbnail format: LIBRAW_THUMBNAIL_BITMAP16"));
    libraw_thumbnail_t seven = thumbnailRecord(LibRaw_thumbnail_formats(7), 4, 3, 3, pixels);
    EXPECT_TRUE(ThumbnailToImage(seven, 8, 0).isNull());
    EXPECT_TRUE(log.contains("Unknown thumbnail format = 7"));
    libraw_thumbnail_t missing = thumbnailRecord(LIBRAW_THUMBNAIL_BITMAP, 4, 3, 3, pixels);
    missing.thumb = nullptr;
    EXPECT_TRUE(ThumbnailToImage(missing, 8, 0).isNull());
    EXPECT_TRUE(log.contains("thumbData.thumb is nullptr"));
}

TEST(RawFormat, RegistryOpensRawFilesAndOthersFailLast)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    const std::string path = writeDng(bayer(40, 30));
    ASSERT_FALSE(path.empty());
    FileFormatManager manager;
    ASSERT_EQ(std::string(manager.Formats().back()->Extension()), "raw");
    PixelPlane plane;
    Document::MetaData::ptr metadata(new Document::MetaData);
    ASSERT_TRUE(manager.LoadFromFile(QString::fromStdString(path), plane, metadata, nullptr, nullptr))
        << manager.LastError().toStdString();
    EXPECT_EQ(plane.size(), (ISize{40, 30}));
    EXPECT_TRUE(metadata->GetSection("/TMP/FILTER_Raw"));

    const std::filesystem::path junk = Pelor::Test::makeTempDir("junk") / "picture.dng";
    QFile file(QString::fromStdString(junk.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("GIF89a not a picture of any registered format");
    file.close();
    PixelPlane none;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(manager.LoadFromFile(QString::fromStdString(junk.string()), none, noMetadata, nullptr, nullptr));
    // The last format tried says why the file is not of it.
    EXPECT_EQ(manager.LastError().toStdString(), "Bad File Format (the file does not start with PNG's 8-byte signature)");
}

// LibRaw 0.20 knows some cameras' headerless raw files by their sizes
// alone: raw-identify takes 5,869,568 bytes of zeros for a Nikon E4300
// image (of noise, for a Minolta DiMAGE Z2 one) and 2,465,792 bytes for a
// Nikon E950 image, whatever they hold. Under a camera raw
// name the probe hands them to LibRaw; under another name, as the last
// format the registry tries, it refuses them (noise of those sizes was
// developed and told as a picture). A DNG, known by its header, is read
// under any name.
TEST(RawFormat, FilesKnownByTheirSizeAloneAreReadOnlyUnderACameraRawName)
{
    Pelor::Test::coreApplication();
    const std::filesystem::path dir = Pelor::Test::makeTempDir("sized");
    std::mt19937 noise(7);
    const struct {
        const char* name;
        qint64 size;
        bool zeros;
        const char* camera; // raw-identify's words
    } cases[] = {
        {"e4300_zeros", 5869568, true, "is a Nikon E4300 image"},
        {"e4300_noise", 5869568, false, " image"},
        {"e950_noise", 2465792, false, "is a Nikon E950 image"},
    };
    const QString rawIdentify = QStandardPaths::findExecutable(QStringLiteral("raw-identify"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(int(c.size), '\0');
        if (!c.zeros)
            for (char& b : bytes)
                b = char(noise() & 0xFF);
        for (const char* extension : {"raw", "data", "jpg"}) {
            const QString path = QString::fromStdString((dir / (std::string(c.name) + "." + extension)).string());
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            out.close();
            const bool rawName = std::string(extension) == "raw";
            if (rawName && !rawIdentify.isEmpty()) {
                QProcess identify;
                identify.start(rawIdentify, {path});
                ASSERT_TRUE(identify.waitForFinished(60000));
                EXPECT_TRUE(identify.readAllStandardOutput().contains(c.camera));
            }
            FileFormatLibRaw format;
            QFile file(path);
            EXPECT_EQ(format.Probe(&file), rawName) << extension;
            if (rawName)
                continue;
            EXPECT_EQ(format.m_error.toStdString(),
                      "Bad File Format (LibRaw 0.20 takes any file of " + QLocale(QLocale::English).toString(c.size).toStdString() +
                          " bytes for a headerless camera raw file of that size, which is read only under a camera "
                          "raw name)");
            FileFormatManager manager;
            PixelPlane plane;
            Document::MetaData::ptr noMetadata;
            EXPECT_FALSE(manager.LoadFromFile(path, plane, noMetadata, nullptr, nullptr)) << extension;
        }
    }
}

TEST(RawFormat, ADngKnownByItsHeaderIsReadUnderAnyName)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    const std::string path = writeDng(bayer(40, 30));
    ASSERT_FALSE(path.empty());
    const QString renamed = QString::fromStdString(path) + QStringLiteral(".data");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path), renamed));
    FileFormatManager manager;
    PixelPlane plane;
    Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(manager.LoadFromFile(renamed, plane, noMetadata, nullptr, nullptr)) << manager.LastError().toStdString();
    EXPECT_EQ(plane.size(), (ISize{40, 30}));
}

// A 16-bit PPM from dcraw_emu as interleaved samples (a PGM of one colour
// with its sample given to all three).
std::vector<uint16_t> readPpm16(const QByteArray& bytes, int& w, int& h)
{
    QList<QByteArray> header;
    int at = 0;
    while (header.size() < 4 && at < bytes.size()) {
        while (at < bytes.size() && std::isspace(uchar(bytes[at])))
            ++at;
        const int start = at;
        while (at < bytes.size() && !std::isspace(uchar(bytes[at])))
            ++at;
        header << bytes.mid(start, at - start);
    }
    ++at;
    if (header.size() < 4 || (header[0] != "P6" && header[0] != "P5") || header[3] != "65535")
        return {};
    const size_t colours = header[0] == "P6" ? 3 : 1;
    w = header[1].toInt();
    h = header[2].toInt();
    std::vector<uint16_t> v(size_t(w) * size_t(h) * 3);
    if (bytes.size() - at < qint64(v.size() / 3 * colours * 2))
        return {};
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
    for (size_t i = 0; i < v.size(); ++i) {
        const size_t j = colours == 3 ? i : i / 3;
        v[i] = uint16_t(p[2 * j] << 8 | p[2 * j + 1]);
    }
    return v;
}

// Each channel divided by its mean over the central area, then the PSNR
// of the two (peak 1): the structure of two developments that differ in
// exposure and white balance.
double normalisedPsnr(const std::vector<float>& a, const std::vector<float>& b, int w, int h, int border)
{
    double meanA[3] = {}, meanB[3] = {};
    size_t n = 0;
    for (int y = border; y < h - border; ++y)
        for (int x = border; x < w - border; ++x, ++n)
            for (int k = 0; k < 3; ++k) {
                meanA[k] += a[size_t(y * w + x) * 3 + size_t(k)];
                meanB[k] += b[size_t(y * w + x) * 3 + size_t(k)];
            }
    double sum = 0;
    for (int y = border; y < h - border; ++y)
        for (int x = border; x < w - border; ++x)
            for (int k = 0; k < 3; ++k) {
                const double d = a[size_t(y * w + x) * 3 + size_t(k)] / meanA[k] * double(n) -
                                 b[size_t(y * w + x) * 3 + size_t(k)] / meanB[k] * double(n);
                sum += d * d;
            }
    return 10 * std::log10(1.0 / (sum / double(n * 3)));
}

TEST(RawFormat, DngThroughTheRegistryBesideLibRawsDevelopment)
{
    PELOR_REQUIRE_TIFFFILE();
    const QString dcraw = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    if (dcraw.isEmpty())
        GTEST_SKIP() << "dcraw_emu (libraw-bin) is needed for the reference development";
    Pelor::Test::coreApplication();
    // The photograph as the sensor's RGGB samples, exposed to reach 30% of
    // the range: no highlight is clipped or rolled off in either development.
    QImage image(QString::fromStdString(Pelor::Test::dataFile("astronaut.png").string()));
    image = image.convertToFormat(QImage::Format_RGB888).scaled(256, 192);
    const int w = image.width(), h = image.height();
    std::vector<uint16_t> raw(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = (y & 1) ? ((x & 1) ? 2 : 1) : ((x & 1) ? 1 : 0);
            const double v = image.constScanLine(y)[x * 3 + c] / 255.0;
            raw[size_t(y * w + x)] = uint16_t(256 + std::lround(v * v * 0.3 * (4095 - 256)));
        }
    QJsonObject d = bayer(w, h);
    d.remove("level");
    d["colorMatrix1"] = QJsonArray{0.6257, -0.0303, -0.1000, -0.7880, 1.5621, 0.2396, -0.1714, 0.1904, 0.7046};
    d["colorMatrix2"] = d["colorMatrix1"];
    const std::string path = writeDng(d, raw);
    ASSERT_FALSE(path.empty());

    FileFormatManager manager;
    FileFormatBase* format = manager.FindFormat(QStringLiteral("dng"), 0, 0, true);
    ASSERT_TRUE(format);
    format->storeRawData = true;
    PixelPlane plane;
    Document::MetaData::ptr metadata(new Document::MetaData);
    ASSERT_TRUE(manager.LoadFromFile(QString::fromStdString(path), plane, metadata, nullptr, nullptr))
        << manager.LastError().toStdString();
    const PixelPlane linear = metadata->GetSection("/TMP/FILTER_Raw")->GetValue("rawData").value<PixelPlane>();
    ASSERT_EQ(linear.size(), (ISize{w, h}));

    QString why;
    const QByteArray ppm =
        runTool(dcraw, {QStringLiteral("-4"), QStringLiteral("-o"), QStringLiteral("4"), QStringLiteral("-Z"),
                        QStringLiteral("-"), QString::fromStdString(path)},
                &why);
    ASSERT_FALSE(ppm.isEmpty()) << why.toStdString();
    int rw = 0, rh = 0;
    const std::vector<uint16_t> reference = readPpm16(ppm, rw, rh);
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    std::vector<float> theirs(reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
        theirs[i] = reference[i] / 65535.0f;
    // The two whites differ (ours the camera's default white, LibRaw's the
    // daylight of the colour matrix) and so do the demosaics: the pictures
    // agree up to a per-channel gain.
    const std::vector<float> ours = samplesOf(linear, 0x1C);
    const double p = normalisedPsnr(ours, theirs, w, h, 4);
    RecordProperty("normalised_psnr_vs_dcraw_emu", std::to_string(p));
    EXPECT_GT(p, 20.0);
    for (int k = 0; k < 3; ++k) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        const double n = double(w) * double(h);
        for (size_t i = size_t(k); i < ours.size(); i += 3) {
            sa += ours[i];
            sb += theirs[i];
            saa += double(ours[i]) * ours[i];
            sbb += double(theirs[i]) * theirs[i];
            sab += double(ours[i]) * theirs[i];
        }
        const double correlation = (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
        EXPECT_GT(correlation, 0.99) << "channel " << k;
    }
}

// The correlation of channel k of two interleaved RGB pictures of w x h
// over their inside (a border of 2 left out).
double channelCorrelation(const std::vector<float>& a, const std::vector<float>& b, int w, int h, int k)
{
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x, ++n) {
            const double u = a[size_t(y * w + x) * 3 + size_t(k)], v = b[size_t(y * w + x) * 3 + size_t(k)];
            sa += u;
            sb += v;
            saa += u * u;
            sbb += v * v;
            sab += u * v;
        }
    return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

// Which way a channel of a picture rises most: +1 / -1 along x, +2 / -2
// along y (the sign of its correlation with that coordinate).
int risingAxis(const std::function<double(int, int)>& at, int w, int h)
{
    double cx = 0, cy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            cx += at(x, y) * (x - (w - 1) / 2.0);
            cy += at(x, y) * (y - (h - 1) / 2.0);
        }
    cx /= double(w) * w;
    cy /= double(h) * h;
    return std::abs(cx) > std::abs(cy) ? (cx > 0 ? 1 : -1) : (cy > 0 ? 2 : -2);
}

// The scene of the development tables at (x, y) of a w x h sensor, above
// black: red rising along x, green along y, blue towards the top left, at
// most a third of a 12-bit range (no sample clips once white-balanced).
std::array<double, 3> gradientScene(int x, int y, int w, int h)
{
    return {200 + 1200.0 * x / w, 300 + 1500.0 * y / h, 200 + 900.0 * (1 - double(x) / w) * (1 - double(y) / h)};
}

// The scene's Bayer samples under a 2 x 2 pattern (colour codes row by
// row), `black` + `scale` x the scene.
std::vector<uint16_t> gradientMosaic(int w, int h, const std::array<int, 4>& cfa, double black = 0, double scale = 1)
{
    std::vector<uint16_t> raw(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            raw[size_t(y * w + x)] = uint16_t(
                std::lround(black + scale * gradientScene(x, y, w, h)[size_t(cfa[size_t((y & 1) * 2 + (x & 1))])]));
    return raw;
}

// A DNG developed by LibRaw (dcraw_emu -4 -w -o 4: linear ProPhoto at the
// as-shot white, samples 0 to 1) and by us (the plane, its linear ProPhoto
// "rawData" and the preview).
struct BesideLibRaw {
    int w = 0, h = 0;
    std::vector<float> theirs;
    PixelPlane plane;
    std::vector<float> ours;
    QImage preview;
};

void developBesideLibRaw(const QString& dcraw, const std::string& path, BesideLibRaw& out)
{
    QString why;
    const QByteArray ppm =
        runTool(dcraw,
                {QStringLiteral("-4"), QStringLiteral("-w"), QStringLiteral("-o"), QStringLiteral("4"),
                 QStringLiteral("-Z"), QStringLiteral("-"), QString::fromStdString(path)},
                &why);
    const std::vector<uint16_t> reference = readPpm16(ppm, out.w, out.h);
    ASSERT_GT(out.w, 0) << why.toStdString();
    out.theirs.resize(reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
        out.theirs[i] = reference[i] / 65535.0f;

    QFile file(QString::fromStdString(path));
    FileFormatLibRaw format;
    format.storeRawData = true;
    CMM::cProfile::ptr_t profile;
    Document::MetaData::ptr metadata(new Document::MetaData);
    ASSERT_TRUE(format.LoadPlane(&file, out.plane, profile, metadata, &out.preview, nullptr))
        << format.m_error.toStdString();
    ASSERT_EQ(out.plane.size(), (ISize{out.w, out.h}));
    const PixelPlane linear = metadata->GetSection("/TMP/FILTER_Raw")->GetValue("rawData").value<PixelPlane>();
    ASSERT_EQ(linear.size(), (ISize{out.w, out.h}));
    out.ours = samplesOf(linear, 0x1C);
}

// The colour matrix and as-shot neutral of the development tables.
void withCameraColour(QJsonObject& d)
{
    d["colorMatrix1"] = QJsonArray{0.6257, -0.0303, -0.1000, -0.7880, 1.5621, 0.2396, -0.1714, 0.1904, 0.7046};
    d["asShotNeutral"] = QJsonArray{0.5, 1.0, 0.7};
}

// Names dcraw_emu `dcraw`, or skips the test visibly where it is missing.
#define PELOR_REQUIRE_DCRAW_EMU(dcraw)                                                                                \
    const QString dcraw = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));                                \
    if (dcraw.isEmpty())                                                                                              \
        GTEST_SKIP() << "dcraw_emu (libraw-bin) is needed for the reference development"

TEST(RawFormat, EveryOrientationOfEverySensorKindTurnsAsLibRawsDevelopment)
{
    // Every TIFF orientation a DNG holds (LibRaw reads 1 to 8 as its flips
    // 0, 1, 3, 2, 4, 6, 7, 5: raw-identify's "Image flip") over each kind of
    // sensor LibRaw hands over: the four Bayer layouts, three colours a
    // pixel (LinearRaw) and one. Judged by LibRaw's own development of the
    // same file: the same size and each channel's structure in the same
    // place; and the preview, the file's thumbnail (red rising along x,
    // green along y), turned as that development (its red rising along x,
    // its green along y, before the turn). The two developments' camera
    // colours and demosaics differ: a channel agrees up to a gain.
    PELOR_REQUIRE_TIFFFILE();
    PELOR_REQUIRE_DCRAW_EMU(dcraw);
    Pelor::Test::coreApplication();
    struct Kind {
        const char* name;
        const char* kind;
        std::array<int, 4> cfa;
    };
    const Kind kinds[] = {{"RGGB", "bayer", {0, 1, 1, 2}}, {"BGGR", "bayer", {2, 1, 1, 0}},
                          {"GRBG", "bayer", {1, 0, 2, 1}}, {"GBRG", "bayer", {1, 2, 0, 1}},
                          {"linear", "linear", {}},        {"mono", "mono", {}}};
    const int w = 40, h = 24;
    for (const Kind& kind : kinds) {
        const bool mosaic = std::string(kind.kind) == "bayer";
        const int samples = std::string(kind.kind) == "linear" ? 3 : 1;
        std::vector<uint16_t> raw;
        if (mosaic) {
            raw = gradientMosaic(w, h, kind.cfa);
        } else {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::array<double, 3> rgb = gradientScene(x, y, w, h);
                    if (samples == 3)
                        for (double v : rgb)
                            raw.push_back(uint16_t(std::lround(v)));
                    else
                        raw.push_back(uint16_t(std::lround(rgb[0] + rgb[1])));
                }
        }
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(kind.name) + " orientation " + std::to_string(orientation));
            QJsonObject d;
            d["kind"] = kind.kind;
            d["width"] = w;
            d["height"] = h;
            d["white"] = 4095;
            d["orientation"] = orientation;
            d["thumbnail"] = QJsonArray{20, 12};
            if (mosaic)
                d["cfa"] = QJsonArray{kind.cfa[0], kind.cfa[1], kind.cfa[2], kind.cfa[3]};
            if (samples == 3 || mosaic)
                withCameraColour(d);
            const std::string path = writeDng(d, raw, "orientation");
            ASSERT_FALSE(path.empty());
            BesideLibRaw b;
            ASSERT_NO_FATAL_FAILURE(developBesideLibRaw(dcraw, path, b));
            for (int k = 0; k < (samples == 1 && !mosaic ? 1 : 3); ++k)
                EXPECT_GT(channelCorrelation(b.ours, b.theirs, b.w, b.h, k), 0.99) << "channel " << k;

            ASSERT_FALSE(b.preview.isNull());
            EXPECT_EQ(b.preview.width() > b.preview.height(), b.w > b.h);
            auto referenceAxis = [&](int k) {
                return risingAxis([&](int x, int y) { return b.theirs[size_t(y * b.w + x) * 3 + size_t(k)]; }, b.w,
                                  b.h);
            };
            auto previewAxis = [&](int (*channel)(QRgb)) {
                return risingAxis([&](int x, int y) { return channel(b.preview.pixel(x, y)); }, b.preview.width(),
                                  b.preview.height());
            };
            if (mosaic || samples == 3) {
                EXPECT_EQ(previewAxis(qRed), referenceAxis(0));
                EXPECT_EQ(previewAxis(qGreen), referenceAxis(1));
            }
        }
    }
}

TEST(RawFormat, SensorDepthsBlacksAndOddSizesDevelopAsLibRawDoes)
{
    // The stored forms of a Bayer sensor at one orientation: depths of 10,
    // 12, 14 and 16 bits (by the white level, and packed at 12 and 14 bits
    // a sample) with their black levels, sizes odd in either direction.
    // Judged by LibRaw's development of the same file: each channel of ours
    // is LibRaw's times one gain, within 10% at all but the outermost
    // percent of the inner pixels (the two camera colour models differ by up
    // to 7% here; a wrong black, range or pattern bends the ratio along the
    // gradients far more).
    PELOR_REQUIRE_TIFFFILE();
    PELOR_REQUIRE_DCRAW_EMU(dcraw);
    Pelor::Test::coreApplication();
    struct Row {
        const char* name;
        int w, h, white, black, bits;
        std::array<int, 4> cfa;
    };
    const Row rows[] = {
        {"12-bit", 40, 24, 4095, 256, 0, {0, 1, 1, 2}},     {"10-bit", 40, 24, 1023, 64, 0, {2, 1, 1, 0}},
        {"14-bit", 40, 24, 16383, 1024, 0, {1, 0, 2, 1}},   {"16-bit", 40, 24, 65535, 4096, 0, {1, 2, 0, 1}},
        {"packed 12", 40, 24, 4095, 256, 12, {0, 1, 1, 2}}, {"packed 14", 40, 24, 16383, 1024, 14, {1, 2, 0, 1}},
        {"41 x 25", 41, 25, 4095, 256, 0, {0, 1, 1, 2}},    {"40 x 25", 40, 25, 4095, 256, 0, {1, 0, 2, 1}},
        {"41 x 24", 41, 24, 4095, 256, 0, {2, 1, 1, 0}},   {"12-bit at black 0", 40, 24, 4095, 0, 0, {0, 1, 1, 2}},
        {"16-bit at black 0", 40, 24, 65535, 0, 0, {1, 0, 2, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonObject d;
        d["kind"] = "bayer";
        d["width"] = row.w;
        d["height"] = row.h;
        d["white"] = row.white;
        d["black"] = row.black;
        d["cfa"] = QJsonArray{row.cfa[0], row.cfa[1], row.cfa[2], row.cfa[3]};
        withCameraColour(d);
        if (row.bits)
            d["bits"] = row.bits;
        const std::string path =
            writeDng(d, gradientMosaic(row.w, row.h, row.cfa, row.black, (row.white - row.black) / 4095.0), "depths");
        ASSERT_FALSE(path.empty());
        BesideLibRaw b;
        ASSERT_NO_FATAL_FAILURE(developBesideLibRaw(dcraw, path, b));
        for (int k = 0; k < 3; ++k) {
            std::vector<double> ratios;
            for (int y = 2; y < b.h - 2; ++y)
                for (int x = 2; x < b.w - 2; ++x) {
                    const size_t i = size_t(y * b.w + x) * 3 + size_t(k);
                    ratios.push_back(b.ours[i] / std::max(double(b.theirs[i]), 1e-6));
                }
            std::sort(ratios.begin(), ratios.end());
            const double median = ratios[ratios.size() / 2];
            RecordProperty(std::string(row.name) + " channel " + std::to_string(k),
                           std::to_string(ratios.front() / median) + " .. " + std::to_string(ratios.back() / median));
            EXPECT_GT(ratios[ratios.size() / 100] / median, 0.9) << "channel " << k;
            EXPECT_LT(ratios[ratios.size() * 99 / 100] / median, 1.1) << "channel " << k;
        }
    }
}

TEST(RawFormat, NonSquarePixelsStretchAsLibRawsDevelopment)
{
    // DefaultScale of a DNG gives LibRaw a pixel aspect (its horizontal
    // over its vertical scale): narrower and wider pixels on a landscape
    // and a portrait sensor, upright and turned a quarter. Judged by LibRaw's
    // development of the same file: the same size (the size told by the
    // image information too) and each channel's structure in the same place.
    PELOR_REQUIRE_TIFFFILE();
    PELOR_REQUIRE_DCRAW_EMU(dcraw);
    Pelor::Test::coreApplication();
    const std::array<double, 2> scales[] = {{1, 2}, {2, 1}, {1, 1.5}, {1.5, 1}, {1, 1}};
    const ISize sensors[] = {{40, 24}, {24, 40}};
    for (const ISize& sensor : sensors)
        for (const auto& scale : scales)
            for (int orientation : {1, 6}) {
                SCOPED_TRACE(std::to_string(sensor.width()) + " x " + std::to_string(sensor.height()) + " scale " +
                             std::to_string(scale[0]) + ", " + std::to_string(scale[1]) + " orientation " +
                             std::to_string(orientation));
                QJsonObject d = bayer(sensor.width(), sensor.height());
                d.remove("level");
                d["orientation"] = orientation;
                d["defaultScale"] = QJsonArray{scale[0], scale[1]};
                withCameraColour(d);
                const std::string path =
                    writeDng(d, gradientMosaic(sensor.width(), sensor.height(), {0, 1, 1, 2}, 256), "aspect");
                ASSERT_FALSE(path.empty());
                BesideLibRaw b;
                ASSERT_NO_FATAL_FAILURE(developBesideLibRaw(dcraw, path, b));
                for (int k = 0; k < 3; ++k)
                    EXPECT_GT(channelCorrelation(b.ours, b.theirs, b.w, b.h, k), 0.99) << "channel " << k;
                QFile file(QString::fromStdString(path));
                FileFormatLibRaw format;
                ImageInfo info;
                ASSERT_TRUE(format.GetImageInfo(&file, info));
                EXPECT_EQ((ISize{info.width, info.height}), b.plane.size());
            }
}

TEST(RawPhotograph, Cr2MetadataAgainstRawIdentifyAndExiftool)
{
    if (!QFile::exists(QString::fromLatin1(kPhotograph)))
        GTEST_SKIP() << kPhotograph << " (rawtran-doc) is needed: scripts/install-deps.sh test";
    Pelor::Test::coreApplication();
    QFile file(QString::fromLatin1(kPhotograph));
    FileFormatLibRaw format;
    EXPECT_EQ(format.GetThumbnailSizes(&file), (QList<ISize>{ISize{1728, 1152}}));
    QImage thumbnail;
    ASSERT_TRUE(format.LoadThumbnail(&file, thumbnail, 256, nullptr));
    EXPECT_EQ(thumbnail.width(), 256);
    EXPECT_NEAR(thumbnail.height(), 171, 1);

    Document::MetaData::ptr metadata(new Document::MetaData);
    ASSERT_TRUE(format.LoadMetaInfo(&file, metadata));
    const auto& exif = metadata->GetSection("/EXIF");
    const auto& std = metadata->GetSection("/STD");
    ASSERT_TRUE(exif && std);
    EXPECT_EQ(std->GetValue("Width").toInt(), 3596);
    EXPECT_EQ(std->GetValue("Height").toInt(), 2360);

    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (!exiftool.isEmpty()) {
        QString why;
        const QByteArray json = runTool(exiftool, {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-ISO"),
                                                   QStringLiteral("-ExposureTime"), QStringLiteral("-FNumber"),
                                                   QStringLiteral("-FocalLength"), QStringLiteral("-DateTimeOriginal"),
                                                   QStringLiteral("-Make"), QString::fromLatin1(kPhotograph)},
                                        &why);
        const QJsonObject e = QJsonDocument::fromJson(json).array().at(0).toObject();
        ASSERT_FALSE(e.isEmpty()) << why.toStdString();
        EXPECT_EQ(exif->GetValue("iso_speed").toDouble(), e["ISO"].toDouble());
        EXPECT_NEAR(exif->GetValue("shutter").toDouble(), e["ExposureTime"].toDouble(), 1e-6);
        EXPECT_NEAR(exif->GetValue("aperture").toDouble(), e["FNumber"].toDouble(), 1e-4);
        EXPECT_NEAR(exif->GetValue("focal_len").toDouble(), e["FocalLength"].toDouble(), 1e-4);
        EXPECT_EQ(std->GetValue("Make").toString(), e["Make"].toString());
        const QDateTime shot = QDateTime::fromSecsSinceEpoch(exif->GetValue("timestamp").toLongLong());
        EXPECT_EQ(shot.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")), e["DateTimeOriginal"].toString());
    } else {
        std::printf("exiftool (libimage-exiftool-perl) is missing: its half of the comparison is skipped\n");
    }

    const QString identify = QStandardPaths::findExecutable(QStringLiteral("raw-identify"));
    if (identify.isEmpty())
        GTEST_SKIP() << "raw-identify (libraw-bin) is needed for the rest of the comparison";
    const QString text = QString::fromLocal8Bit(runTool(identify, {QStringLiteral("-v"), QString::fromLatin1(kPhotograph)}));
    EXPECT_TRUE(text.contains(QStringLiteral("Camera: ") + std->GetValue("Make").toString() + QLatin1Char(' ') +
                              std->GetValue("Model").toString()))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Lens: ") +
                              metadata->GetSection("/TMP/LensInfo/makernotes")->GetValue("Lens").toString()));
    EXPECT_TRUE(text.contains(QStringLiteral("Full size:   3596 x 2360")));
}

TEST(RawPhotograph, Cr2DevelopsBesideLibRawsHalfSizeDevelopment)
{
    if (!QFile::exists(QString::fromLatin1(kPhotograph)))
        GTEST_SKIP() << kPhotograph << " (rawtran-doc) is needed: scripts/install-deps.sh test";
    if (Pelor::Test::kSanitized)
        GTEST_SKIP() << "the 8-megapixel development runs in the optimised build only";
    const QString dcraw = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    Pelor::Test::coreApplication();
    QFile file(QString::fromLatin1(kPhotograph));
    FileFormatLibRaw format;
    format.storeRawData = true;
    PixelPlane plane;
    CMM::cProfile::ptr_t profile;
    Document::MetaData::ptr metadata(new Document::MetaData);
    QImage preview;
    ASSERT_TRUE(format.LoadPlane(&file, plane, profile, metadata, &preview, nullptr)) << format.m_error.toStdString();
    EXPECT_EQ(plane.size(), (ISize{3522, 2348}));
    EXPECT_EQ(plane.presentChannels(0x201C), DataStorage::ChannelSet(0x201C));
    EXPECT_EQ(preview.width(), 256);
    if (dcraw.isEmpty())
        GTEST_SKIP() << "dcraw_emu (libraw-bin) is needed for the reference development";
    QString why;
    const QByteArray ppm = runTool(dcraw, {QStringLiteral("-h"), QStringLiteral("-4"), QStringLiteral("-o"),
                                           QStringLiteral("4"), QStringLiteral("-Z"), QStringLiteral("-"),
                                           QString::fromLatin1(kPhotograph)},
                                   &why);
    int rw = 0, rh = 0;
    const std::vector<uint16_t> reference = readPpm16(ppm, rw, rh);
    ASSERT_GT(rw, 0) << why.toStdString();
    // Ours at half size: the mean of each 2 x 2 block of the linear plane.
    const PixelPlane linear = metadata->GetSection("/TMP/FILTER_Raw")->GetValue("rawData").value<PixelPlane>();
    const std::vector<float> full = samplesOf(linear, 0x1C);
    const int w = std::min(rw, linear.width() / 2), h = std::min(rh, linear.height() / 2);
    std::vector<float> ours(size_t(w) * size_t(h) * 3), theirs(ours.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                float s = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        s += full[size_t((2 * y + dy) * linear.width() + 2 * x + dx) * 3 + size_t(k)];
                ours[size_t(y * w + x) * 3 + size_t(k)] = s / 4;
                theirs[size_t(y * w + x) * 3 + size_t(k)] = reference[size_t(y * rw + x) * 3 + size_t(k)] / 65535.0f;
            }
    const double p = normalisedPsnr(ours, theirs, w, h, 8);
    RecordProperty("normalised_psnr_vs_dcraw_emu_half", std::to_string(p));
    EXPECT_GT(p, 20.0);
}

} // namespace RawFormatTestFile
