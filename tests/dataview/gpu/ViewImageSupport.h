#pragma once

// What the benchmarks and the end-to-end test read of a fast viewport's base
// image: its virtual image item, the cells still waiting for upload and
// whether a changed rectangle has been uploaded and drawn.

#include "app/Geometry.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/TextureGrid.h"
#include "dataview/gpu/VirtualImage.h"

namespace Pelor::GPU::Test {

// The viewport's image item of the source, or null.
inline VirtualImage* imageItem(const FastViewport& viewport, const DataStorage::DataPyramid* source)
{
    return dynamic_cast<VirtualImage*>(viewport.SourceItem(source));
}

// Cells of the item's grid still to upload (0 without an item).
inline int pendingCells(const FastViewport& viewport, const DataStorage::DataPyramid* source)
{
    const VirtualImage* item = imageItem(viewport, source);
    return item ? item->Grid().pending() : 0;
}

// Whether every cell of the grid's range that a level-0 rectangle touches is
// uploaded and was drawn since it last changed.
inline bool gridShows(const cTextureGrid& grid, const IRect& imageRect)
{
    if (grid.level() < 0)
        return false;
    const IRect cells = cTextureGrid::cellsOfChange(imageRect, grid.level());
    const IRect range = grid.cells();
    constexpr int both = cTextureGrid::Uploaded | cTextureGrid::Drawn;
    for (int r = cells.top; r < cells.bottom; ++r)
        for (int c = cells.left; c < cells.right; ++c) {
            if (c < range.left || c >= range.right || r < range.top || r >= range.bottom)
                continue;
            if ((grid.node(c - range.left, r - range.top).flags & both) != both)
                return false;
        }
    return true;
}

} // namespace Pelor::GPU::Test
