#pragma once

// The fixed ladder of zoom factors of the image view and the plug-in window,
// from 1 % to 6400 %, stepping along it and the mapping to a zoom slider's
// position: factors 0.01 ... 1 spread evenly over [0, 0.5] and 1 ... 64 over
// [0.5, 1], linear in the zoom between neighbouring factors.

double zoomMin(); // 0.01
double zoomMax(); // 64
// The next factor above zoom + 0.001 (64 at the top).
double zoomStepUp(double zoom);
// The next factor below zoom - 0.001 (0.01 at the bottom).
double zoomStepDown(double zoom);
double zoomToSlider(double zoom);
double sliderToZoom(double position);
