// PNG reading against independent oracles: every committed fixture (each
// colour type and bit depth, plain and Adam7, tRNS with and without bKGD,
// palettes, gAMA, iCCP, edge sizes) decoded pixel for pixel like
// ImageMagick; the colours of every colour-chunk combination through Little
// CMS; the reduced and preview planes equal the full decode sampled
// every g pixels; broken files fail with their message; header fields,
// ancillary chunks and palette edge cases built in memory with zlib.

#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/png/PngFileStruct.h"

#include "cmm/manager/ManagerProfile.h"
#include "datastorage/core/ProgressData.h"
#include "fileformat/core/FileFormatError.h"
#include "tests/common/SourceTree.h"
#include "tests/common/TestApplication.h"
#include "tests/common/LcmsProfileBytes.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/PngTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QImage>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace Png = Pelor::Test::Png;
using Pelor::Test::lcmsGammaCurve;
using Pelor::Test::lcmsToSrgb;
using Pelor::ISize;
using Pelor::CMM::cProfile;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::FileFormat::FileFormatError;
using Pelor::Document::FileFormat::FileFormatPNG;
using Pelor::Document::FileFormat::ImageInfo;
using Pelor::Document::FileFormat::PngFileStruct;

QString fixturePath(const std::string& name) { return Png::dataDir() + "/" + QString::fromStdString(name) + ".png"; }

// The reference sampled at every g-th pixel of both axes.
std::vector<uint16_t> sampled(const std::vector<uint16_t>& full, int w, int h, int g)
{
    std::vector<uint16_t> out;
    for (int y = 0; y < h; y += g)
        for (int x = 0; x < w; x += g)
            out.insert(out.end(), full.begin() + (size_t(y) * size_t(w) + size_t(x)) * 4,
                       full.begin() + (size_t(y) * size_t(w) + size_t(x)) * 4 + 4);
    return out;
}

// First differing sample as text, for readable failures.
std::string firstDifference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want, int w)
{
    if (got.size() != want.size())
        return "sizes " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "pixel (" + std::to_string((i / 4) % size_t(w)) + ", " + std::to_string((i / 4) / size_t(w)) +
                   ") channel " + std::to_string(i % 4) + ": " + std::to_string(got[i]) + " vs " +
                   std::to_string(want[i]);
    return {};
}

class PngFixture : public testing::TestWithParam<Png::Fixture> {
protected:
    void SetUp() override { Pelor::Test::coreApplication(); }
};

TEST_P(PngFixture, DecodesLikeImageMagick)
{
    const Png::Fixture& f = GetParam();
    QFile file(fixturePath(f.name));
    FileFormatPNG format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
    ASSERT_EQ(plane.width(), f.width);
    ASSERT_EQ(plane.height(), f.height);
    EXPECT_EQ(plane.commonType(), f.depth == 16 ? -2 : -1);
    const std::vector<uint16_t> want = Png::reference(f.name);
    const std::vector<uint16_t> got = Png::planeRgba16(plane);
    EXPECT_EQ(firstDifference(got, want, f.width), "");
}

// Opened as a document: one layer holding the decoded pixels, named
// "Background" exactly when the file's pixels are all opaque and the plane
// carries an alpha channel.
TEST_P(PngFixture, OpensAsADocumentOfOneLayer)
{
    const Png::Fixture& f = GetParam();
    QFile file(fixturePath(f.name));
    FileFormatPNG format;
    Pelor::Document::NamedDocumentList documents;
    ASSERT_TRUE(format.LoadData(&file, documents, nullptr)) << format.m_error.toStdString();
    ASSERT_EQ(documents.documents.size(), 1u);
    const Pelor::Document::DocumentData& doc = *documents.documents.front().document;
    EXPECT_EQ(doc.Size(), ISize(f.width, f.height));
    ASSERT_EQ(doc.Root()->Children().size(), 1u);
    const Pelor::Document::Layer& layer = *doc.Root()->Children().front();
    const PixelPlane& plane = *layer.GetPlane();
    const std::vector<uint16_t> want = Png::reference(f.name);
    EXPECT_EQ(firstDifference(Png::planeRgba16(plane), want, f.width), "");
    bool opaque = plane.hasChannel(13);
    for (size_t i = 3; i < want.size(); i += 4)
        opaque = opaque && want[i] == 65535;
    EXPECT_EQ(layer.Name(), opaque ? "Background" : "Layer 1");
    EXPECT_EQ(layer.Channels().bits(), doc.Channels().bits());
    EXPECT_EQ(doc.Active().layers.ids, std::vector<uint32_t>{layer.Id()});
}

TEST_P(PngFixture, ReducedPlanesAreTheFullDecodeSampled)
{
    const Png::Fixture& f = GetParam();
    const std::vector<uint16_t> want = Png::reference(f.name);
    for (int g : {1, 2, 4, 8}) {
        QFile file(fixturePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PngFileStruct png(&file);
        png.ReadStructure();
        PixelPlane plane;
        png.LoadPlaneSubsampled(plane, g, nullptr);
        EXPECT_EQ(firstDifference(Png::planeRgba16(plane), sampled(want, f.width, f.height, g),
                                  (f.width + g - 1) / g),
                  "")
            << "g = " << g;
    }
}

TEST_P(PngFixture, PreviewPassFillsBothPlanes)
{
    const Png::Fixture& f = GetParam();
    const std::vector<uint16_t> want = Png::reference(f.name);
    // Largest sides that make the factor 1, 2, 4 and 8.
    for (int side : {100000, 8, 4, 1}) {
        QFile file(fixturePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PngFileStruct png(&file);
        png.ReadStructure();
        const int g = PngFileStruct::ReductionFactor(png.m_width, png.m_height, side);
        PixelPlane plane, preview;
        png.LoadPlaneAndPreview(plane, preview, side, nullptr);
        EXPECT_EQ(firstDifference(Png::planeRgba16(plane), want, f.width), "") << "side " << side;
        EXPECT_EQ(firstDifference(Png::planeRgba16(preview), sampled(want, f.width, f.height, g),
                                  (f.width + g - 1) / g),
                  "")
            << "g = " << g;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PngFixture, testing::ValuesIn(Png::manifest(true)),
                         [](const testing::TestParamInfo<Png::Fixture>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The rest of the refusal of a picture past the image limits, after its size.
#define PAST_THE_LIMITS                                                                                            \
    " pixels is larger than the program opens: at most 300,000 pixels a side and 1,073,741,824 pixels (1,024 "  \
    "megapixels) in all."

struct BrokenCase {
    const char* name;
    const char* message;
};

class PngBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(PngBroken, FailsWithItsMessage)
{
    Pelor::Test::coreApplication();
    QFile file(fixturePath(GetParam().name));
    FileFormatPNG format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(format.m_error.toStdString(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Files, PngBroken,
                         testing::Values(BrokenCase{"cut-file", "Missing 'IEND' chunk!"},
                                         // The rows that the data does not hold are not made up:
                                         // 13 x 11 RGB pixels, and the data inflate to 220 bytes,
                                         // five and a half scanlines of 40 (zlib's reading).
                                         BrokenCase{"short-data", "Read error! (the image data end before scanline "
                                                                  "6 (40 bytes with its filter type) is complete)"},
                                         // The stored and computed CRCs as Python's zlib.crc32 gives them.
                                         BrokenCase{"crc-idat", "CRC error! (the CRC of IDAT chunk 3 at byte 223 is "
                                                                "0x955F5C79; its data give 0x8329958D)"},
                                         BrokenCase{"crc-ihdr", "CRC error! (the IHDR chunk's CRC at byte 29 is "
                                                                "0xD4D09036; its data give 0x2BD09036)"},
                                         // Refused before a plane or row is allocated.
                                         BrokenCase{"huge-header", "The image of 100,000 \u00d7 100,000" PAST_THE_LIMITS}));

// The shared fault files with a scanline whose filter type is past 4 (PNG
// has 0 to 4): refused naming the scanline and the type, as libpng refuses
// them ("bad adaptive filter value") and Pillow does; they read with exit 0
// as unfiltered rows. The first such scanline, by Python's zlib, is 14 of
// png_filter_type_255.png (41 x 29 RGB) and 22 of png_filter_type_5.png
// (41 x 29, 1-bit grey).
TEST(PngRead, FilterTypesPastFourAreRefusedAsLibpngRefusesThem)
{
    Pelor::Test::coreApplication();
    const std::pair<const char*, const char*> cases[] = {
        {"png_filter_type_255.png",
         "Damaged file! (scanline 14 of the image data has the filter type 255; PNG has 0 to 4)"},
        {"png_filter_type_5.png", "Damaged file! (scanline 22 of the image data has the filter type 5; PNG has 0 to 4)"},
    };
    for (const auto& [name, refusal] : cases) {
        SCOPED_TRACE(name);
        const QString path =
            QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + name).string());
        for (const bool withPreview : {false, true}) {
            QFile file(path);
            FileFormatPNG format;
            PixelPlane plane;
            cProfile::ptr_t profile;
            QImage preview;
            Pelor::Document::MetaData::ptr noMetadata;
            EXPECT_FALSE(
                format.LoadPlane(&file, plane, profile, noMetadata, withPreview ? &preview : nullptr, nullptr));
            EXPECT_EQ(format.m_error.toStdString(), refusal);
        }
        // Pillow refuses them too.
        QProcess pillow;
        pillow.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).load()"), path});
        ASSERT_TRUE(pillow.waitForFinished(30000));
        if (pillow.readAllStandardError().contains("No module named"))
            GTEST_SKIP() << "Pillow (python3-pil) is needed";
        EXPECT_NE(pillow.exitCode(), 0);
    }
}

// libpng's own words on a PNG (ImageMagick reads through it), with its
// exit code; empty without convert.
std::pair<int, QByteArray> libpngWords(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/convert"), {path, QStringLiteral("-format"), QStringLiteral("%[opaque]"),
                                                        QStringLiteral("info:")});
    if (!process.waitForFinished(30000))
        return {-1, {}};
    return {process.exitCode(), process.readAllStandardError() + process.readAllStandardOutput()};
}

// A chunk after IHDR that claims more bytes than the file holds (libpng's
// crasher huge_bKGD_chunk.png) is refused naming the chunk and its length,
// as before IHDR (it was "Missing 'IDAT' chunk!"); a tRNS of more alpha
// values than the palette has colours is dropped with a word, as libpng
// drops it ("tRNS: invalid"; it was used with exit 0): the picture is
// opaque, as ImageMagick reads it.
TEST(PngRead, ChunksPastTheEndAndOverlongTransparencyAreToldAsLibpngTellsThem)
{
    Pelor::Test::coreApplication();
    const struct {
        const char* name;
        const char* error;
        const char* damage;
        const char* libpng; // in ImageMagick's words
    } cases[] = {
        {"png_huge_bKGD_chunk.png", "Read error! (the bKGD chunk at byte 33 claims 1,073,741,823 bytes, past the file's 57 bytes)",
         "", "insufficient image data"},
        {"png_palette16_trns_300.png", "",
         "the tRNS chunk holds 300 alpha values for a palette of 16 colours; it is ignored, as libpng ignores it",
         "tRNS: invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + c.name).string());
        QFile file(path);
        FileFormatPNG format;
        PixelPlane plane;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        const bool ok = format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr);
        EXPECT_EQ(ok, !*c.error);
        EXPECT_EQ((ok ? QString() : format.m_error).toStdString(), c.error);
        EXPECT_EQ(format.m_warnings.join(QLatin1Char('\n')).toStdString(), c.damage);
        if (ok) {
            const std::vector<uint16_t> rgba = Pelor::Test::Png::planeRgba16(plane);
            ASSERT_FALSE(rgba.empty());
            for (size_t i = 3; i < rgba.size(); i += 4)
                ASSERT_EQ(rgba[i], 65535) << "pixel " << i / 4;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
            continue;
        const auto [code, words] = libpngWords(path);
        EXPECT_TRUE(words.contains(c.libpng)) << words.toStdString();
        EXPECT_EQ(code == 0, ok);
        if (ok) {
            EXPECT_TRUE(words.contains("true")) << "ImageMagick reads it opaque: " << words.toStdString();
        }
    }
}

TEST(PngRead, CgbiFileLoadsAsRedGreenBlueAlpha)
{
    Pelor::Test::coreApplication();
    QFile file(fixturePath("cgbi-t6-d8"));
    FileFormatPNG format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
    // The same pixels as the plain RGBA fixture, stored there in file order.
    EXPECT_EQ(firstDifference(Png::planeRgba16(plane), Png::reference("t6-d8-plain"), 13), "");
}

// One 8-bit RGB pixel row set (filter 0) of w x h.
QByteArray rgbRows(int w, int h)
{
    QByteArray rows;
    for (int y = 0; y < h; ++y) {
        rows.append('\0');
        for (int x = 0; x < 3 * w; ++x)
            rows.append(char(x + y));
    }
    return rows;
}

QString loadError(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    FileFormatPNG format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    return format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr) ? QString() : format.m_error;
}

// A palette index names a colour only when the palette has that entry: an
// image without PLTE, or with indexes past its entries, cannot be decoded
// and is refused (it used to load black and pass as good). The same rows
// under a palette that holds every index load with the entries' colours.
TEST(PngRead, PaletteIndexesWithoutAnEntryAreRefused)
{
    Pelor::Test::coreApplication();
    {
        // The committed fixture: 4 entries, indexes up to 15 (4 bits).
        QFile file(fixturePath("short-plte-t3-d4"));
        FileFormatPNG format;
        PixelPlane plane;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_FALSE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr));
        // Its first row holds 0, 5, 10, ... (Pillow's reading).
        EXPECT_EQ(format.m_error.toStdString(), "Invalid palette index! (index 5 in scanline 1, in a palette of 4 "
                                                "entries)");
    }
    // 8 x 8 pixels of 8-bit indexes 0..200, filter 0.
    constexpr int kSide = 8;
    auto index = [](int x, int y) { return (x * 25 + y * 7) % 201; };
    QByteArray rows;
    int top = 0;
    for (int y = 0; y < kSide; ++y) {
        rows.append('\0');
        for (int x = 0; x < kSide; ++x) {
            rows.append(char(index(x, y)));
            top = std::max(top, index(x, y));
        }
    }
    auto palette = [](int entries) {
        QByteArray bytes;
        for (int i = 0; i < entries; ++i)
            bytes.append(char(i)).append(char(255 - i)).append(char((i * 7) % 256));
        return Png::chunk("PLTE", bytes);
    };
    EXPECT_EQ(loadError(Png::file(kSide, kSide, 8, 3, rows)), "Missing 'PLTE' chunk!");
    EXPECT_EQ(loadError(Png::file(kSide, kSide, 8, 3, rows, palette(1))),
              "Invalid palette index! (index 25 in scanline 1, in a palette of 1 entry)");
    // One entry short of the largest index, 199 = 6 x 25 + 7 x 7 in row 8.
    ASSERT_EQ(top, 199);
    EXPECT_EQ(loadError(Png::file(kSide, kSide, 8, 3, rows, palette(top))),
              "Invalid palette index! (index 199 in scanline 8, in a palette of 199 entries)");
    EXPECT_EQ(loadError(Png::file(kSide, kSide, 8, 3, rows, Png::chunk("PLTE", {}))),
              "Invalid palette size! (the PLTE chunk holds no whole entry)");
    {
        // The thumbnail path reads the same rows.
        QBuffer buffer;
        buffer.setData(Png::file(kSide, kSide, 8, 3, rows, palette(1)));
        FileFormatPNG format;
        QImage image;
        EXPECT_FALSE(format.LoadThumbnail(&buffer, image, 4, nullptr));
        EXPECT_EQ(format.m_error.toStdString(), "Invalid palette index! (index 25 in scanline 1, in a palette of 1 "
                                                "entry)");
    }
    QBuffer buffer;
    buffer.setData(Png::file(kSide, kSide, 8, 3, rows, palette(top + 1)));
    FileFormatPNG format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    QImage preview;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, noMetadata, &preview, nullptr)) << format.m_error.toStdString();
    const std::vector<uint16_t> got = Png::planeRgba16(plane);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int i = index(x, y);
            const uint16_t* px = got.data() + (size_t(y) * kSide + size_t(x)) * 4;
            ASSERT_EQ(px[0], i * 257) << x << "," << y;
            ASSERT_EQ(px[1], (255 - i) * 257) << x << "," << y;
            ASSERT_EQ(px[2], ((i * 7) % 256) * 257) << x << "," << y;
            ASSERT_EQ(px[3], 65535) << x << "," << y;
        }
}

// Image data that go on past the rows the header describes load as the
// header says, with the damage told (the converter exits with 3), in the
// full load and in the load with a preview; data that end with the rows
// load without damage. RGB rows under a header that says grey and alpha
// (tests/data/faults/png_ihdr_colortype_4_on_rgb_data.png, which libpng and
// ImageMagick refuse) put a sample where the second scanline's filter type
// is read: a type past 4 is refused in words, as libpng refuses it.
TEST(PngRead, ImageDataPastTheHeadersRowsAreToldAsDamage)
{
    Pelor::Test::coreApplication();
    const auto load = [](const QByteArray& bytes, bool withPreview, QStringList* warnings) {
        QByteArray data = bytes;
        QBuffer buffer(&data);
        FileFormatPNG format;
        PixelPlane plane;
        cProfile::ptr_t profile;
        QImage preview;
        Pelor::Document::MetaData::ptr noMetadata;
        const bool loaded =
            format.LoadPlane(&buffer, plane, profile, noMetadata, withPreview ? &preview : nullptr, nullptr);
        *warnings = format.m_warnings;
        return loaded ? QString() : format.m_error;
    };
    QByteArray fault;
    {
        QFile file(QString::fromStdString(
            Pelor::Test::sourceFile("tests/data/faults/png_ihdr_colortype_4_on_rgb_data.png").string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        fault = file.readAll();
    }
    const struct {
        const char* what;
        QByteArray bytes;
        bool damaged;
        const char* refusal = "";
    } cases[] = {
        {"the fault's file", fault, false,
         "Damaged file! (scanline 2 of the image data has the filter type 255; PNG has 0 to 4)"},
        // The 17th byte of the RGB rows, 16, falls where the second
        // grey-and-alpha scanline's type is read.
        {"8 x 4 RGB rows under grey and alpha", Png::file(8, 4, 8, 4, rgbRows(8, 4)), false,
         "Damaged file! (scanline 2 of the image data has the filter type 16; PNG has 0 to 4)"},
        {"8 x 4 RGB rows one row longer", Png::file(8, 3, 8, 2, rgbRows(8, 4)), true},
        {"8 x 4 RGB rows", Png::file(8, 4, 8, 2, rgbRows(8, 4)), false},
    };
    for (const auto& c : cases) {
        for (const bool withPreview : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (withPreview ? ", with a preview" : ""));
            QStringList warnings;
            EXPECT_EQ(load(c.bytes, withPreview, &warnings).toStdString(), c.refusal);
            EXPECT_EQ(warnings.size(), c.damaged ? 1 : 0) << warnings.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// Compressed data after the end of a zlib stream, in the image data or in
// iCCP, are told as libpng tells them (its warnings as ImageMagick, which
// reads PNG through it, repeats them): bytes after the check value in the
// IDAT chunk the stream ends in, a second stream there ("IDAT: Extra
// compressed data"), bytes after the profile's stream ("iCCP: extra
// compressed data"), an IDAT chunk after other chunks that follow the image
// data ("Too many IDATs found"). IDAT chunks right after the one the stream
// ends in libpng passes over without a word, and so do we (the converter's
// exit 0; before, read with damage naming libpng's words, exit 3), where
// pngfix, which inflates the data itself, names them too ("IDAT: extra
// compressed data"). The rows and the profile the stream gave are kept; an
// empty IDAT chunk after it holds none, and image data split over two chunks
// are one stream. Before, each read without a word (the converter's exit 0).
TEST(PngRead, CompressedDataAfterAStreamsEndAreToldAsLibpngTellsThem)
{
    Pelor::Test::coreApplication();
    const QByteArray rows = rgbRows(8, 4);
    const QByteArray stream = Png::deflated(rows);
    QByteArray profile;
    {
        QFile file(QString::fromStdString(Pelor::Test::dataFile("colour/compatibleWithAdobeRGB1998.icc").string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        profile = file.readAll();
    }
    const auto fault = [](const char* name) {
        QFile file(QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + name).string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray fixture = fault("png_idat_trailing_4_bytes.png");
    const QByteArray chunkAfter = fault("png_idat_after_stream_end.png");
    const auto png = [](const QByteArray& extra, const QList<QByteArray>& idat, const QByteArray& between = {}) {
        QByteArray bytes = Png::signature() + Png::ihdr(8, 4, 8, 2) + extra;
        for (int k = 0; k < idat.size(); ++k)
            bytes += (k == 1 ? between : QByteArray()) + Png::chunk("IDAT", idat[k]);
        return bytes + Png::chunk("IEND", {});
    };
    const QByteArray text = Png::chunk("tEXt", QByteArray("a\0b", 3));
    const auto iccp = [&](const QByteArray& after) {
        return Png::chunk("iCCP", QByteArray("icc\0\0", 5) + Png::deflated(profile) + after);
    };
    const QString idatWords = QStringLiteral("the image data hold %1 after the end of their zlib stream, left unread "
                                             "(libpng: Extra compressed data)");
    const QString iccpWords = QStringLiteral("the iCCP chunk holds %1 after the end of its profile's zlib stream, left "
                                             "unread (libpng: extra compressed data)");
    const QString tooMany = QStringLiteral("IDAT chunk 2 at byte %1 comes after other chunks that follow the image "
                                           "data; it is left unread (libpng: Too many IDATs found)");
    const struct {
        const char* what;
        QByteArray bytes;
        QString damage;      // empty: none
        const char* pngfix;  // its words (empty: none)
        const char* libpng;  // its warning (empty: none; null: not compared, ImageMagick does
                             // not repeat libpng's iCCP warnings, pngfix is the oracle there)
    } cases[] = {
        {"png_idat_trailing_4_bytes.png", fixture, idatWords.arg(QLatin1String("4 bytes")),
         "IDAT: extra compressed data", "IDAT: Extra compressed data"},
        {"png_idat_after_stream_end.png", chunkAfter, {}, "IDAT: extra compressed data", ""},
        {"the rows' stream", png({}, {stream}), {}, "", ""},
        {"the rows' stream over two chunks", png({}, {stream.left(20), stream.mid(20)}), {}, "", ""},
        {"an empty chunk after the stream", png({}, {stream, {}}), {}, "", ""},
        {"1 byte after the check value", png({}, {stream + QByteArray(1, '\0')}), idatWords.arg(QLatin1String("1 byte")),
         "IDAT: extra compressed data", "IDAT: Extra compressed data"},
        {"4 bytes after the check value", png({}, {stream + QByteArray(4, '\0')}),
         idatWords.arg(QLatin1String("4 bytes")), "IDAT: extra compressed data", "IDAT: Extra compressed data"},
        {"a second stream", png({}, {stream + Png::deflated(rows)}),
         idatWords.arg(QStringLiteral("%1 bytes").arg(stream.size())), "IDAT: extra compressed data",
         "IDAT: Extra compressed data"},
        {"a chunk of 2 bytes after the stream's", png({}, {stream, QByteArray(2, '\x01')}), {},
         "IDAT: extra compressed data", ""},
        {"two chunks of 2 bytes after the stream's", png({}, {stream, QByteArray(2, '\x01'), QByteArray(2, '\x01')}),
         {}, "IDAT: extra compressed data", ""},
        {"2 bytes after the check value in the second of two chunks, and a chunk of 3 bytes",
         png({}, {stream.left(20), stream.mid(20) + QByteArray(2, '\0'), QByteArray(3, '\0')}),
         idatWords.arg(QLatin1String("2 bytes")), "IDAT: extra compressed data", "IDAT: Extra compressed data"},
        {"a chunk of 2 bytes after a text chunk after the stream's", png({}, {stream, QByteArray(2, '\x01')}, text),
         tooMany.arg(QLocale(QLocale::English).toString(8 + 25 + 12 + stream.size() + text.size())), nullptr,
         "Too many IDATs found"},
        {"a profile", png(iccp({}), {stream}), {}, "", ""},
        {"4 bytes after the profile's check value", png(iccp(QByteArray(4, '\0')), {stream}),
         iccpWords.arg(QLatin1String("4 bytes")), "iCCP: extra compressed data", nullptr},
        {"a second stream after the profile's", png(iccp(Png::deflated(rows)), {stream}),
         iccpWords.arg(QStringLiteral("%1 bytes").arg(stream.size())), "iCCP: extra compressed data", nullptr},
    };
    const bool withPngfix = !QStandardPaths::findExecutable(QStringLiteral("pngfix")).isEmpty();
    const QString magick = QStandardPaths::findExecutable(QStringLiteral("convert"));
    QTemporaryDir dir;
    std::vector<uint16_t> intactRows;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty());
        QByteArray data = c.bytes;
        QBuffer buffer(&data);
        FileFormatPNG format;
        PixelPlane plane;
        cProfile::ptr_t read;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, read, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
        EXPECT_EQ(format.m_warnings.join(QLatin1Char('\n')).toStdString(), c.damage.toStdString());
        if (QByteArray(c.what).contains("profile")) {
            EXPECT_TRUE(read) << "the profile the stream gave is kept";
        }
        if (c.bytes != fixture && c.bytes != chunkAfter) {
            // Every file but the fixtures holds the same rows.
            if (intactRows.empty())
                intactRows = Png::planeRgba16(plane);
            EXPECT_EQ(Png::planeRgba16(plane), intactRows);
        }
        const QString path = dir.filePath(QStringLiteral("after.png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        if (!magick.isEmpty() && c.libpng) {
            // libpng's warnings, as ImageMagick repeats them.
            QProcess libpng;
            libpng.start(magick, {path, QStringLiteral("null:")});
            ASSERT_TRUE(libpng.waitForFinished(30000));
            const QByteArray words = libpng.readAllStandardOutput() + libpng.readAllStandardError();
            EXPECT_EQ(!words.trimmed().isEmpty(), *c.libpng != 0) << words.toStdString();
            EXPECT_TRUE(words.contains(c.libpng)) << words.toStdString();
        }
        if (!withPngfix || !c.pngfix)
            continue;
        QProcess pngfix;
        pngfix.start(QStringLiteral("pngfix"), {QStringLiteral("--errors"), path});
        ASSERT_TRUE(pngfix.waitForFinished(30000));
        const QByteArray words = pngfix.readAllStandardOutput() + pngfix.readAllStandardError();
        EXPECT_EQ(words.contains("extra compressed data"), *c.pngfix != 0) << words.toStdString();
        if (*c.pngfix) {
            EXPECT_TRUE(words.contains(c.pngfix)) << words.toStdString();
        }
    }
    if (!withPngfix || magick.isEmpty())
        GTEST_SKIP() << "pngfix (libpng-tools) and ImageMagick's convert are needed to compare with libpng";
}

// Chunks libpng and Pillow judge, told as damage and the picture kept where
// it is whole: a text chunk between two IDAT chunks of one stream (libpng
// ends the image data there, "Not enough image data", and Pillow refuses
// it; the data joined are whole), chunk types that are not four letters
// (libpng refuses them, "invalid chunk type"; Pillow reads on), a critical
// chunk of no type PNG defines (libpng refuses the file, "unknown critical
// chunk"; Pillow reads on), an ancillary chunk whose CRC does not match its
// data, one the reader reads or not (libpng warns, "gAMA: CRC error", and
// passes over it; Pillow refuses it), an IEND chunk of a bad CRC (libpng:
// "IEND: CRC error"). pngcheck names each. Before, each read without a word
// (the converter's exit 0), but a bad CRC on cHRM, sRGB or iCCP, which
// refused the whole file.
TEST(PngRead, ChunksLibpngJudgesAreToldAndThePictureKept)
{
    Pelor::Test::coreApplication();
    const QByteArray rows = rgbRows(8, 4);
    const QByteArray stream = Png::deflated(rows);
    const QByteArray text = Png::chunk("tEXt", QByteArray("Comment\0a", 9));
    QByteArray badText = text;
    badText[badText.size() - 1] = char(badText[badText.size() - 1] ^ 0x5A);
    // A chunk under a type of given bytes, its CRC right.
    const auto typed = [](const QByteArray& type, const QByteArray& data) {
        QByteArray c = Png::chunk("abcd", data);
        c.replace(4, 4, type);
        const QByteArray crcOver = c.mid(4, 4 + data.size());
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(crcOver.constData()), uInt(crcOver.size())));
        for (int b = 0; b < 4; ++b)
            c[c.size() - 4 + b] = char(crc >> (24 - 8 * b));
        return c;
    };
    const auto png = [&](const QByteArray& before, const QList<QByteArray>& idat, const QByteArray& between = {},
                         const QByteArray& after = {}) {
        QByteArray bytes = Png::signature() + Png::ihdr(8, 4, 8, 2) + before;
        for (int k = 0; k < idat.size(); ++k)
            bytes += (k == 1 ? between : QByteArray()) + Png::chunk("IDAT", idat[k]);
        return bytes + after + Png::chunk("IEND", {});
    };
    const auto faultFile = [](const char* name) {
        QFile file(QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + name).string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray fault = faultFile("png_text_chunk_between_idats_untold.png");
    ASSERT_FALSE(fault.isEmpty());
    // A chunk whose CRC does not match its data, and the line of damage it
    // makes where it stands right after IHDR.
    const auto badCrc = [](const char* type, const QByteArray& data) {
        QByteArray c = Png::chunk(type, data);
        c[c.size() - 1] = char(c[c.size() - 1] ^ 0x5A);
        return c;
    };
    const auto crcDamage = [&](const char* type, const QByteArray& data, int at, const char* then) {
        const QByteArray good = Png::chunk(type, data), bad = badCrc(type, data);
        return QStringLiteral("the %1 chunk's CRC at byte %2 is 0x%3; its data give 0x%4: %5 (libpng: %1: CRC error)")
            .arg(QLatin1String(type))
            .arg(at + 8 + data.size())
            .arg(QString::fromLatin1(bad.right(4).toHex().toUpper()), QString::fromLatin1(good.right(4).toHex().toUpper()),
                 QLatin1String(then));
    };
    // The chunks the reader reads, each with data of its kind for an RGB
    // picture of 8 bits.
    const struct {
        const char* type;
        QByteArray data;
    } read[] = {
        {"gAMA", QByteArray("\x00\x00\xb1\x8f", 4)},
        // (sRGB's white point and primaries, times 100,000.)
        {"cHRM", Png::u32(31270) + Png::u32(32900) + Png::u32(64000) + Png::u32(33000) + Png::u32(30000) +
                     Png::u32(60000) + Png::u32(15000) + Png::u32(6000)},
        {"sRGB", QByteArray(1, '\0')},
        {"iCCP", QByteArray("P\0\0", 3) + Png::deflated("not a profile")},
        {"pHYs", QByteArray("\0\0\x0b\x13\0\0\x0b\x13\x01", 9)},
        {"tIME", QByteArray("\x07\xe8\x01\x02\x03\x04\x05", 7)},
        {"tRNS", QByteArray(6, '\0')},
        {"bKGD", QByteArray(6, '\x10')},
    };

    const int afterHeader = 8 + 25;
    // Ten chunks of a type that is not four letters: the first eight told
    // one by one, the rest in one line.
    QByteArray tenOfNoType;
    QStringList tenDamage;
    for (int k = 0; k < 10; ++k) {
        const QByteArray c = typed("tE1t", "abc");
        if (k < 8)
            tenDamage << QStringLiteral("the chunk at byte %1 is of type tE1t (bytes 74 45 31 74), which is not four "
                                        "letters; it is passed over by its length (libpng: invalid chunk type)")
                             .arg(afterHeader + tenOfNoType.size());
        tenOfNoType += c;
    }
    tenDamage << QStringLiteral("2 other chunks whose type is not four letters or whose CRC does not match its data "
                                "are passed over");
    const QString split = QStringLiteral("IDAT chunk 2 at byte %1 comes after a tEXt chunk at byte %2 inside the "
                                         "image data, where IDAT chunks follow one another; the image data are read "
                                         "joined (libpng: Not enough image data)");
    struct Case {
        std::string what;
        QByteArray bytes;
        QString damage;
        const char* pngcheck; // its words (empty: it passes the file)
        bool pillowReads;
        bool sameRows = true; // the picture of rgbRows(8, 4)
    };
    std::vector<Case> cases = {
        {"the rows", png({}, {stream}), {}, "", true},
        {"png_text_chunk_between_idats_untold.png", fault, split.arg(91).arg(68), "IDAT chunks must be consecutive",
         false, false},
        {"a text chunk between two IDAT chunks of the stream", png({}, {stream.left(20), stream.mid(20)}, text),
         split.arg(afterHeader + 32 + text.size()).arg(afterHeader + 32), "IDAT chunks must be consecutive", false},
        {"a text chunk of a bad CRC", png(badText, {stream}),
         QStringLiteral("the tEXt chunk's CRC at byte %1 is 0x%2; its data give 0x%3: the chunk is passed over "
                        "(libpng: tEXt: CRC error)")
             .arg(afterHeader + text.size() - 4)
             .arg(QString::fromLatin1(badText.right(4).toHex().toUpper()),
                  QString::fromLatin1(text.right(4).toHex().toUpper())),
         "CRC error in chunk tEXt", false},
        {"a chunk of type tE1t", png(typed("tE1t", "abc"), {stream}),
         QStringLiteral("the chunk at byte %1 is of type tE1t (bytes 74 45 31 74), which is not four letters; it is "
                        "passed over by its length (libpng: invalid chunk type)")
             .arg(afterHeader),
         "invalid chunk name", true},
        {"ten chunks of type tE1t", png(tenOfNoType, {stream}), tenDamage.join(QLatin1Char('\n')),
         "invalid chunk name", true},
        {"a chunk of type a, 0, b, 255 after the image data",
         png({}, {stream}, {}, typed(QByteArray("a\0b\xff", 4), "abc")),
         QStringLiteral("the chunk at byte %1 is of type a?b? (bytes 61 00 62 FF), which is not four letters; it is "
                        "passed over by its length (libpng: invalid chunk type)")
             .arg(afterHeader + 12 + stream.size()),
         "invalid chunk name", true},
        {"a critical chunk of type ABCD", png(typed("ABCD", "ab"), {stream}),
         QStringLiteral("the ABCD chunk at byte %1 is critical (its first letter is a capital) and of no type PNG "
                        "defines; it is passed over and the picture read without it (libpng: ABCD: unknown critical "
                        "chunk)")
             .arg(afterHeader),
         "unknown, public chunk", true},
        {"png_unknown_critical_chunk.png", faultFile("png_unknown_critical_chunk.png"),
         QStringLiteral("the ABCD chunk at byte 33 is critical (its first letter is a capital) and of no type PNG "
                        "defines; it is passed over and the picture read without it (libpng: ABCD: unknown critical "
                        "chunk)"),
         "unknown, public chunk", true, false},
        {"png_gama_bad_crc_untold.png", faultFile("png_gama_bad_crc_untold.png"),
         QStringLiteral("the gAMA chunk's CRC at byte 45 is 0x00000000; its data give 0x0BFC6105: the chunk is passed "
                        "over (libpng: gAMA: CRC error)"),
         "CRC error in chunk gAMA", false, false},
        {"an IEND chunk of a bad CRC", png({}, {stream}).chopped(12) + badCrc("IEND", {}),
         crcDamage("IEND", {}, afterHeader + 12 + stream.size(), "the file's end is read as it is"),
         "CRC error in chunk IEND", true},
    };
    for (const auto& chunk : read)
        cases.push_back({std::string("a ") + chunk.type + " chunk of a bad CRC", png(badCrc(chunk.type, chunk.data), {stream}),
                         crcDamage(chunk.type, chunk.data, afterHeader, "the chunk is passed over"),
                         chunk.type == std::string("iCCP") ? "CRC error in chunk iCCP" : "CRC error in chunk", false});
    const bool withPngcheck = !QStandardPaths::findExecutable(QStringLiteral("pngcheck")).isEmpty();
    // Debian's python3 with PIL, where there is one.
    QString pillow = QFile::exists(QStringLiteral("/usr/bin/python3"))
                         ? QStringLiteral("/usr/bin/python3")
                         : QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!pillow.isEmpty()) {
        QProcess probe;
        probe.start(pillow, {QStringLiteral("-c"), QStringLiteral("import PIL")});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            pillow.clear();
    }
    QTemporaryDir dir;
    std::vector<uint16_t> intactRows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray data = c.bytes;
        QBuffer buffer(&data);
        FileFormatPNG format;
        PixelPlane plane;
        cProfile::ptr_t read;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, read, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
        EXPECT_EQ(format.m_warnings.join(QLatin1Char('\n')).toStdString(), c.damage.toStdString());
        if (c.sameRows) {
            if (intactRows.empty())
                intactRows = Png::planeRgba16(plane);
            EXPECT_EQ(Png::planeRgba16(plane), intactRows) << "the picture kept";
        }
        const QString path = dir.filePath(QStringLiteral("chunks.png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        if (withPngcheck) {
            QProcess check;
            check.start(QStringLiteral("pngcheck"), {QStringLiteral("-v"), path});
            ASSERT_TRUE(check.waitForFinished(30000));
            const QByteArray words = check.readAllStandardOutput() + check.readAllStandardError();
            EXPECT_EQ(check.exitCode() == 0, !*c.pngcheck) << words.toStdString();
            EXPECT_TRUE(words.contains(c.pngcheck)) << words.toStdString();
        }
        if (!pillow.isEmpty()) {
            QProcess python;
            python.start(pillow, {QStringLiteral("-c"),
                                  QStringLiteral("import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).load()"),
                                  path});
            ASSERT_TRUE(python.waitForFinished(30000));
            EXPECT_EQ(python.exitCode() == 0, c.pillowReads) << python.readAllStandardError().toStdString();
        }
    }
    if (!withPngcheck || pillow.isEmpty())
        GTEST_SKIP() << "pngcheck and python3 with PIL are needed to compare with them";
}

// The rules of length, number and place of the chunks the reader reads, as
// libpng judges them (each row's words in its damage line) and pngcheck
// names them (its words, the oracle of each row; pngcheck passes a palette
// tRNS of no bytes, which libpng calls invalid): a chunk of a length its
// type does not have, or a second one of a type PNG allows once, is passed
// over and told; one out of its place is told and read as it stands (libpng
// passes it over; Pillow reads it); an iCCP chunk whose profile name or
// method PNG does not give is passed over, the picture read without a
// profile (libpng and Pillow read the picture). Before, a wrong length of
// sRGB, cHRM or of gAMA under cHRM refused the whole file with "CRC error!"
// (the CRC looked for in the wrong place), such an iCCP refused it, and
// every other row read without a word. The resolution read is ImageMagick's
// (libpng's) where the rows differ: the first pHYs of two, the one after a
// pHYs of 8 bytes. A gamma or a rendering intent libpng does not take is
// passed over too (a gamma of 0 under cHRM dropped the chromaticities'
// profile without a word, an intent of 9 was set on the profile), and so
// are chromaticities that make no profile, a chunk before IHDR and a second
// IHDR (libpng refuses both files) and data in IEND (each read without a
// word before).
TEST(PngRead, ChunkRulesOfLengthNumberAndPlaceAreJudgedAsLibpngJudgesThem)
{
    Pelor::Test::coreApplication();
    QByteArray icc;
    {
        QFile file(QString::fromStdString(Pelor::Test::dataFile("colour/compatibleWithAdobeRGB1998.icc").string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        icc = file.readAll();
    }
    const QByteArray iccp = Png::chunk("iCCP", QByteArray("A\0\0", 3) + Png::deflated(icc));
    const auto phys = [](uint32_t perMetre) {
        return Png::chunk("pHYs", Png::u32(perMetre) + Png::u32(perMetre) + QByteArray(1, '\1'));
    };
    // (A white point and primaries other than sRGB's, times 100,000.)
    const QByteArray chrm = Png::chunk("cHRM", Png::u32(31270) + Png::u32(32900) + Png::u32(70000) + Png::u32(30000) +
                                                   Png::u32(20000) + Png::u32(70000) + Png::u32(15000) +
                                                   Png::u32(6000));
    const QByteArray palette = Png::chunk("PLTE", QByteArray("\0\0\0\x40\x40\x40\x80\x80\x80\xff\xff\xff", 12));
    QByteArray indexRows, rgbaRows;
    for (int y = 0; y < 4; ++y) {
        indexRows += QByteArray(1, '\0') + QByteArray("\0\1\2\3\3\2\1\0", 8);
        rgbaRows += QByteArray(1, '\0') + QByteArray(32, char(0x40 + y));
    }
    struct Case {
        const char* what;
        int colorType;
        QByteArray before, after; // the chunks before and after the IDAT chunk
        QString damage;           // its lines, joined; byte 33 is right after IHDR
        const char* pngcheck;     // its words (empty: it passes the file)
        double dpi = 72.0;
        bool profile = false;
        QByteArray ahead = {}, end = {}; // chunks before IHDR; the data of IEND
    };
    const int idat8x4 = 12 + Png::deflated(rgbRows(8, 4)).size();
    const int idatIndexes = 12 + Png::deflated(indexRows).size();
    QByteArray tenPhys;
    QStringList tenDamage;
    for (int k = 0; k < 10; ++k) {
        if (k > 0 && k < 9)
            tenDamage << QStringLiteral("the pHYs chunk at byte %1 is a second one: PNG has one; the first, at byte "
                                        "33, is read (libpng: pHYs: duplicate)")
                             .arg(33 + 21 * k);
        tenPhys += phys(2835);
    }
    tenDamage << QStringLiteral("1 other chunk of a length, a number or a place PNG does not give is passed over or "
                                "read as the lines above tell");
    const auto invalid = [](const char* type, int holds, const char* has, int at = 33) {
        return QStringLiteral("the %1 chunk at byte %2 holds %3 where it has %4; it is passed over (libpng: %1: "
                              "invalid)")
            .arg(QLatin1String(type))
            .arg(at)
            .arg(QStringLiteral("%1 byte%2").arg(holds).arg(QLatin1String(holds == 1 ? "" : "s")), QLatin1String(has));
    };
    const std::vector<Case> cases = {
        {"every chunk in its place", 2, Png::chunk("sRGB", QByteArray(1, '\0')) + phys(5906),
         Png::chunk("tIME", QByteArray("\x07\xe8\x01\x02\x03\x04\x05", 7)), {}, "", 150.0124, true},
        {"sRGB of no bytes", 2, Png::chunk("sRGB", {}), {}, invalid("sRGB", 0, "1"), "invalid sRGB length"},
        {"sRGB of 2 bytes", 2, Png::chunk("sRGB", QByteArray(2, '\0')), {}, invalid("sRGB", 2, "1"),
         "invalid sRGB length"},
        {"cHRM of 31 bytes", 2, Png::chunk("cHRM", QByteArray(31, '\1')), {}, invalid("cHRM", 31, "32"),
         "invalid cHRM length"},
        // The chromaticities are read with the sRGB curve, as without gAMA.
        {"gAMA of 3 bytes after cHRM", 2, chrm + Png::chunk("gAMA", QByteArray("\0\0\xb1", 3)), {},
         invalid("gAMA", 3, "4", 33 + 44), "invalid gAMA length", 72.0, true},
        {"gAMA of gamma 0 after cHRM", 2, chrm + Png::chunk("gAMA", Png::u32(0)), {},
         QStringLiteral("the gAMA chunk at byte 77 holds the gamma 0, outside 16 to 625,000,000; it is passed over "
                        "(libpng: gAMA: gamma value out of range)"),
         "invalid gAMA value", 72.0, true},
        // (0x01010101 / 100,000: 168.43.)
        {"cHRM of a white point past 1", 2, Png::chunk("cHRM", QByteArray(32, '\1')), {},
         QStringLiteral("the cHRM chunk's white point 168.43, 168.43 and primaries make no RGB profile; it is passed "
                        "over (libpng: cHRM: invalid chromaticities)"),
         "invalid cHRM white point"},
        {"sRGB of intent 9", 2, Png::chunk("sRGB", QByteArray(1, '\x09')), {},
         QStringLiteral("the sRGB chunk at byte 33 holds the rendering intent 9, past the intents 0 to 3; it is passed "
                        "over (libpng: sRGB: invalid sRGB rendering intent)"),
         "sRGB invalid rendering intent"},
        {"gAMA of 5 bytes", 2, Png::chunk("gAMA", QByteArray(5, '\1')), {}, invalid("gAMA", 5, "4"),
         "invalid gAMA length"},
        {"pHYs of 8 bytes before a whole one", 2, Png::chunk("pHYs", phys(2835).mid(8, 8)) + phys(5906), {},
         invalid("pHYs", 8, "9"), "invalid pHYs length", 150.0124},
        {"tIME of 6 bytes", 2, Png::chunk("tIME", QByteArray(6, '\1')), {}, invalid("tIME", 6, "7"),
         "invalid tIME length"},
        {"tRNS of 5 bytes in RGB", 2, Png::chunk("tRNS", QByteArray(5, '\0')), {}, invalid("tRNS", 5, "6"),
         "invalid tRNS length"},
        {"bKGD of 2 bytes in RGB", 2, Png::chunk("bKGD", QByteArray(2, '\0')), {}, invalid("bKGD", 2, "6"),
         "invalid bKGD length"},
        {"tRNS of no bytes in a palette picture", 3, palette + Png::chunk("tRNS", {}), {},
         invalid("tRNS", 0, "1 or more", 33 + 24), ""},
        {"tRNS in RGB and alpha", 6, Png::chunk("tRNS", QByteArray(6, '\0')), {},
         QStringLiteral("the tRNS chunk at byte 33 is passed over: the picture has an alpha channel (libpng: tRNS: "
                        "invalid with alpha channel)"),
         "tRNS not allowed in RGB+alpha image"},
        {"two pHYs", 2, phys(2835) + phys(5906), {},
         QStringLiteral("the pHYs chunk at byte 54 is a second one: PNG has one; the first, at byte 33, is read "
                        "(libpng: pHYs: duplicate)"),
         "multiple pHYs not allowed", 72.009},
        {"ten pHYs", 2, tenPhys, {}, tenDamage.join(QLatin1Char('\n')), "multiple pHYs not allowed", 72.009},
        {"two sRGB", 2, Png::chunk("sRGB", QByteArray(1, '\0')) + Png::chunk("sRGB", QByteArray(1, '\1')), {},
         QStringLiteral("the sRGB chunk at byte 46 is a second one: PNG has one; the first, at byte 33, is read "
                        "(libpng: sRGB: too many profiles)"),
         "multiple sRGB not allowed", 72.0, true},
        {"two palettes", 3, palette + palette, {},
         QStringLiteral("the PLTE chunk at byte 57 is a second one: PNG has one; the first, at byte 33, is read "
                        "(libpng: PLTE: duplicate)"),
         "multiple PLTE not allowed"},
        {"pHYs after the image data", 2, {}, phys(5906),
         QStringLiteral("the pHYs chunk at byte %1 comes after the image data, where PNG has it before them; it is "
                        "read as it stands (libpng: pHYs: out of place)")
             .arg(33 + idat8x4),
         "pHYs must precede IDAT", 150.0124},
        {"iCCP after the palette", 3, palette + iccp, {},
         QStringLiteral("the iCCP chunk at byte 57 comes after the PLTE chunk, where PNG has it before; it is read as "
                        "it stands (libpng: iCCP: out of place)"),
         "iCCP must precede PLTE", 72.0, true},
        {"tRNS before the palette", 3, Png::chunk("tRNS", QByteArray("\0\x80", 2)) + palette, {},
         QStringLiteral("the tRNS chunk at byte 33 comes before the PLTE chunk, where PNG has it after; it is read as "
                        "it stands (libpng: tRNS: out of place)"),
         "tRNS must follow PLTE"},
        {"the palette after the image data", 3, {}, palette,
         QStringLiteral("the PLTE chunk at byte %1 comes after the image data, where PNG has it before them; it is "
                        "read as it stands (libpng: Missing PLTE before IDAT)")
             .arg(33 + idatIndexes),
         "IDAT must follow PLTE in palette image"},
        // (libpng refuses the next two files; Pillow reads them.)
        {"a gAMA chunk before IHDR", 2, {}, {},
         QStringLiteral("the gAMA chunk at byte 8 comes before IHDR, which PNG has first; it is passed over (libpng: "
                        "missing IHDR)"),
         "first chunk must be IHDR", 72.0, false, Png::chunk("gAMA", Png::u32(45455))},
        {"two IHDR", 2, Png::ihdr(8, 4, 8, 2), {},
         QStringLiteral("the IHDR chunk at byte 33 is a second one: PNG has one; the first, at byte 8, is read "
                        "(libpng: IHDR: out of place)"),
         "multiple IHDR not allowed"},
        {"IEND of 2 bytes", 2, {}, {},
         QStringLiteral("the IEND chunk at byte %1 holds 2 bytes where it has none; the file's end is read as it is "
                        "(libpng: IEND: invalid)")
             .arg(33 + idat8x4),
         "invalid IEND length", 72.0, false, {}, "ab"},
        {"an iCCP name of 100 bytes without its zero", 2, Png::chunk("iCCP", QByteArray(100, 'a')), {},
         QStringLiteral("the iCCP chunk's profile name has no ending zero byte in the first 80 of its 100 bytes (PNG "
                        "has 1 to 79 bytes); the picture is read as one without a profile (libpng: iCCP: bad "
                        "keyword)"),
         "iCCP profile name is longer than 79 characters"},
        {"an iCCP of an empty name", 2, Png::chunk("iCCP", QByteArray("\0\0", 2) + Png::deflated(icc)), {},
         QStringLiteral("the iCCP chunk's profile name is empty (PNG has 1 to 79 bytes); the profile is read (libpng: "
                        "iCCP: bad keyword)"),
         "zero length iCCP profile name", 72.0, true},
        {"an iCCP of method 1", 2, Png::chunk("iCCP", QByteArray("A\0\1", 3) + Png::deflated(icc)), {},
         QStringLiteral("the iCCP chunk's compression method is 1; PNG has 0; the picture is read as one without a "
                        "profile (libpng: iCCP: bad compression method)"),
         "invalid iCCP compression method (1)"},
    };
    const bool withPngcheck = !QStandardPaths::findExecutable(QStringLiteral("pngcheck")).isEmpty();
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray rows = c.colorType == 3 ? indexRows : c.colorType == 6 ? rgbaRows : rgbRows(8, 4);
        QByteArray bytes = Png::signature() + c.ahead + Png::ihdr(8, 4, 8, c.colorType) + c.before +
                           Png::chunk("IDAT", Png::deflated(rows)) + c.after + Png::chunk("IEND", c.end);
        QBuffer buffer(&bytes);
        FileFormatPNG format;
        PixelPlane plane;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData);
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, metadata, nullptr, nullptr))
            << format.m_error.toStdString();
        EXPECT_EQ(format.m_warnings.join(QLatin1Char('\n')).toStdString(), c.damage.toStdString());
        EXPECT_NEAR(metadata->GetSection("/STD")->GetValue("XResolution").toDouble(), c.dpi, 1e-9);
        // (A picture read without one gets the working profile, noted missing.)
        const auto hints = metadata->GetSection("/TMP/FileHints");
        EXPECT_EQ(hints && hints->GetValue("MissingProfile").toBool(), !c.profile);
        EXPECT_EQ(plane.width(), 8);
        if (withPngcheck) {
            const QString path = dir.filePath(QStringLiteral("rules.png"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            QProcess check;
            check.start(QStringLiteral("pngcheck"), {path});
            ASSERT_TRUE(check.waitForFinished(30000));
            const QByteArray words = check.readAllStandardOutput() + check.readAllStandardError();
            EXPECT_EQ(check.exitCode() == 0, !*c.pngcheck) << words.toStdString();
            EXPECT_TRUE(words.contains(c.pngcheck)) << words.toStdString();
        }
    }
    if (!withPngcheck)
        GTEST_SKIP() << "pngcheck is needed to compare with it";
}

struct HeaderCase {
    uint32_t width, height;
    int depth, colorType, compression, filter, interlace;
    const char* message; // empty: loads
};

class PngHeader : public testing::TestWithParam<HeaderCase> {};


TEST_P(PngHeader, ChecksFieldsInOrder)
{
    Pelor::Test::coreApplication();
    const HeaderCase& c = GetParam();
    QByteArray data = Png::u32(c.width) + Png::u32(c.height);
    data.append(char(c.depth)).append(char(c.colorType)).append(char(c.compression));
    data.append(char(c.filter)).append(char(c.interlace));
    const QByteArray bytes = Png::signature() + Png::chunk("IHDR", data) +
                             Png::chunk("IDAT", Png::deflated(rgbRows(2, 2))) + Png::chunk("IEND", {});
    EXPECT_EQ(loadError(bytes).toStdString(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PngHeader,
    testing::Values(HeaderCase{2, 2, 8, 2, 0, 0, 0, ""}, HeaderCase{0, 2, 8, 2, 0, 0, 0, "Image width is zero!"},
                    HeaderCase{2, 0, 8, 2, 0, 0, 0, "Image height is zero!"},
                    // Each names the field's value and the values PNG has.
                    HeaderCase{2, 2, 3, 2, 0, 0, 0,
                               "Invalid bit depth! (the header's bit depth is 3; PNG has 1, 2, 4, 8 and 16)"},
                    HeaderCase{2, 2, 8, 5, 0, 0, 0,
                               "Invalid color type! (the header's colour type is 5; PNG has 0, 2, 3, 4 and 6)"},
                    HeaderCase{2, 2, 8, 7, 0, 0, 0,
                               "Invalid color type! (the header's colour type is 7; PNG has 0, 2, 3, 4 and 6)"},
                    HeaderCase{2, 2, 8, 2, 1, 0, 0,
                               "Unknown compression method! (the header's compression method is 1; PNG has 0)"},
                    HeaderCase{2, 2, 8, 2, 0, 1, 0,
                               "Unknown filter method! (the header's filter method is 1; PNG has 0)"},
                    HeaderCase{2, 2, 8, 2, 0, 0, 2,
                               "Unknown interlace method! (the header's interlace method is 2; PNG has 0 and 1)"},
                    // The first failing field decides.
                    HeaderCase{0, 0, 3, 9, 1, 1, 2, "Image width is zero!"},
                    // Past the image limits: refused in words.
                    HeaderCase{300001, 1, 8, 2, 0, 0, 0, "The image of 300,001 \u00d7 1" PAST_THE_LIMITS},
                    HeaderCase{1, 300001, 8, 0, 0, 0, 0, "The image of 1 \u00d7 300,001" PAST_THE_LIMITS},
                    HeaderCase{32768, 32769, 1, 0, 0, 0, 0, "The image of 32,768 \u00d7 32,769" PAST_THE_LIMITS},
                    HeaderCase{40000, 40000, 8, 2, 0, 0, 0, "The image of 40,000 \u00d7 40,000" PAST_THE_LIMITS},
                    // At the limits the size passes; the data of 2 x 2
                    // pixels cannot hold the rows: the damaged file's error.
                    // The 2 x 2 RGB rows deflate to 17 bytes.
                    HeaderCase{300000, 1, 8, 0, 0, 0, 0,
                               "Damaged file! (17 bytes of image data cannot hold 300,000 x 1 pixels of 8 bits a "
                               "pixel, 300,000 bytes: deflate shrinks data at most 1,032 times)"},
                    HeaderCase{32768, 32768, 1, 0, 0, 0, 0,
                               "Damaged file! (17 bytes of image data cannot hold 32,768 x 32,768 pixels of 1 bits a "
                               "pixel, 134,217,728 bytes: deflate shrinks data at most 1,032 times)"},
                    // Below the area cap, but a few bytes cannot hold 1.6 GB
                    // of pixels: refused before the planes are made.
                    HeaderCase{20000, 20000, 8, 6, 0, 0, 0,
                               "Damaged file! (17 bytes of image data cannot hold 20,000 x 20,000 pixels of 32 bits "
                               "a pixel, 1,600,000,000 bytes: deflate shrinks data at most 1,032 times)"},
                    // Passes the header, refused by the pixel reader: a
                    // 16-bit palette index has no palette entry to name.
                    HeaderCase{2, 2, 16, 3, 0, 0, 0, "Invalid bit depth! (16 bits with colour type 3 (a palette))"},
                    // The other bit depths PNG does not give a colour type
                    // (8 and 16 for RGB, gray and alpha, RGB and alpha):
                    // libpng refuses them ("Invalid color type/bit depth
                    // combination"), pngcheck ("invalid IHDR sample depth")
                    // and Pillow too; before, their rows were read as other
                    // samples with no word.
                    HeaderCase{2, 2, 1, 2, 0, 0, 0, "Invalid bit depth! (1 bits with colour type 2 (RGB))"},
                    HeaderCase{2, 2, 4, 2, 0, 0, 0, "Invalid bit depth! (4 bits with colour type 2 (RGB))"},
                    HeaderCase{2, 2, 2, 4, 0, 0, 0, "Invalid bit depth! (2 bits with colour type 4 (gray and alpha))"},
                    HeaderCase{2, 2, 4, 6, 0, 0, 0,
                               "Invalid bit depth! (4 bits with colour type 6 (RGB and alpha))"},
                    HeaderCase{2, 2, 1, 0, 0, 0, 0, ""}));

TEST(PngRead, ChunkLayerFaults)
{
    Pelor::Test::coreApplication();
    const QByteArray rows = rgbRows(2, 2);
    const QByteArray idat = Png::chunk("IDAT", Png::deflated(rows));
    const QByteArray head = Png::signature() + Png::ihdr(2, 2, 8, 2);
    EXPECT_EQ(loadError(head + Png::chunk("IEND", {})), "Missing 'IDAT' chunk!");
    EXPECT_EQ(loadError(head + idat), "Missing 'IEND' chunk!");
    const QByteArray noHeader = Png::signature() + idat + Png::chunk("IEND", {});
    EXPECT_EQ(loadError(noHeader), QStringLiteral("Read error! (the file ends at byte %1 before an IHDR chunk)")
                                       .arg(noHeader.size()));
    EXPECT_EQ(loadError(head + Png::chunk("PLTE", QByteArray(769, '\0')) + idat + Png::chunk("IEND", {})),
              "Invalid palette size! (the PLTE chunk holds 769 bytes; at most 768 (256 entries))");
    // Two whole entries are read; the CRC is looked for after them, at
    // 8 + 25 + 8 + 6.
    EXPECT_TRUE(loadError(head + Png::chunk("PLTE", QByteArray(7, '\0')) + idat + Png::chunk("IEND", {}))
                    .startsWith("CRC error! (the PLTE chunk's CRC at byte 47 is "));
    // An iCCP name that never ends, and one whose chunk is shorter than it:
    // the picture read without a profile (the table of chunk rules has the
    // words).
    EXPECT_EQ(loadError(head + Png::chunk("iCCP", QByteArray(100, 'a')) + idat + Png::chunk("IEND", {})), "");
    EXPECT_EQ(loadError(head + Png::chunk("iCCP", QByteArray("ab")) + idat + Png::chunk("IEND", {})), "");
    // Unknown chunks before IHDR are skipped; a second IHDR is not used.
    EXPECT_EQ(loadError(Png::signature() + Png::chunk("zzZz", "junk") + Png::ihdr(2, 2, 8, 2) +
                        Png::ihdr(0, 0, 3, 9) + idat + Png::chunk("IEND", {})),
              "");
    // IDAT after IEND is never seen.
    EXPECT_EQ(loadError(head + Png::chunk("IEND", {}) + idat), "Missing 'IDAT' chunk!");
}

TEST(PngRead, ResolutionTimeAndImageInfo)
{
    Pelor::Test::coreApplication();
    const QByteArray rows = rgbRows(2, 2);
    auto structure = [&](const QByteArray& extra) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(Png::file(2, 2, 8, 2, rows, extra));
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    };
    auto phys = [](uint32_t x, uint32_t y, int unit) {
        return Png::chunk("pHYs", Png::u32(x) + Png::u32(y) + QByteArray(1, char(unit)));
    };
    {
        auto buffer = structure(phys(2835, 2835, 1));
        PngFileStruct png(buffer.get());
        png.ReadStructure();
        EXPECT_NEAR(png.m_xResolution, 72.009, 1e-9);
        EXPECT_FALSE(png.ReadTime());
    }
    {
        // Unit 0: an aspect ratio of no size, as it is.
        auto buffer = structure(phys(1, 2, 0));
        PngFileStruct png(buffer.get());
        png.ReadStructure();
        EXPECT_EQ(png.m_xResolution, 1.0);
        EXPECT_EQ(png.m_yResolution, 2.0);
        EXPECT_EQ(png.m_resolutionUnit, 1);
    }
    for (const QByteArray& extra : {phys(0, 2835, 0), phys(0, 2835, 1), phys(2835, 2835, 2), QByteArray()}) {
        auto buffer = structure(extra);
        PngFileStruct png(buffer.get());
        png.ReadStructure();
        EXPECT_EQ(png.m_xResolution, 72.0);
        EXPECT_EQ(png.m_yResolution, 72.0);
        EXPECT_EQ(png.m_resolutionUnit, 2);
    }
    const auto time = [](int month, int length) {
        QByteArray data = Png::u32(0).right(2);
        data[0] = char(2024 >> 8);
        data[1] = char(2024 & 0xFF);
        data.append(char(month)).append(char(5)).append(char(13)).append(char(14)).append(char(15));
        data.append(QByteArray(length - 7, '\0'));
        return Png::chunk("tIME", data);
    };
    {
        auto buffer = structure(time(3, 7));
        PngFileStruct png(buffer.get());
        png.ReadStructure();
        ASSERT_TRUE(png.ReadTime());
        EXPECT_EQ(png.m_dateTime, QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15), Qt::LocalTime));
    }
    for (const QByteArray& bad : {time(13, 7), time(3, 8)}) {
        auto buffer = structure(bad);
        PngFileStruct png(buffer.get());
        png.ReadStructure();
        EXPECT_FALSE(png.ReadTime());
    }

    QFile file(fixturePath("t0-d16-plain"));
    FileFormatPNG format;
    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&file, info));
    EXPECT_EQ(info.width, 13);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.colorModel, 1);
    QFile ramp(fixturePath("ramp-t3-d2"));
    ASSERT_TRUE(format.GetImageInfo(&ramp, info));
    EXPECT_EQ(info.colorModel, 1);
    // The same ramp with cHRM is an RGB image.
    QByteArray rampBytes = Png::readFile(fixturePath("ramp-t3-d2"));
    const QByteArray chrm = Png::chunk("cHRM", QByteArray(32, '\1'));
    rampBytes.insert(8 + 25, chrm);
    QBuffer rampChrm(&rampBytes);
    ASSERT_TRUE(format.GetImageInfo(&rampChrm, info));
    EXPECT_EQ(info.colorModel, 2);
    EXPECT_EQ(format.GetThumbnailSizes(&file), QList<ISize>({ISize(13, 11)}));
}

TEST(PngRead, ProbeAndProfiles)
{
    Pelor::Test::coreApplication();
    FileFormatPNG format;
    QByteArray jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
    QBuffer buffer(&jpeg);
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(format.m_error, "Bad File Format (the file does not start with PNG's 8-byte signature)");

    // iCCP: the embedded profile comes back (gray and RGB).
    for (const char* name : {"iccp-t0-d8", "iccp-t2-d8"}) {
        QFile file(fixturePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PngFileStruct png(&file);
        png.ReadStructure();
        cProfile::ptr_t embedded;
        png.ReadProfile(embedded);
        ASSERT_TRUE(embedded) << name;
        EXPECT_EQ(embedded->colorSpace, std::string(name) == "iccp-t0-d8" ? 0x47524159u : 0x52474220u);
    }
    // sRGB: the built-in sRGB with the chunk's intent, the shared built-in
    // profile itself unchanged.
    {
        auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
        ASSERT_TRUE(manager);
        const cProfile::ptr_t working = manager->GetProfile(QStringLiteral("*sRGB"));
        ASSERT_TRUE(working);
        const uint32_t before = working->renderingIntent;
        QBuffer device;
        device.setData(Png::file(2, 2, 8, 2, rgbRows(2, 2), Png::chunk("sRGB", QByteArray(1, char(3)))));
        device.open(QIODevice::ReadOnly);
        PngFileStruct png(&device);
        png.ReadStructure();
        cProfile::ptr_t read;
        png.ReadProfile(read);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->renderingIntent, 3u);
        EXPECT_EQ(read->colorSpace, working->colorSpace);
        EXPECT_EQ(working->renderingIntent, before);
    }
    // gAMA 1/2.2 alone changes nothing; cHRM of other primaries builds a
    // profile, cHRM of sRGB under D65 does not.
    const QByteArray rows = rgbRows(2, 2);
    const auto chrm = [](std::initializer_list<uint32_t> v) {
        QByteArray data;
        for (uint32_t x : v)
            data += Png::u32(x);
        return Png::chunk("cHRM", data);
    };
    const QByteArray gama = Png::chunk("gAMA", Png::u32(45455));
    struct Case {
        QByteArray extra;
        bool built;
    } cases[] = {{gama, false},
                 {chrm({31271, 32902, 64000, 33000, 30000, 60000, 15000, 6000}), false},
                 {chrm({31271, 32902, 64400, 33000, 30000, 60000, 15000, 6000}) + gama, true},
                 // (ProPhoto's primaries; a green of y 0.845 would pass
                 // x + y = 1, which libpng takes as no chromaticities.)
                 {chrm({34567, 35850, 73470, 26530, 15950, 84040, 3660, 100}), true},
                 {chrm({34567, 35850, 73470, 26530, 15950, 84500, 3660, 100}), false},
                 // A zero gamma names no curve: passed over as damage, as
                 // libpng passes it over ("gamma value out of range"), the
                 // chromaticities read as without gAMA (never x^(1/0)).
                 {chrm({34567, 35850, 73470, 26530, 15950, 84040, 3660, 100}) + Png::chunk("gAMA", Png::u32(0)),
                  true}};
    for (const Case& c : cases) {
        QBuffer device;
        device.setData(Png::file(2, 2, 8, 2, rows, c.extra));
        device.open(QIODevice::ReadOnly);
        PngFileStruct png(&device);
        png.ReadStructure();
        cProfile::ptr_t read;
        png.ReadProfile(read);
        EXPECT_EQ(bool(read), c.built);
    }
}

TEST(PngRead, ThumbnailReadsAtAReduction)
{
    Pelor::Test::coreApplication();
    // 4000 x 3000 gray 1-bit, every row 0b1010... (columns alternate).
    QByteArray rows;
    const QByteArray row = QByteArray(1, '\0') + QByteArray(500, char(0xAA));
    rows.reserve(row.size() * 3000);
    for (int y = 0; y < 3000; ++y)
        rows += row;
    QByteArray bytes = Png::file(4000, 3000, 1, 0, rows);
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    PngFileStruct png(&buffer);
    png.ReadStructure();
    EXPECT_EQ(PngFileStruct::ReductionFactor(4000, 3000, 256), 8);
    EXPECT_EQ(PngFileStruct::ReductionFactor(500, 400, 256), 1);
    PixelPlane plane;
    png.LoadPlaneSubsampled(plane, 8, nullptr);
    EXPECT_EQ(plane.size(), ISize(500, 375));
    // Columns 0, 8, 16, ... are all set bits: white, opaque.
    const std::vector<uint16_t> got = Png::planeRgba16(plane);
    EXPECT_EQ(got[0], 65535);
    EXPECT_EQ(got[got.size() - 4], 65535);
    EXPECT_EQ(got[3], 65535);

    buffer.seek(0);
    FileFormatPNG format;
    QImage image;
    ASSERT_TRUE(format.LoadThumbnail(&buffer, image, 256, nullptr)) << format.m_error.toStdString();
    EXPECT_EQ(image.size(), QSize(256, 192));
}

} // namespace

namespace {

TEST(PngRead, CancellingEndsLoadAndSaveWithTheirMessage)
{
    Pelor::Test::coreApplication();
    Pelor::DataStorage::ProgressData progress;
    progress.setCanceled(true);
    FileFormatPNG format;
    for (QImage* preview : {static_cast<QImage*>(nullptr), new QImage}) {
        QFile file(fixturePath("t2-d8-adam7"));
        PixelPlane plane;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_FALSE(format.LoadPlane(&file, plane, profile, noMetadata, preview, &progress));
        EXPECT_EQ(format.m_error, "Canceled by user");
        delete preview;
    }
    // Without cancelling, the steps reach the stage's end.
    Pelor::DataStorage::ProgressData counting;
    QFile file(fixturePath("t2-d8-plain"));
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, &counting));
}

} // namespace

namespace {

// The colour chunks as libpng and ImageMagick take them, judged by Little
// CMS: iCCP over sRGB over cHRM with gAMA; gAMA alone is sRGB's primaries
// under its curve, cHRM alone its primaries under sRGB's curve; a gamma
// within libpng's 5 % of sRGB's 1/2.2 is sRGB's. The profile a file loads
// with must put every sample where Little CMS puts it through the profile
// built from the chunks.
struct ColourChunkCase {
    const char* name;
    int colorType;
    QByteArray chunks;
    // The reference: 0 sRGB (RGB) or the greys of gamma 2.2 (gray, the
    // program's gray without a profile); 1 a matrix-shaper
    // of `white` and `primaries` under y = x^(1/gamma) (sRGB's curve for
    // gamma 0), a gray profile under the curve where the picture is gray.
    int reference;
    double white[2];
    double primaries[6];
    double gamma;
    // The words libpng has for the chunks (its warnings, which the read
    // tells too); none for most.
    const char* libpngWarns = nullptr;
};

QByteArray colourChunk(const char* type, std::initializer_list<uint32_t> values)
{
    QByteArray data;
    for (uint32_t v : values)
        data += Png::u32(v);
    return Png::chunk(type, data);
}

cmsHPROFILE referenceProfile(const ColourChunkCase& c, bool gray)
{
    if (c.reference == 0) {
        if (!gray)
            return cmsCreate_sRGBProfile();
        cmsToneCurve* curve = lcmsGammaCurve(1 / 2.2);
        cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
        return profile;
    }
    const cmsCIExyY white{c.white[0], c.white[1], 1.0};
    cmsToneCurve* curve = lcmsGammaCurve(c.gamma);
    cmsHPROFILE profile = nullptr;
    if (gray) {
        profile = cmsCreateGrayProfile(&white, curve);
    } else {
        const cmsCIExyYTRIPLE primaries{{c.primaries[0], c.primaries[1], 1.0},
                                        {c.primaries[2], c.primaries[3], 1.0},
                                        {c.primaries[4], c.primaries[5], 1.0}};
        cmsToneCurve* curves[3] = {curve, curve, curve};
        profile = cmsCreateRGBProfile(&white, &primaries, curves);
    }
    cmsFreeToneCurve(curve);
    return profile;
}

// A read of a file's bytes by LoadPlane: the plane, the profile and the
// warnings, or the error.
struct BytesRead {
    bool ok = false;
    PixelPlane plane;
    cProfile::ptr_t profile;
    QStringList warnings;
    QString error;
};

BytesRead readBytes(const QByteArray& bytes)
{
    QBuffer device;
    device.setData(bytes);
    FileFormatPNG format;
    BytesRead read;
    Pelor::Document::MetaData::ptr noMetadata;
    read.ok = format.LoadPlane(&device, read.plane, read.profile, noMetadata, nullptr, nullptr);
    read.warnings = format.m_warnings;
    read.error = format.m_error;
    return read;
}

TEST(PngRead, ColourChunksGiveTheColoursLittleCmsGivesThem)
{
    Pelor::Test::coreApplication();
    const double d65[2] = {0.3127, 0.3290};
    const double srgbPrimaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    const double adobe[6] = {0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
    const QByteArray srgbChrm = colourChunk("cHRM", {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    const QByteArray adobeChrm = colourChunk("cHRM", {31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000});
    const auto gama = [](uint32_t g) { return colourChunk("gAMA", {g}); };
    const QByteArray srgb = Png::chunk("sRGB", QByteArray(1, '\0'));
    // An embedded profile of Adobe's primaries in linear light, made by
    // Little CMS.
    QByteArray iccp;
    {
        const ColourChunkCase linearAdobe{"", 2, {}, 1, {0.3127, 0.3290}, {0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 1.0};
        const QByteArray icc = Pelor::Test::lcmsProfileBytes(referenceProfile(linearAdobe, false));
        iccp = Png::chunk("iCCP", QByteArray("linear", 7) + QByteArray(1, '\0') + Png::deflated(icc));
    }
    const auto rgb = [&](const char* name, QByteArray chunks, int reference, const double* primaries, double gamma,
                         int colorType = 2) {
        ColourChunkCase c{name, colorType, std::move(chunks), reference, {d65[0], d65[1]}, {}, gamma};
        std::copy(primaries, primaries + 6, c.primaries);
        return c;
    };
    const auto warns = [](ColourChunkCase c, const char* words) {
        c.libpngWarns = words;
        return c;
    };
    const std::vector<ColourChunkCase> cases = {
        rgb("no colour chunk", {}, 0, srgbPrimaries, 0.0),
        rgb("gAMA 1.0 alone: linear light", gama(100000), 1, srgbPrimaries, 1.0),
        rgb("gAMA 0.5 alone", gama(50000), 1, srgbPrimaries, 0.5),
        rgb("gAMA 1/1.8 alone", gama(55556), 1, srgbPrimaries, 0.55556),
        rgb("gAMA 1/2.2 alone: sRGB", gama(45455), 0, srgbPrimaries, 0.0),
        rgb("gAMA 0.47 alone: within 5 % of sRGB", gama(47000), 0, srgbPrimaries, 0.0),
        rgb("cHRM of sRGB alone", srgbChrm, 0, srgbPrimaries, 0.0),
        rgb("cHRM of sRGB and gAMA 1/2.2", srgbChrm + gama(45455), 0, srgbPrimaries, 0.0),
        rgb("cHRM of sRGB and gAMA 1.0", srgbChrm + gama(100000), 1, srgbPrimaries, 1.0),
        rgb("gAMA 1.0 before cHRM of sRGB", gama(100000) + srgbChrm, 1, srgbPrimaries, 1.0),
        rgb("cHRM of Adobe's primaries alone: sRGB's curve", adobeChrm, 1, adobe, 0.0),
        rgb("cHRM of Adobe's primaries and gAMA 1/2.2", adobeChrm + gama(45455), 1, adobe, 0.45455),
        warns(rgb("sRGB over cHRM and gAMA", srgb + adobeChrm + gama(100000), 0, srgbPrimaries, 0.0),
              "gamma value does not match sRGB"),
        warns(rgb("sRGB over gAMA alone", gama(100000) + srgb, 0, srgbPrimaries, 0.0),
              "gamma value does not match sRGB"),
        rgb("iCCP over sRGB, cHRM and gAMA", iccp + srgb + srgbChrm + gama(45455), 1, adobe, 1.0),
        rgb("palette with gAMA 1.0", gama(100000), 1, srgbPrimaries, 1.0, 3),
        rgb("gray with gAMA 1.0", gama(100000), 1, srgbPrimaries, 1.0, 0),
        rgb("gray with gAMA 1/1.8", gama(55556), 1, srgbPrimaries, 0.55556, 0),
        rgb("gray with gAMA 1/2.2", gama(45455), 0, srgbPrimaries, 0.0, 0),
        rgb("gray with cHRM and gAMA 1.0", adobeChrm + gama(100000), 1, srgbPrimaries, 1.0, 0),
        rgb("gray with sRGB over gAMA 1.0", srgb + gama(100000), 0, srgbPrimaries, 0.0, 0),
    };
    // The samples judged: every 15th level of each channel alone and of
    // grey, and a few mixtures.
    std::vector<uint8_t> graySamples, rgbSamples;
    for (int v = 0; v <= 255; v += 15) {
        graySamples.push_back(uint8_t(v));
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                rgbSamples.push_back(uint8_t(k == c ? v : 0));
        rgbSamples.insert(rgbSamples.end(), {uint8_t(v), uint8_t(v), uint8_t(v)});
        rgbSamples.insert(rgbSamples.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v / 2)});
    }
    QByteArray palette;
    for (int k = 0; k < 4; ++k)
        palette += QByteArray(3, char(k * 60 + 10));
    for (const ColourChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A 2 x 2 picture; the colour chunks before PLTE and the image data.
        QByteArray rows;
        const int samples = c.colorType == 2 ? 3 : 1;
        for (int y = 0; y < 2; ++y) {
            rows.append('\0');
            for (int x = 0; x < 2 * samples; ++x)
                rows.append(char(c.colorType == 3 ? (x + y) % 4 : 40 * x + y));
        }
        const QByteArray extra = c.chunks + (c.colorType == 3 ? Png::chunk("PLTE", palette) : QByteArray());
        const BytesRead read = readBytes(Png::file(2, 2, 8, c.colorType, rows, extra));
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        if (c.libpngWarns)
            EXPECT_TRUE(read.warnings.join(" | ").contains(QLatin1String(c.libpngWarns)))
                << read.warnings.join(" | ").toStdString();
        else
            EXPECT_TRUE(read.warnings.isEmpty()) << read.warnings.join(" | ").toStdString();
        const cProfile::ptr_t& profile = read.profile;
        ASSERT_TRUE(profile);
        const bool gray = c.colorType == 0;
        const std::vector<uint8_t>& in = gray ? graySamples : rgbSamples;
        const QByteArray ours = profile->Serialized();
        cmsHPROFILE opened = cmsOpenProfileFromMem(ours.constData(), cmsUInt32Number(ours.size()));
        ASSERT_TRUE(opened);
        const std::vector<uint8_t> got = lcmsToSrgb(opened, gray, in);
        cmsCloseProfile(opened);
        cmsHPROFILE reference = referenceProfile(c, gray);
        const std::vector<uint8_t> want = lcmsToSrgb(reference, gray, in);
        cmsCloseProfile(reference);
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < want.size(); ++i)
            if (std::abs(int(got[i]) - int(want[i])) > worst) {
                worst = std::abs(int(got[i]) - int(want[i]));
                at = i;
            }
        EXPECT_LE(worst, 1) << "sample " << at << ": " << int(got[at]) << " where Little CMS gives "
                            << int(want[at]);
    }
}

} // namespace

namespace {

// Every colour type at every bit depth it allows, plain and Adam7, in
// pictures as small as the passes and larger, with and without tRNS (a grey
// or RGB key that the picture holds, a key whose bits above the depth are
// set, told as libpng warns of it (it was read without a word), a palette
// alpha of fewer entries than colours; palettes of 1, 2, 16 and 256
// entries, more than the depth reaches among them): the full decode,
// the reduced planes and the preview hold the samples the file gives, and
// ImageMagick's decode of every file is the same.
struct SampleCase {
    std::string name;
    int colorType, depth, interlace, width, height;
    int transparency; // 0 none, 1 a key the picture holds / palette alpha, 2 a key past the depth
    int paletteEntries;
};

// Adam7's passes: first row, first column, row step, column step.
constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                              {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

struct SampleFile {
    QByteArray bytes;
    std::vector<uint16_t> rgba; // the samples as 16-bit RGBA
    QString damage;             // the read's one line of damage, if any
};

SampleFile sampleFile(const SampleCase& c)
{
    const int channels = c.colorType == 2 ? 3 : c.colorType == 4 ? 2 : c.colorType == 6 ? 4 : 1;
    const uint32_t top = c.colorType == 3 ? uint32_t(std::min(c.paletteEntries, 1 << c.depth) - 1)
                                          : uint32_t((1 << c.depth) - 1);
    uint32_t seed = uint32_t(c.colorType * 131 + c.depth * 17 + c.width * 7 + c.height);
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % (range + 1);
    };
    std::vector<uint32_t> samples(size_t(c.width) * size_t(c.height) * size_t(channels));
    for (uint32_t& s : samples)
        s = next(top);
    QByteArray palette, alpha;
    for (int k = 0; k < c.paletteEntries; ++k)
        for (int i = 0; i < 3; ++i)
            palette.append(char(next(255)));
    for (int k = 0; c.colorType == 3 && k < c.paletteEntries / 2 + 1 && c.transparency == 1; ++k)
        alpha.append(char(next(255)));
    // The key: the first pixel's colour (its bits past the depth set for 2).
    QByteArray key;
    for (int i = 0; i < channels && c.colorType != 3 && c.transparency != 0; ++i) {
        const uint32_t value = samples[size_t(i)] | (c.transparency == 2 ? 0x100u : 0u);
        key.append(char(value >> 8)).append(char(value));
    }
    const auto pack = [&](const std::vector<std::pair<int, int>>& pixels) {
        QByteArray row(1, '\0');
        uint32_t bits = 0;
        int used = 0;
        for (const auto& [x, y] : pixels)
            for (int i = 0; i < channels; ++i) {
                const uint32_t s = samples[(size_t(y) * size_t(c.width) + size_t(x)) * size_t(channels) + size_t(i)];
                if (c.depth == 16) {
                    row.append(char(s >> 8)).append(char(s));
                    continue;
                }
                bits = bits << c.depth | s;
                used += c.depth;
                if (used == 8) {
                    row.append(char(bits));
                    bits = 0;
                    used = 0;
                }
            }
        if (used > 0)
            row.append(char(bits << (8 - used)));
        return row;
    };
    QByteArray rows;
    for (int pass = 0; pass < (c.interlace ? 7 : 1); ++pass) {
        const int* p = c.interlace ? kAdam7[pass] : nullptr;
        const int y0 = p ? p[0] : 0, x0 = p ? p[1] : 0, dy = p ? p[2] : 1, dx = p ? p[3] : 1;
        for (int y = y0; y < c.height && x0 < c.width; y += dy) {
            std::vector<std::pair<int, int>> pixels;
            for (int x = x0; x < c.width; x += dx)
                pixels.emplace_back(x, y);
            rows += pack(pixels);
        }
    }
    QByteArray extra;
    if (c.colorType == 3)
        extra += Png::chunk("PLTE", palette);
    if (!key.isEmpty())
        extra += Png::chunk("tRNS", key);
    if (!alpha.isEmpty())
        extra += Png::chunk("tRNS", alpha);
    SampleFile file;
    // A palette alpha longer than the entries the depth's indexes reach is
    // ignored, as libpng ignores it (ImageMagick shows such a picture
    // opaque, Pillow applies the alpha).
    if (c.colorType == 3 && alpha.size() > std::min(c.paletteEntries, 1 << c.depth)) {
        file.damage = QStringLiteral("the tRNS chunk holds %1 alpha values for a palette whose %2-bit indexes reach %3 "
                                     "colours of its %4; it is ignored, as libpng ignores it")
                          .arg(alpha.size())
                          .arg(c.depth)
                          .arg(1 << c.depth)
                          .arg(c.paletteEntries);
        alpha.clear(); // the file keeps its tRNS; the picture is opaque
    }
    // A key past the depth's samples matches no pixel: told, as libpng
    // warns of it.
    if (c.transparency == 2) {
        QStringList values;
        for (int i = 0; i < channels; ++i)
            values << QString::number(samples[size_t(i)] | 0x100u);
        file.damage = QStringLiteral("the tRNS key %1 lies past the largest %2-bit sample, %3: no pixel matches it "
                                     "(libpng: tRNS chunk has out-of-range samples for bit_depth)")
                          .arg(values.join(QStringLiteral(", ")))
                          .arg(c.depth)
                          .arg((1 << c.depth) - 1);
    }
    file.bytes = Png::signature() + Png::ihdr(uint32_t(c.width), uint32_t(c.height), c.depth, c.colorType, c.interlace) +
                 extra + Png::chunk("IDAT", Png::deflated(rows)) + Png::chunk("IEND", QByteArray());
    // The samples as 16-bit RGBA: below 16 bits scaled to the full range
    // (v * 65535 / (2^depth - 1)); a palette's entries and alpha (opaque
    // past the tRNS values); alpha 0 where the key matches every sample
    // (a key past the depth matches nothing, as ImageMagick reads it).
    const auto full = [&](uint32_t v) { return uint16_t(v * 65535u / ((1u << c.depth) - 1u)); };
    for (size_t p = 0; p < samples.size() / size_t(channels); ++p) {
        const uint32_t* s = samples.data() + p * size_t(channels);
        if (c.colorType == 3) {
            for (int i = 0; i < 3; ++i)
                file.rgba.push_back(uint16_t(uint8_t(palette[int(s[0]) * 3 + i]) * 257));
            file.rgba.push_back(int(s[0]) < alpha.size() ? uint16_t(uint8_t(alpha[int(s[0])]) * 257) : 65535);
            continue;
        }
        const bool gray = channels <= 2;
        for (int i = 0; i < 3; ++i)
            file.rgba.push_back(full(s[gray ? 0 : i]));
        const int colours = gray ? 1 : 3;
        bool keyed = c.transparency == 1 && !(c.colorType & 4);
        for (int i = 0; i < colours && keyed; ++i)
            keyed = s[i] == samples[size_t(i)];
        file.rgba.push_back(c.colorType & 4 ? full(s[colours]) : keyed ? 0 : 65535);
    }
    return file;
}

std::vector<SampleCase> sampleCases()
{
    std::vector<SampleCase> cases;
    const std::pair<int, std::vector<int>> depths[] = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 9}, {9, 2}, {7, 7}, {13, 11}};
    for (const auto& [type, list] : depths)
        for (int depth : list)
            for (int interlace : {0, 1})
                for (const auto& [w, h] : sizes)
                    for (int transparency : {0, 1, 2}) {
                        if ((transparency == 2 && (type == 3 || depth == 16)) || (transparency && (type & 4)))
                            continue;
                        const int entries = type == 3 ? std::min(1 << depth, 256) : 0;
                        cases.push_back({"t" + std::to_string(type) + "d" + std::to_string(depth) + "i" +
                                             std::to_string(interlace) + "_" + std::to_string(w) + "x" +
                                             std::to_string(h) + "_trns" + std::to_string(transparency),
                                         type, depth, interlace, w, h, transparency, entries});
                    }
    // Palettes of 1, 2, 16 and 256 entries at every depth (the entries
    // past the depth's reach unused), with and without a short alpha.
    for (int entries : {1, 2, 16, 256})
        for (int depth : {1, 2, 4, 8})
            for (int transparency : {0, 1})
                cases.push_back({"palette" + std::to_string(entries) + "d" + std::to_string(depth) + "_trns" +
                                     std::to_string(transparency),
                                 3, depth, 1, 9, 5, transparency, entries});
    return cases;
}

TEST(PngRead, EverySampleKindDecodesAsTheFileGivesIt)
{
    Pelor::Test::coreApplication();
    const std::vector<SampleCase> cases = sampleCases();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    std::vector<std::vector<uint16_t>> wants;
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        SampleFile made = sampleFile(c);
        const QString path = dir.filePath(QString::fromStdString(c.name) + ".png");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(made.bytes) == made.bytes.size());
        out.close();
        paths << path;
        wants.push_back(made.rgba);
        const BytesRead read = readBytes(made.bytes);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_EQ(read.warnings, made.damage.isEmpty() ? QStringList() : QStringList{made.damage});
        EXPECT_EQ(read.plane.commonType(), c.depth == 16 ? -2 : -1);
        EXPECT_EQ(firstDifference(Png::planeRgba16(read.plane), made.rgba, c.width), "");
        for (int g : {2, 4}) {
            QBuffer again(&made.bytes);
            ASSERT_TRUE(again.open(QIODevice::ReadOnly));
            PngFileStruct png(&again);
            png.ReadStructure();
            PixelPlane reduced;
            png.LoadPlaneSubsampled(reduced, g, nullptr);
            EXPECT_EQ(firstDifference(Png::planeRgba16(reduced), sampled(made.rgba, c.width, c.height, g),
                                      (c.width + g - 1) / g),
                      "")
                << "g = " << g;
            again.seek(0);
            PngFileStruct both(&again);
            both.ReadStructure();
            PixelPlane whole, preview;
            both.LoadPlaneAndPreview(whole, preview, std::max(c.width, c.height) / g + 1, nullptr);
            const int h = PngFileStruct::ReductionFactor(uint32_t(c.width), uint32_t(c.height),
                                                         std::max(c.width, c.height) / g + 1);
            EXPECT_EQ(firstDifference(Png::planeRgba16(whole), made.rgba, c.width), "");
            EXPECT_EQ(firstDifference(Png::planeRgba16(preview), sampled(made.rgba, c.width, c.height, h),
                                      (c.width + h - 1) / h),
                      "")
                << "preview at 1/" << h;
        }
    }
    // ImageMagick (libpng underneath) reads every file to the same samples:
    // one run over all the files, their 16-bit RGBA one after another.
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert"), paths + QStringList{"-depth", "16", "rgba:-"});
    if (!convert.waitForStarted() || !convert.waitForFinished(-1) || convert.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "ImageMagick is not installed";
    const QByteArray decoded = convert.readAllStandardOutput();
    size_t at = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name + " read by ImageMagick");
        std::vector<uint16_t> theirs(wants[k].size());
        ASSERT_LE(int(at + theirs.size() * 2), decoded.size());
        for (size_t i = 0; i < theirs.size(); ++i)
            theirs[i] = qFromLittleEndian<uint16_t>(decoded.constData() + at + 2 * i);
        at += theirs.size() * 2;
        // A transparent pixel's colour is not compared.
        for (size_t p = 0; p + 3 < theirs.size(); p += 4)
            if (wants[k][p + 3] == 0 && theirs[p + 3] == 0)
                std::copy(wants[k].begin() + std::ptrdiff_t(p), wants[k].begin() + std::ptrdiff_t(p + 3),
                          theirs.begin() + std::ptrdiff_t(p));
        EXPECT_EQ(firstDifference(theirs, wants[k], cases[k].width), "");
    }
    EXPECT_EQ(int(at), decoded.size());
}

} // namespace
