#pragma once
// A colour gradient: points along 0..1, each with a colour and an opacity that
// it may define or leave to its neighbours, plus one smoothness that shapes
// the blend between points (0 linear, 100 fully along the smooth-step curve).
//
// Users keep at least two points, ordered by position, the first at 0 and the
// last at 1. A point whose colour (or opacity) is not enabled holds the value
// derived from its enabled neighbours; the editing operations refresh it.
//
// The settings form lives in the sub-group "GradientData" of a group. Values
// read from a store are made usable on the way in: positions clamped to 0..1,
// opacities to 0..100, colour channels to 0..1 (non-finite values take their
// defaults), the points sorted by position and at most kMaxStoredPoints read.

#include "cmm/manager/ManagerProfile.h"
#include "cmm/values/ColorExchange.h"

#include <vector>

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
}

namespace Pelor::DataStorage {

class GradientData {
public:
    struct Point {
        float position = 0.0f;
        bool colorEnabled = true;
        bool opacityEnabled = true;
        int32_t opacity = 100;
        ColorExchange color{ColorSpace_RGB};
    };

    // Upper bound on the point count that load reads from a store.
    static constexpr int kMaxStoredPoints = 1024;

    std::vector<Point> points;
    int32_t smooth = 100;

    // Black at 0 to white at 1, both opaque, smoothness 100.
    GradientData();

    bool operator==(const GradientData& other) const;
    bool operator!=(const GradientData& other) const { return !(*this == other); }

    // Appends a copy of the point, moves it to its ordered place and refreshes
    // the derived values; returns its index.
    int addPoint(const Point& point);
    // Moves the point at the index to its ordered place after its position
    // changed, refreshes the derived values and returns the new index; -1 (and
    // nothing changes) for an index outside the list.
    int sortPoint(int index);
    // A new point at the position with the gradient's colour and opacity
    // there; its index, or -1 when the position is not strictly inside the
    // span of the points (nothing is created then).
    int insertPoint(float position);
    // Removes an interior point; the end points and indices outside the list
    // are ignored.
    void removePoint(int index);
    // Recomputes the colour and opacity of every interior point whose flag is
    // off from its nearest enabled neighbours.
    void updateDisabledPoints();

    bool allColorsEnabled() const;
    bool allOpacitiesEnabled() const;

    // The names under which the gradient editor and library call the same
    // operations.
    int appendStop(const Point& point) { return addPoint(point); }
    int sortStop(int index) { return sortPoint(index); }
    int insertStopAt(float position) { return insertPoint(position); }
    void removeStop(int index) { removePoint(index); }
    void updateDerived() { updateDisabledPoints(); }
    static float smoothStep(float x);

    void save(const SettingsGroupRW& group) const;
    void load(const SettingsGroupRO& group);

    // Makes the points safe to render: opacities clamped to 0..100, positions
    // to 0..1 (NaN as 0), colour channels to 0..1, a stable sort by position,
    // smoothness clamped to 0..100; fewer than two points become the default
    // gradient's points. Returns whether anything changed.
    bool sanitize();
};

using GradientPoint = GradientData::Point;

// Exchanges every field of two points.
void swapPoints(GradientData::Point& a, GradientData::Point& b);
// The colour at fraction t from a to b, in a's colour kind and profile.
ColorExchange interpolateColor(const ColorExchange& a, const ColorExchange& b, float t);
// x * x * (3 - 2x), in single precision.
float smoothStep(float x);

} // namespace Pelor::DataStorage
