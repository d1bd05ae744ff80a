// The GPU widget without OpenGL (offscreen platform, no X server): the card
// is refused once per screen, the reason is painted as white text on blue,
// nothing crashes. Also the widget's cursor stack and the screen records.

#include "dataview/gpu/GPUCaps.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/common/TestApplication.h"
#include "tests/dataview/gpu/GPUTestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace GPUWidgetRefusalTestFile {

using namespace Pelor::GPU;
using Pelor::Test::LogCapture;

// The application without any OpenGL: the offscreen platform reaches GLX
// through the X server named by DISPLAY, so there must be none.
void noGLApplication()
{
    if (!QCoreApplication::instance()) {
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Pelor::Test::widgetApplication();
}

TEST(GPUWidgetRefusal, ShowsTheReasonInsteadOfTheImage)
{
    noGLApplication();
    // The reason is logged when the screen's card is measured, once per
    // process: start from an unmeasured record, as the first widget of a
    // process does, whichever case measured the screen before.
    GPUCaps* record = GPUCaps::ForScreen(-1);
    ASSERT_NE(record, nullptr);
    record->state = 0;
    LogCapture log("lib.dv");
    GPUWidget widget;
    QSignalSpy visible(&widget, &GPUWidget::VisibleChanged);
    widget.resize(320, 120);
    widget.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(visible.count(), 1);
    EXPECT_TRUE(visible.at(0).at(0).toBool());
    EXPECT_FALSE(widget.IsGPUReady());
    EXPECT_EQ(widget.Context(), nullptr);
    // Qt paints the widget again.
    EXPECT_FALSE(widget.testAttribute(Qt::WA_PaintOnScreen));

    GPUCaps* caps = widget.Caps();
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->state, -1);
    EXPECT_TRUE(caps->ErrorText().startsWith("No graphic 3d accelerator has been found.\n\n"
                                             "Please send us the log file \"PELOR.log\" to "));
    EXPECT_TRUE(log.criticals().contains("No graphic 3d accelerator has been found.\n"));

    // White text on the blue background, starting at the top-left corner.
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(320, 120));
    EXPECT_EQ(image.pixel(319, 119), qRgb(0, 0, 255));
    int textPixels = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            textPixels += qRed(image.pixel(x, y)) > 128 ? 1 : 0;
    EXPECT_GT(textPixels, 20);
    int lowerTextPixels = 0;
    for (int y = 100; y < 120; ++y)
        for (int x = 0; x < 320; ++x)
            lowerTextPixels += qRed(image.pixel(x, y)) > 128 ? 1 : 0;
    EXPECT_EQ(lowerTextPixels, 0);

    // GPU work is refused quietly; frames do nothing.
    EXPECT_FALSE(widget.BeginGPU());
    EXPECT_EQ(widget.CurrentContext(), nullptr);
    widget.EndGPU();
    widget.RenderFrame();
    widget.RequestUpdate();
    widget.hide();
    widget.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(OGL::Current(), nullptr);
}

TEST(GPUWidgetRefusal, TheVerdictIsKeptForTheScreen)
{
    noGLApplication();
    GPUWidget first;
    first.show();
    QCoreApplication::processEvents();
    LogCapture log("lib.dv");
    GPUWidget second;
    second.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(second.IsGPUReady());
    EXPECT_EQ(second.Caps(), first.Caps());
    EXPECT_TRUE(log.criticals().isEmpty());  // not measured again
}

TEST(GPUWidgetRefusal, ConstructionSetsThePaletteFontAndFocus)
{
    noGLApplication();
    GPUWidget widget;
    EXPECT_EQ(widget.palette().color(QPalette::Active, QPalette::Highlight), QColor(Qt::blue));
    EXPECT_EQ(widget.palette().color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::white));
    EXPECT_EQ(widget.backgroundRole(), QPalette::Highlight);
    EXPECT_EQ(widget.foregroundRole(), QPalette::HighlightedText);
    EXPECT_EQ(widget.focusPolicy(), Qt::WheelFocus);
    EXPECT_EQ(widget.font().family(), "Arial");
    EXPECT_EQ(widget.font().pointSize(), 10);
    EXPECT_TRUE(widget.testAttribute(Qt::WA_PaintOnScreen));
    EXPECT_TRUE(widget.testAttribute(Qt::WA_NoSystemBackground));
    const OGL::sPixelFormat& f = widget.PixelFormat();
    EXPECT_EQ(f.width, -1);
    EXPECT_EQ(f.colorBits, -1);
    EXPECT_EQ(f.depthBits, 24);
    EXPECT_EQ(f.stencilBits, 0);
    EXPECT_TRUE(f.windowed && f.doubleBuffer && f.vsync);
    EXPECT_EQ(widget.DevicePixelSize(), widget.size());
}

TEST(GPUWidgetCursor, PushPopAndRestore)
{
    noGLApplication();
    QWidget parent;  // a child widget: top-level windows keep their cursor flag
    GPUWidget& widget = *new GPUWidget(&parent);
    widget.RestoreCursor();  // empty stack: nothing
    EXPECT_FALSE(widget.testAttribute(Qt::WA_SetCursor));

    widget.PushCursor();  // no own cursor
    widget.setCursor(Qt::CrossCursor);
    widget.PushCursor();  // the cross
    widget.setCursor(Qt::SizeAllCursor);
    EXPECT_EQ(widget.CursorStackDepth(), 2);

    widget.RestoreCursor();
    EXPECT_EQ(widget.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(widget.CursorStackDepth(), 2);
    widget.setCursor(Qt::SizeAllCursor);
    widget.PopCursor();
    EXPECT_EQ(widget.cursor().shape(), Qt::CrossCursor);
    widget.PopCursor();
    EXPECT_FALSE(widget.testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(widget.CursorStackDepth(), 0);
    // An unbalanced pop is logged and ignored.
    LogCapture log("lib.dv");
    widget.PopCursor();
    EXPECT_EQ(widget.CursorStackDepth(), 0);
    EXPECT_EQ(log.warnings().size(), 1);

    // Without GPU drawing the blank cursor is the arrow.
    widget.SetBlankCursor();
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
}

TEST(GPUScreens, InvalidNumbersUseThePrimaryScreen)
{
    noGLApplication();
    const int screens = int(QGuiApplication::screens().size());
    const int primary = int(QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()));
    LogCapture log("lib.dv");
    GPUCaps* caps = GPUCaps::ForScreen(-1);
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->screen, primary);
    EXPECT_TRUE(log.criticals().isEmpty());
    EXPECT_EQ(GPUCaps::ForScreen(screens + 3), caps);
    EXPECT_EQ(GPUCaps::ForScreen(screens + 3), caps);
    const QString message = QStringLiteral("Invalid screenNum: %1, switch to parimary screenNum\n").arg(screens + 3);
    EXPECT_EQ(log.criticals(), (QStringList{message, message}));  // once per call
    EXPECT_EQ(GPUCaps::ForScreen(primary), caps);

    const OGL::sPixelFormat f = OGL::ScreenPixelFormat(-1);
    const QScreen* s = QGuiApplication::primaryScreen();
    EXPECT_EQ(f.width, s->geometry().width());
    EXPECT_EQ(f.height, s->geometry().height());
    EXPECT_EQ(f.colorBits, s->depth());
    if (s->depth() == 32) {
        EXPECT_EQ(f.alphaBits, 8);
    }
    if (s->depth() >= 24) {
        EXPECT_EQ(f.redBits, 8);
    }
}

} // namespace GPUWidgetRefusalTestFile
