// The gouache colour smoothing against a brute-force reference of its rule
// on pictures of every small shape, the similarity limit at its exact
// boundary, and cancellation within one row or column.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/gouache/GouacheTranscate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace GouacheTranscateTestFile {

namespace {

struct Picture {
    int W, H;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[4 * (size_t(y) * size_t(W) + size_t(x))]; }
};

// Patches of a few colours with noise, so that some neighbours pass the
// similarity test and others do not.
Picture patches(int W, int H, unsigned seed)
{
    std::mt19937 rng(seed);
    Picture p{W, H, std::vector<uint8_t>(size_t(W) * size_t(H) * 4)};
    const int base[4][3] = {{200, 40, 30}, {60, 170, 90}, {30, 50, 210}, {120, 120, 120}};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int* c = base[((x / 5) + 3 * (y / 4) + int(rng() % 3 == 0)) % 4];
            uint8_t* px = &p.rgba[4 * (size_t(y) * size_t(W) + size_t(x))];
            for (int k = 0; k < 3; ++k)
                px[k] = uint8_t(std::clamp(c[k] + int(rng() % 41) - 20, 0, 255));
            px[3] = uint8_t(rng());
        }
    return p;
}

bool takes(const uint8_t* p, const uint8_t* q, int d)
{
    int s = 3 * d * d;
    for (int k = 0; k < 3; ++k)
        s += (int(p[k]) - int(q[k])) * (int(p[k]) - int(q[k]));
    return s < 2500;
}

// The rule written out pixel by pixel.
std::vector<double> reference(const Picture& p)
{
    const int W = p.W, H = p.H;
    std::vector<int> rows(size_t(W) * size_t(H) * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int sum[3] = {0, 0, 0}, n = 0;
            for (int d = -6; d <= 6; ++d)
                if (x + d >= 0 && x + d < W && takes(p.at(x + d, y), p.at(x, y), d)) {
                    for (int k = 0; k < 3; ++k)
                        sum[k] += p.at(x + d, y)[k];
                    ++n;
                }
            for (int k = 0; k < 3; ++k)
                rows[3 * (size_t(y) * size_t(W) + size_t(x)) + size_t(k)] = (sum[k] + n / 2) / n;
        }
    std::vector<double> out(rows.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int d = -6; d <= 6; ++d)
                if (y + d >= 0 && y + d < H && takes(p.at(x, y + d), p.at(x, y), d)) {
                    for (int k = 0; k < 3; ++k)
                        sum[k] += rows[3 * (size_t(y + d) * size_t(W) + size_t(x)) + size_t(k)];
                    ++n;
                }
            for (int k = 0; k < 3; ++k)
                out[3 * (size_t(y) * size_t(W) + size_t(x)) + size_t(k)] = sum[k] / n;
        }
    return out;
}

class CancelAt : public Pelor::DataStorage::ProgressData {
public:
    explicit CancelAt(int k) : at(k) {}
    void step() override
    {
        ProgressData::step();
        if (++steps == at)
            setCanceled(true);
    }
    int at;
    int steps = 0;
};

} // namespace

TEST(GouacheTranscate, MatchesTheRuleOnEveryShape)
{
    const struct {
        int W, H;
    } shapes[] = {{1, 1}, {1, 17}, {17, 1}, {2, 2}, {13, 7}, {40, 31}, {6, 90}};
    unsigned seed = 1;
    for (const auto& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.W << " x " << s.H);
        const Picture p = patches(s.W, s.H, seed++);
        const size_t n = size_t(s.W) * size_t(s.H);
        std::vector<float> R(n), G(n), B(n);
        Pelor::DataStorage::ProgressData progress;
        progress.setTotal(s.W + s.H);
        ASSERT_TRUE(Gouache::FilterTranscate(s.W, s.H, p.rgba.data(), R.data(), G.data(), B.data(), &progress));
        EXPECT_EQ(progress.done(), s.W + s.H) << "a step per row and per column";
        const std::vector<double> ref = reference(p);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_FLOAT_EQ(R[i], float(ref[3 * i])) << i;
            ASSERT_FLOAT_EQ(G[i], float(ref[3 * i + 1])) << i;
            ASSERT_FLOAT_EQ(B[i], float(ref[3 * i + 2])) << i;
        }
    }
}

// A neighbour 5 pixels away differing by (45, 20, 0) scores exactly 2500 and
// stays out; by (45, 19, 0) it scores 2461 and counts.
TEST(GouacheTranscate, SimilarityLimitIsStrict)
{
    for (int green : {20, 19}) {
        Picture p{11, 1, std::vector<uint8_t>(11 * 4, 0)};
        for (int x = 0; x < 11; ++x) {
            p.rgba[4 * size_t(x)] = 100;
            p.rgba[4 * size_t(x) + 1] = 100;
            p.rgba[4 * size_t(x) + 2] = 100;
        }
        // Only the pixel 5 to the right of x = 0 differs from the grey.
        p.rgba[4 * 5] = 145;
        p.rgba[4 * 5 + 1] = uint8_t(100 + green);
        std::vector<float> R(11), G(11), B(11);
        ASSERT_TRUE(Gouache::FilterTranscate(11, 1, p.rgba.data(), R.data(), G.data(), B.data(), nullptr));
        // Taps of x = 0 are d = 0..6; the grey ones pass, x = 5 only with 19:
        // then the red mean is (6 x 100 + 145 + 3) / 7 = 106.
        EXPECT_EQ(R[0], green == 20 ? 100.0f : 106.0f) << green;
    }
}

TEST(GouacheTranscate, CancelEndsWithinOneRowOrColumn)
{
    const Picture p = patches(30, 20, 9);
    std::vector<float> R(600), G(600), B(600);
    for (int at : {1, 7, 20, 21, 35}) {
        CancelAt progress(at);
        progress.setTotal(50);
        EXPECT_FALSE(Gouache::FilterTranscate(30, 20, p.rgba.data(), R.data(), G.data(), B.data(), &progress));
        EXPECT_EQ(progress.steps, at);
    }
}

} // namespace GouacheTranscateTestFile
