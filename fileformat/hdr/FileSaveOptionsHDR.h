#pragma once

// The save job of the Radiance format: nothing to choose, no settings.

#include "fileformat/core/FileSaveOptions.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsHDR : public FileSaveOptionsBase {
public:
    FileSaveOptionsHDR(FileFormatBase* format, uint32_t capabilities, uint32_t lost, const QString& section)
        : FileSaveOptionsBase(format, capabilities, lost, section)
    {
    }
};

} // namespace Pelor::Document::FileFormat
