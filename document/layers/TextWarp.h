#pragma once

// Bending text outlines into one of fifteen shapes (arcs, arch, bulge,
// shells, flag, wave, fish, rise, fisheye, inflate, squeeze, twist) with a
// bend and two perspective-like distortions, for horizontal or vertical
// text, inside a frame rectangle. A pure function of the path, the record and
// the frame; the inverse finds the unwarped point of a warped one.
//
// Lines and curves are subdivided in the unwarped space until every piece
// stays within half a unit of its warped image at its quarter points; the
// number of pieces is bounded, so hostile records cannot run away. Bend and
// distortions outside -100..100 count as the nearest bound; a frame or a
// point that is not finite leaves the path unchanged.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace Pelor::Document {

struct sTextWarp {
    // 0 none, 1..15 a style; any other value means no warp.
    int32_t style = 0;
    // 0 horizontal text, any other value vertical.
    int32_t orientation = 0;
    // Percent, signed.
    int32_t bend = 50;
    int32_t horizontalDistortion = 0;
    int32_t verticalDistortion = 0;

    // The style is 1..15 and something bends or distorts.
    bool IsActive() const;
    friend bool operator==(const sTextWarp&, const sTextWarp&) = default;
};

// The path replaced by its warped form inside the frame (left, top, right,
// bottom); nothing for a style outside 1..15.
void WarpTextPath(QPainterPath& path, const sTextWarp& warp, const QRectF& frame);
// The unwarped point whose image is the given point, or (-1, -1) outside the
// warped frame; the point itself for a style outside 1..15.
QPointF UnwarpTextPoint(const QPointF& point, const sTextWarp& warp, const QRectF& frame);

// The image of one point under the record's point mapper (the style with its
// distortions), for tests and the subdivision.
QPointF WarpTextPoint(const QPointF& point, const sTextWarp& warp, const QRectF& frame);

} // namespace Pelor::Document
