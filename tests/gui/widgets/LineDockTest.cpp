// The line dock's layout: panels never overlap, pins hold only at the two
// ends, the scroll bar shows exactly when the line overflows, and splitter
// drags start at four pixels.

#include "gui/widgets/BaseDock.h"
#include "gui/widgets/LineDock.h"
#include "gui/widgets/ToolPalette.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Pelor::GUI;

namespace {

// Gives the line dock margins, a splitter width and separators of their own,
// so that every term of the layout counts.
class MetricStyle : public QProxyStyle {
public:
    // Building on Fusion by name keeps the metrics not listed below the same on every platform.
    // The proxy takes ownership of the style it is given.
    MetricStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // The custom metrics are offsets from PM_CustomBase and have no enumerators of their own,
        // so the switch and its labels run on unsigned values instead of the enum.
        switch (unsigned(metric)) {
        case unsigned(QStyle::PM_SplitterWidth):
            // The tests read this value back as the layout's spacing, and the overflow sums below
            // count on it.
            return 5;
        case unsigned(QStyle::PM_CustomBase + 3):
            return 6; // separator
        case unsigned(QStyle::PM_CustomBase + 4):
            return 2;
        case unsigned(QStyle::PM_CustomBase + 5):
            return 3;
        case unsigned(QStyle::PM_CustomBase + 6):
            return 4;
        case unsigned(QStyle::PM_CustomBase + 7):
            return 5;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

QStyle* metricStyle()
{
    // Created on the first call, which the tests make only after widgetApplication() has run, and
    // kept until the process ends. QWidget::setStyle() does not take ownership, so the style has
    // to outlive the docks that share it.
    static MetricStyle* style = new MetricStyle;
    return style;
}

// A line dock drawn with the metric style.
class TestDock : public LineDock {
public:
    // A style set on a widget does not reach its children, so the metrics apply to the dock itself
    // and not to the panels put into it.
    explicit TestDock(int area, QWidget* parent = nullptr) : LineDock(area, parent) { setStyle(metricStyle()); }
};

// A plain panel of a fixed or resizable length.
QWidget* plainPanel(int length, int minimum, int maximum)
{
    auto* w = new QWidget;
    // Equal minimum and maximum make the length fixed, as in plainPanel(60, 60, 60). With
    // plainPanel(100, 40, 130) the panel starts at 100 and a splitter can take it anywhere from 40
    // to 130.
    w->setMinimumSize(40, minimum);
    w->setMaximumSize(QWIDGETSIZE_MAX, maximum);
    w->resize(100, length);
    // Preferred lets a panel change length without asking for spare room. The flex test replaces
    // it with Expanding for the one panel that should grow.
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return w;
}

// A tool palette, always pinned.
QWidget* pinnedPanel(int length)
{
    auto* palette = new ToolPalette;
    palette->setFixedSize(100, length);
    return palette;
}

// The part of the item's widget that shows (its geometry cut by its mask).
QRect visiblePart(const QWidget* w)
{
    // The null rectangle intersects nothing and counts as empty, so hidden panels drop out of the
    // overlap and containment checks without a special case.
    if (!w->isVisible())
        return {};
    const QRect g = w->geometry();
    // An empty region is what mask() returns when no mask is set, so here it means the whole
    // widget shows.
    if (w->mask().isEmpty())
        return g;
    // The mask is in the widget's own coordinates and has to be moved to the parent's before it is
    // compared. A panel 60 high at y = 150 whose mask covers rows 0 to 39 shows in rows 150 to
    // 189.
    return w->mask().boundingRect().translated(g.topLeft()).intersected(g);
}

// One parameter set: the kinds of panel along the line and the height asked for the dock.
struct Layout {
    const char* pattern; // 'P' pinned, 'S' scrolling, in line order
    int dockLength;      // the dock's height (a vertical line)
};

// Carries no state of its own; it only lets the same checks run over the table of patterns and
// heights below.
class LineDockLayoutTest : public ::testing::TestWithParam<Layout> {};

// Works out the needed length from the pattern alone and compares it with the layout's overflow.
// It then checks which panels are laid out pinned, and last the visible rectangles at three scroll
// positions.
TEST_P(LineDockLayoutTest, InvariantsHold)
{
    Pelor::Test::widgetApplication();
    const Layout c = GetParam();
    TestDock dock(kDockSideLeft);
    const int length = 60;
    // The panels go in by pattern order, so index i in the pattern is item i of the layout in the
    // checks that follow.
    for (const char* p = c.pattern; *p; ++p)
        dock.addWidget(*p == 'P' ? pinnedPanel(length) : plainPanel(length, length, length));
    dock.resize(120, c.dockLength);
    dock.show();
    LineDockLayout* layout = dock.lineLayout();
    // The sums below hold only if the metric style reached the layout, so a mismatch ends the test
    // here instead of showing up as a wrong overflow.
    ASSERT_EQ(layout->spacing(), 5);
    ASSERT_EQ(layout->separatorThickness(), 6);
    // Laying out directly makes the geometry current at once, without waiting for events. It uses
    // dock.rect() and not the height asked for, since the two can differ.
    layout->setGeometry(dock.rect());

    // Independent count of the overflow: all panels are fixed, so the gaps
    // are the spacing; pinned ends add a separator each when something
    // scrolls.
    const int n = int(strlen(c.pattern));
    bool anyScrolling = false;
    for (int i = 0; i < n; ++i)
        anyScrolling = anyScrolling || c.pattern[i] == 'S';
    // "PSP" needs 3 * 60 + 2 * 5 = 190, and two separators of 6 bring it to 202. "PP" stays at 125
    // because nothing in it scrolls. In "PSPSP" the middle P adds no separator: 320 + 12 = 332.
    int needed = n * length + (n - 1) * layout->spacing();
    if (anyScrolling) {
        if (c.pattern[0] == 'P')
            needed += layout->separatorThickness();
        if (c.pattern[n - 1] == 'P')
            needed += layout->separatorThickness();
    }
    // The dock may be held below the asked length by the layout's maximum.
    EXPECT_LE(dock.height(), c.dockLength);
    // Measured against the contents rectangle, so the margins are already taken off. The result is
    // negative when room is left over, and the layout has to report that same negative number.
    const int overflow = needed - layout->contentsRect().height();
    EXPECT_EQ(layout->overflow(), overflow);
    // A single pixel too many is enough to show the bar; an exact fit, with overflow 0, shows
    // none.
    EXPECT_EQ(layout->scrollBar()->isVisibleTo(&dock), overflow >= 1) << c.pattern << " " << c.dockLength;

    // Pins: only runs at the two ends are laid out pinned.
    std::string pins;
    for (int i = 0; i < n; ++i)
        pins += layout->laidOutPinned(i) ? 'P' : 'S';
    // For "PSPSP" the expected result is "PSSSP": the first S is at 1, the last at 3, and the
    // pinned panel at 2 scrolls with its neighbours. A line without any S, such as "PP", gives
    // npos and skips the check.
    const size_t firstS = pins.find('S');
    const size_t lastS = pins.rfind('S');
    if (firstS != std::string::npos) {
        for (size_t i = firstS; i <= lastS; ++i)
            EXPECT_EQ(pins[i], 'S') << pins;
    }
    for (int i = 0; i < n; ++i) {
        // Checked in this direction only: a scrolling panel must never be laid out pinned, while a
        // pinned panel caught between scrolling ones may well be laid out as scrolling.
        if (c.pattern[i] == 'S') {
            EXPECT_EQ(pins[i], 'S');
        }
    }

    // No two visible parts overlap, and none covers the scroll bar: at the
    // start, at the end and halfway through the scrolling range.
    const int range = layout->scrollBar()->isVisibleTo(&dock) ? layout->overflow() : 0;
    for (int value : {0, range, range / 2}) {
        if (range > 0) {
            layout->scrollBar()->setValue(value);
            // The layout is run again so that the new bar value shows in the panel geometry before
            // it is read. The offset is the bar's value negated, as scrolling down moves the
            // panels up.
            layout->setGeometry(dock.rect());
            ASSERT_EQ(layout->scrollOffset(), -value);
        }
        std::vector<QRect> parts;
        for (int i = 0; i < n; ++i)
            parts.push_back(visiblePart(dock.lineLayout()->itemAt(i)->widget()));
        // Pairs are compared once, with j above i. Rectangles that only touch do not intersect, so
        // panels may lie edge to edge.
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j)
                EXPECT_FALSE(parts[i].intersects(parts[j]))
                    << c.pattern << " items " << i << "," << j << " at " << value;
            if (layout->scrollBar()->isVisibleTo(&dock)) {
                EXPECT_FALSE(parts[i].intersects(layout->scrollBar()->geometry())) << c.pattern << " item " << i;
            }
            // Laid-out panels stay inside the dock's contents.
            if (!parts[i].isEmpty()) {
                EXPECT_TRUE(layout->contentsRect().contains(parts[i])) << c.pattern << " item " << i;
            }
        }
    }
}

// The heights put most patterns on both sides of overflowing. "PSP" needs 202, so it cannot fit in
// 200 even before margins; "SSS" needs 190, which 160 cannot hold; "PP" needs 125, more than the
// 100 it gets.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineDockLayoutTest,
    ::testing::Values(Layout{"PP", 400}, Layout{"PP", 100}, Layout{"PSP", 400}, Layout{"PSP", 200},
                      Layout{"SPS", 400}, Layout{"SPS", 150}, Layout{"PPSSPP", 600}, Layout{"PPSSPP", 300},
                      Layout{"PSSSP", 200}, Layout{"SSS", 250}, Layout{"SSS", 160}, Layout{"PSPSP", 500}));

// Separators divide pinned ends from a scrolling part. With two pinned panels of 50 there is no
// such part, and both separator rectangles have to stay invalid.
TEST(LineDockTest, OnlyPinnedPanelsAddNoSeparators)
{
    Pelor::Test::widgetApplication();
    TestDock dock(kDockSideLeft);
    dock.addWidget(pinnedPanel(50));
    dock.addWidget(pinnedPanel(50));
    dock.resize(120, 400);
    dock.show();
    dock.lineLayout()->setGeometry(dock.rect());
    EXPECT_FALSE(dock.lineLayout()->headSeparator().isValid());
    EXPECT_FALSE(dock.lineLayout()->tailSeparator().isValid());
    EXPECT_FALSE(dock.lineLayout()->scrollBar()->isVisibleTo(&dock));
}

TEST(LineDockTest, ScrollBarSitsOnTheOuterEdge)
{
    Pelor::Test::widgetApplication();
    for (int area : {kDockSideLeft, kDockSideRight}) {
        TestDock dock(area);
        // Four panels of 80 with three gaps of 5 need 335, well over the dock's 200, so the bar is
        // sure to show.
        for (int i = 0; i < 4; ++i)
            dock.addWidget(plainPanel(80, 80, 80));
        dock.resize(150, 200);
        dock.show();
        dock.lineLayout()->setGeometry(dock.rect());
        QScrollBar* bar = dock.lineLayout()->scrollBar();
        ASSERT_TRUE(bar->isVisibleTo(&dock));
        // The bar's centre is compared with the panel edges: left of them in a left dock, right of
        // them in a right dock.
        const int barCentre = bar->geometry().center().x();
        for (int i = 0; i < 4; ++i) {
            const QRect panel = dock.lineLayout()->itemAt(i)->widget()->geometry();
            if (area == kDockSideLeft) {
                EXPECT_LT(barCentre, panel.left());
            } else {
                EXPECT_GT(barCentre, panel.right());
            }
        }
        // With the maximum equal to the overflow, the end of the bar's travel is exactly where the
        // last hidden pixel comes into view.
        EXPECT_EQ(bar->maximum(), dock.lineLayout()->overflow());
    }
}

// Drives the dock with mouse events at global positions.
void sendMouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
{
    // A move event names no button that caused it; what is held down travels in the buttons
    // argument. For a release the caller passes NoButton there, because the left button is already
    // up.
    QMouseEvent e(type, w->mapFromGlobal(global), global,
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent() delivers before it returns, so the tests can read the new geometry on the next
    // line.
    QApplication::sendEvent(w, &e);
}

// The moves are sent as distances from the press point. The first panel starts at 100 with a range
// of 40 to 130, and the second is loose enough to leave the first one's maximum as the limit that
// is reached.
TEST(LineDockTest, SplitterDragStartsAtFourPixelsAndStopsAtTheMaximum)
{
    Pelor::Test::widgetApplication();
    TestDock dock(kDockSideLeft);
    QWidget* first = plainPanel(100, 40, 130);
    dock.addWidget(first);
    dock.addWidget(plainPanel(100, 40, 400));
    dock.resize(150, 500);
    dock.show();
    LineDockLayout* layout = dock.lineLayout();
    layout->setGeometry(dock.rect());
    // Handles are keyed by the index of the panel before them, so 0 is the one between the two
    // panels.
    ASSERT_TRUE(layout->handles().contains(0));
    const QPoint press = dock.mapToGlobal(layout->handles().value(0).center());
    ASSERT_EQ(first->height(), 100);

    sendMouse(&dock, QEvent::MouseButtonPress, press, Qt::LeftButton);
    // The drag counts as begun on the press itself; the four pixels only decide when the lengths
    // start to follow.
    ASSERT_TRUE(layout->isDragging());
    sendMouse(&dock, QEvent::MouseMove, press + QPoint(0, 3), Qt::LeftButton);
    EXPECT_EQ(first->height(), 100);
    sendMouse(&dock, QEvent::MouseMove, press + QPoint(0, -3), Qt::LeftButton);
    EXPECT_EQ(first->height(), 100);
    sendMouse(&dock, QEvent::MouseMove, press + QPoint(0, 4), Qt::LeftButton);
    // The whole distance from the press counts once the threshold is reached: 100 + 4 = 104, not
    // 101.
    EXPECT_EQ(first->height(), 104);

    // Past the maximum (130) the pointer is put back onto the handle.
    const QPoint far = press + QPoint(0, 4 + 50);
    sendMouse(&dock, QEvent::MouseMove, far, Qt::LeftButton);
    EXPECT_EQ(first->height(), 130);
    // The pointer is 54 past the press, but the panel can grow only 30, from 100 to 130. The
    // remaining 24, written as 50 - 26, is how far the cursor is moved back.
    EXPECT_EQ(QCursor::pos(), far - QPoint(0, 50 - 26));
    sendMouse(&dock, QEvent::MouseButtonRelease, far, Qt::NoButton);
    EXPECT_FALSE(layout->isDragging());
    EXPECT_EQ(first->height(), 130); // the next pass keeps the dragged length
    EXPECT_FALSE(first->geometry().intersects(layout->itemAt(1)->widget()->geometry()));
}

// The dock lives on the heap because it deletes itself when its last panel is taken; the QPointer
// turns null at that moment and shows it.
TEST(LineDockTest, TakingTheLastPanelHidesAndDeletesTheDock)
{
    Pelor::Test::widgetApplication();
    QPointer<LineDock> dock = new TestDock(kDockSideLeft);
    QWidget* panel = plainPanel(50, 50, 50);
    dock->addWidget(panel);
    dock->show();
    EXPECT_EQ(dock->takeWidget(0), panel);
    EXPECT_TRUE(dock->isHidden());
    // Taking from the emptied dock, which still exists until its deletion is delivered, gives
    // null.
    EXPECT_EQ(dock->takeWidget(0), nullptr);
    // Deferred deletions are flushed by asking for that event type. The wait lets other queued
    // events run, and the second flush picks up a deletion that those may have asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dock.isNull());
    // takeWidget() hands the panel back to the caller. It must have left the dock before the dock
    // was deleted, or this would delete it twice.
    delete panel;
}

// A dock that offers its whole rectangle.
class WholeDock : public BaseDock {
public:
    using BaseDock::BaseDock;
    bool acceptsArea(fDockArea) const override { return true; }
    fDockType dockArea() const override { return 6; }
    // Only counts the drops and moves no panels, which is enough to tell whether the registry
    // chose this dock.
    void takeDock(BaseDock*, PDockOptions) override { ++taken; }
    int taken = 0;
};

// The host covers the line dock's whole place and was registered earlier, yet the line dock has to
// win wherever both contain the point. The second half deletes the line dock while it is the
// current target, and the registry must not keep the pointer.
TEST(LineDockTest, RegistryPrefersLineDocksAndClearsOnDestruction)
{
    Pelor::Test::widgetApplication();
    WholeDock host; // registered first
    host.setGeometry(0, 0, 400, 400);
    host.show();
    auto* line = new TestDock(kDockSideLeft, &host);
    line->addWidget(plainPanel(100, 100, 100));
    line->setGeometry(0, 0, 120, 300);
    line->show();
    line->lineLayout()->setGeometry(line->rect());
    DockList* list = DockList::instance();

    // Near the top of the first panel, inside its leading strip, so the drop would go in before
    // it, at index 0.
    const QPoint onPanel = line->mapToGlobal(QPoint(50, 5));
    list->updateDockZoneFor(nullptr, onPanel, 2, kDockSideLeft);
    EXPECT_EQ(list->currentDock(), line);
    ASSERT_TRUE(line->overlay()->isVisibleTo(line));
    // The registry holds the options through their base type; the insert index exists only in the
    // line dock's own kind, and a null cast means another dock answered.
    auto* options = dynamic_cast<LineDock::Options*>(list->currentOptions().get());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->insertIndex, 0);

    // Right of the line dock's 120 pixels but still inside the host, so the target changes and the
    // line dock's overlay has to go.
    const QPoint outside = host.mapToGlobal(QPoint(300, 300));
    list->updateDockZoneFor(nullptr, outside, 2, kDockSideLeft);
    EXPECT_EQ(list->currentDock(), &host);
    EXPECT_FALSE(line->overlay()->isVisibleTo(line));

    // Aims at the line dock again, so that it is the current dock when it is deleted.
    list->updateDockZoneFor(nullptr, onPanel, 2, kDockSideLeft);
    ASSERT_EQ(list->currentDock(), line);
    delete line;
    EXPECT_EQ(list->currentDock(), nullptr);
    // With no current dock a drop goes nowhere; it must not fall back to the host.
    list->comeToMeFrom(&host);
    EXPECT_EQ(host.taken, 0);
}

TEST(LineDockTest, IntAnimationTruncatesTowardZero)
{
    Pelor::Test::widgetApplication();
    IntAnimation animation;
    // 55 percent of 10 is 5.5, cut to 5.
    EXPECT_EQ(animation.interpolated(0, 10, 0.55).toInt(), 5);
    // What is truncated is the change, not the finished value: -5.5 becomes -5 and 10 - 5 = 5.
    // Truncating 4.5 would give 4.
    EXPECT_EQ(animation.interpolated(10, 0, 0.55).toInt(), 5);
    // Cutting toward zero gives -5, where rounding down would give -6.
    EXPECT_EQ(animation.interpolated(0, -10, 0.55).toInt(), -5);
}

TEST(LineDockTest, MainDockSidesRemovePairedSlots)
{
    Pelor::Test::widgetApplication();
    QWidget a, b, c;
    MainDockSides sides;
    // Slots with the same index are partners: a faces b, and c faces an empty slot.
    sides.left = {&a, &c};
    sides.right = {&b, nullptr};
    EXPECT_EQ(sides.dockSideOf(&a), kDockSideLeft);
    EXPECT_EQ(sides.dockSideOf(&b), kDockSideRight);
    QWidget loose;
    // A widget on neither side gives 0.
    EXPECT_EQ(sides.dockSideOf(&loose), 0);
    sides.removeDockWidget(&a); // its partner slot holds b: only the slot clears
    // The list keeps its length so that c stays at index 1; shifting it down would pair it with b.
    EXPECT_EQ(sides.left.size(), 2);
    EXPECT_EQ(sides.left[0], nullptr);
    sides.removeDockWidget(&c); // no partner: the index goes from every list
    EXPECT_EQ(sides.left.size(), 1);
    EXPECT_EQ(sides.right.size(), 1);
}

} // namespace

#include "app/SettingsGroup.h"
#include "gui/widgets/DockPanelGroup.h"
#include "gui/widgets/FloatingDock.h"

#include <QLabel>

// Names of this file, apart from those of the files it is compiled with.
namespace LineDockTestFile {

namespace {

// Saves a group, a plain panel and a tool palette into an in-memory store and reads the keys back.
// The array counts from 1, so the palette, third in the line, is entry 3.
TEST(LineDockStateTest, SavesSizesAndPanelStatesIntoTheLineDockArray)
{
    Pelor::Test::widgetApplication();
    TestDock dock(kDockSideRight);
    auto* group = new DockPanelGroup;
    group->addPanel(QStringLiteral("Layers"), new QLabel(QStringLiteral("layers")));
    group->addPanel(QStringLiteral("Channels"), new QLabel(QStringLiteral("channels")));
    dock.addWidget(group);
    dock.addWidget(plainPanel(50, 50, 50));
    dock.addWidget(pinnedPanel(40));
    dock.resize(200, 500);
    dock.show();

    Pelor::SettingsMap store;
    Pelor::SettingsGroupRW root(&store, QStringLiteral("Dock"));
    dock.saveState(root);

    // The saved size is the dock's size hint, not the 200 by 500 it was resized to.
    const QSize hint = dock.sizeHint();
    EXPECT_EQ(store.value(QStringLiteral("Dock/LineDock/SavedWidth")).toInt(), hint.width());
    EXPECT_EQ(store.value(QStringLiteral("Dock/LineDock/SavedHeight")).toInt(), hint.height());
    EXPECT_EQ(store.value(QStringLiteral("Dock/LineDock/1/Panels")).toStringList(),
              QStringList({QStringLiteral("Layers"), QStringLiteral("Channels")}));
    EXPECT_EQ(store.value(QStringLiteral("Dock/LineDock/1/Current")).toInt(), 0);
    EXPECT_TRUE(store.contains(QStringLiteral("Dock/LineDock/3/ToolButtonStyle")));
    // The plain panel writes nothing.
    EXPECT_FALSE(store.contains(QStringLiteral("Dock/LineDock/2")));
    // The plain panel still counts although it wrote nothing, so entry numbers go on matching
    // positions in the line.
    EXPECT_EQ(store.value(QStringLiteral("Dock/LineDock/size")).toInt(), 3);
}

// Follows a whole drop: the registry picks the target under the point, comeToMeFrom() moves the
// panels over, and the emptied floating dock deletes itself, which the QPointer shows.
TEST(LineDockStateTest, DroppedFloatingDockHandsItsPanelsToTheZone)
{
    Pelor::Test::widgetApplication();
    QWidget host;
    host.resize(400, 600);
    auto* target = new TestDock(kDockSideLeft, &host);
    QWidget* existing = plainPanel(100, 100, 100);
    target->addWidget(existing);
    target->setGeometry(0, 0, 150, 500);
    host.show();
    target->lineLayout()->setGeometry(target->rect());

    QPointer<FloatingDock> floating = new FloatingDock;
    auto* group = new DockPanelGroup;
    group->addPanel(QStringLiteral("Info"), new QLabel(QStringLiteral("info")));
    floating->addWidget(group);
    floating->setStyle(metricStyle());
    floating->show();
    EXPECT_EQ(floating->dockArea(), 2);

    // Over the trailing strip of the only panel: append.
    const QRect panel = existing->geometry();
    // Three rows above the panel's last row, which falls in its trailing strip.
    const QPoint drop = target->mapToGlobal(QPoint(panel.center().x(), panel.bottom() - 3));
    DockList::instance()->updateDockZoneFor(floating, drop, floating->dockArea(), floating->allowedAreas());
    ASSERT_EQ(DockList::instance()->currentDock(), target);
    DockList::instance()->comeToMeFrom(floating);
    // The drop also clears the current dock, so a second drop would not find the old target.
    EXPECT_EQ(DockList::instance()->currentDock(), nullptr);
    ASSERT_EQ(target->lineLayout()->count(), 2);
    EXPECT_EQ(target->lineLayout()->itemAt(0)->widget(), existing);
    EXPECT_EQ(target->lineLayout()->itemAt(1)->widget(), group);
    // The group itself is moved, not copied: the same widget now has the target as its parent.
    EXPECT_EQ(group->parentWidget(), target);
    EXPECT_EQ(target->dockArea(), 2);
    // The floating dock's deletion is deferred, so queued events are run and the deletion flushed
    // before the pointer is checked.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(floating.isNull());
}

} // namespace

namespace {

TEST(LineDockZoneTest, StripsBetweenPanelsGiveTheInsertIndex)
{
    Pelor::Test::widgetApplication();
    TestDock dock(kDockSideLeft);
    QWidget* panels[3];
    for (QWidget*& p : panels) {
        p = plainPanel(100, 100, 100);
        dock.addWidget(p);
    }
    dock.resize(150, 500);
    dock.show();
    dock.lineLayout()->setGeometry(dock.rect());
    struct Case {
        int panel;  // panel whose geometry the point is measured from
        int offset; // from its top (0..999), its bottom (< 0) or past its last row (1000 + k)
        int insertIndex; // -2: no zone
    };
    // The strip at a panel's top is 12 rows deep: offset 11 still gives a zone and 12 gives none.
    // The bottom of panel 0 and the top of panel 1 both give index 1, as they mean the same gap.
    // After the last panel the index is -1, for appending, and not 3.
    const Case cases[] = {
        {0, 0, 0},   {0, 11, 0},  {0, 12, -2}, {0, 50, -2}, {0, -5, 1},  {1, 5, 1},
        {1, -1, 2},  {2, 3, 2},   {2, 50, -2}, {2, -9, -1}, {2, -1, -1}, {2, 1002, -1},
    };
    for (const Case& c : cases) {
        const QRect g = panels[c.panel]->geometry();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1 for negative
        // offsets. With top 0 and height 100, bottom() is 99: offset -1 gives row 99, and 1002
        // gives row 101, two below the panel.
        const int y = c.offset >= 1000 ? g.bottom() + c.offset - 1000
                      : c.offset >= 0  ? g.top() + c.offset
                                       : g.bottom() + 1 + c.offset;
        const QPoint global = dock.mapToGlobal(QPoint(g.center().x(), y));
        PDockOptions options = dock.dockZoneAt(global, kDockSideLeft, nullptr);
        // No zone is reported as null options, unlike -1, which is a real index, so these cases
        // must leave before the cast.
        if (c.insertIndex == -2) {
            EXPECT_EQ(options, nullptr) << c.panel << " " << c.offset;
            continue;
        }
        auto* lineOptions = dynamic_cast<LineDock::Options*>(options.get());
        ASSERT_NE(lineOptions, nullptr) << c.panel << " " << c.offset;
        EXPECT_EQ(lineOptions->insertIndex, c.insertIndex) << c.panel << " " << c.offset;
        EXPECT_EQ(lineOptions->area, kDockSideLeft);
        // The zone is in the dock's own coordinates and must cover the point that produced it,
        // even when that point lies below the last panel.
        EXPECT_TRUE(lineOptions->zone.contains(dock.mapFromGlobal(global)));
    }
    // The height would suit the first panel's leading strip, but the point is left of the dock,
    // and that alone rules out a zone.
    EXPECT_EQ(dock.dockZoneAt(dock.mapToGlobal(QPoint(-5, 5)), kDockSideLeft, nullptr), nullptr);
}

} // namespace

namespace {

// The floating dock would offer a zone at this point if asked, as the direct call to dockZoneAt()
// shows, so it is the registry that has to leave out the dock being dragged.
TEST(DockRegistryTest, DraggedFloatingDockIsNeverItsOwnTarget)
{
    Pelor::Test::widgetApplication();
    FloatingDock floating;
    floating.setStyle(metricStyle());
    floating.addWidget(plainPanel(100, 100, 100));
    floating.setGeometry(50, 50, 150, 200);
    floating.show();
    floating.lineLayout()->setGeometry(floating.rect());
    QWidget* panel = floating.lineLayout()->itemAt(0)->widget();
    const QPoint over = floating.mapToGlobal(QPoint(panel->geometry().center().x(), panel->geometry().top() + 2));
    ASSERT_NE(floating.dockZoneAt(over, kDockSideLeft, nullptr), nullptr); // it would offer a zone
    DockList::instance()->updateDockZoneFor(&floating, over, 6, 0xf);
    EXPECT_NE(DockList::instance()->currentDock(), &floating);
    // The registry is one shared instance, so the drag is ended here to keep a current dock from
    // carrying over into the next test.
    DockList::instance()->comeToMeFrom(&floating);
}

TEST(DockRegistryTest, DockInAMinimisedWindowIsSkipped)
{
    Pelor::Test::widgetApplication();
    TestDock dock(kDockSideLeft);
    dock.addWidget(plainPanel(100, 100, 100));
    dock.setGeometry(300, 300, 150, 200);
    dock.show();
    dock.lineLayout()->setGeometry(dock.rect());
    const QPoint over = dock.mapToGlobal(QPoint(50, 5));
    // The first pass shows that the point does select the dock; otherwise the check after
    // minimising would prove nothing.
    DockList::instance()->updateDockZoneFor(nullptr, over, 6, kDockSideLeft);
    EXPECT_EQ(DockList::instance()->currentDock(), &dock);
    dock.setWindowState(Qt::WindowMinimized);
    DockList::instance()->updateDockZoneFor(nullptr, over, 6, kDockSideLeft);
    // Compared with this dock and not with null. The overlay shown by the first pass has to be
    // gone as well.
    EXPECT_NE(DockList::instance()->currentDock(), &dock);
    EXPECT_FALSE(dock.overlay()->isVisibleTo(&dock));
    DockList::instance()->comeToMeFrom(nullptr);
    EXPECT_EQ(DockList::instance()->currentDock(), nullptr);
}

TEST(ToolPaletteTest, IconSizeAndButtonStyleChangesAreReportedOnce)
{
    Pelor::Test::widgetApplication();
    // QSignalSpy records signal arguments as variants, which needs the enum known to the meta-type
    // system.
    qRegisterMetaType<Qt::ToolButtonStyle>();
    ToolPalette palette;
    QSignalSpy iconSize(&palette, &ToolPalette::iconSizeChanged);
    QSignalSpy buttonStyle(&palette, &ToolPalette::toolButtonStyleChanged);
    // A size with a negative side is invalid and is ignored; the next call repeats the size
    // already in use. Neither may emit the signal.
    palette.setIconSize(QSize(-1, 16));
    palette.setIconSize(palette.paletteLayout()->iconSize);
    EXPECT_EQ(iconSize.count(), 0);
    palette.setIconSize(QSize(32, 32));
    EXPECT_EQ(iconSize.count(), 1);
    EXPECT_EQ(palette.paletteLayout()->iconSize, QSize(32, 32));
    palette.setToolButtonStyle(palette.toolButtonStyle());
    EXPECT_EQ(buttonStyle.count(), 0);
    // A minimum set beforehand makes the reset visible: changing the button style is expected to
    // put the minimum size back to zero.
    palette.setMinimumSize(50, 50);
    palette.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(buttonStyle.count(), 1);
    EXPECT_EQ(palette.minimumSize(), QSize(0, 0));
}

} // namespace

namespace {

// Five panels of 80 with four gaps of 5 take 420 in a dock of 200, so no position shows them all.
// A panel is wholly in view when its visible part equals its full geometry.
TEST(LineDockScrollTest, ScrollingToAPanelBringsItWhollyIntoView)
{
    Pelor::Test::widgetApplication();
    TestDock dock(kDockSideLeft);
    QWidget* panels[5];
    for (QWidget*& p : panels) {
        p = plainPanel(80, 80, 80);
        dock.addWidget(p);
    }
    dock.resize(150, 200);
    dock.show();
    LineDockLayout* layout = dock.lineLayout();
    layout->setGeometry(dock.rect());
    ASSERT_TRUE(layout->scrollBar()->isVisibleTo(&dock));
    EXPECT_EQ(layout->scrollBar()->value(), 0);
    EXPECT_NE(visiblePart(panels[4]), panels[4]->geometry());

    // Goes to the end, back to the start and then to the middle, so the bar has to move in both
    // directions.
    for (int target : {4, 0, 2}) {
        layout->onScrollToWidget(panels[target]);
        layout->setGeometry(dock.rect());
        EXPECT_EQ(visiblePart(panels[target]), panels[target]->geometry()) << target;
        // Scrolled panels keep their order and spacing, out of view or not.
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(panels[i]->geometry().top(), panels[i - 1]->geometry().bottom() + 1 + layout->spacing());
        EXPECT_EQ(layout->scrollOffset(), -layout->scrollBar()->value());
        EXPECT_GE(layout->scrollBar()->value(), 0);
        EXPECT_LE(layout->scrollBar()->value(), layout->overflow());
    }
    // Scrolling to a panel in view leaves the bar alone.
    const int value = layout->scrollBar()->value();
    layout->onScrollToWidget(panels[2]);
    EXPECT_EQ(layout->scrollBar()->value(), value);
}

} // namespace

namespace {

// The fixed panel keeps its 100 throughout while the flexible one, between 50 and 300, takes up
// the difference. Only when that one is at its minimum may the line start to scroll.
TEST(LineDockFlexTest, TheLastGrowablePanelTakesTheRoomAndGivesItBack)
{
    Pelor::Test::widgetApplication();
    TestDock dock(kDockSideLeft);
    QWidget* fixed = plainPanel(100, 100, 100);
    QWidget* flexible = plainPanel(100, 50, 300);
    flexible->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    dock.addWidget(fixed);
    dock.addWidget(flexible);
    dock.resize(150, 500);
    dock.show();
    LineDockLayout* layout = dock.lineLayout();
    layout->setGeometry(dock.rect());
    const int room = layout->contentsRect().height() - 100 - layout->splitterGap();
    EXPECT_EQ(fixed->height(), 100);
    // The room left can be more than the panel may use, so its maximum of 300 caps the expected
    // height.
    EXPECT_EQ(flexible->height(), std::min(300, room));
    EXPECT_FALSE(layout->scrollBar()->isVisibleTo(&dock));

    // A shorter dock shrinks the flexible panel down to its minimum before
    // it scrolls.
    dock.resize(150, 250);
    layout->setGeometry(dock.rect());
    const int shorter = layout->contentsRect().height() - 100 - layout->splitterGap();
    EXPECT_EQ(flexible->height(), std::max(50, shorter));
    EXPECT_FALSE(layout->scrollBar()->isVisibleTo(&dock));
    dock.resize(150, 120);
    layout->setGeometry(dock.rect());
    EXPECT_EQ(flexible->height(), 50);
    EXPECT_TRUE(layout->scrollBar()->isVisibleTo(&dock));
    // With both panels at their shortest the line needs 150 plus the gap, against contents of at
    // most 120, so more than the gap is missing: at least 30 rows besides it.
    EXPECT_EQ(layout->overflow(), 100 + layout->splitterGap() + 50 - layout->contentsRect().height());
}

} // namespace

} // namespace LineDockTestFile
