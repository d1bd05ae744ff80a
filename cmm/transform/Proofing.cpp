// Device-link transforms, soft proofing and the gamut check.

#include "cmm/core/Log.h"
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/transform/XFormInternal.h"

#include <cmath>

namespace Pelor::CMM {

namespace {

struct GamutCargo {
    cInternalProcessing* input = nullptr; // device values to Lab, or none
    cInternalProcessing* forward = nullptr;
    cInternalProcessing* reverse = nullptr;
    float threshold = 1.0f;
};

uint16_t roundedAmount(float v)
{
    const float r = v + 0.5f;
    if (!(r >= 1.0f))
        return 0;
    return r >= 65535.0f ? 0xFFFF : uint16_t(r);
}

int gamutSampler(const uint16_t* in, uint16_t* out, void* cargo)
{
    const auto* c = static_cast<const GamutCargo*>(cargo);
    uint16_t lab0[cLUT::MaxChannels] = {}, p1[cLUT::MaxChannels] = {}, lab1[cLUT::MaxChannels] = {},
                                      p2[cLUT::MaxChannels] = {}, lab2[cLUT::MaxChannels] = {};
    if (c->input)
        c->input->transform(in, lab0, 1);
    else
        lab0[0] = in[0], lab0[1] = in[1], lab0[2] = in[2];
    c->forward->transform(lab0, p1, 1);
    c->reverse->transform(p1, lab1, 1);
    c->forward->transform(lab1, p2, 1);
    c->reverse->transform(p2, lab2, 1);
    if (lab1[0] == 0xFFFF && lab1[1] == 0xFFFF && lab1[2] == 0xFFFF) {
        out[0] = 0xFF00;
        return 1;
    }
    sCIELab l0, l1, l2;
    DecodeLab16(lab0, l0);
    DecodeLab16(lab1, l1);
    DecodeLab16(lab2, l2);
    const float dE1 = DeltaE(l0, l1), dE2 = DeltaE(l1, l2), t = c->threshold;
    if (dE1 < t && dE2 != t) {
        out[0] = 0;
    } else if (dE1 > t && dE2 < t) {
        out[0] = roundedAmount(dE1 - t);
    } else {
        const float r = std::fabs(dE2) > 0.000001f ? dE1 / dE2 : dE1;
        out[0] = r > t ? roundedAmount(r - t) : 0;
    }
    return 1;
}

} // namespace

void SetupDeviceLink(cXForm& x, const cProfile& link, const cProfile* output, const cProfile* proof)
{
    const int inModel = cColorFormat(x.inputFormat).ColorModel();
    if (inModel != 0 && inModel != ColorModelFromSpace(link.colorSpace)) {
        LogCritical("Device link is operating on wrong colorspace on input");
        return;
    }
    const int outModel = cColorFormat(x.outputFormat).ColorModel();
    if (outModel != 0 && outModel != ColorModelFromSpace(link.pcs)) {
        LogCritical("Device link is operating on wrong colorspace on output");
        return;
    }
    if (proof)
        LogCritical("Proofing not supported on device link transforms");
    if (output)
        LogCritical("Output Profile profile should be nullptr, since this is a device-link transform");
    const cLUT* table = link.Tag<cLUT>(Sig("A2B0"));
    if (!table || !table->IsUsable()) {
        LogCritical("Noncompliant device-link profile");
        return;
    }
    x.deviceLinkLUT = *table;
    x.inputPCS = x.proofPCS = x.outputPCS = PCS_None;
    x.inputSpace = link.colorSpace;
    x.outputSpace = link.pcs;
    if (x.inputSpace == Sig("RGB ") || x.inputSpace == Sig("CMY "))
        x.deviceLinkLUT.SetTetrahedral(true);
    x.ChooseLinkWorker();
}

void SetupProofing(cXForm& x, const cProfile*& proof, uint32_t& outputTag, const cProfile& lab)
{
    if (x.flags & SoftProof) {
        outputTag = IntentTag(x.proofIntent, DirectionOutput);
        x.proofPCS = PCS_Lab;
        BuildSoftProofLUT(x.previewLUT, *proof, x.intent, lab);
        if (!x.previewLUT.IsUsable()) {
            uint32_t tag = IntentTag(x.intent, DirectionProof);
            if (!proof->HasTag(tag) && x.intent >= 1)
                tag = Sig("pre0");
            const cLUT* preview = proof->Tag<cLUT>(tag);
            if (preview && preview->IsUsable()) {
                x.previewLUT = *preview;
                x.proofPCS = PCSCodeOf(*proof);
            } else {
                x.previewLUT = cLUT();
                proof = nullptr;
                LogCritical("Sorry, the proof profile has not previewing capabilities");
            }
        }
    }
    if (proof && (x.flags & GamutCheck) && (x.flags & NoPrecalc)) {
        x.proofPCS = PCS_Lab;
        ComputeGamutLUT(x.gamutLUT, nullptr, *proof, x.intent, lab);
        if (!x.gamutLUT.IsUsable()) {
            const cLUT* gamt = proof->Tag<cLUT>(Sig("gamt"));
            if (gamt && gamt->IsUsable()) {
                x.gamutLUT = *gamt;
            } else {
                x.gamutLUT = cLUT();
                LogCritical("Sorry, the proof profile has not gamut checking capabilities");
            }
        }
    }
}

void ComputeGamutLUT(cLUT& target, const cProfile* input, const cProfile& proof, int32_t intent,
    const cProfile& lab)
{
    const int nProof = ChannelsOfSpace(proof.colorSpace);
    const uint32_t proofFormat = PlainFormat16(nProof);
    int nIn = 3, points = 53;
    cXForm inputXForm;
    if (input) {
        nIn = ChannelsOfSpace(input->colorSpace);
        points = GridPointsFor(input->colorSpace, FinePrecalc);
        inputXForm.CreateTransform(input, PlainFormat16(nIn), &lab, Lab16, intent, NoPrecalc, nullptr, 3);
    }
    cXForm forward, reverse;
    forward.CreateTransform(&lab, Lab16, &proof, proofFormat, IntentRelativeColorimetric, NoPrecalc, nullptr, 3);
    reverse.CreateTransform(&proof, proofFormat, &lab, Lab16, IntentRelativeColorimetric, NoPrecalc, nullptr, 3);
    if (!forward.IsUsable() || !reverse.IsUsable()) {
        target = cLUT();
        return;
    }
    target = cLUT(points, nIn, 1, false);
    if (!target.IsUsable()) {
        target = cLUT();
        return;
    }
    if (!input) {
        cToneCurve curves[3];
        BuildLabPrelinearization(curves);
        target.SetCurves(1, curves);
    }
    cInternalProcessing inputProcessing(inputXForm), forwardProcessing(forward), reverseProcessing(reverse);
    if (!forwardProcessing.IsRunnable() || !reverseProcessing.IsRunnable()) {
        target = cLUT();
        return;
    }
    GamutCargo cargo;
    cargo.input = (inputXForm.IsUsable() && inputProcessing.IsRunnable()) ? &inputProcessing : nullptr;
    cargo.forward = &forwardProcessing;
    cargo.reverse = &reverseProcessing;
    cargo.threshold = (SupportsIntent(proof, intent, DirectionInput) || SupportsIntent(proof, intent, DirectionOutput))
        ? 5.0f
        : 1.0f;
    target.Sample(gamutSampler, &cargo, target.flags & (cLUT::Curves1 | cLUT::Curves2));
}

} // namespace Pelor::CMM
