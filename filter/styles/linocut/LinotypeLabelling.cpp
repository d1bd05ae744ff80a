/*
 * Decides for each cluster of one level whether it is paint (0) or background (1). labelLevel
 * sizes the summary from the largest label, sums the pixels, then builds the adjacency, whose pair
 * weights need the finished means. It sets a first assignment from the coarser mask or from
 * brightness and hands it by reference to Search, which changes it in place. Each move picks a few
 * clusters, ranks their value combinations by the terms inside the set, and accepts or rejects the
 * winner by an energy that also counts neighbours outside it.
 */
#include "filter/styles/linocut/LinotypeLabelling.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/RandomStream.h"
#include "filter/styles/LinotypeParams.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <unordered_map>

namespace Linotype {

using Pelor::DataStorage::ProgressData;

namespace {

// Every combination of the set's values is tried, so a move costs up to 2^5 = 32 evaluations; each
// extra member would double that.
constexpr int kMaxSet = 5;

double distance(const std::array<double, 3>& x, const std::array<double, 3>& y)
{
    const double dr = x[0] - y[0], dg = x[1] - y[1], db = x[2] - y[2];
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// A(x, y) = exp(-|x - y| / 100): 1 for equal colours.
double similarity(const std::array<double, 3>& x, const std::array<double, 3>& y)
{
    return std::exp(-distance(x, y) / 100.0);
}

// Rounding half away from zero.
double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// Needs c.largest set beforehand, since count() sizes both arrays, and labels within 0..largest,
// since they index unchecked. The means hold plain sums until the last loop; a label without
// pixels keeps count 0 and a black mean.
void countAndMeans(const int32_t* labels, const float* colours, size_t pixelCount, LevelClusters& c)
{
    const size_t n = size_t(c.count());
    c.pixels.assign(n, 0);
    c.means.assign(n, {0.0, 0.0, 0.0});
    // A run of one label is summed in registers: the same additions in the
    // same order as one pixel at a time.
    for (size_t i = 0; i < pixelCount;) {
        const int32_t label = labels[i];
        std::array<double, 3>& mean = c.means[size_t(label)];
        double r = mean[0], g = mean[1], b = mean[2];
        int64_t run = 0;
        for (; i < pixelCount && labels[i] == label; ++i, ++run) {
            r += double(colours[3 * i]);
            g += double(colours[3 * i + 1]);
            b += double(colours[3 * i + 2]);
        }
        mean = {r, g, b};
        c.pixels[size_t(label)] += run;
    }
    for (size_t k = 0; k < n; ++k)
        if (c.pixels[k] > 0)
            for (double& m : c.means[k])
                m /= double(c.pixels[k]);
}

// The touching pixel pairs of different labels, counted per label pair and
// laid out as each cluster's neighbour list in ascending label order.
void adjacency(const int32_t* labels, int width, int height, LevelClusters& c)
{
    // Adds to c.boundary without resetting it, so c must be a fresh summary whose means are
    // already final.
    std::unordered_map<uint64_t, uint32_t> counts;
    // Consecutive pairs often join the same two clusters, so the last counter is kept to save a
    // lookup. The pointer survives insertions because unordered_map does not move its elements
    // when it grows.
    uint64_t lastKey = 0;
    uint32_t* lastCount = nullptr;
    auto add = [&](int32_t a, int32_t b) {
        const uint64_t key = uint64_t(uint32_t(std::min(a, b))) | uint64_t(uint32_t(std::max(a, b))) << 32;
        if (!lastCount || key != lastKey) {
            lastCount = &counts[key];
            lastKey = key;
        }
        ++*lastCount;
        ++c.boundary;
    };
    for (int y = 0; y < height; ++y) {
        const int32_t* row = labels + ptrdiff_t(y) * width;
        for (int x = 0; x + 1 < width; ++x)
            if (row[x + 1] != row[x])
                add(row[x], row[x + 1]);
        if (y + 1 < height) {
            const int32_t* below = row + width;
            for (int x = 0; x < width; ++x)
                if (below[x] != row[x])
                    add(row[x], below[x]);
        }
    }

    // Pairs in key order (larger label, then smaller), which lists every
    // cluster's neighbours in ascending order.
    std::vector<std::pair<uint64_t, uint32_t>> pairs(counts.begin(), counts.end());
    // lastCount dangles from here on, so add must not be called again.
    counts = {};
    std::sort(pairs.begin(), pairs.end());
    const size_t n = size_t(c.count());
    // List lengths are counted one slot late, then summed into starts. With the pairs 0-1 and 1-2
    // among three clusters, the counts 0, 1, 2, 1 become the starts 0, 1, 3, 4.
    c.neighbourStart.assign(n + 1, 0);
    for (const auto& [key, count] : pairs) {
        ++c.neighbourStart[size_t(key & 0xffffffffu) + 1];
        ++c.neighbourStart[size_t(key >> 32) + 1];
    }
    for (size_t k = 0; k < n; ++k)
        c.neighbourStart[k + 1] += c.neighbourStart[k];
    c.neighbours.resize(c.neighbourStart[n]);
    std::vector<size_t> fill(c.neighbourStart.begin(), c.neighbourStart.end() - 1);
    // Cluster k first receives its smaller partners, from pairs where k is the upper half of the
    // key, and then its larger ones, whose keys sort later.
    for (const auto& [key, count] : pairs) {
        const int32_t i = int32_t(key & 0xffffffffu), j = int32_t(key >> 32);
        // The exponent lifts small differences: equal colours give 0, a distance of 10 about 0.62
        // and one of 100 about 0.91.
        const double p = std::pow(1.0 - similarity(c.means[size_t(i)], c.means[size_t(j)]), 0.2);
        c.neighbours[fill[size_t(i)]++] = {j, count, p};
        c.neighbours[fill[size_t(j)]++] = {i, count, p};
    }
}

// The largest label, from -1; -2 when a label is negative.
int32_t largestLabel(const int32_t* labels, size_t pixelCount)
{
    int32_t u = -1;
    for (size_t i = 0; i < pixelCount; ++i) {
        if (labels[i] < 0)
            return -2;
        u = std::max(u, labels[i]);
    }
    return u;
}

// The annealing search over sets of up to five neighbouring clusters.
class Search {
public:
    // Clusters and assignment are held by reference, so both must outlive the search. The pixel
    // count and the boundary become divisors and must be above 0. The assignment must already be
    // filled in, because paint_ is counted from it.
    Search(const Params& params, const LevelClusters& clusters, std::vector<uint8_t>& assignment, int64_t pixelCount)
        : c_(clusters), a_(assignment), d_(params.fitWeight), e_(params.joinWeight), f_(params.splitWeight),
          g_(params.linotypeWBlack), h_(params.linotypeThrArea), p_(double(pixelCount)), b_(double(clusters.boundary))
    {
        const size_t n = size_t(c_.count());
        const std::array<double, 3> black{0.0, 0.0, 0.0}, white{255.0, 255.0, 255.0};
        fit_[0].resize(n);
        fit_[1].resize(n);
        for (size_t k = 0; k < n; ++k) {
            fit_[0][k] = similarity(c_.means[k], black);
            fit_[1][k] = similarity(c_.means[k], white);
            if (a_[k] == 0)
                paint_ += c_.pixels[k];
        }
    }

    // Runs the temperature steps; false when the progress record cancelled it.
    bool run(double temperature, int acceptedMax, int movesMax, Pelor::RandomGenerator& draws, ProgressData* progress)
    {
        Pelor::RandomStream acceptance(uint32_t(movesMax + 100));
        int reported = 0;
        // At most 100 temperatures, each 0.9 of the one before. One ends after acceptedMax
        // accepted or movesMax tried moves, whichever comes first, but not before one move has
        // been made.
        for (int step = 0; step < 100; ++step) {
            int accepted = 0, moves = 0;
            do {
                chooseSet(draws);
                enumerate();
                // trial_ was chosen by the pairs inside the set alone, while energy also counts
                // pairs with outside clusters, so the difference can be positive even for the
                // winning combination.
                const double delta = energy(trial_) - energy(current());
                bool accept = delta < 0.0;
                if (!accept) {
                    // A draw is spent only when the energy does not fall. A delta of 0 gives 1,
                    // which beats any q below 1; a delta equal to the temperature gives about
                    // 0.37.
                    const double q = double(acceptance.next()) / 32767.0;
                    accept = std::exp(-delta / temperature) > q;
                }
                if (accept) {
                    for (int i = 0; i < size_; ++i) {
                        const size_t k = size_t(set_[size_t(i)]);
                        // Must come before a_ is overwritten: paint_ shifts only for members that
                        // really change, and so stays the pixel sum of the clusters valued 0.
                        if (a_[k] != trial_[size_t(i)])
                            paint_ += trial_[size_t(i)] == 0 ? c_.pixels[k] : -c_.pixels[k];
                        a_[k] = trial_[size_t(i)];
                    }
                    ++accepted;
                }
                if (progress) {
                    if (progress->isCanceled())
                        return false;
                    if (reported < acceptedMax * 100)
                        progress->step();
                }
                ++reported;
                ++moves;
            } while (accepted < acceptedMax && moves < movesMax);
            if (accepted == 0)
                break;
            temperature = 0.9 * temperature;
        }
        return true;
    }

private:
    using Values = std::array<uint8_t, kMaxSet>;

    int positionInSet(int32_t k) const
    {
        for (int i = 0; i < size_; ++i)
            if (set_[size_t(i)] == k)
                return i;
        return -1;
    }

    // S: every cluster when there are at most five; else a drawn seed and,
    // in turn, the nearest labels below and above it that touch S.
    void chooseSet(Pelor::RandomGenerator& draws)
    {
        // With five clusters or fewer the set is the same on every move and the caller's generator
        // does not advance.
        const int32_t n = c_.count();
        size_ = 0;
        if (n <= kMaxSet) {
            for (int32_t k = 0; k < n; ++k)
                set_[size_t(size_++)] = k;
        } else {
            const int32_t seed = int32_t(draws.next() % n);
            set_[size_t(size_++)] = seed;
            // Each added cluster touches one already in the set, so the set stays connected. The
            // size test between the two calls keeps set_ from overflowing when the first call
            // fills the last place.
            while (size_ < kMaxSet) {
                const int before = size_;
                appendNearest(seed, true);
                if (size_ < kMaxSet && seed < c_.largest)
                    appendNearest(seed, false);
                if (size_ == before)
                    break; // nothing touches S any more
            }
        }
        // Adjacency among the members.
        for (int i = 0; i < size_; ++i)
            for (int j = 0; j < size_; ++j) {
                pairCount_[size_t(i)][size_t(j)] = 0;
                pairWeight_[size_t(i)][size_t(j)] = 0.0;
            }
        for (int i = 0; i < size_; ++i) {
            const size_t k = size_t(set_[size_t(i)]);
            for (size_t e = c_.neighbourStart[k]; e < c_.neighbourStart[k + 1]; ++e) {
                const int j = positionInSet(c_.neighbours[e].cluster);
                if (j >= 0) {
                    pairCount_[size_t(i)][size_t(j)] = c_.neighbours[e].count;
                    pairWeight_[size_t(i)][size_t(j)] = c_.neighbours[e].pairWeight;
                }
            }
        }
    }

    // The label nearest to the seed below it (or above it) that touches a
    // member of S and is not in S yet.
    void appendNearest(int32_t seed, bool below)
    {
        // The start values lie outside the range of candidates, so an unchanged best means none
        // was found. With seed 10 and touching labels 4, 8 and 15, the search below gives 8 and
        // the one above gives 15.
        int32_t best = below ? -1 : INT32_MAX;
        for (int i = 0; i < size_; ++i) {
            const size_t k = size_t(set_[size_t(i)]);
            for (size_t e = c_.neighbourStart[k]; e < c_.neighbourStart[k + 1]; ++e) {
                const int32_t j = c_.neighbours[e].cluster;
                const bool better = below ? (j < seed && j > best) : (j > seed && j < best);
                if (better && positionInSet(j) < 0)
                    best = j;
            }
        }
        if (best >= 0 && best != INT32_MAX)
            set_[size_t(size_++)] = best;
    }

    Values current() const
    {
        Values v{};
        for (int i = 0; i < size_; ++i)
            v[size_t(i)] = a_[size_t(set_[size_t(i)])];
        return v;
    }

    double areaTerm(double paint) const { return std::abs(paint / p_ - h_); }

    // Every combination of values of S in Gray-code order, starting from all
    // paint; trial_ gets the one of the lowest energy (the first on ties).
    void enumerate()
    {
        // The sums are built in full only for the all-paint start and adjusted afterwards. paint
        // covers the whole level, so members now valued 1 are added to it.
        Values work{};
        double fit = 0.0, join = 0.0, split = 0.0;
        double paint = double(paint_);
        for (int i = 0; i < size_; ++i) {
            const size_t k = size_t(set_[size_t(i)]);
            fit += (1.0 - fit_[0][k]) * double(c_.pixels[k]);
            if (a_[k] == 1)
                paint += double(c_.pixels[k]);
        }
        for (int i = 0; i < size_; ++i)
            for (int j = i + 1; j < size_; ++j)
                if (pairCount_[size_t(i)][size_t(j)] > 0)
                    join += pairWeight_[size_t(i)][size_t(j)] * double(pairCount_[size_t(i)][size_t(j)]);
        // Leaves out pairs with outside clusters and the division by the weight sum, so these
        // values only rank combinations against one another and are not comparable with energy().
        auto total = [&] {
            return d_ * fit / p_ + e_ * join / b_ + f_ * split / b_ + g_ * areaTerm(paint);
        };
        double best = total();
        trial_ = work;
        const unsigned combinations = 1u << size_;
        for (unsigned i = 1; i < combinations; ++i) {
            // The lowest set bit of i names the one member to flip. For three members, i = 1..7
            // flips 0, 1, 0, 2, 0, 1, 0 and so meets the other seven combinations once each.
            const int z = std::countr_zero(i);
            const size_t k = size_t(set_[size_t(z)]);
            const uint8_t v = work[size_t(z)];
            fit += (fit_[v][k] - fit_[1 - v][k]) * double(c_.pixels[k]);
            for (int j = 0; j < size_; ++j) {
                const uint32_t b = pairCount_[size_t(z)][size_t(j)];
                if (j == z || b == 0)
                    continue;
                const double w = pairWeight_[size_t(z)][size_t(j)];
                // v is the value being left: a neighbour that agreed with it now differs, so the
                // pair passes from join to split, and otherwise the reverse.
                if (work[size_t(j)] == v) {
                    join -= w * double(b);
                    split += (1.0 - w) * double(b);
                } else {
                    join += w * double(b);
                    split -= (1.0 - w) * double(b);
                }
            }
            paint += v == 1 ? double(c_.pixels[k]) : -double(c_.pixels[k]);
            work[size_t(z)] = uint8_t(1 - v);
            const double value = total();
            if (value < best) {
                best = value;
                trial_ = work;
            }
        }
    }

    // The normalised energy of the assignment with S holding `values`: the
    // fit of S's members, the pairs of every member but the last with all
    // their neighbours, the paint share of the whole level.
    double energy(const Values& values) const
    {
        double fit = 0.0, join = 0.0, split = 0.0;
        double paint = double(paint_);
        for (int i = 0; i < size_; ++i) {
            const size_t k = size_t(set_[size_t(i)]);
            const uint8_t v = values[size_t(i)];
            fit += (1.0 - fit_[v][k]) * double(c_.pixels[k]);
            if (v != a_[k])
                paint += v == 0 ? double(c_.pixels[k]) : -double(c_.pixels[k]);
        }
        for (int i = 0; i + 1 < size_; ++i) {
            const size_t k = size_t(set_[size_t(i)]);
            const uint8_t v = values[size_t(i)];
            for (size_t e = c_.neighbourStart[k]; e < c_.neighbourStart[k + 1]; ++e) {
                const LevelClusters::Neighbour& nb = c_.neighbours[e];
                const int j = positionInSet(nb.cluster);
                // Neighbours inside the set count with their proposed value, the others with their
                // standing one.
                const uint8_t other = j >= 0 ? values[size_t(j)] : a_[size_t(nb.cluster)];
                if (other == v)
                    join += nb.pairWeight * double(nb.count);
                else
                    split += (1.0 - nb.pairWeight) * double(nb.count);
            }
        }
        // Dividing by the weight sum removes the weights' common scale: doubling all four leaves
        // the energy, and so the acceptance at a given temperature, unchanged.
        return (d_ * fit / p_ + e_ * join / (2.0 * b_) + f_ * split / (2.0 * b_) + g_ * areaTerm(paint)) /
               (d_ + e_ + f_ + g_);
    }

    const LevelClusters& c_;
    std::vector<uint8_t>& a_;
    const double d_, e_, f_, g_, h_, p_, b_;
    std::vector<double> fit_[2]; // A(m_k, black), A(m_k, white)
    int64_t paint_ = 0;          // pixels of the clusters valued 0
    std::array<int32_t, kMaxSet> set_{};
    int size_ = 0;
    uint32_t pairCount_[kMaxSet][kMaxSet]{};
    double pairWeight_[kMaxSet][kMaxSet]{};
    Values trial_{};
};

} // namespace

LevelClusters clustersOf(const int32_t* labels, const float* colours, int width, int height)
{
    LevelClusters c;
    if (width <= 0 || height <= 0)
        return c;
    const size_t pixelCount = size_t(width) * size_t(height);
    const int32_t u = largestLabel(labels, pixelCount);
    if (u < 0)
        return c;
    // Must precede both passes, which size their arrays through count().
    c.largest = u;
    countAndMeans(labels, colours, pixelCount, c);
    adjacency(labels, width, height, c);
    return c;
}

// Once past the first check, a cancelled call still returns a vector of full length, so the result
// alone does not tell a cancelled run from a finished one.
std::optional<std::vector<uint8_t>> labelLevel(const Params& params, const int32_t* labels, const float* colours,
                                               int width, int height, const uint8_t* seedMask, int acceptedMax,
                                               int movesMax, Pelor::RandomGenerator& clusterDraws,
                                               ProgressData* progress)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const size_t pixelCount = size_t(width) * size_t(height);
    LevelClusters c;
    c.largest = largestLabel(labels, pixelCount);
    if (c.largest < 0)
        return std::nullopt;
    // After each preparation step: false when cancelled, else one step.
    auto proceed = [progress] {
        if (!progress)
            return true;
        if (progress->isCanceled())
            return false;
        progress->step();
        return true;
    };
    if (!proceed())
        return std::nullopt;
    std::vector<uint8_t> assignment(size_t(c.count()), 0);

    countAndMeans(labels, colours, pixelCount, c);
    if (!proceed())
        return assignment;
    adjacency(labels, width, height, c);
    if (!proceed())
        return assignment;

    if (seedMask) {
        std::vector<int64_t> seeds(size_t(c.count()), 0);
        for (size_t i = 0; i < pixelCount;) {
            const int32_t label = labels[i];
            int64_t sum = 0;
            for (; i < pixelCount && labels[i] == label; ++i)
                sum += seedMask[i];
            seeds[size_t(label)] += sum;
        }
        // Integer halving with a strict comparison leaves ties as paint: a cluster of 4 pixels
        // needs 3 background pixels, and one of 5 also needs 3.
        for (size_t k = 0; k < assignment.size(); ++k)
            assignment[k] = c.pixels[k] > 0 && seeds[k] > c.pixels[k] / 2 ? 1 : 0;
    } else {
        for (size_t k = 0; k < assignment.size(); ++k) {
            const auto& m = c.means[k];
            // A mean of 128, 128, 128 sums to 384 and becomes background; a sum of 383.5 rounds up
            // to it, while 383.4 stays paint.
            assignment[k] = roundHalfAway(m[0] + m[1] + m[2]) >= 384.0 ? 1 : 0;
        }
    }
    if (!proceed())
        return assignment;

    // Without touching clusters no move can be accepted.
    if (c.boundary > 0) {
        // The test also keeps B, a divisor in both energy formulas, above 0.
        Search search(params, c, assignment, int64_t(pixelCount));
        // Draws taken here advance the caller's generator and so shape the sets of later levels.
        // After a cancel, the moves accepted so far stay in the assignment.
        search.run(double(params.startTemperature), acceptedMax, movesMax, clusterDraws, progress);
    }
    return assignment;
}

} // namespace Linotype
