#pragma once

// Colour conversions of the points style between 8-bit sRGB and CIE L*a*b*
// (D65 white), through four tables of 1024 floats instead of power functions
// per pixel. Table entry i stands for t = i / 511, so the tables cover
// 0 .. 2.002; a lookup interpolates linearly between entries and holds the
// first entry below 0 (and for NaN) and the last one from 1023 / 511 on.
// All arithmetic is single precision.

#include <array>
#include <cmath>
#include <cstdint>

namespace Points {

struct LabTables {
    static constexpr int kSize = 1024;
    using Table = std::array<float, kSize>;

    Table toLinear;    // sRGB companding removed
    Table labF;        // the L*a*b* cube-root function
    Table labFInverse; // its inverse
    Table toSrgb;      // sRGB companding applied

    // Fills the four tables.
    LabTables();

    // The interpolated value of a table at v.
    static float lookup(const Table& table, float v)
    {
        if (!(v > 0.0f))
            return table[0];
        const float s = 511.0f * v;
        if (s >= float(kSize - 1))
            return table[kSize - 1];
        const int i = int(s);
        const float f = s - float(i);
        return (1.0f - f) * table[i] + f * table[i + 1];
    }
};

struct LabColor {
    float L;
    float a;
    float b;
};

// L*, a*, b* of an 8-bit sRGB colour. The companding table is read without
// interpolation at R x 511 / 255 (integer division).
LabColor rgbToLab(const LabTables& tables, uint8_t R, uint8_t G, uint8_t B);

// The 8-bit sRGB colour of an L*a*b* value, each component rounded to the
// nearest integer (halves away from zero) and clamped to 0..255.
void labToRgb(const LabTables& tables, float L, float a, float b, uint8_t& R, uint8_t& G, uint8_t& B);

} // namespace Points
