#pragma once

// Pictures decoded by Qt's own image readers, with the size checks every
// outside picture gets, and the stand-in through which pictures of the other
// kinds are read until the format library's registry reads them.
//
// Edge rules: a picture whose size the reader cannot tell before decoding,
// with a side of 0, a side above kMaxImageSide or more than kMaxImagePixels
// pixels is refused (null result, critical log line) before any pixel is
// allocated. The format hint is tried first; when it does not fit, Qt
// detects the format from the content.

#include "datastorage/planes/PixelPlane.h"
#include "fileformat/core/ImageLimits.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>

class QIODevice;
class QString;

namespace Pelor::Document::FileFormat {

// Decodes the device with Qt (format hint may be empty). False, with a null
// image, when it cannot be decoded or is too large.
bool readQtImage(QIODevice& device, const QByteArray& formatHint, QImage& image);
// The same for a file (or a ":/" resource).
bool readQtImage(const QString& fileName, QImage& image);

namespace Detail {

// Where the format library will read: a picture of any kind, from a device,
// with its file suffix as the format hint, into a plane (blue, green, red
// and alpha, 8 bits, no profile). Until the registry exists, Qt's readers
// decode it.
bool readPlaneStandIn(QIODevice& device, const QByteArray& suffix, DataStorage::PixelPlane& plane);
// The same for a file on disk.
bool readPlaneStandIn(const QString& fileName, DataStorage::PixelPlane& plane);
// Where the format library will make thumbnails: the picture drawn with its
// larger side `largestSide` pixels.
bool readThumbnailStandIn(QIODevice& device, const QByteArray& suffix, int largestSide, QImage& image);

} // namespace Detail

} // namespace Pelor::Document::FileFormat
