#pragma once
// The in-memory records behind profile tags. The record type of a tag follows
// from its signature (TagTypes.h); the profile stores each record behind the
// small type-erased holder below, which copies and destroys it.

#include "cmm/core/ColorMath.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <utility>

namespace Pelor::CMM {

// 'chrm': the chromaticities of the red, green and blue primaries (Y = 1).
struct sChromaticity {
    sCIExyY red, green, blue;
};

// A tag of a signature the engine does not interpret, kept byte for byte
// (its type signature and reserved bytes included).
struct sUnknownTag {
    static constexpr uint32_t ValidMark = 0x5A5AECEC;
    uint32_t mark = ValidMark;
    uint64_t byteCount = 0;
    QByteArray bytes;
};

class cTagRecord {
public:
    virtual ~cTagRecord() = default;
    virtual std::unique_ptr<cTagRecord> Clone() const = 0;

protected:
    cTagRecord() = default;
    cTagRecord(const cTagRecord&) = default;
};

template <class T>
class tTagRecord final : public cTagRecord {
public:
    explicit tTagRecord(T v)
        : value(std::move(v))
    {
    }
    std::unique_ptr<cTagRecord> Clone() const override { return std::make_unique<tTagRecord<T>>(value); }

    T value;
};

template <class T>
std::unique_ptr<cTagRecord> MakeTagRecord(T value)
{
    return std::make_unique<tTagRecord<T>>(std::move(value));
}

} // namespace Pelor::CMM
