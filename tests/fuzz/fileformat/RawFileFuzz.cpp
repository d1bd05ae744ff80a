// libFuzzer harness of whole camera raw files through the format: probe,
// load with metadata and preview, metadata, image information and
// thumbnails. LibRaw parses the bytes first, so this harness mostly fuzzes
// LibRaw itself; it is built with the fuzzers but not run by the test
// script (its name does not start with "fuzz_"). Run it by hand over DNG
// seeds written by tests/fileformat/data/raw/make_dng.py:
//     build-asan/tests/fuzz/fileformat/raw_file_fuzz -max_total_time=600 corpus/ seeds/
// A crash inside LibRaw is noted, not patched.

#include "fileformat/raw/FileFormatLibRaw.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.debug=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    using namespace Pelor::Document::FileFormat;
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    FileFormatLibRaw format;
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
    return 0;
}
