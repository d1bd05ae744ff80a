#pragma once

// The WebP save option set: quality and lossless coding.
//
// Settings group <section>/Webp: "UsedProfile" (true), "UsedExif" (true),
// "Lostless" (false, read before "Quality" and written after it), "Quality"
// (75; above 100 reads as 100); alpha is always used. Read by the
// constructor, written back by the destructor, both only while the
// application object exists.

#include "fileformat/core/FileSaveOptions.h"

#include <cstdint>

namespace Pelor::Document::FileFormat {

class FileSaveOptionsWebp : public FileSaveOptionsBase {
public:
    FileSaveOptionsWebp(FileFormatBase* format, int model, int depth, uint32_t capabilities, uint32_t lost,
                        const QString& section, bool withPanel);
    ~FileSaveOptionsWebp() override;

    void LoadSettings();
    void StoreSettings();

    uint32_t m_quality = 75;
    bool m_lossless = false;
};

} // namespace Pelor::Document::FileFormat
