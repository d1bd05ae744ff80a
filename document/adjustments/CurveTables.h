#pragma once

// Tone curves and their lookup tables, shared by the curves adjustment, the
// levels adjustment (its table lookups and composition), the curve editor,
// the effect contours and the 3D lookup-table editor.
//
// A curve is either the natural cubic spline through control points (spline
// mode) or a free-hand curve given as evenly spaced samples. A table of an
// integer sample type holds rounded samples of the full scale (255, 65535); a
// float table holds the curve's values unrounded. An identity curve has an
// empty table and is never looked up.
//
// Lookups read only entries 0..N-1 for every input: float samples are clamped
// to 0..1 first (NaN as 0), the integer forms compute in 64 bits.

#include "datastorage/core/RefCounted.h"

#include <QString>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

namespace Pelor::Document {

// One tone curve. X strictly increases and X, Y lie within 0..1 in every
// curve the readers and the editor produce.
struct CurveSpline {
    struct Point {
        float X = 0.0f;
        float Y = 0.0f;
        friend bool operator==(const Point& a, const Point& b) { return a.X == b.X && a.Y == b.Y; }
    };

    bool SplineMode = true;
    std::vector<Point> Points;
    // Free-hand curve: sample k is the output for the input k / (count - 1).
    std::vector<float> Samples;

    // Spline mode with fewer than two points or with exactly (0, 0) and
    // (1, 1) (each coordinate within 1e-6); free-hand mode without samples.
    bool IsIdentity() const;
};

// Channel id (0 the composite, 1..12 the colour channels) to its curve.
using ChannelCurves = std::map<int, CurveSpline>;

// The most points or samples a stored curve keeps.
inline constexpr int kMaxCurveEntries = 16384;

// One knot of a natural cubic spline: on [x(i-1), x(i)] the curve is
// a + b t + c t^2 / 2 + d t^3 / 6 with t = x - x(i), knot i being the right
// end. Natural ends: c = 0 at the first and the last knot; b and d of the
// first knot are 0.
struct SplineKnot {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
    float x = 0.0f;
};

// The knots of the natural cubic spline through points sorted by strictly
// increasing x, in single precision. An empty list throws std::length_error.
void BuildNaturalSpline(const std::vector<CurveSpline::Point>& points, std::vector<SplineKnot>& knots);

// The points a table or a raster may use: finite, clamped to 0..1, each x
// greater than the one before (later points at or left of an earlier x are
// dropped).
std::vector<CurveSpline::Point> SanitizedCurvePoints(const std::vector<CurveSpline::Point>& points);

// Whether two (channel id, curve) pairs are equal: same id and mode, the same
// number of points and samples, each coordinate and sample within 1e-6.
bool CurveSplinesEqual(int idA, const CurveSpline& a, int idB, const CurveSpline& b);
// The same for two channel maps taken pairwise in ascending order.
bool ChannelCurvesEqual(const ChannelCurves& a, const ChannelCurves& b);

} // namespace Pelor::Document

namespace Pelor::DataStorage {

// A table of some sample type with the curve it was built from.
class CurvesLUT_Base : public RefCounted<MultiThreadedLocks> {
public:
    using ptr_t = SharedPtr<CurvesLUT_Base>;

    explicit CurvesLUT_Base(const Document::CurveSpline& curve) : curve_(curve) {}
    ~CurvesLUT_Base() override = default;

    const Document::CurveSpline& curve() const { return curve_; }

protected:
    Document::CurveSpline curve_;
};

template <class T>
class CurvesLUT : public CurvesLUT_Base {
public:
    explicit CurvesLUT(const Document::CurveSpline& curve) : CurvesLUT_Base(curve) {}

    // Fills the table from the curve. Spline mode: size entries when size is
    // 1..L (256 for 8 bits, 16384 otherwise), else the default (256, 4096).
    // Free-hand: size 0 or less keeps the curve's own samples; otherwise size
    // entries resampled linearly (at most 65536).
    void Build(int size);

    const std::vector<T>& table() const { return table_; }
    std::vector<T>& tableForWrite() { return table_; }
    bool isEmpty() const { return table_.empty(); }

private:
    std::vector<T> table_;
};

// The lookup of samples in one non-empty table, with what depends only on
// the table's length worked out once.
template <class T>
class CurveLookup;

template <>
class CurveLookup<uint8_t> {
public:
    explicit CurveLookup(const std::vector<uint8_t>& t) : t_(t.data()), n_(t.size()) {}
    bool direct() const { return n_ == 256; }
    uint8_t operator()(uint8_t v) const
    {
        if (n_ == 256)
            return t_[v];
        const uint64_t b = uint64_t(v) * (256 * n_ - 256) / 255;
        const uint64_t idx = b >> 8, f = b & 255;
        if (f == 0)
            return t_[idx];
        return uint8_t((uint64_t(t_[idx]) * (256 - f) + uint64_t(t_[idx + 1]) * f) >> 8);
    }
    const uint8_t* data() const { return t_; }

private:
    const uint8_t* t_;
    uint64_t n_;
};

template <>
class CurveLookup<uint16_t> {
public:
    explicit CurveLookup(const std::vector<uint16_t>& t)
        : t_(t.data()), a_(65536 / t.size()), span_((t.size() - 1) * a_)
    {
    }
    uint16_t operator()(uint16_t v) const
    {
        if (a_ == 1)
            return t_[v];
        const uint32_t c = uint32_t(uint64_t(v) * span_ / 65535);
        const uint32_t idx = c / a_, r = c % a_;
        if (r == 0)
            return t_[idx];
        return uint16_t(((a_ - r) * uint64_t(t_[idx]) + r * uint64_t(t_[idx + 1])) / a_);
    }

private:
    const uint16_t* t_;
    uint32_t a_;
    uint64_t span_;
};

template <>
class CurveLookup<float> {
public:
    explicit CurveLookup(const std::vector<float>& t) : t_(t.data()), n_(t.size()), last_(float(t.size() - 1)) {}
    // Samples below 0, NaN among them, take the first entry; above 1 the last.
    float operator()(float v) const
    {
        if (!(v > 0.0f))
            v = 0.0f;
        else if (v > 1.0f)
            v = 1.0f;
        const float g = v * last_;
        const size_t idx = size_t(g);
        if (idx + 1 < n_) {
            const float f = g - float(idx);
            return (1.0f - f) * t_[idx] + f * t_[idx + 1];
        }
        return t_[n_ - 1];
    }

private:
    const float* t_;
    size_t n_;
    float last_;
};

// The lookup of one sample in a non-empty table.
inline uint8_t LookupCurve(const std::vector<uint8_t>& t, uint8_t v)
{
    return CurveLookup<uint8_t>(t)(v);
}
inline uint16_t LookupCurve(const std::vector<uint16_t>& t, uint16_t v)
{
    return CurveLookup<uint16_t>(t)(v);
}
inline float LookupCurve(const std::vector<float>& t, float v)
{
    return CurveLookup<float>(t)(v);
}

} // namespace Pelor::DataStorage

namespace Pelor::Document {

// A table set: channel id to a table, all of one sample type; an identity
// channel under a composite shares the composite's table.
using CurveTableSet = std::map<int, DataStorage::CurvesLUT_Base::ptr_t>;

// Rebuilds a table set from a curves map in ascending channel order: the
// composite (key 0) first; every later non-identity table composed with it
// (the composite acts after the channel's own curve).
template <class T>
void BuildCurvesLUTs(CurveTableSet& tables, const ChannelCurves& curves, int size);

// Whether the table set was built from exactly these curves.
bool CurvesLUTsMatch(const CurveTableSet& tables, const ChannelCurves& curves);

// The table of an id as the sample type's table, or null when the set holds
// none or one of another type.
template <class T>
const DataStorage::CurvesLUT<T>* TableOf(const CurveTableSet& tables, int id)
{
    auto it = tables.find(id);
    return it == tables.end() ? nullptr : dynamic_cast<const DataStorage::CurvesLUT<T>*>(it->second.get());
}

extern template void BuildCurvesLUTs<uint8_t>(CurveTableSet&, const ChannelCurves&, int);
extern template void BuildCurvesLUTs<uint16_t>(CurveTableSet&, const ChannelCurves&, int);
extern template void BuildCurvesLUTs<float>(CurveTableSet&, const ChannelCurves&, int);

} // namespace Pelor::Document

namespace Pelor::DataStorage {
extern template class CurvesLUT<uint8_t>;
extern template class CurvesLUT<uint16_t>;
extern template class CurvesLUT<float>;
} // namespace Pelor::DataStorage
