#pragma once

// The readers refuse pictures beyond the library's limits
// (datastorage/core/ImageLimits.h) with their damaged-file errors.

#include "datastorage/core/ImageLimits.h"

namespace Pelor::Document::FileFormat {

using DataStorage::imageSizeAccepted;
using DataStorage::kMaxImagePixels;
using DataStorage::kMaxImageSide;

} // namespace Pelor::Document::FileFormat
