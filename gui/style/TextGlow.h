#pragma once

// The glow around the text of hovered text-only tool buttons: a soft ring
// whose alpha peaks at 128 half a radius away from the glyphs and fades to 0
// at the glyphs and one radius plus one away.
//
// A pixel of the text image counts as text when its alpha is 21 or more. Every
// other pixel takes e, the smallest squared distance to a text pixel inside
// the square of half-side `radius` around it (clipped to the image), and gets
// the alpha round(128 · (1 − 2·|0.5 − √(e / (radius + 1)²)|)²) when
// 0 < e < (radius + 1)², else 0. Text pixels get alpha 0.

#include <QColor>
#include <QImage>

namespace Pelor::Style {

// Whether the alpha formula is evaluated in float or in double; the two can
// differ by one where the value lies on a half.
enum class GlowPrecision { Double, Single };

// The glow alpha for a squared distance e at the given radius.
int textGlowAlpha(int squaredDistance, int radius, GlowPrecision precision = GlowPrecision::Double);

// The glow of the text drawn into `text` (any format; read as ARGB32): an
// image of the same size in QImage::Format_ARGB32 whose pixels are `color`
// with the glow alpha. The distances come from a separable pass (row
// distances, then a column minimum), O(radius) per pixel.
QImage textGlowImage(const QImage& text, int radius, const QColor& color,
                     GlowPrecision precision = GlowPrecision::Double);

// The same image by the direct search over the (2·radius + 1)² square of
// every pixel; slow, kept as the reference the fast pass is checked against.
QImage textGlowImageBySearch(const QImage& text, int radius, const QColor& color,
                             GlowPrecision precision = GlowPrecision::Double);

} // namespace Pelor::Style
