// The front-by-front fill and its visitors.

#include "filter/styles/outline/WaveFill.h"

#include "filter/styles/outline/ToolSupport.h"

#include <cstdlib>

namespace Outline {

s_fillWave::s_fillWave(Pelor::DataStorage::ProgressData* progress_, int width_, int height_)
    : progress(progress_)
    , width(width_)
    , height(height_)
{
}

s_fillWave::~s_fillWave() = default;

namespace {

// The wave from (x, y): take(x, y) labels a point, joins(N, F) says whether
// neighbour N of front point F is taken (see WaveFill.h for the order).
// Both are inlined, so a visitor of a final type pays no call per neighbour.
template <class Take, class Joins>
bool waveFill(Pelor::DataStorage::ProgressData* progress, int width, int height, std::vector<WavePoint>& front,
              std::vector<WavePoint>& next, int x, int y, Take take, Joins joins)
{
    static constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    front.clear();
    take(x, y);
    front.push_back({x, y});
    for (;;) {
        next.clear();
        for (const WavePoint& f : front)
            for (const auto& o : kOffsets) {
                const int nx = f.x + o[0], ny = f.y + o[1];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    continue;
                if (joins(nx, ny, f.x, f.y)) {
                    take(nx, ny);
                    next.push_back({nx, ny});
                }
            }
        if (Detail::cancelled(progress))
            return false;
        if (next.empty())
            return true;
        front.swap(next);
    }
}

} // namespace

bool s_fillWave::fill(int x, int y)
{
    return waveFill(progress, width, height, front_, next_, x, y, [this](int px, int py) { setPoint(px, py); },
                    [this](int nx, int ny, int fx, int fy) { return testPoint(nx, ny, fx, fy) && isFree(nx, ny); });
}

s_accPoint::s_accPoint(Pelor::DataStorage::ProgressData* progress_, int width_, int height_, const float* input,
                       float* output, float low)
    : s_fillWave(progress_, width_, height_)
    , input_(input)
    , output_(output)
    , low_(low)
{
}

void s_accPoint::setPoint(int x, int y)
{
    const size_t i = size_t(y) * size_t(width) + size_t(x);
    output_[i] = input_[i];
}

bool s_accPoint::isFree(int x, int y)
{
    return output_[size_t(y) * size_t(width) + size_t(x)] < 0.0f;
}

bool s_accPoint::testPoint(int x, int y, int, int)
{
    return input_[size_t(y) * size_t(width) + size_t(x)] >= low_;
}

s_MPoint::s_MPoint(Pelor::DataStorage::ProgressData* progress_, int width_, int height_, const float* input,
                   int radius)
    : s_fillWave(progress_, width_, height_)
    , input_(input)
    , mask_(size_t(2 * radius + 1) * size_t(2 * radius + 1), 0)
    , r_(radius)
{
}

void s_MPoint::setPoint(int x, int y)
{
    cell(x, y) = 1;
}

bool s_MPoint::isFree(int x, int y)
{
    return cell(x, y) == 0;
}

bool s_MPoint::testPoint(int x, int y, int fromX, int fromY)
{
    return std::abs(x - cx_) <= r_ && std::abs(y - cy_) <= r_ &&
           (x - fromX) * (fromX - cx_) + (y - fromY) * (fromY - cy_) >= 0 &&
           input_[size_t(y) * size_t(width) + size_t(x)] >= 1.0f;
}

s_addPoint::s_addPoint(Pelor::DataStorage::ProgressData* progress_, int width_, int height_, const float* lab,
                       int* labels, float* means, float threshold)
    : s_fillWave(progress_, width_, height_)
    , lab_(lab)
    , labels_(labels)
    , means_(means)
    , threshold_(threshold)
{
}

void s_addPoint::startRegion(int region)
{
    region_ = region;
    count_ = 0;
    float* mean = means_ + 3 * size_t(region);
    mean[0] = mean[1] = mean[2] = 0.0f;
}

void s_addPoint::setPoint(int x, int y)
{
    take(size_t(y) * size_t(width) + size_t(x));
}

bool s_addPoint::isFree(int x, int y)
{
    return freeAt(size_t(y) * size_t(width) + size_t(x));
}

bool s_addPoint::testPoint(int x, int y, int, int)
{
    return nearMean(size_t(y) * size_t(width) + size_t(x));
}

// The test of the mean reads nothing the labels change, so asking whether the
// pixel is free first gives the same regions and skips the distance for the
// many neighbours already taken.
bool s_addPoint::fill(int x, int y)
{
    const size_t w = size_t(width);
    return waveFill(
        progress, width, height, front_, next_, x, y, [this, w](int px, int py) { take(size_t(py) * w + size_t(px)); },
        [this, w](int nx, int ny, int, int) {
            const size_t i = size_t(ny) * w + size_t(nx);
            return freeAt(i) && nearMean(i);
        });
}

} // namespace Outline
