#pragma once
// Converter records of the pixel storage's processings: the engine's records
// with the pixel storage's Lab encodings (8-bit, 16-bit and float, each over
// the element's whole range), and the compile-time converters of the static
// processings, which apply the same element conversions to a fixed word.

#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Packers.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace Pelor::DataStorage::Detail {

struct sInputConv : CMM::Detail::sInputConv {
    explicit sInputConv(uint32_t word)
        : CMM::Detail::sInputConv(word, CMM::Detail::LabEncoding::Storage)
    {
    }
};

struct sOutputConv : CMM::Detail::sOutputConv {
    explicit sOutputConv(uint32_t word)
        : CMM::Detail::sOutputConv(word, CMM::Detail::LabEncoding::Storage)
    {
    }
};

// The element conversions shared by the run-time and compile-time records.
struct InputConvDo {
    static uint16_t Value(uint8_t x, bool lab) { return lab ? CMM::Detail::StorageLab8ToWord(x) : uint16_t(x * 257); }
    static uint16_t Value(uint16_t x, bool lab) { return lab ? CMM::Detail::StorageLab16ToWord(x) : x; }
    static uint16_t Value(float x, bool lab)
    {
        return lab ? CMM::Detail::StorageLabFloatToWord(x) : CMM::Detail::FloatToWord(x);
    }
};

struct OutputConvDo {
    static void Store(uint16_t w, bool lab, uint8_t& x)
    {
        x = lab ? CMM::Detail::WordToStorageLab8(w) : CMM::Detail::WordToByte(w);
    }
    static void Store(uint16_t w, bool lab, uint16_t& x) { x = lab ? CMM::Detail::WordToStorageLab16(w) : w; }
    static void Store(uint16_t w, bool lab, float& x)
    {
        x = lab ? CMM::Detail::WordToStorageLabFloat(w) : CMM::Detail::WordToFloat(w);
    }
};

template <uint32_t N>
struct tCommonConv : CMM::tColorFormat<N> {
    using F = CMM::tColorFormat<N>;
    using Element = std::conditional_t<F::SizeCode == 1, uint8_t, std::conditional_t<F::SizeCode == 2, uint16_t, float>>;
    static constexpr int Values = F::ValuesPerPixel;

    // Stored position of working value i.
    static constexpr int Stored(int i)
    {
        const int n = Values;
        if (!F::ExtrasFirst)
            return F::Reverse ? n - 1 - i : i;
        if (i == n - 1)
            return F::Reverse ? n - 1 : 0;
        return F::Reverse ? n - 2 - i : i + 1;
    }
};

template <uint32_t N>
struct tInputConv : tCommonConv<N>, InputConvDo {
    using C = tCommonConv<N>;
    using Element = typename C::Element;
    static constexpr int Colors = C::F::Colors;
    static constexpr int ExtraSlot = Colors > 3 ? Colors : 3;

    static const uint8_t* Unpack(const uint8_t* src, uint16_t* v)
    {
        Element e[C::Values];
        std::memcpy(e, src, sizeof e);
        for (int i = 0; i < C::Values; ++i) {
            const int slot = i < Colors ? i : ExtraSlot + (i - Colors);
            v[slot] = Value(e[C::Stored(i)], C::F::IsLab && i < 3);
        }
        if constexpr (Colors == 1)
            v[1] = v[2] = v[0];
        return src + sizeof e;
    }
};

template <uint32_t N>
struct tOutputConv : tCommonConv<N>, OutputConvDo {
    using C = tCommonConv<N>;
    using Element = typename C::Element;

    static uint8_t* Pack(const uint16_t* v, uint8_t* dst)
    {
        Element e[C::Values];
        for (int i = 0; i < C::Values; ++i)
            Store(v[i], C::F::IsLab && i < 3, e[C::Stored(i)]);
        std::memcpy(dst, e, sizeof e);
        return dst + sizeof e;
    }
};

} // namespace Pelor::DataStorage::Detail
