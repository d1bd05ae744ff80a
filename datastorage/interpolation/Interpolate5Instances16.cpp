// The 27 instances of DataProcessing_ipol5 with 16-bit results.

#include "datastorage/interpolation/Interpolate5Impl.h"
#include "datastorage/processing/OperationFactory.h"

namespace Pelor::DataStorage {

PELOR_INSTANTIATE_4XX(DataProcessing_ipol5, -2)

} // namespace Pelor::DataStorage
