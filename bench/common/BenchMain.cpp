// Benchmark main shared by every benchmark program.
//
// Benchmarks that time our code beside a peer library follow one naming rule:
// "<operation>/<implementation>[/<arguments>]", where our own implementation is
// called "Pelor". After the normal console report, every other implementation
// of the same operation and arguments gets a line with the ratio of its time to
// ours (above 1: we are faster). Rows whose last part is "threads:<n>" also
// get, per implementation, the speed-up from the smallest thread count to
// each larger one (its time over theirs).
// Measurement settings in a name ("iterations:", "repeats:", "min_time:",
// "real_time", ...) are not arguments: rows that differ only in them are
// compared. With --benchmark_repetitions the median of the repetitions is
// compared.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Timing {
    std::string implementation;
    double seconds = 0;
};

// The name without the parts that set how it is measured.
std::string benchArgumentsOnly(const std::string& name)
{
    static const char* const kSettings[] = {"iterations:", "repeats:", "min_time:", "min_warmup_time:",
                                            "real_time", "manual_time", "process_time"};
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        bool setting = false;
        for (const char* s : kSettings)
            setting = setting || part.rfind(s, 0) == 0;
        if (!setting)
            out += (out.empty() && start == 0 ? "" : "/") + part;
        if (end == name.size())
            break;
        start = end + 1;
    }
    return out;
}

double benchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The median of repetitions arrives as an aggregate (alone with
            // --benchmark_report_aggregates_only); it stands for its runs.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred || run.iterations == 0)
                continue;
            std::string name = benchArgumentsOnly(run.run_name.str());
            size_t first = name.find('/');
            if (first == std::string::npos)
                continue;
            size_t second = name.find('/', first + 1);
            std::string op = name.substr(0, first);
            std::string impl = name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
            std::string args = second == std::string::npos ? std::string() : name.substr(second);
            double seconds = run.GetAdjustedRealTime() / double(benchmark::GetTimeUnitMultiplier(run.time_unit));
            Samples& timings = samples_[op + args][impl];
            (median ? timings.medians : timings.runs).push_back(seconds);
            const size_t threads = name.rfind("/threads:");
            if (threads != std::string::npos) {
                Samples& scaled = threadSamples_[name.substr(0, threads)][std::stoi(name.substr(threads + 9))];
                (median ? scaled.medians : scaled.runs).push_back(seconds);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [key, byImpl] : samples_)
            for (const auto& [impl, seconds] : byImpl)
                groups_[key].push_back({impl, seconds.value()});
        for (const auto& [key, byThreads] : threadSamples_)
            for (const auto& [threads, seconds] : byThreads)
                scaling_[key].push_back({threads, seconds.value()});
        bool header = false;
        for (const auto& [key, timings] : groups_) {
            const Timing* ours = nullptr;
            for (const Timing& t : timings)
                if (t.implementation == "Pelor")
                    ours = &t;
            if (!ours || ours->seconds <= 0)
                continue;
            for (const Timing& t : timings) {
                if (&t == ours)
                    continue;
                if (!header) {
                    std::printf("\n%-60s %-12s %s\n", "operation", "peer", "peer time / our time");
                    header = true;
                }
                std::printf("%-60s %-12s %.2f\n", key.c_str(), t.implementation.c_str(), t.seconds / ours->seconds);
            }
        }
        header = false;
        for (const auto& [key, timings] : scaling_) {
            const ThreadTiming* first = nullptr;
            for (const ThreadTiming& t : timings)
                if (!first || t.threads < first->threads)
                    first = &t;
            for (const ThreadTiming& t : timings) {
                if (t.threads == first->threads || t.seconds <= 0)
                    continue;
                if (!header) {
                    std::printf("\n%-60s %-12s %s\n", "operation", "threads", "speed-up");
                    header = true;
                }
                std::printf("%-60s %d -> %-7d %.2f\n", key.c_str(), first->threads, t.threads,
                            first->seconds / t.seconds);
            }
        }
        std::fflush(stdout);
    }

private:
    struct ThreadTiming {
        int threads = 0;
        double seconds = 0;
    };
    // One row's times: every run's, and the medians reported for them.
    struct Samples {
        std::vector<double> runs;
        std::vector<double> medians;
        double value() const { return benchMedian(medians.empty() ? runs : medians); }
    };
    std::map<std::string, std::map<std::string, Samples>> samples_;
    std::map<std::string, std::map<int, Samples>> threadSamples_;
    std::map<std::string, std::vector<Timing>> groups_;
    std::map<std::string, std::vector<ThreadTiming>> scaling_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
