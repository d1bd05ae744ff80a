/*
 * Checks the intrusive reference count behind SharedPtr and the numbering done by Tagged, using
 * one small counted type. The pointer raises and lowers a count stored in the object, and Detach
 * replaces a shared object by a private copy before it is written to. An external counter of live
 * objects shows when construction, copying and deletion really happen.
 */
#include "datastorage/core/RefCounted.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace RefCountedTestFile {


namespace {

// Test object with both bases. Where a counter is supplied, it follows the number of living
// instances; the counter must outlive them, since the destructor writes to it.
struct Counted : Pelor::RefCounted<Pelor::MultiThreadedLocks>, Pelor::Tagged {
    explicit Counted(int v, int* alive = nullptr) : value(v), alive_(alive)
    {
        if (alive_)
            ++*alive_;
    }
    // A copy is a further living object, so it raises the shared counter too. Both bases are named
    // explicitly; their copy constructors start a new count and take a new tag.
    Counted(const Counted& o) : RefCounted(o), Tagged(o), value(o.value), alive_(o.alive_)
    {
        if (alive_)
            ++*alive_;
    }
    // Assignment creates no object, so the live counter is left alone. The bases are not assigned
    // either, and the target keeps its own reference count and tag.
    Counted& operator=(const Counted& o)
    {
        value = o.value;
        return *this;
    }
    ~Counted() override
    {
        if (alive_)
            --*alive_;
    }
    int value;
    int* alive_;
};

using Ptr = Pelor::SharedPtr<Counted>;

} // namespace

TEST(SharedPtr, FirstHolderOwnsAFreshObjectAndTheLastDeletesIt)
{
    int alive = 0;
    {
        Ptr a(new Counted(1, &alive));
        EXPECT_EQ(a.useCount(), 1);
        {
            // Copying the pointer shares the object: the count becomes 2 while the number of
            // living objects stays 1.
            Ptr b = a;
            EXPECT_EQ(a.useCount(), 2);
            EXPECT_EQ(b.get(), a.get());
        }
        EXPECT_EQ(a.useCount(), 1);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(SharedPtr, DetachOfASoleHolderKeepsTheObject)
{
    int alive = 0;
    Ptr a(new Counted(5, &alive));
    Counted* before = a.get();
    // With a count of 1 nobody else can see a write, so Detach hands back the same object and
    // makes no copy.
    EXPECT_EQ(a.Detach(), before);
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(alive, 1);
}

TEST(SharedPtr, DetachOfASharedObjectGivesEachHolderItsOwn)
{
    int alive = 0;
    Ptr a(new Counted(7, &alive));
    Ptr b = a;
    // Two holders share the object here, so Detach first moves b to a copy. The write of 8 reaches
    // that copy, and a still reads 7.
    b.Detach()->value = 8;
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(b.useCount(), 1);
    EXPECT_EQ(a->value, 7);
    EXPECT_EQ(b->value, 8);
    EXPECT_EQ(alive, 2);
}

TEST(SharedPtr, CopyingAnObjectDoesNotCopyItsCount)
{
    Ptr a(new Counted(1));
    Ptr b = a;
    // The copy lives on the stack and has no SharedPtr, so its count stays 0 even though the
    // source has two holders.
    Counted local(*a);
    EXPECT_EQ(local.refCount(), 0);
    local = *a;
    EXPECT_EQ(local.refCount(), 0);
    EXPECT_EQ(a.useCount(), 2);
}

TEST(SharedPtr, ResetAndReassignDropReferences)
{
    int alive = 0;
    Ptr a(new Counted(1, &alive));
    // Assigning a raw pointer releases the first object and takes the new one. If the old
    // reference were kept, the live counter would read 2.
    a = new Counted(2, &alive);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(a->value, 2);
    a.reset();
    EXPECT_FALSE(a);
    EXPECT_EQ(alive, 0);
}

TEST(Tagged, EveryNewObjectAndCopyTakesTheNextTag)
{
    Counted a(1);
    Counted b(2);
    EXPECT_GT(a.tag(), 0);
    // The exact step of one holds because no other tagged object is created between the two
    // declarations.
    EXPECT_EQ(b.tag(), a.tag() + 1);
    Counted c(a);
    EXPECT_NE(c.tag(), a.tag());
    const int tagB = b.tag();
    // A tag names the object and not its content, so assignment leaves it alone, whereas the copy
    // c received its own.
    b = a;
    EXPECT_EQ(b.tag(), tagB);
}

} // namespace RefCountedTestFile
