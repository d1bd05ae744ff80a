/*
 * Shows one image pyramid in a viewport in two steps. Prepare picks the level that suits the zoom,
 * turns the visible part into a range of grid cells, has the texture grid update them and records
 * the screen box they cover. Intersects and Draw work from what the last Prepare left behind, the
 * box and the grid's nodes, so Prepare has to run before them whenever the view changes. The
 * setters only store state or pass it to the grid; they paint nothing.
 */
#include "dataview/gpu/VirtualImage.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/DataViewLog.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/RenderScheme.h"
#include "dataview/gpu/RepaintBlocks.h"

#include <algorithm>
#include <cmath>

namespace Pelor::GPU {

// The channels are taken once, from the source given here; SetChannels may replace them later. The
// base image rule runs in the body because the initialisers store the offset unchecked.
VirtualImage::VirtualImage(FastViewport*, const DataStorage::DataPyramid* source, const DPoint& offset, int scheme,
                           float opacity)
    : source_(source), channels_(shownChannels(source)), offset_(offset), scheme_(scheme),
      opacity_(opacity)
{
    applyBaseImageRule();
}

VirtualImage::~VirtualImage() = default;

DataStorage::ChannelSet shownChannels(const DataStorage::DataPyramid* source)
{
    // A missing or empty pyramid has no level 0 to ask, so it yields an empty set.
    if (!source || source->isEmpty())
        return {};
    return source->level(0).presentChannels(DataStorage::ChannelSet(0x3FFFEu));
}

void VirtualImage::applyBaseImageRule()
{
    // Offsets up to 1e-6 count as zero and stay stored: (0, 0.5) on scheme 0 is reset to (0, 0),
    // while (0, 5e-7) is kept. As SetScheme runs this too, switching an overlay to scheme 0 loses
    // its offset, and switching back does not restore it.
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
    grid_.Invalidate(stamp);
}

void VirtualImage::SourceUpdated(int transaction)
{
    lastTransaction_ = transaction;
    grid_.SourceUpdated(transaction);
}

bool VirtualImage::Prepare(FastViewport* viewport, DataStorage::Region& dirty, const IRect& viewportRect, bool,
                           int&)
{
    // Cleared before any early return, so that Intersects answers false for an item that could not
    // be prepared.
    paintedBounds_ = IRect();
    if (!visible_ || !source_ || source_->isEmpty())
        return false;
    DRect visible = viewport->VisibleImageRect(source_, true);
    if (visible.isEmpty() ||
        !grid_.Connect(const_cast<DataStorage::DataPyramid*>(source_), channels_, viewport->MonitorProfile()))
        return false;

    // The coarsest level at least as detailed as the view.
    const DPoint zoom = viewport->ImageScale();
    double relative = zoom.x;
    const int level = source_->levelForScale(relative);
    const double levelScale = std::ldexp(1.0, level);
    // The visible rectangle is in full-size image pixels; at level 2 it is divided by 4, so 800
    // becomes 200.
    if (level > 0) {
        visible.left /= levelScale;
        visible.top /= levelScale;
        visible.right /= levelScale;
        visible.bottom /= levelScale;
    }
    const ISize levelSize = source_->level(level).size();
    const IRect shown = IRect(floorToInt(visible.left), floorToInt(visible.top), ceilToInt(visible.right),
                              ceilToInt(visible.bottom))
                            .intersected(IRect(levelSize));
    if (shown.isEmpty())
        return false;

    const DPoint origin = viewport->ImageToViewport(DPoint(0, 0), source_);
    // Maps level pixels to viewport pixels: at level 2 and zoom 0.25 the scale is 0.25 * 4 = 1.
    const DAffineTransform t(zoom.x * levelScale, 0, 0, 0, zoom.y * levelScale, 0, origin.x, origin.y, 1);

    constexpr int cell = cTextureGrid::kCellSize;
    // Left and top round down, right and bottom round up, so partly visible cells count: with
    // cells of 128, pixels 130 to 300 give the cell range 1 to 3, end excluded.
    IRect cells(shown.left / cell, shown.top / cell, (shown.right + cell - 1) / cell, (shown.bottom + cell - 1) / cell);
    cells.right = std::max(cells.right, cells.left + 1);
    cells.bottom = std::max(cells.bottom, cells.top + 1);

    // Unfiltered minification only when the pyramid asks for it; a palette
    // carries its own filter kind.
    int minKind = 0;
    if (relative < 1) {
        if (source_->smoothReduction() == 0)
            minKind = 0;
        else if (source_->palette())
            minKind = source_->palette()->flag;
        else
            minKind = 1;
    }
    const int magKind = ((zoom.x > 1 && zoom.x < 2) || (source_->smoothReduction() & 2)) ? 1 : 0;

    const int pending = grid_.Update(cells, level, zoom.x * levelScale, zoom.y * levelScale, t, minKind, magKind,
                                     scheme_ != 0);
    if (pending > 0)
        viewport->Repaint(1);

    // The screen box of the visible level rectangle, never empty by rounding.
    double x0, y0, x1, y1;
    t.map(visible.left, visible.top, x0, y0);
    t.map(visible.right, visible.bottom, x1, y1);
    IRect painted(floorToInt(std::min(x0, x1)), floorToInt(std::min(y0, y1)), ceilToInt(std::max(x0, x1)),
                  ceilToInt(std::max(y0, y1)));
    if (painted.right == painted.left)
        ++painted.right;
    if (painted.bottom == painted.top)
        ++painted.bottom;
    paintedBounds_ = painted.intersected(viewportRect);

    grid_.CollectRepaintRegion(dirty, viewportRect);
    return true;
}

bool VirtualImage::Intersects(const DataStorage::Region& region) const
{
    return visible_ && !paintedBounds_.isEmpty() && region.intersects(paintedBounds_);
}

void VirtualImage::Draw(FastViewport* viewport, const DataStorage::Region& region)
{
    GPUWidget* widget = viewport ? viewport->Widget() : nullptr;
    // node(0, 0) is read below, so an empty grid has to leave here.
    if (!widget || scheme_ < 0 || scheme_ > 9 || grid_.columns() <= 0 || grid_.rows() <= 0)
        return;
    RenderSchemeArgs args;
    switch (scheme_) {
    case 0:
        args.pattern = viewport->SecondPatternTexture();
        break;
    case 1:
        args.pattern = viewport->FirstPatternTexture();
        args.opacity = opacity_;
        break;
    case 2:
    case 7:
        args.opacity = opacity_;
        args.textureFormat = grid_.TextureFormat();
        break;
    case 5:
    case 6:
    case 8:
        args.pattern = viewport->SecondPatternTexture();
        args.color = viewport->FillColor();
        break;
    default:
        break;
    }
    // End runs only after a Begin that succeeded.
    if (!RenderScheme::Begin(*widget, scheme_, args))
        return;
    const cTextureGrid::sCorner& first = grid_.node(0, 0).corners[0];
    const FPoint origin{first.x, first.y};
    for (int r = 0; r < grid_.rows(); ++r) {
        for (int c = 0; c < grid_.columns(); ++c) {
            cTextureGrid::sNodeInfo& node = grid_.node(c, r);
            // A cell without an uploaded texture is skipped; Prepare has already asked for another
            // paint while cells are pending.
            if (!(node.flags & cTextureGrid::Uploaded) || !node.texture || !region.intersects(node.box))
                continue;
            node.flags |= cTextureGrid::Drawn;
            const FPoint quad[4] = {{node.corners[0].x, node.corners[0].y},
                                    {node.corners[1].x, node.corners[1].y},
                                    {node.corners[2].x, node.corners[2].y},
                                    {node.corners[3].x, node.corners[3].y}};
            RenderScheme::DrawTile(*widget, scheme_, quad, origin, node.size.w, node.size.h, *node.texture);
        }
    }
    RenderScheme::End(*widget, scheme_);
}

} // namespace Pelor::GPU
