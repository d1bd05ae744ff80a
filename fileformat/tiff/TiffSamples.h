#pragma once

// The per-width rules of the TIFF plane readers: where sample j of a
// decoded row lies, and what plane value a stored sample becomes. Both
// reader frames (the plane with its preview, and the reduced plane) use
// the same traits for every depth.
//
// Rows: every strip row and every tile row begins on a byte boundary; the
// samples of 1 to 15 bits follow each other most significant bit first
// (whatever the byte order), 16, 32 and 64-bit words arrive in host order,
// 24-bit words as three bytes least significant first (the codec has
// swapped them).
//
// Plane values: 1 to 8 bits give 8-bit samples, floor(v x 255 / (2^b - 1));
// 9 to 16 bits 16-bit samples, floor(v x 65535 / (2^b - 1)); 24, 32 and
// 64-bit integers floats v / 16777215 (single precision), v / 4294967295
// (double, rounded), v x 2^-64 (double, rounded). Floating-point samples are
// clamped to 0..1 (below 0 and -0 give +0, above 1 gives 1, NaN stays): half
// floats decoded exactly as IEEE binary16, 24-bit floats (sign, 7-bit
// exponent of bias 63, 16-bit fraction) with their offset 2^-63 removed.
// Colours premultiplied by their alpha (associated alpha that the reader
// takes as such) are divided by it, c x max / a rounded, 0 where a is 0.
// Signed integer samples have their sign bit flipped first (the most
// negative value becomes 0). CIELab a and b: integer planes flip the top bit
// of the plane value (8-bit: 0 becomes 128, the plane's neutral), and
// 16-bit planes then scale it by 257/256, rounded and held to 65535: the
// file's a = s / 256 becomes the plane's (a + 128) x 257 (0 becomes 32896,
// the plane's neutral); integers read into float planes flip the stored
// sign bit, floating-point samples are shifted by +0.5 and then clamped.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Pelor::Document::FileFormat {

// Sample k of a row of packed 13 or 15-bit samples (three bytes are read
// from the sample's first byte).
uint16_t Unpack13BitSample(const uint8_t* bytes, uint32_t k);
uint16_t Unpack15BitSample(const uint8_t* bytes, uint32_t k);

// IEEE binary16 to float, exact (subnormals, infinities and NaN kept).
float halfToFloat(uint16_t half);
// The value of a 24-bit float code: (-1)^s 2^(e - 63) (1 + f / 65536).
float float24Value(uint32_t code);

namespace TiffSamples {

template <class T>
T clampUnit(T v)
{
    if (v < T(0))
        return T(0);
    if (v > T(1))
        return T(1);
    return v + T(0);
}

template <int Bits>
using WordOf = std::conditional_t<
    Bits <= 8, uint8_t, std::conditional_t<Bits <= 16, uint16_t, std::conditional_t<Bits <= 32, uint32_t, uint64_t>>>;

template <int Bits, bool IsFloat>
struct Traits {
    using Word = WordOf<Bits>;
    using Plane = std::conditional_t<!IsFloat && Bits <= 8, uint8_t,
                                     std::conditional_t<!IsFloat && Bits <= 16, uint16_t, float>>;
    // The plane's element type code: -1 8-bit, -2 16-bit, -3 float.
    static constexpr int kPlaneType = std::is_same_v<Plane, uint8_t> ? -1 : std::is_same_v<Plane, uint16_t> ? -2 : -3;
    static constexpr int kBits = Bits;
    static constexpr bool kIsFloat = IsFloat;
    // Whether the floating-point predictor applies: its byte planes need
    // samples of whole bytes, and only the floating-point instances (16, 24,
    // 32 and 64 bits) have them.
    static constexpr bool kFloatPredictable = IsFloat && Bits % 8 == 0;
    // Bytes per decoded element (1 for packed samples), and the element.
    static constexpr int kElementSize = Bits % 8 == 0 ? Bits / 8 : 1;
    using Elem = std::conditional_t<
        kElementSize == 2, uint16_t,
        std::conditional_t<kElementSize == 4, uint32_t, std::conditional_t<kElementSize == 8, uint64_t, uint8_t>>>;
    // Whether a decoded row is already an array of words.
    static constexpr bool kDirect = Bits == 8 || Bits == 16 || Bits == 32 || Bits == 64;
    static constexpr uint64_t kMask = Bits == 64 ? ~uint64_t(0) : (uint64_t(1) << Bits) - 1;
    static constexpr Word kSignBit = Word(uint64_t(1) << (Bits - 1));

    // Sample j of a row.
    static Word Extract(const uint8_t* row, uint64_t j)
    {
        if constexpr (Bits == 8) {
            return row[j];
        } else if constexpr (Bits == 16 || Bits == 32 || Bits == 64) {
            Word w;
            std::memcpy(&w, row + j * (Bits / 8), sizeof(Word));
            return w;
        } else if constexpr (Bits == 24) {
            const uint8_t* p = row + j * 3;
            return Word(p[0]) | Word(p[1]) << 8 | Word(p[2]) << 16;
        } else if constexpr (Bits == 1) {
            return Word((row[j >> 3] >> (7 - (j & 7))) & 1);
        } else if constexpr (Bits == 2) {
            return Word((row[j >> 2] >> (6 - 2 * (j & 3))) & 3);
        } else if constexpr (Bits == 4) {
            return Word((row[j >> 1] >> ((j & 1) ? 0 : 4)) & 15);
        } else if constexpr (Bits < 8) {
            const uint64_t bit = j * Bits;
            const uint8_t* p = row + (bit >> 3);
            const uint32_t window = uint32_t(p[0]) << 8 | p[1];
            return Word((window >> (16 - Bits - (bit & 7))) & kMask);
        } else if constexpr (Bits == 13) {
            return Unpack13BitSample(row, uint32_t(j));
        } else if constexpr (Bits == 15) {
            return Unpack15BitSample(row, uint32_t(j));
        } else {
            const uint64_t bit = j * Bits;
            const uint8_t* p = row + (bit >> 3);
            const uint32_t window = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            return Word((window >> (24 - Bits - (bit & 7))) & kMask);
        }
    }

    // The value of a floating-point sample before any clamp (palette
    // indices and CIELab); integers give their word.
    static double Raw(Word w)
    {
        if constexpr (!IsFloat)
            return double(w);
        else if constexpr (Bits == 16)
            return halfToFloat(w);
        else if constexpr (Bits == 24)
            return float24Value(w);
        else if constexpr (Bits == 32)
            return std::bit_cast<float>(w);
        else
            return std::bit_cast<double>(w);
    }

    // The plane value of a stored sample.
    static Plane Convert(Word w)
    {
        if constexpr (!IsFloat && Bits == 8) {
            return w;
        } else if constexpr (!IsFloat && Bits < 8) {
            return Plane(uint32_t(w) * 255u / uint32_t(kMask));
        } else if constexpr (!IsFloat && Bits == 16) {
            return w;
        } else if constexpr (!IsFloat && Bits < 16) {
            return Plane(uint32_t(w) * 65535u / uint32_t(kMask));
        } else if constexpr (!IsFloat && Bits == 24) {
            return float(w) / 16777215.0f;
        } else if constexpr (!IsFloat && Bits == 32) {
            return float(double(w) / 4294967295.0);
        } else if constexpr (!IsFloat) {
            return float(double(w) * 0x1p-64);
        } else if constexpr (Bits == 16) {
            return clampUnit(halfToFloat(w));
        } else if constexpr (Bits == 24) {
            if (w & 0x800000)
                return 0.0f;
            const Word code = std::min<Word>(w, 0x3F0000);
            return float(double(float24Value(code)) - 0x1p-63);
        } else if constexpr (Bits == 32) {
            return clampUnit(std::bit_cast<float>(w));
        } else {
            return float(clampUnit(std::bit_cast<double>(w)));
        }
    }

    // The plane value of a CIELab a or b sample.
    static Plane ConvertLab(Word w)
    {
        if constexpr (std::is_same_v<Plane, uint8_t>)
            return Plane(Convert(w) ^ 0x80);
        else if constexpr (std::is_same_v<Plane, uint16_t>)
            return Plane(std::min<uint32_t>(65535u, (uint32_t(Convert(w) ^ 0x8000) * 257u + 128u) >> 8));
        else if constexpr (!IsFloat)
            return Convert(Word(w ^ kSignBit));
        else if constexpr (Bits == 64)
            return float(clampUnit(Raw(w) + 0.5));
        else
            return clampUnit(float(Raw(w)) + 0.5f);
    }

    static Plane Invert(Plane v)
    {
        if constexpr (std::is_same_v<Plane, uint8_t>)
            return Plane(255 - v);
        else if constexpr (std::is_same_v<Plane, uint16_t>)
            return Plane(65535 - v);
        else
            return 1.0f - v;
    }

    // A premultiplied colour value over its alpha, straight: c x max / a,
    // rounded and held to the range; 0 where alpha is 0.
    static Plane Unpremultiply(Plane c, Plane alpha)
    {
        if constexpr (std::is_same_v<Plane, uint8_t> || std::is_same_v<Plane, uint16_t>) {
            if (alpha == 0)
                return Plane(0);
            const uint64_t top = Max();
            return Plane(std::min<uint64_t>(top, (uint64_t(c) * top + alpha / 2) / alpha));
        } else {
            if (!(alpha > 0.0f))
                return 0.0f;
            return std::min(1.0f, c / alpha);
        }
    }

    static Plane Max()
    {
        if constexpr (std::is_same_v<Plane, uint8_t>)
            return 255;
        else if constexpr (std::is_same_v<Plane, uint16_t>)
            return 65535;
        else
            return 1.0f;
    }

    // The colour-map index of a sample: the low 16 bits of an integer, of a
    // float truncated toward zero (NaN and values beyond 32 bits give 0).
    static uint32_t PaletteIndex(Word w)
    {
        if constexpr (!IsFloat) {
            return uint32_t(w & 0xFFFF);
        } else {
            const double r = Raw(w);
            if (!(r > -2147483649.0 && r < 2147483648.0))
                return 0;
            return uint32_t(int32_t(r)) & 0xFFFF;
        }
    }

    // A 16-bit colour-map component at the plane's scale.
    static Plane FromMap(uint16_t c)
    {
        if constexpr (std::is_same_v<Plane, uint8_t>)
            return Plane(c >> 8);
        else if constexpr (std::is_same_v<Plane, uint16_t>)
            return c;
        else
            return float(c) / 65535.0f;
    }
};

} // namespace TiffSamples

} // namespace Pelor::Document::FileFormat
