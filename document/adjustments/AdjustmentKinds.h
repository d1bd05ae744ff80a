#pragma once

// Makes an adjustment of a type id with its defaults.

#include "document/adjustments/Adjustment.h"

namespace Pelor::Document {

// A new adjustment of the kind (type ids of AdjustmentsInfo), null for ids
// whose kind this build does not make.
Adjustment* CreateAdjustment(int type);

} // namespace Pelor::Document
