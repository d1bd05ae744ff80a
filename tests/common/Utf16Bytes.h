#pragma once

#include <QByteArray>
#include <QString>

namespace Pelor::Test {

// The text as a UTF-16 document's bytes: the byte order mark, then each
// code unit (a surrogate pair's two as they stand) little- or big-endian.
inline QByteArray utf16WithMark(const QString& text, bool little)
{
    QByteArray bytes = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        bytes += little ? QByteArray(1, lo) + hi : QByteArray(1, hi) + lo;
    }
    return bytes;
}

} // namespace Pelor::Test
