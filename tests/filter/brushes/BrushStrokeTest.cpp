// Strokes through the brushes' work threads on a 300 x 200 picture: messages
// queued with RunLocked as the view queues them, the target against a
// double-precision composite of the stroke's coverage, one undo step per
// stroke restoring the picture bit for bit and redo reapplying it, a job
// disabled mid-stroke restoring the tiles, and a press without a release
// keeping the first stroke's undo step.

#include "filter/brushes/BlurTool.h"
#include "filter/brushes/ColorTool.h"
#include "filter/brushes/HistoryTool.h"
#include "filter/brushes/SmudgeTool.h"
#include "filter/window/DataUtils.h"
#include "tests/filter/brushes/BrushRig.h"

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace Pelor;
using namespace Pelor::DataStorage;
using Message = BrushTool::StrokeMessage;

// Several tests address pixels with a literal width of 300, as in (100 * 300 + 150) * 4, and
// assume the positions they stroke lie inside 300 x 200. A change of size has to be carried into
// those offsets too.
const ISize kSize{300, 200};
// The channel order here is the interleaving the tests index by: sample c of pixel i sits at i * 3
// + c, or i * 4 + c with alpha last in kRgba.
const PixelFormat kRgb({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ElementType::UInt8);
const PixelFormat kRgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);

std::vector<uint8_t> pixels(const PixelPlane& plane, const PixelFormat& format)
{
    return Test::planeSamples(plane, format);
}

// One 16-bit value per pixel in row order, 65535 meaning full coverage, so index i here and pixel
// i of pixels() are the same place.
std::vector<uint16_t> coverage(const DataChannel& mask)
{
    return Test::maskSamples(mask);
}

// A picture with different values in every channel, optionally with a
// varying alpha.
PixelPlane makePicture(bool alpha, int seed)
{
    const PixelFormat& format = alpha ? kRgba : kRgb;
    PixelPlane plane(format, kSize);
    std::vector<uint8_t> p(size_t(kSize.w) * size_t(kSize.h) * size_t(format.count()));
    size_t i = 0;
    for (int y = 0; y < kSize.h; ++y)
        for (int x = 0; x < kSize.w; ++x) {
            // The cast wraps modulo 256: with seed 0, x = 299 gives 43. Red is therefore a ramp
            // with one jump at x = 256, and green, at two levels per row, jumps at y = 128. The
            // smudge tests work on the smooth parts.
            p[i++] = uint8_t(x + seed);
            p[i++] = uint8_t(y * 2 + seed);
            // The product makes blue jump between neighbours, so it shows misplaced pixels well
            // but is no smooth ramp.
            p[i++] = uint8_t((x * y + seed) % 251);
            if (alpha)
                p[i++] = uint8_t(40 + (x + y) % 200);
        }
    setData(plane, plane.rect(), p.data(), 0, format);
    return plane;
}

// One brush on its own work thread over a picture, with an undo history.
template <class Tool>
struct Rig : Test::BrushRig<Tool> {
    // The seed is fixed at 0, so a test can call makePicture(alpha, 0) again to get the unpainted
    // picture, and another seed gives a picture that differs from it.
    explicit Rig(bool alpha = false) : Test::BrushRig<Tool>(makePicture(alpha, 0)) {}
};

// The tool's own mask supplies the coverage, so this checks the blending and the history and not
// the shape of the brush. The mask is read after the stroke has ended, which means the tool must
// keep it until the next stroke.
TEST(ColorBrushStroke, TheTargetIsTheCompositeOfTheCoverageAndUndoRedoRoundTrip)
{
    for (const int strength : {100, 49, 7}) {
        Rig<ColorTool> rig;
        const std::vector<uint8_t> before = pixels(rig.target, kRgb);
        rig.tool.setBrushSize(30);
        rig.tool.setStrength(strength);
        rig.tool.setColor(int(0xFF20C0F0u));
        rig.stroke({{20, 30}, {60, 40}, {140, 120}, {280, 190}});
        EXPECT_FALSE(rig.tool.strokeActive());
        ASSERT_EQ(rig.undo.size(), 1u);

        const std::vector<uint8_t> after = pixels(rig.target, kRgb);
        const std::vector<uint16_t> N = coverage(rig.tool.strokeMask().mask());
        const int colour[3] = {0x20, 0xC0, 0xF0};
        int changed = 0;
        for (size_t i = 0; i < N.size(); ++i)
            for (int c = 0; c < 3; ++c) {
                const double s = before[i * 3 + size_t(c)];
                // Coverage and strength multiply. At full coverage and strength 49, a red sample
                // of 100 moves towards 0x20 (32) by 0.49 * 68, giving 66.68, and the tolerance
                // accepts 66 or 67.
                const double w = N[i] / 65535.0 * strength / 100.0;
                const double expected = s + (colour[c] - s) * w;
                ASSERT_NEAR(after[i * 3 + size_t(c)], expected, 1.0) << "pixel " << i << " channel " << c;
                // Counts samples, up to three per pixel. Without the minimum below, a stroke with
                // an empty mask would pass, since zero coverage predicts an unchanged picture.
                changed += after[i * 3 + size_t(c)] != before[i * 3 + size_t(c)];
            }
        EXPECT_GT(changed, 1000);

        Region region;
        // Undo has to come first, as redo can only bring back a step that was undone. Both
        // comparisons are exact, unlike the composite above.
        rig.undo.undo(rig.target, region);
        EXPECT_EQ(pixels(rig.target, kRgb), before);
        rig.undo.redo(rig.target, region);
        EXPECT_EQ(pixels(rig.target, kRgb), after);
    }
}

TEST(ColorBrushStroke, FullCoverageGivesTheColourAndWeakCoverageAtLowStrengthNothing)
{
    Rig<ColorTool> rig(true);
    rig.tool.setBrushSize(40);
    // With the inner size at 100 and one dab 40 pixels wide, the centre pixel lies well inside
    // full coverage, so exact values can be expected there.
    rig.tool.setInnerSize(100);
    rig.tool.setColor(int(0xFF0A141Eu));
    rig.stroke({{150, 100}});
    const std::vector<uint8_t> after = pixels(rig.target, kRgba);
    const size_t centre = (100 * 300 + 150) * 4;
    EXPECT_EQ(after[centre + 0], 0x0A);
    EXPECT_EQ(after[centre + 1], 0x14);
    EXPECT_EQ(after[centre + 2], 0x1E);
    // The picture's alpha at this pixel is 40 + 250 % 200 = 90, so 255 shows that full coverage
    // replaces the alpha as well as the colour.
    EXPECT_EQ(after[centre + 3], 255);
    // Far outside the dab the picture is untouched.
    const std::vector<uint8_t> original = pixels(makePicture(true, 0), kRgba);
    // Pixel (10, 10) has alpha 40 + 20 = 60, far from the opaque 255 that a stray dab would leave.
    EXPECT_EQ(after[(10 * 300 + 10) * 4 + 3], original[(10 * 300 + 10) * 4 + 3]);
}

TEST(ColorBrushStroke, TranslucentPixelsTakeTheColourOverTheirAlpha)
{
    Rig<ColorTool> rig(true);
    const std::vector<uint8_t> before = pixels(rig.target, kRgba);
    rig.tool.setBrushSize(24);
    rig.tool.setStrength(60);
    rig.tool.setColor(int(0xFFFF0000u));
    rig.stroke({{40, 40}, {120, 60}});
    const std::vector<uint8_t> after = pixels(rig.target, kRgba);
    const std::vector<uint16_t> N = coverage(rig.tool.strokeMask().mask());
    for (size_t i = 0; i < N.size(); ++i) {
        // Pixels without coverage are left out of the comparison. For the others alpha cannot be
        // zero, because the picture's alpha is at least 40, so the divisions below are defined.
        if (!N[i])
            continue;
        // The strength is first rounded to a byte, 0.6 * 255 = 153, and then scaled by the
        // coverage. At full coverage over alpha 120 the result is 153 + 0.4 * 120 = 201.
        const double ab = std::lround(0.6 * 255) * (N[i] / 65535.0) / 255.0;
        const double as = (1 - ab) * before[i * 4 + 3] / 255.0;
        const double alpha = ab + as;
        ASSERT_NEAR(after[i * 4 + 3], alpha * 255, 1.0);
        ASSERT_NEAR(after[i * 4 + 0], (255 * ab + before[i * 4 + 0] * as) / alpha, 1.0);
        // The brush's green is 0, so just the picture's share remains, divided by the new alpha to
        // get back to an unweighted colour.
        ASSERT_NEAR(after[i * 4 + 1], (before[i * 4 + 1] * as) / alpha, 1.0);
    }
}

TEST(HistoryBrushStroke, RestoresTowardsTheBeforeImageAtHalfStrength)
{
    Rig<HistoryTool> rig;
    // Seed 97 shifts red and green by 97 levels modulo 256, so a restored pixel is easy to tell
    // from a painted one.
    DataPyramid photo(makePicture(false, 97));
    // The tool is handed the address of this local pyramid, which therefore has to live until the
    // stroke has finished.
    rig.tool.beforeImage = &photo;
    rig.tool.setBrushSize(50);
    rig.tool.setStrength(50);
    const std::vector<uint8_t> painted = pixels(rig.target, kRgb);
    const std::vector<uint8_t> original = pixels(makePicture(false, 97), kRgb);
    rig.stroke({{30, 100}, {270, 100}});
    const std::vector<uint8_t> after = pixels(rig.target, kRgb);
    const std::vector<uint16_t> N = coverage(rig.tool.strokeMask().mask());
    int moved = 0;
    for (size_t i = 0; i < N.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const double a = painted[i * 3 + size_t(c)], b = original[i * 3 + size_t(c)];
            // At full coverage half the distance is covered: in column 30 red goes from 30 towards
            // 127 and should be 78.5, so 78 or 79 passes.
            const double expected = a + (b - a) * N[i] / 65535.0 * 0.5;
            ASSERT_NEAR(after[i * 3 + size_t(c)], expected, 1.0);
            moved += after[i * 3 + size_t(c)] != painted[i * 3 + size_t(c)];
        }
    EXPECT_GT(moved, 1000);
    Region region;
    rig.undo.undo(rig.target, region);
    EXPECT_EQ(pixels(rig.target, kRgb), painted);
}

TEST(HistoryBrushStroke, ABeforeImageOfAnotherSizeRestoresNothing)
{
    Rig<HistoryTool> rig;
    DataPyramid photo(PixelPlane(kRgb, ISize{100, 100}));
    rig.tool.beforeImage = &photo;
    const std::vector<uint8_t> painted = pixels(rig.target, kRgb);
    rig.stroke({{30, 100}, {270, 100}});
    EXPECT_EQ(pixels(rig.target, kRgb), painted);
    // A stroke that restores nothing must leave no step behind, or the user would have an undo
    // that does nothing.
    EXPECT_EQ(rig.undo.size(), 0u);
}

TEST(HistoryBrushStroke, ATranslucentBeforeImageOverAnOpaquePictureBlendsAlphaWeighted)
{
    // The picture has no alpha: its missing alpha is opaque.
    Rig<HistoryTool> rig(false);
    DataPyramid photo(makePicture(true, 97));
    rig.tool.beforeImage = &photo;
    rig.tool.setBrushSize(40);
    rig.tool.setInnerSize(100);
    rig.stroke({{150, 100}});
    const std::vector<uint8_t> after = pixels(rig.target, kRgb);
    // The before image has alpha 90 at the centre. The expected value is still its plain colour,
    // not a 90/255 mix with the picture, because full coverage replaces the pixel and the target
    // has no alpha to hold the rest.
    const std::vector<uint8_t> original = pixels(makePicture(true, 97), kRgba);
    // Full coverage at full strength: the before colour.
    const size_t centre = 100 * 300 + 150;
    // Here centre is a pixel index and not a sample offset: the target has three samples per pixel
    // and the before image four.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(after[centre * 3 + size_t(c)], original[centre * 4 + size_t(c)]);
}

// Disables its own job after a number of segments, as a user leaving the
// view does while a batch runs.
class DisablingColorTool : public ColorTool {
public:
    // The number of segments let through before the one that disables the job; a negative value
    // leaves the job enabled.
    int segmentsBeforeDisable = -1;

protected:
    void StrokeSegment(const StrokeMessage& from, const StrokeMessage& to) override
    {
        // The segment is drawn before the job is disabled, so the cancelled batch has changed
        // tiles that need restoring.
        ColorTool::StrokeSegment(from, to);
        // The test comes before the decrement: 0 disables after the next segment, 2 after the
        // third. The counter ends at -1, so the job is disabled once and a later stroke runs
        // normally.
        if (segmentsBeforeDisable >= 0 && segmentsBeforeDisable-- == 0)
            SetEnabled(false);
    }
};

TEST(BrushStroke, DisablingTheJobMidStrokeRestoresTheTiles)
{
    Rig<DisablingColorTool> rig;
    const std::vector<uint8_t> before = pixels(rig.target, kRgb);
    rig.tool.setBrushSize(20);
    // The first batch is drawn and shown.
    rig.send(Message::Press, 20, 20);
    rig.send(Message::Move, 100, 20);
    // Waiting here makes the press and the first move a batch of their own, and leaves the work
    // thread idle while the test sets the counter it reads.
    rig.idle();
    EXPECT_TRUE(rig.tool.strokeActive());
    EXPECT_NE(pixels(rig.target, kRgb), before);
    // The second batch is cut off: the stroke is cancelled.
    rig.tool.segmentsBeforeDisable = 0;
    // The first of these moves draws its segment and then disables the job, with the second queued
    // behind it. Cancelling must take back the first batch as well, though it was already shown.
    rig.send(Message::Move, 100, 150);
    rig.send(Message::Move, 250, 150);
    rig.idle();
    EXPECT_FALSE(rig.tool.strokeActive());
    EXPECT_EQ(pixels(rig.target, kRgb), before);
    EXPECT_EQ(rig.undo.size(), 0u);
    // Enabled again, the next stroke paints and records as usual.
    rig.tool.SetEnabled(true);
    rig.stroke({{50, 50}, {60, 60}});
    // The count of one also shows that the cancelled stroke left no late step in the history.
    EXPECT_EQ(rig.undo.size(), 1u);
}

TEST(BrushStroke, APressWhileAStrokeIsActiveEndsAndRecordsThatStrokeFirst)
{
    Rig<ColorTool> rig;
    const std::vector<uint8_t> before = pixels(rig.target, kRgb);
    rig.send(Message::Press, 20, 20);
    rig.send(Message::Move, 100, 20);
    // The release of the first stroke never came.
    rig.send(Message::Press, 200, 150);
    rig.send(Message::Move, 260, 150);
    rig.send(Message::Release, 260, 150);
    rig.idle();
    // Two steps, not one merged step: the second press closed the first stroke instead of
    // extending it. The undos below take back the second stroke and then the first.
    ASSERT_EQ(rig.undo.size(), 2u);
    Region region;
    rig.undo.undo(rig.target, region);
    rig.undo.undo(rig.target, region);
    EXPECT_EQ(pixels(rig.target, kRgb), before);
}

TEST(BrushStroke, OneUndoStepPerStrokeInOrder)
{
    Rig<ColorTool> rig;
    // states[k] is the picture after k strokes, with the untouched picture at index 0.
    std::vector<std::vector<uint8_t>> states{pixels(rig.target, kRgb)};
    rig.tool.setColor(int(0xFFFFFFFFu));
    for (int k = 0; k < 3; ++k) {
        rig.stroke({{20.0 + 60 * k, 20}, {40.0 + 60 * k, 180}});
        states.push_back(pixels(rig.target, kRgb));
    }
    ASSERT_EQ(rig.undo.size(), 3u);
    Region region;
    // The first pass undoes the third stroke and expects states[2], the last undoes the first
    // stroke and expects states[0]. The redo loop then climbs from states[1] to states[3].
    for (int k = 2; k >= 0; --k) {
        rig.undo.undo(rig.target, region);
        EXPECT_EQ(pixels(rig.target, kRgb), states[size_t(k)]) << k;
    }
    for (int k = 1; k <= 3; ++k) {
        rig.undo.redo(rig.target, region);
        EXPECT_EQ(pixels(rig.target, kRgb), states[size_t(k)]) << k;
    }
}

// ---------------------------------------------------------------------------
// Smudge

TEST(SmudgeStroke, AOnePixelBrushAtFullStrengthDragsThePressColourAlongTheMove)
{
    // The lists give the pixels the load is dragged over, without the press pixel (5, 5), which
    // supplies the paint and keeps its value.
    const struct {
        double x1, y1;
        std::vector<std::pair<int, int>> smeared;
    } cases[] = {
        {15, 5, {{6, 5}, {7, 5}, {8, 5}, {9, 5}, {10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}, {15, 5}}},
        {15, 15, {{6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}}},
    };
    for (const auto& c : cases) {
        Rig<SmudgeTool> rig;
        rig.tool.setBrushSize(1);
        rig.tool.setStrength(100);
        const std::vector<uint8_t> before = pixels(rig.target, kRgb);
        // The fractions check that positions are floored to a pixel: 5.7 must mean row 5, where
        // rounding would give row 6.
        rig.stroke({{5.2, 5.7}, {c.x1 + 0.4, c.y1 + 0.1}});
        std::vector<uint8_t> expected = before;
        const size_t press = (5 * 300 + 5) * 3;
        for (const auto& [x, y] : c.smeared)
            for (int k = 0; k < 3; ++k)
                expected[size_t(y * 300 + x) * 3 + size_t(k)] = before[press + size_t(k)];
        // The whole picture is compared, so a pixel beside the path that changed fails too. In the
        // horizontal case columns 6 to 15 of row 5 all hold the press pixel's red 5, green 10 and
        // blue 25.
        EXPECT_EQ(pixels(rig.target, kRgb), expected) << c.x1 << "," << c.y1;
        Region region;
        rig.undo.undo(rig.target, region);
        EXPECT_EQ(pixels(rig.target, kRgb), before);
    }
}

TEST(SmudgeStroke, AtOnePercentTheLoadFollowsThePictureAndChangesItLittle)
{
    Rig<SmudgeTool> rig;
    rig.tool.setBrushSize(20);
    rig.tool.setStrength(1);
    const std::vector<uint8_t> before = pixels(rig.target, kRgb);
    rig.stroke({{40, 40}, {120, 40}});
    const std::vector<uint8_t> after = pixels(rig.target, kRgb);
    // Red and green are smooth ramps: the load differs from the picture by a
    // level or so, and the smear moves it by 1 % of that at each step.
    int changed = 0, worst = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        changed += after[i] != before[i];
        // Blue is left out of the bound because x * y modulo 251 can jump by far more than a few
        // levels between neighbours. The stroke stays near columns 30 to 130 and rows 30 to 50,
        // where red and green do not wrap.
        if (i % 3 == 2)
            continue;
        worst = std::max(worst, std::abs(int(after[i]) - int(before[i])));
    }
    // At one percent many changes round away; this makes sure that some survive. Blue counts here
    // as well.
    EXPECT_GT(changed, 0);
    EXPECT_LE(worst, 3);
}

TEST(SmudgeStroke, APressHalfOutsideLoadsTheInsideAndFillsTheRestFromThePicture)
{
    Rig<SmudgeTool> rig;
    rig.tool.setBrushSize(9);
    rig.tool.setStrength(100);
    rig.tool.setInnerSize(100);
    const std::vector<uint8_t> before = pixels(rig.target, kRgb);
    // One pixel of travel puts the load's centre, taken from column 0, over column 1, and the part
    // taken from column -1, outside the picture, over column 0.
    rig.stroke({{0, 100}, {1, 100}});
    const std::vector<uint8_t> after = pixels(rig.target, kRgb);
    // The load's left half lay outside: where it first comes over the
    // picture it takes the picture up and leaves it unchanged.
    for (int y = 97; y <= 103; ++y)
        EXPECT_EQ(after[size_t(y * 300 + 0) * 3], before[size_t(y * 300 + 0) * 3]) << y;
    // Pixels under loaded paint took the press's columns.
    EXPECT_EQ(after[size_t(100 * 300 + 1) * 3], before[size_t(100 * 300 + 0) * 3]);
}

TEST(SmudgeStroke, TranslucentPicturesSmearPremultiplied)
{
    Rig<SmudgeTool> rig(true);
    rig.tool.setBrushSize(1);
    rig.tool.setStrength(100);
    const std::vector<uint8_t> before = pixels(rig.target, kRgba);
    rig.stroke({{5, 5}, {9, 5}});
    // The press pixel has alpha 40 + 10 = 50, while pixel (9, 5) starts at 54, so alpha must be
    // carried along and not just colour. The tolerance of 1 covers the trip through premultiplied
    // values and back.
    const std::vector<uint8_t> after = pixels(rig.target, kRgba);
    // The colour and alpha of the press pixel travel together.
    for (int x = 6; x <= 9; ++x)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(after[size_t(5 * 300 + x) * 4 + size_t(k)], before[size_t(5 * 300 + 5) * 4 + size_t(k)], 1)
                << x << " " << k;
}

// ---------------------------------------------------------------------------
// Blur

// The snapshot blurred at one pixel with a Gaussian of sigma, 15 taps at
// most, clipped to the picture and renormalised.
double gaussianAt(const std::vector<uint8_t>& plane, int channels, int c, int x, int y, double sigma)
{
    // The tap count is odd so that the kernel has a centre. Sigma 1 gives 6, then 7 taps and h =
    // 3; sigma 2.5 gives 15, then 16, cut to 15 and h = 7. A count of 8 would become 9, and since
    // 15 is odd the final | 1 cannot exceed the limit.
    int n = int(std::lround(6 * sigma));
    n = n < 3 ? 3 : n + 1;
    n = std::min(15, n) | 1;
    const int h = n / 2;
    double sum = 0, total = 0;
    for (int dy = -h; dy <= h; ++dy)
        for (int dx = -h; dx <= h; ++dx) {
            const int qx = x + dx, qy = y + dy;
            if (qx < 0 || qy < 0 || qx >= kSize.w || qy >= kSize.h)
                continue;
            const double w = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            sum += w * plane[size_t(qy * kSize.w + qx) * size_t(channels) + size_t(c)];
            // Adding up the weights actually used keeps the brightness at the borders. The total
            // is at least 1 for a pixel inside the picture, because the centre tap has weight 1.
            total += w;
        }
    return sum / total;
}

TEST(BlurStroke, FullCoverageBlursWithSigmaEqualToTheRadius)
{
    for (const double radius : {1.0, 2.5}) {
        Rig<BlurTool> rig;
        rig.tool.setBrushSize(60);
        rig.tool.setInnerSize(100);
        rig.tool.setRadius(radius);
        const std::vector<uint8_t> before = pixels(rig.target, kRgb);
        rig.stroke({{150, 100}, {158, 100}});
        const std::vector<uint8_t> after = pixels(rig.target, kRgb);
        const std::vector<uint16_t> N = coverage(rig.tool.coverage().mask());
        int full = 0;
        for (int y = 0; y < kSize.h; ++y)
            for (int x = 0; x < kSize.w; ++x) {
                const uint16_t v = N[size_t(y * kSize.w + x)];
                for (int c = 0; c < 3; ++c) {
                    const size_t i = size_t(y * kSize.w + x) * 3 + size_t(c);
                    // The reference is computed from the picture before the stroke, so overlapping
                    // dabs that blurred already blurred pixels would miss it. Partial coverage is
                    // not compared.
                    if (v == 65535) {
                        ASSERT_NEAR(after[i], gaussianAt(before, 3, c, x, y, radius), 1.0) << x << "," << y;
                        ++full;
                    } else if (v < 257) {
                        // 257 is 65535 / 255, one step of an 8-bit coverage; anything below it
                        // must leave the pixel exactly as it was.
                        ASSERT_EQ(after[i], before[i]);
                    }
                }
            }
        // Counts samples, so 3000 stands for 1000 fully covered pixels. A disc 60 pixels wide
        // holds about 2800, which leaves a wide margin while still catching a stroke that covered
        // almost nothing.
        EXPECT_GT(full, 3000);
    }
}

TEST(BlurStroke, GoingOverAPlaceAgainBlursNoFurtherButASecondStrokeDoes)
{
    Rig<BlurTool> once;
    once.tool.setRadius(3);
    once.stroke({{100, 100}});
    Rig<BlurTool> twice;
    twice.tool.setRadius(3);
    // The path leaves the first point by 40 pixels and returns within one stroke. Both rigs start
    // from the same picture and settings, so the centre may differ only if the return blurred it
    // again.
    twice.stroke({{100, 100}, {140, 100}, {100, 100}});
    const size_t centre = (100 * 300 + 100) * 3;
    const std::vector<uint8_t> a = pixels(once.target, kRgb), b = pixels(twice.target, kRgb);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(a[centre + size_t(k)], b[centre + size_t(k)]);
    const std::vector<uint8_t> first = pixels(twice.target, kRgb);
    // A new stroke starts from the already blurred picture, so it does blur further, and it gets
    // an undo step of its own that leads back to the first stroke's result.
    twice.stroke({{100, 100}});
    const std::vector<uint8_t> second = pixels(twice.target, kRgb);
    EXPECT_NE(first, second);
    ASSERT_EQ(twice.undo.size(), 2u);
    Region region;
    twice.undo.undo(twice.target, region);
    EXPECT_EQ(pixels(twice.target, kRgb), first);
}

TEST(BlurStroke, TransparentNeighboursDoNotDarkenTheResult)
{
    Rig<BlurTool> rig(true);
    // A white picture whose left half is transparent black.
    std::vector<uint8_t> p(size_t(kSize.w * kSize.h) * 4, 255);
    for (int y = 0; y < kSize.h; ++y)
        for (int x = 0; x < 150; ++x)
            for (int k = 0; k < 4; ++k)
                p[size_t(y * kSize.w + x) * 4 + size_t(k)] = 0;
    // The picture is replaced before the press, so the stroke starts from this one and not from
    // the rig's own.
    setData(rig.target, rig.target.rect(), p.data(), 0, kRgba);
    rig.tool.setRadius(3);
    rig.tool.setBrushSize(40);
    rig.tool.setInnerSize(100);
    rig.stroke({{150, 100}});
    const std::vector<uint8_t> after = pixels(rig.target, kRgba);
    for (int x = 140; x < 160; ++x) {
        const size_t i = size_t(100 * kSize.w + x) * 4;
        // Colours are weighted by alpha: white stays white, but for the
        // rounding of the new alpha the division makes.
        if (after[i + 3] > 0) {
            // The division by alpha magnifies half a level of rounding: alpha 10 allows 0.5 * 255
            // / 10 + 1 = 13.75 levels, alpha 255 allows 1.5.
            EXPECT_NEAR(after[i], 255, 0.5 * 255 / after[i + 3] + 1) << x;
        }
    }
    // Without these two checks an untouched picture would pass the loop. Alpha must have spread
    // into column 149 and thinned out in column 150.
    EXPECT_GT(after[size_t(100 * kSize.w + 149) * 4 + 3], 0);
    EXPECT_LT(after[size_t(100 * kSize.w + 150) * 4 + 3], 255);
}

} // namespace
