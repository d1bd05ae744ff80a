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

FailureWords describeFailure(const std::exception& failure)
{
    if (const auto* known = dynamic_cast<const OutOfMemory*>(&failure))
        return {true, known->what()};
    const auto* system = dynamic_cast<const std::system_error*>(&failure);
    if (dynamic_cast<const std::bad_alloc*>(&failure) ||
        (system && system->code() == std::errc::resource_unavailable_try_again))
        return {true, "not enough memory"};
    return {false, failure.what()};
}

FailureWords describeCurrentFailure(const char* other)
{
    try {
        throw;
    } catch (const std::exception& failure) {
        return describeFailure(failure);
    } catch (...) {
    }
    return {false, other};
}

} // namespace Pelor
