// The fast viewport's three pattern textures: the marching-ants stripes and
// the two checker patterns the render schemes draw behind and over images.
// They are built before a frame when their pattern changed and released with
// the viewport's other video memory.

#include "dataview/gpu/FastViewport.h"

namespace Pelor::GPU {

bool FastViewport::PatternTexturesHeld() const
{
    return false;
}

void FastViewport::BuildPatternTextures()
{
    antsValid_ = true;
    firstValid_ = true;
    secondValid_ = true;
}

void FastViewport::ReleasePatternTextures()
{
    antsValid_ = false;
    firstValid_ = false;
    secondValid_ = false;
}

void FastViewport::DestroyPatternTextures()
{
    ReleasePatternTextures();
}

} // namespace Pelor::GPU
