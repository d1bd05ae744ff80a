#pragma once

// The save job of the BMP format: the bit count, run-length compression and
// the top-down row order, derived from the colour model the set is built
// for. Gray gives 8 bits with a gray colour table (32 with alpha), colour
// models 2 to 5 give 24 bits (32 with alpha), any other model 0 (the format
// cannot write it). Settings and the panel join with the option sets of the
// other formats.

#include "fileformat/core/FileSaveOptions.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsBMP : public FileSaveOptionsBase {
public:
    FileSaveOptionsBMP(FileFormatBase* format, int colorModel, uint32_t capabilities, uint32_t lost,
                       const QString& section)
        : FileSaveOptionsBase(format, capabilities, lost, section), m_colorModel(colorModel)
    {
        SetUsedAlpha(true);
        DeriveFromModel();
    }

    // The bit count and gray flag for the model and the alpha choice.
    void DeriveFromModel()
    {
        const bool alpha = (m_usedFeatures & 0x4) != 0;
        if (m_colorModel == 1) {
            m_bitsPerPixel = alpha ? 32 : 8;
            m_grayPalette = true;
        } else if (m_colorModel >= 2 && m_colorModel <= 5) {
            m_bitsPerPixel = alpha ? 32 : 24;
            m_grayPalette = false;
            m_compress = false;
        } else {
            m_bitsPerPixel = 0;
            m_grayPalette = false;
            m_compress = false;
        }
    }

    uint32_t m_bitsPerPixel = 0;
    bool m_compress = false;
    bool m_flipped = false;
    bool m_grayPalette = false;
    int32_t m_colorModel;
};

} // namespace Pelor::Document::FileFormat
