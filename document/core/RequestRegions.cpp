/*
 * Unites the regions of a request by copying the first non-empty one whole and then adding the
 * others rectangle by rectangle.
 */
#include "document/core/RequestRegions.h"

namespace Pelor::Document {

DataStorage::Region UniteRequestRegions(const DataStorage::ChannelRegions& request)
{
    using namespace DataStorage;
    Region result = request.region(ChannelId::Red);
    // Walks the ids as consecutive integers, so a group numbered outside this range would be left
    // out.
    for (int id = ChannelId::Alpha; id <= ChannelId::VMask; ++id) {
        const Region& part = request.region(id);
        if (part.isEmpty())
            continue;
        if (result.isEmpty()) {
            result = part; // its list, bounds and mark as they stand
            continue;
        }
        for (const IRect& r : part.rects())
            result.addRect(r);
    }
    return result;
}

} // namespace Pelor::Document
