/*
 * Converts pixels between their stored form and the 16-bit working values of the transforms. The
 * constructors of sInputConv and sOutputConv decode the format word once, fill a map from stored
 * position to working slot, and choose a routine for the element type. That routine then handles
 * one pixel per call and returns the address of the next. A format that cannot be handled leaves
 * the routine pointer unset, so test Unpack or Pack before the first call.
 */
#include "cmm/pixel/Packers.h"

#include "cmm/core/Log.h"

#include <cmath>
#include <cstring>

namespace Pelor::CMM::Detail {

namespace {

// Stored position of working value i among n values (bits 10 and 11).
int storedPosition(int i, int n, bool reverse, bool extrasFirst)
{
    // Extras first moves the last value to the front and shifts the others up by one; reverse then
    // mirrors the whole pixel. For R, G, B, A, reverse alone stores ABGR, extras first alone ARGB,
    // and both together BGRA. Only n counts here, so a four-colour pixel without extras has its
    // fourth colour moved in the same way.
    if (!extrasFirst)
        return reverse ? n - 1 - i : i;
    if (i == n - 1)
        return reverse ? n - 1 : 0;
    return reverse ? n - 2 - i : i + 1;
}

// Copies bytes instead of casting the pointer, because pixel rows need not be aligned for T.
// Values are in the machine's byte order.
template <class T>
T loadElement(const uint8_t* p, int index)
{
    T v;
    std::memcpy(&v, p + index * int(sizeof(T)), sizeof(T));
    return v;
}

template <class T>
void storeElement(uint8_t* p, int index, T v)
{
    std::memcpy(p + index * int(sizeof(T)), &v, sizeof(T));
}

inline uint16_t labLToWord(float L)
{
    // Written as a negation so that NaN becomes 0 too.
    if (!(L > 0))
        return 0;
    if (L > 100.0f)
        L = 100.0f;
    // L of 100 maps to 65280 (0xFF00), not to 0xFFFF.
    return uint16_t(int32_t(L * 652.8f + 0.5f));
}

inline uint16_t labABToWord(float v)
{
    if (!(v >= -128.0f))
        return 0;
    // The limit keeps the result within a word: 127.9961 gives 65535, whereas 128 would give 65536
    // and wrap to 0. Neutral 0 maps to 0x8000.
    if (v > 127.9961f)
        v = 127.9961f;
    return uint16_t(int32_t((v + 128.0f) * 256.0f + 0.5f));
}

// Kinds of element: 8-bit, 16-bit, float, float with Lab colour values, and
// the pixel storage's Lab encodings of 8-bit, 16-bit and float values.
enum class Kind { Byte, Word, Float, LabFloat, StorageLab8, StorageLab16, StorageLabFloat };

constexpr int bytesOf(Kind k)
{
    return (k == Kind::Byte || k == Kind::StorageLab8) ? 1 : (k == Kind::Word || k == Kind::StorageLab16) ? 2 : 4;
}

// Walks the pixel in stored order and lets the map choose the slot. Slots 0 to 2 are the Lab
// colours in the Lab kinds; later slots are converted as ordinary values. Multiplying a byte by
// 257 repeats it in both halves of the word, so 0xFF becomes 0xFFFF.
template <Kind K>
const uint8_t* unpack(const sInputConv& self, const uint8_t* src, uint16_t* v)
{
    const int n = self.ValuesPerPixel();
    for (int s = 0; s < n; ++s) {
        const int slot = self.slotOfStored[s];
        uint16_t w;
        if constexpr (K == Kind::Byte)
            w = uint16_t(src[s] * 257);
        else if constexpr (K == Kind::Word)
            w = loadElement<uint16_t>(src, s);
        else if constexpr (K == Kind::Float)
            w = FloatToWord(loadElement<float>(src, s));
        else if constexpr (K == Kind::LabFloat) {
            const float f = loadElement<float>(src, s);
            w = slot == 0 ? labLToWord(f) : (slot < 3 ? labABToWord(f) : FloatToWord(f));
        } else if constexpr (K == Kind::StorageLab8)
            w = slot < 3 ? StorageLab8ToWord(src[s]) : uint16_t(src[s] * 257);
        else if constexpr (K == Kind::StorageLab16) {
            const uint16_t x = loadElement<uint16_t>(src, s);
            w = slot < 3 ? StorageLab16ToWord(x) : x;
        } else {
            const float f = loadElement<float>(src, s);
            w = slot < 3 ? StorageLabFloatToWord(f) : FloatToWord(f);
        }
        v[slot] = w;
    }
    // Gray is repeated over three slots, which lets the three-input matrix-shaper run on it. This
    // comes after the loop and would overwrite an extra value kept in slot 1 or 2.
    if (self.Colors() == 1)
        v[1] = v[2] = v[0];
    return src + bytesOf(K) * n;
}

// The inverse walk of unpack, again in stored order. The slots differ for formats where the input
// converter leaves a gap before the extras, as here the extras follow the colours directly.
template <Kind K>
uint8_t* pack(const sOutputConv& self, const uint16_t* v, uint8_t* dst)
{
    const int n = self.ValuesPerPixel();
    for (int s = 0; s < n; ++s) {
        const int slot = self.slotOfStored[s];
        const uint16_t w = v[slot];
        if constexpr (K == Kind::Byte)
            dst[s] = WordToByte(w);
        else if constexpr (K == Kind::Word)
            storeElement<uint16_t>(dst, s, w);
        else if constexpr (K == Kind::Float)
            storeElement<float>(dst, s, WordToFloat(w));
        else if constexpr (K == Kind::LabFloat) {
            float f;
            // The factor is 1/652.8, so 0xFF00 gives 100. Higher words are not clipped and reach
            // about 100.39.
            if (slot == 0)
                f = float(w) * 0.0015318628f;
            else if (slot < 3)
                f = float(w) * 0.00390625f - 128.0f;
            else
                f = WordToFloat(w);
            storeElement<float>(dst, s, f);
        } else if constexpr (K == Kind::StorageLab8)
            dst[s] = slot < 3 ? WordToStorageLab8(w) : WordToByte(w);
        else if constexpr (K == Kind::StorageLab16)
            storeElement<uint16_t>(dst, s, slot < 3 ? WordToStorageLab16(w) : w);
        else
            storeElement<float>(dst, s, slot < 3 ? WordToStorageLabFloat(w) : WordToFloat(w));
    }
    return dst + bytesOf(K) * n;
}

// Fixed-layout routines for the most common 8-bit pixels.
const uint8_t* unpackRGB8(const sInputConv&, const uint8_t* src, uint16_t* v)
{
    v[0] = uint16_t(src[0] * 257);
    v[1] = uint16_t(src[1] * 257);
    v[2] = uint16_t(src[2] * 257);
    return src + 3;
}

// Expects the extra value of a three-colour pixel in slot 3, the slot from which the output
// routines take it.
const uint8_t* unpackRGBA8(const sInputConv&, const uint8_t* src, uint16_t* v)
{
    v[0] = uint16_t(src[0] * 257);
    v[1] = uint16_t(src[1] * 257);
    v[2] = uint16_t(src[2] * 257);
    v[3] = uint16_t(src[3] * 257);
    return src + 4;
}

uint8_t* packRGB8(const sOutputConv&, const uint16_t* v, uint8_t* dst)
{
    dst[0] = WordToByte(v[0]);
    dst[1] = WordToByte(v[1]);
    dst[2] = WordToByte(v[2]);
    return dst + 3;
}

uint8_t* packCMYK8(const sOutputConv&, const uint16_t* v, uint8_t* dst)
{
    dst[0] = WordToByte(v[0]);
    dst[1] = WordToByte(v[1]);
    dst[2] = WordToByte(v[2]);
    dst[3] = WordToByte(v[3]);
    return dst + 4;
}

uint8_t* packRGBA8(const sOutputConv&, const uint16_t* v, uint8_t* dst)
{
    dst[0] = WordToByte(v[0]);
    dst[1] = WordToByte(v[1]);
    dst[2] = WordToByte(v[2]);
    dst[3] = WordToByte(v[3]);
    return dst + 4;
}

// The size field has three bits, so codes 3 to 7 can occur. They are logged and refused, and the
// constructors return before choosing a routine.
bool checkSize(const cColorFormat& f, LabEncoding lab)
{
    if (f.SizeCode() <= 2)
        return true;
    if (lab == LabEncoding::Storage && f.IsLab())
        LogCritical("Unsupported bytes size:  %d", f.SizeCode());
    else
        LogCritical("Unsupported bytes size: %d", f.SizeCode());
    return false;
}

} // namespace

sInputConv::sInputConv(uint32_t word, LabEncoding lab)
    : sCommonConv(word)
{
    if (!checkSize(*this, lab))
        return;
    const int n = ValuesPerPixel(), colors = Colors();
    // Extras start at the slot given by ExtraSlot, which need not follow the last colour, so the
    // capacity test counts from c and not from the number of values.
    const int c = ExtraSlot(true);
    if (n == 0 || c + Extras() > WorkingSlots)
        return;
    for (int i = 0; i < n; ++i) {
        const int slot = i < colors ? i : c + (i - colors);
        // Indexed by stored position and holding the slot, the direction the pixel loops need.
        slotOfStored[storedPosition(i, n, Reverse(), ExtrasFirst())] = uint8_t(slot);
    }
    const bool plain = !Reverse() && !ExtrasFirst();
    // Has to come before the switch: plain 8-bit Lab also has three colours, and unpackRGB8 would
    // take its bytes without converting the storage encoding.
    if (lab == LabEncoding::Storage && IsLab()) {
        Unpack = SizeCode() == 0 ? unpack<Kind::StorageLabFloat>
                                 : (SizeCode() == 1 ? unpack<Kind::StorageLab8> : unpack<Kind::StorageLab16>);
        return;
    }
    switch (SizeCode()) {
    case 0: Unpack = IsLab() ? unpack<Kind::LabFloat> : unpack<Kind::Float>; break;
    case 1:
        // The fixed routines ignore the slot map, so they are valid only for the plain order.
        if (plain && colors == 3 && Extras() == 0)
            Unpack = unpackRGB8;
        else if (plain && colors == 3 && Extras() == 1)
            Unpack = unpackRGBA8;
        else
            Unpack = unpack<Kind::Byte>;
        break;
    // Size code 2 is the only one left here, as checkSize has refused the higher ones.
    default: Unpack = unpack<Kind::Word>; break;
    }
}

sOutputConv::sOutputConv(uint32_t word, LabEncoding lab)
    : sCommonConv(word)
{
    if (!checkSize(*this, lab))
        return;
    const int n = ValuesPerPixel();
    if (n == 0 || n > WorkingSlots)
        return;
    // Slots are numbered without a gap: with three colours and one extra, the extra is slot 3;
    // with one colour it is slot 1.
    for (int i = 0; i < n; ++i)
        slotOfStored[storedPosition(i, n, Reverse(), ExtrasFirst())] = uint8_t(i);
    const bool plain = !Reverse() && !ExtrasFirst();
    // As for input, the storage encoding is settled first so that Lab colours never reach the
    // plain 8-bit routines.
    if (lab == LabEncoding::Storage && IsLab()) {
        Pack = SizeCode() == 0 ? pack<Kind::StorageLabFloat>
                               : (SizeCode() == 1 ? pack<Kind::StorageLab8> : pack<Kind::StorageLab16>);
        return;
    }
    switch (SizeCode()) {
    case 0: Pack = IsLab() ? pack<Kind::LabFloat> : pack<Kind::Float>; break;
    case 1:
        // Three colours with one extra and four colours without extras are both four bytes, yet a
        // format matches just one of these tests, because colours and extras are counted
        // separately.
        if (plain && Colors() == 3 && Extras() == 0)
            Pack = packRGB8;
        else if (plain && Colors() == 3 && Extras() == 1)
            Pack = packRGBA8;
        else if (plain && Colors() == 4 && Extras() == 0)
            Pack = packCMYK8;
        else
            Pack = pack<Kind::Byte>;
        break;
    default: Pack = pack<Kind::Word>; break;
    }
}

} // namespace Pelor::CMM::Detail
