// libFuzzer harness of picture locations as presets, parameter trees and
// settings give them: the split and classification of the text (the empty
// location, "zipframe://" entries, "osfile://" and other schemes, bare
// library names and paths, three parts or more refused) and the picture
// behind it: entries of the texture library archive's model (the tests'
// library.zip) and disk files of the harness's folder (pictures, a link, a
// folder, an empty file, a picture that is no picture) reached by relative
// paths (taken in the folder), "osfile://" paths and compiled-in ":/"
// resources. A location decodes into a tagged picture or fails leaving the
// caller's picture as it was. Absolute paths outside the folder are
// classified only: the harness opens no other file of the machine.
//
// Input: the location, UTF-8.

#include "filter/postart/library/LibraryImage.h"
#include "fileformat/zip/ZipModelTree.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// The harness's folder, filled once: the pictures that relative disk
// locations reach.
QString pictureFolder()
{
    static QTemporaryDir folder;
    static const bool made = [] {
        QImage picture(12, 8, QImage::Format_ARGB32);
        picture.fill(qRgba(40, 90, 160, 200));
        const QDir dir(folder.path());
        picture.save(dir.filePath(QStringLiteral("picture.png")));
        picture.save(dir.filePath(QStringLiteral("photo.jpg")));
        picture.save(dir.filePath(QStringLiteral("photo.tif")));
        QFile::link(dir.filePath(QStringLiteral("picture.png")), dir.filePath(QStringLiteral("link.png")));
        dir.mkdir(QStringLiteral("folder.png"));
        dir.mkpath(QStringLiteral("1-Classic/sub"));
        picture.save(dir.filePath(QStringLiteral("1-Classic/sub/frame.png")));
        QFile empty(dir.filePath(QStringLiteral("empty.png")));
        empty.open(QIODevice::WriteOnly);
        QFile text(dir.filePath(QStringLiteral("notes.jpg")));
        if (text.open(QIODevice::WriteOnly))
            text.write("not a picture");
        return true;
    }();
    (void)made;
    return folder.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Pelor::Test::Fuzz::startQuietApplication("fuzz_picture_locations");
    static Pelor::ZipModelTree* model = [] {
        auto* tree = new Pelor::ZipModelTree();
        tree->OpenArchive(QStringLiteral(PELOR_LIBRARY_ZIP));
        return tree;
    }();
    static const QString folder = pictureFolder();
    if (size > 4096)
        return 0;
    const QString location = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));

    // The split: one part a bare name or path, two a scheme and a path,
    // more refused; the path is the last part.
    const ParsedLocation parsed = parseLocation(location);
    const int parts = int(location.count(QStringLiteral("://"))) + 1;
    if ((parts >= 3) != (parsed.kind == LocationKind::Refused))
        __builtin_trap();
    if (parts < 3 && !location.endsWith(parsed.path))
        __builtin_trap();
    // A relative disk path is taken in the harness's folder (the process's
    // working folder is libFuzzer's); other absolute paths are not opened.
    QString target = location;
    if (location.isEmpty()) {
        // The built-in logo.
    } else if (parsed.kind == LocationKind::Disk && !parsed.path.startsWith(QLatin1Char('/')) &&
               !parsed.path.startsWith(QLatin1String(":/")))
        target = location.left(location.size() - parsed.path.size()) + folder + QLatin1Char('/') + parsed.path;
    else if (parsed.kind == LocationKind::Disk && !parsed.path.startsWith(folder) &&
             !parsed.path.startsWith(QLatin1String(":/")))
        return 0;

    const QImage before(1, 1, QImage::Format_RGB32);
    for (const bool withModel : {true, false}) {
        QImage image = before;
        const bool loaded = loadImageByUrl(withModel ? model : nullptr, target, image,
                                           PictureLimits::forPainting(Pelor::ISize(64, 48)));
        if (loaded && (image.isNull() || image.text(QStringLiteral("Url")).isEmpty()))
            __builtin_trap();
        if (!loaded && image != before)
            __builtin_trap();
    }
    return 0;
}
