#include "fileformat/core/StoredText.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextCodec>

#include <cstdint>
#include <utility>

namespace Pelor::Document::FileFormat {

namespace {

// Qt's codecs by name ("macintosh" is Mac Roman), giving and taking no
// byte-order mark.
QTextCodec* codec(const char* name)
{
    QTextCodec* found = QTextCodec::codecForName(name);
    Q_ASSERT(found);
    return found;
}

QTextCodec* macRoman()
{
    static QTextCodec* const c = codec("macintosh");
    return c;
}

QTextCodec* windows1252()
{
    static QTextCodec* const c = codec("windows-1252");
    return c;
}

QTextCodec* utf8()
{
    static QTextCodec* const c = QTextCodec::codecForMib(106);
    return c;
}

// The bytes of one character (a pair of surrogates is one) in an 8-bit
// codec, "?" where it has none.
QByteArray characterBytes(QTextCodec* codec, const QString& character)
{
    if (!codec->canEncode(character))
        return QByteArrayLiteral("?");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec->fromUnicode(character.constData(), character.size(), &state);
}

QByteArray eightBitBytes(QTextCodec* codec, const QString& text, int maxBytes)
{
    const QString whole = WellFormedText(text);
    QByteArray out;
    out.reserve(whole.size());
    for (int i = 0; i < whole.size();) {
        const int length = whole.at(i).isHighSurrogate() && i + 1 < whole.size() ? 2 : 1;
        const QByteArray bytes = characterBytes(codec, whole.mid(i, length));
        if (maxBytes >= 0 && out.size() + bytes.size() > maxBytes)
            break;
        out += bytes;
        i += length;
    }
    return out;
}

} // namespace

QString MacRomanText(const QByteArray& bytes)
{
    return macRoman()->toUnicode(bytes);
}

QByteArray MacRomanBytes(const QString& text, int maxBytes)
{
    return eightBitBytes(macRoman(), text, maxBytes);
}

QString Utf8OrWindows1252Text(const QByteArray& bytes)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = utf8()->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return Windows1252Text(bytes);
}

QByteArray Utf8Bytes(const QString& text)
{
    return WellFormedText(text).toUtf8();
}

bool IsUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    utf8()->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QByteArray WellFormedUtf8(const QByteArray& bytes)
{
    if (IsUtf8(bytes))
        return bytes;
    // (Qt's decoder takes an encoded surrogate for a sequence that is no
    // UTF-8.)
    return Utf8Bytes(QString::fromUtf8(bytes));
}

QString XmlDeclaredAsUtf8(QString text)
{
    static const QRegularExpression declaredEncoding(
        QStringLiteral("^(<\\?xml[^>]*?\\sencoding\\s*=\\s*)(\"[^\"]*\"|'[^']*')"));
    return text.replace(declaredEncoding, QStringLiteral("\\1\"UTF-8\""));
}

bool XmlUnitsAsUtf8(const QByteArray& bytes, QByteArray& utf8)
{
    QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr);
    if (!codec && bytes.size() >= 4) {
        const char* b = bytes.constData();
        const int mib = b[0] == '<' && !b[1] && !b[2] && !b[3]   ? 1019 // UTF-32LE
                        : !b[0] && !b[1] && !b[2] && b[3] == '<' ? 1018 // UTF-32BE
                        : b[0] == '<' && !b[1]                  ? 1014 // UTF-16LE
                        : !b[0] && b[1] == '<'                  ? 1013 // UTF-16BE
                                                                : 0;
        codec = mib ? QTextCodec::codecForMib(mib) : nullptr;
    }
    if (!codec || codec->mibEnum() == 106)
        return false;
    QTextCodec::ConverterState state(QTextCodec::DefaultConversion);
    utf8 = Utf8Bytes(XmlDeclaredAsUtf8(codec->toUnicode(bytes.constData(), bytes.size(), &state)));
    return true;
}

QString StoredDateText(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QDateTime: {
        const QDateTime when = value.toDateTime();
        return when.isValid() ? when.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")) : QString();
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        return time.isValid() ? time.toString(QStringLiteral("HHmmss")) + QStringLiteral("+0000") : QString();
    }
    default:
        return QString();
    }
}

QString FieldText(const QVariant& value)
{
    if (value.userType() == QMetaType::QDateTime)
        return StoredDateText(value);
    if (value.userType() != QMetaType::QByteArray)
        return value.toString();
    const QByteArray bytes = value.toByteArray();
    const int zero = bytes.indexOf('\0');
    return Utf8OrWindows1252Text(zero < 0 ? bytes : bytes.left(zero));
}

QByteArray AsciiFieldBytes(const QVariant& value)
{
    QByteArray bytes = Utf8Bytes(FieldText(value));
    bytes.append('\0');
    return bytes;
}

QString CopyrightText(const QByteArray& bytes)
{
    const int end = bytes.indexOf('\0');
    QByteArray photographer = end < 0 ? bytes : bytes.left(end);
    QByteArray editor;
    if (end >= 0) {
        editor = bytes.mid(end + 1);
        editor.truncate(editor.indexOf('\0') < 0 ? editor.size() : editor.indexOf('\0'));
        while (editor.endsWith(' '))
            editor.chop(1);
    }
    if (editor.isEmpty())
        return Utf8OrWindows1252Text(photographer);
    while (photographer.endsWith(' '))
        photographer.chop(1);
    return Utf8OrWindows1252Text(photographer) + QLatin1Char('\n') + Utf8OrWindows1252Text(editor);
}

QByteArray CopyrightFieldBytes(const QVariant& value)
{
    const QString text = value.userType() == QMetaType::QByteArray ? CopyrightText(value.toByteArray())
                                                                    : FieldText(value);
    static const QRegularExpression kBreak(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    const QRegularExpressionMatch found = kBreak.match(text);
    if (!found.hasMatch())
        return AsciiFieldBytes(text);
    const QString photographer = text.left(found.capturedStart());
    const QString editor = text.mid(found.capturedEnd());
    if (editor.isEmpty())
        return AsciiFieldBytes(photographer);
    return AsciiFieldBytes(photographer.isEmpty() ? QStringLiteral(" ") : photographer) + AsciiFieldBytes(editor);
}

QByteArray AsciiFieldBytes(const QVariant& value, uint32_t tag)
{
    return tag == 33432 ? CopyrightFieldBytes(value) : AsciiFieldBytes(value);
}

QString Windows1252Text(const QByteArray& bytes)
{
    return windows1252()->toUnicode(bytes);
}

bool Windows1252Holds(const QString& text)
{
    const QString whole = WellFormedText(text);
    return whole == text && windows1252()->canEncode(whole);
}

QByteArray Windows1252Bytes(const QString& text)
{
    return eightBitBytes(windows1252(), text, -1);
}

bool UnicodeCommentIsLittleEndian(const QByteArray& units, bool fileLittleEndian)
{
    if (units.size() >= 2) {
        const uint8_t a = uint8_t(units[0]), b = uint8_t(units[1]);
        if (a == 0xFE && b == 0xFF)
            return false;
        if (a == 0xFF && b == 0xFE)
            return true;
    }
    // The bytes that stand high and low in the file's order: how many
    // values each takes, and how often each is zero.
    bool highSeen[256] = {}, lowSeen[256] = {};
    int highValues = 0, lowValues = 0, highZeros = 0, lowZeros = 0;
    for (int i = 0; i + 1 < units.size(); i += 2) {
        const uint8_t high = uint8_t(units[fileLittleEndian ? i + 1 : i]);
        const uint8_t low = uint8_t(units[fileLittleEndian ? i : i + 1]);
        highValues += highSeen[high] ? 0 : 1;
        lowValues += lowSeen[low] ? 0 : 1;
        highSeen[high] = lowSeen[low] = true;
        highZeros += high == 0 ? 1 : 0;
        lowZeros += low == 0 ? 1 : 0;
    }
    const bool swapped = highValues > lowValues || (highValues == lowValues && lowZeros > highZeros);
    return swapped != fileLittleEndian;
}

QString UnicodeCommentText(const QByteArray& units, bool fileLittleEndian)
{
    const bool le = UnicodeCommentIsLittleEndian(units, fileLittleEndian);
    int from = 0;
    if (units.size() >= 2 && ((uint8_t(units[0]) == 0xFE && uint8_t(units[1]) == 0xFF) ||
                              (uint8_t(units[0]) == 0xFF && uint8_t(units[1]) == 0xFE)))
        from = 2;
    QString text;
    text.reserve((units.size() - from) / 2);
    for (int i = from; i + 1 < units.size(); i += 2) {
        const uint8_t a = uint8_t(units[i]), b = uint8_t(units[i + 1]);
        text.append(QChar(le ? char16_t(a | (b << 8)) : char16_t((a << 8) | b)));
    }
    return text;
}

QByteArray UserCommentBytes(const QVariant& value, bool littleEndian)
{
    if (value.userType() == QMetaType::QByteArray) {
        QByteArray bytes = value.toByteArray();
        if (!bytes.startsWith(QByteArray("UNICODE\0", 8)) ||
            UnicodeCommentIsLittleEndian(bytes.mid(8), littleEndian) == littleEndian)
            return bytes;
        char* units = bytes.data();
        for (int i = 8; i + 1 < bytes.size(); i += 2)
            std::swap(units[i], units[i + 1]);
        return bytes;
    }
    const QString text = WellFormedText(value.toString());
    // A text holding U+0000 goes in UTF-16 units: an ASCII one ends at its
    // first zero byte, as exiftool reads it.
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80 && c.unicode() != 0;
    if (ascii)
        return QByteArray("ASCII\0\0\0", 8) + text.toLatin1();
    QByteArray bytes("UNICODE\0", 8);
    bytes.reserve(8 + 2 * text.size());
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return bytes;
}

} // namespace Pelor::Document::FileFormat
