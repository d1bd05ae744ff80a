// The solid gradient map: the stop sampling's worked values, compacting,
// the map position per model, opacity stops on alpha, planes without alpha,
// distant rectangles of a huge plane, and the stored form.

#include "document/adjustments/GradientMaps.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/channels/ChannelRegions.h"
#include "tests/document/adjustments/AdjustmentTestSupport.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>

namespace GradientMapsTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using DataStorage::ColorExchange;
using DataStorage::GradientData;
using DataStorage::PixelPlane;
using DataStorage::Region;

constexpr uint32_t kGray = 0x2, kRgb = 0x1c, kCmyk = 0x1e0, kLab = 0xe00, kAlpha = 1u << 13;

GradientStops greyStops(std::vector<float> positions, std::vector<float> greys)
{
    GradientStops s;
    s.n = 1;
    s.positions = std::move(positions);
    s.colours = std::move(greys);
    s.midpoints.assign(s.positions.size() - 1, 0.33f);
    return s;
}

float sample(const GradientStops& s, float x, float smooth)
{
    float v = 0;
    SampleGradientStops(s, x, smooth, &v);
    return v;
}

GradientData::Point stop(float position, QColor colour, int opacity = 100, bool opacityEnabled = true)
{
    GradientData::Point p;
    p.position = position;
    p.color = ColorExchange::fromQColor(colour);
    p.opacity = opacity;
    p.opacityEnabled = opacityEnabled;
    return p;
}

TEST(GradientStopsSampling, WorkedValues)
{
    const GradientStops bw = greyStops({0, 1}, {0, 1});
    EXPECT_EQ(int(sample(bw, 0.33f, 0.5f) * 255), 127);
    EXPECT_EQ(int(sample(bw, 0.5f, 0.5f) * 255), 167);
    EXPECT_EQ(int(sample(bw, 0.75f, 0.5f) * 255), 219);
    EXPECT_NEAR(sample(bw, 0.5f, 0.0f), 0.6269, 1e-4);
    EXPECT_NEAR(sample(bw, 0.5f, 0.5f), 0.6565, 1e-4);
    const GradientStops bwb = greyStops({0, 0.5f, 1}, {0, 1, 0});
    EXPECT_NEAR(sample(bwb, 0.25f, 0.5f), 0.6565, 1e-4);
    EXPECT_NEAR(sample(bwb, 0.75f, 0.5f), 0.4028, 1e-4);
    EXPECT_NEAR(sample(bwb, 0.5f * 0.33f, 0.5f), 0.5, 1e-5);
    EXPECT_NEAR(sample(bwb, 0.5f + 0.5f * 0.33f, 0.5f), 0.5, 1e-5);
    EXPECT_EQ(sample(greyStops({0.4f}, {0.7f}), 0.9f, 0.5f), 0.7f);
    // Stops closer than 0.001 merge into the later one.
    const GradientStops merged = CompactGradientStops(greyStops({0, 0.5f, 0.5005f, 1}, {0, 0.2f, 0.9f, 1}));
    ASSERT_EQ(merged.count(), 3);
    EXPECT_FLOAT_EQ(merged.positions[1], 0.5005f);
    EXPECT_FLOAT_EQ(merged.colours[1], 0.9f);
    EXPECT_EQ(RoundToNearestInt(2.5f), 3);
    EXPECT_EQ(RoundToNearestInt(-2.5f), -3);
    EXPECT_EQ(RoundToNearestInt(0.49f), 0);
    EXPECT_FLOAT_EQ(GradientMapLuminance(1, 0, 0), 0.299f);
}

TEST(GradientMapSolid, MapsEveryModel)
{
    Adjustment_GradientMapSolid adj;
    // RGB: the default black-to-white gradient at the pixel's luma.
    PixelPlane rgb = makePlane<float>(kRgb | kAlpha, 3, 1);
    setChannel<float>(rgb, 2, {1.0f, 0.5f, 1.0f});
    setChannel<float>(rgb, 3, {1.0f, 0.5f, 0.0f});
    setChannel<float>(rgb, 4, {1.0f, 0.5f, 0.0f});
    setChannel<float>(rgb, 13, {0.5f, 0.5f, 0.5f});
    adj.Apply(rgb, rgb, requestOver(kRgb | kAlpha, rgb.rect()), 0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(channelValues<float>(rgb, 3)[0], 1.0f);
    EXPECT_NEAR(channelValues<float>(rgb, 3)[1], 0.6565f, 1e-4);
    EXPECT_NEAR(channelValues<float>(rgb, 3)[2], sample(greyStops({0, 1}, {0, 1}), 0.299f, 0.5f), 1e-6);
    EXPECT_EQ(channelValues<float>(rgb, 13), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    // CMYK: full black maps to position 0, white paper to 1.
    PixelPlane cmyk = makePlane<uint8_t>(kCmyk, 2, 1);
    setChannel<uint8_t>(cmyk, 5, {40, 0});
    setChannel<uint8_t>(cmyk, 8, {255, 0});
    Adjustment_GradientMapSolid red;
    red.params.gradient.points = {stop(0, Qt::white), stop(1, QColor(255, 0, 0))};
    red.Apply(cmyk, cmyk, requestOver(kCmyk, cmyk.rect()), 0, nullptr, nullptr);
    EXPECT_LT(channelValues<uint8_t>(cmyk, 6)[0], 10);
    EXPECT_GT(channelValues<uint8_t>(cmyk, 6)[1], 200);
    // Grey maps each stop through the colour engine to a grey level.
    PixelPlane grey = makePlane<uint8_t>(kGray, 2, 1);
    setChannel<uint8_t>(grey, 1, {0, 255});
    red.Apply(grey, grey, requestOver(kGray, grey.rect()), 0, nullptr, nullptr);
    const auto g = channelValues<uint8_t>(grey, 1);
    EXPECT_GT(g[0], 250);
    EXPECT_GT(g[1], 40);
    EXPECT_LT(g[1], 160);
    // Lab takes L as the position; indexed planes stay.
    PixelPlane lab = makePlane<uint16_t>(kLab, 1, 1);
    setChannel<uint16_t>(lab, 9, {65535});
    adj.Apply(lab, lab, requestOver(kLab, lab.rect()), 0, nullptr, nullptr);
    EXPECT_GT(channelValues<uint16_t>(lab, 9)[0], 65000);
    PixelPlane indexed = makePlane<uint8_t>(1u << 12, 1, 1);
    setChannel<uint8_t>(indexed, 12, {7});
    adj.Apply(indexed, indexed, requestOver(1u << 12, indexed.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(indexed, 12)[0], 7);
}

TEST(GradientMapSolid, OpacityStopsScaleAlpha)
{
    Adjustment_GradientMapSolid adj;
    adj.params.UseAlpha = true;
    adj.params.gradient.points = {stop(0, Qt::black, 100), stop(0.5f, Qt::gray, 40, false), stop(1, Qt::white, 0)};
    PixelPlane p = makePlane<uint8_t>(kRgb | kAlpha, 2, 1);
    for (int id = 2; id <= 4; ++id)
        setChannel<uint8_t>(p, id, {0, 255});
    setChannel<uint8_t>(p, 13, {200, 200});
    adj.Apply(p, p, requestOver(kRgb | kAlpha, p.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(p, 13), (std::vector<uint8_t>{200, 0}));
    // Without alpha in the plane the colours still map.
    PixelPlane noAlpha = makePlane<uint8_t>(kRgb, 70, 1);
    for (int id = 2; id <= 4; ++id)
        setChannel<uint8_t>(noAlpha, id, std::vector<uint8_t>(70, 255));
    adj.Apply(noAlpha, noAlpha, requestOver(kRgb, noAlpha.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(noAlpha, 2)[69], 255);
    // One stop paints everything.
    Adjustment_GradientMapSolid one;
    one.params.gradient.points = {stop(0.3f, QColor(0, 255, 0))};
    one.Apply(noAlpha, noAlpha, requestOver(kRgb, noAlpha.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(noAlpha, 3)[5], 255);
    EXPECT_EQ(channelValues<uint8_t>(noAlpha, 2)[5], 0);
}

// Two small rectangles at opposite corners of a plane 40000 pixels wide:
// only they change, and the work stays small.
TEST(GradientMapSolid, DistantRectanglesStayCheap)
{
    PixelPlane big = makePlane<float>(kRgb | kAlpha, 40000, 40000);
    const float half = 0.5f;
    for (int id : {2, 3, 4})
        big.channelForWrite(id)->fillRect(big.rect(), &half);
    Region region(IRect(0, 0, 8, 8));
    region.addRect(IRect(39990, 39990, 40000, 40000));
    Adjustment_GradientMapSolid adj;
    DataStorage::ChannelRegions request(DataStorage::ChannelSet(kRgb | kAlpha), region);
    adj.Apply(big, big, request, 0, nullptr, nullptr);
    float v = 0;
    DataStorage::getData(*big.channel(3), IRect(39995, 39995, 39996, 39996), &v, 4, DataStorage::CopyThreads::Caller);
    EXPECT_NEAR(v, 0.6565f, 1e-4);
    DataStorage::getData(*big.channel(3), IRect(20000, 20000, 20001, 20001), &v, 4, DataStorage::CopyThreads::Caller);
    EXPECT_EQ(v, 0.5f);
}

TEST(GradientMapSolid, StoredForm)
{
    Adjustment_GradientMapSolid adj;
    adj.params.Smoothness = 37.5f;
    adj.params.UseAlpha = true;
    adj.params.gradient.smooth = 60;
    adj.params.gradient.points = {stop(0, QColor(10, 20, 30), 80), stop(0.4f, QColor(200, 100, 0), 30, false),
                                  stop(1, Qt::white)};
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "Layer");
        adj.WriteParams(group);
    }
    EXPECT_EQ(out.value("Layer/gradientsPoints/size").toInt(), 3);
    EXPECT_EQ(out.value("Layer/GradientMapSolid/GradientSmooth").toInt(), 60);
    Adjustment_GradientMapSolid back;
    back.ReadParams(SettingsGroupRO(&out, "Layer"));
    EXPECT_TRUE(back.IsEqual(&adj));
    back.params.gradient.points[1].color.values[3] = 0.5f;
    EXPECT_FALSE(back.IsEqual(&adj));
    // No stops: the default gradient; stops out of order are sorted and
    // clamped.
    SettingsMap none;
    none.setValue("GradientMapSolid/Smoothness", 1e9);
    Adjustment_GradientMapSolid read;
    read.ReadParams(SettingsGroupRO(&none, ""));
    EXPECT_EQ(read.params.gradient.points.size(), 2u);
    EXPECT_EQ(read.params.Smoothness, 100.0f);
    SettingsMap shuffled;
    shuffled.setValue("gradientsPoints/size", 3);
    shuffled.setValue("gradientsPoints/1/position", 7.0);
    shuffled.setValue("gradientsPoints/2/position", -1.0);
    shuffled.setValue("gradientsPoints/3/position", 0.5);
    shuffled.setValue("gradientsPoints/3/opacity", 400);
    read.ReadParams(SettingsGroupRO(&shuffled, ""));
    ASSERT_EQ(read.params.gradient.points.size(), 3u);
    EXPECT_EQ(read.params.gradient.points[0].position, 0.0f);
    EXPECT_EQ(read.params.gradient.points[1].position, 0.5f);
    EXPECT_EQ(read.params.gradient.points[1].opacity, 100);
    EXPECT_EQ(read.params.gradient.points[2].position, 1.0f);
    EXPECT_TRUE(read.IsGradientMap());
}

} // namespace
} // namespace GradientMapsTestDetail
