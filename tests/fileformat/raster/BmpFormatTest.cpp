// The BMP format against ImageMagick: every bit count, run-length and
// bit-field file convert writes decodes to convert's own decode (16-bit
// channels within the one step by which bit repetition and convert's
// rounding differ), hand-built files (top-down rows, gray tables, RLE4 and
// RLE8 edge codes, short tables, zero alpha) decode as their layout says or
// as convert decodes them, faults are read with damage or refused,
// run-length rows stored either way and 1, 3, 7 pixels wide read as Pillow
// draws them, reduced reads keep every f-th pixel, damaged files fail before any
// allocation, and files our writer makes read back in convert unchanged.

#include "cmm/manager/ManagerProfile.h"
#include "cmm/profile/ProfileMatch.h"
#include "document/core/MetaData.h"
#include "fileformat/bmp/BmpFileStruct.h"
#include "fileformat/bmp/FileFormatBMP.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsBMP.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/LoadPlaneSupport.h"
#include "tests/fileformat/raster/RasterTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

// Names of this file, apart from those of the files it is compiled with.
namespace BmpFormatTestFile {

namespace {

using Pelor::DataStorage::PixelPlane;
using Pelor::Document::FileFormat::BmpFileStruct;
using Pelor::Document::FileFormat::FileFormatBMP;
using Pelor::Document::FileFormat::FileSaveOptionsBMP;
using Pelor::Document::FileFormat::ImageInfo;
using namespace Pelor::Test::Raster;
using Bytes = std::vector<uint8_t>;

struct LoadCase {
    const char* file;
    int tolerance;
    uint32_t channels;
    // What the load notes as damage (it was read with damage); none when null.
    const char* damage = nullptr;
    // The reference decode, when it is not the file's own (<file>.rgba).
    const char* reference = nullptr;
};

void expectNear(const Bytes& actual, const Bytes& expected, int tolerance, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_LE(std::abs(int(actual[i]) - int(expected[i])), tolerance)
            << what << " byte " << i << " (pixel " << i / 4 << ", channel " << i % 4 << ")";
}

class BmpLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(BmpLoad, MatchesTheReferenceDecode)
{
    Pelor::Test::coreApplication();
    const LoadCase& c = GetParam();
    QFile file(fixturePath(c.file));
    FileFormatBMP format;
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
    EXPECT_EQ(format.m_warnings, c.damage ? QStringList{QString::fromUtf8(c.damage)} : QStringList());
    EXPECT_EQ(plane.presentChannels(0x7FFFFFFE).bits(), c.channels) << c.file;
    const std::string reference = c.reference ? c.reference : std::string(c.file) + ".rgba";
    expectNear(planeRgba(plane), bytesOf(fixture(reference)), c.tolerance, c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpLoad,
    ::testing::Values(LoadCase{"bmp1.bmp", 0, 0x201C}, LoadCase{"bmp4.bmp", 0, 0x201C},
                      LoadCase{"bmp8.bmp", 0, 0x201C}, LoadCase{"rle8.bmp", 0, 0x201C},
                      LoadCase{"rle8-few.bmp", 0, 0x201C}, LoadCase{"rgb24.bmp", 0, 0x201C},
                      LoadCase{"argb32.bmp", 0, 0x201C}, LoadCase{"rgb565.bmp", 1, 0x201C},
                      LoadCase{"rgb555.bmp", 1, 0x201C}, LoadCase{"argb1555.bmp", 1, 0x201C},
                      LoadCase{"rgb24-topdown.bmp", 0, 0x201C}, LoadCase{"bmp8-topdown.bmp", 0, 0x201C},
                      LoadCase{"gray8.bmp", 0, 0x2002}, LoadCase{"gray8-offgray.bmp", 0, 0x201C},
                      LoadCase{"rle4.bmp", 0, 0x201C}, LoadCase{"bgra-zero-alpha.bmp", 0, 0x201C},
                      LoadCase{"bgra-alpha.bmp", 0, 0x201C},
                      // An absolute RLE4 run of odd length ended by the end
                      // of the bitmap keeps its last pixel (convert's decode).
                      LoadCase{"rle4-odd-run-eob.bmp", 0, 0x201C},
                      // A table without a count ends where the pixels begin.
                      LoadCase{"bmp8-implied-short-table.bmp", 0, 0x201C},
                      // Only padding missing from the last row: whole.
                      LoadCase{"rgb24-no-last-pad.bmp", 0, 0x201C, nullptr, "rgb24.bmp.rgba"},
                      // Read with damage: runs that give a row more pixels
                      // than its width, and a pixel data offset inside the
                      // colour table (the pixels after the table, as convert
                      // reads the file that says so).
                      LoadCase{"rle8-edges.bmp", 0, 0x201C,
                               "a run passes the end of its row of 8 pixels; the pixels past the row are dropped"},
                      LoadCase{"rle8-past-width.bmp", 0, 0x201C,
                               "a run passes the end of its row of 2 pixels; the pixels past the row are dropped"},
                      LoadCase{"rle4-past-width.bmp", 0, 0x201C,
                               "a run passes the end of its row of 7 pixels; the pixels past the row are dropped"},
                      LoadCase{"bmp8-offset-in-table.bmp", 0, 0x201C,
                               "the pixel data offset 54 points into the colour table; the pixels are read from "
                               "1078, after it"}),
    [](const auto& info) { return Pelor::Test::caseNameOf(info.param.file); });

struct DamagedCase {
    const char* file;
    const char* error;
};

class BmpDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(BmpDamaged, FailsWithItsErrorText)
{
    Pelor::Test::coreApplication();
    QFile file(fixturePath(GetParam().file));
    FileFormatBMP format;
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(format.m_error.toStdString(), GetParam().error);
    QImage image;
    EXPECT_FALSE(format.LoadThumbnail(&file, image, 64, nullptr));
    EXPECT_TRUE(image.isNull());
}

// The rest of the refusal of a picture past the image limits, after its size.
#define BMP_PAST_THE_LIMITS                                                                                        \
    " pixels is larger than the program opens: at most 300,000 pixels a side and 1,073,741,824 pixels (1,024 "  \
    "megapixels) in all."

// Each refusal keeps the format's words and names what was wrong and where,
// by the fixtures' headers (sizes and offsets as Python's struct reads them).
INSTANTIATE_TEST_SUITE_P(
    Files, BmpDamaged,
    ::testing::Values(
        // 13 x 7 pixels of 24 bits: rows of 40 bytes; the file of 249 bytes
        // holds 195 after the offset 54.
        DamagedCase{"damaged-rows.bmp", "Read error! (7 rows of 40 bytes (13 pixels of 24 bits) need 280 bytes at "
                                        "byte 54, the last row beginning 240 bytes in; the file holds 195 there)"},
        // Sizes past the image limits are told in the limit's words.
        DamagedCase{"damaged-huge.bmp", "The image of 200,000 \u00d7 200,000" BMP_PAST_THE_LIMITS},
        DamagedCase{"damaged-table.bmp",
                    "Read error! (the colour table of 256 entries at byte 54 ends past the file's 200 bytes)"},
        DamagedCase{"damaged-rle24.bmp", "Bad File Format (compression 1 with 24 bits a pixel)"},
        // A height of -2^31: 2^31 rows top down.
        DamagedCase{"damaged-minheight.bmp", "The image of 13 \u00d7 2,147,483,648" BMP_PAST_THE_LIMITS},
        // Indexes past the colour table have no colour.
        DamagedCase{"bmp1-short-table.bmp", "Invalid palette index! (index 1 in a colour table of 1 entry)"},
        DamagedCase{"bmp8-index-past-table.bmp", "Invalid palette index! (index 3 in a colour table of 2 entries)"},
        DamagedCase{"os2-header.bmp", "OS/2 bitmaps (12-byte header) are not read"},
        DamagedCase{"not-a-tga.tga", "Bad File Format (the file starts with \"GI\", not BMP's \"BM\")"}));

TEST(BmpLoad, ShortLastRowLoadsWithTheMissingPixelsZero)
{
    Pelor::Test::coreApplication();
    QFile file(fixturePath("damaged-last-row.bmp"));
    FileFormatBMP format;
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr));
    // The repair is reported: the load was one with damage.
    EXPECT_EQ(format.m_warnings, QStringList{QStringLiteral("the last row is short (20 of 40 bytes), the rest is zero")});
    const Bytes got = planeRgba(plane);
    Bytes expected = bytesOf(fixture("rgb24.bmp.rgba"));
    // The last stored row is the top row; 13 pixels of 3 bytes plus one pad
    // byte, of which the last 20 bytes are missing: the last 7 pixels
    // (19 bytes): red of pixel 6 and all of pixels 7 to 12 read zero.
    for (int x = 6; x < 13; ++x)
        for (int c = 0; c < 3; ++c)
            expected[size_t(4 * x + c)] = x == 6 && c >= 1 ? expected[size_t(4 * x + c)] : 0;
    EXPECT_EQ(got, expected);
}

TEST(BmpLoad, ReducedReadsKeepEveryFthPixelOfTheFileRows)
{
    Pelor::Test::coreApplication();
    for (const char* name : {"rgb24.bmp", "rle8.bmp", "bmp4.bmp", "rgb24-topdown.bmp", "argb32.bmp"}) {
        const Bytes full = bytesOf(fixture(std::string(name) + ".rgba"));
        const int w = 13, h = 7;
        for (int f : {1, 2, 4, 8}) {
            QBuffer buffer;
            QByteArray data = fixture(name);
            buffer.setBuffer(&data);
            buffer.open(QIODevice::ReadOnly);
            BmpFileStruct file(&buffer);
            file.ReadStructure();
            PixelPlane plane;
            file.ReadPlane(plane, f, nullptr);
            const int ow = (w + f - 1) / f, oh = (h + f - 1) / f;
            ASSERT_EQ(plane.size(), Pelor::ISize(ow, oh));
            // File rows 0, f, 2f, ... counted from the file's first row.
            const bool topDown = file.TopDown();
            Bytes expected(size_t(ow * oh * 4), 0);
            for (int k = 0; k < oh; ++k) {
                const int fileRow = k * f;
                const int sourceY = topDown ? fileRow : h - 1 - fileRow;
                const int outY = topDown ? k : oh - 1 - k;
                for (int x = 0; x < ow; ++x)
                    for (int c = 0; c < 4; ++c)
                        expected[size_t((outY * ow + x) * 4 + c)] = full[size_t((sourceY * w + x * f) * 4 + c)];
            }
            EXPECT_EQ(planeRgba(plane), expected) << name << " factor " << f;
        }
    }
}

TEST(BmpLoad, PreviewIsTheReducedReadOfTheSamePass)
{
    Pelor::Test::coreApplication();
    QByteArray data = fixture("rle8.bmp");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BmpFileStruct file(&buffer);
    file.ReadStructure();
    PixelPlane plane, preview;
    file.ReadPlaneWithPreview(plane, preview, 4, nullptr); // 13 / 4 = 3 < 4, 13 / 2 = 6: factor 2
    EXPECT_EQ(preview.size(), Pelor::ISize(7, 4));
    EXPECT_EQ(planeRgba(plane), bytesOf(fixture("rle8.bmp.rgba")));

    QBuffer again(&data);
    again.open(QIODevice::ReadOnly);
    BmpFileStruct second(&again);
    second.ReadStructure();
    PixelPlane reduced;
    second.ReadPlane(reduced, 2, nullptr);
    EXPECT_EQ(planeRgba(preview), planeRgba(reduced));
}

// The header's intent 4 (pictures) is ICC's perceptual 0: the built-in
// sRGB itself, which stays as it is.
TEST(BmpLoad, SrgbHeaderGivesTheBuiltInSrgbUnderTheFilesIntent)
{
    Pelor::Test::coreApplication();
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    if (!manager)
        GTEST_SKIP() << "no colour manager in this program";
    const Pelor::CMM::cProfile::ptr_t srgb = manager->GetProfile(QStringLiteral("*sRGB"));
    ASSERT_TRUE(srgb);
    const uint32_t before = srgb->renderingIntent;
    QByteArray data = fixture("argb32.bmp"); // 124-byte header, sRGB, intent 4
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BmpFileStruct file(&buffer);
    file.ReadStructure();
    Pelor::CMM::cProfile::ptr_t profile;
    ASSERT_TRUE(file.ReadProfile(profile));
    EXPECT_EQ(profile.get(), srgb.get());
    EXPECT_EQ(profile->renderingIntent, 0u);
    EXPECT_EQ(srgb->renderingIntent, before);
}

TEST(BmpLoad, GrayPlanesNeedAFullGrayTable)
{
    Pelor::Test::coreApplication();
    // 8-bit 2 x 1 files whose tables are gray ramps of 255 and 256 entries.
    auto bitmap = [](uint32_t entries) {
        QByteArray table;
        for (uint32_t i = 0; i < entries; ++i)
            table.append(QByteArray(3, char(i)) + '\0');
        const uint32_t offset = 54 + uint32_t(table.size());
        QByteArray info(40, '\0');
        auto put = [](QByteArray& b, int at, uint32_t v, int n) {
            for (int k = 0; k < n; ++k)
                b[at + k] = char((v >> (8 * k)) & 0xFF);
        };
        put(info, 0, 40, 4);
        put(info, 4, 2, 4);
        put(info, 8, 1, 4);
        put(info, 12, 1, 2);
        put(info, 14, 8, 2);
        put(info, 32, entries, 4);
        QByteArray head(14, '\0');
        put(head, 0, 0x4D42, 2);
        put(head, 2, offset + 4, 4);
        put(head, 10, offset, 4);
        return head + info + table + QByteArray("\x05\x07\0\0", 4);
    };
    for (uint32_t entries : {255u, 256u}) {
        QByteArray data = bitmap(entries);
        QBuffer buffer(&data);
        FileFormatBMP format;
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
        EXPECT_EQ(plane.presentChannels(0x7FFFFFFE).bits(), entries == 256 ? 0x2002u : 0x201Cu);
        EXPECT_EQ(planeRgba(plane), Bytes({5, 5, 5, 255, 7, 7, 7, 255}));
    }
}

// Bit-field files (compression 3) take their colours from the masks after
// the 40-byte header: without any colour bit in the pixel's width there is
// no colour to decode and the file is refused, where it used to load black;
// masks that share bits are refused too (every mask 0xFFFFFFFF loaded
// white), except that a fourth value after a 40-byte header that shares
// colour bits is not taken as the alpha mask.
struct MaskCase {
    int bits;
    uint32_t red, green, blue, alpha;
    const char* error; // empty: loads
    int header = 40;
};

class BmpBitFields : public ::testing::TestWithParam<MaskCase> {};

TEST_P(BmpBitFields, ColourlessMasksAreRefused)
{
    Pelor::Test::coreApplication();
    const MaskCase& c = GetParam();
    auto put = [](QByteArray& b, int at, uint32_t v, int n) {
        for (int k = 0; k < n; ++k)
            b[at + k] = char((v >> (8 * k)) & 0xFF);
    };
    // 2 x 1 pixels: all bits set, then none.
    QByteArray pixels(c.bits == 16 ? 4 : 8, '\0');
    for (int i = 0; i < pixels.size() / 2; ++i)
        pixels[i] = char(0xFF);
    QByteArray info(std::max(56, c.header), '\0');
    put(info, 0, uint32_t(c.header), 4);
    put(info, 4, 2, 4);
    put(info, 8, 1, 4);
    put(info, 12, 1, 2);
    put(info, 14, uint32_t(c.bits), 2);
    put(info, 16, 3, 4);
    put(info, 40, c.red, 4);
    put(info, 44, c.green, 4);
    put(info, 48, c.blue, 4);
    put(info, 52, c.alpha, 4);
    QByteArray head(14, '\0');
    put(head, 0, 0x4D42, 2);
    put(head, 2, uint32_t(14 + info.size() + pixels.size()), 4);
    put(head, 10, uint32_t(14 + info.size()), 4);
    QByteArray data = head + info + pixels;
    QBuffer buffer(&data);
    FileFormatBMP format;
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    const bool loaded = format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr);
    EXPECT_EQ(loaded ? std::string() : format.m_error.toStdString(), c.error);
    if (!loaded)
        return;
    // A channel whose mask has bits is full where every bit is set and 0
    // where none is; alpha without a mask is opaque.
    auto full = [](uint32_t mask) { return uint8_t(mask ? 255 : 0); };
    const bool alpha = c.alpha && !(c.alpha & (c.red | c.green | c.blue));
    EXPECT_EQ(planeRgba(plane), Bytes({full(c.red), full(c.green), full(c.blue), 255, 0, 0, 0, uint8_t(alpha ? 0 : 255)}));
}

// The refusals name the masks and what is wrong with them.
#define NO_COLOUR "no colour mask has a bit in the pixel)"
#define SHARED "the colour masks share bits)"
INSTANTIATE_TEST_SUITE_P(
    Masks, BmpBitFields,
    ::testing::Values(
        MaskCase{32, 0, 0, 0, 0,
                 "Invalid bit field masks! (red 0x00000000, green 0x00000000, blue 0x00000000, alpha 0x00000000: "
                 NO_COLOUR},
        MaskCase{32, 0, 0, 0, 0xFF000000u,
                 "Invalid bit field masks! (red 0x00000000, green 0x00000000, blue 0x00000000, alpha 0xFF000000: "
                 NO_COLOUR},
        MaskCase{16, 0, 0, 0, 0,
                 "Invalid bit field masks! (red 0x00000000, green 0x00000000, blue 0x00000000, alpha 0x00000000: "
                 NO_COLOUR},
        // Bits above a 16-bit pixel's width name nothing.
        MaskCase{16, 0x7C000000u, 0x03E00000u, 0x001F0000u, 0,
                 "Invalid bit field masks! (red 0x7C000000, green 0x03E00000, blue 0x001F0000, alpha 0x00000000: "
                 NO_COLOUR},
        MaskCase{32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0, ""}, MaskCase{32, 0x00FF0000u, 0, 0, 0, ""},
        MaskCase{16, 0xF800u, 0x07E0u, 0x001Fu, 0, ""},
        MaskCase{32, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                 "Invalid bit field masks! (red 0xFFFFFFFF, green 0xFFFFFFFF, blue 0xFFFFFFFF, alpha 0xFFFFFFFF: "
                 SHARED,
                 124},
        MaskCase{32, 0x00FFFF00u, 0x0000FF00u, 0x000000FFu, 0,
                 "Invalid bit field masks! (red 0x00FFFF00, green 0x0000FF00, blue 0x000000FF, alpha 0x00000000: "
                 SHARED},
        MaskCase{16, 0x7C00u, 0x03E0u, 0x03FFu, 0,
                 "Invalid bit field masks! (red 0x00007C00, green 0x000003E0, blue 0x000003FF, alpha 0x00000000: "
                 SHARED},
        MaskCase{32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF00FF00u,
                 "Invalid bit field masks! (red 0x00FF0000, green 0x0000FF00, blue 0x000000FF, alpha 0xFF00FF00: the "
                 "alpha mask shares bits with a colour mask)",
                 56},
        MaskCase{32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF00FF00u, ""},
        MaskCase{32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, "", 56}));
#undef NO_COLOUR
#undef SHARED

TEST(BmpFormat, ReductionFactorRule)
{
    EXPECT_EQ(BmpFileStruct::ReductionFactor(4000, 3000, 512), 4);
    EXPECT_EQ(BmpFileStruct::ReductionFactor(1023, 1023, 512), 1);
    EXPECT_EQ(BmpFileStruct::ReductionFactor(1024, 1024, 512), 2);
    EXPECT_EQ(BmpFileStruct::ReductionFactor(8192, 8192, 512), 8);
    EXPECT_EQ(BmpFileStruct::ReductionFactor(1, 1, 0), 8);
}

TEST(BmpFormat, ProbeLooksAtTheSignatureWithoutConsumingIt)
{
    FileFormatBMP format;
    QByteArray good("BMxxxx"), bad("MBxxxx");
    QBuffer a(&good), b(&bad);
    EXPECT_TRUE(format.Probe(&a));
    EXPECT_EQ(a.pos(), 0);
    EXPECT_FALSE(format.Probe(&b));
    EXPECT_EQ(format.m_error.toStdString(), "Bad File Format (the file starts with \"MB\", not BMP's \"BM\")");
    EXPECT_FALSE(format.Probe(nullptr));
}

TEST(BmpFormat, ChooseChannelsKeepsGrayAloneAndMakesTheRestRgba)
{
    FileFormatBMP format;
    EXPECT_EQ(format.ChooseChannels(0x2002).bits(), 0x0002u);
    EXPECT_EQ(format.ChooseChannels(0x201C).bits(), 0x201Cu);
    EXPECT_EQ(format.ChooseChannels(0x1C).bits(), 0x201Cu);
    EXPECT_EQ(format.ChooseChannels(0x21E0).bits(), 0x201Cu);
}

struct InfoCase {
    const char* file;
    int bits, channels, model;
};

class BmpInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(BmpInfo, ReportsTheHeader)
{
    QFile file(fixturePath(GetParam().file));
    FileFormatBMP format;
    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&file, info));
    EXPECT_EQ(info.width, 13);
    EXPECT_EQ(info.height, 7);
    EXPECT_EQ(info.bitsPerSample, GetParam().bits);
    EXPECT_EQ(info.channels, GetParam().channels);
    EXPECT_EQ(info.colorModel, GetParam().model);
    EXPECT_EQ(format.GetThumbnailSizes(&file), QList<Pelor::ISize>{Pelor::ISize(13, 7)});
}

INSTANTIATE_TEST_SUITE_P(Files, BmpInfo,
                         ::testing::Values(InfoCase{"bmp1.bmp", 1, 1, 2}, InfoCase{"bmp4.bmp", 4, 1, 2},
                                           InfoCase{"rgb565.bmp", 4, 4, 2}, InfoCase{"rgb24-topdown.bmp", 8, 3, 2},
                                           InfoCase{"argb32.bmp", 8, 4, 2}));

// ----- writing -----

struct Saved {
    QByteArray bytes;
    bool ok = false;
    QString error;
    QStringList warnings;
};

Saved saveBmp(const PixelPlane& plane, uint32_t bits, bool compress, bool flipped, int model = 2,
              const Pelor::Document::MetaData::ptr& metadata = Pelor::Document::MetaData::ptr())
{
    FileFormatBMP format;
    Pelor::SharedPtr<FileSaveOptionsBMP> job(new FileSaveOptionsBMP(&format, model, -1, 7, 0, QString(), false));
    job->m_bitsPerPixel = bits;
    job->m_compress = compress;
    job->m_flipped = flipped;
    job->m_plane = plane;
    job->m_metadata = metadata;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    job->m_device = &buffer;
    Saved saved;
    saved.ok = format.Save(Pelor::Document::FileFormat::FileSaveOptionsPtr(job.get()), nullptr);
    saved.bytes = buffer.data();
    saved.error = format.m_error;
    saved.warnings = format.m_warnings;
    return saved;
}

uint32_t u32(const QByteArray& b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// What ImageMagick decodes from the bytes, as RGBA; empty without convert.
Bytes magickDecode(const QByteArray& bytes, const char* suffix)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        return {};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.") + QString::fromLatin1(suffix));
    QSaveFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    out.commit();
    QProcess process;
    process.start(convert, {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")});
    process.waitForFinished(30000);
    return bytesOf(process.readAllStandardOutput());
}

// A load of a file's bytes through the format's entry point.
struct Loaded {
    FileFormatBMP format;
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    bool ok = false;
};

void loadBytes(const QByteArray& file, Loaded& loaded,
               Pelor::Document::MetaData::ptr metadata = Pelor::Document::MetaData::ptr())
{
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    loaded.ok = loaded.format.LoadPlane(&buffer, loaded.plane, loaded.profile, metadata, nullptr, nullptr);
}

// A profile's description ('desc'), empty without one.
std::string descriptionOf(const Pelor::CMM::cProfile& profile)
{
    const QString* description = profile.Tag<QString>(0x64657363u);
    return description ? description->trimmed().toStdString() : std::string();
}

// A BMP of 8 x 8 pixels whose compression (4: JPEG, 5: PNG, as printers
// take them) says the pixels are the stream that follows the header (of 40
// bytes, or of the size given, its fields past the first 40 zero).
QByteArray embeddedStreamBmp(uint32_t compression, const QByteArray& stream, uint32_t headerSize = 40,
                             uint16_t bits = 0)
{
    QByteArray b("BM");
    const auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char(v >> (8 * i)));
    };
    const auto u16 = [&b](uint16_t v) {
        b.append(char(v));
        b.append(char(v >> 8));
    };
    u32(uint32_t(14 + headerSize + stream.size()));
    u32(0);
    u32(14 + headerSize);
    u32(headerSize);
    u32(8);
    u32(8);
    u16(1);
    u16(bits);
    u32(compression);
    u32(uint32_t(stream.size()));
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    return b + QByteArray(int(headerSize - 40), '\0') + stream;
}

// Compression 4 and 5 (a JPEG or PNG stream as the pixels) are refused
// naming the compression (they were "Unsupported color space!" for their
// bit count of 0; ImageMagick refuses them too). A bit-field page whose
// pixel data begin 4 bytes late ends inside its last row: read with damage
// saying so (it was a bare "Read error!"; Pillow and ImageMagick refuse it).
TEST(BmpLoad, EmbeddedStreamsAndCutBitFieldsAreToldNamingTheCause)
{
    Pelor::Test::coreApplication();
    QFile cut(faultPath("bmp_bitfields16_offset_plus4_bare.bmp"));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    const struct {
        const char* what;
        QByteArray file;
        const char* error;
        const char* damage;
    } cases[] = {
        {"compression 4", embeddedStreamBmp(4, QByteArray("\xFF\xD8\xFF\xD9", 4)),
         "Unknown compression method! (compression 4: the pixels are a JPEG stream inside the bitmap, which is not "
         "read)",
         ""},
        {"compression 5", embeddedStreamBmp(5, QByteArray("\x89PNG\r\n\x1A\n", 8)),
         "Unknown compression method! (compression 5: the pixels are a PNG stream inside the bitmap, which is not "
         "read)",
         ""},
        {"bmp_bitfields16_offset_plus4_bare.bmp", cut.readAll(), "",
         "the last row is short (144 of 152 bytes), the rest is zero"},
        // Bit fields with an alpha mask and codes past them were "Bad File
        // Format (compression 6 with 32 bits a pixel)"; an OS/2 header's
        // 24-bit run-length rows were told as a JPEG stream. Pillow and
        // ImageMagick refuse them all as an unsupported compression.
        {"compression 6", embeddedStreamBmp(6, QByteArray(256, '\0'), 40, 32),
         "Unknown compression method! (compression 6: the pixels are bit fields with an alpha mask, which is not "
         "read)",
         ""},
        {"compression 7", embeddedStreamBmp(7, QByteArray(256, '\0'), 40, 32),
         "Unknown compression method! (compression 7: a compression BMP does not define, which is not read)", ""},
        {"OS/2 compression 3", embeddedStreamBmp(3, QByteArray(32, '\0'), 64, 1),
         "Unknown compression method! (compression 3: the rows of an OS/2 header are Huffman-coded 1-bit pixels, "
         "which is not read)",
         ""},
        {"OS/2 compression 4", embeddedStreamBmp(4, QByteArray(256, '\0'), 64, 24),
         "Unknown compression method! (compression 4: the rows of an OS/2 header are 24-bit run-length pixels, "
         "which is not read)",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded;
        loadBytes(c.file, loaded);
        EXPECT_EQ(loaded.ok, !*c.error);
        EXPECT_EQ((loaded.ok ? QString() : loaded.format.m_error).toStdString(), c.error);
        EXPECT_EQ(loaded.format.m_warnings.join(QLatin1Char('\n')).toStdString(), c.damage);
        if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
            continue;
        EXPECT_TRUE(magickDecode(c.file, "bmp").empty());
    }
}

// A BMP of 2 x 2 24-bit pixels with the 124-byte header: colour-space type
// cs, the profile-data offset (from the info header's start) and size as
// given, the tail after the 16 bytes of pixels (at info-header offset 140).
QByteArray v5Bmp(uint32_t cs, uint32_t profileOffset, uint32_t profileSize, const QByteArray& tail)
{
    QByteArray b("BM");
    const auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char(v >> (8 * i)));
    };
    u32(uint32_t(154 + tail.size()));
    u32(0);
    u32(138);
    for (const uint32_t v : {124u, 2u, 2u, 0x00180001u, 0u, 16u, 2835u, 2835u, 0u, 0u, 0u, 0u, 0u, 0u, cs})
        u32(v);
    for (int i = 0; i < 12; ++i)
        u32(0); // endpoints and gammas
    for (const uint32_t v : {4u, profileOffset, profileSize, 0u})
        u32(v);
    b.append(QByteArray("\x10\x20\x30\x40\x50\x60\0\0\x70\x80\x90\xA0\xB0\xC0\0\0", 16));
    return b + tail;
}

// The profile fields of the 124-byte header over their family: an embedded
// profile that the file holds is the picture's; one whose bytes are not in
// the file (cut, an offset past the end, a size of 0) loads the picture as
// one without a profile and says so as damage (it was a silent, clean load;
// ImageMagick refuses the cut and far-off ones as an improper header). A
// linked profile is a path on the writer's machine: never opened, even where
// a profile of other colours lies there, the picture read without a
// profile, and told as a note (it was silent).
TEST(BmpLoad, ProfileFieldsOfEveryKindAreReadOrTold)
{
    Pelor::Test::coreApplication();
    QFile iccFile(QString::fromStdString(Pelor::Test::dataFile("colour/compatibleWithAdobeRGB1998.icc").string()));
    ASSERT_TRUE(iccFile.open(QIODevice::ReadOnly));
    const QByteArray icc = iccFile.readAll();
    const uint32_t iccSize = uint32_t(icc.size());
    QTemporaryDir dir;
    const QString linked = dir.filePath(QStringLiteral("linked.icc"));
    QFile linkedFile(linked);
    ASSERT_TRUE(linkedFile.open(QIODevice::WriteOnly));
    linkedFile.write(icc);
    linkedFile.close();
    const QByteArray path = linked.toLocal8Bit() + '\0';
    const uint32_t embedded = BmpFileStruct::kProfileEmbedded, link = BmpFileStruct::kProfileLinked;
    const QString fileOf = QStringLiteral(" is not in the file of %1 bytes; the picture is read as one without a profile");
    const struct {
        const char* what;
        QByteArray file;
        bool profileRead;
        QString damage;
        QString note;
    } cases[] = {
        {"embedded", v5Bmp(embedded, 140, iccSize, icc), true, {}, {}},
        {"embedded, cut", v5Bmp(embedded, 140, iccSize, icc.left(100)), false,
         QStringLiteral("the embedded ICC profile of %1 bytes at byte 154").arg(iccSize) + fileOf.arg(254), {}},
        {"embedded, offset past the end", v5Bmp(embedded, 0xFFFFFF00u, iccSize, icc), false,
         QStringLiteral("the embedded ICC profile of %1 bytes at byte 4,294,967,054").arg(iccSize) +
             fileOf.arg(QLocale(QLocale::English).toString(154 + icc.size())),
         {}},
        {"embedded, size 0", v5Bmp(embedded, 140, 0, icc), false,
         QStringLiteral("the embedded ICC profile of 0 bytes at byte 154") +
             fileOf.arg(QLocale(QLocale::English).toString(154 + icc.size())),
         {}},
        {"linked", v5Bmp(link, 140, uint32_t(path.size()), path), false, {},
         QStringLiteral("the colour profile is linked to the file \"%1\", which is not opened: the picture is read "
                        "as one without a profile")
             .arg(linked)},
    };
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded;
        loadBytes(c.file, loaded);
        ASSERT_TRUE(loaded.ok) << loaded.format.m_error.toStdString();
        EXPECT_EQ(loaded.format.m_warnings.join(QLatin1Char('\n')).toStdString(), c.damage.toStdString());
        EXPECT_EQ(loaded.format.m_notes.join(QLatin1Char('\n')).toStdString(), c.note.toStdString());
        ASSERT_TRUE(loaded.profile);
        EXPECT_EQ(descriptionOf(*loaded.profile) == "Compatible with Adobe RGB (1998)", c.profileRead);
        if (!c.profileRead && manager) {
            EXPECT_EQ(loaded.profile,
                      manager->GetProfile(Pelor::DataStorage::cManagerCMM_Profile::DefaultProfileName(2)));
        }
    }
}

// A BMP of 2 x 1 8-bit pixels (indexes 10 and 200) through a table of 256
// greys, with the info header of the size given (40, 108 or 124) and the
// colour-space type cs where it reaches; an embedded profile after the
// pixels.
QByteArray grayBmp(uint32_t headerSize, uint32_t cs, const QByteArray& profile = {})
{
    QByteArray b("BM");
    const auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char(v >> (8 * i)));
    };
    const uint32_t offset = 14 + headerSize + 1024;
    u32(offset + 4 + uint32_t(profile.size()));
    u32(0);
    u32(offset);
    for (const uint32_t v : {headerSize, 2u, 1u, 0x00080001u, 0u, 4u, 2835u, 2835u, 0u, 0u})
        u32(v);
    if (headerSize >= 108) {
        for (const uint32_t v : {0u, 0u, 0u, 0u, cs})
            u32(v);
        for (int i = 0; i < 12; ++i)
            u32(0); // endpoints and gammas
    }
    if (headerSize >= 124)
        for (const uint32_t v : {4u, profile.isEmpty() ? 0u : 1024u + 4u + headerSize, uint32_t(profile.size()), 0u})
            u32(v);
    for (int i = 0; i < 256; ++i)
        b.append(QByteArray(3, char(i))).append('\0');
    return b.append(QByteArray("\x0A\xC8\0\0", 4)).append(profile);
}

// Grey pictures (a table of 256 greys) in every header: with the sRGB
// colour space of a 124-byte header they read as the grey files of the
// other headers, without a profile, so that a save writes their greys as
// those samples without a profile, as Pillow and ImageMagick show every one
// of them (it gave the built-in grey profile, which a PNG or TIFF save then
// wrote: other greys in a colour-managed reader). RGB in sRGB keeps sRGB.
// Grey entries under an embedded RGB profile are that profile's neutrals:
// the picture is RGB in its profile (it was grey, the profile dropped and
// the valid file told as damaged).
TEST(BmpLoad, GreyPicturesInSrgbReadAsGreyFilesWithoutAProfile)
{
    Pelor::Test::coreApplication();
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    if (!manager)
        GTEST_SKIP() << "no colour manager in this program";
    QFile iccFile(QString::fromStdString(Pelor::Test::dataFile("colour/compatibleWithAdobeRGB1998.icc").string()));
    ASSERT_TRUE(iccFile.open(QIODevice::ReadOnly));
    const QByteArray adobe = iccFile.readAll();
    const uint32_t srgb = BmpFileStruct::kColorSpaceSRGB;
    const struct {
        const char* what;
        QByteArray file;
        bool greyWithoutProfile;
        const char* profileDescription; // of an RGB picture's profile; null: the built-in sRGB
    } cases[] = {
        {"40-byte header", grayBmp(40, 0), true, nullptr},
        {"108-byte header, sRGB", grayBmp(108, srgb), true, nullptr},
        {"124-byte header, sRGB", grayBmp(124, srgb), true, nullptr},
        {"124-byte header, RGB in sRGB", v5Bmp(srgb, 0, 0, {}), false, nullptr},
        {"124-byte header, grey table under an RGB profile",
         grayBmp(124, BmpFileStruct::kProfileEmbedded, adobe), false, "Compatible with Adobe RGB (1998)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded;
        Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData);
        loadBytes(c.file, loaded, metadata);
        ASSERT_TRUE(loaded.ok) << loaded.format.m_error.toStdString();
        EXPECT_EQ(loaded.format.m_warnings.join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(Pelor::Document::FileFormat::GreyReadWithoutProfile(metadata, loaded.profile),
                  c.greyWithoutProfile);
        if (c.greyWithoutProfile)
            continue;
        ASSERT_TRUE(loaded.profile);
        EXPECT_EQ(loaded.plane.presentChannels(Pelor::DataStorage::kColorChannels).bits(),
                  Pelor::DataStorage::kRgbChannels.bits());
        const Pelor::CMM::cProfile::ptr_t builtIn =
            manager->GetProfile(Pelor::DataStorage::cManagerCMM_Profile::DefaultProfileName(2));
        ASSERT_TRUE(builtIn);
        if (c.profileDescription)
            EXPECT_EQ(descriptionOf(*loaded.profile), c.profileDescription);
        else
            EXPECT_TRUE(Pelor::CMM::SameColors(*loaded.profile, *builtIn));
    }
}

// The shared fault files: RLE8 rows followed by a run that starts exactly at
// the end of a row (it wrapped into the next row and shifted 33 of the 48
// pixels), and one that crosses it, are read with damage and drawn as
// 32-bit pixels under every header version and compression that can carry
// alpha, against Pillow's decode: a 40-byte header with three bit-field
// masks (no alpha mask: opaque), 108 and 124-byte headers with an alpha
// mask in either byte (alpha) or none (opaque), and BI_RGB, whose fourth
// byte is alpha unless every one is 0 (Pillow draws such files opaque
// always; its colours are ours). Alpha 0, 1, 127, 254 and 255 stand under
// strong colours; a file of bit fields whose alpha bytes are all 0 loads
// opaque, as a BI_RGB file does.
TEST(BmpAlpha, EveryHeaderVersionTakesAlphaAsItsMasksSay)
{
    Pelor::Test::coreApplication();
    constexpr int kW = kAlphaSampleCount, kH = 2;
    const auto& alphas = kSampleAlphas;
    const auto& colours = kSampleColours;
    struct Case {
        const char* what;
        int header;
        uint32_t compression;
        uint32_t alphaMask;   // 0: none; 0xFF: alpha in the low byte (RGBA order)
        bool zeroAlpha;       // every alpha byte 0
        bool alpha;           // what the load takes
        bool pillowAlpha;     // whether Pillow draws alpha
    };
    const Case cases[] = {
        {"40-byte header, BI_RGB", 40, 0, 0, false, true, false},
        {"40-byte header, BI_RGB, alpha bytes all 0", 40, 0, 0, true, false, false},
        {"40-byte header, three masks", 40, 3, 0, false, false, false},
        {"108-byte header, BI_RGB", 108, 0, 0xFF000000, false, true, false},
        {"108-byte header, alpha mask", 108, 3, 0xFF000000, false, true, true},
        {"124-byte header, alpha mask", 124, 3, 0xFF000000, false, true, true},
        {"124-byte header, alpha mask in the low byte", 124, 3, 0xFF, false, true, true},
        {"124-byte header, no alpha mask", 124, 3, 0, false, false, false},
        {"124-byte header, BI_RGB", 124, 0, 0xFF000000, false, true, false},
        {"124-byte header, alpha mask, alpha bytes all 0", 124, 3, 0xFF000000, true, false, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto put = [](QByteArray& b, int at, uint32_t v, int n) {
            for (int k = 0; k < n; ++k)
                b[at + k] = char((v >> (8 * k)) & 0xFF);
        };
        const bool low = c.alphaMask == 0xFF;
        const uint32_t masks[4] = {low ? 0xFF000000u : 0x00FF0000u, low ? 0x00FF0000u : 0x0000FF00u,
                                   low ? 0x0000FF00u : 0x000000FFu, c.alphaMask};
        // Rows bottom-up; each pixel the little-endian value of its masks.
        QByteArray pixels;
        for (int y = kH - 1; y >= 0; --y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t a = c.zeroAlpha ? 0 : alphas[x];
                const uint32_t v = low ? uint32_t(colours[x][0]) << 24 | uint32_t(colours[x][1]) << 16 |
                                             uint32_t(colours[x][2]) << 8 | a
                                       : a << 24 | uint32_t(colours[x][0]) << 16 | uint32_t(colours[x][1]) << 8 |
                                             uint32_t(colours[x][2]);
                QByteArray px(4, '\0');
                put(px, 0, v, 4);
                pixels += px;
            }
        // A 40-byte header of bit fields is followed by its three masks.
        const int masksAfter = c.header == 40 && c.compression == 3 ? 12 : 0;
        QByteArray info(c.header + masksAfter, '\0');
        put(info, 0, uint32_t(c.header), 4);
        put(info, 4, kW, 4);
        put(info, 8, kH, 4);
        put(info, 12, 1, 2);
        put(info, 14, 32, 2);
        put(info, 16, c.compression, 4);
        put(info, 20, uint32_t(pixels.size()), 4);
        for (int k = 0; k < (c.header == 40 ? 3 : 4); ++k)
            put(info, 40 + 4 * k, masks[k], 4);
        if (c.header >= 108)
            put(info, 56, 0x73524742, 4); // 'sRGB'
        QByteArray head(14, '\0');
        put(head, 0, 0x4D42, 2);
        put(head, 2, uint32_t(14 + info.size() + pixels.size()), 4);
        put(head, 10, uint32_t(14 + info.size()), 4);
        QByteArray data = head + info + pixels;
        QBuffer buffer(&data);
        FileFormatBMP format;
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
        const Bytes ours = planeRgba(plane);
        ASSERT_EQ(ours.size(), size_t(kW * kH * 4));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* px = ours.data() + 4 * (y * kW + x);
                EXPECT_EQ(Bytes(px, px + 4), Bytes({colours[x][0], colours[x][1], colours[x][2],
                                                    uint8_t(c.alpha ? alphas[x] : 255)}))
                    << "pixel " << x << ", " << y;
            }
        const QString path = dir.filePath(QStringLiteral("alpha.bmp"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
        file.close();
        const Bytes pillow = pillowRgba(path);
        if (pillow.empty())
            continue;
        ASSERT_EQ(pillow.size(), ours.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            if (i % 4 != 3 || (c.pillowAlpha && c.alpha)) {
                EXPECT_EQ(int(ours[i]), int(pillow[i])) << "sample " << i;
            } else if (!c.pillowAlpha) {
                EXPECT_EQ(int(pillow[i]), 255) << "Pillow draws the file opaque, sample " << i;
            }
        }
    }
}

// Pillow and ImageMagick draw them; a width past the picture limits is told
// in the limit's words (it was "Bad File Format").
TEST(BmpLoad, FaultFilesReadAsPillowAndImageMagickReadThem)
{
    Pelor::Test::coreApplication();
    for (const char* name : {"bmp_rle8_run_at_row_end.bmp", "bmp_rle8_run_across_row_end.bmp"}) {
        SCOPED_TRACE(name);
        QFile file(faultPath(name));
        FileFormatBMP format;
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
        ASSERT_EQ(format.m_warnings.size(), 1);
        EXPECT_EQ(format.m_warnings[0].toStdString(),
                  "a run passes the end of its row of 8 pixels; the pixels past the row are dropped");
        const Bytes pillow = pillowRgba(faultPath(name));
        if (pillow.empty())
            GTEST_SKIP() << "Pillow (python3-pil) is needed";
        EXPECT_EQ(planeRgba(plane), pillow);
        QFile again(faultPath(name));
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        const Bytes magick = magickDecode(again.readAll(), "bmp");
        if (!magick.empty()) {
            EXPECT_EQ(planeRgba(plane), magick);
        }
    }
    QFile wide(faultPath("bmp_width_300001.bmp"));
    FileFormatBMP format;
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(format.LoadPlane(&wide, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(format.m_error.toStdString(), "The image of 300,001 \u00d7 23" BMP_PAST_THE_LIMITS);
}

// Run-length files of 8 and 4 bits, their rows stored bottom-up and top-down
// (a negative height), 1, 3 and 7 pixels wide: runs (4-bit ones alternating
// their two pixels), absolute runs, an end of line before a row is full and
// the end of the bitmap; each reads as Pillow draws it, without damage.
TEST(BmpLoad, RunLengthRowsOfEveryDirectionAndOddWidthReadAsPillowDrawsThem)
{
    Pelor::Test::coreApplication();
    QTemporaryDir dir;
    int compared = 0;
    for (const int bits : {8, 4})
        for (const bool topDown : {false, true})
            for (const int w : {1, 3, 7}) {
                const int h = 3;
                const std::string name = "rle" + std::to_string(bits) + (topDown ? "-topdown-" : "-") +
                                         std::to_string(w) + "wide.bmp";
                SCOPED_TRACE(name);
                // The codes of each row, the middle one ended early.
                Bytes codes;
                for (int y = 0; y < h; ++y) {
                    const uint8_t a = uint8_t(1 + y), b = uint8_t(5 + y);
                    const uint8_t pair = bits == 8 ? a : uint8_t(a << 4 | b);
                    if (w == 1) {
                        codes.insert(codes.end(), {1, pair});
                    } else {
                        codes.insert(codes.end(), {2, pair});
                        if (y != 1 && w == 7) {
                            if (bits == 8)
                                codes.insert(codes.end(), {0, 4, 9, 10, 11, 12});
                            else
                                codes.insert(codes.end(), {0, 4, 0x9A, 0xBC});
                        }
                        if (y != 1)
                            codes.insert(codes.end(), {1, uint8_t(bits == 8 ? 13 : 0xD0)});
                    }
                    codes.insert(codes.end(), {0, uint8_t(y + 1 < h ? 0 : 1)});
                }
                const uint32_t colours = 1u << bits;
                Bytes palette;
                for (uint32_t i = 0; i < colours; ++i)
                    palette.insert(palette.end(), {uint8_t(i * 17), uint8_t(255 - i * 11), uint8_t(i * 5), 0});
                const uint32_t offset = 14 + 40 + uint32_t(palette.size());
                Bytes file{'B', 'M'};
                const auto le = [&file](uint32_t v, int n) {
                    for (int k = 0; k < n; ++k)
                        file.push_back(uint8_t(v >> (8 * k)));
                };
                le(offset + uint32_t(codes.size()), 4);
                le(0, 4);
                le(offset, 4);
                le(40, 4);
                le(uint32_t(w), 4);
                le(uint32_t(topDown ? -h : h), 4);
                le(1, 2);
                le(uint32_t(bits), 2);
                le(bits == 8 ? 1 : 2, 4);
                le(uint32_t(codes.size()), 4);
                le(2835, 4);
                le(2835, 4);
                le(colours, 4);
                le(0, 4);
                file.insert(file.end(), palette.begin(), palette.end());
                file.insert(file.end(), codes.begin(), codes.end());
                const QString path = dir.filePath(QString::fromStdString(name));
                QFile out(path);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
                out.close();

                QFile in(path);
                FileFormatBMP format;
                PixelPlane plane;
                ASSERT_TRUE(Pelor::Test::loadsPlane(format, &in, plane));
                EXPECT_TRUE(format.m_warnings.isEmpty()) << format.m_warnings.join(QLatin1Char(' ')).toStdString();
                const Bytes pillow = pillowRgba(path);
                if (pillow.empty())
                    GTEST_SKIP() << "Pillow (python3-pil) is needed";
                EXPECT_EQ(planeRgba(plane), pillow);
                ++compared;
            }
    EXPECT_EQ(compared, 12);
}

Bytes sampleRgba(int w, int h, bool alpha, bool gray)
{
    Bytes b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t r = uint8_t(x * 37 + y * 11), g = uint8_t(gray ? r : x * 3 + y * 71),
                          bl = uint8_t(gray ? r : (x ^ y) * 29);
            b.insert(b.end(), {r, g, bl, uint8_t(alpha ? (x * 50 + y) % 256 : 255)});
        }
    return b;
}

struct SaveCase {
    const char* name;
    uint32_t channels;
    uint32_t bits;
    bool compress, flipped;
    int w, h;
};

class BmpSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(BmpSave, ImageMagickAndOurReaderGetThePlaneBack)
{
    Pelor::Test::coreApplication();
    const SaveCase& c = GetParam();
    const bool gray = c.channels & 0x2;
    const bool alpha = c.bits == 32;
    const Bytes source = sampleRgba(c.w, c.h, alpha, gray);
    const PixelPlane plane = planeFromRgba(c.channels, c.w, c.h, source);
    const Saved saved = saveBmp(plane, c.bits, c.compress, c.flipped, gray ? 1 : 2);
    ASSERT_TRUE(saved.ok) << saved.error.toStdString();

    // Without alpha in the file every pixel reads back opaque.
    Bytes expected = source;
    if (!alpha)
        for (size_t i = 3; i < expected.size(); i += 4)
            expected[i] = 255;

    QBuffer buffer;
    QByteArray bytes = saved.bytes;
    buffer.setBuffer(&bytes);
    FileFormatBMP format;
    PixelPlane back;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&buffer, back, profile, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
    EXPECT_EQ(planeRgba(back), expected) << c.name;

    const Bytes magick = magickDecode(saved.bytes, "bmp");
    if (magick.empty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    EXPECT_EQ(magick, expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Planes, BmpSave,
    ::testing::Values(SaveCase{"gray8", 0x2, 8, false, false, 13, 7}, SaveCase{"gray8_rle", 0x2, 8, true, false, 13, 7},
                      SaveCase{"gray8_rle_flip_ignored", 0x2, 8, true, true, 30, 5},
                      SaveCase{"gray32", 0x2002, 32, false, false, 5, 3}, SaveCase{"gray24", 0x2, 24, false, true, 5, 3},
                      SaveCase{"rgb24", 0x1C, 24, false, false, 13, 7}, SaveCase{"rgb24_flipped", 0x1C, 24, false, true, 13, 7},
                      // Rows without padding (68 x 3 bytes) over two bands of the reader.
                      SaveCase{"rgb24_unpadded", 0x1C, 24, false, false, 68, 70},
                      SaveCase{"rgb24_unpadded_flipped", 0x1C, 24, false, true, 68, 70},
                      SaveCase{"rgba32", 0x201C, 32, false, false, 13, 7}, SaveCase{"rgba32_rle_ignored", 0x201C, 32, true, true, 3, 2},
                      SaveCase{"one_by_one", 0x1C, 24, false, false, 1, 1}, SaveCase{"one_column", 0x2, 8, true, false, 1, 9},
                      SaveCase{"one_row", 0x201C, 32, false, false, 9, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpSave, HeaderOfACompressedGrayFile)
{
    Pelor::Test::coreApplication();
    const PixelPlane plane = planeFromRgba(0x2, 6, 2, sampleRgba(6, 2, false, true));
    const Saved saved = saveBmp(plane, 8, true, true, 1);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(u32(saved.bytes, 30), 1u);                       // compression RLE8
    EXPECT_EQ(u32(saved.bytes, 10), 1078u);                    // after the 256-entry gray table
    EXPECT_EQ(u32(saved.bytes, 2), uint32_t(saved.bytes.size())); // file size
    EXPECT_EQ(u32(saved.bytes, 34), uint32_t(saved.bytes.size() - 1078)); // image size
    EXPECT_EQ(int32_t(u32(saved.bytes, 22)), 2);              // bottom-up: run-length files are never top-down
    EXPECT_EQ(u32(saved.bytes, 38), 2835u);                    // 72 dots per inch
    EXPECT_EQ(u32(saved.bytes, 42), 2835u);
}

// Alpha is named by bit fields of the 124-byte header, as other writers
// name it (the fourth byte of a 40-byte header's pixel is reserved, and
// other readers took such files for opaque); without alpha kept the file
// keeps the 40-byte header and 24 bits, whatever bit count the set chose.
TEST(BmpSave, HeaderOfAFileWithAlpha)
{
    Pelor::Test::coreApplication();
    const PixelPlane plane = planeFromRgba(0x201C, 5, 3, sampleRgba(5, 3, true, false));
    const Saved saved = saveBmp(plane, 32, false, true);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(u32(saved.bytes, 14), 124u);                     // header size
    EXPECT_EQ(u32(saved.bytes, 10), 138u);                     // pixels right after it
    EXPECT_EQ(int32_t(u32(saved.bytes, 22)), -3);              // top-down
    EXPECT_EQ(u32(saved.bytes, 28) & 0xFFFF, 32u);             // bits per pixel
    EXPECT_EQ(u32(saved.bytes, 30), 3u);                       // bit fields
    EXPECT_EQ(u32(saved.bytes, 34), 5u * 3u * 4u);             // image size
    EXPECT_EQ(u32(saved.bytes, 54), 0x00FF0000u);              // red
    EXPECT_EQ(u32(saved.bytes, 58), 0x0000FF00u);              // green
    EXPECT_EQ(u32(saved.bytes, 62), 0x000000FFu);              // blue
    EXPECT_EQ(u32(saved.bytes, 66), 0xFF000000u);              // alpha
    EXPECT_EQ(u32(saved.bytes, 70), 0x73524742u);              // "sRGB"
    EXPECT_EQ(u32(saved.bytes, 122), 4u);                      // intent: pictures
    EXPECT_EQ(u32(saved.bytes, 126), 0u);                      // no profile
    EXPECT_EQ(u32(saved.bytes, 2), uint32_t(saved.bytes.size())); // file size
    EXPECT_EQ(saved.bytes.size(), 138 + 60);

    FileFormatBMP format;
    Pelor::SharedPtr<FileSaveOptionsBMP> job(new FileSaveOptionsBMP(&format, 2, -1, 7, 0, QString(), false));
    ASSERT_EQ(job->m_bitsPerPixel, 32u);
    job->SetUsedAlpha(false);
    job->m_plane = plane;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    job->m_device = &buffer;
    ASSERT_TRUE(format.Save(Pelor::Document::FileFormat::FileSaveOptionsPtr(job.get()), nullptr));
    EXPECT_EQ(u32(buffer.data(), 14), 40u);
    EXPECT_EQ(u32(buffer.data(), 28) & 0xFFFF, 24u);
    EXPECT_EQ(u32(buffer.data(), 30), 0u);
}

TEST(BmpSave, RefusesPlanesItCannotWriteBeforeWritingAnything)
{
    Pelor::Test::coreApplication();
    const Saved cmyk = saveBmp(PixelPlane(0x1E0, -1, Pelor::ISize(2, 2)), 24, false, false, 3);
    EXPECT_FALSE(cmyk.ok);
    EXPECT_EQ(cmyk.error.toStdString(), "Unsupported color space!");
    EXPECT_TRUE(cmyk.bytes.isEmpty());
    const Saved rgb8 = saveBmp(PixelPlane(0x1C, -1, Pelor::ISize(2, 2)), 8, false, false);
    EXPECT_FALSE(rgb8.ok);
    EXPECT_EQ(rgb8.error.toStdString(), "Unsupported bit depth!");
    EXPECT_TRUE(rgb8.bytes.isEmpty());
    const Saved bits16 = saveBmp(PixelPlane(0x1C, -1, Pelor::ISize(2, 2)), 16, false, false);
    EXPECT_EQ(bits16.error.toStdString(), "Unsupported bit depth!");
}

TEST(BmpSaveOptions, BitCountFollowsTheModelAndAlpha)
{
    FileFormatBMP format;
    FileSaveOptionsBMP gray(&format, 1, -1, 7, 0, QString(), false);
    EXPECT_EQ(gray.m_bitsPerPixel, 32u);
    EXPECT_TRUE(gray.m_grayPalette);
    gray.SetUsedAlpha(false);
    gray.DeriveFromModel();
    EXPECT_EQ(gray.m_bitsPerPixel, 8u);
    FileSaveOptionsBMP rgb(&format, 2, -1, 7, 0, QString(), false);
    rgb.SetUsedAlpha(false);
    rgb.DeriveFromModel();
    EXPECT_EQ(rgb.m_bitsPerPixel, 24u);
    FileSaveOptionsBMP other(&format, 0, -1, 7, 0, QString(), false);
    EXPECT_EQ(other.m_bitsPerPixel, 0u);
}

// Runs an ImageMagick tool; its standard output, or nothing without it.
QByteArray magick(const char* tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

QVariant sectionValue(const Pelor::Document::MetaData::ptr& md, const char* section, const char* name)
{
    const auto& s = md->GetSection(section);
    return s ? s->GetValue(name) : QVariant();
}

// Files convert writes with and without a density: the resolution identify
// reads back from them reaches "/STD" (per centimetre, as BMP stores it per
// metre), 72 per inch without one; size and format hint from both entry
// points, the missing-profile hint only from LoadPlane.
TEST(BmpMetaData, ResolutionSizeAndHintsAgreeWithImageMagick)
{
    Pelor::Test::coreApplication();
    QTemporaryDir dir;
    struct Case {
        QStringList density;
        int unit;
    };
    const Case cases[] = {{{QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-density"),
                            QStringLiteral("300")},
                           3},
                          {{QStringLiteral("-units"), QStringLiteral("PixelsPerCentimeter"), QStringLiteral("-density"),
                            QStringLiteral("47.5x20")},
                           3},
                          {{}, 2}};
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("meta.bmp"));
        QFile::remove(path);
        magick("convert", QStringList{QStringLiteral("-size"), QStringLiteral("7x5"), QStringLiteral("xc:red")} + c.density +
                              QStringList{QStringLiteral("BMP3:") + path});
        if (!QFile::exists(path))
            GTEST_SKIP() << "ImageMagick is not installed";
        double x = 72.0, y = 72.0;
        if (c.unit == 3) {
            const QStringList read = QString::fromLatin1(magick("identify", {QStringLiteral("-units"),
                                                                              QStringLiteral("PixelsPerCentimeter"),
                                                                              QStringLiteral("-format"),
                                                                              QStringLiteral("%x %y"), path}))
                                         .split(QLatin1Char(' '));
            ASSERT_EQ(read.size(), 2);
            x = read[0].toDouble();
            y = read[1].toDouble();
        }
        for (bool plane : {true, false}) {
            QFile file(path);
            FileFormatBMP format;
            Pelor::Document::MetaData::ptr md(new Pelor::Document::MetaData);
            PixelPlane pixels;
            Pelor::CMM::cProfile::ptr_t profile;
            ASSERT_TRUE(plane ? format.LoadPlane(&file, pixels, profile, md, nullptr, nullptr)
                              : format.LoadMetaInfo(&file, md))
                << format.m_error.toStdString();
            EXPECT_NEAR(sectionValue(md, "/STD", "XResolution").toDouble(), x, 0.006) << c.density.join(' ').toStdString();
            EXPECT_NEAR(sectionValue(md, "/STD", "YResolution").toDouble(), y, 0.006) << c.density.join(' ').toStdString();
            EXPECT_EQ(sectionValue(md, "/STD", "ResolutionUnit").toInt(), c.unit);
            EXPECT_EQ(sectionValue(md, "/STD", "Width").toUInt(), 7u);
            EXPECT_EQ(sectionValue(md, "/STD", "Height").toUInt(), 5u);
            EXPECT_EQ(sectionValue(md, "/TMP/FileHints", "FileFormat").toString().toStdString(), "BMP");
            EXPECT_EQ(sectionValue(md, "/TMP/FileHints", "MissingProfile").toBool(), plane);
        }
    }
}

// The document's resolution reaches the pixels-per-metre fields of every
// file the writer makes (it wrote the screen's 72 per inch whatever the
// document said): the nearest whole number per metre, per inch over 0.0254
// (300 per inch is 11,811, as Pillow writes it: 11,812 before, by a factor
// of 39.375 that put 1,200 per inch 6 per metre off), per centimetre times
// 100, so that 37.8 read from a file's 3780 is written as 3780; without a
// resolution, or with one of no pixel per metre, 72 per inch. ImageMagick
// reads the saved fields back per centimetre.
TEST(BmpSave, DocumentResolutionReachesEveryWrittenHeader)
{
    Pelor::Test::coreApplication();
    struct Case {
        const char* name;
        bool resolution;
        double x, y;
        int unit;
        uint32_t xPerMetre, yPerMetre;
        const char* told = nullptr; // the save's one line, else none
    };
    const Case cases[] = {
        {"per_inch_300x150", true, 300.0, 150.0, 2, 11811, 5906},
        {"per_inch_1200x96", true, 1200.0, 96.0, 2, 47244, 3780},
        // The fields are signed: past 2^31 - 1 per metre is that, not -1.
        {"per_inch_past_the_fields", true, 6e7, 6e7, 2, 2147483647, 2147483647,
         "the resolution 6e+07 x 6e+07 per inch is past the largest a BMP holds (2147483647 pixels per metre); it is "
         "saved as that"},
        {"per_centimetre_past_the_fields", true, 3e7, 20.0, 3, 2147483647, 2000,
         "the resolution 3e+07 x 20 per centimetre is past the largest a BMP holds (2147483647 pixels per metre); it "
         "is saved as that"},
        {"per_centimetre_37_8", true, 37.8, 37.8, 3, 3780, 3780},
        {"per_centimetre_47_5x20", true, 47.5, 20.0, 3, 4750, 2000},
        {"zero_keeps_the_screen", true, 0.0, 0.0, 2, 2835, 2835},
        // No unit (an aspect ratio) has no size the format can hold: the
        // screen's, not 1 and 2 per centimetre; nor has a unit of none of the three.
        {"no_unit_keeps_the_screen", true, 1.0, 2.0, 1, 2835, 2835,
         "the pixels' aspect ratio 1 : 2 (a resolution of no unit) is not kept (the BMP writer holds none without a "
         "size: the file says 72 per inch across and down)"},
        {"square_no_unit_keeps_the_screen", true, 3.0, 3.0, 1, 2835, 2835},
        {"unknown_unit_keeps_the_screen", true, 10.0, 20.0, 4, 2835, 2835},
        {"none", false, 0, 0, 0, 2835, 2835},
    };
    struct Layout {
        uint32_t channels, bits;
        bool compress;
    };
    // The 40-byte header of 24 and 8 bits (run-length too) and the
    // 124-byte one of 32 bits.
    const Layout layouts[] = {{0x1C, 24, false}, {0x2, 8, true}, {0x201C, 32, false}};
    QTemporaryDir dir;
    for (const Case& c : cases)
        for (const Layout& l : layouts) {
            Pelor::Document::MetaData::ptr md(new Pelor::Document::MetaData);
            if (c.resolution) {
                const auto& std = md->GetSectionRW("/STD");
                std->SetValue("XResolution", c.x);
                std->SetValue("YResolution", c.y);
                std->SetValue("ResolutionUnit", c.unit);
            }
            const bool gray = l.channels == 0x2;
            const PixelPlane plane = planeFromRgba(l.channels, 4, 3, sampleRgba(4, 3, l.bits == 32, gray));
            const Saved saved = saveBmp(plane, l.bits, l.compress, false, gray ? 1 : 2, md);
            ASSERT_TRUE(saved.ok) << saved.error.toStdString();
            EXPECT_EQ(u32(saved.bytes, 38), c.xPerMetre) << c.name << " " << l.bits;
            EXPECT_EQ(u32(saved.bytes, 42), c.yPerMetre) << c.name << " " << l.bits;
            EXPECT_EQ(saved.warnings, c.told ? QStringList{QLatin1String(c.told)} : QStringList()) << c.name;
            const QString path = dir.filePath(QStringLiteral("%1_%2.bmp").arg(QLatin1String(c.name)).arg(l.bits));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(saved.bytes);
            out.close();
            const QStringList read =
                QString::fromLatin1(magick("identify", {QStringLiteral("-units"), QStringLiteral("PixelsPerCentimeter"),
                                                        QStringLiteral("-precision"), QStringLiteral("15"),
                                                        QStringLiteral("-format"), QStringLiteral("%x %y"), path}))
                    .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (read.isEmpty())
                continue; // no ImageMagick
            ASSERT_EQ(read.size(), 2) << c.name;
            EXPECT_NEAR(read[0].toDouble(), c.xPerMetre / 100.0, 0.006) << c.name << " " << l.bits;
            EXPECT_NEAR(read[1].toDouble(), c.yPerMetre / 100.0, 0.006) << c.name << " " << l.bits;
        }
}

TEST(BmpMetaData, NegativeDensityMeansNoneAndNullMetadataFails)
{
    Pelor::Test::coreApplication();
    // A 2x2 24-bit file whose pixels-per-metre fields are -1 and 3937.
    QByteArray bytes(54 + 16, 0);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&](int at, uint16_t v) {
        bytes[at] = char(v & 0xFF);
        bytes[at + 1] = char(v >> 8);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    put16(26, 1);
    put16(28, 24);
    put32(38, 0xFFFFFFFFu);
    put32(42, 3937);
    QBuffer buffer(&bytes);
    FileFormatBMP format;
    Pelor::Document::MetaData::ptr md(new Pelor::Document::MetaData);
    ASSERT_TRUE(format.LoadMetaInfo(&buffer, md)) << format.m_error.toStdString();
    EXPECT_DOUBLE_EQ(sectionValue(md, "/STD", "XResolution").toDouble(), 72.0);
    EXPECT_EQ(sectionValue(md, "/STD", "ResolutionUnit").toInt(), 2);
    EXPECT_FALSE(format.LoadMetaInfo(&buffer, Pelor::Document::MetaData::ptr()));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QBuffer other(&png);
    EXPECT_FALSE(format.LoadMetaInfo(&other, md));
}

// The header's four rendering intents (LCS_GM_IMAGES 4, GRAPHICS 2,
// BUSINESS 1, ABS_COLORIMETRIC 8) as ImageMagick writes and reads them
// (-intent Perceptual, Relative, Saturation, Absolute): a file of its read
// as sRGB under ICC's intent (0, 1, 2, 3), and our save of a picture under
// that intent read by it as the intent it is.
TEST(BmpFormat, TheHeadersRenderingIntentIsTheIccIntentItNamesReadAndWritten)
{
    Pelor::Test::coreApplication();
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const Pelor::CMM::cProfile::ptr_t srgb = manager->GetProfile(QStringLiteral("*sRGB"));
    ASSERT_TRUE(srgb);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* magick;
        uint32_t header, icc;
    } intents[] = {{"Perceptual", 4, 0}, {"Relative", 2, 1}, {"Saturation", 1, 2}, {"Absolute", 8, 3}};
    for (const auto& i : intents) {
        SCOPED_TRACE(i.magick);
        const QString path = dir.filePath(QStringLiteral("%1.bmp").arg(QLatin1String(i.magick)));
        QProcess make;
        make.start(convert, {QStringLiteral("-size"), QStringLiteral("4x2"), QStringLiteral("xc:#804020"),
                             QStringLiteral("-alpha"), QStringLiteral("on"), QStringLiteral("-intent"),
                             QLatin1String(i.magick), QStringLiteral("BMP:") + path});
        ASSERT_TRUE(make.waitForFinished(30000));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        ASSERT_GE(written.size(), 14 + 124);
        ASSERT_EQ(u32(written, 14), 124u);
        ASSERT_EQ(u32(written, 14 + 108), i.header);
        Loaded loaded;
        loadBytes(written, loaded);
        ASSERT_TRUE(loaded.ok) << loaded.format.m_error.toStdString();
        ASSERT_TRUE(loaded.profile);
        EXPECT_EQ(loaded.profile->renderingIntent, i.icc);
        EXPECT_TRUE(Pelor::CMM::SameColors(*loaded.profile, *srgb));
        // Our save of the picture read, under its intent.
        PixelPlane plane = loaded.plane;
        plane.setProfile(loaded.profile);
        const Saved saved = saveBmp(plane, 32, false, false);
        ASSERT_TRUE(saved.ok) << saved.error.toStdString();
        ASSERT_GE(saved.bytes.size(), 14 + 124);
        EXPECT_EQ(u32(saved.bytes, 14 + 108), i.header);
        const QString ours = dir.filePath(QStringLiteral("ours.bmp"));
        QFile out(ours);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(saved.bytes);
        out.close();
        QProcess identify;
        identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[rendering-intent]"),
                                                    ours});
        ASSERT_TRUE(identify.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), QLatin1String(i.magick));
    }
}

} // namespace

} // namespace BmpFormatTestFile
