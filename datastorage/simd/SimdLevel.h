#pragma once

// The processor's SIMD level, probed once per process: 1 when the SSE2 vector
// kernels may run, 0 when only the scalar loops may. Kernels that use SSSE3
// instructions also need hasSSSE3(). Tests can force the scalar paths.

namespace Pelor::DataStorage::Simd {

// The probe itself: 0 without CPUID leaf 1 or when leaf 1 lacks any of FPU,
// CMOV, MMX, FXSR, SSE and SSE2; otherwise 1 (no later feature raises it).
int detectLevel();

// The cached probe, or 0 while the scalar paths are forced.
int level();

// Whether the processor has SSSE3 (CPUID leaf 1, ECX bit 9); false while the
// scalar paths are forced or SSSE3 is hidden.
bool hasSSSE3();

// Reports SSSE3 absent while SSE2 stays (for tests of the SSE2-only gate);
// process-wide.
void setSsse3Hidden(bool hidden);

// Forces every kernel onto its scalar loop (for tests that compare the
// scalar and the vector results); process-wide.
void setScalarOnly(bool scalarOnly);
bool scalarOnly();

bool ssse3Hidden();

// Forces the scalar paths for the lifetime of the object.
class ScalarOnlyScope {
public:
    ScalarOnlyScope() : previous_(scalarOnly()) { setScalarOnly(true); }
    ~ScalarOnlyScope() { setScalarOnly(previous_); }
    ScalarOnlyScope(const ScalarOnlyScope&) = delete;
    ScalarOnlyScope& operator=(const ScalarOnlyScope&) = delete;

private:
    bool previous_;
};

// Hides SSSE3 for the lifetime of the object.
class Ssse3HiddenScope {
public:
    Ssse3HiddenScope() : previous_(ssse3Hidden()) { setSsse3Hidden(true); }
    ~Ssse3HiddenScope() { setSsse3Hidden(previous_); }
    Ssse3HiddenScope(const Ssse3HiddenScope&) = delete;
    Ssse3HiddenScope& operator=(const Ssse3HiddenScope&) = delete;

private:
    bool previous_;
};

} // namespace Pelor::DataStorage::Simd
