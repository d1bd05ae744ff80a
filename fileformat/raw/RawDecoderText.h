#pragma once
// Reading LibRaw's fixed-size records safely: texts held in char arrays
// (zero-terminated when the decoder filled them, bounded by the array in
// every case) and numbers narrowed with saturation; and words that carry a
// file's own text made plain before they reach a terminal or the log.

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Pelor::Document::FileFormat {

template <size_t N>
QByteArray decoderBytes(const char (&text)[N])
{
    const void* end = std::memchr(text, 0, N);
    return QByteArray(text, end ? int(static_cast<const char*>(end) - text) : int(N));
}

template <size_t N>
QString decoderText(const char (&text)[N])
{
    return QString::fromUtf8(decoderBytes(text));
}

// The text with every control character a terminal acts on replaced by
// U+FFFD: the C0 controls but tab and line feed, DEL and the C1 controls
// (an escape sequence in a camera's make would otherwise set a terminal's
// title or colours when the words are printed).
inline QString plainText(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7F && u <= 0x9F))
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

// Truncated toward zero; saturated to the int32 range, NaN as 0.
inline int32_t saturatingInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

} // namespace Pelor::Document::FileFormat
