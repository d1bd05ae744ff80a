// Reference counts and copy-on-write under many threads. Built as its own
// program so that it also runs under ThreadSanitizer.

#include "datastorage/RefCounted.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Keeps a tally of living objects in an atomic that the test owns, as copies are made and
// destroyed in several threads at once. The tally must outlive every object.
struct Counted : Pelor::RefCounted<Pelor::MultiThreadedLocks> {
    explicit Counted(std::atomic<int>* alive) : alive_(alive) { ++*alive_; }
    // A copy adds itself to the tally too, to balance the decrement in its destructor.
    Counted(const Counted& o) : RefCounted(o), alive_(o.alive_) { ++*alive_; }
    ~Counted() override { --*alive_; }
    std::atomic<int>* alive_;
};

using Ptr = Pelor::SharedPtr<Counted>;

} // namespace

TEST(SharedPtrThreads, CopiesAndDropsFromManyThreads)
{
    std::atomic<int> alive{0};
    Ptr shared(new Counted(&alive));
    std::vector<std::thread> threads;
    // The lambda captures the pointer by value, so each thread starts from a reference of its own.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared] {
            for (int i = 0; i < 10000; ++i) {
                Ptr copy = shared;
                Ptr moved = std::move(copy);
            }
        });
    for (auto& t : threads)
        t.join();
    // Checked only after the joins: until then the threads' captured copies still hold references.
    EXPECT_EQ(shared.useCount(), 1);
    shared.reset();
    EXPECT_EQ(alive.load(), 0);
}

TEST(SharedPtrThreads, DetachedCopiesInEveryThreadAreTheirsAlone)
{
    std::atomic<int> alive{0};
    Ptr shared(new Counted(&alive));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared]() mutable {
            for (int i = 0; i < 1000; ++i) {
                Ptr mine = shared;
                // The object is shared at this point, so Detach has to give another one; a tally
                // of 0 at the end shows that none of these copies leaked.
                Counted* own = mine.Detach();
                EXPECT_NE(own, shared.get());
                EXPECT_EQ(mine.useCount(), 1);
            }
        });
    for (auto& t : threads)
        t.join();
    shared.reset();
    EXPECT_EQ(alive.load(), 0);
}
