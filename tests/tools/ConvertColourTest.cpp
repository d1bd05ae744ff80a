// Colour on the way out of canvora-convert: every row of
// tests/data/colour/README.md run through the converter, against Little CMS
// converting the same samples through the same embedded profiles to its
// sRGB (perceptual with black-point compensation, the program's defaults;
// unoptimised, as its optimised integer path samples linear curves too
// coarsely in the shadows), with the files read back by ImageMagick,
// poppler's pdfimages and rsvg-convert, and by the test's own reading of the
// embedded profiles: the formats that keep no profile (BMP, TGA, Radiance
// HDR, PDF, SVG) get the colours converted, the others the file's own
// profile bytes with the samples as they were. Pictures already in sRGB go
// to BMP with their samples untouched; narrow pictures go to Radiance flat.
// (The round trips and the damaged profiles: ConvertProfileTest.cpp.)

#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/TestSupport.h"
#include "tests/tools/ConvertColourSupport.h"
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

// What must come out (tests/data/colour/README.md).
enum class Outcome {
    Converted,   // to 8-bit sRGB RGB (BMP, TGA): Little CMS's samples, within one step
    ConvertedDE, // the same, every pixel within `tolerance` CIEDE2000 of Little CMS's
    ConvertedMeanDE, // the same, the pixels within 1 CIEDE2000 of Little CMS's on average
    Kept,        // the profile written as the file's own bytes, the samples as they were
    Lab16Png,    // a 16-bit PNG of Little CMS's sRGB, within a quarter of an 8-bit step
    Lab8Png,     // an 8-bit PNG of Little CMS's sRGB, within one step
    Lab16PngMeanDE, // a 16-bit PNG of Little CMS's sRGB, within its 16-bit path's mean CIEDE2000 (+0.01)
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
    // Converted: the largest step off Little CMS's samples (Radiance's
    // shared exponent leaves the smaller channels of a pixel coarser).
    int tolerance = 1;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.file << " to ." << row.extension; }

const Row kRows[] = {
    {"rgb8-compatibleWithAdobeRGB1998.tif", "bmp", Input::Rgb, Outcome::Converted, 5, 57},
    {"rgb8-compatibleWithAdobeRGB1998.tif", "tga", Input::Rgb, Outcome::Converted, 5, 57},
    // The other formats that keep no profile convert as BMP and TGA do:
    // Radiance HDR, PDF, and SVG's pictures.
    {"rgb8-compatibleWithAdobeRGB1998.tif", "hdr", Input::Rgb, Outcome::Converted, 5, 57, 2},
    {"rgb8-compatibleWithAdobeRGB1998.tif", "pdf", Input::Rgb, Outcome::Converted, 5, 57},
    {"rgb8-compatibleWithAdobeRGB1998.tif", "svg", Input::Rgb, Outcome::Converted, 5, 57},
    {"rgb8-SwappedRedAndGreen.tif", "svg", Input::Rgb, Outcome::Converted, 1, 255},
    {"rgb8-ProPhotoRGB-v4.tif", "png", Input::Rgb, Outcome::Kept, 3, 161},
    {"rgb8-ProPhotoRGB-v4.tif", "jpg", Input::Rgb, Outcome::Kept, 3, 161},
    {"rgb8-ProPhotoRGB-v4.tif", "tif", Input::Rgb, Outcome::Kept, 3, 161},
    {"rgb16-srgb_linear_v2.tif", "bmp", Input::Rgb, Outcome::Converted, 6, 63},
    {"rgb16-srgb_linear_v2.tif", "png", Input::Rgb, Outcome::Kept, 6, 63},
    {"rgb16-rec709_linear_v2.tif", "bmp", Input::Rgb, Outcome::Converted, 6, 63},
    {"gray16-Gray.icc-gamma1.tif", "bmp", Input::Gray, Outcome::Converted, 4, 39},
    // A gamma 1.0 grey profile described "Gray Gamma 2.2": converted and
    // kept as its curve says, not as the built-in gamma 2.2.
    {"gray8-graygamma22-is-linear.tif", "bmp", Input::Gray, Outcome::Converted, 6, 152},
    {"gray8-graygamma22-is-linear.tif", "png", Input::Gray, Outcome::Kept, 6, 152},
    // Dark saturated reds through a version 4 table profile: black-point
    // compensation from the version 4 reference black.
    {"rgb8-rgb_mAB_v4_small-reds.tif", "bmp", Input::Rgb, Outcome::ConvertedDE, 3, 0},
    // Neutrals through the ICC's sRGB v4 preference tables stay neutral:
    // pixel 13, grey 247, gives 247 (it was (253, 248, 250)).
    {"rgb8-sRGB_v4_ICC_preference-neutrals.tif", "bmp", Input::Rgb, Outcome::Converted, 13, 247},
    // Profiles described as built-in ones over tables of their own are
    // converted through their tables: a naive CMYK table "CMYK virtual
    // profile" (CMYK (100, 0, 25, 0), pixel 505, shows (0, 255, 191); it gave
    // (0, 157, 187) as the built-in CMYK), kept with its own bytes where the
    // format stores a profile; a Lab table taking L x 0.8 "Lab D50 identity"
    // (on average: the engine zeroes the negative XYZ of its impossible
    // colours, dark and saturated, where Little CMS goes on).
    // (The 8-bit rounding of the two engines' four-dimensional tables leaves
    // up to 1.03 CIEDE2000 between them: within 2 for these.)
    {"cmyk8-naive-described-CMYK-virtual-profile.tif", "bmp", Input::Cmyk, Outcome::ConvertedDE, 505, 255, 2},
    {"cmyk8-naive-described-CMYK-virtual-profile.tif", "tif", Input::Cmyk, Outcome::Kept, 505, 255},
    {"cmyk8-naive.tif", "bmp", Input::Cmyk, Outcome::ConvertedDE, 505, 255, 2},
    {"lab8-L-times-0.8-described-Lab-D50-identity.tif", "bmp", Input::Lab, Outcome::ConvertedMeanDE, 0, 0},
    // Grey in a gamma 2.2 D65 profile described "Gray Gamma 2.2", the
    // built-in grey's colours, goes to the formats that keep no profile
    // converted, as the greys of sRGB: 20 (pixel 6) gives 12 (it stayed 20).
    {"gray8-gamma22-d65-GrayGamma22.tif", "bmp", Input::Gray, Outcome::Converted, 6, 12},
    {"gray8-gamma22-d65-GrayGamma22.tif", "tga", Input::Gray, Outcome::Converted, 6, 12},
    // 16-bit grey under a profile with sRGB's curve, whose greys are
    // sRGB's, goes to 8 bits keeping that profile's colours: 1533 (pixel
    // 39) gives 6 (it gave 9: the darks went through the built-in grey).
    {"gray16-srgbtrc-d50.tif", "bmp", Input::Gray, Outcome::ConvertedDE, 39, 6},
    {"gray16-srgbtrc-d50.tif", "tga", Input::Gray, Outcome::ConvertedDE, 39, 6},
    {"lab16-neutral-noprofile.tif", "png", Input::Lab, Outcome::Lab16Png, 4, 16200},
    // 16-bit Lab of a chart of colours under Little CMS's version 4 Lab
    // identity (lutAtoB of B curves): as close to Little CMS's exact colours
    // as its own 16-bit path comes (0.15 mean CIEDE2000; ours 0.13, where
    // it was 0.71, 546 of 65535 off the untagged picture's output in the
    // mean, before the tables' own Lab encoding was kept on the picture's
    // side and the identity had no black of its own to compensate).
    {"lab16_identity_v4.tif", "png", Input::Lab, Outcome::Lab16PngMeanDE, 0, 0},
    {"lab8-neutral-noprofile.tif", "png", Input::Lab, Outcome::Lab8Png, 4, 63},
};

class ConvertColour : public testing::TestWithParam<Row> {};

// A row's test name: its file and extension, every other character '_'.
template <class R>
std::string rowName(const testing::TestParamInfo<R>& info)
{
    std::string name = std::string(info.param.file) + "_to_" + info.param.extension;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// The 8-bit samples of a converted output as other programs read them:
// ImageMagick (BMP and TGA turned upright; Radiance values taken as they
// are, not as linear light), the picture of a PDF as poppler's pdfimages
// takes it out, an SVG as rsvg-convert draws it.
std::vector<int> convertedSamples(const QString& out, const QString& extension, const QTemporaryDir& dir)
{
    using Pelor::Test::Tiff::runTool;
    QString picture = out;
    if (extension == QLatin1String("pdf")) {
        runTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), out, dir.filePath(QStringLiteral("image"))});
        picture = dir.filePath(QStringLiteral("image-000.png"));
    } else if (extension == QLatin1String("svg")) {
        picture = dir.filePath(QStringLiteral("drawn.png"));
        runTool(QStringLiteral("rsvg-convert"), {out, QStringLiteral("-o"), picture});
    } else if (extension == QLatin1String("hdr")) {
        QByteArray raw;
        runTool(QStringLiteral("convert"), {out, QStringLiteral("-set"), QStringLiteral("colorspace"),
                                            QStringLiteral("sRGB"), QStringLiteral("-depth"), QStringLiteral("8"),
                                            QStringLiteral("rgb:-")},
                &raw);
        return wordsOf(raw, 8);
    }
    return wordsOf(uprightSamples(picture, "rgb"), 8);
}

// What the converter says of a file that went through without a word of
// its colours: nothing, but where the input holds a description (the JSON
// one tifffile wrote into two of the pictures) that a writer of no EXIF
// leaves out, the line telling it.
QByteArray expectedWords(const QByteArray& input, int bits, const QString& out, const char* extension)
{
    const QByteArray e(extension);
    // A 16-bit source in a writer of 8-bit samples alone.
    const char* eightBits = e == "bmp" ? "BMP" : e == "tga" ? "TGA" : e == "jpg" ? "JPEG" : e == "webp" ? "WebP"
                                                                                                        : nullptr;
    const QByteArray depth = bits == 16 && eightBits
                                 ? "canvora-convert: " + out.toUtf8() + ": the 16-bit samples are not kept (the " +
                                       eightBits + " writer writes samples of at most 8 bits): the picture is saved "
                                                   "at 8 bits\n"
                                 : QByteArray();
    const char* writer = e == "png"   ? "PNG"
                         : e == "bmp" ? "BMP"
                         : e == "tga" ? "TGA"
                         : e == "hdr" ? "Radiance HDR"
                         : e == "pdf" ? "PDF"
                         : e == "svg" ? "SVG"
                                      : nullptr;
    if (!writer || !input.contains("{\"shape\""))
        return depth;
    return depth + "canvora-convert: " + out.toUtf8() + ": the EXIF field ImageDescription is not kept (the " +
           writer + " writer writes no EXIF)\n";
}

bool haveReaderFor(const char* extension)
{
    const QByteArray e(extension);
    return e == "pdf" ? haveTool("pdfimages") : e == "svg" ? haveTool("rsvg-convert") : true;
}

} // namespace

TEST_P(ConvertColour, TheOutputShowsTheColoursLittleCmsGives)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    const Row& row = GetParam();
    if (!haveReaderFor(row.extension))
        GTEST_SKIP() << "no reader of ." << row.extension;
    const QByteArray input = bytesOf(colourFile(row.file));
    ASSERT_FALSE(input.isEmpty());
    int bits = 0;
    const std::vector<int> samples = tiffSamples(input, bits);
    const QByteArray icc = Pelor::Test::tiffEmbeddedProfile(input);
    ASSERT_EQ(icc.isEmpty(), QByteArray(row.file).endsWith("noprofile.tif"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.%1").arg(QLatin1String(row.extension)));
    const ConvertRun run = convert(colourFile(row.file), out);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    EXPECT_EQ(run.errors, expectedWords(input, bits, out, row.extension));
    const size_t channel = 1; // the README names the green sample of a coloured pixel

    switch (row.outcome) {
    case Outcome::Converted: {
        const std::vector<int> want = lcmsSRGB(icc, row.input, bits, samples, 8);
        const std::vector<int> got = convertedSamples(out, QString::fromLatin1(row.extension), dir);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_LE(std::abs(got[i] - want[i]), row.tolerance)
                << "sample " << i << ": " << got[i] << " for " << want[i];
        EXPECT_NEAR(got[size_t(row.pixel) * 3 + channel], row.shows, row.tolerance);
        break;
    }
    case Outcome::ConvertedDE:
    case Outcome::ConvertedMeanDE: {
        const std::vector<int> want = lcmsSRGB(icc, row.input, bits, samples, 8);
        const std::vector<int> got = wordsOf(uprightSamples(out, "rgb"), 8);
        ASSERT_EQ(got.size(), want.size());
        if (row.outcome == Outcome::ConvertedDE)
            EXPECT_LE(largestDeltaE2000(got, want), double(row.tolerance));
        else
            EXPECT_LE(meanDeltaE2000(got, want), 1.0);
        if (row.shows > 0) {
            EXPECT_NEAR(got[size_t(row.pixel) * 3 + channel], row.shows, 1);
        }
        break;
    }
    case Outcome::Kept: {
        // The profile is in the file as the input holds it, byte for byte
        // (the engine's rewrite changed curve forms and tag order), and
        // Little CMS reads the file's samples through it as the README
        // says; lossless files keep the samples.
        const QByteArray file = bytesOf(out);
        const QByteArray embedded = QByteArray(row.extension) == "png"   ? Pelor::Test::pngEmbeddedProfile(file)
                                    : QByteArray(row.extension) == "jpg" ? Pelor::Test::jpegEmbeddedProfile(file)
                                                                         : Pelor::Test::tiffEmbeddedProfile(file);
        EXPECT_EQ(embedded, icc);
        const std::vector<int> shown = lcmsSRGB(embedded, row.input, bits, samples, 8);
        const size_t channels = row.input == Input::Gray ? 1 : row.input == Input::Cmyk ? 4 : 3;
        ASSERT_EQ(shown.size(), samples.size() / channels * 3);
        EXPECT_EQ(shown, lcmsSRGB(icc, row.input, bits, samples, 8)) << "the same colours as the input's profile";
        EXPECT_EQ(shown[size_t(row.pixel) * 3 + channel], row.shows);
        // The first picture of the file (a TIFF also holds a thumbnail).
        if (QByteArray(row.extension) != "jpg") {
            EXPECT_EQ(wordsOf(magickSamples(out + QStringLiteral("[0]"), layoutOf(row.input), bits), bits), samples);
        }
        break;
    }
    case Outcome::Lab16PngMeanDE: {
        const std::vector<double> exact = lcmsSRGBValues(icc, row.input, bits, samples);
        const std::vector<int> got = wordsOf(magickSamples(out, "rgb", 16), 16);
        ASSERT_EQ(got.size(), exact.size());
        std::vector<double> ours;
        for (int v : got)
            ours.push_back(v / 65535.0);
        const auto mean = [](const std::vector<double>& d) {
            double sum = 0;
            for (double v : d)
                sum += v;
            return d.empty() ? 1e9 : sum / double(d.size());
        };
        const double theirs = mean(deltaE2000s(lcmsSRGB16BitPath(icc, samples), exact));
        EXPECT_LE(mean(deltaE2000s(ours, exact)), theirs + 0.01) << "Little CMS's 16-bit path: " << theirs;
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
        for (int c = 0; c < 3 && row.shows > 0; ++c)
            EXPECT_NEAR(got[size_t(row.pixel) * 3 + size_t(c)], row.shows, tolerance) << "a neutral grey";
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(ColourReadme, ConvertColour, testing::ValuesIn(kRows), rowName<Row>);

namespace {

// The profile left out (UsedProfile=false) of a format that stores one.
struct DroppedRow {
    const char* file;
    const char* extension;
    Input input;
    // The largest step off Little CMS's sRGB; negative: the colours are not
    // compared (CMYK goes to the working CMYK profile).
    int tolerance;
};

void PrintTo(const DroppedRow& row, std::ostream* out) { *out << row.file << " to ." << row.extension; }

const DroppedRow kDropped[] = {
    {"rgb8-ProPhotoRGB-v4.tif", "png", Input::Rgb, 1},
    {"rgb8-ProPhotoRGB-v4.tif", "tif", Input::Rgb, 1},
    {"rgb8-ProPhotoRGB-v4.tif", "jpg", Input::Rgb, 3}, // at quality 100
    {"rgb8-ProPhotoRGB-v4.tif", "psd", Input::Rgb, 1},
    // Grey stays grey, with the greys sRGB shows, as readers show grey
    // samples (the built-in "Gray Gamma 2.2" differs in the darks).
    {"gray16-Gray.icc-gamma1.tif", "png", Input::Gray, 1},
    {"gray16-Gray.icc-gamma1.tif", "tif", Input::Gray, 1},
    {"gray16-Gray.icc-gamma1.tif", "jpg", Input::Gray, 3},
    // Greys that are sRGB's already keep their samples.
    {"gray16-srgbtrc-d50.tif", "png", Input::Gray, 1},
    // The working CMYK profile was embedded (388,540 bytes).
    {"cmyk8-naive.tif", "tif", Input::Cmyk, -1},
    {"cmyk8-naive.tif", "jpg", Input::Cmyk, -1},
    // Grey in the built-in "Gray Gamma 2.2" goes to sRGB's greys too, where
    // its transform to the working grey is none: grey 20 gives 12 (the
    // samples were kept, shown as 20).
    {"gg22_grey.tif", "png", Input::Gray, 1},
    {"gg22_grey.tif", "tif", Input::Gray, 1},
    {"gg22_grey.tif", "jpg", Input::Gray, 3},
    {"gg22_grey.tif", "psd", Input::Gray, 1},
    {"gg22_grey.tif", "pelor", Input::Gray, 1},
    // The native format's documents go to the working profile too (read
    // back through the converter, its only reader): the samples were kept
    // and the profile dropped, 13 CIEDE2000 on average.
    {"rgb8-rec709lin.tif", "pelor", Input::Rgb, 1},
};

// Whether the file carries an ICC profile, by its format's own place for
// one: PNG's iCCP chunk, JPEG's ICC_PROFILE segments, TIFF's tag 34675,
// PSD's image resource 1039.
bool carriesProfile(const QByteArray& file, const QByteArray& extension)
{
    if (extension == "png")
        return file.contains("iCCP");
    if (extension == "jpg")
        return file.contains("ICC_PROFILE");
    if (extension == "psd")
        return file.contains(QByteArray("8BIM\x04\x0F", 6));
    return !Pelor::Test::tiffEmbeddedProfile(file).isEmpty();
}

class ConvertColourDropped : public testing::TestWithParam<DroppedRow> {};

} // namespace

// The file carries no profile, and its samples show the picture's colours
// to a reader that takes it for sRGB, as Little CMS converts them.
TEST_P(ConvertColourDropped, TheFileHasNoProfileAndShowsTheColoursAsSrgb)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    const DroppedRow& row = GetParam();
    const QByteArray extension(row.extension);
    const QByteArray input = bytesOf(colourFile(row.file));
    int bits = 0;
    const std::vector<int> samples = tiffSamples(input, bits);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.%1").arg(QLatin1String(row.extension)));
    const QString group = extension == "png"     ? QStringLiteral("PNG")
                          : extension == "jpg"   ? QStringLiteral("Jpeg")
                          : extension == "psd"   ? QStringLiteral("PSD")
                          : extension == "pelor" ? QStringLiteral("Pelor")
                                                 : QStringLiteral("Tiff");
    QStringList args{QStringLiteral("--save-option"), group + QStringLiteral("/UsedProfile=false")};
    if (extension == "jpg")
        args << QStringLiteral("--save-option") << QStringLiteral("Jpeg/Quality=100");
    const ConvertRun run = convertWith(args << colourFile(row.file) << out);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    EXPECT_EQ(run.errors, expectedWords(input, bits, out, row.extension));
    // The native format is read by the converter alone: its picture goes on
    // to a TIFF, which keeps the profile the document is read with.
    QString shown = out;
    if (extension == "pelor") {
        shown = dir.filePath(QStringLiteral("back.tif"));
        const ConvertRun back = convert(out, shown);
        ASSERT_EQ(back.code, 0) << back.errors.toStdString();
        // Grey without a profile (its greys sRGB's), RGB in sRGB.
        const QByteArray kept = Pelor::Test::tiffEmbeddedProfile(bytesOf(shown));
        if (row.input == Input::Gray)
            EXPECT_TRUE(kept.isEmpty());
        else
            EXPECT_EQ(lcmsSRGB(kept, Input::Rgb, 8, {0, 20, 128, 255, 40, 7}, 8),
                      (std::vector<int>{0, 20, 128, 255, 40, 7}));
    } else {
        EXPECT_FALSE(carriesProfile(bytesOf(out), extension));
    }
    if (row.tolerance < 0)
        return;
    const std::vector<int> rgb = lcmsSRGB(Pelor::Test::tiffEmbeddedProfile(input), row.input, bits, samples, 8);
    std::vector<int> want = rgb;
    if (row.input == Input::Gray) {
        want.clear();
        for (size_t i = 1; i < rgb.size(); i += 3)
            want.push_back(rgb[i]);
    }
    const std::vector<int> got = wordsOf(uprightSamples(shown + QStringLiteral("[0]"), layoutOf(row.input)), 8);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_LE(std::abs(got[i] - want[i]), row.tolerance) << "sample " << i << ": " << got[i] << " for " << want[i];
}

INSTANTIATE_TEST_SUITE_P(UsedProfileFalse, ConvertColourDropped, testing::ValuesIn(kDropped), rowName<DroppedRow>);

// A grey TGA holds no profile: saved again as TGA or BMP, formats that keep
// none, every grey stays as it was, as from an untagged PNG, BMP or TIFF
// (it was taken for the built-in grey and converted: 216 of its 256 greys
// changed, 20 became 12). Pillow reads the files.
TEST(ConvertColourUntagged, AnUntaggedGreyTgaKeepsEveryGreyAsTgaAndBmp)
{
    using Pelor::Test::Tiff::runTool;
    if (!runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import numpy, PIL")}))
        GTEST_SKIP() << "Debian's python3 with numpy and PIL is needed";
    QTemporaryDir dir;
    const QString in = colourFile("gray8-untagged.tga");
    for (const char* extension : {"tga", "bmp"}) {
        SCOPED_TRACE(extension);
        const QString out = dir.filePath(QStringLiteral("out.%1").arg(QLatin1String(extension)));
        const ConvertRun run = convert(in, out);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        QByteArray changed;
        ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral("-c"),
                             QStringLiteral("import sys, numpy as np; from PIL import Image\n"
                                            "a, b = (np.asarray(Image.open(p)) for p in sys.argv[1:])\n"
                                            "print(len(np.unique(a)), b.ndim, int((a != b).sum()))"),
                             in, out},
                            &changed));
        // All 256 greys; the output grey too; none changed.
        EXPECT_EQ(changed.trimmed(), QByteArray("256 2 0"));
    }
}

namespace {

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
    return lcmsProfileBytes(p);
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
        file.write(tiffOf(samples, c.icc));
        file.close();
        const ConvertRun run = convert(in, out);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        const QByteArray got = uprightSamples(out, "rgb");
        EXPECT_EQ(got, QByteArray(reinterpret_cast<const char*>(samples.data()), int(samples.size())));
    }
}

// Radiance HDR: the README's untagged pictures, 4 and 8 pixels wide, come
// back from ImageMagick as they went in (within the RGBE mantissa's step):
// the 4-pixel scanlines are written flat, which ImageMagick read as pixels
// when they carried run-length headers.
TEST(ConvertColourHdr, PicturesUnderEightPixelsWideGoToRadianceFlat)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    QTemporaryDir dir;
    for (const char* name : {"rgb8-untagged.tif", "rgb8-untagged-8x2.tif"}) {
        SCOPED_TRACE(name);
        int bits = 0;
        const std::vector<int> samples = tiffSamples(bytesOf(colourFile(name)), bits);
        const QString out = dir.filePath(QStringLiteral("out.hdr"));
        const ConvertRun run = convert(colourFile(name), out);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        // ImageMagick takes Radiance values for linear light; they are the
        // samples over 255 here.
        QByteArray raw;
        ASSERT_TRUE(Pelor::Test::Tiff::runTool(QStringLiteral("convert"),
                                               {out, QStringLiteral("-set"), QStringLiteral("colorspace"),
                                                QStringLiteral("sRGB"), QStringLiteral("-depth"), QStringLiteral("8"),
                                                QStringLiteral("rgb:-")},
                                               &raw));
        const std::vector<int> read = wordsOf(raw, 8);
        ASSERT_EQ(read.size(), samples.size());
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_NEAR(read[i], samples[i], 2) << "sample " << i;
    }
}

} // namespace ConvertColourTestFile
