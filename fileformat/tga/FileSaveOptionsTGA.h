#pragma once

// The save job of the TGA format: run-length packets, the top-down row
// order and 16-bit packed pixels for colour without alpha. Alpha is written
// when the format can keep it and the job asks for it.
//
// Settings: group <section>/TGA ("FileOptions" when the section is empty)
// with "UsedAlpha" (true), "Compress", "Flipped" and "Packed" (false); read
// by the constructor and written back by the destructor while the
// application object exists. The panel joins with the panels of the other
// formats.

#include "fileformat/core/FileSaveOptions.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsTGA : public FileSaveOptionsBase {
public:
    FileSaveOptionsTGA(FileFormatBase* format, int colorModel, uint32_t capabilities, uint32_t lost,
                       const QString& section);
    ~FileSaveOptionsTGA() override;

    void LoadSettings();
    void StoreSettings();

    bool m_compress = false;
    bool m_flipped = false;
    bool m_packed = false;
    int32_t m_colorModel;
};

} // namespace Pelor::Document::FileFormat
