#pragma once

// The readers refuse pictures beyond the library's limits
// (datastorage/core/ImageLimits.h): with their damaged-file errors where a
// few header bytes claim a picture the data cannot hold, in words
// (imageLimitText) where the file holds it.

#include "datastorage/core/ImageLimits.h"

#include <QCoreApplication>

namespace Pelor::Document::FileFormat {

using DataStorage::imageLimitText;
using DataStorage::imageSizeAccepted;
using DataStorage::kMaxImagePixels;
using DataStorage::kMaxImageSide;

// The words of a picture refused by the limits when it is read: "The image
// of 32,768 × 32,769 pixels is larger than the program opens: at most ...".
inline QString imageLimitRefusal(int64_t width, int64_t height)
{
    return imageLimitText(width, height, QCoreApplication::translate("FileFormat", "the program opens"));
}

} // namespace Pelor::Document::FileFormat
