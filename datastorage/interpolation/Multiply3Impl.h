/*
 * Multiplies three blocks of samples in one working type and converts the product to the result
 * type. classify settles blocks with a uniform zero input or three uniform inputs, and process
 * computes the others with a vector kernel or the scalar loop. The two share no state, so process
 * can be called without classify.
 */
#pragma once

// The members of DataProcessing_mul3, for the files that instantiate it.

#include "datastorage/interpolation/Multiply3.h"
#include "datastorage/simd/Mul3Kernels.h"

namespace Pelor::DataStorage {

namespace Mul3Detail {

template <int W>
inline ElementType_t<W> product(ElementType_t<W> x, ElementType_t<W> y, ElementType_t<W> z)
{
    if constexpr (W == ElementType::UInt8) {
        // The largest sum, 255 x 255 x 255 + 32258, fits 32 bits easily. Three samples of 128 give
        // 2129410 / 65025 = 32.
        return uint8_t((uint32_t(x) * y * z + 32258u) / 65025u);
    } else if constexpr (W == ElementType::UInt16) {
        // Scaled back to 16 bits before z comes in, because a product of three 16-bit samples
        // would not fit 32 bits.
        const uint32_t t = (uint32_t(x) * y + 32767u) / 65535u;
        return uint16_t((t * z + 32767u) / 65535u);
    } else {
        const float xy = x * y;
        const float p = xy * z;
        return (p + 0.0f) + 0.0f;
    }
}

} // namespace Mul3Detail

template <int T0, int T1, int T2, int T3>
int DataProcessing_mul3<T0, T1, T2, T3>::argType(unsigned index) const
{
    return argTypeAt<T0, T1, T2, T3>(index);
}

template <int T0, int T1, int T2, int T3>
int DataProcessing_mul3<T0, T1, T2, T3>::classify(const void* ua, const void* ub, const void* uc)
{
    if (ua && isZeroSample<T1>(*static_cast<const ElementType_t<T1>*>(ua)))
        return 1;
    if (ub && isZeroSample<T2>(*static_cast<const ElementType_t<T2>*>(ub)))
        return 2;
    if (uc && isZeroSample<T3>(*static_cast<const ElementType_t<T3>*>(uc)))
        return 3;
    return ua && ub && uc ? -1 : 0;
}

template <int T0, int T1, int T2, int T3>
void DataProcessing_mul3<T0, T1, T2, T3>::process(void* dst, const void* a, const void* b, const void* c,
                                                  const int size[2], int)
{
    // The kernel handles the whole block, with no remainder left for the loop.
    if (vectorKernelFits(size)) {
        Simd::Mul3Fn::apply<T0, T1, T2, T3>(size, dst, a, b, c);
        return;
    }
    constexpr int W = WorkingType;
    for (int y = 0; y < size[1]; ++y) {
        const size_t row = size_t(y) * 64;
        auto* d = static_cast<ElementType_t<T0>*>(dst) + row;
        const auto* pa = static_cast<const ElementType_t<T1>*>(a) + row;
        const auto* pb = static_cast<const ElementType_t<T2>*>(b) + row;
        const auto* pc = static_cast<const ElementType_t<T3>*>(c) + row;
        for (int x = 0; x < size[0]; ++x)
            d[x] = convertSample<T0, W>(Mul3Detail::product<W>(convertSample<W, T1>(pa[x]), convertSample<W, T2>(pb[x]),
                                                                convertSample<W, T3>(pc[x])));
    }
}

} // namespace Pelor::DataStorage
