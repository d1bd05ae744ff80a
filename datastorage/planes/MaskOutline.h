#pragma once

// The outline of a mask channel, as the image view draws it around a
// selection:
//  - traceOutline finds the edges between the pixels above a threshold
//    ("inside") and the others, within a rectangle, as maximal horizontal and
//    vertical segments on pixel edges;
//  - joinOutlineSegments links them end to end into polylines;
//  - simplifyOutline thins the polylines to within about one pixel, for
//    drawing at small zooms.
//
// Coordinates are pixel-edge coordinates: the edge between pixel columns
// x - 1 and x is x. Segment flags:
//   bit 0  when drawn, the segment moves by -1 along the axis of bit 1 (the
//          inside pixels lie on its lower-coordinate side)
//   bit 1  that axis: 0 x, 1 y
//   bit 30 the used mark of joinOutlineSegments
// traceOutline gives 2 to top edges of inside pixels, 3 to bottom edges, 0
// or 1 to vertical edges, plus 2 to vertical edges of zero length.
//
// A list of outline points is a sequence of polylines, each opened by a
// separator point (x -777, flags 0x80000000) whose y is the index of the next
// separator (the list's length for the last).

#include "app/Geometry.h"

#include <vector>

namespace Pelor::DataStorage {

class DataChannel;

struct OutlineSegment {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    int flags = 0;

    friend bool operator==(const OutlineSegment&, const OutlineSegment&) = default;
};

struct OutlinePoint {
    int x = 0;
    int y = 0;
    int flags = 0;

    friend bool operator==(const OutlinePoint&, const OutlinePoint&) = default;
};

namespace Outline {
constexpr int kSeparatorX = -777;
constexpr int kSeparatorFlags = int(0x80000000u);
constexpr int kUsedMark = 0x40000000;
} // namespace Outline

// Replaces out by the edges of the inside pixels within rect (clipped to the
// channel). Pixels just outside rect still decide where the edges lie. A
// pixel is inside when its value, as an 8-bit sample, is greater than the
// threshold (compared as unsigned bytes); 16-bit and floating channels are
// converted to 8-bit samples first. Throws std::invalid_argument for a user
// element type of more than one byte.
void traceOutline(const DataChannel& channel, const IRect& rect, int threshold, std::vector<OutlineSegment>& out);

// Replaces out by the segments linked into polylines and returns their
// number; leaves the used mark set in every segment.
int joinOutlineSegments(std::vector<OutlineSegment>& segments, std::vector<OutlinePoint>& out);

// Appends to out the polylines (count of them, counted from the separators
// when count <= 0), each thinned to the points that keep it within about one
// pixel; returns the count.
int simplifyOutline(std::vector<OutlinePoint>& out, const std::vector<OutlinePoint>& polylines, int count);

// Appends the kept points of points[first..last], except the last.
void simplifyOutlineRun(const std::vector<OutlinePoint>& points, int first, int last, std::vector<OutlinePoint>& out);

} // namespace Pelor::DataStorage
