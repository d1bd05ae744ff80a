#include "datastorage/core/Log.h"

namespace Pelor::DataStorage {

const QLoggingCategory& logCategory()
{
    static const QLoggingCategory category("lib.ds");
    return category;
}

} // namespace Pelor::DataStorage
