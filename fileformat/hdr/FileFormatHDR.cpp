// The Radiance format's entry points: probe, load, information, thumbnails, save.

#include "fileformat/hdr/FileFormatHDR.h"

#include "cmm/manager/ManagerProfile.h"
#include "cmm/planes/Thumbnail.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/core/FileSaveOptionsHDR.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/hdr/HdrFileStruct.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/png/PngSoftware.h"

#include <QIODevice>

namespace Pelor::Document::FileFormat {

using DataStorage::PixelPlane;

bool FileFormatHDR::Probe(QIODevice* device)
{
    if (!openForProbe(device, m_error))
        return false;
    if (device->isSequential()) {
        m_error = formatText("File is sequential!");
        return false;
    }
    device->seek(0);
    if (HdrFileStruct::SignatureLength(device->peek(11)) != 0)
        return true;
    m_error = textWithCause("Bad File Format",
                            QStringLiteral("the file does not start with the line \"#?RADIANCE\" or \"#?RGBE\""));
    return false;
}

namespace FileFormatHDRFile {
namespace {

// The resolution line, or the format error that names it.
void readResolutionLine(HdrFileStruct& file)
{
    const int64_t at = file.Pos();
    if (!file.ReadResolution())
        throwFormatError("Invalid resolution line!", QStringLiteral("the line at byte %1 is not an order and size "
                                                                    "such as \"-Y 480 +X 640\"")
                                                         .arg(countText(at)));
}

// The container of that name below the parent when it is there and holds
// something, else a new one added to the parent.
ContainerNode::ptr takeOrAdd(const ContainerNode::ptr& parent, const QByteArray& name)
{
    for (const ContainerNode::ptr& child : parent->m_containers)
        if (child->m_name == name && !child->IsEmpty())
            return child;
    ContainerNode::ptr child = ContainerNode::Create(name);
    parent->AddContainer(child);
    return child;
}

// The header tree (with its "IFD0" values) plus the format hint and the
// size and resolution, written into the caller's metadata object (whose
// holder the caller shares, so it is written in place, not detached).
void writeMetaData(const HdrFileStruct& file, const ContainerNode::ptr& root, MetaData& metadata)
{
    takeOrAdd(takeOrAdd(root, "TMP"), "FileHints")->AddData(DataNode::Create("FileFormat", QStringLiteral("HDR")));
    const ContainerNode::ptr std = takeOrAdd(root, "STD");
    std->AddData(DataNode::Create("XResolution", file.m_xResolution));
    std->AddData(DataNode::Create("YResolution", file.m_yResolution));
    std->AddData(DataNode::Create("ResolutionUnit", 2u));
    std->AddData(DataNode::Create("Width", file.m_width));
    std->AddData(DataNode::Create("Height", file.m_height));
    NodeToSection(*metadata.GetSectionRW("/").Detach(), root);
}

} // namespace
} // namespace FileFormatHDRFile

bool FileFormatHDR::LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata)
{
    return runQuietly(m_error, false, [&] {
        if (!Probe(device) || !metadata)
            return false;
        HdrFileStruct file(device);
        ContainerNode::ptr root = ContainerNode::Create();
        file.ReadHeader(root);
        FileFormatHDRFile::readResolutionLine(file);
        FileFormatHDRFile::writeMetaData(file, root, *metadata);
        return true;
    });
}

bool FileFormatHDR::LoadPlane(QIODevice* device, PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                              MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress)
{
    return RunGuarded("FileFormatHDR", "LoadPlane", [&] {
        if (!Probe(device))
            return false;
        HdrFileStruct file(device);
        // The header lines go into a node tree that the metadata takes.
        ContainerNode::ptr root = ContainerNode::Create();
        file.ReadHeader(root);
        if (auto* manager = DataStorage::cManagerCMM_Profile::Instance())
            profile = manager->GetProfile(manager->WorkingProfileName(2));
        file.ReadProfile(profile);
        FileFormatHDRFile::readResolutionLine(file);
        file.SelectCodec();
        if (preview) {
            PixelPlane small;
            file.ReadPlaneWithPreview(plane, small, 512, progress);
            small.setProfile(profile);
            DataStorage::thumbnail(*preview, small, 256);
        } else {
            file.ReadPlane(plane, 1, progress);
        }
        if (metadata)
            FileFormatHDRFile::writeMetaData(file, root, *metadata);
        CompactPlane(plane);
        return true;
    });
}

bool FileFormatHDR::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    return runQuietly(m_error, false, [&] {
        if (!Probe(device))
            return false;
        HdrFileStruct file(device);
        file.ReadHeader(ContainerNode::Create());
        FileFormatHDRFile::readResolutionLine(file);
        info.width = int(std::min<uint32_t>(file.m_width, INT32_MAX));
        info.height = int(std::min<uint32_t>(file.m_height, INT32_MAX));
        info.bitsPerSample = 8;
        info.channels = 4;
        info.colorModel = 2;
        return true;
    });
}

QList<ISize> FileFormatHDR::GetThumbnailSizes(QIODevice* device)
{
    return runQuietly(m_error, QList<ISize>(), [&] {
        if (!Probe(device))
            return QList<ISize>();
        HdrFileStruct file(device);
        file.ReadHeader(ContainerNode::Create());
        FileFormatHDRFile::readResolutionLine(file);
        return QList<ISize>{ISize(int(std::min<uint32_t>(file.m_width, INT32_MAX)),
                                  int(std::min<uint32_t>(file.m_height, INT32_MAX)))};
    });
}

bool FileFormatHDR::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                  DataStorage::ProgressData* progress)
{
    return runQuietly(m_error, false, [&] {
        if (!Probe(device))
            return false;
        HdrFileStruct file(device);
        file.ReadHeader(ContainerNode::Create());
        FileFormatHDRFile::readResolutionLine(file);
        file.SelectCodec();
        const int64_t w = file.m_width, h = file.m_height, s = largestSide;
        int f = 8;
        if (w / 8 < s && h / 8 < s)
            f = 4;
        if (f == 4 && w / 4 < s && h / 4 < s)
            f = (w / 2 < s && h / 2 < s) ? 1 : 2;
        PixelPlane plane;
        file.ReadPlane(plane, f, progress);
        CMM::cProfile::ptr_t profile;
        file.ReadProfile(profile);
        plane.setProfile(profile);
        return DataStorage::thumbnail(image, plane, largestSide);
    });
}

FileSaveOptionsPtr FileFormatHDR::CreateSaveOptions(int model, int depth, const ISize&, unsigned capabilities,
                                                    unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsHDR(this, model, depth, capabilities, lost, section));
}

DataStorage::ChannelSet FileFormatHDR::ChooseChannels(DataStorage::ChannelSet)
{
    return DataStorage::ChannelSet(0x201Cu);
}

FileSaveOptionsPtr FileFormatHDR::CreateSaveOptionsWithPanel(int model, int depth, const ISize& size,
                                                             unsigned capabilities, unsigned lost,
                                                             const QString& section)
{
    return CreateSaveOptions(model, depth, size, capabilities, lost, section);
}

bool FileFormatHDR::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress)
{
    return RunGuarded("FileFormatHDR", "Save", [&] {
        if (!options || !options->m_device)
            throwFormatError("Write error!");
        const PixelPlane& plane = options->m_plane;
        if (plane.presentChannels(DataStorage::kRgbChannels) != DataStorage::kRgbChannels)
            throwFormatError("Unsupported color space!");
        const int width = plane.size().width();
        const int height = plane.size().height();
        if (width < 1 || height < 1)
            throwFormatError("Unsupported image size!");
        if (const QString refusal = SideLimitRefusal(width, height); !refusal.isEmpty())
            throw FileFormatError(refusal);
        HdrFileStruct file(options->m_device);
        // Radiance files hold no resolution (the reader takes 72 per inch):
        // a document's is told as lost.
        if (const QString line =
                resolutionNotKept(options->m_metadata, QString::fromLatin1(FormatName()), file.m_xResolution);
            !line.isEmpty())
            m_warnings << line;
        QByteArray head("#?RADIANCE\n");
        head += "SOFTWARE=" + pngSoftwareText() + "\n";
        head += "FORMAT=32-bit_rle_rgbe\n\n";
        head += "-Y " + QByteArray::number(height) + " +X " + QByteArray::number(width) + "\n";
        file.WriteBytes(head.constData(), head.size());
        file.WritePlane(plane, progress);
        return true;
    });
}

} // namespace Pelor::Document::FileFormat
