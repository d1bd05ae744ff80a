// libFuzzer harness of the format registry's probe chain: a file whose
// name names no format (as pictures named in presets and parameter trees
// may be) goes through the product's registry, which tries every format on
// its bytes in turn, rewinding after each "Bad File Format", camera raw
// last: the image information, the document load (LoadDocumentFromFile, as
// the converter and the emulator load such a file), the plane load and a
// thumbnail. Any bytes load or fail with a format's error, never crashing,
// reading out of bounds or letting an exception out of the registry.
//
// Input: the file. Pictures whose stored size is above 2048 x 2048 pixels
// are only probed (their decoding would only cost time: every reader bounds
// what a file can ask for, and its own harness decodes it at any size).

#include "fileformat/FileFormatManager.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

constexpr int64_t kMaxPixels = 2048 * 2048;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor;
    using Document::FileFormat::FileFormatManager;
    Test::Fuzz::startQuietApplication("fuzz_format_probe");
    static QTemporaryDir folder;
    // One registry, as a program keeps it: the chain's order is only changed
    // by extensions that name a format, which this name does not.
    static FileFormatManager* registry = new FileFormatManager();
    if (!folder.isValid())
        return 0;
    const QString path = folder.filePath(QStringLiteral("picture"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            return 0;
    }
    Document::FileFormat::ImageInfo info;
    const bool known = registry->GetImageInfo(path, info);
    if (known && int64_t(info.width) * int64_t(info.height) > kMaxPixels)
        return 0;
    Document::NamedDocumentList documents;
    (void)registry->LoadDocumentFromFile(path, documents, nullptr);
    DataStorage::PixelPlane plane;
    Document::MetaData::ptr metadata(new Document::MetaData);
    QImage preview;
    (void)registry->LoadFromFile(path, plane, metadata, &preview, nullptr);
    QImage thumbnail;
    (void)registry->LoadThumbnail(path, thumbnail, 64, nullptr);
    return 0;
}
