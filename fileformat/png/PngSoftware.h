#pragma once

// The software text that the PNG and Radiance HDR writers store: "PELOR "
// followed by the product name as UTF-8, built once per process.

#include <QByteArray>

namespace Pelor::Document::FileFormat {

// Built on first use (thread-safe) and kept for the life of the process.
const QByteArray& pngSoftwareText();

} // namespace Pelor::Document::FileFormat
