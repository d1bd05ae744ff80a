#pragma once

// The tables of known EXIF and GPS tags that drive the EXIF block reader and
// writer: tag number, the field type the writer uses, the name (node name
// when reading, value name when writing), the directory the writer puts the
// tag in ("image" or "exif") and the group ("STD": the reader also copies
// the value to the standard keys; "EXIF"; "IFD0": the first directory's
// other texts and ratings, which the reader files under "/TMP/IFD0" and the
// writer takes from there, as the tag directory readers and writers do;
// "GPS"). Rows stand in ascending tag order and are found by binary search.

#include <cstdint>
#include <span>

namespace Pelor::Document::FileFormat {

// TIFF field types of the EXIF block.
namespace ExifType {
constexpr uint16_t kByte = 1;
constexpr uint16_t kAscii = 2;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kRational = 5;
constexpr uint16_t kSByte = 6;
constexpr uint16_t kUndefined = 7;
constexpr uint16_t kSShort = 8;
constexpr uint16_t kSLong = 9;
constexpr uint16_t kSRational = 10;
constexpr uint16_t kFloat = 11;
constexpr uint16_t kDouble = 12;
} // namespace ExifType

// Bytes per element of a field type; 0 for a type outside 1..12.
int ExifTypeSize(uint32_t type);

struct ExifTagRow {
    uint16_t tag;
    uint16_t type;
    const char* name;
    const char* directory;
    const char* group;
};

// The 128 known tags and the 32 GPS tags (0 to 31), each in ascending order.
std::span<const ExifTagRow> ExifTagTable();
std::span<const ExifTagRow> GpsTagTable();

// The row of the tag, or null when the table lacks it.
const ExifTagRow* FindExifTag(std::span<const ExifTagRow> table, uint32_t tag);

} // namespace Pelor::Document::FileFormat
