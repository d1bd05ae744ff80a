#pragma once

// The emulator's input picture read as canvora-convert reads it: through the
// format its extension names among every built format, else probed as the
// registry probes, and then the document's picture (its one picture layer,
// or the scene graph's composite of its layers, so a layered PSD or PSB, an
// SVG or a native document is painted as it looks). The picture stays as
// the library holds it: in tiles, in its own colour model, depth and
// profile, so that a picture of hundreds of megapixels costs what its tiles
// hold; the host document is made from it a band of rows at a time.

#include "datastorage/planes/PixelPlane.h"

#include <QString>
#include <QStringList>

namespace Pelor::HostEmu {

struct LibraryPicture {
    DataStorage::PixelPlane plane;
    // Whether any pixel is transparent: formats give an opaque alpha to
    // pictures without one.
    bool transparent = false;
    // Whether the picture is grey read from a file without a profile: its
    // samples are sRGB's greys, as the converter takes them, whatever the
    // built-in grey profile it carries says.
    bool srgbGreys = false;
};

// The picture; false with the library's reason in `error` when no format of
// the library opens the file. `damage`, when given, receives what the load
// read with damage (the format's warnings), one line each.
bool readThroughLibrary(const QString& path, LibraryPicture& picture, QString* error = nullptr,
                        QStringList* damage = nullptr);

// Why a file neither the library nor Qt's readers open is not read, after
// "cannot read FILE: ", from their two refusals. Data of no kind the
// library reads is told with Qt's refusal and the library's beside it; a
// file one of the library's formats took for its own is told by that
// format's cause alone, as damaged (or, where the cause says so, of a kind
// the format does not read), for Qt's refusal ("Unsupported image format")
// would read as if the format were unknown; a refusal both give alike (a
// picture past the image limits) once.
QString unreadFileText(const QString& libraryError, const QString& qtError);

} // namespace Pelor::HostEmu
