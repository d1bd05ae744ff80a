#pragma once

// Invert: each destination sample is the full value of the source type minus
// the source sample (255 - s, 65535 - s, 1.0 - s), converted to the
// destination type (SampleConversion.h; float results outside 0..1 saturate
// when stored as integers). Uniform source tiles are inverted once by the
// driver (the base classify). Works in place. Parts at least 2 wide whose
// width is a multiple of 16 run the vector kernels of simd/InvertKernels.h
// behind the SIMD gate; they round a float converted to an integer half to
// even where the scalar loop adds 0.5 and truncates.

#include "datastorage/processing/BaseDataProcessing.h"

namespace Pelor::DataStorage {

template <int T0, int T1>
class DataProcessing_invert : public BaseDataProcessing {
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argType(unsigned index) const override;
    void process(void* dst, const void* src, const int size[2], int tileNum) override;
};

// An invert operation for a destination and a source type code (-1, -2, -3);
// null, with a critical message in "lib.ds", for any other code.
BaseDataProcessing::ptr_t createDataProcessing_invert(int dstType, int srcType);

} // namespace Pelor::DataStorage
