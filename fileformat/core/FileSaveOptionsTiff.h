#pragma once

// The save option set of TIFF: compression, planar configuration, byte
// order, JPEG quality and the strip or tile layout, with the compressions
// that the sample depth and transparency allow.
//
// From the colour model (channels counted with alpha: gray 2, RGB 4, CMYK 5,
// Lab 4; any other model counts 4), the depth code and the image size:
//   m_smallImage       width * height (64-bit) < 5,000,000
//   budget             33,554,432 / channels / bytes per sample
//   m_maxRowsPerStrip  min(budget / width, 320); a width of 0 counts as 1
//   m_rowFits          width <= budget
//   m_division         0 small image, else 1 when a row fits, else 2
//   m_allowedCompressions  0x1F (JPEG offered) for 8-bit samples without
//                      alpha (capability and used word both 0x4), else 0x0F
// Settings "<section>/Tiff": "UsedAlpha", "UsedProfile", "UsedExif" (true);
// "Planar" (1; 0 or above 2 read as 1), "Quality" (100; at most 100),
// "Compression" (1; 1, 5, 7, 8, 32773 kept, 32946 read as 8, others as 1),
// "Format" (0x4949; anything but 0x4949 or 0x4D4D read as 0x4949). Tiles are
// 64 by 64 and strips 20 rows after reading; "UsedLayers", "Division",
// "TileWidth", "TileHeight" and "RowsPerStrip" are only written.

#include "fileformat/core/FileSaveOptions.h"

#include <cstdint>

namespace Pelor::Document::FileFormat {

class FileSaveOptionsTiff : public FileSaveOptionsBase {
public:
    FileSaveOptionsTiff(FileFormatBase* format, int model, int depth, uint32_t width, uint32_t height,
                        uint32_t capabilities, uint32_t lost, const QString& section, bool withPanel);
    ~FileSaveOptionsTiff() override;

    void LoadSettings();
    void StoreSettings();

    uint32_t m_quality = 100;
    uint16_t m_compression = 1;
    uint16_t m_planar = 1;
    uint16_t m_byteOrder = 0x4949;
    int32_t m_division = 0;
    uint32_t m_tileWidth = 64;
    uint32_t m_tileHeight = 64;
    uint32_t m_rowsPerStrip = 20;
    uint8_t m_allowedCompressions = 0x0F;
    bool m_smallImage = true;
    uint16_t m_bitsPerSample = 8;
    bool m_rowFits = true;
    uint32_t m_maxRowsPerStrip = 320;
};

} // namespace Pelor::Document::FileFormat
