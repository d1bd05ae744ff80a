// minizip writing with fixed entry times (1 January 2020, 00:00) and entry
// names in UTF-8 as given; a failed step abandons the partial archive.

#include "ZipWriter.h"

#include <QFile>

#include <zip.h>

namespace Pelor::TextureLib {

// Entries go one by one into a partial archive that replaces the target only through finish().
// Folder and file calls share add(), which writes a whole entry and leaves any failure in error_.
// Nothing clears that text, so a caller may ignore a false result and still see finish() fail.
ZipWriter::ZipWriter(const QString& path) : path_(path), partPath_(path + QStringLiteral(".part"))
{
    QFile::remove(partPath_);
    handle_ = zipOpen64(QFile::encodeName(partPath_).constData(), APPEND_STATUS_CREATE);
    if (!handle_)
        error_ = QStringLiteral("cannot create %1").arg(partPath_);
}

ZipWriter::~ZipWriter()
{
    // A handle still set here means finish() never ran, so the unfinished archive is discarded.
    if (handle_) {
        zipClose(handle_, nullptr);
        QFile::remove(partPath_);
    }
}

bool ZipWriter::addFolder(const QString& name)
{
    // "a" and "a/" both become "a/"; add() recognises a folder by that slash.
    return add(name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/'), QByteArray(), 0);
}

bool ZipWriter::addFile(const QString& name, const QByteArray& data, bool store)
{
    return add(name, data, store ? 0 : Z_DEFLATED);
}

bool ZipWriter::add(const QString& name, const QByteArray& data, int method)
{
    if (!handle_)
        return false;
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2020;
    // Months count from 0, days from 1.
    info.tmz_date.tm_mon = 0;
    info.tmz_date.tm_mday = 1;
    // Folder entries carry the MS-DOS directory attribute, as zip tools write it.
    if (name.endsWith(QLatin1Char('/')))
        info.external_fa = 0x10;
    const QByteArray entryName = name.toUtf8();
    const int level = method == 0 ? 0 : 9;
    int rc = zipOpenNewFileInZip64(handle_, entryName.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                   level, 0);
    if (rc == ZIP_OK && !data.isEmpty())
        rc = zipWriteInFileInZip(handle_, data.constData(), unsigned(data.size()));
    // Runs after a failed write too, so that the entry does not stay open.
    const int closed = zipCloseFileInZip(handle_);
    if (rc != ZIP_OK || closed != ZIP_OK) {
        error_ = QStringLiteral("cannot write entry %1").arg(name);
        return false;
    }
    return true;
}

bool ZipWriter::finish()
{
    if (!handle_)
        return false;
    const int rc = zipClose(handle_, nullptr);
    // Keeps the destructor from closing twice and makes later calls return false.
    handle_ = nullptr;
    if (rc != ZIP_OK || !error_.isEmpty()) {
        if (error_.isEmpty())
            error_ = QStringLiteral("cannot close %1").arg(partPath_);
        QFile::remove(partPath_);
        return false;
    }
    // QFile::rename does not overwrite an existing file.
    QFile::remove(path_);
    if (!QFile::rename(partPath_, path_)) {
        error_ = QStringLiteral("cannot move %1 to %2").arg(partPath_, path_);
        QFile::remove(partPath_);
        return false;
    }
    return true;
}

} // namespace Pelor::TextureLib
