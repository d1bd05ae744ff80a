// Words from outside as the messages show them: every control but tab in a
// visible form, NUL too (the text after it kept), the bidirectional
// controls and line separators in a visible form, bytes that are no UTF-8
// as U+FFFD, the rest as it was.

#include "app/VisibleText.h"
#include "tests/app/QtPrinters.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QString>

namespace VisibleTextTestFile {

using Pelor::visibleLines;
using Pelor::visibleText;

QString units(std::initializer_list<char16_t> list)
{
    QString s;
    for (char16_t u : list)
        s += QChar(u);
    return s;
}

TEST(VisibleText, ControlsTakeAVisibleFormAndTheRestStays)
{
    const QString nul(QChar(0));
    const struct {
        QString word;
        const char* shown;
    } cases[] = {
        {QStringLiteral("Background"), "Background"},
        {QString::fromUtf8("caf\xc3\xa9 \xe2\x9c\x93 \xc2\xa0 C:\\path\\x1b tab\there"),
         "caf\xc3\xa9 \xe2\x9c\x93 \xc2\xa0 C:\\path\\x1b tab\there"},
        // A screen clear and a title change.
        {QStringLiteral("\x1b[2J\x1b[H"), "\\x1b[2J\\x1b[H"},
        {QStringLiteral("EVIL \x1b]0;PWNED\x07red"), "EVIL \\x1b]0;PWNED\\x07red"},
        // NUL shown, and what follows it kept.
        {QStringLiteral("a") + nul + QStringLiteral("b"), "a\\0b"},
        {nul + QStringLiteral("lead"), "\\0lead"},
        {QStringLiteral("a\nb\rc\bd"), "a\\nb\\rc\\x08d"},
        {QStringLiteral("\x01\x1f\x7f"), "\\x01\\x1f\\x7f"},
        {QStringLiteral("\nother.dng: read whole"), "\\nother.dng: read whole"},
        // C1 controls: NEL, the one-unit CSI, APC.
        {units({u'x', 0x85, 0x9b, 0x9f, 0xa0}), "x\\u0085\\u009b\\u009f\xc2\xa0"},
        // Bidirectional controls: a right-to-left override turns "gpj.exe"
        // into "exe.jpg" on the screen.
        {units({u'a', 0x202e, u'g', u'p', u'j'}), "a\\u202egpj"},
        {units({0x061c, 0x200e, 0x200f, 0x202a, 0x202b, 0x202c, 0x202d, 0x2066, 0x2067, 0x2068, 0x2069}),
         "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069"},
        {units({u'a', 0x2028, u'b', 0x2029}), "a\\u2028b\\u2029"},
        // A pair of surrogates is a character; a lone one is no text.
        {units({0xd83d, 0xde00}), "\xf0\x9f\x98\x80"},
        {units({u'a', 0xdce9, u'b', 0xd800}), "a\xef\xbf\xbd" "b\xef\xbf\xbd"},
        {units({0xde00, 0xd83d}), "\xef\xbf\xbd\xef\xbf\xbd"},
        {QString(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(visibleText(c.word), QString::fromUtf8(c.shown));
    }
}

TEST(VisibleText, BytesAreReadAsUtf8EveryOneOfThem)
{
    const struct {
        QByteArray bytes;
        const char* shown;
    } cases[] = {
        {QByteArray("caf\xe9.png"), "caf\xef\xbf\xbd.png"},
        {QByteArray("caf\xc3\xa9.png"), "caf\xc3\xa9.png"},
        {QByteArray("a\0b\x1b", 4), "a\\0b\\x1b"},
        {QByteArray("\0", 1), "\\0"},
        // U+202E in UTF-8, and the C1 CSI.
        {QByteArray("\xe2\x80\xae\xc2\x9b"), "\\u202e\\u009b"},
        {QByteArray(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(visibleText(c.bytes), QString::fromUtf8(c.shown));
    }
}

// Every UTF-16 unit: none that Unicode calls a control (Cc) but tab, a
// line or paragraph separator (Zl, Zp) or a bidirectional control (the
// Bidi_Control property's list) is left in the text, nor a lone
// surrogate; every other unit is left as it is.
TEST(VisibleText, EveryUnitOfUtf16IsShownOrKept)
{
    const auto bidiControl = [](char16_t u) {
        return u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) ||
               (u >= 0x2066 && u <= 0x2069);
    };
    int changed = 0;
    for (uint32_t v = 0; v <= 0xffff; ++v) {
        const char16_t u = char16_t(v);
        const QChar c(u);
        const QString shown = visibleText(QString(c));
        const bool hidden = (c.category() == QChar::Other_Control && u != u'\t') ||
                            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph ||
                            bidiControl(u);
        if (c.isSurrogate()) {
            EXPECT_EQ(shown, QString(QChar(QChar::ReplacementCharacter))) << v;
        } else if (hidden) {
            ++changed;
            EXPECT_TRUE(shown.startsWith(QLatin1Char('\\')) && shown.size() > 1) << v;
            for (QChar s : shown)
                EXPECT_TRUE(s.unicode() >= 0x20 && s.unicode() < 0x7f) << v;
        } else {
            EXPECT_EQ(shown, QString(c)) << v;
        }
    }
    // 65 controls (C0, DEL, C1) less tab, 2 separators, 12 bidirectional.
    EXPECT_EQ(changed, 64 + 2 + 12);
}

TEST(VisibleText, AMessageKeepsItsLinesAndShowsTheRest)
{
    EXPECT_EQ(visibleLines(QStringLiteral("in.psd: read with damage: a\nin.psd: read with damage: b\x1b[2J\r")),
              QStringLiteral("in.psd: read with damage: a\nin.psd: read with damage: b\\x1b[2J\\r"));
    EXPECT_EQ(visibleLines(QStringLiteral("ends with a line feed\n")), QStringLiteral("ends with a line feed\n"));
    EXPECT_EQ(visibleLines(QStringLiteral("\n\n")), QStringLiteral("\n\n"));
    EXPECT_EQ(visibleLines(QString(QChar(0)) + QStringLiteral("\tx")), QStringLiteral("\\0\tx"));
    // A word made visible where it was put in keeps its line feed apart
    // from the message's own lines.
    const QString word = visibleText(QStringLiteral("a\nforged: line"));
    EXPECT_EQ(visibleLines(QStringLiteral("the layer \"%1\": damaged\nnext").arg(word)),
              QStringLiteral("the layer \"a\\nforged: line\": damaged\nnext"));
}

} // namespace VisibleTextTestFile
