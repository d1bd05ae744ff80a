#pragma once

// The compressed text record of the native format, the whole content of its
// block: uint32 byte count (2 x the UTF-16 code units), then one zlib stream
// of the code units in the file's byte order, written through a
// PelorZipPredCodec (with the filter byte when the text has exactly 4096
// units). An empty text is a count of 0 and the 8-byte stream of no data.

#include "fileformat/native/PelorContainer.h"

#include <QString>

namespace Pelor::Document::FileFormat {

// Installs a codec of its own for the text and puts the structure's codec
// back afterwards; returns 4 + the compressed length.
int64_t WriteCompressedText(BaseReadWrite& structure, const QString& text);
// A null string when fewer units come back than the count says, or when the
// count is more than the rest of the block could inflate to; the view keeps
// the record's codec.
QString ReadCompressedText(BlockFileStruct& view);

} // namespace Pelor::Document::FileFormat
