#pragma once

// Units of measure for rulers, the origin tool and the effect panels: pixels,
// inches, millimetres, centimetres, points, picas and percent, with their
// translated names, conversions and text; and the bounded rational
// approximation used by the metadata writer.

#include <QString>

#include <cstdint>

// One row of the units table. Pixels (no length of their own: it depends on
// the resolution) and percent (no length: a share of a reference size) have 0
// millimetres per unit.
struct UnitRow {
    const char* key;      // "px", "in", "mm", "cm", "pt", "pc", "pr"
    const char* name;     // the source text of the translated name
    double mmPerUnit;
    int decimals;         // digits shown and kept by conversions
    double step;          // the step of spin boxes in this unit
};

constexpr int kUnitCount = 7;
// Row 0 pixels ... row 6 percent. Throws std::out_of_range for other indices.
const UnitRow& unitRow(int index);

// The row's name translated in the context "Measure"; empty outside 0..6.
QString unitName(int index);
// "%" for "pr", else the key translated in "Measure" with the disambiguation
// "Short".
QString unitShortName(const QString& key);
// The value with the fewest decimals, up to the unit's (for pixels: the
// caller's), that show it within 1e-6; a full stop, no grouping.
QString formatUnitValue(const UnitRow& unit, int pixelDecimals, double value);
// Converts a value between units at a resolution in pixels per inch;
// reference is the size in pixels that percent refers to. Results in units
// with decimals are rounded to them; a resolution of 0 gives 0.
double convertUnit(const UnitRow& from, const UnitRow& to, int reference, double value, double resolution);

// value ~ numerator / denominator with denominator below the bound, by
// continued fractions. Throws std::invalid_argument for a value that is not
// finite or beyond 2^62 in magnitude.
void rationalApprox(int64_t bound, double value, int64_t& numerator, int64_t& denominator);
