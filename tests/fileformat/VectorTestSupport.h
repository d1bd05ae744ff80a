#pragma once

// Helpers of the SVG and PDF tests: outside tools run with a time limit
// (poppler, qpdf, rsvg-convert, xmllint, Python), planes of known samples,
// devices that refuse writes or start
// far into a file, and zlib's inflate of a stream.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/common/ChildProcess.h"

#include <QByteArray>
#include <QIODevice>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace Pelor::Test::Vector {

struct ToolResult {
    bool ran = false; // started and exited normally
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline bool haveTool(const char* name) { return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty(); }

inline ToolResult runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                          int timeoutMs = 60000)
{
    ToolResult r;
    const ChildRun run = runChild(program, arguments, input, timeoutMs);
    if (!run.finished)
        return r;
    r.ran = run.exited;
    r.exitCode = run.exitCode;
    r.out = run.output;
    r.err = run.errors;
    return r;
}

#define PELOR_REQUIRE_TOOL(name, package)                                                                             \
    do {                                                                                                              \
        if (!::Pelor::Test::Vector::haveTool(name))                                                                   \
            GTEST_SKIP() << name << " (package " << package << ") is needed (scripts/install-deps.sh test)";        \
    } while (0)

// A plane of the channel set and element type whose samples follow a
// deterministic pattern of x, y and the channel (a little LCG so that rows
// differ and deflate has work to do).
inline DataStorage::PixelPlane patternPlane(uint32_t channels, int type, int w, int h, uint32_t seed = 1)
{
    DataStorage::PixelPlane plane(DataStorage::ChannelSet(channels), type, ISize(w, h));
    const DataStorage::PixelFormat format(DataStorage::ChannelSet(channels), type);
    std::vector<uint8_t> bytes(size_t(format.pixelSize()) * size_t(w) * size_t(h));
    uint32_t state = seed;
    for (size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = uint8_t(state >> 24);
    }
    DataStorage::setData(plane, plane.rect(), bytes.data(), 0, format);
    return plane;
}

// The plane's channels of the set, interleaved, as bytes in the element
// type's machine order.
inline std::vector<uint8_t> planeBytes(const DataStorage::PixelPlane& plane, uint32_t channels, int type)
{
    const DataStorage::PixelFormat format(DataStorage::ChannelSet(channels), type);
    std::vector<uint8_t> bytes(size_t(format.pixelSize()) * size_t(plane.width()) * size_t(plane.height()));
    DataStorage::getData(plane, plane.rect(), bytes.data(), 0, format);
    return bytes;
}

// zlib's inflate of a whole zlib stream (a gzip file with the window bits
// 16 + MAX_WBITS); false when it is not one.
inline bool inflateAll(const QByteArray& stream, QByteArray& out, int windowBits = MAX_WBITS)
{
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    out.clear();
    char buffer[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, int(sizeof buffer - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && z.avail_in == 0;
}

// A device that takes at most `room` bytes, then refuses every write (a
// full disk).
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        const qint64 n = std::min(length, m_room - qint64(written.size()));
        if (n <= 0)
            return -1;
        written.append(data, int(n));
        return n;
    }

private:
    qint64 m_room;
};

// A random-access device that keeps what is written after a start offset
// (the bytes before it are not stored): a file that is already far beyond
// 4 GiB.
class FarDevice : public QIODevice {
public:
    explicit FarDevice(qint64 start) : m_start(start)
    {
        open(QIODevice::WriteOnly);
        seek(start);
    }
    QByteArray written;
    qint64 size() const override { return m_start + written.size(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (pos() != m_start + written.size())
            return -1;
        written.append(data, int(length));
        return length;
    }

private:
    qint64 m_start;
};

} // namespace Pelor::Test::Vector
