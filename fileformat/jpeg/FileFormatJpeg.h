#pragma once

// The JPEG format: probe, load (with an optional preview), image information,
// thumbnail sizes, thumbnails and saving, each on a JpegFileStruct made for
// that call. Identity: extension "jpg", filter text "Joint Photographic
// Experts Group (*.jpg *.jpeg)", capabilities 27 (load, save, profile,
// Exif/IPTC), format id 3, sides up to 65500 (the library's limit).
//
// Loading gives gray, RGB or CMYK planes with opaque alpha, turned upright by
// the Exif orientation; the profile comes from the APP2 chunks, else the
// Photoshop segments' profile resource (1039), else the Exif block's
// InterColorProfile (tag 34675). A stream that ends early or holds corrupt data
// still loads (the library fills what is missing) but is logged as a warning
// naming the file.
//
// Metadata: comments go to "/TMP/TEXT", the Exif block through the tag
// reader ("/TMP/IFD0", "/TMP/IFD1", "/EXIF", "GPS"), IPTC to "/IPTC", XMP to
// "/XMP" ("XMLPacket", and "ExtendedXMP" for a whole extension the packet
// names; one that is not whole is told as damage); "/STD" gets size, resolution (a complete Exif triple with unit 2 or
// 3 and positive values wins over the JFIF density, one of unit 1, no
// unit, where there is no JFIF density; a JFIF density of unit 0 is no
// unit too) and the non-empty maker, model,
// author and copyright; "/TMP/FileHints" "FileFormat" "JPEG" and, from a
// full load, "MissingProfile". LoadMetaInfo fails when the file has none of
// these segments. The Exif thumbnail serves previews and thumbnails when it
// has the picture's orientation class and is large enough.
//
// Saving writes JFIF (density from the metadata's "/STD" triple, else the
// screen setting; values outside 1..65535 give 72), Adobe, then with
// metadata an Exif segment (the pixels' orientation, StoredOrientation: 1
// for a JPEG's or TIFF's, turned upright when read; resolution, thumbnail;
// with the Exif feature also software, dates, maker texts, "/EXIF" and
// "GPS"), XMP (with the extended XMP a JPEG was read with) and the IPTC
// resource, then the ICC profile. An Exif payload above 65530 bytes or an
// XMP packet above 65503 bytes is left out; an IPTC resource that does not
// fit one segment goes on in the next ones. A picture with a side above MaxDimension is refused before
// anything is written, with the limit in words.

#include "fileformat/core/FileFormatBase.h"

namespace Pelor::Document::FileFormat {

class FileFormatJpeg : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "jpg"; }
    const char* FilterText() override { return "Joint Photographic Experts Group (*.jpg *.jpeg)"; }
    bool Probe(QIODevice* device) override;
    int Capabilities() override { return eFeature::Load | eFeature::Save | eFeature::Profile | eFeature::ExifIptc; }
    // libjpeg writes no side above 65500 (JPEG_MAX_DIMENSION).
    unsigned MaxDimension() override { return 65500; }
    int FormatId() override { return 3; }
    int ChooseColorModel(int model) override { return model == 1 || model == 3 ? model : 2; }
    int ChooseDepth(int) override { return -1; }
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

    // The reduction (8, 4, 2 or 1) whose decoded larger side still reaches
    // limit: 8 when w/8 or h/8 >= limit, else 4, 2, 1 (integer division).
    static int ThumbnailScale(unsigned width, unsigned height, int limit);

private:
    // Runs body and turns failures into m_error without a log line.
    bool RunQuiet(const std::function<bool()>& body);
};

} // namespace Pelor::Document::FileFormat
