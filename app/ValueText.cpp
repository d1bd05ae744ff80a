// The value text of the XML settings files: every QVariant as an attribute
// text and back, and colours as text.

#include "app/SettingsXML.h"

#include <QBuffer>
#include <QDataStream>
#include <QKeySequence>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace Pelor {

namespace {

// The serialised form of "@Variant(" values: QDataStream version 7.
constexpr int kStreamVersion = 7;
// No settings value is this large; a bigger text is taken as a plain string.
constexpr int kMaxVariantBytes = 64 * 1024 * 1024;
// Nesting of lists and maps inside one value.
constexpr int kMaxDepth = 64;

QString fixedSixTrimmed(double v)
{
    QString s = QString::number(v, 'f', 6);
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return s;
    int end = s.size();
    while (end > dot + 2 && s.at(end - 1) == QLatin1Char('0'))
        --end;
    s.truncate(end);
    return s;
}

// A four-character code as its four bytes, most significant first, read as
// UTF-8 up to a zero byte.
QString codeToText(quint32 code)
{
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QString::fromUtf8(bytes, int(qstrnlen(bytes, 4)));
}

// The first four Latin-1 bytes of a token, first most significant, missing
// bytes zero.
quint32 textToCode(const QString& token)
{
    const QByteArray b = token.toLatin1();
    quint32 code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | (i < b.size() ? quint8(b.at(i)) : 0u);
    return code;
}

// Walks the stream form of a variant (stream version 7, type ids of that
// version) and accepts only the value types the system stores: numbers,
// texts, lists, maps, string lists, byte arrays, dates and times, URLs,
// geometry, colours and fonts. Every count must fit the bytes present, so the
// decoder never reserves memory for elements that are not there.
class VariantWalker {
public:
    VariantWalker(const QByteArray& data) : d(reinterpret_cast<const uchar*>(data.constData())), n(data.size()) {}

    bool variant(int depth)
    {
        quint32 type;
        if (depth > kMaxDepth || !u32(type))
            return false;
        switch (type) {
        case 0: // invalid: an empty text follows
            return string();
        case 1:   // bool
        case 131: // char
        case 134: // unsigned char
            return skip(1);
        case 7:   // QChar
        case 130: // short
        case 133: // unsigned short
            return skip(2);
        case 2:   // int
        case 3:   // unsigned int
        case 14:  // QDate
        case 15:  // QTime
        case 135: // float
            return skip(4);
        case 4:   // long long
        case 5:   // unsigned long long
        case 6:   // double
        case 129: // long
        case 132: // unsigned long
        case 21:  // QSize
        case 25:  // QPoint
            return skip(8);
        case 16: // QDateTime: date, time, time spec
            return skip(9);
        case 67: // QColor: spec, alpha, red, green, blue, padding
            return skip(11);
        case 19: // QRect
        case 22: // QSizeF
        case 23: // QLine
        case 26: // QPointF
            return skip(16);
        case 20: // QRectF
        case 24: // QLineF
            return skip(32);
        case 10: // QString
        case 18: // QLocale
            return string();
        case 12: // QByteArray
        case 17: // QUrl
            return bytes();
        case 27: // QRegExp: pattern, case sensitivity, syntax, minimal
            return string() && skip(3);
        case 64: // QFont: family, point size, pixel size, hints, weight, bits
            return string() && skip(17);
        case 13: { // QBitArray
            quint32 bits;
            return u32(bits) && skip(qint64((quint64(bits) + 7) / 8));
        }
        case 11: { // QStringList
            quint32 count;
            if (!u32(count) || qint64(count) * 4 > left())
                return false;
            for (quint32 i = 0; i < count; ++i)
                if (!string())
                    return false;
            return true;
        }
        case 9: { // QVariantList
            quint32 count;
            if (!u32(count) || qint64(count) * 4 > left())
                return false;
            for (quint32 i = 0; i < count; ++i)
                if (!variant(depth + 1))
                    return false;
            return true;
        }
        case 8:    // QVariantMap
        case 28: { // QVariantHash
            quint32 count;
            if (!u32(count) || qint64(count) * 8 > left())
                return false;
            for (quint32 i = 0; i < count; ++i)
                if (!string() || !variant(depth + 1))
                    return false;
            return true;
        }
        default:
            return false;
        }
    }

    bool atEnd() const { return pos == n; }

private:
    qint64 left() const { return n - pos; }
    bool skip(qint64 k)
    {
        if (k < 0 || k > left())
            return false;
        pos += k;
        return true;
    }
    bool u32(quint32& v)
    {
        if (left() < 4)
            return false;
        v = (quint32(d[pos]) << 24) | (quint32(d[pos + 1]) << 16) | (quint32(d[pos + 2]) << 8) | d[pos + 3];
        pos += 4;
        return true;
    }
    // A length-prefixed text of UTF-16 units (0xffffffff: null).
    bool string()
    {
        quint32 len;
        if (!u32(len))
            return false;
        if (len == 0xffffffffu)
            return true;
        return len % 2 == 0 && skip(len);
    }
    bool bytes()
    {
        quint32 len;
        if (!u32(len))
            return false;
        return len == 0xffffffffu || skip(len);
    }

    const uchar* d;
    qint64 n;
    qint64 pos = 0;
};

QVariant decodeVariant(const QString& base64, const QString& whole)
{
    const QByteArray text = base64.toLatin1();
    if (text.size() > kMaxVariantBytes / 3 * 4 + 8)
        return whole;
    const QByteArray data = QByteArray::fromBase64(text);
    VariantWalker walker(data);
    if (!walker.variant(0) || !walker.atEnd())
        return whole;
    QDataStream in(data);
    in.setVersion(kStreamVersion);
    QVariant v;
    in >> v;
    if (in.status() != QDataStream::Ok)
        return whole;
    return v;
}

QString encodeVariant(const QVariant& value)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << value;
    return QStringLiteral("@Variant(") + QString::fromLatin1(data.toBase64()) + QLatin1Char(')');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// An optional "-", digits and at most one "."; at least one digit.
bool numberShape(const QString& t, int& dots)
{
    dots = 0;
    int digits = 0;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (isDigit(c))
            ++digits;
        else if (c == QLatin1Char('.'))
            ++dots;
        else if (!(c == QLatin1Char('-') && i == 0))
            return false;
    }
    return digits > 0 && dots <= 1;
}

} // namespace

bool Detail::isXmlText(const QString& text)
{
    // UTF-16 units, not toUcs4(): that turns an unpaired surrogate (which a
    // document read in UTF-7 can give) into U+FFFD, yet the writer's encoder
    // cannot write it and loses the rest of the document.
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i; // U+10000 .. U+10FFFF
            continue;
        }
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        if (!ok)
            return false;
    }
    return true;
}

void registerAdobeMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<AdobeEnumerated>("AdobeEnumerated");
        qRegisterMetaType<AdobeUntF>("AdobeUntF");
        // Variants holding them compare by value, not by their bytes.
        QMetaType::registerEqualsComparator<AdobeEnumerated>();
        QMetaType::registerEqualsComparator<AdobeUntF>();
    });
}

QString variantToText(const QVariant& value)
{
    registerAdobeMetaTypes();
    const int type = value.userType();
    if (type == qMetaTypeId<AdobeEnumerated>()) {
        const AdobeEnumerated e = value.value<AdobeEnumerated>();
        return QStringLiteral("@Enum(") + codeToText(e.first) + QLatin1Char(' ') + codeToText(e.second) +
               QLatin1Char(')');
    }
    if (type == qMetaTypeId<AdobeUntF>()) {
        const AdobeUntF u = value.value<AdobeUntF>();
        return QStringLiteral("@UntF(") + codeToText(u.first) + QLatin1Char(' ') + QString::number(u.second, 'f', 1) +
               QLatin1Char(')');
    }
    switch (type) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QKeySequence: {
        const QString s = value.toString();
        // A text XML cannot hold (control characters) travels in its stream form.
        if (!Detail::isXmlText(s))
            return encodeVariant(value);
        if (s.startsWith(QLatin1Char('@')))
            return QLatin1Char('@') + s;
        // A text the reader takes for a number or a truth value comes back as
        // that value; where the value's own text differs ("007" reads as 7,
        // "1.50" as 1.5, "5." as 5) the text travels in its stream form.
        if (type == QMetaType::QString && textToVariant(s).toString() != s)
            return encodeVariant(value);
        return s;
    }
    case QMetaType::Double:
        return fixedSixTrimmed(value.toDouble());
    case QMetaType::Float:
        return fixedSixTrimmed(double(value.toFloat()));
    case QMetaType::QRect: {
        // Corners so far apart that the size does not fit an int (a rectangle
        // read in stream form can have them) keep the stream form.
        const QRect r = value.toRect();
        const int64_t w = int64_t(r.right()) - r.left() + 1, h = int64_t(r.bottom()) - r.top() + 1;
        if (w != int(w) || h != int(h))
            return encodeVariant(value);
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(int(w)).arg(int(h));
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    default:
        break;
    }
    if (type >= QMetaType::User)
        return QString();
    return encodeVariant(value);
}

QVariant textToVariant(const QString& text)
{
    registerAdobeMetaTypes();
    if (text.isEmpty())
        return QVariant(QString(QLatin1String("")));
    if (text == QLatin1String("@Invalid()"))
        return QVariant();
    if (text.endsWith(QLatin1Char(')'))) {
        static const char* const marks[] = {"@Rect(", "@Size(", "@Point(", "@Enum(", "@UntF(", "@Variant("};
        for (const char* mark : marks) {
            const QLatin1String m(mark);
            if (!text.startsWith(m))
                continue;
            const QString inner = text.mid(m.size(), text.size() - m.size() - 1);
            const QStringList tokens = inner.split(QLatin1Char(' '));
            const QString which(m);
            if (which == QLatin1String("@Rect(") && tokens.size() == 4) {
                // A size that puts the far corner beyond the int range reads
                // as text, like any other malformed value.
                const int x = tokens[0].toInt(), y = tokens[1].toInt(), w = tokens[2].toInt(), h = tokens[3].toInt();
                const int64_t right = int64_t(x) + w - 1, bottom = int64_t(y) + h - 1;
                if (right != int(right) || bottom != int(bottom))
                    return text;
                return QRect(x, y, w, h);
            }
            if (which == QLatin1String("@Size(") && tokens.size() == 2)
                return QSize(tokens[0].toInt(), tokens[1].toInt());
            if (which == QLatin1String("@Point(") && tokens.size() == 2)
                return QPoint(tokens[0].toInt(), tokens[1].toInt());
            if (which == QLatin1String("@Enum(") && tokens.size() == 2)
                return QVariant::fromValue(AdobeEnumerated(textToCode(tokens[0]), textToCode(tokens[1])));
            if (which == QLatin1String("@UntF(") && tokens.size() == 2)
                return QVariant::fromValue(AdobeUntF(textToCode(tokens[0]), tokens[1].toDouble()));
            if (which == QLatin1String("@Variant(") && tokens.size() == 1)
                return decodeVariant(tokens[0], text);
            return text;
        }
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    int dots = 0;
    if (numberShape(text, dots)) {
        bool ok = false;
        if (dots == 1) {
            const double d = text.toDouble(&ok);
            if (ok)
                return d;
        } else {
            // Whole numbers keep the widest type that holds them, so the 64-bit
            // and unsigned values the writer produces come back.
            const int i = text.toInt(&ok, 10);
            if (ok)
                return i;
            const qlonglong ll = text.toLongLong(&ok, 10);
            if (ok)
                return ll;
            const qulonglong ull = text.toULongLong(&ok, 10);
            if (ok)
                return ull;
        }
    }
    return text;
}

QString colorToString(const QColor& color)
{
    return QStringLiteral("RGB(%1/%2/%3)")
        .arg(color.redF(), 0, 'f', 5)
        .arg(color.greenF(), 0, 'f', 5)
        .arg(color.blueF(), 0, 'f', 5);
}

QColor colorFromString(const QString& text)
{
    QColor color(Qt::white);
    QString t = text;
    if (t.startsWith(QLatin1String("RGB"), Qt::CaseInsensitive))
        t = t.mid(3);
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')')) && t.size() >= 2) {
        const QStringList parts = t.mid(1, t.size() - 2).split(QLatin1Char('/'));
        if (parts.size() == 3) {
            auto fraction = [](const QString& s) {
                const double v = s.toDouble();
                return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
            };
            color.setRgbF(fraction(parts[0]), fraction(parts[1]), fraction(parts[2]), 1.0);
        }
        return color;
    }
    if (text.startsWith(QLatin1Char('#'))) {
        auto pair = [&](int at) {
            const QString p = text.mid(at, 2);
            auto hex = [](QChar c) { return isDigit(c) || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')); };
            return p.size() == 2 && hex(p.at(0)) && hex(p.at(1)) ? p.toInt(nullptr, 16) : 0;
        };
        color.setRgb(pair(1), pair(3), pair(5), 255);
    }
    return color;
}

} // namespace Pelor
