// Stroke settings, growth, dabs and the stroke loop.

#include "filter/styles/pastel/PastelStrokes.h"

#include "filter/styles/StyleMath.h"
#include "filter/styles/pastel/PastelAhead.h"
#include "filter/styles/pastel/PastelProgress.h"
#include "filter/styles/pastel/PastelWaiting.h"
#include "filter/styles/common/RandomStream.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/window/BaseCallback.h"

#include <algorithm>
#include <immintrin.h>
#include <cmath>
#include <vector>

namespace Pastel {

namespace {

using Clock = std::chrono::steady_clock;

// Strokes whose dabs' boxes hold at least this many pixels in all are
// painted on the job pool.
constexpr int64_t kParallelStroke = 1 << 21;

// A coordinate rounded half away from zero when it lies on the pixels
// 0 .. last, else -1.
inline int pixelOf(float v, int last)
{
    // Rounding comes before the range test, so -0.4 still belongs to pixel 0 while -0.5 rounds to
    // -1 and is off the rectangle. NaN fails both comparisons and also gives -1.
    const float r = std::round(v);
    return r >= 0.0f && r <= float(last) ? int(r) : -1;
}

inline uint8_t toByte(float v)
{
    const float r = std::round(v * 255.0f);
    // The range is settled in float because converting a value outside 0..255 to uint8_t is
    // undefined. NaN fails the first comparison and becomes 0.
    return r > 0.0f ? (r < 255.0f ? uint8_t(r) : uint8_t(255)) : uint8_t(0);
}


} // namespace

float diagonalLength(int width, int height)
{
    // Widened before squaring: a side of 50,000 squares to 2,500,000,000, more than a 32-bit int
    // holds.
    const int64_t w = std::max(width, 0), h = std::max(height, 0);
    return std::sqrt(float(w * w + h * h));
}

StrokeSettings strokeSettings(const PastelParams& p, float diagonal, int width, int height)
{
    StrokeSettings s;
    // Lengths follow the whole image's diagonal, so a rectangle cut from it gets strokes of the
    // same size as the full picture. A diagonal of 5000 gives scale 5 and a step of 3.4 x
    // intensity.
    s.scale = diagonal * 0.001f;
    s.baseWidth = p.strokeWidth * s.scale;
    s.radiusFactor = s.baseWidth / 3.7f;
    s.step = (0.6f * s.scale + 0.4f) * p.intensity;
    s.inertia = 1.0f - p.turnRate;
    s.tolerance = p.colorTolerance;
    s.maxLength = float(p.maxLength) * s.scale;
    s.minLength = s.scale * float(p.minLength) / 5.0f;
    // Positive only while smoothing is at most 10, so the record must already be within its
    // ranges; Filter passes it through limitedPastelParams first.
    s.candidates = 11 - p.smoothing;
    // The count follows the rectangle's own diagonal, not its area: 300 x 400 pixels at density
    // 0.5 give 500 x 0.5 x 10 = 2500 strokes.
    s.strokes = Pelor::Filter::truncSaturated(double(diagonalLength(width, height) * p.density * 10.0f));
    return s;
}

int pointCapacity(float maxLength, float step)
{
    // With maxLength 10 and step 3 this is trunc(9.67) = 9, so the capacity is 11, while growth
    // needs at most 1 + 2 x 4 = 9 points. The negated test below also catches NaN, and the cap
    // keeps an infinite quotient from a zero step convertible to int.
    const double stated = std::trunc(double(2.0f * maxLength / step + 3.0f));
    if (!(stated >= 3.0))
        return 5;
    return int(std::min(stated, 1.0e6)) + 2;
}

void strokeDirections(const float* angle, size_t pixels, float* directions)
{
    // Sine and cosine are taken once per pixel here, since the strokes look directions up again at
    // every step. The angle -pi/4 gives about (0.71, 0.71).
    Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            directions[2 * i] = -std::sin(angle[i]);
            directions[2 * i + 1] = std::cos(angle[i]);
        }
    });
}

void traceStroke(int width, int height, int x0, int y0, int dir, int& count, float step, float tolerance,
                 float maxLength, float inertia, float* xs, float* ys, int capacity, const float* colour,
                 const float* directions)
{
    const size_t w = size_t(width);
    // Every new point is compared with this start colour, not with the point before it, so a slow
    // gradient cannot carry the stroke far from the colour it is painted in.
    const float* c0 = colour + 4 * (size_t(y0) * w + size_t(x0));
    const float sx = float(x0), sy = float(y0);
    float px = sx, py = sy;
    const float turn = 1.0f - inertia;
    const float d = float(dir);
    const float* v = directions + 2 * (size_t(y0) * w + size_t(x0));
    float dx = d * v[0], dy = d * v[1];
    float previous = 0.0f, length = 0.0f;
    int cx = x0, cy = y0;
    do {
        v = directions + 2 * (size_t(cy) * w + size_t(cx));
        dx = inertia * dx + turn * d * v[0];
        dy = inertia * dy + turn * d * v[1];
        // If the old and local directions cancel exactly, the division gives NaN. The distance
        // test lets NaN through, but pixelOf turns it into -1 and growth ends there.
        const float norm = std::sqrt(dx * dx + dy * dy);
        dx /= norm;
        dy /= norm;
        const float qx = px + step * dx, qy = py + step * dy;
        const float distance = (qx - sx) * (qx - sx) + (qy - sy) * (qy - sy);
        if (distance < previous)
            return;
        previous = distance;
        const int ix = pixelOf(qx, width - 1), iy = pixelOf(qy, height - 1);
        if (ix < 0 || iy < 0)
            return;
        const float* c = colour + 4 * (size_t(iy) * w + size_t(ix));
        const float dr = c[0] - c0[0], dg = c[1] - c0[1], db = c[2] - c0[2];
        // Green weighs most: a difference of 0.1 alone adds 0.016 in green, 0.009 in blue and
        // 0.005 in red.
        if (0.5f * dr * dr + 1.6f * dg * dg + 0.9f * db * db > tolerance)
            return;
        // Tested before the write, because count runs on through both directions and they share
        // one buffer. It is also what ends growth when a zero step never adds length.
        if (count >= capacity)
            return;
        xs[count] = qx;
        ys[count] = qy;
        ++count;
        // The whole pixel serves only to look up the next direction; the position keeps its
        // fraction, so steps shorter than half a pixel still add up.
        cx = ix;
        cy = iy;
        px = qx;
        py = qy;
        // The length is tested after the point is stored, so maxLength 10 with step 3 takes four
        // points (3, 6, 9, 12), and even maxLength 0 allows one point per direction.
        length += step;
    } while (maxLength > length);
}

void paintStroke(Planes& planes, const float* xs, const float* ys, int count, float radius, const float* colour)
{
    const int width = planes.width, height = planes.height;
    if (count <= 0 || width <= 0 || height <= 0)
        return;
    const float reach = radius + 1.0f;
    const float reach2 = reach * reach;
    // The fourth lane's target is 0 because the canvas keeps its paper share there: each dab
    // shrinks the share as it moves the colours.
    const __m128 stroke = _mm_setr_ps(colour[0], colour[1], colour[2], 0.0f);

    // The box of each dab, and the rows of them all.
    std::vector<DabBox> boxes(static_cast<size_t>(count));
    // Starts as an empty range, so bottom stays above top when no dab touches the rectangle.
    int top = height, bottom = -1;
    const int64_t work = dabBoxes(xs, ys, count, radius, width, height, boxes.data(), top, bottom);
    if (bottom < top)
        return;

    // Row by row, and on each row the dabs in stroke order: every pixel
    // receives its dabs in the stroke's order, while the row stays in the
    // cache for all of them. Rows are independent, so a large stroke's rows
    // go in bands on the job pool.
    const int rows = bottom - top + 1;
    // Below the threshold all rows form one band. Above it the band is sized by the mean box
    // pixels per row: 4,194,304 over 1024 rows gives 4096.
    const int band = work >= kParallelStroke ? Pelor::Styles::bandRows(std::max<int64_t>(1, work / rows)) : rows;
    Pelor::Styles::forRows(rows, band, [&](int fromRow, int toRow) {
        // Scratch for one row, made inside the job so that bands running at once never share it.
        std::vector<float> cover(static_cast<size_t>(width));
        for (int row = top + fromRow; row < top + toRow; ++row)
            layRow(planes, row, xs, ys, boxes.data(), count, reach2, stroke, cover.data());
    });
}

void writeCanvas(const Planes& planes, uint8_t* rgba)
{
    Pelor::Styles::forPixels(planes.pixels(), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const float* c = &planes.canvas[4 * i];
            uint8_t* out = rgba + 4 * i;
            out[0] = toByte(c[0]);
            out[1] = toByte(c[1]);
            out[2] = toByte(c[2]);
        }
    });
}

StrokePhase strokePhase(const StrokeSettings& settings, int64_t k)
{
    // Integer division: with N = 100 the bound is 66, so strokes 0 to 64 take the first phase and
    // 65 onwards the second. The last stroke is in the second phase for any N of at least 1.
    if (k + 1 < (2 * settings.strokes) / 3)
        return {settings.candidates, settings.minLength};
    return {30 * settings.candidates, settings.minLength * 0.25f};
}

int traceFromStart(const Planes& planes, const StrokeSettings& settings, const float* directions, int x0, int y0,
                   float* xs, float* ys, int capacity)
{
    // The points are stored as the start, then the whole +1 arm, then the whole -1 arm, and the
    // dabs are laid in that order. Both arms begin at the same start pixel.
    xs[0] = float(x0);
    ys[0] = float(y0);
    int count = 1;
    for (int dir : {+1, -1})
        traceStroke(planes.width, planes.height, x0, y0, dir, count, settings.step, settings.tolerance,
                    settings.maxLength, settings.inertia, xs, ys, capacity, planes.colour.data(), directions);
    return count;
}

namespace {

// The time of each part of one stroke's turn, between the six moments that
// bound them.
void countStrokeTimes(StrokeTimes& times, const Clock::time_point (&t)[6])
{
    times.start += t[1] - t[0];
    times.grow += t[2] - t[1];
    times.paint += t[3] - t[2];
    times.show += t[4] - t[3];
    times.progress += t[5] - t[4];
}

// One stroke after another, each painted as it comes.
bool paintOneByOne(Planes& planes, const StrokeSettings& settings, const float* directions,
                   Pelor::BaseCallback* callback, uint8_t* output, StageProgress& stage, StrokeTimes& times)
{
    const int capacity = pointCapacity(settings.maxLength, settings.step);
    std::vector<float> xs(size_t(capacity), 0.0f), ys(size_t(capacity), 0.0f);
    // The last stroke belongs to the phase with more candidates, so buffers of this size serve
    // every stroke.
    const int most = strokePhase(settings, settings.strokes - 1).candidates;
    std::vector<int> cx(static_cast<size_t>(most)), cy(static_cast<size_t>(most));
    std::vector<float> pixel(4 * static_cast<size_t>(most)), error(static_cast<size_t>(most));
    const Candidates candidates{cx.data(), cy.data(), pixel.data(), nullptr, error.data()};
    // No stroke waits on this path: each is on the canvas before the next start is judged.
    const WaitingStrokes none(0, 0);
    // One generator for the whole loop; making it anew per stroke would repeat the same draws.
    Pelor::RandomStream random(12345);
    Clock::time_point nextShow = Clock::now() + std::chrono::seconds(1);
    const size_t w = size_t(planes.width);
    for (int64_t k = 0; k < settings.strokes; ++k) {
        const StrokePhase phase = strokePhase(settings, k);
        Clock::time_point t[6];
        t[0] = Clock::now();
        const int c = judgeCandidates(planes, none, random, phase.candidates, candidates);
        const int x0 = c < 0 ? 0 : cx[size_t(c)], y0 = c < 0 ? 0 : cy[size_t(c)];
        t[1] = Clock::now();
        const int count = traceFromStart(planes, settings, directions, x0, y0, xs.data(), ys.data(), capacity);
        t[2] = Clock::now();
        // The length counts the start as a step: three points at step 2 count as 6 though they
        // span at most 4. The radius grows with the count too, so longer strokes are also wider.
        if (count > 0 && float(count) * settings.step > phase.minLength)
            paintStroke(planes, xs.data(), ys.data(), count, settings.radiusFactor * float(count),
                        &planes.colour[4 * (size_t(y0) * w + size_t(x0))]);
        t[3] = Clock::now();
        if (callback && k != 0 && k % kPreviewEvery == 0 && t[3] >= nextShow) {
            writeCanvas(planes, output);
            callback->ShowBuffer();
            // Taken after the display, so the time spent showing does not eat into the one-second
            // pause.
            nextShow = Clock::now() + std::chrono::seconds(1);
        }
        t[4] = Clock::now();
        // Strokes too short to be painted are counted as well, so the steps add up to the
        // announced total.
        const bool stop = stage.step();
        t[5] = Clock::now();
        countStrokeTimes(times, t);
        if (stop)
            return false;
    }
    return true;
}

} // namespace

bool paintStrokes(Planes& planes, const StrokeSettings& settings, Pelor::BaseCallback* callback, uint8_t* output,
                  Pelor::DataStorage::ProgressData* progress, StrokeTimes& times)
{
    const Clock::time_point setupBegin = Clock::now();
    // Opened before the early return, so a run without strokes still enters its share of the
    // progress.
    StageProgress stage(progress, 0.8, settings.strokes);
    if (settings.strokes <= 0 || planes.pixels() == 0)
        return !stage.cancelled();

    Pelor::Styles::PlaneVector<float> directions(2 * planes.pixels());
    strokeDirections(planes.angle.data(), planes.pixels(), directions.data());
    // The loop reads only the directions from here on. The angle plane is left empty, so it must
    // be filled again before another call with these planes.
    planes.angle = {};
    const Clock::time_point loopBegin = Clock::now();
    times.setup = loopBegin - setupBegin;
    // Small pictures paint on the calling thread (as the styles' other
    // passes do below the work grain).
    const unsigned workers = planes.pixels() >= Pelor::Styles::workGrain() ? Pelor::Styles::workerBound() : 1u;
    const bool done = workers > 1
                          ? paintStrokesAhead(planes, settings, directions.data(), workers, callback, output, stage,
                                              times)
                          : paintOneByOne(planes, settings, directions.data(), callback, output, stage, times);
    if (done)
        times.loop = Clock::now() - loopBegin;
    return done;
}

} // namespace Pastel
