// Style resources: image loading at the interface scale, the state forms of
// icons, the order of style folders an icon or skin image is looked for in,
// icons that follow style and scale changes, the checkerboard pattern, and
// the compiled-in images, cursors and fonts the styles and widgets name.
//
// The test resource tree (StyleResourcesTest.qrc) puts one-colour icons under
// "testicons/" of several style folders, so the colour an icon shows tells
// which folder it came from.

#include "gui/style/PelorStyle.h"
#include "gui/style/StyleIconEngine.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleSetup.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QToolButton>

#include "tests/common/LogCapture.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace StyleResourcesTestFile {

namespace {

using namespace Pelor::Style;

// Pixmaps, icons and widgets need a live application object. Tests that install no style, such as
// the FadePixmap one, call this directly; the others reach it through installStyle().
QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// Installs the named style as the application style at a scale; the pixmap
// cache is emptied as a style installation does.
PelorStyle* installStyle(const QString& name, double scale = 1.0)
{
    // The application has to exist before a style is created and before the pixmap cache is used.
    app();
    auto* style = qobject_cast<PelorStyle*>(createStyle(name));
    // The scale is set before the style is installed, so whatever reacts to the installation
    // already sees the final scale.
    style->setScale(scale);
    // The cache belongs to the whole process and outlives a style. Keys seen in these tests, such
    // as ":/Styles/PelorStyle/emptyPattern_0", carry no scale, so an entry left by a test at 1.5
    // could otherwise answer a later one at 0.1 with the wrong size.
    QPixmapCache::clear();
    // QApplication takes ownership of the style and deletes the one it replaces. The returned
    // pointer is therefore good only until the next installStyle() call; tests that install twice
    // must not keep the first one.
    QApplication::setStyle(style);
    return style;
}

// Converting to ARGB32 first gives one known, non-premultiplied format whatever the pixmap uses
// inside, so the result can be compared with a plain QColor and its alpha can be read directly.
QColor pixelOf(const QPixmap& pixmap, int x, int y)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32).pixelColor(x, y);
}

// Integer halves pick the pixel: a 16 x 16 pixmap is read at (8, 8). A null pixmap gives an
// invalid colour, whose rgb() is opaque black; no expected colour here is black, so a missing
// image cannot pass as a match.
QColor centreOf(const QPixmap& pixmap)
{
    return pixelOf(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

// Makes an SVG filled with one colour from edge to edge. The view box equals the size, so the fill
// still covers the whole image when it is rendered larger or smaller, and a single pixel tells
// which file was used.
QString squareSvg(const QString& colour, int width = 16, int height = 16)
{
    // Each arg() call replaces every occurrence of the lowest-numbered marker left. The colour
    // must come first although %1 stands last in the text; width then fills all the %2 and height
    // all the %3.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%2\" height=\"%3\" "
                          "viewBox=\"0 0 %2 %3\"><rect width=\"%2\" height=\"%3\" fill=\"%1\"/></svg>\n")
        .arg(colour)
        .arg(width)
        .arg(height);
}

// The helper returns void because ASSERT_TRUE needs that. A failed assertion leaves only this
// function, not the calling test. The file is flushed and closed when the QFile goes out of scope,
// so it is complete on return.
void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// The format is named explicitly, so it does not depend on how the file's suffix is written. PNG
// is lossless, so the exact colour can be expected when the file is read back.
void writePng(const QString& path, const QColor& colour, int width = 16, int height = 16)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// ---------------------------------------------------------------------------
// The checkerboard pattern

struct PatternCase {
    double scale;
    // Zero or less asks for a cell derived from the scale: at 1.5 the case with -2 expects the
    // same 5 pixels as the case with 0. A positive value is taken as it is, without the scale, so
    // 4 at scale 2.0 stays 4.
    int requested;
    int cell; // from the rule: cell = requested, or round(3 × scale) when 0
};

// Each case installs its own scale, so the pattern is drawn afresh for it and not taken from the
// cache.
class PatternPixmapTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternPixmapTest, CellsAlternateGrey204AndWhite)
{
    const PatternCase c = GetParam();
    PelorStyle* style = installStyle(QStringLiteral("PelorStyle"), c.scale);
    // The rule is worked out again here so that a wrong number in the table fails before any pixel
    // is compared. Halves round up: 3 × 1.5 = 4.5 gives 5, and 3 × 1.25 = 3.75 gives 4.
    const int expectedCell = c.requested > 0 ? c.requested : int(std::floor(3.0 * c.scale + 0.5));
    ASSERT_EQ(expectedCell, c.cell);
    const QImage image = style->patternPixmap(c.requested).toImage();
    // The pixmap is one repeatable tile of two by two cells; a cell of 5 gives 10 x 10 pixels.
    ASSERT_EQ(image.size(), QSize(2 * c.cell, 2 * c.cell));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // A cell is grey when exactly one of its row and column numbers is odd, which leaves
            // the top left cell white. With a cell of 3, pixel x = 4, y = 1 lies in column 1, row
            // 0 and is grey; x = 4, y = 4 lies in column 1, row 1 and is white.
            const bool grey = (y / c.cell) % 2 != (x / c.cell) % 2;
            const QRgb expected = grey ? qRgb(204, 204, 204) : qRgb(255, 255, 255);
            // qRgb() sets alpha to 255, so the comparison also requires the pattern to be opaque.
            // The assertion stops at the first wrong pixel instead of reporting hundreds.
            ASSERT_EQ(image.pixel(x, y), expected) << "at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Scales, PatternPixmapTest,
                         ::testing::Values(PatternCase{1.0, 0, 3}, PatternCase{1.5, 0, 5},
                                           PatternCase{3.0, 0, 9}, PatternCase{1.25, 0, 4},
                                           PatternCase{2.0, 4, 4}, PatternCase{1.5, -2, 5}));

TEST(PatternPixmap, IsCachedUnderTheStyleFolderAndCellSize)
{
    PelorStyle* style = installStyle(QStringLiteral("PelorStyle"), 1.5);
    const QPixmap first = style->patternPixmap(0);
    QPixmap cached;
    // The key ends in the size that was asked for, 0, and not in the 5 pixels it comes to at this
    // scale.
    ASSERT_TRUE(QPixmapCache::find(QStringLiteral(":/Styles/PelorStyle/emptyPattern_0"), &cached));
    // Copies of a pixmap share one cacheKey(), while a pixmap drawn again gets a new one. Equal
    // keys therefore prove that the cached pixmap was handed out, which equal pixels would not.
    EXPECT_EQ(cached.cacheKey(), first.cacheKey());
    EXPECT_EQ(style->patternPixmap(0).cacheKey(), first.cacheKey());
}

TEST(PatternPixmap, OutOfRangeCellSizesGiveNoPatternOrTheSmallestCell)
{
    PelorStyle* style = installStyle(QStringLiteral("PelorStyle"), 0.1);
    // 3 × 0.1 rounds to 0: the cell is at least one pixel.
    EXPECT_EQ(style->patternPixmap(0).size(), QSize(2, 2));
    // Twice the largest int does not fit in an int, and a cell of 200000 would need a tile of
    // 400000 x 400000 pixels, about 640 GB at four bytes each. Both requests must end in a null
    // pixmap.
    EXPECT_TRUE(style->patternPixmap(std::numeric_limits<int>::max()).isNull());
    EXPECT_TRUE(style->patternPixmap(200000).isNull());
}

// ---------------------------------------------------------------------------
// Loading images at the interface scale

class LoadPixmapTest : public ::testing::Test {
protected:
    // Scale 2.0 is what loadPixmap() is expected to apply by itself. The tests that call
    // loadRasterPixmap() or renderSvgPixmap() pass a scale of their own, and their expected sizes
    // follow that one.
    void SetUp() override
    {
        installStyle(QStringLiteral("PelorStyle"), 2.0);
        ASSERT_TRUE(dir.isValid());
        // The upper-case suffixes check that the kind of file is recognised whatever the case. The
        // odd, unequal sides of 7 x 5 make a swapped width and height, or a wrong rounding, show
        // in the result.
        writePng(dir.filePath(QStringLiteral("image.PNG")), Qt::red, 7, 5);
        writeText(dir.filePath(QStringLiteral("image.SVG")), squareSvg(QStringLiteral("#00ff00"), 10, 6));
        // This file exists but cannot be parsed, which is a different failure from a missing file.
        writeText(dir.filePath(QStringLiteral("broken.svg")), QStringLiteral("not an image"));
        writeText(dir.filePath(QStringLiteral("half.svg")),
                  QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"6\" "
                                 "viewBox=\"0 0 10 6\"><rect width=\"5\" height=\"6\" fill=\"#00ff00\"/></svg>\n"));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The folder and its files are removed when the fixture is destroyed. GoogleTest builds a new
    // fixture for each test, so files written by one test cannot be found by another.
    QTemporaryDir dir;
};

// At scale 2, the 7 x 5 raster becomes 14 x 10 and the 10 x 6 drawing becomes 20 x 12. Both loads
// reuse one pixmap, so a successful load has to replace what it held.
TEST_F(LoadPixmapTest, WithoutSizeImagesComeAtTheirSizeTimesTheScale)
{
    QPixmap pixmap;
    ASSERT_TRUE(loadPixmap(pixmap, path("image.PNG")));
    EXPECT_EQ(pixmap.size(), QSize(14, 10));
    ASSERT_TRUE(loadPixmap(pixmap, path("image.SVG")));
    EXPECT_EQ(pixmap.size(), QSize(20, 12));
    // The size alone would also be right for an empty pixmap; the colour shows that the drawing
    // was really rendered.
    EXPECT_EQ(centreOf(pixmap), QColor(0, 255, 0));
}

// A given size switches the interface scale off for both kinds. At scale 2 the SVG comes at
// exactly 16 x 16, not 32 x 32, and the PNG keeps its 7 x 5 and is neither doubled nor stretched
// to the requested size.
TEST_F(LoadPixmapTest, WithSizeSvgRendersAtItAndRasterComesAtItsFileSize)
{
    QPixmap pixmap;
    ASSERT_TRUE(loadPixmap(pixmap, path("image.SVG"), QSize(16, 16)));
    EXPECT_EQ(pixmap.size(), QSize(16, 16));
    ASSERT_TRUE(loadPixmap(pixmap, path("image.PNG"), QSize(16, 16)));
    EXPECT_EQ(pixmap.size(), QSize(7, 5));
}

// The two failures treat the caller's pixmap differently: a broken SVG leaves it alone, while a
// missing raster file replaces it with a null pixmap. A caller that wants to keep its old image
// after a false result has to load into a separate pixmap.
TEST_F(LoadPixmapTest, FailuresReturnFalseAndABrokenSvgLeavesThePixmap)
{
    QPixmap pixmap(3, 3);
    const qint64 key = pixmap.cacheKey();
    EXPECT_FALSE(loadPixmap(pixmap, path("broken.svg")));
    EXPECT_EQ(pixmap.cacheKey(), key);
    EXPECT_FALSE(loadPixmap(pixmap, path("missing.png")));
    EXPECT_TRUE(pixmap.isNull());
}

// The truncation, traced: 5 x 3 at 1.5 is 7.5 x 4.5 and becomes 7 x 4. Without a size, the file's
// height of 5 gives 7.5 and becomes 7. Only the height is checked there, because the width is
// derived from it.
TEST_F(LoadPixmapTest, RasterScalingFollowsSizeAndScale)
{
    // Scale 1: the file as it is, whatever the size.
    EXPECT_EQ(loadRasterPixmap(path("image.PNG"), QSize(30, 30), 1.0).size(), QSize(7, 5));
    // A size: scale × size, truncated, the aspect ratio ignored.
    EXPECT_EQ(loadRasterPixmap(path("image.PNG"), QSize(5, 3), 1.5).size(), QSize(7, 4));
    // No size: scale × height, truncated, the width following the aspect.
    EXPECT_EQ(loadRasterPixmap(path("image.PNG"), QSize(), 1.5).height(), 7);
    EXPECT_TRUE(loadRasterPixmap(path("missing.png"), QSize(), 1.5).isNull());
}

TEST_F(LoadPixmapTest, SvgRenderingTruncatesScaledSizeAndFillsTransparency)
{
    QSvgRenderer renderer(path("image.SVG"));
    ASSERT_TRUE(renderer.isValid());
    // An invalid QSize means the drawing's own default size, here 10 x 6, which is then multiplied
    // by the scale and cut to whole pixels.
    const QPixmap pixmap = renderSvgPixmap(renderer, QSize(), 1.25);
    EXPECT_EQ(pixmap.size(), QSize(12, 7)); // 12.5 x 7.5
    // A scale of zero leaves no area to draw on, and the answer is a null pixmap.
    EXPECT_TRUE(renderSvgPixmap(renderer, QSize(), 0.0).isNull());

    // What the drawing leaves uncovered stays transparent.
    QSvgRenderer half(path("half.svg"));
    // At 20 x 12 the drawing is doubled, so the rectangle that is 5 units wide covers columns 0 to
    // 9. The probes at x = 4 and x = 15 lie well to each side of that edge, away from any
    // smoothing.
    const QPixmap halfPixmap = renderSvgPixmap(half, QSize(20, 12), 1.0);
    ASSERT_EQ(halfPixmap.size(), QSize(20, 12));
    EXPECT_EQ(pixelOf(halfPixmap, 4, 6), QColor(0, 255, 0));
    EXPECT_EQ(pixelOf(halfPixmap, 15, 6).alpha(), 0);
}

// A quarter of 255 is 63.75, hence 64 with one step of tolerance for rounding. Red must still read
// 255, because fading may change only the alpha and not darken the colour. A null pixmap stays
// null.
TEST(FadePixmap, DrawsAtTheOpacityOnTransparency)
{
    app();
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    const QColor c = pixelOf(fadePixmap(pixmap, 0.25), 1, 1);
    EXPECT_NEAR(c.alpha(), 64, 1);
    EXPECT_EQ(c.red(), 255);
    EXPECT_TRUE(fadePixmap(QPixmap(), 0.5).isNull());
}

// ---------------------------------------------------------------------------
// Cursors

TEST(StyleCursor, SvgCursorComesAtTheScaleWithTheHotSpotAsGiven)
{
    installStyle(QStringLiteral("ModernDarkShadow"), 1.0);
    // At scale 1.0 the image comes at its natural 32 x 32, which is the base for the doubled 64 x
    // 64 below.
    const QCursor natural = styleCursor("slider_cursor.svg", 18, 6);
    EXPECT_EQ(natural.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(natural.hotSpot(), QPoint(18, 6));

    installStyle(QStringLiteral("ModernDarkShadow"), 2.0);
    const QCursor scaled = styleCursor("slider_cursor.svg", 18, 6);
    EXPECT_EQ(scaled.pixmap().size(), QSize(64, 64));
    // Only the image grows with the scale. The hot spot is passed on in the numbers the caller
    // gave, so it is still (18, 6) in the 64 x 64 cursor.
    EXPECT_EQ(scaled.hotSpot(), QPoint(18, 6));
    // A negative size counts as none.
    EXPECT_EQ(styleCursor("split_hor_cursor.svg", -1, -1, QSize(-1, 5)).pixmap().size(), QSize(64, 64));
    // A valid size is final and is not multiplied: 20 x 20 stays 20 x 20 although the scale is 2.
    EXPECT_EQ(styleCursor("split_ver_cursor.svg", -1, -1, QSize(20, 20)).pixmap().size(), QSize(20, 20));
}

TEST(StyleCursor, MissingImageGivesTheArrow)
{
    installStyle(QStringLiteral("ModernDarkShadow"), 1.0);
    const QCursor cursor = styleCursor("no_such_cursor.svg");
    EXPECT_EQ(cursor.shape(), Qt::ArrowCursor);
    // A null name is treated like a name with no image, so callers get a usable cursor in both
    // cases.
    EXPECT_EQ(styleCursor(nullptr).shape(), Qt::ArrowCursor);
}

// ---------------------------------------------------------------------------
// Names relative to the style folder

struct RelativeCase {
    const char* name;
    // True when the style folder is expected in front of the name, false when the name must come
    // back unchanged.
    bool relative;
};

class StyleRelativePathTest : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(StyleRelativePathTest, RelativeNamesGetTheStyleFolder)
{
    installStyle(QStringLiteral("ModernLightShadow"));
    const QString name = QString::fromLatin1(GetParam().name);
    // The folder prefix ends in a slash and the name is appended as it is.
    const QString expected = GetParam().relative ? QStringLiteral(":/Styles/ModernLightShadow/") + name : name;
    EXPECT_EQ(styleRelativePath(name), expected);
}

// The names left alone start with a colon, a slash, a dollar sign or a backslash, or have a drive
// letter and colon, or are empty. The lone "x" checks that a single letter is not taken for a
// drive.
INSTANTIATE_TEST_SUITE_P(Names, StyleRelativePathTest,
                         ::testing::Values(RelativeCase{"tools/brush", true}, RelativeCase{"skin/a.png", true},
                                           RelativeCase{"x", true}, RelativeCase{":/Styles/x", false},
                                           RelativeCase{"/usr/share/x", false}, RelativeCase{"$HOME/x", false},
                                           RelativeCase{"\\server\\x", false}, RelativeCase{"C:/x", false},
                                           RelativeCase{"", false}));

// ---------------------------------------------------------------------------
// The state forms of an icon

class IconFormsTest : public ::testing::Test {
protected:
    // Scale 1.0 keeps the requested 16 x 16 equal to the pixels produced. The style is installed
    // before any icon is built; the image files are written by the tests themselves.
    void SetUp() override
    {
        installStyle(QStringLiteral("PelorStyle"), 1.0);
        ASSERT_TRUE(dir.isValid());
    }
    // Gives an absolute path in the temporary folder. It serves both as the icon prefix, such as
    // "set", and as a full file name, such as "broken-checked.svg".
    QString base(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void svgFile(const char* name, const char* colour)
    {
        writeText(dir.filePath(QString::fromLatin1(name)), squareSvg(QString::fromLatin1(colour)));
    }
    // Which image a mode and state stand for depends on the set. Active is hovered, Selected is
    // clicked and On is checked; but where a set has no usable checked image, Active with On shows
    // the clicked form instead, as several tests below rely on.
    static QColor at(const QIcon& icon, QIcon::Mode mode, QIcon::State state)
    {
        return centreOf(icon.pixmap(QSize(16, 16), mode, state));
    }
    QTemporaryDir dir;
};

TEST_F(IconFormsTest, SvgWithOnlyNormalImageStandsInForEveryStateAndFadesWhenDisabled)
{
    svgFile("only-normal.svg", "#ff0000");
    // The last argument only turns warnings on; FailuresWarnWithTheNameThatFailed covers both
    // settings.
    const QIcon icon = iconByPrefixAbs(base("only"), QSize(16, 16), true);
    ASSERT_FALSE(icon.isNull());
    const QColor red(255, 0, 0);
    EXPECT_EQ(at(icon, QIcon::Normal, QIcon::Off), red);
    EXPECT_EQ(at(icon, QIcon::Active, QIcon::Off), red);
    EXPECT_EQ(at(icon, QIcon::Selected, QIcon::Off), red);
    EXPECT_EQ(at(icon, QIcon::Active, QIcon::On), red);
    // With no disabled image, the normal one is drawn at a quarter of its opacity: alpha 64
    // instead of 255, with the red itself unchanged.
    const QColor disabled = at(icon, QIcon::Disabled, QIcon::Off);
    EXPECT_NEAR(disabled.alpha(), 64, 1);
    EXPECT_EQ(disabled.red(), 255);
}

TEST_F(IconFormsTest, SvgSetFallsBackAlongHoveredClickedAndChecked)
{
    svgFile("set-normal.svg", "#ff0000");
    svgFile("set-normal-hovered.svg", "#00ff00");
    svgFile("set-normal-disabled.svg", "#808080");
    svgFile("set-checked.svg", "#0000ff");
    svgFile("set-checked-clicked.svg", "#ffff00");
    const QIcon icon = iconByPrefixAbs(base("set"), QSize(16, 16), true);
    EXPECT_EQ(at(icon, QIcon::Normal, QIcon::Off), QColor(255, 0, 0));
    EXPECT_EQ(at(icon, QIcon::Active, QIcon::Off), QColor(0, 255, 0));
    EXPECT_EQ(at(icon, QIcon::Selected, QIcon::Off), QColor(0, 255, 0)); // clicked: the hovered one
    EXPECT_EQ(at(icon, QIcon::Disabled, QIcon::Off), QColor(128, 128, 128));
    EXPECT_EQ(at(icon, QIcon::Normal, QIcon::On), QColor(0, 0, 255));
    EXPECT_EQ(at(icon, QIcon::Active, QIcon::On), QColor(0, 0, 255)); // checked-hovered: the checked one
    EXPECT_EQ(at(icon, QIcon::Selected, QIcon::On), QColor(255, 255, 0));
    // There is no checked-disabled image, so the checked one is faded. The plain
    // "set-normal-disabled" file is not used here: that would show an opaque grey, with a blue of
    // 128 rather than 255.
    const QColor checkedDisabled = at(icon, QIcon::Disabled, QIcon::On);
    EXPECT_NEAR(checkedDisabled.alpha(), 64, 1);
    EXPECT_EQ(checkedDisabled.blue(), 255);
}

TEST_F(IconFormsTest, SvgSetWithBrokenCheckedImageUsesTheClickedOneForOn)
{
    svgFile("broken-normal.svg", "#ff0000");
    svgFile("broken-normal-clicked.svg", "#00ffff");
    // The checked file is there but cannot be parsed. It has to count as absent, so that On falls
    // back to the clicked image rather than showing nothing.
    writeText(base("broken-checked.svg"), QStringLiteral("<svg"));
    const QIcon icon = iconByPrefixAbs(base("broken"), QSize(16, 16), false);
    EXPECT_EQ(at(icon, QIcon::Active, QIcon::On), QColor(0, 255, 255));
    EXPECT_EQ(at(icon, QIcon::Normal, QIcon::Off), QColor(255, 0, 0));
}

TEST_F(IconFormsTest, SvgIconsRenderAtTheRequestedSizeTimesTheScale)
{
    svgFile("sized-normal.svg", "#ff0000");
    // The scale is changed after the file is written but before the icon is built, since the
    // icon's size is taken from the style in force.
    installStyle(QStringLiteral("PelorStyle"), 2.0);
    const QIcon icon = iconByPrefixAbs(base("sized"), QSize(10, 10), false);
    // The requested 10 x 10 doubles to 20 x 20. The 100 x 100 on offer is only an upper limit and
    // does not enlarge the icon.
    EXPECT_EQ(icon.actualSize(QSize(100, 100)), QSize(20, 20));
}

// Without a "-normal" file, the bare name plus its suffix is the normal image. Its companions are
// then called "-hover" and "-disabled", unlike the "-normal-hovered" and "-normal-disabled" of a
// full set. With neither companion, the one image serves for hovering and clicking too.
TEST_F(IconFormsTest, SingleRasterUsesHoverImageWhenPresent)
{
    writePng(base("withhover.png"), Qt::red);
    writePng(base("withhover-hover.png"), Qt::green);
    writePng(base("withhover-disabled.png"), Qt::gray);
    writePng(base("plain.png"), Qt::blue);
    const QIcon withHover = iconByPrefixAbs(base("withhover"), QSize(), true);
    EXPECT_EQ(at(withHover, QIcon::Normal, QIcon::Off), QColor(Qt::red));
    EXPECT_EQ(at(withHover, QIcon::Active, QIcon::Off), QColor(Qt::green));
    EXPECT_EQ(at(withHover, QIcon::Active, QIcon::On), QColor(Qt::green)); // clicked: the hover one
    EXPECT_EQ(at(withHover, QIcon::Disabled, QIcon::Off), QColor(Qt::gray));
    const QIcon plain = iconByPrefixAbs(base("plain"), QSize(), true);
    EXPECT_EQ(at(plain, QIcon::Active, QIcon::Off), QColor(Qt::blue));
    EXPECT_EQ(at(plain, QIcon::Active, QIcon::On), QColor(Qt::blue));
}

// Fallback goes to the nearest weaker form, not to any image that happens to exist: with no
// hovered file, Active shows the normal image although a clicked one is present. Checked-clicked
// goes to checked-hovered in the same way, not to the unchecked clicked image.
TEST_F(IconFormsTest, RasterSetTakesCheckedImagesForOn)
{
    writePng(base("rset-normal.png"), Qt::red);
    writePng(base("rset-normal-clicked.png"), Qt::yellow);
    writePng(base("rset-checked.png"), Qt::blue);
    writePng(base("rset-checked-hovered.png"), Qt::cyan);
    const QIcon icon = iconByPrefixAbs(base("rset"), QSize(), true);
    EXPECT_EQ(at(icon, QIcon::Normal, QIcon::Off), QColor(Qt::red));
    EXPECT_EQ(at(icon, QIcon::Active, QIcon::Off), QColor(Qt::red)); // hovered: the normal one
    EXPECT_EQ(at(icon, QIcon::Selected, QIcon::Off), QColor(Qt::yellow));
    EXPECT_EQ(at(icon, QIcon::Normal, QIcon::On), QColor(Qt::blue));
    EXPECT_EQ(at(icon, QIcon::Active, QIcon::On), QColor(Qt::cyan));
    EXPECT_EQ(at(icon, QIcon::Selected, QIcon::On), QColor(Qt::cyan)); // checked-clicked: checked-hovered

    // A second set without checked images, where On takes the clicked form and, failing that, the
    // hovered one.
    writePng(base("nochecked-normal.png"), Qt::red);
    writePng(base("nochecked-normal-hovered.png"), Qt::green);
    const QIcon unchecked = iconByPrefixAbs(base("nochecked"), QSize(), true);
    EXPECT_EQ(at(unchecked, QIcon::Active, QIcon::On), QColor(Qt::green)); // clicked: hovered
}

TEST_F(IconFormsTest, MissingOrEmptyNamesGiveNullIcons)
{
    EXPECT_TRUE(iconByPrefixAbs(base("missing"), QSize(16, 16), false).isNull());
    EXPECT_TRUE(iconByPrefixAbs(QString(), QSize(16, 16), true).isNull());
    // A file that exists but cannot be read as an SVG must end in a null icon, just like a missing
    // one, and not in an icon that paints nothing.
    writeText(base("bad-normal.svg"), QStringLiteral("garbage"));
    EXPECT_TRUE(iconByPrefixAbs(base("bad"), QSize(16, 16), false).isNull());
    EXPECT_TRUE(iconByPrefix(QStringLiteral("testicons/nowhere"), QSize(16, 16)).isNull());
    EXPECT_TRUE(iconByPrefix(QString(), QSize(16, 16)).isNull());
}

TEST_F(IconFormsTest, AbsoluteNamesLoadDirectly)
{
    svgFile("abs-normal.svg", "#ff00ff");
    // The temporary folder's path is absolute, so the icon is found although no style folder holds
    // it.
    const QIcon icon = iconByPrefix(base("abs"), QSize(16, 16));
    EXPECT_EQ(at(icon, QIcon::Normal, QIcon::Off), QColor(255, 0, 255));
}

TEST_F(IconFormsTest, FailuresWarnWithTheNameThatFailed)
{
    writeText(base("bad-normal.svg"), QStringLiteral("garbage"));
    // Only the program's own warnings: Qt's categories (the SVG reader's
    // complaints about broken files) are left out.
    Pelor::Test::LogCapture log("default");
    // The three calls fail at different stages, and their order is the order of the expected
    // messages: no normal file of any kind, a normal SVG that cannot be loaded, and a relative
    // name that no folder of the style's chain holds. iconByPrefix() takes no flag and warns by
    // itself.
    iconByPrefixAbs(base("missing"), QSize(16, 16), true);
    iconByPrefixAbs(base("bad"), QSize(16, 16), true);
    iconByPrefix(QStringLiteral("testicons/nowhere"), QSize(16, 16));
    const QStringList expected{
        QStringLiteral("Style::iconByPrefixAbs('%1-normal.*') is failed\n").arg(base("missing")),
        QStringLiteral("Style::iconByPrefixAbsSvg('%1-normal.svg') is failed\n").arg(base("bad")),
        QStringLiteral("Style::loadIconForEngine('testicons/nowhere') is failed\n"),
    };
    // Joining the lists checks number, order and text in one comparison, and std::string lets
    // GoogleTest print both sides readably.
    EXPECT_EQ(log.warnings().join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());

    // Without the flag the absolute forms stay silent.
    log.clear();
    // The same two failures as above are repeated with the flag off, so only the flag can account
    // for the missing warnings.
    iconByPrefixAbs(base("missing"), QSize(16, 16), false);
    iconByPrefixAbs(base("bad"), QSize(16, 16), false);
    EXPECT_EQ(log.warnings().join(QLatin1Char('|')).toStdString(), "");
}

// ---------------------------------------------------------------------------
// The folders an icon is looked for in

struct FallbackCase {
    const char* style;
    // The name below "testicons/", without folder, state or suffix.
    const char* icon;
    QRgb colour; // 0: no folder of the style's chain holds it
};

class IconFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(IconFallbackTest, IconComesFromTheFirstFolderOfTheChainThatHoldsIt)
{
    const FallbackCase c = GetParam();
    installStyle(QString::fromLatin1(c.style));
    const QString name = QStringLiteral("testicons/") + QString::fromLatin1(c.icon);
    // The same name is resolved twice: directly, which gives the icon found for the current style,
    // and through iconByPrefix(), which widgets use. Both must agree on the folder, or on finding
    // nothing.
    const QIcon fromEngine = loadIconForEngine(name, QSize(16, 16));
    const QIcon icon = iconByPrefix(name, QSize(16, 16));
    // Zero is free to mean "not found" because the real colours carry an alpha of 255 and so
    // differ from it. The early return skips the colour checks, which need an image.
    if (c.colour == 0) {
        EXPECT_TRUE(fromEngine.isNull());
        EXPECT_TRUE(icon.isNull());
        return;
    }
    ASSERT_FALSE(icon.isNull());
    // QColor::rgb() reports alpha as 255 in any case, so this compares colour only.
    EXPECT_EQ(centreOf(fromEngine.pixmap(16, 16)).rgb(), c.colour);
    EXPECT_EQ(centreOf(icon.pixmap(16, 16)).rgb(), c.colour);
}

// The leading ff is the alpha that QColor::rgb() returns; without it the comparisons could not
// match.
constexpr QRgb kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kYellow = 0xffffff00,
               kCyan = 0xff00ffff, kMagenta = 0xffff00ff;

// Where the test tree holds each icon:
//   own:     ModernDarkShadow red, ModernGray green, PelorStyle blue
//   gray:    ModernGray green, DarkStyle yellow, MidStyle cyan, PelorStyle blue
//   dark:    DarkStyle yellow, MidStyle cyan, PelorStyle blue
//   mid:     MidStyle cyan, PelorStyle blue
//   midonly: MidStyle cyan
//   noskin:  DarkStyle yellow
//   modern:  ModernStyle magenta, ModernGray green, PelorStyle blue
INSTANTIATE_TEST_SUITE_P(
    Chains, IconFallbackTest,
    ::testing::Values(
        // ModernDarkShadow: own, ModernGray, DarkStyle, MidStyle, PelorStyle
        FallbackCase{"ModernDarkShadow", "own", kRed}, FallbackCase{"ModernDarkShadow", "gray", kGreen},
        FallbackCase{"ModernDarkShadow", "dark", kYellow}, FallbackCase{"ModernDarkShadow", "mid", kCyan},
        FallbackCase{"ModernDarkShadow", "midonly", kCyan}, FallbackCase{"ModernDarkShadow", "noskin", kYellow},
        FallbackCase{"ModernDarkShadow", "modern", kGreen},
        // ModernMidShadow: the same chain after its own folder
        FallbackCase{"ModernMidShadow", "own", kGreen}, FallbackCase{"ModernMidShadow", "mid", kCyan},
        FallbackCase{"ModernMidShadow", "midonly", kCyan},
        // ModernLightShadow: own, ModernStyle, PelorStyle
        FallbackCase{"ModernLightShadow", "own", kBlue}, FallbackCase{"ModernLightShadow", "modern", kMagenta},
        FallbackCase{"ModernLightShadow", "gray", kBlue}, FallbackCase{"ModernLightShadow", "midonly", 0},
        // ModernGray: own, DarkStyle, MidStyle, PelorStyle
        FallbackCase{"ModernGray", "own", kGreen}, FallbackCase{"ModernGray", "dark", kYellow},
        FallbackCase{"ModernGray", "midonly", kCyan}, FallbackCase{"ModernGray", "modern", kGreen},
        // ModernStyle: own, PelorStyle
        FallbackCase{"ModernStyle", "modern", kMagenta}, FallbackCase{"ModernStyle", "gray", kBlue},
        FallbackCase{"ModernStyle", "noskin", 0},
        // MidStyle: own, DarkStyle, PelorStyle
        FallbackCase{"MidStyle", "dark", kCyan}, FallbackCase{"MidStyle", "noskin", kYellow},
        FallbackCase{"MidStyle", "gray", kCyan}, FallbackCase{"MidStyle", "modern", kBlue},
        // DarkStyle: own, PelorStyle
        FallbackCase{"DarkStyle", "mid", kBlue}, FallbackCase{"DarkStyle", "midonly", 0},
        FallbackCase{"DarkStyle", "noskin", kYellow},
        // PelorStyle: its own folder only
        FallbackCase{"PelorStyle", "skin", kBlue}, FallbackCase{"PelorStyle", "noskin", 0},
        FallbackCase{"PelorStyle", "midonly", 0}));

// ---------------------------------------------------------------------------
// Icons that follow the style and the scale

TEST(StyleIconEngine, ResolvesAgainAfterAStyleChange)
{
    installStyle(QStringLiteral("ModernDarkShadow"));
    // This one icon object is kept through the style changes below. It is not built again, so a
    // new colour can only come from the icon looking its name up again.
    const QIcon icon = iconByPrefix(QStringLiteral("testicons/follow"), QSize(16, 16));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(centreOf(icon.pixmap(16, 16)).rgb(), kRed);

    installStyle(QStringLiteral("ModernLightShadow"));
    EXPECT_EQ(centreOf(icon.pixmap(16, 16)).rgb(), kBlue);

    // A button keeps its icon object; the next paint shows the new style's image.
    QToolButton button;
    button.setIcon(icon);
    installStyle(QStringLiteral("ModernDarkShadow"));
    EXPECT_EQ(centreOf(button.icon().pixmap(16, 16)).rgb(), kRed);
    QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        // The style is replaced while the painter is already open, just before the paint call. The
        // blue result shows that the image is chosen when painting happens, not when the icon was
        // set on the button.
        installStyle(QStringLiteral("ModernLightShadow"));
        button.icon().paint(&painter, QRect(0, 0, 16, 16));
    }
    EXPECT_EQ(canvas.pixel(8, 8), kBlue);
}

TEST(StyleIconEngine, ResolvesAgainAfterAScaleChange)
{
    PelorStyle* style = installStyle(QStringLiteral("ModernDarkShadow"), 1.0);
    const QIcon icon = iconByPrefix(QStringLiteral("testicons/follow"), QSize(16, 16));
    EXPECT_EQ(icon.actualSize(QSize(100, 100)), QSize(16, 16));
    // Only the scale changes here: no style is installed and the pixmap cache is not cleared. The
    // icon has to notice the new scale on its own, going from 16 to 32 and then, at 1.5, to 24.
    style->setScale(2.0);
    EXPECT_EQ(icon.actualSize(QSize(100, 100)), QSize(32, 32));
    // The pixmap must agree with actualSize(): it too is 32 x 32, not stretched to the 100 x 100
    // asked for.
    EXPECT_EQ(icon.pixmap(QSize(100, 100)).size(), QSize(32, 32));
    style->setScale(1.5);
    EXPECT_EQ(icon.actualSize(QSize(100, 100)), QSize(24, 24));
}

TEST(StyleIconEngine, CloneFollowsStyleChangesToo)
{
    installStyle(QStringLiteral("ModernDarkShadow"));
    StyleIconEngine engine(QStringLiteral("testicons/follow"), QSize(16, 16));
    // clone() returns a new object that the caller owns. QIcon clones its engine when a shared
    // icon is detached, so a clone that kept the old image would leave some copies of an icon
    // behind after a style change.
    std::unique_ptr<QIconEngine> clone(engine.clone());
    EXPECT_EQ(centreOf(clone->pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off)).rgb(), kRed);
    installStyle(QStringLiteral("ModernLightShadow"));
    EXPECT_EQ(centreOf(clone->pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off)).rgb(), kBlue);
}

// ---------------------------------------------------------------------------
// Skin images of a style

TEST(SkinPixmap, IsCachedUnderTheStyleFolderPath)
{
    PelorStyle* style = installStyle(QStringLiteral("PelorStyle"), 1.0);
    QPixmap first;
    ASSERT_TRUE(style->skinPixmap("skin/checkbox-normal.svg", first));
    QPixmap cached;
    // The key is the full path in the style's own folder, not the short name the caller passes, so
    // two styles do not share an entry for one name.
    ASSERT_TRUE(QPixmapCache::find(QStringLiteral(":/Styles/PelorStyle/skin/checkbox-normal.svg"), &cached));
    EXPECT_EQ(cached.cacheKey(), first.cacheKey());
    QPixmap second;
    ASSERT_TRUE(style->skinPixmap("skin/checkbox-normal.svg", second));
    EXPECT_EQ(second.cacheKey(), first.cacheKey());

    // What the cache holds is what the style gives, even when the file is not.
    QPixmap marker(5, 5);
    marker.fill(Qt::magenta);
    // The marker is put in after installStyle() has emptied the cache, and before this image is
    // asked for the first time. Getting it back proves that the cache is searched before the file
    // is read.
    QPixmapCache::insert(QStringLiteral(":/Styles/PelorStyle/skin/checkbox-checked.svg"), marker);
    QPixmap fromCache;
    ASSERT_TRUE(style->skinPixmap("skin/checkbox-checked.svg", fromCache));
    EXPECT_EQ(fromCache.cacheKey(), marker.cacheKey());
}

TEST(SkinPixmap, ComesAtTheInterfaceScale)
{
    PelorStyle* style = installStyle(QStringLiteral("PelorStyle"), 2.0);
    // The natural size is read from the file itself, so the test goes on holding if the drawing is
    // replaced by one of another size.
    QSvgRenderer renderer(QStringLiteral(":/Styles/PelorStyle/skin/checkbox-normal.svg"));
    QPixmap pixmap;
    ASSERT_TRUE(style->skinPixmap("skin/checkbox-normal.svg", pixmap));
    EXPECT_EQ(pixmap.size(), renderer.defaultSize() * 2);
}

struct SkinFallbackCase {
    const char* style;
    const char* folder; // where the image comes from
};

class SkinFallbackTest : public ::testing::TestWithParam<SkinFallbackCase> {};

TEST_P(SkinFallbackTest, MissingSkinImageComesFromTheDarkOrLightSkin)
{
    const SkinFallbackCase c = GetParam();
    PelorStyle* style = installStyle(QString::fromLatin1(c.style));
    const char* name = "skin/checkbox-checked.svg";
    QPixmap pixmap;
    // The style was just installed and the cache emptied, so the image has to come from a folder
    // and not from an earlier case.
    ASSERT_TRUE(style->skinPixmap(name, pixmap));
    QPixmap expected;
    const QString expectedPath = QStringLiteral(":/Styles/%1/%2").arg(QLatin1String(c.folder), QLatin1String(name));
    // Loaded without a size, this image gets the same interface scale as the skin image, which
    // makes the two comparable pixel by pixel.
    ASSERT_TRUE(loadPixmap(expected, expectedPath));
    // The two pixmaps were loaded separately, so their cache keys differ and only their contents
    // can be compared, in one common format.
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32),
              expected.toImage().convertToFormat(QImage::Format_ARGB32));
    QPixmap cached;
    // A borrowed image is stored under the path of the style that asked. For ModernGray the
    // picture comes from the DarkStyle folder, but its key starts with ModernGray's own, so the
    // next request finds it without a search. resourcePath() ends in a slash, as the name is
    // appended directly.
    EXPECT_TRUE(QPixmapCache::find(style->resourcePath() + QLatin1String(name), &cached));
}

// ModernMidShadow has skin images of its own; the grey and dark looks borrow
// the dark skin's, the rest the light skin's.
INSTANTIATE_TEST_SUITE_P(Styles, SkinFallbackTest,
                         ::testing::Values(SkinFallbackCase{"ModernDarkShadow", "DarkStyle"},
                                           SkinFallbackCase{"ModernGray", "DarkStyle"},
                                           SkinFallbackCase{"MidStyle", "DarkStyle"},
                                           SkinFallbackCase{"DarkStyle", "DarkStyle"},
                                           SkinFallbackCase{"ModernMidShadow", "ModernMidShadow"},
                                           SkinFallbackCase{"ModernLightShadow", "PelorStyle"},
                                           SkinFallbackCase{"ModernStyle", "PelorStyle"},
                                           SkinFallbackCase{"PelorStyle", "PelorStyle"}));

// This promise is stronger than that of loadPixmap(), which leaves a null pixmap after a missing
// raster file. Here the caller's pixmap must survive for the PNG name as well as the SVG name, and
// a null name must simply give false.
TEST(SkinPixmap, MissingImageReturnsFalseAndLeavesThePixmap)
{
    PelorStyle* style = installStyle(QStringLiteral("ModernDarkShadow"));
    QPixmap pixmap(2, 2);
    const qint64 key = pixmap.cacheKey();
    EXPECT_FALSE(style->skinPixmap("skin/no-such-image.png", pixmap));
    EXPECT_FALSE(style->skinPixmap("skin/no-such-image.svg", pixmap));
    EXPECT_EQ(pixmap.cacheKey(), key);
    EXPECT_FALSE(style->skinPixmap(nullptr, pixmap));
}

// ---------------------------------------------------------------------------
// Undimmed icons of widgets whose disabled colours equal their active ones

TEST(GeneratedIconPixmap, DisabledModeKeepsTheIconWhenDisabledTextEqualsActive)
{
    PelorStyle* style = installStyle(QStringLiteral("PelorStyle"));
    QPixmap red(8, 8);
    red.fill(Qt::red);
    QStyleOption option;
    // Equal text colours for the active and disabled states mark a widget that does not want to
    // look disabled. The icon then has to stay as vivid as the active one.
    option.palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    option.palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::black);
    const QPixmap kept = style->generatedIconPixmap(QIcon::Disabled, red, &option);
    EXPECT_EQ(pixelOf(kept, 4, 4), pixelOf(style->generatedIconPixmap(QIcon::Active, red, &option), 4, 4));
    EXPECT_EQ(pixelOf(kept, 4, 4), QColor(Qt::red));

    // Changing this one colour to grey is enough to bring the usual dimming back, so the
    // difference between the two results comes from the palette alone.
    option.palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::gray);
    const QPixmap dimmed = style->generatedIconPixmap(QIcon::Disabled, red, &option);
    EXPECT_NE(pixelOf(dimmed, 4, 4), QColor(Qt::red));
    // Without an option there is no palette to compare, and a pixmap must still come back.
    EXPECT_FALSE(style->generatedIconPixmap(QIcon::Disabled, red, nullptr).isNull());
}

// ---------------------------------------------------------------------------
// Buttons given a named icon and shape

TEST(ButtonIcons, SetButtonIconSetsPropertiesAndTheIcon)
{
    installStyle(QStringLiteral("ModernDarkShadow"));
    QToolButton button;
    setButtonIcon(&button, "testicons/follow", "None", QSize(16, 16));
    // The shape, name and size are kept on the button as dynamic properties besides the icon
    // itself, under exactly these names.
    EXPECT_EQ(button.property("pelorShape").toString(), QStringLiteral("None"));
    EXPECT_EQ(button.property("pelorIcon").toString(), QStringLiteral("testicons/follow"));
    EXPECT_EQ(button.property("pelorIconSize").toSize(), QSize(16, 16));
    EXPECT_EQ(centreOf(button.icon().pixmap(16, 16)).rgb(), kRed);

    QToolButton unsized;
    setButtonIcon(&unsized, "components/add", "ToolButton", QSize());
    // An empty size is not stored at all, so a reader of the property can tell "no size given" by
    // its absence. The icon is still set.
    EXPECT_FALSE(unsized.property("pelorIconSize").isValid());
    EXPECT_FALSE(unsized.icon().isNull());
    // A null button is accepted and ignored; the test passes if the call returns.
    setButtonIcon(nullptr, "components/add", "None", QSize());
}

TEST(ButtonIcons, SetButtonShapeTakesTheIconsSize)
{
    installStyle(QStringLiteral("ModernDarkShadow"), 1.5);
    QToolButton button;
    button.setIcon(iconByPrefix(QStringLiteral("testicons/follow"), QSize(16, 16)));
    setButtonShape(&button, "ToolBar");
    EXPECT_EQ(button.property("pelorShape").toString(), QStringLiteral("ToolBar"));
    // The button takes the size at the current scale: 16 x 1.5 = 24, not the 16 the icon was asked
    // for.
    EXPECT_EQ(button.iconSize(), QSize(24, 24));

    QToolButton plain;
    // A button without an icon has no size to take over, so its icon size must stay as it was,
    // whatever the platform's default is.
    const QSize before = plain.iconSize();
    setButtonShape(&plain, "None");
    EXPECT_EQ(plain.iconSize(), before);
    setButtonShape(nullptr, "None");
}

// ---------------------------------------------------------------------------
// The compiled-in images, cursors and fonts that the styles and widgets name

const char* const kSkinImages[] = {
    "skin/checkbox-normal.svg",           "skin/checkbox-normal-hovered.svg",
    "skin/checkbox-normal-clicked.svg",   "skin/checkbox-normal-disabled.svg",
    "skin/checkbox-checked.svg",          "skin/checkbox-checked-hovered.svg",
    "skin/checkbox-checked-clicked.svg",  "skin/checkbox-checked-disabled.svg",
    "skin/checkbox-partial.svg",          "skin/checkbox-partial-hovered.svg",
    "skin/checkbox-partial-clicked.svg",  "skin/checkbox-partial-disabled.svg",
    "skin/radiobutton-normal.svg",        "skin/radiobutton-normal-hovered.svg",
    "skin/radiobutton-normal-clicked.svg", "skin/radiobutton-normal-disabled.svg",
    "skin/radiobutton-checked.svg",       "skin/radiobutton-checked-hovered.svg",
    "skin/radiobutton-checked-clicked.svg", "skin/radiobutton-checked-disabled.svg",
    "skin/statusbar-resizeico.png",       "skin/statusbar-resizeico-hover.png",
    "skin/statusbar-resizeico-clicked.png", "skin/statusbar-resizeico-disabled.png",
};

// Icons by style-relative name, as widgets and the standard-icon table ask.
const char* const kIcons[] = {
    "components/add",        "components/delete",     "components/load",          "components/save",
    "Docking/menu_c",        "Docking/expander",      "png/expand_to_left",       "png/expand_to_right",
    "png/expand_to_top",     "png/expand_to_bottom",  "std/MessageBoxInformation", "std/MessageBoxWarning",
    "std/MessageBoxCritical", "std/MessageBoxQuestion", "std/to_parent",           "std/new_folder",
    "std/view_detail",       "std/view_thumb",        "std/view_list",            "std/arrow_back",
    "std/arrow_forward",
    // The frameless dialogs' close and menu buttons and the colour dialog's
    // eyedropper button.
    "skin/top-icon-closew",   "skin/menuFO",           "tools/eyedropper",
};

// Read from the application style's own folder with no fallback.
const char* const kModernFolderImages[] = {
    "components/arrow_down-normal.svg", "components/arrow_down-checked.svg", "components/arrow_down-disabled.svg",
    "topbar/arrow_down-normal.svg",     "topbar/arrow_down-checked.svg",     "topbar/arrow_down-disabled.svg",
};

const char* const kModernStyles[] = {"ModernStyle", "ModernGray", "ModernDarkShadow", "ModernLightShadow",
                                     "ModernMidShadow"};

// The parameter is a style name. Running the same lists for each style shows that names a style
// lacks itself are found through its fallback folders.
class EveryStyleTest : public ::testing::TestWithParam<QString> {};

TEST_P(EveryStyleTest, SkinImagesAndIconsTheCodeNamesAreFound)
{
    PelorStyle* style = installStyle(GetParam());
    for (const char* name : kSkinImages) {
        QPixmap pixmap;
        // The result and the pixmap are both checked, since a true result with a null pixmap would
        // still draw nothing.
        EXPECT_TRUE(style->skinPixmap(name, pixmap) && !pixmap.isNull()) << name;
    }
    for (const char* name : kIcons) {
        const QIcon icon = iconByPrefix(QString::fromLatin1(name), QSize());
        EXPECT_FALSE(icon.isNull()) << name;
        // An icon can be non-null and still yield no pixmap, so the image is really produced here
        // too.
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << name;
    }
    // These two are read as plain images and not through skinPixmap(), so the fallback has to be
    // spelled out in the loop.
    for (const char* name : {"skin/toolbar-handle.png", "skin/toolbar-handle-simple.png"}) {
        // Looked for in the style's folder, then in the light skin's.
        QImage image(styleRelativePath(QString::fromLatin1(name)));
        if (image.isNull())
            image = QImage(QStringLiteral(":/Styles/PelorStyle/") + QLatin1String(name));
        EXPECT_FALSE(image.isNull()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, EveryStyleTest,
                         ::testing::Values(QStringLiteral("PelorStyle"), QStringLiteral("MidStyle"),
                                           QStringLiteral("DarkStyle"), QStringLiteral("ModernStyle"),
                                           QStringLiteral("ModernGray"), QStringLiteral("ModernDarkShadow"),
                                           QStringLiteral("ModernLightShadow"), QStringLiteral("ModernMidShadow")));

TEST(CompiledInResources, ModernFoldersHoldTheirDropDownArrows)
{
    installStyle(QStringLiteral("ModernDarkShadow"));
    for (const char* style : kModernStyles)
        for (const char* name : kModernFolderImages) {
            // Full paths go past the fallback between folders: an arrow present only in
            // ModernStyle would fail here for the other four.
            const QString path = QStringLiteral(":/Styles/%1/%2").arg(QLatin1String(style), QLatin1String(name));
            QPixmap pixmap;
            EXPECT_TRUE(loadPixmap(pixmap, path)) << qPrintable(path);
        }
}

TEST(CompiledInResources, HandleImagesArePaletteImagesOfFourEntriesWithTransparentFirst)
{
    installStyle(QStringLiteral("PelorStyle"));
    const struct {
        const char* path;
        QSize size;
    } handles[] = {{":/Styles/PelorStyle/skin/toolbar-handle.png", QSize(6, 6)},
                   {":/Styles/PelorStyle/skin/toolbar-handle-simple.png", QSize(3, 3)}};
    for (const auto& h : handles) {
        const QImage image(QString::fromLatin1(h.path));
        ASSERT_FALSE(image.isNull()) << h.path;
        EXPECT_EQ(image.size(), h.size) << h.path;
        // The handles are recoloured through their colour table. An image saved in true colour
        // would look the same but have no entries to change.
        EXPECT_EQ(image.format(), QImage::Format_Indexed8) << h.path;
        EXPECT_GE(image.colorCount(), 4) << h.path;
        EXPECT_EQ(qAlpha(image.color(0)), 0) << h.path;
        // Entries 1..3 are the ones recoloured; each is used.
        bool used[4] = {};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int index = image.pixelIndex(x, y);
                // Besides limiting the pixels to the first four entries, this keeps the index
                // inside the array written next. The table itself may be longer, as the check
                // above asks only for at least four.
                ASSERT_LT(index, 4);
                used[index] = true;
            }
        EXPECT_TRUE(used[1] && used[2] && used[3]) << h.path;
    }
}

TEST(CompiledInResources, SizeGripLeavesItsTopFiveRowsEmpty)
{
    installStyle(QStringLiteral("PelorStyle"));
    // The conversion makes the alpha readable in the same way whatever format the PNG was saved
    // in.
    const QImage grip = QImage(QStringLiteral(":/Styles/PelorStyle/skin/statusbar-resizeico.png"))
                            .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(grip.isNull());
    // More than five rows are needed for the loop below to stay inside the image and for anything
    // visible to remain beneath the empty part.
    EXPECT_GT(grip.height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < grip.width(); ++x)
            EXPECT_EQ(qAlpha(grip.pixel(x, y)), 0);
}

TEST(CompiledInResources, CursorsAndFontsLoad)
{
    installStyle(QStringLiteral("ModernDarkShadow"));
    const char* const cursors[] = {"slider_cursor.svg", "split_hor_cursor.svg", "split_ver_cursor.svg",
                                   "EyeDrop_32x32.png"};
    for (const char* name : cursors) {
        QPixmap pixmap;
        EXPECT_TRUE(loadPixmap(pixmap, QStringLiteral(":/cursors/") + QLatin1String(name))) << name;
        // styleCursor() answers a missing image with the arrow, so any other shape shows that the
        // image was found under the name alone.
        EXPECT_NE(styleCursor(name).shape(), Qt::ArrowCursor) << name;
    }
    // Read directly, without the interface scale, so the size and pixel position are those of the
    // file.
    const QImage eyedropper(QStringLiteral(":/cursors/EyeDrop_32x32.png"));
    EXPECT_EQ(eyedropper.size(), QSize(32, 32));
    EXPECT_GT(qAlpha(eyedropper.pixel(2, 15)), 0); // the tip sits on the hot spot

    for (const char* name : {":/fonts/Roboto-Regular.ttf", ":/fonts/Roboto-Bold.ttf"}) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(name));
        // addApplicationFont() returns -1 when a font cannot be loaded, and the family query below
        // needs a valid id.
        ASSERT_NE(id, -1) << name;
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Roboto"))) << name;
    }
}

TEST(CompiledInResources, ExpanderIconShowsAnotherImageWhenChecked)
{
    installStyle(QStringLiteral("ModernDarkShadow"));
    const QIcon icon = iconByPrefix(QStringLiteral("Docking/expander"), QSize(16, 16));
    const QImage off = icon.pixmap(16, 16, QIcon::Normal, QIcon::Off).toImage();
    const QImage on = icon.pixmap(16, 16, QIcon::Normal, QIcon::On).toImage();
    // If the checked image were missing, On would fall back to an unchecked one and the two could
    // come out equal. QImage compares contents, so a difference means that another picture is
    // shown.
    EXPECT_NE(off, on);
}

} // namespace

} // namespace StyleResourcesTestFile
