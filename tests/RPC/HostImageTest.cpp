// The host document's profile, the load and save of the host image with its
// sizes, progress and failures, and the loader thread, against an in-process
// host. The round trips of every document mode run through the real program
// in tests/tools.

#include "tests/RPC/InProcessHost.h"
#include "tests/common/LogCapture.h"

#include "RPC/GlueMain.h"
#include "RPC/HostCalls.h"
#include "RPC/HostImage.h"
#include "RPC/HostPlane.h"
#include "RPC/RpcErrors.h"
#include "cmm/core/Signature.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/pipeline/LUT.h"
#include "cmm/profile/Profile.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/window/DataUtils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

#include <cctype>
#include <new>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <cstring>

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
                if (d.bytesPerSample == 1) {
                    *d.sample(p, x, y) = uint8_t(v);
                } else if (d.bytesPerSample == 2) {
                    const uint16_t s = uint16_t(v * 32768 / 255);
                    std::memcpy(d.sample(p, x, y), &s, 2);
                } else {
                    const float s = float(v) / 255.0f;
                    std::memcpy(d.sample(p, x, y), &s, 4);
                }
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
                ASSERT_EQ(*session_->result().sample(p, x, y), colour[p]) << x << "," << y;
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
        ASSERT_TRUE(loader.wait(20000));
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
        ASSERT_TRUE(loader.wait(20000));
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
