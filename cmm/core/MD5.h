#pragma once
// MD5 message digest (RFC 1321) with an incremental interface; the profile
// writer uses it for the profile identifier of version 4 profiles.

#include <cstdint>

namespace Pelor::CMM {

struct sMD5Context {
    uint32_t state[4];
    uint64_t count; // bits fed so far
    uint8_t buffer[64];

    void Init();
    void Update(const void* bytes, uint32_t length);
    // Writes the digest and zeroes the whole context.
    void Final(uint8_t digest[16]);

private:
    void Transform(const uint8_t block[64]);
};

} // namespace Pelor::CMM
