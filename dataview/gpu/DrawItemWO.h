#pragma once

// The draw items that show a data source in a fast viewport: the virtual
// image (a pyramid through a texture grid with a render scheme) and the
// selection outline (a mask's marching ants). The viewport creates them when a
// source is connected, owns them, and calls these setters; the setters do not
// repaint, the viewport asks for the repaint.

#include "app/DGeometry.h"
#include "datastorage/core/ElementTypes.h"
#include "dataview/gpu/DrawItemGPU.h"

namespace Pelor::DataStorage {
class DataPyramid;
}

namespace Pelor::GPU {

class DrawItemWO : public DrawItemGPU {
public:
    virtual const DataStorage::DataPyramid* Source() const = 0;
    virtual DPoint Offset() const = 0;
    virtual void SetOffset(const DPoint& offset) = 0;
    // Render scheme 0 to 9; 0 is the base image, 8 the selection outline.
    virtual int Scheme() const = 0;
    virtual void SetScheme(int scheme) = 0;
    virtual float Opacity() const = 0;
    virtual void SetOpacity(float opacity) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual DataStorage::ChannelSet Channels() const = 0;
    virtual void SetChannels(DataStorage::ChannelSet channels) = 0;
    // True when the item's pictures do not depend on the monitor profile.
    virtual bool IsUnmanaged() const = 0;
    // Marks everything for a new upload (a new stamp: profile or channels
    // changed, or the source was rebuilt).
    virtual void Invalidate(int stamp) = 0;
    // The source announced a change with this transaction.
    virtual void SourceUpdated(int transaction) = 0;
};

// The channels of a source's finest level that a draw item shows: every
// colour, alpha, mask and extra channel (ids 1 to 17); none for a missing or
// empty source.
DataStorage::ChannelSet shownChannels(const DataStorage::DataPyramid* source);

} // namespace Pelor::GPU
