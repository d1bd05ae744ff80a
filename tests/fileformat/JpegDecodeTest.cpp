// JPEG reading: fixtures written by ImageMagick decoded exactly like its
// decode (both run libjpeg-turbo), the eight Exif orientations against the
// upright decode turned by the mapping written out here, reduced decoding,
// truncated, foreign and oversized streams, the metadata segment readers on
// segments built here, and the region structure over another structure.

#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/jpeg/JpegFileStruct.h"

#include "cmm/manager/ManagerProfile.h"
#include "datastorage/core/ImageLimits.h"
#include "datastorage/core/ProgressData.h"
#include "fileformat/core/FileFormatError.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/JpegTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::CMM::cProfile;
using Pelor::DataStorage::PixelPlane;
using Pelor::ISize;
namespace J = Pelor::Test::Jpeg;

uint32_t setOfKind(const std::string& kind)
{
    if (kind == "gray")
        return 0x2;
    if (kind == "cmyk")
        return 0x1E0;
    return 0x1C;
}

class JpegFixture : public ::testing::TestWithParam<J::Fixture> {
protected:
    void SetUp() override { Pelor::Test::coreApplication(); }
};

TEST_P(JpegFixture, DecodesLikeImageMagickWithOpaqueAlpha)
{
    const J::Fixture& f = GetParam();
    QFile file(J::fixturePath(f.name));
    FileFormatJpeg format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
    ASSERT_EQ(plane.size(), ISize(f.width, f.height));
    const uint32_t set = setOfKind(f.kind);
    EXPECT_EQ(plane.presentChannels(Pelor::DataStorage::ChannelSet(0x3FFFE)).bits(), set | 0x2000);
    EXPECT_EQ(J::planeBytes(plane, set), J::reference(f));
    uint8_t alpha = 0;
    ASSERT_TRUE(plane.channel(13)->isUniform(&alpha));
    EXPECT_EQ(alpha, 255);

    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&file, info));
    EXPECT_EQ(info.width, f.width);
    EXPECT_EQ(info.height, f.height);
    EXPECT_EQ(info.bitsPerSample, 8);
    EXPECT_EQ(info.channels, f.kind == "gray" ? 1 : f.kind == "cmyk" ? 4 : 3);
    EXPECT_EQ(info.colorModel, f.kind == "gray" ? 1 : f.kind == "cmyk" ? 3 : 2);
    EXPECT_EQ(format.GetThumbnailSizes(&file), QList<ISize>{ISize(f.width, f.height)});

    // With a preview the plane is the same and the preview fits 256.
    PixelPlane again;
    QImage preview;
    ASSERT_TRUE(format.LoadPlane(&file, again, profile, noMetadata, &preview, nullptr));
    EXPECT_EQ(J::planeBytes(again, set), J::reference(f));
    EXPECT_FALSE(preview.isNull());
    EXPECT_LE(std::max(preview.width(), preview.height()), 256);
    QImage thumbnail;
    ASSERT_TRUE(format.LoadThumbnail(&file, thumbnail, 16, nullptr));
    EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), 16);
    EXPECT_FALSE(format.LoadThumbnail(&file, thumbnail, 0, nullptr));
    EXPECT_FALSE(format.LoadThumbnail(&file, thumbnail, -3, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Files, JpegFixture, ::testing::ValuesIn(J::manifest(".jpg")), [](const auto& info) {
    std::string name = info.param.name.substr(0, info.param.name.rfind('.'));
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST(JpegRead, EightOrientationsTurnTheUprightDecode)
{
    Pelor::Test::coreApplication();
    FileFormatJpeg format;
    QFile upright(J::fixturePath("rgb-37x23.jpg"));
    PixelPlane base;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&upright, base, profile, noMetadata, nullptr, nullptr));
    const QByteArray source = J::planeBytes(base, 0x1C);
    const int w = 37, h = 23;
    for (unsigned value = 1; value <= 8; ++value) {
        QFile file(J::fixturePath("orient-" + std::to_string(value) + ".jpg"));
        PixelPlane plane;
        ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr)) << value;
        const bool X = value == 2 || value == 3 || value == 7 || value == 8;
        const bool Y = value == 3 || value == 4 || value == 6 || value == 7;
        const bool T = value >= 5;
        ASSERT_EQ(plane.size(), T ? ISize(h, w) : ISize(w, h)) << value;
        const QByteArray turned = J::planeBytes(plane, 0x1C);
        for (int y = 0; y < plane.height(); ++y)
            for (int x = 0; x < plane.width(); ++x) {
                const int sx = T ? (X ? w - 1 - y : y) : (X ? w - 1 - x : x);
                const int sy = T ? (Y ? h - 1 - x : x) : (Y ? h - 1 - y : y);
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(turned[(y * plane.width() + x) * 3 + k], source[(sy * w + sx) * 3 + k])
                        << "orientation " << value << " at " << x << "," << y;
            }
        ImageInfo info;
        ASSERT_TRUE(format.GetImageInfo(&file, info));
        EXPECT_EQ(ISize(info.width, info.height), plane.size()) << value;
        // Thumbnail sizes give the stored size, not the turned one.
        EXPECT_EQ(format.GetThumbnailSizes(&file), QList<ISize>{ISize(w, h)}) << value;
    }
}

TEST(JpegRead, ReducedDecodingAndTheThumbnailScaleRule)
{
    Pelor::Test::coreApplication();
    struct Case {
        unsigned w, h;
        int limit, scale;
    };
    for (const Case& c : {Case{3000, 2000, 512, 4}, Case{4000, 3000, 256, 8}, Case{4000, 3000, 128, 8},
                          Case{1000, 600, 400, 2}, Case{1000, 600, 600, 1}, Case{1, 1, 256, 1}, Case{8, 1, 1, 8},
                          Case{0, 0, 0, 8}, Case{100, 100, -5, 8}})
        EXPECT_EQ(FileFormatJpeg::ThumbnailScale(c.w, c.h, c.limit), c.scale) << c.w << "x" << c.h << "/" << c.limit;

    // The library's reduced sizes round up: 70 x 66 gives 35 x 33, 18 x 17, 9 x 9.
    QFile file(J::fixturePath("size-70x66.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (const auto& [scale, size] : std::vector<std::pair<int, ISize>>{{2, ISize(35, 33)}, {4, ISize(18, 17)},
                                                                        {8, ISize(9, 9)}, {3, ISize(70, 66)}}) {
        JpegFileStruct jpeg(&file);
        ASSERT_EQ(jpeg.ReadHeader(true, true), 1);
        PixelPlane plane;
        jpeg.ReadPlane(plane, scale, false, 6, nullptr);
        EXPECT_EQ(plane.size(), ISize(size.h, size.w)) << scale;
        EXPECT_EQ(plane.presentChannels(Pelor::DataStorage::ChannelSet(0x3FFFE)).bits(), 0x1Cu);
    }
}

TEST(JpegRead, TruncatedStreamLoadsWithAWarningNamingTheFile)
{
    Pelor::Test::coreApplication();
    FileFormatJpeg format;
    QFile whole(J::fixturePath("size-70x66.jpg"));
    QFile cut(J::fixturePath("truncated-70x66.jpg"));
    PixelPlane full, partial;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&whole, full, profile, noMetadata, nullptr, nullptr));
    EXPECT_TRUE(format.m_warnings.isEmpty());
    QStringList warnings;
    {
        Pelor::Test::LogCapture log("lib.ff");
        ASSERT_TRUE(format.LoadPlane(&cut, partial, profile, noMetadata, nullptr, nullptr));
        warnings = log.warnings();
    }
    ASSERT_EQ(partial.size(), full.size());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("truncated-70x66.jpg")) << warnings[0].toStdString();
    // The format reports the load as one with damage, in the decoder's words.
    ASSERT_EQ(format.m_warnings.size(), 1);
    EXPECT_TRUE(format.m_warnings[0].startsWith("damaged or truncated JPEG data: ")) << format.m_warnings[0].toStdString();
    // A clean load after it reports nothing.
    ASSERT_TRUE(format.LoadPlane(&whole, full, profile, noMetadata, nullptr, nullptr));
    EXPECT_TRUE(format.m_warnings.isEmpty());
    // The first MCU row (16 lines) arrived whole and decodes as in the full file.
    const QByteArray a = J::planeBytes(full, 0x1C);
    const QByteArray b = J::planeBytes(partial, 0x1C);
    EXPECT_EQ(a.left(70 * 16 * 3), b.left(70 * 16 * 3));
    EXPECT_NE(a, b);

    QFile file(J::fixturePath("truncated-70x66.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    JpegFileStruct jpeg(&file);
    ASSERT_EQ(jpeg.ReadHeader(true, true), 1);
    PixelPlane plane;
    jpeg.ReadPlane(plane, 1, false, 1, nullptr);
    EXPECT_TRUE(jpeg.Damaged());
    EXPECT_FALSE(jpeg.WarningText().isEmpty());

    // A stream cut inside its header is an error, not an empty picture.
    QBuffer header;
    header.setData(J::readFile(J::fixturePath("size-70x66.jpg")).left(100));
    EXPECT_FALSE(format.LoadPlane(&header, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_FALSE(format.m_error.isEmpty());
}

// The header's labels against the data: an unknown JFIF revision reads as
// revision 1 and is no damage; an Adobe colour transform code the library
// does not know is told as what the components are read as (libjpeg takes
// three for YCbCr, four for YCCK), not as damaged data; a frame of a
// component count that names no colour space is refused in those words.
// The files are the ImageMagick fixtures with one header byte changed, so
// where the library falls back on what the file held the pixels are the
// fixture's ImageMagick decode.
TEST(JpegRead, HeaderLabelsAreToldApartFromDamagedData)
{
    Pelor::Test::coreApplication();
    const QByteArray unknownAdobe("\xFF\xEE\x00\x0E"
                                  "Adobe\x00\x64\x00\x00\x00\x00\x02",
                                  16);
    struct Row {
        const char* what;
        J::Fixture fixture;
        std::function<void(QByteArray&)> patch;
        const char* warning; // empty: none
        bool samePixels;     // as the fixture's decode
    };
    const std::vector<Row> rows = {
        {"JFIF revision 2.01", {"gray-37x23.jpg", 37, 23, "gray"}, [](QByteArray& b) { b[11] = 2; }, "", true},
        {"Adobe transform 2 over three components",
         {"rgb-37x23.jpg", 37, 23, "rgb"},
         [&](QByteArray& b) { b.replace(2, 18, unknownAdobe); }, // in place of the JFIF segment
         "the Adobe segment's colour transform is unknown (Unknown Adobe color transform code 2): the components "
         "are read as YCbCr, and the colours may be wrong",
         true},
        {"Adobe transform 1 over four components",
         {"cmyk-20x12.jpg", 20, 12, "cmyk"},
         [](QByteArray& b) { b[17] = 1; },
         "the Adobe segment's colour transform is unknown (Unknown Adobe color transform code 1): the components "
         "are read as YCCK, and the colours may be wrong",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QByteArray bytes = J::readFile(J::fixturePath(row.fixture.name));
        ASSERT_FALSE(bytes.isEmpty());
        row.patch(bytes);
        QBuffer buffer;
        buffer.setData(bytes);
        FileFormatJpeg format;
        PixelPlane plane;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr))
            << format.m_error.toStdString();
        if (*row.warning) {
            EXPECT_EQ(format.m_warnings, QStringList{QString::fromUtf8(row.warning)});
        } else {
            EXPECT_TRUE(format.m_warnings.isEmpty()) << format.m_warnings.join('\n').toStdString();
        }
        if (row.samePixels) {
            EXPECT_EQ(J::planeBytes(plane, setOfKind(row.fixture.kind)), J::reference(row.fixture));
        }
    }

    // Two components: the library's colour space is unknown.
    QBuffer two;
    two.open(QIODevice::WriteOnly);
    {
        JpegFileStruct jpeg(&two, JpegFileStruct::ForWriting{});
        jpeg.m_compress->image_width = 8;
        jpeg.m_compress->image_height = 8;
        jpeg.m_compress->input_components = 2;
        jpeg.m_compress->in_color_space = JCS_UNKNOWN;
        jpeg.SetDefaults();
        jpeg.StartCompress(true);
        std::vector<unsigned char> line(16, 100);
        unsigned char* lines[1] = {line.data()};
        for (int y = 0; y < 8; ++y)
            jpeg.WriteScanlines(lines, 1);
        jpeg.FinishCompress();
    }
    two.close();
    FileFormatJpeg format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(format.LoadPlane(&two, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(format.m_error, "Unsupported color space! (the JPEG frame has 2 components, and no colour space but "
                              "grey (1), RGB (3) and CMYK (4) is read)");
}

TEST(JpegRead, ForeignDataAndOversizedHeaders)
{
    Pelor::Test::coreApplication();
    FileFormatJpeg format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    QFile gif(J::fixturePath("not-a-jpeg.jpg"));
    EXPECT_FALSE(format.Probe(&gif));
    // libjpeg's words name the first two bytes, "GI".
    EXPECT_EQ(format.m_error, "Bad File Format (Not a JPEG file: starts with 0x47 0x49)");
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(format.LoadPlane(&gif, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_TRUE(format.GetThumbnailSizes(&gif).isEmpty());
    QBuffer empty;
    EXPECT_FALSE(format.Probe(&empty));
    EXPECT_FALSE(format.Probe(nullptr));
    EXPECT_THROW(JpegFileStruct(static_cast<QIODevice*>(nullptr)), FileFormatError);

    // The frame header's size is checked before anything is allocated (the
    // library itself refuses sides above 65500).
    QByteArray bytes = J::readFile(J::fixturePath("size-1x1.jpg"));
    const int sof = bytes.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{65500, 65500}, {40000, 30000}, {65500, 1}}) {
        qToBigEndian<uint16_t>(uint16_t(h), bytes.data() + sof + 5);
        qToBigEndian<uint16_t>(uint16_t(w), bytes.data() + sof + 7);
        QBuffer buffer;
        buffer.setData(bytes);
        const bool loaded = format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr);
        if (int64_t(w) * h > (int64_t(1) << 30)) {
            // Told in the limit's words, as every reader tells it.
            EXPECT_FALSE(loaded) << w << "x" << h;
            EXPECT_EQ(format.m_error, Pelor::DataStorage::imageLimitText(w, h, QStringLiteral("the program opens")));
        } else {
            // A legal size whose data is missing loads with the library's fill.
            EXPECT_TRUE(loaded) << format.m_error.toStdString();
            EXPECT_EQ(plane.size(), ISize(w, h));
        }
    }
}

// Every kind of frame a JPEG stream may open with, and what may stand
// before it: the baseline fixture's frame marker made each kind in turn
// (extended sequential reads as baseline; jpegtran makes the progressive
// and arithmetic-coded kinds of the same coefficients, which decode to
// ImageMagick's decode of the fixture), fill bytes before a marker and an
// application segment of noise read as the fixture; lossless and
// hierarchical frames, and 12-bit samples, are refused naming what the
// stream is (libjpeg's words alone named a marker's number).
struct FrameCase {
    const char* name;
    int marker;            // the frame marker put in place of SOF0; 0 keeps it
    const char* jpegtran;  // jpegtran's options that make the stream, or ""
    const char* refusal;   // empty where the stream reads as the fixture
    int precision = 8;
};

class JpegFrameKinds : public ::testing::TestWithParam<FrameCase> {};

TEST_P(JpegFrameKinds, ReadOrRefusedNamingTheProcess)
{
    Pelor::Test::coreApplication();
    const FrameCase& c = GetParam();
    QByteArray bytes = J::readFile(J::fixturePath("rgb-37x23.jpg"));
    if (*c.jpegtran) {
        const QString jpegtran = QStandardPaths::findExecutable(QStringLiteral("jpegtran"));
        if (jpegtran.isEmpty())
            GTEST_SKIP() << "jpegtran (libjpeg-turbo-progs) is needed";
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.jpg")), out = dir.filePath(QStringLiteral("out.jpg"));
        ASSERT_TRUE(J::writeFile(in, bytes));
        QStringList arguments = QString::fromLatin1(c.jpegtran).split(QLatin1Char(' '));
        arguments << QStringLiteral("-outfile") << out << in;
        ASSERT_EQ(QProcess::execute(jpegtran, arguments), 0);
        bytes = J::readFile(out);
    }
    const int sof = bytes.indexOf("\xFF\xC0");
    if (c.marker == 0x100) {
        // Fill bytes before the frame marker and an APP5 segment of noise.
        QByteArray noise("\xFF\xE5\x00\x12", 4);
        for (int i = 0; i < 16; ++i)
            noise += char(i * 37 + 11);
        bytes.insert(sof, noise + QByteArray("\xFF\xFF\xFF", 3));
    } else if (c.marker == 0xDE) {
        // A hierarchical stream's DHP segment (the frame's fields) before it.
        const int length = (uint8_t(bytes[sof + 2]) << 8) | uint8_t(bytes[sof + 3]);
        bytes.insert(sof, QByteArray("\xFF\xDE", 2) + bytes.mid(sof + 2, length));
        bytes[sof + 2 + length + 1] = char(0xC5);
    } else if (c.marker != 0) {
        ASSERT_GT(sof, 0);
        bytes[sof + 1] = char(c.marker);
    }
    if (c.precision != 8)
        bytes[bytes.indexOf(*c.jpegtran ? QByteArray("\xFF\xC2", 2) : QByteArray("\xFF", 1) + char(c.marker)) + 4] =
            char(c.precision);
    QBuffer buffer(&bytes);
    FileFormatJpeg format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    const bool read = format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr);
    if (*c.refusal) {
        EXPECT_FALSE(read) << c.name;
        EXPECT_EQ(format.m_error.toStdString(), c.refusal);
        return;
    }
    ASSERT_TRUE(read) << c.name << ": " << format.m_error.toStdString();
    EXPECT_EQ(J::planeBytes(plane, 0x1C), J::readFile(J::fixturePath("rgb-37x23.rgb"))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, JpegFrameKinds,
    ::testing::Values(
        FrameCase{"baseline", 0, "", ""}, FrameCase{"extended_sequential", 0xC1, "", ""},
        FrameCase{"progressive", 0, "-progressive", ""}, FrameCase{"arithmetic", 0, "-arithmetic", ""},
        FrameCase{"arithmetic_progressive", 0, "-arithmetic -progressive", ""},
        FrameCase{"fill_bytes_and_application_noise", 0x100, "", ""},
        FrameCase{"lossless", 0xC3, "", "Unsupported JPEG process: SOF type 0xc3 (lossless JPEG is not read)"},
        FrameCase{"differential_sequential", 0xC5, "",
                  "Unsupported JPEG process: SOF type 0xc5 (hierarchical JPEG (differential sequential) is not read)"},
        FrameCase{"differential_progressive", 0xC6, "",
                  "Unsupported JPEG process: SOF type 0xc6 (hierarchical JPEG (differential progressive) is not "
                  "read)"},
        FrameCase{"differential_lossless", 0xC7, "",
                  "Unsupported JPEG process: SOF type 0xc7 (hierarchical JPEG (differential lossless) is not read)"},
        FrameCase{"lossless_arithmetic", 0xCB, "",
                  "Unsupported JPEG process: SOF type 0xcb (lossless arithmetic-coded JPEG is not read)"},
        FrameCase{"differential_arithmetic", 0xCD, "",
                  "Unsupported JPEG process: SOF type 0xcd (hierarchical arithmetic-coded JPEG (differential "
                  "sequential) is not read)"},
        FrameCase{"hierarchical_dhp_segment", 0xDE, "",
                  "Unsupported marker type 0xde (hierarchical JPEG is not read)"},
        FrameCase{"extended_12_bit", 0xC1, "", "Unsupported JPEG data precision 12", 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegRead, ProgressiveStreamsOfTooManyScansStop)
{
    Pelor::Test::coreApplication();
    // The last scan of a progressive file repeated: each repeat is a legal
    // (if pointless) refinement the library decodes with a warning.
    const QByteArray bytes = J::readFile(J::fixturePath("progressive-37x23.jpg"));
    const int lastScan = bytes.lastIndexOf("\xFF\xDA");
    ASSERT_GT(lastScan, 0);
    ASSERT_TRUE(bytes.endsWith("\xFF\xD9"));
    const QByteArray scan = bytes.mid(lastScan, bytes.size() - 2 - lastScan);
    FileFormatJpeg format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    for (const int repeats : {50, 1100}) {
        QBuffer buffer;
        buffer.setData(bytes.left(bytes.size() - 2) + scan.repeated(repeats) + bytes.right(2));
        Pelor::Document::MetaData::ptr noMetadata;
        const bool loaded = format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr);
        EXPECT_EQ(loaded, repeats < 1000) << repeats;
        if (!loaded) {
            EXPECT_EQ(format.m_error, "Too many scans in JPEG stream");
        }
    }
}

// A progress record that cancels itself after a number of steps.
class CancelAfter : public Pelor::DataStorage::ProgressData {
public:
    explicit CancelAfter(int steps) : m_left(steps) {}
    void step() override
    {
        ProgressData::step();
        if (--m_left == 0)
            setCanceled(true);
    }

private:
    int m_left;
};

TEST(JpegRead, CancellingStopsBetweenRowsAndKeepsTheDecodedRows)
{
    Pelor::Test::coreApplication();
    FileFormatJpeg format;
    QFile file(J::fixturePath("size-70x66.jpg"));
    PixelPlane full, plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&file, full, profile, noMetadata, nullptr, nullptr));
    Pelor::DataStorage::ProgressData cancelled;
    cancelled.setCanceled(true);
    EXPECT_FALSE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, &cancelled));
    EXPECT_EQ(format.m_error, "Canceled by user");

    // Cancelled after 40 rows: the check after row 41 stops the decode, and
    // the 41 rows decoded by then are in the plane.
    CancelAfter progress(40);
    EXPECT_FALSE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, &progress));
    EXPECT_EQ(format.m_error, "Canceled by user");
    ASSERT_EQ(plane.size(), ISize(70, 66));
    const QByteArray a = J::planeBytes(full, 0x1C);
    const QByteArray b = J::planeBytes(plane, 0x1C);
    EXPECT_EQ(a.left(70 * 41 * 3), b.left(70 * 41 * 3));
    EXPECT_EQ(b.mid(70 * 41 * 3), QByteArray(70 * 25 * 3, '\0'));
}

// ---- segments built here, inserted right after SOI ----

QByteArray segment(int marker, const QByteArray& payload)
{
    QByteArray s(4, '\0');
    s[0] = char(0xFF);
    s[1] = char(marker);
    qToBigEndian<uint16_t>(uint16_t(payload.size() + 2), s.data() + 2);
    return s + payload;
}

QByteArray withSegments(const QByteArray& segments)
{
    const QByteArray base = J::readFile(J::fixturePath("size-1x1.jpg"));
    return base.left(2) + segments + base.mid(2);
}

QByteArray iccChunk(int number, int count, const QByteArray& data)
{
    return segment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(number) + char(count) + data);
}

struct Collected {
    std::vector<QByteArray> icc;
    QByteArray exif, iptc, xmp;
    QStringList comments;
    QString resourceDamage;
    std::vector<QByteArray> exifLater;
};

Collected readSegments(const QByteArray& file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    JpegFileStruct jpeg(&buffer);
    EXPECT_EQ(jpeg.ReadHeader(true, true), 1);
    return {jpeg.m_source->m_iccChunks, jpeg.m_source->m_exif,     jpeg.m_source->m_iptc,
            jpeg.m_source->m_xmp,       jpeg.m_source->m_comments, jpeg.m_source->m_resourceDamage,
            jpeg.m_source->m_exifLater};
}

TEST(JpegSegments, IccChunksAreReassembledInChunkOrder)
{
    Pelor::Test::coreApplication();
    const Collected c = readSegments(withSegments(iccChunk(2, 3, "BB") + iccChunk(1, 9, "AA") +
                                                  iccChunk(0, 3, "zero") + iccChunk(4, 3, "over") +
                                                  iccChunk(1, 3, "a")));
    ASSERT_EQ(c.icc.size(), 3u);
    EXPECT_EQ(c.icc[0], "AAa");
    EXPECT_EQ(c.icc[1], "BB");
    EXPECT_TRUE(c.icc[2].isEmpty());

    // A real profile cut into two chunks sent 2, 1 loads as that profile.
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const cProfile::ptr_t working = manager->GetProfile(manager->WorkingProfileName(2));
    ASSERT_TRUE(working);
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    ASSERT_TRUE(working->SaveToDevice(&saved));
    const QByteArray bytes = saved.data();
    const int half = bytes.size() / 2;
    QBuffer file;
    file.setData(withSegments(iccChunk(2, 2, bytes.mid(half)) + iccChunk(1, 2, bytes.left(half))));
    FileFormatJpeg format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->colorSpace, working->colorSpace);
    const QString* desc = profile->Tag<QString>(0x64657363u);
    const QString* original = working->Tag<QString>(0x64657363u);
    ASSERT_TRUE(desc && original);
    EXPECT_EQ(*desc, *original);
}

// The numberings an ICC profile's APP2 chunks come in: from 1 (the rule),
// out of order, from 0 (a writer counting from 0), with a count of 0 (a
// writer that writes none). exiftool's reading of
// each source's profile description is the expected one, and the profile
// loads without damage. Before, the chunks numbered 0 or of the count 0
// were dropped without a word: the picture read as one without a profile.
TEST(JpegSegments, IccChunksOfEveryNumberingLoadAsExiftoolReadsThem)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    QFile icc(QString::fromStdString(Pelor::Test::dataFile("colour/srgb_linear_v2.icc").string()));
    ASSERT_TRUE(icc.open(QIODevice::ReadOnly));
    const QByteArray bytes = icc.readAll();
    const int half = bytes.size() / 2;
    const QByteArray first = bytes.left(half), second = bytes.mid(half);
    const std::vector<std::pair<const char*, QByteArray>> rows = {
        {"one chunk, 1 of 1", iccChunk(1, 1, bytes)},
        {"two chunks, 2 then 1 of 2", iccChunk(2, 2, second) + iccChunk(1, 2, first)},
        {"one chunk, 0 of 1", iccChunk(0, 1, bytes)},
        {"one chunk, 1 of 0", iccChunk(1, 0, bytes)},
        {"one chunk, 0 of 0", iccChunk(0, 0, bytes)},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    std::vector<QString> descriptions;
    std::vector<QStringList> warnings;
    for (const auto& [what, segments] : rows) {
        QByteArray file = withSegments(segments);
        QBuffer buffer(&file);
        FileFormatJpeg format;
        PixelPlane plane;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_TRUE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr)) << what;
        const QString* desc = profile ? profile->Tag<QString>(0x64657363u) : nullptr;
        descriptions.push_back(desc ? *desc : QString());
        warnings.push_back(format.m_warnings);
        paths << dir.filePath(QStringLiteral("%1.jpg").arg(paths.size()));
        ASSERT_TRUE(J::writeFile(paths.back(), file)) << what;
    }
    const auto readings = J::exiftoolReadings({QStringLiteral("-ICC_Profile:ProfileDescription")}, paths);
    ASSERT_EQ(readings.size(), rows.size());
    for (const auto& [path, reading] : readings) {
        const int k = paths.indexOf(path);
        ASSERT_GE(k, 0);
        const QString expected = reading.value(QStringLiteral("ProfileDescription")).toString();
        EXPECT_FALSE(expected.isEmpty()) << rows[size_t(k)].first;
        EXPECT_EQ(descriptions[size_t(k)], expected) << rows[size_t(k)].first;
        EXPECT_TRUE(warnings[size_t(k)].isEmpty())
            << rows[size_t(k)].first << ": " << warnings[size_t(k)].join(QLatin1Char('\n')).toStdString();
    }
}

// One image resource: signature, id, Pascal name padded to an even length,
// size (the data's, or the one stated) and data (padded unless unpadded).
QByteArray imageResource(const char* signature, uint16_t id, const QByteArray& name, const QByteArray& data,
                         bool unpadded = false, int64_t stated = -1)
{
    QByteArray r(signature, 4);
    r += char(id >> 8);
    r += char(id & 0xFF);
    r += char(name.size());
    r += name;
    if ((name.size() + 1) % 2)
        r += '\0';
    QByteArray size(4, '\0');
    qToBigEndian(uint32_t(stated < 0 ? data.size() : stated), size.data());
    r += size + data;
    if (data.size() % 2 && !unpadded)
        r += '\0';
    return r;
}

TEST(JpegSegments, ExifXmpCommentsAndPhotoshopResources)
{
    Pelor::Test::coreApplication();
    const QByteArray xmpId("http://ns.adobe.com/xap/1.0/\0", 29);
    auto photoshop = [](uint16_t id, const QByteArray& name, const QByteArray& data, uint32_t size) {
        return QByteArray("Photoshop 3.0\0", 14) + imageResource("8BIM", id, name, data, true, size);
    };
    const Collected c = readSegments(withSegments(
        segment(0xE1, QByteArray("Exif\0\0MM\0*first", 15)) + segment(0xE1, QByteArray("Exif\0\0MM\0*second", 16)) +
        segment(0xE1, xmpId + "<x:xmpmeta/>") + segment(0xFE, QByteArray()) + segment(0xFE, "hello") +
        segment(0xED, photoshop(0x0404, "", "ABC\0", 3)) + segment(0xED, photoshop(0x0405, "n", "XYZW", 4)) +
        segment(0xED, photoshop(0x0404, "", "", 100))));
    // A second block with a TIFF header of its own is kept apart, for the
    // load to read into the first as exiftool reads both (it replaced the
    // first, whose fields were lost).
    EXPECT_EQ(c.exif, QByteArray("MM\0*first", 9));
    EXPECT_EQ(c.exifLater, std::vector<QByteArray>{QByteArray("MM\0*second", 10)});
    EXPECT_EQ(c.xmp, "<x:xmpmeta/>");
    EXPECT_EQ(c.comments, (QStringList{QString(), QStringLiteral("hello")}));
    // The last segment states 100 bytes of data but holds none: the block
    // becomes the bytes present, none at all.
    EXPECT_EQ(c.iptc, QByteArray());

    const Collected odd = readSegments(withSegments(segment(0xED, photoshop(0x0404, "", QByteArray("ABC\0", 4), 3)) +
                                                    segment(0xED, photoshop(0x0405, "", "XYZW", 4))));
    EXPECT_EQ(odd.iptc, QByteArray("ABC\0", 4)); // odd size: the pad byte is included

    const Collected empty = readSegments(withSegments(segment(0xE1, QByteArray("Exif\0\0", 6))));
    EXPECT_TRUE(empty.exif.isEmpty());
}

// Standard XMP packets after the first (JPEG has one; exiftool reads each
// with the warning "Duplicate XMP"): each is merged into the first, so
// that the fields of both are read as exiftool reads them; one that is no
// XML leaves the first as it was, told. Before, the last packet replaced
// the first without a word: the first one's fields were lost on the read
// and every save.
TEST(JpegSegments, LaterXmpPacketsAreReadIntoTheFirst)
{
    Pelor::Test::coreApplication();
    const QByteArray xmpId("http://ns.adobe.com/xap/1.0/\0", 29);
    const auto packet = [](const char* property, const char* value) {
        return QByteArray("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                          "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                          "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:") +
               property + "='" + value + "'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    };
    struct Row {
        const char* what;
        QByteArray segments;
        QStringList fields;   // the properties' values our packet holds, as exiftool reads them
        QStringList missing;  // values it does not hold
        const char* damage;   // the start of the words told; empty for none
    };
    const std::vector<Row> rows = {
        {"one packet", segment(0xE1, xmpId + packet("Label", "First")), {"First"}, {}, ""},
        {"two packets", segment(0xE1, xmpId + packet("Label", "First")) + segment(0xE1, xmpId + packet("Nickname", "Second")),
         {"First", "Second"}, {},
         "the file holds 1 standard XMP packet (APP1) after the first, where JPEG has one: read into the first"},
        {"three packets",
         segment(0xE1, xmpId + packet("Label", "First")) + segment(0xE1, xmpId + packet("Nickname", "Second")) +
             segment(0xE1, xmpId + packet("CreatorTool", "Third")),
         {"First", "Second", "Third"}, {},
         "the file holds 2 standard XMP packets (APP1) after the first, where JPEG has one: read into the first"},
        {"a second packet that is no XML",
         segment(0xE1, xmpId + packet("Label", "First")) + segment(0xE1, xmpId + "<x:xmpmeta><rdf:RDF>Second"),
         {"First"}, {"Second"},
         "the file holds 1 standard XMP packet (APP1) after the first, where JPEG has one: 0 read into the first, 1 "
         "not read (not XML that merges with the first)"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList files;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray file = withSegments(row.segments);
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        JpegFileStruct jpeg(&buffer);
        ASSERT_EQ(jpeg.ReadHeader(true, true), 1);
        const QByteArray xmp = jpeg.m_source->m_xmp;
        for (const QString& value : row.fields)
            EXPECT_TRUE(xmp.contains(value.toUtf8())) << value.toStdString() << " in " << xmp.toStdString();
        for (const QString& value : row.missing)
            EXPECT_FALSE(xmp.contains(value.toUtf8())) << value.toStdString() << " in " << xmp.toStdString();
        const std::string told = jpeg.m_source->m_xmpDuplicateDamage.toStdString();
        EXPECT_EQ(told.substr(0, std::strlen(row.damage)), row.damage) << told;
        EXPECT_EQ(told.empty(), *row.damage == 0) << told;
        files << dir.filePath(QStringLiteral("%1.jpg").arg(files.size()));
        ASSERT_TRUE(J::writeFile(files.back(), file));
    }
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed: the rows were checked against their hand-built packets only";
    const auto readings = J::exiftoolReadings({QStringLiteral("-XMP:Label"), QStringLiteral("-XMP:Nickname"),
                                               QStringLiteral("-XMP:CreatorTool")},
                                              files);
    ASSERT_EQ(readings.size(), rows.size());
    for (const auto& [path, reading] : readings) {
        const int at = files.indexOf(path);
        ASSERT_GE(at, 0);
        QStringList values;
        for (const char* tag : {"Label", "Nickname", "CreatorTool"})
            if (reading.contains(QLatin1String(tag)))
                values << reading.value(QLatin1String(tag)).toString();
        EXPECT_EQ(values, rows[size_t(at)].fields) << rows[size_t(at)].what;
    }
}

// The Photoshop segments of a resource sequence cut at the given places.
QByteArray photoshopSegments(const QByteArray& resources, const std::vector<int>& cuts)
{
    QByteArray segments;
    int from = 0;
    std::vector<int> ends = cuts;
    ends.push_back(resources.size());
    for (int end : ends) {
        segments += segment(0xED, QByteArray("Photoshop 3.0\0", 14) + resources.mid(from, end - from));
        from = end;
    }
    return segments;
}

// Every place an IPTC-NAA resource may stand among the image resources of
// the Photoshop segments: first, after resources of 8BIM and of the other
// signatures of the editor's family, named, odd-sized, continued over two
// or three segments (cut in a header, in the data, before a pad byte). The
// expected block is the IPTC bytes themselves; exiftool, which walks the
// resources the same way, reads the caption of every row that has one.
// Before, only the first resource of each segment was looked at: the IPTC
// behind a resolution resource, or continued into a second segment, was
// lost on the read and on every save.
TEST(JpegSegments, IptcIsFoundAmongEveryResourceOfThePhotoshopSegments)
{
    Pelor::Test::coreApplication();
    // Record 1's coded character set (UTF-8), record 2's version and
    // caption: an odd 31 bytes.
    const QByteArray iptc = QByteArray("\x1c\x01\x5a\x00\x03\x1b\x25\x47", 8) + QByteArray("\x1c\x02\x00\x00\x02\x00\x04", 7) +
                            QByteArray("\x1c\x02\x78\x00\x0b", 5) + "Hello world";
    const QByteArray evenIptc = iptc + QByteArray("\x1c\x02\x19\x00\x00", 5);
    const QByteArray padded = iptc + '\0';
    const QByteArray resolution("\x01\x2c\x00\x00\x00\x01\x00\x01\x01\x2c\x00\x00\x00\x01\x00\x01", 16);
    const QByteArray ipc = imageResource("8BIM", 0x0404, "", iptc);
    const QByteArray before = imageResource("8BIM", 0x03ED, "", resolution);
    struct Row {
        const char* what;
        QByteArray segments;
        QByteArray expected; // the IPTC block; empty for none
        bool damaged = false; // told: the resources end inside one, or one is of another signature
        bool exiftoolCaption = !expected.isEmpty();
    };
    const std::vector<Row> rows = {
        {"first", photoshopSegments(ipc, {}), padded},
        {"after a resolution resource", photoshopSegments(before + ipc, {}), padded},
        {"after resources of MeSa, PHUT, AgHg and DCSR",
         photoshopSegments(imageResource("MeSa", 0x03F3, "", QByteArray(8, 'm')) +
                               imageResource("PHUT", 0x0BB7, "nm", "x") + imageResource("AgHg", 0x03E9, "", "ab") +
                               imageResource("DCSR", 0x03F0, "d", "") + ipc,
                           {}),
         padded},
        {"named, even", photoshopSegments(imageResource("8BIM", 0x0404, "IPTC", evenIptc), {}), evenIptc},
        {"under a signature of no resource", photoshopSegments(imageResource("XXXX", 0x0404, "", iptc), {}), {},
         true},
        // A resource of another signature is passed over by its size, told;
        // exiftool ends its walk there ("Bad Photoshop IRB resource").
        {"after a resource under a signature of no resource",
         photoshopSegments(imageResource("8BIX", 0x03ED, "n", resolution) + ipc, {}), padded, true, false},
        {"cut in its header", photoshopSegments(before + ipc, {28 + 5}), padded},
        {"cut in its data, over three segments", photoshopSegments(before + ipc, {28 + 12 + 3, 28 + 12 + 20}),
         padded},
        {"its pad byte in the next segment", photoshopSegments(before + ipc + before, {28 + 12 + 31}), iptc},
        {"without its pad byte, a resource in the next segment",
         photoshopSegments(imageResource("8BIM", 0x0404, "", iptc, true) + before, {12 + 31}), iptc},
        {"a later one replaces the first",
         photoshopSegments(imageResource("8BIM", 0x0404, "", "old!") + before + ipc, {}), padded},
        {"none", photoshopSegments(before, {}), {}},
        {"a segment padded with a zero byte", photoshopSegments(ipc + QByteArray(1, '\0'), {}), padded},
        // exiftool reads nothing of a resource past the end; the bytes
        // present are read, and the damage told.
        {"cut short at the end", photoshopSegments(before + ipc.left(12 + 20), {}), iptc.left(20), true, false},
        {"its header cut short at the end", photoshopSegments(ipc + before.left(9), {}), padded, true, true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList files;
    for (const Row& row : rows) {
        const QByteArray file = withSegments(row.segments);
        const Collected c = readSegments(file);
        EXPECT_EQ(c.iptc, row.expected) << row.what;
        EXPECT_EQ(c.resourceDamage.isEmpty(), !row.damaged) << row.what << ": " << c.resourceDamage.toStdString();
        files << dir.filePath(QStringLiteral("%1.jpg").arg(files.size()));
        ASSERT_TRUE(J::writeFile(files.back(), file));
    }
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed: the rows were checked against their hand-built blocks only";
    const auto readings = J::exiftoolReadings({QStringLiteral("-IPTC:Caption-Abstract")}, files);
    ASSERT_EQ(readings.size(), rows.size());
    for (const auto& [path, reading] : readings) {
        const int at = files.indexOf(path);
        ASSERT_GE(at, 0);
        EXPECT_EQ(reading.value(QStringLiteral("Caption-Abstract")).toString(),
                  rows[size_t(at)].exiftoolCaption ? QStringLiteral("Hello world") : QString())
            << rows[size_t(at)].what;
    }
}

QByteArray exifBlock(bool little, uint16_t type, uint32_t count, uint32_t value, uint32_t ifdOffset = 8,
                     uint16_t entries = 1)
{
    QByteArray t(little ? "II" : "MM");
    auto put16 = [&](uint16_t v) {
        char b[2];
        little ? qToLittleEndian(v, b) : qToBigEndian(v, b);
        t.append(b, 2);
    };
    auto put32 = [&](uint32_t v) {
        char b[4];
        little ? qToLittleEndian(v, b) : qToBigEndian(v, b);
        t.append(b, 4);
    };
    put16(42);
    put32(ifdOffset);
    put16(entries);
    put16(274);
    put16(type);
    put32(count);
    if (type == 3) {
        put16(uint16_t(value));
        put16(0);
    } else {
        put32(value);
    }
    put32(0);
    return t;
}

// The orientation a JPEG is turned by comes from the one reading of its
// Exif block, the tag reader's: the size the file tells (GetImageInfo) and
// the pixels the load turns agree with each other and with exiftool's
// Orientation over blocks sound and damaged. Before, the size came from a
// look-up of its own that took an Orientation entry of a directory whose
// count reaches past the block, which the load and exiftool ("Bad IFD0
// directory") read no field of, and the load turned a picture by an entry
// of no values, which exiftool reads as none.
TEST(JpegSegments, ExifOrientationIsTheTagReadersAsExiftoolReadsIt)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is needed";
    // An entry of a type of none of TIFF's (99) before the Orientation,
    // after a sound one (exiftool takes a directory whose first entry is of
    // no type for no directory).
    QByteArray badEntryBefore = exifBlock(true, 3, 1, 6, 8, 3);
    badEntryBefore.insert(10, QByteArray("\x0E\x01\x02\0\x01\0\0\0\0\0\0\0"
                                         "\x0F\x01\x63\0\x01\0\0\0\0\0\0\0",
                                         24));
    struct Case {
        const char* what;
        QByteArray block;
    };
    const std::vector<Case> cases = {
        {"short Motorola", exifBlock(false, 3, 1, 6)},
        {"short Intel", exifBlock(true, 3, 1, 8)},
        {"long", exifBlock(true, 4, 1, 5)},
        {"signed short", exifBlock(true, 8, 1, 7)},
        {"two values", exifBlock(true, 3, 2, 6)},
        {"zero count", exifBlock(true, 3, 0, 6)},
        {"ascii type", exifBlock(true, 2, 1, 6)},
        {"type 0", exifBlock(true, 0, 1, 6)},
        {"type 20", exifBlock(true, 20, 1, 6)},
        {"value 9", exifBlock(true, 3, 1, 9)},
        {"an entry of an unknown type before it", badEntryBefore},
        {"IFD past the end", exifBlock(true, 3, 1, 6, 4000)},
        {"count above the entries present", exifBlock(true, 3, 1, 7, 8, 60000)},
        {"count one above the entries present", exifBlock(true, 3, 1, 7, 8, 2)},
        {"entry cut off", exifBlock(true, 3, 1, 7).left(18)},
        {"IFD offset wraps", exifBlock(false, 3, 1, 6, 0xFFFFFFFF)},
        {"bad magic", QByteArray("MM\0\x2B\0\0\0\x08", 8)},
        {"too short", QByteArray("II*\0", 4)},
    };
    const QByteArray base = J::readFile(J::fixturePath("rgb-37x23.jpg"));
    QTemporaryDir dir;
    QStringList files;
    for (size_t k = 0; k < cases.size(); ++k) {
        files << dir.filePath(QStringLiteral("c%1.jpg").arg(k));
        QFile file(files.back());
        const QByteArray bytes =
            base.left(2) + segment(0xE1, QByteArray("Exif\0\0", 6) + cases[k].block) + base.mid(2);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const auto readings = J::exiftoolReadings({QStringLiteral("-n"), QStringLiteral("-IFD0:Orientation")}, files);
    ASSERT_EQ(readings.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        // exiftool's first value ("6 0" for two), none for an empty one.
        const QString read = readings.at(files[int(k)]).value(QStringLiteral("Orientation")).toVariant().toString();
        const int exiftool = read.section(QLatin1Char(' '), 0, 0).toInt();
        const bool swapped = exiftool >= 5 && exiftool <= 8;
        const ISize upright = swapped ? ISize(23, 37) : ISize(37, 23);
        QFile file(files[int(k)]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        FileFormatJpeg format;
        ImageInfo info;
        ASSERT_TRUE(format.GetImageInfo(&file, info)) << format.m_error.toStdString();
        EXPECT_EQ(ISize(info.width, info.height), upright) << "exiftool: " << read.toStdString();
        ASSERT_TRUE(file.seek(0));
        PixelPlane plane;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData);
        ASSERT_TRUE(format.LoadPlane(&file, plane, profile, metadata, nullptr, nullptr)) << format.m_error.toStdString();
        EXPECT_EQ(plane.size(), upright) << "exiftool: " << read.toStdString();
        // A value of none of 1 to 8 is told, and read as stored.
        const bool told = std::any_of(format.m_notes.begin(), format.m_notes.end(), [](const QString& n) {
            return n.contains(QLatin1String("EXIF Orientation"));
        });
        EXPECT_EQ(told, !read.isEmpty() && (exiftool < 1 || exiftool > 8)) << format.m_notes.join('\n').toStdString();
    }
}

TEST(JpegStructure, ResolutionComesFromTheJfifDensity)
{
    Pelor::Test::coreApplication();
    // The fixture's JFIF segment follows SOI: "JFIF\0", version, unit, densities.
    const QByteArray base = J::readFile(J::fixturePath("rgb-37x23.jpg"));
    ASSERT_EQ(base.mid(6, 5), QByteArray("JFIF\0", 5));
    struct Case {
        uint8_t unit;
        uint16_t x, y;
        double expectX, expectY;
        int expectUnit;
    };
    // Unit 0 is the pixels' aspect ratio without a size (exiftool's
    // "Resolution Unit: None", ImageMagick's "1 2 Undefined"): no unit, as
    // it is; a density of 0 holds nothing.
    for (const Case& c : {Case{1, 300, 150, 300, 150, 2}, Case{2, 50, 50, 50, 50, 3}, Case{0, 1, 1, 1, 1, 1},
                          Case{0, 1, 2, 1, 2, 1}, Case{0, 0, 0, 72, 72, 2}, Case{1, 0, 300, 72, 72, 2},
                          Case{7, 9, 9, 72, 72, 2}}) {
        QByteArray bytes = base;
        bytes[13] = char(c.unit);
        qToBigEndian(c.x, bytes.data() + 14);
        qToBigEndian(c.y, bytes.data() + 16);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        JpegFileStruct jpeg(&buffer);
        ASSERT_EQ(jpeg.ReadHeader(true, true), 1);
        jpeg.ReadResolution();
        EXPECT_EQ(jpeg.m_xResolution, c.expectX) << int(c.unit);
        EXPECT_EQ(jpeg.m_yResolution, c.expectY) << int(c.unit);
        EXPECT_EQ(jpeg.m_resolutionUnit, c.expectUnit) << int(c.unit);
    }
}

TEST(JpegStructure, RegionOverAnotherStructureLeavesItAfterTheStream)
{
    Pelor::Test::coreApplication();
    const QByteArray stream = J::readFile(J::fixturePath("rgb-37x23.jpg"));
    QByteArray bytes(1000, 'x');
    bytes += stream;
    bytes += "TAIL";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    BaseReadWrite outer(&buffer, BaseReadWrite::kBigEndian);
    JpegFileStruct jpeg(&outer, 1000);
    ASSERT_EQ(jpeg.ReadHeader(true, true), 1);
    EXPECT_EQ(jpeg.Width(), 37u);
    EXPECT_EQ(jpeg.Height(), 23u);
    PixelPlane plane;
    jpeg.ReadPlane(plane, 1, false, 1, nullptr);
    J::Fixture f{"rgb-37x23.jpg", 37, 23, "rgb"};
    EXPECT_EQ(J::planeBytes(plane, 0x1C), J::reference(f));
    EXPECT_EQ(outer.Pos(), 1000 + stream.size());
    EXPECT_EQ(outer.Read(4), "TAIL");
}

} // namespace
