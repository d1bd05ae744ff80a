#pragma once

// The frame of the separable blend modes of the layer combiner: one operation
// template, DataProcessing_combiner_fn<F, S, T0, T1, T2, T3, T4>, composites
// one colour channel of a source (x2 with alpha a2, the alpha weighed by the
// opacity) over a backdrop (x1 with alpha a1) and writes the un-premultiplied
// result colour; the alpha is composited elsewhere. T0 is the result type,
// T1 x1 and a1 (always equal), T3 x2, T4 a2, each -1 uint8, -2 uint16 or -3
// float: 81 classes per mode, whose members come from one of two frames
// (CombinerUniform when all five codes agree, else CombinerMixed, which reads
// the codes as values). Both take the drivers' calls through their common
// base CombinerOperation and supply only the classification and the rows of
// a part (classifyInputs, run). A sixth code (always -3) gives the
// five-input form, whose fifth input x3 is a precomputed float blend value.
//
// Per element, in single precision, in this order:
//   A1 = unit(a1); A2 = unit(a2) x opacity + 0 (the product left out at
//   opacity 1); M = A1 x A2 + 0; A = (A1 + A2) - M
//   A == 0 (-0 counts, NaN not): the kept backdrop (blend/BlendSamples.h)
//   c1, c2 = the unit colours, complemented first when `inverted`
//   N = F::numerator(element); N >= A: full scale; else q = N / A + 0
//   stored by storeUnit (saturating, NaN as 0, float capped to 0..1), and
//   complemented in the result type when `inverted`
// The + 0 terms only turn -0 into +0; no result depends on them.
//
// How a mode plugs in:
//   1. Its function policy F, a struct with
//        static float numerator(const CombinerElement& e);
//      most modes return separableNumerator(e, w) with their overlap term w
//      (A1 A2 B(c1, c2) in the mode's operation order); a mode whose
//      numerator has an order of its own computes it whole (difference,
//      exclusion).
//      Optionally F may replace the classification with
//        template <int T2, int T4> static int classify(float opacity, const void* const u[], int count);
//   2. Its vector functor S in datastorage/simd/BlendKernels.h (Simd::VoidFn
//      when it has no kernels); the frame calls S::apply only behind
//      vectorKernelFits.
//   3. Its class template, deriving with nothing added:
//        template <int T0, int T1, int T2, int T3, int T4>
//        class DataProcessing_xxx : public DataProcessing_combiner_fn<internalFuncXxx, Simd::XxxFn, T0, T1, T2,
//                                                                     T3, T4> {};
//      and its factory, declared beside it and defined in the family's .cpp
//      as createCombinerOperation<DataProcessing_xxx>(...).
//   4. The family's .cpp includes CombinerOperationImpl.h and instantiates
//      the frame with PELOR_INSTANTIATE_COMBINER(internalFuncXxx, Simd::XxxFn).
//
// The object is only read while a driver runs it: classify and process keep
// nothing between calls, so one configured operation serves any number of
// tile parts on any number of threads at once. The creator sets the opacity
// and `inverted` before the run.

#include "datastorage/processing/BaseDataProcessing.h"

#include <bit>
#include <cstdint>

namespace Pelor::DataStorage {

// One element as a mode's policy sees it: the unit colours (complemented when
// inverted), the alphas (A2 with the opacity), their product M as the union
// alpha used it, and the precomputed blend value of the five-input form (0 in
// the four-input form).
struct CombinerElement {
    float c1;
    float c2;
    float a1;
    float a2;
    float m;
    float x3;
};

// (X1 (1 - A2) + X2 (1 - A1)) + w with X1 = c1 A1 and X2 = c2 A2: the part of
// the backdrop the source leaves uncovered, the part of the source over no
// backdrop, then the mode's overlap term w, in that order.
inline float separableNumerator(const CombinerElement& e, float w)
{
    const float t1 = (e.c1 * e.a1) * (1.0f - e.a2);
    const float t2 = (e.c2 * e.a2) * (1.0f - e.a1);
    return (t1 + t2) + w;
}

// a where take is true, else b, chosen by a bit mask rather than a branch:
// for terms whose form depends on the colours, a branch would be
// mispredicted on every other element of a photograph.
inline float selectForm(bool take, float a, float b)
{
    const uint32_t mask = 0u - uint32_t(take);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & mask) | (std::bit_cast<uint32_t>(b) & ~mask));
}

// What every combiner operation shares beyond its types: the inverted flag,
// the clamped opacity, the codes of its inputs and the entry points of the
// drivers, which hand a part of the operation's own input count to the
// frame's classifyInputs and run (the other count: the defaults).
class CombinerOperation : public BaseDataProcessing {
public:
    // Colours are complemented before blending and the result after it (the
    // layer combiner sets it for CMYK backdrops). Written before a run.
    bool inverted = false;

    // Keeps the value given (BaseDataProcessing::opacity) and computes with
    // it clamped to 0..1, NaN as 0.
    void setOpacity(float opacity) override;
    // True at a clamped opacity of 0: every part is the backdrop.
    bool isTrivial() const override;

    float clampedOpacity() const { return clampedOpacity_; }

    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    // The result, x1, a1, x2, a2 and (five inputs) x3 codes; 0 past them.
    int argType(unsigned index) const override;
    int classify(const void* x1, const void* a1, const void* x2, const void* a2) override;
    int classify(const void* x1, const void* a1, const void* x2, const void* a2, const void* x3) override;
    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const int size[2],
                 int tileNum) override;
    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const void* x3,
                 const int size[2], int tileNum) override;

protected:
    // Opacity 1, not inverted; inputs 4 or 5; the result, x1 (and a1), x2
    // and a2 codes (x3, the blend value, is always float).
    CombinerOperation(int inputs, int t0, int t1, int t3, int t4);

    // The classification of a part, u[k] input k's value when its tile is
    // uniform, else null; count is the operation's input count.
    virtual int classifyInputs(const void* const u[], int count) const = 0;
    // The results of a part; x3 is null in the four-input form.
    virtual void run(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const void* x3,
                     const int size[2]) const = 0;

    float clampedOpacity_ = 1.0f;
    int inputs_;
    int t0_;
    int t1_;
    int t3_;
    int t4_;
};

// The classification shared by the combiner modes, in this order: opacity 0
// gives the backdrop (1); a uniform a2 of zero gives the backdrop (1); all
// inputs uniform give one computed value (-1); otherwise the part is
// computed (0). Only a2's value is read; count is 4 or 5 and u[3] is a2.
template <int T4>
int classifyCombiner(float clampedOpacity, const void* const u[], int count);

// The frame of the parts whose inputs and result share one sample type T
// (what a document's layers have): one fused loop per element.
template <class F, class S, int T, int... TX>
class CombinerUniform : public CombinerOperation {
public:
    static constexpr int kInputs = 4 + int(sizeof...(TX));

protected:
    // The codes are all T.
    CombinerUniform(int t0, int t1, int t3, int t4) : CombinerOperation(kInputs, t0, t1, t3, t4) {}

    int classifyInputs(const void* const u[], int count) const override;
    void run(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const void* x3,
             const int size[2]) const override;

private:
    template <bool Inverted, bool UnitOpacity>
    void fusedRows(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const void* x3,
                   const int size[2]) const;
};

// The frame of the other 78 type combinations: one set of members per mode,
// with the codes (CombinerOperation's) as values. Its rows run in three passes over runs of up to
// 64 elements (the inputs as unit floats, the mode's arithmetic, the results
// in the result type), each pass chosen by the codes. As members of a class
// per combination, the same passes took most of the library's build time for
// no speed: they run the same code either way.
template <class F, class S, int... TX>
class CombinerMixed : public CombinerOperation {
public:
    static constexpr int kInputs = 4 + int(sizeof...(TX));

protected:
    // The result, x1 (and a1), x2 and a2 codes.
    CombinerMixed(int t0, int t1, int t3, int t4) : CombinerOperation(kInputs, t0, t1, t3, t4) {}

    int classifyInputs(const void* const u[], int count) const override;
    void run(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const void* x3,
             const int size[2]) const override;

private:
    template <bool Inverted>
    void rows(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const void* x3,
              const int size[2]) const;
};

namespace CombinerDetail {

template <class F, class S, int T0, int T1, int T3, int T4, int... TX>
struct FrameOf {
    using type = CombinerMixed<F, S, TX...>;
};

template <class F, class S, int T, int... TX>
struct FrameOf<F, S, T, T, T, T, TX...> {
    using type = CombinerUniform<F, S, T, TX...>;
};

} // namespace CombinerDetail

// The operation of one type combination: its own class, whose members are
// those of its frame.
template <class F, class S, int T0, int T1, int T2, int T3, int T4, int... TX>
class DataProcessing_combiner_fn : public CombinerDetail::FrameOf<F, S, T0, T1, T3, T4, TX...>::type {
    static_assert(sizeof...(TX) <= 1, "the five-input form has one blend-value input");
    static_assert(T1 == T2, "x1 and a1 share a type");
    static_assert(((TX == -3) && ...), "the blend value is float");
    using Frame = typename CombinerDetail::FrameOf<F, S, T0, T1, T3, T4, TX...>::type;

public:
    DataProcessing_combiner_fn() : Frame(T0, T1, T3, T4) {}
};

// The fatal check of every blend factory: x1 and a1 must share a type, else
// std::logic_error "Assert x1 channelType same as a1 channelType".
void requireBackdropTypes(int x1Type, int a1Type);

} // namespace Pelor::DataStorage
