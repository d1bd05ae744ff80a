#include "datastorage/simd/SimdLevel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <cpuid.h>

namespace Pelor::DataStorage::Simd {

namespace {

// PELOR_SIMD_SCALAR set to anything but "0" starts the process on the scalar
// paths, so a test program can run its whole suite once on each path.
bool scalarFromEnvironment()
{
    const char* v = std::getenv("PELOR_SIMD_SCALAR");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

std::atomic<bool> forceScalar{scalarFromEnvironment()};
std::atomic<bool> hideSsse3{false};
std::atomic<bool> hideAvx2{false};

// FPU, CMOV, MMX, FXSR, SSE and SSE2 of CPUID leaf 1, register EDX.
constexpr unsigned kRequiredEdx = 0x7808001u;
constexpr unsigned kSsse3Ecx = 1u << 9;
// OSXSAVE and AVX of CPUID leaf 1, register ECX; AVX2 of leaf 7, register EBX;
// the SSE and AVX state bits of XCR0.
constexpr unsigned kOsxsaveAvxEcx = (1u << 27) | (1u << 28);
constexpr unsigned kAvx2Ebx = 1u << 5;
constexpr unsigned kSseAvxState = 0x6u;

struct Probe {
    int level = 0;
    bool ssse3 = false;
    bool avx2 = false;
};

// XCR0, the register that tells which register states the operating system
// saves on a context switch (only to be read when OSXSAVE is set).
unsigned readXcr0()
{
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return lo;
}

bool detectAvx2()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & kOsxsaveAvxEcx) != kOsxsaveAvxEcx)
        return false;
    if ((readXcr0() & kSseAvxState) != kSseAvxState)
        return false;
    if (__get_cpuid_max(0, nullptr) < 7 || !__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & kAvx2Ebx) != 0;
}

const Probe& probe()
{
    static const Probe p = [] {
        Probe r;
        r.level = detectLevel();
        unsigned a, b, c, d;
        if (r.level > 0 && __get_cpuid(1, &a, &b, &c, &d))
            r.ssse3 = (c & kSsse3Ecx) != 0;
        r.avx2 = r.level > 0 && detectAvx2();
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

bool hasAVX2()
{
    if (forceScalar.load(std::memory_order_relaxed) || hideAvx2.load(std::memory_order_relaxed))
        return false;
    return probe().avx2;
}

void setAvx2Hidden(bool hidden)
{
    hideAvx2.store(hidden, std::memory_order_relaxed);
}

bool avx2Hidden()
{
    return hideAvx2.load(std::memory_order_relaxed);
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
