// The tag name tables (main, GPS, private, IPTC) and the value conversions
// done while naming: texts, dates and times, the user comment, the GPS
// version.

#include "fileformat/metadata/TagsFileStruct.h"
#include "fileformat/core/StoredText.h"
#include "fileformat/core/FileFormatError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <iterator>

namespace Pelor::Document::FileFormat {

namespace TagNamesDetail {

// Turns the number in a node's Id attribute into a name and, for certain numbers, the raw value
// into a text, date, time or version string. Four tables, sorted by number, are binary-searched; a
// number without a row becomes "Unknown (n)". Main tags pass a type check before conversion, and
// an entry that fails it loses its values and is marked Unread, while its name stays. Private tags
// are tried in their own table first and otherwise take the main path; GPS tags and IPTC datasets
// have paths of their own. The names matter beyond display, because the tag directory writer finds
// its rows by exact name.
struct TagName {
    uint32_t number;
    const char* name;
};

// Rows must stay in ascending order of number, since lookUp does a binary search; a row out of
// place can hide itself or others. Numbers are unique but names are not: 37387 and 41483 are both
// FlashEnergy, and 33422 and 41730 are both CFAPattern. A name therefore does not lead back to one
// number, and the Id attribute has to be kept for that. Changing a spelling also changes which
// writer row the node matches.
constexpr TagName kMainNames[] = {
    {1, "InteroperabilityIndex"},
    {2, "InteroperabilityVersion"},
    {254, "NewSubfileType"},
    {255, "SubfileType"},
    {256, "ImageWidth"},
    {257, "ImageLength"},
    {258, "BitsPerSample"},
    {259, "Compression"},
    {262, "PhotometricInterpretation"},
    {263, "Thresholding"},
    {264, "CellWidth"},
    {265, "CellLength"},
    {266, "FillOrder"},
    {269, "DocumentName"},
    {270, "ImageDescription"},
    {271, "Make"},
    {272, "Model"},
    {273, "StripOffsets"},
    {274, "Orientation"},
    {277, "SamplesPerPixel"},
    {278, "RowsPerStrip"},
    {279, "StripByteCounts"},
    {280, "MinSampleValue"},
    {281, "MaxSampleValue"},
    {282, "XResolution"},
    {283, "YResolution"},
    {284, "PlanarConfiguration"},
    {285, "PageName"},
    {286, "XPosition"},
    {287, "YPosition"},
    {288, "FreeOffsets"},
    {289, "FreeByteCounts"},
    {290, "GrayResponseUnit"},
    {291, "GrayResponseCurve"},
    {292, "T4Options"},
    {293, "T6Options"},
    {296, "ResolutionUnit"},
    {297, "PageNumber"},
    {300, "ColorResponseUnit"},
    {301, "TransferFunction"},
    {305, "Software"},
    {306, "DateTime"},
    {315, "Artist"},
    {316, "HostComputer"},
    {317, "Predictor"},
    {318, "WhitePoint"},
    {319, "PrimaryChromaticities"},
    {320, "ColorMap"},
    {321, "HalftoneHints"},
    {322, "TileWidth"},
    {323, "TileLength"},
    {324, "TileOffsets"},
    {325, "TileByteCounts"},
    {326, "BadFaxLines"},
    {327, "CleanFaxData"},
    {328, "ConsecutiveBadFaxLines"},
    {330, "SubIFDs"},
    {332, "InkSet"},
    {333, "InkNames"},
    {334, "NumberOfInks"},
    {336, "DotRange"},
    {337, "TargetPrinter"},
    {338, "ExtraSamples"},
    {339, "SampleFormat"},
    {340, "SMinSampleValue"},
    {341, "SMaxSampleValue"},
    {342, "TransferRange"},
    {343, "ClipPath"},
    {344, "XClipPathUnits"},
    {345, "YClipPathUnits"},
    {346, "Indexed"},
    {347, "JPEGTables"},
    {351, "OPIProxy"},
    {400, "GlobalParametersIFD"},
    {401, "ProfileType"},
    {434, "DefaultImageColor"},
    {512, "JPEGProc"},
    {513, "JPEGInterchangeFormat"},
    {514, "JPEGInterchangeFormatLength"},
    {515, "JPEGRestartInterval"},
    {517, "JPEGLosslessPredictors"},
    {518, "JPEGPointTransforms"},
    {519, "JPEGQTables"},
    {520, "JPEGDCTables"},
    {521, "JPEGACTables"},
    {529, "YCbCrCoefficients"},
    {530, "YCbCrSubSampling"},
    {531, "YCbCrPositioning"},
    {532, "ReferenceBlackWhite"},
    {559, "StripRowCounts"},
    {700, "XMLPacket"},
    {4096, "RelatedImageFileFormat"},
    {4097, "RelatedImageWidth"},
    {4098, "RelatedImageLength"},
    {18246, "Rating"},
    {18249, "RatingPercent"},
    {28688, "SonyCurve"},
    {32781, "ImageID"},
    {32953, "RefPts"},
    {32954, "RegionTackPoint"},
    {32955, "RegionWarpCorners"},
    {32956, "RegionAffine"},
    {32995, "Matteing"},
    {32996, "DataType"},
    {32997, "ImageDepth"},
    {32998, "TileDepth"},
    {33300, "ImageFullWidth"},
    {33301, "ImageFullLength"},
    {33302, "TextureFormat"},
    {33303, "WrapModes"},
    {33304, "FovCot"},
    {33305, "WorldToScreen"},
    {33306, "WorldToCamera"},
    {33405, "WriterSerialNumber"},
    {33421, "CFARepeatPatternDIM"},
    {33422, "CFAPattern"},
    {33423, "BatteryLevel"},
    {33424, "KodakDCRPrivateIFD"},
    {33432, "Copyright"},
    {33434, "ExposureTime"},
    {33437, "FNumber"},
    {33550, "ModelPixelScaleTag"},
    {33723, "IPTCNAA"},
    {33922, "ModelTiepointTag"},
    {34016, "IT8Site"},
    {34017, "IT8ColorSequence"},
    {34018, "IT8Header"},
    {34019, "IT8RasterPading"},
    {34020, "IT8BitsPerRunLength"},
    {34021, "IT8BitsPerExtendedRunLength"},
    {34022, "IT8ColorTable"},
    {34023, "IT8ImageColorIndicator"},
    {34024, "IT8BkgColorIndicator"},
    {34025, "IT8ImageColorValue"},
    {34026, "IT8BkgColorValue"},
    {34027, "IT8PixelIntensityRange"},
    {34028, "IT8TransparencyIndicator"},
    {34029, "IT8ColorCharacterization"},
    {34030, "IT8HCUsage"},
    {34031, "IT8TrapIndicator"},
    {34032, "IT8CMYKEquivalent"},
    {34232, "FrameCount"},
    {34264, "ModelTransformationTag"},
    {34310, "LeafPKTS"},
    {34377, "ImageResources"},
    {34665, "Exif IFD Pointer"},
    {34675, "InterColorProfile"},
    {34732, "ImageLayer"},
    {34735, "GeoKeyDirectoryTag"},
    {34736, "GeoDoubleParamsTag"},
    {34737, "GeoAsciiParamsTag"},
    {34750, "JBIGOptions"},
    {34850, "ExposureProgram"},
    {34852, "SpectralSensitivity"},
    {34853, "GPSIFD"},
    {34855, "ISOSpeedRatings"},
    {34856, "OECF"},
    {34857, "Interlace"},
    {34858, "TimeZoneOffset"},
    {34859, "SelfTimerMode"},
    {34864, "SensitivityType"},
    {34865, "StandardOutputSensitivity"},
    {34866, "RecommendedExposureIndex"},
    {34867, "ISOSpeed"},
    {34868, "ISOSpeedLatitudeyyy"},
    {34869, "ISOSpeedLatitudezzz"},
    {34908, "FaxRecvParams"},
    {34909, "FaxSubAddress"},
    {34910, "FaxRecvTime"},
    {34911, "FaxDCS"},
    {34929, "FedexEDR"},
    {36864, "ExifVersion"},
    {36867, "DateTimeOriginal"},
    {36868, "DateTimeDigitized"},
    {36880, "OffsetTime"},
    {36881, "OffsetTimeOriginal"},
    {36882, "OffsetTimeDigitized"},
    {37121, "ComponentsConfiguration"},
    {37122, "CompressedBitsPerPixel"},
    {37377, "ShutterSpeedValue"},
    {37378, "ApertureValue"},
    {37379, "BrightnessValue"},
    {37380, "ExposureBiasValue"},
    {37381, "MaxApertureValue"},
    {37382, "SubjectDistance"},
    {37383, "MeteringMode"},
    {37384, "LightSource"},
    {37385, "Flash"},
    {37386, "FocalLength"},
    {37387, "FlashEnergy"},
    {37388, "SpatialFrequencyResponse"},
    {37389, "Noise"},
    {37390, "FocalPlaneXResolution"},
    {37391, "FocalPlaneYResolution"},
    {37392, "FocalPlaneResolutionUnit"},
    {37393, "ImageNumber"},
    {37394, "SecurityClassification"},
    {37395, "ImageHistory"},
    {37396, "SubjectArea"},
    {37397, "ExposureIndex"},
    {37398, "TIFFEPStandardID"},
    {37399, "SensingMethod"},
    {37439, "StoNits"},
    {37500, "MakerNote"},
    {37510, "UserComment"},
    {37520, "SubSecTime"},
    {37521, "SubSecTimeOriginal"},
    {37522, "SubSecTimeDigitized"},
    {37724, "ImageSourceData"},
    {37888, "Temperature"},
    {37889, "Humidity"},
    {37890, "Pressure"},
    {37891, "WaterDepth"},
    {37892, "Acceleration"},
    {37893, "CameraElevationAngle"},
    {40091, "XPTitle"},
    {40092, "XPComment"},
    {40093, "XPAuthor"},
    {40094, "XPKeywords"},
    {40095, "XPSubject"},
    {40960, "FlashpixVersion"},
    {40961, "ColorSpace"},
    {40962, "PixelXDimension"},
    {40963, "PixelYDimension"},
    {40964, "RelatedSoundFile"},
    {40965, "InteroperabilityIFD"},
    {41483, "FlashEnergy"},
    {41484, "SpatialFrequencyResponse"},
    {41486, "FocalPlaneXResolution"},
    {41487, "FocalPlaneYResolution"},
    {41488, "FocalPlaneResolutionUnit"},
    {41492, "SubjectLocation"},
    {41493, "ExposureIndex"},
    {41495, "SensingMethod"},
    {41728, "FileSource"},
    {41729, "SceneType"},
    {41730, "CFAPattern"},
    {41985, "CustomRendered"},
    {41986, "ExposureMode"},
    {41987, "WhiteBalance"},
    {41988, "DigitalZoomRatio"},
    {41989, "FocalLengthIn35mmFilm"},
    {41990, "SceneCaptureType"},
    {41991, "GainControl"},
    {41992, "Contrast"},
    {41993, "Saturation"},
    {41994, "Sharpness"},
    {41995, "DeviceSettingDescription"},
    {41996, "SubjectDistanceRange"},
    {42016, "ImageUniqueID"},
    {42032, "CameraOwnerName"},
    {42033, "BodySerialNumber"},
    {42034, "LensSpecification"},
    {42035, "LensMake"},
    {42036, "LensModel"},
    {42037, "LensSerialNumber"},
    {42080, "CompositeImage"},
    {42081, "SourceImageNumberOfCompositeImage"},
    {42082, "SourceExposureTimesOfCompositeImage"},
    {42112, "GDALMetadata"},
    {42113, "GDALNoData"},
    {42240, "Gamma"},
    {50341, "PrintIM"},
    {50706, "DNGVersion"},
    {50707, "DNGBackwardVersion"},
    {50708, "UniqueCameraModel"},
    {50709, "LocalizedCameraModel"},
    {50710, "CFAPlaneColor"},
    {50711, "CFALayout"},
    {50712, "LinearizationTable"},
    {50713, "BlackLevelRepeatDim"},
    {50714, "BlackLevel"},
    {50715, "BlackLevelDeltaH"},
    {50716, "BlackLevelDeltaV"},
    {50717, "WhiteLevel"},
    {50718, "DefaultScale"},
    {50719, "DefaultCropOrigin"},
    {50720, "DefaultCropSize"},
    {50721, "ColorMatrix1"},
    {50722, "ColorMatrix2"},
    {50723, "CameraCalibration1"},
    {50724, "CameraCalibration2"},
    {50725, "ReductionMatrix1"},
    {50726, "ReductionMatrix2"},
    {50727, "AnalogBalance"},
    {50728, "AsShotNeutral"},
    {50729, "AsShotWhiteXY"},
    {50730, "BaselineExposure"},
    {50731, "BaselineNoise"},
    {50732, "BaselineSharpness"},
    {50733, "BayerGreenSplit"},
    {50734, "LinearResponseLimit"},
    {50735, "CameraSerialNumber"},
    {50736, "LensInfo"},
    {50737, "ChromaBlurRadius"},
    {50738, "AntiAliasStrength"},
    {50739, "ShadowScale"},
    {50740, "DNGPrivateData"},
    {50741, "MakerNoteSafety"},
    {50752, "RawImageSegmentation"},
    {50778, "CalibrationIlluminant1"},
    {50779, "CalibrationIlluminant2"},
    {50780, "BestQualityScale"},
    {50781, "RawDataUniqueID"},
    {50827, "OriginalRawFileName"},
    {50828, "OriginalRawFileData"},
    {50829, "ActiveArea"},
    {50830, "MaskedAreas"},
    {50831, "AsShotICCProfile"},
    {50832, "AsShotPreprofileMatrix"},
    {50833, "CurrentICCProfile"},
    {50834, "CurrentPreProfileMatrix"},
    {50879, "ColorimetricReference"},
    {50931, "CameraCalibrationSignature"},
    {50932, "ProfileCalibrationSignature"},
    {50933, "ExtraCameraProfiles"},
    {50934, "AsShotProfileName"},
    {50935, "NoiseReductionApplied"},
    {50936, "ProfileName"},
    {50937, "ProfileHueSatMapDims"},
    {50938, "ProfileHueSatMapData1"},
    {50939, "ProfileHueSatMapData2"},
    {50940, "ProfileToneCurve"},
    {50941, "ProfileEmbedPolicy"},
    {50942, "ProfileCopyright"},
    {50964, "ForwardMatrix1"},
    {50965, "ForwardMatrix2"},
    {50966, "PreviewApplicationName"},
    {50967, "PreviewApplicationVersion"},
    {50968, "PreviewSettingsName"},
    {50969, "PreviewSettingsDigest"},
    {50970, "PreviewColorSpace"},
    {50971, "PreviewDateTime"},
    {50972, "RawImageDigest"},
    {50973, "OriginalRawFileDigest"},
    {50974, "SubTileBlockSize"},
    {50975, "RowInterleaveFactor"},
    {50981, "ProfileLookTableDims"},
    {50982, "ProfileLookTableData"},
    {51008, "OpcodeList1"},
    {51009, "OpcodeList2"},
    {51022, "OpcodeList3"},
    {51041, "NoiseProfile"},
    {51043, "TimeCodes"},
    {51044, "FrameRate"},
    {51058, "TStop"},
    {51071, "PelorPrivateDirectory"},
    {51081, "ReelName"},
    {51089, "OriginalDefaultFinalSize"},
    {51090, "OriginalBestQualityFinalSize"},
    {51091, "OriginalDefaultCropSize"},
    {51105, "CameraLabel"},
    {51107, "ProfileHueSatMapEncoding"},
    {51108, "ProfileLookTableEncoding"},
    {51109, "BaselineExposureOffset"},
    {51110, "DefaultBlackRender"},
    {51111, "NewRawImageDigest"},
    {51112, "RawToPreviewGain"},
    {51113, "CacheBlob"},
    {51114, "CacheVersion"},
    {51125, "DefaultUserCrop"},
    {59932, "Padding"},
    {59933, "OffsetSchema"},
    {65024, "KodakKDCPrivateIFD"},
    {65535, "DCSHueShiftValues"},
};

// Kept apart from the main table because the numbers overlap: 1 is GPSLatitudeRef here but
// InteroperabilityIndex there, so the caller has to know which kind of directory an entry came
// from. Ascending order is required here too.
constexpr TagName kGpsNames[] = {
    {0, "GPSVersionID"},
    {1, "GPSLatitudeRef"},
    {2, "GPSLatitude"},
    {3, "GPSLongitudeRef"},
    {4, "GPSLongitude"},
    {5, "GPSAltitudeRef"},
    {6, "GPSAltitude"},
    {7, "GPSTimeStamp"},
    {8, "GPSSatellites"},
    {9, "GPSStatus"},
    {10, "GPSMeasureMode"},
    {11, "GPSDOP"},
    {12, "GPSSpeedRef"},
    {13, "GPSSpeed"},
    {14, "GPSTrackRef"},
    {15, "GPSTrack"},
    {16, "GPSImgDirectionRef"},
    {17, "GPSImgDirection"},
    {18, "GPSMapDatum"},
    {19, "GPSDestLatitudeRef"},
    {20, "GPSDestLatitude"},
    {21, "GPSDestLongitudeRef"},
    {22, "GPSDestLongitude"},
    {23, "GPSDestBearingRef"},
    {24, "GPSDestBearing"},
    {25, "GPSDestDistanceRef"},
    {26, "GPSDestDistance"},
    {27, "GPSProcessingMethod"},
    {28, "GPSAreaInformation"},
    {29, "GPSDateStamp"},
    {30, "GPSDifferential"},
    {31, "GPSHPositioningError"},
};

// These numbers fall in the gap the main table leaves between 59933 and 65024, so looking here
// first hides no main name. A row added here with a number the main table also has would take
// precedence in NamePrivateTag and skip that tag's conversion.
constexpr TagName kPrivateNames[] = {
    {61441, "Description"},
    {61442, "LayerName"},
    {61443, "LayerID"},
    {61444, "LayerOwnerId"},
    {61445, "LayerType"},
    {61446, "LayerState"},
    {61447, "LayerLocks"},
    {61448, "LayerBlendModeKey"},
    {61449, "LayerBlendChannels"},
    {61450, "LayerOpacity"},
    {61451, "LayerBlendSourceRange"},
    {61452, "LayerBlendDestinationRange"},
    {61453, "LayerSelected"},
    {61472, "ArtisticBackType"},
    {61473, "ArtisticTextureScale"},
    {61474, "ArtisticTextureRough"},
    {61475, "ArtisticColorOpacity"},
    {61476, "ArtisticColorTrans"},
    {61477, "ArtisticBackColor1"},
    {61478, "ArtisticBackColor2"},
    {61479, "ArtisticPaintColor"},
    {61480, "ArtisticPaintBump"},
    {61481, "ArtisticPaintDamp"},
    {61482, "ArtisticTextureBump"},
};

// The number is the IPTC record times 65536 plus the dataset within it: City is 2 * 65536 + 90 =
// 131162, and CodeCharacterSet is 1 * 65536 + 90 = 65626. The same dataset number in two records
// thus gives two separate rows. Rows are in ascending order for lookUp.
constexpr TagName kIptcNames[] = {
    {65536, "ModelVersion"},
    {65541, "Destination"},
    {65556, "FileFormat"},
    {65558, "FileFormatVersion"},
    {65566, "ServiceIdentifier"},
    {65576, "EnvelopeNumber"},
    {65586, "ProductID"},
    {65596, "EnvelopePriority"},
    {65606, "DateSent"},
    {65616, "TimeSent"},
    {65626, "CodeCharacterSet"},
    {65636, "UNO"},
    {65656, "ARMIdentifier"},
    {65658, "ARMVersion"},
    {131072, "RecordVersion"},
    {131075, "ObjectTypeReference"},
    {131076, "ObjectAttributeReference"},
    {131077, "ObjectName"},
    {131079, "EditStatus"},
    {131080, "EditorialUpdate"},
    {131082, "Urgency"},
    {131084, "SubjectReference"},
    {131087, "Category"},
    {131092, "SupplementalCategory"},
    {131094, "FixtureIdentifier"},
    {131097, "Keywords"},
    {131098, "ContentLocationCode"},
    {131099, "ContentLocationName"},
    {131102, "ReleaseDate"},
    {131107, "ReleaseTime"},
    {131109, "ExpirationDate"},
    {131110, "ExpirationTime"},
    {131112, "SpecialInstructions"},
    {131114, "ActionAdvised"},
    {131127, "DateCreated"},
    {131132, "TimeCreated"},
    {131134, "DigitalCreationDate"},
    {131135, "DigitalCreationTime"},
    {131137, "OriginatingProgram"},
    {131142, "ProgramVersion"},
    {131147, "ObjectCycle"},
    {131152, "Creator"},
    {131157, "Creator's jobtitle"},
    {131162, "City"},
    {131164, "SubLocation"},
    {131167, "ProvinceState"},
    {131172, "Country code"},
    {131173, "Country"},
    {131175, "OriginalTransmissionReference"},
    {131177, "Headline"},
    {131182, "Credit"},
    {131187, "Source"},
    {131188, "CopyrightNotice"},
    {131190, "Contact"},
    {131192, "Caption"},
    {131194, "Writer"},
    {131197, "RasterizedCaption"},
    {131202, "ImageType"},
    {131203, "ImageOrientation"},
    {131207, "LanguageIdentifier"},
    {131222, "AudioType"},
    {131223, "AudioSamplingRate"},
    {131224, "AudioSamplingResolution"},
    {131225, "AudioDuration"},
    {131226, "AudioOutcue"},
    {131272, "ObjDataPreviewFileFormat"},
    {131273, "ObjDataPreviewFileFormatVer"},
    {131274, "ObjDataPreviewData"},
};

// The counts stop the build when a row is lost or added by accident, so a deliberate change has to
// update them. They do not check the order of the rows, which lookUp relies on.
static_assert(std::size(kMainNames) == 365);
static_assert(std::size(kGpsNames) == 32);
static_assert(std::size(kPrivateNames) == 24);
static_assert(std::size(kIptcNames) == 68);

// The name of the number, or null when the table lacks it.
template <size_t N>
const char* lookUp(const TagName (&table)[N], uint32_t number)
{
    // Finds the first row whose number is not less than the one sought. That row is the match or
    // the next higher one: 260 has no row and lands on 262.
    const auto it = std::lower_bound(std::begin(table), std::end(table), number,
                                     [](const TagName& row, uint32_t n) { return row.number < n; });
    // The end test has to come before the row is read: 70000 is above the last main number, 65535,
    // and gives the end iterator, which must not be dereferenced. The returned pointer is to a
    // string literal, so it stays valid and nobody frees it.
    return it != std::end(table) && it->number == number ? it->name : nullptr;
}

// The number is written in decimal, so 260 gives "Unknown (260)" and two unknown tags in one
// directory remain distinguishable by name.
QByteArray unknownName(uint32_t number)
{
    return "Unknown (" + QByteArray::number(number) + ")";
}

bool isTextTag(uint32_t tag)
{
    switch (tag) {
    case 269:
    case 270:
    case 285:
    case 305:
    case 315:
    case 316:
    case 333:
    case 337:
    case 33432:
        return true;
    default:
        return false;
    }
}

// The bytes up to the first zero, as UTF-8 where they are UTF-8 and as
// Windows-1252 otherwise (null for a null array).
QString textUpToZero(const QByteArray& bytes)
{
    // Keeps an absent value apart from an empty one: a null array gives a null QString, while an
    // array that starts with a zero byte goes on and is converted as an empty text.
    if (bytes.isNull())
        return QString();
    // TIFF texts end in a zero byte, and what follows it is padding or leftovers. A field written
    // without that byte gives -1 here and is taken whole.
    const int zero = bytes.indexOf('\0');
    return Utf8OrWindows1252Text(zero < 0 ? bytes : bytes.left(zero));
}

// What a field the readers take holds, by its tag: a text (the texts the
// table converts, the maker, the model and the time), a block of bytes
// (XMP, IPTC, an ICC profile), a number (the resolutions) or a whole
// number (their unit); nothing is asked of other fields here.
enum class ValueKind { Any, Text, Bytes, Number, WholeNumber };

// Decides which tags fitEntryType examines. The EXIF dates 36867 and 36868 and the user comment
// 37510 come out as Any, so NameTags converts them without a check of their type.
ValueKind valueKindOf(uint32_t tag)
{
    if (isTextTag(tag) || tag == 271 || tag == 272 || tag == 306)
        return ValueKind::Text;
    switch (tag) {
    case 700:
    case 33723:
    case 34675:
        return ValueKind::Bytes;
    case 282:
    case 283:
        return ValueKind::Number;
    case 296:
        return ValueKind::WholeNumber;
    default:
        return ValueKind::Any;
    }
}

// The TIFF integer types, signed and unsigned, of 8, 16, 32 and 64 bits (16 and 17 are the BigTIFF
// ones). The directory offset types 13 and 18 are integers as well but are left out, since they
// hold positions and not values. Types 2 and 7 are missing because their content is bytes, which
// fitEntryType recognises by the value itself.
bool wholeType(int type)
{
    return type == 1 || type == 3 || type == 4 || type == 6 || type == 8 || type == 9 || type == 16 || type == 17;
}

// Whether the entry's values can be read as its field's, as libtiff's
// TIFFReadDirEntry* read them: a text or a block of bytes from bytes, or
// from whole numbers that are each a byte (the node then holds those bytes);
// a number from any kind of number, a whole number from whole numbers. The
// cause where they cannot (IFD and IFD8 hold no value of any such field).
QString fitEntryType(DataNode& node, uint32_t tag)
{
    // An empty result means the entry fits. The node is changed in one case, when whole numbers
    // are gathered into bytes, and then only after all of them have passed, so a refused entry
    // still has its values when this returns.
    const ValueKind kind = valueKindOf(tag);
    const QVariant stored = node.Attribute("Type");
    // A node without a Type attribute did not say how it was stored, so there is nothing to
    // compare and it passes.
    if (kind == ValueKind::Any || !stored.isValid())
        return {};
    const int type = stored.toInt();
    const QString typeName = TagsFileStruct::TypeName(type);
    switch (kind) {
    case ValueKind::Text:
    case ValueKind::Bytes: {
        const char* what = kind == ValueKind::Text ? "text" : "bytes";
        // Looks at what the node holds before its type. A block such as IPTCNAA may be stored as
        // LONG, the type the tag directory writer gives it, and passes here when it already
        // arrives as bytes; testing the type first would send it through the number check.
        if (node.Value(0).userType() == QMetaType::QByteArray)
            return {};
        // Rationals and floating-point values end here, as does any other type that is not a whole
        // number and whose value did not come as bytes.
        if (!wholeType(type))
            return QStringLiteral("its type %1 holds no %2").arg(typeName, QLatin1String(what));
        QByteArray bytes;
        // Each number stands for one byte: SHORT values 72 and 105 become the two bytes of "Hi".
        for (const int64_t v : TagsFileStruct::IntegerValues(node)) {
            // The test is made on the 64-bit value, before it is narrowed. Without it 321 would be
            // cut to 65 and read as the letter A, and a signed -1 would turn into the byte 255.
            // One bad value refuses the whole entry.
            if (v < 0 || v > 255)
                return QStringLiteral("its %1 value %2 is no byte of %3")
                    .arg(typeName)
                    .arg(v)
                    .arg(QLatin1String(kind == ValueKind::Text ? "a text" : "its bytes"));
            bytes.append(char(v));
        }
        // Replaces the numbers by one byte array, which is the form the conversions in NameTags
        // read with ByteArrayValue(0). The Type attribute still names the stored type.
        node.SetValue(bytes);
        return {};
    }
    // A resolution may be stored as any integer, rational or floating-point type; the value is
    // left as it is, and only the type is judged.
    case ValueKind::Number:
        return wholeType(type) || type == 5 || type == 10 || type == 11 || type == 12
                   ? QString()
                   : QStringLiteral("its type %1 holds no number").arg(typeName);
    // Stricter than a resolution: the unit is a code, so a rational or floating-point type is
    // refused even if its value happens to be whole.
    case ValueKind::WholeNumber:
        return wholeType(type) ? QString() : QStringLiteral("its type %1 holds no whole number").arg(typeName);
    default:
        return {};
    }
}

// The first 8 bytes of an EXIF user comment name its character code. The variant's type tells the
// caller what happened: a text when the code was recognised, the untouched bytes when it was not.
// The tag directory writer relies on that difference when it writes the comment back.
QVariant userComment(const QByteArray& value, bool littleEndian)
{
    const QByteArray code = value.left(8);
    const QByteArray text = value.mid(8);
    // The length 8 is passed explicitly because the code contains zero bytes; built from the
    // literal alone, the array would end after "ASCII" and never match. A value of code, "Hi" and
    // two zero bytes gives "Hi".
    if (value.size() >= 8 && code == QByteArray("ASCII\0\0\0", 8)) {
        const int zero = text.indexOf('\0');
        return Utf8OrWindows1252Text(zero < 0 ? text : text.left(zero));
    }
    // The code does not say how the 16-bit units are ordered, so the byte order of the file is
    // handed on.
    if (value.size() >= 8 && code == QByteArray("UNICODE\0", 8))
        return UnicodeCommentText(text, littleEndian);
    // Another code, or a value shorter than 8 bytes, comes back complete with its code, so nothing
    // is lost when it is saved again.
    return value;
}

} // namespace TagNamesDetail

using namespace TagNamesDetail;

// The node must not be null and should be named once. The conversions replace the bytes by texts
// and dates, so a second pass over an ASCII text entry would find neither bytes nor a whole-number
// type and mark it Unread.
void TagsFileStruct::NameTags(const DataNode::ptr& node)
{
    const uint32_t tag = node->Attribute("Id").toUInt();
    const char* name = lookUp(kMainNames, tag);
    node->m_name = name ? QByteArray(name) : unknownName(tag);
    // The name is set before this return, so an entry the reader could not read is still listed
    // under its name. Going on would convert a value that is not there.
    if (node->Attribute("Unread").isValid())
        return;
    // An entry of a type its field's values are not read from loses itself
    // alone, as an entry of no type does (the reader lists it unread).
    if (const QString misfit = fitEntryType(*node, tag); !misfit.isEmpty()) {
        // Clears the refused values, so that later code cannot take them for the field's own. The
        // Unread mark set below also makes a further call return early.
        node->m_values.clear();
        node->m_attributes.remove("Offset");
        node->SetAttribute("Unread", textWithCause("Bad TIFF tag!", misfit));
        return;
    }
    // Has to come before the isTextTag branch, which covers 33432 too: the two texts are separated
    // by a zero byte, and textUpToZero would drop the second. With a null array this test fails,
    // and that branch stores a null text instead.
    if (tag == 33432 && !node->ByteArrayValue(0).isNull()) {
        // The photographer's and the editor's texts.
        node->SetValue(CopyrightText(node->ByteArrayValue(0)));
    } else if (isTextTag(tag)) {
        node->SetValue(textUpToZero(node->ByteArrayValue(0)));
    } else if (tag == 306 || tag == 36867 || tag == 36868) {
        // A date and time that is not whole (blanks for what is unknown, as
        // EXIF allows: "2009:07:  :  :  ") is kept as the text it is.
        const QString text = textUpToZero(node->ByteArrayValue(0));
        // The format has to match in full. "2009:07:14 10:20:30" parses, while "0000:00:00
        // 00:00:00" gives an invalid date because there is no month 0.
        const QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        // Three outcomes: a valid date is stored as a QDateTime; a wholly blank text is stored as
        // an invalid QDateTime, a date without a value; anything else stays text. Blanks with
        // their colons still in place are not blank after trimming, so they stay text as well.
        node->SetValue(when.isValid() || text.trimmed().isEmpty() ? QVariant(when) : QVariant(text));
        // The attribute differs by tag: a number for DateTime, a string for the two EXIF dates.
        // Code that reads Type as a number gets 14 for the first and 0 for the others.
        node->SetAttribute("Type", tag == 306 ? QVariant(14) : QVariant(QStringLiteral("TIFF_DATETIME")));
        // The 20 stored characters have become one value, so the count follows.
        node->SetAttribute("Length", 1);
    } else if (tag == 37510) {
        node->SetValue(userComment(node->ByteArrayValue(0), IsLittleEndian()));
    }
}

// Unlike NameTags, this gives a null array for a number without a row, so a caller can tell an
// unknown tag by testing for empty. GPS and private numbers are not looked up.
QByteArray TagsFileStruct::MainTagName(uint32_t tag)
{
    const char* name = lookUp(kMainNames, tag);
    return name ? QByteArray(name) : QByteArray();
}

// A number the GPS table lacks is not tried in the main table, where it could match an unrelated
// tag: 256 here is "Unknown (256)" and not ImageWidth.
void TagsFileStruct::NameGpsTag(const DataNode::ptr& node)
{
    const uint32_t tag = node->Attribute("Id").toUInt();
    const char* name = lookUp(kGpsNames, tag);
    node->m_name = name ? QByteArray(name) : unknownName(tag);
    if (tag == 0) {
        const QByteArray bytes = node->ByteArrayValue(0);
        QStringList parts;
        for (int i = 0; i < 4; ++i)
            parts.append(QString::number(i < bytes.size() ? uint8_t(bytes[i]) : 0));
        node->SetValue(parts.join(QLatin1Char('.')));
    }
}

// A match here sets the name and leaves the value as it was read. Any other number gets the full
// treatment of NameTags, including its type check and its Unread mark.
void TagsFileStruct::NamePrivateTag(const DataNode::ptr& node)
{
    const uint32_t tag = node->Attribute("Id").toUInt();
    if (const char* name = lookUp(kPrivateNames, tag))
        node->m_name = name;
    else
        NameTags(node);
}

// Besides naming, this converts the release, expiration, creation and digital creation dates and
// times of record 2. DateSent and TimeSent belong to record 1, match no case and keep their
// values.
void TagsFileStruct::NameIptcDataset(const DataNode::ptr& node)
{
    const uint32_t id = node->Attribute("Id").toUInt();
    const char* name = lookUp(kIptcNames, id);
    node->m_name = name ? QByteArray(name) : unknownName(id);
    switch (id) {
    case 0x20000 + 30:
    case 0x20000 + 37:
    case 0x20000 + 55:
    case 0x20000 + 62: {
        // A date given to the year or month only ("20090700", as IPTC
        // writes one) is kept as its text.
        const QString text = node->StringValue(0);
        // "20090714" becomes a QDate, while "20090700" has no day 0 and fails to parse. An empty
        // value fails too and stays a text, unlike a blank TIFF date, which becomes an invalid
        // QDateTime.
        const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        node->SetValue(date.isValid() ? QVariant(date) : QVariant(text));
        node->SetAttribute("Length", 1);
        break;
    }
    case 0x20000 + 35:
    case 0x20000 + 38:
    case 0x20000 + 60:
    case 0x20000 + 63: {
        // A time of universal time (zone +0000) is a QTime, which the IPTC
        // writer writes with that zone; one of another zone, or of none,
        // is kept as its text, zone and all, so that no save changes it.
        const QString text = node->StringValue(0);
        // The first six characters are the time of day and the rest is the zone, which a QTime
        // cannot hold. "101530+0000" becomes 10:15:30; "101530+0200" and a bare "101530" parse
        // just as well here but are kept as text by the zone test below.
        const QTime time = QTime::fromString(text.left(6), QStringLiteral("HHmmss"));
        node->SetValue(time.isValid() && text.mid(6) == QLatin1String("+0000") ? QVariant(time) : QVariant(text));
        // Set for both outcomes, since the node holds one value whether it became a time or stayed
        // a text.
        node->SetAttribute("Length", 1);
        break;
    }
    default:
        break;
    }
}

} // namespace Pelor::Document::FileFormat
