#pragma once

// The Windows bitmap format of the registry: probe by the "BM" signature,
// loading of 1 to 32-bit files (see BmpFileStruct) with the colour-space
// profile of 124-byte headers, image information, thumbnails, and saving
// as 8-bit gray with a gray table or 24-bit colour with the 40-byte header,
// uncompressed or run-length compressed, or 32-bit colour with alpha.
//
// A 32-bit file (alpha kept) has the 124-byte header with bit fields (red
// 0x00FF0000, green 0x0000FF00, blue 0x000000FF, alpha 0xFF000000) and the
// sRGB colour space, as other writers give alpha: the fourth byte of a
// 40-byte header's pixel is reserved, and most readers take such a file
// for opaque.
//
// Saving: 32 bits only while alpha is kept (capability and used word), else
// the model's 24 or 8 bits; gray planes with 24 or 32 bits are written as
// blue = green = red; run-length compression applies only to 8-bit files,
// which are then always stored bottom-up; an RGB plane cannot be written
// with 8 bits; a plane that is neither gray nor RGB is refused before
// anything is written.

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class FileFormatBMP : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "bmp"; }
    const char* FilterText() override { return "Windows Bitmap (*.bmp)"; }
    bool Probe(QIODevice* device) override;
    int Capabilities() override { return eFeature::Load | eFeature::Save | eFeature::Alpha; }
    unsigned MaxDimension() override { return 2147483647u; }
    int FormatId() override { return 1; }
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
    // The base conversion; a grey picture it gives in colour (a grey under
    // a profile of its own, shown in the working RGB: BMP keeps no profile)
    // takes 24 bits where the set chose the 8 of its grey.
    void ConvertForSave(const FileSaveOptionsPtr& options) override;
    bool Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress) override;
};

} // namespace Pelor::Document::FileFormat
