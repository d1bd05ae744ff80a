#pragma once

// A count of one kind of work that must stay linear in the size of its
// input however large that grows: the elements a search looks at, the
// children an insertion moves, the pixels a rasteriser covers. The code that
// does the work adds to it; the tests that guard the growth read it, since a
// count is the same on any machine, where a time measured on a busy one
// says little. Nothing in the program reads it.
//
// A counted step adds once per call (the elements it looked at, summed in a
// local first), never once per element: a relaxed atomic add, cheap beside
// the step itself, and safe from any thread.

#include <atomic>
#include <cstdint>

namespace Pelor {

class WorkCounter {
public:
    constexpr WorkCounter() = default;
    WorkCounter(const WorkCounter&) = delete;
    WorkCounter& operator=(const WorkCounter&) = delete;

    void add(std::uint64_t units) noexcept { units_.fetch_add(units, std::memory_order_relaxed); }
    // Everything added since the program started.
    std::uint64_t total() const noexcept { return units_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> units_{0};
};

} // namespace Pelor
