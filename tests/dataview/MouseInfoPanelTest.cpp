// The mouse information panel: its placement beside the pointer kept on the
// screen's available area at every edge (the rule on given areas, and the
// real panel on the offscreen screen), its content handling, and the
// position text in every unit with separate x and y resolutions.

#include "dataview/MouseInfoPanel.h"

#include "app/Units.h"
#include "dataview/RulersAndGuides.h"
#include "tests/common/TestApplication.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace MouseInfoPanelTestFile {

using namespace Pelor;
using namespace Pelor::DataView;

namespace {

QString positionRows(const QString& x, const QString& y)
{
    return QStringLiteral("<html><body><table><tr><td align=right>X: </td><td align=right>%1</td></tr><tr>"
                          "<td align=right>Y: </td><td align=right>%2</td></tr></table></body></html>")
        .arg(x, y);
}

} // namespace

// Placement against a 1920 x 1080 area (inclusive right 1919, bottom 1079)
// and a second screen to its right, for a 100 x 40 panel.
TEST(MouseInfoPanelPlacement, KeptOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect second(1920, 100, 1280, 1024);
    const QSize size(100, 40);
    struct Case {
        const char* what;
        QRect available;
        QPoint global;
        int offset;
        QPoint expected;
    } cases[] = {
        // Free: 10 right of the pointer, the bottom 5 below it.
        {"middle", screen, {500, 500}, -10, {510, 465}},
        // Right edge: pushed left to end 1 pixel inside, then below the
        // pointer since there is room.
        {"right", screen, {1900, 500}, -10, {1818, 505}},
        // Right edge near the bottom: no room below, stays above.
        {"right low", screen, {1900, 1070}, -10, {1818, 1035}},
        // Top edge: 2 pixels below the screen top.
        {"top", screen, {500, 10}, -10, {510, 2}},
        // Top right corner: pushed left and down to the top, then below the
        // pointer.
        {"top right", screen, {1900, 3}, -10, {1818, 2 + 40}},
        // Left edge with a positive offset: 2 pixels inside.
        {"left", screen, {-30, 500}, 10, {2, 510}},
        // Bottom edge with a positive offset: its bottom 1 pixel inside.
        {"bottom", screen, {500, 1075}, 10, {510, 1038}},
        // A screen that does not start at 0.
        {"second top", second, {2500, 101}, -10, {2510, 102}},
        {"second right", second, {3195, 600}, -10, {3098, 605}},
    };
    for (const Case& c : cases) {
        const QPoint p = MouseInfoPanel::PlaceNearIn(c.global, size, c.offset, c.available);
        EXPECT_EQ(p, c.expected) << c.what;
        const QRect placed(p, size);
        EXPECT_GE(placed.left(), c.available.left() + 2) << c.what;
        EXPECT_GE(placed.top(), c.available.top() + 2) << c.what;
        EXPECT_LE(placed.right() + 1, c.available.right() - 1) << c.what;
        EXPECT_LE(placed.bottom() + 1, c.available.bottom() - 1) << c.what;
    }
}

class MouseInfoPanelWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        aids = std::make_unique<RulersAndGuides>(window.get(), nullptr);
    }
    void TearDown() override
    {
        aids.reset();
        window.reset();
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<RulersAndGuides> aids;
};

TEST_F(MouseInfoPanelWidget, MadeOnceAsAFramelessToolWindow)
{
    EXPECT_EQ(aids->MouseInfoPanel(false), nullptr);
    MouseInfoPanel* panel = aids->MouseInfoPanel(true);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(aids->MouseInfoPanel(true), panel);
    EXPECT_EQ(aids->MouseInfoPanel(false), panel);
    EXPECT_EQ(panel->parentWidget(), window.get());
    EXPECT_TRUE(panel->windowFlags() & Qt::Tool);
    EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(panel->focusProxy(), window.get());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(MouseInfoPanelWidget, UnitAndResolutionComeFromTheRulers)
{
    MouseInfoPanel* panel = aids->MouseInfoPanel(true);
    EXPECT_EQ(panel->Unit(), 0);
    aids->SetRulerUnit(2);
    EXPECT_EQ(panel->Unit(), 2);
    aids->SetResolution(DPoint(300, 150));
    EXPECT_EQ(panel->Resolution(), DPoint(300, 150));
}

TEST_F(MouseInfoPanelWidget, ContentIsReplacedAndANullOneHides)
{
    MouseInfoPanel* panel = aids->MouseInfoPanel(true);
    EXPECT_EQ(panel->Content(), nullptr);
    QLabel* label = panel->Label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(panel->Content(), label);
    EXPECT_EQ(panel->Label(), label);  // reused while it is the content
    EXPECT_TRUE(label->hasScaledContents());
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(label->focusProxy(), window.get());

    QPointer<QLabel> old = label;
    auto* other = new QWidget;
    panel->SetContent(other);
    EXPECT_EQ(panel->Content(), other);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    QLabel* fresh = panel->Label();
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(panel->Content(), fresh);

    fresh->setText(QStringLiteral("12"));
    panel->ShowAt(QPoint(10, 10), -10);
    EXPECT_TRUE(panel->isVisible());
    panel->SetContent(nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->Content(), nullptr);
}

// The real panel placed from window points near each edge of the offscreen
// screen stays within the screen's available area and where the rule puts
// it.
TEST_F(MouseInfoPanelWidget, ShownBesideThePointerOnTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect a = screen->availableGeometry();
    window->show();
    MouseInfoPanel* panel = aids->MouseInfoPanel(true);
    panel->Label()->setText(positionRows(QStringLiteral("1234px"), QStringLiteral("5678px")));
    panel->ShowAt(QPoint(0, 0), -10);
    // The content's hint within the panel's limits.
    const QSize size = panel->Content()->sizeHint().expandedTo(panel->minimumSize()).boundedTo(panel->maximumSize());
    ASSERT_GT(size.width(), 0);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QPoint globals[] = {a.center(), a.topLeft(), a.topRight(), a.bottomLeft(), a.bottomRight(),
                              QPoint(a.center().x(), a.top()), QPoint(a.right() - 3, a.center().y())};
    for (const QPoint& g : globals) {
        const QPoint local = g - origin;
        panel->ShowAt(local, -10);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->pos(), MouseInfoPanel::PlaceNearIn(g, size, -10, a)) << g.x() << "," << g.y();
        const QRect placed(panel->pos(), size);
        EXPECT_GE(placed.left(), a.left() + 2);
        EXPECT_GE(placed.top(), a.top() + 2);
        EXPECT_LE(placed.right(), a.right() - 2);
        EXPECT_LE(placed.bottom(), a.bottom() - 2);
    }
}

// Position texts: each coordinate with its own axis's resolution and image
// extent, the unit's decimals and its short name.
TEST(MouseInfoPanelText, PositionPerUnit)
{
    const ISize image(2000, 1000);
    struct Case {
        const char* what;
        DPoint point;
        int unit;
        DPoint resolution;
        int pixelDecimals;
        const char* x;
        const char* y;
    } cases[] = {
        {"pixels whole", {150.4, 299.6}, 0, {300, 300}, 0, "150px", "300px"},
        {"pixels one decimal", {150.44, 299.6}, 0, {300, 300}, 1, "150.4px", "299.6px"},
        {"inches square", {150, 300}, 1, {300, 300}, 0, "0.5in", "1in"},
        // Non-square resolution: y in inches uses the y resolution.
        {"inches 300 x 150", {150, 300}, 1, {300, 150}, 0, "0.5in", "2in"},
        {"mm 254 x 127", {25, 25}, 2, {254, 127}, 0, "2.5mm", "5mm"},
        {"cm 254 x 127", {127, 127}, 3, {254, 127}, 0, "1.27cm", "2.54cm"},
        // A point is 0.35277 mm in the units table.
        {"points 72 x 144", {36, 36}, 4, {72, 144}, 0, "36.001pt", "18pt"},
        {"picas 72 x 36", {24, 24}, 5, {72, 36}, 0, "2pc", "4pc"},
        // Percent of the image width for x, of its height for y.
        {"percent", {500, 500}, 6, {72, 72}, 0, "25%", "50%"},
    };
    for (const Case& c : cases) {
        const QString suffix = MouseInfoPanel::UnitSuffix(c.unit);
        EXPECT_EQ(suffix, c.unit == 6 ? QStringLiteral("%") : QString::fromLatin1(unitRow(c.unit).key)) << c.what;
        const QString text = MouseInfoPanel::PositionText(c.point, c.unit, c.resolution, image, c.pixelDecimals);
        EXPECT_EQ(text, positionRows(QString::fromLatin1(c.x), QString::fromLatin1(c.y))) << c.what;
    }
}

// The conversions against lengths computed here: inches = pixels /
// resolution; millimetres = inches × 25.4, at each unit's decimals.
TEST(MouseInfoPanelText, CoordinatesMatchAReference)
{
    for (double res : {72.0, 96.0, 300.0, 1200.0}) {
        for (double px : {0.0, 1.0, 37.0, 640.0, 4321.0}) {
            const double inches = px / res;
            EXPECT_EQ(MouseInfoPanel::CoordinateText(px, 1, res, 0, 0).toDouble(),
                      std::round(inches * 1000.0) / 1000.0)
                << res << " " << px;
            EXPECT_NEAR(MouseInfoPanel::CoordinateText(px, 2, res, 0, 0).toDouble(), inches * 25.4, 0.05 + 1e-9)
                << res << " " << px;
            EXPECT_NEAR(MouseInfoPanel::CoordinateText(px, 4, res, 0, 0).toDouble(), inches * 25.4 / 0.35277,
                        0.0005 + 1e-9)
                << res << " " << px;
        }
    }
    // A unit outside the table reads as pixels.
    EXPECT_EQ(MouseInfoPanel::CoordinateText(12.0, 42, 72, 0, 0), QStringLiteral("12"));
    EXPECT_EQ(MouseInfoPanel::UnitSuffix(-1), QStringLiteral("px"));
}

} // namespace MouseInfoPanelTestFile
