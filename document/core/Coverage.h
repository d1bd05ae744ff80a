#pragma once

// The coverage of filled polygons: each pixel gets the area of it that the
// polygons cover under the fill rule (non-zero winding or even-odd), as an
// 8-bit value. The rows are swept with the cells of the edges crossing
// them: a pixel an edge passes gets its exact covered area, the runs between
// edges get the winding count they carry, written as one span. Bands of
// rows (whole tile rows of the channel) go to the threads of the job pool,
// each with a band buffer of its own.

#include "app/Geometry.h"

#include <QList>
#include <QPolygonF>

namespace Pelor::DataStorage {
class DataChannel;
}

class QPainterPath;
class QTransform;

namespace Pelor::Document::Private {

// The path's subpaths as polygons in device coordinates: curves cut into
// lines that stay within tolerance (device pixels) of the curve (at most
// 4096 pieces a curve), then every point mapped (a projective transform
// maps the cut points, so the pieces are short in device space too).
QList<QPolygonF> FlattenPath(const QPainterPath& path, const QTransform& transform, double tolerance = 0.02);

// Writes every pixel of target (channel coordinates, within the channel) of
// the 8-bit channel with the coverage of the polygons (channel coordinates;
// each closed implicitly), times scale (0 to 1). Polygons with non-finite
// points are dropped.
void RasterizeCoverage(const QList<QPolygonF>& polygons, Qt::FillRule rule, DataStorage::DataChannel& channel,
                       const IRect& target, float scale = 1.0f);

// The same into a buffer of target's size (stride: its width), for callers
// that combine the coverage further; one thread.
void RasterizeCoverage(const QList<QPolygonF>& polygons, Qt::FillRule rule, const IRect& target, uint8_t* out);

} // namespace Pelor::Document::Private
