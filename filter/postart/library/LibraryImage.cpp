#include "filter/postart/library/LibraryImage.h"

#include "app/Locations.h"
#include "cmm/planes/QImageConversion.h"
#include "fileformat/FileFormatManager.h"
#include "fileformat/core/ToolkitImageReader.h"
#include "fileformat/zip/ZipModelTree.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

namespace {

const QLoggingCategory& postartLog()
{
    static const QLoggingCategory* category = new QLoggingCategory("lib.cmp.panels.postart");
    return *category;
}

const QString kLogo = QStringLiteral(":/images/pelor-logo.png");
const QString kSeparator = QStringLiteral("://");

bool isPngName(const QString& name) { return name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive); }

// The file a disk location may open: a compiled-in resource as it is, else
// the canonical path of an existing regular file within the size cap.
// Empty, with the reason logged, when the location may not be opened.
QString checkedDiskPath(const QString& path)
{
    if (path.startsWith(QLatin1String(":/")))
        return QFileInfo(path).isFile() ? path : QString();
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        qCWarning(postartLog, "picture file %s does not exist", qUtf8Printable(path));
        return {};
    }
    const QFileInfo target(canonical);
    if (!target.isFile()) {
        qCWarning(postartLog, "picture path %s is not a regular file", qUtf8Printable(canonical));
        return {};
    }
    if (target.size() > kMaxDiskPictureBytes) {
        qCWarning(postartLog, "picture file %s has %lld bytes, more than %lld accepted", qUtf8Printable(canonical),
                  static_cast<long long>(target.size()), static_cast<long long>(kMaxDiskPictureBytes));
        return {};
    }
    qCInfo(postartLog, "opening picture file %s", qUtf8Printable(canonical));
    return canonical;
}

using Pelor::Document::FileFormat::FileFormatManager;

// The manager of one load keeps its failure reason to itself: the callers
// report a failed picture in their own way, and no message box is shown.
void keepErrorsQuiet(FileFormatManager& manager)
{
    QObject::disconnect(&manager, &FileFormatManager::ShowWarning, nullptr, nullptr);
}

// PNG files go to Qt's reader, every other kind to the format manager.
bool loadDiskPicture(const QString& path, QImage& image)
{
    const QString file = checkedDiskPath(path);
    if (file.isEmpty())
        return false;
    if (isPngName(path))
        return Pelor::Document::FileFormat::readQtImage(file, image);
    FileFormatManager manager;
    keepErrorsQuiet(manager);
    Pelor::DataStorage::PixelPlane plane;
    if (!manager.LoadFromFile(file, plane, {}, nullptr, nullptr))
        return false;
    return planeToImage(image, plane, false);
}

// PNG entries are decoded by the model, the others by the format manager
// from their bytes with the entry's suffix as the format hint.
bool loadLibraryPicture(Pelor::ZipModelTree* model, const QString& entry, QImage& image)
{
    if (!model || model->archivePath().isEmpty())
        return false;
    const QModelIndex index = model->IndexByName(entry);
    if (!index.isValid())
        return false;
    if (isPngName(entry)) {
        image = model->data(index, Pelor::ZipRoleImage).value<QImage>();
        return !image.isNull();
    }
    QByteArray bytes = model->data(index, Pelor::ZipRoleBytes).toByteArray();
    if (bytes.isEmpty())
        return false;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    FileFormatManager manager;
    keepErrorsQuiet(manager);
    Pelor::DataStorage::PixelPlane plane;
    if (!manager.LoadFromDevice(&buffer, QFileInfo(entry).suffix(), plane, {}, nullptr, nullptr))
        return false;
    return planeToImage(image, plane, false);
}

} // namespace

ParsedLocation parseLocation(const QString& url)
{
    const QStringList parts = url.split(kSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    ParsedLocation location;
    if (parts.size() == 1) {
        const QString& name = parts.first();
        const bool library = name.startsWith(QLatin1String("1-Classic")) ||
                             name.startsWith(QLatin1String("2-Pattern")) ||
                             name.startsWith(QLatin1String("3-Surface"));
        location.kind = library ? LocationKind::Library : LocationKind::Disk;
    } else if (parts.size() == 2) {
        location.kind = parts.first() == QLatin1String("zipframe") ? LocationKind::Library : LocationKind::Disk;
    } else {
        return location;
    }
    location.path = parts.last();
    return location;
}

bool loadImageByUrl(Pelor::ZipModelTree* model, const QString& url, QImage& target)
{
    // Decoded aside, so that a failure leaves the caller's picture as it was.
    QImage image;
    if (url.isEmpty()) {
        if (!Pelor::Document::FileFormat::readQtImage(kLogo, image))
            return false;
        image.setText(QStringLiteral("Url"), QStringLiteral("osfile://") + kLogo);
        target = image;
        return true;
    }
    const ParsedLocation location = parseLocation(url);
    bool loaded = false;
    switch (location.kind) {
    case LocationKind::Refused:
        return false;
    case LocationKind::Library:
        loaded = loadLibraryPicture(model, location.path, image);
        break;
    case LocationKind::Disk:
        loaded = loadDiskPicture(location.path, image);
        break;
    }
    if (!loaded || image.isNull())
        return false;
    image.setText(QStringLiteral("Url"), url);
    target = image;
    return true;
}

bool planeToImage(QImage& image, const Pelor::DataStorage::PixelPlane& plane, bool forceAlpha)
{
    return Pelor::DataStorage::pixelPlaneToQImage(image, {}, plane, forceAlpha);
}

QString textureLibraryArchivePath()
{
    const QString first = Locations::locate(Locations::InstalledData, QStringLiteral("CanvoraTextureLibrary.zip"));
    if (QFileInfo::exists(first))
        return first;
    const QString second = Locations::locate(Locations::InstalledData, QStringLiteral("PelorTextureLibrary.zip"));
    return QFileInfo::exists(second) ? second : first;
}
