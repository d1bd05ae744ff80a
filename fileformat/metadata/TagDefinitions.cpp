// The writing tag tables.

#include "fileformat/metadata/TagDefinitions.h"

#include <iterator>

namespace Pelor::Document::FileFormat {

namespace TagDefinitionsDetail {

constexpr TagDefinition kTiffTagDefinitions[] = {
    {254, typeBit(4), 1, "NewSubfileType"},
    {256, typeBit(4), 1, "ImageWidth"},
    {257, typeBit(4), 1, "ImageLength"},
    {278, typeBit(4), 1, "RowsPerStrip"},
    {322, typeBit(4), 1, "TileWidth"},
    {323, typeBit(4), 1, "TileLength"},
    {34665, typeBit(4), 1, "Exif IFD Pointer"},
    {34853, typeBit(4), 1, "GPSIFD"},
    {273, typeBit(4), 0, "StripOffsets"},
    {279, typeBit(4), 0, "StripByteCounts"},
    {324, typeBit(4), 0, "TileOffsets"},
    {325, typeBit(4), 0, "TileByteCounts"},
    {259, typeBit(3), 1, "Compression"},
    {262, typeBit(3), 1, "PhotometricInterpretation"},
    {263, typeBit(3), 1, "Thresholding"},
    {264, typeBit(3), 1, "CellWidth"},
    {265, typeBit(3), 1, "CellLength"},
    {266, typeBit(3), 1, "FillOrder"},
    {274, typeBit(3), 1, "Orientation"},
    {277, typeBit(3), 1, "SamplesPerPixel"},
    {284, typeBit(3), 1, "PlanarConfiguration"},
    {290, typeBit(3), 1, "GrayResponseUnit"},
    {296, typeBit(3), 1, "ResolutionUnit"},
    {332, typeBit(3), 1, "InkSet"},
    {334, typeBit(3), 1, "NumberOfInks"},
    {321, typeBit(3), 2, "HalftoneHints"},
    {530, typeBit(3), 2, "YCbCrSubSampling"},
    // A JPEG writer's own: how its stream's chroma is sited.
    {531, typeBit(3), 1, "YCbCrPositioning"},
    {258, typeBit(3), 0, "BitsPerSample"},
    {280, typeBit(3), 0, "MinSampleValue"},
    {281, typeBit(3), 0, "MaxSampleValue"},
    {338, typeBit(3), 0, "ExtraSamples"},
    {339, typeBit(3), 0, "SampleFormat"},
    {336, typeBit(1) | typeBit(3), 0, "DotRange"},
    {282, typeBit(5), 0, "XResolution"},
    {283, typeBit(5), 0, "YResolution"},
    {286, typeBit(5), 0, "XPosition"},
    {287, typeBit(5), 0, "YPosition"},
    {318, typeBit(5), 2, "WhitePoint"},
    {319, typeBit(5), 6, "PrimaryChromaticities"},
    {532, typeBit(5), 6, "ReferenceBlackWhite"},
    {269, typeBit(2), 0, "DocumentName"},
    {270, typeBit(2), 0, "ImageDescription"},
    {271, typeBit(2), 0, "Make"},
    {272, typeBit(2), 0, "Model"},
    {285, typeBit(2), 0, "PageName"},
    {305, typeBit(2), 0, "Software"},
    {315, typeBit(2), 0, "Artist"},
    {316, typeBit(2), 0, "HostComputer"},
    {333, typeBit(2), 0, "InkNames"},
    {337, typeBit(2), 0, "TargetPrinter"},
    {33432, typeBit(2), 0, "Copyright"},
    {306, kDateTimeBit, 20, "DateTime"},
    {700, typeBit(1), 0, "XMLPacket"},
    {347, typeBit(7), 0, "JPEGTables"},
    {33723, typeBit(7), 0, "IPTCNAA"},
    {34675, typeBit(7), 0, "InterColorProfile"},
    // The ratings and the Windows texts of a first directory, the texts as
    // read (UCS-2 little-endian bytes with their ending zero character).
    {18246, typeBit(3), 1, "Rating"},
    {18249, typeBit(3), 1, "RatingPercent"},
    {40091, typeBit(1), 0, "XPTitle"},
    {40092, typeBit(1), 0, "XPComment"},
    {40093, typeBit(1), 0, "XPAuthor"},
    {40094, typeBit(1), 0, "XPKeywords"},
    {40095, typeBit(1), 0, "XPSubject"},
};

constexpr TagDefinition kExifTagDefinitions[] = {
    {33434, typeBit(5), 1, "ExposureTime"},
    {33437, typeBit(5), 1, "FNumber"},
    {37378, typeBit(5), 1, "ApertureValue"},
    {37381, typeBit(5), 1, "MaxApertureValue"},
    {37382, typeBit(5), 1, "SubjectDistance"},
    {37386, typeBit(5), 1, "FocalLength"},
    {41483, typeBit(5), 1, "FlashEnergy"},
    {41486, typeBit(5), 1, "FocalPlaneXResolution"},
    {41487, typeBit(5), 1, "FocalPlaneYResolution"},
    {41493, typeBit(5), 1, "ExposureIndex"},
    {41988, typeBit(5), 1, "DigitalZoomRatio"},
    {37377, typeBit(10), 1, "ShutterSpeedValue"},
    {37379, typeBit(10), 1, "BrightnessValue"},
    {37380, typeBit(10), 1, "ExposureBiasValue"},
    {34850, typeBit(3), 1, "ExposureProgram"},
    {37383, typeBit(3), 1, "MeteringMode"},
    {37384, typeBit(3), 1, "LightSource"},
    {37385, typeBit(3), 1, "Flash"},
    {40961, typeBit(3), 1, "ColorSpace"},
    {41488, typeBit(3), 1, "FocalPlaneResolutionUnit"},
    {41986, typeBit(3), 1, "ExposureMode"},
    {41987, typeBit(3), 1, "WhiteBalance"},
    {41989, typeBit(3), 1, "FocalLengthIn35mmFilm"},
    {41990, typeBit(3), 1, "SceneCaptureType"},
    {41991, typeBit(3), 1, "GainControl"},
    {41992, typeBit(3), 1, "Contrast"},
    {41993, typeBit(3), 1, "Saturation"},
    {41994, typeBit(3), 1, "Sharpness"},
    {41996, typeBit(3), 1, "SubjectDistanceRange"},
    {41492, typeBit(3), 2, "SubjectLocation"},
    {34855, typeBit(3), 0, "ISOSpeedRatings"},
    {37396, typeBit(3), 0, "SubjectArea"},
    {40962, typeBit(3) | typeBit(4), 1, "PixelXDimension"},
    {40963, typeBit(3) | typeBit(4), 1, "PixelYDimension"},
    {40965, typeBit(13), 1, "InteroperabilityIFD"},
    {34852, typeBit(2), 0, "SpectralSensitivity"},
    {37520, typeBit(2), 0, "SubSecTime"},
    {37521, typeBit(2), 0, "SubSecTimeOriginal"},
    {37522, typeBit(2), 0, "SubSecTimeDigitized"},
    {40964, typeBit(2), 13, "RelatedSoundFile"},
    {42016, typeBit(2), 33, "ImageUniqueID"},
    // The texts of EXIF 2.3 that the readers name, written back as the
    // other texts are (the EXIF block writer's table holds them too).
    {36880, typeBit(2), 0, "OffsetTime"},
    {36881, typeBit(2), 0, "OffsetTimeOriginal"},
    {36882, typeBit(2), 0, "OffsetTimeDigitized"},
    {42032, typeBit(2), 0, "CameraOwnerName"},
    {42033, typeBit(2), 0, "BodySerialNumber"},
    {42035, typeBit(2), 0, "LensMake"},
    {42036, typeBit(2), 0, "LensModel"},
    {42037, typeBit(2), 0, "LensSerialNumber"},
    {36867, kDateTimeBit, 20, "DateTimeOriginal"},
    {36868, kDateTimeBit, 20, "DateTimeDigitized"},
    {36864, typeBit(7), 4, "ExifVersion"},
    {40960, typeBit(7), 4, "FlashpixVersion"},
    // A JPEG writer's own: the order of its stream's components.
    {37121, typeBit(7), 4, "ComponentsConfiguration"},
    {34856, typeBit(7), 0, "OECF"},
    {37510, typeBit(7), 0, "UserComment"},
    {41484, typeBit(7), 0, "SpatialFrequencyResponse"},
    {41995, typeBit(7), 0, "DeviceSettingDescription"},
    // The sensitivities, conditions, sensor, source and lens of EXIF 2.3
    // and the composite fields of EXIF 3.0, which the EXIF block's table
    // holds too.
    {34864, typeBit(3), 1, "SensitivityType"},
    {34865, typeBit(4), 1, "StandardOutputSensitivity"},
    {34866, typeBit(4), 1, "RecommendedExposureIndex"},
    {34867, typeBit(4), 1, "ISOSpeed"},
    {34868, typeBit(4), 1, "ISOSpeedLatitudeyyy"},
    {34869, typeBit(4), 1, "ISOSpeedLatitudezzz"},
    {37888, typeBit(10), 1, "Temperature"},
    {37889, typeBit(5), 1, "Humidity"},
    {37890, typeBit(5), 1, "Pressure"},
    {37891, typeBit(10), 1, "WaterDepth"},
    {37892, typeBit(5), 1, "Acceleration"},
    {37893, typeBit(10), 1, "CameraElevationAngle"},
    {41495, typeBit(3), 1, "SensingMethod"},
    {41985, typeBit(3), 1, "CustomRendered"},
    {42034, typeBit(5), 4, "LensSpecification"},
    {42080, typeBit(3), 1, "CompositeImage"},
    {42081, typeBit(3), 2, "SourceImageNumberOfCompositeImage"},
    {41728, typeBit(7), 1, "FileSource"},
    {41729, typeBit(7), 1, "SceneType"},
    {41730, typeBit(7), 0, "CFAPattern"},
    {42082, typeBit(7), 0, "SourceExposureTimesOfCompositeImage"},
};

constexpr TagDefinition kInteropTagDefinitions[] = {
    {1, typeBit(2), 0, "InteroperabilityIndex"},
    {4096, typeBit(2), 0, "RelatedImageFileFormat"},
    {2, typeBit(7), 4, "InteroperabilityVersion"},
    {4097, typeBit(3) | typeBit(4), 1, "RelatedImageWidth"},
    {4098, typeBit(3) | typeBit(4), 1, "RelatedImageLength"},
};

constexpr TagDefinition kGpsTagDefinitions[] = {
    {0, typeBit(1), 4, "GPSVersionID"},
    {5, typeBit(1), 1, "GPSAltitudeRef"},
    {1, typeBit(2), 2, "GPSLatitudeRef"},
    {3, typeBit(2), 2, "GPSLongitudeRef"},
    {9, typeBit(2), 2, "GPSStatus"},
    {10, typeBit(2), 2, "GPSMeasureMode"},
    {12, typeBit(2), 2, "GPSSpeedRef"},
    {14, typeBit(2), 2, "GPSTrackRef"},
    {16, typeBit(2), 2, "GPSImgDirectionRef"},
    {19, typeBit(2), 2, "GPSDestLatitudeRef"},
    {21, typeBit(2), 2, "GPSDestLongitudeRef"},
    {23, typeBit(2), 2, "GPSDestBearingRef"},
    {25, typeBit(2), 2, "GPSDestDistanceRef"},
    {8, typeBit(2), 0, "GPSSatellites"},
    {18, typeBit(2), 0, "GPSMapDatum"},
    {29, typeBit(2), 11, "GPSDateStamp"},
    {2, typeBit(5), 3, "GPSLatitude"},
    {4, typeBit(5), 3, "GPSLongitude"},
    {7, typeBit(5), 3, "GPSTimeStamp"},
    {20, typeBit(5), 3, "GPSDestLatitude"},
    {22, typeBit(5), 3, "GPSDestLongitude"},
    {6, typeBit(5), 1, "GPSAltitude"},
    {11, typeBit(5), 1, "GPSDOP"},
    {13, typeBit(5), 1, "GPSSpeed"},
    {15, typeBit(5), 1, "GPSTrack"},
    {17, typeBit(5), 1, "GPSImgDirection"},
    {24, typeBit(5), 1, "GPSDestBearing"},
    {26, typeBit(5), 1, "GPSDestDistance"},
    {31, typeBit(5), 1, "GPSHPositioningError"},
    {30, typeBit(3), 1, "GPSDifferential"},
    {27, typeBit(7), 0, "GPSProcessingMethod"},
    {28, typeBit(7), 0, "GPSAreaInformation"},
};

static_assert(std::size(kTiffTagDefinitions) == 64);
static_assert(std::size(kExifTagDefinitions) == 79);
static_assert(std::size(kInteropTagDefinitions) == 5);
static_assert(std::size(kGpsTagDefinitions) == 32);

} // namespace TagDefinitionsDetail

std::span<const TagDefinition> TiffTagDefinitions()
{
    return TagDefinitionsDetail::kTiffTagDefinitions;
}

std::span<const TagDefinition> ExifTagDefinitions()
{
    return TagDefinitionsDetail::kExifTagDefinitions;
}

std::span<const TagDefinition> InteropTagDefinitions()
{
    return TagDefinitionsDetail::kInteropTagDefinitions;
}

std::span<const TagDefinition> GpsTagDefinitions()
{
    return TagDefinitionsDetail::kGpsTagDefinitions;
}

const TagDefinition* FindTagDefinition(std::span<const TagDefinition> table, const QByteArray& name)
{
    for (const TagDefinition& row : table) {
        if (name == row.name)
            return &row;
    }
    return nullptr;
}

} // namespace Pelor::Document::FileFormat
