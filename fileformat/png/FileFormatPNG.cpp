// The PNG format's entry points over PngFileStruct; failures become the
// format's error text (logged for LoadPlane and Save, silent otherwise).

#include "fileformat/png/FileFormatPNG.h"

#include "cmm/planes/Thumbnail.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/png/PngFileStruct.h"

#include <QIODevice>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace Pelor::Document::FileFormat {

// On success the device is open for reading and stands at byte 0. The load and information methods
// call this first and go on to build a PngFileStruct only when it gives true; a refusal of the
// file leaves its reason in m_error.
bool FileFormatPNG::Probe(QIODevice* device)
{
    if (!device)
        return false;
    if (!device->isOpen() || !device->isReadable()) {
        // A device open for writing only has to be closed first, since Qt does not reopen an open
        // device in another mode.
        if (device->isOpen())
            device->close();
        if (!device->open(QIODevice::ReadOnly)) {
            m_error = formatText("Can not open file");
            return false;
        }
    }
    static const char signature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1A), '\n'};
    char head[8] = {};
    // A file shorter than eight bytes fails the count, so the comparisons below are skipped and it
    // gets the general signature message.
    const bool read = device->seek(0) && device->read(head, 8) == 8;
    device->seek(0);
    if (read && std::equal(head, head + 8, signature))
        return true;
    // The signatures of PNG's siblings: the same bytes with another first
    // byte and name.
    if (read && std::equal(head + 4, head + 8, signature + 4)) {
        const QByteArray name(head + 1, 3);
        // First byte and name have to agree: a file with byte 0x8A but the name "PNG" is reported
        // as having no PNG signature, not as MNG.
        const bool mng = uint8_t(head[0]) == 0x8A && name == "MNG";
        if (mng || (uint8_t(head[0]) == 0x8B && name == "JNG")) {
            m_error = textWithCause("Bad File Format",
                                    QStringLiteral("the file starts with %1's signature, not PNG's: %1 files are not read")
                                        .arg(QLatin1String(mng ? "MNG" : "JNG")));
            m_ownKindRefused = true;
            return false;
        }
    }
    m_error = textWithCause("Bad File Format", QStringLiteral("the file does not start with PNG's 8-byte signature"));
    return false;
}

// The answer includes alpha (0x2000) whether or not the given set has it. Anything whose colour
// part is not exactly gray becomes RGB, in step with ChooseColorModel, which turns every model but
// 1 into 2.
DataStorage::ChannelSet FileFormatPNG::ChooseChannels(DataStorage::ChannelSet channels)
{
    const uint32_t color = channels.bits() & DataStorage::kColorChannels.bits();
    return DataStorage::ChannelSet(color == kGrayChannels ? 0x2002 : 0x201C);
}

// No exception gets past this method. A body that returns false without throwing keeps the m_error
// it set itself, as LoadThumbnail's does.
bool FileFormatPNG::RunQuiet(const std::function<bool()>& body)
{
    try {
        return body();
    } catch (const FileFormatError& error) {
        m_error = error.m_message;
    } catch (...) {
        m_error = caughtFailureText();
    }
    return false;
}

bool FileFormatPNG::LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                              MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress)
{
    // Cleared before the probe, so that a refused file does not show the lines of an earlier load.
    m_warnings.clear();
    m_notes.clear();
    if (!Probe(device))
        return false;
    return RunGuarded("FileFormatPNG", "LoadPlane", [&] {
        PngFileStruct png(device);
        png.ReadStructure();
        // Has to follow ReadStructure: it looks chunks up in the index built there and chooses
        // between them by m_colorModel. It can leave the profile as it was when the file's colour
        // chunks give none.
        png.ReadProfile(profile);
        // Keeps hold of the profile as the file gave it, because the next call may replace it;
        // NoteProfileAsRead needs both.
        const CMM::cProfile::ptr_t read = profile;
        const bool missing = ResolveVirtualProfile(profile, png.m_colorModel, SampleTypeOfBits(png.m_bitDepth));
        if (!preview) {
            png.LoadPlaneSubsampled(plane, 1, progress);
        } else {
            DataStorage::PixelPlane reduced;
            // Both planes are filled in one call, and the preview is then made from the reduced
            // plane instead of the full one.
            png.LoadPlaneAndPreview(plane, reduced, 512, progress);
            // The thumbnail call is given just the plane, so the resolved profile has to be
            // attached to it beforehand.
            reduced.setProfile(profile);
            DataStorage::thumbnail(*preview, reduced, 256);
        }
        if (metadata) {
            WriteMetaData(png, *metadata);
            if (missing)
                metadata->GetSectionRW("/TMP/FileHints")->SetValue("MissingProfile", true);
            NoteProfileAsRead(*metadata, read, profile, png.m_colorModel);
        }
        CompactPlane(plane);
        // Taken over after the pixels because ReadTransparency, which ReadStructure does not call,
        // can add damage lines too. A load that throws earlier does not get this far.
        m_warnings = png.m_damage;
        m_notes = png.m_notes;
        return true;
    });
}

// Expects a structure on which ReadStructure has run: apart from the time, which is read here, the
// values come from the fields it filled.
void FileFormatPNG::WriteMetaData(PngFileStruct& png, MetaData& metadata)
{
    MetaDataSection::ptr& std = metadata.GetSectionRW("/STD");
    std->SetValue("XResolution", png.m_xResolution);
    std->SetValue("YResolution", png.m_yResolution);
    std->SetValue("ResolutionUnit", int(png.m_resolutionUnit));
    std->SetValue("Width", png.m_width);
    std->SetValue("Height", png.m_height);
    metadata.GetSectionRW("/TMP/FileHints")->SetValue("FileFormat", QStringLiteral("PNG"));
    // The palette holds three bytes a colour, so 768 bytes are noted as 256 colours. Besides
    // palette pictures, PNG allows depths below 8 just for plain gray, type 0.
    if (png.m_colorType == 3)
        NoteIndexedSource(metadata, int(png.m_palette.size() / 3));
    else if (png.m_colorType == 0)
        NoteLowDepthSource(metadata, png.m_bitDepth, 1);
    SetStoredOrientation(metadata, png.m_exifOrientation);
    // A tIME chunk that is absent, of the wrong length, with a bad CRC or with an impossible date
    // such as month 13 gives false, and DateTime is left unset.
    if (png.ReadTime())
        metadata.GetSectionRW("/TMP/IFD0")->SetValue("DateTime", png.m_dateTime);
}

// Reads neither pixels nor profile, so it cannot tell whether a profile is missing and sets no
// such hint.
bool FileFormatPNG::LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata)
{
    if (!Probe(device) || !metadata)
        return false;
    return RunQuiet([&] {
        PngFileStruct png(device);
        png.ReadStructure();
        WriteMetaData(png, *metadata);
        return true;
    });
}

bool FileFormatPNG::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    if (!Probe(device))
        return false;
    return RunQuiet([&] {
        PngFileStruct png(device);
        png.ReadStructure();
        info.width = int(png.m_width);
        info.height = int(png.m_height);
        // These are the values as stored, not those of the loaded plane: a 4-bit palette picture
        // gives 4 bits and 1 channel, yet colour model 2 unless its palette is a gray ramp.
        info.bitsPerSample = png.m_bitDepth;
        info.channels = png.m_samplesPerPixel;
        info.colorModel = png.m_colorModel;
        return true;
    });
}

QList<ISize> FileFormatPNG::GetThumbnailSizes(QIODevice* device)
{
    QList<ISize> sizes;
    if (!Probe(device))
        return sizes;
    // The result can be ignored: the size is appended after the structure has been read, so a
    // failure leaves the list empty.
    RunQuiet([&] {
        PngFileStruct png(device);
        png.ReadStructure();
        sizes.append(ISize(int(png.m_width), int(png.m_height)));
        return true;
    });
    return sizes;
}

bool FileFormatPNG::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                  DataStorage::ProgressData* progress)
{
    if (!Probe(device))
        return false;
    return RunQuiet([&] {
        PngFileStruct png(device);
        png.ReadStructure();
        CMM::cProfile::ptr_t profile;
        png.ReadProfile(profile);
        DataStorage::PixelPlane plane;
        // The factor is the largest of 8, 4 and 2 that leaves at least one side no smaller than
        // largestSide, else 1. For 1000 x 800 and 256, an eighth (125 x 100) and a quarter (250 x
        // 200) are too small, a half (500 x 400) is enough, so it is 2.
        png.LoadPlaneSubsampled(plane, PngFileStruct::ReductionFactor(png.m_width, png.m_height, largestSide),
                                progress);
        // Model and sample type are asked of the plane just read, since that is what the profile
        // will describe.
        ResolveVirtualProfile(profile, planeColorModel(plane), plane.colorType());
        plane.setProfile(profile);
        if (DataStorage::thumbnail(image, plane, largestSide))
            return true;
        m_error = formatText("Bad File Format");
        return false;
    });
}

FileSaveOptionsPtr FileFormatPNG::CreateSaveOptions(int model, int depth, const ISize&, unsigned capabilities,
                                                    unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsPNG(this, model, depth, capabilities, lost, section, false));
}

// Differs from CreateSaveOptions in the last argument alone; both ignore the size.
FileSaveOptionsPtr FileFormatPNG::CreateSaveOptionsWithPanel(int model, int depth, const ISize&,
                                                             unsigned capabilities, unsigned lost,
                                                             const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsPNG(this, model, depth, capabilities, lost, section, true));
}

// An inch is 0.0254 m: 300 dots per inch give 11811.02, stored as 11811, and 72 give 2834.65,
// stored as 2835.
uint32_t FileFormatPNG::PixelsPerMetre(double dotsPerInch)
{
    return RoundPerMetre(dotsPerInch / 0.0254);
}

// The test is written as "not greater than zero" because comparisons with NaN are false, which
// sends NaN the same way as zero and negative values.
uint32_t FileFormatPNG::RoundPerMetre(double perMetre)
{
    // A positive value below half a pixel is the field's smallest, 1, as a
    // value past its largest is that largest: either is the nearest it holds.
    if (!(perMetre > 0.0))
        return 0;
    const double value = std::max(1.0, std::round(perMetre));
    // Compared as a double before the conversion, since converting a value outside uint32_t's
    // range is undefined; infinity also ends at the largest value.
    return value >= double(kLargestPerMetre) ? kLargestPerMetre : uint32_t(value);
}

// The checks come before the first write, so a job refused by them leaves the device untouched.
// After that the order is PNG's: header first, resolution and profile ahead of the image data, end
// chunk last.
bool FileFormatPNG::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress)
{
    // Options made for another format, like null ones, become null here and are refused.
    auto* job = dynamic_cast<FileSaveOptionsPNG*>(options.get());
    if (!job || !job->m_device)
        return false;
    const DataStorage::PixelPlane& plane = job->m_plane;
    // Alpha has to be both among the job's capabilities and among the features it uses.
    const bool alpha = (job->m_capabilities & eFeature::Alpha) && (job->m_usedFeatures & eFeature::Alpha);
    const uint32_t color = plane.presentChannels(DataStorage::kColorChannels).bits();
    // Model 0 stands for neither gray nor RGB and is refused below.
    int model = 0;
    if (color == kGrayChannels)
        model = 1;
    else if (color == 0x1C)
        model = 2;
    if (model == 0 || plane.width() <= 0 || plane.height() <= 0)
        return false;
    return RunGuarded("FileFormatPNG", "Save", [&] {
        PngFileStruct png(job->m_device);
        png.m_width = uint32_t(plane.width());
        png.m_height = uint32_t(plane.height());
        png.m_bitDepth = job->m_bitDepth == 16 ? 16 : 8;
        // PNG's colour type is a sum of bits, 2 for colour and 4 for alpha: gray is 0, RGB 2, gray
        // with alpha 4 and RGB with alpha 6.
        png.m_colorType = uint8_t((model == 1 ? 0 : 2) | (alpha ? 4 : 0));
        png.m_interlace = job->m_interlaced ? 1 : 0;
        // The samples written always agree with the colour type: an absent
        // alpha channel is written opaque.
        png.m_samplesPerPixel = uint8_t((model == 1 ? 1 : 3) + (alpha ? 1 : 0));
        png.m_colorModel = model;
        // No tIME chunk: two saves of one picture give the same bytes.
        png.WriteHeader();
        png.WriteSoftware();
        if (job->m_resolution) {
            // Per metre from per inch or per centimetre; no unit (an aspect
            // ratio) as the chunk's unit 0. A value that rounds to no pixel
            // per metre is written as 1 (a chunk of 0 is invalid), and told.
            uint32_t x = PixelsPerMetre(screenResolutionSetting());
            uint32_t y = x;
            uint8_t unit = 1;
            if (const std::optional<StoredResolution> r = storedResolution(job->m_metadata)) {
                // An aspect ratio is turned into two whole numbers. Otherwise unit 2 converts from
                // inches, and the rest counts as per centimetre, times 100: 118.11 becomes 11811,
                // the same as 300 per inch.
                const auto [sx, sy] = !r->sized() ? wholeAspectRatio(r->x, r->y, 1000000)
                                      : r->unit == 2 ? std::pair{PixelsPerMetre(r->x), PixelsPerMetre(r->y)}
                                                     : std::pair{RoundPerMetre(r->x * 100.0), RoundPerMetre(r->y * 100.0)};
                // If either side comes out as 0, the pair is dropped whole, and the screen setting
                // stays with unit 1, so the two sources are not mixed.
                if (sx != 0 && sy != 0) {
                    x = sx;
                    y = sy;
                    unit = r->sized() ? 1 : 0;
                    // PNG's four-byte numbers end at 2^31 - 1; a resolution
                    // past it is written as the largest, one below a pixel
                    // per metre as 1, and told.
                    if (const QStringList lines = perMetreOutOfRange(*r, QStringLiteral("a PNG"), kLargestPerMetre);
                        !lines.isEmpty())
                        m_warnings << lines;
                }
            }
            png.WriteResolution(x, y, unit);
        }
        // The plane's profile where it is kept; none where the user leaves
        // it out (ConvertForSave put the colours where a reader takes a file
        // without one).
        CMM::cProfile::ptr_t profile;
        // A plane profile that is not a CMM::cProfile casts to null, and WriteProfile writes no
        // chunk for null.
        if (plane.profile() && ProfileWritten(*job))
            profile = CMM::cProfile::ptr_t(dynamic_cast<CMM::cProfile*>(plane.profile().get()));
        png.WriteProfile(profile, job->m_metadata);
        if (png.m_bitDepth == 16)
            png.WritePlane16(plane, alpha, job->m_compression, progress);
        else
            png.WritePlane8(plane, alpha, job->m_compression, progress);
        png.WriteEnd();
        return true;
    });
}

} // namespace Pelor::Document::FileFormat
