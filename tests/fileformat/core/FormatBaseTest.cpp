// Shared helpers of the formats: colour model codes of channel sets, the
// cancellation and progress points, plane compaction, the replacement of
// virtual embedded profiles, and the save record's lost word.

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptions.h"

#include "cmm/core/ColorMath.h"
#include "cmm/core/Signature.h"
#include "cmm/core/ToneCurve.h"
#include "cmm/manager/ManagerProfile.h"
#include "datastorage/core/ProgressData.h"
#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/LcmsProfileBytes.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace FF = Pelor::Document::FileFormat;
using Pelor::CMM::cProfile;
using Pelor::CMM::Sig;
using Pelor::DataStorage::cManagerCMM_Profile;

TEST(ColorModel, ExactMaskEqualityOfTheColourChannels)
{
    struct Case {
        uint32_t channels;
        int model;
    } cases[] = {
        {0x2, 1},    {0x1C, 2},   {0x1E0, 3},  {0xE00, 4},  {0x1000, 5}, {0x201C, 2},
        {0x6002, 1}, {0x1E, 0},   {0x0C, 0},   {0x1FC, 0},  {0x2000, 0}, {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FF::colorModelOfChannels(c.channels), c.model) << std::hex << c.channels;
    EXPECT_EQ(FF::planeColorModel(Pelor::DataStorage::PixelPlane(0x201C, -1, Pelor::ISize(2, 2))), 2);
    EXPECT_EQ(FF::planeColorModel(Pelor::DataStorage::PixelPlane()), 0);
}

TEST(Progress, CancelledRecordsThrowCanceledByUserAndStepsCount)
{
    Pelor::DataStorage::ProgressData* none = nullptr;
    EXPECT_NO_THROW(FF::CheckCanceled(none));
    EXPECT_NO_THROW(FF::StepProgress(none));

    Pelor::DataStorage::ProgressData progress;
    progress.setTotal(4);
    Pelor::DataStorage::ProgressData* p = &progress;
    FF::StepProgress(p);
    FF::StepProgress(p);
    EXPECT_EQ(progress.done(), 2);
    progress.setCanceled(true);
    std::string message;
    try {
        FF::StepProgress(p);
    } catch (const FF::FileFormatError& e) {
        message = e.m_message.toStdString();
    }
    EXPECT_EQ(message, "Canceled by user");
    EXPECT_EQ(progress.done(), 2) << "a cancelled step is not counted";
}

TEST(CompactPlane, DetachesSharedChannelsAndKeepsEveryPixel)
{
    Pelor::DataStorage::PixelPlane none;
    FF::CompactPlane(none);
    EXPECT_EQ(none.presentChannels(Pelor::DataStorage::kPlaneChannels).bits(), 0u);

    // 70 x 3 spans two tiles across; one value everywhere but one pixel.
    Pelor::DataStorage::PixelPlane plane(0x2002, -1, Pelor::ISize(70, 3));
    const uint8_t grey = 90, opaque = 255;
    plane.channelForWrite(1)->fillRect(Pelor::IRect(0, 0, 70, 3), &grey);
    plane.channelForWrite(13)->fillRect(Pelor::IRect(0, 0, 70, 3), &opaque);
    const uint8_t dot = 7;
    plane.channelForWrite(1)->fillRect(Pelor::IRect(65, 1, 66, 2), &dot);
    Pelor::DataStorage::PixelPlane shared(plane);
    FF::CompactPlane(plane);
    EXPECT_NE(plane.channel(1), shared.channel(1)) << "the channel was taken for writing";
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 70; ++x) {
            uint8_t v = 0, a = 0;
            plane.channel(1)->isUniform(Pelor::IRect(x, y, x + 1, y + 1), &v);
            plane.channel(13)->isUniform(Pelor::IRect(x, y, x + 1, y + 1), &a);
            EXPECT_EQ(v, (x == 65 && y == 1) ? dot : grey) << x << "," << y;
            EXPECT_EQ(a, opaque);
        }
    EXPECT_TRUE(plane.channel(13)->isTileUniform(0));
    EXPECT_FALSE(plane.channel(1)->isTileUniform(1));
}

TEST(CompactPlane, DecidesTheUniformityOfEveryTile)
{
    // Tiles written with the quick end check over several tile rows, the last
    // column partly outside the plane (edge tiles are decided when written,
    // the others by the compaction): one value throughout; one
    // value but for a middle element (ends alike: undecided until a scan);
    // one value but for an element outside the plane (edge tiles); different
    // ends; never written.
    namespace DS = Pelor::DataStorage;
    using Tile = DS::DataChannel::Tile;
    enum Kind { OneValue, MiddleDiffers, EndsDiffer, Untouched, OutsideDiffers };
    const Pelor::ISize size(64 * 4 + 10, 64 * 3);
    DS::PixelPlane plane(0x2, -1, size);
    DS::DataChannel* gray = plane.channelForWrite(1);
    ASSERT_TRUE(gray);
    const int columns = gray->sizeInTiles().w;
    std::vector<Kind> kinds;
    for (int n = 0; n < gray->tileCount(); ++n) {
        const bool edge = n % columns == columns - 1;
        const Kind cycle[] = {OneValue, MiddleDiffers, EndsDiffer, Untouched};
        const Kind kind = edge && n % 2 == 0 ? OutsideDiffers : cycle[n % 4];
        kinds.push_back(kind);
        if (kind == Untouched)
            continue;
        DS::DataChannel::TileReadWrite w(gray, n, 0);
        auto* p = static_cast<uint8_t*>(w.data());
        std::memset(p, 40 + n, 4096);
        if (kind == MiddleDiffers)
            p[64 * 2 + 3] = 1;
        if (kind == OutsideDiffers)
            p[4095] = 1;
        if (kind == EndsDiffer)
            p[0] = 1;
    }
    FF::CompactPlane(plane);
    const DS::DataChannel* compacted = plane.channel(1);
    for (int n = 0; n < compacted->tileCount(); ++n) {
        SCOPED_TRACE("tile " + std::to_string(n));
        EXPECT_NE(compacted->tileAt(n)->state(), Tile::Unknown) << "decided by the compaction";
        const Kind kind = kinds[size_t(n)];
        const bool uniform = kind == OneValue || kind == Untouched || kind == OutsideDiffers;
        ASSERT_EQ(compacted->isTileUniform(n), uniform);
        if (uniform) {
            uint8_t v = 1;
            compacted->tileValue(n, &v);
            EXPECT_EQ(v, kind == Untouched ? 0 : 40 + n);
        }
    }
}

cProfile::ptr_t profileOf(uint32_t space, const char* description)
{
    cProfile::ptr_t p(new cProfile);
    p->colorSpace = space;
    if (description)
        p->SetText(Sig("desc"), QString::fromLatin1(description));
    return p;
}

TEST(ResolveVirtualProfile, MissingMismatchedAndVirtualProfilesBecomeBuiltIns)
{
    Pelor::Test::coreApplication();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const cProfile::ptr_t srgb = manager->GetProfile("*sRGB");
    ASSERT_TRUE(srgb);

    cProfile::ptr_t p;
    EXPECT_TRUE(FF::ResolveVirtualProfile(p, 2)) << "an empty profile was missing";
    EXPECT_EQ(p.get(), srgb.get());

    p = profileOf(Sig("CMYK"), "Some press");
    EXPECT_FALSE(FF::ResolveVirtualProfile(p, 2));
    EXPECT_EQ(p.get(), srgb.get()) << "a profile of another model is replaced";

    // A description beginning with sRGB replaces only a profile that holds
    // sRGB's colours: a copy of the built-in one does; a profile without
    // colorants and curves, or a linear one named "sRGB linear", is kept.
    cProfile::ptr_t camera(new cProfile(*srgb));
    camera->SetText(Sig("desc"), QStringLiteral("sRGB built by a camera"));
    p = camera;
    EXPECT_FALSE(FF::ResolveVirtualProfile(p, 2));
    EXPECT_EQ(p.get(), srgb.get());
    const cProfile::ptr_t bare = profileOf(Sig("RGB "), "sRGB built by a camera");
    p = bare;
    EXPECT_FALSE(FF::ResolveVirtualProfile(p, 2));
    EXPECT_EQ(p.get(), bare.get()) << "no colorants, no curves: not sRGB";
    cProfile::ptr_t linear(new cProfile(*srgb));
    linear->SetText(Sig("desc"), QStringLiteral("sRGB linear (gamma 1.0)"));
    Pelor::CMM::cToneCurve identity;
    for (const uint32_t curve : {Sig("rTRC"), Sig("gTRC"), Sig("bTRC")})
        linear->SetCurve(curve, identity);
    p = linear;
    EXPECT_FALSE(FF::ResolveVirtualProfile(p, 2));
    EXPECT_EQ(p.get(), linear.get()) << "linear curves are not sRGB's";

    const cProfile::ptr_t mine = profileOf(Sig("RGB "), "My sRGB");
    p = mine;
    EXPECT_FALSE(FF::ResolveVirtualProfile(p, 2));
    EXPECT_EQ(p.get(), mine.get()) << "only a description that begins with sRGB is virtual";

    const cProfile::ptr_t nodesc = profileOf(Sig("RGB "), nullptr);
    p = nodesc;
    EXPECT_FALSE(FF::ResolveVirtualProfile(p, 2));
    EXPECT_EQ(p.get(), nodesc.get());

    // Likewise the grey ones: a copy of the built-in "Gray Gamma 2.2" is
    // taken for it, a gamma 1.0 profile so described (made with Little CMS)
    // or one without a curve is kept.
    const auto grey = [](const cProfile::ptr_t& found) {
        cProfile::ptr_t resolved = found;
        EXPECT_FALSE(FF::ResolveVirtualProfile(resolved, 1)) << "found, not missing";
        return resolved;
    };
    const cProfile::ptr_t gamma22 = manager->GetProfile("*Gray_2.2");
    ASSERT_TRUE(gamma22);
    EXPECT_EQ(grey(cProfile::ptr_t(new cProfile(*gamma22))).get(), gamma22.get());
    const std::string lieBytes = Pelor::Test::readText(Pelor::Test::dataFile("colour/lie_graygamma22_is_linear_v2.icc"));
    const cProfile::ptr_t lie =
        Pelor::Test::profileOfBytes(QByteArray(lieBytes.data(), int(lieBytes.size())));
    ASSERT_TRUE(lie);
    ASSERT_EQ(*lie->Tag<QString>(Sig("desc")), "Gray Gamma 2.2");
    EXPECT_EQ(grey(lie).get(), lie.get()) << "a linear curve is not gamma 2.2";
    const cProfile::ptr_t curveless = profileOf(Sig("GRAY"), "Gray Gamma 1.8");
    EXPECT_EQ(grey(curveless).get(), curveless.get());
}

// A profile described as the built-in sRGB is taken for it exactly where
// Little CMS's conversion from the one into the other at the picture's
// depth moves no sample of a 17-point grid by more than an 8-bit picture's
// step, or a 16-bit or float picture's 8 16-bit steps (0.012 %: what two
// profiles of one content give, and no more): the built-in's bytes under
// another date, CMM, creator and profile identifier are it at every depth;
// Little CMS's and the colour packages' sRGB are it for 8-bit pictures
// only (they move 16-bit samples by up to some hundred steps, which a
// 16-bit picture taken as it is would lose); the same bytes with a
// colorant moved by 0.0005 to 0.002 (within the tolerance by which they
// were once taken for sRGB, their colours converted through the
// built-in's and their own bytes lost) or with Adobe RGB's red are not,
// and keep their own colours; colord's sRGB is judged by the same rule.
TEST(ResolveVirtualProfile, AProfileDescribedSRGBIsTheBuiltInOneOnlyWhereLittleCMSConvertsNothingAtItsDepth)
{
    Pelor::Test::coreApplication();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const cProfile::ptr_t srgb = manager->GetProfile("*sRGB");
    ASSERT_TRUE(srgb);
    const QByteArray builtIn = FF::SerializedProfile(srgb);
    ASSERT_GT(builtIn.size(), 132);
    const auto systemFile = [](const char* name) {
        QFile file(QStringLiteral("/usr/share/color/icc/") + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray adobe = systemFile("colord/AdobeRGB1998.icc");
    ASSERT_FALSE(adobe.isEmpty()) << "scripts/install-deps.sh installs the colour packages' profiles";
    // Another profile's colorant under the built-in's description: the
    // tag's data copied over the built-in's (of the same size).
    const auto tagOf = [](QByteArray bytes, const QByteArray& from, const char* tag) {
        const int at = Pelor::Test::iccTagOffset(bytes, tag), there = Pelor::Test::iccTagOffset(from, tag);
        bytes.replace(at, 20, from.mid(there, 20));
        return bytes;
    };
    const struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"the built-in's bytes", builtIn},
        {"under another date, CMM, creator and identifier", Pelor::Test::iccRedated(builtIn)},
        {"red's X moved by 0.0005", Pelor::Test::iccColorantMoved(builtIn, "rXYZ", 0, 33)},
        {"red's X moved by 0.0015", Pelor::Test::iccColorantMoved(builtIn, "rXYZ", 0, 98)},
        {"blue's Z moved by 0.0018, under another date",
         Pelor::Test::iccRedated(Pelor::Test::iccColorantMoved(builtIn, "bXYZ", 2, 120))},
        {"green's Y moved by 0.002", Pelor::Test::iccColorantMoved(builtIn, "gXYZ", 1, 131)},
        {"Adobe RGB's red colorant", tagOf(builtIn, adobe, "rXYZ")},
        {"colord's sRGB", systemFile("colord/sRGB.icc")},
        {"the colour packages' sRGB", systemFile("sRGB.icc")},
        {"Little CMS's sRGB", Pelor::Test::lcmsProfileBytes(cmsCreate_sRGBProfile())},
    };
    const struct Depth {
        int bits, elementType;
    } depths[] = {{8, Pelor::DataStorage::ElementType::UInt8},
                  {16, Pelor::DataStorage::ElementType::UInt16},
                  {32, Pelor::DataStorage::ElementType::Float}};
    int matchedAtEightBitsOnly = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty()) << "scripts/install-deps.sh installs the colour packages' profiles";
        bool eightBits = false;
        for (const Depth& d : depths) {
            const double moved = Pelor::Test::lcmsLargestMove(c.bytes, builtIn, d.bits);
            SCOPED_TRACE(testing::Message() << d.bits << " bits: Little CMS moves samples by " << moved);
            ASSERT_GE(moved, 0);
            const bool identity = moved <= Pelor::Test::lcmsMoveOfNone(d.bits);
            cProfile::ptr_t p = Pelor::Test::profileOfBytes(c.bytes);
            ASSERT_TRUE(p);
            p->SetText(Sig("desc"), QStringLiteral("sRGB IEC61966-2.1"));
            const cProfile::ptr_t read = p;
            EXPECT_FALSE(FF::ResolveVirtualProfile(p, 2, d.elementType));
            if (identity)
                EXPECT_EQ(p.get(), srgb.get()) << "Little CMS converts nothing, yet it is kept";
            else
                EXPECT_EQ(p.get(), read.get()) << "Little CMS converts it, yet it became the built-in";
            if (d.bits == 8)
                eightBits = identity;
            else if (eightBits && !identity)
                ++matchedAtEightBitsOnly;
        }
    }
    EXPECT_GT(matchedAtEightBitsOnly, 0) << "no row tells the depths apart";
}

// The first "Gray D50 virtual profile" read is registered; a later one is
// taken for it when it holds its colours, and kept when it does not.
TEST(ResolveVirtualProfile, TheFirstGrayD50VirtualProfileIsRegisteredAndSharedByThoseOfItsColours)
{
    Pelor::Test::coreApplication();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const auto d50Grey = [](float gamma) {
        cProfile::ptr_t p = profileOf(Sig("GRAY"), "Gray D50 virtual profile");
        p->deviceClass = Sig("mntr");
        p->SetXYZ(Sig("wtpt"), Pelor::CMM::D50XYZ);
        Pelor::CMM::cToneCurve curve;
        Pelor::CMM::BuildParametricCurve(curve, 256, 1, &gamma);
        p->SetCurve(Sig("kTRC"), curve);
        return p;
    };
    const cProfile::ptr_t first = d50Grey(2.2f);
    cProfile::ptr_t p = first;
    EXPECT_FALSE(FF::ResolveVirtualProfile(p, 1));
    EXPECT_EQ(p.get(), first.get());
    EXPECT_TRUE(manager->HasProfile("-Gray D50 virtual profile"));
    p = d50Grey(2.2f);
    FF::ResolveVirtualProfile(p, 1);
    EXPECT_EQ(p.get(), first.get()) << "the same colours: shared";
    const cProfile::ptr_t linear = d50Grey(1.0f);
    p = linear;
    FF::ResolveVirtualProfile(p, 1);
    EXPECT_EQ(p.get(), linear.get()) << "other colours under the same description: kept";
}

namespace {

// Little CMS's reading of two profiles of one colour space: the largest CIE76
// difference between their Lab D50 colours over a device grid (9 a side, 11
// steps of L for Lab), perceptual and relative colorimetric; -1 when Little
// CMS converts through neither or only one.
double lcmsLargestDifference(const QByteArray& a, const QByteArray& b, int model)
{
    cmsHPROFILE x = cmsOpenProfileFromMem(a.constData(), cmsUInt32Number(a.size()));
    cmsHPROFILE y = cmsOpenProfileFromMem(b.constData(), cmsUInt32Number(b.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    const int channels = model == 1 ? 1 : model == 3 ? 4 : 3;
    const cmsUInt32Number format = model == 1 ? TYPE_GRAY_16 : model == 2 ? TYPE_RGB_16 : model == 3 ? TYPE_CMYK_16
                                                                                              : TYPE_Lab_16;
    std::vector<uint16_t> grid;
    int count = 1;
    for (int c = 0; c < channels; ++c)
        count *= 9;
    for (int i = 0; i < count; ++i)
        for (int c = channels - 1, rest = i; c >= 0; --c, rest /= 9)
            grid.push_back(uint16_t(rest % 9 * 65535 / 8));
    double worst = -1;
    for (const int intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC}) {
        cmsHTRANSFORM tx = x ? cmsCreateTransform(x, format, lab, TYPE_Lab_DBL, cmsUInt32Number(intent), 0) : nullptr;
        cmsHTRANSFORM ty = y ? cmsCreateTransform(y, format, lab, TYPE_Lab_DBL, cmsUInt32Number(intent), 0) : nullptr;
        if (tx && ty) {
            std::vector<cmsCIELab> u(static_cast<size_t>(count)), v(static_cast<size_t>(count));
            cmsDoTransform(tx, grid.data(), u.data(), cmsUInt32Number(count));
            cmsDoTransform(ty, grid.data(), v.data(), cmsUInt32Number(count));
            for (int i = 0; i < count; ++i)
                worst = std::max(worst, cmsDeltaE(&u[size_t(i)], &v[size_t(i)]));
        }
        for (cmsHTRANSFORM t : {tx, ty})
            if (t)
                cmsDeleteTransform(t);
    }
    for (cmsHPROFILE h : {x, y, lab})
        if (h)
            cmsCloseProfile(h);
    return worst;
}

QByteArray bytesOf(const cProfile::ptr_t& p, const char* description = nullptr)
{
    if (!description)
        return FF::SerializedProfile(p);
    cProfile::ptr_t copy(new cProfile(*p));
    copy->SetText(Sig("desc"), QString::fromLatin1(description));
    return FF::SerializedProfile(copy);
}

QByteArray fileBytes(const char* path)
{
    const std::string text = Pelor::Test::readText(Pelor::Test::dataFile(path));
    return QByteArray(text.data(), int(text.size()));
}

QByteArray described(cmsHPROFILE profile, const char* description)
{
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return Pelor::Test::lcmsProfileBytes(profile);
}

} // namespace

// Every colour model: a profile whose description names a built-in profile
// is taken for it exactly where its content is the built-in's, as Little CMS
// reads the two (its colours over a grid within 0.1 CIE76 of the built-in's,
// or more than 2 off), whatever the description says (Little CMS's sRGB,
// 0.04 off, is judged with the sRGB table above). CMYK and Lab were judged by their
// descriptions (a naive CMYK table "CMYK virtual profile" became the
// built-in CMYK, a table taking L x 0.8 "Lab D50 identity" the identity),
// and "Lab D65 identity" asked for a profile the manager does not hold,
// which left no profile at all.
TEST(ResolveVirtualProfile, AProfileIsTakenForTheBuiltInItNamesOnlyWhereItsContentIsTheBuiltIns)
{
    Pelor::Test::coreApplication();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const struct {
        const char* name;
        int model;
        QByteArray bytes;
        const char* builtIn; // the manager's profile the description names
    } cases[] = {
        {"the built-in grey, written", 1, bytesOf(manager->GetProfile("*Gray_2.2")), "*Gray_2.2"},
        {"a linear grey described \"Gray Gamma 2.2\"", 1, fileBytes("colour/lie_graygamma22_is_linear_v2.icc"),
         "*Gray_2.2"},
        {"a linear RGB described \"sRGB linear\"", 2, fileBytes("colour/srgb_linear_v2.icc"), "*sRGB"},
        {"the built-in CMYK described \"CMYK virtual profile\"", 3,
         bytesOf(manager->GetProfile("*CMYK"), "CMYK virtual profile"), "*CMYK"},
        {"a naive CMYK table described \"CMYK virtual profile\"", 3,
         Pelor::Test::tiffEmbeddedProfile(fileBytes("colour/cmyk8-naive-described-CMYK-virtual-profile.tif")),
         "*CMYK"},
        {"the built-in Lab D50 identity, written", 4, bytesOf(manager->GetProfile("*Lab")), "*Lab"},
        {"the built-in Lab D65 identity described \"Lab D65 identity\"", 4,
         bytesOf(manager->GetProfile("*LabD65"), "Lab D65 identity"), "*LabD65"},
        {"Little CMS's Lab identity described \"Lab D50 identity\"", 4,
         described(cmsCreateLab2Profile(nullptr), "Lab D50 identity"), "*Lab"},
        {"a table taking L x 0.8 described \"Lab D50 identity\"", 4,
         Pelor::Test::tiffEmbeddedProfile(fileBytes("colour/lab8-L-times-0.8-described-Lab-D50-identity.tif")),
         "*Lab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cProfile::ptr_t builtIn = manager->GetProfile(c.builtIn);
        ASSERT_TRUE(builtIn);
        const cProfile::ptr_t read = Pelor::Test::profileOfBytes(c.bytes);
        ASSERT_TRUE(read);
        const double difference = lcmsLargestDifference(c.bytes, bytesOf(builtIn), c.model);
        ASSERT_GE(difference, 0) << "Little CMS converts through both";
        ASSERT_TRUE(difference < 0.1 || difference > 2) << "a clear case: " << difference;
        cProfile::ptr_t p = read;
        EXPECT_FALSE(FF::ResolveVirtualProfile(p, c.model));
        ASSERT_TRUE(p);
        if (difference < 0.1)
            EXPECT_EQ(p.get(), builtIn.get()) << "the built-in's colours (" << difference << ")";
        else
            EXPECT_EQ(p.get(), read.get()) << "colours of its own (" << difference << " off)";
    }
}

TEST(FileSaveOptions, LostFeaturesRecomputesThePairedBitsOnly)
{
    // A TIFF set (capabilities 0x1F) keeping only alpha: profile and EXIF
    // are lost, alpha is not, and a caller's LostColorModel stays.
    FF::FileSaveOptionsBase tiff(nullptr, 0x1F, 0x800 | 0x2, QString());
    tiff.SetUsedAlpha(true);
    EXPECT_EQ(tiff.LostFeatures(), 0x800u | 0x4u | 0x8u);
    EXPECT_EQ(tiff.m_lostFeatures, 0x800u | 0x4u | 0x8u);
    EXPECT_EQ(tiff.m_section, "FileOptions");

    // Every pair on its own: the format can keep it and the user does not.
    struct Pair {
        uint32_t feature, lost;
        void (FF::FileSaveOptionsBase::*set)(bool);
    } pairs[] = {
        {0x4, 0x2, &FF::FileSaveOptionsBase::SetUsedAlpha},
        {0x8, 0x4, &FF::FileSaveOptionsBase::SetUsedProfile},
        {0x10, 0x8, &FF::FileSaveOptionsBase::SetUsedExif},
        {0x40, 0x40, &FF::FileSaveOptionsBase::SetUsedLayers},
        {0x80, 0x80, nullptr},
        {0x100, 0x100, nullptr},
        {0x200, 0x200, &FF::FileSaveOptionsBase::SetUsedDocPaths},
        {0x400, 0x400, &FF::FileSaveOptionsBase::SetUsedAlphaChannels},
        {0x800, 0x10, &FF::FileSaveOptionsBase::SetUsedOtherMetadata},
    };
    for (const Pair& pair : pairs) {
        FF::FileSaveOptionsBase set(nullptr, pair.feature, 0x1 | 0x20 | 0x1000, "Mine");
        EXPECT_EQ(set.LostFeatures(), pair.lost | 0x1 | 0x20 | 0x1000) << std::hex << pair.feature;
        if (pair.set) {
            (set.*pair.set)(true);
            EXPECT_EQ(set.m_usedFeatures, pair.feature);
            EXPECT_EQ(set.LostFeatures(), 0x1u | 0x20u | 0x1000u) << std::hex << pair.feature;
            (set.*pair.set)(false);
            EXPECT_EQ(set.m_usedFeatures, 0u);
        }
        FF::FileSaveOptionsBase cannot(nullptr, 0, pair.lost, "Mine");
        EXPECT_EQ(cannot.LostFeatures(), 0u) << "a feature the format cannot keep is not reported";
    }
}

} // namespace
