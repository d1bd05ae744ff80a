#pragma once
// The colour engine's 32-bit format word: element size, colour and extra
// channel counts, stored order (reverse, extras first) and colour model of an
// interleaved pixel.
//
//   bits 0-2   element size code: 0 float, 1 8-bit, 2 16-bit
//   bits 3-6   colour channels          bits 7-9   extra channels
//   bit 10     reverse                  bit 11     extras first
//   bit 12     layout flag (refused)    bit 13     flavor flag (refused)
//   bits 16-20 colour model code (0: none stated)

#include <cstdint>

namespace Pelor::CMM {

enum : int {
    Model_None = 0,
    Model_XYZ = 3,
    Model_Lab = 4,
    Model_Gray = 5,
    Model_RGB = 6,
    Model_CMY = 7,
    Model_CMYK = 8,
};

constexpr uint32_t MakeColorFormat(int model, int sizeCode, int colors, int extras = 0, bool reverse = false,
    bool extrasFirst = false)
{
    return uint32_t(sizeCode & 7) | (uint32_t(colors & 15) << 3) | (uint32_t(extras & 7) << 7)
        | (reverse ? 1u << 10 : 0u) | (extrasFirst ? 1u << 11 : 0u) | (uint32_t(model & 31) << 16);
}

// 16-bit Lab, the working form of the transforms' Lab stages.
inline constexpr uint32_t Lab16 = MakeColorFormat(Model_Lab, 2, 3);

// The engine's own k-channel 16-bit buffers without colour model.
constexpr uint32_t PlainFormat16(int channels)
{
    return uint32_t(channels) * 8 + 2;
}

class cColorFormat {
public:
    constexpr explicit cColorFormat(uint32_t word = 0)
        : word_(word)
    {
    }

    constexpr uint32_t Word() const { return word_; }
    constexpr int SizeCode() const { return int(word_ & 7); }
    constexpr int Colors() const { return int((word_ >> 3) & 15); }
    constexpr int Extras() const { return int((word_ >> 7) & 7); }
    constexpr bool Reverse() const { return (word_ >> 10) & 1; }
    constexpr bool ExtrasFirst() const { return (word_ >> 11) & 1; }
    constexpr bool LayoutFlag() const { return (word_ >> 12) & 1; }
    constexpr bool Flavor() const { return (word_ >> 13) & 1; }
    constexpr int ColorModel() const { return int((word_ >> 16) & 31); }

    constexpr int ValuesPerPixel() const { return Colors() + Extras(); }
    constexpr int ElementBytes() const { return SizeCode() == 0 ? 4 : SizeCode(); }
    constexpr int PixelSize() const { return ValuesPerPixel() * ElementBytes(); }
    constexpr bool IsLab() const { return ColorModel() == Model_Lab; }

private:
    uint32_t word_;
};

// The compile-time form of a format word.
template <uint32_t N>
struct tColorFormat {
    static constexpr cColorFormat format{N};
    static constexpr uint32_t Word = N;
    static constexpr int SizeCode = format.SizeCode();
    static constexpr int Colors = format.Colors();
    static constexpr int Extras = format.Extras();
    static constexpr bool Reverse = format.Reverse();
    static constexpr bool ExtrasFirst = format.ExtrasFirst();
    static constexpr int ColorModel = format.ColorModel();
    static constexpr int ValuesPerPixel = format.ValuesPerPixel();
    static constexpr int ElementBytes = format.ElementBytes();
    static constexpr int PixelSize = format.PixelSize();
    static constexpr bool IsLab = format.IsLab();
};

} // namespace Pelor::CMM
