#pragma once

// Decoders of BMP pixels whose channels sit in bit masks: 32-bit values
// (BitFields32) or 16-bit values (BitFields16), little-endian, one value per
// four output bytes blue, green, red, alpha.
//
// Each channel is cut out by its mask, shifted so that the mask's highest
// bit lands on bit 7 and its low bits filled by repeating the channel's
// bits (a 5-bit 0b10000 becomes 132, a 1-bit channel 0 or 255). A zero
// colour mask gives 0, a zero alpha mask 255.

#include "fileformat/codecs/BaseCodec.h"

namespace Pelor::Document::FileFormat::Codecs {

// The shared mask arithmetic of both decoders.
struct BitFieldMasks {
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    int32_t redShift = -8, greenShift = -8, blueShift = -8, alphaShift = -8;

    // Shifts from the masks, each mask first cut to `maskBits` low bits.
    void computeShifts(int maskBits);
    // Writes the four bytes blue, green, red, alpha of one pixel value.
    void expand(uint32_t pixel, uint8_t* bgra) const;
};

class BitFields32 : public BaseCodec, public BitFieldMasks {
public:
    // Reads the red, green, blue and alpha masks at the current position.
    explicit BitFields32(BaseReadWrite* file);
    BitFields32(BaseReadWrite* file, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);

    // count output bytes from count / 4 pixel values; returns count.
    int64_t DecodeBytes(void* buffer, int32_t count) override;
};

class BitFields16 : public BaseCodec, public BitFieldMasks {
public:
    explicit BitFields16(BaseReadWrite* file);
    // Given masks; only their low 16 bits count.
    BitFields16(BaseReadWrite* file, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);

    int64_t DecodeBytes(void* buffer, int32_t count) override;
};

} // namespace Pelor::Document::FileFormat::Codecs
