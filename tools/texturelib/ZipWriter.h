#pragma once

// Writes a zip archive through minizip's writing API. Every entry carries the
// same fixed time stamp and no extra fields, so the same entries in the same
// order give the same archive bytes on every run. The archive is written to
// "<path>.part" and renamed over `path` only when everything was written.

#include <QByteArray>
#include <QString>

namespace Pelor::TextureLib {

class ZipWriter {
public:
    explicit ZipWriter(const QString& path);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // False when the archive could not be created.
    bool isOpen() const { return handle_ != nullptr; }
    // A folder entry: the name with a trailing "/" and no data.
    bool addFolder(const QString& name);
    // A file entry, deflated unless `store` is set.
    bool addFile(const QString& name, const QByteArray& data, bool store = false);
    // Closes the archive and moves it into place; false on any failure so far.
    bool finish();
    QString errorText() const { return error_; }

private:
    bool add(const QString& name, const QByteArray& data, int method);

    QString path_;
    QString partPath_;
    void* handle_ = nullptr;
    QString error_;
};

} // namespace Pelor::TextureLib
