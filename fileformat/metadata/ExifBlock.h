#pragma once

// EXIF blocks: a complete TIFF structure in memory (byte-order mark, 42,
// first directory offset, 8 as written and read wherever at or past 8 it
// points, directories of 12-byte entries with offsets from
// the start of the structure), as WebP chunks and JPEG APP1 segments carry
// it.
//
// ExifBlockToNode reads a block into a tree rooted at "/" with the children
// "STD" (standard keys) and "EXIF" (every tag by name; the GPS and
// Interoperability directories as child containers "GPS" and
// "Interoperability" of "EXIF"). It never fails: what lies outside the block
// is missing from the tree. Bytes before the first "II" or "MM" (such as the
// "Exif\0\0" of an APP1 segment) are skipped.
//
// MetaDataToExifBlock builds a little-endian block of the known tags found
// in the document's "/STD", "/EXIF" and, on request, "/IPTC" and "/XMP":
// main directory (with the EXIF pointer), then the EXIF directory,
// then the GPS directory of GpsDirectoryNode, written by the tag directory
// writer as the JPEG and TIFF writers write it (its pointer in the main
// directory); the tags of each directory in ascending order; every
// out-of-entry value at an even offset (a value of odd length is followed
// by one zero byte).
// The tags that describe a file's own picture (its size, strips,
// compression, colour space...: DescribesFilePicture) are not written:
// the values found would be another file's. Orientation is the saved
// pixels' (StoredOrientation), written where it is not 1; ExifVersion is
// the writer's own, 0231 (the version of the time offsets it keeps), as
// every writer of EXIF writes it, where the EXIF directory holds another
// field (a block of no known tag is the 32 bytes of two directories of
// none but the EXIF pointer). A camera RAW
// file's capture settings and lens go by their EXIF tags
// (CaptureFieldValue), never by the reader's copies of them in "/STD".

#include "document/core/MetaData.h"
#include "fileformat/metadata/MetadataNodes.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat {

// A block seen from its TIFF header: offsets count from `start`, nothing at
// or after `end` is read.
struct ExifBlockView {
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    bool littleEndian = true;

    uint16_t U16(const uint8_t* p) const;
    uint32_t U32(const uint8_t* p) const;
    // Whether `length` bytes from `offset` lie inside the block (64-bit).
    bool Holds(uint64_t offset, uint64_t length) const;
};

// The value of one 12-byte entry: a QByteArray (UNDEFINED), a QString
// (ASCII by the EXIF text rule, up to the first zero when the data ends
// with one; a Copyright's two texts by CopyrightText), else
// one number or a QVariantList of them (empty for a count of 0). Invalid
// when the data lies outside the block or the type is unknown.
QVariant DecodeExifValue(const ExifBlockView& block, const uint8_t* entry);

ContainerNode::ptr ExifBlockToNode(const uint8_t* data, int32_t size);

// The attribute (true) ExifBlockToNode gives the "EXIF" values of the
// first directory's tags that no table names ("tag:c350"): fields no save
// writes, which a reader files with the first directory's for the saves to
// name (FirstDirectoryFieldsLeftOut).
inline constexpr char kExifFirstDirectoryAttribute[] = "FirstDirectory";

// The value of a field ExifBlockToNode files as a node of the "EXIF"
// container rather than a value, from that node of the metadata's "/EXIF"
// section: Flash (37385, the node "Flash" of "Fired: ", "Return: ",
// "Mode: ", "Function: " and "RedEyeMode: ") as its number, and
// PhotographicSensitivity (34855, the node "PhotographicSensitivity" of
// "ISO Speed" and "ISO Latitude") as its one or two numbers; invalid for
// another tag or where the section holds no such node. Every writer of EXIF
// writes them so.
QVariant ExifNodeFieldValue(const MetaDataSection& exif, uint32_t tag);

// Flags of MetaDataToExifBlock.
enum ExifBlockFlags : int {
    kExifConsultStd = 0x1,  // "/STD" first
    kExifConsultIptc = 0x2, // "/IPTC" after "/EXIF"
    kExifConsultXmp = 0x4,  // "/XMP" after that
};

// Replaces `block` with the new block; clears `errors` and appends one line
// per problem ("Error tag data.", "Error tag dir."). A null metadata holder
// gives the block of no tags.
void MetaDataToExifBlock(const Pelor::SharedPtr<MetaData>& metadata, std::vector<uint8_t>& block, QString& errors,
                         int flags);

} // namespace Pelor::Document::FileFormat
