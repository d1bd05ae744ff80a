// The two mask frames against double-precision references written here: the
// strokes frame (the frame generator's draws, tent strokes screened into a
// buffer) and the vignette (the superellipse transition evaluated at every
// pixel, without tiles or mirroring); with the geometry checks (strokes stay
// in their band, a centred vignette is symmetric) and the edge cases.

#include "filter/frames/StrokesFrame.h"
#include "filter/frames/VignetteFrame.h"

#include "filter/frames/FrameOptions.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace MaskFramesTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// Copies the whole channel row by row into one vector, so pixel (x, y) sits at y * width + x. The
// buffer and the row stride of 2 * width bytes allow two bytes per element, which fits the 16-bit
// masks passed in here.
std::vector<uint16_t> valuesOf(const DataChannel& c)
{
    std::vector<uint16_t> out(size_t(c.width()) * size_t(c.height()));
    getData(c, c.rect(), out.data(), unsigned(2 * c.width()));
    return out;
}

// The strokes as documented, in double precision, with the generator
// written out: state x 214013 + 2531011, draws (state >> 16) & 0x7FFF.
std::vector<uint16_t> strokesReference(const StrokesFrameOptions& o, int W, int H)
{
    std::vector<double> buf(size_t(W) * size_t(H), 0.0);
    const double m = std::min(W, H);
    // A width of 1 on a 100 x 100 picture gives 1 / 100 * 100 / 3 = 0.33, which rounds to 0, and
    // the loop below then draws nothing.
    const int band = int(std::round(o.width / 100.0 * m / 3));
    // At least 1, because the tent across the stroke divides by it.
    const int sw = std::max(1, int(std::round(o.strokeWidth / 1000.0 * m / 3)));
    uint32_t state = uint32_t(o.randomSeed);
    // The state is captured by reference and runs on from edge to edge, so the order of the draws
    // decides where the strokes lie. Seed 0 gives state 2531011, whose upper bits are 38, so the
    // first draw is 38 / 32767. The unsigned product wraps modulo 2^32, and both 0 and 1 can be
    // returned.
    auto draw = [&] {
        state = state * 214013u + 2531011u;
        return double((state >> 16) & 0x7FFF) / 32767.0;
    };
    // Edges run left, right, top, bottom. Another order would hand the same draws to other edges.
    for (int edge = 0; edge < 4 && band > 0; ++edge) {
        const bool vertical = edge < 2;
        const int L = vertical ? H : W, limit = vertical ? W : H;
        for (int s = 0; s < o.strokeCount; ++s) {
            // All three draws are taken before the stroke can be skipped further down; a skipped
            // stroke must still advance the generator, or the later ones would shift.
            const double u1 = draw(), u2 = draw(), u3 = draw();
            const int d = int(std::round(u1 * band));
            const int e = edge == 0 || edge == 2 ? d : edge == 1 ? W - 1 - d : H - 1 - d;
            const int c = int(std::round(u2 * L));
            // The half length has sw added before rounding, so a draw of 0 still leaves a stroke
            // reaching sw to either side of c.
            const int h = int(std::round(u3 * o.strokeLength / 100.0 * L + sw));
            const int s0 = std::clamp(c - h, 0, L - 1), s1 = std::clamp(c + h, 0, L - 1);
            // Taken after clamping, so a stroke cut off at the picture's end has its peak in the
            // middle of what is left. With L = 100, c = 5 and h = 20 it runs from 0 to 25, with
            // mid 12 and half 12. A half of 0 is skipped because the tent divides by it.
            const int mid = (s0 + s1) / 2, half = (s1 - s0) / 2;
            if (half < 1)
                continue;
            // s1 is left out: in the example above p = 25 would give 1 - 13 / 12, a negative
            // value, while p = 24 gives exactly 0.
            for (int p = s0; p < s1; ++p)
                for (int q = std::max(0, e - sw); q <= std::min(limit - 1, e + sw); ++q) {
                    // Product of two tents, 1 on the centre line at mid and 0 at a distance of sw
                    // across. With sw = 1 just the row or column e itself gets a value; with sw =
                    // 2 its neighbours get half.
                    const double v = (1.0 - double(std::abs(q - e)) / sw) * (1.0 - std::abs(p - mid) / double(half));
                    double& out = vertical ? buf[size_t(p) * W + size_t(q)] : buf[size_t(q) * W + size_t(p)];
                    // Two overlapping values of 0.5 give 0.75. The result stays within 0 to 1, so
                    // scaling by 65535 cannot overflow.
                    out = v + (1 - v) * out; // screen
                }
        }
    }
    std::vector<uint16_t> r(buf.size());
    for (size_t i = 0; i < buf.size(); ++i)
        r[i] = uint16_t(std::round(buf[i] * 65535));
    return r;
}

TEST(StrokesFrame, MatchesTheReferenceAndStaysInItsBand)
{
    struct Case {
        int W, H;
        StrokesFrameOptions o;
    } cases[] = {
        {240, 180, {}},
        {300, 97, {Qt::white, false, 100, 100, 40, 100, 17, 60}},
        {97, 300, {Qt::white, false, 20, 1, 300, 5, 9999, 60}},
        {64, 64, {Qt::white, false, 70, 50, 12, 1, 3, 60}},
    };
    for (const Case& c : cases) {
        DataChannel mask;
        ASSERT_TRUE(makeStrokesFrame(c.o, ISize(c.W, c.H), mask, nullptr));
        ASSERT_EQ(mask.size(), ISize(c.W, c.H));
        ASSERT_EQ(mask.elementType(), ElementType::UInt16);
        const auto got = valuesOf(mask);
        const auto ref = strokesReference(c.o, c.W, c.H);
        // Repeats the sizes of the reference, since a stroke's centre line lies at most band
        // pixels deep and its tent reaches sw further.
        const int band = int(std::round(c.o.width / 100.0 * std::min(c.W, c.H) / 3));
        const int sw = std::max(1, int(std::round(c.o.strokeWidth / 1000.0 * std::min(c.W, c.H) / 3)));
        int covered = 0;
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x) {
                const size_t i = size_t(y) * size_t(c.W) + size_t(x);
                // Single-precision rounding of each screened stroke adds up to a few units.
                ASSERT_NEAR(got[i], ref[i], 8.0) << x << "," << y << " of " << c.W << "x" << c.H;
                if (got[i] > 0) {
                    ++covered;
                    ASSERT_LE(std::min({x, y, c.W - 1 - x, c.H - 1 - y}), band + sw) << "outside the band";
                }
            }
        // Without this, a mask and a reference that were both blank would pass.
        EXPECT_GT(covered, 0);
    }
}

TEST(StrokesFrame, SeedsSizesAndEdgeCases)
{
    StrokesFrameOptions o;
    DataChannel a, b;
    ASSERT_TRUE(makeStrokesFrame(o, ISize(200, 150), a, nullptr));
    ASSERT_TRUE(makeStrokesFrame(o, ISize(200, 150), b, nullptr));
    EXPECT_EQ(valuesOf(a), valuesOf(b)) << "equal options, equal strokes";
    o.randomSeed = 1;
    ASSERT_TRUE(makeStrokesFrame(o, ISize(200, 150), b, nullptr));
    EXPECT_NE(valuesOf(a), valuesOf(b));

    // A zone that rounds to 0 leaves the mask all 0 (a mask of another size
    // and type is replaced).
    StrokesFrameOptions thin;
    thin.width = 1;
    DataChannel m(ISize(3, 3), ElementType::UInt8);
    ASSERT_TRUE(makeStrokesFrame(thin, ISize(100, 100), m, nullptr));
    EXPECT_EQ(m.size(), ISize(100, 100));
    EXPECT_EQ(valuesOf(m), std::vector<uint16_t>(10000, 0));

    // Tiny and one-pixel-wide pictures, and options beyond the panel ranges.
    StrokesFrameOptions wild;
    wild.width = 100000;
    wild.strokeWidth = -5;
    wild.strokeCount = 2000000000;
    wild.strokeLength = 100000;
    // For the wild options just the return value is checked; the size check comes after the second
    // call, which reuses t with default options.
    for (const ISize& s : {ISize(1, 1), ISize(1, 50), ISize(50, 1), ISize(2, 2), ISize(3, 400)}) {
        DataChannel t;
        EXPECT_TRUE(makeStrokesFrame(wild, s, t, nullptr)) << s.w << "x" << s.h;
        EXPECT_TRUE(makeStrokesFrame(StrokesFrameOptions(), s, t, nullptr));
        EXPECT_EQ(t.size(), s);
    }

    // Its size differs from the requested one, so the check below shows that a refused size leaves
    // the caller's mask alone.
    DataChannel untouched(ISize(5, 5), ElementType::UInt16);
    EXPECT_FALSE(makeStrokesFrame(o, ISize(0, 5), untouched, nullptr));
    EXPECT_EQ(untouched.size(), ISize(5, 5));

    ProgressData cancelled;
    cancelled.setCanceled(true);
    // Mask a still holds strokes from the first call, so the zeros expected below mean that a
    // cancelled call has already cleared its output, unlike a call refused for its size.
    EXPECT_FALSE(makeStrokesFrame(o, ISize(200, 150), a, &cancelled));
    EXPECT_EQ(valuesOf(a), std::vector<uint16_t>(200 * 150, 0)) << "nothing is written before the end";
    ProgressData running;
    EXPECT_TRUE(makeStrokesFrame(o, ISize(200, 150), a, &running));
    EXPECT_EQ(running.done(), running.total());
}

// The vignette at one pixel, in double precision, as documented.
double vignetteReference(const VignetteFrameOptions& o, int W, int H, int x, int y)
{
    // Shifts are percentages of half the picture size: shiftX 30 at W = 300 moves the centre from
    // 150 to 195. The sign is reversed for y, so a positive shiftY moves it up.
    const double cx = W * 0.5 + o.shiftX / 100.0 * W * 0.5, cy = H * 0.5 - o.shiftY / 100.0 * H * 0.5;
    const double fcx = std::floor(cx), fcy = std::floor(cy);
    // Negative roundness raises the exponent from 2, an ellipse, up to 10 at -100, nearly a
    // rectangle.
    const double p = o.roundness < 0 ? -8.0 * o.roundness / 100.0 + 2 : 2;
    double A = W * 0.5, B = H * 0.5;
    if (o.roundness > 0) {
        // Draws both half axes towards their mean: 150 and 100 at roundness 100 both become 125, a
        // circle.
        const double d = (A - B) * 0.5 * o.roundness / 100.0;
        A -= d;
        B += d;
    }
    if (o.midpoint != 50) {
        // Runs from 1.25 at midpoint 0 to 0.75 at 100. At 50 it would be 1, so skipping that case
        // changes nothing.
        const double k = (0.5 - o.midpoint / 100.0) * 0.5 + 1;
        A *= k;
        B *= k;
    }
    const double f = o.feather / 100.0;
    // The transition reaches at least one pixel to either side of the outline, even with feather
    // 0, which keeps the divisors Ao - Ai and Bo - Bi above 0. In tiny pictures A - 1 is negative
    // and the inner axis becomes 0.
    const double Ai = std::max(0.0, std::min(A - 1, (1 - f) * A)), Bi = std::max(0.0, std::min(B - 1, (1 - f) * B));
    const double Ao = std::max(A + 1, (1 + f) * A), Bo = std::max(B + 1, (1 + f) * B);
    const double X = std::pow(std::fabs(x + 0.5 - cx), p), Y = std::pow(std::fabs(y + 0.5 - cy), p);
    if (X / std::pow(Ao, p) + Y / std::pow(Bo, p) >= 1)
        return 65535;
    // With an inner axis of 0, the middle pixel of an unshifted 1 x 1 picture gives 0 / 0. The
    // comparison with NaN is false, and the transition below then yields 0 for it.
    if (X / std::pow(Ai, p) + Y / std::pow(Bi, p) <= 1)
        return 0;
    const double ratio = std::pow(A / B, p);
    double t;
    // Finds the half axis of the superellipse of the same proportions through the pixel, and its
    // place between inner and outer axis. With A = 150, B = 100, p = 2 and offsets 90 and 40 it is
    // sqrt(8100 + 2.25 * 1600) = 108.2. Both branches agree while the transition is proportional
    // to A and B; where the one-pixel minimum applies they differ, so the choice of axis matters.
    if (std::fabs(x - fcx) * B >= std::fabs(y - fcy) * A)
        t = (std::pow(X + ratio * Y, 1 / p) - Ai) / (Ao - Ai);
    else
        t = (std::pow(Y + X / ratio, 1 / p) - Bi) / (Bo - Bi);
    t = std::clamp(t, 0.0, 1.0);
    // Smoothstep, flat at both ends: t = 0.25 gives 0.156 of full coverage.
    return std::round((3 * t * t - 2 * t * t * t) * 65535);
}

struct VignetteCase {
    int W, H;
    VignetteFrameOptions o;
};

// Centred cases above 128 pixels take the mirrored path, the others the
// direct one; every tile shortcut must agree with the per-pixel reference.
TEST(VignetteFrame, MatchesThePerPixelReference)
{
    const VignetteCase cases[] = {
        {300, 200, {}},
        {300, 200, {Qt::black, 80, 20, -100, 60, 0, 0}},
        {257, 199, {Qt::black, 80, 100, 100, 0, 0, 0}},
        {400, 150, {Qt::black, 80, 0, 37, 100, 0, 0}},
        {300, 200, {Qt::black, 80, 50, 0, 35, 30, -45}},
        {128, 90, {Qt::black, 80, 50, -40, 10, 0, 0}},
        {1, 1, {Qt::black, 80, 50, -100, 35, 0, 0}},
        {2, 70, {Qt::black, 80, 50, -100, 35, 0, 0}},
        {70, 1, {Qt::black, 80, 50, 50, 0, 100, 100}},
    };
    for (const VignetteCase& c : cases) {
        DataChannel mask;
        ASSERT_TRUE(makeVignetteFrame(c.o, ISize(c.W, c.H), mask, nullptr));
        const auto got = valuesOf(mask);
        int off = 0;
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x) {
                const double ref = vignetteReference(c.o, c.W, c.H, x, y);
                const double diff = std::fabs(got[size_t(y) * size_t(c.W) + size_t(x)] - ref);
                // The axis choice near the diagonal through the centre may go
                // either way between single and double precision.
                if (diff > 1)
                    ++off;
                ASSERT_LE(diff, 64) << x << "," << y << " of " << c.W << "x" << c.H;
            }
        // Allows 62 such pixels at 300 x 200. For 1 x 1 the limit of 2 cannot be exceeded, which
        // leaves the bound of 64 as the real check.
        EXPECT_LE(off, (c.W * c.H) / 1000 + 2) << c.W << "x" << c.H;
    }
}

// A centred vignette reads the same under left-right and top-bottom flips
// (exactly on the mirrored path, within a unit on the direct one).
TEST(VignetteFrame, CentredVignetteIsSymmetric)
{
    for (const ISize& s : {ISize(300, 201), ISize(257, 256), ISize(100, 77)}) {
        VignetteFrameOptions o;
        o.roundness = -30;
        DataChannel mask;
        ASSERT_TRUE(makeVignetteFrame(o, s, mask, nullptr));
        const auto v = valuesOf(mask);
        // Follows the condition for the mirrored path, so it has to change together with that
        // limit.
        const int tolerance = s.w > 128 && s.h > 128 ? 0 : 1;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const int at = v[size_t(y) * size_t(s.w) + size_t(x)];
                ASSERT_NEAR(at, v[size_t(y) * size_t(s.w) + size_t(s.w - 1 - x)], tolerance) << x << "," << y;
                ASSERT_NEAR(at, v[size_t(s.h - 1 - y) * size_t(s.w) + size_t(x)], tolerance) << x << "," << y;
            }
        EXPECT_EQ(v[size_t(s.h / 2) * size_t(s.w) + size_t(s.w / 2)], 0) << "the centre is clear";
        EXPECT_NEAR(v[0], vignetteReference(o, s.w, s.h, 0, 0), 1.0);
        EXPECT_GT(v[0], 50000) << "the corner is nearly covered";
    }
}

TEST(VignetteFrame, AmountZeroFailuresAndCancel)
{
    VignetteFrameOptions o;
    // The reference does not look at amount, so 0 needs a check of its own. The mask starts with
    // another size and type to show that it is replaced.
    o.amount = 0;
    DataChannel mask(ISize(7, 7), ElementType::Float);
    ASSERT_TRUE(makeVignetteFrame(o, ISize(150, 140), mask, nullptr));
    EXPECT_EQ(mask.elementType(), ElementType::UInt16);
    EXPECT_EQ(valuesOf(mask), std::vector<uint16_t>(150 * 140, 0));
    EXPECT_FALSE(makeVignetteFrame(o, ISize(0, 3), mask, nullptr));

    DataChannel empty;
    // Unlike makeVignetteFrame, this call does not set up the channel: an empty or an 8-bit one is
    // refused.
    EXPECT_FALSE(makeVignetteMask(VignetteFrameOptions(), empty, IRect(0, 0, 5, 5), nullptr));
    DataChannel bytes(ISize(5, 5), ElementType::UInt8);
    EXPECT_FALSE(makeVignetteMask(VignetteFrameOptions(), bytes, IRect(0, 0, 5, 5), nullptr));

    // One size for the mirrored path and one for the direct path, as both have to notice a cancel.
    for (const ISize& s : {ISize(300, 300), ISize(100, 100)}) {
        ProgressData cancelled;
        cancelled.setCanceled(true);
        EXPECT_FALSE(makeVignetteFrame(VignetteFrameOptions(), s, mask, &cancelled));
        ProgressData running;
        EXPECT_TRUE(makeVignetteFrame(VignetteFrameOptions(), s, mask, &running));
    }
}

} // namespace

} // namespace MaskFramesTestFile
