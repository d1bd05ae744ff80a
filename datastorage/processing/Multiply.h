#pragma once

// Multiplying a channel by another.
//
// DataProcessing_mul writes the normalised product a x b (full x full =
// full). The product is formed in one working type: 16-bit when either input
// is 16-bit, else 8-bit when either is 8-bit, float when both are float; an
// input of another type is first converted to it (a float input is rounded
// into the integer type, saturating). 8-bit products are (x y + 127) / 255,
// 16-bit (x y + 32767) / 65535. Tiles where an input is uniformly 0 take that
// input, tiles with two uniform inputs are computed once. Parts at least 2
// wide whose width is a multiple of 16 run the vector kernels of
// simd/MulKernels.h behind the SIMD gate; they round a float converted to an
// integer half to even where the scalar loop adds 0.5 and truncates.
//
// Pelor::DataProcessing_invert_mul writes src x (1 - strength x mask): it cuts
// a coverage channel (destination and first input, type T0) away where a
// 16-bit mask is set. Callers build it in place for one run.

#include "datastorage/core/ElementTypes.h"
#include "datastorage/processing/BaseDataProcessing.h"

#include <cstdint>

namespace Pelor::DataStorage {

template <int T0, int T1, int T2>
class DataProcessing_mul : public BaseDataProcessing {
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argType(unsigned index) const override;
    int classify(const void* u1, const void* u2) override;
    void process(void* dst, const void* a, const void* b, const int size[2], int tileNum) override;
};

// A multiply operation for the destination and the two input type codes (-1,
// -2, -3); null, with a critical message in "lib.ds", for any other code.
BaseDataProcessing::ptr_t createDataProcessing_mul(int dstType, int src1Type, int src2Type);

} // namespace Pelor::DataStorage

namespace Pelor {

// Instances for a destination of 8-bit, 16-bit or float samples, each with a
// 16-bit mask.
template <int T0, int T1>
class DataProcessing_invert_mul : public DataStorage::BaseDataProcessing {
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    // strength 0..1 (clamped, NaN as 0) becomes the 8-bit maskOpacity,
    // rounded half away from zero.
    explicit DataProcessing_invert_mul(float strength);

    int argType(unsigned index) const override;
    int classify(const void* src, const void* mask) override;
    void process(void* dst, const void* src, const void* mask, const int size[2], int tileNum) override;

    uint8_t maskOpacity() const { return maskOpacity_; }

private:
    uint8_t maskOpacity_ = 0;
};

extern template class DataProcessing_invert_mul<DataStorage::ElementType::UInt8, DataStorage::ElementType::UInt16>;
extern template class DataProcessing_invert_mul<DataStorage::ElementType::UInt16, DataStorage::ElementType::UInt16>;
extern template class DataProcessing_invert_mul<DataStorage::ElementType::Float, DataStorage::ElementType::UInt16>;

} // namespace Pelor
