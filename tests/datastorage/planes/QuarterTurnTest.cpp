// The quarter turn of channels and planes against a reference rotation of a
// plain image (every element type, sizes from 1x1 across tile borders, with
// uniform and non-uniform tiles mixed), the worked 3 x 2 examples, round
// trips of four turns, and uniform tiles and channels staying uniform.

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/QuarterTurn.h"
#include "tests/datastorage/channels/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace QuarterTurnTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;

namespace {

// The turned image computed from the mapping, element by element.
Image referenceTurn(const Image& src, bool ccw)
{
    Image out(src.h, src.w, src.size);
    for (int Y = 0; Y < out.h; ++Y)
        for (int X = 0; X < out.w; ++X) {
            const int sx = ccw ? src.w - 1 - Y : Y;
            const int sy = ccw ? X : src.h - 1 - X;
            std::memcpy(out.at(X, Y), src.at(sx, sy), size_t(src.size));
        }
    return out;
}

// A channel holding random elements, with some tiles and a band filled
// with one value so that the uniform paths are taken too.
DataChannel makeChannel(int w, int h, int type, std::mt19937& rng)
{
    DataChannel ch(ISize(w, h), type);
    Image img(w, h, elementTypeSize(type));
    randomize(img, rng);
    setData(ch, ch.rect(), img.bytes.data(), img.stride());
    uint8_t value[8];
    for (auto& b : value)
        b = uint8_t(rng());
    ch.fillRect(IRect(0, 0, std::min(w, 64), h), value);              // first tile column
    ch.fillRect(IRect(64, 64, std::min(w, 150), std::min(h, 128)), value); // parts of tiles
    return ch;
}

struct TurnCase {
    int w, h, type;
};

class QuarterTurnTable : public ::testing::TestWithParam<TurnCase> {};

TEST_P(QuarterTurnTable, MatchesTheReferenceRotation)
{
    const TurnCase c = GetParam();
    std::mt19937 rng(unsigned(c.w * 131 + c.h * 7 - c.type));
    const DataChannel src = makeChannel(c.w, c.h, c.type, rng);
    const Image before = readAll(src);
    for (bool ccw : {true, false}) {
        DataChannel dst(ISize(c.h, c.w), c.type);
        rotateChannel90(ccw, src, dst, nullptr);
        const Image got = readAll(dst);
        EXPECT_EQ(got.bytes, referenceTurn(before, ccw).bytes) << c.w << "x" << c.h << " ccw " << ccw;
    }
    EXPECT_EQ(readAll(src).bytes, before.bytes) << "the source stays as it was";
}

INSTANTIATE_TEST_SUITE_P(
    SizesAndTypes, QuarterTurnTable,
    ::testing::Values(TurnCase{1, 1, ElementType::UInt8}, TurnCase{1, 7, ElementType::UInt8},
                      TurnCase{7, 1, ElementType::UInt16}, TurnCase{3, 2, ElementType::Float},
                      TurnCase{64, 64, ElementType::Double}, TurnCase{100, 70, ElementType::UInt8},
                      TurnCase{130, 65, ElementType::UInt16}, TurnCase{200, 129, ElementType::Float},
                      TurnCase{65, 190, ElementType::Double}, TurnCase{1, 300, ElementType::UInt8},
                      TurnCase{300, 1, ElementType::Float}));

TEST(QuarterTurn, WorkedThreeByTwoExamples)
{
    // Source 3 x 2: values 10 * y + x.
    DataChannel src(ISize(3, 2), ElementType::UInt8);
    const uint8_t v[6] = {0, 1, 2, 10, 11, 12};
    setData(src, src.rect(), v, 3);
    DataChannel ccw(ISize(2, 3), ElementType::UInt8), cw(ISize(2, 3), ElementType::UInt8);
    rotateChannel90(true, src, ccw, nullptr);
    rotateChannel90(false, src, cw, nullptr);
    uint8_t e = 0;
    readElement(ccw, 0, 0, &e);
    EXPECT_EQ(e, 2); // source (2, 0)
    readElement(ccw, 1, 0, &e);
    EXPECT_EQ(e, 12); // source (2, 1)
    readElement(ccw, 0, 2, &e);
    EXPECT_EQ(e, 0); // source (0, 0)
    readElement(cw, 0, 0, &e);
    EXPECT_EQ(e, 10); // source (0, 1)
    readElement(cw, 1, 0, &e);
    EXPECT_EQ(e, 0); // source (0, 0)
}

TEST(QuarterTurn, FourTurnsAndOppositeTurnsGiveThePlaneBack)
{
    std::mt19937 rng(5);
    PixelPlane plane(ChannelSet(0x201C), ElementType::UInt16, ISize(150, 77));
    std::vector<Image> before;
    for (int id : {2, 3, 4, 13}) {
        DataChannel* ch = plane.channelForWrite(id);
        Image img(ch->width(), ch->height(), 2);
        randomize(img, rng);
        setData(*ch, ch->rect(), img.bytes.data(), img.stride());
        before.push_back(img);
    }
    PixelPlane original(plane);

    ProgressData progress;
    rotateStorage90(true, plane, &progress);
    EXPECT_EQ(plane.size(), ISize(77, 150));
    EXPECT_EQ(readAll(*plane.channel(3)).bytes, referenceTurn(before[1], true).bytes);
    EXPECT_EQ(readAll(*original.channel(3)).bytes, before[1].bytes) << "a copy sharing the channels is untouched";
    for (int i = 0; i < 3; ++i)
        rotateStorage90(true, plane, nullptr);
    EXPECT_EQ(plane.size(), ISize(150, 77));
    int k = 0;
    for (int id : {2, 3, 4, 13})
        EXPECT_EQ(readAll(*plane.channel(id)).bytes, before[size_t(k++)].bytes) << "channel " << id;

    rotateStorage90(true, plane, nullptr);
    rotateStorage90(false, plane, nullptr);
    k = 0;
    for (int id : {2, 3, 4, 13})
        EXPECT_EQ(readAll(*plane.channel(id)).bytes, before[size_t(k++)].bytes) << "channel " << id;
}

TEST(QuarterTurn, UniformChannelsAndTilesStayUniform)
{
    // A whole uniform channel: one step, a uniform result.
    DataChannel flat(ISize(300, 200), ElementType::Float);
    const float value = 0.25f;
    flat.fillRect(flat.rect(), &value);
    DataChannel turned(ISize(200, 300), ElementType::Float);
    ProgressData progress;
    {
        ProgressStage outer(&progress);
        rotateChannel90(false, flat, turned, &progress);
    }
    float got = 0;
    EXPECT_TRUE(turned.isUniform(&got));
    EXPECT_EQ(got, value);

    // Left half uniform, right half random: the destination tiles whose
    // source lies in the uniform half are uniform tiles.
    std::mt19937 rng(9);
    DataChannel half(ISize(256, 128), ElementType::UInt8);
    Image img(256, 128, 1);
    randomize(img, rng);
    setData(half, half.rect(), img.bytes.data(), img.stride());
    const uint8_t seven = 7;
    half.fillRect(IRect(0, 0, 128, 128), &seven);
    DataChannel out(ISize(128, 256), ElementType::UInt8);
    rotateChannel90(true, half, out, nullptr);
    // Counter-clockwise: source columns 0..127 become destination rows 128..255.
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 2; ++tx)
            EXPECT_EQ(out.isTileUniform(out.tileNumber(tx, ty)), ty >= 2) << tx << "," << ty;
}

TEST(QuarterTurn, StepsCountDestinationTiles)
{
    std::mt19937 rng(3);
    DataChannel src = makeChannel(100, 70, ElementType::UInt8, rng);
    DataChannel dst(ISize(70, 100), ElementType::UInt8);
    struct Counting : ProgressData {
        int steps = 0, total = 0;
        void step() override
        {
            ++steps;
            total = BaseProgressData::total();
            ProgressData::step();
        }
    } progress;
    rotateChannel90(true, src, dst, &progress);
    EXPECT_EQ(progress.total, 4); // two tile columns, two tile rows
    EXPECT_EQ(progress.steps, 4);
}

TEST(QuarterTurn, WrongSizesAndTypesAreRefused)
{
    DataChannel src(ISize(10, 20), ElementType::UInt8);
    DataChannel sameSize(ISize(10, 20), ElementType::UInt8);
    DataChannel otherType(ISize(20, 10), ElementType::UInt16);
    EXPECT_THROW(rotateChannel90(true, src, sameSize, nullptr), std::invalid_argument);
    EXPECT_THROW(rotateChannel90(true, src, otherType, nullptr), std::invalid_argument);

    PixelPlane empty;
    rotateStorage90(true, empty, nullptr);
    EXPECT_EQ(empty.size(), ISize(0, 0));
}

} // namespace

} // namespace QuarterTurnTestFile
