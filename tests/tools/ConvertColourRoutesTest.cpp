// One meaning for a picture through every writer and every generation:
// each source (grey of 8 and 16 bits without a profile, in Gray Gamma 2.2,
// with sRGB's curve and of gamma 1.0; RGB without a profile, in sRGB and in
// ProPhoto; CMYK in table profiles) saved by the converter (in this
// process) in every writer, with and without its profile where the format
// keeps one, then from that file again into the same format (Radiance HDR,
// whose reader normalises by design, and the PDF and SVG, which are not
// read, once). Each file is read back by outside readers (Pillow,
// ImageMagick, qpdf's decoding of a PDF's picture, rsvg-convert; a .pelor
// through the converter into TIFF, there being no other reader) in one run
// of read_written.py, and shown as a colour-managing reader shows it:
// through the file's profile by Little CMS's float pipeline, or, without
// one, as sRGB (grey as sRGB's greys, CMYK in the working CMYK profile).
// That must be the source's ramp as Little CMS shows it (for CMYK taken
// into the working CMYK, Little CMS's perceptual conversion with
// black-point compensation into it), within 1 CIEDE2000 at every pixel
// (CMYK: within Little CMS's own 8-bit tables' distance from its float
// pipeline; JPEG: within its rounding of colour differences) and 1 on
// average, and a grey that went to RGB is R = G = B. (The damaged
// profiles: ConvertProfileTest.cpp and ConvertProfileSweepTest.cpp.)

#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/LcmsProfileBytes.h"
#include "tests/tools/ConvertColourSupport.h"
#include "tests/tools/ConvertTestSupport.h"
#include "tests/tools/OutsideReaders.h"
#include "tools/convert/Converter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace ConvertColourRoutesTestFile {

namespace {

using namespace Pelor::Test::Convert;
using Pelor::Test::Tiff::haveTool;
using Pelor::Tools::Convert::SaveOptions;

constexpr int kSide = 16; // 256 pixels a picture

struct Source {
    std::string name;
    Input input;
    int bits;
    QByteArray icc; // empty: no profile
    // A profile the reader refuses: the picture means what it means
    // without one, and every writer gives what it gives of the untagged
    // source of its kind (read by the same readers, the same samples and
    // profile).
    bool refused = false;
    // Saved once by each writer, with its profile where the format keeps
    // one (the refused ones, and the untagged CMYK they are compared with).
    bool once = false;
    // Only what the refused ones are compared with (the untagged CMYK: what
    // its writers give is told in ConvertColourTest.cpp).
    bool reference = false;
};

int channelsOf(Input input) { return input == Input::Gray ? 1 : input == Input::Cmyk ? 4 : 3; }

// The ramp of a source: every 8-bit grey; 256 16-bit greys off the 8-bit
// steps; an RGB cube of 6 a side and 40 greys; a CMYK grid of 4 a side.
std::vector<int> rampOf(Input input, int bits)
{
    std::vector<int> samples;
    if (input == Input::Gray) {
        for (int i = 0; i < 256; ++i)
            samples.push_back(bits == 16 ? std::clamp(i * 257 + (i * 37) % 211 - 105, 0, 65535) : i);
    } else if (input == Input::Rgb) {
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    samples.insert(samples.end(), {r * 51, g * 51, b * 51});
        for (int i = 0; i < 40; ++i)
            samples.insert(samples.end(), {3 + i * 6, 3 + i * 6, 3 + i * 6});
    } else {
        for (int c = 0; c < 4; ++c)
            for (int m = 0; m < 4; ++m)
                for (int y = 0; y < 4; ++y)
                    for (int k = 0; k < 4; ++k)
                        samples.insert(samples.end(), {c * 85, m * 85, y * 85, k * 85});
    }
    return samples;
}

QByteArray fileProfile(const char* file) { return Pelor::Test::tiffEmbeddedProfile(bytesOf(colourFile(file))); }

QByteArray grayGamma22()
{
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE p = cmsCreateGrayProfile(&d65, curve);
    cmsFreeToneCurve(curve);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Gray Gamma 2.2");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return Pelor::Test::lcmsProfileBytes(p);
}

QByteArray workingCmyk() { return bytesOf(QStringLiteral(PELOR_CMYK_PROFILE)); }

std::vector<Source> sources()
{
    std::vector<Source> list;
    for (const int bits : {8, 16}) {
        const std::string depth = bits == 16 ? "16" : "8";
        list.push_back({"grey" + depth + " untagged", Input::Gray, bits, {}});
        list.push_back({"grey" + depth + " Gray Gamma 2.2", Input::Gray, bits, grayGamma22()});
        list.push_back({"grey" + depth + " sRGB curve", Input::Gray, bits, fileProfile("gray16-srgbtrc-d50.tif")});
        list.push_back({"grey" + depth + " gamma 1.0", Input::Gray, bits, bytesOf(colourFile("Gray.icc"))});
    }
    list.push_back({"rgb8 untagged", Input::Rgb, 8, {}});
    list.push_back({"cmyk8 untagged", Input::Cmyk, 8, {}, false, true, true});
    list.push_back({"rgb8 sRGB", Input::Rgb, 8, Pelor::Test::lcmsProfileBytes(cmsCreate_sRGBProfile())});
    list.push_back({"rgb8 ProPhoto", Input::Rgb, 8, bytesOf(colourFile("ProPhotoRGB.icc"))});
    list.push_back({"cmyk8 naive table", Input::Cmyk, 8, fileProfile("cmyk8-naive.tif")});
    // Ghostscript's press profile (Debian's libgs-common), whose darks the
    // working CMYK's black took far heavier than Little CMS does.
    const QByteArray press = bytesOf(QStringLiteral("/usr/share/color/icc/ghostscript/ps_cmyk.icc"));
    if (!press.isEmpty())
        list.push_back({"cmyk8 ps_cmyk", Input::Cmyk, 8, press});
    // Refused for each kind of reason, over each kind of picture: another
    // colour model (the RGB profile Pillow writes into a grey PNG), a later
    // version, a curve the conversion reads damaged, a table Little CMS
    // cannot use (ConvertProfileTest.cpp runs every reason to five writers).
    list.push_back({"grey8 under an RGB profile (grey_rgbicc.png)", Input::Gray, 8,
                    Pelor::Test::pngEmbeddedProfile(bytesOf(colourFile("grey_rgbicc.png"))), true, true});
    list.push_back({"grey8 under a version 5 profile (gray8-profile-version-5.tif)", Input::Gray, 8,
                    fileProfile("gray8-profile-version-5.tif"), true, true});
    list.push_back({"rgb8 under a curve of type 9 (rgb8-ProPhotoRGB-para-type9.tif)", Input::Rgb, 8,
                    fileProfile("rgb8-ProPhotoRGB-para-type9.tif"), true, true});
    list.push_back({"cmyk8 under input tables of 1 entry (cmyk8-naive-A2B0-input-entries-1.tif)", Input::Cmyk, 8,
                    fileProfile("cmyk8-naive-A2B0-input-entries-1.tif"), true, true});
    return list;
}

// Whether the file holds the profile's tag directory as stored (a format
// that compresses its profile is judged by its readers instead).
bool containsTagData(const QByteArray& file, const QByteArray& icc)
{
    const QByteArray directory = icc.mid(128, 100);
    return directory.size() >= 16 && file.contains(directory);
}

// The untagged source of the kind of a source.
const Source* untaggedTwin(const std::vector<Source>& list, const Source& source)
{
    for (const Source& s : list)
        if (s.input == source.input && s.bits == source.bits && s.icc.isEmpty())
            return &s;
    return nullptr;
}

struct Route {
    const char* extension;
    const char* group; // the save option group of UsedProfile, or null
    bool profile;
    bool again; // read by the program: saved a second time
};

const Route kRoutes[] = {
    {"png", "PNG", true, true},     {"png", "PNG", false, true},     {"jpg", "Jpeg", true, true},
    {"jpg", "Jpeg", false, true},   {"tif", "Tiff", true, true},     {"tif", "Tiff", false, true},
    {"psd", "PSD", true, true},     {"psd", "PSD", false, true},     {"pelor", "Pelor", true, true},
    {"pelor", "Pelor", false, true}, {"webp", "Webp", true, true},   {"webp", "Webp", false, true},
    // Radiance's reader normalises the picture by its histogram, by design
    // (docs/formats.md): its files are not saved a second time.
    {"hdr", nullptr, true, false},  {"bmp", nullptr, true, true},    {"tga", nullptr, true, true},
    {"pdf", nullptr, true, false},  {"svg", nullptr, true, false},
};

SaveOptions optionsOf(const Route& route)
{
    SaveOptions options;
    if (route.group && !route.profile)
        options.push_back({QStringLiteral("%1/UsedProfile").arg(QLatin1String(route.group)), QStringLiteral("false")});
    // The codecs' own losses kept small: JPEG at quality 100, WebP lossless.
    if (QByteArray(route.extension) == "jpg")
        options.push_back({QStringLiteral("Jpeg/Quality"), QStringLiteral("100")});
    if (QByteArray(route.extension) == "webp")
        options.push_back({QStringLiteral("Webp/Lostless"), QStringLiteral("true")});
    return options;
}

// The outside readers of a file, by its extension and the depth of its
// source: the samples, then the profile where the format holds one
// (Pillow reads no 16-bit PSD: ImageMagick reads those).
QStringList readersOf(const QString& path, int bits)
{
    if (path.endsWith(QLatin1String(".psd")) && bits == 16)
        return {QStringLiteral("magick-native"), QStringLiteral("magick-icc")};
    if (path.endsWith(QLatin1String(".hdr")))
        return {QStringLiteral("magick")};
    if (path.endsWith(QLatin1String(".pdf")))
        return {QStringLiteral("qpdf-image")};
    if (path.endsWith(QLatin1String(".svg")))
        return {QStringLiteral("rsvg")};
    return {QStringLiteral("pillow"), QStringLiteral("icc")};
}

// A file as a reader shows it: its samples in their own channels and
// depth, and its profile.
struct Shown {
    Input input = Input::Rgb;
    int bits = 8;
    std::vector<int> samples;
    QByteArray icc;
    QString error;
};

Shown shownOf(const OutsideReadings& readings, const QString& path, int bits)
{
    const QStringList readers = readersOf(path, bits);
    const Reading& reading = readings.of(path, readers[0].toUtf8().constData());
    Shown shown;
    if (!reading.ok) {
        shown.error = readers[0] + QStringLiteral(": ") + reading.error;
        return shown;
    }
    // The channels a pixel as read, and the colour ones among them.
    int stride = 3, colours = 3;
    const QString mode = reading.info[QStringLiteral("mode")].toString();
    const QString space = reading.info[QStringLiteral("colorspace")].toString();
    const bool alpha = reading.info[QStringLiteral("alpha")].toBool();
    if (readers[0] == QLatin1String("magick-native")) {
        shown.bits = 16;
        colours = space == QLatin1String("Gray") ? 1 : space == QLatin1String("CMYK") ? 4 : 3;
        stride = space == QLatin1String("Gray") && alpha ? 2 : colours + (alpha ? 1 : 0);
    } else if (readers[0] == QLatin1String("magick") || readers[0] == QLatin1String("rsvg")) {
        stride = 4;
    } else {
        colours = mode.startsWith(QLatin1Char('L')) || mode.startsWith(QLatin1Char('I')) ? 1
                  : mode == QLatin1String("CMYK")                                       ? 4
                                                                                        : 3;
        stride = mode == QLatin1String("LA") ? 2 : mode == QLatin1String("RGBA") ? 4 : colours;
        shown.bits = reading.info.contains(QStringLiteral("bits")) ? reading.info[QStringLiteral("bits")].toInt()
                     : mode.startsWith(QLatin1Char('I'))            ? 16
                                                                    : 8;
    }
    shown.input = colours == 1 ? Input::Gray : colours == 4 ? Input::Cmyk : Input::Rgb;
    for (size_t i = 0; i + size_t(stride) <= reading.values.size(); i += size_t(stride))
        for (int c = 0; c < colours; ++c)
            shown.samples.push_back(int(reading.values[i + size_t(c)]));
    if (readers.size() > 1) {
        const Reading& icc = readings.of(path, readers[1].toUtf8().constData());
        for (const double v : icc.values)
            shown.icc.append(char(int(v)));
    }
    return shown;
}

// sRGB within 0 to 1 as a colour-managing reader shows the samples:
// through the profile, or without one as sRGB, grey as sRGB's greys, CMYK
// in the working CMYK profile.
std::vector<double> srgbOf(const QByteArray& icc, Input input, int bits, const std::vector<int>& samples)
{
    if (!icc.isEmpty() || input == Input::Cmyk)
        return lcmsSRGBValues(icc.isEmpty() ? workingCmyk() : icc, input, bits, samples);
    const double top = bits == 16 ? 65535.0 : 255.0;
    std::vector<double> out;
    for (const int v : samples)
        for (int c = 0; c < (input == Input::Gray ? 3 : 1); ++c)
            out.push_back(v / top);
    return out;
}

// Little CMS's perceptual conversion with black-point compensation of 8-bit
// CMYK samples into the working CMYK profile, as 8-bit samples: through
// its float pipeline, or its default (optimised, 8-bit) transform.
std::vector<int> lcmsToWorkingCmyk(const QByteArray& icc, const std::vector<int>& samples, bool optimised)
{
    const QByteArray working = workingCmyk();
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(working.constData(), cmsUInt32Number(working.size()));
    cmsHTRANSFORM t = in && out ? cmsCreateTransform(in, TYPE_CMYK_8, out, optimised ? TYPE_CMYK_8 : TYPE_CMYK_DBL,
                                                     INTENT_PERCEPTUAL,
                                                     cmsFLAGS_BLACKPOINTCOMPENSATION |
                                                         (optimised ? 0 : cmsFLAGS_NOOPTIMIZE))
                                : nullptr;
    std::vector<int> result;
    for (size_t p = 0; t && p + 4 <= samples.size(); p += 4) {
        const uint8_t px[4] = {uint8_t(samples[p]), uint8_t(samples[p + 1]), uint8_t(samples[p + 2]),
                               uint8_t(samples[p + 3])};
        if (optimised) {
            uint8_t ink[4];
            cmsDoTransform(t, px, ink, 1);
            result.insert(result.end(), {ink[0], ink[1], ink[2], ink[3]});
        } else {
            double ink[4];
            cmsDoTransform(t, px, ink, 1);
            for (const double v : ink)
                result.push_back(int(std::lround(std::clamp(v / 100.0, 0.0, 1.0) * 255.0)));
        }
    }
    if (t)
        cmsDeleteTransform(t);
    for (cmsHPROFILE p : {in, out})
        if (p)
            cmsCloseProfile(p);
    return result;
}

// Little CMS's default (optimised, 8-bit) transform of CMYK into sRGB.
std::vector<double> lcmsOptimisedSRGB(const QByteArray& icc, const std::vector<int>& samples)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        in ? cmsCreateTransform(in, TYPE_CMYK_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION)
           : nullptr;
    std::vector<double> result;
    for (size_t p = 0; t && p + 4 <= samples.size(); p += 4) {
        const uint8_t px[4] = {uint8_t(samples[p]), uint8_t(samples[p + 1]), uint8_t(samples[p + 2]),
                               uint8_t(samples[p + 3])};
        uint8_t rgb[3];
        cmsDoTransform(t, px, rgb, 1);
        result.insert(result.end(), {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0});
    }
    if (t)
        cmsDeleteTransform(t);
    if (in)
        cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

double largest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

double mean(const std::vector<double>& v)
{
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

struct Output {
    const Source* source;
    const Route* route;
    int generation;
    QString path;
    QString message; // what the read told
};

} // namespace

TEST(ConvertColourRoutes, EveryPictureShowsTheSameAfterEverySaveInEveryWriter)
{
    for (const char* tool : {"convert", "qpdf", "rsvg-convert"})
        if (!haveTool(tool))
            GTEST_SKIP() << tool << " is needed to read the outputs";
    if (!Pelor::Test::Tiff::runTool(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral("-c"), QStringLiteral("import numpy, PIL")}))
        GTEST_SKIP() << "Debian's python3 with numpy and PIL is needed";
    QTemporaryDir dir;
    const std::vector<Source> list = sources();
    std::vector<Output> outputs;
    OutsideReadings readings;
    int index = 0;
    for (const Source& source : list) {
        const QString in = dir.filePath(QStringLiteral("source%1.tif").arg(index++));
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tiffOfPicture(kSide, kSide, channelsOf(source.input), source.bits,
                                 rampOf(source.input, source.bits), source.icc));
        file.close();
        for (const Route& route : kRoutes) {
            if (source.once && !route.profile)
                continue;
            SCOPED_TRACE(source.name + " to ." + route.extension + (route.profile ? "" : " without its profile"));
            QString from = in;
            for (int generation = 1; generation <= (route.again && !source.once ? 2 : 1); ++generation) {
                const QString out = dir.filePath(QStringLiteral("out%1.%2").arg(outputs.size()).arg(
                    QLatin1String(route.extension)));
                QString message;
                const int code = Pelor::Tools::Convert::convert(from, out, message, optionsOf(route));
                ASSERT_EQ(code, source.refused ? Pelor::Tools::Convert::Damaged : Pelor::Tools::Convert::Converted)
                    << message.toStdString();
                const QString told = message;
                QString read = out;
                if (QByteArray(route.extension) == "pelor") {
                    // The program is the one reader of its own format.
                    read = out + QStringLiteral(".tif");
                    ASSERT_EQ(Pelor::Tools::Convert::convert(out, read, message), 0) << message.toStdString();
                }
                outputs.push_back({&source, &route, generation, read, told});
                QStringList readers = readersOf(read, source.bits);
                // The twins of the refused ones and those: by the readers
                // they are compared with.
                if (source.refused || (source.icc.isEmpty() && route.profile && generation == 1))
                    for (const char* more : {"magick", "magick-icc", "libpng"})
                        if (!readers.contains(QLatin1String(more)) &&
                            (QByteArray(more) != "libpng" || read.endsWith(QLatin1String(".png"))))
                            readers << QLatin1String(more);
                readings.add(read, readers);
                from = out;
            }
        }
    }
    ASSERT_TRUE(readings.read(dir.filePath(QStringLiteral("manifest.txt"))));

    for (const Output& output : outputs) {
        const Source& source = *output.source;
        SCOPED_TRACE(source.name + " to ." + output.route->extension +
                     (output.route->profile ? "" : " without its profile") + ", save " +
                     std::to_string(output.generation));
        const Shown shown = shownOf(readings, output.path, source.bits);
        ASSERT_TRUE(shown.error.isEmpty()) << shown.error.toStdString();
        if (source.reference)
            continue;
        if (source.refused) {
            // Told in the words of every refusal, and read as the untagged
            // twin is: every reader shows the output as it shows the twin's
            // through the same writer, and no byte run of the profile's
            // tags is in the file.
            EXPECT_TRUE(output.message.contains(QStringLiteral("cannot be used: ")) &&
                        output.message.contains(QStringLiteral("; the picture is read as one without a profile")))
                << output.message.toStdString();
            const Source* twin = untaggedTwin(list, source);
            ASSERT_TRUE(twin);
            const auto same = std::find_if(outputs.begin(), outputs.end(), [&](const Output& o) {
                return o.source == twin && o.route == output.route && o.generation == 1;
            });
            ASSERT_NE(same, outputs.end());
            const Shown untagged = shownOf(readings, same->path, source.bits);
            EXPECT_TRUE(shown.samples == untagged.samples) << "the samples the twin's output shows";
            EXPECT_TRUE(shown.icc == untagged.icc) << "the profile the twin's output carries (" << shown.icc.size()
                                                   << " bytes, the twin's " << untagged.icc.size() << ")";
            for (const char* reader : {"magick", "magick-icc", "libpng"}) {
                const Reading& a = readings.of(output.path, reader), &b = readings.of(same->path, reader);
                EXPECT_EQ(a.ok, b.ok) << reader;
                EXPECT_TRUE(a.values == b.values) << reader << " reads the output otherwise than the twin's";
                EXPECT_EQ(a.info, b.info) << reader << " says otherwise of the output than of the twin's";
            }
            EXPECT_FALSE(containsTagData(bytesOf(output.path), source.icc)) << "the refused profile is in the file";
            continue;
        }
        const std::vector<int> ramp = rampOf(source.input, source.bits);
        ASSERT_EQ(shown.samples.size() / size_t(channelsOf(shown.input)), ramp.size() / size_t(channelsOf(source.input)));
        const std::vector<double> got = srgbOf(shown.icc, shown.input, shown.bits, shown.samples);
        // A CMYK picture without a profile is in the working CMYK, and keeps
        // its samples where it stays CMYK.
        const bool untaggedCmyk = source.input == Input::Cmyk && source.icc.isEmpty();
        const QByteArray meaning = untaggedCmyk ? workingCmyk() : source.icc;
        std::vector<double> want = srgbOf(meaning, source.input, source.bits, ramp);
        // Where a table of four channels converts, Little CMS's own 8-bit
        // tables lie this far from its float pipeline at most.
        double allowance = 0;
        if (source.input == Input::Cmyk) {
            if (shown.input == Input::Cmyk && !untaggedCmyk && shown.icc != source.icc) {
                // Into the working CMYK, as Little CMS converts, shown
                // through it (a .pelor without a profile is read in the
                // working CMYK, and goes on with that profile).
                want = srgbOf(shown.icc, Input::Cmyk, 8, lcmsToWorkingCmyk(source.icc, ramp, false));
                allowance = largest(
                    deltaE2000s(srgbOf(shown.icc, Input::Cmyk, 8, lcmsToWorkingCmyk(source.icc, ramp, true)), want));
            } else if (shown.input != Input::Cmyk) {
                allowance = largest(deltaE2000s(lcmsOptimisedSRGB(meaning, ramp), want));
            }
        }
        // JPEG at quality 100 still rounds its colour differences: a sample a
        // step or two off, several CIEDE2000 in ProPhoto's wide steps, the
        // mean within 1.
        if (QByteArray(output.route->extension) == "jpg")
            allowance = std::max(allowance, 5.0);
        ASSERT_EQ(got.size(), want.size());
        const std::vector<double> differences = deltaE2000s(got, want);
        const size_t worst = size_t(std::max_element(differences.begin(), differences.end()) - differences.begin());
        EXPECT_LE(differences[worst], std::max(1.0, allowance + 0.5))
            << "pixel " << worst << " shows (" << got[3 * worst] * 255 << ", " << got[3 * worst + 1] * 255 << ", "
            << got[3 * worst + 2] * 255 << ") for (" << want[3 * worst] * 255 << ", " << want[3 * worst + 1] * 255
            << ", " << want[3 * worst + 2] * 255 << ")";
        EXPECT_LE(mean(differences), 1.0);
        if (source.input == Input::Gray && shown.input == Input::Rgb) {
            int offNeutral = 0;
            for (size_t p = 0; p + 3 <= shown.samples.size(); p += 3)
                offNeutral += shown.samples[p] != shown.samples[p + 1] || shown.samples[p + 1] != shown.samples[p + 2];
            EXPECT_EQ(offNeutral, 0) << "greys whose three samples differ";
        }
    }
}

} // namespace ConvertColourRoutesTestFile
