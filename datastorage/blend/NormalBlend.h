#pragma once

// The normal ("over") blend: the source colour x2 with alpha a2 x opacity
// laid over the backdrop colour x1 with alpha a1, written as one result
// colour channel. DataProcessing_blend<T0, T1, T2, T3, T4>: result, x1, a1
// (always x1's type), x2, a2; -1 uint8, -2 uint16, -3 float; 81 instances.
//
// A part is computed on one of six paths, which classifyPart chooses from the
// uniform inputs and hands to processPart (nothing is kept in the object):
//   0  compositing, per-sample a2 x opacity (opacity below full)
//   1  compositing, one source weight w from a uniform a2
//   2  compositing, per-sample a2 (full opacity)
//   3  backdrop opaque: interpolation x1 -> x2 by a2 (full opacity)
//   4  backdrop opaque, uniform a2: interpolation by one weight c
//   5  backdrop opaque: interpolation by a2 x opacity (opacity below full)
// Compositing, in single precision in this order: s the source weight,
// a = (a1 + s) - (a1 s + 0); a == 0 keeps x1 (as stored in a result of its
// own type, else converted); else
// r = ((x1 a1) (1 - s) + x2 s) / a + 0. Interpolation works in the mix type
// M = promoted(x1, x2) (paths 3, 4) or the weight type V = promoted(x1, x2,
// a2) (path 5), with the exact integer mix of interpolation/DomainArithmetic.h.
// The opacity form, the opacity on V's scale (trunc(o F + 0.5), or the clamped
// float), decides triviality and the paths; every path computes with the
// opacity clamped to 0..1 (NaN as 0). Results are stored by storeUnit
// (blend/BlendSamples.h): integers saturate, float results stay within 0..1
// (the compositing can round a few units above 1.0). Parts of a width that is
// a multiple of 16 run in the vector kernels of Simd::BlendFn (paths 0 to 2,
// and paths 3 to 5 from float colours into a float result, capped as the
// loops cap) and Simd::Ipol3Fn (the other interpolations), which round a
// float to an integer as the loops do (trunc(t + 0.5)). Path 1 weighs its
// uniform a2 as path 0 weighs each sample, and a transparent backdrop gives
// the source tile only under a uniform non-zero a2 of the result's integer
// type, so the result of a sample does not depend on whether its tile is
// uniform.

#include "datastorage/interpolation/DomainArithmetic.h"
#include "datastorage/processing/BaseDataProcessing.h"

namespace Pelor::DataStorage {

enum class BlendPath : int {
    Opacity = 0,
    ConstAlpha = 1,
    Full = 2,
    Mask = 3,
    Const = 4,
    MaskOpacity = 5,
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_blend : public BaseDataProcessing {
public:
    static_assert(T1 == T2, "x1 and a1 share a type");
    static constexpr int MixType = promotedType(T1, T3);
    static constexpr int WeightType = promotedType(T1, T3, T4);
    using OpacityForm = ElementType_t<WeightType>;

    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    // Opacity 1: the full opacity form.
    DataProcessing_blend();

    void setOpacity(float opacity) override;
    int argType(unsigned index) const override;
    // True at an opacity form of zero or full: the drivers then classify
    // every part.
    bool isTrivial() const override;
    // The result of classifyPart without its path.
    int classify(const void* x1, const void* a1, const void* x2, const void* a2) override;
    // Path 0 (a part that was not classified).
    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const int size[2],
                 int tileNum) override;
    int classifyPart(int count, const void* const u[], int& path) override;
    void processPart(int count, void* dst, const void* const src[], const int size[2], int tileNum,
                     int path) override;

    // The classification and the path for four uniform-value pointers:
    // 1 the backdrop, 3 the source, -1 one computed value, 0 compute.
    int classifyPath(const void* x1, const void* a1, const void* x2, const void* a2, BlendPath& path) const;
    // One part on a path (a value outside 1..5 runs path 0).
    void processPath(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const int size[2],
                     BlendPath path) const;

    // The source weight of path 1: the uniform source alpha at a2 times the
    // opacity, at a2's width.
    float constSourceWeight(const void* a2) const;

    OpacityForm opacityForm() const { return opacityForm_; }
    float clampedOpacity() const { return clampedOpacity_; }

private:
    OpacityForm opacityForm_;
    float clampedOpacity_ = 1.0f;
};

// The normal blend for the result, x1, a1, x2 and a2 type codes (opacity 1).
// x1 and a1 of different types throw std::logic_error "Assert x1 channelType
// same as a1 channelType"; a code other than -1, -2, -3 gives a null handle
// and the critical message "( r, x1, x2 ) unsupported parameters type" in
// "lib.ds".
BaseDataProcessing::ptr_t createDataProcessing_blend(int dstType, int x1Type, int a1Type, int x2Type, int a2Type);

} // namespace Pelor::DataStorage
