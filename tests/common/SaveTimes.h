#pragma once

// The time a save stamps into a file (the Exif block's dates and times,
// "YYYY:MM:DD HH:MM:SS"), made zeros, so that two saves of one document
// compare byte for byte.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

namespace Pelor::Test {

inline QByteArray withoutSaveTimes(QByteArray bytes)
{
    static const QRegularExpression stamp(QStringLiteral("\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2}"));
    // Every byte a character (the QByteArray overload stops at the first zero).
    const QString text = QString::fromLatin1(bytes.constData(), bytes.size());
    for (auto it = stamp.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bytes.replace(m.capturedStart(), m.capturedLength(), QByteArray("0000:00:00 00:00:00"));
    }
    return bytes;
}

} // namespace Pelor::Test
