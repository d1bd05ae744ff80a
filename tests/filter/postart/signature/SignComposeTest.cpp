// Placing and blending the signature: the grid and the free placement on
// landscape and portrait pictures checked by where the placed box touches
// the picture's edges, the grid agreeing with the free values the placement
// rule derives from it, the blend's closed forms on one-pixel planes
// (interpolation over opaque targets, normal compositing over translucent
// ones, 8-bit, 16-bit and float), the turn's direction, and every placement
// on pictures from 1x1 up staying inside the target.

#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/postart/PostSignOptions.h"
#include "filter/postart/signature/SignatureRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace SignComposeTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

PostSignOptions optionsAt(int side, int corner, bool image, int fontSize = 30)
{
    PostSignOptions o;
    o.use = true;
    o.useImage = image;
    o.fontSize = fontSize;
    o.placement = {side, corner, 0, 0, 0};
    return o;
}

enum Anchor { Start, End, Centre };

struct GridCase {
    int side, corner;
    Anchor textX, textY;
    int textTurn;
    Anchor pictureX, pictureY;
};

// Where each grid position puts the box, as a painter would name it.
const GridCase kGrid[] = {
    {10, 1, Start, Start, 0, Start, Start},    {10, 2, End, Start, 0, End, Start},
    {10, 3, Centre, Start, 0, Centre, Start},  {20, 1, Start, End, 0, Start, End},
    {20, 2, End, End, 0, End, End},            {20, 3, Centre, End, 0, Centre, End},
    {30, 1, Start, Start, 2, Start, Start},    {30, 2, Start, End, 2, Start, End},
    {30, 3, Start, Centre, 2, Start, Centre},  {40, 1, End, End, 1, End, End},
    {40, 2, End, Start, 1, End, Start},        {40, 3, End, Centre, 1, End, Centre},
    {50, 3, Centre, Centre, 0, Centre, Centre},
};

void expectAnchored(Anchor a, int lo, int hi, int frame, const char* axis)
{
    switch (a) {
    case Start: EXPECT_EQ(lo, 0) << axis; break;
    case End: EXPECT_EQ(hi, frame) << axis; break;
    case Centre: EXPECT_LE(std::abs((lo + hi) - frame), 1) << axis << " " << lo << ".." << hi; break;
    }
}

TEST(SignPlacement, GridPutsTheBoxAgainstItsEdges)
{
    const ISize sign(230, 84); // fontSize 30: L = 10, box 210 x 64
    const int L = 10;
    for (ISize frame : {ISize(1000, 700), ISize(700, 1000)}) {
        for (const GridCase& c : kGrid) {
            for (bool image : {false, true}) {
                SCOPED_TRACE(testing::Message() << frame.w << "x" << frame.h << " J " << c.side + c.corner
                                                << (image ? " picture" : " text"));
                IRect r;
                int turn = -1;
                ASSERT_TRUE(placeSignature(optionsAt(c.side, c.corner, image), frame, sign, r, turn));
                const int wantTurn = image ? 0 : c.textTurn;
                EXPECT_EQ(turn, wantTurn);
                const ISize box = wantTurn ? ISize(64, 210) : ISize(210, 64);
                EXPECT_EQ(r.width(), box.w + 2 * L);
                EXPECT_EQ(r.height(), box.h + 2 * L);
                const IRect placed(r.left + L, r.top + L, r.right - L, r.bottom - L);
                expectAnchored(image ? c.pictureX : c.textX, placed.left, placed.right, frame.w, "x");
                expectAnchored(image ? c.pictureY : c.textY, placed.top, placed.bottom, frame.h, "y");
            }
        }
    }
}

TEST(SignPlacement, PairsOffTheGridAndBadTurnsAreRefused)
{
    IRect r;
    int turn = 0;
    for (auto [side, corner] : {std::pair{50, 1}, {50, 2}, {10, 4}, {60, 1}, {-10, 1}, {20, 7}})
        for (bool image : {false, true})
            EXPECT_FALSE(placeSignature(optionsAt(side, corner, image), ISize(100, 100), ISize(20, 20), r, turn))
                << side << "/" << corner;
    PostSignOptions o = optionsAt(0, 0, false);
    for (int t : {-1, 3, 99}) {
        o.placement.turn = t;
        EXPECT_FALSE(placeSignature(o, ISize(100, 100), ISize(20, 20), r, turn)) << t;
    }
}

TEST(SignPlacement, FreePlacementFormula)
{
    struct {
        int offsetX, offsetY, turn;
        ISize frame, sign;
        int fontSize;
    } const cases[] = {
        {0, 0, 0, {1000, 700}, {230, 84}, 30},    {-100, 100, 0, {1000, 700}, {230, 84}, 30},
        {100, -100, 0, {1000, 700}, {230, 84}, 30}, {110, -110, 0, {1000, 700}, {231, 85}, 30},
        {37, -61, 1, {701, 999}, {230, 84}, 30},  {-13, 7, 2, {3, 5}, {230, 84}, 31},
        {55, 55, 0, {1, 1}, {1, 1}, 4},
    };
    for (const auto& c : cases) {
        PostSignOptions o = optionsAt(0, 2, false, c.fontSize);
        o.placement.offsetX = c.offsetX;
        o.placement.offsetY = c.offsetY;
        o.placement.turn = c.turn;
        IRect r;
        int turn = -1;
        ASSERT_TRUE(placeSignature(o, c.frame, c.sign, r, turn));
        EXPECT_EQ(turn, c.turn);
        const int L = c.fontSize / 3;
        const double w = c.sign.w - 2 * L, h = c.sign.h - 2 * L;
        const double bw = c.turn ? h : w, bh = c.turn ? w : h;
        const double x = (c.offsetX / 100.0) * (c.frame.w - bw) * 0.5 + (c.frame.w * 0.5 - bw * 0.5);
        const double y = (c.offsetY / -100.0) * (c.frame.h - bh) * 0.5 + (c.frame.h * 0.5 - bh * 0.5);
        EXPECT_EQ(r.left + L, int(std::floor(x + 0.5))) << c.offsetX;
        EXPECT_EQ(r.top + L, int(std::floor(y + 0.5))) << c.offsetY;
        EXPECT_EQ(r.width(), int(bw) + 2 * L);
        EXPECT_EQ(r.height(), int(bh) + 2 * L);
    }
    // Edges: -100 against the left, 100 against the right, 100 at the top.
    PostSignOptions o = optionsAt(0, 0, false, 30);
    IRect r;
    int turn;
    o.placement.offsetX = -100;
    o.placement.offsetY = 100;
    ASSERT_TRUE(placeSignature(o, ISize(500, 400), ISize(100, 50), r, turn));
    EXPECT_EQ(r.left + 10, 0);
    EXPECT_EQ(r.top + 10, 0);
    o.placement.offsetX = 100;
    o.placement.offsetY = -100;
    ASSERT_TRUE(placeSignature(o, ISize(500, 400), ISize(100, 50), r, turn));
    EXPECT_EQ(r.right - 10, 500);
    EXPECT_EQ(r.bottom - 10, 400);
}

// Inside a frame the edges the signature goes against are the frame's inner
// edges: a 200 x 100 picture with a 20-pixel frame leaves 160 x 60 at
// (20, 20). The box of a 60 x 30 plane at fontSize 30 is 40 x 10 (L = 10).
// An inset along one axis only moves the signature along that axis.
TEST(SignPlacement, AnEdgeInsetPlacesInsideTheFrame)
{
    struct {
        int side, corner, offsetX, offsetY;
        IPoint inset;
        IRect want;
    } const cases[] = {
        {20, 2, 0, 0, {20, 20}, {130, 60, 190, 90}},     // bottom right: box at (140, 70)
        {10, 1, 0, 0, {20, 20}, {10, 10, 70, 40}},       // top left: box at (20, 20)
        {20, 3, 0, 0, {20, 20}, {70, 60, 130, 90}},      // bottom centre: (160 - 40) / 2 + 20 = 80
        {0, 0, 100, -100, {20, 20}, {130, 60, 190, 90}}, // free, against the bottom right
        {0, 0, -100, 100, {20, 20}, {10, 10, 70, 40}},   // free, against the top left
        {20, 2, 0, 0, {0, 20}, {150, 60, 210, 90}},      // the bottom edge alone
        {20, 2, 0, 0, {20, 0}, {130, 80, 190, 110}},     // the right edge alone
        {20, 2, 0, 0, {0, 0}, {150, 80, 210, 110}},      // no frame: against the picture's edges
        {20, 2, 0, 0, {100, 50}, {150, 80, 210, 110}},   // a frame that would leave no picture counts as none
        {20, 2, 0, 0, {20, 50}, {130, 80, 190, 110}},    // ... along the axis where it would
        {20, 2, 0, 0, {-5, -5}, {150, 80, 210, 110}},
    };
    for (const auto& c : cases) {
        PostSignOptions o = optionsAt(c.side, c.corner, false, 30);
        o.placement.offsetX = c.offsetX;
        o.placement.offsetY = c.offsetY;
        IRect r;
        int turn = -1;
        ASSERT_TRUE(placeSignature(o, ISize(200, 100), ISize(60, 30), r, turn, c.inset));
        EXPECT_EQ(turn, 0);
        EXPECT_EQ(r, c.want) << c.side << "/" << c.corner << " inset " << c.inset.x << "," << c.inset.y << ": "
                             << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(SignPlacement, FreeValuesFromTheGridPutTheTextWhereTheGridDoes)
{
    for (ISize frame : {ISize(1000, 700), ISize(700, 1000), ISize(999, 701)})
        for (const GridCase& c : kGrid) {
            PostSignOptions grid = optionsAt(c.side, c.corner, false);
            PostSignOptions free = grid;
            updateSignPlacement(free.placement);
            free.placement.corner = 0;
            IRect a, b;
            int ta = -1, tb = -2;
            ASSERT_TRUE(placeSignature(grid, frame, ISize(231, 85), a, ta));
            ASSERT_TRUE(placeSignature(free, frame, ISize(231, 85), b, tb));
            EXPECT_EQ(ta, tb) << c.side + c.corner;
            // Centred grid positions halve by truncation, free ones round.
            EXPECT_LE(std::abs(a.left - b.left), 1) << c.side + c.corner;
            EXPECT_LE(std::abs(a.top - b.top), 1) << c.side + c.corner;
            EXPECT_EQ(a.size(), b.size());
        }
}

// A one-pixel signature (fontSize 2: no margin) over a one-pixel target.
struct BlendCase {
    int type;
    double x1, a1; // target colour and alpha (a1 < 0: no alpha channel)
    double x2, a2; // signature colour and alpha
    int opacity;
};

void putValue(DataChannel& ch, double v)
{
    switch (ch.elementType()) {
    case ElementType::UInt8: {
        const uint8_t b = uint8_t(std::lround(v * 255));
        ch.fillRect(ch.rect(), &b);
        break;
    }
    case ElementType::UInt16: {
        const uint16_t s = uint16_t(std::lround(v * 65535));
        ch.fillRect(ch.rect(), &s);
        break;
    }
    default: {
        const float f = float(v);
        ch.fillRect(ch.rect(), &f);
    }
    }
}

double getValue(const PixelPlane& plane, int id, int x = 0, int y = 0)
{
    const DataChannel& ch = *plane.channel(id);
    DataChannel::TileReadOnly t(&ch, ch.tileNumber(x >> 6, y >> 6));
    const size_t i = size_t(y & 63) * 64 + size_t(x & 63);
    switch (ch.elementType()) {
    case ElementType::UInt8: return static_cast<const uint8_t*>(t.data())[i] / 255.0;
    case ElementType::UInt16: return static_cast<const uint16_t*>(t.data())[i] / 65535.0;
    default: return static_cast<const float*>(t.data())[i];
    }
}

TEST(SignCompose, BlendClosedFormsOnOnePixel)
{
    const BlendCase cases[] = {
        {ElementType::UInt8, 0.2, -1, 0.8, 1.0, 100}, {ElementType::UInt8, 0.2, -1, 0.8, 0.5, 100},
        {ElementType::UInt8, 0.9, 1.0, 0.1, 0.6, 50}, {ElementType::UInt8, 0.3, 0.4, 0.9, 0.5, 100},
        {ElementType::UInt8, 0.3, 0.0, 0.9, 0.5, 75}, {ElementType::UInt16, 0.2, -1, 0.8, 0.25, 100},
        {ElementType::UInt16, 0.7, 0.3, 0.1, 0.9, 40}, {ElementType::Float, 0.25, -1, 0.75, 0.5, 100},
        {ElementType::Float, 0.5, 0.5, 1.0, 0.5, 100}, {ElementType::Float, 0.5, 0.5, 1.0, 0.5, 0},
        {ElementType::Float, 0.1, 1.0, 0.6, 1.0, 99},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " x1 " << c.x1 << " a1 " << c.a1 << " x2 " << c.x2
                                        << " a2 " << c.a2 << " opacity " << c.opacity);
        const bool hasAlpha = c.a1 >= 0;
        PixelPlane target(ChannelSet(hasAlpha ? 0x201Cu : 0x1Cu), c.type, ISize(1, 1));
        PixelPlane sign(ChannelSet(0x201Cu), c.type, ISize(1, 1));
        for (int id : {2, 3, 4}) {
            putValue(*target.channelForWrite(id), c.x1);
            putValue(*sign.channelForWrite(id), c.x2);
        }
        if (hasAlpha)
            putValue(*target.channelForWrite(13), c.a1);
        putValue(*sign.channelForWrite(13), c.a2);
        // Read the stored values back so the oracle sees what was quantised.
        const double x1 = getValue(target, 2), x2 = getValue(sign, 2), a2 = getValue(sign, 13);
        const double a1 = hasAlpha ? getValue(target, 13) : 1.0;

        PostSignOptions o = optionsAt(0, 0, false, 2);
        o.opacity = c.opacity;
        ASSERT_TRUE(composeSignature(o, IPoint(0, 0), IPoint(1, 1), ISize(1, 1), sign, target, nullptr));

        const double op = c.opacity >= 1 && c.opacity <= 99 ? c.opacity / 100.0 : 1.0;
        const double tol = c.type == ElementType::UInt8 ? 1.0 / 255 : c.type == ElementType::UInt16 ? 1e-4 : 1e-5;
        if (!hasAlpha || a1 == 1.0) {
            const double want = x1 + (x2 - x1) * a2 * op;
            EXPECT_NEAR(getValue(target, 3), want, tol);
            if (hasAlpha) {
                EXPECT_EQ(getValue(target, 13), 1.0) << "an opaque target stays opaque";
            }
        } else {
            const double a2p = a2 * op;
            const double a = a1 + a2p - a1 * a2p;
            const double want = a == 0 ? x1 : (x2 * a2p + x1 * a1 * (1 - a2p)) / a;
            EXPECT_NEAR(getValue(target, 4), want, tol);
            EXPECT_NEAR(getValue(target, 13), a, tol) << "alpha becomes the union";
        }
    }
}

// A signature plane of BGRA bytes from a function of the pixel.
template <class F>
PixelPlane signOf(int w, int h, F pixel)
{
    PixelPlane plane(PixelFormat::BGRA8(), ISize(w, h));
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixel(x, y, &bytes[(size_t(y) * size_t(w) + size_t(x)) * 4]);
    setData(plane, plane.rect(), bytes.data(), unsigned(w * 4), PixelFormat::BGRA8());
    return plane;
}

PixelPlane grayTarget(int w, int h)
{
    PixelPlane t(PixelFormat::BGRA8(), ISize(w, h));
    const uint8_t grey[4] = {100, 100, 100, 255};
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = grey[i % 4];
    setData(t, t.rect(), bytes.data(), unsigned(w * 4), PixelFormat::BGRA8());
    return t;
}

TEST(SignCompose, TextOnTheSidesReadsAlongThem)
{
    // 20 x 8 opaque black signature with a red top-left pixel (the start of
    // the text), no margin (fontSize 2).
    const PixelPlane sign = signOf(20, 8, [](int x, int y, uint8_t* p) {
        const bool mark = x == 0 && y == 0;
        p[0] = 0;
        p[1] = 0;
        p[2] = mark ? 255 : 0;
        p[3] = 255;
    });
    struct {
        int side, corner;
        int markX, markY; // where the start of the text lands on a 100 x 60 picture
    } const cases[] = {
        {30, 1, 7, 0},   // left side, clockwise: reads downward from the top
        {30, 2, 7, 40},  // ... from the bottom end
        {40, 1, 92, 59}, // right side, counter-clockwise: reads upward from the bottom
        {40, 2, 92, 19}, // ... from the top end
        {20, 1, 0, 52},  // bottom left, upright
    };
    for (const auto& c : cases) {
        PixelPlane target = grayTarget(100, 60);
        ASSERT_TRUE(composeSignature(optionsAt(c.side, c.corner, false, 2), IPoint(0, 0), IPoint(100, 60),
                                     ISize(100, 60), sign, target, nullptr));
        EXPECT_EQ(getValue(target, 2, c.markX, c.markY), 1.0) << c.side + c.corner;
    }
}

TEST(SignCompose, NothingOutsideTheAreaAndAreaTargets)
{
    const PixelPlane sign = signOf(10, 10, [](int, int, uint8_t* p) {
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
    });
    // Bottom right of a 200 x 100 picture, but only the top-left quarter is processed.
    PixelPlane target = grayTarget(200, 100);
    ASSERT_TRUE(composeSignature(optionsAt(20, 2, false, 2), IPoint(0, 0), IPoint(100, 50), ISize(200, 100), sign,
                                 target, nullptr));
    EXPECT_EQ(getValue(target, 2, 195, 95), 100 / 255.0) << "outside the area: untouched";

    // A target holding only the area 150..200 x 50..100: its (0, 0) is (150, 50).
    PixelPlane part = grayTarget(50, 50);
    ASSERT_TRUE(composeSignature(optionsAt(20, 2, false, 2), IPoint(150, 50), IPoint(200, 100), ISize(200, 100), sign,
                                 part, nullptr));
    EXPECT_EQ(getValue(part, 2, 45, 45), 0.0);
    EXPECT_EQ(getValue(part, 2, 39, 39), 100 / 255.0);
}

TEST(SignCompose, EveryPlacementStaysInsideSmallPictures)
{
    const PixelPlane sign = signOf(40, 20, [](int x, int y, uint8_t* p) {
        p[0] = uint8_t(x * 6);
        p[1] = uint8_t(y * 12);
        p[2] = 200;
        p[3] = uint8_t(100 + x);
    });
    std::vector<std::pair<int, int>> placements;
    for (int side : {10, 20, 30, 40, 50})
        for (int corner : {1, 2, 3})
            placements.push_back({side, corner});
    for (ISize frame : {ISize(1, 1), ISize(1, 7), ISize(7, 1), ISize(3, 3), ISize(65, 1), ISize(1, 130)}) {
        for (auto [side, corner] : placements)
            for (bool image : {false, true}) {
                PixelPlane target = grayTarget(frame.w, frame.h);
                const bool ok = composeSignature(optionsAt(side, corner, image, 12), IPoint(0, 0),
                                                 IPoint(frame.w, frame.h), frame, sign, target, nullptr);
                EXPECT_EQ(ok, side != 50 || corner == 3) << frame.w << "x" << frame.h << " " << side + corner;
                EXPECT_EQ(target.size(), frame);
            }
        for (int offset : {-110, -100, 0, 100, 110})
            for (int turn : {0, 1, 2}) {
                PostSignOptions o = optionsAt(0, 0, false, 12);
                o.placement = {0, 0, offset, -offset, turn};
                PixelPlane target = grayTarget(frame.w, frame.h);
                EXPECT_TRUE(composeSignature(o, IPoint(0, 0), IPoint(frame.w, frame.h), frame, sign, target, nullptr));
            }
    }
}

TEST(SignCompose, UnsupportedTargetAlphaFailsBeforeTouchingIt)
{
    const PixelPlane sign = signOf(4, 4, [](int, int, uint8_t* p) {
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
    });
    PixelPlane target(ChannelSet(0x1Cu), ElementType::UInt8, ISize(4, 4));
    putValue(*target.channelForWrite(2), 0.5);
    target.addChannel(13, ElementType::Double);
    EXPECT_FALSE(composeSignature(optionsAt(0, 0, false, 2), IPoint(0, 0), IPoint(4, 4), ISize(4, 4), sign, target,
                                  nullptr));
    EXPECT_EQ(getValue(target, 2), 128 / 255.0);
}

TEST(SignCompose, CancelledRunReportsFailure)
{
    const PixelPlane sign = signOf(4, 4, [](int, int, uint8_t* p) {
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
    });
    PixelPlane target = grayTarget(4, 4);
    ProgressData progress;
    progress.setCanceled(true);
    EXPECT_FALSE(composeSignature(optionsAt(0, 0, false, 2), IPoint(0, 0), IPoint(4, 4), ISize(4, 4), sign, target,
                                  &progress));
}

} // namespace

} // namespace SignComposeTestFile
