// The front-by-front fill and its visitors.

#include "filter/styles/outline/WaveFill.h"

#include "filter/styles/outline/ToolSupport.h"

#include <bit>
#include <cstddef>
#include <cstdlib>

namespace Outline {

// Grows a set of pixels outward from a seed, one front at a time, and supplies three rules for
// which pixels may join. The generic fill asks testPoint and isFree about a neighbour and then
// calls setPoint, which must make isFree answer false, or the wave would take the same pixel
// again. The visitors keep that mark in an output plane, a mask or a label plane, and it outlives
// the fill. A region has to be started, or a centre set, before the fill that uses it. The region
// visitor's own fill hides the base one, which is not virtual.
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
    // The seed is taken without a bounds check, testPoint or isFree, so the caller must pass a
    // pixel inside the grid.
    setPoint(x, y);
    front_.push_back({x, y});
    for (;;) {
        next_.clear();
        for (const WavePoint& f : front_)
            for (const auto& o : kOffsets) {
                const int nx = f.x + o[0], ny = f.y + o[1];
                // The visitors index their planes unchecked, so this test has to come before
                // testPoint and isFree.
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    continue;
                if (testPoint(nx, ny, f.x, f.y) && isFree(nx, ny)) {
                    // Marking at once, not when the next front is walked, keeps a pixel that
                    // touches two front points from being queued twice.
                    setPoint(nx, ny);
                    next_.push_back({nx, ny});
                }
            }
        // Pixels taken before a cancel stay marked; nothing is rolled back.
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
    // The copied strength is also the taken mark, so it must not be negative: isFree would still
    // call such a pixel free.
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

// The mask is zeroed only here, and fill does not clear it, so marks stay until they are reset
// through cell(). Radius 2 gives 25 cells.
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
    // The box test also guards the mask index isFree uses next. The sum is the dot product of the
    // step and F's offset from the centre: with centre (10,10) and F (12,10), a step to (11,10)
    // gives -2 and is refused, one to (12,11) gives 0 and passes.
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

// Call this before each region's fill. With count 0 the first take sets the mean to the seed's own
// colour. The number must not be negative, since a negative label means free.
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

// The wave of s_fillWave with the region's checks called directly. The test
// of the mean reads nothing the labels change, and taking one neighbour of F
// frees or takes no other, so which of F's eight neighbours are free is read
// at once, before any is taken; the free ones are then tested against the
// moving mean in the offsets' order. The regions are those of the generic
// wave, without a distance for the many neighbours already taken.
bool s_addPoint::fill(int x, int y)
{
    static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    const ptrdiff_t w = width;
    // Entry k is the index distance of the offset kDx[k], kDy[k], so the tables must keep the same
    // order. At width 100, k = 7 is +101.
    const ptrdiff_t step[8] = {-w - 1, -w, -w + 1, -1, 1, w - 1, w, w + 1};
    front_.clear();
    take(size_t(y) * size_t(w) + size_t(x));
    front_.push_back({x, y});
    for (;;) {
        next_.clear();
        for (const WavePoint& f : front_) {
            const ptrdiff_t i = ptrdiff_t(f.y) * w + f.x;
            unsigned free = 0;
            // Away from the border all eight neighbours exist. At x = 0, index i - 1 would be the
            // last pixel of the row above, hence the checked branch.
            if (f.x > 0 && f.y > 0 && f.x + 1 < width && f.y + 1 < height) {
                for (int k = 0; k < 8; ++k)
                    free |= unsigned(freeAt(size_t(i + step[k]))) << k;
            } else {
                for (int k = 0; k < 8; ++k) {
                    const int nx = f.x + kDx[k], ny = f.y + kDy[k];
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height)
                        free |= unsigned(freeAt(size_t(i + step[k]))) << k;
                }
            }
            for (; free != 0; free &= free - 1) {
                // The lowest set bit comes first and the loop step clears it, so bits 1, 4 and 7
                // are visited in that order.
                const int k = std::countr_zero(free);
                const size_t n = size_t(i + step[k]);
                if (nearMean(n)) {
                    take(n);
                    next_.push_back({f.x + kDx[k], f.y + kDy[k]});
                }
            }
        }
        if (Detail::cancelled(progress))
            return false;
        if (next_.empty())
            return true;
        front_.swap(next_);
    }
}

} // namespace Outline
