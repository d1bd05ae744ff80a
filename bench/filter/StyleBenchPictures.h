#pragma once

// The pictures the painting-style benchmarks work on, 8-bit RGBA, decoded or
// made once: a smooth photo (the astronaut sample scaled to the size) and a
// detail-rich one (plasma-like colour noise under many hard-edged shapes).

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Pelor::Bench {

inline const std::vector<uint8_t>& smoothPhoto(int width, int height)
{
    static std::map<std::pair<int, int>, std::vector<uint8_t>> cache;
    std::vector<uint8_t>& rgba = cache[{width, height}];
    if (rgba.empty()) {
        QImage image(QStringLiteral(PELOR_BENCH_DATA_DIR "/astronaut.png"));
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGBA8888);
        rgba.resize(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height && !image.isNull(); ++y)
            std::copy(image.constScanLine(y), image.constScanLine(y) + 4 * width,
                      rgba.begin() + 4 * size_t(y) * size_t(width));
    }
    return rgba;
}

inline const std::vector<uint8_t>& smoothPhoto(int size) { return smoothPhoto(size, size); }

inline const std::vector<uint8_t>& detailedPicture(int size)
{
    static std::map<int, std::vector<uint8_t>> cache;
    std::vector<uint8_t>& rgba = cache[size];
    if (rgba.empty()) {
        rgba.resize(size_t(size) * size_t(size) * 4);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> phase(0, 6.283);
        double ph[4][3];
        for (auto& octave : ph)
            for (double& p : octave)
                p = phase(rng);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                for (int c = 0; c < 3; ++c) {
                    double v = 128;
                    for (int o = 0; o < 4; ++o) {
                        const double f = 0.01 * (1 << (2 * o)) * (c + 1) / 2.0;
                        v += 60.0 / (o + 1) * std::sin(x * f + ph[o][c]) * std::cos(y * f * 1.3 + ph[o][(c + 1) % 3]);
                    }
                    v += int(rng() % 17) - 8;
                    rgba[4 * (size_t(y) * size_t(size) + size_t(x)) + size_t(c)] = uint8_t(std::clamp(v, 0.0, 255.0));
                }
        std::uniform_int_distribution<int> pos(0, size - 1), extent(4, std::max(5, size / 12)), colour(0, 255);
        for (int k = 0; k < size / 2; ++k) {
            const int cx = pos(rng), cy = pos(rng), r = extent(rng);
            const uint8_t col[3] = {uint8_t(colour(rng)), uint8_t(colour(rng)), uint8_t(colour(rng))};
            const bool disc = k % 2 == 0;
            for (int y = std::max(0, cy - r); y < std::min(size, cy + r); ++y)
                for (int x = std::max(0, cx - r); x < std::min(size, cx + r); ++x)
                    if (!disc || (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                        std::copy(col, col + 3, &rgba[4 * (size_t(y) * size_t(size) + size_t(x))]);
        }
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
    }
    return rgba;
}

struct BenchPicture {
    const char* name;
    const std::vector<uint8_t>& (*make)(int);
};
inline const BenchPicture kBenchPictures[] = {{"smooth1024", smoothPhoto}, {"detail1024", detailedPicture}};
constexpr int kBenchSize = 1024;

} // namespace Pelor::Bench
