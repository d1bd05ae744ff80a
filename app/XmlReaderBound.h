#pragma once

// The bound on outside XML before Qt's XML reader takes it. That reader
// compares each attribute of a tag with every one before it, and each
// attribute an attribute-list declaration of the document type defines with
// every one before it: one element of 100,000 attributes in a 1.3 MB packet
// took a minute and a half, 80,000 definitions in a 1.7 MB file 19 s. Every
// reader of XML it did not write itself counts the document here first, in
// one linear pass, and refuses it in these words past the bounds. (Entities
// Qt bounds itself: one that expands past its limit is an XML error.)

#include <QByteArray>
#include <QString>

namespace Pelor {

// The most attributes one tag may hold, and the most items (words and
// literals) the attribute-list declarations of the internal subset may hold.
inline constexpr int kMostXmlAttributes = 2048;
inline constexpr int kMostXmlAttributeListItems = 8192;

// Why Qt's reader could not take the document in time; empty when it can.
// Attributes are counted as "=" outside quotes in every start tag (comments,
// processing instructions and CDATA sections apart); a document in units of
// 16 or 32 bits (a byte-order mark, or a zero among its first two bytes) is
// counted in the characters it holds, as Qt's reader takes them. With
// `firstElementOnly` the count stops at the end of the first element's start
// tag, and `complete` (when given) tells whether the bytes reach it.
QString xmlReaderBoundCause(const QByteArray& document, bool firstElementOnly = false, bool* complete = nullptr);

} // namespace Pelor
