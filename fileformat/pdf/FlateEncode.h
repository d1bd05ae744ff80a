#pragma once

// Write-only stream filters between a producer and an output device.
//
// FlateEncode compresses everything written to it with zlib's deflate at the
// default level and hands the zlib stream (two-byte header, deflate data,
// Adler-32) to its target in pieces of at most 1024 bytes: whenever the
// output buffer fills and at the end of each write. Finish() ends the
// stream; the destructor ends it too when Finish() was not called, but can
// report nothing then, so writers that must know call Finish().
//
// Failures: a compressor that cannot start throws FileFormatError with
// zlib's message; a deflate error or a target that takes fewer bytes than
// offered makes write() return -1 and Finish() throw "Write error!", so a
// full disk never passes for a complete stream. The target is never closed.

#include <QIODevice>

#include <zlib.h>

#include <cstdint>

namespace Pelor::Document::FileFormat::Filters {

class BaseFilter : public QIODevice {
public:
    using QIODevice::QIODevice;
};

class FlateEncode : public BaseFilter {
public:
    static constexpr int kBufferSize = 1024;

    explicit FlateEncode(QIODevice* target);
    ~FlateEncode() override;

    bool isSequential() const override { return true; }

    // Ends the zlib stream and releases the compressor; throws "Write
    // error!" when a write or deflate call failed at any point. A second
    // call does nothing.
    void Finish();

    // Whether a deflate call or a target write has failed.
    bool Failed() const { return m_failed; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 length) override;

private:
    enum State { NotStarted = 2, Started = 0, Written = 1 };

    // Writes the bytes deflate produced into the buffer; false when the
    // target took fewer.
    bool flushBuffer(int produced);
    // Runs deflate with the finish flag until the stream ends; false on any
    // failure. Releases the compressor in every case.
    bool endStream();

    QIODevice* m_target;
    z_stream m_stream{};
    unsigned char m_buffer[kBufferSize] = {};
    int m_state = NotStarted;
    bool m_failed = false;
};

} // namespace Pelor::Document::FileFormat::Filters
