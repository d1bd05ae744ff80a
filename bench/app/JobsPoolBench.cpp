// The job pool's parallel_for beside the same work split by hand over
// std::thread (threads started per call) and over QtConcurrent (a Qt thread
// pool with as many threads as the job pool has workers):
//   ChunkOverhead/<impl>/<chunks>: one call over `chunks` chunks of a few
//     instructions each, so the time is the cost of handing out and waiting
//     for the chunks; the "per_chunk" counter divides it by the chunks.
//   Scaling/<impl>/<workers>: a fixed CPU-bound job over 1 to 8 workers.

#include "app/JobsPool.h"

#include <benchmark/benchmark.h>

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Body = std::function<void(unsigned, unsigned)>;

// Splits [0, n) into `parts` consecutive ranges as parallel_for does.
std::vector<std::pair<unsigned, unsigned>> split(unsigned n, unsigned parts)
{
    std::vector<std::pair<unsigned, unsigned>> ranges;
    const unsigned chunk = (n + parts - 1) / parts;
    for (unsigned b = 0; b < n; b += chunk)
        ranges.push_back({b, std::min(n, b + chunk)});
    return ranges;
}

void runStdThread(unsigned n, unsigned parts, const Body& body)
{
    const auto ranges = split(n, parts);
    std::vector<std::thread> threads;
    threads.reserve(ranges.size());
    for (size_t i = 0; i + 1 < ranges.size(); ++i)
        threads.emplace_back(body, ranges[i].first, ranges[i].second);
    body(ranges.back().first, ranges.back().second);
    for (std::thread& t : threads)
        t.join();
}

// A Qt thread pool of the job pool's size whose threads stay alive, as the
// job pool's workers do.
QThreadPool& qtPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(int(hardware_threads));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

void runQtConcurrent(unsigned n, unsigned parts, const Body& body)
{
    const auto ranges = split(n, parts);
    QThreadPool& pool = qtPool();
    std::vector<QFuture<void>> futures;
    futures.reserve(ranges.size());
    for (size_t i = 0; i + 1 < ranges.size(); ++i)
        futures.push_back(QtConcurrent::run(&pool, [&body, r = ranges[i]] { body(r.first, r.second); }));
    body(ranges.back().first, ranges.back().second);
    for (QFuture<void>& f : futures)
        f.waitForFinished();
}

enum class Impl { Pelor, StdThread, Qt };

void run(Impl impl, unsigned n, unsigned parts, const Body& body)
{
    switch (impl) {
    case Impl::Pelor:
        parallel_for(0, n, body, 1, parts);
        break;
    case Impl::StdThread:
        runStdThread(n, parts, body);
        break;
    case Impl::Qt:
        runQtConcurrent(n, parts, body);
        break;
    }
}

void chunkOverhead(benchmark::State& state, Impl impl)
{
    const unsigned chunks = unsigned(state.range(0));
    std::vector<std::atomic<unsigned>> sink(chunks);
    const Body body = [&](unsigned from, unsigned to) {
        for (unsigned i = from; i < to; ++i)
            sink[i].fetch_add(i, std::memory_order_relaxed);
    };
    for (auto _ : state)
        run(impl, chunks, chunks, body);
    state.counters["per_chunk"] =
        benchmark::Counter(double(state.iterations()) * chunks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr unsigned kScalingItems = 1u << 18;

void scaling(benchmark::State& state, Impl impl)
{
    const unsigned workers = unsigned(state.range(0));
    std::vector<float> in(kScalingItems), out(kScalingItems);
    for (unsigned i = 0; i < kScalingItems; ++i)
        in[i] = float(i % 1000) * 0.001f;
    const Body body = [&](unsigned from, unsigned to) {
        for (unsigned i = from; i < to; ++i) {
            float v = in[i];
            for (int k = 0; k < 16; ++k)
                v = v * 0.999f + std::sin(v) * 0.001f;
            out[i] = v;
        }
    };
    for (auto _ : state) {
        run(impl, kScalingItems, workers, body);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kScalingItems);
}

void registerAll()
{
    const std::pair<Impl, const char*> impls[] = {
        {Impl::Pelor, "Pelor"}, {Impl::StdThread, "std::thread"}, {Impl::Qt, "QtConcurrent"}};
    const unsigned maxChunks = std::max(2u, hardware_threads);
    for (const auto& [impl, name] : impls) {
        auto* b = benchmark::RegisterBenchmark((std::string("ChunkOverhead/") + name).c_str(), chunkOverhead, impl);
        for (unsigned c = 2; c <= maxChunks; c *= 2)
            b->Arg(c);
        b->Unit(benchmark::kMicrosecond)->UseRealTime();
    }
    for (const auto& [impl, name] : impls) {
        auto* b = benchmark::RegisterBenchmark((std::string("Scaling/") + name).c_str(), scaling, impl);
        for (unsigned w = 1; w <= 8; ++w)
            b->Arg(w);
        b->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

const int registered = (registerAll(), 0);

} // namespace
