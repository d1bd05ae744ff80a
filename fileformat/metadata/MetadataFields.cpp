// The table of text and metadata fields: the readers' summary texts, the
// writers' entries of them, and what each writer leaves out.

#include "fileformat/metadata/MetadataFields.h"

#include "app/CountWords.h"
#include "app/VisibleText.h"
#include "app/XmlReaderBound.h"
#include "dataview/Guideline.h"
#include "fileformat/core/StoredText.h"
#include "fileformat/metadata/CaptureFields.h"
#include "fileformat/metadata/ExifBlock.h"
#include "fileformat/metadata/ExifTagTable.h"
#include "fileformat/metadata/IptcRecordBlock.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/metadata/TagDefinitions.h"
#include "fileformat/metadata/TagsFileStruct.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTextCodec>
#include <QVariantList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

// A summary text: its "/STD" key and the first directory's tag name.
struct SummaryText {
    const char* key;
    const char* tag;
};

constexpr SummaryText kSummaryTexts[] = {
    {"ImageDescription", "ImageDescription"}, {"Make", "Make"},           {"Model", "Model"},
    {"Author", "Artist"},                     {"Copyright", "Copyright"},
};

// The first directory's texts beside the summary ones that readers take
// (the software and the time of the last change are every writer's own;
// InkNames names the file's own separations, as InkSet and NumberOfInks
// beside it count them, and is a field of its picture).
constexpr const char* kOtherFirstDirectoryFields[] = {
    "DocumentName", "PageName", "HostComputer", "TargetPrinter", "XPTitle",       "XPComment",
    "XPAuthor",     "XPKeywords", "XPSubject",  "Rating",        "RatingPercent",
};

// Fields that say how a file of EXIF or IPTC is made, not what the picture
// is (the versions and the Interoperability index; DescribesFilePicture
// has the rest): every writer of EXIF or IPTC writes its own, and one
// without them loses nothing of the picture's.
constexpr const char* kFileStructureFields[] = {
    "ExifVersion",   "FlashpixVersion", "InteroperabilityIndex", "InteroperabilityVersion",
    "GPSVersionID",  "RecordVersion",   "ModelVersion",
};

// The fields of a file's own picture, by the names the readers give them
// (the TIFF, EXIF and thumbnail directories' fields of its size, samples,
// compression, strips and tiles, colours and their colorimetry, and how its
// stored pixels are turned to show).
constexpr const char* kPictureFields[] = {
    "NewSubfileType", "SubfileType", "ImageWidth", "ImageLength", "BitsPerSample", "Compression",
    "PhotometricInterpretation", "Thresholding", "CellWidth", "CellLength", "FillOrder", "StripOffsets",
    "SamplesPerPixel", "RowsPerStrip", "StripByteCounts", "MinSampleValue", "MaxSampleValue",
    "PlanarConfiguration", "FreeOffsets", "FreeByteCounts", "GrayResponseUnit", "GrayResponseCurve",
    "T4Options", "T6Options", "TransferFunction", "Predictor", "WhitePoint", "PrimaryChromaticities",
    "ColorMap", "HalftoneHints", "TileWidth", "TileLength", "TileOffsets", "TileByteCounts", "SubIFDs",
    "InkSet", "NumberOfInks", "InkNames", "DotRange", "ExtraSamples", "SampleFormat", "SMinSampleValue",
    "SMaxSampleValue", "TransferRange", "Indexed", "JPEGTables", "JPEGProc", "JPEGInterchangeFormat",
    "JPEGInterchangeFormatLength", "JPEGInterchangeFormatArray", "JPEGRestartInterval",
    "JPEGLosslessPredictors", "JPEGPointTransforms", "JPEGQTables", "JPEGDCTables", "JPEGACTables",
    "YCbCrCoefficients", "YCbCrSubSampling", "YCbCrPositioning", "ReferenceBlackWhite", "StripRowCounts",
    "InterColorProfile", "PixelXDimension", "PixelYDimension", "ColorSpace", "ComponentsConfiguration",
    "CompressedBitsPerPixel", "Gamma", "Orientation",
};

// The fields an EXIF block read files as nodes of "/EXIF" (ExifNodeFieldValue):
// the tag, the node's name, the tag tables' name of the field.
struct NodeField {
    uint32_t tag;
    const char* node;
    const char* field;
};
constexpr NodeField kNodeFields[] = {{37385, "Flash", "Flash"}, {34855, "PhotographicSensitivity", "ISOSpeedRatings"}};

constexpr char kStoredOrientationKey[] = "Orientation";

// An EXIF orientation that turns or mirrors the pixels: 2 to 8; 0 else.
// Of an entry of more values than its one (an EXIF block read files them
// as a list) the first, as the JPEG reader turns by it and as Pillow reads
// it.
unsigned turningOrientation(const QVariant& value)
{
    if (value.userType() == QMetaType::QVariantList) {
        const QVariantList values = value.toList();
        return values.isEmpty() ? 0 : turningOrientation(values.front());
    }
    bool ok = false;
    const unsigned v = value.toUInt(&ok);
    return ok && v >= 2 && v <= 8 ? v : 0;
}

bool fileStructureField(const QByteArray& name)
{
    for (const char* field : kFileStructureFields)
        if (name == field)
            return true;
    return DescribesFilePicture(name);
}

// Whether the TIFF table, which the tag directory writers write the first
// directory by, holds the field.
bool firstDirectoryText(const char* field)
{
    return FindTagDefinition(TiffTagDefinitions(), QByteArray(field)) != nullptr;
}

// How a writer keeps a kind of field: not at all, those its table of tags
// (or of datasets) holds, or all.
enum class Keeps { None, ByTable, All };

// The EXIF tables a writer looks names up in.
enum class ExifTables { TagDirectory, ExifBlock };

struct WriterFields {
    const char* extensions; // blank-separated
    const char* name;
    bool summary;
    Keeps firstDirectory; // its other texts, by the TIFF table
    Keeps exif;
    ExifTables tables;
    Keeps gps;
    Keeps iptc; // by name: the datasets the IPTC block writer names
    bool xmp;
    int64_t xmpLargest; // bytes; -1 for any size
    bool comments;
    bool psdResources; // names the linked files of a PSD read that it leaves out
    bool xmpExtension = false; // carries extended XMP beside a standard packet of at most xmpLargest
    // Writes the pixels' orientation with its EXIF turned off too (in the
    // file's own fields, or with the document).
    bool orientationWithoutExif = false;
    // Writes the document's guides at any angle (with psdResources alone:
    // the horizontal and vertical ones).
    bool keepsAngledGuides = false;
    // Keeps the packet as read, whatever it holds (the document's own
    // store, whose later saves check it).
    bool xmpAsRead = false;
};

constexpr WriterFields kWriters[] = {
    {"jpg jpeg", "JPEG", true, Keeps::ByTable, Keeps::ByTable, ExifTables::TagDirectory, Keeps::ByTable,
     Keeps::ByTable, true, 65503, true, false, true, true},
    {"tif tiff", "TIFF", true, Keeps::ByTable, Keeps::ByTable, ExifTables::TagDirectory, Keeps::ByTable,
     Keeps::ByTable, true, -1, false, false, false, true},
    {"webp", "WebP", true, Keeps::ByTable, Keeps::ByTable, ExifTables::ExifBlock, Keeps::ByTable, Keeps::None, true, -1,
     false, false},
    {"psd psb", "PSD", true, Keeps::ByTable, Keeps::ByTable, ExifTables::TagDirectory, Keeps::ByTable,
     Keeps::ByTable, true, -1, false, true},
    {"pelor", "native (.pelor)", true, Keeps::All, Keeps::All, ExifTables::TagDirectory, Keeps::All, Keeps::All,
     true, -1, true, true, false, true, true, true},
};

bool extensionIn(const char* list, const char* extension)
{
    const QList<QByteArray> names = QByteArray(list).split(' ');
    return names.contains(QByteArray(extension).toLower());
}

// The writer's row; null for a writer of no metadata.
const WriterFields* writerOf(const char* extension)
{
    for (const WriterFields& w : kWriters)
        if (extensionIn(w.extensions, extension))
            return &w;
    return nullptr;
}

// The name of a writer of no metadata, by its extension.
QString plainWriterName(const char* extension)
{
    const QByteArray e = QByteArray(extension).toLower();
    if (e == "png")
        return QStringLiteral("PNG");
    if (e == "bmp")
        return QStringLiteral("BMP");
    if (e == "tga")
        return QStringLiteral("TGA");
    if (e == "hdr")
        return QStringLiteral("Radiance HDR");
    if (e == "odi")
        return QStringLiteral("OpenDocument image");
    return QString::fromLatin1(e.toUpper());
}

} // namespace

QString WriterName(const char* extension)
{
    const WriterFields* writer = writerOf(extension);
    return writer ? QString::fromLatin1(writer->name) : plainWriterName(extension);
}

namespace {

// Whether a value holds something: a text of blanks alone is a text
// (exiftool reads it as the field's), an empty one none.
bool nonEmpty(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.userType() == QMetaType::QVariantList)
        return !value.toList().isEmpty();
    if (value.userType() == QMetaType::QByteArray || value.userType() == QMetaType::QString)
        return !FieldText(value).isEmpty();
    return true;
}

// "A, B and C", every name.
QString nameList(const QStringList& names)
{
    QStringList shown = names;
    for (QString& n : shown)
        n = visibleText(n);
    return joinedInWords(shown);
}

// A value's name in a save's words: a tag the EXIF block reader names by
// its number ("tag:9c9b") by the tag tables' name where they have one, else
// as the tag directory readers name a number they do not know ("Unknown
// (50000)").
QString shownName(const QString& name)
{
    if (name.startsWith(QLatin1String("tag:"))) {
        bool ok = false;
        const uint32_t tag = name.mid(4).toUInt(&ok, 16);
        if (!ok)
            return name;
        if (const QByteArray known = TagsFileStruct::MainTagName(tag); !known.isEmpty())
            return QString::fromLatin1(known);
        return QStringLiteral("Unknown (%1)").arg(tag);
    }
    return name;
}

// The names of a section's values that hold something, and of its
// subsections, each with its path below the section.
void heldNames(const MetaDataSection& section, const QString& prefix, QStringList& values, QStringList& subsections)
{
    for (const MetaDataSection::Entry& e : section.Values())
        if (nonEmpty(e.value) && !fileStructureField(e.name))
            values << prefix + QString::fromLatin1(e.name);
    for (const MetaDataSection::ptr& sub : section.Subsections())
        if (sub)
            subsections << prefix + QString::fromLatin1(sub->Name());
}

// Whether an EXIF block writer's row (or its other name) names the field.
bool inExifBlockTable(const QString& name)
{
    const QByteArray n = name.toLatin1();
    if (n.compare("ISOSpeedRatings", Qt::CaseInsensitive) == 0)
        return true;
    for (const ExifTagRow& row : ExifTagTable())
        if (n.compare(row.name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether an "/EXIF" value is one of the first directory's (the EXIF block
// reader files those there too) that the summary counts or no writer takes
// from there: a summary text, counted as such, or one that describes the
// file's picture, the software or the time of the last change, which every
// writer gives its own. The position on the page is none of them: a field
// like the EXIF directory's, which the writer of EXIF blocks keeps.
bool firstDirectoryRow(const QString& name)
{
    const QByteArray n = name.toLatin1();
    for (const ExifTagRow& row : ExifTagTable())
        if (n.compare(row.name, Qt::CaseInsensitive) == 0)
            return std::strcmp(row.directory, "image") == 0 &&
                   (std::strcmp(row.group, "EXIF") != 0 || DescribesFilePicture(QByteArray(row.name)));
    return false;
}

bool inTagTable(std::span<const TagDefinition> table, const QString& name)
{
    return FindTagDefinition(table, name.toLatin1()) != nullptr;
}

struct Losses {
    const WriterFields* writer;
    QString writerName;
    QStringList lines;
    // The "/STD" summary texts a writer of no metadata keeps in a field of
    // its own (the PDF's document information: its Author).
    std::span<const char* const> ownSummary;

    QString noneWhy(const char* what) const
    {
        return QStringLiteral("the %1 writer writes no %2").arg(writerName, QLatin1String(what));
    }
    QString tableWhy() const { return QStringLiteral("the %1 writer writes no such field").arg(writerName); }
};

// The summary texts the writer leaves out.
QStringList summaryLosses(const Losses& l, const MetaData& metadata)
{
    QStringList names;
    const MetaDataSection::ptr& std = metadata.GetSection("/STD");
    if (!std || (l.writer && l.writer->summary))
        return names;
    for (const SummaryText& t : kSummaryTexts)
        if (nonEmpty(SummaryFieldValue(metadata, t.tag, std->GetValue(t.key))) &&
            std::none_of(l.ownSummary.begin(), l.ownSummary.end(),
                         [&](const char* key) { return std::strcmp(key, t.key) == 0; }))
            names << QString::fromLatin1(t.tag);
    return names;
}

// The first directory's other texts the writer leaves out.
QStringList firstDirectoryLosses(const Losses& l, const MetaData& metadata)
{
    QStringList names;
    const MetaDataSection::ptr& ifd0 = metadata.GetSection("/TMP/IFD0");
    if (!ifd0)
        return names;
    const Keeps keeps = l.writer ? l.writer->firstDirectory : Keeps::None;
    const auto inTable = [&](const char* field) {
        return l.writer->tables == ExifTables::ExifBlock ? inExifBlockTable(QString::fromLatin1(field))
                                                         : firstDirectoryText(field);
    };
    for (const char* field : kOtherFirstDirectoryFields)
        if (nonEmpty(ifd0->GetValue(field)) && (keeps == Keeps::None || (keeps == Keeps::ByTable && !inTable(field))))
            names << QString::fromLatin1(field);
    return names;
}

bool isMakerNote(const QString& name)
{
    return name.compare(QLatin1String("MakerNote"), Qt::CaseInsensitive) == 0;
}

// A maker note, which no writer writes again: one a tag directory read
// passed over (kMakerNoteLeftOutHint), or one an EXIF block read holds,
// which the native save alone keeps as read.
void makerNoteLosses(Losses& l, const MetaData& metadata)
{
    const MetaDataSection::ptr& hints = metadata.GetSection("/TMP/FileHints");
    qint64 bytes = hints ? hints->GetValue(kMakerNoteLeftOutHint).toLongLong() : 0;
    const MetaDataSection::ptr& exif = metadata.GetSection("/EXIF");
    if (bytes <= 0 && exif && !(l.writer && l.writer->exif == Keeps::All))
        for (const MetaDataSection::Entry& e : exif->Values())
            if (isMakerNote(QString::fromLatin1(e.name)) && nonEmpty(e.value))
                bytes = e.value.toByteArray().size();
    if (bytes > 0)
        l.lines << FieldsNotKeptLine("EXIF field", {QStringLiteral("MakerNote")},
                                     QStringLiteral("a maker note of %1 is not written again: its offsets point "
                                                    "into the file it was read from")
                                         .arg(countOf(bytes, "byte", "bytes")));
}

// Those and the EXIF directory's fields it leaves out, in one line.
void exifLosses(Losses& l, const MetaData& metadata)
{
    QStringList left = summaryLosses(l, metadata) + firstDirectoryLosses(l, metadata);
    // Every writer of EXIF writes the pixels' orientation; without it they
    // show as stored, not turned as the file showed.
    if (!l.writer && StoredOrientation(metadata) != 1)
        left << QStringLiteral("Orientation");
    const Keeps keeps = l.writer ? l.writer->exif : Keeps::None;
    const MetaDataSection::ptr& exif = metadata.GetSection("/EXIF");
    if (!exif || keeps == Keeps::All) {
        if (!left.isEmpty())
            l.lines << FieldsNotKeptLine("EXIF field", left,
                                  l.writer ? l.tableWhy() : l.noneWhy("EXIF"));
        return;
    }
    QStringList values, subsections;
    heldNames(*exif, QString(), values, subsections);
    const auto kept = [&](const QString& name, std::span<const TagDefinition> table) {
        if (keeps == Keeps::None)
            return false;
        if (l.writer->tables == ExifTables::ExifBlock)
            return inExifBlockTable(name);
        return inTagTable(table, name);
    };
    for (const QString& name : values)
        if (CaptureTagOf("/EXIF", name.toLatin1()).isNull() && !firstDirectoryRow(name) && !isMakerNote(name) &&
            !kept(name, ExifTagDefinitions()))
            left << name;
    // A camera's capture settings go by their EXIF tags; the description
    // with the summary texts.
    for (const CaptureDirectory d : {CaptureDirectory::Image, CaptureDirectory::Exif})
        for (const QByteArray& tag : CaptureTags(d))
            if (CaptureFieldValue(metadata, tag.constData()).isValid() &&
                !(d == CaptureDirectory::Image ? l.writer && l.writer->summary
                                               : kept(QString::fromLatin1(tag), ExifTagDefinitions())))
                left << QString::fromLatin1(tag);
    for (const QString& name : subsections) {
        // The EXIF block reader's flash and sensitivity go as their fields.
        const auto node = std::find_if(std::begin(kNodeFields), std::end(kNodeFields),
                                       [&](const NodeField& f) { return name == QLatin1String(f.node); });
        if (node != std::end(kNodeFields) && ExifNodeFieldValue(*exif, node->tag).isValid()) {
            if (!kept(QString::fromLatin1(node->field), ExifTagDefinitions()))
                left << QString::fromLatin1(node->field);
            continue;
        }
        // The tag directory writers write the Interoperability and GPS
        // directories, each field by its table, and the EXIF block writer
        // the GPS directory (by the tag directory writer); every other
        // subsection is no directory they write.
        const MetaDataSection& sub = *exif->GetSubsection(name.toLatin1().constData());
        QStringList inner, nested;
        heldNames(sub, name + QLatin1Char('/'), inner, nested);
        const bool directories = keeps == Keeps::ByTable && l.writer->tables == ExifTables::TagDirectory;
        const bool interop = name == QLatin1String("Interoperability");
        const bool gps = name == QLatin1String("GPS") && keeps == Keeps::ByTable && l.writer->gps == Keeps::ByTable;
        if ((directories && interop) || gps) {
            for (const QString& field : inner)
                if (!inTagTable(interop ? InteropTagDefinitions() : GpsTagDefinitions(),
                                field.mid(name.size() + 1)))
                    left << field;
            continue;
        }
        left << inner;
    }
    for (QString& name : left)
        name = shownName(name);
    if (!left.isEmpty())
        l.lines << FieldsNotKeptLine("EXIF field", left,
                              l.writer ? l.tableWhy() : l.noneWhy("EXIF"));
}

void gpsLosses(Losses& l, const MetaData& metadata)
{
    const MetaDataSection::ptr& gps = metadata.GetSection("GPS");
    if (!gps)
        return;
    const Keeps keeps = l.writer ? l.writer->gps : Keeps::None;
    if (keeps == Keeps::All)
        return;
    QStringList values, subsections;
    heldNames(*gps, QString(), values, subsections);
    QStringList left;
    for (const QString& name : values)
        if (CaptureTagOf("/GPS", name.toLatin1()).isNull() &&
            (keeps == Keeps::None || !inTagTable(GpsTagDefinitions(), name)))
            left << name;
    for (const QByteArray& tag : CaptureTags(CaptureDirectory::Gps))
        if (!fileStructureField(tag) && CaptureFieldValue(metadata, tag.constData()).isValid() &&
            (keeps == Keeps::None || !inTagTable(GpsTagDefinitions(), QString::fromLatin1(tag))))
            left << QString::fromLatin1(tag);
    if (!left.isEmpty())
        l.lines << FieldsNotKeptLine("GPS field", left,
                              keeps == Keeps::None ? l.noneWhy("GPS fields") : l.tableWhy());
}

// Whether an IPTC value holds data: binary data (a rasterized caption, a
// preview, which start with any byte) by its size, the rest as every
// field.
bool iptcHeld(const QVariant& value)
{
    if (value.userType() == QMetaType::QByteArray)
        return !value.toByteArray().isEmpty();
    if (value.userType() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return std::any_of(list.begin(), list.end(), [](const QVariant& v) { return iptcHeld(v); });
    }
    return nonEmpty(value);
}

void iptcLosses(Losses& l, const MetaData& metadata)
{
    const MetaDataSection::ptr& iptc = metadata.GetSection("IPTC");
    if (!iptc)
        return;
    const Keeps keeps = l.writer ? l.writer->iptc : Keeps::None;
    if (keeps == Keeps::All)
        return;
    QStringList left;
    for (const MetaDataSection::Entry& e : iptc->Values()) {
        // The character set is the block's, written by the text it holds.
        if (!iptcHeld(e.value) || e.name == "CodeCharacterSet" || fileStructureField(e.name))
            continue;
        int record = 0, dataset = 0;
        if (keeps == Keeps::None || !IptcDatasetByName(e.name, record, dataset))
            left << QString::fromLatin1(e.name);
    }
    if (!left.isEmpty())
        l.lines << FieldsNotKeptLine("IPTC dataset", left,
                              keeps == Keeps::None ? l.noneWhy("IPTC")
                                                   : QStringLiteral("the %1 writer writes no dataset it has no "
                                                                    "name for")
                                                         .arg(l.writerName));
}

// Why the text does not read as XML, in words that follow "it does not
// read as XML: " ("Premature end of document at line 3, column 21"); empty
// where it reads. Text too large for Qt's reader in time gives `tooLarge`.
QString xmlTrouble(const QString& text, const QString& tooLarge)
{
    if (!XmlTagsSmallEnough(text))
        return tooLarge;
    QXmlStreamReader reader(text);
    while (!reader.atEnd())
        reader.readNext();
    if (!reader.hasError())
        return QString();
    QString error = reader.errorString();
    if (error.endsWith(QLatin1Char('.')))
        error.chop(1);
    return QStringLiteral("%1 at line %2, column %3")
        .arg(error)
        .arg(reader.lineNumber())
        .arg(reader.columnNumber());
}

// The packet a read kept, as well-formed UTF-8; empty without one.
QByteArray xmpPacketAsRead(const MetaData& metadata)
{
    const MetaDataSection::ptr& xmp = metadata.GetSection("XMP");
    if (!xmp || !xmp->HasValue("XMLPacket"))
        return {};
    const QVariant packet = xmp->GetValue("XMLPacket");
    return packet.userType() == QMetaType::QString ? Utf8Bytes(packet.toString())
                                                   : XmpPacketUtf8(packet.toByteArray());
}

// The size of that packet as the file held it (in UTF-16 or UTF-32, its
// units' bytes), for the line that tells it left out.
int xmpPacketSizeAsRead(const MetaData& metadata)
{
    const QVariant packet = metadata.GetSection("XMP")->GetValue("XMLPacket");
    return packet.userType() == QMetaType::QString ? int(Utf8Bytes(packet.toString()).size())
                                                   : int(packet.toByteArray().size());
}

// Why the packet a read kept goes out of no save: it does not read as XML,
// which every XMP reader refuses (exiftool: "XMP format error"); empty
// where it reads, or is too large for Qt's reader to tell in time (it is
// kept as read).
QString xmpPacketTrouble(const MetaData& metadata)
{
    const QByteArray packet = xmpPacketAsRead(metadata);
    if (packet.isEmpty())
        return QString();
    return xmlTrouble(QString::fromUtf8(packet), QString());
}

void xmpLosses(Losses& l, const MetaData& metadata)
{
    const MetaDataSection::ptr& xmp = metadata.GetSection("XMP");
    if (!xmp || !xmp->HasValue("XMLPacket"))
        return;
    QByteArray extended;
    QByteArray guid;
    const QByteArray standard = XmpStandardPacketBytes(metadata, &extended, &guid);
    const bool split = !extended.isEmpty() && l.writer && l.writer->xmpExtension;
    const QString trouble = l.writer && l.writer->xmpAsRead ? QString() : xmpPacketTrouble(metadata);
    const QByteArray bytes = !trouble.isEmpty() ? xmpPacketAsRead(metadata) : split ? standard : XmpPacketBytes(metadata);
    if (bytes.isEmpty())
        return;
    if (!l.writer || !l.writer->xmp) {
        l.lines << QStringLiteral("the XMP packet is not kept (%1)").arg(l.noneWhy("XMP"));
        return;
    }
    if (!trouble.isEmpty()) {
        l.lines << QStringLiteral("the XMP packet of %1 is not kept (it does not read as XML: %2)")
                       .arg(countOf(xmpPacketSizeAsRead(metadata), "byte", "bytes"), trouble);
        return;
    }
    if (l.writer->xmpLargest >= 0 && bytes.size() > l.writer->xmpLargest)
        l.lines << QStringLiteral("the XMP packet of %1 is not kept (the %2 writer writes one of at most %3)")
                       .arg(countOf(bytes.size(), "byte", "bytes"), l.writerName,
                            countOf(l.writer->xmpLargest, "byte", "bytes"));
}

void commentLosses(Losses& l, const MetaData& metadata)
{
    const QStringList comments = JpegComments(metadata);
    if (comments.isEmpty() || (l.writer && l.writer->comments))
        return;
    l.lines << QStringLiteral("%1 not kept (%2)")
                   .arg(comments.size() == 1 ? QStringLiteral("the JPEG comment is")
                                             : QStringLiteral("the %1 JPEG comments are").arg(comments.size()),
                        l.noneWhy("comments"));
}

// The editor's image resources a save may name, by the words of their
// kind; any other is named by its id alone.
struct ResourceName {
    uint16_t first, last;
    const char* words;
};

constexpr ResourceName kResourceNames[] = {
    {1001, 1001, "Macintosh print manager information"},
    {1002, 1002, "Macintosh page format"},
    {1005, 1005, "resolution"},
    {1006, 1006, "alpha channel names"},
    {1007, 1007, "display information"},
    {1008, 1008, "caption"},
    {1009, 1009, "border information"},
    {1010, 1010, "background colour"},
    {1011, 1011, "print flags"},
    {1012, 1012, "grey halftoning"},
    {1013, 1013, "colour halftoning"},
    {1014, 1014, "duotone halftoning"},
    {1015, 1015, "grey transfer functions"},
    {1016, 1016, "colour transfer functions"},
    {1017, 1017, "duotone transfer functions"},
    {1018, 1018, "duotone image information"},
    {1019, 1019, "effective black and white values"},
    {1021, 1021, "EPS options"},
    {1022, 1022, "quick mask information"},
    {1024, 1024, "target layer"},
    {1025, 1025, "work path"},
    {1026, 1026, "layer group information"},
    {1028, 1028, "IPTC records"},
    {1029, 1029, "raw format image mode"},
    {1030, 1030, "JPEG quality"},
    {1032, 1032, "guides"},
    {1034, 1034, "copyright flag"},
    {1035, 1035, "URL"},
    {1037, 1037, "global light's angle"},
    {1038, 1038, "colour samplers"},
    {1039, 1039, "ICC profile"},
    {1040, 1040, "watermark"},
    {1041, 1041, "ICC untagged flag"},
    {1042, 1042, "effects visible"},
    {1043, 1043, "spot halftone"},
    {1044, 1044, "document id seed"},
    {1045, 1045, "Unicode alpha channel names"},
    {1046, 1046, "indexed colour count"},
    {1047, 1047, "transparency index"},
    {1049, 1049, "global light's altitude"},
    {1050, 1050, "slices"},
    {1051, 1051, "workflow URL"},
    {1052, 1052, "jump to XPEP"},
    {1053, 1053, "alpha identifiers"},
    {1054, 1054, "URL list"},
    {1057, 1057, "version information"},
    {1058, 1059, "EXIF data"},
    {1060, 1060, "XMP packet"},
    {1061, 1061, "caption digest"},
    {1062, 1062, "print scale"},
    {1064, 1064, "pixel aspect ratio"},
    {1065, 1065, "layer comps"},
    {1066, 1066, "alternate duotone colours"},
    {1067, 1067, "alternate spot colours"},
    {1069, 1069, "layer selection"},
    {1070, 1070, "HDR toning information"},
    {1071, 1071, "print information"},
    {1072, 1072, "layer groups enabled"},
    {1073, 1073, "colour samplers"},
    {1074, 1074, "measurement scale"},
    {1075, 1075, "timeline information"},
    {1076, 1076, "sheet disclosure"},
    {1077, 1077, "display information"},
    {1078, 1078, "onion skins"},
    {1080, 1080, "count information"},
    {1082, 1082, "print information"},
    {1083, 1083, "print style"},
    {1084, 1084, "Macintosh print information"},
    {1085, 1085, "Windows print settings"},
    {1086, 1086, "auto-save file path"},
    {1087, 1087, "auto-save format"},
    {1088, 1088, "path selection state"},
    {2000, 2998, "path"},
    {2999, 2999, "clipping path name"},
    {3000, 3000, "origin path information"},
    {4000, 4999, "plug-in resource"},
    {7000, 7006, "ImageReady data"},
    {8000, 8000, "Lightroom workflow"},
    {10000, 10000, "print flags information"},
};

QString resourceName(uint16_t id)
{
    for (const ResourceName& r : kResourceNames)
        if (id >= r.first && id <= r.last)
            return QStringLiteral("%1 (%2)").arg(QLatin1String(r.words)).arg(id);
    return QString::number(id);
}

// The values of a section (not its subsections) into the container, but
// those that describe a file's picture.
void addValuesOf(const ContainerNode::ptr& container, const MetaDataSection::ptr& section)
{
    const ContainerNode::ptr all = ContainerNode::Create();
    SectionToNode(all, section);
    for (const DataNode::ptr& node : all->m_data)
        if (node && !DescribesFilePicture(node->m_name))
            container->AddData(node);
}

// A field's node of one value or of a list's values.
DataNode::ptr fieldNode(const QByteArray& name, const QVariant& value)
{
    auto node = std::make_shared<DataNode>(name);
    if (value.userType() == QMetaType::QVariantList)
        for (const QVariant& v : value.toList())
            node->m_values.push_back(v);
    else
        node->m_values.push_back(value);
    return node;
}

// A camera's capture settings the directory lacks, by their tags.
void addCaptureValues(const ContainerNode::ptr& directory, const MetaData& metadata, CaptureDirectory which)
{
    for (const QByteArray& tag : CaptureTags(which)) {
        if (!directory->Data(tag)->IsEmpty())
            continue;
        const QVariant value = CaptureFieldValue(metadata, tag.constData());
        if (!value.isValid())
            continue;
        directory->AddData(fieldNode(tag, value));
    }
}

// The image resources of a PSD read (or of a JPEG's Photoshop segments)
// that no save writes, in one line, whichever the writer; none where the
// read left none.
void resourceLosses(Losses& l, const MetaData& metadata)
{
    const MetaDataSection::ptr& hints = metadata.GetSection("/TMP/FileHints");
    if (!hints)
        return;
    QStringList names;
    const QString ids = hints->GetValue(kImageResourcesLeftOutHint).toString();
    for (const QString& id : ids.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        names << resourceName(uint16_t(id.toUInt()));
    if (!names.isEmpty())
        l.lines << FieldsNotKeptLine("image resource", names,
                                     QStringLiteral("the %1 writer writes no such resource").arg(l.writerName));
}

// The editor's layers a TIFF read passed over (kLayerDataLeftOutHint), in
// one line, whichever the writer: the picture is saved as the file showed it.
void layerDataLosses(Losses& l, const MetaData& metadata)
{
    const MetaDataSection::ptr& hints = metadata.GetSection("/TMP/FileHints");
    const qint64 bytes = hints ? hints->GetValue(kLayerDataLeftOutHint).toLongLong() : 0;
    if (bytes > 0)
        l.lines << FieldsNotKeptLine("TIFF field", {QStringLiteral("ImageSourceData")},
                                     QStringLiteral("the editor's layers of %1 kept there are not read: the "
                                                    "picture is saved as the file showed it")
                                         .arg(countOf(bytes, "byte", "bytes")));
}

// The fields of a first directory no save writes
// (kFirstDirectoryFieldsLeftOutHint), in one line, whichever the writer:
// a TIFF's as TIFF fields, an EXIF block's as EXIF fields.
void firstDirectoryFieldLosses(Losses& l, const MetaData& metadata)
{
    const MetaDataSection::ptr& hints = metadata.GetSection("/TMP/FileHints");
    const QStringList names =
        hints ? hints->GetValue(kFirstDirectoryFieldsLeftOutHint).toString().split(QLatin1Char('\n'),
                                                                                   Qt::SkipEmptyParts)
              : QStringList();
    if (names.isEmpty())
        return;
    const bool tiff = hints->GetValue("FileFormat").toString() == QLatin1String("TIFF");
    l.lines << FieldsNotKeptLine(tiff ? "TIFF field" : "EXIF field", names, l.tableWhy());
}

// The document's guides a save leaves out: every one where the writer
// writes none (a flat picture's), the angled ones where it writes the
// editor's guides resource, whose guides are horizontal or vertical.
void guideLosses(Losses& l, const MetaData& metadata)
{
    const MetaDataSection::ptr& section = metadata.GetSection("/PELOR");
    if (!section || !section->HasValue("Guidelines") || (l.writer && l.writer->keepsAngledGuides))
        return;
    const bool psd = l.writer && l.writer->psdResources;
    int64_t count = 0;
    for (const DataView::Guideline& guide : DataView::GuidelinesFromText(section->GetValue("Guidelines").toString()))
        if (!psd || DataView::guidelineOrientation(guide.angle) == DataView::GuidelineOrientation::Angled)
            ++count;
    if (count == 0)
        return;
    const QString noun = psd ? QStringLiteral("angled guide") : QStringLiteral("guide");
    const QString why = psd ? QStringLiteral("the %1 writer writes horizontal and vertical guides alone")
                            : QStringLiteral("the %1 writer writes no guides");
    l.lines << (count == 1 ? QStringLiteral("the %1 is not kept (%2)").arg(noun, why.arg(l.writerName))
                           : QStringLiteral("the %1 %2s are not kept (%3)").arg(count).arg(noun, why.arg(l.writerName)));
}

// The linked files of a PSD read, which the PSD and native saves leave out
// (their smart objects are saved as pixels), in one line.
void linkedFileLosses(Losses& l, const MetaData& metadata)
{
    const MetaDataSection::ptr& hints = metadata.GetSection("/TMP/FileHints");
    if (!hints || !l.writer || !l.writer->psdResources)
        return;
    const QStringList files =
        hints->GetValue(kLinkedFilesLeftOutHint).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!files.isEmpty())
        l.lines << FieldsNotKeptLine("linked file", files,
                                     QStringLiteral("the %1 writer writes no linked files; the smart objects are "
                                                    "saved as pixels")
                                         .arg(l.writerName));
}

// A summary text without the blanks around it; a Copyright's two lines
// (the photographer's, then the editor's) each so, the line that parts
// them kept where there is an editor's text, the first line empty or not.
QString summaryText(const char* tag, const QString& text)
{
    const int lineBreak = qstrcmp(tag, "Copyright") == 0 ? text.indexOf(QLatin1Char('\n')) : -1;
    if (lineBreak < 0)
        return text.trimmed();
    const QString editor = text.mid(lineBreak + 1).trimmed();
    const QString photographer = text.left(lineBreak).trimmed();
    return editor.isEmpty() ? photographer : photographer + QLatin1Char('\n') + editor;
}

} // namespace

void AddSummaryTexts(const ContainerNode::ptr& root)
{
    const ContainerNode::ptr ifd0 = root->ContainerByPath("TMP/IFD0");
    if (ifd0->IsEmpty())
        return;
    ContainerNode::ptr std;
    for (const SummaryText& t : kSummaryTexts) {
        const DataNode::ptr node = ifd0->Data(QByteArray(t.tag));
        const QString text = node->IsEmpty() ? QString() : summaryText(t.tag, FieldText(node->Value(0)));
        if (text.isEmpty())
            continue;
        if (!std)
            std = TagsFileStruct::childContainer(root, "STD");
        std->AddData(DataNode::Create(QByteArray(t.key), text));
    }
}

unsigned StoredOrientation(const MetaData& metadata)
{
    const MetaDataSection::ptr& std = metadata.GetSection("/STD");
    const unsigned v = std ? turningOrientation(std->GetValue(kStoredOrientationKey)) : 0;
    return v ? v : 1;
}

QVariant DirectoryOrientation(const ContainerNode::ptr& directory)
{
    if (!directory || directory->IsEmpty())
        return {};
    const DataNode::ptr node = directory->Data(QByteArray(kStoredOrientationKey));
    if (node->IsEmpty() || node->m_values.empty() || node->Attribute("NoValues").toBool())
        return {};
    return node->Value(0);
}

unsigned DirectoryTurningOrientation(const ContainerNode::ptr& directory)
{
    const QVariant value = DirectoryOrientation(directory);
    return value.isValid() ? turningOrientation(value) : 0;
}

void SetStoredOrientation(MetaData& metadata, unsigned orientation)
{
    if (turningOrientation(orientation))
        metadata.GetSectionRW("/STD")->SetValue(kStoredOrientationKey, orientation);
}

void AddStoredOrientation(const ContainerNode::ptr& root, const ContainerNode::ptr& directory, unsigned without)
{
    const bool entry = DirectoryOrientation(directory).isValid();
    if (const unsigned v = entry ? DirectoryTurningOrientation(directory) : turningOrientation(without))
        TagsFileStruct::childContainer(root, "STD")->AddData(DataNode::Create(kStoredOrientationKey, v));
}

QVariant SummaryFieldValue(const MetaData& metadata, const char* tag, const QVariant& summary)
{
    // A summary text is its field's without the blanks around it, which
    // exiftool reads as the text's own (a leading blank of every one, a
    // trailing one of the description); a field of blanks alone has no
    // summary text, and is written as read while the summary holds none.
    const MetaDataSection::ptr& read = metadata.GetSection("/TMP/IFD0");
    if (!read || std::none_of(std::begin(kSummaryTexts), std::end(kSummaryTexts),
                              [tag](const SummaryText& t) { return qstrcmp(t.tag, tag) == 0; }))
        return summary;
    const QVariant field = read->GetValue(tag);
    const QString text = nonEmpty(summary) ? FieldText(summary) : QString();
    return nonEmpty(field) && summaryText(tag, FieldText(field)) == text ? field : summary;
}

void AddSummaryTextEntries(const ContainerNode::ptr& directory, const MetaData& metadata)
{
    const MetaDataSection::ptr& std = metadata.GetSection("/STD");
    for (const SummaryText& t : kSummaryTexts) {
        QVariant value = std ? std->GetValue(t.key) : QVariant();
        if (!nonEmpty(value))
            value = CaptureFieldValue(metadata, t.tag);
        value = SummaryFieldValue(metadata, t.tag, value);
        if (nonEmpty(value))
            directory->AddData(DataNode::Create(QByteArray(t.tag), qstrcmp(t.tag, "Copyright") == 0
                                                                       ? CopyrightFieldBytes(value)
                                                                       : AsciiFieldBytes(value)));
    }
}

bool IsTemporaryTableField(const QByteArray& subsection, const QByteArray& name)
{
    if (subsection == "IFD0")
        return std::any_of(std::begin(kOtherFirstDirectoryFields), std::end(kOtherFirstDirectoryFields),
                           [&](const char* field) { return name == field; }) ||
               std::any_of(std::begin(kSummaryTexts), std::end(kSummaryTexts),
                           [&](const SummaryText& t) { return name == t.tag; });
    if (subsection == "TEXT") {
        bool index = false;
        name.toUInt(&index);
        return index;
    }
    return subsection == "LensInfo" && !CaptureTagOf("/TMP/LensInfo", name).isEmpty();
}

bool HoldsTextFields(const MetaData& metadata)
{
    if (const MetaDataSection::ptr& std = metadata.GetSection("/STD"))
        for (const SummaryText& t : kSummaryTexts)
            if (nonEmpty(std->GetValue(t.key)))
                return true;
    if (const MetaDataSection::ptr& ifd0 = metadata.GetSection("/TMP/IFD0"))
        for (const char* field : kOtherFirstDirectoryFields)
            if (nonEmpty(ifd0->GetValue(field)))
                return true;
    return !JpegComments(metadata).isEmpty();
}

namespace {

constexpr char kRdfNamespace[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// The "HasExtendedXMP" property of the note namespace, as an attribute of a
// description or as an element of its own, whatever its prefix.
const QRegularExpression& extensionProperty()
{
    static const QRegularExpression property(
        QStringLiteral("\\s[A-Za-z_][\\w.-]*:HasExtendedXMP\\s*=\\s*(\"([^\"]*)\"|'([^']*)')|"
                       "<([A-Za-z_][\\w.-]*):HasExtendedXMP\\s*>([^<]*)</\\4:HasExtendedXMP\\s*>"));
    return property;
}

// Whether the text reads as XML to its end.
bool wellFormedXml(const QString& text)
{
    return xmlTrouble(text, QStringLiteral("too large")).isEmpty();
}

// The packet without its "HasExtendedXMP" property (in the forms
// extensionProperty finds).
QByteArray withoutExtensionProperty(const QByteArray& packet)
{
    return QString::fromUtf8(packet).remove(extensionProperty()).toUtf8();
}


// The elements below the extension's "rdf:RDF", each with the namespace
// declarations of the elements around it that it does not make itself.
QString extensionDescriptions(const QString& text, bool* ok)
{
    if (!XmlTagsSmallEnough(text)) {
        *ok = false;
        return {};
    }
    QXmlStreamReader reader(text);
    std::map<QString, QString> around; // prefix -> namespace, of the elements around
    int depth = 0;
    int rdfDepth = -1;
    qint64 start = 0;
    QString taken;
    QXmlStreamNamespaceDeclarations own;
    bool done = false;
    while (!reader.atEnd() && !done) {
        reader.readNext();
        // The reader's offset stands after the token, or one character past
        // it where it looked ahead: the tags are found from there.
        const int after = int(reader.characterOffset());
        if (reader.isStartElement()) {
            ++depth;
            if (rdfDepth < 0) {
                for (const QXmlStreamNamespaceDeclaration& d : reader.namespaceDeclarations())
                    around[d.prefix().toString()] = d.namespaceUri().toString();
                if (reader.namespaceUri() == QLatin1String(kRdfNamespace) && reader.name() == QLatin1String("RDF"))
                    rdfDepth = depth;
            } else if (depth == rdfDepth + 1) {
                start = text.lastIndexOf(QStringLiteral("<") + reader.qualifiedName().toString(), std::max(0, after - 3));
                own = reader.namespaceDeclarations();
            }
        } else if (reader.isEndElement()) {
            if (rdfDepth >= 0 && depth == rdfDepth + 1) {
                const int end = int(text.lastIndexOf(QLatin1Char('>'), after - 1)) + 1;
                QString element = start >= 0 && end > start ? text.mid(int(start), end - int(start)) : QString();
                const int nameEnd = 1 + reader.qualifiedName().size();
                QString declarations;
                for (const auto& [prefix, uri] : around) {
                    bool made = false;
                    for (const QXmlStreamNamespaceDeclaration& d : own)
                        made = made || d.prefix() == prefix;
                    if (!made)
                        declarations += (prefix.isEmpty() ? QStringLiteral(" xmlns=\"")
                                                          : QStringLiteral(" xmlns:%1=\"").arg(prefix)) +
                                        uri.toHtmlEscaped() + QLatin1Char('"');
                }
                if (!element.startsWith(QStringLiteral("<") + reader.qualifiedName().toString()))
                    break;
                element.insert(nameEnd, declarations);
                taken += element;
            }
            done = depth == rdfDepth;
            --depth;
        }
    }
    *ok = done && !reader.hasError();
    return taken;
}

// Where the end tag of the outermost rdf:RDF element starts; -1 when the
// text holds none or breaks off before it.
int rdfEndTag(const QString& text)
{
    if (!XmlTagsSmallEnough(text))
        return -1;
    QXmlStreamReader reader(text);
    int depth = 0;
    int rdfDepth = -1;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (rdfDepth < 0 && reader.namespaceUri() == QLatin1String(kRdfNamespace) &&
                reader.name() == QLatin1String("RDF"))
                rdfDepth = depth;
        } else if (reader.isEndElement()) {
            if (depth == rdfDepth) {
                // The reader's offset stands after the tag or one character
                // past it; no "<" or ">" lies inside an end tag.
                const int close = int(text.lastIndexOf(QLatin1Char('>'), int(reader.characterOffset()) - 1));
                return close < 0 ? -1 : int(text.lastIndexOf(QLatin1Char('<'), close));
            }
            --depth;
        }
    }
    return -1;
}

// Whether a property of an XMP packet restates a field every writer writes
// its own of: the fields of the file's own picture of the TIFF and EXIF
// namespaces (DescribesFilePicture), the profile and mode the file was
// saved in, the resolution (the writer writes the document's in its own
// fields), the software, the time of the last change and the EXIF and
// Flashpix versions (the writer's own, "xmp:ModifyDate" among them). A
// packet kept with the source's would contradict the saved file: one read
// with a 32-bit linear picture and saved in sRGB would name the linear
// profile still, one read at 300 per inch and saved at 150 would say 300.
bool xmpRestatesWritersOwn(const QStringRef& uri, const QStringRef& name)
{
    if (uri == QLatin1String("http://ns.adobe.com/tiff/1.0/"))
        return DescribesFilePicture(name.toLatin1()) || name == QLatin1String("XResolution") ||
               name == QLatin1String("YResolution") || name == QLatin1String("ResolutionUnit") ||
               name == QLatin1String("Software") || name == QLatin1String("DateTime");
    if (uri == QLatin1String("http://ns.adobe.com/exif/1.0/"))
        return DescribesFilePicture(name.toLatin1()) || name == QLatin1String("ExifVersion") ||
               name == QLatin1String("FlashpixVersion");
    if (uri == QLatin1String("http://ns.adobe.com/xap/1.0/"))
        return name == QLatin1String("ModifyDate");
    return uri == QLatin1String("http://ns.adobe.com/photoshop/1.0/") &&
           (name == QLatin1String("ICCProfile") || name == QLatin1String("ColorMode"));
}

// The packet without the properties of its descriptions that restate a
// field the writer writes its own of (xmpRestatesWritersOwn), as attributes
// or as elements;
// all its other bytes as they were. One that does not read as XML comes
// back as it is.
QByteArray withoutWritersOwnProperties(const QByteArray& packet)
{
    if (!packet.contains("tiff/1.0/") && !packet.contains("exif/1.0/") && !packet.contains("photoshop/1.0/") &&
        !packet.contains("xap/1.0/"))
        return packet;
    const QString text = QString::fromUtf8(packet);
    if (!XmlTagsSmallEnough(text))
        return packet;
    QXmlStreamReader reader(text);
    std::vector<std::pair<int, int>> cuts; // [from, to) of the text, in order
    std::vector<bool> descriptions;        // of the open elements
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            if (!descriptions.empty())
                descriptions.pop_back();
            continue;
        }
        if (!reader.isStartElement())
            continue;
        // The reader's offset stands after the token, or one character past
        // it where it looked ahead: the tags are found from there.
        const int after = int(reader.characterOffset());
        const QString tag = QStringLiteral("<") + reader.qualifiedName().toString();
        const int start = int(text.lastIndexOf(tag, std::max(0, after - 1)));
        const int tagEnd = int(text.lastIndexOf(QLatin1Char('>'), std::max(0, after - 1))) + 1;
        if (start < 0 || tagEnd <= start)
            return packet;
        if (!descriptions.empty() && descriptions.back() &&
            xmpRestatesWritersOwn(reader.namespaceUri(), reader.name())) {
            reader.skipCurrentElement();
            const int endAfter = int(reader.characterOffset());
            const int end = int(text.lastIndexOf(QLatin1Char('>'), std::max(0, endAfter - 1))) + 1;
            if (reader.hasError() || end < tagEnd)
                return packet;
            int from = start;
            while (from > 0 && text.at(from - 1).isSpace())
                --from;
            cuts.emplace_back(std::max(from, cuts.empty() ? 0 : cuts.back().second), end);
            continue;
        }
        const bool description =
            reader.namespaceUri() == QLatin1String(kRdfNamespace) && reader.name() == QLatin1String("Description");
        descriptions.push_back(description);
        if (!description)
            continue;
        for (const QXmlStreamAttribute& a : reader.attributes()) {
            if (!xmpRestatesWritersOwn(a.namespaceUri(), a.name()))
                continue;
            const QRegularExpression attribute(QStringLiteral("\\s+") +
                                               QRegularExpression::escape(a.qualifiedName().toString()) +
                                               QStringLiteral("\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
            const QRegularExpressionMatch m = attribute.match(text.mid(start, tagEnd - start));
            if (!m.hasMatch())
                return packet;
            cuts.emplace_back(start + int(m.capturedStart()), start + int(m.capturedEnd()));
        }
    }
    if (reader.hasError() || cuts.empty())
        return packet;
    std::sort(cuts.begin(), cuts.end());
    QString kept = text;
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it)
        kept.remove(it->first, it->second - it->first);
    return kept.toUtf8();
}

// The standard packet with its "HasExtendedXMP" property naming `renamed`
// where it named `named` (as an attribute or an element, in the forms
// extensionProperty finds; a comment naming another GUID stays as it is).
QByteArray renamedExtension(const QByteArray& standard, const QByteArray& named, const QByteArray& renamed)
{
    QString text = QString::fromUtf8(standard);
    std::vector<std::pair<int, int>> values; // [from, to) of the GUID texts
    QRegularExpressionMatchIterator it = extensionProperty().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        for (const int group : {2, 3, 5}) {
            if (m.capturedStart(group) < 0 || m.captured(group).trimmed() != QLatin1String(named))
                continue;
            const int at = int(text.indexOf(QLatin1String(named), m.capturedStart(group)));
            values.emplace_back(at, at + int(named.size()));
        }
    }
    for (auto v = values.rbegin(); v != values.rend(); ++v)
        text.replace(v->first, v->second - v->first, QString::fromLatin1(renamed));
    return text.toUtf8();
}

} // namespace

QByteArray XmpPacketUtf8(const QByteArray& packet)
{
    QByteArray utf8;
    return XmlUnitsAsUtf8(packet, utf8) ? utf8 : WellFormedUtf8(packet);
}

bool XmlTagsSmallEnough(const QString& text)
{
    return xmlReaderBoundCause(text.toUtf8()).isEmpty();
}

unsigned XmpOrientation(const QByteArray& packet)
{
    static const QRegularExpression property(QStringLiteral("tiff:Orientation\\s*(=\\s*[\"']|>)\\s*([1-8])\\s*[\"'<]"));
    const QRegularExpressionMatch m = property.match(QString::fromUtf8(XmpPacketUtf8(packet)));
    return m.hasMatch() ? m.captured(2).toUInt() : 0;
}

unsigned TreeXmpOrientation(const ContainerNode::ptr& root)
{
    const ContainerNode::ptr xmp = root ? root->Container("XMP") : nullptr;
    const DataNode::ptr packet = xmp ? xmp->Data("XMLPacket") : nullptr;
    return packet && !packet->IsEmpty() ? XmpOrientation(packet->ByteArrayValue(0)) : 0;
}

QByteArray XmpExtensionGuid(const QByteArray& packet)
{
    if (!packet.contains("HasExtendedXMP"))
        return {};
    const QString text = QString::fromUtf8(packet);
    // The property as XML reads it: an attribute or an element of that name,
    // not a text of its shape in a comment. A packet that breaks off before
    // one is searched as text, as before.
    QString guid;
    bool found = false;
    QXmlStreamReader reader(XmlTagsSmallEnough(text) ? text : QString());
    while (!found && !reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("HasExtendedXMP")) {
            guid = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            found = !reader.hasError();
            break;
        }
        for (const QXmlStreamAttribute& a : reader.attributes())
            if (a.name() == QLatin1String("HasExtendedXMP") && !a.prefix().isEmpty()) {
                guid = a.value().toString();
                found = true;
                break;
            }
    }
    if (!found && !reader.hasError())
        return {};
    if (!found) {
        const QRegularExpressionMatch match = extensionProperty().match(text);
        if (!match.hasMatch())
            return {};
        guid = match.captured(2) + match.captured(3) + match.captured(5);
    }
    guid = guid.trimmed();
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return hex.match(guid).hasMatch() ? guid.toLatin1() : QByteArray();
}

QByteArray MergedXmpPacket(const QByteArray& standard, const QByteArray& extended)
{
    bool ok = false;
    const QString descriptions = extensionDescriptions(QString::fromUtf8(extended), &ok);
    if (!ok)
        return {};
    QString merged = QString::fromUtf8(withoutExtensionProperty(standard));
    // The end tag of the packet's rdf:RDF element as XML reads it, not a
    // text of its shape in a comment, a CDATA section or a value.
    const int at = rdfEndTag(merged);
    if (at < 0)
        return {};
    merged.insert(at, descriptions);
    return wellFormedXml(merged) ? merged.toUtf8() : QByteArray();
}

QByteArray XmpStandardPacketBytes(const MetaData& metadata, QByteArray* extended, QByteArray* guid)
{
    extended->clear();
    guid->clear();
    const MetaDataSection::ptr& xmp = metadata.GetSection("XMP");
    if (!xmp || !xmp->HasValue("XMLPacket") || !xmpPacketTrouble(metadata).isEmpty())
        return {};
    const QByteArray standard = withoutWritersOwnProperties(xmpPacketAsRead(metadata));
    const QByteArray extension =
        xmp->HasValue("ExtendedXMP") ? WellFormedUtf8(xmp->GetValue("ExtendedXMP").toByteArray()) : QByteArray();
    const QByteArray named = XmpExtensionGuid(standard);
    if (named.isEmpty())
        return standard;
    // An extension the read left out (damaged or not in the file, which it
    // told) goes out with none: a packet still naming it sends readers
    // after one no file holds.
    if (extension.isEmpty() || MergedXmpPacket(standard, extension).isEmpty())
        return withoutExtensionProperty(standard);
    // The extension restates no written field either. Its GUID is the MD5
    // digest of its bytes: one that loses a property is named again, in
    // the standard packet too; one that loses none keeps the GUID read.
    const QByteArray kept = withoutWritersOwnProperties(extension);
    *extended = kept;
    if (kept == extension) {
        *guid = named;
        return standard;
    }
    *guid = QCryptographicHash::hash(kept, QCryptographicHash::Md5).toHex().toUpper();
    return renamedExtension(standard, named, *guid);
}

QByteArray XmpPacketBytes(const MetaData& metadata)
{
    QByteArray extended;
    QByteArray guid;
    const QByteArray standard = XmpStandardPacketBytes(metadata, &extended, &guid);
    // The extension's descriptions, without the properties the writer
    // writes its own of, merged in.
    return extended.isEmpty() ? standard : MergedXmpPacket(standard, extended);
}

QStringList JpegComments(const MetaData& metadata)
{
    QStringList comments;
    const MetaDataSection::ptr& text = metadata.GetSection("/TMP/TEXT");
    if (!text)
        return comments;
    // Named by their index, in the order read.
    for (int k = 0; text->HasValue(QByteArray::number(k).constData()); ++k)
        comments << FieldText(text->GetValue(QByteArray::number(k).constData()));
    return comments;
}

QStringList MetadataLeftOut(const char* extension, const MetaData::ptr& metadata, bool chosen)
{
    const WriterFields* writer = writerOf(extension);
    if (!metadata)
        return {};
    static constexpr const char* kPdfInformation[] = {"Author"};
    Losses l{writer, WriterName(extension), {}, {}};
    if (QByteArray(extension).toLower() == "pdf")
        l.ownSummary = kPdfInformation;
    resourceLosses(l, *metadata);
    layerDataLosses(l, *metadata);
    firstDirectoryFieldLosses(l, *metadata);
    linkedFileLosses(l, *metadata);
    guideLosses(l, *metadata);
    // The orientation of pixels kept as stored is no mere field: without
    // it every program shows them unturned. A writer that carries it in its
    // EXIF alone (WebP, PSD) tells it where the user turned that off.
    if (writer && !chosen && !writer->orientationWithoutExif && StoredOrientation(*metadata) != 1)
        l.lines << FieldsNotKeptLine("EXIF field", {QStringLiteral("Orientation")},
                                     QStringLiteral("the %1 save's EXIF is turned off: the picture goes out as "
                                                    "stored, not turned as it shows")
                                         .arg(l.writerName));
    if (writer && !chosen)
        return l.lines;
    exifLosses(l, *metadata);
    makerNoteLosses(l, *metadata);
    gpsLosses(l, *metadata);
    iptcLosses(l, *metadata);
    xmpLosses(l, *metadata);
    commentLosses(l, *metadata);
    return l.lines;
}

QStringList FirstDirectoryFieldsLeftOut(const ContainerNode& ifd0)
{
    // Those the saves write from elsewhere or name by a hint of their own.
    static constexpr const char* kCarried[] = {
        "XResolution", "YResolution", "ResolutionUnit", "Software", "DateTime", "ImageResources", "ImageSourceData",
        "JPEGInterchangeFormatArray",
    };
    QStringList names;
    for (const DataNode::ptr& node : ifd0.m_data) {
        if (!node || node->m_values.empty() || node->Attribute("NoValues").toBool())
            continue;
        const QByteArray& name = node->m_name;
        const auto is = [&](const char* field) { return name == field; };
        if (DescribesFilePicture(name) || std::any_of(std::begin(kCarried), std::end(kCarried), is) ||
            std::any_of(std::begin(kSummaryTexts), std::end(kSummaryTexts),
                        [&](const SummaryText& t) { return name == t.tag; }) ||
            std::any_of(std::begin(kOtherFirstDirectoryFields), std::end(kOtherFirstDirectoryFields), is))
            continue;
        const QString shown = QString::fromLatin1(name);
        if (!names.contains(shown))
            names << shown;
    }
    return names;
}

void AddFirstDirectoryFieldsLeftOut(const ContainerNode::ptr& root)
{
    const ContainerNode::ptr ifd0 = root->ContainerByPath("TMP/IFD0");
    if (!ifd0)
        return;
    const QStringList fields = FirstDirectoryFieldsLeftOut(*ifd0);
    if (fields.isEmpty())
        return;
    TagsFileStruct::childContainer(TagsFileStruct::childContainer(root, "TMP"), "FileHints")
        ->AddData(DataNode::Create(kFirstDirectoryFieldsLeftOutHint, fields.join(QLatin1Char('\n'))));
}

bool DescribesFilePicture(const QByteArray& name)
{
    for (const char* field : kPictureFields)
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void AddFirstDirectoryTextEntries(const ContainerNode::ptr& directory, const MetaData& metadata)
{
    const MetaDataSection::ptr& ifd0 = metadata.GetSection("/TMP/IFD0");
    if (!ifd0)
        return;
    for (const char* field : kOtherFirstDirectoryFields) {
        const QVariant value = ifd0->GetValue(field);
        const TagDefinition* row = FindTagDefinition(TiffTagDefinitions(), QByteArray(field));
        if (!row || !nonEmpty(value))
            continue;
        // The texts by the EXIF text rule; the Windows texts' UCS-2 bytes
        // and the ratings as read.
        directory->AddData(DataNode::Create(QByteArray(field), row->types == typeBit(2) ? QVariant(AsciiFieldBytes(value))
                                                                                         : value));
    }
}

ContainerNode::ptr ExifDirectoryNode(const MetaData& metadata)
{
    ContainerNode::ptr exif = ContainerNode::Create("EXIF");
    const MetaDataSection::ptr& section = metadata.GetSection("/EXIF");
    if (!section)
        return exif;
    addValuesOf(exif, section);
    // The flash and sensitivity of an EXIF block read, as their fields.
    for (const NodeField& f : kNodeFields)
        if (const QVariant value = ExifNodeFieldValue(*section, f.tag); value.isValid() && exif->Data(f.field)->IsEmpty())
            exif->AddData(fieldNode(f.field, value));
    addCaptureValues(exif, metadata, CaptureDirectory::Exif);
    if (const MetaDataSection::ptr& interop = section->GetSubsection("Interoperability")) {
        ContainerNode::ptr node = ContainerNode::Create("Interoperability");
        addValuesOf(node, interop);
        exif->AddContainer(node);
    }
    return exif;
}

void AddFlashpixVersion(const ContainerNode::ptr& exif)
{
    auto node = std::make_shared<DataNode>(QByteArray("FlashpixVersion"));
    node->m_values.push_back(QByteArray("0100"));
    exif->AddData(node);
}

ContainerNode::ptr GpsDirectoryNode(const MetaData& metadata)
{
    ContainerNode::ptr gps = ContainerNode::Create("GPS");
    if (const MetaDataSection::ptr& exif = metadata.GetSection("/EXIF"))
        if (const MetaDataSection::ptr& below = exif->GetSubsection("GPS"))
            addValuesOf(gps, below);
    if (const MetaDataSection::ptr& section = metadata.GetSection("GPS"))
        addValuesOf(gps, section);
    addCaptureValues(gps, metadata, CaptureDirectory::Gps);
    return gps;
}

QString FieldsNotKeptLine(const char* kind, const QStringList& names, const QString& why)
{
    return QStringLiteral("the %1%2 %3 %4 not kept (%5)")
        .arg(QLatin1String(kind), QLatin1String(names.size() == 1 ? "" : "s"), nameList(names),
             QLatin1String(names.size() == 1 ? "is" : "are"), why);
}

} // namespace Pelor::Document::FileFormat
