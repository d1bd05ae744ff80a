#pragma once

// The constant tables of the TIFF JPEG codec: the zigzag order, the 8 x 8
// DCT matrix and the tables of T.81 Annex K (quantisation K.1 and K.2,
// Huffman K.3 to K.6).

#include <array>
#include <cstdint>

namespace Pelor::Document::FileFormat::Codecs::JpegTables {

// kNatural[k]: the natural (row-major) position of zigzag position k.
extern const std::array<uint8_t, 64> kNatural;

// kDct[u * 8 + x] = C(u) / 2 cos((2x + 1) u pi / 16), C(0) = 1/sqrt(2):
// the forward transform is F = T f T', the inverse f = T' F T.
const std::array<float, 64>& dctMatrix();

// Natural order.
extern const std::array<uint8_t, 64> kLuminanceQuant;
extern const std::array<uint8_t, 64> kChrominanceQuant;

struct HuffmanSpec {
    uint8_t counts[16];
    const uint8_t* values;
    int valueCount;
};

extern const HuffmanSpec kDcLuminance;
extern const HuffmanSpec kDcChrominance;
extern const HuffmanSpec kAcLuminance;
extern const HuffmanSpec kAcChrominance;

} // namespace Pelor::Document::FileFormat::Codecs::JpegTables
