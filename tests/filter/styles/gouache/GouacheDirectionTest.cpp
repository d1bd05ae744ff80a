// The gouache direction field against a reference of its rule written here:
// the structure tensor summed in double over the 5 x 5 window cut by the
// border at the strong pixels of the shared Gaussian gradient, the ten seeds
// of a picture without edges, the fill of the rest by the shared membrane
// fill (at full resolution, or above 1,048,576 pixels on the grid of 3 x 3
// cells with its 2:1 interpolation), and theta = 0.5 atan2(2 Jxy, Jxx - Jyy).
// Angles are compared as orientations (modulo pi) where the tensor is not
// nearly isotropic.

#include "app/MatrixDynamic.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/GaussianGradient.h"
#include "filter/styles/common/MembraneFill.h"
#include "filter/styles/gouache/GouacheDirection.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace GouacheDirectionTestFile {

using Pelor::MatrixDynamic;

namespace {

struct Lcg {
    uint32_t state;
    int next()
    {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
};

struct Field {
    std::vector<double> theta, anisotropy;
};

enum class Fill { Full, Coarse };

Field reference(int W, int H, const std::vector<float>& L, Fill fill)
{
    const size_t n = size_t(W) * size_t(H);
    std::vector<float> gx(n), gy(n);
    GaussianGradient(W, H, L.data(), gx.data(), gy.data(), nullptr, 0.85f);
    MatrixDynamic<float> J[3] = {MatrixDynamic<float>(W, H), MatrixDynamic<float>(W, H), MatrixDynamic<float>(W, H)};
    MatrixDynamic<unsigned char> mask(W, H);
    int strong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y * W + x);
            if (!(gx[i] * gx[i] + gy[i] * gy[i] > 6.25f)) {
                mask(y, x) = 1;
                continue;
            }
            ++strong;
            double s[3] = {0, 0, 0};
            for (int v = std::max(y - 2, 0); v <= std::min(y + 2, H - 1); ++v)
                for (int u = std::max(x - 2, 0); u <= std::min(x + 2, W - 1); ++u) {
                    const double a = gx[size_t(v * W + u)], b = gy[size_t(v * W + u)];
                    s[0] += a * a, s[1] += a * b, s[2] += b * b;
                }
            for (int k = 0; k < 3; ++k)
                J[k](y, x) = float(s[k]);
        }
    if (strong < 10) {
        Lcg seeds{10};
        for (int k = 0; k < 10; ++k) {
            const int x = seeds.next() % W, y = seeds.next() % H;
            mask(y, x) = 0;
            J[0](y, x) = 1, J[1](y, x) = -1, J[2](y, x) = 1;
        }
    }
    if (fill == Fill::Full) {
        for (auto& j : J)
            fillMaskedByMembrane(j, mask, nullptr);
    } else {
        const int cw = (W + 2) / 3, ch = (H + 2) / 3;
        MatrixDynamic<unsigned char> coarseMask(cw, ch);
        for (auto& j : J) {
            MatrixDynamic<float> C(cw, ch);
            for (int cj = 0; cj < ch; ++cj)
                for (int ci = 0; ci < cw; ++ci) {
                    double sum = 0;
                    int count = 0;
                    for (int y = 3 * cj; y < std::min(3 * cj + 3, H); ++y)
                        for (int x = 3 * ci; x < std::min(3 * ci + 3, W); ++x)
                            if (mask(y, x) == 0)
                                sum += j(y, x), ++count;
                    C(cj, ci) = count ? float(sum / count) : 0.0f;
                    coarseMask(cj, ci) = count ? 0 : 1;
                }
            fillMaskedByMembrane(C, coarseMask, nullptr);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    if (mask(y, x) == 0)
                        continue;
                    const int i = x / 3, jj = y / 3, rx = x % 3, ry = y % 3;
                    if (rx == 1 && ry == 1)
                        j(y, x) = C(jj, i);
                    else
                        j(y, x) = float((2.0 * C(jj, i) +
                                         C(std::clamp(jj + ry - 1, 0, ch - 1), std::clamp(i + rx - 1, 0, cw - 1))) /
                                        3.0);
                }
        }
    }
    Field f{std::vector<double>(n), std::vector<double>(n)};
    for (size_t i = 0; i < n; ++i) {
        const double xx = J[0].data[i], xy = J[1].data[i], yy = J[2].data[i];
        f.theta[i] = 0.5 * std::atan2(2 * xy, xx - yy);
        f.anisotropy[i] = std::hypot(xx - yy, 2 * xy) / (std::abs(xx) + std::abs(yy) + 1e-20);
    }
    return f;
}

// The largest orientation difference where the reference is anisotropic.
double worstAngle(const std::vector<float>& theta, const Field& ref)
{
    double worst = 0;
    for (size_t i = 0; i < theta.size(); ++i)
        if (ref.anisotropy[i] > 1e-2)
            worst = std::max(worst, std::abs(std::remainder(double(theta[i]) - ref.theta[i], M_PI)));
    return worst;
}

using Picture = std::function<float(int x, int y, int W, int H)>;

// A ramp along x on the left, along y on the right, flat between.
const Picture bands = [](int x, int y, int W, int) {
    if (x < W / 3)
        return float(x) * 1.5f + 2.0f * std::sin(0.4f * float(y));
    if (x >= 2 * W / 3)
        return 50.0f + float(y) * 1.5f + 2.0f * std::sin(0.3f * float(x));
    return 40.0f;
};

std::vector<float> paint(int W, int H, const Picture& p)
{
    std::vector<float> L(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            L[size_t(y * W + x)] = p(x, y, W, H);
    return L;
}

} // namespace

TEST(GouacheDirection, MatchesTheRuleOnSmallPictures)
{
    const struct {
        const char* name;
        int W, H;
        Picture picture;
    } cases[] = {
        {"allStrong", 37, 29,
         [](int x, int y, int, int) { return float(x) + 0.6f * float(y) + 3.0f * std::sin(0.5f * x) * std::cos(0.3f * y); }},
        {"bands", 60, 40, bands},
        {"cornerSpot", 20, 15, [](int x, int y, int, int) { return x == 0 && y == 0 ? 100.0f : 0.0f; }},
        {"fewEdges", 30, 30, [](int x, int y, int, int) { return x == 15 && y == 15 ? 3.0f : 0.0f; }},
        {"thin", 3, 40, bands},
        {"oneColumn", 1, 50, [](int, int y, int, int) { return float(y) * 2.0f; }},
        {"oneRow", 50, 1, [](int x, int, int, int) { return float(x % 7) * 9.0f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> L = paint(c.W, c.H, c.picture);
        std::vector<float> theta(L.size(), 99.0f);
        ASSERT_TRUE(Gouache::CreateDirection(c.W, c.H, L.data(), theta.data(), nullptr));
        for (float t : theta)
            ASSERT_TRUE(t >= -M_PI / 2 - 1e-6 && t <= M_PI / 2 + 1e-6) << t;
        EXPECT_LT(worstAngle(theta, reference(c.W, c.H, L, Fill::Full)), 2e-3);
    }
}

// Without edges the ten seeded tensors (1, -1, 1) fill Jxx and Jyy alike and
// Jxy with the opposite sign: the strokes all lean at -45 degrees.
TEST(GouacheDirection, PictureWithoutEdgesLeansAtMinusFortyFiveDegrees)
{
    const int W = 40, H = 30;
    const std::vector<float> L(size_t(W * H), 55.0f);
    std::vector<float> theta(L.size());
    ASSERT_TRUE(Gouache::CreateDirection(W, H, L.data(), theta.data(), nullptr));
    for (float t : theta)
        ASSERT_EQ(t, float(0.5 * std::atan2(-2.0f, 0.0f)));
}

// 1024 x 1024 pixels are filled at full resolution (and not as the grid of
// 3 x 3 cells would fill them), one more column switches to the grid.
TEST(GouacheDirection, FillSwitchesToTheCoarseGridAboveAMegapixel)
{
    if (Pelor::Test::kSanitized)
        GTEST_SKIP() << "a megapixel of membrane fills, twice over: the optimised build checks it";
    for (const int W : {1024, 1025}) {
        const int H = 1024;
        SCOPED_TRACE(W);
        const std::vector<float> L = paint(W, H, bands);
        std::vector<float> theta(L.size());
        ASSERT_TRUE(Gouache::CreateDirection(W, H, L.data(), theta.data(), nullptr));
        EXPECT_LT(worstAngle(theta, reference(W, H, L, W == 1024 ? Fill::Full : Fill::Coarse)), 2e-3);
        if (W == 1024) { // the coarse grid would have given another field
            EXPECT_GT(worstAngle(theta, reference(W, H, L, Fill::Coarse)), 1e-2);
        }
    }
}

TEST(GouacheDirection, CancelEndsTheStepWithoutAField)
{
    const int W = 30, H = 20;
    const std::vector<float> L = paint(W, H, bands);
    std::vector<float> theta(L.size(), 7.0f);
    Pelor::DataStorage::ProgressData progress;
    progress.setCanceled(true);
    EXPECT_FALSE(Gouache::CreateDirection(W, H, L.data(), theta.data(), &progress));
    EXPECT_TRUE(std::all_of(theta.begin(), theta.end(), [](float t) { return t == 7.0f; }));
}

} // namespace GouacheDirectionTestFile
