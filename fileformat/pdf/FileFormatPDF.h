#pragma once

// The PDF entry of the format library: saves the flattened image of a
// document as a one-page PDF 1.7 file whose page holds that image, deflated,
// the page measuring the pixels divided by the resolution in inches (its
// MediaBox in points, as every viewer reads it), with the
// document's title, author, creator, keywords and creation date as the
// document information. Loading is refused. Not registered with the
// product's format manager.
//
// The resolution is the metadata's "/STD" "XResolution" and "YResolution"
// (the horizontal one where that is missing) when "ResolutionUnit" is 2
// (pixels per inch) or 3 (per centimetre), else the
// "Units/ScreenResolution" setting (a resolution of no unit gives no size). The saved plane is grey, RGB or CMYK at
// 8 or 16 bits, its alpha the image's soft mask; anything else is refused
// with the writer's error text. The format keeps alpha (Capabilities), so a
// save that drops it composites the picture over white first.

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class FileFormatPDF : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "pdf"; }
    const char* FilterText() override { return "Portable Document Format (*.pdf)"; }
    // The five bytes "%PDF-" at the start.
    bool Probe(QIODevice* device) override;
    int Capabilities() override { return eFeature::Save | eFeature::Alpha; }
    int FormatId() override { return 10; }
    // Grey and CMYK stay; everything else becomes RGB.
    int ChooseColorModel(int model) override { return model == 1 || model == 3 ? model : 2; }
    // 16-bit and floating-point samples as 16-bit samples.
    int ChooseDepth(int depth) override { return IntegerSampleDepth(depth); }
    DataStorage::ChannelSet ChooseChannels(DataStorage::ChannelSet channels) override;

    // "Unsupported loading".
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
    bool Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress) override;
};

} // namespace Pelor::Document::FileFormat
