#pragma once

// The parameter set the host bridge and the painting window exchange: the
// option records of the nine styles in style-code order, then the
// post-processing options.

#include "filter/postart/PostArtOptions.h"
#include "filter/styles/StyleRecords.h"

namespace Pelor {

struct FilterParameters : StyleRecords {
    PostArtOptions postArt;
};

} // namespace Pelor
