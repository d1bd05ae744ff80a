// CMYK-to-CMYK links that keep the black channel on a K-to-K tone curve:
// pure black only (KeepPureBlack), or every colour with C, M, Y recomputed to
// reproduce it within the output's ink limit (KeepBlackInk).

#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/transform/XFormInternal.h"

#include <algorithm>

namespace Pelor::CMM {

namespace {

constexpr uint32_t CMYK16 = MakeColorFormat(Model_CMYK, 2, 4);

// State shared by the three samplers. The processing pointers are borrowed from locals of
// BuildBlackPreservingLink and hold only while it runs. kParams must be built for the size of
// kCurve's table, and inkLimit is filled by the first sampling pass for use by the second.
struct sBlackPreservingCargo {
    cInternalProcessing* colorimetric = nullptr;
    cInternalProcessing* inputToLab = nullptr;
    cToneCurve kCurve;
    sCurveParams kParams;
    cLUT reverse;
    cInternalProcessing* roundTrip = nullptr;
    int32_t inkLimit = 0;
};

// Reads each grid node as output CMYK, sends it through the output profile and back, and keeps the
// largest ink sum met. The sum needs 32 bits: three full inks already make 196605, or 300 %.
// Nothing is written to out, as this pass only measures.
int estimateInkLimit(const uint16_t* in, uint16_t* out, void* cargo)
{
    auto* c = static_cast<sBlackPreservingCargo*>(cargo);
    uint16_t cmyk[cLUT::MaxChannels] = {};
    c->roundTrip->transform(in, cmyk, 1);
    const int32_t sum = int32_t(cmyk[0]) + cmyk[1] + cmyk[2] + cmyk[3];
    c->inkLimit = std::max(c->inkLimit, sum);
    (void)out;
    return 1;
}

int keepPureBlackSampler(const uint16_t* in, uint16_t* out, void* cargo)
{
    auto* c = static_cast<sBlackPreservingCargo*>(cargo);
    // The test is exact, so only nodes on the K axis take the curve; a node with the least trace
    // of C, M or Y is converted colorimetrically.
    if (in[0] == 0 && in[1] == 0 && in[2] == 0) {
        out[0] = out[1] = out[2] = 0;
        out[3] = LinearInterp16(c->kParams, in[3], c->kCurve.table.data());
        return 1;
    }
    c->colorimetric->transform(in, out, 1);
    return 1;
}

// Fixes K by the curve first, then looks for the C, M and Y that give the input's Lab together
// with that K.
int keepBlackInkSampler(const uint16_t* in, uint16_t* out, void* cargo)
{
    auto* c = static_cast<sBlackPreservingCargo*>(cargo);
    const uint16_t k = LinearInterp16(c->kParams, in[3], c->kCurve.table.data());
    if (in[0] == 0 && in[1] == 0 && in[2] == 0) {
        out[0] = out[1] = out[2] = 0;
        out[3] = k;
        return 1;
    }
    c->colorimetric->transform(in, out, 1);
    // The colorimetric result already has the wanted K, so its C, M and Y match the colour without
    // a search.
    if (out[3] == k)
        return 1;
    uint16_t lab[cLUT::MaxChannels] = {};
    c->inputToLab->transform(in, lab, 1);
    const uint16_t target[4] = {lab[0], lab[1], lab[2], k};
    // The colorimetric inks are handed to the reverse search as its starting point. Only C, M and
    // Y are taken from the result; K comes from the curve whatever the search returns.
    uint16_t found[4] = {out[0], out[1], out[2], out[3]};
    c->reverse.EvalReverse(target, found, found);
    out[0] = found[0];
    out[1] = found[1];
    out[2] = found[2];
    out[3] = k;
    const float cmy = float(out[0]) + float(out[1]) + float(out[2]);
    const float total = cmy + float(out[3]);
    // Takes the excess out of C, M and Y alone. With a limit of 196605, C = M = Y = 50000 and K =
    // 60000, the excess is 13395 and the ratio 0.9107, giving about 45535 each and a total at the
    // limit. If K alone exceeds the limit, the ratio is held at 0 and K still stays.
    if (total > float(c->inkLimit)) {
        const float ratio = std::max(0.0f, 1.0f - (total - float(c->inkLimit)) / cmy);
        for (int i = 0; i < 3; ++i)
            out[i] = uint16_t(float(out[i]) * ratio + 0.5f);
    }
    return 1;
}

// A CMYK profile's curve from K to inverted lightness: the lightness its
// table for the intent gives pure K, with no black compensated, so that pure
// K of one profile meets the K of the other that prints as dark (a version 4
// profile compensated and a version 2 one not put 100 % K at 97.7 %).
bool kRampCurve(cToneCurve& out, const cProfile& profile, int entries, int32_t intent, int32_t flags,
    const cProfile& lab)
{
    cXForm xform;
    // Clearing the compensation flag is not enough: BuildConversions turns compensation on by
    // itself for version 4 profiles unless NoAutomaticCompensation is set.
    xform.CreateTransform(&profile, CMYK16, &lab, Lab16, intent,
        (flags & ~BlackPointCompensation) | NoPrecalc | NoAutomaticCompensation, nullptr, 3);
    if (!xform.IsUsable())
        return false;
    cInternalProcessing processing(xform);
    if (!processing.IsRunnable())
        return false;
    out = cToneCurve();
    out.table.resize(size_t(entries));
    for (int i = 0; i < entries; ++i) {
        // With 256 entries, step 128 is K 32896. The division needs at least two entries.
        const uint16_t cmyk[4] = {0, 0, 0, uint16_t(int32_t(float(i) * 65535.0f / float(entries - 1) + 0.5f))};
        uint16_t result[cLUT::MaxChannels] = {};
        processing.transform(cmyk, result, 1);
        // Inverted lightness rises with K, which gives both profiles' curves the same direction
        // for joining.
        out.table[size_t(i)] = uint16_t(0xFFFF - result[0]);
    }
    return true;
}

} // namespace

static bool buildKToneCurve(const cXForm& x, cToneCurve& curve, const cProfile& input, const cProfile& output,
    const cProfile& lab, int entries)
{
    curve = cToneCurve();
    if (input.colorSpace != Sig("CMYK") || output.colorSpace != Sig("CMYK"))
        return false;
    cToneCurve a, b;
    if (!kRampCurve(a, input, entries, x.intent, x.flags, lab) || !kRampCurve(b, output, entries, x.intent, x.flags, lab))
        return false;
    curve = JoinCurves(a, b);
    // A curve that reverses would print some darker K values lighter, so it is discarded and no
    // link is built.
    if (!IsMonotonic(curve)) {
        curve = cToneCurve();
        return false;
    }
    return true;
}

// Samples a CMYK grid twice: once to measure the output's ink limit, once to fill in the link. The
// target is emptied first and assigned only at the end, so every early return leaves it an empty
// table.
void cXForm::BuildBlackPreservingLink(cLUT& target, const cProfile& input, const cProfile& output,
    const cProfile& lab, int32_t linkFlags)
{
    target = cLUT();
    // The output profile's device-to-PCS table, not its PCS-to-device one: the sampler searches it
    // backwards with K held.
    const cLUT* reverse = output.Tag<cLUT>(IntentTag(intent, DirectionInput));
    if (!reverse || !reverse->IsUsable())
        return;
    sBlackPreservingCargo cargo;
    cargo.reverse = *reverse;
    if (!buildKToneCurve(*this, cargo.kCurve, input, output, lab, 256) || cargo.kCurve.table.empty())
        return;
    cargo.kParams = sCurveParams(int32_t(cargo.kCurve.table.size()));

    // The colorimetric link and the Lab target get the same compensation setting, so the search
    // aims at the colour the colorimetric result was made for.
    const int32_t local = NoPrecalc | (linkFlags & BlackPointCompensation);
    cXForm colorimetric, toLab, roundTrip;
    colorimetric.CreateTransform(&input, CMYK16, &output, CMYK16, intent, local, nullptr, 3);
    toLab.CreateTransform(&input, CMYK16, &lab, Lab16, intent, local, nullptr, 3);
    roundTrip.CreateTransform(&output, CMYK16, &output, CMYK16, intent, NoPrecalc, nullptr, 3);
    if (!colorimetric.IsUsable() || !toLab.IsUsable() || !roundTrip.IsUsable())
        return;
    cInternalProcessing pColorimetric(colorimetric), pToLab(toLab), pRoundTrip(roundTrip);
    cargo.colorimetric = &pColorimetric;
    cargo.inputToLab = &pToLab;
    cargo.roundTrip = &pRoundTrip;

    cLUT link(GridPointsFor(Sig("CMYK"), linkFlags), 4, 4, false);
    // The ink limit must be measured before the link is filled. Left at 0, it would make any inked
    // total count as excess and wipe out C, M and Y.
    if (!link.IsUsable() || !link.Sample(estimateInkLimit, &cargo, 0))
        return;
    // KeepPureBlack wins if both flags are set.
    const bool ok = (linkFlags & KeepPureBlack) ? link.Sample(keepPureBlackSampler, &cargo, 0)
                                                 : link.Sample(keepBlackInkSampler, &cargo, 0);
    if (ok)
        target = std::move(link);
}

} // namespace Pelor::CMM
