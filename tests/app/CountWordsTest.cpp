// Numbers and nouns in the program's words: the helpers over the counts
// and joins every refusal and note is written with, the message catalogue
// (no translation with doubled punctuation), and the sources (no refusal
// or note text that puts a count before a plural noun of its own: such a
// text reads "the 1 rows of the strip" for a count of one).

#include "app/CountWords.h"
#include "tests/common/SourceTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstdint>
#include <limits>
#include <string>

namespace CountWordsTestFile {

using Pelor::countOf;
using Pelor::countText;
using Pelor::withReason;

TEST(CountWords, ACountAndItsNounAgree)
{
    const struct {
        int64_t n;
        const char* words;
    } cases[] = {
        {0, "0 rows"}, {1, "1 row"}, {2, "2 rows"}, {-1, "-1 rows"}, {1000, "1,000 rows"}, {1234567, "1,234,567 rows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(countOf(c.n, "row", "rows").toStdString(), c.words);
    }
    // Every integral type, the unsigned ones to their largest value.
    EXPECT_EQ(countOf(uint8_t(1), "byte", "bytes").toStdString(), "1 byte");
    EXPECT_EQ(countOf(uint16_t(1), "value", "values").toStdString(), "1 value");
    EXPECT_EQ(countOf(size_t(1), "entry", "entries").toStdString(), "1 entry");
    EXPECT_EQ(countOf(size_t(3), "entry", "entries").toStdString(), "3 entries");
    EXPECT_EQ(countOf(std::numeric_limits<uint64_t>::max(), "byte", "bytes").toStdString(),
              "18,446,744,073,709,551,615 bytes");
    EXPECT_EQ(countOf(std::numeric_limits<int64_t>::min(), "byte", "bytes").toStdString(),
              "-9,223,372,036,854,775,808 bytes");
    // A phrase whose verb agrees with the count.
    EXPECT_EQ(countOf(1, "byte follows", "bytes follow").toStdString(), "1 byte follows");
    EXPECT_EQ(countOf(4, "byte follows", "bytes follow").toStdString(), "4 bytes follow");
    EXPECT_EQ(Pelor::nounOf(1, "is", "are"), QLatin1String("is"));
    EXPECT_EQ(Pelor::nounOf(0, "is", "are"), QLatin1String("are"));
    EXPECT_EQ(countText(91234).toStdString(), "91,234");
    EXPECT_EQ(countText(uint32_t(4294967294u)).toStdString(), "4,294,967,294");
}

// A line that names what a file holds: up to nine items all by name, the
// first eight of ten or more and the rest counted (never "1 other", which
// takes the room of the name it hides).
TEST(CountWords, AListNamesItsFirstEightAndCountsTheRest)
{
    const struct {
        int items;
        const char* words;
    } cases[] = {
        {0, ""},
        {1, "a0"},
        {8, "a0 a1 a2 a3 a4 a5 a6 a7"},
        {9, "a0 a1 a2 a3 a4 a5 a6 a7 a8"},
        {10, "a0 a1 a2 a3 a4 a5 a6 a7 2 others"},
        {1001, "a0 a1 a2 a3 a4 a5 a6 a7 993 others"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        QStringList items;
        for (int i = 0; i < c.items; ++i)
            items << QStringLiteral("a%1").arg(i);
        EXPECT_EQ(Pelor::firstNamedRestCounted(items).join(QLatin1Char(' ')).toStdString(), c.words);
    }
    EXPECT_EQ(Pelor::firstNamedRestCounted({"a", "b", "c", "d"}, 2).join(QLatin1Char(' ')).toStdString(),
              "a b 2 others");
}

TEST(CountWords, AMessageAndItsReasonAreJoinedByOneColon)
{
    const struct {
        const char* message;
        const char* reason;
        const char* joined;
    } cases[] = {
        {"The style could not paint the image.", "the points style needs 4 pixels",
         "The style could not paint the image: the points style needs 4 pixels"},
        {"Error processing image", "not enough memory", "Error processing image: not enough memory"},
        {"Post-processing failed; the picture shows the steps that worked.", "disk full",
         "Post-processing failed; the picture shows the steps that worked: disk full"},
        {"Saving:", "disk full", "Saving: disk full"},
        {"Loading...", "cancelled", "Loading...: cancelled"},
        {"Damaged file!", "strip 2", "Damaged file!: strip 2"},
        {"The style could not paint the image.", "", "The style could not paint the image."},
        {"The style could not paint the image. ", "a cause", "The style could not paint the image: a cause"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(withReason(QString::fromUtf8(c.message), QString::fromUtf8(c.reason)).toStdString(), c.joined);
    }
}

// Doubled punctuation in a text: a stop before a colon, semicolon or
// comma, two full stops that are no ellipsis, two commas, a space before
// a comma; the offending piece, or empty.
QString doubledPunctuation(const QString& text)
{
    static const QRegularExpression doubled(QStringLiteral("[.!?][:;,]|(?<![.])[.][.](?![.])|,,| ,|[:;][.]"));
    const QRegularExpressionMatch m = doubled.match(text);
    return m.hasMatch() ? m.captured(0) : QString();
}

// The message catalogue: every source text and translation of every
// language's file reads without doubled punctuation.
TEST(CountWords, TheMessageCatalogueHasNoDoubledPunctuation)
{
    const QDir folder(QString::fromStdString(Pelor::Test::sourceFile("resources/translations").string()));
    const QStringList files = folder.entryList({QStringLiteral("*.ts")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << folder.path().toStdString();
    int texts = 0;
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement ||
                (xml.name() != QLatin1String("source") && xml.name() != QLatin1String("translation")))
                continue;
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            ++texts;
            EXPECT_TRUE(doubledPunctuation(text).isEmpty())
                << name.toStdString() << ": \"" << text.toStdString() << "\" holds \""
                << doubledPunctuation(text).toStdString() << "\"";
        }
        EXPECT_FALSE(xml.hasError()) << name.toStdString() << ": " << xml.errorString().toStdString();
    }
    EXPECT_GT(texts, 400);
}

// The words of a string literal that put a placeholder before a plural
// noun: "%2 rows" (a count), not "%1 x %2 pixels" (a size, whose noun is
// of the area).
const QRegularExpression& countBeforePluralNoun()
{
    static const QRegularExpression pattern(QStringLiteral(
        "(?<!x |\\\\u00d7 |\u00d7 )%[0-9] (rows|values|bytes|entries|channels|tiles|strips|records|samples|layers|"
        "components|colours|knots|sites|characters|lines|codes|tables|scanlines)\\b"));
    return pattern;
}

// The refusal and note texts of every library and tool: a count is put
// before its noun with countOf, never as "%N nouns".
TEST(CountWords, NoRefusalPutsACountBeforeAPluralNounOfItsOwn)
{
    const QStringList folders{"app", "datastorage", "cmm", "gui", "dataview", "document", "fileformat", "filter", "RPC",
                              "tools", "program"};
    int files = 0;
    for (const QString& folder : folders) {
        QDirIterator it(QString::fromStdString(Pelor::Test::sourceFile(folder.toStdString()).string()),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
            ++files;
            int number = 0;
            while (!file.atEnd()) {
                const QByteArray bytes = file.readLine();
                ++number;
                // A count's placeholder is a '%' in a literal of the line:
                // most lines hold none, and are not decoded nor matched.
                if (!bytes.contains('%'))
                    continue;
                const QString line = QString::fromUtf8(bytes);
                if (line.trimmed().startsWith(QLatin1String("//")))
                    continue;
                // Only the string literals of the line.
                static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
                for (auto m = literal.globalMatch(line); m.hasNext();) {
                    const QString text = m.next().captured(1);
                    const QRegularExpressionMatch found = countBeforePluralNoun().match(text);
                    EXPECT_FALSE(found.hasMatch())
                        << path.toStdString() << ":" << number << ": \"" << text.toStdString()
                        << "\": put the count and its noun through countOf(n, \"" << found.captured(1).toStdString()
                        << "\" singular, \"" << found.captured(1).toStdString() << "\")";
                }
            }
        }
    }
    EXPECT_GT(files, 500);
}

} // namespace CountWordsTestFile
