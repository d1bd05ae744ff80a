// The outline tools against independent references: Lab conversion against
// Little CMS, the sigma filter, the edge detector with its suppression and
// the tone curve against double-precision evaluations of their formulas,
// hysteresis against an 8-connected labelling; cancellation, tiny pictures
// and the display schedule of the region painting.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/outline/EdgeDetection.h"
#include "filter/styles/outline/Hysteresis.h"
#include "filter/styles/outline/LabColor.h"
#include "filter/styles/outline/OutlineCallback.h"
#include "filter/styles/outline/RecursiveGauss.h"
#include "filter/styles/outline/SigmaFilter.h"
#include "filter/styles/outline/StrokeFitting.h"
#include "filter/window/DataUtils.h"
#include "tests/common/TestSupport.h"

#include <lcms2.h>

#include <QCoreApplication>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace OutlineToolsTestFile {

using Pelor::DataStorage::ProgressData;

namespace {

// Shared by all tests of the process; the constructor of the counting callback goes through it
// before it connects a receiver.
QCoreApplication& app()
{
    return Pelor::Test::coreApplication();
}

// Counts the pictures shown.
class ShowCounter : public QObject {
    Q_OBJECT
public:
    // The tests set this back to 0 between two tools, so each expected number belongs to one call
    // and not to a running total.
    int shows = 0;
public slots:
    // The tests read the count straight after a tool returns, without running an event loop, so
    // the slot has to be called while the tool is still working.
    void OnShow() { ++shows; }
};

// A callback whose every region painting shows one picture: 64 quarter
// pixels, each its own region, so pixels per show is 1.
struct CountingCallback {
    // The order of these members matters: the callback is built from the address of owner and the
    // data of buffer, and members are initialised in the order of their declaration. Moving
    // callback above either would hand it something not yet constructed.
    Pelor::DataUtils owner;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(32 * 32 * 4, 0);
    Pelor::OutlineCallback callback{&owner, buffer.data(), 32, 32, Pelor::DataStorage::rgba8Format};
    ShowCounter counter;

    CountingCallback()
    {
        app();
        // Format and size repeat those given to the callback above, so the picture and the region
        // painting agree on 32 x 32 pixels.
        owner.workingResult = Pelor::DataStorage::PixelPlane(Pelor::DataStorage::rgba8Format, Pelor::ISize(32, 32));
        callback.connectReceiver(&counter);
        // Labels 0 to 63 on an 8 x 8 grid give each cell a region of its own, with three colour
        // floats per region. Over 32 pixels a cell is 4 pixels wide and high.
        std::vector<int> labels(64);
        std::iota(labels.begin(), labels.end(), 0);
        callback.setRegions(std::vector<float>(3 * 64, 50.0f), labels, 8, 8);
    }
};

// A Lab image of width x height with a smooth ramp, a disc and a diagonal
// edge; values on a 1/8 grid so that colour distances are exact in floats.
std::vector<float> labFixture(int width, int height, unsigned seed)
{
    // A fixed seed gives the same picture on every run, so a failing sample number can be looked
    // up again.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-4, 4);
    std::vector<float> lab(3 * size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = &lab[3 * (size_t(y) * size_t(width) + size_t(x))];
            // The squared radius is 40 around (10, 12): (16, 12) gives 36 and is inside, (17, 12)
            // gives 49 and is outside. The 7 x 5 picture of the zero limit test is too small to
            // reach the disc.
            const bool disc = (x - 10) * (x - 10) + (y - 12) * (y - 12) < 40;
            const bool upper = x + y < width;
            p[0] = float(disc ? 80 : upper ? 30 : 55) + float(x) * 0.5f + float(noise(rng)) / 8.0f;
            p[1] = float(disc ? -20 : upper ? 10 : 5) + float(noise(rng)) / 8.0f;
            p[2] = float(upper ? 25 : -15) + float(y) * 0.25f + float(noise(rng)) / 8.0f;
        }
    return lab;
}

} // namespace

TEST(LabColor, MatchesLittleCmsWithinAFiftiethOfDeltaE)
{
    cmsCIExyY whiteXyY = {0.3127, 0.3290, 1.0};
    cmsCIEXYZ d65;
    // The reference Lab needs the same white as the tested conversion, so D65 is built here from
    // its chromaticity with Y = 1 and used both for the adaptation and as the white of the Lab
    // formula.
    cmsxyY2XYZ(&d65, &whiteXyY);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    // Output in doubles and no optimisation keep Little CMS from replacing the exact curves and
    // matrix by a faster, coarser pipeline, which would spoil it as a reference for a limit of
    // 0.05.
    cmsHTRANSFORM toXyz = cmsCreateTransform(srgb, TYPE_RGB_8, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(toXyz, nullptr);
    // 255 is a multiple of 3, so a stride of 1 sweeps 0, 3, up to 255. A longer stride can step
    // past 255, which is one reason why white is checked on its own after the loop.
    const int step = 3 * Pelor::Test::sweepStride(4);
    double worst = 0;
    for (int r = 0; r < 256; r += step)
        for (int g = 0; g < 256; g += step)
            for (int b = 0; b < 256; b += step) {
                const unsigned char in[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
                // Little CMS works in D50; Bradford back to D65, then Lab.
                cmsCIEXYZ x50, x65;
                cmsDoTransform(toXyz, in, &x50, 1);
                cmsAdaptToIlluminant(&x65, cmsD50_XYZ(), &d65, &x50);
                cmsCIELab ref;
                cmsXYZ2Lab(&d65, &ref, &x65);
                float L, A, B;
                Outline::rgbToLab(uint8_t(r), uint8_t(g), uint8_t(b), L, A, B);
                // The plain Euclidean distance in Lab, with the three-argument hypot.
                const double dE = std::hypot(L - ref.L, A - ref.a, B - ref.b);
                worst = std::max(worst, dE);
                ASSERT_LT(dE, 0.05) << r << " " << g << " " << b;
                // Back from the reference Lab: the original bytes.
                float rr, gg, bb;
                // The way back starts from the reference and not from L, A and B, so an error in
                // rgbToLab cannot be hidden by an equal and opposite one in labToRgb.
                Outline::labToRgb(float(ref.L), float(ref.a), float(ref.b), rr, gg, bb);
                ASSERT_EQ(Outline::toChannel8(rr), r);
                ASSERT_EQ(Outline::toChannel8(gg), g);
                ASSERT_EQ(Outline::toChannel8(bb), b);
            }
    cmsDeleteTransform(toXyz);
    cmsCloseProfile(srgb);
    cmsCloseProfile(xyz);
    RecordProperty("worstDeltaE", std::to_string(worst));

    float L, A, B;
    Outline::rgbToLab(255, 255, 255, L, A, B);
    EXPECT_NEAR(L, 100, 1e-3);
    EXPECT_NEAR(A, 0, 0.02);
    EXPECT_NEAR(B, 0, 0.02);
    Outline::rgbToLab(0, 0, 0, L, A, B);
    EXPECT_NEAR(L, 0, 1e-5);
}

TEST(LabColor, ChannelBytesRoundHalvesAwayFromZeroAndSaturate)
{
    // 0.5 and 2.5 tell the rounding rule apart from rounding to even, which would give 0 and 2.
    // The values of 1e30 lie outside the range of int, so the limits must be applied before any
    // conversion to an integer; NaN has to end as 0.
    const std::pair<float, int> cases[] = {{-3.0f, 0},      {-0.4f, 0},     {0.49f, 0},        {0.5f, 1},
                                           {1.5f, 2},       {2.5f, 3},      {254.5f, 255},     {255.4f, 255},
                                           {1e30f, 255},    {-1e30f, 0},    {std::nanf(""), 0}, {127.49f, 127}};
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(Outline::toChannel8(v), expected) << v;
}

namespace {

// Two passes, first along rows and then along columns. The limit c must be above 0: then the
// centre pixel always counts and n is at least 1, while with c = 0 the strict comparison refuses
// even the centre and the mean would be 0 / 0.
std::vector<double> sigmaReference(int r, double c, int w, int h, const std::vector<float>& in)
{
    auto at = [&](int x, int y, int k) { return double(in[3 * (size_t(y) * size_t(w) + size_t(x)) + size_t(k)]); };
    auto taken = [&](int x0, int y0, int x1, int y1, int d) {
        // Distance in the picture uses up part of the limit. With c = 4 the square is 16: a step
        // of 2 costs 12 and leaves 4 for the colour, a step of 3 costs 27 and is refused even for
        // equal colours, although r may be 4.
        double d2 = 3.0 * d * d;
        for (int k = 0; k < 3; ++k)
            d2 += (at(x1, y1, k) - at(x0, y0, k)) * (at(x1, y1, k) - at(x0, y0, k));
        return c * c > d2;
    };
    std::vector<double> rows(3 * size_t(w) * size_t(h)), out(rows.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s[3] = {0, 0, 0};
            int n = 0;
            // Positions outside the picture are skipped, not clamped, so pixels near the border
            // average fewer samples and n has to be counted for each pixel.
            for (int d = -r; d <= r; ++d)
                if (x + d >= 0 && x + d < w && taken(x, y, x + d, y, d)) {
                    for (int k = 0; k < 3; ++k)
                        s[k] += at(x + d, y, k);
                    ++n;
                }
            for (int k = 0; k < 3; ++k)
                rows[3 * (size_t(y) * size_t(w) + size_t(x)) + size_t(k)] = s[k] / n;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s[3] = {0, 0, 0};
            int n = 0;
            for (int d = -r; d <= r; ++d)
                if (y + d >= 0 && y + d < h && taken(x, y, x, y + d, d)) {
                    // The values averaged are the row means, but the choice of samples still
                    // compares the original colours of the input. Comparing the row means instead
                    // would give a different filter.
                    for (int k = 0; k < 3; ++k)
                        s[k] += rows[3 * (size_t(y + d) * size_t(w) + size_t(x)) + size_t(k)];
                    ++n;
                }
            for (int k = 0; k < 3; ++k)
                out[3 * (size_t(y) * size_t(w) + size_t(x)) + size_t(k)] = s[k] / n;
        }
    return out;
}

} // namespace

TEST(SigmaFilter, MatchesADoublePrecisionReference)
{
    const int w = 32, h = 32;
    const std::vector<float> in = labFixture(w, h, 3);
    // The set covers a radius that limits the reach (1 with 3.0) and a limit that does so before
    // the radius (4 with 4.0, where only two steps are possible). The radius of 20 passes the
    // border of the 32-pixel picture on at least one side.
    for (const auto& [r, c] : {std::pair{4, 8.8f}, {1, 3.0f}, {20, 40.0f}, {4, 4.0f}}) {
        std::vector<float> out(in.size()), scratch(in.size());
        ASSERT_TRUE(Outline::sigmaFilter(r, c, w, h, in.data(), out.data(), scratch.data(), nullptr, nullptr));
        const std::vector<double> ref = sigmaReference(r, c, w, h, in);
        for (size_t i = 0; i < ref.size(); ++i)
            ASSERT_NEAR(out[i], ref[i], 2e-4) << "r " << r << " c " << c << " sample " << i;
    }
}

TEST(SigmaFilter, KeepsDistantFlatAreasAndStaysWithinItsRadius)
{
    // Two flat areas exactly the limit apart: nothing mixes.
    const int w = 12, h = 9;
    std::vector<float> in(3 * w * h);
    // The colours differ by 3 and 4 in two channels, so the squared distance is 25, the square of
    // the limit 5. One step across the boundary adds 3, and 28 is refused. Inside an area all
    // samples are equal small integers, so exact equality can be asked for.
    for (int i = 0; i < w * h; ++i) {
        const bool left = i % w < 5;
        in[3 * size_t(i)] = left ? 40.0f : 43.0f;
        in[3 * size_t(i) + 1] = left ? 0.0f : 4.0f;
        in[3 * size_t(i) + 2] = 7.0f;
    }
    std::vector<float> out(in.size()), scratch(in.size());
    ASSERT_TRUE(Outline::sigmaFilter(3, 5.0f, w, h, in.data(), out.data(), scratch.data(), nullptr, nullptr));
    EXPECT_EQ(out, in);

    // A change at one pixel reaches only pixels at most r rows and r columns away.
    const int W = 32, H = 32, r = 3;
    std::vector<float> a = labFixture(W, H, 5), b = a;
    // Changes only the first channel of pixel (16, 16). Each pass spreads along one axis, which is
    // why the reach is a square of 7 x 7 pixels and is checked separately for columns and rows.
    b[3 * (16 * W + 16)] += 0.5f;
    std::vector<float> oa(a.size()), ob(a.size()), s(a.size());
    ASSERT_TRUE(Outline::sigmaFilter(r, 30.0f, W, H, a.data(), oa.data(), s.data(), nullptr, nullptr));
    ASSERT_TRUE(Outline::sigmaFilter(r, 30.0f, W, H, b.data(), ob.data(), s.data(), nullptr, nullptr));
    int changed = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k) {
                const size_t i = 3 * size_t(y * W + x) + size_t(k);
                if (oa[i] != ob[i]) {
                    ++changed;
                    EXPECT_LE(std::abs(x - 16), r);
                    EXPECT_LE(std::abs(y - 16), r);
                }
            }
    // Without this the loop would also pass for a filter whose output never reacts to its input.
    EXPECT_GT(changed, 0);
}

TEST(SigmaFilter, ZeroLimitKeepsEveryPixel)
{
    // With a limit of 0, or with NaN, no comparison of the form limit > distance holds, not even
    // for the pixel itself. The mean then has no samples, and the pixel must come through
    // unchanged.
    const std::vector<float> in = labFixture(7, 5, 1);
    std::vector<float> out(in.size()), scratch(in.size());
    ASSERT_TRUE(Outline::sigmaFilter(2, 0.0f, 7, 5, in.data(), out.data(), scratch.data(), nullptr, nullptr));
    EXPECT_EQ(out, in);
    ASSERT_TRUE(Outline::sigmaFilter(2, std::nanf(""), 7, 5, in.data(), out.data(), scratch.data(), nullptr, nullptr));
    EXPECT_EQ(out, in);
}

TEST(EdgeKernels, TapCountsFollowTheDetail)
{
    const struct {
        float sigma;
        bool half;
        int taps;
    } cases[] = {{0.525f, true, 3}, {1.0f, true, 6}, {1.5f, true, 8}, {3.0f, true, 15}, {1.0f, false, 5},
                 {0.525f, false, 3}, {1.5f, false, 8}, {3.0f, false, 15}};
    // Taps count the centre and one side. For sigma 1 the tap at distance 5 averages about
    // 0.000015 with offsets of a half and is kept, giving 6; with offsets of a quarter it averages
    // about 0.000006, falls below 0.00001, and 5 remain.
    for (const auto& c : cases)
        EXPECT_EQ(Outline::edgeKernels(c.sigma, c.half).taps, c.taps) << c.sigma << " " << c.half;
}

namespace {

// One entry per pixel, row by row: m is the squared gradient length, s the strength after
// suppression and gain.
struct EdgeReference {
    std::vector<double> m, s;
    std::vector<double> margin; // m minus the larger comparison value
};

// The detector's formulas evaluated directly in double precision: the kernels,
// clamped smoothings and derivatives, and the suppression.
EdgeReference edgeReference(int w, int h, const std::vector<float>& lab, bool half, double sigma, double gain)
{
    // Each smoothing tap is the mean of three Gaussian samples, at j and at this offset to either
    // side.
    const double o = half ? 0.5 : 0.25;
    auto e = [&](double x) { return std::exp(-x * x / (2 * sigma * sigma)); };
    std::vector<double> G, D;
    for (int j = 0; j < 25; ++j) {
        const double g = (e(j) + e(j + o) + e(j - o)) / 3;
        if (g < 0.00001)
            break;
        G.push_back(g);
        // The derivative is sampled at whole distances only. It is negative for j > 0, and the
        // sums below take the left value minus the right one, so a picture growing to the right
        // gives a positive gx. Neither kernel is scaled to a sum of 1.
        D.push_back(-j * e(j) / (sigma * sigma));
    }
    const int n = int(G.size());
    // Coordinates are clamped, so border pixels repeat outwards; the smoothing, the derivatives
    // and the suppression all depend on this near the edges.
    auto cx = [&](int x) { return std::clamp(x, 0, w - 1); };
    auto cy = [&](int y) { return std::clamp(y, 0, h - 1); };
    std::vector<double> gx(size_t(w * h), 0), gy(size_t(w * h), 0), V(size_t(w * h)), H(size_t(w * h));
    const double weights[3] = {2.0, 0.6, 0.6};
    for (int c = 0; c < 3; ++c) {
        auto I = [&](int x, int y) { return double(lab[3 * size_t(cy(y) * w + cx(x)) + size_t(c)]); };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double v = G[0] * I(x, y), hh = G[0] * I(x, y);
                for (int l = 1; l < n; ++l) {
                    v += G[size_t(l)] * (I(x, y + l) + I(x, y - l));
                    hh += G[size_t(l)] * (I(x + l, y) + I(x - l, y));
                }
                V[size_t(y * w + x)] = v;
                H[size_t(y * w + x)] = hh;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sx = 0, sy = 0;
                for (int l = 1; l < n; ++l) {
                    // The horizontal derivative works on the picture smoothed vertically, and the
                    // vertical one on the picture smoothed horizontally. Both smoothed planes must
                    // therefore be complete for the channel before this loop starts.
                    sx += D[size_t(l)] * (V[size_t(y * w + cx(x - l))] - V[size_t(y * w + cx(x + l))]);
                    sy += D[size_t(l)] * (H[size_t(cy(y - l) * w + x)] - H[size_t(cy(y + l) * w + x)]);
                }
                // The channels are added with their signs before squaring, so opposite changes can
                // cancel: a slope of 3 in the first channel counts 6, a slope of -10 in the second
                // counts -6.
                gx[size_t(y * w + x)] += weights[c] * sx;
                gy[size_t(y * w + x)] += weights[c] * sy;
            }
    }
    EdgeReference r;
    r.m.resize(size_t(w * h));
    r.s.resize(size_t(w * h));
    r.margin.resize(size_t(w * h));
    for (size_t i = 0; i < r.m.size(); ++i)
        r.m[i] = gx[i] * gx[i] + gy[i] * gy[i];
    auto M = [&](int x, int y) { return r.m[size_t(cy(y) * w + cx(x))]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            const double ux = gx[i], uy = gy[i], m = r.m[i];
            double a, b;
            if (std::abs(uy) > std::abs(ux)) {
                // The gradient line passes between two neighbours of the row above, and t is the
                // share of the diagonal one. For ux = 1 and uy = 2 the share is 0.5 and dx is -1,
                // so a lies halfway between (x - 1, y - 1) and (x, y - 1).
                const double t = std::abs(ux) / std::abs(uy);
                const int dx = ux * uy > 0 ? -1 : 1; // diagonal above: left for equal signs
                a = t * M(x + dx, y - 1) + (1 - t) * M(x, y - 1);
                b = t * M(x - dx, y + 1) + (1 - t) * M(x, y + 1);
            } else {
                // A pixel without any gradient comes here with 0 / 0. The NaN makes the comparison
                // below false, and the strength becomes 0 times the gain, which is still 0.
                const double t = std::abs(uy) / std::abs(ux);
                const int dy = ux * uy > 0 ? 1 : -1; // diagonal right: below for equal signs
                a = t * M(x + 1, y + dy) + (1 - t) * M(x + 1, y);
                b = t * M(x - 1, y - dy) + (1 - t) * M(x - 1, y);
            }
            r.margin[i] = m - std::max(a, b);
            // Only a strictly larger neighbour suppresses a pixel, so equal maxima side by side
            // both stay. The step test further down relies on the same rule for its two columns.
            r.s[i] = m < std::max(a, b) ? 0 : std::min(255.0, m * gain);
        }
    return r;
}

} // namespace

TEST(DetectEdges, MatchesADoublePrecisionReferenceWithSuppression)
{
    const int w = 32, h = 32;
    const std::vector<float> lab = labFixture(w, h, 7);
    for (const auto& [half, sigma] : {std::pair{true, 1.5f}, {false, 1.0f}, {true, 0.525f}, {true, 3.0f}}) {
        const float gain = std::pow(0.42f, 4.0f);
        std::vector<float> m(size_t(w * h)), s(size_t(w * h));
        ASSERT_TRUE(Outline::detectEdges(w, h, lab.data(), m.data(), s.data(), half, sigma, gain, nullptr, nullptr));
        const EdgeReference ref = edgeReference(w, h, lab, half, sigma, gain);
        const double top = *std::max_element(ref.m.begin(), ref.m.end());
        int compared = 0, survivors = 0;
        for (size_t i = 0; i < ref.m.size(); ++i) {
            // The tolerance grows with the strongest edge of the picture, because small gradients
            // are differences of large sums and carry the rounding error of those sums.
            ASSERT_NEAR(m[i], ref.m[i], 1e-5 * top) << "sigma " << sigma << " pixel " << i;
            if (std::abs(ref.margin[i]) <= 1e-5 * top)
                continue; // a tie within rounding: either answer is right
            ++compared;
            survivors += ref.s[i] > 0;
            ASSERT_NEAR(s[i], ref.s[i], 1e-4 * std::max(1.0, ref.s[i])) << "sigma " << sigma << " pixel " << i;
        }
        // These bounds keep the comparison meaningful: at least 922 of the 1024 pixels must be
        // clear of ties, and the suppression must neither erase nearly everything nor let half of
        // the picture through.
        EXPECT_GT(compared, w * h * 9 / 10);
        EXPECT_GT(survivors, 20);
        EXPECT_LT(survivors, w * h / 2);
    }
}

TEST(DetectEdges, UniformPictureHasNoEdgesAndAStepHasTwoEqualColumns)
{
    const int w = 16, h = 10;
    std::vector<float> lab(3 * w * h, 20.0f);
    // Filled with 7 beforehand, so a detector that returned without writing its planes would be
    // noticed.
    std::vector<float> m(w * h, 7.0f), s(w * h, 7.0f);
    ASSERT_TRUE(Outline::detectEdges(w, h, lab.data(), m.data(), s.data(), true, 1.5f, 1.0f, nullptr, nullptr));
    EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float v) { return v == 0.0f; }));
    ASSERT_TRUE(Outline::hysteresis(w, h, s.data(), nullptr));
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float v) { return v == 0.0f; }));

    for (int i = 0; i < w * h; ++i)
        lab[3 * size_t(i)] = i % w < 8 ? 20.0f : 60.0f;
    ASSERT_TRUE(Outline::detectEdges(w, h, lab.data(), m.data(), s.data(), true, 1.5f, 1.0f, nullptr, nullptr));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = s[size_t(y * w + x)];
            if (x == 7 || x == 8) {
                EXPECT_GT(v, 0.0f) << x << "," << y;
                // The step lies between columns 7 and 8, and 15 - x mirrors one onto the other.
                // Both have the same gradient, so neither suppresses the other, and the two
                // strengths must match exactly.
                EXPECT_EQ(v, s[size_t(y * w + 15 - x)]);
            } else {
                EXPECT_EQ(v, 0.0f) << x << "," << y;
            }
        }
}

TEST(CompressEdges, FollowsTheToneCurve)
{
    auto E = [](double x) {
        if (x > -1)
            return 0.3536 * x * x + 0.9664 * x + 1;
        if (x > -2.4938)
            return 0.2592 * x + 0.6464;
        return 0.0;
    };
    std::vector<float> s, m;
    // The values sit around the joints of the curve: 158 maps to about -0.997, just inside the
    // parabola, and 395 to about -2.492, just before the line ends. For 100 the expected strength
    // is about 239.
    for (float v : {0.0f, 1.0f, 100.0f, 158.0f, 200.0f, 255.0f, 395.0f, 1000.0f}) {
        s.push_back(v);
        m.push_back(v * 150.0f);
    }
    std::vector<float> s2 = s, m2 = m;
    Outline::compressEdges(s2.data(), m2.data(), s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_NEAR(s2[i], (1 - E(-0.0063095726 * s[i])) * 510, 1e-3) << s[i];
        EXPECT_NEAR(m2[i], (1 - E(-0.000074989424 * m[i])) * 255, 1e-3) << m[i];
        // The eight arguments run from 0 to -2.8 in steps of 0.4 and so visit all three pieces of
        // the curve.
        EXPECT_NEAR(Outline::expApprox(-float(i) * 0.4f), E(-double(i) * 0.4), 1e-6);
    }
    EXPECT_EQ(s2[0], 0.0f);
    EXPECT_EQ(s2.back(), 510.0f) << "far beyond the curve's end: a full line and more";
}

namespace {

// Keeps every 8-connected group of strengths >= 150 that holds one >= 250.
std::vector<float> hysteresisReference(int w, int h, const std::vector<float>& s)
{
    // -1 marks a pixel not yet reached. Labels are set when a pixel is pushed, not when it is
    // popped, so none enters the stack twice.
    std::vector<int> label(s.size(), -1);
    std::vector<float> out(s.size(), 0.0f);
    for (size_t seed = 0; seed < s.size(); ++seed) {
        if (s[seed] < 150 || label[seed] >= 0)
            continue;
        std::vector<size_t> members{seed}, stack{seed};
        label[seed] = int(seed);
        bool strong = false;
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            strong |= s[i] >= 250;
            const int x = int(i) % w, y = int(i) / w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    const size_t j = size_t(ny * w + nx);
                    if (s[j] >= 150 && label[j] < 0) {
                        label[j] = int(seed);
                        members.push_back(j);
                        stack.push_back(j);
                    }
                }
        }
        // Whether a group stays is known only once it has been walked completely, so its members
        // are collected first. Kept pixels retain their own strength; everything else remains 0.
        if (strong)
            for (size_t i : members)
                out[i] = s[i];
    }
    return out;
}

} // namespace

TEST(Hysteresis, KeepsExactlyTheGroupsThatHoldAStrongPixel)
{
    // The two tone thresholds: a chain of 160 touching a 260 stays, a chain of 200 goes.
    const int w = 12, h = 5;
    std::vector<float> s(w * h, 0.0f);
    for (int x = 1; x <= 5; ++x)
        s[size_t(1 * w + x)] = 160.0f;
    s[size_t(2 * w + 6)] = 260.0f; // diagonal neighbour of the chain's end
    // Row 3 stays empty, so this chain does not touch the strong pixel in row 2, and 200 alone is
    // not enough to keep it.
    for (int x = 1; x <= 8; ++x)
        s[size_t(4 * w + x)] = 200.0f;
    // Taken before the call below, which changes s in place.
    const std::vector<float> expected = hysteresisReference(w, h, s);
    ASSERT_TRUE(Outline::hysteresis(w, h, s.data(), nullptr));
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s[size_t(1 * w + 1)], 160.0f);
    EXPECT_EQ(s[size_t(4 * w + 1)], 0.0f);

    std::mt19937 rng(9);
    std::uniform_int_distribution<int> value(0, 300);
    for (int round = 0; round < 20; ++round) {
        const int W = 5 + round, H = 37 - round;
        std::vector<float> r(size_t(W * H));
        // Multiples of 10 hit the limits 150 and 250 exactly, so the test also notices when a
        // limit is taken as exclusive. The second draw clears about 40 percent of the pixels,
        // which breaks the picture into separate groups.
        for (float& v : r)
            v = float(value(rng) / 10 * 10) * (value(rng) < 120 ? 0.0f : 1.0f);
        const std::vector<float> ref = hysteresisReference(W, H, r);
        ASSERT_TRUE(Outline::hysteresis(W, H, r.data(), nullptr));
        ASSERT_EQ(r, ref) << W << "x" << H;
    }
}

TEST(OutlineTools, CancelledBeforeStartReturnsFalse)
{
    const int w = 16, h = 16;
    const std::vector<float> lab = labFixture(w, h, 2);
    ProgressData progress;
    progress.setCanceled(true);
    std::vector<float> out(lab.size()), scratch(lab.size()), m(w * h), s(w * h, 255.0f);
    EXPECT_FALSE(Outline::sigmaFilter(4, 8.8f, w, h, lab.data(), out.data(), scratch.data(), &progress, nullptr));
    EXPECT_FALSE(Outline::detectEdges(w, h, lab.data(), m.data(), s.data(), true, 1.5f, 1, &progress, nullptr));
    std::vector<float> strong(w * h, 300.0f), copy = strong;
    // A finished run would turn this weak pixel into 0, so the comparison below can tell an
    // untouched plane from a processed one.
    strong[5] = 10.0f;
    copy[5] = 10.0f;
    EXPECT_FALSE(Outline::hysteresis(w, h, strong.data(), &progress));
    EXPECT_EQ(strong, copy) << "a cancelled hysteresis leaves the strengths as they were";
}

TEST(OutlineTools, TinyPicturesFinishWithAndWithoutDisplay)
{
    CountingCallback counting;
    // In the small sizes the filter radius of 4 and the 15 taps of sigma 3 reach past the whole
    // picture, so nearly every sample is a border case.
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 7}, {7, 1}, {2, 2}, {3, 4}, {30001, 1}}) {
        std::vector<float> lab(3 * size_t(w) * size_t(h));
        for (size_t i = 0; i < lab.size(); ++i)
            lab[i] = float((i * 37) % 101);
        std::vector<float> out(lab.size()), scratch(lab.size()), m(size_t(w) * size_t(h)), s(m.size());
        EXPECT_TRUE(Outline::sigmaFilter(4, 8.8f, w, h, lab.data(), out.data(), scratch.data(), nullptr,
                                         &counting.callback));
        EXPECT_TRUE(Outline::detectEdges(w, h, out.data(), m.data(), s.data(), true, 3.0f, 1.0f, nullptr,
                                         &counting.callback));
        // A single pixel has no gradient at all, so a division by its length must not leave a NaN
        // behind for the steps that follow.
        for (float v : s)
            ASSERT_TRUE(std::isfinite(v));
        Outline::compressEdges(s.data(), m.data(), s.size());
        EXPECT_TRUE(Outline::hysteresis(w, h, s.data(), nullptr));
    }
    // An empty picture counts as finished, not as cancelled, so the result is true; null planes
    // are allowed because there is no pixel to read or write.
    EXPECT_TRUE(Outline::sigmaFilter(4, 8.8f, 0, 5, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Outline::detectEdges(5, 0, nullptr, nullptr, nullptr, true, 1.5f, 1.0f, nullptr, nullptr));
    EXPECT_TRUE(Outline::hysteresis(0, 0, nullptr, nullptr));
}

TEST(OutlineTools, RegionsArePaintedAtTheDisplayRows)
{
    // Heights 10 and 4: the sigma filter paints after rows 2, 4, 6, 8 of each
    // pass (every height / 5, row 0 left out), the edge detector after rows 0
    // and 5 of both passes of each of its three channels (every height / 2).
    // Below 5 rows the sigma filter paints nothing (a period of 0).
    const struct {
        int height;
        int sigmaShows;
        // Height 4 has a period of 2 and paints after rows 0 and 2, again 2 rows times 2 passes
        // times 3 channels. Height 1 has a period of 0 and paints nothing.
        int edgeShows;
    } cases[] = {{10, 8, 12}, {4, 0, 12}, {1, 0, 0}};
    for (const auto& c : cases) {
        CountingCallback counting;
        const int w = 6;
        std::vector<float> lab(3 * size_t(w * c.height), 10.0f), out(lab.size()), scratch(lab.size());
        std::vector<float> m(size_t(w * c.height)), s(m.size());
        ASSERT_TRUE(Outline::sigmaFilter(2, 5.0f, w, c.height, lab.data(), out.data(), scratch.data(), nullptr,
                                         &counting.callback));
        EXPECT_EQ(counting.counter.shows, c.sigmaShows) << c.height;
        counting.counter.shows = 0;
        ASSERT_TRUE(Outline::detectEdges(w, c.height, lab.data(), m.data(), s.data(), true, 1.0f, 1.0f, nullptr,
                                         &counting.callback));
        EXPECT_EQ(counting.counter.shows, c.edgeShows) << c.height;
    }
}

TEST(OutlineTools, StrokesAndSmoothingPaintAtTheirDisplayRowsAndColumns)
{
    // Stroke fitting paints after rows that are multiples of height / 4 (row
    // 0 included); the Gaussian after rows that are multiples of height / 2
    // and columns that are multiples of width / 2. Periods of 0 paint
    // nothing.
    const struct {
        int width, height;
        // For 6 x 8 the strokes paint after rows 0, 2, 4 and 6, the Gaussian after rows 0 and 4
        // and columns 0 and 3. An odd size above 1 gives three Gaussian paintings: width 7 has a
        // period of 3 and paints after columns 0, 3 and 6.
        int strokeShows, gaussShows;
    } cases[] = {{6, 8, 4, 2 + 2}, {7, 3, 0, 3 + 3}, {1, 1, 0, 0}, {3, 1, 0, 3}, {1, 5, 5, 3}};
    for (const auto& c : cases) {
        CountingCallback counting;
        std::vector<float> s(size_t(c.width * c.height), 300.0f), m(s.size(), 0.0f), scratch(s.size());
        ASSERT_TRUE(Outline::thickenLines(c.width, c.height, s.data(), m.data(), 3, 5.0f, nullptr, &counting.callback));
        EXPECT_EQ(counting.counter.shows, c.strokeShows) << c.width << "x" << c.height;
        // The Gaussian is counted on its own, so the paintings of the stroke fitting must be
        // dropped first.
        counting.counter.shows = 0;
        ASSERT_TRUE(Outline::recursiveGauss(c.width, c.height, s.data(), scratch.data(), nullptr, &counting.callback,
                                            1.0f));
        EXPECT_EQ(counting.counter.shows, c.gaussShows) << c.width << "x" << c.height;
    }
}

} // namespace OutlineToolsTestFile

#include "OutlineToolsTest.moc"
