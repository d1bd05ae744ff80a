// The styles' worker bound and their parallel loop helpers.

#include "filter/styles/common/StyleJobs.h"

#include "app/JobsPool.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace Pelor::Styles {

namespace {
// One value for the whole process, so a scope that changes it also affects loops that other
// threads start meanwhile.
std::atomic<size_t> g_grain{size_t(1) << 18};
} // namespace

size_t workGrain()
{
    return g_grain.load(std::memory_order_relaxed);
}

// The exchange reads the old grain and sets the new one in a single atomic step. A request of 0 is
// stored as 1.
WorkGrain::WorkGrain(size_t samples) : previous_(g_grain.exchange(std::max<size_t>(samples, 1))) {}

// Puts back the saved value whatever the grain is by now, so overlapping scopes must end in
// reverse order of their creation.
WorkGrain::~WorkGrain()
{
    g_grain.store(previous_);
}

bool sideBySide(int count, DataStorage::ProgressData* progress, double weight,
                const std::function<bool(int, DataStorage::ProgressData*)>& fill)
{
    if (count <= 0)
        return !(progress && progress->isCanceled());
    // Entry 0 stays null because fill 0 reports to `progress` itself.
    std::vector<std::unique_ptr<DataStorage::ProgressData>> own(static_cast<size_t>(count));
    // Bytes rather than vector<bool>, whose packed bits would make neighbouring tasks write to the
    // same memory.
    std::vector<char> ok(static_cast<size_t>(count), 0);
    std::vector<std::function<void()>> tasks;
    for (int k = 1; k < count; ++k) {
        if (progress)
            own[size_t(k)] = std::make_unique<DataStorage::ProgressData>(true);
        // k is captured by value since the loop goes on changing it. The vectors are captured by
        // reference and outlive the parallel_invoke call.
        tasks.push_back([&, k] { ok[size_t(k)] = fill(k, own[size_t(k)].get()); });
    }
    tasks.push_back([&] {
        if (progress)
            progress->nextStage(weight);
        ok[0] = fill(0, progress);
        if (progress && progress->isCanceled())
            for (auto& record : own)
                if (record)
                    record->setCanceled(true);
    });
    parallel_invoke(tasks.data(), int(tasks.size()));
    // Entered only after the join, so that just one task touches the caller's record during the
    // parallel part.
    for (int k = 1; k < count && progress; ++k)
        progress->nextStage(weight);
    return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; }) &&
           !(progress && progress->isCanceled());
}

int bandRows(int64_t rowLength)
{
    if (rowLength <= 0)
        return 1;
    // With the default grain of 262144, rows of 8000 operations give bands of 32 rows, and rows
    // longer than the grain give 1. The upper bound keeps the quotient within int.
    return int(std::clamp<int64_t>(int64_t(workGrain()) / rowLength, 1, 1 << 20));
}

void forRanges(unsigned count, unsigned minChunk, const std::function<void(unsigned, unsigned)>& body)
{
    if (count == 0)
        return;
    parallel_for(0, count, body, minChunk, workerBound());
}

void forPixels(size_t count, const std::function<void(size_t, size_t)>& body)
{
    forPixels(count, 1, body);
}

void forPixels(size_t count, size_t operationsPerPixel, const std::function<void(size_t, size_t)>& body)
{
    if (count == 0)
        return;
    if (count <= std::numeric_limits<unsigned>::max()) {
        // At 64 operations per pixel the default grain makes chunks of 4096 pixels. Both inner and
        // outer maxima matter: the first prevents a division by zero, the second a chunk of zero
        // pixels.
        const size_t grain = std::max<size_t>(1, workGrain() / std::max<size_t>(1, operationsPerPixel));
        const unsigned chunk = unsigned(std::min<size_t>(grain, std::numeric_limits<unsigned>::max()));
        parallel_for(0, unsigned(count), [&body](unsigned from, unsigned to) { body(from, to); }, chunk,
                     workerBound());
        return;
    }
    // Blocks of 2^20 pixels for ranges beyond unsigned.
    constexpr size_t kBlock = size_t(1) << 20;
    // Rounded up, so a partial last block is still visited; the body's end is then clipped to
    // count.
    const size_t blocks = (count + kBlock - 1) / kBlock;
    parallel_for(0, unsigned(blocks), [&](unsigned from, unsigned to) {
        body(size_t(from) * kBlock, std::min(count, size_t(to) * kBlock));
    }, 1, workerBound());
}

void forRows(int rows, int minRows, const std::function<void(int, int)>& body)
{
    if (rows <= 0)
        return;
    parallel_for(0, unsigned(rows), [&body](unsigned from, unsigned to) { body(int(from), int(to)); },
                 unsigned(std::max(minRows, 1)), workerBound());
}

bool forRowsCounted(int rows, int minRows, DataStorage::ProgressData* progress,
                    const std::function<void(int)>& rowBody, CancelTest test)
{
    forRows(rows, minRows, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            rowBody(y);
            if (!progress)
                continue;
            // Returning here leaves the row just finished uncounted, while the afterStep test
            // below counts it first. Either return ends this band only; other bands see the flag
            // at their own next row.
            if (test == CancelTest::beforeStep && progress->isCanceled())
                return;
            progress->step();
            if (test == CancelTest::afterStep && progress->isCanceled())
                return;
        }
    });
    // Also reached with no rows, so an empty loop still reports an earlier cancellation.
    return !(progress && progress->isCanceled());
}

} // namespace Pelor::Styles
