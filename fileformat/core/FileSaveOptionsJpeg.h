#pragma once

// The save option set of JPEG: quality 0..100 and libjpeg's input colour
// space (1 grayscale for colour model 1, 4 CMYK for model 3, 2 RGB else).
//
// Settings "<section>/Jpeg": alpha is cleared first (JPEG keeps none), then
// "UsedProfile" (true), "UsedExif" (true), "Quality" (90; above 100 reads as
// 100, a negative value as 0).

#include "fileformat/core/FileSaveOptions.h"

#include <cstdint>

namespace Pelor::Document::FileFormat {

class FileSaveOptionsJpeg : public FileSaveOptionsBase {
public:
    FileSaveOptionsJpeg(FileFormatBase* format, int model, int depth, uint32_t capabilities, uint32_t lost,
                        const QString& section, bool withPanel);
    ~FileSaveOptionsJpeg() override;

    void LoadSettings();
    void StoreSettings();

    uint32_t m_quality = 90;
    int32_t m_colorSpace = 2;
};

} // namespace Pelor::Document::FileFormat
