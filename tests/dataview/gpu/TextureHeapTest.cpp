// The upload heap: slot choice, reuse, growth and the refusals that replace
// the fatal ends of a full heap and of an unknown pointer.

#include "dataview/gpu/TextureHeap.h"
#include "tests/dataview/gpu/TextureTestSupport.h"

#include <gtest/gtest.h>

namespace TextureHeapTestFile {

using Pelor::GPU::TextureHeap;
using Pelor::Test::LogCapture;

TEST(TextureHeap, ReleasedBufferIsReusedAndALargerRequestTakesTheNextSlot)
{
    TextureHeap heap;
    void* a = heap.allocate(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(heap.buffer(0), a);
    EXPECT_EQ(heap.capacity(0), 100u);
    heap.release(a);
    EXPECT_FALSE(heap.inUse(0));
    void* b = heap.allocate(50);
    EXPECT_EQ(b, a);
    EXPECT_EQ(heap.capacity(0), 100u);
    heap.release(b);
    void* c = heap.allocate(200);
    EXPECT_NE(c, a);
    EXPECT_EQ(heap.buffer(1), c);
    EXPECT_EQ(heap.capacity(1), 200u);
    EXPECT_EQ(heap.buffer(0), a);
    EXPECT_EQ(heap.capacity(0), 100u);
    EXPECT_FALSE(heap.inUse(0));
    EXPECT_TRUE(heap.inUse(1));
}

TEST(TextureHeap, FirstFreeSlotThatFitsWinsInSlotOrder)
{
    TextureHeap heap;
    void* p[4];
    const size_t sizes[4] = {40, 10, 30, 20};
    for (int i = 0; i < 4; ++i)
        p[i] = heap.allocate(sizes[i]);
    // Free slots 1 (10), 2 (30) and 3 (20): a request of 15 fits slots 2 and
    // 3 and takes slot 2, the first in order.
    heap.release(p[3]);
    heap.release(p[1]);
    heap.release(p[2]);
    EXPECT_EQ(heap.allocate(15), p[2]);
    EXPECT_EQ(heap.allocate(20), p[3]);
    EXPECT_EQ(heap.allocate(5), p[1]);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(heap.inUse(i));
}

TEST(TextureHeap, WithoutFitTheSmallestFreeBufferIsReplacedEarlierOnTies)
{
    TextureHeap heap;
    void* p[4];
    const size_t sizes[4] = {50, 20, 20, 60};
    for (int i = 0; i < 4; ++i)
        p[i] = heap.allocate(sizes[i]);
    heap.release(p[0]);
    heap.release(p[1]);
    heap.release(p[2]);
    // Nothing free holds 100 bytes and every slot has a buffer: slot 1, the
    // first of the two smallest free ones, gets a new buffer of 100 bytes.
    void* q = heap.allocate(100);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(heap.buffer(1), q);
    EXPECT_EQ(heap.capacity(1), 100u);
    EXPECT_TRUE(heap.inUse(1));
    EXPECT_EQ(heap.capacity(0), 50u);
    EXPECT_EQ(heap.capacity(2), 20u);
    EXPECT_FALSE(heap.inUse(0));
    EXPECT_FALSE(heap.inUse(2));
    EXPECT_TRUE(heap.inUse(3));
}

TEST(TextureHeap, FifthBufferIsRefusedAndTheHeapRecovers)
{
    TextureHeap heap;
    void* p[4];
    for (int i = 0; i < 4; ++i) {
        p[i] = heap.allocate(64);
        ASSERT_NE(p[i], nullptr);
    }
    {
        LogCapture log;
        EXPECT_EQ(heap.allocate(8), nullptr);
        EXPECT_TRUE(log.messages().contains("Heap is full\n"));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(heap.inUse(i)) << i;
    // Unlocks out of order; each freed buffer serves the next request.
    heap.release(p[2]);
    EXPECT_EQ(heap.allocate(64), p[2]);
    heap.release(p[0]);
    heap.release(p[3]);
    EXPECT_EQ(heap.allocate(1), p[0]);
    EXPECT_EQ(heap.allocate(1), p[3]);
}

TEST(TextureHeap, UnknownPointerIsRefusedAndChangesNothing)
{
    TextureHeap heap;
    void* a = heap.allocate(32);
    int outside = 0;
    LogCapture log;
    heap.release(&outside);
    EXPECT_TRUE(log.messages().contains("Invalid heap pointer\n"));
    EXPECT_TRUE(heap.inUse(0));
    heap.release(nullptr);
    EXPECT_EQ(log.messages().count("Invalid heap pointer\n"), 1);
    heap.release(a);
    EXPECT_FALSE(heap.inUse(0));
    EXPECT_EQ(heap.allocate(16), a);
}

TEST(TextureHeap, EmptyRequestStillGetsABuffer)
{
    TextureHeap heap;
    void* a = heap.allocate(0);
    EXPECT_NE(a, nullptr);
    EXPECT_TRUE(heap.inUse(0));
    EXPECT_NE(heap.allocate(0), a);
}

TEST(TextureHeap, ProcessHeapServesTheStaticCalls)
{
    TextureHeap* heap = TextureHeap::Instance();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(TextureHeap::Instance(), heap);
    void* a = TextureHeap::Allocate(1000);
    ASSERT_NE(a, nullptr);
    bool found = false;
    for (int i = 0; i < TextureHeap::SlotCount; ++i)
        if (heap->buffer(i) == a) {
            found = true;
            EXPECT_TRUE(heap->inUse(i));
            TextureHeap::Release(a);
            EXPECT_FALSE(heap->inUse(i));
        }
    EXPECT_TRUE(found);
}

} // namespace TextureHeapTestFile
