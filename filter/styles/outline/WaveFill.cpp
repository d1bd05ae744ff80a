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

bool s_fillWave::fill(int x, int y)
{
    static constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    front_.clear();
    setPoint(x, y);
    front_.push_back({x, y});
    for (;;) {
        next_.clear();
        for (const Point& f : front_)
            for (const auto& o : kOffsets) {
                const int nx = f.x + o[0], ny = f.y + o[1];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    continue;
                if (testPoint(nx, ny, f.x, f.y) && isFree(nx, ny)) {
                    setPoint(nx, ny);
                    next_.push_back({nx, ny});
                }
            }
        if (Detail::cancelled(progress))
            return false;
        if (next_.empty())
            return true;
        front_.swap(next_);
    }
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
    const size_t i = size_t(y) * size_t(width) + size_t(x);
    labels_[i] = region_;
    const float* p = lab_ + 3 * i;
    float* mean = means_ + 3 * size_t(region_);
    const float before = float(count_), after = float(count_ + 1);
    for (int c = 0; c < 3; ++c)
        mean[c] = (mean[c] * before + p[c]) / after;
    ++count_;
}

bool s_addPoint::isFree(int x, int y)
{
    return labels_[size_t(y) * size_t(width) + size_t(x)] < 0;
}

bool s_addPoint::testPoint(int x, int y, int, int)
{
    const float* p = lab_ + 3 * (size_t(y) * size_t(width) + size_t(x));
    const float* mean = means_ + 3 * size_t(region_);
    const float dL = p[0] - mean[0], da = p[1] - mean[1], db = p[2] - mean[2];
    return dL * dL + da * da + db * db < threshold_;
}

} // namespace Outline
