// The layer record's defaults.

#include "fileformat/psd/PsdLayerRecord.h"

namespace Pelor::Document::FileFormat {

// Creates a node for each tree that Trees() lists, so one left out there gets none, and answers
// channel queries from the entries.
PsdLayerRecord::PsdLayerRecord() : channelRanges(4)
{
    for (ContainerNode::ptr* tree : Trees())
        *tree = ContainerNode::Create();
}

std::vector<ContainerNode::ptr*> PsdLayerRecord::Trees()
{
    // These point into this record, so a copy needs its own call.
    return {&textTree,    &solidColorTree,  &gradientFillTree, &vectorStrokeTree, &oldEffectsTree,      &effectsTree,
            &multiEffectsTree, &lfxsTree, &placedLayerTree,  &smartObjectTree,  &smartObjectSoLETree};
}

bool PsdLayerRecord::HasChannel(int32_t sourceChannel) const
{
    for (const PsdChannelEntry& entry : channels)
        if (entry.sourceChannel == sourceChannel)
            return true;
    return false;
}

bool PsdLayerRecord::HoldsPixels() const
{
    if (bounds.isEmpty())
        return false;
    // Length 2 is the compression code alone; entries from AddPixelChannels start at 0 and do not
    // count until their length is set.
    for (const PsdChannelEntry& entry : channels)
        if (entry.sourceChannel != kPsdMaskId && entry.sourceChannel != kPsdRealMaskId && entry.dataLength > 2)
            return true;
    return false;
}

} // namespace Pelor::Document::FileFormat
