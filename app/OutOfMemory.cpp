#include "app/OutOfMemory.h"

#include <QString>

namespace Pelor {

void* allocateBytes(size_t bytes)
{
    try {
        return ::operator new(bytes);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(bytes);
    }
}

void* allocateBytes(size_t bytes, std::align_val_t alignment)
{
    try {
        return ::operator new(bytes, alignment);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(bytes);
    }
}

QString outOfMemoryText(const std::bad_alloc& failure)
{
    if (const auto* known = dynamic_cast<const OutOfMemory*>(&failure))
        return QStringLiteral("not enough memory: %1 bytes asked for").arg(qulonglong(known->bytes()));
    return QStringLiteral("not enough memory");
}

} // namespace Pelor
