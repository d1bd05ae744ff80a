#pragma once

// The PSD and PSB formats: probe, the merged image with its profile,
// metadata, file hints and a thumbnail, metadata alone, image information,
// thumbnails from the embedded JPEG or a reduced read, and saving a document
// with its layers (raster layers and groups) or a flat plane, with image
// resources and the merged image. Either class reads either kind of file;
// they differ in extension, filter text, largest side, format id and the
// file version they save.
//
// Identity: "psd", "Photoshop Format (*.psd)", largest side 30000, id 5;
// "psb", "Large Document Photoshop Format (*.psb)", 300000, id 7;
// capabilities 735 for both. Every operation builds its own PsdFileStruct
// and drops it before it returns; failures become the error text (logged
// for LoadPlane and Save, silent otherwise).
//
// Bit 1 of the option word asks for editable text and shape layers.

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class FileFormatPSD : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "psd"; }
    const char* FilterText() override { return "Photoshop Format (*.psd)"; }
    bool Probe(QIODevice* device) override;
    int Capabilities() override { return 735; }
    unsigned MaxDimension() override { return 30000; }
    int FormatId() override { return 5; }
    // 1 to 4 kept, anything else RGB.
    int ChooseColorModel(int model) override;
    // 64-bit and 32-bit float as 32-bit float; 16-bit kept; else 8-bit.
    int ChooseDepth(int depth) override;
    // Gray, CMYK or Lab with alpha, else RGB with alpha.
    DataStorage::ChannelSet ChooseChannels(DataStorage::ChannelSet channels) override;
    // The base's verdicts; sections other than the standard ones, "TMP" and
    // a "/PELOR" holding only guides and the global light are lost.
    void LostPlaneFeatures(const DataStorage::PixelPlane& plane, const CMM::cProfile::ptr_t& profile,
                           const MetaData::ptr& metadata, uint32_t& used, uint32_t& lost) override;
    // The base's verdicts; a document of one layer uses layers too, unless
    // it is a flat picture (the one opaque raster layer of the page's size,
    // drawn as it is, that a flat file reads as: "Background", or "Layer 1"
    // without alpha), which goes out as the merged image alone.
    void LostDocumentFeatures(const NamedDocumentList& documents, const DataStorage::PixelPlane& plane,
                              uint32_t& used, uint32_t& lost) override;

    bool LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                   MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress) override;
    // The layered document: groups and raster layers with masks, vector
    // masks, blending and "Blend If" ranges, paths, metadata and the
    // thumbnail; a file without layer records gives one "Background" layer
    // of the merged image.
    bool LoadData(QIODevice* device, NamedDocumentList& documents, DataStorage::ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata) override;
    bool GetImageInfo(QIODevice* device, ImageInfo& info) override;
    QList<ISize> GetThumbnailSizes(QIODevice* device) override;
    bool LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                       DataStorage::ProgressData* progress) override;

    FileSaveOptionsPtr CreateSaveOptions(int model, int depth, const ISize& size, unsigned capabilities,
                                         unsigned lost, const QString& section) override;
    FileSaveOptionsPtr CreateSaveOptionsWithPanel(int model, int depth, const ISize& size, unsigned capabilities,
                                                  unsigned lost, const QString& section) override;
    void PrepareDocumentForSave(const FileSaveOptionsPtr& options, const NamedDocumentList& documents,
                                const DataStorage::PixelPlane& plane) override;
    void SetPlaneForSave(const FileSaveOptionsPtr& options, const DataStorage::PixelPlane& plane,
                         const CMM::cProfile::ptr_t& profile, const MetaData::ptr& metadata) override;
    // Writes the file. An indexed or other colour set writes nothing and
    // fails with "Unsupported color space!"; a failed write leaves the
    // device as it is (its caller writes through a temporary file).
    bool Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress) override;

protected:
    // The file version of the save options.
    virtual uint16_t SaveVersion() const { return 1; }
};

class FileFormatPSB : public FileFormatPSD {
public:
    const char* Extension() override { return "psb"; }
    const char* FilterText() override { return "Large Document Photoshop Format (*.psb)"; }
    unsigned MaxDimension() override { return 300000; }
    int FormatId() override { return 7; }

protected:
    uint16_t SaveVersion() const override { return 2; }
};

} // namespace Pelor::Document::FileFormat
