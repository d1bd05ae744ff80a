// libFuzzer harness of the program's reading of the camera raw decoder's
// reply, the boundary where a decoder that LibRaw ran hostile code in would
// strike: the reply's bytes in a memory file, read as the program reads the
// file a decoder that exited 0 left (ReadRawReplyFile: sealed, its size held
// to the task's limit, every byte of it written, mapped, read by
// fileformat/raw/RawDecoderReply.cpp, the memory limit it names held to the
// one asked for). The first byte chooses the task the reply answers (its
// low three bits among the six tasks, the next four the request's flags and
// the thumbnail's side); where its top bit is set, a second byte chooses
// what the decoder did to the file beside writing it and the limit it was
// given:
//   bits 0-1  the memory limit asked for: the default, 4,096 MB, 256 MB, 0;
//   bits 2-3  the file made longer than its bytes (a hole at its end), made
//             one byte longer than the task can produce, or a hole punched
//             in its second page (where it has a third);
//   bit 4     the file sealed by the decoder itself;
//   bit 5     a writable mapping of it still open when it is sealed.
// The rest is the reply. Any bytes read or are refused with a reason, never
// crashing, reading out of bounds or taking memory their counts only claim.
// A reply that reads is written again by the decoder's writer and reads
// back: the writer never writes what the reader refuses. Seeds: replies of
// every task as the decoder writes them, and some of them with each thing a
// decoder may do to its file (corpus/fuzz_raw_reply).

#include "fileformat/raw/RawDecoder.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"
#include "tests/fuzz/fileformat/RawFuzzSupport.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

using namespace Pelor::Document::FileFormat;

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    QFile file;
    return file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
           file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size) && file.flush();
}

// The reply read through a memory file the way `options` has the decoder
// leave it.
RawReply readThroughFile(const uint8_t* data, size_t size, const RawRequest& request, uint8_t options)
{
    const int fd = ::memfd_create("fuzz-raw-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || !writeAll(fd, data, size)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    static constexpr quint64 kPage = 4096;
    switch ((options >> 2) & 3) {
    case 1:
        (void)::ftruncate(fd, off_t(size + kPage));
        break;
    case 2:
        (void)::ftruncate(fd, off_t(RawReplyBytesLimit(request) + 1));
        break;
    case 3:
        (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(kPage), off_t(kPage));
        break;
    default:
        break;
    }
    if (options & 16)
        (void)::fcntl(fd, F_ADD_SEALS, F_SEAL_SEAL);
    void* writable = MAP_FAILED;
    if ((options & 32) && size > 0)
        writable = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const quint64 asked[] = {defaultRawDecoderLimits().memoryBytes, quint64(4096) << 20, quint64(256) << 20, 0};
    RawReply reply = ReadRawReplyFile(fd, request, asked[options & 3]);
    if (writable != MAP_FAILED)
        ::munmap(writable, size);
    ::close(fd);
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Pelor::Test::Fuzz::quietLogs();
    if (size < 1)
        return 0;
    static constexpr RawTask kTasks[] = {RawTask::Identify,  RawTask::ImageInfo, RawTask::ThumbnailSizes,
                                         RawTask::Thumbnail, RawTask::MetaInfo,  RawTask::Develop};
    RawRequest request;
    request.task = kTasks[(data[0] & 7) % 6];
    request.metadata = data[0] & 8;
    request.storeRawData = data[0] & 16;
    request.preview = data[0] & 32;
    request.side = data[0] & 64 ? 256 : 64;
    const bool withOptions = data[0] & 128;
    if (withOptions && size < 2)
        return 0;
    const uint8_t options = withOptions ? data[1] : 0;
    const size_t skip = withOptions ? 2 : 1;
    // Every outcome a reply that reads can carry is one of the decoder's:
    // Failed is the program's refusal.
    const RawReply reply = readThroughFile(data + skip, size - skip, request, options);
    if (reply.outcome != RawOutcome::Failed)
        (void)Pelor::Test::Fuzz::writtenAndReadBack(request, reply);
    return 0;
}
