// PostScript names of the installed fonts (fontconfig's list, checked with
// fc-list: DejaVu, Roboto and Roboto Condensed are installed on the build
// machines). Cases whose family is missing are skipped.

#include "fileformat/core/FontNames.h"

#include "tests/common/TestApplication.h"

#include <QFontInfo>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace FontNamesTestFile {

namespace {

using namespace Pelor::Document::FileFormat;

// The widget application is made when the tests run, not when they are
// listed (listing runs without a display).
class WidgetApplication : public ::testing::Environment {
public:
    void SetUp() override { Pelor::Test::widgetApplication(); }
};
::testing::Environment* const kApplication = ::testing::AddGlobalTestEnvironment(new WidgetApplication);

bool installed(const QString& family) { return SharedFontDatabase()->families().contains(family); }

TEST(FontNames, SharedDatabaseIsOne) { EXPECT_EQ(SharedFontDatabase(), SharedFontDatabase()); }

TEST(FontNames, PostScriptNameWithSyntheticStyles)
{
    const struct {
        const char* family;
        int weight;
        bool italic;
        const char* name;
        int synthetic;
    } kCases[] = {
        {"DejaVu Sans", QFont::Bold, false, "DejaVuSans-Bold", 0},
        {"DejaVu Sans", QFont::Normal, false, "DejaVuSans", 0},
        {"DejaVu Serif", QFont::Bold, true, "DejaVuSerif-BoldItalic", 0},
        // Only a regular face: its name, bold to imitate.
        {"DejaVu Math TeX Gyre", QFont::Bold, false, "DejaVuMathTeXGyre-Regular", 2},
        {"DejaVu Math TeX Gyre", QFont::Bold, true, "DejaVuMathTeXGyre-Regular", 3},
    };
    for (const auto& c : kCases) {
        // The test tools install the faces (fonts-dejavu-extra).
        ASSERT_TRUE(installed(QLatin1String(c.family))) << c.family << " is not installed";
        QFont font(QLatin1String(c.family));
        font.setWeight(c.weight);
        font.setItalic(c.italic);
        QString name;
        int synthetic = -1;
        ASSERT_TRUE(PostScriptName(font, name, &synthetic)) << c.family;
        EXPECT_EQ(name, QLatin1String(c.name));
        EXPECT_EQ(synthetic, c.synthetic) << c.name;
    }
}

TEST(FontNames, UnknownFamilyGivesNoNameAndLeavesSyntheticAlone)
{
    QFont font(QStringLiteral("No Such Family Qq"));
    font.setBold(true);
    QString name = QStringLiteral("kept");
    int synthetic = -7;
    EXPECT_FALSE(PostScriptName(font, name, &synthetic));
    EXPECT_EQ(name, QStringLiteral("kept"));
    EXPECT_EQ(synthetic, -7);
}

TEST(FontNames, FontFromPostScriptNameFindsTheBestFace)
{
    // The test tools install the faces (fonts-dejavu-extra, fonts-roboto-unhinted).
    ASSERT_TRUE(installed(QStringLiteral("DejaVu Serif"))) << "DejaVu Serif is not installed";
    ASSERT_TRUE(installed(QStringLiteral("Roboto Condensed"))) << "Roboto Condensed is not installed";
    const struct {
        const char* request;
        const char* expected;
    } kCases[] = {
        {"DejaVuSerif-BoldItalic", "DejaVuSerif-BoldItalic"},
        // No face carries the bare name: the "-Regular" face.
        {"RobotoCondensed", "RobotoCondensed-Regular"},
        // No exact face: the longest shared prefix.
        {"DejaVuSerif-BoldItalicWide", "DejaVuSerif-BoldItalic"},
    };
    for (const auto& c : kCases) {
        const QFont font = FontFromPostScriptName(QLatin1String(c.request));
        QString name;
        ASSERT_TRUE(PostScriptName(font, name, nullptr)) << c.request;
        EXPECT_EQ(name, QLatin1String(c.expected)) << c.request;
    }
    EXPECT_EQ(FontFromPostScriptName(QStringLiteral("Zqx-Bold")), QFont());
    EXPECT_EQ(FontFromPostScriptName(QString()).family(), QFont().family());
}

} // namespace

} // namespace FontNamesTestFile
