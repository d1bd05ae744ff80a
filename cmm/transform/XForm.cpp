#include "cmm/transform/XForm.h"

#include "cmm/core/Log.h"
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/FastPaths.h"
#include "cmm/pixel/Processing.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/transform/XFormInternal.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace Pelor::CMM {

// --- Helpers shared with the other steps ----------------------------------------

int PCSCodeOf(const cProfile& profile)
{
    if (profile.pcs == Sig("XYZ "))
        return PCS_XYZ;
    if (profile.pcs == Sig("Lab "))
        return PCS_Lab;
    LogCritical("Invalid PCS");
    return PCS_XYZ;
}

bool HasMatrixShaperTags(const cProfile& p)
{
    if (p.colorSpace == Sig("RGB "))
        return p.HasTag(Sig("rXYZ")) && p.HasTag(Sig("gXYZ")) && p.HasTag(Sig("bXYZ")) && p.HasTag(Sig("rTRC"))
            && p.HasTag(Sig("gTRC")) && p.HasTag(Sig("bTRC"));
    if (p.colorSpace == Sig("GRAY"))
        return p.HasTag(Sig("kTRC"));
    return false;
}

bool ListsTag(const cProfile& profile, uint32_t signature)
{
    return profile.HasTag(signature) || profile.IsTagUnread(signature);
}

uint32_t IntentTag(int32_t intent, int direction)
{
    static const uint32_t tags[3][4] = {
        {Sig("A2B0"), Sig("A2B1"), Sig("A2B2"), Sig("A2B1")},
        {Sig("B2A0"), Sig("B2A1"), Sig("B2A2"), Sig("B2A1")},
        {Sig("pre0"), Sig("pre1"), Sig("pre2"), Sig("pre1")},
    };
    if (intent < 0 || intent > 3 || direction < 0 || direction > 2)
        return 0;
    return tags[direction][intent];
}

bool SupportsIntent(const cProfile& profile, int32_t intent, int direction)
{
    if (direction < 0 || direction > 2) {
        LogCritical("Unexpected direction %d", direction);
        return false;
    }
    if (profile.deviceClass == Sig("link"))
        return uint32_t(intent) == profile.renderingIntent;
    const uint32_t tag = IntentTag(intent, direction);
    if (tag && ListsTag(profile, tag))
        return true;
    return HasMatrixShaperTags(profile);
}

int GridPointsFor(uint32_t colorSpace, int32_t flags)
{
    const int n = ChannelsOfSpace(colorSpace);
    const bool fine = flags & FinePrecalc, coarse = (flags & CoarsePrecalc) && !fine;
    if (n > 4)
        return coarse ? 6 : 7;
    if (n == 4)
        return fine ? 23 : 17;
    if (n == 1)
        return fine ? 49 : 33;
    return fine ? 49 : (coarse ? 17 : 33);
}

cProfile::ptr_t CreateD50LabProfile()
{
    sCIExyY d50;
    XYZToxyY(D50XYZ, d50);
    return CreateLabProfile(&d50);
}

// --- The object -----------------------------------------------------------------------

cXForm::~cXForm()
{
    pixelTransform = nullptr;
}

void cXForm::Swap(cXForm& o) noexcept
{
    using std::swap;
    swap(flags, o.flags);
    swap(inputFormat, o.inputFormat);
    swap(outputFormat, o.outputFormat);
    swap(inputIsV4, o.inputIsV4);
    swap(outputIsV4, o.outputIsV4);
    swap(intent, o.intent);
    swap(proofIntent, o.proofIntent);
    swap(outputWhite, o.outputWhite);
    swap(inputSpace, o.inputSpace);
    swap(outputSpace, o.outputSpace);
    swap(pixelTransform, o.pixelTransform);
    swap(deviceToPCS, o.deviceToPCS);
    swap(firstConversion, o.firstConversion);
    swap(secondConversion, o.secondConversion);
    swap(pcsToDevice, o.pcsToDevice);
    inputLUT.Swap(o.inputLUT);
    outputLUT.Swap(o.outputLUT);
    gamutLUT.Swap(o.gamutLUT);
    previewLUT.Swap(o.previewLUT);
    deviceLinkLUT.Swap(o.deviceLinkLUT);
    deviceGamutLUT.Swap(o.deviceGamutLUT);
    inputShaper.Swap(o.inputShaper);
    outputShaper.Swap(o.outputShaper);
    smeltedShaper.Swap(o.smeltedShaper);
    swap(inputPCS, o.inputPCS);
    swap(proofPCS, o.proofPCS);
    swap(outputPCS, o.outputPCS);
    swap(adaptationState, o.adaptationState);
    swap(fastPath, o.fastPath);
}

void cXForm::initialise(uint32_t inFormat, uint32_t outFormat, int32_t renderingIntent, int32_t transformFlags,
    int32_t proofRenderingIntent)
{
    cXForm fresh;
    Swap(fresh);
    flags = transformFlags;
    inputFormat = inFormat;
    outputFormat = outFormat;
    intent = renderingIntent;
    proofIntent = proofRenderingIntent;
}

void cXForm::CreateTransform(const cProfile* input, uint32_t inFormat, const cProfile* output, uint32_t outFormat,
    int32_t renderingIntent, int32_t transformFlags, const cProfile* proof, int32_t proofRenderingIntent)
{
    create(input, inFormat, output, outFormat, renderingIntent, transformFlags, proof, proofRenderingIntent);
    fastPath = Detail::MakeFastPath(*this);
}

void cXForm::create(const cProfile* input, uint32_t inFormat, const cProfile* output, uint32_t outFormat,
    int32_t renderingIntent, int32_t transformFlags, const cProfile* proof, int32_t proofRenderingIntent)
{
    initialise(inFormat, outFormat, renderingIntent, transformFlags, proofRenderingIntent);
    if (uint32_t(renderingIntent) >= 4 || uint32_t(proofRenderingIntent) >= 4)
        Fatal("CreateTransform: intent mismatch");
    if (!input)
        Fatal("Input profile cannot be nullptr!");
    if (input->deviceClass == Sig("link")) {
        SetupDeviceLink(*this, *input, output, proof);
        return;
    }
    if (!takeProfiles(*input, output))
        return;
    const cProfile::ptr_t lab = CreateD50LabProfile();
    uint32_t inputTag = 0;
    uint32_t outputTag = 0;
    chooseStageTags(*input, *output, proof, *lab, inputTag, outputTag);

    pixelTransform = &cXForm::ChainWorker;
    if (!BuildDeviceStages(*input, inputTag, *output, outputTag, proof)) {
        pixelTransform = nullptr;
        return;
    }
    BuildConversions(*input, *output, proof, *lab, flags & BlackPointCompensation);
    if (!separateSmeltedShapers(*input, *output)) {
        pixelTransform = nullptr;
        return;
    }
    if (flags & NoPrecalc) {
        // Black preservation is a sampled link by its nature: asked for, it
        // is built whether the rest of the transform is precalculated or
        // not (the stages alone would make pure black four-colour black).
        if (keepsBlack())
            precalculateLink(*input, *output, proof, *lab);
        return;
    }
    if ((shapersOnly() || labIntoShaper()) && !(proof && (flags & GamutCheck)))
        return;
    precalculateLink(*input, *output, proof, *lab);
}

bool cXForm::keepsBlack() const
{
    return inputSpace == Sig("CMYK") && outputSpace == Sig("CMYK") && (flags & (KeepPureBlack | KeepBlackInk));
}

bool cXForm::takeProfiles(const cProfile& input, const cProfile* output)
{
    if (input.deviceClass == Sig("nmcl")) {
        LogCritical("Named color not supported");
        return false;
    }
    if (!output)
        Fatal("Output profile cannot be null!");
    if (output->deviceClass == Sig("nmcl")) {
        LogCritical("Named color profiles are not supported as output");
        return false;
    }
    if (!takeChainEnds(input, *output))
        return false;
    inputPCS = PCSCodeOf(input);
    outputPCS = PCSCodeOf(*output);
    return true;
}

void cXForm::chooseStageTags(const cProfile& input, const cProfile& output, const cProfile*& proof,
    const cProfile& labProfile, uint32_t& inputTag, uint32_t& outputTag)
{
    inputTag = IntentTag(intent, DirectionInput);
    if (!ListsTag(input, inputTag))
        inputTag = (intent >= 1 && ListsTag(input, Sig("A2B0"))) ? Sig("A2B0") : 0;
    uint32_t outputCandidate = IntentTag(intent, DirectionOutput);
    if (proof)
        SetupProofing(*this, proof, outputCandidate, labProfile);
    if (flags & ForceMatrixInput)
        inputTag = 0;

    outputTag = 0;
    if (flags & ForceMatrixOutput)
        return;
    if (ListsTag(output, outputCandidate))
        outputTag = outputCandidate;
    else if (output.deviceClass == Sig("abst") && !ListsTag(output, Sig("B2A0")))
        outputTag = ListsTag(output, Sig("A2B0")) ? Sig("A2B0") : 0;
    else
        outputTag = ListsTag(output, Sig("B2A0")) ? Sig("B2A0") : 0;
}

// Transforms made of matrix-shaper stages alone stay exact: a sampled grid
// would miss the transfer curves' steep toes by several 8-bit units, and
// evaluating the shapers costs no more than the grid.
bool cXForm::shapersOnly() const
{
    return pixelTransform == &cXForm::SmeltedShaperWorker
        || (deviceToPCS == &cXForm::InputShaperStage && pcsToDevice == &cXForm::OutputShaperStage
            && !previewLUT.IsUsable() && !gamutLUT.IsUsable());
}

// So do those from Lab into a matrix-shaper output: a Lab picture spans the
// whole Lab cube, most of it outside the output's gamut, and a sampled
// grid clips inside its cells (33 a side put colours near sRGB's edge up to
// 1.8 CIEDE2000 from the exact ones, Little CMS's floating-point colours,
// which the stages give within 0.1).
bool cXForm::labIntoShaper() const
{
    return inputSpace == Sig("Lab ") && pcsToDevice == &cXForm::OutputShaperStage && !previewLUT.IsUsable()
        && !gamutLUT.IsUsable();
}

void cXForm::precalculateLink(const cProfile& input, const cProfile& output, const cProfile* proof,
    const cProfile& labProfile)
{
    cLUT scratch;
    if (keepsBlack())
        BuildBlackPreservingLink(scratch, input, output, labProfile, flags);
    // Without its black-preserving link a transform that is not to be
    // precalculated keeps running stage by stage.
    if (!scratch.IsUsable() && (flags & NoPrecalc))
        return;
    if (!scratch.IsUsable())
        Precalculate(scratch);
    if (proof && (flags & GamutCheck))
        ComputeGamutLUT(deviceGamutLUT, &input, *proof, intent, labProfile);
    if (!scratch.IsUsable()) {
        pixelTransform = nullptr;
        LogCritical("Cannot precalculate %d->%d channels transform!", cColorFormat(inputFormat).Colors(),
            cColorFormat(outputFormat).Colors());
        return;
    }
    if (inputSpace == Sig("RGB ") || inputSpace == Sig("CMY "))
        scratch.SetTetrahedral(true);
    deviceLinkLUT = std::move(scratch);
    if (intent != IntentAbsoluteColorimetric && !(flags & NoWhiteFix))
        FixWhite(proof);
    ChooseLinkWorker();
    // The link replaces the stages; their tables are no longer needed.
    inputLUT = cLUT();
    outputLUT = cLUT();
    previewLUT = cLUT();
    inputShaper = cShaperMatrix();
    outputShaper = cShaperMatrix();
    smeltedShaper = cShaperMatrix();
}

bool cXForm::BuildDeviceStages(const cProfile& input, uint32_t inputTag, const cProfile& output, uint32_t outputTag,
    const cProfile* proof)
{
    if (!inputTag && !outputTag && !proof && intent != IntentAbsoluteColorimetric && inputSpace == Sig("RGB ")
        && outputSpace == Sig("RGB ") && !(flags & BlackPointCompensation)) {
        pixelTransform = &cXForm::SmeltedShaperWorker;
        smeltedShaper = SmeltShaperMatrix(input, output);
        if (!smeltedShaper.IsUsable()) {
            LogCritical("Unable to smelt shaper-matrix, required tags missing");
            return false;
        }
        inputPCS = outputPCS = PCS_XYZ;
        return true;
    }

    if (inputTag) {
        deviceToPCS = &cXForm::InputLUTStage;
        const cLUT* lut = input.Tag<cLUT>(inputTag);
        if (!lut || !lut->IsUsable()) {
            LogCritical("Profile is unsuitable for input");
            return false;
        }
        // The table must read the colour space's channels and give the
        // connection space's three.
        if (lut->inputCount != ChannelsOfSpace(input.colorSpace) || lut->outputCount != 3) {
            LogCritical("Profile is unsuitable for input: its device-to-PCS table maps %d to %d channels, the "
                        "colour space has %d",
                lut->inputCount, lut->outputCount, ChannelsOfSpace(input.colorSpace));
            return false;
        }
        inputLUT = *lut;
    } else {
        deviceToPCS = &cXForm::InputShaperStage;
        inputShaper = BuildInputShaper(input);
        if (!inputShaper.IsUsable()) {
            LogCritical("Profile is unsuitable for input");
            return false;
        }
        inputPCS = PCS_XYZ;
    }

    if (outputTag) {
        pcsToDevice = &cXForm::OutputLUTStage;
        const cLUT* lut = output.Tag<cLUT>(outputTag);
        if (!lut || !lut->IsUsable()) {
            LogCritical("Profile is unsuitable for output");
            return false;
        }
        if (lut->inputCount != 3 || lut->outputCount != ChannelsOfSpace(output.colorSpace)) {
            LogCritical("Profile is unsuitable for output: its PCS-to-device table maps %d to %d channels, the "
                        "colour space has %d",
                lut->inputCount, lut->outputCount, ChannelsOfSpace(output.colorSpace));
            return false;
        }
        outputLUT = *lut;
    } else {
        pcsToDevice = &cXForm::OutputShaperStage;
        outputShaper = BuildOutputShaper(output);
        if (!outputShaper.IsUsable()) {
            LogCritical("Profile is unsuitable for output");
            return false;
        }
        outputPCS = PCS_XYZ;
    }
    return true;
}

// The smelted shaper joins the two profiles at XYZ without a conversion
// stage. Where one is set up after all (version 4 profiles compensate black
// for perceptual and saturation of their own accord, and a profile whose
// curves stop above zero has a black to compensate), the two shapers run
// apart with the stage between them, so that the compensation is not lost.
bool cXForm::separateSmeltedShapers(const cProfile& input, const cProfile& output)
{
    if (pixelTransform != &cXForm::SmeltedShaperWorker || !firstConversion.IsSet())
        return true;
    smeltedShaper = cShaperMatrix();
    pixelTransform = &cXForm::ChainWorker;
    deviceToPCS = &cXForm::InputShaperStage;
    pcsToDevice = &cXForm::OutputShaperStage;
    inputShaper = BuildInputShaper(input);
    outputShaper = BuildOutputShaper(output);
    if (!inputShaper.IsUsable() || !outputShaper.IsUsable()) {
        LogCritical(inputShaper.IsUsable() ? "Profile is unsuitable for output" : "Profile is unsuitable for input");
        return false;
    }
    return true;
}

namespace {

int precalcSampler(const uint16_t* in, uint16_t* out, void* cargo)
{
    static_cast<cInternalProcessing*>(cargo)->transform(in, out, 1);
    return 1;
}

} // namespace

void cXForm::Precalculate(cLUT& scratch)
{
    cLUT gamut;
    gamut.Swap(gamutLUT);
    const int nIn = ChannelsOfSpace(inputSpace), nOut = ChannelsOfSpace(outputSpace);
    scratch = cLUT(GridPointsFor(inputSpace, flags), nIn, nOut, false);
    const uint32_t savedIn = inputFormat, savedOut = outputFormat;
    inputFormat = PlainFormat16(nIn);
    outputFormat = PlainFormat16(nOut);
    if (scratch.IsUsable()) {
        cInternalProcessing processing(*this);
        cInternalProcessing* chain[1] = {&processing};
        if (!(flags & NoPrelinearization))
            PrelinearizeFromTransforms(scratch, chain, 1);
        if (!processing.IsRunnable() || !IsUsable()
            || !scratch.Sample(precalcSampler, &processing, scratch.flags & (cLUT::Curves1 | cLUT::Curves2)))
            scratch = cLUT();
    }
    inputFormat = savedIn;
    outputFormat = savedOut;
    gamut.Swap(gamutLUT);
}

void cXForm::FixWhite(const cProfile* proof)
{
    if (!deviceLinkLUT.IsUsable() || intent == IntentAbsoluteColorimetric)
        return;
    if (proof && proofIntent == IntentAbsoluteColorimetric)
        return;
    const uint16_t *inWhite = nullptr, *outWhite = nullptr;
    const int nIn = EndPointsBySpace(inputSpace, &inWhite, nullptr);
    const int nOut = EndPointsBySpace(outputSpace, &outWhite, nullptr);
    if (!nIn || !nOut)
        return;
    // A white that comes out far from white in a channel (more than 0xF000
    // off: a table that is none of the space's) is no misalignment to mend,
    // and stays as the stages give it, as Little CMS leaves it.
    uint16_t in[cLUT::MaxChannels] = {}, obtained[cLUT::MaxChannels] = {};
    std::memcpy(in, inWhite, size_t(nIn) * sizeof(uint16_t));
    deviceLinkLUT.Eval(in, obtained);
    for (int c = 0; c < nOut; ++c)
        if (std::abs(int(obtained[c]) - int(outWhite[c])) > 0xF000)
            return;
    deviceLinkLUT.PatchLUT(inWhite, outWhite, nOut, nIn);
}

void cXForm::ChooseLinkWorker()
{
    if ((flags & GamutCheck) && deviceGamutLUT.IsUsable()) {
        pixelTransform = &cXForm::GamutLinkWorker;
    } else if (deviceLinkLUT.IsGridOnly()) {
        if (deviceLinkLUT.interpolate == &sInterpParams::EvalTrilinear)
            pixelTransform = &cXForm::TrilinearLinkWorker;
        else if (deviceLinkLUT.interpolate == &sInterpParams::EvalTetrahedral)
            pixelTransform = &cXForm::TetrahedralLinkWorker;
        else
            pixelTransform = &cXForm::LinkWorker;
    } else {
        pixelTransform = &cXForm::LinkWorker;
    }
}

// --- Pixel routines ---------------------------------------------------------------------

namespace {

inline bool allSaturated(const uint16_t* v)
{
    return v[0] == 0xFFFF && v[1] == 0xFFFF && v[2] == 0xFFFF;
}

inline void copy4(const uint16_t* from, uint16_t* to)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    to[3] = from[3];
}

} // namespace

void cXForm::ChainWorker(const uint16_t* in, uint16_t* out) const
{
    uint16_t pcs[cLUT::MaxChannels] = {}, next[cLUT::MaxChannels] = {};
    (this->*deviceToPCS)(in, pcs);
    if (firstConversion.IsSet() && firstConversion.EndsInXYZ() && pcsToDevice == &cXForm::OutputShaperStage
        && !gamutLUT.IsUsable() && !previewLUT.IsUsable() && !secondConversion.IsSet()) {
        // Straight into a matrix-shaper output: the compensated XYZ goes on
        // with its negative values, as a floating-point pipeline keeps them.
        int32_t xyz[3];
        firstConversion.RunToFixedXYZ(pcs, xyz, next);
        if (allSaturated(next))
            copy4(outputWhite, out);
        else
            outputShaper.EvalFromFixedXYZ(xyz, out);
        return;
    }
    if (firstConversion.IsSet()) {
        firstConversion.Run(pcs, next);
        if (allSaturated(next)) {
            copy4(outputWhite, out);
            return;
        }
        std::memcpy(pcs, next, 3 * sizeof(uint16_t));
    }
    if (gamutLUT.IsUsable()) {
        uint16_t alarm[cLUT::MaxChannels] = {};
        gamutLUT.Eval(pcs, alarm);
        if (alarm[0]) {
            copy4(AlarmColor, out);
            return;
        }
    }
    if (previewLUT.IsUsable()) {
        previewLUT.Eval(pcs, next);
        std::memcpy(pcs, next, 3 * sizeof(uint16_t));
    }
    if (secondConversion.IsSet()) {
        secondConversion.Run(pcs, next);
        if (allSaturated(pcs)) {
            copy4(outputWhite, out);
            return;
        }
        std::memcpy(pcs, next, 3 * sizeof(uint16_t));
    }
    (this->*pcsToDevice)(pcs, out);
}

void cXForm::SmeltedShaperWorker(const uint16_t* in, uint16_t* out) const
{
    smeltedShaper.Eval(in, out);
}

void cXForm::GamutLinkWorker(const uint16_t* in, uint16_t* out) const
{
    uint16_t alarm[cLUT::MaxChannels] = {};
    deviceGamutLUT.Eval(in, alarm);
    if (alarm[0]) {
        copy4(AlarmColor, out);
        return;
    }
    deviceLinkLUT.Eval(in, out);
}

void cXForm::TrilinearLinkWorker(const uint16_t* in, uint16_t* out) const
{
    deviceLinkLUT.interpParams.EvalTrilinear(in, out, deviceLinkLUT.grid.data());
}

void cXForm::TetrahedralLinkWorker(const uint16_t* in, uint16_t* out) const
{
    deviceLinkLUT.interpParams.EvalTetrahedral(in, out, deviceLinkLUT.grid.data());
}

void cXForm::LinkWorker(const uint16_t* in, uint16_t* out) const
{
    deviceLinkLUT.Eval(in, out);
}

void cXForm::InputLUTStage(const uint16_t* in, uint16_t* out) const
{
    inputLUT.Eval(in, out);
}

void cXForm::InputShaperStage(const uint16_t* in, uint16_t* out) const
{
    inputShaper.Eval(in, out);
}

void cXForm::OutputLUTStage(const uint16_t* in, uint16_t* out) const
{
    outputLUT.Eval(in, out);
}

void cXForm::OutputShaperStage(const uint16_t* in, uint16_t* out) const
{
    outputShaper.Eval(in, out);
}

} // namespace Pelor::CMM
