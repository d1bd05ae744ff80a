// Damaged TIFF fields and the files of tests/data/faults (README there):
// every page is refused in the format's words with what was wrong and
// where, as libtiff refuses it, or read as libtiff reads it; the fields
// that libtiff takes and we took as garbage (predictors, counts) are told.

#include "tests/fileformat/LoadPlaneSupport.h"
#include "tests/fileformat/PngTestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"

#include "document/core/MetaData.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/metadata/TagsFileStruct.h"
#include "fileformat/tiff/TiffFileStruct.h"
#include "tests/common/SourceTree.h"

#include <QLocale>
#include <QtEndian>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

// Names of this file, apart from those of the files it is compiled with.
namespace TiffFaultsTestFile {

namespace {

using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Tiff;

QString faultsFile(const char* name)
{
    return QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + name).string());
}

// What the three reads of a page give: the plane alone, the plane with a
// preview (the readers' two frames) and a thumbnail.
struct Reads {
    bool plane = false;
    bool withPreview = false;
    bool thumbnail = false;
    QString error;
    QString previewError;
    PixelPlane read;
};

Reads readEveryWay(const QByteArray& bytes)
{
    Reads r;
    r.plane = loadBytes(bytes, r.read, &r.error);
    QByteArray data = bytes;
    QBuffer buffer(&data);
    FileFormatTiff format;
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    QImage preview;
    r.withPreview = format.LoadPlane(&buffer, plane, profile, noMetadata, &preview, nullptr);
    r.previewError = format.m_error;
    QImage thumbnail;
    r.thumbnail = format.LoadThumbnail(&buffer, thumbnail, 64, nullptr);
    return r;
}

// A load of the page's plane through the format: whether it read, the
// plane, the error and the damage told.
struct Loaded {
    bool ok = false;
    PixelPlane plane;
    QString error;
    QString warnings;
};

// (With a metadata object, the load fills it.)
Loaded loadWithWarnings(const QByteArray& file, Pelor::Document::MetaData::ptr metadata = {})
{
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    FileFormatTiff format;
    Loaded loaded;
    Pelor::CMM::cProfile::ptr_t profile;
    loaded.ok = format.LoadPlane(&buffer, loaded.plane, profile, metadata, nullptr, nullptr);
    loaded.error = format.m_error;
    loaded.warnings = format.m_warnings.join(QLatin1Char('\n'));
    return loaded;
}

// The three reads of the page give `error` (empty: they read it).
Reads expectReads(const QByteArray& file, const QString& error)
{
    Reads r = readEveryWay(file);
    EXPECT_EQ((r.plane ? QString() : r.error).toStdString(), error.toStdString());
    EXPECT_EQ((r.withPreview ? QString() : r.previewError).toStdString(), error.toStdString());
    EXPECT_EQ(r.thumbnail, error.isEmpty());
    return r;
}

// libtiff copying the page's data (tiffcp runs the codec and the
// predictor): it copies it, or refuses it in words that hold `words`.
void expectLibtiff(const QByteArray& bytes, const QTemporaryDir& dir, bool copies, const char* words)
{
    if (!haveTool("tiffcp"))
        return;
    const QString in = writeFile(dir, QStringLiteral("in.tif"), bytes);
    QByteArray errors;
    EXPECT_EQ(runTool(QStringLiteral("tiffcp"), {in, dir.filePath(QStringLiteral("out.tif"))}, nullptr, &errors),
              copies)
        << errors.toStdString();
    if (!copies) {
        EXPECT_TRUE(errors.contains(words)) << errors.toStdString();
    }
}

// A 16 x 16 gray page of the samples, deflated when `compression` is 8,
// with BitsPerSample, SampleFormat and Predictor.
QByteArray predictorPage(uint32_t bits, uint32_t sampleFormat, uint32_t predictor, uint32_t compression)
{
    QByteArray samples(int(16 * ((16 * bits + 7) / 8)), '\0');
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = char(37 * i + 11);
    const QByteArray data = compression == 8 ? Pelor::Test::Png::deflated(samples) : samples;
    return TinyTiff().build({TinyIfd{16, 16, data,
                                     {{258, 3, {bits}}, {259, 3, {compression}}, {317, 3, {predictor}},
                                      {339, 3, {sampleFormat}}},
                                     {}}});
}

// The floating-point predictor is undone on the bytes of 16, 24, 32 and
// 64-bit floating-point samples only. Where the compression carries it
// (LZW, deflate), libtiff refuses it on any other samples, and so does the
// description, naming the samples; before, its byte planes were taken from
// a row of 1, 2 or 4-bit samples as if each sample were a byte, reading
// past the row (past the heap block on a row of 300,000 samples) in the
// full read and the reduced one alike. A Predictor that is none of TIFF's
// is refused there too. Without such a compression the predictor is not
// run (libtiff copies those samples as stored, and so do we).
TEST(TiffPredictor, APredictorThatCannotBeUndoneIsRefusedWithItsCauseAsLibtiffRefusesIt)
{
    Pelor::Test::coreApplication();
    const QString bitsText = QStringLiteral("Damaged file! (the floating-point predictor (Predictor 3) is not defined "
                                            "for %1-bit samples: it takes 16, 24, 32 or 64-bit samples)");
    const QString formatText = QStringLiteral("Damaged file! (the floating-point predictor (Predictor 3) is not "
                                              "defined for SampleFormat %1: it takes floating-point samples "
                                              "(SampleFormat 3))");
    const QString diffText = QStringLiteral("Damaged file! (horizontal differencing (Predictor 2) is not defined for "
                                            "%1-bit samples: it takes 8, 16, 32 or 64-bit samples)");
    const QString valueText = QStringLiteral("Damaged file! (Predictor %1 is none of TIFF's predictors: 1 none, 2 "
                                             "horizontal differencing, 3 floating point)");
    const struct {
        const char* what;
        QByteArray file;
        QString error; // empty: read
    } cases[] = {
        {"1-bit floating point, deflate", predictorPage(1, 3, 3, 8), bitsText.arg(1)},
        {"2-bit floating point, deflate", predictorPage(2, 3, 3, 8), bitsText.arg(2)},
        {"4-bit floating point, deflate", predictorPage(4, 3, 3, 8), bitsText.arg(4)},
        {"8-bit floating point, deflate", predictorPage(8, 3, 3, 8), bitsText.arg(8)},
        {"16-bit integers, deflate", predictorPage(16, 1, 3, 8), formatText.arg(1)},
        {"Predictor 0, deflate", predictorPage(8, 1, 0, 8), valueText.arg(0)},
        {"Predictor 4, deflate", predictorPage(8, 1, 4, 8), valueText.arg(4)},
        {"32-bit floating point, deflate", predictorPage(32, 3, 3, 8), QString()},
        {"1-bit differencing, deflate", predictorPage(1, 1, 2, 8), diffText.arg(1)},
        {"2-bit differencing, deflate", predictorPage(2, 1, 2, 8), diffText.arg(2)},
        {"4-bit differencing, deflate", predictorPage(4, 1, 2, 8), diffText.arg(4)},
        {"7-bit differencing, deflate", predictorPage(7, 1, 2, 8), diffText.arg(7)},
        {"12-bit differencing, deflate", predictorPage(12, 1, 2, 8), diffText.arg(12)},
        {"24-bit differencing, deflate", predictorPage(24, 1, 2, 8), diffText.arg(24)},
        {"8-bit differencing, deflate", predictorPage(8, 1, 2, 8), QString()},
        {"16-bit differencing, deflate", predictorPage(16, 1, 2, 8), QString()},
        {"tiff_gray4_lzw_predictor2.tif", readAll(faultsFile("tiff_gray4_lzw_predictor2.tif")), diffText.arg(4)},
        {"tiff_gray8_lzw_predictor2.tif", readAll(faultsFile("tiff_gray8_lzw_predictor2.tif")), QString()},
        {"1-bit floating point, uncompressed", predictorPage(1, 3, 3, 1), QString()},
        {"Predictor 0, uncompressed", predictorPage(8, 1, 0, 1), QString()},
        {"tiff_float_predictor_1bit_overread.tif", readAll(faultsFile("tiff_float_predictor_1bit_overread.tif")),
         bitsText.arg(1)},
        {"tiff_float_predictor_1bit_300000x1_segv.tif",
         readAll(faultsFile("tiff_float_predictor_1bit_300000x1_segv.tif")), bitsText.arg(1)},
        {"tiff_float_predictor_34892.tif", readAll(faultsFile("tiff_float_predictor_34892.tif")),
         valueText.arg(34892)},
        {"tiff_float_sampleformat_6.tif", readAll(faultsFile("tiff_float_sampleformat_6.tif")), formatText.arg(6)},
        {"tiff_lzw_predictor_0.tif", readAll(faultsFile("tiff_lzw_predictor_0.tif")), valueText.arg(0)},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.isEmpty());
        expectReads(c.file, c.error);
        expectLibtiff(c.file, dir, c.error.isEmpty(), "Predictor");
    }
    // The uncompressed 1-bit page is its stored bits (0 black, 1 white).
    const Reads stored = readEveryWay(predictorPage(1, 3, 3, 1));
    ASSERT_TRUE(stored.plane);
    const std::vector<uint8_t> samples = planeSamples(stored.read);
    ASSERT_EQ(samples.size(), size_t(16 * 16 * 2));
    for (int i = 0; i < 16 * 16; ++i) {
        const int byte = (i / 16) * 2 + (i % 16) / 8;
        const int bit = (uint8_t(37 * byte + 11) >> (7 - i % 8)) & 1;
        ASSERT_EQ(samples[size_t(2 * i)], bit ? 255 : 0) << "pixel " << i;
    }
}

// Where the first directory's entry of `tag` lies in a little-endian file
// of TinyTiff; -1 without one.
int entryAt(const QByteArray& bytes, uint16_t tag)
{
    const auto u16 = [&](int at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
    const int ifd = int(u16(4) | u16(6) << 16);
    for (uint32_t i = 0; i < u16(ifd); ++i)
        if (u16(ifd + 2 + 12 * int(i)) == tag)
            return ifd + 2 + 12 * int(i);
    return -1;
}

// The entry's value field (or offset) as a number.
uint32_t entryValue(const QByteArray& bytes, uint16_t tag)
{
    const int entry = entryAt(bytes, tag);
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = v << 8 | uint8_t(bytes[entry + 8 + b]);
    return v;
}

// The entry's count.
uint32_t entryCountOf(const QByteArray& bytes, uint16_t tag)
{
    const int entry = entryAt(bytes, tag);
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = v << 8 | uint8_t(bytes[entry + 4 + b]);
    return v;
}

// The file with the value field of the entry of `tag` (a SHORT) set.
QByteArray withEntryValue(QByteArray bytes, uint16_t tag, uint32_t value)
{
    const int entry = entryAt(bytes, tag);
    if (entry < 0)
        return QByteArray();
    bytes[entry + 8] = char(value & 0xFF);
    bytes[entry + 9] = char((value >> 8) & 0xFF);
    return bytes;
}

// The file with the count of the entry of `tag` set.
QByteArray withEntryCount(QByteArray bytes, uint16_t tag, uint32_t count)
{
    const int entry = entryAt(bytes, tag);
    if (entry < 0)
        return QByteArray();
    for (int b = 0; b < 4; ++b)
        bytes[entry + 4 + b] = char((count >> (8 * b)) & 0xFF);
    return bytes;
}

// The file with the values of the entry of `tag` moved to its end and a
// count above theirs, the least whose values lie apart from the entry: the
// file's end cuts them after the values it had (RATIONAL YResolution at 2,
// SHORT Orientation at 3, the two strip offsets at 3).
QByteArray withValuesPastEnd(QByteArray bytes, uint16_t tag)
{
    const int entry = entryAt(bytes, tag);
    if (entry < 0)
        return QByteArray();
    const uint16_t type = uint16_t(uint8_t(bytes[entry + 2]) | uint8_t(bytes[entry + 3]) << 8);
    const uint32_t width = type == 3 || type == 8 ? 2 : type == 5 || type == 10 || type == 12 ? 8 : type == 1 ? 1 : 4;
    const uint32_t count = entryCountOf(bytes, tag);
    const QByteArray values = count * width <= 4 ? bytes.mid(entry + 8, int(count * width))
                                                 : bytes.mid(int(entryValue(bytes, tag)), int(count * width));
    uint32_t more = count + 1;
    while (more * width <= 4)
        ++more;
    if (bytes.size() & 1)
        bytes.append('\0');
    const uint32_t at = uint32_t(bytes.size());
    bytes.append(values);
    for (int b = 0; b < 4; ++b) {
        bytes[entry + 4 + b] = char((more >> (8 * b)) & 0xFF);
        bytes[entry + 8 + b] = char((at >> (8 * b)) & 0xFF);
    }
    return bytes;
}

// The file with the entry of `tag` given another tag (or field type).
QByteArray withEntryTag(QByteArray bytes, uint16_t tag, uint16_t other, int at = 0)
{
    const int entry = entryAt(bytes, tag);
    if (entry < 0)
        return QByteArray();
    bytes[entry + at] = char(other & 0xFF);
    bytes[entry + at + 1] = char(other >> 8);
    return bytes;
}

QByteArray withEntryType(const QByteArray& bytes, uint16_t tag, uint16_t type)
{
    return withEntryTag(bytes, tag, type, 2);
}

// Counts that libtiff will not take: an entry of the picture with a count
// of 0 (read as one value from its field, which the file never gave), a
// BitsPerSample of neither one value nor one a sample, and a RowsPerStrip of
// more values than one, however far they would reach. libtiff refuses them
// ("Incorrect count for ..."), and so do we, naming the entry. Before, they
// were read as garbage with exit 0 (a directory cut at RowsPerStrip lost
// PlanarConfiguration and the byte counts after it), or as a short read
// (SamplesPerPixel 255 over three BitsPerSample values). StripOffsets of
// 2,000,000,000 values past the file are read for their first, as libtiff
// reads them (which lies past the file: "Read error on strip 0"). A text
// whose values pass the file (before the picture's entries or after them)
// loses only itself: the directory reads on and the page is read with
// damage naming it, as libtiff ignores it with a warning ("IO error during
// reading of ..."); before, one before the picture's entries refused the
// page, and one after them was dropped without a word.
TEST(TiffEntries, CountsLibtiffRefusesAreRefusedNamingTheEntry)
{
    Pelor::Test::coreApplication();
    QByteArray samples;
    for (int i = 0; i < 6 * 4; ++i)
        samples.append(char(9 * i));
    const QByteArray intact = TinyTiff().build(
        {TinyIfd{6, 4, samples, {{270, 2, {}, QByteArray("a gray page\0", 12)}, {33432, 2, {}, QByteArray("(c)\0", 4)}},
                 {}}});
    const QString noValue = QStringLiteral("Damaged file! (%1 (tag %2) holds no value: its count is 0)");
    std::vector<TinyTag> privateTags;
    QStringList tenOfNoTypeDamage;
    for (uint16_t k = 0; k < 10; ++k) {
        privateTags.push_back({uint16_t(50000 + k), 99, {0}});
        if (k < 8)
            tenOfNoTypeDamage << QStringLiteral("tag %1: field type 99 is none of TIFF's: the entry is ignored")
                                     .arg(50000 + k);
    }
    tenOfNoTypeDamage << QStringLiteral("2 other entries whose values cannot be read are ignored");
    const QByteArray tenOfNoType = TinyTiff().build({TinyIfd{6, 4, samples, privateTags, {}}});
    // The damage of a text of 4,000,000,000 values past the file.
    const auto textPastTheFile = [&](const char* name, uint16_t tag) {
        return QStringLiteral("%1 (tag %2): 4,000,000,000 values of type ASCII at byte %3 pass the file's %4 bytes: "
                              "the entry is ignored")
            .arg(QLatin1String(name))
            .arg(tag)
            .arg(QLocale(QLocale::English).toString(entryValue(intact, tag)))
            .arg(intact.size());
    };
    const struct {
        const char* what;
        QByteArray file;
        QString error; // empty: loads the samples
        const char* libtiffWords = "Incorrect count";
        bool libtiffReads = false;
        QString damage = {}; // of a load
    } cases[] = {
        {"the intact page", intact, QString(), "", true},
        {"ImageWidth of count 0", withEntryCount(intact, 256, 0), noValue.arg(QStringLiteral("ImageWidth")).arg(256)},
        {"SamplesPerPixel of count 0", withEntryCount(intact, 277, 0),
         noValue.arg(QStringLiteral("SamplesPerPixel")).arg(277)},
        {"libtiff_rgb-3c-8b_bitspersample_count_0.tif",
         readAll(faultsFile("libtiff_rgb-3c-8b_bitspersample_count_0.tif")),
         noValue.arg(QStringLiteral("BitsPerSample")).arg(258)},
        {"tif_lzw_spp_255.tif", readAll(faultsFile("tif_lzw_spp_255.tif")),
         QStringLiteral("Damaged file! (BitsPerSample holds 3 values for SamplesPerPixel 255: one for all samples, "
                        "or one a sample)")},
        {"StripOffsets past the file", withEntryCount(intact, 273, 2000000000),
         QStringLiteral("Read error! (strip 1 of 1 begins at byte %1, past the file's %2 bytes)")
             .arg(QLocale(QLocale::English).toString(qFromLittleEndian<quint32>(samples.constData())))
             .arg(intact.size()),
         "Read error on strip 0"},
        {"tiff_rowsperstrip_count_huge.tif", readAll(faultsFile("tiff_rowsperstrip_count_huge.tif")),
         QStringLiteral("Damaged file! (RowsPerStrip (tag 278) holds 2,147,483,647 values where the field holds "
                        "one)")},
        {"ImageDescription past the file", withEntryCount(intact, 270, 4000000000u), QString(), "", true,
         textPastTheFile("ImageDescription", 270)},
        // A field libtiff ignores for its count, its values past the file.
        {"tiff_yresolution_count2_past_end_refused.tif",
         readAll(faultsFile("tiff_yresolution_count2_past_end_refused.tif")), QString(), "", true,
         QStringLiteral("YResolution (tag 283) holds 2 values where the field holds one: the entry is ignored")},
        {"tiff_orientation_count_2p31_refused.tif", readAll(faultsFile("tiff_orientation_count_2p31_refused.tif")),
         QString(), "", true,
         QStringLiteral("Orientation (tag 274) holds 2,147,483,648 values where the field holds one: the entry is "
                        "ignored")},
        {"Copyright past the file", withEntryCount(intact, 33432, 4000000000u), QString(), "", true,
         textPastTheFile("Copyright", 33432)},
        // Ten entries of private tags of no field type: each ignored, the
        // first eight told one by one.
        {"ten private entries of field type 99", tenOfNoType, QString(), "", true,
         tenOfNoTypeDamage.join(QLatin1Char('\n'))},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.isEmpty());
        const Reads r = expectReads(c.file, c.error);
        if (c.error.isEmpty()) {
            EXPECT_EQ(loadWithWarnings(c.file).warnings.toStdString(), c.damage.toStdString());
        }
        expectLibtiff(c.file, dir, c.libtiffReads, c.libtiffWords);
        if (r.plane && c.file.size() < 1000) {
            const std::vector<uint8_t> got = planeSamples(r.read);
            ASSERT_EQ(got.size(), size_t(2 * samples.size()));
            for (int i = 0; i < samples.size(); ++i)
                EXPECT_EQ(got[size_t(2 * i)], uint8_t(samples[i])) << "pixel " << i;
        }
    }
}

// A tag a directory gives twice is taken from its first entry, as libtiff
// (it marks the later duplicates ignored), exiftool and tifffile take it;
// a later entry of other values is told as ignored, but not a text, which
// writers repeat with their own (tifffile writes its shape as the first
// ImageDescription, a caller's text as the second). Before, the last entry
// replaced the first: a second PhotometricInterpretation drew another
// picture with exit 0, a second ImageWidth refused the page. Each file is a
// 4 x 2 grey page whose last entry repeats a field.
TEST(TiffEntries, ATagGivenTwiceIsTakenFromItsFirstEntryAsLibtiffTakesIt)
{
    Pelor::Test::coreApplication();
    QTemporaryDir dir;
    const QByteArray samples = QByteArray::fromHex("00406080a0c0e0ff");
    const struct {
        const char* field;
        uint16_t tag;
        TinyTag second; // the repeated entry, written as the private tag 65000
        bool told;
    } cases[] = {
        {"ImageWidth", 256, {65000, 3, {8}}, true},
        {"ImageLength", 257, {65000, 3, {1}}, true},
        {"BitsPerSample", 258, {65000, 3, {16}}, true},
        {"Compression", 259, {65000, 3, {32773}}, true},
        {"PhotometricInterpretation", 262, {65000, 3, {0}}, true},
        {"Orientation", 274, {65000, 3, {3}}, true},
        {"Orientation of the same value", 274, {65000, 3, {1}}, false},
        {"ImageDescription", 270, {65000, 2, {}, QByteArray("second", 7)}, false},
        {"no field given twice (a private tag of its own)", 65000, {65000, 3, {7}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const std::vector<TinyTag> tags{{259, 3, {1}}, {270, 2, {}, QByteArray("first", 6)}, {274, 3, {1}},
                                        {278, 3, {2}}, c.second};
        QByteArray file = TinyTiff().build({TinyIfd{4, 2, samples, tags, {}}});
        const int entry = entryAt(file, 65000);
        ASSERT_GE(entry, 0);
        file[entry] = char(c.tag & 0xFF);
        file[entry + 1] = char(c.tag >> 8);
        const Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData());
        const Loaded loaded = loadWithWarnings(file, metadata);
        if (!loaded.ok) {
            ADD_FAILURE() << loaded.error.toStdString();
            continue;
        }
        const QString name = QString::fromLatin1(c.field).section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(loaded.warnings.toStdString(),
                  c.told ? QStringLiteral("IFD0 holds a second entry of %1 (tag %2) of other values: it is ignored")
                               .arg(name)
                               .arg(c.tag)
                               .toStdString()
                         : std::string());
        EXPECT_EQ(loaded.plane.width(), 4);
        EXPECT_EQ(loaded.plane.height(), 2);
        EXPECT_EQ(metadata->GetSection("/TMP/IFD0")->GetValue("ImageDescription").toString().toStdString(), "first");
        if (python().isEmpty() || !haveTool("tiff2rgba"))
            continue;
        const QImage reference = libtiffDecode(writeFile(dir, QStringLiteral("twice.tif"), file), dir);
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(rgbaOf(loaded.plane), reference);
    }
}

// An entry of a field type TIFF does not have (a TileDepth of type 99 before
// a ProPhoto profile): how far its values reach cannot be known, but the
// entry is 12 bytes, so it alone is lost and told and the entries after it
// are read: the page is its intact twin's, the same samples under the same
// profile. libtiff refuses the directory ("Incompatible type for
// \"TileDepth\""); a stripped page has no use for TileDepth, and losing the
// picture's profile to it would change its colours. Before, the directory
// ended at the entry without a word: the profile lost, the page taken for
// sRGB.
TEST(TiffEntries, AnEntryOfNoFieldTypeLosesOnlyItself)
{
    Pelor::Test::coreApplication();
    const QByteArray damaged = readAll(faultsFile("tiff_tiledepth_type99_profile_lost.tif")),
                     intact = readAll(faultsFile("tiff_prophoto_intact.tif"));
    ASSERT_FALSE(damaged.isEmpty());
    ASSERT_FALSE(intact.isEmpty());
    const auto load = [](const QByteArray& file, Pelor::CMM::cProfile::ptr_t& profile, QString& warnings) {
        QByteArray bytes = file;
        QBuffer buffer(&bytes);
        FileFormatTiff format;
        PixelPlane plane;
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_TRUE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr))
            << format.m_error.toStdString();
        warnings = format.m_warnings.join(QLatin1Char('\n'));
        return planeSamples(plane);
    };
    Pelor::CMM::cProfile::ptr_t damagedProfile, intactProfile;
    QString damagedWarnings, intactWarnings;
    const std::vector<uint8_t> got = load(damaged, damagedProfile, damagedWarnings);
    const std::vector<uint8_t> want = load(intact, intactProfile, intactWarnings);
    EXPECT_EQ(damagedWarnings.toStdString(), "TileDepth (tag 32998): field type 99 is none of TIFF's: the entry is "
                                             "ignored");
    EXPECT_TRUE(intactWarnings.isEmpty()) << intactWarnings.toStdString();
    ASSERT_TRUE(damagedProfile && intactProfile);
    EXPECT_EQ(damagedProfile->ReadBytes().size(), 19688);
    EXPECT_EQ(damagedProfile->ReadBytes(), intactProfile->ReadBytes());
    EXPECT_EQ(got, want);
    // The same entry among the picture's own refuses the page, as libtiff
    // refuses it: a Compression of no field type.
    expectReads(withEntryType(intact, 259, 99),
                QStringLiteral("Bad TIFF tag! (Compression (tag 259): field type 99 is none of TIFF's)"));
    QTemporaryDir dir;
    expectLibtiff(damaged, dir, false, "Incompatible type for \"TileDepth\"");
    expectLibtiff(intact, dir, true, "");
    // A tiled page needs its TileDepth: of no field type, the page is
    // refused (tifffile writes the tiles of a volume one slice deep).
    if (python().isEmpty())
        GTEST_SKIP() << "python3 with tifffile and numpy is needed for the tiled page";
    const QString tiledPath = dir.filePath(QStringLiteral("tiled.tif"));
    ASSERT_TRUE(runPython(QStringLiteral("import sys, numpy, tifffile\n"
                                         "a = (numpy.arange(32 * 32 * 3) % 251).astype('uint8').reshape(1, 32, 32, 3)\n"
                                         "tifffile.imwrite(sys.argv[1], a, photometric='rgb', tile=(1, 16, 16), "
                                         "volumetric=True)\n"),
                          {tiledPath}));
    const QByteArray tiled = readAll(tiledPath);
    expectReads(tiled, QString());
    const QByteArray tiledNoType = withEntryType(tiled, 32998, 99);
    ASSERT_FALSE(tiledNoType.isEmpty());
    expectReads(tiledNoType, QStringLiteral("Bad TIFF tag! (TileDepth (tag 32998): field type 99 is none of TIFF's)"));
    expectLibtiff(tiledNoType, dir, false, "Incompatible type for \"TileDepth\"");
}

// The last strip of a page whose height is no multiple of RowsPerStrip
// holds fewer rows than the others, and its data are held to the same
// rules: libtiff's tiffcp writes LZW, PackBits and deflate pages (8 and 16
// bits, with and without Predictor 2, deflate also as compression 32946) of
// 24 rows (three full strips of 8) and of 23 (the last of 7), and each is
// read as libtiff's tiff2rgba reads it; with the last strip's byte count 8
// bytes short, LZW and PackBits data lack the last row's codes and the page
// is refused naming the strip, and 2 bytes short, deflate data lack their
// check value and the page is read with damage naming the strip, full or
// short alike, where libtiff reports each ("Not enough data", "ZIPDecode:
// Decoding error").
// Before, a short last strip of deflate data cut so read without a word.
TEST(TiffStrips, AShortLastStripIsHeldToTheRulesOfAFullOneUnderEveryCompression)
{
    Pelor::Test::coreApplication();
    if (!haveTool("tiffcp") || !haveTool("tiff2rgba") || python().isEmpty())
        GTEST_SKIP() << "tiffcp and tiff2rgba (libtiff-tools) and python3 with tifffile are needed";
    QTemporaryDir dir;
    const struct {
        const char* coding;
        uint32_t code; // the Compression written over tiffcp's (0: tiffcp's)
        bool deflate;
    } codings[] = {{"lzw", 0, false},  {"lzw:2", 0, false}, {"packbits", 0, false},
                   {"zip", 0, true},   {"zip:2", 0, true},  {"zip:2", 32946, true}};
    for (const uint32_t bits : {8u, 16u})
        for (const auto& coding : codings)
            for (const uint32_t rows : {24u, 23u}) {
                const std::string what = std::to_string(bits) + "-bit " + coding.coding +
                                         (coding.code ? " as compression 32946" : "") + ", " + std::to_string(rows) +
                                         " rows";
                SCOPED_TRACE(what);
                // 37 pixels of rows that do not repeat, so that every code
                // stands for few samples.
                QByteArray samples;
                for (uint32_t i = 0; i < 37 * rows * bits / 8; ++i)
                    samples.append(char((i * 37 + i / 37 * 11 + (i * i) % 13) & 0xFF));
                const QString plain = writeFile(dir, QStringLiteral("plain.tif"),
                                                TinyTiff().build({TinyIfd{37, rows, samples, {{258, 3, {bits}}}, {}}}));
                const QString coded = dir.filePath(QStringLiteral("coded.tif"));
                ASSERT_TRUE(runTool(QStringLiteral("tiffcp"),
                                    {QStringLiteral("-c"), QLatin1String(coding.coding), QStringLiteral("-r"),
                                     QStringLiteral("8"), plain, coded}));
                QByteArray file = readAll(coded);
                // tiffcp writes little-endian files: the entries' fields
                // are found as TinyTiff's are.
                if (coding.code)
                    file = withEntryValue(file, 259, coding.code);
                // The last strip's byte count short (the counts SHORT or
                // LONG, apart from the entry): by 2 bytes of deflate's check
                // value, by 8 bytes of LZW codes or PackBits runs (more than
                // an LZW end code and its padding).
                ASSERT_EQ(entryCountOf(file, 279), 3u);
                const int width = uint8_t(file[entryAt(file, 279) + 2]) == 3 ? 2 : 4;
                const int last = int(entryValue(file, 279)) + 2 * width;
                const int shorter = coding.deflate ? 2 : 8;
                ASSERT_GE(uint8_t(file[last]) | uint8_t(file[last + 1]) << 8, shorter);
                QByteArray cut = file;
                const int count = (uint8_t(cut[last]) | uint8_t(cut[last + 1]) << 8) - shorter;
                cut[last] = char(count & 0xFF);
                cut[last + 1] = char(count >> 8);
                const Loaded intact = loadWithWarnings(file);
                ASSERT_TRUE(intact.ok) << intact.error.toStdString();
                EXPECT_EQ(intact.warnings.toStdString(), "");
                const Loaded damaged = loadWithWarnings(cut);
                if (coding.deflate) {
                    ASSERT_TRUE(damaged.ok) << damaged.error.toStdString();
                    EXPECT_TRUE(damaged.warnings.startsWith(QStringLiteral("strip 3: the deflated data end after the %1 rows "
                                                                           "of the strip, before their stream's end")
                                                                .arg(rows - 16)))
                        << damaged.warnings.toStdString();
                } else {
                    EXPECT_FALSE(damaged.ok);
                    EXPECT_TRUE(damaged.error.startsWith(QStringLiteral("Read error! (strip 3 of 3 at byte")))
                        << damaged.error.toStdString();
                }
                QByteArray errors;
                const QString cutPath = writeFile(dir, QStringLiteral("cut.tif"), cut);
                runTool(QStringLiteral("tiff2rgba"), {cutPath, dir.filePath(QStringLiteral("out.tif"))}, nullptr,
                        &errors);
                // (libtiff says nothing of the 16-bit strips' missing check
                // value, full or short alike.)
                if (!coding.deflate || bits == 8) {
                    EXPECT_TRUE(errors.contains(coding.deflate ? "ZIPDecode: Decoding error" : "Not enough data") ||
                                errors.contains("not terminated with EOI"))
                        << errors.toStdString();
                }
                if (bits == 8) {
                    const QImage reference = libtiffDecode(writeFile(dir, QStringLiteral("intact.tif"), file), dir);
                    EXPECT_EQ(rgbaOf(intact.plane), reference);
                }
            }
}

// PackBits runs may cross rows inside a strip or tile (libtiff decodes it
// as one buffer), but a run that goes on past the unit's last row is
// damage: libtiff drops its bytes with a warning ("PackBitsDecode:
// Discarding N bytes to avoid buffer overrun"), and the page is read with
// damage naming the unit and those bytes, the rows read as decoded.
// Before, such a strip (where a flipped bit leaves every later header out
// of step) read without a word.
TEST(TiffStrips, APackBitsRunPastItsUnitsLastRowIsReadWithDamage)
{
    Pelor::Test::coreApplication();
    QTemporaryDir dir;
    const auto bytes = [](std::initializer_list<int> values) {
        QByteArray out;
        for (int v : values)
            out.append(char(v));
        return out;
    };
    QByteArray literal10 = bytes({9});
    for (int i = 0; i < 10; ++i)
        literal10.append(char(0x30 + i));
    // 16 x 16 tiles: 128 + 127 repetitions, and 2 more of a third run.
    const QByteArray tile = bytes({-127, 0x41, -126, 0x42, -1, 0x43});
    const struct Case {
        const char* what;
        uint32_t width, height, rowsPerStrip;
        std::vector<QByteArray> strips; // PackBits data, one strip each (or one tile)
        bool tiled;
        QByteArray rows;   // the samples read
        const char* damage; // "" for none
        int discarded;      // the bytes libtiff says it discards (0: none)
    } cases[] = {
        {"a run that ends with the last row", 4, 2, 2, {bytes({-7, 0x55})}, false, QByteArray(8, 0x55), "", 0},
        {"a run that crosses rows", 4, 2, 2, {bytes({-5, 0x11, 1, 0x22, 0x33})}, false,
         bytes({0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x22, 0x33}), "", 0},
        {"a repeat run past the last row", 4, 2, 2, {bytes({-9, 0x55})}, false, QByteArray(8, 0x55),
         "strip 1: a PackBits run goes on 2 bytes past its last row; they are dropped", 2},
        {"a literal run past the last row", 4, 2, 2, {literal10}, false, literal10.mid(1, 8),
         "strip 1: a PackBits run goes on 2 bytes past its last row; they are dropped", 2},
        {"a run past a short last strip's row", 4, 3, 2, {bytes({-7, 0x11}), bytes({-7, 0x22})}, false,
         QByteArray(8, 0x11) + QByteArray(4, 0x22),
         "strip 2: a PackBits run goes on 4 bytes past its last row; they are dropped", 4},
        {"a run past a tile's last row", 16, 16, 16, {tile}, true,
         QByteArray(128, 0x41) + QByteArray(127, 0x42) + QByteArray(1, 0x43),
         "tile 1: a PackBits run goes on 1 byte past its last row; they are dropped", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // TinyTiff puts the samples of a lone directory at byte 8.
        QByteArray data;
        std::vector<uint32_t> offsets, counts;
        for (const QByteArray& strip : c.strips) {
            offsets.push_back(uint32_t(8 + data.size()));
            counts.push_back(uint32_t(strip.size()));
            data.append(strip);
        }
        std::vector<TinyTag> tags{{259, 3, {32773}}};
        if (c.tiled)
            tags.insert(tags.end(), {{273, 4, {}}, {279, 4, {}}, {322, 3, {16}}, {323, 3, {16}}, {324, 4, offsets},
                                     {325, 4, counts}});
        else
            tags.insert(tags.end(), {{273, 4, offsets}, {278, 3, {c.rowsPerStrip}}, {279, 4, counts}});
        const QByteArray file = TinyTiff().build({TinyIfd{c.width, c.height, data, tags, {}}});
        const Loaded loaded = loadWithWarnings(file);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        EXPECT_EQ(loaded.warnings.toStdString(), std::string(c.damage));
        // The grey samples (the plane's first channel of each pixel).
        const std::vector<uint8_t> samples = planeSamples(loaded.plane);
        const size_t pixels = size_t(c.width) * c.height, channels = samples.size() / pixels;
        ASSERT_EQ(samples.size(), pixels * channels);
        QByteArray grey;
        for (size_t i = 0; i < pixels; ++i)
            grey.append(char(samples[i * channels]));
        EXPECT_EQ(grey, c.rows);
        if (haveTool("tiffcp")) {
            QByteArray errors;
            runTool(QStringLiteral("tiffcp"),
                    {writeFile(dir, QStringLiteral("in.tif"), file), dir.filePath(QStringLiteral("out.tif"))}, nullptr,
                    &errors);
            if (c.discarded)
                EXPECT_TRUE(errors.contains(QStringLiteral("Discarding %1 bytes").arg(c.discarded).toUtf8()))
                    << errors.toStdString();
            else
                EXPECT_FALSE(errors.contains("Discarding")) << errors.toStdString();
        }
    }
}

// RATIONAL values of the numbers, to six places.
std::vector<uint32_t> rationals(std::initializer_list<double> values)
{
    std::vector<uint32_t> out;
    for (double v : values) {
        out.push_back(uint32_t(std::lround(v * 1e6)));
        out.push_back(1000000);
    }
    return out;
}

// The largest difference of two pictures' colours; -1 for other sizes.
int largestColourDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                worst = std::max(worst, std::abs(d));
        }
    return worst;
}

// YCbCr pages convert by their YCbCrCoefficients and ReferenceBlackWhite,
// as libtiff's tiff2rgba converts them; before, every page took BT.601 at
// full range (the BT.709 file up to 40 levels off libtiff). Coefficients
// that give no RGB are refused naming them, as libtiff refuses them
// ("Invalid values for YCbCrCoefficients tag"). libtiff computes in fixed
// point and truncates on the way, so the two agree within 2 levels.
TEST(TiffYCbCr, PagesConvertByTheirCoefficientsAndReferenceAsLibtiffDoes)
{
    Pelor::Test::coreApplication();
    // 16 x 4 pixels of YCbCr samples spread over the codes, in units of
    // h x v pixels (their luma, then Cb and Cr).
    const auto units = [](uint32_t h, uint32_t v) {
        std::mt19937 random(7);
        QByteArray bytes;
        for (uint32_t i = 0; i < (16 / h) * (4 / v); ++i)
            for (uint32_t k = 0; k < h * v + 2; ++k)
                bytes.append(char(random() & 0xFF));
        return bytes;
    };
    const auto page = [&](uint32_t h, uint32_t v, std::vector<TinyTag> tags) {
        tags.push_back({262, 3, {6}});
        tags.push_back({277, 3, {3}});
        tags.push_back({258, 3, {8, 8, 8}});
        if (std::none_of(tags.begin(), tags.end(), [](const TinyTag& t) { return t.tag == 530; }))
            tags.push_back({530, 3, {h, v}});
        return TinyTiff().build({TinyIfd{16, 4, units(h, v), tags, {}}});
    };
    const TinyTag bt709{529, 5, rationals({0.2126, 0.7152, 0.0722})};
    const TinyTag studio{532, 5, rationals({16, 235, 128, 240, 128, 240})};
    const struct {
        const char* what;
        QByteArray file;
        QString error; // empty: converts as libtiff does
    } cases[] = {
        {"no tags", page(1, 1, {}), QString()},
        {"BT.601 written out", page(1, 1, {{529, 5, rationals({0.299, 0.587, 0.114})}}), QString()},
        {"BT.709", page(1, 1, {bt709}), QString()},
        {"BT.709, 2 x 2 units", page(2, 2, {bt709}), QString()},
        {"16 to 235 and 16 to 240", page(1, 1, {studio}), QString()},
        {"BT.709 at 16 to 235", page(2, 1, {bt709, studio}), QString()},
        // 1 x 2 (vertical only), which libtiff reads; without the tag (here
        // one of 3 values, which libtiff ignores, and so do we with damage)
        // the units are 2 x 2, TIFF's default.
        {"BT.709, 1 x 2 units", page(1, 2, {bt709}), QString()},
        {"2 x 2 units without YCbCrSubSampling", page(2, 2, {{530, 3, {2, 2, 2}}}), QString()},
        {"headroom equal to footroom", page(1, 1, {{532, 5, rationals({0, 0, 128, 128, 128, 128})}}), QString()},
        {"a green of 0", page(1, 1, {{529, 5, rationals({0.3, 0, 0.7})}}),
         QStringLiteral("Damaged file! (YCbCrCoefficients 0.3, 0, 0.7: no RGB comes from a green coefficient of 0)")},
        {"tiff_ycbcr_bt709.tif", readAll(faultsFile("tiff_ycbcr_bt709.tif")), QString()},
        {"tiff_ycbcr_coefficients_zero.tif", readAll(faultsFile("tiff_ycbcr_coefficients_zero.tif")),
         QStringLiteral("Damaged file! (YCbCrCoefficients inf, inf, inf: a value is not a finite number (a ratio "
                        "over 0))")},
    };
    const bool withLibtiff = haveTool("tiff2rgba") && !python().isEmpty();
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.isEmpty());
        const Reads r = expectReads(c.file, c.error);
        if (!withLibtiff)
            continue;
        const QImage reference = libtiffDecode(writeFile(dir, QStringLiteral("ycbcr.tif"), c.file), dir);
        EXPECT_EQ(reference.isNull(), !c.error.isEmpty());
        if (r.plane && !reference.isNull()) {
            EXPECT_LE(largestColourDifference(rgbaOf(r.read), reference), 2);
        }
    }
    if (!withLibtiff)
        GTEST_SKIP() << "python3 with tifffile and tiff2rgba (libtiff-tools) are needed to compare with libtiff";
}

// The YCbCr pages libtiff's RGBA reader takes, the whole family, each read
// as tiff2rgba draws it: within 2 levels (libtiff converts in fixed point,
// rounding its products, as the test above measures), 3 where the page has
// a ReferenceBlackWhite (libtiff also cuts the scaled codes of Y, Cb and Cr
// to whole numbers first: up to a code of luma and of chroma, times 1.57 for
// BT.709's red). Before, YCbCr under
// deflate (8 and 32946) and PackBits was refused ("YCbCr is read
// uncompressed, with LZW or JPEG"), YCbCr planes were refused, and tiles
// whose sides are no multiples of 16 were refused as damaged, where libtiff
// reads each (warning "Nonstandard tile width" for the tiles).
// The members, 19 x 10 pixels (units cut at the right and bottom edges):
//  - compression 1 (none), 5 (LZW), 8 (Adobe deflate), 32946 (deflate),
//    32773 (PackBits);
//  - YCbCrSubSampling 1 x 1, 2 x 1, 2 x 2, 4 x 1, 4 x 2, 4 x 4, 1 x 2 (which
//    libtiff reads), 1 x 4 (which libtiff's RGBA reader refuses: "Can not
//    handle format", and the reader refuses as damaged);
//  - YCbCrPositioning 1 and 2 (libtiff reads both alike: chroma replicated
//    over the unit); neither, YCbCrCoefficients (BT.709),
//    ReferenceBlackWhite (16 to 235 and 16 to 240) or both;
//  - chunky strips of 4 rows (a last strip of 2), tiles of 16 x 16, tiles of
//    12 x 8 and 4 x 4 (no multiples of 16);
//  - planes (PlanarConfiguration 2) of 1 x 1 units in strips and tiles,
//    which libtiff reads, and of 2 x 2, which libtiff's RGBA reader refuses
//    ("Can not handle format") and the reader refuses naming them;
//  - Predictor 1 and 2 under LZW and deflate, in units of 1 x 1 (before,
//    the differencing was undone on the converted RGB: wrong colours read
//    without a word) and 2 x 2 (left refused, below).
// The codings are made here: zlib's deflate, PackBits of literal and
// repeat runs, and LZW of 9-bit codes (a Clear code every 200 codes keeps
// the table short); libtiff decodes every file it is shown.
namespace {

QByteArray packBitsRuns(const QByteArray& in)
{
    QByteArray out;
    int i = 0;
    while (i < in.size()) {
        int run = 1;
        while (i + run < in.size() && run < 128 && in[i + run] == in[i])
            ++run;
        if (run >= 3) {
            out.append(char(1 - run));
            out.append(in[i]);
            i += run;
            continue;
        }
        const int n = std::min<int>(128, in.size() - i);
        out.append(char(n - 1));
        out.append(in.mid(i, n));
        i += n;
    }
    return out;
}

QByteArray lzwNineBitCodes(const QByteArray& in)
{
    QByteArray out;
    uint32_t bits = 0;
    int held = 0;
    const auto put = [&](uint32_t code) {
        bits = (bits << 9) | code;
        held += 9;
        while (held >= 8) {
            out.append(char((bits >> (held - 8)) & 0xFF));
            held -= 8;
        }
    };
    for (int i = 0; i < in.size(); ++i) {
        if (i % 200 == 0)
            put(256);
        put(uint8_t(in[i]));
    }
    put(257);
    if (held > 0)
        out.append(char((bits << (8 - held)) & 0xFF));
    return out;
}

QByteArray codedUnit(const QByteArray& raw, uint32_t compression)
{
    switch (compression) {
    case 5: return lzwNineBitCodes(raw);
    case 8:
    case 32946: return Pelor::Test::Png::deflated(raw);
    case 32773: return packBitsRuns(raw);
    default: return raw;
    }
}

} // namespace

TEST(TiffYCbCr, EveryCodingSubsamplingAndLayoutLibtiffReadsIsReadAsLibtiffDrawsIt)
{
    Pelor::Test::coreApplication();
    const uint32_t W = 19, H = 10;
    struct Layout {
        const char* name;
        uint32_t tileWidth, tileLength; // 0: strips of 4 rows
        uint32_t planar;
    };
    const Layout layouts[] = {{"strips", 0, 0, 1},        {"tiles 16 x 16", 16, 16, 1}, {"tiles 12 x 8", 12, 8, 1},
                              {"tiles 4 x 4", 4, 4, 1},   {"planar strips", 0, 0, 2},
                              {"planar tiles 12 x 8", 12, 8, 2}};
    const std::array<uint32_t, 2> subsamplings[] = {{1, 1}, {2, 1}, {2, 2}, {4, 1}, {4, 2}, {4, 4}, {1, 2}, {1, 4}};
    const uint32_t compressions[] = {1, 5, 8, 32946, 32773};
    const TinyTag bt709{529, 5, rationals({0.2126, 0.7152, 0.0722})};
    const TinyTag studio{532, 5, rationals({16, 235, 128, 240, 128, 240})};
    std::mt19937 random(11);
    struct Case {
        std::string what;
        QByteArray file;
        QString error; // empty: read as libtiff reads it
        bool libtiffReads;
        bool reference; // ReferenceBlackWhite given
        // For 4 x 4 units, the same units as a page libtiff's RGBA reader
        // draws right, its decode cut to the page's size is the judge. That
        // reader reads a strip as its rows of a scanline of a row of units'
        // bytes / 4, cut to whole bytes (an odd count of 4 x 4 units a row
        // loses the strip's last bytes: its last unit comes out black or
        // of stray bytes), and passes over 10 bytes a unit where a tile is
        // cut at the right edge, not 18. The twin of tiles is the page of
        // whole tiles; of strips, 24 x 12 pixels, each row of 5 units given
        // a sixth of 0s (the last strip of 4 rows, the same units). Empty
        // for the others.
        QByteArray wholeUnits;
    };
    std::vector<Case> cases;
    int n = 0;
    for (const Layout& layout : layouts)
        for (const auto& s : subsamplings)
            for (const uint32_t compression : compressions)
                for (const uint32_t predictor : {1u, 2u}) {
                    const uint32_t h = s[0], v = s[1];
                    const bool planar = layout.planar == 2;
                    // Planes of 2 x 2, and 1 x 1 planes stand in for the rest.
                    if (planar && !((h == 1 && v == 1) || (h == 2 && v == 2)))
                        continue;
                    // Differencing under LZW and deflate, in units of 1 x 1 and
                    // 2 x 2 (the random samples stand for differenced ones).
                    if (predictor == 2 && (compression == 1 || compression == 32773 || h != v || h > 2))
                        continue;
                    const bool tiled = layout.tileWidth != 0;
                    const uint32_t segW = tiled ? layout.tileWidth : W;
                    const uint32_t segL = tiled ? layout.tileLength : 4;
                    const uint32_t across = tiled ? (W + segW - 1) / segW : 1;
                    const uint32_t down = (H + segL - 1) / segL;
                    // The raw units of every strip or tile (plane by plane).
                    std::vector<QByteArray> raws;
                    for (uint32_t plane = 0; plane < (planar ? 3u : 1u); ++plane)
                        for (uint32_t i = 0; i < across * down; ++i) {
                            // A strip's last holds the rows left; a tile is whole.
                            const uint32_t rows = tiled ? segL : std::min(segL, H - i * segL);
                            QByteArray raw;
                            const uint32_t bytes =
                                planar ? segW * rows : (segW + h - 1) / h * ((rows + v - 1) / v) * (h * v + 2);
                            for (uint32_t k = 0; k < bytes; ++k)
                                raw.append(char(random() & 0xFF));
                            raws.push_back(raw);
                        }
                    std::vector<TinyTag> tags = {
                        {258, 3, {8, 8, 8}}, {259, 3, {compression}}, {262, 3, {6}},
                        {277, 3, {3}},       {284, 3, {layout.planar}}, {530, 3, {h, v}},
                        {531, 3, {1 + uint32_t(n / 2 % 2)}}, {317, 3, {predictor}}};
                    if (n % 4 == 1 || n % 4 == 3)
                        tags.push_back(bt709);
                    const bool withReference = n % 4 == 2 || n % 4 == 3;
                    if (withReference)
                        tags.push_back(studio);
                    ++n;
                    // The page of the segments, coded, at a size.
                    const auto pageOf = [&](uint32_t width, uint32_t height, const std::vector<QByteArray>& segments,
                                            uint32_t stripRows) {
                        QByteArray data;
                        std::vector<uint32_t> offsets, counts;
                        for (const QByteArray& raw : segments) {
                            const QByteArray coded = codedUnit(raw, compression);
                            offsets.push_back(8 + uint32_t(data.size()));
                            counts.push_back(uint32_t(coded.size()));
                            data.append(coded);
                            if (data.size() & 1)
                                data.append('\0');
                        }
                        std::vector<TinyTag> all = tags;
                        if (tiled) {
                            all.push_back({273, 4, {}});
                            all.push_back({279, 4, {}});
                            all.push_back({322, 4, {segW}});
                            all.push_back({323, 4, {segL}});
                            all.push_back({324, 4, offsets});
                            all.push_back({325, 4, counts});
                        } else {
                            all.push_back({273, 4, offsets});
                            all.push_back({278, 4, {stripRows}});
                            all.push_back({279, 4, counts});
                        }
                        return TinyTiff().build({TinyIfd{width, height, data, all, {}}});
                    };
                    QByteArray twin;
                    if (h == 4 && v == 4 && tiled) {
                        twin = pageOf(across * segW, down * segL, raws, 0);
                    } else if (h == 4 && v == 4) {
                        // Strips of one row of 5 units each, and a sixth of 0s.
                        std::vector<QByteArray> padded = raws;
                        for (QByteArray& raw : padded)
                            raw.append(QByteArray(18, '\0'));
                        twin = pageOf(24, down * segL, padded, segL);
                    }
                    QString error;
                    if (h == 1 && v == 4)
                        error = QStringLiteral("Damaged file! (YCbCrSubSampling 1, 4: two factors of 1, 2 or 4, the "
                                               "vertical one at most the horizontal one, or 1, 2)");
                    else if (planar && h != 1)
                        error = QStringLiteral("Unsupported color space! (YCbCr planes (PlanarConfiguration 2) "
                                               "subsampled 2 x 2: YCbCr planes are read unsubsampled (1 x 1))");
                    // libtiff undoes differencing on subsampled units in rows of
                    // its scanline's bytes (a tile's: the tile's width times 3)
                    // that take no account of the units; it reads these, and
                    // refuses most others ("(cc%stride)!=0"). Left refused.
                    const bool differencedUnits = predictor == 2 && !planar && h != 1;
                    if (differencedUnits)
                        error = QStringLiteral("Unsupported color space! (YCbCr subsampled 2 x 2 under "
                                               "horizontal differencing (Predictor 2): differenced YCbCr is read "
                                               "in units of 1 x 1)");
                    cases.push_back({std::string(layout.name) + ", " + std::to_string(h) + " x " + std::to_string(v) +
                                         ", compression " + std::to_string(compression) +
                                         (predictor == 2 ? ", Predictor 2" : ""),
                                     pageOf(W, H, raws, segL), error, error.isEmpty() || differencedUnits,
                                     withReference, twin});
                }
    const bool withLibtiff = haveTool("tiff2rgba") && !python().isEmpty();
    QTemporaryDir dir;
    std::vector<QImage> references(cases.size());
    if (withLibtiff) {
        QStringList paths;
        for (size_t i = 0; i < cases.size(); ++i)
            paths << writeFile(dir, QStringLiteral("ycbcr%1.tif").arg(i),
                               cases[i].wholeUnits.isEmpty() ? cases[i].file : cases[i].wholeUnits);
        references = libtiffDecodeEach(paths, dir);
        for (size_t i = 0; i < cases.size(); ++i)
            if (!cases[i].wholeUnits.isEmpty() && !references[i].isNull())
                references[i] = references[i].copy(0, 0, int(W), int(H));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const Reads r = expectReads(c.file, c.error);
        if (!withLibtiff)
            continue;
        EXPECT_EQ(references[i].isNull(), !c.libtiffReads);
        if (r.plane && !references[i].isNull()) {
            const QImage ours = rgbaOf(r.read);
            ASSERT_EQ(ours.size(), references[i].size());
            int worst = 0;
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x) {
                    const QRgb p = ours.pixel(x, y), q = references[i].pixel(x, y);
                    for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                        worst = std::max(worst, std::abs(d));
                }
            EXPECT_LE(worst, c.reference ? 3 : 2);
        }
    }
    if (!withLibtiff)
        GTEST_SKIP() << "python3 with tifffile and tiff2rgba (libtiff-tools) are needed to compare with libtiff";
}

// The preview read beside the plane is the plane at every V-th pixel also
// where V does not divide the tiles' sides, which tiles of any size (read
// now, as libtiff reads them) allow: tiles of 12 x 8, 20 x 12 and 4 x 4
// under V = 2, 4 and 8, gray and RGB. (A preview of tiles narrower than V
// took a rectangle as wide as its pixels, one wider at times, from a
// buffer of fewer: it read past it.)
TEST(TiffTiles, APreviewIsThePlaneAtEveryVthPixelWhereVDoesNotDivideTheTiles)
{
    Pelor::Test::coreApplication();
    std::mt19937 random(5);
    const struct {
        uint32_t width, height; // the preview limit 8: V 2 under 16 x 16, 4 under 32, 8 from 64
        uint32_t tileWidth, tileLength;
        uint32_t samples;
    } cases[] = {{70, 30, 12, 8, 1}, {70, 30, 20, 12, 3}, {70, 30, 4, 4, 1}, {30, 20, 12, 8, 3},
                 {20, 12, 12, 8, 1}, {67, 9, 20, 12, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in tiles of " +
                     std::to_string(c.tileWidth) + " x " + std::to_string(c.tileLength));
        const uint32_t across = (c.width + c.tileWidth - 1) / c.tileWidth;
        const uint32_t down = (c.height + c.tileLength - 1) / c.tileLength;
        const uint32_t tileBytes = c.tileWidth * c.tileLength * c.samples;
        QByteArray data;
        std::vector<uint32_t> offsets, counts;
        for (uint32_t i = 0; i < across * down; ++i) {
            offsets.push_back(8 + uint32_t(data.size()));
            counts.push_back(tileBytes);
            for (uint32_t k = 0; k < tileBytes; ++k)
                data.append(char(random() & 0xFF));
        }
        std::vector<TinyTag> tags = {{273, 4, {}},           {279, 4, {}},           {322, 4, {c.tileWidth}},
                                     {323, 4, {c.tileLength}}, {324, 4, offsets},       {325, 4, counts},
                                     {277, 3, {c.samples}}};
        if (c.samples == 3) {
            tags.push_back({258, 3, {8, 8, 8}});
            tags.push_back({262, 3, {2}});
        }
        QByteArray bytes = TinyTiff().build({TinyIfd{c.width, c.height, data, tags, {}}});
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        TiffFileStruct tiff(&buffer);
        auto root = ContainerNode::Create();
        ASSERT_TRUE(tiff.ReadTags(root));
        PixelPlane full, preview;
        int V = 1;
        while (V < 8 && (int(c.width) / (2 * V) >= 8 || int(c.height) / (2 * V) >= 8))
            V *= 2;
        tiff.ReadImageWithPreview(full, preview, 8, nullptr);
        ASSERT_EQ(preview.width(), (full.width() + V - 1) / V);
        ASSERT_EQ(preview.height(), (full.height() + V - 1) / V);
        // The plane holds the tiles' samples.
        const std::vector<uint8_t> big = planeSamples(full);
        const size_t pixel = size_t(full.pixelFormat(0x3FFFE).pixelSize());
        ASSERT_EQ(pixel, size_t(c.samples + 1));
        bool asStored = true;
        for (uint32_t y = 0; y < c.height && asStored; ++y)
            for (uint32_t x = 0; x < c.width && asStored; ++x) {
                const uint32_t tile = y / c.tileLength * across + x / c.tileWidth;
                const int at = int(offsets[tile] - 8 +
                                   ((y % c.tileLength) * c.tileWidth + x % c.tileWidth) * c.samples);
                asStored = std::memcmp(big.data() + (size_t(y) * c.width + x) * pixel, data.constData() + at,
                                       c.samples) == 0;
            }
        EXPECT_TRUE(asStored);
        const std::vector<uint8_t> small = planeSamples(preview);
        bool same = true;
        for (int y = 0; y < preview.height() && same; ++y)
            for (int x = 0; x < preview.width() && same; ++x)
                same = std::memcmp(small.data() + (size_t(y) * preview.width() + x) * pixel,
                                   big.data() + (size_t(V * y) * full.width() + V * x) * pixel, pixel) == 0;
        EXPECT_TRUE(same) << "V " << V;
    }
}

// Fields libtiff refuses or ignores are refused or told naming the field:
// an entry of a type its tag's values cannot be read from (StripOffsets
// stored as RATIONAL was read from the rounded offset, image-tiff's fuzz
// file from its own header), values that differ from sample to sample,
// complex samples, a transparency mask of three samples, a
// ReferenceBlackWhite past 32-bit codes and coefficients that are no shares
// of the luma; before, each read with exit 0 and a wrong picture. Group 3
// rows without EOL codes (libtiff's testfax3_bug54_1dnoEOL.tif), which
// Debian's libtiff cannot read either, and an old-style Huffman table of
// more than 256 codes name their cause (they were a byte-count sentence and
// a bare "Bad huff table"). libtiff's tiff2rgba says the words given (none:
// it reads the page).
TEST(TiffFields, FieldsLibtiffRefusesOrIgnoresAreToldNamingTheField)
{
    Pelor::Test::coreApplication();
    QByteArray samples;
    for (int i = 0; i < 6 * 4 * 3; ++i)
        samples.append(char(7 * i));
    const auto page = [&](std::vector<TinyTag> tags) { return TinyTiff().build({TinyIfd{6, 4, samples, tags, {}}}); };
    const TinyTag rgb{262, 3, {2}}, three{277, 3, {3}};
    const QString offsets = QStringLiteral("Damaged file! (StripOffsets (tag 273) is of type RATIONAL: its values "
                                           "are whole numbers of type SHORT or LONG)");
    // The old-style picture with its first DC table's code counts at 32
    // each (512 codes).
    QByteArray bogusTable = readAll(faultsFile("ojpeg_raw_strip_q75.tif"));
    bogusTable.replace(1448, 16, QByteArray(16, '\x20'));
    const struct {
        const char* what;
        QByteArray file;
        QString error;  // empty: read
        QString damage; // of a read
        const char* libtiffWords;
    } cases[] = {
        {"tiff_stripoffsets_rational.tif", readAll(faultsFile("tiff_stripoffsets_rational.tif")), offsets, {},
         "Incompatible type for \"StripOffsets\""},
        // Its Software and ColorMap pass the file and are ignored, as libtiff
        // ignores them; its SampleFormat is of no field type, which the page
        // needs, where libtiff refuses it too.
        {"tiff_fuzz_stripoffsets_rational.tif", readAll(faultsFile("tiff_fuzz_stripoffsets_rational.tif")),
         QStringLiteral("Bad TIFF tag! (SampleFormat (tag 339): field type 4099 is none of TIFF's)"),
         {}, "Incompatible type for \"SampleFormat\""},
        {"Compression as RATIONAL", page({{259, 5, {1, 1}}}),
         QStringLiteral("Damaged file! (Compression (tag 259) is of type RATIONAL: its values are whole numbers of "
                        "type SHORT or LONG)"),
         {}, "Incompatible type for \"Compression\""},
        {"Orientation as RATIONAL", page({{274, 5, {1, 1}}}), {},
         QStringLiteral("Orientation (tag 274) is of type RATIONAL: its values are whole numbers of type SHORT or "
                        "LONG: the entry is ignored"),
         ""},
        {"BitsPerSample 8, 16, 8", page({rgb, three, {258, 3, {8, 16, 8}}}),
         QStringLiteral("Damaged file! (BitsPerSample 8, 16, 8: the samples of a pixel differ, and one value for all "
                        "of them is read)"),
         {}, "Cannot handle different values per sample for \"BitsPerSample\""},
        {"tiff_float_bps_24_32_32.tif", readAll(faultsFile("tiff_float_bps_24_32_32.tif")),
         QStringLiteral("Damaged file! (BitsPerSample 24, 32, 32: the samples of a pixel differ, and one value for "
                        "all of them is read)"),
         {}, "Cannot handle different values per sample for \"BitsPerSample\""},
        {"SampleFormat 5", page({{339, 3, {5}}}),
         QStringLiteral("Unsupported bit depth! (SampleFormat 5: complex integer samples are not read)"), {}, ""},
        {"tiff_rgb8_photometric_4.tif", readAll(faultsFile("tiff_rgb8_photometric_4.tif")),
         QStringLiteral("Damaged file! (PhotometricInterpretation 4 (a transparency mask) on 3 samples a pixel: a mask "
                        "has one)"),
         {}, "can not handle image with PhotometricInterpretation=4"},
        {"tiff_ycbcr_refbw_huge.tif", readAll(faultsFile("tiff_ycbcr_refbw_huge.tif")),
         QStringLiteral("Damaged file! (ReferenceBlackWhite 0, 4.29497e+09, 128, 255, 128, 255: a value lies outside "
                        "-2147483519 to 2147483646)"),
         {}, "Invalid values for ReferenceBlackWhite tag"},
        {"tiff_ycbcr_coefficients_short.tif", readAll(faultsFile("tiff_ycbcr_coefficients_short.tif")),
         QStringLiteral("Damaged file! (YCbCrCoefficients 299, 587, 114: each is a primary's share of the luma, from "
                        "0 to 1)"),
         {}, ""},
        {"tiff_fax3_1d_no_eol.tif", readAll(faultsFile("tiff_fax3_1d_no_eol.tif")),
         QStringLiteral("Damaged file! (strip 1 of 63 at byte 8 with a byte count of 79 fails in row 1: fax data: the "
                        "row begins with no EOL code (eleven 0 bits and a 1) and none follows; Group 3 rows without "
                        "EOL codes are not read)"),
         {}, "Premature EOL at line 0 of strip 0"},
        {"old-style DC table of 512 codes", bogusTable,
         QStringLiteral("Bad huff table (the JPEGDCTables table at byte 1,448 counts 512 codes: a table holds at most "
                        "256)"),
         {}, "Bogus Huffman table definition"},
        {"a red coefficient of 2^32 - 1",
         page({three, {262, 3, {6}}, {258, 3, {8, 8, 8}}, {530, 3, {1, 1}}, {529, 5, {4294967295u, 1, 587, 1000, 114, 1000}}}),
         QStringLiteral("Damaged file! (YCbCrCoefficients 4.29497e+09, 0.587, 0.114: each is a primary's share of the "
                        "luma, from 0 to 1)"),
         {}, ""},
    };
    const bool withLibtiff = haveTool("tiff2rgba");
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.isEmpty());
        expectReads(c.file, c.error);
        EXPECT_EQ(loadWithWarnings(c.file).warnings.toStdString(), c.damage.toStdString());
        if (!withLibtiff || !*c.libtiffWords)
            continue;
        QByteArray errors;
        runTool(QStringLiteral("tiff2rgba"),
                {writeFile(dir, QStringLiteral("field.tif"), c.file), dir.filePath(QStringLiteral("out.tif"))}, nullptr,
                &errors);
        EXPECT_TRUE(errors.contains(c.libtiffWords)) << errors.toStdString();
    }
    if (!withLibtiff)
        GTEST_SKIP() << "tiff2rgba (libtiff-tools) is needed to compare with libtiff";
}

// Every whole-number field of the page is read by the type its entry is
// stored as, as libtiff's TIFFReadDirEntry* read it: BYTE, SBYTE, SHORT,
// SSHORT, LONG, SLONG, LONG8 and SLONG8 give the intact page; IFD and IFD8,
// a negative value and a value past a 16-bit field are none of the tag's
// values. Such an entry of a tag libtiff must read (the size, the samples'
// layout, the compression, where the data lie) is refused naming the tag,
// as libtiff refuses the directory; any other is ignored with damage, as
// libtiff ignores it with a warning (PhotometricInterpretation too: the
// page then reads as libtiff guesses it, grey of black as zero, the intact
// page). Before, a BYTE or SBYTE entry was one byte string read as 0
// (PhotometricInterpretation lost, the page read as white-is-zero grey;
// StripOffsets 0; "Image width is zero!" for a width of 40) and a negative
// value a huge one. libtiff's tiff2rgba is the oracle: it reads the page,
// as ours, or refuses it; a page both read is the same picture.
// The fields of a 6 x 4 grey page, with their values (StripOffsets: the
// samples stand right after the header), and whether libtiff refuses a
// directory it cannot read the field from.
struct WholeField {
    uint16_t tag;
    const char* name;
    uint32_t value;
    bool needed;
    bool sixteenBits;
};

constexpr WholeField kWholeFields[] = {
    {254, "NewSubfileType", 0, false, false},   {256, "ImageWidth", 6, true, false},
    {257, "ImageLength", 4, true, false},       {258, "BitsPerSample", 8, true, true},
    {259, "Compression", 1, true, true},        {262, "PhotometricInterpretation", 1, false, true},
    {266, "FillOrder", 1, false, true},         {273, "StripOffsets", 8, true, false},
    {274, "Orientation", 1, false, true},       {277, "SamplesPerPixel", 1, true, true},
    {278, "RowsPerStrip", 4, true, false},      {279, "StripByteCounts", 24, true, false},
    {284, "PlanarConfiguration", 1, true, true}, {339, "SampleFormat", 1, true, true}};

// The page with one field's entry stored as `type` with `value` (none:
// every field as SHORT or LONG).
QByteArray wholeFieldPage(const WholeField* retyped, uint16_t type, uint32_t value)
{
    QByteArray samples;
    for (int i = 0; i < 6 * 4; ++i)
        samples.append(char(11 * i));
    std::vector<TinyTag> tags;
    for (const WholeField& f : kWholeFields)
        if (f.tag != 273 || retyped == &f)
            tags.push_back({f.tag, retyped == &f ? type : uint16_t(f.sixteenBits ? 3 : 4),
                            {retyped == &f ? value : f.value}});
    return TinyTiff().build({TinyIfd{6, 4, samples, tags, {}}});
}

struct WholeFieldCase {
    std::string what;
    QByteArray file;
    const WholeField* field;
    bool usable;   // a type and value the field is read from
    bool negative; // the value is -1
};

// Every field in every integer type, IFD and IFD8, as -1 in every signed
// type, and past 16 bits as LONG.
std::vector<WholeFieldCase> wholeFieldCases()
{
    std::vector<WholeFieldCase> cases;
    for (const WholeField& f : kWholeFields) {
        for (const uint16_t type : {1, 6, 3, 8, 4, 9, 16, 17, 13, 18})
            cases.push_back({std::string(f.name) + " as " + TagsFileStruct::TypeName(type).toStdString(),
                             wholeFieldPage(&f, type, f.value), &f, type != 13 && type != 18, false});
        for (const uint16_t type : {6, 8, 9, 17})
            cases.push_back({std::string(f.name) + " of -1 as " + TagsFileStruct::TypeName(type).toStdString(),
                             wholeFieldPage(&f, type, 0xFFFFFFFFu), &f, false, true});
        if (f.sixteenBits)
            cases.push_back({std::string(f.name) + " of 65,536 + its value as LONG",
                             wholeFieldPage(&f, 4, 65536 + f.value), &f, false, false});
    }
    return cases;
}

TEST(TiffFields, EveryWholeNumberFieldIsReadByItsStoredTypeAsLibtiffReadsIt)
{
    Pelor::Test::coreApplication();
    PixelPlane intact;
    ASSERT_TRUE(loadBytes(wholeFieldPage(nullptr, 0, 0), intact));
    const std::vector<WholeFieldCase> cases = wholeFieldCases();
    const bool withLibtiff = haveTool("tiff2rgba") && !python().isEmpty();
    QTemporaryDir dir;
    std::vector<QImage> references(cases.size());
    if (withLibtiff) {
        QStringList paths;
        for (size_t i = 0; i < cases.size(); ++i)
            paths << writeFile(dir, QStringLiteral("field%1.tif").arg(i), cases[i].file);
        references = libtiffDecodeEach(paths, dir);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const WholeFieldCase& c = cases[i];
        SCOPED_TRACE(c.what);
        const WholeField& f = *c.field;
        const Loaded read = loadWithWarnings(c.file);
        const QString cause = c.usable    ? QString()
                              : c.negative ? QStringLiteral("%1 (tag %2) holds -1: its values are whole numbers from 0")
                                                 .arg(QLatin1String(f.name))
                                                 .arg(f.tag)
                                           : QStringLiteral("%1 (tag %2) ").arg(QLatin1String(f.name)).arg(f.tag);
        if (c.usable || !f.needed) {
            ASSERT_TRUE(read.ok) << read.error.toStdString();
            EXPECT_EQ(rgbaOf(read.plane), rgbaOf(intact));
            EXPECT_EQ(read.warnings.isEmpty(), c.usable) << read.warnings.toStdString();
            EXPECT_TRUE(read.warnings.startsWith(cause)) << read.warnings.toStdString();
        } else {
            EXPECT_FALSE(read.ok);
            EXPECT_TRUE(read.error.startsWith(QStringLiteral("Damaged file! (") + cause)) << read.error.toStdString();
        }
        if (!withLibtiff)
            continue;
        // libtiff refuses the directory where it must read the field, and
        // reads the page (the entry ignored) elsewhere.
        EXPECT_EQ(references[i].isNull(), !c.usable && f.needed);
        if (read.ok && !references[i].isNull()) {
            EXPECT_EQ(rgbaOf(read.plane), references[i]);
        }
    }
    if (!withLibtiff)
        GTEST_SKIP() << "python3 with tifffile and tiff2rgba (libtiff-tools) are needed to compare with libtiff";
}

// The text fields the readers take (Artist, Software, ImageDescription,
// Make) and the resolution stored in every field type, as libtiff's
// TIFFReadDirEntry* read them: a text from bytes, or from whole numbers
// that are each a byte; a resolution from any number. An entry of another
// type (RATIONAL, IFD, IFD8 for a text; ASCII, UNDEFINED, IFD, IFD8 for a
// resolution), of type 0 (none of TIFF's), or a text of whole numbers past
// a byte, is ignored with damage naming the field, as libtiff ignores it
// ("Incompatible type", "Incorrect value"), and the page is read; tiffinfo
// is the oracle of which are read. Before, every such entry was read: an
// Artist of type 0, SHORT or RATIONAL was the text of its numbers ("308",
// "29249", "0.9575...").
TEST(TiffFields, TextAndResolutionFieldsAreReadByTheirStoredTypeAsLibtiffReadsThem)
{
    Pelor::Test::coreApplication();
    const struct {
        uint16_t tag;
        const char* name;
        const char* tiffinfo; // libtiff's line of the field's value
        bool text;
    } fields[] = {
        {315, "Artist", "Artist: Artist!", true},
        {305, "Software", "Software: Artist!", true},
        {270, "ImageDescription", "ImageDescription: Artist!", true},
        {271, "Make", "Make: Artist!", true},
        {282, "XResolution", "Resolution: 100, 72", false},
    };
    const QByteArray text("Artist!", 8); // with its zero byte
    struct Case {
        std::string what;
        QByteArray file;
        QString key;   // the metadata's value of the field ("/TMP/IFD0")
        QString place; // "Artist (tag 315)"
        bool text;
        const char* tiffinfo;
    };
    std::vector<Case> cases;
    for (const auto& f : fields) {
        for (const uint16_t type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 16, 17, 18}) {
            TinyTag tag{f.tag, type, {}};
            if (f.text) {
                for (const char c : text)
                    tag.values.push_back(uint8_t(c));
                if (type == 5 || type == 10) // numerator and denominator
                    for (size_t i = tag.values.size(); i-- > 0;)
                        tag.values.insert(tag.values.begin() + long(i) + 1, 1u);
            } else {
                tag.values = type == 5 || type == 10 ? std::vector<uint32_t>{100, 1} : std::vector<uint32_t>{100};
                if (type == 2)
                    tag.bytes = QByteArray("100", 4);
            }
            const std::vector<TinyTag> tags = {tag, {283, 5, {72, 1}}, {296, 3, {2}}};
            cases.push_back({std::string(f.name) + " as " + TagsFileStruct::TypeName(type).toStdString(),
                             TinyTiff().build({TinyIfd{1, 1, QByteArray(1, '\x40'), tags, {}}}),
                             QString::fromLatin1(f.name), QStringLiteral("%1 (tag %2)").arg(QLatin1String(f.name)).arg(f.tag),
                             f.text, f.tiffinfo});
        }
        if (f.text) {
            // Whole numbers past a byte.
            cases.push_back({std::string(f.name) + " as SHORT values past a byte",
                             TinyTiff().build({TinyIfd{1, 1, QByteArray(1, '\x40'),
                                                       {{f.tag, 3, {0x4141, 0x4141, 0}}, {283, 5, {72, 1}}, {296, 3, {2}}},
                                                       {}}}),
                             QString::fromLatin1(f.name),
                             QStringLiteral("%1 (tag %2)").arg(QLatin1String(f.name)).arg(f.tag), true, f.tiffinfo});
        }
    }
    const bool withLibtiff = haveTool("tiffinfo");
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData());
        const Loaded loaded = loadWithWarnings(c.file, metadata);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const QString& warnings = loaded.warnings;
        const QVariant value = c.text ? metadata->GetSection("/TMP/IFD0")->GetValue(c.key.toLatin1().constData())
                                      : metadata->GetSection("/STD")->GetValue("XResolution");
        const bool read = c.text ? value.toString() == QLatin1String("Artist!") : value.toDouble() == 100.0;
        if (read) {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
        } else {
            EXPECT_FALSE(c.text && value.isValid()) << value.toString().toStdString();
            // (A count the field does not take is told by its count.)
            EXPECT_TRUE(warnings.startsWith(c.place) && warnings.endsWith(QLatin1String(": the entry is ignored")))
                << warnings.toStdString();
        }
        if (withLibtiff) {
            QByteArray info;
            runTool(QStringLiteral("tiffinfo"), {writeFile(dir, QStringLiteral("field.tif"), c.file)}, &info);
            EXPECT_EQ(info.contains(c.tiffinfo), read) << info.toStdString();
        }
    }
    if (!withLibtiff)
        GTEST_SKIP() << "tiffinfo (libtiff-tools) is needed to compare with libtiff";
}

// Every field the readers take is read by its count as libtiff's table of
// fields and TIFFReadDirectory take it. A field of one value stored with
// another count (0, 2, 4) is refused where libtiff refuses the directory
// for it (ImageWidth, ImageLength, SamplesPerPixel, RowsPerStrip,
// PlanarConfiguration, TileWidth, TileLength, TileDepth: "Incorrect count
// for ImageWidth"), and elsewhere ignored with damage, as libtiff warns and
// ignores the entry ("Incorrect count for \"Orientation\"; tag ignored"):
// the page reads as without the field. BitsPerSample, SampleFormat and
// Compression take one value or one a sample (SamplesPerPixel or more, all
// alike); YCbCrSubSampling, YCbCrCoefficients and ReferenceBlackWhite
// exactly 2, 3 and 6 (another count is ignored: a YCbCr page is then 2 x 2,
// TIFF's default, as libtiff reads it); ExtraSamples at most one a sample;
// the offsets and byte counts one a strip or tile, more being passed over.
// The count decides before the values are read, however far they would
// reach: at a count of 2^31, and at one above the standard's whose last
// values lie past the file's end (YResolution at 2, Orientation at 3), a
// field is refused or ignored as at any other count, and the offsets and
// byte counts are read for their first values, as libtiff takes them; a
// field of one value or one a sample whose values cannot be read refuses
// the page, as libtiff refuses it. Before, each such entry ended its
// directory and refused the page ("Bad TIFF tag! (IFD0 ends at its entry
// of YResolution ...)").
// Before, an entry of 2 values was read by its first (ImageWidth 6, 6 gave
// a 6-pixel page where libtiff refuses it), a count of 0 of any field
// refused the page, and byte counts fewer than strips left the last strips
// unbounded.
// PhotometricInterpretation too is ignored (of another count, or of type
// RATIONAL), and a page without a usable one, or with none, reads as libtiff
// guesses it over the whole family: grey of its first sample, the others
// extra samples, black is zero (1-bit, 8 and 16-bit grey, a palette page
// with its ColorMap, RGB, CMYK, grey with alpha; RGBA is grey of its first
// sample and opaque, the file's ExtraSamples naming its last sample, not the
// second: before, that was drawn as its alpha), white is zero under the
// fax codings (Modified Huffman, Group 3 and Group 4, even where the entry
// said black is zero); SGILog data (LogL, LogLuv) are refused without it,
// as libtiff refuses them ("Inappropriate photometric interpretation 0 for
// SGILog compression"); old-style JPEG data are YCbCr and JPEG data of a
// subsampled stream are refused ("Improper JPEG sampling factors"). Before,
// such an entry refused the page, and a page without one was read as white
// is zero (inverted against libtiff), as a palette where it had a ColorMap,
// as RGB of three samples and CMYK of four, and refused of two samples
// without ExtraSamples or of five. libtiff's tiff2rgba is the oracle: where
// we refuse, it makes no picture or another; where we read, it makes our
// picture (within a level where it rounds 16-bit and LogL samples
// otherwise).
enum class CountPage {
    Grey,
    Rgb,
    TwoStrips,
    Tiled,
    YCbCr,
    Cmyk,
    GreyAlpha,
    Bilevel,
    Grey16,
    Palette,
    FaxRle,
    FaxG3,
    FaxG4,
    LogL,
    LogLuv,
    Rgba
};

// How libtiff takes a field's count: one value; one for all samples or one
// a sample; exactly as many as the standard entry has; one a strip or
// tile; at most one a sample.
enum class Takes { One, OneOrPerSample, Exactly, PerUnit, AtMostPerSample };

// What a page reads as without a usable entry of the field: its standard
// page (the field's default is its standard value), the page with the entry
// of another one value (PhotometricInterpretation: libtiff's guess), or none
// (libtiff refuses the page).
constexpr uint32_t kAsStandard = 0xFFFFFFFFu;
constexpr uint32_t kNotRead = 0xFFFFFFFEu;

struct CountedField {
    uint16_t tag;
    const char* name;
    CountPage page;
    uint16_t type;
    std::vector<uint32_t> value; // the standard entry's values (RATIONAL: pairs)
    Takes takes;
    bool refused; // another count refuses the directory in libtiff
    uint32_t without = kAsStandard;
};

const std::vector<CountedField>& countedFields()
{
    static const std::vector<CountedField> fields = {
        {254, "NewSubfileType", CountPage::Grey, 4, {0}, Takes::One, false},
        {256, "ImageWidth", CountPage::Grey, 4, {6}, Takes::One, true},
        {257, "ImageLength", CountPage::Grey, 4, {4}, Takes::One, true},
        {258, "BitsPerSample", CountPage::Grey, 3, {8}, Takes::OneOrPerSample, true},
        {259, "Compression", CountPage::Grey, 3, {1}, Takes::OneOrPerSample, true},
        {262, "PhotometricInterpretation", CountPage::Grey, 3, {1}, Takes::One, false, 1},
        {266, "FillOrder", CountPage::Grey, 3, {1}, Takes::One, false},
        {274, "Orientation", CountPage::Grey, 3, {1}, Takes::One, false},
        {277, "SamplesPerPixel", CountPage::Grey, 3, {1}, Takes::One, true},
        {278, "RowsPerStrip", CountPage::Grey, 4, {4}, Takes::One, true},
        {282, "XResolution", CountPage::Grey, 5, {72, 1}, Takes::One, false},
        {283, "YResolution", CountPage::Grey, 5, {72, 1}, Takes::One, false},
        {284, "PlanarConfiguration", CountPage::Grey, 3, {1}, Takes::One, true},
        {292, "T4Options", CountPage::Grey, 4, {0}, Takes::One, false},
        {296, "ResolutionUnit", CountPage::Grey, 3, {2}, Takes::One, false},
        {317, "Predictor", CountPage::Grey, 3, {1}, Takes::One, false},
        {339, "SampleFormat", CountPage::Grey, 3, {1}, Takes::OneOrPerSample, true},
        {258, "BitsPerSample", CountPage::Rgb, 3, {8}, Takes::OneOrPerSample, true},
        {259, "Compression", CountPage::Rgb, 3, {1}, Takes::OneOrPerSample, true},
        {339, "SampleFormat", CountPage::Rgb, 3, {1}, Takes::OneOrPerSample, true},
        {273, "StripOffsets", CountPage::TwoStrips, 4, {8, 20}, Takes::PerUnit, true},
        {279, "StripByteCounts", CountPage::TwoStrips, 4, {12, 12}, Takes::PerUnit, true},
        {322, "TileWidth", CountPage::Tiled, 3, {16}, Takes::One, true},
        {323, "TileLength", CountPage::Tiled, 3, {16}, Takes::One, true},
        {32998, "TileDepth", CountPage::Tiled, 3, {1}, Takes::One, true},
        {324, "TileOffsets", CountPage::Tiled, 4, {8, 264}, Takes::PerUnit, true},
        {325, "TileByteCounts", CountPage::Tiled, 4, {256, 256}, Takes::PerUnit, true},
        {529, "YCbCrCoefficients", CountPage::YCbCr, 5, {299, 1000, 587, 1000, 114, 1000}, Takes::Exactly, false},
        {530, "YCbCrSubSampling", CountPage::YCbCr, 3, {2, 2}, Takes::Exactly, false},
        {532, "ReferenceBlackWhite", CountPage::YCbCr, 5, {0, 1, 255, 1, 128, 1, 255, 1, 128, 1, 255, 1},
         Takes::Exactly, false},
        {332, "InkSet", CountPage::Cmyk, 3, {1}, Takes::One, false},
        {338, "ExtraSamples", CountPage::GreyAlpha, 3, {2}, Takes::AtMostPerSample, true},
        // PhotometricInterpretation over the family, with libtiff's guess.
        {262, "PhotometricInterpretation", CountPage::Rgb, 3, {2}, Takes::One, false, 1},
        {262, "PhotometricInterpretation", CountPage::Cmyk, 3, {5}, Takes::One, false, 1},
        {262, "PhotometricInterpretation", CountPage::GreyAlpha, 3, {1}, Takes::One, false, 1},
        {262, "PhotometricInterpretation", CountPage::Bilevel, 3, {0}, Takes::One, false, 1},
        {262, "PhotometricInterpretation", CountPage::Grey16, 3, {0}, Takes::One, false, 1},
        {262, "PhotometricInterpretation", CountPage::Palette, 3, {3}, Takes::One, false, 1},
        {262, "PhotometricInterpretation", CountPage::FaxRle, 3, {0}, Takes::One, false, 0},
        {262, "PhotometricInterpretation", CountPage::FaxG3, 3, {0}, Takes::One, false, 0},
        {262, "PhotometricInterpretation", CountPage::FaxG4, 3, {1}, Takes::One, false, 0},
        {262, "PhotometricInterpretation", CountPage::LogL, 3, {32844}, Takes::One, false, kNotRead},
        {262, "PhotometricInterpretation", CountPage::LogLuv, 3, {32845}, Takes::One, false, kNotRead},
        {262, "PhotometricInterpretation", CountPage::Rgba, 3, {2}, Takes::One, false, 1},
    };
    return fields;
}

uint32_t samplesOf(CountPage page)
{
    switch (page) {
    case CountPage::Rgb:
    case CountPage::YCbCr:
    case CountPage::LogLuv: return 3;
    case CountPage::Cmyk:
    case CountPage::Rgba: return 4;
    case CountPage::GreyAlpha: return 2;
    default: return 1;
    }
}

// The pages that carry the fields of the grey page beside their own.
bool takesGreyFields(CountPage page)
{
    return page == CountPage::Grey || page == CountPage::Rgb || page == CountPage::TwoStrips ||
           page == CountPage::Cmyk || page == CountPage::GreyAlpha;
}

// The levels by which libtiff's picture of a page may differ from ours: its
// 16-bit and LogL samples rounded otherwise than by their high byte.
int levelsApart(CountPage page)
{
    return page == CountPage::Grey16 || page == CountPage::LogL || page == CountPage::LogLuv ? 1 : 0;
}

// Whether two pictures are the same size and no sample differs by more
// than `levels`.
bool within(const QImage& a, const QImage& b, int levels)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return a.isNull() && b.isNull();
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                if (std::abs(d) > levels)
                    return false;
        }
    return true;
}

// Samples of a page: n bytes in steps of `step` (every 256 bytes shifted,
// so that no two tiles are alike).
QByteArray steppedBytes(int n, int step)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char((step * i + 3 + 61 * (i >> 8)) & 0xFF));
    return b;
}

QByteArray bytesOf(std::initializer_list<uint8_t> values)
{
    QByteArray b;
    for (const uint8_t v : values)
        b.append(char(v));
    return b;
}

// The standard page of a kind: every field of the table on it with its
// standard entry (the samples stand right after the header, at byte 8).
TinyIfd standardCountPage(CountPage page)
{
    const uint32_t samples = samplesOf(page);
    TinyIfd ifd{6, 4, steppedBytes(int(6 * 4 * samples), 11), {}, {}};
    std::vector<TinyTag>& tags = ifd.tags;
    for (const CountedField& f : countedFields())
        if (f.page == page || (f.page == CountPage::Grey && takesGreyFields(page) && page != CountPage::Grey))
            tags.push_back({f.tag, f.type, f.value});
    tags.push_back({277, 3, {samples}});
    tags.push_back({258, 3, std::vector<uint32_t>(samples, 8)});
    tags.push_back({339, 3, std::vector<uint32_t>(samples, 1)});
    tags.push_back({279, 4, {uint32_t(ifd.samples.size())}});
    // A picture of 8 x 2 bilevel pixels, WWWWBBBB over BBWWWWWW, in a fax
    // coding (coded by hand from the T.4 tables; libtiff decodes each so).
    const auto fax = [&](uint32_t compression, QByteArray data) {
        ifd.width = 8;
        ifd.height = 2;
        ifd.samples = data;
        tags.push_back({258, 3, {1}});
        tags.push_back({259, 3, {compression}});
        tags.push_back({279, 4, {uint32_t(ifd.samples.size())}});
    };
    switch (page) {
    case CountPage::Rgb: tags.push_back({262, 3, {2}}); break;
    case CountPage::Cmyk: tags.push_back({262, 3, {5}}); break;
    case CountPage::TwoStrips:
        tags.push_back({278, 4, {2}});
        tags.push_back({273, 4, {8, 20}});
        tags.push_back({279, 4, {12, 12}});
        break;
    case CountPage::Tiled:
        ifd.width = 32;
        ifd.height = 16;
        ifd.samples = steppedBytes(512, 5);
        tags.push_back({273, 4, {}});
        tags.push_back({279, 4, {}});
        break;
    case CountPage::YCbCr:
        ifd.width = 4;
        ifd.height = 4;
        ifd.samples = steppedBytes(24, 37);
        tags.push_back({262, 3, {6}});
        tags.push_back({279, 4, {24}});
        break;
    case CountPage::Bilevel:
        ifd.samples = steppedBytes(4, 37);
        tags.push_back({258, 3, {1}});
        tags.push_back({279, 4, {4}});
        break;
    case CountPage::Grey16:
        ifd.samples = steppedBytes(48, 53);
        tags.push_back({258, 3, {16}});
        tags.push_back({279, 4, {48}});
        break;
    case CountPage::Palette: {
        // 4-bit indexes and 16 colours of 16-bit components.
        ifd.samples = steppedBytes(12, 29);
        std::vector<uint32_t> map;
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < 16; ++i)
                map.push_back((i * 4099 + c * 20011 + 300) & 0xFFFF);
        tags.push_back({258, 3, {4}});
        tags.push_back({279, 4, {12}});
        tags.push_back({320, 3, map});
        break;
    }
    case CountPage::FaxRle: fax(2, bytesOf({0xB6, 0x35, 0xF8})); break;
    case CountPage::FaxG3:
        fax(3, bytesOf({0x00, 0x1B, 0x60, 0x02, 0x6B, 0xF0}));
        tags.push_back({292, 4, {0}});
        break;
    case CountPage::FaxG4: fax(4, bytesOf({0x36, 0xC9, 0xAE, 0x78, 0x37, 0x00, 0x10, 0x01})); break;
    case CountPage::LogL:
        // 4 x 1 SGILog samples, each byte plane a literal run of 4.
        ifd.width = 4;
        ifd.height = 1;
        ifd.samples = bytesOf({4, 0x40, 0x50, 0x60, 0x70, 4, 0x00, 0x00, 0x00, 0x00});
        tags.push_back({258, 3, {16}});
        tags.push_back({259, 3, {34676}});
        tags.push_back({279, 4, {uint32_t(ifd.samples.size())}});
        break;
    case CountPage::LogLuv:
        // 4 x 1 LogLuv pixels of 24 bits.
        ifd.width = 4;
        ifd.height = 1;
        ifd.samples = bytesOf({0x40, 0x12, 0x34, 0x50, 0x23, 0x45, 0x60, 0x34, 0x56, 0x70, 0x45, 0x67});
        tags.push_back({258, 3, {16, 16, 16}});
        tags.push_back({259, 3, {34677}});
        tags.push_back({279, 4, {uint32_t(ifd.samples.size())}});
        break;
    case CountPage::Rgba:
        // RGB and unassociated alpha, opaque (libtiff draws such colours
        // multiplied by their alpha).
        tags.push_back({338, 3, {2}});
        for (int i = 3; i < ifd.samples.size(); i += 4)
            ifd.samples[i] = char(0xFF);
        break;
    default: break;
    }
    return ifd;
}

// A count that leaves the entry out.
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

// The standard page with the field's entry of `count` values of `values`
// repeated (the field's standard ones where empty), stored as `type` (the
// field's where 0); none: the standard page.
QByteArray countedPage(CountPage page, const CountedField* field, uint32_t count, uint16_t type = 0,
                       std::vector<uint32_t> values = {})
{
    TinyIfd ifd = standardCountPage(page);
    if (!field)
        return TinyTiff().build({ifd});
    const uint16_t stored = type ? type : field->type;
    if (values.empty())
        values = field->value;
    if (stored == 5 && field->type != 5) {
        std::vector<uint32_t> ratios;
        for (const uint32_t v : values)
            ratios.insert(ratios.end(), {v, 1});
        values = ratios;
    }
    const size_t width = stored == 5 ? 2 : 1;
    const size_t n = values.size() / width;
    std::vector<uint32_t> entry;
    if (count != kNoEntry)
        for (uint32_t k = 0; k < std::max<uint32_t>(count, 1); ++k)
            for (size_t w = 0; w < width; ++w)
                entry.push_back(values[(k % n) * width + w]);
    // A later tag replaces the standard one (one without values leaves it out).
    ifd.tags.push_back({field->tag, stored, entry});
    const QByteArray file = TinyTiff().build({ifd});
    return count == 0 ? withEntryCount(file, field->tag, 0) : file;
}

// The page as it reads without a usable entry of the field.
QByteArray pageWithoutEntry(const CountedField& f)
{
    return f.without == kAsStandard || f.without == kNotRead ? countedPage(f.page, nullptr, 0)
                                                             : countedPage(f.page, &f, 1, 0, {f.without});
}

// What a count gives: the standard page; the page read with damage, the
// entry ignored; a refusal.
enum class CountVerdict { Intact, Ignored, Refused };

CountVerdict countVerdict(const CountedField& f, uint32_t count, bool retyped, bool pastEnd)
{
    const uint32_t standard = uint32_t(f.value.size() / (f.type == 5 ? 2 : 1));
    // Values past the file: libtiff reads the first values of the strip and
    // tile tables, and no value of a field of another count than its own;
    // the fields of one value or one a sample it must read to take the page
    // whole, and refuses the page when it cannot.
    if (pastEnd && (f.takes == Takes::OneOrPerSample || f.takes == Takes::AtMostPerSample))
        return CountVerdict::Refused;
    bool fits = false;
    switch (f.takes) {
    case Takes::One:
    case Takes::Exactly: fits = count == standard; break;
    case Takes::OneOrPerSample: fits = count == 1 || count >= samplesOf(f.page); break;
    case Takes::PerUnit: fits = count >= standard; break;
    case Takes::AtMostPerSample: fits = count >= 1 && count <= samplesOf(f.page); break;
    }
    if (fits && !retyped && count != kNoEntry)
        return CountVerdict::Intact;
    return f.refused || f.without == kNotRead ? CountVerdict::Refused : CountVerdict::Ignored;
}

struct CountCase {
    std::string what;
    QByteArray file;
    const CountedField* field;
    uint32_t count;       // kNoEntry: no entry
    bool retyped = false; // stored as RATIONAL
    bool pastEnd = false; // values past the file's end
};

std::vector<CountCase> countCases()
{
    static const char* const pages[] = {"grey",          "RGB",       "two-strip",         "tiled",
                                        "YCbCr",         "CMYK",      "grey and alpha",    "bilevel",
                                        "16-bit grey",   "palette",   "Modified Huffman",  "Group 3",
                                        "Group 4",       "LogL",      "LogLuv",            "RGBA"};
    std::vector<CountCase> cases;
    for (const CountedField& f : countedFields()) {
        const uint32_t standard = uint32_t(f.value.size() / (f.type == 5 ? 2 : 1));
        std::vector<uint32_t> counts{0, 1, 2, 4};
        if (standard > 1)
            counts = {0, standard - 1, standard, standard + 1};
        if ((f.page == CountPage::Rgb && f.tag != 262) || f.takes == Takes::AtMostPerSample)
            counts = {0, 1, 2, 3, 4};
        const std::string on = std::string(" on the ") + pages[int(f.page)] + " page";
        for (const uint32_t count : counts)
            cases.push_back({std::string(f.name) + " of count " + std::to_string(count) + on,
                             countedPage(f.page, &f, count), &f, count});
        // Counts whose values pass the file's end: 2^31, and one above the
        // standard's whose last values the file's end cuts.
        const QByteArray standardPage = countedPage(f.page, &f, standard);
        cases.push_back({std::string(f.name) + " of count 2^31" + on, withEntryCount(standardPage, f.tag, 1u << 31), &f,
                         1u << 31, false, true});
        const QByteArray cut = withValuesPastEnd(standardPage, f.tag);
        cases.push_back({std::string(f.name) + " of count " + std::to_string(entryCountOf(cut, f.tag)) +
                             " past the file's end" + on,
                         cut, &f, entryCountOf(cut, f.tag), false, true});
        // PhotometricInterpretation left out, and stored as RATIONAL.
        if (f.tag == 262) {
            cases.push_back({std::string(f.name) + " left out" + on, countedPage(f.page, &f, kNoEntry), &f, kNoEntry});
            cases.push_back({std::string(f.name) + " as RATIONAL" + on, countedPage(f.page, &f, 1, 5), &f, 1, true});
        }
    }
    return cases;
}

TEST(TiffFields, EveryFieldIsReadByItsCountAsLibtiffTakesIt)
{
    Pelor::Test::coreApplication();
    const std::vector<CountCase> cases = countCases();
    const bool withLibtiff = haveTool("tiff2rgba") && !python().isEmpty();
    QTemporaryDir dir;
    std::vector<QImage> references(cases.size());
    // libtiff's pictures of the cases, then of each page and of each field's
    // page without the entry, in one run.
    std::map<CountPage, QImage> intactReferences;
    std::map<const CountedField*, QImage> withoutReferences;
    if (withLibtiff) {
        QStringList paths;
        for (size_t i = 0; i < cases.size(); ++i)
            paths << writeFile(dir, QStringLiteral("count%1.tif").arg(i), cases[i].file);
        std::vector<CountPage> pages;
        for (const CountedField& f : countedFields()) {
            if (std::find(pages.begin(), pages.end(), f.page) == pages.end())
                pages.push_back(f.page);
            paths << writeFile(dir, QStringLiteral("without%1.tif").arg(paths.size()), pageWithoutEntry(f));
        }
        for (const CountPage page : pages)
            paths << writeFile(dir, QStringLiteral("intact%1.tif").arg(paths.size()), countedPage(page, nullptr, 0));
        const std::vector<QImage> decoded = libtiffDecodeEach(paths, dir);
        size_t at = 0;
        for (; at < cases.size(); ++at)
            references[at] = decoded[at];
        for (const CountedField& f : countedFields())
            withoutReferences[&f] = decoded[at++];
        for (const CountPage page : pages)
            intactReferences[page] = decoded[at++];
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const CountCase& c = cases[i];
        SCOPED_TRACE(c.what);
        const CountedField& f = *c.field;
        const Loaded intact = loadWithWarnings(countedPage(f.page, nullptr, 0));
        ASSERT_TRUE(intact.ok && intact.warnings.isEmpty()) << intact.error.toStdString();
        const Loaded without = loadWithWarnings(pageWithoutEntry(f));
        const Loaded read = loadWithWarnings(c.file);
        const QString entry = QStringLiteral("%1 (tag %2) ").arg(QLatin1String(f.name)).arg(f.tag);
        const CountVerdict verdict = countVerdict(f, c.count, c.retyped, c.pastEnd);
        switch (verdict) {
        case CountVerdict::Intact:
            ASSERT_TRUE(read.ok) << read.error.toStdString();
            EXPECT_EQ(read.warnings.toStdString(), "");
            EXPECT_EQ(rgbaOf(read.plane), rgbaOf(intact.plane));
            break;
        case CountVerdict::Ignored:
            ASSERT_TRUE(read.ok) << read.error.toStdString();
            ASSERT_TRUE(without.ok && without.warnings.isEmpty()) << without.error.toStdString();
            if (c.count == kNoEntry) {
                // No entry is no damage: libtiff says nothing of it either.
                EXPECT_EQ(read.warnings.toStdString(), "");
            } else {
                EXPECT_TRUE(read.warnings.startsWith(entry + (c.retyped       ? QStringLiteral("is of type RATIONAL")
                                                              : c.count == 0 ? QStringLiteral("holds no value")
                                                              : c.count == 1 ? QStringLiteral("holds 1 value where")
                                                                             : QStringLiteral("holds %1 values where")
                                                                                   .arg(QLocale(QLocale::English)
                                                                                            .toString(c.count)))))
                    << read.warnings.toStdString();
                EXPECT_TRUE(read.warnings.endsWith(QStringLiteral(": the entry is ignored")))
                    << read.warnings.toStdString();
            }
            EXPECT_EQ(rgbaOf(read.plane), rgbaOf(without.plane));
            break;
        case CountVerdict::Refused:
            EXPECT_FALSE(read.ok);
            // (A field it must read whole whose values pass the file: the
            // directory ends at its entry.)
            EXPECT_TRUE((read.error.startsWith(QStringLiteral("Damaged file! (")) ||
                         (c.pastEnd && read.error.startsWith(QStringLiteral("Bad TIFF tag! (")))) &&
                        (read.error.contains(QLatin1String(f.name)) || f.takes == Takes::PerUnit))
                << read.error.toStdString();
            break;
        }
        if (!withLibtiff)
            continue;
        const int levels = levelsApart(f.page);
        const QImage& reference = references[i];
        const QImage& intactReference = intactReferences[f.page];
        ASSERT_FALSE(intactReference.isNull());
        // Ours is libtiff's picture of the page, with the entry and without
        // (libtiff's RGB of CMYK is a conversion of its own).
        if (f.page != CountPage::Cmyk) {
            EXPECT_TRUE(within(intactReference, rgbaOf(intact.plane), levels));
        }
        if (verdict == CountVerdict::Ignored && !(f.page == CountPage::Cmyk && f.without == kAsStandard)) {
            EXPECT_TRUE(within(withoutReferences[&f], rgbaOf(without.plane), levels));
        }
        if (verdict == CountVerdict::Intact) {
            EXPECT_EQ(reference, intactReference);
        } else if (verdict == CountVerdict::Ignored) {
            // libtiff reads the page as without the entry: the standard
            // page, or PhotometricInterpretation's guess.
            EXPECT_EQ(reference, withoutReferences[&f]);
        } else if (f.without == kNotRead) {
            // libtiff refuses the page without the entry.
            EXPECT_TRUE(reference.isNull());
        } else {
            // libtiff refuses the directory, or reads other samples than the
            // page's (offsets past the list as 0, strips past the byte
            // counts as of 0 bytes, an extra sample as no alpha).
            EXPECT_TRUE(reference.isNull() || reference != intactReference);
        }
    }
    // The old-style JPEG stream's header of libtiff's picture: libtiff
    // ignores an entry of another count than 1, and then finds no stream to
    // decode the page from ("Corrupt SOS marker in JPEG data"); refused
    // naming the entry (an entry of 2 values was read by its first).
    const QByteArray chewey = readAll(faultsFile("ojpeg_chewey_subsamp21_multi_strip.tiff"));
    ASSERT_FALSE(chewey.isEmpty());
    for (const auto& [tag, name] : {std::pair{513, "JPEGInterchangeFormat"}, {514, "JPEGInterchangeFormatLength"}})
        for (const uint32_t count : {0u, 2u}) {
            SCOPED_TRACE(std::string(name) + " of count " + std::to_string(count));
            const QByteArray file = withEntryCount(chewey, uint16_t(tag), count);
            ASSERT_FALSE(file.isEmpty());
            const Loaded read = loadWithWarnings(file);
            EXPECT_FALSE(read.ok);
            EXPECT_TRUE(read.error.startsWith(QStringLiteral("Damaged file! (%1 (tag %2) holds ").arg(QLatin1String(name)).arg(tag)))
                << read.error.toStdString();
            if (withLibtiff) {
                EXPECT_TRUE(libtiffDecode(writeFile(dir, QStringLiteral("ojpeg.tif"), file), dir).isNull());
            }
        }
    // PhotometricInterpretation of JPEG pages without a usable entry (none,
    // a count of 0 or 2, stored as RATIONAL): old-style JPEG data are YCbCr,
    // as libtiff takes them ("Photometric tag is missing, assuming data is
    // YCbCr"), and so are such data said to be RGB, told as damage (libtiff:
    // "assuming data is YCbCr instead of RGB"); a JPEG page (compression 7)
    // is grey without it, which libtiff does not decode from a subsampled
    // stream ("Improper JPEG sampling factors 2,2 Apparently should be
    // 1,1"), and neither do we.
    const QString ignored = QStringLiteral("PhotometricInterpretation (tag 262) %1: the entry is ignored");
    for (const char* name :
         {"ojpeg_raw_strip_q75.tif", "ojpeg_chewey_subsamp21_multi_strip.tiff", "tiff_jpeg_ycbcr22_strips.tif"}) {
        const QByteArray file = readAll(faultsFile(name));
        ASSERT_FALSE(file.isEmpty());
        const bool oldStyle = entryValue(file, 259) == 6;
        const Loaded intact = loadWithWarnings(file);
        ASSERT_TRUE(intact.ok && intact.warnings.isEmpty()) << intact.error.toStdString();
        const QImage intactReference =
            withLibtiff ? libtiffDecode(writeFile(dir, QStringLiteral("jpeg.tif"), file), dir) : QImage();
        const struct {
            const char* what;
            QByteArray file;
            QString note;
        } variants[] = {
            {"left out", withEntryTag(file, 262, 263), QString()},
            {"of count 0", withEntryCount(file, 262, 0), ignored.arg(QStringLiteral("holds no value: its count is 0"))},
            {"of count 2", withEntryCount(file, 262, 2),
             ignored.arg(QStringLiteral("holds 2 values where the field holds one"))},
            {"as RATIONAL", withEntryType(file, 262, 5),
             ignored.arg(QStringLiteral("is of type RATIONAL: its values are whole numbers of type SHORT or LONG"))},
            {"of RGB", oldStyle ? withEntryValue(file, 262, 2) : QByteArray(),
             QStringLiteral("PhotometricInterpretation 2 (RGB) on old-style JPEG data (compression 6): they are read "
                            "as YCbCr (6), as libtiff reads them")},
        };
        for (const auto& v : variants) {
            if (v.file.isEmpty())
                continue;
            SCOPED_TRACE(std::string(name) + ": PhotometricInterpretation " + v.what);
            const Loaded read = loadWithWarnings(v.file);
            if (oldStyle) {
                ASSERT_TRUE(read.ok) << read.error.toStdString();
                EXPECT_EQ(read.warnings.toStdString(), v.note.toStdString());
                EXPECT_EQ(rgbaOf(read.plane), rgbaOf(intact.plane));
            } else {
                EXPECT_EQ(read.error.toStdString(),
                          "Damaged file! (strip 1 of 1: the JPEG frame samples its first component 2 x 2 where a page "
                          "without PhotometricInterpretation gives 1 x 1: libtiff decodes no such data (Improper "
                          "JPEG sampling factors))");
            }
            if (!withLibtiff)
                continue;
            const QImage reference = libtiffDecode(writeFile(dir, QStringLiteral("jpeg.tif"), v.file), dir);
            if (oldStyle) {
                ASSERT_FALSE(intactReference.isNull());
                EXPECT_EQ(reference, intactReference);
            } else {
                EXPECT_TRUE(reference.isNull());
            }
        }
    }
    if (!withLibtiff)
        GTEST_SKIP() << "python3 with tifffile and tiff2rgba (libtiff-tools) are needed to compare with libtiff";
}

// The faults' PhotometricInterpretation stored as BYTE (a grey page) and as
// SBYTE (a 4-bit palette page) read as their intact twins, as libtiff reads
// them; LogL data under PackBits and a transparency mask of 2-bit samples
// are refused, as libtiff refuses them; an RGBA page without it is drawn as
// libtiff draws it.
TEST(TiffFields, PhotometricOfOtherTypesAndPhotometricsOfNoSuchDataAreReadAsLibtiffReadsThem)
{
    Pelor::Test::coreApplication();
    for (const auto& [stored, intactName] :
         {std::pair{"tiff_photometric_as_byte_gray8.tif", "tiff_photometric_as_short_gray8_intact.tif"},
          std::pair{"tiff_photometric_as_sbyte_pal4.tif", "tiff_photometric_as_short_pal4_intact.tif"}}) {
        SCOPED_TRACE(stored);
        const Reads read = expectReads(readAll(faultsFile(stored)), QString());
        const Reads intact = expectReads(readAll(faultsFile(intactName)), QString());
        EXPECT_EQ(rgbaOf(read.read), rgbaOf(intact.read));
    }
    expectReads(readAll(faultsFile("tiff_pal8_photometric_logl_packbits.tif")),
                QStringLiteral("Damaged file! (PhotometricInterpretation 32844 (LogL) under compression 32773: LogL "
                               "data must have Compression=34676)"));
    QByteArray twoBit(4, '\x1B');
    const QByteArray mask = TinyTiff().build({TinyIfd{4, 4, twoBit, {{258, 3, {2}}, {262, 3, {4}}}, {}}});
    expectReads(mask, QStringLiteral("Damaged file! (PhotometricInterpretation 4 (a transparency mask) of 2-bit "
                                     "samples: a mask has 1-bit samples (or 8 or 16-bit ones))"));
    // An RGBA page without PhotometricInterpretation: grey of its first
    // sample, opaque (before, its second sample was drawn as its alpha).
    const Reads rgba = expectReads(readAll(faultsFile("tiff_rgba_photometric_removed.tif")), QString());
    const QImage drawn = rgbaOf(rgba.read);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ASSERT_EQ(qAlpha(drawn.pixel(x, y)), 255) << "pixel " << x << ", " << y;
    const bool withLibtiff = haveTool("tiff2rgba") && !python().isEmpty();
    if (!withLibtiff)
        GTEST_SKIP() << "python3 with tifffile and tiff2rgba (libtiff-tools) are needed to compare with libtiff";
    QTemporaryDir dir;
    const std::vector<QImage> references = libtiffDecodeEach(
        {faultsFile("tiff_photometric_as_byte_gray8.tif"), faultsFile("tiff_photometric_as_sbyte_pal4.tif"),
         faultsFile("tiff_pal8_photometric_logl_packbits.tif"), writeFile(dir, QStringLiteral("mask.tif"), mask),
         faultsFile("tiff_rgba_photometric_removed.tif")},
        dir);
    EXPECT_EQ(drawn, references[4]);
    for (int i = 0; i < 2; ++i) {
        PixelPlane plane;
        ASSERT_TRUE(loadBytes(readAll(faultsFile(i == 0 ? "tiff_photometric_as_byte_gray8.tif"
                                                        : "tiff_photometric_as_sbyte_pal4.tif")),
                              plane));
        EXPECT_EQ(rgbaOf(plane), references[size_t(i)]);
    }
    EXPECT_TRUE(references[2].isNull()) << "libtiff: LogL data must have Compression=34676";
    EXPECT_TRUE(references[3].isNull()) << "libtiff: can not handle image with PhotometricInterpretation=4";
}

// How near two pictures' colours are: the mean difference of their samples
// and the share of samples at most one level apart.
struct Closeness {
    double mean = 0;
    double withinOne = 0;
};

Closeness closeness(const QImage& ours, const QImage& theirs)
{
    int64_t sum = 0, within = 0, samples = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb p = ours.pixel(x, y), q = theirs.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(d);
                within += std::abs(d) <= 1 ? 1 : 0;
                ++samples;
            }
        }
    return {double(sum) / double(std::max<int64_t>(samples, 1)), double(within) / double(std::max<int64_t>(samples, 1))};
}

// JPEG-in-TIFF as libtiff draws it: pages of compression 7 (libtiff's own
// tiffcp -c jpeg, YCbCr 2 x 2 in tiles and strips) have libjpeg decode them,
// whose default upsampling interpolates the chroma; old-style pages libtiff
// reads as raw YCbCr and repeats the chroma over its pixels. Each page is
// within a level of tiff2rgba's picture on average, 99 % of its samples
// within one (libjpeg's integer inverse DCT beside our floating-point one
// gives the rest; ReferenceBlackWhite's integer tables in libtiff up to
// three levels). Before, the chroma of compression 7 was repeated too: 7.7
// levels off on average, up to 83 at the colour edges.
TEST(TiffJpegChroma, JpegPagesAreDrawnAsLibtiffDrawsThem)
{
    Pelor::Test::coreApplication();
    if (!haveTool("tiff2rgba") || python().isEmpty())
        GTEST_SKIP() << "python3 with tifffile and tiff2rgba (libtiff-tools) are needed to compare with libtiff";
    const struct {
        const char* name;
        double within; // the share of samples at most one level off
    } pages[] = {{"tiff_jpeg_ycbcr22_tiles_detail.tif", 0.99}, {"tiff_jpeg_ycbcr22_strips.tif", 0.99},
                 {"ojpeg_chewey_subsamp21_multi_strip.tiff", 0.99}, {"ojpeg_raw_strip_q75.tif", 0.99},
                 {"tiff_ojpeg_whole_stream_in_jif.tif", 0.99}, {"tiff_ojpeg_refbw_16_235.tif", 0.85}};
    QStringList paths;
    for (const auto& p : pages)
        paths << faultsFile(p.name);
    QTemporaryDir dir;
    const std::vector<QImage> references = libtiffDecodeEach(paths, dir);
    for (size_t i = 0; i < std::size(pages); ++i) {
        SCOPED_TRACE(pages[i].name);
        PixelPlane plane;
        QString error;
        ASSERT_TRUE(loadFile(paths[int(i)], plane, &error)) << error.toStdString();
        const QImage ours = rgbaOf(plane);
        const QImage& theirs = references[i];
        ASSERT_EQ(ours.size(), theirs.size());
        const Closeness c = closeness(ours, theirs);
        EXPECT_LE(c.mean, 1.0);
        EXPECT_GE(c.withinOne, pages[i].within);
    }
}

// JPEG-in-TIFF (compression 7) is decoded where its stream samples as the
// page says, as libtiff decodes it: the first component of a YCbCr page by
// its YCbCrSubSampling, of any other page 1 x 1 (libtiff: "Improper JPEG
// sampling factors 2,2 Apparently should be 1,1"); a YCbCr page without the
// tag as its stream says (libtiff takes the factors from the stream). Every
// subsampling libtiff reads, 1 x 2 (vertical only) among them, against
// streams of cjpeg sampled every such way: where the two agree the page
// reads as tiff2rgba draws it (within a level on average, 99 % of its
// samples within one), where they disagree it is refused naming both, and
// libtiff makes no picture. Before, a disagreeing tag was passed over (the
// page decoded by its stream) and 1 x 2 was refused. A grey page of three
// components, and one without PhotometricInterpretation (grey, as libtiff
// guesses it), reads as the stream's first component as stored, the luma,
// as libtiff's JPEG codec gives it (before, the red of the stream's
// colours, up to 150 levels off).
TEST(TiffJpegChroma, StreamsSampledOtherwiseThanTheirPageAreRefusedAsLibtiffRefusesThem)
{
    Pelor::Test::coreApplication();
    if (!haveTool("tiff2rgba") || !haveTool("cjpeg") || python().isEmpty())
        GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs), python3 with tifffile and tiff2rgba (libtiff-tools) are needed";
    QTemporaryDir dir;
    // A picture of 45 x 29 pixels, colours changing along both axes.
    const int w = 45, h = 29;
    QByteArray ppm = QByteArray("P6\n") + QByteArray::number(w) + " " + QByteArray::number(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ppm += QByteArray(1, char(x * 5)) + QByteArray(1, char(y * 8)) + QByteArray(1, char((x * y) & 0xFF));
    const QString picture = writeFile(dir, QStringLiteral("in.ppm"), ppm);
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    // (No interleaved stream samples 4 x 4: its MCU would pass JPEG's 10
    // blocks.)
    const std::vector<std::array<uint32_t, 2>> factors{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {4, 1}, {4, 2}, {4, 4}};
    struct Case {
        std::string what;
        QByteArray file;
        QString refusal; // empty: read as libtiff reads it
    };
    std::vector<Case> cases;
    for (const auto& stream : factors) {
        if (stream == std::array<uint32_t, 2>{4, 4})
            continue;
        QByteArray jpeg;
        ASSERT_TRUE(runTool(QStringLiteral("cjpeg"),
                            {QStringLiteral("-sample"), QStringLiteral("%1x%2").arg(stream[0]).arg(stream[1]), picture},
                            &jpeg));
        const std::string sampled = std::to_string(stream[0]) + " x " + std::to_string(stream[1]);
        // (A photometric of kNone: the page has none.)
        const auto page = [&](uint32_t photometric, std::vector<TinyTag> tags) {
            tags.insert(tags.end(), {{259, 3, {7}},
                                     {262, 3, photometric == kNone ? std::vector<uint32_t>{} : std::vector{photometric}},
                                     {277, 3, {3}},
                                     {258, 3, {8, 8, 8}}});
            return TinyTiff().build({TinyIfd{uint32_t(w), uint32_t(h), jpeg, tags, {}}});
        };
        const auto refusal = [&](const QString& page, uint32_t th, uint32_t tv) {
            return QStringLiteral("Damaged file! (strip 1 of 1: the JPEG frame samples its first component %1 x %2 "
                                  "where %3 gives %4 x %5: libtiff decodes no such data (Improper JPEG sampling "
                                  "factors))")
                .arg(stream[0])
                .arg(stream[1])
                .arg(page)
                .arg(th)
                .arg(tv);
        };
        cases.push_back({"a stream sampled " + sampled + ", no YCbCrSubSampling", page(6, {}), QString()});
        for (const auto& tag : factors)
            cases.push_back({"a stream sampled " + sampled + ", YCbCrSubSampling " + std::to_string(tag[0]) + ", " +
                                 std::to_string(tag[1]),
                             page(6, {{530, 3, {tag[0], tag[1]}}}),
                             tag == stream ? QString() : refusal(QStringLiteral("YCbCrSubSampling"), tag[0], tag[1])});
        if (stream != std::array<uint32_t, 2>{1, 1})
            cases.push_back({"a stream sampled " + sampled + " on an RGB page", page(2, {}),
                             refusal(QStringLiteral("a page of PhotometricInterpretation 2"), 1, 1)});
        // A grey page, and one without PhotometricInterpretation (grey, as
        // libtiff guesses it), is its first component as stored: the luma.
        const bool whole = stream == std::array<uint32_t, 2>{1, 1};
        cases.push_back({"a stream sampled " + sampled + " on a grey page", page(1, {}),
                         whole ? QString() : refusal(QStringLiteral("a page of PhotometricInterpretation 1"), 1, 1)});
        cases.push_back({"a stream sampled " + sampled + " on a page without PhotometricInterpretation",
                         page(kNone, {}),
                         whole ? QString() : refusal(QStringLiteral("a page without PhotometricInterpretation"), 1, 1)});
    }
    cases.push_back({"tiff_jpeg_stream22_tag11.tif", readAll(faultsFile("tiff_jpeg_stream22_tag11.tif")),
                     QStringLiteral("Damaged file! (strip 1 of 1: the JPEG frame samples its first component 2 x 2 "
                                    "where YCbCrSubSampling gives 1 x 1: libtiff decodes no such data (Improper JPEG "
                                    "sampling factors))")});
    cases.push_back(
        {"tiff_jpeg_ycbcr12_libtiff_reads.tif", readAll(faultsFile("tiff_jpeg_ycbcr12_libtiff_reads.tif")), QString()});
    QStringList paths;
    for (size_t i = 0; i < cases.size(); ++i)
        paths << writeFile(dir, QStringLiteral("sampled%1.tif").arg(i), cases[i].file);
    const std::vector<QImage> references = libtiffDecodeEach(paths, dir);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.isEmpty());
        const Loaded read = loadWithWarnings(c.file);
        EXPECT_EQ((read.ok ? QString() : read.error).toStdString(), c.refusal.toStdString());
        EXPECT_EQ(read.warnings.toStdString(), "");
        EXPECT_EQ(references[i].isNull(), !c.refusal.isEmpty());
        if (!read.ok || references[i].isNull())
            continue;
        const QImage ours = rgbaOf(read.plane);
        ASSERT_EQ(ours.size(), references[i].size());
        const Closeness close = closeness(ours, references[i]);
        EXPECT_LE(close.mean, 1.0);
        EXPECT_GE(close.withinOne, 0.99);
    }
}

// Associated alpha (ExtraSamples 1) is divided out of the colours, as
// libtiff's RGBA decode and Pillow take it, whether declared or not (the
// declared file read 128, 0, 0 at half alpha, its undeclared twin 255, 0,
// 0). libtiff gives the colours premultiplied: ours times alpha are its
// within a level of rounding.
TEST(TiffAlpha, AssociatedAlphaIsDividedOutDeclaredOrNot)
{
    Pelor::Test::coreApplication();
    const bool withLibtiff = haveTool("tiff2rgba") && !python().isEmpty();
    QTemporaryDir dir;
    for (const char* name : {"tiff_assoc_alpha_declared.tif", "tiff_assoc_alpha_undeclared.tif",
                             "tiff_rgba8_extrasamples_1_associated.tif", "tiff_rgba8_undeclared_4th_sample.tif"}) {
        SCOPED_TRACE(name);
        PixelPlane plane;
        QString error;
        ASSERT_TRUE(loadFile(faultsFile(name), plane, &error)) << error.toStdString();
        const QImage ours = rgbaOf(plane);
        if (QByteArray(name).startsWith("tiff_assoc")) {
            EXPECT_EQ(ours.pixel(0, 0), qRgba(255, 0, 0, 128));
        }
        if (!withLibtiff)
            continue;
        bool premultiplied = false;
        const QImage reference = libtiffDecode(faultsFile(name), dir, &premultiplied);
        ASSERT_EQ(reference.size(), ours.size());
        int worst = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const QRgb p = ours.pixel(x, y), q = reference.pixel(x, y);
                const int a = qAlpha(p);
                ASSERT_EQ(a, qAlpha(q)) << x << ", " << y;
                for (const auto& [mine, theirs] : {std::pair{qRed(p), qRed(q)}, {qGreen(p), qGreen(q)}, {qBlue(p), qBlue(q)}})
                    worst = std::max(worst, std::abs((mine * a + 127) / 255 - theirs));
            }
        EXPECT_LE(worst, 1);
    }
    if (!withLibtiff)
        GTEST_SKIP() << "python3 with tifffile and tiff2rgba (libtiff-tools) are needed to compare with libtiff";
}

// JPEG data in a TIFF strip that do not decode as they were coded make the
// load a read with damage naming the strip: data left over past the strip's
// last row (libtiff's old-style picture with random bytes in its entropy
// data: a damaged code read as another of a different length), a marker
// inside the data. Before, such a strip decoded to garbage with exit 0.
// libtiff reads them all without a word; the intact files are read whole.
TEST(TiffJpegDamage, EntropyDataThatDoNotDecodeAsCodedAreAReadWithDamage)
{
    Pelor::Test::coreApplication();
    const QByteArray q75 = readAll(faultsFile("ojpeg_raw_strip_q75.tif"));
    ASSERT_FALSE(q75.isEmpty());
    // A marker (SOF8) in the middle of the one strip's entropy-coded data.
    QByteArray marked = q75;
    const uint32_t strip = entryValue(q75, 273);
    const uint32_t count = entryValue(q75, 279);
    marked[int(strip + count / 2)] = char(0xFF);
    marked[int(strip + count / 2 + 1)] = char(0xC8);
    const struct {
        const char* what;
        QByteArray file;
        QString damage; // empty: read whole
    } cases[] = {
        {"ojpeg_raw_strip_q75.tif", q75, QString()},
        {"tiff_ojpeg_refbw_16_235.tif", readAll(faultsFile("tiff_ojpeg_refbw_16_235.tif")), QString()},
        {"ojpeg_single_stripflip2.tif", readAll(faultsFile("ojpeg_single_stripflip2.tif")),
         QStringLiteral("JPEG data: the entropy-coded data of strip 1 go on 25 bytes past its last row: they do not "
                        "decode as they were coded; its rows may show wrong pixels")},
        {"a marker inside the data", marked,
         QStringLiteral("JPEG data: the entropy-coded data of strip 1 hold damaged codes from its row %1 (a code its "
                        "tables do not give, a run past a block's end or a marker inside the data); its rows may "
                        "show wrong pixels")},
    };
    const bool withLibtiff = haveTool("tiff2rgba") && !python().isEmpty();
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.isEmpty());
        QByteArray bytes = c.file;
        QBuffer buffer(&bytes);
        FileFormatTiff format;
        PixelPlane plane;
        ASSERT_TRUE(Pelor::Test::loadsPlane(format, &buffer, plane));
        if (c.damage.contains(QLatin1String("%1"))) {
            ASSERT_EQ(format.m_warnings.size(), 1);
            EXPECT_TRUE(format.m_warnings[0].startsWith(c.damage.left(c.damage.indexOf(QLatin1String("%1")))))
                << format.m_warnings[0].toStdString();
        } else {
            EXPECT_EQ(format.m_warnings.join(QLatin1Char('\n')).toStdString(), c.damage.toStdString());
        }
        if (withLibtiff) {
            EXPECT_FALSE(libtiffDecode(writeFile(dir, QStringLiteral("ojpeg.tif"), c.file), dir).isNull());
        }
    }
}

} // namespace

} // namespace TiffFaultsTestFile
