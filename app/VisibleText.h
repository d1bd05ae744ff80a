#pragma once

// Words that come from outside the program (a file's name, a layer's or an
// artboard's name, a profile's description, a metadata value, a camera's
// make, the camera raw decoder's words) as its messages show them: on
// standard error, in the log and in every box of the window. Such a word
// is the file's own text, and printed as stored its controls act on the
// terminal (an escape sequence clears the screen or sets its title, a
// carriage return or a backspace overwrites the line), a line feed starts
// a line that reads as one of the program's own, a bidirectional override
// turns the words after it around, and a NUL ends the line there where it
// is passed on as a C string. Here every such character takes a visible
// form: NUL "\0", line feed "\n", carriage return "\r", the other C0
// controls and DEL "\x1b" (two lower-case hex digits), the C1 controls,
// the bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069) and the line and paragraph separators "\u202e" (four);
// a tab stays, and bytes that are no UTF-8 (or a lone UTF-16 surrogate,
// which is what such bytes of a file name decode to) read U+FFFD. The rest
// of the text is as it was, so a word without such characters is shown
// unchanged. The names and values themselves stay as read: only the
// message's copy is made visible.

#include <QByteArray>
#include <QString>

#include <string>

namespace Pelor {

QString visibleText(const QString& text);
// The bytes as UTF-8, every one of them (a NUL too), each sequence that is
// no UTF-8 as U+FFFD.
QString visibleText(const QByteArray& bytes);
// The same for the bytes of a standard string, given back in UTF-8.
std::string visibleText(const std::string& bytes);
// A message of the program's own, of one line or more: each line as
// visibleText shows it, the line feeds between them kept. Every place
// that prints a message (the log, standard error, the message boxes)
// passes it through this, so that no control reaches a terminal from a
// word put into it unseen; a line feed inside a word is told apart only
// where the word is put into the message (visibleText).
QString visibleLines(const QString& text);

// The text with each lone surrogate (a byte of a file name that is no
// UTF-8, or half a pair) as U+FFFD, the one replacement for a character
// that cannot be known: what every writer of a file's text stores, as no
// format can hold a lone surrogate.
QString WellFormedText(const QString& text);

} // namespace Pelor
