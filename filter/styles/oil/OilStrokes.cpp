// Random strokes along the direction field: positions, bristle profiles,
// parabolic half strokes with a colour stop, intermediate pictures.

#include "filter/styles/oil/OilStrokes.h"

#include "cmm/core/Numeric.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/oil/OilColourDistance.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/window/BaseCallback.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

using Pelor::MatrixDynamic;
using Pelor::CMM::RoundToInt32;
using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Oil {

namespace {

constexpr float kBristleStep = 0.4f;
constexpr int kDisplayEvery = 512;
constexpr qint64 kDisplayInterval = 1000; // ms

// A position rounded to the nearest pixel, halves away from zero; the
// fraction v - trunc(v) is exact in single precision, so this equals the
// rounding of the exact value. Values beyond 1e9 (or not a number) take the
// saturating conversion.
inline int roundPosition(float v)
{
    if (!(std::abs(v) < 1e9f))
        return RoundToInt32(v);
    const int r = int(v);
    const float f = v - float(r);
    return r + int(f >= 0.5f) - int(f <= -0.5f);
}

} // namespace

PaintedMask::PaintedMask(MatrixDynamic<char>& mask)
    : mask_(mask)
    , blocksWide_((mask.cols + (1 << kBlockShift) - 1) >> kBlockShift)
    , unpainted_(size_t(blocksWide_) * size_t((mask.rows + (1 << kBlockShift) - 1) >> kBlockShift), 0)
{
    // By rows of blocks on the pool (each counts its own blocks).
    const int blockRows = (mask.rows + (1 << kBlockShift) - 1) >> kBlockShift;
    Pelor::Styles::forRows(blockRows, Pelor::Styles::bandRows(int64_t(mask.cols) << kBlockShift),
                           [&](int from, int to) {
        for (int y = from << kBlockShift; y < std::min(mask.rows, to << kBlockShift); ++y)
            for (int x = 0; x < mask.cols; ++x)
                if (!mask.data[size_t(y) * size_t(mask.cols) + size_t(x)])
                    ++unpainted_[blockOf(x, y)];
    });
}

bool PaintedMask::allPainted(int x0, int y0, int x1, int y1, BlockQuery& last) const
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, mask_.cols - 1);
    y1 = std::min(y1, mask_.rows - 1);
    const int bx0 = x0 >> kBlockShift, by0 = y0 >> kBlockShift;
    const int bx1 = x1 >> kBlockShift, by1 = y1 >> kBlockShift;
    if (last.valid && bx0 == last.bx0 && by0 == last.by0 && bx1 == last.bx1 && by1 == last.by1)
        return last.answer;
    bool answer = true;
    for (int by = by0; by <= by1 && answer; ++by)
        for (int bx = bx0; bx <= bx1; ++bx)
            if (unpainted_[size_t(by) * size_t(blocksWide_) + size_t(bx)]) {
                answer = false;
                break;
            }
    last = {bx0, by0, bx1, by1, answer, true};
    return answer;
}

int64_t strokeCount(int width, int height, int density)
{
    const int64_t pixels = int64_t(std::max(width, 0)) * int64_t(std::max(height, 0));
    return pixels / std::max(1, 101 - std::clamp(density, 1, 100));
}

namespace {

// The steps of a course y(t) = y0 + t Dy + t (1 - t) Bx, 0 <= t <= tEnd,
// whose centre row lies within lo .. hi: false if none does, else the first
// and last such t (what lies between may leave the rows and come back). The
// centre's row is one of a parabola's, which meets a row at most twice.
bool stepsWithinRows(double y0, double Dy, double Bx, double tEnd, double lo, double hi, double& first,
                     double& last)
{
    const double a = -Bx, b = Dy + Bx;
    const auto at = [&](double t) { return y0 + t * Dy + t * (1.0 - t) * Bx; };
    first = std::numeric_limits<double>::infinity();
    last = -first;
    const auto take = [&](double t) {
        if (t >= 0.0 && t <= tEnd) {
            first = std::min(first, t);
            last = std::max(last, t);
        }
    };
    for (const double t : {0.0, tEnd})
        if (at(t) >= lo && at(t) <= hi)
            take(t);
    // Where the course crosses the rows' edges: a t^2 + b t + (y0 - v) = 0.
    for (const double v : {lo, hi}) {
        const double c = y0 - v;
        if (a == 0.0) {
            if (b != 0.0)
                take(-c / b);
            continue;
        }
        const double d = b * b - 4.0 * a * c;
        if (d < 0.0)
            continue;
        const double q = -0.5 * (b + std::copysign(std::sqrt(d), b));
        if (q != 0.0)
            take(c / q);
        take(q / a);
    }
    return first <= last;
}

} // namespace

namespace {

// The course of a half stroke: its centre at t runs on a parabola through
// the start (t = 0) and the end point (t = 1), bent towards (-D.y, D.x) by
// the bend, and on past the end by the thickness and a pixel, in steps of
// half a pixel of the straight course.
struct Course {
    float x0, y0, x1, y1;
    float Dx, Dy, len, tEnd;
    float Bx = 0.0f, By = 0.0f, dt = 0.0f;

    Course(const HalfStroke& stroke, float thick)
        : x0(stroke.x0), y0(stroke.y0), x1(stroke.x1), y1(stroke.y1), Dx(x1 - x0), Dy(y1 - y0),
          len(std::sqrt(Dx * Dx + Dy * Dy)), tEnd((thick + 1.0f) / len + 1.0f)
    {
        if (!walkable())
            return;
        Bx = stroke.bend * Dx / len;
        By = stroke.bend * Dy / len;
        dt = 0.5f / len;
    }
    // A length of zero (or not a number) has no direction to paint along.
    bool walkable() const { return tEnd >= 0.0f && len > 0.0f && std::isfinite(tEnd); }
    float centreX(float t) const { return x0 + t * Dx + t * (1.0f - t) * -By; }
    float centreY(float t) const { return y0 + t * Dy + t * (1.0f - t) * Bx; }
    // The unit normal of the course at t, the one on the side of negative x
    // (that of positive y where the course runs straight up or down).
    void normalAt(float t, float& Nx, float& Ny) const
    {
        const float side = 1.0f - 2.0f * t;
        const float Tx = Dx + side * -By, Ty = Dy + side * Bx;
        const float tLen = std::sqrt(Tx * Tx + Ty * Ty);
        Nx = -Ty / tLen;
        Ny = Tx / tLen;
        if (Dx > 0.0f)
            Nx = -Nx, Ny = -Ny;
    }
};

// The bristles across the stroke: offsets s = -thickness, s + 0.4, ...
// while s <= thickness, and their weights from the profile, sampled 0.4
// ahead of s; the same for every step of the stroke.
class Bristles {
public:
    Bristles(int thickness, const float* profile)
    {
        const float thick = float(thickness);
        for (float s = -thick; s <= thick; s += kBristleStep)
            ++count_;
        offsets_ = local_;
        if (count_ > kLocal) {
            spill_.resize(2 * size_t(count_));
            offsets_ = spill_.data();
        }
        weights_ = offsets_ + count_;
        const int last = 2 * std::max(thickness, 0); // the last k with k + 1 in the profile
        int j = 0;
        for (float s = -thick; s <= thick; s += kBristleStep, ++j) {
            const float u = s + kBristleStep + thick;
            const int k = std::clamp(int(u), 0, last);
            const float f = u - float(k);
            offsets_[j] = s;
            weights_[j] = profile[k] * (1.0f - f) + profile[k + 1] * f;
        }
    }
    Bristles(const Bristles&) = delete;
    Bristles& operator=(const Bristles&) = delete;

    int count() const { return count_; }
    float offset(int j) const { return offsets_[j]; }
    float weight(int j) const { return weights_[j]; }

private:
    static constexpr int kLocal = 128;
    float local_[2 * kLocal];
    std::vector<float> spill_;
    float* offsets_ = nullptr;
    float* weights_ = nullptr;
    int count_ = 0;
};

// The colour tests put off: those of `count` steps from `first` on.
struct PutOffTests {
    float first = 0.0f;
    int count = 0;

    void add(float t)
    {
        if (count++ == 0)
            first = t;
    }
};

// One half stroke walked over the rows rowFrom .. rowTo - 1 of the planes.
// The colour test reads the working image, never the paint; a step with no
// bristle on unpainted pixels of the rows puts its test off as for the
// whole picture.
class HalfStrokeWalk {
public:
    HalfStrokeWalk(const HalfStroke& stroke, const PaintingPlanes& planes, int rowFrom, int rowTo,
                   PaintedMask& painted, PaintedMask::BlockQuery& query)
        : stroke_(stroke), planes_(planes), rowFrom_(rowFrom), rowTo_(rowTo), painted_(painted), query_(query),
          thick_(float(stroke.thickness)), course_(stroke, thick_)
    {
    }

    void paint()
    {
        float tFirst = 0.0f, tLast = 0.0f;
        if (!course_.walkable() || !reachOfTheRows(tFirst, tLast))
            return;
        const Bristles bristles(stroke_.thickness, stroke_.profile);
        // A stroke without bristles paints nothing, wherever it ends.
        if (bristles.count() == 0)
            return;
        // Steps whose bristles all land on paint change nothing, so the
        // colour test of such a step matters only if a later step paints:
        // it is put off until one does (and then made for the steps in
        // their order), and dropped when none does. The stroke ends exactly
        // where it would if every step were tested at once, with much less
        // of the working image read.
        PutOffTests putOff;
        for (float t = 0.0f; t <= course_.tEnd; t += course_.dt) {
            if (t > tLast)
                return;
            if (t < tFirst) {
                putOff.add(t);
                continue;
            }
            const float mx = course_.centreX(t), my = course_.centreY(t);
            float Nx = 0.0f, Ny = 0.0f;
            course_.normalAt(t, Nx, Ny);
            if (findsPaintOnly(bristles, mx, my, Nx, Ny)) {
                putOff.add(t);
                continue;
            }
            if (putOffTestStops(putOff) || stopsAt(t))
                return;
            paintStep(bristles, t > 1.0f, mx, my, Nx, Ny);
        }
    }

private:
    // The steps whose bristles may reach the rows, tFirst to tLast; false
    // when none may. A step whose centre lies further than the thickness
    // (and its rounding) from the rows has no bristle on them: before the
    // first step that may reach them it is put off, after the last the
    // stroke paints nothing more here, and a stroke that never comes near
    // them paints nothing at all. A band of the picture so walks only its
    // part of a stroke that crosses many; the margin of two steps and of a
    // row more than the reach covers the single-precision course.
    bool reachOfTheRows(float& tFirst, float& tLast) const
    {
        double reachFirst = 0.0, reachLast = 0.0;
        const double reach = double(std::max(stroke_.thickness, 0)) + 2.0;
        if (!stepsWithinRows(course_.y0, course_.Dy, course_.Bx, course_.tEnd, rowFrom_ - reach,
                             rowTo_ - 1 + reach, reachFirst, reachLast))
            return false;
        tFirst = float(reachFirst) - 2.0f * course_.dt;
        tLast = float(reachLast) + 2.0f * course_.dt;
        return true;
    }

    // Whether the step's bristles would find paint (or leave the rows)
    // everywhere. Their pixels lie between those of the outermost two
    // (positions and rounding grow with s); when the blocks of those hold
    // paint everywhere, every bristle would find paint.
    bool findsPaintOnly(const Bristles& bristles, float mx, float my, float Nx, float Ny) const
    {
        const float first = bristles.offset(0), last = bristles.offset(bristles.count() - 1);
        const float ax = mx + first * Nx, ay = my + first * Ny;
        const float bx = mx + last * Nx, by = my + last * Ny;
        const int top = std::max(roundPosition(std::min(ay, by)), rowFrom_);
        const int bottom = std::min(roundPosition(std::max(ay, by)), rowTo_ - 1);
        return top > bottom || painted_.allPainted(roundPosition(std::min(ax, bx)), top,
                                                   roundPosition(std::max(ax, bx)), bottom, query_);
    }

    // Whether the working image under the centre at t leaves the colour.
    bool stopsAt(float t) const
    {
        const int cx = std::clamp(roundPosition(course_.centreX(t)), 0, planes_.width - 1);
        const int cy = std::clamp(roundPosition(course_.centreY(t)), 0, planes_.height - 1);
        const size_t at = size_t(cy) * size_t(planes_.width) + size_t(cx);
        return colourDistance(planes_.working + at * 4, stroke_.colour) > stroke_.tolerance;
    }

    // The colour tests put off, made in their order (all of them dropped):
    // whether one of them stops the stroke.
    bool putOffTestStops(PutOffTests& putOff) const
    {
        for (float td = putOff.first; putOff.count > 0; --putOff.count, td += course_.dt)
            if (stopsAt(td))
                return true;
        return false;
    }

    // The step's bristles blend the stroke colour into the working image on
    // the pixels of the rows without paint; past the end point only those
    // within the thickness of it (the rounded end).
    void paintStep(const Bristles& bristles, bool beyondEnd, float mx, float my, float Nx, float Ny)
    {
        const float thick2 = thick_ * thick_;
        const size_t W = size_t(planes_.width);
        const float* colour = stroke_.colour;
        for (int j = 0; j < bristles.count(); ++j) {
            const float s = bristles.offset(j);
            const float qx = mx + s * Nx, qy = my + s * Ny;
            if (beyondEnd) {
                const float ex = qx - course_.x1, ey = qy - course_.y1;
                if (!(ex * ex + ey * ey <= thick2))
                    continue;
            }
            const int px = roundPosition(qx), py = roundPosition(qy);
            if (unsigned(px) >= unsigned(planes_.width) || py < rowFrom_ || py >= rowTo_)
                continue;
            const size_t i = size_t(py) * W + size_t(px);
            if (painted_.painted(i))
                continue;
            const float K = bristles.weight(j);
            float* c = planes_.canvas + i * 4;
            const float* wk = planes_.working + i * 4;
            c[0] = colour[0] * K + wk[0] * (1.0f - K);
            c[1] = colour[1] * K + wk[1] * (1.0f - K);
            c[2] = colour[2] * K + wk[2] * (1.0f - K);
            painted_.paint(i, px, py, query_);
        }
    }

    const HalfStroke& stroke_;
    const PaintingPlanes& planes_;
    const int rowFrom_, rowTo_;
    PaintedMask& painted_;
    PaintedMask::BlockQuery& query_;
    const float thick_;
    const Course course_;
};

} // namespace

void paintHalfStrokeRows(const HalfStroke& stroke, const PaintingPlanes& planes, int rowFrom, int rowTo,
                         PaintedMask& painted, PaintedMask::BlockQuery& query)
{
    HalfStrokeWalk(stroke, planes, rowFrom, rowTo, painted, query).paint();
}

void paintHalfStroke(Random& random, HalfStroke stroke, int curvature, const PaintingPlanes& planes,
                     PaintedMask& painted)
{
    stroke.bend = curvature > 0 ? float(random.next() % curvature) : 0.0f;
    paintHalfStrokeRows(stroke, planes, 0, planes.height, painted, painted.ownQuery());
}

void copyPaintedToOutput(const PaintingPlanes& planes, uint8_t* output)
{
    const size_t pixels = size_t(planes.width) * size_t(planes.height);
    for (size_t i = 0; i < pixels; ++i)
        if (planes.painted.data[i])
            for (int c = 0; c < 3; ++c)
                output[i * 4 + size_t(c)] = Pelor::Filter::roundToByte(planes.canvas[i * 4 + size_t(c)]);
}

namespace {

// The stroke pass with more than one worker: the strokes in groups that end
// where the pass may show the canvas; a group's random numbers are drawn in
// their order first, then bands of rows (whole blocks of the painted mask),
// taken in turn by the workers, paint the group's strokes in order, each
// over its own rows. A pixel takes the first stroke that reaches it as in
// the stroke-by-stroke pass, and every stroke ends where it would there.
bool strokePassInBands(const PaintingPlanes& planes, const OilstrParams& params, Random& random,
                       StrokeDisplay* display, ProgressData* progress, PaintedMask& painted, QElapsedTimer& timer,
                       int64_t count)
{
    const int w = planes.width, h = planes.height;
    const size_t W = size_t(w);
    const float L = 3.0f * float(std::max(1, params.maxLength));
    const float tolerance = float(params.colorTolerance);
    const int thickness = params.thickness;
    const float I = float(params.intensity);
    const int modulus = RoundToInt32(30.0f * I) + 1;
    const size_t P = size_t(std::max(1, 2 * thickness + 2));
    struct Stroke {
        float colour[3];
        float x, y, dx, dy;
        float bends[2];
        double top, bottom; // the rows both halves may reach
    };
    // The rows a half stroke may reach: its centre runs on a parabola in t
    // from 0 to past tEnd, its bristles reach the thickness across it, and
    // rounding one more pixel; a course without finite bounds may reach all.
    const auto reachRows = [&](float x0, float y0, float x1, float y1, float bend, double& top, double& bottom) {
        const double Dx = double(x1 - x0), Dy = double(y1 - y0);
        const double len = std::sqrt(Dx * Dx + Dy * Dy);
        const double tEnd = (double(thickness) + 1.0) / len + 1.0 + 1.0 / len;
        const double Bx = double(bend) * Dx / len;
        // y(t) = y0 + t (Dy + Bx) - t^2 Bx
        const auto at = [&](double t) { return double(y0) + t * (Dy + Bx) - t * t * Bx; };
        double lo = std::min(at(0.0), at(tEnd)), hi = std::max(at(0.0), at(tEnd));
        if (Bx != 0.0) {
            const double vertex = (Dy + Bx) / (2.0 * Bx);
            if (vertex > 0.0 && vertex < tEnd) {
                lo = std::min(lo, at(vertex));
                hi = std::max(hi, at(vertex));
            }
        }
        const double margin = double(std::max(thickness, 0)) + 3.0 + 1e-3 * (std::fabs(lo) + std::fabs(hi));
        if (!(len > 0.0) || !std::isfinite(lo) || !std::isfinite(hi)) {
            lo = -1e300;
            hi = 1e300;
        }
        top = std::min(top, lo - margin);
        bottom = std::max(bottom, hi + margin);
    };
    std::vector<Stroke> strokes;
    std::vector<float> profiles;
    constexpr int kBandRows = 8 << PaintedMask::kBlockShift;
    const int bandCount = (h + kBandRows - 1) / kBandRows;
    for (int64_t n0 = 0; n0 < count;) {
        // Up to and with the next stroke after which the canvas may be shown.
        const int64_t n1 = std::min(count, (n0 / kDisplayEvery + 1) * kDisplayEvery + 1);
        const size_t group = size_t(n1 - n0);
        strokes.resize(group);
        profiles.resize(group * P);
        for (size_t k = 0; k < group; ++k) {
            Stroke& s = strokes[k];
            const int x = random.next() % w;
            const int y = random.next() % h;
            const size_t at = size_t(y) * W + size_t(x);
            const float* c = planes.working + at * 4;
            s.colour[0] = c[0];
            s.colour[1] = c[1];
            s.colour[2] = c[2];
            s.dx = planes.dirX[at];
            s.dy = planes.dirY[at];
            s.x = float(x);
            s.y = float(y);
            float* profile = &profiles[k * P];
            for (size_t j = 0; j < P; ++j)
                profile[j] = float(random.next() % modulus) / 60.0f - I / 4.0f + 0.5f;
            for (float& bend : s.bends)
                bend = params.curvature > 0 ? float(random.next() % params.curvature) : 0.0f;
            s.top = 1e300;
            s.bottom = -1e300;
            reachRows(s.x, s.y, s.x + s.dx * L, s.y + s.dy * L, s.bends[0], s.top, s.bottom);
            reachRows(s.x, s.y, s.x - s.dx * L, s.y - s.dy * L, s.bends[1], s.top, s.bottom);
        }
        std::atomic<int> next{0};
        const int workers = int(Pelor::Styles::workerBound());
        Pelor::Styles::forRanges(unsigned(std::min(workers, bandCount)), 1, [&](unsigned, unsigned) {
            PaintedMask::BlockQuery query;
            for (int band; (band = next.fetch_add(1)) < bandCount;) {
                const int rowFrom = band * kBandRows, rowTo = std::min(h, rowFrom + kBandRows);
                for (size_t k = 0; k < group; ++k) {
                    const Stroke& s = strokes[k];
                    if (s.bottom < double(rowFrom) || s.top > double(rowTo))
                        continue;
                    const float* profile = &profiles[k * P];
                    const HalfStroke ahead{s.x, s.y, s.x + s.dx * L, s.y + s.dy * L, s.bends[0],
                                           s.colour, tolerance, thickness, profile};
                    const HalfStroke back{s.x, s.y, s.x - s.dx * L, s.y - s.dy * L, s.bends[1],
                                          s.colour, tolerance, thickness, profile};
                    paintHalfStrokeRows(ahead, planes, rowFrom, rowTo, painted, query);
                    paintHalfStrokeRows(back, planes, rowFrom, rowTo, painted, query);
                }
            }
        });
        if (progress) {
            if (progress->isCanceled())
                return false;
            progress->stepBy(int(group));
        }
        const int64_t last = n1 - 1;
        if (display && last > 0 && last % kDisplayEvery == 0 && timer.elapsed() > kDisplayInterval) {
            copyPaintedToOutput(planes, display->output);
            display->callback->ShowBuffer();
            timer.restart();
        }
        n0 = n1;
    }
    return true;
}

} // namespace

bool strokePass(const PaintingPlanes& planes, const OilstrParams& params, Random& random, StrokeDisplay* display,
                ProgressData* progress)
{
    const int w = planes.width, h = planes.height;
    const size_t W = size_t(w);
    const int64_t count = strokeCount(w, h, params.density);
    const float L = 3.0f * float(std::max(1, params.maxLength));
    const float tolerance = float(params.colorTolerance);
    const int thickness = params.thickness;
    const float I = float(params.intensity);
    const int modulus = RoundToInt32(30.0f * I) + 1;
    std::vector<float> profile(size_t(std::max(1, 2 * thickness + 2)));

    if (progress)
        progress->nextStage(0.6);
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(int(std::min<int64_t>(count, INT32_MAX)));

    if (display) {
        const size_t pixels = W * size_t(h);
        for (size_t i = 0; i < pixels; ++i)
            display->output[i * 4] = display->output[i * 4 + 1] = display->output[i * 4 + 2] = 255;
        display->callback->ShowBuffer();
    }
    Pelor::Styles::forPixels(planes.painted.storage.size(), [&](size_t from, size_t to) {
        std::fill(planes.painted.storage.begin() + ptrdiff_t(from), planes.painted.storage.begin() + ptrdiff_t(to),
                  char(0));
    });
    PaintedMask painted(planes.painted);
    QElapsedTimer timer;
    timer.start();

    if (Pelor::Styles::workerBound() > 1 && W * size_t(h) >= Pelor::Styles::workGrain())
        return strokePassInBands(planes, params, random, display, progress, painted, timer, count);

    for (int64_t n = 0; n < count; ++n) {
        const int x = random.next() % w;
        const int y = random.next() % h;
        const size_t at = size_t(y) * W + size_t(x);
        const float* c = planes.working + at * 4;
        const float colour[3] = {c[0], c[1], c[2]};
        const float dx = planes.dirX[at], dy = planes.dirY[at];
        for (float& p : profile)
            p = float(random.next() % modulus) / 60.0f - I / 4.0f + 0.5f;
        const float fx = float(x), fy = float(y);
        paintHalfStroke(random, {fx, fy, fx + dx * L, fy + dy * L, 0.0f, colour, tolerance, thickness, profile.data()},
                        params.curvature, planes, painted);
        paintHalfStroke(random, {fx, fy, fx - dx * L, fy - dy * L, 0.0f, colour, tolerance, thickness, profile.data()},
                        params.curvature, planes, painted);
        if (progress) {
            if (progress->isCanceled())
                return false;
            progress->step();
        }
        if (display && n > 0 && n % kDisplayEvery == 0 && timer.elapsed() > kDisplayInterval) {
            copyPaintedToOutput(planes, display->output);
            display->callback->ShowBuffer();
            timer.restart();
        }
    }
    return true;
}

} // namespace Oil
