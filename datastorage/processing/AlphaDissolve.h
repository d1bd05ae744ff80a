#pragma once

// Alpha dissolve: turns a coverage channel into an all-or-nothing channel
// with a fixed pseudo-random pattern. A destination sample becomes the full
// value where the source sample times the opacity (on the 16-bit scale)
// reaches a threshold drawn from the sample's place in the block, the tile
// number and the seed, and 0 elsewhere, so the share of full samples follows
// the coverage. The pattern depends on the block exactly as process receives
// it (the driver hands a block as wide as a tile over as one long row), on the
// tile number and on the seed; the same three always give the same pattern.

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/processing/BaseDataProcessing.h"

#include <cstdint>

namespace Pelor::DataStorage {

template <int T0, int T1>
class DataProcessing_alpha_dissolve : public BaseDataProcessing {
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;
    using SourceSample = ElementType_t<T1>;

    // Keeps the opacity as given; the source-form opacity is the opacity
    // clamped to 0..1 (NaN as 0) at the source's scale, rounded.
    void setOpacity(float opacity) override;
    int argType(unsigned index) const override;
    // True while the source-form opacity is 0 (every result is 0).
    bool isTrivial() const override;
    int classify(const void* u1) override;
    void process(void* dst, const void* src, const int size[2], int tileNum) override;

    int seed() const { return seed_; }
    void setSeed(int seed) { seed_ = seed; }
    SourceSample sourceOpacity() const { return sourceOpacity_; }

private:
    int32_t seed_ = 1;
    SourceSample sourceOpacity_ = 0;
};

// An alpha-dissolve operation for a destination and a source type code (-1,
// -2, -3) with seed 1, or the given seed when it is not 0; null, with a
// critical message in "lib.ds", for any other code.
BaseDataProcessing::ptr_t createDataProcessing_alpha_dissolve(int dstType, int srcType, int seed);

} // namespace Pelor::DataStorage
