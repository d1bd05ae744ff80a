/*
 * Mixes two blocks of samples by a weight, the mask times the opacity. classify looks at the
 * uniform inputs, answers with a shortcut where one holds, and otherwise leaves in mode_ the form
 * of weight that process is to use. process takes that mode once and falls back to General, so the
 * two must be called in turn for the same block. The opacity is held converted to the weight
 * domain, and setOpacity keeps it in step with opacity_.
 */
#pragma once

// The members of DataProcessing_ipol3, for the files that instantiate it.

#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/simd/Ipol3Kernels.h"

namespace Pelor::DataStorage {

template <int T0, int T1, int T2, int T3>
DataProcessing_ipol3<T0, T1, T2, T3>::DataProcessing_ipol3() : domainOpacity_(ElementOf<WeightDomain>::full)
{
    opacity_ = 1.0f;
}

template <int T0, int T1, int T2, int T3>
void DataProcessing_ipol3<T0, T1, T2, T3>::setOpacity(float opacity)
{
    opacity_ = opacity;
    domainOpacity_ = Pelor::DataStorage::domainOpacity<WeightDomain>(opacity);
}

template <int T0, int T1, int T2, int T3>
int DataProcessing_ipol3<T0, T1, T2, T3>::argType(unsigned index) const
{
    return argTypeAt<T0, T1, T2, T3>(index);
}

template <int T0, int T1, int T2, int T3>
bool DataProcessing_ipol3<T0, T1, T2, T3>::isTrivial() const
{
    // Judged on the converted opacity, so a value that becomes 0 or full in the weight domain
    // counts too.
    return isZeroSample<WeightDomain>(domainOpacity_) || isFullSample<WeightDomain>(domainOpacity_);
}

template <int T0, int T1, int T2, int T3>
int DataProcessing_ipol3<T0, T1, T2, T3>::classify(const void* ua, const void* ub, const void* um)
{
    const Opacity o = domainOpacity_;
    if (isZeroSample<WeightDomain>(o))
        return 1;
    const bool fullOpacity = isFullSample<WeightDomain>(o);
    // A null um means the mask varies. Only at full opacity is the mask itself the weight;
    // otherwise process must multiply each sample by the opacity.
    if (!um) {
        mode_ = fullOpacity ? Ipol3Mode::MaskOnly : Ipol3Mode::General;
        return 0;
    }
    const ElementType_t<T3> m = *static_cast<const ElementType_t<T3>*>(um);
    if (isZeroSample<T3>(m))
        return 1;
    // A full mask under partial opacity still mixes, so both must be full before input b is the
    // answer.
    if (isFullSample<T3>(m) && fullOpacity)
        return 2;
    mode_ = Ipol3Mode::ConstantWeight;
    return ua && ub ? -1 : 0;
}

namespace Ipol3Detail {

// Runs f(a, b, m) -> T0 sample over a block whose rows lie 64 samples apart.
template <int T0, int T1, int T2, int T3, class F>
inline void forEachSample(void* dst, const void* a, const void* b, const void* mask, const int size[2], F f)
{
    for (int y = 0; y < size[1]; ++y) {
        // Counted in samples, not bytes: row 2 starts at sample 128 for every type. A width above
        // 64 would run into the next row.
        const size_t row = size_t(y) * 64;
        auto* d = static_cast<ElementType_t<T0>*>(dst) + row;
        const auto* pa = static_cast<const ElementType_t<T1>*>(a) + row;
        const auto* pb = static_cast<const ElementType_t<T2>*>(b) + row;
        const auto* pm = static_cast<const ElementType_t<T3>*>(mask) + row;
        for (int x = 0; x < size[0]; ++x)
            d[x] = f(pa[x], pb[x], pm[x]);
    }
}

} // namespace Ipol3Detail

template <int T0, int T1, int T2, int T3>
void DataProcessing_ipol3<T0, T1, T2, T3>::process(void* dst, const void* a, const void* b, const void* mask,
                                                   const int size[2], int)
{
    constexpr int I = InputDomain;
    constexpr int W = WeightDomain;
    using A = ElementType_t<T1>;
    using B = ElementType_t<T2>;
    using M = ElementType_t<T3>;
    // The form the kernels take the weight and the opacity in: W's scale.
    using Scalar = Simd::Ipol3Fn::Scalar<T1, T2, T3>;

    // Taken and reset before the empty-size return, so a mode never outlives its block. General
    // holds for any mask and opacity.
    const Ipol3Mode mode = mode_;
    mode_ = Ipol3Mode::General;
    if (size[0] <= 0 || size[1] <= 0)
        return;
    const Opacity o = domainOpacity_;

    switch (mode) {
    case Ipol3Mode::MaskOnly:
        if (vectorKernelFits(size)) {
            Simd::Ipol3Fn::applyMask<T0, T1, T2, T3>(size, dst, a, b, mask);
            break;
        }
        Ipol3Detail::forEachSample<T0, T1, T2, T3>(dst, a, b, mask, size, [](A va, B vb, M vm) {
            const ElementType_t<I> w = convertSample<I, T3>(vm);
            return convertSample<T0, I>(domainIpol<I>(convertSample<I, T1>(va), convertSample<I, T2>(vb), w));
        });
        break;
    case Ipol3Mode::ConstantWeight: {
        // One sample stands for the whole mask, which classify found uniform. The loop below still
        // reads the mask at every position, so it must point to a full block.
        const M m0 = *static_cast<const M*>(mask);
        const Opacity weight = domainMul<W>(o, convertSample<W, T3>(m0));
        if (vectorKernelFits(size)) {
            Simd::Ipol3Fn::applyConst<T0, T1, T2, T3>(size, Scalar(weight), dst, a, b);
            break;
        }
        const ElementType_t<I> w = convertSample<I, W>(weight);
        Ipol3Detail::forEachSample<T0, T1, T2, T3>(dst, a, b, mask, size, [w](A va, B vb, M) {
            return convertSample<T0, I>(domainIpol<I>(convertSample<I, T1>(va), convertSample<I, T2>(vb), w));
        });
        break;
    }
    default:
        if (vectorKernelFits(size)) {
            Simd::Ipol3Fn::applyMaskOpacity<T0, T1, T2, T3>(size, Scalar(o), dst, a, b, mask);
            break;
        }
        // The weight changes per sample here, and the mix runs in W, where the two loops above mix
        // in I.
        Ipol3Detail::forEachSample<T0, T1, T2, T3>(dst, a, b, mask, size, [o](A va, B vb, M vm) {
            const Opacity w = domainMul<W>(o, convertSample<W, T3>(vm));
            return convertSample<T0, W>(domainIpol<W>(convertSample<W, T1>(va), convertSample<W, T2>(vb), w));
        });
        break;
    }
}

} // namespace Pelor::DataStorage
