#pragma once

// The lossy tile codec of the native format (codec kind 3): one 64 x 64 tile
// cut into sixteen 16 x 16 blocks, each block through the orthonormal
// two-dimensional 16-point DCT-II, divided by a fixed quantisation table,
// rounded half away from zero to signed bytes, the 4096 bytes put in a fixed
// frequency order (every block's low anti-diagonals 0..15, then every
// block's high anti-diagonals 16..30, each diagonal from its lower-left end)
// and deflated as one zlib stream. Every sample type is coded at 8-bit
// precision: 16-bit and floating samples are mapped to the byte range before
// the transform and back after it. All transform arithmetic is single
// precision, summed in index order.
//
// Edge rules:
//  - Every call codes one whole tile of 4096 elements; other counts fall
//    back to the lossless layout of PelorZipCodec.
//  - Coefficients beyond a signed byte (floating samples outside 0..1) are
//    saturated to -128..127, NaN coded as 0; 8 and 16-bit samples never
//    reach those limits.
//  - A stream that delivers fewer than 4096 coefficient bytes throws
//    "Read error!", so no coefficient of an earlier tile is ever reused.
//  - Decoded samples are clamped to the type's range.

#include "fileformat/codecs/PelorZipCodecs.h"

#include <cstdint>

namespace Pelor::Document::FileFormat::Codecs {

class PelorLossyCodec : public PelorZipCodec {
public:
    static constexpr int32_t kTileElements = 4096;

    explicit PelorLossyCodec(BaseReadWrite* file) : PelorZipCodec(file) {}

    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t DecodeU16(uint16_t* buffer, int32_t count) override;
    int64_t DecodeFloat(float* buffer, int32_t count) override;
    int64_t DecodeDouble(double* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;
    int64_t EncodeU16(const uint16_t* buffer, int32_t count) override;
    int64_t EncodeFloat(const float* buffer, int32_t count) override;
    int64_t EncodeDouble(const double* buffer, int32_t count) override;

    // The quantiser of coefficient (v, u): 16 + 4d up to d = u + v = 6, then
    // 10 + 5d, and 100 from d = 18 on.
    static uint32_t Quantizer(int v, int u);
    // The tile index (row * 64 + column) of coefficient byte i of the stream.
    static int StreamPosition(int i);

private:
    // The coefficient tile (samples mapped to about -128..127) through the
    // forward transform and the quantiser, in place.
    void ForwardTransform();
    // The coefficient tile back to reconstructed values, in place.
    void InverseTransform();
    // Forward transform, rounding, scan order, deflate.
    int64_t encodeMapped();
    // Inflate, scan order, inverse transform; throws on a short stream.
    void decodeToValues();

    int8_t m_coefficients[kTileElements] = {};
    float m_coefficientTile[kTileElements] = {};
    float m_workTile[kTileElements] = {};
};

} // namespace Pelor::Document::FileFormat::Codecs
