#include "fileformat/core/StoredText.h"

#include <QTextCodec>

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

QString FieldText(const QVariant& value)
{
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

QByteArray UserCommentBytes(const QVariant& value, bool littleEndian)
{
    if (value.userType() == QMetaType::QByteArray)
        return value.toByteArray();
    const QString text = WellFormedText(value.toString());
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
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
