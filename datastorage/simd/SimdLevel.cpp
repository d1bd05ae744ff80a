/*
 * Answers which vector kernels may run by laying two process-wide switches over one cached CPUID
 * probe. Queries read the switches each time and never alter the probe, so clearing a switch
 * restores the processor's real answer.
 */
#include "datastorage/simd/SimdLevel.h"

#include <atomic>

#include <cpuid.h>

namespace Pelor::DataStorage::Simd {

namespace {

// Relaxed atomics suffice, since neither flag publishes other data.
std::atomic<bool> forceScalar{false};
std::atomic<bool> hideSsse3{false};

// FPU, CMOV, MMX, FXSR, SSE and SSE2 of CPUID leaf 1, register EDX.
constexpr unsigned kRequiredEdx = 0x7808001u;
constexpr unsigned kSsse3Ecx = 1u << 9;

struct Probe {
    int level = 0;
    bool ssse3 = false;
};

const Probe& probe()
{
    // Runs on the first call; concurrent first callers wait for it.
    static const Probe p = [] {
        Probe r;
        r.level = detectLevel();
        unsigned a, b, c, d;
        // Skipped at level 0, so ssse3 implies level 1.
        if (r.level > 0 && __get_cpuid(1, &a, &b, &c, &d))
            r.ssse3 = (c & kSsse3Ecx) != 0;
        return r;
    }();
    return p;
}

} // namespace

int detectLevel()
{
    if (__get_cpuid_max(0, nullptr) == 0)
        return 0;
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    // Every bit must be set: lacking only SSE2 (bit 26) leaves 0x3808001, hence 0.
    return (d & kRequiredEdx) == kRequiredEdx ? 1 : 0;
}

int level()
{
    if (forceScalar.load(std::memory_order_relaxed))
        return 0;
    return probe().level;
}

bool hasSSSE3()
{
    if (forceScalar.load(std::memory_order_relaxed) || hideSsse3.load(std::memory_order_relaxed))
        return false;
    return probe().ssse3;
}

void setScalarOnly(bool scalarOnly)
{
    forceScalar.store(scalarOnly, std::memory_order_relaxed);
}

bool scalarOnly()
{
    return forceScalar.load(std::memory_order_relaxed);
}

void setSsse3Hidden(bool hidden)
{
    hideSsse3.store(hidden, std::memory_order_relaxed);
}

bool ssse3Hidden()
{
    return hideSsse3.load(std::memory_order_relaxed);
}

} // namespace Pelor::DataStorage::Simd
