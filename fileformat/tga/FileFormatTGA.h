#pragma once

// The Truevision TGA format of the registry: a strict header probe (TGA
// has no signature), loading into 8-bit gray + alpha or RGB + alpha planes
// with previews and reduced thumbnails, image information, and saving as
// 8-bit gray, 16-bit gray + alpha, 16-bit packed, 24-bit or 32-bit colour,
// raw or run-length, with the version-2 footer.
//
// Saving refuses planes that are neither gray nor RGB ("Unsupported color
// space!") and sides above 65535, which the header cannot hold; a plane's
// palette is not written (the pixels are written by their channels).

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class FileFormatTGA : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "tga"; }
    const char* FilterText() override { return "Truevision Graphics Adapter (*.tga)"; }
    // True only for a header HeaderFault takes; the device is left at 0.
    bool Probe(QIODevice* device) override;
    int Capabilities() override { return eFeature::Load | eFeature::Save | eFeature::Alpha; }
    unsigned MaxDimension() override { return 64535u; }
    int FormatId() override { return 15; }
    int ChooseColorModel(int model) override { return model == 1 ? 1 : 2; }
    int ChooseDepth(int) override { return -1; }
    DataStorage::ChannelSet ChooseChannels(DataStorage::ChannelSet channels) override;

    bool LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                   MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress) override;
    // No metadata sections are read from these files yet: always false.
    bool LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata) override;
    bool GetImageInfo(QIODevice* device, ImageInfo& info) override;
    QList<ISize> GetThumbnailSizes(QIODevice* device) override;
    bool LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                       DataStorage::ProgressData* progress) override;

    FileSaveOptionsPtr CreateSaveOptions(int model, int depth, const ISize& size, unsigned capabilities,
                                         unsigned lost, const QString& section) override;
    FileSaveOptionsPtr CreateSaveOptionsWithPanel(int model, int depth, const ISize& size, unsigned capabilities,
                                                  unsigned lost, const QString& section) override;
    bool Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress) override;
};

} // namespace Pelor::Document::FileFormat
