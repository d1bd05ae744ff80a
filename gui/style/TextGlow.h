#pragma once

// The soft halo drawn behind the captions of hovered text-only tool buttons,
// shared by the skin and modern styles: each style renders its caption into
// an image and asks for the halo around it.

#include <QColor>
#include <QImage>

namespace Pelor::Style {

// A pixel of `text` whose alpha is above 20 counts as text. Every other pixel
// takes the least squared distance d² to a text pixel within `radius` pixels
// in each direction (the square window clipped to the image); when
// 0 < d² < (radius + 1)² its alpha is round(128 · (1 − 2·|0.5 − √(d² / (radius + 1)²)|)²),
// computed in single precision, else 0; text pixels get alpha 0. The result
// has the size of `text`, Format_ARGB32, every pixel `colour` with that
// alpha: a ring that peaks half a radius away from the glyphs.
QImage textGlowImage(const QImage& text, int radius, const QColor& colour);

} // namespace Pelor::Style
