/*
 * Rewrites control, bidirectional and separator characters as backslash escapes in one pass over
 * the UTF-16 units. The byte and std::string overloads decode first and end in the QString
 * overload, so a single loop decides for them all, and visibleLines runs it once per line. A
 * backslash already in the text is copied as it is, so the result can't be turned back into its
 * input.
 */
#include "app/VisibleText.h"

namespace Pelor {

namespace {

// The characters a message never carries as they are: true with their
// visible form appended.
bool appendVisibleForm(QString& out, char16_t u)
{
    static const char digits[] = "0123456789abcdef";
    // Highest digit first: U+202E with a count of 4 is shifted by 12, 8, 4 and 0, giving "202e".
    auto hex = [&](int count) {
        for (int shift = 4 * (count - 1); shift >= 0; shift -= 4)
            out += QLatin1Char(digits[(u >> shift) & 0xf]);
    };
    switch (u) {
    case u'\0': out += QLatin1String("\\0"); return true;
    case u'\n': out += QLatin1String("\\n"); return true;
    case u'\r': out += QLatin1String("\\r"); return true;
    case u'\t': return false;
    default: break;
    }
    if (u < 0x20 || u == 0x7f) {
        out += QLatin1String("\\x");
        hex(2);
        return true;
    }
    const bool c1 = u >= 0x80 && u <= 0x9f;
    const bool bidi = u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) ||
                      (u >= 0x2066 && u <= 0x2069);
    const bool separator = u == 0x2028 || u == 0x2029;
    if (c1 || bidi || separator) {
        out += QLatin1String("\\u");
        hex(4);
        return true;
    }
    return false;
}

} // namespace

QString visibleText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // The pair test must come first, since isSurrogate() is also true of both halves of a
        // valid pair.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else if (!appendVisibleForm(out, c.unicode())) {
            out += c;
        }
    }
    return out;
}

QString visibleText(const QByteArray& bytes)
{
    return visibleText(QString::fromUtf8(bytes.constData(), bytes.size()));
}

std::string visibleText(const std::string& bytes)
{
    return visibleText(QByteArray::fromStdString(bytes)).toStdString();
}

QString visibleLines(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Text that ends in a line feed yields one last empty piece, so that feed is kept; empty text
    // returns on the first pass.
    for (int from = 0;;) {
        const int end = text.indexOf(QLatin1Char('\n'), from);
        out += visibleText(text.mid(from, end < 0 ? -1 : end - from));
        if (end < 0)
            return out;
        out += QLatin1Char('\n');
        from = end + 1;
    }
}

QString WellFormedText(const QString& text)
{
    QString out = text;
    const int n = out.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        // Each replacement is one unit for one unit, so n and i stay valid while out changes.
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

} // namespace Pelor
