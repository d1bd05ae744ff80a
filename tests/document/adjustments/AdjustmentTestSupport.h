#pragma once

// Planes for the adjustment tests: filled from and read into plain vectors,
// and requests over a rectangle.

#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"

#include <cstdint>
#include <vector>

namespace Pelor::Document::Test {

template <class T>
constexpr int typeCode()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return DataStorage::ElementType::UInt8;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return DataStorage::ElementType::UInt16;
    else
        return DataStorage::ElementType::Float;
}

// A plane of the channel set, every channel of T, w x h.
template <class T>
DataStorage::PixelPlane makePlane(uint32_t ids, int w, int h)
{
    return DataStorage::PixelPlane(DataStorage::ChannelSet(ids), typeCode<T>(), ISize(w, h));
}

template <class T>
void setChannel(DataStorage::PixelPlane& plane, int id, const std::vector<T>& values)
{
    DataStorage::setData(*plane.channelForWrite(id), plane.rect(), values.data(), unsigned(plane.width() * sizeof(T)),
                         DataStorage::CopyThreads::Caller);
}

template <class T>
std::vector<T> channelValues(const DataStorage::PixelPlane& plane, int id)
{
    std::vector<T> out(size_t(plane.width()) * size_t(plane.height()));
    DataStorage::getData(*plane.channel(id), plane.rect(), out.data(), unsigned(plane.width() * sizeof(T)),
                         DataStorage::CopyThreads::Caller);
    return out;
}

// Every channel of the set over the rectangle.
inline DataStorage::ChannelRegions requestOver(uint32_t ids, const IRect& rect)
{
    return DataStorage::ChannelRegions(DataStorage::ChannelSet(ids), DataStorage::Region(rect));
}

} // namespace Pelor::Document::Test
