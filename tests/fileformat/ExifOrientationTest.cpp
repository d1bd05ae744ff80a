// EXIF orientation of a plane against the mapping written out here: for
// every value 0..9, sizes from 1x1 over single rows and columns to planes of
// several partial 64 x 64 tiles, element sizes 1, 2, 4 and 8, uniform
// channels and tiles, and the plane's identity and profile.

#include "fileformat/core/ExifOrientation.h"

#include "cmm/manager/ManagerProfile.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/common/TestApplication.h"
#include "tests/fileformat/JpegTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ExifOrientationTestFile {

namespace {

using Pelor::Document::FileFormat::ApplyExifOrientation;
using Pelor::DataStorage::ChannelSet;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::ISize;

// The source position of result pixel (x, y) for a W x H source.
void sourceOf(unsigned orientation, int w, int h, int x, int y, int& sx, int& sy)
{
    // X mirrors the source column, Y mirrors the source row and T swaps the axes. Values 0, 1 and
    // 9 set none of the three, so they map each pixel to itself.
    const bool X = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool Y = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    const bool T = orientation >= 5 && orientation <= 8;
    if (!T) {
        sx = X ? w - 1 - x : x;
        sy = Y ? h - 1 - y : y;
    } else {
        // With the axes swapped the result is h wide and w high, so y runs over source columns and
        // x over source rows. For 6 on a 3x2 source, result (0, 0) comes from column 0, row 2 - 1
        // - 0 = 1.
        sx = X ? w - 1 - y : y;
        sy = Y ? h - 1 - x : x;
    }
}

// Reads one channel as a packed array that callers index as y * width + x. T must have the element
// size that `type` stands for, because the buffer is sized in T.
template <class T>
std::vector<T> channelValues(const PixelPlane& plane, int id, int type)
{
    std::vector<T> values(size_t(plane.width()) * size_t(plane.height()));
    // The channel id becomes a one-bit set: id 1 gives 0x2, id 13 gives 0x2000.
    Pelor::DataStorage::getData(plane, plane.rect(), values.data(), 0, PixelFormat(ChannelSet(1u << id), type));
    return values;
}

struct SizeCase {
    int w, h;
};

class ExifOrientationSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ExifOrientationSizes, EveryValueMapsEveryPixelAndKeepsUniformChannels)
{
    Pelor::Test::coreApplication();
    const auto [w, h] = GetParam();
    // 0 and 9 lie just outside the EXIF range 1..8 and must leave the plane as it was.
    for (unsigned orientation = 0; orientation <= 9; ++orientation) {
        // Red, green, blue of a pattern; alpha uniform at 200.
        PixelPlane plane = Pelor::Test::Jpeg::patternPlane(0x1C, w, h);
        // The pattern's set 0x1C holds channels 2, 3 and 4 only, so alpha has to be added before
        // it can be filled.
        plane.addChannel(13, -1);
        const uint8_t alphaValue = 200;
        plane.channelForWrite(13)->fillRect(plane.rect(), &alphaValue);
        // Taken before the turn, as the comparison below needs the pixels in their old places.
        const PixelPlane source = plane;
        const PixelPlane* identity = &plane;
        ApplyExifOrientation(plane, orientation);
        ASSERT_EQ(&plane, identity);
        const bool t = orientation >= 5 && orientation <= 8;
        ASSERT_EQ(plane.width(), t ? h : w) << orientation;
        ASSERT_EQ(plane.height(), t ? w : h) << orientation;
        for (int id : {2, 3, 4}) {
            const std::vector<uint8_t> before = channelValues<uint8_t>(source, id, -1);
            const std::vector<uint8_t> after = channelValues<uint8_t>(plane, id, -1);
            for (int y = 0; y < plane.height(); ++y)
                for (int x = 0; x < plane.width(); ++x) {
                    int sx = 0, sy = 0;
                    sourceOf(orientation, w, h, x, y, sx, sy);
                    // The two arrays have different row lengths: the result's is the turned
                    // plane's width, the source's is still w.
                    ASSERT_EQ(after[size_t(y) * size_t(plane.width()) + size_t(x)],
                              before[size_t(sy) * size_t(w) + size_t(sx)])
                        << "orientation " << orientation << " channel " << id << " at " << x << "," << y;
                }
        }
        // Checks more than equal values: the channel must still report itself uniform after the
        // turn.
        uint8_t uniform = 0;
        ASSERT_TRUE(plane.channel(13)->isUniform(&uniform)) << orientation;
        EXPECT_EQ(uniform, alphaValue);
    }
}

// With 64 x 64 tiles, 130x70 takes 3 by 2 tiles, the last column 2 pixels wide and the last row 6
// high; 64x129 ends in a tile row one pixel high.
INSTANTIATE_TEST_SUITE_P(Sizes, ExifOrientationSizes,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{3, 2}, SizeCase{1, 9}, SizeCase{9, 1},
                                           SizeCase{130, 70}, SizeCase{64, 129}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

TEST(ExifOrientation, SixAndEightOnThreeByTwo)
{
    // Rows (a b c) and (d e f).
    PixelPlane plane(ChannelSet(0x2), -1, ISize(3, 2));
    const uint8_t rows[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    Pelor::DataStorage::setData(plane, plane.rect(), rows, 0, PixelFormat(ChannelSet(0x2), -1));
    // Copied before the first call, so that 8 also starts from the unturned rows.
    PixelPlane eight = plane;
    ApplyExifOrientation(plane, 6);
    // The result is 2 wide and 3 high, read row by row: 6 gives (d a), (e b), (f c), and 8 gives
    // (c f), (b e), (a d).
    EXPECT_EQ(Pelor::Test::Jpeg::planeBytes(plane, 0x2), QByteArray("daebfc"));
    ApplyExifOrientation(eight, 8);
    EXPECT_EQ(Pelor::Test::Jpeg::planeBytes(eight, 0x2), QByteArray("cfbead"));
}

TEST(ExifOrientation, ValueOneTouchesNothingAndOtherValuesKeepTheProfile)
{
    Pelor::Test::coreApplication();
    PixelPlane plane = Pelor::Test::Jpeg::patternPlane(0x1C, 70, 5);
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    plane.setProfile(manager->GetProfile(manager->WorkingProfileName(2)));
    // The channel's address is compared after the call, so a rebuilt channel with equal pixels
    // would fail too.
    const auto* red = plane.channel(2);
    ApplyExifOrientation(plane, 1);
    EXPECT_EQ(plane.channel(2), red);
    const auto profile = plane.profile();
    // 7 swaps the axes and mirrors both, so the plane changes size, 70x5 to 5x70, while the
    // profile must stay the same object.
    ApplyExifOrientation(plane, 7);
    EXPECT_EQ(plane.profile().get(), profile.get());
    EXPECT_EQ(plane.size(), ISize(5, 70));
}

// The wider element types take the same path: 16-bit, float and double.
template <class T>
void checkElementType(int type)
{
    // 67 columns cross one tile border, leaving a partial tile 3 pixels wide.
    const int w = 67, h = 3;
    PixelPlane plane(ChannelSet(0x2), type, ISize(w, h));
    std::vector<T> values(size_t(w) * h);
    // The values run from 1 to 601, all distinct, past what a byte holds and exact in float.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = T(i * 3 + 1);
    Pelor::DataStorage::setData(plane, plane.rect(), values.data(), 0, PixelFormat(ChannelSet(0x2), type));
    // 5 swaps the axes without mirroring, so result (x, y) is source (y, x): result (2, 10) is
    // values[2 * 67 + 10], which is 433.
    ApplyExifOrientation(plane, 5);
    ASSERT_EQ(plane.size(), ISize(h, w));
    const std::vector<T> after = channelValues<T>(plane, 1, type);
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x)
            ASSERT_EQ(after[size_t(y) * h + size_t(x)], values[size_t(x) * w + size_t(y)]) << type;
}

TEST(ExifOrientation, WiderElementTypesTranspose)
{
    // Each type code is paired with the C++ type of its element size: 2, 4 and 8 bytes.
    checkElementType<uint16_t>(-2);
    checkElementType<float>(-3);
    checkElementType<double>(-4);
}

} // namespace

} // namespace ExifOrientationTestFile
