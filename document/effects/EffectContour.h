#pragma once

// Effect contours: a curve from mask value to mask value that shapes the soft
// masks of shadows, glows, satin and the emboss family. A contour is one of
// twelve built-in presets or a custom curve read from a document; its points
// carry a smooth flag each, and at a corner (flag 0) the curve is cut into
// pieces that are interpolated apart. The contour pass remaps a mask channel
// through the contour's table, with a range (values at or above it map to
// the table's end) and a seeded noise.
//
// Stored form: the sub-group "Contour" with "Name", "Antialias", "Noise" and
// "Points" (one "x/y/smooth" entry per point, x and y in hundredths).
// Points read from a document are checked: both coordinates within 0..1 and
// x strictly increasing, a point that breaks this is dropped with its flag,
// and fewer than two points left give the "Linear" curve. Table indices are
// clamped, so no contour reaches outside its 256 entries.

#include "document/adjustments/CurveTables.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Pelor

namespace Pelor::DataStorage {
class DataChannel;
class PixelPlane;
class Region;
} // namespace Pelor::DataStorage

namespace Pelor::Document {

struct EffectContour {
    QString name;
    std::vector<CurveSpline::Point> points;
    // One per point: 1 smooth, 0 a corner.
    std::vector<uint8_t> smooth;
    // Shown and stored; no pass reads it.
    bool antialias = false;
    // Noise of the contour pass, 0..100 percent.
    int noise = 0;

    EffectContour() { Reset(); }

    // "Linear": (0, 0) and (1, 1), both smooth; antialias off, no noise.
    void Reset();
    bool IsEqual(const EffectContour& other) const;
    // Fewer than two points, or exactly (0, 0) .. (1, 1) with every point
    // between on the diagonal.
    bool IsLinear() const;
    // At least three flags and every one but the first and the last 0.
    bool AllCorners() const;
    // Name, points and flags of the other contour (not antialias, not noise).
    void AssignCurve(const EffectContour& other);
    // Preset 0..11 (any other index: 0); antialias and noise stay.
    void SetPreset(int index);

    void WriteParams(SettingsGroupRW& group) const;
    void ReadParams(const SettingsGroupRO& group);
    // For a curve from a document: keeps the points with both coordinates
    // within 0..1 and x strictly increasing, each with its flag (1 when
    // missing); fewer than two left give the "Linear" points.
    void KeepValidPoints();
};

// The arguments of the contour pass.
struct ContourPass {
    EffectContour contour;
    bool startAtZero = false;
    int range = 100;
    int seed = 1001;
};

inline constexpr int kContourPresetCount = 12;

// The preset name of 0..11, otherwise "Custom".
QString ContourPresetName(int index);
// The text after the first "=" up to the next one (when not empty), else the
// whole name.
QString ContourBaseName(const QString& name);
// The preset whose name equals the base name (case-sensitive), else -1.
int FindContourPreset(const QString& name);
// "Custom" (data -1), a separator, the twelve presets (data 0..11).
void FillContourCombo(QComboBox* combo);

// The contour's 256-entry float table: the spline through its points, cut at
// corner points into pieces; the identity ramp for an identity curve; with
// startAtZero and a first entry above 0, entries 0..25 capped at i / 26.
std::shared_ptr<DataStorage::CurvesLUT<float>> BuildContourLUT(const EffectContour& contour, bool startAtZero);

// Remaps the mask (8-bit, 16-bit or float) over the region through the
// pass's contour, range and noise. False for another element type or when
// the cancel flag is set at the end; true when there was nothing to do.
bool ApplyContour(const ContourPass& pass, const DataStorage::Region& region, DataStorage::DataChannel& mask,
                  int* cancel);
// The same for every present channel 1..30 of the plane, in id order.
bool ApplyContourPlane(const ContourPass& pass, const DataStorage::Region& region, DataStorage::PixelPlane& plane,
                       int* cancel);

// Whether a cancel flag is given and set. The flag is shared with the
// thread that cancels, so it is read (and must be written) atomically.
inline bool EffectCancelled(int* cancel)
{
    return cancel && std::atomic_ref<int>(*cancel).load(std::memory_order_relaxed) != 0;
}

} // namespace Pelor::Document
