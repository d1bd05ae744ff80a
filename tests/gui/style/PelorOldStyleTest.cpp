// The first-generation style: skin-image sliders over the platform style, the
// light skin palette, and its place outside the style family.

#include "gui/style/PelorOldStyle.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleSetup.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace PelorOldStyleTestFile {

namespace {

using namespace Pelor::Style;

// Styles, palettes and pixmaps need a living application object, so the cases that construct a
// style call this before anything else.
QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// The range is fixed at 0 to 100, which makes `value` the percentage of the way along. Tick
// position and interval keep Qt's defaults, no ticks, so a case that wants marks sets them itself.
QStyleOptionSlider sliderOption(Qt::Orientation orientation, const QRect& rect, int value)
{
    QStyleOptionSlider o;
    o.orientation = orientation;
    o.rect = rect;
    o.minimum = 0;
    o.maximum = 100;
    o.sliderPosition = value;
    o.sliderValue = value;
    o.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    // The state flag has to agree with `orientation`, because style code may read either of the
    // two.
    o.state = QStyle::State_Enabled | (orientation == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None);
    return o;
}

QImage transparentImage(int w, int h)
{
    // A new QImage holds uninitialised pixels. The fill gives the alpha checks a known zero to
    // start from.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A pixel of a shipped skin image.
QRgb skinPixel(const char* name, int x, int y)
{
    // The path resolves only once the skin resources are registered, so a PelorOldStyle must exist
    // before this is called.
    const QImage image(QStringLiteral(":/OldStyle/skin/") + QLatin1String(name));
    EXPECT_FALSE(image.isNull()) << name;
    // The conversion gives the skin pixel the same format as the canvas it is compared with. The
    // zero is a fallback: a function that returns a value cannot use gtest's ASSERT macros to
    // stop.
    return image.isNull() ? 0 : image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(x, y);
}

TEST(OldStyleSkin, ImagesHaveTheirSizes)
{
    app();
    PelorOldStyle style; // registers the compiled-in resources
    const std::pair<const char*, QSize> images[] = {
        {"slider_blue_brush.png", {1, 8}},  {"slider_grey_brush.png", {1, 8}}, {"slider_left_brush.png", {2, 8}},
        {"slider_right_brush.png", {2, 8}}, {"slider_brush.png", {3, 8}},      {"progress_bar_left.png", {3, 12}},
        {"progress_bar_right.png", {3, 12}}, {"progress_bar_bar.png", {1, 12}}, {"progress_bar_no_bar.png", {1, 12}},
    };
    for (const auto& [name, size] : images) {
        const QImage image(QStringLiteral(":/OldStyle/skin/") + QLatin1String(name));
        EXPECT_EQ(image.size(), size) << name;
    }
    QPixmap pixmap;
    // Names passed to skinPixmap are relative to resourcePath(), so this one stands for
    // :/OldStyle/skin/slider_brush.png.
    EXPECT_TRUE(style.skinPixmap("skin/slider_brush.png", pixmap));
    EXPECT_EQ(pixmap.size(), QSize(3, 8));
    EXPECT_TRUE(style.skinPixmap("skin/slider_brush.png", pixmap)) << "the second time from the cache";
    EXPECT_FALSE(style.skinPixmap("skin/none.png", pixmap));
    // A null name has to be answered with false, just like the name of an image that does not
    // exist.
    EXPECT_FALSE(style.skinPixmap(nullptr, pixmap));
    EXPECT_EQ(style.resourcePath(), ":/OldStyle/");
    EXPECT_EQ(style.objectName(), "PelorOldStyle");
}

TEST(OldStyleSkin, CommittedImagesAreTheGeneratorsOutput)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is needed to run the skin generator";
    const QString root = QStringLiteral(PELOR_STYLE_RESOURCES);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess generator;
    generator.start(python, {root + "/generate_oldstyle_skin.py", out.path()});
    // The argument -1 waits without a time limit. The call also returns false when the process
    // could not be started, so the exit code below is read only after a real run.
    ASSERT_TRUE(generator.waitForFinished(-1));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    // Compared by pixels: the compressed bytes depend on the zlib at hand.
    const QStringList made = QDir(out.filePath("OldStyle/skin")).entryList(QDir::Files, QDir::Name);
    // Both lists are sorted by name, so an image missing or left over on either side makes them
    // differ.
    EXPECT_EQ(made, QDir(root + "/OldStyle/skin").entryList(QDir::Files, QDir::Name));
    EXPECT_EQ(made.size(), 9);
    for (const QString& name : made) {
        const QImage generated(out.filePath("OldStyle/skin/" + name));
        const QImage committed(root + "/OldStyle/skin/" + name);
        // Two unreadable images would compare equal, so the generated one must have loaded before
        // the pixels are compared.
        ASSERT_FALSE(generated.isNull()) << name.toStdString();
        EXPECT_EQ(generated.convertToFormat(QImage::Format_ARGB32), committed.convertToFormat(QImage::Format_ARGB32))
            << name.toStdString();
    }
}

TEST(OldStyleMetrics, SliderIsEightPixelsThickWithAThreePixelHandle)
{
    app();
    PelorOldStyle style;
    const QStyleOptionSlider horizontal = sliderOption(Qt::Horizontal, QRect(0, 0, 100, 8), 50);
    const QStyleOptionSlider vertical = sliderOption(Qt::Vertical, QRect(0, 0, 8, 50), 50);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderThickness), 8);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderControlThickness), 8);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderLength), 3);
    // Without an option the offset is 0. With a slider option it comes from the base style, so the
    // number depends on the platform and is compared with the base style's answer, not with a
    // constant.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderTickmarkOffset), 0);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderTickmarkOffset, &horizontal),
              style.baseStyle()->pixelMetric(QStyle::PM_SliderTickmarkOffset, &horizontal));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderSpaceAvailable), 0);
    // The space is the slider's length less the handle's 3 pixels: 100 - 3 = 97 across, and 50 - 3
    // = 47 for the vertical slider, which is measured by its height.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderSpaceAvailable, &horizontal), 97);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderSpaceAvailable, &vertical), 47);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent),
              style.baseStyle()->pixelMetric(QStyle::PM_ScrollBarExtent));

    // The expected sizes are built from the offset the style reports, so the table holds for
    // whatever base style is in use.
    const int offset = style.pixelMetric(QStyle::PM_SliderTickmarkOffset, &horizontal);
    struct Case {
        Qt::Orientation orientation;
        QSlider::TickPosition ticks;
        QSize expected;
    };
    // The length along the slider is kept from the contents size, and the thickness becomes 8 plus
    // one offset for each side with ticks. The contents are 100 x 50 in each row, so a horizontal
    // slider without ticks shrinks to 100 x 8 and a vertical one to 8 x 50.
    const Case cases[] = {
        {Qt::Horizontal, QSlider::NoTicks, {100, 8}},
        {Qt::Horizontal, QSlider::TicksBelow, {100, 8 + offset}},
        {Qt::Horizontal, QSlider::TicksBothSides, {100, 8 + 2 * offset}},
        {Qt::Vertical, QSlider::TicksAbove, {8 + offset, 50}},
        {Qt::Vertical, QSlider::NoTicks, {8, 50}},
    };
    for (const Case& c : cases) {
        QStyleOptionSlider o = sliderOption(c.orientation, QRect(0, 0, 100, 50), 0);
        o.tickPosition = c.ticks;
        EXPECT_EQ(style.sizeFromContents(QStyle::CT_Slider, &o, QSize(100, 50)), c.expected) << c.ticks;
    }
    QStyleOption plain;
    // An option that is not a slider option gives no orientation or ticks to work from, so the
    // contents size must come back unchanged.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_Slider, &plain, QSize(30, 40)), QSize(30, 40));
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::LeftButton));
}

TEST(OldStyleDrawing, HorizontalSliderFromSkinImages)
{
    app();
    // Emptying the cache makes the slider load its images from the resources, not from entries
    // left by an earlier case.
    QPixmapCache::clear();
    PelorOldStyle style;
    const QStyleOptionSlider o = sliderOption(Qt::Horizontal, QRect(0, 0, 120, 16), 50);
    const QRect groove = style.subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderGroove);
    const QRect handle = style.subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle);
    ASSERT_TRUE(groove.isValid());
    ASSERT_EQ(handle.size(), QSize(3, 8));
    // These distances keep the probes below apart. With at least 7 pixels on either side,
    // groove.left() + 4 lies past the two-pixel left cap and before the handle, and handle.right()
    // + 4 ends at least 3 pixels short of the groove's end, clear of the right cap.
    ASSERT_GT(handle.left() - groove.left(), 6);
    ASSERT_GT(groove.right() - handle.right(), 6);

    QImage image = transparentImage(120, 16);
    {
        QPainter painter(&image);
        style.drawComplexControl(QStyle::CC_Slider, &o, &painter);
    }
    // In a groove 8 pixels tall this is row 4, the row of the brush images that the expected
    // colours are read from.
    const int y = groove.top() + groove.height() / 2;
    // The filled part left of the handle, the empty part right of it, the
    // caps at the ends and the handle drawn last, unscaled.
    EXPECT_EQ(image.pixel(groove.left() + 4, y), skinPixel("slider_blue_brush.png", 0, 4));
    EXPECT_EQ(image.pixel(handle.left() - 1, y), skinPixel("slider_blue_brush.png", 0, 4));
    EXPECT_EQ(image.pixel(handle.right() + 4, y), skinPixel("slider_grey_brush.png", 0, 4));
    EXPECT_EQ(image.pixel(groove.left(), groove.top() + 3), skinPixel("slider_left_brush.png", 0, 3));
    // The right cap is 2 pixels wide, so its column 1 falls on the groove's last pixel.
    EXPECT_EQ(image.pixel(groove.right(), groove.top() + 3), skinPixel("slider_right_brush.png", 1, 3));
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 3; ++dx)
            EXPECT_EQ(image.pixel(handle.left() + dx, handle.top() + dy), skinPixel("slider_brush.png", dx, dy))
                << dx << "," << dy;
    // If both brushes had the same colour in this row, the checks of the filled and the empty part
    // could not tell them apart.
    EXPECT_NE(skinPixel("slider_blue_brush.png", 0, 4), skinPixel("slider_grey_brush.png", 0, 4));
}

TEST(OldStyleDrawing, SliderWithTicksStaysInsideTheSizeItAsksFor)
{
    app();
    QPixmapCache::clear();
    PelorOldStyle style;
    for (const auto position : {QSlider::TicksAbove, QSlider::TicksBelow, QSlider::TicksBothSides}) {
        SCOPED_TRACE(int(position));
        // The rectangle starts empty because the style is first asked for the size it wants with
        // ticks, and is then given exactly that size.
        QStyleOptionSlider o = sliderOption(Qt::Horizontal, QRect(), 50);
        o.tickPosition = position;
        o.tickInterval = 10;
        o.subControls |= QStyle::SC_SliderTickmarks;
        const QSize size = style.sizeFromContents(QStyle::CT_Slider, &o, QSize(120, 10));
        // The slider at the origin, as a widget draws it, on a canvas with a
        // margin all round so that anything drawn past its edges shows.
        o.rect = QRect(QPoint(0, 0), size);
        // The canvas is 140 wide and 40 taller than the slider, which leaves 10 pixels at the left
        // and right and 20 above and below.
        const QPoint margin(10, 20);
        const QRect handle = style.subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle);
        const QRect groove = style.subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderGroove);
        EXPECT_TRUE(o.rect.contains(handle));
        EXPECT_TRUE(o.rect.contains(groove));
        QImage image = transparentImage(140, size.height() + 40);
        {
            QPainter painter(&image);
            painter.translate(margin);
            style.drawComplexControl(QStyle::CC_Slider, &o, &painter);
        }
        int ticks = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 0)
                    continue;
                const QPoint at = QPoint(x, y) - margin;
                ASSERT_TRUE(o.rect.contains(at)) << "painted outside at " << at.x() << "," << at.y();
                // Painted pixels in rows above or below the handle are taken as tick marks.
                // Without this count the case would also pass for a slider that draws no ticks at
                // all.
                ticks += at.y() < handle.top() || at.y() > handle.bottom();
            }
        }
        EXPECT_GT(ticks, 0) << "tick marks beside the handle";
    }
}

TEST(OldStyleDrawing, VerticalSlidersAndForeignOptionsDrawNoSkin)
{
    app();
    PelorOldStyle style;
    QImage image = transparentImage(16, 120);
    const QStyleOptionSlider vertical = sliderOption(Qt::Vertical, QRect(0, 0, 16, 120), 50);
    QStyleOptionComplex plain;
    plain.rect = QRect(0, 0, 16, 120);
    plain.subControls = QStyle::SC_All;
    {
        QPainter painter(&image);
        style.drawComplexControl(QStyle::CC_Slider, &vertical, &painter);
        style.drawComplexControl(QStyle::CC_Slider, &plain, &painter);
        // The null painter must be turned away without a crash; it could not leave a trace in the
        // image.
        style.drawComplexControl(QStyle::CC_Slider, &vertical, nullptr);
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
}

TEST(OldStyleFamily, LightPaletteAndForeignToTheFamily)
{
    app();
    auto* style = new PelorOldStyle;
    const QPalette expected =
        loadStandardPaletteFile(QStringLiteral(":/Styles/PelorStyle/Standard.palette"), QPalette());
    EXPECT_EQ(style->standardPalette().color(QPalette::Active, QPalette::Window),
              expected.color(QPalette::Active, QPalette::Window));
    EXPECT_EQ(style->standardPalette().color(QPalette::Disabled, QPalette::Text),
              expected.color(QPalette::Disabled, QPalette::Text));
    // The style is made with new because the application takes ownership of it here. The queries
    // below look at the application style, so they mean nothing before this call.
    QApplication::setStyle(style);
    // Green is the fallback passed in. Getting it back shows that no extended palette was found in
    // this style.
    EXPECT_EQ(extendedColor(OnKeyBoardFocusColor, Qt::green), QColor(Qt::green));
    EXPECT_EQ(uiScale(), 1.0);
    EXPECT_FALSE(isModernStyle());
    EXPECT_FALSE(isModernDarkShadow());
    // Installing another style deletes the PelorOldStyle, so later cases do not start with it as
    // the application style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

} // namespace

} // namespace PelorOldStyleTestFile
