#pragma once

// The ICC profile a file embeds, read without the format library: a PNG's
// iCCP chunk inflated, a JPEG's "ICC_PROFILE" APP2 segments joined in the
// order of their numbers, the InterColorProfile tag (34675) of a classic
// TIFF's first directory. Empty when the file holds none or does not read.
// And the colour engine's profile of such bytes.

#include "cmm/profile/Profile.h"

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <vector>

namespace Pelor::Test {

// The profile the bytes hold; empty when they do not load.
inline CMM::cProfile::ptr_t profileOfBytes(const QByteArray& icc)
{
    CMM::cProfile::ptr_t p(new CMM::cProfile);
    if (icc.isEmpty() || !p->LoadFromMemory(icc.constData(), icc.size()))
        return {};
    return p;
}

// The offset of an ICC tag's data (the first directory entry of the
// signature) in the profile's bytes, or -1.
inline int iccTagOffset(const QByteArray& icc, const char* signature)
{
    if (icc.size() < 132)
        return -1;
    const uint32_t count = qFromBigEndian<quint32>(icc.constData() + 128);
    for (uint32_t i = 0; i < count && 144 + 12 * qint64(i) <= icc.size(); ++i)
        if (icc.mid(int(132 + 12 * i), 4) == QByteArray(signature, 4))
            return int(qFromBigEndian<quint32>(icc.constData() + 136 + 12 * i));
    return -1;
}

// ICC bytes with one component of a colorant (an XYZ tag) raised by
// `steps` of 1/65536.
inline QByteArray iccColorantMoved(QByteArray icc, const char* signature, int component, quint32 steps)
{
    const int at = iccTagOffset(icc, signature) + 8 + 4 * component;
    if (at < 8 || at + 4 > icc.size())
        return {};
    qToBigEndian<quint32>(qFromBigEndian<quint32>(icc.constData() + at) + steps, icc.data() + at);
    return icc;
}

// ICC bytes under the header fields that change no colour, as another
// program writes them: another CMM, date and creator, and a profile
// identifier where there may have been none.
inline QByteArray iccRedated(QByteArray icc)
{
    if (icc.size() < 128)
        return {};
    icc.replace(4, 4, "lcms");
    icc.replace(24, 12, QByteArray::fromHex("07eb000c001f0017003b0000"));
    icc.replace(80, 4, "GIMP");
    icc.replace(84, 16, QByteArray::fromHex("0123456789abcdef0123456789abcdef"));
    return icc;
}

inline QByteArray pngEmbeddedProfile(const QByteArray& png)
{
    for (int at = 8; at + 12 <= png.size();) {
        const int length = int(qFromBigEndian<quint32>(png.constData() + at));
        if (length < 0 || at + 12 + length > png.size())
            return {};
        if (png.mid(at + 4, 4) == "iCCP") {
            const QByteArray data = png.mid(at + 8, length);
            const int name = data.indexOf('\0');
            if (name < 0 || name + 2 > data.size() || data[name + 1] != '\0')
                return {};
            // qUncompress takes the zlib stream behind a big-endian size
            // hint, and grows beyond it when needed.
            QByteArray zlib(4, '\0');
            qToBigEndian<quint32>(1u << 20, zlib.data());
            return qUncompress(zlib + data.mid(name + 2));
        }
        at += 12 + length;
    }
    return {};
}

inline QByteArray jpegEmbeddedProfile(const QByteArray& jpeg)
{
    std::vector<QByteArray> chunks;
    for (int at = 2; at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF;) {
        const int marker = uint8_t(jpeg[at + 1]);
        if (marker == 0xDA)
            break;
        const int length = qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        const QByteArray body = jpeg.mid(at + 4, length - 2);
        if (marker == 0xE2 && body.size() >= 14 && body.startsWith(QByteArray("ICC_PROFILE\0", 12))) {
            const int index = uint8_t(body[12]), count = uint8_t(body[13]);
            if (chunks.size() < size_t(count))
                chunks.resize(size_t(count));
            if (index >= 1 && index <= count)
                chunks[size_t(index - 1)] = body.mid(14);
        }
        at += 2 + length;
    }
    QByteArray joined;
    for (const QByteArray& chunk : chunks)
        joined += chunk;
    return joined;
}

inline QByteArray tiffEmbeddedProfile(const QByteArray& tiff)
{
    if (tiff.size() < 8)
        return {};
    const bool little = tiff.startsWith("II");
    const char* data = tiff.constData();
    const auto u16 = [&](int at) {
        return little ? qFromLittleEndian<quint16>(data + at) : qFromBigEndian<quint16>(data + at);
    };
    const auto u32 = [&](int at) {
        return little ? qFromLittleEndian<quint32>(data + at) : qFromBigEndian<quint32>(data + at);
    };
    const qint64 ifd = u32(4);
    if (ifd + 2 > tiff.size())
        return {};
    const int entries = u16(int(ifd));
    for (int e = 0; e < entries && ifd + 2 + 12 * (e + 1) <= tiff.size(); ++e) {
        const int at = int(ifd) + 2 + 12 * e;
        if (u16(at) != 34675)
            continue;
        const qint64 count = u32(at + 4);
        const qint64 offset = count <= 4 ? at + 8 : qint64(u32(at + 8));
        return offset + count <= tiff.size() ? tiff.mid(int(offset), int(count)) : QByteArray();
    }
    return {};
}

} // namespace Pelor::Test
