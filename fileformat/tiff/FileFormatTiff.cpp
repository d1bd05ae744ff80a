// The TIFF format's entry points over TiffFileStruct.

#include "fileformat/tiff/FileFormatTiff.h"

#include "cmm/planes/Thumbnail.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsTiff.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/metadata/TiffImageList.h"
#include "fileformat/tiff/TiffFileStruct.h"

#include <QFile>

namespace Pelor::Document::FileFormat {

namespace {

// Probes, reads the tag tree quietly and hands the structure and the tree
// to `body`; `failed` when the probe or the tree fails.
template <class T, class Body>
T withTagTree(FileFormatTiff& format, QIODevice* device, T failed, Body body)
{
    if (!format.Probe(device))
        return failed;
    return runQuietly(format.m_error, failed, [&] {
        TiffFileStruct tiff(device);
        ContainerNode::ptr root = ContainerNode::Create();
        if (!tiff.ReadTags(root))
            return failed;
        return body(tiff, root);
    });
}

// The transparency mask the document load takes as the layer mask of a
// page of width x height: the first listed mask directory of that size
// whose PhotometricInterpretation is 4 and which can be described; read
// into `mask` where one is given. False when the file holds none.
bool readLayerMask(QIODevice* device, int64_t width, int64_t height, DataStorage::PixelPlane* mask)
{
    TiffFileStruct tiff(device);
    ContainerNode::ptr root = ContainerNode::Create();
    try {
        tiff.ReadTags(root);
    } catch (const FileFormatError&) {
        // A page the description refuses leaves the masks of the tree.
    }
    for (const QByteArray& path : TiffImagePaths(tiff, root, 4)) {
        const ContainerNode::ptr directory = root->ContainerByPath(path);
        const auto first = [&](const char* name) {
            const std::vector<int64_t> values = TagsFileStruct::IntegerValues(*directory->Data(name));
            return values.empty() ? int64_t(-1) : values.front();
        };
        if (first("PhotometricInterpretation") != 4 || first("ImageWidth") != width || first("ImageLength") != height)
            continue;
        try {
            if (!tiff.ParseImageIFD(directory, 1))
                continue;
        } catch (const FileFormatError&) {
            continue;
        }
        if (mask)
            tiff.ReadImageScaled(*mask, 1, nullptr);
        return true;
    }
    return false;
}

} // namespace

bool FileFormatTiff::Probe(QIODevice* device)
{
    if (!device)
        return false;
    if (!openForProbe(device, m_error))
        return false;
    if (device->isSequential()) {
        m_error = formatText("File is sequential!");
        return false;
    }
    device->seek(0);
    const QByteArray head = device->peek(4);
    const bool tiff = head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4);
    // A BigTIFF is a TIFF file this reader does not take: said so, and no
    // other format is tried.
    if (head == QByteArray("II+\0", 4) || head == QByteArray("MM\0+", 4)) {
        m_error = formatText("BigTIFF is not read");
        return false;
    }
    if (!tiff) {
        m_error = textWithCause("Bad File Format", formatText("the file does not start with a TIFF header (\"II*\" "
                                                              "and 0, or \"MM\", 0 and \"*\")"));
        return false;
    }
    // A TIFF file is read under a TIFF name only: camera raw files are TIFF
    // files too, and go to the raw decoder by their names.
    if (const auto* file = qobject_cast<const QFile*>(device)) {
        const QString name = file->fileName();
        if (!name.endsWith(QLatin1String("tif"), Qt::CaseInsensitive) &&
            !name.endsWith(QLatin1String("tiff"), Qt::CaseInsensitive)) {
            m_error = textWithCause("Bad File Format", formatText("the file is TIFF, which is read only under a "
                                                                  "name that ends in \"tif\" or \"tiff\""));
            m_ownKindRefused = true;
            return false;
        }
    }
    return true;
}

int FileFormatTiff::ChooseColorModel(int model) { return model >= 1 && model <= 4 ? model : 2; }

int FileFormatTiff::ChooseDepth(int depth)
{
    if (depth == -4 || depth == -3)
        return -3;
    return depth == -2 ? -2 : -1;
}

DataStorage::ChannelSet FileFormatTiff::ChooseChannels(DataStorage::ChannelSet channels)
{
    switch (channels.bits() & 0x1FFE) {
    case 0x2: return 0x2002;
    case 0x1E0: return 0x21E0;
    case 0xE00: return 0x2E00;
    default: return 0x201C;
    }
}

bool FileFormatTiff::LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                               MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress)
{
    m_warnings.clear();
    m_notes.clear();
    if (!Probe(device))
        return false;
    return RunGuarded("FileFormatTiff", "LoadPlane", [&] {
        TiffFileStruct tiff(device);
        ContainerNode::ptr root = ContainerNode::Create();
        if (!tiff.ReadTags(root))
            throwFormatError("Damaged file!");
        if (const QString note = tiff.SamplesNotRead(); !note.isEmpty())
            m_notes << note;
        // Told where it stands, once the plane shows which mask the
        // document load takes as its layer mask.
        const int pagesNoteAt = int(m_notes.size());
        const int model = tiffColorModel(tiff.photometric, tiff.compression, tiff.samplesPerPixel);
        tiff.ReadColorProfile(root, model, profile);
        const CMM::cProfile::ptr_t read = profile;
        const bool missingProfile = ResolveVirtualProfile(profile, model, SampleTypeOfBits(int(tiff.bitsPerSample)));
        if (preview) {
            DataStorage::PixelPlane reduced;
            tiff.ReadImageWithPreview(plane, reduced, 512, progress);
            reduced.setProfile(profile);
            DataStorage::thumbnail(*preview, reduced, 256);
        } else {
            tiff.ReadImageScaled(plane, 1, progress);
        }
        int masksTaken = 0;
        if (tiff.picturesLeftOut.masks > 0) {
            const qint64 position = device->pos();
            masksTaken = readLayerMask(device, plane.width(), plane.height(), nullptr) ? 1 : 0;
            device->seek(position);
        }
        if (const QString note = tiff.PagesNotRead(masksTaken); !note.isEmpty())
            m_notes.insert(pagesNoteAt, note);
        if (const QString note = tiff.clampedFloats.Told(); !note.isEmpty())
            m_notes << note;
        if (metadata) {
            // Into the caller's object itself (its sections copy on write),
            // so every holder of the metadata sees the values.
            tiff.FillMetaData(root);
            NodeToSection(*metadata->GetSectionRW("/").Detach(), root);
            if (missingProfile)
                metadata->GetSectionRW("/TMP/FileHints").Detach()->SetValue("MissingProfile", true);
            if (tiff.photometric == 3)
                NoteIndexedSource(*metadata, int(tiff.colorMap.size()));
            else if (tiff.sampleFormat != 3)
                NoteLowDepthSource(*metadata, int(tiff.bitsPerSample), model);
            NoteProfileAsRead(*metadata, read, profile, model);
        }
        CompactPlane(plane);
        m_warnings = tiff.m_damage;
        return true;
    });
}

bool FileFormatTiff::LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata)
{
    if (!metadata)
        return false;
    return withTagTree(*this, device, false, [&](TiffFileStruct& tiff, const ContainerNode::ptr& root) {
        tiff.FillMetaData(root);
        NodeToSection(*metadata->GetSectionRW("/").Detach(), root);
        return true;
    });
}

bool FileFormatTiff::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    return withTagTree(*this, device, false, [&](TiffFileStruct& tiff, const ContainerNode::ptr&) {
        const bool swap = tiff.orientation >= 5;
        info.width = int(swap ? tiff.imageLength : tiff.imageWidth);
        info.height = int(swap ? tiff.imageWidth : tiff.imageLength);
        info.bitsPerSample = int(tiff.bitsPerSample);
        info.channels = int(tiff.samplesPerPixel);
        info.colorModel = tiffColorModel(tiff.photometric, tiff.compression, tiff.samplesPerPixel);
        return tiff.imageWidth != 0 && tiff.imageLength != 0;
    });
}

QList<ISize> FileFormatTiff::GetThumbnailSizes(QIODevice* device)
{
    return withTagTree(*this, device, QList<ISize>(), [&](TiffFileStruct& tiff, const ContainerNode::ptr& root) {
        QList<ISize> sizes;
        for (const QSize& size : TiffImageSizes(tiff, root, 3, tiffJpegHeaderSize))
            sizes.append(ISize(size.width(), size.height()));
        return sizes;
    });
}

bool FileFormatTiff::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                   DataStorage::ProgressData* progress)
{
    return withTagTree(*this, device, false, [&](TiffFileStruct& tiff, const ContainerNode::ptr& root) {
        DataStorage::PixelPlane plane;
        if (!tiff.ReadThumbnailPlane(root, plane, 3, largestSide, progress))
            return false;
        CMM::cProfile::ptr_t profile = CMM::profileOf(plane.profile());
        ResolveVirtualProfile(profile, planeColorModel(plane), plane.colorType());
        plane.setProfile(profile);
        return DataStorage::thumbnail(image, plane, largestSide);
    });
}

bool FileFormatTiff::LoadChannel(QIODevice* device, DataStorage::DataChannel::shared_ptr_t& channel)
{
    if (!channel)
        return false;
    return runQuietly(m_error, false, [&] {
        DataStorage::PixelPlane mask;
        if (!readLayerMask(device, channel->width(), channel->height(), &mask))
            return false;
        channel.Detach();
        mask.channelForWrite(DataStorage::ChannelId::Gray)->swap(*channel);
        return true;
    });
}

FileSaveOptionsPtr FileFormatTiff::CreateSaveOptions(int model, int depth, const ISize& size, unsigned capabilities,
                                                     unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsTiff(this, model, depth, uint32_t(std::max(size.w, 0)),
                                                      uint32_t(std::max(size.h, 0)), capabilities, lost, section,
                                                      false));
}

FileSaveOptionsPtr FileFormatTiff::CreateSaveOptionsWithPanel(int model, int depth, const ISize& size,
                                                              unsigned capabilities, unsigned lost,
                                                              const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsTiff(this, model, depth, uint32_t(std::max(size.w, 0)),
                                                      uint32_t(std::max(size.h, 0)), capabilities, lost, section,
                                                      true));
}

bool FileFormatTiff::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress)
{
    auto* job = dynamic_cast<FileSaveOptionsTiff*>(options.get());
    if (!job)
        return false;
    return RunGuarded("FileFormatTiff", "Save", [&] {
        TiffFileStruct tiff(job->m_device, job->m_byteOrder);
        tiff.WriteImage(*job, progress, &m_warnings);
        return true;
    });
}

} // namespace Pelor::Document::FileFormat
