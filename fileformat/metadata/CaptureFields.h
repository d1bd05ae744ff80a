#pragma once

// A camera's capture settings as the camera RAW reader files them: under
// the decoder's own names ("/EXIF" "iso_speed", "shutter", "timestamp"...,
// "/TMP/LensInfo" "Lens", the "/GPS" triples), which the native format
// keeps as they are. One table maps each to the EXIF or GPS tag that holds
// it, in EXIF's form and units (ExposureTime in seconds as a rational, ISO
// a whole number, DateTimeOriginal the local time as "2009:07:21
// 13:03:20", a latitude its degrees, minutes and seconds beside its
// reference letter), for every writer of EXIF: the tag directory writers
// through ExifDirectoryNode, GpsDirectoryNode and AddSummaryTextEntries,
// the EXIF block writer by tag name, and the loss lines, which do not tell
// a mapped field as lost where the writer's table holds its tag.

#include "document/core/MetaData.h"

#include <QByteArray>
#include <QVariant>

namespace Pelor::Document::FileFormat {

// Which directory a capture field's tag belongs to.
enum class CaptureDirectory { Image, Exif, Gps };

// The value the capture fields give the tag of that name (an EXIF, GPS or
// first directory tag name), in the form a writer of that tag takes;
// invalid where the metadata hold none (a zero, an empty text, GPS the
// decoder did not parse).
QVariant CaptureFieldValue(const MetaData& metadata, const char* tag);

// The tag names of the table's rows of a directory, in the table's order.
QList<QByteArray> CaptureTags(CaptureDirectory directory);

// The tag a field of a section ("/EXIF" "shutter", "/GPS" "altitude") is
// written as; empty but not null for the decoder's own account of the file
// (its picture's size, turn and colours, its normalised names, its flags),
// which is written as no capture field and is no loss, as a file's own
// picture fields are not; null for a field of no row.
QByteArray CaptureTagOf(const char* section, const QByteArray& key);

// Whether a "/STD" value is the camera RAW reader's copy of a capture
// field the table maps (its "Comment" of "/EXIF" "desc", its
// "CreationDate" of "timestamp"): a writer writes the field by its row
// once, never the copy beside it.
bool IsCaptureCopy(const MetaData& metadata, const char* stdKey);

} // namespace Pelor::Document::FileFormat
