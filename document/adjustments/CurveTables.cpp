/*
 * Turns tone curves into lookup tables and tells whether existing tables still fit a set of
 * curves. BuildCurvesLUTs walks the channel map in ascending order, has CurvesLUT::Build fill a
 * table for each non-identity curve, and folds the composite (id 0) into the later ones, so one
 * lookup per sample gives both effects. Build cleans the control points, fits them with
 * BuildNaturalSpline and samples the cubics, or takes over or resamples a free-hand curve. Each
 * table keeps a copy of its own curve, which CurvesLUTsMatch compares so that callers can reuse a
 * set.
 */
#include "document/adjustments/CurveTables.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

namespace {

bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

float clamp01(float v)
{
    // The negated test also sends NaN to 0; with v <= 0 it would fall through and come out as 1.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

} // namespace

bool CurveSpline::IsIdentity() const
{
    if (!SplineMode)
        return Samples.empty();
    if (Points.size() < 2)
        return true;
    return Points.size() == 2 && near(Points[0].X, 0.0f) && near(Points[0].Y, 0.0f) && near(Points[1].X, 1.0f) &&
           near(Points[1].Y, 1.0f);
}

void BuildNaturalSpline(const std::vector<CurveSpline::Point>& points, std::vector<SplineKnot>& knots)
{
    if (points.empty())
        throw std::length_error("BuildNaturalSpline: no points");
    const size_t n = points.size();
    // Fresh knots hold c = 0, already the natural condition for both ends; the elimination below
    // writes the inner ones.
    knots.assign(n, SplineKnot());
    for (size_t i = 0; i < n; ++i) {
        knots[i].x = points[i].X;
        knots[i].a = points[i].Y;
    }
    if (n < 2)
        return;
    // The interior second derivatives solve the tridiagonal system
    // h(i) c(i-1) + 2 (h(i) + h(i+1)) c(i) + h(i+1) c(i+1) = 6 (slope(i+1) - slope(i))
    // with c = 0 at both ends: forward elimination, then back substitution.
    std::vector<float> h(n), diag(n), rhs(n);
    // These widths are divisors further down, so two points with equal X would divide by zero.
    for (size_t i = 1; i < n; ++i)
        h[i] = points[i].X - points[i - 1].X;
    for (size_t i = 1; i + 1 < n; ++i) {
        diag[i] = 2.0f * (h[i] + h[i + 1]);
        rhs[i] = 6.0f * ((points[i + 1].Y - points[i].Y) / h[i + 1] - (points[i].Y - points[i - 1].Y) / h[i]);
    }
    for (size_t i = 2; i + 1 < n; ++i) {
        const float m = h[i] / diag[i - 1];
        diag[i] -= m * h[i];
        rhs[i] -= m * rhs[i - 1];
    }
    // With two points i starts at 0 and the loop is skipped, leaving c = d = 0, a straight line.
    // Otherwise it ends at 0, before the unsigned index could wrap.
    for (size_t i = n - 2; i >= 1; --i) {
        const float next = i + 2 < n ? knots[i + 1].c : 0.0f;
        knots[i].c = (rhs[i] - h[i + 1] * next) / diag[i];
    }
    for (size_t i = 1; i < n; ++i) {
        SplineKnot& k = knots[i];
        const float cPrev = knots[i - 1].c;
        k.d = (k.c - cPrev) / h[i];
        // For (0, 0), (0.5, 0.75), (1, 1) the middle knot gets c = -6 / 2 = -3, d = -6 and b =
        // -0.5 + 1.5 = 1.
        k.b = h[i] * (2.0f * k.c + cPrev) / 6.0f + (points[i].Y - points[i - 1].Y) / h[i];
    }
}

std::vector<CurveSpline::Point> SanitizedCurvePoints(const std::vector<CurveSpline::Point>& points)
{
    std::vector<CurveSpline::Point> out;
    out.reserve(points.size());
    for (const CurveSpline::Point& p : points) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            continue;
        const CurveSpline::Point q{clamp01(p.X), clamp01(p.Y)};
        // The comparison uses clamped values and the last point kept: X of 0.2, 0.5, 0.4, 0.6
        // loses 0.4, and of 1.2 and 1.5, both clamped to 1, the first stays.
        if (!out.empty() && !(q.X > out.back().X))
            continue;
        out.push_back(q);
    }
    return out;
}

bool CurveSplinesEqual(int idA, const CurveSpline& a, int idB, const CurveSpline& b)
{
    if (idA != idB || a.SplineMode != b.SplineMode || a.Points.size() != b.Points.size() ||
        a.Samples.size() != b.Samples.size())
        return false;
    for (size_t i = 0; i < a.Points.size(); ++i)
        if (!near(a.Points[i].X, b.Points[i].X) || !near(a.Points[i].Y, b.Points[i].Y))
            return false;
    for (size_t i = 0; i < a.Samples.size(); ++i)
        if (!near(a.Samples[i], b.Samples[i]))
            return false;
    return true;
}

bool ChannelCurvesEqual(const ChannelCurves& a, const ChannelCurves& b)
{
    if (a.size() != b.size())
        return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
        if (!CurveSplinesEqual(ia->first, ia->second, ib->first, ib->second))
            return false;
    return true;
}

} // namespace Pelor::Document

namespace Pelor::DataStorage {

namespace {

// S is the stored value for 1.0, L the largest spline table a caller may request, D the size used
// for requests outside 1..L.
template <class T>
struct Scale;
template <>
struct Scale<uint8_t> {
    static constexpr float S = 255.0f;
    static constexpr int L = 256, D = 256;
};
template <>
struct Scale<uint16_t> {
    static constexpr float S = 65535.0f;
    static constexpr int L = 16384, D = 4096;
};
template <>
struct Scale<float> {
    static constexpr float S = 1.0f;
    static constexpr int L = 16384, D = 4096;
};

// A curve value in 0..1 as a table entry.
template <class T>
T entryOf(float v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return T(int(Document::clamp01(v) * Scale<T>::S + 0.5f));
}

} // namespace

// Free-hand tables longer than this would overflow the integer lookups.
static constexpr int kMaxTableSize = 65536;

template <class T>
void CurvesLUT<T>::Build(int size)
{
    table_.clear();
    if (curve_.IsIdentity())
        return;
    if (curve_.SplineMode) {
        const std::vector<Document::CurveSpline::Point> pts = Document::SanitizedCurvePoints(curve_.Points);
        // Cleaning can leave fewer than two points of a curve that is not an identity, so callers
        // test isEmpty() as well.
        if (pts.size() < 2)
            return;
        const int n = size >= 1 && size <= Scale<T>::L ? size : Scale<T>::D;
        const float m = float(n - 1);
        table_.resize(size_t(n));
        // Positions truncate: with 256 entries, X = 0.25 gives int(63.75) = 63.
        const auto index = [&](float x) { return std::clamp(int(x * m), 0, n); };
        const int p0 = index(pts.front().X);
        const int pn = index(pts.back().X);
        for (int i = 0; i < p0; ++i)
            table_[size_t(i)] = entryOf<T>(pts.front().Y);
        for (int i = pn; i < n; ++i)
            table_[size_t(i)] = entryOf<T>(pts.back().Y);
        if (pts.size() == 2) {
            // Two points closer than one entry can share an index; the flat parts then already
            // fill the table and the slope would divide by zero.
            if (pn > p0) {
                const float k = (pts.back().Y - pts.front().Y) / float(pn - p0);
                for (int i = p0; i < pn; ++i)
                    table_[size_t(i)] = entryOf<T>(pts.front().Y + float(i - p0) * k);
            }
            return;
        }
        std::vector<Document::SplineKnot> knots;
        Document::BuildNaturalSpline(pts, knots);
        // Segment j takes its cubic from knot j + 1, its right end, so t is zero or negative. The
        // segments stop before pn, which the flat tail has filled.
        for (size_t j = 0; j + 1 < pts.size(); ++j) {
            const Document::SplineKnot& k = knots[j + 1];
            const int end = index(pts[j + 1].X);
            for (int i = index(pts[j].X); i < end; ++i) {
                const float t = float(i) / m - k.x;
                const float v = ((k.d / 6.0f * t + k.c * 0.5f) * t + k.b) * t + k.a;
                // A cubic can overshoot its control points, so its value may leave 0..1.
                table_[size_t(i)] = entryOf<T>(Document::clamp01(v));
            }
        }
        return;
    }
    const std::vector<float>& s = curve_.Samples;
    const int count = int(std::min<size_t>(s.size(), size_t(kMaxTableSize)));
    if (size < 1) {
        table_.resize(size_t(count));
        for (int k = 0; k < count; ++k)
            table_[size_t(k)] = entryOf<T>(Document::clamp01(s[size_t(k)]));
        return;
    }
    const int n = std::min(size, kMaxTableSize);
    table_.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Maps the first and last entries onto the first and last samples: with 3 samples and 5
        // entries, entry 1 gives 0.25 * 2 = 0.5, halfway between samples 0 and 1.
        const float g = n > 1 ? float(i) / float(n - 1) * float(count - 1) : 0.0f;
        const int h = std::clamp(int(g), 0, count - 1);
        // Every interval interpolates, the first one too.
        float v = s[size_t(h)];
        if (h < count - 1)
            v = (1.0f - (g - float(h))) * s[size_t(h)] + (g - float(h)) * s[size_t(h + 1)];
        table_[size_t(i)] = entryOf<T>(Document::clamp01(v));
    }
}

template class CurvesLUT<uint8_t>;
template class CurvesLUT<uint16_t>;
template class CurvesLUT<float>;

} // namespace Pelor::DataStorage

namespace Pelor::Document {

template <class T>
void BuildCurvesLUTs(CurveTableSet& tables, const ChannelCurves& curves, int size)
{
    tables.clear();
    DataStorage::CurvesLUT_Base::ptr_t composite;
    const DataStorage::CurvesLUT<T>* compositeTable = nullptr;
    for (const auto& [id, curve] : curves) {
        if (curve.IsIdentity()) {
            if (id != 0 && composite)
                tables[id] = composite;
            continue;
        }
        auto* lut = new DataStorage::CurvesLUT<T>(curve);
        DataStorage::CurvesLUT_Base::ptr_t held(lut);
        lut->Build(size);
        if (id == 0) {
            // An empty composite would break the lookups below, which need at least one entry.
            if (lut->isEmpty())
                continue;
            composite = held;
            compositeTable = lut;
        } else if (compositeTable && !lut->isEmpty()) {
            // Rewrites the entries in place; curve() still returns the channel's own curve, which
            // CurvesLUTsMatch relies on.
            for (T& e : lut->tableForWrite())
                e = DataStorage::LookupCurve(compositeTable->table(), e);
        }
        tables[id] = held;
    }
}

bool CurvesLUTsMatch(const CurveTableSet& tables, const ChannelCurves& curves)
{
    if (tables.size() != curves.size())
        return false;
    const DataStorage::CurvesLUT_Base* composite = nullptr;
    for (const auto& [id, curve] : curves) {
        const auto it = tables.find(id);
        if (it == tables.end() || !it->second)
            return false;
        if (id == 0)
            composite = it->second.get();
        // A shared table carries the composite's curve, so comparing it with the identity would
        // fail; the same pointer is the proof here.
        if (id != 0 && curve.IsIdentity() && it->second.get() == composite)
            continue;
        if (!CurveSplinesEqual(id, it->second->curve(), id, curve))
            return false;
    }
    return true;
}

template void BuildCurvesLUTs<uint8_t>(CurveTableSet&, const ChannelCurves&, int);
template void BuildCurvesLUTs<uint16_t>(CurveTableSet&, const ChannelCurves&, int);
template void BuildCurvesLUTs<float>(CurveTableSet&, const ChannelCurves&, int);

} // namespace Pelor::Document
