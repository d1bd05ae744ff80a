#pragma once

// The table of every class of character a layer's name or a text's words
// can hold, for the SVG save's tests, and the outside judges of a written
// file: xmllint, and Python's XML parser reading what the file holds.
//
// The classes: markup, "]]>", tab, line feed, carriage return alone and
// before a line feed, blanks at the edges, a character past U+FFFF, a C1
// control and DEL, which an XML 1.0 document holds; the other control
// characters, NUL, U+FFFE and U+FFFF, and a lone surrogate, which it
// cannot, and which a file holds as U+FFFD.

#include "tests/fileformat/VectorTestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace Pelor::Test::Svg {

struct CharacterRow {
    const char* label;
    QString text;
    // What a reader of the file gets back.
    QString expected;
    // The text as the save's line shows it, and how many of its characters
    // become U+FFFD; none for a text the file holds as it is.
    QString shown;
    int replaced;
};

inline std::vector<CharacterRow> characterRows()
{
    const QChar r(0xFFFD);
    return {
        {"markup", QStringLiteral("a&b<c>d\"e'f"), QStringLiteral("a&b<c>d\"e'f"), {}, 0},
        {"end of a CDATA section", QStringLiteral("x]]>y"), QStringLiteral("x]]>y"), {}, 0},
        {"tab", QStringLiteral("a\tb"), QStringLiteral("a\tb"), {}, 0},
        {"line feed", QStringLiteral("a\nb"), QStringLiteral("a\nb"), {}, 0},
        {"carriage return", QStringLiteral("a\rb"), QStringLiteral("a\rb"), {}, 0},
        {"carriage return, line feed", QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb"), {}, 0},
        {"blanks at the edges", QStringLiteral("  a b  "), QStringLiteral("  a b  "), {}, 0},
        {"past U+FFFF", QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), {}, 0},
        {"C1 control and DEL", QString::fromUtf8("a\xC2\x85\x7F" "b"), QString::fromUtf8("a\xC2\x85\x7F" "b"), {}, 0},
        {"control characters", QStringLiteral("a\x01" "b\x1F" "c\x0B"), QStringLiteral("a") + r + "b" + r + "c" + r,
         QStringLiteral("a\\x01b\\x1fc\\x0b"), 3},
        {"NUL", QStringLiteral("a") + QChar(0) + "b", QStringLiteral("a") + r + "b", QStringLiteral("a\\0b"), 1},
        {"U+FFFE and U+FFFF", QStringLiteral("a") + QChar(0xFFFE) + "b" + QChar(0xFFFF),
         QStringLiteral("a") + r + "b" + r, QStringLiteral("a") + QChar(0xFFFE) + "b" + QChar(0xFFFF), 2},
        // A lone surrogate shows as U+FFFD wherever the program shows a word.
        {"lone surrogate", QStringLiteral("a") + QChar(0xD800) + "b", QStringLiteral("a") + r + "b",
         QStringLiteral("a") + r + "b", 1},
    };
}

// The end of the save's line of a name or a text it holds otherwise.
inline QString charactersReplacedWhy()
{
    return QStringLiteral(": an SVG file holds no control characters but tab, line feed and carriage return, no "
                          "U+FFFE or U+FFFF and no half of a surrogate pair");
}

// The file written into the folder, well formed by xmllint, and what the
// Python program `reading` (given the file's path) prints as JSON of it.
inline QJsonObject judgedSvg(const QByteArray& bytes, const QTemporaryDir& dir, const char* reading)
{
    const QString path = dir.filePath(QStringLiteral("characters.svg"));
    {
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    const Vector::ToolResult lint = Vector::runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    EXPECT_TRUE(lint.ran && lint.exitCode == 0) << lint.err.toStdString();
    const Vector::ToolResult python = Vector::runTool(QStringLiteral("/usr/bin/python3"),
                                                      {QStringLiteral("-c"), QString::fromUtf8(reading), path});
    EXPECT_TRUE(python.ran && python.exitCode == 0) << python.err.toStdString();
    return QJsonDocument::fromJson(python.out).object();
}

} // namespace Pelor::Test::Svg
