// Conforming layers to their document: the mask and plane fitted to the
// canvas on the 64 grid, the crop request, the format and the profile, the
// channel set by colour model, thumbnail keys and their generations, the
// adjustment reset, and the sizes from files that are refused.

#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/adjustments/Adjustment.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/RasterLayer.h"
#include "tests/document/core/MaskTestSupport.h"

#include <gtest/gtest.h>

namespace ConformTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using DataStorage::DataChannel;
using DataStorage::PixelPlane;

PixelPlane::ptr_t opaque(int w, int h)
{
    PixelPlane::ptr_t plane(new PixelPlane(DataStorage::ChannelSet(0x201cu), -1, ISize(w, h)));
    plane->channelForWrite(13)->fillRectMax(plane->rect());
    return plane;
}

DocumentData document(int w, int h)
{
    DocumentData d;
    d.SetSize(ISize(w, h));
    return d;
}

struct PlaneCase {
    const char* name;
    ISize plane;
    DPoint offset;
    bool crop;
    ISize newSize;
    DPoint newOffset;
    IRect bounds;
};

class RasterConform : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(RasterConform, FitsThePlaneToCanvasAndContent)
{
    const PlaneCase& c = GetParam();
    const DocumentData doc = document(500, 400);
    RasterLayer layer;
    if (c.plane.w > 0)
        layer.SetPlane(opaque(c.plane.w, c.plane.h));
    layer.SetPosition(c.offset.x, c.offset.y);
    if (c.crop)
        layer.SetFlags(layer.Flags() | Layer::FitContentToDocument);
    layer.UpdateThumbnail(doc, 0);
    EXPECT_EQ(layer.GetPlane()->size(), c.newSize);
    EXPECT_EQ(layer.Offset(), c.newOffset);
    EXPECT_EQ(layer.GetBounds(), c.bounds);
    EXPECT_EQ(layer.Flags() & (Layer::ContentChanged | Layer::FitContentToDocument | Layer::MaskNotFitted), 0u);
    if (!c.bounds.isEmpty()) {
        EXPECT_EQ(Pelor::Test::nonZeroRect<uint8_t>(*layer.GetPlane()->channel(13)), c.bounds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasterConform,
    ::testing::Values(PlaneCase{"Inside", {100, 100}, {10, 20}, false, {500, 400}, {0, 0}, {10, 20, 110, 120}},
                      PlaneCase{"OutLeft", {100, 100}, {-10, 0}, false, {564, 400}, {-64, 0}, {54, 0, 154, 100}},
                      PlaneCase{"Cropped", {100, 100}, {450, -30}, true, {500, 400}, {0, 0}, {450, 0, 500, 70}},
                      PlaneCase{"NoContent", {0, 0}, {0, 0}, false, {500, 400}, {0, 0}, {}}),
    [](const ::testing::TestParamInfo<PlaneCase>& info) { return std::string(info.param.name); });

TEST(Conform, OnlyMarkedOnAnUnmarkedLayerChangesNothing)
{
    const DocumentData doc = document(64, 64);
    RasterLayer layer;
    layer.SetPlane(opaque(10, 10));
    layer.UpdateThumbnail(doc, 0);
    const PixelPlane* plane = layer.GetPlane().get();
    QImage image(8, 8, QImage::Format_ARGB32);
    layer.SetThumbnail(image, false, QString());
    layer.UpdateThumbnail(doc, 1);
    EXPECT_EQ(layer.GetPlane().get(), plane);
    EXPECT_TRUE(layer.GetThumbnailKey(false).isEmpty());
}

TEST(Conform, KeysGoToTheMaskListFirstAndAreRenewedOnlyWhenAsked)
{
    const DocumentData doc = document(64, 64);
    RasterLayer layer;
    layer.SetPlane(opaque(64, 64));
    DataChannel::shared_ptr_t mask(new DataChannel(ISize(64, 64), -1));
    layer.SetMask(mask);
    QImage image(8, 8, QImage::Format_ARGB32);
    layer.SetThumbnail(image, false, QString());
    layer.SetThumbnail(image, true, QString());
    layer.UpdateThumbnail(doc, 0);
    const uint64_t maskGen = DocumentData::ThumbnailKeySerial(layer.GetThumbnailKey(true));
    const uint64_t layerGen = DocumentData::ThumbnailKeySerial(layer.GetThumbnailKey(false));
    EXPECT_EQ(layerGen, maskGen + 1);
    layer.UpdateThumbnail(doc, 0);
    EXPECT_EQ(DocumentData::ThumbnailKeySerial(layer.GetThumbnailKey(false)), layerGen);
    layer.UpdateThumbnail(doc, 2);
    EXPECT_GT(DocumentData::ThumbnailKeySerial(layer.GetThumbnailKey(false)), layerGen);
}

// The colour channels follow the document's model; whether the mask and
// the vector mask are on (bits 0x4000 and 0x20000) stays the layer's own,
// and off without the mask: a layer that took the document's channels took
// the document's mask bit too, so that a native file's layer had its mask
// turned on at one read and off at the next.
TEST(Conform, ChannelSetFollowsTheColourModel)
{
    struct Case {
        uint32_t document, layer;
        bool mask;
        uint32_t expected;
    } cases[] = {
        {0x201c, 0x201c, false, 0x201c}, {0x21e0, 0x201c, false, 0x21e0}, {0x21e0, 0x2000, false, 0x2000},
        {0x201c, 0x6004, false, 0x2004}, {0x201c, 0x0, false, 0x2000},
        // The document's mask and vector mask bits are never the layer's.
        {0x601c, 0x0644, false, 0x201c}, {0x2201c, 0x0644, false, 0x201c}, {0x2601c, 0x0644, false, 0x201c},
        {0x601c, 0x21e0, true, 0x201c}, {0x601c, 0x201c, true, 0x201c},
        // The layer's own mask bit stays with its mask, goes without it.
        {0x601c, 0x4644, true, 0x601c}, {0x201c, 0x4644, true, 0x601c}, {0x201c, 0x61e0, true, 0x601c},
        {0x601c, 0x4644, false, 0x201c}, {0x201c, 0x2601c, false, 0x201c},
    };
    for (const Case& c : cases) {
        DocumentData doc = document(10, 10);
        doc.SetChannels(c.document);
        RasterLayer layer;
        if (c.mask)
            layer.SetMask(DataChannel::shared_ptr_t(new DataChannel(ISize(10, 10), -1)));
        layer.SetChannels(c.layer);
        layer.UpdateThumbnail(doc, 0);
        EXPECT_EQ(layer.Channels().bits(), c.expected)
            << std::hex << c.document << " " << c.layer << (c.mask ? " with a mask" : "");
        // Conformed again, the set stays.
        layer.UpdateThumbnail(doc, 0);
        EXPECT_EQ(layer.Channels().bits(), c.expected)
            << std::hex << c.document << " " << c.layer << (c.mask ? " with a mask" : "") << ", again";
    }
}

// A plane conformed to the document's format and profile: converted once,
// left alone when it already matches.
TEST(Conform, PlaneTakesTheDocumentFormat)
{
    DocumentData doc = document(64, 64);
    doc.SetColorType(-2);
    RasterLayer layer;
    layer.SetPlane(opaque(64, 64));
    layer.UpdateThumbnail(doc, 0);
    EXPECT_EQ(layer.GetPlane()->commonType(), -2);
    const PixelPlane* converted = layer.GetPlane().get();
    layer.Invalidate();
    layer.UpdateThumbnail(doc, 0);
    EXPECT_EQ(layer.GetPlane().get(), converted);
}

// Offsets from a file whose sums leave the int range are refused: the layer
// stays as it was instead of asking for a giant plane.
TEST(Conform, HostileOffsetsLeaveTheLayerAlone)
{
    const DocumentData doc = document(100, 100);
    for (const double at : {2.1e9, -2.1e9, 1e300}) {
        RasterLayer layer;
        layer.SetPlane(opaque(10, 10));
        layer.SetPosition(at, 0);
        layer.UpdateThumbnail(doc, 0);
        EXPECT_EQ(layer.GetPlane()->size(), ISize(10, 10)) << at;
    }
}

class TestAdjustment : public Adjustment {
public:
    TestAdjustment* Clone() const override { return new TestAdjustment(*this); }
    void ResetToDefaults() override { amount = 0; }
    int Type() const override { return type; }
    bool IsEqual(const Adjustment* other) const override
    {
        return static_cast<const TestAdjustment*>(other)->amount == amount;
    }
    void Apply(const PixelPlane&, PixelPlane&, const DataStorage::ChannelRegions&, int, DataStorage::ProgressData*,
               AdjustmentCache*) const override
    {
    }
    int amount = 5;
    int type = 3;
};

TEST(Adjustment, AvailabilityByColourModel)
{
    TestAdjustment a;
    for (int type = 0; type < 16; ++type) {
        a.type = type;
        EXPECT_FALSE(a.IsAvailable(0));
        EXPECT_EQ(a.IsAvailable(1), !((0x6638 >> type) & 1)) << type;
        for (int model = 2; model <= 5; ++model)
            EXPECT_TRUE(a.IsAvailable(model));
    }
    EXPECT_EQ(Adjustment::ColorModelCode(0x201c), 2);
    EXPECT_EQ(Adjustment::ColorModelCode(0x2002), 1);
    EXPECT_EQ(Adjustment::ColorModelCode(0x2006), 0);
    EXPECT_STREQ(AdjustmentsInfo[9].name, "Black && White");
    EXPECT_STREQ(AdjustmentsInfo[14].hintKey, "3DLUT_HINT");
}

TEST(AdjustLayer, AnUnavailableAdjustmentIsResetInADetachedCopy)
{
    DocumentData gray = document(10, 10);
    gray.SetChannels(0x2002);
    SharedPtr<TestAdjustment> shared(new TestAdjustment);
    AdjustLayer layer;
    layer.SetAdjustment(Adjustment::ptr_t(shared.get()));
    layer.UpdateThumbnail(gray, 0);
    EXPECT_EQ(static_cast<const TestAdjustment*>(layer.GetAdjustment().get())->amount, 0);
    EXPECT_EQ(shared->amount, 5); // the other holder's adjustment stayed
    EXPECT_EQ(layer.GetBounds(), IRect());
    // Available: kept as it is.
    AdjustLayer rgb;
    SharedPtr<TestAdjustment> kept(new TestAdjustment);
    rgb.SetAdjustment(Adjustment::ptr_t(kept.get()));
    rgb.UpdateThumbnail(document(10, 10), 0);
    EXPECT_EQ(rgb.GetAdjustment().get(), kept.get());
}

} // namespace
} // namespace ConformTestDetail
