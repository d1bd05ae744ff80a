// The points style's table-driven conversions between 8-bit sRGB and
// L*a*b*: the four tables and the two conversions, in single precision with
// the constants as the style fixes them.

#include "filter/styles/points/PointsColor.h"

#include "filter/styles/StyleMath.h"

namespace Points {

LabTables::LabTables()
{
    for (int i = 0; i < kSize; ++i) {
        const float t = float(i) / 511.0f;
        toLinear[i] = t > 0.04045f ? std::pow((t + 0.055f) / 1.055f, 2.4f) : t / 12.92f;
        labF[i] = t > 0.008856f ? std::pow(t, 1.0f / 3.0f) : 7.787f * t + 0.13793103f;
        labFInverse[i] = t > 0.206893f ? t * t * t : (t - 0.13793103f) / 7.787f;
        toSrgb[i] = t > 0.0031308f ? 1.055f * std::pow(t, 1.0f / 2.4f) - 0.055f : 12.92f * t;
    }
}

LabColor rgbToLab(const LabTables& tables, uint8_t R, uint8_t G, uint8_t B)
{
    const float r = tables.toLinear[R * 511 / 255];
    const float g = tables.toLinear[G * 511 / 255];
    const float b = tables.toLinear[B * 511 / 255];
    const float X = (41.24f * r + 35.76f * g + 18.05f * b) / 95.047f;
    const float Y = (21.26f * r + 71.52f * g + 7.22f * b) / 100.0f;
    const float Z = (1.93f * r + 11.92f * g + 95.05f * b) / 108.883f;
    const float fx = LabTables::lookup(tables.labF, X);
    const float fy = LabTables::lookup(tables.labF, Y);
    const float fz = LabTables::lookup(tables.labF, Z);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

void labToRgb(const LabTables& tables, float L, float a, float b, uint8_t& R, uint8_t& G, uint8_t& B)
{
    const float fy = (L + 16.0f) / 116.0f;
    const float fx = a / 500.0f + fy;
    const float fz = fy - b / 200.0f;
    const float X = 0.95047f * LabTables::lookup(tables.labFInverse, fx);
    const float Y = LabTables::lookup(tables.labFInverse, fy);
    const float Z = 1.08883f * LabTables::lookup(tables.labFInverse, fz);
    const float r = 3.2406f * X - 1.5372f * Y - 0.4986f * Z;
    const float g = -0.9689f * X + 1.8758f * Y + 0.0415f * Z;
    const float bl = 0.0557f * X - 0.2040f * Y + 1.0570f * Z;
    using Pelor::Filter::roundToByte;
    R = roundToByte(LabTables::lookup(tables.toSrgb, r) * 255.0f);
    G = roundToByte(LabTables::lookup(tables.toSrgb, g) * 255.0f);
    B = roundToByte(LabTables::lookup(tables.toSrgb, bl) * 255.0f);
}

} // namespace Points
