// contentBounds against a brute-force scan, and flipCopy against a per-pixel
// mapping of the unclipped rectangles, at sizes that are not multiples of 64,
// with uniform and mixed tiles.

#include "datastorage/planes/ContentBounds.h"
#include "datastorage/planes/FlipCopy.h"

#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/channels/DataChannel.h"
#include "tests/datastorage/planes/PlaneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace BoundsFlipTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;
using Pelor::eFlipHorizontal;
using Pelor::eFlipVertical;
using Pelor::FlipModes;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

// Maps an element type to the type number that DataChannel is constructed with. Every type other
// than the first three gives -4, so only the four sample types may be used here; a wrong type
// would not be caught at compile time.
template <class T>
constexpr int typeCode()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return -1;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return -2;
    else if constexpr (std::is_same_v<T, float>)
        return -3;
    else
        return -4;
}

// Writes one element without converting it, so T has to be the channel's own element type and the
// position has to lie inside the channel. Tiles are 64 by 64: (70, 5) is in tile column 1, row 0,
// at index 5 * 64 + 6 = 326.
template <class T>
void put(DataChannel& ch, int x, int y, T v)
{
    DataChannel::TileReadWrite w(&ch, ch.tileNumber(x >> 6, y >> 6), 1);
    static_cast<T*>(w.data())[(y & 63) * 64 + (x & 63)] = v;
}

// The element is copied into v as it is stored, so T must match the channel here too.
template <class T>
T get(const DataChannel& ch, int x, int y)
{
    T v;
    readElement(ch, x, y, &v);
    return v;
}

// The brute-force answer: the bounds of the elements in the clipped
// rectangle that do not compare equal to the background.
template <class T>
IRect bruteBounds(const DataChannel& ch, const IRect& rect, T b)
{
    const IRect r = rect.intersected(ch.rect());
    // The limits start inverted, the minimum at the far edge and the maximum at the near one, so
    // that the first element found replaces them all. The right and bottom edges are exclusive,
    // hence the + 1 on the maximum.
    int minX = r.right, minY = r.bottom, maxX = r.left, maxY = r.top;
    bool any = false;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (!(get<T>(ch, x, y) == b)) {
                any = true;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x + 1);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y + 1);
            }
    // Without content the clipped rectangle comes back inside out, which counts as empty but still
    // tells what was searched. The tests compare this value exactly.
    return any ? IRect(minX, minY, maxX, maxY) : IRect(r.right, r.bottom, r.left, r.top);
}

// Holds no state; it is there so that the typed test body is run for each of the sample types.
template <class T>
class ContentBoundsTyped : public ::testing::Test {};

using SampleTypes = ::testing::Types<uint8_t, uint16_t, float, double>;
TYPED_TEST_SUITE(ContentBoundsTyped, SampleTypes);

} // namespace

TYPED_TEST(ContentBoundsTyped, MatchesABruteForceScan)
{
    using T = TypeParam;
    // The fixed seed lets a failing trial be repeated with the same library.
    std::mt19937 rng(11);
    // Channels are at most 319 by 249 elements, so these positions and lengths also give queries
    // that stick out on any side, miss the channel altogether or are empty.
    std::uniform_int_distribution<int> pos(-30, 330), len(0, 300);
    for (int trial = 0; trial < 60; ++trial) {
        const ISize size(70 + int(rng() % 250), 50 + int(rng() % 200));
        DataChannel ch(size, typeCode<T>());
        // Every fourth trial has a background of 3 instead of 0. The content values 1 and 2 differ
        // from both, so content never blends into the background.
        const T b = trial % 4 == 3 ? T(3) : T(0);
        if (b != T(0))
            ch.fillRect(ch.rect(), &b);
        // Some whole uniform tiles of content, some single elements, a block.
        const T one = T(1);
        // Kind 0 places uniform tiles and single elements, kind 1 single elements only, and kind 2
        // adds a block to both. Three kinds against a background cycle of four let all their
        // pairings occur within twelve trials.
        const int kind = trial % 3;
        if (kind != 1)
            for (int k = int(rng() % 3); k > 0; --k) {
                const int tx = int(rng() % unsigned(ch.sizeInTiles().w)), ty = int(rng() % unsigned(ch.sizeInTiles().h));
                // The rectangle is a full tile even in the last column or row, where it can reach
                // past the channel's edge.
                ch.fillRect(IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64), &one);
            }
        for (int k = int(rng() % 5); k > 0; --k)
            put<T>(ch, int(rng() % unsigned(size.w)), int(rng() % unsigned(size.h)), T(2));
        if (kind == 2) {
            const int l = int(rng() % unsigned(size.w)), t = int(rng() % unsigned(size.h));
            // The block is 1 to 40 elements long on each side and need not line up with the tiles,
            // so it can leave several of them partly filled.
            ch.fillRect(IRect(l, t, l + 1 + int(rng() % 40), t + 1 + int(rng() % 40)), &one);
        }
        for (int q = 0; q < 8; ++q) {
            const int l = pos(rng), t = pos(rng);
            const IRect rect = q == 0 ? ch.rect() : IRect(l, t, l + len(rng), t + len(rng));
            const IRect clipped = rect.intersected(ch.rect());
            // Two empty results are told apart: a query that misses the channel gives the default
            // rectangle, while one that finds only background gives the inverted rectangle from
            // bruteBounds.
            const IRect want = clipped.isEmpty() ? IRect() : bruteBounds<T>(ch, rect, b);
            // contentBounds takes no background and looks for anything other than zero, so trials
            // with another background go through the variant that is given one.
            const IRect got = b == T(0) ? contentBounds(ch, rect) : tContentBounds<T>(ch, rect, &b);
            ASSERT_EQ(got, want) << "trial " << trial << " query " << q;
        }
    }
}

TEST(ContentBounds, MarginsFoundInTheMiddleRowsOfTiles)
{
    // Content in the top and bottom rows of tiles sits in the middle; the
    // widest content lies in the rows between, as a uniform tile or as
    // single elements, on either side.
    const struct {
        IRect tile; // a uniform tile of content (empty: none)
        IPoint point; // a single element (-1: none)
    } layouts[] = {
        {IRect(256, 128, 320, 192), IPoint(-1, -1)}, {IRect(0, 64, 64, 128), IPoint(-1, -1)},
        {IRect(), IPoint(5, 100)},                   {IRect(), IPoint(300, 150)},
        {IRect(0, 64, 64, 128), IPoint(310, 190)},   {IRect(256, 64, 320, 128), IPoint(1, 170)},
    };
    for (const auto& l : layouts) {
        DataChannel ch(ISize(317, 260), -1);
        // These two elements alone would span x from 150 to 161. Anything wider has to come from
        // the layout, which sits in tile rows 1 and 2: the first one gives (150, 3, 317, 251) for
        // the whole channel.
        put<uint8_t>(ch, 150, 3, 1);
        put<uint8_t>(ch, 160, 250, 1);
        const uint8_t one = 1;
        ch.fillRect(l.tile, &one);
        if (l.point.x >= 0)
            put<uint8_t>(ch, l.point.x, l.point.y, 1);
        // The second query cuts through the outer tiles. The third starts at x = 100, so content
        // further left must not widen its result.
        for (const IRect& q : {ch.rect(), IRect(2, 1, 312, 255), IRect(100, 0, 317, 260)})
            EXPECT_EQ(contentBounds(ch, q), bruteBounds<uint8_t>(ch, q, 0));
    }
}

TEST(ContentBounds, WorkedExamples)
{
    DataChannel ch(ISize(200, 100), -1);
    // The query is clipped to (0, 0, 150, 100) first, and the inverted result is formed from those
    // edges rather than from the ones passed in.
    EXPECT_EQ(contentBounds(ch, IRect(-5, 0, 150, 300)), IRect(150, 100, 0, 0));
    EXPECT_TRUE(contentBounds(ch, IRect(-5, 0, 150, 300)).isEmpty());
    put<uint8_t>(ch, 70, 5, 9);
    EXPECT_EQ(contentBounds(ch, IRect(0, 0, 200, 100)), IRect(70, 5, 71, 6));
    // A query of zero width gives the default rectangle and not an inverted one, even though the
    // channel has content.
    EXPECT_EQ(contentBounds(ch, IRect(0, 0, 0, 100)), IRect());

    // A uniform tile of content gives its clipped extent.
    DataChannel u(ISize(200, 100), -2);
    const uint16_t v = 500;
    u.fillRect(IRect(64, 64, 128, 128), &v);
    // The filled tile spans 64 to 128 on both axes; the query cuts its left side to 80 and its
    // bottom to 90.
    EXPECT_EQ(contentBounds(u, IRect(80, 0, 200, 90)), IRect(80, 64, 128, 90));

    // A channel of type 3 gives the default rectangle although the query covers all of it.
    DataChannel user(ISize(100, 100), 3);
    EXPECT_EQ(contentBounds(user, user.rect()), IRect());
}

TEST(ContentBounds, FloatZerosAndNaN)
{
    DataChannel f(ISize(100, 70), -3);
    // Negative zero has its sign bit set but compares equal to zero. A scan that looked at the raw
    // bytes would report the whole channel as content.
    const float negZero = -0.0f;
    f.fillRect(f.rect(), &negZero);
    EXPECT_TRUE(contentBounds(f, f.rect()).isEmpty());
    // NaN compares unequal to everything, zero included, so it counts as content. It is put in the
    // last element, where the exclusive edges equal the channel's size.
    put<float>(f, 99, 69, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(contentBounds(f, f.rect()), IRect(99, 69, 100, 70));
    DataChannel d(ISize(10, 10), -4);
    put<double>(d, 3, 4, -0.0);
    EXPECT_TRUE(contentBounds(d, d.rect()).isEmpty());
}

// ---------------------------------------------------------------------------
// flipCopy

namespace {

// Expected destination: a copy of the old destination with every source
// element of srcRect (inside the source) placed by the unclipped mapping.
Image expectedFlip(const Image& oldDst, int dstType, const Image& src, int srcType, const IRect& r, const IPoint& at,
                   FlipModes flags)
{
    Image want = oldDst;
    // Clipping limits which elements are read, but the mapping below still uses the edges of r, so
    // a rectangle that sticks out does not shift the image.
    const IRect s = r.intersected(IRect(0, 0, src.w, src.h));
    for (int sy = s.top; sy < s.bottom; ++sy)
        for (int sx = s.left; sx < s.right; ++sx) {
            // For r from -5 to 10 flipped to x = 0, source column 0 goes to 0 + 10 - 1 - 0 = 9 and
            // column 9 goes to 0. Using the clipped left edge in the unflipped case would move the
            // copy in the same way as a wrong position.
            const int dx = flags.testFlag(eFlipHorizontal) ? at.x + r.right - 1 - sx : at.x + sx - r.left;
            const int dy = flags.testFlag(eFlipVertical) ? at.y + r.bottom - 1 - sy : at.y + sy - r.top;
            if (dx < 0 || dy < 0 || dx >= want.w || dy >= want.h)
                continue;
            EXPECT_TRUE(convertMemory(want.at(dx, dy), src.at(sx, sy), dstType, srcType, 1));
        }
    return want;
}

Image randomChannel(DataChannel& ch, std::mt19937& rng)
{
    Image img(ch.width(), ch.height(), ch.elementSize());
    randomize(img, rng);
    // Floats keep off exact halves of the integer scales, where row
    // conversions (vector) and single ones (scalar) may round apart.
    auto isHalf = [](float t) { return t - std::floor(t) == 0.5f; };
    if (ch.elementType() == -3)
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                // Replaces the random bytes, which could form NaN or huge values, with a number
                // from 0 to 1.
                float v = float(rng() % 997) / 996.0f;
                // A draw of 498 gives 0.5, and 0.5 * 255 = 127.5 is an exact half. The substitute
                // 0.25 gives 63.75 and 16383.75, which are clear of it at both scales.
                if (isHalf(v * 255.0f) || isHalf(v * 65535.0f))
                    v = 0.25f;
                std::memcpy(img.at(x, y), &v, 4);
            }
    setData(ch, ch.rect(), img.bytes.data(), img.stride());
    // Some uniform tiles.
    const uint8_t value[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    // Makes the second tile of the top row uniform, so that copies meet both sorts of tile. The
    // eight bytes are enough for the widest element type used here.
    ch.fillRect(IRect(64, 0, 128, 64), ch.elementType() == -3 ? nullptr : value);
    // The image is read back after the fill, because the one built above does not include the
    // uniform tile.
    return readAll(ch);
}

} // namespace

TEST(FlipCopy, MatchesThePerPixelMappingForEveryFlagAndTypePair)
{
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> pos(-80, 220), len(0, 230);
    // Each pair names the destination type first and the source type second. They cover plain
    // copies, conversion in both directions between 8 bits and float, and 8 to 16 bits.
    const int types[][2] = {{-1, -1}, {-2, -2}, {-3, -1}, {-1, -3}, {-2, -1}};
    for (int trial = 0; trial < 80; ++trial) {
        const int dt = types[trial % 5][0], st = types[trial % 5][1];
        DataChannel src(ISize(150 + trial % 7, 130), st), dst(ISize(140, 160 - trial % 5), dt);
        const Image srcImg = randomChannel(src, rng);
        const Image dstImg = randomChannel(dst, rng);
        // The pair changes with every trial and the flags with every fifth, so 80 trials run each
        // of the 20 combinations four times.
        const FlipModes flags = FlipModes(int(trial / 5) % 4);
        const int l = pos(rng), t = pos(rng);
        const IRect r(l, t, l + len(rng), t + len(rng));
        const IPoint at(pos(rng), pos(rng));
        flipCopy(dst, src, r, at, flags);
        const Image want = expectedFlip(dstImg, dt, srcImg, st, r, at, flags);
        const Image got = readAll(dst);
        // The whole destination is compared byte for byte, so a write outside the target area is
        // found as well as a wrong value inside it.
        for (int y = 0; y < got.h; ++y)
            for (int x = 0; x < got.w; ++x)
                ASSERT_EQ(0, std::memcmp(got.at(x, y), want.at(x, y), size_t(got.size)))
                    << "trial " << trial << " flags " << int(flags) << " at " << x << "," << y << ": "
                    << int(got.at(x, y)[0]) << " vs " << int(want.at(x, y)[0]);
    }
}

TEST(FlipCopy, OverlappingRectanglesInOneChannelReadTheOldContent)
{
    std::mt19937 rng(22);
    for (int f = 0; f < 4; ++f) {
        DataChannel ch(ISize(200, 150), -2);
        const Image before = randomChannel(ch, rng);
        // The target covers (30, 5) to (190, 125) and overlaps most of the source. Reading an
        // element that has already been overwritten would therefore show up in the result.
        const IRect r(10, 20, 170, 140);
        const IPoint at(30, 5);
        flipCopy(ch, ch, r, at, FlipModes(f));
        // The same snapshot serves as old destination and as source, which is what reading only
        // the old content means.
        const Image want = expectedFlip(before, -2, before, -2, r, at, FlipModes(f));
        ASSERT_EQ(readAll(ch).bytes, want.bytes) << f;
    }
    // The frame effects' case: one half mirrored onto the other.
    DataChannel ch(ISize(130, 100), -1);
    const Image before = randomChannel(ch, rng);
    // Column x goes to 65 + 65 - 1 - x = 129 - x. The halves meet at 65, not at the tile border at
    // 64, so one tile holds both source and target columns.
    flipCopy(ch, ch, IRect(0, 0, 65, 100), IPoint(65, 0), eFlipHorizontal);
    const Image got = readAll(ch);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 65; ++x) {
            ASSERT_EQ(got.at(129 - x, y)[0], before.at(x, y)[0]);
            ASSERT_EQ(got.at(x, y)[0], before.at(x, y)[0]);
        }
}

TEST(FlipCopy, WorkedExamples)
{
    DataChannel src(ISize(10, 1), -1), dst(ISize(10, 1), -1);
    for (int x = 0; x < 10; ++x)
        put<uint8_t>(src, x, 0, uint8_t(x + 1));
    flipCopy(dst, src, IRect(0, 0, 10, 1), IPoint(0, 0), eFlipHorizontal);
    EXPECT_EQ(get<uint8_t>(dst, 0, 0), 10);
    EXPECT_EQ(get<uint8_t>(dst, 9, 0), 1);

    DataChannel dst2(ISize(10, 1), -1);
    // The rectangle starts five columns before the source. Its right edge still maps to column 0,
    // so the ten real elements land as in the plain flip, and the missing ones would fall beyond
    // the destination.
    flipCopy(dst2, src, IRect(-5, 0, 10, 1), IPoint(0, 0), eFlipHorizontal);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(get<uint8_t>(dst2, x, 0), 10 - x);

    DataChannel f(ISize(10, 1), -3);
    flipCopy(f, src, IRect(0, 0, 10, 1), IPoint(), FlipModes());
    // The comparison is exact, so the expected value is formed as a product with the rounded
    // 1/255; dividing 5 by 255 directly may round differently.
    EXPECT_EQ(get<float>(f, 4, 0), 5.0f * (1.0f / 255.0f));

    // Empty rectangles and rectangles outside copy nothing.
    DataChannel g(ISize(10, 1), -1);
    // The three calls have a source rectangle of zero width, a target just past the right edge,
    // and a source rectangle outside the source.
    flipCopy(g, src, IRect(3, 0, 3, 1), IPoint(), FlipModes());
    flipCopy(g, src, IRect(0, 0, 10, 1), IPoint(10, 0), eFlipVertical);
    flipCopy(g, src, IRect(20, 0, 30, 1), IPoint(0, 0), FlipModes());
    EXPECT_EQ(readAll(g).bytes, Image(10, 1, 1).bytes);

    DataChannel user(ISize(10, 1), 3);
    // Unlike contentBounds, which returns an empty rectangle for a channel of this type, flipCopy
    // refuses it as a destination by throwing.
    EXPECT_THROW(flipCopy(user, src, src.rect(), IPoint(), FlipModes()), std::invalid_argument);
}

} // namespace BoundsFlipTestFile
