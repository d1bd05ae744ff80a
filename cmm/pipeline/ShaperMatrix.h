#pragma once
// The matrix-shaper pipeline of matrix-based RGB and gray profiles: up to two
// sets of three 1-D tables around one 3x3 matrix, in 16-bit integer
// arithmetic, towards the PCS, from it, or device to device ("smelted").

#include "cmm/core/ColorMath.h"
#include "cmm/core/Interpolation.h"
#include "cmm/core/ToneCurve.h"

#include <cstdint>
#include <vector>

namespace Pelor::CMM {

class cProfile;

class cShaperMatrix {
public:
    enum : uint32_t {
        HasMatrix = 0x01,
        HasShaper = 0x02,
        HasInputShaper = 0x04,
        OutputIsPCS = 0x08, // results halved into the 1.15 XYZ encoding
        InputIsPCS = 0x10,  // inputs doubled from the 1.15 XYZ encoding
        Smelted = OutputIsPCS | InputIsPCS,
    };

    using Evaluator = void (*)(const cShaperMatrix& s, const uint16_t* in, uint16_t* out);

    uint32_t flags = 0;
    int32_t matrix[9];
    // Each table keeps its own entry count, so curves of different lengths
    // are each read within their own bounds.
    sCurveParams shaperParams[3];
    std::vector<uint16_t> shaper[3];
    sCurveParams inputShaperParams[3];
    std::vector<uint16_t> inputShaper[3];
    Evaluator evaluator = nullptr;

    cShaperMatrix();
    void Swap(cShaperMatrix& other) noexcept;

    // One-sided pipeline: direction OutputIsPCS (device to PCS) or InputIsPCS.
    void Set(const sMat3& m, const cToneCurve* curves, uint32_t direction);
    // Smelted device-to-device pipeline (direction Smelted).
    void Set(const sMat3& m, const cToneCurve* inputCurves, const cToneCurve* outputCurves, uint32_t direction);
    void UpdateEvaluator();

    bool IsUsable() const { return evaluator != nullptr; }
    void Eval(const uint16_t* in, uint16_t* out) const { evaluator(*this, in, out); }
    // A PCS-to-device pipeline (InputIsPCS) from XYZ in s15.16 that may lie
    // below zero or above the 16-bit encoding's top: the matrix sees the
    // values as they are, the device values are clipped after it. For XYZ
    // of 0 to 1.99997 the same as Eval of the encoding.
    void EvalFromFixedXYZ(const int32_t* xyz, uint16_t* out) const;
};

// Empty records (no evaluator) when a required tag is missing or a colorant
// matrix cannot be inverted.
cShaperMatrix BuildGrayInputShaper(const cProfile& profile);
cShaperMatrix BuildGrayOutputShaper(const cProfile& profile);
cShaperMatrix BuildInputShaper(const cProfile& profile);
cShaperMatrix BuildOutputShaper(const cProfile& profile);
cShaperMatrix SmeltShaperMatrix(const cProfile& input, const cProfile& output);

} // namespace Pelor::CMM
