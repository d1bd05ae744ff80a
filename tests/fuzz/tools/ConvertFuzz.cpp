// libFuzzer harness of canvora-convert's whole path: a file read through
// the format its extension names, its picture (the one picture layer, or
// the scene graph's composite of the layer tree) and the picture written
// through another format to a file, with the converter's own steps.
//
// Input: a byte choosing the input's extension, a byte choosing the
// output's, then the file. Documents above 512 x 512 pixels are left after
// loading (their composite and save would only cost time: the readers bound
// what a file can ask for, the composite and the writers do the same work
// at any size). Text layers need fonts: the harness runs Qt's GUI
// application on the offscreen platform, as the converter does.

#include "tests/fuzz/fileformat/FormatFuzzSupport.h"
#include "tools/convert/ConvertFormats.h"
#include "tools/convert/Converter.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kInputs[] = {"psd", "psb", "pelor", "svg", "odi", "tif", "png", "bmp", "tga", "hdr", "jpg", "webp"};
constexpr const char* kOutputs[] = {"png", "tif", "psd", "psb", "pelor", "svg", "bmp", "jpg",
                                    "webp", "tga", "hdr", "odi", "pdf"};
constexpr int64_t kMaxPixels = 512 * 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor;
    static int argc = 1;
    static char name[] = "fuzz_convert";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Test::Fuzz::quietLogs();
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static QTemporaryDir folder;
    if (size < 2 || !folder.isValid())
        return 0;
    const QString in = folder.filePath(QStringLiteral("in.") +
                                       QLatin1String(kInputs[data[0] % std::size(kInputs)]));
    const QString out = folder.filePath(QStringLiteral("out.") +
                                        QLatin1String(kOutputs[data[1] % std::size(kOutputs)]));
    {
        QFile file(in);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data + 2), qint64(size - 2)) != qint64(size - 2))
            return 0;
    }
    QString message;
    Document::NamedDocumentList documents;
    if (!Tools::Convert::loadDocuments(in, documents, message))
        return 0;
    const ISize canvas = documents.Current()->Size();
    if (int64_t(canvas.w) * int64_t(canvas.h) > kMaxPixels)
        return 0;
    DataStorage::PixelPlane picture;
    if (!Tools::Convert::documentPicture(documents, picture, message))
        return 0;
    std::unique_ptr<Document::FileFormat::FileFormatBase> target =
        Tools::Convert::formatForExtension(QFileInfo(out).suffix());
    if (target)
        (void)Tools::Convert::savePicture(*target, documents, picture, out, message);
    QFile::remove(out);
    return 0;
}

// The font configuration library keeps a block it never frees (a known
// leak of that library, outside this program).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
