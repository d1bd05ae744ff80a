// PSD and PSB files written by ImageMagick (flat and layered; gray, RGB,
// CMYK, indexed; 8 and 16 bits; PSD and PSB) load with the merged image
// ImageMagick decodes and the layer channels psd-tools decodes; hand-made
// files show the merged-alpha rule, 1-bit (in every coding), indexed transparency, CMYK
// inversion and float clamping, reduced and preview reads, thumbnails,
// metadata hints, progress and cancellation; every channel coding at every
// depth and odd widths, coded by psd-tools, reads as psd-tools decodes it.

#include "tests/fileformat/psd/PsdTestSupport.h"

#include "datastorage/core/ProgressData.h"
#include "document/core/MetaData.h"
#include "fileformat/jpeg/JpegFileStruct.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <map>
#include <string>

namespace PsdReadTestFile {

namespace {

using Pelor::ISize;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::MetaData;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Psd;

// The raw planes psd-tools decodes from the merged image, channel after
// channel, 16-bit values big-endian.
QByteArray psdToolsMerged(const QString& path)
{
    // Python writes the joined planes to its standard output as raw bytes, which arrive here in
    // `out`. The planes stay in file order, so for an RGB file with alpha they are red, green,
    // blue and alpha, which `planarBytes` matches for the set 0x201C.
    QByteArray out;
    runPsdPython(QStringLiteral("from psd_tools.psd import PSD\n"
                                "p = PSD.read(open(sys.argv[1], 'rb'))\n"
                                "sys.stdout.buffer.write(b''.join(p.image_data.get_data(p.header)))\n"),
                 {path}, &out);
    return out;
}

// The plane's channels of the set, each as a whole plane after the other
// (the layout of a PSD merged image), 16-bit values big-endian.
QByteArray planarBytes(const PixelPlane& plane, uint32_t set)
{
    // Bit n of a set stands for the channel of id n. The set 0x201C has bits 2, 3, 4 and 13, so
    // the output is red, green, blue and then the alpha.
    QByteArray out;
    // `planeBytes` interleaves the samples of a set of several channels pixel by pixel, so the
    // channels are asked for one at a time to get whole planes. The ids go up, which puts the
    // alpha (13) after the colours (1 to 8).
    for (int id = 1; id <= 17; ++id)
        if ((set >> id) & 1)
            out += planeBytes(plane, 1u << id);
    return out;
}

// One row of the table below: how ImageMagick makes a file and what a load of it has to show.
struct MagickCase {
    const char* name;
    // ImageMagick's arguments before the output file.
    const char* make;
    // The layout ImageMagick decodes for the comparison and its depth; the
    // plane's channels compared; the model GetImageInfo answers.
    const char* layout;
    // Used twice: as the depth at which ImageMagick's reference samples are written and as the
    // `bitsPerSample` that `GetImageInfo` must report.
    int depth;
    // A set of the colour channels without the alpha: 0x2 is gray (id 1), 0x1C is red, green and
    // blue (ids 2 to 4), 0x1E0 is the four CMYK inks (ids 5 to 8). The test adds 0x2000 for the
    // alpha itself.
    uint32_t channels;
    // In this table 1 goes with gray, 2 with RGB and 3 with CMYK.
    int colorModel;
    // ImageMagick chooses between PSD and PSB by this suffix of the output file.
    const char* extension;
};

// The names become parts of test names, so they have to be unique and made of letters, digits and
// underscores. The argument strings are split at single spaces: no argument may contain a space,
// and two spaces in a row would give an empty argument. Most sizes are odd, so that rows do not
// end on a convenient boundary.
const MagickCase kMagickCases[] = {
    {"rgb8", "-size 37x23 gradient:red-blue -depth 8", "rgb", 8, 0x1C, 2, "psd"},
    {"rgb16", "-size 37x23 gradient:red-blue -depth 16", "rgb", 16, 0x1C, 2, "psd"},
    {"gray8", "-size 37x23 gradient:white-black -colorspace gray -depth 8", "gray", 8, 0x2, 1, "psd"},
    {"gray16", "-size 37x23 gradient:white-black -colorspace gray -depth 16", "gray", 16, 0x2, 1, "psd"},
    {"cmyk8", "-size 37x23 gradient:red-blue -colorspace cmyk -depth 8", "cmyk", 8, 0x1E0, 3, "psd"},
    {"cmyk16", "-size 37x23 gradient:yellow-cyan -colorspace cmyk -depth 16", "cmyk", 16, 0x1E0, 3, "psd"},
    {"noise8", "-size 70x41 plasma:fractal -depth 8", "rgb", 8, 0x1C, 2, "psd"},
    {"psb8", "-size 130x77 plasma:fractal -depth 8", "rgb", 8, 0x1C, 2, "psb"},
    {"psb16", "-size 33x20 gradient:green-blue -depth 16", "rgb", 16, 0x1C, 2, "psb"},
};

// The fixture has no state of its own; each case works in its own temporary directory and so can
// run alone or in any order.
class PsdMagickFiles : public ::testing::TestWithParam<MagickCase> {};

// The same file is checked three ways: its pixels against ImageMagick's decode, its metadata
// against the hints a load leaves, and its header through `GetImageInfo` of both format classes.
TEST_P(PsdMagickFiles, MergedImageEqualsImageMagicksDecode)
{
    if (!haveMagick())
        GTEST_SKIP() << "ImageMagick is needed";
    const MagickCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("%1.%2").arg(QLatin1String(c.name), QLatin1String(c.extension)));
    // For rgb8 this gives five arguments: -size, 37x23, gradient:red-blue, -depth and 8. The
    // output path is added behind them, where `convert` expects it, and is not split.
    QStringList args = QString::fromLatin1(c.make).split(QLatin1Char(' '));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), args << path));
    // The load fills this object; the hint and size checks below read it, so it must be passed to
    // `loadFile` and not made afterwards.
    MetaData::ptr metadata(new MetaData);
    const Loaded loaded = loadFile(path, metadata);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    // 0x3FFFE covers the ids 1 to 17. Besides the colours the plane has an alpha channel even
    // though these files are opaque, so an RGB case gives 0x1C | 0x2000 = 0x201C.
    EXPECT_EQ(loaded.plane.presentChannels(0x3FFFE).bits(), c.channels | 0x2000);
    // ImageMagick reads a PSD as a list of images with the merged one first, so the suffix [0]
    // keeps layers out of the reference.
    EXPECT_EQ(planeBytes(loaded.plane, c.channels), magickSamples(path + QStringLiteral("[0]"), c.layout, c.depth));
    const QByteArray alpha = planeBytes(loaded.plane, 0x2000);
    // An opaque alpha is the maximum at either depth: the bytes are 0xFF at 8 bits, and at 16 bits
    // each sample is 0xFFFF, so one byte pattern serves both.
    EXPECT_EQ(alpha, QByteArray(alpha.size(), char(0xFF)));
    // PSB files are hinted as PSD too.
    EXPECT_EQ(metadata->GetSection("/TMP/FileHints")->GetValue("FileFormat").toString(), QStringLiteral("PSD"));
    EXPECT_TRUE(metadata->GetSection("/TMP/FileHints")->GetValue("MissingProfile").toBool());
    // The default profile of the model (the built-in CMYK one is a
    // resource test programs do not carry).
    if (c.colorModel != 3) {
        EXPECT_TRUE(loaded.profile) << "the model's default profile";
    }
    EXPECT_EQ(metadata->GetSection("/STD")->GetValue("Width").toUInt(), uint32_t(loaded.plane.width()));

    FileFormatPSD psd;
    FileFormatPSB psb;
    // The loop needs one pointer type for both objects, hence the cast.
    for (FileFormatPSD* format : {&psd, static_cast<FileFormatPSD*>(&psb)}) {
        // A new file object for each class, so that the second one does not start at the position
        // where the first one stopped reading.
        QFile file(path);
        ImageInfo info;
        EXPECT_TRUE(format->GetImageInfo(&file, info)) << "either class reads either kind";
        EXPECT_EQ(info.colorModel, c.colorModel);
        EXPECT_EQ(info.bitsPerSample, c.depth);
        EXPECT_EQ(info.width, loaded.plane.width());
    }
}

// The last argument names each case by its `name` in place of its index, so a failure reads as
// rgb16 or psb8.
INSTANTIATE_TEST_SUITE_P(Variants, PsdMagickFiles, ::testing::ValuesIn(kMagickCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the transparency's effect on the merged image is compared here: the alpha plane byte for
// byte, the colours through the unmatting formula applied to the stored samples.
TEST(PsdRead, TheMergedTransparencyOfAnImageMagickFileIsReadByTheNegativeLayerCount)
{
    if (!haveMagick() || !havePsdTools())
        GTEST_SKIP() << "ImageMagick and psd-tools are needed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rgba.psd"));
    // The expression i/w sets the alpha to column / 31: column 0 is fully transparent and the last
    // column is at 30/31. So the file has both zero alpha and many partial values, and the two
    // branches of the formula below are both reached.
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {QStringLiteral("-size"), QStringLiteral("31x17"), QStringLiteral("plasma:fractal"),
                         QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("-channel"),
                         QStringLiteral("A"), QStringLiteral("-fx"), QStringLiteral("i/w"), QStringLiteral("-depth"),
                         QStringLiteral("8"), path}));
    const Loaded loaded = loadFile(path);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    // The fourth channel is the alpha; the colours are unmatted from white,
    // as psd-tools and ImageMagick read a merged image with transparency
    // (ImageMagick writes its own colours unmatted, so they come back
    // changed where the alpha is partial: the format's convention holds).
    const QByteArray stored = psdToolsMerged(path);
    const QByteArray ours = planarBytes(loaded.plane, 0x201C);
    // The loop below indexes both arrays with the same numbers, so a difference in size has to end
    // the test here.
    ASSERT_EQ(ours.size(), stored.size());
    // The number of samples in one plane, 527. The alpha plane follows three colour planes and so
    // begins at 3 * 527 = 1581.
    const int n = 31 * 17;
    EXPECT_EQ(ours.mid(3 * n), stored.mid(3 * n));
    for (int i = 0; i < 3 * n; ++i) {
        // `i` runs through the three colour planes one after the other; i % n is the pixel's place
        // within its plane and finds its alpha.
        const double a = uint8_t(stored[3 * n + i % n]) / 255.0;
        const double c = uint8_t(stored[i]);
        // A stored colour is c = a * x + 255 * (1 - a), solved here for x. With alpha 128 (a =
        // 0.502) and c = 200 it gives (200 - 127) / 0.502 = 145.4, so the reader should answer
        // 145. A colour darker than the formula allows would turn negative and is clamped. With
        // alpha 0 there is nothing to divide by, and the stored value stays.
        const double expected = a == 0 ? c : std::clamp((c - 255.0 * (1 - a)) / a, 0.0, 255.0);
        // Half a step is what rounding to the nearest whole value may lose; the tiny addition
        // covers the error of the floating-point formula when a value falls on the half.
        EXPECT_NEAR(uint8_t(ours[i]), expected, 0.5 + 1e-9) << "sample " << i;
    }
}

// ImageMagick cannot read its own indexed files back: psd-tools' index
// channel expanded through the stored palette is the reference.
TEST(PsdRead, AnImageMagickIndexedFileExpandsThroughItsPalette)
{
    if (!haveMagick() || !havePsdTools())
        GTEST_SKIP() << "ImageMagick and psd-tools are needed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("indexed.psd"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {QStringLiteral("-size"), QStringLiteral("37x23"), QStringLiteral("plasma:fractal"),
                         QStringLiteral("-colors"), QStringLiteral("16"), QStringLiteral("-type"),
                         QStringLiteral("palette"), path}));
    QByteArray reference;
    // The palette is stored as 256 reds, 256 greens and 256 blues. Indexing its three rows gives
    // three planes, and the transpose turns them into red, green, blue for one pixel after
    // another, the order in which `planeBytes` answers a set of channels.
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools.psd import PSD\n"
                                            "p = PSD.read(open(sys.argv[1], 'rb'))\n"
                                            "i = np.frombuffer(p.image_data.get_data(p.header)[0], np.uint8)\n"
                                            "pal = np.frombuffer(p.color_mode_data.value, np.uint8).reshape(3, 256)\n"
                                            "sys.stdout.buffer.write(pal[:, i].T.tobytes())\n"),
                             {path}, &reference));
    const Loaded loaded = loadFile(path);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_EQ(planeBytes(loaded.plane, 0x1C), reference);
}

// Records of an ImageMagick image list: names, rectangles, channel ids and
// every channel's samples against psd-tools' own decode.
TEST(PsdRead, LayerRecordsOfAnImageMagickListMatchPsdTools)
{
    // The layers go through two comparisons: ImageMagick's file as written shows how reversed
    // blend keys are read, then a patched copy is read by both this reader and psd-tools.
    if (!haveMagick() || !havePsdTools())
        GTEST_SKIP() << "ImageMagick and psd-tools are needed";
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("made.psd"));
    // Three images: the first becomes the merged image and the other two become layer records. The
    // gradient brings an alpha that changes from row to row. The blue one lies at 30,25 and is 12
    // x 9, so it reaches to 42,34 and passes the edges of the 40 x 30 canvas; its record must keep
    // the full rectangle.
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {QStringLiteral("("), QStringLiteral("-size"), QStringLiteral("40x30"),
                         QStringLiteral("xc:red"), QStringLiteral(")"), QStringLiteral("("),
                         QStringLiteral("-size"), QStringLiteral("20x10"), QStringLiteral("gradient:white-black"),
                         QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("-channel"),
                         QStringLiteral("A"), QStringLiteral("-fx"), QStringLiteral("j/h"), QStringLiteral("-repage"),
                         QStringLiteral("+5+7"), QStringLiteral(")"), QStringLiteral("("), QStringLiteral("-size"),
                         QStringLiteral("12x9"), QStringLiteral("xc:blue"), QStringLiteral("-alpha"),
                         QStringLiteral("set"), QStringLiteral("-repage"),
                         QStringLiteral("+30+25"), QStringLiteral(")"), QStringLiteral("-depth"), QStringLiteral("8"),
                         made}));
    // ImageMagick writes its blend keys with their bytes reversed ("mron"
    // for "norm"), which psd-tools refuses: read as Normal without damage;
    // the patched file goes to psd-tools.
    QByteArray bytes = readAll(made);
    // Makes sure that the file really has the reversed keys; without them the checks that follow
    // would show nothing about reading them.
    ASSERT_TRUE(bytes.contains("8BIMmron"));
    MemoryFile reversed(bytes);
    readHeaderToLayers(*reversed.file);
    ASSERT_EQ(reversed.file->layerRecords.size(), 2u);
    // 2 is the value for Normal; the Multiply file below gives 11. An unknown key must not be the
    // reason the value is right, so the damage list is checked as well.
    EXPECT_EQ(reversed.file->layerRecords[1].blendMode, 2);
    EXPECT_TRUE(reversed.file->m_damage.isEmpty()) << reversed.file->m_damage.join(' ').toStdString();
    // Its Multiply is " lum".
    const QString multiplied = dir.filePath(QStringLiteral("multiplied.psd"));
    // The first image again serves as the merged image, so the 4 x 4 blue one is the file's single
    // layer record.
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"), QStringLiteral("("),
                         QStringLiteral("-size"), QStringLiteral("4x4"), QStringLiteral("xc:blue"),
                         QStringLiteral("-compose"), QStringLiteral("Multiply"), QStringLiteral(")"),
                         QStringLiteral("-depth"), QStringLiteral("8"), multiplied}));
    const QByteArray multipliedBytes = readAll(multiplied);
    ASSERT_TRUE(multipliedBytes.contains("8BIM lum"));
    MemoryFile multiply(multipliedBytes);
    readHeaderToLayers(*multiply.file);
    ASSERT_EQ(multiply.file->layerRecords.size(), 1u);
    EXPECT_EQ(multiply.file->layerRecords[0].blendMode, 11);
    // `replace` changes every occurrence, so both records are patched. The two keys are equally
    // long, so no length or offset stored in the file changes.
    bytes.replace("8BIMmron", "8BIMnorm");
    const QString path = dir.filePath(QStringLiteral("layers.psd"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing writes out what is still buffered; psd-tools opens the file by its path straight
    // after this.
    out.close();

    QByteArray reference;
    // The script prints a line with name, rectangle and channel count for each layer, then a line
    // with id and samples in hexadecimal for each of its channels. The loop below builds the same
    // text, so a change to one format needs the same change in the other.
    ASSERT_TRUE(runPsdPython(
        QStringLiteral("from psd_tools.psd import PSD\n"
                       "p = PSD.read(open(sys.argv[1], 'rb'))\n"
                       "li = p.layer_and_mask_information.layer_info\n"
                       "for r, cs in zip(li.layer_records, li.channel_image_data):\n"
                       "    print(r.name, r.left, r.top, r.right, r.bottom, len(cs))\n"
                       "    for ci, cd in zip(r.channel_info, cs):\n"
                       "        d = cd.get_data(r.right - r.left, r.bottom - r.top, 8)\n"
                       "        print(ci.id, d.hex())\n"),
        {path}, &reference));
    MemoryFile read(bytes);
    readHeaderToLayers(*read.file);
    QByteArray ours;
    for (const PsdLayerRecord& record : read.file->layerRecords) {
        ours += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                    .arg(record.name)
                    .arg(record.bounds.left)
                    .arg(record.bounds.top)
                    .arg(record.bounds.right)
                    .arg(record.bounds.bottom)
                    .arg(record.channels.size())
                    .toUtf8();
        for (const PsdChannelEntry& entry : record.channels) {
            // Here a channel without samples is a failure: the layers made above have an area, and
            // the line below dereferences the pointer.
            ASSERT_TRUE(entry.data);
            // One byte a sample, since the file was made at 8 bits. The row stride passed to
            // `getData` is the width itself, so no padding gets between the rows, as in psd-tools'
            // output.
            QByteArray samples(entry.data->width() * entry.data->height(), '\0');
            Pelor::DataStorage::getData(*entry.data, Pelor::IRect(entry.data->size()), samples.data(),
                                        unsigned(entry.data->width()));
            ours += QByteArray::number(entry.psdId) + ' ' + samples.toHex() + '\n';
        }
    }
    // Compared as text, so that a failure shows which layer or channel line differs.
    EXPECT_EQ(ours.toStdString(), reference.toStdString());
}

// A file of the header, empty colour mode data and resources (or the given
// ones), no layers, and the merged image coded raw.
Bytes flatFile(uint16_t channels, uint32_t h, uint32_t w, uint16_t depth, uint16_t mode, const QByteArray& samples,
               const QByteArray& colorModeData = {}, const QByteArray& resources = {})
{
    // The sections have a fixed order, and each of the first three begins with its own length.
    // With nothing in them the pixels begin at byte 26 + 4 + 4 + 4 + 2 = 40, a number the
    // truncation test below relies on.
    Bytes b = header(channels, h, w, depth, mode);
    b.u32(uint32_t(colorModeData.size())).raw(colorModeData);
    b.u32(uint32_t(resources.size())).raw(resources);
    // The empty layer section, with a length of four bytes. PSB needs eight bytes here, so this
    // helper makes PSD files alone.
    b.u32(0);
    // The coding word, 0 for raw, stands once before the samples of all channels, which follow
    // plane after plane.
    b.u16(0).raw(samples);
    return b;
}

QByteArray resource(uint16_t id, const QByteArray& data)
{
    // Builds one image resource block; blocks are simply joined with + to make the resource
    // section.
    Bytes b;
    // After the signature and the id comes an empty name, a zero length byte and its pad byte,
    // then the length of the data.
    b.text("8BIM").u16(id).u16(0).u32(uint32_t(data.size())).raw(data);
    // Blocks take an even number of bytes, but the stored length does not count the pad. The names
    // "Transparency" and "Alpha 1" make 13 + 8 = 21 bytes; without the pad the next block's
    // signature would be looked for one byte too late.
    if (data.size() & 1)
        b.u8(0);
    return b.data;
}

// A small case whose bits can be followed by hand; the next test goes through the codings and
// widths.
TEST(PsdRead, OneBitPixelsLoadAsGrayWithBlackForSetBits)
{
    // 10 pixels a row: bits 1010 0000 11 of two bytes.
    const QByteArray samples("\xA0\xC0\x00\x40", 4);
    // Depth 1 and mode 0 make a bitmap. Ten pixels need two bytes, so the second row begins at the
    // third byte and six bits at the end of each row belong to no pixel.
    const Loaded loaded = loadBytes(flatFile(1, 2, 10, 1, 0, samples).data);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_EQ(loaded.plane.colorType(), -1);
    const QByteArray gray = planeBytes(loaded.plane, 0x2);
    // The first row is 0xA0 0xC0, bits 1010 0000 and 11, so pixels 0, 2, 8 and 9 are black. The
    // second row is 0x00 0x40, bits 0000 0000 and 01, so its last pixel alone is black.
    const uint8_t expected[20] = {0, 255, 0, 255, 255, 255, 255, 255, 0, 0,
                                  255, 255, 255, 255, 255, 255, 255, 255, 255, 0};
    EXPECT_EQ(gray, QByteArray(reinterpret_cast<const char*>(expected), 20));
}

// A 1-bit merged image in each coding it takes (raw, run-length rows of
// (width + 7) / 8 bytes, their counts four bytes in PSB, and deflate), rows
// 1, 3, 7, 9 and 17 pixels wide whose spare last bits are set (they are no
// pixel's): every set bit loads black, every clear one white, row by row.
TEST(PsdRead, OneBitPixelsOfEveryCodingAndOddWidthLoadAsTheirBits)
{
    // Three codings, five widths and two versions make 30 files, each built here byte by byte
    // without an outside tool.
    for (const uint16_t code : {0, 1, 2})
        for (const uint32_t w : {1u, 3u, 7u, 9u, 17u})
            for (const uint16_t version : {1, 2}) {
                SCOPED_TRACE("coding " + std::to_string(code) + ", " + std::to_string(w) + " wide, " +
                             (version == 2 ? "PSB" : "PSD"));
                // Rounded up to whole bytes: widths 1, 3 and 7 take one byte, 9 takes two and 17
                // takes three.
                const uint32_t h = 3, rowBytes = (w + 7) / 8;
                QByteArray expected, rows;
                std::vector<QByteArray> packed;
                for (uint32_t y = 0; y < h; ++y) {
                    // The row starts with every bit set and the loop clears the white pixels. The
                    // spare bits behind the last pixel therefore stay set, and a reader that took
                    // them for pixels or miscounted the row would show extra black.
                    QByteArray row(int(rowBytes), char(0xFF));
                    for (uint32_t x = 0; x < w; ++x) {
                        // Row 1 is black throughout; the other rows mix the two values. In row 0
                        // the pixels 0 to 3 give 0, 5, 3 and 1, so they are set, clear, clear,
                        // set.
                        const bool set = y == 1 || (x * 5 + y * 3) % 7 < 3;
                        if (!set)
                            row[int(x / 8)] = char(uint8_t(row[int(x / 8)]) & ~(0x80u >> (x % 8)));
                        // The expected bytes are one a pixel and grow in the same order as the
                        // rows, so they can be compared with the gray plane directly.
                        expected.append(char(set ? 0 : 255));
                    }
                    rows += row;
                    // A literal run: the first byte is the number of bytes minus one, then the
                    // bytes follow. A row 17 pixels wide becomes 0x02 and its three bytes, four
                    // bytes in all, and 4 is the count written for that row.
                    packed.push_back(Bytes().u8(rowBytes - 1).raw(row).data);
                }
                Bytes data;
                if (code == 0) {
                    data.raw(rows);
                } else if (code == 1) {
                    // The counts of all rows stand together before the data of the first row,
                    // which is why two loops are needed.
                    for (const QByteArray& row : packed)
                        version == 2 ? data.u32(uint32_t(row.size())) : data.u16(uint32_t(row.size()));
                    for (const QByteArray& row : packed)
                        data.raw(row);
                } else {
                    // `compressBound` gives the largest size the result can have. `size` goes in
                    // as the room available and comes back as the bytes written, so the buffer is
                    // cut to it below; the rest of the buffer is no part of the stream.
                    QByteArray deflated(int(compressBound(uLong(rows.size()))), '\0');
                    uLongf size = uLongf(deflated.size());
                    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
                                       reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size())),
                              Z_OK);
                    data.raw(deflated.left(int(size)));
                }
                Bytes file = header(1, h, w, 1, 0, version);
                file.u32(0).u32(0);
                // The length of the empty layer section is eight bytes in PSB and four in PSD.
                // With the wrong width the coding word after it would be read from the wrong
                // place.
                version == 2 ? file.u64(0) : file.u32(0);
                file.u16(code).raw(data.data);
                const Loaded loaded = loadBytes(file.data);
                ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
                EXPECT_EQ(planeBytes(loaded.plane, 0x2).toHex().toStdString(), expected.toHex().toStdString());
            }
}

TEST(PsdRead, IndexedTransparencyIsZeroWhereTheIndexIsTheTransparentOneInPlaneAndPreview)
{
    // The three ramps differ from each other, so mixing up the palette's planes would show: index
    // 5 stands for the colour 5, 250, 2.
    QByteArray palette(768, '\0');
    for (int i = 0; i < 256; ++i) {
        palette[i] = char(i);
        palette[256 + i] = char(255 - i);
        palette[512 + i] = char(i / 2);
    }
    // The indexes 0 to 6 repeat across the rows, so the transparent one falls on a different
    // column in each row.
    QByteArray samples;
    for (int i = 0; i < 8 * 6; ++i)
        samples.append(char(i % 7));
    // The resource that names the transparent index, a big-endian 16-bit value, here 5.
    const QByteArray transparency = resource(1047, QByteArray("\x00\x05", 2));
    const QByteArray file = flatFile(1, 6, 8, 8, 2, samples, palette, transparency).data;
    QImage preview;
    const Loaded loaded = loadBytes(file, {}, &preview);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const QByteArray rgba = planeBytes(loaded.plane, 0x201C);
    // The colour of a transparent pixel is compared too: it must keep its palette entry, with the
    // alpha alone set to 0.
    for (int i = 0; i < 8 * 6; ++i) {
        const int index = i % 7;
        EXPECT_EQ(uint8_t(rgba[4 * i]), index);
        EXPECT_EQ(uint8_t(rgba[4 * i + 1]), 255 - index);
        EXPECT_EQ(uint8_t(rgba[4 * i + 2]), index / 2);
        EXPECT_EQ(uint8_t(rgba[4 * i + 3]), index == 5 ? 0 : 255);
    }
    ASSERT_FALSE(preview.isNull());
    // The first row's indexes equal its columns, so pixel 5 is transparent and its neighbour 4 is
    // opaque. The image is small enough for the preview to have the same coordinates as the plane.
    EXPECT_EQ(qAlpha(preview.pixel(5, 0)), 0);
    EXPECT_EQ(qAlpha(preview.pixel(4, 0)), 255);
}

TEST(PsdRead, CmykIsInvertedButItsAlphaIsNotAndFloatsAreClamped)
{
    // CMYK with alpha marked by identifier 0: every colour sample 0.
    Bytes cmyk;
    // Four ink planes of three pixels, all 0, then the alpha plane 0, 0x80, 0xFF.
    cmyk.zeros(4 * 3).u8(0).u8(0x80).u8(0xFF);
    // One 32-bit identifier for the one extra channel; the value 0 marks it as the transparency.
    const QByteArray ids = resource(1053, QByteArray("\0\0\0\0", 4));
    const Loaded inverted = loadBytes(flatFile(5, 1, 3, 8, 4, cmyk.data, {}, ids).data);
    ASSERT_TRUE(inverted.ok) << inverted.error.toStdString();
    // A stored 0 is full ink and loads as 255, while the alpha checked next has to come back
    // exactly as stored.
    EXPECT_EQ(planeBytes(inverted.plane, 0x1E0), QByteArray(12, char(0xFF)));
    EXPECT_EQ(planeBytes(inverted.plane, 0x2000), QByteArray("\x00\x80\xFF", 3));

    Bytes floats;
    for (float v : {1.5f, -0.25f, 0.5f}) {
        // The float's bits are copied into an integer so that `u32` can write them in the file's
        // byte order.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        floats.u32(bits);
    }
    const Loaded clamped = loadBytes(flatFile(1, 1, 3, 32, 1, floats.data).data);
    ASSERT_TRUE(clamped.ok) << clamped.error.toStdString();
    std::vector<float> gray(3);
    // The stride is 12 bytes, three floats of four bytes, and the format asks for the gray channel
    // (id 1) as floats, so clamping is seen in the values themselves and not after a conversion to
    // 8 bits.
    Pelor::DataStorage::getData(clamped.plane, clamped.plane.rect(), gray.data(), 12, PixelFormat({1}, -3));
    EXPECT_EQ(gray, (std::vector<float>{1.0f, 0.0f, 0.5f}));
}

TEST(PsdRead, AReducedReadTakesEveryStepthRowOfEveryChannel)
{
    // Three channels of 5 x 10: sample = channel * 100 + row * 10 + column.
    QByteArray samples;
    // The channel is the outer loop, as the file stores whole planes. Sums above 255 wrap: channel
    // 2, row 8, column 4 is 284 and stored as 28, and the expected value below wraps in the same
    // way.
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 5; ++x)
                samples.append(char(c * 100 + y * 10 + x));
    MemoryFile file(flatFile(3, 10, 5, 8, 3, samples).data);
    // The header and the sections before the pixels have to be read first, as `ReadMergedImage`
    // continues from there.
    readHeaderToLayers(*file.file);
    PixelPlane plane;
    file.file->ReadMergedImage(plane, 4);
    // The size is rounded up: 5 columns at step 4 give columns 0 and 4, and 10 rows give rows 0, 4
    // and 8.
    ASSERT_EQ(plane.size(), ISize(2, 3));
    const QByteArray rgb = planeBytes(plane, 0x1C);
    const int rows[3] = {0, 4, 8};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(uint8_t(rgb[(y * 2 + x) * 3 + c]), uint8_t(c * 100 + rows[y] * 10 + x * 4));
    // These answers fit a power of two that keeps the longer side at 512 or more: 5000 / 8 is 625,
    // while 5000 / 16 would be 312. The last one stops at 32 although 100000 / 32 is still 3125.
    EXPECT_EQ(PsdFileStruct::PreviewStep(600, 300, 512), 1);
    EXPECT_EQ(PsdFileStruct::PreviewStep(5000, 3000, 512), 8);
    EXPECT_EQ(PsdFileStruct::PreviewStep(100000, 10, 512), 32);
}

TEST(PsdRead, ThumbnailsComeFromTheEmbeddedJpegWhenLargeEnoughElseFromAReducedRead)
{
    // Makes a thumbnail resource of the given size: 28 bytes of fields, then the JPEG.
    const auto thumbnailResource = [](int w, int h) {
        PixelPlane source(0x201C, -1, ISize(w, h));
        // The alpha is set to its maximum and the colours are not written; the resulting black
        // tells the JPEG apart from the gray merged image in the pixel checks.
        source.channelForWrite(13)->fillRectMax(source.rect());
        ISize size;
        // The size limit is the source's own longer side, so the JPEG is not reduced. Its actual
        // size comes back in `size` and goes into the resource's fields.
        const QByteArray jpeg = MakeJpegThumbnail(source, std::max(w, h), 90, &size);
        Bytes data;
        // Format 1 means JPEG. The two zeros stand for the row size and the total size of the
        // unpacked pixels, and the JPEG's length follows.
        data.u32(1).u32(uint32_t(size.w)).u32(uint32_t(size.h)).u32(0).u32(0).u32(uint32_t(jpeg.size()));
        data.u16(24).u16(1).raw(jpeg);
        return resource(1036, data.data);
    };
    QByteArray samples(3 * 600 * 400, char(0x40));
    // The first thumbnail is offered as a size of its own, the second is not although its longer
    // side is greater, so the longer side alone does not decide.
    for (const auto& [w, h, listed] : {std::tuple{160, 120, true}, {200, 100, false}}) {
        QByteArray bytes = flatFile(3, 400, 600, 8, 3, samples, {}, thumbnailResource(w, h)).data;
        QBuffer buffer(&bytes);
        FileFormatPSD format;
        const QList<ISize> sizes = format.GetThumbnailSizes(&buffer);
        // Ends the test on a wrong count, since the second entry is read below.
        ASSERT_EQ(sizes.size(), listed ? 2 : 1) << w;
        EXPECT_EQ(sizes[0], ISize(600, 400));
        if (listed) {
            EXPECT_EQ(sizes[1], ISize(160, 120));
        }
    }
    QByteArray bytes = flatFile(3, 400, 600, 8, 3, samples, {}, thumbnailResource(160, 120)).data;
    QBuffer buffer(&bytes);
    FileFormatPSD format;
    QImage small;
    // A request for 128 is below the JPEG's 160, so the JPEG can serve it by being reduced.
    ASSERT_TRUE(format.LoadThumbnail(&buffer, small, 128, nullptr)) << format.m_error.toStdString();
    EXPECT_EQ(std::max(small.width(), small.height()), 128);
    // The JPEG is black, the merged image gray: the larger request reads
    // the merged image.
    EXPECT_LT(qRed(small.pixel(5, 5)), 8);
    QImage large;
    // The same buffer and format object are used again, so the second request must not depend on
    // where the first one left the reading position.
    ASSERT_TRUE(format.LoadThumbnail(&buffer, large, 256, nullptr));
    EXPECT_EQ(std::max(large.width(), large.height()), 256);
    // The merged image has a single value, which reducing leaves as it is, so the comparison can
    // be exact, unlike that of the JPEG above.
    EXPECT_EQ(qRed(large.pixel(5, 5)), 0x40);
    // LoadPlane's thumbnail comes from its preview: the JPEG is below 256.
    QImage preview;
    const Loaded loaded = loadBytes(bytes, {}, &preview);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(qRed(preview.pixel(5, 5)), 0x40);
}

TEST(PsdRead, CancellingStopsTheMergedImageAndTruncatedDataIsAReadError)
{
    // The pixels take 3 * 200 * 100 = 60,000 bytes, which with the 40 bytes before them make a
    // file of 60,040.
    QByteArray samples(3 * 200 * 100, char(0x11));
    const QByteArray bytes = flatFile(3, 100, 200, 8, 3, samples).data;
    Pelor::DataStorage::ProgressData progress(true);
    // A full load first shows that the file is good, so the refusals below come from the
    // cancelling or the cut.
    const Loaded whole = loadBytes(bytes, {}, nullptr, &progress);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(progress.done(), 100);
    // The flag is set before the load starts, so the reader has to look at it during its own work
    // and give up with this message.
    progress.setCanceled(true);
    const Loaded cancelled = loadBytes(bytes, {}, nullptr, &progress);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.error, QStringLiteral("Canceled by user"));

    // Cut inside the header, and inside the merged image's rows (3 channels
    // of 100 rows of 200 bytes after the 40 bytes before them): each refusal
    // says where.
    EXPECT_EQ(loadBytes(bytes.left(20)).error, QStringLiteral("Read error! (header: at byte 20 of the file's 20)"));
    // 60,040 - 7 = 60,033 bytes, the size the message gives. The cut falls in the last row of the
    // last channel, yet the whole image is refused and not returned in part.
    EXPECT_EQ(loadBytes(bytes.left(bytes.size() - 7)).error,
              QStringLiteral("Read error! (merged image: 100 rows of 200 bytes in 3 channels from byte 40 pass the end "
                             "of the file's 60,033)"));
}

// The names of the alpha channel names resources: Pascal strings one after
// the other (1006), or 32-bit counts of UTF-16 units ending in a zero unit
// (1045); display information (1077: a version, then 13 bytes a channel,
// the last the kind, 2 spot; 1007: 14 bytes a channel, the kind before a
// pad byte).
QByteArray pascalNames(const std::vector<QString>& names)
{
    // A length byte and the Latin-1 characters, with nothing between one name and the next. The
    // length must fit in one byte, so a name can have at most 255 characters.
    QByteArray out;
    for (const QString& name : names)
        out += char(name.toLatin1().size()) + name.toLatin1();
    return out;
}

QByteArray unicodeNames(const std::vector<QString>& names)
{
    // The count includes the closing zero unit: "Alpha 1" is written with 8. An empty name is a
    // count of 1 and a lone zero, which keeps its place in the list so that later names stay with
    // their channels.
    Bytes b;
    for (const QString& name : names) {
        b.u32(uint32_t(name.size() + 1));
        for (const QChar c : name)
            b.u16(c.unicode());
        b.u16(0);
    }
    return b.data;
}

QByteArray displayInfo(const std::vector<int>& kinds, bool newer)
{
    // Entry k describes extra channel k, so the order of `kinds` is the order of the extra
    // channels in the file.
    Bytes b;
    if (newer)
        b.u32(1);
    for (const int kind : kinds) {
        // The colour space, four colour components, the opacity 100 and the kind: 2 + 8 + 2 + 1 =
        // 13 bytes.
        b.u16(0).u16(0xFFFF).u16(0).u16(0).u16(0).u16(100).u8(uint32_t(kind));
        if (!newer)
            b.u8(0);
    }
    return b.data;
}

// A load leaves the merged image's extra channels past its transparency
// out (the document holds the colours and one alpha): it says so, naming
// each by its Unicode name where the file gives one (else its Pascal name)
// and its kind by the display information (the newer resource over the
// older), in the plane and the document load alike; a file of no such
// channel tells nothing. psd-tools reads the same channel count and names
// from each file.
TEST(PsdRead, ExtraChannelsPastTheTransparencyAreToldByNameAndKind)
{
    Pelor::Test::coreApplication();
    // Two identifiers in channel order: 0 makes the first extra channel the transparency, and 18
    // makes the second one an ordinary alpha channel.
    const QByteArray transparencyAnd18 = resource(1053, u32Bytes(0) + u32Bytes(18));
    // `colours` and `extra` add up to the header's channel count. The transparency counts in
    // `extra` and appears in `names`, but not in `told`: the first case has two extra channels and
    // tells of one.
    const struct Case {
        const char* name;
        uint16_t mode, colours, extra, depth;
        QByteArray resources;
        // psd-tools' names of the extra channels (Unicode over Pascal).
        std::vector<QString> names;
        // The beginning of the note the reader must leave; the ending common to the cases is added
        // in the loop below. Empty means that no note may be left.
        QString told;
    } cases[] = {
        {"RGB: transparency and an alpha channel", 3, 3, 2, 8,
         transparencyAnd18 + resource(1006, pascalNames({"Transparency", "Alpha 1"})) +
             resource(1045, unicodeNames({"Transparency", "Alpha 1"})),
         {"Transparency", "Alpha 1"},
         "1 extra channel of the file is not kept (the alpha channel \"Alpha 1\")"},
        {"RGB 16-bit: an alpha channel, no transparency", 3, 3, 1, 16,
         resource(1053, u32Bytes(18)) + resource(1006, pascalNames({"Alpha 1"})), {"Alpha 1"},
         "1 extra channel of the file is not kept (the alpha channel \"Alpha 1\")"},
        {"CMYK: three spot channels", 4, 4, 3, 8,
         resource(1006, pascalNames({"blue", "pink", "yellow"})) + resource(1077, displayInfo({2, 2, 2}, true)),
         {"blue", "pink", "yellow"},
         "3 extra channels of the file are not kept (the spot channel \"blue\", the spot channel \"pink\", the spot "
         "channel \"yellow\")"},
        {"grey: the Unicode names hold over the Pascal ones, which name the rest", 1, 1, 3, 8,
         resource(1006, pascalNames({"old", "Alpha 2", "Alpha 3"})) +
             resource(1045, unicodeNames({QStringLiteral("Z\u00fcge"), QString()})),
         {QStringLiteral("Z\u00fcge"), "Alpha 2", "Alpha 3"},
         QStringLiteral("3 extra channels of the file are not kept (the alpha channel \"Z\u00fcge\", the alpha "
                        "channel \"Alpha 2\", the alpha channel \"Alpha 3\")")},
        {"Lab 32-bit: the older display information, the newer one over it", 9, 3, 2, 32,
         resource(1007, displayInfo({2, 2}, false)) + resource(1077, displayInfo({0, 2}, true)), {},
         "2 extra channels of the file are not kept (an unnamed alpha channel, an unnamed spot channel)"},
        {"grey: the older display information alone", 1, 1, 1, 8, resource(1007, displayInfo({2}, false)), {},
         "1 extra channel of the file is not kept (an unnamed spot channel)"},
        {"RGB: twelve alpha channels, the first eight by name", 3, 3, 12, 8, {}, {},
         "12 extra channels of the file are not kept (an unnamed alpha channel, an unnamed alpha channel, an unnamed "
         "alpha channel, an unnamed alpha channel, an unnamed alpha channel, an unnamed alpha channel, an unnamed "
         "alpha channel, an unnamed alpha channel, 4 others)"},
        {"RGB: the transparency alone", 3, 3, 1, 8,
         resource(1053, u32Bytes(0)) + resource(1045, unicodeNames({"Transparency"})), {"Transparency"}, ""},
        {"RGB: the colours alone", 3, 3, 0, 8, {}, {}, ""},
    };
    // psd-tools needs files on disk and this reader takes them from memory, so the same bytes are
    // kept in both forms under the same index.
    QTemporaryDir dir;
    QStringList paths;
    std::vector<QByteArray> files;
    for (const Case& c : cases) {
        const int channels = c.colours + c.extra;
        // Two rows of three pixels for each channel, with one, two or four bytes a sample. The
        // values do not matter here, so they are zero.
        const QByteArray samples(2 * 3 * channels * (c.depth / 8), '\0');
        files.push_back(flatFile(uint16_t(channels), 2, 3, c.depth, c.mode, samples, {}, c.resources).data);
        paths << writeTemp(dir, QStringLiteral("extra%1.psd").arg(paths.size()).toLatin1().constData(),
                           files.back());
    }
    QByteArray outside;
    if (havePsdTools()) {
        // One run reads all the files and prints one line for each in the order of the paths, so
        // line i belongs to case i. The Unicode name is taken where it is not empty, otherwise the
        // Pascal name of the same index.
        ASSERT_TRUE(runPsdPython(
            QStringLiteral("import warnings, logging\n"
                           "warnings.filterwarnings('ignore'); logging.disable(logging.CRITICAL)\n"
                           "from psd_tools import PSDImage\n"
                           "for path in sys.argv[1:]:\n"
                           "    p = PSDImage.open(path)\n"
                           "    r = p.image_resources\n"
                           "    pascal = r.get_data(1006) if 1006 in r else []\n"
                           "    uni = [n.rstrip('\\x00') for n in r.get_data(1045)] if 1045 in r else []\n"
                           "    names = [(uni[k] if k < len(uni) and uni[k] else pascal[k] if k < len(pascal) else '')"
                           " for k in range(max(len(pascal), len(uni)))]\n"
                           "    print(p.channels, '|'.join(names))\n"),
            paths, &outside));
    }
    const QList<QByteArray> lines = outside.split('\n');
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (havePsdTools()) {
            // Fewer lines than cases would otherwise lead to reading past the end of the list.
            ASSERT_LT(int(i), lines.size());
            QStringList names;
            for (const QString& name : c.names)
                names << name;
            // For the first case the line is "5 Transparency|Alpha 1". Both sides are trimmed
            // because a file without names leaves a space behind the number.
            EXPECT_EQ(QString::fromUtf8(lines[int(i)]).trimmed().toStdString(),
                      QStringLiteral("%1 %2")
                          .arg(c.colours + c.extra)
                          .arg(names.join(QLatin1Char('|')))
                          .trimmed()
                          .toStdString());
        }
        const QString expected =
            QString(c.told).isEmpty()
                ? QString()
                : QString(c.told) + QStringLiteral(": the PSD reader reads the picture's colours and transparency alone");
        // A copy, because `QBuffer` takes a pointer to an array it could change.
        QByteArray bytes = files[i];
        QBuffer buffer(&bytes);
        FileFormatPSD format;
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        MetaData::ptr metadata(new MetaData());
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, metadata, nullptr, nullptr)) << format.m_error.toStdString();
        // The loss is told as a note; the list of warnings has to stay empty.
        EXPECT_EQ(format.m_notes.join(QLatin1Char('\n')).toStdString(), expected.toStdString());
        EXPECT_EQ(format.m_warnings.join(QLatin1Char('\n')).toStdString(), "");
        Pelor::Document::NamedDocumentList documents;
        // `LoadPlane` has moved the reading position, and the second load has to begin at the
        // header.
        buffer.seek(0);
        ASSERT_TRUE(format.LoadData(&buffer, documents, nullptr)) << format.m_error.toStdString();
        // The same object has loaded twice, yet the text is expected once: a load must not add its
        // notes to those of the load before.
        EXPECT_EQ(format.m_notes.join(QLatin1Char('\n')).toStdString(), expected.toStdString());
    }
    // Placed last, so that the reader's own checks above run without psd-tools too; the test then
    // counts as skipped and not as fully passed.
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the files as another reader does";
}

// Every channel coding (0 raw, 1 run-length, 2 deflate, 3 deflate of the
// differences of each row) at 8, 16 and 32 bits, rows 1, 3 and 7 pixels
// wide (the first row of each channel one value all along, a run to its
// end), in PSD and PSB files (PSB's run-length row counts four bytes):
// psd-tools codes every channel of the layer (alpha and colours) and of
// the merged image, and our reader reads each as psd-tools decodes it.
TEST(PsdRead, EveryChannelCodingDepthAndOddWidthReadsAsPsdToolsDecodes)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to code the channels";
    QTemporaryDir dir;
    QByteArray out;
    // The fixed seed makes the files the same in each run. A layer's channels are coded one by
    // one, each with its own coding word, but the merged image has one word, so its three planes
    // are coded as one image of 3 * h rows. The floats lie between 0 and 1, so clamping does not
    // change them. The script asserts that psd-tools decodes the very samples it was given before
    // it prints them.
    ASSERT_TRUE(runPsdPython(
        QStringLiteral(
            "import struct\n"
            "from psd_tools.compression import compress\n"
            "from psd_tools.psd import PSD\n"
            "rng = np.random.default_rng(7)\n"
            "def be(f, *v): return struct.pack('>' + f, *v)\n"
            "for comp in range(4):\n"
            "  for depth in (8, 16, 32):\n"
            "    for w in (1, 3, 7):\n"
            "      for ver in (1, 2):\n"
            "        h, L = 4, 'Q' if ver == 2 else 'I'\n"
            "        dt = {8: '>u1', 16: '>u2', 32: '>f4'}[depth]\n"
            "        def samples():\n"
            "            n = w * h\n"
            "            a = (rng.integers(0, 256, n) if depth == 8 else rng.integers(0, 65536, n) if depth == 16\n"
            "                 else rng.random(n)).astype(dt)\n"
            "            a[:w] = a[0]\n"
            "            return a.tobytes()\n"
            "        ids = (-1, 0, 1, 2)\n"
            "        layer = [samples() for _ in ids]\n"
            "        blocks = [be('H', comp) + compress(s, comp, w, h, depth, ver) for s in layer]\n"
            "        rec = be('iiiiH', 0, 0, h, w, len(ids))\n"
            "        for i, b in zip(ids, blocks): rec += be('h' + L, i, len(b))\n"
            "        extra = be('I', 0) + be('I', 0) + b'\\x01L\\x00\\x00'\n"
            "        rec += b'8BIMnorm' + bytes([255, 0, 8, 0]) + be('I', len(extra)) + extra\n"
            "        info = be('h', 1) + rec + b''.join(blocks)\n"
            "        info += b'\\0' * (len(info) % 2)\n"
            "        section = be(L, len(info)) + info + be('I', 0)\n"
            "        merged = [samples() for _ in range(3)]\n"
            "        data = be('H', comp) + compress(b''.join(merged), comp, w, 3 * h, depth, ver)\n"
            "        head = b'8BPS' + be('H', ver) + b'\\0' * 6 + be('HIIHH', 3, h, w, depth, 3) + be('II', 0, 0)\n"
            "        path = '%s/coding%d-%dbit-%dwide.%s' % (sys.argv[1], comp, depth, w, 'psb' if ver == 2 else 'psd')\n"
            "        open(path, 'wb').write(head + be(L, len(section)) + section + data)\n"
            "        p = PSD.read(open(path, 'rb'))\n"
            "        li = p.layer_and_mask_information.layer_info\n"
            "        r = li.layer_records[0]\n"
            "        theirs = ['L%d:%s' % (int(ci.id), cd.get_data(r.width, r.height, depth, ver).hex())\n"
            "                  for ci, cd in zip(r.channel_info, li.channel_image_data[0])]\n"
            "        theirs += ['M%d:%s' % (c, d.hex()) for c, d in enumerate(p.image_data.get_data(p.header))]\n"
            "        assert [t.split(':')[1] for t in theirs] == [s.hex() for s in layer + merged]\n"
            "        print(path, ' '.join(theirs))\n"),
        {dir.path()}, &out));
    const QStringList lines = QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four codings, three depths, three widths and two versions: 72 files with a line each. A
    // smaller number would mean that some combinations were never compared.
    ASSERT_EQ(lines.size(), 4 * 3 * 3 * 2);
    for (const QString& line : lines) {
        // The first field is the path and the others are key:hex pairs, so this relies on a
        // temporary path without spaces.
        QStringList fields = line.split(QLatin1Char(' '));
        const QString path = fields.takeFirst();
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        // Keyed by source and channel: "L-1" is the layer's alpha, "L0" its red, "M0" the red of
        // the merged image. The order of the channels then does not matter, and a channel found on
        // one side alone makes the maps differ.
        std::map<std::string, std::string> theirs, ours;
        for (const QString& field : fields)
            theirs[field.section(QLatin1Char(':'), 0, 0).toStdString()] = field.section(QLatin1Char(':'), 1).toStdString();
        const QByteArray bytes = readAll(path);
        // The version follows the suffix, 2 for PSB, because it sets the width of the lengths and
        // row counts in the file.
        MemoryFile read(bytes, path.endsWith(QLatin1String(".psb")) ? 2 : 1);
        readHeaderToLayers(*read.file);
        EXPECT_TRUE(read.file->m_damage.isEmpty()) << read.file->m_damage.join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(read.file->layerRecords.size(), 1u);
        // An entry without samples is left out here and so shows as a missing key in the
        // comparison at the end.
        for (const PsdChannelEntry& entry : read.file->layerRecords[0].channels)
            if (entry.data)
                ours["L" + std::to_string(entry.psdId)] = storedSamples(*entry.data).toHex().toStdString();
        // The layers were read through the file structure; the merged image goes through the
        // complete load, so both ways of reading are covered by each file.
        const Loaded loaded = loadBytes(bytes);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        // Red, green and blue have the ids 2, 3 and 4 in the plane and the numbers 0, 1 and 2 in
        // psd-tools' list, hence 2 + c.
        for (int c = 0; c < 3; ++c)
            if (const Pelor::DataStorage::DataChannel* channel = loaded.plane.channel(2 + c))
                ours["M" + std::to_string(c)] = storedSamples(*channel).toHex().toStdString();
        EXPECT_EQ(ours, theirs);
    }
}

} // namespace

} // namespace PsdReadTestFile
