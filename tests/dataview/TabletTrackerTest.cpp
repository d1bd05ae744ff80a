// Pairing of mouse events with the tablet events they were synthesised from:
// the 150 ms window on the monotonic clock, one mouse event per record, the
// release that lost its record, and the double click's 60 ms.

#include "dataview/TabletTracker.h"

#include <QtGlobal>

#include <gtest/gtest.h>

namespace TabletTrackerTestFile {

using Pelor::DataView::PenState;
using Pelor::DataView::TabletTracker;

PenState pen(float pressure, int pointerType = 1)
{
    PenState p;
    p.pressure = pressure;
    p.pointerType = pointerType;
    p.device = 2;
    return p;
}

TEST(TabletPairing, RecordServesOneMouseEventWithinTheWindow)
{
    struct Case {
        const char* what;
        int kind;
        int64_t recordAt;
        int64_t mouseAt;
        bool matches;
    };
    const Case cases[] = {
        {"press 40 ms later", TabletTracker::Press, 1000, 1040, true},
        {"press 149 ms later", TabletTracker::Press, 1000, 1149, true},
        {"press 150 ms later", TabletTracker::Press, 1000, 1150, false},
        {"press 200 ms later", TabletTracker::Press, 1000, 1200, false},
        {"move at once", TabletTracker::Move, 5000, 5000, true},
        {"release 100 ms later", TabletTracker::Release, 0, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TabletTracker tracker;
        tracker.Record(c.kind, c.recordAt, pen(0.25f));
        const PenState* matched = tracker.Match(c.kind, Qt::LeftButton, Qt::LeftButton, c.mouseAt);
        EXPECT_EQ(matched != nullptr, c.matches);
        if (matched) {
            EXPECT_FLOAT_EQ(matched->pressure, 0.25f);
            EXPECT_EQ(tracker.SlotAt(c.kind).state, TabletTracker::Used);
            // Used once only.
            EXPECT_EQ(tracker.Match(c.kind, Qt::LeftButton, Qt::LeftButton, c.mouseAt + 1), nullptr);
        }
    }
}

TEST(TabletPairing, ReleaseWithoutRecordBelongsToThePenThatPressed)
{
    TabletTracker tracker;
    tracker.Record(TabletTracker::Press, 100, pen(0.5f));
    ASSERT_NE(tracker.Match(TabletTracker::Press, Qt::LeftButton, Qt::LeftButton, 110), nullptr);
    EXPECT_EQ(tracker.TabletButtons(), int(Qt::LeftButton));
    tracker.Record(TabletTracker::Move, 400, pen(0.75f));
    // Long after: no release record, but the button went down by the pen; the
    // newer of move and press answers.
    const PenState* matched = tracker.Match(TabletTracker::Release, 0, Qt::LeftButton, 2000);
    ASSERT_NE(matched, nullptr);
    EXPECT_FLOAT_EQ(matched->pressure, 0.75f);
    EXPECT_EQ(tracker.TabletButtons(), 0);
    EXPECT_EQ(tracker.Match(TabletTracker::Release, 0, Qt::LeftButton, 2001), nullptr);
}

TEST(TabletPairing, DoubleClickTakesTheUsedPressWithin60Ms)
{
    TabletTracker tracker;
    tracker.Record(TabletTracker::Press, 100, pen(0.5f));
    EXPECT_EQ(tracker.Match(TabletTracker::DoubleClick, 1, 1, 110), nullptr) << "press not used yet";
    ASSERT_NE(tracker.Match(TabletTracker::Press, 1, 1, 105), nullptr);
    EXPECT_NE(tracker.Match(TabletTracker::DoubleClick, 1, 1, 159), nullptr);
    EXPECT_EQ(tracker.Match(TabletTracker::DoubleClick, 1, 1, 160), nullptr);
}

} // namespace TabletTrackerTestFile
