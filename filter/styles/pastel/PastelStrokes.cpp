// Stroke settings, growth, dabs and the stroke loop.

#include "filter/styles/pastel/PastelStrokes.h"

#include "filter/styles/StyleMath.h"
#include "filter/styles/pastel/PastelProgress.h"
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
    const float r = std::round(v);
    return r >= 0.0f && r <= float(last) ? int(r) : -1;
}

inline uint8_t toByte(float v)
{
    const float r = std::round(v * 255.0f);
    return r > 0.0f ? (r < 255.0f ? uint8_t(r) : uint8_t(255)) : uint8_t(0);
}

// The random start pixel among `count` candidates where the canvas differs
// most from the colour plane; ties keep the earlier one. The candidates are
// drawn first and their pixels fetched ahead, as they lie anywhere in the
// planes.
void chooseStart(const Planes& planes, Pelor::RandomStream& random, int count, float lastX, float lastY, int& x0,
                 int& y0)
{
    constexpr int kBatch = 64;
    float best = -1.0f;
    size_t where[kBatch];
    for (int first = 0; first < count; first += kBatch) {
        const int n = std::min(kBatch, count - first);
        for (int c = 0; c < n; ++c) {
            const int x = int(float(random.next()) / 32767.0f * lastX);
            const int y = int(float(random.next()) / 32767.0f * lastY);
            where[c] = size_t(y) * size_t(planes.width) + size_t(x);
            __builtin_prefetch(&planes.canvas[4 * where[c]]);
            __builtin_prefetch(&planes.colour[4 * where[c]]);
        }
        for (int c = 0; c < n; ++c) {
            const size_t i = 4 * where[c];
            const float dr = planes.canvas[i] - planes.colour[i];
            const float dg = planes.canvas[i + 1] - planes.colour[i + 1];
            const float db = planes.canvas[i + 2] - planes.colour[i + 2];
            const float error = dr * dr + dg * dg + db * db;
            if (error > best) {
                best = error;
                x0 = int(where[c] % size_t(planes.width));
                y0 = int(where[c] / size_t(planes.width));
            }
        }
    }
}

} // namespace

float diagonalLength(int width, int height)
{
    const int64_t w = std::max(width, 0), h = std::max(height, 0);
    return std::sqrt(float(w * w + h * h));
}

StrokeSettings strokeSettings(const PastelParams& p, float diagonal, int width, int height)
{
    StrokeSettings s;
    s.scale = diagonal * 0.001f;
    s.baseWidth = p.strokeWidth * s.scale;
    s.radiusFactor = s.baseWidth / 3.7f;
    s.step = (0.6f * s.scale + 0.4f) * p.intensity;
    s.inertia = 1.0f - p.turnRate;
    s.tolerance = p.colorTolerance;
    s.maxLength = float(p.maxLength) * s.scale;
    s.minLength = s.scale * float(p.minLength) / 5.0f;
    s.candidates = 11 - p.smoothing;
    s.strokes = Pelor::Filter::truncSaturated(double(diagonalLength(width, height) * p.density * 10.0f));
    return s;
}

int pointCapacity(float maxLength, float step)
{
    const double stated = std::trunc(double(2.0f * maxLength / step + 3.0f));
    if (!(stated >= 3.0))
        return 5;
    return int(std::min(stated, 1.0e6)) + 2;
}

void strokeDirections(const float* angle, size_t pixels, float* directions)
{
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
        if (0.5f * dr * dr + 1.6f * dg * dg + 0.9f * db * db > tolerance)
            return;
        if (count >= capacity)
            return;
        xs[count] = qx;
        ys[count] = qy;
        ++count;
        cx = ix;
        cy = iy;
        px = qx;
        py = qy;
        length += step;
    } while (maxLength > length);
}

void paintStroke(Planes& planes, const float* xs, const float* ys, int count, float radius, const float* colour)
{
    const int width = planes.width, height = planes.height;
    if (count <= 0 || width <= 0 || height <= 0)
        return;
    const size_t w = size_t(width);
    const float reach = radius + 1.0f;
    const float reach2 = reach * reach;
    const __m128 stroke = _mm_setr_ps(colour[0], colour[1], colour[2], 0.0f);

    // The box of each dab, and the rows of them all.
    struct Box {
        int rowFrom, rowTo, colFrom, colTo;
    };
    std::vector<Box> boxes(static_cast<size_t>(count));
    int top = height, bottom = -1;
    int64_t work = 0;
    for (int k = 0; k < count; ++k) {
        Box& b = boxes[size_t(k)];
        b.rowFrom = std::max(0, int(ys[k] - radius - 1.0f));
        b.rowTo = std::min(height - 1, int(ys[k] + radius + 2.0f));
        b.colFrom = std::max(0, int(xs[k] - radius - 1.0f));
        b.colTo = std::min(width - 1, int(xs[k] + radius + 2.0f));
        top = std::min(top, b.rowFrom);
        bottom = std::max(bottom, b.rowTo);
        work += int64_t(std::max(0, b.rowTo - b.rowFrom + 1)) * std::max(0, b.colTo - b.colFrom + 1);
    }
    if (bottom < top)
        return;

    // Row by row, and on each row the dabs in stroke order: every pixel
    // receives its dabs in the stroke's order, while the row stays in the
    // cache for all of them. Rows are independent, so a large stroke's rows
    // go in bands on the job pool.
    const int rows = bottom - top + 1;
    const int band = work >= kParallelStroke ? Pelor::Styles::bandRows(std::max<int64_t>(1, work / rows)) : rows;
    Pelor::Styles::forRows(rows, band, [&](int fromRow, int toRow) {
        std::vector<float> cover(w);
        for (int row = top + fromRow; row < top + toRow; ++row) {
            float* canvas = planes.canvas.data() + 4 * (size_t(row) * w);
            const float* opacity = planes.texture.data() + size_t(row) * w;
            for (int k = 0; k < count; ++k) {
                const Box& b = boxes[size_t(k)];
                if (row < b.rowFrom || row > b.rowTo)
                    continue;
                const float px = xs[k];
                const float dy = float(row) - ys[k];
                const float dy2 = dy * dy;
                // The run of the row inside the dab: the disc is convex, and a
                // pixel inside the run that misses the test by rounding gets no
                // cover, so the result is the pixel-by-pixel test's.
                auto inside = [&](int col) {
                    const float dx = float(col) - px;
                    return dx * dx + dy2 < reach2;
                };
                const float room = reach2 - dy2;
                if (!(room > 0.0f))
                    continue;
                const float half = std::sqrt(room);
                int from = std::max(b.colFrom, int(std::floor(px - half)) - 1);
                int to = std::min(b.colTo, int(std::ceil(px + half)) + 1);
                while (from <= to && !inside(from))
                    ++from;
                while (to >= from && !inside(to))
                    --to;
                if (from > to)
                    continue;
                int col = from;
                // Four columns at a time, each lane with the scalar operations.
                const __m128 vpx = _mm_set1_ps(px), vdy2 = _mm_set1_ps(dy2), vreach2 = _mm_set1_ps(reach2);
                const __m128 one = _mm_set1_ps(1.0f);
                for (; col + 3 <= to; col += 4) {
                    const __m128 dx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_setr_epi32(col, col + 1, col + 2, col + 3)), vpx);
                    const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), vdy2);
                    const __m128 t = _mm_sub_ps(one, _mm_div_ps(d2, vreach2));
                    const __m128 a = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(t, t), t), _mm_loadu_ps(opacity + col));
                    _mm_storeu_ps(&cover[size_t(col)], _mm_and_ps(a, _mm_cmplt_ps(d2, vreach2)));
                }
                for (; col <= to; ++col) {
                    const float dx = float(col) - px;
                    const float d2 = dx * dx + dy2;
                    const float t = 1.0f - d2 / reach2;
                    const float a = t * t * t * opacity[col];
                    cover[size_t(col)] = d2 < reach2 ? a : 0.0f;
                }
                // c + a (stroke - c) on red, green, blue and, in the fourth lane,
                // the paper share times 1 - a (the stroke's fourth lane is 0),
                // of each pixel at once.
                for (col = from; col <= to; ++col) {
                    float* p = canvas + 4 * size_t(col);
                    const __m128 c = _mm_loadu_ps(p);
                    _mm_storeu_ps(p, _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(cover[size_t(col)]), _mm_sub_ps(stroke, c))));
                }
            }
        }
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

bool paintStrokes(Planes& planes, const StrokeSettings& settings, Pelor::BaseCallback* callback, uint8_t* output,
                  Pelor::DataStorage::ProgressData* progress, StrokeTimes& times)
{
    const Clock::time_point setupBegin = Clock::now();
    const int64_t total = settings.strokes;
    StageProgress stage(progress, 0.8, total);
    const int capacity = pointCapacity(settings.maxLength, settings.step);
    std::vector<float> xs(size_t(capacity), 0.0f), ys(size_t(capacity), 0.0f);
    if (total <= 0 || planes.pixels() == 0)
        return !stage.cancelled();

    Pelor::RandomStream random(12345);
    Clock::time_point nextShow = Clock::now() + std::chrono::seconds(1);
    const int64_t phaseBoundary = (2 * total) / 3;
    const float secondMinLength = settings.minLength * 0.25f;
    const int secondCandidates = 30 * settings.candidates;
    const float lastX = float(planes.width - 1), lastY = float(planes.height - 1);
    const size_t w = size_t(planes.width);
    std::vector<float> directions(2 * planes.pixels());
    strokeDirections(planes.angle.data(), planes.pixels(), directions.data());
    planes.angle = {};
    const Clock::time_point loopBegin = Clock::now();
    times.setup = loopBegin - setupBegin;

    for (int64_t k = 0; k < total; ++k) {
        const bool early = k + 1 < phaseBoundary;
        const int candidates = early ? settings.candidates : secondCandidates;
        const float minLength = early ? settings.minLength : secondMinLength;

        Clock::time_point t0 = Clock::now();
        int x0 = 0, y0 = 0;
        chooseStart(planes, random, candidates, lastX, lastY, x0, y0);
        xs[0] = float(x0);
        ys[0] = float(y0);
        int count = 1;

        Clock::time_point t1 = Clock::now();
        traceStroke(planes.width, planes.height, x0, y0, +1, count, settings.step, settings.tolerance,
                    settings.maxLength, settings.inertia, xs.data(), ys.data(), capacity, planes.colour.data(),
                    directions.data());
        traceStroke(planes.width, planes.height, x0, y0, -1, count, settings.step, settings.tolerance,
                    settings.maxLength, settings.inertia, xs.data(), ys.data(), capacity, planes.colour.data(),
                    directions.data());

        Clock::time_point t2 = Clock::now();
        if (count > 0 && float(count) * settings.step > minLength) {
            const float* colour = &planes.colour[4 * (size_t(y0) * w + size_t(x0))];
            paintStroke(planes, xs.data(), ys.data(), count, settings.radiusFactor * float(count), colour);
        }

        Clock::time_point t3 = Clock::now();
        if (callback && k != 0 && k % 128 == 0 && t3 >= nextShow) {
            writeCanvas(planes, output);
            callback->ShowBuffer();
            nextShow = Clock::now() + std::chrono::seconds(1);
        }

        Clock::time_point t4 = Clock::now();
        const bool stop = stage.step();
        Clock::time_point t5 = Clock::now();
        times.start += t1 - t0;
        times.grow += t2 - t1;
        times.paint += t3 - t2;
        times.show += t4 - t3;
        times.progress += t5 - t4;
        if (stop)
            return false;
    }
    times.loop = Clock::now() - loopBegin;
    return true;
}

} // namespace Pastel
