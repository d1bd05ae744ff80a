// Host documents of every mode loaded as the filter works on them (converted
// to 8-bit sRGB, scaled to "MaxMegaPixels" when larger) and written back in
// the host's format and profile. The colour round trips run in this process
// against the emulator's master, with the loaded image handed back unpainted,
// and each test states its bound: exact where nothing is converted, the
// 8-bit step for deeper samples, and a colour difference for grey, CMYK and
// Lab, measured with Little CMS over the same profiles; fully transparent
// pixels come back white, as the filter takes them. The limit from the
// application's settings is read by the real program. An image the filter
// cannot paint is refused in words before its pixels are read; a picture of
// 400 megapixels goes through the emulator program and the program within a
// bound of memory far below the picture's size; an allocation that fails in
// a paint (a preloaded allocator refuses large ones) is told in words.

#include "tests/tools/HostEmulatorSupport.h"

#include "RPC/GlueAPI.h"
#include "RPC/HostCalls.h"
#include "RPC/HostImage.h"
#include "RPC/HostPlane.h"
#include "filter/window/DataUtils.h"
#include "tests/RPC/InProcessHost.h"
#include "tests/common/LogCapture.h"
#include "tests/fileformat/PngTestSupport.h"

#include <QByteArray>
#include <QFile>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace HostImageTestFile {

using namespace Pelor::HostEmu;
using namespace Pelor::HostEmu::Test;
using namespace Pelor::RPC;
using namespace std::chrono_literals;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray cmykProfile() { return fileBytes(QStringLiteral(PELOR_CMYK_PROFILE)); }
QByteArray adobeProfile() { return fileBytes(QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc")); }
QByteArray srgbProfile() { return fileBytes(QStringLiteral("/usr/share/color/icc/sRGB.icc")); }

QImage photo()
{
    return QImage(QString::fromStdString(Pelor::Test::dataFile("chelsea.png").string()))
        .convertToFormat(QImage::Format_RGB888);
}

// Stands for Little CMS's own sRGB profile; empty bytes stand for its D50
// Lab profile.
QByteArray srgbReference() { return QByteArrayLiteral("sRGB"); }

cmsHPROFILE openProfile(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return cmsCreateLab4Profile(nullptr);
    if (bytes == srgbReference())
        return cmsCreate_sRGBProfile();
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

// Little CMS over two profiles, perceptual.
struct Lcms {
    cmsHPROFILE from = nullptr, to = nullptr;
    cmsHTRANSFORM t = nullptr;
    Lcms(const QByteArray& a, cmsUInt32Number fa, const QByteArray& b, cmsUInt32Number fb,
         cmsUInt32Number flags = cmsFLAGS_NOCACHE)
        : from(openProfile(a)), to(openProfile(b))
    {
        if (from && to)
            t = cmsCreateTransform(from, fa, to, fb, INTENT_PERCEPTUAL, flags);
    }
    ~Lcms()
    {
        if (t)
            cmsDeleteTransform(t);
        if (from)
            cmsCloseProfile(from);
        if (to)
            cmsCloseProfile(to);
    }
    void operator()(const void* in, void* out, int n) const { cmsDoTransform(t, in, out, cmsUInt32Number(n)); }
};

// A host sample from a value 0..65535 (8 or 16 bits).
void setSample16(HostDocument& d, int p, int x, int y, uint32_t v)
{
    if (d.bytesPerSample == 1)
        d.set<uint8_t>(p, x, y, uint8_t((v + 128) / 257));
    else
        d.set<uint16_t>(p, x, y, uint16_t((uint64_t(v) * 32768 + 32767) / 65535));
}

// The photo's pixels converted into the profile and stored as host samples.
HostDocument documentInProfile(const QImage& image, const char* mode, const QByteArray& profile,
                               cmsUInt32Number type, int planes)
{
    HostDocument d = HostDocument::blank(mode, image.width(), image.height(), false);
    const Lcms toProfile(srgbReference(), TYPE_RGB_8, profile, type);
    std::vector<uint16_t> out(size_t(image.width()) * size_t(planes));
    for (int y = 0; y < image.height(); ++y) {
        toProfile(image.constScanLine(y), out.data(), image.width());
        for (int x = 0; x < image.width(); ++x)
            for (int p = 0; p < planes; ++p) {
                uint32_t v = out[size_t(x) * size_t(planes) + size_t(p)];
                if (planes == 4) // the host keeps CMYK inverted: 0 is full ink
                    v = 65535 - v;
                setSample16(d, p, x, y, v);
            }
    }
    return d;
}

// A host sample as a value 0..65535.
uint32_t sample16(const HostDocument& d, int p, int x, int y)
{
    if (d.bytesPerSample == 1)
        return uint32_t(d.at<uint8_t>(p, x, y)) * 257;
    if (d.bytesPerSample == 2)
        return uint32_t(std::min<uint16_t>(d.at<uint16_t>(p, x, y), 32768)) * 65535 / 32768;
    return uint32_t(std::clamp(d.at<float>(p, x, y), 0.0f, 1.0f) * 65535.0f + 0.5f);
}

// What a document becomes as the filter loads it: a fully transparent
// pixel's colour is white (the host's largest sample), whatever it stored.
HostDocument withTransparentPixelsWhite(HostDocument d)
{
    if (!d.transparency)
        return d;
    const int alpha = d.colourPlanes;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            for (int p = 0; p < d.colourPlanes; ++p) {
                if (d.bytesPerSample == 1 && d.at<uint8_t>(alpha, x, y) == 0)
                    d.set<uint8_t>(p, x, y, 255);
                else if (d.bytesPerSample == 2 && d.at<uint16_t>(alpha, x, y) == 0)
                    d.set<uint16_t>(p, x, y, 32768);
                else if (d.bytesPerSample == 4 && d.at<float>(alpha, x, y) == 0.0f)
                    d.set<float>(p, x, y, 1.0f);
            }
    return d;
}

// The largest difference between two documents' samples, in 8-bit steps;
// with a shadow level, samples of `b` below it are left out.
double worstSampleDifference(const HostDocument& a, const HostDocument& b, double shadowSteps = -1)
{
    double worst = 0;
    for (int p = 0; p < a.planeCount(); ++p)
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                if (double(sample16(b, p, x, y)) / 257.0 < shadowSteps)
                    continue;
                worst = std::max(worst, std::fabs(double(sample16(a, p, x, y)) - double(sample16(b, p, x, y))) / 257.0);
            }
    return worst;
}

// The document's colours as Lab: CMYK through the profile, Lab decoded.
std::vector<cmsCIELab> colours(const HostDocument& d, const QByteArray& profile)
{
    std::vector<cmsCIELab> lab(size_t(d.width) * size_t(d.height));
    std::vector<uint16_t> pixel(size_t(d.colourPlanes));
    std::unique_ptr<Lcms> toLab;
    if (d.colourPlanes == 4)
        toLab = std::make_unique<Lcms>(profile, TYPE_CMYK_16, QByteArray(), TYPE_Lab_DBL);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            for (int p = 0; p < d.colourPlanes; ++p)
                pixel[size_t(p)] = uint16_t(sample16(d, p, x, y));
            cmsCIELab& out = lab[size_t(y) * size_t(d.width) + size_t(x)];
            if (d.colourPlanes == 4) {
                for (auto& v : pixel)
                    v = uint16_t(65535 - v);
                (*toLab)(pixel.data(), &out, 1);
            } else {
                cmsLabEncoded2Float(&out, pixel.data());
            }
        }
    return lab;
}

// Colour differences (Lab) between a result and its source: over all
// colours, and over those with a lightness of at least 20 in the source.
struct ColourDifference {
    double worst = 0, worstLit = 0, mean = 0;
};

ColourDifference colourDifference(const HostDocument& result, const HostDocument& source, const QByteArray& profile)
{
    const auto la = colours(result, profile), lb = colours(source, profile);
    ColourDifference d;
    for (size_t i = 0; i < la.size(); ++i) {
        const double e = cmsDeltaE(&la[i], &lb[i]);
        d.worst = std::max(d.worst, e);
        if (lb[i].L >= 20)
            d.worstLit = std::max(d.worstLit, e);
        d.mean += e;
    }
    d.mean /= double(la.size());
    return d;
}

// Little CMS's own round trip of a CMYK document through 8-bit sRGB, as
// the reference of what the round trip allows: perceptual both ways, without
// black-point compensation (Little CMS finds a CMYK profile's black point by
// a method of its own).
HostDocument lcmsRoundTrip(HostDocument d, const QByteArray& profile)
{
    const Lcms toRgb(profile, TYPE_CMYK_16, srgbReference(), TYPE_RGB_8, 0);
    const Lcms back(srgbReference(), TYPE_RGB_8, profile, TYPE_CMYK_16, 0);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            uint16_t ink[4];
            uint8_t rgb[3];
            for (int p = 0; p < 4; ++p)
                ink[p] = uint16_t(65535 - sample16(d, p, x, y));
            toRgb(ink, rgb, 1);
            back(rgb, ink, 1);
            for (int p = 0; p < 4; ++p)
                setSample16(d, p, x, y, 65535u - ink[p]);
        }
    return d;
}

// The host image loaded as the filter sees it and written back unchanged, in
// this process against the emulator's master: what a run does to the image
// besides painting it.
class HostRoundTrip : public Pelor::Test::InProcessHost {
protected:
    struct Outcome {
        HostDocument source, result;
        std::string messages; // what the load and save logged
    };

    Outcome roundTrip(HostDocument d, const std::function<void(SessionOptions&)>& configure = {})
    {
        std::string messages; // what the load and save logged
        {
            Pelor::Test::LogCapture log;
            serve(std::move(d), {}, configure);
            startMaster();
            initRecord();
            Pelor::Glue::setCurrentFilterRecord(Pelor::Glue::filterRecord);
            Pelor::Glue::forgetHostDocumentProfile();
            Pelor::DataUtils data;
            EXPECT_TRUE(Pelor::Glue::loadFromHostToPyramid(data, nullptr));
            data.resultPyramid = data.sourcePyramid;
            EXPECT_TRUE(Pelor::Glue::saveToHost(data));
            EXPECT_TRUE(Pelor::Glue::saveOutRectData(true));
            finish();
            messages = log.messages().join(QString()).toStdString();
        }
        Outcome outcome{session_->source(), session_->result(), messages};
        Pelor::Glue::forgetHostDocumentProfile();
        Pelor::Glue::setCurrentFilterRecord(nullptr);
        InProcessHost::TearDown();
        return outcome;
    }
};

// The real program painting in pen and ink, whose application settings hold
// the text.
class HostImage : public HostEmulator {
protected:
    std::unique_ptr<HostSession> run(SessionOptions o, HostDocument d)
    {
        auto s = session(std::move(o), std::move(d));
        s->launch();
        s->handshake();
        EXPECT_EQ(s->runFilter(false), 0);
        EXPECT_EQ(s->waitExit(30s), 0);
        return s;
    }
    // Warnings of the default category reach the log file.
    SessionOptions withSettings(const std::string& ini)
    {
        SessionOptions o = options();
        o.environment.emplace_back("PELOR_LOG_RULES", "default=warning");
        const auto dir = Pelor::Test::makeTempDir("config");
        std::filesystem::create_directories(dir / "PELOR");
        std::ofstream(dir / "PELOR" / "Canvora.ini") << "[General]\n" << ini << "\n";
        o.environment.emplace_back("XDG_CONFIG_HOME", dir.string());
        return o;
    }
};

TEST_F(HostRoundTrip, EightBitRgbWithoutProfileComesBackExactly)
{
    // Nothing is converted: the host's bytes are the filter's, but for the
    // colour of fully transparent pixels, which the filter takes as white.
    for (bool alpha : {false, true}) {
        const Outcome o = roundTrip(HostDocument::fromImage(testImage(300, 131), "rgb8", alpha));
        EXPECT_EQ(o.source.transparency, alpha);
        EXPECT_TRUE(o.result == withTransparentPixelsWhite(o.source)) << alpha;
        EXPECT_EQ(o.messages.find("converting to sRGB/8"), std::string::npos);
    }
}

TEST_F(HostRoundTrip, DeeperRgbSamplesComeBackAtThe8BitStep)
{
    // 16-bit and float documents without a profile are not converted in
    // colour; their samples pass through 8 bits, exactly as the sample
    // conversions say.
    for (const char* mode : {"rgb16", "rgbf"}) {
        const Outcome o = roundTrip(HostDocument::fromImage(testImage(300, 131), mode, true));
        EXPECT_TRUE(o.result == through8Bits(withTransparentPixelsWhite(o.source))) << mode;
        EXPECT_LE(worstSampleDifference(o.result, withTransparentPixelsWhite(o.source)), 0.51) << mode;
    }
}

TEST_F(HostRoundTrip, EmbeddedProfilesConvertBothWays)
{
    const QByteArray adobe = adobeProfile(), srgb = srgbProfile();
    if (adobe.isEmpty() || srgb.isEmpty())
        GTEST_SKIP() << "the system's RGB profiles are missing";
    const QImage image = photo();
    auto embed = [](const QByteArray& bytes, int32_t size = -1) {
        return [bytes, size](SessionOptions& o) {
            o.iccProfile.assign(bytes.begin(), bytes.end());
            o.iccProfileSize = size;
        };
    };
    // An sRGB profile stands for the working one: no conversion at all.
    const Outcome same = roundTrip(HostDocument::fromImage(image, "rgb8", false), embed(srgb));
    EXPECT_TRUE(same.result == same.source);
    EXPECT_EQ(same.messages.find("converting to sRGB/8"), std::string::npos);

    // Adobe RGB goes to sRGB and back: sRGB's 8-bit steps in Adobe RGB.
    const HostDocument document = documentInProfile(image, "rgb8", adobe, TYPE_RGB_16, 3);
    const Outcome converted = roundTrip(document, embed(adobe));
    const double worst = worstSampleDifference(converted.result, converted.source);
    RecordProperty("worstSteps", std::to_string(worst));
    EXPECT_LE(worst, 2.0);
    EXPECT_NE(converted.messages.find("converting to sRGB/8"), std::string::npos);

    // The record reporting more bytes than the handle holds: the handle's
    // bytes are parsed, and the result is the same.
    const Outcome larger = roundTrip(document, embed(adobe, int32_t(adobe.size()) + 100000));
    EXPECT_TRUE(larger.result == converted.result);
    // Fewer: a truncated profile does not parse; the document has none.
    const Outcome truncated = roundTrip(document, embed(adobe, int32_t(adobe.size()) / 2));
    EXPECT_TRUE(truncated.result == truncated.source);
}

// Bounds of the round trip: grey in 8-bit steps (all, and from level 20 on),
// CMYK and Lab as colour differences in Lab (all, from lightness 20 on, and
// the mean).
struct ColourCase {
    const char* name;
    const char* mode;
    double worst, worstLit, mean;
};

class HostImageColours : public HostRoundTrip, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(HostImageColours, ComeBackWithinTheColourRoundTrip)
{
    const ColourCase& c = GetParam();
    const QImage image = photo();
    const std::string mode = c.mode;
    HostDocument document;
    QByteArray profile;
    if (mode.rfind("cmyk", 0) == 0) {
        profile = cmykProfile();
        ASSERT_FALSE(profile.isEmpty());
        document = documentInProfile(image, c.mode, profile, TYPE_CMYK_16, 4);
    } else {
        document = HostDocument::fromImage(image, mode, false);
    }
    const Outcome o = roundTrip(document);
    if (mode.rfind("grey", 0) == 0) {
        const double worst = worstSampleDifference(o.result, o.source);
        const double lit = worstSampleDifference(o.result, o.source, 20);
        RecordProperty("worstSteps", std::to_string(worst));
        RecordProperty("worstLitSteps", std::to_string(lit));
        EXPECT_LE(worst, c.worst) << c.name;
        EXPECT_LE(lit, c.worstLit) << c.name;
    } else {
        const ColourDifference d = colourDifference(o.result, o.source, profile);
        RecordProperty("worstDeltaE", std::to_string(d.worst));
        RecordProperty("worstLitDeltaE", std::to_string(d.worstLit));
        RecordProperty("meanDeltaE", std::to_string(d.mean));
        EXPECT_LE(d.worst, c.worst) << c.name;
        EXPECT_LE(d.worstLit, c.worstLit) << c.name;
        EXPECT_LE(d.mean, c.mean) << c.name;
        if (!profile.isEmpty()) {
            // No worse than Little CMS's own round trip through the profile.
            const ColourDifference reference =
                colourDifference(lcmsRoundTrip(o.source, profile), o.source, profile);
            RecordProperty("referenceWorstDeltaE", std::to_string(reference.worst));
            RecordProperty("referenceMeanDeltaE", std::to_string(reference.mean));
            EXPECT_LE(d.worst, reference.worst + 1.0) << c.name;
            EXPECT_LE(d.mean, reference.mean) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HostImageColours,
                         ::testing::Values(ColourCase{"grey8", "grey8", 7, 1.5, 0}, ColourCase{"grey16", "grey16", 7, 1.5, 0},
                                           ColourCase{"greyf", "greyf", 7, 1.5, 0},
                                           ColourCase{"cmyk8", "cmyk8", 20, 20, 2.5},
                                           ColourCase{"cmyk16", "cmyk16", 20, 20, 2.5},
                                           ColourCase{"lab8", "lab8", 2.5, 2.5, 0.1},
                                           ColourCase{"lab16", "lab16", 2.5, 2.5, 0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostImage, LargerThanTheLimitIsPaintedSmallerAndComesBackAtTheHostSize)
{
    // 451 x 300 is 0.129 megapixels; the limit 0.05 scales it by 0.622.
    const HostDocument document = HostDocument::fromImage(photo(), "rgb8", false);
    auto s = run(withSettings("MaxMegaPixels=0.05"), document);
    const std::string log = readText(s->mainLogPath());
    EXPECT_NE(log.find("loadFromHost(): scale processing"), std::string::npos);
    EXPECT_NE(log.find("saveToHost(): scale processing"), std::string::npos);
    EXPECT_EQ(s->result().width, 451);
    EXPECT_EQ(s->result().height, 300);
    // Painted at the smaller size: not the painting of the full-size photo.
    EXPECT_FALSE(s->result() == penAndInk(document));
}

TEST_F(HostImage, ATransparentPixelsStoredColourDoesNotReachAPaintingMadeSmaller)
{
    // The photo with its left third fully transparent, stored once black and
    // once red: scaled down to the limit, the rescale mixes each visible
    // pixel with its neighbours, so the stored colour would show in the
    // painting beside the edge if it were read before it is taken as white.
    const auto withTransparentThird = [](int red) {
        QImage image = photo().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() / 3; ++x)
                image.setPixel(x, y, qRgba(red, 0, 0, 0));
        return HostDocument::fromImage(image, "rgb8", true);
    };
    const SessionOptions limited = withSettings("MaxMegaPixels=0.05");
    auto black = run(limited, withTransparentThird(0));
    auto red = run(limited, withTransparentThird(255));
    EXPECT_NE(readText(black->mainLogPath()).find("loadFromHost(): scale processing"), std::string::npos);
    EXPECT_TRUE(black->result() == red->result());
}

TEST_F(HostImage, LimitsThatAreNotPositiveNumbersTakeTheDefault)
{
    for (const char* limit : {"0", "-3", "nan", "many"}) {
        const HostDocument document = HostDocument::fromImage(testImage(300, 131), "rgb8", false);
        auto s = run(withSettings(std::string("MaxMegaPixels=") + limit), document);
        // Painted at the host's size.
        EXPECT_TRUE(s->result() == penAndInk(document)) << limit;
        const std::string log = readText(s->mainLogPath());
        EXPECT_EQ(log.find("scale processing"), std::string::npos) << limit;
        EXPECT_NE(log.find("is not a positive number"), std::string::npos) << limit;
    }
}

TEST_F(HostImage, AnImageTheFilterCannotPaintIsRefusedInWordsBeforeItsPixelsAreRead)
{
    // Above 300,000 pixels a side, and above 2^30 pixels in all.
    const struct {
        int w, h;
        const char* words;
    } cases[] = {
        {300001, 2, "The image of 300,001 \u00d7 2 pixels is larger than the filter paints: at most 300,000 pixels a "
                    "side and 1,073,741,824 pixels (1,024 megapixels) in all. The image is left as it was."},
        {40000, 30000, "The image of 40,000 \u00d7 30,000 pixels is larger than the filter paints"},
    };
    for (const auto& c : cases) {
        auto s = session(options(), HostDocument::blank("rgb8", c.w, c.h, false));
        s->launch();
        s->handshake();
        EXPECT_EQ(s->runFilter(false), -128) << c.w << " x " << c.h;
        EXPECT_EQ(s->waitExit(30s), 0);
        EXPECT_EQ(s->callbackCounts[S2M_GetRectData], 0) << "no pixel was asked for";
        EXPECT_NE(readText(s->stderrPath()).find(c.words), std::string::npos) << readText(s->stderrPath());
    }
}

// ---------------------------------------------------------------------------
// The emulator program with its slave, as scripts/run.sh runs them.

struct EmulatorRun {
    int exitCode = -1;
    long peakKiB = 0; // the larger peak of the two processes
    std::string out, err, log;
};

// Runs canvora-hostemu on the input with the arguments, MaxMegaPixels as
// given, warnings of the default category in the program's log and the
// variables of `environment`; waits for it and takes the peak resident
// size of it and its slave, which it waits for.
EmulatorRun runEmulator(const std::filesystem::path& input, double maxMegaPixels,
                        const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    const auto dir = Pelor::Test::makeTempDir("emulator");
    std::filesystem::create_directories(dir / "config" / "PELOR");
    std::ofstream(dir / "config" / "PELOR" / "Canvora.ini") << "[General]\nMaxMegaPixels=" << maxMegaPixels << "\n";
    const std::string work = (dir / "work").string();
    std::vector<std::string> args = {PELOR_HOSTEMU, "--slave", PELOR_PROGRAM, "--input", input.string(),
                                     "--work-dir", work, "--no-trace"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::pair<std::string, std::string>> variables = {
        {"PELOR_LOG_RULES", "default=warning"},
        {"XDG_CONFIG_HOME", (dir / "config").string()},
        {"QT_QPA_PLATFORM", "offscreen"}};
    variables.insert(variables.end(), environment.begin(), environment.end());
    const Pelor::Test::ProgramRun ran = Pelor::Test::runProgram(args, variables);
    EmulatorRun run;
    run.exitCode = ran.exitCode;
    run.peakKiB = ran.peakKiB;
    run.out = ran.out;
    run.err = ran.err;
    run.log = readText(std::filesystem::path(work) / "PELOR.log");
    return run;
}

// A grey PNG written a row at a time: bands of rows of one value, the left
// and right halves of a band apart, so that the painting has edges to draw.
std::filesystem::path bandedPng(const std::filesystem::path& dir, int w, int h)
{
    const auto path = dir / "banded.png";
    const bool written = Pelor::Test::Png::writeRowByRow(
        QString::fromStdString(path.string()), uint32_t(w), uint32_t(h), 0, [&](uint32_t y, unsigned char* row) {
            const int band = int(y) * 4 / h;
            std::memset(row, 60 + 50 * band, size_t(w / 2));
            std::memset(row + w / 2, 230 - 50 * band, size_t(w - w / 2));
        });
    EXPECT_TRUE(written);
    return path;
}

TEST(HostImageLarge, A400MegapixelPngIsPaintedWithinItsMemoryAndSaysSo)
{
#ifdef PELOR_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' memory is not the program's";
#endif
    // 20000 x 20000 pixels, a file of kilobytes. The emulator holds the
    // picture and the host document in shared tiles; the program reads the
    // host image a strip at a time and paints 1 megapixel of it; the
    // result goes back a band at a time. Either holding the picture whole
    // (400 MB at one byte a pixel, four times that as an RGBA image) would
    // pass the bound.
    const auto dir = Pelor::Test::makeTempDir("large");
    const auto png = bandedPng(dir, 20000, 20000);
    EXPECT_LT(std::filesystem::file_size(png), 1u << 20);
    const EmulatorRun run = runEmulator(png, 1, {"--mode", "grey8", "--style", "comics"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("result: 0"), std::string::npos) << run.out;
    RecordProperty("peakMiB", std::to_string(run.peakKiB / 1024));
    EXPECT_LT(run.peakKiB, 384L << 10) << "the larger peak of the emulator and the program, KiB";
    EXPECT_NE(run.log.find("loadFromHost(): the host image of 20000 x 20000 pixels (381.5 megapixels) is painted at "
                           "1024 x 1024 (MaxMegaPixels 1), read a strip of rows at a time"),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("saveToHost(): scale processing"), std::string::npos);
    EXPECT_NE(run.log.find("UI.18 - ok = true"), std::string::npos);
}

TEST(HostImageLarge, AFailedAllocationInAPaintIsToldAsNotEnoughMemoryWithTheSize)
{
#ifndef PELOR_FAILING_ALLOCATIONS
    GTEST_SKIP() << "the sanitizer builds keep their own allocators";
#else
    // 16 megapixels painted at their size; no allocation of more than 32 MiB
    // succeeds, so the painting's first buffer of the whole picture fails.
    const auto dir = Pelor::Test::makeTempDir("memory");
    const EmulatorRun run = runEmulator(bandedPng(dir, 4096, 4096), 16, {"--style", "comics"},
                                        {{"LD_PRELOAD", PELOR_FAILING_ALLOCATIONS},
                                         {"PELOR_TEST_ALLOCATION_LIMIT", std::to_string(32 << 20)}});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("result: -128"), std::string::npos) << run.out;
    const std::regex words("program: .*: Error processing image: not enough memory \\([0-9,]+ bytes asked for\\)");
    EXPECT_TRUE(std::regex_search(run.err, words)) << run.err;
    EXPECT_EQ(run.err.find("std::bad_alloc"), std::string::npos) << run.err;
    EXPECT_EQ(run.log.find("UI.18 - ok = true"), std::string::npos) << "nothing was saved";
#endif
}

} // namespace

} // namespace HostImageTestFile
