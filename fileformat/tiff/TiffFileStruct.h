#pragma once

// The working structure of one TIFF read or write: typed access to the
// device in the file's byte order with the current codec, the tag tree
// reader, and the description of the one page being read or written.
//
// Reading: ReadTags reads the tag tree, chooses the page (the first
// directory, or SubIFD of a directory that is reduced or a mask, whose
// NewSubfileType has bits 0 and 2 clear; IFD0 when none has) and describes
// it with ParseImageIFD. The dispatchers then install the page's codec and
// call the plane reader of its bit depth and sample format: one frame,
// instantiated per width, fills the full plane (and, for a thumbnail, a
// preview plane of every 1st, 2nd, 4th or 8th pixel) from strips or tiles,
// chunky or planar.
//
// ParseImageIFD refuses, in the format's words with the cause ("Damaged
// file! (RowsPerStrip is 0)"), every page whose layout would make the
// readers index outside what the file gives: no offsets, fewer offsets (or
// byte counts) than strips or tiles, fewer samples per pixel than the colour
// model (and its alpha) needs, a zero RowsPerStrip, tiles of zero size or
// not multiples of 16, a palette page without a colour map, a strip row or
// tile larger than the file could decode to; a picture beyond the library's
// size limits is refused with the limit sentence. The tag reader takes each
// entry as libtiff's TIFFReadDirectory does (EntryReadingOf): the count
// first, however far its values would reach; the strip and tile tables for
// their first values, one a unit (values past the file's end refuse the
// page only where it has more units than the file holds values: "Bad TIFF
// tag! (StripOffsets (tag 273): 3 values of type LONG at byte 5,000 pass the
// file's 1,120 bytes)"); an entry whose values cannot be read loses only
// itself where the page does not need it, and is ignored with damage
// ("XResolution (tag 282): 1 value of type RATIONAL at byte 5,000 pass the
// file's 1,120 bytes: the entry is ignored", libtiff: "IO error during
// reading of ...; tag ignored"). It refuses as libtiff does the fields
// libtiff will not take: a directory that ends at an entry the page needs
// whose values cannot be read before the picture's entries are all read
// ("Bad TIFF tag! (IFD0 ends at its entry of BitsPerSample (tag 258):
// ...)"), an entry of the picture with a count of 0, an entry of a count its
// field does not take where libtiff refuses the directory for it (its table
// of fields: one value for the size, the layout and the tiles, "Damaged
// file! (ImageWidth (tag 256) holds 2 values where the field holds one)";
// one for all samples or one a sample for BitsPerSample, SampleFormat and
// Compression; at most one a sample for ExtraSamples), or
// PhotometricInterpretation, where
// elsewhere such an entry is ignored and noted ("... holds 2 values where
// the field holds one: the entry is ignored"), as libtiff warns and ignores
// it (a YCbCr page then 2 x 2, TIFF's default), and, where LZW or deflate
// carries a predictor, a Predictor that is none of TIFF's or the
// floating-point predictor on samples that are not 16, 24, 32 or 64-bit
// floating point; and a YCbCr page (uncompressed, LZW or old-style JPEG)
// whose YCbCrCoefficients give no RGB (a green of 0). A palette page whose
// ColorMap is not 3 x 2^bits SHORT values (3 x 65536 past 16 bits) is
// refused with "Invalid color map: ..." saying what the map holds; one
// whose values all lie below 256 is read as 8-bit colours, as libtiff and
// ImageMagick read it, and noted. An RGB
// page of four samples without ExtraSamples has its fourth sample as
// associated alpha, as libtiff takes it: the colours are premultiplied by
// it. A grey page (a page without PhotometricInterpretation among them) has
// one colour sample; where its ExtraSamples name fewer samples than follow
// it (an RGBA page without its PhotometricInterpretation), it has no alpha
// and is drawn opaque, as libtiff draws it.
//
// Writing: WriteImage (TiffWriter.cpp) writes the header, IFD0 with the
// image and IFD1 with an 8-bit RGB thumbnail; every offset is 32-bit, and a
// file that would pass 4 GiB is refused ("The file would be larger than 4
// GiB, the most TIFF offsets can address") before any offset wraps. A
// choice of the options that the page cannot take is written otherwise and
// told in `notes`, one line each ("Tiff/Compression=7 is taken as 1: ...").

#include "cmm/profile/Profile.h"
#include "datastorage/planes/PixelPlane.h"
#include "fileformat/codecs/TiffYCbCrCodec.h"
#include "fileformat/core/ClampedFloats.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/metadata/TagsFileStruct.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

class FileSaveOptionsTiff;

// Photometric interpretation to the colour-model code of the readers: 1
// gray, 2 RGB, 3 CMYK, 4 Lab, 0 for a page no reader takes (YCbCr only with
// compression 1, 5, 6, 7, 8, 32946 or 32773).
int tiffColorModel(uint32_t photometric, uint32_t compression, uint32_t samplesPerPixel);

// Whether the data of a compression carry the predictor, as libtiff runs
// it: LZW and deflate.
bool compressionTakesPredictor(uint32_t compression);

// Whether YCbCr under the compression is decoded to RGB by the reader's own
// conversion (uncompressed, LZW, deflate and PackBits; JPEG's codec converts
// its own).
bool tiffYCbCrDecoded(uint32_t compression);

// The size in the header of the JPEG stream at an offset of the file;
// false when no header can be read there.
bool tiffJpegHeaderSize(BaseReadWrite& file, uint32_t offset, uint32_t& width, uint32_t& height);

struct TiffColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

class TiffFileStruct : public TagsFileStruct {
public:
    // Reading: the byte order comes from the file header. Both constructors
    // throw "Can not create TiffFileStruct!" for a null device.
    explicit TiffFileStruct(QIODevice* device);
    // Writing in the given byte order (0x4949 or 0x4D4D).
    TiffFileStruct(QIODevice* device, uint16_t byteOrder);
    ~TiffFileStruct() override;

    // The tag tree, the page choice and its description; a tree or a page
    // that cannot be read throws FileFormatError with its cause.
    bool ReadTags(const ContainerNode::ptr& root) override;
    // The profile of IFD0's "InterColorProfile", or without one of its
    // ImageResources' profile resource (1039), for the page's pictures (the
    // model of tiffColorModel) into `profile`: unchanged without either,
    // null when it cannot be used, which is noted as damage; true when
    // read.
    bool ReadColorProfile(const ContainerNode::ptr& root, int model, CMM::cProfile::ptr_t& profile);
    // Describes one directory (see the header comment for the refusals,
    // thrown as FileFormatError); false for an empty directory.
    bool ParseImageIFD(const ContainerNode::ptr& directory, uint16_t defaultOrientation);
    // What a load tells of the samples of each pixel of the described page
    // that the readers leave out (those past the colour samples and the
    // first extra sample, its alpha); empty when they read every sample.
    QString SamplesNotRead() const;
    // The floating-point samples of the page read last that lay outside 0
    // to 1, which the plane holds as 0 and 1 (the read's note).
    ClampedFloats clampedFloats;
    // What a load tells of the pictures of the file's directory chain and
    // its SubIFDs that it does not read, counted by kind: full pages beside
    // the page (a multi-page document), reduced-resolution copies (a
    // pyramid's levels, a thumbnail IFD0 beside a full SubIFD) and
    // transparency masks past the `masksTaken` the document load takes as a
    // layer mask; empty when the page is all the file holds.
    QString PagesNotRead(int masksTaken = 0) const;
    // Installs the codec of the page's compression.
    void CreateCodec();

    // The dispatchers: codec, colour model, the reader of the depth, then
    // the page's orientation on what was read.
    void ReadImageWithPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, unsigned limit,
                              DataStorage::ProgressData* progress);
    void ReadImageScaled(DataStorage::PixelPlane& plane, unsigned step, DataStorage::ProgressData* progress);

    // The frames, one instance per depth and sample format (TiffPlaneReader.cpp).
    template <int BitsPerSample, bool IsFloat>
    void ReadPlaneWithPreview(int colorModel, DataStorage::PixelPlane& full, DataStorage::PixelPlane& preview,
                              unsigned limit, DataStorage::ProgressData* progress);
    template <int BitsPerSample, bool IsFloat>
    void ReadScaled(int colorModel, DataStorage::PixelPlane& plane, unsigned step, DataStorage::ProgressData* progress);

    // "STD" (resolution, size, maker texts of IFD0) and "TMP/FileHints"
    // "FileFormat" = "TIFF" into the tree.
    void FillMetaData(const ContainerNode::ptr& root);
    // The last listed image (kinds in `mask`) whose larger side reaches
    // maxSide, else the first, decoded into the plane; false when none is
    // readable or reading fails.
    bool ReadThumbnailPlane(const ContainerNode::ptr& root, DataStorage::PixelPlane& plane, int mask, int maxSide,
                            DataStorage::ProgressData* progress);

    // Writing (TiffWriter.cpp).
    void WriteImage(FileSaveOptionsTiff& options, DataStorage::ProgressData* progress, QStringList* notes = nullptr);
    void WriteStrips(const ContainerNode::ptr& container, const DataStorage::PixelPlane& plane, bool withAlpha,
                     uint16_t planar, uint32_t rows, uint32_t* nextIfdOffsetPos, DataStorage::ProgressData* progress);
    void WriteTiles(const ContainerNode::ptr& container, const DataStorage::PixelPlane& plane, bool withAlpha,
                    uint16_t planar, const ISize& tileSize, uint32_t* nextIfdOffsetPos,
                    DataStorage::ProgressData* progress);

    // The bytes one strip row or tile row holds (chunky: all samples of a
    // pixel; planar: one), in 64 bits.
    uint64_t RowBytes(uint32_t width) const;

    // The image description.
    uint32_t imageWidth = 0;
    uint32_t imageLength = 0;
    uint32_t compression = 1;
    uint32_t samplesPerPixel = 1;
    uint32_t photometric = 1;
    // Whether a usable PhotometricInterpretation entry gave it; without one
    // it is libtiff's guess (grey of the first sample, YCbCr for old-style
    // JPEG).
    bool photometricGiven = false;
    uint32_t sampleFormat = 1;
    uint32_t predictor = 1;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    // The page choice: the directory read and the other pictures of the
    // chain and its SubIFDs, by kind.
    QByteArray pageName;
    // The directory the description was last parsed from (the page, or a
    // thumbnail's), whose own profile is the picture's.
    ContainerNode::ptr parsedDirectory;
    struct PicturesLeftOut {
        int pages = 0;
        int reduced = 0;
        int masks = 0;
    } picturesLeftOut;
    // Reading state: the next strip or tile, rows read from the current strip.
    uint32_t chunkIndex = 0;
    uint32_t rowsPerStrip = 0;
    uint32_t rowsInStrip = 0;
    std::vector<uint32_t> stripOffsets;
    std::vector<uint32_t> stripByteCounts;
    // Whether the byte counts came from the directory last described (a
    // directory without them keeps the earlier ones, which then bound
    // nothing).
    bool byteCountsOfPage = false;
    uint16_t orientation = 1;
    uint32_t bitsPerSample = 1;
    uint32_t tileDepth = 1;
    std::vector<uint32_t> extraSamples;
    // Whether the colours are premultiplied by the first extra sample: the
    // undeclared fourth sample of RGB, which libtiff takes as associated
    // alpha.
    bool alphaPremultiplied = false;
    uint32_t planarConfiguration = 1;
    uint32_t inkSet = 1;
    std::array<uint16_t, 2> yCbCrSubsampling{1, 1};
    // Whether the page gives YCbCrSubSampling (without it a YCbCr page is
    // 2 x 2, and JPEG data are sampled as their stream says).
    bool yCbCrSubsamplingGiven = false;
    // YCbCr pages: YCbCrCoefficients (3 values) and ReferenceBlackWhite (6),
    // their defaults without the tags (or with another count of values).
    std::array<double, 3> yCbCrCoefficients = Codecs::YCbCrToRgb::kDefaultCoefficients;
    std::array<double, 6> referenceBlackWhite = Codecs::YCbCrToRgb::kDefaultReference;
    uint32_t t4Options = 0;
    uint32_t fillOrder = 1;
    bool isTiled = false;
    // Writing: the colour kind of the plane (0 to 5), read by the JPEG codec.
    int32_t colorKind = 0;
    std::vector<TiffColor> colorMap;
    // The ColorMap's values all lie below 256: 8-bit colours, read as such.
    bool colorMapEightBit = false;
    QByteArray jpegTables;
    // Old-style JPEG: the bytes at JPEGInterchangeFormat (empty without
    // them), the stream's header that the strips go on from.
    QByteArray jpegInterchange;
    std::vector<uint32_t> jpegQTables;
    std::vector<uint32_t> jpegDCTables;
    std::vector<uint32_t> jpegACTables;
    double xResolution = 72.0;
    double yResolution = 72.0;
    uint16_t resolutionUnit = 2;
    // Whether the described page's XResolution gave xResolution.
    bool resolutionGiven = false;

protected:
    EntryReading EntryReadingOf(uint32_t tag, uint64_t count) const override;

private:
    // The refusals of the strip (tile) offsets and byte counts that the
    // file's end cut, where the page has more units than they hold (empty:
    // not cut).
    QString m_offsetsCut;
    QString m_byteCountsCut;

    // The steps of ParseImageIFD; each refuses what it reads with its cause.
    // Entries the tag reader left unread are ignored with damage where the
    // page does not need them.
    void checkEntriesReadable(const ContainerNode& directory);
    // Refuses an entry of a type its tag's values cannot be read from, or
    // with a value outside its tag's range (negative, or past the field's
    // 16 or 32 bits), where the page's layout needs it (as libtiff refuses
    // the directory), else notes it as ignored.
    void checkEntryTypes(const ContainerNode& directory);
    // Refuses an entry of a count its field does not take (libtiff's table
    // of fields: one value, one for all samples or one a sample, a fixed
    // count) where libtiff refuses the directory for it, else notes it as
    // ignored.
    void checkEntryCounts(const ContainerNode& directory);
    static QString wrongTypeText(const DataNode& node, const QString& consequence);
    void resetDescription(uint16_t defaultOrientation);
    void readGeometry(const ContainerNode& directory);
    void readSampleLayout(const ContainerNode& directory);
    void readUnits(const ContainerNode& directory);
    void readCodingTables(const ContainerNode& directory);
    // A palette's ColorMap whose values all lie below 256 holds 8-bit
    // colours (libtiff: "Assuming 8-bit colormap"): colorMapEightBit, noted.
    void checkEightBitColorMap();
    void readPhotometric(const ContainerNode& directory);
    // The photometric libtiff reads a page by that has no usable
    // PhotometricInterpretation; refuses the page where libtiff does.
    uint32_t guessedPhotometric(const ContainerNode& directory) const;
    // A transparency mask of one sample of 1, 8 or 16 bits.
    void checkMask() const;
    // LogL under SGILog's compression 34676, LogLuv under 34676 or 34677.
    void checkLogCoding(uint32_t photometricCode) const;
    void readDisplay(const ContainerNode& directory);
    // The layout checks: what would make the readers index outside what the
    // file gives.
    void checkLayout() const;
    void checkSamplesOfModel() const;
    // The samples of each pixel the readers take: the colour model's (one
    // index of a palette), and one more with extra samples; 0 for a page
    // of no model.
    uint32_t samplesRead() const;
    void checkCodingOfSamples() const;
    void checkUnits() const;
};

} // namespace Pelor::Document::FileFormat
