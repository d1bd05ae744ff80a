#pragma once

// The base of every file structure: typed values (8 to 64-bit integers,
// 24-bit packed integers, IEEE floats and doubles, raw bytes, zero-terminated
// strings) read from and written to a QIODevice in either byte order, singly
// or as arrays, at the current position or at a given offset, and compressed
// data routed through a shared codec.
//
// Byte order: the mark 0x4949 ("II") is little-endian; every other mark is
// big-endian. Every typed operation tests only for 0x4949.
//
// Edge rules:
//  - Single-value reads throw "Read error!" when the device gives fewer bytes
//    than the width (the bytes read stay consumed); reads at an offset throw
//    "Seek error!" when the seek fails and always return to the position they
//    started from; the offset advances only on success.
//  - Raw and array reads never throw; they report whole elements (bytes for
//    ReadBytes) and -1 only from ReadBytes on a device error. The part of the
//    caller's buffer that the device did not fill is zeroed, so no stale
//    bytes pass for data; a trailing partial element keeps the bytes read.
//  - Every write throws "Write error!" unless the device takes all bytes.
//  - A null device reads nothing (single reads throw "Read error!") and
//    writes nothing ("Write error!").
//  - Read(n) never allocates more than the bytes the device still holds.
//  - A read end (SetReadEnd) stops the reads at the current position there,
//    as if the device ended: a chunk of data whose length the file declares
//    is never read past it. Reads at an offset and seeks are not limited.

#include "fileformat/codecs/BaseCodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QIODevice;

namespace Pelor::Document::FileFormat {

class BaseReadWrite {
public:
    static constexpr uint16_t kLittleEndian = 0x4949; // "II"
    static constexpr uint16_t kBigEndian = 0x4D4D;    // "MM"

    // Stores "MM" for 0x4D4D and "II" for every other value (0 included).
    BaseReadWrite(QIODevice* device, uint16_t byteOrder);
    // The same device and mark; a new pass-through codec bound to the copy.
    BaseReadWrite(const BaseReadWrite& other);
    BaseReadWrite& operator=(const BaseReadWrite&) = delete;
    virtual ~BaseReadWrite();

    virtual int64_t Size();
    virtual int64_t Pos();
    virtual bool Seek(int64_t position);

    virtual uint8_t ReadU8();
    virtual uint8_t ReadU8At(int64_t& offset);
    virtual void UngetU8(uint8_t byte);
    virtual uint16_t ReadU16();
    virtual uint16_t ReadU16At(int64_t& offset);
    virtual uint32_t ReadU32();
    virtual uint32_t ReadU32At(int64_t& offset);
    virtual uint64_t ReadU64();
    virtual uint64_t ReadU64At(int64_t& offset);
    virtual float ReadFloat();
    virtual float ReadFloatAt(int64_t& offset);
    virtual double ReadDouble();
    virtual double ReadDoubleAt(int64_t& offset);

    virtual int64_t ReadBytes(void* buffer, int64_t count);
    virtual int64_t ReadU16Array(uint16_t* buffer, int64_t count);
    // 24-bit elements stay packed as three bytes.
    virtual int64_t ReadU24Array(uint8_t* buffer, int64_t count);
    virtual int64_t ReadU32Array(uint32_t* buffer, int64_t count);
    virtual int64_t ReadU64Array(uint64_t* buffer, int64_t count);
    virtual int64_t ReadS16Array(int16_t* buffer, int64_t count);
    virtual int64_t ReadS24Array(uint8_t* buffer, int64_t count);
    virtual int64_t ReadFloatArray(float* buffer, int64_t count);
    virtual int64_t ReadDoubleArray(double* buffer, int64_t count);
    // At an offset: 0 when the seek fails (nothing thrown, offset unchanged);
    // otherwise the offset advances by the bytes read.
    virtual int64_t ReadBytesAt(void* buffer, int64_t count, int64_t& offset);
    virtual int64_t ReadU16ArrayAt(uint16_t* buffer, int64_t count, int64_t& offset);
    virtual int64_t ReadU32ArrayAt(uint32_t* buffer, int64_t count, int64_t& offset);

    // Single-value writes return the width.
    virtual int64_t WriteU8(uint8_t value);
    virtual int64_t WriteU16(uint16_t value);
    virtual int64_t WriteU32(uint32_t value);
    virtual int64_t WriteU64(uint64_t value);
    virtual int64_t WriteFloat(float value);
    virtual int64_t WriteDouble(double value);
    // Returns the count (0 for a count of 0 or less, nothing written).
    virtual int64_t WriteBytes(const void* buffer, int64_t count);
    // Array writes return the bytes written. In "II" order one device write;
    // in any other order one call of the virtual single-value write per
    // element, so a subclass's override of that write takes effect.
    virtual int64_t WriteU16Array(const uint16_t* buffer, int64_t count);
    virtual int64_t WriteU32Array(const uint32_t* buffer, int64_t count);
    virtual int64_t WriteU64Array(const uint64_t* buffer, int64_t count);
    virtual int64_t WriteFloatArray(const float* buffer, int64_t count);
    virtual int64_t WriteDoubleArray(const double* buffer, int64_t count);
    // The bytes and one zero byte through WriteU8; nothing for null.
    virtual void WriteCString(const char* text);

    // The codec: shared with the caller; a taken-over codec stays bound to
    // the structure it was made for.
    void SetCodec(const std::shared_ptr<Codecs::BaseCodec>& codec);
    std::shared_ptr<Codecs::BaseCodec> Codec() const { return m_codec; }

    // Reads at the current position end at byte `end` of the device; a
    // negative end (the default) lifts the limit.
    void SetReadEnd(int64_t end) { m_readEnd = end < 0 ? -1 : end; }
    int64_t ReadEnd() const { return m_readEnd; }
    // Sets the read end for its lifetime and gives back the one before it
    // however the scope is left, so that ends nest (a block inside a block);
    // made without an end it lifts the limit for its lifetime.
    class ScopedReadEnd {
    public:
        explicit ScopedReadEnd(BaseReadWrite& file, int64_t end = -1) : m_file(file), m_previous(file.ReadEnd())
        {
            file.SetReadEnd(end);
        }
        ~ScopedReadEnd() { m_file.SetReadEnd(m_previous); }
        ScopedReadEnd(const ScopedReadEnd&) = delete;
        ScopedReadEnd& operator=(const ScopedReadEnd&) = delete;

    private:
        BaseReadWrite& m_file;
        int64_t m_previous;
    };

    // Seek to Pos() + n through the virtual operations.
    bool Skip(int64_t n);
    // Up to n bytes, and everything left; neither throws.
    QByteArray Read(int64_t n);
    QByteArray ReadAll();

    // Forwarded to the codec operation of the same name.
    int64_t DecodeBytes(void* buffer, int32_t count) { return m_codec->DecodeBytes(buffer, count); }
    int64_t DecodeU16(uint16_t* buffer, int32_t count) { return m_codec->DecodeU16(buffer, count); }
    int64_t DecodeU24(uint8_t* buffer, int32_t count) { return m_codec->DecodeU24(buffer, count); }
    int64_t DecodeU32(uint32_t* buffer, int32_t count) { return m_codec->DecodeU32(buffer, count); }
    int64_t DecodeU64(uint64_t* buffer, int32_t count) { return m_codec->DecodeU64(buffer, count); }
    int64_t DecodeFloat(float* buffer, int32_t count) { return m_codec->DecodeFloat(buffer, count); }
    int64_t DecodeDouble(double* buffer, int32_t count) { return m_codec->DecodeDouble(buffer, count); }
    int64_t EncodeBytes(const void* buffer, int32_t count) { return m_codec->EncodeBytes(buffer, count); }
    int64_t EncodeU16(const uint16_t* buffer, int32_t count) { return m_codec->EncodeU16(buffer, count); }
    int64_t EncodeFloat(const float* buffer, int32_t count) { return m_codec->EncodeFloat(buffer, count); }
    int64_t EncodeDouble(const double* buffer, int32_t count) { return m_codec->EncodeDouble(buffer, count); }

    bool IsLittleEndian() const { return m_byteOrder == kLittleEndian; }

    // Damage a read survived by a repair its format's rules make (rows
    // zero-filled, a block or a layer's data dropped), one line each, so the
    // format can report the load as read with damage (FileFormatBase::
    // m_warnings). The reader logs its own line as well.
    void NoteDamage(const QString& text) { m_damage.append(text); }
    QStringList m_damage;

    QIODevice* m_device;
    std::shared_ptr<Codecs::BaseCodec> m_codec;
    // Subclasses set it after reading a file header.
    uint16_t m_byteOrder;

private:
    template <class T>
    T readValue();
    template <class T>
    T readValueAt(int64_t& offset);
    template <class T>
    int64_t readArray(T* buffer, int64_t count, int width);
    template <class T>
    int64_t readArrayAt(T* buffer, int64_t count, int64_t& offset, int width);
    template <class T>
    int64_t writeValue(T value);
    template <class T, class Single>
    int64_t writeArray(const T* buffer, int64_t count, Single single);

    // Reads up to `bytes` into the buffer (not past the read end when
    // bounded) and zeroes what was not read; the bytes read, -1 on a device
    // error.
    int64_t readRaw(void* buffer, int64_t bytes, bool bounded = true);

    int64_t m_readEnd = -1;
    void writeRaw(const void* data, int64_t bytes);
};

} // namespace Pelor::Document::FileFormat
