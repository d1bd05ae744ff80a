// The TGA format against ImageMagick: raw and run-length true-colour,
// gray and colour-mapped files convert writes decode to convert's decode,
// in both row orders; hand-built files (16-bit pixels mirrored right to
// left, gray with alpha, 16 and 32-bit map entries, an index past the map,
// a map beside true colour) decode as their layout says. The probe refuses
// what is not a TGA header; damaged files fail or, cut inside the last
// row, load with the missing pixels zero. The writer's bytes match the
// documented files, and what it writes reads back in convert and here.

#include "fileformat/tga/FileFormatTGA.h"
#include "fileformat/core/FileSaveOptionsTGA.h"
#include "fileformat/tga/TgaFileStruct.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/raster/RasterTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace TgaFormatTestFile {

namespace {

using Pelor::DataStorage::PixelPlane;
using Pelor::Document::FileFormat::FileFormatTGA;
using Pelor::Document::FileFormat::FileSaveOptionsTGA;
using Pelor::Document::FileFormat::ImageInfo;
using Pelor::Document::FileFormat::TgaFileStruct;
using namespace Pelor::Test::Raster;
using Bytes = std::vector<uint8_t>;

struct Loaded {
    bool ok = false;
    PixelPlane plane;
    QString error;
    QStringList warnings; // what the load read with damage
};

Loaded load(QByteArray data)
{
    QBuffer buffer(&data);
    FileFormatTGA format;
    Loaded out;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    out.ok = format.LoadPlane(&buffer, out.plane, profile, noMetadata, nullptr, nullptr);
    out.error = format.m_error;
    out.warnings = format.m_warnings;
    return out;
}

struct LoadCase {
    const char* file;
    uint32_t channels;
    const char* damage = ""; // what the load tells
};

class TgaLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(TgaLoad, MatchesTheReferenceDecode)
{
    Pelor::Test::coreApplication();
    const Loaded loaded = load(fixture(GetParam().file));
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_EQ(loaded.warnings.join(QLatin1Char('\n')).toStdString(), GetParam().damage);
    EXPECT_EQ(loaded.plane.presentChannels(0x7FFFFFFE).bits(), GetParam().channels);
    EXPECT_EQ(planeRgba(loaded.plane), bytesOf(fixture(std::string(GetParam().file) + ".rgba"))) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, TgaLoad,
    ::testing::Values(LoadCase{"tga24.tga", 0x201C}, LoadCase{"tga24-topleft.tga", 0x201C},
                      LoadCase{"tga32.tga", 0x201C}, LoadCase{"tga32-rle.tga", 0x201C},
                      LoadCase{"tga24-rle.tga", 0x201C}, LoadCase{"tga-gray.tga", 0x2002},
                      LoadCase{"tga-gray-rle.tga", 0x2002}, LoadCase{"tga-mapped.tga", 0x201C},
                      LoadCase{"tga-mapped-rle.tga", 0x201C}, LoadCase{"tga16-rtl-top.tga", 0x201C},
                      LoadCase{"tga-gray16-rle.tga", 0x2002},
                      // Its third pixel's index 2 lies past the map of 2 entries.
                      LoadCase{"tga-map16.tga", 0x201C,
                               "1 pixel holds a colour-map index outside the map's entries 0 to 1; black"},
                      LoadCase{"tga-map32.tga", 0x201C}, LoadCase{"tga24-with-map.tga", 0x201C},
                      LoadCase{"tga32-zero-alpha.tga", 0x201C},
                      // Run-length packets that cross the ends of rows.
                      LoadCase{"tga-gray-rle-crossing.tga", 0x2002}, LoadCase{"tga24-rle-crossing.tga", 0x201C}),
    [](const auto& info) { return Pelor::Test::caseNameOf(info.param.file); });

TEST(TgaLoad, ShortLastRowLoadsWithTheMissingPixelsZero)
{
    Pelor::Test::coreApplication();
    const Loaded loaded = load(fixture("damaged-last-row.tga"));
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    // The repair is reported: the load was one with damage.
    ASSERT_EQ(loaded.warnings.size(), 1);
    EXPECT_TRUE(loaded.warnings[0].contains("last row")) << loaded.warnings[0].toStdString();
    Bytes expected = bytesOf(fixture("tga24-topleft.tga.rgba"));
    // The file is top-down: its last row is the bottom one; 6 bytes are
    // missing, the last two pixels.
    const size_t bottom = size_t(6 * 13 * 4);
    for (int x = 11; x < 13; ++x)
        for (int c = 0; c < 3; ++c)
            expected[bottom + size_t(4 * x + c)] = 0;
    EXPECT_EQ(planeRgba(loaded.plane), expected);
}

TEST(TgaLoad, RunLengthDataCutInsideTheLastRowLoadsWithZeros)
{
    Pelor::Test::coreApplication();
    const Loaded loaded = load(fixture("damaged-rle.tga"));
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_EQ(loaded.warnings.size(), 1);
    const Bytes rgba = planeRgba(loaded.plane);
    EXPECT_EQ(Bytes(rgba.begin() + 16, rgba.end()),
              Bytes({3, 2, 1, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(TgaLoad, DamagedFilesFail)
{
    Pelor::Test::coreApplication();
    // 13 x 7 pixels of 24 bits in 212 bytes: the first 6 rows need 234
    // bytes after the 18-byte header.
    Loaded rows = load(fixture("damaged-rows.tga"));
    EXPECT_FALSE(rows.ok);
    EXPECT_EQ(rows.error.toStdString(), "Read error! (the 13 x 7 pixels need at least 235 bytes of raw pixel data "
                                        "from byte 18; the file holds 194 there)");
    // "GIF8": its second byte, 'I', is no colour-map type.
    Loaded other = load(fixture("not-a-tga.tga"));
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.error.toStdString(), "Bad File Format (the colour-map type 73 at byte 1 is neither 0 nor 1)");
}

TEST(TgaLoad, OnePixelWithoutFooterLoads)
{
    Pelor::Test::coreApplication();
    QByteArray data(18, '\0');
    data[2] = 2;
    data[12] = 1;
    data[14] = 1;
    data[16] = 24;
    data.append("\x01\x02\x03", 3);
    const Loaded loaded = load(data);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_EQ(planeRgba(loaded.plane), Bytes({3, 2, 1, 255}));
}

// An 18-byte header with the given fields, followed by `tail` zero bytes.
QByteArray header(int type, int mapType, int mapLength, int entry, int width, int height, int depth, int tail,
                   int idLength = 0)
{
    QByteArray h(18, '\0');
    h[0] = char(idLength);
    h[1] = char(mapType);
    h[2] = char(type);
    h[5] = char(mapLength & 0xFF);
    h[6] = char(mapLength >> 8);
    h[7] = char(entry);
    h[12] = char(width & 0xFF);
    h[13] = char(width >> 8);
    h[14] = char(height & 0xFF);
    h[15] = char(height >> 8);
    h[16] = char(depth);
    return h + QByteArray(tail, '\0');
}

struct ProbeCase {
    const char* name;
    QByteArray data;
    bool accepted;
    // What the refusal names, after "Bad File Format ".
    const char* cause = "";
};

class TgaProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(TgaProbe, AcceptsOnlyTgaHeaders)
{
    QByteArray data = GetParam().data;
    QBuffer buffer(&data);
    FileFormatTGA format;
    EXPECT_EQ(format.Probe(&buffer), GetParam().accepted) << GetParam().name;
    EXPECT_EQ(buffer.pos(), 0);
    if (!GetParam().accepted) {
        EXPECT_EQ(format.m_error.toStdString(), std::string("Bad File Format (") + GetParam().cause + ")");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, TgaProbe,
    ::testing::Values(ProbeCase{"true colour", header(2, 0, 0, 0, 4, 4, 24, 48), true},
                      ProbeCase{"gray rle", header(11, 0, 0, 0, 4, 4, 8, 4), true},
                      ProbeCase{"mapped", header(1, 1, 2, 24, 2, 2, 8, 6 + 4), true},
                      ProbeCase{"type 0", header(0, 0, 0, 0, 4, 4, 24, 48), false,
                                "the image type 0 at byte 2 is none of 1, 2, 3, 9, 10 and 11"},
                      ProbeCase{"type 4", header(4, 0, 0, 0, 4, 4, 24, 48), false,
                                "the image type 4 at byte 2 is none of 1, 2, 3, 9, 10 and 11"},
                      ProbeCase{"map type 2", header(2, 2, 0, 0, 4, 4, 24, 48), false,
                                "the colour-map type 2 at byte 1 is neither 0 nor 1"},
                      ProbeCase{"depth 12", header(2, 0, 0, 0, 4, 4, 12, 48), false,
                                "a pixel depth of 12 bits (byte 16) in an image of type 2, which takes 15, 16, 24 "
                                "or 32"},
                      ProbeCase{"gray depth 24", header(3, 0, 0, 0, 4, 4, 24, 48), false,
                                "a pixel depth of 24 bits (byte 16) in an image of type 3, which takes 8 or 16"},
                      ProbeCase{"width 0", header(2, 0, 0, 0, 0, 4, 24, 48), false, "a size of 0 x 4 pixels"},
                      ProbeCase{"mapped without map", header(1, 0, 0, 0, 2, 2, 8, 4), false,
                                "a colour-mapped image (type 1) without a colour map"},
                      ProbeCase{"mapped with 16-bit indices", header(1, 1, 2, 24, 2, 2, 16, 20), false,
                                "a pixel depth of 16 bits (byte 16) in an image of type 1, which takes 8"},
                      ProbeCase{"map past the end", header(1, 1, 300, 24, 2, 2, 8, 20), false,
                                "the header, an image ID of 0 bytes and a colour map of 900 bytes leave no pixel "
                                "data in the file's 38 bytes"},
                      ProbeCase{"ID past the end", header(2, 0, 0, 0, 1, 1, 24, 3, 200), false,
                                "the header, an image ID of 200 bytes and a colour map of 0 bytes leave no pixel "
                                "data in the file's 21 bytes"},
                      ProbeCase{"header only", header(2, 0, 0, 0, 1, 1, 24, 0), false,
                                "the header, an image ID of 0 bytes and a colour map of 0 bytes leave no pixel "
                                "data in the file's 18 bytes"},
                      ProbeCase{"short", QByteArray(10, '\0'), false,
                                "the file of 10 bytes is shorter than the 18-byte header"},
                      ProbeCase{"gif", QByteArray("GIF89a") + QByteArray(40, '\0'), false,
                                "the colour-map type 73 at byte 1 is neither 0 nor 1"}));

// TGA alpha as the descriptor and the extension area declare it, against
// Pillow's decode: a 32-bit pixel's fourth byte is its alpha whatever the
// descriptor's alpha bits say (0 or 8) and whatever the extension area's
// attribute type (0 no alpha, 2 undefined but kept, 3 alpha, 4
// premultiplied): the reader reads nothing past the pixels, as Pillow
// reads nothing of it; raw and run-length, from the bottom and from the
// top. A 16-bit pixel's top bit is no alpha, also where the descriptor
// gives it one alpha bit, as Pillow draws it. Alpha 0, 1, 127, 254 and 255
// stand under strong colours.
TEST(TgaAlpha, TheFourthByteIsAlphaWhateverTheDescriptorAndExtensionAreaSay)
{
    Pelor::Test::coreApplication();
    constexpr int kW = kAlphaSampleCount, kH = 2;
    const auto& alphas = kSampleAlphas;
    const auto& colours = kSampleColours;
    struct Case {
        const char* what;
        int depth;
        int alphaBits;
        bool runLength;
        bool topDown;
        int attributeType; // the extension area's; -1: no extension area
    };
    const Case cases[] = {
        {"32 bits, 8 alpha bits", 32, 8, false, false, -1},
        {"32 bits, no alpha bits", 32, 0, false, false, -1},
        {"32 bits, 8 alpha bits, run-length from the top", 32, 8, true, true, -1},
        {"32 bits, attribute type 0", 32, 8, false, false, 0},
        {"32 bits, attribute type 2", 32, 8, false, false, 2},
        {"32 bits, attribute type 3", 32, 8, false, false, 3},
        {"32 bits, attribute type 4", 32, 8, false, false, 4},
        {"16 bits, one alpha bit", 16, 1, false, false, -1},
        {"16 bits, one alpha bit, run-length", 16, 1, true, false, 3},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto put = [](QByteArray& b, uint32_t v, int n) {
            for (int k = 0; k < n; ++k)
                b.append(char((v >> (8 * k)) & 0xFF));
        };
        const auto pixel = [&](int x) {
            QByteArray px;
            if (c.depth == 32) {
                px.append(char(colours[x][2])).append(char(colours[x][1])).append(char(colours[x][0]));
                px.append(char(alphas[x]));
            } else {
                put(px, uint32_t(alphas[x] >= 128) << 15 | uint32_t(colours[x][0] >> 3) << 10 |
                            uint32_t(colours[x][1] >> 3) << 5 | uint32_t(colours[x][2] >> 3),
                    2);
            }
            return px;
        };
        QByteArray data;
        data.append(char(0)).append(char(0)).append(char(c.runLength ? 10 : 2));
        put(data, 0, 5); // no colour map
        put(data, 0, 4); // origin
        put(data, kW, 2);
        put(data, kH, 2);
        data.append(char(c.depth)).append(char(c.alphaBits | (c.topDown ? 0x20 : 0)));
        for (int r = 0; r < kH; ++r) {
            // One raw packet of the row's pixels where run-length.
            if (c.runLength)
                data.append(char(kW - 1));
            for (int x = 0; x < kW; ++x)
                data += pixel(x);
        }
        if (c.attributeType >= 0) {
            const uint32_t at = uint32_t(data.size());
            QByteArray extension(495, '\0');
            extension[0] = char(495 & 0xFF);
            extension[1] = char(495 >> 8);
            extension[494] = char(c.attributeType);
            data += extension;
            put(data, at, 4);
            put(data, 0, 4);
            data += QByteArray("TRUEVISION-XFILE.", 17) + QByteArray(1, '\0');
        }
        const Loaded loaded = load(data);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty());
        const Bytes ours = planeRgba(loaded.plane);
        ASSERT_EQ(ours.size(), size_t(kW * kH * 4));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* px = ours.data() + 4 * (y * kW + x);
                EXPECT_EQ(int(px[3]), c.depth == 32 ? alphas[x] : 255) << "pixel " << x << ", " << y;
                for (int k = 0; k < 3; ++k)
                    // Five bits a colour, widened by repeating their top bits.
                    EXPECT_EQ(int(px[k]), c.depth == 32 ? colours[x][k]
                                                        : (colours[x][k] >> 3 << 3) | (colours[x][k] >> 5))
                        << "pixel " << x << ", " << y;
            }
        const QString path = dir.filePath(QStringLiteral("alpha.tga"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
        file.close();
        const Bytes pillow = pillowRgba(path);
        if (pillow.empty())
            GTEST_SKIP() << "Pillow (python3-pil) is needed";
        ASSERT_EQ(pillow.size(), ours.size());
        // Pillow widens five bits by scaling (x x 255 / 31), a level apart.
        for (size_t i = 0; i < ours.size(); ++i)
            EXPECT_NEAR(int(ours[i]), int(pillow[i]), c.depth == 16 && i % 4 != 3 ? 1 : 0) << "sample " << i;
    }
}

TEST(TgaFormat, ReductionFactorRule)
{
    EXPECT_EQ(TgaFileStruct::ReductionFactor(4000, 3000, 512), 4u);
    EXPECT_EQ(TgaFileStruct::ReductionFactor(1023, 1023, 512), 1u);
    EXPECT_EQ(TgaFileStruct::ReductionFactor(1024, 1024, 512), 2u);
    EXPECT_EQ(TgaFileStruct::ReductionFactor(8192, 8192, 512), 8u);
}

TEST(TgaLoad, ReducedReadsKeepEveryFthPixelOfTheFileRows)
{
    Pelor::Test::coreApplication();
    for (const char* name : {"tga24.tga", "tga32-rle.tga", "tga24-topleft.tga", "tga-gray-rle.tga"}) {
        const Bytes full = bytesOf(fixture(std::string(name) + ".rgba"));
        const int w = 13, h = 7;
        for (unsigned f : {2u, 4u, 8u}) {
            QByteArray data = fixture(name);
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            TgaFileStruct file(&buffer);
            file.ReadHeader();
            PixelPlane plane;
            file.ReadRowsSubsampled(plane, f, nullptr);
            const int ow = int((w + f - 1) / f), oh = int((h + f - 1) / f);
            ASSERT_EQ(plane.size(), Pelor::ISize(ow, oh));
            Bytes expected(size_t(ow * oh * 4), 0);
            for (int k = 0; k < oh; ++k) {
                const int fileRow = k * int(f);
                const int sourceY = file.m_topToBottom ? fileRow : h - 1 - fileRow;
                const int outY = file.m_topToBottom ? k : oh - 1 - k;
                for (int x = 0; x < ow; ++x)
                    for (int c = 0; c < 4; ++c)
                        expected[size_t((outY * ow + x) * 4 + c)] = full[size_t((sourceY * w + x * int(f)) * 4 + c)];
            }
            EXPECT_EQ(planeRgba(plane), expected) << name << " factor " << f;
        }
    }
}

TEST(TgaFormat, ImageInformation)
{
    QFile file(fixturePath("tga32.tga"));
    FileFormatTGA format;
    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&file, info));
    EXPECT_EQ(info.width, 13);
    EXPECT_EQ(info.height, 7);
    EXPECT_EQ(info.bitsPerSample, 8);
    EXPECT_EQ(info.channels, 4);
    EXPECT_EQ(info.colorModel, 2);
    EXPECT_EQ(format.GetThumbnailSizes(&file), QList<Pelor::ISize>{Pelor::ISize(13, 7)});
}

TEST(TgaFormat, ThumbnailOfALargeRunLengthFile)
{
    Pelor::Test::coreApplication();
    QFile file(fixturePath("tga32-rle.tga"));
    FileFormatTGA format;
    QImage image;
    ASSERT_TRUE(format.LoadThumbnail(&file, image, 4, nullptr)) << format.m_error.toStdString();
    EXPECT_LE(std::max(image.width(), image.height()), 4);
}

// ----- writing -----

QByteArray saveTga(const PixelPlane& plane, bool alpha, bool compress, bool flipped, bool packed,
                   bool* ok = nullptr, QString* error = nullptr)
{
    FileFormatTGA format;
    Pelor::SharedPtr<FileSaveOptionsTGA> job(new FileSaveOptionsTGA(&format, 2, -1, 7, 0, QString(), false));
    job->SetUsedAlpha(alpha);
    job->m_compress = compress;
    job->m_flipped = flipped;
    job->m_packed = packed;
    job->m_plane = plane;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    job->m_device = &buffer;
    const bool saved = format.Save(Pelor::Document::FileFormat::FileSaveOptionsPtr(job.get()), nullptr);
    if (ok)
        *ok = saved;
    if (error)
        *error = format.m_error;
    return buffer.data();
}

QByteArray footer() { return QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18); }

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

TEST(TgaSave, DocumentedTwoByTwoFiles)
{
    Pelor::Test::coreApplication();
    // Top row red, green; bottom row blue, white; alpha 10, 20, 30, 40.
    const Bytes rgba = {255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 30, 255, 255, 255, 40};
    const PixelPlane plane = planeFromRgba(0x201C, 2, 2, rgba);

    const QByteArray plain = saveTga(plane, true, false, false, false);
    EXPECT_EQ(plain, hex("000002000000000000000000020002002008") + hex("ff00001effffff28") +
                         hex("0000ff0a00ff0014") + footer());
    EXPECT_EQ(plain.size(), 60);

    const QByteArray flipped = saveTga(plane, true, false, true, false);
    EXPECT_EQ(flipped, hex("000002000000000000000200020002002028") + hex("0000ff0a00ff0014") +
                           hex("ff00001effffff28") + footer());

    const QByteArray opaque = saveTga(plane, false, false, false, false);
    EXPECT_EQ(opaque, hex("000002000000000000000000020002001800") + hex("ff0000ffffff") + hex("0000ff00ff00") +
                          footer());

    const QByteArray packed = saveTga(plane, false, false, false, true);
    EXPECT_EQ(packed, hex("000002000000000000000000020002001000") + hex("1f00ff7f") + hex("007ce003") + footer());
}

TEST(TgaSave, GrayFilesAndRunLengthPackets)
{
    Pelor::Test::coreApplication();
    const PixelPlane gray = planeFromRgba(0x2002, 2, 1, {7, 0, 0, 9, 8, 0, 0, 10});
    EXPECT_EQ(saveTga(gray, false, false, false, false), hex("000003000000000000000000020001000800") + hex("0708") + footer());
    EXPECT_EQ(saveTga(gray, true, false, false, false),
              hex("000003000000000000000000020001001008") + hex("0709080a") + footer());

    Bytes row;
    for (int i = 0; i < 200; ++i)
        row.insert(row.end(), {1, 2, 3, 255});
    const PixelPlane wide = planeFromRgba(0x1C, 200, 1, row);
    const QByteArray rle = saveTga(wide, false, true, false, false);
    EXPECT_EQ(rle, hex("00000a000000000000000000c80001001800") + hex("ff030201c7030201") + footer());
    EXPECT_EQ(uint8_t(saveTga(gray, false, true, false, false)[2]), 11);
}

TEST(TgaSave, RefusesWhatTheFormatCannotHold)
{
    Pelor::Test::coreApplication();
    bool ok = true;
    QString error;
    const QByteArray cmyk = saveTga(PixelPlane(0x1E0, -1, Pelor::ISize(2, 2)), false, false, false, false, &ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.toStdString(), "Unsupported color space!");
    EXPECT_TRUE(cmyk.isEmpty());
    saveTga(PixelPlane(0x1C, -1, Pelor::ISize(70000, 1)), false, false, false, false, &ok, &error);
    EXPECT_FALSE(ok);
}

Bytes magickDecode(const QByteArray& bytes)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        return {};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.tga"));
    QSaveFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    out.commit();
    QProcess process;
    process.start(convert, {path, QStringLiteral("-auto-orient"), QStringLiteral("-depth"), QStringLiteral("8"),
                            QStringLiteral("rgba:-")});
    process.waitForFinished(30000);
    return bytesOf(process.readAllStandardOutput());
}

// Colour-mapped files whose map starts at an entry other than 0 (the shared
// fault files; tga_cmap_origin_39.tga is from the image-rs tests, MIT,
// tests/data/faults/LICENSE-image-rs-MIT.txt): the pixels as Pillow and
// ImageMagick agree on them. They were read as if the map started at 0
// (wrong colours and transparent black, 0.51 RMSE; black).
TEST(TgaLoad, ColourMapsThatStartPastEntryZeroReadAsPillowAndImageMagickReadThem)
{
    Pelor::Test::coreApplication();
    for (const char* name : {"tga_cmap_origin_39.tga", "tga_cmap_first_entry_2.tga", "tga_cmap_first_entry_0.tga"}) {
        SCOPED_TRACE(name);
        const QString path = faultPath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Loaded loaded = load(file.readAll());
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.warnings.isEmpty());
        const Bytes ours = planeRgba(loaded.plane);
        const Bytes pillow = pillowRgba(path);
        if (pillow.empty())
            GTEST_SKIP() << "Pillow (python3-pil) is needed";
        EXPECT_EQ(ours, pillow);
        QFile again(path);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        const Bytes magick = magickDecode(again.readAll());
        if (!magick.empty()) {
            EXPECT_EQ(ours, magick);
        }
    }
    // Indexes before the map's first entry have no colour stored: opaque
    // black, as both readers give them (the map of tga_cmap_first_entry_2.tga
    // starts at 2; its first row is made to use 0 and 1).
    QFile file(faultPath("tga_cmap_first_entry_2.tga"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    bytes[24] = 0;
    bytes[25] = 1;
    const Loaded below = load(bytes);
    ASSERT_TRUE(below.ok) << below.error.toStdString();
    const Bytes rgba = planeRgba(below.plane);
    EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 8), Bytes({0, 0, 0, 255, 0, 0, 0, 255}));
}

// Whether an outside reader (Pillow through Debian's python3, ImageMagick's
// convert) refuses the file; false when it reads it or is not there.
bool refusedOutside(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitCode() != 0 &&
           !process.readAllStandardError().contains("No module named");
}

// Colour-map indexes outside the map (the shared file's map starts at entry
// 65535, so every 8-bit index lies before it) are black and told as damage;
// Pillow and ImageMagick refuse the file. Run-length data cut short (Pillow's
// la.tga, cut) are refused naming where they end, as Pillow and ImageMagick
// refuse them; both were a bare "Read error!" or black with exit 0.
TEST(TgaLoad, IndexesOutsideTheMapAndCutRunsAreToldNamingTheCause)
{
    Pelor::Test::coreApplication();
    const struct {
        const char* name;
        const char* error;
        const char* damage;
    } cases[] = {
        {"tga_cmap_first_65535.tga", "",
         "851 pixels hold colour-map indexes outside the map's entries 65,535 to 65,598; black"},
        {"tga_la_rle_cut_bare.tga", "Read error! (the pixel data end at byte 2,770, inside row 22 of 64)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(faultPath(c.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Loaded loaded = load(file.readAll());
        EXPECT_EQ(loaded.ok, !*c.error);
        EXPECT_EQ((loaded.ok ? QString() : loaded.error).toStdString(), c.error);
        EXPECT_EQ(loaded.warnings.join(QLatin1Char('\n')).toStdString(), c.damage);
        if (loaded.ok) {
            const Bytes rgba = planeRgba(loaded.plane);
            for (size_t i = 0; i < rgba.size(); i += 4)
                ASSERT_EQ(Bytes(rgba.begin() + long(i), rgba.begin() + long(i) + 4), Bytes({0, 0, 0, 255})) << i / 4;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
            continue;
        EXPECT_TRUE(refusedOutside(QStringLiteral("convert"),
                                   {faultPath(c.name), QStringLiteral("-depth"), QStringLiteral("8"),
                                    QStringLiteral("rgba:/dev/null")}));
        EXPECT_TRUE(refusedOutside(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral("-c"),
                                    QStringLiteral("import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).load()"),
                                    faultPath(c.name)}));
    }
}

// A size past the picture limits is told in the limit's words (the probe
// takes the header; the read refuses the size).
TEST(TgaLoad, SizesPastTheLimitsAreToldInTheLimitSentence)
{
    Pelor::Test::coreApplication();
    const Loaded loaded = load(header(2, 0, 0, 0, 65535, 65535, 24, 64));
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.error.toStdString(), "The image of 65,535 \u00d7 65,535 pixels is larger than the program opens: at "
                                          "most 300,000 pixels a side and 1,073,741,824 pixels (1,024 megapixels) in all.");
}

// Run-length files whose packets run on over the whole last row, so that
// the data end with the packets of the rows before it: ImageMagick reads
// them (the judge below); they were refused as "Read error!", a byte short.
// The last row is the one case that needs a byte of its own.
struct RunOnCase {
    const char* name;
    int type, width, height, depth;
    QByteArray map;     // 24-bit entries, blue green red
    QByteArray packets; // the pixel data
    const char* refusal = "";
};

class TgaRunOn : public ::testing::TestWithParam<RunOnCase> {};

TEST_P(TgaRunOn, PacketsThatCoverTheLastRowReadAsImageMagickReadsThem)
{
    Pelor::Test::coreApplication();
    const RunOnCase& c = GetParam();
    QByteArray data = header(c.type, c.map.isEmpty() ? 0 : 1, c.map.size() / 3, c.map.isEmpty() ? 0 : 24, c.width,
                             c.height, c.depth, 0);
    data[17] = char(0x20); // rows from the top, which ImageMagick 6 reads as stored
    data += c.map + c.packets;
    const Loaded loaded = load(data);
    if (*c.refusal) {
        EXPECT_FALSE(loaded.ok) << c.name;
        EXPECT_EQ(loaded.error.toStdString(), c.refusal);
        return;
    }
    ASSERT_TRUE(loaded.ok) << c.name << ": " << loaded.error.toStdString();
    EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    const Bytes magick = magickDecode(data);
    if (magick.empty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    EXPECT_EQ(planeRgba(loaded.plane), magick) << c.name;
}

// A run packet of n pixels: 0x80 + n - 1 and the pixel's bytes.
QByteArray run(int n, QByteArray pixel) { return char(0x80 + n - 1) + pixel; }

INSTANTIATE_TEST_SUITE_P(
    Packets, TgaRunOn,
    ::testing::Values(RunOnCase{"rgb24_one_run", 10, 4, 2, 24, {}, run(8, QByteArray("\x1E\x14\x0A", 3))},
                      RunOnCase{"gray8_one_run", 11, 64, 2, 8, {}, run(128, QByteArray("\x4D", 1))},
                      RunOnCase{"mapped_one_run", 9, 4, 2, 8, QByteArray("\xFF\x00\x00\x00\xFF\x00", 6),
                                run(8, QByteArray("\x01", 1))},
                      RunOnCase{"rgba32_two_runs", 10, 20, 8, 32, {},
                                run(100, QByteArray("\x10\x20\x30\xFF", 4)) +
                                    run(60, QByteArray("\x90\x80\x70\x40", 4))},
                      RunOnCase{"rgb24_rows_and_a_run_over_row_ends", 10, 3, 3, 24, {},
                                QByteArray("\x01\x01\x02\x03\x04\x05\x06", 7) +
                                    run(7, QByteArray("\x07\x08\x09", 3))},
                      RunOnCase{"rgb16_last_row_without_data", 10, 128, 2, 16, {},
                                run(128, QByteArray("\x1F\x7C", 2)),
                                "Read error! (the 128 x 2 pixels need at least 4 bytes of run-length pixel data "
                                "from byte 18; the file holds 3 there)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundCase {
    const char* name;
    uint32_t channels;
    bool alpha, compress, flipped, packed;
    int w, h;
    bool magick; // convert reads 16-bit gray with alpha its own way
};

class TgaRoundTrip : public ::testing::TestWithParam<RoundCase> {};

TEST_P(TgaRoundTrip, ImageMagickAndOurReaderGetThePlaneBack)
{
    Pelor::Test::coreApplication();
    const RoundCase& c = GetParam();
    const bool gray = c.channels & 0x2;
    Bytes source;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const uint8_t r = uint8_t(x * 37 + y * 11 + (x > 5 ? 0 : 100));
            source.insert(source.end(), {r, uint8_t(gray ? r : x * 3 + y * 71), uint8_t(gray ? r : (x ^ y) * 29),
                                         uint8_t(c.alpha ? (x * 50 + y) % 256 : 255)});
        }
    const PixelPlane plane = planeFromRgba(c.channels, c.w, c.h, source);
    bool ok = false;
    QString error;
    const QByteArray bytes = saveTga(plane, c.alpha, c.compress, c.flipped, c.packed, &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    Bytes expected = source;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (i % 4 == 3 && !c.alpha)
            expected[i] = 255;
        else if (i % 4 != 3 && c.packed && !c.alpha)
            expected[i] = uint8_t((expected[i] & 0xF8) | (expected[i] >> 5));
    }
    const Loaded back = load(bytes);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(planeRgba(back.plane), expected) << c.name;
    if (!c.magick)
        return;
    const Bytes magick = magickDecode(bytes);
    if (magick.empty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    // convert widens 5-bit channels by rounding, one step from repeating bits.
    ASSERT_EQ(magick.size(), expected.size()) << c.name;
    for (size_t i = 0; i < magick.size(); ++i)
        ASSERT_LE(std::abs(int(magick[i]) - int(expected[i])), c.packed ? 1 : 0) << c.name << " byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Planes, TgaRoundTrip,
    ::testing::Values(RoundCase{"rgba32", 0x201C, true, false, false, false, 13, 7, true},
                      RoundCase{"rgba32_rle_flipped", 0x201C, true, true, true, false, 13, 7, true},
                      RoundCase{"rgb24", 0x1C, false, false, false, false, 13, 7, true},
                      RoundCase{"rgb24_rle", 0x1C, false, true, false, false, 40, 3, true},
                      RoundCase{"rgb16_packed", 0x1C, false, false, false, true, 13, 7, true},
                      RoundCase{"rgb16_packed_rle", 0x1C, false, true, true, true, 13, 7, true},
                      RoundCase{"gray8", 0x2, false, false, false, false, 13, 7, true},
                      RoundCase{"gray8_rle", 0x2, false, true, true, false, 13, 7, true},
                      RoundCase{"gray16", 0x2002, true, false, false, false, 13, 7, false},
                      RoundCase{"gray16_rle", 0x2002, true, true, false, false, 13, 7, false},
                      RoundCase{"one_by_one", 0x201C, true, true, false, false, 1, 1, true},
                      RoundCase{"one_column", 0x1C, false, true, false, false, 1, 9, true},
                      RoundCase{"one_row", 0x2, false, false, true, false, 9, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace TgaFormatTestFile
