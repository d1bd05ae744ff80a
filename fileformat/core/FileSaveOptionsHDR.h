#pragma once

// The save option set of Radiance HDR: nothing beyond the base record, no
// settings and no panel.

#include "fileformat/core/FileSaveOptions.h"

#include <cstdint>

namespace Pelor::Document::FileFormat {

class FileSaveOptionsHDR : public FileSaveOptionsBase {
public:
    FileSaveOptionsHDR(FileFormatBase* format, int model, int depth, uint32_t capabilities, uint32_t lost,
                       const QString& section);
};

} // namespace Pelor::Document::FileFormat
