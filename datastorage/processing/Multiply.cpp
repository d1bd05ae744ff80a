#include "datastorage/processing/Multiply.h"

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/processing/OperationFactory.h"
#include "datastorage/simd/MulKernels.h"

#include <cmath>

namespace Pelor::DataStorage {

namespace {

// The working type of a product of types A and B.
constexpr int workingType(int a, int b)
{
    if (a == -2 || b == -2)
        return -2;
    if (a == -1 || b == -1)
        return -1;
    return -3;
}

template <int W>
inline ElementType_t<W> multiply(ElementType_t<W> x, ElementType_t<W> y)
{
    if constexpr (W == -1)
        return uint8_t((uint32_t(x) * y + 127u) / 255u);
    else if constexpr (W == -2)
        return uint16_t((uint32_t(x) * y + 32767u) / 65535u);
    else
        return x * y;
}

template <class T>
inline bool isZero(const void* p)
{
    return *static_cast<const T*>(p) == T(0);
}

} // namespace

template <int T0, int T1, int T2>
int DataProcessing_mul<T0, T1, T2>::argType(unsigned index) const
{
    return argTypeAt<T0, T1, T2>(index);
}

template <int T0, int T1, int T2>
int DataProcessing_mul<T0, T1, T2>::classify(const void* u1, const void* u2)
{
    if (u1 && isZero<ElementType_t<T1>>(u1))
        return 1;
    if (u2 && isZero<ElementType_t<T2>>(u2))
        return 2;
    if (u1 && u2)
        return -1;
    return 0;
}

template <int T0, int T1, int T2>
void DataProcessing_mul<T0, T1, T2>::process(void* dst, const void* a, const void* b, const int size[2], int)
{
    if (vectorKernelFits(size)) {
        Simd::MulFn::apply<T0, T1, T2>(size, dst, a, b);
        return;
    }
    constexpr int W = workingType(T1, T2);
    using D = ElementType_t<T0>;
    using A = ElementType_t<T1>;
    using B = ElementType_t<T2>;
    for (int y = 0; y < size[1]; ++y) {
        D* d = static_cast<D*>(dst) + y * 64;
        const A* pa = static_cast<const A*>(a) + y * 64;
        const B* pb = static_cast<const B*>(b) + y * 64;
        for (int x = 0; x < size[0]; ++x)
            d[x] = convertSample<T0, W>(multiply<W>(convertSample<W, T1>(pa[x]), convertSample<W, T2>(pb[x])));
    }
}

PELOR_INSTANTIATE_FAMILY_3(DataProcessing_mul)

BaseDataProcessing::ptr_t createDataProcessing_mul(int dstType, int src1Type, int src2Type)
{
    return createDataProcessing<DataProcessing_mul>(dstType, src1Type, src2Type);
}

} // namespace Pelor::DataStorage

namespace Pelor {

using DataStorage::ElementType_t;
namespace ElementType = DataStorage::ElementType;

template <int T0, int T1>
DataProcessing_invert_mul<T0, T1>::DataProcessing_invert_mul(float strength)
    : maskOpacity_(uint8_t(std::lround(DataStorage::clampOpacity(strength) * 255.0f)))
{
    static_assert(T1 == ElementType::UInt16, "the mask of the invert-multiply is 16-bit");
}

template <int T0, int T1>
int DataProcessing_invert_mul<T0, T1>::argType(unsigned index) const
{
    return DataStorage::argTypeAt<T0, T0, T1>(index);
}

template <int T0, int T1>
int DataProcessing_invert_mul<T0, T1>::classify(const void* src, const void* mask)
{
    using S = ElementType_t<T0>;
    if (src && mask)
        return -1;
    if (src && *static_cast<const S*>(src) == S(0))
        return 1;
    if (mask) {
        const uint16_t k = *static_cast<const uint16_t*>(mask);
        if (k == 0)
            return 1;
        if (k == 65535 && maskOpacity_ == 255)
            return -1;
    }
    return 0;
}

template <int T0, int T1>
void DataProcessing_invert_mul<T0, T1>::process(void* dst, const void* src, const void* mask, const int size[2], int)
{
    using S = ElementType_t<T0>;
    const uint32_t opacity = maskOpacity_;
    for (int y = 0; y < size[1]; ++y) {
        S* d = static_cast<S*>(dst) + y * 64;
        const S* s = static_cast<const S*>(src) + y * 64;
        const uint16_t* k = static_cast<const uint16_t*>(mask) + y * 64;
        for (int x = 0; x < size[0]; ++x) {
            const uint32_t keep = 65535u - k[x] * opacity / 255u;
            if constexpr (T0 == ElementType::Float)
                d[x] = float(keep) * s[x] / 65535.0f;
            else
                d[x] = S(keep * s[x] / 65535u);
        }
    }
}

template class DataProcessing_invert_mul<ElementType::UInt8, ElementType::UInt16>;
template class DataProcessing_invert_mul<ElementType::UInt16, ElementType::UInt16>;
template class DataProcessing_invert_mul<ElementType::Float, ElementType::UInt16>;

} // namespace Pelor
