// The progress window of the render without the main window: its form, the
// stored range that survives the busy mode, and the status text.

#include "gui/widgets/PelorProgressWindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace ProgressWindowTestFile {

namespace {

QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

} // namespace

TEST(PelorProgressWindow, FormHoldsTheNamedChildrenAndFixedHeight)
{
    app();
    PelorProgressWindow window(QStringLiteral("Processing image"), QStringLiteral("Title"), 0, 10000);
    EXPECT_EQ(window.objectName(), QStringLiteral("PelorProgressWindowClass"));
    EXPECT_TRUE(window.windowFlags() & Qt::Tool);
    EXPECT_TRUE(window.isModal());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Title"));
    auto* status = window.findChild<QLabel*>(QStringLiteral("statusText"));
    auto* icon = window.findChild<QLabel*>(QStringLiteral("appIcon"));
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    ASSERT_TRUE(status && icon && bar);
    EXPECT_EQ(status->text(), QStringLiteral("Processing image"));
    EXPECT_EQ(icon->size(), QSize(32, 32));
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 10000);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(window.minimumHeight(), 56);
    EXPECT_EQ(window.maximumHeight(), 56);
    EXPECT_EQ(window.lastValue(), -1);

    PelorProgressWindow plain;
    EXPECT_EQ(plain.text(), QString());
    EXPECT_EQ(plain.progressBar()->maximum(), 100);
}

TEST(PelorProgressWindow, StoredRangeFollowsTheSettersAndSurvivesBusyMode)
{
    app();
    struct Case {
        int min, max;
        bool setMinimum;
        int n;
        int expectMin, expectMax;
    };
    const Case cases[] = {
        {0, 10, true, 50, 50, 50},   // a minimum above the maximum drags it along
        {10, 20, false, 5, 5, 5},    // a maximum below the minimum drags it along
        {0, 10, true, 5, 5, 10},
        {0, 10, false, 50, 0, 50},
    };
    for (const Case& c : cases) {
        PelorProgressWindow window;
        window.setRange(c.min, c.max);
        c.setMinimum ? window.setMinimum(c.n) : window.setMaximum(c.n);
        EXPECT_EQ(window.minimum(), c.expectMin);
        EXPECT_EQ(window.maximum(), c.expectMax);
        window.start();
        EXPECT_EQ(window.progressBar()->minimum(), 0);
        EXPECT_EQ(window.progressBar()->maximum(), 0);
        window.stop();
        EXPECT_EQ(window.progressBar()->minimum(), c.expectMin);
        EXPECT_EQ(window.progressBar()->maximum(), c.expectMax);
    }
}

TEST(PelorProgressWindow, ValueAndStatusText)
{
    app();
    PelorProgressWindow window(QString(), QString(), 0, 10000);
    window.setValue(1234);
    EXPECT_EQ(window.progressBar()->value(), 1234);
    EXPECT_EQ(window.lastValue(), 1234);
    window.SetStatus(QStringLiteral("Loading"));
    EXPECT_EQ(window.text(), QStringLiteral("Loading"));
    window.setText(QStringLiteral("Painting"));
    EXPECT_EQ(window.text(), QStringLiteral("Painting"));
}

} // namespace ProgressWindowTestFile
