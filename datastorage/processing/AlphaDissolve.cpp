#include "datastorage/processing/AlphaDissolve.h"

#include "datastorage/processing/OperationFactory.h"

namespace Pelor::DataStorage {

namespace {

// The source sample and the opacity as one alpha value on the 16-bit scale.
template <int T1>
inline uint32_t alphaOf(ElementType_t<T1> s, ElementType_t<T1> opacity)
{
    if constexpr (T1 == -1) {
        if (opacity == 255)
            return 257u * s;
        return 257u * ((uint32_t(s) * opacity + 127u) / 255u);
    } else if constexpr (T1 == -2) {
        if (opacity == 65535)
            return s;
        return (uint32_t(s) * opacity + 32767u) / 65535u;
    } else {
        if (opacity == 1.0f)
            return floatToInt<uint16_t, 65535>(s);
        return floatToInt<uint16_t, 65535>(s * opacity);
    }
}

// The threshold of column i in a row whose counter is n, all in wrapping
// 32-bit arithmetic; rem truncates toward zero. Where the two remainders
// cancel (1.8 % of the samples) their sum as the factor would make the
// threshold 0, which draws the sample at any coverage: over a tile at
// opacity 1/255 a dissolve drew 2.2 % of the samples instead of 0.4 %. The
// threshold is then the unmultiplied sum, and the share drawn follows the
// coverage within a few tenths of a point at every level.
inline uint32_t threshold(uint32_t n, uint32_t i, uint32_t m)
{
    const uint32_t k = (n + i) % 67u + 1u;
    const uint32_t a = (214013u * k + 2531011u + m) * (16807u * (i + 1u));
    const uint32_t b = (69069u * (i + 1u) + 5u + m) * (16807u * k);
    const int32_t ra = int32_t(a) % 31;
    const int32_t rb = int32_t(b) % 13;
    const int32_t factor = rb + ra;
    return (factor == 0 ? a + b : (a + b) * uint32_t(factor)) & 0xFFFFu;
}

} // namespace

template <int T0, int T1>
void DataProcessing_alpha_dissolve<T0, T1>::setOpacity(float opacity)
{
    opacity_ = opacity;
    const float g = clampOpacity(opacity);
    if constexpr (T1 == -3)
        sourceOpacity_ = g;
    else
        sourceOpacity_ = SourceSample(int32_t(g * float(ElementOf<T1>::full) + 0.5f));
}

template <int T0, int T1>
int DataProcessing_alpha_dissolve<T0, T1>::argType(unsigned index) const
{
    return argTypeAt<T0, T1>(index);
}

template <int T0, int T1>
bool DataProcessing_alpha_dissolve<T0, T1>::isTrivial() const
{
    return sourceOpacity_ == 0;
}

template <int T0, int T1>
int DataProcessing_alpha_dissolve<T0, T1>::classify(const void* u1)
{
    constexpr SourceSample full = ElementOf<T1>::full;
    if (u1) {
        const SourceSample v = *static_cast<const SourceSample*>(u1);
        if (v == 0)
            return 1;
        if (v == full && sourceOpacity_ == full)
            return 1;
    }
    return sourceOpacity_ == 0 ? -1 : 0;
}

template <int T0, int T1>
void DataProcessing_alpha_dissolve<T0, T1>::process(void* dst, const void* src, const int size[2], int tileNum)
{
    using D = ElementType_t<T0>;
    constexpr D full = ElementOf<T0>::full;
    const uint32_t m = uint32_t(seed_) * 23u * (uint32_t(tileNum) + 1u);
    const SourceSample opacity = sourceOpacity_;
    for (int y = 0; y < size[1]; ++y) {
        const uint32_t n = uint32_t(size[1] - y);
        D* d = static_cast<D*>(dst) + y * 64;
        const SourceSample* s = static_cast<const SourceSample*>(src) + y * 64;
        for (int i = 0; i < size[0]; ++i) {
            const uint32_t a = alphaOf<T1>(s[i], opacity);
            d[i] = a != 0 && a >= threshold(n, uint32_t(i), m) ? full : D(0);
        }
    }
}

PELOR_INSTANTIATE_FAMILY_2(DataProcessing_alpha_dissolve)

BaseDataProcessing::ptr_t createDataProcessing_alpha_dissolve(int dstType, int srcType, int seed)
{
    return createDataProcessingWith<DataProcessing_alpha_dissolve>(
        [seed](auto& op) {
            if (seed != 0)
                op.setSeed(seed);
        },
        dstType, srcType);
}

} // namespace Pelor::DataStorage
