#include "dataview/gpu/VirtualImage.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/DataViewLog.h"

#include <cmath>

namespace Pelor::GPU {

namespace VirtualImageDetail {
namespace {

// Channel ids 1 to 17: every colour, alpha, mask and extra channel.
constexpr uint32_t kShownChannelIds = 0x3FFFEu;

DataStorage::ChannelSet presentChannels(const DataStorage::DataPyramid* source)
{
    if (!source || source->isEmpty())
        return {};
    return source->level(0).presentChannels(DataStorage::ChannelSet(kShownChannelIds));
}

} // namespace
} // namespace VirtualImageDetail

VirtualImage::VirtualImage(FastViewport*, const DataStorage::DataPyramid* source, const DPoint& offset, int scheme,
                           float opacity)
    : source_(source), channels_(VirtualImageDetail::presentChannels(source)), offset_(offset), scheme_(scheme),
      opacity_(opacity)
{
    applyBaseImageRule();
}

VirtualImage::~VirtualImage() = default;

void VirtualImage::applyBaseImageRule()
{
    if (scheme_ == 0 && (std::fabs(offset_.x) > 1e-6 || std::fabs(offset_.y) > 1e-6)) {
        qCCritical(dataViewLog, "At base image, offset not allowed\n");
        offset_ = DPoint(0, 0);
    }
}

void VirtualImage::SetOffset(const DPoint& offset)
{
    offset_ = offset;
    applyBaseImageRule();
}

void VirtualImage::SetScheme(int scheme)
{
    scheme_ = scheme;
    applyBaseImageRule();
}

void VirtualImage::Invalidate(int stamp)
{
    lastStamp_ = stamp;
}

void VirtualImage::SourceUpdated(int transaction)
{
    lastTransaction_ = transaction;
}

bool VirtualImage::Prepare(FastViewport*, DataStorage::Region&, const IRect&, bool, int&)
{
    // Without a texture grid there is nothing to upload or draw.
    paintedBounds_ = IRect();
    return false;
}

bool VirtualImage::Intersects(const DataStorage::Region& region) const
{
    return visible_ && region.intersects(paintedBounds_);
}

void VirtualImage::Draw(FastViewport*, const DataStorage::Region&) {}

} // namespace Pelor::GPU
