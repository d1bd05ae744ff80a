#pragma once

// The emulator's input picture read through the library's own format
// registry: the plane the registry loads (by the file's extension first,
// then by probing) converted into sRGB as a 16-bit RGBA64 image (RGBX64 when
// the plane has no transparent pixel: formats give an opaque alpha to
// pictures without one), so deep pictures keep their 16 bits on the way to
// the host document.

#include <QImage>
#include <QString>

namespace Pelor::HostEmu {

// The picture, or a null image with the registry's reason in `error` when
// the registry does not open the file.
QImage readThroughRegistry(const QString& path, QString* error = nullptr);

} // namespace Pelor::HostEmu
