/*
 * Turns the colourant, gray and curve tags of matrix profiles into cShaperMatrix records and runs
 * 16-bit pixels through them. A builder reads the tags, inverts matrix and curves where the PCS is
 * the input, and hands both to Set, which drops parts that change nothing and notes the rest in
 * flags. UpdateEvaluator then picks the evalShaper instance compiled for those flags, so flags,
 * tables and evaluator have to change together. A builder that fails returns a default record,
 * whose null evaluator makes IsUsable false; test that before calling Eval.
 */
#include "cmm/pipeline/ShaperMatrix.h"

#include "cmm/core/ColorMath.h"
#include "cmm/core/Log.h"
#include "cmm/core/Numeric.h"
#include "cmm/core/Signature.h"
#include "cmm/pipeline/LUT.h"
#include "cmm/profile/Profile.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace Pelor::CMM {

namespace {

// --- The fifteen routines -----------------------------------------------------

inline int32_t tableFixed(const sCurveParams& p, const std::vector<uint16_t>& t, uint16_t x)
{
    return LinearInterpFixedValue(p, x, t.data());
}

inline void applyMatrix(const int32_t* m, const int32_t* x, int32_t* out)
{
    EvalMatrix(out, m, x);
}

// F carries the stage bits and D the direction bits as compile-time constants, so no instance
// tests a flag per pixel. The tables are read without a check, hence F may name a shaper only if
// Set has filled its three tables.
template <uint32_t F, uint32_t D>
void evalShaper(const cShaperMatrix& s, const uint16_t* in, uint16_t* out)
{
    int32_t x[3], v[3];
    if constexpr (D == cShaperMatrix::Smelted) {
        for (int i = 0; i < 3; ++i)
            x[i] = (F & cShaperMatrix::HasInputShaper) ? tableFixed(s.inputShaperParams[i], s.inputShaper[i], in[i])
                                                       : ToFixedDomain(in[i]);
        if constexpr (F & cShaperMatrix::HasMatrix)
            applyMatrix(s.matrix, x, v);
        else
            v[0] = x[0], v[1] = x[1], v[2] = x[2];
        for (int i = 0; i < 3; ++i) {
            // The matrix can push a colour outside the device range, so it is clipped to a word
            // before it indexes the output curve.
            const uint16_t c = ClampWord(FromFixedDomain(v[i]));
            out[i] = (F & cShaperMatrix::HasShaper) ? LinearInterp16(s.shaperParams[i], c, s.shaper[i].data()) : c;
        }
    } else if constexpr (D == cShaperMatrix::OutputIsPCS) {
        for (int i = 0; i < 3; ++i)
            x[i] = (F & cShaperMatrix::HasShaper) ? tableFixed(s.shaperParams[i], s.shaper[i], in[i])
                                                  : ToFixedDomain(in[i]);
        if constexpr (F & cShaperMatrix::HasMatrix)
            applyMatrix(s.matrix, x, v);
        else
            v[0] = x[0], v[1] = x[1], v[2] = x[2];
        // 1.0 is 0x10000 in the fixed domain and 0x8000 in the PCS encoding, which the shift
        // provides. A value of 2.0 (0x20000) shifts to 0x10000 and is clamped to 0xFFFF.
        for (int i = 0; i < 3; ++i)
            out[i] = ClampWord(v[i] >> 1);
    } else {
        // Doubling undoes the halved encoding exactly: 0x8000 becomes 0x10000 (1.0) and 0xFFFF
        // becomes 0x1FFFE, just under 2.0.
        for (int i = 0; i < 3; ++i)
            x[i] = 2 * int32_t(in[i]);
        if constexpr (F & cShaperMatrix::HasMatrix)
            applyMatrix(s.matrix, x, v);
        else
            v[0] = x[0], v[1] = x[1], v[2] = x[2];
        for (int i = 0; i < 3; ++i) {
            const uint16_t c = ClampWord(FromFixedDomain(v[i]));
            out[i] = (F & cShaperMatrix::HasShaper) ? LinearInterp16(s.shaperParams[i], c, s.shaper[i].data()) : c;
        }
    }
}

// Indexed by the three stage bits, so entry i has to be the instance with F equal to i.
constexpr cShaperMatrix::Evaluator SmeltedRoutines[8] = {evalShaper<0, 0x18>, evalShaper<1, 0x18>,
    evalShaper<2, 0x18>, evalShaper<3, 0x18>, evalShaper<4, 0x18>, evalShaper<5, 0x18>, evalShaper<6, 0x18>,
    evalShaper<7, 0x18>};
// Four entries suffice for one direction: the input shaper bit (4) is used with Smelted alone, and
// UpdateEvaluator refuses it here.
constexpr cShaperMatrix::Evaluator ToPCSRoutines[4] = {
    evalShaper<0, 0x08>, evalShaper<1, 0x08>, evalShaper<2, 0x08>, evalShaper<3, 0x08>};
constexpr cShaperMatrix::Evaluator FromPCSRoutines[4] = {
    evalShaper<0, 0x10>, evalShaper<1, 0x10>, evalShaper<2, 0x10>, evalShaper<3, 0x10>};

// --- Set --------------------------------------------------------------------

bool isLinear(const std::vector<uint16_t>& t)
{
    const size_t n = t.size();
    for (size_t i = 0; i < n; ++i) {
        // The ideal value of entry i on a straight ramp. In a table of 256 entries, entry 128
        // should hold 32896; 32899 still counts as linear, 32900 does not.
        const int32_t ramp = n > 1 ? int32_t(float(i) * 65535.0f / float(n - 1) + 0.5f) : 0;
        if (std::abs(int32_t(t[i]) - ramp) >= 4)
            return false;
    }
    return true;
}

// Copies three curve tables; an empty table stands for the identity.
bool takeCurves(const cToneCurve* curves, std::vector<uint16_t>* tables, sCurveParams* params)
{
    bool linear = true;
    for (int i = 0; i < 3; ++i) {
        // The identity is written out as a two-entry ramp, so that a channel without a table can
        // still be interpolated when another channel has a real curve.
        tables[i] = curves[i].table.empty() ? std::vector<uint16_t>{0, 0xFFFF} : curves[i].table;
        if (linear && !isLinear(tables[i]))
            linear = false;
    }
    // The shaper flag covers all three channels, so the tables are dropped only if every one is
    // linear. One real curve keeps the linear ones as well.
    if (linear) {
        for (int i = 0; i < 3; ++i) {
            tables[i].clear();
            params[i] = sCurveParams();
        }
        return false;
    }
    for (int i = 0; i < 3; ++i)
        params[i] = sCurveParams(int32_t(tables[i].size()));
    return true;
}

// Returns whether the matrix does anything. The tolerance of 1e-5 is below one s15.16 step (about
// 1.5e-5), and the negated comparison makes a NaN entry count as not identity. For an identity the
// exact fixed form is stored, so the field holds defined values even without HasMatrix.
bool setMatrix(int32_t* fixed, const sMat3& m)
{
    bool identity = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(m[i][j] - (i == j ? 1.0f : 0.0f)) <= 1e-5f))
                identity = false;
    if (identity) {
        std::memcpy(fixed, IdentityMatrixFixed, 9 * sizeof(int32_t));
        return false;
    }
    for (int i = 0; i < 9; ++i)
        fixed[i] = DoubleToS15Fixed16(m[i / 3][i % 3]);
    return true;
}

// The colorant matrix: rows (rX, gX, bX), (rY, gY, bY), (rZ, gZ, bZ).
bool colorantMatrix(const cProfile& p, sMat3& m)
{
    const sCIEXYZ* r = p.Tag<sCIEXYZ>(Sig("rXYZ"));
    const sCIEXYZ* g = p.Tag<sCIEXYZ>(Sig("gXYZ"));
    const sCIEXYZ* b = p.Tag<sCIEXYZ>(Sig("bXYZ"));
    // All three colourants are required; m is left untouched if one is missing.
    if (!r || !g || !b)
        return false;
    const sCIEXYZ* c[3] = {r, g, b};
    for (int j = 0; j < 3; ++j) {
        m[0][j] = c[j]->X;
        m[1][j] = c[j]->Y;
        m[2][j] = c[j]->Z;
    }
    return true;
}

bool rgbCurves(const cProfile& p, cToneCurve out[3])
{
    const cToneCurve* r = p.Tag<cToneCurve>(Sig("rTRC"));
    const cToneCurve* g = p.Tag<cToneCurve>(Sig("gTRC"));
    const cToneCurve* b = p.Tag<cToneCurve>(Sig("bTRC"));
    if (!r || !g || !b)
        return false;
    out[0] = *r;
    out[1] = *g;
    out[2] = *b;
    return true;
}

} // namespace

// The record starts as an identity without an evaluator, and cannot run until Set has chosen one.
cShaperMatrix::cShaperMatrix()
{
    std::memcpy(matrix, IdentityMatrixFixed, sizeof matrix);
}

// The evaluator can move with the other fields because it is a plain function that receives the
// record as an argument and holds no pointer to either object.
void cShaperMatrix::Swap(cShaperMatrix& o) noexcept
{
    using std::swap;
    swap(flags, o.flags);
    swap(matrix, o.matrix);
    swap(shaperParams, o.shaperParams);
    swap(shaper, o.shaper);
    swap(inputShaperParams, o.inputShaperParams);
    swap(inputShaper, o.inputShaper);
    swap(evaluator, o.evaluator);
}

void cShaperMatrix::Set(const sMat3& m, const cToneCurve* curves, uint32_t direction)
{
    // Only the direction bits are taken from the caller; stage bits are earned below. Clearing
    // both curve sets as well lets a record be set again without leftovers.
    flags = direction & Smelted;
    for (int i = 0; i < 3; ++i) {
        shaper[i].clear();
        inputShaper[i].clear();
        shaperParams[i] = inputShaperParams[i] = sCurveParams();
    }
    if (setMatrix(matrix, m))
        flags |= HasMatrix;
    if (curves && takeCurves(curves, shaper, shaperParams))
        flags |= HasShaper;
    UpdateEvaluator();
}

void cShaperMatrix::Set(const sMat3& m, const cToneCurve* inputCurves, const cToneCurve* outputCurves,
    uint32_t direction)
{
    // The one-sided form resets the record and stores the output curves in shaper, so it has to
    // run before the input curves are taken; it would clear them otherwise.
    Set(m, outputCurves, direction);
    if (inputCurves && takeCurves(inputCurves, inputShaper, inputShaperParams))
        flags |= HasInputShaper;
    // The evaluator chosen by the inner call does not know of HasInputShaper, so it is chosen
    // again.
    UpdateEvaluator();
}

// Has to follow every change of flags. Input curves combined with a one-sided direction give a
// stage value of 4 or more, which has no routine and ends in Fatal.
void cShaperMatrix::UpdateEvaluator()
{
    const uint32_t stages = flags & 7;
    switch (flags & Smelted) {
    case Smelted: evaluator = SmeltedRoutines[stages]; return;
    case OutputIsPCS:
        if (stages < 4) {
            evaluator = ToPCSRoutines[stages];
            return;
        }
        break;
    default:
        if (stages < 4) {
            evaluator = FromPCSRoutines[stages];
            return;
        }
        break;
    }
    Fatal("Unexpected flag combination: %x", flags);
}

void cShaperMatrix::EvalFromFixedXYZ(const int32_t* xyz, uint16_t* out) const
{
    // Starting from a copy lets the values pass through unchanged when the matrix was dropped as
    // an identity.
    int32_t v[3] = {xyz[0], xyz[1], xyz[2]};
    if (flags & HasMatrix)
        applyMatrix(matrix, xyz, v);
    for (int i = 0; i < 3; ++i) {
        const uint16_t c = ClampWord(FromFixedDomain(v[i]));
        out[i] = (flags & HasShaper) ? LinearInterp16(shaperParams[i], c, shaper[i].data()) : c;
    }
}

// --- Builders -------------------------------------------------------------------

cShaperMatrix BuildGrayInputShaper(const cProfile& p)
{
    const cToneCurve* trc = p.Tag<cToneCurve>(Sig("kTRC"));
    if (!trc)
        return {};
    cToneCurve curves[3];
    if (p.pcs == Sig("Lab "))
        GrayLToXYZCurves(*trc, curves);
    else
        curves[0] = curves[1] = curves[2] = *trc;
    const sCIEXYZ& w = p.illuminant;
    const float W[3] = {w.X, w.Y, w.Z};
    sMat3 m;
    // Each row spreads one illuminant component over three equal columns, because a gray pixel
    // arrives with its value repeated in three slots. With equal curves, X = 0.9642 gives three
    // entries of 0.3214, and full white sums back to 0.9642.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = W[i] / 3.0f;
    cShaperMatrix s;
    s.Set(m, curves, cShaperMatrix::OutputIsPCS);
    return s;
}

cShaperMatrix BuildGrayOutputShaper(const cProfile& p)
{
    const cToneCurve* trc = p.Tag<cToneCurve>(Sig("kTRC"));
    if (!trc)
        return {};
    cToneCurve curves[3];
    if (p.pcs == Sig("Lab ")) {
        cToneCurve xyz[3];
        GrayLToXYZCurves(*trc, xyz);
        for (int i = 0; i < 3; ++i)
            ReverseCurve(xyz[i], curves[i]);
    } else {
        ReverseCurve(*trc, curves[0]);
        curves[1] = curves[2] = curves[0];
    }
    // Every channel takes the luminance Y, normalised by the illuminant's Y.
    const float y = p.illuminant.Y;
    // Guards the division below. The negated comparison also rejects NaN, while infinity passes it
    // and needs the second test.
    if (!(std::fabs(y) > 1e-6f) || !std::isfinite(y))
        return {};
    sMat3 m;
    for (int i = 0; i < 3; ++i)
        m[i][1] = 1.0f / y;
    cShaperMatrix s;
    s.Set(m, curves, cShaperMatrix::InputIsPCS);
    return s;
}

// The colourant matrix and the three curves describe a three-channel
// space: a profile that declares a space of another channel count (a CMYK
// header over RGB tags) cannot be converted by them.
namespace {

bool matrixFitsSpace(const cProfile& p)
{
    const int channels = ChannelsOfSpace(p.colorSpace);
    if (channels == 3)
        return true;
    LogCritical("Profile is unsuitable: its colourant matrix and curves describe 3 channels, its colour space has %d",
        channels);
    return false;
}

} // namespace

cShaperMatrix BuildInputShaper(const cProfile& p)
{
    // Gray goes first, since the check after it accepts three-channel spaces only.
    if (p.colorSpace == Sig("GRAY"))
        return BuildGrayInputShaper(p);
    if (!matrixFitsSpace(p))
        return {};
    cToneCurve curves[3];
    sMat3 m;
    if (!rgbCurves(p, curves) || !colorantMatrix(p, m))
        return {};
    cShaperMatrix s;
    s.Set(m, curves, cShaperMatrix::OutputIsPCS);
    return s;
}

cShaperMatrix BuildOutputShaper(const cProfile& p)
{
    if (p.colorSpace == Sig("GRAY"))
        return BuildGrayOutputShaper(p);
    if (!matrixFitsSpace(p))
        return {};
    cToneCurve curves[3], reversed[3];
    sMat3 m, inverse;
    if (!rgbCurves(p, curves) || !colorantMatrix(p, m) || !InvertMatrix(m, inverse))
        return {};
    // The profile describes device to XYZ as curves, then matrix. The way back is the inverse
    // matrix first and the reversed curves after it, the order in which the InputIsPCS routines
    // work.
    for (int i = 0; i < 3; ++i)
        ReverseCurve(curves[i], reversed[i]);
    cShaperMatrix s;
    s.Set(inverse, reversed, cShaperMatrix::InputIsPCS);
    return s;
}

cShaperMatrix SmeltShaperMatrix(const cProfile& input, const cProfile& output)
{
    sMat3 in, out, outInverse;
    cToneCurve inCurves[3], outCurves[3], reversed[3];
    if (!colorantMatrix(input, in) || !colorantMatrix(output, out) || !InvertMatrix(out, outInverse))
        return {};
    if (!rgbCurves(input, inCurves) || !rgbCurves(output, outCurves))
        return {};
    for (int i = 0; i < 3; ++i)
        ReverseCurve(outCurves[i], reversed[i]);
    cShaperMatrix s;
    // The right-hand factor acts first: input device to XYZ, then XYZ to output device. Merging
    // both into one matrix avoids a 16-bit XYZ step between them, and two profiles with the same
    // colourants give a near identity that Set drops.
    s.Set(outInverse * in, inCurves, reversed, cShaperMatrix::Smelted);
    return s;
}

} // namespace Pelor::CMM
