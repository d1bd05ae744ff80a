#pragma once

// The root of the codec family and the pass-through codec every file
// structure starts with. A codec sits between a structure and the format's
// reader or writer: Decode operations fill the caller's buffer, Encode
// operations take it, and the codec pulls or pushes its bytes through the
// raw operations of the one structure it is bound to.
//
// Counts are signed 32-bit element counts, widened to 64 bits for the
// structure. Decode results count bytes (DecodeBytes) or whole elements;
// Encode results count bytes that reached the file. The base transforms
// nothing: each call is one call of the structure's raw operation of the
// same element type, its result returned unchanged (short reads come back
// as smaller counts, -1 from DecodeBytes when the device fails).

#include <cstdint>

namespace Pelor::Document::FileFormat {
class BaseReadWrite;
}

namespace Pelor::Document::FileFormat::Codecs {

class BaseCodec {
public:
    // Binds the codec to its structure for its whole life (not owned).
    explicit BaseCodec(BaseReadWrite* file) : file(file) {}
    virtual ~BaseCodec() = default;

    BaseCodec(const BaseCodec&) = delete;
    BaseCodec& operator=(const BaseCodec&) = delete;

    // Starts a new segment (a strip, a tile, an interlace pass).
    virtual void Reset() {}
    // Holds its place in the order of operations; nothing calls it.
    virtual int64_t Reserved() { return 0; }
    // Ends a stream: the bytes the finishing step wrote to the file.
    virtual int32_t Finish() { return 0; }

    virtual int64_t DecodeBytes(void* buffer, int32_t count);
    virtual int64_t DecodeU16(uint16_t* buffer, int32_t count);
    virtual int64_t DecodeU24(uint8_t* buffer, int32_t count);
    virtual int64_t DecodeU32(uint32_t* buffer, int32_t count);
    virtual int64_t DecodeU64(uint64_t* buffer, int32_t count);
    virtual int64_t DecodeS16(int16_t* buffer, int32_t count);
    virtual int64_t DecodeS24(uint8_t* buffer, int32_t count);
    virtual int64_t DecodeFloat(float* buffer, int32_t count);
    virtual int64_t DecodeDouble(double* buffer, int32_t count);

    virtual int64_t EncodeBytes(const void* buffer, int32_t count);
    virtual int64_t EncodeU16(const uint16_t* buffer, int32_t count);
    virtual int64_t EncodeU32(const uint32_t* buffer, int32_t count);
    virtual int64_t EncodeU64(const uint64_t* buffer, int32_t count);
    virtual int64_t EncodeFloat(const float* buffer, int32_t count);
    virtual int64_t EncodeDouble(const double* buffer, int32_t count);

    // The structure the codec reads from and writes to.
    BaseReadWrite* const file;
};

} // namespace Pelor::Document::FileFormat::Codecs
