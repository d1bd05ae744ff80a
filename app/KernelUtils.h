#pragma once

// Small services of the core library shared by the application object, the
// logger, the settings files and the pixel storage.

class QLoggingCategory;

// The user's language as a two-letter lower-case code. The answer lives in a
// process-wide buffer that starts as "en"; it changes only when the first
// preferred language (LANGUAGE, else LC_ALL, LC_MESSAGES, LANG) has the form
// "ll_CC" (two lower-case letters, "_", two capitals).
const char* systemLanguage();

// Passes a UTF-8 text to the system log (syslog) as data, never as a format.
// Without a system log socket the text is dropped: the logger writes every
// line to standard error as well.
void logToSystem(const char* text);

// Whether a system log socket is present (checked once).
bool systemLogAvailable();

namespace Pelor {

// Whether this run is headless: the environment variable PELOR_HEADLESS is
// set to anything but "" or "0". Message boxes and alerts then print their
// text to standard error and return at once instead of waiting for a user.
bool headlessRun();

// The core library's logging category "lib.kernel", created on first use and
// kept until the process ends.
const QLoggingCategory& logCategory();

} // namespace Pelor
