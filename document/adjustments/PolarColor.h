#pragma once

// The seven polar colour models of the table editor's colour wheel: an RGB
// colour (floats on the 0..255 scale) to a hue angle in radians in
// [0, 2 pi), a radius (1 = the model's full saturation or chroma) and a
// lightness in 0..1, and back. The hue of every model is turned by pi/4 so
// that the wheels line up. Read-only after construction: any number of
// threads may convert at once.

#include <vector>

namespace Pelor::Document {

class PolarColorConverter {
public:
    // Model indices (the colour-space value less 1) and their stored names.
    enum Model { HSL = 0, HSV = 1, HSI = 2, Lab = 3, YUV = 4, AHSL = 5, HCY = 6, ModelCount = 7 };
    static const char* ModelName(int model);

    PolarColorConverter();

    // A model outside 0..6 gives hue pi/4, radius 0 and lightness 0.
    void toPolar(int model, float r, float g, float b, float& hue, float& radius, float& lightness) const;
    // A model outside 0..6 gives black.
    void fromPolar(int model, float hue, float radius, float lightness, float& r, float& g, float& b) const;

    // CIELAB (D65) of sRGB bytes, and back to bytes (as floats).
    void rgbToLab(float r, float g, float b, float& L, float& a, float& bb) const;
    void labToRgb(float L, float a, float bb, float& r, float& g, float& b) const;

private:
    // Entry k stands for k / 511: sRGB decoding, CIELAB f, its inverse and
    // sRGB encoding.
    std::vector<float> m_decode, m_f, m_finv, m_encode;
    static float lookup(const std::vector<float>& table, float x);
};

} // namespace Pelor::Document
