// Indexed (palette) pictures and their transparency through every reader,
// against outside decodes (data/indexed/make_indexed.py made the files and
// the references beside them):
// ImageMagick's references are its 16-bit decode taken to the nearest 8-bit
// value (its own 8-bit output rounds down).
// - PNG palettes at 1, 2, 4 and 8 bits, full and shorter than 2^depth,
//   without tRNS, with a tRNS shorter than the palette (later entries
//   opaque), one alpha for every entry (partial alphas), a tRNS longer than
//   the palette (ignored, as libpng ignores it), and a 1-bit palette of 4
//   entries with a tRNS of the 2 its indexes reach and of 3 (ignored);
//   palettes of the grey ramp of their depth (read as grey) with a tRNS;
//   grey with a tRNS key at 1, 2, 4, 8 and 16 bits, RGB at 8 and 16 bits,
//   16-bit keys compared at 16 bits (a key differing in the low byte only
//   matches its samples alone), keys past the depth's samples (no pixel
//   matches, noted as libpng warns): ImageMagick's decode (libpng).
// - BMP colour tables of 1, 4 and 8 bits, biClrUsed 0 (2^n entries) and
//   fewer, ImageMagick's tables and RLE8: ImageMagick's decode.
// - TGA colour maps of 15, 16, 24 and 32-bit entries, starting at index 0
//   and 3, raw and run-length: ImageMagick's decode (5-bit entries within 1:
//   widened by repeating their bits, where ImageMagick scales them; 32-bit
//   entries carry alpha).
// - TIFF palettes of 1, 2, 4 and 8 bits, a ColorMap of 16-bit colours and
//   one whose values all lie below 256 (8-bit colours): libtiff's
//   tiff2rgba.
// - PSD indexed mode with the transparency index resource (1047) naming an
//   entry, naming 296 (none of the 256), and 0xFFFF (none): psd-tools'
//   colours, alpha 0 at exactly the pixels of the named entry; indexed
//   pictures of 16 and 1-bit samples refused, as ImageMagick refuses them.
// Each row also says what the load notes (nothing read as success wrongly).
// Palette indexes past the table of a BMP or PNG are refused as ImageMagick
// refuses them: the format tests hold those rows. No writer chooses a
// palette: every save takes the RGBA the reads give.

#include "datastorage/planes/PixelPlane.h"
#include "document/core/MetaData.h"
#include "fileformat/bmp/FileFormatBMP.h"
#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/psd/FileFormatPSD.h"
#include "fileformat/tga/FileFormatTGA.h"
#include "fileformat/tiff/FileFormatTiff.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/raster/RasterTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace IndexedPicturesTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::DataStorage::PixelPlane;
using Bytes = std::vector<uint8_t>;

struct IndexedCase {
    const char* file;
    // The largest difference a sample may have from the reference.
    int tolerance = 0;
    // What the load notes (read with damage); nothing when null.
    const char* note = nullptr;
};

std::unique_ptr<FileFormatBase> readerFor(const std::string& file)
{
    const std::string extension = file.substr(file.rfind('.') + 1);
    if (extension == "png")
        return std::make_unique<FileFormatPNG>();
    if (extension == "bmp")
        return std::make_unique<FileFormatBMP>();
    if (extension == "tga")
        return std::make_unique<FileFormatTGA>();
    if (extension == "tif")
        return std::make_unique<FileFormatTiff>();
    return std::make_unique<FileFormatPSD>();
}

QString indexedPath(const std::string& name)
{
    return Pelor::Test::formatDataPath("indexed/") + QString::fromStdString(name);
}

class IndexedPictures : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(IndexedPictures, EveryPixelReadsAsTheOutsideReaderReadsIt)
{
    Pelor::Test::coreApplication();
    const IndexedCase& c = GetParam();
    QFile file(indexedPath(c.file));
    QFile referenceFile(indexedPath(std::string(c.file) + ".rgba"));
    ASSERT_TRUE(referenceFile.open(QIODevice::ReadOnly)) << c.file;
    const Bytes reference = Pelor::Test::Raster::bytesOf(referenceFile.readAll());
    const std::unique_ptr<FileFormatBase> format = readerFor(c.file);
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format->LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr))
        << format->m_error.toStdString();
    EXPECT_EQ(format->m_warnings, c.note ? QStringList{QString::fromUtf8(c.note)} : QStringList());
    const Bytes rgba = Pelor::Test::Raster::planeRgba(plane);
    ASSERT_EQ(rgba.size(), reference.size());
    int wrong = 0;
    for (size_t i = 0; i < rgba.size(); ++i)
        if (std::abs(int(rgba[i]) - int(reference[i])) > c.tolerance && ++wrong <= 4)
            ADD_FAILURE() << "pixel " << i / 4 << " channel " << i % 4 << ": " << int(rgba[i]) << ", the reference "
                          << int(reference[i]);
    EXPECT_EQ(wrong, 0);
}

constexpr const char* kLongTrns3 =
    "the tRNS chunk holds 5 alpha values for a palette of 3 colours; it is ignored, as libpng ignores it";
constexpr const char* kLongTrns9 =
    "the tRNS chunk holds 11 alpha values for a palette of 9 colours; it is ignored, as libpng ignores it";
constexpr const char* kLongTrns5 =
    "the tRNS chunk holds 7 alpha values for a palette of 5 colours; it is ignored, as libpng ignores it";
constexpr const char* kReachTrns =
    "the tRNS chunk holds 3 alpha values for a palette whose 1-bit indexes reach 2 colours of its 4; it is "
    "ignored, as libpng ignores it";
#define PNG_KEY_RANGE "(libpng: tRNS chunk has out-of-range samples for bit_depth)"
constexpr const char* kEightBitMap = "the ColorMap's values all lie below 256, where a ColorMap holds 16-bit "
                                     "colours: they are read as 8-bit colours, as libtiff reads them";

INSTANTIATE_TEST_SUITE_P(
    Files, IndexedPictures,
    ::testing::Values(
        IndexedCase{"png-p1-e2.png"}, IndexedCase{"png-p1-e2-trns-short.png"}, IndexedCase{"png-p1-e2-trns-full.png"},
        IndexedCase{"png-p1-e4-trns2.png"}, IndexedCase{"png-p1-e4-trns3.png", 0, kReachTrns},
        IndexedCase{"png-p2-e4.png"}, IndexedCase{"png-p2-e4-trns-short.png"}, IndexedCase{"png-p2-e4-trns-full.png"},
        IndexedCase{"png-p2-e3.png"}, IndexedCase{"png-p2-e3-trns-short.png"}, IndexedCase{"png-p2-e3-trns-full.png"},
        IndexedCase{"png-p2-e3-trns-long.png", 0, kLongTrns3}, IndexedCase{"png-p4-e16.png"},
        IndexedCase{"png-p4-e16-trns-short.png"}, IndexedCase{"png-p4-e16-trns-full.png"},
        IndexedCase{"png-p4-e9.png"}, IndexedCase{"png-p4-e9-trns-short.png"}, IndexedCase{"png-p4-e9-trns-full.png"},
        IndexedCase{"png-p4-e9-trns-long.png", 0, kLongTrns9}, IndexedCase{"png-p8-e256.png"},
        IndexedCase{"png-p8-e256-trns-short.png"}, IndexedCase{"png-p8-e256-trns-full.png"},
        IndexedCase{"png-p8-e5.png"}, IndexedCase{"png-p8-e5-trns-short.png"}, IndexedCase{"png-p8-e5-trns-full.png"},
        IndexedCase{"png-p8-e5-trns-long.png", 0, kLongTrns5}, IndexedCase{"png-p1-e2-grey-ramp-trns.png"},
        IndexedCase{"png-p2-e4-grey-ramp-trns.png"}, IndexedCase{"png-p4-e16-grey-ramp-trns.png"},
        IndexedCase{"png-p8-e256-grey-ramp-trns.png"}, IndexedCase{"png-p8-e5-grey-ramp-trns.png"},
        IndexedCase{"png-g1-key.png"},
        IndexedCase{"png-g2-key.png"}, IndexedCase{"png-g4-key.png"}, IndexedCase{"png-g8-key.png"},
        IndexedCase{"png-g16-key.png"}, IndexedCase{"png-g16-key-low-byte.png"},
        IndexedCase{"png-g2-key-past-range.png", 0,
                    "the tRNS key 257 lies past the largest 2-bit sample, 3: no pixel matches it " PNG_KEY_RANGE},
        IndexedCase{"png-g8-key-past-range.png", 0,
                    "the tRNS key 257 lies past the largest 8-bit sample, 255: no pixel matches it " PNG_KEY_RANGE},
        IndexedCase{"png-rgb8-key.png"},
        IndexedCase{"png-rgb8-key-past-range.png", 0,
                    "the tRNS key 80, 306, 90 lies past the largest 8-bit sample, 255: no pixel matches it "
                    PNG_KEY_RANGE},
        IndexedCase{"png-rgb16-key.png"}, IndexedCase{"png-rgb16-key-low-byte.png"},
        IndexedCase{"bmp-1-clrused0.bmp"}, IndexedCase{"bmp-4-clrused0.bmp"}, IndexedCase{"bmp-8-clrused0.bmp"},
        IndexedCase{"bmp-4-clrused5.bmp"}, IndexedCase{"bmp-8-clrused6.bmp"}, IndexedCase{"bmp-magick-c2.bmp"},
        IndexedCase{"bmp-magick-c16.bmp"}, IndexedCase{"bmp-magick-c6.bmp"}, IndexedCase{"bmp-magick-rle8.bmp"},
        IndexedCase{"tga-map15-first0.tga", 1}, IndexedCase{"tga-map15-first0-rle.tga", 1},
        IndexedCase{"tga-map15-first3.tga", 1}, IndexedCase{"tga-map15-first3-rle.tga", 1},
        IndexedCase{"tga-map16-first0.tga", 1}, IndexedCase{"tga-map16-first0-rle.tga", 1},
        IndexedCase{"tga-map16-first3.tga", 1}, IndexedCase{"tga-map16-first3-rle.tga", 1},
        IndexedCase{"tga-map24-first0.tga"}, IndexedCase{"tga-map24-first0-rle.tga"},
        IndexedCase{"tga-map24-first3.tga"}, IndexedCase{"tga-map24-first3-rle.tga"},
        IndexedCase{"tga-map32-first0.tga"}, IndexedCase{"tga-map32-first0-rle.tga"},
        IndexedCase{"tga-map32-first3.tga"}, IndexedCase{"tga-map32-first3-rle.tga"},
        IndexedCase{"tiff-magick-c2.tif"}, IndexedCase{"tiff-magick-c4.tif"}, IndexedCase{"tiff-magick-c16.tif"},
        IndexedCase{"tiff-magick-c200.tif"}, IndexedCase{"tiff-colormap-16bit.tif"},
        IndexedCase{"tiff-colormap-8bit.tif", 0, kEightBitMap}, IndexedCase{"psd-indexed.psd"},
        IndexedCase{"psd-indexed-transparent40.psd"}, IndexedCase{"psd-indexed-transparent296.psd"},
        IndexedCase{"psd-indexed-transparent-none.psd"}),
    [](const auto& info) { return Pelor::Test::caseNameOf(info.param.file); });

// Indexed PSD pictures of 16-bit and 1-bit samples, whose indexes name no
// palette entry, are refused as ImageMagick refuses them (the 16-bit one
// read as transparent black and the 1-bit one as entries 0 and 255).
TEST(IndexedPictures, PsdIndexesOfAnotherDepthThanEightAreRefused)
{
    Pelor::Test::coreApplication();
    const std::pair<const char*, const char*> rows[] = {
        {"psd-indexed-16bit.psd",
         "Unsupported bit depth! (header: an indexed picture of 16 bits a sample, where indexes are 8 bits)"},
        {"psd-indexed-1bit.psd",
         "Unsupported bit depth! (header: an indexed picture of 1 bit a sample, where indexes are 8 bits)"},
    };
    for (const auto& [name, error] : rows) {
        SCOPED_TRACE(name);
        QFile file(indexedPath(name));
        FileFormatPSD format;
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_FALSE(format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr));
        EXPECT_EQ(format.m_error.toStdString(), error);
    }
}

} // namespace

} // namespace IndexedPicturesTestFile
