#pragma once

// The soft glow painted behind the text of hovered text-only tool buttons: a
// ring around the glyphs whose alpha peaks at 128 half a radius away from them.

#include <QColor>
#include <QImage>

namespace Pelor::Style {

// The glow of a text image (any format; a pixel with alpha 21 or more counts
// as text): an ARGB32 image of the same size, `colour` with the glow's alpha.
// With D the least squared distance from a pixel to a text pixel no more than
// `radius` away on either axis, a non-text pixel gets alpha
// round((1 − u)² · 128) where u = |0.5 − √(D / (radius + 1)²)| · 2 when
// D < (radius + 1)², else 0; text pixels are transparent black.
QImage textGlowImage(const QImage& text, int radius, const QColor& colour);

} // namespace Pelor::Style
