// The PDF save panel (no controls).

#include "fileformat/panels/SaveOptionsPDF.h"

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsPDF.h"

namespace Pelor::Document::FileFormat {

SaveOptionsPDF::SaveOptionsPDF(FileSaveOptionsPDF* options) : m_options(options)
{
    setObjectName(QStringLiteral("SaveOptionsPDF"));
    options->LostFeatures();
}

} // namespace Pelor::Document::FileFormat
