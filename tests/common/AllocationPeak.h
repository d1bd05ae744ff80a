#pragma once

// The most heap memory a step holds at once, counted at the allocations
// themselves: while a count runs, every block malloc gives (and so operator
// new and Qt's containers, which take theirs from malloc) adds its usable
// size and every block given back takes its size away, in every thread. The
// peak is the highest the sum rose above where the count began; a block
// made before and given back during the count lowers it, as the memory is
// given back. A count does not depend on the machine's load or on the pages
// the allocator keeps, as a time or the resident size would.
//
// In the optimised builds the program's malloc and free are this file's
// (AllocationPeak.cpp), which hand every block to glibc's; in the sanitizer
// builds the sanitizer's allocator calls the counting hooks.

#include <cstddef>
#include <functional>

namespace Pelor::Test {

// The peak above the start of the bytes the heap held while `step` ran.
std::size_t allocationPeakOf(const std::function<void()>& step);

} // namespace Pelor::Test
