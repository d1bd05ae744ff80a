// Moving and transforming layers and masks: the tile placement of a mapped
// rectangle, mask transforms, raster-layer moves and free transforms (whole-
// pixel translation, 64-aligned planes, the kind of resampling the flags
// choose, cancellation and hostile records leaving the layer as it was) and
// smart objects (rotations summed, the direct option, filter masks carried
// along and made where missing).

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/resample/PlaneTransform.h"
#include "datastorage/warp/ProjectiveWarp.h"
#include "document/core/LayerXForm.h"
#include "document/core/MaskTransform.h"
#include "document/core/Selection.h"
#include "document/effects/BufferManager.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "tests/document/core/MaskTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace LayerTransformTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;

namespace {

constexpr uint32_t kRGBA = 0x201c;

PixelPlane::ptr_t picture(int w, int h)
{
    PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(kRGBA), ElementType::UInt8, ISize{w, h}));
    for (int id : {2, 3, 4, 13}) {
        std::vector<uint8_t> v(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[size_t(y) * w + x] = id == 13 ? uint8_t(x < w / 2 ? 255 : 90 + y % 100) : uint8_t((x * id + y * 3) % 256);
        setData(*plane->channelForWrite(id), plane->rect(), v.data(), unsigned(w), CopyThreads::Caller);
    }
    return plane;
}

SharedPtr<RasterLayer> rasterLayer(int w, int h, DPoint at = DPoint(0, 0))
{
    SharedPtr<RasterLayer> layer(new RasterLayer);
    layer->SetChannels(ChannelSet(kRGBA));
    layer->SetPlane(picture(w, h));
    layer->SetPosition(at.x, at.y);
    return layer;
}

// The identity record framed on the layer, moved by (dx, dy).
LayerXForm translation(const Layer& layer, double dx, double dy)
{
    LayerXForm x = layer.GetXForm();
    x.offset = DPoint(x.offset.x + dx, x.offset.y + dy);
    x.Recompute();
    return x;
}

LayerXForm rotation(const Layer& layer, float degrees)
{
    LayerXForm x = layer.GetXForm();
    x.params.angle = degrees;
    x.SetFrame(x.frameOrigin, x.frameSize);
    return x;
}

std::vector<uint8_t> samples(const PixelPlane& plane, int id, const IRect& r)
{
    std::vector<uint8_t> out(size_t(r.width()) * r.height());
    getData(*plane.channel(id), r, out.data(), unsigned(r.width()), CopyThreads::Caller);
    return out;
}

} // namespace

TEST(MapRectToTiles, PlacesTheBoxOnTheTileGrid)
{
    TilePlacement p;
    ASSERT_TRUE(MapRectToTiles(IRect{0, 0, 10, 10}, DAffineTransform(1, 0, 0, 0, 1, 0, 70.5, 3, 1), p));
    EXPECT_EQ(p.target, (IRect{70, 3, 81, 13}));
    EXPECT_EQ(p.alignment, IPoint(6, 3));
    EXPECT_EQ(p.size, (ISize{17, 13}));
    EXPECT_DOUBLE_EQ(p.origin.x, 64.5);
    EXPECT_DOUBLE_EQ(p.origin.y, 0.0);
    // A zero-width image is still one pixel wide.
    ASSERT_TRUE(MapRectToTiles(IRect{0, 0, 10, 10}, DAffineTransform(0, 0, 0, 0, 1, 0, 5, 0, 1), p));
    EXPECT_EQ(p.target.width(), 1);
    // Hostile transforms are refused.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(MapRectToTiles(IRect{0, 0, 10, 10}, DAffineTransform(nan, 0, 0, 0, 1, 0, 0, 0, 1), p));
    EXPECT_FALSE(MapRectToTiles(IRect{0, 0, 10, 10}, DAffineTransform(1e9, 0, 0, 0, 1e9, 0, 0, 0, 1), p));
    EXPECT_FALSE(MapRectToTiles(IRect{0, 0, 10, 10}, DAffineTransform(1, 0, 0, 0, 1, 0, 1e300, 0, 1), p));
}

TEST(TransformMask, MovesTheMaskAndKeepsItOnCancellation)
{
    Selection::ptr_t mask(new Selection);
    Selection::Channel::shared_ptr_t c(new DataChannel(ISize{40, 30}, ElementType::UInt8));
    const uint8_t v = 200;
    c->fillRect(IRect{5, 5, 25, 20}, &v);
    mask->SetMask(c);
    LayerXForm x = mask->GetXForm();
    x.offset = DPoint(x.offset.x + 100, x.offset.y + 7);
    x.Recompute();

    Selection::ptr_t moved(new Selection(*mask));
    TransformMask(*moved, *mask, x, 0x1, nullptr);
    ASSERT_TRUE(moved->GetMask());
    const IRect b = moved->GetBounds();
    const IPoint at(int(std::floor(moved->Offset().x)), int(std::floor(moved->Offset().y)));
    EXPECT_EQ(b.translated(at), (IRect{105, 12, 125, 27}));
    EXPECT_EQ(at.x % 64, 0);

    ProgressData progress;
    progress.setCanceled(true);
    Selection::ptr_t kept(new Selection(*mask));
    TransformMask(*kept, *mask, rotation(*rasterLayer(40, 30), 20), 0x800, &progress);
    EXPECT_EQ(kept->GetMask().get(), c.get());
    EXPECT_EQ(kept->Offset().x, 0.0);
}

TEST(RasterLayerTransform, MovesKeepTheFraction)
{
    SharedPtr<RasterLayer> layer = rasterLayer(20, 10);
    layer->Offset(DPoint(0.6, 0), ISize{100, 100}, nullptr);
    EXPECT_EQ(std::floor(layer->Offset().x), 0);
    layer->Offset(DPoint(0.6, 0), ISize{100, 100}, nullptr);
    EXPECT_DOUBLE_EQ(layer->Offset().x, 1.2);
    EXPECT_TRUE(layer->Flags() & Layer::ContentChanged);
}

// A pure translation moves whole pixels into a 64-aligned plane; the
// fraction stays in the offset.
TEST(RasterLayerTransform, TranslationMovesWholePixels)
{
    SharedPtr<RasterLayer> source = rasterLayer(50, 40);
    for (const DPoint d : {DPoint(10.5, -3.25), DPoint(70.3, 0)}) {
        SharedPtr<RasterLayer> layer(new RasterLayer(*source));
        layer->Transform(*source, translation(*source, d.x, d.y), ISize{200, 200}, nullptr, 0x800, nullptr);
        const double fx = std::floor(d.x), fy = std::floor(d.y);
        const double alignedX = std::floor(fx / 64) * 64, alignedY = std::floor(fy / 64) * 64;
        EXPECT_DOUBLE_EQ(layer->Offset().x, alignedX + (d.x - fx));
        EXPECT_DOUBLE_EQ(layer->Offset().y, alignedY + (d.y - fy));
        const IRect inside(IPoint(int(fx - alignedX), int(fy - alignedY)), ISize{50, 40});
        for (int id : {2, 3, 4, 13})
            EXPECT_EQ(samples(*layer->GetPlane(), id, inside), samples(*source->GetPlane(), id, IRect(ISize{50, 40})))
                << id;
    }
    // Starting at 70.3: the plane lies at 64.3, the content from column 6.
    SharedPtr<RasterLayer> layer(new RasterLayer(*source));
    layer->Transform(*source, translation(*source, 70.3, 0), ISize{200, 200}, nullptr, 0x1, nullptr);
    EXPECT_DOUBLE_EQ(layer->Offset().x, 64.3);
    EXPECT_EQ(samples(*layer->GetPlane(), 13, IRect{5, 0, 7, 1}), (std::vector<uint8_t>{0, 255}));
}

// The flags choose the loop: nearest for any bit of 0x401, else bilinear
// for 0x800, else the perspective warp.
TEST(RasterLayerTransform, FlagsChooseTheResampling)
{
    SharedPtr<RasterLayer> source = rasterLayer(90, 70);
    const LayerXForm x = rotation(*source, 25);
    auto transformed = [&](int flags) {
        SharedPtr<RasterLayer> layer(new RasterLayer(*source));
        layer->Transform(*source, x, ISize{200, 200}, nullptr, flags, nullptr);
        return layer;
    };
    auto direct = [&](int kind, const Layer& like) {
        PixelPlane out(ChannelSet(kRGBA), ElementType::UInt8, like.GetPlane()->size());
        const DAffineTransform forward = LayerXForm::Multiply(
            LayerXForm::Multiply(source->GetXForm().matrix, LayerXForm::Translation(-x.frameOrigin.x, -x.frameOrigin.y)),
            x.matrix);
        DAffineTransform inverse;
        LayerXForm::Invert(forward, inverse);
        const IPoint at(int(std::floor(like.Offset().x)), int(std::floor(like.Offset().y)));
        const DAffineTransform g = LayerXForm::Multiply(LayerXForm::Translation(at.x, at.y), inverse);
        TilePlacement place;
        EXPECT_TRUE(MapRectToTiles(source->GetBounds(), forward, place));
        transformPlane(*source->GetPlane(), out, IRect(place.alignment, place.target.size()), g, kind, nullptr);
        return out;
    };
    const struct {
        int flags, kind;
    } rows[] = {{0x1, 0}, {0x400, 0}, {0x401 | 0x800, 0}, {0x800, 1}, {0, 2}};
    for (const auto& row : rows) {
        SharedPtr<RasterLayer> layer = transformed(row.flags);
        const PixelPlane want = direct(row.kind, *layer);
        for (int id : {2, 13})
            EXPECT_EQ(samples(*layer->GetPlane(), id, want.rect()), samples(want, id, want.rect())) << row.flags;
    }
}

// Half and quarter turns with nearest neighbour move every pixel to its
// turned place, wherever the layer lies: a box edge that the turn's
// rounding puts a hair below an integer places the plane there, not a
// pixel beside it.
TEST(RasterLayerTransform, TurnsLandOnTheTurnedPixels)
{
    const int w = 40, h = 30;
    for (const DPoint at : {DPoint(0, 0), DPoint(-30, -20), DPoint(100, 37), DPoint(128, 64)})
        for (const float degrees : {90.0f, 180.0f, 270.0f}) {
            SharedPtr<RasterLayer> source = rasterLayer(w, h, at);
            SharedPtr<RasterLayer> layer(new RasterLayer(*source));
            layer->Transform(*source, rotation(*source, degrees), ISize{300, 300}, nullptr, 0x1, nullptr);
            ASSERT_TRUE(layer->GetPlane());
            const IPoint planeAt(int(std::floor(layer->Offset().x)), int(std::floor(layer->Offset().y)));
            const std::vector<uint8_t> from = samples(*source->GetPlane(), 2, IRect(ISize{w, h}));
            const PixelPlane& to = *layer->GetPlane();
            const std::vector<uint8_t> got = samples(to, 2, to.rect());
            // The turned frame starts at the frame's origin (its bounding
            // box is placed there): source pixel (x, y) goes to the pixel
            // the turn about the frame's centre takes it to.
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int dx, dy;
                    if (degrees == 90.0f) {
                        dx = h - 1 - y;
                        dy = x;
                    } else if (degrees == 180.0f) {
                        dx = w - 1 - x;
                        dy = h - 1 - y;
                    } else {
                        dx = y;
                        dy = w - 1 - x;
                    }
                    const int px = int(at.x) + dx - planeAt.x, py = int(at.y) + dy - planeAt.y;
                    if (px < 0 || py < 0 || px >= to.width() || py >= to.height() ||
                        got[size_t(py) * to.width() + px] != from[size_t(y) * w + x])
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0) << degrees << " at " << at.x << "," << at.y;
        }
}

// A cancelled run, a record without a frame and hostile records leave the
// layer's plane and position as they were.
TEST(RasterLayerTransform, CancelledOrHostileTransformsLeaveTheLayer)
{
    SharedPtr<RasterLayer> source = rasterLayer(300, 200);
    SharedPtr<RasterLayer> layer(new RasterLayer(*source));
    const PixelPlane* before = layer->GetPlane().get();
    ProgressData progress;
    progress.setCanceled(true);
    layer->Transform(*source, rotation(*source, 40), ISize{400, 400}, nullptr, 0x800, &progress);
    EXPECT_EQ(layer->GetPlane().get(), before);
    EXPECT_EQ(layer->Offset().x, 0.0);

    LayerXForm noFrame = rotation(*source, 10);
    noFrame.frameSize = DPoint(0, 5);
    layer->Transform(*source, noFrame, ISize{400, 400}, nullptr, 0x800, nullptr);
    EXPECT_EQ(layer->GetPlane().get(), before);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const DAffineTransform& m : {DAffineTransform(nan, 0, 0, 0, 1, 0, 0, 0, 1),
                                      DAffineTransform(1e7, 0, 0, 0, 1e7, 0, 0, 0, 1),
                                      DAffineTransform(1, 0, 0, 0, 1, 0, 1e300, 0, 1)}) {
        LayerXForm x = source->GetXForm();
        x.matrix = m;
        layer->Transform(*source, x, ISize{400, 400}, nullptr, 0x800, nullptr);
        EXPECT_EQ(layer->GetPlane().get(), before);
        EXPECT_EQ(layer->Offset().x, 0.0);
    }
    // A singular record gives an empty (transparent) plane, never a crash.
    LayerXForm flat = source->GetXForm();
    flat.matrix = DAffineTransform(1, 0, 0, 1, 0, 0, 0, 0, 1);
    layer->Transform(*source, flat, ISize{400, 400}, nullptr, 0x800, nullptr);
    uint8_t a = 1;
    ASSERT_TRUE(layer->GetPlane());
    EXPECT_TRUE(layer->GetPlane()->channel(13)->isUniform(&a));
    EXPECT_EQ(a, 0);
}

namespace {

SharedPtr<SmartObjectLayer> smartObject(int filtersWithMasks, int filters)
{
    SharedPtr<SmartObjectLayer> so(new SmartObjectLayer);
    so->SetChannels(ChannelSet(kRGBA));
    so->content = picture(60, 40);
    so->transformed = so->content;
    so->ApplyTransformedPlane();
    for (int i = 0; i < filters; ++i) {
        SmartFilterEntry e;
        e.id = uint32_t(i + 1);
        if (i < filtersWithMasks) {
            e.mask = Selection::ptr_t(new Selection);
            Selection::Channel::shared_ptr_t c(new DataChannel(ISize{60, 40}, ElementType::UInt8));
            const uint8_t v = 255;
            c->fillRect(IRect{0, 0, 30, 40}, &v);
            e.mask->SetMask(c);
            e.mask->SetId(uint32_t((i + 1) << 24 | 5));
        }
        so->filters.push_back(e);
    }
    return so;
}

} // namespace

TEST(SmartObjectTransform, RotationsAddUpAndMasksFollow)
{
    SharedPtr<SmartObjectLayer> so = smartObject(2, 2);
    so->Transform(*so, rotation(*so, 15), ISize{300, 300}, nullptr, 0x800, nullptr);
    so->Transform(*so, rotation(*so, 20), ISize{300, 300}, nullptr, 0x800, nullptr);
    EXPECT_FLOAT_EQ(so->transform.angle, 35.0f);
    EXPECT_EQ(so->transform.scaleX, 1.0);
    EXPECT_EQ(so->transform.shearX, 0.0);
    ASSERT_TRUE(so->GetPlane());
    EXPECT_GT(so->GetPlane()->width(), 60); // the rotated content is wider
    EXPECT_EQ(so->content->size(), (ISize{60, 40})); // the content itself is kept
    EXPECT_TRUE(so->filters[1].mask->Flags() & Selection::NeedsFitting);
    EXPECT_GT(so->filters[1].mask->GetMask()->width(), 60);

    // With the option, the record's parameters are taken as they are.
    DataStorage::tBufferMgr<PixelPlane> options;
    *options.GetArray<int>(QStringLiteral("DirectXForm"), 1, true) = 1;
    LayerXForm x = so->GetXForm();
    x.params.angle = 5;
    x.params.scaleX = 2;
    x.SetFrame(x.frameOrigin, x.frameSize);
    so->Transform(*so, x, ISize{300, 300}, &options, 0x800, nullptr);
    EXPECT_FLOAT_EQ(so->transform.angle, 5.0f);
    EXPECT_EQ(so->transform.scaleX, 2.0);
}

// A filter's mask stays on the part of the content it covered, wherever the
// object lies: here the content's left half, at (100, 50) in the document.
TEST(SmartObjectTransform, FilterMasksFollowTheContentAwayFromTheOrigin)
{
    const struct {
        const char* name;
        double dx;
        float degrees;
        IRect want;
    } rows[] = {
        {"moved by 20", 20, 0, IRect{120, 50, 150, 90}},
        {"half turn", 0, 180, IRect{130, 50, 160, 90}},
        {"moved by 70", 70, 0, IRect{170, 50, 200, 90}},
    };
    for (const auto& row : rows) {
        SharedPtr<SmartObjectLayer> so = smartObject(1, 1);
        so->origin = DPoint(100, 50);
        so->filters[0].mask->SetOffset(DPoint(100, 50));
        LayerXForm x = row.degrees != 0 ? rotation(*so, row.degrees) : translation(*so, row.dx, 0);
        so->Transform(*so, x, ISize{300, 300}, nullptr, 0x1, nullptr);
        Selection& mask = *so->filters[0].mask;
        ASSERT_TRUE(mask.GetMask()) << row.name;
        const IPoint at(int(std::floor(mask.Offset().x)), int(std::floor(mask.Offset().y)));
        const IRect got = Pelor::Test::nonZeroRect<uint8_t>(*mask.GetMask()).translated(at);
        EXPECT_EQ(got, row.want) << row.name << ": " << got.left << "," << got.top << "," << got.right << ","
                                 << got.bottom;
    }
}

// This layer has fewer filters than its source, or lacks a mask the source
// has: the walk stops at the shorter list and makes the missing mask.
TEST(SmartObjectTransform, FilterListsOfDifferentLengths)
{
    SharedPtr<SmartObjectLayer> source = smartObject(3, 3);
    SharedPtr<SmartObjectLayer> shorter = smartObject(0, 2);
    shorter->Transform(*source, rotation(*source, 10), ISize{300, 300}, nullptr, 0x800, nullptr);
    ASSERT_EQ(shorter->filters.size(), 2u);
    ASSERT_TRUE(shorter->filters[0].mask);
    ASSERT_TRUE(shorter->filters[1].mask);
    EXPECT_EQ(shorter->filters[1].mask->Id(), source->filters[1].mask->Id());
    EXPECT_TRUE(shorter->filters[1].mask->GetMask());
}

} // namespace LayerTransformTestFile
