// libFuzzer harness of OpenDocument-image reading: any bytes, written to a
// file (the format reads archives by name), probe, load, describe and
// thumbnail cleanly, failing with the format's error text and never
// crashing, hanging or reading out of bounds.

#include "fileformat/odi/FileFormatODI.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    Pelor::Test::Fuzz::startQuietApplication("fuzz_odi_read");
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.odi"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    FileFormatODI format;
    {
        QFile file(path);
        Pelor::DataStorage::PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        (void)format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr);
    }
    {
        QFile file(path);
        ImageInfo info;
        (void)format.GetImageInfo(&file, info);
    }
    {
        QFile file(path);
        QImage image;
        (void)format.LoadThumbnail(&file, image, 64, nullptr);
    }
    return 0;
}
