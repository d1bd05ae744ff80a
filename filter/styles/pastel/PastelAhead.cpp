// The stroke loop in batches judged and traced ahead on the job pool.

#include "filter/styles/pastel/PastelAhead.h"

#include "filter/styles/common/RandomStream.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/pastel/PastelProgress.h"
#include "filter/styles/pastel/PastelWaiting.h"
#include "filter/window/BaseCallback.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace Pastel {

namespace {

using Clock = std::chrono::steady_clock;

// Strokes per batch: the first batch's, and the bounds of the later ones.
constexpr int kFirstBatch = 64;
constexpr int kFewestInBatch = 8;
constexpr int kMostInBatch = 1024;

// The strokes of one batch, each judged and traced ahead.
class Batch {
public:
    Batch(const StrokeSettings& settings, int capacity) : settings_(settings), capacity_(capacity) {}

    // The strokes first .. first + count - 1: where each one's candidates
    // begin in the random stream, which moves past them all.
    void begin(int64_t first, int count, Pelor::RandomStream& random)
    {
        first_ = first;
        count_ = count;
        states_.resize(size_t(count));
        counts_.resize(size_t(count));
        chosen_.resize(size_t(count));
        points_.resize(size_t(count));
        most_ = 0;
        for (int j = 0; j < count; ++j) {
            const int candidates = strokePhase(settings_, first + j).candidates;
            most_ = std::max(most_, candidates);
            counts_[size_t(j)] = candidates;
            states_[size_t(j)] = random.state();
            random.skip(2 * uint64_t(candidates));
        }
        const size_t cells = size_t(count) * size_t(most_);
        x_.resize(cells);
        y_.resize(cells);
        pixel_.resize(4 * cells);
        colour_.resize(4 * cells);
        error_.resize(cells);
        xs_.resize(size_t(count) * size_t(capacity_));
        ys_.resize(size_t(count) * size_t(capacity_));
    }

    // On the pool, the workers taking the strokes in turn: each stroke's
    // candidates judged on the canvas as the waiting strokes will leave it,
    // and a stroke traced from the best.
    void judgeAhead(const Planes& planes, const WaitingStrokes& waiting, const float* directions, unsigned workers)
    {
        std::atomic<int> next{0};
        Pelor::Styles::forRanges(std::min(workers, unsigned(count_)), 1, [&](unsigned, unsigned) {
            for (int j = next.fetch_add(1, std::memory_order_relaxed); j < count_;
                 j = next.fetch_add(1, std::memory_order_relaxed)) {
                Pelor::RandomStream random(states_[size_t(j)]);
                const int c = judgeCandidates(planes, waiting, random, counts_[size_t(j)], candidates(j));
                chosen_[size_t(j)] = c;
                int x0 = 0, y0 = 0;
                startOf(j, c, x0, y0);
                points_[size_t(j)] = traceFromStart(planes, settings_, directions, x0, y0, xs(j), ys(j), capacity_);
            }
        });
    }

    int size() const { return count_; }
    int64_t first() const { return first_; }
    int candidateCount(int j) const { return counts_[size_t(j)]; }
    Candidates candidates(int j)
    {
        const size_t at = size_t(j) * size_t(most_);
        return {x_.data() + at, y_.data() + at, pixel_.data() + 4 * at, colour_.data() + 4 * at, error_.data() + at};
    }
    // The candidate chosen ahead (-1: none, the start then pixel 0, 0), and
    // the stroke traced from it.
    int chosen(int j) const { return chosen_[size_t(j)]; }
    int points(int j) const { return points_[size_t(j)]; }
    float* xs(int j) { return xs_.data() + size_t(j) * size_t(capacity_); }
    float* ys(int j) { return ys_.data() + size_t(j) * size_t(capacity_); }

    // The start pixel of candidate c of stroke j.
    void startOf(int j, int c, int& x0, int& y0) const
    {
        const size_t at = size_t(j) * size_t(most_) + size_t(c);
        x0 = c < 0 ? 0 : x_[at];
        y0 = c < 0 ? 0 : y_[at];
    }

private:
    const StrokeSettings& settings_;
    const int capacity_;
    int64_t first_ = 0;
    int count_ = 0;
    int most_ = 0; // candidates of the stroke that has the most
    std::vector<uint32_t> states_;
    std::vector<int> counts_, chosen_, points_;
    std::vector<int> x_, y_;
    std::vector<float> pixel_, colour_, error_;
    std::vector<float> xs_, ys_;
};

// The loop: batches judged ahead, each walked in order while the strokes of
// the batch before are laid.
class AheadLoop {
public:
    AheadLoop(Planes& planes, const StrokeSettings& settings, const float* directions, unsigned workers,
              Pelor::BaseCallback* callback, uint8_t* output, StageProgress& stage, StrokeTimes& times)
        : planes_(planes), settings_(settings), directions_(directions), workers_(workers), callback_(callback),
          output_(output), stage_(stage), times_(times),
          capacity_(pointCapacity(settings.maxLength, settings.step)), batch_(settings, capacity_),
          waiting_(planes.width, planes.height), coming_(planes.width, planes.height), xs_(size_t(capacity_)),
          ys_(size_t(capacity_))
    {
    }

    bool run()
    {
        Pelor::RandomStream random(12345);
        Clock::time_point nextShow = Clock::now() + std::chrono::seconds(1);
        int size = kFirstBatch;
        for (int64_t k = 0; k < settings_.strokes; k += batch_.size()) {
            const Clock::time_point begin = Clock::now();
            int64_t count = std::min<int64_t>(size, settings_.strokes - k);
            if (callback_) // the batch ends at the next stroke that may show the canvas
                count = std::min(count, (k / kPreviewEvery + 1) * kPreviewEvery - k + 1);
            batch_.begin(k, int(count), random);
            batch_.judgeAhead(planes_, waiting_, directions_, workers_);
            const Clock::time_point judged = Clock::now();
            times_.start += judged - begin;
            if (!walkWhileLaying())
                return false;
            times_.paint += Clock::now() - judged;
            size = nextSize(size);
            ++times_.batches;
            times_.movedStarts += movedStarts_;
            times_.judgedAgain += judgedAgain_;
            std::swap(waiting_, coming_);
            const Clock::time_point shown = Clock::now();
            const int64_t last = k + batch_.size() - 1;
            if (callback_ && last != 0 && last % kPreviewEvery == 0 && shown >= nextShow) {
                waiting_.lay(planes_, workers_);
                writeCanvas(planes_, output_);
                callback_->ShowBuffer();
                nextShow = Clock::now() + std::chrono::seconds(1);
                times_.show += Clock::now() - shown;
            }
        }
        waiting_.lay(planes_, workers_);
        return true;
    }

private:
    // The walk on one of the workers while the others lay the waiting
    // strokes, which the batch was judged on (the walk then joins them): the
    // walk reads no canvas pixel (a candidate judged again starts from its
    // pixel as judged) and puts its strokes in a set of their own.
    bool walkWhileLaying()
    {
        bool walked = false;
        waiting_.lay(planes_, workers_, [&] { walked = walk(); });
        return walked;
    }

    // The batch's strokes in order, each start chosen on the canvas as the
    // strokes before it leave it; false when the cancel flag ended the loop.
    bool walk()
    {
        const size_t w = size_t(planes_.width);
        movedStarts_ = 0;
        judgedAgain_ = 0;
        for (int j = 0; j < batch_.size(); ++j) {
            const Candidates candidates = batch_.candidates(j);
            const int chosen = judgeAgain(coming_, batch_.candidateCount(j), candidates, judgedAgain_);
            int x0 = 0, y0 = 0, ax = 0, ay = 0;
            batch_.startOf(j, chosen, x0, y0);
            batch_.startOf(j, batch_.chosen(j), ax, ay);
            const float* xs = batch_.xs(j);
            const float* ys = batch_.ys(j);
            int count = batch_.points(j);
            if (x0 != ax || y0 != ay) {
                count = traceFromStart(planes_, settings_, directions_, x0, y0, xs_.data(), ys_.data(), capacity_);
                xs = xs_.data();
                ys = ys_.data();
                ++movedStarts_;
            }
            if (count > 0 && float(count) * settings_.step > strokePhase(settings_, batch_.first() + j).minLength)
                coming_.add(xs, ys, count, settings_.radiusFactor * float(count),
                            &planes_.colour[4 * (size_t(y0) * w + size_t(x0))]);
            if (stage_.step())
                return false;
        }
        return true;
    }

    // The next batch's size: half when more than a quarter of this one's
    // starts moved or of its candidates were judged again, twice when fewer
    // than a sixteenth did.
    int nextSize(int size) const
    {
        const int n = batch_.size();
        int64_t candidates = 0;
        for (int j = 0; j < n; ++j)
            candidates += batch_.candidateCount(j);
        if (int64_t(movedStarts_) * 4 > n || judgedAgain_ * 4 > candidates)
            return std::max(kFewestInBatch, size / 2);
        if (int64_t(movedStarts_) * 16 < n && judgedAgain_ * 16 < candidates && n == size)
            return std::min(kMostInBatch, size * 2);
        return size;
    }

    Planes& planes_;
    const StrokeSettings& settings_;
    const float* const directions_;
    const unsigned workers_;
    Pelor::BaseCallback* const callback_;
    uint8_t* const output_;
    StageProgress& stage_;
    StrokeTimes& times_;
    const int capacity_;
    Batch batch_;
    // The strokes the canvas does not hold yet, which the batch was judged
    // on, and those the walk adds.
    WaitingStrokes waiting_, coming_;
    std::vector<float> xs_, ys_; // a stroke traced again
    int movedStarts_ = 0;
    int64_t judgedAgain_ = 0;
};

} // namespace

bool paintStrokesAhead(Planes& planes, const StrokeSettings& settings, const float* directions, unsigned workers,
                       Pelor::BaseCallback* callback, uint8_t* output, StageProgress& stage, StrokeTimes& times)
{
    AheadLoop loop(planes, settings, directions, workers, callback, output, stage, times);
    return loop.run();
}

} // namespace Pastel
