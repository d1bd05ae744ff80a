#pragma once
// The join of two profiles at the profile connection space: one of four fixed
// conversions between the 16-bit XYZ and Lab encodings, with an s15.16 matrix
// and offset applied in the XYZ domain (absolute-intent white scaling or
// black-point compensation). Identity same-space stages are dropped.

#include "cmm/core/ColorMath.h"

#include <cstdint>

namespace Pelor::CMM {

struct sPCSStage;
using PCSStageOp = void (*)(const sPCSStage& stage, const uint16_t* in, uint16_t* out);

void StageXYZToXYZ(const sPCSStage& stage, const uint16_t* in, uint16_t* out);
void StageLabToLab(const sPCSStage& stage, const uint16_t* in, uint16_t* out);
void StageXYZToLab(const sPCSStage& stage, const uint16_t* in, uint16_t* out);
void StageLabToXYZ(const sPCSStage& stage, const uint16_t* in, uint16_t* out);

// PCS codes of the sides of a transform.
enum : int { PCS_None = -1, PCS_XYZ = 0, PCS_Lab = 1 };

struct sPCSStage {
    PCSStageOp op = nullptr; // null: the stage does nothing
    int32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
    int32_t offset[3] = {0, 0, 0};

    bool IsSet() const { return op != nullptr; }
    void Clear() { op = nullptr; }
    void Run(const uint16_t* in, uint16_t* out) const { op(*this, in, out); }
    // A stage that gives XYZ can also hand its result on before the 16-bit
    // encoding clips it: black-point compensation moves dark saturated
    // colours below zero in X, Y or Z, and Lab outside sRGB has XYZ below
    // zero or above the encoding's top (2.0), which a matrix-shaper output
    // still turns into the device colour a floating-point pipeline gives,
    // clipped at its end (as Little CMS clips).
    bool EndsInXYZ() const { return op == StageXYZToXYZ || op == StageLabToXYZ; }
    // The XYZ in s15.16 (1.0 is 0x10000), neither end clipped (held within
    // +-16; Lab decoded to XYZ in floating point, not through the 16-bit
    // encoding); `encoded` gets what Run gives.
    void RunToFixedXYZ(const uint16_t* in, int32_t* xyz, uint16_t* encoded) const;
};

void SetupPCSStage(sPCSStage& stage, bool absolute, int pcsIn, const sCIEXYZ& blackIn, const sCIEXYZ& whiteIn,
    const sCIEXYZ& illuminantIn, const sMat3& adaptationIn, float adaptationState, int pcsOut,
    const sCIEXYZ& blackOut, const sCIEXYZ& whiteOut, const sCIEXYZ& illuminantOut, const sMat3& adaptationOut,
    bool blackPointCompensation);

void AbsoluteIntentMatrix(const sCIEXYZ& whiteIn, const sMat3& adaptationIn, const sCIEXYZ& whiteOut,
    const sMat3& adaptationOut, sMat3& matrix, sCIEXYZ& offset, float adaptationState);

} // namespace Pelor::CMM
