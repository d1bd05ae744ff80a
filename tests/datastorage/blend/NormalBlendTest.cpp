// The normal blend: its opacity forms and path choice as a decision table,
// every path of every type combination against a double-precision model of
// compositing and interpolation (the 8-bit pairs exhaustively), the worked
// values as exact rows, the classification against the per-pixel result, the
// path carried by the calls instead of the object, and the mended cases
// (saturating stores, float results capped at 1, NaN opacity, clamped
// opacity on every path, a type mismatch that throws).

#include "datastorage/blend/NormalBlend.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace NormalBlendTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kK8 = 1.0f / 255.0f;

int promoted(int a, int b)
{
    if (a == -2 || b == -2)
        return -2;
    if (a == -1 || b == -1)
        return -1;
    return -3;
}

// A raw sample of type `from` on the scale of type `to`: integers widen by
// 257 or narrow to the nearest, (v + 128) div 257, floats round half up into integers
// (saturating), integers become v / F.
double toType(int to, int from, double raw)
{
    return convertModel(to, from, raw);
}

// The opacity on an integer scale: o F rounded half up.
double opacityOn(int type, double o)
{
    return type == -3 ? o : std::floor(o * fullOf(type) + 0.5);
}

// p towards q by weight m, all on type t's scale: integers rounded to nearest.
double mixModel(int t, double p, double q, double m)
{
    if (t == -3)
        return p * (1.0 - m) + q * m;
    const double f = fullOf(t);
    return std::floor((p * (f - m) + q * m) / f + 0.5);
}

// A working value of type w stored as the result type t0.
double resultModel(int t0, int w, double v)
{
    if (w == -3)
        return storeModel(t0, v);
    return toType(t0, w, v);
}

// The normal blend of one element on a path, from the formulas: o is the
// clamped opacity, a2u the part's uniform a2 (paths 1 and 4).
double normalModel(const Codes& c, const Element& e, int path, double o, double a2u)
{
    const int mix = promoted(c.t1, c.t3);
    const int weight = promoted(mix, c.t4);
    if (path <= 2) {
        const double a1 = unitOf(c.t1, e.a1);
        double s;
        if (path == 0) {
            s = unitOf(c.t4, e.a2) * o;
        } else if (path == 1) {
            // The uniform a2 weighed as path 0 weighs each sample.
            s = unitOf(c.t4, a2u) * o;
        } else {
            s = unitOf(c.t4, e.a2);
        }
        const double a = a1 + s - a1 * s;
        if (a == 0.0)
            return toType(c.t0, c.t1, e.x1);
        const double r = (unitOf(c.t1, e.x1) * a1 * (1.0 - s) + unitOf(c.t3, e.x2) * s) / a;
        return storeModel(c.t0, r);
    }
    if (path == 3) {
        const double m = toType(mix, c.t4, e.a2);
        return resultModel(c.t0, mix, mixModel(mix, toType(mix, c.t1, e.x1), toType(mix, c.t3, e.x2), m));
    }
    if (path == 4) {
        double cw;
        if (weight == -3)
            cw = a2u * o;
        else
            cw = std::floor(opacityOn(weight, o) * toType(weight, c.t4, a2u) / fullOf(weight) + 0.5);
        const double cm = toType(mix, weight, cw);
        return resultModel(c.t0, mix, mixModel(mix, toType(mix, c.t1, e.x1), toType(mix, c.t3, e.x2), cm));
    }
    double w;
    if (weight == -3)
        w = unitOf(c.t4, e.a2) * o;
    else
        w = std::floor(opacityOn(weight, o) * toType(weight, c.t4, e.a2) / fullOf(weight) + 0.5);
    return resultModel(c.t0, weight,
                       mixModel(weight, toType(weight, c.t1, e.x1), toType(weight, c.t3, e.x2), w));
}

// The operation of an instance as its class, for the path-level calls.
struct Blend {
    BaseDataProcessing::ptr_t op;
    Codes c;

    Blend(const Codes& codes, float opacity) : op(createDataProcessing_blend(codes.t0, codes.t1, codes.t1, codes.t3,
                                                                              codes.t4)),
                                               c(codes)
    {
        op->setOpacity(opacity);
    }

    // The elements computed on a path, in rows of 29 (path given to
    // processPart as the drivers do).
    std::vector<double> run(const std::vector<Element>& els, int path)
    {
        Buffers b(c, int(els.size()), 29);
        for (size_t i = 0; i < els.size(); ++i)
            b.set(int(i), els[i]);
        PathCaller caller{op.get(), path};
        b.run(caller);
        std::vector<double> out(els.size());
        for (size_t i = 0; i < els.size(); ++i)
            out[i] = b.result(int(i));
        return out;
    }

    // Runs processPart with a fixed path where Buffers calls process.
    struct PathCaller final : BaseDataProcessing {
        BaseDataProcessing* target;
        int path;
        PathCaller(BaseDataProcessing* t, int p) : target(t), path(p) {}
        int argType(unsigned) const override { return 0; }
        using BaseDataProcessing::process;
        void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const int size[2],
                     int tileNum) override
        {
            const void* src[4] = {x1, a1, x2, a2};
            target->processPart(4, dst, src, size, tileNum, path);
        }
    };
};

// Random elements for a path: an opaque backdrop on paths 3 to 5, one a2 for
// the whole part on paths 1 and 4.
std::vector<Element> elementsForPath(const Codes& c, int path, int count, std::mt19937& rng, double& a2u)
{
    std::vector<Element> els = randomElements(c, count, rng);
    a2u = randomRaw(c.t4, rng);
    if (a2u == 0.0)
        a2u = c.t4 == -3 ? 0.25 : 77.0;
    for (Element& e : els) {
        if (path >= 3)
            e.a1 = fullOf(c.t1);
        if (path == 1 || path == 4)
            e.a2 = a2u;
    }
    return els;
}

// ---------------------------------------------------------------------------

TEST(NormalBlend, OpacityFormsFollowTheInputTypesAndClampNaNToZero)
{
    struct {
        Codes c;
        float opacity;
        double form;
        bool trivial;
    } const cases[] = {
        {{-1, -1, -1, -1}, 0.5f, 128, false},     {{-1, -1, -1, -2}, 0.5f, 32768, false},
        {{-3, -3, -3, -3}, 0.5f, 0.5, false},     {{-2, -3, -3, -1}, 0.5f, 128, false},
        {{-1, -1, -1, -1}, -0.2f, 0, true},       {{-1, -2, -2, -2}, 1.7f, 65535, true},
        {{-3, -3, -3, -3}, 1.7f, 1.0, true},      {{-3, -3, -3, -3}, -0.2f, 0.0, true},
        {{-1, -1, -1, -1}, kNaN, 0, true},        {{-3, -3, -3, -3}, kNaN, 0.0, true},
        {{-1, -1, -1, -1}, 1.0f, 255, true},      {{-1, -1, -1, -1}, 0.0f, 0, true},
    };
    for (const auto& k : cases) {
        BaseDataProcessing::ptr_t op = createDataProcessing_blend(k.c.t0, k.c.t1, k.c.t1, k.c.t3, k.c.t4);
        op->setOpacity(k.opacity);
        // The form decides triviality and, below, the paths; its value shows
        // through classify: a zero form takes the backdrop.
        EXPECT_EQ(op->isTrivial(), k.trivial) << name(k.c) << " " << k.opacity;
        const bool zero = k.form == 0.0;
        EXPECT_EQ(op->classify(nullptr, nullptr, nullptr, nullptr) == 1, zero) << name(k.c) << " " << k.opacity;
    }
    auto* u8 = new DataProcessing_blend<-1, -1, -1, -1, -1>();
    BaseDataProcessing::ptr_t hold(u8);
    u8->setOpacity(0.5f);
    EXPECT_EQ(u8->opacityForm(), 128);
    u8->setOpacity(1.7f);
    EXPECT_EQ(u8->opacityForm(), 255);
    EXPECT_EQ(u8->opacity(), 1.7f);
    EXPECT_EQ(u8->clampedOpacity(), 1.0f);
    auto* u16 = new DataProcessing_blend<-2, -3, -3, -1, -2>();
    BaseDataProcessing::ptr_t hold16(u16);
    u16->setOpacity(0.5f);
    EXPECT_EQ(u16->opacityForm(), 32768);
    u16->setOpacity(-0.2f);
    EXPECT_EQ(u16->opacityForm(), 0);
    EXPECT_EQ(u16->opacity(), -0.2f);
    auto* f = new DataProcessing_blend<-3, -3, -3, -3, -3>();
    BaseDataProcessing::ptr_t holdF(f);
    f->setOpacity(kNaN);
    EXPECT_EQ(f->opacityForm(), 0.0f);
    EXPECT_EQ(f->clampedOpacity(), 0.0f);
}

TEST(NormalBlend, ClassificationDecisionTable)
{
    const float zeroF = 0.0f, negZero = -0.0f, oneF = 1.0f, overF = 1.5f, underF = -0.5f, halfF = 0.5f;
    const uint8_t zero8 = 0, full8 = 255, some8 = 90;
    const void* none = nullptr;
    struct {
        float opacity;
        const void *x1, *a1, *x2, *a2;
        int result;
        BlendPath path;
    } const u8Cases[] = {
        {0.0f, &some8, &some8, &some8, &some8, 1, BlendPath::Opacity},
        {1.0f, none, none, none, none, 0, BlendPath::Full},
        {0.5f, none, none, none, none, 0, BlendPath::Opacity},
        // A transparent backdrop: the source only under a uniform non-zero
        // a2; where a2 varies each sample composites (an a2 of 0 keeps x1).
        {0.5f, none, &zero8, none, none, 0, BlendPath::Opacity},
        {1.0f, none, &zero8, none, none, 0, BlendPath::Full},
        {0.5f, none, &zero8, none, &some8, 3, BlendPath::Opacity},
        {1.0f, none, &zero8, none, &zero8, 1, BlendPath::Opacity},
        // An opaque backdrop composites as any other (the interpolation
        // paths 3 to 5 gave up to two levels other than a tile of mixed
        // alpha gives the same samples).
        {1.0f, none, &full8, none, none, 0, BlendPath::Full},
        {0.5f, none, &full8, none, none, 0, BlendPath::Opacity},
        {0.5f, none, &full8, none, &zero8, 1, BlendPath::Opacity},
        {1.0f, none, &full8, none, &full8, 3, BlendPath::Opacity},
        {0.5f, none, &full8, none, &full8, 0, BlendPath::ConstAlpha},
        {0.5f, &some8, &full8, &some8, &full8, -1, BlendPath::ConstAlpha},
        {1.0f, none, &full8, none, &some8, 0, BlendPath::ConstAlpha},
        {1.0f, none, none, none, &zero8, 1, BlendPath::Opacity},
        {1.0f, none, none, none, &full8, 3, BlendPath::Opacity},
        {1.0f, none, none, none, &some8, 0, BlendPath::ConstAlpha},
        {1.0f, &some8, none, &some8, &some8, 0, BlendPath::ConstAlpha},
        {1.0f, &some8, &some8, &some8, &some8, -1, BlendPath::ConstAlpha},
    };
    for (const auto& k : u8Cases) {
        Blend b({-1, -1, -1, -1}, k.opacity);
        auto& op = static_cast<DataProcessing_blend<-1, -1, -1, -1, -1>&>(*b.op);
        BlendPath path;
        EXPECT_EQ(op.classifyPath(k.x1, k.a1, k.x2, k.a2, path), k.result);
        if (k.result == 0 || k.result == -1) {
            EXPECT_EQ(path, k.path);
        }
        EXPECT_EQ(op.classify(k.x1, k.a1, k.x2, k.a2), k.result);
        const void* u[4] = {k.x1, k.a1, k.x2, k.a2};
        int p = -7;
        EXPECT_EQ(op.classifyPart(4, u, p), k.result);
        if (k.result == 0 || k.result == -1) {
            EXPECT_EQ(p, int(k.path));
        }
    }
    // Float alphas: -0.0 is zero, 1.5 and -0.5 are neither zero nor full. A
    // float result over a transparent backdrop composites (x2 s / s is not
    // always x2 in single precision, and x2 is capped).
    Blend f({-3, -3, -3, -3}, 1.0f);
    auto& op = static_cast<DataProcessing_blend<-3, -3, -3, -3, -3>&>(*f.op);
    BlendPath path;
    EXPECT_EQ(op.classifyPath(none, &negZero, none, none, path), 0);
    EXPECT_EQ(path, BlendPath::Full);
    EXPECT_EQ(op.classifyPath(none, &negZero, none, &halfF, path), 0);
    EXPECT_EQ(path, BlendPath::ConstAlpha);
    EXPECT_EQ(op.classifyPath(none, &negZero, none, &zeroF, path), 1);
    EXPECT_EQ(op.classifyPath(none, &overF, none, none, path), 0);
    EXPECT_EQ(path, BlendPath::Full);
    EXPECT_EQ(op.classifyPath(none, &oneF, none, &oneF, path), 3);
    EXPECT_EQ(op.classifyPath(none, &oneF, none, &overF, path), 0);
    EXPECT_EQ(path, BlendPath::ConstAlpha);
    EXPECT_EQ(op.classifyPath(none, &halfF, none, &underF, path), 0);
    EXPECT_EQ(path, BlendPath::ConstAlpha);
    EXPECT_EQ(op.classifyPath(none, none, none, &zeroF, path), 1);
    EXPECT_EQ(op.classifyPath(none, none, none, &negZero, path), 1);
}

TEST(NormalBlend, EveryPathOfEveryTypeCombinationFollowsTheModel)
{
    std::mt19937 rng(39);
    const int count = 600 / Pelor::Test::sweepStride(6);
    for (const Codes& c : allCodes()) {
        for (int path = 0; path <= 5; ++path) {
            for (const float opacity : {1.0f, 0.6f}) {
                double a2u = 0;
                const std::vector<Element> els = elementsForPath(c, path, count, rng, a2u);
                Blend b(c, opacity);
                const std::vector<double> got = b.run(els, path);
                const double o = opacity;
                for (size_t i = 0; i < els.size(); ++i) {
                    bool nearTie = false;
                    // The model rounds at each integer step; a near tie at the
                    // last step is what single precision may move.
                    const double want = normalModel(c, els[i], path, o, a2u);
                    storeModel(c.t0, want / fullOf(c.t0), &nearTie);
                    const Element& e = els[i];
                    const int working = path == 5 ? promoted(promoted(c.t1, c.t3), c.t4) : promoted(c.t1, c.t3);
                    const bool interpolated = path >= 3 && working != -3;
                    // A float input entering an integer working type may
                    // sit next to a half: one unit of that type.
                    const double unit = interpolated ? 1.0 / fullOf(working) : 0.0;
                    const bool ok = c.t0 == -3 ? std::fabs(got[i] - want) <= unit + 4e-6
                                               : (got[i] == want || std::fabs(got[i] - want) <= 1.0);
                    ASSERT_TRUE(ok) << name(c) << " path " << path << " opacity " << opacity << ": x1 " << e.x1
                                    << " a1 " << e.a1 << " x2 " << e.x2 << " a2 " << e.a2 << " gives " << got[i]
                                    << ", model " << want;
                    const bool integerInputs = c.t1 != -3 && c.t3 != -3 && c.t4 != -3;
                    if (interpolated && integerInputs && c.t0 != -3) {
                        ASSERT_EQ(got[i], want) << name(c) << " path " << path << " (exact integer interpolation)"
                                                << ": x1 " << e.x1 << " x2 " << e.x2 << " a2 " << e.a2;
                    }
                }
            }
        }
    }
}

TEST(NormalBlend, EveryEightBitPairFollowsTheModel)
{
    const Codes c{-1, -1, -1, -1};
    const int stride = Pelor::Test::sweepStride(17);
    const double alphas[][2] = {{255, 255}, {128, 200}, {77, 3}, {0, 255}, {255, 0}, {255, 100}};
    for (const auto& al : alphas) {
        std::vector<Element> els;
        for (int x1 = 0; x1 < 256; ++x1)
            for (int x2 = x1 % stride; x2 < 256; x2 += stride)
                els.push_back({double(x1), al[0], double(x2), al[1]});
        for (const int path : {0, 2, 3, 5}) {
            Blend b(c, path == 0 || path == 5 ? 0.5f : 1.0f);
            std::vector<Element> run = els;
            if (path >= 3)
                for (Element& e : run)
                    e.a1 = 255;
            const std::vector<double> got = b.run(run, path);
            for (size_t i = 0; i < run.size(); ++i) {
                const double want = normalModel(c, run[i], path, path == 0 || path == 5 ? 0.5 : 1.0, 0);
                bool nearTie = false;
                const double a1 = run[i].a1 / 255.0, s = run[i].a2 / 255.0 * (path == 0 ? 0.5 : 1.0);
                const double a = a1 + s - a1 * s;
                if (path <= 2 && a > 0)
                    storeModel(-1, (run[i].x1 / 255.0 * a1 * (1 - s) + run[i].x2 / 255.0 * s) / a, &nearTie);
                ASSERT_TRUE(got[i] == want || (nearTie && std::fabs(got[i] - want) <= 1.0))
                    << "path " << path << " x1 " << run[i].x1 << " a1 " << run[i].a1 << " x2 " << run[i].x2
                    << " a2 " << run[i].a2 << " gives " << got[i] << ", model " << want;
            }
        }
    }
}

TEST(NormalBlend, WorkedValues)
{
    struct {
        Codes c;
        Element e;
        int path;
        float opacity;
        double expected;
    } const rows[] = {
        {{-1, -3, -1, -1}, {0.5, 1.0, 255, 128}, 2, 1.0f, 192},
        {{-2, -2, -2, -2}, {1000, 65535, 50000, 32768}, 2, 1.0f, 25500},
        {{-1, -3, -1, -1}, {0.5, 1.0, 255, 255}, 0, 0.5f, 191},
        {{-1, -3, -1, -1}, {0.5, 0.0, 255, 0}, 0, 0.5f, 128},
        {{-2, -1, -1, -1}, {200, 0, 17, 0}, 2, 1.0f, 51400},
        {{-1, -2, -2, -1}, {129, 0, 17, 0}, 2, 1.0f, 1},
        {{-2, -2, -2, -2}, {129, 0, 17, 0}, 1, 1.0f, 129},
        {{-2, -3, -1, -1}, {0.5, 1.0, 255, 128}, 3, 1.0f, 49344},
        {{-3, -1, -3, -1}, {100, 255, 0.5, 51}, 3, 1.0f, double(106.0f * kK8)},
        {{-1, -3, -1, -2}, {0.25, 1.0, 200, 129}, 3, 1.0f, 65}, // a2 as 8 bits: 1
        {{-1, -3, -3, -1}, {0.25, 1.0, 0.75, 255}, 4, 0.5f, 128},
        {{-1, -3, -3, -1}, {0.25, 1.0, 0.75, 51}, 3, 1.0f, 89},
        {{-1, -3, -1, -2}, {0.25, 1.0, 200, 32768}, 5, 0.5f, 98},
        {{-1, -3, -1, -2}, {0.25, 1.0, 200, 32768}, 4, 0.5f, 98},
        // Path 1 quantises its weight at a2's width: an 8-bit a2 of 200 at
        // opacity 0.5 weighs 100 x k8.
        {{-1, -1, -1, -1}, {0, 128, 255, 200}, 1, 0.5f, 143},
        // The compositing can round above 1.0; float results stay at 1.0.
        {{-3, -1, -1, -1}, {255, 1, 255, 4}, 2, 1.0f, 1.0},
        {{-3, -1, -1, -1}, {255, 101, 255, 80}, 2, 1.0f, 1.0},
        {{-2, -1, -1, -1}, {255, 1, 255, 4}, 2, 1.0f, 65535},
    };
    for (const auto& r : rows) {
        Blend b(r.c, r.opacity);
        const double got = b.run({r.e}, r.path)[0];
        EXPECT_EQ(float(got), float(r.expected)) << name(r.c) << " path " << r.path << " x1 " << r.e.x1;
    }
}

TEST(NormalBlend, PathsTravelWithTheCallsSoInterleavedPartsKeepTheirOwn)
{
    // Two parts classified one after the other, then processed in the other
    // order: each is computed on its own path.
    const Codes c{-1, -1, -1, -1};
    Blend b(c, 0.5f);
    const uint8_t full = 255;
    const uint8_t some = 90;
    const void* opaque[4] = {nullptr, &full, nullptr, nullptr};
    const void* general[4] = {nullptr, nullptr, nullptr, nullptr};
    const void* constant[4] = {nullptr, nullptr, nullptr, &some};
    int pOpaque = 0, pGeneral = 0, pConst = 0;
    EXPECT_EQ(b.op->classifyPart(4, opaque, pOpaque), 0);
    EXPECT_EQ(b.op->classifyPart(4, general, pGeneral), 0);
    EXPECT_EQ(b.op->classifyPart(4, constant, pConst), 0);
    EXPECT_EQ(pOpaque, int(BlendPath::Opacity)); // an opaque backdrop composites
    EXPECT_EQ(pGeneral, int(BlendPath::Opacity));
    EXPECT_EQ(pConst, int(BlendPath::ConstAlpha));
    const Element e{100, 255, 200, 90};
    EXPECT_EQ(b.run({e}, pConst)[0], normalModel(c, e, 1, 0.5, 90));
    EXPECT_EQ(b.run({e}, pOpaque)[0], normalModel(c, e, 0, 0.5, 0));
    // A part that was never classified, or an unknown path, is path 0.
    EXPECT_EQ(b.run({e}, 7)[0], b.run({e}, 0)[0]);
    EXPECT_EQ(processOne(*b.op, c, e), b.run({e}, 0)[0]);
}

TEST(NormalBlend, ClassificationAgreesWithThePerPixelResult)
{
    std::mt19937 rng(11);
    for (const Codes& c : allCodes()) {
        for (int round = 0; round < 16; ++round) {
            const float opacities[] = {1.0f, 0.0f, 0.6f, 1.0f};
            Blend b(c, opacities[round % 4]);
            Element e{randomRaw(c.t1, rng), randomRaw(c.t1, rng), randomRaw(c.t3, rng), randomRaw(c.t4, rng)};
            if (round % 5 == 1)
                e.a2 = 0.0;
            if (round % 5 == 2)
                e.a1 = 0.0;
            if (round % 5 == 3)
                e.a1 = fullOf(c.t1);
            if (round % 7 == 4)
                e.a2 = fullOf(c.t4);
            // Both alphas zero leave the colour of a transparent result: the
            // tile takes the source (a1 zero is tested first) where an
            // element keeps the backdrop.
            if (e.a1 == 0.0 && e.a2 == 0.0)
                e.a2 = fullOf(c.t4);
            uint8_t u[4][4];
            putRaw(c.t1, u[0], e.x1);
            putRaw(c.t1, u[1], e.a1);
            putRaw(c.t3, u[2], e.x2);
            putRaw(c.t4, u[3], e.a2);
            const void* p[4] = {u[0], u[1], u[2], u[3]};
            if (round >= 12)
                p[rng() % 4] = nullptr;
            int path = 0;
            const int answer = b.op->classifyPart(4, p, path);
            // Compositing every element of a tile: the per-pixel result.
            const double composite = b.run(std::vector<Element>(64, e), opacities[round % 4] == 1.0f ? 2 : 0)[63];
            if (answer == -1) {
                const std::vector<double> tile = b.run(std::vector<Element>(4096, e), path);
                EXPECT_EQ(tile[0], tile[4095]);
                EXPECT_EQ(b.run({e}, path)[0], tile[4095]) << name(c);
            } else if (answer == 1 || answer == 3) {
                const double taken = answer == 1 ? convertModel(c.t0, c.t1, e.x1) : convertModel(c.t0, c.t3, e.x2);
                EXPECT_TRUE(c.t0 == -3 ? std::fabs(taken - composite) <= 4e-6 : std::fabs(taken - composite) <= 1.0)
                    << name(c) << " answer " << answer << ": " << taken << " against " << composite << " (x1 " << e.x1
                    << " a1 " << e.a1 << " x2 " << e.x2 << " a2 " << e.a2 << " round " << round << ")";
            } else {
                EXPECT_EQ(answer, 0);
            }
        }
    }
}

TEST(NormalBlend, InPlaceDriverRunsGiveThePerPixelResult)
{
    // Opaque-backdrop tiles interpolate in the mix type where the per-pixel
    // reference composites: a float backdrop rounded into an 8-bit mix and
    // the mix rounded again, up to two units of 8 bits apart.
    for (const Codes& c : allCodes()) {
        if (c.t0 != c.t1)
            continue;
        for (const float opacity : {1.0f, 0.45f}) {
            BaseDataProcessing::ptr_t op = createDataProcessing_blend(c.t0, c.t1, c.t1, c.t3, c.t4);
            op->setOpacity(opacity);
            expectDriverMatchesPerPixel(*op, c, 2.0 / 255.0);
        }
    }
}

TEST(NormalBlend, FactoryBuildsEveryInstanceAndRefusesOthers)
{
    for (const Codes& c : allCodes()) {
        BaseDataProcessing::ptr_t op = createDataProcessing_blend(c.t0, c.t1, c.t1, c.t3, c.t4);
        ASSERT_TRUE(op) << name(c);
        const int codes[] = {c.t0, c.t1, c.t1, c.t3, c.t4, 0};
        for (unsigned k = 0; k < 6; ++k)
            EXPECT_EQ(op->argType(k), codes[k]);
        EXPECT_EQ(op->argType(4294967295u), 0);
        EXPECT_TRUE(op->isTrivial());
        EXPECT_EQ(op->opacity(), 1.0f);
        EXPECT_EQ(op.useCount(), 1);
    }
    EXPECT_THROW(createDataProcessing_blend(-1, -1, -2, -1, -1), std::logic_error);
    EXPECT_THROW(createDataProcessing_blend(-4, -1, -2, 0, 3), std::logic_error);
    enableDataStorageCriticals();
    Pelor::Test::LogCapture log("lib.ds");
    EXPECT_FALSE(createDataProcessing_blend(-4, -1, -1, -1, -1));
    EXPECT_FALSE(createDataProcessing_blend(-1, 3, 3, -1, -1));
    EXPECT_FALSE(createDataProcessing_blend(-1, -1, -1, 0, -1));
    EXPECT_FALSE(createDataProcessing_blend(-1, -1, -1, -1, -4));
    const std::vector<std::string> expected = {
        "( -4, -1, -1 ) unsupported parameters type\n", "( -1, 3, -1 ) unsupported parameters type\n",
        "( -1, -1, 0 ) unsupported parameters type\n", "( -1, -1, -1 ) unsupported parameters type\n"};
    EXPECT_EQ(Pelor::Test::stdStrings(log.criticals()), expected);
}

TEST(NormalBlendFaults, OutOfRangeFloatsSaturateAndOpacityIsClampedOnEveryPath)
{
    struct {
        Codes c;
        Element e;
        int path;
        float opacity;
        double expected;
    } const rows[] = {
        // A float backdrop of 1.5 kept by a transparent element wrapped to
        // 127 (-0.01 to 254).
        {{-1, -3, -1, -1}, {1.5, 0.0, 9, 0}, 2, 1.0f, 255},
        {{-1, -3, -1, -1}, {-0.01, 0.0, 9, 0}, 2, 1.0f, 0},
        {{-2, -3, -3, -3}, {1.00001, 0.0, 0.5, 0.0}, 0, 0.5f, 65535},
        // A float backdrop of 1.5 entering the 8-bit mix wrapped to 127
        // (mix 63); saturated it is 255 (mix 127).
        {{-1, -3, -1, -1}, {1.5, 1.0, 0, 128}, 3, 1.0f, 127},
        // Path 1 formed its weight from the unclamped opacity (1.7 weighed
        // an 8-bit a2 of 200 as 433 x 200 / 255 and extrapolated).
        {{-1, -1, -1, -1}, {0, 128, 255, 200}, 1, 1.7f, 224},
        {{-3, -3, -3, -3}, {0.0, 0.5, 1.0, 0.8}, 1, 1.7f, 0.888888955116272},
        // A NaN alpha: the scalar loop stored NaN.
        {{-3, -3, -3, -3}, {0.5, kNaN, 0.5, 0.5}, 2, 1.0f, 0.0},
        {{-1, -3, -3, -3}, {0.5, kNaN, 0.5, 0.5}, 2, 1.0f, 0},
        // Alphas outside 0..1 give results outside 0..1 before the cap.
        // (a1 -0.5 and a2 0.5 give 2 x2 - x1: 2.0 and -1.0 before the cap.)
        {{-3, -3, -3, -3}, {0.0, -0.5, 1.0, 0.5}, 2, 1.0f, 1.0},
        {{-3, -3, -3, -3}, {1.0, -0.5, 0.0, 0.5}, 2, 1.0f, 0.0},
    };
    for (const auto& r : rows) {
        Blend b(r.c, r.opacity);
        const double got = b.run({r.e}, r.path)[0];
        EXPECT_EQ(float(got), float(r.expected)) << name(r.c) << " path " << r.path << " x1 " << r.e.x1;
    }
}

} // namespace

} // namespace NormalBlendTestFile
