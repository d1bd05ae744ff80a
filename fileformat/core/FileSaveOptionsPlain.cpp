// The save option sets without settings: HDR, PDF (with its empty panel)
// and SVG.

#include "fileformat/core/FileSaveOptionsHDR.h"
#include "fileformat/core/FileSaveOptionsPDF.h"
#include "fileformat/core/FileSaveOptionsSVG.h"

#include "fileformat/panels/SaveOptionsPDF.h"

namespace Pelor::Document::FileFormat {

FileSaveOptionsHDR::FileSaveOptionsHDR(FileFormatBase* format, int /*model*/, int /*depth*/, uint32_t capabilities,
                                       uint32_t lost, const QString& section)
    : FileSaveOptionsBase(format, capabilities, lost, section)
{
}

FileSaveOptionsPDF::FileSaveOptionsPDF(FileFormatBase* format, int /*model*/, int /*depth*/, uint32_t capabilities,
                                       uint32_t lost, const QString& section, bool withPanel)
    : FileSaveOptionsBase(format, capabilities, lost, section)
{
    SetUsedLayers(true);
    if (withPanel)
        m_panel = new SaveOptionsPDF(this);
}

FileSaveOptionsSVG::FileSaveOptionsSVG(FileFormatBase* format, int /*model*/, int /*depth*/, uint32_t capabilities,
                                       uint32_t lost, const QString& section)
    : FileSaveOptionsBase(format, capabilities, lost, section)
{
    SetUsedLayers(true);
}

} // namespace Pelor::Document::FileFormat
