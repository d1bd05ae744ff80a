#pragma once

// The interface every image format implements, its capability and loss bit
// sets, the colour-model vocabulary of planes, and the shared helpers of the
// formats: the logging category "lib.ff", the cancellation and progress
// points of long loops, the compaction of uniform tiles after a load, and
// the replacement of virtual embedded profiles by built-in ones.
//
// A format object holds only an option word and the translated text of its
// last failure; the registry creates, owns and deletes it. Format entry
// points catch every exception (RunGuarded): a FileFormatError's message
// becomes m_error, anything else "Unknown exception" with its words
// (caughtFailureText); both are logged at critical level as
// "<Class>::<Operation>() : exception caught %s".

#include "cmm/profile/Profile.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/core/MetaData.h"
#include "document/layers/LayerVisitor.h"
#include "fileformat/core/FileSaveOptions.h"

#include <QImage>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>

class QIODevice;

namespace Pelor::DataStorage {
class ColorExchange;
class ProgressData;
}

namespace Pelor::Document::FileFormat {

using FileSaveOptionsPtr = Pelor::SharedPtr<FileSaveOptionsBase>;

// Capability word of a format and used word of the loss analysis.
enum eFeature : uint32_t {
    Load = 0x1,
    Save = 0x2,
    Alpha = 0x4,
    Profile = 0x8,
    ExifIptc = 0x10,
    CurrentDocument = 0x20,
    Layers = 0x40,
    SpecialLayers = 0x80,
    SmartObjects = 0x100,
    Paths = 0x200,
    AlphaChannels = 0x400,
    OtherMetadata = 0x800,
};

// What saving drops; the low bits differ from eFeature.
enum eLost : uint32_t {
    LostAlpha = 0x2,
    LostProfile = 0x4,
    LostExifIptc = 0x8,
    LostOtherMetadata = 0x10,
    LostCurrentDocument = 0x20,
    LostLayers = 0x40,
    LostSpecialLayers = 0x80,
    LostSmartObjects = 0x100,
    LostPaths = 0x200,
    LostAlphaChannels = 0x400,
    LostColorModel = 0x800,
    LostDepth = 0x1000,
};

// Channel masks of the colour models beside pixel storage's kColorChannels
// (0x1FFE), kRgbChannels (0x1C) and kCmykChannels (0x1E0); the document
// level keeps the channels 0x3FFFE of a plane.
inline constexpr uint32_t kGrayChannels = 0x2;
inline constexpr uint32_t kLabChannels = 0xE00;
inline constexpr uint32_t kFifthModelChannels = 0x1000;
inline constexpr uint32_t kAlphaChannel = 0x2000;
inline constexpr uint32_t kLayerMaskChannel = 0x4000;
inline constexpr uint32_t kDocumentChannels = 0x3FFFE;

// Colour model codes: 1 gray, 2 RGB, 3 CMYK, 4 Lab, 5 the fifth model, 0
// other. A channel set's model by exact equality of its colour channels.
int colorModelOfChannels(DataStorage::ChannelSet channels);
int planeColorModel(const DataStorage::PixelPlane& plane);

// The depth a format of 8 and 16-bit integer samples stores a plane's in:
// 16-bit and floating-point samples as 16 bits (-2), so that no more of
// their precision goes than the format must lose; others as 8 bits (-1).
inline constexpr int IntegerSampleDepth(int depth) { return depth == -2 || depth == -3 || depth == -4 ? -2 : -1; }

// What GetImageInfo reports; the colour model in the format's own mapping.
struct ImageInfo {
    int width = 0;
    int height = 0;
    int bitsPerSample = 0;
    int channels = 0;
    int colorModel = 0;
};

// The "/TMP/FileHints" key under which a reader keeps the ink data of a
// duotone picture it read as grey (PSD's colour mode data, as stored).
inline constexpr char kDuotoneDataHint[] = "DuotoneData";
// The "/PELOR" keys under which a PSD read keeps the document's global
// light (its angle and altitude resources, whole degrees as stored): the
// effects records a save writes as read take their light from them where
// they say "use global light". A record of the document kept for those
// records, not a metadata value of its own.
inline constexpr char kGlobalLightAngleKey[] = "GlobalLightAngle";
inline constexpr char kGlobalLightAltitudeKey[] = "GlobalLightAltitude";
// The "/PELOR" key under which a PSD read keeps the four unit fields of its
// resolution resource as stored (horizontal resolution unit, width unit,
// vertical resolution unit, height unit; blank-separated numbers): the
// units the editor shows the document in, which a PSD save writes back.
inline constexpr char kResolutionDisplayUnitsKey[] = "ResolutionDisplayUnits";
// Whether a value of "/PELOR" is one of those kept records.
bool IsKeptDocumentRecordKey(const QByteArray& name);
// What a save that does not keep that data tells: the picture goes out as
// grey, without its inks; empty for metadata without it.
QString DuotoneSaveWarning(const MetaData::ptr& metadata);
// The "/TMP/FileHints" key under which a reader notes that the picture is
// of an indexed file, read in its colours (RGB, or grey where the palette
// is a grey ramp): the number of the palette's colours, or 0 for a bitmap
// (1-bit, black and white) file read as 8-bit grey. No writer writes a
// palette of colours or 1-bit pixels, so a save says the mode is not kept;
// only the BMP writer's grey table holds every grey a grey palette has.
inline constexpr char kIndexedSourceHint[] = "IndexedColours";
// Notes an indexed source of `paletteColours` colours (0: a bitmap).
void NoteIndexedSource(MetaData& metadata, int paletteColours);
// The noted colour count: -1 without the note.
int IndexedSourceColours(const MetaData::ptr& metadata);
// What a save by the writer of the extension tells of that mode; empty for
// metadata without the note.
QString IndexedSaveWarning(const MetaData::ptr& metadata, const char* extension);
// The "/TMP/FileHints" key under which a reader notes that the picture is
// of a file of integer samples of fewer than 8 bits (no palette), widened to
// 8 bits as libpng and libtiff widen them (1 bit to 0 and 255, 2 bits times
// 85, 4 bits times 17): the bits of a sample. No writer writes such
// samples but TGA's packed pixels (5 bits), so a save says the depth is not
// kept.
inline constexpr char kLowDepthSourceHint[] = "SampleBits";
// Notes a source of `bitsPerSample`-bit samples of the colour model (1
// grey, 2 RGB ...) when they are fewer than 8: 1-bit grey is a bitmap
// (NoteIndexedSource), any other the bits of a sample.
void NoteLowDepthSource(MetaData& metadata, int bitsPerSample, int colorModel);
// The noted bits of a sample: 0 without the note.
int LowDepthSourceBits(const MetaData::ptr& metadata);
// What a save by the writer of the extension tells of those samples; empty
// for metadata without the note.
QString LowDepthSaveWarning(const MetaData::ptr& metadata, const char* extension);

class FileFormatBase {
public:
    FileFormatBase() = default;
    FileFormatBase(const FileFormatBase&) = delete;
    FileFormatBase& operator=(const FileFormatBase&) = delete;
    virtual ~FileFormatBase() = default;

    virtual int ReservedA() = 0;
    virtual const char* Extension() = 0;
    // ASCII filter text of the file dialog, e.g. "Portable Network Graphics
    // (*.png)"; the registry takes the extensions from it.
    virtual const char* FilterText() = 0;
    // Opens the device for reading when needed and checks the signature;
    // sets m_error ("Bad File Format") when the data is not of this format.
    virtual bool Probe(QIODevice* device) = 0;
    virtual int Capabilities() = 0;
    // The largest side the format can save; 4294967295 means no limit.
    virtual unsigned MaxDimension() { return 4294967295u; }
    virtual int FormatId() = 0;
    // The format's name in its texts, by its id: "JPEG", "WebP", "Radiance
    // HDR", "TGA", "PSD", "PSB" ...; the extension for an id of no format.
    const char* FormatName();
    // The refusal of a save of a width x height picture with a side above
    // MaxDimension, given before anything is written: empty when it fits,
    // else "JPEG stores pictures of at most 65500 pixels a side; this one
    // is 65501 x 1 pixels" (context "FileFormat"). Every format and its
    // callers refuse by it.
    QString SideLimitRefusal(int64_t width, int64_t height);
    virtual int ChooseColorModel(int model) { return model; }
    virtual int ChooseDepth(int depth) { return depth; }
    virtual DataStorage::ChannelSet ChooseChannels(DataStorage::ChannelSet channels) { return channels; }
    // LostPlaneFeatures of the current document, then what the document
    // holds beyond its plane: the current entry, paths, alpha channels and,
    // unless option bit 0x4 is set, layers, special layers and smart objects
    // (LayersCountVisitor). An empty list uses and loses nothing.
    virtual void LostDocumentFeatures(const NamedDocumentList& documents, const DataStorage::PixelPlane& plane,
                                      uint32_t& used, uint32_t& lost);
    // What saving the plane would keep (used, eFeature) and drop (lost,
    // eLost): colour model, depth, profile, transparency and, when a
    // metadata object is given, its top-level sections (metadataFeatures).
    virtual void LostPlaneFeatures(const DataStorage::PixelPlane& plane, const CMM::cProfile::ptr_t& profile,
                                   const MetaData::ptr& metadata, uint32_t& used, uint32_t& lost);

    // A one-layer document from LoadPlane, appended to the list: the layer is
    // "Background" when the plane's alpha is uniformly opaque (8, 16-bit or
    // float), else "Layer 1"; a channel from LoadChannel becomes its mask;
    // an embedded preview becomes the thumbnail of the root and the layer.
    // False, the list unchanged, when the plane does not load.
    virtual bool LoadData(QIODevice* device, NamedDocumentList& documents, DataStorage::ProgressData* progress);

    // Loads the first image into the plane and returns its embedded profile
    // (may stay empty), adds the file's metadata sections to `metadata` when
    // one is given and, when asked, an embedded preview. The handle is in
    // and out: a format may detach it before writing (the camera raw one
    // does), so the caller reads the sections through its own handle. On
    // failure false with m_error set; data of another format leaves "Bad
    // File Format".
    virtual bool LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                           MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress) = 0;
    // The file's metadata sections only; false for a null metadata object.
    virtual bool LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata) = 0;
    virtual bool GetImageInfo(QIODevice* device, ImageInfo& info);
    virtual QList<ISize> GetThumbnailSizes(QIODevice* device);
    // Base: "Bad File Format", so the registry tries the next format.
    virtual bool LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                               DataStorage::ProgressData* progress);
    // A single-channel image into the 8-bit channel; base false.
    // The handle may be given a private copy (a shared channel is detached
    // before it is filled), so the caller passes its own handle.
    virtual bool LoadChannel(QIODevice* device, DataStorage::DataChannel::shared_ptr_t& channel);
    virtual bool ReservedB() { return false; }
    // A new save option set (one reference), without or with its panel.
    virtual FileSaveOptionsPtr CreateSaveOptions(int model, int depth, const ISize& size, unsigned capabilities,
                                                 unsigned lost, const QString& section) = 0;
    virtual FileSaveOptionsPtr CreateSaveOptionsWithPanel(int model, int depth, const ISize& size,
                                                          unsigned capabilities, unsigned lost,
                                                          const QString& section) = 0;
    // SetPlaneForSave with the current document's profile and metadata;
    // m_warnings then holds what the save leaves out that the document
    // holds (DuotoneSaveWarning, IndexedSaveWarning, LowDepthSaveWarning,
    // DepthSaveWarning of the plane's depth).
    virtual void PrepareDocumentForSave(const FileSaveOptionsPtr& options, const NamedDocumentList& documents,
                                        const DataStorage::PixelPlane& plane);
    // Hands the plane and the document's metadata to the save record
    // (shared). A plane with a profile of its own keeps it; one without (a
    // layer's plane, whose colours are the document's) takes the profile
    // given when it fits the plane's colour model, so that one-layer
    // documents keep their profile as composited ones do.
    virtual void SetPlaneForSave(const FileSaveOptionsPtr& options, const DataStorage::PixelPlane& plane,
                                 const CMM::cProfile::ptr_t& profile, const MetaData::ptr& metadata);
    // Converts the record's plane to the model, depth and profile the format
    // keeps, then composites a dropped alpha over white.
    virtual void ConvertForSave(const FileSaveOptionsPtr& options);
    // The conversion step of ConvertForSave on one plane, by the record's
    // feature words (alpha is kept).
    void ConvertPlaneForSave(const FileSaveOptionsBase& options, DataStorage::PixelPlane& plane);
    virtual bool Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress) = 0;

    // Option word; bit 0x4 skips the layer census of the loss analysis.
    int32_t m_options = 0;
    // Translated text of the last failed load, info or thumbnail operation.
    QString m_error;
    // What the last load (LoadPlane, LoadData) read with damage, one line
    // per repair its reader made under the format's rules (rows zero-filled,
    // a block or a layer's data dropped); empty after a clean load. The load
    // itself succeeded with what it could read. After PrepareDocumentForSave
    // and Save, what the save leaves out of the document, one line each.
    QStringList m_warnings;
    // What the last load passed over that is no damage, one line each: data
    // of a later version of the format, of a kind its reader does not know
    // (the load is whole). Empty after a load without such data.
    QStringList m_notes;
    // Whether the last refusal as "Bad File Format" was of data of this
    // format's own kind that it does not read (a TIFF file under another
    // name, a WebP whose container does not parse, an OS/2 bitmap array), so
    // that the registry gives its words where no other format reads the
    // data. The registry clears it before each attempt.
    bool m_ownKindRefused = false;
    // Camera raw loads keep the linear ProPhoto plane in the metadata
    // ("/TMP/FILTER_Raw" "rawData") when set; this product never sets it.
    bool storeRawData = false;

protected:
    // Begins m_warnings of a save of a document of the metadata with what
    // every format's save leaves out of it (DuotoneSaveWarning,
    // IndexedSaveWarning, LowDepthSaveWarning) and, for a picture of the
    // element type `depth` (0: none), DepthSaveWarning; a format that keeps
    // the duotone does not call it.
    void StartSaveWarnings(const MetaData::ptr& metadata, int depth = 0);
    // What a save of a picture of the element type `depth` tells where the
    // format writes fewer bits a sample (ChooseDepth): "the 16-bit samples
    // are not kept (the JPEG writer writes samples of at most 8 bits): the
    // picture is saved at 8 bits"; empty where it keeps them.
    QString DepthSaveWarning(int depth);
    // Adds to m_warnings what the save leaves out of the metadata's text
    // and metadata fields, by the format's extension (MetadataLeftOut),
    // unless the user turned the format's metadata off.
    void TellMetadataLeftOut(const FileSaveOptionsBase& options, const MetaData::ptr& metadata);
    // Runs one entry point: returns what `body` returns, or false after
    // turning an exception into m_error and a critical log line
    // "<className>::<operation>() : exception caught %s".
    bool RunGuarded(const char* className, const char* operation, const std::function<bool()>& body);
    // The picture of a layered file: the document LoadData reads, composited
    // by a temporary work space's scene graph, with its profile, metadata
    // and, when asked for, thumbnail. A failed load leaves the plane,
    // profile, metadata and thumbnail as they were.
    bool LoadLayersComposite(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                             MetaData::ptr& metadata, QImage* thumbnail, DataStorage::ProgressData* progress,
                             const char* className);
};

// The layer census of the loss analysis over a document's tree (groups
// first, children from the top): every group but the root counts one layer
// and one special layer; a raster layer counts one layer, two with layer
// effects; any other kind one layer and one special layer, and a smart
// object also one smart object.
class LayersCountVisitor : public LayerVisitor {
public:
    LayersCountVisitor() : LayerVisitor(true, true) {}
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    int layers = 0;
    int special = 0;
    int smart = 0;
};

// The library's logging category "lib.ff".
const QLoggingCategory& logCategory();

// Throws FileFormatError "Canceled by user" when the record is cancelled.
void CheckCanceled(DataStorage::ProgressData*& progress);
// CheckCanceled, then one step on the record.
void StepProgress(DataStorage::ProgressData*& progress);

// Runs the uniform-tile test on every tile of every channel, so uniform
// tiles are kept compactly; changes no pixel.
void CompactPlane(DataStorage::PixelPlane& plane);

// The metadata kinds of the loss analysis (ExifIptc, OtherMetadata or both)
// from the names of the root's sections, compared case-sensitively: "EXIF",
// "IPTC" and "XMP" are EXIF/IPTC metadata; "GPS", "TEXT", "STD" and "TMP"
// (the file-structure data of the last load) count as nothing; any other
// name, also one that differs from these only in letter case, is other
// metadata. An "Author" or "Copyright" value (any letter case) in the
// section "/STD" (found in any letter case) is EXIF/IPTC metadata too. 0 for
// a null or empty tree.
uint32_t metadataFeatures(const MetaData::ptr& metadata);

using DataStorage::IsAlphaUniformlyOpaque;

// Whether the plane has an alpha channel that is not uniformly opaque (255,
// 65535, 1.0); a uniform NaN or a uniform value of another element type
// counts as transparent.
bool HasTransparentAlpha(const DataStorage::PixelPlane& plane);

// Composites the plane over white and removes its alpha channel. 8 and
// 16-bit: v' = floor(v*a/max) + floor(w*(max-a)/max); float and double:
// v' = v*a + w*(1-a), where white paper w is the top of the range (so the
// grey and RGB channels get floor(v*a/max) + max - a and v*a + (1-a)), 0 in
// the ink channels C, M, Y and K, and the neutral middle (128, 32896, 0.5)
// in Lab's a and b. Planes whose channels do not share one element type
// keep their colours; the alpha channel is removed in every case.
void FlattenAlpha(DataStorage::PixelPlane& plane);

// The document a flat file reads as: one raster layer of the plane (the
// plane takes the profile), named "Background" when its alpha is opaque,
// else "Layer 1", with the mask when one is given, the document in the
// profile with the metadata (an empty set when null). `layerId`, when
// given, receives the layer's id. FileFormatBase::LoadData makes its
// document so, and a plane saved without a document goes out as one.
DocumentData::ptr_t OnePictureDocument(const DataStorage::PixelPlane::ptr_t& plane, const CMM::cProfile::ptr_t& profile,
                                       const MetaData::ptr& metadata,
                                       const DataStorage::DataChannel::shared_ptr_t& mask = {},
                                       uint32_t* layerId = nullptr);

// The profile a layer's plane holds its colours in: the plane's own, else
// the document's when it fits the plane's colour model (a layer's plane
// carries none: its colours are the document's).
CMM::cProfile::ptr_t PlaneProfile(const DataStorage::PixelPlane& plane, const CMM::cProfile::ptr_t& documentProfile);

// The ICC bytes of a profile a writer embeds; empty for no profile. A
// profile that does not serialise, or one the colour engine converts no
// colours through (a reader would fail on the file), throws FileFormatError
// "Cannot write the color profile!": a file is never written without the
// profile it was to carry, nor with one that cannot be used.
QByteArray SerializedProfile(const CMM::cProfile::ptr_t& profile);

// The ICC bytes a writer embeds where the profile is kept: the plane's
// profile, or for a plane without one the working profile of the colour
// model (1 gray, 2 RGB, 3 CMYK, 4 Lab). Empty where the user leaves the
// profile out (kept false: the colours are then those a reader takes a
// file without one for, as ConvertForSave gives them) or there is none to
// write. Throws as SerializedProfile.
// With metadata that note the file's own profile as read (below), those
// bytes where they stand for the profile written.
QByteArray EmbeddedProfileBytes(const DataStorage::PixelPlane& plane, bool kept, int model,
                                const MetaData::ptr& metadata = MetaData::ptr());

// The "/TMP/FileHints" key under which a reader keeps the bytes of a
// file's own profile that it took for the built-in profile of the same
// colours (ResolveVirtualProfile), so that a save of pictures in that
// profile writes the profile as read, not the built-in's bytes.
inline constexpr char kProfileAsReadHint[] = "ProfileAsRead";
// Notes the profile `read` (as ReadEmbeddedProfile gave it) into the
// metadata's file hints where `resolved` (what ResolveVirtualProfile made
// of it, for pictures of the model) is another profile of the same colour
// model: the built-in one it was taken for. Nothing otherwise.
void NoteProfileAsRead(MetaData& metadata, const CMM::cProfile::ptr_t& read, const CMM::cProfile::ptr_t& resolved,
                       int model);
// The ICC bytes a save writes for the profile: the bytes the metadata note
// as read where they resolve to that very profile (the file's own bytes
// of it), else its own (SerializedProfile, which throws as it does).
QByteArray ProfileBytesForSave(const CMM::cProfile::ptr_t& profile, const MetaData::ptr& metadata);

// Whether the file the options write carries a profile: the format keeps
// one and the user keeps it, and the picture is not one that goes without
// (m_withoutProfile: a grey picture read without a profile).
bool ProfileWritten(const FileSaveOptionsBase& options);

// Whether a grey picture was read from a file without a profile (the
// read's "MissingProfile" hint in the metadata) and still holds the
// built-in grey the reader gave it: its greys are those every reader shows
// such a file in, the working RGB's, whatever that grey profile says; it
// goes out with those samples and without a profile wherever it stays grey
// (a grey profile would give other greys), and into RGB as those greys.
bool GreyReadWithoutProfile(const MetaData::ptr& metadata, const CMM::cProfile::ptr_t& profile);

// For a save that leaves the document's profile out (UsedProfile false) of
// a layered file: a copy of the document with the planes of its raster
// layers converted to the working profile of its colour model (grey to the
// working RGB's greys), its profile none, so that the file shows the
// colours a reader takes a file without profile for; null when the
// document's colours are shown so already (in the working profile, a grey
// picture read without a profile, no profile) or no transform converts
// them.
DocumentData::ptr_t DocumentInWorkingProfile(const DocumentData& document);
// A colour of a profile of RGB or CMYK into the working profile of its
// kind, within the range a file without a profile holds (as the pixels
// are); a grey of a profile into the working RGB's greys, as a grey
// document's pixels go (the green of its conversion); false when no
// transform converts it. Other colours (Lab, of no profile: in the working
// one already) stay as they are.
bool ColourInWorkingProfile(DataStorage::ColorExchange& colour);

// The picture of such a converted copy (DocumentPicture): its layers
// composited as a reader of the file composites them, in the working
// profile. A save that writes
// the converted layers writes this as the file's own picture (its merged
// image or composite): the picture given, converted as one plane, is
// another wherever layers blend, and the same file saved again would give
// this one.
DataStorage::PixelPlane PictureOfConverted(const DocumentData::ptr_t& converted);

// Replaces a missing, mismatched or virtual embedded profile by the built-in
// profile of the model; true when the profile was missing. A profile taken
// for a built-in one keeps its rendering intent (SharedProfileWithIntent).
// A profile is taken for the built-in one it names where it holds its
// colours for pictures of `elementType` samples (CMM::SameColors: looser
// for 8-bit samples than for 16-bit and float ones).
bool ResolveVirtualProfile(CMM::cProfile::ptr_t& profile, int model,
                           int elementType = DataStorage::ElementType::UInt8);
// The element type of a file's samples of that many bits: 8-bit for up to
// 8, 16-bit for up to 16, float beyond.
inline int SampleTypeOfBits(int bits)
{
    return bits <= 8 ? DataStorage::ElementType::UInt8
                     : bits <= 16 ? DataStorage::ElementType::UInt16 : DataStorage::ElementType::Float;
}

// A shared profile (a built-in one) under a file's rendering intent (0 to
// 3): the profile itself where its intent is that one, else one copy of it
// under the intent, the same object for every read of the pair, so that
// pictures read with it are of one profile and a save writes the intent
// into the profile's header.
CMM::cProfile::ptr_t SharedProfileWithIntent(const CMM::cProfile::ptr_t& shared, uint32_t intent);

// The ICC profile a file embeds, for its pictures of colour model `model`
// (1 gray, 2 RGB, 3 CMYK, 4 Lab; 0: not known): null when the bytes are
// empty; when the profile cannot be used (damaged data, a required tag
// missing, a later version, another colour model, ...), a line in `damage`
// that names the profile and what is wrong and says that the picture is
// read as one without a profile, and null: the reader then reads the
// picture exactly as one of its kind without a profile, and nothing of the
// profile is written anywhere.
CMM::cProfile::ptr_t ReadEmbeddedProfile(const QByteArray& bytes, int model, QStringList& damage);

} // namespace Pelor::Document::FileFormat
