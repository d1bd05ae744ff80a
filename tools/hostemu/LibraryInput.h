#pragma once

// The emulator's input picture read as canvora-convert reads it: through the
// format its extension names among every built format, else probed as the
// registry probes, and then the document's picture (its one picture layer,
// or the scene graph's composite of its layers, so a layered PSD or PSB, an
// SVG or a native document is painted as it looks). The picture is
// converted into sRGB as a 16-bit RGBA64 image (RGBX64 when it has no
// transparent pixel: formats give an opaque alpha to pictures without one),
// so deep pictures keep their 16 bits on the way to the host document.

#include <QImage>
#include <QString>
#include <QStringList>

namespace Pelor::HostEmu {

// The picture, or a null image with the library's reason in `error` when no
// format of the library opens the file. `damage`, when given, receives what
// the load read with damage (the format's warnings), one line each.
QImage readThroughLibrary(const QString& path, QString* error = nullptr, QStringList* damage = nullptr);

} // namespace Pelor::HostEmu
