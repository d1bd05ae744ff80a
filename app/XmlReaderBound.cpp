/*
 * Scans the markup of an XML document and returns a phrase naming the cause when a tag has too
 * many attributes or the document type's attribute lists have too many words; an empty string
 * means neither bound was passed. One index only moves forward, and comments, processing
 * instructions, CDATA and quoted literals are jumped whole so that their content isn't counted as
 * markup. A construct that never ends takes the index to the end of the bytes, which ends the
 * scan.
 */
#include "app/XmlReaderBound.h"

#include "app/CountWords.h"

#include <QTextCodec>

#include <cstring>

namespace Pelor {

namespace {

// The document as UTF-8 where its units are wider, as Qt's reader decodes
// them: by the byte-order mark, else 16-bit little-endian units.
QByteArray scannedBytes(const QByteArray& document)
{
    // The last mark begins with zero bytes, so it needs an explicit length. FF FE also begins the
    // UTF-32 little-endian mark; codecForUtfText tells the two apart.
    const bool mark = document.startsWith("\xFF\xFE") || document.startsWith("\xFE\xFF") ||
                      document.startsWith(QByteArray("\0\0\xFE\xFF", 4));
    // Without a mark, "<" in UTF-16LE is the bytes 3C 00, so a zero this early shows wide units.
    const bool zero = document.size() >= 2 && (document[0] == '\0' || document[1] == '\0');
    if (!mark && !zero)
        return document;
    QTextCodec* codec = mark ? QTextCodec::codecForUtfText(document, nullptr) : QTextCodec::codecForName("UTF-16LE");
    return codec ? codec->toUnicode(document).toUtf8() : document;
}

} // namespace

QString xmlReaderBoundCause(const QByteArray& document, bool firstElementOnly, bool* complete)
{
    // Stays false on each return that gives a cause, and when only the first element is wanted but
    // no start tag is found.
    if (complete)
        *complete = false;
    const QByteArray head = scannedBytes(document);
    const int n = int(head.size());
    const auto at = [&](int i, const char* marker) {
        const int length = int(std::strlen(marker));
        return i + length <= n && std::memcmp(head.constData() + i, marker, size_t(length)) == 0;
    };
    const auto skipPast = [&](int i, const char* marker) {
        const int end = int(head.indexOf(marker, i));
        return end < 0 ? n : end + int(std::strlen(marker));
    };
    // Past a quoted literal at i (its quote there); n when it does not end.
    const auto pastLiteral = [&](int i) {
        const int end = int(head.indexOf(head[i], i + 1));
        return end < 0 ? n : end + 1;
    };
    int items = 0;
    for (int i = 0; i < n;) {
        if (head[i] != '<') {
            ++i;
        } else if (at(i, "<?")) {
            i = skipPast(i, "?>");
        } else if (at(i, "<!--")) {
            i = skipPast(i, "-->");
        } else if (at(i, "<![CDATA[")) {
            i = skipPast(i, "]]>");
        } else if (at(i, "</")) {
            i = skipPast(i, ">");
        } else if (at(i, "<!DOCTYPE")) {
            // To its end; in the internal subset, the attribute lists' words.
            bool subset = false;
            bool list = false;
            bool word = false;
            // The loop adds one itself, so branches that know the next position store one less.
            for (i += 9; i < n; ++i) {
                const char c = head[i];
                const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
                if (c == '"' || c == '\'') {
                    // A quoted literal counts as one item, whatever its length.
                    items += list ? 1 : 0;
                    i = pastLiteral(i) - 1;
                    word = false;
                } else if (subset && at(i, "<!--")) {
                    i = skipPast(i, "-->") - 1;
                } else if (subset && at(i, "<!ATTLIST")) {
                    list = true;
                    i += 8;
                } else if (c == '>' && (list || !subset)) {
                    // Inside the subset, a ">" outside an attribute list closes some other
                    // declaration and is passed over.
                    if (!subset)
                        break;
                    list = false;
                } else if (c == '[' && !subset) {
                    subset = true;
                } else if (c == ']' && subset) {
                    subset = false;
                } else if (list && !space && !word) {
                    // Counted at a word's first character: <!ATTLIST a b CDATA "x"> gives 4, the
                    // element name and the default included. The total runs on over all the lists.
                    ++items;
                }
                word = list && !space && c != '"' && c != '\'';
                if (items > kMostXmlAttributeListItems)
                    return QStringLiteral("the internal subset of its document type defines more than %1 in its "
                                          "attribute-list declarations, more than the reader takes")
                        .arg(countOf(kMostXmlAttributeListItems, "word", "words"));
            }
            ++i;
        } else {
            // A start tag: its attributes up to the tag's end.
            int attributes = 0;
            // Attributes are counted by the "=" outside quotes, and a ">" inside a value doesn't
            // end the tag: <a b="x>y" c='1'> gives 2.
            for (++i; i < n && head[i] != '>'; ++i) {
                if (head[i] == '"' || head[i] == '\'')
                    i = pastLiteral(i) - 1;
                else if (head[i] == '=' && ++attributes > kMostXmlAttributes)
                    return QStringLiteral("%1 holds more than %2, more than the reader takes")
                        .arg(firstElementOnly ? QStringLiteral("its first element") : QStringLiteral("a tag"),
                             countOf(kMostXmlAttributes, "attribute", "attributes"));
            }
            if (firstElementOnly) {
                // An index at n means the bytes ran out before the tag's ">".
                if (complete)
                    *complete = i < n;
                return {};
            }
            ++i;
        }
    }
    if (complete)
        *complete = !firstElementOnly;
    return {};
}

} // namespace Pelor
