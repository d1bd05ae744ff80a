// The paper grain against the lattice values given in closed form, a
// lattice hash recomputed here in 64-bit arithmetic reduced modulo 2^32, and
// the whole texture recomputed in double precision from its definition.

#include "filter/styles/watercolour/PaperNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PaperNoiseTestFile {

namespace {

// Two's-complement wrap of a 64-bit value to 32 bits.
int64_t wrap32(int64_t v)
{
    v &= 0xFFFFFFFFll;
    return v >= 0x80000000ll ? v - 0x100000000ll : v;
}

// C's remainder: the sign follows the dividend.
int64_t remainder(int64_t a, int64_t b)
{
    const int64_t r = (a < 0 ? -a : a) % b;
    return a < 0 ? -r : r;
}

int64_t hashOf(int64_t X, int64_t Y)
{
    const int64_t E = wrap32(wrap32(16807 * Y) * wrap32(69069 * X + 28));
    const int64_t G = wrap32(X * wrap32(985517088 - wrap32(698050805 * (Y + 2))));
    const int64_t O = wrap32(E + G);
    return (wrap32(O * (remainder(E, 13) + remainder(G, 31))) & 0x7FFFFFFF) % 432435136;
}

double keys(double t)
{
    const double a = std::fabs(t);
    if (a < 1)
        return (1.5 * a - 2.5) * t * t + 1;
    if (a < 2)
        return (-0.5 * a + 2.5) * t * t - 4 * a + 2;
    return 0;
}

double noiseReference(double x, double y)
{
    const double X0 = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
    const double Y0 = y >= 0 ? std::trunc(y + 0.5) : std::trunc(y - 0.5);
    double r = 0;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
            r += keys(j + Y0 - y) * keys(i + X0 - x) * double(hashOf(int64_t(X0) + i, int64_t(Y0) + j)) / 432435136.0;
    return r;
}

std::vector<double> textureReference(int rw, int rh)
{
    const int hw = (rw + 1) / 2, hh = (rh + 1) / 2;
    std::vector<double> half(size_t(hw * hh));
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < hw; ++x)
            half[size_t(y * hw + x)] =
                (noiseReference((x + 0.5) / 40, (y + 0.5) / 40) + 0.45 * noiseReference(2.0 * x / 40, 2.0 * y / 40) +
                 0.2025 * noiseReference(4.0 * x / 40, 4.0 * y / 40) +
                 0.091125 * noiseReference(8.0 * x / 40, 8.0 * y / 40)) /
                (1 + 0.45 + 0.2025 + 0.091125);
    std::vector<double> out(size_t(rw * rh));
    for (int y = 0; y < rh; ++y)
        for (int x = 0; x < rw; ++x) {
            const double u = std::max(0.0, (x + 0.5) * hw / rw - 0.5), v = std::max(0.0, (y + 0.5) * hh / rh - 0.5);
            const int x0 = int(u), y0 = int(v), x1 = std::min(x0 + 1, hw - 1), y1 = std::min(y0 + 1, hh - 1);
            const double tx = u - x0, ty = v - y0;
            out[size_t(y * rw + x)] = (1 - ty) * (1 - tx) * half[size_t(y0 * hw + x0)] +
                                      (1 - ty) * tx * half[size_t(y0 * hw + x1)] +
                                      ty * (1 - tx) * half[size_t(y1 * hw + x0)] + ty * tx * half[size_t(y1 * hw + x1)];
        }
    return out;
}

} // namespace

TEST(PaperNoise, LatticeValuesInClosedForm)
{
    EXPECT_EQ(Watercolor::latticeValue(1, 1), 281732288.0f / 432435136.0f);
    EXPECT_EQ(Watercolor::latticeValue(2, 3), 328881620.0f / 432435136.0f);
    EXPECT_NEAR(Watercolor::latticeValue(3, 2), 0.58752, 1e-5);
    EXPECT_EQ(Watercolor::latticeValue(-1, 1), 40931136.0f / 432435136.0f);
    EXPECT_NEAR(Watercolor::latticeValue(1, 1), 0.65150, 1e-5);
    EXPECT_NEAR(Watercolor::latticeValue(-1, 1), 0.094653, 1e-6);
}

// The hash wraps: coordinates whose products overflow 32 bits many times.
TEST(PaperNoise, LatticeHashWrapsLikeThirtyTwoBitIntegers)
{
    const int32_t coords[] = {-2147483647 - 1, -100000, -41, -1, 0, 1, 2, 7, 39, 40, 123457, 2147483647};
    for (int32_t X : coords)
        for (int32_t Y : coords) {
            const float v = Watercolor::latticeValue(X, Y);
            ASSERT_EQ(v, float(hashOf(X, Y)) / 432435136.0f) << X << "," << Y;
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
        }
}

TEST(PaperNoise, ValueNoiseInterpolatesTheLattice)
{
    // At lattice points, including negative ones, the lattice value itself.
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
            ASSERT_EQ(Watercolor::bicubicValueNoise(float(x), float(y)), Watercolor::latticeValue(x, y));
    EXPECT_NEAR(Watercolor::bicubicValueNoise(-1.0f, 1.0f), 0.094653f, 1e-6);
    // Between them, the double-precision interpolation; halves round away
    // from zero (-1.5 belongs to -2, 1.5 to 2).
    const float points[][2] = {{0.25f, 0.75f}, {-1.5f, 0.5f}, {1.5f, -2.5f}, {10.3f, 4.9f}, {-7.77f, -0.01f}};
    for (const auto& p : points)
        EXPECT_NEAR(Watercolor::bicubicValueNoise(p[0], p[1]), noiseReference(p[0], p[1]), 2e-6) << p[0] << "," << p[1];
}

TEST(PaperNoise, TextureFollowsItsDefinition)
{
    // Odd and even sides; 5 wide gives a half plane of 3 columns.
    const int sizes[][2] = {{5, 3}, {9, 7}, {40, 22}, {1, 1}, {1, 9}, {12, 1}};
    for (const auto& s : sizes) {
        const std::vector<float> n = Watercolor::paperNoise(s[0], s[1]);
        const std::vector<double> ref = textureReference(s[0], s[1]);
        ASSERT_EQ(n.size(), ref.size());
        for (size_t i = 0; i < n.size(); ++i)
            ASSERT_NEAR(n[i], ref[i], 2e-6) << s[0] << "x" << s[1] << " at " << i;
    }
    EXPECT_TRUE(Watercolor::paperNoise(0, 5).empty());
    EXPECT_TRUE(Watercolor::paperNoise(5, -1).empty());
}

// A cloudy plane near 0..1 that depends only on its size.
TEST(PaperNoise, SameSizeSameGrain)
{
    const std::vector<float> a = Watercolor::paperNoise(200, 150);
    EXPECT_EQ(a, Watercolor::paperNoise(200, 150));
    const auto [lo, hi] = std::minmax_element(a.begin(), a.end());
    EXPECT_GT(*lo, -0.1f);
    EXPECT_LT(*hi, 1.1f);
    EXPECT_GT(*hi - *lo, 0.3f);
    // Neighbours differ little: smooth clouds, not pixel noise.
    double step = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 1; x < 200; ++x)
            step = std::max(step, double(std::fabs(a[size_t(y * 200 + x)] - a[size_t(y * 200 + x - 1)])));
    EXPECT_LT(step, 0.1);
}

} // namespace PaperNoiseTestFile
