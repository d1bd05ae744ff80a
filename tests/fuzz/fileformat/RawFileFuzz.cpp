// libFuzzer harness of whole camera raw files through the format: probe,
// load with metadata and preview, metadata, image information and
// thumbnails. LibRaw parses the bytes first, so this harness fuzzes LibRaw
// and the probe's checks before it as much as the development. Seeds are
// small DNG files and the faults' two Ricoh files, the maker note LibRaw
// 0.20 loops on and its contrast (seeds/fuzz_raw_file.py). The decoder's
// tasks run in the harness's own process within a read budget, their
// replies read back as the program reads them (RawFuzzSupport.h); a file
// whose frame is above 256 x 256 sites is only probed.

#include "fileformat/raw/FileFormatLibRaw.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"
#include "tests/fuzz/fileformat/RawFuzzSupport.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Pelor::Test::Fuzz::runRawTasksHere();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Pelor::Test::Fuzz::quietLogs();
    using namespace Pelor::Document::FileFormat;
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    FileFormatLibRaw format;
    if (!format.Probe(&buffer) || !Pelor::Test::Fuzz::smallRawFrame(bytes.constData(), size))
        return 0;
    format.storeRawData = size % 2 == 0;
    Pelor::DataStorage::PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData);
    QImage preview;
    format.LoadPlane(&buffer, plane, profile, metadata, &preview, nullptr);
    format.LoadMetaInfo(&buffer, metadata);
    format.GetThumbnailSizes(&buffer);
    QImage thumbnail;
    format.LoadThumbnail(&buffer, thumbnail, 64, nullptr);
    ImageInfo info;
    format.GetImageInfo(&buffer, info);
    return 0;
}
