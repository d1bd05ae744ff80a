// Plane rectangle -> RGBA buffer -> filter -> new plane.

#include "filter/styles/outline/PlanePreview.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

#include <algorithm>
#include <vector>

namespace Outline {

// The source is last read before the destination is replaced, and the replacement comes after the
// filter has succeeded.
bool filterPlaneRect(const Pelor::DataStorage::PixelPlane& source, Pelor::DataStorage::PixelPlane& destination,
                     const Pelor::IRect& rect, const std::function<bool(uint8_t* buffer)>& filter)
{
    using namespace Pelor::DataStorage;
    // A rectangle with negative extent counts as empty; the filter is still called, with a buffer
    // of no bytes.
    const int width = std::max(0, rect.width()), height = std::max(0, rect.height());
    const unsigned stride = unsigned(width) * 4u;
    std::vector<uint8_t> buffer(size_t(stride) * size_t(height), 0);
    getData(source, rect, buffer.data(), stride, rgba8Format);
    if (!filter(buffer.data()))
        return false;
    // The result takes its format and profile from the source, not from the old destination.
    PixelPlane result(source.pixelFormat(kPlaneChannels), Pelor::ISize(width, height), source.profile());
    setData(result, Pelor::IRect(0, 0, width, height), buffer.data(), stride, rgba8Format);
    destination = std::move(result);
    return true;
}

} // namespace Outline
