// libFuzzer harness of the format registry's probe chain: a file goes
// through the product's registry, which tries the format its extension
// names first, then every other format on its bytes in turn, rewinding
// after each "Bad File Format", camera raw last: the image information, the
// document load (LoadDocumentFromFile, as the converter and the emulator
// load such a file), the plane load and a thumbnail. Any bytes load or fail
// with a format's error, never crashing, reading out of bounds or letting an
// exception out of the registry.
//
// Input: a byte choosing the file's name, then the file. The name is
// "picture" with an extension of one of the registry's formats (the byte
// modulo one more than their count chooses the format, the rest of it which
// of the format's extensions), or with none (the last choice), as pictures
// named in presets and parameter trees may be. A format whose probe asks for
// its own extension (TIFF's) is reached only by a name that has it; a name
// without one meets every format by content. Each input gets a registry of
// its own: an extension that names a format moves it to the front of the
// chain, which would otherwise carry over to the next input. Pictures whose
// stored size is above 2048 x 2048 pixels are only probed (their decoding
// would only cost time: every reader bounds what a file can ask for, and its
// own harness decodes it at any size). Camera raw files meet LibRaw: the
// decoder's tasks run in the harness's own process (RawFuzzSupport.h),
// where the program would start the decoder beside it, within a read budget
// where the decoder has its time limit (LibRaw's loop on a Ricoh maker
// note, which a few changed bytes of the contrast seed reach, is refused).

#include "fileformat/FileFormatManager.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"
#include "tests/fuzz/fileformat/RawFuzzSupport.h"

#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int64_t kMaxPixels = 2048 * 2048;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor;
    using Document::FileFormat::FileFormatManager;
    Test::Fuzz::startQuietApplication("fuzz_format_probe");
    Test::Fuzz::runRawTasksHere();
    static QTemporaryDir folder;
    if (size < 1 || !folder.isValid())
        return 0;
    std::unique_ptr<FileFormatManager> registry = std::make_unique<FileFormatManager>();
    const std::vector<Document::FileFormat::FileFormatBase*>& formats = registry->Formats();
    const size_t choice = data[0] % (formats.size() + 1);
    QString name = QStringLiteral("picture");
    if (choice < formats.size()) {
        const QStringList extensions = Document::FileFormat::extensionsOfFilter(formats[choice]->FilterText());
        if (!extensions.isEmpty())
            name += QLatin1Char('.') + extensions[int(data[0] / (formats.size() + 1) % size_t(extensions.size()))];
    }
    const QString path = folder.filePath(name);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1)) != qint64(size - 1))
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
