#pragma once

// Helpers for the blend-family tests: the 81 type combinations, raw samples
// held as doubles, a tile-shaped buffer set that runs process, an independent
// double-precision model of separable compositing, and checks of a family
// against that model, of the classification against the per-pixel result and
// of one operation shared by several threads.
//
// A family test supplies its blend function B(cb, cs) on unit-scale colours
// (written from the mode's formula, in double precision) and its worked
// examples as exact rows; see SubtractDivideTest.cpp for the pattern.

#include "datastorage/blend/BlendSamples.h"
#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/processing/BaseDataProcessing.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "tests/datastorage/channels/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Pelor::DataStorage::Test::BlendTest {

// Result, x1 (and a1), x2 and a2 type codes of one instance.
struct Codes {
    int t0, t1, t3, t4;
};

inline std::vector<Codes> allCodes()
{
    std::vector<Codes> out;
    for (int t0 = -1; t0 >= -3; --t0)
        for (int t1 = -1; t1 >= -3; --t1)
            for (int t3 = -1; t3 >= -3; --t3)
                for (int t4 = -1; t4 >= -3; --t4)
                    out.push_back({t0, t1, t3, t4});
    return out;
}

inline std::string name(const Codes& c)
{
    return "<" + std::to_string(c.t0) + ", " + std::to_string(c.t1) + ", " + std::to_string(c.t1) + ", " +
           std::to_string(c.t3) + ", " + std::to_string(c.t4) + ">";
}

inline int bytesOf(int type)
{
    return type == -1 ? 1 : type == -2 ? 2 : 4;
}

inline double fullOf(int type)
{
    return type == -1 ? 255.0 : type == -2 ? 65535.0 : 1.0;
}

// A raw sample (the stored value: an integer or a float) as a double, and back.
inline double getRaw(int type, const void* p)
{
    if (type == -1)
        return *static_cast<const uint8_t*>(p);
    if (type == -2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

inline void putRaw(int type, void* p, double v)
{
    if (type == -1) {
        *static_cast<uint8_t*>(p) = uint8_t(v);
    } else if (type == -2) {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    } else {
        const float f = float(v);
        std::memcpy(p, &f, 4);
    }
}

// A random in-range raw sample: any integer value, or a float in 0..1 with
// exact 0, 1 and 0.5 now and then.
inline double randomRaw(int type, std::mt19937& rng)
{
    if (type == -1)
        return double(rng() & 0xFF);
    if (type == -2)
        return double(rng() & 0xFFFF);
    const unsigned pick = rng() % 16;
    if (pick == 0)
        return 0.0;
    if (pick == 1)
        return 1.0;
    if (pick == 2)
        return 0.5;
    return double(float(double(rng() % 16777217u) / 16777216.0));
}

// One element of the four inputs, raw.
struct Element {
    double x1, a1, x2, a2;
};

// Tile-shaped buffers for n elements laid out in rows of `width` (rows 64
// elements apart, as a tile part); process runs over them.
class Buffers {
public:
    Buffers(const Codes& c, int count, int width, int x3Type = 0)
        : codes_(c), count_(count), width_(width), rows_((count + width - 1) / width), x3Type_(x3Type)
    {
        const size_t n = size_t(rows_) * 64;
        dst_.assign(n * 4, 0);
        x1_.assign(n * 4, 0);
        a1_.assign(n * 4, 0);
        x2_.assign(n * 4, 0);
        a2_.assign(n * 4, 0);
        x3_.assign(n * 4, 0);
    }

    size_t offset(int i) const { return size_t(i / width_) * 64 + size_t(i % width_); }

    void set(int i, const Element& e, double x3 = 0.0)
    {
        const size_t o = offset(i);
        putRaw(codes_.t1, x1_.data() + o * bytesOf(codes_.t1), e.x1);
        putRaw(codes_.t1, a1_.data() + o * bytesOf(codes_.t1), e.a1);
        putRaw(codes_.t3, x2_.data() + o * bytesOf(codes_.t3), e.x2);
        putRaw(codes_.t4, a2_.data() + o * bytesOf(codes_.t4), e.a2);
        if (x3Type_)
            putRaw(x3Type_, x3_.data() + o * 4, x3);
    }

    double result(int i) const { return getRaw(codes_.t0, dst_.data() + offset(i) * bytesOf(codes_.t0)); }

    // process over the whole set: full rows of `width`, then the last row.
    void run(BaseDataProcessing& op)
    {
        const int fullRows = count_ / width_;
        if (fullRows > 0) {
            const int size[2] = {width_, fullRows};
            call(op, 0, size);
        }
        const int rest = count_ - fullRows * width_;
        if (rest > 0) {
            const int size[2] = {rest, 1};
            call(op, fullRows * width_, size);
        }
    }

private:
    void call(BaseDataProcessing& op, int first, const int size[2])
    {
        const size_t o = offset(first);
        void* d = dst_.data() + o * bytesOf(codes_.t0);
        const void* x1 = x1_.data() + o * bytesOf(codes_.t1);
        const void* a1 = a1_.data() + o * bytesOf(codes_.t1);
        const void* x2 = x2_.data() + o * bytesOf(codes_.t3);
        const void* a2 = a2_.data() + o * bytesOf(codes_.t4);
        if (x3Type_)
            op.process(d, x1, a1, x2, a2, x3_.data() + o * 4, size, 0);
        else
            op.process(d, x1, a1, x2, a2, size, 0);
    }

    Codes codes_;
    int count_, width_, rows_, x3Type_;
    std::vector<uint8_t> dst_, x1_, a1_, x2_, a2_, x3_;
};

// The results of process for a list of elements (in rows of 37 elements, so
// that both the row walk and a part narrower than a row are used).
inline std::vector<double> processAll(BaseDataProcessing& op, const Codes& c, const std::vector<Element>& els)
{
    Buffers b(c, int(els.size()), 37);
    for (size_t i = 0; i < els.size(); ++i)
        b.set(int(i), els[i]);
    b.run(op);
    std::vector<double> out(els.size());
    for (size_t i = 0; i < els.size(); ++i)
        out[i] = b.result(int(i));
    return out;
}

inline double processOne(BaseDataProcessing& op, const Codes& c, const Element& e)
{
    return processAll(op, c, {e})[0];
}

using Factory = std::function<BaseDataProcessing::ptr_t(int, int, int, int, int)>;
using Inverter = std::function<void(BaseDataProcessing&, bool)>;

// The inverted flag of a combiner operation, for expectFamilyMatchesModel.
inline void setCombinerInverted(BaseDataProcessing& op, bool inverted)
{
    static_cast<CombinerOperation&>(op).inverted = inverted;
}

// Lets the critical messages of "lib.ds" through, for a
// Pelor::Test::LogCapture("lib.ds") to collect.
inline void enableDataStorageCriticals()
{
    QLoggingCategory::setFilterRules(QStringLiteral("lib.ds.critical=true"));
}

// One worked value of a combiner mode: the codes, the raw inputs, the
// opacity, the inverted flag and the exact result.
struct WorkedRow {
    Codes codes;
    Element e;
    float opacity;
    bool inverted;
    double expected;
};

inline void expectWorkedRows(const Factory& create, const std::vector<WorkedRow>& rows)
{
    for (const WorkedRow& r : rows) {
        BaseDataProcessing::ptr_t op = create(r.codes.t0, r.codes.t1, r.codes.t1, r.codes.t3, r.codes.t4);
        ASSERT_TRUE(op);
        op->setOpacity(r.opacity);
        setCombinerInverted(*op, r.inverted);
        const double got = processOne(*op, r.codes, r.e);
        if (r.codes.t0 == -3)
            EXPECT_EQ(float(got), float(r.expected))
                << name(r.codes) << " x1 " << r.e.x1 << " a1 " << r.e.a1 << " x2 " << r.e.x2 << " a2 " << r.e.a2
                << " opacity " << r.opacity << (r.inverted ? " inverted" : "");
        else
            EXPECT_EQ(got, r.expected) << name(r.codes) << " x1 " << r.e.x1 << " a1 " << r.e.a1 << " x2 " << r.e.x2
                                       << " a2 " << r.e.a2 << " opacity " << r.opacity
                                       << (r.inverted ? " inverted" : "");
    }
}

// The factory contract of a combiner mode: every one of the 81 combinations
// gives its own instance (one reference, opacity 1, not inverted); x1 and a1
// of different types throw before anything else is looked at; other codes
// give a null handle and the critical message with the result, x1 and x2
// codes.
inline void expectCombinerFactoryContract(const Factory& create)
{
    for (const Codes& c : allCodes()) {
        BaseDataProcessing::ptr_t op = create(c.t0, c.t1, c.t1, c.t3, c.t4);
        ASSERT_TRUE(op) << name(c);
        const int codes[] = {c.t0, c.t1, c.t1, c.t3, c.t4, 0};
        for (unsigned k = 0; k < 6; ++k)
            EXPECT_EQ(op->argType(k), codes[k]) << name(c) << " argument " << k;
        EXPECT_EQ(op->argType(4294967295u), 0);
        EXPECT_EQ(op.useCount(), 1);
        auto& frame = static_cast<CombinerOperation&>(*op);
        EXPECT_EQ(frame.opacity(), 1.0f);
        EXPECT_EQ(frame.clampedOpacity(), 1.0f);
        EXPECT_FALSE(frame.inverted);
        EXPECT_FALSE(op->isTrivial());
    }
    EXPECT_THROW(create(-1, -1, -2, -1, -1), std::logic_error);
    EXPECT_THROW(create(5, -1, -2, 7, 9), std::logic_error);
    try {
        create(-1, -2, -1, -1, -1);
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Assert x1 channelType same as a1 channelType");
    }
    enableDataStorageCriticals();
    Pelor::Test::LogCapture log("lib.ds");
    EXPECT_FALSE(create(-4, -1, -1, -1, -1));
    EXPECT_FALSE(create(-1, -1, -1, -1, 0));
    EXPECT_FALSE(create(-1, 0, 0, -1, -1));
    EXPECT_FALSE(create(-1, -1, -1, 3, -1));
    const std::vector<std::string> expected = {
        "( -4, -1, -1 ) unsupported parameters type\n", "( -1, -1, -1 ) unsupported parameters type\n",
        "( -1, 0, -1 ) unsupported parameters type\n", "( -1, -1, 3 ) unsupported parameters type\n"};
    EXPECT_EQ(Pelor::Test::stdStrings(log.criticals()), expected);
}

// One run of the four-input driver as the layer combiner makes it: in place
// over a copy of the backdrop colour channel, the source at an offset, over
// channels with uniform tiles (zero, full and other values). Every pixel must
// be what process computes for that pixel's four samples, within `unitSlack`
// of the result's full scale where a tile shortcut or a path over uniform
// tiles works at another precision.
inline void expectDriverMatchesPerPixel(BaseDataProcessing& op, const Codes& c, double unitSlack)
{
    const ISize size(150, 140);
    const IPoint offset(-9, 5);
    std::mt19937 rng(uint32_t(500 + c.t0 * 27 + c.t1 * 9 + c.t3 * 3 + c.t4));
    struct Plane {
        int type;
        Image img;
        DataChannel ch;
    };
    auto makePlane = [&](int type, int fillKind) {
        Plane p{type, Image(size.w, size.h, bytesOf(type)), DataChannel(size, type)};
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x)
                putRaw(type, p.img.at(x, y), randomRaw(type, rng));
        uint8_t value[4];
        const double values[] = {0.0, fullOf(type), randomRaw(type, rng)};
        putRaw(type, value, values[fillKind]);
        p.img.fill(IRect(0, 0, 64, 64), value);
        p.img.fill(IRect(64, 64, 128, 128), value);
        setData(p.ch, p.ch.rect(), p.img.bytes.data(), p.img.stride());
        return p;
    };
    Plane x1 = makePlane(c.t1, 2), a1 = makePlane(c.t1, 1), x2 = makePlane(c.t3, 2), a2 = makePlane(c.t4, 0);
    if (c.t0 != c.t1)
        return; // in place needs the result type to be the backdrop's
    DataChannel dst(x1.ch);
    ProcessingTarget target;
    target.channel = &dst;
    target.region = Region(IRect(0, 0, size.w, size.h));
    runDataProcessing4(&op, target, {&dst, {}}, {&a1.ch, {}}, {&x2.ch, offset}, {&a2.ch, offset}, nullptr);
    const Image got = readAll(dst);
    struct Pixel {
        int x, y;
    };
    std::vector<Pixel> pixels;
    std::vector<Element> els;
    for (int y = 0; y < size.h; ++y) {
        for (int x = y % Pelor::Test::sweepStride(5); x < size.w; x += Pelor::Test::sweepStride(5)) {
            const int sx = x - offset.x, sy = y - offset.y;
            if (sx < 0 || sy < 0 || sx >= size.w || sy >= size.h)
                continue; // outside the source: the driver leaves the backdrop
            pixels.push_back({x, y});
            els.push_back({getRaw(c.t1, x1.img.at(x, y)), getRaw(c.t1, a1.img.at(x, y)),
                           getRaw(c.t3, x2.img.at(sx, sy)), getRaw(c.t4, a2.img.at(sx, sy))});
        }
    }
    const std::vector<double> want = processAll(op, c, els);
    const double slack = unitSlack * fullOf(c.t0) + (c.t0 == -3 ? 4e-6 : 1.0);
    for (size_t i = 0; i < els.size(); ++i) {
        const double have = getRaw(c.t0, got.at(pixels[i].x, pixels[i].y));
        const Element& e = els[i];
        ASSERT_LE(std::fabs(have - want[i]), slack)
            << name(c) << " at (" << pixels[i].x << ", " << pixels[i].y << "): x1 " << e.x1 << " a1 " << e.a1
            << " x2 " << e.x2 << " a2 " << e.a2 << " gives " << have << ", per pixel " << want[i];
    }
}

// ---------------------------------------------------------------------------
// The independent model, in double precision.

// A blend function of unit-scale backdrop and source colours.
using BlendFunction = std::function<double(double cb, double cs)>;

inline double unitOf(int type, double raw)
{
    return raw / fullOf(type);
}

inline double complementRaw(int type, double raw)
{
    return fullOf(type) - raw;
}

// A unit value stored into an integer type: rounded half up, saturated; a
// float result kept in 0..1. nearTie is set where the scaled value lies so
// close to a half that single-precision steps may round it either way.
inline double storeModel(int type, double r, bool* nearTie = nullptr)
{
    if (std::isnan(r))
        return 0.0;
    if (type == -3)
        return float(std::clamp(r, 0.0, 1.0));
    const double scaled = r * fullOf(type) + 0.5;
    if (nearTie) {
        const double frac = scaled - std::floor(scaled);
        const double window = 2e-6 * fullOf(type);
        *nearTie = *nearTie || frac < window || frac > 1.0 - window;
    }
    return std::clamp(std::floor(scaled), 0.0, fullOf(type));
}

// x1 converted from type t1 to t0 (the kept backdrop of a transparent element).
inline double convertModel(int t0, int t1, double raw, bool* nearTie = nullptr)
{
    if (t0 == t1)
        return raw;
    if (t0 == -2 && t1 == -1)
        return raw * 257.0;
    if (t0 == -1 && t1 == -2)
        return std::floor(raw * 255.0 / 65535.0 + 0.5);
    if (t0 == -3)
        return raw / fullOf(t1);
    return storeModel(t0, raw, nearTie);
}

struct Setting {
    double opacity;
    bool inverted;
};

// The separable compositing rule: with a2' = a2 o and A = a1 + a2' - a1 a2',
// A = 0 keeps x1; else (c1 a1 (1 - a2') + c2 a2' (1 - a1) + a1 a2' B(c1, c2)) / A,
// at most 1, stored; inverted, the colours are complemented before and the
// result after.
inline double separableModel(const Codes& c, const Element& e, const Setting& s, const BlendFunction& blend,
                             bool* nearTie = nullptr)
{
    const double a1 = unitOf(c.t1, e.a1);
    const double a2 = unitOf(c.t4, e.a2) * s.opacity;
    const double a = a1 + a2 - a1 * a2;
    if (a == 0.0) {
        if (!s.inverted)
            return convertModel(c.t0, c.t1, e.x1, nearTie);
        return complementRaw(c.t0, convertModel(c.t0, c.t1, complementRaw(c.t1, e.x1), nearTie));
    }
    double c1 = unitOf(c.t1, e.x1), c2 = unitOf(c.t3, e.x2);
    if (s.inverted) {
        c1 = unitOf(c.t1, complementRaw(c.t1, e.x1));
        c2 = unitOf(c.t3, complementRaw(c.t3, e.x2));
    }
    const double n = c1 * a1 * (1.0 - a2) + c2 * a2 * (1.0 - a1) + a1 * a2 * blend(c1, c2);
    const double r = std::min(n / a, 1.0);
    const double stored = storeModel(c.t0, r, nearTie);
    return s.inverted ? complementRaw(c.t0, stored) : stored;
}

// Whether a result is the model's: an integer result exactly, or one unit
// away where the model lies next to a half (nearTie); a float result within a
// few single-precision steps.
inline bool closeToModel(int t0, double actual, double expected, bool nearTie = false)
{
    if (t0 == -3)
        return std::fabs(actual - expected) <= 4e-6;
    return actual == expected || (nearTie && std::fabs(actual - expected) <= 1.0);
}

// Random in-range elements for one instance; some alphas exactly 0 or full.
inline std::vector<Element> randomElements(const Codes& c, int count, std::mt19937& rng)
{
    std::vector<Element> out(static_cast<size_t>(count));
    for (auto& e : out) {
        e.x1 = randomRaw(c.t1, rng);
        e.x2 = randomRaw(c.t3, rng);
        e.a1 = randomRaw(c.t1, rng);
        e.a2 = randomRaw(c.t4, rng);
        switch (rng() % 8) {
        case 0:
            e.a1 = 0.0;
            break;
        case 1:
            e.a2 = 0.0;
            break;
        case 2:
            e.a1 = fullOf(c.t1);
            e.a2 = fullOf(c.t4);
            break;
        case 3:
            e.a1 = 0.0;
            e.a2 = 0.0;
            break;
        default:
            break;
        }
    }
    return out;
}

// Every instance of a family (created by `create` from the five codes) over
// random elements, plain and inverted, at opacity 1 and below: `visit`
// checks one result, reports a failure and returns false to stop.
template <class Visit>
void forEachFamilyResult(const Factory& create, const Inverter& setInverted, int perInstance, Visit visit)
{
    std::mt19937 rng(20261217);
    const Setting settings[] = {{1.0, false}, {1.0, true}, {0.375, false}, {0.8125, true}};
    for (const Codes& c : allCodes()) {
        const std::vector<Element> els = randomElements(c, perInstance / Pelor::Test::sweepStride(8), rng);
        for (const Setting& s : settings) {
            BaseDataProcessing::ptr_t op = create(c.t0, c.t1, c.t1, c.t3, c.t4);
            ASSERT_TRUE(op) << name(c);
            op->setOpacity(float(s.opacity));
            setInverted(*op, s.inverted);
            const std::vector<double> got = processAll(*op, c, els);
            for (size_t i = 0; i < els.size(); ++i)
                if (!visit(c, els[i], s, got[i]))
                    return;
        }
    }
}

// The instance, setting and element of a result, for failure messages.
inline std::string describe(const Codes& c, const Setting& s, const Element& e, double got)
{
    std::ostringstream text;
    text << name(c) << " opacity " << s.opacity << (s.inverted ? " inverted" : "") << ": x1 " << e.x1 << " a1 "
         << e.a1 << " x2 " << e.x2 << " a2 " << e.a2 << " gives " << got;
    return text.str();
}

// Every instance of a family against the model over random elements.
// Integer results may differ from the model by one unit only next to a half.
inline void expectFamilyMatchesModel(const Factory& create, const Inverter& setInverted, const BlendFunction& blend,
                                     int perInstance = 2000)
{
    forEachFamilyResult(create, setInverted, perInstance,
                        [&](const Codes& c, const Element& e, const Setting& s, double got) {
                            bool nearTie = false;
                            const double want = separableModel(c, e, s, blend, &nearTie);
                            const bool ok = closeToModel(c.t0, got, want, nearTie);
                            EXPECT_TRUE(ok) << describe(c, s, e, got) << ", model " << want;
                            return ok;
                        });
}

// A colour sample as the blend arithmetic reads it: the stored value
// (complemented in its own type when inverted) times the single-precision
// 1/255 or 1/65535, rounded to single precision; a float as stored (1 - v
// when inverted). A model whose blend function divides by a small
// difference of colours takes these fractions, so that the rounding of the
// inputs, which the sample conversion fixes, is not counted as an error of
// the blend.
inline double sampleFraction(int type, double raw, bool inverted)
{
    if (type == -3)
        return inverted ? double(1.0f - float(raw)) : double(float(raw));
    const float v = float(inverted ? complementRaw(type, raw) : raw);
    return double(v * (type == -1 ? 1.0f / 255.0f : 1.0f / 65535.0f));
}

// Whether a family's result for one element is acceptable, given the
// instance, the element, the setting and the result.
using ElementCheck = std::function<bool(const Codes&, const Element&, const Setting&, double got)>;

// Every instance of a family against a per-element check over the random
// elements and settings of expectFamilyMatchesModel: for families whose model
// needs more than a blend function of the unit colours.
inline void expectFamilyPasses(const Factory& create, const Inverter& setInverted, const ElementCheck& check,
                               int perInstance = 2000)
{
    forEachFamilyResult(create, setInverted, perInstance,
                        [&](const Codes& c, const Element& e, const Setting& s, double got) {
                            const bool ok = check(c, e, s, got);
                            EXPECT_TRUE(ok) << describe(c, s, e, got);
                            return ok;
                        });
}

// The 8-bit instance, every pair of colours, over a few alpha pairs, plain,
// inverted and at half opacity: `visit` as for forEachFamilyResult.
template <class Visit>
void forEachEightBitPairResult(const Factory& create, const Inverter& setInverted, Visit visit)
{
    const Codes c{-1, -1, -1, -1};
    const double alphas[][2] = {{255, 255}, {255, 128}, {128, 255}, {77, 201}, {0, 255}, {255, 0}};
    const Setting settings[] = {{1.0, false}, {1.0, true}, {0.5, false}};
    const int stride = Pelor::Test::sweepStride(17);
    for (const Setting& s : settings) {
        BaseDataProcessing::ptr_t op = create(-1, -1, -1, -1, -1);
        op->setOpacity(float(s.opacity));
        setInverted(*op, s.inverted);
        for (const auto& al : alphas) {
            std::vector<Element> els;
            for (int x1 = 0; x1 < 256; ++x1)
                for (int x2 = (x1 % stride); x2 < 256; x2 += stride)
                    els.push_back({double(x1), al[0], double(x2), al[1]});
            const std::vector<double> got = processAll(*op, c, els);
            for (size_t i = 0; i < els.size(); ++i)
                if (!visit(c, els[i], s, got[i]))
                    return;
        }
    }
}

// The exhaustive 8-bit sweep against the model.
inline void expectEightBitPairsMatchModel(const Factory& create, const Inverter& setInverted,
                                          const BlendFunction& blend)
{
    forEachEightBitPairResult(create, setInverted,
                              [&](const Codes& c, const Element& e, const Setting& s, double got) {
                                  bool nearTie = false;
                                  const double want = separableModel(c, e, s, blend, &nearTie);
                                  const bool ok = closeToModel(-1, got, want, nearTie);
                                  EXPECT_TRUE(ok) << describe(c, s, e, got) << ", model " << want;
                                  return ok;
                              });
}

// For blend functions that are steep somewhere (a quotient of the colours):
// the single-precision path reads each unit colour within about 1e-7 of its
// exact value, which moves such a B by far more than a rounding step. The
// model is therefore evaluated with the backdrop colour moved by up to
// +-slack and the source colour scaled by 1 +- slack (inside 0..1), and a
// result is accepted anywhere between the extremes (one unit beyond next to a
// half, as closeToModel). B must be monotonic in each colour.
inline bool withinSteepModel(const Codes& c, const Element& e, const Setting& s, const BlendFunction& blend,
                             double slack, double actual, double* lowOut = nullptr, double* highOut = nullptr)
{
    bool nearTie = false;
    const double exact = separableModel(c, e, s, blend, &nearTie);
    double low = exact, high = exact;
    if (closeToModel(c.t0, actual, exact, nearTie)) {
        if (lowOut)
            *lowOut = low;
        if (highOut)
            *highOut = high;
        return true;
    }
    bool first = true;
    for (const double d1 : {-slack, 0.0, slack}) {
        for (const double d2 : {-slack, 0.0, slack}) {
            const BlendFunction moved = [&](double cb, double cs) {
                return blend(std::clamp(cb + d1, 0.0, 1.0), std::clamp(cs * (1.0 + d2), 0.0, 1.0));
            };
            const double v = separableModel(c, e, s, moved, &nearTie);
            low = first ? v : std::min(low, v);
            high = first ? v : std::max(high, v);
            first = false;
        }
    }
    if (lowOut)
        *lowOut = low;
    if (highOut)
        *highOut = high;
    if (c.t0 == -3)
        return actual >= low - 4e-6 && actual <= high + 4e-6;
    const double unit = nearTie ? 1.0 : 0.0;
    return actual >= low - unit && actual <= high + unit;
}

// expectFamilyMatchesModel for a steep blend function (withinSteepModel).
inline void expectFamilyMatchesSteepModel(const Factory& create, const Inverter& setInverted,
                                          const BlendFunction& blend, double slack, int perInstance = 2000)
{
    forEachFamilyResult(create, setInverted, perInstance,
                        [&](const Codes& c, const Element& e, const Setting& s, double got) {
                            double low, high;
                            const bool ok = withinSteepModel(c, e, s, blend, slack, got, &low, &high);
                            EXPECT_TRUE(ok) << describe(c, s, e, got) << ", model " << low << " .. " << high;
                            return ok;
                        });
}

// expectEightBitPairsMatchModel for a steep blend function.
inline void expectEightBitPairsMatchSteepModel(const Factory& create, const Inverter& setInverted,
                                               const BlendFunction& blend, double slack)
{
    forEachEightBitPairResult(create, setInverted,
                              [&](const Codes& c, const Element& e, const Setting& s, double got) {
                                  double low, high;
                                  const bool ok = withinSteepModel(c, e, s, blend, slack, got, &low, &high);
                                  EXPECT_TRUE(ok) << describe(c, s, e, got) << ", model " << low << " .. " << high;
                                  return ok;
                              });
}

// The classification against the per-pixel result: for uniform inputs (some
// absent), a -1 answer must be the value process computes for every element
// of the part, and a 1 answer (the backdrop) must be what process computes up
// to the last unit (the composite of a transparent source is the backdrop up
// to rounding).
inline void expectClassificationMatchesProcess(const Factory& create, const Inverter& setInverted)
{
    std::mt19937 rng(7);
    for (const Codes& c : allCodes()) {
        for (int round = 0; round < 12; ++round) {
            BaseDataProcessing::ptr_t op = create(c.t0, c.t1, c.t1, c.t3, c.t4);
            const float opacities[] = {1.0f, 0.0f, 0.6f, -0.5f};
            op->setOpacity(opacities[round % 4]);
            setInverted(*op, (round / 4) % 2 == 1);
            Element e{randomRaw(c.t1, rng), randomRaw(c.t1, rng), randomRaw(c.t3, rng), randomRaw(c.t4, rng)};
            if (round % 3 == 0)
                e.a2 = 0.0;
            uint8_t u[4][4];
            putRaw(c.t1, u[0], e.x1);
            putRaw(c.t1, u[1], e.a1);
            putRaw(c.t3, u[2], e.x2);
            putRaw(c.t4, u[3], e.a2);
            const unsigned present = round < 8 ? 15u : unsigned(rng() % 16);
            const void* p[4];
            for (int k = 0; k < 4; ++k)
                p[k] = (present >> k) & 1u ? u[k] : nullptr;
            const int answer = op->classify(p[0], p[1], p[2], p[3]);
            // The per-pixel result over a whole tile of these values, by the
            // scalar loop as the one-element run below; a vector kernel may
            // round an exact half to even instead, one step off.
            Buffers tile(c, 4096, 64), vectorTile(c, 4096, 64);
            for (int i = 0; i < 4096; ++i) {
                tile.set(i, e);
                vectorTile.set(i, e);
            }
            {
                Simd::ScalarOnlyScope scalar;
                tile.run(*op);
            }
            vectorTile.run(*op);
            const double perPixel = tile.result(4095);
            for (int i = 0; i < 4096; i += 511) {
                ASSERT_EQ(tile.result(i), perPixel) << name(c);
                if (c.t0 == -3)
                    ASSERT_EQ(vectorTile.result(i), perPixel) << name(c);
                else
                    ASSERT_LE(std::fabs(vectorTile.result(i) - perPixel), 1.0) << name(c);
            }
            if (answer == -1) {
                EXPECT_EQ(present, 15u) << name(c);
                Buffers one(c, 1, 1);
                one.set(0, e);
                one.run(*op);
                EXPECT_EQ(one.result(0), perPixel) << name(c);
            } else if (answer == 1) {
                const double backdrop = convertModel(c.t0, c.t1, e.x1);
                EXPECT_TRUE(c.t0 == -3 ? closeToModel(c.t0, perPixel, backdrop)
                                       : std::fabs(perPixel - backdrop) <= 1.0)
                    << name(c) << ": classified as the backdrop " << backdrop << ", computed " << perPixel;
            } else {
                EXPECT_EQ(answer, 0) << name(c);
            }
        }
    }
}

// A channel of random samples with a few uniform tiles (zero, full and one
// value), so that the classification takes part.
inline DataChannel channelWithUniformTiles(const ISize& size, int type, std::mt19937& rng)
{
    DataChannel ch(size, type);
    Image img(size.w, size.h, bytesOf(type));
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
            putRaw(type, img.at(x, y), randomRaw(type, rng));
    setData(ch, ch.rect(), img.bytes.data(), img.stride());
    uint8_t zero[4] = {}, value[4], full[4];
    putRaw(type, value, randomRaw(type, rng));
    putRaw(type, full, fullOf(type));
    ch.fillRect(IRect(64, 0, 128, 64), zero);
    ch.fillRect(IRect(0, 64, 64, 128), value);
    ch.fillRect(IRect(128, 64, 192, 128), full);
    return ch;
}

// `runOnce` (one run of a configured operation into the destination it is
// given) from several threads at once, each into its own destination of the
// size and type: every thread's result must be the single-threaded one.
template <class Run>
void expectSameResultOnEveryThread(const ISize& size, int t0, Run runOnce)
{
    DataChannel reference(size, t0);
    runOnce(reference);
    const Image expected = readAll(reference);

    const int threads = 6;
    std::vector<DataChannel> outputs;
    for (int k = 0; k < threads; ++k)
        outputs.emplace_back(size, t0);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            for (int repeat = 0; repeat < 3; ++repeat)
                runOnce(outputs[size_t(k)]);
        });
    for (auto& t : pool)
        t.join();
    for (int k = 0; k < threads; ++k)
        EXPECT_EQ(readAll(outputs[size_t(k)]).bytes, expected.bytes) << "thread " << k;
}

// One configured operation run by several threads at once, each through the
// four-input driver over its own destination.
inline void expectSharedAcrossThreads(BaseDataProcessing& op, int t0, int t1, int t3, int t4)
{
    const ISize size(200, 150);
    std::mt19937 rng(99);
    auto randomChannel = [&](int type) {
        DataChannel ch = channelWithUniformTiles(size, type, rng);
        uint8_t value[4], full[4];
        putRaw(type, value, randomRaw(type, rng));
        putRaw(type, full, fullOf(type));
        ch.fillRect(IRect(64, 64, 128, 128), type == t1 ? full : value);
        return ch;
    };
    const DataChannel x1 = randomChannel(t1), a1 = randomChannel(t1), x2 = randomChannel(t3),
                      a2 = randomChannel(t4);
    expectSameResultOnEveryThread(size, t0, [&](DataChannel& dst) {
        ProcessingTarget target;
        target.channel = &dst;
        target.region = Region(IRect(3, 5, 197, 149));
        runDataProcessing4(&op, target, {&x1, {}}, {&a1, {}}, {&x2, IPoint(7, 3)}, {&a2, IPoint(7, 3)}, nullptr);
    });
}

} // namespace Pelor::DataStorage::Test::BlendTest
