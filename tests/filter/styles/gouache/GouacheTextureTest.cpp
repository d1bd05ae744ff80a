// The gouache stroke texture against a double-precision reference of its
// rule (one generator draw per pixel, the Young-van Vliet recursion along
// the rows at sigmaX and along the columns at sigmaY with the ends held, the
// contrast stretch), the pictures too small to smooth, the draws consumed,
// and the progress steps with cancellation.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/gouache/GouacheTexture.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace GouacheTextureTestFile {

namespace {

struct Lcg {
    uint32_t state = 0;
    int next()
    {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
};

// One line through the recursion, coefficients from sigma, all in double.
void recursion(std::vector<double>& x, double sigma)
{
    const double q = sigma >= 2.5   ? 0.98711 * sigma - 0.96330
                     : sigma >= 0.5 ? 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * sigma)
                                    : 0.229541 * sigma;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    const double b1 = (2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q) / b0;
    const double b2 = -(1.4281 * q * q + 1.26661 * q * q * q) / b0;
    const double b3 = 0.422205 * q * q * q / b0;
    const double B = 1 - b1 - b2 - b3;
    const size_t n = x.size();
    std::vector<double> w(n), y(n);
    w[0] = x[0];
    w[1] = B * x[1] + (1 - B) * w[0];
    w[2] = B * x[2] + b1 * w[1] + (b2 + b3) * w[0];
    for (size_t j = 3; j < n; ++j)
        w[j] = B * x[j] + b1 * w[j - 1] + b2 * w[j - 2] + b3 * w[j - 3];
    y[n - 1] = w[n - 1];
    y[n - 2] = B * w[n - 2] + (1 - B) * y[n - 1];
    y[n - 3] = B * w[n - 3] + b1 * y[n - 2] + (b2 + b3) * y[n - 1];
    for (size_t j = n - 3; j-- > 0;)
        y[j] = B * w[j] + b1 * y[j + 1] + b2 * y[j + 2] + b3 * y[j + 3];
    x = y;
}

std::vector<double> reference(int W, int H, double sx, double sy, double contrast, Lcg& lcg)
{
    std::vector<double> p(size_t(W) * size_t(H));
    for (double& v : p)
        v = lcg.next() / 32767.0;
    if (W >= 3 && H >= 3) {
        for (int y = 0; y < H; ++y) {
            std::vector<double> line(p.begin() + y * W, p.begin() + (y + 1) * W);
            recursion(line, sx);
            std::copy(line.begin(), line.end(), p.begin() + y * W);
        }
        for (int x = 0; x < W; ++x) {
            std::vector<double> line(static_cast<size_t>(H));
            for (int y = 0; y < H; ++y)
                line[size_t(y)] = p[size_t(y * W + x)];
            recursion(line, sy);
            for (int y = 0; y < H; ++y)
                p[size_t(y * W + x)] = line[size_t(y)];
        }
    }
    for (double& v : p)
        v = std::clamp((v - 0.5) * contrast + 0.25, 0.0, 1.0);
    return p;
}

class CancelAt : public Pelor::DataStorage::ProgressData {
public:
    explicit CancelAt(int k) : at(k) {}
    void step() override
    {
        ProgressData::step();
        stageTotal = total();
        if (++steps == at)
            setCanceled(true);
    }
    int at;
    int steps = 0;
    int stageTotal = 0;
};

} // namespace

TEST(GouacheTexture, FollowsTheRuleAtEachSizeAndSetting)
{
    const struct {
        int W, H;
        float sx, sy, contrast;
    } cases[] = {{23, 17, 3.0f, 15.0f, 4.0f}, {3, 3, 3.0f, 15.0f, 4.0f}, {40, 9, 0.4f, 1.2f, 40.0f},
                 {16, 70, 15.0f, 3.0f, 2.0f}, {33, 5, 3.0f, 15.0f, 0.0f}, {2, 40, 3.0f, 15.0f, 4.0f},
                 {40, 2, 3.0f, 15.0f, 4.0f},  {1, 1, 3.0f, 15.0f, 4.0f},  {1, 300, 3.0f, 15.0f, 36.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " sigmas " << c.sx << " " << c.sy << " contrast "
                                        << c.contrast);
        Lcg lcg;
        lcg.next(); // the texture continues the filter's generator
        Gouache::Random random(lcg.state);
        std::vector<float> noise(size_t(c.W) * size_t(c.H));
        Pelor::DataStorage::ProgressData progress;
        ASSERT_TRUE(Gouache::SmoothingAnisotropic(random, c.W, c.H, c.sx, c.sy, c.contrast, noise.data(), &progress));
        const std::vector<double> ref = reference(c.W, c.H, c.sx, c.sy, c.contrast, lcg);
        EXPECT_EQ(random.state(), lcg.state) << "one draw per pixel";
        // The coefficients are rounded to float, which a long recursion at
        // sigma 15 feels by some 3e-4 of the value, times the contrast.
        const double tolerance = 1e-4 + 4e-4 * c.contrast;
        for (size_t i = 0; i < noise.size(); ++i)
            ASSERT_NEAR(noise[i], ref[i], tolerance) << i;
        if (c.contrast == 0.0f) {
            EXPECT_TRUE(std::all_of(noise.begin(), noise.end(), [](float v) { return v == 0.25f; }));
        }
    }
}

// Smoothing takes the texture out of the extremes: the defaults give a
// texture whose values spread around 0.25 rather than the raw draws'.
TEST(GouacheTexture, DefaultTextureIsStreakyAlongColumns)
{
    const int W = 64, H = 64;
    Gouache::Random random(0);
    std::vector<float> noise(size_t(W * H));
    ASSERT_TRUE(Gouache::SmoothingAnisotropic(random, W, H, 3.0f, 15.0f, 4.0f, noise.data(), nullptr));
    double alongRows = 0, alongColumns = 0;
    for (int y = 1; y < H; ++y)
        for (int x = 1; x < W; ++x) {
            alongRows += std::abs(noise[size_t(y * W + x)] - noise[size_t(y * W + x - 1)]);
            alongColumns += std::abs(noise[size_t(y * W + x)] - noise[size_t((y - 1) * W + x)]);
        }
    EXPECT_GT(alongRows, 3 * alongColumns) << "smoother down the columns than along the rows";
}

TEST(GouacheTexture, CountsARowOrColumnPerStepAndStopsWhenCancelled)
{
    const int W = 40, H = 30;
    std::vector<float> noise(size_t(W * H));
    for (int at : {1, 29, 30, 31, 52, 70, 71}) {
        CancelAt progress(at);
        Gouache::Random random(0);
        const bool finished = Gouache::SmoothingAnisotropic(random, W, H, 3.0f, 15.0f, 4.0f, noise.data(), &progress);
        EXPECT_EQ(finished, at == 71) << at;
        EXPECT_EQ(progress.steps, std::min(at, W + H));
        EXPECT_EQ(progress.stageTotal, W + H);
    }
}

} // namespace GouacheTextureTestFile
