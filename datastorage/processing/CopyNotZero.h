#pragma once

// Copy where not zero: the source (first input) is copied, converted to the
// destination type, wherever the mask (second input) is not zero; elsewhere
// the destination is not written. For a float mask -0.0 counts as zero and
// NaN as not zero. Uniformly zero mask tiles are skipped, uniformly set ones
// take the source tile (shared where the types are equal).

#include "datastorage/processing/BaseDataProcessing.h"

namespace Pelor::DataStorage {

// Holds for a mask sample that is not 0.
struct internalFuncNotZero {
    template <class T>
    bool operator()(T v) const
    {
        return v != T(0);
    }
};

// A conditional copy: the destination takes the source where the predicate
// holds for the mask.
template <class Pred, int T0, int T1, int T2>
class DataProcessing_copy_if : public BaseDataProcessing {
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argType(unsigned index) const override;
    int classify(const void* u1, const void* u2) override;
    void process(void* dst, const void* src, const void* mask, const int size[2], int tileNum) override;

protected:
    DataProcessing_copy_if() = default;
};

template <int T0, int T1, int T2>
class DataProcessing_copy_not_zero : public DataProcessing_copy_if<internalFuncNotZero, T0, T1, T2> {
};

// A copy-where-not-zero operation for the destination, source and mask type
// codes (-1, -2, -3); null, with a critical message in "lib.ds", for any
// other code.
BaseDataProcessing::ptr_t createDataProcessing_copy_not_zero(int dstType, int src1Type, int src2Type);

} // namespace Pelor::DataStorage
