#pragma once

// File names are bytes. On Linux a path is any string of bytes without a
// NUL, and a file named in an older encoding ("caf\xe9.png" in Latin-1) is
// as real as one named in UTF-8. Qt turns every path it opens into bytes
// with the locale's codec (QFile::encodeName) and every name it reads into
// a QString with it (QFile::decodeName, QDir, QFileInfo, a file dialog's
// list, QCoreApplication::arguments), and Qt's UTF-8 codec reads bytes that
// are no UTF-8 as U+FFFD: such a file could not be opened, and a save under
// such a name went to another name.
//
// The locale codec this installs is UTF-8 that keeps every byte: valid
// UTF-8 reads and writes as Qt's UTF-8 codec does it (no header is taken or
// given without a converter state, so a name is never cut); each byte of a
// sequence that is no UTF-8 reads as the lone surrogate U+DC80 + (byte -
// 0x80) and writes back as that byte, so decodeName and encodeName give back
// the bytes they were given, whatever the locale (C, C.UTF-8 or another
// UTF-8 one). Such a character is no text: messages show it as U+FFFD
// (app/VisibleText.h). A lone surrogate of no byte writes as "?", as Qt's
// UTF-8 codec writes it inside a text (Qt drops one at its end).

class QTextCodec;

namespace Pelor {

// Sets the codec as the locale's; run by each program's main and by the
// application object before any path is read or opened.
void installFileNameCodec();
// The codec itself.
QTextCodec* fileNameCodec();

} // namespace Pelor
