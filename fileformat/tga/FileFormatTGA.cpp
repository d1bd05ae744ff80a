// The TGA format's entry points: probe, load, information, thumbnails, save.

#include "fileformat/tga/FileFormatTGA.h"

#include "cmm/planes/Thumbnail.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/core/FileSaveOptionsTGA.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/tga/TgaFileStruct.h"

#include <QIODevice>

namespace Pelor::Document::FileFormat {

using DataStorage::PixelPlane;

// Seeks to the start and hands the first 18 bytes and the device's size to HeaderFault; an empty
// answer means the header is acceptable. The bytes are peeked, not read, so after success the
// device still stands at offset 0. A failed seek is reported as "no data". The loading and
// information methods below call this before they build a TgaFileStruct.
bool FileFormatTGA::Probe(QIODevice* device)
{
    if (!openForProbe(device, m_error))
        return false;
    const QString fault =
        device->seek(0) ? TgaFileStruct::HeaderFault(device->peek(18), device->size()) : QStringLiteral("no data");
    if (!fault.isEmpty()) {
        device->seek(0);
        m_error = textWithCause("Bad File Format", fault);
        return false;
    }
    return true;
}

DataStorage::ChannelSet FileFormatTGA::ChooseChannels(DataStorage::ChannelSet channels)
{
    // The mask keeps bits 1 to 12, so bit 0 and the bits from 13 up have no say in the choice:
    // 0x2003 is compared as 0x2. The match must be exact; grey together with another bit inside
    // the mask gets the second set.
    return (channels.bits() & 0x1FFEu) == kGrayChannels ? DataStorage::ChannelSet(0x2)
                                                         : DataStorage::ChannelSet(0x201C);
}

bool FileFormatTGA::LoadMetaInfo(QIODevice*, const MetaData::ptr&)
{
    // Neither argument is touched; LoadPlane is what adds notes to the metadata.
    return false;
}

bool FileFormatTGA::LoadPlane(QIODevice* device, PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                              MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress)
{
    // Drops what an earlier call left, so that a load that fails early doesn't show old warnings.
    m_warnings.clear();
    return RunGuarded("FileFormatTGA", "LoadPlane", [&] {
        if (!Probe(device))
            return false;
        TgaFileStruct file(device);
        file.ReadHeader();
        // A TGA holds no profile: the picture is the built-in one's by
        // assumption only, and a save to a format without profile keeps
        // its samples.
        if (ResolveVirtualProfile(profile, file.m_colorModel) && metadata)
            metadata->GetSectionRW("/TMP/FileHints")->SetValue("MissingProfile", true);
        // Both notes need metadata, which may be null. Clearing bit 3 makes the run-length type 10
        // count as 2, so packed and plain true colour take the same branch.
        if (metadata && isColorMapped(file.m_imageType))
            NoteIndexedSource(*metadata, int(file.m_colorMapLength));
        // 15 and 16-bit true colour: 5 bits a colour sample.
        else if (metadata && (file.m_imageType & ~8) == 2 && file.m_pixelDepth <= 16)
            NoteLowDepthSource(*metadata, 5, 2);
        // With a preview wanted, one pass over the rows fills both the full plane and a reduced
        // one, from which the 256 thumbnail is made; the file isn't read twice.
        if (preview) {
            PixelPlane small;
            file.ReadRowsAndPreview(plane, small, 512, progress);
            small.setProfile(profile);
            DataStorage::thumbnail(*preview, small, 256);
        } else {
            file.ReadRowsSubsampled(plane, 1, progress);
        }
        // Copied only after the rows are read, because reading them can add to the list. Damage
        // noted there doesn't fail the load: it still returns true.
        m_warnings = file.m_damage;
        return true;
    });
}

bool FileFormatTGA::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    // Needs the header only; no rows are decoded.
    return runQuietly(m_error, false, [&] {
        if (!Probe(device))
            return false;
        TgaFileStruct file(device);
        file.ReadHeader();
        info.width = int(file.m_width);
        info.height = int(file.m_height);
        info.bitsPerSample = 8;
        info.channels = (file.m_pixelDepth + 7) / 8;
        info.colorModel = file.m_colorModel;
        return true;
    });
}

QList<ISize> FileFormatTGA::GetThumbnailSizes(QIODevice* device)
{
    return runQuietly(m_error, QList<ISize>(), [&] {
        if (!Probe(device))
            return QList<ISize>();
        TgaFileStruct file(device);
        file.ReadHeader();
        // The one size offered is that of the picture itself, since LoadThumbnail makes its image
        // from the picture's rows.
        return QList<ISize>{ISize(int(file.m_width), int(file.m_height))};
    });
}

bool FileFormatTGA::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                  DataStorage::ProgressData* progress)
{
    return runQuietly(m_error, false, [&] {
        if (!Probe(device))
            return false;
        TgaFileStruct file(device);
        file.ReadHeader();
        PixelPlane plane;
        // A zero or negative side becomes 0 here; cast directly, -1 would turn into 4294967295.
        const unsigned limit = largestSide > 0 ? unsigned(largestSide) : 0u;
        file.ReadRowsSubsampled(plane, TgaFileStruct::ReductionFactor(file.m_width, file.m_height, limit), progress);
        // Starts out null, and the colour model is taken from the plane just read, so this must
        // follow the reading of the rows.
        CMM::cProfile::ptr_t profile;
        ResolveVirtualProfile(profile, planeColorModel(plane));
        plane.setProfile(profile);
        return DataStorage::thumbnail(image, plane, largestSide);
    });
}

FileSaveOptionsPtr FileFormatTGA::CreateSaveOptions(int model, int depth, const ISize&, unsigned capabilities,
                                                    unsigned lost, const QString& section)
{
    // Differs from CreateSaveOptionsWithPanel in the last argument alone; the size is ignored in
    // both.
    return FileSaveOptionsPtr(new FileSaveOptionsTGA(this, model, depth, capabilities, lost, section, false));
}

FileSaveOptionsPtr FileFormatTGA::CreateSaveOptionsWithPanel(int model, int depth, const ISize&,
                                                             unsigned capabilities, unsigned lost,
                                                             const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsTGA(this, model, depth, capabilities, lost, section, true));
}

bool FileFormatTGA::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress)
{
    // Null options and those of another format both give null here, and are turned away before the
    // guarded part uses the job.
    auto* job = dynamic_cast<FileSaveOptionsTGA*>(options.get());
    if (!job) {
        m_error = formatText("Unknown exception");
        return false;
    }
    return RunGuarded("FileFormatTGA", "Save", [&] {
        const PixelPlane& plane = job->m_plane;
        // The colour channels must be exactly RGB or exactly grey; alpha is judged separately
        // below.
        const uint32_t colours = plane.presentChannels(DataStorage::kColorChannels).bits();
        const bool rgb = colours == DataStorage::kRgbChannels.bits();
        if (!rgb && colours != kGrayChannels)
            throwFormatError("Unsupported color space!");
        const int width = plane.size().width();
        const int height = plane.size().height();
        if (width < 1 || height < 1)
            throwFormatError("Unsupported image size!");
        // The header's sizes are 16-bit fields; the format stores sides up
        // to its MaxDimension.
        if (const QString refusal = SideLimitRefusal(width, height); !refusal.isEmpty())
            throw FileFormatError(refusal);
        if (!job->m_device)
            throwFormatError("Write error!");
        // Alpha is written only if the capabilities and the used features both have it.
        const bool alpha = (job->m_capabilities & job->m_usedFeatures & eFeature::Alpha) != 0;

        TgaFileStruct file(job->m_device);
        file.m_width = uint32_t(width);
        file.m_height = uint32_t(height);
        file.m_xOrigin = 0;
        // Origin, descriptor bit 0x20 and m_topToBottom must agree on the row order. A flipped
        // picture 100 rows high with alpha gets origin 100 and descriptor 0x28 (0x20 + 8);
        // unflipped, it gets 0 and 8.
        file.m_yOrigin = job->m_flipped ? uint32_t(height) : 0;
        file.m_descriptor = uint8_t((alpha ? 8 : 0) | (job->m_flipped ? 0x20 : 0));
        file.m_runLength = job->m_compress;
        file.m_topToBottom = job->m_flipped;
        file.m_colorMapType = 0;
        // Added to the image type: RGB becomes 2 or 10, grey 3 or 11. It comes from the same
        // m_compress as m_runLength, so header and rows agree.
        const uint8_t rle = job->m_compress ? 8 : 0;
        // Only warns; the depths chosen below already pass over m_packed for grey and for alpha.
        if (job->m_packed && (!rgb || alpha))
            m_warnings << QStringLiteral("TGA/Packed=true is taken as false: TGA's packed pixels are 16-bit RGB "
                                         "without alpha, and this picture %1")
                              .arg(rgb ? QStringLiteral("has alpha") : QStringLiteral("is grey"));
        if (rgb) {
            file.m_imageType = uint8_t(rle + 2);
            file.m_pixelDepth = alpha ? 32 : job->m_packed ? 16 : 24;
            // Packed pixels keep the 5 bits of a packed source's samples.
            if (file.m_pixelDepth == 16 && LowDepthSourceBits(job->m_metadata) == 5)
                m_warnings.removeAll(LowDepthSaveWarning(job->m_metadata, Extension()));
        } else {
            file.m_imageType = uint8_t(rle + 3);
            // Depth 16 here is grey plus alpha, while for RGB it is a packed pixel; the image type
            // tells them apart.
            file.m_pixelDepth = alpha ? 16 : 8;
        }
        // The format holds no resolution (the extension area's pixel aspect
        // ratio is not written either): a document's is told as lost.
        if (const QString line =
                resolutionNotKept(job->m_metadata, QString::fromLatin1(FormatName()), screenResolutionSetting());
            !line.isEmpty())
            m_warnings << line;
        // The header takes its values from the fields set above, so it comes after them and before
        // the rows.
        file.WriteHeader();
        file.WriteRows(plane, progress);
        // The 26-byte TGA 2.0 footer, which has to end the file: two zero offsets, meaning no
        // extension area and no developer directory, then the signature. Its 18 bytes are 17
        // characters and the literal's closing zero.
        file.WriteU32(0);
        file.WriteU32(0);
        file.WriteBytes("TRUEVISION-XFILE.", 18);
        return true;
    });
}

} // namespace Pelor::Document::FileFormat
