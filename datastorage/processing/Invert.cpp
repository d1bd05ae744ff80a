#include "datastorage/processing/Invert.h"

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/processing/OperationFactory.h"
#include "datastorage/simd/InvertKernels.h"

namespace Pelor::DataStorage {

template <int T0, int T1>
int DataProcessing_invert<T0, T1>::argType(unsigned index) const
{
    return argTypeAt<T0, T1>(index);
}

template <int T0, int T1>
void DataProcessing_invert<T0, T1>::process(void* dst, const void* src, const int size[2], int)
{
    if (vectorKernelFits(size)) {
        Simd::InvertFn::apply<T0, T1>(size, dst, src);
        return;
    }
    using D = ElementType_t<T0>;
    using S = ElementType_t<T1>;
    constexpr S full = ElementOf<T1>::full;
    for (int y = 0; y < size[1]; ++y) {
        D* d = static_cast<D*>(dst) + y * 64;
        const S* s = static_cast<const S*>(src) + y * 64;
        for (int x = 0; x < size[0]; ++x)
            d[x] = convertSample<T0, T1>(S(full - s[x]));
    }
}

PELOR_INSTANTIATE_FAMILY_2(DataProcessing_invert)

BaseDataProcessing::ptr_t createDataProcessing_invert(int dstType, int srcType)
{
    return createDataProcessing<DataProcessing_invert>(dstType, srcType);
}

} // namespace Pelor::DataStorage
