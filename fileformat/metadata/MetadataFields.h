#pragma once

// The text and metadata fields the readers take, where the document's
// metadata holds them, and which of them each writer keeps: one table that
// the readers fill, the writers write from and every save tells its losses
// by (docs/formats.md lists it).
//
// - The summary texts: the first directory's ImageDescription, Make, Model,
//   Artist and Copyright, which the tag directory readers (JPEG, TIFF, PSD)
//   copy by the EXIF text rule into "/STD" (Artist as "Author"), where the
//   WebP reader puts them too; every writer of EXIF writes them from there.
// - The first directory's other texts ("/TMP/IFD0": DocumentName, PageName,
//   HostComputer, InkNames, TargetPrinter, the XP fields, the rating).
// - The EXIF, Interoperability and GPS fields ("/EXIF", "GPS"), each kept by
//   a writer whose table of tags holds it.
// - The IPTC datasets ("/IPTC"), kept by a writer of IPTC where named.
// - The XMP packet ("/XMP" "XMLPacket").
// - The JPEG comments ("/TMP/TEXT"), which only the JPEG writer writes.
// The software and the time of the last change are every writer's own, not
// a loss.

#include "document/core/MetaData.h"
#include "fileformat/metadata/MetadataNodes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>


namespace Pelor::Document::FileFormat {

// The first directory's summary texts ("TMP/IFD0" of the root) into the
// root's "STD" container by the EXIF text rule, white space trimmed; the
// empty ones left out.
void AddSummaryTexts(const ContainerNode::ptr& root);

// The metadata's summary texts ("/STD") as ASCII entries of a directory
// node (UTF-8 with their ending zero byte), under the tag names; the empty
// ones left out.
void AddSummaryTextEntries(const ContainerNode::ptr& directory, const MetaData& metadata);

// Whether the metadata hold a field of the table beyond the EXIF, IPTC
// and XMP sections: a summary text, another text of the first directory or
// a JPEG comment (the loss analysis counts them as EXIF and IPTC data).
bool HoldsTextFields(const MetaData& metadata);

// The XMP packet as well-formed UTF-8; empty without one.
QByteArray XmpPacketBytes(const MetaData& metadata);

// The JPEG comments, in their order.
QStringList JpegComments(const MetaData& metadata);

// What a save by the writer of the extension ("png", "jpg", "tif", "webp",
// "psd", "psb", "pelor", ...) leaves out of the metadata, one line for each
// kind of field; `chosen` is whether the save keeps metadata (its Exif
// feature chosen: a user who turns it off is told nothing).
QStringList MetadataLeftOut(const char* extension, const MetaData::ptr& metadata, bool chosen);

} // namespace Pelor::Document::FileFormat
