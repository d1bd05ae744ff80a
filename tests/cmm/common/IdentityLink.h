#pragma once
// Device-link profiles whose table copies its inputs: transforms through them
// show exactly what the pixel packers and the run loop do.

#include "cmm/pipeline/LUT.h"
#include "cmm/profile/Profile.h"
#include "cmm/transform/XForm.h"

namespace Pelor::CMM::Test {

inline cProfile::ptr_t identityLink(uint32_t space, int channels)
{
    cProfile::ptr_t p(new cProfile);
    p->deviceClass = Sig("link");
    p->colorSpace = space;
    p->pcs = space;
    p->SetLUT(Sig("A2B0"), cLUT(0, channels, channels, false));
    return p;
}

} // namespace Pelor::CMM::Test
