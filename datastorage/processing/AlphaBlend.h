#pragma once

// Alpha blend: the union of two coverage channels, the second weighted by the
// opacity: a1 + a2 o - a1 a2 o on the unit scale, computed in single
// precision as (p + q) - p q. Samples go to the unit scale by x (1/255) or
// x (1/65535) (single-precision constants); results are stored as
// trunc(r x full + 0.5), saturating. classifyPart recognises uniform tiles
// and chooses a processing path, which travels to processPart with the call
// (one object may serve several driver runs at once). Parts that
// fit vectorKernelFits run on the kernels of simd/AlphaBlendKernels.h
// (General, FullOpacity, UniformSecond and ScaleSecond), which give the
// loops' bits (integers rounded by trunc(t + 0.5), exact halves up).

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/processing/BaseDataProcessing.h"

namespace Pelor::DataStorage {

enum class AlphaBlendPath : int {
    // store(union(b, c o)) per sample.
    General = 0,
    // The second input is uniform: w = c o once (as General weighs each
    // sample), then store(union(b, w)).
    UniformSecond = 1,
    // Opacity 1: store(union(b, c)).
    FullOpacity = 2,
    // First input uniformly 0 and second uniform: store(union(0, c o)) once
    // for the whole block.
    UniformResult = 3,
    // First input uniformly 0: store(union(0, c o)) per sample.
    ScaleSecond = 4,
};

template <int T0, int T1, int T2>
class DataProcessing_alpha_blend : public BaseDataProcessing {
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    // Opacity 1 and the General path.
    DataProcessing_alpha_blend();

    // Keeps the opacity as given and computes with it clamped to 0..1 (NaN
    // as 0).
    void setOpacity(float opacity) override;
    int argType(unsigned index) const override;
    // True at a clamped opacity of exactly 0 or 1.
    bool isTrivial() const override;
    // The result of classifyPart without its path.
    int classify(const void* u1, const void* u2) override;
    // The General path (a part that was not classified).
    void process(void* dst, const void* src1, const void* src2, const int size[2], int tileNum) override;
    int classifyPart(int count, const void* const u[], int& path) override;
    void processPart(int count, void* dst, const void* const src[], const int size[2], int tileNum,
                     int path) override;

    // The classification and the path for the two uniform-value pointers.
    int classifyPath(const void* u1, const void* u2, AlphaBlendPath& path) const;
    // One part on a path (a value outside the paths runs General).
    void processPath(void* dst, const void* src1, const void* src2, const int size[2], AlphaBlendPath path) const;

    float clampedOpacity() const { return clampedOpacity_; }

private:
    // A second-input sample weighed by the opacity, in its own type.
    ElementType_t<T2> weigh(ElementType_t<T2> x) const;

    float clampedOpacity_ = 1.0f;
};

// An alpha-blend operation (opacity 1) for the destination and the two input
// type codes (-1, -2, -3); null, with a critical message in "lib.ds", for any
// other code.
BaseDataProcessing::ptr_t createDataProcessing_alpha_blend(int dstType, int src1Type, int src2Type);

} // namespace Pelor::DataStorage
