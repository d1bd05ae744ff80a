#include "cmm/profile/ProfileMatch.h"

#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/Profile.h"
#include "cmm/transform/XForm.h"

#include <cmath>
#include <cstdlib>

namespace Pelor::CMM {

namespace {

constexpr float kXYZTolerance = 0.002f;
constexpr int kCurveTolerance = 131; // 0.002 of 65535

bool hasTables(const cProfile& p)
{
    for (const uint32_t tag : {Sig("A2B0"), Sig("A2B1"), Sig("A2B2"), Sig("B2A0"), Sig("B2A1"), Sig("B2A2")})
        if (p.HasTag(tag))
            return true;
    return false;
}

bool nearXYZ(const sCIEXYZ& a, const sCIEXYZ& b)
{
    return std::fabs(a.X - b.X) <= kXYZTolerance && std::fabs(a.Y - b.Y) <= kXYZTolerance &&
           std::fabs(a.Z - b.Z) <= kXYZTolerance;
}

// The white the colours were measured under: the media white, brought back
// through the adaptation matrix when the profile stores it adapted.
sCIEXYZ sourceWhite(const cProfile& p)
{
    const sCIEXYZ* stored = p.Tag<sCIEXYZ>(Sig("wtpt"));
    sCIEXYZ white = stored ? *stored : D50XYZ;
    sMat3 inverse;
    if (const sMat3* chad = p.Tag<sMat3>(Sig("chad")); chad && InvertMatrix(*chad, inverse))
        white = inverse * white;
    return white;
}

bool sameXYZTag(const cProfile& a, const cProfile& b, uint32_t signature)
{
    const sCIEXYZ* x = a.Tag<sCIEXYZ>(signature);
    const sCIEXYZ* y = b.Tag<sCIEXYZ>(signature);
    return x && y && nearXYZ(*x, *y);
}

bool sameCurveTag(const cProfile& a, const cProfile& b, uint32_t signature)
{
    const cToneCurve* x = a.Tag<cToneCurve>(signature);
    const cToneCurve* y = b.Tag<cToneCurve>(signature);
    if (!x || !y)
        return false;
    for (uint32_t v = 0; v <= 0xFFFF; v += 16) {
        const uint16_t in = uint16_t(v);
        if (std::abs(int(x->Eval(in)) - int(y->Eval(in))) > kCurveTolerance)
            return false;
    }
    return std::abs(int(x->Eval(0xFFFF)) - int(y->Eval(0xFFFF))) <= kCurveTolerance;
}

} // namespace

bool SameColors(const cProfile& a, const cProfile& b)
{
    if (&a == &b)
        return true;
    if (a.colorSpace != b.colorSpace || a.pcs != b.pcs || !HasMatrixShaperTags(a) || !HasMatrixShaperTags(b) ||
        hasTables(a) || hasTables(b) || !nearXYZ(sourceWhite(a), sourceWhite(b)))
        return false;
    if (a.colorSpace == Sig("GRAY"))
        return sameCurveTag(a, b, Sig("kTRC"));
    for (const uint32_t colorant : {Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ")})
        if (!sameXYZTag(a, b, colorant))
            return false;
    for (const uint32_t curve : {Sig("rTRC"), Sig("gTRC"), Sig("bTRC")})
        if (!sameCurveTag(a, b, curve))
            return false;
    return true;
}

bool MatchesSRGB(const cProfile& profile)
{
    static const cProfile::ptr_t reference = CreateSRGBProfile();
    return reference && SameColors(profile, *reference);
}

} // namespace Pelor::CMM
