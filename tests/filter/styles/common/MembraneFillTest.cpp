// The membrane fill against a solve of the 5-point Laplace equation written
// here (successive over-relaxation in double precision until the update
// vanishes), with the known pixels fixed and the image border free; the
// sweep counts of small grids against plain Gauss-Seidel sweeps in double;
// the mask restriction on hand-made windows; progress and cancellation.

#include "filter/styles/common/MembraneFill.h"

#include "datastorage/core/ProgressData.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace MembraneFillTestFile {

using Pelor::MatrixDynamic;
using Pelor::DataStorage::ProgressData;

namespace {

using Plane = MatrixDynamic<float>;
using Mask = MatrixDynamic<unsigned char>;

// One Gauss-Seidel (omega 1) or over-relaxed sweep of the membrane equation
// in double: each empty pixel moves towards (f + sum of its neighbours
// inside the grid) / n. Returns the largest change. f may be empty (zeros).
double sweep(std::vector<double>& u, const std::vector<double>& f, const unsigned char* mask, int w, int h,
             double omega = 1.0)
{
    double change = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t k = size_t(y) * size_t(w) + size_t(x);
            if (mask[k] == 0)
                continue;
            double s = f.empty() ? 0.0 : f[k];
            int n = 0;
            if (x > 0) s += u[k - 1], ++n;
            if (x < w - 1) s += u[k + 1], ++n;
            if (y > 0) s += u[k - size_t(w)], ++n;
            if (y < h - 1) s += u[k + size_t(w)], ++n;
            if (n == 0)
                continue;
            const double next = u[k] + omega * (s / n - u[k]);
            change = std::max(change, std::fabs(next - u[k]));
            u[k] = next;
        }
    return change;
}

// The membrane itself: over-relaxation until no pixel moves by more than
// 1e-11 (the grids here are small enough for that to be quick).
std::vector<double> solveMembrane(const Plane& plane, const Mask& mask)
{
    const int w = plane.cols, h = plane.rows;
    std::vector<double> u(plane.storage.begin(), plane.storage.end());
    const double omega = 2.0 / (1.0 + std::sin(M_PI / std::max(w, h)));
    for (int it = 0; it < 200000; ++it)
        if (sweep(u, {}, mask.data, w, h, omega) < 1e-11)
            break;
    return u;
}

// The multigrid of the fill restated in double precision from its rules:
// coarse windows of 3 x 3 fine pixels starting at even coordinates, 1-2-1
// restriction renormalised at the border, 0.25 / 0.5 / 1 interpolation into
// empty pixels, V-cycles of one sweep, correction and three sweeps, a full
// multigrid start and four V-cycles; grids below 7 pixels a side are the
// coarsest.
namespace Reference {

using Bytes = std::vector<unsigned char>;

struct Win {
    int x0, x1, y0, y1;
};
Win window(int i, int j, int w, int h) { return {2 * i, std::min(2 * i + 2, w - 1), 2 * j, std::min(2 * j + 2, h - 1)}; }

Bytes restrict(const Bytes& m, int w, int h)
{
    Bytes c(size_t(w / 2) * size_t(h / 2));
    for (int j = 0; j < h / 2; ++j)
        for (int i = 0; i < w / 2; ++i) {
            const Win b = window(i, j, w, h);
            bool all = true;
            for (int y = b.y0; y <= b.y1; ++y)
                for (int x = b.x0; x <= b.x1; ++x)
                    all = all && (m[size_t(y * w + x)] & 1);
            c[size_t(j * (w / 2) + i)] = all ? 1 : 0;
        }
    return c;
}

template <typename Take>
double average(const std::vector<double>& v, int w, const Win& b, Take take)
{
    double s = 0, ws = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x)
            if (take(x, y)) {
                const double wt = ((x & 1) ? 0.5 : 0.25) * ((y & 1) ? 0.5 : 0.25);
                s += wt * v[size_t(y * w + x)];
                ws += wt;
            }
    return s / ws;
}

void interpolate(std::vector<double>& u, const Bytes& m, int w, int h, const std::vector<double>& c)
{
    for (int j = 0; j < h / 2; ++j)
        for (int i = 0; i < w / 2; ++i) {
            const Win b = window(i, j, w, h);
            for (int y = b.y0; y <= b.y1; ++y)
                for (int x = b.x0; x <= b.x1; ++x)
                    if (m[size_t(y * w + x)])
                        u[size_t(y * w + x)] += c[size_t(j * (w / 2) + i)] * ((x & 1) ? 1.0 : 0.5) * ((y & 1) ? 1.0 : 0.5);
        }
}

void vcycle(std::vector<double>& u, const std::vector<double>& f, const Bytes& m, int w, int h)
{
    sweep(u, f, m.data(), w, h);
    if (w >= 7 && h >= 7) {
        std::vector<double> r(u.size(), 0.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t k = size_t(y * w + x);
                if (!m[k])
                    continue;
                double s = f[k];
                int n = 0;
                if (x > 0) s += u[k - 1], ++n;
                if (x < w - 1) s += u[k + 1], ++n;
                if (y > 0) s += u[k - size_t(w)], ++n;
                if (y < h - 1) s += u[k + size_t(w)], ++n;
                r[k] = s - n * u[k];
            }
        const Bytes cm = restrict(m, w, h);
        std::vector<double> cf(cm.size(), 0.0), cu(cm.size(), 0.0);
        for (int j = 0; j < h / 2; ++j)
            for (int i = 0; i < w / 2; ++i)
                if (cm[size_t(j * (w / 2) + i)])
                    cf[size_t(j * (w / 2) + i)] = average(r, w, window(i, j, w, h), [](int, int) { return true; });
        vcycle(cu, cf, cm, w / 2, h / 2);
        interpolate(u, m, w, h, cu);
    }
    for (int k = 0; k < 3; ++k)
        sweep(u, f, m.data(), w, h);
}

void fill(std::vector<double>& u, const Bytes& m, int w, int h)
{
    if (w >= 7 && h >= 7) {
        const Bytes cm = restrict(m, w, h);
        std::vector<double> c(cm.size());
        for (int j = 0; j < h / 2; ++j)
            for (int i = 0; i < w / 2; ++i) {
                const bool empty = cm[size_t(j * (w / 2) + i)];
                c[size_t(j * (w / 2) + i)] = average(u, w, window(i, j, w, h),
                                                     [&](int x, int y) { return empty || m[size_t(y * w + x)] == 0; });
            }
        fill(c, cm, w / 2, h / 2);
        for (size_t k = 0; k < u.size(); ++k)
            if (m[k])
                u[k] = 0.0;
        interpolate(u, m, w, h, c);
    }
    const std::vector<double> zero(u.size(), 0.0);
    for (int k = 0; k < 4; ++k)
        vcycle(u, zero, m, w, h);
}

} // namespace Reference

struct Field {
    Plane plane;
    Mask mask;
};

// Known pixels scattered with the given density, a known line of pixels
// (as the stroke-direction lines pin their blocks) and values from a smooth
// function plus noise; empty pixels start with junk that the fill must
// replace.
Field makeField(int w, int h, double density, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Field f{Plane(w, h), Mask(w, h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t k = size_t(y) * size_t(w) + size_t(x);
            const bool known = u(rng) < density || (y == h / 3 && x > w / 4 && x < w / 2);
            f.mask.data[k] = known ? 0 : 1;
            f.plane.data[k] = known ? float(40.0 * std::sin(0.2 * x) * std::cos(0.13 * y) + 10.0 * u(rng))
                                    : float(1000.0 * u(rng) - 500.0);
        }
    f.mask.data[0] = 0; // at least one known pixel
    return f;
}

float range(const Plane& p, const Mask& m)
{
    float lo = 1e30f, hi = -1e30f;
    for (size_t k = 0; k < p.storage.size(); ++k)
        if (m.data[k] == 0)
            lo = std::min(lo, p.data[k]), hi = std::max(hi, p.data[k]);
    return hi - lo;
}

} // namespace

struct SolveCase {
    int w, h;
    double density;
    double tolerance; // largest error as a share of the known values' range
};

class MembraneFillSolve : public ::testing::TestWithParam<SolveCase> {};

// Fixed pixels come back bit for bit; empty pixels lie close to the exact
// membrane after the coarse start and four V-cycles. The coarse levels
// correct only windows without fixed pixels and the coarsest level is only
// relaxed, so four cycles leave a few per cent on grids of a few levels.
TEST_P(MembraneFillSolve, ApproachesTheExactMembrane)
{
    const SolveCase c = GetParam();
    Field f = makeField(c.w, c.h, c.density, unsigned(c.w * 977 + c.h));
    const Plane before = f.plane;
    const std::vector<double> exact = solveMembrane(f.plane, f.mask);
    fillMaskedByMembrane(f.plane, f.mask, nullptr);
    const double limit = c.tolerance * range(before, f.mask);
    double worst = 0.0;
    for (size_t k = 0; k < before.storage.size(); ++k) {
        if (f.mask.data[k] == 0)
            ASSERT_EQ(std::memcmp(&f.plane.data[k], &before.data[k], sizeof(float)), 0) << "fixed pixel " << k;
        else
            worst = std::max(worst, std::fabs(double(f.plane.data[k]) - exact[k]));
    }
    EXPECT_LT(worst, limit) << c.w << " x " << c.h;
}

INSTANTIATE_TEST_SUITE_P(Grids, MembraneFillSolve,
                         ::testing::Values(SolveCase{64, 48, 0.01, 0.06}, SolveCase{33, 17, 0.03, 0.03},
                                           SolveCase{96, 96, 0.003, 0.03}, SolveCase{7, 7, 0.2, 0.01},
                                           SolveCase{8, 50, 0.05, 0.01}, SolveCase{40, 40, 0.5, 0.01}));

// The float fill against the same multigrid in double precision, on grids
// of one to four levels, odd and even sides (windows cut by the border).
TEST(MembraneFill, MatchesTheMultigridInDoublePrecision)
{
    const struct {
        int w, h;
        double density;
    } shapes[] = {{64, 48, 0.01}, {33, 17, 0.03}, {120, 9, 0.02}, {7, 7, 0.2}, {14, 15, 0.05}, {101, 64, 0.002}};
    for (const auto& s : shapes) {
        Field f = makeField(s.w, s.h, s.density, unsigned(s.w * 7 + s.h));
        std::vector<double> ref(f.plane.storage.begin(), f.plane.storage.end());
        Reference::fill(ref, Reference::Bytes(f.mask.storage.begin(), f.mask.storage.end()), s.w, s.h);
        const double limit = 2e-4 * range(f.plane, f.mask);
        fillMaskedByMembrane(f.plane, f.mask, nullptr);
        for (size_t k = 0; k < ref.size(); ++k)
            ASSERT_NEAR(f.plane.data[k], ref[k], limit) << s.w << " x " << s.h << " at " << k;
    }
}

// Grids narrower or lower than 7 pixels are the coarsest level at once: four
// V-cycles of four Gauss-Seidel sweeps each, starting from the values the
// empty pixels hold.
TEST(MembraneFill, CoarsestGridsRunSixteenSweeps)
{
    const struct {
        int w, h;
    } shapes[] = {{6, 100}, {100, 6}, {2, 9}, {9, 2}, {1, 12}, {12, 1}, {1, 1}, {5, 5}};
    for (const auto& s : shapes) {
        Field f = makeField(s.w, s.h, 0.1, unsigned(s.w + 31 * s.h));
        std::vector<double> ref(f.plane.storage.begin(), f.plane.storage.end());
        for (int i = 0; i < 16; ++i)
            sweep(ref, {}, f.mask.data, s.w, s.h);
        fillMaskedByMembrane(f.plane, f.mask, nullptr);
        for (size_t k = 0; k < ref.size(); ++k)
            ASSERT_NEAR(f.plane.data[k], ref[k], 1e-3 + 1e-5 * std::fabs(ref[k])) << s.w << " x " << s.h << " at " << k;
    }
}

TEST(MembraneFill, SimpleFields)
{
    // Nothing to fill: the plane is untouched.
    Field f = makeField(20, 20, 0.3, 5);
    std::fill(f.mask.storage.begin(), f.mask.storage.end(), 0);
    const Plane before = f.plane;
    fillMaskedByMembrane(f.plane, f.mask, nullptr);
    EXPECT_EQ(f.plane.storage, before.storage);

    // One empty pixel whose neighbours all hold v becomes v, on a small grid
    // and in the middle of a large one.
    for (int side : {3, 5, 31}) {
        Plane p(side, side);
        Mask m(side, side);
        std::fill(p.storage.begin(), p.storage.end(), 0.625f);
        const size_t centre = size_t(side / 2) * size_t(side) + size_t(side / 2);
        p.data[centre] = -9.0f;
        m.data[centre] = 1;
        fillMaskedByMembrane(p, m, nullptr);
        EXPECT_EQ(p.data[centre], 0.625f) << side;
    }
}

TEST(MembraneFill, RestrictMaskKeepsEmptyOnlyWhereTheWholeWindowIsEmpty)
{
    // 6 x 6 with one fixed pixel at (4, 4): the four windows that hold it
    // (columns 2..4 and 4..5, rows likewise) are fixed on the coarse grid.
    Mask fine(6, 6);
    std::fill(fine.storage.begin(), fine.storage.end(), 1);
    fine.data[4 * 6 + 4] = 0;
    Mask coarse;
    restrictMask(coarse, fine);
    ASSERT_EQ(coarse.cols, 3);
    ASSERT_EQ(coarse.rows, 3);
    const unsigned char expected6[9] = {1, 1, 1, 1, 0, 0, 1, 0, 0};
    EXPECT_EQ(std::vector<unsigned char>(coarse.storage), std::vector<unsigned char>(expected6, expected6 + 9));

    // 7 x 5: coarse 3 x 2; a fixed pixel at (2, 0) touches windows 0 and 1
    // of the first row; bytes with their lowest bit set count as empty.
    Mask odd(7, 5);
    std::fill(odd.storage.begin(), odd.storage.end(), 3);
    odd.data[2] = 2;
    restrictMask(coarse, odd);
    ASSERT_EQ(coarse.cols, 3);
    ASSERT_EQ(coarse.rows, 2);
    const unsigned char expected7[6] = {0, 0, 1, 1, 1, 1};
    EXPECT_EQ(std::vector<unsigned char>(coarse.storage), std::vector<unsigned char>(expected7, expected7 + 6));

    // Too small to coarsen further than empty.
    restrictMask(coarse, Mask(1, 9));
    EXPECT_EQ(coarse.cols, 0);
    EXPECT_EQ(coarse.data, nullptr);
}

namespace {
// Records the published fraction at every step.
class RecordingProgress : public ProgressData {
public:
    void step() override
    {
        ProgressData::step();
        values.push_back(value());
    }
    std::vector<double> values;
};
} // namespace

TEST(MembraneFill, ProgressAndCancellation)
{
    // With a progress record the result is the same bit for bit, the
    // fraction only grows and the call's range is used up.
    Field f = makeField(50, 40, 0.02, 9);
    Plane plain = f.plane;
    fillMaskedByMembrane(plain, f.mask, nullptr);
    RecordingProgress progress;
    fillMaskedByMembrane(f.plane, f.mask, &progress);
    EXPECT_EQ(f.plane.storage, plain.storage);
    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_GT(progress.values.back(), 0.99);
    EXPECT_LE(progress.values.back(), 1.0 + 1e-12);
    EXPECT_EQ(progress.stageDepth(), 0);

    // Cancelled before the call: a grid of at least 7 x 7 comes back as it
    // was, empty pixels included.
    for (auto [w, h] : {std::pair{7, 7}, std::pair{50, 40}}) {
        Field g = makeField(w, h, 0.05, unsigned(w));
        const Plane before = g.plane;
        ProgressData cancelled;
        cancelled.setCanceled(true);
        fillMaskedByMembrane(g.plane, g.mask, &cancelled);
        EXPECT_EQ(g.plane.storage, before.storage) << w << " x " << h;
        EXPECT_EQ(cancelled.stageDepth(), 0);
    }
    // A smaller grid receives exactly one sweep.
    Field s = makeField(6, 9, 0.2, 12);
    std::vector<double> ref(s.plane.storage.begin(), s.plane.storage.end());
    sweep(ref, {}, s.mask.data, 6, 9);
    ProgressData cancelled;
    cancelled.setCanceled(true);
    fillMaskedByMembrane(s.plane, s.mask, &cancelled);
    for (size_t k = 0; k < ref.size(); ++k)
        ASSERT_NEAR(s.plane.data[k], ref[k], 1e-4) << k;
}

TEST(MembraneFill, MismatchedOrEmptyInputIsLeftAlone)
{
    Field f = makeField(10, 10, 0.1, 2);
    const Plane before = f.plane;
    fillMaskedByMembrane(f.plane, Mask(10, 9), nullptr);
    EXPECT_EQ(f.plane.storage, before.storage);
    Plane empty;
    fillMaskedByMembrane(empty, Mask(), nullptr);
    Plane zeroWide(0, 5);
    fillMaskedByMembrane(zeroWide, Mask(0, 5), nullptr);
    EXPECT_EQ(zeroWide.data, nullptr);
    // The building blocks refuse mismatched sizes as well.
    Plane u = f.plane;
    relaxMembrane(u, Plane(10, 10), Mask(3, 3));
    membraneVCycle(u, Plane(9, 10), f.mask, nullptr);
    EXPECT_EQ(u.storage, before.storage);
}

} // namespace MembraneFillTestFile
