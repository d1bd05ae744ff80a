/*
 * Computes a 16-byte digest over data fed in pieces of any length. Init must come first, then any
 * number of Update calls, then Final, which feeds its padding and length through Update as well.
 * Transform does the mixing, one 64-byte block at a time, and adds its result into the running
 * state. The bit count serves twice: it yields the length appended at the end and tells how many
 * bytes wait in the buffer.
 */
#include "cmm/core/MD5.h"

#include <cstring>

namespace Pelor::CMM {

namespace {

inline uint32_t rotl(uint32_t x, int c)
{
    // c must stay within 1..31, since a 32-bit shift by 32 is undefined; the amounts in S run from
    // 4 to 23.
    return (x << c) | (x >> (32 - c));
}

inline uint32_t loadLE(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void storeLE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Per-step constants: floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t K[64] = {0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6,
    0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681,
    0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa, 0xd4ef3085,
    0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82,
    0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9,
    14, 20, 5, 9, 14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21,
    6, 10, 15, 21, 6, 10, 15, 21};

} // namespace

void sMD5Context::Init()
{
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    count = 0;
    std::memset(buffer, 0, sizeof buffer);
}

void sMD5Context::Transform(const uint8_t block[64])
{
    uint32_t m[16];
    // Words are assembled byte by byte, so a block may start at any address.
    for (int i = 0; i < 16; ++i)
        m[i] = loadLE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each later round visits the 16 words in another order: here i = 16, 17 picks words 1
            // and 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + K[i] + m[g], S[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void sMD5Context::Update(const void* bytes, uint32_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Bytes waiting in the buffer, taken from the bit count before this call's length is added.
    uint32_t used = uint32_t((count >> 3) & 63);
    count += uint64_t(length) << 3;
    if (used) {
        const uint32_t room = 64 - used;
        if (length < room) {
            if (length)
                std::memcpy(buffer + used, p, length);
            return;
        }
        // Tops up the waiting block first: with 60 bytes held and 10 given, 4 complete the block
        // and the other 6 end up at the start of the buffer.
        std::memcpy(buffer + used, p, room);
        Transform(buffer);
        p += room;
        length -= room;
    }
    while (length >= 64) {
        Transform(p);
        p += 64;
        length -= 64;
    }
    if (length)
        std::memcpy(buffer, p, length);
}

void sMD5Context::Final(uint8_t digest[16])
{
    uint8_t lengthBytes[8];
    // The length is captured before the padding goes in, because Update counts the padding too.
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = uint8_t(count >> (8 * i));
    const uint32_t used = uint32_t((count >> 3) & 63);
    static const uint8_t padding[64] = {0x80};
    // Pads to 56 bytes modulo 64, at least one byte: 55 held takes 1, 56 held takes 64. The 8
    // length bytes then complete the last block exactly.
    const uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    Update(padding, padLength);
    Update(lengthBytes, 8);
    for (int i = 0; i < 4; ++i)
        storeLE(digest + 4 * i, state[i]);
    std::memset(this, 0, sizeof *this);
}

} // namespace Pelor::CMM
