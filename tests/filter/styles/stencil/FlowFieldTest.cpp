// The stencil's flow stages: the recursive Gaussian against a double
// recursion written here and against the true Gaussian's moments; the
// tangent field on oriented stripes (it must run along them); the line
// integral against a double-precision reference of the streamline walk.

#include "datastorage/simd/SimdLevel.h"
#include "filter/styles/stencil/Smoothing.h"
#include "filter/styles/stencil/StencilJobs.h"
#include "filter/styles/stencil/TangentField.h"

#include "StencilTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace FlowFieldTestFile {

using namespace StencilTest;

namespace {

// The recursion in double precision, each line filtered alone.
std::vector<double> referenceSmoothing(double s, int w, int h, const std::vector<float>& src)
{
    // The width s becomes the filter parameter q by one of three fits. The middle and lower fits
    // meet at s = 0.5, both giving about 0.1148, while at s = 2.5 there is a small jump, so 2.5
    // itself must take the upper branch.
    double q;
    if (s >= 2.5)
        q = 0.98711 * s - 0.9633;
    else if (s >= 0.5)
        q = 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * s);
    else
        q = 0.229541 * s;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    const double c1 = (2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q) / b0;
    const double c2 = -(1.4281 * q * q + 1.26661 * q * q * q) / b0;
    const double c3 = 0.422205 * q * q * q / b0;
    // B is what c1, c2 and c3 leave of 1, so each pass has unit gain: a constant line comes out
    // unchanged, and an impulse keeps its mass.
    const double B = 1 - c1 - c2 - c3;
    auto line = [&](std::vector<double>& x) {
        const size_t n = x.size();
        // Lines of one or two samples stay as they are. The short-line test relies on this: a 2 x
        // 30 plane is filtered along its columns only.
        if (n < 3)
            return;
        // Steady state: samples beyond the ends repeat the end sample.
        std::vector<double> wv(n);
        for (size_t j = 0; j < n; ++j) {
            // The index is signed because j - 1 to j - 3 fall below zero at the start of the line,
            // where size_t would wrap round to a huge value.
            auto wm = [&](long k) { return k >= 0 ? wv[size_t(k)] : x[0]; };
            wv[j] = B * x[j] + c1 * wm(long(j) - 1) + c2 * wm(long(j) - 2) + c3 * wm(long(j) - 3);
        }
        std::vector<double> v(n);
        // The second pass runs from the last sample to the first over the output of the first
        // pass. This cancels the one-sided lag of the forward pass and makes the response
        // symmetric. The condition tests j before decrementing it, so the unsigned counter ends
        // cleanly after index 0.
        for (size_t j = n; j-- > 0;) {
            // Past the end the backward pass starts from the last forward value, the level it
            // would settle at if that value went on for ever.
            auto vp = [&](size_t k) { return k < n ? v[k] : wv[n - 1]; };
            v[j] = B * wv[j] + c1 * vp(j + 1) + c2 * vp(j + 2) + c3 * vp(j + 3);
        }
        x = v;
    };
    std::vector<double> img(src.begin(), src.end());
    for (int y = 0; y < h; ++y) {
        std::vector<double> row(img.begin() + y * w, img.begin() + (y + 1) * w);
        line(row);
        std::copy(row.begin(), row.end(), img.begin() + y * w);
    }
    // Columns read the rows already filtered, still in double precision, so no rounding to float
    // comes between the two passes.
    for (int x = 0; x < w; ++x) {
        std::vector<double> col(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            col[size_t(y)] = img[size_t(y * w + x)];
        line(col);
        for (int y = 0; y < h; ++y)
            img[size_t(y * w + x)] = col[size_t(y)];
    }
    return img;
}

struct DVec {
    double x, y;
};

// The line integral in double precision, positions truncated toward zero.
std::vector<double> referenceLic(int w, int h, const std::vector<float>& tx, const std::vector<float>& ty,
                                 const std::vector<float>& src, double sigma)
{
    // The number of steps in each direction is 2 sigma, rounded. Sigma 3.6 gives int(7.7) = 7
    // steps, and sigma 0.2 gives int(0.9) = 0, so only the pixel itself counts.
    const int L = int(2 * sigma + 0.5);
    const double g = 2 * sigma * sigma;
    // Truncation toward zero puts positions between -1 and 0 in pixel 0, so a walk leaves on the
    // left or top only at -1 or beyond. A NaN position fails the comparisons and counts as
    // outside.
    auto inside = [&](DVec p) { return std::trunc(p.x) >= 0 && std::trunc(p.x) < w && std::trunc(p.y) >= 0 && std::trunc(p.y) < h; };
    auto idx = [&](DVec p) { return size_t(std::trunc(p.y)) * size_t(w) + size_t(std::trunc(p.x)); };
    // Samples the field at q as a unit vector turned to the same side as t, since a tangent and
    // its opposite describe the same line. Outside the image, or on a zero vector, it returns
    // zero, which shortens the step instead of ending the walk.
    auto unit = [&](DVec q, DVec t) -> DVec {
        if (!inside(q))
            return {0, 0};
        DVec u{tx[idx(q)], ty[idx(q)]};
        if (u.x * t.x + u.y * t.y < 0)
            u = {-u.x, -u.y};
        const double len = std::hypot(u.x, u.y);
        return len > 0 ? DVec{u.x / len, u.y / len} : u;
    };
    std::vector<double> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            // The centre pixel enters once with weight 1, before the two walks, so that it is not
            // counted for both directions.
            double sum = src[i], wsum = 1;
            for (int dir : {1, -1}) {
                // Both walks start at the pixel's centre. The sign of r alone sets them apart: for
                // dir = -1 the first vector read opposes r and is flipped, which sends that walk
                // backward.
                DVec p{x + 0.5, y + 0.5}, r{dir * double(tx[i]), dir * double(ty[i])};
                for (int k = 1; k <= L; ++k) {
                    if (!inside(p))
                        break;
                    DVec t{tx[idx(p)], ty[idx(p)]};
                    if (r.x * t.x + r.y * t.y < 0)
                        t = {-t.x, -t.y};
                    // A zero vector has no direction and could not be normalised below, so the
                    // walk stops here.
                    if (t.x == 0 && t.y == 0)
                        break;
                    const double len = std::hypot(t.x, t.y);
                    // One fourth-order Runge-Kutta step of half a pixel: k1 to k4 have length 0.5,
                    // or 0 where the field gives nothing, and are mixed 1/6, 1/3, 1/3, 1/6.
                    const DVec k1{0.5 * t.x / len, 0.5 * t.y / len};
                    const DVec u2 = unit({p.x + 0.5 * k1.x, p.y + 0.5 * k1.y}, t);
                    const DVec k2{0.5 * u2.x, 0.5 * u2.y};
                    const DVec u3 = unit({p.x + 0.5 * k2.x, p.y + 0.5 * k2.y}, t);
                    const DVec k3{0.5 * u3.x, 0.5 * u3.y};
                    const DVec u4 = unit({p.x + 0.5 * k3.x, p.y + 0.5 * k3.y}, t);
                    const DVec k4{0.5 * u4.x, 0.5 * u4.y};
                    p = {p.x + k1.x / 6 + k2.x / 3 + k3.x / 3 + k4.x / 6, p.y + k1.y / 6 + k2.y / 3 + k3.y / 3 + k4.y / 6};
                    if (!inside(p))
                        break;
                    // The weight falls with the step number k, not with the distance in pixels. At
                    // the last step, k near 2 sigma, it is about exp(-2) = 0.135.
                    const double wk = std::exp(-double(k) * k / g);
                    wsum += wk;
                    sum += wk * src[idx(p)];
                    // The next vector is oriented against the one used here, so the walk keeps its
                    // sense of travel where the field flips sign between neighbouring pixels.
                    r = t;
                }
            }
            // Dividing by the weights actually gathered keeps the level right for walks that ended
            // early.
            out[i] = std::clamp(sum / wsum, 0.0, 255.0);
        }
    return out;
}

// Stripes whose lightness changes along the direction phi.
std::vector<float> stripes(int w, int h, double phi, double period)
{
    // Values run from 0.1 to 0.9, and a full wave takes period pixels along phi.
    std::vector<float> v(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y * w + x)] = float(0.5 + 0.4 * std::sin(2 * std::numbers::pi *
                                                              (x * std::cos(phi) + y * std::sin(phi)) / period));
    return v;
}

} // namespace

TEST(StencilSmoothing, MatchesTheDoubleRecursion)
{
    // The sigmas reach all three branches of the fit for q, including both limits, 0.5 and 2.5.
    for (float sigma : {0.3f, 0.5f, 1.5f, 2.5f, 6.0f, 24.0f}) {
        const std::vector<float> src = randomPlane(32, 29, unsigned(sigma * 10));
        std::vector<float> dst(src.size());
        Stencil::Smoothing(sigma, 32, 29, src.data(), dst.data());
        const std::vector<double> ref = referenceSmoothing(sigma, 32, 29, src);
        for (size_t i = 0; i < dst.size(); ++i)
            ASSERT_NEAR(dst[i], ref[i], sigma < 6 ? 3e-5 : 2e-4) << "sigma " << sigma << " at " << i;
    }
}

// An impulse in a long line: unit mass, symmetric, falling from the centre,
// the Gaussian's peak for that sigma, and a spread that follows sigma (the
// recursion's tails make it some ten per cent wider).
TEST(StencilSmoothing, ImpulseResponseIsGaussian)
{
    for (float sigma : {1.0f, 3.0f, 8.0f}) {
        const int n = 201, c = 100;
        std::vector<float> line(n, 0.0f);
        line[c] = 1.0f;
        // Source and destination are the same buffer, so this also requires the filter to work in
        // place.
        Stencil::Smoothing(sigma, n, 1, line.data(), line.data()); // one row: no column pass
        double mass = 0, var = 0;
        for (int i = 0; i < n; ++i) {
            mass += line[size_t(i)];
            var += line[size_t(i)] * double(i - c) * double(i - c);
        }
        const double spread = std::sqrt(var / mass);
        // The impulse lies 100 samples from either end, over 12 sigmas even for sigma 8, so hardly
        // any mass is lost at the borders.
        EXPECT_NEAR(mass, 1.0, 1e-4) << sigma;
        EXPECT_GT(spread, sigma);
        EXPECT_LT(spread, 1.25 * sigma);
        for (int d = 1; d < 40; ++d)
            EXPECT_NEAR(line[size_t(c + d)], line[size_t(c - d)], 1e-6);
        // The comparison is strict: a tail that ran down to zero within 40 samples would fail,
        // because equal neighbours do not pass.
        for (int d = 1; d < 40; ++d)
            EXPECT_LT(line[size_t(c + d)], line[size_t(c + d - 1)]);
        EXPECT_NEAR(line[c], 1 / (std::sqrt(2 * std::numbers::pi) * sigma), 0.05 * line[c]) << sigma;
    }
}

TEST(StencilSmoothing, ConstantsShortLinesAndBadSigmas)
{
    std::vector<float> flat(17 * 11, 0.61f);
    Stencil::Smoothing(4.0f, 17, 11, flat.data(), flat.data());
    for (float v : flat)
        EXPECT_NEAR(v, 0.61f, 1e-6);

    // Two columns: rows too short, columns filtered. Two rows: the reverse.
    const std::vector<float> tall = randomPlane(2, 30, 1);
    std::vector<float> out(tall.size());
    Stencil::Smoothing(2.0f, 2, 30, tall.data(), out.data());
    const std::vector<double> refTall = referenceSmoothing(2.0, 2, 30, tall);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], refTall[i], 2e-5);
    // With both sides under three samples neither pass applies, and the result must equal the
    // source exactly.
    for (int w : {1, 2}) {
        const std::vector<float> tiny = randomPlane(w, 2, 2);
        std::vector<float> same(tiny.size());
        Stencil::Smoothing(2.0f, w, 2, tiny.data(), same.data());
        EXPECT_EQ(same, tiny);
    }
    const std::vector<float> src = randomPlane(8, 8, 3);
    // A sigma of zero, a negative one, NaN or an absurdly large one must copy the source. The fill
    // of 9 shows that the output really was written.
    for (float sigma : {0.0f, -2.0f, std::nanf(""), 1e30f}) {
        std::vector<float> dst(src.size(), 9.0f);
        Stencil::Smoothing(sigma, 8, 8, src.data(), dst.data());
        EXPECT_EQ(dst, src) << sigma;
    }
}

TEST(StencilTangentField, RunsAlongOrientedStripes)
{
    const int w = 64, h = 64;
    for (double degrees : {10.0, 30.0, 75.0, 90.0, 140.0}) {
        const double phi = degrees * std::numbers::pi / 180;
        const std::vector<float> img = stripes(w, h, phi, 20.0);
        std::vector<float> tx(img.size()), ty(img.size());
        Stencil::GetTangentField(w, h, 2.0f, img.data(), tx.data(), ty.data(), nullptr);
        // Only the inner 32 x 32 pixels are checked, which keeps the effect of the image borders
        // out of the comparison.
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x) {
                const size_t i = size_t(y * w + x);
                const double len = std::hypot(tx[i], ty[i]);
                ASSERT_GT(len, 0.0);
                // Perpendicular to the direction of change.
                const double across = (tx[i] * std::cos(phi) + ty[i] * std::sin(phi)) / len;
                // The value is the sine of the angle between the tangent and the stripe, so 0.03
                // allows about 1.7 degrees. Its sign is dropped, as either sense along the stripe
                // is right.
                ASSERT_LT(std::fabs(across), 0.03) << degrees << " at " << x << "," << y;
            }
    }
    // A flat image has no direction. The outputs start at 1, so the zeros must be written by the
    // call.
    std::vector<float> flat(20 * 20, 0.5f), tx(flat.size(), 1.0f), ty(flat.size(), 1.0f);
    Stencil::GetTangentField(20, 20, 2.0f, flat.data(), tx.data(), ty.data(), nullptr);
    for (size_t i = 0; i < flat.size(); ++i) {
        EXPECT_EQ(tx[i], 0.0f);
        EXPECT_EQ(ty[i], 0.0f);
    }
}

TEST(StencilTangentField, ProgressAndCancellation)
{
    const std::vector<float> img = stripes(16, 16, 0.3, 5.0);
    std::vector<float> tx(img.size(), 7.0f), ty(img.size(), 7.0f);
    CountingProgress progress;
    Stencil::GetTangentField(16, 16, 1.0f, img.data(), tx.data(), ty.data(), &progress);
    EXPECT_EQ(progress.steps, 6);
    EXPECT_EQ(progress.maxTotal, 6);
    CountingProgress cancelled;
    cancelled.setCanceled(true);
    // The first run overwrote the plane, so it is filled again: a run cancelled beforehand must
    // report no step and leave the 7 in place.
    std::fill(tx.begin(), tx.end(), 7.0f);
    Stencil::GetTangentField(16, 16, 1.0f, img.data(), tx.data(), ty.data(), &cancelled);
    EXPECT_EQ(cancelled.steps, 0);
    EXPECT_EQ(tx[37], 7.0f);
}

TEST(StencilLineIntegral, MatchesTheDoubleReferenceWalk)
{
    const int w = 32, h = 32;
    // A swirl around the centre and a smooth source with fine detail.
    std::vector<float> tx(size_t(w * h)), ty(tx.size()), src(tx.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            // Each vector is perpendicular to the offset from (16.7, 15.3). That centre lies
            // between pixels, so no vector is zero: pixel (17, 15) gets (0.003, 0.003). The
            // lengths vary, which makes the walk depend on normalising them.
            tx[i] = -(float(y) - 15.3f) * 0.01f;
            ty[i] = (float(x) - 16.7f) * 0.01f;
            src[i] = float(0.5 + 0.3 * std::sin(x * 0.7) * std::cos(y * 0.45));
        }
    for (float sigma : {0.9f, 3.6f, 9.0f}) {
        std::vector<float> dst(src.size(), -1.0f);
        Stencil::LineIntegralConvolutionWithGauss(w, h, tx.data(), ty.data(), src.data(), dst.data(), sigma,
                                                  nullptr);
        const std::vector<double> ref = referenceLic(w, h, tx, ty, src, sigma);
        // Float and double positions may truncate to different pixels where a
        // walk passes within rounding of a pixel border: nearly every pixel
        // matches closely, and none is far off.
        int close = 0;
        for (size_t i = 0; i < dst.size(); ++i) {
            close += std::fabs(dst[i] - ref[i]) < 1e-5;
            ASSERT_NEAR(dst[i], ref[i], 0.05) << "sigma " << sigma << " at " << i;
        }
        // At most 8 of the 1024 pixels may miss the close tolerance.
        EXPECT_GE(close, int(dst.size()) - 8) << "sigma " << sigma;
    }
}

// The vector walks and the scalar walks give the same bits, also on fields
// with zero vectors, NaN and walks that leave the image.
TEST(StencilLineIntegral, VectorAndScalarWalksAgree)
{
    const int w = 53, h = 37;
    std::vector<float> tx = randomPlane(w, h, 41, -1.0f, 1.0f), ty = randomPlane(w, h, 42, -1.0f, 1.0f);
    std::vector<float> src = randomPlane(w, h, 43, -10.0f, 300.0f);
    // Zero vectors at every 17th pixel stop walks in the middle of the image. The special values
    // below sit at indices that are not multiples of 17.
    for (size_t i = 0; i < tx.size(); i += 17)
        tx[i] = ty[i] = 0.0f;
    tx[100] = std::nanf("");
    ty[200] = std::numeric_limits<float>::infinity();
    src[300] = std::nanf("");
    for (float sigma : {0.6f, 4.0f, 20.0f}) {
        std::vector<float> vec(src.size()), scalar(src.size());
        Stencil::LineIntegralConvolutionWithGauss(w, h, tx.data(), ty.data(), src.data(), vec.data(), sigma, nullptr);
        {
            // Limits the library to its scalar path until the closing brace; the call above ran
            // without this limit.
            Pelor::DataStorage::Simd::ScalarOnlyScope scalarOnly;
            Stencil::LineIntegralConvolutionWithGauss(w, h, tx.data(), ty.data(), src.data(), scalar.data(), sigma,
                                                      nullptr);
        }
        // Comparing bytes lets equal NaNs match and tells 0 from -0, neither of which == would do.
        for (size_t i = 0; i < vec.size(); ++i)
            ASSERT_EQ(std::memcmp(&vec[i], &scalar[i], sizeof(float)), 0) << "sigma " << sigma << " at " << i;
    }
}

TEST(StencilLineIntegral, ZeroFieldsShortKernelsAndClamping)
{
    const int w = 9, h = 7;
    std::vector<float> src = randomPlane(w, h, 4, -20.0f, 300.0f);
    std::vector<float> zero(src.size(), 0.0f), dst(src.size());
    // With no direction to follow, each pixel keeps its own value and only the clamp to 0..255
    // shows. The source runs from -20 to 300 to reach both limits.
    Stencil::LineIntegralConvolutionWithGauss(w, h, zero.data(), zero.data(), src.data(), dst.data(), 5.0f, nullptr);
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(dst[i], std::clamp(src[i], 0.0f, 255.0f));
    const std::vector<float> tx(src.size(), 1.0f), ty(src.size(), 0.5f);
    Stencil::LineIntegralConvolutionWithGauss(w, h, tx.data(), ty.data(), src.data(), dst.data(), 0.2f, nullptr);
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(dst[i], std::clamp(src[i], 0.0f, 255.0f));
    // A constant source stays constant whatever the field.
    const std::vector<float> flat(src.size(), 0.25f);
    Stencil::LineIntegralConvolutionWithGauss(w, h, tx.data(), ty.data(), flat.data(), dst.data(), 4.0f, nullptr);
    for (float v : dst)
        EXPECT_NEAR(v, 0.25f, 1e-6);
    // Fields holding NaN end their walks; nothing leaves 0..255.
    std::vector<float> bad(src.size(), std::nanf(""));
    Stencil::LineIntegralConvolutionWithGauss(w, h, bad.data(), tx.data(), src.data(), dst.data(), 4.0f, nullptr);
    // The condition is also false for NaN, so a NaN carried from the field into the result fails
    // here.
    for (float v : dst)
        EXPECT_TRUE(v >= 0.0f && v <= 255.0f);
}

TEST(StencilLineIntegral, ProgressAndCancellation)
{
    const int w = 10, h = 6;
    const std::vector<float> src = randomPlane(w, h, 5), tx(src.size(), 1.0f), ty(src.size(), 0.0f);
    std::vector<float> dst(src.size(), -1.0f);
    CountingProgress progress;
    Stencil::LineIntegralConvolutionWithGauss(w, h, tx.data(), ty.data(), src.data(), dst.data(), 2.0f, &progress);
    // Progress moves one step per image row.
    EXPECT_EQ(progress.steps, h);
    EXPECT_EQ(progress.maxTotal, h);
    // With a single worker the rows are taken in order, which makes the outcome of the cancelled
    // run exact: the first row is finished and the others are not.
    Stencil::WorkerLimit one(1);
    CountingProgress cancelled;
    cancelled.setCanceled(true);
    std::fill(dst.begin(), dst.end(), -1.0f);
    Stencil::LineIntegralConvolutionWithGauss(w, h, tx.data(), ty.data(), src.data(), dst.data(), 2.0f, &cancelled);
    // Results are clamped to 0 or more, so a remaining -1 marks an unwritten pixel. With w = 10,
    // indices 0 to 9 must be written and the rest untouched.
    for (size_t i = 0; i < dst.size(); ++i)
        EXPECT_EQ(dst[i] >= 0.0f, i < size_t(w)) << i;
}

} // namespace FlowFieldTestFile
