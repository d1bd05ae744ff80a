// The save side of the format interface: compositing over white against the
// formula evaluated in double precision (every 8-bit pair, 16-bit and float
// samples, per-pixel and uniform alpha tiles), the alpha test, the plane
// loss analysis and the conversion steps that the lost word asks for, and
// the conversion of a picture whose profile the format cannot keep against
// Little CMS.

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptions.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "cmm/core/Signature.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"
#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/LcmsProfileBytes.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

namespace FF = Pelor::Document::FileFormat;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;

// Gray plus alpha, interleaved gray then alpha.
template <class T>
PixelPlane grayAlphaPlane(int w, int h, int type, const std::vector<T>& pixels)
{
    PixelPlane plane(0x2002, type, ISize(w, h));
    const int ids[] = {1, 13, -1};
    Pelor::DataStorage::setData(plane, IRect(0, 0, w, h), pixels.data(), unsigned(w * 2 * sizeof(T)),
                                PixelFormat(ids, type));
    return plane;
}

template <class T>
std::vector<T> grayOf(const PixelPlane& plane, int type)
{
    const ISize s = plane.size();
    std::vector<T> out(size_t(s.w) * size_t(s.h));
    const int ids[] = {1, -1};
    Pelor::DataStorage::getData(plane, IRect(0, 0, s.w, s.h), out.data(), unsigned(s.w * sizeof(T)),
                                PixelFormat(ids, type));
    return out;
}

TEST(FlattenAlpha, EveryEightBitPairMatchesTheFlooredFormula)
{
    std::vector<uint8_t> pixels;
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            pixels.push_back(uint8_t(v));
            pixels.push_back(uint8_t(a));
        }
    PixelPlane plane = grayAlphaPlane(256, 256, -1, pixels);
    FF::FlattenAlpha(plane);
    EXPECT_FALSE(plane.hasChannel(13));
    const auto gray = grayOf<uint8_t>(plane, -1);
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            const double expected = std::floor(double(v) * a / 255.0) + 255 - a;
            ASSERT_EQ(gray[size_t(a) * 256 + size_t(v)], uint8_t(expected)) << "v " << v << " a " << a;
        }
    EXPECT_EQ(gray[0], 255) << "value 0 with alpha 0 becomes white";
    EXPECT_EQ(gray[128 * 256 + 200], 227) << "200 with alpha 128";
}

TEST(FlattenAlpha, SixteenBitAndFloatSamples)
{
    const uint16_t values[] = {0, 1, 255, 32768, 65534, 65535};
    std::vector<uint16_t> pixels16;
    for (uint16_t a : values)
        for (uint16_t v : values) {
            pixels16.push_back(v);
            pixels16.push_back(a);
        }
    PixelPlane p16 = grayAlphaPlane(6, 6, -2, pixels16);
    FF::FlattenAlpha(p16);
    const auto g16 = grayOf<uint16_t>(p16, -2);
    for (size_t i = 0; i < g16.size(); ++i) {
        const double v = pixels16[2 * i], a = pixels16[2 * i + 1];
        EXPECT_EQ(g16[i], uint16_t(std::floor(v * a / 65535.0) + 65535 - a)) << v << " " << a;
    }

    const float fvalues[] = {0.f, 0.25f, 0.5f, 1.f, 1.5f, -0.5f};
    std::vector<float> pixelsF;
    for (float a : {0.f, 0.3f, 0.75f, 1.f})
        for (float v : fvalues) {
            pixelsF.push_back(v);
            pixelsF.push_back(a);
        }
    PixelPlane pf = grayAlphaPlane(6, 4, -3, pixelsF);
    FF::FlattenAlpha(pf);
    const auto gf = grayOf<float>(pf, -3);
    for (size_t i = 0; i < gf.size(); ++i) {
        const double v = pixelsF[2 * i], a = pixelsF[2 * i + 1];
        EXPECT_NEAR(gf[i], v * a + (1 - a), 1e-6) << v << " " << a;
    }
}

TEST(FlattenAlpha, UniformAlphaTilesAndEdgeSizes)
{
    for (ISize size : {ISize(1, 1), ISize(1, 70), ISize(70, 1), ISize(130, 65)}) {
        PixelPlane plane(0x201C, -1, size);
        const uint8_t colour = 200, half = 128;
        for (int id : {2, 3, 4})
            plane.channelForWrite(id)->fillRect(IRect(size), &colour);
        plane.channelForWrite(13)->fillRect(IRect(size), &half);
        FF::FlattenAlpha(plane);
        EXPECT_FALSE(plane.hasChannel(13));
        for (int id : {2, 3, 4}) {
            uint8_t value = 0;
            EXPECT_TRUE(plane.channel(id)->isUniform(&value)) << size.w << "x" << size.h;
            EXPECT_EQ(value, 227);
        }
    }
}

// White paper is no ink: CMYK goes to 0 where it is transparent (it went
// to full ink, black), Lab's a and b to their neutral middle, L to white;
// at every depth, the 8 and 16-bit sums floored as for grey.
TEST(FlattenAlpha, CmykAndLabGoOverPaperWhite)
{
    struct Case {
        uint32_t channels;
        int type;
        std::vector<double> white; // per colour channel, in id order
    };
    const Case cases[] = {
        {0x21E0, -1, {0, 0, 0, 0}},       {0x21E0, -2, {0, 0, 0, 0}},       {0x21E0, -3, {0, 0, 0, 0}},
        {0x2E00, -1, {255, 128, 128}},    {0x2E00, -2, {65535, 32896, 32896}}, {0x2E00, -3, {1, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " " + std::to_string(c.type));
        const double top = c.type == -1 ? 255 : c.type == -2 ? 65535 : 1;
        const int n = int(c.white.size());
        // Alpha 0, a third, two thirds and full, under samples of 0.2, 0.7 and 1 of the range.
        const double alphas[] = {0, top / 3, 2 * top / 3, top};
        std::vector<double> values;
        for (double a : alphas)
            for (double v : {0.2, 0.7, 1.0})
                for (int k = 0; k <= n; ++k)
                    values.push_back(k == n ? (c.type == -3 ? a : std::floor(a)) : (c.type == -3 ? v : std::floor(v * top)));
        const int w = int(values.size()) / (n + 1);
        PixelPlane plane(Pelor::DataStorage::ChannelSet(c.channels), c.type, ISize(w, 1));
        const PixelFormat format = plane.pixelFormat(c.channels);
        std::vector<uint8_t> bytes(values.size() * size_t(format.pixelSize() / (n + 1)));
        for (size_t i = 0; i < values.size(); ++i) {
            if (c.type == -1)
                bytes[i] = uint8_t(values[i]);
            else if (c.type == -2)
                reinterpret_cast<uint16_t*>(bytes.data())[i] = uint16_t(values[i]);
            else
                reinterpret_cast<float*>(bytes.data())[i] = float(values[i]);
        }
        Pelor::DataStorage::setData(plane, plane.rect(), bytes.data(), unsigned(bytes.size()), format);
        FF::FlattenAlpha(plane);
        ASSERT_FALSE(plane.hasChannel(13));
        const PixelFormat colours = plane.pixelFormat(c.channels & 0x1FFE);
        std::vector<uint8_t> out(size_t(w) * size_t(colours.pixelSize()));
        Pelor::DataStorage::getData(plane, plane.rect(), out.data(), unsigned(out.size()), colours);
        for (int x = 0; x < w; ++x) {
            const double a = values[size_t(x) * (n + 1) + size_t(n)];
            for (int k = 0; k < n; ++k) {
                const double v = values[size_t(x) * (n + 1) + size_t(k)];
                const size_t i = size_t(x) * size_t(n) + size_t(k);
                if (c.type == -3) {
                    EXPECT_NEAR(reinterpret_cast<const float*>(out.data())[i], v * a + c.white[size_t(k)] * (1 - a), 1e-6);
                } else {
                    const double want = std::floor(v * a / top) + std::floor(c.white[size_t(k)] * (top - a) / top);
                    const double got = c.type == -1 ? out[i] : reinterpret_cast<const uint16_t*>(out.data())[i];
                    EXPECT_EQ(got, want) << "v " << v << " a " << a;
                }
            }
        }
    }
}

TEST(FlattenAlpha, MixedElementTypesKeepTheirColoursButLoseAlpha)
{
    PixelPlane plane(0x2, -1, ISize(3, 3));
    const uint8_t g = 10;
    plane.channelForWrite(1)->fillRect(IRect(0, 0, 3, 3), &g);
    PixelPlane alpha(0x2000, -2, ISize(3, 3));
    const uint16_t a = 0;
    alpha.channelForWrite(13)->fillRect(IRect(0, 0, 3, 3), &a);
    plane.swapChannel(13, alpha, 13);
    ASSERT_TRUE(plane.hasChannel(13));
    FF::FlattenAlpha(plane);
    EXPECT_FALSE(plane.hasChannel(13));
    uint8_t value = 0;
    EXPECT_TRUE(plane.channel(1)->isUniform(&value));
    EXPECT_EQ(value, 10);
}

TEST(AlphaTest, OnlyAUniformOpaqueAlphaIsOpaque)
{
    struct Case {
        int type;
        double value;
        bool transparent;
    } cases[] = {
        {-1, 255, false}, {-1, 254, true},   {-2, 65535, false}, {-2, 255, true},
        {-3, 1.0, false}, {-3, 0.999, true}, {-4, 1.0, false},   {-3, std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (const Case& c : cases) {
        PixelPlane plane(0x2002, c.type, ISize(2, 2));
        unsigned char bytes[8] = {};
        if (c.type == -1)
            bytes[0] = uint8_t(c.value);
        else if (c.type == -2) {
            const uint16_t v = uint16_t(c.value);
            std::memcpy(bytes, &v, 2);
        } else if (c.type == -3) {
            const float v = float(c.value);
            std::memcpy(bytes, &v, 4);
        } else
            std::memcpy(bytes, &c.value, 8);
        plane.channelForWrite(13)->fillRect(IRect(0, 0, 2, 2), bytes);
        EXPECT_EQ(FF::HasTransparentAlpha(plane), c.transparent) << c.type << " " << c.value;
    }
    EXPECT_FALSE(FF::HasTransparentAlpha(PixelPlane(0x1C, -1, ISize(2, 2))));
    // One pixel below opaque makes a varying channel.
    PixelPlane plane(0x2002, -1, ISize(2, 2));
    const uint8_t opaque = 255, almost = 254;
    plane.channelForWrite(13)->fillRect(IRect(0, 0, 2, 2), &opaque);
    plane.channelForWrite(13)->fillRect(IRect(1, 1, 2, 2), &almost);
    EXPECT_TRUE(FF::HasTransparentAlpha(plane));
}

// A format that stores gray 8-bit only, with the given capabilities.
struct GrayFormat : FF::FileFormatBase {
    explicit GrayFormat(int caps) : caps(caps) {}
    int ReservedA() override { return 0; }
    const char* Extension() override { return "gry"; }
    const char* FilterText() override { return "Gray (*.gry)"; }
    bool Probe(QIODevice*) override { return false; }
    int Capabilities() override { return caps; }
    int FormatId() override { return 98; }
    int ChooseColorModel(int) override { return 1; }
    int ChooseDepth(int) override { return -1; }
    bool LoadMetaInfo(QIODevice*, const Pelor::Document::MetaData::ptr&) override { return false; }
    bool LoadPlane(QIODevice*, PixelPlane&, Pelor::CMM::cProfile::ptr_t&,
                   Pelor::Document::MetaData::ptr&, QImage*, Pelor::DataStorage::ProgressData*) override
    {
        return false;
    }
    FF::FileSaveOptionsPtr CreateSaveOptions(int, int, const ISize&, unsigned, unsigned, const QString&) override
    {
        return {};
    }
    FF::FileSaveOptionsPtr CreateSaveOptionsWithPanel(int, int, const ISize&, unsigned, unsigned,
                                                      const QString&) override
    {
        return {};
    }
    bool Save(const FF::FileSaveOptionsPtr&, Pelor::DataStorage::ProgressData*) override { return false; }
    int caps;
};

TEST(LostPlaneFeatures, ModelDepthProfileAndAlpha)
{
    Pelor::CMM::cProfile::ptr_t profile(new Pelor::CMM::cProfile);
    uint32_t used = 0xFFFF, lost = 0xFFFF;

    GrayFormat gray(0x7);
    gray.LostPlaneFeatures(PixelPlane(0x1C, -2, ISize(2, 2)), profile, {}, used, lost);
    EXPECT_EQ(lost, uint32_t(FF::LostColorModel | FF::LostDepth));
    EXPECT_EQ(used, 0u) << "a changed model uses no profile";

    PixelPlane grayAlpha(0x2002, -1, ISize(2, 2));
    const uint8_t clear = 0;
    grayAlpha.channelForWrite(13)->fillRect(IRect(0, 0, 2, 2), &clear);
    gray.LostPlaneFeatures(grayAlpha, profile, {}, used, lost);
    EXPECT_EQ(used, uint32_t(FF::Profile | FF::Alpha));
    EXPECT_EQ(lost, uint32_t(FF::LostProfile));

    GrayFormat noAlpha(0x3);
    noAlpha.LostPlaneFeatures(grayAlpha, {}, {}, used, lost);
    EXPECT_EQ(used, uint32_t(FF::Alpha));
    EXPECT_EQ(lost, uint32_t(FF::LostAlpha));
}

TEST(ConvertForSave, OnlyLostAlphaKeepsColoursAndProfileAndCompositesOverWhite)
{
    Pelor::Test::coreApplication();
    GrayFormat format(0xF);
    PixelPlane plane = grayAlphaPlane<uint8_t>(2, 1, -1, {0, 0, 200, 128});
    Pelor::CMM::cProfile::ptr_t profile(new Pelor::CMM::cProfile);
    profile->colorSpace = Pelor::CMM::Sig("GRAY");
    plane.setProfile(profile);
    for (uint32_t used : {0u, uint32_t(FF::Profile)}) {
        const uint32_t caps = used; // Profile in both words or in neither
        FF::FileSaveOptionsPtr options(new FF::FileSaveOptionsBase(&format, caps, FF::LostAlpha, QString()));
        options->m_usedFeatures = used;
        format.SetPlaneForSave(options, plane, profile, {});
        format.ConvertForSave(options);
        EXPECT_FALSE(options->m_plane.hasChannel(13));
        EXPECT_EQ(options->m_plane.profile().get(), profile.get());
        EXPECT_EQ(grayOf<uint8_t>(options->m_plane, -1), (std::vector<uint8_t>{255, 227}));
        EXPECT_TRUE(plane.hasChannel(13)) << "the caller's plane keeps its alpha";
        EXPECT_TRUE(format.m_warnings.isEmpty()) << "the user's own choice is not told back";
    }
}

// A format without alpha (JPEG, Radiance) composites a transparent
// picture over white too, though LostFeatures clears the lost alpha bit of
// what the format cannot keep, and says so among the save's notes; a
// wholly opaque alpha is left as it is, and nothing is told.
TEST(ConvertForSave, AFormatWithoutAlphaGetsThePictureOverWhite)
{
    Pelor::Test::coreApplication();
    GrayFormat format(0x3);
    uint32_t used = 0, lost = 0;
    const PixelPlane transparent = grayAlphaPlane<uint8_t>(2, 1, -1, {0, 0, 200, 128});
    format.LostPlaneFeatures(transparent, {}, {}, used, lost);
    FF::FileSaveOptionsPtr options(new FF::FileSaveOptionsBase(&format, 0x3, lost, QString()));
    options->m_usedFeatures = used;
    EXPECT_EQ(options->LostFeatures() & FF::LostAlpha, 0u);
    format.SetPlaneForSave(options, transparent, {}, {});
    format.ConvertForSave(options);
    EXPECT_FALSE(options->m_plane.hasChannel(13));
    EXPECT_EQ(grayOf<uint8_t>(options->m_plane, -1), (std::vector<uint8_t>{255, 227}));
    EXPECT_EQ(format.m_warnings, QStringList{QStringLiteral("the transparency is not kept (the GRY writer writes no "
                                                            "alpha): the picture is saved over white")});

    format.m_warnings.clear();
    const PixelPlane opaque = grayAlphaPlane<uint8_t>(2, 1, -1, {10, 255, 20, 255});
    format.SetPlaneForSave(options, opaque, {}, {});
    format.ConvertForSave(options);
    EXPECT_EQ(grayOf<uint8_t>(options->m_plane, -1), (std::vector<uint8_t>{10, 20}));
    EXPECT_TRUE(format.m_warnings.isEmpty());
}

TEST(ConvertForSave, ADroppedProfileKeepsPixelsWithoutATransformAndEmptyPlanesPass)
{
    Pelor::Test::coreApplication();
    GrayFormat format(0xF);
    // Nothing due: the plane stays as it is.
    FF::FileSaveOptionsPtr none(new FF::FileSaveOptionsBase(&format, 0x7, 0, QString()));
    PixelPlane plane = grayAlphaPlane<uint8_t>(2, 1, -1, {10, 255, 20, 255});
    format.SetPlaneForSave(none, plane, {}, {});
    format.ConvertForSave(none);
    EXPECT_TRUE(none->m_plane.hasChannel(13));
    EXPECT_EQ(grayOf<uint8_t>(none->m_plane, -1), (std::vector<uint8_t>{10, 20}));

    FF::FileSaveOptionsPtr empty(new FF::FileSaveOptionsBase(&format, 0xF, FF::LostDepth | FF::LostAlpha, QString()));
    format.ConvertForSave(empty);
    EXPECT_EQ(empty->m_plane.size(), ISize(0, 0));
    format.ConvertForSave(FF::FileSaveOptionsPtr());
}

} // namespace

namespace {

TEST(ConvertForSave, ALostDepthGivesThePlaneTheFormatsDepth)
{
    Pelor::Test::coreApplication();
    GrayFormat format(0x7);
    PixelPlane plane = grayAlphaPlane<uint16_t>(3, 1, -2, {0, 65535, 65535, 65535, 32896, 65535});
    FF::FileSaveOptionsPtr options(new FF::FileSaveOptionsBase(&format, 0x7, FF::LostDepth, QString()));
    format.SetPlaneForSave(options, plane, {}, {});
    format.ConvertForSave(options);
    EXPECT_EQ(options->m_plane.channelType(1), -1);
    EXPECT_EQ(options->m_plane.channelType(13), -1) << "alpha follows the chosen depth";
    EXPECT_EQ(grayOf<uint8_t>(options->m_plane, -1), (std::vector<uint8_t>{0, 255, 128}));
}

} // namespace

namespace {

// The gray format that also names gray as the channels it keeps.
struct GrayChannelsFormat : GrayFormat {
    GrayChannelsFormat() : GrayFormat(0xF) {}
    Pelor::DataStorage::ChannelSet ChooseChannels(Pelor::DataStorage::ChannelSet channels) override
    {
        return Pelor::DataStorage::ChannelSet(0x2 | (channels.bits() & 0x2000));
    }
};

TEST(ConvertForSave, AChangedModelIsTransformedAlsoWhenTheProfileIsKept)
{
    Pelor::Test::coreApplication();
    GrayChannelsFormat format;
    // White and black RGB pixels with an sRGB profile; the user keeps the
    // profile, but the format keeps gray only: copying the red, green and
    // blue channels would leave the gray channel blank.
    PixelPlane plane(0x1C, -1, ISize(2, 1));
    const uint8_t rgb[6] = {255, 255, 255, 0, 0, 0};
    Pelor::DataStorage::setData(plane, plane.rect(), rgb, 0, Pelor::DataStorage::PixelFormat(0x1C, -1));
    plane.setProfile(Pelor::CMM::CreateSRGBProfile());
    FF::FileSaveOptionsPtr options(new FF::FileSaveOptionsBase(&format, 0xF, FF::LostColorModel, QString()));
    options->m_usedFeatures = FF::Profile;
    format.SetPlaneForSave(options, plane, {}, {});
    format.ConvertForSave(options);
    ASSERT_TRUE(options->m_plane.hasChannel(1));
    EXPECT_FALSE(options->m_plane.hasChannel(2));
    uint8_t gray[2] = {};
    Pelor::DataStorage::getData(options->m_plane, options->m_plane.rect(), gray, 0,
                                Pelor::DataStorage::PixelFormat(0x2, -1));
    EXPECT_GE(gray[0], 250);
    EXPECT_LE(gray[1], 5);
}

} // namespace

// A format that keeps every colour model and depth, with or without the
// profile capability; without it, what saving does to a profile it cannot
// keep shows alone. Little CMS converts the same samples through the same
// ICC files to its sRGB (perceptual, black-point compensation: the
// program's defaults), unoptimised: its optimised 8-bit path samples a
// linear grey too coarsely in the shadows (12 for 2/255, where the curves
// give 22).
namespace SaveConversionProfileTest {

using Pelor::CMM::cProfile;
using Pelor::DataStorage::cManagerCMM_Profile;

struct AnyModelFormat : GrayFormat {
    explicit AnyModelFormat(int caps) : GrayFormat(caps) {}
    int ChooseColorModel(int model) override { return model; }
    int ChooseDepth(int depth) override { return depth; }
};

QByteArray colourFile(const char* name)
{
    QFile file(QString::fromStdString(Pelor::Test::dataFile(std::string("colour/") + name).string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<uint8_t> lcmsToSRGB8(const QByteArray& icc, bool gray, const std::vector<uint8_t>& samples)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, gray ? TYPE_GRAY_8 : TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
    const size_t pixels = samples.size() / (gray ? 1 : 3);
    std::vector<uint8_t> result(pixels * 3);
    if (t)
        cmsDoTransform(t, samples.data(), result.data(), cmsUInt32Number(pixels));
    else
        result.clear();
    if (t)
        cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

std::vector<uint8_t> samplesOf(const PixelPlane& plane, uint32_t channels)
{
    const PixelFormat format(Pelor::DataStorage::ChannelSet(channels), -1);
    std::vector<uint8_t> out(size_t(plane.width()) * size_t(plane.height()) * size_t(format.count()));
    Pelor::DataStorage::getData(plane, plane.rect(), out.data(), 0, format);
    return out;
}

PixelPlane planeOf(uint32_t channels, const std::vector<uint8_t>& samples, const cProfile::ptr_t& profile)
{
    const PixelFormat format(Pelor::DataStorage::ChannelSet(channels), -1);
    PixelPlane plane(channels, -1, ISize(int(samples.size()) / format.count(), 1));
    Pelor::DataStorage::setData(plane, plane.rect(), samples.data(), 0, format);
    plane.setProfile(profile);
    return plane;
}

FF::FileSaveOptionsPtr convertWithDefaults(FF::FileFormatBase& format, const PixelPlane& plane,
                                           const Pelor::Document::MetaData::ptr& metadata = {})
{
    // What the converter's defaults give: the lost word of the analysis,
    // the used word limited to the capabilities, LostFeatures.
    uint32_t used = 0, lost = 0;
    format.LostPlaneFeatures(plane, Pelor::CMM::profileOf(plane.profile()), {}, used, lost);
    const uint32_t caps = uint32_t(format.Capabilities());
    FF::FileSaveOptionsPtr options(new FF::FileSaveOptionsBase(&format, caps, lost, QString()));
    options->m_usedFeatures = used & caps;
    options->LostFeatures();
    format.SetPlaneForSave(options, plane, {}, metadata);
    format.ConvertForSave(options);
    return options;
}

// The picture of the committed colour files: primaries, mid green, grey,
// three colours, white and black.
const std::vector<uint8_t> kPicture = {0,   255, 0,   255, 0,   0,  0,   0,   255, 0,   128, 0,   128, 128,
                                       128, 200, 60,  30,  30,  200, 160, 255, 255, 255, 0,   0,   0};

TEST(ConvertForSave, APictureWhoseProfileTheFormatCannotKeepGoesToTheWorkingSRGB)
{
    Pelor::Test::coreApplication();
    const struct Case {
        const char* icc;
        bool gray;
        std::vector<uint8_t> samples;
    } cases[] = {
        {"compatibleWithAdobeRGB1998.icc", false, kPicture},
        {"ProPhotoRGB.icc", false, kPicture},
        {"srgb_linear_v2.icc", false, kPicture},
        // Grey in a profile of its own goes to RGB, which a reader of a file
        // without profile takes for sRGB; so does grey in the built-in
        // "Gray Gamma 2.2", whose greys are not sRGB's (20 gives 12; it went
        // out unconverted).
        {"Gray.icc", true, {0, 2, 5, 13, 20, 26, 64, 128, 200, 255}},
        {"*Gray_2.2", true, {0, 2, 5, 13, 20, 26, 64, 128, 200, 255}},
    };
    AnyModelFormat format(0x7);
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icc);
        const QByteArray icc =
            c.icc[0] == '*' ? FF::SerializedProfile(manager->GetProfile(QLatin1String(c.icc))) : colourFile(c.icc);
        const cProfile::ptr_t profile = Pelor::Test::profileOfBytes(icc);
        ASSERT_TRUE(profile);
        const std::vector<uint8_t> want = lcmsToSRGB8(icc, c.gray, c.samples);
        ASSERT_FALSE(want.empty());
        const FF::FileSaveOptionsPtr options =
            convertWithDefaults(format, planeOf(c.gray ? 0x2 : 0x1C, c.samples, profile));
        const PixelPlane& saved = options->m_plane;
        EXPECT_EQ(saved.presentChannels(0x3FFFE).bits(), 0x1Cu);
        EXPECT_FALSE(saved.profile()) << "the colours are in the working profile";
        const std::vector<uint8_t> got = samplesOf(saved, 0x1C);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1) << "sample " << i;
    }
}

TEST(ConvertForSave, APictureInTheWorkingProfileOrKeptWithItsProfileIsNotConverted)
{
    Pelor::Test::coreApplication();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const cProfile::ptr_t working = manager->GetProfile(manager->WorkingProfileName(2));
    const cProfile::ptr_t workingGray = manager->GetProfile(manager->WorkingProfileName(1));
    ASSERT_TRUE(working && workingGray);
    // The same colours in another object (a PNG's sRGB chunk gives a copy
    // with its own rendering intent).
    const cProfile::ptr_t copy(new cProfile(*working));
    copy->SetIntent(1);
    const cProfile::ptr_t adobe = Pelor::Test::profileOfBytes(colourFile("compatibleWithAdobeRGB1998.icc"));
    ASSERT_TRUE(adobe);
    const std::vector<uint8_t> gray = {0, 2, 5, 13, 26, 64, 128, 200, 255};
    // A grey profile under sRGB's curve and white (made with Little CMS): its
    // greys are those of the working sRGB.
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, std::array<double, 5>{2.4, 1 / 1.055, 0.055 / 1.055,
                                                                                       1 / 12.92, 0.04045}.data());
    cmsHPROFILE sGray = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    const cProfile::ptr_t srgbGreys = Pelor::Test::profileOfBytes(Pelor::Test::lcmsProfileBytes(sGray));
    ASSERT_TRUE(srgbGreys);
    const struct Case {
        const char* name;
        int caps;
        uint32_t channels;
        cProfile::ptr_t profile;
    } cases[] = {
        {"working sRGB", 0x7, 0x1C, working},
        {"a copy of the working sRGB", 0x7, 0x1C, copy},
        {"grey with sRGB's greys", 0x7, 0x2, srgbGreys},
        {"the working grey to a format that keeps it", 0xF, 0x2, workingGray},
        {"Adobe RGB to a format that keeps it", 0xF, 0x1C, adobe},
    };
    // A grey picture read from a file without profile holds the built-in
    // grey by assumption only: it goes out as it came (the read tells so in
    // its hints).
    Pelor::Document::MetaData::ptr untagged(new Pelor::Document::MetaData());
    untagged->GetSectionRW("/TMP/FileHints")->SetValue("MissingProfile", true);
    const cProfile::ptr_t builtInGray = manager->GetProfile(cManagerCMM_Profile::DefaultProfileName(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnyModelFormat format(c.caps);
        const std::vector<uint8_t>& samples = c.channels == 0x2 ? gray : kPicture;
        const FF::FileSaveOptionsPtr options = convertWithDefaults(format, planeOf(c.channels, samples, c.profile));
        EXPECT_EQ(options->m_plane.presentChannels(0x3FFFE).bits(), c.channels);
        EXPECT_EQ(samplesOf(options->m_plane, c.channels), samples);
        EXPECT_EQ(options->m_plane.profile().get(), c.profile.get());
    }
    AnyModelFormat noProfile(0x7);
    const FF::FileSaveOptionsPtr options = convertWithDefaults(noProfile, planeOf(0x2, gray, builtInGray), untagged);
    EXPECT_EQ(options->m_plane.presentChannels(0x3FFFE).bits(), 0x2u);
    EXPECT_EQ(samplesOf(options->m_plane, 0x2), gray) << "a grey read without profile";
}

// The working profiles as the settings read them from files of their own,
// and a picture in another object of the same profile (read from the
// picture's file) saved to a format that keeps no profile: its samples are
// already those of the working profile, and go out byte for byte, over
// matrix RGB of versions 2 and 4, RGB tables and CMYK tables, and the
// working profile's bytes under another date, profile identifier, CMM and
// creator. A profile of the working one's description that differs from
// it by a colorant (moved 0.01, or by as little as 0.0015, within the
// tolerance that once took it for the working one and saved its picture
// unconverted) is another, and its picture is converted as Little CMS
// converts it.
TEST(ConvertForSave, APictureInAnotherObjectOfTheWorkingProfileReadFromAFileIsNotConverted)
{
    Pelor::Test::coreApplication();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const QString rgbBefore = manager->WorkingProfileName(2), cmykBefore = manager->WorkingProfileName(3);
    const auto setWorking = [&](const char* kind, const QString& name) {
        Pelor::SettingsMap store;
        Pelor::SettingsGroupRW root(&store, QStringLiteral("Profiles"));
        root.setValue(QStringLiteral("Working/%1/Key").arg(QLatin1String(kind)), name);
        manager->LoadSettings(root);
    };
    const auto systemFile = [](const char* name) {
        QFile file(QStringLiteral("/usr/share/color/icc/") + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray adobe = systemFile("colord/AdobeRGB1998.icc");
    // kPicture and colours whose samples a red colorant 0.0015 off moves
    // most (Little CMS: green 24 goes to 21), kept off black, near which
    // the engine's curves and Little CMS's part by a few steps in any
    // conversion.
    std::vector<uint8_t> picture = kPicture;
    picture.insert(picture.end(), {255, 15, 255, 255, 15, 191, 255, 0, 255, 239, 0, 255});
    const std::vector<uint8_t> offBlack = {248, 24, 248, 248, 24, 216, 255, 40, 255, 128, 128, 128, 200, 60, 30};
    const std::vector<uint8_t> cmykPicture = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0,
                                              0, 0, 0, 255, 40, 90, 160, 20, 255, 255, 255, 255};
    const struct Case {
        const char* what;
        const char* kind;
        uint32_t channels;
        QByteArray working, picture;
        const std::vector<uint8_t>& samples;
    } cases[] = {
        {"matrix RGB, version 2 (Adobe RGB of colord)", "ColorSpace_RGB", 0x1C, adobe, adobe, picture},
        {"matrix RGB, version 4 (Ghostscript's ps_rgb)", "ColorSpace_RGB", 0x1C, systemFile("ghostscript/ps_rgb.icc"),
         systemFile("ghostscript/ps_rgb.icc"), picture},
        {"RGB tables", "ColorSpace_RGB", 0x1C, Pelor::CMM::Test::makeRgbTableProfile(4.3),
         Pelor::CMM::Test::makeRgbTableProfile(4.3), picture},
        {"CMYK tables (Ghostscript's ps_cmyk)", "ColorSpace_CMYK", 0x1E0, systemFile("ghostscript/ps_cmyk.icc"),
         systemFile("ghostscript/ps_cmyk.icc"), cmykPicture},
        {"Adobe RGB under another date, identifier, CMM and creator", "ColorSpace_RGB", 0x1C, adobe,
         Pelor::Test::iccRedated(adobe), picture},
        {"CMYK tables under another date, identifier, CMM and creator", "ColorSpace_CMYK", 0x1E0,
         systemFile("ghostscript/ps_cmyk.icc"), Pelor::Test::iccRedated(systemFile("ghostscript/ps_cmyk.icc")),
         cmykPicture},
        {"Adobe RGB and a colorant moved by 0.01", "ColorSpace_RGB", 0x1C, adobe,
         Pelor::Test::iccColorantMoved(adobe, "rXYZ", 0, 655), picture},
        {"Adobe RGB and its red's X moved by 0.0015", "ColorSpace_RGB", 0x1C, adobe,
         Pelor::Test::iccColorantMoved(adobe, "rXYZ", 0, 98), offBlack},
    };
    AnyModelFormat format(0x7);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.working.isEmpty() || c.picture.isEmpty())
            << "scripts/install-deps.sh installs the colour packages' profiles";
        const cProfile::ptr_t fromSettings = Pelor::Test::profileOfBytes(c.working);
        const cProfile::ptr_t embedded = Pelor::Test::profileOfBytes(c.picture);
        ASSERT_TRUE(fromSettings && embedded);
        const QString name = QStringLiteral("+SaveConversionTest working %1").arg(index++);
        manager->AddProfile(name, fromSettings);
        setWorking(c.kind, name);
        // One profile where only the header's date, identifier, CMM and
        // creator differ: Little CMS's conversion between them changes no
        // sample (below, where they differ in a tag).
        const bool one = c.working.mid(128) == c.picture.mid(128);
        const FF::FileSaveOptionsPtr options = convertWithDefaults(format, planeOf(c.channels, c.samples, embedded));
        const PixelPlane& saved = options->m_plane;
        EXPECT_EQ(saved.presentChannels(0x3FFFE).bits(), c.channels);
        if (one) {
            EXPECT_EQ(samplesOf(saved, c.channels), c.samples) << "the samples of the working profile changed";
            continue;
        }
        // Little CMS's conversion from the one into the other (perceptual,
        // black-point compensation), as other programs make it.
        Pelor::CMM::Test::LcmsProfile from(cmsOpenProfileFromMem(c.picture.constData(), cmsUInt32Number(c.picture.size())));
        Pelor::CMM::Test::LcmsProfile to(cmsOpenProfileFromMem(c.working.constData(), cmsUInt32Number(c.working.size())));
        cmsHTRANSFORM t = cmsCreateTransform(from.get(), TYPE_RGB_8, to.get(), TYPE_RGB_8, INTENT_PERCEPTUAL,
                                             cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
        ASSERT_TRUE(t);
        std::vector<uint8_t> want(c.samples.size());
        cmsDoTransform(t, c.samples.data(), want.data(), cmsUInt32Number(c.samples.size() / 3));
        cmsDeleteTransform(t);
        const std::vector<uint8_t> got = samplesOf(saved, c.channels);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_NE(want, c.samples) << "Little CMS sees other colours";
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1) << "sample " << i;
    }
    setWorking("ColorSpace_RGB", rgbBefore);
    setWorking("ColorSpace_CMYK", cmykBefore);
}

namespace {

// A 17-point grid of RGB samples of the type (8-bit, 16-bit or float), as
// the bytes of a plane's rows.
template <class T>
std::vector<uint8_t> gridBytes()
{
    std::vector<T> grid;
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                for (const int v : {r, g, b}) {
                    const double x = std::min(1.0, v / 16.0 * 256.0 / 255.0);
                    if constexpr (std::is_floating_point_v<T>)
                        grid.push_back(T(x));
                    else
                        grid.push_back(T(std::lround(x * std::numeric_limits<T>::max())));
                }
    std::vector<uint8_t> bytes(grid.size() * sizeof(T));
    std::memcpy(bytes.data(), grid.data(), bytes.size());
    return bytes;
}

} // namespace

// A save into a format without a profile takes a picture's colours for the
// working sRGB's, its samples unconverted, exactly where Little CMS's
// conversion from the picture's profile into the working one moves no
// sample of the picture's depth by more than a step of the picture
// (8-bit), or 8 16-bit steps (16-bit and float: what two profiles of one
// content give): other makers' sRGB profiles, within an 8-bit step of the
// built-in's, move 16-bit samples by some hundred steps, which went out
// unconverted.
TEST(ConvertForSave, APictureGoesOutUnconvertedOnlyWhereLittleCMSMovesNoSampleAtItsDepth)
{
    Pelor::Test::coreApplication();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    const cProfile::ptr_t working = manager->GetProfile(manager->WorkingProfileName(2));
    ASSERT_TRUE(working);
    const QByteArray workingBytes = working->Serialized();
    const auto systemFile = [](const char* name) {
        QFile file(QStringLiteral("/usr/share/color/icc/") + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } pairs[] = {
        {"the working profile under another date and identifier", Pelor::Test::iccRedated(workingBytes)},
        {"a colorant 0.0005 off", Pelor::Test::iccColorantMoved(workingBytes, "rXYZ", 0, 33)},
        {"a colorant 0.002 off", Pelor::Test::iccColorantMoved(workingBytes, "gXYZ", 1, 131)},
        {"colord's sRGB", systemFile("colord/sRGB.icc")},
        {"the colour packages' sRGB", systemFile("sRGB.icc")},
        {"Little CMS's sRGB", Pelor::Test::lcmsProfileBytes(cmsCreate_sRGBProfile())},
    };
    const struct {
        int bits, type;
        std::vector<uint8_t> bytes;
    } depths[] = {{8, Pelor::DataStorage::ElementType::UInt8, gridBytes<uint8_t>()},
                  {16, Pelor::DataStorage::ElementType::UInt16, gridBytes<uint16_t>()},
                  {32, Pelor::DataStorage::ElementType::Float, gridBytes<float>()}};
    AnyModelFormat format(0x7);
    int told = 0;
    for (const auto& c : pairs) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty()) << "scripts/install-deps.sh installs the colour packages' profiles";
        bool eightBits = false;
        for (const auto& d : depths) {
            const double moved = Pelor::Test::lcmsLargestMove(c.bytes, workingBytes, d.bits);
            SCOPED_TRACE(testing::Message() << d.bits << " bits: Little CMS moves samples by " << moved);
            ASSERT_GE(moved, 0);
            const PixelFormat pixels(Pelor::DataStorage::ChannelSet(0x1C), d.type);
            PixelPlane plane(0x1C, d.type, ISize(17 * 17 * 17, 1));
            Pelor::DataStorage::setData(plane, plane.rect(), d.bytes.data(), 0, pixels);
            plane.setProfile(Pelor::Test::profileOfBytes(c.bytes));
            ASSERT_TRUE(plane.profile());
            const FF::FileSaveOptionsPtr options = convertWithDefaults(format, plane);
            ASSERT_EQ(options->m_plane.colorType(), d.type);
            std::vector<uint8_t> saved(d.bytes.size());
            Pelor::DataStorage::getData(options->m_plane, options->m_plane.rect(), saved.data(), 0, pixels);
            const bool asItIs = moved <= Pelor::Test::lcmsMoveOfNone(d.bits);
            EXPECT_EQ(saved == d.bytes, asItIs) << (asItIs ? "Little CMS moves nothing, yet the samples changed"
                                                           : "Little CMS moves samples, yet they went out as they are");
            if (d.bits == 8)
                eightBits = asItIs;
            else if (eightBits && !asItIs)
                ++told;
        }
    }
    EXPECT_GT(told, 0) << "no row tells the depths apart";
}

} // namespace SaveConversionProfileTest
