#pragma once

// A pyramid drawn through a texture grid and render scheme 0, as an item
// connected to a fast viewport: the level that suits the viewport's zoom,
// the grid cells of the visible part, the budgeted upload, the changed cells
// reported as dirty, and one tile per uploaded cell. It follows the virtual
// image's drawing steps and stands in for it in the benchmarks and the
// end-to-end test while the viewport's own image item draws nothing
// (`ViewportDrawsImages` tells which case holds).
//
// The pyramid is connected to the viewport as its base image as well, so
// the view transform, the clears and the frame protocol are the viewport's.

#include "datastorage/core/Region.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/DrawItemWO.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/RenderScheme.h"
#include "dataview/gpu/TextureGrid.h"
#include "dataview/gpu/VirtualImage.h"

#include <algorithm>
#include <cmath>

namespace Pelor::GPU::Test {

class GridImageItem : public Decoration {
public:
    explicit GridImageItem(DataStorage::DataPyramid* source) : source_(source)
    {
        Reset(2, true, 0, 1.0f);
        QObject::connect(source_, &DataStorage::DataPyramid::Updated, this, [this](int transaction) {
            grid_.SourceUpdated(transaction);
            emit Repaint(false);
        });
    }

    bool Prepare(FastViewport* viewport, DataStorage::Region& dirty, const IRect& viewportRect, bool,
                 int&) override
    {
        painted_ = IRect();
        if (!viewport || !source_ || source_->levelCount() == 0)
            return false;
        const DRect visible = viewport->VisibleImageRect(source_, true);
        if (visible.isEmpty())
            return false;
        const DataStorage::ChannelSet channels = source_->level(0).presentChannels(DataStorage::ChannelSet(0x3FFFEu));
        if (!grid_.Connect(source_, channels, viewport->MonitorProfile()))
            return false;
        DAffineTransform t = viewport->ImageToViewportTransform(source_);
        const double zoom = viewport->ImageZoom();
        double s = zoom;
        const int level = std::clamp(source_->levelForScale(s), 0, source_->levelCount() - 1);
        const double f = std::ldexp(1.0, level);
        if (level > 0)
            DAffineTransform::PreScale(t, f);
        const ISize levelSize = source_->level(level).size();
        IRect part(int(std::floor(visible.left / f)), int(std::floor(visible.top / f)),
                   int(std::ceil(visible.right / f)), int(std::ceil(visible.bottom / f)));
        part = part.intersected(IRect(levelSize));
        if (part.isEmpty())
            return false;
        const int k = cTextureGrid::kCellSize;
        const IRect cells(part.left / k, part.top / k, std::max((part.right + k - 1) / k, part.left / k + 1),
                          std::max((part.bottom + k - 1) / k, part.top / k + 1));
        const int minKind = s >= 1 ? 0 : (source_->smoothReduction() == 0 ? 0 : 1);
        const int magKind = zoom > 1 && zoom < 2 ? 1 : 0;
        lastLevel_ = level;
        pending_ = grid_.Update(cells, level, zoom * f, zoom * f, t, minKind, magKind, false);
        if (pending_ != 0)
            viewport->Repaint(1);
        grid_.CollectRepaintRegion(dirty, viewportRect);
        painted_ = grid_.screenBox().intersected(viewportRect);
        return true;
    }

    bool Intersects(const DataStorage::Region& region) const override { return region.intersects(painted_); }

    void Draw(FastViewport* viewport, const DataStorage::Region& region) override
    {
        if (!viewport || !viewport->Widget() || !grid_.IsValid() || grid_.columns() == 0 || grid_.rows() == 0)
            return;
        GPUWidget& widget = *viewport->Widget();
        RenderSchemeArgs args;
        args.pattern = viewport->FirstPatternTexture();
        if (!RenderScheme::Begin(widget, RenderScheme::kImageOverPattern, args))
            return;
        const auto corner = [](const cTextureGrid::sCorner& c) { return FPoint{c.x, c.y}; };
        const FPoint origin = corner(grid_.node(0, 0).corners[0]);
        for (int r = 0; r < grid_.rows(); ++r)
            for (int c = 0; c < grid_.columns(); ++c) {
                cTextureGrid::sNodeInfo& node = grid_.node(c, r);
                if (!(node.flags & cTextureGrid::Uploaded) || !node.texture || !region.intersects(node.box))
                    continue;
                node.flags |= cTextureGrid::Drawn;
                const FPoint quad[4] = {corner(node.corners[0]), corner(node.corners[1]), corner(node.corners[2]),
                                        corner(node.corners[3])};
                RenderScheme::DrawTile(widget, RenderScheme::kImageOverPattern, quad, origin, node.size.w,
                                       node.size.h, *node.texture);
            }
        RenderScheme::End(widget, RenderScheme::kImageOverPattern);
    }

    bool HasGPUObjects() const override { return grid_.HasGPUResources(); }
    void ReleaseGPU(FastViewport*) override { grid_.ReleaseGPU(); }

    // Whether every cell of a level-0 rectangle is uploaded and was drawn.
    bool Shows(const IRect& imageRect) const
    {
        const IRect cells = cTextureGrid::cellsOfChange(imageRect, lastLevel_);
        const IRect range = grid_.cells();
        for (int r = cells.top; r < cells.bottom; ++r)
            for (int c = cells.left; c < cells.right; ++c) {
                if (c < range.left || c >= range.right || r < range.top || r >= range.bottom)
                    continue;
                const int flags = grid_.node(c - range.left, r - range.top).flags;
                if ((flags & (cTextureGrid::Uploaded | cTextureGrid::Drawn)) !=
                    (cTextureGrid::Uploaded | cTextureGrid::Drawn))
                    return false;
            }
        return true;
    }

    cTextureGrid& Grid() { return grid_; }
    int Pending() const { return pending_; }
    int Level() const { return lastLevel_; }

private:
    DataStorage::DataPyramid* source_;
    cTextureGrid grid_;
    IRect painted_;
    int pending_ = 0;
    int lastLevel_ = 0;
};

// Whether the viewport's own item of the source drew anything in the last
// frame: a virtual image that covers pixels once it has prepared.
inline bool ViewportDrawsImages(const FastViewport& viewport, const DataStorage::DataPyramid* source)
{
    const auto* item = dynamic_cast<const VirtualImage*>(viewport.SourceItem(source));
    return item && !item->PaintedBounds().isEmpty();
}

} // namespace Pelor::GPU::Test
