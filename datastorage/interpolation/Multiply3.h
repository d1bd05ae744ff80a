#pragma once

// Multiply-three: the normalised product a x b x c of three channels (full x
// full x full = full), for a layer's alpha, mask and vector mask.
//
// DataProcessing_mul3<T0, T1, T2, T3> writes T0 samples from inputs of types
// T1, T2 and T3; all 81 combinations of -1, -2 and -3 exist. The product is
// formed in W = promoted(T1, T2, T3) (DomainArithmetic.h), each input first
// converted to W:
//   8-bit   (x y z + 32258) / 65025: one rounding, which rounds up only for
//           remainders of at least 32767
//   16-bit  t = (x y + 32767) / 65535, then (t z + 32767) / 65535: two
//           roundings, so the order of the inputs shows
//   float   (x y) z, then +0.0 twice (a -0.0 product becomes +0.0)
// and the product converted to T0. The opacity is not used.
//
// Parts at least 2 wide whose width is a multiple of 16 run the vector
// kernels of simd/Mul3Kernels.h behind the SIMD gate. They round a float
// converted to an integer half to even where the loop adds 0.5 and
// truncates, and keep the sign of a zero float product.
//
// classify: an input uniformly 0 (the lowest-numbered one) is the result;
// three uniform inputs give one value; otherwise compute. Float inputs
// entering an integer domain saturate (NaN to 0).

#include "datastorage/interpolation/DomainArithmetic.h"
#include "datastorage/processing/BaseDataProcessing.h"

namespace Pelor::DataStorage {

template <int T0, int T1, int T2, int T3>
class DataProcessing_mul3 : public BaseDataProcessing {
public:
    static constexpr int WorkingType = promotedType(T1, T2, T3);

    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argType(unsigned index) const override;
    int classify(const void* ua, const void* ub, const void* uc) override;
    void process(void* dst, const void* a, const void* b, const void* c, const int size[2], int tileNum) override;
};

// A multiply-three operation (opacity 0, unused) for the result and the three
// input type codes (-1, -2, -3); null, with the critical message "( r, 1, 2 )
// unsupported parameters type" in "lib.ds", for any other code.
BaseDataProcessing::ptr_t createDataProcessing_mul3(int resultType, int type1, int type2, int type3);

} // namespace Pelor::DataStorage
