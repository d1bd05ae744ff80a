#pragma once

// The TIFF format of the registry: probe, the plane of the chosen page with
// its profile, metadata and a thumbnail drawn from a preview read in the
// same pass, metadata alone, image information, thumbnails from the best
// stored image, the transparency mask as a layer mask, and saving with
// strips or tiles, five compressions, both byte orders and a thumbnail
// directory. Identity: extension "tif", filter text "Tagged Image File
// Format (*.tif *.tiff)", capabilities 31, format id 4.
//
// Probe: a QFile must be named ...tif or ...tiff (any letter case); other
// devices are taken by their signature alone, "II*\0" or "MM\0*". A
// BigTIFF ("II+\0" or "MM\0+") is refused as "BigTIFF is not read", a text
// that ends the registry's search (the file is a TIFF, just not one this
// reader takes). A sequential device gives "File is sequential!"; anything
// else that is not TIFF "Bad File Format".
//
// Every entry point builds its own TiffFileStruct and tag tree and drops
// them before it returns. A page that cannot be read is "Damaged file!";
// the description, dispatch and readers give their own texts. LoadPlane and
// Save log their failures; the others fail silently.

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class FileFormatTiff : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "tif"; }
    const char* FilterText() override { return "Tagged Image File Format (*.tif *.tiff)"; }
    bool Probe(QIODevice* device) override;
    int Capabilities() override { return 31; }
    int FormatId() override { return 4; }
    // 1 to 4 kept, anything else RGB.
    int ChooseColorModel(int model) override;
    // 64-bit float as 32-bit float; 16-bit and float kept; anything else 8-bit.
    int ChooseDepth(int depth) override;
    // The colour channels of gray, CMYK or Lab with alpha, else RGB with alpha.
    DataStorage::ChannelSet ChooseChannels(DataStorage::ChannelSet channels) override;

    bool LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                   MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata) override;
    bool GetImageInfo(QIODevice* device, ImageInfo& info) override;
    QList<ISize> GetThumbnailSizes(QIODevice* device) override;
    bool LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                       DataStorage::ProgressData* progress) override;
    bool LoadChannel(QIODevice* device, DataStorage::DataChannel::shared_ptr_t& channel) override;

    FileSaveOptionsPtr CreateSaveOptions(int model, int depth, const ISize& size, unsigned capabilities,
                                         unsigned lost, const QString& section) override;
    FileSaveOptionsPtr CreateSaveOptionsWithPanel(int model, int depth, const ISize& size, unsigned capabilities,
                                                  unsigned lost, const QString& section) override;
    bool Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress) override;
};

} // namespace Pelor::Document::FileFormat
