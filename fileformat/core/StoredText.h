#pragma once

// Text a file holds, read and written by its format's own rules. A file's
// words are not file names: the program's locale codec keeps bytes that
// are no UTF-8 as lone surrogates (app/FileNameCodec.h), which no format
// can store, so no format's text goes through it.
//
// - A PSD layer's Pascal name and a path resource's name are Mac Roman,
//   the 8-bit encoding that format's writers use.
// - EXIF and TIFF ASCII fields (and a JPEG comment) are UTF-8 where their
//   bytes are UTF-8 and Windows-1252 otherwise (which reads every Latin-1
//   letter as Latin-1 does); they are written in UTF-8.
// - IPTC text without the UTF-8 mark is Windows-1252; text under the mark
//   whose bytes are no UTF-8 (as tools that set the mark over Latin-1
//   captions write it) follows the EXIF rule.
// Windows-1252's five bytes without a character (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) read as the C1 controls of the same numbers, as exiftool and the
// web read them, so that every byte is kept.
// Every writer first makes its text well formed: a lone surrogate (a byte
// of a file name, or half a pair) becomes U+FFFD, the one replacement for a
// character that cannot be known. A character an 8-bit encoding has no
// byte for is written "?".

#include "app/VisibleText.h" // WellFormedText

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace Pelor::Document::FileFormat {

QString MacRomanText(const QByteArray& bytes);
// The longest start of whole characters that fits in maxBytes (-1: all).
QByteArray MacRomanBytes(const QString& text, int maxBytes = -1);

QString Utf8OrWindows1252Text(const QByteArray& bytes);
QByteArray Utf8Bytes(const QString& text);
// Whether the bytes are UTF-8 throughout.
bool IsUtf8(const QByteArray& bytes);
// UTF-8 bytes made well formed: kept where they are UTF-8, else each
// sequence that is no UTF-8 (an encoded surrogate among them) as U+FFFD,
// the rest kept (an XMP packet, which is UTF-8 by its format).
QByteArray WellFormedUtf8(const QByteArray& bytes);
// XML text read in another encoding, its declaration's encoding (where it
// names one) named UTF-8, as the text is written.
QString XmlDeclaredAsUtf8(QString text);
// XML text of 16- or 32-bit units (UTF-16 or UTF-32 of either byte order),
// told by its first bytes as XML tells them (a byte order mark, or its
// first "<" in two or four bytes), into `utf8` as UTF-8: decoded without
// the mark, a sequence of no character as U+FFFD, an XML declaration
// before it then naming UTF-8. False, and `utf8` untouched, for text of
// bytes (UTF-8, marked or not, or the 8-bit encoding its declaration
// names), which an XML reader takes as it is.
bool XmlUnitsAsUtf8(const QByteArray& bytes, QByteArray& utf8);

// A value held as a date, a time or both as the fields the readers took it
// from store it: a date and time in EXIF's form "yyyy:MM:dd HH:mm:ss" (Qt's
// own text of one, "2009-07-21T13:03:20.000", is none EXIF knows), a date
// in IPTC's "yyyyMMdd", a time (of universal time) in IPTC's
// "HHmmss+0000"; empty for an invalid one or a value of another type.
QString StoredDateText(const QVariant& value);

// A value of a text field as its characters: the bytes a reader stored (up
// to the first zero byte) by the EXIF rule, a text as it is, a date and
// time by StoredDateText.
QString FieldText(const QVariant& value);
// The same as an ASCII field stores it: UTF-8, well formed, and the zero
// byte that ends it.
QByteArray AsciiFieldBytes(const QVariant& value);
// A Copyright field's texts (the photographer's, then the editor's, each
// ended by a zero byte; the photographer's a blank where there is only the
// editor's) as exiftool reads them: the two on two lines, the
// photographer's alone where no editor's follows, each by the EXIF rule.
QString CopyrightText(const QByteArray& bytes);
// The Copyright field's bytes of such a text (or of bytes read from one):
// its first line break, with the blanks around it, parts the
// photographer's text from the editor's, as exiftool writes them.
QByteArray CopyrightFieldBytes(const QVariant& value);
// The bytes of an ASCII field by its tag: AsciiFieldBytes, or
// CopyrightFieldBytes for the Copyright (33432).
QByteArray AsciiFieldBytes(const QVariant& value, uint32_t tag);

// An EXIF UserComment's bytes: a text (read from one, its character code
// taken off) with its code again, "ASCII" for a text of ASCII alone (no
// U+0000 among it, which ends an ASCII comment), else
// "UNICODE" and its UTF-16 in the block's byte order, well formed; bytes
// of the "UNICODE" code with their units in the block's byte order (each
// pair swapped where UnicodeCommentIsLittleEndian finds the other order);
// other bytes (a comment of another code, or of none) as they are.
QByteArray UserCommentBytes(const QVariant& value, bool littleEndian);
// The byte order of the UTF-16 units of a "UNICODE" comment (its code
// taken off), as exiftool reads them: a byte-order mark's; else the
// file's, unless the units' high bytes take more values than their low
// bytes, or as many while the low bytes are zero more often (writers put
// little-endian units into big-endian files, and the other way round).
bool UnicodeCommentIsLittleEndian(const QByteArray& units, bool fileLittleEndian);
// Those units as text, in that order, the byte-order mark left out (an odd
// last byte is no unit).
QString UnicodeCommentText(const QByteArray& units, bool fileLittleEndian);

QString Windows1252Text(const QByteArray& bytes);
// False where a character has no byte in Windows-1252.
bool Windows1252Holds(const QString& text);
QByteArray Windows1252Bytes(const QString& text);

} // namespace Pelor::Document::FileFormat
