#pragma once

// The vocabulary of pixel storage: element type codes, channel ids with their
// names, and ChannelSet, a 32-bit set of channel ids.
//
// Element type codes: -1 unsigned 8-bit, -2 unsigned 16-bit, -3 float,
// -4 double; a positive code n is a user element of n bytes that is only
// copied, compared byte by byte and filled; 0 is invalid. Integer samples are
// fractions of their full scale (255, 65535), floating samples of 1.0.

#include <QMetaType>

#include <cstdint>
#include <initializer_list>

namespace Pelor {
class SettingsGroupRW;
}

namespace Pelor::DataStorage {

namespace ElementType {
enum : int {
    Invalid = 0,
    UInt8 = -1,
    UInt16 = -2,
    Float = -3,
    Double = -4,
};
} // namespace ElementType

// Bytes per element of a type code: 2^(-c-1) for the standard codes -1..-4,
// the code itself for user types, 0 for 0 and for codes below -4.
constexpr int elementTypeSize(int type)
{
    if (type > 0)
        return type;
    if (type >= -4 && type <= -1)
        return 1 << (-type - 1);
    return 0;
}

constexpr bool isStandardElementType(int type)
{
    return type >= -4 && type <= -1;
}

namespace ChannelId {
enum : int {
    None = 0,
    Gray = 1,
    Red = 2,
    Green = 3,
    Blue = 4,
    Cyan = 5,
    Magenta = 6,
    Yellow = 7,
    Black = 8,
    L = 9,
    A = 10,
    B = 11,
    Indexed = 12,
    Alpha = 13,
    Mask = 14,
    Selection = 15,
    Extra = 16,
    VMask = 17,
    UserType0 = 18,
    UserType7 = 25,
    // Planes and pixel formats address ids 0..30.
    MaxId = 30,
};
} // namespace ChannelId

// A set of channel ids, bit n standing for id n.
class ChannelSet {
public:
    constexpr ChannelSet() = default;
    // Sets are often written as masks (0x201C for Red, Green, Blue, Alpha).
    constexpr ChannelSet(uint32_t bits) : bits_(bits) {}

    static constexpr ChannelSet of(std::initializer_list<int> ids)
    {
        ChannelSet s;
        for (int id : ids)
            s.insert(id);
        return s;
    }

    constexpr uint32_t bits() const { return bits_; }
    constexpr operator uint32_t() const { return bits_; }
    constexpr bool isEmpty() const { return bits_ == 0; }
    constexpr bool contains(int id) const { return id >= 0 && id < 32 && (bits_ >> id) & 1u; }
    constexpr int count() const
    {
        int n = 0;
        for (uint32_t b = bits_; b; b &= b - 1)
            ++n;
        return n;
    }
    constexpr ChannelSet& insert(int id)
    {
        if (id >= 0 && id < 32)
            bits_ |= 1u << id;
        return *this;
    }
    constexpr ChannelSet& remove(int id)
    {
        if (id >= 0 && id < 32)
            bits_ &= ~(1u << id);
        return *this;
    }

    friend constexpr bool operator==(ChannelSet a, ChannelSet b) { return a.bits_ == b.bits_; }

private:
    uint32_t bits_ = 0;
};

// Sets named once for the whole library: the colour channels (ids 1..12),
// every channel a plane holds (ids 1..30), and the RGB and CMYK colours.
inline constexpr ChannelSet kColorChannels{0x1FFEu};
inline constexpr ChannelSet kPlaneChannels{0x7FFFFFFEu};
inline constexpr ChannelSet kRgbChannels = ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue});
inline constexpr ChannelSet kCmykChannels =
    ChannelSet::of({ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, ChannelId::Black});

// The name of a channel id ("Red", "(UserType3)", ...); "(wrong channel id)"
// for ids above 25.
const char* channelIdName(unsigned id);

// The id of a channel name, decided by its first characters only; 0 for a
// name that matches no rule (and for a null pointer).
int channelIdFromName(const char* name);

// Stores the set under "Set" in the group: the names of its ids from the
// lowest up, separated by "|" ("" for the empty set; ids above 25 give
// "(wrong channel id)").
void writeChannelSet(const ChannelSet& set, SettingsGroupRW& group);

} // namespace Pelor::DataStorage

Q_DECLARE_METATYPE(Pelor::DataStorage::ChannelSet)
