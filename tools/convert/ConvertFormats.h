#pragma once

// The formats the converter reaches by file extension: every format the
// library builds, registered in the product's registry or not. One row per
// format; its extensions are those of the format's filter text. A format
// that lands later adds its row here.

#include "fileformat/core/FileFormatBase.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Pelor::Tools::Convert {

// A new object of the format that the extension (without the dot, any
// letter case) names; null when no built format does.
std::unique_ptr<Document::FileFormat::FileFormatBase> formatForExtension(const QString& extension);

// Every extension of the table, in table order.
QStringList convertibleExtensions();
// The extensions of the formats that save, in table order: those a
// refused output may be named with (a camera raw format only loads).
QStringList writableExtensions();

// A new object of every format of the table, in table order.
std::vector<std::unique_ptr<Document::FileFormat::FileFormatBase>> convertibleFormats();

} // namespace Pelor::Tools::Convert
