// The multi-handle gradient slider: ordering, pair halves split with Control,
// crossing, the reports of a drag and the silence of programmatic changes.
// The tests run at interface scale 1, so the handle margin m is 4 and a
// widget 109 pixels wide has a track of L = 109 - 1 - 4 - 4 = 100 pixels:
// the point of a handle at p lies at x = 4 + round(100 p).

#include "gui/widgets/RangeGradientSlider.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace RangeGradientSliderTestFile {

using Pelor::GUI::RangeGradientSlider;

namespace {

constexpr int kMargin = 4;
constexpr int kTrack = 100;

int pointX(double p)
{
    return kMargin + int(std::lround(p * kTrack));
}

// A slider of a 100-pixel track with the handles at the given positions.
std::unique_ptr<RangeGradientSlider> makeSlider(const std::vector<float>& values, bool pairMode = false)
{
    Pelor::Test::widgetApplication();
    auto slider = std::make_unique<RangeGradientSlider>();
    slider->resize(kTrack + 9, 24);
    slider->setPairMode(pairMode);
    slider->setValues(values);
    return slider;
}

// QTest::mouseMove takes no modifiers, and the Control state matters here.
void moveTo(QWidget* w, int x, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint pos(x, w->height() / 2);
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(w, &move);
}

void press(QWidget* w, int x, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mousePress(w, Qt::LeftButton, modifiers, QPoint(x, w->height() / 2));
}

void release(QWidget* w, int x, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseRelease(w, Qt::LeftButton, modifiers, QPoint(x, w->height() / 2));
}

struct Spies {
    explicit Spies(RangeGradientSlider* s)
        : changed(s, &RangeGradientSlider::valueChanged),
          deferred(s, &RangeGradientSlider::defferedValueChanged),
          commit(s, &RangeGradientSlider::valueCommit)
    {
    }
    QSignalSpy changed;
    QSignalSpy deferred;
    QSignalSpy commit;
};

} // namespace

TEST(RangeGradientSlider, FreshSliderHasOneHandleAtZero)
{
    auto s = makeSlider({});
    RangeGradientSlider fresh;
    EXPECT_EQ(fresh.count(), 1);
    EXPECT_FLOAT_EQ(fresh.value(0), 0.0f);
    EXPECT_EQ(s->count(), 0);
}

TEST(RangeGradientSlider, DraggedHandleMeetsButNeverPassesItsNeighbour)
{
    auto s = makeSlider({0.2f, 0.5f, 0.9f});
    Spies spies(s.get());
    press(s.get(), pointX(0.5));
    moveTo(s.get(), pointX(1.0));
    EXPECT_FLOAT_EQ(s->value(1), 0.9f);
    // During the drag the move is only pending.
    EXPECT_EQ(spies.changed.count(), 0);
    release(s.get(), pointX(1.0));
    EXPECT_FLOAT_EQ(s->value(1), 0.9f);
    EXPECT_FLOAT_EQ(s->value(2), 0.9f);
    // The release itself moves nothing; the stale pending report follows,
    // then the commit.
    ASSERT_EQ(spies.changed.count(), 1);
    EXPECT_EQ(spies.changed.at(0).at(0).toInt(), 1);
    EXPECT_FLOAT_EQ(spies.changed.at(0).at(1).toFloat(), 0.9f);
    EXPECT_EQ(spies.deferred.count(), 1);
    EXPECT_EQ(spies.commit.count(), 1);
    // Dragging left stops at the left neighbour.
    press(s.get(), pointX(0.2));
    moveTo(s.get(), pointX(0.95));
    release(s.get(), pointX(0.95));
    EXPECT_FLOAT_EQ(s->value(0), 0.9f);
    EXPECT_EQ(s->hitOrder().front(), 0);
}

TEST(RangeGradientSlider, CrossingAllowedLetsHandlesPassAndSwitchingOffSorts)
{
    auto s = makeSlider({0.2f, 0.5f});
    s->setColors(0, Qt::red, Qt::blue);
    s->setCrossingAllowed(true);
    s->setPosition(0, false, 0.7f);
    s->setPosition(1, false, 0.2f);
    EXPECT_FLOAT_EQ(s->value(0), 0.7f);
    EXPECT_FLOAT_EQ(s->value(1), 0.2f);
    // A drag may pass the other handle too.
    press(s.get(), pointX(0.2));
    moveTo(s.get(), pointX(0.9));
    release(s.get(), pointX(0.9));
    EXPECT_FLOAT_EQ(s->value(1), 0.9f);
    s->setPosition(1, false, 0.2f);
    s->setCrossingAllowed(false);
    EXPECT_FLOAT_EQ(s->value(0), 0.2f);
    EXPECT_FLOAT_EQ(s->value(1), 0.7f);
}

TEST(RangeGradientSlider, JoinedPairMovesTogetherWithoutControl)
{
    auto s = makeSlider({0.3f, 0.3f, 0.8f, 0.8f}, true);
    Spies spies(s.get());
    press(s.get(), pointX(0.3));
    moveTo(s.get(), pointX(1.0));
    release(s.get(), pointX(1.0));
    EXPECT_FLOAT_EQ(s->value(0), 0.8f);
    EXPECT_FLOAT_EQ(s->value(1), 0.8f);
    EXPECT_FLOAT_EQ(s->value(2), 0.8f);
    EXPECT_EQ(spies.commit.count(), 1);
    // Back to the left: the joined pair still moves as one.
    press(s.get(), pointX(0.8) - 2);
    moveTo(s.get(), pointX(0.1) - 2);
    release(s.get(), pointX(0.1) - 2);
    EXPECT_FLOAT_EQ(s->value(0), s->value(1));
    EXPECT_NEAR(s->value(0), 0.1f, 1e-6f);
}

TEST(RangeGradientSlider, ControlDragRightOfCentreSplitsOffTheRightHalf)
{
    auto s = makeSlider({0.3f, 0.3f, 0.8f, 0.8f}, true);
    press(s.get(), pointX(0.3) + 2, Qt::ControlModifier);
    moveTo(s.get(), pointX(0.5) + 2, Qt::ControlModifier);
    release(s.get(), pointX(0.5) + 2, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(s->value(0), 0.3f);
    EXPECT_FLOAT_EQ(s->value(1), 0.5f);
    // The left half pushed onto the split-off right half pushes it along.
    press(s.get(), pointX(0.3) - 2);
    moveTo(s.get(), pointX(0.6) - 2);
    release(s.get(), pointX(0.6) - 2);
    EXPECT_FLOAT_EQ(s->value(0), 0.6f);
    EXPECT_FLOAT_EQ(s->value(1), 0.6f);
    // Joined again, they are drawn as one handle: painting must cope.
    const QImage image = s->grab().toImage();
    EXPECT_FALSE(image.isNull());
}

TEST(RangeGradientSlider, ControlDragFirstMovingLeftHandsTheDragToTheLeftHalf)
{
    auto s = makeSlider({0.3f, 0.3f, 0.8f, 0.8f}, true);
    Spies spies(s.get());
    press(s.get(), pointX(0.3) + 2, Qt::ControlModifier);
    moveTo(s.get(), pointX(0.1) + 2, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(s->value(0), 0.1f);
    EXPECT_FLOAT_EQ(s->value(1), 0.3f);
    // The left half keeps following the pointer.
    moveTo(s.get(), pointX(0.2) + 2, Qt::ControlModifier);
    release(s.get(), pointX(0.2) + 2, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(s->value(0), 0.2f);
    EXPECT_FLOAT_EQ(s->value(1), 0.3f);
    EXPECT_EQ(spies.commit.count(), 1);
    ASSERT_GE(spies.changed.count(), 1);
    EXPECT_EQ(spies.changed.last().at(0).toInt(), 0);
}

TEST(RangeGradientSlider, PairHalvesStopAtTheNeighbouringPairs)
{
    auto s = makeSlider({0.3f, 0.4f, 0.6f, 0.7f}, true);
    s->setPosition(1, false, 0.9f);
    EXPECT_FLOAT_EQ(s->value(1), 0.6f);
    s->setPosition(2, false, 0.1f);
    EXPECT_FLOAT_EQ(s->value(2), 0.6f); // limited by 1, which sits at 0.6 now
    s->setPosition(3, false, 0.0f);
    EXPECT_FLOAT_EQ(s->value(3), 0.6f);
    EXPECT_FLOAT_EQ(s->value(2), 0.6f);
}

TEST(RangeGradientSlider, ClickOnNothingChangesAndEmitsNothing)
{
    auto s = makeSlider({0.2f, 0.8f});
    Spies spies(s.get());
    press(s.get(), pointX(0.5));
    moveTo(s.get(), pointX(0.6));
    release(s.get(), pointX(0.6));
    EXPECT_FLOAT_EQ(s->value(0), 0.2f);
    EXPECT_FLOAT_EQ(s->value(1), 0.8f);
    EXPECT_EQ(spies.changed.count() + spies.deferred.count() + spies.commit.count(), 0);
}

TEST(RangeGradientSlider, ClickAndReleaseSnapsTheHandleToItsPixel)
{
    struct Case {
        float p;
        bool moves;
    };
    for (const Case& c : {Case{0.333f, true}, Case{0.5f, false}, Case{0.0f, false}}) {
        auto s = makeSlider({c.p});
        Spies spies(s.get());
        press(s.get(), pointX(c.p) + 1);
        release(s.get(), pointX(c.p) + 1);
        const float snapped = float(std::lround(double(c.p) * kTrack)) / kTrack;
        EXPECT_NEAR(s->value(0), snapped, 1e-6f) << c.p;
        EXPECT_EQ(spies.changed.count(), c.moves ? 1 : 0) << c.p;
        EXPECT_EQ(spies.commit.count(), c.moves ? 1 : 0) << c.p;
        EXPECT_EQ(spies.deferred.count(), 0) << c.p;
    }
}

TEST(RangeGradientSlider, ProgrammaticSetsClampAndReportOnlyChanges)
{
    auto s = makeSlider({0.5f});
    Spies spies(s.get());
    s->setPosition(0, false, 0.5f + 5e-7f);
    EXPECT_EQ(spies.changed.count(), 0);
    s->setPosition(0, false, 1.5f);
    EXPECT_FLOAT_EQ(s->value(0), 1.0f);
    ASSERT_EQ(spies.changed.count(), 1);
    EXPECT_FLOAT_EQ(spies.changed.at(0).at(1).toFloat(), 1.0f);
    s->setPosition(0, false, std::nanf(""));
    EXPECT_FLOAT_EQ(s->value(0), 0.0f);
    s->blockSignals(true);
    s->setPosition(0, false, 0.25f);
    s->blockSignals(false);
    EXPECT_EQ(spies.changed.count(), 2);
    // Out-of-range indices are ignored.
    s->setPosition(3, false, 0.5f);
    s->setColors(-1, Qt::red, Qt::red);
    EXPECT_EQ(spies.changed.count(), 2);
    s->setValues({0.1f, 0.2f});
    EXPECT_EQ(spies.changed.count(), 2);
    // Values outside 0..1 are taken as given; values that are no number as 0.
    s->setValues({-0.5f, std::nanf(""), 1.5f});
    EXPECT_FLOAT_EQ(s->value(0), -0.5f);
    EXPECT_FLOAT_EQ(s->value(1), 0.0f);
    EXPECT_FLOAT_EQ(s->value(2), 1.5f);
    EXPECT_FALSE(s->grab().toImage().isNull());
    EXPECT_EQ(spies.commit.count(), 0);
}

TEST(RangeGradientSlider, DragReportsAreThrottledThenFlushedAtTheRelease)
{
    auto s = makeSlider({0.2f});
    Spies spies(s.get());
    press(s.get(), pointX(0.2));
    moveTo(s.get(), pointX(0.4));
    // Eight ticks of the 32 ms timer make one report.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spies.deferred.count() >= 1; }, Pelor::Test::kEventWaitMs));
    ASSERT_GE(spies.changed.count(), 1);
    EXPECT_FLOAT_EQ(spies.changed.last().at(1).toFloat(), 0.4f);
    const int reported = spies.changed.count();
    const int deferred = spies.deferred.count();
    moveTo(s.get(), pointX(0.6));
    release(s.get(), pointX(0.7));
    // The release point differs from the last move: reported at once; then
    // the stale throttled report; then the commit.
    ASSERT_EQ(spies.changed.count(), reported + 2);
    EXPECT_FLOAT_EQ(spies.changed.at(reported).at(1).toFloat(), 0.7f);
    EXPECT_FLOAT_EQ(spies.changed.at(reported + 1).at(1).toFloat(), 0.7f);
    EXPECT_EQ(spies.deferred.count(), deferred + 1);
    EXPECT_EQ(spies.commit.count(), 1);
}

TEST(RangeGradientSlider, PaintsGrooveAndHandles)
{
    auto s = makeSlider({0.0f, 1.0f});
    s->setGradient(Qt::red, Qt::blue);
    s->setColors(1, Qt::green, Qt::black);
    const QImage image = s->grab().toImage();
    // The groove interior starts red at its left and ends near blue.
    EXPECT_GT(QColor(image.pixel(kMargin, 1)).red(), 230);
    EXPECT_GT(QColor(image.pixel(kMargin + kTrack - 1, 1)).blue(), 200);
    // The second handle's point (x = m + L) in its fill colour near its base.
    EXPECT_EQ(QColor(image.pixel(kMargin + kTrack, image.height() - 3)), QColor(Qt::green));
    // New values give every handle the default colours, drawn afresh.
    s->setValues({0.0f, 1.0f});
    const QImage plain = s->grab().toImage();
    EXPECT_EQ(QColor(plain.pixel(kMargin + kTrack, plain.height() - 3)), QColor(Qt::white));
    // A tiny slider draws nothing and takes no press.
    s->resize(5, 3);
    EXPECT_FALSE(s->grab().toImage().isNull());
    press(s.get(), 1);
    release(s.get(), 1);
}

TEST(RangeGradientSlider, PilesAtTheEndsComeApartFromTheInside)
{
    // The right half of pair 0 and the joined pair 1 all sit at 1. A press
    // on the pile hits pair 1, which could not move left past the right half
    // of pair 0; the grab goes to that right half instead, alone.
    auto s = makeSlider({0.2f, 1.0f, 1.0f, 1.0f}, true);
    Spies spies(s.get());
    press(s.get(), pointX(1.0) - 2);
    moveTo(s.get(), pointX(0.6) - 2);
    release(s.get(), pointX(0.6) - 2);
    EXPECT_FLOAT_EQ(s->value(0), 0.2f);
    EXPECT_NEAR(s->value(1), 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(s->value(2), 1.0f);
    EXPECT_FLOAT_EQ(s->value(3), 1.0f);
    EXPECT_EQ(spies.commit.count(), 1);
    ASSERT_EQ(s->hitOrder().size(), 4u);
    EXPECT_EQ(s->hitOrder()[0], 1);
    EXPECT_EQ(s->hitOrder()[1], 0);

    // The mirror pile at 0: Control and a press right of the centre pick
    // the right half of pair 0, which hands the grab to the left half of
    // pair 1 lying on it.
    auto t = makeSlider({0.0f, 0.0f, 0.0f, 0.8f}, true);
    press(t.get(), pointX(0.0) + 2, Qt::ControlModifier);
    moveTo(t.get(), pointX(0.4) + 2, Qt::ControlModifier);
    release(t.get(), pointX(0.4) + 2, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(t->value(0), 0.0f);
    EXPECT_FLOAT_EQ(t->value(1), 0.0f);
    EXPECT_NEAR(t->value(2), 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(t->value(3), 0.8f);
}

} // namespace RangeGradientSliderTestFile
