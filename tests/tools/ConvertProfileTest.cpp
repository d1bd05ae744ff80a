// Embedded profiles through canvora-convert, read back by ImageMagick and
// judged by Little CMS: a picture keeps its profile through every format
// that stores one, the program's own .psd and .pelor included, whatever
// the number of layers; a profile saved again and again stays the file's
// own bytes; and a profile that cannot be used (damaged, incomplete, of
// another colour model) is a read with damage that names it and what is
// wrong, never written into the output.

#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/TestSupport.h"
#include "tests/tools/ConvertColourSupport.h"
#include "tests/tools/ConvertTestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ConvertProfileTestFile {

namespace {

using namespace Pelor::Test::Convert;
using Pelor::Test::iccTagOffset;
using Pelor::Test::Tiff::haveTool;
using Pelor::Test::Tiff::runTool;

QString pathIn(const QTemporaryDir& dir, const QString& name) { return dir.filePath(name); }

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// ImageMagick's reading of a file's embedded profile (the first picture).
QByteArray magickProfile(const QString& path)
{
    QByteArray icc;
    runTool(QStringLiteral("convert"), {path + QStringLiteral("[0]"), QStringLiteral("icc:-")}, &icc);
    return icc;
}

struct Source {
    const char* file;
    Input input;
};

// Through each format the program writes a profile into, then to PNG.
struct Hop {
    const char* extension;
    // JPEG and WebP at their default qualities: the samples are the codec's
    // (compared with ImageMagick's decoding of the middle file), not the
    // input's.
    bool lossy;
};

} // namespace

// The profile is the file's own bytes at the end of every path (the picture
// was not converted), and the samples read through it give the colours
// Little CMS gives the input's: SwappedRedAndGreen's pixel 1 (255, 0, 0)
// shows green, (1, 255, 0), after .psd and .pelor as directly. A flat PSD,
// a one-layer .pelor and a three-layer PSD alike.
TEST(ConvertProfile, APictureKeepsItsProfileThroughEveryFormatThatStoresOne)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    const Source sources[] = {
        {"rgb8-SwappedRedAndGreen.tif", Input::Rgb},
        {"rgb8-ProPhotoRGB-v4.tif", Input::Rgb},
        {"rgb8-compatibleWithAdobeRGB1998.tif", Input::Rgb},
        {"gray8-graygamma22-is-linear.tif", Input::Gray},
    };
    const Hop hops[] = {{"psd", false}, {"pelor", false}, {"tif", false},
                        {"png", false}, {"jpg", true},    {"webp", true}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Source& source : sources) {
        const QByteArray input = bytesOf(colourFile(source.file));
        int bits = 0;
        const std::vector<int> samples = tiffSamples(input, bits);
        const QByteArray icc = Pelor::Test::tiffEmbeddedProfile(input);
        ASSERT_FALSE(icc.isEmpty()) << source.file;
        const std::vector<int> colours = lcmsSRGB(icc, source.input, bits, samples, 8);
        ASSERT_FALSE(colours.empty());
        for (const Hop& hop : hops) {
            // WebP keeps RGB only: a grey picture goes to it converted.
            if (source.input == Input::Gray && QByteArray(hop.extension) == "webp")
                continue;
            SCOPED_TRACE(std::string(source.file) + " through ." + hop.extension);
            const QString middle = pathIn(dir, QStringLiteral("middle.%1").arg(QLatin1String(hop.extension)));
            const QString out = pathIn(dir, QStringLiteral("out.png"));
            ConvertRun run = convert(colourFile(source.file), middle);
            ASSERT_EQ(run.code, 0) << run.errors.toStdString();
            run = convert(middle, out);
            ASSERT_EQ(run.code, 0) << run.errors.toStdString();
            if (QByteArray(hop.extension) != "pelor") {
                EXPECT_EQ(magickProfile(middle), icc) << "the middle file's profile";
            }
            const QByteArray kept = magickProfile(out);
            EXPECT_EQ(kept, icc) << "the profile, bit for bit";
            const char* layout = source.input == Input::Gray ? "gray" : "rgb";
            const std::vector<int> read = wordsOf(Pelor::Test::Tiff::magickSamples(out, layout, 8), 8);
            ASSERT_EQ(read.size(), samples.size());
            const std::vector<int> decoded =
                hop.lossy ? wordsOf(Pelor::Test::Tiff::magickSamples(middle, layout, 8), 8) : samples;
            int worst = 0;
            for (size_t i = 0; i < read.size() && i < decoded.size(); ++i)
                worst = std::max(worst, std::abs(read[i] - decoded[i]));
            EXPECT_LE(worst, hop.lossy ? 2 : 0) << "the samples, unconverted";
            const std::vector<int> shown = lcmsSRGB(kept, source.input, 8, read, 8);
            if (!hop.lossy)
                EXPECT_EQ(shown, colours) << "the colours through the profile";
            else
                EXPECT_LE(largestDeltaE2000(shown, lcmsSRGB(icc, source.input, 8, decoded, 8)), 1.0)
                    << "the colours through the profile";
            if (QByteArray(source.file) == "rgb8-SwappedRedAndGreen.tif" && !hop.lossy) {
                ASSERT_GE(shown.size(), 6u);
                EXPECT_LE(shown[3], 2);
                EXPECT_EQ(shown[4], 255);
                EXPECT_LE(shown[5], 1);
            }
        }
    }
}

// A file's own profile that the read takes for the built-in sRGB, whose
// colours it holds (Little CMS's sRGB of both versions), goes through
// every format that stores one as its own bytes, and so back to PNG: each
// read notes the bytes, each save writes them. Before, every save wrote the
// built-in's 6,808 bytes in its place.
TEST(ConvertProfile, AProfileTakenForTheBuiltInOneGoesThroughEveryFormatAsRead)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    const auto lcmsSRGB = [](double version) {
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        cmsSetProfileVersion(p, version);
        cmsUInt32Number n = 0;
        cmsSaveProfileToMem(p, nullptr, &n);
        QByteArray bytes(int(n), '\0');
        cmsSaveProfileToMem(p, bytes.data(), &n);
        cmsCloseProfile(p);
        return bytes;
    };
    std::vector<uint8_t> samples(4 * 4 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t((i * 37 + 11) % 256);
    QTemporaryDir dir;
    for (const double version : {2.1, 4.3}) {
        SCOPED_TRACE(version);
        const QByteArray icc = lcmsSRGB(version);
        const QString input = write(dir, QStringLiteral("in.tif"), tiffOf(samples, icc));
        for (const char* extension : {"psd", "pelor", "tif", "png", "jpg", "webp"}) {
            SCOPED_TRACE(extension);
            const QString middle = pathIn(dir, QStringLiteral("middle.%1").arg(QLatin1String(extension)));
            const QString out = pathIn(dir, QStringLiteral("out.png"));
            ASSERT_EQ(convert(input, middle).code, 0);
            ASSERT_EQ(convert(middle, out).code, 0);
            if (QByteArray(extension) != "pelor") {
                EXPECT_TRUE(magickProfile(middle) == icc) << "the middle file's profile";
            }
            EXPECT_TRUE(magickProfile(out) == icc) << "the profile, bit for bit";
        }
    }
}

// A document of three layers goes through the composite, which has always
// carried the document's profile; a PSD of it keeps the profile too.
TEST(ConvertProfile, ALayeredPsdKeepsItsProfileThroughAPsdAndAPelor)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    QTemporaryDir dir;
    const QString tif = colourFile("rgb8-SwappedRedAndGreen.tif");
    const QByteArray icc = Pelor::Test::tiffEmbeddedProfile(bytesOf(tif));
    // ImageMagick layers the picture three times over a PSD with the profile.
    const QString layered = pathIn(dir, QStringLiteral("layered.psd"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {tif, tif, tif, layered}));
    ASSERT_EQ(magickProfile(layered), icc);
    for (const char* extension : {"psd", "pelor"}) {
        SCOPED_TRACE(extension);
        const QString middle = pathIn(dir, QStringLiteral("middle.%1").arg(QLatin1String(extension)));
        ConvertRun run = convert(layered, middle);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        run = convert(middle, pathIn(dir, QStringLiteral("out.png")));
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        EXPECT_EQ(magickProfile(pathIn(dir, QStringLiteral("out.png"))), icc);
    }
}

// SVG keeps no profile: its pictures are converted to sRGB, also a PSD
// layer's, whose colours are in the document's profile (they went out
// unconverted, the profile dropped: red where the picture shows green).
TEST(ConvertProfile, ThePicturesOfAnSvgAreInSrgbWhereverTheyComeFrom)
{
    if (!haveTool("convert") || !haveTool("rsvg-convert"))
        GTEST_SKIP() << "ImageMagick and rsvg-convert are needed to read the outputs";
    QTemporaryDir dir;
    const QString tif = colourFile("rgb8-SwappedRedAndGreen.tif");
    int bits = 0;
    const QByteArray input = bytesOf(tif);
    const std::vector<int> want = lcmsSRGB(Pelor::Test::tiffEmbeddedProfile(input), Input::Rgb, 8,
                                           tiffSamples(input, bits), 8);
    const QString psd = pathIn(dir, QStringLiteral("a.psd")), svg = pathIn(dir, QStringLiteral("b.svg"));
    ASSERT_EQ(convert(tif, psd).code, 0);
    for (const QString& from : {tif, psd}) {
        SCOPED_TRACE(from.toStdString());
        const ConvertRun run = convert(from, svg);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        const QString drawn = pathIn(dir, QStringLiteral("drawn.png"));
        ASSERT_TRUE(runTool(QStringLiteral("rsvg-convert"), {svg, QStringLiteral("-o"), drawn}));
        const std::vector<int> got = wordsOf(Pelor::Test::Tiff::magickSamples(drawn, "rgb", 8), 8);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_LE(std::abs(got[i] - want[i]), 1) << "sample " << i;
    }
}

// lab8-lut8-identity.tif saved as TIFF five times over, then to PNG: the
// fifth TIFF carries the first's profile bit for bit, and L 100 shows 255
// (each rewrite took 1 off the lut8 grid's top: 249 after five).
TEST(ConvertProfile, FiveGenerationsOfSavesLeaveTheProfileAsItWas)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    QTemporaryDir dir;
    const QString first = colourFile("lab8-lut8-identity.tif");
    const QByteArray icc = Pelor::Test::tiffEmbeddedProfile(bytesOf(first));
    ASSERT_FALSE(icc.isEmpty());
    QString previous = first;
    for (int generation = 1; generation <= 5; ++generation) {
        const QString next = pathIn(dir, QStringLiteral("g%1.tif").arg(generation));
        const ConvertRun run = convert(previous, next);
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        EXPECT_EQ(Pelor::Test::tiffEmbeddedProfile(bytesOf(next)), icc) << "generation " << generation;
        previous = next;
    }
    // The picture's L 100 (pixels 10 on) through the profile: white.
    int bits = 0;
    const std::vector<int> lab = tiffSamples(bytesOf(previous), bits);
    ASSERT_EQ(lab.size(), 48u);
    ASSERT_EQ(lab[3 * 15], 255) << "L 100";
    const QString png = pathIn(dir, QStringLiteral("g5.png"));
    const ConvertRun run = convert(previous, png);
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    const std::vector<int> shown = wordsOf(Pelor::Test::Tiff::magickSamples(png, "rgb", 8), 8);
    ASSERT_EQ(shown.size(), 48u);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(shown[size_t(3 * 15 + c)], 255);
}

namespace {

// Profile bytes and their tag directory.
uint32_t be32(const QByteArray& icc, int at) { return qFromBigEndian<quint32>(icc.constData() + at); }

void setBe32(QByteArray& icc, int at, uint32_t v) { qToBigEndian<quint32>(v, icc.data() + at); }

// The directory without the tags' entries (their data stay where they are).
QByteArray withoutTags(QByteArray icc, std::initializer_list<const char*> tags)
{
    for (const char* tag : tags) {
        const uint32_t signature = be32(QByteArray(tag, 4), 0), count = be32(icc, 128);
        for (uint32_t i = 0; i < count; ++i)
            if (be32(icc, int(132 + 12 * i)) == signature) {
                icc.remove(int(132 + 12 * i), 12);
                icc.insert(int(132 + 12 * (count - 1)), QByteArray(12, '\0'));
                setBe32(icc, 128, count - 1);
                break;
            }
    }
    return icc;
}

QByteArray patched(QByteArray icc, int at, const QByteArray& bytes)
{
    icc.replace(at, bytes.size(), bytes);
    return icc;
}

// The size the tag directory gives the tag set to `size` (its data stay).
QByteArray withTagSize(QByteArray icc, const char* tag, uint32_t size)
{
    const uint32_t signature = be32(QByteArray(tag, 4), 0);
    for (uint32_t i = 0; i < be32(icc, 128); ++i)
        if (be32(icc, int(132 + 12 * i)) == signature)
            setBe32(icc, int(140 + 12 * i), size);
    return icc;
}

// A lut8 or lut16 tag's grid points (the byte after its channel counts) set
// to `points`.
QByteArray withGridPoints(QByteArray icc, const char* tag, uint8_t points)
{
    icc[iccTagOffset(icc, tag) + 10] = char(points);
    return icc;
}

// Whether Little CMS converts colours of the space through the profile to
// its sRGB (as ImageMagick's -profile does).
bool lcmsConverts(const QByteArray& icc, bool gray)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (!in)
        return false;
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, gray ? TYPE_GRAY_8 : TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    if (t)
        cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return t != nullptr;
}

struct Damage {
    const char* kind;
    QByteArray icc;
    bool grayPicture;
    // The words that must name what is wrong.
    const char* words;
    // Damaged data: Little CMS cannot convert through it either. A profile
    // of another colour model is sound in itself.
    bool damaged;
    // Damaged data Little CMS converts through, its curves being none: every
    // grey above black comes out as one colour.
    bool lcmsGivesOneColour = false;
    // The profile is refused on reading, whatever the output: a kind whose
    // shared file runs through every format is run to PNG alone.
    bool pngAlone = false;
    // Damaged data Little CMS converts through, its table being no grid:
    // white comes out far from white.
    bool lcmsWhiteOff = false;
};

QByteArray fileProfile(const char* file) { return Pelor::Test::tiffEmbeddedProfile(bytesOf(colourFile(file))); }

QByteArray faultsFile(const char* name)
{
    return bytesOf(QString::fromStdString(Pelor::Test::dataFile(std::string("faults/") + name).string()));
}

QByteArray withVersion(QByteArray icc, uint32_t version)
{
    setBe32(icc, 8, version);
    return icc;
}

std::vector<Damage> damages()
{
    const QByteArray prophoto = bytesOf(colourFile("ProPhotoRGB.icc"));
    const QByteArray linear = bytesOf(colourFile("rec709_linear_v2.icc"));
    const int rTRC = iccTagOffset(prophoto, "rTRC"), rXYZ = iccTagOffset(linear, "rXYZ"), gTRC = iccTagOffset(linear, "gTRC");
    QByteArray truncated = linear.left(300);
    QByteArray cmyk = bytesOf(QStringLiteral(PELOR_CMYK_PROFILE));
    return {
        // The two shared files of these kinds, and the same damage made here.
        {"a parametric curve of type 9 (rgb8-ProPhotoRGB-para-type9.tif)", fileProfile("rgb8-ProPhotoRGB-para-type9.tif"),
         false, "its rTRC tag has parametric curve type 9", true},
        {"a parametric curve of type 9", patched(prophoto, rTRC + 8, QByteArray("\0\x09", 2)), false,
         "its rTRC tag has parametric curve type 9", true},
        {"the blue curve missing (rgb8-linear-no-bTRC.tif)", fileProfile("rgb8-linear-no-bTRC.tif"), false,
         "it lacks its bTRC tag", true},
        {"the blue curve missing", withoutTags(linear, {"bTRC"}), false, "it lacks its bTRC tag", true},
        {"colorants and the green curve missing", withoutTags(linear, {"rXYZ", "gXYZ", "gTRC"}), false,
         "it lacks its rXYZ, gXYZ and gTRC tags", true},
        {"no 'acsp' in the header", patched(linear, 36, "xxxx"), false, "its header lacks the signature 'acsp'", true},
        {"a size field below the header's", patched(linear, 0, QByteArray("\0\0\0\x64", 4)), false,
         "its header gives a size of 100 bytes", true},
        {"cut short inside its tags", truncated, false, "lies outside its data", true},
        {"a tag count past its bytes", patched(linear, 128, QByteArray("\0\x01\x86\xA0", 4)), false,
         "its tag count of 100000 does not fit", true},
        {"a colorant of type 'text'", patched(linear, rXYZ, "text"), false, "its rXYZ tag is of type 'text'",
         true},
        // The three curves share their data: the first read is cut short.
        {"a curve longer than the data", patched(linear, gTRC + 8, QByteArray("\0\0\xEA\x60", 4)), false,
         "its rTRC tag is cut short", true},
        {"a CMYK profile over RGB pixels", cmyk, false, "it is a profile of CMYK pictures (colour space 'CMYK'), "
                                                        "the picture is RGB", false},
        {"a grey profile over RGB pixels", bytesOf(colourFile("Gray.icc")), false,
         "it is a profile of grey pictures (colour space 'GRAY'), the picture is RGB", false},
        {"a Lab profile over RGB pixels", lcmsProfileBytes(cmsCreateLab4Profile(nullptr)), false,
         "it is a profile of Lab pictures (colour space 'Lab'), the picture is RGB", false},
        {"an RGB profile over grey pixels", linear, true,
         "it is a profile of RGB pictures (colour space 'RGB'), the picture is grey", false},
        // Against the rules of the ICC format, which other readers apply:
        // the shared files of these kinds and the same damage made here (the
        // profile is refused on reading: the tag listed twice, whose outputs
        // ImageMagick could not convert, runs through every format).
        {"class 'abst' (rgb8-rec709lin-class-abst.tif)", fileProfile("rgb8-rec709lin-class-abst.tif"), false,
         "it is an abstract profile (class 'abst')", true, false, true},
        {"connection space 'RGB' (rgb8-rec709lin-pcs-RGB.tif)", fileProfile("rgb8-rec709lin-pcs-RGB.tif"), false,
         "its connection space 'RGB' is neither 'XYZ' nor 'Lab'", true, false, true},
        {"connection space 'RGB' (icc_srgb_pcs_rgb.tif)",
         Pelor::Test::tiffEmbeddedProfile(faultsFile("icc_srgb_pcs_rgb.tif")), false,
         "its connection space 'RGB' is neither 'XYZ' nor 'Lab'", true, false, true},
        {"a tag listed twice (rgb8-rec709lin-rTRC-listed-twice.tif)", fileProfile("rgb8-rec709lin-rTRC-listed-twice.tif"),
         false, "its rTRC tag is listed twice in its tag directory", true},
        {"a header size 4 short of the tags (rgb8-rec709lin-size-4-short.tif)",
         fileProfile("rgb8-rec709lin-size-4-short.tif"), false, "past the 716 bytes its header gives", true, false,
         true},
        {"an A2B0 grid of 1 point (rgb8-srgb-lut16-grid-1.tif)", fileProfile("rgb8-srgb-lut16-grid-1.tif"), false,
         "its A2B0 tag has a grid of 1 point a side", true, false, true},
        // A table of 0 grid points takes device values nowhere (the shared
        // rgb8-srgb-lut16-A2B0-grid-0.tif is this one), and a tag whose
        // directory size cannot hold its type's header (the shared
        // icc_rec709_btrc_size4.tif is the first one).
        {"an A2B0 table of 0 grid points", withGridPoints(fileProfile("rgb8-srgb-lut16.tif"), "A2B0", 0), false,
         "its A2B0 tag has a grid of 0 points a side", true, false, true, true},
        {"a curve given 4 bytes in the tag directory", withTagSize(linear, "bTRC", 4), false,
         "its bTRC tag is given 4 bytes in its tag directory, fewer than the 8 of a type's signature and reserved "
         "field", true, false, true},
        {"a colorant given 7 bytes in the tag directory", withTagSize(linear, "rXYZ", 7), false,
         "its rXYZ tag is given 7 bytes in its tag directory", true, false, true},
        {"version 5.1 (icc_version_5_gray.png)", Pelor::Test::pngEmbeddedProfile(faultsFile("icc_version_5_gray.png")),
         true, "its header gives version 5.1; profiles of version 5 and later are of another format",
         true, false, true},
        {"version 127", withVersion(linear, 0x7F000000), false, "its header gives version 127.0", true, false,
         true},
        {"version 255", withVersion(linear, 0xFF000000), false, "its header gives version 255.0", true, false,
         true},
        {"class 'xxxx'", patched(linear, 12, "xxxx"), false, "its device class 'xxxx' is none of the ICC format's",
         true, false, true},
        {"a device link", patched(linear, 12, "link"), false, "it is a device link (class 'link')", true, false,
         true},
        {"a named colour profile", patched(linear, 12, "nmcl"), false, "it is a named colour profile (class 'nmcl')",
         true, false, true},
        {"a parametric curve of gamma -2 (icc_widegamut_para_gamma_minus2.png)",
         Pelor::Test::pngEmbeddedProfile(faultsFile("icc_widegamut_para_gamma_minus2.png")), false,
         "its rTRC tag has a parametric curve of gamma -2", true, true, true},
    };
}

// Whether Little CMS maps every grey above black through the profile to one
// colour.
bool lcmsGivesOneColour(const QByteArray& icc)
{
    std::vector<int> greys;
    for (int g = 15; g < 256; g += 15)
        greys.insert(greys.end(), {g, g, g});
    const std::vector<int> shown = lcmsSRGB(icc, Input::Rgb, 8, greys, 8);
    return !shown.empty() && std::all_of(shown.begin(), shown.end(), [&](int v) { return v == shown[0]; });
}

// Whether Little CMS takes RGB white through the profile to a colour more
// than 60 levels from white in one of sRGB's channels.
bool lcmsWhiteOff(const QByteArray& icc)
{
    const std::vector<int> shown = lcmsSRGB(icc, Input::Rgb, 8, {255, 255, 255}, 8);
    return shown.size() == 3 && *std::min_element(shown.begin(), shown.end()) < 195;
}

} // namespace

// Each kind of damage: exit 3, standard error naming the profile, what is
// wrong and that the picture is read as one without a profile; the output
// carries no profile that a reader cannot use (ImageMagick converts it to
// sRGB without complaint, which it refused with the incomplete profile
// written), a grey one none at all, and its samples are the input's (read
// as sRGB or sRGB's greys, nothing to convert).
TEST(ConvertProfile, AProfileThatCannotBeUsedIsADamagedReadNamingWhatIsWrong)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    QTemporaryDir dir;
    std::vector<uint8_t> samples(4 * 4 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t((i * 53 + 7) % 256);
    const QString srgb = QStringLiteral("/usr/share/color/icc/sRGB.icc");
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.kind);
        ASSERT_FALSE(d.icc.isEmpty());
        if (d.lcmsGivesOneColour)
            EXPECT_TRUE(lcmsGivesOneColour(d.icc)) << "Little CMS gives one colour for every grey";
        else if (d.lcmsWhiteOff)
            EXPECT_TRUE(lcmsWhiteOff(d.icc)) << "Little CMS takes white far from white";
        else if (d.damaged)
            EXPECT_FALSE(lcmsConverts(d.icc, d.grayPicture)) << "Little CMS cannot use it either";
        else
            EXPECT_FALSE(d.icc.mid(16, 4) == (d.grayPicture ? "GRAY" : "RGB ")) << "another colour model";
        const std::vector<uint8_t> picture(samples.begin(), samples.begin() + (d.grayPicture ? 16 : 48));
        const QString in = write(dir, QStringLiteral("in.tif"), tiffOf(picture, d.icc, d.grayPicture));
        for (const char* extension : {"png", "tif", "jpg", "psd", "webp"}) {
            if (d.pngAlone && QByteArray(extension) != "png")
                continue;
            SCOPED_TRACE(extension);
            const QString out = pathIn(dir, QStringLiteral("out.%1").arg(QLatin1String(extension)));
            QFile::remove(out);
            const ConvertRun run = convert(in, out);
            EXPECT_EQ(run.code, 3) << run.errors.toStdString();
            const QString errors = QString::fromUtf8(run.errors);
            EXPECT_TRUE(errors.contains(QStringLiteral("read with damage: the ICC profile"))) << errors.toStdString();
            EXPECT_TRUE(errors.contains(QString::fromUtf8(d.words))) << errors.toStdString();
            EXPECT_TRUE(errors.contains(QStringLiteral("; the picture is read as one without a profile")))
                << errors.toStdString();
            const QByteArray written = magickProfile(out);
            EXPECT_NE(written, d.icc) << "the profile that cannot be used is not written";
            if (d.grayPicture) {
                EXPECT_TRUE(written.isEmpty()) << "a grey picture without a profile goes without one";
            }
            if (QFile::exists(srgb) && !written.isEmpty()) {
                QByteArray magickErrors;
                EXPECT_TRUE(runTool(QStringLiteral("convert"), {out + QStringLiteral("[0]"), QStringLiteral("-profile"),
                                                                srgb, pathIn(dir, QStringLiteral("x.png"))},
                                    nullptr, &magickErrors))
                    << magickErrors.toStdString();
            }
            if (QByteArray(extension) == "png" || QByteArray(extension) == "tif") {
                const char* layout = d.grayPicture ? "gray" : "rgb";
                const QByteArray read = Pelor::Test::Tiff::magickSamples(out + QStringLiteral("[0]"), layout, 8);
                EXPECT_EQ(read, QByteArray(reinterpret_cast<const char*>(picture.data()), int(picture.size())));
            }
        }
    }
}

} // namespace ConvertProfileTestFile

namespace ConvertProfileTestFile {

namespace {

// The creation date in a profile's header, as UTC and as local time.
std::pair<QDateTime, QDateTime> headerDates(const QByteArray& icc)
{
    const auto word = [&](int at) { return int(qFromBigEndian<quint16>(icc.constData() + at)); };
    const QDate date(word(24), word(26), word(28));
    const QTime time(word(30), word(32), word(34));
    return {QDateTime(date, time, Qt::UTC), QDateTime(date, time, Qt::LocalTime)};
}

} // namespace

// RGB pictures without a profile saved into every format that stores one
// carry the built-in sRGB profile, a constant: not the save's time as its
// creation date (each save wrote other bytes), the same bytes in every
// format, and the same bytes again when the file is read back and saved
// once more (.pelor through a TIFF of it). Grey ones go without a profile,
// as read, at every save: every reader shows their greys as sRGB's, which
// the built-in "Gray Gamma 2.2" they carried does not give (20 showed as
// 12). WebP keeps RGB only: a grey picture goes to it as sRGB's greys,
// without a profile.
TEST(ConvertProfile, ABuiltInProfileIsWrittenAsTheSameBytesAtEverySave)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    QTemporaryDir dir;
    std::vector<uint8_t> grey(16);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i * 17);
    const QString sources[] = {colourFile("rgb8-untagged.tif"),
                               write(dir, QStringLiteral("grey.tif"), tiffOf(grey, QByteArray(), true))};
    QByteArray srgbBuiltIn;
    for (const QString& source : sources) {
        SCOPED_TRACE(source.toStdString());
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1);
        QByteArray builtIn;
        for (const char* extension : {"tif", "jpg", "webp", "psd", "pelor"}) {
            SCOPED_TRACE(extension);
            const bool pelor = QByteArray(extension) == "pelor";
            const QString first = pathIn(dir, QStringLiteral("first.%1").arg(QLatin1String(extension)));
            const QString again = pathIn(dir, QStringLiteral("again.%1").arg(QLatin1String(pelor ? "tif" : extension)));
            ASSERT_EQ(convert(source, first).code, 0);
            ASSERT_EQ(convert(first, again).code, 0);
            const QByteArray written = pelor ? magickProfile(again) : magickProfile(first);
            if (source != sources[0]) {
                EXPECT_TRUE(written.isEmpty()) << "a profile for a grey picture read without one";
                // The WebP, RGB without a profile, is read as sRGB.
                if (QByteArray(extension) == "webp")
                    EXPECT_EQ(magickProfile(again), srgbBuiltIn) << "read back and saved again";
                else
                    EXPECT_TRUE(magickProfile(again).isEmpty()) << "read back and saved again";
                continue;
            }
            ASSERT_GE(written.size(), 128);
            if (builtIn.isEmpty())
                builtIn = srgbBuiltIn = written;
            EXPECT_EQ(written, builtIn) << "the same profile in every format";
            EXPECT_EQ(magickProfile(again), builtIn) << "read back and saved again";
            const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(1);
            for (const QDateTime& date : {headerDates(written).first, headerDates(written).second})
                EXPECT_FALSE(date >= start && date <= end) << "the save's time: " << date.toString().toStdString();
        }
    }
}

} // namespace ConvertProfileTestFile

namespace ConvertProfileTestFile {

// A damaged tag that the conversion of the picture's colours does not read
// (a text of a bad count, of the wrong type or given 0 or 4 bytes, a
// chromaticity of five channels, the media white or the chromatic
// adaptation given fewer bytes than a tag's header, a text reaching past
// the data): the read is one with damage that names the tag (exit 3), the
// colours are converted through the profile as Little CMS converts them
// (the BMP), and the profile goes into the formats that store one as the
// bytes read, which Little CMS and ImageMagick use (a profile whose
// directory reaches past its bytes, which libpng refuses whole, written
// anew without that tag, giving the same colours). Such a profile was
// dropped and the picture taken as sRGB (pixel 5 (200, 60, 30) stayed,
// where Little CMS gives (229, 133, 96)); a text given 0 bytes was worded
// "lies outside its data: 0 bytes at byte 480 of 692".
TEST(ConvertProfile, ADamagedTagTheConversionDoesNotReadIsToldAndTheColoursConvertThroughTheProfile)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    const QByteArray linear = bytesOf(colourFile("rec709_linear_v2.icc"));
    QByteArray chrmAsDmdd = linear;
    for (uint32_t i = 0; i < be32(linear, 128); ++i)
        if (be32(linear, int(132 + 12 * i)) == be32(QByteArray("chrm"), 0))
            chrmAsDmdd.replace(int(132 + 12 * i), 4, "dmdd");
    const int cprt = iccTagOffset(linear, "cprt");
    const struct {
        const char* kind;
        QByteArray icc;
        const char* words;
        bool rewritten = false;
    } cases[] = {
        {"a desc of a bad count (rgb8-rec709lin-desc-count-too-large.tif)",
         fileProfile("rgb8-rec709lin-desc-count-too-large.tif"), "its desc tag does not read"},
        {"a desc of type 'XYZ'", patched(linear, iccTagOffset(linear, "desc"), "XYZ "),
         "its desc tag is of type 'XYZ', which that tag does not take"},
        {"a cprt of type 'curv'", patched(linear, cprt, "curv"),
         "its cprt tag is of type 'curv', which that tag does not take"},
        {"a dmdd of type 'chrm'", chrmAsDmdd, "its dmdd tag is of type 'chrm', which that tag does not take"},
        {"a chrm of 5 channels", patched(linear, iccTagOffset(linear, "chrm") + 8, QByteArray("\0\x05", 2)),
         "its chrm tag does not read"},
        {"a cprt given 0 bytes (rgb8-rec709lin-cprt-size-0.tif)", fileProfile("rgb8-rec709lin-cprt-size-0.tif"),
         "its cprt tag is given 0 bytes in its tag directory, fewer than the 8 of a type's signature and reserved "
         "field"},
        {"a cprt given 4 bytes", withTagSize(linear, "cprt", 4),
         "its cprt tag is given 4 bytes in its tag directory, fewer than the 8 of a type's signature and reserved "
         "field"},
        {"a wtpt given 4 bytes (rgb8-rec709lin-wtpt-size-4.tif)", fileProfile("rgb8-rec709lin-wtpt-size-4.tif"),
         "its wtpt tag is given 4 bytes in its tag directory"},
        {"a chad given 7 bytes", withTagSize(linear, "chad", 7), "its chad tag is given 7 bytes in its tag directory"},
        {"a chad given 0 bytes", withTagSize(linear, "chad", 0), "its chad tag is given 0 bytes in its tag directory"},
        {"a cprt reaching past the data", withTagSize(linear, "cprt", uint32_t(linear.size() - cprt + 4)),
         "its cprt tag (directory entry 2) lies outside its data: 216 bytes at byte 480 of 692", true},
    };
    QTemporaryDir dir;
    std::vector<uint8_t> samples(4 * 4 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t((i * 53 + 7) % 256);
    samples[15] = 200, samples[16] = 60, samples[17] = 30;
    const QString srgb = QStringLiteral("/usr/share/color/icc/sRGB.icc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(lcmsConverts(c.icc, false)) << "Little CMS converts through it";
        const std::vector<int> want = lcmsSRGB(c.icc, Input::Rgb, 8, std::vector<int>(samples.begin(), samples.end()), 8);
        const QString in = write(dir, QStringLiteral("in.tif"), tiffOf(samples, c.icc));
        for (const char* extension : {"bmp", "png", "tif"}) {
            SCOPED_TRACE(extension);
            const QString out = pathIn(dir, QStringLiteral("out.%1").arg(QLatin1String(extension)));
            const ConvertRun run = convert(in, out);
            EXPECT_EQ(run.code, 3) << run.errors.toStdString();
            const QString errors = QString::fromUtf8(run.errors);
            EXPECT_TRUE(errors.contains(QStringLiteral("is damaged where the conversion of its colours does not read: %1")
                                            .arg(QString::fromUtf8(c.words))))
                << errors.toStdString();
            EXPECT_TRUE(errors.contains(QStringLiteral("its colours are converted through it"))) << errors.toStdString();
            if (QByteArray(extension) == "bmp") {
                const std::vector<int> got = wordsOf(uprightSamples(out, "rgb"), 8);
                ASSERT_EQ(got.size(), want.size());
                for (size_t i = 0; i < got.size(); ++i)
                    EXPECT_LE(std::abs(got[i] - want[i]), 1) << "sample " << i << ": " << got[i] << " for " << want[i];
                EXPECT_NEAR(got[16], 133, 1) << "pixel 5's green";
                continue;
            }
            const QByteArray written = magickProfile(out);
            if (c.rewritten) {
                EXPECT_NE(written, c.icc);
                EXPECT_EQ(lcmsSRGB(written, Input::Rgb, 8, std::vector<int>(samples.begin(), samples.end()), 8), want)
                    << "the colours of the profile as read";
            } else {
                EXPECT_EQ(written, c.icc) << "the profile as read";
            }
            if (QFile::exists(srgb)) {
                QByteArray magickErrors;
                EXPECT_TRUE(runTool(QStringLiteral("convert"), {out + QStringLiteral("[0]"), QStringLiteral("-profile"),
                                                                srgb, pathIn(dir, QStringLiteral("x.png"))},
                                    nullptr, &magickErrors))
                    << magickErrors.toStdString();
            }
        }
    }
}

} // namespace ConvertProfileTestFile

namespace ConvertProfileTestFile {

// The header's rendering intent is one of the format's four, 0 to 3. Another
// value names none: the read is one with damage that says so (exit 3), and
// the profile goes into each save as read but for the intent, written as
// perceptual. A value past 16 bits made libpng (ImageMagick's PNG reader)
// refuse the PNG's profile ("invalid rendering intent"), so that the PNG
// saved from such a file showed its colours as sRGB.
TEST(ConvertProfile, ARenderingIntentNoneOfTheFormatsFourIsToldAndWrittenAsPerceptual)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    const QByteArray linear = bytesOf(colourFile("rec709_linear_v2.icc"));
    ASSERT_EQ(be32(linear, 8) >> 24, 2u) << "a version 2 profile: no identifier covers the bytes";
    const auto withIntent = [&](uint32_t intent) {
        QByteArray icc = linear;
        setBe32(icc, 64, intent);
        return icc;
    };
    QTemporaryDir dir;
    std::vector<uint8_t> samples(4 * 4 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t((i * 53 + 7) % 256);
    for (const uint32_t intent : {0u, 1u, 3u, 4u, 0xFFFEu, 0x10000u, 0x10001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(intent);
        const bool defined = intent <= 3;
        const QByteArray read = withIntent(intent), written = withIntent(defined ? intent : 0);
        const QString in = write(dir, QStringLiteral("in.tif"), tiffOf(samples, read));
        for (const char* extension : {"png", "tif"}) {
            SCOPED_TRACE(extension);
            const QString out = pathIn(dir, QStringLiteral("out.%1").arg(QLatin1String(extension)));
            const ConvertRun run = convert(in, out);
            EXPECT_EQ(run.code, defined ? 0 : 3) << run.errors.toStdString();
            if (!defined) {
                EXPECT_TRUE(QString::fromUtf8(run.errors)
                                .contains(QStringLiteral("its header gives the rendering intent %1, none of the "
                                                         "format's four (0 to 3); it is taken as perceptual")
                                              .arg(intent)))
                    << run.errors.toStdString();
            }
            EXPECT_EQ(magickProfile(out), written) << "the profile ImageMagick reads";
        }
    }
}

} // namespace ConvertProfileTestFile

namespace ConvertProfileTestFile {

// The shared fault files as they are (tests/data/faults/README.md): each is
// read with damage naming its profile's fault, and the output carries none
// of its profile's bytes.
TEST(ConvertProfile, TheFaultFilesProfilesAreToldAndNeverWrittenOn)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    const struct {
        const char* file;
        QByteArray icc;
        const char* words;
    } files[] = {
        {"icc_rec709_btrc_size4.tif", Pelor::Test::tiffEmbeddedProfile(faultsFile("icc_rec709_btrc_size4.tif")),
         "its bTRC tag is given 4 bytes in its tag directory, fewer than the 8 of a type's signature and reserved "
         "field"},
        {"icc_version_5_gray.png", Pelor::Test::pngEmbeddedProfile(faultsFile("icc_version_5_gray.png")),
         "its header gives version 5.1"},
        {"icc_srgb_pcs_rgb.tif", Pelor::Test::tiffEmbeddedProfile(faultsFile("icc_srgb_pcs_rgb.tif")),
         "its connection space 'RGB' is neither 'XYZ' nor 'Lab'"},
        {"icc_widegamut_para_gamma_minus2.png",
         Pelor::Test::pngEmbeddedProfile(faultsFile("icc_widegamut_para_gamma_minus2.png")),
         "its rTRC tag has a parametric curve of gamma -2"},
    };
    QTemporaryDir dir;
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        ASSERT_FALSE(f.icc.isEmpty());
        const QString out = pathIn(dir, QStringLiteral("out.tif"));
        const ConvertRun run = convert(
            QString::fromStdString(Pelor::Test::dataFile(std::string("faults/") + f.file).string()), out);
        EXPECT_EQ(run.code, 3) << run.errors.toStdString();
        EXPECT_TRUE(QString::fromUtf8(run.errors).contains(QString::fromUtf8(f.words))) << run.errors.toStdString();
        EXPECT_NE(magickProfile(out), f.icc);
    }
}

// A lut16 table that Little CMS builds no transform from, in a CMYK
// profile (cmyk8-naive.tif with one field changed): an A2B0 table of 0 grid
// points (as the shared cmyk8-naive-A2B0-grid-0.tif is; "Corrupted tag
// 'A2B0'"), and input or output tables of 1 entry (the format needs 2 to
// 4096; the shared cmyk8-naive-A2B0-input-entries-1.tif is the first). The
// read is one with damage naming the table, the picture is taken in the
// built-in CMYK profile and the output carries none of the profile's bytes
// (the page was drawn white at every K, and a table of 1 entry drew (0, 0,
// 0, 100 %) as (31, 0, 0); the profile was copied into each output).
TEST(ConvertProfile, ACmykTableLittleCmsCannotUseIsToldAndNeverWrittenOn)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed to read the outputs";
    const QByteArray naive = bytesOf(colourFile("cmyk8-naive.tif"));
    const QByteArray sound = Pelor::Test::tiffEmbeddedProfile(naive);
    ASSERT_FALSE(sound.isEmpty());
    ASSERT_FALSE(lcmsSRGB(sound, Input::Cmyk, 8, {0, 0, 0, 255}, 8).empty());
    const int a2b0 = iccTagOffset(sound, "A2B0");
    const auto entries = [&](int at, uint16_t n) {
        QByteArray icc = sound;
        icc[a2b0 + at] = char(n >> 8);
        icc[a2b0 + at + 1] = char(n & 0xFF);
        return icc;
    };
    const QByteArray shared = bytesOf(colourFile("cmyk8-naive-A2B0-input-entries-1.tif"));
    const struct {
        const char* kind;
        QByteArray icc;
        const char* words;
    } cases[] = {
        {"a grid of 0 points", withGridPoints(sound, "A2B0", 0), "its A2B0 tag has a grid of 0 points a side"},
        {"input tables of 1 entry (cmyk8-naive-A2B0-input-entries-1.tif)", Pelor::Test::tiffEmbeddedProfile(shared),
         "its A2B0 tag has input tables of 1 entry (the format needs 2 to 4096)"},
        {"input tables of 1 entry", entries(48, 1), "its A2B0 tag has input tables of 1 entry"},
        {"output tables of 1 entry", entries(50, 1), "its A2B0 tag has output tables of 1 entry"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(c.icc.size(), sound.size());
        EXPECT_TRUE(lcmsSRGB(c.icc, Input::Cmyk, 8, {0, 0, 0, 255}, 8).empty()) << "Little CMS converts through it";
        QByteArray file = naive;
        file.replace(file.indexOf(sound), c.icc.size(), c.icc);
        ASSERT_EQ(Pelor::Test::tiffEmbeddedProfile(file), c.icc);
        const QString in = write(dir, QStringLiteral("in.tif"), file);
        for (const char* extension : {"png", "tif", "psd", "jpg"}) {
            SCOPED_TRACE(extension);
            const QString out = pathIn(dir, QStringLiteral("out.%1").arg(QLatin1String(extension)));
            const ConvertRun run = convert(in, out);
            EXPECT_EQ(run.code, 3) << run.errors.toStdString();
            EXPECT_TRUE(QString::fromUtf8(run.errors).contains(QString::fromUtf8(c.words))) << run.errors.toStdString();
            EXPECT_NE(magickProfile(out), c.icc);
        }
    }
}

} // namespace ConvertProfileTestFile

namespace ConvertProfileTestFile {

namespace {

// ICC bytes of a profile Little CMS makes; the handle is closed.
QByteArray lcmsMade(cmsHPROFILE h)
{
    cmsUInt32Number size = 0;
    QByteArray bytes;
    if (h && cmsSaveProfileToMem(h, nullptr, &size) && size > 0) {
        bytes.resize(int(size));
        if (!cmsSaveProfileToMem(h, bytes.data(), &size))
            bytes.clear();
    }
    if (h)
        cmsCloseProfile(h);
    return bytes;
}

// Little CMS's device link of the space through a gamma 3 curve on each
// channel.
QByteArray lcmsLink(cmsColorSpaceSignature space)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 3.0);
    cmsToneCurve* curves[4] = {curve, curve, curve, curve};
    const QByteArray bytes = lcmsMade(cmsCreateLinearizationDeviceLink(space, curves));
    cmsFreeToneCurve(curve);
    return bytes;
}

// Whether Little CMS builds a transform from the profile for 8-bit pixels
// of the format into Lab, as a reader of the picture's colours does.
bool lcmsReadsThrough(const QByteArray& icc, cmsUInt32Number format)
{
    cmsHPROFILE h = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (!h)
        return false;
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(h, format, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    if (t)
        cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(h);
    return t != nullptr;
}

// The header field at `at` replaced, the profile identifier zeroed (not
// computed) as a writer that changes the header leaves it: a stale one is
// written anew.
QByteArray headerChanged(const QByteArray& icc, int at, const QByteArray& field)
{
    return patched(patched(icc, at, field), 84, QByteArray(16, '\0'));
}

} // namespace

// Every device class and data colour space a file may give as its embedded
// profile, in every reader of grey, RGB and CMYK pictures. The profiles:
// ProPhoto RGB (version 4) under each class, 'mntr', 'scnr', 'prtr',
// 'spac', 'link', 'abst', 'nmcl' and an unknown 'abcd'; its tags under
// each data colour space, 'XYZ ', 'Lab ', 'Luv ', 'YCbr', 'Yxy ', 'GRAY',
// 'HSV ', 'HLS ', 'CMYK', 'CMY ', '2CLR', '3CLR', 'FCLR' and an unknown
// 'abcd' (these in a picture of each kind alone); under version 5.0; a grey profile (version 2) and a CMYK one of
// lut16 tables; Little CMS's device links of RGB, grey and CMYK and its
// abstract Lab identity. The pictures, made by Pillow: JPEG of RGB, grey
// and CMYK, PNG of RGB, grey and a palette, TIFF of RGB, grey and CMYK,
// WebP; and uncompressed PSD files of grey, RGB, CMYK and Lab made here
// (Pillow writes none). Each profile is the picture's where Little CMS reads the picture's
// pixels through it, unless it is a device link (it converts one device's
// values to another's and says nothing of the picture's colours; libpng
// refuses one too) or of version 5 (another format): the read says
// nothing, and the TIFF written carries the file's own bytes. Else the read
// is with damage naming it ("cannot be used: "), the picture is read as one
// without a profile, and the TIFF written does not carry it.
TEST(ConvertProfile, EveryProfileClassAndColourSpaceIsThePicturesWhereLittleCmsReadsThePixelsThroughIt)
{
    if (!runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import PIL")}))
        GTEST_SKIP() << "Pillow is needed to make the pictures";
    const QByteArray prophoto = bytesOf(colourFile("ProPhotoRGB.icc"));
    const QByteArray grey = bytesOf(colourFile("Gray.icc"));
    const QByteArray cmyk = bytesOf(colourFile("cmyk_naive_lut16_v2.icc"));
    ASSERT_FALSE(prophoto.isEmpty() || grey.isEmpty() || cmyk.isEmpty());
    std::vector<std::pair<std::string, QByteArray>> profiles = {
        {"ProPhoto", prophoto}, {"Gray.icc", grey}, {"naive CMYK", cmyk},
        {"RGB device link", lcmsLink(cmsSigRgbData)}, {"grey device link", lcmsLink(cmsSigGrayData)},
        {"CMYK device link", lcmsLink(cmsSigCmykData)}, {"abstract Lab identity", lcmsMade(cmsCreateLab4Profile(nullptr))},
        {"version 5.0", headerChanged(prophoto, 8, QByteArray("\x05\0\0\0", 4))}};
    for (const char* cls : {"scnr", "prtr", "spac", "link", "abst", "nmcl", "abcd"})
        profiles.emplace_back(std::string("class ") + cls, headerChanged(prophoto, 12, cls));
    for (const char* space : {"XYZ ", "Lab ", "Luv ", "YCbr", "Yxy ", "GRAY", "HSV ", "HLS ", "CMYK", "CMY ", "2CLR",
                              "3CLR", "FCLR", "abcd"})
        profiles.emplace_back(std::string("space ") + space, headerChanged(prophoto, 16, space));
    const struct {
        const char* mode; // Pillow's
        const char* extension;
        cmsUInt32Number format;
    } pictures[] = {
        {"RGB", "jpg", TYPE_RGB_8}, {"L", "jpg", TYPE_GRAY_8},  {"CMYK", "jpg", TYPE_CMYK_8}, {"RGB", "png", TYPE_RGB_8},
        {"L", "png", TYPE_GRAY_8},  {"P", "png", TYPE_RGB_8},   {"RGB", "tif", TYPE_RGB_8},   {"L", "tif", TYPE_GRAY_8},
        {"CMYK", "tif", TYPE_CMYK_8}, {"RGB", "webp", TYPE_RGB_8}, {"L", "psd", TYPE_GRAY_8},
        {"RGB", "psd", TYPE_RGB_8},   {"CMYK", "psd", TYPE_CMYK_8}, {"LAB", "psd", TYPE_Lab_8},
    };
    QTemporaryDir dir;
    for (size_t p = 0; p < profiles.size(); ++p) {
        ASSERT_FALSE(profiles[p].second.isEmpty()) << profiles[p].first;
        write(dir, QStringLiteral("p%1.icc").arg(p), profiles[p].second);
    }
    QString made;
    for (const auto& picture : pictures)
        made += QStringLiteral("%1:%2 ").arg(QLatin1String(picture.mode), QLatin1String(picture.extension));
    const QString maker = QStringLiteral(
        "import sys, os, struct\n"
        "from PIL import Image\n"
        "folder, count = sys.argv[1], int(sys.argv[2])\n"
        "for p in range(count):\n"
        "    icc = open(os.path.join(folder, 'p%d.icc' % p), 'rb').read()\n"
        "    for i, kind in enumerate(sys.argv[3:]):\n"
        "        mode, extension = kind.split(':')\n"
        "        colour = {'RGB': (200, 60, 30), 'L': (80,), 'CMYK': (10, 200, 30, 5), 'P': 1,\n"
        "                  'LAB': (128, 128, 128)}[mode]\n"
        "        name = os.path.join(folder, 'i%d-%d.%s' % (p, i, extension))\n"
        "        if extension == 'psd':\n"
        "            # Uncompressed, one 8 x 8 picture, the profile its one resource (1039).\n"
        "            resource = b'8BIM' + struct.pack('>HHI', 1039, 0, len(icc)) + icc + b'\\0' * (len(icc) % 2)\n"
        "            psdMode = {'L': 1, 'RGB': 3, 'CMYK': 4, 'LAB': 9}[mode]\n"
        "            header = b'8BPS' + struct.pack('>H6xHIIHH', 1, len(colour), 8, 8, 8, psdMode)\n"
        "            planes = b''.join(bytes([c]) * 64 for c in colour)\n"
        "            open(name, 'wb').write(header + struct.pack('>II', 0, len(resource)) + resource +\n"
        "                                   struct.pack('>IH', 0, 0) + planes)\n"
        "            continue\n"
        "        image = Image.new(mode, (8, 8), colour if mode != 'L' else colour[0])\n"
        "        if mode == 'P':\n"
        "            image.putpalette([200, 60, 30, 10, 20, 30] * 128)\n"
        "        image.save(name, icc_profile=icc)\n");
    ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral("-c"), maker, dir.path(), QString::number(profiles.size())} +
                            made.split(QLatin1Char(' '), Qt::SkipEmptyParts)));
    int used = 0, refused = 0;
    for (size_t p = 0; p < profiles.size(); ++p) {
        const QByteArray& icc = profiles[p].second;
        const bool linkOrVersion5 = icc.mid(12, 4) == "link" || uint8_t(icc[8]) >= 5;
        // The colour spaces, which the readers judge alike, meet a picture
        // of each kind: RGB PNG, grey JPEG, CMYK TIFF and Lab PSD.
        const bool space = profiles[p].first.rfind("space ", 0) == 0;
        for (size_t i = 0; i < std::size(pictures); ++i) {
            if (space && i != 3 && i != 1 && i != 8 && i != 13)
                continue;
            SCOPED_TRACE(profiles[p].first + " in " + pictures[i].mode + " " + pictures[i].extension);
            const bool expected = lcmsReadsThrough(icc, pictures[i].format) && !linkOrVersion5;
            const QString in = pathIn(dir, QStringLiteral("i%1-%2.%3").arg(p).arg(i).arg(pictures[i].extension));
            const QString out = pathIn(dir, QStringLiteral("out.tif"));
            QFile::remove(out);
            const ConvertRun run = convert(in, out);
            const QString errors = QString::fromUtf8(run.errors);
            const QByteArray written = Pelor::Test::tiffEmbeddedProfile(bytesOf(out));
            if (expected) {
                ++used;
                EXPECT_EQ(run.code, 0) << errors.toStdString();
                // The palette picture's one line: the TIFF has its colours
                // as RGB, not its palette.
                const QString told =
                    std::strcmp(pictures[i].mode, "P") == 0
                        ? QStringLiteral("canvora-convert: %1: the palette of 256 colours is not kept (the TIFF writer "
                                         "writes no palette of colours): the picture is saved in its colours\n")
                              .arg(out)
                        : QString();
                EXPECT_EQ(errors.toStdString(), told.toStdString());
                EXPECT_EQ(written, icc) << "the file's own profile";
            } else {
                ++refused;
                EXPECT_EQ(run.code, 3) << errors.toStdString();
                EXPECT_TRUE(errors.contains(QStringLiteral("read with damage: the ICC profile")) &&
                            errors.contains(QStringLiteral(" cannot be used: ")) &&
                            errors.contains(QStringLiteral("; the picture is read as one without a profile")))
                    << errors.toStdString();
                EXPECT_NE(written, icc) << "the profile that is not the picture's is not written";
            }
        }
    }
    // Each answer is met in every reader.
    EXPECT_GE(used, 30);
    EXPECT_GE(refused, 200);
}

} // namespace ConvertProfileTestFile
