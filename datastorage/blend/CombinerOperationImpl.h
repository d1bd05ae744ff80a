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

// The scalar rows. A part whose inputs and result share one sample type (what
// a document's layers have) runs one fused loop per element; the other 78
// type combinations run three passes over each run of up to 64 elements of a
// row: the inputs as unit floats, the mode's arithmetic in single precision,
// the results in the result type. Only the first and last passes depend on
// the sample types, so a mode compiles its arithmetic twice (with and without
// the opacity product) instead of once per type combination. Every element
// goes through the same operations in the same order either way, and the
// float runs between the passes hold exact single-precision values, so no
// result differs. The passes stay out of line: inlined, each instance would
// compile them again.
constexpr int kRowWidth = 64;

// What the mode pass leaves for an element.
enum RowForm : uint8_t {
    kComputedForm = 0, // q holds the quotient N / A + 0
    kKeptBackdropForm, // union alpha 0: the backdrop is kept
    kFullScaleForm,    // N >= A: full scale
};

// n samples as unit floats, complemented first when Inverted.
template <int T, bool Inverted>
[[gnu::noinline]] void unitRow(const Blend::Sample<T>* r, int n, float* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = Blend::unitColour<T, Inverted>(r[i]);
}

// The mode's arithmetic over n elements of unit floats; x3 holds the blend
// values of the five-input form, or is null (0).
template <class F, bool UnitOpacity>
[[gnu::noinline]] void modeRow(const float* a1, const float* a2, const float* c1, const float* c2, const float* x3,
                               float opacity, int n, float* q, uint8_t* form)
{
    for (int i = 0; i < n; ++i) {
        const float A1 = a1[i];
        float A2 = a2[i];
        if constexpr (!UnitOpacity)
            A2 = A2 * opacity + 0.0f;
        const float M = A1 * A2 + 0.0f;
        const float A = (A1 + A2) - M;
        if (A == 0.0f) {
            form[i] = kKeptBackdropForm;
            continue;
        }
        CombinerElement e;
        e.c1 = c1[i];
        e.c2 = c2[i];
        e.a1 = A1;
        e.a2 = A2;
        e.m = M;
        e.x3 = x3 ? x3[i] : 0.0f;
        const float n = F::numerator(e);
        if (n >= A) {
            form[i] = kFullScaleForm;
        } else {
            form[i] = kComputedForm;
            q[i] = n / A + 0.0f;
        }
    }
}

// n results in the result type (x1 for the kept backdrop).
template <int T0, int T1, bool Inverted>
[[gnu::noinline]] void storeRow(Blend::Sample<T0>* d, const Blend::Sample<T1>* r1, int n, const float* q,
                                const uint8_t* form)
{
    using namespace Blend;
    for (int i = 0; i < n; ++i) {
        if (form[i] == kComputedForm)
            d[i] = storeResult<T0, Inverted>(q[i]);
        else if (form[i] == kFullScaleForm)
            d[i] = fullResult<T0, Inverted>();
        else
            d[i] = keptBackdrop<T0, T1, Inverted>(r1[i]);
    }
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
    if constexpr (kUniformTypes) {
        // At opacity 1 the product with the opacity is exact, so leaving it
        // out changes no value.
        const bool unitOpacity = clampedOpacity_ == 1.0f;
        if (inverted) {
            if (unitOpacity)
                fusedRows<true, true>(dst, x1, a1, x2, a2, x3, size);
            else
                fusedRows<true, false>(dst, x1, a1, x2, a2, x3, size);
        } else {
            if (unitOpacity)
                fusedRows<false, true>(dst, x1, a1, x2, a2, x3, size);
            else
                fusedRows<false, false>(dst, x1, a1, x2, a2, x3, size);
        }
    } else {
        if (inverted)
            rows<true>(dst, x1, a1, x2, a2, x3, size);
        else
            rows<false>(dst, x1, a1, x2, a2, x3, size);
    }
}

template <class F, class S, int T0, int T1, int T2, int T3, int T4, int... TX>
template <bool Inverted>
void DataProcessing_combiner_fn<F, S, T0, T1, T2, T3, T4, TX...>::rows(void* dst, const void* x1, const void* a1,
                                                                      const void* x2, const void* a2,
                                                                      const void* x3, const int size[2]) const
{
    using namespace CombinerDetail;
    const float opacity = clampedOpacity_;
    const bool unitOpacity = opacity == 1.0f;
    const int w = size[0];
    const int h = size[1];
    float A1[kRowWidth], A2[kRowWidth], C1[kRowWidth], C2[kRowWidth], Q[kRowWidth];
    uint8_t form[kRowWidth];
    for (int y = 0; y < h; ++y) {
        Blend::Sample<T0>* d = Blend::rowOf<T0>(dst, y);
        const Blend::Sample<T1>* r1 = Blend::rowOf<T1>(x1, y);
        const Blend::Sample<T2>* q1 = Blend::rowOf<T2>(a1, y);
        const Blend::Sample<T3>* r2 = Blend::rowOf<T3>(x2, y);
        const Blend::Sample<T4>* q2 = Blend::rowOf<T4>(a2, y);
        const float* blendValues = nullptr;
        if constexpr (kInputs == 5)
            blendValues = x3 ? Blend::rowOf<ElementType::Float>(x3, y) : nullptr;
        // A part one row high may be wider than the rows' spacing.
        for (int x = 0; x < w; x += kRowWidth) {
            const int n = w - x < kRowWidth ? w - x : kRowWidth;
            unitRow<T2, false>(q1 + x, n, A1);
            unitRow<T4, false>(q2 + x, n, A2);
            unitRow<T1, Inverted>(r1 + x, n, C1);
            unitRow<T3, Inverted>(r2 + x, n, C2);
            const float* x3Run = blendValues ? blendValues + x : nullptr;
            if (unitOpacity)
                modeRow<F, true>(A1, A2, C1, C2, x3Run, opacity, n, Q, form);
            else
                modeRow<F, false>(A1, A2, C1, C2, x3Run, opacity, n, Q, form);
            storeRow<T0, T1, Inverted>(d + x, r1 + x, n, Q, form);
        }
    }
}

template <class F, class S, int T0, int T1, int T2, int T3, int T4, int... TX>
template <bool Inverted, bool UnitOpacity>
void DataProcessing_combiner_fn<F, S, T0, T1, T2, T3, T4, TX...>::fusedRows(void* dst, const void* x1, const void* a1,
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
                e.x3 = x3 ? Blend::rowOf<ElementType::Float>(x3, y)[i] : 0.0f;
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
