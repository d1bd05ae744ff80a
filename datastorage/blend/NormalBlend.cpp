// The 81 instances of the normal blend, its paths and its factory.

#include "datastorage/blend/NormalBlend.h"

#include "datastorage/blend/BlendFactory.h"
#include "datastorage/blend/BlendSamples.h"
#include "datastorage/simd/NormalBlendKernels.h"

namespace Pelor::DataStorage {

namespace {

using namespace Blend;

// A value of a working type stored as a result sample.
template <int T0, int W>
inline Sample<T0> storeWorking(Sample<W> v)
{
    if constexpr (W == ElementType::Float)
        return storeUnit<T0>(v);
    else
        return convertSample<T0, W>(v);
}

// The vector kernel of the normal blend, named through a template argument so
// that it is looked up only where a kernel set exists; false when the path
// has no kernel.
template <class Kernels, int T0, int T1, int T2, int T3, int T4, class... Args>
inline bool applyKernel(Args... args)
{
    return Kernels::template apply<T0, T1, T2, T3, T4>(args...);
}

// Compositing paths 0 to 2 over a part: the source weight is a2 times
// `weight` (path 0), `weight` itself (path 1) or a2 (path 2).
template <int T0, int T1, int T2, int T3, int T4, BlendPath Path>
void compositeRows(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const int size[2],
                   float weight)
{
    const int w = size[0];
    for (int y = 0; y < size[1]; ++y) {
        Sample<T0>* d = rowOf<T0>(dst, y);
        const Sample<T1>* r1 = rowOf<T1>(x1, y);
        const Sample<T2>* q1 = rowOf<T2>(a1, y);
        const Sample<T3>* r2 = rowOf<T3>(x2, y);
        const Sample<T4>* q2 = rowOf<T4>(a2, y);
        for (int i = 0; i < w; ++i) {
            const float x1f = unitSample<T1>(r1[i]);
            const float a1f = unitSample<T2>(q1[i]);
            float s;
            if constexpr (Path == BlendPath::Opacity)
                s = unitSample<T4>(q2[i]) * weight + 0.0f;
            else if constexpr (Path == BlendPath::ConstAlpha)
                s = weight;
            else
                s = unitSample<T4>(q2[i]);
            const float a = (a1f + s) - (a1f * s + 0.0f);
            if (a == 0.0f) {
                d[i] = keptBackdrop<T0, T1, false>(r1[i]);
                continue;
            }
            const float x2f = unitSample<T3>(r2[i]);
            const float p = x1f * a1f;
            const float q = p * (1.0f - s);
            const float t = x2f * s;
            d[i] = storeUnit<T0>((q + t) / a + 0.0f);
        }
    }
}

// Runs f(y) for every row of a part.
template <class F>
inline void forRows(const int size[2], F f)
{
    for (int y = 0; y < size[1]; ++y)
        f(y);
}

} // namespace

template <int T0, int T1, int T2, int T3, int T4>
DataProcessing_blend<T0, T1, T2, T3, T4>::DataProcessing_blend() : opacityForm_(ElementOf<WeightType>::full)
{
    opacity_ = 1.0f;
}

template <int T0, int T1, int T2, int T3, int T4>
void DataProcessing_blend<T0, T1, T2, T3, T4>::setOpacity(float opacity)
{
    opacity_ = opacity;
    clampedOpacity_ = clampOpacity(opacity);
    opacityForm_ = domainOpacity<WeightType>(opacity);
}

template <int T0, int T1, int T2, int T3, int T4>
int DataProcessing_blend<T0, T1, T2, T3, T4>::argType(unsigned index) const
{
    return argTypeAt<T0, T1, T2, T3, T4>(index);
}

template <int T0, int T1, int T2, int T3, int T4>
bool DataProcessing_blend<T0, T1, T2, T3, T4>::isTrivial() const
{
    return isZeroSample<WeightType>(opacityForm_) || isFullSample<WeightType>(opacityForm_);
}

template <int T0, int T1, int T2, int T3, int T4>
int DataProcessing_blend<T0, T1, T2, T3, T4>::classifyPath(const void* x1, const void* a1, const void* x2,
                                                           const void* a2, BlendPath& path) const
{
    path = BlendPath::Opacity;
    if (isZeroSample<WeightType>(opacityForm_))
        return 1;
    const bool fullOpacity = isFullSample<WeightType>(opacityForm_);
    const Sample<T2>* backdropAlpha = static_cast<const Sample<T2>*>(a1);
    const Sample<T4>* sourceAlpha = static_cast<const Sample<T4>*>(a2);
    // A transparent backdrop gives the source colour only where the source
    // weight is not zero: only a uniform non-zero a2 settles the whole part,
    // and only where the source is stored as it is (same integer type), so
    // the tile gives what compositing each sample gives.
    if (backdropAlpha && isZeroSample<T2>(*backdropAlpha)) {
        if (sourceAlpha && isZeroSample<T4>(*sourceAlpha))
            return 1;
        if (sourceAlpha && T0 == T3 && T0 != ElementType::Float)
            return 3;
    }
    // An opaque backdrop composites as any other: interpolating the colours
    // in the working integers there would give up to two levels other than
    // the per-pixel formula gives the same samples in a tile of mixed alpha.
    if (!sourceAlpha) {
        path = fullOpacity ? BlendPath::Full : BlendPath::Opacity;
        return 0;
    }
    if (isZeroSample<T4>(*sourceAlpha))
        return 1;
    if (isFullSample<T4>(*sourceAlpha) && fullOpacity)
        return 3;
    path = BlendPath::ConstAlpha;
    return x1 && a1 && x2 ? -1 : 0;
}

template <int T0, int T1, int T2, int T3, int T4>
int DataProcessing_blend<T0, T1, T2, T3, T4>::classify(const void* x1, const void* a1, const void* x2,
                                                       const void* a2)
{
    BlendPath path;
    return classifyPath(x1, a1, x2, a2, path);
}

template <int T0, int T1, int T2, int T3, int T4>
int DataProcessing_blend<T0, T1, T2, T3, T4>::classifyPart(int count, const void* const u[], int& path)
{
    if (count != 4)
        return BaseDataProcessing::classifyPart(count, u, path);
    BlendPath p;
    const int result = classifyPath(u[0], u[1], u[2], u[3], p);
    path = int(p);
    return result;
}

template <int T0, int T1, int T2, int T3, int T4>
void DataProcessing_blend<T0, T1, T2, T3, T4>::process(void* dst, const void* x1, const void* a1, const void* x2,
                                                       const void* a2, const int size[2], int)
{
    processPath(dst, x1, a1, x2, a2, size, BlendPath::Opacity);
}

template <int T0, int T1, int T2, int T3, int T4>
void DataProcessing_blend<T0, T1, T2, T3, T4>::processPart(int count, void* dst, const void* const src[],
                                                           const int size[2], int tileNum, int path)
{
    if (count != 4) {
        BaseDataProcessing::processPart(count, dst, src, size, tileNum, path);
        return;
    }
    processPath(dst, src[0], src[1], src[2], src[3], size, BlendPath(path));
}

template <int T0, int T1, int T2, int T3, int T4>
float DataProcessing_blend<T0, T1, T2, T3, T4>::constSourceWeight(const void* a2) const
{
    // The weight compositing a single sample computes (a2 times the opacity
    // in single precision), so a uniform a2 gives what a varying one gives.
    const Sample<T4> a2u = *static_cast<const Sample<T4>*>(a2);
    return unitSample<T4>(a2u) * clampedOpacity_ + 0.0f;
}

template <int T0, int T1, int T2, int T3, int T4>
void DataProcessing_blend<T0, T1, T2, T3, T4>::processPath(void* dst, const void* x1, const void* a1,
                                                           const void* x2, const void* a2, const int size[2],
                                                           BlendPath path) const
{
    constexpr int M = MixType;
    constexpr int V = WeightType;
    const float o = clampedOpacity_;
    const int w = size[0];
    const int pathNumber = int(path);
    if (pathNumber < 1 || pathNumber > 5)
        path = BlendPath::Opacity;

    // The path constants, from the part's first a2 sample (uniform on paths 1
    // and 4): the compositing weight of path 1 at a2's width, and the
    // interpolation weight of path 4 on V's scale.
    float constAlpha = 0.0f;
    Sample<V> constWeight = Sample<V>(0);
    if (path == BlendPath::ConstAlpha) {
        constAlpha = constSourceWeight(a2);
    } else if (path == BlendPath::Const) {
        const Sample<T4> a2u = *static_cast<const Sample<T4>*>(a2);
        constWeight = domainMul<V>(opacityForm_, convertSample<V, T4>(a2u));
    }

    if constexpr (Simd::BlendFn::kHasKernels) {
        if (vectorKernelFits(size) &&
            applyKernel<Simd::BlendFn, T0, T1, T2, T3, T4>(size, int(path), dst, x1, a1, x2, a2, o, constAlpha,
                                                           opacityForm_, constWeight))
            return;
    }

    switch (path) {
    case BlendPath::Opacity:
        compositeRows<T0, T1, T2, T3, T4, BlendPath::Opacity>(dst, x1, a1, x2, a2, size, o);
        break;
    case BlendPath::ConstAlpha:
        compositeRows<T0, T1, T2, T3, T4, BlendPath::ConstAlpha>(dst, x1, a1, x2, a2, size, constAlpha);
        break;
    case BlendPath::Full:
        compositeRows<T0, T1, T2, T3, T4, BlendPath::Full>(dst, x1, a1, x2, a2, size, 1.0f);
        break;
    case BlendPath::Mask:
        forRows(size, [&](int y) {
            Sample<T0>* d = rowOf<T0>(dst, y);
            const Sample<T1>* r1 = rowOf<T1>(x1, y);
            const Sample<T3>* r2 = rowOf<T3>(x2, y);
            const Sample<T4>* q2 = rowOf<T4>(a2, y);
            for (int i = 0; i < w; ++i) {
                const Sample<M> m = convertSample<M, T4>(q2[i]);
                d[i] = storeWorking<T0, M>(
                    domainIpol<M>(convertSample<M, T1>(r1[i]), convertSample<M, T3>(r2[i]), m));
            }
        });
        break;
    case BlendPath::Const: {
        const Sample<M> c = convertSample<M, V>(constWeight);
        forRows(size, [&](int y) {
            Sample<T0>* d = rowOf<T0>(dst, y);
            const Sample<T1>* r1 = rowOf<T1>(x1, y);
            const Sample<T3>* r2 = rowOf<T3>(x2, y);
            for (int i = 0; i < w; ++i)
                d[i] = storeWorking<T0, M>(
                    domainIpol<M>(convertSample<M, T1>(r1[i]), convertSample<M, T3>(r2[i]), c));
        });
        break;
    }
    case BlendPath::MaskOpacity:
        forRows(size, [&](int y) {
            Sample<T0>* d = rowOf<T0>(dst, y);
            const Sample<T1>* r1 = rowOf<T1>(x1, y);
            const Sample<T3>* r2 = rowOf<T3>(x2, y);
            const Sample<T4>* q2 = rowOf<T4>(a2, y);
            for (int i = 0; i < w; ++i) {
                const Sample<V> m = domainMul<V>(opacityForm_, convertSample<V, T4>(q2[i]));
                d[i] = storeWorking<T0, V>(
                    domainIpol<V>(convertSample<V, T1>(r1[i]), convertSample<V, T3>(r2[i]), m));
            }
        });
        break;
    }
}

#define PELOR_BLEND_T4(T0, T1, T3)                         \
    template class DataProcessing_blend<T0, T1, T1, T3, -1>; \
    template class DataProcessing_blend<T0, T1, T1, T3, -2>; \
    template class DataProcessing_blend<T0, T1, T1, T3, -3>;
#define PELOR_BLEND_T3(T0, T1)  \
    PELOR_BLEND_T4(T0, T1, -1) \
    PELOR_BLEND_T4(T0, T1, -2) \
    PELOR_BLEND_T4(T0, T1, -3)
#define PELOR_BLEND_T1(T0)  \
    PELOR_BLEND_T3(T0, -1) \
    PELOR_BLEND_T3(T0, -2) \
    PELOR_BLEND_T3(T0, -3)
PELOR_BLEND_T1(-1)
PELOR_BLEND_T1(-2)
PELOR_BLEND_T1(-3)

BaseDataProcessing::ptr_t createDataProcessing_blend(int dstType, int x1Type, int a1Type, int x2Type, int a2Type)
{
    return createCombinerOperation<DataProcessing_blend>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
