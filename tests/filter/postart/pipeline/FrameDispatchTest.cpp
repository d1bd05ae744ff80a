// The frame step: the colours and opacities put through the cached masks
// (against the closed form of painting through a mask), the cache rules,
// preview rectangles cut from the whole-picture frame, and the picture
// shrunk into a passe-partout (a linear ramp keeps its slope through the
// warp, so its values show where each pixel came from).

#include "filter/frames/FrameDispatch.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneCopy.h"
#include "fileformat/zip/ZipModelTree.h"

#include "tests/filter/postart/pipeline/PlaneSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace FrameDispatchTestFile {

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::Test::bytesOf;
using Pelor::Test::noiseBytes;
using Pelor::Test::planeOf;

namespace {

constexpr PixelFormat kRgb{ChannelSet(0x1C), ElementType::UInt8};
constexpr PixelFormat kMask16{ChannelSet::of({ChannelId::Gray}), ElementType::UInt16};

std::vector<uint16_t> maskValues(const DataChannel& mask)
{
    const PixelPlane plane(mask, ChannelId::Gray);
    std::vector<uint16_t> v(size_t(mask.width()) * size_t(mask.height()));
    getData(plane, plane.rect(), v.data(), unsigned(mask.width()) * 2, kMask16);
    return v;
}

// Painting colour k through mask m at opacity o onto a picture without
// alpha: t + (k - t) m o.
void expectPaintedThrough(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                          const std::vector<uint16_t>& mask, const int colour[3], double opacity)
{
    int worst = 0;
    for (size_t p = 0; p < mask.size(); ++p)
        for (int c = 0; c < 3; ++c) {
            const double t = before[p * 3 + c];
            const double want = t + (colour[c] - t) * (mask[p] / 65535.0) * opacity;
            worst = std::max(worst, int(std::ceil(std::fabs(after[p * 3 + c] - want) - 1e-9)));
        }
    EXPECT_LE(worst, 1);
}

FrameOptions vignette(int amount)
{
    FrameOptions o;
    o.enabled = true;
    o.type = Vignette;
    o.vignette.amount = amount;
    o.vignette.color = QColor(200, 40, 90);
    return o;
}

} // namespace

// Vignette and strokes paint their colour through their mask: black for a
// negative vignette amount, white for transparent strokes on a picture
// without alpha, each at its opacity.
TEST(FrameDispatch, MasksPaintTheirColourAtTheirOpacity)
{
    const int w = 90, h = 60;
    const auto start = noiseBytes(size_t(w) * h * 3, 4);
    struct Case {
        const char* what;
        FrameOptions options;
        int colour[3];
        double opacity;
    };
    FrameOptions strokes;
    strokes.enabled = true;
    strokes.type = Strokes;
    strokes.strokes.transparent = true;
    strokes.strokes.opacity = 70;
    FrameOptions coloured = strokes;
    coloured.strokes.transparent = false;
    coloured.strokes.color = QColor(10, 120, 250);
    const Case cases[] = {
        {"vignette", vignette(60), {200, 40, 90}, 0.6},
        {"dark vignette", vignette(-45), {0, 0, 0}, 0.45},
        {"transparent strokes without alpha", strokes, {255, 255, 255}, 0.7},
        {"coloured strokes", coloured, {10, 120, 250}, 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PostFrameState state;
        PixelPlane picture = planeOf(kRgb, w, h, start);
        ASSERT_TRUE(PostFrameMakeResult(state, nullptr, c.options, picture.rect(), picture, picture, nullptr));
        ASSERT_EQ(state.mask.size(), ISize(w, h));
        const auto mask = maskValues(state.mask);
        EXPECT_GT(*std::max_element(mask.begin(), mask.end()), 30000) << "the mask covers something";
        expectPaintedThrough(start, bytesOf(picture, kRgb), mask, c.colour, c.opacity);
    }
}

// The mask is rendered once for the options that shape it: the vignette's
// colour and amount and the strokes' opacity and transparency only change
// the painting; another midpoint or size renders again.
TEST(FrameDispatch, CompositingOptionsReuseTheCachedMask)
{
    const int w = 64, h = 48;
    const auto start = noiseBytes(size_t(w) * h * 3, 9);
    PostFrameState state;
    PixelPlane picture = planeOf(kRgb, w, h, start);
    ASSERT_TRUE(PostFrameMakeResult(state, nullptr, vignette(50), picture.rect(), picture, picture, nullptr));
    // Mark the cached mask: a call that does not render paints through it.
    state.mask.fillRect(state.mask.rect(), nullptr);
    FrameOptions recoloured = vignette(-80);
    recoloured.vignette.color = Qt::green;
    picture = planeOf(kRgb, w, h, start);
    ASSERT_TRUE(PostFrameMakeResult(state, nullptr, recoloured, picture.rect(), picture, picture, nullptr));
    EXPECT_EQ(bytesOf(picture, kRgb), start) << "an all-0 mask paints nothing";
    EXPECT_EQ(state.options.vignette.amount, 50) << "the cached options are those the mask was made with";

    FrameOptions reshaped = recoloured;
    reshaped.vignette.midpoint = 30;
    picture = planeOf(kRgb, w, h, start);
    ASSERT_TRUE(PostFrameMakeResult(state, nullptr, reshaped, picture.rect(), picture, picture, nullptr));
    EXPECT_NE(bytesOf(picture, kRgb), start);
    EXPECT_EQ(state.options.vignette.midpoint, 30);

    state.mask.fillRect(state.mask.rect(), nullptr);
    PixelPlane larger = planeOf(kRgb, w + 1, h, noiseBytes(size_t(w + 1) * h * 3, 1));
    ASSERT_TRUE(PostFrameMakeResult(state, nullptr, reshaped, larger.rect(), larger, larger, nullptr));
    EXPECT_EQ(state.mask.size(), ISize(w + 1, h));
    const auto mask = maskValues(state.mask);
    EXPECT_GT(*std::max_element(mask.begin(), mask.end()), 0);
}

// A preview rectangle gets the part of the frame made for the whole picture,
// as the result draws it there.
TEST(FrameDispatch, PreviewIsCutFromTheWholePictureFrame)
{
    const int w = 120, h = 80;
    const auto start = noiseBytes(size_t(w) * h * 4, 17);
    FrameOptions partout;
    partout.enabled = true;
    partout.type = Partout;
    FrameOptions strokes;
    strokes.enabled = true;
    strokes.type = Strokes;
    for (const FrameOptions& options : {vignette(70), partout, strokes}) {
        SCOPED_TRACE(options.type);
        PostFrameState state;
        const PixelPlane source = planeOf(rgba8Format, w, h, start);
        PixelPlane result(rgba8Format, ISize(w, h));
        ASSERT_TRUE(PostFrameMakeResult(state, nullptr, options, source.rect(), source, result, nullptr));
        for (const IRect r : {IRect(0, 0, 50, 30), IRect(70, 50, 120, 80), IRect(33, 1, 34, 79)}) {
            PixelPlane preview(rgba8Format, r.size());
            copyRect(preview, source, kPlaneChannels, r, IPoint(0, 0));
            ASSERT_TRUE(PostFrameMakePreview(state, nullptr, options, r, ISize(w, h), preview, nullptr));
            EXPECT_EQ(bytesOf(preview, rgba8Format), bytesOf(result, rgba8Format, r));
        }
    }
}

// The picture shrinks about its centre into a passe-partout with scaling
// on: a horizontal ramp v = x keeps its slope, so target x shows source
// s x + (1 - s) W / 2 with s = e / (e - 2 d); an inset of 2 or less leaves
// the picture as it is. In place and into another plane alike.
TEST(FrameDispatch, ResultShrinksThePictureIntoThePassePartout)
{
    const int w = 240, h = 150;
    std::vector<uint8_t> ramp(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &ramp[(size_t(y) * w + size_t(x)) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 128;
            p[3] = 255;
        }
    struct Case {
        int frameWidth;
        long inset; // round(min(w, h) / 3 x frameWidth / 100)
    };
    for (const Case c : {Case{30, 15}, Case{4, 2}}) {
        for (bool inPlace : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.frameWidth << (inPlace ? " in place" : " into another plane"));
            FrameOptions o;
            o.enabled = true;
            o.type = Partout;
            o.passePartout.frameWidth = c.frameWidth;
            o.passePartout.scaleImage = true;
            PostFrameState state;
            PixelPlane source = planeOf(rgba8Format, w, h, ramp);
            PixelPlane other(rgba8Format, ISize(w, h));
            PixelPlane& target = inPlace ? source : other;
            ASSERT_TRUE(PostFrameMakeResult(state, nullptr, o, source.rect(), source, target, nullptr));
            const auto out = bytesOf(target, rgba8Format);
            const double e = w, s = c.inset > 2 ? e / (e - 2.0 * double(c.inset)) : 1.0;
            int worst = 0;
            for (int y = h / 4; y < 3 * h / 4; ++y)
                for (int x = w / 4; x < 3 * w / 4; ++x) {
                    const uint8_t* p = &out[(size_t(y) * w + size_t(x)) * 4];
                    const double wantX = s * x + (1 - s) * w / 2.0, wantY = s * y + (1 - s) * h / 2.0;
                    worst = std::max({worst, int(std::ceil(std::fabs(p[0] - wantX) - 1e-9)),
                                      int(std::ceil(std::fabs(p[1] - wantY) - 1e-9))});
                }
            EXPECT_LE(worst, 1);
        }
    }
}

// What the step refuses or skips.
TEST(FrameDispatch, OffCopiesAndUnknownKindsFail)
{
    const int w = 20, h = 10;
    const auto start = noiseBytes(size_t(w) * h * 4, 2);
    PostFrameState state;
    const PixelPlane source = planeOf(rgba8Format, w, h, start);
    PixelPlane target(rgba8Format, ISize(w, h));
    FrameOptions off = vignette(50);
    off.enabled = false;
    ASSERT_TRUE(PostFrameMakeResult(state, nullptr, off, IRect(0, 0, 5, 10), source, target, nullptr));
    const auto out = bytesOf(target, rgba8Format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) {
                const size_t i = (size_t(y) * w + size_t(x)) * 4 + size_t(k);
                EXPECT_EQ(out[i], x < 5 ? start[i] : 0);
            }
    PixelPlane preview = planeOf(rgba8Format, w, h, start);
    EXPECT_TRUE(PostFrameMakePreview(state, nullptr, off, preview.rect(), ISize(w, h), preview, nullptr));
    EXPECT_EQ(bytesOf(preview, rgba8Format), start);

    // Each fails with words that name the kind, and leaves the picture as it was.
    for (int type : {0, 6, -1, 99, INT32_MIN}) {
        FrameOptions o = vignette(50);
        o.type = type;
        const QString why = QStringLiteral("the frame kind %1 is unknown").arg(type);
        PixelPlane picture = planeOf(rgba8Format, w, h, start);
        EXPECT_FALSE(PostFrameMakeResult(state, nullptr, o, picture.rect(), picture, picture, nullptr)) << type;
        EXPECT_TRUE(state.failure.startsWith(why)) << type << " " << state.failure.toStdString();
        state.failure.clear();
        EXPECT_FALSE(PostFrameMakePreview(state, nullptr, o, picture.rect(), ISize(w, h), picture, nullptr));
        EXPECT_TRUE(state.failure.startsWith(why)) << type << " " << state.failure.toStdString();
        EXPECT_EQ(bytesOf(picture, rgba8Format), start) << type;
    }
    // The five kinds fail for no such reason.
    for (int type = Classic; type <= Partout; ++type) {
        FrameOptions o = vignette(50);
        o.type = type;
        PixelPlane picture = planeOf(rgba8Format, w, h, start);
        PostFrameMakePreview(state, nullptr, o, picture.rect(), ISize(w, h), picture, nullptr);
        EXPECT_FALSE(state.failure.contains(QStringLiteral("frame kind"))) << type;
    }

    // A cancelled progress ends the result before the frame is put on.
    ProgressData progress;
    progress.setCanceled(true);
    PixelPlane picture = planeOf(rgba8Format, w, h, start);
    EXPECT_FALSE(PostFrameMakeResult(state, nullptr, vignette(50), picture.rect(), picture, picture, &progress));
}

// Frames that read a texture: one without a chosen picture is drawn with the
// choosers' first moulding or object, not with what was loaded last; the
// texture is loaded again only when its location changes; an inset that
// would leave no picture fails instead of mirroring it.
// A frame that cannot be drawn says why, for every kind that draws the
// classic moulding: a texture far longer than high (16000 x 1, read from a
// file) makes a strip the frame refuses, and the step named it only as "the
// step did not finish".
TEST(FrameDispatch, AFrameThatCannotBeDrawnSaysWhy)
{
    const QString path = QDir(QString::fromStdString(Pelor::Test::makeTempDir("longmoulding").string()))
                             .filePath(QStringLiteral("long.png"));
    QImage long16000(16000, 1, QImage::Format_RGB32);
    long16000.fill(qRgb(90, 60, 30));
    ASSERT_TRUE(long16000.save(path));
    const int w = 400, h = 400;
    const auto start = noiseBytes(size_t(w) * h * 4, 12);
    FrameOptions classic;
    classic.enabled = true;
    classic.type = Classic;
    classic.classic.width = 100;
    classic.classic.textureUrl = QStringLiteral("osfile://") + path;
    FrameOptions partout;
    partout.enabled = true;
    partout.type = Partout;
    partout.passePartout.addClassicFrame = true;
    partout.passePartout.classicFrame = classic.classic;
    for (const FrameOptions& o : {classic, partout}) {
        PostFrameState state;
        PixelPlane picture = planeOf(rgba8Format, w, h, start);
        EXPECT_FALSE(PostFrameMakeResult(state, nullptr, o, picture.rect(), picture, picture, nullptr)) << o.type;
        EXPECT_TRUE(state.failure.contains(QStringLiteral("texture is too long for its height"))) << state.failure.toStdString();
        EXPECT_EQ(bytesOf(picture, rgba8Format), start) << o.type;
        state.failure.clear();
        PixelPlane preview = planeOf(rgba8Format, w, h, start);
        EXPECT_FALSE(PostFrameMakePreview(state, nullptr, o, preview.rect(), ISize(w, h), preview, nullptr));
        EXPECT_TRUE(state.failure.contains(QStringLiteral("texture is too long for its height"))) << state.failure.toStdString();
    }
}

TEST(FrameDispatch, TexturesComeFromTheLibraryByLocation)
{
    const QString archive = QStringLiteral(PELOR_TEXTURE_LIBRARY_DIR "/CanvoraTextureLibrary.zip");
    if (!QFileInfo::exists(archive))
        GTEST_SKIP() << "this build draws no texture library";
    Pelor::ZipModelTree library;
    ASSERT_TRUE(library.OpenArchive(archive));
    const int w = 160, h = 100;
    const auto start = noiseBytes(size_t(w) * h * 4, 8);
    PostFrameState state;
    FrameOptions o;
    o.enabled = true;
    o.type = Classic;
    o.classic.textureUrl = QStringLiteral("zipframe://1-Classic/2-Wooden/021.jpg");
    PixelPlane picture = planeOf(rgba8Format, w, h, start);
    ASSERT_TRUE(PostFrameMakeResult(state, &library, o, picture.rect(), picture, picture, nullptr));
    EXPECT_EQ(state.textureUrl, o.classic.textureUrl);
    const auto wooden = bytesOf(picture, rgba8Format);

    struct Case {
        int32_t type;
        const char* loaded;
    };
    for (const Case c : {Case{Objects, "zipframe://2-Pattern/5-Nature/005.png"},
                         Case{Classic, "zipframe://1-Classic/1-Antique/011.jpg"}}) {
        FrameOptions unset;
        unset.enabled = true;
        unset.type = c.type;
        picture = planeOf(rgba8Format, w, h, start);
        ASSERT_TRUE(PostFrameMakeResult(state, &library, unset, picture.rect(), picture, picture, nullptr));
        EXPECT_EQ(state.textureUrl, QString::fromLatin1(c.loaded));
        EXPECT_NE(bytesOf(picture, rgba8Format), wooden);
    }

    // A cached texture of the same location is not read again: a texture
    // swapped in behind the state's back is what the next render uses.
    picture = planeOf(rgba8Format, w, h, start);
    ASSERT_TRUE(PostFrameMakeResult(state, &library, o, picture.rect(), picture, picture, nullptr));
    EXPECT_EQ(bytesOf(picture, rgba8Format), wooden);
    state.texture.fill(Qt::red);
    FrameOptions wider = o;
    wider.classic.width = 60;
    picture = planeOf(rgba8Format, w, h, start);
    ASSERT_TRUE(PostFrameMakeResult(state, &library, wider, picture.rect(), picture, picture, nullptr));
    EXPECT_EQ(bytesOf(picture, rgba8Format, IRect(0, 0, 1, 1)), (std::vector<uint8_t>{255, 0, 0, 255}));

    FrameOptions tooWide = o;
    tooWide.classic.width = 300; // beyond the panel's range: an inset of three quarters
    tooWide.classic.scaleImage = true;
    PixelPlane square = planeOf(rgba8Format, 40, 40, noiseBytes(40 * 40 * 4, 1));
    EXPECT_FALSE(PostFrameMakeResult(state, &library, tooWide, square.rect(), square, square, nullptr));
    EXPECT_TRUE(state.failure.contains(QStringLiteral("cannot be scaled into the frame"))) << state.failure.toStdString();
}

// The depth a frame covers along the picture's edges, read off the frame
// each kind draws: the rows from the bottom edge up, and the columns from
// the right edge in, that are opaque at some place along the middle third
// of that edge (away from the corners, where the other sides' bands run).
// The signature is placed past this depth.
TEST(FrameDispatch, EdgeDepthIsWhatTheFrameCovers)
{
    QImage texture(64, 32, QImage::Format_ARGB32);
    texture.fill(QColor(120, 80, 40));
    const auto coveredDepth = [](const PixelPlane& frame) {
        const int w = frame.width(), h = frame.height();
        const std::vector<uint8_t> px = bytesOf(frame, rgba8Format);
        const auto opaque = [&](int x, int y) { return px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] == 255; };
        int bottom = 0, right = 0;
        for (int x = w / 3; x < 2 * w / 3; ++x) {
            int d = 0;
            while (d < h && opaque(x, h - 1 - d))
                ++d;
            bottom = std::max(bottom, d);
        }
        for (int y = h / 3; y < 2 * h / 3; ++y) {
            int d = 0;
            while (d < w && opaque(w - 1 - d, y))
                ++d;
            right = std::max(right, d);
        }
        return std::pair{bottom, right};
    };
    struct Case {
        int type;
        int width; // the band's width option
        bool innerClassic;
        ISize size;
        int depth; // by the frames' own rules
    };
    const Case cases[] = {
        // round(600 x 0.25 x 40 / 100) = 60; round(300 x 0.25 x 40 / 100) = 30.
        {Classic, 40, false, {1000, 600}, 60},
        {Classic, 40, false, {451, 300}, 30},
        {Classic, 100, false, {300, 451}, 75},
        {Objects, 40, false, {451, 300}, 30},
        // The board: round(25 / 100 x 600 / 3) = 50; its inner classic frame
        // of width 40 reaches 60 in.
        {Partout, 25, false, {1000, 600}, 50},
        {Partout, 25, true, {1000, 600}, 60},
        {Partout, 10, false, {451, 300}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.type << " width " << c.width << " " << c.size.w << "x"
                                        << c.size.h);
        FrameOptions o;
        o.enabled = true;
        o.type = c.type;
        o.classic.width = c.width;
        o.pattern.width = c.width;
        o.passePartout.frameWidth = c.width;
        o.passePartout.shearWidth = 0;
        o.passePartout.addClassicFrame = c.innerClassic;
        EXPECT_EQ(frameEdgeDepth(o, c.size), c.depth);
        DataChannel mask;
        PixelPlane frame;
        ASSERT_TRUE(renderFrame(nullptr, o, texture, c.size, mask, frame, nullptr));
        const auto [bottom, right] = coveredDepth(frame);
        EXPECT_EQ(bottom, c.depth);
        EXPECT_EQ(right, c.depth);
    }
    // Off, and the kinds that shade the edges rather than cover them.
    FrameOptions o;
    o.type = Classic;
    EXPECT_EQ(frameEdgeDepth(o, ISize(1000, 600)), 0);
    o.enabled = true;
    for (int type : {int(Strokes), int(Vignette), 7}) {
        o.type = type;
        EXPECT_EQ(frameEdgeDepth(o, ISize(1000, 600)), 0) << type;
    }
    o.type = Classic;
    EXPECT_EQ(frameEdgeDepth(o, ISize(0, 600)), 0);
}

} // namespace FrameDispatchTestFile
