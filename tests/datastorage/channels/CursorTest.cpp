// loadCursor under Qt's offscreen platform: a cursor image found under the
// second resource folder, and the arrow cursor for a missing one. The test
// resource ":/cursors/Resources/probe.png" (16 x 16, red) is made at build
// time.

#include "datastorage/channels/Cursor.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace CursorTestFile {

namespace {

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "test_datastorage_gui";
    static char* argv[] = {name, nullptr};
    static QGuiApplication instance(argc, argv);
    return instance;
}

} // namespace

TEST(LoadCursor, FindsTheImageUnderTheResourcesFolder)
{
    app();
    const QCursor c = loadCursor("probe.png", 3, 4);
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.hotSpot(), QPoint(3, 4));
    const QImage img = c.pixmap().toImage();
    ASSERT_EQ(img.size(), QSize(16, 16));
    EXPECT_EQ(img.pixel(8, 8), qRgb(255, 0, 0));
}

TEST(LoadCursor, MissingImageGivesTheArrowCursor)
{
    app();
    const QCursor c = loadCursor("no-such-cursor.png", 1, 1);
    EXPECT_EQ(c.shape(), Qt::ArrowCursor);
}

} // namespace CursorTestFile
