#pragma once

// The OpenDocument-image format (".odi"): a zip package whose "mimetype"
// member starts with the 40 bytes "application/vnd.oasis.opendocument.image"
// and whose content.xml names a PNG member (draw:image xlink:href). Loading
// hands that member, as a device, to the PNG format; saving writes
// mimetype (stored), content.xml (deflate level 1) and Background.png
// (stored, written by the PNG format), in that order, and nothing else.
// The load notes the package's other members (a thumbnail, a manifest,
// settings, other pictures, folder entries), which no save keeps.
//
// Edge rules: loading needs a QFile (the archive is read by name); a device
// of another kind is "Bad File Format". Saving writes the device it is
// given, which must be a file device (QFile or QSaveFile); a failed save
// returns false and the caller does not commit its QSaveFile. The format is
// not registered in this product.

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class FileFormatODI : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "odi"; }
    const char* FilterText() override { return "Open Document Image (*.odi)"; }
    bool Probe(QIODevice* device) override;
    int Capabilities() override { return eFeature::Load | eFeature::Save | eFeature::Alpha | eFeature::Profile; }
    int FormatId() override { return 8; }
    int ChooseColorModel(int model) override { return model == 1 ? 1 : 2; }
    // The picture is a PNG's: 16-bit and floating-point samples as 16 bits.
    int ChooseDepth(int depth) override { return IntegerSampleDepth(depth); }
    DataStorage::ChannelSet ChooseChannels(DataStorage::ChannelSet channels) override;
    bool LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                   MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress) override;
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

    // The content.xml document the writer stores (431 bytes).
    static QByteArray ContentXml();
};

} // namespace Pelor::Document::FileFormat
