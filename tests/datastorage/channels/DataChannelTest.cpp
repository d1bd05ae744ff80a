// DataChannel, its tiles and accessors: copy-on-write isolation, tile
// identity after copies and fills, uniform tiles folding back, and the bulk
// transfers against a plain per-pixel image model.

#include "datastorage/channels/DataChannel.h"

#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/channels/TileSlabs.h"
#include "datastorage/channels/UniformTileRegistry.h"
#include "tests/common/LogCapture.h"
#include "tests/datastorage/channels/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace DataChannelTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Tile = DataChannel::Tile;

namespace {

// One byte long, so it may be passed only to channels of 1-byte elements: a fill reads as many
// bytes from the pointer as an element has.
const uint8_t k7 = 7;

// A channel of random bytes, written through setData.
DataChannel randomChannel(const ISize& size, int type, std::mt19937& rng)
{
    DataChannel ch(size, type);
    // The image takes its element size from the channel, so the buffer and its stride fit whatever
    // type is asked for. The caller's generator is advanced, which keeps a test repeatable from
    // its seed.
    Image img(size.w, size.h, ch.elementSize());
    randomize(img, rng);
    setData(ch, ch.rect(), img.bytes.data(), img.stride());
    return ch;
}

} // namespace

// ---------------------------------------------------------------------------
// The tile object

TEST(Tile, ReleaseOfTheLastReferenceOfAnyKindFreesIt)
{
    // The tile is held by one writer and one reader. release returns true while a reference of any
    // kind is left and false when it freed the tile, after which t may not be used.
    Tile* t = new Tile(1);
    t->addRef(Tile::Writer);
    t->addRef(Tile::Reader);
    EXPECT_TRUE(t->release(Tile::Writer)); // a reader is left
    EXPECT_EQ(t->readers(), 1);
    EXPECT_FALSE(t->release(Tile::Reader)); // freed (ASan checks)

    // The same across an owner and a reader: dropping the owner does not free a tile that is still
    // being read.
    Tile* u = new Tile(2);
    u->addOwner();
    u->addRef(Tile::Reader);
    EXPECT_TRUE(u->releaseOwner());
    EXPECT_FALSE(u->release(Tile::Reader));
}

TEST(Tile, CheckUniformSettlesAnUndecidedState)
{
    Tile* t = new Tile(2);
    t->addOwner();
    // Every byte is 0x11, so every 2-byte element is 0x1111, and the data are uniform whatever
    // state the tile is given next.
    std::memset(t->data(), 0x11, 2 * 4096);
    t->setUniformState(Tile::Mixed);
    EXPECT_EQ(t->checkUniform(), 0); // a written tile is trusted to be mixed
    t->setUniformState(Tile::Unknown);
    // 3 means that this call looked at the data and settled the tile as uniform. Asked again, the
    // tile answers from its state, with Tile::Uniform.
    EXPECT_EQ(t->checkUniform(), 3);
    EXPECT_EQ(t->state(), Tile::Uniform);
    uint16_t v = 0;
    t->uniformValue(&v);
    EXPECT_EQ(v, 0x1111);
    EXPECT_EQ(t->checkUniform(), Tile::Uniform);

    // Clears one byte of the last element, so only a look at the whole tile can find the
    // difference.
    t->data()[2 * 4095] = 0;
    t->setUniformState(Tile::Unknown);
    // A settled failure is remembered as Mixed, so a later query need not read the data again.
    EXPECT_EQ(t->checkUniform(), 0);
    EXPECT_EQ(t->state(), Tile::Mixed);
    // A direct scan does not remember a failure.
    t->setUniformState(Tile::Unknown);
    // Unlike checkUniform, this leaves the state Unknown when it finds a difference, so the tile
    // is still undecided for the next query.
    EXPECT_FALSE(t->scanUniform(2));
    EXPECT_EQ(t->state(), Tile::Unknown);
    t->releaseOwner();
}

TEST(Tile, IsRectUniformPlacesTheRectangleInsideTheTile)
{
    Tile* t = new Tile(1);
    t->addOwner();
    std::memset(t->data(), 0, 4096);
    t->setUniformState(Tile::Mixed);
    // Two equal elements side by side in a tile of zeros, so a rectangle is uniform only if it
    // covers just these two or avoids both.
    t->data()[5 * 64 + 6] = 9;
    t->data()[5 * 64 + 7] = 9;
    // (70, 5, 72, 6) lies in the tile's columns 6 and 7 of row 5.
    EXPECT_TRUE(t->isRectUniform(1, IRect(70, 5, 72, 6)));
    // One column more to the left, 69, is column 5 of the tile, which holds 0 beside the two
    // nines.
    EXPECT_FALSE(t->isRectUniform(1, IRect(69, 5, 72, 6)));
    // Left equals right, so the rectangle is empty, and an empty rectangle counts as uniform.
    EXPECT_TRUE(t->isRectUniform(1, IRect(3, 3, 3, 9)));
    t->releaseOwner();
}

TEST(Tile, UniformValueOfLargeElementsIsTheFirstElement)
{
    Tile* t = new Tile(8);
    t->addOwner();
    const double v = 0.125;
    for (int i = 0; i < 4096; ++i)
        std::memcpy(t->data() + 8 * i, &v, 8);
    // The state is set by hand. uniformValue then takes the value from the data, and must return
    // all 8 bytes of it.
    t->setUniformState(Tile::Uniform);
    double out = 0;
    t->uniformValue(&out);
    EXPECT_EQ(out, 0.125);
    t->releaseOwner();
}

TEST(TileNeighbourhood, SelectsTheTileAndItsNeighboursInTheGrid)
{
    // Three tiles across and two down, numbered by rows: 0 to 2, then 3 to 5.
    DataChannel ch(ISize(3 * 64, 2 * 64), -1);
    DataChannel::TileNeighbourhood n(&ch);
    // The top left corner has no tile above or to the left, and a missing neighbour has number -1.
    // The slots are in the order the tile itself, above, left, right, below.
    n.switchTo(IPoint(0, 0));
    EXPECT_EQ(n[0].tileNumber(), 0);
    EXPECT_EQ(n[1].tileNumber(), -1);
    EXPECT_EQ(n[2].tileNumber(), -1);
    EXPECT_EQ(n[3].tileNumber(), 1);
    EXPECT_EQ(n[4].tileNumber(), 3);
    // The opposite corner: tile 5 has 2 above it and 4 to its left, and nothing to the right or
    // below. The slots set for the earlier corner must be replaced, also by -1.
    n.switchTo(IPoint(2, 1));
    EXPECT_EQ(n[0].tileNumber(), 5);
    EXPECT_EQ(n[1].tileNumber(), 2);
    EXPECT_EQ(n[2].tileNumber(), 4);
    EXPECT_EQ(n[3].tileNumber(), -1);
    EXPECT_EQ(n[4].tileNumber(), -1);
}

// ---------------------------------------------------------------------------
// Construction, copies and identity

TEST(DataChannel, EmptyChannelHasNoTilesAndIsUniform)
{
    DataChannel ch;
    EXPECT_EQ(ch.tileCount(), 0);
    EXPECT_EQ(ch.elementType(), -1);
    // A null pointer is allowed where the caller does not want the value, and a channel without
    // tiles has none to give.
    EXPECT_TRUE(ch.isUniform(nullptr));
}

TEST(DataChannel, SizeInTilesRoundsUp)
{
    // 100 is 64 + 36, so each direction needs a second tile, of which only 36 columns or rows lie
    // inside. tileRect gives that inner part, not the full 64 x 64.
    DataChannel ch(ISize(100, 100), -1);
    EXPECT_EQ(ch.sizeInTiles(), ISize(2, 2));
    EXPECT_EQ(ch.tileRect(3), IRect(64, 64, 100, 100));
}

TEST(DataChannel, RefusesInvalidTypesAndSizes)
{
    try {
        // Negative types from -1 to -4 are the built-in 8-bit, 16-bit, float and double elements,
        // and positive ones are user elements of that many bytes. Zero is neither.
        DataChannel ch(ISize(10, 10), 0);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DataChannel with element size = 0");
    }
    // -5 lies just past the last built-in type. A bad type and a bad size raise different
    // exceptions, and callers can tell them apart.
    EXPECT_THROW(DataChannel(ISize(10, 10), -5), std::runtime_error);
    EXPECT_THROW(DataChannel(ISize(-1, 10), -1), std::invalid_argument);
}

TEST(DataChannel, NewChannelReadsZeroFromOneSharedTile)
{
    DataChannel a(ISize(200, 130), -3);
    // Starts as 1, so the zero checked below must have been written by isUniform.
    float v = 1;
    EXPECT_TRUE(a.isUniform(&v));
    EXPECT_EQ(v, 0.0f);
    // The 4 x 3 entries all point to one tile, so a new channel needs no pixel memory of its own.
    for (int i = 1; i < a.tileCount(); ++i)
        EXPECT_EQ(a.tileAt(i), a.tileAt(0));
    // The zero tile is common to channels of any size, as long as their elements have the same
    // size; a 1-byte channel has another.
    DataChannel b(ISize(10, 10), -3);
    EXPECT_EQ(b.tileAt(0), a.tileAt(0));
    DataChannel c(ISize(10, 10), -1);
    EXPECT_NE(c.tileAt(0), a.tileAt(0));
    EXPECT_THROW(a.tileAt(a.tileCount()), std::out_of_range);
    EXPECT_THROW(a.tileAt(-1), std::out_of_range);
}

TEST(DataChannel, CopySharesTilesAndTakesANewTag)
{
    std::mt19937 rng(1);
    DataChannel a = randomChannel(ISize(150, 97), -2, rng);
    DataChannel b(a);
    // Equal content does not mean an equal tag: each copy constructed is a channel of its own.
    EXPECT_NE(a.tag(), b.tag());
    for (int i = 0; i < a.tileCount(); ++i)
        EXPECT_EQ(a.tileAt(i), b.tileAt(i));
    Region r;
    a.addDifferingTiles(b, r);
    EXPECT_TRUE(r.isEmpty());
    // Assignment takes over the content but leaves the target's tag, so b remains the same channel
    // with new pixels.
    const int tagB = b.tag();
    b = a;
    EXPECT_EQ(b.tag(), tagB);
}

TEST(DataChannel, WritingACopyLeavesTheOriginal)
{
    std::mt19937 rng(2);
    DataChannel a = randomChannel(ISize(150, 97), -1, rng);
    const Image before = readAll(a);
    DataChannel b(a);
    {
        // The accessor gives b a private copy of tile 1 before the write. The braces end the
        // access, so the tile is finished when the channels are compared.
        DataChannel::TileReadWrite w(&b, 1, 0);
        std::memset(w.data(), 0xAB, 100);
    }
    EXPECT_EQ(readAll(a).bytes, before.bytes);
    // Only the written tile has been separated; tile 0 is still shared by both channels.
    EXPECT_NE(a.tileAt(1), b.tileAt(1));
    EXPECT_EQ(a.tileAt(0), b.tileAt(0));
    Region r;
    a.addDifferingTiles(b, r);
    // Tile 1 spans columns 64 to 127 of the first tile row, and the whole tile is reported
    // although only 100 of its bytes changed.
    EXPECT_EQ(r.rects(), std::vector<IRect>{IRect(64, 0, 128, 64)});
}

TEST(DataChannel, MovedFromChannelIsEmpty)
{
    DataChannel a(ISize(100, 100), -1);
    DataChannel b(std::move(a));
    // The moved-from channel may still be used: the move leaves it with no tiles.
    EXPECT_EQ(a.tileCount(), 0);
    EXPECT_EQ(b.tileCount(), 4);
    DataChannel c;
    c = std::move(b);
    EXPECT_EQ(c.size(), ISize(100, 100));
}

TEST(DataChannel, ConvertingCopyOfUniformTilesSharesConvertedUniformTiles)
{
    DataChannel a(ISize(150, 70), -1);
    a.fillRect(a.rect(), &k7);
    DataChannel b(a, -2);
    // Widening multiplies by 257, so that 255 becomes 65535; 7 becomes 1799.
    const uint16_t want = 7 * 257;
    // Compares pointers, not values: the converted channel must hold the registry's own tile, not
    // blocks of its own with the same content.
    for (int i = 0; i < b.tileCount(); ++i)
        EXPECT_EQ(b.tileAt(i), uniformTileOf(-2, &want));
    uint16_t v = 0;
    EXPECT_TRUE(b.isUniform(&v));
    EXPECT_EQ(v, want);
}

TEST(DataChannel, ConvertingCopyConvertsEveryElement)
{
    std::mt19937 rng(3);
    DataChannel a = randomChannel(ISize(130, 70), -1, rng);
    DataChannel f(a, -3);
    const Image src = readAll(a), out = readAll(f);
    for (int i = 0; i < 130 * 70; ++i) {
        float v;
        std::memcpy(&v, out.bytes.data() + 4 * i, 4);
        // A byte becomes its fraction of 255, so 51 gives 0.2 and 255 gives 1. The tolerance only
        // allows for float rounding.
        ASSERT_NEAR(v, src.bytes[i] / 255.0, 1e-7);
    }
    // Converting to the type the channel already has is a plain copy, and shares the tiles.
    DataChannel same(a, -1);
    EXPECT_EQ(same.tileAt(0), a.tileAt(0));
}

TEST(DataChannel, ConvertingCopyBetweenUnsupportedTypesThrows)
{
    DataChannel a(ISize(10, 10), 3);
    // A user type of 3-byte elements has no conversion, neither to a built-in type nor to another
    // user size. Only its own type is accepted, as nothing then needs converting.
    EXPECT_THROW(DataChannel(a, -1), std::invalid_argument);
    EXPECT_THROW(DataChannel(a, 4), std::invalid_argument);
    EXPECT_NO_THROW(DataChannel(a, 3));
}

TEST(DataChannel, ResizeKeepsWholeTilesOrClears)
{
    std::mt19937 rng(4);
    DataChannel a = randomChannel(ISize(100, 100), -1, rng);
    std::vector<const Tile*> tiles;
    for (int i = 0; i < a.tileCount(); ++i)
        tiles.push_back(a.tileAt(i));
    const int tag = a.tag();
    // A resize to the same size must not even swap a tile or take a new tag.
    a.resize(ISize(100, 100), true);
    for (int i = 0; i < a.tileCount(); ++i)
        EXPECT_EQ(a.tileAt(i), tiles[i]);
    EXPECT_EQ(a.tag(), tag);

    // Growing inside the kept edge tiles shows what they held beyond the edge.
    DataChannel b(ISize(100, 100), -1);
    b.fillRect(IRect(0, 0, 64, 64), &k7); // tile 0 becomes the uniform 7 tile
    {
        DataChannel::TileReadWrite w(&b, 1, 0); // edge tile: write beyond the edge too
        std::memset(w.data(), 3, 4096);
    }
    // The grid stays 2 x 2, so the old tiles are kept as they are. Pixel (110, 10) lay outside
    // before and is column 46 of tile 1, where the write beyond the edge left 3.
    b.resize(ISize(120, 100), true);
    uint8_t v = 0;
    readElement(b, 110, 10, &v);
    EXPECT_EQ(v, 3);
    readElement(b, 20, 20, &v);
    EXPECT_EQ(v, 7);

    // With false nothing is kept: the channel reads zero everywhere, as a new one does.
    a.resize(ISize(300, 10), false);
    EXPECT_TRUE(a.isUniform(&v));
    EXPECT_EQ(v, 0);
}

// A channel of a large document that holds something small costs the rows of
// tiles its writes touch: two hundred channels of 64,000 x 64,000 (a million
// tiles each) with one small square written, each copied and converted, and
// as many filled wholly with one value before the square, take some 20 KB
// each (a row of a thousand tiles and one tile) where a whole table each
// took 8 MB. Everything reads as it did:
// zeros (or the value) where nothing else was written, the square where it
// was, through copies, conversions, resizing, uniformity queries and tile
// comparison.
TEST(DataChannel, ALargeChannelCostsTheRowsOfTilesItsWritesTouch)
{
    const ISize size(64000, 64000);
    std::vector<DataChannel> channels;
    // Four channels for each of the 200 rounds. Reserving them before the measurement keeps the
    // vector's own memory out of the result and avoids moving channels as it fills.
    channels.reserve(800);
#if !defined(PELOR_SANITIZED_BUILD)
    // The allocator's count of bytes in use. The sanitizers put in an allocator of their own, for
    // which this number would mean nothing, so such builds skip the measurement.
    const size_t before = mallinfo2().uordblks;
#endif
    for (int i = 0; i < 200; ++i) {
        DataChannel ch(size, -1);
        // The 5 x 5 squares move right and up with i. The last begins at (62889, 20697), so all
        // lie inside the channel and below row 20,000, and the queries over the first 20,000 rows
        // meet none of them.
        const IRect square(1000 + 311 * i, 40000 - 97 * i, 1005 + 311 * i, 40005 - 97 * i);
        ch.fillRect(square, &k7);
        ch.fillRect(IRect(0, 0, 64000, 640), nullptr); // zeros over unwritten rows
        // The order is relied on below: entries 4i to 4i + 3 are the copy, its float conversion,
        // the original and the channel filled with the full value.
        channels.push_back(ch);
        channels.emplace_back(ch, -3);
        channels.push_back(std::move(ch));
        DataChannel opaque(size, -1);
        opaque.fillRectMax(opaque.rect());
        opaque.fillRect(square, &k7);
        channels.push_back(std::move(opaque));
    }
#if !defined(PELOR_SANITIZED_BUILD)
    // 64 MiB for 800 channels leaves about 84 KB for each, far below the cost of one full table.
    EXPECT_LT(mallinfo2().uordblks - before, size_t(64) << 20);
#endif
    Tile* zero = nullptr;
    // No value means zero. The call gives an owner reference, which is released at the end of the
    // test.
    getUniformTile(zero, 1, nullptr);
    for (int i = 0; i < 200; i += 37) {
        SCOPED_TRACE(i);
        const IRect square(1000 + 311 * i, 40000 - 97 * i, 1005 + 311 * i, 40005 - 97 * i);
        const DataChannel& copy = channels[size_t(4 * i)];
        const DataChannel& asFloat = channels[size_t(4 * i + 1)];
        const DataChannel& original = channels[size_t(4 * i + 2)];
        const DataChannel& opaque = channels[size_t(4 * i + 3)];
        uint8_t held = 0;
        EXPECT_TRUE(opaque.isUniform(square, &held));
        EXPECT_EQ(held, 7);
        EXPECT_TRUE(opaque.isUniform(IRect(0, 0, 64000, 20000), &held));
        EXPECT_EQ(held, 255);
        // One column to the left of the square still holds 255, so the wider rectangle is no
        // longer uniform.
        EXPECT_FALSE(opaque.isUniform(IRect(square.left - 1, square.top, square.right, square.bottom), nullptr));
        DataChannel opaqueCopy(opaque);
        // 64,000 is exactly 1000 tiles, so no kept edge tile reaches past the old size, and the
        // added part must read as zeros and not as the old fill.
        opaqueCopy.resize(ISize(70000, 70000), true);
        EXPECT_TRUE(opaqueCopy.isUniform(IRect(0, 0, 64000, 20000), &held));
        EXPECT_EQ(held, 255);
        EXPECT_TRUE(opaqueCopy.isUniform(IRect(64000, 0, 70000, 70000), &held)) << "beyond the old size: zeros";
        EXPECT_EQ(held, 0);
        uint8_t bytes[7 * 7];
        // The square with a border of one pixel, so a write that spread too far would show as a 7
        // in the border.
        getData(copy, IRect(square.left - 1, square.top - 1, square.right + 1, square.bottom + 1), bytes, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(bytes[y * 7 + x], x >= 1 && x <= 5 && y >= 1 && y <= 5 ? 7 : 0) << x << "," << y;
        float v = 0;
        EXPECT_TRUE(asFloat.isUniform(square, &v));
        EXPECT_FLOAT_EQ(v, 7.0f / 255.0f);
        EXPECT_TRUE(asFloat.isUniform(IRect(0, 0, 64000, 20000), &v));
        EXPECT_EQ(v, 0.0f);
        EXPECT_FALSE(original.isUniform(IRect(square.left - 1, square.top, square.right, square.bottom), nullptr));
        EXPECT_EQ(original.tileAt(0), zero); // the zero fill left the tile shared
        // The tile that holds the square's first pixel is shared by copy and original; copying the
        // table must not have copied its pixels.
        EXPECT_EQ(copy.tileAt(original.tileNumber(square.left / 64, square.top / 64)),
                  original.tileAt(original.tileNumber(square.left / 64, square.top / 64)));
        // A copy differs nowhere; another value in one tile of it makes that
        // tile alone differ.
        DataChannel edited(original);
        Region differing;
        original.addDifferingTiles(copy, differing);
        EXPECT_TRUE(differing.isEmpty());
        const uint8_t k9 = 9;
        edited.fillRect(IRect(50000, 100, 50001, 101), &k9);
        edited.addDifferingTiles(original, differing);
        // Pixel (50000, 100) is in tile column 781 and tile row 1; 781 x 64 is 49984, which gives
        // this rectangle.
        EXPECT_EQ(differing.rects(), std::vector<IRect>{IRect(49984, 64, 50048, 128)});
        // Resized to its square's corner: the square is kept.
        DataChannel smaller(original);
        // The new size ends exactly at the square, so the square sits in the last corner and the
        // tables shrink around it.
        smaller.resize(ISize(square.right, square.bottom), true);
        EXPECT_TRUE(smaller.isUniform(square, &bytes[0]));
        EXPECT_EQ(bytes[0], 7);
        EXPECT_TRUE(smaller.isUniform(IRect(0, 0, square.left, square.top), &bytes[0]));
        EXPECT_EQ(bytes[0], 0);
    }
    zero->releaseOwner();
}

TEST(DataChannel, IsUniformTrustsAMixedTileWhollyInsideTheQuery)
{
    DataChannel ch(ISize(128, 64), -1);
    const uint8_t v = 9;
    // Covering the whole tile makes it uniform. The smaller fill that follows gives the channel a
    // private tile marked mixed, without checking that the value is the same.
    ch.fillRect(IRect(0, 0, 64, 64), &v);
    ch.fillRect(IRect(10, 10, 20, 20), &v); // its own value: the tile is now mixed
    // Every element is 9 and the answer is still no: for a tile wholly inside the query the
    // recorded state decides and the data are not read.
    EXPECT_FALSE(ch.isUniform(IRect(0, 0, 64, 64), nullptr));
    EXPECT_TRUE(ch.isUniform(IRect(0, 0, 63, 64), nullptr)); // partial: compared element by element
}

TEST(DataChannel, IsUniformComparesPartsOfMixedTiles)
{
    DataChannel ch(ISize(64, 64), -3);
    const float one = 1.0f, two = 2.0f;
    ch.fillRect(IRect(0, 0, 32, 64), &one);
    ch.fillRect(IRect(32, 0, 64, 64), &two);
    float v = 0;
    EXPECT_TRUE(ch.isUniform(IRect(2, 2, 30, 60), &v));
    EXPECT_EQ(v, 1.0f);
    v = 5;
    // The rectangle crosses from the ones into the twos. On failure the output is left alone, so v
    // keeps its 5.
    EXPECT_FALSE(ch.isUniform(IRect(20, 2, 40, 60), &v));
    EXPECT_EQ(v, 5.0f);
    EXPECT_TRUE(ch.isUniform(IRect(-50, -50, 10, 10), &v)); // clipped to the channel
    // Values compare by their bits: -0 differs from +0.
    const float negZero = -0.0f;
    // Pixel 0 gets -0 and pixel 1 gets +0. A float comparison would call them equal, but their
    // sign bits differ.
    ch.fillRect(IRect(0, 0, 1, 1), &negZero);
    ch.fillRect(IRect(1, 0, 2, 1), nullptr);
    EXPECT_FALSE(ch.isUniform(IRect(0, 0, 2, 1), nullptr));
}

TEST(DataChannel, FillTileSharesTheRegisteredTile)
{
    DataChannel a(ISize(128, 128), -2), b(ISize(64, 64), -2);
    const uint16_t v = 1234;
    a.fillTile(3, &v);
    b.fillTile(0, &v);
    EXPECT_EQ(a.tileAt(3), b.tileAt(0));
    // A null value stands for zero, so the entry returns to the same tile as the untouched entry
    // 0.
    a.fillTile(3, nullptr);
    EXPECT_EQ(a.tileAt(3), a.tileAt(0));
    EXPECT_THROW(a.fillTile(4, &v), std::out_of_range);
}

TEST(DataChannel, AddDifferingTilesAgainstAnotherSizeOrItself)
{
    DataChannel a(ISize(100, 50), -1), b(ISize(100, 51), -1);
    Region r;
    a.addDifferingTiles(b, r);
    // Tables of different sizes are not compared tile by tile: the whole of a is reported,
    // although both channels hold only zeros.
    EXPECT_EQ(r.rects(), std::vector<IRect>{IRect(0, 0, 100, 50)});
    Region s;
    a.addDifferingTiles(a, s);
    EXPECT_TRUE(s.isEmpty());
    // Differing edge tiles are clipped to the channel.
    DataChannel c(a);
    // c starts with a's tiles, so this one pixel in tile 1 is the only difference between them.
    c.fillRect(IRect(90, 40, 91, 41), &k7);
    Region t;
    a.addDifferingTiles(c, t);
    EXPECT_EQ(t.rects(), std::vector<IRect>{IRect(64, 0, 100, 50)});
}

TEST(DataChannel, ShareTileOntoItselfChangesNothing)
{
    std::mt19937 rng(5);
    DataChannel a = randomChannel(ISize(128, 64), -1, rng);
    const Tile* t = a.tileAt(1);
    const int owners = t->owners();
    // The entry already holds this tile, so the number of owners must not move. Dropping the old
    // reference before taking the new one could free the tile here.
    a.shareTile(1, a, 1);
    EXPECT_EQ(a.tileAt(1), t);
    EXPECT_EQ(t->owners(), owners);
    // Now two entries of the same channel hold the tile, each with a reference of its own.
    a.shareTile(0, a, 1);
    EXPECT_EQ(a.tileAt(0), t);
    EXPECT_EQ(t->owners(), owners + 1);
    DataChannel other(ISize(64, 64), -2);
    // A tile of another element type is refused with one exception, and a tile number outside the
    // channel with another.
    EXPECT_THROW(other.shareTile(0, a, 0), std::invalid_argument);
    EXPECT_THROW(a.shareTile(0, a, 9), std::out_of_range);
}

// ---------------------------------------------------------------------------
// Accessors

TEST(TileReadOnly, NoTileGivesNullDataAndSwitchingToTheSameTileTakesNoReference)
{
    DataChannel ch(ISize(100, 100), -1);
    // An accessor made without a tile number selects nothing, and must not be read through before
    // switchTo.
    DataChannel::TileReadOnly none(&ch);
    EXPECT_EQ(none.data(), nullptr);
    DataChannel::TileReadOnly r(&ch, 0);
    ASSERT_NE(r.data(), nullptr);
    const int readers = r.tile()->readers();
    // The accessor already has a reader reference to tile 0 and must keep just that one. A copy of
    // the accessor, below, takes its own.
    r.switchTo(0);
    EXPECT_EQ(r.tile()->readers(), readers);
    DataChannel::TileReadOnly copy(r);
    EXPECT_EQ(r.tile()->readers(), readers + 1);
    // The four tiles are 0 to 3, so 4 is just past the end; the accessor lets its tile go and
    // reports number -1.
    r.switchTo(4);
    EXPECT_EQ(r.data(), nullptr);
    EXPECT_EQ(r.tileNumber(), -1);
}

TEST(TileReadOnly, SwitchingToAnInvalidNumberIsReportedCritical)
{
    DataChannel ch(ISize(64, 64), -1);
    // Made before the bad switch, so that the message is caught.
    Pelor::Test::LogCapture log;
    DataChannel::TileReadOnly r(&ch, 0);
    r.switchTo(-2);
    const QStringList criticals = log.criticals();
    // The list may be empty if nothing was logged; the comparison below then fails with an empty
    // text instead of the test crashing.
    const QString lastMessage = criticals.isEmpty() ? QString() : criticals.last();
    EXPECT_EQ(r.data(), nullptr);
    EXPECT_EQ(r.tileNumber(), -1);
    EXPECT_TRUE(lastMessage.startsWith("DataChannel::TileReadOnly::switchTo() -- tNum_ = 0, tileNum = -2, size = 1"))
        << lastMessage.toStdString();
}

TEST(TileReadWrite, WriteOneValueWithFullCheckFoldsIntoTheRegisteredTile)
{
    DataChannel ch(ISize(200, 200), -1);
    {
        // The last argument 1 asks for the full check. It runs when the accessor goes, so the tile
        // can be compared only after the closing brace.
        DataChannel::TileReadWrite w(&ch, 0, 1);
        std::memset(w.data(), 9, 4096);
    }
    const uint8_t nine = 9;
    EXPECT_EQ(ch.tileAt(0), uniformTileOf(-1, &nine));
}

TEST(TileReadWrite, WriteOneValueWithQuickCheckSettlesAtTheNextQuery)
{
    DataChannel ch(ISize(200, 200), -1);
    const Tile* written;
    {
        DataChannel::TileReadWrite w(&ch, 0, 0);
        std::memset(w.data(), 11, 4096);
        // The pointer stays good after the accessor goes because the channel still owns the tile.
        written = w.tile();
    }
    EXPECT_EQ(ch.tileAt(0), written);
    EXPECT_EQ(written->state(), Tile::Unknown);
    // This query looks at the data and swaps the private tile for the registered one. The channel
    // then drops the old tile, so written may not be used from here on.
    EXPECT_TRUE(ch.isTileUniform(0));
    const uint8_t eleven = 11;
    EXPECT_EQ(ch.tileAt(0), uniformTileOf(-1, &eleven));
}

TEST(TileReadWrite, QuickCheckLeavesATileWithDifferentEndsMixed)
{
    DataChannel ch(ISize(200, 200), -1);
    {
        DataChannel::TileReadWrite w(&ch, 0, 0);
        std::memset(w.data(), 11, 4096);
        // The quick check compares the ends of the tile. They differ here, so it can decide for
        // mixed at once, without leaving the tile undecided.
        static_cast<uint8_t*>(w.data())[4095] = 1;
    }
    EXPECT_EQ(ch.tileAt(0)->state(), Tile::Mixed);
    EXPECT_FALSE(ch.isTileUniform(0));
}

TEST(TileReadWrite, EdgeTileIsJudgedOverItsPartInsideTheChannel)
{
    DataChannel ch(ISize(100, 100), -1);
    {
        DataChannel::TileReadWrite w(&ch, 3, 0);
        auto* p = static_cast<uint8_t*>(w.data());
        std::memset(p, 0x55, 4096); // outside the channel
        // Only 36 x 36 elements of tile 3 lie inside the channel, and these all become 4.
        for (int y = 0; y < 36; ++y)
            std::memset(p + y * 64, 4, 36);
    }
    const uint8_t four = 4;
    // The 0x55 left outside does not count, and the edge tile folds at once even with the quick
    // check. The registered tile that replaces it holds 4 beyond the edge as well.
    EXPECT_EQ(ch.tileAt(3), uniformTileOf(-1, &four));
}

TEST(TileReadWrite, SharedPrivateTileIsWrittenInPlaceByEveryWriterOfTheChannel)
{
    DataChannel ch(ISize(64, 64), -1);
    // The first writer gives the channel a private tile in place of the shared zero tile. Later
    // writers of the same channel get that tile, not another copy, or their writes would be lost
    // to each other.
    DataChannel::TileReadWrite a(&ch, 0, 0);
    DataChannel::TileReadWrite b(&ch, 0, 0);
    EXPECT_EQ(a.data(), b.data());
    DataChannel::TileReadWrite c(a);
    EXPECT_EQ(c.data(), a.data());
    // A move passes the reference on and leaves c without a tile.
    DataChannel::TileReadWrite moved(std::move(c));
    EXPECT_EQ(moved.data(), a.data());
    EXPECT_EQ(c.data(), nullptr);
}

// ---------------------------------------------------------------------------
// Fills and copies

TEST(FillRect, WholeChannelIsOneRegisteredTile)
{
    DataChannel ch(ISize(150, 97), -2);
    const uint16_t v = 300;
    // The rectangle is clipped to the channel. Edge tiles are covered as far as they lie inside,
    // which is enough for them to become the registered tile too.
    ch.fillRect(IRect(-5, -5, 1000, 1000), &v);
    for (int i = 0; i < ch.tileCount(); ++i)
        EXPECT_EQ(ch.tileAt(i), uniformTileOf(-2, &v));
}

TEST(FillRect, PartialFillCopiesTheTileOnceAndLeavesItMixed)
{
    DataChannel ch(ISize(150, 97), -1);
    // Kept for comparison: after the first fill entry 0 must have left this shared tile while its
    // neighbour still holds it.
    const Tile* zero = ch.tileAt(0);
    ch.fillRect(IRect(10, 10, 20, 20), &k7);
    EXPECT_NE(ch.tileAt(0), zero);
    EXPECT_EQ(ch.tileAt(1), zero);
    EXPECT_EQ(ch.tileAt(0)->state(), Tile::Mixed);
    // The tile now belongs to this channel alone, so the second fill has no reason to copy it
    // again.
    const Tile* priv = ch.tileAt(0);
    ch.fillRect(IRect(30, 30, 40, 40), &k7);
    EXPECT_EQ(ch.tileAt(0), priv); // private: written in place
    Image want(150, 97, 1);
    want.fill(IRect(10, 10, 20, 20), &k7);
    want.fill(IRect(30, 30, 40, 40), &k7);
    EXPECT_EQ(readAll(ch).bytes, want.bytes);
}

TEST(FillRect, EmptyOrOutsideRectangleDoesNothing)
{
    DataChannel ch(ISize(100, 100), -1);
    const Tile* zero = ch.tileAt(0);
    // Left 20 is beyond right 10, so the rectangle is empty. No tile may be copied for a fill that
    // writes nothing.
    ch.fillRect(IRect(20, 20, 10, 30), &k7);
    ch.fillRect(IRect(200, 200, 300, 300), &k7);
    for (int i = 0; i < ch.tileCount(); ++i)
        EXPECT_EQ(ch.tileAt(i), zero);
}

TEST(FillRect, MaxFillsTheFullValue)
{
    DataChannel u16(ISize(70, 70), -2);
    // The full value depends on the type: 65535 for 16 bits, 1.0 for double.
    u16.fillRectMax(u16.rect());
    uint16_t v = 0;
    EXPECT_TRUE(u16.isUniform(&v));
    EXPECT_EQ(v, 65535);
    DataChannel d(ISize(10, 10), -4);
    d.fillRectMax(IRect(0, 0, 1, 1));
    double dv = 0;
    readElement(d, 0, 0, &dv);
    EXPECT_EQ(dv, 1.0);
    DataChannel user(ISize(70, 70), 4);
    try {
        // The bytes of a user type have no known meaning, so there is no largest value to fill
        // with.
        user.fillRectMax(user.rect());
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "fillRectMax() for user channel type called");
    }
}

TEST(CopyRect, AlignedWholeTileIsShared)
{
    std::mt19937 rng(6);
    DataChannel src = randomChannel(ISize(200, 200), -1, rng);
    DataChannel dst(ISize(200, 200), -1);
    // The source is exactly tile (1, 1) and the target the corner of tile (0, 2), so both ends
    // fall on tile borders. With equal types as well, the tile can be shared without copying
    // pixels.
    copyRect(dst, src, IRect(64, 64, 128, 128), IPoint(0, 128));
    EXPECT_EQ(dst.tileAt(dst.tileNumber(0, 2)), src.tileAt(src.tileNumber(1, 1)));
}

TEST(CopyRect, ConvertsBetweenTypes)
{
    std::mt19937 rng(7);
    DataChannel src = randomChannel(ISize(100, 100), -1, rng);
    DataChannel dst(ISize(100, 100), -2);
    copyRect(dst, src, IRect(0, 0, 64, 64), IPoint(0, 0));
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 5) {
            uint8_t a;
            uint16_t b;
            readElement(src, x, y, &a);
            readElement(dst, x, y, &b);
            ASSERT_EQ(b, a * 257);
        }
}

TEST(CopyRect, ClipsTheSourceAndMovesTheDestinationWithIt)
{
    std::mt19937 rng(8);
    DataChannel src = randomChannel(ISize(100, 100), -1, rng);
    DataChannel dst(ISize(100, 100), -1);
    // The source is clipped to (0, 0, 50, 50), which cuts 10 off its left and top. The target
    // moves by the same 10, so source pixel (0, 0) lands at (10, 10) and the copy ends before 60.
    copyRect(dst, src, IRect(-10, -10, 50, 50), IPoint(0, 0));
    const Image s = readAll(src), d = readAll(dst);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 10 && x < 60 && y >= 10 && y < 60;
            ASSERT_EQ(*d.at(x, y), inside ? *s.at(x - 10, y - 10) : 0) << x << "," << y;
        }
}

TEST(CopyRect, UnsupportedTypePairThrows)
{
    DataChannel a(ISize(10, 10), 3), b(ISize(10, 10), -1);
    EXPECT_THROW(copyRect(b, a, a.rect(), IPoint()), std::invalid_argument);
}

// Random fills, copies (between channels, within one channel with overlap,
// across element types) and buffer writes, each checked against a plain
// image, at sizes that are not multiples of 64.
TEST(DataChannel, RandomOperationsMatchThePerPixelModel)
{
    std::mt19937 rng(9);
    // The 4 x 3 tiles include edge tiles only 5 columns wide (197 - 192) and 3 rows high (131 -
    // 128).
    const ISize size(197, 131);
    DataChannel ch(size, -2);
    Image model(size.w, size.h, 2);
    DataChannel other = randomChannel(size, -2, rng);
    const Image otherModel = readAll(other);
    DataChannel bytes = randomChannel(size, -1, rng);
    const Image bytesModel = readAll(bytes);
    // Coordinates run past the channel on every side, so clipping is exercised too. Operations 4
    // and 5 both go to the default case.
    std::uniform_int_distribution<int> coord(-40, 240), op(0, 5);
    for (int step = 0; step < 150; ++step) {
        int l = coord(rng), t = coord(rng), r = coord(rng), b = coord(rng);
        // Ordering the corners leaves a rectangle that can be empty, when two draws are equal, but
        // not inverted.
        if (l > r)
            std::swap(l, r);
        if (t > b)
            std::swap(t, b);
        const IRect rect(l, t, r, b);
        const IPoint pos(coord(rng), coord(rng));
        switch (op(rng)) {
        case 0: {
            // With only three values, fills often meet their own value again, and whole tiles turn
            // uniform.
            const uint16_t v = uint16_t(rng() % 3);
            ch.fillRect(rect, &v);
            model.fill(rect, &v);
            break;
        }
        case 1:
        case 2: {
            const bool self = op(rng) < 3;
            const DataChannel& src = self ? ch : other;
            // A copy of the model, not a reference. When the channel is copied onto itself with
            // overlap, the model must read pixels as they were before the step.
            const Image srcModel = self ? model : otherModel;
            copyRect(ch, src, rect, pos);
            const IRect s = rect.intersected(IRect(size));
            for (int y = s.top; y < s.bottom; ++y)
                for (int x = s.left; x < s.right; ++x) {
                    // A source pixel keeps its distance from the corner of the rectangle as asked
                    // for, not of the clipped one. With rect.left = -10 and pos.x = 0, source
                    // column 0 goes to column 10.
                    const int dx = x - rect.left + pos.x, dy = y - rect.top + pos.y;
                    if (dx >= 0 && dy >= 0 && dx < size.w && dy < size.h)
                        std::memcpy(model.at(dx, dy), srcModel.at(x, y), 2);
                }
            break;
        }
        case 3: {
            copyRect(ch, bytes, rect, pos);
            const IRect s = rect.intersected(IRect(size));
            for (int y = s.top; y < s.bottom; ++y)
                for (int x = s.left; x < s.right; ++x) {
                    const int dx = x - rect.left + pos.x, dy = y - rect.top + pos.y;
                    if (dx >= 0 && dy >= 0 && dx < size.w && dy < size.h) {
                        // The same widening as in the channel: 255 x 257 = 65535.
                        const uint16_t v = uint16_t(*bytesModel.at(x, y) * 257);
                        std::memcpy(model.at(dx, dy), &v, 2);
                    }
                }
            break;
        }
        default: {
            // A buffer for the whole requested rectangle; only its part
            // inside the channel is written.
            if (rect.isEmpty())
                break;
            Image buf(rect.width(), rect.height(), 2);
            // Both bytes of an element are set alike, so the elements are 0 or 0x0101 and the
            // order of the bytes does not matter.
            for (size_t i = 0; i < buf.bytes.size(); i += 2)
                buf.bytes[i] = buf.bytes[i + 1] = uint8_t(rng() % 2);
            setData(ch, rect, buf.bytes.data(), buf.stride());
            const IRect s = rect.intersected(IRect(size));
            for (int y = s.top; y < s.bottom; ++y)
                for (int x = s.left; x < s.right; ++x)
                    std::memcpy(model.at(x, y), buf.at(x - rect.left, y - rect.top), 2);
            break;
        }
        }
        // Comparing the whole image after every step names the first step that went wrong; the
        // fixed seed makes it happen again.
        ASSERT_EQ(readAll(ch).bytes, model.bytes) << "step " << step;
    }
    // Everything that was written uniformly over whole tiles folded back.
    for (int i = 0; i < ch.tileCount(); ++i) {
        // The query comes before the pointer comparison on purpose: it settles a tile still
        // undecided and puts the registered tile in its place.
        if (ch.isTileUniform(i)) {
            uint16_t v;
            ch.tileValue(i, &v);
            EXPECT_EQ(ch.tileAt(i), uniformTileOf(-2, &v));
        }
    }
}

TEST(SetData, GetDataReturnsWhatWasSet)
{
    std::mt19937 rng(10);
    DataChannel ch(ISize(300, 200), -3);
    Image img(170, 150, 4);
    // Random bytes can form any float pattern, even not-a-number, so the results are compared as
    // bytes and not as floats.
    randomize(img, rng);
    // 170 x 150 pixels that begin and end inside tiles, so every border tile is written only in
    // part.
    const IRect rect(33, 17, 203, 167);
    setData(ch, rect, img.bytes.data(), img.stride());
    Image back(170, 150, 4);
    getData(ch, rect, back.bytes.data(), back.stride());
    EXPECT_EQ(back.bytes, img.bytes);
    // With a wider stride the bytes between rows stay.
    std::vector<uint8_t> wide(size_t(170 * 4 + 12) * 150, 0xEE);
    // Each row is 680 bytes of pixels and 12 of padding, 692 in all.
    getData(ch, rect, wide.data(), 170 * 4 + 12);
    for (int y = 0; y < 150; ++y) {
        EXPECT_EQ(0, std::memcmp(&wide[size_t(y) * (170 * 4 + 12)], img.at(0, y), 170 * 4));
        // Looks at the first padding byte, the one a copy running over the row's end would hit
        // first.
        EXPECT_EQ(wide[size_t(y) * (170 * 4 + 12) + 170 * 4], 0xEE);
    }
}

TEST(SetData, RectangleOutsideTheChannelIsClipped)
{
    DataChannel ch(ISize(100, 80), -1);
    // A 150 x 100 rectangle around a 100 x 80 channel: channel pixel (0, 0) belongs to buffer
    // pixel (20, 10).
    const IRect rect(-20, -10, 130, 90);
    Image buf(rect.width(), rect.height(), 1);
    for (int y = 0; y < buf.h; ++y)
        for (int x = 0; x < buf.w; ++x)
            *buf.at(x, y) = uint8_t(x + 3 * y);
    setData(ch, rect, buf.bytes.data(), buf.stride());
    const Image all = readAll(ch);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(*all.at(x, y), *buf.at(x + 20, y + 10));
    Image back(rect.width(), rect.height(), 1);
    // A mark that getData must leave alone wherever the rectangle lies outside the channel.
    std::fill(back.bytes.begin(), back.bytes.end(), 0x77);
    getData(ch, rect, back.bytes.data(), back.stride());
    for (int y = 0; y < back.h; ++y)
        for (int x = 0; x < back.w; ++x) {
            const bool inside = x >= 20 && x < 120 && y >= 10 && y < 90;
            ASSERT_EQ(*back.at(x, y), inside ? *buf.at(x, y) : 0x77);
        }
    setData(ch, IRect(500, 500, 600, 600), buf.bytes.data(), buf.stride()); // wholly outside
}

TEST(SetData, UniformWholeTilesFoldBack)
{
    DataChannel ch(ISize(200, 100), -1);
    Image img(200, 100, 1);
    img.fill(IRect(0, 0, 200, 100), &k7);
    const uint8_t one = 1;
    // The odd pixel, column 70 of row 0, falls in tile 1, which must stay private while the tiles
    // around it fold.
    img.fill(IRect(70, 0, 71, 1), &one);
    setData(ch, ch.rect(), img.bytes.data(), img.stride());
    EXPECT_EQ(ch.tileAt(0), uniformTileOf(-1, &k7));
    EXPECT_NE(ch.tileAt(1), uniformTileOf(-1, &k7));
    // Tile 3 has only 8 columns inside the channel and is judged by these alone; tile 7 is the
    // bottom right corner.
    EXPECT_EQ(ch.tileAt(3), uniformTileOf(-1, &k7)); // edge tiles too
    EXPECT_EQ(ch.tileAt(7), uniformTileOf(-1, &k7));
}

TEST(UniformTileRegistry, NoValueAndZeroValue)
{
    for (int size : {1, 2, 4, 8}) {
        Tile* a = nullptr;
        Tile* b = nullptr;
        // Eight bytes long, enough for the largest of the sizes tried, as the registry reads one
        // whole element.
        const uint64_t zero = 0;
        getUniformTile(a, size, nullptr);
        getUniformTile(b, size, &zero);
        // For these sizes a missing value and an explicit zero are one entry. It is released twice
        // because each request took an owner reference.
        EXPECT_EQ(a, b) << size;
        a->releaseOwner();
        b->releaseOwner();
    }
    // Other sizes: no value is a tile of its own, and never one of another size.
    Tile* a = nullptr;
    Tile* b = nullptr;
    Tile* c = nullptr;
    const uint8_t zeros[6] = {};
    getUniformTile(a, 3, nullptr);
    getUniformTile(b, 3, zeros);
    getUniformTile(c, 6, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(c->elementSize(), 6);
    a->releaseOwner();
    b->releaseOwner();
    c->releaseOwner();
}

TEST(UniformTileRegistry, ShareRegistersTheGivenTileWhenTheValueIsNew)
{
    Tile* t = new Tile(4);
    t->addOwner();
    const uint32_t v = 0xC0FFEE42;
    // Every element must hold the value before the state is set by hand below, since the tile may
    // be handed to anyone who asks for this value.
    for (int i = 0; i < 4096; ++i)
        std::memcpy(t->data() + 4 * i, &v, 4);
    t->setUniformState(Tile::Uniform);
    // The function takes the pointer by reference, so it can replace the tile with one already
    // registered. This value is new, so the handle must still be t.
    Tile* handle = t;
    shareUniformTile(handle, 4);
    EXPECT_EQ(handle, t);
    Tile* again = nullptr;
    getUniformTile(again, 4, &v);
    // A later request gets the very tile given in. Each of the two pointers then has its own
    // reference to release.
    EXPECT_EQ(again, t);
    again->releaseOwner();
    handle->releaseOwner();
}

// ---------------------------------------------------------------------------
// Tile blocks from slabs

namespace {

// A tile with one owner reference, as a channel entry holds it.
Tile* ownedTile(int elementSize)
{
    // Whoever calls this must end with releaseOwner, which frees the tile if nothing else holds
    // it.
    Tile* t = new Tile(elementSize);
    t->addOwner();
    return t;
}

} // namespace

TEST(TileSlabs, TilesOfAScopeShareSlabsAndTheLastTileOfASlabFreesIt)
{
    const int base = Detail::liveTileSlabs();
    std::vector<Tile*> tiles;
    {
        TileSlabScope scope;
        // Twenty tiles fill one slab and take four blocks of a second.
        for (int i = 0; i < 20; ++i)
            tiles.push_back(ownedTile(1)); // 16 blocks of 4 KiB to a slab: two slabs
        EXPECT_EQ(Detail::liveTileSlabs(), base + 2);
    }
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_TRUE(tiles[i]->inSlab());
        // Blocks cut from a slab must still start on a 64-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(tiles[i]->data()) % 64, 0u);
        // Each tile is filled with its own number. Overlapping blocks would overwrite each other,
        // and the loop that follows would find a wrong number.
        std::memset(tiles[i]->data(), int(i), DataChannel::kTileElements);
    }
    for (size_t i = 0; i < tiles.size(); ++i) // every block whole and apart from the others
        for (int k = 0; k < DataChannel::kTileElements; k += 511)
            ASSERT_EQ(tiles[i]->data()[k], uint8_t(i)) << i;
    // Each slab outlives the scope and its other tiles while one tile lives.
    for (size_t i = 0; i < tiles.size(); ++i) {
        // Tile 3 is in the first slab and tile 17 in the second, so one tile is left in each.
        if (i != 3 && i != 17) {
            EXPECT_FALSE(tiles[i]->releaseOwner());
        }
    }
    EXPECT_EQ(Detail::liveTileSlabs(), base + 2);
    EXPECT_EQ(tiles[3]->data()[100], 3);
    EXPECT_FALSE(tiles[3]->releaseOwner());
    // Dropping the last tile of the first slab frees that slab alone; tile 17 must still be
    // readable.
    EXPECT_EQ(Detail::liveTileSlabs(), base + 1);
    EXPECT_EQ(tiles[17]->data()[100], 17);
    EXPECT_FALSE(tiles[17]->releaseOwner());
    EXPECT_EQ(Detail::liveTileSlabs(), base);
}

TEST(TileSlabs, ABlockTheCarvingThreadGivesBackIsHandedOutAgain)
{
    const int base = Detail::liveTileSlabs();
    {
        TileSlabScope scope;
        Tile* a = ownedTile(2);
        // Kept only to compare addresses; once a is released it may not be read through.
        const uint8_t* block = a->data();
        a->releaseOwner();
        Tile* b = ownedTile(2);
        EXPECT_EQ(b->data(), block);
        b->releaseOwner();
        // Both tiles are gone, yet the slab stays, because the open scope still cuts from it. It
        // goes when the scope closes.
        EXPECT_EQ(Detail::liveTileSlabs(), base + 1); // the current slab
    }
    EXPECT_EQ(Detail::liveTileSlabs(), base);
}

TEST(TileSlabs, OutsideAScopeForOtherSizesAndOnRequestTilesOwnTheirBlock)
{
    const int base = Detail::liveTileSlabs();
    Tile* outside = ownedTile(1);
    EXPECT_FALSE(outside->inSlab());
    {
        TileSlabScope scope;
        // Elements of 3 bytes do not use slabs, and the false below refuses one for a size that
        // does.
        Tile* odd = ownedTile(3);
        Tile* own = new Tile(4, false);
        own->addOwner();
        EXPECT_FALSE(odd->inSlab());
        EXPECT_FALSE(own->inSlab());
        // No slab may have been started for tiles that do not use one.
        EXPECT_EQ(Detail::liveTileSlabs(), base);
        odd->releaseOwner();
        own->releaseOwner();
    }
    outside->releaseOwner();
}

// Tiles made in a scope keep copy-on-write as before: a copy of the channel
// keeps its content when the original is written and then destroyed, and
// the slab tiles it still shares outlive the original (the address
// sanitizer reports a block used after its slab is gone).
TEST(TileSlabs, CopiesKeepTheirTilesAfterTheOriginalGoes)
{
    const int base = Detail::liveTileSlabs();
    std::mt19937 rng(5);
    const ISize size(300, 200);
    Image img(size.w, size.h, 2);
    randomize(img, rng);
    auto original = std::make_unique<DataChannel>(size, ElementType::UInt16);
    {
        TileSlabScope scope;
        setData(*original, original->rect(), img.bytes.data(), img.stride(), CopyThreads::Caller);
    }
    EXPECT_TRUE(original->tileAt(0)->inSlab());
    const DataChannel copy(*original);
    const uint16_t v = 4242;
    // The fill touches tiles 0, 1, 5 and 6, which the copy shares, so the original must move to
    // other blocks for them and leave the old ones as they are.
    original->fillRect(IRect(10, 10, 100, 100), &v);
    original.reset();
    // The original is gone, so only the copy can still be keeping slabs alive.
    EXPECT_GT(Detail::liveTileSlabs(), base);
    EXPECT_EQ(readAll(copy).bytes, img.bytes);
}

// A uniform tile found inside a scope is replaced by a registered tile of
// the registry's own, never kept in its slab for the rest of the process.
TEST(TileSlabs, TheRegistryNeverKeepsATileOfASlab)
{
    DataChannel ch(ISize(128, 64), ElementType::Float);
    std::vector<uint32_t> values(128 * 64, 0x3EEDF00Du); // a value no other test registers
    // One element in each row, along a diagonal, differs, so the second tile cannot fold and stays
    // in its slab for comparison with the first.
    for (int y = 0; y < 64; ++y)
        values[size_t(y) * 128 + 64 + size_t(y)] = 1; // the second tile mixed
    {
        TileSlabScope scope;
        setData(ch, ch.rect(), values.data(), 128 * 4, CopyThreads::Caller);
    }
    // The query comes first so that the tile is settled before its block is examined.
    ASSERT_TRUE(ch.isTileUniform(0));
    EXPECT_FALSE(ch.tileAt(0)->inSlab());
    EXPECT_TRUE(ch.tileAt(1)->inSlab());
    const uint32_t v = 0x3EEDF00Du;
    EXPECT_EQ(ch.tileAt(0), uniformTileOf(ElementType::Float, &v));
}

// Tiles made in one thread's scope and freed by another: the slabs go when
// their last tile does, wherever that happens.
TEST(TileSlabs, AnotherThreadFreesTheLastTilesOfASlab)
{
    const int base = Detail::liveTileSlabs();
    std::mt19937 rng(9);
    Image img(640, 130, 1);
    randomize(img, rng);
    auto ch = std::make_unique<DataChannel>(ISize(640, 130), ElementType::UInt8);
    // The scope opens and closes on this thread, and the copying stays on it too, so all slab
    // tiles are made here. The join makes the pixels visible to the main thread.
    std::thread maker([&] {
        TileSlabScope scope;
        setData(*ch, ch->rect(), img.bytes.data(), img.stride(), CopyThreads::Caller);
    });
    maker.join();
    EXPECT_GT(Detail::liveTileSlabs(), base);
    EXPECT_EQ(readAll(*ch).bytes, img.bytes);
    // The main thread drops the last references, so slabs cut by a thread that has already ended
    // must be freed from here.
    ch.reset();
    EXPECT_EQ(Detail::liveTileSlabs(), base);
}

} // namespace DataChannelTestFile
