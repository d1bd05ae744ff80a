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
#include "tests/tools/OutsideReaders.h"

#include "RPC/GlueAPI.h"
#include "RPC/HostCalls.h"
#include "RPC/HostImage.h"
#include "RPC/HostPlane.h"
#include "cmm/profile/Profile.h"
#include "filter/window/DataUtils.h"
#include "tests/RPC/InProcessHost.h"
#include "tests/common/LogCapture.h"
#include "tests/fileformat/PngTestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
// Stands for the program's working grey, "Gray Gamma 2.2" (D50, gamma 2.2).
QByteArray greyReference() { return QByteArrayLiteral("Gray Gamma 2.2"); }

cmsHPROFILE openProfile(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return cmsCreateLab4Profile(nullptr);
    if (bytes == srgbReference())
        return cmsCreate_sRGBProfile();
    if (bytes == greyReference()) {
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
        cmsFreeToneCurve(gamma);
        return grey;
    }
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

// Little CMS over two profiles, perceptual unless told.
struct Lcms {
    cmsHPROFILE from = nullptr, to = nullptr;
    cmsHTRANSFORM t = nullptr;
    Lcms(const QByteArray& a, cmsUInt32Number fa, const QByteArray& b, cmsUInt32Number fb,
         cmsUInt32Number flags = cmsFLAGS_NOCACHE, cmsUInt32Number intent = INTENT_PERCEPTUAL)
        : from(openProfile(a)), to(openProfile(b))
    {
        if (from && to)
            t = cmsCreateTransform(from, fa, to, fb, intent, flags);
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

// A host sample from a value 0..65535 (8 or 16 bits, or float).
void setSample16(HostDocument& d, int p, int x, int y, uint32_t v)
{
    if (d.bytesPerSample == 1)
        d.set<uint8_t>(p, x, y, uint8_t((v + 128) / 257));
    else if (d.bytesPerSample == 2)
        d.set<uint16_t>(p, x, y, uint16_t((uint64_t(v) * 32768 + 32767) / 65535));
    else
        d.set<float>(p, x, y, float(v) / 65535.0f);
}

bool isLab(const HostDocument& d) { return d.mode == 9 || d.mode == 12; }

// Little CMS's 16-bit pixel format of a document's colour planes.
cmsUInt32Number lcmsFormat(const HostDocument& d)
{
    if (isLab(d))
        return TYPE_Lab_16;
    return d.colourPlanes == 1 ? TYPE_GRAY_16 : d.colourPlanes == 3 ? TYPE_RGB_16 : TYPE_CMYK_16;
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

// The document's colours as Lab: grey, RGB and CMYK through the profile
// (perceptual unless told), Lab through its own profile where it has one
// (an encoding of L*a*b* of its own), else decoded.
std::vector<cmsCIELab> colours(const HostDocument& d, const QByteArray& profile,
                               cmsUInt32Number intent = INTENT_PERCEPTUAL)
{
    std::vector<cmsCIELab> lab(size_t(d.width) * size_t(d.height));
    std::vector<uint16_t> pixel(size_t(d.colourPlanes));
    std::unique_ptr<Lcms> toLab;
    if (!isLab(d) || !profile.isEmpty())
        toLab = std::make_unique<Lcms>(profile, lcmsFormat(d), QByteArray(), TYPE_Lab_DBL, cmsFLAGS_NOCACHE, intent);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            for (int p = 0; p < d.colourPlanes; ++p)
                pixel[size_t(p)] = uint16_t(sample16(d, p, x, y));
            cmsCIELab& out = lab[size_t(y) * size_t(d.width) + size_t(x)];
            if (toLab) {
                if (d.colourPlanes == 4) // the host keeps CMYK inverted: 0 is full ink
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

// Little CMS's own round trip of a document through 8-bit sRGB, as the
// reference of what the round trip allows: by default perceptual both ways,
// without black-point compensation (Little CMS finds a CMYK profile's black
// point by a method of its own); the samples at the document's depth.
HostDocument lcmsRoundTrip(HostDocument d, const QByteArray& profile, cmsUInt32Number intent = INTENT_PERCEPTUAL,
                           bool compensation = false)
{
    const cmsUInt32Number flags = compensation ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
    const Lcms toRgb(profile, lcmsFormat(d), srgbReference(), TYPE_RGB_8, flags, intent);
    const Lcms back(srgbReference(), TYPE_RGB_8, profile, lcmsFormat(d), flags, intent);
    const bool cmyk = d.colourPlanes == 4;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            uint16_t value[4];
            uint8_t rgb[3];
            for (int p = 0; p < d.colourPlanes; ++p)
                value[p] = uint16_t(cmyk ? 65535 - sample16(d, p, x, y) : sample16(d, p, x, y));
            toRgb(value, rgb, 1);
            back(rgb, value, 1);
            for (int p = 0; p < d.colourPlanes; ++p)
                setSample16(d, p, x, y, cmyk ? 65535u - value[p] : value[p]);
        }
    return d;
}

// The mean CIEDE2000 between two documents' colours, through the profile
// by relative colorimetric.
double meanDeltaE2000(const HostDocument& a, const HostDocument& b, const QByteArray& profile)
{
    const auto la = colours(a, profile, INTENT_RELATIVE_COLORIMETRIC);
    const auto lb = colours(b, profile, INTENT_RELATIVE_COLORIMETRIC);
    double sum = 0;
    for (size_t i = 0; i < la.size(); ++i)
        sum += cmsCIE2000DeltaE(&la[i], &lb[i], 1, 1, 1);
    return la.empty() ? 0 : sum / double(la.size());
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
    // colour; their colour samples pass through 8 bits, exactly as the
    // sample conversions say. The painting leaves the transparency as it
    // was: it goes back as the host's own samples, not through the 8 bits.
    for (const char* mode : {"rgb16", "rgbf"}) {
        const Outcome o = roundTrip(HostDocument::fromImage(testImage(300, 131), mode, true));
        HostDocument expected = through8Bits(withTransparentPixelsWhite(o.source));
        const int alpha = expected.colourPlanes;
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x) {
                if (expected.bytesPerSample == 2)
                    expected.set<uint16_t>(alpha, x, y, o.source.at<uint16_t>(alpha, x, y));
                else
                    expected.set<float>(alpha, x, y, o.source.at<float>(alpha, x, y));
            }
        EXPECT_TRUE(o.result == expected) << mode;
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

// ---------------------------------------------------------------------------
// Every mode under every profile at hand, against Little CMS's round trip.

// A profile a document may embed: the ICC files of the system's colour
// folders (icc-profiles-free, colord-data, ghostscript's of libgs-common)
// and the working CMYK, of a device or colour-space class; or none (an
// empty path), which the document takes the working profile of its mode
// for.
struct ProfileAtHand {
    std::string path;
    QByteArray bytes;
    cmsColorSpaceSignature space = cmsSigRgbData;
};

std::vector<ProfileAtHand> profilesAtHand()
{
    std::vector<std::string> paths = {PELOR_CMYK_PROFILE};
    for (const char* folder :
         {"/usr/share/color/icc", "/usr/share/color/icc/colord", "/usr/share/color/icc/ghostscript"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".icc" || extension == ".ICM"))
                paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin() + 1, paths.end());
    std::vector<ProfileAtHand> found;
    for (const std::string& path : paths) {
        ProfileAtHand p{path, fileBytes(QString::fromStdString(path))};
        cmsHPROFILE h = cmsOpenProfileFromMem(p.bytes.constData(), cmsUInt32Number(p.bytes.size()));
        if (!h)
            continue;
        p.space = cmsGetColorSpace(h);
        const cmsProfileClassSignature kind = cmsGetDeviceClass(h);
        cmsCloseProfile(h);
        if (kind != cmsSigNamedColorClass && kind != cmsSigLinkClass && kind != cmsSigAbstractClass)
            found.push_back(p);
    }
    return found;
}

// The emulator's modes of a profile's colour space.
std::vector<std::string> modesOf(cmsColorSpaceSignature space)
{
    switch (space) {
    case cmsSigGrayData: return {"grey8", "grey16", "greyf"};
    case cmsSigRgbData: return {"rgb8", "rgb16", "rgbf"};
    case cmsSigCmykData: return {"cmyk8", "cmyk16"};
    case cmsSigLabData: return {"lab8", "lab16"};
    default: return {};
    }
}

// The profile a document's colours are measured and converted through by
// Little CMS: its own, or the working one of its mode (the working Lab
// converts as Little CMS's D50 Lab does, but for the absolute intent).
QByteArray measuringProfile(const HostDocument& d, const QByteArray& embedded)
{
    if (!embedded.isEmpty() || isLab(d))
        return embedded;
    return d.colourPlanes == 1 ? greyReference() : d.colourPlanes == 3 ? srgbReference() : cmykProfile();
}

// A small photo for the colour tables.
QImage smallPhoto() { return photo().scaled(64, 43, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); }

// A case of the table: the mode, the profile and how far the result is
// from the source and Little CMS's round trip from it, in mean CIEDE2000.
struct RoundTripCase {
    std::string mode, profile;
    double bridge = 0, lcms = 0;
};

std::ostream& operator<<(std::ostream& os, const RoundTripCase& c)
{
    return os << c.mode << " in " << (c.profile.empty() ? std::string("the working profile") : c.profile)
              << ": the bridge " << c.bridge << ", Little CMS " << c.lcms;
}

RoundTripCase measured(const std::string& mode, const ProfileAtHand& profile, const HostDocument& source,
                       const HostDocument& result, cmsUInt32Number intent, bool compensation)
{
    const QByteArray through = measuringProfile(source, profile.bytes);
    RoundTripCase c{mode, profile.path};
    c.bridge = meanDeltaE2000(result, source, through);
    c.lcms = meanDeltaE2000(lcmsRoundTrip(source, through, intent, compensation), source, through);
    return c;
}

// Loaded as the filter works on it and written back as it was, in this
// process (the load and save are those of the program): every mode the
// emulator offers (grey, RGB, CMYK and Lab at 8 and 16 bits, grey and RGB
// in float) without a profile and under every profile at hand of its
// colour model, within Little CMS's own round trip through 8-bit sRGB at
// the program's default intent and compensation (perceptual, black-point
// compensation) + 0.5 mean CIEDE2000; every depth without a profile and
// under the CMYK profiles, one depth in turn under the others. Ghostscript's
// ps_cmyk.icc came back 2.9 off, Little CMS's trip 1.3 (its table from XYZ
// was interpolated trilinearly). The sanitizer build takes every fifth
// profile.
TEST_F(HostRoundTrip, EveryModeUnderEveryProfileAtHandComesBackAsLittleCmsRoundTripsIt)
{
    std::vector<ProfileAtHand> profiles = profilesAtHand();
    if (profiles.size() < 20)
        GTEST_SKIP() << "the system's profiles (icc-profiles-free, colord-data, libgs-common) are missing";
    if (Pelor::Test::kSanitized)
        for (size_t i = profiles.size(); i-- > 1;)
            if (i % 5 != 0)
                profiles.erase(profiles.begin() + std::ptrdiff_t(i));
    profiles.insert(profiles.begin(), ProfileAtHand{});
    const QImage image = smallPhoto();
    int cases = 0;
    std::map<cmsColorSpaceSignature, size_t> seen;
    for (const ProfileAtHand& profile : profiles) {
        // Every mode without a profile and under the CMYK profiles; one
        // depth of the profile's model under each other profile, in turn.
        std::vector<std::string> modes = profile.path.empty() ? HostDocument::modeNames() : modesOf(profile.space);
        if (!profile.path.empty() && profile.space != cmsSigCmykData && !modes.empty())
            modes = {modes[seen[profile.space]++ % modes.size()]};
        for (const std::string& mode : modes) {
            const Outcome o = roundTrip(HostDocument::fromImage(image, mode, false), [&](SessionOptions& options) {
                options.iccProfile.assign(profile.bytes.begin(), profile.bytes.end());
            });
            const RoundTripCase c =
                measured(mode, profile, o.source, o.result, INTENT_PERCEPTUAL, true);
            EXPECT_LE(c.bridge, c.lcms + 0.5) << c;
            ++cases;
        }
    }
    RecordProperty("cases", cases);
}

// The same through the real program painting the document with the
// photograph laid over the painting at full strength (--adjust Normal:100),
// which gives the loaded image back: every mode once under a profile of
// its model or none, at the default intent and compensation; and CMYK
// documents in ghostscript's press profiles with the colour settings
// "XFrom/Intent" and "XFrom/UseBBC" asking for relative colorimetric
// without compensation, which the bridge converts with as the program
// converts, within Little CMS's round trip at that intent + 0.5: the
// difference the settings make to a result is the one they make to
// Little CMS's round trip.
TEST_F(HostImage, ThePaintingOfEveryModeComesBackAsLittleCmsRoundTripsItAtTheSettingsIntent)
{
    const std::string gs = "/usr/share/color/icc/ghostscript/", free = "/usr/share/color/icc/";
    const struct {
        const char* mode;
        std::string profile;
        bool relative; // XFrom/Intent=icRelativeColorimetric, XFrom/UseBBC=false
    } cases[] = {
        {"grey8", gs + "default_gray.icc", false}, {"grey16", free + "Gray.icc", false}, {"greyf", "", false},
        {"rgb8", free + "compatibleWithAdobeRGB1998.icc", false}, {"rgb16", "", false},
        {"rgbf", free + "colord/ProPhotoRGB.icc", false}, {"lab8", "", false}, {"lab16", "", false},
        {"cmyk8", gs + "default_cmyk.icc", false}, {"cmyk16", gs + "ps_cmyk.icc", false},
        {"cmyk8", gs + "default_cmyk.icc", true}, {"cmyk16", gs + "ps_cmyk.icc", true},
    };
    const QImage image = smallPhoto();
    std::map<std::string, HostDocument> results; // the CMYK ones, by profile and settings
    std::map<std::string, QByteArray> bytesOf;
    for (const auto& c : cases) {
        const QByteArray bytes = c.profile.empty() ? QByteArray() : fileBytes(QString::fromStdString(c.profile));
        const ProfileAtHand profile{c.profile, bytes};
        if (!c.profile.empty() && profile.bytes.isEmpty())
            GTEST_SKIP() << c.profile << " is missing (icc-profiles-free, colord-data, libgs-common)";
        SessionOptions o = c.relative ? withSettings("[Profiles]\nXFrom\\Intent=icRelativeColorimetric\n"
                                                     "XFrom\\UseBBC=false")
                                      : options();
        o.iccProfile.assign(profile.bytes.begin(), profile.bytes.end());
        auto s = session(o, HostDocument::fromImage(image, c.mode, false));
        s->parameterText = treeItem("kAPm", "Pen & Ink") + treeItem("aJMe", "2") + treeItem("aJOp", "100");
        s->launch();
        s->handshake();
        ASSERT_EQ(s->runFilter(false), 0) << c.mode << " " << c.profile;
        ASSERT_EQ(s->waitExit(30s), 0);
        const RoundTripCase m =
            measured(c.mode, profile, s->source(), s->result(),
                     c.relative ? INTENT_RELATIVE_COLORIMETRIC : INTENT_PERCEPTUAL, !c.relative);
        EXPECT_LE(m.bridge, m.lcms + 0.5) << m << (c.relative ? " (relative colorimetric)" : "");
        if (c.mode == std::string("cmyk16")) {
            results[c.profile + (c.relative ? " relative" : "")] = s->result();
            bytesOf[c.profile] = profile.bytes;
        }
    }
    // ps_cmyk.icc: the settings move the result by what they move Little
    // CMS's round trip by.
    const std::string ps = gs + "ps_cmyk.icc";
    const HostDocument byDefault = results[ps], relative = results[ps + " relative"];
    const QByteArray& psBytes = bytesOf[ps];
    const double moved = meanDeltaE2000(byDefault, relative, psBytes);
    const HostDocument source = HostDocument::fromImage(image, "cmyk16", false);
    const double lcmsMoved =
        meanDeltaE2000(lcmsRoundTrip(source, psBytes, INTENT_PERCEPTUAL, true),
                       lcmsRoundTrip(source, psBytes, INTENT_RELATIVE_COLORIMETRIC, false), psBytes);
    RecordProperty("settingsMoved", std::to_string(moved));
    RecordProperty("lcmsSettingsMoved", std::to_string(lcmsMoved));
    EXPECT_GT(lcmsMoved, 0.2);
    EXPECT_NEAR(moved, lcmsMoved, 0.5 * lcmsMoved);
}

// A picture goes into a document of every model in the profile the host
// embeds as Little CMS converts it into that profile: grey, RGB and Lab at
// each depth, under a profile of the model (and Lab under none, D50 Lab),
// measured through the profile within 0.5 mean CIEDE2000 of Little CMS's
// conversion (CMYK: ACmykDocumentsTiffHoldsTheInksThatCameBackInItsProfile).
// A Lab document under ITU-T's Lab profile (L*a*b* in an encoding of its
// own) held the picture in D50 Lab's encoding, which the program reads
// through the document's profile: its greys were painted blue (sRGB 20, 20,
// 20 read as 31, 19, -38) and came back so.
TEST(HostImageDocument, APictureGoesIntoTheDocumentInTheColoursOfItsProfileInEveryModel)
{
    const std::string free = "/usr/share/color/icc/", gs = free + "ghostscript/";
    const struct {
        const char* mode;
        std::string profile; // empty: none
    } cases[] = {
        {"grey8", gs + "default_gray.icc"}, {"grey16", free + "Gray.icc"}, {"greyf", free + "Gray-CIE_L.icc"},
        {"rgb8", free + "compatibleWithAdobeRGB1998.icc"}, {"rgb16", free + "colord/ProPhotoRGB.icc"},
        {"rgbf", free + "colord/AdobeRGB1998.icc"}, {"lab8", free + "ITULab.icc"}, {"lab16", free + "ITULab.icc"},
        {"lab8", ""}, {"lab16", ""},
    };
    const QImage image = smallPhoto().convertToFormat(QImage::Format_RGB888);
    for (const auto& c : cases) {
        const QByteArray bytes = c.profile.empty() ? QByteArray() : fileBytes(QString::fromStdString(c.profile));
        if (!c.profile.empty() && bytes.isEmpty())
            GTEST_SKIP() << c.profile << " is missing (icc-profiles-free, colord-data, libgs-common)";
        Pelor::CMM::cProfile::ptr_t profile;
        if (!bytes.isEmpty()) {
            profile.reset(new Pelor::CMM::cProfile);
            ASSERT_TRUE(profile->LoadFromMemory(bytes.constData(), bytes.size())) << c.profile;
        }
        const HostDocument made = HostDocument::fromImage(image, c.mode, false, profile);
        const HostDocument reference = documentInProfile(image, c.mode, bytes, lcmsFormat(made), made.colourPlanes);
        const double difference = meanDeltaE2000(made, reference, measuringProfile(made, bytes));
        EXPECT_LE(difference, 0.5) << c.mode << " in " << (c.profile.empty() ? "no profile" : c.profile);
    }
}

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

// The emulator program as scripts/run.sh runs it, on a photo as a CMYK
// document in ghostscript's default_cmyk.icc painted with --adjust
// Normal:100 and written as a TIFF: the file holds the document's inks and
// profile (tifffile and Pillow read them), within Little CMS's round trip
// of the inks the emulator made from the photo (converted into the
// document's profile, as a host converts a picture into its document's)
// + 0.5 mean CIEDE2000. Written as RGB by the inverse of the rule the
// emulator makes inks by without a profile (c = 1 - r, k the least of c, m
// and y),
// inks that a profile's tables give past 100 % of cyan and black together
// came back with less ink: a 256 x 256 photo 4.2 off (the mean L* 60.0 to
// 62.0), where its round trip is 0.65 and Little CMS's 0.96.
TEST(HostImageEmulator, ACmykDocumentsTiffHoldsTheInksThatCameBackInItsProfile)
{
    const std::string profilePath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    const QByteArray profile = fileBytes(QString::fromStdString(profilePath));
    if (profile.isEmpty())
        GTEST_SKIP() << "ghostscript's profiles (libgs-common) are missing";
    const auto dir = Pelor::Test::makeTempDir("cmyk");
    const QImage image = smallPhoto();
    const std::string input = (dir / "photo.png").string(), output = (dir / "painted.tif").string();
    ASSERT_TRUE(image.save(QString::fromStdString(input)));
    const EmulatorRun run = runEmulator(input, 6, {"--mode", "cmyk8", "--profile", profilePath, "--adjust",
                                                   "Normal:100", "--output", output});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    Pelor::Test::Convert::OutsideReadings readings;
    const QString tiff = QString::fromStdString(output);
    readings.add(tiff, {QStringLiteral("tifffile"), QStringLiteral("icc")});
    ASSERT_TRUE(readings.read(QString::fromStdString((dir / "manifest.txt").string())));
    const auto& inks = readings.of(tiff, "tifffile");
    ASSERT_TRUE(inks.ok) << inks.error.toStdString();
    const auto& icc = readings.of(tiff, "icc");
    ASSERT_TRUE(icc.ok) << icc.error.toStdString();
    std::vector<double> written(size_t(profile.size()));
    for (int i = 0; i < profile.size(); ++i)
        written[size_t(i)] = double(uint8_t(profile[i]));
    EXPECT_TRUE(icc.values == written) << "the TIFF carries the document's profile";

    Pelor::CMM::cProfile::ptr_t inProfile(new Pelor::CMM::cProfile);
    ASSERT_TRUE(inProfile->LoadFromMemory(profile.constData(), profile.size()));
    const HostDocument source = HostDocument::fromImage(image, "cmyk8", false, inProfile);
    ASSERT_EQ(inks.values.size(), size_t(source.width) * size_t(source.height) * 4);
    HostDocument result = source;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int p = 0; p < 4; ++p) { // the host keeps CMYK inverted: 0 is full ink
                const size_t at = (size_t(y) * size_t(source.width) + size_t(x)) * 4 + size_t(p);
                result.set<uint8_t>(p, x, y, uint8_t(255 - inks.values[at]));
            }
    const RoundTripCase c = measured("cmyk8", ProfileAtHand{profilePath, profile}, source, result, INTENT_PERCEPTUAL,
                                     true);
    RecordProperty("meanDeltaE2000", std::to_string(c.bridge));
    RecordProperty("lcmsMeanDeltaE2000", std::to_string(c.lcms));
    EXPECT_LE(c.bridge, c.lcms + 0.5) << c;
}

// One picture in the modes of one colour model is painted alike at every
// depth: the program paints the colours the document holds at 8 bits, so
// the painting of a 16-bit or float document is the 8-bit one's within an
// 8-bit step (grey made without a profile holds sRGB's greys, whose profile
// the emulator embeds; RGB is in sRGB). A float grey document went without
// that profile, and the program took its samples in its working grey
// (gamma 2.2) and painted other darks: the oil painting of a grey ramp came
// back 15 steps off the 8-bit one's, the gouache 89.
TEST(HostImageEmulator, EveryDepthOfAColourModelIsPaintedAsItsEightBitDocument)
{
    const auto dir = Pelor::Test::makeTempDir("depths");
    QImage picture(48, 32, QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int v = x * 255 / (picture.width() - 1);
            picture.setPixel(x, y, qRgb(v, (v + y * 5) % 256, 255 - v));
        }
    const QImage greys = picture.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB888);
    const struct {
        const QImage* image;
        const char* name;
        std::vector<std::string> modes; // the 8-bit one first
    } models[] = {{&greys, "grey", {"grey8", "grey16", "greyf"}}, {&picture, "rgb", {"rgb8", "rgb16", "rgbf"}}};
    for (const auto& model : models) {
        const std::string input = (dir / (std::string(model.name) + ".png")).string();
        ASSERT_TRUE(model.image->save(QString::fromStdString(input)));
        for (const char* style : {"oil", "gouache"}) {
            std::vector<QImage> paintings;
            for (const std::string& mode : model.modes) {
                const std::string output = (dir / (mode + "-" + style + ".png")).string();
                const EmulatorRun run = runEmulator(input, 6, {"--mode", mode, "--style", style, "--output", output});
                ASSERT_EQ(run.exitCode, 0) << mode << " " << style << run.out << run.err;
                paintings.push_back(QImage(QString::fromStdString(output)).convertToFormat(QImage::Format_RGBA64));
                ASSERT_EQ(paintings.back().size(), model.image->size()) << mode << " " << style;
            }
            for (size_t m = 1; m < paintings.size(); ++m) {
                double worst = 0;
                for (int y = 0; y < picture.height(); ++y) {
                    const auto* eight = reinterpret_cast<const uint16_t*>(paintings[0].constScanLine(y));
                    const auto* deep = reinterpret_cast<const uint16_t*>(paintings[m].constScanLine(y));
                    for (int i = 0; i < picture.width() * 4; ++i)
                        worst = std::max(worst, std::fabs(double(deep[i]) - double(eight[i])) / 257.0);
                }
                EXPECT_LE(worst, 1.0) << model.modes[m] << " against " << model.modes[0] << ", " << style;
            }
        }
    }
}

// A document mode or a style the emulator does not have is refused by
// name before anything is read or painted, exit status 2 (an unknown mode
// printed the usage alone).
TEST(HostImageEmulator, AModeOrStyleItDoesNotHaveIsRefusedByName)
{
    const auto dir = Pelor::Test::makeTempDir("unknown");
    const std::string input = (dir / "in.png").string(), output = (dir / "out.png").string();
    ASSERT_TRUE(smallPhoto().save(QString::fromStdString(input)));
    const std::vector<std::vector<std::string>> refused = {
        {"--mode", "rgb32"}, {"--mode", "GREY8"}, {"--mode", ""}, {"--style", "fresco"}};
    for (const auto& extra : refused) {
        std::vector<std::string> arguments = extra;
        arguments.insert(arguments.end(), {"--output", output});
        const EmulatorRun run = runEmulator(input, 6, arguments);
        EXPECT_EQ(run.exitCode, 2) << extra[1] << ": " << run.err;
        EXPECT_NE(run.err.find("unknown " + extra[0].substr(2) + " " + extra[1]), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(output)) << extra[1];
    }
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

// The host's transparency comes back as the host gave it wherever the
// painting left it: fully transparent, opaque, partial, a ramp and one-pixel
// steps (tests/tools/alpha_judge.py makes the picture and reads the results,
// tifffile and Pillow), in every mode, every style and through the
// finishing steps, painted at the host's size and smaller than it. Painted
// smaller, the rescale back to the host's size ran over the alpha too: a
// 451 x 300 picture under MaxMegaPixels 0.02 came back with fully
// transparent pixels beside an edge at alpha up to 142, opaque ones at 143
// and alpha 90 as 61 to 196. Where a step changes the coverage (a frame
// over the edges, a signature), the box judged is the part of the picture
// it leaves. The vignette changes the coverage nearly everywhere and has no
// row.
TEST(HostImageEmulator, TheHostsTransparencyComesBackWhereThePaintingLeftIt)
{
    const auto dir = Pelor::Test::makeTempDir("alpha");
    const QString judge = QString::fromStdString(Pelor::Test::sourceFile("tests/tools/alpha_judge.py").string());
    const std::string eight = (dir / "alpha.png").string(), sixteen = (dir / "alpha16.tif").string();
    for (const std::string& source : {eight, sixteen})
        ASSERT_TRUE(Pelor::Test::Tiff::runTool(QStringLiteral("/usr/bin/python3"),
                                               {judge, QStringLiteral("make"), QString::fromStdString(source)},
                                               nullptr, nullptr, 240000));
    // 200 x 120 is 0.0229 megapixels: 0.01 paints it at 132 x 79.
    constexpr std::array<double, 4> kWhole = {0, 0, 1, 1}, kMiddle = {0.2, 0.2, 0.8, 0.8};
    const struct {
        const char* mode;
        const char* style;
        std::vector<std::string> steps;
        double limit;
        std::array<double, 4> box; // judged: left, top, right, bottom as shares of the sides
        int deep = -1;             // the 16-bit source, judged within this many 16-bit steps
    } rows[] = {
        {"rgb8", "pen", {}, 0.01, kWhole},
        {"rgb16", "pen", {}, 0.01, kWhole},
        {"rgbf", "pen", {}, 0.01, kWhole},
        {"grey8", "pen", {}, 0.01, kWhole},
        {"grey16", "pen", {}, 0.01, kWhole},
        {"greyf", "pen", {}, 0.01, kWhole},
        {"cmyk8", "pen", {}, 0.01, kWhole},
        {"cmyk16", "pen", {}, 0.01, kWhole},
        {"lab8", "pen", {}, 0.01, kWhole},
        {"lab16", "pen", {}, 0.01, kWhole},
        {"rgb8", "oil", {}, 0.01, kWhole},
        {"rgb8", "comics", {}, 0.01, kWhole},
        {"rgb8", "linocut", {}, 0.01, kWhole},
        {"rgb8", "watercolour", {}, 0.01, kWhole},
        {"rgb8", "pastel", {}, 0.01, kWhole},
        {"rgb8", "gouache", {}, 0.01, kWhole},
        {"rgb8", "points", {}, 0.01, kWhole},
        {"rgb8", "stencil", {}, 0.01, kWhole},
        {"rgb8", "pen", {}, 6, kWhole},
        {"rgb16", "oil", {}, 6, kWhole},
        {"greyf", "pen", {}, 6, kWhole},
        {"cmyk16", "pen", {}, 6, kWhole},
        {"lab8", "pen", {}, 6, kWhole},
        {"rgb8", "pen", {"--adjust", "Multiply:50"}, 0.01, kWhole},
        {"rgb8", "pen", {"--canvas", "zipframe://3-Surface/001.jpg"}, 0.01, kWhole},
        // The signature covers the middle rows of so small a picture.
        {"rgb8", "pen", {"--signature", "Ann"}, 0.01, {0, 0, 1, 0.1}},
        {"rgb8", "pen", {"--frame", "passe-partout"}, 0.01, kMiddle},
        {"rgb8", "pen", {"--frame", "classic"}, 0.01, kMiddle},
        {"rgb8", "pen", {"--frame", "objects"}, 0.01, kMiddle},
        // The strokes reach into the transparent third and the steps.
        {"rgb8", "pen", {"--frame", "strokes"}, 0.01, {0.45, 0.45, 1, 0.78}},
        {"rgb16", "pen", {"--frame", "passe-partout"}, 0.01, kMiddle},
        {"rgb8", "pen", {"--frame", "passe-partout"}, 6, kMiddle},
        // A 16-bit alpha went through the program's 8 bits even at the
        // host's size: 9 of 65535 came back 0. A 16-bit document holds
        // 0..32768, so the file's 16 bits go in and out of it within one
        // step; floating point holds them exactly.
        {"rgbf", "pen", {}, 6, kWhole, 0},
        {"rgb16", "pen", {}, 6, kWhole, 1},
        {"lab16", "pen", {}, 6, kWhole, 1},
        {"cmyk16", "pen", {}, 0.01, kWhole, 1},
        {"greyf", "pen", {"--frame", "classic"}, 0.01, kMiddle, 0},
    };
    const bool library = std::filesystem::exists(std::string(PELOR_TEXTURE_LIBRARY_DIR) + "/CanvoraTextureLibrary.zip");
    int row = 0;
    for (const auto& r : rows) {
        ++row;
        if (!r.steps.empty() && !library)
            continue; // this build draws no texture library
        const bool deep = std::string(r.mode).find("16") != std::string::npos || r.mode[std::strlen(r.mode) - 1] == 'f';
        const bool tiff = deep || std::string(r.mode).rfind("cmyk", 0) == 0 || std::string(r.mode).rfind("lab", 0) == 0;
        const std::string output = (dir / ("row" + std::to_string(row) + (tiff ? ".tif" : ".png"))).string();
        const std::string& input = r.deep < 0 ? eight : sixteen;
        std::vector<std::string> arguments = {"--mode", r.mode, "--style", r.style, "--output", output};
        arguments.insert(arguments.end(), r.steps.begin(), r.steps.end());
        const std::string what = std::string(r.deep < 0 ? "" : "16-bit source, ") + r.mode + " " + r.style + (r.steps.empty() ? "" : " " + r.steps[0] + " " +
                                 r.steps[1]) + " under " + std::to_string(r.limit);
        const EmulatorRun run =
            runEmulator(input, r.limit, arguments, {{"PELOR_RESOURCES_DIR", PELOR_TEXTURE_LIBRARY_DIR}});
        ASSERT_EQ(run.exitCode, 0) << what << run.out << run.err;
        EXPECT_EQ(run.log.find("scale processing") != std::string::npos, r.limit < 1) << what;
        QByteArray out, err;
        ASSERT_TRUE(Pelor::Test::Tiff::runTool(QStringLiteral("/usr/bin/python3"),
                                               {judge, QStringLiteral("judge"), QString::fromStdString(input),
                                                QString::fromStdString(output), QString::number(r.box[0]),
                                                QString::number(r.box[1]), QString::number(r.box[2]),
                                                QString::number(r.box[3]), QString::number(std::max(0, r.deep))},
                                               &out, &err, 240000))
            << err.toStdString();
        const QJsonObject verdict = QJsonDocument::fromJson(out).object();
        EXPECT_EQ(verdict[QStringLiteral("differ")].toInt(-2), 0)
            << what << ": " << verdict[QStringLiteral("first")].toString().toStdString() << err.toStdString();
    }
}

} // namespace

} // namespace HostImageTestFile
