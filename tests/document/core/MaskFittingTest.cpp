// Fitting channels to the document: the canvas rule as one table of the
// worked placements, sizes from hostile values, and the fitting of a
// selection's mask with its thumbnail keys.

#include "document/core/MaskFitting.h"

#include "document/DocumentData.h"
#include "document/core/Selection.h"
#include "tests/document/core/MaskTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace MaskFittingTestDetail {
namespace {

using Pelor::DPoint;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataChannel;
using Pelor::Document::CanvasFit;
using Pelor::Document::FitCanvas;

struct CanvasCase {
    const char* name;
    IRect content;
    ISize channel;
    DPoint offset;
    bool clip;
    ISize document;
    ISize size;
    IPoint pos;
    DPoint newOffset;
};

class FitCanvasTable : public ::testing::TestWithParam<CanvasCase> {};

TEST_P(FitCanvasTable, PlacesContentOnTheCanvas)
{
    const CanvasCase& c = GetParam();
    CanvasFit fit;
    ASSERT_TRUE(FitCanvas(c.content, c.channel, c.offset, c.clip, c.document, fit));
    EXPECT_EQ(fit.size, c.size);
    EXPECT_EQ(fit.contentPos, c.pos);
    EXPECT_EQ(fit.offset, c.newOffset);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, FitCanvasTable,
    ::testing::Values(
        // Content sticking out left is lowered to the 64 grid.
        CanvasCase{"OutLeftAndAbove", {10, 10, 50, 50}, {60, 60}, {-100, 20}, false, {200, 100}, {328, 100}, {38, 30}, {-128, 0}},
        CanvasCase{"ClipIsTheDocument", {10, 10, 50, 50}, {60, 60}, {-100, 20}, true, {200, 100}, {200, 100}, {-90, 30}, {0, 0}},
        // A layer inside the document becomes the document's size.
        CanvasCase{"InsideTheDocument", {0, 0, 100, 100}, {100, 100}, {10, 20}, false, {500, 400}, {500, 400}, {10, 20}, {0, 0}},
        CanvasCase{"TenPixelsOutLeft", {0, 0, 100, 100}, {100, 100}, {-10, 0}, false, {500, 400}, {564, 400}, {54, 0}, {-64, 0}},
        CanvasCase{"EmptyContentMeansTheWholeChannel", {}, {100, 50}, {600, 0}, false, {500, 400}, {700, 400}, {600, 0}, {0, 0}},
        CanvasCase{"NoContentNoChannel", {}, {0, 0}, {-70, -5}, false, {500, 400}, {500, 400}, {0, 0}, {0, 0}},
        CanvasCase{"FractionKept", {0, 0, 10, 10}, {10, 10}, {-0.75, 2.5}, false, {100, 100}, {164, 100}, {63, 2}, {-63.75, 0.5}},
        CanvasCase{"NoDocument", {5, 5, 15, 25}, {30, 30}, {100, 30}, false, {0, 0}, {51, 55}, {41, 35}, {64, 0}}),
    [](const ::testing::TestParamInfo<CanvasCase>& info) { return std::string(info.param.name); });

TEST(FitCanvas, RefusesCanvasesBeyondThePictureLimits)
{
    CanvasFit fit;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(FitCanvas({0, 0, 10, 10}, {10, 10}, {1e300, 0}, false, {100, 100}, fit));
    EXPECT_FALSE(FitCanvas({0, 0, 10, 10}, {10, 10}, {std::nan(""), 0}, false, {100, 100}, fit));
    EXPECT_FALSE(FitCanvas({0, 0, 10, 10}, {10, 10}, {-inf, 0}, false, {100, 100}, fit));
    // Offsets that stay in int but whose sums would not.
    EXPECT_FALSE(FitCanvas({0, 0, 10, 10}, {10, 10}, {-2.0e9, 2.0e9}, false, {100, 100}, fit));
    EXPECT_FALSE(FitCanvas({0, 0, 10, 10}, {10, 10}, {-250000, -250000}, false, {100000, 100000}, fit));
}

DataChannel::shared_ptr_t maskOf(const ISize& size, const std::vector<IPoint>& on)
{
    DataChannel::shared_ptr_t mask(new DataChannel(size, Pelor::DataStorage::ElementType::UInt8));
    Pelor::Test::setSamples<uint8_t>(*mask, on, 255);
    return mask;
}

TEST(FitMask, GrowsTheMaskToTheDocumentAndTrustsTheNewBounds)
{
    Pelor::Document::DocumentData document;
    document.SetSize(ISize(300, 200));
    Pelor::Document::Selection selection;
    selection.SetMask(maskOf(ISize(50, 40), {IPoint(5, 6), IPoint(20, 30)}));
    selection.SetOffset(DPoint(-20, 10));
    Pelor::Document::FitMask(selection, document, 0);
    EXPECT_EQ(selection.GetMask()->size(), ISize(364, 200));
    EXPECT_EQ(selection.Offset(), DPoint(-64, 0));
    EXPECT_EQ(selection.Flags() & (Pelor::Document::Selection::NeedsFitting | Pelor::Document::Selection::BoundsStale), 0u);
    EXPECT_EQ(selection.GetBounds(), IRect(49, 16, 65, 41));
    EXPECT_EQ(Pelor::Test::nonZeroRect<uint8_t>(*selection.GetMask()), IRect(49, 16, 65, 41));
}

TEST(FitMask, AFittedMaskKeepsItsKeysUnlessRenewed)
{
    Pelor::Document::DocumentData document;
    document.SetSize(ISize(64, 64));
    Pelor::Document::Selection selection;
    selection.SetMask(maskOf(ISize(64, 64), {IPoint(1, 1)}));
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(0);
    selection.SetThumbnail(image, QString());
    Pelor::Document::FitMask(selection, document, 0);
    const DataChannel* fitted = selection.GetMask().get();
    const QString key = selection.ThumbnailKey();
    EXPECT_FALSE(key.isEmpty());
    Pelor::Document::FitMask(selection, document, 0);
    EXPECT_EQ(selection.GetMask().get(), fitted); // nothing to change
    EXPECT_EQ(selection.ThumbnailKey(), key);
    Pelor::Document::FitMask(selection, document, 2);
    EXPECT_GT(Pelor::Document::DocumentData::ThumbnailKeySerial(selection.ThumbnailKey()),
              Pelor::Document::DocumentData::ThumbnailKeySerial(key));
    // Only-when-marked on an unmarked selection does nothing.
    Pelor::Document::FitMask(selection, document, 1);
    EXPECT_EQ(selection.GetMask().get(), fitted);
}

TEST(Selection, XFormIsFramedOnTheMask)
{
    Pelor::Document::Selection selection;
    EXPECT_EQ(selection.GetXForm().frameSize, DPoint(0, 0));
    selection.SetMask(maskOf(ISize(30, 20), {}));
    selection.SetOffset(DPoint(4, 5));
    const Pelor::Document::LayerXForm x = selection.GetXForm();
    EXPECT_EQ(x.frameOrigin, DPoint(4, 5));
    EXPECT_EQ(x.frameSize, DPoint(30, 20));
}

} // namespace
} // namespace MaskFittingTestDetail
