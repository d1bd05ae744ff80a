/*
 * Wraps the global operator new so that a failed allocation carries its size, and later sorts and
 * words a caught failure by its dynamic type.
 */
#include "app/OutOfMemory.h"

#include <QString>

#include <system_error>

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

bool isOutOfMemory(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return true;
    const auto* system = dynamic_cast<const std::system_error*>(&failure);
    // A std::system_error counts only with the code that std::thread reports when no thread can be
    // started; other system errors are no want of memory.
    return system && system->code() == std::errc::resource_unavailable_try_again;
}

QString outOfMemoryText(const std::exception& failure)
{
    if (const auto* known = dynamic_cast<const OutOfMemory*>(&failure))
        return QStringLiteral("not enough memory: %1 bytes asked for").arg(qulonglong(known->bytes()));
    return QStringLiteral("not enough memory");
}

} // namespace Pelor
