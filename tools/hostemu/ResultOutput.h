#pragma once

// The emulator's result image written as a host saves it: by Qt's writer of
// the file name's extension, through a temporary file renamed over the path
// only when the whole image was written, so a failed write leaves no file
// behind and an existing one as it was. A picture with a side above what
// the library's format of that extension stores (JPEG 65500, WebP 16383,
// ...: the same codec libraries) is refused before anything is written,
// with the limit in words.

#include <QImage>
#include <QString>

namespace Pelor::HostEmu {

// True when the image was written; false with the reason in `error`.
bool writeResultImage(const QString& path, const QImage& image, QString& error);

} // namespace Pelor::HostEmu
