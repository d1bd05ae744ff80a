#pragma once

// Reading TIFF-style tag directories (the TIFF header, the chain of image
// directories, SubIFDs, the EXIF, GPS and Interoperability directories, the
// system's private directory, XMP and IPTC carried in tags) from a device
// into a metadata node tree:
//   root / "TMP" / "IFD0", "IFD1", ... (each with "SubIFD<n>",
//   "KodakDCRPrivateIFD", "KodakKDCPrivateIFD", "PELOR" children),
//   root / "EXIF" (with "Interoperability"), root / "GPS", root / "IPTC",
//   root / "XMP".
// Offsets count from the device's first byte, which must be the header.
//
// Edge rules:
//  - Directory readers never throw: a damaged directory ends its chain,
//    keeps what was built and returns false; a broken sub-directory loses
//    only its own remainder.
//  - Every directory offset is read at most once per ReadTags call (loops
//    end); offsets below 8 end a chain. Sub-directories nest at most 64
//    levels below the main chain; deeper pointers are not followed.
//  - Counts and offsets are checked against the device size in 64-bit
//    arithmetic before a buffer is made; data that does not fit is
//    "Bad TIFF tag!". The values read in one ReadTags call are limited to
//    16 times the device size plus 1 MiB, so that many entries pointing at
//    the same large array cannot demand unbounded work.
//  - A directory of the image chain that ends at an entry it cannot read
//    notes it: "BrokenEntry" holds the entry's tag and "BrokenEntryError" the
//    refusal in words ("Bad TIFF tag! (IFD0 ends at its entry of
//    BitsPerSample (tag 258): ...)"), for the readers of its picture.
//  - The reader of a file may take an entry otherwise, by its tag and count,
//    before any of its values is read (EntryReadingOf; every entry is read
//    whole by default): not at all, whole or not at all, or the values that
//    lie in the file. An entry left unread (its values not asked for, or
//    they could not be read) loses only itself: the directory reads on,
//    and a directory of the image chain lists it in "UnreadEntries" (one
//    map an entry: "Id", "Name", "Type", "Length", "NoValues" where its
//    count is 0, and "Unread", the refusal its values met, empty where they
//    were not asked for); it is no data node of any directory. An entry
//    read for the values that lie in the file is kept with them and, where
//    the file's end cut them, "Cut": the refusal its whole count met.
//  - A tag a directory gives twice is taken from its first entry read, as
//    libtiff, exiftool and tifffile take it; the later entries are ignored,
//    those of other values that are no text noted as damage ("IFD0 holds a
//    second entry of ImageWidth (tag 256) of other values: it is ignored").
//  - IPTC blocks are read big-endian; an extended dataset length (top bit of
//    the length word) gives the size of the length field that follows.

#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/metadata/TagDefinitions.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace Pelor::Document::FileFormat {

class TagsFileStruct : public BaseReadWrite {
public:
    using VisitedOffsets = std::set<uint32_t>;

    // Deepest nesting of directories pointed to from other directories.
    static constexpr int kMaxDepth = 64;

    explicit TagsFileStruct(QIODevice* device, uint16_t byteOrder = kBigEndian) : BaseReadWrite(device, byteOrder) {}

    // Reads the header and everything reachable from it into the root; false
    // only when the header cannot be read.
    virtual bool ReadTags(const ContainerNode::ptr& root);
    // Not read by this system.
    virtual void ReadMakerNote(const ContainerNode::ptr& root, uint64_t offset, uint32_t length, VisitedOffsets& visited);
    virtual void ReadDNGPrivateData(const ContainerNode::ptr& directory, const QVariant& value);
    // Names a tag node from the main table and converts texts, dates and the
    // user comment. An entry of a field type its field's values are not read
    // from (a text of type RATIONAL, an XMP packet of type IFD8, a text of
    // whole numbers past a byte) keeps no value and is noted "Unread" with
    // the cause, as an entry of no type is.
    virtual void NameTags(const DataNode::ptr& node);

    static void NameGpsTag(const DataNode::ptr& node);
    // The main table's name of a tag number; empty where it has none.
    static QByteArray MainTagName(uint32_t tag);
    // The private table; other numbers through NameTags.
    void NamePrivateTag(const DataNode::ptr& node);
    // Names an IPTC dataset node from its "Id" and converts dates and times.
    static void NameIptcDataset(const DataNode::ptr& node);

    bool ReadDirectory(const ContainerNode::ptr& root, const ContainerNode::ptr& parent, uint32_t offset,
                       const QByteArray& name, VisitedOffsets& visited, int depth = 0);
    // Reads one 12-byte entry at the current position; throws FileFormatError
    // ("Bad TIFF tag!" with what the entry claims and where). An entry of
    // count 0 is read as one value and noted "NoValues". An entry left
    // unread (EntryReadingOf) has its claim and no value, and is noted
    // "Unread"; the position is then the entry's end.
    void ReadTag(DataNode& node);
    // The name of a field type ("SHORT"), or its number when it is none.
    static QString TypeName(int type);
    // Whether the number is one of TIFF's field types (1 to 13 and
    // BigTIFF's 16 to 18).
    static bool IsFieldType(uint32_t type);
    // An entry's values as the whole numbers they are, read by the field
    // type it is stored as, as libtiff's TIFFReadDirEntry* read them: BYTE
    // and SBYTE from their byte string, SHORT, SSHORT, LONG, SLONG, LONG8
    // and SLONG8 as read (the signed kinds negative where they are); a node
    // without a stored type (one the reader made) as its values; empty for
    // every other type (IFD and IFD8 point at directories: no field's
    // values).
    static std::vector<int64_t> IntegerValues(const DataNode& node);
    // Its values as numbers: the whole numbers above, the ratios, floats and
    // doubles as read; empty for texts and undefined bytes.
    static std::vector<double> NumberValues(const DataNode& node);
    bool ReadExifDirectory(const ContainerNode::ptr& root, uint32_t offset, VisitedOffsets& visited, int depth = 0);
    bool ReadGpsDirectory(const ContainerNode::ptr& root, uint32_t offset, VisitedOffsets& visited, int depth = 0);
    bool ReadPrivateDirectory(const ContainerNode::ptr& directory, uint32_t offset, VisitedOffsets& visited,
                              int depth = 0);

    static bool ReadXmp(const ContainerNode::ptr& root, const QByteArray& packet);
    // True when the block was read to its end.
    static bool ReadIptc(const ContainerNode::ptr& root, const QByteArray& block);

    // Writing. WriteTags puts the container's directory, then its values and
    // sub-directories ("EXIF", "GPS", "Interoperability", "SubIFD..."), at
    // the target's end in the target's byte order, all offsets absolute.
    // Entries are sorted by tag; every value and sub-directory stored apart
    // starts at an even distance from the block start. Returns the entry
    // count (0: nothing written, nothing reported). Appends the absolute
    // position of every offset field written (sub-directories' included)
    // and stores that of the block's next-directory field. Sub-directories
    // nest at most 64 levels; deeper children are left out.
    static int WriteTags(const ContainerNode::ptr& container, BaseReadWrite& target, std::vector<uint32_t>& positions,
                         uint32_t& nextField);
    // WriteTags that also reports where the strip (tile) offsets and byte
    // counts arrays lie, so that the caller can fill them after the image.
    static int WriteImageTags(const ContainerNode::ptr& container, BaseReadWrite& target,
                              std::vector<uint32_t>& positions, uint32_t& nextField, uint32_t& offsetsPosition,
                              uint32_t& byteCountsPosition);
    // Fills an entry node ("Id", "Type", "Length", converted values) from
    // the first row of the table named like the source; false when none or
    // when the row's types have no written type.
    static bool MakeTagNode(const DataNode& source, DataNode& entry, std::span<const TagDefinition> table);
    // A fraction close to x by continued fractions (tolerance |x| / 10^6),
    // its numerator and denominator within `limit` in magnitude (an
    // SRATIONAL's 2^31 - 1, a RATIONAL's 2^32 - 1 for x of 0 or more).
    // Not-a-number gives 0/1; magnitudes at the limit or beyond give
    // +-limit/1; a magnitude other than 0 below 1/limit gives +-1/limit,
    // never 0; the expansion stops before a term or a fraction leaves the
    // limit.
    static constexpr int64_t kSignedRationalLimit = 2147483647;
    static constexpr int64_t kUnsignedRationalLimit = 4294967295;
    static std::pair<int64_t, int64_t> DoubleToRational(double x, int64_t limit = kSignedRationalLimit);

    // The child of `parent` named `name`, made and attached when it is empty.
    static ContainerNode::ptr childContainer(const ContainerNode::ptr& parent, const QByteArray& name);

protected:
    // How the values of an entry are read (see the header comment).
    enum class EntryReading {
        // Every value; an entry whose values cannot be read ends its
        // directory.
        All,
        // Every value; an entry whose values cannot be read (they pass the
        // file's end, its field type is none of TIFF's) is left unread.
        AllOrNone,
        // None: the entry is left unread.
        None,
        // The whole numbers (SHORT, LONG, LONG8 and their signed kinds)
        // that lie in the file, of an array whose readers take its first
        // values; another type is read as All.
        Leading,
    };
    // Chosen from the entry's tag and stored count before a value is read.
    virtual EntryReading EntryReadingOf(uint32_t tag, uint64_t count) const;

private:
    // Reserves `bytes` of the value budget; "Bad TIFF tag!" when spent.
    void spendBudget(uint64_t bytes);
    // Notes on the directory the entry it ends at and why.
    void noteBrokenEntry(ContainerNode& directory, const DataNode::ptr& entry, const QString& error);

    // `tagsSeen`: the tags of the directory's entries read before it; an
    // entry of one of them is ignored.
    void readEntry(const ContainerNode::ptr& root, const ContainerNode::ptr& directory, VisitedOffsets& visited,
                   int depth, int& subCounter, uint32_t& thumbOffset, uint32_t& thumbLength,
                   std::set<int>& tagsSeen);
    void readThumbnail(ContainerNode& directory, uint32_t offset, uint32_t length);
    // What an entry claims: its stored count and field type.
    struct EntryClaim {
        uint64_t count = 0;
        uint32_t type = 0;
        // "3 values of type SHORT at byte 1,234"
        QString text(uint64_t at) const;
    };
    [[noreturn]] void refuseUnreadable(const EntryClaim& claim, uint64_t at);
    // "Bad TIFF tag! (3 values of type LONG at byte 5,000 pass the file's
    // 1,120 bytes)".
    QString pastEndText(const EntryClaim& claim, uint64_t offset);
    int64_t valuesOffset(const EntryClaim& claim, uint64_t bytes);
    // The entry's claim as attributes: "Type", "Length" (a count of 0 as 1,
    // and "NoValues").
    static void setClaim(DataNode& node, const EntryClaim& claim);
    // The values of the entry after its count field, by its field type.
    void readValues(DataNode& node, uint32_t tag, const EntryClaim& claim);
    // Leading: where the entry's values pass the file's end, those in the
    // file and "Cut", true; false where the entry reads as any other.
    bool readLeadingValues(DataNode& node, const EntryClaim& claim, int64_t entryStart);
    // The values of an entry by field type (the type and count it is read
    // as), from the entry's field or the offset it holds; from `at` where
    // that is not negative (values known to lie in the file, budget spent).
    void readByteValues(DataNode& node, const EntryClaim& claim, uint32_t type, uint64_t count);
    void readShortValues(DataNode& node, const EntryClaim& claim, uint32_t type, uint64_t count, int64_t at = -1);
    void readLongValues(DataNode& node, const EntryClaim& claim, uint32_t type, uint64_t count, int64_t at = -1);
    // LONG8, SLONG8 and IFD8 (BigTIFF's kinds, which a classic file holds at
    // an offset).
    void readLong8Values(DataNode& node, const EntryClaim& claim, uint32_t type, uint64_t count, int64_t at = -1);
    void readRationalValues(DataNode& node, const EntryClaim& claim, uint32_t type, uint64_t count);
    // An entry left unread, listed on its directory.
    static void listUnreadEntry(ContainerNode& directory, const DataNode& entry);

    uint64_t m_valueBudget = UINT64_MAX;
};

} // namespace Pelor::Document::FileFormat
