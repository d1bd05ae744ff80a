// The profile manager, its transform cache and the display profiles. The
// manager is process-wide and fills itself on first use: every case starts
// and ends with the manager reset to that state, and removes the profile
// files it wrote, so the cases run in any order beside other users of the
// manager.

#include "app/InterfaceHooks.h"
#include "app/Locations.h"
#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/manager/ManagerProfileReset.h"
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "tests/common/LcmsProfileBytes.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestApplication.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ManagerTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using CMM::cProfile;
using CMM::cXForm;
using CMM::Sig;

namespace {

// The arguments of every emission of a signal with two handles.
// (The connection ends with the recorder.)
template <class Handle>
struct Recorder {
    std::vector<std::pair<Handle, Handle>> calls;
    QObject context;
    int count() const { return int(calls.size()); }
};

template <class Sender, class Signal, class Handle>
void record(Sender* sender, Signal signal, Recorder<Handle>& r)
{
    QObject::connect(sender, signal, &r.context, [&r](Handle a, Handle b) { r.calls.emplace_back(a, b); },
        Qt::DirectConnection);
}

constexpr uint32_t RGB8 = CMM::MakeColorFormat(CMM::Model_RGB, 1, 3);
constexpr uint32_t Gray8 = CMM::MakeColorFormat(CMM::Model_Gray, 1, 1);

QString profilesDir()
{
    return Locations::writable(Locations::UserPresets) + QStringLiteral("/Profiles");
}

QString writeProfile(const QString& path, cProfile::ptr_t p)
{
    QFile f(path);
    EXPECT_TRUE(p->SaveToDevice(&f));
    f.close();
    return path;
}

cProfile::ptr_t namedRGB(const char* description, float gamma)
{
    CMM::cToneCurve c;
    CMM::BuildParametricCurve(c, 256, 1, &gamma);
    const CMM::cToneCurve curves[3] = {c, c, c};
    CMM::sCIExyY white;
    CMM::WhitePointFromTemp(6504, white);
    const CMM::sCIExyY primaries[3] = {{0.64f, 0.33f, 1}, {0.3f, 0.6f, 1}, {0.15f, 0.06f, 1}};
    cProfile::ptr_t p = CMM::CreateVirtualRGBProfile(&white, primaries, curves);
    p->SetText(Sig("desc"), QString::fromLatin1(description));
    return p;
}

// Profile files and the external list in place before the first request, and
// an application object (offscreen: one screen).
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        QDir().mkpath(profilesDir());
        writeProfile(profilesDir() + QStringLiteral("/user.icc"), namedRGB("User RGB", 1.8f));
        const QString external = QDir::temp().filePath(QStringLiteral("pelor-external-%1.icc").arg(getpid()));
        writeProfile(external, namedRGB("External RGB", 2.4f));
        {
            SettingsXML list(profilesDir() + QStringLiteral("/external.db"), false);
            list.setValue(QStringLiteral("profiles/first"), external);
            list.setValue(QStringLiteral("profiles/missing"), QStringLiteral("/nonexistent/x.icc"));
        }
        app = &Pelor::Test::widgetApplication();
    }
    QApplication* app = nullptr;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new Environment);

// A case on a manager as on first use; afterwards the manager is reset
// again, the files the case added to the profile folder are removed and the
// screen profile list is dropped.
class FreshProfileManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        filesBefore_ = QDir(profilesDir()).entryList(QDir::Files);
        resetProfileManagerForTests();
    }
    void TearDown() override
    {
        qunsetenv("PELOR_SCREEN_PROFILES");
        QDir dir(profilesDir());
        for (const QString& file : dir.entryList(QDir::Files))
            if (!filesBefore_.contains(file))
                dir.remove(file);
        resetProfileManagerForTests();
    }

private:
    QStringList filesBefore_;
};
class ProfileManager : public FreshProfileManager {};
class TransformCache : public FreshProfileManager {};

} // namespace

TEST_F(ProfileManager, FillsItselfOnFirstUse)
{
    cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
    ASSERT_TRUE(m);
    EXPECT_EQ(m, cManagerCMM_Profile::Instance());
    for (const char* name : {"*XYZ", "*sRGB", "*CMYK", "*Lab", "*LabD65", "*Gray_1.8", "*Gray_2.2", "*SCREEN0"})
        EXPECT_TRUE(m->HasProfile(QString::fromLatin1(name))) << name;
    EXPECT_EQ(*m->GetProfile(QStringLiteral("*Gray_1.8"))->Tag<QString>(Sig("desc")), "Gray Gamma 1.8");
    EXPECT_TRUE(m->HasProfile(QStringLiteral("+User RGB")));
    EXPECT_TRUE(m->HasProfile(QStringLiteral(":External RGB")));
    EXPECT_EQ(m->Table().size(), 10);
    // The screen without a profile of its own shows sRGB.
    EXPECT_EQ(m->GetProfile(QStringLiteral("*SCREEN0")), m->GetProfile(QStringLiteral("*sRGB")));
}

TEST_F(ProfileManager, NamesAndLookups)
{
    cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
    EXPECT_FALSE(m->GetProfile(QString()));
    EXPECT_FALSE(m->GetProfile(QStringLiteral("*nothing")));
    EXPECT_EQ(m->GetProfile(QStringLiteral("*SCREEN2")), m->GetProfile(QStringLiteral("*SCREEN0")));
    EXPECT_EQ(m->GetProfile(QStringLiteral("*SCREEN")), m->GetProfile(QStringLiteral("*SCREEN0")));
    EXPECT_FALSE(m->GetProfile(QStringLiteral("*SCREEN01")));
    EXPECT_EQ(m->GetProfile(QStringLiteral("~sRGB IEC61966-2.1")), m->GetProfile(QStringLiteral("*sRGB")));
    EXPECT_EQ(m->GetProfile(QStringLiteral("~External RGB")), m->GetProfile(QStringLiteral(":External RGB")));
    EXPECT_FALSE(m->GetProfile(QStringLiteral("~No such")));

    EXPECT_EQ(m->WorkingProfileName(ColorSpace_RGB), "*sRGB");
    EXPECT_EQ(m->WorkingProfileName(ColorSpace_Indexed), "*sRGB");
    EXPECT_EQ(m->WorkingProfileName(ColorSpace_Gray), "*Gray_2.2");
    EXPECT_EQ(m->WorkingProfileName(ColorSpace_LAB), "*LabD65");
    EXPECT_TRUE(m->WorkingProfileName(ColorSpace_Unknown).isEmpty());
    EXPECT_TRUE(m->WorkingProfileName(ColorSpace_Count).isEmpty());
    EXPECT_EQ(cManagerCMM_Profile::DefaultProfileName(ColorSpace_CMYK), "*CMYK");

    QWidget w;
    EXPECT_EQ(cManagerCMM_Profile::ScreenProfileName(&w), "*SCREEN0");
}

TEST_F(ProfileManager, AddAndImportAnnounceReplacements)
{
    cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
    Recorder<cProfile::ptr_t> spy;
    record(m, &cManagerCMM_Profile::ProfileChanged, spy);
    cProfile::ptr_t a = namedRGB("A", 2.0f), b = namedRGB("A", 2.1f);
    m->AddProfile(QStringLiteral("-mine"), a);
    m->AddProfile(QStringLiteral("-mine"), a);
    EXPECT_EQ(spy.count(), 0);
    m->AddProfile(QStringLiteral("-mine"), b);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.calls[0].first, b);
    EXPECT_EQ(spy.calls[0].second, a);

    // A file read again is the entry it has; another file of the
    // description but other colours is an entry of its own beside it,
    // which replaces nothing (UserFilesOfOneDescription has the family).
    const QString first = writeProfile(profilesDir() + QStringLiteral("/twin1.icc"), namedRGB("Twin", 1.5f));
    const QString second = writeProfile(profilesDir() + QStringLiteral("/twin2.icc"), namedRGB("Twin", 1.6f));
    const QString firstName = m->ImportProfile(first, QLatin1Char('+'), ColorSpace_RGB);
    EXPECT_TRUE(firstName.startsWith(QLatin1String("+Twin#"))) << firstName.toStdString();
    EXPECT_EQ(m->ImportProfile(first, QLatin1Char('+'), 0), firstName);
    EXPECT_EQ(spy.count(), 1);
    const QString secondName = m->ImportProfile(second, QLatin1Char('+'), 0);
    EXPECT_TRUE(secondName.startsWith(QLatin1String("+Twin#"))) << secondName.toStdString();
    EXPECT_NE(secondName, firstName);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_NE(m->GetProfile(firstName), m->GetProfile(secondName));
    EXPECT_TRUE(m->ImportProfile(QStringLiteral("/nonexistent.icc"), QLatin1Char('+'), 0).isEmpty());
    EXPECT_TRUE(m->ImportProfile(QString(), QLatin1Char('+'), 0).isEmpty());

    // A profile of another colour model is refused in the program's own box
    // (which a headless run answers at once), not in a box of Qt's.
    const Pelor::InterfaceHooks saved = Pelor::interfaceHooks();
    Pelor::InterfaceHooks hooks = saved;
    QStringList shown;
    hooks.messageBox = [&](int kind, const QString& title, const QString& text, QMessageBox::StandardButtons,
                           QWidget*) {
        shown << QStringLiteral("%1 %2: %3").arg(kind).arg(title, text);
        return int(QMessageBox::Ok);
    };
    Pelor::setInterfaceHooks(hooks);
    const QString refused = m->ImportProfile(first, QLatin1Char('+'), ColorSpace_CMYK);
    Pelor::setInterfaceHooks(saved);
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_EQ(shown, QStringList{QStringLiteral("3 Import profile: Incompatible profile color space")});
}

TEST_F(ProfileManager, Settings)
{
    cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
    SettingsMap store;
    SettingsGroupRW root(&store, QStringLiteral("Profiles"));
    root.setValue(QStringLiteral("Working/ColorSpace_RGB/Key"), QStringLiteral("*LabD65"));
    root.setValue(QStringLiteral("Working/ColorSpace_RGB/Action"), QStringLiteral("ConvertToWorking"));
    root.setValue(QStringLiteral("Working/ColorSpace_CMYK/Key"), QStringLiteral("*nothing"));
    root.setValue(QStringLiteral("Working/ColorSpace_Gray/Key"), QStringLiteral("*Gray_1.8"));
    root.setValue(QStringLiteral("Working/Ask"), QStringLiteral("Missing|Mismatches"));
    root.setValue(QStringLiteral("LastDir"), QStringLiteral("/tmp/x"));
    root.setValue(QStringLiteral("XFrom/Intent"), QStringLiteral("icSaturation"));
    root.setValue(QStringLiteral("XFrom/PreserveBlack"), 12);
    root.setValue(QStringLiteral("XFrom/Precalc"), 128);
    root.setValue(QStringLiteral("XFrom/UseBBC"), false);
    m->LoadSettings(root);
    EXPECT_EQ(m->WorkingProfileName(ColorSpace_RGB), "*LabD65");
    EXPECT_EQ(m->workingAction(ColorSpace_RGB), 1);
    EXPECT_EQ(m->WorkingProfileName(ColorSpace_CMYK), "*CMYK");
    EXPECT_EQ(m->WorkingProfileName(ColorSpace_Gray), "*Gray_1.8");
    EXPECT_EQ(m->askFlags(), 3);
    EXPECT_EQ(m->lastDirectory(), "/tmp/x");
    EXPECT_EQ(m->XFormManager()->defaultIntent(), 2);
    EXPECT_EQ(m->XFormManager()->defaultFlags(), int(CMM::NoPrecalc));

    const struct {
        const char* text;
        int flags;
    } asks[] = {{"MismatchesInGroup|", 4}, {"|Missing", 0}, {"missing", 0}, {"Missing||Mismatches", 0}, {"", 0}};
    for (const auto& a : asks) {
        root.setValue(QStringLiteral("Working/Ask"), QString::fromLatin1(a.text));
        m->LoadSettings(root);
        EXPECT_EQ(m->askFlags(), a.flags) << a.text;
    }
    root.setValue(QStringLiteral("XFrom/Intent"), QStringLiteral("icperceptual"));
    root.setValue(QStringLiteral("XFrom/PreserveBlack"), 16);
    m->LoadSettings(root);
    EXPECT_EQ(m->XFormManager()->defaultIntent(), 2);
    EXPECT_EQ(m->XFormManager()->defaultFlags() & (CMM::KeepPureBlack | CMM::KeepBlackInk), int(CMM::KeepBlackInk));
}

TEST_F(ProfileManager, DisplayProfiles)
{
    cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
    const QString good = writeProfile(profilesDir() + QStringLiteral("/screen.icc"), namedRGB("Screen", 2.2f));
    const QString damaged = profilesDir() + QStringLiteral("/damaged.icc");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a profile");
    }
    Recorder<cProfile::ptr_t> spy;
    record(m, &cManagerCMM_Profile::ProfileChanged, spy);
    qputenv("PELOR_SCREEN_PROFILES", ("0=" + good).toUtf8());
    m->NotifyDisplayChanged();
    EXPECT_EQ(m->GetProfile(QStringLiteral("*SCREEN0"))->DisplayName(), "Screen");
    EXPECT_EQ(spy.count(), 1);
    // Unchanged file, loaded again: a new object, announced again.
    m->NotifyDisplayChanged();
    EXPECT_EQ(spy.count(), 2);
    qputenv("PELOR_SCREEN_PROFILES", ("0=" + damaged).toUtf8());
    m->NotifyDisplayChanged();
    EXPECT_EQ(m->GetProfile(QStringLiteral("*SCREEN0")), m->GetProfile(QStringLiteral("*sRGB")));
    EXPECT_EQ(spy.count(), 3);
    m->NotifyDisplayChanged();
    EXPECT_EQ(spy.count(), 3);
    qunsetenv("PELOR_SCREEN_PROFILES");
}

// Every kind of profile a display can be given (the files of
// PELOR_SCREEN_PROFILES and the X11 _ICC_PROFILE bytes take the same check),
// each made by Little CMS, against Little CMS as the judge: a profile it
// builds no transform into from sRGB, RGB to RGB, cannot show the view's
// colours and is refused with words naming the file, the screen and why,
// the display falling back to the built-in sRGB profile as without one;
// one it builds the transform into is the display's profile.
//   classes: mntr, scnr, prtr, spac (RGB device profiles), abst, link, nmcl
//   colour spaces: RGB, GRAY, CMYK, Lab, XYZ
//   tables: colorants and curves, A2B0 and B2A0, A2B0 only, none
namespace {

cmsHPROFILE lcmsPlaceholder(cmsProfileClassSignature deviceClass, cmsColorSpaceSignature space,
    cmsColorSpaceSignature pcs)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, deviceClass);
    cmsSetColorSpace(h, space);
    cmsSetPCS(h, pcs);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return h;
}

// A table of two points a side from `in` to `out` channels, the first output
// the mean of the inputs and the others mid values, between identity curves.
cmsPipeline* lcmsGridTable(int in, int out)
{
    std::vector<cmsUInt16Number> table;
    for (int point = 0; point < (1 << in); ++point) {
        int sum = 0;
        for (int c = 0; c < in; ++c)
            sum += (point >> c) & 1;
        for (int o = 0; o < out; ++o)
            table.push_back(o == 0 ? cmsUInt16Number(65535 * sum / in) : 32768);
    }
    cmsPipeline* p = cmsPipelineAlloc(nullptr, in, out);
    // The curves of the table's forms (lutAtoBType, lutBtoAType), identity.
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, in, nullptr));
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, in, out, table.data()));
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, out, nullptr));
    return p;
}

cmsHPROFILE lcmsTableProfile(cmsProfileClassSignature deviceClass, cmsColorSpaceSignature space, int channels,
    bool toDevice)
{
    cmsHPROFILE h = lcmsPlaceholder(deviceClass, space, cmsSigLabData);
    cmsPipeline* a2b = lcmsGridTable(channels, 3);
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsPipelineFree(a2b);
    if (toDevice) {
        cmsPipeline* b2a = lcmsGridTable(3, channels);
        cmsWriteTag(h, cmsSigBToA0Tag, b2a);
        cmsPipelineFree(b2a);
    }
    return h;
}

cmsHPROFILE lcmsRGBOfClass(cmsProfileClassSignature deviceClass)
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(h, deviceClass);
    return h;
}

} // namespace

TEST_F(ProfileManager, ScreenProfilesOfEveryKindAgainstLittleCms)
{
    struct Row {
        const char* name;
        std::function<cmsHPROFILE()> make;
        bool shown; // what the rows expect; the judge must agree
    };
    const Row rows[] = {
        {"sRGB display (mntr, colorants and curves)", [] { return cmsCreate_sRGBProfile(); }, true},
        {"RGB input class (scnr, colorants and curves)", [] { return lcmsRGBOfClass(cmsSigInputClass); }, true},
        {"RGB colour space class (spac)", [] { return lcmsRGBOfClass(cmsSigColorSpaceClass); }, true},
        {"RGB output class with A2B0 and B2A0 (prtr)",
            [] { return lcmsTableProfile(cmsSigOutputClass, cmsSigRgbData, 3, true); }, true},
        {"RGB display with A2B0 only (mntr)",
            [] { return lcmsTableProfile(cmsSigDisplayClass, cmsSigRgbData, 3, false); }, false},
        {"RGB display without tables (mntr)",
            [] { return lcmsPlaceholder(cmsSigDisplayClass, cmsSigRgbData, cmsSigXYZData); }, false},
        {"grey display (mntr, kTRC)",
            [] {
                cmsToneCurve* c = cmsBuildGamma(nullptr, 2.2);
                cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), c);
                cmsFreeToneCurve(c);
                cmsSetDeviceClass(h, cmsSigDisplayClass);
                return h;
            },
            false},
        {"CMYK printer with A2B0 and B2A0 (prtr)",
            [] { return lcmsTableProfile(cmsSigOutputClass, cmsSigCmykData, 4, true); }, false},
        {"CMYK display with A2B0 and B2A0 (mntr)",
            [] { return lcmsTableProfile(cmsSigDisplayClass, cmsSigCmykData, 4, true); }, false},
        {"Lab abstract (abst)", [] { return cmsCreateLab4Profile(nullptr); }, false},
        {"XYZ abstract (abst)", [] { return cmsCreateXYZProfile(); }, false},
        {"RGB device link (link)",
            [] {
                cmsToneCurve* c = cmsBuildGamma(nullptr, 1.8);
                cmsToneCurve* curves[3] = {c, c, c};
                cmsHPROFILE h = cmsCreateLinearizationDeviceLink(cmsSigRgbData, curves);
                cmsFreeToneCurve(c);
                return h;
            },
            false},
        {"RGB named colours (nmcl)",
            [] {
                cmsHPROFILE h = lcmsPlaceholder(cmsSigNamedColorClass, cmsSigRgbData, cmsSigLabData);
                cmsNAMEDCOLORLIST* list = cmsAllocNamedColorList(nullptr, 1, 3, "", "");
                const cmsUInt16Number lab[3] = {32768, 32768, 32768}, rgb[3] = {100, 200, 300};
                cmsAppendNamedColor(list, "grey", const_cast<cmsUInt16Number*>(lab),
                    const_cast<cmsUInt16Number*>(rgb));
                cmsWriteTag(h, cmsSigNamedColor2Tag, list);
                cmsFreeNamedColorList(list);
                return h;
            },
            false},
    };
    cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
    const cProfile::ptr_t srgb = m->GetProfile(QStringLiteral("*sRGB"));
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = Pelor::Test::lcmsProfileBytes(row.make());
        // The judge: Little CMS opens the bytes and builds (or not) the
        // view's transform, from sRGB into the profile.
        cmsHPROFILE judged = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
        ASSERT_TRUE(judged);
        cmsHPROFILE from = cmsCreate_sRGBProfile();
        cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_16, judged, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
        const bool lcmsShows = t != nullptr;
        if (t)
            cmsDeleteTransform(t);
        cmsCloseProfile(from);
        cmsCloseProfile(judged);
        ASSERT_EQ(lcmsShows, row.shown);

        const QString path = profilesDir() + QStringLiteral("/screen-kind-%1.icc").arg(n++);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        qputenv("PELOR_SCREEN_PROFILES", ("0=" + path).toUtf8());
        Pelor::Test::LogCapture capture;
        m->NotifyDisplayChanged();
        const cProfile::ptr_t screen = m->GetProfile(QStringLiteral("*SCREEN0"));
        ASSERT_TRUE(screen);
        const bool refused = capture.count(QStringLiteral("Error load profile: '%1' for screen: 0").arg(path)) == 1;
        if (row.shown) {
            EXPECT_NE(screen, srgb);
            EXPECT_FALSE(refused) << capture.messages().join(QLatin1Char('\n')).toStdString();
        } else {
            EXPECT_EQ(screen, srgb);
            EXPECT_TRUE(refused) << capture.messages().join(QLatin1Char('\n')).toStdString();
            // The words say why, not only that it failed.
            EXPECT_TRUE(capture.contains(QStringLiteral("the built-in sRGB profile is used")))
                << capture.messages().join(QLatin1Char('\n')).toStdString();
        }
    }
}

// The user's profile files of one description, each kind against Little
// CMS: its description (the name earlier versions gave the file: "+" and
// it), its identifier (cmsMD5computeID) and the colours a conversion through
// the file gives. Files of different colours are each an entry of their own
// under "+", the description, "#" and the identifier of the first file of
// those colours, a name the other files in the folder do not change; files
// of the same colours (the same bytes, another date, another version's form)
// are one entry. The earlier name still names the profile: when files of
// different colours share it, the last file by path (the one earlier
// versions used) with one message.
namespace {

// A matrix-shaper RGB profile from Little CMS of a gamma and a version, with
// the description in mluc for one language (none: no description tag).
QByteArray lcmsDescribedRGB(const wchar_t* description, double gamma, double version = 4.3,
    const char* language = "en", const char* country = "US")
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.3, 0.6, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* c = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {c, c, c};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(c);
    cmsSetProfileVersion(h, version);
    if (!description) {
        cmsWriteTag(h, cmsSigProfileDescriptionTag, nullptr);
    } else {
        cmsMLU* text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetWide(text, language, country, description);
        cmsWriteTag(h, cmsSigProfileDescriptionTag, text);
        cmsMLUfree(text);
    }
    return Pelor::Test::lcmsProfileBytes(h);
}

// The same bytes with another creation date (a copy saved again).
QByteArray redated(QByteArray bytes)
{
    bytes[24] = char(bytes[24] + 1);
    return bytes;
}

struct LcmsView {
    QString description;
    QString identifier;
    std::vector<uint8_t> srgb; // the probe colours through the file into sRGB
};

const std::vector<uint8_t> kProbe = {0, 0, 0, 40, 40, 40, 128, 128, 128, 230, 230, 230, 255, 255, 255, 200, 30,
    90, 30, 200, 90, 90, 30, 200, 250, 180, 20};

LcmsView lcmsView(const QByteArray& bytes)
{
    LcmsView v;
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    EXPECT_TRUE(h);
    if (!h)
        return v;
    wchar_t text[256] = {};
    if (cmsGetProfileInfo(h, cmsInfoDescription, "en", "US", text, 256) > 0)
        v.description = QString::fromWCharArray(text);
    v.srgb = Pelor::Test::lcmsToSrgb(h, false, kProbe);
    cmsMD5computeID(h);
    cmsUInt8Number id[16];
    cmsGetHeaderProfileID(h, id);
    v.identifier = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(id), 16).toHex());
    cmsCloseProfile(h);
    return v;
}

std::vector<uint8_t> engineToSrgb(cManagerCMM_Profile* m, const cProfile::ptr_t& profile)
{
    std::vector<uint8_t> out(kProbe.size(), 0);
    sXFormOptions relative;
    relative.intent = 1;
    const cXForm::ptr_t x = m->XFormManager()->GetXForm(profile, RGB8, m->GetProfile(QStringLiteral("*sRGB")), RGB8,
        relative);
    EXPECT_TRUE(x);
    if (x) {
        CMM::cInternalProcessing p(*x);
        p.transform(kProbe.data(), out.data(), int(kProbe.size() / 3));
    }
    return out;
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int d = a.size() == b.size() ? 0 : 255;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

QString pathOf(const char* file)
{
    return profilesDir() + QLatin1Char('/') + QLatin1String(file);
}

struct DescribedFile {
    const char* file; // in path order within the row
    QByteArray bytes;
    int colours; // files of a row with one number hold the same colours
};

struct DescribedRow {
    const char* what;
    std::vector<DescribedFile> files;
};

} // namespace

TEST_F(ProfileManager, UserFilesOfOneDescription)
{
    const QByteArray twinA = lcmsDescribedRGB(L"Monitor calibration", 2.2);
    const QByteArray copy = lcmsDescribedRGB(L"Shared copy", 1.8);
    const QByteArray empty = lcmsDescribedRGB(nullptr, 1.6);
    const DescribedRow rows[] = {
        {"a unique description", {{"a-unique.icc", lcmsDescribedRGB(L"Unique description", 2.0), 0}}},
        {"two different profiles of one description",
            {{"a-calibration.icc", twinA, 0}, {"b-calibration.icc", lcmsDescribedRGB(L"Monitor calibration", 1.5), 1}}},
        {"three, one of them twice",
            {{"a-calibration.icc", twinA, 0}, {"b-calibration.icc", lcmsDescribedRGB(L"Monitor calibration", 1.5), 1},
                {"c-calibration.icc", twinA, 0}}},
        {"the same profile in two files", {{"a-copy.icc", copy, 0}, {"b-copy.icc", copy, 0}}},
        {"the same colours in other bytes (date, version 2 form)",
            {{"a-copy.icc", copy, 0}, {"b-copy.icc", redated(copy), 0},
                {"c-copy.icc", lcmsDescribedRGB(L"Shared copy", 1.8, 2.1), 0}}},
        {"the same colours under two descriptions",
            {{"a-named.icc", lcmsDescribedRGB(L"First name", 2.4), 0},
                {"b-named.icc", lcmsDescribedRGB(L"Second name", 2.4), 0}}},
        {"no description, twice with other colours",
            {{"a-empty.icc", empty, 0}, {"b-empty.icc", lcmsDescribedRGB(nullptr, 2.6), 1}}},
        {"a description in mluc only, of another language",
            {{"a-mluc.icc", lcmsDescribedRGB(L"Bildschirm kalibriert \u00e4\u00f6\u00fc", 1.9, 4.3, "de", "DE"), 0},
                {"b-mluc.icc", lcmsDescribedRGB(L"Bildschirm kalibriert \u00e4\u00f6\u00fc", 2.3, 4.3, "de", "DE"),
                    1}}},
    };
    const auto clearFolder = [](const DescribedRow& row) {
        for (const DescribedFile& f : row.files)
            QFile::remove(pathOf(f.file));
    };
    const auto writeFiles = [](const std::vector<DescribedFile>& files) {
        for (const DescribedFile& f : files) {
            QFile out(pathOf(f.file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(f.bytes);
        }
    };
    for (const DescribedRow& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t n = row.files.size();
        std::vector<LcmsView> judged;
        for (const DescribedFile& f : row.files)
            judged.push_back(lcmsView(f.bytes));
        // What the rows say is what Little CMS says: one colour number, the
        // same colours; two, other colours.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < i; ++j)
                ASSERT_EQ(largestDifference(judged[i].srgb, judged[j].srgb) <= 1,
                    row.files[i].colours == row.files[j].colours)
                    << row.files[j].file << " " << row.files[i].file;

        writeFiles(row.files);
        resetProfileManagerForTests();
        Pelor::Test::LogCapture capture;
        cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
        ASSERT_TRUE(m);

        // The earlier name of each description, through the settings and
        // through a lookup: the last file of it by path, told once when
        // files of other colours share it.
        QMap<QString, std::vector<size_t>> byEarlierName;
        for (size_t i = 0; i < n; ++i)
            byEarlierName[QLatin1Char('+') + judged[i].description].push_back(i);
        QMap<QString, cProfile::ptr_t> earlier;
        for (auto it = byEarlierName.constBegin(); it != byEarlierName.constEnd(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            SettingsMap store;
            SettingsGroupRW root(&store, QStringLiteral("Profiles"));
            root.setValue(QStringLiteral("Working/ColorSpace_RGB/Key"), it.key());
            m->LoadSettings(root);
            const QString working = m->WorkingProfileName(ColorSpace_RGB);
            EXPECT_TRUE(working.startsWith(it.key() + QLatin1Char('#'))) << working.toStdString();
            ASSERT_TRUE(m->HasProfile(it.key()));
            earlier[it.key()] = m->GetProfile(it.key());
            EXPECT_EQ(earlier[it.key()], m->GetProfile(working));
            const size_t last = it->back();
            EXPECT_LE(largestDifference(engineToSrgb(m, earlier[it.key()]), judged[last].srgb), 1);
            QSet<int> colours;
            for (size_t i : *it)
                colours.insert(row.files[i].colours);
            const QString told = QStringLiteral("Profile: \"%1\" names %2 profiles of different colours; the one read "
                                                "last, from \"%3/%4\", is used")
                                     .arg(it.key())
                                     .arg(colours.size())
                                     .arg(profilesDir(), QLatin1String(row.files[last].file));
            EXPECT_EQ(capture.count(told), colours.size() > 1 ? 1 : 0)
                << capture.messages().join(QLatin1Char('\n')).toStdString();
        }
        int ambiguous = 0;
        for (const std::vector<size_t>& files : byEarlierName) {
            QSet<int> colours;
            for (size_t i : files)
                colours.insert(row.files[i].colours);
            ambiguous += colours.size() > 1 ? 1 : 0;
        }
        EXPECT_EQ(capture.count(QStringLiteral("profiles of different colours")), ambiguous);

        // Each file's name (reading it again changes nothing but which is
        // read last), the name of the first file of its colours, which is
        // its description and that file's identifier; and the colours
        // through the name are the file's.
        std::vector<QString> names;
        for (size_t i = 0; i < n; ++i)
            names.push_back(m->ImportProfile(pathOf(row.files[i].file), QLatin1Char('+'), 0));
        const QMap<QString, cManagerCMM_Profile::Entry> table = m->Table();
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(row.files[i].file);
            size_t first = i;
            for (size_t j = 0; j < i; ++j)
                if (row.files[j].colours == row.files[i].colours && judged[j].description == judged[i].description) {
                    first = j;
                    break;
                }
            EXPECT_EQ(names[i], QLatin1Char('+') + judged[i].description + QLatin1Char('#') + judged[first].identifier);
            ASSERT_TRUE(table.contains(names[i]));
            EXPECT_EQ(table[names[i]].sourcePath, pathOf(row.files[first].file));
            EXPECT_EQ(table[names[i]].profile->DisplayName(), judged[i].description);
            EXPECT_LE(largestDifference(engineToSrgb(m, m->GetProfile(names[i])), judged[i].srgb), 1);
            for (size_t j = 0; j < i; ++j)
                EXPECT_EQ(names[i] == names[j],
                    row.files[i].colours == row.files[j].colours && judged[i].description == judged[j].description)
                    << row.files[j].file;
        }
        // The folder's entries are those, and the earlier names no more.
        int entries = 0;
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            entries += it.key().startsWith(QLatin1Char('+')) ? 1 : 0;
        EXPECT_EQ(entries, 1 + int(std::set<QString>(names.begin(), names.end()).size())) << "with User RGB";
        for (auto it = byEarlierName.constBegin(); it != byEarlierName.constEnd(); ++it)
            EXPECT_FALSE(table.contains(it.key()));

        // A file's name is its own alone in the folder too.
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(row.files[i].file);
            clearFolder(row);
            writeFiles({row.files[i]});
            resetProfileManagerForTests();
            cManagerCMM_Profile* alone = cManagerCMM_Profile::Instance();
            bool firstOfItsColours = true;
            for (size_t j = 0; j < i; ++j)
                firstOfItsColours = firstOfItsColours && names[j] != names[i];
            const QString own = alone->ImportProfile(pathOf(row.files[i].file), QLatin1Char('+'), 0);
            if (firstOfItsColours) {
                EXPECT_EQ(own, names[i]);
            }
            EXPECT_EQ(alone->GetProfile(QLatin1Char('+') + judged[i].description), alone->GetProfile(own));
        }
        clearFolder(row);
    }
    resetProfileManagerForTests();
}

TEST_F(TransformCache, SameRequestSameTransform)
{
    cManagerCMM_XForm* c = cManagerCMM_Profile::Instance()->XFormManager();
    cProfile::ptr_t a = CMM::CreateSRGBProfile(), b = namedRGB("B", 1.8f), twin = CMM::CreateSRGBProfile();
    const size_t before = c->CacheSize();
    const cXForm::ptr_t x = c->GetXForm(a, RGB8, b, RGB8, {});
    ASSERT_TRUE(x);
    EXPECT_EQ(c->GetXForm(a, RGB8, b, RGB8, {}), x);
    EXPECT_NE(c->GetXForm(b, RGB8, a, RGB8, {}), x);
    sXFormOptions explicitIntent;
    explicitIntent.intent = c->defaultIntent();
    const cXForm::ptr_t y = c->GetXForm(a, RGB8, b, RGB8, explicitIntent);
    EXPECT_NE(y, x);
    EXPECT_NE(c->GetXForm(twin, RGB8, b, RGB8, {}), x);
    EXPECT_EQ(c->CacheSize(), before + 4);

    // A failure is cached too.
    EXPECT_FALSE(c->GetXForm(a, Gray8, b, RGB8, {}));
    EXPECT_FALSE(c->GetXForm(a, Gray8, b, RGB8, {}));
    EXPECT_EQ(c->CacheSize(), before + 5);
    // Out-of-range intents and missing profiles are refused, never fatal.
    sXFormOptions bad;
    bad.intent = 7;
    EXPECT_FALSE(c->GetXForm(a, RGB8, b, RGB8, bad));
    EXPECT_FALSE(c->GetXForm(cProfile::ptr_t(), RGB8, b, RGB8, {}));
}

TEST_F(TransformCache, CleanupRemovesIdleEntries)
{
    cManagerCMM_XForm* c = cManagerCMM_Profile::Instance()->XFormManager();
    qint64 t = 0;
    c->SetClock([&] { return t; });
    std::vector<cProfile::ptr_t> profiles;
    cXForm::ptr_t held;
    for (int i = 0; i < 25; ++i) {
        profiles.push_back(namedRGB("P", 1.0f + 0.05f * float(i)));
        const cXForm::ptr_t x = c->GetXForm(profiles.back(), RGB8, profiles[0], RGB8, {});
        if (i == 3)
            held = x;
    }
    // A failed request among them.
    c->GetXForm(profiles[1], Gray8, profiles[0], RGB8, {});
    ASSERT_GE(c->CacheSize(), 26u);
    const size_t full = c->CacheSize();
    t = 600000;
    c->Cleanup();
    EXPECT_EQ(c->CacheSize(), full);
    t = 600001;
    c->Cleanup();
    // Everything idle goes (the failure too), except the transform still held.
    EXPECT_LE(c->CacheSize(), full - 25);
    EXPECT_EQ(c->GetXForm(profiles[3], RGB8, profiles[0], RGB8, {}), held);
    c->SetClock({});
}

TEST_F(TransformCache, ProfileReplacementBuildsNewTransforms)
{
    cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
    cManagerCMM_XForm* c = m->XFormManager();
    cProfile::ptr_t oldProfile = namedRGB("Replaced", 1.8f), newProfile = namedRGB("Replaced", 2.6f);
    m->AddProfile(QStringLiteral("-replaced"), oldProfile);
    cProfile::ptr_t srgb = m->GetProfile(QStringLiteral("*sRGB"));
    const cXForm::ptr_t before = c->GetXForm(srgb, RGB8, oldProfile, RGB8, {});
    ASSERT_TRUE(before);
    Recorder<cXForm::ptr_t> spy;
    record(c, &cManagerCMM_XForm::XFormChanged, spy);

    // Another thread converts through the transform while it is replaced.
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        CMM::cInternalProcessing p(*before);
        uint8_t px[3 * 256];
        for (int i = 0; i < 3 * 256; ++i)
            px[i] = uint8_t(i);
        while (!stop)
            p.transform(px, px, 256);
    });
    m->AddProfile(QStringLiteral("-replaced"), newProfile);
    stop = true;
    worker.join();

    ASSERT_EQ(spy.count(), 1);
    const cXForm::ptr_t rebuilt = spy.calls[0].first;
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, before);
    EXPECT_EQ(spy.calls[0].second, before);
    EXPECT_TRUE(before->IsUsable());
    EXPECT_EQ(c->GetXForm(srgb, RGB8, newProfile, RGB8, {}), rebuilt);

    // An incompatible replacement (gray for RGB) leaves the entry empty.
    m->AddProfile(QStringLiteral("-replaced"), m->GetProfile(QStringLiteral("*Gray_2.2")));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(spy.calls[1].first);
    EXPECT_EQ(spy.calls[1].second, rebuilt);
}

TEST_F(TransformCache, NoNewProfileEmptiesEveryEntry)
{
    cManagerCMM_XForm* c = cManagerCMM_Profile::Instance()->XFormManager();
    cProfile::ptr_t a = CMM::CreateSRGBProfile(), b = namedRGB("B", 1.8f);
    c->GetXForm(a, RGB8, b, RGB8, {});
    c->GetXForm(b, RGB8, a, RGB8, {});
    Recorder<cXForm::ptr_t> spy;
    record(c, &cManagerCMM_XForm::XFormChanged, spy);
    c->ProfileChanged(cProfile::ptr_t(), a);
    EXPECT_EQ(spy.count(), int(c->CacheSize()));
    EXPECT_FALSE(c->GetXForm(a, RGB8, b, RGB8, {}));
}

} // namespace ManagerTestFile
