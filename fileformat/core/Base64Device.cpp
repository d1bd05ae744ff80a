// Base64 encoding on write and decoding on read over a target device.

#include "fileformat/core/Base64Device.h"

#include "fileformat/core/FileFormatError.h"

#include <algorithm>
#include <array>

namespace Pelor::Document::FileFormat {

namespace Base64DeviceDetail {

// Three bytes and four characters meet in one 24-bit group: m_bits holds it and m_pending counts
// the bytes in it still to be sent or handed out. Writing fills the group over as many calls as it
// takes and sends it when full; reading decodes a whole group, then gives out its bytes from the
// top. Opening and seeking backwards clear the group, because its bytes belong to the old
// position. Closing or destroying a written device sends what is left, so the text is complete
// only after that.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kSkip = 254;
constexpr uint8_t kInvalid = 255;

// Byte -> 0..63, kSkip for the five blanks, 0 for "=", kInvalid otherwise.
constexpr std::array<uint8_t, 256> decodeTable()
{
    std::array<uint8_t, 256> table{};
    for (auto& v : table)
        v = kInvalid;
    // Inverts the alphabet: 'A' gets 0 and '/' gets 63.
    for (int i = 0; i < 64; ++i)
        table[uint8_t(kAlphabet[i])] = uint8_t(i);
    for (char c : {'\b', '\t', '\n', '\r', ' '})
        table[uint8_t(c)] = kSkip;
    table[uint8_t('=')] = 0;
    return table;
}

constexpr std::array<uint8_t, 256> kDecode = decodeTable();

} // namespace Base64DeviceDetail

using namespace Base64DeviceDetail;

Base64Device::Base64Device(QIODevice* target, int64_t length) : m_target(target), m_length(length) {}

Base64Device::~Base64Device()
{
    // The override of close is not reached from the base destructor, so the last group is written
    // here. After a close the device is no longer open and nothing is written twice.
    if (isOpen() && (openMode() & WriteOnly) && m_pending > 0) {
        try {
            writeLastGroup();
        } catch (const FileFormatError&) {
        }
    }
}

bool Base64Device::open(OpenMode mode)
{
    if (!m_target)
        return false;
    if (!m_target->isOpen()) {
        if (!m_target->open(mode))
            return false;
    } else if (((mode & WriteOnly) && !(m_target->openMode() & WriteOnly)) ||
               ((mode & ReadOnly) && !(m_target->openMode() & ReadOnly))) {
        return false;
    }
    // Unbuffered keeps QIODevice from reading ahead, so the target moves only as far as the groups
    // asked for.
    if (!QIODevice::open(mode | Unbuffered))
        return false;
    m_bits = 0;
    m_pending = 0;
    m_start = m_target->pos();
    if (m_length == 0)
        m_length = m_target->size();
    return true;
}

void Base64Device::close()
{
    if (isOpen() && (openMode() & WriteOnly) && m_pending > 0)
        writeLastGroup();
    QIODevice::close();
}

qint64 Base64Device::size() const
{
    // An upper bound, as padding and blanks count like data: "TQ==" holds one byte but gives 3.
    return m_length * 3 / 4;
}

bool Base64Device::atEnd() const
{
    return !m_target || m_target->atEnd() || m_target->pos() >= m_start + m_length;
}

void Base64Device::writeChars(const char* chars, int count)
{
    if (m_target->write(chars, count) != count)
        throwFormatError("Write error!");
}

void Base64Device::writeLastGroup()
{
    const int pending = m_pending;
    // Moves the bytes to the top of the 24 bits: the single byte 0x4D becomes 0x4D0000, whose
    // first two sextets 19 and 16 give "TQ==".
    const uint32_t group = m_bits << (8 * (3 - pending));
    // Cleared before writing, so that when close throws here the destructor finds nothing pending
    // and does not try again.
    m_bits = 0;
    m_pending = 0;
    char chars[4] = {kAlphabet[(group >> 18) & 63], kAlphabet[(group >> 12) & 63], '=', '='};
    if (pending == 2)
        chars[2] = kAlphabet[(group >> 6) & 63];
    writeChars(chars, 4);
}

qint64 Base64Device::writeData(const char* data, qint64 count)
{
    if (!isOpen() || !(openMode() & WriteOnly))
        return -1;
    if (count <= 0)
        return 0;
    for (qint64 i = 0; i < count; ++i) {
        // The first byte ends up highest: "Man" gathers to 0x4D616E and leaves as "TWFu".
        m_bits = (m_bits << 8) | uint8_t(data[i]);
        if (++m_pending == 3) {
            const uint32_t g = m_bits;
            const char chars[4] = {kAlphabet[(g >> 18) & 63], kAlphabet[(g >> 12) & 63], kAlphabet[(g >> 6) & 63],
                                   kAlphabet[g & 63]};
            m_bits = 0;
            m_pending = 0;
            writeChars(chars, 4);
        }
    }
    return count;
}

qint64 Base64Device::readData(char* data, qint64 count)
{
    if (!isOpen() || !(openMode() & ReadOnly))
        return -1;
    if (count <= 0)
        return 0;
    for (qint64 i = 0; i < count; ++i) {
        if (m_pending == 0) {
            uint32_t group = 0;
            for (int got = 0; got < 4;) {
                char c = '=';
                if (!m_target->getChar(&c))
                    c = '=';
                const uint8_t v = kDecode[uint8_t(c)];
                if (v == kSkip)
                    continue;
                group = (group << 6) | (v == kInvalid ? 0u : v);
                ++got;
            }
            m_bits = group;
            m_pending = 3;
        }
        // With 3 bytes pending the shift is 16, then 8, then 0, which restores the order of
        // writing.
        const char byte = char((m_bits >> (8 * (m_pending - 1))) & 0xFF);
        --m_pending;
        if (data)
            data[i] = byte;
    }
    return count;
}

bool Base64Device::seek(qint64 position)
{
    if (position < 0 || !m_target)
        return false;
    qint64 current = pos();
    if (position < current) {
        // Blanks in the text rule out computing a character offset from a byte position, so going
        // back means decoding again from the start.
        if (!m_target->seek(m_start))
            return false;
        m_pending = 0;
        m_bits = 0;
        QIODevice::seek(0);
        current = 0;
    }
    char skipped[4];
    while (current < position) {
        const qint64 n = std::min<qint64>(4, position - current);
        if (read(skipped, n) != n)
            return false;
        current += n;
    }
    // Reads past the text succeed with zeros, so only the target's position tells whether the seek
    // stayed inside it.
    return m_target->pos() <= m_start + m_length;
}

} // namespace Pelor::Document::FileFormat
