// The TIFF readers against files made by our test-side writer and by
// libtiff's tiffcp, over depth, sample format, photometric, chunky and
// planar, strips and tiles, byte order, predictor and compression
// (data/tiff/make_tiff_cases.py computes each expected plane with numpy;
// JPEG against libtiff's own decode): the plane of the load equals it, and
// a preview read with the plane is the plane taken at every V-th pixel.
//
// The family the cases cover: compression none, CCITT 2 (modified
// Huffman), 3 (1-D, 2-D, byte-aligned) and 4, LZW (its table filled and
// cleared), JPEG, deflate (8 and 32946), PackBits and SGILog; predictor 1,
// 2 (every whole-byte width, signed and float samples too) and 3 (16, 24,
// 32, 64-bit floats, either byte order, strips and tiles); 1 to 16, 24, 32
// and 64-bit integers, unsigned and signed, and 16, 24, 32, 64-bit floats;
// planar 1 and 2; min-is-white, min-is-black, RGB, palette, CMYK, CIELab and
// subsampled YCbCr (1x1 to 4x4, strips and tiles); extra samples
// unassociated, associated, several, and their first as alpha of every
// colour model; strips of rows that do not divide the height and partial
// edge tiles; fill order 2; both byte orders. Elsewhere: orientation 1 to 8
// and the codings refused (BigTIFF, ZSTD, LZMA, WebP, LERC, JBIG, ICCLab,
// ITULab, JPEG of subsampled planes) in TiffOutsideFilesTest.cpp; fill order
// 2 under every compression there too; old-style JPEG and damaged fields in
// TiffFaultsTest.cpp.

#include "tests/common/ShardTogether.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"

#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/tiff/TiffFileStruct.h"

#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace TiffReadTestFile {

namespace {

using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Test::Tiff;

struct Case {
    std::string name;
    QString file;
    QString expected;
    int type = 0;
    int width = 0;
    int height = 0;
    int channels = 0;
    double tolerance = 0;
};

std::vector<Case> makeCases(const QString& folder)
{
    std::vector<Case> cases;
    if (!runTool(python(), {dataDir() + QStringLiteral("/make_tiff_cases.py"), folder}))
        return cases;
    QFile manifest(folder + QStringLiteral("/manifest.txt"));
    if (!manifest.open(QIODevice::ReadOnly))
        return cases;
    QTextStream in(&manifest);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() != 8)
            continue;
        cases.push_back(Case{f[0].toStdString(), folder + QLatin1Char('/') + f[1], folder + QLatin1Char('/') + f[2],
                             f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt(), f[7].toDouble()});
    }
    return cases;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = [] {
        if (python().isEmpty() || !haveTool("tiffcp") || !haveTool("tiff2rgba"))
            return std::vector<Case>();
        return makeCases(QString::fromStdString(Pelor::Test::makeTempDir("tiff-cases").string()));
    }();
    return all;
}

// The cases that read them share one shard.
const Pelor::Test::ShardTogether casesShard{"TiffRead.EveryCasePlaneEqualsTheExpectedDecode",
                                            "TiffRead.APreviewIsThePlaneAtEveryVthPixelInTheSamePass"};

// How far the plane's samples are from the expected ones; -1 for a size
// mismatch.
double largestDifference(const std::vector<uint8_t>& got, const QByteArray& want, int type)
{
    if (got.size() != size_t(want.size()))
        return -1;
    double worst = 0;
    const size_t n = got.size() / (type == -1 ? 1 : type == -2 ? 2 : 4);
    for (size_t i = 0; i < n; ++i) {
        double a = 0, b = 0;
        if (type == -1) {
            a = got[i];
            b = uint8_t(want[int(i)]);
        } else if (type == -2) {
            uint16_t x, y;
            std::memcpy(&x, got.data() + 2 * i, 2);
            std::memcpy(&y, want.constData() + 2 * i, 2);
            a = x;
            b = y;
        } else {
            float x, y;
            std::memcpy(&x, got.data() + 4 * i, 4);
            std::memcpy(&y, want.constData() + 4 * i, 4);
            if (sameFloat(x, y))
                continue;
            a = x;
            b = y;
        }
        worst = std::max(worst, std::fabs(a - b));
    }
    return worst;
}

TEST(TiffRead, EveryCasePlaneEqualsTheExpectedDecode)
{
    Pelor::Test::coreApplication();
    if (cases().empty())
        GTEST_SKIP() << "python3 with tifffile and numpy, tiffcp and tiff2rgba are needed to make the cases";
    EXPECT_GT(cases().size(), 100u);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        PixelPlane plane;
        QString error;
        ASSERT_TRUE(loadFile(c.file, plane, &error)) << error.toStdString();
        EXPECT_EQ(plane.width(), c.width);
        EXPECT_EQ(plane.height(), c.height);
        EXPECT_EQ(plane.colorType(), c.type);
        EXPECT_EQ(plane.pixelFormat(0x3FFFE).count(), c.channels);
        const double difference = largestDifference(planeSamples(plane), readAll(c.expected), c.type);
        EXPECT_GE(difference, 0.0) << "size of the samples";
        EXPECT_LE(difference, c.tolerance);
    }
}

TEST(TiffRead, APreviewIsThePlaneAtEveryVthPixelInTheSamePass)
{
    Pelor::Test::coreApplication();
    if (cases().empty())
        GTEST_SKIP() << "python3 with tifffile and numpy, tiffcp and tiff2rgba are needed to make the cases";
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        QFile file(c.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Pelor::Document::FileFormat::TiffFileStruct tiff(&file);
        auto root = Pelor::Document::FileFormat::ContainerNode::Create();
        ASSERT_TRUE(tiff.ReadTags(root));
        PixelPlane full, preview;
        // The limit 8: the factor V halves the larger side below 16.
        int V = 1;
        while (V < 8 && (c.width / (2 * V) >= 8 || c.height / (2 * V) >= 8))
            V *= 2;
        tiff.ReadImageWithPreview(full, preview, 8, nullptr);
        ASSERT_EQ(preview.width(), (full.width() + V - 1) / V);
        ASSERT_EQ(preview.height(), (full.height() + V - 1) / V);
        EXPECT_LE(largestDifference(planeSamples(full), readAll(c.expected), c.type), c.tolerance);
        const std::vector<uint8_t> big = planeSamples(full);
        const std::vector<uint8_t> small = planeSamples(preview);
        const size_t pixel = size_t(full.pixelFormat(0x3FFFE).pixelSize());
        bool same = true;
        for (int y = 0; y < preview.height() && same; ++y)
            for (int x = 0; x < preview.width() && same; ++x)
                same = std::memcmp(small.data() + (size_t(y) * preview.width() + x) * pixel,
                                   big.data() + (size_t(V * y) * full.width() + V * x) * pixel, pixel) == 0;
        EXPECT_TRUE(same);
    }
}

} // namespace

} // namespace TiffReadTestFile
