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

// The colour test reads the working image, never the paint; a step with no
// bristle on unpainted pixels of the rows puts its test off as for the whole
// picture.
void paintHalfStrokeRows(float bend, const float colour[3], int width, int height, float* canvas,
                         const float* working, float x0, float y0, float x1, float y1, float tolerance,
                         int thickness, const float* profile, int rowFrom, int rowTo, PaintedMask& painted,
                         PaintedMask::BlockQuery& query)
{
    const float Dx = x1 - x0, Dy = y1 - y0;
    const float len = std::sqrt(Dx * Dx + Dy * Dy);
    const float thick = float(thickness);
    const float tEnd = (thick + 1.0f) / len + 1.0f;
    // A length of zero (or not a number) has no direction to paint along.
    if (!(tEnd >= 0.0f) || !(len > 0.0f) || !std::isfinite(tEnd))
        return;
    const float Bx = bend * Dx / len, By = bend * Dy / len;
    const float dt = 0.5f / len;
    const size_t W = size_t(width);
    const float thick2 = thick * thick;

    // A step whose centre lies further than the thickness (and its
    // rounding) from the rows has no bristle on them: before the first step
    // that may reach them it is put off (below), after the last the stroke
    // paints nothing more here, and a stroke that never comes near them
    // paints nothing at all. A band of the picture so walks only its part of
    // a stroke that crosses many; the margin of two steps and of a row more
    // than the reach covers the single-precision course.
    double reachFirst = 0.0, reachLast = 0.0;
    const double reach = double(std::max(thickness, 0)) + 2.0;
    if (!stepsWithinRows(y0, Dy, Bx, tEnd, rowFrom - reach, rowTo - 1 + reach, reachFirst, reachLast))
        return;
    const float tFirst = float(reachFirst) - 2.0f * dt, tLast = float(reachLast) + 2.0f * dt;

    // The bristles' offsets across the stroke (s = -thickness, s + 0.4, ...
    // while s <= thickness) and their weights from the profile, sampled 0.4
    // ahead of s; the same for every step of the stroke.
    std::vector<float> spill;
    float local[2 * 128];
    int count = 0;
    for (float s = -thick; s <= thick; s += kBristleStep)
        ++count;
    float* offsets = local;
    if (count > 128) {
        spill.resize(2 * size_t(count));
        offsets = spill.data();
    }
    float* weights = offsets + count;
    {
        const int last = 2 * std::max(thickness, 0); // the last k with k + 1 in the profile
        int j = 0;
        for (float s = -thick; s <= thick; s += kBristleStep, ++j) {
            const float u = s + kBristleStep + thick;
            const int k = std::clamp(int(u), 0, last);
            const float f = u - float(k);
            offsets[j] = s;
            weights[j] = profile[k] * (1.0f - f) + profile[k + 1] * f;
        }
    }

    // A stroke without bristles paints nothing, wherever it ends.
    if (count == 0)
        return;

    // The course's centre at t (a parabola through the end points).
    const auto centreX = [&](float t) { return x0 + t * Dx + t * (1.0f - t) * -By; };
    const auto centreY = [&](float t) { return y0 + t * Dy + t * (1.0f - t) * Bx; };
    // Whether the working image under the centre at t leaves the colour.
    const auto stops = [&](float t) {
        const int cx = std::clamp(roundPosition(centreX(t)), 0, width - 1);
        const int cy = std::clamp(roundPosition(centreY(t)), 0, height - 1);
        return colourDistance(working + (size_t(cy) * W + size_t(cx)) * 4, colour) > tolerance;
    };

    // Steps whose bristles all land on paint change nothing, so the colour
    // test of such a step matters only if a later step paints: it is put
    // off until one does (and then made for the steps in their order), and
    // dropped when none does. The stroke ends exactly where it would if
    // every step were tested at once, with much less of the working image
    // read.
    float firstDeferred = 0.0f;
    int deferred = 0;
    for (float t = 0.0f; t <= tEnd; t += dt) {
        if (t > tLast)
            return;
        if (t < tFirst) {
            if (deferred++ == 0)
                firstDeferred = t;
            continue;
        }
        const float mx = centreX(t);
        const float my = centreY(t);

        const float side = 1.0f - 2.0f * t;
        const float Tx = Dx + side * -By, Ty = Dy + side * Bx;
        const float tLen = std::sqrt(Tx * Tx + Ty * Ty);
        float Nx = -Ty / tLen, Ny = Tx / tLen;
        if (Dx > 0.0f)
            Nx = -Nx, Ny = -Ny;

        // The bristles' pixels lie between those of the outermost two
        // (positions and rounding grow with s); when their blocks hold
        // paint everywhere, every bristle would find paint.
        {
            const float ax = mx + offsets[0] * Nx, ay = my + offsets[0] * Ny;
            const float bx = mx + offsets[count - 1] * Nx, by = my + offsets[count - 1] * Ny;
            const int top = std::max(roundPosition(std::min(ay, by)), rowFrom);
            const int bottom = std::min(roundPosition(std::max(ay, by)), rowTo - 1);
            if (top > bottom || painted.allPainted(roundPosition(std::min(ax, bx)), top,
                                                   roundPosition(std::max(ax, bx)), bottom, query)) {
                if (deferred++ == 0)
                    firstDeferred = t;
                continue;
            }
        }
        for (float td = firstDeferred; deferred > 0; --deferred, td += dt)
            if (stops(td))
                return;
        if (stops(t))
            return;

        const bool beyondEnd = t > 1.0f;
        for (int j = 0; j < count; ++j) {
            const float s = offsets[j];
            const float qx = mx + s * Nx, qy = my + s * Ny;
            if (beyondEnd) {
                const float ex = qx - x1, ey = qy - y1;
                if (!(ex * ex + ey * ey <= thick2))
                    continue;
            }
            const int px = roundPosition(qx), py = roundPosition(qy);
            if (unsigned(px) >= unsigned(width) || py < rowFrom || py >= rowTo)
                continue;
            const size_t i = size_t(py) * W + size_t(px);
            if (painted.painted(i))
                continue;
            const float K = weights[j];
            float* c = canvas + i * 4;
            const float* wk = working + i * 4;
            c[0] = colour[0] * K + wk[0] * (1.0f - K);
            c[1] = colour[1] * K + wk[1] * (1.0f - K);
            c[2] = colour[2] * K + wk[2] * (1.0f - K);
            painted.paint(i, px, py, query);
        }
    }
}

void paintHalfStroke(Random& random, const float colour[3], int width, int height, float* canvas,
                     const float* working, float x0, float y0, float x1, float y1, float tolerance, int thickness,
                     const float* profile, int curvature, PaintedMask& painted)
{
    float bend = 0.0f;
    if (curvature > 0)
        bend = float(random.next() % curvature);
    PaintedMask::BlockQuery& query = painted.ownQuery();
    paintHalfStrokeRows(bend, colour, width, height, canvas, working, x0, y0, x1, y1, tolerance, thickness, profile,
                        0, height, painted, query);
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
                    paintHalfStrokeRows(s.bends[0], s.colour, w, h, planes.canvas, planes.working, s.x, s.y,
                                        s.x + s.dx * L, s.y + s.dy * L, tolerance, thickness, profile, rowFrom, rowTo,
                                        painted, query);
                    paintHalfStrokeRows(s.bends[1], s.colour, w, h, planes.canvas, planes.working, s.x, s.y,
                                        s.x - s.dx * L, s.y - s.dy * L, tolerance, thickness, profile, rowFrom, rowTo,
                                        painted, query);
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
        paintHalfStroke(random, colour, w, h, planes.canvas, planes.working, fx, fy, fx + dx * L, fy + dy * L,
                        tolerance, thickness, profile.data(), params.curvature, painted);
        paintHalfStroke(random, colour, w, h, planes.canvas, planes.working, fx, fy, fx - dx * L, fy - dy * L,
                        tolerance, thickness, profile.data(), params.curvature, painted);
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
