#pragma once

// The SVG entry of the format library. Not registered with the product's
// format manager.
//
// The probe reads past the XML declaration, comments, processing
// instructions and the document type to the first element, which must be
// "svg". Loading runs the parse step of SvgFileStruct (XML tree, element
// tree, geometry, size and scale, layer descriptions) and makes the layered
// document from the descriptions. LoadPlane loads the document and returns
// the composite of its layer tree, rendered by a temporary work space's
// scene graph.

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class FileFormatSVG : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "svg"; }
    const char* FilterText() override { return "Scalable Vector Graphics (*.svg)"; }
    bool Probe(QIODevice* device) override;
    // Load, save, alpha, layers and the layered formats' 0x80.
    int Capabilities() override { return 0xC7; }
    int FormatId() override { return 9; }
    int ChooseColorModel(int model) override { return model == 1 ? 1 : 2; }
    // The pictures are PNGs: 16-bit and floating-point samples as 16 bits.
    int ChooseDepth(int depth) override { return IntegerSampleDepth(depth); }
    DataStorage::ChannelSet ChooseChannels(DataStorage::ChannelSet channels) override
    {
        return (channels.bits() & 0x1FFE) == 0x2 ? 0x2002 : 0x201C;
    }

    bool LoadData(QIODevice* device, NamedDocumentList& documents, DataStorage::ProgressData* progress) override;
    bool LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                   MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice*, const MetaData::ptr&) override { return false; }
    bool GetImageInfo(QIODevice*, ImageInfo&) override { return false; }
    QList<ISize> GetThumbnailSizes(QIODevice*) override { return {}; }
    bool LoadThumbnail(QIODevice*, QImage&, int, DataStorage::ProgressData*) override { return false; }

    FileSaveOptionsPtr CreateSaveOptions(int model, int depth, const ISize& size, unsigned capabilities,
                                         unsigned lost, const QString& section) override;
    FileSaveOptionsPtr CreateSaveOptionsWithPanel(int model, int depth, const ISize& size, unsigned capabilities,
                                                  unsigned lost, const QString& section) override;
    // The document's layers as layer descriptions and its paths, kept in
    // the SVG save options; the raster descriptions' pixels converted; the
    // output tree built from them and written (SvgSave.cpp).
    void PrepareDocumentForSave(const FileSaveOptionsPtr& options, const NamedDocumentList& documents,
                                const DataStorage::PixelPlane& plane) override;
    void ConvertForSave(const FileSaveOptionsPtr& options) override;
    bool Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress) override;

private:
    // Probe, parse step, metadata and the layered document; throws
    // FileFormatError.
    DocumentData::ptr_t ReadDocument(QIODevice* device, DataStorage::ProgressData* progress);
};

} // namespace Pelor::Document::FileFormat
