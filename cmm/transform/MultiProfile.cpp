// Transforms through a list of profiles: two profiles are an ordinary
// transform; three or more are converted hop by hop through the connection
// spaces and sampled into one device link.

#include "cmm/core/Log.h"
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/FastPaths.h"
#include "cmm/pixel/Processing.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/transform/XFormInternal.h"

#include <memory>
#include <vector>

namespace Pelor::CMM {

namespace {

bool isDeviceClassForPairs(uint32_t c)
{
    return c == Sig("mntr") || c == Sig("prtr") || c == Sig("scnr") || c == Sig("spac");
}

int chainSampler(const uint16_t* in, uint16_t* out, void* cargo)
{
    const auto& chain = *static_cast<const std::vector<cInternalProcessing*>*>(cargo);
    chain[0]->transform(in, out, 1);
    for (size_t k = 1; k < chain.size(); ++k)
        chain[k]->transform(out, out, 1);
    return 1;
}

// The hops of a chain of profiles: from each but the last (a device link
// from its input space) to its connection space, and from there into the
// next profile.
std::vector<std::unique_ptr<cXForm>> chainHops(const std::vector<cProfile::ptr_t>& profiles, const cProfile& xyz,
    const cProfile& lab, int32_t renderingIntent, int32_t hopFlags)
{
    auto connection = [&](const cProfile& p) -> const cProfile& { return p.pcs == Sig("Lab ") ? lab : xyz; };
    auto formatOf = [](uint32_t space) { return PlainFormat16(ChannelsOfSpace(space)); };
    std::vector<std::unique_ptr<cXForm>> hops;
    for (size_t i = 0; i + 1 < profiles.size(); ++i) {
        const cProfile& p = *profiles[i];
        // An abstract profile changes colours within the connection space,
        // once: inside the chain its table runs in the hop out of it, and
        // the hop into it only brings the colours into its space (its table
        // would otherwise run twice, once each way).
        const bool abstractInside = profiles[i + 1]->deviceClass == Sig("abst") && i + 2 < profiles.size();
        const cProfile& next =
            abstractInside ? (profiles[i + 1]->colorSpace == Sig("Lab ") ? lab : xyz) : *profiles[i + 1];
        auto out = std::make_unique<cXForm>();
        if (p.deviceClass == Sig("link"))
            out->CreateTransform(&p, formatOf(p.colorSpace), nullptr, formatOf(p.pcs), renderingIntent, hopFlags,
                nullptr, IntentAbsoluteColorimetric);
        else
            out->CreateTransform(&p, formatOf(p.colorSpace), &connection(p), formatOf(p.pcs), renderingIntent,
                hopFlags, nullptr, IntentAbsoluteColorimetric);
        auto in = std::make_unique<cXForm>();
        in->CreateTransform(&connection(p), formatOf(p.pcs), &next, formatOf(next.colorSpace), renderingIntent,
            hopFlags, nullptr, IntentAbsoluteColorimetric);
        hops.push_back(std::move(out));
        hops.push_back(std::move(in));
    }
    return hops;
}

// The hops as processings run one after the other; false when a hop is not
// usable or its processing cannot run.
bool chainProcessings(const std::vector<std::unique_ptr<cXForm>>& hops,
    std::vector<std::unique_ptr<cInternalProcessing>>& processings, std::vector<cInternalProcessing*>& chain)
{
    for (const auto& hop : hops) {
        if (!hop->IsUsable())
            return false;
        processings.push_back(std::make_unique<cInternalProcessing>(*hop));
        if (!processings.back()->IsRunnable())
            return false;
        chain.push_back(processings.back().get());
    }
    return true;
}

} // namespace

void cXForm::CreateMultiprofileTransform(const std::vector<cProfile::ptr_t>& profiles, uint32_t inFormat,
    uint32_t outFormat, int32_t renderingIntent, int32_t transformFlags)
{
    createMultiprofile(profiles, inFormat, outFormat, renderingIntent, transformFlags);
    fastPath = Detail::MakeFastPath(*this);
}

void cXForm::createMultiprofile(const std::vector<cProfile::ptr_t>& profiles, uint32_t inFormat,
    uint32_t outFormat, int32_t renderingIntent, int32_t transformFlags)
{
    initialise(inFormat, outFormat, renderingIntent, transformFlags, IntentAbsoluteColorimetric);
    if (uint32_t(renderingIntent) >= 4)
        Fatal("CreateTransform: intent mismatch");
    for (const cProfile::ptr_t& p : profiles)
        if (!p)
            Fatal("Input profile cannot be nullptr!");
    if (profiles.size() < 2)
        return;
    if (profiles.size() == 2) {
        if (!isDeviceClassForPairs(profiles[0]->deviceClass) || !isDeviceClassForPairs(profiles[1]->deviceClass))
            return;
        cXForm scratch;
        scratch.CreateTransform(profiles[0].get(), inFormat, profiles[1].get(), outFormat, renderingIntent,
            transformFlags, nullptr, IntentAbsoluteColorimetric);
        Swap(scratch);
        return;
    }

    if (!takeChainEnds(*profiles.front(), *profiles.back()))
        return;
    const cProfile::ptr_t xyz = CreateXYZProfile();
    const cProfile::ptr_t lab = CreateD50LabProfile();
    const std::vector<std::unique_ptr<cXForm>> hops =
        chainHops(profiles, *xyz, *lab, renderingIntent, transformFlags | NoPrecalc);
    std::vector<std::unique_ptr<cInternalProcessing>> processings;
    std::vector<cInternalProcessing*> chain;
    if (!chainProcessings(hops, processings, chain))
        return;

    cLUT table(GridPointsFor(inputSpace, transformFlags), ChannelsOfSpace(inputSpace), ChannelsOfSpace(outputSpace),
        false);
    if (!table.IsUsable())
        return;
    if (!(transformFlags & NoPrelinearization))
        PrelinearizeFromTransforms(table, chain.data(), int(chain.size()));
    if (!table.Sample(chainSampler, &chain, table.flags & (cLUT::Curves1 | cLUT::Curves2)))
        return;
    if (inputSpace == Sig("RGB ") || inputSpace == Sig("CMY "))
        table.SetTetrahedral(true);
    deviceLinkLUT = std::move(table);
    if (renderingIntent != IntentAbsoluteColorimetric && !(transformFlags & NoWhiteFix))
        FixWhite(nullptr);
    ChooseLinkWorker();
}

bool cXForm::takeChainEnds(const cProfile& first, const cProfile& last)
{
    const int inModel = cColorFormat(inputFormat).ColorModel();
    if (inModel != 0 && inModel != ColorModelFromSpace(first.colorSpace)) {
        LogCritical("Input profile is operating on wrong colorspace");
        return false;
    }
    const int outModel = cColorFormat(outputFormat).ColorModel();
    if (outModel != 0 && outModel != ColorModelFromSpace(last.colorSpace)) {
        LogCritical("Output profile is operating on wrong colorspace");
        return false;
    }
    inputSpace = first.colorSpace;
    outputSpace = last.colorSpace;
    const uint16_t* white = nullptr;
    const int whiteCount = EndPointsBySpace(outputSpace, &white, nullptr);
    for (int i = 0; i < whiteCount && i < 4; ++i)
        outputWhite[i] = white[i];
    inputIsV4 = first.IsVersion4();
    outputIsV4 = last.IsVersion4();
    return true;
}

} // namespace Pelor::CMM
