// The process-wide software text of the PNG and HDR writers.

#include "fileformat/png/PngSoftware.h"

#include "app/ProductInfo.h"

namespace Pelor::Document::FileFormat {

const QByteArray& pngSoftwareText()
{
    static const QByteArray text = QByteArrayLiteral("PELOR ") + productNameTranslated().toUtf8();
    return text;
}

} // namespace Pelor::Document::FileFormat
