#pragma once

// The mask passes that shadows and glows share: the pixel reach of a blur
// size, and the spread-or-choke-then-blur pass that hardens a float mask out
// (spread) or in (choke) by a part of the size and softens it over the rest.
// The Gaussian blur itself is gaussianBlurChannel (datastorage/blur).

#include "app/Geometry.h"

namespace Pelor::DataStorage {
class DataChannel;
class Region;
} // namespace Pelor::DataStorage

namespace Pelor::Document {

// The size-like ranges of the effect panels; stored and scaled values are
// clamped to them.
inline constexpr int kEffectMaxDistance = 3000;
inline constexpr int kEffectMaxSize = 250;

// Half away from zero.
int EffectRound(double v);

// The pixel reach of a blur of the size: round(1.2 size + 0.5) (0 gives 1,
// 250 gives 301). Sizes are clamped to 0..250 first, so no reach overflows.
int BlurExtent(int size);

// The offset of a light from the angle (degrees) at the distance, the shadow
// lying opposite: (round(-cos a * d), round(sin a * d)).
IPoint EffectOffset(int angle, int distance);

// Hardens the float mask and dilates it (spread) or erodes it (choke) by the
// true disc of radius round(p / 100 * size) pixels (exact, at a cost that
// does not grow with the radius), then blurs it over the rest of the size
// (sigma max(1, rest / 2.5)), clamped to 0..1, from the mask's corner to the
// region's far sides (so that the samples in the region do not depend on
// where it starts; the mask must hold valid samples as far as the blur
// reads). False when
// both spread and choke are given (nothing changed), when the mask is not
// float, or when the cancel flag is set. size is clamped to 0..250, spread
// and choke to 0..100.
bool SpreadAndBlur(int size, int spread, int choke, DataStorage::Region& region, DataStorage::DataChannel& mask,
                   int* cancel);

} // namespace Pelor::Document
