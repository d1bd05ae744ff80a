// The brush stamp against a double-precision transcription of its shape
// (ellipse and rectangle, soft edge, supersampled outline band, rotation,
// aspect), and the dab sampler against exact bilinear weights.

#include "filter/brushes/BrushStamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Pelor::BrushStamp;
using Pelor::DabSampler;

// One brush shape. As modelStamp uses them, hardness is the percentage of the radius kept at full
// strength before the edge softens. An aspect below 1 shrinks the height and one above 1 shrinks
// the width, while the other side keeps the full size.
struct ShapeCase {
    bool ellipse;
    int size;
    int hardness;
    double aspect;
    int degrees;
};

// The strength of every grid sample, computed on every row; `ambiguous`
// marks samples whose choice between the supersampled band and a single
// evaluation sits within rounding of the band's edge, where single and
// double precision may decide differently.
struct ModelStamp {
    int N = 0;
    // Strengths from 0 to 1, stored row by row, with row i and column j at i * N + j. The test
    // scales them by 65535 before comparing.
    std::vector<double> value;
    std::vector<bool> ambiguous;
};

// Falls from 1 at q = 0 through 0.5 at q = 0.5 to 0 at q = 1, flat at both ends. Beyond 1 it
// climbs again (smooth(1.5) is 1), so callers must stop at the outline themselves.
double smooth(double q)
{
    return 2 * q * q * q - 3 * q * q + 1;
}

ModelStamp modelStamp(const ShapeCase& c)
{
    const double S = c.size / 2.0;
    const double a = c.size * c.hardness / 200.0;
    // Aspect and angle go through float first because the stamp holds them as floats; otherwise
    // the model would describe a slightly different shape.
    const double U = float(c.aspect);
    const double phi = float(c.degrees * M_PI / 180.0);
    const double cc = S - a;
    // The soft edge is the radius minus the hard radius, with a lower limit. Size 20 at hardness
    // 100 has S = 10 and cc = 0, so e becomes 2 and full strength ends at I = 8. Size 7 at
    // hardness 100 is too small for that rule and gets r = 1 and I = 2.5. Either way r stays above
    // zero, which the division in falloff relies on.
    double e = cc;
    if (cc < 2 && S * U >= 10)
        e = 2;
    const double r = e < 1 ? std::min(S, 1.0) : e;
    const double I = S - r;
    // Half the width of the supersampled band around the outline. Wide soft edges need none: size
    // 64 at hardness 0 has cc = 32, so w is 0 and no sample can satisfy both band conditions.
    const double w = (cc * U <= 10 && S >= 1) ? 0.71 : 0.0;
    // A turned rectangle reaches out by its diagonal, so its grid grows by the square root of 2.
    // Size 31 at 30 degrees gives lround(43.84) + 4 = 48 samples a side, where an upright one
    // would have 35.
    const double f = c.ellipse ? 1.0 : (phi != 0 ? 1.41421354 : 1.0);
    ModelStamp m;
    m.N = int(std::lround(f * 2 * S)) + 4;
    const int N = m.N;
    m.value.assign(size_t(N * N), 0.0);
    m.ambiguous.assign(size_t(N * N), false);

    // t is the short half-axis, kept from shrinking below one pixel or below S if that is smaller.
    // Distances along the short axis are stretched by S / t, so the ellipse can be measured as a
    // circle of radius S: size 33 at aspect 0.5 has t = 8.25 and Yy = 2.
    const double t = std::max(std::min(S, 1.0), U > 1 ? S / U : S * U);
    const double v = U > 1 ? S / t : t / S;
    const double Yx = v > 1 ? v : 1, Yy = v < 1 ? 1 / v : 1;
    const double M = N / 2.0;
    auto map = [&](double x, double y, double& px, double& py) {
        const double dx = x - M, dy = y - M;
        px = M + dx * std::cos(phi) - dy * std::sin(phi);
        py = M + dx * std::sin(phi) + dy * std::cos(phi);
    };
    auto falloff = [&](double rho) { return rho <= I ? 1.0 : std::max(0.0, smooth((rho - I) / r)); };
    auto rhoOf = [&](double px, double py) { return std::hypot((px - M) * Yx, (py - M) * Yy); };
    // Distance of each focus from the centre. It is 0 for a circle, where both foci meet.
    const double D = std::sqrt(S * S - t * t);
    const bool vertical = v > 1;
    const double hx = vertical ? t : S, hy = vertical ? S : t;
    // The rectangle's soft edge shrinks with its short side, and J is also the radius of its
    // rounded corners. Strength is full inside the box reduced by J and falls with the distance
    // from that box.
    const double J = r * t / S;
    auto box = [&](double qx, double qy) {
        const double ox = std::fabs(qx - M) - (hx - J), oy = std::fabs(qy - M) - (hy - J);
        if (ox <= 0 && oy <= 0)
            return 1.0;
        const double rho = ox <= 0 ? oy : (oy <= 0 ? ox : std::hypot(ox, oy));
        return rho >= J ? 0.0 : smooth(rho / J);
    };
    // Averages 9 x 9 points spread evenly over the sample's unit square, each rotated separately
    // into the shape's own frame.
    auto super = [&](int j, int i, auto&& sample) {
        double sum = 0;
        for (int k = 0; k < 9; ++k)
            for (int l = 0; l < 9; ++l) {
                double qx, qy;
                map(j + (l + 0.5) / 9.0, i + (k + 0.5) / 9.0, qx, qy);
                sum += sample(qx, qy);
            }
        return sum / 81;
    };
    const double eps = 1e-4;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            double px, py;
            map(j + 0.5, i + 0.5, px, py);
            double val = 0;
            bool amb = false;
            if (c.ellipse) {
                // Half the sum of the distances to the two foci, which equals S exactly on the
                // outline. It decides only whether a sample is outside, in the band or inside; the
                // strength comes from rhoOf.
                const double d = vertical ? (std::hypot(px - M, py - M + D) + std::hypot(px - M, py - M - D)) / 2
                                          : (std::hypot(px - M + D, py - M) + std::hypot(px - M - D, py - M)) / 2;
                amb = std::fabs(d - (S + w)) < eps || std::fabs(d - (S - w)) < eps;
                if (d <= S + w)
                    val = d > S - w ? super(j, i, [&](double qx, double qy) {
                        const double rho = rhoOf(qx, qy);
                        // Points of a band sample can lie outside the outline, where the falloff
                        // curve would rise again, so they count as zero.
                        return rho < S ? falloff(rho) : 0.0;
                    })
                                    : falloff(rhoOf(px, py));
            } else {
                const double ox = std::fabs(px - M), oy = std::fabs(py - M);
                amb = std::fabs(ox - (hx + w)) < eps || std::fabs(oy - (hy + w)) < eps ||
                      std::fabs(ox - (hx - w)) < eps || std::fabs(oy - (hy - w)) < eps;
                if (ox <= hx + w && oy <= hy + w)
                    val = (ox > hx - w || oy > hy - w) ? super(j, i, box) : box(px, py);
            }
            m.value[size_t(i * N + j)] = val;
            m.ambiguous[size_t(i * N + j)] = amb;
        }
    return m;
}

class BrushStampShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(BrushStampShapes, EverySampleWithinOneOfTheModel)
{
    const ShapeCase c = GetParam();
    BrushStamp stamp;
    stamp.ellipse = c.ellipse;
    stamp.aspect = float(c.aspect);
    stamp.angle = float(c.degrees * M_PI / 180.0);
    // The arguments are the hard radius and then the full radius, so size 40 at hardness 20 passes
    // 4 and 20.
    stamp.Build(float(c.size * c.hardness) / 200.0f, float(c.size) * 0.5f);
    const ModelStamp m = modelStamp(c);
    ASSERT_EQ(stamp.width(), m.N);
    const int N = m.N;
    int checked = 0, minX = N / 2, maxX = N / 2, minY = N / 2, maxY = N / 2;
    bool edgeAmbiguous = false;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            const double expected = m.value[size_t(i * N + j)] * 65535.0;
            const int got = stamp.grid()[i * N + j];
            // The box is gathered from the stamp's own samples before ambiguous ones are skipped,
            // since the stamp's extent counts those too.
            if (got) {
                minX = std::min(minX, j), maxX = std::max(maxX, j);
                minY = std::min(minY, i), maxY = std::max(maxY, i);
            }
            if (m.ambiguous[size_t(i * N + j)]) {
                edgeAmbiguous = true;
                continue;
            }
            ++checked;
            ASSERT_NEAR(got, expected, 1.0) << "row " << i << " column " << j;
        }
    // Keeps the test from passing merely because most samples were marked ambiguous.
    EXPECT_GT(checked, N * N / 3);
    // The extent is the box of the non-zero samples.
    if (!edgeAmbiguous) {
        EXPECT_EQ(stamp.extent().w, maxX - minX + 1);
        EXPECT_EQ(stamp.extent().h, maxY - minY + 1);
    }
    // The box is symmetric about the centre, so a dab can be centred on it.
    EXPECT_LE(std::abs((minX + maxX + 1) - 2 * (N / 2)), 1);
}

// The cases fall on both sides of the model's branches: radii below one pixel, soft edges with and
// without the band, a radius of exactly 10 where the two-pixel edge begins, and upright and turned
// shapes of both kinds.
INSTANTIATE_TEST_SUITE_P(
    ShapesSizesHardnessAspectsAngles, BrushStampShapes,
    ::testing::Values(ShapeCase{true, 1, 50, 1.0, 0}, ShapeCase{true, 2, 100, 1.0, 0}, ShapeCase{true, 5, 0, 1.0, 0},
                      ShapeCase{true, 10, 50, 1.0, 0}, ShapeCase{true, 20, 100, 1.0, 0},
                      ShapeCase{true, 33, 80, 0.5, 0}, ShapeCase{true, 40, 20, 0.5, 30},
                      ShapeCase{true, 41, 60, 2.0, 45}, ShapeCase{true, 64, 0, 1.0, 0},
                      ShapeCase{true, 66, 100, 1.0, 0}, ShapeCase{true, 101, 50, 0.7, 15},
                      ShapeCase{true, 150, 90, 1.0, 0}, ShapeCase{false, 1, 50, 1.0, 0},
                      ShapeCase{false, 7, 100, 1.0, 0}, ShapeCase{false, 16, 0, 1.0, 0},
                      ShapeCase{false, 30, 50, 0.5, 0}, ShapeCase{false, 31, 70, 1.0, 30},
                      ShapeCase{false, 45, 100, 2.0, 10}, ShapeCase{false, 80, 50, 1.0, 0},
                      ShapeCase{false, 99, 30, 0.6, 60}, ShapeCase{false, 120, 100, 1.0, 90},
                      // the largest brushes: the colour and history brushes reach 1000 pixels,
                      // the smudge 300, the blur 200
                      ShapeCase{true, 1000, 50, 1.0, 0}, ShapeCase{false, 300, 50, 0.5, 20},
                      ShapeCase{true, 200, 0, 1.0, 0}));

TEST(BrushStamp, AHardCircleKeepsATwoPixelSoftEdgeAndTheDocumentedGridSize)
{
    BrushStamp stamp;
    stamp.Build(25.0f, 25.0f); // size 50, hardness 100
    ASSERT_EQ(stamp.width(), 54);
    // Full strength up to radius 23, zero beyond 25 plus the band.
    const int c = 27;
    // Samples are measured at their centres, half a pixel further out than the index suggests: c +
    // 22 lies about 22.5 from the middle, c + 24 about 24.5 and c + 26 about 26.5.
    EXPECT_EQ(stamp.at(c + 22, c), 65535);
    EXPECT_EQ(stamp.at(c + 26, c), 0);
    EXPECT_GT(stamp.at(c + 24, c), 0);
    EXPECT_LT(stamp.at(c + 24, c), 65535);
}

TEST(BrushStamp, ARebuildWithASmallerShapeLeavesNoOldSamples)
{
    BrushStamp stamp;
    stamp.Build(50.0f, 100.0f);
    stamp.Build(1.0f, 2.0f);
    // Radius 2 gives 4 + 4 = 8 samples a side. Index 0 lies 3.5 from the middle, beyond the
    // outline and its band, so a non-zero value there would be left from the larger stamp.
    ASSERT_EQ(stamp.width(), 8);
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(stamp.at(0, v), 0);
}

// The dab sampler's value against the grid placed with exact bilinear weights.
TEST(DabSampler, PlacesTheGridBilinearlyAtSubPixelPositions)
{
    for (const int size : {9, 10}) { // odd and even grids
        BrushStamp stamp;
        stamp.Build(float(size) * 0.25f, float(size) * 0.5f);
        const int N = stamp.width();
        // Whole, quarter and half positions, one just short of the next pixel, and a negative one,
        // where rounding down and truncating differ.
        for (const double x : {20.0, 20.25, 20.5, 20.75, 20.99, -0.3}) {
            const double y = 30.4;
            const DabSampler dab(stamp, float(x), float(y));
            const Pelor::IRect r = dab.rect();
            // A shift by part of a pixel spreads each grid sample over two pixels, hence one more
            // column than the extent, even at a whole x.
            EXPECT_EQ(r.width(), stamp.extent().w + 1);
            // The grid sample (u, v) lies at image position x - N/2 + u + 0.5
            // for an odd grid and x - N/2 + u for an even one (its centre on
            // the pixel grid's corner nearest x).
            const double off = (N % 2) ? 0.5 : 0.0;
            double total = 0, totalModel = 0;
            for (int py = r.top; py < r.bottom; ++py)
                for (int px = r.left; px < r.right; ++px) {
                    // N / 2 is an integer division, and off restores the half it drops for odd
                    // grids. At x = 20.25 and px = 20, N = 14 gives gu = 6.75, a blend of a
                    // quarter of column 6 and three quarters of column 7; N = 13 gives 6.25.
                    const double gu = px - x + N / 2 + off;
                    const double gv = py - y + N / 2 + off;
                    const double u0 = std::floor(gu), v0 = std::floor(gv);
                    const double fu = gu - u0, fv = gv - v0;
                    auto at = [&](double u, double v) { return double(stamp.at(int(u), int(v))); };
                    const double model = at(u0, v0) * (1 - fu) * (1 - fv) + at(u0 + 1, v0) * fu * (1 - fv) +
                                         at(u0, v0 + 1) * (1 - fu) * fv + at(u0 + 1, v0 + 1) * fu * fv;
                    const double got = dab.value(px, py);
                    EXPECT_NEAR(got, model, 8.0) << "size " << size << " x " << x << " pixel " << px << "," << py;
                    total += got;
                    totalModel += model;
                }
            EXPECT_NEAR(total, totalModel, totalModel * 1e-3);
        }
    }
}

} // namespace
