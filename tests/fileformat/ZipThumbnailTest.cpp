// Thumbnails of zip members (which decoder, what size, the cache) and the
// list delegate that paints them framed and centred. Runs with a GUI
// application (offscreen): pixmaps need one.

#include "fileformat/zip/ZipListDelegate.h"
#include "fileformat/zip/ZipModelTree.h"

#include "app/InterfaceHooks.h"
#include "app/PelorApplication.h"
#include "tests/fileformat/ApplicationEnvironment.h"
#include "gui/style/PelorStyle.h"
#include "tests/fileformat/ZipFixtures.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace ZipThumbnailTestFile {

namespace {

using Pelor::ZipModelTree;
using Pelor::Test::zipFixture;
using Pelor::ZipViewer::cListDelegate;

// The program's application object, whose interface scale the delegate
// reads: made before the first test and destroyed after the last, so that
// its background start-up work (the TLS back end) has finished before the
// process exits.
const bool kFormatApplication = (Pelor::Test::formatApplicationEnvironment(), true);

PelorApplication& application()
{
    return Pelor::Test::formatApplication();
}

class ZipThumbnails : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        ASSERT_TRUE(model.OpenArchive(zipFixture("thumbs.zip")));
    }
    QVariant thumbnail(const char* name) const
    {
        return model.data(model.IndexByName(QString::fromUtf8(name)), Qt::DecorationRole);
    }
    ZipModelTree model;
};

struct ThumbnailCase {
    const char* name;
    QSize size;
};

TEST_F(ZipThumbnails, SmallQtPicturesShrinkOnlyAboveOneAndAHalfEdgesOthersComeFromTheManagerNeverEnlarged)
{
    const ThumbnailCase cases[] = {
        {"400x300.png", {256, 192}},    // above 384: fitted into 256 x 256
        {"384x384.png", {384, 384}},    // not above 384: kept
        {"at-limit.png", {300, 300}},   // 460800 bytes: decoded by Qt, kept
        {"over-limit.png", {256, 256}}, // 460801 bytes: drawn by the manager with its larger side 256
        {"noext", {100, 50}},           // no extension: the manager's, never enlarged
        {"surface.jpg", {64, 32}},      // other kinds: the manager's, never enlarged
    };
    for (const ThumbnailCase& c : cases) {
        const QVariant value = thumbnail(c.name);
        ASSERT_TRUE(value.isValid()) << c.name;
        const QPixmap pixmap = value.value<QPixmap>();
        EXPECT_EQ(pixmap.size(), c.size) << c.name;
    }
    // The pixels are the member's.
    const QImage red = thumbnail("400x300.png").value<QPixmap>().toImage();
    EXPECT_EQ(red.pixelColor(128, 96), QColor(200, 40, 40));
    // Drawn at its own size: pixel (4, 4) lies inside block (0, 0).
    const QImage blocks = thumbnail("surface.jpg").value<QPixmap>().toImage();
    const QColor block = blocks.pixelColor(4, 4);
    const QColor expected = Pelor::Test::blockColour(0, 0);
    EXPECT_NEAR(block.red(), expected.red(), 3);
    EXPECT_NEAR(block.green(), expected.green(), 3);
    EXPECT_NEAR(block.blue(), expected.blue(), 3);
    // A member without "." has a thumbnail but no picture.
    EXPECT_TRUE(model.data(model.IndexByName("noext"), Pelor::ZipRoleImage).value<QImage>().isNull());
}

// Damaged pictures give no thumbnail and no picture, without falling back
// to Qt's readers; the sound members beside them are unaffected, the TIFF
// among them read by the format manager's own TIFF format. No message box
// is shown: one would run an event loop while the archive lock is held.
TEST(ZipDamagedPictures, GiveNoThumbnailNoPictureAndNoMessageBox)
{
    application();
    const Pelor::InterfaceHooks previous = Pelor::interfaceHooks();
    int boxes = 0;
    Pelor::InterfaceHooks counting = previous;
    counting.messageBox = [&boxes](int, const QString&, const QString&, QMessageBox::StandardButtons, QWidget*) {
        ++boxes;
        return int(QMessageBox::Ok);
    };
    Pelor::setInterfaceHooks(counting);
    ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(zipFixture("damaged-pictures.zip")));
    const auto value = [&](const char* name, int role) {
        return model.data(model.IndexByName(QString::fromUtf8(name)), role);
    };
    EXPECT_EQ(value("3-Surface/flat.tif", Pelor::ZipRoleImage).value<QImage>().size(), QSize(2, 1));
    for (const char* name : {"3-Surface/cut.jpg", "3-Surface/cut.png"}) {
        EXPECT_FALSE(value(name, Qt::DecorationRole).isValid()) << name;
        EXPECT_TRUE(value(name, Pelor::ZipRoleImage).value<QImage>().isNull()) << name;
        EXPECT_FALSE(value(name, Pelor::ZipRoleBytes).toByteArray().isEmpty()) << name;
    }
    EXPECT_EQ(value("3-Surface/001.jpg", Qt::DecorationRole).value<QPixmap>().size(), QSize(32, 16));
    EXPECT_LE(Pelor::Test::blockError(value("3-Surface/001.jpg", Pelor::ZipRoleImage).value<QImage>(), 32, 16), 3);
    QCoreApplication::processEvents();
    Pelor::setInterfaceHooks(previous);
    EXPECT_EQ(boxes, 0);
}

TEST_F(ZipThumbnails, ThumbnailsAreCachedUntilTheArchiveIsClosedAndFailuresAreNot)
{
    const qint64 first = thumbnail("400x300.png").value<QPixmap>().cacheKey();
    EXPECT_EQ(thumbnail("400x300.png").value<QPixmap>().cacheKey(), first);
    ASSERT_TRUE(model.OpenArchive(zipFixture("thumbs.zip")));
    const qint64 reopened = thumbnail("400x300.png").value<QPixmap>().cacheKey();
    EXPECT_NE(reopened, first);

    EXPECT_FALSE(thumbnail("broken.png").isValid());
    EXPECT_FALSE(thumbnail("broken.png").isValid());
    // Folders have no thumbnail.
    ASSERT_TRUE(model.OpenArchive(zipFixture("library.zip")));
    EXPECT_FALSE(thumbnail("3-Surface/Empty").isValid());
    EXPECT_FALSE(thumbnail("2-Pattern/5-Nature").isValid());
}

TEST(ZipListDelegate, MarginAndFrameFollowTheInterfaceScaleRoundedHalfAway)
{
    application();
    // The interface scale is the installed style's.
    auto* style = new Pelor::Style::PelorStyle;
    QApplication::setStyle(style);
    const struct {
        double scale;
        int margin;
        int pen;
    } cases[] = {{1.0, 6, 4}, {1.25, 8, 5}, {1.5, 9, 6}, {2.0, 12, 8}, {0.75, 5, 3}};
    for (const auto& c : cases) {
        style->setScale(c.scale);
        const cListDelegate delegate;
        EXPECT_EQ(delegate.margin(), c.margin) << c.scale;
        EXPECT_EQ(delegate.framePenWidth(), c.pen) << c.scale;
    }
    style->setScale(1.0);
    const cListDelegate delegate;
    QStyleOptionViewItem option;
    option.decorationSize = QSize(80, 80);
    EXPECT_EQ(delegate.sizeHint(option, QModelIndex()), QSize(86, 86));
    option.decorationSize = QSize(64, 48);
    EXPECT_EQ(delegate.sizeHint(option, QModelIndex()), QSize(70, 54));
}

TEST(ZipListDelegate, DecorationFrameAndPictureRectangles)
{
    const struct {
        QStyleOptionViewItem::Position position;
        QRect item;
        QRect decoration;
    } cases[] = {
        {QStyleOptionViewItem::Top, {0, 0, 100, 120}, {10, 0, 80, 80}},
        {QStyleOptionViewItem::Bottom, {0, 0, 100, 120}, {10, 40, 80, 80}},
        {QStyleOptionViewItem::Left, {0, 0, 100, 120}, {0, 20, 80, 80}},
        {QStyleOptionViewItem::Right, {0, 0, 100, 120}, {20, 20, 80, 80}},
        // Odd differences: the smaller half goes before the decoration.
        {QStyleOptionViewItem::Top, {5, 7, 101, 121}, {15, 7, 80, 80}},
        {QStyleOptionViewItem::Left, {5, 7, 101, 121}, {5, 27, 80, 80}},
    };
    for (const auto& c : cases) {
        QStyleOptionViewItem option;
        option.rect = c.item;
        option.decorationSize = QSize(80, 80);
        option.decorationPosition = c.position;
        EXPECT_EQ(cListDelegate::decorationRect(option), c.decoration) << int(c.position);
    }

    EXPECT_EQ(cListDelegate::frameRect(QRect(0, 0, 80, 80), 6), QRect(QPoint(3, 3), QPoint(76, 76)));
    EXPECT_EQ(cListDelegate::frameRect(QRect(0, 0, 80, 80), 5), QRect(QPoint(2, 2), QPoint(77, 77)));
    EXPECT_EQ(cListDelegate::pictureRect(QRect(0, 0, 80, 80), 6, QSize(300, 150)), QRect(6, 23, 68, 34));
    EXPECT_EQ(cListDelegate::pictureRect(QRect(0, 0, 80, 80), 6, QSize(40, 40)), QRect(20, 20, 40, 40));
    EXPECT_EQ(cListDelegate::pictureRect(QRect(10, 0, 80, 80), 6, QSize(150, 300)), QRect(10 + 6 + 17, 6, 34, 68));
}

// The delegate painting one item of 80 x 80 into a magenta canvas.
QImage paintItem(const QModelIndex& index, bool selected)
{
    application().setStyleScale(1.0);
    const cListDelegate delegate;
    QImage canvas(100, 100, QImage::Format_ARGB32);
    canvas.fill(Qt::magenta);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 80, 80);
    option.decorationSize = QSize(80, 80);
    option.decorationPosition = QStyleOptionViewItem::Top;
    option.palette.setColor(QPalette::Base, QColor(250, 250, 240));
    option.palette.setColor(QPalette::Highlight, QColor(20, 60, 220));
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    QPainter painter(&canvas);
    delegate.paint(&painter, option, index);
    painter.end();
    return canvas;
}

TEST_F(ZipThumbnails, DelegateFramesTheItemAndCentresTheShrunkThumbnail)
{
    const QModelIndex red = model.IndexByName(QStringLiteral("400x300.png"));
    const QImage normal = paintItem(red, false);
    // The frame (pen 4 along the rectangle inset by 2) covers 0..3 from each
    // edge; the 256 x 192 thumbnail fits 68 x 51 at (6, 14).
    EXPECT_EQ(normal.pixelColor(1, 1), QColor(250, 250, 240));
    EXPECT_EQ(normal.pixelColor(78, 40), QColor(250, 250, 240));
    EXPECT_EQ(normal.pixelColor(40, 10), QColor(Qt::magenta));
    EXPECT_EQ(normal.pixelColor(40, 40), QColor(200, 40, 40));
    EXPECT_EQ(normal.pixelColor(7, 15), QColor(200, 40, 40));
    EXPECT_EQ(normal.pixelColor(40, 70), QColor(Qt::magenta));
    EXPECT_EQ(normal.pixelColor(90, 90), QColor(Qt::magenta));

    const QImage selected = paintItem(red, true);
    EXPECT_EQ(selected.pixelColor(1, 1), QColor(20, 60, 220));
    EXPECT_EQ(selected.pixelColor(40, 40), QColor(200, 40, 40));
}

TEST_F(ZipThumbnails, ItemsWithoutThumbnailArePaintedPlainly)
{
    for (const QModelIndex& index : {QModelIndex(), model.IndexByName(QStringLiteral("broken.png"))}) {
        const QImage canvas = paintItem(index, false);
        EXPECT_NE(canvas.pixelColor(1, 1), QColor(250, 250, 240));
        EXPECT_NE(canvas.pixelColor(40, 40), QColor(200, 40, 40));
    }
}

} // namespace

} // namespace ZipThumbnailTestFile
