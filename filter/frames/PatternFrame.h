#pragma once

// The pattern frame: copies of small images ("objects") lined up along the
// four edges of the picture, one image repeated or a random set from one
// library folder, optionally flipped, brightened or darkened and tumbled
// (turned so that their tops point outwards, corners at 45 degrees). The
// result is a transparent BGRA8 frame plane of the picture's size holding the
// objects.
//
// Object height P = round(min(W, H) x 0.25 x width / 100). Every object is
// pasted centred on its place through a square of side
// floor(diagonal of the cell + 1), laid on by the frame compositing. Objects
// whose scaled size rounds to 0 are given at least one pixel; edges too short
// for two objects get only their corners.

#include "app/Geometry.h"

#include <QImage>

#include <vector>

struct PatternFrameOptions;

namespace Pelor {
class ZipModelTree;
}

namespace Pelor::CMM {
class cProcessing;
}

namespace Pelor::DataStorage {
class PixelPlane;
class ProgressData;
} // namespace Pelor::DataStorage

// The objects' height P of the options at a picture size, in pixels: the
// depth of the band of objects along every edge when they tumble.
int patternObjectHeight(const PatternFrameOptions& options, Pelor::ISize size);

// The frame of the options' objects: the given image when textureUrl is
// empty; else the picture at textureUrl (single mode), or, with a library,
// a "zipframe://" URL and randomTexture set, randomCount pictures chosen by
// patternSlots from the folder of that library entry. False for an empty
// size, an invalid image (even with a URL), a picture that cannot be loaded,
// an entry missing from the library, or a cancel.
bool makePatternFrame(const PatternFrameOptions& options, const QImage& image, Pelor::ISize size,
                      Pelor::DataStorage::PixelPlane& out, Pelor::ZipModelTree* library,
                      Pelor::DataStorage::ProgressData* progress);

// The library files shown by the places of the random mode: `count` slots
// filled with indices of `files` files from the frame generator seeded with
// seed + 7 (distinct files while count < files; two files alternate; else
// every file at least once and the gaps filled with the next file). Empty for
// count < 1 or files < 1.
std::vector<int> patternSlots(int count, int files, int randomSeed);

// Clears the canvas, draws the source turned counter-clockwise (on screen)
// by the angle in whole degrees and centred, and writes the canvas into the
// square plane (through the conversion when there is one, else as BGRA8).
// Right angles are pixel copies; other angles resample the four neighbours of
// each point weighted by their alpha.
void renderRotated(const QImage& source, QImage& canvas, Pelor::DataStorage::PixelPlane& square, int angle,
                   Pelor::CMM::cProcessing* conversion);

// Lays the whole square onto the output with its top-left at
// centre - (S / 2, S / 2).
bool pasteCentered(const Pelor::DataStorage::PixelPlane& square, Pelor::DataStorage::PixelPlane& out,
                   const Pelor::IPoint& centre);

// The frame from objects already loaded: one object in the single mode, the
// objects of the slots in order in the random mode. False for an empty size,
// no objects or an invalid one, or a cancel (the objects pasted so far
// stay); true with a transparent plane when P rounds to 0.
bool makePatternFrameFromObjects(const PatternFrameOptions& options, const std::vector<QImage>& objects,
                                 bool randomMode, Pelor::ISize size, Pelor::DataStorage::PixelPlane& out,
                                 Pelor::DataStorage::ProgressData* progress);
