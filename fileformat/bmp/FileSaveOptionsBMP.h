#pragma once

// The save job of the BMP format: the bit count, run-length compression and
// the top-down row order, derived from the colour model the set is built
// for. Gray gives 8 bits with a gray colour table (32 with alpha), colour
// models 2 to 5 give 24 bits (32 with alpha) and no compression, any other
// model 0 (the format cannot write it).
//
// Settings: group <section>/BMP ("FileOptions" when the section is empty)
// with "UsedAlpha" (true), "Compress" (false) and "Flipped" (false); read by
// the constructor and written back by the destructor while the application
// object exists. The panel joins with the panels of the other formats.

#include "fileformat/core/FileSaveOptions.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsBMP : public FileSaveOptionsBase {
public:
    FileSaveOptionsBMP(FileFormatBase* format, int colorModel, uint32_t capabilities, uint32_t lost,
                       const QString& section);
    ~FileSaveOptionsBMP() override;

    void LoadSettings();
    void StoreSettings();
    // The bit count and gray flag for the model and the alpha choice.
    void DeriveFromModel();

    uint32_t m_bitsPerPixel = 0;
    bool m_compress = false;
    bool m_flipped = false;
    bool m_grayPalette = false;
    int32_t m_colorModel;
};

} // namespace Pelor::Document::FileFormat
