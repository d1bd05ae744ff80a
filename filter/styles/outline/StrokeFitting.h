#pragma once

// From thin edge strengths to outline darkness.
//
// thickenLines fits a short straight stroke through the edge pixels around
// every edge pixel P0 (strength >= 1): the pixels of strength >= 1 reached
// from P0 within the box of half size R by steps that never lead back
// towards P0 (at least 4 of them, lying near a line), with a least-squares
// line y = a x + b or x = c y + d that passes within R of P0; the stroke is
// the line's chord in the circle of radius R around P0. Every pixel keeps
// its distance D to the nearest stroke and the strength M of that stroke's
// P0. Finally every pixel gets s = E(-T D E(-0.01 m)) M (E = expApprox, m
// the compressed magnitude): 0 far from every stroke, the stroke's strength
// on it, M in full where m >= 249.38. Small T gives broad lines.
//
// The sums and their integer products are exact; the divisions and all
// after them are in single precision. Reads the cancel flag after every P0
// that drew a stroke and returns false at once, leaving s unchanged. With a
// callback the regions are painted after every row that is a multiple of
// height / 4. R is taken within 0..64.

namespace Pelor {
class OutlineCallback;
namespace DataStorage {
class ProgressData;
}
} // namespace Pelor

namespace Outline {

bool thickenLines(int width, int height, float* strength, const float* magnitude, int radius, float decay,
                  Pelor::DataStorage::ProgressData* progress, Pelor::OutlineCallback* callback);

} // namespace Outline
