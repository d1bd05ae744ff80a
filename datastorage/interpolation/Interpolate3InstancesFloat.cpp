// The 27 instances of DataProcessing_ipol3 with float results.

#include "datastorage/interpolation/Interpolate3Impl.h"
#include "datastorage/processing/OperationFactory.h"

namespace Pelor::DataStorage {

PELOR_INSTANTIATE_4XX(DataProcessing_ipol3, -3)

} // namespace Pelor::DataStorage
