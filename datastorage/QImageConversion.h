#pragma once

// Pixels between Qt's QImage and PixelPlane.
//
// qImageToPixelPlane reads a 32-bit RGB or ARGB image as Blue, Green, Red,
// Alpha (a 32-bit RGB image gives an opaque Alpha), an 8-bit indexed image
// whose colour table is grey as Gray (indexes mapped to the grey levels the
// table shows), and converts any other image to one of the 32-bit formats
// first. Without colour management the plane is replaced by a new plane of
// that layout (no profile, no palette), with an opaque 8-bit Alpha added to a
// grey plane when asked.
//
// pixelPlaneToQImage renders a plane: an Indexed channel as an 8-bit indexed
// image with the palette (unless RGB is forced), a Gray channel (with a
// uniform or no Alpha) or a single channel as an 8-bit grey indexed image,
// everything else as 32-bit RGB, or ARGB when the plane has Alpha. An empty
// plane gives a null image.

#include "datastorage/PixelPlane.h"

class QImage;

namespace Pelor::DataStorage {

// Always true. Every caller passes colorManaged false.
bool qImageToPixelPlane(PixelPlane& out, const QImage& image, bool colorManaged, bool addOpaqueAlpha);

// True, or false when the image could not be allocated (out unchanged). The
// profile is the one the image's pixels are to be in.
bool pixelPlaneToQImage(QImage& out, const PixelPlane::ProfilePtr& profile, const PixelPlane& plane,
                        bool forceRGB);

} // namespace Pelor::DataStorage
