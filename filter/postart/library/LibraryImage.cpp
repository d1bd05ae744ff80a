#include "filter/postart/library/LibraryImage.h"

#include "app/CountWords.h"
#include "app/FileNameCodec.h"
#include "app/Locations.h"
#include "app/ParameterTree.h"
#include "app/VisibleText.h"
#include "cmm/planes/QImageConversion.h"
#include "fileformat/FileFormatManager.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ToolkitImageReader.h"
#include "fileformat/zip/ZipModelTree.h"
#include "filter/frames/FrameOptions.h"
#include "filter/postart/PostArtLog.h"
#include "filter/postart/PostSignOptions.h"
#include "filter/postart/PostSurfOptions.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QStringList>
#include <QTextCodec>

#include <algorithm>

using Pelor::visibleText;

QString builtInLogoPath()
{
    return QStringLiteral(":/images/pelor-logo.png");
}

namespace {

const QString kLogo = builtInLogoPath();
const QString kSeparator = QStringLiteral("://");

bool isPngName(const QString& name) { return name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive); }

QString pictureText(const char* text)
{
    return QCoreApplication::translate("PostArt", text);
}

// Gives the reason a picture was not loaded to the caller that asked for it.
void tell(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
}

// The file a disk location may open: a compiled-in resource as it is, else
// the canonical path of an existing regular file within the size cap.
// Empty, with the reason logged and told, when the location may not be
// opened.
QString checkedDiskPath(const QString& path, QString* why)
{
    if (path.startsWith(QLatin1String(":/"))) {
        if (QFileInfo(path).isFile())
            return path;
        tell(why, pictureText("cannot open %1: no such file").arg(visibleText(path)));
        return {};
    }
    if (path.isEmpty()) {
        tell(why, pictureText("no picture file is named"));
        return {};
    }
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        qCWarning(postArtLogCategory, "picture file %s does not exist", qUtf8Printable(visibleText(path)));
        tell(why, pictureText("cannot open %1: no such file").arg(visibleText(path)));
        return {};
    }
    const QFileInfo target(canonical);
    if (!target.isFile()) {
        qCWarning(postArtLogCategory, "picture path %s is not a regular file", qUtf8Printable(visibleText(canonical)));
        tell(why, pictureText("cannot open %1: not a file").arg(visibleText(path)));
        return {};
    }
    if (target.size() > kMaxDiskPictureBytes) {
        qCWarning(postArtLogCategory, "picture file %s has %lld bytes, more than %lld accepted",
                  qUtf8Printable(visibleText(canonical)), static_cast<long long>(target.size()),
                  static_cast<long long>(kMaxDiskPictureBytes));
        tell(why, pictureText("cannot open %1: %2 MiB, more than the %3 MiB a picture may have")
                      .arg(visibleText(path))
                      .arg(target.size() >> 20)
                      .arg(kMaxDiskPictureBytes >> 20));
        return {};
    }
    qCInfo(postArtLogCategory, "opening picture file %s", qUtf8Printable(visibleText(canonical)));
    return canonical;
}

using Pelor::Document::FileFormat::FileFormatBase;
using Pelor::Document::FileFormat::FileFormatManager;
using Pelor::Document::FileFormat::ImageInfo;

// The manager of one load keeps its failure reason to itself: the callers
// report a failed picture in their own way, and no message box is shown.
void keepErrorsQuiet(FileFormatManager& manager)
{
    QObject::disconnect(&manager, &FileFormatManager::ShowWarning, nullptr, nullptr);
}

// The stored size of the picture on the device, from its header: Qt's for
// PNG (Qt decodes those), the format manager's for every other kind.
// Empty when no reader reads it.
// Empty when no reader reads it; `refusal` then holds the words of the
// format that took the data for its own and refused it ("Invalid color
// map: ..."), when one did.
Pelor::ISize storedPictureSize(FileFormatManager& manager, QIODevice* device, bool png, QString& refusal)
{
    if (png) {
        QImageReader reader(device, "png");
        const QSize size = reader.size();
        return size.isValid() ? Pelor::ISize(size.width(), size.height()) : Pelor::ISize(0, 0);
    }
    const QString notItsKind = Pelor::Document::FileFormat::formatText("Bad File Format");
    for (FileFormatBase* format : manager.Formats()) {
        ImageInfo info;
        bool read = false;
        try {
            read = format->GetImageInfo(device, info);
        } catch (...) {
            read = false;
        }
        if (read)
            return Pelor::ISize(info.width, info.height);
        if (!format->m_error.isEmpty() && !format->m_error.contains(notItsKind)) {
            refusal = format->m_error;
            break;
        }
    }
    return Pelor::ISize(0, 0);
}

// Why a picture was not decoded: the words of the format that read it and
// failed ("not enough memory (...)", "Read error! (...)"), else that it is
// damaged.
QString unreadable(const QString& name, const FileFormatManager& manager)
{
    const QString cause = manager.LastError();
    if (cause.isEmpty())
        return pictureText("cannot read %1: the picture is damaged").arg(visibleText(name));
    return pictureText("cannot read %1: %2").arg(visibleText(name), cause);
}

enum class Decoding { Refused, Whole, Reduced };

// How a picture of the stored size is decoded under the limits; one whose
// size could not be read is refused with the refusal of the format that
// took it, when there is one.
Decoding decodingOf(const QString& name, Pelor::ISize stored, const QString& refusal, const PictureLimits& limits,
                    QString* why)
{
    if (stored.w < 1 || stored.h < 1) {
        qCWarning(postArtLogCategory, "picture %s refused: its size cannot be read%s%s",
                  qUtf8Printable(visibleText(name)), refusal.isEmpty() ? "" : ": ", qUtf8Printable(refusal));
        if (refusal.isEmpty())
            tell(why, pictureText("cannot read %1: not a picture of a kind this program reads").arg(visibleText(name)));
        else
            tell(why, pictureText("cannot read %1: %2").arg(visibleText(name), refusal));
        return Decoding::Refused;
    }
    const int64_t pixels = int64_t(stored.w) * int64_t(stored.h);
    const int64_t side = std::max(stored.w, stored.h);
    if (pixels > limits.maxPixels || side > limits.maxSide) {
        qCWarning(postArtLogCategory,
                  "picture %s of %d x %d pixels refused: this painting takes pictures of at most %lld pixels and "
                  "sides of at most %lld",
                  qUtf8Printable(visibleText(name)), stored.w, stored.h, static_cast<long long>(limits.maxPixels),
                  static_cast<long long>(limits.maxSide));
        tell(why, pictureText("%1 has %2 x %3 pixels, more than this painting takes (%4 megapixels, sides of %5)")
                      .arg(visibleText(name))
                      .arg(stored.w)
                      .arg(stored.h)
                      .arg(limits.maxPixels >> 20)
                      .arg(limits.maxSide));
        return Decoding::Refused;
    }
    return limits.reducible && side > kDecodedPictureSide ? Decoding::Reduced : Decoding::Whole;
}

// PNG files go to Qt's reader, every other kind to the format manager; a
// picture decoded reduced goes to the format manager whatever its kind.
bool loadDiskPicture(const QString& path, QImage& image, const PictureLimits& limits, QString* why)
{
    const QString file = checkedDiskPath(path, why);
    if (file.isEmpty())
        return false;
    FileFormatManager manager;
    keepErrorsQuiet(manager);
    QFile device(file);
    if (!device.open(QIODevice::ReadOnly)) {
        tell(why, pictureText("cannot open %1: %2").arg(visibleText(path), device.errorString()));
        return false;
    }
    QString refusal;
    const Pelor::ISize stored = storedPictureSize(manager, &device, isPngName(path), refusal);
    const Decoding decoding = decodingOf(path, stored, refusal, limits, why);
    device.close();
    if (decoding == Decoding::Refused)
        return false;
    bool read = false;
    if (decoding == Decoding::Reduced) {
        read = manager.LoadThumbnail(file, image, kDecodedPictureSide, nullptr);
    } else if (isPngName(path)) {
        read = Pelor::Document::FileFormat::readQtImage(file, image);
    } else {
        Pelor::DataStorage::PixelPlane plane;
        Pelor::Document::MetaData::ptr noMetadata;
        read = manager.LoadFromFile(file, plane, noMetadata, nullptr, nullptr) && planeToImage(image, plane, false);
    }
    if (!read)
        tell(why, unreadable(path, manager));
    return read;
}

// PNG entries are decoded by the model, the others by the format manager
// from their bytes with the entry's suffix as the format hint; entries
// decoded reduced by the format manager whatever their kind.
bool loadLibraryPicture(Pelor::ZipModelTree* model, const QString& entry, QImage& image, const PictureLimits& limits,
                        QString* why)
{
    if (!model || model->archivePath().isEmpty()) {
        tell(why, pictureText("the texture library is not open, so %1 cannot be read").arg(entry));
        return false;
    }
    const QModelIndex index = model->IndexByName(entry);
    if (!index.isValid()) {
        tell(why, pictureText("the texture library has no %1").arg(entry));
        return false;
    }
    QByteArray bytes = model->data(index, Pelor::ZipRoleBytes).toByteArray();
    QBuffer buffer(&bytes);
    if (bytes.isEmpty() || !buffer.open(QIODevice::ReadOnly)) {
        tell(why, pictureText("cannot read %1 from the texture library").arg(entry));
        return false;
    }
    FileFormatManager manager;
    keepErrorsQuiet(manager);
    QString refusal;
    const Pelor::ISize stored = storedPictureSize(manager, &buffer, isPngName(entry), refusal);
    const Decoding decoding = decodingOf(entry, stored, refusal, limits, why);
    buffer.seek(0);
    if (decoding == Decoding::Refused)
        return false;
    bool read = false;
    if (decoding == Decoding::Reduced) {
        read = manager.LoadThumbnailFromDevice(&buffer, QFileInfo(entry).suffix(), image, kDecodedPictureSide,
                                               nullptr);
    } else if (isPngName(entry)) {
        image = model->data(index, Pelor::ZipRoleImage).value<QImage>();
        read = !image.isNull();
    } else {
        Pelor::DataStorage::PixelPlane plane;
        Pelor::Document::MetaData::ptr noMetadata;
        read = manager.LoadFromDevice(&buffer, QFileInfo(entry).suffix(), plane, noMetadata, nullptr, nullptr) &&
               planeToImage(image, plane, false);
    }
    if (!read)
        tell(why, unreadable(entry, manager));
    return read;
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

PictureLimits PictureLimits::forPainting(Pelor::ISize painting, bool reducible)
{
    PictureLimits limits;
    const int64_t w = std::max(painting.w, 0), h = std::max(painting.h, 0);
    limits.maxPixels = std::max(kPictureFloorPixels, 16 * w * h);
    limits.maxSide = std::max<int64_t>(kPictureFloorSide, 8 * std::max(w, h));
    limits.reducible = reducible;
    return limits;
}

bool loadImageByUrl(Pelor::ZipModelTree* model, const QString& url, QImage& target, const PictureLimits& limits,
                    QString* why)
{
    // Decoded aside, so that a failure leaves the caller's picture as it was.
    QImage image;
    if (url.isEmpty()) {
        if (!Pelor::Document::FileFormat::readQtImage(kLogo, image)) {
            tell(why, pictureText("cannot read the built-in logo"));
            return false;
        }
        image.setText(QStringLiteral("Url"), QStringLiteral("osfile://") + kLogo);
        target = image;
        return true;
    }
    const ParsedLocation location = parseLocation(url);
    bool loaded = false;
    switch (location.kind) {
    case LocationKind::Refused:
        tell(why, pictureText("%1 names no picture").arg(visibleText(url)));
        return false;
    case LocationKind::Library:
        loaded = loadLibraryPicture(model, location.path, image, limits, why);
        break;
    case LocationKind::Disk: {
        // The host keeps each step's picture location in a field of its
        // parameters ("base64:" and the Base64 of the UTF-8 of the location,
        // the canvas's without its scheme): a picture named past it would
        // paint here and be gone from the host's record, and so from every
        // repeat. One bound for all, the stricter form's.
        constexpr int kField = int(sizeof PostSignParams::imageUrl);
        static_assert(sizeof ClassicFrameBlock::textureUrl == kField && sizeof FrameOptionsBlock::patternUrl == kField &&
                      sizeof PostSurfParams::fileName == kField);
        const QString stored = QStringLiteral("osfile://") + location.path;
        if (!fitsBase64Value(stored, kField)) {
            const int scheme = int(QByteArrayLiteral("osfile://").size());
            tell(why, pictureText("cannot use %1: its name is longer than the host's parameters keep (%2 of "
                                  "UTF-8, at most %3)")
                          .arg(visibleText(location.path),
                               Pelor::countOf(Pelor::fileNameCodec()->fromUnicode(location.path).size(), "byte",
                                              "bytes"),
                               Pelor::countText(base64ValueCapacity(kField) - scheme)));
            return false;
        }
        loaded = loadDiskPicture(location.path, image, limits, why);
        break;
    }
    }
    if (loaded && image.isNull())
        tell(why, pictureText("cannot read %1: the picture is empty").arg(visibleText(location.path)));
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
