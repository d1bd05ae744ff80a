/*
 * Checks MD5 digests against known strings and against Qt's implementation, feeding the data whole
 * or in pieces. The md5Pieces helper runs the required sequence of Init, Update and Final and
 * returns the digest as text. A last test looks at the context's memory after Final.
 */
#include "cmm/core/MD5.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace MD5TestFile {

using namespace Pelor::CMM;

namespace {

// The high half of each byte comes first, so 0x0c is written as 0c with its leading zero kept.
std::string hex(const uint8_t d[16])
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

std::string md5Pieces(const std::vector<uint8_t>& data, size_t piece)
{
    sMD5Context ctx;
    ctx.Init();
    // A piece of 0 means a single Update; in the loop it would never advance. The last piece is
    // cut to what remains.
    if (piece == 0)
        ctx.Update(data.data(), uint32_t(data.size()));
    else
        for (size_t i = 0; i < data.size(); i += piece)
            ctx.Update(data.data() + i, uint32_t(std::min(piece, data.size() - i)));
    uint8_t d[16];
    ctx.Final(d);
    return hex(d);
}

} // namespace

TEST(MD5, RFC1321Vectors)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(md5Pieces(std::vector<uint8_t>(text.begin(), text.end()), 0), digest) << text;
}

TEST(MD5, PiecesAndPaddingBoundariesMatchQt)
{
    std::mt19937 rng(9);
    // Padding needs 9 bytes in a 64-byte block, so 55 still fits and 56 spills into another block;
    // 119 and 120 repeat this one block later.
    for (size_t length : {55u, 56u, 63u, 64u, 119u, 120u, 128u, 1000u, 4096u, 5000u}) {
        std::vector<uint8_t> data(length);
        for (auto& b : data)
            b = uint8_t(rng());
        const QByteArray qt = QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char*>(data.data()), int(data.size())), QCryptographicHash::Md5);
        const std::string expected = qt.toHex().toStdString();
        // Pieces of 7 straddle block borders, while 1024 is 16 whole blocks.
        for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(1024)})
            EXPECT_EQ(md5Pieces(data, piece), expected) << length << " " << piece;
    }
}

TEST(MD5, FinalZeroesTheContext)
{
    sMD5Context ctx;
    ctx.Init();
    ctx.Update("xyz", 3);
    uint8_t d[16];
    ctx.Final(d);
    // The whole object is read as bytes, so no field may keep traces of the message.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&ctx);
    for (size_t i = 0; i < sizeof ctx; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

} // namespace MD5TestFile
