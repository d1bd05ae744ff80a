// The shared colour set: its settings round trip, damaged stored values and
// the change signals of its slots; the colour cells: drag and drop of colours
// between them and their clicks.

#include "gui/widgets/ColorCell.h"
#include "gui/widgets/ColorSet.h"
#include "gui/widgets/ColorWidget.h"
#include "gui/widgets/WidgetSettings.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace ColorSetTestFile {

namespace {

using Pelor::DataStorage::ColorExchange;
using Pelor::GUI::ColorCell;
using Pelor::GUI::ColorSet;

ColorExchange rgba(int r, int g, int b, int a = 255)
{
    return ColorExchange::fromQColor(QColor(r, g, b, a));
}

const QString kGroup = QStringLiteral("Components/SharedColorSet/");

// Gives every test a settings store of its own. The store has to be installed before
// ColorSet::instance() is called, since a new set reads it, and each test lets go of its set
// before TearDown detaches the store, since the last release writes to it.
class ColorSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        Pelor::GUI::setWidgetSettingsStore(&store);
    }
    void TearDown() override { Pelor::GUI::setWidgetSettingsStore(nullptr); }
    Pelor::SettingsMap store;
};

TEST_F(ColorSetTest, DefaultsWithoutSettingsAndOneSetWhileHeld)
{
    std::shared_ptr<ColorSet> a = ColorSet::instance();
    EXPECT_TRUE(a->foregroundColor().isEqual(rgba(0, 0, 0), false));
    EXPECT_TRUE(a->backgroundColor().isEqual(rgba(255, 255, 255), false));
    // The set has a fixed 25 entries, and a drawed value of 0 marks an entry as unused.
    ASSERT_EQ(a->customColors().size(), 25u);
    for (const ColorSet::CustomColor& entry : a->customColors()) {
        EXPECT_EQ(entry.drawed, 0u);
        EXPECT_FALSE(entry.inUse());
    }
    // While one holder is alive, further calls hand out the same object, so changes made through
    // one pointer are seen through the other.
    std::shared_ptr<ColorSet> b = ColorSet::instance();
    EXPECT_EQ(a.get(), b.get());
}

TEST_F(ColorSetTest, SettingsRoundTripThroughAFreshSet)
{
    {
        // The block ends the life of the only pointer, which is what makes the set write its
        // settings before the checks below.
        std::shared_ptr<ColorSet> set = ColorSet::instance();
        set->setForegroundColor(rgba(10, 20, 30));
        set->setBackgroundColor(rgba(200, 100, 50));
        set->setCustomColor(0, rgba(255, 0, 0));
        set->setCustomColor(24, rgba(0, 0, 255, 128));
        set->setCustomColor(3, rgba(0, 255, 0));
        set->setCustomColor(3, rgba(0, 0, 0, 0)); // cleared again
    }
    // The last holder let go: the set wrote its group.
    EXPECT_EQ(store.value(kGroup + QStringLiteral("customColors/1/drawed")).toUInt(), 0xffff0000u);
    // Stored entries count from 1, so index 24 is found under 25. The number is ARGB: alpha 128 is
    // 0x80 and blue 255 is 0xff.
    EXPECT_EQ(store.value(kGroup + QStringLiteral("customColors/25/drawed")).toUInt(), 0x800000ffu);
    EXPECT_EQ(store.value(kGroup + QStringLiteral("customColors/4/drawed")).toUInt(), 0u);
    // An entry that is not in use keeps only its drawed key, with 0; no colour description is
    // written for it.
    EXPECT_FALSE(store.contains(kGroup + QStringLiteral("customColors/4/name")));
    EXPECT_FALSE(store.contains(kGroup + QStringLiteral("customColors/4/colorSpace")));
    EXPECT_TRUE(store.contains(kGroup + QStringLiteral("customColors/1/name")));
    // All 25 entries get a drawed key, the unused ones included.
    for (int n = 1; n <= 25; ++n)
        EXPECT_TRUE(store.contains(kGroup + QStringLiteral("customColors/%1/drawed").arg(n))) << n;

    // The first set is gone, so this call builds a new one from the store.
    std::shared_ptr<ColorSet> set = ColorSet::instance();
    EXPECT_TRUE(set->foregroundColor().isEqual(rgba(10, 20, 30), false));
    EXPECT_TRUE(set->backgroundColor().isEqual(rgba(200, 100, 50), false));
    EXPECT_TRUE(set->customColors()[0].color.isEqual(rgba(255, 0, 0), false));
    EXPECT_TRUE(set->customColors()[24].color.isEqual(rgba(0, 0, 255, 128), true));
    EXPECT_EQ(set->customColors()[24].drawed, 0x800000ffu);
    EXPECT_FALSE(set->customColors()[3].inUse());
}

TEST_F(ColorSetTest, DamagedStoredValuesLeaveEntriesUnused)
{
    // The values go into the store before instance() because they are read when the set is made. A
    // text that is no number must count as unused.
    store.setValue(kGroup + QStringLiteral("customColors/1/drawed"), QStringLiteral("garbage"));
    // Negative, and so outside the range of an unsigned 32-bit colour.
    store.setValue(kGroup + QStringLiteral("customColors/2/drawed"), -5);
    // Needs 33 bits. Cut down to 32 it would read as opaque white, so the range has to be checked
    // before any narrowing.
    store.setValue(kGroup + QStringLiteral("customColors/3/drawed"), 0x1ffffffffull);
    store.setValue(kGroup + QStringLiteral("customColors/4/drawed"), 0x00ffffffu); // alpha 0: unused
    store.setValue(kGroup + QStringLiteral("ForegroundColor/colorSpace"), 77); // unknown kind
    std::shared_ptr<ColorSet> set = ColorSet::instance();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(set->customColors()[size_t(i)].inUse()) << i;
    // With an unknown colour space the foreground falls back to its default, black.
    EXPECT_TRUE(set->foregroundColor().isEqual(rgba(0, 0, 0), false));
}

TEST_F(ColorSetTest, ForegroundAndBackgroundSignals)
{
    std::shared_ptr<ColorSet> set = ColorSet::instance();
    // The two signals differ: installed follows every call of the setter, changed only a colour
    // that differs in more than its alpha.
    QSignalSpy changed(set.get(), &ColorSet::foregroundChanged);
    QSignalSpy installed(set.get(), &ColorSet::foregroundInstalled);
    QSignalSpy backChanged(set.get(), &ColorSet::backgroundChanged);
    QSignalSpy backInstalled(set.get(), &ColorSet::backgroundInstalled);
    set->setForegroundColor(rgba(0, 0, 0, 100)); // differs only in alpha
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(installed.count(), 1);
    set->setForegroundColor(rgba(1, 2, 3));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(installed.count(), 2);
    // White is already the default background, so this call is installed but not changed; the next
    // one is both, which gives the counts 1 and 2.
    set->setBackgroundColor(rgba(255, 255, 255));
    set->setBackgroundColor(rgba(9, 9, 9));
    EXPECT_EQ(backChanged.count(), 1);
    EXPECT_EQ(backInstalled.count(), 2);
}

TEST_F(ColorSetTest, CustomColourRules)
{
    std::shared_ptr<ColorSet> set = ColorSet::instance();
    QSignalSpy spy(set.get(), &ColorSet::customChanged);
    // Valid indices run from 0 to 24; those just outside are ignored without a signal.
    set->setCustomColor(25, rgba(1, 1, 1));
    set->setCustomColor(-1, rgba(1, 1, 1));
    EXPECT_EQ(spy.count(), 0);
    set->setCustomColor(2, rgba(0, 0, 0, 0)); // transparent on an unused entry
    EXPECT_EQ(spy.count(), 0);
    set->setCustomColor(2, rgba(10, 20, 30));
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the index as the setter takes it, counted from 0, unlike the stored keys.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    // 10, 20 and 30 are 0x0a, 0x14 and 0x1e, below an opaque alpha of 0xff.
    EXPECT_EQ(set->customColors()[2].drawed, 0xff0a141eu);
    set->setCustomColor(2, rgba(10, 20, 30)); // the same again
    EXPECT_EQ(spy.count(), 1);
    set->setCustomColor(2, rgba(10, 20, 30, 128)); // alpha differs: updated
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(set->customColors()[2].drawed, 0x800a141eu);
    set->setCustomColor(2, rgba(0, 0, 0, 0)); // clears, keeps the colour
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(set->customColors()[2].drawed, 0u);
    // The kept colour is the one set before clearing, with its alpha of 128, not the transparent
    // argument. Code that needs to know whether an entry is filled must therefore look at drawed,
    // not at the colour.
    EXPECT_TRUE(set->customColors()[2].color.isEqual(rgba(10, 20, 30, 128), true));
}

// A row of two cells in a shown window.
class ColorCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layout belongs to the window and makes the added cells its children, so the window
        // deletes them and the raw pointers stay valid as long as it lives.
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(source = new ColorCell);
        layout->addWidget(target = new ColorCell);
        window.show();
        source->color = rgba(200, 10, 60);
    }
    // Finds a drag through its parent, the source cell. Children are listed in the order they were
    // added, so the last is the newest; null means that no drag was started.
    QDrag* pendingDrag() const
    {
        const QList<QDrag*> drags = source->findChildren<QDrag*>();
        return drags.isEmpty() ? nullptr : drags.last();
    }
    // The widget application exists before the window is made.
    bool applicationMade = (Pelor::Test::widgetApplication(), true);
    // Must stay below applicationMade, since members are initialised in the order of their
    // declaration and a QWidget cannot be made without a QApplication. SetUp would be too late, as
    // it runs after the fixture is constructed.
    QWidget window;
    ColorCell* source = nullptr;
    ColorCell* target = nullptr;
};

TEST_F(ColorCellTest, IsAnEighteenPixelWhiteSwatch)
{
    ColorCell cell;
    EXPECT_EQ(cell.size(), QSize(18, 18));
    EXPECT_TRUE(cell.color.isEqual(rgba(255, 255, 255), false));
    EXPECT_TRUE(cell.acceptDrops());
}

TEST_F(ColorCellTest, DragStartsOnlyBeyondTheStartDistanceAndDropsOnAnotherCell)
{
    // Asked from Qt rather than fixed, so both moves below stay at the limit whatever the setting
    // is.
    const int distance = QApplication::startDragDistance();
    const QPoint press(2, 2);
    QSignalSpy active(source, &ColorCell::activeCell);
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_EQ(active.count(), 1);
    // Exactly at the start distance; only a longer way may start the drag.
    QMouseEvent exact(QEvent::MouseMove, press + QPoint(distance, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source, &exact);
    EXPECT_EQ(pendingDrag(), nullptr);
    // One pixel further down makes the path distance + 1, the smallest step past the limit.
    QMouseEvent beyond(QEvent::MouseMove, press + QPoint(distance, 1), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(source, &beyond);
    QDrag* drag = pendingDrag();
    // Stops the test here if no drag exists, because all that follows reads from it.
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->hotSpot(), QPoint(7, 7));
    const QImage pixmap = drag->pixmap().toImage();
    ASSERT_EQ(pixmap.size(), QSize(16, 16));
    EXPECT_EQ(pixmap.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(pixmap.pixelColor(15, 15), QColor(Qt::black));
    // The swatch is painted with the colour converted for the screen, so the raw cell colour would
    // be the wrong thing to compare with.
    EXPECT_EQ(pixmap.pixelColor(8, 8).rgb(), Pelor::GUI::screenColor(source->color, source).rgb());
    ASSERT_TRUE(drag->mimeData()->hasFormat(QStringLiteral("application/pelor-color-drag&drop")));

    // The drag was disarmed: the release reports nothing.
    QSignalSpy selected(source, &ColorCell::colorSelected);
    QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_EQ(selected.count(), 0);

    // The other cell takes the dragged colour.
    const QPoint at(9, 9);
    // The events are built by hand from the data of the pending drag and sent straight to the
    // target, so no drag by the window system is needed.
    QDragEnterEvent enter(at, Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(target->color.isEqual(rgba(200, 10, 60), false));
}

TEST_F(ColorCellTest, RefusesPlainTextAndIgnoresItsDrop)
{
    QMimeData text;
    // The text reads like a colour, but the cell goes by the data format and not by the content.
    text.setText(QStringLiteral("#ff0000"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Starts as refused, so an accepted state afterwards could only come from the cell.
    enter.setAccepted(false);
    QApplication::sendEvent(target, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    // Sent although the enter was refused, to show that the drop handler checks the format itself
    // and leaves the cell white.
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(target->color.isEqual(rgba(255, 255, 255), false));
}

TEST_F(ColorCellTest, ClickReportsTheColourAndRightClickWhitensSilently)
{
    QSignalSpy selected(source, &ColorCell::colorSelected);
    QTest::mouseClick(source, Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_TRUE(selected.at(0).at(0).value<ColorExchange>().isEqual(rgba(200, 10, 60), false));
    // The count stays at 1 after this click: the cell turns white, but no signal tells of it.
    QTest::mouseClick(source, Qt::RightButton);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_TRUE(source->color.isEqual(rgba(255, 255, 255), false));
}

} // namespace

} // namespace ColorSetTestFile
