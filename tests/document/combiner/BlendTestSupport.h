#pragma once

// Helpers for the blend-function tests: planes filled from plain sample
// lists, and stand-in operations for the blend families and the
// non-separable composite. The stand-ins are independent double-precision
// models: a family composites by the alphas with the closed form of its blend
// term (the separable blend formulas of the PDF and W3C compositing
// specifications where they define the mode), the composite mixes backdrop,
// source and precomputed blend value by the alphas. They record what the
// blend functions asked of them, so routing shows in the results and in the
// record.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/processing/BaseDataProcessing.h"
#include "document/combiner/BlendOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace Pelor::Document::Test {

using DataStorage::ChannelSet;
using DataStorage::DataChannel;
using DataStorage::PixelPlane;

inline double fullOf(int type)
{
    return type == -1 ? 255.0 : type == -2 ? 65535.0 : 1.0;
}

// Raw samples (in the type's own units) of a whole channel, row by row.
inline std::vector<double> samplesOf(const DataChannel& channel)
{
    const int w = channel.width();
    const int h = channel.height();
    const int es = channel.elementSize();
    std::vector<uint8_t> bytes(size_t(w) * h * es);
    DataStorage::getData(channel, channel.rect(), bytes.data(), unsigned(w * es));
    std::vector<double> out(size_t(w) * h);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = bytes.data() + i * es;
        switch (channel.elementType()) {
        case -1:
            out[i] = *p;
            break;
        case -2: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            out[i] = v;
            break;
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            out[i] = v;
            break;
        }
        }
    }
    return out;
}

inline void setSamples(DataChannel& channel, const std::vector<double>& raw)
{
    const int w = channel.width();
    const int h = channel.height();
    const int es = channel.elementSize();
    std::vector<uint8_t> bytes(size_t(w) * h * es);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        uint8_t* p = bytes.data() + i * es;
        switch (channel.elementType()) {
        case -1:
            *p = uint8_t(raw[i]);
            break;
        case -2: {
            const uint16_t v = uint16_t(raw[i]);
            std::memcpy(p, &v, 2);
            break;
        }
        default: {
            const float v = float(raw[i]);
            std::memcpy(p, &v, 4);
            break;
        }
        }
    }
    DataStorage::setData(channel, channel.rect(), bytes.data(), unsigned(w * es));
}

inline void setSamples(PixelPlane& plane, int id, const std::vector<double>& raw)
{
    setSamples(*plane.channelForWrite(id), raw);
}

inline std::vector<double> samplesOf(const PixelPlane& plane, int id)
{
    return samplesOf(*plane.channel(id));
}

// A plane of the channels and type with random samples in the type's range;
// one sample in eight is 0 and one in eight full, so every channel (alpha
// included) has transparent and opaque pixels.
inline PixelPlane randomPlane(ChannelSet set, int type, const ISize& size, uint32_t seed)
{
    PixelPlane plane(set, type, size);
    std::mt19937 rng(seed);
    for (int id = 1; id <= 13; ++id) {
        if (!set.contains(id))
            continue;
        std::vector<double> raw(size_t(size.w) * size.h);
        for (double& v : raw) {
            const uint32_t pick = rng() % 8;
            double u = (rng() % 100001) / 100000.0;
            if (pick == 0)
                u = 0.0;
            else if (pick == 1)
                u = 1.0;
            v = type == -3 ? u : std::floor(u * fullOf(type));
        }
        setSamples(plane, id, raw);
    }
    return plane;
}

// One raw sample as the unit fraction the operations compute with.
inline double unitOf(int type, double raw)
{
    return raw / fullOf(type);
}

// A unit value stored in a type: integers by + 0.5 and truncation,
// saturated; NaN as 0.
inline double storeAs(int type, double v)
{
    if (type == -3)
        return double(float(v));
    if (!(v > 0.0))
        return 0.0;
    const double t = v * fullOf(type) + 0.5;
    return std::min(std::floor(t), fullOf(type));
}

// The separable blend terms B(backdrop, source) on 0..1.
inline double separableTerm(BlendFamily family, double cb, double cs)
{
    auto hardLight = [](double b, double s) {
        return s <= 0.5 ? b * 2.0 * s : b + (2.0 * s - 1.0) - b * (2.0 * s - 1.0);
    };
    switch (family) {
    case BlendFamily::Blend:
        return cs;
    case BlendFamily::Multiply:
        return cb * cs;
    case BlendFamily::Screen:
        return cb + cs - cb * cs;
    case BlendFamily::Overlay:
        return hardLight(cs, cb);
    case BlendFamily::Darken:
        return std::min(cb, cs);
    case BlendFamily::Lighten:
        return std::max(cb, cs);
    case BlendFamily::ColorDodge:
        if (cb == 0.0)
            return 0.0;
        return cs >= 1.0 ? 1.0 : std::min(1.0, cb / (1.0 - cs));
    case BlendFamily::ColorBurn:
        if (cb == 1.0)
            return 1.0;
        return cs <= 0.0 ? 0.0 : 1.0 - std::min(1.0, (1.0 - cb) / cs);
    case BlendFamily::HardLight:
        return hardLight(cb, cs);
    case BlendFamily::SoftLight: {
        if (cs <= 0.5)
            return cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb);
        const double d = cb <= 0.25 ? ((16.0 * cb - 12.0) * cb + 4.0) * cb : std::sqrt(cb);
        return cb + (2.0 * cs - 1.0) * (d - cb);
    }
    case BlendFamily::Difference:
        return std::abs(cb - cs);
    case BlendFamily::Exclusion:
        return cb + cs - 2.0 * cb * cs;
    // Modes the two specifications do not define: their common textbook
    // forms, enough to tell the families apart in routing tests.
    case BlendFamily::LinearBurn:
        return std::max(0.0, cb + cs - 1.0);
    case BlendFamily::Plus:
        return std::min(1.0, cb + cs);
    case BlendFamily::PlusAb:
        return std::clamp(cb + cs - 0.5, 0.0, 1.0);
    case BlendFamily::LinearLight:
        return std::clamp(cb + 2.0 * cs - 1.0, 0.0, 1.0);
    case BlendFamily::VividLight:
        return cs <= 0.5 ? (cs <= 0.0 ? 0.0 : std::max(0.0, 1.0 - (1.0 - cb) / (2.0 * cs)))
                         : (cs >= 1.0 ? 1.0 : std::min(1.0, cb / (2.0 * (1.0 - cs))));
    case BlendFamily::PinLight:
        return cs <= 0.5 ? std::min(cb, 2.0 * cs) : std::max(cb, 2.0 * cs - 1.0);
    case BlendFamily::HardMix:
        return cb + cs >= 1.0 ? 1.0 : 0.0;
    case BlendFamily::Subtract:
        return std::max(0.0, cb - cs);
    case BlendFamily::Divide:
        return cs <= 0.0 ? (cb <= 0.0 ? 0.0 : 1.0) : std::min(1.0, cb / cs);
    case BlendFamily::None:
        break;
    }
    return cb;
}

// Compositing by the alphas: a2' = a2 o, a = a1 + a2' - a1 a2'; x1 where a
// is 0, else (x2 a2' (1 - a1) + x1 a1 (1 - a2') + B a1 a2') / a, capped at 1.
inline double compositeUnit(double x1, double a1, double x2, double a2, double opacity, double term)
{
    const double o = opacity > 0.0 ? std::min(opacity, 1.0) : 0.0;
    const double a2o = a2 * o;
    const double a = a1 + a2o - a1 * a2o;
    if (a == 0.0)
        return x1;
    const double v = (x2 * a2o * (1.0 - a1) + x1 * a1 * (1.0 - a2o) + term * a1 * a2o) / a;
    return std::min(v, 1.0);
}

// What the stand-ins were asked for, in order.
struct OperationRecord {
    BlendFamily family = BlendFamily::None; // None: the composite
    bool inverted = false;
    float opacity = 0.0f;
    int types[6] = {};
};

class OperationLog {
public:
    void add(const OperationRecord& r)
    {
        std::lock_guard lock(mutex_);
        records_.push_back(r);
    }
    std::vector<OperationRecord> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(records_, {});
    }

private:
    std::mutex mutex_;
    std::vector<OperationRecord> records_;
};

OperationLog& operationLog();

// Raw sample of a type at a tile-data pointer.
inline double readRaw(int type, const void* p, int i)
{
    switch (type) {
    case -1:
        return static_cast<const uint8_t*>(p)[i];
    case -2:
        return static_cast<const uint16_t*>(p)[i];
    default:
        return static_cast<const float*>(p)[i];
    }
}

inline void writeRaw(int type, void* p, int i, double v)
{
    switch (type) {
    case -1:
        static_cast<uint8_t*>(p)[i] = uint8_t(v);
        break;
    case -2:
        static_cast<uint16_t*>(p)[i] = uint16_t(v);
        break;
    default:
        static_cast<float*>(p)[i] = float(v);
        break;
    }
}

// A family operation (four inputs) or the composite (five inputs).
class StandInOperation : public DataStorage::BaseDataProcessing {
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    StandInOperation(BlendFamily family, const int* types, int count) : family_(family)
    {
        std::copy(types, types + count, types_);
        opacity_ = 1.0f;
    }

    // Leaves its final state in operationLog().
    ~StandInOperation() override
    {
        OperationRecord r;
        r.family = family_;
        r.inverted = inverted;
        r.opacity = opacity_;
        std::copy(types_, types_ + 6, r.types);
        operationLog().add(r);
    }

    void setOpacity(float o) override { opacity_ = o; }
    int argType(unsigned index) const override { return index < 6 ? types_[index] : 0; }
    // Never shortcut: every part is computed per sample.
    int classify(const void*, const void*, const void*, const void*) override { return 0; }
    int classify(const void*, const void*, const void*, const void*, const void*) override { return 0; }

    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const int size[2],
                 int) override
    {
        run(dst, x1, a1, x2, a2, nullptr, size);
    }
    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const void* x3,
                 const int size[2], int) override
    {
        run(dst, x1, a1, x2, a2, x3, size);
    }

    bool inverted = false;

private:
    void run(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const void* x3,
             const int size[2])
    {
        for (int y = 0; y < size[1]; ++y) {
            for (int x = 0; x < size[0]; ++x) {
                const int i = y * 64 + x;
                double b = unitOf(types_[1], readRaw(types_[1], x1, i));
                double s = unitOf(types_[3], readRaw(types_[3], x2, i));
                const double ab = unitOf(types_[2], readRaw(types_[2], a1, i));
                const double as = unitOf(types_[4], readRaw(types_[4], a2, i));
                if (inverted) {
                    b = 1.0 - b;
                    s = 1.0 - s;
                }
                const double term = x3 ? readRaw(-3, x3, i) : separableTerm(family_, b, s);
                double v = compositeUnit(b, ab, s, as, opacity_, term);
                if (inverted)
                    v = 1.0 - v;
                writeRaw(types_[0], dst, i, storeAs(types_[0], v));
            }
        }
    }

    BlendFamily family_;
    int types_[6] = {};
};

// The stand-in operation table.
const BlendOperations& standInOperations();

} // namespace Pelor::Document::Test
