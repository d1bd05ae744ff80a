// The text layers, offscreen: glyph outlines of a laid-out line, the text
// layer's resolution, sizes, warp bounds, transforms and rendering (against
// Qt's own drawing of the same document), and the text on a path: walking
// the path against shapely, alignment in the window, mirroring, closed
// paths, and window values from files.

#include "datastorage/core/Region.h"
#include "datastorage/paths/VPath.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/effects/BufferManager.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "document/layers/platform/TextLayout.h"
#include "tests/common/TestApplication.h"
#include "tests/document/support/PythonOracle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace TextLayersTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using Buffers = DataStorage::tBufferMgr<DataStorage::PixelPlane>;

// Qt's fonts and text layouts need an application object to exist first, so the tests that lay out
// text call this before anything else. PointAtDistanceMatchesShapely goes without it because it
// only walks a polyline.
void app()
{
    Pelor::Test::widgetApplication();
}

// QFontInfo reports the font that was really matched, whereas QFont::family() would just repeat
// the requested name, so this sees the substitution. The pixel and width comparisons below depend
// on which font is used.
TEST(TextLayout, ArialIsTheLiberationSans)
{
    app();
    const QFontInfo info(QFont(QStringLiteral("Arial")));
    EXPECT_EQ(info.family(), QStringLiteral("Liberation Sans"));
}

TEST(TextLayout, GlyphOutlinesSitOnTheirBaselinesInTextOrder)
{
    app();
    // The one-pixel image is never drawn on; it only gives the layout its resolution. At 72 dots
    // per inch a point is a pixel, so the 20 point font is 20 pixels high whatever the screen is.
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(DotsPerMetre(72));
    device.setDotsPerMeterY(DotsPerMetre(72));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(20);
    QTextLayout layout(QStringLiteral("HIx"), QFont(font, &device), &device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The width is far more than three letters need, so nothing wraps and all the glyphs share one
    // baseline.
    line.setLineWidth(1000);
    layout.endLayout();
    std::vector<std::pair<unsigned, sGlyphPath>> glyphs;
    // With the position at (0, 0) the outlines stay in the layout's own coordinates, so the first
    // line's baseline lies exactly its ascent below zero.
    TextLayout2Path(&layout, QPointF(0, 0), QRectF(), glyphs);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_NEAR(glyphs[0].second.baseline, line.ascent(), 0.5);
    // H and I stand on the baseline; their outlines go left to right.
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(glyphs[size_t(i)].second.path.boundingRect().bottom(), line.ascent(), 0.5);
    EXPECT_LT(glyphs[0].second.path.boundingRect().left(), glyphs[1].second.path.boundingRect().left());
    EXPECT_LT(glyphs[1].second.path.boundingRect().left(), glyphs[2].second.path.boundingRect().left());
}

// Builds a record that has not been rendered yet; callers set origin, warp or scale and then
// render it. A frameWidth of 0 leaves a point text without a frame. Otherwise the frame is 200
// high, and the document gets the same text width so that its lines wrap at the frame.
TextLayer::sDataHolder::ptr_t textData(const QString& html, double frameWidth = 0)
{
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder);
    data->document->setHtml(html);
    if (frameWidth > 0) {
        data->frameWidth = frameWidth;
        data->frameHeight = 200;
        data->document->setTextWidth(frameWidth);
    }
    return data;
}

TEST(TextLayer, ResolutionSizesAndLimits)
{
    app();
    TextLayer::sDataHolder data;
    // An empty QTextDocument still has one blank block with a line height, but a fresh record has
    // to report no size at all.
    EXPECT_EQ(data.GetTextSize(), QSizeF(0, 0));
    data.SetDPI(144, 144);
    // 144 dots per inch over 0.0254 metres is 5669.29, kept as a whole number by the paint device.
    EXPECT_EQ(data.paintDevice.dotsPerMeterX(), 5669);
    data.document->setPlainText(QString(3000, QLatin1Char('W')));
    // A text width of -1 turns wrapping off, so the 3000 letters form one line wider than the
    // limit and the reported width is exactly the cap.
    data.document->setTextWidth(-1);
    EXPECT_EQ(data.GetTextSize().width(), TextLayer::kMaxTextSide);
    // One negative side is enough to make the frame invalid, even though the height is positive.
    data.frameWidth = -5;
    data.frameHeight = 30;
    EXPECT_FALSE(data.HasFrame());
    // A style whose bend and distortions are all 0 draws unwarped.
    data.warp.style = 3;
    data.warp.bend = 0;
    EXPECT_FALSE(data.warp.IsActive());
    // A rectangle left from an earlier warp: with the warp inactive, UpdateWarpBounds has to
    // return true and leave the bounds null.
    data.warpBounds = QRectF(0, 0, 10, 10);
    EXPECT_TRUE(data.UpdateWarpBounds());
    EXPECT_TRUE(data.warpBounds.isNull());
}

// The text drawn as outlines covers what Qt's own drawing of the same
// document's outlines covers.
TEST(TextLayer, RendersWhatQtDrawsOfTheDocument)
{
    app();
    TextLayer::sDataHolder::ptr_t data =
        textData(QStringLiteral("<p style='font-family:Liberation Sans; font-size:28pt'>Hello <b>world</b></p>"));
    // A whole-pixel origin leaves no fraction to shift the glyphs by, so the plane's pixels line
    // up with a reference drawn at (0, 0).
    data->origin = DPoint(10, 5);
    data->Render(DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
    ASSERT_TRUE(data->plane);
    const QSizeF size = data->GetTextSize();
    QImage reference(data->plane->width(), data->plane->height(), QImage::Format_ARGB32_Premultiplied);
    // QImage does not initialise its pixels; without the fill the alpha sums would include
    // garbage.
    reference.fill(0);
    QPainter p(&reference);
    p.setRenderHint(QPainter::Antialiasing);
    DrawTextDocument(&p, data->document, QRectF(), {});
    p.end();
    std::vector<uint8_t> alpha(size_t(data->plane->width()) * size_t(data->plane->height()));
    // Channel 13 is the one compared with Qt's alpha. The stride equals the width, as the buffer
    // holds one byte per pixel with no padding.
    DataStorage::getData(*data->plane->channel(13), data->plane->rect(), alpha.data(), unsigned(data->plane->width()),
                         DataStorage::CopyThreads::Caller);
    // Two rasterisers of the same outlines: the same ink within 1 %, and the
    // same pixels wherever Qt's drawing is solid (0 or 255 with all its
    // neighbours alike), off the edges.
    double ours = 0, theirs = 0;
    int mismatched = 0, solid = 0;
    const int w = reference.width(), h = reference.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = alpha[size_t(y) * size_t(w) + size_t(x)];
            const int b = qAlpha(reference.pixel(x, y));
            ours += a;
            theirs += b;
            // Leaving out the border keeps the 3 x 3 neighbourhood read below inside the image.
            // Partly covered pixels still count towards the ink sums above, but not towards the
            // exact comparison.
            if ((b != 0 && b != 255) || x == 0 || y == 0 || x + 1 == w || y + 1 == h)
                continue;
            bool alike = true;
            for (int dy = -1; dy <= 1 && alike; ++dy)
                for (int dx = -1; dx <= 1 && alike; ++dx)
                    alike = qAlpha(reference.pixel(x + dx, y + dy)) == b;
            if (!alike)
                continue;
            ++solid;
            mismatched += a != b;
        }
    // Two blank drawings would agree perfectly, so the reference has to contain ink before the
    // comparisons mean anything.
    EXPECT_GT(theirs, 1000);
    EXPECT_NEAR(ours, theirs, theirs * 0.01);
    // Solid pixels include the empty background, which is why more than half of the image can be
    // expected to qualify.
    EXPECT_GT(solid, w * h / 2);
    EXPECT_EQ(mismatched, 0);
    EXPECT_LE(std::ceil(size.width()), data->plane->width());
    // And the outline drawing against Qt's glyph cache: the same ink.
    QImage qt(reference.size(), QImage::Format_ARGB32_Premultiplied);
    qt.fill(0);
    QPainter q(&qt);
    data->document->drawContents(&q);
    q.end();
    double qtInk = 0;
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x)
            qtInk += qAlpha(qt.pixel(x, y));
    // Drawing through the glyph cache may hint and smooth the letters differently from filled
    // outlines, so only the total ink is compared, and more loosely than above.
    EXPECT_NEAR(ours / qtInk, 1.0, 0.12);
}

TEST(TextLayer, PlaneKeepsItsSizeWithinTheAreaRatio)
{
    app();
    // By area, 450 x 450 is about 0.77 of 512 x 512 and the plane is expected to stay at 512. 400
    // x 400 is about 0.61 and is expected to give 448, the next multiple of 64 above 400.
    for (const auto& [shrunk, expected] : {std::pair<int, int>{450, 512}, {400, 448}}) {
        // A new record for each pair, so that the second render always starts from the 512 x 512
        // plane made by the first.
        TextLayer::sDataHolder data;
        data.frameWidth = 512;
        data.frameHeight = 512;
        data.document->setHtml(QStringLiteral("<p style='font-size:40pt'>X</p>"));
        data.Render(DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
        EXPECT_EQ(data.plane->size(), ISize(512, 512));
        // Without a frame the text size is the document's: shrink that.
        data.frameWidth = data.frameHeight = 0;
        data.document->setTextWidth(shrunk);
        data.document->setHtml(QStringLiteral("<table width='%1' height='%1'><tr><td>X</td></tr></table>").arg(shrunk));
        data.Render(DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
        const QSizeF s = data.GetTextSize();
        // The expected sizes hold only if the table really lays out at the requested size.
        // GTEST_SKIP returns from the whole test, so a pair not yet reached is skipped as well.
        if (std::abs(s.width() - shrunk) > 2 || std::abs(s.height() - shrunk) > 2)
            GTEST_SKIP() << "the document lays out at " << s.width() << " x " << s.height();
        EXPECT_EQ(data.plane->size(), ISize(expected, expected)) << shrunk;
    }
}

TEST(TextLayer, OffsetMovesWithoutRenderingAndARotationAddsItsAngle)
{
    app();
    TextLayer layer;
    layer.SetData(textData(QStringLiteral("<p style='font-size:20pt'>Ab</p>")));
    // The record's origin and the layer's position are set to the same point, and both are checked
    // after the move.
    layer.GetDataRW()->origin = DPoint(20, 30);
    layer.SetPosition(20, 30);
    // This second reference makes the record shared, so Offset must write to a copy; the old
    // origin checked below shows that it did.
    const TextLayer::sDataHolder::ptr_t before = layer.Data();
    layer.Offset(DPoint(10, -5), ISize(500, 500), nullptr);
    EXPECT_EQ(layer.Data()->origin, DPoint(30, 25));
    EXPECT_EQ(layer.Offset(), DPoint(30, 25));
    // Pointers are compared rather than pixels, since a needless redraw into a new plane would
    // give equal pixels too.
    EXPECT_EQ(layer.Data()->plane.get(), before->plane.get());
    EXPECT_EQ(before->origin, DPoint(20, 30)); // the shared record kept
    // A scale other than 1 gives the rotation something to preserve: the angle goes from 0 to 30
    // while scaleX must stay exactly 1.5.
    layer.GetDataRW().Detach()->params.scaleX = 1.5;
    // Transform reads the unturned layer and writes the result to this copy, so source and target
    // are separate objects.
    TextLayer turned(layer);
    LayerXForm rotate;
    rotate.params.angle = 30;
    rotate.SetFrame(DPoint(30, 25), DPoint(50, 20));
    Buffers buffers;
    turned.Transform(layer, rotate, ISize(500, 500), &buffers);
    EXPECT_FLOAT_EQ(turned.Data()->params.angle, 30.0f);
    EXPECT_EQ(turned.Data()->params.scaleX, 1.5);
    EXPECT_TRUE(turned.Data()->plane);
}

TEST(TextLayer, AWarpedTextIsDrawnInsideItsWarpedOutline)
{
    app();
    TextLayer::sDataHolder::ptr_t data = textData(
        QStringLiteral("<p style='font-family:Liberation Sans; font-size:30pt'>WARPED TEXT</p>"), 400);
    data->warp.style = 1;
    data->warp.bend = 60;
    // Has to follow the warp settings, because it works out the warpOutline and warpBounds that
    // are used below.
    ASSERT_TRUE(data->UpdateWarpBounds());
    data->origin = DPoint(0, 0);
    data->Render(DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
    ASSERT_TRUE(data->plane);
    // The plane starts at the top left of the warped bounds, so the outline is moved there to
    // share its coordinates.
    const QPainterPath outline = data->warpOutline.translated(-data->warpBounds.topLeft());
    std::vector<uint8_t> alpha(size_t(data->plane->width()) * size_t(data->plane->height()));
    DataStorage::getData(*data->plane->channel(13), data->plane->rect(), alpha.data(), unsigned(data->plane->width()),
                         DataStorage::CopyThreads::Caller);
    int ink = 0, outside = 0;
    // The plane begins on a whole pixel and the text keeps the fraction of its origin. For a
    // warped origin of -12.3 the floor is -13 and the fraction 0.7, so the centre of pixel 5 is
    // looked up at 5.5 - 0.7 = 4.8 in the outline.
    const DPoint frac(data->GetWarpedOrigin().x - std::floor(data->GetWarpedOrigin().x),
                      data->GetWarpedOrigin().y - std::floor(data->GetWarpedOrigin().y));
    for (int y = 0; y < data->plane->height(); ++y)
        for (int x = 0; x < data->plane->width(); ++x) {
            // Pixels less than half covered are antialiased edges whose centres may rightly lie
            // outside the outline.
            if (alpha[size_t(y) * size_t(data->plane->width()) + size_t(x)] < 128)
                continue;
            ++ink;
            if (!outline.contains(QPointF(x + 0.5 - frac.x, y + 0.5 - frac.y)))
                ++outside;
        }
    // Keeps the next check from passing on an empty plane.
    EXPECT_GT(ink, 500);
    EXPECT_EQ(outside, 0);
}

// A load draws a text whose placed extent reaches far past a small page
// only where the page shows it: the pixels rewritten within the text's
// extent stay within the page's area however large the frame or the scale,
// and what the page shows equals the render of the whole text. A text
// within reach is drawn whole, as before.
TEST(TextLayer, ALoadDrawsAFarReachingTextOnlyWhereThePageShowsIt)
{
    app();
    struct Case {
        const char* name;
        double frame; // 0: point text
        double scaleY;
        int elementType;
        // True where RenderLoaded is expected to draw the entire text, false where it must keep to
        // the area of the page.
        bool whole;
    };
    const Case cases[] = {
        {"frame of 100, 16-bit", 100, 1, DataStorage::ElementType::UInt16, true},
        {"frame of 4000, 16-bit", 4000, 1, DataStorage::ElementType::UInt16, false},
        {"frame of 16000, 8-bit", TextLayer::kMaxTextSide, 1, DataStorage::ElementType::UInt8, false},
        {"point text 400 times as tall, 16-bit", 0, 400, DataStorage::ElementType::UInt16, false},
    };
    // The page is tiny next to the far-reaching cases: 1152 pixels against 16 million for the
    // frame of 4000.
    const ISize page(48, 24);
    QString words;
    // 6000 characters in all, used only with a frame to wrap them; the point text gets the phrase
    // once.
    for (int k = 0; k < 400; ++k)
        words += QStringLiteral("Paint me twice ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayer::sDataHolder::ptr_t data = textData(
            QStringLiteral("<p style='font-family:Liberation Sans; font-size:20pt'>%1</p>").arg(c.frame > 0 ? words : QStringLiteral("Paint me twice")));
        if (c.frame > 0) {
            data->frameWidth = data->frameHeight = c.frame;
            data->document->setTextWidth(c.frame);
        }
        data->params.scaleY = c.scaleY;
        // Negative origins put the page over the inside of the text, not its corner; at a scale of
        // 400 it looks 2000 pixels down into the stretched line. The fractions make both renders
        // place the glyphs between pixels.
        data->origin = DPoint(-20.5, c.scaleY > 1 ? -2000.25 : -6.25);
        // An empty plane carries just the channels and the element type, which tells the renders
        // what kind of plane to produce.
        data->plane = DataStorage::PixelPlane::ptr_t(
            new DataStorage::PixelPlane(DataStorage::ChannelSet(0x201cu), c.elementType, ISize()));
        // Copied before either render, so both start from the same record and differ only in how
        // they are drawn.
        TextLayer::sDataHolder::ptr_t whole(new TextLayer::sDataHolder(*data));

        DataStorage::Region changed;
        data->RenderLoaded(page, &changed);
        whole->Render(DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
        ASSERT_TRUE(data->plane && whole->plane);
        // Drawing less must not shrink the plane: the same rectangle is read from both planes
        // below, which works only if their coordinates agree.
        ASSERT_EQ(data->plane->size(), whole->plane->size());

        // The text's placed extent in plane coordinates.
        const QSizeF size = data->GetTextSize();
        // The plane's first pixel is the floor of the origin. For x = -20.5 that is -21 with 0.5
        // left over, so the page's left edge is column 21 of the plane.
        const DPoint fraction(data->origin.x - std::floor(data->origin.x), data->origin.y - std::floor(data->origin.y));
        const DRect placed = data->GetXForm(fraction).MapRect(DRect(0, 0, size.width(), size.height()));
        const IRect extent(int(std::floor(placed.left)), int(std::floor(placed.top)), int(std::ceil(placed.right)),
                           int(std::ceil(placed.bottom)));
        int64_t drawn = 0;
        // The changed region may also cover pixels beyond the text, so only its overlap with the
        // extent is counted.
        for (const IRect& r : changed.rects())
            drawn += int64_t(r.intersected(extent).area());
        // The partial bound allows two extra pixels on every side of the page: 52 * 28 = 1456
        // pixels, the same for every frame and scale.
        if (c.whole)
            EXPECT_GE(drawn, int64_t(extent.area()) / 2);
        else
            EXPECT_LE(drawn, int64_t(page.w + 4) * (page.h + 4)) << "of " << extent.area();

        // The page in plane coordinates, channel by channel.
        const IRect shown(-int(std::floor(data->origin.x)), -int(std::floor(data->origin.y)),
                          page.w - int(std::floor(data->origin.x)), page.h - int(std::floor(data->origin.y)));
        const size_t bytes = c.elementType == DataStorage::ElementType::UInt16 ? 2 : 1;
        int64_t ink = 0;
        for (const int channel : {2, 3, 4, 13}) {
            // The rectangle is exactly as wide as the page, so the stride is the page's width
            // times the sample size. Parts of a buffer that are not written stay zero.
            std::vector<uint8_t> a(size_t(shown.area()) * bytes), b(a.size());
            const unsigned stride = unsigned(size_t(page.w) * bytes);
            DataStorage::getData(*data->plane->channel(channel), shown, a.data(), stride,
                                 DataStorage::CopyThreads::Caller);
            DataStorage::getData(*whole->plane->channel(channel), shown, b.data(), stride,
                                 DataStorage::CopyThreads::Caller);
            EXPECT_TRUE(a == b) << "channel " << channel;
            // Adds up raw bytes, so a 16-bit sample contributes both of its halves; the sum only
            // has to show that something is there.
            if (channel == 13)
                for (const uint8_t v : b)
                    ink += v;
        }
        // Two empty planes would compare equal, so the reference must have visible text on the
        // page.
        EXPECT_GT(ink, 2000) << "the page shows text";
    }
}

// --- Text on a path ---

DocPath::ptr_t line(double x0, double y0, double x1, double y1)
{
    DocPath::ptr_t path(new DocPath);
    DocPath::sDataHolder& data = *path->SetModified();
    DataStorage::VPath::shared_ptr_t p(new DataStorage::VPath);
    p->moveTo(x0, y0);
    p->lineTo(x1, y1);
    data.paths->push_back(p);
    // Called last because it works on the record's paths, which must already contain the line.
    DocPath::NormalizeOrigin(data, LayerXForm());
    return path;
}

// The layout cache lives in the buffers, not in the record: sTextOnPathLayerCache::Get takes only
// the buffers. A test therefore passes the same buffers throughout, and after changing a field
// calls UpdateCache with the flag for that kind of change before it reads the glyphs.
TextOnPathLayer::sDataHolder::ptr_t onPath(const QString& text, const DocPath::ptr_t& path, Buffers& buffers)
{
    TextOnPathLayer::sDataHolder::ptr_t data(new TextOnPathLayer::sDataHolder);
    data->text = text;
    data->fontFamily = QStringLiteral("Liberation Sans");
    data->pointSize = 20;
    TextOnPathLayer::sDataHolder::SetPath(*data, path, buffers);
    return data;
}

TEST(TextOnPath, EndAlignmentEndsAtTheWindowsEndWithoutTrailingSpaces)
{
    app();
    Buffers buffers;
    TextOnPathLayer::sDataHolder::ptr_t data = onPath(QStringLiteral("AB  "), line(0, 50, 300, 50), buffers);
    data->alignment = 2;
    data->offset = 5;
    TextOnPathLayer::sDataHolder::UpdateCache(*data, TextOnPathLayer::CacheWindow, buffers);
    EXPECT_NEAR(TextOnPathLayer::sDataHolder::GetPathLength(*data, buffers), 300, 1e-9);
    const auto& cache = Private::sTextOnPathLayerCache::Get(buffers);
    // Four characters but two placed glyphs: the trailing spaces neither produce outlines nor push
    // the letters back from the end.
    ASSERT_EQ(cache.placed.size(), 2u);
    // The offset is measured back from the window's end here, so the text stops at 295 on a path
    // 300 long.
    EXPECT_NEAR(data->textPosition.x + data->textSize.x, 300 - 5, 1.0);
    EXPECT_FALSE(TextOnPathLayer::sDataHolder::IsTextCut(*data, buffers));
}

TEST(TextOnPath, SpreadPutsTheLastGlyphOnTheWindowsEnd)
{
    app();
    Buffers buffers;
    TextOnPathLayer::sDataHolder::ptr_t data = onPath(QStringLiteral("ABC"), line(0, 50, 400, 50), buffers);
    data->alignment = 3;
    data->letterSpacing = 30; // ignored when spreading
    TextOnPathLayer::sDataHolder::UpdateCache(*data, TextOnPathLayer::CacheWindow, buffers);
    // The result is dropped; the call is made for the cache, whose placed glyphs are read next.
    TextOnPathLayer::sDataHolder::GetPathLength(*data, buffers);
    const auto& cache = Private::sTextOnPathLayerCache::Get(buffers);
    ASSERT_EQ(cache.placed.size(), 3u);
    // The first glyph lies at distance 0, so its placed outline begins where its own outline does,
    // side bearing included.
    EXPECT_NEAR(cache.placed[0].boundingRect().left() - cache.glyphs[0].path.boundingRect().left(), 0, 1.0);
    EXPECT_NEAR(cache.placed[2].boundingRect().right(), 400, 2.0);
}

TEST(TextOnPath, TextTooLongForTheWindowIsCut)
{
    app();
    Buffers buffers;
    // Ten Ms at 20 points are far wider than a path of 60, so some glyphs cannot be placed.
    TextOnPathLayer::sDataHolder::ptr_t data = onPath(QStringLiteral("MMMMMMMMMM"), line(0, 50, 60, 50), buffers);
    EXPECT_TRUE(TextOnPathLayer::sDataHolder::IsTextCut(*data, buffers));
    EXPECT_LT(Private::sTextOnPathLayerCache::Get(buffers).placed.size(), 10u);
}

TEST(TextOnPath, ReversedOrientationMirrorsAndRunsBackwards)
{
    app();
    Buffers buffers;
    TextOnPathLayer::sDataHolder::ptr_t data = onPath(QStringLiteral("AB"), line(0, 50, 300, 50), buffers);
    TextOnPathLayer::sDataHolder::GetPathLength(*data, buffers);
    // Taken as a plain number now, because the reversed layout below replaces the glyphs in the
    // same cache.
    const double forwardX = Private::sTextOnPathLayerCache::Get(buffers).placed.front().boundingRect().center().x();
    data->orientation = 4;
    TextOnPathLayer::sDataHolder::UpdateCache(*data, TextOnPathLayer::CacheOrientation, buffers);
    TextOnPathLayer::sDataHolder::GetPathLength(*data, buffers);
    const auto& cache = Private::sTextOnPathLayerCache::Get(buffers);
    ASSERT_EQ(cache.placed.size(), 2u);
    // Starts at the far end, upside down (scale -1, -1 and a half turn).
    EXPECT_GT(cache.placed.front().boundingRect().center().x(), 250);
    EXPECT_LT(forwardX, 50);
}

// PointAtDistance against shapely's interpolate on an open polyline, inside
// and past its ends, and round a closed one.
TEST(TextOnPath, PointAtDistanceMatchesShapely)
{
    Private::sTextOnPathLayerCache cache;
    // The segment lengths are 100, 0.0005, 49.9995 and hypot(60, 80) = 100, together 250. The very
    // short one checks that the walk crosses a nearly empty segment without losing its place or
    // its direction.
    cache.polyline = {{0, 0}, {100, 0}, {100, 0.0005}, {100, 50}, {40, 130}};
    std::vector<double> distances;
    // Steps of 8.5 from 0 to 255: the last distance alone lies beyond the length of 250.
    for (int i = 0; i <= 30; ++i)
        distances.push_back(i * 8.5);
    QByteArray input;
    // Seventeen significant digits carry a double through text unchanged, so shapely works on the
    // very same points.
    for (const DPoint& p : cache.polyline)
        input += QString::asprintf("%.17g %.17g\n", p.x, p.y).toLatin1();
    // Separates the points from the distances in the script's input.
    input += "--\n";
    for (double d : distances)
        input += QByteArray::number(d, 'g', 17) + "\n";
    const char* script = R"PY(
import sys
from shapely.geometry import LineString
pts, ds, seen = [], [], False
for l in sys.stdin.read().split('\n'):
    if not l: continue
    if l == '--': seen = True; continue
    if seen: ds.append(float(l))
    else: pts.append(tuple(map(float, l.split())))
line = LineString(pts)
for d in ds:
    p = line.interpolate(d)
    print('%.12g %.12g' % (p.x, p.y))
)PY";
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(script, input, {"shapely"});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QList<QByteArray> lines = run.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(distances.size()));
    for (size_t i = 0; i < distances.size(); ++i) {
        DPoint point, direction;
        ASSERT_TRUE(cache.PointAtDistance(distances[i], point, direction));
        const QList<QByteArray> v = lines[int(i)].split(' ');
        // The return value has been checked by now even for this distance; only the comparison of
        // coordinates is left out.
        if (distances[i] > cache.Length())
            continue; // shapely stops at the end; the walk runs on
        EXPECT_NEAR(point.x, v[0].toDouble(), 1e-6) << distances[i];
        EXPECT_NEAR(point.y, v[1].toDouble(), 1e-6) << distances[i];
        EXPECT_NEAR(std::hypot(direction.x, direction.y), 1.0, 1e-12);
    }
    // Past the end the walk continues along the last segment, before the
    // start backwards along the first.
    DPoint point, direction;
    // The last segment runs in the direction (-0.6, 0.8), so 10 past the end adds -6 to x.
    ASSERT_TRUE(cache.PointAtDistance(cache.Length() + 10, point, direction));
    EXPECT_NEAR(point.x, 40 - 6, 1e-9);
    ASSERT_TRUE(cache.PointAtDistance(-10, point, direction));
    EXPECT_NEAR(point.x, -10, 1e-9);
    // A closed square goes round: far distances wrap, promptly.
    cache.polyline = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // The perimeter is 40, so 45 wraps to 5, halfway along the first side.
    ASSERT_TRUE(cache.PointAtDistance(45, point, direction));
    EXPECT_NEAR(point.x, 5, 1e-9);
    EXPECT_NEAR(point.y, 0, 1e-9);
    // Taking off 40 at a time would never end here, since 1e300 - 40 is still 1e300 in a double.
    // Only success is checked, as the remainder has no useful precision.
    ASSERT_TRUE(cache.PointAtDistance(1e300, point, direction));
    // Two equal points have no length and no direction, so there is nothing to walk along and the
    // call reports false.
    cache.polyline = {{5, 5}, {5, 5}};
    EXPECT_FALSE(cache.PointAtDistance(3, point, direction));
}

// Window fractions and offsets from a file: huge, reversed or undefined
// windows end promptly.
TEST(TextOnPath, HostileWindowsEndPromptly)
{
    app();
    Buffers buffers;
    DocPath::ptr_t square(new DocPath);
    DataStorage::VPath::shared_ptr_t p(new DataStorage::VPath);
    p->moveTo(0, 0);
    p->lineTo(100, 0);
    p->lineTo(100, 100);
    p->lineTo(0, 100);
    p->lineTo(0, 0);
    square->SetModified()->paths->push_back(p);
    TextOnPathLayer::sDataHolder::ptr_t data = onPath(QStringLiteral("Round"), square, buffers);
    const double inf = std::numeric_limits<double>::infinity();
    // In turn: huge and reversed, undefined start, infinite end, a window of countless rounds, and
    // an ordinary one whose end comes before its start.
    for (const auto& [start, end] : {std::pair<double, double>{1e300, -1e300}, {std::nan(""), 2}, {0.9, -inf},
                                     {-1e18, 1e18}, {0.75, 0.25}}) {
        // A copy for each window keeps the extreme values out of the shared record.
        TextOnPathLayer::sDataHolder::ptr_t copy(new TextOnPathLayer::sDataHolder(*data));
        copy->startFraction = start;
        copy->endFraction = end;
        copy->offset = 2000000000;
        // The length belongs to the path, not the window: about 400 for this square whatever the
        // fractions say.
        EXPECT_GE(TextOnPathLayer::sDataHolder::GetPathLength(*copy, buffers), 399.0);
        TextOnPathLayer layer;
        layer.SetData(copy);
        // Nothing is expected of the layout itself; returning at all is what is tested. The layer
        // and the call use the same record.
        TextOnPathLayer::sDataHolder::UpdateLayout(layer, *copy, ISize(200, 200), buffers, nullptr);
    }
    // Spacing and baseline shifts at the ends of int: the advance and the
    // shift stay defined (the sanitizer build stops on an overflow).
    for (const int extreme : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        TextOnPathLayer::sDataHolder::ptr_t copy(new TextOnPathLayer::sDataHolder(*data));
        copy->letterSpacing = extreme;
        copy->baselineShift = extreme;
        copy->verticalAlignment = 1;
        TextOnPathLayer layer;
        layer.SetData(copy);
        // The buffers still hold what earlier records cached, and several fields differ here, so
        // everything is refreshed rather than one part.
        TextOnPathLayer::sDataHolder::UpdateCache(*copy, TextOnPathLayer::CacheAll, buffers);
        TextOnPathLayer::sDataHolder::UpdateLayout(layer, *copy, ISize(200, 200), buffers, nullptr);
    }
}

} // namespace
} // namespace TextLayersTestDetail
