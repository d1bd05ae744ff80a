// The stencil's contours: gradients against a double-precision convolution,
// non-maximum suppression against a double-precision reference and on a
// straight edge, hysteresis against an independent 8-connected labelling,
// the fill waves, and the line fits (a contour far from the origin paints
// the same strokes as near it).

#include "filter/styles/stencil/Edges.h"
#include "filter/styles/stencil/FillWave.h"
#include "filter/styles/stencil/MakeGrad.h"
#include "filter/styles/stencil/StencilJobs.h"

#include "StencilTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace EdgesTestFile {

using namespace StencilTest;

namespace {

struct Gradients {
    std::vector<double> gx, gy;
};

Gradients referenceGrad(int w, int h, double sigma, const std::vector<float>& img)
{
    std::vector<double> S, D;
    auto g = [&](double t) { return std::exp(-t * t / (2 * sigma * sigma)); };
    for (int i = 0; i < 8; ++i) {
        const double s = (g(i) + g(i + 0.5) + g(i - 0.5)) / 3;
        if (s < 1e-4)
            break;
        S.push_back(s);
        D.push_back(-i * g(i) / (sigma * sigma));
    }
    auto at = [&](const std::vector<double>& p, int x, int y) {
        return p[size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))];
    };
    const std::vector<double> I(img.begin(), img.end());
    std::vector<double> sh(I.size()), sv(I.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = S[0] * at(I, x, y), b = S[0] * at(I, x, y);
            for (size_t k = 1; k < S.size(); ++k) {
                a += S[k] * (at(I, x - int(k), y) + at(I, x + int(k), y));
                b += S[k] * (at(I, x, y - int(k)) + at(I, x, y + int(k)));
            }
            sh[size_t(y * w + x)] = a;
            sv[size_t(y * w + x)] = b;
        }
    Gradients r{std::vector<double>(I.size()), std::vector<double>(I.size())};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = 0, dy = 0;
            for (size_t k = 1; k < S.size(); ++k) {
                dx += D[k] * (at(sv, x - int(k), y) - at(sv, x + int(k), y));
                dy += D[k] * (at(sh, x, y - int(k)) - at(sh, x, y + int(k)));
            }
            r.gx[size_t(y * w + x)] = dx;
            r.gy[size_t(y * w + x)] = dy;
        }
    return r;
}

// Suppression in double precision: the squared magnitude against the two
// neighbours along the gradient, each interpolated between the straight and
// the diagonal neighbour on the gradient's side.
std::vector<double> referenceSuppression(int w, int h, double gain, const std::vector<float>& gx,
                                         const std::vector<float>& gy)
{
    auto e = [&](int x, int y) {
        const size_t i = size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1));
        return double(gx[i]) * gx[i] + double(gy[i]) * gy[i];
    };
    std::vector<double> out(gx.size(), 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            const double m = e(x, y);
            if (m == 0)
                continue;
            // Step towards the gradient, rounded to the dominant axis and
            // the diagonal on its side.
            const int sx = gx[i] > 0 ? 1 : -1, sy = gy[i] > 0 ? 1 : -1;
            double ahead, behind;
            if (std::fabs(gy[i]) > std::fabs(gx[i])) {
                const double t = std::fabs(gx[i] / gy[i]);
                ahead = t * e(x + sx, y + sy) + (1 - t) * e(x, y + sy);
                behind = t * e(x - sx, y - sy) + (1 - t) * e(x, y - sy);
            } else {
                const double t = std::fabs(gy[i] / gx[i]);
                ahead = t * e(x + sx, y + sy) + (1 - t) * e(x + sx, y);
                behind = t * e(x - sx, y - sy) + (1 - t) * e(x - sx, y);
            }
            out[i] = m * gain < std::max(ahead, behind) * gain ? 0.0 : std::min(m * gain, 255.0);
        }
    return out;
}

// 8-connected components of the pixels >= 100 that hold a pixel >= 220.
std::vector<float> referenceHysteresis(int w, int h, const std::vector<float>& in)
{
    std::vector<int> parent(in.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int a) {
        while (parent[size_t(a)] != a)
            a = parent[size_t(a)] = parent[size_t(parent[size_t(a)])];
        return a;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (in[size_t(y * w + x)] < 100)
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h || in[size_t(yy * w + xx)] < 100)
                        continue;
                    parent[size_t(find(y * w + x))] = find(yy * w + xx);
                }
        }
    std::vector<bool> strong(in.size(), false);
    for (size_t i = 0; i < in.size(); ++i)
        if (in[i] >= 220)
            strong[size_t(find(int(i)))] = true;
    std::vector<float> out(in.size(), 0.0f);
    for (size_t i = 0; i < in.size(); ++i)
        if (in[i] >= 100 && strong[size_t(find(int(i)))])
            out[i] = in[i];
    return out;
}

float approxExp(float x)
{
    if (x > -1.0f)
        return 1.0f + 0.9664f * x + 0.3536f * x * x;
    if (x > -2.4938f)
        return 0.6464f + 0.2592f * x;
    return 0.0f;
}

} // namespace

TEST(StencilMakeGrad, MatchesTheDoublePrecisionConvolution)
{
    struct Case {
        int w, h;
        float sigma;
    } cases[] = {{32, 32, 1.5f}, {1, 19, 1.5f}, {21, 1, 1.5f}, {17, 23, 0.7f}, {30, 30, 3.0f}, {5, 5, 1.5f}};
    for (const Case& c : cases) {
        const std::vector<float> img = randomPlane(c.w, c.h, unsigned(c.w * 3 + c.h));
        std::vector<float> gx(img.size(), 5.0f), gy(img.size(), 5.0f);
        Stencil::MakeGrad(c.w, c.h, c.sigma, img.data(), gx.data(), gy.data(), nullptr);
        const Gradients r = referenceGrad(c.w, c.h, c.sigma, img);
        for (size_t i = 0; i < img.size(); ++i) {
            ASSERT_NEAR(gx[i], r.gx[i], 1e-5) << c.w << "x" << c.h << " at " << i;
            ASSERT_NEAR(gy[i], r.gy[i], 1e-5) << c.w << "x" << c.h << " at " << i;
        }
    }
}

// Seven taps at sigma 1.5: an impulse's x derivative reaches six columns
// along x (the derivative taps) and six rows along y (the y smoothing).
TEST(StencilMakeGrad, TapsAndSigns)
{
    const int n = 31, c = 15;
    std::vector<float> img(size_t(n * n), 0.0f), gx(img.size()), gy(img.size());
    img[size_t(c * n + c)] = 1.0f;
    Stencil::MakeGrad(n, n, 1.5f, img.data(), gx.data(), gy.data(), nullptr);
    EXPECT_GT(gx[size_t(c * n + c - 6)], 0.0f); // brighter to the right
    EXPECT_EQ(gx[size_t(c * n + c - 7)], 0.0f);
    EXPECT_LT(gx[size_t(c * n + c + 6)], 0.0f);
    EXPECT_GT(gx[size_t((c + 6) * n + c - 3)], 0.0f);
    EXPECT_EQ(gx[size_t((c + 7) * n + c - 3)], 0.0f);
    EXPECT_GT(gy[size_t((c - 6) * n + c)], 0.0f); // brighter downwards
    EXPECT_EQ(gy[size_t((c - 7) * n + c)], 0.0f);

    CountingProgress progress;
    Stencil::MakeGrad(n, n, 1.5f, img.data(), gx.data(), gy.data(), &progress);
    EXPECT_EQ(progress.steps, 2 * n);
    EXPECT_EQ(progress.maxTotal, 2 * n);
    // Not a positive sigma: zero gradients.
    Stencil::MakeGrad(n, n, -1.0f, img.data(), gx.data(), gy.data(), nullptr);
    EXPECT_EQ(*std::max_element(gx.begin(), gx.end()), 0.0f);
}

TEST(StencilMakeEdge, MatchesTheSuppressionReference)
{
    const int w = 40, h = 30;
    // Smooth blobs, so that gradients point every way.
    std::vector<float> img(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img[size_t(y * w + x)] = float(0.5 + 0.3 * std::sin(x * 0.31 + y * 0.17) * std::cos(y * 0.23 - x * 0.11));
    std::vector<float> gx(img.size()), gy(img.size()), edge(img.size(), -3.0f), mag(img.size(), -3.0f);
    Stencil::MakeGrad(w, h, 1.5f, img.data(), gx.data(), gy.data(), nullptr);
    for (float gain : {10.0f, 1500.0f, 0.0f}) {
        Stencil::MakeEdge(w, h, gain, edge.data(), mag.data(), gx.data(), gy.data());
        const std::vector<double> ref = referenceSuppression(w, h, gain, gx, gy);
        int kept = 0;
        for (size_t i = 0; i < edge.size(); ++i) {
            // Exact ties between the centre and a neighbour may fall either
            // way in float; away from them the results agree.
            ASSERT_NEAR(edge[i], ref[i], 1e-3 * std::max(1.0, ref[i])) << "gain " << gain << " at " << i;
            ASSERT_FLOAT_EQ(mag[i], 255.0f * (gx[i] * gx[i] + gy[i] * gy[i]));
            kept += edge[i] > 0;
        }
        if (gain > 0) {
            EXPECT_GT(kept, 20);
            EXPECT_LT(kept, int(edge.size()) / 4);
        }
    }
}

TEST(StencilMakeEdge, ThinsAStraightEdgeAndIgnoresFlatAreas)
{
    const int w = 30, h = 20;
    std::vector<float> img(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img[size_t(y * w + x)] = x < 15 ? 0.2f : 0.8f;
    std::vector<float> gx(img.size()), gy(img.size()), edge(img.size()), mag(img.size());
    Stencil::MakeGrad(w, h, 1.5f, img.data(), gx.data(), gy.data(), nullptr);
    Stencil::MakeEdge(w, h, 5000.0f, edge.data(), mag.data(), gx.data(), gy.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = edge[size_t(y * w + x)];
            if (x == 14 || x == 15)
                EXPECT_EQ(v, 255.0f) << x << "," << y;
            else
                EXPECT_EQ(v, 0.0f) << x << "," << y;
        }
    std::vector<float> flat(img.size(), 0.6f);
    Stencil::MakeGrad(w, h, 1.5f, flat.data(), gx.data(), gy.data(), nullptr);
    Stencil::GetEdge(w, h, edge.data(), gx.data(), gy.data(), nullptr, 5000.0f, 0.03f, 1.0f);
    for (float v : edge)
        EXPECT_EQ(v, 0.0f);
}

TEST(StencilHysteresis, MatchesAnIndependentLabelling)
{
    const float levels[] = {0, 40, 99, 100, 150, 219, 220, 255};
    for (unsigned seed : {1u, 2u, 3u}) {
        const int w = 47, h = 31;
        std::mt19937 rng(seed);
        std::vector<float> edge(size_t(w * h));
        for (float& v : edge) {
            const unsigned r = rng() % 100;
            v = r < 55 ? 0.0f : (r < 97 ? levels[1 + rng() % 5] : levels[6 + rng() % 2]);
        }
        const std::vector<float> ref = referenceHysteresis(w, h, edge);
        Stencil::Hysteresis(w, h, edge.data());
        EXPECT_EQ(edge, ref) << "seed " << seed;
    }
}

TEST(StencilFillWave, OrderBoundsAndMarks)
{
    // s_MPoint on a plane of ones marks the whole 7 x 7 window once, and
    // never a cell outside it; next to a corner only the part inside.
    const int w = 20, h = 12;
    std::vector<float> ones(size_t(w * h), 1.0f);
    uint8_t mask[49] = {};
    Stencil::s_MPoint inner(w, h, ones.data(), mask, 10, 6);
    Stencil::s_fillWave::fill(inner, 10, 6);
    EXPECT_EQ(std::count(mask, mask + 49, 1), 49);
    std::fill(mask, mask + 49, 0);
    Stencil::s_MPoint corner(w, h, ones.data(), mask, 1, 0);
    Stencil::s_fillWave::fill(corner, 1, 0);
    EXPECT_EQ(std::count(mask, mask + 49, 1), 5 * 4);
    // A U-shaped support: the far arm is reached only by turning back.
    std::vector<float> u(size_t(w * h), 0.0f);
    for (int y = 3; y <= 6; ++y)
        u[size_t(y * w + 8)] = u[size_t(y * w + 10)] = 1.0f;
    u[size_t(6 * w + 9)] = 1.0f;
    std::fill(mask, mask + 49, 0);
    Stencil::s_MPoint arm(w, h, u.data(), mask, 8, 3);
    Stencil::s_fillWave::fill(arm, 8, 3);
    EXPECT_EQ(std::count(mask, mask + 49, 1), 6); // the near arm, the bottom and the far arm's foot
    EXPECT_EQ(mask[(10 - 8 + 3) + (6 - 3 + 3) * 7], 1);
    EXPECT_EQ(mask[(10 - 8 + 3) + (5 - 3 + 3) * 7], 0);

    // s_addPoint: a band fill labels, counts and sums its segment; a seed
    // outside the image does nothing.
    std::vector<float> values = {0.1f, 0.2f, 0.9f, 0.15f, 0.8f, 0.1f};
    std::vector<int32_t> labels(6, -1);
    Stencil::s_addPoint seg(3, 2, values.data(), labels.data());
    seg.label = 4;
    seg.low = 0.0f;
    seg.high = 0.5f;
    Stencil::s_fillWave::fill(seg, 0, 0);
    EXPECT_EQ(labels, (std::vector<int32_t>{4, 4, -1, 4, -1, 4}));
    EXPECT_EQ(seg.count, 4);
    EXPECT_FLOAT_EQ(seg.sum, 0.1f + 0.2f + 0.15f + 0.1f);
    Stencil::s_fillWave::fill(seg, 3, 0);
    Stencil::s_fillWave::fill(seg, -1, 1);
    EXPECT_EQ(seg.count, 4);
}

// A straight run of edge pixels is one line: the stroke keeps the run's
// value on it and fades with the square of the distance from it.
TEST(StencilVectorize, StraightRunAndIsolatedPixel)
{
    const int w = 40, h = 21;
    std::vector<float> edge(size_t(w * h), 0.0f), mag(edge.size(), 0.0f);
    for (int x = 5; x < 35; ++x)
        edge[size_t(10 * w + x)] = 200.0f;
    edge[size_t(2 * w + 2)] = 250.0f; // alone: fewer than 4 support pixels, no line
    const float k1 = 0.25f;
    Stencil::Vectorize(w, h, edge.data(), mag.data(), k1, 0.01f);
    for (int d = 0; d <= 5; ++d) {
        const float expected = approxExp(-k1 * float(d * d)) * 200.0f;
        EXPECT_NEAR(edge[size_t((10 + d) * w + 20)], expected, 1e-3) << d;
        EXPECT_NEAR(edge[size_t((10 - d) * w + 20)], expected, 1e-3) << d;
    }
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(edge[size_t(y * w + x)], 0.0f) << x << "," << y;
}

// The same curved contour near the origin and some 60000 pixels away gives
// the same strokes: the fits depend only on the contour's shape.
TEST(StencilVectorize, FarFromTheOriginFitsLikeNearIt)
{
    const int h = 32;
    auto paint = [&](int w, int ox) {
        std::vector<float> edge(size_t(w) * h, 0.0f), mag(edge.size(), 0.0f);
        for (int k = 0; k < 40; ++k) {
            const double a = k * std::numbers::pi / 80;
            const int x = ox + int(std::lround(20 * std::cos(a))), y = 4 + int(std::lround(20 * std::sin(a)));
            edge[size_t(y) * size_t(w) + size_t(x)] = float(120 + (k * 37) % 130);
            mag[size_t(y) * size_t(w) + size_t(x)] = 3.0f;
        }
        Stencil::Vectorize(w, h, edge.data(), mag.data(), 0.3f, 0.05f);
        std::vector<float> window;
        for (int y = 0; y < h; ++y)
            for (int x = ox - 4; x < ox + 28; ++x)
                window.push_back(edge[size_t(y) * size_t(w) + size_t(x)]);
        return window;
    };
    const std::vector<float> near = paint(40, 6);
    const std::vector<float> far = paint(60040, 60006);
    EXPECT_EQ(near, far);
    EXPECT_GT(*std::max_element(near.begin(), near.end()), 100.0f);
}

TEST(StencilGetEdge, ProgressAndCancellation)
{
    const int w = 24, h = 16;
    const std::vector<float> img = randomPlane(w, h, 21);
    std::vector<float> gx(img.size()), gy(img.size()), edge(img.size());
    Stencil::MakeGrad(w, h, 1.5f, img.data(), gx.data(), gy.data(), nullptr);
    CountingProgress progress;
    Stencil::GetEdge(w, h, edge.data(), gx.data(), gy.data(), &progress, 3000.0f, 0.02f, 1.0f);
    EXPECT_EQ(progress.steps, 4);
    EXPECT_EQ(progress.maxTotal, 4);
    for (float v : edge)
        EXPECT_TRUE(v >= 0.0f && v <= 255.0f);
    CountingProgress cancelled;
    cancelled.setCanceled(true);
    Stencil::GetEdge(w, h, edge.data(), gx.data(), gy.data(), &cancelled, 3000.0f, 0.02f, 1.0f);
    EXPECT_EQ(cancelled.steps, 0);
}

} // namespace EdgesTestFile
