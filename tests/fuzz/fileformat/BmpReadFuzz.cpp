// libFuzzer harness of the BMP and Radiance readers: any bytes load, or
// fail with the format's error, through the full load, the load with a
// preview, the image information and a small thumbnail, without reading or
// writing out of bounds and without a huge allocation.

#include "fileformat/bmp/FileFormatBMP.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"
#include "fileformat/hdr/FileFormatHDR.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

template <class Format>
void readAll(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    Format format;
    Pelor::DataStorage::PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr);
    QImage preview;
    Pelor::DataStorage::PixelPlane withPreview;
    format.LoadPlane(&buffer, withPreview, profile, noMetadata, &preview, nullptr);
    Pelor::Document::FileFormat::ImageInfo info;
    format.GetImageInfo(&buffer, info);
    format.GetThumbnailSizes(&buffer);
    QImage thumbnail;
    format.LoadThumbnail(&buffer, thumbnail, 16, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Pelor::Test::Fuzz::quietLogs();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    readAll<Pelor::Document::FileFormat::FileFormatBMP>(bytes);
    readAll<Pelor::Document::FileFormat::FileFormatHDR>(bytes);
    return 0;
}
