#pragma once

// Pictures decoded by Qt's own image readers, for the places that take PNG
// (and, inside zip archives, BMP and WebP) from the toolkit rather than from
// the format manager, with the size checks every outside picture gets.
//
// Edge rules: a picture whose size the reader cannot tell before decoding,
// with a side of 0, a side above kMaxImageSide or more than kMaxImagePixels
// pixels is refused (null result, critical log line) before any pixel is
// allocated. The format hint is tried first; when it does not fit, Qt
// detects the format from the content.

#include <QByteArray>
#include <QImage>

class QIODevice;
class QString;

namespace Pelor::Document::FileFormat {

// Decodes the device with Qt (format hint may be empty). False, with a null
// image, when it cannot be decoded or is too large.
bool readQtImage(QIODevice& device, const QByteArray& formatHint, QImage& image);
// The same for a file (or a ":/" resource); `error`, when given, says why
// it failed (a picture past the limits in imageLimitRefusal's words).
bool readQtImage(const QString& fileName, QImage& image, QString* error = nullptr);

} // namespace Pelor::Document::FileFormat
