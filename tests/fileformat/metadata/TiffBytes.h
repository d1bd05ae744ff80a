#pragma once

// Little-endian TIFF pieces for in-memory fixtures: numbers, 12-byte
// entries and whole directories.

#include <QByteArray>

#include <cstdint>
#include <initializer_list>

namespace Pelor::Test {

inline QByteArray le16(uint16_t v)
{
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8));
}

inline QByteArray le32(uint32_t v)
{
    return le16(uint16_t(v)) + le16(uint16_t(v >> 16));
}

inline QByteArray entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t field)
{
    return le16(tag) + le16(type) + le32(count) + le32(field);
}

// Count, entries, next-directory offset.
inline QByteArray directory(std::initializer_list<QByteArray> entries, uint32_t next = 0)
{
    QByteArray d = le16(uint16_t(entries.size()));
    for (const QByteArray& e : entries)
        d += e;
    return d + le32(next);
}

// "II", 42, first directory offset.
inline QByteArray tiffHeader(uint32_t first = 8)
{
    return QByteArray("II*\0", 4) + le32(first);
}

} // namespace Pelor::Test
