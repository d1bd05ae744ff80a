/*
 * Turns printf-style messages into bounded text entries and appends them to one log file, with a
 * mutex guarding both its path and the writing. Traces, plain entries, error reports and failed
 * checks all end in writeEntry; error reports go on to an alert, and failed checks throw once
 * logged. The code helpers at the end stand apart from the log, except that an unreadable text is
 * traced.
 */
#include "RPC/RpcLog.h"

#include "RPC/RpcErrors.h"
#include "RPC/platform/RpcPlatform.h"
#include "app/ProductInfo.h"
#include "app/VisibleText.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace Pelor::RPC {

namespace {

constexpr size_t EntryLimit = 4096; // an entry is at most 4095 characters

std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}

// Read or change the path only with logMutex held, as the callers here do.
std::string& logPath()
{
    static std::string path;
    return path;
}

// Appends one entry to the channel log. Opening, writing and closing per entry
// keeps the file complete if the process ends abruptly; the log never fails
// its caller.
void writeEntry(const std::string& entry)
{
    // The mutex is not recursive, so nothing called while it is held may log through these
    // functions.
    std::lock_guard<std::mutex> lock(logMutex());
    if (logPath().empty()) {
        std::fputs("!!! Log file for thunk is not set !!!\n", stderr);
        return;
    }
    // An entry may name what the host or a file gave: its controls are
    // shown, its lines kept.
    const QByteArray shown = visibleLines(QString::fromUtf8(entry.data(), int(entry.size()))).toUtf8();
    if (FILE* f = std::fopen(logPath().c_str(), "a+")) {
        std::fwrite(shown.constData(), 1, size_t(shown.size()), f);
        std::fclose(f);
    }
}

std::string formatEntry(const char* prefix, const char* format, va_list args)
{
    char buffer[EntryLimit];
    int used = std::snprintf(buffer, sizeof buffer, "%s", prefix);
    if (used < 0)
        used = 0;
    // snprintf returns the length it wanted, not what fitted, so a long prefix could make the
    // subtraction wrap around. With "[S]: " used is 5, leaving 4091 bytes including the
    // terminator.
    if (size_t(used) < sizeof buffer)
        std::vsnprintf(buffer + used, sizeof buffer - size_t(used), format, args);
    return std::string(buffer);
}

} // namespace

void set_log_files(const char* path)
{
    // A null path clears the stored one, so later entries are dropped again.
    std::lock_guard<std::mutex> lock(logMutex());
    logPath() = path ? path : "";
}

bool rpc_trace_switch_from(const char* value)
{
    if (!value)
        return false;
    // Only the first letter counts, except after O, where the second tells "off" from "on". A
    // variable set to an empty value turns tracing on.
    switch (value[0]) {
    case '0':
    case 'N':
    case 'n':
        return false;
    case 'O':
    case 'o':
        return !(value[1] == 'F' || value[1] == 'f');
    default:
        return true;
    }
}

bool rpc_trace_enabled()
{
    static const bool enabled = rpc_trace_switch_from(std::getenv("PELOR_RPC_LOG"));
    return enabled;
}

void rpc_trace(const char* format, ...)
{
    if (!rpc_trace_enabled())
        return;
    va_list args;
    va_start(args, format);
    std::string entry = formatEntry("[S]: ", format, args);
    va_end(args);
    writeEntry(entry);
}

void rpc_log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string entry = formatEntry("[S]: ", format, args);
    va_end(args);
    writeEntry(entry);
}

void rpc_error(const char* format, ...)
{
    std::string block = "[S] Product: \t" + productName().toStdString() + "\nVersion: \t\t" +
                        productBuildVersion().toStdString() + "\n\n";
    char text[EntryLimit];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string message(text);
    std::string entry = block + message + "\n";
    // The log entry is cut to 4095 characters with the product block counted in, which can lose
    // its line end; the alert text is not shortened by this.
    if (entry.size() >= EntryLimit)
        entry.resize(EntryLimit - 1);
    writeEntry(entry);
    if (!message.empty() && message.back() == '\n')
        message.pop_back();
    // The log lock is free again by now, which matters because show_string_to_user may write a
    // trace entry.
    show_string_to_user(message.c_str());
}

void show_string_to_user(const char* text)
{
    rpc_trace("__Show string to user__");
    platform::showAlert("RPC Error", text ? text : "");
}

void assertionFailed(const char* source, int line, const char* function, const char* condition)
{
    // Logged before the throw, so the entry exists whatever the catcher does.
    rpc_log("ASSERTION FAILED: %s:%d, %s: %s\n", source, line, function, condition);
    char text[EntryLimit];
    std::snprintf(text, sizeof text, "ASSERTION FAILED: %s:%d, %s: %s", source, line, function, condition);
    throw assertion_failed(text);
}

std::string code_to_display(uint32_t code)
{
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(code >> 24), static_cast<unsigned char>(code >> 16),
        static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    bool printable = true;
    for (unsigned char b : bytes)
        printable = printable && std::isprint(b);
    // One unprintable byte turns the whole code into hex without leading zeros: 5 gives 0x5.
    if (!printable) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", code);
        return text;
    }
    return std::string("'") + char(bytes[0]) + char(bytes[1]) + char(bytes[2]) + char(bytes[3]) + "'";
}

std::string code_to_string(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char b = static_cast<unsigned char>(code >> shift);
        if (b < 0x20 || b > 0x7F) {
            char hex[16];
            // The eight-digit padding keeps the round trip exact: 16 becomes "0x00000010", whereas
            // "0x10" has four characters and code_from_string would read it as a character code.
            std::snprintf(hex, sizeof hex, "0x%08X", code);
            return hex;
        }
        text += char(b);
    }
    return text;
}

uint32_t code_from_string(const std::string& text)
{
    if (text.size() == 4) {
        return uint32_t(static_cast<unsigned char>(text[0])) << 24 |
               uint32_t(static_cast<unsigned char>(text[1])) << 16 |
               uint32_t(static_cast<unsigned char>(text[2])) << 8 | uint32_t(static_cast<unsigned char>(text[3]));
    }
    if (text.rfind("0x", 0) == 0) {
        uint32_t value = 0;
        // Reading stops at the first character that is not a hex digit: "0x1F" gives 1, then 1 *
        // 16 + 15 = 31, and a bare "0x" gives 0.
        for (size_t i = 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
            char c = char(std::tolower(static_cast<unsigned char>(text[i])));
            value = value * 16 + uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        return value;
    }
    rpc_trace("code_from_string : unexpected parameter '%s'\n", visibleText(text).c_str());
    return 0;
}

} // namespace Pelor::RPC
