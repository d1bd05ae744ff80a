// The basic operations (invert, alpha dissolve, multiply, copy where not
// zero, alpha blend) and their factories: every sample-type combination run
// through the drivers against a per-pixel reference of the formulas, the
// worked values, in-place runs at tile borders, and the factories' answers
// for supported and unsupported codes.

#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/processing/AlphaBlend.h"
#include "datastorage/processing/AlphaDissolve.h"
#include "datastorage/processing/CopyNotZero.h"
#include "datastorage/processing/Invert.h"
#include "datastorage/processing/Multiply.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/LogCapture.h"
#include "tests/datastorage/processing/ProcessingTestSupport.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <sstream>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace OperationsTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

// ---------------------------------------------------------------------------
// Reference formulas, written from the rules and kept apart from the code:
// samples travel as doubles holding the raw value of their type.

double readRaw(const Image& img, int type, int x, int y)
{
    // Code -1 is read as an 8-bit unsigned sample, -2 as a 16-bit one, and anything else as a
    // float, so a wrong code is not reported here. A double holds each of these values exactly.
    switch (type) {
    case -1:
        return load<uint8_t>(img, x, y);
    case -2:
        return load<uint16_t>(img, x, y);
    default:
        return load<float>(img, x, y);
    }
}

// The casts only truncate, so v must already be rounded and inside the range of the type; fromUnit
// sees to that for results that come from floats.
void writeRaw(Image& img, int type, int x, int y, double v)
{
    switch (type) {
    case -1:
        store<uint8_t>(img, x, y, uint8_t(v));
        break;
    case -2:
        store<uint16_t>(img, x, y, uint16_t(v));
        break;
    default:
        store<float>(img, x, y, float(v));
        break;
    }
}

// The raw value that stands for 1.0 in each type: 255, 65535 or 1.
double fullOf(int type)
{
    return type == -1 ? 255.0 : type == -2 ? 65535.0 : 1.0;
}

// Integer sample to the unit scale by the single-precision constants.
float unitOf(int type, double v)
{
    // The product with the rounded reciprocal can differ from a division by 255 in the last bit,
    // which matters for results that lie close to a rounding step. Keep the form of the
    // expression.
    if (type == -1)
        return float(v) * (1.0f / 255.0f);
    if (type == -2)
        return float(v) * (1.0f / 65535.0f);
    return float(v);
}

// A unit-scale float stored as an integer sample: x full + 0.5 truncated,
// saturated to the range (NaN as 0).
double fromUnit(int type, float f)
{
    // A float destination takes the value as it is: no clamping, so 1.5 or a NaN passes through.
    if (type == -3)
        return f;
    const float full = float(fullOf(type));
    // For 8 bits, 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which the test against full
    // below brings back to 255.
    const float r = f * full + 0.5f;
    // NaN needs its own test because both comparisons with it are false; it would otherwise reach
    // the integer cast in writeRaw, where the result is undefined.
    if (std::isnan(r) || r < 0.0f)
        return 0.0;
    if (r >= full)
        return full;
    return std::trunc(double(r));
}

// Converts a raw sample between types. Equal types are answered first, so float to float is
// neither rounded nor clamped; after the two float cases only the 8-bit and 16-bit pairs are left.
double convertRef(int to, int from, double v)
{
    if (to == from)
        return v;
    if (from == -3)
        return fromUnit(to, float(v));
    if (to == -3)
        return unitOf(from, v);
    // 65535 / 255 is exactly 257, so widening loses nothing: 128 becomes 32896 and 255 becomes
    // 65535.
    if (from == -1)
        return v * 257.0;
    // Narrowing is a division by 257 rounded to nearest: 128 gives 0 and 129 gives 1. As 257 is
    // odd, an exact half cannot occur.
    return std::floor(v * 255.0 / 65535.0 + 0.5);
}

// The complement is taken in the source type and converted afterwards. The order shows in the
// result: float 0.5 to 8 bits has the complement 0.5 and gives 128, while converting first would
// give 255 - 128 = 127.
double invertRef(int t0, int t1, double s)
{
    const double complement = t1 == -3 ? double(1.0f - float(s)) : fullOf(t1) - s;
    return convertRef(t0, t1, complement);
}

// Picks the type a product is computed in: 16-bit if either input has it, else 8-bit if either has
// it, and float only for two float inputs. A float beside an integer is therefore quantized before
// it is multiplied.
int workingTypeRef(int a, int b)
{
    if (a == -2 || b == -2)
        return -2;
    if (a == -1 || b == -1)
        return -1;
    return -3;
}

double mulRef(int t0, int t1, int t2, double a, double b)
{
    // Both operands are brought to the working type first, which also saturates floats: 1.5 beside
    // an 8-bit operand enters the product as 255. The integer products are then divided by the
    // full value with rounding to nearest: 1 x 127 gives 254 / 255, so 0, and 1 x 128 gives 255 /
    // 255, so 1.
    const int w = workingTypeRef(t1, t2);
    const double x = convertRef(w, t1, a), y = convertRef(w, t2, b);
    double p;
    if (w == -1)
        p = std::floor((x * y + 127.0) / 255.0);
    else if (w == -2)
        p = std::floor((x * y + 32767.0) / 65535.0);
    else
        p = double(float(x) * float(y));
    // A 16-bit product bound for 8 bits is rounded a second time here: 255 x 32768 is 32768 on the
    // 16-bit scale and 32768 / 257 = 127.502, so 128.
    return convertRef(t0, w, p);
}

// The dissolve threshold, in 64-bit arithmetic reduced to 32 bits.
int32_t wrap(int64_t v)
{
    // Reduction goes through unsigned, where it is modulo 2^32; the same overflow in plain int
    // arithmetic would be undefined. For example 2147483648 becomes -2147483648.
    return int32_t(uint32_t(uint64_t(v)));
}

// Threshold of the sample at position i of a row, with n the row's count from the bottom of the
// block and m the mix of seed and tile. Worked for n = 1, i = 0, m = 23: k = 2, a = -1806686132, b
// = -1972340738, the remainders are -25 and -4, the factor is -29, and the low 16 bits of the
// wrapped product are 55198.
uint32_t thresholdRef(int n, int i, int32_t m)
{
    // k runs from 1 to 67, so it is never 0 and cannot cancel the products below. Those wrap each
    // factor to 32 bits before the outer multiplication, which keeps the 64-bit product from
    // overflowing.
    const int32_t k = (n + i) % 67 + 1;
    const int32_t a = wrap(int64_t(wrap(int64_t(214013) * k + 2531011 + int64_t(m))) * wrap(int64_t(16807) * (i + 1)));
    const int32_t b = wrap(int64_t(wrap(int64_t(69069) * (i + 1) + 5 + int64_t(m))) * wrap(int64_t(16807) * k));
    // The remainders carry the sign of a and b, from -30 to 30 and from -12 to 12, so their sum
    // can be 0 even when neither is, as with 5 and -5.
    const int32_t remA = a % 31, remB = b % 13; // C++ remainders truncate toward zero
    // A factor of 0 leaves the sum unmultiplied (a threshold of 0 would draw
    // every covered sample).
    const int32_t factor = remB + remA == 0 ? 1 : remB + remA;
    // The cast to unsigned lets a negative product give its low 16 bits, so the threshold lies
    // between 0 and 65535, the scale dissolveAlphaRef answers in.
    return uint32_t(wrap(int64_t(wrap(int64_t(a) + b)) * factor)) & 0xFFFFu;
}

// The source sample and opacity on the 16-bit scale.
uint32_t dissolveAlphaRef(int t1, double s, double so)
{
    // Opacity is applied and rounded in 8 bits before widening. Sample 64 at opacity 153 gives
    // (9792 + 127) / 255 = 38 rounded down, and 257 x 38 = 9766; weighing on the 16-bit scale
    // would give another alpha and so another pattern.
    if (t1 == -1)
        return so == 255 ? uint32_t(257 * s) : uint32_t(257 * std::floor((s * so + 127) / 255));
    if (t1 == -2)
        return so == 65535 ? uint32_t(s) : uint32_t(std::floor((s * so + 32767) / 65535));
    // A float alpha is weighed in single precision, then rounded and saturated by fromUnit:
    // negative and NaN samples count as 0, samples above 1 as 65535.
    const float f = so == 1.0 ? float(s) : float(s) * float(so);
    return uint32_t(fromUnit(-2, f));
}

double sourceOpacityRef(int t1, float opacity)
{
    const float g = std::isnan(opacity) || opacity < 0 ? 0.0f : std::min(opacity, 1.0f);
    return t1 == -3 ? double(g) : std::trunc(double(g * float(fullOf(t1)) + 0.5f));
}

// The union of two coverages, p + q - p q: 0.5 and 0.5 give 0.75. Sum and product are rounded to
// float on their own; regrouping as p + q (1 - p) can change the last bit.
float uniteRef(float p, float q)
{
    const float sum = p + q;
    const float product = p * q;
    return sum - product;
}

// The alpha blend of one pixel given which input tiles are uniform: the
// classification steps choose the path, as the driver sees them.
double alphaBlendRef(int t0, int t1, int t2, float opacity, bool uniform1, bool uniform2, double a, double b)
{
    // The lambdas below are the possible results, and the tests after them must stay in this
    // order, since each relies on the cases already taken out above it.
    const float o = std::isnan(opacity) || opacity < 0 ? 0.0f : std::min(opacity, 1.0f);
    // With 8-bit a = 100, b = 200 and o = 0.5 both terms are 0.3922, their union is 0.6305, and
    // times 255 this is 160.8, stored as 161.
    const auto general = [&] { return fromUnit(t0, uniteRef(unitOf(t1, a), unitOf(t2, b) * o)); };
    const auto full = [&] { return fromUnit(t0, uniteRef(unitOf(t1, a), unitOf(t2, b))); };
    // Uniform tiles take shortcuts that must give what the general formula
    // gives for each pixel: a uniform b weighed as b o in single precision,
    // a zero a the union with 0.
    const auto uniformSecond = [&] { return fromUnit(t0, uniteRef(unitOf(t1, a), unitOf(t2, b) * o)); };
    // Leaves a out altogether, which is right only where a is known to be 0.
    const auto scaled = [&] { return fromUnit(t0, uniteRef(0.0f, unitOf(t2, b) * o)); };
    const bool trivial = o == 0.0f || o == 1.0f;
    // At opacity 0 or 1 the walk through the cases goes on even when neither tile is uniform;
    // otherwise such a pair needs nothing but the general formula.
    if (!trivial && !uniform1 && !uniform2)
        return general();
    // At opacity 0 the second input has no part in the result, so a is converted directly and does
    // not pass through the unit scale.
    if (o == 0.0f)
        return convertRef(t0, t1, a);
    // A full a keeps a, except in a float result, which takes the formula
    // ((1 + s) - s is not always 1 in single precision).
    if (uniform1 && a == fullOf(t1) && t0 != -3)
        return convertRef(t0, t1, a);
    // Over a zero a, the result is b weighed by opacity. Sample b passes through unchanged only
    // when it is uniform too, the opacity is 1 and the destination has its type; in the other
    // cases the formula decides, even if both tiles are uniform.
    if (uniform1 && a == 0) {
        if (uniform2)
            return o == 1.0f && t0 == t2 ? convertRef(t0, t2, b) : scaled();
        return scaled();
    }
    // Multiplying by 1.0f changes nothing, so both branches agree at full opacity; they are kept
    // apart to mirror the two paths.
    if (!uniform2)
        return o == 1.0f ? full() : general();
    // A uniform zero b keeps a at whatever opacity, while a full b, tested next, replaces a only
    // at opacity 1.
    if (b == 0)
        return convertRef(t0, t1, a);
    if (b == fullOf(t2) && o == 1.0f)
        return convertRef(t0, t2, b);
    return uniformSecond();
}

// ---------------------------------------------------------------------------
// Runs over random layouts

bool tileUniformAt(const DataChannel& ch, int x, int y)
{
    // Tiles are 64 samples on a side, so the shift by 6 finds the tile: 63 lies in tile 0 and 64
    // in tile 1. The state is read from the live channel, so ask before the operation writes to
    // it.
    return ch.isTileUniform(ch.tileNumber(x >> 6, y >> 6));
}

std::string typesText(std::initializer_list<int> types)
{
    std::ostringstream out;
    for (int t : types)
        out << t << " ";
    return out.str();
}

// One random layout of a destination and two inputs (the second at an
// offset), with a random region; `reference` gives a destination sample.
template <class Reference>
void checkTwoInputRun(BaseDataProcessing* op, int t0, int t1, int t2, unsigned seed, const Reference& reference)
{
    // The generator starts from the caller's seed, so a failing type combination fails again with
    // the same layouts. Adding or removing a draw shifts the layouts that follow.
    std::mt19937 rng(seed);
    for (int round = 0; round < 3; ++round) {
        // From 110 to 229 wide and 100 to 219 high: at least two tiles each way and never a single
        // block, so partial tiles at the edges are covered too.
        const ISize size(110 + int(rng() % 120), 100 + int(rng() % 120));
        Model dst = randomModel(size, t0, rng, 0.2);
        Model a = randomModel(ISize(size.w + 10, size.h), t1, rng, 0.4);
        Model b = randomModel(ISize(size.w, size.h + 20), t2, rng, 0.4);
        // Round 0 keeps the tile grids aligned. The later rounds shift the second input by -20 to
        // 20 each way, so that one destination tile can meet up to four of its tiles.
        const IPoint offsetB = round == 0 ? IPoint() : IPoint(int(rng() % 41) - 20, int(rng() % 41) - 20);
        ProcessingTarget target;
        target.channel = &dst.channel;
        target.region = randomRegion(size.w, size.h, 3, 10, rng);
        // Starting from the destination's own content means that samples outside the region, which
        // must not change, are compared as well.
        Image expected = dst.image;
        // The expected image has to be complete before the operation runs, since the callback asks
        // the channels which tiles are uniform. The old destination sample comes from dst.image,
        // which stays apart from the copy being written.
        modelRun(expected, target.region, {{&a, IPoint()}, {&b, offsetB}}, false, nullptr, [&](int x, int y) {
            const int bx = x - offsetB.x, by = y - offsetB.y;
            writeRaw(expected, t0, x, y,
                     reference(tileUniformAt(a.channel, x, y), tileUniformAt(b.channel, bx, by),
                               readRaw(a.image, t1, x, y), readRaw(b.image, t2, bx, by),
                               readRaw(dst.image, t0, x, y)));
        });
        runDataProcessing2(op, target, {&a.channel, IPoint()}, {&b.channel, offsetB}, nullptr);
        // A failed ASSERT leaves only this helper, not the test that called it; callers that loop
        // must look at HasFatalFailure themselves.
        ASSERT_TRUE(sameImage(expected, readAll(dst.channel), t0)) << "round " << round;
    }
}

const int kTypes[] = {-1, -2, -3};

struct TypePair {
    int t0, t1;
};
struct TypeTriple {
    int t0, t1, t2;
};

std::vector<TypePair> allPairs()
{
    std::vector<TypePair> v;
    for (int a : kTypes)
        for (int b : kTypes)
            v.push_back({a, b});
    return v;
}

std::vector<TypeTriple> allTriples()
{
    std::vector<TypeTriple> v;
    for (int a : kTypes)
        for (int b : kTypes)
            for (int c : kTypes)
                v.push_back({a, b, c});
    return v;
}

// The codes are negated because a parameter name in GoogleTest may hold only letters, digits and
// underscores: the pair -1, -3 is named T1_3.
std::string pairName(const ::testing::TestParamInfo<TypePair>& info)
{
    return "T" + std::to_string(-info.param.t0) + "_" + std::to_string(-info.param.t1);
}

std::string tripleName(const ::testing::TestParamInfo<TypeTriple>& info)
{
    return "T" + std::to_string(-info.param.t0) + "_" + std::to_string(-info.param.t1) + "_" +
           std::to_string(-info.param.t2);
}

// Every run compares with the scalar formulas: vector conversions round
// exact halves to even.
class ScalarTest {
protected:
    // Being a member of a fixture base, the scope opens when the fixture is constructed and closes
    // when it is destroyed, so it spans the whole test body.
    Simd::ScalarOnlyScope scalar_;
};

// ---------------------------------------------------------------------------
// One-input families, every type pair

class OneInputFamilies : public ::testing::TestWithParam<TypePair>, protected ScalarTest {};

// Inverts random layouts through the driver, with the source shifted and sized differently from
// the destination, so that parts of the region have no source and take the fill value.
TEST_P(OneInputFamilies, InvertMatchesTheReference)
{
    const int t0 = GetParam().t0, t1 = GetParam().t1;
    BaseDataProcessing::ptr_t op = createDataProcessing_invert(t0, t1);
    ASSERT_TRUE(op);
    // The types lie between -3 and -1, so the sum differs for each pair: types -1 and -2 give 88.
    std::mt19937 rng(unsigned(100 + t0 * 10 + t1));
    for (int round = 0; round < 3; ++round) {
        const ISize size(100 + int(rng() % 150), 90 + int(rng() % 150));
        Model dst = randomModel(size, t0, rng, 0.2);
        Model src = randomModel(ISize(size.w - 5, size.h + 7), t1, rng, 0.4);
        const IPoint offset(int(rng() % 21) - 10, int(rng() % 21) - 10);
        ProcessingTarget target;
        target.channel = &dst.channel;
        target.region = randomRegion(size.w, size.h, 3, 10, rng);
        target.fillOutside = true;
        target.fillValue = 77;
        uint8_t fill[8];
        // The target holds its fill value as an 8-bit sample, but the model writes raw destination
        // samples, so 77 is converted to the destination's type first.
        ASSERT_TRUE(convertMemory(fill, &target.fillValue, t0, -1, 1));
        Image expected = dst.image;
        modelRun(expected, target.region, {{&src, offset}}, true, fill, [&](int x, int y) {
            writeRaw(expected, t0, x, y, invertRef(t0, t1, readRaw(src.image, t1, x - offset.x, y - offset.y)));
        });
        runDataProcessing1(op.get(), target, {&src.channel, offset}, nullptr);
        ASSERT_TRUE(sameImage(expected, readAll(dst.channel), t0)) << "round " << round;
    }
}

// Checks the dissolve pattern sample by sample. The threshold depends on how the driver cuts the
// region into blocks, so the test rebuilds those blocks; a change in the driver's partition
// changes the pattern and fails here.
TEST_P(OneInputFamilies, AlphaDissolveMatchesTheReferencePattern)
{
    const int t0 = GetParam().t0, t1 = GetParam().t1;
    // Covers full opacity, a fraction, 0, where nothing may be set, and 1.7, which must act as 1.
    // The generator is seeded anew in each pass, so the opacities meet the same layout.
    for (const float opacity : {1.0f, 0.6f, 0.0f, 1.7f}) {
        BaseDataProcessing::ptr_t op = createDataProcessing_alpha_dissolve(t0, t1, 11);
        ASSERT_TRUE(op);
        op->setOpacity(opacity);
        const double so = sourceOpacityRef(t1, opacity);
        std::mt19937 rng(unsigned(200 + t0 * 10 + t1));
        const ISize size(150 + int(rng() % 60), 100 + int(rng() % 60));
        Model dst = randomModel(size, t0, rng, 0.0);
        Model src = randomModel(size, t1, rng, 0.4);
        const IRect area(int(rng() % 40), int(rng() % 40), size.w - int(rng() % 40), size.h);
        ProcessingTarget target;
        target.channel = &dst.channel;
        target.region = Region(area);
        Image expected = dst.image;
        // The driver's blocks: each tile's part of the area; a part 64 wide
        // is one row of 64 x height samples.
        for (int ty = 0; ty < (size.h + 63) / 64; ++ty)
            for (int tx = 0; tx < (size.w + 63) / 64; ++tx) {
                const IRect part = IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64).intersected(area);
                // Tiles wholly above or left of the area, or beyond its right edge, give no block.
                if (part.isEmpty())
                    continue;
                // Tiles are numbered row by row over the whole destination, not over the area, so
                // that moving the area leaves a tile's number alone.
                const int tileNum = ty * ((size.w + 63) / 64) + tx;
                // The 11 is the seed handed to the factory above, and the two must change
                // together. Tile 0 gives 11 x 23 = 253.
                const int32_t m = wrap(int64_t(11) * 23 * (tileNum + 1));
                for (int y = part.top; y < part.bottom; ++y)
                    for (int x = part.left; x < part.right; ++x) {
                        // Rows count down to 1 at the bottom of the part, and columns count from
                        // the left edge of the part, not of the tile. In a part 3 rows high the
                        // top row has n = 3.
                        int n = part.bottom - y, i = x - part.left;
                        // A part of full tile width is handed over as a single row, so n stays 1
                        // and i runs on through the rows: row 2, column 3 has i = 131.
                        if (part.width() == 64) {
                            n = 1;
                            i = (y - part.top) * 64 + (x - part.left);
                        }
                        const uint32_t a = dissolveAlphaRef(t1, readRaw(src.image, t1, x, y), so);
                        // The test against 0 is needed because a threshold can itself be 0, and a
                        // sample without coverage must never be set. An alpha of 65535 reaches any
                        // threshold.
                        const bool set = a != 0 && a >= thresholdRef(n, i, m);
                        writeRaw(expected, t0, x, y, set ? fullOf(t0) : 0.0);
                    }
            }
        runDataProcessing1(op.get(), target, {&src.channel, IPoint()}, nullptr);
        ASSERT_TRUE(sameImage(expected, readAll(dst.channel), t0)) << "opacity " << opacity;
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypePairs, OneInputFamilies, ::testing::ValuesIn(allPairs()), pairName);

// ---------------------------------------------------------------------------
// Two-input families, every type triple

class TwoInputFamilies : public ::testing::TestWithParam<TypeTriple>, protected ScalarTest {};

TEST_P(TwoInputFamilies, MultiplyMatchesTheReference)
{
    const int t0 = GetParam().t0, t1 = GetParam().t1, t2 = GetParam().t2;
    BaseDataProcessing::ptr_t op = createDataProcessing_mul(t0, t1, t2);
    ASSERT_TRUE(op);
    // The weights 9, 3 and 1 give each type triple its own seed, 313 to 339 here; the two tests
    // below start from 400 and 500 and so stay clear of these.
    checkTwoInputRun(op.get(), t0, t1, t2, unsigned(300 - t0 * 9 - t1 * 3 - t2),
                     [&](bool, bool, double a, double b, double) { return mulRef(t0, t1, t2, a, b); });
}

TEST_P(TwoInputFamilies, CopyWhereNotZeroMatchesTheReference)
{
    const int t0 = GetParam().t0, t1 = GetParam().t1, t2 = GetParam().t2;
    BaseDataProcessing::ptr_t op = createDataProcessing_copy_not_zero(t0, t1, t2);
    ASSERT_TRUE(op);
    checkTwoInputRun(op.get(), t0, t1, t2, unsigned(400 - t0 * 9 - t1 * 3 - t2),
                     [&](bool, bool, double s, double mask, double old) {
                         // The mask counts as set when it differs from 0: a NaN copies, a negative
                         // zero does not. Where it is not set, the old destination sample must
                         // survive.
                         return mask != 0 ? convertRef(t0, t1, s) : old;
                     });
}

TEST_P(TwoInputFamilies, AlphaBlendMatchesTheReferenceAtEveryPath)
{
    const int t0 = GetParam().t0, t1 = GetParam().t1, t2 = GetParam().t2;
    // 1.5 and -0.25 must act as 1 and 0; the other values reach the weighted and the unweighted
    // paths.
    for (const float opacity : {1.0f, 0.5f, 0.3f, 0.0f, 1.5f, -0.25f}) {
        BaseDataProcessing::ptr_t op = createDataProcessing_alpha_blend(t0, t1, t2);
        ASSERT_TRUE(op);
        op->setOpacity(opacity);
        checkTwoInputRun(op.get(), t0, t1, t2, unsigned(500 - t0 * 9 - t1 * 3 - t2),
                         [&](bool u1, bool u2, double a, double b, double) {
                             return alphaBlendRef(t0, t1, t2, opacity, u1, u2, a, b);
                         });
        // Stops at the first opacity that fails and names it, as the ASSERT inside the helper
        // returned from the helper only.
        if (HasFatalFailure())
            FAIL() << "opacity " << opacity;
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypeTriples, TwoInputFamilies, ::testing::ValuesIn(allTriples()), tripleName);

// ---------------------------------------------------------------------------
// Worked values, on single blocks

template <class D, class S>
D invertOne(int t0, int t1, S s)
{
    // Calls process directly on a block of one sample as tile 0, without a driver. D and S must be
    // the C++ types behind t0 and t1, since the operation reads the memory by its codes.
    BaseDataProcessing::ptr_t op = createDataProcessing_invert(t0, t1);
    D d{};
    const int one[2] = {1, 1};
    op->process(&d, &s, one, 0);
    return d;
}

TEST(Invert, WorkedValues)
{
    EXPECT_EQ((invertOne<uint8_t, uint16_t>(-1, -2, 0)), 255);
    EXPECT_EQ((invertOne<uint8_t, uint16_t>(-1, -2, 65535)), 0);
    // 65535 - 65407 = 128, and 128 / 257 = 0.498 rounds to 0; one step further, 129 / 257 = 0.502
    // rounds to 1.
    EXPECT_EQ((invertOne<uint8_t, uint16_t>(-1, -2, 65407)), 0); // complement 128
    EXPECT_EQ((invertOne<uint8_t, uint16_t>(-1, -2, 65406)), 1); // complement 129
    EXPECT_EQ((invertOne<float, float>(-3, -3, 0.25f)), 0.75f);
    EXPECT_EQ((invertOne<uint16_t, uint8_t>(-2, -1, 0)), 65535);
}

TEST(Invert, FloatResultsOutsideTheRangeSaturateInsteadOfWrapping)
{
    EXPECT_EQ((invertOne<uint8_t, float>(-1, -3, 1.5f)), 0); // -0.5
    // 1.01 x 255 + 0.5 is about 258, which a bare 8-bit cast would wrap to 2.
    EXPECT_EQ((invertOne<uint8_t, float>(-1, -3, -0.01f)), 255); // 1.01
    EXPECT_EQ((invertOne<uint16_t, float>(-2, -3, 2.0f)), 0);
    EXPECT_EQ((invertOne<uint8_t, float>(-1, -3, std::numeric_limits<float>::quiet_NaN())), 0);
}

// Source and destination are the same channel, so this also covers inverting in place. 255 - (255
// - s) is s without rounding, hence the exact comparison.
TEST(Invert, TwiceGivesTheChannelBack)
{
    std::mt19937 rng(1);
    Model m = randomModel(ISize(150, 100), -1, rng);
    BaseDataProcessing::ptr_t op = createDataProcessing_invert(-1, -1);
    for (int i = 0; i < 2; ++i) {
        ProcessingTarget target{&m.channel, Region(m.channel.rect()), false, 0};
        runDataProcessing1(op.get(), target, {&m.channel, IPoint()}, nullptr);
    }
    EXPECT_TRUE(sameImage(m.image, readAll(m.channel), -1));
}

TEST(AlphaDissolve, ThresholdsFollowTheSeedTileAndBlock)
{
    // Thresholds of a 5 x 3 block of tile 5 with seed 7, and of the first row
    // of a block given as one long row of tile 0 with seed 1, worked out
    // independently: a 16-bit sample at opacity 1 is its own alpha, so a
    // sample equal to the threshold is set and one below it is not.
    const uint32_t block[3][5] = {{17887, 62943, 21372, 64108, 3021},
                                  {64472, 9962, 30400, 1116, 53488},
                                  {12916, 38246, 3996, 20682, 31444}};
    BaseDataProcessing::ptr_t op = createDataProcessing_alpha_dissolve(-1, -2, 7);
    op->setOpacity(1.0f);
    // Pass 0 uses samples equal to their thresholds and expects them set; pass 1 uses samples one
    // lower and expects them clear. None of the listed thresholds is 0, so the subtraction stays
    // in range.
    for (int below = 0; below <= 1; ++below) {
        // Rows of a block lie 64 samples apart whatever its width, so a block 5 wide still needs
        // buffers with a stride of 64.
        uint16_t src[3 * 64] = {};
        uint8_t dst[3 * 64] = {};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                src[y * 64 + x] = uint16_t(block[y][x] - uint32_t(below));
        const int size[2] = {5, 3};
        op->process(dst, src, size, 5);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(dst[y * 64 + x], below ? 0 : 255) << x << "," << y;
    }

    // Seed 0 is taken as 1, which gives m = 23 for tile 0; the factory test on initial settings
    // checks the same substitution.
    BaseDataProcessing::ptr_t first = createDataProcessing_alpha_dissolve(-1, -2, 0);
    first->setOpacity(1.0f);
    const int columns[] = {0, 1, 63, 64, 4095};
    const uint32_t thresholds[] = {55198, 21972, 17272, 45670, 43336};
    std::vector<uint16_t> src(4096);
    std::vector<uint8_t> dst(4096);
    for (int j = 0; j < 5; ++j)
        src[size_t(columns[j])] = uint16_t(thresholds[j]);
    // A whole tile of 64 x 64 given as one row of 4096. Columns 63 and 64 lie on either side of
    // the first row end inside the tile, where the count must run on.
    const int row[2] = {4096, 1};
    first->process(dst.data(), src.data(), row, 0);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(dst[size_t(columns[j])], 255) << columns[j];
}

TEST(AlphaDissolve, CoverageBecomesTheShareOfSetSamplesAndRepeats)
{
    // At every coverage the share of set samples is the coverage within half
    // a point: none is set whatever its coverage (a threshold of 0 once set
    // 1.8 % more at every level, 2.2 % at a coverage of 1/255).
    for (const int level : {1, 16, 64, 128, 192, 250}) {
        DataChannel src(ISize(512, 512), -1);
        const uint8_t v = uint8_t(level);
        src.fillRect(IRect(0, 0, 512, 512), &v);
        src.fillRect(IRect(1, 0, 2, 1), &v); // keep tile 0 written, not uniform-shared
        DataChannel dst(ISize(512, 512), -1);
        BaseDataProcessing::ptr_t op = createDataProcessing_alpha_dissolve(-1, -1, 3);
        op->setOpacity(1.0f);
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing1(op.get(), target, {&src, IPoint()}, nullptr);
        const Image out = readAll(dst);
        // Counting bytes counts samples only because the destination is 8-bit. There are 262144 of
        // them, enough for the narrow tolerance below.
        const auto set = std::count(out.bytes.begin(), out.bytes.end(), uint8_t(255));
        EXPECT_NEAR(double(set) / double(out.bytes.size()), level / 255.0, 0.005) << "coverage " << level;
    }

    DataChannel src(ISize(512, 512), -1);
    const uint8_t s = 64;
    src.fillRect(IRect(0, 0, 512, 512), &s);
    src.fillRect(IRect(1, 0, 2, 1), &s); // keep tile 0 written, not uniform-shared
    // Each run gets a fresh destination and a fresh operation, so equal results for equal seeds
    // cannot come from state left by an earlier run.
    auto run = [&](int seed) {
        DataChannel dst(ISize(512, 512), -1);
        BaseDataProcessing::ptr_t op = createDataProcessing_alpha_dissolve(-1, -1, seed);
        op->setOpacity(1.0f);
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing1(op.get(), target, {&src, IPoint()}, nullptr);
        return readAll(dst);
    };
    const Image a = run(3), b = run(3), c = run(4);
    int set = 0;
    for (uint8_t v : a.bytes) {
        ASSERT_TRUE(v == 0 || v == 255);
        set += v == 255;
    }
    EXPECT_NEAR(double(set) / double(a.bytes.size()), 64.0 / 255.0, 0.02);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_NE(a.bytes, c.bytes);
}

TEST(AlphaDissolve, OpacityIsClampedAndZeroIsTrivial)
{
    DataProcessing_alpha_dissolve<-1, -1> op;
    op.setOpacity(0.0f);
    EXPECT_TRUE(op.isTrivial());
    // At opacity 0 the result is one value, 0, whatever the source holds, so the answer is -1 even
    // without a uniform source.
    EXPECT_EQ(op.classify(nullptr), -1);
    op.setOpacity(1.5f);
    // The getter returns the opacity as it was set; only the value derived for the source type is
    // clamped.
    EXPECT_EQ(op.opacity(), 1.5f);
    EXPECT_EQ(op.sourceOpacity(), 255);
    op.setOpacity(-1.0f);
    EXPECT_EQ(op.sourceOpacity(), 0);
    op.setOpacity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(op.sourceOpacity(), 0);
    // 254.5 / 255 is below 1 but rounds to 255 in 8 bits, so it counts as full: uniform full and
    // zero sources then are their own result, answer 1.
    op.setOpacity(254.5f / 255.0f);
    const uint8_t full = 255, zero = 0;
    EXPECT_EQ(op.classify(&full), 1);
    EXPECT_EQ(op.classify(&zero), 1);
    op.setOpacity(0.9f);
    // With a weight below full, even a uniform source dissolves into a pattern, so the samples
    // have to be worked out one by one.
    EXPECT_EQ(op.classify(&full), 0);
    const float negativeZero = -0.0f;
    DataProcessing_alpha_dissolve<-1, -3> f;
    f.setOpacity(0.5f);
    EXPECT_EQ(f.classify(&negativeZero), 1);
}

template <class D, class A, class B>
D mulOne(int t0, int t1, int t2, A a, B b)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_mul(t0, t1, t2);
    D d{};
    const int one[2] = {1, 1};
    op->process(&d, &a, &b, one, 0);
    return d;
}

TEST(Multiply, WorkedValues)
{
    EXPECT_EQ((mulOne<uint8_t, uint8_t, uint8_t>(-1, -1, -1, 255, 255)), 255);
    EXPECT_EQ((mulOne<uint8_t, uint8_t, uint8_t>(-1, -1, -1, 128, 128)), 64);
    EXPECT_EQ((mulOne<uint8_t, uint8_t, uint8_t>(-1, -1, -1, 1, 127)), 0);
    EXPECT_EQ((mulOne<uint8_t, uint8_t, uint8_t>(-1, -1, -1, 1, 128)), 1);
    // Multiplying by the full value must be the identity: (65535 x + 32767) / 65535 rounds down to
    // x.
    for (unsigned x : {0u, 1u, 12345u, 32768u, 65534u, 65535u})
        EXPECT_EQ((mulOne<uint16_t, uint16_t, uint16_t>(-2, -2, -2, 65535, uint16_t(x))), x);
    EXPECT_EQ((mulOne<uint8_t, uint8_t, uint16_t>(-1, -1, -2, 255, 32768)), 128);
    EXPECT_EQ((mulOne<uint8_t, float, uint8_t>(-1, -3, -1, 0.5f, 255)), 128);
}

TEST(Multiply, FloatOperandsOutsideTheRangeSaturateInsteadOfWrapping)
{
    EXPECT_EQ((mulOne<uint8_t, float, uint8_t>(-1, -3, -1, 1.5f, 255)), 255);
    // 1.002 x 255 + 0.5 is just above 256, which a bare cast to 8 bits would turn into 0.
    EXPECT_EQ((mulOne<uint8_t, float, uint8_t>(-1, -3, -1, 1.002f, 255)), 255);
    EXPECT_EQ((mulOne<uint16_t, float, uint16_t>(-2, -3, -2, -0.5f, 65535)), 0);
}

// A positive answer names the input that is already the result, -1 means one value for the block,
// and 0 asks for work on each sample. A zero input decides the product on its own, so it is named
// even when the other input is not uniform.
TEST(Multiply, ClassifiesZeroInputsAndUniformPairs)
{
    DataProcessing_mul<-1, -1, -3> op;
    const uint8_t zero8 = 0, five = 5;
    const float zeroF = -0.0f, one = 1.0f;
    EXPECT_EQ(op.classify(&zero8, nullptr), 1);
    EXPECT_EQ(op.classify(nullptr, &zeroF), 2);
    EXPECT_EQ(op.classify(&five, &one), -1);
    EXPECT_EQ(op.classify(&five, nullptr), 0);
}

TEST(InvertMultiply, CutsCoverageWhereTheMaskIsSet)
{
    // Here the destination has the type of the first input, which is why the operation takes only
    // two codes and the lambda takes the result type from src.
    auto one = [](auto& op, auto src, uint16_t mask) {
        decltype(src) d{};
        const int size[2] = {1, 1};
        op.process(&d, &src, &mask, size, 0);
        return d;
    };
    Pelor::DataProcessing_invert_mul<-1, -2> full(1.0f);
    EXPECT_EQ(full.maskOpacity(), 255);
    EXPECT_EQ(one(full, uint8_t(200), 65535), 0);
    EXPECT_EQ(one(full, uint8_t(200), 0), 200);
    // The kept share is (65535 - 32768) / 65535, and 255 times this is 127.498, so 127.
    EXPECT_EQ(one(full, uint8_t(255), 32768), 127);
    const uint16_t fullMask = 65535;
    const uint8_t src = 9;
    // A full mask at full opacity clears the block whatever the source is, so no uniform source is
    // needed for a single-value answer.
    EXPECT_EQ(full.classify(nullptr, &fullMask), -1);
    EXPECT_EQ(full.classify(&src, &fullMask), -1);
    EXPECT_EQ(full.argType(0), -1);
    EXPECT_EQ(full.argType(2), -2);
    EXPECT_EQ(full.argType(3), 0);

    Pelor::DataProcessing_invert_mul<-1, -2> none(0.0f);
    EXPECT_EQ(one(none, uint8_t(200), 65535), 200);
    EXPECT_EQ(none.classify(nullptr, &fullMask), 0);

    Pelor::DataProcessing_invert_mul<-3, -2> half(0.5f);
    // 0.5 x 255 + 0.5 is 128, so a full mask weighs 65535 x 128 / 255 = 32896 and not exactly
    // half.
    EXPECT_EQ(half.maskOpacity(), 128);
    EXPECT_FLOAT_EQ(one(half, 1.0f, 65535), float(65535 - 32896) / 65535.0f);
}

TEST(InvertMultiply, RunsInPlaceOverTileBorders)
{
    std::mt19937 rng(21);
    Model alpha = randomModel(ISize(190, 170), -2, rng);
    Model mask = randomModel(ISize(150, 150), -2, rng);
    const IPoint offset(37, 21);
    Pelor::DataProcessing_invert_mul<-2, -2> op(0.75f);
    Image expected = alpha.image;
    ProcessingTarget target{&alpha.channel, Region(IRect(10, 10, 180, 160)), false, 0};
    modelRun(expected, target.region, {{&alpha, IPoint()}, {&mask, offset}}, false, nullptr, [&](int x, int y) {
        // The opacity 0.75 becomes 191 of 255. Both divisions truncate, unlike those of the
        // multiply operation, and the largest product, 65535 x 65535 = 4294836225, still fits in
        // 32 unsigned bits.
        const uint32_t m = uint32_t(load<uint16_t>(mask.image, x - offset.x, y - offset.y)) * 191u / 255u;
        store<uint16_t>(expected, x, y, uint16_t((65535u - m) * load<uint16_t>(alpha.image, x, y) / 65535u));
    });
    runDataProcessing2(&op, target, {&alpha.channel, IPoint()}, {&mask.channel, offset}, nullptr);
    EXPECT_TRUE(sameImage(expected, readAll(alpha.channel), -2));
}

TEST(CopyNotZero, MaskRulesForFloatMasks)
{
    DataProcessing_copy_not_zero<-1, -1, -3> op;
    const float nan = std::numeric_limits<float>::quiet_NaN(), negativeZero = -0.0f, tiny = 1e-30f;
    EXPECT_EQ(op.classify(nullptr, &nan), 1);
    // The answer -2 leaves the destination as it is. The tiny mask value after it shows that the
    // mask is compared as a float and not rounded to an integer first.
    EXPECT_EQ(op.classify(nullptr, &negativeZero), -2);
    EXPECT_EQ(op.classify(nullptr, &tiny), 1);
    EXPECT_EQ(op.classify(nullptr, nullptr), 0);
    // The 7s show which samples were written: only the one under the negative zero may keep its
    // value.
    uint8_t dst[3] = {7, 7, 7};
    const uint8_t src[3] = {1, 2, 3};
    const float mask[3] = {nan, negativeZero, 0.5f};
    const int size[2] = {3, 1};
    op.process(dst, src, mask, size, 0);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[1], 7);
    EXPECT_EQ(dst[2], 3);
}

TEST(CopyNotZero, ConvertsTheSourceAndSharesUnderAUniformlySetMask)
{
    std::mt19937 rng(22);
    Model src = randomModel(ISize(128, 64), -2, rng, 0.0);
    DataChannel mask(ISize(128, 64), -1), dst(ISize(128, 64), -2);
    const uint8_t one = 1;
    mask.fillRect(mask.rect(), &one);
    BaseDataProcessing::ptr_t op = createDataProcessing_copy_not_zero(-2, -2, -1);
    ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
    runDataProcessing2(op.get(), target, {&src.channel, IPoint()}, {&mask, IPoint()}, nullptr);
    // Compares the tiles themselves, not their samples: under a mask that is set throughout and
    // with equal types, the destination must share the source's tiles.
    EXPECT_EQ(dst.tileAt(0), src.channel.tileAt(0));
    EXPECT_EQ(dst.tileAt(1), src.channel.tileAt(1));

    uint8_t d = 0;
    const uint16_t s16 = 65535;
    const float sf = 0.5f;
    const uint8_t m = 1;
    const int size[2] = {1, 1};
    // The temporary pointer from the factory lives to the end of the statement, long enough for
    // the call.
    createDataProcessing_copy_not_zero(-1, -2, -1)->process(&d, &s16, &m, size, 0);
    EXPECT_EQ(d, 255);
    createDataProcessing_copy_not_zero(-1, -3, -1)->process(&d, &sf, &m, size, 0);
    EXPECT_EQ(d, 128);
}

template <class D, class A, class B>
D blendOne(int t0, int t1, int t2, float opacity, A a, B b, const void* u1 = nullptr, const void* u2 = nullptr)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_alpha_blend(t0, t1, t2);
    op->setOpacity(opacity);
    // As the drivers call it: the path classifyPart chooses goes with the
    // processPart call.
    int path = 0;
    // The answer of classifyPart is ignored on purpose of comparison: the samples are worked out
    // even where a driver could fill or share, so the path itself is tested. Without uniform
    // inputs path 0 is used.
    if (u1 || u2) {
        const void* const u[2] = {u1, u2};
        op->classifyPart(2, u, path);
    }
    D d{};
    const int one[2] = {1, 1};
    const void* const src[2] = {&a, &b};
    op->processPart(2, &d, src, one, 0, path);
    return d;
}

TEST(AlphaBlend, WorkedValues)
{
    // 128 / 255 is 0.502, the union of two such values is 0.752, and times 255 this is 191.7,
    // stored as 192.
    EXPECT_EQ((blendOne<uint8_t, uint8_t, uint8_t>(-1, -1, -1, 1.0f, 128, 128)), 192);
    EXPECT_EQ((blendOne<uint8_t, uint8_t, uint8_t>(-1, -1, -1, 0.5f, 100, 200)), 161);
    const uint8_t b200 = 200, zero = 0;
    EXPECT_EQ((blendOne<uint8_t, uint8_t, uint8_t>(-1, -1, -1, 0.5f, 100, 200, nullptr, &b200)), 161);
    EXPECT_EQ((blendOne<uint8_t, uint8_t, uint8_t>(-1, -1, -1, 0.5f, 0, 200, &zero, nullptr)), 100);
    EXPECT_EQ((blendOne<uint8_t, uint8_t, uint8_t>(-1, -1, -1, 0.5f, 0, 200, &zero, &b200)), 100);
    EXPECT_EQ((blendOne<uint16_t, uint16_t, uint16_t>(-2, -2, -2, 1.0f, 30000, 40000)), 51689);
    const uint16_t full16 = 65535;
    // Uniform zero a and uniform b: the general formula, 0.5 x 255 = 127.5
    // rounded up (not the 16-bit weighed 32768 narrowed to 127).
    EXPECT_EQ((blendOne<uint8_t, uint8_t, uint16_t>(-1, -1, -2, 0.5f, 0, 65535, &zero, &full16)), 128);
    EXPECT_EQ((blendOne<uint8_t, uint8_t, uint16_t>(-1, -1, -2, 0.5f, 0, 65535)), 128);
}

TEST(AlphaBlend, ClassificationAndOpacity)
{
    DataProcessing_alpha_blend<-1, -1, -1> op;
    EXPECT_EQ(op.opacity(), 1.0f);
    EXPECT_TRUE(op.isTrivial());
    const uint8_t zero = 0, full = 255, mid = 100, b200 = 200;
    // At opacity 1, a full first input or a zero second one leaves the first as the result; a full
    // second input or a zero first one leaves the second.
    EXPECT_EQ(op.classify(&full, &b200), 1);
    EXPECT_EQ(op.classify(&mid, &zero), 1);
    EXPECT_EQ(op.classify(&mid, &full), 2);
    EXPECT_EQ(op.classify(&zero, &b200), 2);
    AlphaBlendPath path;
    EXPECT_EQ(op.classifyPath(nullptr, nullptr, path), 0);
    EXPECT_EQ(path, AlphaBlendPath::FullOpacity);
    op.setOpacity(0.5f);
    EXPECT_FALSE(op.isTrivial());
    EXPECT_EQ(op.classifyPath(&zero, &b200, path), -1);
    EXPECT_EQ(path, AlphaBlendPath::UniformResult);
    EXPECT_EQ(op.classifyPath(&mid, &b200, path), -1);
    EXPECT_EQ(path, AlphaBlendPath::UniformSecond);
    // A uniform second input alone still picks its own path, but the answer is 0, since the result
    // varies with the first input.
    EXPECT_EQ(op.classifyPath(nullptr, &b200, path), 0);
    EXPECT_EQ(path, AlphaBlendPath::UniformSecond);
    // The path travels with the call: the driver's pair answers it, and the
    // object keeps nothing between them.
    const void* uniform[2] = {nullptr, &b200};
    int carried = -1;
    EXPECT_EQ(op.classifyPart(2, uniform, carried), 0);
    EXPECT_EQ(carried, int(AlphaBlendPath::UniformSecond));
    EXPECT_EQ(op.classifyPath(&zero, nullptr, path), 0);
    EXPECT_EQ(path, AlphaBlendPath::ScaleSecond);
    op.setOpacity(1.5f);
    EXPECT_EQ(op.clampedOpacity(), 1.0f);
    EXPECT_TRUE(op.isTrivial());
    op.setOpacity(-0.25f);
    EXPECT_EQ(op.clampedOpacity(), 0.0f);
    // At opacity 0 the first input is the result even when neither tile is uniform.
    EXPECT_EQ(op.classify(nullptr, nullptr), 1);
    op.setOpacity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(op.clampedOpacity(), 0.0f);
    EXPECT_EQ(op.argType(3), 0);
}

TEST(AlphaBlend, FloatInputsOutsideTheRangeSaturateIntoIntegers)
{
    // 1.5 + 0.5 - 0.75 = 1.25, above the range, so the result is 255.
    EXPECT_EQ((blendOne<uint8_t, float, float>(-1, -3, -3, 1.0f, 1.5f, 0.5f)), 255);
    EXPECT_EQ((blendOne<uint8_t, float, float>(-1, -3, -3, 1.0f, -2.0f, 0.0f)), 0);
}

TEST(AlphaBlend, AccumulatesInPlaceOverTileBorders)
{
    // The scene graph's use: destination and first input are one channel.
    Simd::ScalarOnlyScope scalar;
    std::mt19937 rng(23);
    for (const float opacity : {0.4f, 1.0f}) {
        Model acc = randomModel(ISize(200, 150), -1, rng);
        Model layer = randomModel(ISize(120, 140), -1, rng);
        const IPoint offset(45, 3);
        BaseDataProcessing::ptr_t op = createDataProcessing_alpha_blend(-1, -1, -1);
        op->setOpacity(opacity);
        ProcessingTarget target{&acc.channel, Region(IRect(30, 0, 190, 150)), false, 0};
        // The layer covers x from 45 to 164 and y from 3 to 142, which lies inside the region, so
        // the clip is the layer's own rectangle.
        const IRect clip = IRect(30, 0, 190, 150).intersected(IRect(offset, layer.channel.size()));
        Image expected = acc.image;
        modelRun(expected, target.region, {{&acc, IPoint()}, {&layer, offset}}, false, nullptr, [&](int x, int y) {
            // The accumulator's tile counts as uniform only in the first part
            // of its destination tile: the cell of the layer's tile grid that
            // holds the tile's top-left corner inside the clip.
            const int left = std::max(x & ~63, clip.left), top = std::max(y & ~63, clip.top);
            // Adding 640, ten whole tiles, keeps the shifted value positive for samples left of or
            // above the offset; the extra ten cells cancel because only equality is tested.
            const auto cell = [](int v, int o) { return (v - o + 640) >> 6; };
            // In the tile that starts at x = 64, the layer's grid has a border at 45 + 64 = 109:
            // columns 64 to 108 are the first part and columns 109 to 127 a later one, read after
            // the first part was written to the same channel.
            const bool firstPart = cell(x, offset.x) == cell(left, offset.x) && cell(y, offset.y) == cell(top, offset.y);
            const bool u1 = firstPart && tileUniformAt(acc.channel, x, y);
            const bool u2 = tileUniformAt(layer.channel, x - offset.x, y - offset.y);
            writeRaw(expected, -1, x, y,
                     alphaBlendRef(-1, -1, -1, opacity, u1, u2, readRaw(acc.image, -1, x, y),
                                   readRaw(layer.image, -1, x - offset.x, y - offset.y)));
        });
        runDataProcessing2(op.get(), target, {&acc.channel, IPoint()}, {&layer.channel, offset}, nullptr);
        ASSERT_TRUE(sameImage(expected, readAll(acc.channel), -1)) << "opacity " << opacity;
    }
}

TEST(Multiply, RunsInPlaceOverTileBorders)
{
    // A layer's alpha multiplied by its mask: destination and first input
    // are the alpha channel.
    Simd::ScalarOnlyScope scalar;
    std::mt19937 rng(24);
    Model alpha = randomModel(ISize(210, 140), -1, rng);
    Model mask = randomModel(ISize(160, 160), -2, rng);
    const IPoint offset(-20, 33);
    BaseDataProcessing::ptr_t op = createDataProcessing_mul(-1, -1, -2);
    Image expected = alpha.image;
    // Filling is on with value 0, so alpha outside the mask is cleared. The mask covers x up to
    // 139 and y from 33, which leaves a strip on the right and one at the top to fill.
    ProcessingTarget target{&alpha.channel, Region(IRect(0, 0, 210, 140)), true, 0};
    modelRun(expected, target.region, {{&alpha, IPoint()}, {&mask, offset}}, true, &target.fillValue,
             [&](int x, int y) {
                 writeRaw(expected, -1, x, y,
                          mulRef(-1, -1, -2, readRaw(alpha.image, -1, x, y),
                                 readRaw(mask.image, -2, x - offset.x, y - offset.y)));
             });
    runDataProcessing2(op.get(), target, {&alpha.channel, IPoint()}, {&mask.channel, offset}, nullptr);
    EXPECT_TRUE(sameImage(expected, readAll(alpha.channel), -1));
}

// ---------------------------------------------------------------------------
// Factories

TEST(Factories, EveryTypeCombinationExistsAndAnswersItsTypes)
{
    for (const TypePair& p : allPairs()) {
        // The pointers in the list are the factories' results themselves, so a use count of 1
        // below shows that a factory keeps no reference to what it hands out.
        for (const BaseDataProcessing::ptr_t& op :
             {createDataProcessing_invert(p.t0, p.t1), createDataProcessing_alpha_dissolve(p.t0, p.t1, 0)}) {
            ASSERT_TRUE(op) << typesText({p.t0, p.t1});
            EXPECT_EQ(op->argType(0), p.t0);
            EXPECT_EQ(op->argType(1), p.t1);
            // An index past the last input answers 0, which is no type code.
            EXPECT_EQ(op->argType(2), 0);
            EXPECT_EQ(op.useCount(), 1);
        }
    }
    for (const TypeTriple& t : allTriples()) {
        for (const BaseDataProcessing::ptr_t& op :
             {createDataProcessing_mul(t.t0, t.t1, t.t2), createDataProcessing_alpha_blend(t.t0, t.t1, t.t2),
              createDataProcessing_copy_not_zero(t.t0, t.t1, t.t2)}) {
            ASSERT_TRUE(op) << typesText({t.t0, t.t1, t.t2});
            EXPECT_EQ(op->argType(0), t.t0);
            EXPECT_EQ(op->argType(1), t.t1);
            EXPECT_EQ(op->argType(2), t.t2);
            EXPECT_EQ(op->argType(3), 0);
            EXPECT_FALSE(op->flag());
        }
    }
}

TEST(Factories, InitialSettings)
{
    // The product ignores this setting: the worked multiply values come out in full although the
    // opacity is never set.
    EXPECT_EQ(createDataProcessing_mul(-2, -1, -3)->opacity(), 0.0f);
    EXPECT_EQ(createDataProcessing_alpha_blend(-1, -1, -1)->opacity(), 1.0f);
    BaseDataProcessing::ptr_t keeps = createDataProcessing_alpha_dissolve(-1, -1, 0);
    // The cast is valid only while the template codes equal those given to the factory; change
    // both together.
    EXPECT_EQ((static_cast<DataProcessing_alpha_dissolve<-1, -1>*>(keeps.get())->seed()), 1);
    BaseDataProcessing::ptr_t seeded = createDataProcessing_alpha_dissolve(-2, -3, 7);
    EXPECT_EQ((static_cast<DataProcessing_alpha_dissolve<-2, -3>*>(seeded.get())->seed()), 7);
}

TEST(Factories, UnsupportedCodesGiveNullAndACriticalMessage)
{
    // The rule turns the critical messages on before the first refused call. Filter rules are
    // global to the process and stay in force after this test.
    QLoggingCategory::setFilterRules(QStringLiteral("lib.ds.critical=true"));
    Pelor::Test::LogCapture log("lib.ds");
    EXPECT_FALSE(createDataProcessing_invert(-4, -1));
    EXPECT_FALSE(createDataProcessing_alpha_dissolve(-1, 3, 5));
    EXPECT_FALSE(createDataProcessing_alpha_blend(-1, -1, 5));
    EXPECT_FALSE(createDataProcessing_mul(0, -1, -1));
    EXPECT_FALSE(createDataProcessing_copy_not_zero(-1, -4, -1));
    // One message for each call, in the order of the calls, naming the codes as they were passed.
    const std::vector<std::string> expected = {
        "( -4, -1 ) unsupported parameters type\n", "( -1, 3 ) unsupported parameters type\n",
        "( -1, -1, 5 ) unsupported parameters type\n", "( 0, -1, -1 ) unsupported parameters type\n",
        "( -1, -4, -1 ) unsupported parameters type\n"};
    EXPECT_EQ(Pelor::Test::stdStrings(log.criticals()), expected);
}

// ---------------------------------------------------------------------------
// The operation interface

class Bare : public BaseDataProcessing {
public:
    // The one member Bare supplies, so the test below sees the base class's own classify, opacity
    // and isTrivial.
    int argType(unsigned) const override { return -1; }
};

TEST(BaseDataProcessing, DefaultClassifyAnswersOneValueOnlyWhenEveryInputIsUniform)
{
    Bare op;
    int v = 0;
    EXPECT_EQ(op.classify(&v), -1);
    EXPECT_EQ(op.classify(nullptr), 0);
    EXPECT_EQ(op.classify(&v, &v, &v), -1);
    EXPECT_EQ(op.classify(&v, nullptr, &v), 0);
    EXPECT_EQ(op.classify(&v, &v, &v, &v, &v), -1);
    // One input that is not uniform, even the last of five, is enough for the answer 0.
    EXPECT_EQ(op.classify(&v, &v, &v, &v, nullptr), 0);
    EXPECT_FALSE(op.isTrivial());
    op.setOpacity(2.5f);
    EXPECT_EQ(op.opacity(), 2.5f);
}

TEST(BaseDataProcessing, VectorKernelsTakeWidthsOfMultiplesOfSixteenUnlessScalarIsForced)
{
    // 48 and 4096 are multiples of 16 and 47 is not; 0 is one too but must be refused, as there is
    // nothing to process.
    const int w48[2] = {48, 5}, w47[2] = {47, 5}, w4096[2] = {4096, 1}, w0[2] = {0, 1};
    // Compared with the level instead of true, so that the test also holds on a machine without
    // vector support.
    EXPECT_EQ(vectorKernelFits(w48), Simd::level() > 0);
    EXPECT_EQ(vectorKernelFits(w4096), Simd::level() > 0);
    EXPECT_FALSE(vectorKernelFits(w47));
    EXPECT_FALSE(vectorKernelFits(w0));
    Simd::ScalarOnlyScope scalar;
    EXPECT_FALSE(vectorKernelFits(w48));
}

TEST(BaseDataProcessing, ClampOpacity)
{
    EXPECT_EQ(clampOpacity(0.25f), 0.25f);
    EXPECT_EQ(clampOpacity(1.5f), 1.0f);
    EXPECT_EQ(clampOpacity(-1.0f), 0.0f);
    // NaN has to end at 0, since it would otherwise spread through each blended sample.
    EXPECT_EQ(clampOpacity(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(clampOpacity(std::numeric_limits<float>::infinity()), 1.0f);
}

} // namespace

} // namespace OperationsTestFile
