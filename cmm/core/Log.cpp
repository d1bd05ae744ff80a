/*
 * Turns printf-style arguments into text and hands it to Qt's critical logging. LogCritical asks
 * the category first, so a disabled level costs no formatting. Fatal formats in any case, because
 * the same text also becomes the message of the exception it throws.
 */
#include "cmm/core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace Pelor::CMM {

namespace {

std::string formatMessage(const char* format, va_list args)
{
    // The first pass uses up a copy of the argument list, because args itself must still be unread
    // if a second pass follows.
    va_list copy;
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return format;
    // A result of 255 characters still fits beside its terminator; 256 or more needs the
    // exact-size pass below.
    if (size_t(n) < sizeof small)
        return std::string(small, size_t(n));
    std::string text(size_t(n), '\0');
    std::vsnprintf(text.data(), size_t(n) + 1, format, args);
    return text;
}

} // namespace

const QLoggingCategory& logCategory()
{
    static const QLoggingCategory category("lib.cmm");
    return category;
}

void LogCritical(const char* format, ...)
{
    const QLoggingCategory& category = logCategory();
    if (!category.isCriticalEnabled())
        return;
    va_list args;
    va_start(args, format);
    const std::string text = formatMessage(format, args);
    va_end(args);
    QMessageLogger(nullptr, 0, nullptr, category.categoryName()).critical("%s\n", text.c_str());
}

void Fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatMessage(format, args);
    va_end(args);
    qCritical("%s", text.c_str());
    throw std::logic_error(text);
}

} // namespace Pelor::CMM
