// The progress strip: the value it shows for a fraction (the span times the
// fraction, halves away from zero, plus the offset), its poll timer only
// while shown with a record, the busy indicator, and the buttons by mode.

#include "datastorage/core/ProgressData.h"
#include "document/ui/EvalProgressBar.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace EvalProgressBarTestFile {

using Pelor::DataStorage::ProgressData;
using Pelor::Document::EvalProgressBar;

namespace {

// A record whose fraction is done / total.
void setFraction(ProgressData& p, int done, int total)
{
    p.setSimpleMode(false);
    p.reset();
    p.setSimpleMode(true);
    p.setTotal(total);
    p.stepBy(done);
}

} // namespace

TEST(EvalProgressBar, ShowsTheFractionOnItsRange)
{
    Pelor::Test::widgetApplication();
    ProgressData progress;
    EvalProgressBar bar(&progress);
    EXPECT_EQ(progress.displayOffset(), 0);
    EXPECT_EQ(progress.displaySpan(), 1000);
    bar.show();
    const struct {
        int done, total, shown;
    } cases[] = {{5, 10000, 1}, {4, 10000, 0}, {1, 2, 500}, {1, 3, 333}, {2, 3, 667}, {1, 1, 1000}};
    for (const auto& c : cases) {
        setFraction(progress, c.done, c.total);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar.progressBar()->value() == c.shown; }, Pelor::Test::kEventWaitMs))
            << c.done << "/" << c.total << " shows " << bar.progressBar()->value();
    }
}

TEST(EvalProgressBar, PollsOnlyWhileShownWithARecordAndKeepsItsRecord)
{
    Pelor::Test::widgetApplication();
    EvalProgressBar none(nullptr);
    none.show();
    EXPECT_FALSE(none.isPolling());
    EXPECT_EQ(none.progressBar()->value(), 0);

    ProgressData progress;
    EvalProgressBar bar(&progress);
    EXPECT_FALSE(bar.isVisible());
    bar.show();
    EXPECT_TRUE(bar.isPolling());
    setFraction(progress, 1, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.progressBar()->value() == 500; }, Pelor::Test::kEventWaitMs));
    bar.SetProgress(&progress);
    EXPECT_EQ(bar.progressBar()->value(), 500) << "the same record again does not reset the bar";
    ProgressData other;
    bar.SetProgress(&other);
    EXPECT_EQ(bar.progressBar()->value(), 0);
    EXPECT_EQ(other.displaySpan(), 1000);
    bar.hide();
    EXPECT_FALSE(bar.isPolling());
}

TEST(EvalProgressBar, BusyIndicatorComesAndGoes)
{
    Pelor::Test::widgetApplication();
    ProgressData progress;
    EvalProgressBar bar(&progress);
    bar.show();
    progress.setBusy(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.progressBar()->maximum() == 0; }, Pelor::Test::kEventWaitMs));
    progress.setBusy(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.progressBar()->maximum() == 1000; }, Pelor::Test::kEventWaitMs));
    EXPECT_EQ(bar.progressBar()->minimum(), 0);
}

TEST(EvalProgressBar, ButtonsAndTheirSignalsByMode)
{
    Pelor::Test::widgetApplication();
    EvalProgressBar bar(nullptr);
    bar.show();
    QSignalSpy canceled(&bar, &EvalProgressBar::Canceled);
    QSignalSpy commited(&bar, &EvalProgressBar::Commited);
    EXPECT_TRUE(bar.cancelButton()->isVisible());
    EXPECT_FALSE(bar.commitButton()->isVisible());
    EXPECT_EQ(bar.cancelButton()->text(), QStringLiteral("Cancel"));
    bar.cancelButton()->click();
    EXPECT_EQ(canceled.count(), 1);
    bar.SetButtonMode(0);
    EXPECT_FALSE(bar.cancelButton()->isVisible());
    EXPECT_FALSE(bar.commitButton()->isVisible());
    EXPECT_EQ(bar.cancelButton()->text(), QStringLiteral("???"));
    bar.SetButtonMode(2);
    EXPECT_TRUE(bar.commitButton()->isVisible());
    EXPECT_EQ(bar.cancelButton()->text(), QStringLiteral("Stop"));
    EXPECT_EQ(bar.commitButton()->text(), QStringLiteral("Stop"));
    bar.buttonClick();
    EXPECT_EQ(commited.count(), 1);
    EXPECT_EQ(canceled.count(), 1);
    // A receiver of Canceled that switches to mode 2 gets Commited too.
    bar.SetButtonMode(1);
    QObject::connect(&bar, &EvalProgressBar::Canceled, &bar, [&bar] { bar.SetButtonMode(2); });
    bar.buttonClick();
    EXPECT_EQ(canceled.count(), 2);
    EXPECT_EQ(commited.count(), 2);
}

} // namespace EvalProgressBarTestFile
