// The failing allocation of FailingAllocation.h: the program's global
// operator new (every form the standard library does not build on another),
// malloc's blocks as the standard one's, and the matching deletes.

#include "tests/common/FailingAllocation.h"

#include "app/MemoryFailure.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// The gate for the settings below: counted() stores them first and arms last, and allocations on
// other threads read them only while this is true.
std::atomic<bool> g_armed{false};
std::atomic<bool> g_othersOnly{false};
// Counts only allocations that pass the thread and size filters in failsNow, so n means the n-th
// matching one.
std::atomic<std::size_t> g_counted{0};
std::atomic<std::size_t> g_failAt{0}; // 0: none
std::atomic<bool> g_fromThen{false};
std::atomic<std::size_t> g_smallest{0};
std::atomic<bool> g_met{false};
// The settings and counters are shared by the whole program, so this is held for as long as a step
// runs. It is not recursive: a step must not itself call withFailingAllocation or allocationsOf.
std::mutex g_oneStep;
// The thread running the step.
thread_local bool t_stepThread = false;

// Whether this allocation is the one to fail.
bool failsNow(std::size_t size)
{
    if (!g_armed.load(std::memory_order_relaxed))
        return false;
    if (t_stepThread && g_othersOnly.load(std::memory_order_relaxed))
        return false;
    if (size < g_smallest.load(std::memory_order_relaxed))
        return false;
    // fetch_add returns the value before the addition, hence the + 1 for numbers that start at 1.
    // Threads allocating at the same moment each get a number of their own.
    const std::size_t n = g_counted.fetch_add(1, std::memory_order_relaxed) + 1;
    const std::size_t at = g_failAt.load(std::memory_order_relaxed);
    // With at = 3, once fails number 3 alone, while fromThen fails 3, 4, 5 and so on; at = 0 only
    // counts.
    if (at == 0 || n < at || (n > at && !g_fromThen.load(std::memory_order_relaxed)))
        return false;
    g_met.store(true, std::memory_order_relaxed);
    return true;
}

// An injected failure throws at once, without asking the new handler; a real shortage calls the
// handler and tries again until memory is found, no handler is set or the handler throws. Size 0
// becomes 1, since operator new may not return null.
void* allocate(std::size_t size, std::size_t alignment)
{
    if (failsNow(size))
        throw Pelor::OutOfMemory(size);
    for (;;) {
        void* p = nullptr;
        if (alignment <= alignof(std::max_align_t))
            p = std::malloc(size ? size : 1);
        else if (posix_memalign(&p, alignment, size ? size : 1) != 0)
            p = nullptr;
        if (p)
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw Pelor::OutOfMemory(size);
        handler();
    }
}

// Runs the step counting (and failing at failAt, 0 for none).
void counted(std::size_t failAt, Pelor::Test::AllocatingThreads threads, const std::function<void()>& step,
             Pelor::Test::Failing failing, std::size_t smallest)
{
    g_counted = 0;
    g_smallest = smallest;
    g_failAt = failAt;
    g_fromThen = failing == Pelor::Test::Failing::fromThen;
    g_met = false;
    g_othersOnly = threads == Pelor::Test::AllocatingThreads::others;
    // A guard object, so that a step that throws disarms too. Whoever catches the exception can
    // then allocate normally, and g_met and g_counted keep the step's values for the caller.
    struct Armed {
        Armed()
        {
            t_stepThread = true;
            g_armed = true;
        }
        ~Armed()
        {
            g_armed = false;
            t_stepThread = false;
        }
    } armed;
    step();
}

} // namespace

// The thread sanitizer's runtime defines operator new itself.
#if defined(__SANITIZE_THREAD__)
#define PELOR_OWN_OPERATOR_NEW 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PELOR_OWN_OPERATOR_NEW 0
#endif
#endif
#ifndef PELOR_OWN_OPERATOR_NEW
#define PELOR_OWN_OPERATOR_NEW 1
#endif

#if PELOR_OWN_OPERATOR_NEW
// Alignment 0 selects the malloc branch of allocate.
void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, std::size_t(alignment)); }
// Blocks from malloc and from posix_memalign are both released by free, so the deletes need not
// know which branch made them.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#endif

namespace Pelor::Test {

bool allocationsCanFail()
{
    return PELOR_OWN_OPERATOR_NEW != 0;
}

bool withFailingAllocation(std::size_t n, AllocatingThreads threads, const std::function<void()>& step,
                           Failing failing, std::size_t smallest)
{
    const std::lock_guard<std::mutex> lock(g_oneStep);
    // 0 would mean "fail nothing" to counted, so n = 0 is taken as the first allocation.
    counted(std::max<std::size_t>(n, 1), threads, step, failing, smallest);
    return g_met.load();
}

StepEnd runWithFailingAllocation(std::size_t n, AllocatingThreads threads, const std::function<void()>& step,
                                 Failing failing, std::size_t smallest)
{
    StepEnd end;
    try {
        withFailingAllocation(n, threads, step, failing, smallest);
    } catch (...) {
        // The guard in counted has disarmed by now, so building these words cannot meet the
        // injected failure. When nothing was thrown, the result does not tell whether the failure
        // was met.
        const Pelor::FailureWords words = Pelor::describeCurrentFailure();
        end.threw = true;
        end.outOfMemory = words.outOfMemory;
        end.words = words.text;
    }
    return end;
}

std::size_t allocationsOf(AllocatingThreads threads, const std::function<void()>& step, std::size_t smallest)
{
    const std::lock_guard<std::mutex> lock(g_oneStep);
    // Position 0 lets every allocation through, so the mode passed here has no effect.
    counted(0, threads, step, Failing::once, smallest);
    return g_counted.load();
}

std::vector<std::size_t> sweepOf(std::size_t count, std::size_t most)
{
    std::vector<std::size_t> at;
    if (count <= most) {
        for (std::size_t n = 1; n <= count; ++n)
            at.push_back(n);
        return at;
    }
    // For count = 10 and most = 4 this gives 1, 4, 7 and 10. The divisor is kept at 1 or more for
    // most = 1, which yields just the first allocation; most = 0 yields none.
    for (std::size_t k = 0; k < most; ++k)
        at.push_back(1 + (count - 1) * k / std::max<std::size_t>(most - 1, 1));
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

} // namespace Pelor::Test
