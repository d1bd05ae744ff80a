// The twelve line passes against a brute-force extremum along their steps,
// their line order (through cancellation), progress totals, NaN operand order
// and independence from what earlier calls left in the work buffers.

#include "datastorage/core/ProgressData.h"
#include "datastorage/morphology/LinePasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace LinePassesTestFile {

using namespace Pelor::DataStorage;

namespace {

// The defaulted comparison is what lets the tests compare whole vectors of points with EXPECT_EQ,
// order included.
struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

// Step and line starts of each pass, written out from the passes' tables.
enum class Dir {
    Horizontal,
    Vertical,
    Diagonal,
    AntiDiagonal,
    ShallowDiagonal,
    SteepDiagonal,
    ShallowAntiDiagonal,
    SteepAntiDiagonal,
    VeryShallowDiagonal,
    VerySteepDiagonal,
    VeryShallowAntiDiagonal,
    VerySteepAntiDiagonal,
};
// Sweeps run over this list, so an enumerator missing from it would go untested without any
// failure. The order matches the enum, which makes the "pass 4" of a failure trace the fifth
// entry, ShallowDiagonal.
constexpr Dir kAllDirs[] = {Dir::Horizontal,          Dir::Vertical,
                            Dir::Diagonal,            Dir::AntiDiagonal,
                            Dir::ShallowDiagonal,     Dir::SteepDiagonal,
                            Dir::ShallowAntiDiagonal, Dir::SteepAntiDiagonal,
                            Dir::VeryShallowDiagonal, Dir::VerySteepDiagonal,
                            Dir::VeryShallowAntiDiagonal, Dir::VerySteepAntiDiagonal};

// The sign matters as well as the slope. The brute force looks both ways along the step and would
// accept either sign, but the cancellation test walks a line from its start by adding the step
// until it leaves the buffer, so the step has to point from the start into the buffer.
Point stepOf(Dir d)
{
    switch (d) {
    case Dir::Horizontal: return {1, 0};
    case Dir::Vertical: return {0, 1};
    case Dir::Diagonal: return {1, 1};
    case Dir::AntiDiagonal: return {-1, 1};
    case Dir::ShallowDiagonal: return {2, 1};
    case Dir::SteepDiagonal: return {1, 2};
    case Dir::ShallowAntiDiagonal: return {2, -1};
    case Dir::SteepAntiDiagonal: return {1, -2};
    case Dir::VeryShallowDiagonal: return {4, 1};
    case Dir::VerySteepDiagonal: return {1, 4};
    case Dir::VeryShallowAntiDiagonal: return {4, -1};
    case Dir::VerySteepAntiDiagonal: return {1, -4};
    }
    return {0, 0};
}

// Lists the start of each line in the order the pass must take them. A start is a point whose
// predecessor, start minus step, lies outside the buffer. Starts may themselves lie outside a
// narrow or low buffer; such empty lines stay in the list because the passes count them in their
// progress too.
std::vector<Point> lineStarts(Dir d, int w, int h)
{
    std::vector<Point> s;
    // The lower bound is 1 wherever a column listed earlier already holds the x = 0 point of that
    // row, so that no line is listed twice.
    auto rowRightToLeft = [&](int y, int lowest) {
        for (int x = w - 1; x >= lowest; --x)
            s.push_back({x, y});
    };
    auto columnUp = [&](int x, int lowest) {
        for (int y = h - 1; y >= lowest; --y)
            s.push_back({x, y});
    };
    auto columnDown = [&](int x, int last) {
        for (int y = 0; y <= last; ++y)
            s.push_back({x, y});
    };
    switch (d) {
    case Dir::Horizontal:
        columnDown(0, h - 1);
        break;
    case Dir::Vertical:
        for (int x = 0; x < w; ++x)
            s.push_back({x, 0});
        break;
    // One start per point of the top row, then the left column without its corner: w + h - 1
    // lines, 11 for 7x5.
    case Dir::Diagonal:
        rowRightToLeft(0, 0);
        columnUp(0, 1);
        break;
    case Dir::AntiDiagonal:
        for (int x = 0; x < w; ++x)
            s.push_back({x, 0});
        columnUp(w - 1, 1);
        break;
    // With a step of two columns, a line entering from the left can have its first sample in
    // column 0 or column 1, hence two columns below the top row. That gives w + 2(h - 1) lines, 15
    // for 7x5. With w = 1 the starts in column 1 are empty lines.
    case Dir::ShallowDiagonal:
        rowRightToLeft(0, 0);
        columnUp(0, 1);
        columnUp(1, 1);
        break;
    // The shallow case with the axes exchanged: the whole left column comes first, then rows 0 and
    // 1 from x = 1, h + 2(w - 1) lines in all.
    case Dir::SteepDiagonal:
        columnUp(0, 0);
        rowRightToLeft(0, 1);
        rowRightToLeft(1, 1);
        break;
    // The step goes up, so lines enter through the bottom row, and the two left columns stop at h
    // - 2 because that row already holds their last point.
    case Dir::ShallowAntiDiagonal:
        rowRightToLeft(h - 1, 0);
        columnDown(0, h - 2);
        columnDown(1, h - 2);
        break;
    case Dir::SteepAntiDiagonal:
        columnDown(0, h - 1);
        rowRightToLeft(h - 1, 1);
        rowRightToLeft(h - 2, 1);
        break;
    // Four columns are needed for a step of four: w + 4(h - 1) lines, 84 for 20x17. In a buffer 2
    // wide, columns 2 and 3 yield empty lines.
    case Dir::VeryShallowDiagonal:
        rowRightToLeft(0, 0);
        for (int j = 0; j < 4; ++j)
            columnUp(j, 1);
        break;
    case Dir::VerySteepDiagonal:
        columnUp(0, 0);
        for (int j = 0; j < 4; ++j)
            rowRightToLeft(j, 1);
        break;
    case Dir::VeryShallowAntiDiagonal:
        rowRightToLeft(h - 1, 0);
        for (int j = 0; j < 4; ++j)
            columnDown(j, h - 2);
        break;
    // For h = 2 the four rows are 1, 0, -1 and -2; the last two lie above the buffer and yield
    // empty lines, so 3x2 gives 2 + 4 * 2 = 10 lines.
    case Dir::VerySteepAntiDiagonal:
        columnDown(0, h - 1);
        for (int j = 0; j < 4; ++j)
            rowRightToLeft(h - 1 - j, 1);
        break;
    }
    return s;
}

// OP is a template argument, so each choice of sample type and operator is its own set of twelve
// functions, and the run-time direction picks one of them. The null return is not reached for the
// enumerators of Dir.
template <class T, T& (*OP)(T&, T&)>
LinePass<T> passOf(Dir d)
{
    switch (d) {
    case Dir::Horizontal: return horizontalPass<T, OP>;
    case Dir::Vertical: return verticalPass<T, OP>;
    case Dir::Diagonal: return diagonalPass<T, OP>;
    case Dir::AntiDiagonal: return antiDiagonalPass<T, OP>;
    case Dir::ShallowDiagonal: return shallowDiagonalPass<T, OP>;
    case Dir::SteepDiagonal: return steepDiagonalPass<T, OP>;
    case Dir::ShallowAntiDiagonal: return shallowAntiDiagonalPass<T, OP>;
    case Dir::SteepAntiDiagonal: return steepAntiDiagonalPass<T, OP>;
    case Dir::VeryShallowDiagonal: return veryShallowDiagonalPass<T, OP>;
    case Dir::VerySteepDiagonal: return verySteepDiagonalPass<T, OP>;
    case Dir::VeryShallowAntiDiagonal: return veryShallowAntiDiagonalPass<T, OP>;
    case Dir::VerySteepAntiDiagonal: return verySteepAntiDiagonalPass<T, OP>;
    }
    return nullptr;
}

bool inside(Point p, int w, int h)
{
    return p.x >= 0 && p.x < w && p.y >= 0 && p.y < h;
}

// The extremum over p + i*step, |i| <= k, inside the buffer.
template <class T>
std::vector<T> bruteForce(const std::vector<T>& src, int w, int h, Point step, int k, bool isMax)
{
    // Results go to a separate buffer, so a filtered sample is never read as input for a later
    // one.
    std::vector<T> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            T best = src[size_t(y) * w + x];
            for (int i = -k; i <= k; ++i) {
                const Point q{x + i * step.x, y + i * step.y};
                // Offsets outside are skipped rather than ending the loop, because the walk begins
                // at -k and may enter the buffer later: at x = 0 with k = 2 and step (1, 0),
                // offsets -2 and -1 are outside while 0 to 2 count.
                if (!inside(q, w, h))
                    continue;
                const T v = src[size_t(q.y) * w + q.x];
                best = isMax ? std::max(best, v) : std::min(best, v);
            }
            out[size_t(y) * w + x] = best;
        }
    return out;
}

// Fifty distinct levels make ties frequent. The integer levels spread over the range of the type:
// multiples of 5 up to 245 for uint8_t, multiples of 1337 up to 65513 for uint16_t. Floats run
// from 0.25 to 6.375 in eighths, which are exact in binary, and contain no NaN, so the brute force
// and the == of the vectors are well defined.
template <class T>
std::vector<T> randomBuffer(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<T> v(size_t(w) * h);
    for (T& s : v) {
        const unsigned r = rng() % 50;
        if constexpr (std::is_same_v<T, float>)
            s = 0.25f + float(r) / 8.0f;
        else
            s = T(r * (std::numeric_limits<T>::max() / 49));
    }
    return v;
}

// Counts steps and raises the cancel flag at a chosen step; records the
// step total the pass set.
class RecordingProgress : public ProgressData {
public:
    // The default of -1 matches no step, as the count is already 1 at the first comparison. For
    // the same reason 0 does not cancel either, and a test that wants the flag up before the first
    // step has to set it itself.
    explicit RecordingProgress(int cancelAtStep = -1)
        : cancelAt_(cancelAtStep)
    {
    }
    void step() override
    {
        ++steps;
        // Only a change of total is recorded, so a pass that keeps one total throughout leaves a
        // single entry.
        if (totals.empty() || totals.back() != total())
            totals.push_back(total());
        // The flag goes up inside the call, so the pass can see it as soon as step() returns.
        if (steps == cancelAt_)
            setCanceled(true);
        ProgressData::step();
    }
    int steps = 0;
    std::vector<int> totals;

private:
    int cancelAt_;
};

// Includes single samples, rows and columns, and buffers narrower or lower than a step of four,
// where empty lines occur. The half-length 30 reaches past both ends of the line in all sizes but
// the largest.
const std::pair<int, int> kSizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 3}, {7, 5}, {9, 3}, {3, 6}, {20, 17}, {33, 40}};
const int kHalfLengths[] = {0, 1, 2, 5, 30};

// Checks one operator on one sample type over all passes, sizes and half-lengths, once into a
// second buffer and once in place. It returns void because the ASSERT macros leave the function
// with a plain return.
template <class T, bool IsMax>
void checkAgainstBruteForce()
{
    constexpr auto OP = IsMax ? &fmax<T> : &fmin<T>;
    // Shared by all combinations, so later passes meet work buffers that earlier, differently
    // sized ones have used.
    WorkBuffers<T> buffers;
    unsigned seed = 1;
    for (Dir d : kAllDirs)
        for (auto [w, h] : kSizes)
            for (int k : kHalfLengths) {
                SCOPED_TRACE(testing::Message() << "pass " << int(d) << " size " << w << "x" << h << " k " << k);
                const std::vector<T> src = randomBuffer<T>(w, h, ++seed);
                const std::vector<T> want = bruteForce(src, w, h, stepOf(d), k, IsMax);
                // The value 7 does not occur in the random samples of the three types tested, so a
                // sample the pass fails to write shows up as a difference.
                std::vector<T> dst(src.size(), T(7));
                passOf<T, OP>(d)(buffers, w, h, src.data(), k, dst.data(), nullptr);
                ASSERT_EQ(dst, want);
                std::vector<T> inPlace = src;
                // Source and destination are the same memory here. A pass that read a neighbour
                // after overwriting it would differ from the brute force.
                passOf<T, OP>(d)(buffers, w, h, inPlace.data(), k, inPlace.data(), nullptr);
                ASSERT_EQ(inPlace, want);
            }
}

TEST(LinePasses, MatchBruteForceUint8Max) { checkAgainstBruteForce<uint8_t, true>(); }
TEST(LinePasses, MatchBruteForceUint8Min) { checkAgainstBruteForce<uint8_t, false>(); }
TEST(LinePasses, MatchBruteForceUint16Max) { checkAgainstBruteForce<uint16_t, true>(); }
TEST(LinePasses, MatchBruteForceUint16Min) { checkAgainstBruteForce<uint16_t, false>(); }
TEST(LinePasses, MatchBruteForceFloatMax) { checkAgainstBruteForce<float, true>(); }
TEST(LinePasses, MatchBruteForceFloatMin) { checkAgainstBruteForce<float, false>(); }

// Pins the helper itself to lists written by hand, since the cancellation test takes its expected
// line order from it. For 7x5 that is 7 starts in the top row and 4 in each of two columns.
TEST(LinePasses, LineStartsOfTheWorkedExamples)
{
    using P = std::vector<Point>;
    EXPECT_EQ(lineStarts(Dir::Diagonal, 3, 6), (P{{2, 0}, {1, 0}, {0, 0}, {0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}}));
    EXPECT_EQ(lineStarts(Dir::AntiDiagonal, 3, 6), (P{{0, 0}, {1, 0}, {2, 0}, {2, 5}, {2, 4}, {2, 3}, {2, 2}, {2, 1}}));
    EXPECT_EQ(lineStarts(Dir::ShallowDiagonal, 7, 5),
              (P{{6, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {1, 4}, {1, 3},
                 {1, 2}, {1, 1}}));
    EXPECT_EQ(lineStarts(Dir::VeryShallowDiagonal, 9, 3),
              (P{{8, 0}, {7, 0}, {6, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}, {0, 2}, {0, 1}, {1, 2}, {1, 1},
                 {2, 2}, {2, 1}, {3, 2}, {3, 1}}));
}

// The progress total is the number of lines, empty lines included, and every
// line is counted once.
TEST(LinePasses, ProgressTotalsCountEveryLine)
{
    struct Case {
        Dir dir;
        int w, h, lines;
    };
    // The line counts are literals, checked against both the helper and the pass. The narrow
    // entries cover empty lines: for 1x6 the shallow pass has 1 + 5 + 5 = 11 lines, of which the
    // five starting at x = 1 hold no sample.
    const Case cases[] = {
        {Dir::Horizontal, 7, 5, 5},           {Dir::Vertical, 7, 5, 7},
        {Dir::Diagonal, 7, 5, 11},            {Dir::AntiDiagonal, 7, 5, 11},
        {Dir::ShallowDiagonal, 7, 5, 15},     {Dir::ShallowAntiDiagonal, 7, 5, 15},
        {Dir::SteepDiagonal, 7, 5, 17},       {Dir::SteepAntiDiagonal, 7, 5, 17},
        {Dir::VeryShallowDiagonal, 20, 17, 84}, {Dir::VeryShallowAntiDiagonal, 20, 17, 84},
        {Dir::VerySteepDiagonal, 20, 17, 93}, {Dir::VerySteepAntiDiagonal, 20, 17, 93},
        {Dir::ShallowDiagonal, 1, 6, 11},     {Dir::ShallowAntiDiagonal, 1, 6, 11},
        {Dir::SteepDiagonal, 6, 1, 11},       {Dir::SteepAntiDiagonal, 6, 1, 11},
        {Dir::VeryShallowDiagonal, 2, 3, 10}, {Dir::VerySteepAntiDiagonal, 3, 2, 10},
        {Dir::Diagonal, 6, 1, 6},             {Dir::AntiDiagonal, 1, 6, 6},
    };
    WorkBuffers<uint8_t> buffers;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << int(c.dir) << " " << c.w << "x" << c.h);
        ASSERT_EQ(int(lineStarts(c.dir, c.w, c.h).size()), c.lines);
        std::vector<uint8_t> img = randomBuffer<uint8_t>(c.w, c.h, 3);
        // Taken before the pass runs, because the pass overwrites img.
        const std::vector<uint8_t> want = bruteForce(img, c.w, c.h, stepOf(c.dir), 2, true);
        RecordingProgress progress;
        passOf<uint8_t, fmax<uint8_t>>(c.dir)(buffers, c.w, c.h, img.data(), 2, img.data(), &progress);
        EXPECT_EQ(progress.steps, c.lines);
        EXPECT_EQ(progress.totals, std::vector<int>{c.lines});
        EXPECT_EQ(img, want);
        // Whatever progress stage the pass opened has to be closed again when it returns.
        EXPECT_EQ(progress.stageDepth(), 0);
    }
}

// Raising the cancel flag during step s leaves exactly the first s + 1 lines
// of the pass's order filtered and the rest of the buffer as it was.
TEST(LinePasses, CancellationStopsAfterTheLineInProgress)
{
    WorkBuffers<uint16_t> buffers;
    for (Dir d : kAllDirs) {
        for (auto [w, h] : {std::pair{7, 5}, std::pair{9, 3}, std::pair{3, 6}}) {
            const std::vector<Point> starts = lineStarts(d, w, h);
            const Point step = stepOf(d);
            const std::vector<uint16_t> src = randomBuffer<uint16_t>(w, h, unsigned(w * 10 + h));
            const std::vector<uint16_t> full = bruteForce(src, w, h, step, 1, false);
            for (int s = 0; s < int(starts.size()); ++s) {
                SCOPED_TRACE(testing::Message() << "pass " << int(d) << " " << w << "x" << h << " cancel at " << s);
                // Starts from the source and copies in the filtered samples of the lines done.
                // Lines share no sample, so a sample of an unfinished line keeps its source value.
                std::vector<uint16_t> want = src;
                for (int line = 0; line <= s; ++line)
                    for (Point p = starts[line]; inside(p, w, h); p = {p.x + step.x, p.y + step.y})
                        want[size_t(p.y) * w + p.x] = full[size_t(p.y) * w + p.x];
                std::vector<uint16_t> img = src;
                RecordingProgress progress(s);
                if (s == 0)
                    progress.setCanceled(true);
                passOf<uint16_t, fmin<uint16_t>>(d)(buffers, w, h, img.data(), 1, img.data(), &progress);
                ASSERT_EQ(img, want);
                ASSERT_EQ(progress.steps, s);
            }
        }
    }
}

// A comparison with NaN is false, so the result depends on which operand the operator then returns
// and on the order the pass hands them over. The expected values fix that order: of 1, NaN, 2 the
// first window gives NaN, the last gives 2, and the middle one gives the extremum of 1 and 2.
TEST(LinePasses, NanOperandOrderFollowsTheWalkingDirection)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    WorkBuffers<float> buffers;
    // NaN differs from itself under ==, so two NaNs are accepted as equal explicitly.
    auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };

    std::vector<float> row{1.0f, nan, 2.0f};
    horizontalPass<float, fmax<float>>(buffers, 3, 1, row.data(), 1, row.data(), nullptr);
    EXPECT_TRUE(same(row[0], nan) && same(row[1], 2.0f) && same(row[2], 2.0f));
    row = {1.0f, nan, 2.0f};
    horizontalPass<float, fmin<float>>(buffers, 3, 1, row.data(), 1, row.data(), nullptr);
    EXPECT_TRUE(same(row[0], nan) && same(row[1], 1.0f) && same(row[2], 2.0f));

    // The line of (2, -1) from (0, 2) holds (0, 2), (2, 1), (4, 0) in walking order.
    std::vector<float> img(15, 0.0f);
    // These are indices 10, 7 and 4, so the walk runs against memory order. The NaN must end up at
    // index 10, the first sample walked; a pass going through the line in memory order would leave
    // it at index 4 instead.
    img[2 * 5 + 0] = 1.0f;
    img[1 * 5 + 2] = nan;
    img[0 * 5 + 4] = 2.0f;
    shallowAntiDiagonalPass<float, fmax<float>>(buffers, 5, 3, img.data(), 1, img.data(), nullptr);
    EXPECT_TRUE(same(img[10], nan) && same(img[7], 2.0f) && same(img[4], 2.0f));
    // The line of (2, 1) from (0, 0) holds (0, 0), (2, 1), (4, 2).
    img.assign(15, 0.0f);
    // Indices 0, 7 and 14: here walking order and memory order agree.
    img[0] = 1.0f;
    img[7] = nan;
    img[14] = 2.0f;
    shallowDiagonalPass<float, fmax<float>>(buffers, 5, 3, img.data(), 1, img.data(), nullptr);
    EXPECT_TRUE(same(img[0], nan) && same(img[7], 2.0f) && same(img[14], 2.0f));
}

// A single bright sample at (10, 5) must turn into exactly five: (6, 3), (8, 4), (10, 5), (12, 6)
// and (14, 7). Points between them, such as (9, 4), belong to other lines and stay 0. The buffer
// is large enough that nothing is cut off at its edges.
TEST(LinePasses, PeriodicLineSkipsTheSamplesBetweenSteps)
{
    const int w = 21, h = 11;
    std::vector<uint8_t> img(size_t(w) * h, 0);
    img[5 * w + 10] = 200;
    WorkBuffers<uint8_t> buffers;
    shallowDiagonalPass<uint8_t, fmax<uint8_t>>(buffers, w, h, img.data(), 2, img.data(), nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool onSegment = (x - 10) == 2 * (y - 5) && std::abs(y - 5) <= 2;
            EXPECT_EQ(img[size_t(y) * w + x], onSegment ? 200 : 0) << x << "," << y;
        }
}

TEST(LinePasses, SixteenBitExtremesCompareUnsigned)
{
    // Read as a signed 16-bit number, 65535 would be -1: it would lose the maximum to 0 and win
    // the minimum. The last output of the maximum is 1 because its window holds just 0 and 1.
    std::vector<uint16_t> row{0, 65535, 0, 1};
    WorkBuffers<uint16_t> buffers;
    std::vector<uint16_t> out(4);
    horizontalPass<uint16_t, fmax<uint16_t>>(buffers, 4, 1, row.data(), 1, out.data(), nullptr);
    EXPECT_EQ(out, (std::vector<uint16_t>{65535, 65535, 65535, 1}));
    horizontalPass<uint16_t, fmin<uint16_t>>(buffers, 4, 1, row.data(), 1, out.data(), nullptr);
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 0, 0, 0}));
}

// Work buffers grown larger and filled with the value that would win every
// comparison by an earlier call change no later result.
TEST(LinePasses, LeftoverWorkBuffersDoNotLeakIntoResults)
{
    for (Dir d : kAllDirs) {
        // Made anew for each pass, so that what is left over is the fill below and not the data of
        // another direction.
        WorkBuffers<uint8_t> buffers;
        buffers.line.assign(5000, 255);
        buffers.runs.assign(5000, 255);
        const std::vector<uint8_t> src = randomBuffer<uint8_t>(13, 11, 77);
        std::vector<uint8_t> out(src.size());
        passOf<uint8_t, fmax<uint8_t>>(d)(buffers, 13, 11, src.data(), 3, out.data(), nullptr);
        EXPECT_EQ(out, bruteForce(src, 13, 11, stepOf(d), 3, true)) << int(d);
        // For the minimum the winning value is 0, so the buffers are refilled at whatever size the
        // first call left them.
        buffers.line.assign(buffers.line.size(), 0);
        buffers.runs.assign(buffers.runs.size(), 0);
        passOf<uint8_t, fmin<uint8_t>>(d)(buffers, 13, 11, src.data(), 3, out.data(), nullptr);
        EXPECT_EQ(out, bruteForce(src, 13, 11, stepOf(d), 3, false)) << int(d);
    }
}

TEST(LinePasses, InvalidArgumentsAreRefused)
{
    WorkBuffers<float> buffers;
    std::vector<float> img(4);
    // The extra parentheses keep the commas of the template and call arguments from splitting the
    // macro's arguments.
    EXPECT_THROW((horizontalPass<float, fmax<float>>(buffers, 0, 4, img.data(), 1, img.data(), nullptr)),
                 std::invalid_argument);
    // The 4x1 size is valid and matches the four samples, which leaves the negative half-length as
    // the reason to refuse.
    EXPECT_THROW((verticalPass<float, fmax<float>>(buffers, 4, 1, img.data(), -1, img.data(), nullptr)),
                 std::invalid_argument);
}

} // namespace

} // namespace LinePassesTestFile
