// The passe-partout frame: its sizes against values worked out by hand from
// the definitions (board width, window, corner sizes and radii, bevel width,
// shadow offset); the board, window and half-transparent ring; the corner
// cuts against their geometric descriptions (a pixel's distance to the
// corner along the diagonal, the notch square) and the symmetry of rounded
// corners; the "Inside" shadow falling away from the light, also when the
// shifted board leaves the picture; the "Outside" bevel lit from the light's
// side and reduced to the board colour without shading; tiny pictures,
// foreign frame planes and cancellation.

#include "filter/frames/FrameOptions.h"
#include "filter/frames/PassePartout.h"
#include "filter/frames/PassePartoutGeometry.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <cmath>
#include <cstdint>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PassePartoutTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

const PixelFormat kBGRA({4, 3, 2, 13}, ElementType::UInt8);

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> bgra;
    const uint8_t* at(int x, int y) const { return bgra.data() + (size_t(y) * w + x) * 4; }
    int alpha(int x, int y) const { return at(x, y)[3]; }
    double luminance(const IRect& r) const
    {
        double s = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                s += at(x, y)[0] + at(x, y)[1] + at(x, y)[2];
        return s / double(r.area());
    }
};

Pixels pixelsOf(const PixelPlane& p)
{
    Pixels px;
    px.w = p.width(), px.h = p.height();
    px.bgra.resize(size_t(px.w) * px.h * 4);
    getData(p, p.rect(), px.bgra.data(), unsigned(px.w * 4), kBGRA);
    return px;
}

bool isBgra8(const PixelPlane& p)
{
    return p.channelCount() == 4 && p.presentChannels(ChannelSet(0x201C)) == ChannelSet(0x201C) &&
           p.commonType() == ElementType::UInt8;
}

PassePartoutOptions plainOptions()
{
    PassePartoutOptions o;
    o.frameColor = QColor(200, 190, 170);
    o.shearWidth = 0;
    o.cornerSize = 0;
    return o;
}

struct GeometryCase {
    int w, h, frameWidth, shearWidth, cornerSize;
    bool rounded, fully;
    int K, c, rx, ry, o, t, Q, Sh, U;
};

// Worked by hand, m = min(W, H):
//  1000x600, 25%: K = round(0.25 * 600 / 3) = 50; c = round(500 / 2 * 0.10) = 25;
//    b = round(900 / 2 * 0.10) = 45 <= 250: rx = ry = 45; Q = int(49 * 0.25 + 0.5) = 12;
//    Sh = round(0.25 * 600 / 3) = 50.
//  400x1000, 25%, corners 50% rounded: K = round(33.33) = 33; b = round(934 / 2 * 0.5) = 234
//    > c' = int(334 / 2) = 167, so rx = 167 across the narrow width, ry = 234.
//  300x200, 1%: K = round(0.67) = 1, raised to 2; Q = int(1 * 0.4 + 0.5) = 0, raised to 1.
//  500x500, 30%, shear 150 (beyond the range, taken as 100), notch 30%: K = 50,
//    S = 3: c = round(400 / 3 * 0.3) = 40; Q = int(49 + 0.5) = 49 = K - 1; Sh = 50.
const GeometryCase kGeometry[] = {
    {1000, 600, 25, 25, 10, false, false, 50, 25, 45, 45, 25, 25, 12, 50, 50},
    {400, 1000, 25, 25, 50, true, false, 33, 84, 167, 234, 167, 234, 8, 33, 33},
    {300, 200, 1, 40, 0, false, false, 2, 0, 0, 0, 0, 0, 1, 27, 27},
    {500, 500, 30, 150, 30, false, true, 50, 40, 40, 40, 40, 40, 49, 167, 167},
};

TEST(PassePartoutGeometry, SizesFromTheDefinitions)
{
    for (const GeometryCase& c : kGeometry) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        PassePartoutOptions o;
        o.frameWidth = c.frameWidth;
        o.shearWidth = c.shearWidth;
        o.cornerSize = c.cornerSize;
        o.cornerRounded = c.rounded;
        o.cornerFully = c.fully;
        const PassePartoutGeometry g = passePartoutGeometry(o, ISize{c.w, c.h});
        EXPECT_EQ(g.boardWidth, c.K);
        EXPECT_EQ(g.window, (IRect{c.K, c.K, c.w - c.K, c.h - c.K}));
        EXPECT_EQ(g.cornerSize, c.c);
        EXPECT_EQ(g.radiusX, c.rx);
        EXPECT_EQ(g.radiusY, c.ry);
        EXPECT_EQ(g.cornerX, c.o);
        EXPECT_EQ(g.cornerY, c.t);
        EXPECT_EQ(g.bevelWidth, c.Q);
        EXPECT_EQ(g.shadowShift, c.Sh);
        EXPECT_EQ(g.shadowOffset, c.U);
    }
    // The default light (azimuth -30, elevation 45).
    const PassePartoutGeometry g = passePartoutGeometry(PassePartoutOptions(), ISize{100, 100});
    EXPECT_NEAR(g.lightX, -0.35355, 1e-5);
    EXPECT_NEAR(g.lightY, -0.61237, 1e-5);
}

TEST(PassePartout, BoardWindowAndRing)
{
    PixelPlane frame;
    ASSERT_TRUE(makePassePartout(plainOptions(), ISize{150, 100}, frame, nullptr));
    ASSERT_EQ(frame.size(), (ISize{150, 100}));
    EXPECT_TRUE(isBgra8(frame));
    const Pixels p = pixelsOf(frame);
    // K = round(0.25 * 100 / 3) = 8: window (8, 8)-(142, 92).
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x) {
            const bool inWindow = x >= 8 && x < 142 && y >= 8 && y < 92;
            const bool ring = inWindow && (x == 8 || x == 141 || y == 8 || y == 91);
            ASSERT_EQ(p.alpha(x, y), !inWindow ? 255 : ring ? 127 : 0) << x << "," << y;
            if (!inWindow) {
                ASSERT_EQ(p.at(x, y)[2], 200);
                ASSERT_EQ(p.at(x, y)[1], 190);
                ASSERT_EQ(p.at(x, y)[0], 170);
            }
        }
}

// The expected alpha of a window pixel with straight corners of size c,
// from the shapes' descriptions: a diagonal cut keeps the board where the
// pixel's taxicab distance from the window corner is below c - 1, with the
// cut line (distance c - 1) half transparent; a notch keeps the whole c x c
// square, its inner row and column half transparent.
int straightCorner(int x, int y, const IRect& w, int c, bool notch, int ringOrZero)
{
    const int dx = std::min(x - w.left, w.right - 1 - x), dy = std::min(y - w.top, w.bottom - 1 - y);
    if (dx >= c || dy >= c)
        return ringOrZero;
    if (notch)
        return dx == c - 1 || dy == c - 1 ? 127 : 255;
    const int d = dx + dy;
    return d < c - 1 ? 255 : d == c - 1 ? 127 : ringOrZero;
}

TEST(PassePartout, StraightCornersFollowTheirShapes)
{
    for (bool notch : {false, true}) {
        SCOPED_TRACE(notch ? "notch" : "diagonal");
        PassePartoutOptions o = plainOptions();
        o.cornerSize = 20;
        o.cornerFully = notch;
        PixelPlane frame;
        ASSERT_TRUE(makePassePartout(o, ISize{200, 130}, frame, nullptr));
        const PassePartoutGeometry g = passePartoutGeometry(o, ISize{200, 130});
        const IRect& w = g.window;
        ASSERT_GT(g.cornerSize, 3);
        const Pixels p = pixelsOf(frame);
        for (int y = w.top; y < w.bottom; ++y)
            for (int x = w.left; x < w.right; ++x) {
                const bool ring = x == w.left || x == w.right - 1 || y == w.top || y == w.bottom - 1;
                ASSERT_EQ(p.alpha(x, y), straightCorner(x, y, w, g.cornerSize, notch, ring ? 127 : 0))
                    << x << "," << y;
            }
    }
}

TEST(PassePartout, RoundedCornersAreMirrorImages)
{
    for (bool fully : {false, true}) {
        PassePartoutOptions o = plainOptions();
        o.cornerSize = 40;
        o.cornerRounded = true;
        o.cornerFully = fully;
        PixelPlane frame;
        ASSERT_TRUE(makePassePartout(o, ISize{240, 180}, frame, nullptr));
        const PassePartoutGeometry g = passePartoutGeometry(o, ISize{240, 180});
        const IRect& w = g.window;
        const Pixels p = pixelsOf(frame);
        // The window corner itself is board; the window's centre is open.
        EXPECT_EQ(p.alpha(w.left, w.top), 255);
        EXPECT_EQ(p.alpha((w.left + w.right) / 2, (w.top + w.bottom) / 2), 0);
        int partial = 0;
        for (int y = w.top; y < w.top + g.radiusY; ++y)
            for (int x = w.left; x < w.left + g.radiusX; ++x) {
                const int a = p.alpha(x, y);
                ASSERT_EQ(a, p.alpha(w.right - 1 - (x - w.left), y));
                ASSERT_EQ(a, p.alpha(x, w.bottom - 1 - (y - w.top)));
                ASSERT_EQ(a, p.alpha(w.right - 1 - (x - w.left), w.bottom - 1 - (y - w.top)));
                partial += a > 0 && a < 255 && a != 127;
            }
        EXPECT_GT(partial, 0) << "the curve is anti-aliased";
        // Rounded inwards, the board bulges from the corner: the diagonal
        // point at half the radius is still board; an outward rounding
        // leaves it open.
        const int a = p.alpha(w.left + g.radiusX / 2, w.top + g.radiusY / 2);
        EXPECT_EQ(a, fully ? 255 : 0);
    }
}

TEST(PassePartout, InsideShadowFallsAwayFromTheLight)
{
    PassePartoutOptions o = plainOptions();
    o.shearSlope = 1;
    o.shearWidth = 10; // Sh = round(0.1 * 150 / 3) = 5: blurred
    PixelPlane frame;
    ASSERT_TRUE(makePassePartout(o, ISize{240, 150}, frame, nullptr));
    const PassePartoutGeometry g = passePartoutGeometry(o, ISize{240, 150});
    const IRect& w = g.window;
    const Pixels p = pixelsOf(frame);
    const int mx = (w.left + w.right) / 2, my = (w.top + w.bottom) / 2;
    // Light from the upper left: the shadow lies along the top and left edges.
    EXPECT_GT(p.alpha(mx, w.top + 2), 60);
    EXPECT_GT(p.alpha(w.left + 2, my), 40);
    EXPECT_LT(p.alpha(mx, w.bottom - 3), 10);
    EXPECT_LT(p.alpha(w.right - 3, my), 10);
    EXPECT_EQ(p.alpha(mx, my), 0);
    // The shadow is black and the board keeps its colour.
    EXPECT_EQ(p.at(mx, w.top + 2)[2], 0);
    EXPECT_EQ(p.at(2, 2)[2], 200);
    EXPECT_EQ(p.alpha(2, 2), 255);
}

TEST(PassePartout, InsideShadowWhoseShiftLeavesThePicture)
{
    // A 2-pixel board with a 200-pixel shadow offset: the shifted board
    // starts far outside the picture, which counts as board, so the shadow
    // covers the window from the light's side.
    PassePartoutOptions o = plainOptions();
    o.frameWidth = 1;
    o.shearSlope = 1;
    o.shearWidth = 100;
    PixelPlane frame;
    ASSERT_TRUE(makePassePartout(o, ISize{600, 600}, frame, nullptr));
    const Pixels p = pixelsOf(frame);
    EXPECT_GT(p.alpha(10, 10), 100);
    EXPECT_EQ(p.alpha(580, 580), 0);
}

TEST(PassePartout, OutsideBevelIsLitFromTheLightsSide)
{
    PassePartoutOptions o = plainOptions();
    o.frameColor = QColor(128, 128, 128);
    o.shearColor = QColor(128, 128, 128);
    o.shearWidth = 60;
    o.shadowPlay = 80;
    PixelPlane frame;
    ASSERT_TRUE(makePassePartout(o, ISize{300, 240}, frame, nullptr));
    const PassePartoutGeometry g = passePartoutGeometry(o, ISize{300, 240});
    const IRect& w = g.window;
    const int q = g.bevelWidth;
    ASSERT_GE(q, 4);
    const Pixels p = pixelsOf(frame);
    const int mx = (w.left + w.right) / 2, my = (w.top + w.bottom) / 2;
    // Middle of each band, away from the mitred corners.
    const IRect top{mx - 20, w.top - q + 1, mx + 20, w.top - 1};
    const IRect bottom{mx - 20, w.bottom + 1, mx + 20, w.bottom + q - 1};
    const IRect left{w.left - q + 1, my - 20, w.left - 1, my + 20};
    const IRect right{w.right + 1, my - 20, w.right + q - 1, my + 20};
    // The light comes from the upper left: the bevel's lower and right
    // faces look towards it.
    EXPECT_GT(p.luminance(bottom), p.luminance(top) + 60);
    EXPECT_GT(p.luminance(right), p.luminance(left) + 30);
    // The board beyond the bevel and its alpha stay untouched.
    EXPECT_EQ(p.at(2, 2)[2], 128);
    EXPECT_EQ(p.alpha(mx, w.top - 2), 255);
}

TEST(PassePartout, BevelWithoutShadingKeepsTheBoardColour)
{
    // A bevel colour with alpha 0 takes the board colour, and shadow play 0
    // leaves the shade at the bevel colour: every pixel keeps the board's.
    PassePartoutOptions o = plainOptions();
    o.shearWidth = 50;
    o.shadowPlay = 0;
    o.shearColor = QColor(10, 250, 10, 0);
    o.cornerSize = 25;
    o.cornerRounded = true;
    PixelPlane frame;
    ASSERT_TRUE(makePassePartout(o, ISize{160, 120}, frame, nullptr));
    const Pixels p = pixelsOf(frame);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            if (p.alpha(x, y) > 0) {
                ASSERT_EQ(p.at(x, y)[2], 200) << x << "," << y;
                ASSERT_EQ(p.at(x, y)[1], 190) << x << "," << y;
                ASSERT_EQ(p.at(x, y)[0], 170) << x << "," << y;
            }
}

TEST(PassePartout, TinyPicturesForeignPlanesAndCancel)
{
    PassePartoutOptions o;
    o.cornerSize = 30;
    for (ISize size : {ISize{1, 1}, ISize{1, 40}, ISize{40, 1}, ISize{4, 4}, ISize{5, 5}, ISize{7, 90}}) {
        for (int slope : {0, 1}) {
            o.shearSlope = slope;
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " slope " << slope);
            PixelPlane frame(ChannelSet(0x1C), ElementType::Float, ISize{3, 3});
            ASSERT_TRUE(makePassePartout(o, size, frame, nullptr));
            ASSERT_EQ(frame.size(), size);
            ASSERT_TRUE(isBgra8(frame));
        }
    }
    // A window too small to exist: the board alone.
    PixelPlane frame;
    ASSERT_TRUE(makePassePartout(o, ISize{4, 4}, frame, nullptr));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixelsOf(frame).alpha(x, y), 255);

    ProgressData progress;
    progress.setCanceled(true);
    EXPECT_FALSE(makePassePartout(o, ISize{200, 200}, frame, &progress));
    EXPECT_EQ(progress.stageDepth(), 0);
}

// Regression of the whole frame plane at 96 x 64. Both were rendered over a
// crop of an oil-painted photo and looked at enlarged: a 2-pixel rounded
// bevel darker along the top and left, lighter along the bottom and right,
// following the rounded corners without seams; and a soft shadow along the
// window's top and left edges with diagonally cut corners. The second hash
// changed when the normal blend's uniform-tile shortcuts were made to give
// the per-pixel result: 78 green samples of the shadow band (row 5), one
// level lower, nothing else.
TEST(PassePartout, RegressionAtNinetySixBySixtyFour)
{
    struct Case {
        int slope, shear, corner;
        bool rounded;
        const char* sha1;
    };
    const Case cases[] = {
        {0, 60, 30, true, "dc9c3b55db0b236b1c8c707d9a591290c2517b14"},
        {1, 30, 20, false, "1894a743699ac989568c915056863a5525053815"},
    };
    for (const Case& c : cases) {
        PassePartoutOptions o;
        o.frameColor = QColor(235, 228, 215);
        o.shearSlope = c.slope;
        o.shearWidth = c.shear;
        o.cornerSize = c.corner;
        o.cornerRounded = c.rounded;
        PixelPlane frame;
        ASSERT_TRUE(makePassePartout(o, ISize{96, 64}, frame, nullptr));
        const Pixels p = pixelsOf(frame);
        const QByteArray bytes(reinterpret_cast<const char*>(p.bgra.data()), int(p.bgra.size()));
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString(), c.sha1);
    }
}

} // namespace

} // namespace PassePartoutTestFile
