// The comics segmentation: step totals, region growing from the grid seeds,
// merging of small regions (also when nothing can be merged), the majority
// vote along region boundaries against a brute-force reference, colouring at
// boundaries and picture borders, label order, cancellation, tiny pictures.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/outline/EdgeDetection.h"
#include "filter/styles/outline/LabColor.h"
#include "filter/styles/outline/OutlineCallback.h"
#include "filter/styles/outline/PosterCore.h"
#include "filter/window/DataUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PosterCoreTestFile {

using Pelor::IRect;

namespace {

// Records the step total in force at every step and the steps counted.
class RecordingProgress : public Pelor::DataStorage::ProgressData {
public:
    void stepBy(int n) override
    {
        totals.insert(total());
        counted += n;
        ProgressData::stepBy(n);
    }
    std::set<int> totals;
    int counted = 0;
};

struct Picture {
    int w, h;
    std::vector<float> lab;
    std::vector<int> labels;
    std::vector<float> outline;
    Picture(int width, int height)
        : w(width)
        , h(height)
        , lab(3 * size_t(width) * size_t(height))
        , labels(size_t(width) * size_t(height), -7)
        , outline(size_t(width) * size_t(height), 0.0f)
    {
    }
    float* at(int x, int y) { return &lab[3 * (size_t(y) * size_t(w) + size_t(x))]; }
    int label(int x, int y) const { return labels[size_t(y) * size_t(w) + size_t(x)]; }
    void fill(const std::function<std::array<float, 3>(int, int)>& colour)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto c = colour(x, y);
                std::copy(c.begin(), c.end(), at(x, y));
            }
    }
    bool run(const PosterParams& p, bool comics = true, Pelor::DataStorage::ProgressData* progress = nullptr,
             Pelor::OutlineCallback* callback = nullptr, IRect rect = IRect())
    {
        if (rect.isEmpty())
            rect = IRect(0, 0, w, h);
        return Poster::FilterCore(p, rect, lab.data(), labels.data(), outline.data(), comics, progress, callback);
    }
};

PosterParams plain()
{
    PosterParams p;
    p.distanceDiff = 0;
    p.edges = false;
    p.segSmooth = 0;
    return p;
}

// A picture of blotches: colours on a coarse random grid, blurred by block
// averaging, plus noise, so that regions of many sizes and shapes appear.
Picture blotches(int w, int h, unsigned seed, float contrast = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> L(55 - 35 * contrast, 55 + 35 * contrast), ab(-40 * contrast, 40 * contrast),
        noise(-1.5f * contrast, 1.5f * contrast);
    const int cw = w / 6 + 2, ch = h / 6 + 2;
    std::vector<std::array<float, 3>> cells(size_t(cw * ch));
    for (auto& c : cells)
        c = {L(rng), ab(rng), ab(rng)};
    Picture pic(w, h);
    pic.fill([&](int x, int y) {
        const auto& c = cells[size_t((y / 6) * cw + x / 6 + (y / 9) % 2)];
        return std::array<float, 3>{c[0] + noise(rng), c[1] + noise(rng), c[2] + noise(rng)};
    });
    return pic;
}

} // namespace

TEST(PosterCore, StepTotalsFollowTheOptions)
{
    const struct {
        int distanceDiff;
        float colorDiff;
        int segSmooth;
        bool edges;
        float smoothA;
        int total;
    } cases[] = {
        {4, 8.8f, 4, true, 0.6f, 4 + 1 + 6 + 4}, {0, 8.8f, 4, true, 0.6f, 4 + 6 + 4}, {4, 0.0f, 4, true, 0.0f, 4 + 5 + 4},
        {4, 8.8f, 0, false, 0.6f, 4 + 1},        {0, 8.8f, 3, false, 0.6f, 4 + 3 + 4}, {0, 8.8f, 0, true, 0.6f, 4 + 6},
    };
    for (const auto& c : cases) {
        PosterParams p;
        p.distanceDiff = c.distanceDiff;
        p.colorDiff = c.colorDiff;
        p.segSmooth = c.segSmooth;
        p.edges = c.edges;
        p.smoothA = c.smoothA;
        Picture pic = blotches(40, 30, 1);
        RecordingProgress progress;
        ASSERT_TRUE(pic.run(p, true, &progress));
        EXPECT_EQ(progress.totals, std::set<int>{c.total}) << c.total;
        EXPECT_EQ(progress.counted, c.total);
        EXPECT_EQ(progress.stageDepth(), 0) << "the nested stage is closed";
    }
}

TEST(PosterCore, OutlineIsWrittenOnlyWhenAsked)
{
    Picture pic = blotches(30, 20, 2);
    std::fill(pic.outline.begin(), pic.outline.end(), -5.0f);
    ASSERT_TRUE(pic.run(plain()));
    EXPECT_TRUE(std::all_of(pic.outline.begin(), pic.outline.end(), [](float v) { return v == -5.0f; }));
    PosterParams p = plain();
    p.edges = true;
    ASSERT_TRUE(pic.run(p));
    EXPECT_TRUE(std::all_of(pic.outline.begin(), pic.outline.end(), [](float v) { return v >= 0.0f; }));
}

TEST(PosterCore, UniformPictureIsOneRegionOfItsOwnColour)
{
    // Also the pictures of fewer pixels than the smallest region size: their
    // one region has no neighbour to merge with, and the merging ends.
    for (const auto& [w, h] : {std::pair{200, 150}, {20, 12}, {8, 5}, {2, 2}, {1, 1}, {1, 4}, {4, 1}}) {
        Picture pic(w, h);
        pic.fill([](int, int) { return std::array<float, 3>{61.25f, -3.5f, 12.0f}; });
        PosterParams p;
        ASSERT_TRUE(pic.run(p)) << w << "x" << h;
        for (int i = 0; i < w * h; ++i) {
            ASSERT_EQ(pic.labels[size_t(i)], 0);
            ASSERT_FLOAT_EQ(pic.lab[3 * size_t(i)], 61.25f);
            ASSERT_FLOAT_EQ(pic.lab[3 * size_t(i) + 1], -3.5f);
            ASSERT_FLOAT_EQ(pic.lab[3 * size_t(i) + 2], 12.0f);
        }
    }
}

TEST(PosterCore, TwoColoursAreTwoRegionsUnlessTheirDistanceIsBelowTheThreshold)
{
    // Distances whose squares are exact: 8^2 = 64, 7.875^2 = 62.015625.
    for (const auto& [dL, threshold, regions] :
         {std::tuple{8.0f, 62.5f, 2}, {7.875f, 62.5f, 1}, {8.0f, 64.0f, 2}, {8.0f, 64.5f, 1}}) {
        Picture pic(40, 24);
        const float step = dL;
        pic.fill([&](int x, int) { return std::array<float, 3>{x < 17 ? 50.0f : 50.0f + step, 0.0f, 0.0f}; });
        PosterParams p = plain();
        p.levelPast = threshold;
        ASSERT_TRUE(pic.run(p));
        std::set<int> labels(pic.labels.begin(), pic.labels.end());
        EXPECT_EQ(int(labels.size()), regions) << dL << " " << threshold;
    }
}

TEST(PosterCore, GridSeedsComeFirstAndTheLinocutRenumbersInScanOrder)
{
    // A 40 x 40 picture of a left and a right half: the first seed is at
    // (32, 32), in the right half, so the comics labels give the right half 0;
    // the linocut's renumbering gives the left half (first in scan order) 0.
    for (bool comics : {true, false}) {
        Picture pic(40, 40);
        pic.fill([](int x, int) { return std::array<float, 3>{x < 20 ? 30.0f : 70.0f, 0.0f, 0.0f}; });
        ASSERT_TRUE(pic.run(plain(), comics));
        EXPECT_EQ(pic.label(0, 0), comics ? 1 : 0);
        EXPECT_EQ(pic.label(39, 39), comics ? 0 : 1);
    }
    // The seed grid follows the absolute coordinates of the rectangle: at
    // (100, 100) the first seed (128, 128) lies at (28, 28), in the left half.
    Picture pic(40, 40);
    pic.fill([](int x, int) { return std::array<float, 3>{x < 30 ? 30.0f : 70.0f, 0.0f, 0.0f}; });
    ASSERT_TRUE(pic.run(plain(), true, nullptr, nullptr, IRect(100, 100, 140, 140)));
    EXPECT_EQ(pic.label(0, 0), 0);
    EXPECT_EQ(pic.label(39, 0), 1);

    // Renumbered labels are consecutive from 0 in order of first appearance.
    Picture many = blotches(50, 40, 3);
    ASSERT_TRUE(many.run(plain(), false));
    int next = 0;
    for (int label : many.labels) {
        ASSERT_LE(label, next);
        if (label == next)
            ++next;
    }
    EXPECT_GT(next, 5);
}

TEST(PosterCore, SmallRegionsJoinTheirNearestNeighbour)
{
    Picture pic(20, 20);
    pic.fill([](int x, int y) {
        if (x == 9 && y == 9)
            return std::array<float, 3>{90.0f, 50.0f, 0.0f}; // a speck
        if (y >= 17 && x < 2)
            return std::array<float, 3>{40.0f, 5.0f, 0.0f}; // six pixels: stays
        return std::array<float, 3>{40.0f, 0.0f, 0.0f};
    });
    PosterParams p = plain();
    p.levelPast = 10.0f;
    ASSERT_TRUE(pic.run(p));
    EXPECT_EQ(pic.label(9, 9), pic.label(0, 0));
    EXPECT_NE(pic.label(0, 19), pic.label(0, 0));
    EXPECT_FLOAT_EQ(pic.at(9, 9)[0], 40.0f) << "the speck takes the colour of the region it joined";

    // With a larger minimum the six-pixel patch joins too.
    Picture again(20, 20);
    again.fill([](int x, int y) {
        return std::array<float, 3>{40.0f, y >= 17 && x < 2 ? 5.0f : 0.0f, 0.0f};
    });
    p.minRegionSize = 7;
    ASSERT_TRUE(again.run(p));
    EXPECT_EQ(std::set<int>(again.labels.begin(), again.labels.end()).size(), 1u);

    // Every region of a noisy picture ends with at least minRegionSize pixels.
    Picture noisy = blotches(48, 36, 4);
    PosterParams q = plain();
    q.levelPast = 20.0f;
    ASSERT_TRUE(noisy.run(q));
    std::map<int, int> sizes;
    for (int l : noisy.labels)
        ++sizes[l];
    for (const auto& [label, size] : sizes)
        EXPECT_GE(size, 5) << label;
}

namespace {

// The four majority-vote passes written out directly.
std::vector<int> voteReference(int w, int h, std::vector<int> labels, const std::vector<float>& m, int r, float limit)
{
    for (int it = 0; it < 4; ++it) {
        std::vector<int> out = labels;
        for (int y = r; y < h - r; ++y)
            for (int x = r; x < w - r; ++x) {
                const int own = labels[size_t(y * w + x)];
                if (!(m[size_t(y * w + x)] < limit))
                    continue;
                bool other = false;
                for (int k = 1; k <= r; ++k)
                    for (const auto& [dx, dy] : {std::pair{k, 0}, {-k, 0}, {0, k}, {0, -k}})
                        other |= labels[size_t((y + dy) * w + x + dx)] != own;
                if (!other)
                    continue;
                std::map<int, int> count;
                int best = own, bestCount = 0;
                for (int wy = y - r; wy <= y + r; ++wy)
                    for (int wx = x - r; wx <= x + r; ++wx) {
                        const int c = ++count[labels[size_t(wy * w + wx)]];
                        if (c > bestCount)
                            bestCount = c, best = labels[size_t(wy * w + wx)];
                    }
                if (count[own] < (2 * r + 1) * (2 * r + 1) / 2)
                    out[size_t(y * w + x)] = best;
            }
        labels = out;
    }
    return labels;
}

} // namespace

TEST(PosterCore, BoundaryVoteMatchesABruteForceReference)
{
    for (const auto& [r, comics] : {std::pair{2, true}, {4, false}, {1, true}}) {
        // Faint blotches: their boundaries lie where the edge magnitude is low.
        const Picture original = blotches(46, 38, 5, 0.12f);
        Picture before = original, after = original;
        PosterParams p = plain();
        p.levelPast = 4.0f;
        ASSERT_TRUE(before.run(p, comics));
        p.segSmooth = r;
        ASSERT_TRUE(after.run(p, comics));
        // The compressed magnitude that the core sees.
        std::vector<float> m(original.labels.size()), s(m.size());
        ASSERT_TRUE(Outline::detectEdges(46, 38, original.lab.data(), m.data(), s.data(), comics, p.detail,
                                         std::pow(p.sensitivity, 4.0f), nullptr, nullptr));
        Outline::compressEdges(s.data(), m.data(), m.size());
        std::vector<int> ref = voteReference(46, 38, before.labels, m, r, comics ? 80.0f : 40.0f);
        if (!comics) { // the linocut numbers its labels after the vote
            std::map<int, int> renumber;
            for (int& l : ref)
                l = renumber.emplace(l, int(renumber.size())).first->second;
        }
        EXPECT_EQ(after.labels, ref) << "r " << r;
        if (r == 2) {
            int changed = 0;
            for (size_t i = 0; i < ref.size(); ++i)
                changed += after.labels[i] != before.labels[i];
            EXPECT_GT(changed, 10) << "the vote has work to do in this fixture";
        }
        // Pixels closer than r to a border keep their labels.
        for (int y = 0; y < 38; ++y)
            for (int x = 0; x < 46; ++x)
                if (x < r || y < r || x >= 46 - r || y >= 38 - r) {
                    ASSERT_EQ(after.label(x, y), comics ? before.label(x, y) : ref[size_t(y * 46 + x)]);
                }
    }
    // A radius of half the picture or more changes nothing.
    const Picture original2 = blotches(20, 30, 6);
    Picture before = original2;
    PosterParams p = plain();
    ASSERT_TRUE(before.run(p));
    for (int huge : {10, 2000000000}) {
        Picture again = original2;
        p.segSmooth = huge;
        ASSERT_TRUE(again.run(p));
        EXPECT_EQ(again.labels, before.labels) << huge;
    }
}

TEST(PosterCore, BoundaryPixelsAverageTheColoursOfTheirCells)
{
    const float A[3] = {30.0f, 10.0f, -10.0f}, B[3] = {75.0f, -20.0f, 40.0f};
    Picture pic(12, 9);
    pic.fill([&](int x, int) {
        const float* c = x < 6 ? A : B;
        return std::array<float, 3>{c[0], c[1], c[2]};
    });
    ASSERT_TRUE(pic.run(plain()));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            for (int k = 0; k < 3; ++k) {
                // Columns 5 and 6 see both colours: two thirds of their own,
                // one third of the other, also where the window is cut at the
                // top and bottom rows (4 + 2 cells of 6).
                float expected = x < 6 ? A[k] : B[k];
                if (x == 5)
                    expected = (2 * A[k] + B[k]) / 3;
                if (x == 6)
                    expected = (A[k] + 2 * B[k]) / 3;
                ASSERT_NEAR(pic.at(x, y)[k], expected, 1e-4) << x << "," << y;
            }
}

TEST(PosterCore, CancelBeforeStartStopsAtTheFirstCheck)
{
    Picture pic = blotches(40, 30, 7);
    Pelor::DataStorage::ProgressData progress;
    progress.setCanceled(true);
    EXPECT_FALSE(pic.run(PosterParams(), true, &progress));
    EXPECT_FALSE(pic.run(plain(), false, &progress));
    EXPECT_EQ(progress.stageDepth(), 0);
}

TEST(PosterCore, TinyAndEmptyPicturesFinishWithDisplay)
{
    Pelor::DataUtils owner;
    std::vector<uint8_t> buffer(4 * 16, 0);
    Pelor::OutlineCallback callback(&owner, buffer.data(), 4, 4, Pelor::DataStorage::rgba8Format);
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {2, 3}, {13, 13}, {30001, 1}}) {
        Picture pic = blotches(w, h, 8);
        PosterParams p;
        p.segSmooth = 6;
        Pelor::DataStorage::ProgressData progress;
        ASSERT_TRUE(pic.run(p, true, &progress, &callback)) << w << "x" << h;
        for (float v : pic.lab)
            ASSERT_TRUE(std::isfinite(v));
        for (int l : pic.labels)
            ASSERT_GE(l, 0);
    }
    Picture empty(0, 0);
    EXPECT_TRUE(Poster::FilterCore(PosterParams(), IRect(5, 5, 5, 9), nullptr, nullptr, nullptr, true, nullptr,
                                   &callback));
    EXPECT_TRUE(Poster::FilterCore(PosterParams(), IRect(5, 5, 2, 2), nullptr, nullptr, nullptr, true, nullptr,
                                   nullptr));
}

} // namespace PosterCoreTestFile
