#pragma once

// The option records of the nine styles together, in style-code order: the
// calculation thread's current and cached options, and the style part of the
// parameter set the host bridge exchanges with the window.

#include "filter/styles/LinotypeParams.h"
#include "filter/styles/PaintStyleParams.h"
#include "filter/styles/PointsParams.h"
#include "filter/styles/PosterParams.h"
#include "filter/styles/StencilParams.h"

namespace Pelor {

struct StyleRecords {
    OilstrParams oil;
    PosterParams comics;
    OutlineParams penInk;
    Linotype::Params linocut;
    WatercolorParams watercolor;
    PastelParams pastel;
    GouacheParams gouache;
    Points::Params points;
    StencilParams stencil;
};

} // namespace Pelor
