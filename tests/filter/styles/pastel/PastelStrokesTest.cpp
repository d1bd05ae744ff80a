// The pastel strokes: the derived quantities (with the 64-bit diagonal), the
// growth of a stroke (direction from the angle field, the length bound, the
// colour stop, the turn-back stop, the border), the room for its points in
// the case where the summed steps fall short of the maximum length, and the
// dabs against a double-precision reference of their formula.

#include "filter/styles/pastel/PastelStrokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PastelStrokesTestFile {

namespace {

// A width x height colour plane of one colour and an angle plane of one angle.
struct Field {
    int w, h;
    std::vector<float> colour, angle;
    Field(int width, int height, float a) : w(width), h(height), colour(size_t(width) * height * 4, 0.5f),
                                            angle(size_t(width) * height, a) {}
};

struct Traced {
    int count = 1;
    std::vector<float> xs, ys;
};

// Both directions from (x0, y0) into arrays of `capacity` points followed by
// a guard zone that must stay untouched.
Traced trace(const Field& f, int x0, int y0, float step, float maxLength, int capacity, float tolerance = 0.017f,
             float inertia = 0.99f)
{
    Traced t;
    const float guard = -12345.0f;
    t.xs.assign(size_t(capacity) + 8, guard);
    t.ys.assign(size_t(capacity) + 8, guard);
    t.xs[0] = float(x0), t.ys[0] = float(y0);
    std::vector<float> directions(2 * f.angle.size());
    Pastel::strokeDirections(f.angle.data(), f.angle.size(), directions.data());
    for (int dir : {+1, -1})
        Pastel::traceStroke(f.w, f.h, x0, y0, dir, t.count, step, tolerance, maxLength, inertia, t.xs.data(),
                            t.ys.data(), capacity, f.colour.data(), directions.data());
    for (size_t i = size_t(capacity); i < t.xs.size(); ++i) {
        EXPECT_EQ(t.xs[i], guard) << "written past the capacity";
        EXPECT_EQ(t.ys[i], guard) << "written past the capacity";
    }
    return t;
}

} // namespace

TEST(PastelStrokes, SettingsFollowTheDerivedQuantities)
{
    PastelParams p;
    const Pastel::StrokeSettings s = Pastel::strokeSettings(p, 5000.0f, 4000, 3000);
    EXPECT_FLOAT_EQ(s.scale, 5.0f);
    EXPECT_FLOAT_EQ(s.baseWidth, 0.451f * 5.0f);
    EXPECT_FLOAT_EQ(s.radiusFactor, 0.451f * 5.0f / 3.7f);
    EXPECT_FLOAT_EQ(s.step, 3.4f);
    EXPECT_FLOAT_EQ(s.inertia, 0.99f);
    EXPECT_FLOAT_EQ(s.maxLength, 225.0f);
    EXPECT_FLOAT_EQ(s.minLength, 35.0f);
    EXPECT_EQ(s.candidates, 6);
    EXPECT_EQ(s.strokes, 500000); // 5000 x 10 x 10
    p.smoothing = 10;
    EXPECT_EQ(Pastel::strokeSettings(p, 1.0f, 1, 1).candidates, 1);
    EXPECT_EQ(Pastel::strokeSettings(p, 0.0f, 0, 0).strokes, 0);
}

// W x W + H x H passes 2^31 from 46,341 pixels on: the sums are 64-bit, so
// the stroke count and the scale keep growing instead of wrapping negative.
TEST(PastelStrokes, DiagonalsBeyondThirtyTwoBitsStayPositive)
{
    const PastelParams p;
    for (const auto& [w, h] : {std::pair{46341, 1}, {1, 46341}, {60000, 50000}, {300000, 300000}}) {
        const double diagonal = std::sqrt(double(w) * w + double(h) * h);
        EXPECT_NEAR(double(Pastel::diagonalLength(w, h)), diagonal, diagonal * 1e-6) << w << "x" << h;
        const Pastel::StrokeSettings s = Pastel::strokeSettings(p, Pastel::diagonalLength(w, h), w, h);
        EXPECT_NEAR(double(s.strokes), diagonal * 100, diagonal * 100 * 1e-6) << w << "x" << h;
        EXPECT_NEAR(double(s.scale), diagonal * 0.001, diagonal * 1e-9) << w << "x" << h;
    }
}

// Angle 0 gives vertical strokes, pi/2 horizontal ones; without colour
// stops, reversal or border the count is 1 + 2 ceil(maximum length / step).
TEST(PastelStrokes, StrokesRunAcrossTheAngleForTheirWholeLength)
{
    const struct {
        float angle;
        float step, maxLength;
        int dx, dy;
    } cases[] = {{0.0f, 1.0f, 10.0f, 0, 1},
                 {0.0f, 2.5f, 12.0f, 0, 1},
                 {float(std::numbers::pi / 2), 1.5f, 9.0f, -1, 0},
                 {float(std::numbers::pi / 2), 3.0f, 20.0f, -1, 0}};
    for (const auto& c : cases) {
        const Field f(101, 101, c.angle);
        const int capacity = Pastel::pointCapacity(c.maxLength, c.step);
        const Traced t = trace(f, 50, 50, c.step, c.maxLength, capacity);
        const int perDirection = int(std::ceil(c.maxLength / c.step));
        ASSERT_EQ(t.count, 1 + 2 * perDirection) << c.angle << " " << c.step;
        for (int i = 1; i <= perDirection; ++i) {
            // direction +1 first, then -1
            EXPECT_NEAR(t.xs[size_t(i)], 50 + c.dx * c.step * i, 1e-4);
            EXPECT_NEAR(t.ys[size_t(i)], 50 + c.dy * c.step * i, 1e-4);
            EXPECT_NEAR(t.xs[size_t(perDirection + i)], 50 - c.dx * c.step * i, 1e-4);
            EXPECT_NEAR(t.ys[size_t(perDirection + i)], 50 - c.dy * c.step * i, 1e-4);
        }
    }
}

// The summed steps can fall short of an exact multiple of the step, so a
// direction takes one point more than ceil(maximum length / step); the
// stated room trunc(2 maximum length / step + 3) is then one point short.
// The fixture is searched for, and the whole stroke must fit.
TEST(PastelStrokes, RoomForTheExtraPointWhenTheLengthIsAMultipleOfTheStep)
{
    std::optional<std::pair<float, int>> found;
    for (int si = 1; si < 4000 && !found; ++si) {
        const float step = float(si) * 0.0137f;
        for (int k = 2; k < 120 && !found; ++k) {
            const float maxLength = float(k) * step;
            float length = 0.0f;
            for (int i = 0; i < k; ++i)
                length += step;
            volatile float stated = 2.0f * maxLength / step + 3.0f;
            if (length < maxLength && int(std::trunc(stated)) < 2 * k + 3)
                found = std::pair{step, k};
        }
    }
    ASSERT_TRUE(found);
    const auto [step, k] = *found;
    const float maxLength = float(k) * step;
    const Field f(3, 2 * int(maxLength) + 20, 0.0f);
    const int capacity = Pastel::pointCapacity(maxLength, step);
    const Traced t = trace(f, 1, f.h / 2, step, maxLength, capacity);
    EXPECT_EQ(t.count, 2 * k + 3) << "step " << step << ", " << k << " steps";
    EXPECT_LE(t.count, capacity);

    // With less room the growth stops at the capacity instead of writing on.
    const Traced tight = trace(f, 1, f.h / 2, step, maxLength, 2 * k + 1);
    EXPECT_EQ(tight.count, 2 * k + 1);
}

TEST(PastelStrokes, GrowthStopsAtColourChangeBorderAndReversal)
{
    // A colour jump three pixels below the start: the +1 direction (down)
    // stops before it, the -1 direction runs its length.
    Field f(21, 61, 0.0f);
    for (int y = 33; y < 61; ++y)
        for (int x = 0; x < 21; ++x)
            f.colour[size_t(4 * (y * 21 + x) + 1)] = 0.7f; // 1.6 x 0.2^2 = 0.064 > 0.017
    Traced t = trace(f, 10, 30, 1.0f, 10.0f, Pastel::pointCapacity(10.0f, 1.0f));
    EXPECT_EQ(t.count, 1 + 2 + 10);
    EXPECT_EQ(t.ys[2], 32.0f);
    // A difference just within the tolerance does not stop it.
    Field g(21, 61, 0.0f);
    for (size_t i = 0; i < g.colour.size(); i += 4)
        if (i / 4 / 21 >= 33)
            g.colour[i] = 0.5f + std::sqrt(0.016f / 0.5f);
    EXPECT_EQ(trace(g, 10, 30, 1.0f, 10.0f, 40).count, 21);

    // The border: 4 rows below the start are left, rounding 34.5 up leaves.
    const Field small(5, 35, 0.0f);
    EXPECT_EQ(trace(small, 2, 30, 1.5f, 10.0f, 40).count, 1 + 2 + 7);

    // Angles turning the direction back towards the start end the growth:
    // the start's angle sends it down, the rows below send it up at once
    // (inertia 0 takes the local direction whole).
    Field turn(11, 41, 0.0f);
    for (int y = 21; y < 41; ++y)
        for (int x = 0; x < 11; ++x)
            turn.angle[size_t(y * 11 + x)] = float(std::numbers::pi);
    const Traced r = trace(turn, 5, 20, 1.0f, 8.0f, 40, 0.017f, 0.0f);
    EXPECT_LT(r.count, 1 + 8 + 8);
}

// The dabs against their formula evaluated in double precision, point by
// point in order, over the whole canvas.
TEST(PastelStrokes, DabsFollowTheirFormula)
{
    Pastel::Planes planes;
    planes.width = 23, planes.height = 17;
    const size_t n = planes.pixels();
    planes.canvas.assign(4 * n, 1.0f);
    planes.texture.resize(n);
    for (size_t i = 0; i < n; ++i)
        planes.texture[i] = float((i * 37) % 101) / 100.0f;
    std::vector<double> canvas(3 * n, 1.0);
    const float xs[] = {3.2f, 4.9f, 6.7f, 0.0f, 22.0f}, ys[] = {5.5f, 6.1f, 6.8f, 16.0f, 0.0f};
    const float colour[] = {0.2f, 0.6f, 0.9f};
    const float radius = 2.6f;
    Pastel::paintStroke(planes, xs, ys, 5, radius, colour);
    const double reach = radius + 1.0;
    for (int k = 0; k < 5; ++k)
        for (int y = 0; y < planes.height; ++y)
            for (int x = 0; x < planes.width; ++x) {
                const double d2 = (x - xs[k]) * (x - xs[k]) + (y - ys[k]) * (y - ys[k]);
                if (d2 >= reach * reach)
                    continue;
                const double a = std::pow(1 - d2 / (reach * reach), 3) * planes.texture[size_t(y * planes.width + x)];
                for (int c = 0; c < 3; ++c) {
                    double& v = canvas[3 * size_t(y * planes.width + x) + size_t(c)];
                    v += a * (colour[c] - v);
                }
            }
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(planes.canvas[4 * i + size_t(c)], canvas[3 * i + size_t(c)], 2e-6) << i;
}

TEST(PastelStrokes, CanvasBytesRoundHalfAwayAndClamp)
{
    Pastel::Planes planes;
    planes.width = 3, planes.height = 1;
    planes.canvas = {0.0f, 1.0f, 0.5f, 9.0f, 0.501960814f, 1.5f, -0.2f, 7.0f, 0.998f, 0.00196f, 0.00197f, 0.0f};
    uint8_t out[12] = {1, 2, 3, 44, 5, 6, 7, 88, 9, 10, 11, 99};
    Pastel::writeCanvas(planes, out);
    const uint8_t expected[12] = {0, 255, 128, 44, 128, 255, 0, 88, 254, 0, 1, 99};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

} // namespace PastelStrokesTestFile
