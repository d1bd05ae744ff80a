#pragma once

// The one exception type of the format library: a failure of a file
// structure, a codec or a format, carrying one already translated message.
// Format entry points catch it by reference and turn its message into the
// format's error text; nothing escapes an entry point.

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace Pelor::Document::FileFormat {

class FileFormatError {
public:
    explicit FileFormatError(const QString& message) : m_message(message) {}
    // A text taken over as it is (a codec library's message, untranslated).
    explicit FileFormatError(const char* message) : m_message(QString::fromLatin1(message)) {}

    QString m_message;
};

// A text of the format library in the user's language (context "FileFormat").
inline QString formatText(const char* text)
{
    return QCoreApplication::translate("FileFormat", text);
}

// Throws the library's error with a translated text ("Read error!", ...).
[[noreturn]] inline void throwFormatError(const char* text)
{
    throw FileFormatError(formatText(text));
}

// A refusal that names its cause: the format's text first, then what was
// wrong and where in the words of a damage line (BaseReadWrite::NoteDamage),
// in parentheses: "Read error! (strip 3 of 8 ends at byte 91,234, past the
// file's 40,960 bytes)".
inline QString textWithCause(const char* text, const QString& cause)
{
    return QStringLiteral("%1 (%2)").arg(formatText(text), cause);
}

[[noreturn]] inline void throwFormatError(const char* text, const QString& cause)
{
    throw FileFormatError(textWithCause(text, cause));
}

// A count, size or offset in such a cause: English thousands separators
// ("91,234"), as the limit sentence writes its numbers.
inline QString countText(int64_t value)
{
    return QLocale(QLocale::English).toString(qlonglong(value));
}

// Inside a catch (...) of an entry point: the error text of the exception
// being handled that is not a FileFormatError: "not enough memory" (with the
// size asked for when known) for a want of memory (describeFailure), else
// "Unknown exception".
QString caughtFailureText();

// The damaged-file error every reader gives for a structure it refuses.
[[noreturn]] inline void damaged()
{
    throwFormatError("Damaged file!");
}

[[noreturn]] inline void damaged(const QString& cause)
{
    throwFormatError("Damaged file!", cause);
}

} // namespace Pelor::Document::FileFormat
