#pragma once

// Pixels between Qt's QImage and PixelPlane.
//
// qImageToPixelPlane reads a 32-bit RGB or ARGB image as Blue, Green, Red,
// Alpha (a 32-bit RGB image gives an opaque Alpha), an 8-bit indexed image
// whose colour table is grey as Gray (indexes mapped to the grey levels the
// table shows), and converts any other image to one of the 32-bit formats
// first. Without colour management the plane is replaced by a new plane of
// that layout (no profile, no palette), with an opaque 8-bit Alpha added to a
// grey plane when asked. With colour management the plane keeps its channels
// and profile and takes the pixels, converted from the working profile of
// the image's kind (sRGB for colour images) into its own profile.
//
// pixelPlaneToQImage renders a plane: an Indexed channel as an 8-bit indexed
// image with the palette (unless RGB is forced), a Gray channel (with a
// uniformly opaque or no Alpha) or a single channel as an 8-bit grey indexed image,
// everything else as 32-bit RGB, or ARGB when the plane has Alpha. An empty
// plane gives a null image. The pixels are converted from the plane's profile
// into the target profile (a null one, or a plane without profile, stands for
// the working profile of its kind), so grey, CMYK and Lab planes shown as RGB
// come out in their colours.

#include "datastorage/planes/PixelPlane.h"

class QImage;

namespace Pelor::DataStorage {

// Always true.
bool qImageToPixelPlane(PixelPlane& out, const QImage& image, bool colorManaged, bool addOpaqueAlpha);

// True, or false when the image could not be allocated (out unchanged). The
// profile is the one the image's pixels are to be in.
bool pixelPlaneToQImage(QImage& out, const PixelPlane::ProfilePtr& profile, const PixelPlane& plane,
                        bool forceRGB);

} // namespace Pelor::DataStorage
