// The pattern frame reading its objects from a texture library: an archive
// written here (one folder of three single-colour objects, one of two),
// opened in the library model; single pictures by URL, the random choice
// shown round the picture in the order of its slots, and the failures.

#include "filter/frames/PatternFrame.h"

#include "filter/frames/FrameOptions.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/zip/ZipModelTree.h"

#include "tests/common/TestSupport.h"
#include "tests/filter/frames/FrameFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <minizip/zip.h>

#include <string>
#include <utility>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PatternLibraryTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

using Pelor::Test::clockwiseColours;

const QRgb kColours[3] = {qRgb(230, 20, 20), qRgb(20, 200, 40), qRgb(30, 40, 220)};

QByteArray pngOf(QRgb colour)
{
    QImage dot(20, 20, QImage::Format_ARGB32);
    dot.fill(0);
    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 16; ++x)
            dot.setPixel(x, y, colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    return bytes;
}

// An archive of "2-Pattern/Three/{a,b,c}.png" (red, green, blue) and
// "2-Pattern/Two/{a,b}.png" (red, green).
std::string writeLibrary()
{
    const std::string path = (Test::makeTempDir("library") / "lib.zip").string();
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    const std::vector<std::pair<std::string, QByteArray>> members{
        {"2-Pattern/Three/a.png", pngOf(kColours[0])}, {"2-Pattern/Three/b.png", pngOf(kColours[1])},
        {"2-Pattern/Three/c.png", pngOf(kColours[2])}, {"2-Pattern/Two/a.png", pngOf(kColours[0])},
        {"2-Pattern/Two/b.png", pngOf(kColours[1])}};
    for (const auto& [name, bytes] : members) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return path;
}


class PatternLibrary : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.OpenArchive(QString::fromStdString(writeLibrary()))); }

    PatternFrameOptions optionsFor(const char* url, bool random, int count, int seed)
    {
        PatternFrameOptions o;
        o.textureUrl = QString::fromLatin1(url);
        o.randomTexture = random;
        o.randomCount = count;
        o.randomSeed = seed;
        o.width = 40; // objects of 20 pixels on 200 x 200
        return o;
    }

    ZipModelTree library;
    const QImage given = QImage(8, 8, QImage::Format_ARGB32);
};

TEST_F(PatternLibrary, RandomChoiceRunsRoundInSlotOrder)
{
    struct Case {
        const char* url;
        int count, files, seed;
    } cases[] = {{"zipframe://2-Pattern/Three/b.png", 3, 3, 0},
                 {"zipframe://2-Pattern/Three/a.png", 2, 3, 5},
                 {"ZIPFRAME://2-Pattern/Three/c.png", 7, 3, 41},
                 {"zipframe://2-Pattern/Two/a.png", 5, 2, 3}};
    for (const Case& c : cases) {
        PixelPlane frame;
        ASSERT_TRUE(makePatternFrame(optionsFor(c.url, true, c.count, c.seed), given, ISize(200, 200), frame,
                                     &library, nullptr))
            << c.url;
        const std::vector<int> chosen = patternSlots(c.count, c.files, c.seed);
        const auto seen = clockwiseColours(frame, 10);
        ASSERT_GE(seen.size(), 12u);
        // File k of a folder holds colour k. Neighbouring places showing the
        // same file merge into one run, so compare runs.
        std::vector<QRgb> expected;
        for (size_t place = 0; expected.size() < seen.size() && place < 200; ++place) {
            const QRgb colour = kColours[chosen[place % chosen.size()]];
            if (expected.empty() || expected.back() != colour)
                expected.push_back(colour);
        }
        for (size_t i = 0; i + 1 < seen.size(); ++i)
            EXPECT_EQ(seen[i], expected[i]) << c.url << " run " << i;
    }
}

TEST_F(PatternLibrary, SinglePicturesAndFailures)
{
    PixelPlane frame;
    // One picture of the library, repeated (randomTexture off).
    ASSERT_TRUE(makePatternFrame(optionsFor("zipframe://2-Pattern/Three/c.png", false, 3, 0), given, ISize(200, 200),
                                 frame, &library, nullptr));
    for (QRgb c : clockwiseColours(frame, 10))
        EXPECT_EQ(c, kColours[2]);
    // No URL: the given picture.
    QImage white(10, 10, QImage::Format_ARGB32);
    white.fill(0xFFFFFFFF);
    ASSERT_TRUE(makePatternFrame(optionsFor("", true, 3, 0), white, ISize(200, 200), frame, &library, nullptr));
    for (QRgb c : clockwiseColours(frame, 10))
        EXPECT_EQ(c, qRgb(255, 255, 255));

    EXPECT_FALSE(makePatternFrame(optionsFor("zipframe://2-Pattern/Three/zz.png", true, 3, 0), given, ISize(200, 200),
                                  frame, &library, nullptr))
        << "an entry missing from the library";
    EXPECT_FALSE(makePatternFrame(optionsFor("zipframe://2-Pattern/Three/zz.png", false, 3, 0), given,
                                  ISize(200, 200), frame, &library, nullptr));
    EXPECT_FALSE(makePatternFrame(optionsFor("zipframe://2-Pattern/Three/a.png", true, 3, 0), QImage(),
                                  ISize(200, 200), frame, &library, nullptr))
        << "the given image must be valid even when the URL is loaded";
    EXPECT_FALSE(makePatternFrame(optionsFor("zipframe://2-Pattern/Three/a.png", true, 3, 0), given, ISize(200, 0),
                                  frame, &library, nullptr));
    // Without a library, a library URL cannot be read.
    EXPECT_FALSE(makePatternFrame(optionsFor("zipframe://2-Pattern/Three/a.png", true, 3, 0), given,
                                  ISize(200, 200), frame, nullptr, nullptr));
    // Objects smaller than a pixel: nothing to load, a transparent frame.
    PatternFrameOptions tiny = optionsFor("zipframe://2-Pattern/Three/zz.png", true, 3, 0);
    tiny.width = 1;
    EXPECT_TRUE(makePatternFrame(tiny, given, ISize(20, 20), frame, &library, nullptr));
}

} // namespace

} // namespace PatternLibraryTestFile
