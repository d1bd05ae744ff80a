/*
 * Turns caught exceptions into a flag for memory shortage plus a readable text.
 * describeCurrentFailure rethrows the active exception to learn its type and hands standard ones
 * to describeFailure; rethrowIfOutOfMemory relies on that same classification.
 */
#include "app/MemoryFailure.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
        // A comma goes in wherever the digits still to come are a multiple of three: 1677721600
        // has ten, so commas precede indexes 1, 4 and 7.
        if (i > 0 && (n - i) % 3 == 0)
            grouped[g++] = ',';
        grouped[g++] = digits[i];
    }
    grouped[g] = '\0';
    std::snprintf(text_, sizeof text_, "not enough memory (%s bytes asked for)", grouped);
}

std::string typeName(const std::type_info& type)
{
    int status = 0;
    // The demangler returns a malloc buffer, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(type.name());
}

namespace {

std::string ofType(const std::string& name)
{
    return "an exception of type " + name;
}

} // namespace

FailureWords describeFailure(const std::exception& failure)
{
    // Must precede the bad_alloc test, which would match this derived type too and lose the size.
    if (const auto* known = dynamic_cast<const OutOfMemory*>(&failure))
        return {true, known->what()};
    const auto* system = dynamic_cast<const std::system_error*>(&failure);
    if (dynamic_cast<const std::bad_alloc*>(&failure) ||
        (system && system->code() == std::errc::resource_unavailable_try_again))
        return {true, "not enough memory"};
    const char* own = failure.what();
    if (!own || !*own || std::strcmp(own, "std::exception") == 0)
        return {false, ofType(typeName(typeid(failure)))};
    return {false, own};
}

FailureWords describeCurrentFailure()
{
    try {
        // Outside a handler this would call std::terminate.
        throw;
    } catch (const std::exception& failure) {
        return describeFailure(failure);
    } catch (const char* text) {
        return {false, text ? std::string(text) : ofType("const char*")};
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return {false, type ? ofType(typeName(*type)) : std::string("an exception of unknown type")};
    }
}

void rethrowIfOutOfMemory()
{
    // The inner handler has already finished here, so this rethrows the caller's original
    // exception object.
    if (describeCurrentFailure().outOfMemory)
        throw;
}

} // namespace Pelor
