/*
 * Hands out one function-local static category, initialised once even under concurrent first
 * calls.
 */
#include "document/core/Log.h"

namespace Pelor::Document {

const QLoggingCategory& logCategory()
{
    static const QLoggingCategory category("lib.doc");
    return category;
}

} // namespace Pelor::Document
