#pragma once

// The save option set of TGA: RLE compression, flipped row order and packed
// pixels, with the colour model given at construction.
//
// Settings "<section>/TGA": "UsedAlpha" (true), "Compress" (false),
// "Flipped" (false), "Packed" (false).

#include "fileformat/core/FileSaveOptions.h"

#include <cstdint>

namespace Pelor::Document::FileFormat {

class FileSaveOptionsTGA : public FileSaveOptionsBase {
public:
    FileSaveOptionsTGA(FileFormatBase* format, int model, int depth, uint32_t capabilities, uint32_t lost,
                       const QString& section, bool withPanel);
    ~FileSaveOptionsTGA() override;

    void LoadSettings();
    void StoreSettings();

    bool m_compress = false;
    bool m_flipped = false;
    bool m_packed = false;
    int32_t m_colorModel = 0;
};

} // namespace Pelor::Document::FileFormat
