#pragma once

// The emulator's result picture written as a host saves it: through the
// library's format of the file name's extension (canvora-convert's writers,
// which take the picture from its tiles), through a temporary file renamed
// over the path only when the whole picture was written, so a failed write
// leaves no file behind and an existing one as it was. A picture with a side
// above what that format stores (JPEG 65500, WebP 16383, ...) is refused
// before anything is written, with the limit in words.

#include "datastorage/planes/PixelPlane.h"

#include <QString>

namespace Pelor::HostEmu {

// True when the picture was written; false with the reason in `error`.
bool writeResultImage(const QString& path, const DataStorage::PixelPlane& picture, QString& error);

} // namespace Pelor::HostEmu
