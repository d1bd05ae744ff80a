#pragma once
// The multi-stage 16-bit lookup pipeline behind every LUT-based profile tag
// and every precalculated transform: optional matrices, curve sets and one
// multidimensional grid, evaluated through a routine chosen once per change.

#include "cmm/core/Interpolation.h"
#include "cmm/core/Signature.h"
#include "cmm/core/ToneCurve.h"

#include <cstdint>
#include <vector>

namespace Pelor::CMM {

class cLUT {
public:
    // Stage bits of flags, in the order evaluation applies them:
    // LabV2ToV4, Matrix1, Curves1, Matrix3, Curves3, Grid, Curves4, Matrix4,
    // Curves2, LabV4ToV2.
    enum : uint32_t {
        Matrix1 = 0x0001,
        Curves1 = 0x0002,
        Grid = 0x0004,
        Curves2 = 0x0008,
        Matrix3 = 0x0400,
        Curves3 = 0x0800,
        Matrix4 = 0x1000,
        Curves4 = 0x2000,
        LabV4ToV2 = 0x4000,
        LabV2ToV4 = 0x8000,
        StageBits = Matrix1 | Curves1 | Grid | Curves2 | Matrix3 | Curves3 | Matrix4 | Curves4,
    };

    // Sampling flags of Sample.
    enum : uint32_t {
        SampleInverseCurves1 = 0x2,
        SampleThroughCurves2 = 0x8,
        SampleInspectOnly = 0x40000000,
    };

    static constexpr int MaxChannels = 16;

    using Evaluator = void (*)(const cLUT& lut, const uint16_t* in, uint16_t* out);
    // Returns 0 to stop the walk. in and out hold 16 values each.
    using Sampler = int (*)(const uint16_t* in, uint16_t* out, void* cargo);

    uint32_t flags = 0;
    bool fixGrayAxes = false;
    int32_t matrix1[9];
    int32_t inputCount = 0;
    sCurveParams curves1Params;
    cToneCurve curves1[MaxChannels];
    sInterpParams interpParams;
    std::vector<uint16_t> grid;
    InterpRoutine interpolate = nullptr;
    int32_t outputCount = 0;
    sCurveParams curves2Params;
    cToneCurve curves2[MaxChannels];
    int32_t matrix3[9];
    int32_t offset3[3] = {};
    sCurveParams curves3Params;
    cToneCurve curves3[MaxChannels];
    int32_t matrix4[9];
    int32_t offset4[3] = {};
    sCurveParams curves4Params;
    cToneCurve curves4[MaxChannels];
    uint32_t tagType = Sig("mft2");
    uint32_t gridPrecision = 2;
    Evaluator evaluator = nullptr;

    cLUT();
    cLUT(int32_t gridPoints, int32_t inputCount, int32_t outputCount, bool tetrahedral);
    cLUT(const cLUT& other);
    cLUT(cLUT&& other) noexcept;
    cLUT& operator=(const cLUT& other);
    cLUT& operator=(cLUT&& other) noexcept;
    ~cLUT() = default;

    void Swap(cLUT& other) noexcept;

    // True when a grid of these dimensions has a kernel and fits in memory
    // addressing: inputs 1 or 3..8, 1..16 outputs, at most 32768 points per
    // input and fewer than 2^31 values. gridPoints 0 (no grid) takes any
    // channel counts up to 16.
    static bool IsGridSupported(int64_t gridPoints, int64_t inputCount, int64_t outputCount);
    // Number of grid values, or -1 when the dimensions are not supported.
    static int64_t GridValueCount(int64_t gridPoints, int64_t inputCount, int64_t outputCount);

    // An unsupported grid leaves the table unusable (no channels, no
    // evaluator) after a critical message.
    cLUT& SetGrid(int32_t gridPoints, int32_t inputCount, int32_t outputCount, bool tetrahedral);
    // kind 1..4 selects curves1..curves4; curves of unequal or zero length
    // are refused (the set is left unchanged).
    cLUT& SetCurves(int kind, const cToneCurve* curves);
    cLUT& SetMatrix(uint32_t kind, const int32_t m[9], const int32_t offset[3]);
    void SetTetrahedral(bool tetrahedral);
    void PatchLUT(const uint16_t* at, const uint16_t* values, int count, int nInputs);
    void UpdateEvaluator();

    bool IsUsable() const { return evaluator != nullptr && inputCount > 0 && outputCount > 0; }
    void Eval(const uint16_t* in, uint16_t* out) const { evaluator(*this, in, out); }
    // The routine families, for the transform's choice of pixel routine.
    bool IsGridOnly() const;

    bool Sample(Sampler sampler, void* cargo, uint32_t samplingFlags);
    float EvalReverse(const uint16_t target[4], uint16_t result[4], const uint16_t hint[4]) const;

private:
    void resetMatrices();
    void makeUnusable();
};

// The identity as a row-major s15.16 matrix.
inline constexpr int32_t IdentityMatrixFixed[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};

} // namespace Pelor::CMM
