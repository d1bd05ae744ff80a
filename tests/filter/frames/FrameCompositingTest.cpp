// Frame compositing against double-precision closed forms: the normal blend
// and the alpha union on targets with alpha, the interpolation by the
// frame's alpha on targets without, colour through a mask, alpha cut through
// a mask; placement of source rectangles across tiles and clipping.

#include "filter/frames/FrameCompositing.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace FrameCompositingTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// Bytes of a pixel run blue, green, red, alpha. Channel 13 is the alpha the tests look for, so
// byte 3 of each pixel is its alpha and bytes 0 to 2 are its colours; kBGR keeps the same colour
// order without it.
const PixelFormat kBGRA({4, 3, 2, 13}, ElementType::UInt8);
const PixelFormat kBGR({4, 3, 2}, ElementType::UInt8);

// Rows are packed with no padding, so the vector must hold w * h * count bytes: 64 for a 4x4 plane
// in kBGRA, 48 in kBGR. Only its pointer is handed on, so a shorter vector would be read past its
// end.
PixelPlane planeOf(const PixelFormat& format, int w, int h, const std::vector<uint8_t>& pixels)
{
    PixelPlane p(format, ISize(w, h));
    setData(p, IRect(0, 0, w, h), pixels.data(), unsigned(w * format.count()), format);
    return p;
}

// Gives back the same packed layout that planeOf takes, so a whole plane can be compared with its
// starting vector by ==. Pixel (x, y) starts at byte count * (y * width + x).
std::vector<uint8_t> pixelsOf(const PixelPlane& p, const PixelFormat& format)
{
    std::vector<uint8_t> out(size_t(p.width()) * size_t(p.height()) * size_t(format.count()));
    getData(p, p.rect(), out.data(), unsigned(p.width() * format.count()), format);
    return out;
}

// The standard fixes the sequence of mt19937 for a given seed, and taking the low byte directly
// avoids the library distributions, whose results may differ between platforms. A failure
// therefore comes back with the same pixels.
std::vector<uint8_t> randomPixels(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(gen() & 255);
    return v;
}

// The normal blend of layer (x2, s) over backdrop (x1, a1), all on 0..1.
double over(double x1, double a1, double x2, double s)
{
    // The union of the two alphas: 0.5 over 0.5 gives 0.75. It is zero only when both are zero.
    const double a = a1 + s - a1 * s;
    // The sum weights each colour by its visible share, and dividing by the union turns it back
    // into a plain colour: x1 = 0 and x2 = 1 at alphas of 0.5 give 0.5 / 0.75 = 0.667. With both
    // alphas zero this would be 0 / 0, so the backdrop colour is returned.
    return a == 0 ? x1 : (x1 * a1 * (1 - s) + x2 * s) / a;
}

// The row step is in bytes, hence 2 * w for 16-bit values. A value of 65535 lets the layer through
// in full and 0 keeps it out.
DataChannel maskOf(int w, int h, const std::vector<uint16_t>& values)
{
    DataChannel m(ISize(w, h), ElementType::UInt16);
    setData(m, IRect(0, 0, w, h), values.data(), unsigned(2 * w));
    return m;
}

// The ends and their direct neighbours are included because rounding errors and special handling
// of clear or solid pixels show there first.
const uint8_t kLevels[] = {0, 1, 37, 77, 128, 200, 254, 255};

// One frame pixel over one target pixel, for a grid of colours and alphas.
TEST(CompositeFramePlane, OnePixelAgainstTheClosedForms)
{
    // Four loops over eight levels give 4096 combinations. Each runs twice, on a target without
    // alpha and on one with it.
    for (uint8_t x1 : kLevels)
        for (uint8_t a1 : kLevels)
            for (uint8_t x2 : kLevels)
                for (uint8_t a2 : kLevels) {
                    // Blue and red of the frame run against each other and green stays at 3, so
                    // channels taken in the wrong order give a wrong colour on most of the grid.
                    const PixelPlane frame = planeOf(kBGRA, 1, 1, {x2, 3, uint8_t(255 - x2), a2});
                    // There is no alpha here: a1 serves as the green value of the target, which is
                    // why the green expectation below starts from a1.
                    PixelPlane flat = planeOf(kBGR, 1, 1, {x1, a1, 9});
                    ASSERT_TRUE(compositeFramePlane(frame, flat, IRect(0, 0, 1, 1), IPoint(0, 0)));
                    EXPECT_FALSE(flat.hasChannel(13)) << "a target without alpha stays so";
                    const auto f = pixelsOf(flat, kBGR);
                    // The tolerance of one level leaves the rounding open: x1 = 200, x2 = 0 and a2
                    // = 128 give 99.6, and both 99 and 100 pass.
                    EXPECT_NEAR(f[0], x1 + (x2 - x1) * (a2 / 255.0), 1.0);
                    EXPECT_NEAR(f[1], a1 + (3 - a1) * (a2 / 255.0), 1.0);
                    EXPECT_NEAR(f[2], 9 + ((255 - x2) - 9) * (a2 / 255.0), 1.0);
                    PixelPlane target = planeOf(kBGRA, 1, 1, {x1, uint8_t(255 - x1), 9, a1});
                    ASSERT_TRUE(compositeFramePlane(frame, target, IRect(0, 0, 1, 1), IPoint(0, 0)));
                    const auto r = pixelsOf(target, kBGRA);
                    const double A1 = a1 / 255.0, S = a2 / 255.0;
                    EXPECT_NEAR(r[3], 255 * (A1 + S - A1 * S), 1.0);
                    if (a1 == 0 && a2 == 0)
                        continue; // no colour to compare where nothing is visible
                    // The bound of one level holds for faint pixels too. With both alphas at 1, x1
                    // = 0 and x2 = 200 the blend is about 100.2, so colour precision must not be
                    // lost through the small alpha.
                    EXPECT_NEAR(r[0], 255 * over(x1 / 255.0, A1, x2 / 255.0, S), 1.0);
                    EXPECT_NEAR(r[1], 255 * over((255 - x1) / 255.0, A1, 3 / 255.0, S), 1.0);
                    EXPECT_NEAR(r[2], 255 * over(9 / 255.0, A1, (255 - x2) / 255.0, S), 1.0);
                }
}

// A source rectangle moved to a position across tile borders, clipped on
// every side: each target pixel against the reference of its source pixel,
// the rest untouched.
TEST(CompositeFramePlane, PlacementAcrossTilesAndClipping)
{
    const int tw = 150, th = 100, fw = 200, fh = 130;
    const auto targetPixels = randomPixels(size_t(tw) * th * 4, 1);
    auto framePixels = randomPixels(size_t(fw) * fh * 4, 2);
    // Starts at byte 3 and steps by 4 to touch alphas only. Of every seven pixels the first
    // becomes clear and the second solid, the other five keep their random alpha; random bytes
    // alone would seldom hit 0 or 255.
    for (size_t i = 3; i < framePixels.size(); i += 4) // a band of fully clear and fully solid alphas
        framePixels[i] = (i / 4) % 7 == 0 ? 0 : (i / 4) % 7 == 1 ? 255 : framePixels[i];
    const PixelPlane frame = planeOf(kBGRA, fw, fh, framePixels);
    // The position is where the top-left corner of the source rectangle lands on the target, even
    // if that corner lies outside the frame. In the second case the corner (-20, -10) goes to
    // (100, 70), so frame pixel (0, 0) lands on (120, 80), and only 30 x 20 pixels fall inside the
    // 150 x 100 target.
    struct Case {
        IRect source;
        IPoint position;
    } cases[] = {{IRect(10, 5, 190, 125), IPoint(-3, 7)},
                 {IRect(-20, -10, 60, 50), IPoint(100, 70)},
                 {IRect(0, 0, fw, fh), IPoint(0, 0)},
                 {IRect(150, 100, 400, 400), IPoint(-40, 60)}};
    for (const Case& c : cases) {
        PixelPlane target = planeOf(kBGRA, tw, th, targetPixels);
        ASSERT_TRUE(compositeFramePlane(frame, target, c.source, c.position));
        const auto r = pixelsOf(target, kBGRA);
        // Only the frame's bounds are applied here; the target's bounds need no step because the
        // loops below visit target pixels only.
        const IRect clipped = c.source.intersected(IRect(0, 0, fw, fh));
        // Must come from the unclipped corner. Taken from the clipped one, the second case would
        // expect the picture 20 columns and 10 rows away from its place.
        const IPoint move = c.position - c.source.topLeft();
        int changed = 0;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const size_t t = 4 * (size_t(y) * tw + size_t(x));
                const int sx = x - move.x, sy = y - move.y;
                // Pixels the frame does not reach are compared exactly, without a tolerance. The
                // ASSERT forms end the test at the first bad pixel instead of reporting thousands.
                if (!clipped.contains(sx, sy)) {
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(r[t + k], targetPixels[t + k]) << x << "," << y;
                    continue;
                }
                ++changed;
                // The frame has its own row length, so its index uses fw while the target's index
                // above uses tw.
                const size_t s = 4 * (size_t(sy) * fw + size_t(sx));
                const double A1 = targetPixels[t + 3] / 255.0, S = framePixels[s + 3] / 255.0;
                ASSERT_NEAR(r[t + 3], 255 * (A1 + S - A1 * S), 1.0);
                if (A1 + S == 0)
                    continue;
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(r[t + k], 255 * over(targetPixels[t + k] / 255.0, A1, framePixels[s + k] / 255.0, S),
                                1.0)
                        << x << "," << y;
            }
        // A case that missed the target altogether would pass every exact comparison above without
        // testing the blend; this catches it.
        EXPECT_GT(changed, 0);
    }
}

TEST(CompositeFramePlane, RefusalsAndEmptyRectangles)
{
    auto pixels = randomPixels(4 * 4 * 4, 3);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = uint8_t(std::max<int>(pixels[i], 1)); // visible, so colours count
    PixelPlane target = planeOf(kBGRA, 4, 4, pixels);
    const PixelPlane noAlpha = planeOf(kBGR, 4, 4, randomPixels(4 * 4 * 3, 4));
    // A frame must bring its own alpha: without it the call returns false.
    EXPECT_FALSE(compositeFramePlane(noAlpha, target, IRect(0, 0, 4, 4), IPoint()));
    const PixelFormat blueAlpha({4, 13}, ElementType::UInt8);
    const PixelPlane partial = planeOf(blueAlpha, 4, 4, std::vector<uint8_t>(32, 255));
    EXPECT_FALSE(compositeFramePlane(partial, target, IRect(0, 0, 4, 4), IPoint()))
        << "the frame lacks colour channels the target has";
    const PixelPlane solid = planeOf(kBGRA, 4, 4, std::vector<uint8_t>(64, 255));
    // A position of (4, 0) starts just right of the last column, so nothing overlaps. Having
    // nothing to draw counts as success, as it does below for a source beyond the frame and for
    // one of zero width.
    EXPECT_TRUE(compositeFramePlane(solid, target, IRect(0, 0, 4, 4), IPoint(4, 0)));
    EXPECT_TRUE(compositeFramePlane(solid, target, IRect(5, 5, 9, 9), IPoint(0, 0)));
    EXPECT_TRUE(compositeFramePlane(solid, target, IRect(2, 2, 2, 9), IPoint(0, 0)));
    // One comparison covers the five calls above: neither the two refused ones nor the three empty
    // ones may have written to the target.
    EXPECT_EQ(pixelsOf(target, kBGRA), pixels);

    // A full frame replaces colour and makes alpha full; a clear one changes nothing.
    const PixelPlane clear = planeOf(kBGRA, 4, 4, std::vector<uint8_t>(64, 0));
    EXPECT_TRUE(compositeFramePlane(clear, target, IRect(0, 0, 4, 4), IPoint()));
    EXPECT_EQ(pixelsOf(target, kBGRA), pixels);
    EXPECT_TRUE(compositeFramePlane(solid, target, IRect(0, 0, 4, 4), IPoint()));
    EXPECT_EQ(pixelsOf(target, kBGRA), std::vector<uint8_t>(64, 255));

    // A 1x1 picture under a larger frame.
    PixelPlane tiny = planeOf(kBGRA, 1, 1, {1, 2, 3, 4});
    // The move is (-2, -2), so the single target pixel takes frame pixel (2, 2) and the rest of
    // the frame is clipped on all four sides.
    EXPECT_TRUE(compositeFramePlane(solid, tiny, IRect(0, 0, 4, 4), IPoint(-2, -2)));
    EXPECT_EQ(pixelsOf(tiny, kBGRA), std::vector<uint8_t>(4, 255));
}

// Colour through a mask, one pixel at a time: a grid of mask values and
// colour opacities on targets with and without alpha.
TEST(PaintThroughMask, OnePixelAgainstTheClosedForms)
{
    // 257 is 65535 / 255, the 16-bit equal of one 8-bit step; the values beside 0 and 65535 check
    // that almost empty and almost full masks are not off by more than rounding.
    const uint16_t masks[] = {0, 1, 257, 20000, 32768, 65534, 65535};
    const int opacities[] = {0, 1, 64, 128, 200, 255};
    for (uint16_t m : masks)
        for (int o : opacities)
            for (uint8_t x1 : {uint8_t(0), uint8_t(90), uint8_t(255)})
                for (uint8_t a1 : {uint8_t(0), uint8_t(60), uint8_t(255)}) {
                    const DataChannel mask = maskOf(1, 1, {m});
                    // QColor takes red, green, blue, while the planes store blue first, so byte 0
                    // moves towards 130 and byte 2 towards 200.
                    const QColor colour(200, 10, 130, o);
                    // Opacity and mask multiply into a single layer alpha: opacity 128 with mask
                    // 32768 gives 0.502 * 0.5, about 0.251.
                    const double S = (o / 255.0) * (m / 65535.0), A1 = a1 / 255.0;
                    PixelPlane flat = planeOf(kBGR, 1, 1, {x1, a1, 7});
                    ASSERT_TRUE(paintThroughMask(flat, mask, colour, IRect(0, 0, 1, 1), IPoint()));
                    const auto f = pixelsOf(flat, kBGR);
                    EXPECT_NEAR(f[0], x1 + (130 - x1) * S, 1.0);
                    EXPECT_NEAR(f[1], a1 + (10 - a1) * S, 1.0);
                    EXPECT_NEAR(f[2], 7 + (200 - 7) * S, 1.0);
                    PixelPlane target = planeOf(kBGRA, 1, 1, {x1, x1, x1, a1});
                    ASSERT_TRUE(paintThroughMask(target, mask, colour, IRect(0, 0, 1, 1), IPoint()));
                    const auto r = pixelsOf(target, kBGRA);
                    const double rgb[3] = {130, 10, 200}; // blue, green, red
                    EXPECT_NEAR(r[3], 255 * (A1 + S - A1 * S), 1.0);
                    if (A1 + S == 0)
                        continue; // nothing visible, no colour to compare
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(r[k], 255 * over(x1 / 255.0, A1, rgb[k] / 255.0, S), 1.0)
                            << "mask " << m << " opacity " << o << " x1 " << int(x1) << " a1 " << int(a1);
                }
    // Half opacity through a full mask: half way to the colour.
    PixelPlane flat = planeOf(kBGR, 1, 1, {0, 100, 255});
    // Exact values here, tighter than the one-level bound above. With 128 / 255 blue goes from 0
    // to 128, green from 100 to 150.2 and so 150, red from 255 to 127.
    ASSERT_TRUE(paintThroughMask(flat, maskOf(1, 1, {65535}), QColor(0, 200, 255, 128), IRect(0, 0, 1, 1), {}));
    EXPECT_EQ(pixelsOf(flat, kBGR), (std::vector<uint8_t>{128, 150, 127}));
}

// A mask placed with an offset: each pixel reads the mask at its own place.
TEST(PaintThroughMask, MaskPlacementAndRefusals)
{
    const int mw = 130, mh = 90, tw = 100, th = 70;
    std::vector<uint16_t> values(size_t(mw) * mh);
    // Neighbouring columns differ by 997, almost four 8-bit levels on a black pixel, so a mask
    // read one column off exceeds the tolerance on dark pixels.
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x)
            values[size_t(y) * mw + size_t(x)] = uint16_t((x * 997 + y * 131) % 65536);
    const DataChannel mask = maskOf(mw, mh, values);
    const auto pixels = randomPixels(size_t(tw) * th * 3, 5);
    PixelPlane target = planeOf(kBGR, tw, th, pixels);
    const IRect source(20, 10, 125, 90);
    // The move is (-25, 20): target pixel (0, 30) reads the mask at (25, 10). Rows 0 to 29 get no
    // paint, and the source is cut at the left and at the bottom.
    const IPoint position(-5, 30), move = position - source.topLeft();
    ASSERT_TRUE(paintThroughMask(target, mask, QColor(255, 255, 255), source, position));
    const auto r = pixelsOf(target, kBGR);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const int sx = x - move.x, sy = y - move.y;
            // The source lies wholly inside the 130 x 90 mask, so a point it contains is a valid
            // index without clipping. Outside it the weight is 0 and the pixel must stay as it
            // was.
            const double w = source.contains(sx, sy) ? values[size_t(sy) * mw + size_t(sx)] / 65535.0 : 0.0;
            for (int k = 0; k < 3; ++k) {
                const size_t i = 3 * (size_t(y) * tw + size_t(x)) + size_t(k);
                ASSERT_NEAR(r[i], pixels[i] + (255 - pixels[i]) * w, 1.0) << x << "," << y;
            }
        }

    // A new plane, since the first one is already painted. Both calls below must leave it alone:
    // the 8-bit mask is refused, while a position just past the right edge succeeds with nothing
    // to do.
    PixelPlane untouched = planeOf(kBGR, tw, th, pixels);
    const DataChannel wrongType(ISize(mw, mh), ElementType::UInt8);
    EXPECT_FALSE(paintThroughMask(untouched, wrongType, Qt::red, source, position));
    EXPECT_TRUE(paintThroughMask(untouched, mask, Qt::red, source, IPoint(tw, 0)));
    EXPECT_EQ(pixelsOf(untouched, kBGR), pixels);
}

// Alpha cut away through a mask with the opacity taken as a byte:
// o' = round(255 o) / 255; 0.3 gives 77/255, which the 16-bit alpha tells
// apart from 0.3 itself.
TEST(EraseThroughMask, AlphaAgainstTheClosedForm)
{
    // Besides the plain opacities the cases hold NaN, which must erase nothing, and 7.0, which
    // must act as 1.
    struct Case {
        int alphaType;
        float opacity;
    } cases[] = {{ElementType::UInt8, 1.0f},  {ElementType::UInt8, 0.3f},   {ElementType::UInt16, 0.3f},
                 {ElementType::UInt16, 1.0f}, {ElementType::Float, 0.5f},   {ElementType::Float, 0.3f},
                 {ElementType::UInt16, 0.0f}, {ElementType::UInt16, NAN},   {ElementType::UInt8, 7.0f}};
    const std::vector<uint16_t> masks = {0, 1, 1000, 32768, 65535, 40000};
    for (const Case& c : cases) {
        PixelPlane target(ChannelSet::of({2, 13}), c.alphaType, ISize(6, 1));
        const double full = c.alphaType == ElementType::UInt8 ? 255 : c.alphaType == ElementType::UInt16 ? 65535 : 1;
        const int size = elementTypeSize(c.alphaType);
        std::vector<uint8_t> start(size_t(6 * size));
        for (int i = 0; i < 6; ++i) {
            // Five pixels start at full alpha and the last at half, to show that the erasing
            // scales the present alpha. The half is cut to 127 or 32767 in the integer types, so
            // the expectation later starts from the stored value.
            const double a = full * (i == 5 ? 0.5 : 1.0);
            uint8_t* at = &start[size_t(i * size)];
            if (c.alphaType == ElementType::UInt8)
                *at = uint8_t(a);
            else if (c.alphaType == ElementType::UInt16) {
                const uint16_t v = uint16_t(a);
                std::memcpy(at, &v, 2);
            } else {
                const float v = float(a);
                std::memcpy(at, &v, 4);
            }
        }
        // Fills the alpha channel directly, because its element type changes with the case and a
        // fixed 8-bit format would not carry it.
        setData(*target.channelForWrite(13), IRect(0, 0, 6, 1), start.data(), unsigned(6 * size));
        eraseThroughMask(target, maskOf(6, 1, masks), IRect(0, 0, 6, 1), IPoint(), c.opacity);
        std::vector<uint8_t> out(size_t(6 * size));
        getData(*target.channel(13), IRect(0, 0, 6, 1), out.data(), unsigned(6 * size));
        // NaN is tested first because it would pass through clamp and round and spoil every
        // comparison. For 0.3 the product 76.5 rounds to 77; a full 16-bit alpha under a full mask
        // then becomes 45746, where an unrounded 0.3 would give 45874.5.
        const double o = std::isnan(c.opacity) ? 0 : std::round(std::clamp(double(c.opacity), 0.0, 1.0) * 255) / 255;
        for (int i = 0; i < 6; ++i) {
            double got = 0, before = 0;
            const uint8_t* at = &out[size_t(i * size)];
            const uint8_t* was = &start[size_t(i * size)];
            if (size == 1) {
                got = *at;
                before = *was;
            } else if (size == 2) {
                // The buffers are plain bytes, so wider values are copied out with memcpy instead
                // of being read through a cast pointer, which would break the aliasing rules.
                uint16_t v, w;
                std::memcpy(&v, at, 2);
                std::memcpy(&w, was, 2);
                got = v;
                before = w;
            } else {
                float v, w;
                std::memcpy(&v, at, 4);
                std::memcpy(&w, was, 4);
                got = v;
                before = w;
            }
            // The share taken away is opacity times mask: opacity 1 and mask 32768 leave half of
            // the alpha, and mask 0 leaves all of it.
            const double expected = before * (1 - o * masks[size_t(i)] / 65535.0);
            EXPECT_NEAR(got, expected, c.alphaType == ElementType::Float ? 5e-5 : 1.0)
                << "type " << c.alphaType << " opacity " << c.opacity << " mask " << masks[size_t(i)];
        }
    }
    // Without an alpha channel nothing happens.
    PixelPlane flat = planeOf(kBGR, 1, 1, {1, 2, 3});
    // Full mask and full opacity, the strongest erasing there is, still must not touch the colours
    // of a plane that has no alpha.
    eraseThroughMask(flat, maskOf(1, 1, {65535}), IRect(0, 0, 1, 1), IPoint(), 1.0f);
    EXPECT_EQ(pixelsOf(flat, kBGR), (std::vector<uint8_t>{1, 2, 3}));
}

} // namespace

} // namespace FrameCompositingTestFile
