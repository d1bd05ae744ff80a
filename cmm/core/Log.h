#pragma once
// The colour engine's logging category "lib.cmm" and the helpers that write
// its messages. Every message is a critical one, ends with a line feed and is
// only formatted when the category has that level enabled.

#include <QLoggingCategory>

namespace Pelor::CMM {

// The process-wide category "lib.cmm", created on first use.
const QLoggingCategory& logCategory();

// printf-style critical message in "lib.cmm"; a line feed is appended.
void LogCritical(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A violated internal contract: throws std::logic_error carrying the text.
[[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Pelor::CMM
