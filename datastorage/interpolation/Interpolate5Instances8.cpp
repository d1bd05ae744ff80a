// The 27 instances of DataProcessing_ipol5 with 8-bit results.

#include "datastorage/interpolation/Interpolate5Impl.h"
#include "datastorage/processing/OperationFactory.h"

namespace Pelor::DataStorage {

PELOR_INSTANTIATE_4XX(DataProcessing_ipol5, -1)

} // namespace Pelor::DataStorage
