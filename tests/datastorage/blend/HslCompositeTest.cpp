// The HSL composite (five inputs, the fifth a precomputed float blend value)
// against the general compositing formula of the W3C compositing
// specification with B = x3, in double precision, over every type
// combination; x3 carried to the result exactly where both alphas are full;
// the worked values as exact rows; the factory with its six codes and its
// messages; the classification table and the classification against the
// per-pixel result, through the five-input driver too; and the mended cases
// (transparent parts keep every backdrop colour, saturating stores, capped
// float results, NaN opacity).

#include "datastorage/blend/HslComposite.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace HslCompositeTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

const Codes k8{-1, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};
const Codes kF{-3, -3, -3, -3};

BaseDataProcessing::ptr_t create(const Codes& c)
{
    return createDataProcessingHSL(c.t0, c.t1, c.t1, c.t3, c.t4, -3);
}

// One element with its blend value.
struct Element5 {
    Element e;
    double x3;
};

std::vector<double> processAll5(BaseDataProcessing& op, const Codes& c, const std::vector<Element5>& els,
                                int width = 37)
{
    Buffers b(c, int(els.size()), width, -3);
    for (size_t i = 0; i < els.size(); ++i)
        b.set(int(i), els[i].e, els[i].x3);
    b.run(op);
    std::vector<double> out(els.size());
    for (size_t i = 0; i < els.size(); ++i)
        out[i] = b.result(int(i));
    return out;
}

// The general compositing formula with the blend value standing for B.
double hslModel(const Codes& c, const Element5& el, const Setting& s, bool* nearTie)
{
    const double x3 = el.x3;
    return separableModel(c, el.e, s, [x3](double, double) { return x3; }, nearTie);
}

// A blend value: mostly within 0..1, now and then exactly 0, 1 or outside.
double randomBlendValue(std::mt19937& rng)
{
    switch (rng() % 10) {
    case 0:
        return 0.0;
    case 1:
        return 1.0;
    case 2:
        return double(float(double(rng() % 1000) / 1000.0 * 1.5 - 0.25));
    default:
        return double(float(double(rng() % 16777217u) / 16777216.0));
    }
}

// ---------------------------------------------------------------------------
// The operation object

TEST(HslComposite, FactoryBuildsEveryInstanceWithItsSixCodes)
{
    for (const Codes& c : allCodes()) {
        BaseDataProcessing::ptr_t op = create(c);
        ASSERT_TRUE(op) << name(c);
        const int codes[] = {c.t0, c.t1, c.t1, c.t3, c.t4, -3, 0};
        for (unsigned k = 0; k < 7; ++k)
            EXPECT_EQ(op->argType(k), codes[k]) << name(c) << " argument " << k;
        EXPECT_EQ(op->argType(4294967295u), 0);
        EXPECT_EQ(op.useCount(), 1);
        auto& frame = static_cast<CombinerOperation&>(*op);
        EXPECT_EQ(frame.opacity(), 1.0f);
        EXPECT_EQ(frame.clampedOpacity(), 1.0f);
        EXPECT_FALSE(frame.inverted);
        EXPECT_FALSE(op->isTrivial());
    }
    BaseDataProcessing::ptr_t op = createDataProcessingHSL(-3, -2, -2, -1, -3, -3);
    const int codes[] = {-3, -2, -2, -1, -3, -3};
    for (unsigned k = 0; k < 6; ++k)
        EXPECT_EQ(op->argType(k), codes[k]);
}

TEST(HslComposite, FactoryRefusesMismatchedAndUnsupportedCodes)
{
    const auto message = [](const std::vector<int>& t) -> std::string {
        try {
            createDataProcessingHSL(t[0], t[1], t[2], t[3], t[4], t[5]);
        } catch (const std::logic_error& e) {
            return e.what();
        }
        return "";
    };
    // The backdrop alpha check comes first, whatever else is wrong.
    EXPECT_EQ(message({-1, -1, -2, -1, -1, -3}), "Assert a1 channelType same as x1 channelType");
    EXPECT_EQ(message({5, -1, -2, 7, 9, -1}), "Assert a1 channelType same as x1 channelType");
    // Then the blend value, also when its code equals x1's.
    EXPECT_EQ(message({-1, -1, -1, -1, -1, -1}), "Assert x3 channelType is float");
    EXPECT_EQ(message({0, 0, 0, 0, 0, 0}), "Assert x3 channelType is float");
    enableDataStorageCriticals();
    Pelor::Test::LogCapture log("lib.ds");
    EXPECT_FALSE(createDataProcessingHSL(-1, -1, -1, -1, -4, -3));
    EXPECT_FALSE(createDataProcessingHSL(0, 0, 0, 0, 0, -3));
    EXPECT_FALSE(createDataProcessingHSL(-4, -2, -2, -1, -1, -3));
    const std::vector<std::string> expected = {"( -1, -1, -1 ) unsupported parameters type\n",
                                               "( 0, 0, 0 ) unsupported parameters type\n",
                                               "( -4, -2, -1 ) unsupported parameters type\n"};
    EXPECT_EQ(Pelor::Test::stdStrings(log.criticals()), expected);
}

TEST(HslComposite, ClassifyTable)
{
    BaseDataProcessing::ptr_t op8 = create(k8);
    BaseDataProcessing::ptr_t opMixed = createDataProcessingHSL(-1, -2, -2, -1, -3, -3);
    const uint8_t zero8 = 0, some8 = 7;
    const uint16_t zero16 = 0, some16 = 256;
    const float zeroF = 0.0f, negZeroF = -0.0f, nanF = kNaN, x3 = 0.25f;
    struct Case {
        BaseDataProcessing* op;
        const void* u[5];
        int expected;
    } const cases[] = {
        // Both alphas uniformly 0: the backdrop, whatever x1, x2, x3 are.
        {op8.get(), {nullptr, &zero8, nullptr, &zero8, nullptr}, 1},
        {op8.get(), {&some8, &zero8, &some8, &zero8, &x3}, 1},
        {opMixed.get(), {nullptr, &zero16, nullptr, &negZeroF, nullptr}, 1},
        // Only one alpha 0 (the other absent or not 0): computed.
        {op8.get(), {nullptr, &zero8, nullptr, nullptr, nullptr}, 0},
        {op8.get(), {nullptr, nullptr, nullptr, &zero8, nullptr}, 0},
        {op8.get(), {nullptr, &some8, nullptr, &zero8, nullptr}, 0},
        {op8.get(), {&some8, nullptr, &some8, &zero8, &x3}, 0},
        // The whole 16-bit value is tested; a NaN float alpha is not 0.
        {opMixed.get(), {nullptr, &some16, nullptr, &zeroF, nullptr}, 0},
        {opMixed.get(), {nullptr, &zero16, nullptr, &nanF, nullptr}, 0},
        // All five uniform: one computed value, whatever the values.
        {op8.get(), {&some8, &some8, &some8, &zero8, &x3}, -1},
        {op8.get(), {&some8, &some8, &some8, &some8, &x3}, -1},
        {opMixed.get(), {&some16, &some16, &some8, &nanF, &nanF}, -1},
        {op8.get(), {&some8, &some8, &some8, &some8, nullptr}, 0},
        {op8.get(), {nullptr, nullptr, nullptr, nullptr, nullptr}, 0},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(c.op->classify(c.u[0], c.u[1], c.u[2], c.u[3], c.u[4]), c.expected) << "case " << k;
    }
    // At opacity 0 the backdrop, whatever the inputs.
    for (const float opacity : {0.0f, -0.0f, -0.25f}) {
        op8->setOpacity(opacity);
        EXPECT_TRUE(op8->isTrivial());
        EXPECT_EQ(op8->classify(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(op8->classify(&some8, &some8, &some8, &some8, &x3), 1);
        EXPECT_EQ(op8->classify(&some8, &zero8, &some8, &zero8, &x3), 1);
    }
    op8->setOpacity(2.5f);
    EXPECT_EQ(op8->opacity(), 2.5f);
    EXPECT_EQ(static_cast<CombinerOperation&>(*op8).clampedOpacity(), 1.0f);
    EXPECT_FALSE(op8->isTrivial());
    // The four-input classification is not this operation's.
    EXPECT_EQ(op8->classify(&some8, &zero8, &some8, &zero8), -1);
}

// ---------------------------------------------------------------------------
// The pixel loop

TEST(HslComposite, EveryTypeCombinationFollowsTheModel)
{
    std::mt19937 rng(20261218);
    const Setting settings[] = {{1.0, false}, {1.0, true}, {0.375, false}, {0.8125, true}};
    for (const Codes& c : allCodes()) {
        std::vector<Element5> els;
        for (const Element& e : randomElements(c, 2000 / Pelor::Test::sweepStride(8), rng))
            els.push_back({e, randomBlendValue(rng)});
        for (const Setting& s : settings) {
            BaseDataProcessing::ptr_t op = create(c);
            op->setOpacity(float(s.opacity));
            setCombinerInverted(*op, s.inverted);
            const std::vector<double> got = processAll5(*op, c, els);
            for (size_t i = 0; i < els.size(); ++i) {
                bool nearTie = false;
                const double want = hslModel(c, els[i], s, &nearTie);
                const Element& e = els[i].e;
                ASSERT_TRUE(closeToModel(c.t0, got[i], want, nearTie))
                    << name(c) << " opacity " << s.opacity << (s.inverted ? " inverted" : "") << ": x1 " << e.x1
                    << " a1 " << e.a1 << " x2 " << e.x2 << " a2 " << e.a2 << " x3 " << els[i].x3 << " gives "
                    << got[i] << ", model " << want;
            }
        }
    }
}

// 8-bit samples: every pair of colours over a few alpha pairs, the blend
// value a level of its own.
TEST(HslComposite, EveryEightBitPairFollowsTheModel)
{
    const double alphas[][2] = {{255, 255}, {255, 128}, {128, 255}, {77, 201}, {0, 255}, {255, 0}};
    const Setting settings[] = {{1.0, false}, {1.0, true}, {0.5, false}};
    const int stride = Pelor::Test::sweepStride(17);
    for (const Setting& s : settings) {
        BaseDataProcessing::ptr_t op = create(k8);
        op->setOpacity(float(s.opacity));
        setCombinerInverted(*op, s.inverted);
        for (const auto& al : alphas) {
            std::vector<Element5> els;
            for (int x1 = 0; x1 < 256; ++x1)
                for (int x2 = (x1 % stride); x2 < 256; x2 += stride)
                    els.push_back({{double(x1), al[0], double(x2), al[1]},
                                   double(float((x1 * 7 + x2 * 3) % 256) / 255.0f)});
            const std::vector<double> got = processAll5(*op, k8, els);
            for (size_t i = 0; i < els.size(); ++i) {
                bool nearTie = false;
                const double want = hslModel(k8, els[i], s, &nearTie);
                ASSERT_TRUE(closeToModel(-1, got[i], want, nearTie))
                    << "x1 " << els[i].e.x1 << " x2 " << els[i].e.x2 << " a1 " << al[0] << " a2 " << al[1]
                    << (s.inverted ? " inverted" : "") << " gives " << got[i] << ", model " << want;
            }
        }
    }
}

// With both alphas full at opacity 1 the result is the blend value itself,
// stored: every integer level comes back exactly; inverted (the blend value
// is never complemented), its complement.
TEST(HslComposite, FullAlphasCarryTheBlendValueExactly)
{
    for (const int t0 : {-1, -2}) {
        const int full = t0 == -1 ? 255 : 65535;
        const float step = t0 == -1 ? Blend::unitSample<-1>(1) : Blend::unitSample<-2>(1);
        for (const bool inverted : {false, true}) {
            const Codes c{t0, -1, -2, -3};
            BaseDataProcessing::ptr_t op = create(c);
            setCombinerInverted(*op, inverted);
            std::vector<Element5> els;
            for (int k = 0; k <= full; ++k)
                els.push_back({{double(k % 256), 255, double(k % 7), 1.0}, double(float(k) * step)});
            const std::vector<double> got = processAll5(*op, c, els);
            for (int k = 0; k <= full; ++k)
                ASSERT_EQ(got[size_t(k)], inverted ? full - k : k) << name(c) << (inverted ? " inverted" : "");
        }
    }
}

struct HslRow {
    Codes codes;
    Element e;
    double x3;
    float opacity;
    bool inverted;
    double expected;
};

void expectHslRows(const std::vector<HslRow>& rows)
{
    for (const HslRow& r : rows) {
        BaseDataProcessing::ptr_t op = create(r.codes);
        op->setOpacity(r.opacity);
        setCombinerInverted(*op, r.inverted);
        const double got = processAll5(*op, r.codes, {{r.e, r.x3}})[0];
        const auto where = [&] {
            return name(r.codes) + " x1 " + std::to_string(r.e.x1) + " a1 " + std::to_string(r.e.a1) + " x2 " +
                   std::to_string(r.e.x2) + " a2 " + std::to_string(r.e.a2) + " x3 " + std::to_string(r.x3) +
                   " opacity " + std::to_string(r.opacity) + (r.inverted ? " inverted" : "");
        };
        if (r.codes.t0 == -3)
            EXPECT_EQ(float(got), float(r.expected)) << where();
        else
            EXPECT_EQ(got, r.expected) << where();
    }
}

TEST(HslComposite, WorkedValues)
{
    const Codes k8From16{-1, -2, -2, -2};
    const Codes k16From8{-2, -1, -1, -1};
    const Codes kFFrom8{-3, -1, -1, -1};
    expectHslRows({
        // Both alphas 0: the backdrop converted.
        {k8, {200, 0, 9, 0}, 0.7, 1.0f, false, 200},
        {k8, {200, 0, 9, 0}, 0.7, 1.0f, true, 200},
        {k16From8, {200, 0, 9, 0}, 0.7, 0.5f, true, 51400},
        {k8From16, {128, 0, 9, 0}, 0.7, 1.0f, false, 0},
        {k8From16, {128, 0, 9, 0}, 0.7, 1.0f, true, 0},
        {k8From16, {130, 0, 9, 0}, 0.7, 1.0f, false, 1},
        {kF, {1e-10, 0, 0.5, 0}, 0.7, 1.0f, false, 1e-10},
        {kF, {1e-10, 0, 0.5, 0}, 0.7, 1.0f, true, 0.0},
        {kFFrom8, {1, 0, 9, 0}, 0.7, 1.0f, false, double(Blend::unitSample<-1>(1))},
        // Full alphas: the blend value, or the maximum from 1 up.
        {k8, {17, 255, 99, 255}, 0.5, 1.0f, false, 128},
        {k8, {17, 255, 99, 255}, 0.5, 1.0f, true, 127},
        {k16, {17, 65535, 99, 65535}, 0.5, 1.0f, false, 32768},
        {kF, {0.1, 1, 0.9, 1}, 0.5, 1.0f, false, 0.5},
        {k8, {17, 255, 99, 255}, 1.0, 1.0f, false, 255},
        {k8, {17, 255, 99, 255}, 1.5, 1.0f, true, 0},
        {k8, {17, 255, 99, 255}, -0.001, 1.0f, false, 0},
        {k8, {17, 255, 99, 255}, -0.001, 1.0f, true, 255},
        {k8, {17, 255, 99, 255}, double(kInf), 1.0f, false, 255},
        {k8, {17, 255, 99, 255}, double(kInf), 1.0f, true, 0},
        {k8, {17, 255, 99, 255}, -double(kInf), 1.0f, false, 0},
        // A transparent backdrop under an infinite value: infinity x 0 is
        // NaN, stored as 0 (the maximum inverted).
        {k8, {17, 0, 99, 128}, double(kInf), 1.0f, false, 0},
        {k8, {17, 0, 99, 128}, double(kInf), 1.0f, true, 255},
        // Partial alphas: (x1 a1 (1 - a2) + x2 a2 (1 - a1) + x3 a1 a2) / a.
        {kF, {0.5, 0.5, 0.25, 0.5}, 1.0, 1.0f, false, 0.583333313},
        {kF, {0.5, 0.5, 0.25, 0.5}, 1.0, 0.5f, false, 0.550000012},
        {k8, {100, 128, 200, 128}, 0.25, 1.0f, false, 121},
        {k8, {100, 255, 200, 128}, 0.25, 1.0f, false, 82},
        {k8, {100, 0, 200, 128}, 0.25, 1.0f, false, 200},
    });
}

TEST(HslComposite, AZeroQuotientIsStoredAsPositiveZero)
{
    BaseDataProcessing::ptr_t op = create(kF);
    const double got = processAll5(*op, kF, {{{-0.0, 1.0, -0.0, 0.5}, -0.0}})[0];
    EXPECT_EQ(got, 0.0);
    EXPECT_FALSE(std::signbit(got));
}

TEST(HslComposite, ProcessWritesExactlyTheWidthOfEveryRowAndNothingForEmptySizes)
{
    BaseDataProcessing::ptr_t op = create(k8);
    std::vector<uint8_t> dst(64 * 4, 0xAB), x1(64 * 4, 200), a1(64 * 4, 255), x2(64 * 4, 50), a2(64 * 4, 255);
    std::vector<float> x3(64 * 4, 0.25f);
    for (const int width : {1, 5}) {
        std::fill(dst.begin(), dst.end(), 0xAB);
        const int size[2] = {width, 3};
        op->process(dst.data(), x1.data(), a1.data(), x2.data(), a2.data(), x3.data(), size, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(dst[size_t(y * 64 + x)], y < 3 && x < width ? 64 : 0xAB) << x << ", " << y;
    }
    std::vector<uint8_t> untouched(64 * 4, 0xAB);
    for (const auto& empty : {std::vector<int>{0, 3}, std::vector<int>{5, 0}, std::vector<int>{-2, 3}}) {
        op->process(untouched.data(), x1.data(), a1.data(), x2.data(), a2.data(), x3.data(), empty.data(), 0);
        EXPECT_EQ(untouched, std::vector<uint8_t>(64 * 4, 0xAB));
    }
    // The four-input process is not this operation's: it writes nothing.
    const int size[2] = {5, 3};
    op->process(untouched.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64 * 4, 0xAB));
}

// ---------------------------------------------------------------------------
// The classification against the per-pixel result

TEST(HslComposite, ClassificationAgreesWithThePerPixelResult)
{
    std::mt19937 rng(11);
    for (const Codes& c : allCodes()) {
        for (int round = 0; round < 12; ++round) {
            BaseDataProcessing::ptr_t op = create(c);
            const float opacities[] = {1.0f, 0.0f, 0.6f, -0.5f};
            op->setOpacity(opacities[round % 4]);
            const bool inverted = (round / 4) % 2 == 1;
            setCombinerInverted(*op, inverted);
            Element5 el{{randomRaw(c.t1, rng), randomRaw(c.t1, rng), randomRaw(c.t3, rng), randomRaw(c.t4, rng)},
                        randomBlendValue(rng)};
            if (round % 3 == 0) {
                el.e.a1 = 0.0;
                el.e.a2 = 0.0;
            }
            uint8_t u[5][4];
            putRaw(c.t1, u[0], el.e.x1);
            putRaw(c.t1, u[1], el.e.a1);
            putRaw(c.t3, u[2], el.e.x2);
            putRaw(c.t4, u[3], el.e.a2);
            putRaw(-3, u[4], el.x3);
            const unsigned present = round < 8 ? 31u : unsigned(rng() % 32);
            const void* p[5];
            for (int k = 0; k < 5; ++k)
                p[k] = (present >> k) & 1u ? u[k] : nullptr;
            const int answer = op->classify(p[0], p[1], p[2], p[3], p[4]);
            const std::vector<double> tile = processAll5(*op, c, std::vector<Element5>(4096, el), 64);
            const double perPixel = tile[4095];
            if (answer == -1) {
                EXPECT_EQ(present, 31u) << name(c);
                EXPECT_EQ(processAll5(*op, c, {el}, 1)[0], perPixel) << name(c);
            } else if (answer == 1) {
                // The driver then copies x1 converted: exactly the per-pixel
                // result where the alphas are 0 and the colours not
                // complemented, up to the last unit otherwise.
                const double backdrop = convertModel(c.t0, c.t1, el.e.x1);
                if (el.e.a1 == 0.0 && el.e.a2 == 0.0 && !inverted && c.t0 != -3)
                    EXPECT_EQ(perPixel, backdrop) << name(c);
                else
                    EXPECT_TRUE(c.t0 == -3 ? closeToModel(c.t0, perPixel, backdrop)
                                           : std::fabs(perPixel - backdrop) <= 1.0)
                        << name(c) << ": classified as the backdrop " << backdrop << ", computed " << perPixel;
            } else {
                EXPECT_EQ(answer, 0) << name(c);
            }
        }
    }
}

// A channel of random in-range samples of a type, over `size`.
DataChannel randomChannel(const ISize& size, int type, std::mt19937& rng)
{
    DataChannel ch(size, type);
    Image img(size.w, size.h, bytesOf(type));
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
            putRaw(type, img.at(x, y), randomRaw(type, rng));
    setData(ch, ch.rect(), img.bytes.data(), img.stride());
    return ch;
}

// Where both alphas are uniformly 0 over a part, every element keeps its own
// backdrop colour through the five-input driver (the backdrop of the part's
// first element was spread over the whole part).
TEST(HslFaults, TransparentPartsKeepEveryBackdropColour)
{
    std::mt19937 rng(4);
    const ISize size(128, 64);
    for (const Codes& c : {k8, Codes{-3, -2, -1, -3}, Codes{-2, -1, -2, -2}}) {
        BaseDataProcessing::ptr_t op = create(c);
        op->setOpacity(0.75f);
        const DataChannel x1 = randomChannel(size, c.t1, rng), x2 = randomChannel(size, c.t3, rng),
                          x3 = randomChannel(size, -3, rng);
        DataChannel a1(size, c.t1), a2(size, c.t4);
        uint8_t zero[4] = {};
        a1.fillRect(a1.rect(), zero);
        a2.fillRect(a2.rect(), zero);
        DataChannel dst(size, c.t0);
        ProcessingTarget target;
        target.channel = &dst;
        target.region = Region(dst.rect());
        runDataProcessing5(op.get(), target, {&x1, {}}, {&a1, {}}, {&x2, {}}, {&a2, {}}, {&x3, {}}, nullptr);
        const Image backdrop = readAll(x1), result = readAll(dst);
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x)
                ASSERT_TRUE(closeToModel(c.t0, getRaw(c.t0, result.at(x, y)),
                                         convertModel(c.t0, c.t1, getRaw(c.t1, backdrop.at(x, y)))))
                    << name(c) << " at " << x << ", " << y;
    }
}

TEST(HslFaults, OutOfRangeValuesSaturateAndFloatResultsStayInRange)
{
    const Codes k8FromF{-1, -3, -3, -3};
    expectHslRows({
        // A negative blend value wrapped: -0.01 gave 254 (1 inverted).
        {k8, {17, 255, 99, 255}, -0.01, 1.0f, false, 0},
        {k8, {17, 255, 99, 255}, -0.01, 1.0f, true, 255},
        // A kept float backdrop of 2.0 wrapped to 254, -0.5 to 129.
        {k8FromF, {2.0, 0, 0.5, 0}, 0.5, 1.0f, false, 255},
        {k8FromF, {-0.5, 0, 0.5, 0}, 0.5, 1.0f, false, 0},
        // NaN and infinite blend values reached float results.
        {kF, {0.5, 1, 0.5, 1}, double(kNaN), 1.0f, false, 0.0},
        {kF, {0.5, 1, 0.5, 1}, -double(kInf), 1.0f, false, 0.0},
        {kF, {0.5, 1, 0.5, 1}, -double(kInf), 1.0f, true, 1.0},
        {kF, {0.5, 1, 0.5, 1}, 1.75, 1.0f, false, 1.0},
        {kF, {0.5, 1, 0.5, 1}, -0.75, 1.0f, false, 0.0},
        {k8, {17, 255, 99, 255}, double(kNaN), 1.0f, false, 0},
        {k8, {17, 255, 99, 255}, double(kNaN), 1.0f, true, 255},
    });
}

TEST(HslFaults, NaNOpacityComputesAsZeroOpacity)
{
    BaseDataProcessing::ptr_t op = create(k8);
    op->setOpacity(kNaN);
    EXPECT_TRUE(op->isTrivial());
    const uint8_t v = 9;
    const float x3 = 0.5f;
    EXPECT_EQ(op->classify(&v, &v, &v, &v, &x3), 1);
    // Computed anyway, every element keeps its backdrop (NaN made every
    // element 0, those with both alphas 0 included).
    EXPECT_EQ(processAll5(*op, k8, {{{200, 128, 50, 255}, 0.5}})[0], 200);
    EXPECT_EQ(processAll5(*op, k8, {{{77, 0, 50, 0}, 0.5}})[0], 77);
}

} // namespace

} // namespace HslCompositeTestFile
