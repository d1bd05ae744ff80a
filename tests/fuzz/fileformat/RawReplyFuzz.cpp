// libFuzzer harness of the program's reading of the camera raw decoder's
// reply (fileformat/raw/RawDecoderReply.cpp), the boundary where a decoder
// that LibRaw ran hostile code in would strike: the first byte chooses the
// task the reply answers (its low three bits among the six tasks, the
// others the request's flags and the thumbnail's side), the rest is the
// reply. Any bytes read or are refused with a reason, never crashing,
// reading out of bounds or taking memory their counts only claim. A reply
// that reads is written again by the decoder's writer and reads back: the
// writer never writes what the reader refuses. Seeds: replies of every
// task as the decoder writes them (corpus/fuzz_raw_reply).

#include "fileformat/raw/RawDecoder.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"
#include "tests/fuzz/fileformat/RawFuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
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
    RawReply reply;
    QString why;
    if (ReadRawReply(reinterpret_cast<const char*>(data + 1), size - 1, request, reply, why))
        (void)Pelor::Test::Fuzz::writtenAndReadBack(request, reply);
    return 0;
}
