// The alpha step of every blend function: the destination alpha becomes the
// union of the backdrop alpha and the opacity-weighted source alpha, whatever
// the blend mode. Runs only when the request names Alpha (13); a destination
// without alpha, or alpha types the union cannot take, leave it untouched.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/processing/AlphaBlend.h"
#include "datastorage/processing/TileDrivers.h"
#include "document/combiner/BlendFunction.h"
#include "document/combiner/SeparableBlend.h"
#include "document/core/Log.h"

namespace Pelor::Document {

namespace Detail {

AlphaStep alphaStep(DataStorage::PixelPlane& out, const DataStorage::ChannelSet* channels,
                    const DataStorage::DataChannel& backdropAlpha, const DataStorage::ProcessingSource* sourceAlpha,
                    float opacity)
{
    using namespace DataStorage;
    if (!channels || !channels->contains(ChannelId::Alpha))
        return {};
    if (!sourceAlpha || !sourceAlpha->channel) {
        qCCritical(logCategory, "blend without a source alpha");
        return {};
    }
    DataChannel* alpha = out.channelForWrite(ChannelId::Alpha);
    if (!alpha) {
        qCCritical(logCategory, "blend into a plane without alpha");
        return {};
    }
    BaseDataProcessing::ptr_t op = createDataProcessing_alpha_blend(
        alpha->elementType(), backdropAlpha.elementType(), sourceAlpha->channel->elementType());
    if (!op)
        return {};
    op->setOpacity(opacity);
    return {op, alpha};
}

} // namespace Detail

void BlendAlphaChannel(DataStorage::PixelPlane& out, const DataStorage::Region& region,
                       const DataStorage::ChannelSet* channels, const DataStorage::DataChannel& backdropAlpha,
                       const DataStorage::ProcessingSource* sourceAlpha, float opacity)
{
    using namespace DataStorage;
    const Detail::AlphaStep step = Detail::alphaStep(out, channels, backdropAlpha, sourceAlpha, opacity);
    if (!step.op)
        return;
    ProcessingTarget target{step.channel, region};
    runDataProcessing2(step.op.get(), target, ProcessingSource{&backdropAlpha, IPoint()}, *sourceAlpha, nullptr);
}

} // namespace Pelor::Document
