// The save side of the format interface: compositing over white against the
// formula evaluated in double precision (every 8-bit pair, 16-bit and float
// samples, per-pixel and uniform alpha tiles), the alpha test, the plane
// loss analysis and the conversion steps that the lost word asks for.

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptions.h"

#include "cmm/core/Signature.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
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
    }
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
