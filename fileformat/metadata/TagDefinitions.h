#pragma once

// The tables of tags the tag directory writer may write, per kind of
// directory: tag number, the set of allowed field types (bit n for TIFF type
// n, bit 14 for the date-and-time kind written as 20 ASCII bytes), the
// default count (0: any; used for a list node without values) and the node
// name, compared exactly. Rows are found by name from the first row.

#include <QByteArray>

#include <cstdint>
#include <span>

namespace Pelor::Document::FileFormat {

struct TagDefinition {
    uint16_t tag;
    uint16_t types;
    uint32_t count;
    const char* name;
};

constexpr uint16_t typeBit(int type)
{
    return uint16_t(1u << type);
}
constexpr uint16_t kDateTimeBit = uint16_t(1u << 14);

std::span<const TagDefinition> TiffTagDefinitions();    // 64 rows: main, thumbnail and SubIFD directories
std::span<const TagDefinition> ExifTagDefinitions();    // 79 rows: "EXIF"
std::span<const TagDefinition> InteropTagDefinitions(); // 5 rows: "Interoperability"
std::span<const TagDefinition> GpsTagDefinitions();     // 32 rows: "GPS"

// The first row of the name; null when none.
const TagDefinition* FindTagDefinition(std::span<const TagDefinition> table, const QByteArray& name);

} // namespace Pelor::Document::FileFormat
