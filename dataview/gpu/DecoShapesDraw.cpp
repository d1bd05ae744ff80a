// Drawing of the vector shapes through the GPU widget's primitives: styles 2
// and 7 in the shape's colour with its alpha times the opacity, 8 as
// marching ants in the viewport's ants pattern, 9 inverted; other styles draw
// nothing.

#include "datastorage/core/Region.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"

namespace Pelor::GPU {

namespace DecoShapesDrawDetail {
namespace {

// Returns null for a null viewport, so callers test one pointer; a non-null widget therefore also
// proves that the viewport can be dereferenced.
GPUWidget* widgetOf(FastViewport* viewport)
{
    return viewport ? viewport->Widget() : nullptr;
}

// A line strip or separate segments in the shape's style.
void drawLines(const cDecoShape& shape, FastViewport* viewport, const FPoint* points, int count, bool strip,
               float width)
{
    GPUWidget* widget = widgetOf(viewport);
    if (!widget || count <= 0)
        return;
    switch (shape.style) {
    case 2:
    case 7:
        widget->DrawLines(points, count, strip, shape.drawColor(), shape.stipple, width);
        break;
    // The ants take the plain colour, not drawColor(), and neither stipple nor width is passed.
    // Without a pattern texture nothing is drawn.
    case 8:
        if (const cTexture* ants = viewport->AntsPatternTexture())
            widget->DrawLinesTextured(points, count, strip, ants, shape.color);
        break;
    case 9:
        widget->DrawLinesInverted(points, count, strip, shape.stipple, width);
        break;
    default:
        break;
    }
}

} // namespace
} // namespace DecoShapesDrawDetail

// The region goes unused, so the whole shape is drawn each time. The points come from the last
// build, which Prepare runs before drawing. Style 8 has no branch here and draws no dots.
void cShapeDots::draw(FastViewport* viewport, const DataStorage::Region&)
{
    GPUWidget* widget = DecoShapesDrawDetail::widgetOf(viewport);
    if (!widget || visible != 1 || builtCount <= 0)
        return;
    if (style == 2 || style == 7)
        widget->DrawPoints(built.data(), builtCount, drawColor());
    else if (style == 9)
        widget->DrawPointsInverted(built.data(), builtCount);
}

void cShapeLine::draw(FastViewport* viewport, const DataStorage::Region&)
{
    if (visible == 1 && builtCount > 0)
        DecoShapesDrawDetail::drawLines(*this, viewport, built.data(), builtCount, true, float(width));
}

void cShapeLines::draw(FastViewport* viewport, const DataStorage::Region&)
{
    // Separate segments need two points each, so an odd last point is dropped: 5 points draw as 4,
    // and a single point becomes 0, which drawLines turns away.
    if (visible == 1 && builtCount > 0)
        DecoShapesDrawDetail::drawLines(*this, viewport, built.data(), builtCount & ~1, false, float(width));
}

void cShapeArea::draw(FastViewport* viewport, const DataStorage::Region&)
{
    GPUWidget* widget = DecoShapesDrawDetail::widgetOf(viewport);
    if (!widget || visible != 1 || builtCount <= 0)
        return;
    // Only the solid styles can be filled. A filled area in style 8 or 9 falls through to the
    // outline, which is one unit wide whatever the shape's width.
    if (filled && (style == 2 || style == 7)) {
        // The widget strips the corners as 1, 2, 4, 3.
        widget->FillQuad(built.data(), drawColor());
        return;
    }
    DecoShapesDrawDetail::drawLines(*this, viewport, built.data(), builtCount, true, 1.0f);
}

void cShapePie::draw(FastViewport* viewport, const DataStorage::Region&)
{
    GPUWidget* widget = DecoShapesDrawDetail::widgetOf(viewport);
    if (!widget || visible != 1 || builtCount <= 0)
        return;
    if (filled && (style == 2 || style == 7)) {
        // The count covers the rim points only; the centre travels separately as the hub of the
        // fan.
        widget->FillFan(builtCentre, rim.data(), builtCount, drawColor());
        return;
    }
    DecoShapesDrawDetail::drawLines(*this, viewport, rim.data(), builtCount, true, 1.0f);
}

void cShapePath::draw(FastViewport* viewport, const DataStorage::Region&)
{
    if (visible != 1)
        return;
    // Each sub-path is its own strip, so no segment joins the end of one to the start of the next.
    // Empty ones are dropped by the count test in drawLines.
    for (const auto& line : built)
        DecoShapesDrawDetail::drawLines(*this, viewport, line.data(), int(line.size()), true, float(width));
}

} // namespace Pelor::GPU
