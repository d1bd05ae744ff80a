#pragma once

// The registry of format objects and the entry point through which the rest
// of the system loads images without knowing their format: a plane from a
// file name or an open device, the image information of a file, a
// thumbnail from a file name or a device.
//
// The extension only brings the matching format to the front of the list
// (FindFormat swaps two positions); then every format is tried in list
// order until one loads the data or fails for another reason than "Bad File
// Format". A failed format whose error text contains "Bad File Format" has
// the device rewound to 0 before the next one is tried. When every format
// refuses, the words are those of the first that took the data for its own
// kind (m_ownKindRefused), else that no format recognises them.
//
// A manager belongs to the thread that created it; ShowError signals only on
// that thread. m_lastError holds the translated reason of the last failure.

#include "cmm/profile/Profile.h"
#include "datastorage/planes/PixelPlane.h"
#include "fileformat/core/FileFormatBase.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QFile;
class QIODevice;
class QWidget;

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

// The product's switches of the format groups, in registration order.
struct FormatSwitches {
    bool commonRaster = true; // PNG, BMP, JPEG, TIFF, WebP, TGA
    bool native = false;
    bool photoshop = false; // PSD, PSB
    bool cameraRaw = true;
    bool radiance = false; // HDR
    bool vector = false;   // SVG
    bool openDocument = false;
    bool pdf = false;
};

class FileFormatManager : public QObject {
    Q_OBJECT
public:
    // Registers the product's formats.
    explicit FileFormatManager(QObject* parent = nullptr);
    // Registers the given formats in order (tests, other products); the
    // product's switches are not used.
    FileFormatManager(std::vector<std::unique_ptr<FileFormatBase>> formats, QObject* parent = nullptr);
    ~FileFormatManager() override;

    // mode 0: formats that can load; mode 1: formats that can save with a
    // MaxDimension of at least minSide. Null when none fits (or, with exact,
    // when the extension names none).
    FileFormatBase* FindFormat(const QString& extension, int mode, unsigned minSide, bool exact);

    // Emits ShowWarning("Error", m_lastError) on the manager's thread only.
    void ShowError();

    // The metadata may be null: then no metadata is produced. After a load
    // by name "/STD" holds "DateTime" and "CreationDate" (SetDateFields)
    // and "/TMP/FileHints" "OriginalFilename" the name as given.
    bool LoadFromFile(const QString& fileName, DataStorage::PixelPlane& plane, MetaData::ptr& metadata,
                      QImage* preview, DataStorage::ProgressData* progress);
    // A document loaded as LoadFromFile loads a plane (the format the
    // extension names first, then the others in order), through each
    // format's LoadData; the loaded document is appended to the list and its
    // metadata takes the dates and file hints of LoadFromFile.
    bool LoadDocumentFromFile(const QString& fileName, NamedDocumentList& documents,
                              DataStorage::ProgressData* progress);
    // The dates of a device load are the moment of the load.
    bool LoadFromDevice(QIODevice* device, const QString& extension, DataStorage::PixelPlane& plane,
                        MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress);
    // Runs the open-file dialog; the chosen absolute file names, empty after
    // a cancel.
    QStringList GetOpenFileNames(QWidget* parent, const QString& path, bool single, const QString& caption);
    // Asks for one file and loads it; after a failed load shows the error
    // and asks again. False with "Canceled by user" when the user cancels.
    bool LoadWithDialog(QWidget* parent, const QString& path, DataStorage::PixelPlane& plane,
                        MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress);
    bool GetImageInfo(const QString& fileName, ImageInfo& info);
    // The date step of a load: "/STD" "DateTime" = the "/TMP/IFD0"
    // "DateTime" or else `modified`, "CreationDate" = the "/EXIF"
    // "DateTimeOriginal" or else `created`; invalid dates are not set.
    // Nothing for null metadata.
    static void SetDateFields(const MetaData::ptr& metadata, QDateTime created, QDateTime modified);
    bool LoadThumbnail(const QString& fileName, QImage& image, int largestSide, DataStorage::ProgressData* progress);
    bool LoadThumbnailFromDevice(QIODevice* device, const QString& extension, QImage& image, int largestSide,
                                 DataStorage::ProgressData* progress);

    // The formats in try order and the extension table (extension without
    // the dot, format), as FindFormat has left them.
    const std::vector<FileFormatBase*>& Formats() const { return m_formats; }
    const std::vector<std::pair<QString, FileFormatBase*>>& Extensions() const { return m_extensions; }
    QString LastError() const { return m_lastError; }
    QString LastFile() const { return m_lastFile; }
    // What the last successful load (LoadFromFile, LoadDocumentFromFile,
    // LoadFromDevice) read with damage: the loading format's m_warnings.
    QStringList LastWarnings() const { return m_lastWarnings; }
    // What it passed over that is no damage: the loading format's m_notes.
    QStringList LastNotes() const { return m_lastNotes; }

signals:
    void ShowWarning(const QString& title, const QString& msg);

private:
    void RegisterFormats(const FormatSwitches& switches);
    void AddExtensions(FileFormatBase* format);
    void ConnectWarning();
    // Opens the file and finds a loading format by its extension; false with
    // m_lastError set when either fails.
    bool OpenForLoad(QFile& file, const QString& fileName);
    // Tries every format in order; see the class comment.
    bool RunLoadLoop(QIODevice* device, const std::function<bool(FileFormatBase*)>& attempt);
    // Keeps the format's warnings and notes when it loaded; gives `loaded`.
    bool keepWarnings(const FileFormatBase* format, bool loaded);

    std::vector<FileFormatBase*> m_formats;
    std::vector<std::pair<QString, FileFormatBase*>> m_extensions;
    QString m_lastFile;
    QString m_lastError;
    QStringList m_lastWarnings;
    QStringList m_lastNotes;
};

// The extensions a filter text lists: each "*." pattern inside the first
// parentheses, up to the next blank or the closing parenthesis.
QStringList extensionsOfFilter(const char* filterText);

} // namespace Pelor::Document::FileFormat
