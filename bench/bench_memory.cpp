// Memory bandwidth bound: copying a 24-megapixel 8-bit channel's worth of
// bytes. Channel copies and conversions are measured against this figure.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kBytes = size_t(6000) * 4000;

void copyBound(benchmark::State& state, bool useMemcpy)
{
    std::vector<uint8_t> src(kBytes), dst(kBytes);
    for (size_t i = 0; i < kBytes; ++i)
        src[i] = uint8_t(i * 2654435761u >> 24);
    for (auto _ : state) {
        if (useMemcpy)
            std::memcpy(dst.data(), src.data(), kBytes);
        else
            std::copy(src.begin(), src.end(), dst.begin());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

} // namespace

BENCHMARK_CAPTURE(copyBound, memcpy, true)->Name("copy24MB/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBound, stdcopy, false)->Name("copy24MB/std::copy")->Unit(benchmark::kMillisecond);
