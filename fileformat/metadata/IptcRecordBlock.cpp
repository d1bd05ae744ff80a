// IPTC record block writing: name table and dataset encoding.

#include "fileformat/metadata/IptcRecordBlock.h"
#include "fileformat/core/StoredText.h"

#include <QDate>
#include <QHash>
#include <QTime>

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace IptcRecordBlockDetail {

// Turns the document's "IPTC" section into an IPTC-IIM byte block that the dataset reader can read
// back. A value's name is looked up in a static table, or parsed when it carries its number, and
// gives the record and dataset that head the encoded bytes. The section is walked twice: first to
// settle one text encoding for the whole block, then to write. Names that resolve to no dataset
// are passed over in both walks.
struct DatasetName {
    const char* name;
    int record;
    int dataset;
};

// CodeCharacterSet (1:90) has no row: MakeIptcBlock writes that mark itself, and a row here would
// write the section's own copy as well.
constexpr DatasetName kDatasets[] = {
    {"ModelVersion", 1, 0},
    {"Destination", 1, 5},
    {"FileFormat", 1, 20},
    {"FileFormatVersion", 1, 22},
    {"ServiceIdentifier", 1, 30},
    {"EnvelopeNumber", 1, 40},
    {"ProductID", 1, 50},
    {"EnvelopePriority", 1, 60},
    {"DateSent", 1, 70},
    {"TimeSent", 1, 80},
    {"UNO", 1, 100},
    {"ARMIdentifier", 1, 120},
    {"ARMVersion", 1, 122},
    {"RecordVersion", 2, 0},
    {"ObjectTypeReference", 2, 3},
    {"ObjectAttributeReference", 2, 4},
    {"ObjectName", 2, 5},
    {"EditStatus", 2, 7},
    {"EditorialUpdate", 2, 8},
    {"Urgency", 2, 10},
    {"SubjectReference", 2, 12},
    {"Category", 2, 15},
    {"SupplementalCategory", 2, 20},
    {"FixtureIdentifier", 2, 22},
    {"Keywords", 2, 25},
    {"ContentLocationCode", 2, 26},
    {"ContentLocationName", 2, 27},
    {"ReleaseDate", 2, 30},
    {"ReleaseTime", 2, 35},
    {"ExpirationDate", 2, 37},
    {"ExpirationTime", 2, 38},
    {"SpecialInstructions", 2, 40},
    {"ActionAdvised", 2, 42},
    {"DateCreated", 2, 55},
    {"TimeCreated", 2, 60},
    {"DigitalCreationDate", 2, 62},
    {"DigitalCreationTime", 2, 63},
    {"OriginatingProgram", 2, 65},
    {"ProgramVersion", 2, 70},
    {"ObjectCycle", 2, 75},
    {"Creator", 2, 80},
    {"Creator's jobtitle", 2, 85},
    {"City", 2, 90},
    {"SubLocation", 2, 92},
    {"ProvinceState", 2, 95},
    {"Country code", 2, 100},
    {"Country", 2, 101},
    {"OriginalTransmissionReference", 2, 103},
    {"Headline", 2, 105},
    {"Credit", 2, 110},
    {"Source", 2, 115},
    {"CopyrightNotice", 2, 116},
    {"Contact", 2, 118},
    {"Caption", 2, 120},
    {"Writer", 2, 122},
    {"RasterizedCaption", 2, 125},
    {"ImageType", 2, 130},
    {"ImageOrientation", 2, 131},
    {"LanguageIdentifier", 2, 135},
    {"AudioType", 2, 150},
    {"AudioSamplingRate", 2, 151},
    {"AudioSamplingResolution", 2, 152},
    {"AudioDuration", 2, 153},
    {"AudioOutcue", 2, 154},
    {"ObjDataPreviewFileFormat", 2, 200},
    {"ObjDataPreviewFileFormatVer", 2, 201},
    {"ObjDataPreviewData", 2, 202},};

// The header states this count for IptcDatasetByName, so adding or removing a row means changing
// both.
static_assert(std::size(kDatasets) == 67);

void appendDataset(QByteArray& out, int record, int dataset, const QByteArray& data)
{
    out.append(char(0x1C)).append(char(record)).append(char(dataset));
    const qsizetype size = data.size();
    // A plain length has 15 bits, as the reader takes the top bit for the extended form: 300 bytes
    // give 01 2C, while 40000 give 80 04 and then 00 00 9C 40.
    if (size < 0x8000) {
        out.append(char(size >> 8)).append(char(size & 0xFF));
    } else {
        // Extended form: the length word gives the size of the length field.
        out.append(char(0x80)).append(char(0x04));
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((uint32_t(size) >> shift) & 0xFF));
    }
    out.append(data);
}

} // namespace IptcRecordBlockDetail

using namespace IptcRecordBlockDetail;

// Tries the table first, then the numbered form. On false, record and dataset keep what the caller
// put in them.
bool IptcDatasetByName(const QByteArray& name, int& record, int& dataset)
{
    // Built on the first call and then shared; the pointers stay valid because the table has
    // static storage.
    static const QHash<QByteArray, const DatasetName*> byName = [] {
        QHash<QByteArray, const DatasetName*> map;
        for (const DatasetName& row : kDatasets)
            map.insert(QByteArray(row.name), &row);
        return map;
    }();
    const DatasetName* row = byName.value(name, nullptr);
    if (row) {
        record = row->record;
        dataset = row->dataset;
        return true;
    }
    // A dataset of the two records the reader names by its number.
    static const QByteArray kUnknown("Unknown (");
    if (!name.startsWith(kUnknown) || !name.endsWith(')'))
        return false;
    bool ok = false;
    // The number packs both parts as (record << 16) + dataset: "Unknown (131073)" is 0x20001, so
    // record 2, dataset 1. Empty brackets leave ok false.
    const uint32_t id = name.mid(kUnknown.size(), name.size() - kUnknown.size() - 1).toUInt(&ok);
    // The low word must fit the single byte a dataset number has in the block; 131328 (0x20100)
    // would otherwise be cut to 2:0 and pass for RecordVersion.
    if (!ok || (id >> 16 != 1 && id >> 16 != 2) || (id & 0xFFFF) > 0xFF)
        return false;
    record = int(id >> 16);
    dataset = int(id & 0xFF);
    return true;
}

QByteArray MakeIptcBlock(const Pelor::SharedPtr<MetaData>& metadata)
{
    QByteArray out;
    if (!metadata)
        return out;
    const MetaDataSection::ptr& section = metadata->GetSection("IPTC");
    if (!section || section->Values().empty())
        return out;
    // Text without the UTF-8 mark is Windows-1252; a block holding a text
    // that encoding has no bytes for is written in UTF-8, with the mark.
    // A block may repeat its mark (the editor writes it over and again, and
    // the reader keeps each as read): one names UTF-8 for the block.
    const QVariant mark = section->GetValue("CodeCharacterSet");
    const QVariantList marks = mark.userType() == QMetaType::QVariantList ? mark.toList() : QVariantList{mark};
    bool utf8 = std::any_of(marks.begin(), marks.end(), [](const QVariant& v) {
        return v.toByteArray() == QByteArray("\x1b%G");
    });
    for (const MetaDataSection::Entry& entry : section->Values()) {
        int record = 0;
        int dataset = 0;
        // Once one text has called for UTF-8 the rest need no test, and a value that is not
        // written cannot force the encoding.
        if (utf8 || !IptcDatasetByName(entry.name, record, dataset))
            continue;
        const QVariantList values =
            entry.value.userType() == QMetaType::QVariantList ? entry.value.toList() : QVariantList{entry.value};
        for (const QVariant& v : values)
            if (v.userType() == QMetaType::QString && !Windows1252Holds(v.toString()))
                utf8 = true;
    }
    // Has to come first: on meeting the mark the reader decodes again only the record 1 texts
    // before it, so record 2 texts written ahead of it would stay read as Windows-1252.
    if (utf8)
        appendDataset(out, 1, 90, QByteArray("\x1b%G"));
    // A dataset's data by its value: a number's two bytes, a date's or a
    // time's text, bytes as they are (binary data, and a number that was
    // not two bytes long), else text.
    auto data = [utf8](const QVariant& v) {
        switch (v.userType()) {
        // Only the low 16 bits are kept, high byte first: 300 becomes 01 2C, and 65537 becomes 00
        // 01.
        case QMetaType::Int: {
            const uint32_t n = uint32_t(v.toInt());
            return QByteArray(1, char((n >> 8) & 0xFF)) + QByteArray(1, char(n & 0xFF));
        }
        case QMetaType::QDate:
        case QMetaType::QTime: return StoredDateText(v).toLatin1();
        case QMetaType::QByteArray: return v.toByteArray();
        default: return utf8 ? Utf8Bytes(v.toString()) : Windows1252Bytes(v.toString());
        }
    };

    for (const MetaDataSection::Entry& entry : section->Values()) {
        int record = 0;
        int dataset = 0;
        if (!IptcDatasetByName(entry.name, record, dataset))
            continue;
        const QVariant& value = entry.value;
        // Elements repeat the dataset number, and the reader gathers equal numbers into one node
        // again: Keywords "a" and "b" give 1C 02 19 00 01 61 and 1C 02 19 00 01 62. An empty list
        // writes nothing.
        if (value.userType() == QMetaType::QVariantList) {
            for (const QVariant& element : value.toList())
                appendDataset(out, record, dataset, data(element));
        } else {
            // An empty text still gets its five header bytes, with length 0.
            appendDataset(out, record, dataset, data(value));
        }
    }
    return out;
}

} // namespace Pelor::Document::FileFormat
