// A 12-megapixel RGB8 image through the channel and back: the host
// emulator's master serves the input rectangles and takes the output
// rectangles while the slave side loads every host plane into a plane and
// writes it back (64 x 64 requests per plane) over the real broker and
// rectangle transfer. The bound is a plain memcpy of the same bytes (the
// image out and back).

#include "RPC/GlueAPI.h"
#include "RPC/HostCalls.h"
#include "RPC/HostImage.h"
#include "RPC/HostPlane.h"
#include "RPC/RpcLog.h"
#include "RPC/RpcSlaveBroker.h"
#include "tools/hostemu/HostSession.h"

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

using namespace Pelor;

namespace {

constexpr int kW = 4000, kH = 3000;
// 4000 * 3000 * 3 = 36,000,000 bytes, one direction only.
constexpr int64_t kBytes = int64_t(kW) * kH * 3;

// Drops every Qt message, so that printing them adds nothing to the times.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

HostEmu::HostDocument document()
{
    HostEmu::HostDocument d = HostEmu::HostDocument::blank("rgb8", kW, kH, false);
    // The fixed seed gives the same image on every run; s carries on from plane to plane, so the
    // planes differ.
    uint32_t s = 12345;
    std::vector<uint8_t> samples(size_t(kW) * kH);
    for (int p = 0; p < d.planeCount(); ++p) {
        for (auto& b : samples) {
            s = s * 1664525u + 1013904223u;
            // The top byte is used because the low bits of a generator modulo 2^32 repeat after
            // short periods.
            b = uint8_t(s >> 24);
        }
        d.writePlane(p, IRect(0, 0, kW, kH), samples.data(), size_t(kW));
    }
    return d;
}

void report(benchmark::State& state)
{
    // Doubled because each iteration moves the image out and back.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes * 2);
}

// The calling thread plays the slave and a second thread the master, both in this process. One
// session and one broker connection serve all iterations, so their set-up is not timed.
void RoundTrip12MP(benchmark::State& state, bool counterMode)
{
    qInstallMessageHandler(quiet);
    // The process id keeps the files of runs side by side apart.
    const auto dir = std::filesystem::temp_directory_path() / ("canvora-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    RPC::set_log_files((dir / "channel.log").c_str());
    HostEmu::SessionOptions options;
    options.workDirectory = dir.string();
    options.channel.counterMode = counterMode;
    HostEmu::HostSession session(options, document());
    RPC::RpcSlaveBroker::instance().initBroker(session.channel().path().c_str());
    std::thread master([&] {
        // Serves requests until S2M_Return arrives, then posts the closing answer.
        session.serveUntil({RPC::S2M_Return});
        session.post(RPC::M2S_Void);
    });
    bool ok = true;
    for (auto _ : state) {
        Glue::initFilterRecord(session.selectorRecord());
        Glue::setCurrentFilterRecord(Glue::filterRecord);
        DataStorage::PixelPlane plane;
        const IRect image = Glue::hostImageRect();
        // After a failure the && chain skips the transfers of the remaining iterations, and the
        // run is reported as an error below.
        ok = ok && Glue::loadPixelPlane(plane, image, false) && Glue::putPixelPlane(plane, image) &&
             Glue::saveOutRectData(true);
    }
    RPC::ReturnRecord end;
    // Ends serveUntil on the master thread; without it the join below would wait forever.
    RPC::RpcSlaveBroker::instance().send_message(RPC::S2M_Return, &end, RPC::ReturnRecord::AboutSize);
    master.join();
    Glue::setCurrentFilterRecord(nullptr);
    RPC::RpcSlaveBroker::instance().doneBroker();
    // Compared only after the join, when the master thread no longer works on the session.
    if (!ok || !(session.result() == session.source()))
        state.SkipWithError("the image did not come back unchanged");
    std::filesystem::remove_all(dir);
    report(state);
}

void RoundTrip12MP_Pelor(benchmark::State& state) { RoundTrip12MP(state, false); }
void RoundTrip12MP_PelorCounters(benchmark::State& state) { RoundTrip12MP(state, true); }

void RoundTrip12MP_memcpy(benchmark::State& state)
{
    // Filling the vectors writes their memory once before the timing, so first-touch page faults
    // stay out of it.
    std::vector<unsigned char> image(kBytes, 1), there(kBytes), back(kBytes);
    for (auto _ : state) {
        std::memcpy(there.data(), image.data(), kBytes);
        std::memcpy(back.data(), there.data(), kBytes);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

} // namespace

// Wall time is needed because part of the work runs on the master thread, which the calling
// thread's CPU time would miss.
BENCHMARK(RoundTrip12MP_Pelor)->Name("RoundTrip12MP/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RoundTrip12MP_PelorCounters)->Name("RoundTrip12MP/Pelor counters")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RoundTrip12MP_memcpy)->Name("RoundTrip12MP/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
