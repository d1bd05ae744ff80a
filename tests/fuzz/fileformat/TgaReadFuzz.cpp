// libFuzzer harness of the TGA reader: any bytes are refused by the probe,
// load, or fail with the format's error, through the full load, the load
// with a preview, the image information and a small thumbnail, without
// reading or writing out of bounds and without a huge allocation.

#include "fileformat/tga/FileFormatTGA.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Pelor::Document::FileFormat::FileFormatTGA;
    Pelor::Test::Fuzz::quietLogs();
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    FileFormatTGA format;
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
    return 0;
}
