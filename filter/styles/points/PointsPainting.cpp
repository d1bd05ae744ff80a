// The points stage of the points filter.
//
// Streams (each seeded randomSeed + k): 1 candidate positions (x, then y),
// 2 centre jitter (x, then y), 4 hue shift, 6 radius, 7 aspect, 8 stripe
// variation. A dot is the ellipse of the points whose distances to the foci
// F1, F2 add up to less than 2R; its opacity rises by 0.3 per pixel of depth
// inside the edge up to 1 and, while the relief is below one half, is carved
// by stripes along the dot's axis. Positions wider or higher than 32768
// pixels are drawn from two draws each, so every column and row can be
// chosen.

#include "filter/styles/points/PointsPainting.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/PointsParams.h"
#include "filter/styles/points/PointsCache.h"
#include "filter/styles/points/PointsCallback.h"
#include "filter/styles/common/RandomStream.h"

#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Points {

using Pelor::Modulo;
using Pelor::RandomStream;

namespace ChannelId = Pelor::DataStorage::ChannelId;

namespace {

// Truncation toward zero, saturated to the int range; NaN gives 0.
int truncToInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v < -2147483648.0f)
        return INT_MIN;
    return int(v);
}

// The dot colour: hue shifted by up to +-hueRange degrees and saturation
// raised by `saturation` (0..100 scale) in HSV. Grey colours stay as they are
// and draw nothing.
void varyColour(float (&rgb)[3], float hueRange, int saturation, RandomStream& hueStream)
{
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    if (!(mx > mn))
        return;
    const float delta = mx - mn;
    const float V = mx / 2.55f;
    const float S = delta * 100.0f / mx;
    float H;
    if (std::fabs(b - mx) < 0.01f)
        H = 60.0f * (r - g) / delta + 240.0f;
    else if (std::fabs(g - mx) < 0.01f)
        H = 60.0f * (b - r) / delta + 120.0f;
    else
        H = 60.0f * (g - b) / delta;
    if (H < 0.0f)
        H += 360.0f;

    const float S2 = std::min(100.0f, S + float(saturation));
    float H2 = H + hueRange * hueStream.nextSigned();
    if (H2 < 0.0f)
        H2 += 360.0f;
    if (H2 > 360.0f)
        H2 -= 360.0f;

    const float v = V / 100.0f;
    const float ss = S2 / 100.0f;
    float h6 = H2 / 60.0f;
    if (h6 == 6.0f)
        h6 = 0.0f;
    const int i = std::clamp(int(h6), 0, 5);
    const float f = h6 - float(i);
    const float pv = v * (1.0f - ss);
    const float qv = v * (1.0f - ss * f);
    const float tv = v * (1.0f - ss * (1.0f - f));
    float out[3];
    switch (i) {
    case 0: out[0] = v, out[1] = tv, out[2] = pv; break;
    case 1: out[0] = qv, out[1] = v, out[2] = pv; break;
    case 2: out[0] = pv, out[1] = v, out[2] = tv; break;
    case 3: out[0] = pv, out[1] = qv, out[2] = v; break;
    case 4: out[0] = tv, out[1] = pv, out[2] = v; break;
    default: out[0] = v, out[1] = pv, out[2] = qv; break;
    }
    for (int c = 0; c < 3; ++c)
        rgb[c] = 255.0f * out[c];
}

// The position (index into the plane) of the first of the least covered of
// up to `count` candidates, each drawn from the stream as x, then y; an
// uncovered candidate ends the search. The stream is left after the last
// candidate examined. The reads land on random places of a large plane, so
// candidates are drawn ahead in batches from a copy of the stream and their
// coverage prefetched; draws beyond the end of the search are not consumed.
size_t chooseCandidate(RandomStream& stream, const uint8_t* coverage, const Modulo& w, const Modulo& h, int count)
{
    constexpr int kBatch = 32;
    size_t index[kBatch];
    uint32_t after[kBatch];
    size_t bestIndex = 0;
    int best = 256; // above every coverage: the first candidate is taken
    int batch = 1;  // early on the first candidate is mostly uncovered
    for (int t = 0; t < count; t += batch, batch = kBatch) {
        const int n = std::min(batch, count - t);
        RandomStream ahead = stream;
        for (int k = 0; k < n; ++k) {
            const int x = ahead.nextBelow(w);
            const int y = ahead.nextBelow(h);
            index[k] = size_t(y) * size_t(w.divisor()) + size_t(x);
            after[k] = ahead.state();
            __builtin_prefetch(coverage + index[k]);
        }
        for (int k = 0; k < n; ++k) {
            const int cov = coverage[index[k]];
            if (cov < best) {
                best = cov;
                bestIndex = index[k];
                if (best == 0) {
                    stream = RandomStream(after[k]);
                    return bestIndex;
                }
            }
        }
        stream = ahead;
    }
    return bestIndex;
}

} // namespace

int64_t dotCount(const Params& params, int w, int h)
{
    const float s = float(params.pointSize) / 10.0f;
    const float a0 = 1.0f - float(params.aspect) / 100.0f;
    const float area = float(int64_t(std::max(w, 0)) * int64_t(std::max(h, 0)));
    const float n = float(params.numPoints) / 200.0f * area / ((0.6f * a0 + 0.4f) * (s * s));
    if (!(n > 0.0f))
        return 0;
    if (n < 1.0f)
        return 1;
    // A valid record asks for at most 1.25 dots per pixel; a record outside
    // the ranges (a size of 0) is held to 2.
    const float most = 2.0f * area;
    return int64_t(std::min(n, most));
}

bool paintDots(Cache& cache, const Params& params, const Pelor::IRect& rect, const Pelor::ISize& fullSize,
               const uint8_t* source, const Pelor::DataStorage::PixelFormat& format,
               Pelor::DataStorage::ProgressData* progress, Pelor::PointsCallback* display, QElapsedTimer* timer)
{
    const int w = rect.width();
    const int h = rect.height();
    Pelor::DataStorage::ProgressStage stage(progress);
    const int64_t N = w > 0 && h > 0 ? dotCount(params, w, h) : 0;
    if (progress)
        progress->setTotal(int(std::min<int64_t>(N, INT_MAX)));
    if (N <= 0)
        return !(progress && progress->isCanceled());

    const float s = float(params.pointSize) / 10.0f;
    const float a0 = 1.0f - float(params.aspect) / 100.0f;
    const float theta = float(params.axisAngle) * 3.14159265358979f / 180.0f;
    const float fallbackX = std::cos(theta);
    const float fallbackY = -std::sin(theta);
    const int64_t fullArea = int64_t(std::max(fullSize.w, 0)) * int64_t(std::max(fullSize.h, 0));
    const int candidates = fullArea >= 40 ? int(std::min<int64_t>(fullArea / 4, 1000)) : 10;
    const float hueRange = float(params.hueScatter) / 100.0f * 90.0f;
    const float J = float(std::min(fullSize.w, fullSize.h)) * 0.015f * (float(params.jitter) / 100.0f) * 0.5f;
    const float sigma = (1.0f - float(params.stripeLevel) / 100.0f) * 0.5f;
    const float tau = std::max(1e-5f, 0.2f * cache.maxGradient * float(params.gradientThreshold) / 100.0f);
    const float rho = float(params.relief) / 100.0f;
    const bool vary = params.hueScatter > 0 || params.saturation != 0;
    const float kappa = 0.3f;
    const bool stripes = rho < 0.5f && sigma > 0.0f;
    const float depth = (1.0f - 2.0f * rho) * sigma;

    const uint32_t seed = uint32_t(params.randomSeed);
    RandomStream positions(seed + 1u), jitter(seed + 2u), hues(seed + 4u), radii(seed + 6u), aspects(seed + 7u),
        stripeStream(seed + 8u);

    const int stride = format.count();
    const int offR = format.offset(format.indexOf(ChannelId::Red));
    const int offG = format.offset(format.indexOf(ChannelId::Green));
    const int offB = format.offset(format.indexOf(ChannelId::Blue));
    const Modulo columns{uint32_t(w)}, rows{uint32_t(h)};
    uint8_t* coverage = cache.coverage.data();
    float* canvas = cache.canvas.data();
    float* height = cache.height.data();

    for (int64_t dot = 0; dot < N; ++dot) {
        const size_t at = chooseCandidate(positions, coverage, columns, rows, candidates);
        const int px0 = int(at % size_t(w));
        const int py0 = int(at / size_t(w));

        // Axis along the contour, or the fallback where the gradient is weak.
        const float gx = cache.gradX[at];
        const float gy = cache.gradY[at];
        const float m = std::sqrt(gx * gx + gy * gy);
        const float axisX = m > tau ? gy / m : fallbackX;
        const float axisY = m > tau ? -gx / m : fallbackY;

        const uint8_t* px = source + at * size_t(stride);
        float colour[3] = {float(px[offR]), float(px[offG]), float(px[offB])};
        if (vary)
            varyColour(colour, hueRange, params.saturation, hues);

        int Mx = px0, My = py0;
        if (J > 0.0f) {
            const float ux = jitter.nextSigned();
            const float uy = jitter.nextSigned();
            Mx = truncToInt(float(px0) + J * ux);
            My = truncToInt(float(py0) + J * uy);
        }

        const float R = 2.1f * s + 0.5f * s * radii.nextSigned();
        const float a = a0 + 0.25f * aspects.nextSigned();
        const float e = a < 0.0f ? 0.4f : 0.6f * std::min(1.0f, a) + 0.4f;
        const float b = e * R;
        const float c = std::sqrt(std::max(0.0f, R * R - b * b));
        const float f1x = float(Mx) - c * axisX, f1y = float(My) - c * axisY;
        const float f2x = float(Mx) + c * axisX, f2y = float(My) + c * axisY;
        const float u8 = stripeStream.nextSigned();
        const float carve = std::clamp(sigma + 0.3f * u8, 0.0f, 1.0f);
        const float stripeOffset = 0.5f * u8 - 1.0f;

        const int y0 = std::max(0, truncToInt(std::min(f1y, f2y) - (b + 1.0f)));
        const int y1 = std::min(h - 1, truncToInt(std::max(f1y, f2y) + (b + 1.0f)));
        const int x0 = std::max(0, truncToInt(std::min(f1x, f2x) - (b + 1.0f)));
        const int x1 = std::min(w - 1, truncToInt(std::max(f1x, f2x) + (b + 1.0f)));
        const float string = 2.0f * R;
        for (int py = y0; py <= y1; ++py) {
            for (int pxi = x0; pxi <= x1; ++pxi) {
                const float d1x = float(pxi) - f1x, d1y = float(py) - f1y;
                const float d2x = float(pxi) - f2x, d2y = float(py) - f2y;
                const float sum = std::sqrt(d1x * d1x + d1y * d1y) + std::sqrt(d2x * d2x + d2y * d2y);
                if (sum >= string)
                    continue;
                const float t = string - sum;
                float alpha = std::min(1.0f, kappa * t);
                const float p = (float(int64_t(py) - My) * axisX - float(int64_t(pxi) - Mx) * axisY) * 0.26f;
                const float ms = std::fabs(p - std::floor(p) - 0.5f);
                if (stripes)
                    alpha *= std::clamp(1.0f + depth * (2.0f * ms + stripeOffset), 0.0f, 1.0f);
                if (alpha <= 0.0f)
                    continue;
                const size_t i = size_t(py) * size_t(w) + size_t(pxi);
                if (rho > 0.0f) {
                    height[i] = height[i] / 3.0f + std::sqrt(t / (string - c)) + alpha / 4.0f;
                    if (sigma > 0.0f)
                        height[i] -= carve * alpha * ms;
                }
                float* cv = canvas + 3 * i;
                for (int k = 0; k < 3; ++k)
                    cv[k] += (colour[k] - cv[k]) * alpha;
                coverage[i] = uint8_t(coverage[i] + int(float(255 - coverage[i]) * alpha + 0.5f));
            }
        }

        if (progress) {
            progress->step();
            if (progress->isCanceled())
                return false;
            if (progress->isStopped())
                return true;
        }
        if (display && timer && timer->elapsed() >= 1000) {
            display->makeBuff(nullptr, false);
            display->ShowBuffer();
            timer->restart();
        }
    }
    return true;
}

} // namespace Points
