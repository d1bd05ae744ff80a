// The known EXIF and GPS tag tables and their binary search.

#include "fileformat/metadata/ExifTagTable.h"

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace {

using namespace ExifType;

// Maps numeric EXIF and GPS tags to rows of constant data, and gives the byte size of a TIFF value
// type. Two tables are kept apart because tag numbers repeat between directories: 1 is
// InteroperabilityIndex here and GPSLatitudeRef in the GPS table. A caller takes one table as a
// span, by the directory it is working on, and passes it with a tag to the search, which returns a
// row of that same table or null. The search halves the range, so the rows must stay in ascending
// tag order with each tag once. Nothing here changes at run time.
constexpr ExifTagRow kExifTags[] = {
    {1, kAscii, "InteroperabilityIndex", "exif", "EXIF"},
    {2, kUndefined, "InteroperabilityVersion", "exif", "EXIF"},
    {256, kLong, "ImageWidth", "image", "STD"},
    {257, kLong, "ImageLength", "image", "STD"},
    {258, kShort, "BitsPerSample", "image", "EXIF"},
    {259, kShort, "Compression", "image", "EXIF"},
    {262, kShort, "PhotometricInterpretation", "image", "EXIF"},
    {269, kAscii, "DocumentName", "image", "IFD0"},
    {270, kAscii, "ImageDescription", "image", "STD"},
    {271, kAscii, "Make", "image", "STD"},
    {272, kAscii, "Model", "image", "STD"},
    {273, kLong, "StripOffsets", "image", "EXIF"},
    {274, kShort, "Orientation", "image", "EXIF"},
    {277, kShort, "SamplesPerPixel", "image", "EXIF"},
    {278, kLong, "RowsPerStrip", "image", "EXIF"},
    {279, kLong, "StripByteCounts", "image", "EXIF"},
    {282, kRational, "XResolution", "image", "STD"},
    {283, kRational, "YResolution", "image", "STD"},
    {284, kShort, "PlanarConfiguration", "image", "EXIF"},
    {285, kAscii, "PageName", "image", "IFD0"},
    {286, kRational, "XPosition", "image", "EXIF"},
    {287, kRational, "YPosition", "image", "EXIF"},
    {290, kShort, "GrayResponseUnit", "exif", "EXIF"},
    {291, kShort, "GrayResponseCurve", "exif", "EXIF"},
    {296, kShort, "ResolutionUnit", "image", "STD"},
    {301, kShort, "TransferFunction", "image", "EXIF"},
    {305, kAscii, "Software", "image", "STD"},
    {306, kAscii, "DateTime", "image", "STD"},
    {315, kAscii, "Artist", "image", "STD"},
    {316, kAscii, "HostComputer", "image", "IFD0"},
    {318, kRational, "WhitePoint", "image", "EXIF"},
    {319, kRational, "PrimaryChromaticities", "image", "EXIF"},
    {337, kAscii, "TargetPrinter", "image", "IFD0"},
    {513, kLong, "JPEGInterchangeFormat", "image", "EXIF"},
    {514, kLong, "JPEGInterchangeFormatLength", "image", "EXIF"},
    {529, kRational, "YCbCrCoefficients", "image", "EXIF"},
    {530, kShort, "YCbCrSubSampling", "image", "EXIF"},
    {531, kShort, "YCbCrPositioning", "image", "EXIF"},
    {532, kRational, "ReferenceBlackWhite", "image", "EXIF"},
    {18246, kShort, "Rating", "image", "IFD0"},
    {18249, kShort, "RatingPercent", "image", "IFD0"},
    {33432, kAscii, "Copyright", "image", "STD"},
    {33434, kRational, "ExposureTime", "exif", "EXIF"},
    {33437, kRational, "FNumber", "exif", "EXIF"},
    {34850, kShort, "ExposureProgram", "exif", "EXIF"},
    {34852, kAscii, "SpectralSensitivity", "exif", "EXIF"},
    {34855, kShort, "PhotographicSensitivity", "exif", "EXIF"},
    {34856, kUndefined, "OECF", "exif", "EXIF"},
    {34864, kShort, "SensitivityType", "exif", "EXIF"},
    {34865, kLong, "StandardOutputSensitivity", "exif", "EXIF"},
    {34866, kLong, "RecommendedExposureIndex", "exif", "EXIF"},
    {34867, kLong, "ISOSpeed", "exif", "EXIF"},
    {34868, kLong, "ISOSpeedLatitudeyyy", "exif", "EXIF"},
    {34869, kLong, "ISOSpeedLatitudezzz", "exif", "EXIF"},
    {36864, kUndefined, "ExifVersion", "exif", "EXIF"},
    {36867, kAscii, "DateTimeOriginal", "exif", "STD"},
    {36868, kAscii, "DateTimeDigitized", "exif", "EXIF"},
    {36880, kAscii, "OffsetTime", "exif", "EXIF"},
    {36881, kAscii, "OffsetTimeOriginal", "exif", "EXIF"},
    {36882, kAscii, "OffsetTimeDigitized", "exif", "EXIF"},
    {37121, kUndefined, "ComponentsConfiguration", "exif", "EXIF"},
    {37122, kRational, "CompressedBitsPerPixel", "exif", "EXIF"},
    {37377, kSRational, "ShutterSpeedValue", "exif", "EXIF"},
    {37378, kRational, "ApertureValue", "exif", "EXIF"},
    {37379, kSRational, "BrightnessValue", "exif", "EXIF"},
    {37380, kSRational, "ExposureBiasValue", "exif", "EXIF"},
    {37381, kRational, "MaxApertureValue", "exif", "EXIF"},
    {37382, kRational, "SubjectDistance", "exif", "EXIF"},
    {37383, kShort, "MeteringMode", "exif", "EXIF"},
    {37384, kShort, "LightSource", "exif", "EXIF"},
    {37385, kShort, "Flash", "exif", "EXIF"},
    {37386, kRational, "FocalLength", "exif", "EXIF"},
    {37396, kShort, "SubjectArea", "exif", "EXIF"},
    {37500, kUndefined, "MakerNote", "exif", "EXIF"},
    {37510, kUndefined, "UserComment", "exif", "STD"},
    {37520, kAscii, "SubSecTime", "exif", "EXIF"},
    {37521, kAscii, "SubSecTimeOriginal", "exif", "EXIF"},
    {37522, kAscii, "SubSecTimeDigitized", "exif", "EXIF"},
    {37888, kSRational, "Temperature", "exif", "EXIF"},
    {37889, kRational, "Humidity", "exif", "EXIF"},
    {37890, kRational, "Pressure", "exif", "EXIF"},
    {37891, kSRational, "WaterDepth", "exif", "EXIF"},
    {37892, kRational, "Acceleration", "exif", "EXIF"},
    {37893, kSRational, "CameraElevationAngle", "exif", "EXIF"},
    {40091, kByte, "XPTitle", "image", "IFD0"},
    {40092, kByte, "XPComment", "image", "IFD0"},
    {40093, kByte, "XPAuthor", "image", "IFD0"},
    {40094, kByte, "XPKeywords", "image", "IFD0"},
    {40095, kByte, "XPSubject", "image", "IFD0"},
    {40960, kUndefined, "FlashpixVersion", "exif", "EXIF"},
    {40961, kShort, "ColorSpace", "exif", "EXIF"},
    {40962, kLong, "PixelXDimension", "exif", "STD"},
    {40963, kLong, "PixelYDimension", "exif", "STD"},
    {40964, kAscii, "RelatedSoundFile", "exif", "EXIF"},
    {41483, kRational, "FlashEnergy", "exif", "EXIF"},
    {41484, kUndefined, "SpatialFrequencyResponse", "exif", "EXIF"},
    {41486, kRational, "FocalPlaneXResolution", "exif", "EXIF"},
    {41487, kRational, "FocalPlaneYResolution", "exif", "EXIF"},
    {41488, kShort, "FocalPlaneResolutionUnit", "exif", "EXIF"},
    {41492, kShort, "SubjectLocation", "exif", "EXIF"},
    {41493, kRational, "ExposureIndex", "exif", "EXIF"},
    {41495, kShort, "SensingMethod", "exif", "EXIF"},
    {41728, kUndefined, "FileSource", "exif", "EXIF"},
    {41729, kUndefined, "SceneType", "exif", "EXIF"},
    {41730, kUndefined, "CFAPattern", "exif", "EXIF"},
    {41985, kShort, "CustomRendered", "exif", "EXIF"},
    {41986, kShort, "ExposureMode", "exif", "EXIF"},
    {41987, kShort, "WhiteBalance", "exif", "EXIF"},
    {41988, kRational, "DigitalZoomRatio", "exif", "EXIF"},
    {41989, kShort, "FocalLengthIn35mmFilm", "exif", "EXIF"},
    {41990, kShort, "SceneCaptureType", "exif", "EXIF"},
    {41991, kShort, "GainControl", "exif", "EXIF"},
    {41992, kShort, "Contrast", "exif", "EXIF"},
    {41993, kShort, "Saturation", "exif", "EXIF"},
    {41994, kShort, "Sharpness", "exif", "EXIF"},
    {41995, kUndefined, "DeviceSettingDescription", "exif", "EXIF"},
    {41996, kShort, "SubjectDistanceRange", "exif", "EXIF"},
    {42016, kAscii, "ImageUniqueID", "exif", "EXIF"},
    {42032, kAscii, "CameraOwnerName", "exif", "EXIF"},
    {42033, kAscii, "BodySerialNumber", "exif", "EXIF"},
    {42034, kRational, "LensSpecification", "exif", "EXIF"},
    {42035, kAscii, "LensMake", "exif", "EXIF"},
    {42036, kAscii, "LensModel", "exif", "EXIF"},
    {42037, kAscii, "LensSerialNumber", "exif", "EXIF"},
    {42080, kShort, "CompositeImage", "exif", "EXIF"},
    {42081, kShort, "SourceImageNumberOfCompositeImage", "exif", "EXIF"},
    {42082, kUndefined, "SourceExposureTimesOfCompositeImage", "exif", "EXIF"},
    {42240, kRational, "Gamma", "exif", "EXIF"},
};

// Ascending and without gaps from 0 to 31, so a row's index equals its tag, though the lookup
// searches this table like the other and does not rely on that. Tag 0 is a real row
// (GPSVersionID), so a tag of zero can't serve as a mark for "no tag" here.
constexpr ExifTagRow kGpsTags[] = {
    {0, kByte, "GPSVersionID", "exif", "GPS"},
    {1, kAscii, "GPSLatitudeRef", "exif", "GPS"},
    {2, kRational, "GPSLatitude", "exif", "GPS"},
    {3, kAscii, "GPSLongitudeRef", "exif", "GPS"},
    {4, kRational, "GPSLongitude", "exif", "GPS"},
    {5, kByte, "GPSAltitudeRef", "exif", "GPS"},
    {6, kRational, "GPSAltitude", "exif", "GPS"},
    {7, kRational, "GPSTimeStamp", "exif", "GPS"},
    {8, kAscii, "GPSSatellites", "exif", "GPS"},
    {9, kAscii, "GPSStatus", "exif", "GPS"},
    {10, kAscii, "GPSMeasureMode", "exif", "GPS"},
    {11, kRational, "GPSDOP", "exif", "GPS"},
    {12, kAscii, "GPSSpeedRef", "exif", "GPS"},
    {13, kRational, "GPSSpeed", "exif", "GPS"},
    {14, kAscii, "GPSTrackRef", "exif", "GPS"},
    {15, kRational, "GPSTrack", "exif", "GPS"},
    {16, kAscii, "GPSImgDirectionRef", "exif", "GPS"},
    {17, kRational, "GPSImgDirection", "exif", "GPS"},
    {18, kAscii, "GPSMapDatum", "exif", "GPS"},
    {19, kAscii, "GPSDestLatitudeRef", "exif", "GPS"},
    {20, kRational, "GPSDestLatitude", "exif", "GPS"},
    {21, kAscii, "GPSDestLongitudeRef", "exif", "GPS"},
    {22, kRational, "GPSDestLongitude", "exif", "GPS"},
    {23, kAscii, "GPSDestBearingRef", "exif", "GPS"},
    {24, kRational, "GPSDestBearing", "exif", "GPS"},
    {25, kAscii, "GPSDestDistanceRef", "exif", "GPS"},
    {26, kRational, "GPSDestDistance", "exif", "GPS"},
    {27, kUndefined, "GPSProcessingMethod", "exif", "GPS"},
    {28, kUndefined, "GPSAreaInformation", "exif", "GPS"},
    {29, kAscii, "GPSDateStamp", "exif", "GPS"},
    {30, kShort, "GPSDifferential", "exif", "GPS"},
    {31, kRational, "GPSHPositioningError", "exif", "GPS"},
};

// Stops the build when a row is dropped or added without changing the count. It checks the number
// of rows only: a row put in at the wrong place still compiles, and the binary search may then
// miss it or its neighbours.
static_assert(std::size(kExifTags) == 128);
static_assert(std::size(kGpsTags) == 32);

} // namespace

// Bytes taken by one value of a TIFF field type. The parameter is a plain number rather than an
// enumeration, so a type read straight from an entry can be passed, whatever it holds. The size of
// a whole field is this times the entry's count: three kRational values take 24 bytes, more than
// the 4 an entry can hold itself, so they lie elsewhere in the block. Multiply in 64 bits: a count
// of 0x20000000 times 8 is 2^32, which wraps to 0 in 32 bits and would pass a bounds check.
int ExifTypeSize(uint32_t type)
{
    switch (type) {
    case kByte:
    case kAscii:
    case kSByte:
    case kUndefined:
        // One-byte units have no byte order, so data of these types reads the same in "II" and
        // "MM" blocks.
        return 1;
    case kShort:
    case kSShort:
        return 2;
    case kLong:
    case kSLong:
    case kFloat:
        return 4;
    case kRational:
    case kSRational:
    case kDouble:
        // A rational is two 4-byte integers, numerator then denominator. In a block of the other
        // byte order each half is swapped by itself, whereas a kDouble is swapped as one run of 8
        // bytes.
        return 8;
    default:
        // Zero marks an unknown type, which no known type returns. Test for it before using the
        // size: as a factor it makes a field of any count look empty, and as a divisor it is
        // undefined behaviour.
        return 0;
    }
}

// The array is private to this source file, so this span is the way to it from elsewhere. The two
// last columns of a row vary independently: DateTimeOriginal has "exif" with "STD", BitsPerSample
// has "image" with "EXIF". Neither can be worked out from the other.
std::span<const ExifTagRow> ExifTagTable()
{
    // The span refers to the array without copying it. The array has static storage, so spans and
    // row pointers taken from it stay valid for the whole run.
    return kExifTags;
}

// To be searched for tags of a GPS directory only. Looking up tag 2 here gives GPSLatitude, while
// the other table gives InteroperabilityVersion for the same number.
std::span<const ExifTagRow> GpsTagTable()
{
    return kGpsTags;
}

// Returns a pointer into the given table, owned by that table, or null when it has no such tag; an
// empty span also gives null. The table must be in ascending tag order, which isn't checked. The
// tag is compared at its full 32 bits, so 65810 (65536 + 274) is not taken for Orientation, 274.
const ExifTagRow* FindExifTag(std::span<const ExifTagRow> table, uint32_t tag)
{
    // Finds the first row whose tag is not below the one sought, in about eight comparisons for
    // 128 rows. That row need not be a match: 274 stops at Orientation itself, but 275 stops at
    // 277, SamplesPerPixel.
    const auto it = std::lower_bound(table.begin(), table.end(), tag,
                                     [](const ExifTagRow& row, uint32_t t) { return row.tag < t; });
    // The end test must come first, since a tag above the last row, such as 50000 against 42240,
    // leaves nothing to dereference. The equality test then rejects a mere neighbour, as with 275.
    // The &* turns the span's iterator, which need not be a pointer, into one.
    return it != table.end() && it->tag == tag ? &*it : nullptr;
}

} // namespace Pelor::Document::FileFormat
