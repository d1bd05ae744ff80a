#pragma once
// What LibRaw knows of a camera raw file as a metadata node tree, keyed by
// LibRaw's own field names: "TMP" / "LensInfo" (with "dng", "makernotes" and
// "nikon"), "STD", "XMP", "GPS" (with "Longitude", "Latitude" and
// "gpstimestamp ", trailing blank included) and "EXIF". Every key is
// written, zeros and empty texts included.

#include "fileformat/metadata/MetadataNodes.h"

#include <libraw/libraw_types.h>

namespace Pelor::Document::FileFormat {

void ReadRawFileMetadata(const ContainerNode::ptr& root, const libraw_data_t& decoder);

// A data node of that name with one value, replacing one of the same name.
void AddDataValue(const ContainerNode::ptr& container, const char* key, const QVariant& value);
// A child container holding "Deg", "min" and "sec".
void AddGpsTriple(const ContainerNode::ptr& container, const char* name, const float (&values)[3]);

} // namespace Pelor::Document::FileFormat
