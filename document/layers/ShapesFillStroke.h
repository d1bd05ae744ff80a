#pragma once

// How the vector layers (shapes, text on a path) paint an outline: the fill
// record (none, a solid colour or a gradient with its geometry) and the
// stroke record (none or a solid-colour pen), and the machinery of gradient
// fills: a cache kept in the render's buffer manager, the preparation of the
// coverage masks, the copy of a drawn image's alpha into a channel, the
// gradient fill of the coverage with the stroke composited over it, and a
// blend through a mask with one of the combiner's blend modes.
//
// The fill cache keeps one rendered gradient per alignment (with the layer's
// area or with the document), each with its own stops and geometry, so a
// gradient is drawn again only when what it was drawn from changed.

#include "app/Geometry.h"
#include "cmm/gradient/GradientData.h"
#include "cmm/gradient/GradientRender.h"
#include "cmm/values/ColorExchange.h"
#include "datastorage/planes/PixelPlane.h"

#include <vector>

class QImage;

namespace Pelor::DataStorage {
class DataChannel;
class Region;
template <class Plane>
class tBufferMgr;
} // namespace Pelor::DataStorage

namespace Pelor::Document {

struct ShapesFill {
    // 0 no fill, 1 solid colour, 2 gradient.
    int mode = 1;
    DataStorage::ColorExchange color = DataStorage::ColorExchange::fromQColor(Qt::black);
    DataStorage::GradientData gradient;
    // The gradient geometry block, in the renderer's order: shape (0 linear,
    // 1 radial, 2 angle, 3 reflected, 4 diamond), opacity (percent; 0 means
    // no fill), a reserved value, reverse, dither, the centre shift as
    // fractions of the area, the angle in degrees and the length factor.
    int gradientType = 0;
    int opacity = 100;
    int gradientReserved = 2;
    bool reverse = false;
    bool dither = true;
    double offsetX = 0;
    double offsetY = 0;
    double angle = 0;
    double scale = 1.0;
    // The gradient spans the filled area (true) or the whole document.
    bool alignWithLayer = true;
    // The gradient's ends on whole pixels, as the PSD editor whose fill
    // record the layer stands for places them (set by the readers of such
    // records; not a stored setting of its own).
    bool wholePixelEnds = false;

    bool Visible() const { return mode != 0 && opacity != 0; }
    friend bool operator==(const ShapesFill& a, const ShapesFill& b);
    friend bool operator!=(const ShapesFill& a, const ShapesFill& b) { return !(a == b); }
};

struct ShapesStroke {
    // Qt::SvgMiterJoin.
    static constexpr int kSvgMiterJoin = 0x100;

    // 0 no stroke, 1 solid colour.
    int mode = 0;
    // Qt pen style; 6 takes the dash list (lengths in pen widths).
    int style = 1;
    std::vector<float> dashes;
    int reserved = 0;
    // Qt pen cap (0x00 flat, 0x10 square, 0x20 round) and join (0x00 miter,
    // 0x40 bevel, 0x80 round, 0x100 SVG's miter: bevelled where the miter
    // would pass the miter limit).
    int capStyle = 0;
    int joinStyle = 0;
    // The limit of the 0x100 join, in stroke widths: a join whose miter (tip
    // to inner corner) is longer than this is bevelled (SVG's
    // stroke-miterlimit). The 0x00 join keeps the pen's own limit of 2.
    float miterLimit = 4.0f;
    // Pixels, as stored (a fraction of a pixel too: drawn with its
    // coverage); a width of 0 or less counts as no stroke.
    float width = 1.0f;
    DataStorage::ColorExchange color = DataStorage::ColorExchange::fromQColor(Qt::black);
    int opacity = 100;
    // Where the stroke lies: 0 centred on the outline, 1 inside the shape,
    // 2 outside it (drawn with a pen of twice the width, cut to that side).
    int alignment = 0;

    bool Visible() const { return mode != 0 && width > 0.0f; }
    // How far the stroke reaches beyond the outline: 0 without a stroke,
    // else, with the pen's width (the width, twice it for a stroke outside),
    // max(1, pen x 2) for the miter join (the pen's miter limit),
    // max(1, pen x miterLimit / 2) for SVG's miter join and max(1, pen x 0.5)
    // for the others.
    float Extent() const;
    friend bool operator==(const ShapesStroke& a, const ShapesStroke& b);
    friend bool operator!=(const ShapesStroke& a, const ShapesStroke& b) { return !(a == b); }
};

namespace Private {

using Buffers = DataStorage::tBufferMgr<DataStorage::PixelPlane>;

// The gradient geometry block of a fill, as the gradient renderer takes it.
DataStorage::GradientPlacement GradientPlacementOf(const ShapesFill& fill);

class sShapesLayerFillCache : public RefCounted<MultiThreadedLocks> {
public:
    using ptr_t = SharedPtr<sShapesLayerFillCache>;

    // One rendered gradient: what it was drawn from, and the drawing.
    struct Slot {
        DataStorage::GradientData gradient;
        DataStorage::GradientPlacement geometry;
        DataStorage::PixelPlane::ptr_t plane;
    };

    Slot layerSlot;
    Slot documentSlot;
    // The stroke's colour in the colour channels and its coverage in alpha.
    DataStorage::PixelPlane::ptr_t strokePlane;
    DataStorage::ColorExchange strokeColor;
    bool strokeColorValid = false;
    float strokeOpacity = 1.0f;

    // The cache of a buffer manager, made when it has none.
    static sShapesLayerFillCache& Get(Buffers& buffers);
};

// Before drawing into a plane with alpha: the fill mask is the plane's
// alpha (for writing), the stroke mask the alpha of the cache's stroke
// plane (filled with the stroke's colour in the plane's space) when there
// is a stroke. Both are null for a plane without alpha.
void PrepareFillMasks(const ShapesStroke& stroke, Buffers& buffers, DataStorage::PixelPlane& plane,
                      DataStorage::DataChannel*& fillMask, DataStorage::DataChannel*& strokeMask);
// One byte of every pixel of a 32-bit image (at byteOffset, pixelSize bytes
// apart) into the channel over the rectangle, converted to its element type.
void CopyImageAlpha(DataStorage::DataChannel& channel, const QImage& image, const IRect& rect, int byteOffset,
                    int pixelSize);
// After drawing the masks: the coverage takes the fill's colour (converted
// into the plane's space) or its gradient (of the covered area, or of the
// document placed by the plane's origin), and the stroke is blended over
// it.
void FinishFill(const ISize& documentSize, const IPoint& planeOrigin, const ShapesFill& fill, Buffers& buffers,
                DataStorage::DataChannel* strokeMask, DataStorage::PixelPlane& plane,
                DataStorage::DataChannel* fillMask);
// Blends the source onto the target through the mask with the blend mode's
// function (mode 3 dissolves the mask first with the seed); alpha takes part
// with includeAlpha.
void BlendThroughMask(DataStorage::PixelPlane& target, const DataStorage::Region& region,
                      DataStorage::ChannelSet channels, const DataStorage::PixelPlane& source,
                      const DataStorage::DataChannel& mask, float opacity, const IPoint& sourceOffset, int mode,
                      bool includeAlpha, Buffers& buffers, int seed);

} // namespace Private
} // namespace Pelor::Document
