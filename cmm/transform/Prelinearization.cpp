// Prelinearization curves placed in front of a precalculated grid, and the
// soft-proof table (Lab to the proof device and back, sampled on a grid).

#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/transform/XFormInternal.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace Pelor::CMM {

namespace {

bool mostlyLinear(const cToneCurve& c)
{
    const size_t n = c.table.size();
    for (size_t k = 5; k < n; ++k) {
        const uint16_t ramp = uint16_t(int32_t(float(k) * 65535.0f / float(n - 1) + 0.5f));
        if (std::abs(int32_t(c.table[k]) - int32_t(ramp)) > 768)
            return false;
    }
    return true;
}

bool usableAsPrelinearization(const cToneCurve& c)
{
    return c.table.size() >= 6 && !mostlyLinear(c) && IsMonotonic(c) && HasProperEndpoints(c);
}

struct SoftProofCargo {
    cInternalProcessing* toProof;
    cInternalProcessing* back;
};

int softProofSampler(const uint16_t* in, uint16_t* out, void* cargo)
{
    auto* c = static_cast<SoftProofCargo*>(cargo);
    uint16_t device[cLUT::MaxChannels] = {};
    c->toProof->transform(in, device, 1);
    c->back->transform(device, out, 1);
    return 1;
}

} // namespace

void BuildLabPrelinearization(cToneCurve out[3])
{
    cToneCurve L;
    L.table.resize(257);
    for (int k = 0; k < 256; ++k)
        L.table[size_t(k)] = uint16_t(k * 257);
    L.table[256] = 0xFFFF;
    out[0] = L;
    const float g = 1.0f;
    BuildParametricCurve(out[1], 257, 1, &g);
    out[2] = out[1];
}

void PrelinearizeFromTransforms(cLUT& target, cInternalProcessing* const* chain, int length)
{
    if (length < 1)
        return;
    const cXForm* first = chain[0]->Transform();
    const cXForm* last = chain[length - 1]->Transform();
    if (!first || !last)
        return;
    if (first->inputSpace == Sig("Lab ") && last->outputSpace != Sig("Lab ")) {
        cToneCurve curves[3];
        BuildLabPrelinearization(curves);
        target.SetCurves(1, curves);
        return;
    }
    const bool grayOrRGBIn = first->inputSpace == Sig("GRAY") || first->inputSpace == Sig("RGB ");
    const bool grayOrRGBOut = last->outputSpace == Sig("RGB ") || last->outputSpace == Sig("GRAY");
    if (!grayOrRGBIn || !grayOrRGBOut)
        return;
    const int m = target.inputCount;
    if (m < 1 || m > cLUT::MaxChannels || ChannelsOfSpace(last->outputSpace) < m)
        return;
    for (int k = 0; k < length; ++k)
        if (!chain[k]->IsRunnable() || !chain[k]->Transform() || !chain[k]->Transform()->IsUsable())
            return;

    std::vector<cToneCurve> curves(static_cast<size_t>(m));
    for (auto& c : curves)
        c.table.resize(4096);
    for (int i = 0; i < 4096; ++i) {
        const uint16_t v = uint16_t(int32_t(float(i) * 65535.0f / 4095.0f + 0.5f));
        uint16_t pixel[cLUT::MaxChannels], scratch[cLUT::MaxChannels] = {};
        for (int t = 0; t < m; ++t)
            pixel[t] = v;
        chain[0]->transform(pixel, scratch, 1);
        for (int k = 1; k < length; ++k)
            chain[k]->transform(scratch, scratch, 1);
        for (int t = 0; t < m; ++t)
            curves[size_t(t)].table[size_t(i)] = scratch[t];
    }
    for (const cToneCurve& c : curves)
        if (!usableAsPrelinearization(c))
            return;
    for (cToneCurve& c : curves)
        LimitStartSlope(c);
    target.SetCurves(1, curves.data());
}

void BuildSoftProofLUT(cLUT& target, const cProfile& proof, int32_t intent, const cProfile& lab)
{
    cXForm toProof, back;
    toProof.CreateTransform(&lab, Lab16, &proof, PlainFormat16(4),
        intent == IntentAbsoluteColorimetric ? IntentRelativeColorimetric : intent, NoPrecalc, nullptr, 3);
    back.CreateTransform(&proof, PlainFormat16(4), &lab, Lab16, IntentRelativeColorimetric, NoPrecalc, nullptr, 3);
    if (!toProof.IsUsable() || !back.IsUsable()) {
        target = cLUT();
        return;
    }
    target = cLUT(33, 3, 3, false);
    cToneCurve curves[3];
    BuildLabPrelinearization(curves);
    target.SetCurves(1, curves);
    cInternalProcessing p1(toProof), p2(back);
    if (!p1.IsRunnable() || !p2.IsRunnable()) {
        target = cLUT();
        return;
    }
    SoftProofCargo cargo{&p1, &p2};
    target.Sample(softProofSampler, &cargo, target.flags & (cLUT::Curves1 | cLUT::Curves2));
}

} // namespace Pelor::CMM
