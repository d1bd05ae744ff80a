#include "datastorage/processing/OperationFactory.h"

#include "datastorage/core/Log.h"

#include <string>

namespace Pelor::DataStorage {

void reportUnsupportedTypes(std::initializer_list<int> codes)
{
    if (!logCategory().isCriticalEnabled())
        return;
    std::string text = "(";
    bool first = true;
    for (int c : codes) {
        text += first ? " " : ", ";
        text += std::to_string(c);
        first = false;
    }
    text += " ) unsupported parameters type\n";
    qCCritical(logCategory, "%s", text.c_str());
}

} // namespace Pelor::DataStorage
