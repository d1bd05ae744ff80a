// The 27 instances of DataProcessing_mul3 with 8-bit results.

#include "datastorage/interpolation/Multiply3Impl.h"
#include "datastorage/processing/OperationFactory.h"

namespace Pelor::DataStorage {

PELOR_INSTANTIATE_4XX(DataProcessing_mul3, -1)

} // namespace Pelor::DataStorage
