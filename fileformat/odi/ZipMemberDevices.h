#pragma once

// Devices over zip members for the OpenDocument-image format.
//
// OdiArchive: a read handle on one archive through the library's zip reader
// (ZipData). It allows one open member device at a time and finds the image
// member that
// content.xml names (office:document-content / office:body / office:image /
// draw:frame / draw:image, its xlink:href).
//
// FileInZip: a read-only, random-access device over one member (a stored
// member, as the package writer stores its image, is read where it lies in
// the archive, at any size; a compressed one is inflated within ZipData's
// cap). Member names are matched as text (ZipData's reading of the stored
// name: UTF-8, the Unicode Path field or code page 437), ignoring the case
// of ASCII letters; a name that more than one member answers to is not
// opened.
// seek to a position at or beyond the size fails and leaves the position
// where it was.
//
// NewFileInZip: a write-only device that adds one member to an archive being
// written by minizip (compression 0 stores, any other value deflates at that
// level). openZipWriter creates such an archive over any writable, seekable
// QIODevice, so that a save reaches the caller's temporary file (QSaveFile)
// and every write is checked.

#include "fileformat/zip/ZipData.h"

#include <QByteArray>
#include <QIODevice>

#include <memory>

namespace Pelor::Document::FileFormat {

class FileInZip;

class OdiArchive {
public:
    OdiArchive() = default;
    OdiArchive(const OdiArchive&) = delete;
    OdiArchive& operator=(const OdiArchive&) = delete;

    // Throws std::runtime_error "Not open zip file!" when the archive cannot
    // be read.
    void Open(const QString& fileName);
    // The member as an open device, or null when it is missing, cannot be
    // read or an earlier member device of this handle is still alive.
    std::shared_ptr<FileInZip> OpenMember(const QByteArray& name);
    // The image member named by content.xml (its xlink:href as UTF-8),
    // empty when not found; contentRead, when given, tells whether
    // content.xml could be opened at all, xmlError why Qt's XML reader
    // stopped before the image element (empty where the document ended or
    // its path closed first). A content.xml that Qt's XML reader could not
    // take in time (XmlReaderBound.h) is not read: `refused`, when given,
    // says why (else it is emptied).
    QByteArray FindImageMember(bool* contentRead = nullptr, QString* xmlError = nullptr, QString* refused = nullptr);

    // The member index of a name (UTF-8), ASCII letter case ignored; -1
    // when absent.
    int IndexOfMember(const QByteArray& name) const;
    // How many members answer to a name, as IndexOfMember matches it.
    int CountOfMembers(const QByteArray& name) const;
    ZipData& Data() { return m_data; }

private:
    ZipData m_data;
    std::weak_ptr<FileInZip> m_current;
};

class FileInZip : public QIODevice {
public:
    FileInZip(OdiArchive* archive, const QByteArray& name);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    OdiArchive* m_archive;
    QByteArray m_name;
    qint64 m_uncompressedSize = 0;
};

// A minizip writer (zipFile) over an open device; null on failure. Close it
// with zipClose; the device stays open and is not owned.
void* openZipWriter(QIODevice* device);

class NewFileInZip : public QIODevice {
public:
    NewFileInZip(void* zip, const QByteArray& name, int compression);
    ~NewFileInZip() override;

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    // Whether the member was started and finished without an error.
    bool finished() const { return m_finished; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    void* m_zip;
    QByteArray m_name;
    int m_compression;
    bool m_finished = false;
};

} // namespace Pelor::Document::FileFormat
