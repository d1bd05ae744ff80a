#pragma once

// The Radiance high-dynamic-range format: probe by the signature line on a
// random-access device, loading into 32-bit float RGB + alpha planes mapped
// into 0..1 (see HdrFileStruct), image information, thumbnails, and saving
// the plane's red, green and blue as run-length RGBE scanlines, "-Y" first.
// Not registered with the product's format manager.
//
// Saving refuses planes without red, green and blue and sides above 32767
// (the run-length scanline header holds 15 bits); values that are not
// finite positive numbers are written as 0, +infinity as the largest float.

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class FileFormatHDR : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "hdr"; }
    const char* FilterText() override { return "High Dynamic Range Image File (*.hdr)"; }
    bool Probe(QIODevice* device) override;
    // RGBE pixels: every model goes out as RGB (Lab too: the writer holds
    // red, green and blue alone, and refused a Lab plane), always as floats.
    int ChooseColorModel(int) override { return 2; }
    int ChooseDepth(int) override { return -3; }
    DataStorage::ChannelSet ChooseChannels(DataStorage::ChannelSet channels) override;
    int Capabilities() override { return eFeature::Load | eFeature::Save; }
    unsigned MaxDimension() override { return 32767u; }
    int FormatId() override { return 6; }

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
