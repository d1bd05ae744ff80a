#pragma once

// The members of DataProcessing_combiner_fn and the instantiation macro, for the .cpp file of each blend family (include it
// nowhere else: every family's instances are compiled once, there).

#include "datastorage/blend/BlendFactory.h"
#include "datastorage/blend/BlendSamples.h"
#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

#include <iterator>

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
// result differs. The passes stay out of line, each compiled once per sample
// type for the mixed frame's choice at run time.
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

template <class F, class S, int T, int... TX>
int CombinerUniform<F, S, T, TX...>::classifyInputs(const void* const u[], int count) const
{
    return CombinerDetail::classify<F, T, T>(clampedOpacity_, u, count);
}

template <class F, class S, int T, int... TX>
void CombinerUniform<F, S, T, TX...>::run(void* dst, const void* x1, const void* a1, const void* x2,
                                          const void* a2, const void* x3, const int size[2]) const
{
    if constexpr (S::kHasKernels && kInputs == 4) {
        if (vectorKernelFits(size)) {
            S::template apply<T, T, T, T, T>(size, inverted, dst, x1, a1, x2, clampedOpacity_, a2);
            return;
        }
    }
    // At opacity 1 the product with the opacity is exact, so leaving it out
    // changes no value.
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
}

template <class F, class S, int T, int... TX>
template <bool Inverted, bool UnitOpacity>
void CombinerUniform<F, S, T, TX...>::fusedRows(void* dst, const void* x1, const void* a1, const void* x2,
                                                const void* a2, const void* x3, const int size[2]) const
{
    using namespace Blend;
    const float opacity = clampedOpacity_;
    const int w = size[0];
    const int h = size[1];
    for (int y = 0; y < h; ++y) {
        Sample<T>* d = rowOf<T>(dst, y);
        const Sample<T>* r1 = rowOf<T>(x1, y);
        const Sample<T>* q1 = rowOf<T>(a1, y);
        const Sample<T>* r2 = rowOf<T>(x2, y);
        const Sample<T>* q2 = rowOf<T>(a2, y);
        for (int i = 0; i < w; ++i) {
            const float A1 = unitSample<T>(q1[i]);
            float A2 = unitSample<T>(q2[i]);
            if constexpr (!UnitOpacity)
                A2 = A2 * opacity + 0.0f;
            const float M = A1 * A2 + 0.0f;
            const float A = (A1 + A2) - M;
            if (A == 0.0f) {
                d[i] = keptBackdrop<T, T, Inverted>(r1[i]);
                continue;
            }
            CombinerElement e;
            e.c1 = unitColour<T, Inverted>(r1[i]);
            e.c2 = unitColour<T, Inverted>(r2[i]);
            e.a1 = A1;
            e.a2 = A2;
            e.m = M;
            if constexpr (kInputs == 5)
                e.x3 = x3 ? Blend::rowOf<ElementType::Float>(x3, y)[i] : 0.0f;
            else
                e.x3 = 0.0f;
            const float n = F::numerator(e);
            if (n >= A)
                d[i] = fullResult<T, Inverted>();
            else
                d[i] = storeResult<T, Inverted>(n / A + 0.0f);
        }
    }
}

namespace CombinerDetail {

// fn.template operator()<T>() for the sample type of code (a frame's codes
// are always one of the three).
template <class Fn>
decltype(auto) withSampleType(int code, Fn&& fn)
{
    switch (code) {
    case ElementType::UInt8:
        return fn.template operator()<ElementType::UInt8>();
    case ElementType::UInt16:
        return fn.template operator()<ElementType::UInt16>();
    default:
        return fn.template operator()<ElementType::Float>();
    }
}

// Row y of a tile part of the code's samples, rows 64 elements apart.
inline const void* rowAt(const void* p, int code, int y)
{
    return withSampleType(code, [&]<int T>() -> const void* { return Blend::rowOf<T>(p, y); });
}

template <bool Inverted>
void unitRunAt(int code, const void* row, int x, int n, float* out)
{
    withSampleType(code, [&]<int T>() { unitRow<T, Inverted>(static_cast<const Blend::Sample<T>*>(row) + x, n, out); });
}

} // namespace CombinerDetail

template <class F, class S, int... TX>
int CombinerMixed<F, S, TX...>::classifyInputs(const void* const u[], int count) const
{
    return CombinerDetail::withSampleType(t1_, [&]<int T2>() {
        return CombinerDetail::withSampleType(
            t4_, [&]<int T4>() { return CombinerDetail::classify<F, T2, T4>(clampedOpacity_, u, count); });
    });
}

template <class F, class S, int... TX>
void CombinerMixed<F, S, TX...>::run(void* dst, const void* x1, const void* a1, const void* x2, const void* a2,
                                      const void* x3, const int size[2]) const
{
    using CombinerDetail::withSampleType;
    if constexpr (S::kHasKernels && kInputs == 4) {
        if (vectorKernelFits(size)) {
            const float opacity = clampedOpacity_;
            const bool inv = inverted;
            withSampleType(t0_, [&]<int T0>() {
                withSampleType(t1_, [&]<int T1>() {
                    withSampleType(t3_, [&]<int T3>() {
                        withSampleType(t4_, [&]<int T4>() {
                            S::template apply<T0, T1, T1, T3, T4>(size, inv, dst, x1, a1, x2, opacity, a2);
                        });
                    });
                });
            });
            return;
        }
    }
    if (inverted)
        rows<true>(dst, x1, a1, x2, a2, x3, size);
    else
        rows<false>(dst, x1, a1, x2, a2, x3, size);
}

template <class F, class S, int... TX>
template <bool Inverted>
void CombinerMixed<F, S, TX...>::rows(void* dst, const void* x1, const void* a1, const void* x2, const void* a2,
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
        void* d = const_cast<void*>(rowAt(dst, t0_, y));
        const void* r1 = rowAt(x1, t1_, y);
        const void* q1 = rowAt(a1, t1_, y);
        const void* r2 = rowAt(x2, t3_, y);
        const void* q2 = rowAt(a2, t4_, y);
        const float* blendValues = nullptr;
        if constexpr (kInputs == 5)
            blendValues = x3 ? Blend::rowOf<ElementType::Float>(x3, y) : nullptr;
        // A part one row high may be wider than the rows' spacing.
        for (int x = 0; x < w; x += kRowWidth) {
            const int n = w - x < kRowWidth ? w - x : kRowWidth;
            unitRunAt<false>(t1_, q1, x, n, A1);
            unitRunAt<false>(t4_, q2, x, n, A2);
            unitRunAt<Inverted>(t1_, r1, x, n, C1);
            unitRunAt<Inverted>(t3_, r2, x, n, C2);
            const float* x3Run = blendValues ? blendValues + x : nullptr;
            if (unitOpacity)
                modeRow<F, true>(A1, A2, C1, C2, x3Run, opacity, n, Q, form);
            else
                modeRow<F, false>(A1, A2, C1, C2, x3Run, opacity, n, Q, form);
            withSampleType(t0_, [&]<int T0>() {
                withSampleType(t1_, [&]<int T1>() {
                    storeRow<T0, T1, Inverted>(static_cast<Blend::Sample<T0>*>(d) + x,
                                               static_cast<const Blend::Sample<T1>*>(r1) + x, n, Q, form);
                });
            });
        }
    }
}

} // namespace Pelor::DataStorage

// Explicit instances of the frame for a mode's policy F and vector functor S:
// the two frames and all 81 four-input type combinations (x1 and a1 of one
// type). A family that wants its instances spread over several files uses
// PELOR_COMBINER_T1(F, S, T0) per result type (27 instances each) and
// PELOR_COMBINER_FRAMES(F, S) in one of them.
#define PELOR_COMBINER_FRAMES(F, S)                 \
    template class CombinerUniform<F, S, -1>;       \
    template class CombinerUniform<F, S, -2>;       \
    template class CombinerUniform<F, S, -3>;       \
    template class CombinerMixed<F, S>;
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
    PELOR_COMBINER_FRAMES(F, S)          \
    PELOR_COMBINER_T1(F, S, -1)          \
    PELOR_COMBINER_T1(F, S, -2)          \
    PELOR_COMBINER_T1(F, S, -3)
