#pragma once
// One-dimensional transfer functions: a table of 16-bit samples over the
// 16-bit input range that may remember the parametric formula it was sampled
// from, with the operations that build, sample, reverse and join them.

#include "cmm/core/Interpolation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::CMM {

struct cToneCurve {
    uint32_t checksum = 0;
    // 0 table only; 1..5 parametric type; -1..-5 inverse of type 1..5.
    int32_t type = 0;
    // g, a, b, c, d, e, f; unused slots 0.
    float params[10] = {};
    std::vector<uint16_t> table;

    sCurveParams Params() const { return sCurveParams(int32_t(table.size())); }
    // The curve at a 16-bit input; an empty table passes the input through.
    uint16_t Eval(uint16_t x) const
    {
        return table.empty() ? x : LinearInterp16(Params(), x, table.data());
    }
};

// Number of parameters that parametric type 1..5 reads.
int ParametricParamCount(int type);

// Largest entry count that BuildParametricCurve makes.
inline constexpr uint64_t MaxCurveEntries = 65530;

void BuildParametricCurve(cToneCurve& curve, uint64_t count, int32_t type, const float* params);
cToneCurve BuildCurveFromFloats(const std::vector<float>& samples, float maximum);
std::vector<float> SampleCurveToFloats(const cToneCurve& curve, size_t n);
void ResampleCurve(cToneCurve& curve, size_t n);
cToneCurve& ReverseCurve(const cToneCurve& curve, cToneCurve& result, size_t n = 0);
cToneCurve JoinCurves(const cToneCurve& x, const cToneCurve& y);

uint32_t ChecksumUpdate(uint32_t running, const void* bytes, size_t length);
uint32_t CurveChecksum(const cToneCurve& curve);

bool IsMonotonic(const cToneCurve& curve);
bool HasProperEndpoints(const cToneCurve& curve);
void LimitStartSlope(cToneCurve& curve);

// The X, Y and Z curves (4096 entries) of a gray curve read as L*.
void GrayLToXYZCurves(const cToneCurve& curve, cToneCurve out[3]);

// True when the curve holds exactly the samples of its parametric formula.
bool IsUnchangedParametric(const cToneCurve& curve);

} // namespace Pelor::CMM
