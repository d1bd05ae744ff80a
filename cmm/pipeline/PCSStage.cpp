/*
 * Converts pixels between the XYZ and Lab encodings that join two profiles, applying a white point
 * or black point correction on the way. SetupPCSStage picks the routine and stores the correction
 * as an s15.16 matrix and offset, which the Stage functions then apply to each pixel. The
 * correction works in XYZ, so a Lab input is converted first and a Lab output last. A null op
 * means that no step is needed between the two sides. RunToFixedXYZ is the path for a stage that
 * ends in XYZ and whose values must survive unclipped.
 */
#include "cmm/pipeline/PCSStage.h"

#include "cmm/core/Adaptation.h"
#include "cmm/core/Interpolation.h"
#include "cmm/core/Log.h"
#include "cmm/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace Pelor::CMM {

namespace {

// The bound of the XYZ a matrix-shaper output takes unclipped.
constexpr float kFixedXYZLimit = 16.0f;

// The companding of LabToXYZ without its floor at zero: the linear branch
// goes on below zero, as in a floating-point pipeline.
double signedLabInverse(double t)
{
    // The two branches meet at 6/29, where both give about 0.00886. At 0 the linear one gives
    // about -0.0177, where a floored version would give 0.
    return t > 6.0 / 29.0 ? t * t * t : (t - 4.0 / 29.0) * 108.0 / 841.0;
}

// The matrix step in the XYZ domain; shifted[] keeps the results before the
// clamp (the Lab stages test them for black).
inline void matrixStep(const sPCSStage& s, const uint16_t* in, uint16_t* out, int64_t* shifted)
{
    // The encoding counts 0x8000 as 1.0, so doubling gives s15.16. An input of 0x8000 with a
    // coefficient of 0.5 gives 0x8000 after the rounded shift, and halving that gives 0x4000,
    // which is 0.5 again. The inputs are read before out is written, so both may be the same
    // array.
    const int32_t w[3] = {2 * int32_t(in[0]), 2 * int32_t(in[1]), 2 * int32_t(in[2])};
    for (int k = 0; k < 3; ++k) {
        const int64_t r = ((int64_t(s.matrix[3 * k]) * w[0] + int64_t(s.matrix[3 * k + 1]) * w[1]
                               + int64_t(s.matrix[3 * k + 2]) * w[2] + 0x8000)
                              >> 16)
            + s.offset[k];
        const int64_t v = r >> 1;
        shifted[k] = v;
        out[k] = uint16_t(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
    }
}

void xyzToLabEncoded(const sPCSStage& s, const uint16_t* xyz, uint16_t* out)
{
    uint16_t clamped[3];
    int64_t shifted[3];
    matrixStep(s, xyz, clamped, shifted);
    // Tests the values before the clamp and skips the floating-point conversion: a pixel at or
    // below zero in all three channels gets fixed words for black.
    if (shifted[0] <= 0 && shifted[1] <= 0 && shifted[2] <= 0) {
        out[0] = 0;
        out[1] = out[2] = 0x8000;
        return;
    }
    sCIEXYZ v;
    DecodeXYZ16(clamped, v);
    sCIELab lab;
    XYZToLab(v, lab);
    EncodeLab16(lab, out);
}

void labToXYZEncoded(const uint16_t* in, uint16_t* out)
{
    sCIELab lab;
    DecodeLab16(in, lab);
    sCIEXYZ xyz;
    LabToXYZ(lab, xyz);
    EncodeXYZ16(xyz, out);
}

bool nearIdentity(const sMat3& m, const sCIEXYZ& o)
{
    // The bound is smaller than one s15.16 step. The negated comparison makes a NaN count as a
    // difference.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(m[i][j] - (i == j ? 1.0f : 0.0f)) <= 1e-5f))
                return false;
    return std::fabs(o.X) <= 1e-5f && std::fabs(o.Y) <= 1e-5f && std::fabs(o.Z) <= 1e-5f;
}

// Fits one line per channel that, with the same illuminant on both sides, keeps the illuminant and
// moves the source black to the destination black. For an illuminant of 1, a black of 0.02 in and
// 0 out, the scale is 1.0204 and the offset -0.0204, so 0.02 gives 0 and 1 gives 1. The adapted
// source black must differ from its illuminant in each channel, since the difference is the
// divisor.
void blackPointMatrix(const sCIEXYZ& blackIn, const sCIEXYZ& whiteIn, const sCIEXYZ& illumIn,
    const sCIEXYZ& blackOut, const sCIEXYZ& whiteOut, const sCIEXYZ& illumOut, sMat3& m, sCIEXYZ& o)
{
    sCIEXYZ rIn = blackIn, rOut = blackOut;
    AdaptXYZ(rIn, whiteIn, illumIn, blackIn);
    AdaptXYZ(rOut, whiteOut, illumOut, blackOut);
    const float t[3] = {rIn.X - illumIn.X, rIn.Y - illumIn.Y, rIn.Z - illumIn.Z};
    const float ro[3] = {rOut.X, rOut.Y, rOut.Z}, ri[3] = {rIn.X, rIn.Y, rIn.Z};
    const float io[3] = {illumOut.X, illumOut.Y, illumOut.Z};
    m = sMat3::Identity();
    float off[3];
    for (int k = 0; k < 3; ++k) {
        m[k][k] = (ro[k] - io[k]) / t[k];
        off[k] = -io[k] * (ro[k] - ri[k]) / t[k];
    }
    o = {off[0], off[1], off[2]};
}

} // namespace

void StageXYZToXYZ(const sPCSStage& s, const uint16_t* in, uint16_t* out)
{
    int64_t shifted[3];
    matrixStep(s, in, out, shifted);
}

void StageXYZToLab(const sPCSStage& s, const uint16_t* in, uint16_t* out)
{
    xyzToLabEncoded(s, in, out);
}

void StageLabToXYZ(const sPCSStage& s, const uint16_t* in, uint16_t* out)
{
    // The intermediate XYZ is held in 16-bit words, so what the encoding cannot hold is lost
    // before the matrix; RunToFixedXYZ avoids that.
    uint16_t xyz[3];
    labToXYZEncoded(in, xyz);
    int64_t shifted[3];
    matrixStep(s, xyz, out, shifted);
}

void StageLabToLab(const sPCSStage& s, const uint16_t* in, uint16_t* out)
{
    uint16_t xyz[3];
    labToXYZEncoded(in, xyz);
    xyzToLabEncoded(s, xyz, out);
}

void sPCSStage::RunToFixedXYZ(const uint16_t* in, int32_t* xyz, uint16_t* encoded) const
{
    // The XYZ in s15.16: from Lab as a floating-point pipeline takes it,
    // below zero and above the 16-bit encoding's top too (Lab (100, 34,
    // -128) has Z 3.6, Lab (0, -128, -19) X -0.03); else the encoding's
    // values, twice the 1.15 number.
    int64_t from[3];
    if (op == StageLabToXYZ) {
        sCIELab lab;
        DecodeLab16(in, lab);
        const double fy = (double(lab.L) + 16.0) / 116.0;
        // The factors 0.002 and 0.005 are 1/500 and 1/200 of the Lab formulas, and 0.9642 and
        // 0.8249 are the X and Z of the D50 white. Lab (50, 0, 0) has fy 0.569 and Y 0.1842, which
        // is 12071 in s15.16.
        const double values[3] = {signedLabInverse(fy + double(lab.a) * 0.002) * 0.9642, signedLabInverse(fy),
                                  signedLabInverse(fy - double(lab.b) * 0.005) * 0.8249};
        for (int k = 0; k < 3; ++k)
            from[k] = std::llround(std::clamp(values[k], -double(kFixedXYZLimit), double(kFixedXYZLimit)) * 65536.0);
    } else {
        for (int k = 0; k < 3; ++k)
            from[k] = 2 * int64_t(in[k]);
    }
    for (int k = 0; k < 3; ++k) {
        const int64_t r =
            ((matrix[3 * k] * from[0] + matrix[3 * k + 1] * from[1] + matrix[3 * k + 2] * from[2] + 0x8000) >> 16)
            + offset[k];
        // encoded is the clipped 16-bit form of the same result, while xyz keeps the sign and the
        // range above it.
        const int64_t v = r >> 1;
        encoded[k] = uint16_t(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
        // Held within +-16, far past any colour of the Lab cube (whose
        // largest XYZ is about 4), so that the matrix after cannot overflow.
        xyz[k] = int32_t(std::clamp<int64_t>(r, -int64_t(kFixedXYZLimit) * 0x10000, int64_t(kFixedXYZLimit) * 0x10000));
    }
}

void AbsoluteIntentMatrix(const sCIEXYZ& whiteIn, const sMat3& adaptIn, const sCIEXYZ& whiteOut,
    const sMat3& adaptOut, sMat3& matrix, sCIEXYZ& offset, float adaptationState)
{
    // The matrix scales by the ratio of source to destination white after adaptation: whites with
    // Y 0.8 and 1.0 give a Y factor of 0.8. The adapted destination white must have no zero
    // component.
    const sCIEXYZ a = adaptIn * whiteIn, b = adaptOut * whiteOut;
    const sMat3 scale = sMat3::Diagonal(a.X / b.X, a.Y / b.Y, a.Z / b.Z);
    sMat3 inverse;
    // An adaptation state other than exactly 1 selects the full product; its size plays no further
    // part. If adaptIn has no inverse, the plain scale is used.
    if (adaptationState == 1.0f || !InvertMatrix(adaptIn, inverse))
        matrix = scale;
    else
        matrix = inverse * scale * adaptOut;
    offset = {0, 0, 0};
}

void SetupPCSStage(sPCSStage& stage, bool absolute, int pcsIn, const sCIEXYZ& blackIn, const sCIEXYZ& whiteIn,
    const sCIEXYZ& illumIn, const sMat3& adaptIn, float adaptationState, int pcsOut, const sCIEXYZ& blackOut,
    const sCIEXYZ& whiteOut, const sCIEXYZ& illumOut, const sMat3& adaptOut, bool bpc)
{
    stage.op = nullptr;
    sMat3 m = sMat3::Identity();
    sCIEXYZ o{0, 0, 0};
    if (pcsIn != PCS_XYZ && pcsIn != PCS_Lab)
        Fatal("(internal) phase error");

    const bool known = pcsOut == PCS_XYZ || pcsOut == PCS_Lab;
    if (known) {
        // The absolute intent takes precedence, so bpc has no effect together with it.
        if (absolute)
            AbsoluteIntentMatrix(whiteIn, adaptIn, whiteOut, adaptOut, m, o, adaptationState);
        else if (bpc)
            blackPointMatrix(blackIn, whiteIn, illumIn, blackOut, whiteOut, illumOut, m, o);
        const bool changes = absolute || bpc;
        // A change of encoding needs its stage even with an identity matrix; between equal
        // encodings a stage is worth running only if there is a correction.
        if (pcsIn == PCS_XYZ)
            stage.op = pcsOut == PCS_Lab ? StageXYZToLab : (changes ? StageXYZToXYZ : nullptr);
        else
            stage.op = pcsOut == PCS_XYZ ? StageLabToXYZ : (changes ? StageLabToLab : nullptr);
    }
    // A correction too small to matter is dropped, and the matrix and offset of the stage stay as
    // they were.
    if ((stage.op == StageXYZToXYZ || stage.op == StageLabToLab) && nearIdentity(m, o)) {
        stage.op = nullptr;
        return;
    }
    // Row-major order, as matrixStep reads it: index 5 is row 1, column 2.
    for (int i = 0; i < 9; ++i)
        stage.matrix[i] = DoubleToS15Fixed16(m[i / 3][i % 3]);
    stage.offset[0] = DoubleToS15Fixed16(o.X);
    stage.offset[1] = DoubleToS15Fixed16(o.Y);
    stage.offset[2] = DoubleToS15Fixed16(o.Z);
}

} // namespace Pelor::CMM
