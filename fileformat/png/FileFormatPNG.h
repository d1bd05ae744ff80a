#pragma once

// The PNG format: probe, load (with an optional preview image), image
// information, thumbnail sizes, thumbnails and saving, each on a PngFileStruct
// made for that call. Identity: extension "png", filter text "Portable
// Network Graphics (*.png)", capabilities 15 (load, save, alpha, profile),
// format id 2, no size limit.
//
// Loading gives gray + alpha (0x2002) or RGB + alpha (0x201C) planes of 8 or
// 16 bits; alpha is opaque when the file has no transparency. Saving writes
// gray or RGB, with alpha when the job keeps it, at 8 or 16 bits; a plane of
// another colour model gives false and writes nothing. Save writes the device
// it is given; callers give it a QSaveFile and commit it on success.
//
// Metadata: loading writes "/STD" resolution (dots per inch, unit 2, 72
// without a valid pHYs; a pHYs of unit 0, an aspect ratio, as its two values
// with unit 1, none) and size, "/TMP/FileHints" "FileFormat" "PNG" (and
// "MissingProfile" from LoadPlane when the file had no profile) and the tIME
// date as "/TMP/IFD0" "DateTime". Saving takes the resolution from the
// job's "/STD" section (storedResolution: unit 2 per inch, 3 per centimetre,
// 1 an aspect ratio written as unit 0) and falls back on the setting
// "Units/ScreenResolution" (72 by default) when there is none or it gives no
// pixel per metre.

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class PngFileStruct;

class FileFormatPNG : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "png"; }
    const char* FilterText() override { return "Portable Network Graphics (*.png)"; }
    bool Probe(QIODevice* device) override;
    int Capabilities() override { return eFeature::Load | eFeature::Save | eFeature::Alpha | eFeature::Profile; }
    int FormatId() override { return 2; }
    int ChooseColorModel(int model) override { return model == 1 ? 1 : 2; }
    // 16-bit and floating-point samples go out as 16-bit samples.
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

    // Pixels per metre for a resolution in dots per inch, rounded half away
    // from zero (0 for NaN and values that are not positive).
    static uint32_t PixelsPerMetre(double dotsPerInch);
    // Rounded half away from zero; 1 for positive values that round to no
    // pixel, 0 for NaN and values that are not positive, kLargestPerMetre for
    // values beyond it.
    static uint32_t RoundPerMetre(double perMetre);
    // The largest value of a PNG four-byte number (2^31 - 1).
    static constexpr uint32_t kLargestPerMetre = 0x7FFFFFFF;

private:
    // The "/STD", "/TMP/FileHints" and, from tIME, "/TMP/IFD0" values.
    static void WriteMetaData(PngFileStruct& png, MetaData& metadata);
    // Runs body and turns failures into m_error without a log line.
    bool RunQuiet(const std::function<bool()>& body);
};

} // namespace Pelor::Document::FileFormat
