#pragma once

// The JPEG save option set: quality and the libjpeg input colour space.
//
// m_colorSpace: 1 (grayscale) for colour model 1, 4 (CMYK) for model 3, 2
// (RGB) for every other model. Settings group <section>/Jpeg: "UsedProfile"
// (true), "UsedExif" (true), "Quality" (90; above 100 reads as 100); alpha is
// never used. Read by the constructor, written back by the destructor, both
// only while the application object exists.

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
