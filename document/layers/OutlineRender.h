#pragma once

// The tiled render that the shapes and text-on-path layers share: one
// outline (in its own coordinates) drawn with a fill and a stroke under a
// free transform into a plane whose pixel (0, 0) lies at the floor of the
// position less the stroke's reach. The stroke follows the fill's outline or
// an outline of its own, centred on it or cut to its inside or outside. The plane keeps its size while the
// content shrinks by less than an area ratio of 1.6, its sides are
// multiples of 64, and the drawing goes through the thread's ARGB scratch
// image tile by tile, colour-managed from sRGB into the plane's format.
//
// The content reaches ceil(frame origin + size + stroke reach) on each axis,
// so a stroke whose reach has a fraction is not cut. A content past the
// library's picture limits is drawn only where it meets the canvas, into a
// plane that reaches the canvas's far edges. In a plane with alpha the
// scratch image draws coverage only (the fill's into the alpha, the
// stroke's into a mask of its own) and the fill's and stroke's colours
// are converted straight into the plane's space, so that a colour outside
// sRGB keeps its values; a solid fill without a stroke into an 8-bit alpha
// is rasterised directly; when even that plane would pass
// them or the fill is a gradient laid over the layer's covered area, and
// when the placed area is not finite or the transform has no inverse,
// nothing is drawn (the plane's alpha cleared).

#include "app/DGeometry.h"
#include "app/WorkCounter.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/core/LayerXForm.h"
#include "document/layers/ShapesFillStroke.h"

class QColor;
class QPainterPath;

namespace Pelor::CMM {
class cProcessing;
}

namespace Pelor::DataStorage {
class Region;
class VPaths;
} // namespace Pelor::DataStorage

namespace Pelor::Document::Private {

// The pixels that the outline renders covered: the rectangle each one
// rasterised and the area of each gradient it rendered for a fill. They
// follow what is drawn, not the canvas the shapes lie on (WorkCounter.h).
extern WorkCounter outlineRenderWork;

struct OutlineRender {
    const QPainterPath* outline = nullptr;
    // The outline the stroke follows, when it is not the fill's (see
    // StrokeOutline); in the same coordinates.
    const QPainterPath* strokeOutline = nullptr;
    // The outline's bounds in its own coordinates.
    DRect bounds;
    LayerXForm::Params params;
    // The document position of the transformed bounds' top-left corner.
    DPoint position;
    const ShapesFill* fill = nullptr;
    const ShapesStroke* stroke = nullptr;
    bool antialias = true;
};

// What a render drew of the content.
enum class OutlineDrawn {
    Whole,
    // Only the part on the canvas: the whole passes the picture limits.
    OnCanvas,
    // Nothing: the plane up to the canvas's far edges would pass them too,
    // or a gradient would span the whole of them.
    Nothing,
};

// Draws the outline into the plane (detached first when shared; a plane
// without channels becomes 8-bit BGRA without profile); the changed plane
// area goes into changed when given.
OutlineDrawn RenderOutline(DataStorage::PixelPlane::ptr_t& plane, const OutlineRender& job, const ISize& documentSize,
                           Buffers& buffers, DataStorage::Region* changed);

// The outline of a path list for filling and stroking: the combined shape,
// with every subpath of a closed path (the closed flag, or an end on its
// start) closed, so that a stroke joins there instead of ending in two caps.
QPainterPath StrokableOutline(const DataStorage::VPaths& paths);

// Whether a stroke follows an outline of its own, and that outline: with an
// initial fill among the paths (which has no outline of its own), the
// outline of the other paths, without those that subtract or intersect
// before anything is added (the shape then starts from nothing: subtracted
// from it, they leave nothing to stroke). Without one the stroke follows
// the fill's outline.
bool StrokeOutline(const DataStorage::VPaths& paths, QPainterPath& outline);

// The plane's alpha zeroed over every rectangle of the region.
void ClearAlpha(DataStorage::PixelPlane& plane, const DataStorage::Region& region);

// The plane's colour channels (all but alpha) filled over the rectangle
// with the colour (an sRGB colour, through the conversion from 8-bit BGRA
// into the plane's format when one is given), so that every colour tile
// there is the one shared tile of that colour.
void FillColourChannels(DataStorage::PixelPlane& plane, const QColor& colour, CMM::cProcessing* conversion,
                        const IRect& rect);
// The same with a colour value in its own space (its profile, or the
// working profile of its kind), converted straight into the plane's format
// and profile: nothing is clipped to sRGB on the way.
void FillColourChannels(DataStorage::PixelPlane& plane, const DataStorage::ColorExchange& colour, const IRect& rect);

// Brings a plane into the document's channels, element type and profile:
// nothing when it is already so, else a converted copy of the same size.
// Returns whether the plane was replaced.
bool ConformPlaneFormat(DataStorage::PixelPlane::ptr_t& plane, DataStorage::ChannelSet channels, int elementType,
                        const DataStorage::PixelPlane::ProfilePtr& profile);

} // namespace Pelor::Document::Private
