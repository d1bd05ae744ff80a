// The named scratch planes of a buffer manager: one plane per name and
// element type, sized exactly or only grown, re-channelled per request.

#include "document/effects/BufferManager.h"

#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/core/Region.h"

#include <cstdint>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace BufferManagerTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

TEST(BufferManager, OnePlanePerNameAndElementType)
{
    tBufferMgr<PixelPlane> buffers;
    PixelPlane* f = buffers.GetBuffer("work", -3, ISize(10, 20), 0x1Cu, true);
    PixelPlane* b = buffers.GetBuffer("work", -1, ISize(10, 20), 0x1Cu, true);
    EXPECT_NE(f, b);
    EXPECT_EQ(buffers.GetBuffer("work", -3, ISize(10, 20), 0x1Cu, true), f);
    EXPECT_EQ(f->channelType(2), -3);
    EXPECT_EQ(b->channelType(2), -1);
    EXPECT_NE(buffers.GetBuffer("other", -3, ISize(10, 20), 0x1Cu, true), f);
}

TEST(BufferManager, ExactSizeFollowsTheRequestElseThePlaneOnlyGrows)
{
    tBufferMgr<PixelPlane> buffers;
    PixelPlane* p = buffers.GetBuffer("p", -2, ISize(100, 50), 0x2u, true);
    buffers.GetBuffer("p", -2, ISize(30, 40), 0x2u, true);
    EXPECT_EQ(p->size(), ISize(30, 40));
    buffers.GetBuffer("p", -2, ISize(20, 60), 0x2u, false);
    EXPECT_EQ(p->size(), ISize(30, 60));
    buffers.GetBuffer("p", -2, ISize(10, 10), 0x2u, false);
    EXPECT_EQ(p->size(), ISize(30, 60));
}

TEST(BufferManager, ChannelsFollowTheRequestedSet)
{
    tBufferMgr<PixelPlane> buffers;
    PixelPlane* p = buffers.GetBuffer("p", -3, ISize(8, 8), 0x1Cu, true);
    buffers.GetBuffer("p", -3, ISize(8, 8), 0x1E0u, true);
    EXPECT_EQ(p->presentChannels(kPlaneChannels), ChannelSet(0x1E0u));
    buffers.GetBuffer("p", -3, ISize(8, 8), 0x1E4u, true);
    EXPECT_EQ(p->presentChannels(kPlaneChannels), ChannelSet(0x1E4u));
    EXPECT_NE(p->channel(2), nullptr);
}

} // namespace BufferManagerTestFile

namespace BufferManagerArraysFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

TEST(BufferManagerArrays, OneBlockPerNameThatOnlyGrows)
{
    tBufferMgr<PixelPlane> buffers;
    EXPECT_EQ(buffers.GetArray<int>("DirectXForm", 1, false), nullptr);
    // Asked again without create: still missing, nothing was stored.
    EXPECT_EQ(buffers.GetArray<int>("DirectXForm", 1, false), nullptr);
    EXPECT_EQ(buffers.GetArray<float>("empty", 0, true), nullptr); // stored, but still no block
    float* f = buffers.GetArray<float>("Data_buf", 16, true);
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 16; ++i)
        f[i] = float(i);
    // The same block under another element type, grown with its content.
    uint8_t* bytes = buffers.GetArray<uint8_t>("Data_buf", 8, false);
    EXPECT_EQ(static_cast<void*>(bytes), static_cast<void*>(f));
    double* d = buffers.GetArray<double>("Data_buf", 100, false);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(reinterpret_cast<float*>(d)[15], 15.0f);
    EXPECT_NE(buffers.GetArray<float>("empty", 4, false), nullptr); // a found entry grows without create
}

// A count whose byte size overflows, or that cannot be allocated, throws and
// leaves the block that was there.
TEST(BufferManagerArrays, OverflowingOrFailingGrowthKeepsTheOldBlock)
{
    tBufferMgr<PixelPlane> buffers;
    int* block = buffers.GetArray<int>("b", 4, true);
    block[3] = 42;
    EXPECT_THROW(buffers.GetArray<int>("b", SIZE_MAX / 2, false), std::bad_alloc);
    EXPECT_THROW(buffers.GetArray<double>("b", (SIZE_MAX / 8) + 2, false), std::bad_alloc);
    int* again = buffers.GetArray<int>("b", 4, false);
    EXPECT_EQ(again, block);
    EXPECT_EQ(again[3], 42);
}

struct Cache : public RefCounted<MultiThreadedLocks> {
    int value = 7;
};
struct OtherCache : public RefCounted<MultiThreadedLocks> {};

TEST(BufferManagerObjects, SharedObjectsByName)
{
    tBufferMgr<PixelPlane> buffers;
    EXPECT_FALSE(buffers.GetObject<Cache>("c", false));
    SharedPtr<Cache> a = buffers.GetObject<Cache>("c", true);
    ASSERT_TRUE(a);
    a->value = 9;
    SharedPtr<Cache> b = buffers.GetObject<Cache>("c", false);
    EXPECT_EQ(b.get(), a.get());
    EXPECT_EQ(a.useCount(), 3); // the manager's and the two callers'
    // A name holding an object of another class is not handed out as this one.
    EXPECT_FALSE(buffers.GetObject<OtherCache>("c", false));
}

TEST(RegionValues, UnitedSubtractedGrown)
{
    const Region a(IRect(0, 0, 10, 10));
    const Region b(IRect(5, 5, 20, 20));
    const Region u = a.united(b);
    EXPECT_EQ(u.boundingRect(), IRect(0, 0, 20, 20));
    EXPECT_EQ(a.boundingRect(), IRect(0, 0, 10, 10)); // the operands stay
    EXPECT_EQ(Region().united(b).rects(), b.rects());
    const Region d = a.subtracted(b);
    int area = 0;
    for (const IRect& r : d.rects())
        area += r.width() * r.height();
    EXPECT_EQ(area, 75);
    EXPECT_TRUE(Region().subtracted(b).isEmpty());
    EXPECT_EQ(a.subtracted(IRect(0, 0, 10, 5)).boundingRect(), IRect(0, 5, 10, 10));
    EXPECT_EQ(a.grown(3, 2).boundingRect(), IRect(-3, -2, 13, 12));
}

TEST(ChannelRegionsValues, FromOneRegion)
{
    const ChannelRegions none(0x2002u, Region());
    EXPECT_EQ(none.flags().bits(), 0u);
    const ChannelRegions some(0x2002u, Region(IRect(1, 2, 3, 4)));
    EXPECT_EQ(some.flags().bits(), 0x2002u);
    EXPECT_EQ(some.region(1).boundingRect(), IRect(1, 2, 3, 4));
    EXPECT_EQ(some.region(13).boundingRect(), IRect(1, 2, 3, 4));
    EXPECT_TRUE(some.region(14).isEmpty());
}

} // namespace BufferManagerArraysFile
