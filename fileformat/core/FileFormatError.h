#pragma once

// The one exception type of the format library: a failure of a file
// structure, a codec or a format, carrying one already translated message.
// Format entry points catch it by reference and turn its message into the
// format's error text; nothing escapes an entry point. It is a
// std::exception whose what() is the message, so that a guard outside the
// library that catches one tells it in its own words.

#include "app/CountWords.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <exception>

namespace Pelor::Document::FileFormat {

class FileFormatError : public std::exception {
public:
    explicit FileFormatError(const QString& message) : m_message(message), m_text(message.toUtf8()) {}
    // A text taken over as it is (a codec library's message, untranslated).
    explicit FileFormatError(const char* message) : FileFormatError(QString::fromLatin1(message)) {}

    // The message in UTF-8.
    const char* what() const noexcept override { return m_text.constData(); }

    QString m_message;

private:
    QByteArray m_text;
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

// Whether a format's refusal says the data is of no kind the format reads
// ("Bad File Format", so that another format may try it), rather than that
// the format took the data for its own and could not read it (a damaged
// file, a want of memory).
inline bool refusedAsOtherData(const QString& error)
{
    return error.contains(formatText("Bad File Format"));
}

// A refusal's text with the place it concerns before its cause: "Damaged
// file! (strip 2 of 24: the JPEG frame ...)"; a text without a cause gets
// the place as its cause.
inline QString atPlace(const QString& message, const QString& place)
{
    const int open = message.indexOf(QStringLiteral(" ("));
    if (open < 0 || !message.endsWith(QLatin1Char(')')))
        return message + QStringLiteral(" (") + place + QLatin1Char(')');
    return message.left(open + 2) + place + QStringLiteral(": ") + message.mid(open + 2);
}

// The cause of a refusal that names one ("Bad TIFF tag! (3 values ...)"
// gives "3 values ..."), in the words of a damage line; the refusal itself
// where it names none.
inline QString causeOf(const QString& message)
{
    const int open = message.indexOf(QStringLiteral(" ("));
    if (open < 0 || !message.endsWith(QLatin1Char(')')))
        return message;
    return message.mid(open + 2, message.size() - open - 3);
}

// A count, size or offset in such a cause: English thousands separators
// ("91,234"), as the limit sentence writes its numbers; a count with its
// noun in agreement ("1 row", "16 rows").
using Pelor::countOf;
using Pelor::countText;

// Inside a catch of an entry point: the error text of the exception being
// handled. A FileFormatError's message as it is; "not enough memory" (with
// the size asked for when known) for a want of memory; any other failure is
// "Unknown exception" followed by its words in parentheses, as
// describeCurrentFailure gives them: "Unknown exception (Not open zip
// file!)", "Unknown exception (an exception of type int)".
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
