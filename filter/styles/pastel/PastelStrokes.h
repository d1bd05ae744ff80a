#pragma once

// The pastel strokes. Each stroke starts at the candidate pixel (among a few
// drawn at random) where the canvas differs most from the stroke colours,
// grows in both directions across the angle field (traceStroke) until it
// reaches its length, would turn back towards its start, leaves the
// rectangle or meets a different colour, and is painted as a chain of soft
// round dabs whose opacity is the texture's (paintStroke). In the last third
// of the strokes shorter strokes are painted too and their starts are chosen
// among thirty times as many candidates.
//
// Random numbers: the generator state = state x 214013 + 2531011 (mod 2^32),
// started at 12345 and carried on from stroke to stroke; each draw is
// ((state >> 16) & 0x7fff) / 32767.

#include "filter/styles/PaintStyleParams.h"
#include "filter/styles/pastel/PastelPlanes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace Pelor {
class BaseCallback;
namespace DataStorage {
class ProgressData;
}
} // namespace Pelor

namespace Pastel {

// The diagonal sqrt(W^2 + H^2) in float, the sum of squares in 64-bit
// integers (negative sizes count as 0).
float diagonalLength(int width, int height);

// The stroke quantities of a record for a rectangle of width x height pixels
// whose whole image has the diagonal `diagonal` (all float arithmetic).
struct StrokeSettings {
    float scale = 0.0f;         // s = diagonal x 0.001
    float baseWidth = 0.0f;     // strokeWidth x s
    float radiusFactor = 0.0f;  // baseWidth / 3.7: dab radius per point of a stroke
    float step = 0.0f;          // (0.6 s + 0.4) x intensity
    float inertia = 0.0f;       // 1 - turnRate
    float tolerance = 0.0f;     // colorTolerance
    float maxLength = 0.0f;     // maxLength x s
    float minLength = 0.0f;     // s x minLength / 5 (a quarter in the last third)
    int candidates = 1;         // 11 - smoothing (thirty times as many in the last third)
    int64_t strokes = 0;        // N = trunc(sqrt(W^2 + H^2) x density x 10)
};
StrokeSettings strokeSettings(const PastelParams& params, float diagonal, int width, int height);

// A live preview is considered after the strokes whose number is a non-zero
// multiple of this, at most once a second.
inline constexpr int64_t kPreviewEvery = 128;

// The candidates of stroke k's start and the length it must exceed to be
// painted: the settings' in the first two thirds (k + 1 below 2N / 3), thirty
// times the candidates and a quarter of the length after.
struct StrokePhase {
    int candidates;
    float minLength;
};
StrokePhase strokePhase(const StrokeSettings& settings, int64_t k);

// Room for the points of one stroke: point 0 and, per direction, one more
// than the length allows when the summed steps fall short of the maximum
// length by rounding.
int pointCapacity(float maxLength, float step);

// The unit vector (-sin theta, cos theta) across each angle theta, two
// floats per pixel: the way strokes run there.
void strokeDirections(const float* angle, size_t pixels, float* directions);

// Grows a stroke from the pixel (x0, y0) in direction dir (+1 or -1),
// appending its points to xs and ys from `count` on. `directions` holds the
// strokeDirections of the angle plane. The direction starts as dir x
// (-sin theta, cos theta) of the angle at the start and turns by
// (1 - inertia) towards the local one at each step; a step lands at
// P + step x D. Growth ends when the step would come closer to the start
// than the step before, when the rounded point (halves away from zero)
// leaves the width x height rectangle, when its colour differs from the
// start's by 0.5 dR^2 + 1.6 dG^2 + 0.9 dB^2 > tolerance, when the length
// reaches maxLength, or when `capacity` points are held.
void traceStroke(int width, int height, int x0, int y0, int dir, int& count, float step, float tolerance,
                 float maxLength, float inertia, float* xs, float* ys, int capacity, const float* colour,
                 const float* directions);

// A stroke grown from its start (x0, y0) both ways along the directions
// while the colour stays near the start's (traceStroke, +1 then -1): the
// count of its points, the start's first.
int traceFromStart(const Planes& planes, const StrokeSettings& settings, const float* directions, int x0, int y0,
                   float* xs, float* ys, int capacity);

// Paints the stroke's points in order as dabs of radius r = radiusFactor x
// count: a pixel at squared distance d^2 < (r + 1)^2 from a point moves
// towards the stroke colour by (1 - d^2 / (r + 1)^2)^3 x its texture opacity.
void paintStroke(Planes& planes, const float* xs, const float* ys, int count, float radius, const float* colour);

// Canvas red, green and blue as bytes (v x 255 rounded half away from zero,
// clamped) into the RGBA buffer; the fourth bytes stay as they are.
void writeCanvas(const Planes& planes, uint8_t* rgba);

// Time spent in each part of the loop, for the log (in batches: the
// judging and tracing ahead on the pool counts as start, a trace again as
// grow, the waiting and laying as paint).
struct StrokeTimes {
    std::chrono::nanoseconds setup{}, loop{};                          // set-up, whole loop
    std::chrono::nanoseconds start{}, grow{}, paint{}, show{}, progress{}; // parts of the loop
    // In batches: how many, the starts that moved in the walk (traced
    // again) and the candidates judged again there.
    int64_t batches = 0, movedStarts = 0, judgedAgain = 0;
};

// Paints settings.strokes strokes on the canvas. On one worker (the styles'
// worker bound, or a picture below the work grain) each stroke is painted as
// it comes; on more, the strokes are judged and traced ahead in batches on
// the job pool, chosen in order, and wait to be laid together
// (PastelAhead.h), so that the painting is the same for any number of
// workers. With a callback the canvas is shown through `output` at most once
// a second, after a stroke of a number that kPreviewEvery divides (a batch
// then ends there). Progress: a stage of weight 0.8 with one step per stroke. False
// when the cancel flag ended the loop early.
bool paintStrokes(Planes& planes, const StrokeSettings& settings, Pelor::BaseCallback* callback, uint8_t* output,
                  Pelor::DataStorage::ProgressData* progress, StrokeTimes& times);

} // namespace Pastel
