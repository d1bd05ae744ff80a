// The gradient renderer on a 4096 x 4096 RGBA plane in each of the five
// shapes, 8-bit and float, dithering off and on ("Pelor"), beside
//  - "Loop": a straight per-pixel loop over an interleaved buffer of the same
//    samples, which evaluates the same position formula and searches the
//    segment from the first point at every pixel;
//  - "QPainter": QPainter filling a QImage (ARGB32 premultiplied, 8-bit only)
//    with QLinearGradient, QRadialGradient or QConicalGradient, for the three
//    shapes Qt has (linear, radial, angle) with the same three stops; beside
//    the undithered runs only, as QPainter does not dither.
// One thread. Steady state: every plane, buffer and image is made before the
// timing and reused. Names follow "<operation>/<implementation>", so the
// shared main prints each peer's time over ours (above 1: ours is faster).

#include "cmm/gradient/GradientRender.h"

#include <benchmark/benchmark.h>

#include <QConicalGradient>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

constexpr int kSize = 4096;
constexpr int64_t kPixels = int64_t(kSize) * kSize;

const char* const kShapeNames[] = {"Linear", "Radial", "Angle", "Reflected", "Diamond"};

ColorExchange rgb(float r, float g, float b)
{
    ColorExchange c(ColorSpace_RGB);
    c.values[0] = r, c.values[1] = g, c.values[2] = b;
    return c;
}

GradientData benchGradient()
{
    GradientData g;
    g.smooth = 100;
    g.points.clear();
    for (auto [pos, opacity, color] : {std::tuple{0.0f, 100, rgb(0.9f, 0.1f, 0.2f)},
             std::tuple{0.4f, 60, rgb(0.2f, 0.7f, 0.5f)}, std::tuple{1.0f, 90, rgb(0.1f, 0.3f, 0.9f)}}) {
        GradientData::Point p;
        p.position = pos;
        p.opacity = opacity;
        p.color = color;
        g.points.push_back(p);
    }
    return g;
}

GradientGeometry benchGeometry(int shape, bool dither)
{
    GradientPlacement pl;
    pl.shape = shape;
    pl.angle = 30;
    pl.scale = 0.8;
    pl.dither = dither;
    return computeGradientGeometry(pl, IRect(0, 0, kSize, kSize));
}

void setCounters(benchmark::State& state)
{
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kPixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void pelorRender(benchmark::State& state, int shape, int type, bool dither)
{
    const GradientData g = benchGradient();
    const GradientGeometry geo = benchGeometry(shape, dither);
    PixelPlane plane(ChannelSet(0x201Cu), type, ISize(kSize, kSize));
    const Region region(plane.rect());
    // One rendering first, so that the timed ones find their tiles allocated
    // as the peers find their buffers.
    renderGradient(plane, g, geo, region, nullptr, 0, nullptr);
    for (auto _ : state) {
        renderGradient(plane, g, geo, region, nullptr, 0, nullptr);
        benchmark::ClobberMemory();
    }
    setCounters(state);
}

// The straightforward evaluation: per pixel the position, a search from the
// first point, the smoothed weight and four mixed samples.
template <class T>
void loopRender(benchmark::State& state, int shape, bool dither)
{
    const GradientData g = benchGradient();
    const GradientGeometry geo = benchGeometry(shape, dither);
    const int n = int(g.points.size());
    std::vector<double> table;
    const double full = sizeof(T) == 1 ? 255.0 : 1.0;
    for (const auto& p : g.points) {
        for (int k = 0; k < 3; ++k)
            table.push_back(sizeof(T) == 1 ? std::round(p.color.values[k] * full) : p.color.values[k]);
        table.push_back(sizeof(T) == 1 ? std::trunc(p.opacity * 0.01 * full) : p.opacity * 0.01);
    }
    std::vector<T> out(size_t(kPixels) * 4);
    const double mx = geo.endX - geo.startX, my = geo.endY - geo.startY;
    const double len = std::hypot(mx, my), ux = mx / (len * len), uy = my / (len * len);
    const double base = std::atan2(uy, ux);
    const double gs = g.smooth * 0.01;
    unsigned seed = 1;
    for (auto _ : state) {
        T* o = out.data();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x, o += 4) {
                const double dx = x - geo.startX, dy = y - geo.startY;
                double p;
                switch (shape) {
                case 0: p = dx * ux + dy * uy; break;
                case 1: p = std::sqrt(dx * dx + dy * dy) / len; break;
                case 2: {
                    const double a = (std::atan2(dy, dx) - base) / 6.283185307179586;
                    p = a < 0 ? a + 1 : a;
                    break;
                }
                case 3: p = std::fabs(dx * ux + dy * uy); break;
                default: p = std::fabs(dx * ux + dy * uy) + std::fabs(dx * uy - dy * ux); break;
                }
                int lo = 0;
                double w = 0;
                if (p >= 1) {
                    lo = n - 2, w = 1;
                } else if (p > 0) {
                    while (lo + 1 < n - 1 && g.points[size_t(lo + 1)].position < p)
                        ++lo;
                    const double t = (p - g.points[size_t(lo)].position) /
                                     (g.points[size_t(lo + 1)].position - g.points[size_t(lo)].position);
                    w = (1 - gs) * t + gs * t * t * (3 - 2 * t);
                }
                for (int k = 0; k < 4; ++k) {
                    double v = (1 - w) * table[size_t(lo * 4 + k)] + w * table[size_t(lo * 4 + 4 + k)];
                    if constexpr (sizeof(T) == 1) {
                        if (dither) {
                            seed = seed * 1103515245u + 12345u;
                            v += (int((seed >> 16) % 11) - 5) * 0.08;
                        }
                        o[k] = T(std::min(255.0, std::max(0.0, v + 0.5)));
                    } else {
                        o[k] = T(std::min(1.0, std::max(0.0, v)));
                    }
                }
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setCounters(state);
}

void qpainterRender(benchmark::State& state, int shape)
{
    const GradientGeometry geo = benchGeometry(shape, false);
    const QPointF start(geo.startX, geo.startY), end(geo.endX, geo.endY);
    QGradient* gradient = nullptr;
    QLinearGradient linear(start, end);
    QRadialGradient radial(start, std::hypot(geo.endX - geo.startX, geo.endY - geo.startY));
    // Qt's conical angle runs counter-clockwise from its start angle.
    QConicalGradient conical(start, -std::atan2(geo.endY - geo.startY, geo.endX - geo.startX) * 180 / M_PI);
    gradient = shape == 0 ? static_cast<QGradient*>(&linear)
                          : shape == 1 ? static_cast<QGradient*>(&radial) : static_cast<QGradient*>(&conical);
    gradient->setColorAt(0.0, QColor::fromRgbF(0.9, 0.1, 0.2, 1.0));
    gradient->setColorAt(0.4, QColor::fromRgbF(0.2, 0.7, 0.5, 0.6));
    gradient->setColorAt(1.0, QColor::fromRgbF(0.1, 0.3, 0.9, 0.9));
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(image.rect(), QBrush(*gradient));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
    setCounters(state);
}

const int registered = [] {
    for (int shape = 0; shape < 5; ++shape)
        for (int type : {int(ElementType::UInt8), int(ElementType::Float)})
            for (bool dither : {false, true}) {
                if (type == ElementType::Float && dither)
                    continue; // float planes are never dithered
                const std::string op = std::string("Gradient") + kShapeNames[shape] +
                                       (type == ElementType::UInt8 ? "U8" : "F32") + (dither ? "Dither" : "");
                benchmark::RegisterBenchmark((op + "/Pelor").c_str(),
                    [=](benchmark::State& s) { pelorRender(s, shape, type, dither); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark((op + "/Loop").c_str(),
                    [=](benchmark::State& s) {
                        if (type == ElementType::UInt8)
                            loopRender<uint8_t>(s, shape, dither);
                        else
                            loopRender<float>(s, shape, dither);
                    })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                if (shape <= 2 && type == ElementType::UInt8 && !dither)
                    benchmark::RegisterBenchmark((op + "/QPainter").c_str(),
                        [=](benchmark::State& s) { qpainterRender(s, shape); })
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
            }
    return 0;
}();

} // namespace
