/*
 * Copies source samples into the destination where the predicate holds for the mask and leaves the
 * rest as they were. classify settles parts with a uniform mask, and process tests varying masks
 * sample by sample.
 */
#include "datastorage/processing/CopyNotZero.h"

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/processing/OperationFactory.h"

namespace Pelor::DataStorage {

template <class Pred, int T0, int T1, int T2>
int DataProcessing_copy_if<Pred, T0, T1, T2>::argType(unsigned index) const
{
    return argTypeAt<T0, T1, T2>(index);
}

template <class Pred, int T0, int T1, int T2>
int DataProcessing_copy_if<Pred, T0, T1, T2>::classify(const void*, const void* u2)
{
    // Whether the source is uniform does not help here: under a varying mask the result still
    // mixes source and old destination.
    if (!u2)
        return 0;
    // The answer is never -1, since process may leave the driver's scratch element unwritten and
    // the part would be filled with it.
    return Pred()(*static_cast<const ElementType_t<T2>*>(u2)) ? 1 : -2;
}

template <class Pred, int T0, int T1, int T2>
void DataProcessing_copy_if<Pred, T0, T1, T2>::process(void* dst, const void* src, const void* mask,
                                                      const int size[2], int)
{
    using D = ElementType_t<T0>;
    using S = ElementType_t<T1>;
    using M = ElementType_t<T2>;
    const Pred pred;
    for (int y = 0; y < size[1]; ++y) {
        D* d = static_cast<D*>(dst) + y * 64;
        const S* s = static_cast<const S*>(src) + y * 64;
        const M* m = static_cast<const M*>(mask) + y * 64;
        for (int x = 0; x < size[0]; ++x)
            if (pred(m[x]))
                d[x] = convertSample<T0, T1>(s[x]);
    }
}

PELOR_INSTANTIATE_FAMILY_3(DataProcessing_copy_not_zero)

BaseDataProcessing::ptr_t createDataProcessing_copy_not_zero(int dstType, int src1Type, int src2Type)
{
    return createDataProcessing<DataProcessing_copy_not_zero>(dstType, src1Type, src2Type);
}

} // namespace Pelor::DataStorage
