// The named scratch planes of a buffer manager: one plane per name and
// element type, sized exactly or only grown, re-channelled per request.

#include "document/effects/BufferManager.h"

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
