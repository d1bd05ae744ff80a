// Black-point detection and the choice of the PCS conversions of a transform
// (with or without black-point compensation, with or without proofing).

#include "cmm/core/Adaptation.h"
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/transform/XForm.h"

#include <algorithm>
#include <cmath>

namespace Pelor::CMM {

namespace {

// The version 4 perceptual reference black.
constexpr sCIEXYZ PerceptualBlack{0.00336f, 0.0034731f, 0.00287f};

constexpr uint32_t LabFloat = MakeColorFormat(Model_Lab, 0, 3);

struct ProfileSide {
    sCIEXYZ illuminant, white, black;
    sMat3 adaptation;

    explicit ProfileSide(const cProfile& p)
        : illuminant(p.illuminant)
        , white(p.mediaWhitePoint)
        , black(p.mediaBlackPoint)
    {
        p.GetAdaptationMatrix(adaptation);
    }
};

void adaptToMediaWhite(sCIEXYZ& black, const sCIEXYZ& value, const cProfile& profile)
{
    sMat3 m;
    if (ChromaticAdaptationMatrix(m, D50XYZ, profile.mediaWhitePoint))
        black = m * value;
}

// Runs one pixel through a scratch transform; false when it is unusable.
bool runOne(cXForm& xform, const void* in, void* out)
{
    if (!xform.IsUsable())
        return false;
    cInternalProcessing processing(xform);
    if (!processing.IsRunnable())
        return false;
    processing.Run(in, out, 1, xform);
    return true;
}

bool differs(const sCIEXYZ& a, const sCIEXYZ& b)
{
    return !(a.X == b.X) || !(a.Y == b.Y) || !(a.Z == b.Z);
}

sCIEXYZ limitedLabToXYZ(const float lab[3])
{
    const sCIELab limited{std::min(lab[0], 50.0f), 0, 0};
    sCIEXYZ xyz;
    LabToXYZ(limited, xyz);
    return xyz;
}

} // namespace

bool DarkestColorantBlackPoint(sCIEXYZ& out, const cProfile& profile, int32_t intent, const cProfile& lab)
{
    const uint16_t* black = nullptr;
    const int n = SupportsIntent(profile, intent, DirectionInput) ? EndPointsBySpace(profile.colorSpace, nullptr, &black)
                                                                   : 0;
    if (n == 0) {
        out = {0, 0, 0};
        return false;
    }
    cXForm xform;
    xform.CreateTransform(&profile, PlainFormat16(n), &lab, LabFloat, intent, NoPrecalc, nullptr, 3);
    float result[3] = {};
    if (!runOne(xform, black, result)) {
        out = {0, 0, 0};
        return false;
    }
    const sCIEXYZ xyz = limitedLabToXYZ(result);
    if (intent == IntentAbsoluteColorimetric)
        out = xyz;
    else
        adaptToMediaWhite(out, xyz, profile);
    return true;
}

bool DetectBlackPoint(sCIEXYZ& out, const cProfile& profile, int32_t intent, const cProfile& lab)
{
    if (profile.IsVersion4() && (intent == IntentPerceptual || intent == IntentSaturation)) {
        if (HasMatrixShaperTags(profile))
            return DarkestColorantBlackPoint(out, profile, IntentRelativeColorimetric, lab);
        adaptToMediaWhite(out, PerceptualBlack, profile);
        return true;
    }
    if (intent == IntentRelativeColorimetric && profile.deviceClass == Sig("prtr")
        && profile.colorSpace == Sig("CMYK")) {
        if (!SupportsIntent(profile, IntentPerceptual, DirectionInput)) {
            out = {0, 0, 0};
            return false;
        }
        // Lab black to the printer (perceptual) and back (relative).
        cXForm toPrinter, back;
        toPrinter.CreateTransform(&lab, LabFloat, &profile, PlainFormat16(4), IntentPerceptual, NoPrecalc, nullptr, 3);
        back.CreateTransform(&profile, PlainFormat16(4), &lab, LabFloat, IntentRelativeColorimetric, NoPrecalc,
            nullptr, 3);
        const float black[3] = {0, 0, 0};
        uint16_t cmyk[4] = {};
        float result[3] = {};
        if (!runOne(toPrinter, black, cmyk) || !runOne(back, cmyk, result)) {
            out = {0, 0, 0};
            return false;
        }
        adaptToMediaWhite(out, limitedLabToXYZ(result), profile);
        return true;
    }
    return DarkestColorantBlackPoint(out, profile, intent, lab);
}

void cXForm::BuildConversions(const cProfile& input, const cProfile& output, const cProfile* proof,
    const cProfile& lab, bool compensation)
{
    ProfileSide in(input), out(output);
    if (proof && (previewLUT.IsUsable() || gamutLUT.IsUsable())) {
        ProfileSide pr(*proof);
        bool c1 = false;
        if (compensation) {
            DetectBlackPoint(pr.black, *proof, intent, lab);
            DetectBlackPoint(in.black, input, intent, lab);
            DetectBlackPoint(out.black, output, intent, lab);
            c1 = differs(in.black, pr.black);
        }
        SetupPCSStage(firstConversion, intent == IntentAbsoluteColorimetric, inputPCS, in.black, in.white,
            in.illuminant, in.adaptation, adaptationState, proofPCS, pr.black, pr.white, pr.illuminant, pr.adaptation,
            c1);
        SetupPCSStage(secondConversion, proofIntent == IntentAbsoluteColorimetric, proofPCS, pr.black, pr.white,
            pr.illuminant, pr.adaptation, 0.0f, outputPCS, out.black, out.white, out.illuminant, out.adaptation,
            false);
        return;
    }

    bool bpc = compensation;
    if (intent == IntentPerceptual || intent == IntentSaturation)
        bpc = bpc || inputIsV4 || outputIsV4;
    if (intent == IntentAbsoluteColorimetric)
        bpc = false;
    bool flag = false;
    if (bpc && input.deviceClass != Sig("link") && output.deviceClass != Sig("link")) {
        DetectBlackPoint(in.black, input, intent, lab);
        DetectBlackPoint(out.black, output, intent, lab);
        flag = differs(in.black, out.black);
    }
    SetupPCSStage(firstConversion, intent == IntentAbsoluteColorimetric, inputPCS, in.black, in.white, in.illuminant,
        in.adaptation, adaptationState, outputPCS, out.black, out.white, out.illuminant, out.adaptation, flag);
}

} // namespace Pelor::CMM
