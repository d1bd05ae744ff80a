/*
 * Holds the region, channel and settings helpers that the kinds' Apply and loading code share.
 * Channel sets are bit masks in which bit n stands for channel id n, and both channel walks skip
 * ids that either plane lacks.
 */
#include "document/adjustments/AdjustmentSupport.h"

#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/processing/TileDrivers.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document::AdjustmentDetail {

using namespace DataStorage;

Region requestArea(const ChannelRegions& request)
{
    // Overlapping regions merge, so an area requested by several channels is covered once.
    Region area = request.region(1);
    for (int id = ChannelRegions::kFirstSingle; id <= ChannelRegions::kLastSingle; ++id)
        area.unite(request.region(id));
    return area;
}

void runOnChannels(BaseDataProcessing* op, const PixelPlane& src, PixelPlane& dst, uint32_t ids, const Region& region,
                   ProgressData* progress)
{
    const int n = bitCount(ids);
    if (n == 0 || region.isEmpty())
        return;
    for (int id = 1; id < 32; ++id) {
        if (!(ids & (1u << id)))
            continue;
        // The stage is opened before the presence test, so a skipped channel still uses up its
        // share: for ids 0x1c each of the three takes 1/3.
        if (progress && !progress->simpleMode())
            progress->nextStage(1.0 / n);
        if (!src.hasChannel(id) || !dst.hasChannel(id))
            continue;
        ProcessingTarget target;
        target.channel = dst.channelForWrite(id);
        target.region = region;
        ProcessingSource source;
        source.channel = src.channel(id);
        runDataProcessing1(op, target, source, progress);
        // Channels finished before the cancel keep their new samples.
        if (progress && progress->isCanceled())
            return;
    }
}

void copyUnchanged(const PixelPlane& src, PixelPlane& dst, uint32_t ids, const ChannelRegions& request)
{
    if (&src == &dst)
        return;
    for (int id = 1; id < 32; ++id) {
        if (!(ids & (1u << id)) || !src.hasChannel(id) || !dst.hasChannel(id))
            continue;
        // Each channel has its own region here, unlike runOnChannels, which uses one for all.
        const Region& region = request.region(id);
        if (!region.isEmpty())
            copyRegion(dst, region, *src.channel(id), id, IPoint());
    }
}

double readClamped(const SettingsGroupRO& group, const QString& key, double def, double lo, double hi)
{
    bool ok = false;
    const double v = group.value(key, def).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return def;
    return std::clamp(v, lo, hi);
}

int readClampedInt(const SettingsGroupRO& group, const QString& key, int def, int lo, int hi)
{
    bool ok = false;
    const double v = group.value(key, def).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return def;
    // Clamping comes before the conversion, since an out-of-range double has no defined int value.
    // With limits -100 to 100, 12.9 gives 12 and 1e12 gives 100.
    return int(std::clamp(std::trunc(v), double(lo), double(hi)));
}

} // namespace Pelor::Document::AdjustmentDetail
