#pragma once

// Fixtures shared by the points style's tests: the RGBA format, small
// pictures, a capture of the log, and progress records that cancel or stop
// at a chosen moment.

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelFormat.h"
#include "tests/common/LogCapture.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace PointsTest {

namespace ChannelId = Pelor::DataStorage::ChannelId;
namespace ElementType = Pelor::DataStorage::ElementType;
using Pelor::DataStorage::PixelFormat;

inline const PixelFormat kRgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha},
                               ElementType::UInt8);

// A w x h RGBA picture: smooth colour gradients with a few shapes, alpha
// set to `alpha`.
inline std::vector<uint8_t> scene(int w, int h, uint8_t alpha = 255)
{
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const int dx = x - w / 3, dy = y - h / 2;
            const bool disc = dx * dx + dy * dy < (h / 4) * (h / 4);
            const bool bar = x > 2 * w / 3 && x < 2 * w / 3 + w / 8;
            p[0] = uint8_t(disc ? 220 : 40 + 180 * x / std::max(w - 1, 1));
            p[1] = uint8_t(disc ? 60 : bar ? 30 : 60 + 150 * y / std::max(h - 1, 1));
            p[2] = uint8_t(bar ? 200 : 90);
            p[3] = alpha;
        }
    return px;
}

// Pseudo-random bytes (a fixed xorshift sequence).
inline std::vector<uint8_t> noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t s = seed | 1u;
    for (auto& b : v) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = uint8_t(s >> 24);
    }
    return v;
}

// FNV-1a of a byte range (this folder's own offset basis: its expected hashes
// were taken with it).
inline uint64_t pointsFnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// A progress record that calls `onStep` after every step it counts, with
// the stage total and the done count at that moment. Steps come from the
// job pool's workers too: the observer runs under a lock, so it sees the
// published values one after another, as a progress bar does.
class WatchingProgress : public Pelor::DataStorage::ProgressData {
public:
    std::function<void(WatchingProgress&)> onStep;
    int steps = 0;

    void step() override
    {
        ProgressData::step();
        watched();
    }
    void stepBy(int n) override
    {
        ProgressData::stepBy(n);
        watched();
    }

private:
    void watched()
    {
        std::lock_guard<std::mutex> lock(watch_);
        ++steps;
        if (onStep)
            onStep(*this);
    }
    std::mutex watch_;
};

// sRGB <-> CIE L*a*b* (D65) in double precision with the exact functions.
struct LabD {
    double L, a, b;
};

inline double srgbToLinear(double v)
{
    return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
}

inline double linearToSrgb(double v)
{
    return v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
}

inline double f(double t)
{
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16) / 116;
}

inline double fInverse(double t)
{
    return t > 6.0 / 29.0 ? t * t * t : (116 * t - 16) * 27.0 / 24389.0;
}

// sRGB (D65) to CIE L*a*b* with the D65 white.
inline LabD referenceLab(int R, int G, int B)
{
    const double r = srgbToLinear(R / 255.0), g = srgbToLinear(G / 255.0), b = srgbToLinear(B / 255.0);
    const double X = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double Z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
    const double fx = f(X / 0.95047), fy = f(Y), fz = f(Z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// L*a*b* back to sRGB components 0..1 (not clamped).
inline void referenceRgb(double L, double a, double b, double (&rgb)[3])
{
    const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    const double X = 0.95047 * fInverse(fx), Y = fInverse(fy), Z = 1.08883 * fInverse(fz);
    rgb[0] = linearToSrgb(3.2406 * X - 1.5372 * Y - 0.4986 * Z);
    rgb[1] = linearToSrgb(-0.9689 * X + 1.8758 * Y + 0.0415 * Z);
    rgb[2] = linearToSrgb(0.0557 * X - 0.2040 * Y + 1.0570 * Z);
}


} // namespace PointsTest
