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
//   HostComputer, TargetPrinter, the XP fields, the ratings).
// - The EXIF, Interoperability and GPS fields ("/EXIF", "GPS"), each kept by
//   a writer whose table of tags holds it; a camera RAW file's capture
//   settings, lens and GPS data under their EXIF tags (CaptureFields.h).
// - The IPTC datasets ("/IPTC"), kept by a writer of IPTC where named.
// - The XMP packet ("/XMP" "XMLPacket").
// - The JPEG comments ("/TMP/TEXT"), which the JPEG writer writes and the
//   native format stores.
// - The image resources of a PSD, or of a JPEG's Photoshop segments, that
//   no save writes ("/TMP/FileHints" kImageResourcesLeftOutHint), which
//   every save names, and a PSD's linked files (kLinkedFilesLeftOutHint),
//   which the PSD and native saves name.
// - The fields of a TIFF's first directory, or of the first directory of
//   an EXIF block (a JPEG's, a PSD's, a WebP's), that no save writes (its
//   position on the page, GeoTIFF's fields, a printer's PrintIM, a private
//   number..., kFirstDirectoryFieldsLeftOutHint), which every save names.
// The software and the time of the last change are every writer's own, not
// a loss, and so are the fields that describe a file's own picture
// (DescribesFilePicture): no writer copies another file's. Its Orientation
// is the document's pixels' (StoredOrientation), which every writer of EXIF
// writes and the others tell as lost.

#include "document/core/MetaData.h"
#include "fileformat/metadata/MetadataNodes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>


namespace Pelor::Document::FileFormat {

// The "/TMP/FileHints" value a tag directory read leaves of a maker note
// it passed over: its size in bytes. No writer writes a maker note again
// (one an EXIF block read holds neither): its offsets point into the file
// it was read from, so every save names it (MetadataLeftOut).
inline constexpr char kMakerNoteLeftOutHint[] = "MakerNoteLeftOut";
// The "/TMP/FileHints" value a TIFF read leaves of the editor's layers its
// first directory holds (ImageSourceData, 37724), which it does not read and
// no save writes: their size in bytes. Every save names them.
inline constexpr char kLayerDataLeftOutHint[] = "LayerDataLeftOut";
// The "/TMP/FileHints" value a TIFF read, or the read of an EXIF block
// (JPEG, PSD, WebP), leaves of its first directory's fields that no save
// writes (FirstDirectoryFieldsLeftOut): their names, one a line. Every save
// names them, as TIFF fields where the file read was a TIFF, else as EXIF
// fields.
inline constexpr char kFirstDirectoryFieldsLeftOutHint[] = "FirstDirectoryFieldsLeftOut";

// The fields of a first directory read from a file (a "TMP/IFD0"
// container) that no save writes, by the names the reader gave them, in
// the directory's order: every one that holds values but the summary texts
// and the other texts of the table, the resolution, the software and the
// time of the last change (every writer's own), the fields of the file's
// picture (DescribesFilePicture), and the image resources and the editor's
// layers, which their own hints name (the position on the page, a clipping
// path, GeoTIFF's fields, a printer's PrintIM, DNG's fields, padding, a
// field no table names...).
QStringList FirstDirectoryFieldsLeftOut(const ContainerNode& ifd0);

// Those of the root's first directory ("TMP/IFD0", none without one) into
// the root's "TMP/FileHints" kFirstDirectoryFieldsLeftOutHint, where there
// are any.
void AddFirstDirectoryFieldsLeftOut(const ContainerNode::ptr& root);

// The first directory's summary texts ("TMP/IFD0" of the root) into the
// root's "STD" container by the EXIF text rule, white space trimmed; the
// empty ones left out.
void AddSummaryTexts(const ContainerNode::ptr& root);

// The "/TMP/FileHints" value a PSD read (or a JPEG read, of its Photoshop
// segments) leaves of the image resources no save writes: their ids,
// blank-separated, ascending.
inline constexpr char kImageResourcesLeftOutHint[] = "ImageResourcesLeftOut";
// The "/TMP/FileHints" value a PSD read leaves of the linked files of its
// smart objects (the "lnk2", "lnk3", "lnkD" and "lnkE" blocks), which no
// save writes: one a line, "'A.png' (embedded)" (or "(external)",
// "(alias)"), in their visible form.
inline constexpr char kLinkedFilesLeftOutHint[] = "LinkedFilesLeftOut";

// Whether a field describes a file's own picture and its storage rather
// than what the picture is: its size, samples and their layout,
// compression, strips and tiles, thumbnail, colour space, colorimetry, the
// order of its compressed components and how its stored pixels are turned
// to show (Orientation). A writer of EXIF writes its own such fields where
// it needs them and never another file's, which would point at bytes the
// save does not hold or say what its picture is not.
bool DescribesFilePicture(const QByteArray& name);

// The EXIF orientation of the document's pixels as they stand: how a
// program that honours the field turns them to show the picture, 2 to 8
// ("/STD" "Orientation"), else 1. The readers that turn a file's pixels
// upright (JPEG, TIFF, camera RAW, Radiance) leave it out; those that keep
// them as stored (WebP, PSD and PSB, and PNG of its eXIf chunk) give the
// file's (AddStoredOrientation, SetStoredOrientation).
// The native format keeps it with the document, every writer of EXIF
// writes it as its Orientation (its thumbnail's too), never the file's,
// and the writers of no EXIF tell it as lost.
unsigned StoredOrientation(const MetaData& metadata);

// The first value of a first directory's Orientation entry (a container
// of the tree, null or empty for none); none where the directory holds no
// such entry or one of no values (a count of 0), which exiftool reads as
// no Orientation.
QVariant DirectoryOrientation(const ContainerNode::ptr& directory);

// The Orientation of a first directory (a container of the tree, null or
// empty for none) where it turns or mirrors the pixels, 2 to 8 (the first
// value of an entry of more); 0 otherwise.
unsigned DirectoryTurningOrientation(const ContainerNode::ptr& directory);

// A reader that keeps a file's pixels as stored and fills the metadata
// itself (PNG, of its eXIf chunk): their orientation, where it is 2 to 8.
void SetStoredOrientation(MetaData& metadata, unsigned orientation);

// A reader that keeps a file's pixels as stored: the Orientation of the
// file's first directory (`directory`, a container of the tree) into the
// root's "STD" container, where it is 2 to 8; `without` (where 2 to 8) in
// its stead where the directory holds no Orientation entry.
void AddStoredOrientation(const ContainerNode::ptr& root, const ContainerNode::ptr& directory, unsigned without = 0);

// The value to write of a summary text's field (ImageDescription, Make,
// Model, Artist, Copyright): the field as read ("/TMP/IFD0"), its blanks
// kept, while the summary is still its text (a field of blanks alone while
// the summary holds none); else the summary.
QVariant SummaryFieldValue(const MetaData& metadata, const char* tag, const QVariant& summary);

// The metadata's summary texts ("/STD") as ASCII entries of a directory
// node (UTF-8 with their ending zero byte), under the tag names, each by
// SummaryFieldValue; the empty ones left out.
void AddSummaryTextEntries(const ContainerNode::ptr& directory, const MetaData& metadata);

// The first directory's other texts ("/TMP/IFD0") that the TIFF table
// names as entries of a directory node: DocumentName, PageName,
// HostComputer and TargetPrinter by the EXIF text rule, the XP
// fields' UCS-2 bytes and the ratings as read; the empty ones left out.
void AddFirstDirectoryTextEntries(const ContainerNode::ptr& directory, const MetaData& metadata);

// The EXIF directory of the metadata ("/EXIF") as a node named "EXIF" for a
// tag directory writer, its Interoperability directory with it: without the
// fields that describe the file's picture, and without a GPS directory a
// reader filed below it, which belongs beside it (GpsDirectoryNode).
ContainerNode::ptr ExifDirectoryNode(const MetaData& metadata);

// The Flashpix version an EXIF directory of a JPEG or TIFF file holds, the
// writer's own as the EXIF version is (exiftool, after the EXIF standard,
// finds one missing otherwise): 1.0, the only one.
void AddFlashpixVersion(const ContainerNode::ptr& exif);

// The GPS directory of the metadata as a node named "GPS": the "GPS"
// section, and one that the EXIF block reader filed below "/EXIF".
ContainerNode::ptr GpsDirectoryNode(const MetaData& metadata);

// A save's line of fields it leaves out, in the words of the others: "the
// EXIF fields A and B are not kept (why)"; `kind` is the singular, and the
// plural adds an "s".
QString FieldsNotKeptLine(const char* kind, const QStringList& names, const QString& why);

// Whether a value of a temporary section ("/TMP/<subsection>") is a field
// of the table, which the native format stores with the document: the first
// directory's texts as read ("IFD0": the summary texts' fields, whose
// blanks SummaryFieldValue keeps, and the other texts), the JPEG comments
// ("TEXT") and a camera
// RAW file's lens ("LensInfo", CaptureFields.h). The rest of "/TMP" is a
// reader's record of the file it read (its whole first directory, the
// decoder's values, hints), which no save keeps.
bool IsTemporaryTableField(const QByteArray& subsection, const QByteArray& name);

// Whether the metadata hold a field of the table beyond the EXIF, IPTC
// and XMP sections: a summary text, another text of the first directory or
// a JPEG comment (the loss analysis counts them as EXIF and IPTC data).
bool HoldsTextFields(const MetaData& metadata);

// The XMP packet as well-formed UTF-8; empty without one. It leaves out the
// properties that restate a field every writer writes its own of: those of
// the file's own picture (its size, samples, colours and orientation of the
// TIFF and EXIF namespaces, the profile and mode of the Photoshop one), as
// the EXIF writers leave their fields (DescribesFilePicture), its
// resolution (the document's, which the writer writes), the software, the
// time of the last change (xmp:ModifyDate, tiff:DateTime) and the EXIF and
// Flashpix versions: the writer writes its own. A packet read from a JPEG
// with extended XMP ("XMP" "ExtendedXMP", the extension's serialisation)
// comes as one packet: the extension's descriptions, without those
// properties either, merged into it and its "xmpNote:HasExtendedXMP"
// dropped. A packet that does not read as XML, which XMP readers refuse,
// gives none (and none of XmpStandardPacketBytes' either): the saves tell
// it as not kept. One too large for Qt's reader in time is kept as read.
QByteArray XmpPacketBytes(const MetaData& metadata);
// The JPEG's two parts, each without the properties XmpPacketBytes leaves
// out: the standard packet and the extension with the GUID the standard
// packet names for it (both empty without an extension): the GUID read,
// or the MD5 digest of the extension's bytes, as extended XMP names it,
// where it lost a property (the standard packet then names that one). A
// packet that names an extension the read left out (damaged, or not in the
// file) goes out without its "HasExtendedXMP", from this and from
// XmpPacketBytes: it names none no file holds.
QByteArray XmpStandardPacketBytes(const MetaData& metadata, QByteArray* extended, QByteArray* guid);
// An XMP packet's bytes as read as UTF-8 text: one in UTF-16 or UTF-32,
// which a TIFF's and a PSD's packet may be (told by a byte order mark or
// by its first "<" in two or four bytes, as XML tells the encoding),
// decoded without its byte order mark, an XML declaration before it then
// naming UTF-8; a UTF-8 one as read, any sequence
// of no character as U+FFFD. The saves write this (JPEG and WebP allow
// UTF-8 alone) and judge it as XML.
QByteArray XmpPacketUtf8(const QByteArray& packet);
// An XMP packet's tiff:Orientation of 1 to 8, as an attribute or an
// element, found as ImageMagick and Pillow find it; 0 for none. The JPEG,
// TIFF and PSD readers take it where the file holds no EXIF Orientation,
// as ImageMagick's -auto-orient turns those formats by it (and not a PNG's
// or a WebP's).
unsigned XmpOrientation(const QByteArray& packet);
// The same of the packet a tag tree holds ("XMP" "XMLPacket"); 0 for none.
unsigned TreeXmpOrientation(const ContainerNode::ptr& root);
// The GUID an XMP packet names in "xmpNote:HasExtendedXMP" (attribute or
// element), 32 hexadecimal digits; empty for none.
QByteArray XmpExtensionGuid(const QByteArray& packet);
// Whether Qt's XML reader can take the text in time (xmlReaderBoundCause of
// app/XmlReaderBound.h finds nothing): outside XML that fails this is not
// given to Qt's reader; it is taken as text that does not read as XML.
bool XmlTagsSmallEnough(const QString& text);
// The standard packet with the descriptions of the extension (a
// serialisation without packet wrapper, as the JPEG carries it) merged
// into its "rdf:RDF", each with the namespaces it was declared in, and
// its "HasExtendedXMP" dropped; empty when either does not read as XML.
QByteArray MergedXmpPacket(const QByteArray& standard, const QByteArray& extended);

// The JPEG comments, in their order.
QStringList JpegComments(const MetaData& metadata);

// What a save by the writer of the extension ("png", "jpg", "tif", "webp",
// "psd", "psb", "pelor", ...) leaves out of the metadata, one line for each
// kind of field; `chosen` is whether the save keeps metadata (its Exif
// feature chosen: a user who turns it off is told nothing of the fields,
// but of the pixels' orientation where the writer carries it in its EXIF
// alone, without which the picture shows unturned).
// Every save also names the image resources of a PSD read that no save
// writes (kImageResourcesLeftOutHint) and the fields of a first directory
// that no save writes (kFirstDirectoryFieldsLeftOutHint), whatever
// `chosen` is, and the PSD and native saves its linked files.
QStringList MetadataLeftOut(const char* extension, const MetaData::ptr& metadata, bool chosen);

// The writer's name as its save notes give it ("JPEG", "Radiance HDR",
// "OpenDocument image"), by its extension.
QString WriterName(const char* extension);

} // namespace Pelor::Document::FileFormat
