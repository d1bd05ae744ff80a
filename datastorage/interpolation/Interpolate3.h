#pragma once

// Three-way interpolation: input a moved towards input b by a weight made of
// a mask and the opacity. Weight 0 gives a, full weight gives b.
//
// DataProcessing_ipol3<T0, T1, T2, T3> writes T0 samples from a (T1), b (T2)
// and the mask (T3); all 81 combinations of -1 (uint8), -2 (uint16) and -3
// (float) exist. Two domains (DomainArithmetic.h) carry the arithmetic:
//   InputDomain  = promoted(T1, T2)      the mask-only and constant modes
//   WeightDomain = promoted(T1, T2, T3)  the opacity, mask x opacity and the
//                                        whole general mode
// The result type takes no part; only the last step converts to T0.
//
// Modes, with o the opacity in the weight domain and conv the sample
// conversion:
//   General (0)        w = mul(o, conv(m, W)); ipol in W
//   MaskOnly (1)       w = conv(m, I); ipol in I
//   ConstantWeight (2) w = conv(mul(o, conv(m0, W)), I), m0 the block's
//                      first mask sample, formed once; ipol in I
// Where I and W differ the modes work at different precisions, so the mode
// is part of the result: classify chooses it for the process call that
// follows (one object serves one driver run at a time), and process falls
// back to General after every call.
//
// classify, in this order: opacity 0 gives a (1); without a uniform mask,
// MaskOnly at full opacity else General; a uniform mask of 0 gives a (1); a
// full mask at full opacity gives b (2); otherwise ConstantWeight, one value
// (-1) when a and b are uniform too. Float masks compare exactly (-0.0 is 0,
// NaN is neither 0 nor full).
//
// Float samples entering an integer domain saturate (NaN to 0); the opacity
// is clamped to 0..1 with NaN as 0, in every domain.
//
// A part that fits vectorKernelFits goes to the kernels of
// simd/Ipol3Kernels.h: MaskOnly to applyMask, ConstantWeight to applyConst
// (the weight on W's scale), General to applyMaskOpacity. They compute the
// same integers and floats, but round a float to an integer half to even
// where these loops add 0.5 and truncate.

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/interpolation/DomainArithmetic.h"
#include "datastorage/processing/BaseDataProcessing.h"

#include <cstdint>

namespace Pelor::DataStorage {

enum class Ipol3Mode : int32_t {
    General = 0,
    MaskOnly = 1,
    ConstantWeight = 2,
};

template <int T0, int T1, int T2, int T3>
class DataProcessing_ipol3 : public BaseDataProcessing {
public:
    static constexpr int InputDomain = promotedType(T1, T2);
    static constexpr int WeightDomain = promotedType(T1, T2, T3);
    using Opacity = ElementType_t<WeightDomain>;

    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    // Opacity 1 (full domain opacity), General mode.
    DataProcessing_ipol3();

    // Keeps the value given; the domain opacity takes it clamped to 0..1.
    void setOpacity(float opacity) override;
    int argType(unsigned index) const override;
    // True at a domain opacity of 0 or full.
    bool isTrivial() const override;
    int classify(const void* ua, const void* ub, const void* um) override;
    void process(void* dst, const void* a, const void* b, const void* mask, const int size[2],
                 int tileNum) override;

    Opacity domainOpacity() const { return domainOpacity_; }
    Ipol3Mode mode() const { return mode_; }

private:
    Opacity domainOpacity_;
    Ipol3Mode mode_ = Ipol3Mode::General;
};

// A three-way interpolation (opacity 1) for the result, a, b and mask type
// codes (-1, -2, -3); null, with the critical message "( r, a, b )
// unsupported parameters type" in "lib.ds", for any other code.
BaseDataProcessing::ptr_t createDataProcessing_ipol3(int resultType, int aType, int bType, int maskType);

} // namespace Pelor::DataStorage
