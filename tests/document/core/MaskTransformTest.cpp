// Transforms and fittings of masks over the family of transform kinds and
// sample types, judged in document coordinates against a double-precision
// model: a mask's samples lie at the floor of its offset, the transform maps
// the mask's frame (its size at its offset) into the document, and each
// result is compared with the source mapped through that same matrix.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "document/DocumentData.h"
#include "document/core/LayerXForm.h"
#include "document/core/MaskFitting.h"
#include "document/core/MaskTransform.h"
#include "document/core/Selection.h"
#include "document/layers/RasterLayer.h"
#include "tests/document/core/MaskTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace MaskTransformTestDetail {
namespace {

using Pelor::DAffineTransform;
using Pelor::DPoint;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataChannel;
namespace ElementType = Pelor::DataStorage::ElementType;
using Pelor::Document::LayerXForm;
using Pelor::Document::Selection;

int sampleSize(int type)
{
    return type == ElementType::UInt8 ? 1 : type == ElementType::UInt16 ? 2 : 4;
}

// A channel's samples as fractions of full coverage.
std::vector<double> coverage(const DataChannel& c)
{
    const int w = c.width(), h = c.height(), s = sampleSize(c.elementType());
    std::vector<uint8_t> raw(size_t(w) * size_t(h) * size_t(s));
    Pelor::DataStorage::getData(c, c.rect(), raw.data(), unsigned(w * s), Pelor::DataStorage::CopyThreads::Caller);
    std::vector<double> out(size_t(w) * size_t(h));
    for (size_t i = 0; i < out.size(); ++i) {
        if (s == 1) {
            out[i] = raw[i] / 255.0;
        } else if (s == 2) {
            uint16_t v;
            std::memcpy(&v, &raw[i * 2], 2);
            out[i] = v / 65535.0;
        } else {
            float v;
            std::memcpy(&v, &raw[i * 4], 4);
            out[i] = v;
        }
    }
    return out;
}

// A mask of the type: a soft ramp over a block, with one full sample and
// values that 8 bits cannot hold.
DataChannel::shared_ptr_t rampMask(ISize size, int type, const IRect& block)
{
    DataChannel::shared_ptr_t c(new DataChannel(size, type));
    const int s = sampleSize(type);
    std::vector<uint8_t> raw(size_t(size.w) * size_t(size.h) * size_t(s), 0);
    for (int y = block.top; y < block.bottom; ++y)
        for (int x = block.left; x < block.right; ++x) {
            const double v = 0.2 + 0.8 * double((x - block.left) * 7 + (y - block.top) * 13) /
                                       double(block.width() * 7 + block.height() * 13);
            const size_t i = size_t(y) * size_t(size.w) + size_t(x);
            if (s == 1) {
                raw[i] = uint8_t(std::lround(v * 255));
            } else if (s == 2) {
                const uint16_t u = uint16_t(std::lround(v * 65535) | 1); // odd: not an 8-bit value
                std::memcpy(&raw[i * 2], &u, 2);
            } else {
                const float f = float(v) + 1.0f / 4096;
                std::memcpy(&raw[i * 4], &f, 4);
            }
        }
    Pelor::DataStorage::setData(*c, c->rect(), raw.data(), unsigned(size.w * s),
                                Pelor::DataStorage::CopyThreads::Caller);
    return c;
}

// The coverage at document pixel (x, y): the mask's samples lie from the
// floor of its offset; outside the channel there is none.
struct DocumentView {
    std::vector<double> v;
    int w = 0, h = 0;
    IPoint at;
    explicit DocumentView(const Selection& s) : DocumentView(s.GetMask(), s.Offset()) {}
    DocumentView(const DataChannel::shared_ptr_t& mask, const DPoint& offset)
    {
        if (!mask)
            return;
        v = coverage(*mask);
        w = mask->width();
        h = mask->height();
        at = IPoint(int(std::floor(offset.x)), int(std::floor(offset.y)));
    }
    double operator()(int x, int y) const
    {
        x -= at.x;
        y -= at.y;
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0 : v[size_t(y) * size_t(w) + size_t(x)];
    }
};

DPoint mapped(const DAffineTransform& m, double x, double y)
{
    const double w = x * m.m13 + y * m.m23 + m.m33;
    return DPoint((x * m.m11 + y * m.m21 + m.m31) / w, (x * m.m12 + y * m.m22 + m.m32) / w);
}

// The record framed on the mask, with the parameters of a row.
struct Kind {
    const char* name;
    float angle;
    double scaleX, scaleY, shearX, shearY, dx, dy;
    // Nearest-neighbour results are a permutation of the source samples.
    bool exact;
};

LayerXForm recordFor(const Selection& s, const Kind& k)
{
    LayerXForm x = s.GetXForm();
    x.params.angle = k.angle;
    x.params.scaleX = k.scaleX;
    x.params.scaleY = k.scaleY;
    x.params.shearX = k.shearX;
    x.params.shearY = k.shearY;
    x.SetFrame(x.frameOrigin, x.frameSize);
    x.offset = DPoint(x.offset.x + k.dx, x.offset.y + k.dy);
    x.Recompute();
    return x;
}

const Kind kKinds[] = {
    {"identity", 0, 1, 1, 0, 0, 0, 0, true},
    {"move whole pixels", 0, 1, 1, 0, 0, 37, -21, true},
    {"move by fractions", 0, 1, 1, 0, 0, 10.5, 3.25, false},
    {"flip horizontally", 0, -1, 1, 0, 0, 0, 0, true},
    {"flip vertically", 0, 1, -1, 0, 0, 0, 0, true},
    {"quarter turn", 90, 1, 1, 0, 0, 0, 0, true},
    {"half turn", 180, 1, 1, 0, 0, 0, 0, true},
    {"three quarter turns", 270, 1, 1, 0, 0, 0, 0, true},
    {"scale up", 0, 2, 3, 0, 0, 0, 0, false},
    {"scale down", 0, 0.5, 0.5, 0, 0, 0, 0, false},
    {"rotate 30 degrees", 30, 1, 1, 0, 0, 0, 0, false},
    {"skew", 0, 1, 1, 0.4, 0, 0, 0, false},
};

struct Placement {
    const char* name;
    ISize size;
    DPoint offset;
    IRect block;
};

// Masks at the origin, away from it on and off the tile grid, and partly
// above and left of the document.
const Placement kPlacements[] = {
    {"at the origin", ISize(70, 50), DPoint(0, 0), IRect(5, 6, 40, 30)},
    {"at 128 64", ISize(70, 50), DPoint(128, 64), IRect(5, 6, 40, 30)},
    {"at 100 37", ISize(70, 50), DPoint(100, 37), IRect(5, 6, 40, 30)},
    {"partly outside", ISize(70, 50), DPoint(-30, -20), IRect(5, 6, 40, 30)},
    {"one sample", ISize(1, 1), DPoint(90, 45), IRect(0, 0, 1, 1)},
    {"one row across tiles", ISize(130, 1), DPoint(3, 70), IRect(0, 0, 130, 1)},
};

struct Row {
    Kind kind;
    Placement place;
    int type;
    std::string name;
};

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (const Placement& p : kPlacements)
        for (const Kind& k : kKinds)
            for (int type : {int(ElementType::UInt8), int(ElementType::UInt16), int(ElementType::Float)}) {
                if (type != ElementType::UInt8 && std::string(p.name) != "at 100 37")
                    continue;
                // Halved, a mask one sample thick covers no pixel centre.
                if ((p.size.w == 1 || p.size.h == 1) && k.scaleX < 1)
                    continue;
                out.push_back({k, p, type,
                               Pelor::Test::caseNameOf(std::string(p.name) + " " + k.name + " " +
                                                       (type == ElementType::UInt8    ? "8"
                                                        : type == ElementType::UInt16 ? "16"
                                                                                      : "float"))});
            }
    return out;
}

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

class TransformMaskTable : public ::testing::TestWithParam<Row> {};

// Nearest neighbour: every document pixel of the result holds the source
// sample that the inverse matrix takes its centre to (exact for the kinds
// that permute samples), and the mass of the mask lands where the matrix
// takes the source's centre of mass.
TEST_P(TransformMaskTable, LandsWhereTheMatrixTakesTheMask)
{
    const Row& row = GetParam();
    Selection source;
    source.SetMask(rampMask(row.place.size, row.type, row.place.block));
    source.SetOffset(row.place.offset);
    const Selection before(source);
    const LayerXForm x = recordFor(source, row.kind);
    // The matrix from mask samples to the document: the mask's frame placed
    // by the record about that frame.
    const DAffineTransform forward = LayerXForm::Multiply(
        LayerXForm::Translation(std::floor(row.place.offset.x), std::floor(row.place.offset.y)),
        LayerXForm::Multiply(LayerXForm::Translation(-x.frameOrigin.x, -x.frameOrigin.y), x.matrix));
    DAffineTransform inverse;
    ASSERT_TRUE(LayerXForm::Invert(forward, inverse));

    Selection result(source);
    Pelor::Document::TransformMask(result, source, x, 0x1, nullptr);
    ASSERT_TRUE(result.GetMask());
    EXPECT_EQ(result.GetMask()->elementType(), row.type);
    EXPECT_TRUE(result.Flags() & Selection::NeedsFitting);
    // The source is unchanged.
    EXPECT_EQ(coverage(*source.GetMask()), coverage(*before.GetMask()));
    EXPECT_EQ(source.Offset(), before.Offset());

    const DocumentView from(source), to(result);
    const IRect area(to.at, ISize(to.w, to.h));
    double mass = 0, cx = 0, cy = 0, wantMass = 0, wantX = 0, wantY = 0;
    int wrong = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x2 = area.left; x2 < area.right; ++x2) {
            const double v = to(x2, y);
            mass += v;
            cx += v * (x2 + 0.5);
            cy += v * (y + 0.5);
            if (row.kind.exact) {
                const DPoint s = mapped(inverse, x2 + 0.5, y + 0.5);
                const double want = from(int(std::floor(s.x)) + from.at.x, int(std::floor(s.y)) + from.at.y);
                wrong += std::fabs(v - want) > 1e-9;
            }
        }
    for (int y = 0; y < row.place.size.h; ++y)
        for (int x2 = 0; x2 < row.place.size.w; ++x2) {
            const double v = from(x2 + from.at.x, y + from.at.y);
            const DPoint d = mapped(forward, x2 + 0.5, y + 0.5);
            wantMass += v;
            wantX += v * d.x;
            wantY += v * d.y;
        }
    EXPECT_EQ(wrong, 0);
    ASSERT_GT(mass, 0);
    const double det = std::fabs(forward.m11 * forward.m22 - forward.m12 * forward.m21);
    if (row.place.size.w > 1 && row.place.size.h > 1) {
        EXPECT_NEAR(mass, wantMass * det, 0.1 * wantMass * det + 1.5);
    }
    // The centre of mass within a pixel of where the matrix takes it.
    EXPECT_NEAR(cx / mass, wantX / wantMass, 1.0);
    EXPECT_NEAR(cy / mass, wantY / wantMass, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransformMaskTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });


struct FitRow {
    std::string name;
    ISize size;
    DPoint offset;
    IRect block;
    int type;
    // The mask of a layer (else an alpha channel's selection), and whether
    // the layer's fitting cuts it to the document.
    bool layer;
    bool clip;
};

std::vector<FitRow> fitRows()
{
    const struct {
        const char* name;
        ISize size;
        DPoint offset;
        IRect block;
    } placements[] = {
        {"inside", ISize(40, 30), DPoint(10, 20), IRect(3, 4, 30, 25)},
        {"larger than the document", ISize(260, 150), DPoint(-20, -10), IRect(0, 0, 260, 150)},
        {"partly left and above", ISize(70, 50), DPoint(-45, -33), IRect(5, 6, 60, 45)},
        {"partly right and below", ISize(70, 50), DPoint(170, 90), IRect(5, 6, 60, 45)},
        {"wholly outside", ISize(30, 20), DPoint(-100, 300), IRect(2, 2, 20, 15)},
        {"fractional offset", ISize(40, 30), DPoint(10.75, -3.5), IRect(3, 4, 30, 25)},
        {"all zero", ISize(40, 30), DPoint(7, 9), IRect()},
        {"one sample", ISize(1, 1), DPoint(199, 119), IRect(0, 0, 1, 1)},
        {"one row across tiles", ISize(150, 1), DPoint(30, 64), IRect(0, 0, 150, 1)},
    };
    std::vector<FitRow> out;
    for (const auto& p : placements)
        for (int type : {int(ElementType::UInt8), int(ElementType::UInt16), int(ElementType::Float)})
            for (int holder : {0, 1, 2}) {
                // A layer's mask lies at whole pixels.
                if (holder != 0 && p.offset.x != std::floor(p.offset.x))
                    continue;
                out.push_back({Pelor::Test::caseNameOf(std::string(p.name) + " " +
                                                       (type == ElementType::UInt8    ? "8"
                                                        : type == ElementType::UInt16 ? "16"
                                                                                      : "float") +
                                                       (holder == 0   ? " selection"
                                                        : holder == 1 ? " layer"
                                                                      : " layer clipped")),
                               p.size, p.offset, p.block, type, holder != 0, holder == 2});
            }
    return out;
}

void PrintTo(const FitRow& row, std::ostream* os)
{
    *os << row.name;
}

class FitMaskTable : public ::testing::TestWithParam<FitRow> {};

// Fitting moves no sample and changes none: every document pixel keeps its
// coverage (with the clip, those outside the document are cut), in the
// mask's own sample type, and the trusted bounds are those of the samples.
TEST_P(FitMaskTable, KeepsEveryDocumentSample)
{
    const FitRow& row = GetParam();
    Pelor::Document::DocumentData document;
    document.SetSize(ISize(200, 120));
    const DataChannel::shared_ptr_t mask = rampMask(row.size, row.type, row.block);
    const std::vector<double> source = coverage(*mask);
    DataChannel::shared_ptr_t fitted;
    DPoint fittedAt;
    IRect b;
    Selection selection;
    Pelor::SharedPtr<Pelor::Document::RasterLayer> layer(new Pelor::Document::RasterLayer);
    if (row.layer) {
        layer->SetMask(mask);
        layer->SetMaskOffset(IPoint(int(row.offset.x), int(row.offset.y)));
        if (row.clip)
            layer->SetFlags(layer->Flags() | Pelor::Document::Layer::FitContentToDocument);
        layer->InvalidateMask();
        layer->UpdateThumbnail(document, 0x1);
        EXPECT_FALSE(layer->Flags() & Pelor::Document::Layer::MaskNotFitted);
        fitted = layer->Mask();
        fittedAt = layer->MaskOffset();
        b = layer->GetMaskBounds();
    } else {
        selection.SetMask(mask);
        selection.SetOffset(row.offset);
        Pelor::Document::FitMask(selection, document, 0);
        EXPECT_EQ(selection.Flags() & (Selection::NeedsFitting | Selection::FittingClips), 0u);
        fitted = selection.GetMask();
        fittedAt = selection.Offset();
        b = selection.GetBounds();
    }
    // The source channel itself is not written.
    EXPECT_EQ(coverage(*mask), source);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->elementType(), row.type);
    const DocumentView was(mask, row.layer ? DPoint(int(row.offset.x), int(row.offset.y)) : row.offset);
    const DocumentView is(fitted, fittedAt);
    const IRect docRect(ISize(200, 120));
    const IRect wasRect(was.at, ISize(was.w, was.h));
    const IRect area = wasRect.united(IRect(is.at, ISize(is.w, is.h))).united(docRect);
    int changed = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const bool cut = row.clip && !docRect.contains(IPoint(x, y));
            changed += std::fabs(is(x, y) - (cut ? 0.0 : was(x, y))) > 0;
        }
    EXPECT_EQ(changed, 0);
    // Unclipped, the mask covers the document.
    if (!row.clip) {
        EXPECT_TRUE(IRect(is.at, ISize(is.w, is.h)).contains(docRect));
    }
    EXPECT_EQ(is.at.x % 64, 0);
    EXPECT_EQ(is.at.y % 64, 0);
    // The cached bounds hold every non-zero sample.
    const std::vector<double>& v = is.v;
    IRect found(is.w, is.h, 0, 0);
    for (int y = 0; y < is.h; ++y)
        for (int x = 0; x < is.w; ++x)
            if (v[size_t(y) * size_t(is.w) + size_t(x)] != 0)
                found = IRect(std::min(found.left, x), std::min(found.top, y), std::max(found.right, x + 1),
                              std::max(found.bottom, y + 1));
    if (!found.isEmpty()) {
        EXPECT_TRUE(b.contains(found)) << b.left << "," << b.top << "," << b.right << "," << b.bottom;
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, FitMaskTable, ::testing::ValuesIn(fitRows()),
                         [](const ::testing::TestParamInfo<FitRow>& info) { return info.param.name; });


// The destination of a transform holds the source transformed and nothing
// of its own: an all-zero source leaves it without content, whatever it
// held, for every kind.
TEST(TransformMask, AnEmptySourceLeavesTheDestinationEmpty)
{
    for (const Kind& k : kKinds) {
        Selection source;
        source.SetMask(rampMask(ISize(40, 30), ElementType::UInt16, IRect()));
        source.SetOffset(DPoint(70, 10));
        Selection destination;
        destination.SetMask(rampMask(ISize(40, 30), ElementType::UInt8, IRect(0, 0, 40, 30)));
        Pelor::Document::TransformMask(destination, source, recordFor(source, k), 0x800, nullptr);
        EXPECT_TRUE(destination.GetBounds().isEmpty()) << k.name;
        EXPECT_TRUE(destination.Flags() & Selection::NeedsFitting) << k.name;
        // The source is left as it was.
        EXPECT_TRUE(source.GetBounds().isEmpty()) << k.name;
        EXPECT_EQ(source.GetMask()->size(), ISize(40, 30)) << k.name;
    }
}

} // namespace
} // namespace MaskTransformTestDetail
