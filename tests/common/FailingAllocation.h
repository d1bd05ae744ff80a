#pragma once

// Allocations made to fail, as the system fails them when memory runs out:
// while a step runs, the n-th allocation of the global operator new (1 is
// the first), or that one and every later one, throws Pelor::OutOfMemory of
// the size asked for, as the programs' own operator new does
// (app/AllocationHook.cpp); the others are the heap's. Counted on every
// thread, or only on the threads other than the one that runs the step
// (the job pool's workers, a pipeline's thread), so that a sweep of n
// reaches every allocation of the work done beside the caller; and of any
// size, or only from a size on: Qt's libraries are not written for a small
// allocation of theirs to fail (the programs' operator new keeps room for
// them), so a step that goes through Qt counts the blocks of its own
// buffers only. The tests of the pipelines sweep it: each failure must end
// the work in words (an exception that reaches the caller) or be made good
// (the step redone), never leave a half-made result taken for a finished
// one.
//
// The programs that use it link pelor_failing_allocation: its operator new
// replaces the standard one in the whole program (in the address
// sanitizer's build too, whose allocator then checks the blocks it takes
// from malloc; not in the thread sanitizer's, whose runtime brings its own
// operator new: there nothing fails, and the sweeps are skipped).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Pelor::Test {

// Whether an allocation can be made to fail in this program (false in the
// thread sanitizer's build).
bool allocationsCanFail();

enum class AllocatingThreads {
    any,    // every thread
    others, // threads other than the one running the step
};

enum class Failing {
    once,     // the n-th allocation alone (a passing shortage)
    fromThen, // the n-th and every later one of those threads (memory gone)
};

// Runs `step` with the n-th allocation of those threads failing; whether
// the step made that allocation (the failure was met). Whatever the step
// throws passes through. One step at a time in the program.
bool withFailingAllocation(std::size_t n, AllocatingThreads threads, const std::function<void()>& step,
                           Failing failing = Failing::once, std::size_t smallest = 0);

// How a step ran with an allocation failing: whether it threw, whether
// what it threw is a want of memory, and its words
// (describeCurrentFailure's).
struct StepEnd {
    bool threw = false;
    bool outOfMemory = false;
    std::string words;
};
StepEnd runWithFailingAllocation(std::size_t n, AllocatingThreads threads, const std::function<void()>& step,
                                 Failing failing = Failing::once, std::size_t smallest = 0);

// The number of allocations of those threads, of `smallest` bytes or more,
// while `step` runs.
std::size_t allocationsOf(AllocatingThreads threads, const std::function<void()>& step, std::size_t smallest = 0);

// The allocations to fail in a sweep over `count` of them: every one when
// they are at most `most`, else `most` of them spread evenly from the first
// to the last, so that a sweep stays cheap where a step makes thousands.
std::vector<std::size_t> sweepOf(std::size_t count, std::size_t most);

} // namespace Pelor::Test
