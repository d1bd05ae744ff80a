// One zlib stream deflated in pieces on the job pool; see the header.

#include "fileformat/codecs/DeflateStream.h"

#include "app/JobsPool.h"
#include "fileformat/core/FileFormatError.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

// zlib's window: the input a piece may refer back to.
constexpr size_t kDeflateWindow = size_t(32) << 10;

// Pieces handed on at a time, per worker: with one per worker the stream
// would wait for its oldest piece while the workers done with theirs idle.
constexpr size_t kWindowPerWorker = 4;

// The run-length choice (see the header): the levels it serves, the samples
// that judge a piece, the gain they and the whole piece must show, and the
// pieces deflated both ways.
constexpr int kRunsFirstLevel = 5;
constexpr int kRunsLastLevel = 9;
constexpr size_t kSamples = 4;
constexpr size_t kSampleBytes = size_t(4) << 10;
constexpr uint64_t kGainPercent = 2;
constexpr size_t kBothWaysBytes = size_t(64) << 10;
constexpr size_t kBothWaysRatio = 32;

bool runsServe(int level)
{
    const int effective = level < 0 ? 6 : level;
    return effective >= kRunsFirstLevel && effective <= kRunsLastLevel;
}

[[noreturn]] void throwDeflateFailure(const z_stream& stream, int result)
{
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    const char* message = stream.msg ? stream.msg : zError(result);
    throw FileFormatError(QString::fromLatin1(message ? message : ""));
}

// The two bytes in front of a zlib stream of a 32 KiB window at the level,
// as zlib's deflate writes them: its level class in the flags, the check
// bits making the pair a multiple of 31.
void zlibHeader(int level, uint8_t out[2])
{
    const int effective = level < 0 ? 6 : level;
    const unsigned levelFlags = effective < 2 ? 0 : effective < 6 ? 1 : effective == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8 | levelFlags << 6;
    header += 31 - header % 31;
    out[0] = uint8_t(header >> 8);
    out[1] = uint8_t(header);
}

} // namespace

struct DeflateStream::Piece {
    // Bytes whose room is not cleared when it is made or grown: every byte
    // used is written first.
    struct ByteBuffer {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
        size_t room = 0;

        uint8_t* data() { return bytes.get(); }
        const uint8_t* data() const { return bytes.get(); }
        // Room for n bytes, keeping the first `size`.
        void reserve(size_t n)
        {
            if (n <= room)
                return;
            std::unique_ptr<uint8_t[]> grown(new uint8_t[n]);
            if (size > 0)
                std::memcpy(grown.get(), bytes.get(), size);
            bytes = std::move(grown);
            room = n;
        }
    };

    // The dictionary (the input before the piece), then the piece's input.
    ByteBuffer input;
    size_t dictionary = 0;
    ByteBuffer output;
    size_t produced = 0;
    uLong adler = 1;
    bool last = false;
    int group = -1; // the pool's group while it deflates there
    std::atomic<bool> done{false};
    // zlib's states at the level, with runs and at level 1 (the whole
    // piece's check of the samples), made when first used.
    z_stream atLevel{};
    z_stream runs{};
    z_stream quick{};
    bool atLevelOpen = false;
    bool runsOpen = false;
    bool quickOpen = false;
    // The other way's output, and the samples' and the quick check's output
    // (sizes only).
    ByteBuffer other;
    ByteBuffer sample;
    ByteBuffer scratch;

    Piece() { input.reserve(kDeflateWindow + kPieceBytes); }
    ~Piece()
    {
        if (atLevelOpen)
            deflateEnd(&atLevel);
        if (runsOpen)
            deflateEnd(&runs);
        if (quickOpen)
            deflateEnd(&quick);
    }
    size_t length() const { return input.size - dictionary; }

    void reset()
    {
        input.size = 0;
        dictionary = 0;
        produced = 0;
        adler = 1;
        last = false;
        group = -1;
        done.store(false, std::memory_order_relaxed);
    }

    // The piece as raw deflate data ending on a byte boundary (the last one
    // with the final block), and the Adler-32 of its input; with mayRun, by
    // the run-length choice of the header.
    void deflate(int level, bool mayRun)
    {
        const uint8_t* data = input.data() + dictionary;
        const size_t n = length();
        adler = adler32_z(1, data, n);
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        Samples samples;
        if (!mayRun || (n > kBothWaysBytes && !(samples = judgeSamples(level)).favourRuns())) {
            produced = deflateAtLevel(level, data, dictionary, n, flush, output);
            return;
        }
        produced = deflateRuns(level, data, dictionary, n, flush, output);
        if (n > kBothWaysBytes && produced * kBothWaysRatio > n && wholePieceFavoursRuns(samples, produced))
            return;
        // Both ways: the level's stream beside the runs', the smaller kept
        // (the level's on a tie).
        const size_t matched = deflateAtLevel(level, data, dictionary, n, flush, other);
        if (matched <= produced) {
            std::swap(output, other);
            produced = matched;
        }
    }

private:
    // Opens the state on first use, else starts it afresh.
    static void ready(z_stream& stream, bool& open, int level, int strategy)
    {
        if (!open) {
            stream = z_stream{};
            if (const int rc = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy); rc != Z_OK)
                throwDeflateFailure(stream, rc);
            open = true;
        } else if (const int rc = deflateReset(&stream); rc != Z_OK) {
            throwDeflateFailure(stream, rc);
        }
    }

    // The n bytes at data, with the `window` bytes before them as the
    // dictionary, deflated into out up to the flush; the bytes produced.
    static size_t deflateInto(z_stream& stream, const uint8_t* data, size_t window, size_t n, int flush,
                              ByteBuffer& out)
    {
        if (window > 0)
            if (const int rc = deflateSetDictionary(&stream, data - window, uInt(window)); rc != Z_OK)
                throwDeflateFailure(stream, rc);
        // Room for the worst case and the flush's empty stored block.
        out.size = 0;
        out.reserve(size_t(deflateBound(&stream, uLong(n))) + 16);
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = uInt(n);
        size_t produced = 0;
        for (;;) {
            stream.next_out = out.data() + produced;
            stream.avail_out = uInt(out.room - produced);
            const int rc = ::deflate(&stream, flush);
            produced = out.room - stream.avail_out;
            out.size = produced;
            if (rc == Z_STREAM_END)
                break;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                throwDeflateFailure(stream, rc);
            if (flush != Z_FINISH && stream.avail_in == 0 && stream.avail_out != 0)
                break;
            if (stream.avail_out == 0)
                out.reserve(out.room * 2);
        }
        return produced;
    }

    size_t deflateAtLevel(int level, const uint8_t* data, size_t window, size_t n, int flush, ByteBuffer& out)
    {
        ready(atLevel, atLevelOpen, level, Z_DEFAULT_STRATEGY);
        return deflateInto(atLevel, data, window, n, flush, out);
    }

    // Runs reach back one byte: the last byte of the window is all of it
    // they can use, and the stream is the one the whole window gives.
    size_t deflateRuns(int level, const uint8_t* data, size_t window, size_t n, int flush, ByteBuffer& out)
    {
        ready(runs, runsOpen, level, Z_RLE);
        return deflateInto(runs, data, std::min<size_t>(window, 1), n, flush, out);
    }

    // What the samples came to (bytes), at the level and with runs.
    struct Samples {
        uint64_t atLevel = 0, withRuns = 0;
        // At least kGainPercent smaller with runs.
        bool favourRuns() const { return withRuns * 100 <= atLevel * (100 - kGainPercent); }
    };

    // Where the samples lie in the piece: kSamples of up to kSampleBytes,
    // evenly spread from its start.
    size_t sampleAt(size_t k) const { return length() * k / kSamples; }
    size_t sampleBytes(size_t k) const { return std::min(kSampleBytes, length() - sampleAt(k)); }

    // The samples, each with the window before it, at the level and with
    // runs.
    Samples judgeSamples(int level)
    {
        const uint8_t* data = input.data() + dictionary;
        Samples judged;
        for (size_t k = 0; k < kSamples; ++k) {
            const size_t at = sampleAt(k), count = sampleBytes(k);
            const size_t window = std::min(kDeflateWindow, dictionary + at);
            judged.atLevel += deflateAtLevel(level, data + at, window, count, Z_SYNC_FLUSH, sample);
            judged.withRuns += deflateRuns(level, data + at, window, count, Z_SYNC_FLUSH, sample);
        }
        return judged;
    }

    // Whether the whole piece bears the samples out: runs that came to
    // `withRuns` bytes against what the level would make of the piece, told
    // by zlib's quickest matching (level 1) over the whole piece scaled by
    // what the level made of the samples against it. Level 1 finds the
    // repeats that runs miss wherever they lie, so a piece whose samples
    // are runs (or residues) while the rest repeats at longer distances
    // does not take runs; its scale keeps the estimate within a few per
    // cent of the level's output on pieces alike throughout (photographs,
    // paintings). The runs must come out kGainPercent smaller again.
    bool wholePieceFavoursRuns(const Samples& samples, uint64_t withRuns)
    {
        const uint8_t* data = input.data() + dictionary;
        const size_t n = length();
        // Level 1 over the piece, its stream flushed where each sample
        // starts and ends: the bytes between are what it made of the
        // sample in the piece.
        ready(quick, quickOpen, 1, Z_DEFAULT_STRATEGY);
        if (dictionary > 0)
            if (const int rc = deflateSetDictionary(&quick, data - dictionary, uInt(dictionary)); rc != Z_OK)
                throwDeflateFailure(quick, rc);
        uint64_t whole = 0, ofSamples = 0;
        size_t done = 0;
        for (size_t k = 0; k <= kSamples; ++k) {
            const size_t start = k < kSamples ? sampleAt(k) : n;
            const size_t end = k < kSamples ? start + sampleBytes(k) : n;
            whole += quickSize(data + done, start - done);
            done = start;
            const uint64_t ofSample = quickSize(data + done, end - done);
            whole += ofSample;
            ofSamples += ofSample;
            done = end;
        }
        if (ofSamples == 0)
            return false;
        // withRuns <= whole x samples.atLevel / ofSamples x (1 - gain)
        return withRuns * ofSamples * 100 <= whole * samples.atLevel * (100 - kGainPercent);
    }

    // The bytes the quick state makes of n more bytes up to a sync flush
    // (none for none); its output is dropped.
    uint64_t quickSize(const uint8_t* data, size_t n)
    {
        if (n == 0)
            return 0;
        constexpr size_t kScratch = size_t(64) << 10;
        scratch.reserve(kScratch);
        quick.next_in = const_cast<Bytef*>(data);
        quick.avail_in = uInt(n);
        uint64_t made = 0;
        do {
            quick.next_out = scratch.data();
            quick.avail_out = uInt(kScratch);
            if (const int rc = ::deflate(&quick, Z_SYNC_FLUSH); rc != Z_OK && rc != Z_BUF_ERROR)
                throwDeflateFailure(quick, rc);
            made += kScratch - quick.avail_out;
        } while (quick.avail_out == 0);
        return made;
    }
};

DeflateStream::DeflateStream(int level, Sink sink, size_t block, Matches matches)
    : m_level(level < -1 || level > 9 ? -1 : level),
      m_runs(matches == Matches::RunsWhereSmaller && runsServe(m_level)), m_sink(std::move(sink)),
      m_block(std::max<size_t>(block, 1))
{
}

DeflateStream::~DeflateStream() { Drop(); }

DeflateStream::Piece& DeflateStream::freshPiece()
{
    std::unique_ptr<Piece> piece;
    if (!m_spare.empty()) {
        piece = std::move(m_spare.back());
        m_spare.pop_back();
        piece->reset();
    } else {
        piece = std::make_unique<Piece>();
    }
    m_filling = std::move(piece);
    return *m_filling;
}

int64_t DeflateStream::Write(const void* data, size_t count)
{
    const int64_t before = m_written;
    try {
        if (!m_open) {
            m_open = true;
            m_headerWritten = false;
            m_adler = 1;
            m_workers = workerBound();
            freshPiece();
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (count > 0) {
            // A full piece is handed on once more input follows it, so that
            // the input's length alone decides which piece is the last.
            if (m_filling->length() == kPieceBytes) {
                submit(false);
                drain(false);
            }
            Piece& piece = *m_filling;
            const size_t take = std::min(count, kPieceBytes - piece.length());
            std::memcpy(piece.input.data() + piece.input.size, bytes, take);
            piece.input.size += take;
            bytes += take;
            count -= take;
        }
    } catch (...) {
        Drop();
        throw;
    }
    return m_written - before;
}

void DeflateStream::submit(bool last)
{
    // At most kWindowPerWorker pieces a worker on their way.
    while (!last && m_workers > 1 && m_queue.size() >= kWindowPerWorker * m_workers)
        drain(true);
    std::unique_ptr<Piece> piece = std::move(m_filling);
    piece->last = last;
    if (!last) {
        // The next piece's dictionary: the window's worth before it.
        Piece& next = freshPiece();
        const uint8_t* end = piece->input.data() + piece->input.size;
        const size_t window = std::min(kDeflateWindow, piece->length());
        std::memcpy(next.input.data(), end - window, window);
        next.input.size = window;
        next.dictionary = window;
    }
    Piece* raw = piece.get();
    m_queue.push_back(std::move(piece));
    if (last || m_workers <= 1) {
        raw->deflate(m_level, m_runs);
        raw->done.store(true, std::memory_order_release);
        return;
    }
    const int level = m_level;
    const bool runs = m_runs;
    const JobsPool::Task task = [raw, level, runs] {
        raw->deflate(level, runs);
        raw->done.store(true, std::memory_order_release);
    };
    raw->group = JobsPool::instance().run_tasks(&task, 1);
}

int64_t DeflateStream::drain(bool wait)
{
    const int64_t before = m_written;
    while (!m_queue.empty()) {
        Piece& front = *m_queue.front();
        if (front.group >= 0) {
            if (!wait && !front.done.load(std::memory_order_acquire))
                break;
            const int group = front.group;
            front.group = -1;
            JobsPool::instance().wait(group);
        }
        wait = false;
        writeOut(front);
        m_spare.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    return m_written - before;
}

int64_t DeflateStream::writeOut(Piece& piece)
{
    const int64_t before = m_written;
    if (!m_headerWritten) {
        uint8_t header[2];
        zlibHeader(m_level, header);
        writeSink(header, 2);
        m_headerWritten = true;
    }
    writeSink(piece.output.data(), piece.produced);
    m_adler = adler32_combine(m_adler, piece.adler, z_off_t(piece.length()));
    if (piece.last) {
        const uint8_t trailer[4] = {uint8_t(m_adler >> 24), uint8_t(m_adler >> 16), uint8_t(m_adler >> 8),
                                    uint8_t(m_adler)};
        writeSink(trailer, 4);
    }
    return m_written - before;
}

void DeflateStream::writeSink(const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        const size_t n = std::min(count, m_block);
        m_sink(bytes, n);
        m_written += int64_t(n);
        bytes += n;
        count -= n;
    }
}

int64_t DeflateStream::Finish()
{
    if (!m_open)
        return 0;
    const int64_t before = m_written;
    try {
        submit(true);
        while (!m_queue.empty())
            drain(true);
    } catch (...) {
        Drop();
        throw;
    }
    m_open = false;
    return m_written - before;
}

int64_t DeflateStream::Deflate(const void* data, size_t count)
{
    const int64_t written = Write(data, count);
    return written + Finish();
}

void DeflateStream::waitForAll() noexcept
{
    for (std::unique_ptr<Piece>& piece : m_queue) {
        if (piece->group < 0)
            continue;
        const int group = piece->group;
        piece->group = -1;
        try {
            JobsPool::instance().wait(group);
        } catch (...) {
            // The stream is dropped: what failed no longer matters.
        }
    }
}

void DeflateStream::Drop()
{
    waitForAll();
    for (std::unique_ptr<Piece>& piece : m_queue)
        m_spare.push_back(std::move(piece));
    m_queue.clear();
    if (m_filling)
        m_spare.push_back(std::move(m_filling));
    m_open = false;
}

} // namespace Pelor::Document::FileFormat::Codecs
