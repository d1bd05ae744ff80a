#pragma once

// The save option set of PDF: the base record with layers used; no
// settings; its panel has no controls.

#include "fileformat/core/FileSaveOptions.h"

#include <cstdint>

namespace Pelor::Document::FileFormat {

class FileSaveOptionsPDF : public FileSaveOptionsBase {
public:
    FileSaveOptionsPDF(FileFormatBase* format, int model, int depth, uint32_t capabilities, uint32_t lost,
                       const QString& section, bool withPanel);
};

} // namespace Pelor::Document::FileFormat
