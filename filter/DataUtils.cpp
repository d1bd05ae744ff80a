/*
 * Constructs the two pyramids empty-handed and logs a warning on destruction.
 */
#include "filter/DataUtils.h"

#include <QtGlobal>

namespace Pelor {

DataUtils::DataUtils() = default;

DataUtils::~DataUtils()
{
    qWarning("~DataUtils()");
}

} // namespace Pelor
