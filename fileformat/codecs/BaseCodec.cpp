// The pass-through codec: every operation is one call of the bound
// structure's raw operation of the same element type.

#include "fileformat/codecs/BaseCodec.h"

#include "fileformat/core/BaseReadWrite.h"

namespace Pelor::Document::FileFormat::Codecs {

// Hands each request straight to the bound structure, with no buffering, conversion or state of
// its own between calls. Buffer and count go through unchecked, so both must already suit the
// structure's operation, and file must be bound before the first call. The structure's result
// comes back unaltered, whatever it reports for a short or failed transfer.
int64_t BaseCodec::DecodeBytes(void* buffer, int32_t count) { return file->ReadBytes(buffer, count); }
int64_t BaseCodec::DecodeU16(uint16_t* buffer, int32_t count) { return file->ReadU16Array(buffer, count); }
int64_t BaseCodec::DecodeU24(uint8_t* buffer, int32_t count) { return file->ReadU24Array(buffer, count); }
int64_t BaseCodec::DecodeU32(uint32_t* buffer, int32_t count) { return file->ReadU32Array(buffer, count); }
int64_t BaseCodec::DecodeU64(uint64_t* buffer, int32_t count) { return file->ReadU64Array(buffer, count); }
int64_t BaseCodec::DecodeS16(int16_t* buffer, int32_t count) { return file->ReadS16Array(buffer, count); }
// Both 24-bit forms use a byte buffer, as C++ has no 24-bit integer; no sign is extended here.
int64_t BaseCodec::DecodeS24(uint8_t* buffer, int32_t count) { return file->ReadS24Array(buffer, count); }
int64_t BaseCodec::DecodeFloat(float* buffer, int32_t count) { return file->ReadFloatArray(buffer, count); }
int64_t BaseCodec::DecodeDouble(double* buffer, int32_t count) { return file->ReadDoubleArray(buffer, count); }

// A caller that totals results, as writeRows does for the BMP size fields, gets the structure's
// own count.
int64_t BaseCodec::EncodeBytes(const void* buffer, int32_t count) { return file->WriteBytes(buffer, count); }
int64_t BaseCodec::EncodeU16(const uint16_t* buffer, int32_t count) { return file->WriteU16Array(buffer, count); }
int64_t BaseCodec::EncodeU32(const uint32_t* buffer, int32_t count) { return file->WriteU32Array(buffer, count); }
int64_t BaseCodec::EncodeU64(const uint64_t* buffer, int32_t count) { return file->WriteU64Array(buffer, count); }
int64_t BaseCodec::EncodeFloat(const float* buffer, int32_t count) { return file->WriteFloatArray(buffer, count); }
int64_t BaseCodec::EncodeDouble(const double* buffer, int32_t count) { return file->WriteDoubleArray(buffer, count); }

} // namespace Pelor::Document::FileFormat::Codecs
