#pragma once
// Accelerated run loops for the commonest transforms of 8-bit pixels: a
// precalculated three-input tetrahedral link, and a smelted RGB matrix-shaper.
// They are built once per transform and give exactly the results of the
// general run loop (unpack, pixel routine, pack).

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pelor::CMM {

class cXForm;

namespace Detail {

struct sFastPath {
    virtual ~sFastPath() = default;
    // count > 0 pixels; src and dst do not overlap in a harmful way (the
    // caller routes such runs through a temporary row).
    virtual void Run(const cXForm& xform, const uint8_t* src, uint8_t* dst, size_t count) const = 0;
};

// A fast path for the transform's formats and pixel routine, or null.
std::shared_ptr<const sFastPath> MakeFastPath(const cXForm& xform);

} // namespace Detail
} // namespace Pelor::CMM
