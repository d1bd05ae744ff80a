#pragma once

// The canvas textures of the library's "3-Surface" folder: 512 x 512 grey
// height fields (mid-grey mean, light relief) that tile without a seam, since
// the canvas step repeats or mirrors them over the whole painting.
//   001 fine canvas (the default)   005 cold-pressed watercolour paper
//   002 linen                       006 rough watercolour paper
//   003 coarse canvas               007 gesso board
//   004 jute                        008 plaster

#include "LibraryPicture.h"

#include <vector>

namespace Pelor::TextureLib {

inline constexpr int kSurfaceSize = 512;

std::vector<LibraryPicture> surfaceTextures();

} // namespace Pelor::TextureLib
