#include "app/MemoryFailure.h"

#include <cstdio>
#include <system_error>

namespace Pelor {

OutOfMemory::OutOfMemory(std::size_t bytes) noexcept : bytes_(bytes)
{
    // The size with thousands separators, written without allocating.
    char digits[32];
    const int n = std::snprintf(digits, sizeof digits, "%zu", bytes);
    char grouped[32];
    int g = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            grouped[g++] = ',';
        grouped[g++] = digits[i];
    }
    grouped[g] = '\0';
    std::snprintf(text_, sizeof text_, "not enough memory (%s bytes asked for)", grouped);
}

bool isOutOfMemory(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return true;
    const auto* system = dynamic_cast<const std::system_error*>(&failure);
    return system && system->code() == std::errc::resource_unavailable_try_again;
}

std::string notEnoughMemoryText(const std::exception& failure)
{
    if (const auto* known = dynamic_cast<const OutOfMemory*>(&failure))
        return known->what();
    return "not enough memory";
}

} // namespace Pelor
