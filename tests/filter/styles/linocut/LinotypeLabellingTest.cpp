// The two-ink decision of one linocut level: cluster counts, means and
// adjacency against a brute-force count (labels beyond 16 bits included), a
// level of more than 65,535 clusters, the initial values from brightness and
// from the seed mask, the search on at most five clusters against a
// brute-force minimum of the energies, progress steps and cancellation.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/LinotypeParams.h"
#include "filter/styles/linocut/LinotypeLabelling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace LinotypeLabellingTestFile {

using Linotype::LevelClusters;

namespace {

// Labels are stored row by row, one per pixel, and colours hold three consecutive floats per
// pixel, so colours.size() is always three times labels.size(). The tests hand both arrays on as
// raw pointers, so the Level has to outlive the call.
struct Level {
    int w, h;
    std::vector<int32_t> labels;
    std::vector<float> colours;
};

// A level whose pixels carry the given labels, each cluster one colour.
Level levelOf(int w, int h, std::vector<int32_t> labels, const std::vector<std::array<float, 3>>& clusterColours)
{
    // The parameter is moved from here, so the loop below has to read l.labels. Each label indexes
    // clusterColours directly and must therefore lie between 0 and its size minus one.
    Level l{w, h, std::move(labels), {}};
    for (int32_t k : l.labels)
        for (float c : clusterColours[size_t(k)])
            l.colours.push_back(c);
    return l;
}

// Counts, for each unordered pair of labels, the pixel edges at which they meet. A 2 x 2 level
// with the rows 0 1 and 0 1 has two horizontal edges between 0 and 1 and no differing vertical
// ones, which gives {0, 1} -> 2.
std::map<std::pair<int32_t, int32_t>, uint32_t> bruteAdjacency(const Level& l)
{
    std::map<std::pair<int32_t, int32_t>, uint32_t> pairs;
    for (int y = 0; y < l.h; ++y)
        for (int x = 0; x < l.w; ++x) {
            const int32_t a = l.labels[size_t(y) * l.w + x];
            // Looking only right and down visits each pixel edge once; looking in all four
            // directions would double every count.
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
                if (x + dx >= l.w || y + dy >= l.h)
                    continue;
                const int32_t b = l.labels[size_t(y + dy) * l.w + x + dx];
                // The smaller label goes first in the key, so 7 beside 1 and 1 beside 7 add to the
                // same entry.
                if (a != b)
                    ++pairs[{std::min(a, b), std::max(a, b)}];
            }
        }
    return pairs;
}

TEST(LinotypeClusters, CountsMeansAndAdjacencyMatchABruteForceCount)
{
    // Labels from a small set that reaches past 16 bits, so that packing a
    // pair into 16-bit halves would confuse 1 with 65,537.
    const int32_t pool[] = {0, 1, 7, 65535, 65536, 65537, 70000};
    const int w = 23, h = 17;
    // The fixed seed gives the same labels on every run. The colours may differ between standard
    // libraries, because the distribution's algorithm is not prescribed, but the expected means
    // are computed from those same colours.
    std::mt19937 rng(3);
    std::vector<int32_t> labels(size_t(w) * h);
    for (int32_t& k : labels)
        k = pool[rng() % 7];
    std::vector<float> colours(labels.size() * 3);
    std::uniform_real_distribution<float> dist(0.0f, 255.0f);
    for (float& c : colours)
        c = dist(rng);
    const Level l{w, h, labels, colours};
    const LevelClusters c = Linotype::clustersOf(l.labels.data(), l.colours.data(), w, h);

    // The tables below are indexed by label from 0 to this value, so labels that no pixel carries
    // have entries too.
    ASSERT_EQ(c.largest, 70000);
    std::map<int32_t, std::array<double, 4>> sums; // count, r, g, b
    for (size_t i = 0; i < labels.size(); ++i) {
        auto& s = sums[labels[i]];
        s[0] += 1;
        for (int ch = 0; ch < 3; ++ch)
            s[size_t(ch + 1)] += colours[3 * i + size_t(ch)];
    }
    // A label without pixels must report a count of 0. Its mean is not compared, since that would
    // divide by a count of zero. Using find instead of operator[] keeps such labels out of the
    // map.
    for (int32_t k = 0; k <= 70000; ++k) {
        const auto it = sums.find(k);
        ASSERT_EQ(c.pixels[size_t(k)], it == sums.end() ? 0 : int64_t(it->second[0])) << k;
        if (it != sums.end()) {
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_NEAR(c.means[size_t(k)][size_t(ch)], it->second[size_t(ch + 1)] / it->second[0], 1e-9);
        }
    }

    const auto pairs = bruteAdjacency(l);
    uint64_t boundary = 0;
    std::map<std::pair<int32_t, int32_t>, uint32_t> listed;
    for (int32_t k = 0; k <= 70000; ++k) {
        // Starting at -1 lets cluster 0 pass as the first neighbour. The strict comparison also
        // rules out a neighbour listed twice.
        int32_t previous = -1;
        // The neighbours of k fill the half-open range from neighbourStart[k] to neighbourStart[k
        // + 1], so the table needs one entry more than there are labels. An equal start and end
        // means no neighbours.
        for (size_t e = c.neighbourStart[size_t(k)]; e < c.neighbourStart[size_t(k) + 1]; ++e) {
            const auto& nb = c.neighbours[e];
            ASSERT_GT(nb.cluster, previous) << "ascending order";
            previous = nb.cluster;
            // A pair is reached from both of its clusters and lands on the same key. The entry met
            // from the higher label comes last and is the one compared with the brute-force count.
            listed[{std::min(k, nb.cluster), std::max(k, nb.cluster)}] = nb.count;
            const double dist = std::sqrt(std::pow(c.means[size_t(k)][0] - c.means[size_t(nb.cluster)][0], 2) +
                                          std::pow(c.means[size_t(k)][1] - c.means[size_t(nb.cluster)][1], 2) +
                                          std::pow(c.means[size_t(k)][2] - c.means[size_t(nb.cluster)][2], 2));
            // The weight is 0 for equal mean colours and approaches 1 as they move apart. At a
            // distance of 100 it is (1 - 0.368)^0.2, about 0.91.
            ASSERT_NEAR(nb.pairWeight, std::pow(1.0 - std::exp(-dist / 100.0), 0.2), 1e-12);
        }
    }
    // The total boundary counts each pixel edge once, although the neighbour lists name each pair
    // from both sides.
    for (const auto& [pair, count] : pairs)
        boundary += count;
    EXPECT_EQ(listed, pairs);
    EXPECT_EQ(c.boundary, boundary);
    EXPECT_TRUE(pairs.count({1, 65537}) || pairs.count({65536, 65537})); // the fixture reaches past 16 bits
}

// A level of 70,000 one-pixel clusters (each label once): the search runs
// and every cluster, also those beyond 65,535, has a value; with few moves
// most keep their value from the seed mask.
TEST(LinotypeLabelling, LevelOfMoreThan65535ClustersIsLabelled)
{
    const int w = 280, h = 250, n = w * h;
    std::vector<int32_t> labels(static_cast<size_t>(n));
    // 7919 shares no factor with 70,000 = 2^4 x 5^4 x 7, so multiplying by it modulo n yields a
    // permutation of 0 to 69,999.
    for (int i = 0; i < n; ++i)
        labels[size_t(i)] = int32_t((int64_t(i) * 7919) % n); // every label once, scattered
    std::vector<float> colours(static_cast<size_t>(n) * 3);
    std::vector<uint8_t> seed(static_cast<size_t>(n));
    std::mt19937 rng(5);
    for (int i = 0; i < n; ++i) {
        // Colour and seed agree: seeded pixels are bright and the others dark. The starting values
        // thus already fit the colours, and a change can only come from the search.
        seed[size_t(i)] = uint8_t(rng() & 1);
        for (int ch = 0; ch < 3; ++ch)
            colours[size_t(i) * 3 + size_t(ch)] = seed[size_t(i)] ? 200.0f : 50.0f;
    }
    Pelor::RandomGenerator draws;
    const auto values = Linotype::labelLevel(Linotype::Params(), labels.data(), colours.data(), w, h, seed.data(), 15,
                                             25, draws, nullptr);
    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), size_t(n));
    int changed = 0;
    for (int i = 0; i < n; ++i) {
        // The result is indexed by label but the seed by pixel, so each pixel goes through its
        // label. With one pixel per cluster the two values compare directly.
        const int32_t k = labels[size_t(i)];
        ASSERT_LE((*values)[size_t(k)], 1);
        if ((*values)[size_t(k)] != seed[size_t(i)])
            ++changed;
    }
    // At most 15 accepted moves of five clusters per temperature step, 100 steps.
    EXPECT_LE(changed, 15 * 5 * 100);
    // This bound of 7,000 is tighter than the 7,500 above, so at least nine tenths of the clusters
    // must keep their seed value.
    EXPECT_LT(changed, n / 10);
}

// With a single cluster there are no neighbours, so the result shows how the starting value is
// chosen. Without a mask the brightness decides: 3 x 128 = 384 gives 1 and 3 x 127 = 381 gives 0.
// With a mask the colour is ignored and 1 needs more than half of the pixels, so two of four give
// 0 even at grey 250.
TEST(LinotypeLabelling, SingleClusterKeepsItsInitialValue)
{
    struct Case {
        float grey;
        std::vector<uint8_t> seed; // empty: coarsest level
        uint8_t expected;
    } cases[] = {
        {128.0f, {}, 1}, {127.0f, {}, 0},
        {10.0f, {1, 1, 1, 0}, 1}, {250.0f, {1, 1, 0, 0}, 0}, {250.0f, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grey << " seeds " << c.seed.size());
        const Level l = levelOf(2, 2, {0, 0, 0, 0}, {{c.grey, c.grey, c.grey}});
        Pelor::RandomGenerator draws;
        // A null mask selects the brightness rule. The empty vector is turned into an explicit
        // null because data() of an empty vector need not be null.
        const auto v = Linotype::labelLevel(Linotype::Params(), l.labels.data(), l.colours.data(), 2, 2,
                                            c.seed.empty() ? nullptr : c.seed.data(), 50, 100, draws, nullptr);
        ASSERT_TRUE(v.has_value());
        ASSERT_EQ(v->size(), 1u);
        EXPECT_EQ((*v)[0], c.expected);
    }
    // 127.9 x 3 = 383.7 rounds to 384: background.
    const Level l = levelOf(1, 1, {0}, {{127.9f, 127.9f, 127.9f}});
    // A level of one pixel is also the smallest input that gives a result here.
    Pelor::RandomGenerator draws;
    EXPECT_EQ((*Linotype::labelLevel(Linotype::Params(), l.labels.data(), l.colours.data(), 1, 1, nullptr, 50, 100,
                                     draws, nullptr))[0],
              1);
}

// The energies written out directly for a level whose clusters all form S.
struct Oracle {
    // Held by reference, so the parameters must outlive the oracle and later changes to them would
    // show in its energies.
    const Linotype::Params& p;
    LevelClusters c;
    std::map<std::pair<int32_t, int32_t>, uint32_t> pairs;
    // P is the number of pixels and B the sum of all pair counts. Both are divisors in the
    // energies, so B, which starts at 0, has to be summed up before the first energy is asked for.
    double P, B;

    // Closeness of a cluster's mean to black (v = 0) or white (v = 1): 1 when they coincide,
    // falling with distance. Pure white against black is 441.7 away, which gives about 0.012.
    double A(int32_t k, int v) const
    {
        const double t = v ? 255.0 : 0.0;
        const auto& m = c.means[size_t(k)];
        return std::exp(-std::sqrt((m[0] - t) * (m[0] - t) + (m[1] - t) * (m[1] - t) + (m[2] - t) * (m[2] - t)) /
                        100.0);
    }
    // The pair weight is worked out again from the means instead of being read from the neighbour
    // lists, so the energies do not rest on the lists under test.
    double pw(int32_t i, int32_t j) const
    {
        const auto& a = c.means[size_t(i)];
        const auto& b = c.means[size_t(j)];
        const double d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                   (a[2] - b[2]) * (a[2] - b[2]));
        return std::pow(1.0 - std::exp(-d / 100.0), 0.2);
    }
    // Sums how badly each cluster suits its value, weighted by its pixels. Each term lies between
    // 0 and the pixel count, so dividing by P gives a figure between 0 and 1.
    double fit(const std::vector<uint8_t>& v) const
    {
        double D = 0;
        for (int32_t k = 0; k < c.count(); ++k)
            D += (1 - A(k, v[size_t(k)])) * double(c.pixels[size_t(k)]);
        return D;
    }
    // Distance of the black share from the wanted share. With 27 of 108 pixels black and a wanted
    // share of 0.5 this is |0.25 - 0.5| = 0.25.
    double area(const std::vector<uint8_t>& v) const
    {
        double I = 0;
        for (int32_t k = 0; k < c.count(); ++k)
            I += v[size_t(k)] == 0 ? double(c.pixels[size_t(k)]) : 0.0;
        return std::abs(I / P - double(p.linotypeThrArea));
    }
    // Takes each pair once. Clusters with the same value pay the pair weight, so joining unlike
    // colours is dear; clusters with different values pay one minus it, so splitting like colours
    // is dear.
    double enumerationEnergy(const std::vector<uint8_t>& v) const
    {
        double J = 0, X = 0;
        for (const auto& [pair, b] : pairs) {
            if (v[size_t(pair.first)] == v[size_t(pair.second)])
                J += pw(pair.first, pair.second) * b;
            else
                X += (1 - pw(pair.first, pair.second)) * b;
        }
        return p.fitWeight * fit(v) / P + p.joinWeight * J / B + p.splitWeight * X / B + p.linotypeWBlack * area(v);
    }
    // Walks cluster by cluster, so a pair counts once for each end that is visited. With three
    // clusters in a row, {0, 1} counts twice but {1, 2} once, as cluster 2 is skipped. This can
    // rank combinations differently from enumerationEnergy, so the two cannot stand in for each
    // other.
    double normalisedEnergy(const std::vector<uint8_t>& v) const
    {
        double J = 0, X = 0;
        for (int32_t i = 0; i + 1 < c.count(); ++i) // every member but the last
            for (const auto& [pair, b] : pairs) {
                if (pair.first != i && pair.second != i)
                    continue;
                const int32_t j = pair.first == i ? pair.second : pair.first;
                if (v[size_t(i)] == v[size_t(j)])
                    J += pw(i, j) * b;
                else
                    X += (1 - pw(i, j)) * b;
            }
        // Pairs can be counted from both ends, hence the division by 2B. Dividing by the sum of
        // the weights makes the result a weighted average of the four terms.
        return (p.fitWeight * fit(v) / P + p.joinWeight * J / (2 * B) + p.splitWeight * X / (2 * B) +
                p.linotypeWBlack * area(v)) /
               double(p.fitWeight + p.joinWeight + p.splitWeight + p.linotypeWBlack);
    }
    // The lowest enumeration energy in Gray-code order, the first on ties.
    std::vector<uint8_t> best() const
    {
        const int n = c.count();
        std::vector<uint8_t> bestValues(size_t(n), 0);
        double bestEnergy = enumerationEnergy(bestValues);
        // Starts at 1 because the all-zero combination is already the first candidate. The walk
        // covers 2^n combinations, at most 32 for the five clusters used here.
        for (unsigned i = 1; i < (1u << n); ++i) {
            // Successive codes differ in one bit: for two clusters the order is 00, 01, 11, 10.
            // For i = 2 the code is 2 ^ 1 = 3, so clusters 0 and 1 are both 1.
            const unsigned gray = i ^ (i >> 1);
            std::vector<uint8_t> v(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k)
                v[size_t(k)] = (gray >> k) & 1;
            const double e = enumerationEnergy(v);
            // The strict comparison keeps the earlier combination on equal energies, so the order
            // of the walk decides ties.
            if (e < bestEnergy) {
                bestEnergy = e;
                bestValues = v;
            }
        }
        return bestValues;
    }
};

TEST(LinotypeLabelling, AtMostFiveClustersEndAtTheBestCombination)
{
    std::mt19937 rng(11);
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        // The cluster count runs through 2, 3, 4 and 5, fifteen rounds each.
        const int n = 2 + round % 4, w = 12, h = 9;
        // Vertical bands of random widths and colours.
        std::vector<std::array<float, 3>> colours(static_cast<size_t>(n));
        for (auto& c : colours)
            for (float& ch : c)
                ch = float(rng() % 256);
        std::vector<int32_t> labels(size_t(w) * h);
        std::vector<int> cuts{0};
        // Each cut moves right by at most one column. For n = 5 the cuts start at 2, 4, 7 and 9,
        // so even the narrowest band keeps one column and every label occurs.
        for (int k = 1; k < n; ++k)
            cuts.push_back(k * w / n + int(rng() % 2));
        cuts.push_back(w);
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < n; ++k)
                for (int x = cuts[size_t(k)]; x < cuts[size_t(k) + 1]; ++x)
                    labels[size_t(y) * w + x] = k;
        const Level l = levelOf(w, h, labels, colours);
        Linotype::Params params;
        params.linotypeThrArea = float(rng() % 101) / 100.0f;
        // The black weight may be 0, in which case the area term drops out of the energy.
        params.linotypeWBlack = int(rng() % 51);

        Oracle o{params, Linotype::clustersOf(l.labels.data(), l.colours.data(), w, h), bruteAdjacency(l),
                 double(w * h), 0.0};
        // All rows are alike, so each of the n - 1 band borders adds 9 edges; five bands give B =
        // 36.
        for (const auto& [pair, b] : o.pairs)
            o.B += b;
        std::vector<uint8_t> initial(static_cast<size_t>(n));
        // Repeats the brightness rule that applies without a mask, so the oracle knows where the
        // search starts.
        for (int k = 0; k < n; ++k) {
            const auto& m = o.c.means[size_t(k)];
            initial[size_t(k)] = std::floor(m[0] + m[1] + m[2] + 0.5) >= 384 ? 1 : 0;
        }
        const std::vector<uint8_t> best = o.best();
        // Also skips rounds that already start at the best combination, since the two energies are
        // then equal.
        if (!(o.normalisedEnergy(best) < o.normalisedEnergy(initial)))
            continue; // the first move would not surely be taken
        ++checked;
        Pelor::RandomGenerator draws;
        const auto v = Linotype::labelLevel(params, l.labels.data(), l.colours.data(), w, h, nullptr, 50, 100, draws,
                                            nullptr);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, best) << "round " << round;
    }
    // Guards against a run in which nearly every round is skipped and the test would pass without
    // checking anything.
    EXPECT_GE(checked, 10);
}

// Counts steps and sets the cancel flag at a chosen step.
class CancelAt : public Pelor::DataStorage::ProgressData {
public:
    // Steps count up from 0, so a negative number is never reached and the run goes through
    // without cancelling.
    explicit CancelAt(int at) : at_(at) {}
    void step() override
    {
        // The base class records the step first. The flag is then raised inside the call, so the
        // caller can notice it as soon as step() returns.
        ProgressData::step();
        if (++steps == at_)
            setCanceled(true);
    }
    int steps = 0;

private:
    int at_;
};

TEST(LinotypeLabelling, ProgressStepsAndCancellation)
{
    const int w = 40, h = 30;
    std::vector<int32_t> labels(size_t(w) * h);
    // Six rows of eight blocks, 5 x 5 pixels each. The pixel x = 12, y = 7 belongs to block 1 * 8
    // + 2 = 10.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            labels[size_t(y) * w + x] = (y / 5) * 8 + x / 5; // 48 blocks
    std::vector<std::array<float, 3>> colours(48);
    // With k up to 47 the channels stay within 0 to 255: the last block has 235, 20 and 141.
    for (size_t k = 0; k < 48; ++k)
        colours[k] = {float(k * 5), float(255 - k * 5), float(k * 3)};
    const Level l = levelOf(w, h, labels, colours);

    CancelAt never(-1);
    Pelor::RandomGenerator draws;
    ASSERT_TRUE(Linotype::labelLevel(Linotype::Params(), l.labels.data(), l.colours.data(), w, h, nullptr, 50, 100,
                                     draws, &never));
    // More than 4 steps and at most 5,004 are accepted.
    EXPECT_GT(never.steps, 4);
    EXPECT_LE(never.steps, 4 + 50 * 100);

    // Cancelling during the run still returns values, whether it comes at the very first step or
    // later. Each run gets its own generator and step counter, so none depends on the one before.
    for (int at : {1, 2, 4, 10}) {
        CancelAt cancel(at);
        Pelor::RandomGenerator d;
        const auto v = Linotype::labelLevel(Linotype::Params(), l.labels.data(), l.colours.data(), w, h, nullptr, 50,
                                            100, d, &cancel);
        EXPECT_EQ(cancel.steps, at) << "stops at the check after the step that cancelled";
        EXPECT_TRUE(v.has_value());
    }
    // A flag raised before the call is different from one raised during it: there is no result at
    // all.
    Pelor::DataStorage::ProgressData cancelled;
    cancelled.setCanceled(true);
    Pelor::RandomGenerator d;
    EXPECT_FALSE(Linotype::labelLevel(Linotype::Params(), l.labels.data(), l.colours.data(), w, h, nullptr, 50, 100, d,
                                      &cancelled));
    // A negative label cannot index the cluster tables, so the whole level is refused. The colours
    // of the larger level serve here because a 2 x 2 level needs only their first 12 floats.
    const int32_t negative[4] = {0, -1, 0, 0};
    EXPECT_FALSE(Linotype::labelLevel(Linotype::Params(), negative, l.colours.data(), 2, 2, nullptr, 50, 100, d,
                                      nullptr));
}

} // namespace

} // namespace LinotypeLabellingTestFile
