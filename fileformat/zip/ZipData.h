#pragma once

// A read-only view of one zip archive of pictures: opens the archive through
// minizip, lists its members in archive order (adding the immediate folder of
// a file whose folder has no entry of its own), finds a member by its stored
// name and answers one value per item-data role.
//
// Edge rules:
// - Names, attributes and the name index are answered without touching the
//   archive; bytes, images, thumbnails and times read it under the reader's
//   mutex, because the archive handle has one current entry.
// - Sizes from the archive are checked before anything is allocated: a
//   member larger than kMaxMemberBytes, or whose data ends before its
//   declared size, gives empty bytes; a decoded picture above the pixel caps
//   gives a null image. Failures are logged at critical level and answered
//   with empty or invalid values, never thrown.
// - An entry whose name ends in "/" is a folder even when its attributes
//   lack the folder bit (the bit is added to its attributes).
// - Member names are only keys of the reader; nothing here uses them as
//   paths on disk. A name is read from the Info-ZIP Unicode Path extra
//   field when that field matches the stored name, else as UTF-8 when it is
//   valid UTF-8 (whether or not the writer set the UTF-8 flag: macOS and
//   minizip's callers leave it clear), else as code page 437, the encoding
//   the format gives names without the flag. Distinct stored names stay
//   distinct keys.
// - A member is read at its own place in the central directory, not looked
//   up by name again, so that the later of two equal names gives its own
//   bytes and names past minizip's look-up limit are read.
// - Only stored and deflated members are read: another method (bzip2,
//   LZMA, ...) or an encrypted member while no password is set is refused
//   with a line that says so, never handed on undecoded. So is a member
//   whose sizes are kept in the ZIP64 field: minizip 1.1 does not read that
//   field on 64-bit systems.

#include <QByteArray>
#include <QCache>
#include <QFile>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Pelor {

// The item-data roles of a zip archive's members.
enum ZipRole : int {
    ZipRoleDisplay = 0,     // the stored name (the tree model shows the last component)
    ZipRoleDecoration = 1,  // a thumbnail, QPixmap
    ZipRoleBytes = 356,     // the member's bytes, QByteArray
    ZipRoleImage = 357,     // the decoded picture, QImage
    ZipRoleFullName = 358,  // the stored name, QString
    ZipRoleKind = 359,      // 1 folder, 2 file
    ZipRoleDateTime = 360,  // the modification time, QDateTime (local time)
};

enum ZipKind : int { ZipKindFolder = 1, ZipKindFile = 2 };

class ZipData {
public:
    // Bit of the external attributes that marks a folder (the MS-DOS
    // directory attribute); folders the reader adds carry exactly this.
    static constexpr uint32_t kFolderAttribute = 0x10;
    // The largest member the reader decompresses.
    static constexpr uint64_t kMaxMemberBytes = 256ull << 20;
    // Members of the kinds Qt decodes up to this size get their thumbnail
    // from Qt; larger ones from the format library's thumbnail path.
    static constexpr qsizetype kQtThumbnailBytes = 460800;
    static constexpr int kThumbnailEdge = 256;
    static constexpr int kThumbnailCacheEntries = 400;

    ZipData();
    ~ZipData();
    ZipData(const ZipData&) = delete;
    ZipData& operator=(const ZipData&) = delete;

    // Opens and scans the archive. False (and closed) when the path is empty,
    // not an existing regular file, or the archive cannot be read.
    bool open(const QString& path);
    // Forgets the archive, its member list and the cached thumbnails.
    void close();

    // The member index of a name (one trailing "/" or "\" ignored,
    // case-sensitive), -1 when absent.
    int indexOf(const QString& name) const;
    // The value of one role for a member index; invalid outside the members.
    QVariant data(int index, int role);

    // One member open for reading at any position, for a reader that takes
    // a device: a stored member is read where it lies in the archive file,
    // at any size (its CRC is checked in one pass when it is opened); a
    // compressed one is inflated whole, within kMaxMemberBytes. The
    // refusals are those of the bytes role. False, with the line that says
    // why, when it cannot be read. One member is open at a time; opening
    // another or closing the archive ends it.
    bool openStream(int index, uint64_t& size);
    // Up to count bytes at a position of the open member; 0 at or past its
    // end, -1 on a read error.
    qint64 readStreamAt(uint64_t position, char* data, qint64 count);
    void closeStream();
    // Why the last openStream refused its member ("it is compressed with
    // method 12 (bzip2), ...", "its data do not match its CRC"), without
    // the member's name; empty where it opened or the member was not
    // reached.
    QString lastFault();

    // The path given to open, empty while closed.
    const QString& archivePath() const { return path_; }
    int count() const { return int(names_.size()); }
    // The name of a member exactly as stored (folders keep their "/").
    const QByteArray& storedName(int index) const { return names_[size_t(index)]; }
    // The name of a member as text (see the edge rules above).
    const QString& name(int index) const { return texts_[size_t(index)]; }
    uint32_t attributes(int index) const { return attributes_[size_t(index)]; }
    // Whether the member is an entry of the archive; false for a folder the
    // reader adds above a file whose folder has no entry.
    bool inArchive(int index) const { return places_[size_t(index)].inArchive; }
    const QByteArray& comment() const { return comment_; }

private:
    struct EntryInfo;
    // A member's place in the central directory (minizip's unz64_file_pos);
    // folders the reader adds have none.
    struct Place {
        uint64_t directoryOffset = 0;
        uint64_t number = 0;
        bool inArchive = false;
    };

    // The open member: its bytes (compressed members) or the archive file
    // and the offset of its data (stored members).
    struct Stream {
        bool open = false;
        uint64_t size = 0;
        QByteArray bytes;
        std::unique_ptr<QFile> file;
        uint64_t offset = 0;
    };

    bool scanEntry(int& counter, std::set<QByteArray>& foldersSeen);
    // Makes the member's entry current and fetches its information.
    bool makeCurrent(int index, EntryInfo& entry);
    // Opens the current entry for reading, refusing (with a line) what is not
    // read: other methods, encryption without a password, ZIP64 sizes and,
    // when capped, more than kMaxMemberBytes.
    bool openCurrent(const EntryInfo& entry, const QByteArray& name, bool capped);
    void endStream();
    void addMember(const QByteArray& stored, const QString& text, uint32_t attributes, const Place& place,
                   int& counter);
    QVariant zipDataByRole(int index, int role);
    QByteArray readMember(const EntryInfo& info, const QByteArray& name);
    // The thumbnail cache is keyed by the member index (equal names are
    // distinct members).
    QVariant thumbnail(const EntryInfo& info, const QByteArray& name, const QString& key);
    QImage loadImage(const EntryInfo& info, const QByteArray& name);

    void* archive_ = nullptr; // minizip's unzFile
    std::mutex mutex_;
    std::vector<QByteArray> names_;
    std::vector<uint32_t> attributes_;
    std::vector<QString> texts_;
    std::vector<Place> places_;
    QMap<QString, int> nameIndex_;
    QByteArray comment_;
    QByteArray password_;
    QString path_;
    int thumbnailEdge_ = kThumbnailEdge;
    QCache<QString, QPixmap> thumbnails_;
    Stream stream_;
    std::string fault_;
};

} // namespace Pelor
