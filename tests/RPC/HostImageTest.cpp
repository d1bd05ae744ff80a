// The host document's profile, the load and save of the host image with its
// sizes, progress and failures, and the loader thread, against an in-process
// host. The round trips of every document mode run through the real program
// in tests/tools.

#include "tests/RPC/InProcessHost.h"
#include "tests/cmm/common/TestProfiles.h"
#include "tests/common/LcmsProfileBytes.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"

#include "RPC/GlueMain.h"
#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "RPC/HostCalls.h"
#include "RPC/HostImage.h"
#include "RPC/HostPlane.h"
#include "RPC/RpcErrors.h"
#include "cmm/core/Signature.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/pipeline/LUT.h"
#include "cmm/profile/Profile.h"
#include "cmm/profile/ProfileMatch.h"
#include "cmm/planes/PlaneConversion.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/resample/RescaleBSpline.h"
#include "datastorage/resample/RescaleLanczos.h"
#include "filter/window/DataUtils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <lcms2.h>

#include <cctype>
#include <new>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace HostImageTestFile {

using namespace Pelor;
using namespace Pelor::Glue;
using namespace Pelor::RPC;
using namespace Pelor::DataStorage;
using Pelor::HostEmu::HostDocument;

namespace {

const bool traceOn = [] {
    ::setenv("PELOR_RPC_LOG", "1", 1);
    return true;
}();

std::vector<unsigned char> fileBytes(const char* path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::vector<unsigned char>(b.begin(), b.end());
}

const char* const kAdobe = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
const char* const kSRGB = "/usr/share/color/icc/sRGB.icc";

HostDocument gradient(const char* mode, int w, int h)
{
    HostDocument d = HostDocument::blank(mode, w, h, false);
    for (int p = 0; p < d.planeCount(); ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned v = unsigned((x * 255 / std::max(1, w - 1) + p * 60 + y) % 256);
                if (d.bytesPerSample == 1)
                    d.set<uint8_t>(p, x, y, uint8_t(v));
                else if (d.bytesPerSample == 2)
                    d.set<uint16_t>(p, x, y, uint16_t(v * 32768 / 255));
                else
                    d.set<float>(p, x, y, float(v) / 255.0f);
            }
    return d;
}

class HostImageIO : public Pelor::Test::InProcessHost {
protected:
    void open(HostDocument d, const std::function<void(HostEmu::SessionOptions&)>& configure = {})
    {
        serve(std::move(d), {}, configure);
        startMaster();
        initRecord();
        setCurrentFilterRecord(filterRecord);
        forgetHostDocumentProfile();
    }
    void TearDown() override
    {
        forgetHostDocumentProfile();
        setCurrentFilterRecord(nullptr);
        InProcessHost::TearDown();
    }
    static CMM::cProfile::ptr_t working(int kind)
    {
        cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
        return m->GetProfile(m->WorkingProfileName(kind));
    }
    static QString description(const CMM::cProfile::ptr_t& p)
    {
        const QString* t = p ? p->Tag<QString>(CMM::Sig("desc")) : nullptr;
        return t ? *t : QString();
    }
};

} // namespace

TEST_F(HostImageIO, DocumentProfileByModeAndEmbeddedProfile)
{
    const std::vector<unsigned char> adobe = fileBytes(kAdobe), srgb = fileBytes(kSRGB);
    if (adobe.empty() || srgb.empty())
        GTEST_SKIP() << "the system's RGB profiles are missing";
    const struct {
        const char* mode;
        const std::vector<unsigned char>* embedded;
        int32_t recordSize; // -1: the profile's own size
        int kind;           // the working profile of this kind is expected; 0: see below
        bool null;
    } cases[] = {
        {"rgb8", nullptr, -1, 0, true},                             // taken as it is
        {"rgbf", nullptr, -1, 0, true},                             // float: no profile kind
        {"grey16", nullptr, -1, ColorSpace_Gray, false},            // the working grey
        {"cmyk8", nullptr, -1, ColorSpace_CMYK, false},             // the working CMYK
        {"lab8", nullptr, -1, ColorSpace_LAB, false},               // the working Lab
        {"rgb8", &srgb, -1, ColorSpace_RGB, false},                 // "sRGB..." stands for the working RGB
        {"grey8", &adobe, -1, ColorSpace_Gray, false},              // an RGB profile does not fit grey
        {"rgb16", &adobe, int32_t(adobe.size()) / 2, 0, true},      // truncated: does not parse
    };
    for (const auto& c : cases) {
        open(HostDocument::blank(c.mode, 8, 8, false), [&](HostEmu::SessionOptions& o) {
            if (c.embedded)
                o.iccProfile = *c.embedded;
            o.iccProfileSize = c.recordSize;
        });
        const CMM::cProfile::ptr_t p = hostDocumentProfile();
        if (c.null)
            EXPECT_FALSE(p) << c.mode;
        else
            EXPECT_EQ(p, working(c.kind)) << c.mode << " " << description(p).toStdString();
        finish();
        TearDown();
    }

    // A profile described "sRGB linear ..." whose curves are linear is a
    // profile of its own, not the placeholder of the working RGB.
    const std::vector<unsigned char> linear =
        fileBytes(Pelor::Test::dataFile("colour/srgb_linear_v2.icc").string().c_str());
    ASSERT_FALSE(linear.empty());
    open(HostDocument::blank("rgb16", 8, 8, false), [&](HostEmu::SessionOptions& o) { o.iccProfile = linear; });
    const CMM::cProfile::ptr_t kept = hostDocumentProfile();
    ASSERT_TRUE(kept);
    EXPECT_NE(kept, working(ColorSpace_RGB));
    EXPECT_TRUE(description(kept).startsWith(QStringLiteral("sRGB linear"))) << description(kept).toStdString();
    finish();
    TearDown();

    // An embedded profile that fits, even when the record claims more bytes
    // than the handle holds (the handle's bytes are parsed).
    for (int32_t claimed : {int32_t(adobe.size()), int32_t(adobe.size()) + 100000}) {
        open(HostDocument::blank("rgb8", 8, 8, false), [&](HostEmu::SessionOptions& o) {
            o.iccProfile = adobe;
            o.iccProfileSize = claimed;
        });
        const CMM::cProfile::ptr_t p = hostDocumentProfile();
        ASSERT_TRUE(p) << claimed;
        EXPECT_NE(p, working(ColorSpace_RGB));
        EXPECT_EQ(p->colorSpace, CMM::Sig("RGB "));
        EXPECT_EQ(hostDocumentProfile(), p) << "kept for the rest of the start";
        finish();
        TearDown();
    }
}

namespace {

// The bytes of a profile under another description.
std::vector<unsigned char> describedAs(const CMM::cProfile::ptr_t& profile, const char* text)
{
    CMM::cProfile copy(*profile);
    copy.SetText(CMM::Sig("desc"), QString::fromLatin1(text));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    copy.SaveToDevice(&buffer);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The profile a committed TIFF of tests/data embeds (tag 34675).
CMM::cProfile::ptr_t tiffProfile(const char* name)
{
    const std::vector<unsigned char> tiff = fileBytes(Pelor::Test::dataFile(name).string().c_str());
    const auto u16 = [&](size_t at) { return unsigned(tiff[at]) | unsigned(tiff[at + 1]) << 8; };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t ifd = tiff.size() > 8 ? u32(4) : 0;
    for (unsigned e = 0; ifd && e < u16(ifd); ++e) {
        const size_t at = ifd + 2 + 12 * e;
        if (u16(at) == 34675) {
            CMM::cProfile::ptr_t p(new CMM::cProfile);
            if (p->LoadFromMemory(tiff.data() + u32(at + 8), u32(at + 4)))
                return p;
        }
    }
    return {};
}

} // namespace

// A profile described as a placeholder ("Gray D50 virtual profile", "CMYK
// virtual profile", "Lab D50 identity", "sRGB...") stands for the working
// profile of its kind only when it is the working profile by content:
// under the working one's curves or tables it becomes the working profile,
// under tables or colorants of its own it is the document's own (a naive
// CMYK table and a table taking L x 0.8 were replaced by the working CMYK
// and Lab, and sRGB with a colorant 0.0015 off by the working sRGB). An
// RGB profile is the working one where Little CMS's conversion between the
// two moves no sample of the document's depth by more than an 8-bit
// document's step or a 16-bit document's 8 steps: Little CMS's own sRGB is
// the working sRGB for an 8-bit document, not for a 16-bit one (it moves
// 16-bit samples by some hundred steps).
TEST_F(HostImageIO, APlaceholderDescriptionStandsForTheWorkingProfileOnlyWithItsColours)
{
    const CMM::cProfile::ptr_t naiveCmyk = tiffProfile("colour/cmyk8-naive-described-CMYK-virtual-profile.tif");
    const CMM::cProfile::ptr_t labTimes08 = tiffProfile("colour/lab8-L-times-0.8-described-Lab-D50-identity.tif");
    ASSERT_TRUE(naiveCmyk && labTimes08);
    const std::vector<unsigned char> linear =
        fileBytes(Pelor::Test::dataFile("colour/lie_graygamma22_is_linear_v2.icc").string().c_str());
    CMM::cProfile::ptr_t linearGrey(new CMM::cProfile);
    ASSERT_TRUE(linearGrey->LoadFromMemory(linear.data(), linear.size()));
    // The working sRGB with its red's X 0.0015 off: within the tolerance by
    // which it was once taken for the working profile, where Little CMS
    // moves 8-bit samples by up to 7 between the two.
    CMM::cProfile::ptr_t redMoved(new CMM::cProfile(*working(ColorSpace_RGB)));
    CMM::sCIEXYZ red = *redMoved->Tag<CMM::sCIEXYZ>(CMM::Sig("rXYZ"));
    red.X += 98.0f / 65536.0f;
    redMoved->SetXYZ(CMM::Sig("rXYZ"), red);
    CMM::cProfile::ptr_t lcmsSrgb(new CMM::cProfile);
    const QByteArray lcmsSrgbBytes = Pelor::Test::lcmsProfileBytes(cmsCreate_sRGBProfile());
    ASSERT_TRUE(lcmsSrgb->LoadFromMemory(lcmsSrgbBytes.constData(), lcmsSrgbBytes.size()));
    const struct {
        const char* name;
        const char* mode;
        int kind;
        std::vector<unsigned char> embedded;
        bool isWorking;
    } cases[] = {
        {"the working grey", "grey8", ColorSpace_Gray, describedAs(working(ColorSpace_Gray), "Gray D50 virtual profile"),
         true},
        {"a linear grey", "grey8", ColorSpace_Gray, describedAs(linearGrey, "Gray D50 virtual profile"), false},
        {"the working CMYK", "cmyk8", ColorSpace_CMYK, describedAs(working(ColorSpace_CMYK), "CMYK virtual profile"),
         true},
        {"a naive CMYK table", "cmyk8", ColorSpace_CMYK, describedAs(naiveCmyk, "CMYK virtual profile"), false},
        {"the working Lab", "lab8", ColorSpace_LAB, describedAs(working(ColorSpace_LAB), "Lab D50 identity"), true},
        {"a table taking L x 0.8", "lab8", ColorSpace_LAB, describedAs(labTimes08, "Lab D50 identity"), false},
        {"the working sRGB", "rgb8", ColorSpace_RGB, describedAs(working(ColorSpace_RGB), "sRGB IEC61966-2.1"), true},
        {"sRGB with its red 0.0015 off", "rgb8", ColorSpace_RGB, describedAs(redMoved, "sRGB IEC61966-2.1"), false},
        {"the working sRGB, 16-bit", "rgb16", ColorSpace_RGB, describedAs(working(ColorSpace_RGB), "sRGB IEC61966-2.1"),
         true},
        {"Little CMS's sRGB", "rgb8", ColorSpace_RGB, describedAs(lcmsSrgb, "sRGB IEC61966-2.1"), true},
        {"Little CMS's sRGB, 16-bit", "rgb16", ColorSpace_RGB, describedAs(lcmsSrgb, "sRGB IEC61966-2.1"), false},
        {"sRGB with its red 0.0015 off, 16-bit", "rgb16", ColorSpace_RGB, describedAs(redMoved, "sRGB IEC61966-2.1"),
         false},
    };
    const QByteArray workingRgb = working(ColorSpace_RGB)->Serialized();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == ColorSpace_RGB) {
            const int bits = std::string(c.mode) == "rgb16" ? 16 : 8;
            const double moved = Pelor::Test::lcmsLargestMove(
                QByteArray(reinterpret_cast<const char*>(c.embedded.data()), int(c.embedded.size())), workingRgb, bits);
            ASSERT_GE(moved, 0);
            EXPECT_EQ(moved <= Pelor::Test::lcmsMoveOfNone(bits), c.isWorking) << "Little CMS moves samples by " << moved;
        }
        open(HostDocument::blank(c.mode, 8, 8, false), [&](HostEmu::SessionOptions& o) { o.iccProfile = c.embedded; });
        const CMM::cProfile::ptr_t p = hostDocumentProfile();
        ASSERT_TRUE(p);
        if (c.isWorking) {
            EXPECT_EQ(p, working(c.kind));
        } else {
            EXPECT_NE(p, working(c.kind));
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.embedded.data()), int(c.embedded.size())),
                      p->ReadBytes())
                << "the document's own profile";
        }
        finish();
        TearDown();
    }
}

namespace {

// ICC bytes of a profile Little CMS makes; the handle is closed.
std::vector<unsigned char> lcmsBytes(cmsHPROFILE h)
{
    cmsUInt32Number size = 0;
    std::vector<unsigned char> bytes;
    if (h && cmsSaveProfileToMem(h, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(h, bytes.data(), &size))
            bytes.clear();
    }
    if (h)
        cmsCloseProfile(h);
    return bytes;
}

// A device link of Little CMS through a gamma 3 curve on every channel.
std::vector<unsigned char> linearizationLink(cmsColorSpaceSignature space)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 3.0);
    cmsToneCurve* curves[4] = {curve, curve, curve, curve};
    std::vector<unsigned char> bytes = lcmsBytes(cmsCreateLinearizationDeviceLink(space, curves));
    cmsFreeToneCurve(curve);
    return bytes;
}

// The bytes with four header bytes at `at` replaced.
std::vector<unsigned char> withHeaderField(std::vector<unsigned char> bytes, size_t at, const char* signature)
{
    if (bytes.size() >= at + 4)
        std::memcpy(bytes.data() + at, signature, 4);
    return bytes;
}

// Whether Little CMS builds a transform from the profile for pixels of the
// format into Lab, as a reader of the document's colours does.
bool lcmsReads(const std::vector<unsigned char>& bytes, cmsUInt32Number format)
{
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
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

} // namespace

// Every class of profile a host may give as the document's, in each colour
// space over the modes of every kind: monitor ('mntr'), input ('scnr'),
// output ('prtr') and colour space ('spac') profiles of the mode's space;
// a device link ('link', of the mode's space, as Little CMS makes one and a
// profile's class changed to it); a named colour profile ('nmcl'); an
// abstract profile ('abst', over Lab: Little CMS's identity and an effect)
// in a Lab mode; a profile whose colour space names another mode's kind,
// or a mode's kind without the tables for it (an RGB profile's tags under
// 'Lab ', 'CMYK' or 'GRAY'). The document's colours are held in the
// profile where Little CMS reads pixels of the mode through it and it
// describes a picture's colours (a device link is refused as the file
// readers refuse it, although Little CMS runs it); else the working
// profile of the kind (none for RGB) holds them, with words: those of a
// conversion the colour engine cannot build both ways, else the file
// readers' words. RGB colorants and curves under 'Lab ' were taken, the
// document's Lab colours converted through them as if they were RGB.
TEST(HostDocumentProfile, EveryProfileClassAndColourSpaceIsUsedOrRefusedAsLittleCmsReadsIt)
{
    const std::vector<unsigned char> prophoto =
        fileBytes(Pelor::Test::dataFile("colour/ProPhotoRGB.icc").string().c_str());
    const std::vector<unsigned char> grey = fileBytes(Pelor::Test::dataFile("colour/Gray.icc").string().c_str());
    const std::vector<unsigned char> cmyk =
        fileBytes(Pelor::Test::dataFile("colour/cmyk_naive_lut16_v2.icc").string().c_str());
    ASSERT_FALSE(prophoto.empty() || grey.empty() || cmyk.empty());
    const struct {
        const char* name;
        const char* mode;
        int kind;
        cmsUInt32Number format;
        std::vector<unsigned char> embedded;
        bool used;
        const char* words; // of the refusal
    } cases[] = {
        {"an RGB monitor profile", "rgb8", ColorSpace_RGB, TYPE_RGB_8, prophoto, true, ""},
        {"an RGB input profile", "rgb8", ColorSpace_RGB, TYPE_RGB_8, withHeaderField(prophoto, 12, "scnr"), true, ""},
        {"an RGB output profile", "rgb16", ColorSpace_RGB, TYPE_RGB_16, withHeaderField(prophoto, 12, "prtr"), true,
         ""},
        {"an RGB colour space profile", "rgb8", ColorSpace_RGB, TYPE_RGB_8, withHeaderField(prophoto, 12, "spac"),
         true, ""},
        {"an RGB device link", "rgb8", ColorSpace_RGB, TYPE_RGB_8, linearizationLink(cmsSigRgbData), false,
         "cannot convert its colours both ways"},
        {"an RGB profile of class 'link'", "rgb16", ColorSpace_RGB, TYPE_RGB_16, withHeaderField(prophoto, 12, "link"),
         false, "cannot convert its colours both ways"},
        {"an RGB profile of class 'nmcl'", "rgb8", ColorSpace_RGB, TYPE_RGB_8, withHeaderField(prophoto, 12, "nmcl"),
         false, "cannot convert its colours both ways"},
        {"a grey profile over RGB", "rgb8", ColorSpace_RGB, TYPE_RGB_8, grey, false, "another colour model"},
        {"a grey monitor profile", "grey8", ColorSpace_Gray, TYPE_GRAY_8, grey, true, ""},
        {"a grey input profile", "grey16", ColorSpace_Gray, TYPE_GRAY_16, withHeaderField(grey, 12, "scnr"), true, ""},
        {"a grey device link", "grey8", ColorSpace_Gray, TYPE_GRAY_8, linearizationLink(cmsSigGrayData), false,
         "cannot convert its colours both ways"},
        {"RGB tags under 'GRAY'", "grey8", ColorSpace_Gray, TYPE_GRAY_8, withHeaderField(prophoto, 16, "GRAY"), false,
         "cannot convert its colours both ways"},
        {"a CMYK output profile", "cmyk8", ColorSpace_CMYK, TYPE_CMYK_8, cmyk, true, ""},
        {"a CMYK colour space profile", "cmyk16", ColorSpace_CMYK, TYPE_CMYK_16, withHeaderField(cmyk, 12, "spac"),
         true, ""},
        {"a CMYK device link", "cmyk8", ColorSpace_CMYK, TYPE_CMYK_8, linearizationLink(cmsSigCmykData), false,
         "cannot convert its colours both ways"},
        {"RGB tags under 'CMYK'", "cmyk8", ColorSpace_CMYK, TYPE_CMYK_8, withHeaderField(prophoto, 16, "CMYK"), false,
         "cannot convert its colours both ways"},
        {"an abstract Lab identity", "lab8", ColorSpace_LAB, TYPE_Lab_8, lcmsBytes(cmsCreateLab4Profile(nullptr)), true,
         ""},
        {"an abstract Lab effect", "lab16", ColorSpace_LAB, TYPE_Lab_16,
         lcmsBytes(cmsCreateBCHSWabstractProfile(9, 10, 1.2, 0, 0, 5000, 5000)), true, ""},
        {"RGB tags under 'Lab'", "lab8", ColorSpace_LAB, TYPE_Lab_8, withHeaderField(prophoto, 16, "Lab "), false,
         "cannot be used: it has no table from its colours to the connection space (A2B0)"},
        {"a CMYK profile over Lab", "lab8", ColorSpace_LAB, TYPE_Lab_8, cmyk, false, "another colour model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.embedded.empty());
        const bool link = c.embedded.size() > 16 && std::memcmp(c.embedded.data() + 12, "link", 4) == 0;
        EXPECT_EQ(c.used, lcmsReads(c.embedded, c.format) && !link) << "Little CMS reads the mode through it";
        CMM::cProfile::ptr_t embedded(new CMM::cProfile);
        ASSERT_TRUE(embedded->LoadFromMemory(c.embedded.data(), qint64(c.embedded.size())));
        QString refusal;
        const CMM::cProfile::ptr_t p = documentProfileOfMode(embedded, HostDocument::modeNumber(c.mode), &refusal);
        if (c.used) {
            EXPECT_EQ(p, embedded);
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
            continue;
        }
        if (c.kind == ColorSpace_RGB)
            EXPECT_FALSE(p) << "an RGB document without a profile is taken as it is";
        else
            EXPECT_EQ(p, cManagerCMM_Profile::Instance()->GetProfile(cManagerCMM_Profile::Instance()->WorkingProfileName(c.kind)));
        EXPECT_TRUE(refusal.contains(QLatin1String(c.words))) << refusal.toStdString();
    }
}

TEST(HostImageSizes, ScaledToTheLimitInMegapixels)
{
    const struct {
        ISize in;
        double limit;
        ISize out;
    } cases[] = {
        {{2048, 3072}, 6, {2048, 3072}}, // exactly 6 megapixels
        {{4000, 3000}, 6, {2896, 2172}},
        {{12288, 8192}, 6, {3072, 2048}},
        {{12000, 9000}, 6, {2896, 2172}},
        {{100000, 1}, 1e-6, {324, 1}}, // a side never becomes 0
        {{300, 200}, 0, {300, 200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaledHostSize(c.in, c.limit), c.out) << c.in.w << "x" << c.in.h << " at " << c.limit;
    // Without an application object the default holds.
    EXPECT_EQ(hostMaxMegaPixels(), 6.0);
}

TEST_F(HostImageIO, LoadScalesConvertsAndCountsProgress)
{
    open(gradient("rgb16", 300, 200));
    ProgressData progress;
    PixelPlane plane;
    // 0.057 megapixels under a limit of 0.02: scaled by 0.592.
    ASSERT_TRUE(loadFromHost(plane, &progress, 0.02));
    EXPECT_EQ(plane.size(), scaledHostSize(ISize(300, 200), 0.02));
    EXPECT_EQ(plane.size(), ISize(177, 118));
    EXPECT_EQ(plane.presentChannels(0x7ffffffe), ChannelSet::of({2, 3, 4, 13}));
    EXPECT_EQ(plane.commonType(), ElementType::UInt8);
    EXPECT_EQ(plane.profile(), working(ColorSpace_RGB));
    EXPECT_DOUBLE_EQ(progress.value(), 1.0);
    EXPECT_EQ(progress.stageDepth(), 0) << "the stage is closed";
    // The smooth ramp of the red plane (x * 255 / 299 + y) stays one: a pixel
    // of the scaled image holds the ramp at its place in the host image.
    uint8_t red = 0;
    getData(plane, IRect(89, 50, 90, 51), &red, 0, PixelFormat(ChannelSet::of({2}), ElementType::UInt8));
    const double xs = 89.5 * 300.0 / 177.0 - 0.5, ys = 50.5 * 200.0 / 118.0 - 0.5;
    EXPECT_NEAR(red, xs * 255.0 / 299.0 + ys, 3);
    uint8_t alpha = 0;
    getData(plane, IRect(5, 5, 6, 6), &alpha, 0, PixelFormat(ChannelSet::of({13}), ElementType::UInt8));
    EXPECT_EQ(alpha, 255) << "a document without transparency loads opaque";
    finish();
}

// The host's picture in the working RGB profile, which the settings read
// from a file of its own: the profile the host gives with the picture is
// another object of the same bytes. The painting works on the host's
// samples as they are, and a result of those samples goes back as they are:
// nothing converts from the one object into the other, byte for byte, over
// matrix profiles (versions 2 and 4) and a profile of tables (whose way to
// the connection space and back would move 8-bit samples).
TEST_F(HostImageIO, TheWorkingProfileFromAFileAndTheHostsCopyOfItConvertNothing)
{
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const QString before = manager->WorkingProfileName(ColorSpace_RGB);
    const auto setWorking = [&](const QString& name) {
        Pelor::SettingsMap store;
        Pelor::SettingsGroupRW root(&store, QStringLiteral("Profiles"));
        root.setValue(QStringLiteral("Working/ColorSpace_RGB/Key"), name);
        manager->LoadSettings(root);
    };
    const auto fromFile = [](const char* path) {
        QFile f(QString::fromLatin1(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } kinds[] = {
        {"matrix RGB, version 2 (Adobe RGB of colord)", fromFile("/usr/share/color/icc/colord/AdobeRGB1998.icc")},
        {"matrix RGB, version 4 (Ghostscript's ps_rgb)", fromFile("/usr/share/color/icc/ghostscript/ps_rgb.icc")},
        {"RGB tables, version 2", Pelor::CMM::Test::makeRgbTableProfile(2.1)},
        {"RGB tables, version 4", Pelor::CMM::Test::makeRgbTableProfile(4.3)},
    };
    int index = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        ASSERT_FALSE(kind.bytes.isEmpty()) << "scripts/install-deps.sh installs the colour packages' profiles";
        CMM::cProfile::ptr_t fromSettings(new CMM::cProfile);
        ASSERT_TRUE(fromSettings->LoadFromMemory(kind.bytes.constData(), kind.bytes.size()));
        const QString name = QStringLiteral("+HostImageTest one profile %1").arg(index++);
        manager->AddProfile(name, fromSettings);
        setWorking(name);
        ASSERT_EQ(working(ColorSpace_RGB), fromSettings);

        HostDocument given = gradient("rgb8", 40, 30);
        open(given, [&](HostEmu::SessionOptions& o) { o.iccProfile.assign(kind.bytes.begin(), kind.bytes.end()); });
        const CMM::cProfile::ptr_t hosts = hostDocumentProfile();
        ASSERT_TRUE(hosts);
        ASSERT_NE(hosts, fromSettings) << "two objects";
        ASSERT_TRUE(CMM::SameProfile(hosts.get(), fromSettings.get()));
        PixelPlane plane;
        ASSERT_TRUE(loadFromHost(plane, nullptr));
        const PixelFormat rgb(ChannelSet::of({2, 3, 4}), ElementType::UInt8);
        std::vector<uint8_t> loaded(size_t(40 * 30 * 3));
        getData(plane, plane.rect(), loaded.data(), 0, rgb);
        int changed = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (int p = 0; p < 3; ++p)
                    changed += loaded[size_t((y * 40 + x) * 3 + p)] != given.at<uint8_t>(p, x, y);
        EXPECT_EQ(changed, 0) << "samples of the host's picture changed on the way in";
        // The loaded picture goes back as the result.
        DataUtils data;
        data.resultPyramid.assign(plane);
        ASSERT_TRUE(saveToHost(data));
        ASSERT_TRUE(saveOutRectData(true));
        finish();
        changed = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (int p = 0; p < 3; ++p)
                    changed += session_->result().at<uint8_t>(p, x, y) != given.at<uint8_t>(p, x, y);
        EXPECT_EQ(changed, 0) << "samples changed on the way back to the host";
        TearDown();
    }
    setWorking(before);
}

TEST_F(HostImageIO, CancelledOrRefusedLoadsFail)
{
    open(gradient("grey8", 100, 70));
    ProgressData progress;
    progress.setCanceled(true);
    PixelPlane plane;
    EXPECT_FALSE(loadFromHost(plane, &progress, 6));
    EXPECT_EQ(progress.stageDepth(), 0);
    filterRecord->imageMode = plugInModeDuotone;
    EXPECT_FALSE(loadFromHost(plane, nullptr, 6));
    EXPECT_FALSE(loadPixelPlane(plane, hostImageRect(), true));
    finish();
}

TEST_F(HostImageIO, SaveScalesAHalfSizeResultToTheHostSize)
{
    open(HostDocument::blank("rgb8", 130, 70, false));
    DataUtils data;
    PixelPlane half(ChannelSet::of({2, 3, 4, 13}), ElementType::UInt8, ISize(65, 35));
    const uint8_t colour[4] = {10, 200, 90, 255};
    fillRect(half, half.rect(), colour, PixelFormat(ChannelSet::of({2, 3, 4, 13}), ElementType::UInt8));
    data.resultPyramid.assign(half);
    ASSERT_TRUE(saveToHost(data));
    ASSERT_TRUE(saveOutRectData(true));
    finish();
    for (int y : {0, 35, 69})
        for (int x : {0, 64, 129})
            for (int p = 0; p < 3; ++p)
                ASSERT_EQ(session_->result().at<uint8_t>(p, x, y), colour[p]) << x << "," << y;
}

TEST_F(HostImageIO, SaveRefusedByTheHostFails)
{
    open(HostDocument::blank("rgb8", 70, 70, false));
    filterRecord->advanceState = [] { return OSErr(paramErr); };
    DataUtils data;
    data.resultPyramid.assign(PixelPlane(ChannelSet::of({2, 3, 4, 13}), ElementType::UInt8, ISize(70, 70)));
    EXPECT_FALSE(saveToHost(data));
    DataUtils empty;
    EXPECT_FALSE(saveToHost(empty)) << "nothing to write is no success";
    finish();
}

// A document of a mode whose samples vary across it, written a plane at a
// time; its transparency plane, when it has one, holds `alpha` (0..255) or,
// for -1, varies.
HostDocument pattern(const char* mode, int w, int h, bool transparency, int alpha = -1)
{
    HostDocument d = HostDocument::blank(mode, w, h, transparency);
    const int bytes = d.bytesPerSample;
    std::vector<unsigned char> samples(size_t(w) * size_t(h) * size_t(bytes));
    for (int p = 0; p < d.planeCount(); ++p) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool isAlpha = transparency && p == d.colourPlanes;
                const unsigned v = isAlpha && alpha >= 0 ? unsigned(alpha)
                                                         : unsigned((x * 7 + y * 3 + (x * y) % 17 + p * 50) % 256);
                unsigned char* at = samples.data() + (size_t(y) * size_t(w) + size_t(x)) * size_t(bytes);
                if (bytes == 1) {
                    *at = uint8_t(v);
                } else if (bytes == 2) {
                    const uint16_t s = uint16_t(v * 32768 / 255);
                    std::memcpy(at, &s, 2);
                } else {
                    const float s = float(v) / 255.0f;
                    std::memcpy(at, &s, 4);
                }
            }
        d.writePlane(p, IRect(0, 0, w, h), samples.data(), size_t(w) * size_t(bytes));
    }
    return d;
}

// Whether two planes hold the same channels, sizes and samples.
::testing::AssertionResult samePlanes(const PixelPlane& a, const PixelPlane& b)
{
    if (a.size() != b.size() || a.presentChannels(0x7ffffffe) != b.presentChannels(0x7ffffffe))
        return ::testing::AssertionFailure() << "sizes or channels differ";
    for (int id = 1; id < PixelPlane::kSlots; ++id) {
        if (!a.hasChannel(id))
            continue;
        const int type = a.channelType(id);
        const size_t stride = size_t(a.width()) * size_t(elementTypeSize(type));
        std::vector<unsigned char> x(stride * size_t(a.height())), y(x.size());
        getData(*a.channel(id), a.rect(), x.data(), unsigned(stride));
        getData(*b.channel(id), b.rect(), y.data(), unsigned(stride));
        if (x != y)
            return ::testing::AssertionFailure() << "channel " << id << " differs";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(HostImageIO, AnImageAboveTheLimitIsReadAStripAtATimeAsTheWholeImageIsScaled)
{
    // A small channel message (64 KiB) makes strips of few rows: each image
    // comes in several strips and several fetches of them. The reference is
    // the whole image loaded, scaled and converted as a load that holds it.
    const struct {
        const char* mode;
        int w, h;
        bool transparency;
        int alpha;
        double limit;
        const char* method;
    } cases[] = {
        {"rgb8", 640, 1000, false, -1, 0.05, "summing"},
        {"rgb8", 500, 900, true, -1, 0.05, "summing, colour weighted by a varying transparency"},
        {"rgb8", 500, 900, true, 128, 0.05, "summing, a transparency of one value"},
        {"grey16", 512, 768, false, -1, 0.09375, "boxed reduction by two"},
        {"rgbf", 300, 700, false, -1, 0.128, "the cubic filter"},
    };
    for (const auto& c : cases) {
        open(pattern(c.mode, c.w, c.h, c.transparency, c.alpha),
             [](HostEmu::SessionOptions& o) { o.channel.maxDataSize = 65536; });
        std::string log;
        PixelPlane streamed;
        {
            Pelor::Test::LogCapture capture;
            ASSERT_TRUE(loadFromHost(streamed, nullptr, c.limit)) << c.method;
            log = capture.messages().join(QString()).toStdString();
        }
        const int streamedFetches = count(S2M_GetRectData);
        resetInputRectCaches();
        PixelPlane whole;
        ASSERT_TRUE(loadPixelPlane(whole, hostImageRect(), true));
        const int wholeFetches = count(S2M_GetRectData) - streamedFetches;
        PixelPlane expected(whole.pixelFormat(0x7ffffffe), scaledHostSize(ISize(c.w, c.h), c.limit), whole.profile());
        switch (whole.commonType()) {
        case ElementType::UInt8:
            rescaleBSpline<unsigned char, PixelPlane, PixelPlane>(&whole, &expected, nullptr, false);
            break;
        case ElementType::UInt16:
            rescaleBSpline<unsigned short, PixelPlane, PixelPlane>(&whole, &expected, nullptr, false);
            break;
        default:
            rescaleBSpline<float, PixelPlane, PixelPlane>(&whole, &expected, nullptr, false);
            break;
        }
        if (expected.commonType() != ElementType::UInt8 || expected.profile()) {
            PixelPlane converted(ChannelSet::of({2, 3, 4, 13}), ElementType::UInt8, expected.size(),
                                 working(ColorSpace_RGB));
            copyConverted(converted, expected, expected.rect(), IPoint());
            expected = converted;
        }
        EXPECT_TRUE(samePlanes(streamed, expected)) << c.method;
        EXPECT_GT(wholeFetches, 3) << c.method;
        // Each strip is fetched once; a transparency plane is read once
        // more, first, to know whether it holds one value.
        if (!c.transparency) {
            EXPECT_EQ(streamedFetches, wholeFetches) << c.method;
        }
        EXPECT_NE(log.find("is painted at " + std::to_string(expected.width()) + " x " +
                           std::to_string(expected.height())),
                  std::string::npos)
            << log;
        finish();
        TearDown();
    }
}

TEST_F(HostImageIO, AResultGoesBackABandOfHostRowsAtATimeAsTheWholeRescale)
{
    for (const char* mode : {"rgb8", "grey16"}) {
        open(HostDocument::blank(mode, 700, 1500, false),
             [](HostEmu::SessionOptions& o) { o.channel.maxDataSize = 65536; });
        const HostDocument painting = pattern("rgb8", 233, 500, true, 255);
        PixelPlane result(ChannelSet::of({2, 3, 4, 13}), ElementType::UInt8, ISize(233, 500));
        std::vector<uint8_t> row(233);
        for (int p = 0; p < 4; ++p)
            for (int y = 0; y < 500; ++y) {
                painting.readPlane(p, IRect(0, y, 233, y + 1), row.data(), row.size());
                setData(*result.channelForWrite(2 + p + (p == 3 ? 8 : 0)), IRect(0, y, 233, y + 1), row.data(), 233);
            }
        DataUtils data;
        data.resultPyramid.assign(result);
        ASSERT_TRUE(saveToHost(data)) << mode;
        ASSERT_TRUE(saveOutRectData(true));
        // The whole result scaled and converted at once.
        PixelPlane scaled(ChannelSet::of({2, 3, 4, 13}), ElementType::UInt8, ISize(700, 1500));
        rescaleLanczos<unsigned char, DataPyramid, PixelPlane>(&data.resultPyramid, &scaled, nullptr, false);
        PixelPlane host(hostPixelFormat(true), ISize(700, 1500), hostDocumentProfile());
        copyConverted(host, scaled, scaled.rect(), IPoint());
        finish();
        const HostDocument& written = session_->result();
        const int bytes = written.bytesPerSample;
        int wrong = 0;
        std::vector<unsigned char> a(size_t(700) * size_t(bytes)), b(a.size());
        for (int p = 0; p < written.colourPlanes; ++p) {
            const int id = hostPixelFormat(true).id(p);
            for (int y = 0; y < 1500; ++y) {
                written.readPlane(p, IRect(0, y, 700, y + 1), a.data(), a.size());
                getData(*host.channel(id), IRect(0, y, 700, y + 1), b.data(), unsigned(b.size()));
                if (bytes == 2) // the host's 0..32768 from the program's 16 bits, as the transfer writes them
                    for (size_t i = 0; i < b.size(); i += 2) {
                        uint16_t v;
                        std::memcpy(&v, &b[i], 2);
                        v = uint16_t((uint32_t(v) * 32768 + 32767) / 65535);
                        std::memcpy(&b[i], &v, 2);
                    }
                wrong += a != b;
            }
        }
        EXPECT_EQ(wrong, 0) << mode << ": rows that differ from the whole rescale";
        TearDown();
    }
}

// The host's transparency goes back as the host holds it, sample for
// sample, wherever the painting left it: the image the program paints holds
// it at 8 bits and, above the limit, scaled down, and the way back (the
// 8-bit step, the rescale to the host's size) gave the host an alpha near
// its own but not its own. The judge is the host document itself. Its alpha
// holds every kind a host gives: 0 and full on either side of hard edges,
// one partial value, a ramp over many host steps and one-pixel steps. The
// result keeps the loaded alpha (colours changed), or lays an opaque border
// over it as a frame does: then the host's alpha stays where the border's
// rescale does not reach and the border goes back opaque. Before, a scaled
// rgb8 document came back with alpha 3 beside the edge of its transparent
// third, and a 16-bit one had its ramp in 8-bit steps even at its size.
TEST_F(HostImageIO, TheHostsOwnAlphaGoesBackWhereThePaintingLeftIt)
{
    constexpr int W = 150, H = 100, kBorder = 8;
    for (const char* mode : {"rgb8", "rgb16", "rgbf", "grey16", "cmyk16", "lab8"})
        for (double limit : {6.0, 0.005})
            for (bool frame : {false, true}) {
                const std::string what = std::string(mode) + (limit < 1 ? " scaled" : " at size") +
                                         (frame ? " with a border" : "");
                HostDocument d = pattern(mode, W, H, true);
                const int a = d.colourPlanes;
                const double full = d.bytesPerSample == 1 ? 255 : d.bytesPerSample == 2 ? 32768 : 1;
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        double v = x < W / 3 ? 0 : full;
                        if (y >= 20 && y < 50 && x >= 60)
                            v = std::floor(full * ((y - 20) * (W - 60) + (x - 60)) / (30.0 * (W - 60) - 1) *
                                           (d.bytesPerSample == 4 ? 1e6 : 1)) /
                                (d.bytesPerSample == 4 ? 1e6 : 1);
                        if (y >= 60 && y < 80 && x >= 70 && x < 120)
                            v = std::floor(full * 90 / 255);
                        if (y >= 85 && y < 90 && x >= 60)
                            v = x % 2 ? full : 0;
                        if (d.bytesPerSample == 1)
                            d.set<uint8_t>(a, x, y, uint8_t(v));
                        else if (d.bytesPerSample == 2)
                            d.set<uint16_t>(a, x, y, uint16_t(v));
                        else
                            d.set<float>(a, x, y, float(v));
                    }
                const HostDocument given = d;
                open(std::move(d));
                PixelPlane loaded;
                ASSERT_TRUE(loadFromHost(loaded, nullptr, limit)) << what;
                const ISize size = loaded.size();
                ASSERT_EQ(size == ISize(W, H), limit > 1) << what;
                PixelPlane painted(loaded);
                std::vector<uint8_t> rgba(size_t(size.w) * size_t(size.h) * 4);
                getData(painted, painted.rect(), rgba.data(), unsigned(size.w) * 4, rgba8Format);
                for (int y = 0; y < size.h; ++y)
                    for (int x = 0; x < size.w; ++x) {
                        uint8_t* px = &rgba[(size_t(y) * size_t(size.w) + size_t(x)) * 4];
                        px[0] = uint8_t(255 - px[0]);
                        if (frame && (x < kBorder || y < kBorder || x >= size.w - kBorder || y >= size.h - kBorder))
                            px[3] = 255;
                    }
                setData(painted, painted.rect(), rgba.data(), unsigned(size.w) * 4, rgba8Format);
                DataUtils data;
                data.sourcePyramid.assign(loaded);
                data.resultPyramid.assign(painted);
                ASSERT_TRUE(saveToHost(data)) << what;
                ASSERT_TRUE(saveOutRectData(true));
                finish();
                const HostDocument& written = session_->result();
                // The host pixels the border's working pixels reach (the
                // rescale's seven taps), with a pixel to spare.
                const double sx = double(size.w) / W, sy = double(size.h) / H;
                const auto reached = [&](int x, int y, int margin) {
                    const double wx = (x + 0.5) * sx - 0.5, wy = (y + 0.5) * sy - 0.5;
                    return wx < kBorder + margin || wy < kBorder + margin || wx > size.w - 1 - kBorder - margin ||
                           wy > size.h - 1 - kBorder - margin;
                };
                const int taps = limit < 1 ? 4 : 0;
                int wrong = 0, opaque = 0;
                std::string first;
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        double got, want;
                        if (given.bytesPerSample == 1) {
                            got = written.at<uint8_t>(a, x, y);
                            want = given.at<uint8_t>(a, x, y);
                        } else if (given.bytesPerSample == 2) {
                            got = written.at<uint16_t>(a, x, y);
                            want = given.at<uint16_t>(a, x, y);
                        } else {
                            got = written.at<float>(a, x, y);
                            want = given.at<float>(a, x, y);
                        }
                        if (frame && reached(x, y, -taps - 1)) {
                            // A deep alpha the 8 bits already took as opaque
                            // is one the border left as it was.
                            opaque += got != full && !(got == want && want * 255 / full >= 254.5);
                        } else if ((!frame || !reached(x, y, taps + 1)) && got != want) {
                            if (first.empty())
                                first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) +
                                        ", not " + std::to_string(want);
                            ++wrong;
                        }
                    }
                EXPECT_EQ(wrong, 0) << what << ": first at " << first;
                EXPECT_EQ(opaque, 0) << what << ": border pixels that are not opaque";
                TearDown();
            }
}

// The window's save of the result: an exception inside it (here from the
// host's procedure, as an allocation failure would come) fails the save and
// leaves nothing out of the window's slot; a channel failure still leaves,
// for the slave loop's way out.
TEST_F(HostImageIO, TheWindowsSaveFailsInsteadOfThrowing)
{
    open(HostDocument::blank("rgb8", 70, 70, false));
    DataUtils data;
    data.resultPyramid.assign(PixelPlane(ChannelSet::of({2, 3, 4, 13}), ElementType::UInt8, ISize(70, 70)));
    ChannelHost host;
    filterRecord->advanceState = []() -> OSErr { throw std::bad_alloc(); };
    bool saved = true;
    EXPECT_NO_THROW(saved = host.saveResult(data));
    EXPECT_FALSE(saved);
    EXPECT_EQ(host.saveFailure(), QStringLiteral("not enough memory")) << "told in words for the window";
    filterRecord->advanceState = []() -> OSErr { throw RPC::channel_error("the master went away"); };
    EXPECT_THROW(host.saveResult(data), RPC::channel_error);
    finish();
}

TEST_F(HostImageIO, LoaderThreadLoadsOffTheCallingThread)
{
    open(gradient("rgb8", 100, 70));
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    {
        HostLoadThread loader;
        loader.start();
        ASSERT_TRUE(loader.wait(Pelor::Test::kEventWaitMs));
        EXPECT_TRUE(loader.result());
        EXPECT_EQ(loader.plane().size(), ISize(100, 70));
        EXPECT_GT(loader.progress().value(), 0.6);
        QCoreApplication::processEvents();
    }
    {
        // Any failure but the channel's makes the load fail.
        filterRecord->advanceState = []() -> OSErr { throw std::runtime_error("disk full"); };
        HostLoadThread loader;
        loader.start();
        ASSERT_TRUE(loader.wait(Pelor::Test::kEventWaitMs));
        EXPECT_FALSE(loader.result());
        QCoreApplication::processEvents();
    }
    finish();
}

// A loader whose host call breaks the channel, run to its end in an event
// loop; the report on this thread ends the process.
void loadWithBrokenChannel()
{
    FilterRecord record;
    record.imageMode = plugInModeRGBColor;
    record.wholeSize = {64, 64};
    record.advanceState = []() -> OSErr { throw RPC::channel_error("RpcSlaveBroker: Timeout"); };
    setCurrentFilterRecord(&record);
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    HostLoadThread loader;
    QObject::connect(&loader, &QThread::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    loader.start();
    app.exec();
    std::exit(0); // not reached
}

TEST(HostLoadThreadDeathTest, ChannelFailureEndsTheProcessAsTheSlaveLoopDoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loadWithBrokenChannel(), ::testing::ExitedWithCode(15), "RpcSlaveBroker: Timeout");
}

// ---------------------------------------------------------------------------
// Damaged document profiles, made in the test from valid ones: the image comes
// back as it would without the profile, and the log says why.

namespace {

std::vector<unsigned char> profileBytes(CMM::cProfile& profile)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_TRUE(profile.SaveToDevice(&buffer));
    const QByteArray b = buffer.data();
    return std::vector<unsigned char>(b.begin(), b.end());
}

CMM::cProfile::ptr_t loadedProfile(const std::vector<unsigned char>& bytes)
{
    CMM::cProfile::ptr_t p(new CMM::cProfile);
    EXPECT_TRUE(p->LoadFromMemory(bytes.data(), qint64(bytes.size())));
    return p;
}

// Whether a critical message captured by the log contains the text.
bool loggedCritical(const Pelor::Test::LogCapture& log, const char* text)
{
    return !log.criticals().filter(QString::fromUtf8(text)).isEmpty();
}

struct DamagedProfile {
    const char* name;
    const char* mode;
    std::function<std::vector<unsigned char>()> make;
    const char* why; // what the colour engine logs on its way
};

void PrintTo(const DamagedProfile& p, std::ostream* os)
{
    *os << p.name;
}

class DamagedProfiles : public HostImageIO, public ::testing::WithParamInterface<DamagedProfile> {
protected:
    // Loads the host image, hands it back unchanged and returns what the
    // host then holds.
    HostDocument roundTrip(const HostDocument& d, const std::vector<unsigned char>* profile)
    {
        open(d, [&](HostEmu::SessionOptions& o) {
            if (profile)
                o.iccProfile = *profile;
        });
        DataUtils data;
        EXPECT_TRUE(loadFromHostToPyramid(data, nullptr));
        data.resultPyramid = data.sourcePyramid;
        EXPECT_TRUE(saveToHost(data));
        EXPECT_TRUE(saveOutRectData(true));
        finish();
        HostDocument result = session_->result();
        TearDown();
        return result;
    }
};

std::vector<unsigned char> cmykFile()
{
    return fileBytes(PELOR_CMYK_PROFILE);
}

// The profile's file with only the header's colour space (bytes 16..19)
// changed to CMYK; empty when the file is missing.
std::vector<unsigned char> declaredCMYK(std::vector<unsigned char> bytes)
{
    if (bytes.size() >= 20)
        std::memcpy(bytes.data() + 16, "CMYK", 4);
    return bytes;
}

} // namespace

TEST_P(DamagedProfiles, ComeBackAsWithoutTheProfile)
{
    const DamagedProfile& c = GetParam();
    const std::vector<unsigned char> damaged = c.make();
    if (damaged.empty())
        GTEST_SKIP() << "the profile to damage is missing";
    const HostDocument document = gradient(c.mode, 90, 40);
    const HostDocument plain = roundTrip(document, nullptr);
    Pelor::Test::LogCapture log;
    const HostDocument withDamaged = roundTrip(document, &damaged);
    EXPECT_TRUE(withDamaged == plain) << c.name;
    EXPECT_TRUE(loggedCritical(log, "The document's profile cannot convert its colours both ways: it is not used"))
        << c.name;
    EXPECT_TRUE(loggedCritical(log, c.why)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedProfiles,
    ::testing::Values(
        DamagedProfile{"zeroed green colourant", "rgb8",
                       [] {
                           const std::vector<unsigned char> adobe = fileBytes(kAdobe);
                           if (adobe.empty())
                               return adobe;
                           CMM::cProfile::ptr_t p = loadedProfile(adobe);
                           p->SetXYZ(CMM::Sig("gXYZ"), CMM::sCIEXYZ{0, 0, 0});
                           return profileBytes(*p);
                       },
                       "Profile is unsuitable for output"},
        DamagedProfile{"green colourant at the black point", "rgb16",
                       [] {
                           const std::vector<unsigned char> adobe = fileBytes(kAdobe);
                           if (adobe.empty())
                               return adobe;
                           CMM::cProfile::ptr_t p = loadedProfile(adobe);
                           p->SetXYZ(CMM::Sig("gXYZ"), p->mediaBlackPoint);
                           return profileBytes(*p);
                       },
                       "Profile is unsuitable for output"},
        DamagedProfile{"CMYK without output tables", "cmyk8",
                       [] {
                           CMM::cProfile::ptr_t p = loadedProfile(cmykFile());
                           for (const uint32_t tag : {CMM::Sig("B2A0"), CMM::Sig("B2A1"), CMM::Sig("B2A2")})
                               p->RemoveTag(tag);
                           return profileBytes(*p);
                       },
                       "Profile is unsuitable for output"},
        DamagedProfile{"CMYK input table crossed with an output table", "cmyk16",
                       [] {
                           CMM::cProfile::ptr_t p = loadedProfile(cmykFile());
                           const CMM::cLUT* output = p->Tag<CMM::cLUT>(CMM::Sig("B2A0"));
                           EXPECT_TRUE(output);
                           if (output) {
                               const CMM::cLUT crossed = *output;
                               for (const uint32_t tag : {CMM::Sig("A2B0"), CMM::Sig("A2B1"), CMM::Sig("A2B2")})
                                   p->SetLUT(tag, crossed);
                           }
                           return profileBytes(*p);
                       },
                       "device-to-PCS table maps 3 to 4 channels"},
        // RGB profiles whose header says CMYK: their matrix and curves give
        // three channels, a CMYK document has four.
        DamagedProfile{"sRGB declared CMYK", "cmyk8",
                       [] { return declaredCMYK(fileBytes(kSRGB)); },
                       "colourant matrix and curves describe 3 channels, its colour space has 4"},
        DamagedProfile{"Adobe RGB compatible declared CMYK", "cmyk16",
                       [] { return declaredCMYK(fileBytes(kAdobe)); },
                       "colourant matrix and curves describe 3 channels, its colour space has 4"}),
    [](const ::testing::TestParamInfo<DamagedProfile>& i) {
        std::string n;
        for (const char* c = i.param.name; *c; ++c)
            n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return n;
    });

} // namespace HostImageTestFile
