// Rendering the signature: the text's plane size from its metrics, margins
// and stretch; the halo's closed forms (outline colour where only the halo
// lies, text colour where the text is opaque); the step counts; and the
// picture's conversion, scale, grey and quarter turn. Then the step itself:
// what it caches and renders again, the copy of the result, and failures.
// Glyph metrics come from DejaVu Sans.

#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/frames/FrameOptions.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/postart/PostArtPipeline.h"
#include "filter/postart/PostSignOptions.h"
#include "filter/postart/signature/SignatureEffect.h"
#include "filter/postart/signature/SignatureRender.h"
#include "tests/common/FailureKinds.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace SignRenderTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// Counts the steps and remembers the last total set.
struct CountingProgress : ProgressData {
    int steps = 0;
    int lastTotal = 0;
    bool cancelAfterFirst = false;
    int cancelAtStep = 0; // cancels when this step is counted (0: never)
    void step() override
    {
        ++steps;
        lastTotal = total();
        ProgressData::step();
        if (cancelAfterFirst || steps == cancelAtStep)
            setCanceled(true);
    }
};

PostSignOptions textOptions()
{
    Test::widgetApplication();
    PostSignOptions o;
    o.use = true;
    o.fontFamily = QStringLiteral("DejaVu Sans");
    o.fontSize = 32;
    o.text = QStringLiteral("Anna K.");
    o.textColor = QColor(0, 0, 255);
    o.outlineColor = QColor(255, 0, 0);
    return o;
}

std::vector<uint8_t> bytesOf(const PixelPlane& plane)
{
    std::vector<uint8_t> b(size_t(plane.width()) * size_t(plane.height()) * 4);
    getData(plane, plane.rect(), b.data(), unsigned(plane.width() * 4), PixelFormat::BGRA8());
    return b;
}

TEST(SignRender, TextPlaneSizeFromMetricsMarginsAndStretch)
{
    struct {
        const char* text;
        int fontSize, stretch;
    } const cases[] = {{"Anna K.", 32, 100}, {"Anna K.", 32, 50}, {"Anna K.", 32, 200}, {"W", 4, 100},
                       {"Ünïcode ß", 200, 137}, {"", 32, 100}, {"  \n ", 10, 100}};
    for (const auto& c : cases) {
        PostSignOptions o = textOptions();
        o.text = QString::fromUtf8(c.text);
        o.fontSize = c.fontSize;
        o.stretch = c.stretch;
        o.outline = false;
        PixelPlane plane;
        ASSERT_TRUE(renderSignature(o, QImage(), plane, nullptr)) << c.text;
        QFont font(o.fontFamily);
        font.setPixelSize(2 * c.fontSize);
        const QSize box = QFontMetrics(font).size(Qt::TextSingleLine, o.text.simplified());
        const int m = c.fontSize / 3 + 3;
        EXPECT_EQ(plane.width(), int(std::floor(box.width() * c.stretch / 100.0 + 0.5 + 0.5)) + 2 * m) << c.text;
        EXPECT_EQ(plane.height(), box.height() + 2 * m) << c.text;
        if (box.width() == 0) {
            EXPECT_EQ(plane.width(), 2 * m + 1) << "an empty text is 2m + 1 wide";
        }
    }
}

// The columns that hold ink (alpha above 0).
std::pair<int, int> inkColumns(const PixelPlane& plane)
{
    const std::vector<uint8_t> b = bytesOf(plane);
    int lo = plane.width(), hi = -1;
    for (int y = 0; y < plane.height(); ++y)
        for (int x = 0; x < plane.width(); ++x)
            if (b[(size_t(y) * size_t(plane.width()) + size_t(x)) * 4 + 3] > 0) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

TEST(SignRender, StretchScalesTheInkAcrossButNotDown)
{
    PostSignOptions o = textOptions();
    o.outline = false;
    PixelPlane normal, half;
    ASSERT_TRUE(renderSignature(o, QImage(), normal, nullptr));
    o.stretch = 50;
    ASSERT_TRUE(renderSignature(o, QImage(), half, nullptr));
    const auto [l1, r1] = inkColumns(normal);
    const auto [l2, r2] = inkColumns(half);
    const int m = 32 / 3 + 3;
    EXPECT_NEAR(l1, m, 3) << "the text starts m pixels from the left";
    EXPECT_NEAR(l2, m, 3);
    EXPECT_NEAR(double(r2 - l2), (r1 - l1) / 2.0, 2.0);
    EXPECT_EQ(normal.height(), half.height());
}

TEST(SignRender, HaloLaysTheOutlineColourUnderTheText)
{
    PostSignOptions o = textOptions();
    o.outline = false;
    PixelPlane bare, haloed;
    CountingProgress p3;
    ASSERT_TRUE(renderSignature(o, QImage(), bare, &p3));
    EXPECT_EQ(p3.steps, 3);
    o.outline = true;
    o.outlineSize = 5; // px 64, R 3.2, two blurs of sigma 1.6
    CountingProgress p5;
    ASSERT_TRUE(renderSignature(o, QImage(), haloed, &p5));
    EXPECT_EQ(p5.steps, 5);
    EXPECT_EQ(p5.lastTotal, 5);
    ASSERT_EQ(bare.size(), haloed.size());

    const std::vector<uint8_t> a = bytesOf(bare), b = bytesOf(haloed);
    int haloOnly = 0, opaqueText = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        if (a[i + 3] == 0 && b[i + 3] > 0) {
            // Only the halo: its colour exactly, alpha the mask.
            ++haloOnly;
            ASSERT_EQ(b[i + 2], 255);
            ASSERT_EQ(b[i + 1], 0);
            ASSERT_EQ(b[i + 0], 0);
        }
        if (a[i + 3] == 255) {
            ++opaqueText;
            ASSERT_EQ(b[i + 3], 255);
            ASSERT_EQ(b[i + 0], 255) << "opaque text keeps its colour";
            ASSERT_EQ(b[i + 2], 0);
        }
        ASSERT_GE(b[i + 3], a[i + 3]) << "the halo only adds cover";
    }
    EXPECT_GT(haloOnly, 100);
    EXPECT_GT(opaqueText, 100);

    // Size 0 with outline on: no halo, three steps, the bare text.
    o.outlineSize = 0;
    PixelPlane none;
    CountingProgress p0;
    ASSERT_TRUE(renderSignature(o, QImage(), none, &p0));
    EXPECT_EQ(p0.steps, 3);
    EXPECT_EQ(bytesOf(none), a);
}

TEST(SignRender, OutOfRangeSizesStaySafe)
{
    // A halo size from outside its range draws the largest halo, quickly.
    PostSignOptions o = textOptions();
    o.outlineSize = 10;
    PixelPlane largest, huge;
    ASSERT_TRUE(renderSignature(o, QImage(), largest, nullptr));
    o.outlineSize = 2000000000;
    ASSERT_TRUE(renderSignature(o, QImage(), huge, nullptr));
    EXPECT_EQ(bytesOf(huge), bytesOf(largest));

    // A plane beyond the size limit is refused, told with its size, and the
    // old plane kept.
    o.text = QString(400, QLatin1Char('W'));
    o.fontSize = 2000;
    o.stretch = 1000;
    QString why;
    EXPECT_FALSE(renderSignature(o, QImage(), huge, nullptr, &why));
    EXPECT_EQ(huge.size(), largest.size());
    const QString limits =
        QStringLiteral("pixels, more than a signature may have (32,767 pixels a side, 134,217,728 pixels in all)");
    EXPECT_TRUE(why.startsWith(QStringLiteral("the signature would be ")) && why.endsWith(limits))
        << why.toStdString();

    // Sizes and stretches of zero or below still draw something small.
    o = textOptions();
    o.fontSize = 0;
    o.stretch = -5;
    PixelPlane tiny;
    ASSERT_TRUE(renderSignature(o, QImage(), tiny, nullptr));
    EXPECT_GT(tiny.width(), 0);

    PostSignOptions pic;
    pic.useImage = true;
    pic.imageScale = 100000;
    QImage big(400, 400, QImage::Format_RGB32);
    big.fill(Qt::white);
    why.clear();
    EXPECT_FALSE(renderSignature(pic, big, tiny, nullptr, &why)) << "a picture scaled beyond the limit is refused";
    EXPECT_EQ(why, QStringLiteral("the signature would be 400,000 x 400,000 ") + limits);
}

TEST(SignRender, TextIsOneLineWithItsWhitespaceSimplified)
{
    PostSignOptions o = textOptions();
    o.text = QStringLiteral("  Anna\n\t  K.  ");
    PixelPlane messy, clean;
    ASSERT_TRUE(renderSignature(o, QImage(), messy, nullptr));
    o.text = QStringLiteral("Anna K.");
    ASSERT_TRUE(renderSignature(o, QImage(), clean, nullptr));
    EXPECT_EQ(messy.size(), clean.size());
    EXPECT_EQ(bytesOf(messy), bytesOf(clean));
}

TEST(SignRender, CancelledRenderFails)
{
    PostSignOptions o = textOptions();
    CountingProgress p;
    p.cancelAfterFirst = true;
    PixelPlane plane;
    EXPECT_FALSE(renderSignature(o, QImage(), plane, &p));
}

QImage smallPicture(QImage::Format format)
{
    QImage img(3, 2, QImage::Format_ARGB32);
    const QRgb px[6] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 128), qRgba(0, 0, 255, 0),
                        qRgba(10, 20, 30, 40), qRgba(200, 100, 50, 255), qRgba(1, 2, 3, 4)};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.setPixel(x, y, px[y * 3 + x]);
    return img.convertToFormat(format);
}

QRgb pixelOf(const PixelPlane& plane, int x, int y)
{
    const std::vector<uint8_t> b = bytesOf(plane);
    const uint8_t* p = &b[(size_t(y) * size_t(plane.width()) + size_t(x)) * 4];
    return qRgba(p[2], p[1], p[0], p[3]);
}

TEST(SignRender, PicturePassesThroughConvertsScalesGreysAndTurns)
{
    PostSignOptions o;
    o.useImage = true;
    const QImage pic = smallPicture(QImage::Format_ARGB32);

    // Unchanged: one step counted by the total, none taken.
    PixelPlane plane;
    CountingProgress p;
    ASSERT_TRUE(renderSignature(o, pic, plane, &p));
    EXPECT_EQ(plane.size(), ISize(3, 2));
    EXPECT_EQ(p.steps, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixelOf(plane, x, y), pic.pixel(x, y)) << x << "," << y;

    // Grey: (11 r + 16 g + 5 b) / 32, alpha kept.
    o.grayscale = true;
    ASSERT_TRUE(renderSignature(o, pic, plane, nullptr));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const QRgb s = pic.pixel(x, y);
            const int g = (11 * qRed(s) + 16 * qGreen(s) + 5 * qBlue(s)) / 32;
            EXPECT_EQ(pixelOf(plane, x, y), qRgba(g, g, g, qAlpha(s))) << x << "," << y;
        }

    // Counter-clockwise turn: destination (X, Y) = source (W - 1 - Y, X).
    o.grayscale = false;
    o.imageTurn = 1;
    ASSERT_TRUE(renderSignature(o, pic, plane, nullptr));
    ASSERT_EQ(plane.size(), ISize(2, 3));
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 2; ++X)
            EXPECT_EQ(pixelOf(plane, X, Y), pic.pixel(2 - Y, X));
    o.imageTurn = 2; // clockwise: source (Y, H - 1 - X)
    ASSERT_TRUE(renderSignature(o, pic, plane, nullptr));
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 2; ++X)
            EXPECT_EQ(pixelOf(plane, X, Y), pic.pixel(Y, 1 - X));

    // Scale: qRound of each side, a flat picture stays flat.
    o.imageTurn = 0;
    QImage flat(101, 33, QImage::Format_RGB32);
    flat.fill(qRgb(40, 80, 120));
    for (auto [scale, w, h] : {std::tuple{50, 51, 17}, {200, 202, 66}, {10, 10, 3}, {33, 33, 11}}) {
        o.imageScale = scale;
        ASSERT_TRUE(renderSignature(o, flat, plane, nullptr));
        EXPECT_EQ(plane.size(), ISize(w, h)) << scale;
        EXPECT_EQ(pixelOf(plane, w / 2, h / 2), qRgba(40, 80, 120, 255)) << scale;
    }
    o.imageScale = 10;
    ASSERT_TRUE(renderSignature(o, QImage(1, 1, QImage::Format_RGB32), plane, nullptr));
    EXPECT_EQ(plane.size(), ISize(1, 1)) << "never below one pixel";

    // An 8-bit grey picture is converted but not turned grey again.
    o.imageScale = 100;
    o.grayscale = true;
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.setPixel(0, 0, qRgb(7, 7, 7));
    grey.setPixel(1, 0, qRgb(250, 250, 250));
    CountingProgress pg;
    ASSERT_TRUE(renderSignature(o, grey, plane, &pg));
    EXPECT_EQ(pg.lastTotal, 2);
    EXPECT_EQ(pixelOf(plane, 0, 0), qRgba(7, 7, 7, 255));
    EXPECT_EQ(pixelOf(plane, 1, 0), qRgba(250, 250, 250, 255));
}

PixelPlane paintingOf(int w, int h)
{
    PixelPlane t(PixelFormat::BGRA8(), ISize(w, h));
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (i % 4 == 3) ? 255 : uint8_t(60 + (i / 4) % 97);
    setData(t, t.rect(), bytes.data(), unsigned(w * 4), PixelFormat::BGRA8());
    return t;
}

TEST(SignEffect, OffLeavesThePreviewAndCopiesTheResult)
{
    PostSignOptions o = textOptions();
    o.use = false;
    PostSignState state;
    PixelPlane preview = paintingOf(300, 200);
    const std::vector<uint8_t> before = bytesOf(preview);
    EXPECT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(300, 200), ISize(300, 200), preview, nullptr));
    EXPECT_EQ(bytesOf(preview), before);

    PixelPlane dst(PixelFormat::BGRA8(), ISize(300, 200));
    EXPECT_TRUE(PostSignMakeResult(state, o, IPoint(0, 0), IPoint(300, 200), preview, dst, nullptr));
    EXPECT_EQ(bytesOf(dst), before);
}

TEST(SignEffect, MovingOrFadingReusesTheRenderedSignature)
{
    PostSignOptions o = textOptions();
    PostSignState state;
    PixelPlane target = paintingOf(400, 300);
    ASSERT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(400, 300), ISize(400, 300), target, nullptr));
    EXPECT_NE(bytesOf(target), bytesOf(paintingOf(400, 300))) << "the signature was drawn";
    const DataChannel* rendered = state.signPlane.channel(ChannelId::Blue);
    const DataChannel* converted = state.convertedSign.channel(ChannelId::Blue);

    o.opacity = 40;
    o.placement = {10, 1, 0, 0, 0};
    target = paintingOf(400, 300);
    ASSERT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(400, 300), ISize(400, 300), target, nullptr));
    EXPECT_EQ(state.signPlane.channel(ChannelId::Blue), rendered) << "not rendered again";
    EXPECT_EQ(state.convertedSign.channel(ChannelId::Blue), converted) << "not converted again";

    o.stretch = 120;
    ASSERT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(400, 300), ISize(400, 300), target, nullptr));
    EXPECT_EQ(state.builtLook.stretch, 120) << "a new stretch renders again";

    // Another target format converts again.
    PixelPlane deep(ChannelSet(0x1Cu), ElementType::UInt16, ISize(400, 300));
    ASSERT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(400, 300), ISize(400, 300), deep, nullptr));
    EXPECT_EQ(state.convertedSign.channelType(ChannelId::Red), ElementType::UInt16);
    EXPECT_TRUE(state.convertedSign.hasChannel(ChannelId::Alpha));
}

TEST(SignEffect, FailedRenderIsNotTakenForTheOldLook)
{
    PostSignOptions a = textOptions();
    PostSignState state;
    PixelPlane first = paintingOf(300, 200);
    ASSERT_TRUE(PostSignMakePreview(state, a, IPoint(0, 0), IPoint(300, 200), ISize(300, 200), first, nullptr));

    PostSignOptions b = a;
    b.text = QStringLiteral("Completely different");
    // Cancelled after the halo step: the new text reaches the plane, then
    // the last cancel test fails the render.
    CountingProgress cancel;
    cancel.cancelAtStep = 4;
    PixelPlane second = paintingOf(300, 200);
    EXPECT_FALSE(PostSignMakePreview(state, b, IPoint(0, 0), IPoint(300, 200), ISize(300, 200), second, &cancel));

    PixelPlane third = paintingOf(300, 200);
    ASSERT_TRUE(PostSignMakePreview(state, a, IPoint(0, 0), IPoint(300, 200), ISize(300, 200), third, nullptr));
    EXPECT_EQ(bytesOf(third), bytesOf(first)) << "the first look is drawn again, not the half-rendered one";
}

// Every kind of failure met inside the step (where the rendering counts
// its work: a want of memory, a thread that cannot start, a standard or
// other exception, a format error) fails the preview and the result, told
// by the step's name and the failure's words, with nothing written; the
// next run draws the signature as a fresh step does.
TEST(SignEffect, EveryFailureInsideTheStepIsToldInItsWords)
{
    PostArtOptions o;
    o.sign = textOptions();
    const ISize size(300, 200);
    const IRect whole(size);
    PixelPlane drawn = paintingOf(size.w, size.h);
    {
        PostArtEngine fresh;
        ASSERT_TRUE(PostArtMakeResult(fresh, o, whole, drawn, drawn, nullptr, nullptr));
    }
    const std::vector<uint8_t> untouched = bytesOf(paintingOf(size.w, size.h));
    for (const Pelor::Test::FailureKind& kind : Pelor::Test::failureKinds()) {
        SCOPED_TRACE(kind.name);
        const QStringList expected{QStringLiteral("Signature: ") + kind.text()};
        PostArtEngine engine;
        Pelor::Test::FailingProgress failing(kind.failure);
        PixelPlane preview = paintingOf(size.w, size.h);
        QStringList told;
        EXPECT_FALSE(PostArtMakePreview(engine, o, whole, size, preview, &failing, nullptr, &told));
        EXPECT_EQ(told, expected);
        EXPECT_EQ(bytesOf(preview), untouched);

        PixelPlane result = paintingOf(size.w, size.h);
        told.clear();
        EXPECT_FALSE(PostArtMakeResult(engine, o, whole, result, result, &failing, nullptr, &told));
        EXPECT_EQ(told, expected);
        EXPECT_EQ(bytesOf(result), untouched);

        ASSERT_TRUE(PostArtMakeResult(engine, o, whole, result, result, nullptr, nullptr, &told));
        EXPECT_EQ(bytesOf(result), bytesOf(drawn));
    }
}

TEST(SignEffect, PicturesLoadOnlyWhenTheirLocationChanges)
{
    PostSignOptions o = textOptions();
    o.useImage = true;
    o.placement = {10, 1, 0, 0, 0};
    PostSignState state;
    // First run, empty location: nothing loads and the text is drawn.
    PixelPlane target = paintingOf(300, 200);
    ASSERT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(300, 200), ISize(300, 200), target, nullptr));
    EXPECT_TRUE(state.picture.isNull());
    EXPECT_GT(state.signPlane.width(), 100);

    // A picture the state already holds for this location is used as it is.
    QImage pic(20, 10, QImage::Format_ARGB32);
    pic.fill(qRgba(0, 200, 0, 255));
    state.picture = pic;
    state.pictureUrl = o.imageUrl = QStringLiteral("osfile:///signature.png");
    // The picture keeps the text's placement margin L = fontSize / 3 (here 1),
    // so its top-left lies at (-1, -1).
    o.fontSize = 4;
    target = paintingOf(300, 200);
    ASSERT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(300, 200), ISize(300, 200), target, nullptr));
    EXPECT_EQ(state.signPlane.size(), ISize(20, 10));
    std::vector<uint8_t> b = bytesOf(target);
    EXPECT_EQ(b[(size_t(5) * 300 + 5) * 4 + 1], 200);
    EXPECT_NE(b[(size_t(15) * 300 + 15) * 4 + 1], 200);

    // A disk picture loads once and is reused while its location stays.
    o.imageUrl = QStringLiteral("osfile://") + QString::fromStdString(Pelor::Test::dataFile("camera.png").string());
    target = paintingOf(600, 600);
    ASSERT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(600, 600), ISize(600, 600), target, nullptr));
    EXPECT_EQ(state.pictureUrl, o.imageUrl);
    EXPECT_EQ(state.signPlane.size(), ISize(state.picture.width(), state.picture.height()));
    const qint64 loaded = state.picture.cacheKey();
    const QString cameraUrl = o.imageUrl;
    o.placement = {20, 2, 0, 0, 0};
    ASSERT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(600, 600), ISize(600, 600), target, nullptr));
    EXPECT_EQ(state.picture.cacheKey(), loaded) << "not read again";

    // Once a picture was loaded, the empty location brings the built-in
    // logo, which records a location of its own and so loads on every run.
    o.imageUrl.clear();
    ASSERT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(600, 600), ISize(600, 600), target, nullptr));
    EXPECT_EQ(state.pictureUrl, QStringLiteral("osfile://:/images/pelor-logo.png"));
    EXPECT_EQ(state.signPlane.size(), ISize(514, 300));
    const qint64 logo = state.picture.cacheKey();
    ASSERT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(600, 600), ISize(600, 600), target, nullptr));
    EXPECT_NE(state.picture.cacheKey(), logo);
    o.imageUrl = cameraUrl;
    ASSERT_TRUE(PostSignMakePreview(state, o, IPoint(0, 0), IPoint(600, 600), ISize(600, 600), target, nullptr));

    // A location that cannot be loaded fails before the result is written.
    o.imageUrl = QStringLiteral("osfile:///no/such/picture.png");
    PixelPlane dst = paintingOf(300, 200);
    const std::vector<uint8_t> before = bytesOf(dst);
    EXPECT_FALSE(PostSignMakeResult(state, o, IPoint(0, 0), IPoint(300, 200), paintingOf(300, 200), dst, nullptr));
    EXPECT_EQ(bytesOf(dst), before);
    EXPECT_EQ(state.pictureUrl, cameraUrl) << "a failed load keeps the old picture";
}

// A picture of one grey, every byte 128 (BGRA).
PixelPlane greyPlane(int w, int h)
{
    PixelPlane t(PixelFormat::BGRA8(), ISize(w, h));
    const std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4, 128);
    setData(t, t.rect(), bytes.data(), unsigned(w * 4), PixelFormat::BGRA8());
    return t;
}

// A plain brown moulding picture for the frames, in a new temporary folder;
// its path, empty when it could not be written.
QString mouldingPicture()
{
    const QString texture = QDir(QString::fromStdString(Pelor::Test::makeTempDir("frame").string()))
                                .filePath(QStringLiteral("moulding.png"));
    QImage moulding(48, 24, QImage::Format_RGB32);
    moulding.fill(QColor(150, 110, 60));
    return moulding.save(texture) ? texture : QString();
}

// A frame that comes after the signature and lies over the picture's edges
// (classic, objects, passe-partout) leaves the signature at its default
// place, the bottom right, in sight: signing the framed picture changes as
// many pixels as signing the bare one. On a uniform picture the signature
// blends the same wherever it lies; only pixels under the frame would be
// lost. A frame that comes first is signed over, as before.
TEST(SignEffect, AFrameAfterTheSignatureLeavesItInSight)
{
    const int w = 400, h = 300;
    const auto grey = [&] { return greyPlane(w, h); };
    const auto changed = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        return n;
    };
    const QString texture = mouldingPicture();
    ASSERT_FALSE(texture.isEmpty());

    PostArtOptions signedOnly;
    signedOnly.sign = textOptions();
    signedOnly.sign.placement = {20, 2, 100, -100, 0}; // the default place
    PostArtEngine engine;
    PixelPlane bare = grey();
    ASSERT_TRUE(PostArtMakeResult(engine, signedOnly, bare.rect(), bare, bare, nullptr, nullptr));
    const int alone = changed(bytesOf(bare), bytesOf(grey()));
    ASSERT_GT(alone, 500);

    for (int type : {Classic, Objects, Partout}) {
        SCOPED_TRACE(testing::Message() << "frame " << type);
        PostArtOptions framed;
        framed.frame.enabled = true;
        framed.frame.type = type;
        framed.frame.classic.textureUrl = framed.frame.pattern.textureUrl = QStringLiteral("osfile://") + texture;
        PostArtOptions both = framed;
        both.sign = signedOnly.sign;
        PostArtEngine a, b;
        PixelPlane frameOnly = grey(), signedAndFramed = grey();
        ASSERT_TRUE(PostArtMakeResult(a, framed, frameOnly.rect(), frameOnly, frameOnly, nullptr, nullptr));
        ASSERT_TRUE(PostArtMakeResult(b, both, signedAndFramed.rect(), signedAndFramed, signedAndFramed, nullptr,
                                      nullptr));
        const int inSight = changed(bytesOf(signedAndFramed), bytesOf(frameOnly));
        EXPECT_GE(inSight, alone * 97 / 100) << inSight << " of " << alone << " signed pixels are in sight";
        // The preview rectangle shows the same.
        PixelPlane preview = grey();
        ASSERT_TRUE(PostArtMakePreview(b, both, preview.rect(), ISize(w, h), preview, nullptr, nullptr));
        EXPECT_EQ(bytesOf(preview), bytesOf(signedAndFramed));

        // Framed first, then signed: the signature goes against the
        // picture's edges, over the frame.
        both.order[0] = 3;
        both.order[1] = 1;
        both.order[2] = 2;
        PostArtEngine c;
        PixelPlane overFrame = grey();
        ASSERT_TRUE(PostArtMakeResult(c, both, overFrame.rect(), overFrame, overFrame, nullptr, nullptr));
        // Every kind here covers the bottom 25 rows at least.
        const size_t band = (size_t(h) - 25) * size_t(w) * 4;
        const std::vector<uint8_t> over = bytesOf(overFrame), under = bytesOf(frameOnly);
        EXPECT_GT(changed(std::vector<uint8_t>(over.begin() + long(band), over.end()),
                          std::vector<uint8_t>(under.begin() + long(band), under.end())),
                  0);
    }
}

// The signature at its default place, the bottom right, of a 1000 x 600
// picture under a classic frame of width 40, read off the framed picture:
// its pixels are those in which the signed and the unsigned framed pictures
// differ. With "Scale Image to Frame" off the signature stands as far from
// the frame's inner edge as it stands from the edge of the bare picture;
// with it on the signed picture is shrunk into the frame's opening (the
// longer side by the band's depth at each end, the shorter in proportion)
// and the signature stands as far from the opening's edge as the shrunk
// picture puts it: the band counts once, at the right as at the bottom, and
// no part of the signature lies under it.
TEST(SignEffect, UnderAFrameThatScalesThePictureTheSignatureMovesInByTheFrameOnce)
{
    const int w = 1000, h = 600;
    const QString texture = mouldingPicture();
    ASSERT_FALSE(texture.isEmpty());
    const auto picture = [&](bool signature, bool frame, bool scale) {
        PostArtOptions o;
        if (signature) {
            o.sign = textOptions();
            o.sign.placement = {20, 2, 100, -100, 0};
        }
        o.frame.enabled = frame;
        o.frame.type = Classic;
        o.frame.classic.textureUrl = QStringLiteral("osfile://") + texture;
        o.frame.classic.width = 40;
        o.frame.classic.scaleImage = scale;
        PostArtEngine engine;
        PixelPlane p = greyPlane(w, h);
        EXPECT_TRUE(PostArtMakeResult(engine, o, p.rect(), p, p, nullptr, nullptr));
        return bytesOf(p);
    };
    const std::vector<uint8_t> grey = bytesOf(greyPlane(w, h));
    // How far the pixels in which two pictures differ stay from the right and
    // the bottom edges.
    struct Gaps {
        int right, bottom;
    };
    const auto gaps = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int maxX = -1, maxY = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
                if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
            }
        return Gaps{w - 1 - maxX, h - 1 - maxY};
    };
    const Gaps bare = gaps(picture(true, false, false), grey);
    ASSERT_LT(bare.right, w) << "the signature shows";
    // The band's depth, read off the frame in the middle of the right and of
    // the bottom edge: the first pixel in from the edge that shows the
    // picture.
    const std::vector<uint8_t> framed = picture(false, true, false);
    const auto showsPicture = [&](int x, int y) {
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
        return std::equal(&framed[i], &framed[i] + 4, &grey[i]);
    };
    int right = 0, bottom = 0;
    while (right < w / 2 && !showsPicture(w - 1 - right, h / 2))
        ++right;
    while (bottom < h / 2 && !showsPicture(w / 2, h - 1 - bottom))
        ++bottom;
    ASSERT_EQ(right, 60) << "a quarter of the width option of the shorter side";
    ASSERT_EQ(bottom, 60);

    const Gaps unscaled = gaps(picture(true, true, false), framed);
    EXPECT_EQ(unscaled.right, right + bare.right);
    EXPECT_EQ(unscaled.bottom, bottom + bare.bottom);

    const Gaps scaled = gaps(picture(true, true, true), picture(false, true, true));
    const double kept = double(w - 2 * right) / w;
    EXPECT_NEAR(scaled.right, right + kept * bare.right, 2.0);
    EXPECT_NEAR(scaled.bottom, bottom + kept * bare.bottom, 2.0);
}

} // namespace

} // namespace SignRenderTestFile
