// The pattern frame: the random slot choice against the frame generator's
// known draws, right-angle turns against Qt's own exact turns, the 45-degree
// turn's direction and alpha weighting, and whole frames checked by what a
// framer would look at: how many objects, in which order round the picture,
// all inside the band, none overlapping, flips and brightness.

#include "filter/frames/PatternFrame.h"

#include "filter/frames/FrameOptions.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

#include "tests/filter/frames/FrameFixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PatternFrameTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

using Pelor::Test::bgraOf;
using Pelor::Test::clockwiseColours;
using Pelor::Test::solidImage;

// An object whose top half is red and bottom half blue, left column green.
QImage marked(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x == 0 ? qRgb(0, 255, 0) : y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return img;
}

TEST(PatternSlots, ChoiceOfLibraryFiles)
{
    // The generator seeded with 0 + 7 draws 61, then 17422.
    EXPECT_EQ(patternSlots(1, 100, 0), std::vector<int>{61});
    EXPECT_EQ(patternSlots(2, 100, 0), (std::vector<int>{61, 22}));
    for (int seed : {0, 1, 77, 9999}) {
        const auto few = patternSlots(5, 9, seed);
        ASSERT_EQ(few.size(), 5u);
        EXPECT_EQ(std::set<int>(few.begin(), few.end()).size(), 5u) << "distinct files while they suffice";
        for (int f : few)
            EXPECT_TRUE(f >= 0 && f < 9);
        EXPECT_EQ(few, patternSlots(5, 9, seed)) << "the same seed picks the same files";
        EXPECT_EQ(patternSlots(7, 2, seed), (std::vector<int>{0, 1, 0, 1, 0, 1, 0}));
        for (const auto& [count, files] : {std::pair{11, 4}, std::pair{20, 19}, std::pair{3, 3}, std::pair{5, 1}}) {
            const auto many = patternSlots(count, files, seed);
            ASSERT_EQ(int(many.size()), count);
            std::set<int> used(many.begin(), many.end());
            EXPECT_EQ(int(used.size()), files) << "every file shows at least once";
            EXPECT_TRUE(*used.begin() == 0 && *used.rbegin() == files - 1);
        }
    }
    EXPECT_TRUE(patternSlots(0, 5, 0).empty());
    EXPECT_TRUE(patternSlots(5, 0, 0).empty());
}

// Right angles are exact copies: compared with Qt's own exact turn (a
// negative angle in Qt's transform turns counter-clockwise on screen),
// centred in the canvas.
TEST(RenderRotated, RightAnglesMatchQtTurns)
{
    QImage source(7, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            source.setPixel(x, y, qRgba(x * 30, y * 60, 100, 255 - x - y));
    const int S = 11;
    for (int angle : {0, 90, 180, 270}) {
        QImage canvas(S, S, QImage::Format_ARGB32);
        PixelPlane square(PixelFormat::BGRA8(), ISize(S, S));
        renderRotated(source, canvas, square, angle, nullptr);
        const QImage turned = source.transformed(QTransform().rotate(-angle)).convertToFormat(QImage::Format_ARGB32);
        const int x0 = S / 2 - turned.width() / 2, y0 = S / 2 - turned.height() / 2;
        const auto px = bgraOf(square);
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x) {
                const bool inside = x >= x0 && y >= y0 && x < x0 + turned.width() && y < y0 + turned.height();
                const QRgb expected = inside ? turned.pixel(x - x0, y - y0) : 0;
                const uint8_t* p = &px[4 * (size_t(y) * S + size_t(x))];
                ASSERT_EQ(qRgba(p[2], p[1], p[0], p[3]), expected) << angle << " at " << x << "," << y;
                ASSERT_EQ(canvas.pixel(x, y), expected);
            }
    }
}

// At 45 degrees a uniform opaque square keeps its colour exactly, covers
// about its own area, and its top (red) turns towards the upper left.
TEST(RenderRotated, FortyFiveDegreesTurnCounterClockwise)
{
    const int w = 20, h = 20, S = 31;
    QImage canvas(S, S, QImage::Format_ARGB32);
    PixelPlane square(PixelFormat::BGRA8(), ISize(S, S));
    renderRotated(solidImage(w, h, qRgba(10, 200, 30, 255)), canvas, square, 45, nullptr);
    int covered = 0;
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const QRgb p = canvas.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            ++covered;
            ASSERT_EQ(qRgb(qRed(p), qGreen(p), qBlue(p)), qRgb(10, 200, 30)) << x << "," << y;
        }
    EXPECT_NEAR(covered, w * h, 2 * (w + h));

    renderRotated(marked(w, h), canvas, square, 45, nullptr);
    double rx = 0, ry = 0, bx = 0, by = 0;
    int reds = 0, blues = 0;
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const QRgb p = canvas.pixel(x, y);
            if (qAlpha(p) < 128)
                continue;
            if (qRed(p) > 200) {
                rx += x, ry += y, ++reds;
            } else if (qBlue(p) > 200) {
                bx += x, by += y, ++blues;
            }
        }
    ASSERT_GT(reds, 0);
    ASSERT_GT(blues, 0);
    EXPECT_LT(rx / reds, bx / blues) << "the top turns left";
    EXPECT_LT(ry / reds, by / blues) << "and stays up";
    const auto px = bgraOf(square);
    EXPECT_EQ(px[4 * (size_t(S / 2) * S + S / 2) + 3], canvas.pixel(S / 2, S / 2) >> 24) << "the plane holds the canvas";
}

// Connected opaque blobs of the frame plane, with the colour at the pixel
// where each was found and its area.
struct Blob {
    int x, y;
    QRgb colour;
    int area;
};

std::vector<Blob> blobsOf(const std::vector<uint8_t>& px, int W, int H)
{
    std::vector<int> label(size_t(W) * size_t(H), -1);
    std::vector<Blob> blobs;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            if (px[4 * i + 3] == 0 || label[i] >= 0)
                continue;
            Blob b{x, y, qRgb(px[4 * i + 2], px[4 * i + 1], px[4 * i]), 0};
            std::vector<size_t> stack{i};
            label[i] = int(blobs.size());
            while (!stack.empty()) {
                const size_t j = stack.back();
                stack.pop_back();
                ++b.area;
                const int jx = int(j % size_t(W)), jy = int(j / size_t(W));
                const int nx[4] = {jx - 1, jx + 1, jx, jx}, ny[4] = {jy, jy, jy - 1, jy + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H)
                        continue;
                    const size_t n = size_t(ny[k]) * size_t(W) + size_t(nx[k]);
                    if (px[4 * n + 3] != 0 && label[n] < 0) {
                        label[n] = int(blobs.size());
                        stack.push_back(n);
                    }
                }
            }
            blobs.push_back(b);
        }
    return blobs;
}

// Small discs on a large picture: each place shows one whole object, none
// overlap, and all lie within the band.
TEST(PatternFrame, ObjectsAlongTheEdges)
{
    QImage disc(40, 40, QImage::Format_ARGB32);
    disc.fill(0);
    {
        QPainter p(&disc);
        p.setBrush(QColor(200, 50, 20));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(8, 8, 24, 24));
    }
    struct Case {
        int W, H, width;
        bool tumble;
        int expectedObjects;
    } cases[] = {
        // P = 40: 10 per horizontal edge, 6 per vertical edge (cells of 40).
        {440, 280, 57, false, 4 + 2 * 9 + 2 * 5},
        {440, 280, 57, true, 4 + 2 * 9 + 2 * 5},
        // P = 18 on 90 x 70: three objects between the corners across, one down.
        {90, 70, 100, false, 4 + 2 * 3 + 2 * 1},
    };
    for (const Case& c : cases) {
        PatternFrameOptions o;
        o.width = c.width;
        o.tumble = c.tumble;
        o.tumbleCorners = false;
        PixelPlane frame;
        ASSERT_TRUE(makePatternFrameFromObjects(o, {disc}, false, ISize(c.W, c.H), frame, nullptr));
        const auto px = bgraOf(frame);
        const auto blobs = blobsOf(px, c.W, c.H);
        EXPECT_EQ(int(blobs.size()), c.expectedObjects) << c.W << "x" << c.H;
        const int P = int(std::round(std::min(c.W, c.H) * 0.25 * c.width / 100.0));
        const int discArea = blobs.empty() ? 0 : blobs.front().area;
        for (const Blob& b : blobs)
            EXPECT_NEAR(b.area, discArea, discArea / 10 + 4) << "an object cut or overlapped at " << b.x << "," << b.y;
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x)
                if (px[4 * (size_t(y) * size_t(c.W) + size_t(x)) + 3] != 0) {
                    ASSERT_LT(std::min({x, y, c.W - 1 - x, c.H - 1 - y}), P) << "outside the band at " << x << "," << y;
                }
    }
}

// In the random mode the places run clockwise from the top-left corner and
// show the objects in turn.
TEST(PatternFrame, RandomModeRunsClockwise)
{
    const QRgb colours[3] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    std::vector<QImage> objects;
    for (QRgb c : colours) {
        QImage dot(20, 20, QImage::Format_ARGB32);
        dot.fill(0);
        for (int y = 5; y < 15; ++y)
            for (int x = 5; x < 15; ++x)
                dot.setPixel(x, y, c);
        objects.push_back(dot);
    }
    PatternFrameOptions o;
    o.width = 40; // P = 20 on 200 x 200
    const int W = 200, H = 200;
    PixelPlane frame;
    ASSERT_TRUE(makePatternFrameFromObjects(o, objects, true, ISize(W, H), frame, nullptr));
    // Walk the middle line of the band clockwise and note each new colour.
    const std::vector<QRgb> seen = clockwiseColours(frame, 10);
    ASSERT_GE(seen.size(), 12u);
    for (size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i], colours[i % 3]) << "place " << i;
}

TEST(PatternFrame, FlipsAndBrightness)
{
    PatternFrameOptions o;
    o.tumble = false;
    o.width = 100; // P = 50 on 200 x 200, the object's own height
    // Left half red, right half blue; flipped left-right the top-left object
    // shows blue on its left.
    QImage halves(50, 50, QImage::Format_ARGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            halves.setPixel(x, y, x < 25 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    for (bool flip : {false, true}) {
        o.flipHorizontal = flip;
        PixelPlane frame;
        ASSERT_TRUE(makePatternFrameFromObjects(o, {halves}, false, ISize(200, 200), frame, nullptr));
        const auto px = bgraOf(frame);
        const uint8_t* left = &px[4 * (size_t(25) * 200 + 5)];
        EXPECT_EQ(left[2], flip ? 0 : 255) << "flip " << flip;
        EXPECT_EQ(left[0], flip ? 255 : 0);
    }
    o.flipHorizontal = false;
    struct Case {
        int value, brightness, expected;
    } cases[] = {{64, 100, 128}, {191, -100, 127}, {64, 0, 64}, {64, 50, 96}};
    for (const Case& c : cases) {
        o.brightness = c.brightness;
        PixelPlane frame;
        ASSERT_TRUE(makePatternFrameFromObjects(o, {solidImage(50, 50, qRgba(c.value, c.value, c.value, 255))}, false,
                                                ISize(200, 200), frame, nullptr));
        const auto px = bgraOf(frame);
        EXPECT_EQ(px[4 * (size_t(25) * 200 + 25)], c.expected) << c.value << " at " << c.brightness;
    }
}

TEST(PatternFrame, EdgeCasesAndFailures)
{
    PatternFrameOptions o;
    PixelPlane frame;
    EXPECT_FALSE(makePatternFrameFromObjects(o, {QImage()}, false, ISize(100, 100), frame, nullptr));
    EXPECT_FALSE(makePatternFrameFromObjects(o, {}, false, ISize(100, 100), frame, nullptr));
    EXPECT_FALSE(makePatternFrameFromObjects(o, {solidImage(4, 4, 0xFFFFFFFF)}, false, ISize(0, 100), frame, nullptr));
    o.width = 1; // P rounds to 0
    ASSERT_TRUE(makePatternFrameFromObjects(o, {solidImage(4, 4, 0xFFFFFFFF)}, false, ISize(100, 100), frame, nullptr));
    EXPECT_EQ(bgraOf(frame), std::vector<uint8_t>(100 * 100 * 4, 0));

    // Tiny and thin pictures, a sliver of an object, and both modes.
    o.width = 100;
    const QImage sliver = solidImage(1, 300, 0xFF336699);
    for (const ISize& s : {ISize(1, 1), ISize(1, 40), ISize(40, 1), ISize(4, 4), ISize(7, 300)})
        for (bool random : {false, true})
            for (bool tumble : {false, true}) {
                o.tumble = tumble;
                EXPECT_TRUE(makePatternFrameFromObjects(o, {sliver, solidImage(9, 3, 0xFF000000)}, random, s, frame,
                                                        nullptr))
                    << s.w << "x" << s.h;
                EXPECT_EQ(frame.size(), s);
            }

    ProgressData cancelled;
    cancelled.setCanceled(true);
    EXPECT_FALSE(makePatternFrameFromObjects(o, {solidImage(4, 4, 0xFFFFFFFF)}, false, ISize(100, 100), frame, &cancelled));
    ProgressData running;
    EXPECT_TRUE(makePatternFrameFromObjects(o, {solidImage(4, 4, 0xFFFFFFFF)}, false, ISize(100, 100), frame, &running));
}

} // namespace

} // namespace PatternFrameTestFile
