#pragma once
// Reading and writing of the lookup-table tag types lut8 ('mft1'), lut16
// ('mft2'), lutAtoB ('mAB ') and lutBtoA ('mBA ') into and from cLUT.

#include "cmm/profile/TagTypes.h"

namespace Pelor::CMM {

std::unique_ptr<cTagRecord> ReadLUTTag(sTagIO& io);
bool WriteLUTTag(sTagIO& io);

} // namespace Pelor::CMM
