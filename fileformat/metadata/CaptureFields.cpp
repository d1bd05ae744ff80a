// The camera RAW reader's capture fields and the EXIF and GPS tags they
// are written as.

#include "fileformat/metadata/CaptureFields.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <cstring>

namespace Pelor::Document::FileFormat {

namespace {

// How a field's value becomes its tag's.
enum class Kind {
    Text,     // a text, blanks around it trimmed
    Whole,    // a whole number (ISO, a 35 mm focal length)
    Decimal,  // a decimal number: the float's seven significant digits
    Seconds,  // an exposure time: 1/N where it is one, else as Decimal
    Apex,     // an F-number as the APEX value 2 log2 F
    Time,     // seconds since 1970 of the local time, as LibRaw made them
    Triple,   // a subsection's "Deg", "min" and "sec"
    Letter,   // a reference letter held as its character code
    Altitude, // the altitude's reference: 0 above, 1 below sea level
    Version,  // the GPS version of these tags, 2.2.0.0, where GPS was parsed
    Decoder,  // the decoder's own account of the file (its picture, its
              // normalised names, its flags): written as no capture field,
              // and no loss, as a file's own picture fields are not
};

struct CaptureRow {
    const char* tag; // empty for a Decoder row
    CaptureDirectory directory;
    const char* section;
    const char* key; // a value, or for a Triple the subsection of "/GPS"
    Kind kind;
};

constexpr CaptureRow kCaptureRows[] = {
    {"ImageDescription", CaptureDirectory::Image, "/EXIF", "desc", Kind::Text},
    {"ExposureTime", CaptureDirectory::Exif, "/EXIF", "shutter", Kind::Seconds},
    {"FNumber", CaptureDirectory::Exif, "/EXIF", "aperture", Kind::Decimal},
    {"ISOSpeedRatings", CaptureDirectory::Exif, "/EXIF", "iso_speed", Kind::Whole},
    {"DateTimeOriginal", CaptureDirectory::Exif, "/EXIF", "timestamp", Kind::Time},
    {"FocalLength", CaptureDirectory::Exif, "/EXIF", "focal_len", Kind::Decimal},
    {"MaxApertureValue", CaptureDirectory::Exif, "/TMP/LensInfo", "EXIF_MaxAp", Kind::Apex},
    {"FocalLengthIn35mmFilm", CaptureDirectory::Exif, "/TMP/LensInfo", "FocalLengthIn35mmFormat", Kind::Whole},
    {"LensMake", CaptureDirectory::Exif, "/TMP/LensInfo", "LensMake", Kind::Text},
    {"LensModel", CaptureDirectory::Exif, "/TMP/LensInfo", "Lens", Kind::Text},
    {"LensSerialNumber", CaptureDirectory::Exif, "/TMP/LensInfo", "LensSerial", Kind::Text},
    {"GPSVersionID", CaptureDirectory::Gps, "/GPS", "gpsparsed", Kind::Version},
    {"GPSLatitudeRef", CaptureDirectory::Gps, "/GPS", "latref", Kind::Letter},
    {"GPSLatitude", CaptureDirectory::Gps, "/GPS", "Latitude", Kind::Triple},
    {"GPSLongitudeRef", CaptureDirectory::Gps, "/GPS", "longref", Kind::Letter},
    {"GPSLongitude", CaptureDirectory::Gps, "/GPS", "Longitude", Kind::Triple},
    {"GPSAltitudeRef", CaptureDirectory::Gps, "/GPS", "altref", Kind::Altitude},
    {"GPSAltitude", CaptureDirectory::Gps, "/GPS", "altitude", Kind::Decimal},
    {"GPSTimeStamp", CaptureDirectory::Gps, "/GPS", "gpstimestamp ", Kind::Triple},
    {"GPSStatus", CaptureDirectory::Gps, "/GPS", "gpsstatus", Kind::Letter},
    {"", CaptureDirectory::Exif, "/EXIF", "ExifColorSpace", Kind::Decoder},
    {"", CaptureDirectory::Exif, "/EXIF", "width", Kind::Decoder},
    {"", CaptureDirectory::Exif, "/EXIF", "height", Kind::Decoder},
    {"", CaptureDirectory::Exif, "/EXIF", "flip", Kind::Decoder},
    {"", CaptureDirectory::Exif, "/EXIF", "pixel_aspect", Kind::Decoder},
    {"", CaptureDirectory::Exif, "/EXIF", "colors", Kind::Decoder},
    {"", CaptureDirectory::Exif, "/EXIF", "maker_index", Kind::Decoder},
    {"", CaptureDirectory::Exif, "/EXIF", "normalized_make", Kind::Decoder},
    {"", CaptureDirectory::Exif, "/EXIF", "normalized_model", Kind::Decoder},
    {"", CaptureDirectory::Exif, "/EXIF", "dng_version", Kind::Decoder},
};

// The "/STD" copies of the RAW reader and the fields they copy.
struct CaptureCopy {
    const char* stdKey;
    const char* key; // of "/EXIF"
};
constexpr CaptureCopy kCaptureCopies[] = {{"Comment", "desc"}, {"CreationDate", "timestamp"}};

double sevenDigits(double v)
{
    return QString::number(v, 'g', 7).toDouble();
}

QVariant number(double v)
{
    return std::isfinite(v) && v > 0 ? QVariant(sevenDigits(v)) : QVariant();
}

QVariant converted(const MetaData& metadata, const CaptureRow& row)
{
    const MetaDataSection::ptr& section = metadata.GetSection(row.section);
    if (!section)
        return {};
    if (row.directory == CaptureDirectory::Gps && section->GetValue("gpsparsed").toInt() == 0)
        return {};
    if (row.kind == Kind::Triple) {
        // A position goes with its reference letter; a time of 00:00:00
        // is what the decoder leaves without one.
        if (std::strcmp(row.key, "gpstimestamp ") != 0 &&
            !CaptureFieldValue(metadata, std::strcmp(row.key, "Latitude") == 0 ? "GPSLatitudeRef" : "GPSLongitudeRef")
                 .isValid())
            return {};
        const MetaDataSection::ptr& triple = section->GetSubsection(row.key);
        if (!triple)
            return {};
        QVariantList values;
        bool any = false;
        for (const char* part : {"Deg", "min", "sec"}) {
            const double v = triple->GetValue(part).toDouble();
            if (!std::isfinite(v) || v < 0)
                return {};
            any = any || v > 0;
            values << sevenDigits(v);
        }
        return any ? QVariant(values) : QVariant();
    }
    if (!section->HasValue(row.key))
        return {};
    const QVariant value = section->GetValue(row.key);
    switch (row.kind) {
    case Kind::Text: {
        const QString text = value.toString().trimmed();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Kind::Whole: {
        const double v = value.toDouble();
        return std::isfinite(v) && v >= 0.5 && v < 65535.5 ? QVariant(uint(std::lround(v))) : QVariant();
    }
    case Kind::Decimal:
        return number(value.toDouble());
    case Kind::Seconds: {
        const double s = value.toDouble();
        if (std::isfinite(s) && s > 0 && s < 1) {
            const double n = std::round(1.0 / s);
            if (n >= 1 && std::fabs(n * s - 1.0) < 1e-4)
                return 1.0 / n;
        }
        return number(s);
    }
    case Kind::Apex: {
        const double f = value.toDouble();
        return std::isfinite(f) && f >= 1 ? QVariant(sevenDigits(2.0 * std::log2(f))) : QVariant();
    }
    case Kind::Time: {
        const qint64 seconds = value.toLongLong();
        return seconds > 0 ? QVariant(QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime)) : QVariant();
    }
    case Kind::Letter: {
        const int c = value.toInt();
        return c > 32 && c < 127 ? QVariant(QString(QChar(c))) : QVariant();
    }
    case Kind::Altitude:
        // A BYTE field: its byte.
        return number(section->GetValue("altitude").toDouble()).isValid()
                   ? QVariant(QByteArray(1, char(value.toInt() == 1 ? 1 : 0)))
                   : QVariant();
    case Kind::Version:
        return QByteArray("\x02\x02\x00\x00", 4);
    default:
        return {};
    }
}

} // namespace

QVariant CaptureFieldValue(const MetaData& metadata, const char* tag)
{
    for (const CaptureRow& row : kCaptureRows)
        if (row.kind != Kind::Decoder && std::strcmp(row.tag, tag) == 0)
            return converted(metadata, row);
    return {};
}

QList<QByteArray> CaptureTags(CaptureDirectory directory)
{
    QList<QByteArray> tags;
    for (const CaptureRow& row : kCaptureRows)
        if (row.kind != Kind::Decoder && row.directory == directory)
            tags << QByteArray(row.tag);
    return tags;
}

QByteArray CaptureTagOf(const char* section, const QByteArray& key)
{
    for (const CaptureRow& row : kCaptureRows)
        if (std::strcmp(row.section, section) == 0 && key == row.key)
            return row.kind == Kind::Decoder ? QByteArray("") : QByteArray(row.tag);
    return {};
}

bool IsCaptureCopy(const MetaData& metadata, const char* stdKey)
{
    const MetaDataSection::ptr& exif = metadata.GetSection("/EXIF");
    for (const CaptureCopy& copy : kCaptureCopies)
        if (std::strcmp(copy.stdKey, stdKey) == 0)
            return exif && exif->HasValue(copy.key);
    return false;
}

} // namespace Pelor::Document::FileFormat
