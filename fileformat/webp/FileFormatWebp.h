#pragma once

// The WebP format through libwebp and its mux library: the first frame of a
// file loads as one 8-bit RGBA plane (0x201C; opaque alpha when the frame has
// none; an animation's frame placed on its canvas) with the profile of its
// "ICCP" chunk; saving encodes a plane lossy
// (method 6) or lossless (libwebp's default method 4 with the quality setting
// as the effort, as cwebp -lossless -q takes it), exact RGB under transparent
// pixels, and adds an "ICCP" chunk when the profile is kept and the plane is
// RGB. Identity: extension "webp", filter text "Web Picture (*.webp)",
// capabilities 31, format id 11, sides up to 16383 (the encoder's limit; a
// larger picture is refused before encoding, with the limit in words).
//
// A plane of another colour model is converted to RGB for saving; its alpha
// is the plane's own or, without one, opaque. Frames above 300000 pixels a
// side or 2^30 pixels are refused before decoding.
//
// Metadata: loading takes the "EXIF" chunk's "STD" and "EXIF" tags, the
// "XMP " packet cut to its x:xmpmeta element (and the standard fields it
// names, by their namespaces, as elements or as attributes of a
// description, of an array its "x-default" item or its first, where the
// EXIF chunk gave none), the
// canvas size, and from a full load the missing-profile hint. With the Exif
// feature, which a resolution other than 72 dpi asks for too, saving writes
// the metadata's EXIF block and XMP packet (of any size) as "EXIF" and
// "XMP " chunks.

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class FileFormatWebp : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "webp"; }
    const char* FilterText() override { return "Web Picture (*.webp)"; }
    bool Probe(QIODevice* device) override;
    int Capabilities() override
    {
        return eFeature::Load | eFeature::Save | eFeature::Alpha | eFeature::Profile | eFeature::ExifIptc;
    }
    // The encoder takes no side above 16383 (WEBP_MAX_DIMENSION).
    unsigned MaxDimension() override { return 16383; }
    // RGB with alpha: the save converts grey, CMYK and Lab pictures to the
    // working RGB first (grey stays R = G = B; a grey picture read without a
    // profile keeps its greys). 8-bit samples: the save converts others to
    // 8 bits first, as the other 8-bit writers' do.
    int ChooseColorModel(int) override { return 2; }
    int ChooseDepth(int) override { return -1; }
    DataStorage::ChannelSet ChooseChannels(DataStorage::ChannelSet) override { return DataStorage::ChannelSet(0x201Cu); }
    int FormatId() override { return 11; }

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
    // The base's, and the Exif feature for a resolution other than 72 dpi:
    // the EXIF chunk is the one place a WebP file keeps it.
    void LostPlaneFeatures(const DataStorage::PixelPlane& plane, const CMM::cProfile::ptr_t& profile,
                           const MetaData::ptr& metadata, uint32_t& used, uint32_t& lost) override;
};

} // namespace Pelor::Document::FileFormat
