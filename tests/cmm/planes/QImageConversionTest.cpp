// Planes to and from QImage for every image format the conversions name,
// with ImageMagick-written files and ImageMagick's raw dumps as an
// independent oracle; the colour conversions on the way against Little CMS
// over the same profiles; thumbnails, channel ramps and the four-sample
// resampler against their formulas.

#include "cmm/planes/QImageConversion.h"
#include "cmm/planes/Thumbnail.h"

#include "cmm/manager/ManagerProfile.h"
#include "cmm/profile/Profile.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/common/TestSupport.h"
#include "tests/datastorage/planes/PlaneTestSupport.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace QImageConversionTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::ChannelId;
using namespace Pelor::DataStorage::Test;
using Pelor::IRect;
using Pelor::ISize;

namespace {

const ChannelSet kRGB = ChannelSet::of({Red, Green, Blue});
const ChannelSet kRGBA = ChannelSet::of({Red, Green, Blue, Alpha});
// Absolute path, so the PATH of the test run plays no part; convert() checks that this file exists
// before starting it, and the tests that need it skip themselves when it does not.
const char* const kConvert = "/usr/bin/convert";

// Runs ImageMagick's convert with the arguments; false when it is missing or
// fails.
bool convert(const std::string& args)
{
    // A missing program counts as failure rather than as an error, which lets the callers end in
    // GTEST_SKIP on machines without ImageMagick.
    if (!std::filesystem::exists(kConvert))
        return false;
    // The whole line goes through the shell, so quoting inside args is the caller's job: the -fx
    // expression below stands in single quotes for that reason. Standard error is dropped to keep
    // the test log readable, and success means exit status 0.
    return std::system((std::string(kConvert) + " " + args + " 2>/dev/null").c_str()) == 0;
}

std::vector<uint8_t> readFile(const std::filesystem::path& p)
{
    // A file that cannot be opened yields an empty vector, not an error; the callers notice it
    // when they compare the size or the bytes with what they expect.
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The plane's channels of the ids in order, interleaved 8-bit.
std::vector<uint8_t> interleaved(const PixelPlane& plane, std::initializer_list<int> ids)
{
    // The format is built from a list in memory order: each id gets element type -1, which is
    // 8-bit, whatever type the plane stores, and the entry with id -1 ends the list. Asking for
    // {Blue, Green, Red, Alpha} therefore gives the byte layout of a 32-bit QImage row on a
    // little-endian machine.
    std::vector<ChannelDesc> entries;
    for (int id : ids)
        entries.push_back({id, -1});
    entries.push_back({-1, 0});
    const PixelFormat format(entries.data());
    // The buffer holds exactly width * height * pixelSize bytes, and the 0 passed as the row step
    // goes with that: rows follow one another without padding, so row y starts at y * width *
    // pixelSize.
    std::vector<uint8_t> v(size_t(plane.width()) * plane.height() * size_t(format.pixelSize()));
    getData(plane, plane.rect(), v.data(), 0, format);
    return v;
}

// Fills whole scan lines with random bytes, padding included, so the result is valid for packed,
// indexed and 64-bit formats alike. The generator belongs to the caller and is seeded with a
// constant in each test, which makes a failure repeatable. Indexed formats get no colour table
// here that a test could rely on; the tests set their own.
QImage randomImage(int w, int h, QImage::Format f, std::mt19937& rng)
{
    QImage img(w, h, f);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < img.bytesPerLine(); ++x)
            row[x] = uchar(rng());
    }
    // The top byte of a Format_RGB32 pixel has to be 0xff in Qt. The random fill breaks that, and
    // the tests that compare rows byte for byte expect an Alpha of 255 from such images, so it is
    // put back here.
    if (f == QImage::Format_RGB32)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<QRgb*>(img.scanLine(y))[x] |= 0xff000000u;
    return img;
}

// A profile of the profile manager as ICC bytes, for Little CMS.
QByteArray managerProfileBytes(const QString& name)
{
    // An empty array stands for a profile that is unknown or could not be written; lcmsConvert
    // then stops at its check of the opened profiles.
    const Pelor::CMM::cProfile::ptr_t p = cManagerCMM_Profile::Instance()->GetProfile(name);
    QBuffer buffer;
    if (!p || !p->SaveToDevice(&buffer))
        return {};
    return buffer.data();
}

// Loads a profile file of the system into the engine's own profile object. The result is a null
// pointer when the file cannot be read or parsed, which the callers turn into a skipped test.
Pelor::CMM::cProfile::ptr_t systemProfileObject(const char* name)
{
    const QByteArray bytes = Pelor::CMM::Test::readAll(Pelor::CMM::Test::systemProfile(name));
    Pelor::CMM::cProfile::ptr_t p(new Pelor::CMM::cProfile);
    if (bytes.isEmpty() || !p->LoadFromMemory(bytes.constData(), bytes.size()))
        return {};
    return p;
}

// Little CMS over the given profiles with the engine's defaults (perceptual,
// black-point compensation).
void lcmsConvert(const QByteArray& from, cmsUInt32Number fromType, const QByteArray& to, cmsUInt32Number toType,
                 const void* in, void* out, int count)
{
    using namespace Pelor::CMM::Test;
    LcmsProfile a = lcmsOpen(from), b = lcmsOpen(to);
    // A failed ASSERT leaves just this helper, not the test that called it: the caller runs on
    // with its output buffer unchanged, so a first failure reported here explains the colour
    // differences that follow it.
    ASSERT_TRUE(a && b);
    LcmsTransform t(cmsCreateTransform(a.get(), fromType, b.get(), toType, INTENT_PERCEPTUAL,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
    ASSERT_TRUE(t);
    // The count is in pixels, not bytes; both buffers must hold that many pixels of their own
    // type, for example 4 bytes each for TYPE_BGRA_8 and 3 for TYPE_RGB_8.
    cmsDoTransform(t.get(), in, out, cmsUInt32Number(count));
}

// The largest difference of a colour component between an image and
// interleaved 8-bit R, G, B values.
int worstDifference(const QImage& image, const std::vector<uint8_t>& rgb)
{
    // Pixels are read through QImage::pixel(), which resolves any colour table and format, so
    // indexed and 32-bit images can both be measured. Alpha is left out; tests that care about it
    // compare it separately. The vector must hold 3 * width * height bytes.
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const uint8_t* want = &rgb[(size_t(y) * image.width() + x) * 3];
            worst = std::max({worst, std::abs(qRed(p) - want[0]), std::abs(qGreen(p) - want[1]),
                              std::abs(qBlue(p) - want[2])});
        }
    return worst;
}

// Compares what the images show, not how they store it, so an RGB32 image equals an ARGB32 one
// with the same colours and an alpha of 255.
void expectSamePixels(const QImage& a, const QImage& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << "," << y;
}

} // namespace

// ---------------------------------------------------------------------------
// QImage to plane

TEST(QImageToPlane, ThirtyTwoBitImagesReadAsBlueGreenRedAlpha)
{
    std::mt19937 rng(1);
    for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        const QImage img = randomImage(131, 70, f, rng);
        // The plane starts with another size, another channel and 16-bit elements, so the
        // expectations below hold only if the read without colour management replaces size,
        // channels and element type.
        PixelPlane plane(ChannelSet::of({Mask}), -2, ISize(5, 5));
        ASSERT_TRUE(qImageToPixelPlane(plane, img, false, true));
        EXPECT_EQ(plane.size(), ISize(131, 70));
        EXPECT_EQ(plane.presentChannels(0xffffffff), kRGBA);
        EXPECT_EQ(plane.commonType(), -1);
        EXPECT_EQ(plane.profile(), nullptr);
        const auto bytes = interleaved(plane, {Blue, Green, Red, Alpha});
        // A 32-bit pixel lies in memory as B, G, R, A on little-endian machines and such rows have
        // no padding, so one memcmp over 131 * 4 bytes checks a complete row.
        for (int y = 0; y < 70; ++y)
            ASSERT_EQ(0, std::memcmp(&bytes[size_t(y) * 131 * 4], img.constScanLine(y), 131 * 4)) << y;
        // And back: the same image.
        QImage back;
        ASSERT_TRUE(pixelPlaneToQImage(back, {}, plane, false));
        // Even the RGB32 source returns as ARGB32: its uniformly opaque Alpha is kept beside
        // colour channels, whereas FormatFollowsTheChannels shows that it is dropped beside Gray.
        EXPECT_EQ(back.format(), QImage::Format_ARGB32);
        expectSamePixels(back, img);
    }
}

// The same pixel indexes are read under two colour tables, which separates the two paths: with the
// grey ramp the result is a Gray channel holding the indexes, with the inverted table it is colour
// holding what the table shows.
TEST(QImageToPlane, GreyIndexedImagesReadTheGreyLevelsTheyShow)
{
    std::mt19937 rng(2);
    QImage img = randomImage(77, 40, QImage::Format_Indexed8, rng);
    QVector<QRgb> inverted(256), identity(256);
    for (int i = 0; i < 256; ++i) {
        inverted[i] = qRgb(255 - i, 255 - i, 255 - i);
        identity[i] = qRgb(i, i, i);
    }
    // Qt reports an indexed image as grey when its table is the grey ramp:
    // the indexes are the grey levels.
    img.setColorTable(identity);
    ASSERT_TRUE(img.isGrayscale());
    PixelPlane plain;
    // The last argument decides whether the image brings an Alpha channel: with false the plane
    // has Gray alone, with true an opaque Alpha is added.
    qImageToPixelPlane(plain, img, false, false);
    EXPECT_EQ(plain.presentChannels(0xffffffff), ChannelSet::of({Gray}));
    PixelPlane plane;
    qImageToPixelPlane(plane, img, false, true);
    EXPECT_EQ(plane.presentChannels(0xffffffff), ChannelSet::of({Gray, Alpha}));
    const Image gray = readAll(*plane.channel(Gray));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 77; ++x)
            ASSERT_EQ(gray.at(x, y)[0], img.pixelIndex(x, y));
    // Uniformity together with the value of one pixel, here the last, proves that the entire
    // channel is 255.
    EXPECT_TRUE(plane.channel(Alpha)->isUniform(nullptr));
    EXPECT_EQ(readAll(*plane.channel(Alpha)).at(76, 39)[0], 255);

    // Any other table: the colours shown, through 32 bits.
    img.setColorTable(inverted);
    PixelPlane shown;
    qImageToPixelPlane(shown, img, false, true);
    EXPECT_EQ(shown.presentChannels(0xffffffff), kRGBA);
    const Image red = readAll(*shown.channel(Red));
    // Index i shows 255 - i in this table, so index 10 must arrive as 245; a reader that copied
    // the indexes would deliver 10.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 77; ++x)
            ASSERT_EQ(red.at(x, y)[0], 255 - img.pixelIndex(x, y));
    // The source image must come out of the conversion with its own table.
    EXPECT_EQ(img.colorTable(), inverted);
}

// Qt's own conversion to 32 bits is the reference here. Formats with an alpha channel are expected
// as ARGB32 and the rest as RGB32, whose fourth byte of 255 doubles as the expected opaque Alpha.
TEST(QImageToPlane, OtherFormatsAreConvertedToThirtyTwoBitsFirst)
{
    std::mt19937 rng(3);
    const QImage::Format formats[] = {QImage::Format_RGBX64,    QImage::Format_Mono,
                                      QImage::Format_RGB888,    QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_Grayscale8, QImage::Format_RGBA8888};
    for (QImage::Format f : formats) {
        QImage img = randomImage(45, 33, f, rng);
        // Index 0 is black and index 1 white, stated explicitly so that the expected pixels do not
        // depend on a default table.
        if (f == QImage::Format_Mono)
            img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        PixelPlane plane;
        qImageToPixelPlane(plane, img, false, true);
        const QImage want = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const auto bytes = interleaved(plane, {Blue, Green, Red, Alpha});
        for (int y = 0; y < 33; ++y)
            ASSERT_EQ(0, std::memcmp(&bytes[size_t(y) * 45 * 4], want.constScanLine(y), 45 * 4)) << f << " row " << y;
    }
}

// With colour management the plane dictates the form of the result: channels, 16-bit elements and
// profile stay as they were, no Alpha is added although the last argument is true, and just the
// size follows the image.
TEST(QImageToPlane, ColourManagedReadKeepsThePlanesChannelsAndProfile)
{
    Pelor::CMM::cProfile::ptr_t profile(new Pelor::CMM::cProfile);
    PixelPlane plane(kRGB, -2, ISize(10, 10), profile);
    QImage img(20, 8, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 51));
    qImageToPixelPlane(plane, img, true, true);
    EXPECT_EQ(plane.size(), ISize(20, 8));
    EXPECT_EQ(plane.profile(), profile);
    EXPECT_EQ(plane.presentChannels(0xffffffff), kRGB);
    const Image red = readAll(*plane.channel(Red));
    // Widening from 8 to 16 bits multiplies by 257, which maps 255 to exactly 65535; the blue
    // value 51 becomes 13107 on the next line.
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(red.at(19, 7)), 65535);
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(readAll(*plane.channel(Blue)).at(0, 0)), 51 * 257);
}

TEST(QImageToPlane, FilesWrittenByImageMagick)
{
    const auto dir = Pelor::Test::makeTempDir("im");
    const std::string d = dir.string() + "/";
    // The ids members refer to arrays made from the inner braces. Those live as long as this table
    // because it is initialised as an aggregate; giving the struct a constructor would end them
    // early and leave the lists dangling.
    const struct {
        const char* make;  // convert arguments before the file name
        const char* file;
        const char* dump;  // the raw layout ImageMagick dumps the file to
        std::initializer_list<int> ids;
        // Largest allowed difference per byte. It is 1 for the 16-bit file, where the reduction to
        // 8 bits may round differently in Qt and in ImageMagick, and 0 where both sides start from
        // 8 bits or less.
        int tolerance;
    } cases[] = {
        {"-size 67x45 gradient:white-black -depth 8", "gray8.png", "gray", {Blue}, 0},
        {"-size 67x45 gradient:white-black -depth 8 -type Grayscale", "gray8.bmp", "gray", {Red}, 0},
        {"-size 67x45 gradient:white-black -depth 8 -type Palette", "palette8.bmp", "gray", {Red}, 0},
        {"-size 50x31 gradient:red-blue -depth 16", "rgb16.png", "rgb", {Red, Green, Blue}, 1},
        {"-size 33x20 pattern:checkerboard -monochrome", "mono.png", "gray", {Green}, 0},
        {"-size 40x25 gradient:yellow-navy -alpha set -channel A -evaluate set 60% +channel -colors 16 "
         "-type PaletteAlpha",
         "palette.png", "rgba", {Red, Green, Blue, Alpha}, 0},
        {"-size 40x25 gradient:yellow-navy -alpha set -channel A -fx 'i/w' +channel -depth 8", "rgba8.png", "rgba",
         {Red, Green, Blue, Alpha}, 0},
    };
    for (const auto& c : cases) {
        const std::string file = d + c.file, raw = file + ".raw";
        // The first call writes the file and the second dumps that same file as raw 8-bit samples,
        // so the reference is what ImageMagick reads back, not what was asked for. If either
        // fails, the skip ends the whole test, including the cases still to come.
        if (!convert(std::string(c.make) + " " + file) ||
            !convert(file + " -depth 8 " + c.dump + ":" + raw))
            GTEST_SKIP() << "ImageMagick's convert is not available";
        QImage img(QString::fromStdString(file));
        ASSERT_FALSE(img.isNull()) << c.file;
        PixelPlane plane;
        qImageToPixelPlane(plane, img, false, true);
        const auto want = readFile(raw);
        // A grey indexed image arrives as Gray, any other as colour.
        const bool gray = plane.hasChannel(Gray);
        // The condition asks for an indexed image with a grey table. An image that Qt loads as
        // Format_Grayscale8 does not meet it and must arrive as colour; the single channel named
        // in ids is then compared with the one-byte grey dump, since R, G and B are equal.
        EXPECT_EQ(gray, img.format() == QImage::Format_Indexed8 && img.isGrayscale()) << c.file;
        const auto got = gray ? interleaved(plane, {Gray}) : interleaved(plane, c.ids);
        // Checked first because the loop indexes both vectors; an empty or short dump stops here.
        ASSERT_EQ(got.size(), want.size()) << c.file;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_LE(std::abs(int(got[i]) - int(want[i])), c.tolerance) << c.file << " byte " << i;
    }
}

// ---------------------------------------------------------------------------
// Plane to QImage

TEST(PlaneToQImage, FormatFollowsTheChannels)
{
    const struct {
        const char* what;
        ChannelSet set;
        bool force;
        QImage::Format format;
    } cases[] = {
        {"rgb", kRGB, false, QImage::Format_RGB32},
        {"rgba", kRGBA, false, QImage::Format_ARGB32},
        {"gray", ChannelSet::of({Gray}), false, QImage::Format_Indexed8},
        {"gray forced", ChannelSet::of({Gray}), true, QImage::Format_RGB32},
        // A uniform alpha goes only when it is opaque: all zero is a wholly
        // transparent plane, which must not show opaque.
        {"gray with transparent alpha", ChannelSet::of({Gray, Alpha}), false, QImage::Format_ARGB32},
        {"mask", ChannelSet::of({Mask}), false, QImage::Format_Indexed8},
        {"mask forced", ChannelSet::of({Mask}), true, QImage::Format_RGB32},
        {"alpha and mask", ChannelSet::of({Alpha, Mask}), false, QImage::Format_ARGB32},
        {"cmyk", ChannelSet::of({Cyan, Magenta, Yellow, Black}), false, QImage::Format_RGB32},
    };
    for (const auto& c : cases) {
        // A newly made plane reads as zero in its channels, which is why the case with Gray and
        // Alpha counts as wholly transparent.
        PixelPlane plane(c.set, -1, ISize(70, 65));
        QImage img;
        ASSERT_TRUE(pixelPlaneToQImage(img, {}, plane, c.force));
        EXPECT_EQ(img.format(), c.format) << c.what;
        EXPECT_EQ(img.size(), QSize(70, 65)) << c.what;
    }
    // Uniform alphas beside Gray, by element type: only the opaque value of
    // the type lets the grey plane show as an 8-bit grey image.
    const struct {
        // Element type of both channels: -1 is uint8_t, -2 is uint16_t and -3 is float, as the
        // branches below write them. The opaque values are 255, 65535 and 1.0.
        int type;
        double value;
        QImage::Format format;
    } uniform[] = {
        {-1, 255, QImage::Format_Indexed8},   {-1, 254, QImage::Format_ARGB32}, {-1, 0, QImage::Format_ARGB32},
        {-2, 65535, QImage::Format_Indexed8}, {-2, 65534, QImage::Format_ARGB32},
        {-3, 1.0, QImage::Format_Indexed8},   {-3, 0.5, QImage::Format_ARGB32},
    };
    for (const auto& u : uniform) {
        PixelPlane plane(ChannelSet::of({Gray, Alpha}), u.type, ISize(70, 65));
        // fillRect takes a pointer to one element in the channel's own type, so the number is
        // stored in that representation first. The buffer is large and aligned enough for each of
        // the three types, and memcpy avoids writing through a pointer of another type.
        alignas(8) unsigned char value[8] = {};
        if (u.type == -1) {
            value[0] = uint8_t(u.value);
        } else if (u.type == -2) {
            const uint16_t v = uint16_t(u.value);
            std::memcpy(value, &v, sizeof v);
        } else {
            const float v = float(u.value);
            std::memcpy(value, &v, sizeof v);
        }
        plane.channelForWrite(Alpha)->fillRect(plane.rect(), value);
        QImage img;
        ASSERT_TRUE(pixelPlaneToQImage(img, {}, plane, false));
        EXPECT_EQ(img.format(), u.format) << "type " << u.type << " alpha " << u.value;
        if (u.format == QImage::Format_ARGB32 && u.value == 0) {
            EXPECT_EQ(qAlpha(img.pixel(3, 3)), 0) << "a transparent plane stays transparent";
        }
    }
    // A varying Alpha beside Gray gives 32-bit ARGB.
    PixelPlane varying(ChannelSet::of({Gray, Alpha}), -1, ISize(70, 65));
    const uint8_t half = 128;
    // The right and bottom edges of an IRect are exclusive: this fills pixel (0, 0) alone, and
    // pixel (1, 0) keeps its alpha of 0, as checked below.
    varying.channelForWrite(Alpha)->fillRect(IRect(0, 0, 1, 1), &half);
    QImage img;
    pixelPlaneToQImage(img, {}, varying, false);
    EXPECT_EQ(img.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 128);
    EXPECT_EQ(qAlpha(img.pixel(1, 0)), 0);
}

// Reduction from 16 to 8 bits must round to the nearest value, both on the indexed grey path and
// on the 32-bit colour path. The channel ramps further down truncate instead, so the two
// expectations are not interchangeable.
TEST(PlaneToQImage, GreyAndSixteenBitValues)
{
    std::mt19937 rng(4);
    PixelPlane gray(ChannelSet::of({Gray, Alpha}), -2, ISize(90, 70));
    const auto images = randomizePlane(gray, rng);
    // Has to come after randomizePlane, which fills Alpha with noise too. An opaque Alpha is what
    // lets the plane become an Indexed8 image; with the random one it would be ARGB32.
    gray.channelForWrite(Alpha)->fillRectMax(gray.rect());
    QImage img;
    pixelPlaneToQImage(img, {}, gray, false);
    ASSERT_EQ(img.format(), QImage::Format_Indexed8);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(img.color(i), qRgba(i, i, i, 255));
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) {
            const uint16_t v = *reinterpret_cast<const uint16_t*>(images[Gray].at(x, y));
            // 65535 / 255 is 257, so the step from 0 to 1 lies between 128 (0.498, rounded to 0)
            // and 129 (0.502, rounded to 1).
            ASSERT_EQ(img.pixelIndex(x, y), std::floor(v * 255.0 / 65535.0 + 0.5));
        }

    PixelPlane rgb(kRGB, -2, ISize(30, 20));
    const auto rgbImages = randomizePlane(rgb, rng);
    pixelPlaneToQImage(img, {}, rgb, false);
    ASSERT_EQ(img.format(), QImage::Format_RGB32);
    const QRgb p = img.pixel(29, 19);
    const auto nearest8 = [](uint16_t v) { return std::floor(v * 255.0 / 65535.0 + 0.5); };
    EXPECT_EQ(qRed(p), nearest8(*reinterpret_cast<const uint16_t*>(rgbImages[Red].at(29, 19))));
    EXPECT_EQ(qBlue(p), nearest8(*reinterpret_cast<const uint16_t*>(rgbImages[Blue].at(29, 19))));
    EXPECT_EQ(qAlpha(p), 255);
}

// The palette's colours use the same 0xAARRGGBB layout as QRgb and go into the colour table
// unchanged, alpha included. The table has 256 entries although the palette counts 3, so that an
// index beyond the count, here 200, still has an entry and shows as transparent.
TEST(PlaneToQImage, IndexedPlanesUseThePalettePaddedWithTransparentBlack)
{
    PixelPlane plane(ChannelSet::of({Indexed}), -1, ISize(4, 1));
    DataPalette::ptr palette(new DataPalette);
    palette->count = 3;
    palette->colors[0] = 0xff102030;
    palette->colors[1] = 0x80405060;
    palette->colors[2] = 0xff000000;
    plane.setPalette(palette);
    const uint8_t idx[4] = {0, 1, 2, 200};
    setData(*plane.channelForWrite(Indexed), IRect(0, 0, 4, 1), idx, 4);
    QImage img;
    pixelPlaneToQImage(img, {}, plane, false);
    ASSERT_EQ(img.format(), QImage::Format_Indexed8);
    ASSERT_EQ(img.colorCount(), 256);
    EXPECT_EQ(img.color(1), 0x80405060u);
    EXPECT_EQ(img.color(200), 0u);
    EXPECT_EQ(img.pixelIndex(3, 0), 200);
}

// The image starts out non-null, so the test also proves that the old content is cleared and not
// merely left in place.
TEST(PlaneToQImage, EmptyPlaneGivesANullImageAndSuccess)
{
    QImage img(3, 3, QImage::Format_RGB32);
    EXPECT_TRUE(pixelPlaneToQImage(img, {}, PixelPlane(), false));
    EXPECT_TRUE(img.isNull());
}

TEST(PlaneToQImage, GreyImageSavedByQtReadsBackInImageMagick)
{
    std::mt19937 rng(5);
    // The width of 83 is not a multiple of 4: QImage pads its rows to 84 bytes, while the dump has
    // 83 per row. Wrong handling of the padding would shift the rows against each other.
    PixelPlane plane(ChannelSet::of({Gray}), -1, ISize(83, 61));
    const auto images = randomizePlane(plane, rng);
    QImage img;
    pixelPlaneToQImage(img, {}, plane, false);
    const auto dir = Pelor::Test::makeTempDir("im");
    const std::string file = (dir / "plane.png").string(), raw = file + ".gray";
    // Saving is asserted before ImageMagick is tried, so this half of the test runs even where
    // convert is missing.
    ASSERT_TRUE(img.save(QString::fromStdString(file)));
    if (!convert(file + " -depth 8 gray:" + raw))
        GTEST_SKIP() << "ImageMagick's convert is not available";
    EXPECT_EQ(readFile(raw), images[Gray].bytes);
}

// ---------------------------------------------------------------------------
// Colour management on the way

TEST(PlaneToQImageColour, GreyAndCmykPlanesShownAsRgbMatchLittleCms)
{
    const struct {
        const char* what;
        ChannelSet set;
        const char* profile; // the working profile of the plane's kind
        cmsUInt32Number lcmsType;
        int tolerance;
    } cases[] = {
        {"grey", ChannelSet::of({Gray}), "*Gray_2.2", TYPE_GRAY_8, 1},
        {"cmyk", ChannelSet::of({Cyan, Magenta, Yellow, Black}), "*CMYK", TYPE_CMYK_8, 2},
    };
    std::mt19937 rng(8);
    for (const auto& c : cases) {
        PixelPlane plane(c.set, -1, ISize(150, 77));
        randomizePlane(plane, rng);
        QImage img;
        // Forcing 32 bits matters for the grey case, which would otherwise come back as an indexed
        // image with a plain grey ramp and no conversion between the profiles to compare.
        ASSERT_TRUE(pixelPlaneToQImage(img, {}, plane, true));
        ASSERT_EQ(img.format(), QImage::Format_RGB32) << c.what;
        // Built from the channel set, the format puts the samples in the order the Little CMS type
        // expects: one byte per pixel for grey, four in the order C, M, Y, K for the other case.
        const PixelFormat format(c.set, -1);
        std::vector<uint8_t> in(size_t(150) * 77 * size_t(format.pixelSize())), want(size_t(150) * 77 * 3);
        getData(plane, plane.rect(), in.data(), 0, format);
        lcmsConvert(managerProfileBytes(QString::fromLatin1(c.profile)), c.lcmsType, managerProfileBytes("*sRGB"),
                    TYPE_RGB_8, in.data(), want.data(), 150 * 77);
        EXPECT_LE(worstDifference(img, want), c.tolerance) << c.what;
    }
}

TEST(PlaneToQImageColour, GreyPlaneThumbnailsShowTheirGreys)
{
    // Gray with a varying Alpha renders through the RGB path.
    PixelPlane plane(ChannelSet::of({Gray, Alpha}), -1, ISize(300, 200));
    const uint8_t grey = 200, half = 128, full = 255;
    plane.channelForWrite(Gray)->fillRect(plane.rect(), &grey);
    plane.channelForWrite(Alpha)->fillRect(plane.rect(), &full);
    // Alpha is 128 in the left half and 255 in the right, so it varies and the plane cannot take
    // the indexed grey path.
    plane.channelForWrite(Alpha)->fillRect(IRect(0, 0, 150, 200), &half);
    QImage img;
    ASSERT_TRUE(thumbnail(img, plane, 100));
    // The longer side of 300 becomes 100 and the shorter 200 / 3 = 66.7, rounded to 67.
    ASSERT_EQ(img.size(), QSize(100, 67));
    uint8_t want[3];
    lcmsConvert(managerProfileBytes("*Gray_2.2"), TYPE_GRAY_8, managerProfileBytes("*sRGB"), TYPE_RGB_8, &grey, want,
                1);
    // One point in each half, far from the border at x = 50. Both must show the same grey: a
    // different alpha may not darken or lighten the colour. The expected value comes from Little
    // CMS because grey 200 of the grey profile need not be 200 in sRGB.
    for (const QPoint at : {QPoint(10, 30), QPoint(90, 30)}) {
        const QRgb p = img.pixel(at);
        EXPECT_LE(std::abs(qRed(p) - want[0]), 1) << at.x();
        EXPECT_LE(std::abs(qGreen(p) - want[1]), 1) << at.x();
        EXPECT_LE(std::abs(qBlue(p) - want[2]), 1) << at.x();
    }
    EXPECT_EQ(qAlpha(img.pixel(10, 30)), 128);
    EXPECT_EQ(qAlpha(img.pixel(90, 30)), 255);
}

// Covers both places a profile can enter: the target passed to pixelPlaneToQImage and the profile
// the plane carries. The engine gets the profile as an object and Little CMS gets the bytes of the
// same file, so that both work from the same data.
TEST(PlaneToQImageColour, TargetProfileAndPlaneProfileAreHonoured)
{
    const auto adobe = systemProfileObject("compatibleWithAdobeRGB1998.icc");
    if (!adobe)
        GTEST_SKIP() << "the system's Adobe RGB profile is missing";
    const QByteArray adobeBytes =
        Pelor::CMM::Test::readAll(Pelor::CMM::Test::systemProfile("compatibleWithAdobeRGB1998.icc"));
    std::mt19937 rng(9);
    const QImage img = randomImage(131, 70, QImage::Format_RGB32, rng);
    std::vector<uint8_t> bgra(size_t(131) * 70 * 4);
    for (int y = 0; y < 70; ++y)
        std::memcpy(&bgra[size_t(y) * 131 * 4], img.constScanLine(y), 131 * 4);

    // An sRGB plane (no profile) shown in Adobe RGB.
    PixelPlane plane;
    qImageToPixelPlane(plane, img, false, true);
    QImage shown;
    ASSERT_TRUE(pixelPlaneToQImage(shown, adobe, plane, false));
    std::vector<uint8_t> want(size_t(131) * 70 * 3);
    // TYPE_BGRA_8 reads B, G and R and skips the fourth byte, so the image rows can be handed over
    // as they are.
    lcmsConvert(managerProfileBytes("*sRGB"), TYPE_BGRA_8, adobeBytes, TYPE_RGB_8, bgra.data(), want.data(), 131 * 70);
    EXPECT_LE(worstDifference(shown, want), 2);

    // A colour-managed read into an Adobe RGB plane, shown as sRGB again.
    PixelPlane adobePlane(kRGB, -1, ISize(1, 1), adobe);
    qImageToPixelPlane(adobePlane, img, true, true);
    EXPECT_EQ(adobePlane.profile(), adobe);
    // The values stored by the managed read are compared with the same reference as the image
    // shown in Adobe RGB above, because both are the same sRGB pixels converted to that profile.
    const auto stored = interleaved(adobePlane, {Red, Green, Blue});
    int worst = 0;
    for (size_t i = 0; i < stored.size(); ++i)
        worst = std::max(worst, std::abs(int(stored[i]) - int(want[i])));
    EXPECT_LE(worst, 2);
    ASSERT_TRUE(pixelPlaneToQImage(shown, {}, adobePlane, false));
    std::vector<uint8_t> back(want.size());
    // The way back starts from the stored bytes, not from the Little CMS reference, so the
    // deviation of the first conversion is not counted again here.
    lcmsConvert(adobeBytes, TYPE_RGB_8, managerProfileBytes("*sRGB"), TYPE_RGB_8, stored.data(), back.data(),
                131 * 70);
    EXPECT_LE(worstDifference(shown, back), 1);
}

TEST(PlaneToQImageColour, LabPlanesConvertBothWaysAsLittleCmsDoes)
{
    // Colours inside the sRGB gamut: at its surface a precalculated Lab grid
    // (the engine's as Little CMS's own) bends colours by several units.
    std::mt19937 rng(10);
    QImage img = randomImage(100, 66, QImage::Format_ARGB32, rng);
    for (int y = 0; y < 66; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb p = img.pixel(x, y);
            // Maps 0..255 onto 40..215 in integer arithmetic: 0 gives 40, 128 gives 40 + 87 = 127
            // and 255 gives 215. Alpha is passed on unscaled and keeps its full random range.
            auto inner = [](int v) { return 40 + v * 175 / 255; };
            img.setPixel(x, y, qRgba(inner(qRed(p)), inner(qGreen(p)), inner(qBlue(p)), qAlpha(p)));
        }
    const int n = 100 * 66;
    PixelPlane lab(ChannelSet::of({L, A, B, Alpha}), -2, ISize(1, 1));
    qImageToPixelPlane(lab, img, true, true);
    ASSERT_EQ(lab.size(), ISize(100, 66));
    QImage back;
    ASSERT_TRUE(pixelPlaneToQImage(back, {}, lab, false));
    ASSERT_EQ(back.format(), QImage::Format_ARGB32);

    // Into the plane: the image's sRGB as Lab of the working Lab profile.
    std::vector<uint8_t> bgra(size_t(n) * 4);
    for (int y = 0; y < 66; ++y)
        std::memcpy(&bgra[size_t(y) * 400], img.constScanLine(y), 400);
    const QByteArray labProfile = managerProfileBytes("*LabD65"), srgb = managerProfileBytes("*sRGB");
    std::vector<uint16_t> stored(size_t(n) * 3), want(size_t(n) * 3);
    // The format names L, A and B without Alpha, which leaves three 16-bit values per pixel, the
    // layout of TYPE_Lab_16.
    getData(lab, lab.rect(), stored.data(), 0, PixelFormat(ChannelSet::of({L, A, B}), -2));
    lcmsConvert(srgb, TYPE_BGRA_8, labProfile, TYPE_Lab_16, bgra.data(), want.data(), n);
    double worstLab = 0;
    for (int i = 0; i < n; ++i) {
        cmsCIELab a, b;
        // Both sides are decoded to real Lab values before comparing, because a step of the 16-bit
        // code means a different distance on L than on a and b. The limit is then a colour
        // difference and not a number of code steps.
        cmsLabEncoded2Float(&a, &stored[size_t(i) * 3]);
        cmsLabEncoded2Float(&b, &want[size_t(i) * 3]);
        worstLab = std::max(worstLab, cmsDeltaE(&a, &b));
    }
    EXPECT_LE(worstLab, 1.0);
    // Out of it: the stored Lab as sRGB, compared as colours with Little
    // CMS's unoptimised pipeline; the engine's precalculated grid bends dark
    // channels of saturated colours by a few units (Little CMS's own
    // optimised grid by more). Alpha is carried both ways.
    std::vector<uint8_t> rgb(size_t(n) * 3), ours(size_t(n) * 3);
    {
        using namespace Pelor::CMM::Test;
        // The third profile is Little CMS's built-in Lab, used purely as the space to measure in;
        // with a null white point it takes D50.
        LcmsProfile from = lcmsOpen(labProfile), to = lcmsOpen(srgb), lab4(cmsCreateLab4Profile(nullptr));
        LcmsTransform accurate(cmsCreateTransform(from.get(), TYPE_Lab_16, to.get(), TYPE_RGB_8, INTENT_PERCEPTUAL,
                                                  cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE));
        cmsDoTransform(accurate.get(), stored.data(), rgb.data(), cmsUInt32Number(n));
        for (int i = 0; i < n; ++i) {
            // Turns the running index into a position in an image 100 pixels wide: i = 250 is
            // column 50 of row 2.
            const QRgb p = back.pixel(i % 100, i / 100);
            ours[size_t(i) * 3] = uint8_t(qRed(p));
            ours[size_t(i) * 3 + 1] = uint8_t(qGreen(p));
            ours[size_t(i) * 3 + 2] = uint8_t(qBlue(p));
        }
        // The engine's result and the reference both pass through this one transform, so whatever
        // it does to the colours applies to both sides and the distance between them remains
        // meaningful.
        LcmsTransform toLab(cmsCreateTransform(to.get(), TYPE_RGB_8, lab4.get(), TYPE_Lab_DBL,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
        std::vector<cmsCIELab> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        cmsDoTransform(toLab.get(), ours.data(), a.data(), cmsUInt32Number(n));
        cmsDoTransform(toLab.get(), rgb.data(), b.data(), cmsUInt32Number(n));
        double worst = 0;
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, cmsDeltaE(&a[size_t(i)], &b[size_t(i)]));
        // Written to the test report even when the check passes, so a slow drift towards the limit
        // can be seen.
        RecordProperty("worstDeltaE", std::to_string(worst));
        EXPECT_LE(worst, 2.0);
    }
    // The alpha must survive exactly, although the plane stores 16 bits: 8-bit a becomes a * 257
    // and rounds back to a.
    for (int y = 0; y < 66; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(qAlpha(img.pixel(x, y)), qAlpha(back.pixel(x, y))) << x << "," << y;
}

TEST(ConvertQImageFromSRGB, ConvertsInPlaceIntoTheProfile)
{
    const auto adobe = systemProfileObject("compatibleWithAdobeRGB1998.icc");
    if (!adobe)
        GTEST_SKIP() << "the system's Adobe RGB profile is missing";
    std::mt19937 rng(11);
    const QImage original = randomImage(90, 45, QImage::Format_ARGB32, rng);
    // Copies of a QImage share their pixels until one is written. The checks against the original
    // therefore also require that the in-place conversion detaches its image first.
    QImage img = original;
    convertQImageFromSRGB(img, adobe, sXFormOptions());
    std::vector<uint8_t> bgra(size_t(90) * 45 * 4), want(size_t(90) * 45 * 3);
    for (int y = 0; y < 45; ++y)
        std::memcpy(&bgra[size_t(y) * 90 * 4], original.constScanLine(y), 90 * 4);
    lcmsConvert(managerProfileBytes("*sRGB"), TYPE_BGRA_8,
                Pelor::CMM::Test::readAll(Pelor::CMM::Test::systemProfile("compatibleWithAdobeRGB1998.icc")),
                TYPE_RGB_8, bgra.data(), want.data(), 90 * 45);
    EXPECT_LE(worstDifference(img, want), 1);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 90; ++x)
            ASSERT_EQ(qAlpha(img.pixel(x, y)), qAlpha(original.pixel(x, y)));

    // Into sRGB itself nothing changes; other formats become 32-bit first.
    QImage same = original;
    convertQImageFromSRGB(same, cManagerCMM_Profile::Instance()->GetProfile("*sRGB"), sXFormOptions());
    expectSamePixels(same, original);
    // A 24-bit image has no alpha, so it is expected back as RGB32 and not ARGB32. The colour is
    // saturated so that the move to the wider Adobe RGB visibly changes its numbers.
    QImage packed(20, 10, QImage::Format_RGB888);
    packed.fill(qRgb(200, 30, 60));
    convertQImageFromSRGB(packed, adobe, sXFormOptions());
    EXPECT_EQ(packed.format(), QImage::Format_RGB32);
    EXPECT_NE(packed.pixel(0, 0), qRgb(200, 30, 60));
    // A null image has to pass through unharmed and stay null.
    QImage null;
    convertQImageFromSRGB(null, adobe, sXFormOptions());
    EXPECT_TRUE(null.isNull());
}

// ---------------------------------------------------------------------------
// Thumbnails, ramps, resampling

TEST(Thumbnail, Sizes)
{
    // The longer side is reduced to maxSide and the other one scaled and rounded to nearest:
    // 1000x15 gives 1.5 and so 2, 1000x14 gives 1.4 and so 1. A side does not drop below 1, as
    // 1000x1 shows, and a source that already fits, like 50x40, is not enlarged.
    const struct {
        ISize source;
        int maxSide;
        ISize want;
    } cases[] = {
        {{1000, 500}, 100, {100, 50}}, {{150, 100}, 100, {100, 67}}, {{50, 40}, 100, {50, 40}},
        {{1000, 1}, 100, {100, 1}},    {{1, 1000}, 100, {1, 100}},   {{300, 201}, 100, {100, 67}},
        {{201, 300}, 100, {67, 100}},  {{1000, 15}, 100, {100, 2}},  {{1000, 14}, 100, {100, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thumbnailSize(c.source, c.maxSide), c.want) << c.source.w << "x" << c.source.h;
        PixelPlane plane(kRGB, -1, c.source);
        QImage img;
        ASSERT_TRUE(thumbnail(img, plane, c.maxSide));
        EXPECT_EQ(img.size(), QSize(c.want.w, c.want.h)) << c.source.w << "x" << c.source.h;
    }
}

TEST(Thumbnail, ContentSurvivesTheReduction)
{
    // Left half red, right half blue, with mixed channel types.
    PixelPlane plane(kRGB, -1, ISize(1000, 500));
    // Blue is now float while Red and Green stay 8-bit. The fill values must match: a byte of 255
    // for Red and a float of 1.0 for Blue both mean full intensity.
    plane.addChannel(Blue, -3);
    const uint8_t full = 255;
    const float one = 1.0f;
    plane.channelForWrite(Red)->fillRect(IRect(0, 0, 500, 500), &full);
    plane.channelForWrite(Blue)->fillRect(IRect(500, 0, 1000, 500), &one);
    QImage img;
    ASSERT_TRUE(thumbnail(img, plane, 100));
    ASSERT_EQ(img.size(), QSize(100, 50));
    // The sample points lie well inside their halves, the border being at x = 50, so the colours
    // must be exact whatever the averaging does at the edge.
    EXPECT_EQ(img.pixel(10, 25), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(90, 25), qRgb(0, 0, 255));
}

// A plane with a single channel is shown as a grey ramp of that channel, even when it is Alpha:
// the value 77 appears as opaque grey, not as transparency.
TEST(Thumbnail, SingleChannelPlaneRampsFromBlackToWhite)
{
    PixelPlane plane(ChannelSet::of({Alpha}), -1, ISize(40, 30));
    const uint8_t v = 77;
    plane.channelForWrite(Alpha)->fillRect(IRect(0, 0, 20, 30), &v);
    QImage img;
    ASSERT_TRUE(thumbnail(img, plane, 100));
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(5, 5), qRgb(77, 77, 77));
    EXPECT_EQ(img.pixel(25, 5), qRgb(0, 0, 0));

    DataChannel ch(ISize(400, 100), -2);
    QImage small;
    ASSERT_TRUE(thumbnail(small, ch, QColor(255, 0, 0), 50));
    // 400x100 at a limit of 50 gives 12.5 for the height, which rounds up to 13.
    EXPECT_EQ(small.size(), QSize(50, 13));
    // Element type 3 has no rendering here: the call still reports success and leaves the given
    // image as it was, hence the 1x1 size below.
    DataChannel user(ISize(10, 10), 3);
    QImage untouched(1, 1, QImage::Format_RGB32);
    ASSERT_TRUE(thumbnail(untouched, user, Qt::white, 5));
    EXPECT_EQ(untouched.size(), QSize(1, 1));
}

TEST(ChannelRamp, ValuesSelectRampEntries)
{
    DataChannel u8(ISize(256, 1), -1);
    std::vector<uint8_t> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[size_t(i)] = uint8_t(i);
    setData(u8, u8.rect(), ramp.data(), 256);
    QImage img;
    channelToQImage(img, u8, Qt::black, Qt::white, true);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(img.pixel(i, 0), qRgb(i, i, i));

    DataChannel u16(ISize(3, 1), -2);
    // Chosen around the first step of the ramp. An index is the value divided by 257 and rounded
    // down: 65535 gives 255, 257 gives 1 and 256 gives 0. Taking the high byte, or rounding to
    // nearest, would turn 256 into 1.
    const uint16_t w[3] = {65535, 256, 257};
    setData(u16, u16.rect(), w, 6);
    // With false as the last argument the result stays indexed, so pixelIndex() reveals the chosen
    // ramp entry directly, apart from the colour it stands for.
    channelToQImage(img, u16, Qt::black, Qt::white, false);
    ASSERT_EQ(img.format(), QImage::Format_Indexed8);
    EXPECT_EQ(img.pixelIndex(0, 0), 255);
    EXPECT_EQ(img.pixelIndex(1, 0), 0);
    EXPECT_EQ(img.pixelIndex(2, 0), 1);

    DataChannel f(ISize(5, 1), -3);
    // Covers the range and its outside: 0.5 * 255 = 127.5 rounds to 128 and 0.25 * 255 = 63.75 to
    // 64, values beyond 0..1 are clamped to the ends, and NaN, which fails ordinary range
    // comparisons, has to end at entry 0.
    const float fv[5] = {0.5f, 1.5f, -0.2f, std::numeric_limits<float>::quiet_NaN(), 0.25f};
    setData(f, f.rect(), fv, 20);
    channelToQImage(img, f, Qt::black, Qt::white, true);
    EXPECT_EQ(qRed(img.pixel(0, 0)), 128);
    EXPECT_EQ(qRed(img.pixel(1, 0)), 255);
    EXPECT_EQ(qRed(img.pixel(2, 0)), 0);
    EXPECT_EQ(qRed(img.pixel(3, 0)), 0);
    EXPECT_EQ(qRed(img.pixel(4, 0)), 64);

    // The ramp formula, in every component.
    channelToQImage(img, u8, QColor(0, 0, 0, 0), QColor(255, 255, 255, 255), false);
    EXPECT_EQ(img.color(128), qRgba(128, 128, 128, 128));
    channelToQImage(img, u8, QColor(200, 10, 0), QColor(20, 250, 0), false);
    for (int i = 0; i < 256; ++i) {
        // Interpolation with 127 added for rounding. Red falls from 200 to 20: i = 0 gives 51127 /
        // 255 = 200, i = 128 gives 28087 / 255 = 110 and i = 255 gives 5227 / 255 = 20. The
        // numerator stays positive, so integer division rounds down for falling ramps as well as
        // rising ones.
        ASSERT_EQ(qRed(img.color(i)), (255 * 200 + 127 + i * (20 - 200)) / 255);
        ASSERT_EQ(qGreen(img.color(i)), (255 * 10 + 127 + i * (250 - 10)) / 255);
    }

    // Two cases that must not be confused: a channel of element type 3 leaves the image untouched,
    // while an empty channel replaces it with a null image.
    QImage keep(2, 2, QImage::Format_RGB32);
    channelToQImage(keep, DataChannel(ISize(3, 3), 3), Qt::black, Qt::white, true);
    EXPECT_EQ(keep.size(), QSize(2, 2));
    channelToQImage(keep, DataChannel(), Qt::black, Qt::white, true);
    EXPECT_TRUE(keep.isNull());
}

// The resampler takes four source pixels for each target pixel, two columns by two rows, and
// averages them without weights. The test repeats its fixed-point arithmetic step by step, so a
// change of truncation or order there needs the same change here.
TEST(Resampled, FourSamplesAveragedPairwiseRoundingDown)
{
    QImage two(2, 2, QImage::Format_ARGB32);
    two.setPixel(0, 0, qRgba(10, 0, 255, 1));
    two.setPixel(1, 0, qRgba(11, 0, 255, 2));
    two.setPixel(0, 1, qRgba(12, 3, 0, 3));
    two.setPixel(1, 1, qRgba(14, 4, 1, 4));
    const QImage one = resampled(two, 1, 1);
    ASSERT_EQ(one.format(), QImage::Format_ARGB32);
    // avg(avg(10, 11), avg(12, 14)) = avg(10, 13) = 11.
    EXPECT_EQ(one.pixel(0, 0), qRgba(11, 1, 127, 2));

    std::mt19937 rng(6);
    for (int trial = 0; trial < 20; ++trial) {
        // The source may be smaller or larger than the target, so enlarging, where the four
        // samples can fall on the same pixel, is covered as well as reducing.
        const int sw = 1 + int(rng() % 300), sh = 1 + int(rng() % 200);
        const int dw = 1 + int(rng() % 150), dh = 1 + int(rng() % 150);
        const QImage src = randomImage(sw, sh, QImage::Format_RGB32, rng);
        const QImage out = resampled(src, dw, dh);
        ASSERT_EQ(out.size(), QSize(dw, dh));
        // Source step per target pixel in 256ths, rounded down. Five pixels reduced to three give
        // 1280 / 3 = 426.
        const int64_t xs = int64_t(sw) * 256 / dw, ys = int64_t(sh) * 256 / dh;
        for (int i = 0; i < dh; ++i)
            for (int j = 0; j < dw; ++j) {
                // Samples sit at one quarter and three quarters of each step. With a step of 426
                // the column offsets are 106 and 319, so the targets read columns (0, 1), (2, 2)
                // and (3, 4). The second offset is truncated differently for rows and columns: a
                // step of 259 gives 64 + 129 = 193 for y but 777 / 4 = 194 for x.
                const int y0 = int((ys / 4 + i * ys) >> 8), y1 = int((ys / 4 + ys / 2 + i * ys) >> 8);
                const int x0 = int((xs / 4 + j * xs) >> 8), x1 = int((3 * xs / 4 + j * xs) >> 8);
                // Holds because both offsets stay below one step when the step is positive, and
                // the steps together do not exceed the source size; it guards the pixel() calls
                // below against a slip in the formula.
                ASSERT_LT(std::max(y0, y1), sh);
                ASSERT_LT(std::max(x0, x1), sw);
                for (int shift : {0, 8, 16, 24}) {
                    auto c = [&](int x, int y) { return int(src.pixel(x, y) >> shift) & 255; };
                    // The order of averaging counts, since each division rounds down: 0 and 1
                    // above 1 and 2 give 0 and 1, then 0, while the sum of all four divided by 4
                    // would give 1.
                    const int want = ((c(x0, y0) + c(x1, y0)) / 2 + (c(x0, y1) + c(x1, y1)) / 2) / 2;
                    ASSERT_EQ(int(out.pixel(j, i) >> shift) & 255, want) << trial << " " << j << "," << i;
                }
            }
    }

    QImage gray(8, 8, QImage::Format_Grayscale8);
    gray.fill(100);
    // Target sizes of zero or less are raised to 1, and a format other than the 32-bit ones is
    // converted before sampling, so grey 100 returns as an RGB32 pixel.
    const QImage g = resampled(gray, 0, -3);
    EXPECT_EQ(g.format(), QImage::Format_RGB32);
    EXPECT_EQ(g.size(), QSize(1, 1));
    EXPECT_EQ(g.pixel(0, 0), qRgb(100, 100, 100));
    EXPECT_TRUE(resampled(QImage(), 5, 5).isNull());
}

} // namespace QImageConversionTestFile
