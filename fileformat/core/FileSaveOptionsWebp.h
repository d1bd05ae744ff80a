#pragma once

// The save option set of WebP: quality 0..100 and lossless encoding.
//
// Settings "<section>/Webp": alpha is set first (WebP always keeps it), then
// "UsedProfile" (true), "UsedExif" (true), "Lostless" (false), "Quality"
// (75; above 100 reads as 100, a negative value as 0). Written back with
// "Quality" before "Lostless".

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
