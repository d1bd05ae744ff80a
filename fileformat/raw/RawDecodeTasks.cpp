// The camera raw decoder's tasks on LibRaw (the child's body, RawDecoder.h).

#include "fileformat/raw/RawDecoder.h"

#include "app/MemoryFailure.h"
#include "app/VisibleText.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/raw/FileFormatLibRaw.h"
#include "fileformat/raw/RawDecoderText.h"
#include "fileformat/raw/RawDevelopSteps.h"
#include "fileformat/raw/RawFileMetadata.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

// The log lines of the running task, kept for the reply (the program logs
// them again) instead of written here.
std::mutex g_logMutex;
QStringList* g_log = nullptr;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    const std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_log && g_log->size() < 1000)
        g_log->append(text);
}

qsizetype lockedLogSize(const QStringList& log)
{
    const std::lock_guard<std::mutex> lock(g_logMutex);
    return log.size();
}

QString lockedLogLine(const QStringList& log, qsizetype at)
{
    const std::lock_guard<std::mutex> lock(g_logMutex);
    return at < log.size() ? log.at(at) : QString();
}

// The bytes of a file through LibRaw's own memory stream, counting what its
// decoders take and what they ask for past the end: LibRaw fills what a
// file lacks as if it were there, so a file whose data end long before its
// picture does (a few hundred bytes claiming a hundred megapixels) would
// develop without a word. It also keeps where the first read ran out and
// the first seek before the start of the file (LibRaw 0.20 holds a strip's
// offset in a signed 32-bit number: 4,294,967,294 becomes -2, and its
// stream reads from the file's first byte instead). The counts are taken
// while unpacking; the hook runs at the first seek after it is set, which
// in an unpack is the one to the raw data, once LibRaw has allocated the
// frame. With a read budget (RawRequest::readBudget) every call LibRaw
// makes on the stream costs one and every byte it asks for one more; past
// the budget the call throws LibRaw's cancel, which ends the LibRaw call
// under way with LIBRAW_CANCELLED_BY_CALLBACK, so that a parser that loops
// on a file while it reads (LibRaw 0.20's Ricoh maker notes) ends where no
// time limit would end it.
class CountingStream : public LibRaw_buffer_datastream {
public:
    CountingStream(const QByteArray& bytes, quint64 budget)
        : LibRaw_buffer_datastream(const_cast<char*>(bytes.constData()), size_t(bytes.size())), m_budget(budget)
    {
    }
    int read(void* data, size_t size, size_t count) override
    {
        spend(1 + uint64_t(size) * count);
        const INT64 before = tell();
        const int read = LibRaw_buffer_datastream::read(data, size, count);
        const uint64_t asked = uint64_t(size) * count, got = uint64_t(std::max<INT64>(tell() - before, 0));
        m_taken += got;
        if (asked > got)
            ranOut(before + INT64(got), asked - got);
        return read;
    }
    int get_char() override
    {
        spend(2);
        const INT64 before = tell();
        const int c = LibRaw_buffer_datastream::get_char();
        if (c < 0)
            ranOut(before, 1);
        else
            ++m_taken;
        return c;
    }
    int seek(INT64 offset, int whence) override
    {
        spend(1);
        const INT64 target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? tell() + offset : size() + offset;
        if (target < 0 && !m_beforeStart)
            m_beforeStart = target;
        m_lastSeek = target;
        if (m_atFirstSeek) {
            const std::function<void()> hook = std::move(m_atFirstSeek);
            m_atFirstSeek = {};
            hook();
        }
        return LibRaw_buffer_datastream::seek(offset, whence);
    }
    // libjpeg reads a lossy DNG's tiles from the rest of the buffer itself:
    // they count as taken, as far as the bytes go.
    int jpeg_src(void* decompressor) override
    {
        spend(1 + uint64_t(std::max<INT64>(size() - tell(), 0)));
        m_taken += uint64_t(std::max<INT64>(size() - tell(), 0));
        return LibRaw_buffer_datastream::jpeg_src(decompressor);
    }
    char* gets(char* text, int size) override
    {
        spend(1 + uint64_t(std::max(size, 0)));
        return LibRaw_buffer_datastream::gets(text, size);
    }
    int scanf_one(const char* format, void* value) override
    {
        spend(2);
        return LibRaw_buffer_datastream::scanf_one(format, value);
    }
    // Whether a call went past the read budget, and the budget.
    bool overBudget() const { return m_overBudget; }
    quint64 budget() const { return m_budget; }
    void restartCounts()
    {
        m_taken = m_pastEnd = 0;
        m_ranOutFrom.reset();
        m_beforeStart.reset();
    }

    uint64_t m_taken = 0;
    uint64_t m_pastEnd = 0;
    // Where LibRaw last went before its first read that ran out: the
    // offset of the data it was reading (a strip, a tile, a table).
    std::optional<INT64> m_ranOutFrom;
    std::optional<INT64> m_beforeStart;
    std::function<void()> m_atFirstSeek;

private:
    void spend(uint64_t cost)
    {
        if (m_budget == 0)
            return;
        m_spent += cost;
        if (m_spent > m_budget || m_overBudget) {
            m_overBudget = true;
            throw LIBRAW_EXCEPTION_CANCELLED_BY_CALLBACK;
        }
    }
    void ranOut(INT64, uint64_t missing)
    {
        m_pastEnd += missing;
        if (!m_ranOutFrom)
            m_ranOutFrom = std::max<INT64>(m_lastSeek, 0);
    }
    INT64 m_lastSeek = 0;
    quint64 m_budget = 0, m_spent = 0;
    bool m_overBudget = false;
};

// The value LibRaw's frame is filled with before it decodes into it, and
// the other one of a second decode that tells the sites it never wrote
// from sites that hold the value (a run of a few in a row makes the second
// decode worth its time: no sensor gives that).
constexpr uint16_t kFrameFill = 0xA5A5, kOtherFrameFill = 0x5A5A;
constexpr int kFillRun = 4;

// LibRaw with its data-error reports kept instead of printed: a file that
// ends early or holds corrupt data names that fault when a call fails. Its
// frame (LibRaw's one-sample and three-sample raw buffers) is filled
// before LibRaw decodes into it, so that nothing LibRaw leaves unwritten
// holds what the memory held before.
class Decoder : public LibRaw {
public:
    Decoder() : LibRaw(0) { set_dataerror_handler(&Decoder::dataError, this); }
    ~Decoder() override { recycle(); }

    // The next unpack's frame is filled with this value.
    void fillFrameWith(uint16_t fill)
    {
        m_stream->m_atFirstSeek = [this, fill] { fillFrame(fill); };
    }
    // The frame as LibRaw allocated it: its samples, its width in sites and
    // its samples a site, or null when LibRaw keeps it otherwise.
    const uint16_t* frame(int& stride, int& perSite) const
    {
        const libraw_rawdata_t& r = imgdata.rawdata;
        stride = r.sizes.raw_width;
        perSite = r.raw_image ? 1 : 3;
        if (r.raw_alloc && r.raw_image == r.raw_alloc)
            return r.raw_image;
        if (r.raw_alloc && static_cast<void*>(r.color3_image) == r.raw_alloc)
            return &r.color3_image[0][0];
        return nullptr;
    }
    INT64 dataOffset() const { return libraw_internal_data.unpacker_data.data_offset; }
    // The depth and the samples a pixel of the data LibRaw reads.
    unsigned storedBits() const { return libraw_internal_data.unpacker_data.tiff_bps; }
    unsigned storedSamples() const { return libraw_internal_data.unpacker_data.tiff_samples; }
    // Whether the frame's visible area (all of it for SuperCCD) crosses
    // LibRaw's own frame, which the check of unwritten sites then walks.
    bool frameCheckable() const { return libraw_internal_data.internal_output_params.fuji_width == 0; }

    // The words of the last data error: where the data ran out or are
    // corrupt, in the raw image (`place`) when it came while unpacking.
    QString dataErrorText(const QString& place, qint64 fileSize) const;
    bool m_dataError = false;
    bool m_unpacking = false;
    // The frame as identified and where LibRaw reads its data from (a
    // failed unpack recycles LibRaw's record).
    int m_rawWidth = 0, m_rawHeight = 0;
    INT64 m_dataOffset = 0;
    // The read budget of the task's streams (0: none).
    quint64 m_readBudget = 0;
    std::unique_ptr<CountingStream> m_stream;

private:
    void fillFrame(uint16_t fill)
    {
        libraw_rawdata_t& r = imgdata.rawdata;
        const libraw_image_sizes_t& s = imgdata.sizes;
        // The allocation of LibRaw 0.20's unpack: the frame, widened to the
        // visible area's margins, and 8 rows more.
        size_t width = s.raw_width, height = s.raw_height;
        if (libraw_internal_data.internal_output_params.fuji_width == 0) {
            width = std::max<size_t>(width, size_t(s.width) + s.left_margin);
            height = std::max<size_t>(height, size_t(s.height) + s.top_margin);
        }
        const size_t sites = width * (height + 8);
        if (r.raw_alloc && r.raw_image == r.raw_alloc)
            std::fill_n(r.raw_image, sites, fill);
        else if (r.raw_alloc && static_cast<void*>(r.color3_image) == r.raw_alloc)
            std::fill_n(&r.color3_image[0][0], sites * 3, fill);
    }
    static void dataError(void* self, const char*, const int offset)
    {
        auto* decoder = static_cast<Decoder*>(self);
        decoder->m_dataError = true;
        decoder->m_dataErrorInFrame = decoder->m_unpacking;
        decoder->m_dataErrorNear = offset;
        decoder->m_dataErrorAt = decoder->m_stream ? decoder->m_stream->tell() : -1;
    }
    bool m_dataErrorInFrame = false;
    int m_dataErrorNear = 0;
    INT64 m_dataErrorAt = -1;
};

// What unpacking a frame takes from a sound file: more than this many bytes
// past its end never (LibRaw's bit readers fetch a few bytes ahead of the
// last code they decode; none of the valid files the tests write, the
// system's CR2 sample and lossless or lossy DNGs asks for any), and at
// least a byte for every 1024 sites (the densest code LibRaw reads, a
// lossless JPEG of one value, takes a bit a site; a JPEG of one value in
// lossy DNGs about a byte for 80).
constexpr uint64_t kPastEndTolerance = 4096;
constexpr uint64_t kSitesPerByte = 1024;

// Where the raw image is: its directory in a TIFF-based file, where one
// holds it.
QString rawImagePlace(const Decoder& decoder, const QByteArray& bytes)
{
    const QString directory =
        RawImageDirectoryName(bytes, decoder.m_rawWidth, decoder.m_rawHeight, decoder.m_dataOffset);
    return directory.isEmpty() ? QStringLiteral("the raw image")
                               : QStringLiteral("the raw image of directory %1").arg(directory);
}

// "Unexpected end of file" with where the data that ran out begin.
QString endOfFileText(const QString& in, INT64 from, qint64 fileSize)
{
    return QStringLiteral("Unexpected end of file%1: the data LibRaw 0.20 reads from offset %2 run past the end of "
                          "its %3")
        .arg(in, countText(uint64_t(std::max<INT64>(from, 0))),
             countOf(uint64_t(std::max<qint64>(fileSize, 0)), "byte", "bytes"));
}

// "Unexpected end of file" where the decoder's reading ran out (the data
// whose first read came up short, else where LibRaw stood), or LibRaw's
// "Corrupt data near offset"; with the raw image's place when it came
// while unpacking.
QString Decoder::dataErrorText(const QString& place, qint64 fileSize) const
{
    const QString in = m_dataErrorInFrame ? QStringLiteral(" in ") + place : QString();
    if (m_dataErrorNear >= 0)
        return QStringLiteral("Corrupt data near offset %1%2").arg(m_dataErrorNear).arg(in);
    if (m_stream && m_stream->m_ranOutFrom)
        return endOfFileText(in, *m_stream->m_ranOutFrom, fileSize);
    return QStringLiteral("Unexpected end of file%1: LibRaw 0.20 stood at offset %2 of its %3")
        .arg(in, countText(uint64_t(std::max<INT64>(m_dataErrorAt, 0))),
             countOf(uint64_t(std::max<qint64>(fileSize, 0)), "byte", "bytes"));
}

// The refusal of a LibRaw call its stream ended past the read budget.
bool refusedOverBudget(RawReply& reply, const Decoder& decoder, const QByteArray& bytes, const char* operation)
{
    if (!decoder.m_stream || !decoder.m_stream->overBudget())
        return false;
    qCCritical(logCategory(), "%s: past the read budget of %llu", operation,
               static_cast<unsigned long long>(decoder.m_stream->budget()));
    reply.outcome = RawOutcome::Damaged;
    reply.error = textWithCause("Damaged file!", QStringLiteral("LibRaw 0.20 read past its budget of %1 of the "
                                                                "file's %2, as a loop in its parsers does")
                                                     .arg(countOf(decoder.m_stream->budget(), "read", "reads"),
                                                          countOf(uint64_t(bytes.size()), "byte", "bytes")));
    return true;
}

// A failed LibRaw call as the reply's outcome: past the read budget, a want
// of memory, else the data error it met, else the call's own words with its
// code.
void failCall(RawReply& reply, const Decoder& decoder, const QByteArray& bytes, const char* operation,
              const char* call, int code)
{
    qCCritical(logCategory(), "%s: rawProcessor->%s: %s", operation, call, libraw_strerror(code));
    if (refusedOverBudget(reply, decoder, bytes, operation))
        return;
    if (code == LIBRAW_UNSUFFICIENT_MEMORY) {
        reply.outcome = RawOutcome::NoMemory;
        return;
    }
    reply.outcome = RawOutcome::Damaged;
    const QString codeWords = QStringLiteral("LibRaw 0.20's %1 gave error %2: %3")
                                  .arg(QLatin1String(call))
                                  .arg(code)
                                  .arg(QString::fromLatin1(libraw_strerror(code)));
    const QString in = QStringLiteral(" in ") + rawImagePlace(decoder, bytes);
    if (decoder.m_dataError)
        reply.error = decoder.dataErrorText(rawImagePlace(decoder, bytes), bytes.size());
    else if (code == LIBRAW_IO_ERROR && decoder.m_stream->m_ranOutFrom) // LibRaw read past the end of the bytes
        reply.error = endOfFileText(in, *decoder.m_stream->m_ranOutFrom, bytes.size()) +
                      QStringLiteral(" (%1)").arg(codeWords);
    else if (code == LIBRAW_IO_ERROR)
        reply.error = QStringLiteral("Unexpected end of file%1: LibRaw 0.20 stood at offset %2 of its %3 (%4)")
                          .arg(in, countText(uint64_t(std::max<INT64>(decoder.m_stream->tell(), 0))),
                               countOf(uint64_t(bytes.size()), "byte", "bytes"), codeWords);
    else
        reply.error = QStringLiteral("%1 (%2)").arg(QString::fromLatin1(libraw_strerror(code)), codeWords);
}

void refuse(RawReply& reply, const QString& text)
{
    reply.outcome = RawOutcome::Damaged;
    reply.error = text;
}

// LibRaw's identification of the bytes: false with the reply's outcome set.
bool openDecoder(Decoder& decoder, const QByteArray& bytes, RawReply& reply, const char* operation)
{
    if (bytes.isEmpty()) {
        reply.outcome = RawOutcome::NotRaw;
        reply.error = textWithCause("Bad File Format", QStringLiteral("the file is empty"));
        return false;
    }
    decoder.m_stream = std::make_unique<CountingStream>(bytes, decoder.m_readBudget);
    const int opened = decoder.open_datastream(decoder.m_stream.get());
    if (opened == 0) {
        decoder.m_rawWidth = decoder.imgdata.sizes.raw_width;
        decoder.m_rawHeight = decoder.imgdata.sizes.raw_height;
        decoder.m_dataOffset = decoder.dataOffset();
        return true;
    }
    qCCritical(logCategory(), "%s: rawProcessor->open_buffer: %s", operation, libraw_strerror(opened));
    if (refusedOverBudget(reply, decoder, bytes, operation))
        return false;
    if (opened == LIBRAW_UNSUFFICIENT_MEMORY) {
        reply.outcome = RawOutcome::NoMemory;
        return false;
    }
    // Bytes LibRaw does not identify are no camera raw file of its: other
    // formats may still read them.
    const QString code = QStringLiteral("error %1: %2").arg(opened).arg(QString::fromLatin1(libraw_strerror(opened)));
    reply.outcome = RawOutcome::NotRaw;
    if (opened == LIBRAW_FILE_UNSUPPORTED)
        reply.error = QStringLiteral("LibRaw 0.20 does not take it for a camera raw file (%1)").arg(code);
    else if (opened == LIBRAW_IO_ERROR)
        reply.error = QStringLiteral("LibRaw 0.20's identification reads past the end of its %1 (%2)")
                          .arg(countOf(uint64_t(bytes.size()), "byte", "bytes"), code);
    else
        reply.error = QStringLiteral("LibRaw 0.20 does not identify it (%1)").arg(code);
    reply.error = textWithCause("Bad File Format", reply.error);
    return false;
}

// The frame sizes LibRaw reported, within the library's limits.
bool framesAccepted(const Decoder& decoder, RawReply& reply, const char* operation)
{
    const libraw_image_sizes_t& s = decoder.imgdata.sizes;
    if (imageSizeAccepted(s.raw_width, s.raw_height) && imageSizeAccepted(s.width, s.height))
        return true;
    qCCritical(logCategory(), "%s: image size out of range", operation);
    refuse(reply, textWithCause("Damaged file!", imageSizeAccepted(s.raw_width, s.raw_height)
                                                     ? imageLimitRefusal(s.width, s.height)
                                                     : imageLimitRefusal(s.raw_width, s.raw_height)));
    return false;
}

// The camera's make and model as the words may show them: the file's own
// text, its controls made visible.
QString cameraName(const Decoder& decoder)
{
    return visibleText(QString::fromLatin1(decoderBytes(decoder.imgdata.idata.make)) + QLatin1Char(' ') +
                       QString::fromLatin1(decoderBytes(decoder.imgdata.idata.model)));
}

// The refusal of a frame whose data end before it does: LibRaw read `count`
// bytes of the file, or past its end.
QString dataEndRefusal(const Decoder& decoder, const QByteArray& bytes, uint64_t count, bool pastTheEnd)
{
    const libraw_image_sizes_t& sizes = decoder.imgdata.sizes;
    return textWithCause(
        "Damaged file!",
        QStringLiteral("its data end before its picture does: LibRaw 0.20 read %1 %2 its %3 "
                       "for a frame of %4 x %5 sites (%6)")
            .arg(countOf(count, "byte", "bytes"), pastTheEnd ? QStringLiteral("past the end of") : QStringLiteral("of"),
                 countText(uint64_t(bytes.size())))
            .arg(countText(sizes.raw_width), countText(sizes.raw_height), cameraName(decoder)));
}

// The frame's visible sites (all its sites for SuperCCD, whose visible area
// is turned in it) that hold `fill` in `frame` and, where `other` is
// given, `otherFill` in the same place of `other`; with `runsOnly`, whether
// any row holds a run of kFillRun such sites (1) or none (0).
uint64_t filledSites(const Decoder& decoder, uint16_t fill, const Decoder* other, uint16_t otherFill, bool runsOnly)
{
    int stride = 0, perSite = 0, otherStride = 0, otherPerSite = 0;
    const uint16_t* samples = decoder.frame(stride, perSite);
    const uint16_t* otherSamples = other ? other->frame(otherStride, otherPerSite) : nullptr;
    if (!samples || (other && (!otherSamples || otherStride != stride || otherPerSite != perSite)))
        return 0;
    const libraw_image_sizes_t& s = decoder.imgdata.rawdata.sizes;
    const bool visible = decoder.frameCheckable();
    const int top = visible ? s.top_margin : 0, left = visible ? s.left_margin : 0;
    const int bottom = std::min<int>(visible ? top + s.height : s.raw_height, s.raw_height);
    const int right = std::min<int>(visible ? left + s.width : s.raw_width, s.raw_width);
    uint64_t count = 0;
    for (int row = top; row < bottom; ++row) {
        int run = 0;
        for (int column = left; column < right; ++column) {
            const size_t at = (size_t(row) * size_t(stride) + size_t(column)) * size_t(perSite);
            bool unwritten = true;
            for (int k = 0; k < perSite && unwritten; ++k)
                unwritten =
                    samples[at + size_t(k)] == fill && (!otherSamples || otherSamples[at + size_t(k)] == otherFill);
            run = unwritten ? run + 1 : 0;
            count += unwritten ? 1 : 0;
            if (runsOnly && run >= kFillRun)
                return 1;
        }
    }
    return runsOnly ? 0 : count;
}

// The sites of the visible frame LibRaw never wrote: where runs of the fill
// value are found, a second decode with the other fill tells them from
// sites that hold the value.
uint64_t unwrittenSites(const Decoder& decoder, const QByteArray& bytes)
{
    if (filledSites(decoder, kFrameFill, nullptr, 0, true) == 0)
        return 0;
    // LibRaw's object is 750 KB: on the heap, as the first decoder is.
    const auto second = std::make_unique<Decoder>();
    second->m_readBudget = decoder.m_readBudget;
    second->m_stream = std::make_unique<CountingStream>(bytes, second->m_readBudget);
    if (second->open_datastream(second->m_stream.get()) != 0)
        return filledSites(decoder, kFrameFill, nullptr, 0, false);
    second->fillFrameWith(kOtherFrameFill);
    if (second->unpack() != 0)
        return filledSites(decoder, kFrameFill, nullptr, 0, false);
    return filledSites(decoder, kFrameFill, second.get(), kOtherFrameFill, false);
}

// What unpacking delivered, refused where it is not the whole frame read
// from the file: a read sent before the file's first byte, a frame whose
// data end before it does, sites LibRaw never wrote.
bool frameDelivered(Decoder& decoder, const QByteArray& bytes, RawReply& reply, const char* operation)
{
    const CountingStream& stream = *decoder.m_stream;
    const libraw_image_sizes_t& sizes = decoder.imgdata.sizes;
    const uint64_t sites = uint64_t(sizes.raw_width) * sizes.raw_height;
    if (stream.m_beforeStart) {
        const INT64 at = *stream.m_beforeStart;
        qCCritical(logCategory(), "%s: a read at offset %lld", operation, static_cast<long long>(at));
        const QString unsignedWords = at >= INT64(INT32_MIN)
            ? QStringLiteral("its offset %1 as %2").arg(countText(uint64_t(uint32_t(int32_t(at))))).arg(at)
            : QStringLiteral("an offset as %1").arg(at);
        refuse(reply, textWithCause("Damaged file!",
                                    QStringLiteral("%1 begins before the file does: LibRaw 0.20 reads %2, and would "
                                                   "take the file's first bytes for its samples")
                                        .arg(rawImagePlace(decoder, bytes), unsignedWords)));
        return false;
    }
    if (stream.m_taken < sites / kSitesPerByte) {
        qCCritical(logCategory(), "%s: %llu bytes read for %llu sites", operation,
                   static_cast<unsigned long long>(stream.m_taken), static_cast<unsigned long long>(sites));
        refuse(reply, dataEndRefusal(decoder, bytes, stream.m_taken, false));
        return false;
    }
    if (stream.m_pastEnd > kPastEndTolerance) {
        qCCritical(logCategory(), "%s: %llu bytes read past the end", operation,
                   static_cast<unsigned long long>(stream.m_pastEnd));
        refuse(reply, dataEndRefusal(decoder, bytes, stream.m_pastEnd, true));
        return false;
    }
    if (const uint64_t unwritten = unwrittenSites(decoder, bytes)) {
        const bool visible = decoder.frameCheckable();
        const uint64_t frame =
            visible ? uint64_t(sizes.width) * sizes.height : uint64_t(sizes.raw_width) * sizes.raw_height;
        qCCritical(logCategory(), "%s: %llu sites not decoded", operation, static_cast<unsigned long long>(unwritten));
        refuse(reply, textWithCause("Damaged file!",
                                    QStringLiteral("LibRaw 0.20 decoded nothing into %1 of the %2 of %3 (%4 x %5)")
                                        .arg(countText(unwritten), countOf(frame, "site", "sites"),
                                             rawImagePlace(decoder, bytes))
                                        .arg(visible ? sizes.width : sizes.raw_width)
                                        .arg(visible ? sizes.height : sizes.raw_height)));
        return false;
    }
    return true;
}

// Whether the file can hold the frame LibRaw identified, from its size
// against the least bytes LibRaw's decoder of the frame takes it from,
// decided before the frame is allocated and filled (a 6 KB file claiming
// 30,000 x 30,000 sites cost 1.8 GB and seconds before LibRaw found its
// data short): the rows of its uncompressed DNG reader, packed at the
// stored depth from the data's offset on (as far past the end as the
// unpack's own check lets a frame's reading go); a bit a site for lossless
// JPEG (its shortest Huffman code); else a byte for every kSitesPerByte
// sites, the least any of its decoders takes.
bool frameWithinFile(const Decoder& decoder, const QByteArray& bytes, RawReply& reply, const char* operation)
{
    libraw_decoder_info_t info{};
    const_cast<Decoder&>(decoder).get_decoder_info(&info);
    const QLatin1String name(info.decoder_name ? info.decoder_name : "");
    const libraw_image_sizes_t& sizes = decoder.imgdata.sizes;
    const uint64_t sites = uint64_t(sizes.raw_width) * sizes.raw_height;
    const uint64_t fileSize = uint64_t(bytes.size());
    if (name == QLatin1String("packed_dng_load_raw()") && decoder.dataOffset() >= 0) {
        const uint64_t rowSamples = uint64_t(sizes.raw_width) * std::max(decoder.storedSamples(), 1u);
        const uint64_t need = uint64_t(sizes.raw_height) * ((rowSamples * decoder.storedBits() + 7) / 8);
        const uint64_t from = uint64_t(decoder.dataOffset());
        if (from <= fileSize && need <= fileSize - from + kPastEndTolerance)
            return true;
        qCCritical(logCategory(), "%s: %llu bytes from offset %llu for the frame", operation,
                   static_cast<unsigned long long>(need), static_cast<unsigned long long>(from));
        refuse(reply, endOfFileText(QStringLiteral(" in ") + rawImagePlace(decoder, bytes), INT64(from), bytes.size()));
        return false;
    }
    const bool lossless = name == QLatin1String("lossless_dng_load_raw()") ||
                          name == QLatin1String("lossless_jpeg_load_raw()");
    const uint64_t least = lossless ? (sites + 7) / 8 : sites / kSitesPerByte;
    if (fileSize >= least)
        return true;
    qCCritical(logCategory(), "%s: %llu bytes for %llu sites", operation, static_cast<unsigned long long>(fileSize),
               static_cast<unsigned long long>(sites));
    refuse(reply,
           textWithCause(
               "Damaged file!",
               QStringLiteral("its data end before its picture does: a frame of %1 x %2 sites (%3) "
                              "takes LibRaw 0.20 at least %4 (%5), and the file holds %6")
                   .arg(countText(sizes.raw_width), countText(sizes.raw_height), cameraName(decoder),
                        countOf(least, "byte", "bytes"),
                        lossless ? QStringLiteral("a bit a site, the shortest code of lossless JPEG")
                                 : QStringLiteral("a byte for every %1").arg(countOf(kSitesPerByte, "site", "sites")),
                        countOf(fileSize, "byte", "bytes"))));
    return false;
}

// unpack into a filled frame, then what it delivered.
bool unpackDecoder(Decoder& decoder, const QByteArray& bytes, RawReply& reply, const char* operation)
{
    if (!frameWithinFile(decoder, bytes, reply, operation))
        return false;
    decoder.m_stream->restartCounts();
    decoder.fillFrameWith(kFrameFill);
    decoder.m_unpacking = true;
    const int unpacked = decoder.unpack();
    decoder.m_unpacking = false;
    decoder.m_stream->m_atFirstSeek = {};
    if (unpacked != 0) {
        failCall(reply, decoder, bytes, operation, "unpack", unpacked);
        return false;
    }
    return frameDelivered(decoder, bytes, reply, operation);
}

bool openAndUnpack(Decoder& decoder, const QByteArray& bytes, RawReply& reply, const char* operation)
{
    return openDecoder(decoder, bytes, reply, operation) && framesAccepted(decoder, reply, operation) &&
           unpackDecoder(decoder, bytes, reply, operation);
}

// The thumbnail of an unpacked file scaled into maxSide x maxSide and turned
// by LibRaw's flip; null (logged) when there is none to decode.
QImage decodeThumbnail(LibRaw& processor, int maxSide, int flip)
{
    const int unpacked = processor.unpack_thumb();
    if (unpacked != 0) {
        qCCritical(logCategory(), "Open thumbnail: %s", libraw_strerror(unpacked));
        return {};
    }
    int code = 0;
    libraw_processed_image_t* processed = processor.dcraw_make_mem_thumb(&code);
    if (!processed) {
        qCCritical(logCategory(), "Null thumbnail, error code = %d", code);
        return {};
    }
    QImage image = ThumbnailToImage(processor.imgdata.thumbnail, maxSide, flip);
    LibRaw::dcraw_clear_mem(processed);
    return image;
}

void imageInfoTask(Decoder& decoder, const QByteArray& bytes, RawReply& reply)
{
    if (!openAndUnpack(decoder, bytes, reply, "GetImageInfo"))
        return;
    const int processed = decoder.dcraw_process();
    if (processed != 0)
        return failCall(reply, decoder, bytes, "GetImageInfo", "dcraw_process", processed);
    int code = 0;
    libraw_processed_image_t* image = decoder.dcraw_make_mem_image(&code);
    if (!image)
        return failCall(reply, decoder, bytes, "GetImageInfo", "dcraw_make_mem_image", code);
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> held(image,
                                                                                       LibRaw::dcraw_clear_mem);
    if (image->type != LIBRAW_IMAGE_BITMAP) {
        qCCritical(logCategory(), "GetImageInfo: type != LIBRAW_IMAGE_BITMAP");
        return refuse(reply, formatText("Unsupported image type!"));
    }
    reply.width = image->width;
    reply.height = image->height;
    reply.bits = image->bits;
    reply.colors = image->colors;
    reply.outcome = RawOutcome::Done;
}

void thumbnailTask(Decoder& decoder, const QByteArray& bytes, int side, RawReply& reply)
{
    if (!openAndUnpack(decoder, bytes, reply, "LoadThumbnail"))
        return;
    const int processed = decoder.dcraw_process();
    if (processed != 0)
        return failCall(reply, decoder, bytes, "LoadThumbnail", "dcraw_process", processed);
    reply.image = decodeThumbnail(decoder, side, 0);
    if (reply.image.isNull())
        return refuse(reply, formatText("No thumbnail"));
    reply.outcome = RawOutcome::Done;
}

void metaInfoTask(Decoder& decoder, const QByteArray& bytes, bool storeRawData, RawReply& reply)
{
    if (!openAndUnpack(decoder, bytes, reply, "LoadMetaInfo"))
        return;
    const libraw_data_t& d = decoder.imgdata;
    reply.root = ContainerNode::Create();
    ReadRawFileMetadata(reply.root, d);
    RawDevelopState state;
    state.FillFromDecoder(d);
    state.FillColorData(d);
    BuildToneCurveTable(state);
    state.outputWidth = state.fujiWidth > 0 ? d.sizes.raw_width : d.sizes.width;
    state.outputHeight = state.fujiWidth > 0 ? d.sizes.raw_height : d.sizes.height;
    WriteRawFilterRecord(state, reply.root, storeRawData);
    reply.outcome = RawOutcome::Done;
}

void developTask(std::unique_ptr<Decoder>& decoder, const QByteArray& bytes, const RawRequest& request,
             const QStringList& log, RawReply& reply, DataStorage::ProgressData* progress)
{
    if (!openDecoder(*decoder, bytes, reply, "LoadPlane") || !framesAccepted(*decoder, reply, "LoadPlane"))
        return;
    if (progress)
        progress->nextStage(RawStageWeights().share(QStringLiteral("unpack")));
    if (!unpackDecoder(*decoder, bytes, reply, "LoadPlane"))
        return;
    // Once the sensor data are read, the preview's thumbnail is decoded and
    // LibRaw's buffers are released, so they do not stay beside the planes
    // of the development. A data error LibRaw went over while unpacking (it
    // fills what it could not read) makes the load one read with damage.
    QString dataError;
    auto release = [&] {
        if (decoder->m_dataError)
            dataError = decoder->dataErrorText(rawImagePlace(*decoder, bytes), bytes.size());
        if (request.preview)
            reply.image = decodeThumbnail(*decoder, 256, decoder->imgdata.sizes.flip & 0xFFFF);
        decoder.reset();
    };
    RawDevelopState state;
    RawDevelopment development;
    const qsizetype logged = lockedLogSize(log);
    if (!DevelopRawPicture(decoder->imgdata, state, reply.plane, request.metadata && request.storeRawData,
                           development, progress, release)) {
        // The readers and the demosaic have logged which step refused: the
        // first of their lines is the cause.
        const QString readerCause = lockedLogLine(log, logged);
        return refuse(reply, readerCause.isEmpty()
                                 ? formatText("Unsupported or damaged sensor data!")
                                 : textWithCause("Unsupported or damaged sensor data!", readerCause));
    }
    reply.root = development.root;
    reply.hasRawData = development.hasRawData;
    reply.rawData = development.rawData;
    reply.profile = development.embeddedProfile;
    if (!dataError.isEmpty())
        reply.warnings.append(dataError);
    reply.outcome = RawOutcome::Done;
}

// The test tasks. The spin and the sleep report half their work done once
// they have begun.
void testBegun(DataStorage::ProgressData* progress)
{
    if (progress) {
        progress->setTotal(2);
        progress->step();
    }
}

[[noreturn]] void testSpin()
{
    volatile uint64_t turns = 0;
    for (;;)
        turns = turns + 1;
}

// Allocates blocks until one is refused, as the program's operator new
// does (the allocator's null becomes OutOfMemory; the sanitizers' own
// operator new would end the decoder instead).
void testAllocate(quint64 limit, RawReply& reply)
{
    constexpr size_t kBlock = size_t(64) << 20;
    struct Freed {
        void operator()(void* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<void, Freed>> blocks;
    const auto allocate = [&](size_t bytes) {
        void* block = std::malloc(bytes);
        if (!block)
            throw OutOfMemory(bytes);
        std::memset(block, 1, std::min(bytes, kBlock));
        blocks.emplace_back(block);
    };
    quint64 total = 0;
    while (limit == 0 || total < limit) {
        allocate(kBlock);
        total += kBlock;
    }
    // Where no memory limit applies, a request no allocator grants.
    allocate(size_t(1) << 42);
    refuse(reply, countOf(total + (quint64(1) << 42), "byte was allocated", "bytes were allocated"));
}

class LogKeeper {
public:
    explicit LogKeeper(QStringList& log)
    {
        const std::lock_guard<std::mutex> lock(g_logMutex);
        g_log = &log;
        previous_ = qInstallMessageHandler(&keepMessage);
    }
    ~LogKeeper()
    {
        qInstallMessageHandler(previous_);
        const std::lock_guard<std::mutex> lock(g_logMutex);
        g_log = nullptr;
    }
    LogKeeper(const LogKeeper&) = delete;
    LogKeeper& operator=(const LogKeeper&) = delete;

private:
    QtMessageHandler previous_ = nullptr;
};

} // namespace

quint64 RawReadBudget(qint64 size)
{
    return std::max<quint64>(quint64(1) << 20, quint64(std::max<qint64>(size, 0)) * 64);
}

RawReply RunRawTask(const RawRequest& request, const QByteArray& bytes, DataStorage::ProgressData* progress)
{
    RawReply reply;
    QStringList log;
    const LogKeeper keeper(log);
    try {
        auto decoder = std::make_unique<Decoder>();
        decoder->m_readBudget = request.readBudget ? request.readBudget : RawReadBudget(bytes.size());
        switch (request.task) {
        case RawTask::Identify:
            if (openDecoder(*decoder, bytes, reply, "Probe"))
                reply.outcome = RawOutcome::Done;
            break;
        case RawTask::ImageInfo:
            imageInfoTask(*decoder, bytes, reply);
            break;
        case RawTask::ThumbnailSizes:
            if (openAndUnpack(*decoder, bytes, reply, "GetThumbnailSizes")) {
                // A size past the image limits, which the program skips, is
                // left out here already.
                const libraw_thumbnail_t& t = decoder->imgdata.thumbnail;
                if (imageSizeAccepted(t.twidth, t.theight))
                    reply.sizes.append(ISize{t.twidth, t.theight});
                else if (t.twidth != 0 || t.theight != 0)
                    qCCritical(logCategory(), "GetThumbnailSizes: a thumbnail of %d x %d left out", int(t.twidth),
                               int(t.theight));
                reply.outcome = RawOutcome::Done;
            }
            break;
        case RawTask::Thumbnail:
            thumbnailTask(*decoder, bytes, request.side, reply);
            break;
        case RawTask::MetaInfo:
            metaInfoTask(*decoder, bytes, request.storeRawData, reply);
            break;
        case RawTask::Develop:
            developTask(decoder, bytes, request, log, reply, progress);
            break;
        case RawTask::TestSpin:
            testBegun(progress);
            testSpin();
        case RawTask::TestSleep:
            testBegun(progress);
            for (;;)
                ::pause();
        case RawTask::TestAllocate:
            testAllocate(request.testBytes, reply);
            break;
        case RawTask::TestCrash:
            ::raise(SIGSEGV);
            break;
        }
    } catch (const std::bad_alloc& failure) {
        reply = RawReply();
        reply.outcome = RawOutcome::NoMemory;
        if (const auto* known = dynamic_cast<const OutOfMemory*>(&failure))
            reply.bytesAsked = known->bytes();
    } catch (const FileFormatError& error) {
        reply.outcome = RawOutcome::Damaged;
        reply.error = error.m_message;
    } catch (...) {
        const FailureWords words = describeCurrentFailure();
        reply.outcome = words.outOfMemory ? RawOutcome::NoMemory : RawOutcome::Damaged;
        reply.error = caughtFailureText();
    }
    reply.log = log;
    return reply;
}

} // namespace Pelor::Document::FileFormat
