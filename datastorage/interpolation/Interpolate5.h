#pragma once

// Five-way interpolation: the alpha-weighted mix of two colours, each with
// its own alpha, by the weight w = mask x opacity:
//
//   colour = (x1 a1 (1 - w) + x2 a2 w) / (a1 (1 - w) + a2 w)
//
// so that a transparent side does not bleed into the result. Inputs, in the
// driver's order: colour A (x1) and alpha A (a1) of type T1, colour B (x2)
// and alpha B (a2) of type T2, the mask (m) of type T3; the result is T0. All
// 81 combinations exist. The matching alpha comes from a three-way
// interpolation of the two alphas with the same mask and opacity.
//
// Per sample, in this order (conv is the sample conversion to T0):
//   1. m is 0                          -> conv(x1)
//   2. the weight is full              -> conv(x2)
//   3. a2 is 0                         -> conv(x1)
//   4. a1 is 0                         -> conv(x2)
//   5. conv(x1) equals conv(x2)         -> conv(x1)
//   6. otherwise on the 16-bit scale: W = F16(opacity), wm = W to16(m); the
//      weight is full when wm > 65535^2 - 32768; w16 = (wm + 32767) / 65535,
//      w8 = (w16 + 128) / 257. Premultiplied colours P = x a per side (8-bit:
//      257 ((x a + 127) / 255), 16-bit: (x a + 32767) / 65535, float:
//      F16(x a)); N = (P1 (65535 - w16) + P2 w16 + 32767) / 65535; the
//      interpolated alpha D in the precision promoted(T1, T2) (8-bit with
//      w8, 16-bit with w16, float with w16 / 65535); R = min(N 65535 / D,
//      65535), converted from 16 bits to T0 (a float result is R times the
//      float nearest 1/65535, whatever the inputs).
//      An interpolated alpha D of 0 (a float alpha below half a step of the
//      working precision) has no defined mean: the result is colour A, as
//      where both alphas are 0.
// F16 and F8 are trunc(v x 65535 + 0.5) and trunc(v x 255 + 0.5) in single
// precision, saturated (NaN as 0); the opacity is clamped to 0..1 (NaN as 0)
// before F16. Copied float samples pass unchanged into a float result.
//
// classify, in this order: a uniform mask of 0 gives colour A (1), a uniform
// mask of full weight (as step 2 judges it) colour B (3); with a uniform mask
// of any other weight, a uniform alpha B of 0 gives A (1) and a uniform alpha
// A of 0 gives B (3); uniform colours equal after conversion to T0 give A
// (1); five uniform inputs give one value (-1); else compute. Every shortcut
// gives what process gives for each sample of the block (a float -0.0 and
// +0.0 aside), so a result does not depend on which tiles are uniform.

#include "datastorage/interpolation/DomainArithmetic.h"
#include "datastorage/processing/BaseDataProcessing.h"

namespace Pelor::DataStorage {

template <int T0, int T1, int T2, int T3>
class DataProcessing_ipol5 : public BaseDataProcessing {
public:
    // The precision of the interpolated alpha.
    static constexpr int AlphaPrecision = promotedType(T1, T2);

    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    // Opacity 1.
    DataProcessing_ipol5();

    // 0 -> T0; 1, 2 -> T1; 3, 4 -> T2; 5 -> T3; else 0.
    int argType(unsigned index) const override;
    int classify(const void* u1, const void* u2, const void* u3, const void* u4, const void* u5) override;
    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const void* mask,
                 const int size[2], int tileNum) override;
};

// A five-way interpolation (opacity 1) for the result, side A, side B and
// mask type codes (-1, -2, -3); null, with the critical message "( r, A, B )
// unsupported parameters type" in "lib.ds", for any other code.
BaseDataProcessing::ptr_t createDataProcessing_ipol5(int resultType, int pair1Type, int pair2Type, int maskType);

} // namespace Pelor::DataStorage
