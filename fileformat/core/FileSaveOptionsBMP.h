#pragma once

// The save option set of BMP: bits per pixel (8 for a gray palette, 24 or
// 32 with alpha), RLE compression and flipped row order.
//
// Settings "<section>/BMP": "UsedAlpha" (true), "Compress" (false),
// "Flipped" (false). After reading, alpha counts as on when both the
// capability and the used word hold 0x4: gray gives 32 or 8 bits and a gray
// palette (Compress kept); models 2..5 give 32 or 24 bits, no palette and no
// compression; any other model 0 bits, no palette, no compression.

#include "fileformat/core/FileSaveOptions.h"

#include <cstdint>

namespace Pelor::Document::FileFormat {

class FileSaveOptionsBMP : public FileSaveOptionsBase {
public:
    FileSaveOptionsBMP(FileFormatBase* format, int model, int depth, uint32_t capabilities, uint32_t lost,
                       const QString& section, bool withPanel);
    ~FileSaveOptionsBMP() override;

    void LoadSettings();
    void StoreSettings();
    // The bit count and gray flag for the model and the alpha choice.
    void DeriveFromModel();

    uint32_t m_bitsPerPixel = 0;
    bool m_compress = false;
    bool m_flipped = false;
    bool m_grayPalette = false;
    int32_t m_colorModel = 0;
};

} // namespace Pelor::Document::FileFormat
