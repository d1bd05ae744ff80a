// The texture-library generator.
//   make_texture_library --library <archive.zip>
//       draws every canvas texture, frame moulding and pattern object and
//       writes them into the archive ("3-Surface", "1-Classic", "2-Pattern");
//   make_texture_library --resources <folder>
//       draws the built-in logo "pelor-logo.png" and placeholder
//       "NotFound.png" into the folder (committed under resources/images).
// The output depends on nothing but this code: the same bytes on every run.

#include "BuiltInPictures.h"
#include "LibraryPicture.h"
#include "Mouldings.h"
#include "PatternObjects.h"
#include "Surfaces.h"
#include "ZipWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSet>

#include <cstdio>
#include <future>

namespace {

using Pelor::TextureLib::LibraryPicture;

QByteArray encode(const LibraryPicture& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool jpeg = picture.entry.endsWith(QLatin1String(".jpg"));
    QImageWriter writer(&buffer, jpeg ? "jpg" : "png");
    if (jpeg)
        writer.setQuality(94);
    if (!writer.write(picture.image))
        return {};
    return bytes;
}

int writeLibrary(const QString& path)
{
    // The three groups are independent: draw them side by side.
    auto surfaces = std::async(std::launch::async, Pelor::TextureLib::surfaceTextures);
    auto mouldings = std::async(std::launch::async, Pelor::TextureLib::frameMouldings);
    std::vector<LibraryPicture> pictures = Pelor::TextureLib::patternObjects();
    std::vector<LibraryPicture> all = mouldings.get();
    all.insert(all.end(), pictures.begin(), pictures.end());
    pictures = surfaces.get();
    all.insert(all.end(), pictures.begin(), pictures.end());

    QDir().mkpath(QFileInfo(path).absolutePath());
    Pelor::TextureLib::ZipWriter zip(path);
    if (!zip.isOpen()) {
        std::fprintf(stderr, "make_texture_library: %s\n", qPrintable(zip.errorText()));
        return 1;
    }
    QSet<QString> folders;
    for (const LibraryPicture& picture : all) {
        // Folder entries first, outermost first, each once.
        const QStringList parts = picture.entry.split(QLatin1Char('/'));
        QString folder;
        for (int i = 0; i + 1 < parts.size(); ++i) {
            folder += parts[i] + QLatin1Char('/');
            if (!folders.contains(folder)) {
                folders.insert(folder);
                zip.addFolder(folder);
            }
        }
        const QByteArray bytes = encode(picture);
        if (bytes.isEmpty()) {
            std::fprintf(stderr, "make_texture_library: cannot encode %s\n", qPrintable(picture.entry));
            return 1;
        }
        zip.addFile(picture.entry, bytes);
    }
    if (!zip.finish()) {
        std::fprintf(stderr, "make_texture_library: %s\n", qPrintable(zip.errorText()));
        return 1;
    }
    return 0;
}

int writeResources(const QString& folder)
{
    QDir().mkpath(folder);
    const QImage logo = Pelor::TextureLib::signatureLogo();
    const QImage placeholder = Pelor::TextureLib::notFoundPlaceholder();
    if (!logo.save(QDir(folder).filePath(QStringLiteral("pelor-logo.png")), "png")
        || !placeholder.save(QDir(folder).filePath(QStringLiteral("NotFound.png")), "png")) {
        std::fprintf(stderr, "make_texture_library: cannot write into %s\n", qPrintable(folder));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--library"))
        return writeLibrary(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--resources"))
        return writeResources(args[2]);
    std::fprintf(stderr, "usage: make_texture_library --library <archive.zip> | --resources <folder>\n");
    return 2;
}
