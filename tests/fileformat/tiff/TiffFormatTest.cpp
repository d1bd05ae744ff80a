// The TIFF format class: the probe by file name and signature, loads with
// profile, metadata and thumbnail, the page chosen among directories and
// sub-directories, the description's defaults and refusals (the layouts
// that would make a reader index outside the file are "Damaged file!" with
// their cause),
// image information, thumbnails from the best stored image, the
// transparency mask, and damaged, truncated and hostile files.

#include "tests/common/WorkMeasures.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"
#include "tests/fileformat/PngTestSupport.h"

#include "cmm/manager/ManagerProfile.h"
#include "document/core/MetaData.h"
#include "fileformat/FileFormatManager.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/tiff/TiffFileStruct.h"
#include "tests/common/SourceTree.h"

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

// Names of this file, apart from those of the files it is compiled with.
namespace TiffFormatTestFile {

namespace {

using Pelor::DataStorage::PixelPlane;
using Pelor::ISize;
using Pelor::IRect;
using Pelor::Document::MetaData;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Tiff;

QByteArray gray(uint32_t w, uint32_t h, uint8_t value)
{
    return QByteArray(int(w * h), char(value));
}

TinyIfd page(uint32_t w, uint32_t h, uint8_t value, std::vector<TinyTag> tags = {})
{
    return TinyIfd{w, h, gray(w, h, value), std::move(tags), {}};
}

uint8_t firstGray(const PixelPlane& plane)
{
    const std::vector<uint8_t> samples = planeSamples(plane);
    return samples.empty() ? 0 : samples[0];
}

TEST(TiffProbe, NamesSignaturesAndDevices)
{
    Pelor::Test::coreApplication();
    const QByteArray tiff = TinyTiff().build({page(4, 3, 7)});
    QTemporaryDir dir;
    FileFormatTiff format;
    for (const char* name : {"photo.TIFF", "photo.Tif", "scan.tif"}) {
        QFile file(writeFile(dir, QString::fromLatin1(name), tiff));
        EXPECT_TRUE(format.Probe(&file)) << name;
    }
    QFile other(writeFile(dir, QStringLiteral("photo.dat"), tiff));
    EXPECT_FALSE(format.Probe(&other));
    EXPECT_EQ(format.m_error, QStringLiteral("Bad File Format (the file is TIFF, which is read only under a name that "
                                             "ends in \"tif\" or \"tiff\")"));
    EXPECT_TRUE(format.m_ownKindRefused);
    QByteArray bytes = tiff;
    QBuffer memory(&bytes);
    EXPECT_TRUE(format.Probe(&memory));
    QByteArray big = QByteArray("MM\0*", 4) + tiff.mid(4);
    QBuffer bigEndian(&big);
    EXPECT_TRUE(format.Probe(&bigEndian));
    // A BigTIFF is named, in either byte order, and the registry stops
    // there instead of trying the other formats (whose "Bad File Format"
    // would be the last word).
    for (const QByteArray& signature : {QByteArray("II+\0", 4), QByteArray("MM\0+", 4)}) {
        QByteArray bigTiff = signature + tiff.mid(4);
        QBuffer bt(&bigTiff);
        EXPECT_FALSE(format.Probe(&bt));
        EXPECT_EQ(format.m_error, QStringLiteral("BigTIFF is not read"));
        FileFormatManager manager;
        Pelor::Document::NamedDocumentList documents;
        EXPECT_FALSE(manager.LoadDocumentFromFile(writeFile(dir, QStringLiteral("big.tif"), bigTiff), documents,
                                                  nullptr));
        EXPECT_EQ(manager.LastError(), QStringLiteral("BigTIFF is not read"));
    }
    // A pipe is sequential.
    QProcess cat;
    cat.start(QStringLiteral("cat"), {writeFile(dir, QStringLiteral("piped.tif"), tiff)});
    ASSERT_TRUE(cat.waitForStarted());
    EXPECT_FALSE(format.Probe(&cat));
    EXPECT_EQ(format.m_error, QStringLiteral("File is sequential!"));
    cat.waitForFinished();
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(format.LoadPlane(&other, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(format.m_error, QStringLiteral("Bad File Format (the file is TIFF, which is read only under a name that "
                                             "ends in \"tif\" or \"tiff\")"));
}

TEST(TiffPages, TheFirstPageThatIsNeitherReducedNorAMask)
{
    Pelor::Test::coreApplication();
    const TinyTag reduced{254, 4, {1}};
    const TinyTag full{254, 4, {0}};
    const TinyTag pageOfMany{254, 4, {2}};
    const TinyTag mask{254, 4, {4}};
    const TinyTag reducedMask{254, 4, {5}};
    const struct {
        const char* what;
        std::vector<TinyIfd> chain;
        uint8_t expected;
    } cases[] = {
        {"one directory without a subfile type", {page(2, 2, 10)}, 10},
        {"a thumbnail first", {page(2, 2, 10, {reduced}), page(2, 2, 20, {full})}, 20},
        // A directory without NewSubfileType holds TIFF's default 0, a full
        // image: Pillow, tifffile and libtiff's tools read the first of
        // these files' directories as their first page (the second was read).
        {"the first without a type, the second a page", {page(2, 2, 10), page(2, 2, 20, {pageOfMany})}, 10},
        {"the first without a type, the second a full image", {page(2, 2, 10), page(2, 2, 20, {full})}, 10},
        {"pages of many, the first read", {page(2, 2, 10, {pageOfMany}), page(2, 2, 20, {pageOfMany})}, 10},
        // The full image that a thumbnail directory stands for, untagged (the
        // thumbnail was read).
        {"a thumbnail first, then an image without a type", {page(2, 2, 10, {reduced}), page(2, 2, 20)}, 20},
        {"a mask first, then an image without a type", {page(2, 2, 10, {mask}), page(2, 2, 20)}, 20},
        {"a full image without a type in a sub-directory",
         {TinyIfd{2, 2, gray(2, 2, 10), {reduced}, {page(2, 2, 30)}}}, 30},
        {"masks are passed over", {page(2, 2, 10, {mask}), page(2, 2, 15, {reducedMask}), page(2, 2, 20, {full})},
         20},
        {"all reduced: IFD0", {page(2, 2, 10, {reduced}), page(2, 2, 20, {reduced})}, 10},
        {"a full image in a sub-directory", {TinyIfd{2, 2, gray(2, 2, 10), {reduced}, {page(2, 2, 30, {full})}}}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PixelPlane plane;
        QString error;
        ASSERT_TRUE(loadBytes(TinyTiff().build(c.chain), plane, &error)) << error.toStdString();
        EXPECT_EQ(firstGray(plane), c.expected);
    }
}

// The pictures a load leaves out are told, by kind: the full images of the
// directory chain beside the page read (ImageMagick's identify lists them
// among its frames, Pillow among its n_frames), reduced-resolution copies
// and masks the document load does not take (a grey page marked a mask is
// no PhotometricInterpretation 4 mask: it is not taken).
TEST(TiffPages, ThePagesBesideTheOneReadAreNoted)
{
    Pelor::Test::coreApplication();
    const TinyTag reduced{254, 4, {1}};
    const TinyTag pageOfMany{254, 4, {2}};
    const TinyTag mask{254, 4, {4}};
    const struct {
        const char* what;
        std::vector<TinyIfd> chain;
        const char* note;
    } cases[] = {
        {"one page", {page(2, 2, 10)}, ""},
        {"a page and its thumbnail", {page(2, 2, 10), page(1, 1, 20, {reduced})},
         "the file holds 1 reduced-resolution copy beside the one read, IFD0; the TIFF reader reads one page"},
        {"a page and its mask", {page(2, 2, 10), page(2, 2, 20, {mask})},
         "the file holds 1 transparency mask beside the one read, IFD0; the TIFF reader reads one page"},
        {"two pages", {page(2, 2, 10, {pageOfMany}), page(2, 2, 20, {pageOfMany})},
         "the file holds 1 other page beside the one read, IFD0; the TIFF reader reads one page"},
        {"a thumbnail and three pages", {page(1, 1, 5, {reduced}), page(2, 2, 10), page(2, 2, 20), page(2, 2, 30)},
         "the file holds 2 other pages and 1 reduced-resolution copy beside the one read, IFD1; the TIFF reader reads "
         "one page"},
        {"a sub-directory read and a page after it",
         {TinyIfd{2, 2, gray(2, 2, 10), {reduced}, {page(2, 2, 30)}}, page(2, 2, 40)},
         "the file holds 1 other page and 1 reduced-resolution copy beside the one read, SubIFD0; the TIFF reader "
         "reads one page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PixelPlane plane;
        QString error;
        QStringList notes, warnings;
        ASSERT_TRUE(loadBytes(TinyTiff().build(c.chain), plane, &error, &notes, &warnings)) << error.toStdString();
        EXPECT_EQ(notes.join(QLatin1Char('\n')).toStdString(), c.note);
        EXPECT_TRUE(warnings.isEmpty());
    }
}

// The description of one directory made of tag nodes.
struct Directory {
    ContainerNode::ptr node = ContainerNode::Create("IFD0");
    Directory& set(const char* name, std::initializer_list<QVariant> values)
    {
        auto n = std::make_shared<DataNode>(QByteArray(name));
        for (const QVariant& v : values)
            n->AddValue(v);
        node->AddData(n);
        return *this;
    }
    // The field type the tag reader notes on a node.
    Directory& type(const char* name, int type)
    {
        node->Data(name)->SetAttribute("Type", type);
        return *this;
    }
};

Directory plainPage()
{
    Directory d;
    d.set("ImageWidth", {10u}).set("ImageLength", {6u}).set("StripOffsets", {8u}).set("StripByteCounts", {60u});
    return d;
}

bool describe(TiffFileStruct& tiff, const Directory& d) { return tiff.ParseImageIFD(d.node, 1); }

QString refusalOf(const Directory& d)
{
    QByteArray bytes(4096, '\0');
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TiffFileStruct tiff(&buffer);
    try {
        return describe(tiff, d) ? QString() : QStringLiteral("false");
    } catch (const FileFormatError& e) {
        return e.m_message;
    }
}

TEST(TiffDescription, DefaultsAndInferredPhotometric)
{
    QByteArray bytes(4096, '\0');
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TiffFileStruct tiff(&buffer);
    ASSERT_TRUE(describe(tiff, plainPage()));
    EXPECT_EQ(tiff.rowsPerStrip, 6u);
    // Without a photometric tag a page is what libtiff makes of it: grey of
    // its first sample, black is zero.
    EXPECT_EQ(tiff.photometric, 1u) << "one sample without a photometric tag is grey, black is zero";
    EXPECT_FALSE(tiff.photometricGiven);
    ASSERT_TRUE(describe(tiff, plainPage().set("SamplesPerPixel", {4}).set("StripByteCounts", {240u})));
    EXPECT_EQ(tiff.photometric, 1u);
    ASSERT_TRUE(describe(tiff, plainPage().set("SamplesPerPixel", {4}).set("ExtraSamples", {2, 5, 1})));
    EXPECT_EQ(tiff.photometric, 1u);
    EXPECT_EQ(tiff.extraSamples, (std::vector<uint32_t>{2, 1}));
    ASSERT_TRUE(describe(tiff, plainPage().set("BitsPerSample", {8, 8, 16}).set("Orientation", {9}).set("FillOrder", {3})));
    EXPECT_EQ(tiff.bitsPerSample, 8u);
    EXPECT_EQ(tiff.orientation, 1u);
    EXPECT_EQ(tiff.fillOrder, 1u);
    EXPECT_TRUE(tiff.extraSamples.empty()) << "a second description starts afresh";
    // RGB in four samples without ExtraSamples: the fourth is an extra
    // sample (alpha); the four samples of a page without a photometric tag
    // are grey of the first.
    ASSERT_TRUE(describe(tiff, plainPage().set("SamplesPerPixel", {4}).set("PhotometricInterpretation", {2})
                                   .set("StripByteCounts", {240u})));
    EXPECT_EQ(tiff.extraSamples, (std::vector<uint32_t>{1}));
    EXPECT_TRUE(tiff.alphaPremultiplied);
    ASSERT_TRUE(describe(tiff, plainPage().set("SamplesPerPixel", {4}).set("StripByteCounts", {240u})));
    EXPECT_EQ(tiff.photometric, 1u);
    EXPECT_TRUE(tiff.extraSamples.empty());
    EXPECT_FALSE(tiff.photometricGiven);
    // libtiff's guess over the rest of the family: grey of the first sample
    // of two and five samples too, and of a page with a ColorMap; white is
    // zero under the fax codings; YCbCr for old-style JPEG data, and for such
    // data said to be RGB.
    const auto jpeg = [] {
        return plainPage().set("Compression", {6}).set("BitsPerSample", {8}).set("SamplesPerPixel", {3});
    };
    const struct {
        const char* what;
        Directory directory;
        uint32_t photometric;
        const char* damage;
    } guesses[] = {
        {"two samples", plainPage().set("SamplesPerPixel", {2}).set("StripByteCounts", {120u}), 1, ""},
        {"five samples", plainPage().set("SamplesPerPixel", {5}).set("StripByteCounts", {300u}), 1, ""},
        {"a ColorMap",
         plainPage().set("BitsPerSample", {2}).set("ColorMap", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).type("ColorMap", 3),
         1, ""},
        {"Modified Huffman", plainPage().set("Compression", {2}), 0, ""},
        {"Group 3", plainPage().set("Compression", {3}), 0, ""},
        {"Group 4", plainPage().set("Compression", {4}), 0, ""},
        {"Modified Huffman in words", plainPage().set("Compression", {32771}), 0, ""},
        {"PackBits", plainPage().set("Compression", {32773}), 1, ""},
        {"old-style JPEG", jpeg(), 6, ""},
        {"old-style JPEG said to be RGB", jpeg().set("PhotometricInterpretation", {2}), 6,
         "PhotometricInterpretation 2 (RGB) on old-style JPEG data (compression 6): they are read as YCbCr (6), as "
         "libtiff reads them"},
        {"a photometric tag of 2 values under Group 4",
         plainPage().set("Compression", {4}).set("PhotometricInterpretation", {1, 1}), 0,
         "PhotometricInterpretation (tag 262) holds 2 values where the field holds one: the entry is ignored"},
    };
    for (const auto& g : guesses) {
        tiff.m_damage.clear();
        ASSERT_TRUE(describe(tiff, g.directory)) << g.what;
        EXPECT_EQ(tiff.photometric, g.photometric) << g.what;
        EXPECT_EQ(tiff.m_damage.join(QLatin1Char('\n')).toStdString(), g.damage) << g.what;
    }
    ASSERT_TRUE(describe(tiff, plainPage()
                                   .set("PhotometricInterpretation", {3})
                                   .set("BitsPerSample", {2})
                                   .set("ColorMap", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
                                   .type("ColorMap", 3)
                                   .set("TileWidth", {16u})));
    ASSERT_EQ(tiff.colorMap.size(), 4u);
    EXPECT_EQ(tiff.colorMap[1].red, 2);
    EXPECT_EQ(tiff.colorMap[1].green, 6);
    EXPECT_EQ(tiff.colorMap[1].blue, 10);
    EXPECT_FALSE(tiff.isTiled) << "TileWidth without TileLength";
    ASSERT_TRUE(describe(tiff, plainPage().set("YCbCrSubSampling", {4, 1}).set("PhotometricInterpretation", {6})
                                   .set("SamplesPerPixel", {3}).set("BitsPerSample", {8})));
    EXPECT_EQ(tiff.yCbCrSubsampling[0], 4);
    // 1 x 2 (vertical only), which libtiff reads; a YCbCr page without the
    // tag, or with one of another count than 2 (ignored, as libtiff ignores
    // it), is 2 x 2, TIFF's default; a page of another photometric keeps 1 x 1.
    const auto ycbcr = [] {
        return plainPage().set("PhotometricInterpretation", {6}).set("SamplesPerPixel", {3}).set("BitsPerSample", {8});
    };
    ASSERT_TRUE(describe(tiff, ycbcr().set("YCbCrSubSampling", {1, 2})));
    EXPECT_EQ(tiff.yCbCrSubsampling, (std::array<uint16_t, 2>{1, 2}));
    ASSERT_TRUE(describe(tiff, ycbcr()));
    EXPECT_EQ(tiff.yCbCrSubsampling, (std::array<uint16_t, 2>{2, 2}));
    EXPECT_FALSE(tiff.yCbCrSubsamplingGiven);
    tiff.m_damage.clear();
    ASSERT_TRUE(describe(tiff, ycbcr().set("YCbCrSubSampling", {1})));
    EXPECT_EQ(tiff.yCbCrSubsampling, (std::array<uint16_t, 2>{2, 2}));
    EXPECT_EQ(tiff.m_damage.join(QLatin1Char('\n')).toStdString(),
              "YCbCrSubSampling (tag 530) holds 1 value where the field holds 2: the entry is ignored");
    ASSERT_TRUE(describe(tiff, plainPage()));
    EXPECT_EQ(tiff.yCbCrSubsampling, (std::array<uint16_t, 2>{1, 1}));
}

// Every refusal of the description says what was wrong in the page's own
// terms after the format's words.
TEST(TiffDescription, RefusalsWithTheirTexts)
{
    const struct {
        const char* what;
        Directory directory;
        const char* text;
    } cases[] = {
        {"zero width", plainPage().set("ImageWidth", {0u}).set("Compression", {34712}), "Image width is zero!"},
        {"zero height", plainPage().set("ImageLength", {0u}), "Image height is zero!"},
        {"JP2000", plainPage().set("Compression", {34712}), "Unsupported compression: JP2000"},
        {"a code without a name", plainPage().set("Compression", {65000}), "Unsupported compression: 65000"},
        {"WebP (the README names it)", plainPage().set("Compression", {50001}), "Unsupported compression: WebP"},
        {"zero bits", plainPage().set("BitsPerSample", {0}), "Invalid bit depth! (BitsPerSample 0: 1 to 64 bits are read)"},
        {"65 bits", plainPage().set("BitsPerSample", {65}), "Invalid bit depth! (BitsPerSample 65: 1 to 64 bits are read)"},
        {"YCbCr of 16 bits", plainPage().set("PhotometricInterpretation", {6}).set("BitsPerSample", {16}),
         "Damaged file! (YCbCr of 16-bit samples: YCbCr is read at 8 or 12 bits)"},
        {"subsampling 1, 4", plainPage().set("YCbCrSubSampling", {1, 4}),
         "Damaged file! (YCbCrSubSampling 1, 4: two factors of 1, 2 or 4, the vertical one at most the horizontal "
         "one, or 1, 2)"},
        {"subsampling 3, 1", plainPage().set("YCbCrSubSampling", {3, 1}),
         "Damaged file! (YCbCrSubSampling 3, 1: two factors of 1, 2 or 4, the vertical one at most the horizontal "
         "one, or 1, 2)"},
        {"no offsets", Directory().set("ImageWidth", {10u}).set("ImageLength", {6u}),
         "Damaged file! (the directory has neither StripOffsets nor TileOffsets)"},
        {"photometric 7", plainPage().set("PhotometricInterpretation", {7}),
         "Damaged file! (PhotometricInterpretation 7 is none the reader takes)"},
        // The layouts the readers could not walk safely.
        {"RowsPerStrip 0", plainPage().set("RowsPerStrip", {0u}), "Damaged file! (RowsPerStrip is 0)"},
        {"fewer offsets than strips", plainPage().set("RowsPerStrip", {2u}).set("StripOffsets", {8u, 28u}),
         "Damaged file! (the page has 3 strips and StripOffsets lists only 2)"},
        {"zero tiles", plainPage().set("TileWidth", {0u}).set("TileLength", {16u}),
         "Damaged file! (tiles of 0 x 16 pixels (TileDepth 1): TileWidth, TileLength and TileDepth are at least 1)"},
        {"RGB with one sample", plainPage().set("PhotometricInterpretation", {2}),
         "Damaged file! (SamplesPerPixel 1 where PhotometricInterpretation 2 needs 3)"},
        {"gray with alpha in one sample", plainPage().set("PhotometricInterpretation", {0}).set("ExtraSamples", {1}),
         "Damaged file! (SamplesPerPixel 1 where PhotometricInterpretation 0 with ExtraSamples needs 2)"},
        // Without a photometric tag, as libtiff refuses them: no colour
        // sample ("Missing needed PhotometricInterpretation tag"), SGILog
        // data of neither LogL nor LogLuv ("Inappropriate photometric
        // interpretation 0 for SGILog compression"); old-style JPEG data,
        // YCbCr, of one sample.
        {"no samples, without a photometric tag", plainPage().set("SamplesPerPixel", {0}),
         "Damaged file! (SamplesPerPixel is 0)"},
        {"one sample, an extra one", plainPage().set("ExtraSamples", {1}),
         "Damaged file! (ExtraSamples of 1 value on SamplesPerPixel 1 without PhotometricInterpretation: no colour "
         "sample is left)"},
        {"SGILog without a photometric tag", plainPage().set("Compression", {34676}).set("BitsPerSample", {16}),
         "Damaged file! (compression 34676 (SGILog) without PhotometricInterpretation: SGILog data must be named LogL "
         "(32844) or LogLuv (32845))"},
        {"SGILog of grey",
         plainPage().set("Compression", {34677}).set("BitsPerSample", {16}).set("PhotometricInterpretation", {1}),
         "Damaged file! (compression 34677 (SGILog) under PhotometricInterpretation 1: SGILog data must be LogL "
         "(32844) or LogLuv (32845))"},
        {"old-style JPEG of one sample without a photometric tag",
         plainPage().set("Compression", {6}).set("BitsPerSample", {8}),
         "Damaged file! (SamplesPerPixel 1 where PhotometricInterpretation 6 (taken for a page without one) needs 3)"},
        {"palette without a map", plainPage().set("PhotometricInterpretation", {3}),
         "Damaged file! (a palette page (PhotometricInterpretation 3) without ColorMap)"},
        {"a picture of 2^31 pixels", plainPage().set("ImageWidth", {65536u}).set("ImageLength", {32768u}),
         "The image of 65,536 \u00d7 32,768 pixels is larger than the program opens: at most 300,000 pixels a side "
         "and 1,073,741,824 pixels (1,024 megapixels) in all."},
        {"a strip row beyond what the file can hold",
         plainPage().set("ImageWidth", {290000u}).set("ImageLength", {10u}).set("SamplesPerPixel", {2000})
             .set("PhotometricInterpretation", {1}).set("ExtraSamples", {0}).set("BitsPerSample", {64}),
         "Damaged file! (a row of 4,640,000,000 bytes, more than the file's 4,096 bytes can decode to)"},
        {"the same without a photometric tag (grey, as libtiff guesses it)",
         plainPage().set("ImageWidth", {290000u}).set("ImageLength", {10u}).set("SamplesPerPixel", {2000})
             .set("ExtraSamples", {0}).set("BitsPerSample", {64}),
         "Damaged file! (a row of 4,640,000,000 bytes, more than the file's 4,096 bytes can decode to)"},
        {"fax coding of 8-bit samples", plainPage().set("Compression", {4}).set("BitsPerSample", {8}),
         "Damaged file! (compression 4 (fax) codes one 1-bit sample a pixel; the page has SamplesPerPixel 1 and "
         "BitsPerSample 8)"},
        {"BitsPerSample of 2 values for 3 samples", plainPage().set("SamplesPerPixel", {3}).set("BitsPerSample", {8, 8}),
         "Damaged file! (BitsPerSample holds 2 values for SamplesPerPixel 3: one for all samples, or one a sample)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf(c.directory).toStdString(), c.text) << c.what;
}

// A palette page gives every index its colour only through a ColorMap of 3
// x 2^bits SHORT values (the readers index deeper samples by their low 16
// bits: 3 x 65536 there); every other map is refused with what it holds,
// where before the values were split in thirds whatever their count or
// type and the page read in other colours. libtiff drops the same maps
// ("Incorrect count for ColorMap", "Incorrect value for ColorMap") and
// refuses the page, except that it converts BYTE values and shows the
// indexes of 8 bits and more as gray without a map. A ColorMap beside a
// page that is no palette is not looked at.
TEST(TiffPalette, EveryColorMapButThreeTimesTwoToTheBitsShortValuesIsRefusedWithItsCause)
{
    Pelor::Test::coreApplication();
    // Component c (red, green, blue) of entry i.
    const auto entry = [](uint32_t i, uint32_t c) {
        return (i * (c == 0 ? 7919u : c == 1 ? 104729u : 31u) + c * 1000u) & 0xFFFF;
    };
    // A map of `values` values laid out as a ColorMap (all reds, greens,
    // blues), each raised by `offset`.
    const auto map = [&](uint32_t values, uint32_t offset = 0) {
        const uint32_t n = std::max(values / 3, 1u);
        std::vector<uint32_t> v(values);
        for (uint32_t k = 0; k < values; ++k)
            v[k] = entry(k % n, std::min(k / n, 2u)) + offset;
        return v;
    };
    // Four pixels of the indexes 0 to 3 at the depth (1 bit: 0, 1, 0, 1).
    const auto indexes = [](uint32_t bits) {
        switch (bits) {
        case 1: return QByteArray("\x50", 1);
        case 2: return QByteArray("\x1B", 1);
        case 4: return QByteArray("\x01\x23", 2);
        case 8: return QByteArray("\x00\x01\x02\x03", 4);
        default: return QByteArray("\x00\x00\x01\x00\x02\x00\x03\x00", 8);
        }
    };
    const struct {
        const char* what;
        uint32_t bits;
        uint16_t photometric;
        uint16_t type;
        std::vector<uint32_t> values;
        const char* error; // empty: loads with the map's colours
        bool libtiffRefuses;
    } cases[] = {
        {"1 bit, 6 values", 1, 3, 3, map(6), "", false},
        {"2 bits, 12 values", 2, 3, 3, map(12), "", false},
        {"2 bits, 3 values more", 2, 3, 3, map(15), "Invalid color map: 15 values where 2-bit indexes need 12 (3 x 4)",
         true},
        {"2 bits, 3 values fewer", 2, 3, 3, map(9), "Invalid color map: 9 values where 2-bit indexes need 12 (3 x 4)",
         true},
        {"2 bits, LONG values", 2, 3, 4, map(12, 65536),
         "Invalid color map: its values are of type LONG, a ColorMap holds SHORT values", true},
        {"2 bits, BYTE values", 2, 3, 1, std::vector<uint32_t>(12, 7),
         "Invalid color map: its values are of type BYTE, a ColorMap holds SHORT values", false},
        {"4 bits, 2 entries", 4, 3, 3, map(6), "Invalid color map: 6 values where 4-bit indexes need 48 (3 x 16)", true},
        {"8 bits, 768 values", 8, 3, 3, map(768), "", false},
        {"8 bits, 770 values", 8, 3, 3, map(770),
         "Invalid color map: 770 values where 8-bit indexes need 768 (3 x 256)", false},
        {"16 bits, 3 x 65536 values", 16, 3, 3, map(3 * 65536), "", false},
        {"a gray page beside a LONG map of 5 values", 8, 1, 4, map(5, 65536), "", false},
    };
    const bool withLibtiff = haveTool("tiff2rgba") && !python().isEmpty();
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = TinyTiff().build({TinyIfd{
            4, 1, indexes(c.bits), {{258, 3, {c.bits}}, {262, 3, {c.photometric}}, {320, c.type, c.values}}, {}}});
        PixelPlane plane;
        QString error;
        const bool loaded = loadBytes(file, plane, &error);
        EXPECT_EQ(loaded ? std::string() : error.toStdString(), c.error);
        if (withLibtiff && c.photometric == 3 && c.bits <= 8) {
            // tiff2rgba says so on its standard error and writes no page.
            const QImage reference = libtiffDecode(writeFile(dir, QStringLiteral("palette.tif"), file), dir);
            EXPECT_EQ(reference.isNull(), c.libtiffRefuses);
            if (loaded) {
                EXPECT_EQ(rgbaOf(plane), reference);
            }
        }
        if (!loaded || c.photometric != 3)
            continue;
        // Pixel k shows entry k (1 bit: k mod 2), its 16-bit components at
        // the plane's depth.
        const std::vector<uint8_t> samples = planeSamples(plane);
        const bool wide = c.bits > 8;
        ASSERT_EQ(samples.size(), size_t(4 * 4 * (wide ? 2 : 1)));
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t ch = 0; ch < 3; ++ch) {
                const uint32_t index = c.bits == 1 ? k % 2 : k;
                const uint32_t expected = entry(index, ch);
                const size_t at = size_t(k * 4 + ch);
                const uint32_t got = wide ? uint32_t(samples[2 * at] | samples[2 * at + 1] << 8) : samples[at];
                EXPECT_EQ(got, wide ? expected : expected >> 8) << "pixel " << k << " channel " << ch;
            }
    }
}

// RGB in four samples without ExtraSamples: the fourth sample is
// associated alpha, as libtiff's tiff2rgba takes it. The stored colours are
// premultiplied by it, and the plane, whose colours are straight, holds
// them divided by it (c x max / a, rounded and held to the range, 0 where
// a is 0): multiplied back they are libtiff's picture. Before, they were
// taken as straight, so every half-transparent pixel came out darker than
// libtiff shows it. Unassociated alpha (ExtraSamples 2) keeps its colours
// (libtiff multiplies them in its picture); four samples without a
// photometric tag are an opaque grey page of the first, as libtiff reads
// them (before, CMYK).
TEST(TiffExtraSamples, AnUndeclaredFourthSampleOfRgbIsAssociatedAlpha)
{
    Pelor::Test::coreApplication();
    // Colour and alpha of eight pixels: alpha other than 0 and 255 among
    // them, and one colour above its alpha (no premultiplied colour is).
    const uint8_t alphas[] = {255, 0, 128, 64, 1, 200, 17, 10};
    const uint8_t reds[] = {255, 0, 100, 64, 1, 37, 9, 200};
    const auto colourOf = [&](int pixel, int channel) {
        return channel == 0 ? reds[pixel] : uint8_t(reds[pixel] * (channel == 1 ? 3 : 1) / 4);
    };
    const auto chunky = [&](bool wide) {
        QByteArray bytes;
        for (int p = 0; p < 8; ++p)
            for (int ch = 0; ch < 4; ++ch) {
                const uint8_t v = ch == 3 ? alphas[p] : colourOf(p, ch);
                if (wide)
                    bytes.append(char(v)); // little-endian 16-bit: v x 257
                bytes.append(char(v));
            }
        return bytes;
    };
    QByteArray planar;
    for (int ch = 0; ch < 4; ++ch)
        for (int p = 0; p < 8; ++p)
            planar.append(char(ch == 3 ? alphas[p] : colourOf(p, ch)));
    const TinyTag four{277, 3, {4}};
    const TinyTag rgb{262, 3, {2}};
    const struct {
        const char* what;
        QByteArray samples;
        std::vector<TinyTag> tags;
        bool premultiplied; // the colours are divided by alpha
        bool grey;          // grey of the first sample, opaque
    } cases[] = {
        {"8-bit, no ExtraSamples", chunky(false), {four, rgb, {258, 3, {8, 8, 8, 8}}}, true, false},
        {"16-bit, no ExtraSamples", chunky(true), {four, rgb, {258, 3, {16, 16, 16, 16}}}, true, false},
        {"8-bit planes, no ExtraSamples", planar,
         {four, rgb, {258, 3, {8, 8, 8, 8}}, {284, 3, {2}}, {278, 4, {1}}, {273, 4, {8, 16, 24, 32}},
          {279, 4, {8, 8, 8, 8}}},
         true, false},
        {"8-bit, unassociated alpha", chunky(false), {four, rgb, {258, 3, {8, 8, 8, 8}}, {338, 3, {2}}}, false, false},
        {"no photometric, no ExtraSamples: grey of the first sample", chunky(false),
         {four, {258, 3, {8, 8, 8, 8}}, {262, 3, {}}}, false, true},
    };
    const bool withLibtiff = haveTool("tiff2rgba") && !python().isEmpty();
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = TinyTiff().build({TinyIfd{8, 1, c.samples, c.tags, {}}});
        PixelPlane plane;
        QString error;
        ASSERT_TRUE(loadBytes(file, plane, &error)) << error.toStdString();
        const bool wide = plane.colorType() == -2;
        const std::vector<uint8_t> got = planeSamples(plane);
        const size_t n = c.grey ? 2 : 4;
        ASSERT_EQ(got.size(), 8 * n * (wide ? 2 : 1));
        const auto sample = [&](int p, size_t ch) {
            const size_t at = size_t(p) * n + ch;
            return wide ? uint32_t(got[2 * at] | got[2 * at + 1] << 8) : uint32_t(got[at]);
        };
        const uint32_t top = wide ? 65535 : 255;
        for (int p = 0; p < 8; ++p) {
            SCOPED_TRACE(p);
            if (c.grey) {
                EXPECT_EQ(sample(p, 0), reds[p]);
                EXPECT_EQ(sample(p, 1), top) << "an opaque page";
                continue;
            }
            const uint32_t alpha = alphas[p] * (top / 255);
            EXPECT_EQ(sample(p, 3), alpha);
            for (size_t ch = 0; ch < 3; ++ch) {
                const uint32_t stored = colourOf(p, int(ch)) * (top / 255);
                const uint32_t expected =
                    !c.premultiplied ? stored
                    : alpha == 0     ? 0
                                     : uint32_t(std::min<double>(top, std::floor(double(stored) * top / alpha + 0.5)));
                EXPECT_EQ(sample(p, ch), expected) << "channel " << ch;
            }
        }
        if (!withLibtiff)
            continue;
        if (c.grey) {
            // libtiff draws the first sample as grey too.
            EXPECT_EQ(libtiffDecode(writeFile(dir, QStringLiteral("grey.tif"), file), dir), rgbaOf(plane));
            continue;
        }
        // libtiff's picture is premultiplied: ours multiplied back, within
        // the rounding of the two divisions.
        const QImage reference = libtiffDecode(writeFile(dir, QStringLiteral("rgba.tif"), file), dir);
        ASSERT_FALSE(reference.isNull());
        const QImage ours = rgbaOf(plane);
        for (int p = 0; p < 8; ++p) {
            const QRgb want = reference.pixel(p, 0);
            const QRgb have = ours.pixel(p, 0);
            EXPECT_EQ(qAlpha(have), qAlpha(want)) << "pixel " << p;
            const int alpha = qAlpha(have);
            const int colours[3][2] = {{qRed(have), qRed(want)}, {qGreen(have), qGreen(want)},
                                       {qBlue(have), qBlue(want)}};
            // The one colour above its alpha has no premultiplied picture.
            if (reds[p] > alphas[p])
                continue;
            for (const auto& [mine, theirs] : colours)
                EXPECT_NEAR(int(std::lround(mine * alpha / 255.0)), theirs, 1) << "pixel " << p;
        }
    }
    // The fault's file: red opaque, then black of alpha 0, as libtiff shows
    // it.
    PixelPlane plane;
    QString error;
    const QString fault = QString::fromStdString(
        Pelor::Test::sourceFile("tests/data/faults/tiff_rgb_undeclared_4th_sample.tif").string());
    ASSERT_TRUE(loadFile(fault, plane, &error)) << error.toStdString();
    EXPECT_EQ(rgbaOf(plane).pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(rgbaOf(plane).pixel(1, 0), qRgba(0, 0, 0, 0));
    if (withLibtiff) {
        EXPECT_EQ(rgbaOf(plane), libtiffDecode(fault, dir));
    }
}

// Alpha in every model, depth and layout a TIFF page holds it: grey and
// RGB, 8 and 16-bit integers and 32-bit floats, chunky and planar, with
// ExtraSamples 1 (associated: the stored colours are premultiplied, and the
// plane holds them divided by alpha, c x max / a rounded and held to the
// range, c / a for floats, 0 where a is 0, the inverse of libtiff's RGBA
// picture), 2 (unassociated: the colours as stored) and 0 (unspecified:
// the first extra sample is still the alpha, as GIMP takes it, the colours
// as stored). Alpha 0, 1, 127, 254 and 255 stand next to strong colours;
// the reference is the double-precision formula over the straight
// colours the file was made of.
TEST(TiffExtraSamples, AlphaOfEveryModelDepthAndLayoutReadsStraight)
{
    Pelor::Test::coreApplication();
    constexpr int kPixels = 8;
    const double alphas[kPixels] = {0, 1, 127, 254, 255, 255, 128, 64};
    const double colours[kPixels][3] = {{255, 0, 0},     {0, 255, 0},   {0, 0, 255},    {255, 255, 0},
                                        {255, 0, 255},   {0, 255, 255}, {200, 100, 50}, {10, 20, 30}};
    struct Case {
        int channels; // 2 grey and alpha, 4 RGB and alpha
        int bits;     // 8, 16 or 32 (float)
        uint32_t extra;
        bool planar;
    };
    std::vector<Case> cases;
    for (int channels : {2, 4})
        for (int bits : {8, 16, 32})
            for (uint32_t extra : {0u, 1u, 2u})
                for (bool planar : {false, true})
                    cases.push_back({channels, bits, extra, planar});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " samples of " + std::to_string(c.bits) + " bits, ExtraSamples " +
                     std::to_string(c.extra) + (c.planar ? ", planar" : ", chunky"));
        const bool real = c.bits == 32;
        const double top = real ? 1.0 : c.bits == 16 ? 65535.0 : 255.0;
        // The straight value of a pixel's sample on the depth's scale (the
        // 8-bit values above widened, or as fractions), and what the file
        // stores of it.
        const auto straight = [&](int p, int ch) {
            const double v = ch == c.channels - 1 ? alphas[p] : colours[p][c.channels == 2 ? 0 : ch];
            return real ? v / 255.0 : c.bits == 16 ? v * 257.0 : v;
        };
        const auto stored = [&](int p, int ch) {
            const double v = straight(p, ch);
            if (c.extra != 1 || ch == c.channels - 1)
                return v;
            const double premultiplied = v * straight(p, c.channels - 1) / top;
            return real ? premultiplied : std::floor(premultiplied + 0.5);
        };
        QByteArray samples;
        const auto put = [&](double v) {
            if (real) {
                const float f = float(v);
                samples.append(reinterpret_cast<const char*>(&f), 4); // little-endian host
            } else if (c.bits == 16) {
                const uint16_t u = uint16_t(v);
                samples.append(char(u & 0xFF)).append(char(u >> 8));
            } else {
                samples.append(char(uint8_t(v)));
            }
        };
        if (c.planar) {
            for (int ch = 0; ch < c.channels; ++ch)
                for (int p = 0; p < kPixels; ++p)
                    put(stored(p, ch));
        } else {
            for (int p = 0; p < kPixels; ++p)
                for (int ch = 0; ch < c.channels; ++ch)
                    put(stored(p, ch));
        }
        const uint32_t n = uint32_t(c.channels);
        const uint32_t planeBytes = uint32_t(kPixels * c.bits / 8);
        std::vector<TinyTag> tags{{277, 3, {n}},
                                  {262, 3, {c.channels == 2 ? 1u : 2u}},
                                  {258, 3, std::vector<uint32_t>(n, uint32_t(c.bits))},
                                  {338, 3, {c.extra}}};
        if (real)
            tags.push_back({339, 3, std::vector<uint32_t>(n, 3u)});
        if (c.planar) {
            // The samples go first in the file, at byte 8: one strip a plane.
            std::vector<uint32_t> offsets, counts;
            for (uint32_t k = 0; k < n; ++k) {
                offsets.push_back(8 + k * planeBytes);
                counts.push_back(planeBytes);
            }
            tags.push_back({284, 3, {2}});
            tags.push_back({278, 4, {1}});
            tags.push_back({273, 4, offsets});
            tags.push_back({279, 4, counts});
        }
        const QByteArray file = TinyTiff().build({TinyIfd{kPixels, 1, samples, tags, {}}});
        PixelPlane plane;
        QString error;
        ASSERT_TRUE(loadBytes(file, plane, &error)) << error.toStdString();
        ASSERT_EQ(plane.colorType(), real ? -3 : c.bits == 16 ? -2 : -1);
        const std::vector<uint8_t> got = planeSamples(plane);
        ASSERT_EQ(got.size(), size_t(kPixels * c.channels * c.bits / 8));
        const auto sample = [&](int p, int ch) -> double {
            const size_t at = size_t(p * c.channels + ch);
            if (real) {
                float f;
                std::memcpy(&f, got.data() + 4 * at, 4);
                return f;
            }
            return c.bits == 16 ? double(got[2 * at] | got[2 * at + 1] << 8) : double(got[at]);
        };
        for (int p = 0; p < kPixels; ++p) {
            const double alpha = stored(p, c.channels - 1);
            EXPECT_EQ(sample(p, c.channels - 1), real ? double(float(alpha)) : alpha) << "alpha of pixel " << p;
            for (int ch = 0; ch + 1 < c.channels; ++ch) {
                const double s = stored(p, ch);
                double want = s;
                if (c.extra == 1)
                    want = alpha == 0 ? 0 : real ? std::min(1.0, s / alpha) : std::min(top, std::floor(s * top / alpha + 0.5));
                if (real)
                    EXPECT_NEAR(sample(p, ch), want, 1e-6) << "pixel " << p << " channel " << ch;
                else
                    EXPECT_EQ(sample(p, ch), want) << "pixel " << p << " channel " << ch;
            }
            // Where the colour survives its premultiplication (alpha well
            // above 0), the straight colour is the file's own.
            if (c.extra != 1 || alphas[p] >= 127) {
                for (int ch = 0; ch + 1 < c.channels; ++ch)
                    EXPECT_NEAR(sample(p, ch), straight(p, ch), real ? 1e-6 : top / 255.0)
                        << "pixel " << p << " channel " << ch;
            }
        }
    }
}

// The readers take a pixel's colour samples and its first extra sample
// (as alpha): a load of a page of more samples says how many of each
// pixel it leaves out, for chunky and planar pages, named extra samples of
// any kind, and grey, RGB, CMYK and palette pages alike; a page of no such
// sample tells nothing. tifffile reads each file's SamplesPerPixel and
// ExtraSamples as built.
TEST(TiffExtraSamples, SamplesPastTheFirstExtraOneAreToldAsNotKept)
{
    Pelor::Test::coreApplication();
    const struct {
        const char* what;
        uint16_t photometric;
        std::vector<uint32_t> extra; // ExtraSamples (none: no tag)
        uint32_t colours;            // colour samples of the page
        bool planar;
        uint32_t left; // samples of each pixel not read
    } cases[] = {
        {"RGB, two unassociated alphas", 2, {2, 2}, 3, false, 1},
        {"RGB planes, alpha then unspecified", 2, {2, 0}, 3, true, 1},
        {"RGB, unspecified then alpha", 2, {0, 2}, 3, false, 1},
        {"RGB, associated alpha and two more", 2, {1, 0, 2}, 3, false, 2},
        {"grey, alpha and unspecified", 1, {2, 0}, 1, false, 1},
        {"CMYK, alpha and unspecified", 5, {2, 0}, 4, false, 1},
        {"palette, alpha and unspecified", 3, {2, 0}, 1, false, 1},
        {"RGB, one alpha", 2, {2}, 3, false, 0},
        {"RGB planes, one alpha", 2, {1}, 3, true, 0},
        {"grey, no extra sample", 1, {}, 1, false, 0},
    };
    QTemporaryDir dir;
    QStringList paths;
    std::vector<QByteArray> files;
    for (const auto& c : cases) {
        const uint32_t samples = c.colours + uint32_t(c.extra.size());
        std::vector<TinyTag> tags{{262, 3, {c.photometric}}, {277, 3, {samples}},
                                  {258, 3, std::vector<uint32_t>(samples, 8)}};
        if (!c.extra.empty())
            tags.push_back({338, 3, c.extra});
        if (c.photometric == 3) {
            std::vector<uint32_t> map(3 * 256);
            for (uint32_t k = 0; k < map.size(); ++k)
                map[k] = (k % 256) * 257;
            tags.push_back({320, 3, map});
        }
        QByteArray pixels;
        for (uint32_t k = 0; k < 4 * samples; ++k)
            pixels.append(char(k * 37));
        if (c.planar) {
            std::vector<uint32_t> offsets, counts;
            tags.push_back({284, 3, {2}});
            tags.push_back({278, 4, {1}});
            // Each plane's strip of four bytes after the directory's data,
            // which the builder places at byte 8.
            for (uint32_t k = 0; k < samples; ++k) {
                offsets.push_back(8 + 4 * k);
                counts.push_back(4);
            }
            tags.push_back({273, 4, offsets});
            tags.push_back({279, 4, counts});
        }
        files.push_back(TinyTiff().build({TinyIfd{4, 1, pixels, tags, {}}}));
        paths << writeFile(dir, QStringLiteral("extra%1.tif").arg(paths.size()), files.back());
    }
    QByteArray outside;
    const bool withTifffile =
        !python().isEmpty() &&
        runPython(QStringLiteral("import sys, tifffile\n"
                                 "for path in sys.argv[1:]:\n"
                                 "    p = tifffile.TiffFile(path).pages[0]\n"
                                 "    print(p.samplesperpixel, ','.join(str(int(v)) for v in p.extrasamples))\n"),
                  paths, &outside);
    const QList<QByteArray> lines = outside.split('\n');
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const uint32_t samples = c.colours + uint32_t(c.extra.size());
        if (withTifffile) {
            QStringList extra;
            for (const uint32_t v : c.extra)
                extra << QString::number(v);
            ASSERT_LT(int(i), lines.size());
            EXPECT_EQ(lines[int(i)].trimmed().toStdString(),
                      QStringLiteral("%1 %2").arg(samples).arg(extra.join(QLatin1Char(','))).trimmed().toStdString());
        }
        QByteArray bytes = files[i];
        QBuffer buffer(&bytes);
        Pelor::Document::FileFormat::FileFormatTiff format;
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr metadata;
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, metadata, nullptr, nullptr)) << format.m_error.toStdString();
        EXPECT_EQ(format.m_warnings.join(QLatin1Char('\n')).toStdString(), "");
        const std::string expected =
            c.left == 0 ? std::string()
                        : QStringLiteral("%1 of each pixel's %2 %3 not kept: the TIFF reader reads its colour samples "
                                         "and its first extra sample, as alpha, alone")
                              .arg(c.left == 1 ? QStringLiteral("1 sample") : QStringLiteral("%1 samples").arg(c.left))
                              .arg(samples)
                              .arg(QLatin1String(c.left == 1 ? "is" : "are"))
                              .toStdString();
        EXPECT_EQ(format.m_notes.join(QLatin1Char('\n')).toStdString(), expected);
    }
    if (!withTifffile)
        GTEST_SKIP() << "python3 with tifffile is needed to read the files as another reader does";
}

TEST(TiffLoad, ProfileMetadataAndThumbnail)
{
    Pelor::Test::coreApplication();
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const auto profileBytes = [&](int kind) {
        QBuffer saved;
        saved.open(QIODevice::WriteOnly);
        manager->GetProfile(manager->WorkingProfileName(kind))->SaveToDevice(&saved);
        return saved.data();
    };
    const QByteArray grayProfile = profileBytes(1);
    ASSERT_FALSE(grayProfile.isEmpty());
    const TinyTag rgb{262, 3, {2}};
    const TinyTag three{277, 3, {3}};
    const TinyTag bits{258, 3, {8, 8, 8}};
    const auto rgbPage = [&](std::vector<TinyTag> more) {
        TinyIfd ifd{600, 300, QByteArray(600 * 300 * 3, char(90)), {rgb, three, bits}, {}};
        for (const TinyTag& t : more)
            ifd.tags.push_back(t);
        return TinyTiff().build({ifd});
    };
    const struct {
        const char* what;
        QByteArray file;
        bool missing;
        QString profile;
    } cases[] = {
        {"no profile", rgbPage({}), true, QStringLiteral("RGB ")},
        {"bytes that are no profile", rgbPage({TinyTag{34675, 7, {}, QByteArray(300, 'x')}}), true,
         QStringLiteral("RGB ")},
        // Refused as every profile that cannot be used: the page is read
        // as one without a profile.
        {"a gray profile on an RGB page", rgbPage({TinyTag{34675, 7, {}, grayProfile}}), true,
         QStringLiteral("RGB ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = c.file;
        QBuffer buffer(&bytes);
        FileFormatTiff format;
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        MetaData::ptr metadata(new MetaData());
        QImage thumbnail;
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, metadata, &thumbnail, nullptr));
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->colorSpace, 0x52474220u) << "RGB ";
        const auto hints = metadata->GetSection("/TMP/FileHints");
        ASSERT_TRUE(hints);
        EXPECT_EQ(hints->GetValue("FileFormat").toString(), QStringLiteral("TIFF"));
        EXPECT_EQ(hints->GetValue("MissingProfile").toBool(), c.missing);
        EXPECT_EQ(thumbnail.width(), 256);
        EXPECT_EQ(thumbnail.height(), 128);
        const auto std = metadata->GetSection("/STD");
        ASSERT_TRUE(std);
        EXPECT_EQ(std->GetValue("Width").toUInt(), 600u);
        EXPECT_DOUBLE_EQ(std->GetValue("XResolution").toDouble(), 72.0);
        // Without a metadata object the load stores nothing and succeeds.
        buffer.seek(0);
        PixelPlane again;
        Pelor::CMM::cProfile::ptr_t other;
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_TRUE(format.LoadPlane(&buffer, again, other, noMetadata, nullptr, nullptr));
    }
}

TEST(TiffLoad, MetadataTextsAndInformation)
{
    Pelor::Test::coreApplication();
    const TinyTag make{271, 2, {}, QByteArray("   \0", 4)};
    const TinyTag artist{315, 2, {}, QByteArray(" A. Painter \0", 13)};
    const TinyTag orientation{274, 3, {6}};
    QByteArray bytes = TinyTiff().build({page(30, 20, 5, {make, artist, orientation})});
    QBuffer buffer(&bytes);
    FileFormatTiff format;
    MetaData::ptr metadata(new MetaData());
    ASSERT_TRUE(format.LoadMetaInfo(&buffer, metadata));
    const auto std = metadata->GetSection("/STD");
    ASSERT_TRUE(std);
    EXPECT_FALSE(std->HasValue("Make"));
    EXPECT_EQ(std->GetValue("Author").toString(), QStringLiteral("A. Painter"));
    ASSERT_TRUE(metadata->GetSection("/TMP/IFD0"));
    EXPECT_TRUE(metadata->GetSection("/TMP/IFD0")->HasValue("Artist"));
    EXPECT_FALSE(format.LoadMetaInfo(&buffer, {}));
    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&buffer, info));
    EXPECT_EQ(info.width, 20) << "orientation 6 exchanges the sides";
    EXPECT_EQ(info.height, 30);
    EXPECT_EQ(info.colorModel, 1);
    PixelPlane plane;
    ASSERT_TRUE(loadBytes(bytes, plane));
    EXPECT_EQ(plane.width(), 20);
    EXPECT_EQ(plane.height(), 30);
    // YCbCr with deflate is read as RGB (its data here are no deflate
    // stream: the read fails on them, not on the coding).
    QByteArray ycc = TinyTiff().build({page(8, 8, 1, {TinyTag{262, 3, {6}}, TinyTag{259, 3, {8}},
                                                      TinyTag{277, 3, {3}}})});
    QBuffer yccBuffer(&ycc);
    ASSERT_TRUE(format.GetImageInfo(&yccBuffer, info));
    EXPECT_EQ(info.colorModel, 2);
    PixelPlane none;
    QString error;
    EXPECT_FALSE(loadBytes(ycc, none, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Read error! (strip 1 of 1 at byte 8"))) << error.toStdString();
}

TEST(TiffThumbnails, TheLastStoredImageThatReachesTheSize)
{
    Pelor::Test::coreApplication();
    const TinyTag reduced{254, 4, {1}};
    QByteArray bytes = TinyTiff().build({page(300, 200, 40), page(160, 120, 200, {reduced})});
    QBuffer buffer(&bytes);
    FileFormatTiff format;
    const QList<ISize> sizes = format.GetThumbnailSizes(&buffer);
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0], ISize(300, 200));
    EXPECT_EQ(sizes[1], ISize(160, 120));
    QImage image;
    ASSERT_TRUE(format.LoadThumbnail(&buffer, image, 128, nullptr));
    EXPECT_EQ(image.size(), QSize(128, 96));
    EXPECT_GT(qGray(image.pixel(5, 5)), 150) << "decoded from the reduced image (stored 200)";
    ASSERT_TRUE(format.LoadThumbnail(&buffer, image, 256, nullptr));
    EXPECT_EQ(image.size(), QSize(256, 171));
    EXPECT_LT(qGray(image.pixel(5, 5)), 100) << "decoded from the page (stored 40)";
}

TEST(TiffMask, TheTransparencyMaskOfThePagesSizeBecomesTheChannel)
{
    Pelor::Test::coreApplication();
    const TinyTag mask{254, 4, {4}};
    const TinyTag maskPhotometric{262, 3, {4}};
    QByteArray bytes = TinyTiff().build(
        {page(6, 4, 9), page(3, 2, 50, {mask, maskPhotometric}), page(6, 4, 77, {mask, maskPhotometric})});
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    FileFormatTiff format;
    using Pelor::DataStorage::DataChannel;
    DataChannel::shared_ptr_t channel(new DataChannel(ISize(6, 4), -1));
    DataChannel::shared_ptr_t other = channel;
    ASSERT_TRUE(format.LoadChannel(&buffer, channel));
    uint8_t value = 0;
    PixelPlane view(*channel, Pelor::DataStorage::ChannelId::Gray);
    Pelor::DataStorage::getData(view, IRect(0, 0, 1, 1), &value, 1,
                                Pelor::DataStorage::PixelFormat({Pelor::DataStorage::ChannelId::Gray}, -1));
    EXPECT_EQ(value, 77) << "the mask of the channel's size";
    EXPECT_NE(channel.get(), other.get()) << "a shared channel is detached first";
    // Without a mask of the size: false, the channel as it was.
    QByteArray plain = TinyTiff().build({page(6, 4, 9)});
    QBuffer plainBuffer(&plain);
    plainBuffer.open(QIODevice::ReadOnly);
    DataChannel::shared_ptr_t untouched(new DataChannel(ISize(6, 4), -1));
    EXPECT_FALSE(format.LoadChannel(&plainBuffer, untouched));
    // Through the document load the mask becomes the layer's mask.
    Pelor::Document::NamedDocumentList documents;
    buffer.seek(0);
    ASSERT_TRUE(format.LoadData(&buffer, documents, nullptr));
}

// The refusals say which strip lies where: past the file's end, or cut by
// it.
TEST(TiffDamage, TruncatedOffsetsPastTheFileAndHugeDescriptionsFailWithTheirCause)
{
    Pelor::Test::coreApplication();
    const QLocale english(QLocale::English);
    const QByteArray good = TinyTiff().build({page(40, 30, 3)});
    PixelPlane plane;
    QString error;
    ASSERT_TRUE(loadBytes(good, plane, &error));
    // The header alone.
    EXPECT_FALSE(loadBytes(good.left(6), plane, &error));
    EXPECT_EQ(error, QStringLiteral("Damaged file! (the file's 6 bytes do not hold a TIFF header with the offset of "
                                    "its first directory)"));
    // A strip past the end of the file, and one cut short by it (its 1,200
    // bytes from 100 bytes before the end: rows 1 and 2 and half of row 3).
    const QByteArray pastEnd = TinyTiff().build({page(40, 30, 3, {TinyTag{273, 4, {900000}}})});
    EXPECT_FALSE(loadBytes(pastEnd, plane, &error));
    EXPECT_EQ(error, QStringLiteral("Read error! (strip 1 of 1 begins at byte 900,000, past the file's %1 bytes)")
                         .arg(english.toString(pastEnd.size())));
    const QByteArray nearTheEnd =
        TinyTiff().build({page(40, 30, 3, {TinyTag{273, 4, {uint32_t(good.size() - 100)}}})});
    EXPECT_FALSE(loadBytes(nearTheEnd, plane, &error));
    EXPECT_EQ(error, QStringLiteral("Read error! (strip 1 of 1 ends at byte %1, past the file's %2 bytes, and gives "
                                    "20 of the 40 bytes of row 3)")
                         .arg(english.toString(good.size() - 100 + 1200), english.toString(nearTheEnd.size())));
    // A description asking for 300000 x 3000 pixels of a tiny file (the
    // process of its own below looks at its memory).
    const QByteArray huge =
        TinyTiff().build({page(1, 1, 3, {TinyTag{256, 4, {300000}}, TinyTag{257, 4, {3000}}, TinyTag{278, 4, {1}}})});
    EXPECT_FALSE(loadBytes(huge, plane, &error));
    EXPECT_EQ(error, QStringLiteral("Damaged file! (the page has 3,000 strips and StripOffsets lists only 1)"));
    // A directory chain that points back at its first directory ends.
    QByteArray loop = good;
    loop.replace(loop.size() - 4, 4, good.mid(4, 4));
    EXPECT_TRUE(loadBytes(loop, plane, &error)) << error.toStdString();
    // A first directory's offset of 0, into the header or past the end is
    // named as such (libtiff: "Can not read TIFF directory count"); the
    // first two were told as a directory the file's bytes cannot hold.
    for (const auto& [offset, cause] : std::vector<std::pair<uint32_t, QString>>{
             {0u, QStringLiteral("the header gives no first directory (its offset is 0)")},
             {2u, QStringLiteral("the first directory's offset, 2, points into the 8-byte header")},
             {7u, QStringLiteral("the first directory's offset, 7, points into the 8-byte header")},
             {uint32_t(good.size() + 100), QStringLiteral("the first directory, at byte %1, cannot be read: the file "
                                                          "has %2 bytes")
                                               .arg(english.toString(good.size() + 100),
                                                    english.toString(good.size()))}}) {
        QByteArray moved = good;
        qToLittleEndian<uint32_t>(offset, moved.data() + 4);
        EXPECT_FALSE(loadBytes(moved, plane, &error)) << offset;
        EXPECT_EQ(error, QStringLiteral("Damaged file! (") + cause + QLatin1Char(')'));
    }
    // A directory at an odd offset, which TIFF asks to be even, reads as
    // libtiff and Pillow read it: 2 x 1 grey pixels 10 and 20.
    QByteArray odd("II*\0\x0B\0\0\0\x0A\x14\0", 11);
    const auto entry = [](uint16_t tag, uint16_t type, uint32_t value) {
        QByteArray e(12, '\0');
        qToLittleEndian<uint16_t>(tag, e.data());
        qToLittleEndian<uint16_t>(type, e.data() + 2);
        qToLittleEndian<uint32_t>(1, e.data() + 4);
        if (type == 3)
            qToLittleEndian<uint16_t>(uint16_t(value), e.data() + 8);
        else
            qToLittleEndian<uint32_t>(value, e.data() + 8);
        return e;
    };
    odd += QByteArray("\x09\0", 2) + entry(256, 3, 2) + entry(257, 3, 1) + entry(258, 3, 8) + entry(259, 3, 1) +
           entry(262, 3, 1) + entry(273, 4, 8) + entry(277, 3, 1) + entry(278, 3, 1) + entry(279, 4, 2) +
           QByteArray(4, '\0');
    ASSERT_TRUE(loadBytes(odd, plane, &error)) << error.toStdString();
    EXPECT_EQ(planeSamples(plane), (std::vector<uint8_t>{10, 255, 20, 255})); // grey and opaque alpha
}

// A description asking for 300000 x 3000 pixels of a tiny file is refused
// before anything is allocated for it: the 2.7 GB of its plane would raise
// the peak of resident memory. The peak is measured in a process of its own,
// whose peak no earlier test has raised already: 1 when a check failed, with
// the reason on standard error.
int hugeDescriptionPeakProcess()
{
    Pelor::Test::coreApplication();
    const QByteArray huge =
        TinyTiff().build({page(1, 1, 3, {TinyTag{256, 4, {300000}}, TinyTag{257, 4, {3000}}, TinyTag{278, 4, {1}}})});
    const long peakBefore = Pelor::Test::peakResidentKilobytes();
    PixelPlane plane;
    QString error;
    if (loadBytes(huge, plane, &error))
        return std::fprintf(stderr, "the huge description loaded\n"), 1;
    const long rise = Pelor::Test::peakResidentKilobytes() - peakBefore;
    if (rise >= 256 * 1024)
        return std::fprintf(stderr, "the peak rose by %ld KiB\n", rise), 1;
    return 0;
}

TEST(TiffDamage, AHugeDescriptionOfATinyFileRaisesNoMemoryPeak)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(hugeDescriptionPeakProcess()), ::testing::ExitedWithCode(0), "");
}

// A strip or tile is read no further than its byte count: what lies beyond
// (the next strip, the directory, other data) is not pixels. Files whose
// counts do not hold the rows their description asks for, and so
// SamplesPerPixel values far beyond the data, fail instead of loading a
// mostly empty picture; without byte counts a strip may reach the file's end.
TEST(TiffDamage, StripsAreReadNoFurtherThanTheirByteCounts)
{
    Pelor::Test::coreApplication();
    constexpr uint32_t kW = 6, kH = 4;
    // The first directory's data starts right after the 8-byte header.
    constexpr uint32_t kData = 8;
    QByteArray samples;
    for (uint32_t i = 0; i < kW * kH; ++i)
        samples.append(char(10 * i));
    // A zlib stream, as TIFF's deflate compression stores a strip.
    const QByteArray packed = Pelor::Test::Png::deflated(samples);
    // PackBits: each row one literal run of its 6 bytes.
    QByteArray packBits;
    for (uint32_t r = 0; r < kH; ++r)
        packBits += QByteArray(1, char(kW - 1)) + samples.mid(int(r * kW), int(kW));
    const uint32_t n = uint32_t(packed.size());
    // Data after the pixels that a reader past the counts would take in.
    const TinyTag filler{270, 2, {}, QByteArray(4000, 'x')};
    // The refusal names the strip, where its bytes lie and the row they
    // do not fill.
    const QString shortStrip = QStringLiteral("Read error! (strip %1 of %2 at byte %3 with a byte count of %4 gives "
                                              "%5 of the %6 bytes of row %7)");
    const struct {
        const char* what;
        QByteArray data;
        std::vector<TinyTag> tags;
        QString error; // empty: loads the samples
    } cases[] = {
        {"one strip, counted", samples, {filler}, QString()},
        {"one strip of count 1", samples, {filler, TinyTag{279, 4, {1}}}, shortStrip.arg(1).arg(1).arg(8).arg(1).arg(1).arg(6).arg(1)},
        {"one strip one byte short", samples, {filler, TinyTag{279, 4, {kW * kH - 1}}},
         shortStrip.arg(1).arg(1).arg(8).arg(23).arg(5).arg(6).arg(4)},
        {"two strips, the second one byte short", samples,
         {filler, TinyTag{278, 4, {2}}, TinyTag{273, 4, {kData, kData + 2 * kW}}, TinyTag{279, 4, {2 * kW, 2 * kW - 1}}},
         shortStrip.arg(2).arg(2).arg(20).arg(11).arg(5).arg(6).arg(4)},
        {"two strips, counted", samples,
         {filler, TinyTag{278, 4, {2}}, TinyTag{273, 4, {kData, kData + 2 * kW}}, TinyTag{279, 4, {2 * kW, 2 * kW}}},
         QString()},
        {"no byte counts", samples, {filler, TinyTag{279, 4, {}}}, QString()},
        {"SamplesPerPixel 255", samples, {filler, TinyTag{277, 3, {255}}},
         shortStrip.arg(1).arg(1).arg(8).arg(24).arg(24).arg(QStringLiteral("1,530")).arg(1)},
        {"SamplesPerPixel 65535", samples, {filler, TinyTag{277, 3, {65535}}},
         shortStrip.arg(1).arg(1).arg(8).arg(24).arg(24).arg(QStringLiteral("393,210")).arg(1)},
        {"deflate, counted", packed, {filler, TinyTag{259, 3, {8}}}, QString()},
        {"deflate, cut by its count", packed, {filler, TinyTag{259, 3, {8}}, TinyTag{279, 4, {n - 6}}},
         shortStrip.arg(1).arg(1).arg(8).arg(n - 6).arg(0).arg(6).arg(4)},
        // A PackBits run cut by the count: the codec fails inside row 3.
        {"PackBits, a run cut by its count", packBits, {filler, TinyTag{259, 3, {32773}}, TinyTag{279, 4, {17}}},
         QStringLiteral("Read error! (strip 1 of 1 at byte 8 with a byte count of 17 fails in row 3)")},
        {"PackBits, counted", packBits, {filler, TinyTag{259, 3, {32773}}}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = TinyTiff().build({TinyIfd{kW, kH, c.data, c.tags, {}}});
        PixelPlane plane;
        QString error;
        const bool loaded = loadBytes(bytes, plane, &error);
        EXPECT_EQ(loaded ? std::string() : error.toStdString(), c.error.toStdString());
        if (!loaded || !c.error.isEmpty())
            continue;
        ASSERT_EQ(plane.size(), ISize(int(kW), int(kH)));
        std::vector<uint8_t> gray(kW * kH);
        Pelor::DataStorage::getData(plane, plane.rect(), gray.data(), kW,
                                    Pelor::DataStorage::PixelFormat({Pelor::DataStorage::ChannelId::Gray}, -1));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(gray.data()), int(gray.size())), samples);
    }
}

// The faults' files (tests/data/faults, README there): each loads as libtiff
// reads it, with its damage told, or fails with its cause; none gives a
// wrong picture as a plain success.
TEST(TiffDamage, TheFaultsFilesLoadAsLibtiffReadsThemOrFailWithTheirCause)
{
    Pelor::Test::coreApplication();
    // libtiff's decode of both fax files (tiffcp -c none, read by
    // tifffile): eight rows of white 10, black 10, white 44.
    const auto faxStripe = [](const PixelPlane& plane) {
        const std::vector<uint8_t> samples = planeSamples(plane);
        if (plane.size() != ISize(64, 8) || samples.size() != 64 * 8 * 2)
            return false;
        for (int i = 0; i < 64 * 8; ++i)
            if (samples[size_t(2 * i)] != ((i % 64 >= 10 && i % 64 < 20) ? 0 : 255))
                return false;
        return true;
    };
    const struct {
        const char* name;
        const char* error; // empty: loads
        bool damaged;      // loads with its damage told
        std::function<bool(const PixelPlane&)> picture;
    } cases[] = {
        {"g4_zero_runs.tif", "", false, faxStripe},
        {"g4_extension_code.tif", "", true, faxStripe},
        // Three BitsPerSample values for 255 samples a pixel (libtiff:
        // "Incorrect count for BitsPerSample").
        {"tif_lzw_spp_255.tif",
         "Damaged file! (BitsPerSample holds 3 values for SamplesPerPixel 255: one for all samples, or one a sample)",
         false, {}},
        // LZW strips whose codes end far before the rows the description
        // asks for (libtiff: "Not enough data at scanline 0"): a short read,
        // as deflate's, instead of a picture of zeros, naming the strip and
        // the row. The last file's ImageWidth is a SHORT of 65535 (bytes ff
        // ff 00 00), which is what it says; its three planes hold 64 rows of
        // 96 pixels.
        {"tif_lzw_dims_30000sq_one_strip.tif",
         "Read error! (strip 1 of 1 at byte 8 with a byte count of 2,634 gives 18,432 of the 90,000 bytes of row 1)",
         false, {}},
        {"tif_width_4294967295.tif",
         "Read error! (strip 1 of 3 in sample plane 1 at byte 8 with a byte count of 1,014 gives 6,144 of the 65,535 "
         "bytes of row 1)",
         false, {}},
        // Old-style JPEG whose bare entropy-coded strip ends with its byte
        // count (its picture against djpeg: TiffJpegCodec's test).
        {"ojpeg_raw_strip_q75.tif", "", false, {}},
        // A ColorMap of 6 values (2 entries) under 4-bit indexes up to 15.
        {"tif_pal_colormap_count_6.tif", "Invalid color map: 6 values where 4-bit indexes need 48 (3 x 16)", false,
         {}},
        // libtiff's old-style JPEG test picture, its first strip beginning
        // with a scan header (its picture against libtiff's: TiffJpegCodec's
        // test).
        {"ojpeg_chewey_subsamp21_multi_strip.tiff", "", false, {}},
        // Old-style JPEG whose JPEGInterchangeFormat bytes hold the whole
        // stream (its picture against libtiff's: TiffJpegCodec's test), and
        // a strip of random bytes in its entropy data, told as damage.
        {"tiff_ojpeg_whole_stream_in_jif.tif", "", false,
         [](const PixelPlane& plane) { return plane.size() == ISize(160, 160); }},
        {"ojpeg_single_stripflip2.tif", "", true, {}},
        // A field of one value stored with two (libtiff: "Incorrect count
        // for ImageWidth"); a short last strip of deflate data without their
        // check value, as a full strip (libtiff: "ZIPDecode: Decoding
        // error"); JPEG data sampled otherwise than YCbCrSubSampling says
        // (libtiff: "Improper JPEG sampling factors"), and sampled 1 x 2,
        // which libtiff reads (their pictures against libtiff's:
        // TiffFaultsTest).
        {"tiff_width_two_values.tif", "Damaged file! (ImageWidth (tag 256) holds 2 values where the field holds one)",
         false, {}},
        {"tiff_rowsperstrip_two_values.tif",
         "Damaged file! (RowsPerStrip (tag 278) holds 2 values where the field holds one)", false, {}},
        {"tiff_deflate_short_last_strip_check_missing.tif", "", true,
         [](const PixelPlane& plane) { return plane.size() == ISize(37, 23); }},
        {"tiff_jpeg_stream22_tag11.tif",
         "Damaged file! (strip 1 of 1: the JPEG frame samples its first component 2 x 2 where YCbCrSubSampling gives "
         "1 x 1: libtiff decodes no such data (Improper JPEG sampling factors))",
         false, {}},
        {"tiff_jpeg_ycbcr12_libtiff_reads.tif", "", false,
         [](const PixelPlane& plane) { return plane.size() == ISize(37, 23); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + c.name).string()));
        FileFormatTiff format;
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        MetaData::ptr noMetadata;
        const bool loaded = format.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr);
        EXPECT_EQ(loaded ? std::string() : format.m_error.toStdString(), c.error);
        if (!loaded)
            continue;
        EXPECT_EQ(!format.m_warnings.isEmpty(), c.damaged) << format.m_warnings.join(QLatin1Char('\n')).toStdString();
        if (c.picture) {
            EXPECT_TRUE(c.picture(plane));
        }
    }
    // The LZW file with SamplesPerPixel 65535 (its one directory entry of
    // tag 277, a SHORT, patched) fails the same way (a page of 65535
    // samples a pixel with one BitsPerSample: StripsAreReadNoFurther...).
    QByteArray bytes = readAll(
        QString::fromStdString(Pelor::Test::sourceFile("tests/data/faults/tif_lzw_spp_255.tif").string()));
    const int entry = bytes.indexOf(QByteArray("\x15\x01\x03\x00\x01\x00\x00\x00\xff\x00", 10));
    ASSERT_GT(entry, 0);
    bytes[entry + 9] = char(0xFF);
    PixelPlane plane;
    QString error;
    EXPECT_FALSE(loadBytes(bytes, plane, &error));
    EXPECT_EQ(error.toStdString(), "Damaged file! (BitsPerSample holds 3 values for SamplesPerPixel 65,535: one for "
                                   "all samples, or one a sample)");
}

// A reduced image without byte counts after a page with them is not bound
// by the page's counts.
TEST(TiffThumbnails, AReducedImageWithoutCountsIsNotCutByThePagesCounts)
{
    Pelor::Test::coreApplication();
    const TinyTag reduced{254, 4, {1}};
    const TinyTag noCounts{279, 4, {}};
    QByteArray bytes = TinyTiff().build({page(10, 10, 40), page(160, 120, 200, {reduced, noCounts})});
    QBuffer buffer(&bytes);
    FileFormatTiff format;
    QImage image;
    ASSERT_TRUE(format.LoadThumbnail(&buffer, image, 128, nullptr)) << format.m_error.toStdString();
    EXPECT_EQ(image.size(), QSize(128, 96)) << "decoded from the reduced image";
    EXPECT_GT(qGray(image.pixel(5, 5)), 150) << "decoded from the reduced image (stored 200)";
}

TEST(TiffRegistry, TiffOpensFourthByProbingUnderAnyExtension)
{
    Pelor::Test::coreApplication();
    FileFormatManager manager;
    ASSERT_GE(manager.Formats().size(), 4u);
    EXPECT_STREQ(manager.Formats()[3]->Extension(), "tif");
    QByteArray bytes = TinyTiff().build({page(5, 4, 66)});
    QBuffer buffer(&bytes);
    PixelPlane plane;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(manager.LoadFromDevice(&buffer, QStringLiteral("png"), plane, noMetadata, nullptr, nullptr));
    EXPECT_EQ(plane.width(), 5);
    EXPECT_EQ(firstGray(plane), 66);

    // A file loads as a document the same way; a file's name must be a
    // TIFF name for the TIFF probe, so a TIFF named .data is no picture,
    // refused in the TIFF probe's words.
    QTemporaryDir dir;
    const auto write = [&](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString path = write(QStringLiteral("picture.TIFF"));
    Pelor::Document::NamedDocumentList documents;
    ASSERT_TRUE(manager.LoadDocumentFromFile(path, documents, nullptr)) << manager.LastError().toStdString();
    ASSERT_EQ(documents.documents.size(), 1u);
    EXPECT_EQ(documents.Current()->Size(), ISize(5, 4));
    EXPECT_EQ(documents.Current()->GetMetaData()->GetSection("/TMP/FileHints")->GetValue("OriginalFilename").toString(),
              path);
    EXPECT_FALSE(manager.LoadDocumentFromFile(write(QStringLiteral("picture.data")), documents, nullptr));
    EXPECT_EQ(manager.LastError().toStdString(), "Bad File Format (the file is TIFF, which is read only under a name "
                                                 "that ends in \"tif\" or \"tiff\")");
    EXPECT_FALSE(manager.LoadDocumentFromFile(dir.filePath(QStringLiteral("missing.tif")), documents, nullptr));
    EXPECT_EQ(documents.documents.size(), 1u);
}

} // namespace

} // namespace TiffFormatTestFile
