// The factories of the interpolation operations: the instance of a family
// for four type codes chosen at run time. The unsupported-codes message
// names the first three codes only.

#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/interpolation/Interpolate5.h"
#include "datastorage/interpolation/Multiply3.h"
#include "datastorage/processing/OperationFactory.h"

namespace Pelor::DataStorage {

namespace {

template <template <int...> class Family>
BaseDataProcessing::ptr_t createFromCodes(int code1, int code2, int code3, int code4)
{
    BaseDataProcessing* op = Detail::instantiateFamily<Family>(Detail::NoInit(), code1, code2, code3, code4);
    if (!op)
        reportUnsupportedTypes({code1, code2, code3});
    return BaseDataProcessing::ptr_t(op);
}

} // namespace

BaseDataProcessing::ptr_t createDataProcessing_mul3(int resultType, int type1, int type2, int type3)
{
    return createFromCodes<DataProcessing_mul3>(resultType, type1, type2, type3);
}

BaseDataProcessing::ptr_t createDataProcessing_ipol3(int resultType, int aType, int bType, int maskType)
{
    return createFromCodes<DataProcessing_ipol3>(resultType, aType, bType, maskType);
}

BaseDataProcessing::ptr_t createDataProcessing_ipol5(int resultType, int pair1Type, int pair2Type, int maskType)
{
    return createFromCodes<DataProcessing_ipol5>(resultType, pair1Type, pair2Type, maskType);
}

} // namespace Pelor::DataStorage
