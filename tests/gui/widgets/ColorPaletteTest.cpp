// The colour spectrum: the picked colours, the frame rings that pick
// nothing, the grey copy and the disabled state.

#include "gui/widgets/ColorPalette.h"

#include <QSignalSpy>
#include <QTest>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace ColorPaletteTestFile {

namespace {

using Pelor::DataStorage::ColorExchange;
using Pelor::GUI::ColorPalette;

class ColorPaletteTest : public ::testing::Test {
protected:
    void SetUp() override { Pelor::Test::widgetApplication(); }
};

// The HSL colour of a point, in double precision.
QColor expectedAt(const QPoint& p, const QSize& widget)
{
    // The spectrum lies inside a frame two pixels wide on each side. Dividing by w - 1 and h - 1
    // lets the last column and row reach the end of the range: for a width of 124, x = 121 gives
    // 119 / 119 = 1. Lightness falls from 1 in the top row to 0 in the bottom row.
    const double w = widget.width() - 4, h = widget.height() - 4;
    QColor c;
    c.setHslF((p.x() - 2) / (w - 1), 1.0, 1 - (p.y() - 2) / (h - 1), 1.0);
    return c;
}

TEST_F(ColorPaletteTest, PressAndDragPickTheSpectrumColour)
{
    ColorPalette palette;
    palette.resize(124, 54);
    palette.show();
    QSignalSpy selected(&palette, &ColorPalette::colorSelected);
    QSignalSpy finished(&palette, &ColorPalette::colorFinished);
    QSignalSpy hover(&palette, &ColorPalette::colorHoverEnter);
    // The first two points are the opposite corner pixels inside the frame of a 124 by 54 widget;
    // the others lie between them.
    const QPoint points[] = {{2, 2}, {121, 51}, {62, 27}, {30, 10}, {100, 40}};
    for (const QPoint& p : points) {
        QTest::mousePress(&palette, Qt::LeftButton, Qt::NoModifier, p);
        ASSERT_GE(selected.count(), 1);
        const QColor got = selected.last().at(0).value<ColorExchange>().toQColor();
        const QColor want = expectedAt(p, palette.size());
        // Compared as RGB because hue means nothing in the white top row and the black bottom row,
        // where different hues give the same colour.
        EXPECT_NEAR(got.redF(), want.redF(), 1e-3) << p.x() << "," << p.y();
        EXPECT_NEAR(got.greenF(), want.greenF(), 1e-3) << p.x() << "," << p.y();
        EXPECT_NEAR(got.blueF(), want.blueF(), 1e-3) << p.x() << "," << p.y();
        QTest::mouseRelease(&palette, Qt::LeftButton, Qt::NoModifier, p);
    }
    EXPECT_EQ(finished.count(), 5);
    // A move without a button hovers only.
    const int before = selected.count();
    QMouseEvent move(QEvent::MouseMove, QPoint(40, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&palette, &move);
    EXPECT_EQ(selected.count(), before);
    EXPECT_EQ(hover.count(), 1);
    // The same kind of move with the left button in the button state does select, once per move.
    QMouseEvent drag(QEvent::MouseMove, QPoint(41, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&palette, &drag);
    EXPECT_EQ(selected.count(), before + 1);
}

TEST_F(ColorPaletteTest, FrameRingsPickNothingButReleaseFinishesWithThePrevious)
{
    ColorPalette palette;
    palette.resize(60, 30);
    palette.show();
    QTest::mouseClick(&palette, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    // Taken after a click inside the spectrum and before the spies exist, so that click is not
    // counted below.
    const ColorExchange previous = palette.current();
    QSignalSpy selected(&palette, &ColorPalette::colorSelected);
    QSignalSpy finished(&palette, &ColorPalette::colorFinished);
    // In a 60 by 30 widget the spectrum covers x from 2 to 57 and y from 2 to 27. These points
    // touch both frame rings, at the left, right and bottom.
    for (const QPoint& p : {QPoint(0, 5), QPoint(1, 5), QPoint(58, 5), QPoint(59, 29), QPoint(20, 28)})
        QTest::mouseClick(&palette, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(selected.count(), 0);
    // Each release still reports a finished colour, although the press before it selected none;
    // the colour stays the one picked earlier.
    ASSERT_EQ(finished.count(), 5);
    EXPECT_TRUE(finished.last().at(0).value<ColorExchange>().isEqual(previous, false));
}

TEST_F(ColorPaletteTest, GreyCopyAndDisabledState)
{
    ColorPalette palette;
    palette.resize(40, 24);
    // A widget that was not shown yet has its resize pending; grab() delivers it and paints, so
    // the images below have the size of 40 - 4 by 24 - 4.
    palette.grab();
    const QImage& image = palette.image();
    const QImage& grey = palette.grayImage();
    ASSERT_EQ(image.size(), QSize(36, 20));
    ASSERT_EQ(grey.size(), QSize(36, 20));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The weights add up to 32, so white stays 255, and the integer division cuts the
            // fraction: pure red gives 2805 / 32 = 87.
            const int g = (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32;
            ASSERT_EQ(grey.pixel(x, y), qRgba(g, g, g, qAlpha(p))) << x << "," << y;
        }
    palette.setEnabled(false);
    palette.show();
    QSignalSpy selected(&palette, &ColorPalette::colorSelected);
    QSignalSpy finished(&palette, &ColorPalette::colorFinished);
    // Qt widgets drop mouse events while disabled, so neither the press nor the release may report
    // anything.
    QTest::mouseClick(&palette, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    const QImage shown = palette.grab().toImage();
    // Widget pixel (12, 12) is image pixel (10, 10) because of the two frame pixels; a disabled
    // palette has to show the grey copy there.
    EXPECT_EQ(shown.pixel(12, 12), grey.pixel(10, 10));
}

TEST_F(ColorPaletteTest, NarrowPaletteHasAnEmptyImage)
{
    ColorPalette palette;
    // The frame takes all four columns, which leaves an image of width 0.
    palette.resize(4, 20);
    palette.grab();
    EXPECT_EQ(palette.image().width(), 0);
    palette.resize(5, 20); // one column: no division by zero
    palette.grab();
    EXPECT_EQ(palette.image().width(), 1);
    ColorExchange c;
    // The single column starts right after the frame at x = 2 and must still yield a colour.
    EXPECT_TRUE(palette.colorAt(QPoint(2, 2), c));
    EXPECT_GE(palette.cellSize(), 11);
    EXPECT_EQ(palette.minimumHeight(), palette.cellSize());
}

} // namespace

} // namespace ColorPaletteTestFile
