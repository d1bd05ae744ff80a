// Words from outside as the messages show them: every control but tab in a
// visible form, NUL too (the text after it kept), the bidirectional
// controls and line separators in a visible form, bytes that are no UTF-8
// as U+FFFD, the rest as it was; and the sources (every message that names
// a file or quotes a file's text puts that word in through the helper, and
// every place that prints or shows a message passes it through the helper).

#include "app/VisibleText.h"
#include "tests/app/QtPrinters.h"
#include "tests/common/SourceTree.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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

// The arguments of the call whose "(" is at `open` in `text`, split at its
// own commas (none of a nested call or of a string literal).
QStringList callArguments(const QString& text, int open)
{
    QStringList arguments;
    QString current;
    int depth = 0;
    bool inLiteral = false;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inLiteral) {
            current += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                inLiteral = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inLiteral = true;
            current += c;
        } else if (c == QLatin1Char('(')) {
            if (++depth > 1)
                current += c;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0) {
                arguments << current.trimmed();
                return arguments;
            }
            current += c;
        } else if (c == QLatin1Char(',') && depth == 1) {
            arguments << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    return arguments;
}

// A place the scan lets be: its file, a piece of its line, and why the
// words there are the program's own or no message.
struct OwnWords {
    const char* file;
    const char* line;
    const char* why;
};

const OwnWords kOwnWords[] = {
    {"datastorage/channels/Cursor.cpp", "Resource '%s' not found", "the program's own cursor names"},
    {"gui/style/StyleResources.cpp", "Style::iconByPrefixAbsSvg('%s')", "the program's own icon paths"},
    {"gui/style/StyleResources.cpp", "Style::iconByPrefixAbs('%s')", "the program's own icon paths"},
    {"gui/style/StyleResources.cpp", "Style::loadIconForEngine('%s')", "the program's own icon names"},
    {"dataview/gpu/GLExtensions.cpp", "OGL extention '%s' not found", "the program's list of extensions"},
    {"fileformat/psd/PsdKeptRecord.cpp", "\"'%1'\"", "a key of printable ASCII only, others in hex"},
    {"fileformat/bmp/FileFormatBMP.cpp", "printable          ?", "printable ASCII only, others in hex"},
    {"fileformat/svg/SvgXmlReader.cpp", "the XML ends at byte %1 before", "the reader's own end marker"},
    {"fileformat/odi/FileFormatODI.cpp", "member does not name", "the format's own media type"},
    {"filter/window/News.cpp", "<a href=", "the feed's own text, shown as text and not as a message"},
    {"gui/style/ModernStyle.cpp", "pelor-lightened:", "a cache key, no message"},
    {"filter/postart/panels/PelorImage.cpp", "pictureUrl_ = ", "the location itself, no message"},
    {"app/StartUp.cpp", "std::fprintf(stderr, \"%s: %s\\n\", title, text);", "the installation message's own words"},
    {"filter/window/AboutBox.cpp", "std::fprintf(stderr", "the About box's own words"},
    {"tools/convert/main.cpp", "usageText()", "the converter's own usage"},
    {"app/InterfaceHooks.cpp", "QMessageBox box(icon, shownTitle, shownText", "its words made visible above"},
};

// Every message path of the libraries, the program, the converter and the
// host emulator (the other tools make the build's files from its own):
// - a text that quotes a placeholder ("the layer \"%1\"", "'%s'") names a
//   layer, an artboard, a profile, a key or a file: its statement puts the
//   word in through the helper;
// - a file's path or name (path, fileName, url, canonical...) is no
//   argument of a message as it is;
// - every print to standard error of text given to it, and every Qt
//   message box, shows that text through the helper.
// A place of the program's own words is listed above with its reason.
TEST(VisibleText, EveryMessagePathShowsWordsFromOutsideVisibly)
{
    const QStringList folders{"app",        "datastorage", "cmm",     "gui",     "dataview",      "document",
                              "fileformat", "filter",      "RPC",     "program", "tools/convert", "tools/hostemu"};
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression quotedPlaceholder(QStringLiteral("\\\\\"%[0-9s]\\\\\"|'%[0-9s]'"));
    static const QRegularExpression call(QStringLiteral("\\.arg\\(|Printable\\("));
    static const QRegularExpression fileNameOf(QStringLiteral("^\\w+(->|\\.)fileName\\(\\)$"));
    static const QRegularExpression standardError(QStringLiteral("fprintf\\(stderr|fputs\\(.*stderr|std::cerr"));
    static const QRegularExpression messageBox(
        QStringLiteral("QMessageBox::(critical|warning|information|question)\\(|QMessageBox box\\("));
    static const QRegularExpression statementEnd(QStringLiteral("[;{}]\\s*(//.*)?$"));
    const QSet<QString> pathNames{"path",  "fileName", "filePath", "canonical", "url",
                                  "archive", "chosen",  "target",   "folder",    "location"};
    std::vector<bool> ownWordsUsed(std::size(kOwnWords), false);
    const auto ownWords = [&](const QString& file, const QString& line) {
        for (size_t i = 0; i < std::size(kOwnWords); ++i)
            if (file == QLatin1String(kOwnWords[i].file) && line.contains(QLatin1String(kOwnWords[i].line))) {
                ownWordsUsed[i] = true;
                return true;
            }
        return false;
    };
    const QDir top(QString::fromStdString(Pelor::Test::sourceFile(".").string()));
    int files = 0, quotedMessages = 0;
    for (const QString& folder : folders) {
        QDirIterator it(top.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString file = top.relativeFilePath(path);
            QFile source(path);
            ASSERT_TRUE(source.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
            ++files;
            QStringList code = QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'));
            for (QString& line : code)
                if (line.trimmed().startsWith(QLatin1String("//")))
                    line.clear();
            // Whether each line ends a statement, matched once per line
            // (the statement around a line looks at some twenty).
            std::vector<bool> ends(code.size());
            for (int n = 0; n < code.size(); ++n)
                ends[n] = statementEnd.match(code[n]).hasMatch();
            for (int n = 0; n < code.size(); ++n) {
                const QString& line = code[n];
                if (line.isEmpty())
                    continue;
                // The statement around the line: back to the end of the
                // one before, on to its own end. Put together only for the
                // lines that the checks below look at (most lines hold no
                // literal, call, print or message box of theirs).
                int first = n, last = n;
                while (first > 0 && n - first < 6 && !ends[first - 1])
                    --first;
                while (last + 1 < code.size() && last - n < 15 && !ends[last])
                    ++last;
                std::optional<QString> statementText, fromText;
                const auto statement = [&]() -> const QString& {
                    if (!statementText)
                        statementText = code.mid(first, last - first + 1).join(QLatin1Char('\n'));
                    return *statementText;
                };
                const auto from = [&]() -> const QString& {
                    if (!fromText)
                        fromText = code.mid(n, last - n + 1).join(QLatin1Char('\n'));
                    return *fromText;
                };
                const auto visible = [&] {
                    return statement().contains(QLatin1String("visibleText(")) ||
                           statement().contains(QLatin1String("visibleLines("));
                };
                const auto where = [&] { return (file + QLatin1Char(':') + QString::number(n + 1)).toStdString(); };
                for (auto m = literal.globalMatch(line); m.hasNext();) {
                    const QString text = m.next().captured(1);
                    if (!quotedPlaceholder.match(text).hasMatch())
                        continue;
                    ++quotedMessages;
                    // A profile's signature and a PSD key are made visible
                    // where they are turned into words (SignatureText,
                    // fourCCText).
                    EXPECT_TRUE(visible() || statement().contains(QLatin1String("SignatureText(")) ||
                                statement().contains(QLatin1String("fourCCText(")) || ownWords(file, line))
                        << where() << ": \"" << text.toStdString()
                        << "\" quotes a word from outside: put it in through visibleText";
                }
                for (auto m = call.globalMatch(line); m.hasNext();) {
                    const QRegularExpressionMatch found = m.next();
                    for (const QString& argument : callArguments(from(), found.capturedEnd() - 1)) {
                        EXPECT_TRUE((!pathNames.contains(argument) && !fileNameOf.match(argument).hasMatch()) ||
                                    ownWords(file, line))
                            << where() << ": " << argument.toStdString()
                            << " names a file in a message: put it in through visibleText";
                    }
                }
                if (standardError.match(line).hasMatch() && statement().contains(QLatin1String("%s"))) {
                    EXPECT_TRUE(visible() || ownWords(file, line))
                        << where() << ": a print to standard error shows its words through visibleText or "
                        << "visibleLines";
                }
                if (messageBox.match(line).hasMatch()) {
                    EXPECT_TRUE(visible() || ownWords(file, line))
                        << where() << ": a message box shows its words through visibleText or visibleLines";
                }
            }
        }
    }
    EXPECT_GT(files, 900);
    EXPECT_GT(quotedMessages, 50);
    for (size_t i = 0; i < std::size(kOwnWords); ++i) {
        EXPECT_TRUE(ownWordsUsed[i]) << kOwnWords[i].file << ": \"" << kOwnWords[i].line
                                     << "\" is listed as own words but is no longer there";
    }
}

} // namespace VisibleTextTestFile
