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
// scalar paths are forced.
bool hasSSSE3();

// Forces every kernel onto its scalar loop (for tests that compare the
// scalar and the vector results); process-wide.
void setScalarOnly(bool scalarOnly);
bool scalarOnly();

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

} // namespace Pelor::DataStorage::Simd
