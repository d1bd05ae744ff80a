#include "app/JobsPool.h"
#include "tests/common/FailingAllocation.h"
#include "tests/common/LogCapture.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <ostream>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

// Names of this file, apart from those of the files it is compiled with.
namespace JobsPoolTestFile {

using namespace std::chrono_literals;

namespace {

struct Chunk {
    unsigned from, to;
    bool onCaller;
    bool operator<(const Chunk& o) const { return from < o.from; }
};

// Runs parallel_for and returns every call it made, ordered by range start.
std::vector<Chunk> recordChunks(unsigned begin, unsigned end, unsigned minChunk, unsigned maxWorkers)
{
    std::mutex m;
    std::vector<Chunk> calls;
    const auto caller = std::this_thread::get_id();
    parallel_for(begin, end, [&](unsigned from, unsigned to) {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back({from, to, std::this_thread::get_id() == caller});
    }, minChunk, maxWorkers);
    std::sort(calls.begin(), calls.end());
    return calls;
}

// The chunks must be disjoint, consecutive and cover [begin, end) exactly.
void expectExactCover(const std::vector<Chunk>& calls, unsigned begin, unsigned end)
{
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().from, begin);
    EXPECT_EQ(calls.back().to, end);
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].from, calls[i - 1].to) << "gap or overlap at chunk " << i;
}

struct ChunkCase {
    unsigned begin, end, minChunk, maxWorkers;
    unsigned neededThreads; // hardware threads the case assumes
    std::vector<std::pair<unsigned, unsigned>> chunks;
};

void PrintTo(const ChunkCase& c, std::ostream* os)
{
    *os << "[" << c.begin << ", " << c.end << ") minChunk " << c.minChunk << " maxWorkers " << c.maxWorkers;
}

class ParallelForChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ParallelForChunks, SplitsAsDocumented)
{
    const ChunkCase& c = GetParam();
    if (hardware_threads < c.neededThreads)
        GTEST_SKIP() << "needs " << c.neededThreads << " hardware threads";
    std::vector<Chunk> calls = recordChunks(c.begin, c.end, c.minChunk, c.maxWorkers);
    ASSERT_EQ(calls.size(), c.chunks.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].from, c.chunks[i].first) << "chunk " << i;
        EXPECT_EQ(calls[i].to, c.chunks[i].second) << "chunk " << i;
    }
    // The last chunk always runs on the calling thread.
    EXPECT_TRUE(calls.back().onCaller);
    expectExactCover(calls, c.begin, c.end);
}

INSTANTIATE_TEST_SUITE_P(Table, ParallelForChunks, ::testing::Values(
    // range 100, minChunk 1, 8 workers: seven chunks of 13 and [91, 100)
    ChunkCase{0, 100, 1, 8, 8, {{0, 13}, {13, 26}, {26, 39}, {39, 52}, {52, 65}, {65, 78}, {78, 91}, {91, 100}}},
    // minChunk 0 behaves like minChunk 1
    ChunkCase{0, 100, 0, 8, 8, {{0, 13}, {13, 26}, {26, 39}, {39, 52}, {52, 65}, {65, 78}, {78, 91}, {91, 100}}},
    // range 10, minChunk 4: count 2, chunk 5
    ChunkCase{0, 10, 4, 0, 2, {{0, 5}, {5, 10}}},
    ChunkCase{20, 30, 4, 2, 2, {{20, 25}, {25, 30}}},
    // range 5, minChunk 4: one direct call
    ChunkCase{0, 5, 4, 0, 1, {{0, 5}}},
    // empty range: one direct call fn(begin, end)
    ChunkCase{7, 7, 1, 0, 1, {{7, 7}}},
    // a range not longer than minChunk
    ChunkCase{3, 9, 6, 0, 1, {{3, 9}}},
    // maxWorkers 1: a single direct call
    ChunkCase{0, 1000, 1, 1, 1, {{0, 1000}}},
    // 3 items over 2 workers: chunk 2, then [2, 3) on the caller
    ChunkCase{0, 3, 1, 2, 2, {{0, 2}, {2, 3}}}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) {
        const ChunkCase& c = info.param;
        return "range" + std::to_string(c.begin) + "to" + std::to_string(c.end) + "min" + std::to_string(c.minChunk)
            + "workers" + std::to_string(c.maxWorkers) + "_" + std::to_string(info.index);
    });

TEST(ParallelFor, WorkerLimitAboveHardwareThreadsUsesHardwareThreads)
{
    for (unsigned maxWorkers : {0u, hardware_threads + 1, 1000u}) {
        std::vector<Chunk> calls = recordChunks(0, 1000, 1, maxWorkers);
        EXPECT_EQ(calls.size(), hardware_threads) << "maxWorkers " << maxWorkers;
        expectExactCover(calls, 0, 1000);
    }
}

TEST(ParallelFor, EveryIndexRunsExactlyOnceOverManyShapes)
{
    for (unsigned end : {1u, 2u, 17u, 64u, 1000u, 4097u})
        for (unsigned minChunk : {0u, 1u, 3u, 64u})
            for (unsigned workers : {0u, 1u, 2u, 3u, 16u}) {
                std::vector<std::atomic<int>> hits(end);
                parallel_for(0, end, [&](unsigned from, unsigned to) {
                    for (unsigned i = from; i < to; ++i)
                        hits[i].fetch_add(1, std::memory_order_relaxed);
                }, minChunk, workers);
                for (unsigned i = 0; i < end; ++i)
                    ASSERT_EQ(hits[i].load(), 1) << "end " << end << " minChunk " << minChunk << " workers " << workers;
            }
}

TEST(ParallelFor, ChunkExceptionReachesCallerAfterAllChunksFinish)
{
    if (hardware_threads < 2)
        GTEST_SKIP() << "needs two chunks";
    // The chunk count depends on how the range divides among the workers
    // (64 indices over 15 workers make 13 chunks of 5), so the chunks count
    // themselves: every one but the failing one must have finished.
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    try {
        parallel_for(0, 64, [&](unsigned from, unsigned) {
            started.fetch_add(1);
            if (from == 0)
                throw std::runtime_error("chunk failed");
            std::this_thread::sleep_for(5ms);
            finished.fetch_add(1);
        }, 1, 0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "chunk failed");
    }
    EXPECT_GE(started.load(), 2);
    EXPECT_LE(started.load(), int(hardware_threads));
    EXPECT_EQ(finished.load(), started.load() - 1);
}

TEST(ParallelFor, ExceptionOfTheCallersChunkWaitsForQueuedChunks)
{
    if (hardware_threads < 2)
        GTEST_SKIP() << "needs two chunks";
    std::atomic<int> finished{0};
    const unsigned n = hardware_threads;
    EXPECT_THROW(parallel_for(0, n, [&](unsigned from, unsigned) {
        if (from == n - 1)
            throw std::logic_error("last chunk");
        std::this_thread::sleep_for(10ms);
        finished.fetch_add(1);
    }, 1, 0), std::logic_error);
    EXPECT_EQ(finished.load(), int(n) - 1);
}

TEST(ParallelFor, TwoThrowingChunksDeliverExactlyOneOfTheirExceptions)
{
    if (hardware_threads < 2)
        GTEST_SKIP() << "needs two chunks";
    try {
        parallel_for(0, 2, [](unsigned from, unsigned) {
            throw std::runtime_error(from == 0 ? "first" : "second");
        }, 1, 2);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        std::string what = e.what();
        EXPECT_TRUE(what == "first" || what == "second") << what;
    }
}

TEST(ParallelFor, NonStandardExceptionIsCarriedToo)
{
    if (hardware_threads < 2)
        GTEST_SKIP() << "needs two chunks";
    EXPECT_THROW(parallel_for(0, 2, [](unsigned from, unsigned) {
        if (from == 0)
            throw 42;
    }, 1, 2), int);
}

TEST(ParallelFor, NestedCallsComplete)
{
    std::atomic<uint64_t> sum{0};
    parallel_for(0, 64, [&](unsigned from, unsigned to) {
        for (unsigned i = from; i < to; ++i)
            parallel_for(0, 100, [&, i](unsigned a, unsigned b) {
                uint64_t s = 0;
                for (unsigned j = a; j < b; ++j)
                    s += i * 100 + j;
                sum.fetch_add(s);
            }, 1, 0);
    }, 1, 0);
    const uint64_t n = 64 * 100;
    EXPECT_EQ(sum.load(), n * (n - 1) / 2);
}

TEST(ParallelFor, ManyThreadsCallAtOnce)
{
    std::vector<std::thread> callers;
    std::atomic<uint64_t> total{0};
    for (int t = 0; t < 6; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                parallel_for(0, 256, [&](unsigned from, unsigned to) {
                    total.fetch_add(to - from);
                }, 4, 0);
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(total.load(), 6u * 50u * 256u);
}

TEST(ParallelInvoke, OneCallableRunsDirectly)
{
    std::thread::id ran;
    std::function<void()> fns[] = {[&] { ran = std::this_thread::get_id(); }};
    parallel_invoke(fns, 1);
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(ParallelInvoke, FirstRunsOnThePoolAndLastOnTheCaller)
{
    std::atomic<bool> firstDone{false};
    std::thread::id firstThread, lastThread;
    std::function<void()> fns[] = {
        [&] { firstThread = std::this_thread::get_id(); firstDone = true; },
        [&] {
            lastThread = std::this_thread::get_id();
            // The caller's own callable waits for the first, which must
            // therefore have run on a worker.
            auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!firstDone && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
        }};
    parallel_invoke(fns, 2);
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(lastThread, std::this_thread::get_id());
    EXPECT_NE(firstThread, std::this_thread::get_id());
}

TEST(ParallelInvoke, RethrowsAfterAllCallablesRan)
{
    std::atomic<int> ran{0};
    std::function<void()> fns[] = {
        [&] { ran++; throw std::runtime_error("one"); },
        [&] { std::this_thread::sleep_for(5ms); ran++; },
        [&] { ran++; }};
    EXPECT_THROW(parallel_invoke(fns, 3), std::runtime_error);
    EXPECT_EQ(ran.load(), 3);
}

// Read during static initialisation, as other files' initialisers may.
const unsigned g_threadsAtStart = hardware_threads;

TEST(HardwareThreads, SetBeforeOtherStaticObjects)
{
    EXPECT_EQ(g_threadsAtStart, hardware_threads);
    EXPECT_GE(g_threadsAtStart, 1u);
}

TEST(HardwareThreads, CappedAtSixteenAndNeverZero)
{
    using Pelor::Detail::capHardwareThreads;
    EXPECT_EQ(capHardwareThreads(0), 1u);
    EXPECT_EQ(capHardwareThreads(1), 1u);
    EXPECT_EQ(capHardwareThreads(8), 8u);
    EXPECT_EQ(capHardwareThreads(16), 16u);
    EXPECT_EQ(capHardwareThreads(64), 16u);
}

// The count follows what the process may use, never more than the machine
// reports: under `taskset -c 0-7` on a larger machine the program counts 8.
TEST(HardwareThreads, AtMostTheProcessorsOfTheAffinityMask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_LE(hardware_threads, unsigned(std::max(CPU_COUNT(&set), 1)));
    EXPECT_LE(hardware_threads, std::max(1u, std::thread::hardware_concurrency()));
}

// A thread bound to k of the process's processors counts k (or the quota
// where it is lower).
TEST(UsableCores, FollowTheCallingThreadsAffinityMask)
{
    if (std::getenv("PELOR_TEST_PROCESSORS"))
        GTEST_SKIP() << "the processor count is emulated in this run";
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
            processors.push_back(cpu);
    for (const size_t k : {size_t(1), size_t(2), size_t(3)}) {
        if (k > processors.size())
            break;
        unsigned affinity = 0, usable = 0;
        std::thread bound([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t i = 0; i < k; ++i)
                CPU_SET(processors[i], &some);
            if (sched_setaffinity(0, sizeof some, &some) != 0)
                return;
            affinity = Pelor::Detail::affinityProcessors();
            usable = Pelor::Detail::usableCores();
        });
        bound.join();
        EXPECT_EQ(affinity, unsigned(k));
        EXPECT_GE(usable, 1u);
        EXPECT_LE(usable, unsigned(k));
    }
}

// The worker bound of the program's parallel work: the process-wide pool's
// count, the hardware count or the override's where it sets fewer (the
// program's own variable, read as the pool reads it), lowered for a scope by
// a WorkerLimit; parallel_for cuts a range into as many chunks, on as many
// threads. Run once more with PELOR_OVERRIDE_THREADS=2, and as on a machine
// of 13 processors (the processor-count library preloaded: 13 workers under
// taskset on two processors too).
TEST(WorkerBound, FollowsTheOverrideAndTheLimit)
{
    const int poolWorkers = Pelor::Detail::jobsPoolWorkerCount(0, std::getenv("PELOR_OVERRIDE_THREADS"));
    const unsigned bound = Pelor::workerBound();
    EXPECT_EQ(bound, std::min(hardware_threads, unsigned(poolWorkers)));
    if (const char* text = std::getenv("PELOR_OVERRIDE_THREADS")) {
        EXPECT_EQ(bound, std::min(hardware_threads, unsigned(std::atoi(text))));
    }
    if (const char* text = std::getenv("PELOR_TEST_PROCESSORS"); text && !std::getenv("PELOR_OVERRIDE_THREADS")) {
        EXPECT_EQ(bound, std::min(unsigned(std::atoi(text)), Pelor::Detail::kMostWorkers));
    }
    {
        Pelor::WorkerLimit one(1);
        EXPECT_EQ(Pelor::workerBound(), 1u);
        Pelor::WorkerLimit many(1000);
        EXPECT_EQ(Pelor::workerBound(), bound);
    }
    EXPECT_EQ(Pelor::workerBound(), bound);
    // Every worker of the bound takes a chunk, on as many threads: each
    // chunk waits until all have begun.
    std::atomic<unsigned> begun{0};
    std::mutex m;
    std::vector<std::thread::id> threads;
    EXPECT_EQ(recordChunks(0, 1000, 1, bound).size(), size_t(bound));
    parallel_for(0, bound, [&](unsigned, unsigned) {
        {
            std::lock_guard<std::mutex> lock(m);
            threads.push_back(std::this_thread::get_id());
        }
        ++begun;
        while (begun.load() < bound)
            std::this_thread::yield();
    }, 1, bound);
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(std::unique(threads.begin(), threads.end()) - threads.begin(), std::ptrdiff_t(bound));
}

TEST(UsableCores, QuotaInWholeCoresRoundedUp)
{
    using Pelor::Detail::quotaCores;
    const struct {
        long long quota, period;
        unsigned cores;
    } cases[] = {
        {-1, 100000, 0},     // v1's "no limit"
        {0, 100000, 0},      // nothing to go by
        {100000, 0, 0},      // no period
        {100000, 100000, 1}, // one core
        {50000, 100000, 1},  // half a core still runs one worker
        {150000, 100000, 2}, // one and a half: two
        {800000, 100000, 8},
        {400000, 50000, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quotaCores(c.quota, c.period), c.cores) << c.quota << " / " << c.period;
}

// A control group tree laid out under a folder as the system lays it out:
// /proc/self/cgroup and /proc/self/mountinfo, and the groups' limit files
// under the mount points.
class CgroupTree : public ::testing::Test {
protected:
    void file(const std::string& path, const std::string& text)
    {
        const std::filesystem::path p = root / path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() /
               ("cgroup-tree-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    unsigned cores() const { return Pelor::Detail::cgroupQuotaCores(root.string()); }

    std::filesystem::path root;
};

// A systemd slice limited to 2.5 cores above a group of its own without a
// limit: the slice's limit holds (3 workers).
TEST_F(CgroupTree, VersionTwoTakesTheLimitOfAParentGroup)
{
    file("proc/self/mountinfo", "30 1 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n");
    file("proc/self/cgroup", "0::/app.slice/run.scope\n");
    file("sys/fs/cgroup/app.slice/run.scope/cpu.max", "max 100000\n");
    file("sys/fs/cgroup/app.slice/cpu.max", "250000 100000\n");
    EXPECT_EQ(cores(), 3u);
    // A tighter limit further down wins.
    file("sys/fs/cgroup/app.slice/run.scope/cpu.max", "100000 100000\n");
    EXPECT_EQ(cores(), 1u);
}

// A container whose own group is mounted as the hierarchy's root (v1, the
// processor controller mounted with cpuacct): its path starts with it.
TEST_F(CgroupTree, VersionOneInsideAContainer)
{
    file("proc/self/mountinfo",
         "40 36 0:33 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro,nosuid - cgroup cgroup rw,cpu,cpuacct\n"
         "41 36 0:34 /docker/abc /sys/fs/cgroup/memory ro,nosuid - cgroup cgroup rw,memory\n");
    file("proc/self/cgroup", "6:memory:/docker/abc\n5:cpu,cpuacct:/docker/abc\n");
    file("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "400000\n");
    file("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    file("sys/fs/cgroup/memory/cpu.cfs_quota_us", "100000\n"); // not the processor controller's
    file("sys/fs/cgroup/memory/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(cores(), 4u);
}

// Both versions mounted side by side (the processor controller on v1, the
// unified tree without it): "no limit" everywhere, or the smaller of two.
TEST_F(CgroupTree, HybridMountsWithoutAndWithLimits)
{
    file("proc/self/mountinfo",
         "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
         "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n");
    file("proc/self/cgroup", "1:cpu:/\n0::/\n");
    file("sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n");
    file("sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(cores(), 0u);
    file("sys/fs/cgroup/cpu/cpu.cfs_quota_us", "600000\n");
    file("sys/fs/cgroup/unified/cpu.max", "300000 100000\n");
    EXPECT_EQ(cores(), 3u);
}

TEST_F(CgroupTree, NothingReadableMeansNoLimit)
{
    EXPECT_EQ(cores(), 0u);
    file("proc/self/mountinfo", "30 1 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n");
    file("proc/self/cgroup", "0::/user.slice\n");
    file("sys/fs/cgroup/user.slice/cpu.max", "garbage\n");
    EXPECT_EQ(cores(), 0u);
}

TEST(JobsPoolWorkers, OverrideVariable)
{
    using Pelor::Detail::jobsPoolWorkerCount;
    const int hw = int(hardware_threads);
    struct Case {
        int requested;
        const char* text;
        int expected;
    } cases[] = {
        {0, nullptr, hw},
        {1, nullptr, hw > 1 ? 1 : hw},
        {hw + 5, nullptr, hw},
        {-3, nullptr, hw},
        {0, "1", 1},
        {0, "2", std::min(2, hw)},
        {0, "13", std::min(13, hw)},
        {0, "100", hw},                    // at most the hardware threads
        {1, "100", hw},                    // replaces the request
        {0, " +1xyz", 1},                  // blanks, sign, trailing text
        {0, "letters", hw},                // not a number: ignored
        {1, "letters", hw > 1 ? 1 : hw},
        {0, "-4", hw},                     // negative: ignored
        {0, "0", hw},
        {0, "", hw},
        {0, "99999999999999999999999", hw}, // out of range: ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(jobsPoolWorkerCount(c.requested, c.text), c.expected)
            << "requested " << c.requested << " text " << (c.text ? c.text : "(unset)");
}

// The override starts its count, at most the hardware threads (a machine of
// 13 processors in the rerun that the processor-count library tells so).
TEST(JobsPoolWorkers, PoolStartsTheOverriddenCount)
{
    ::setenv("PELOR_OVERRIDE_THREADS", "1", 1);
    {
        JobsPool pool(0);
        EXPECT_EQ(pool.threadCount(), 1);
    }
    ::setenv("PELOR_OVERRIDE_THREADS", "13", 1);
    {
        JobsPool pool(0);
        EXPECT_EQ(pool.threadCount(), std::min(13, int(hardware_threads)));
    }
    ::setenv("PELOR_OVERRIDE_THREADS", "40", 1);
    {
        JobsPool pool(4);
        EXPECT_EQ(pool.threadCount(), int(hardware_threads));
    }
    ::setenv("PELOR_OVERRIDE_THREADS", "not a number", 1);
    {
        JobsPool pool(0);
        EXPECT_EQ(pool.threadCount(), int(hardware_threads));
    }
    ::unsetenv("PELOR_OVERRIDE_THREADS");
}

// A pool whose single worker is held inside a task until the gate opens.
struct HeldPool {
    JobsPool pool{1};
    std::atomic<bool> started{false};
    std::atomic<bool> gate{false};
    int group = -1;

    HeldPool()
    {
        JobsPool::Task blocker = [this] {
            started = true;
            while (!gate)
                std::this_thread::sleep_for(1ms);
        };
        group = pool.run_tasks(&blocker, 1);
        while (!started)
            std::this_thread::sleep_for(1ms);
    }
};

TEST(JobsPoolQueue, PushBlocksWhileTheRingIsFull)
{
    ::unsetenv("PELOR_OVERRIDE_THREADS");
    HeldPool held;
    ASSERT_EQ(held.pool.threadCount(), 1);
    std::atomic<bool> queued{false};
    std::atomic<int> ran{0};
    std::thread producer([&] {
        // One task more than the ring holds: the last push must block.
        int g = held.pool.run_range([&](size_t, size_t) { ran++; }, 0, JobsPool::kMaxQueued + 1, 1);
        queued = true;
        held.pool.wait(g);
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(queued.load()) << "push did not block on a full ring";
    held.gate = true;
    producer.join();
    held.pool.wait(held.group);
    EXPECT_TRUE(queued.load());
    EXPECT_EQ(ran.load(), JobsPool::kMaxQueued + 1);
}

TEST(JobsPoolQueue, StoppingWithQueuedTasksIsReportedAsFailure)
{
    ::unsetenv("PELOR_OVERRIDE_THREADS");
    auto held = std::make_unique<HeldPool>();
    std::atomic<int> ran{0};
    std::vector<JobsPool::Task> tasks(10, [&] { ran++; });
    int group = held->pool.run_tasks(tasks.data(), int(tasks.size()));
    std::thread stopper([&] { held->pool.shutdown(); });
    while (!held->pool.stopping())
        std::this_thread::sleep_for(1ms);
    held->gate = true;
    EXPECT_THROW(held->pool.wait(group), std::runtime_error);
    EXPECT_NO_THROW(held->pool.wait(held->group)); // the held task did finish
    stopper.join();
    EXPECT_EQ(ran.load(), 0);
}

// Tasks the pool cannot copy (a want of memory at any allocation of the
// call) are refused whole: nothing of them is queued, so nothing of them
// runs after the call has thrown. Before, the tasks copied before the one
// that failed stayed queued and ran later on objects their caller no longer
// held. The pool's worker is held in a task of its own, so that what is
// queued stays queued until this thread runs it.
TEST(JobsPoolMemory, TasksThatCannotBeCopiedAreRefusedWhole)
{
    if (!Pelor::Test::allocationsCanFail())
        GTEST_SKIP() << "no allocation can be made to fail here (the thread sanitizer's operator new)";
    ::unsetenv("PELOR_OVERRIDE_THREADS");
    HeldPool held;
    std::atomic<int> runs{0};
    // Large enough that every copy of the callable takes memory of its own.
    std::array<char, 256> ballast{};
    const std::vector<JobsPool::Task> tasks(5, [&runs, ballast] { runs += 1 + ballast[0]; });
    const JobsPool::RangeFn range = [&runs, ballast](size_t from, size_t to) { runs += int(to - from) + ballast[0]; };
    const auto queueAll = [&](bool ranges) {
        return ranges ? held.pool.run_range(range, 0, 5, 1) : held.pool.run_tasks(tasks.data(), 5);
    };
    for (const bool ranges : {false, true}) {
        SCOPED_TRACE(ranges ? "run_range" : "run_tasks");
        int group = -1;
        const size_t count = Pelor::Test::allocationsOf(Pelor::Test::AllocatingThreads::any,
                                                        [&] { group = queueAll(ranges); });
        ASSERT_GT(count, 0u);
        while (held.pool.run_one_task(true), runs < 5) {
        }
        held.pool.wait(group);
        for (size_t n = 1; n <= count; ++n) {
            runs = 0;
            bool threw = false;
            try {
                Pelor::Test::withFailingAllocation(n, Pelor::Test::AllocatingThreads::any,
                                                   [&] { group = queueAll(ranges); });
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            ASSERT_TRUE(threw) << "allocation " << n << " of " << count;
            for (int k = 0; k < 6; ++k)
                held.pool.run_one_task(true);
            EXPECT_EQ(runs.load(), 0) << "allocation " << n << ": tasks of a refused call were queued";
        }
    }
    held.gate = true;
    held.pool.wait(held.group);
}

// parallel_for and parallel_invoke with an allocation failing at each step
// throw the want of memory, every chunk they queued having finished, or
// cover their range exactly once.
TEST(JobsPoolMemory, ParallelCallsEndInWordsOrCoverTheirRange)
{
    if (!Pelor::Test::allocationsCanFail())
        GTEST_SKIP() << "no allocation can be made to fail here (the thread sanitizer's operator new)";
    ::unsetenv("PELOR_OVERRIDE_THREADS");
    std::array<char, 256> ballast{};
    std::vector<std::atomic<int>> hits(1000);
    const auto both = [&] {
        parallel_for(0, 1000, [&](unsigned from, unsigned to) {
            for (unsigned i = from; i < to; ++i)
                ++hits[i];
        }, 1, 0);
        std::vector<std::function<void()>> fns(4, [&hits, ballast] { hits[0] += 1 + ballast[0]; });
        parallel_invoke(fns.data(), int(fns.size()));
    };
    const size_t count = Pelor::Test::allocationsOf(Pelor::Test::AllocatingThreads::any, both);
    ASSERT_GT(count, 0u);
    for (size_t n = 1; n <= count; ++n) {
        for (auto& h : hits)
            h = 0;
        const Pelor::Test::StepEnd end =
            Pelor::Test::runWithFailingAllocation(n, Pelor::Test::AllocatingThreads::any, both);
        if (end.threw) {
            EXPECT_TRUE(end.outOfMemory) << end.words;
            continue;
        }
        EXPECT_EQ(hits[0].load(), 5) << "allocation " << n;
        for (size_t i = 1; i < hits.size(); ++i)
            ASSERT_EQ(hits[i].load(), 1) << "allocation " << n << ", index " << i;
    }
}

TEST(MtLog, LevelsMapToMessageTypesOfLibMt)
{
    QLoggingCategory::setFilterRules(QStringLiteral("lib.mt.debug=true"));
    std::vector<Pelor::Test::LogCapture::Entry> messages;
    {
        Pelor::Test::LogCapture log;
        mtLog(0, "zero");
        mtLog(1, "one");
        mtLog(2, "two");
        mtLog(3, "three");
        mtLog(4, "four %s %d"); // a text, never a format
        mtLog(6, "ignored");
        mtLog(-1, "ignored");
        EXPECT_THROW(mtLog(5, "fatal"), std::logic_error);
        messages = log.entries();
    }
    QLoggingCategory::setFilterRules(QString());

    const Pelor::Test::LogCapture::Entry expected[] = {
        {QtDebugMsg, "lib.mt", "zero"},      {QtDebugMsg, "lib.mt", "one"},
        {QtInfoMsg, "lib.mt", "two"},        {QtWarningMsg, "lib.mt", "three"},
        {QtCriticalMsg, "lib.mt", "four %s %d"}, {QtCriticalMsg, "lib.mt", "fatal\n"}};
    ASSERT_EQ(messages.size(), std::size(expected));
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].type, expected[i].type) << i;
        EXPECT_EQ(messages[i].category, expected[i].category) << i;
        EXPECT_EQ(messages[i].text, expected[i].text) << i;
    }
}

} // namespace

} // namespace JobsPoolTestFile
