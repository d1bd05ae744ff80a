#pragma once

// The JPEG format: probe, load (with an optional preview), image information,
// thumbnail sizes, thumbnails and saving, each on a JpegFileStruct made for
// that call. Identity: extension "jpg", filter text "Joint Photographic
// Experts Group (*.jpg *.jpeg)", capabilities 27 (load, save, profile,
// Exif/IPTC), format id 3, sides up to 65535.
//
// Loading gives gray, RGB or CMYK planes with opaque alpha, turned upright by
// the Exif orientation; the profile comes from the APP2 chunks. A stream that
// ends early or holds corrupt data still loads (the library fills what is
// missing) but is logged as a warning naming the file.
//
// The document metadata does not exist yet: loading writes no metadata
// sections, the Exif thumbnail is not used, and saving writes no Exif, XMP or
// IPTC segment (it writes JFIF, Adobe and the ICC profile).

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class FileFormatJpeg : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "jpg"; }
    const char* FilterText() override { return "Joint Photographic Experts Group (*.jpg *.jpeg)"; }
    bool Probe(QIODevice* device) override;
    int Capabilities() override { return eFeature::Load | eFeature::Save | eFeature::Profile | eFeature::ExifIptc; }
    unsigned MaxDimension() override { return 65535; }
    int FormatId() override { return 3; }
    int ChooseColorModel(int model) override { return model == 1 || model == 3 ? model : 2; }
    int ChooseDepth(int) override { return -1; }
    DataStorage::ChannelSet ChooseChannels(DataStorage::ChannelSet channels) override;

    bool LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                   const MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress) override;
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

    // The reduction (8, 4, 2 or 1) whose decoded larger side still reaches
    // limit: 8 when w/8 or h/8 >= limit, else 4, 2, 1 (integer division).
    static int ThumbnailScale(unsigned width, unsigned height, int limit);

private:
    // Runs body and turns failures into m_error without a log line.
    bool RunQuiet(const std::function<bool()>& body);
};

} // namespace Pelor::Document::FileFormat
