#pragma once

// The colour conversions of the watercolour style, in single precision:
// sRGB (0..255) to CIE L*a*b* with D65 white (95.047, 100, 108.883), Lab
// back to companded sRGB (nominally 0..1, neither rounded nor clamped), and
// the saturation change in HSI space that the finished painting gets.
//
// Forward: c = v / 255 linearised (((c + 0.055) / 1.055)^2.4 above 0.04045,
// else c / 12.92); X = (41.24 R + 35.76 G + 18.05 B) / 95.047,
// Y = (21.26 R + 71.52 G + 7.22 B) / 100, Z = (1.93 R + 11.92 G + 95.05 B) /
// 108.883; f(t) = t^(1/3) above 0.008856, else 7.787 t + 16/116; L = 116 f(Y)
// - 16, a = 500 (f(X) - f(Y)), b = 200 (f(Y) - f(Z)).
// Back: fy = (L + 16) / 116, fx = a / 500 + fy, fz = fy - b / 200; t^3 above
// 0.008856, else (t - 16/116) / 7.787; the sRGB matrix (3.2406 ...) and the
// companding 1.055 c^(1/2.4) - 0.055 above 0.0031308, else 12.92 c.

namespace Watercolor {

void rgbToLab(float R, float G, float B, float& L, float& a, float& b);
void labToRgb(float L, float a, float b, float& R, float& G, float& B);

// Changes the saturation of a companded colour by k in HSI space:
// I = (R + G + B) / 3, S = 1 - min / I (1 when min <= 0),
// S' = clamp(S + k sqrt(S), 0, 1), the hue kept. A grey colour becomes
// R = G = B = I. Colours outside 0..1 are handled as they come.
void changeSaturation(float& R, float& G, float& B, float k);

} // namespace Watercolor
