#include "dataview/gpu/SelectionDI.h"

#include "datastorage/pyramids/DataPyramid.h"

namespace Pelor::GPU {

namespace SelectionDIDetail {
namespace {

constexpr uint32_t kShownChannelIds = 0x3FFFEu;

DataStorage::ChannelSet presentChannels(const DataStorage::DataPyramid* source)
{
    if (!source || source->isEmpty())
        return {};
    return source->level(0).presentChannels(DataStorage::ChannelSet(kShownChannelIds));
}

} // namespace
} // namespace SelectionDIDetail

SelectionDI::SelectionDI(FastViewport*, const DataStorage::DataPyramid* mask, const DPoint& offset)
    : source_(mask), channels_(SelectionDIDetail::presentChannels(mask)), offset_(offset)
{
}

SelectionDI::~SelectionDI() = default;

void SelectionDI::Invalidate(int)
{
    notReady_ = 1;
    outlineBounds_ = DRect();
}

void SelectionDI::SourceUpdated(int)
{
    notReady_ = 1;
    outlineBounds_ = DRect();
}

bool SelectionDI::Prepare(FastViewport*, DataStorage::Region&, const IRect&, bool, int&)
{
    // No outline has been traced: nothing to show.
    notReady_ = 1;
    return false;
}

bool SelectionDI::Intersects(const DataStorage::Region&) const
{
    return visible_ && !notReady_ && source_ && !source_->isEmpty();
}

void SelectionDI::Draw(FastViewport*, const DataStorage::Region&) {}

} // namespace Pelor::GPU
