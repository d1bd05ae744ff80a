#pragma once

// The blocks of the native format that describe a file or a document as a
// whole: the preview, the metadata trees, the ICC profile and the short
// summary of a document block.
//
// Preview (top-level 0x800013): a plane block of an 8-bit RGB plane, written
// while the lossy codec is selected. Older files carry one JPEG stream
// instead (0x800003, read only).
//
// Metadata tree (0x80000f for the file, 0x800004 in a document block): the
// root name "/" as a byte string, one section block (0x800005: name, its
// subsections, then one value block per value, directory) per saved
// top-level section, then the directory. "TMP" is never saved; "EXIF",
// "IPTC", "GPS" and "XMP" only when the Exif family is included. A value
// block (4, leaf): byte-string name, uint16 type word (bits 0..14 the code,
// bit 15 a list, then a uint16 count), the elements:
//
//   1 bool (uint8)   2 int8   3 uint8   4 int16   5 uint16   6 int (uint32)
//   7 uint   8 int64   9 uint64   10 float   11 double   12 older channel
//   13 byte string   14 UTF-16 string   15 colour record   16 channel block
//
// Written are bool, QChar (code 2, its low 8 bits), int, uint, 64-bit ints,
// double, QByteArray, QString, QColor and shared channels; other values are
// left out silently, and so are lists longer than 65535 elements past that
// count.
//
// ICC profile (3, in a document block): uint32 N, then the N profile bytes
// deflated by a PelorZipPredCodec of its own. N beyond what the block's
// bytes can inflate to leaves the profile as it was. A profile that cannot
// be written fails the save ("Cannot write the color profile!").
//
// Nesting of metadata sections deeper than 64 levels is "Damaged file!".

#include "cmm/profile/Profile.h"
#include "document/core/MetaData.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/native/PelorContainer.h"

#include <QImage>

namespace Pelor::Document::FileFormat {

int64_t WritePreviewBlock(PelorFileStruct& structure, const QImage& image);
// "Damaged file!" when no image results.
void ReadPreviewBlock(BlockFileStruct& view, BlockReadContext& context, QImage& image, int largestSide);
void ReadJpegPreviewBlock(BlockFileStruct& view, QImage& image, int largestSide);

int64_t WriteMetaDataBlock(PelorFileStruct& structure, const MetaData::ptr& metadata, bool includeExif);
int64_t WriteMetaSectionBlock(PelorFileStruct& structure, const MetaDataSection& section);
int64_t WriteMetaValueBlock(PelorFileStruct& structure, const MetaDataSection::Entry& value);
// True when a section or value was read and merged into the target, in
// place (its holders see the change).
bool ReadMetaDataBlock(BlockFileStruct& view, BlockReadContext& context, MetaData& target);
bool ReadMetaSectionBlock(BlockFileStruct& view, BlockReadContext& context, ContainerNode& parent, int depth);
bool ReadMetaValueBlock(BlockFileStruct& view, BlockReadContext& context, ContainerNode& container);

// The document profile block: the profile's bytes as a save writes them
// (ProfileBytesForSave).
int64_t WriteProfileBlock(PelorFileStruct& structure, const CMM::cProfile::ptr_t& profile,
                          const MetaData::ptr& metadata);
// The document's profile for its pictures of `model`: false, the profile
// unchanged, when the bytes fall short; false and no profile when they are
// not a profile that can be used. Either is noted in `damage`.
bool ReadProfileBlock(BlockFileStruct& view, int model, QStringList& damage, CMM::cProfile::ptr_t& profile);

// The header of a document block (0x800017 or 0x80000d) and its profile,
// resolved against the colour model of its channels, and, when a target is
// given, its metadata. Returns the stored size.
ISize ReadDocumentSummary(BlockFileStruct& view, uint32_t id, BlockReadContext& context,
                          CMM::cProfile::ptr_t& profile, MetaData* metadata);

// Copies every subsection (recursively) and value of the source into the
// target, replacing values of the same name.
void CopyMetaSection(MetaDataSection& target, const MetaDataSection& source);

} // namespace Pelor::Document::FileFormat
