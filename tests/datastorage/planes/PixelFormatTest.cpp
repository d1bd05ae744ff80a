/*
 * Checks how a pixel format is built, edited and compared as an ordered list of channel entries
 * with byte offsets. Formats come from sets, lists or appended entries; the tests then read back
 * offsets, pixel size and common type, which must stay in step after a removal or a blanking. The
 * constructors quietly drop entries they can't hold, while append throws, and the tests pin down
 * both behaviours.
 */
#include "datastorage/planes/PixelFormat.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Names of this file, apart from those of the files it is compiled with.
namespace PixelFormatTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::ChannelId;

TEST(PixelFormat, FromASetInAscendingOrder)
{
    const PixelFormat f(ChannelSet::of({Blue, Red, Green}), -1);
    ASSERT_EQ(f.count(), 3);
    EXPECT_EQ(f.id(0), Red);
    EXPECT_EQ(f.id(2), Blue);
    EXPECT_EQ(f.offset(0), 0);
    EXPECT_EQ(f.offset(2), 2);
    EXPECT_EQ(f.pixelSize(), 3);
    EXPECT_EQ(f.commonType(), -1);
    EXPECT_EQ(f.indexOf(Green), 1);
    EXPECT_EQ(f.indexOf(Alpha), -1);
}

TEST(PixelFormat, MixedTypesHaveNoCommonType)
{
    // The entry with id -1 ends the list and is not counted. Red takes one byte and the float
    // Alpha four, so the offsets are 0 and 1 and the pixel size is 5.
    const ChannelDesc list[] = {{Red, -1}, {Alpha, -3}, {-1, 0}};
    const PixelFormat f(list);
    EXPECT_EQ(f.offset(0), 0);
    EXPECT_EQ(f.offset(1), 1);
    EXPECT_EQ(f.pixelSize(), 5);
    EXPECT_EQ(f.commonType(), 0);
}

TEST(PixelFormat, EmptyFormat)
{
    const PixelFormat f;
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(f.pixelSize(), 0);
    EXPECT_EQ(f.commonType(), 0);
    for (int id = 0; id <= 30; ++id)
        EXPECT_EQ(f.indexOf(id), -1);
    // The casts choose the overload, since a bare nullptr would fit both pointer types. Either
    // null list gives the empty format.
    EXPECT_EQ(PixelFormat(static_cast<const int*>(nullptr), -1), f);
    EXPECT_EQ(PixelFormat(static_cast<const ChannelDesc*>(nullptr)), f);
}

TEST(PixelFormat, AtMostSixteenEntriesAndIdsUpToThirty)
{
    int ids[21];
    for (int i = 0; i < 20; ++i)
        ids[i] = i + 1;
    ids[20] = -1;
    const PixelFormat f(ids, -1);
    // Twenty ids are offered and the first sixteen kept, so the last entry is id 16.
    EXPECT_EQ(f.count(), 16);
    EXPECT_EQ(f.id(15), 16);
    EXPECT_EQ(PixelFormat(ChannelSet(0xFFFFFFFFu), -1).count(), 16);
    // Ids outside 0..30 and types without a size are dropped.
    const PixelFormat g({Red, 31, 40, Blue}, -2);
    EXPECT_EQ(g.count(), 2);
    EXPECT_EQ(g.indexOf(31), -1);
    // Type 0 has no size, so just Green remains.
    const PixelFormat h({ChannelDesc{Red, 0}, ChannelDesc{Green, -1}});
    EXPECT_EQ(h.count(), 1);
    // The sixteen low bits fill the format, so the next append fails on length, not on its id.
    PixelFormat full(ChannelSet(0xFFFFu), -1);
    EXPECT_THROW(full.append(Alpha, -1), std::length_error);
    PixelFormat some;
    EXPECT_THROW(some.append(31, -1), std::invalid_argument);
    EXPECT_THROW(some.append(Red, 0), std::invalid_argument);
    // A refused append leaves the format as it was.
    EXPECT_EQ(some.count(), 0);
}

TEST(PixelFormat, BGRA8)
{
    const PixelFormat f = PixelFormat::BGRA8();
    EXPECT_EQ(f.pixelSize(), 4);
    EXPECT_EQ(f.commonType(), -1);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(f.offset(k), k);
    // The set forgets the order of the entries, which the offsets above depend on.
    EXPECT_EQ(f.channelSet().bits(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 13));
}

TEST(PixelFormat, OrderMattersForEquality)
{
    EXPECT_FALSE(PixelFormat({Red, Green}, -1) == PixelFormat({Green, Red}, -1));
    EXPECT_TRUE(PixelFormat({Red, Green}, -1) == PixelFormat(ChannelSet::of({Red, Green}), -1));
    EXPECT_FALSE(PixelFormat({Red, Green}, -1) == PixelFormat({Red, Green}, -2));
}

TEST(PixelFormat, RemoveChannel)
{
    PixelFormat f = PixelFormat::BGRA8();
    f.removeChannel(Gray);
    EXPECT_EQ(f, PixelFormat::BGRA8());
    f.removeChannel(Green);
    EXPECT_EQ(f, PixelFormat({Blue, Red, Alpha}, -1));
    // Removal closes the gap: Alpha moves from offset 3 to 2.
    EXPECT_EQ(f.offset(2), 2);
    PixelFormat one({Red}, -3);
    one.removeChannel(Red);
    EXPECT_EQ(one, PixelFormat());
}

TEST(PixelFormat, BlankedAndWithoutBlanks)
{
    const PixelFormat b = PixelFormat::BGRA8().blanked(ChannelSet::of({Alpha}));
    EXPECT_EQ(b.pixelSize(), 4);
    // A blanked entry becomes id 0 but keeps its byte, so the other offsets hold; withoutBlanks
    // gives the byte up.
    EXPECT_EQ(b.id(3), 0);
    EXPECT_EQ(b.offset(3), 3);
    EXPECT_EQ(b.indexOf(0), 3);
    const PixelFormat w = b.withoutBlanks();
    EXPECT_EQ(w.count(), 3);
    EXPECT_EQ(w.pixelSize(), 3);
}

TEST(PixelFormat, AppendKeepsItsOwnRules)
{
    PixelFormat f;
    f.append(Red, -1);
    f.append(Red, -1);
    // With a repeated id, append makes the later entry the one found, while the list constructor
    // below keeps the first.
    EXPECT_EQ(f.indexOf(Red), 1);
    const ChannelDesc list[] = {{Red, -1}, {Red, -1}, {-1, 0}};
    EXPECT_EQ(PixelFormat(list).indexOf(Red), 0);
    PixelFormat g;
    g.append(0, -2); // a gap leaves the common type alone...
    EXPECT_EQ(g.commonType(), 0);
    g.append(Red, -1); // ...so the first real entry finds the format not empty
    EXPECT_EQ(g.commonType(), 0);
    // The gap of type -2 takes two bytes, so Red starts at 2.
    EXPECT_EQ(g.offset(1), 2);
}

TEST(PixelFormat, ProcessWideFloatFormats)
{
    EXPECT_EQ(rgbaFloatFormat, PixelFormat({Red, Green, Blue, Alpha}, -3));
    EXPECT_EQ(rgbaFloatFormat.pixelSize(), 16);
    EXPECT_EQ(labFloatFormat, PixelFormat({L, A, B}, -3));
}

} // namespace PixelFormatTestFile
