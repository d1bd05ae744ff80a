// The table editor's polar colour models: HSL and HSV against Python's
// colorsys, YUV against Pillow's JPEG YCbCr, Lab against a double-precision
// CIELAB (D65) in numpy; round trips where the models are reversible; the
// worked edge cases.

#include "document/adjustments/PolarColor.h"

#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

namespace PolarColorTestDetail {
namespace {

using namespace Pelor::Document;
using PC = PolarColorConverter;

// The float nearest to two pi lies slightly above the true value, so it can serve as the exclusive
// upper bound for hues in the round trip test.
constexpr float kTwoPi = 6.28318531f;
// The models place red at pi/4 where colorsys places it at 0, so this is added to each reference
// hue before comparing.
constexpr float kTurn = 0.7853982f;

// Distance between two angles the short way round. For 0.1 and 6.2 the plain difference is 6.1,
// but the result is about 0.18; without the folding, two nearly equal hues on either side of zero
// would count as far apart.
float angleGap(float a, float b)
{
    float d = std::fmod(std::fabs(a - b), kTwoPi);
    return std::min(d, kTwoPi - d);
}

// Prints two blocks: first one line of nine floats per colour (HSL, HSV, Lab), then one line of
// three integers per colour (Y, Cb, Cr). The test reads them back by position, so the order here
// and the offsets into its array must change together. colorsys returns h, l, s, which the print
// reorders to h, s, l.
const char* kOracle = R"PY(
import sys, colorsys, numpy as np
from PIL import Image
vals = [int(x) for x in sys.stdin.read().split()]
cols = np.array(vals, dtype=np.uint8).reshape(-1, 3)
ycc = np.asarray(Image.fromarray(cols.reshape(1, -1, 3), "RGB").convert("YCbCr")).reshape(-1, 3)
def lab(c):
    v = c / 255.0
    lin = np.where(v > 0.04045, ((v + 0.055) / 1.055) ** 2.4, v / 12.92)
    M = np.array([[0.4124, 0.3576, 0.1805], [0.2126, 0.7152, 0.0722], [0.0193, 0.1192, 0.9505]])
    xyz = M @ lin / np.array([0.95047, 1.0, 1.08883])
    f = np.where(xyz > 0.008856, np.cbrt(xyz), 7.787 * xyz + 16 / 116)
    return 116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])
for c in cols:
    r, g, b = [float(x) / 255 for x in c]
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    hv, sv, vv = colorsys.rgb_to_hsv(r, g, b)
    print(h, s, l, hv, sv, vv, *lab(c.astype(float)))
for y, cb, cr in ycc:
    print(int(y), int(cb), int(cr))
)PY";

TEST(PolarColor, ModelsAgainstColorsysPillowAndNumpy)
{
    // The seven fixed colours cover the primaries, a grey, black and white. The 600 random values
    // add 200 more, giving 207; the total must stay a multiple of three or the script's reshape
    // fails.
    std::vector<int> colours = {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128, 0, 0, 0, 255, 255, 255, 250, 20, 180};
    std::mt19937 gen(17);
    for (int i = 0; i < 600; ++i)
        colours.push_back(int(gen() % 256));
    QByteArray input;
    for (int v : colours)
        input += QByteArray::number(v) + ' ';
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(kOracle, input, {"numpy", "PIL"});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    std::istringstream in(run.output.toStdString());
    const PC pc;
    const size_t count = colours.size() / 3;
    // Nine numbers per colour: offsets 0 to 2 are HSL, 3 to 5 HSV and 6 to 8 Lab.
    std::vector<double> ref(count * 9);
    for (double& v : ref)
        in >> v;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(testing::Message() << "colour " << colours[3 * i] << " " << colours[3 * i + 1] << " "
                                        << colours[3 * i + 2]);
        const float r = float(colours[3 * i]), g = float(colours[3 * i + 1]), b = float(colours[3 * i + 2]);
        const double* e = &ref[9 * i];
        // A grey has no hue, so its angle is not compared. The inputs are whole numbers, so 1 is
        // the smallest spread a coloured value can have.
        const bool chroma = std::max({r, g, b}) - std::min({r, g, b}) >= 1.0f;
        float h, s, l;
        pc.toPolar(PC::HSL, r, g, b, h, s, l);
        EXPECT_NEAR(s, e[1], 1e-5);
        EXPECT_NEAR(l, e[2], 1e-5);
        if (chroma) {
            // A colorsys hue is a fraction of a turn: green at 1/3 becomes 2.094 + 0.785 = 2.880.
            // The sum may pass two pi, which angleGap folds back.
            EXPECT_LT(angleGap(h, float(e[0] * kTwoPi) + kTurn), 1e-4);
        }
        pc.toPolar(PC::HSV, r, g, b, h, s, l);
        EXPECT_NEAR(s, e[4], 1e-5);
        EXPECT_NEAR(l, e[5], 1e-5);
        if (chroma) {
            EXPECT_LT(angleGap(h, float(e[3] * kTwoPi) + kTurn), 1e-4);
        }
        float L, A, B;
        pc.rgbToLab(r, g, b, L, A, B);
        EXPECT_NEAR(L, e[6], 1.0);
        EXPECT_NEAR(A, e[7], 1.5);
        EXPECT_NEAR(B, e[8], 1.5);
    }
    // Continues on the same stream, which now stands at the integer block because the first read
    // took exactly nine values per colour.
    for (size_t i = 0; i < count; ++i) {
        int y = 0, cb = 0, cr = 0;
        in >> y >> cb >> cr;
        // Also catches output that ran short in the float block, since a stream that has failed
        // once stays failed.
        ASSERT_TRUE(in);
        const float r = float(colours[3 * i]), g = float(colours[3 * i + 1]), b = float(colours[3 * i + 2]);
        float h, s, l;
        pc.toPolar(PC::YUV, r, g, b, h, s, l);
        // Pillow's fixed-point conversion truncates.
        EXPECT_NEAR(l * 255.0f, float(y), 1.0f) << i;
        const float u = float(cb - 128), v = float(cr - 128);
        // Cb and Cr are whole numbers. One step in both moves the radius by about 0.94 * 1.414 /
        // 127.5 = 0.0104, which the tolerance covers.
        EXPECT_NEAR(s, 0.94f * std::sqrt(u * u + v * v) / 127.5f, 0.012f) << i;
        // The hue is compared only beyond a chroma length of 20, where one step turns the angle by
        // about 1/20 = 0.05. Closer to grey, the same step would turn it by more than the
        // tolerance.
        if (u * u + v * v > 400.0f) {
            EXPECT_LT(angleGap(h, std::atan2(v, u) - 1.8954276f + kTurn), 0.06f) << i;
        }
    }
}

TEST(PolarColor, RoundTripsAndEdgeCases)
{
    const PC pc;
    std::mt19937 gen(4);
    for (int i = 0; i < 2000; ++i) {
        const float c[3] = {float(gen() % 256), float(gen() % 256), float(gen() % 256)};
        for (const int model : {PC::HSL, PC::HSV, PC::HCY, PC::YUV, PC::Lab}) {
            float h, s, l, back[3];
            pc.toPolar(model, c[0], c[1], c[2], h, s, l);
            // The hue must lie in the half-open range for greys too, which the random colours may
            // include.
            ASSERT_GE(h, 0.0f);
            ASSERT_LT(h, kTwoPi);
            pc.fromPolar(model, h, s, l, back[0], back[1], back[2]);
            // Lab returns bytes through its tables.
            const float tolerance = model == PC::Lab ? 3.0f : model == PC::YUV ? 0.05f : 0.01f;
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(back[k], c[k], tolerance) << PC::ModelName(model) << " channel " << k;
        }
    }
    // Pure red: hue pi/4 and radius 1 in the hue models.
    for (const int model : {PC::HSL, PC::HSV, PC::HSI, PC::AHSL, PC::HCY}) {
        float h, s, l;
        pc.toPolar(model, 255, 0, 0, h, s, l);
        EXPECT_NEAR(h, kTurn, 1e-5) << PC::ModelName(model);
        EXPECT_NEAR(s, 1.0f, 1e-5) << PC::ModelName(model);
    }
    // Greys: radius 0, but HSI black has radius 1 and Lab is near 0.
    for (const int model : {PC::HSL, PC::HSV, PC::HSI, PC::YUV, PC::AHSL, PC::HCY, PC::Lab}) {
        float h, s, l;
        pc.toPolar(model, 90, 90, 90, h, s, l);
        EXPECT_NEAR(s, 0.0f, model == PC::Lab ? 0.01f : 1e-5f) << PC::ModelName(model);
    }
    float h, s, l;
    pc.toPolar(PC::HSI, 0, 0, 0, h, s, l);
    EXPECT_EQ(s, 1.0f);
    // HSL lightness 0 and 1 are black and white for any hue and radius.
    float r, g, b;
    pc.fromPolar(PC::HSL, 2.0f, 0.7f, 0.0f, r, g, b);
    // A largest channel of 0 and, below, a smallest channel near 255 each settle all three
    // channels with one check.
    EXPECT_EQ(std::max({r, g, b}), 0.0f);
    pc.fromPolar(PC::HSL, 5.0f, 0.3f, 1.0f, r, g, b);
    EXPECT_NEAR(std::min({r, g, b}), 255.0f, 1e-3);
    // YUV beyond radius 1 is not clamped on the way back, its channels are.
    pc.fromPolar(PC::YUV, 1.0f, 1.6f, 0.5f, r, g, b);
    // A channel exactly on a bound shows that the clamp acted.
    EXPECT_TRUE(std::max({r, g, b}) == 255.0f || std::min({r, g, b}) == 0.0f);
    // HSI passes channels outside 0..255 on.
    pc.fromPolar(PC::HSI, kTurn + 0.3f, 1.0f, 0.9f, r, g, b);
    EXPECT_GT(std::max({r, g, b}), 255.0f);
    // Models outside the list, and hostile numbers.
    pc.toPolar(9, 10, 20, 30, h, s, l);
    // An unknown model yields hue pi/4 and radius 0 in this direction, and channels summing to 0
    // in the other.
    EXPECT_EQ(h, kTurn);
    EXPECT_EQ(s, 0.0f);
    pc.fromPolar(-1, 1, 1, 1, r, g, b);
    EXPECT_EQ(r + g + b, 0.0f);
    // Relies on the model numbers running from 0 to ModelCount - 1 without gaps.
    for (int model = 0; model < PC::ModelCount; ++model) {
        pc.fromPolar(model, NAN, NAN, NAN, r, g, b);
        EXPECT_FALSE(std::isnan(r) || std::isnan(g) || std::isnan(b)) << PC::ModelName(model);
        // The result is not examined; the call only has to return for a hue and radius far beyond
        // any integer range.
        pc.fromPolar(model, 1e30f, 1e30f, 0.5f, r, g, b);
    }
}

} // namespace
} // namespace PolarColorTestDetail
