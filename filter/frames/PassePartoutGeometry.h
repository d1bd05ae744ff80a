#pragma once

// The sizes a passe-partout frame derives from its options and the picture
// size: board width, window, corner sizes and radii, bevel width, shadow
// offset and light point.
//
// All roundings are half away from zero. Options outside their panel ranges
// are clamped to them first (frameWidth 1..100, shearWidth and cornerSize
// 0..100). The bevel width never exceeds K - 1, so the bevel stays on the
// board; a picture too small for a window (W or H at most 2K) gets an empty
// window, and the engine then draws the board alone.

#include "app/Geometry.h"

struct PassePartoutOptions;

struct PassePartoutGeometry {
    int width = 0, height = 0;
    int boardWidth = 2;       // K: round(frameWidth / 100 x min(W, H) / 3) in floats, at least 2
    Pelor::IRect window;      // (K, K)-(W - K, H - K), empty when the picture is too small
    int cornerDivisor = 2;    // S: 3 with cornerFully, else 2
    int cornerSize = 0;       // c: round((m - 2K) / S x cornerSize / 100)
    int radiusX = 0;          // rx of the rounded corners
    int radiusY = 0;          // ry of the rounded corners
    int cornerX = 0;          // o: c, rx, or 0 without corners
    int cornerY = 0;          // t: c, ry, or 0 without corners
    int bevelWidth = 1;       // Q: whole part of ((K - 1) x shearWidth / 100 + 0.5), 1 .. K - 1
    int shadowShift = 0;      // Sh: round(shearWidth / 100 x m / 3)
    int shadowOffset = 1;     // U: Sh, or 1 when Sh < 2
    double lightX = 0, lightY = 0; // the light point of the options' angles

    bool hasWindow() const { return !window.isEmpty(); }
};

PassePartoutGeometry passePartoutGeometry(const PassePartoutOptions& options, const Pelor::ISize& size);
