#pragma once
// Reading LibRaw's fixed-size records safely: texts held in char arrays
// (zero-terminated when the decoder filled them, bounded by the array in
// every case) and numbers narrowed with saturation. Words that carry a
// file's own text are made visible by app/VisibleText.h before they reach a
// terminal or the log.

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
