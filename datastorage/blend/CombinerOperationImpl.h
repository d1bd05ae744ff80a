#pragma once

// The members of DataProcessing_combiner_fn and the instantiation macro, for the .cpp file of each blend family (include it
// nowhere else: every family's instances are compiled once, there).

#include "datastorage/blend/BlendFactory.h"
#include "datastorage/blend/BlendSamples.h"
#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

template <int T4>
int classifyCombiner(float clampedOpacity, const void* const u[], int count)
{
    if (clampedOpacity == 0.0f)
        return 1;
    if (u[3] && Blend::isZero<T4>(u[3]))
        return 1;
    for (int k = 0; k < count; ++k) {
        if (!u[k])
            return 0;
    }
    return -1;
}

namespace CombinerDetail {

template <class F, int T2, int T4>
concept ClassifiesItself = requires(const void* const* u) { F::template classify<T2, T4>(0.0f, u, 4); };

template <class F, int T2, int T4>
int classify(float clampedOpacity, const void* const u[], int count)
{
    if constexpr (ClassifiesItself<F, T2, T4>)
        return F::template classify<T2, T4>(clampedOpacity, u, count);
    else
        return classifyCombiner<T4>(clampedOpacity, u, count);
}

// The blend value input of the five-input form: float, rows 64 apart.
inline float blendValue(const void* x3, int y, int i)
{
    return x3 ? Blend::rowOf<ElementType::Float>(x3, y)[i] : 0.0f;
}

} // namespace CombinerDetail

template <class F, class S, int T0, int T1, int T2, int T3, int T4, int... TX>
int DataProcessing_combiner_fn<F, S, T0, T1, T2, T3, T4, TX...>::argType(unsigned index) const
{
    return argTypeAt<T0, T1, T2, T3, T4, TX...>(index);
}

template <class F, class S, int T0, int T1, int T2, int T3, int T4, int... TX>
int DataProcessing_combiner_fn<F, S, T0, T1, T2, T3, T4, TX...>::classify(const void* x1, const void* a1,
                                                                         const void* x2, const void* a2)
{
    if constexpr (kInputs != 4) {
        return BaseDataProcessing::classify(x1, a1, x2, a2);
    } else {
        const void* const u[4] = {x1, a1, x2, a2};
        return CombinerDetail::classify<F, T2, T4>(clampedOpacity_, u, 4);
    }
}

template <class F, class S, int T0, int T1, int T2, int T3, int T4, int... TX>
int DataProcessing_combiner_fn<F, S, T0, T1, T2, T3, T4, TX...>::classify(const void* x1, const void* a1,
                                                                         const void* x2, const void* a2,
                                                                         const void* x3)
{
    if constexpr (kInputs != 5) {
        return BaseDataProcessing::classify(x1, a1, x2, a2, x3);
    } else {
        const void* const u[5] = {x1, a1, x2, a2, x3};
        return CombinerDetail::classify<F, T2, T4>(clampedOpacity_, u, 5);
    }
}

template <class F, class S, int T0, int T1, int T2, int T3, int T4, int... TX>
void DataProcessing_combiner_fn<F, S, T0, T1, T2, T3, T4, TX...>::process(void* dst, const void* x1,
                                                                         const void* a1, const void* x2,
                                                                         const void* a2, const int size[2], int)
{
    if constexpr (kInputs == 4)
        run(dst, x1, a1, x2, a2, nullptr, size);
}

template <class F, class S, int T0, int T1, int T2, int T3, int T4, int... TX>
void DataProcessing_combiner_fn<F, S, T0, T1, T2, T3, T4, TX...>::process(void* dst, const void* x1,
                                                                         const void* a1, const void* x2,
                                                                         const void* a2, const void* x3,
                                                                         const int size[2], int)
{
    if constexpr (kInputs == 5)
        run(dst, x1, a1, x2, a2, x3, size);
}

template <class F, class S, int T0, int T1, int T2, int T3, int T4, int... TX>
void DataProcessing_combiner_fn<F, S, T0, T1, T2, T3, T4, TX...>::run(void* dst, const void* x1, const void* a1,
                                                                     const void* x2, const void* a2,
                                                                     const void* x3, const int size[2]) const
{
    if constexpr (S::kHasKernels && kInputs == 4) {
        if (vectorKernelFits(size)) {
            S::template apply<T0, T1, T2, T3, T4>(size, inverted, dst, x1, a1, x2, clampedOpacity_, a2);
            return;
        }
    }
    // Four loops, chosen once per call, keep both tests out of the elements;
    // at opacity 1 the product with the opacity is exact, so leaving it out
    // changes no value.
    const bool unitOpacity = clampedOpacity_ == 1.0f;
    if (inverted) {
        if (unitOpacity)
            rows<true, true>(dst, x1, a1, x2, a2, x3, size);
        else
            rows<true, false>(dst, x1, a1, x2, a2, x3, size);
    } else {
        if (unitOpacity)
            rows<false, true>(dst, x1, a1, x2, a2, x3, size);
        else
            rows<false, false>(dst, x1, a1, x2, a2, x3, size);
    }
}

template <class F, class S, int T0, int T1, int T2, int T3, int T4, int... TX>
template <bool Inverted, bool UnitOpacity>
void DataProcessing_combiner_fn<F, S, T0, T1, T2, T3, T4, TX...>::rows(void* dst, const void* x1, const void* a1,
                                                                      const void* x2, const void* a2,
                                                                      const void* x3, const int size[2]) const
{
    using namespace Blend;
    const float opacity = clampedOpacity_;
    const int w = size[0];
    const int h = size[1];
    for (int y = 0; y < h; ++y) {
        Sample<T0>* d = rowOf<T0>(dst, y);
        const Sample<T1>* r1 = rowOf<T1>(x1, y);
        const Sample<T2>* q1 = rowOf<T2>(a1, y);
        const Sample<T3>* r2 = rowOf<T3>(x2, y);
        const Sample<T4>* q2 = rowOf<T4>(a2, y);
        for (int i = 0; i < w; ++i) {
            const float A1 = unitSample<T2>(q1[i]);
            float A2 = unitSample<T4>(q2[i]);
            if constexpr (!UnitOpacity)
                A2 = A2 * opacity + 0.0f;
            const float M = A1 * A2 + 0.0f;
            const float A = (A1 + A2) - M;
            if (A == 0.0f) {
                d[i] = keptBackdrop<T0, T1, Inverted>(r1[i]);
                continue;
            }
            CombinerElement e;
            e.c1 = unitColour<T1, Inverted>(r1[i]);
            e.c2 = unitColour<T3, Inverted>(r2[i]);
            e.a1 = A1;
            e.a2 = A2;
            e.m = M;
            if constexpr (kInputs == 5)
                e.x3 = CombinerDetail::blendValue(x3, y, i);
            else
                e.x3 = 0.0f;
            const float n = F::numerator(e);
            if (n >= A)
                d[i] = fullResult<T0, Inverted>();
            else
                d[i] = storeResult<T0, Inverted>(n / A + 0.0f);
        }
    }
}

} // namespace Pelor::DataStorage

// Explicit instances of the frame for a mode's policy F and vector functor S:
// all 81 four-input type combinations (x1 and a1 of one type). A family that
// wants its instances spread over several files for a faster parallel build
// uses PELOR_COMBINER_T1(F, S, T0) per result type (27 instances each).
#define PELOR_COMBINER_T4(F, S, T0, T1, T3)                              \
    template class DataProcessing_combiner_fn<F, S, T0, T1, T1, T3, -1>; \
    template class DataProcessing_combiner_fn<F, S, T0, T1, T1, T3, -2>; \
    template class DataProcessing_combiner_fn<F, S, T0, T1, T1, T3, -3>;
#define PELOR_COMBINER_T3(F, S, T0, T1)  \
    PELOR_COMBINER_T4(F, S, T0, T1, -1) \
    PELOR_COMBINER_T4(F, S, T0, T1, -2) \
    PELOR_COMBINER_T4(F, S, T0, T1, -3)
#define PELOR_COMBINER_T1(F, S, T0)  \
    PELOR_COMBINER_T3(F, S, T0, -1) \
    PELOR_COMBINER_T3(F, S, T0, -2) \
    PELOR_COMBINER_T3(F, S, T0, -3)
#define PELOR_INSTANTIATE_COMBINER(F, S) \
    PELOR_COMBINER_T1(F, S, -1)          \
    PELOR_COMBINER_T1(F, S, -2)          \
    PELOR_COMBINER_T1(F, S, -3)
