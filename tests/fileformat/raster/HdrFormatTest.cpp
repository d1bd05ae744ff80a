// The Radiance format: the RGBE pixel rule both ways (the documented
// pixels and a sweep against the formula in double precision), header
// lines, every resolution-line orientation against pictures stored in the
// standard order, the codec choice, ImageMagick's run-length files decoded
// to their flat data, our files decoded by ImageMagick, the normalisation
// of the documented two-value picture, previews as reduced copies of the
// full read, and damaged files.

#include "datastorage/planes/PlaneTransfer.h"
#include "document/core/MetaData.h"
#include "fileformat/codecs/RadianceRleCodecs.h"
#include "fileformat/hdr/FileFormatHDR.h"
#include "fileformat/core/FileSaveOptionsHDR.h"
#include "fileformat/hdr/HdrCorrection.h"
#include "fileformat/hdr/HdrFileStruct.h"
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

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace HdrFormatTestFile {

namespace {

using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::FileFormat::ContainerNode;
using Pelor::Document::FileFormat::FileFormatHDR;
using Pelor::Document::FileFormat::FileSaveOptionsHDR;
using Pelor::Document::FileFormat::HdrCorrection;
using Pelor::Document::FileFormat::HdrFileStruct;
using namespace Pelor::Test::Raster;
using Bytes = std::vector<uint8_t>;
namespace Id = Pelor::DataStorage::ChannelId;

std::vector<float> planeFloats(const PixelPlane& plane)
{
    std::vector<float> out(size_t(plane.size().width()) * size_t(plane.size().height()) * 4);
    Pelor::DataStorage::getData(plane, plane.rect(), out.data(), unsigned(plane.size().width() * 16),
                                PixelFormat({Id::Red, Id::Green, Id::Blue, Id::Alpha}, -3));
    return out;
}

struct Loaded {
    bool ok = false;
    PixelPlane plane;
    QString error;
    Pelor::CMM::cProfile::ptr_t profile;
};

Loaded load(QByteArray data)
{
    QBuffer buffer(&data);
    FileFormatHDR format;
    Loaded out;
    Pelor::Document::MetaData::ptr noMetadata;
    out.ok = format.LoadPlane(&buffer, out.plane, out.profile, noMetadata, nullptr, nullptr);
    out.error = format.m_error;
    return out;
}

QByteArray file(const QByteArray& resolution, const Bytes& pixels, const QByteArray& header = "FORMAT=32-bit_rle_rgbe\n")
{
    return "#?RADIANCE\n" + header + "\n" + resolution + "\n" +
           QByteArray(reinterpret_cast<const char*>(pixels.data()), int(pixels.size()));
}

TEST(HdrPixel, DocumentedPixels)
{
    uint8_t rgbe[4];
    const float a[3] = {1.0f, 0.5f, 0.25f};
    HdrFileStruct::EncodePixel(a, rgbe);
    EXPECT_EQ(Bytes(rgbe, rgbe + 4), Bytes({127, 63, 31, 129}));
    float back[3];
    HdrFileStruct::DecodePixel(rgbe, back);
    EXPECT_EQ(back[0], 0.99609375f);
    EXPECT_EQ(back[1], 0.49609375f);
    EXPECT_EQ(back[2], 0.24609375f);
    const float b[3] = {0.75f, 0.0f, 0.1f};
    HdrFileStruct::EncodePixel(b, rgbe);
    EXPECT_EQ(Bytes(rgbe, rgbe + 4), Bytes({191, 0, 25, 128}));
    const float bad[3] = {std::nanf(""), -1.0f, 0.0f};
    HdrFileStruct::EncodePixel(bad, rgbe);
    EXPECT_EQ(Bytes(rgbe, rgbe + 4), Bytes({0, 0, 0, 0}));
    const float huge[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(), 1.0f};
    HdrFileStruct::EncodePixel(huge, rgbe);
    EXPECT_EQ(Bytes(rgbe, rgbe + 4), Bytes({255, 255, 0, 255}));
}

TEST(HdrPixel, SweepAgainstTheFormulaInDoublePrecision)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        float rgb[3];
        for (float& c : rgb)
            c = float(std::pow(2.0, exponent(rng)) * (rng() % 4 ? 1.0 : 0.0));
        uint8_t rgbe[4];
        HdrFileStruct::EncodePixel(rgb, rgbe);
        const double m = std::max({double(rgb[0]), double(rgb[1]), double(rgb[2])});
        if (m <= 1e-32) {
            ASSERT_EQ(rgbe[3], 0);
            continue;
        }
        int e;
        const double f = std::frexp(m, &e);
        ASSERT_EQ(rgbe[3], e + 128);
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(rgbe[c], uint8_t(double(rgb[c]) * (f * 255.9999 / m)));
        float back[3];
        HdrFileStruct::DecodePixel(rgbe, back);
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(double(back[c]), (rgbe[c] + 0.5) * std::ldexp(1.0, rgbe[3] - 136));
    }
}

TEST(HdrHeader, LinesBecomeNodesAndTheLastValueCounts)
{
    QByteArray data = file("-Y 1 +X 1", {1, 1, 1, 128},
                           "FORMAT=32-bit_rle_xyze\nEXPOSURE=0.5\nEXPOSURE=2.0\nVIEW= -vf x\nplain comment\n"
                           "PRIMARIES=0.1 0.2\n");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    HdrFileStruct hdr(&buffer);
    ContainerNode::ptr root = ContainerNode::Create();
    hdr.ReadHeader(root);
    EXPECT_TRUE(hdr.m_xyze);
    EXPECT_EQ(hdr.m_exposure, 2.0);
    const ContainerNode::ptr ifd = root->Container(QByteArrayLiteral("IFD0"));
    EXPECT_EQ(ifd->Data(QByteArrayLiteral("Exposure"))->Value(0).toDouble(), 2.0);
    EXPECT_EQ(ifd->Data(QByteArrayLiteral("VIEW"))->StringValue(0).toStdString(), " -vf x");
    EXPECT_EQ(ifd->Data(QByteArrayLiteral("Comment"))->ByteArrayValue(0).toStdString(), "plain comment");
    EXPECT_TRUE(ifd->Data(QByteArrayLiteral("Primaries"))->IsEmpty());
    EXPECT_EQ(hdr.m_primaries[0], 0.64f);
    ASSERT_TRUE(hdr.ReadResolution());
    EXPECT_EQ(hdr.m_width, 1u);
}

TEST(HdrHeader, PrimariesNearTheDefaultsKeepTheProfile)
{
    Pelor::Test::coreApplication();
    auto profileFor = [](const char* primaries) {
        QByteArray data = file("-Y 1 +X 1", {1, 1, 1, 128}, QByteArray("PRIMARIES=") + primaries + "\n");
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        HdrFileStruct hdr(&buffer);
        hdr.ReadHeader(ContainerNode::Create());
        Pelor::CMM::cProfile::ptr_t kept(new Pelor::CMM::cProfile);
        Pelor::CMM::cProfile::ptr_t profile = kept;
        hdr.ReadProfile(profile);
        return std::make_pair(profile == kept, bool(profile));
    };
    EXPECT_EQ(profileFor("0.64 0.33 0.29 0.60 0.15 0.06 0.333 0.333"), std::make_pair(true, true));
    EXPECT_EQ(profileFor("0.7 0.3 0.2 0.7 0.15 0.06 0.3127 0.329"), std::make_pair(false, true));
    EXPECT_EQ(profileFor("0 0 0 0 0 0 0 0"), std::make_pair(true, true)); // no profile can be built
}

struct ResolutionCase {
    const char* line;
    bool ok;
    uint32_t width, height;
    int orientation;
};

class HdrResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(HdrResolution, AxesChooseOrientationAndSizes)
{
    QByteArray data = QByteArray(GetParam().line) + "\n";
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    HdrFileStruct hdr(&buffer);
    EXPECT_EQ(hdr.ReadResolution(), GetParam().ok) << GetParam().line;
    if (GetParam().ok) {
        EXPECT_EQ(hdr.m_width, GetParam().width);
        EXPECT_EQ(hdr.m_height, GetParam().height);
        EXPECT_EQ(hdr.m_orientation, GetParam().orientation);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HdrResolution,
    ::testing::Values(ResolutionCase{"-Y 400 +X 600", true, 600, 400, 1}, ResolutionCase{"-Y 4 -X 6", true, 6, 4, 2},
                      ResolutionCase{"+Y 4 -X 6", true, 6, 4, 3}, ResolutionCase{"+Y 4 +X 6", true, 6, 4, 4},
                      ResolutionCase{"+X 600 -Y 400", true, 600, 400, 5}, ResolutionCase{"+X 6 +Y 4", true, 6, 4, 6},
                      ResolutionCase{"-X 6 +Y 4", true, 6, 4, 7}, ResolutionCase{"-X 6 -Y 4", true, 6, 4, 8},
                      ResolutionCase{"-Y  400 +X 600", false, 0, 0, 0}, ResolutionCase{"-Y 400 +X 600\r", false, 0, 0, 0},
                      ResolutionCase{"-Y 400", false, 0, 0, 0}, ResolutionCase{"-Z 4 +X 6", false, 0, 0, 0},
                      ResolutionCase{"-Y 4x +X 6", false, 0, 0, 0}));

// The 3 x 2 picture p(x, y) = x + 3y + 1 as RGBE pixels of distinct values,
// stored in the scanline order the two axes give.
QByteArray oriented(const char* first, const char* second)
{
    const int W = 3, H = 2;
    auto at = [&](bool alongY, bool forward, int i) { return forward ? i : (alongY ? H : W) - 1 - i; };
    const bool firstY = first[1] == 'Y';
    // "-Y" runs top to bottom and "+X" left to right; "+Y" and "-X" the other way.
    const bool firstForward = QByteArray(first) == "-Y" || QByteArray(first) == "+X";
    const bool secondForward = QByteArray(second) == "-Y" || QByteArray(second) == "+X";
    Bytes pixels;
    for (int r = 0; r < (firstY ? H : W); ++r)
        for (int c = 0; c < (firstY ? W : H); ++c) {
            const int a = at(firstY, firstForward, r), b = at(!firstY, secondForward, c);
            const int x = firstY ? b : a, y = firstY ? a : b;
            pixels.insert(pixels.end(), {uint8_t(40 * (x + 3 * y + 1)), 10, 10, 130});
        }
    const QByteArray line = QByteArray(first) + " " + QByteArray::number(firstY ? H : W) + " " + second + " " +
                            QByteArray::number(firstY ? W : H);
    return file(line, pixels);
}

class HdrOrientation : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(HdrOrientation, LoadsThePictureTheStandardOrderStores)
{
    Pelor::Test::coreApplication();
    const Loaded standard = load(oriented("-Y", "+X"));
    ASSERT_TRUE(standard.ok) << standard.error.toStdString();
    const Loaded other = load(oriented(GetParam().first, GetParam().second));
    ASSERT_TRUE(other.ok) << other.error.toStdString();
    EXPECT_EQ(other.plane.size(), Pelor::ISize(3, 2));
    EXPECT_EQ(planeFloats(other.plane), planeFloats(standard.plane)) << GetParam().first << GetParam().second;
}

INSTANTIATE_TEST_SUITE_P(Axes, HdrOrientation,
                         ::testing::Values(std::make_pair("-Y", "-X"), std::make_pair("+Y", "-X"),
                                           std::make_pair("+Y", "+X"), std::make_pair("+X", "-Y"),
                                           std::make_pair("+X", "+Y"), std::make_pair("-X", "+Y"),
                                           std::make_pair("-X", "-Y")));

TEST(HdrOrientation, StandardOrderPutsTheFirstScanlineOnTop)
{
    Pelor::Test::coreApplication();
    const Loaded loaded = load(oriented("-Y", "+X"));
    ASSERT_TRUE(loaded.ok);
    const std::vector<float> v = planeFloats(loaded.plane);
    for (int i = 1; i < 6; ++i) // values grow left to right, then top to bottom
        EXPECT_LT(v[size_t(4 * (i - 1))], v[size_t(4 * i)]);
}

// The scanlines of the file through the codec the structure chooses.
Bytes decodeScanlines(QByteArray data)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    HdrFileStruct hdr(&buffer);
    hdr.ReadHeader(ContainerNode::Create());
    if (!hdr.ReadResolution())
        return {};
    hdr.SelectCodec();
    Bytes out(size_t(hdr.m_width) * hdr.m_height * 4);
    for (uint32_t y = 0; y < hdr.m_height; ++y)
        if (hdr.DecodeBytes(out.data() + size_t(y) * hdr.m_width * 4, int32_t(hdr.m_width * 4)) != hdr.m_width * 4)
            return {};
    return out;
}

// The values of RGBE pixels as ImageMagick counts them: mantissa x 2^(E - 136).
std::vector<double> magickValues(const Bytes& rgbe)
{
    std::vector<double> out;
    for (size_t i = 0; i + 3 < rgbe.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            out.push_back(rgbe[i + 3] ? rgbe[i + c] * std::ldexp(1.0, rgbe[i + 3] - 136) : 0.0);
    return out;
}

TEST(HdrCodecChoice, ImageMagickFilesDecodeToTheValuesOfTheirSource)
{
    // convert re-encodes each pixel with its own mantissa scaling, so the
    // values agree where the bytes need not.
    for (const char* name : {"magick-rle.hdr", "wide-magick-rle.hdr"}) {
        const std::string source = std::string(name) == "magick-rle.hdr" ? "flat.hdr.rgbe" : "wide-flat.hdr.rgbe";
        const std::vector<double> got = magickValues(decodeScanlines(fixture(name)));
        const std::vector<double> want = magickValues(bytesOf(fixture(source)));
        ASSERT_EQ(got.size(), want.size()) << name;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], want[i] / 64) << name << " value " << i;
    }
    EXPECT_EQ(decodeScanlines(fixture("flat.hdr")), bytesOf(fixture("flat.hdr.rgbe")));
    // One byte more: not flat, not run-length: passed through unchanged.
    EXPECT_EQ(decodeScanlines(fixture("wide-flat.hdr") + QByteArray(1, '\x7f')), bytesOf(fixture("wide-flat.hdr.rgbe")));
}

TEST(HdrCodecChoice, SelectsByTheDataLength)
{
    auto codecOf = [](QByteArray data) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        HdrFileStruct hdr(&buffer);
        hdr.ReadHeader(ContainerNode::Create());
        hdr.ReadResolution();
        hdr.SelectCodec();
        auto* codec = hdr.Codec().get();
        return dynamic_cast<Pelor::Document::FileFormat::Codecs::NewRleCodec*>(codec)   ? 2
               : dynamic_cast<Pelor::Document::FileFormat::Codecs::OldRleCodec*>(codec) ? 1
                                                                                          : 0;
    };
    // Data of the flat length are read in the old form, which holds flat
    // pixels as they are (and takes 1, 1, 1, n among them as a repeat).
    EXPECT_EQ(codecOf(file("-Y 1 +X 2", {1, 2, 3, 4, 5, 6, 7, 8})), 1);
    EXPECT_EQ(codecOf(file("-Y 1 +X 2", {1, 2, 3, 4, 5, 6, 7, 8, 9})), 1);
    EXPECT_EQ(codecOf(file("-Y 1 +X 8", {2, 2, 0, 8, 2, 1, 1})), 2);
    // The run-length form holds scanlines of 8 to 32767 pixels: a narrower
    // one that starts 2, 2 starts with a pixel, as does one whose third
    // byte has its high bit (no width of the form).
    EXPECT_EQ(codecOf(file("-Y 1 +X 2", {2, 2, 0, 2, 2, 1, 1})), 1);
    EXPECT_EQ(codecOf(file("-Y 1 +X 7", {2, 2, 0, 7, 2, 1, 1})), 1);
    EXPECT_EQ(codecOf(file("-Y 1 +X 8", {2, 2, 0x80, 8, 2, 1, 1})), 1);
    EXPECT_EQ(codecOf(file("+X 8 -Y 1", {2, 2, 0, 1, 2, 1, 1})), 1) << "columns of 1 pixel";
}

// What ImageMagick decodes from the bytes as float red, green, blue; empty
// without convert or when it refuses them.
QByteArray magickFloats(const QByteArray& bytes)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        return {};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.hdr"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    out.close();
    QProcess process;
    process.start(convert, {path, QStringLiteral("-depth"), QStringLiteral("32"), QStringLiteral("-define"),
                            QStringLiteral("quantum:format=floating-point"), QStringLiteral("rgb:-")});
    process.waitForFinished(30000);
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

// Blanks after the last number end with the line: the pixels start after
// its line feed, as ImageMagick reads them; anything else after the number
// makes no resolution line.
TEST(HdrResolutionLine, PixelsStartAfterTheLineFeedOfLinesEndingInBlanks)
{
    const Bytes pixels = {200, 100, 50, 129, 10, 20, 30, 128};
    const QByteArray plain = file("-Y 1 +X 2", pixels);
    const struct {
        const char* line;
        bool ok;
    } rows[] = {{"-Y 1 +X 2 ", true},     {"-Y 1 +X 2   ", true}, {"+X 2 -Y 1 ", true},
                {"-Y 1 +X 2 x", false},   {"-Y 1 +X 2 \r", false}, {"-Y 1 +X 2  3", false}};
    for (const auto& row : rows) {
        const QByteArray data = file(row.line, pixels);
        if (!row.ok) {
            EXPECT_TRUE(decodeScanlines(data).empty()) << row.line;
            continue;
        }
        EXPECT_EQ(decodeScanlines(data), pixels) << row.line;
        if (QByteArray(row.line).startsWith("-Y")) {
            const QByteArray magick = magickFloats(data);
            if (!magick.isEmpty()) {
                EXPECT_EQ(magick, magickFloats(plain)) << row.line;
            }
        }
    }
}

// One scanline of RGBE pixels in the run-length form: the header, then
// each component as literals of up to 128 bytes.
Bytes runLengthScanline(const Bytes& rgbe)
{
    const int w = int(rgbe.size() / 4);
    Bytes out = {2, 2, uint8_t(w >> 8), uint8_t(w & 0xFF)};
    for (int c = 0; c < 4; ++c)
        for (int x = 0; x < w; x += 128) {
            const int n = std::min(128, w - x);
            out.push_back(uint8_t(n));
            for (int i = x; i < x + n; ++i)
                out.push_back(rgbe[size_t(4 * i + c)]);
        }
    return out;
}

// Each scanline is read in the form it starts with, as Radiance's reader
// takes them, whichever form the first scanline has: run-length, flat, or
// the old form with its repeat pixels (one at a scanline's start repeats
// the last pixel of the scanline before, whatever its form). A flat
// scanline among run-length ones was "Read error!"; a run-length one after
// an old-form first scanline read its codes as pixels. The expected values
// are the scanlines as written; ImageMagick, which reads every scanline
// after a flat one flat and knows no repeat pixels, agrees on the files it
// can read.
TEST(HdrCodecChoice, EachScanlineInTheFormItStartsWith)
{
    Pelor::Test::coreApplication();
    const int W = 12, H = 4;
    std::vector<Bytes> lines(H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            lines[size_t(y)].insert(lines[size_t(y)].end(), {uint8_t(20 * x + y), uint8_t(7 * y + 3), 90, 130});
    // Row 3 starts with the last pixel of row 2 three times, then its own.
    for (int x = 0; x < 3; ++x)
        std::copy(lines[2].end() - 4, lines[2].end(), lines[3].begin() + 4 * x);
    Bytes flat;
    for (const Bytes& l : lines)
        flat.insert(flat.end(), l.begin(), l.end());
    // 'r' run-length, 'f' flat, 'o' the old form: row 3's first three
    // pixels as one repeat pixel 1, 1, 1, 3.
    auto scanline = [&](int y, char form) {
        if (form == 'r')
            return runLengthScanline(lines[size_t(y)]);
        Bytes out = lines[size_t(y)];
        if (form == 'o' && y == 3)
            out.erase(out.begin(), out.begin() + 12), out.insert(out.begin(), {1, 1, 1, 3});
        return out;
    };
    const QByteArray resolution = QByteArray("-Y ") + QByteArray::number(H) + " +X " + QByteArray::number(W);
    const QByteArray magickFlat = magickFloats(file(resolution, flat));
    // Forms row by row; then whether ImageMagick reads the file. (None of
    // these files is exactly the flat pixels' length, which is read flat.)
    const std::pair<const char*, bool> cases[] = {{"rrrr", true},  {"rrrf", true},  {"rfff", true},
                                                  {"rrfr", false}, {"rrro", false}, {"frrr", false},
                                                  {"orro", false}, {"frro", false}, {"rfrf", false}};
    for (const auto& [forms, magickReads] : cases) {
        Bytes data;
        for (int y = 0; y < H; ++y) {
            const Bytes l = scanline(y, forms[y]);
            data.insert(data.end(), l.begin(), l.end());
        }
        const QByteArray bytes = file(resolution, data);
        EXPECT_EQ(decodeScanlines(bytes), flat) << forms;
        const Loaded loaded = load(bytes);
        EXPECT_TRUE(loaded.ok) << forms << " " << loaded.error.toStdString();
        ASSERT_NE(bytes.size(), file(resolution, flat).size()) << forms;
        if (magickReads && !magickFlat.isEmpty()) {
            EXPECT_EQ(magickFloats(bytes), magickFlat) << forms;
        }
    }
}

// The old run-length form (hdr_old_rle.hdr, from another library's tests):
// pixels as they are, a pixel 1, 1, 1, n repeats the one before n times,
// and repeat pixels that follow one another count n, n << 8, n << 16.
// Row y of the file's 551 x 276 picture is y pixels of (192, 128, 64) and
// the rest (64, 128, 192), each row a pixel or two and its repeats.
TEST(HdrOldRunLength, TheOldFormDecodesToItsPixels)
{
    Pelor::Test::coreApplication();
    QFile shared(QString::fromStdString(Pelor::Test::dataFile("faults/hdr_old_rle.hdr").string()));
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    const QByteArray data = shared.readAll();
    ASSERT_EQ(data.size(), 5856) << "far fewer bytes than 551 x 276 flat pixels";
    const Bytes decoded = decodeScanlines(data);
    ASSERT_EQ(decoded.size(), size_t(551) * 276 * 4);
    const uint8_t a[4] = {192, 128, 64, 127}, b[4] = {64, 128, 192, 127};
    for (int y = 0; y < 276; ++y)
        for (int x = 0; x < 551; ++x)
            ASSERT_TRUE(std::equal(a, a + 4, decoded.begin() + (y * 551 + x) * 4) == (x < y) &&
                        std::equal(b, b + 4, decoded.begin() + (y * 551 + x) * 4) == (x >= y))
                << x << ", " << y;
    const Loaded loaded = load(data);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_EQ(loaded.plane.size(), Pelor::ISize(551, 276));

    // Made here: a repeat that opens a scanline repeats the last pixel of the
    // one before; 1, 1, 1, 1 then 1, 1, 1, 1 is 1 + 256 repeats.
    const Bytes opening = {9, 8, 7, 130, 1, 1, 1, 2, 1, 1, 1, 3};
    Bytes want;
    for (int i = 0; i < 6; ++i)
        want.insert(want.end(), {9, 8, 7, 130});
    EXPECT_EQ(decodeScanlines(file("-Y 2 +X 3", opening)), want);
    Bytes wide = {5, 6, 7, 128, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(decodeScanlines(file("-Y 1 +X 258", wide)).size(), size_t(258) * 4);
    // Data of exactly the flat length that hold repeats (a picture of 4 x 2
    // whose first scanline is one pixel and 3 repeats, its second 4 pixels,
    // then 12 bytes more) are read in the old form: a repeat read as a pixel
    // was a colour of about 2^118.
    const Bytes flatLength = {9, 8, 7, 130, 1, 1, 1, 3, 1, 2, 3, 129, 4, 5, 6, 129, 7, 8, 9, 129, 10, 11, 12, 129,
                              0, 0, 0, 0, 0, 0, 0, 0};
    Bytes repeated;
    for (int i = 0; i < 4; ++i)
        repeated.insert(repeated.end(), {9, 8, 7, 130});
    repeated.insert(repeated.end(), {1, 2, 3, 129, 4, 5, 6, 129, 7, 8, 9, 129, 10, 11, 12, 129});
    EXPECT_EQ(decodeScanlines(file("-Y 2 +X 4", flatLength)), repeated);
    // A repeat past the scanline's end, or with no pixel before it: a read
    // error, as every short scanline.
    for (const Bytes& bad : {Bytes{9, 8, 7, 130, 1, 1, 1, 5}, Bytes{1, 1, 1, 3, 9, 8, 7, 130}}) {
        const std::string error = load(file("-Y 1 +X 3", bad)).error.toStdString();
        EXPECT_EQ(error.rfind("Read error! (", 0), 0u) << error;
        EXPECT_NE(error.find("scanline 1 of 1"), std::string::npos) << error;
    }
}

TEST(HdrLoad, TwoValuePictureMapsLowToZeroAndHighToOne)
{
    Pelor::Test::coreApplication();
    // 8 pixels of a and 2 of b in every component: a holds 80 %, b 20 %.
    Bytes pixels;
    for (int i = 0; i < 10; ++i) {
        const uint8_t m = i < 8 ? 100 : 200;
        pixels.insert(pixels.end(), {m, m, m, 130});
    }
    const Loaded loaded = load(file("-Y 2 +X 5", pixels));
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const std::vector<float> v = planeFloats(loaded.plane);
    for (int i = 0; i < 10; ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(v[size_t(4 * i + c)], c == 3 || i >= 8 ? 1.0f : 0.0f) << i;

    const double a = 100.5 * std::ldexp(1.0, -6), b = 200.5 * std::ldexp(1.0, -6);
    const double mid = 0.8 * a + 0.2 * b;
    const double p = std::log(2.0) / std::log((b - a) / (mid - a));
    HdrCorrection<-3> curve(float(a), float(b - a), float(p));
    EXPECT_NEAR(curve.apply(float(mid)), 0.5f, 1e-5f);
    EXPECT_EQ(curve.apply(float(a) - 1.0f), 0.0f);
    EXPECT_EQ(curve.apply(float(b) + 1.0f), 1.0f);
    EXPECT_EQ(curve.apply(std::nanf("")), 0.0f);
}

TEST(HdrLoad, UniformPicturesKeepTheirValues)
{
    Pelor::Test::coreApplication();
    const Loaded black = load(file("-Y 2 +X 2", Bytes(16, 0)));
    ASSERT_TRUE(black.ok);
    EXPECT_EQ(planeFloats(black.plane), std::vector<float>({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
    Bytes gray;
    for (int i = 0; i < 4; ++i)
        gray.insert(gray.end(), {64, 64, 64, 129});
    const Loaded one = load(file("-Y 2 +X 2", gray));
    ASSERT_TRUE(one.ok);
    const float v = 64.5f / 128.0f;
    EXPECT_EQ(planeFloats(one.plane), std::vector<float>({v, v, v, 1, v, v, v, 1, v, v, v, 1, v, v, v, 1}));
}

TEST(HdrLoad, NearlyUniformPictureStaysInRange)
{
    Pelor::Test::coreApplication();
    // One dark pixel among many equal ones: low and high are both the
    // common value; the picture is scaled by its largest value instead.
    Bytes pixels;
    for (int i = 0; i < 400; ++i) {
        const uint8_t m = i == 0 ? 10 : 128;
        pixels.insert(pixels.end(), {m, m, m, 130});
    }
    const Loaded loaded = load(file("-Y 20 +X 20", pixels));
    ASSERT_TRUE(loaded.ok);
    const std::vector<float> v = planeFloats(loaded.plane);
    EXPECT_NEAR(v[0], 10.5f / 128.5f, 1e-6f);
    EXPECT_EQ(v[4], 1.0f);
}

TEST(HdrLoad, PreviewIsTheFullPictureReduced)
{
    Pelor::Test::coreApplication();
    QByteArray data = fixture("wide-magick-rle.hdr");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    HdrFileStruct hdr(&buffer);
    hdr.ReadHeader(ContainerNode::Create());
    ASSERT_TRUE(hdr.ReadResolution());
    hdr.SelectCodec();
    PixelPlane full, preview;
    hdr.ReadPlaneWithPreview(full, preview, 16, nullptr); // 40 / 4 = 10 < 16, 40 / 2 = 20: factor 2
    ASSERT_EQ(preview.size(), Pelor::ISize(20, 2));
    const std::vector<float> f = planeFloats(full), p = planeFloats(preview);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 20; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(p[size_t((y * 20 + x) * 4 + c)], f[size_t((2 * y * 40 + 2 * x) * 4 + c)]);
}

TEST(HdrLoad, DamagedFiles)
{
    Pelor::Test::coreApplication();
    // Each refusal names what was wrong and where: the fixture's 297 bytes
    // end inside its last scanline.
    const Loaded cut = load(fixture("damaged.hdr"));
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.error.toStdString(), "Read error! (the data end at byte 297, inside scanline 4 of 4)");
    const Loaded huge = load(file("-Y 300000 +X 300000", Bytes(64, 1)));
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.error.toStdString(), "The image of 300,000 \u00d7 300,000 pixels is larger than the program opens: at "
                                        "most 300,000 pixels a side and 1,073,741,824 pixels (1,024 megapixels) in all.");
    const Loaded zero = load(file("-Y 0 +X 5", Bytes(64, 1)));
    EXPECT_FALSE(zero.ok);
    EXPECT_EQ(zero.error.toStdString(), "Bad File Format (the resolution line gives 5 x 0 pixels)");
    // 2 x 2 flat pixels of 4 bytes after the header's 45 bytes.
    const QByteArray flat = file("-Y 2 +X 2", Bytes(10, 1));
    ASSERT_EQ(flat.size(), 45 + 10);
    const Loaded shortFlat = load(flat);
    EXPECT_FALSE(shortFlat.ok);
    EXPECT_EQ(shortFlat.error.toStdString(), "Read error! (2 scanlines of 2 pixels need at least 16 bytes of pixel "
                                             "data at byte 45; the file holds 10 there)");
    const Loaded headerCut = load(QByteArray("#?RADIANCE\nFORMAT=32"));
    EXPECT_EQ(headerCut.error.toStdString(),
              "Read error! (the header ends at byte 20, before its resolution line is complete)");
}

// A resolution line that does not read fails every entry point with a text
// that names it (it used to fail with none, or with the last call's text).
TEST(HdrLoad, ABadResolutionLineIsNamedByEveryEntryPoint)
{
    Pelor::Test::coreApplication();
    for (const char* line : {"-Y  2 +X 2", "-Y 2 +X", "+Z 2 +X 2", "-Y 2 +X 2\r", "-Y abc +X 2", "-Y 2 -Y 2",
                             "-Y 99999999999 +X 2"}) {
        SCOPED_TRACE(line);
        QByteArray data = file(line, Bytes(16, 1));
        // The refusal names the line by its first byte.
        const std::string invalid = QStringLiteral("Invalid resolution line! (the line at byte %1 is not an order "
                                                   "and size such as \"-Y 480 +X 640\")")
                                        .arg(data.indexOf(QByteArray(line)))
                                        .toStdString();
        const Loaded loaded = load(data);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.error.toStdString(), invalid);
        FileFormatHDR format;
        QBuffer buffer(&data);
        format.m_error = QStringLiteral("an earlier call's text");
        EXPECT_FALSE(format.LoadMetaInfo(&buffer, Pelor::Document::MetaData::ptr(new Pelor::Document::MetaData)));
        EXPECT_EQ(format.m_error.toStdString(), invalid);
        format.m_error.clear();
        Pelor::Document::FileFormat::ImageInfo info;
        EXPECT_FALSE(format.GetImageInfo(&buffer, info));
        EXPECT_EQ(format.m_error.toStdString(), invalid);
        format.m_error.clear();
        EXPECT_TRUE(format.GetThumbnailSizes(&buffer).isEmpty());
        EXPECT_EQ(format.m_error.toStdString(), invalid);
        format.m_error.clear();
        QImage image;
        EXPECT_FALSE(format.LoadThumbnail(&buffer, image, 64, nullptr));
        EXPECT_EQ(format.m_error.toStdString(), invalid);
    }
}

TEST(HdrProbe, SignatureAndRandomAccess)
{
    Pelor::Test::coreApplication();
    FileFormatHDR format;
    QByteArray good("#?RADIANCE\nmore"), bad("#?RADIANCE more");
    QBuffer a(&good), b(&bad);
    EXPECT_TRUE(format.Probe(&a));
    EXPECT_FALSE(format.Probe(&b));
    EXPECT_EQ(format.m_error.toStdString(),
              "Bad File Format (the file does not start with the line \"#?RADIANCE\" or \"#?RGBE\")");
    QProcess pipe;
    pipe.start(QStringLiteral("/bin/echo"), {QStringLiteral("#?RADIANCE")});
    pipe.waitForFinished();
    EXPECT_FALSE(format.Probe(&pipe));
    EXPECT_EQ(format.m_error.toStdString(), "File is sequential!");
}

// The signature lines writers put first: Radiance's own "#?RADIANCE" and
// the "#?RGBE" of other writers (ImageMagick reads both; "#?RGBE" files
// were refused as "Bad File Format"). Each accepted line gives the picture
// of the same header and scanlines, as ImageMagick decodes them; a line
// that is not whole, or another name, is refused by the probe.
TEST(HdrProbe, EverySignatureLineOfTheFormat)
{
    Pelor::Test::coreApplication();
    const Bytes pixels = {200, 100, 50, 129, 10, 20, 30, 131, 0, 0, 0, 0, 255, 1, 128, 127};
    const QByteArray body = "FORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n-Y 2 +X 2\n" +
                            QByteArray(reinterpret_cast<const char*>(pixels.data()), int(pixels.size()));
    const QByteArray reference = "#?RADIANCE\n" + body;
    const Loaded standard = load(reference);
    ASSERT_TRUE(standard.ok) << standard.error.toStdString();
    const QByteArray magickReference = magickFloats(reference);
    struct Case {
        const char* line;
        bool accepted;
    };
    const Case cases[] = {{"#?RADIANCE\n", true}, {"#?RGBE\n", true},       {"#?RADIANCE \n", false},
                          {"#?RGBE \n", false},    {"#?RGBEX\n", false},     {"#?RADIANC\n", false},
                          {"#?\n", false},         {"#?RGBE", false}};
    for (const Case& c : cases) {
        const QByteArray data = QByteArray(c.line) + body;
        QByteArray probed = data;
        QBuffer buffer(&probed);
        FileFormatHDR format;
        EXPECT_EQ(format.Probe(&buffer), c.accepted) << c.line;
        const Loaded loaded = load(data);
        ASSERT_EQ(loaded.ok, c.accepted) << c.line << " " << loaded.error.toStdString();
        if (!c.accepted) {
            EXPECT_EQ(loaded.error.toStdString(),
                      "Bad File Format (the file does not start with the line \"#?RADIANCE\" or \"#?RGBE\")");
            continue;
        }
        EXPECT_EQ(planeFloats(loaded.plane), planeFloats(standard.plane)) << c.line;
        if (!magickReference.isEmpty()) {
            EXPECT_EQ(magickFloats(data), magickReference) << c.line;
        }
    }
}

QByteArray saveHdr(const PixelPlane& plane, bool* ok = nullptr)
{
    FileFormatHDR format;
    Pelor::SharedPtr<FileSaveOptionsHDR> job(new FileSaveOptionsHDR(&format, 2, -3, 3, 0, QString()));
    job->m_plane = plane;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    job->m_device = &buffer;
    const bool saved = format.Save(Pelor::Document::FileFormat::FileSaveOptionsPtr(job.get()), nullptr);
    if (ok)
        *ok = saved;
    return buffer.data();
}

PixelPlane floatPlane(int w, int h, const std::vector<float>& rgb)
{
    PixelPlane plane(0x201C, -3, Pelor::ISize(w, h));
    Pelor::DataStorage::setData(plane, plane.rect(), rgb.data(), unsigned(w * 12), PixelFormat(0x1C, -3));
    return plane;
}

TEST(HdrSave, OnePixelFile)
{
    Pelor::Test::coreApplication();
    bool ok = false;
    const QByteArray bytes = saveHdr(floatPlane(1, 1, {1.0f, 0.5f, 0.25f}), &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(bytes.startsWith("#?RADIANCE\nSOFTWARE=PELOR "));
    EXPECT_TRUE(bytes.contains("\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n"));
    // Flat: the run-length form holds no scanline of fewer than 8 pixels.
    EXPECT_TRUE(bytes.endsWith(QByteArray("\n-Y 1 +X 1\n") + QByteArray::fromHex("7f3f1f81")));
}

TEST(HdrSave, RefusesPlanesWithoutColourAndOversizedSides)
{
    Pelor::Test::coreApplication();
    bool ok = true;
    saveHdr(PixelPlane(0x2002, -3, Pelor::ISize(2, 2)), &ok);
    EXPECT_FALSE(ok);
    saveHdr(PixelPlane(0x1C, -3, Pelor::ISize(40000, 1)), &ok);
    EXPECT_FALSE(ok);
}

// What a save makes of a plane before the RGBE writer sees it: every model
// as RGB (Lab too: the writer holds red, green and blue alone), every depth
// as floats.
TEST(HdrSave, PlanesGoOutAsFloatRGB)
{
    FileFormatHDR hdr;
    const std::pair<int, int> models[] = {{1, 2}, {2, 2}, {3, 2}, {4, 2}};
    for (const auto& [model, chosen] : models)
        EXPECT_EQ(hdr.ChooseColorModel(model), chosen) << model;
    for (int depth : {-1, -2, -3, -4})
        EXPECT_EQ(hdr.ChooseDepth(depth), -3) << depth;
    const std::pair<uint32_t, uint32_t> channels[] = {
        {0x2002, 0x201C}, {0x1C, 0x201C}, {0x201C, 0x201C}, {0x1E0, 0x201C}, {0xE00, 0x201C}, {0x2E00, 0x201C},
        {0x2E02, 0x201C}};
    for (const auto& [set, chosen] : channels)
        EXPECT_EQ(hdr.ChooseChannels(Pelor::DataStorage::ChannelSet(set)).bits(), chosen) << std::hex << set;
}

// A picture w pixels wide saved by us, read back by us and by ImageMagick.
void readByImageMagick(int w)
{
    SCOPED_TRACE(w);
    const int h = 5;
    std::vector<float> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb.insert(rgb.end(), {x < 20 ? 0.5f : float(x) * 0.02f, float(y) * 0.2f + 0.01f, x % 3 ? 0.0f : 0.3f});
    bool ok = false;
    const QByteArray bytes = saveHdr(floatPlane(w, h, rgb), &ok);
    ASSERT_TRUE(ok);
    const QByteArray resolution = QByteArray("\n-Y 5 +X ") + QByteArray::number(w) + "\n";
    const int data = bytes.size() - (bytes.indexOf(resolution) + resolution.size());
    if (w < 8)
        EXPECT_EQ(data, w * h * 4) << "flat";
    else
        EXPECT_EQ(bytes.mid(bytes.size() - data, 4), QByteArray::fromHex("020200") + char(w)) << "run length";
    // Our own reader sees the RGBE bytes the pixel rule gives.
    Bytes expected;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        uint8_t rgbe[4];
        HdrFileStruct::EncodePixel(rgb.data() + i, rgbe);
        expected.insert(expected.end(), rgbe, rgbe + 4);
    }
    ASSERT_EQ(decodeScanlines(bytes), expected);

    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        return;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.hdr"));
    QSaveFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    ASSERT_TRUE(out.commit());
    QProcess process;
    // convert reads mantissa x 2^(E - 136), without the half step, and
    // without its high-dynamic-range build keeps values up to 1 only.
    process.start(convert, {path, QStringLiteral("-set"), QStringLiteral("colorspace"), QStringLiteral("sRGB"),
                            QStringLiteral("-depth"), QStringLiteral("32"), QStringLiteral("-define"),
                            QStringLiteral("quantum:format=floating-point"), QStringLiteral("rgb:-")});
    process.waitForFinished(30000);
    const QByteArray raw = process.readAllStandardOutput();
    ASSERT_EQ(raw.size(), w * h * 12);
    const auto* values = reinterpret_cast<const float*>(raw.constData());
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) {
            const double want = expected[size_t(4 * i + 3)] == 0
                                    ? 0.0
                                    : expected[size_t(4 * i + c)] * std::ldexp(1.0, expected[size_t(4 * i + 3)] - 136);
            ASSERT_NEAR(values[3 * i + c], want, 1e-4 * want + 1e-7) << "pixel " << i << " channel " << c;
        }
}

TEST(HdrSave, ImageMagickReadsOurScanlines)
{
    Pelor::Test::coreApplication();
    // Scanlines under 8 pixels flat (ImageMagick read the run-length
    // headers of a 4 x 4 picture as pixels), from 8 run-length encoded.
    for (const int w : {1, 4, 7, 8, 37})
        readByImageMagick(w);
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
}

QVariant sectionValue(const Pelor::Document::MetaData::ptr& md, const char* section, const char* name)
{
    const auto& s = md->GetSection(section);
    return s ? s->GetValue(name) : QVariant();
}

// A file ImageMagick wrote (its header: "EXPOSURE=2", "-Y 3 +X 5"): both
// entry points give the size and resolution in "/STD", the format hint and
// the header's values in "/IFD0", into the caller's own metadata object.
TEST(HdrMetaData, LoadPlaneAndLoadMetaInfoWriteTheHeaderSizeAndHint)
{
    Pelor::Test::coreApplication();
    for (bool plane : {true, false}) {
        QByteArray data = fixture("magick-rle.hdr");
        QBuffer buffer(&data);
        FileFormatHDR format;
        Pelor::Document::MetaData::ptr md(new Pelor::Document::MetaData);
        const Pelor::Document::MetaData::ptr held = md;
        PixelPlane pixels;
        Pelor::CMM::cProfile::ptr_t profile;
        ASSERT_TRUE(plane ? format.LoadPlane(&buffer, pixels, profile, md, nullptr, nullptr)
                          : format.LoadMetaInfo(&buffer, md))
            << format.m_error.toStdString();
        EXPECT_EQ(md.get(), held.get());
        EXPECT_EQ(sectionValue(md, "/STD", "Width").toUInt(), 5u);
        EXPECT_EQ(sectionValue(md, "/STD", "Height").toUInt(), 3u);
        EXPECT_DOUBLE_EQ(sectionValue(md, "/STD", "XResolution").toDouble(), 72.0);
        EXPECT_DOUBLE_EQ(sectionValue(md, "/STD", "YResolution").toDouble(), 72.0);
        EXPECT_EQ(sectionValue(md, "/STD", "ResolutionUnit").toUInt(), 2u);
        EXPECT_EQ(sectionValue(md, "/TMP/FileHints", "FileFormat").toString().toStdString(), "HDR");
        EXPECT_DOUBLE_EQ(sectionValue(md, "/IFD0", "Exposure").toDouble(), 2.0);
    }
    QByteArray broken = file("-Y 0 +X x", {});
    QBuffer buffer(&broken);
    FileFormatHDR format;
    Pelor::Document::MetaData::ptr md(new Pelor::Document::MetaData);
    EXPECT_FALSE(format.LoadMetaInfo(&buffer, md));
    EXPECT_FALSE(md->GetSection("/STD"));
    EXPECT_FALSE(format.LoadMetaInfo(&buffer, Pelor::Document::MetaData::ptr()));
}

} // namespace

} // namespace HdrFormatTestFile
