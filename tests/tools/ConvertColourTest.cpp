// Colour on the way out of canvora-convert: every row of
// tests/data/colour/README.md run through the converter, against Little CMS
// converting the same samples through the same embedded profiles to its
// sRGB (perceptual with black-point compensation, the program's defaults;
// unoptimised, as its optimised integer path samples linear curves too
// coarsely in the shadows), with the files read back by ImageMagick and by
// the test's own reading of the embedded profiles. Pictures already in sRGB
// go to BMP with their samples untouched.

#include "fileformat/core/FileFormatBase.h"
#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/TestSupport.h"
#include "tests/tools/ConvertTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace ConvertColourTestFile {

namespace {

using namespace Pelor::Test::Convert;
using Pelor::Test::Tiff::haveTool;

QString colourFile(const char* name)
{
    return QString::fromStdString(Pelor::Test::dataFile(std::string("colour/") + name).string());
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The samples of an uncompressed one-strip little-endian TIFF, as the
// committed files are: 8-bit ones as they are, 16-bit ones as words.
std::vector<int> tiffSamples(const QByteArray& tiff, int& bits)
{
    const auto u16 = [&](int at) { return int(qFromLittleEndian<quint16>(tiff.constData() + at)); };
    const auto u32 = [&](int at) { return int(qFromLittleEndian<quint32>(tiff.constData() + at)); };
    const int ifd = u32(4);
    int offset = 0, count = 0;
    bits = 0;
    for (int e = 0; e < u16(ifd); ++e) {
        const int at = ifd + 2 + 12 * e;
        const int tag = u16(at), n = u32(at + 4);
        if (tag == 258)
            bits = n * 2 <= 4 ? u16(at + 8) : u16(u32(at + 8));
        else if (tag == 273)
            offset = u32(at + 8);
        else if (tag == 279)
            count = u32(at + 8);
    }
    std::vector<int> samples;
    for (int i = 0; i < (bits == 16 ? count / 2 : count); ++i)
        samples.push_back(bits == 16 ? u16(offset + 2 * i) : uint8_t(tiff[offset + i]));
    return samples;
}

std::vector<int> wordsOf(const QByteArray& bytes, int depth)
{
    std::vector<int> out;
    for (int i = 0; i + depth / 8 <= bytes.size(); i += depth / 8)
        out.push_back(depth == 16 ? int(qFromBigEndian<quint16>(bytes.constData() + i)) : uint8_t(bytes[i]));
    return out;
}

enum class Input { Rgb, Gray, Lab };

// Little CMS's sRGB of the samples, at the given output depth: RGB and grey
// through the profile's bytes, CIELab (the file's signed a and b) as Lab
// with a D65 white, what the program takes a Lab picture without profile
// for.
std::vector<int> lcmsSRGB(const QByteArray& icc, Input input, int bits, const std::vector<int>& samples, int outBits)
{
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsHPROFILE in = input == Input::Lab ? cmsCreateLab4Profile(&d65)
                                         : cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    const int channels = input == Input::Gray ? 1 : 3;
    const cmsUInt32Number inType = input == Input::Lab ? TYPE_Lab_DBL
                                   : input == Input::Gray ? (bits == 16 ? TYPE_GRAY_16 : TYPE_GRAY_8)
                                                          : (bits == 16 ? TYPE_RGB_16 : TYPE_RGB_8);
    cmsHTRANSFORM t = in ? cmsCreateTransform(in, inType, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                              cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE)
                         : nullptr;
    std::vector<int> result;
    const double top = outBits == 16 ? 65535.0 : 255.0;
    for (size_t p = 0; t && p + size_t(channels) <= samples.size(); p += size_t(channels)) {
        double rgb[3] = {};
        if (input == Input::Lab) {
            const double full = bits == 16 ? 65535.0 : 255.0;
            const auto signedAb = [&](int v) { return bits == 16 ? int16_t(v) / 256.0 : double(int8_t(v)); };
            const cmsCIELab lab{samples[p] * 100.0 / full, signedAb(samples[p + 1]), signedAb(samples[p + 2])};
            cmsDoTransform(t, &lab, rgb, 1);
        } else if (bits == 16) {
            const uint16_t px[3] = {uint16_t(samples[p]), uint16_t(samples[p + (channels > 1 ? 1 : 0)]),
                                    uint16_t(samples[p + (channels > 1 ? 2 : 0)])};
            cmsDoTransform(t, px, rgb, 1);
        } else {
            const uint8_t px[3] = {uint8_t(samples[p]), uint8_t(samples[p + (channels > 1 ? 1 : 0)]),
                                   uint8_t(samples[p + (channels > 1 ? 2 : 0)])};
            cmsDoTransform(t, px, rgb, 1);
        }
        for (double v : rgb)
            result.push_back(int(std::lround(std::clamp(v, 0.0, 1.0) * top)));
    }
    if (t)
        cmsDeleteTransform(t);
    if (in)
        cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

// What must come out (tests/data/colour/README.md).
enum class Outcome {
    Converted, // to 8-bit sRGB RGB (BMP, TGA): Little CMS's samples, within one step
    Kept,      // the profile written as the engine writes it, the samples as they were
    Lab16Png,  // a 16-bit PNG of Little CMS's sRGB, within a quarter of an 8-bit step
    Lab8Png,   // an 8-bit PNG of Little CMS's sRGB, within one step
};

struct Row {
    const char* file;
    const char* extension;
    Input input;
    Outcome outcome;
    // The README's example: a pixel, and the sRGB sample it shows as
    // (every channel of a neutral pixel; the green one of a coloured one).
    int pixel;
    int shows;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.file << " to ." << row.extension; }

const Row kRows[] = {
    {"rgb8-compatibleWithAdobeRGB1998.tif", "bmp", Input::Rgb, Outcome::Converted, 5, 57},
    {"rgb8-compatibleWithAdobeRGB1998.tif", "tga", Input::Rgb, Outcome::Converted, 5, 57},
    {"rgb8-ProPhotoRGB-v4.tif", "png", Input::Rgb, Outcome::Kept, 3, 161},
    {"rgb8-ProPhotoRGB-v4.tif", "jpg", Input::Rgb, Outcome::Kept, 3, 161},
    {"rgb8-ProPhotoRGB-v4.tif", "tif", Input::Rgb, Outcome::Kept, 3, 161},
    {"rgb16-srgb_linear_v2.tif", "bmp", Input::Rgb, Outcome::Converted, 6, 63},
    {"rgb16-srgb_linear_v2.tif", "png", Input::Rgb, Outcome::Kept, 6, 63},
    {"rgb16-rec709_linear_v2.tif", "bmp", Input::Rgb, Outcome::Converted, 6, 63},
    {"gray16-Gray.icc-gamma1.tif", "bmp", Input::Gray, Outcome::Converted, 4, 39},
    {"lab16-neutral-noprofile.tif", "png", Input::Lab, Outcome::Lab16Png, 4, 16200},
    {"lab8-neutral-noprofile.tif", "png", Input::Lab, Outcome::Lab8Png, 4, 63},
};

class ConvertColour : public testing::TestWithParam<Row> {};

} // namespace

TEST_P(ConvertColour, TheOutputShowsTheColoursLittleCmsGives)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    const Row& row = GetParam();
    const QByteArray input = bytesOf(colourFile(row.file));
    ASSERT_FALSE(input.isEmpty());
    int bits = 0;
    const std::vector<int> samples = tiffSamples(input, bits);
    const QByteArray icc = Pelor::Test::tiffEmbeddedProfile(input);
    ASSERT_EQ(icc.isEmpty(), row.input == Input::Lab);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.%1").arg(QLatin1String(row.extension)));
    const ConvertRun run = convert(colourFile(row.file), out);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    const size_t channel = 1; // the README names the green sample of a coloured pixel

    switch (row.outcome) {
    case Outcome::Converted: {
        const std::vector<int> want = lcmsSRGB(icc, row.input, bits, samples, 8);
        const std::vector<int> got = wordsOf(uprightSamples(out, "rgb"), 8);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_LE(std::abs(got[i] - want[i]), 1) << "sample " << i << ": " << got[i] << " for " << want[i];
        EXPECT_NEAR(got[size_t(row.pixel) * 3 + channel], row.shows, 1);
        break;
    }
    case Outcome::Kept: {
        // The profile is in the file as the engine writes the one it read,
        // and Little CMS reads the file's samples through it as the README
        // says; lossless files keep the samples.
        const QByteArray file = bytesOf(out);
        const QByteArray embedded = QByteArray(row.extension) == "png"   ? Pelor::Test::pngEmbeddedProfile(file)
                                    : QByteArray(row.extension) == "jpg" ? Pelor::Test::jpegEmbeddedProfile(file)
                                                                         : Pelor::Test::tiffEmbeddedProfile(file);
        const Pelor::CMM::cProfile::ptr_t read = Pelor::Test::profileOfBytes(icc);
        ASSERT_TRUE(read);
        EXPECT_EQ(embedded, Pelor::Document::FileFormat::SerializedProfile(read));
        const std::vector<int> shown = lcmsSRGB(embedded, row.input, bits, samples, 8);
        ASSERT_EQ(shown.size(), samples.size());
        EXPECT_EQ(shown, lcmsSRGB(icc, row.input, bits, samples, 8)) << "the same colours as the input's profile";
        EXPECT_EQ(shown[size_t(row.pixel) * 3 + channel], row.shows);
        // The first picture of the file (a TIFF also holds a thumbnail).
        if (QByteArray(row.extension) != "jpg") {
            EXPECT_EQ(wordsOf(magickSamples(out + QStringLiteral("[0]"), "rgb", bits), bits), samples);
        }
        break;
    }
    case Outcome::Lab16Png:
    case Outcome::Lab8Png: {
        const int depth = row.outcome == Outcome::Lab16Png ? 16 : 8;
        const std::vector<int> want = lcmsSRGB(icc, row.input, bits, samples, depth);
        const std::vector<int> got = wordsOf(magickSamples(out, "rgb", depth), depth);
        ASSERT_EQ(got.size(), want.size());
        const int tolerance = depth == 16 ? 64 : 1;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_LE(std::abs(got[i] - want[i]), tolerance) << "sample " << i << ": " << got[i] << " for " << want[i];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[size_t(row.pixel) * 3 + size_t(c)], row.shows, tolerance) << "a neutral grey";
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(ColourReadme, ConvertColour, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             std::string name = std::string(info.param.file) + "_to_" + info.param.extension;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

namespace {

// A 4 x 4 uncompressed RGB TIFF (little-endian, one strip) of the samples,
// with the profile embedded when given.
QByteArray rgbTiff(const std::vector<uint8_t>& samples, const QByteArray& icc)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const int entries = icc.isEmpty() ? 9 : 10;
    const uint32_t ifdEnd = 8 + 2 + 12 * uint32_t(entries) + 4;
    const uint32_t bitsAt = ifdEnd, stripAt = bitsAt + 6, iccAt = stripAt + uint32_t(samples.size());
    std::vector<Entry> ifd = {{256, 4, 1, 4},    {257, 4, 1, 4}, {258, 3, 3, bitsAt},
                              {259, 3, 1, 1},    {262, 3, 1, 2}, {273, 4, 1, stripAt},
                              {277, 3, 1, 3},    {278, 4, 1, 4}, {279, 4, 1, uint32_t(samples.size())}};
    if (!icc.isEmpty())
        ifd.push_back({34675, 7, uint32_t(icc.size()), iccAt});
    QByteArray out("II*\0", 4);
    const auto u16 = [&](uint32_t v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    u32(8);
    u16(uint16_t(entries));
    for (const Entry& e : ifd) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        if (e.type == 3 && e.count == 1)
            u16(e.value), u16(0);
        else
            u32(e.value);
    }
    u32(0);
    u16(8), u16(8), u16(8);
    out.append(reinterpret_cast<const char*>(samples.data()), int(samples.size()));
    return out + icc;
}

QByteArray lcmsSRGBBytes(double version, const char* description)
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(p, version);
    if (description) {
        cmsMLU* text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(text, "en", "US", description);
        cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
        cmsMLUfree(text);
    }
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    QByteArray bytes(int(n), '\0');
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

} // namespace

// No needless conversion: a picture in sRGB (without a profile, with Little
// CMS's sRGB as version 2 or 4, or with sRGB's colours under another
// description) goes to BMP with every sample as it was.
TEST(ConvertColourSRGB, ASRGBPictureGoesToBmpWithItsSamplesUntouched)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    std::vector<uint8_t> samples(4 * 4 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t((i * 67 + 3) % 256);
    const struct {
        const char* name;
        QByteArray icc;
    } cases[] = {
        {"no profile", QByteArray()},
        {"Little CMS's sRGB, version 2", lcmsSRGBBytes(2.1, nullptr)},
        {"Little CMS's sRGB, version 4", lcmsSRGBBytes(4.3, nullptr)},
        {"sRGB's colours described \"Office monitor\"", lcmsSRGBBytes(2.1, "Office monitor")},
    };
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.tif")), out = dir.filePath(QStringLiteral("out.bmp"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(rgbTiff(samples, c.icc));
        file.close();
        const ConvertRun run = convert(in, out);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        const QByteArray got = uprightSamples(out, "rgb");
        EXPECT_EQ(got, QByteArray(reinterpret_cast<const char*>(samples.data()), int(samples.size())));
    }
}

} // namespace ConvertColourTestFile
