#include "document/layers/ShapesFillStroke.h"

#include "cmm/gradient/GradientRender.h"
#include "cmm/manager/ManagerXForm.h"
#include "cmm/profile/Profile.h"
#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/ContentBounds.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/processing/AlphaDissolve.h"
#include "datastorage/processing/CopyNotZero.h"
#include "datastorage/processing/Multiply.h"
#include "datastorage/processing/TileDrivers.h"
#include "document/combiner/LayerCombiner.h"
#include "document/effects/BufferManager.h"
#include "document/layers/OutlineRender.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Pelor::Document {

namespace ShapesFillStrokeDetail {
namespace {

constexpr double kEps = double(1e-6f);
constexpr int kAlpha = DataStorage::ChannelId::Alpha;

bool sameStops(const DataStorage::GradientData& a, const DataStorage::GradientData& b)
{
    if (a.points.size() != b.points.size())
        return false;
    for (size_t i = 0; i < a.points.size(); ++i) {
        const auto& p = a.points[i];
        const auto& q = b.points[i];
        if (std::fabs(double(p.position) - double(q.position)) > kEps || p.colorEnabled != q.colorEnabled ||
            p.opacityEnabled != q.opacityEnabled || p.opacity != q.opacity || !p.color.isEqual(q.color, false))
            return false;
    }
    return true;
}

bool sameGeometry(const DataStorage::GradientPlacement& a, const DataStorage::GradientPlacement& b)
{
    return a.shape == b.shape && a.value1 == b.value1 && a.value2 == b.value2 && a.reverse == b.reverse &&
           a.dither == b.dither && a.angle == b.angle && a.scale == b.scale && std::fabs(a.offsetX - b.offsetX) <= kEps &&
           std::fabs(a.offsetY - b.offsetY) <= kEps && a.wholePixelEnds == b.wholePixelEnds;
}

// The maximum sample of an element type (alpha fully on).
bool fillMax(DataStorage::DataChannel& channel, const IRect& rect)
{
    if (!DataStorage::isStandardElementType(channel.elementType()) ||
        channel.elementType() == DataStorage::ElementType::Double)
        return false;
    channel.fillRectMax(rect);
    return true;
}

} // namespace
} // namespace ShapesFillStrokeDetail

using namespace ShapesFillStrokeDetail;

bool operator==(const ShapesFill& a, const ShapesFill& b)
{
    return a.mode == b.mode && a.color.isEqual(b.color, false) && sameStops(a.gradient, b.gradient) &&
           a.gradient.smooth == b.gradient.smooth && std::fabs(a.offsetX - b.offsetX) <= kEps &&
           std::fabs(a.offsetY - b.offsetY) <= kEps && a.angle == b.angle && a.scale == b.scale &&
           a.gradientType == b.gradientType && a.opacity == b.opacity && a.gradientReserved == b.gradientReserved &&
           a.reverse == b.reverse && a.dither == b.dither && a.alignWithLayer == b.alignWithLayer &&
           a.wholePixelEnds == b.wholePixelEnds;
}

bool operator==(const ShapesStroke& a, const ShapesStroke& b)
{
    if (a.mode != b.mode || a.style != b.style || a.dashes.size() != b.dashes.size())
        return false;
    for (size_t i = 0; i < a.dashes.size(); ++i)
        if (!(a.dashes[i] == b.dashes[i]))
            return false;
    return a.reserved == b.reserved && a.capStyle == b.capStyle && a.joinStyle == b.joinStyle &&
           a.miterLimit == b.miterLimit && a.width == b.width && a.color.isEqual(b.color, false) &&
           a.opacity == b.opacity && a.alignment == b.alignment;
}

float ShapesStroke::Extent() const
{
    if (!Visible())
        return 0.0f;
    const float pen = float(width) * (alignment == 2 ? 2.0f : 1.0f);
    if (joinStyle == 0)
        return std::max(1.0f, pen * 2.0f);
    if (joinStyle == kSvgMiterJoin)
        return std::max(1.0f, pen * 0.5f * std::max(1.0f, miterLimit));
    return std::max(1.0f, pen * 0.5f);
}

namespace Private {

DataStorage::GradientPlacement GradientPlacementOf(const ShapesFill& fill)
{
    DataStorage::GradientPlacement g;
    g.shape = fill.gradientType;
    g.value1 = fill.opacity;
    g.value2 = fill.gradientReserved;
    g.reverse = fill.reverse;
    g.dither = fill.dither;
    g.offsetX = fill.offsetX;
    g.offsetY = fill.offsetY;
    g.angle = fill.angle;
    g.scale = fill.scale;
    g.wholePixelEnds = fill.wholePixelEnds;
    return g;
}

sShapesLayerFillCache& sShapesLayerFillCache::Get(Buffers& buffers)
{
    const SharedPtr<sShapesLayerFillCache> cache =
        buffers.GetObject<sShapesLayerFillCache>(QStringLiteral("ShapesLayerFillCache"), true);
    // The manager keeps it alive.
    return *cache;
}

void PrepareFillMasks(const ShapesStroke& stroke, Buffers& buffers, DataStorage::PixelPlane& plane,
                      DataStorage::DataChannel*& fillMask, DataStorage::DataChannel*& strokeMask)
{
    fillMask = nullptr;
    strokeMask = nullptr;
    if (!plane.hasChannel(kAlpha))
        return;
    fillMask = plane.channelForWrite(kAlpha);
    if (stroke.mode == 0)
        return;
    sShapesLayerFillCache& cache = sShapesLayerFillCache::Get(buffers);
    const DataStorage::ChannelSet present = plane.presentChannels(DataStorage::ChannelSet(0x7ffffffeu));
    if (!cache.strokePlane || cache.strokePlane->size() != plane.size() ||
        cache.strokePlane->presentChannels(DataStorage::ChannelSet(0x7ffffffeu)) != present) {
        cache.strokePlane = new DataStorage::PixelPlane(present, DataStorage::ElementType::UInt8, fillMask->size(),
                                                        plane.profile());
        cache.strokeColorValid = false;
    }
    strokeMask = cache.strokePlane->channelForWrite(kAlpha);
    cache.strokeOpacity = float(stroke.opacity) / 100.0f;
    if (cache.strokeColorValid && stroke.color.isEqual(cache.strokeColor, false))
        return;
    cache.strokeColor = stroke.color;
    cache.strokeColorValid = true;
    const DataStorage::PixelFormat format =
        cache.strokePlane->pixelFormat(DataStorage::ChannelSet(DataStorage::kColorChannels));
    if (format.count() == 0)
        return;
    std::vector<uint8_t> pixel(size_t(format.pixelSize()), 0);
    stroke.color.convertTo(format, CMM::profileOf(cache.strokePlane->profile()), pixel.data(), DataStorage::sXFormOptions());
    DataStorage::fillRect(*cache.strokePlane, cache.strokePlane->rect(), pixel.data(), format);
}

void CopyImageAlpha(DataStorage::DataChannel& channel, const QImage& image, const IRect& rect, int byteOffset,
                    int pixelSize)
{
    const IRect clipped = rect.intersected(channel.rect());
    if (clipped.isEmpty())
        return;
    const int w = clipped.width(), h = clipped.height();
    const int type = channel.elementType();
    const int size = DataStorage::elementTypeSize(type);
    if (size <= 0 || !DataStorage::canConvert(type, DataStorage::ElementType::UInt8))
        return;
    const uchar* first = image.constScanLine(clipped.top - rect.top) + size_t(clipped.left - rect.left) * size_t(pixelSize) +
                         size_t(byteOffset);
    std::vector<uint8_t> converted(size_t(w) * size_t(h) * size_t(size));
    DataStorage::convertMemory2D(converted.data(), first, type, DataStorage::ElementType::UInt8, w, h, size, pixelSize,
                                 w * size, image.bytesPerLine());
    DataStorage::setData(channel, clipped, converted.data(), unsigned(w * size), DataStorage::CopyThreads::Caller);
}

namespace {

// The covered part of the fill mask takes the gradient's colours, and its
// coverage the gradient's alpha.
void applyGradient(const ISize& documentSize, const IPoint& planeOrigin, const ShapesFill& fill, Buffers& buffers,
                   DataStorage::PixelPlane& plane, DataStorage::DataChannel* fillMask, const IRect& covered)
{
    const ISize area = fill.alignWithLayer ? ISize(covered.width(), covered.height()) : documentSize;
    if (area.w <= 0 || area.h <= 0)
        return;
    sShapesLayerFillCache& cache = sShapesLayerFillCache::Get(buffers);
    sShapesLayerFillCache::Slot& slot = fill.alignWithLayer ? cache.layerSlot : cache.documentSlot;
    const DataStorage::ChannelSet present = plane.presentChannels(DataStorage::ChannelSet(0x7ffffffeu));
    const DataStorage::GradientPlacement geometry = GradientPlacementOf(fill);
    bool render = false;
    if (!slot.plane || slot.plane->size() != area || slot.plane->commonType() != plane.commonType() ||
        slot.plane->presentChannels(DataStorage::ChannelSet(0x7ffffffeu)) != present ||
        slot.plane->profile() != plane.profile()) {
        slot.plane = new DataStorage::PixelPlane(present, plane.commonType(), area, plane.profile());
        render = true;
    } else if (!sameStops(slot.gradient, fill.gradient) || slot.gradient.smooth != fill.gradient.smooth ||
               !sameGeometry(slot.geometry, geometry)) {
        render = true;
    }
    if (render) {
        slot.gradient = fill.gradient;
        slot.geometry = geometry;
        const IRect whole(area);
        outlineRenderWork.add(uint64_t(area.w) * uint64_t(area.h));
        DataStorage::renderGradient(*slot.plane, slot.gradient, DataStorage::computeGradientGeometry(geometry, whole),
                                    DataStorage::Region(whole), nullptr, 0, nullptr);
    }
    // The document's gradient lies at minus the plane's origin; an origin of
    // INT_MIN (a layer saturated at the far edge) has no int negation.
    const auto negated = [](int v) { return v == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -v; };
    const IPoint at =
        fill.alignWithLayer ? IPoint(covered.left, covered.top) : IPoint(negated(planeOrigin.x), negated(planeOrigin.y));
    for (int id = 1; id <= 12; ++id) {
        if (!plane.hasChannel(id) || !slot.plane->hasChannel(id))
            continue;
        DataStorage::DataChannel* target = plane.channelForWrite(id);
        const DataStorage::DataChannel* gradient = slot.plane->channel(id);
        const auto op = DataStorage::createDataProcessing_copy_not_zero(target->elementType(), gradient->elementType(),
                                                                        fillMask->elementType());
        if (!op)
            continue;
        DataStorage::ProcessingTarget t;
        t.channel = target;
        t.region = DataStorage::Region(covered);
        DataStorage::ProcessingSource g;
        g.channel = gradient;
        g.offset = at;
        DataStorage::ProcessingSource m;
        m.channel = fillMask;
        DataStorage::runDataProcessing2(op.get(), t, g, m, nullptr);
    }
    if (const DataStorage::DataChannel* gradientAlpha = slot.plane->channel(kAlpha)) {
        const auto op = DataStorage::createDataProcessing_mul(fillMask->elementType(), fillMask->elementType(),
                                                              gradientAlpha->elementType());
        if (op) {
            DataStorage::ProcessingTarget t;
            t.channel = fillMask;
            t.region = DataStorage::Region(covered);
            DataStorage::ProcessingSource a;
            a.channel = fillMask;
            DataStorage::ProcessingSource g;
            g.channel = gradientAlpha;
            g.offset = at;
            DataStorage::runDataProcessing2(op.get(), t, a, g, nullptr);
        }
    }
}

} // namespace

void FinishFill(const ISize& documentSize, const IPoint& planeOrigin, const ShapesFill& fill, Buffers& buffers,
                DataStorage::DataChannel* strokeMask, DataStorage::PixelPlane& plane,
                DataStorage::DataChannel* fillMask)
{
    if (!fillMask)
        return;
    const IRect covered = DataStorage::contentBounds(*fillMask, fillMask->rect());
    if (!covered.isEmpty()) {
        if (fill.mode == 2)
            applyGradient(documentSize, planeOrigin, fill, buffers, plane, fillMask, covered);
        else if (fill.mode == 1)
            FillColourChannels(plane, fill.color, covered);
    }
    sShapesLayerFillCache& cache = sShapesLayerFillCache::Get(buffers);
    if (strokeMask && cache.strokePlane)
        BlendThroughMask(plane, DataStorage::Region(cache.strokePlane->rect()),
                         plane.presentChannels(DataStorage::ChannelSet(0x7ffffffeu)), *cache.strokePlane, *strokeMask,
                         cache.strokeOpacity, IPoint(0, 0), 2, true, buffers, 0);
}

void BlendThroughMask(DataStorage::PixelPlane& target, const DataStorage::Region& region,
                      DataStorage::ChannelSet channels, const DataStorage::PixelPlane& source,
                      const DataStorage::DataChannel& mask, float opacity, const IPoint& sourceOffset, int mode,
                      bool includeAlpha, Buffers& buffers, int seed)
{
    const IRect bounds = region.boundingRect();
    if (bounds.isEmpty())
        return;
    const auto down = [](int v) { return v < 64 ? 0 : v / 64 * 64; };
    const auto up = [](int v, int limit) { return std::min(int((int64_t(v) + 63) / 64 * 64), limit); };
    const IRect work(down(bounds.left), down(bounds.top), up(bounds.right, target.width()),
                     up(bounds.bottom, target.height()));
    const DataStorage::DataChannel* backdropAlpha = nullptr;
    if (target.hasChannel(kAlpha) && target.channelCount() > 1) {
        backdropAlpha = target.channel(kAlpha);
    } else {
        const int type = target.commonType();
        DataStorage::PixelPlane* opaque =
            buffers.GetBuffer(QStringLiteral("CmbFn_Alpha"), type, target.size(), DataStorage::ChannelSet(0x2000u), true);
        if (!opaque || !opaque->hasChannel(kAlpha) || !fillMax(*opaque->channelForWrite(kAlpha), work))
            return;
        backdropAlpha = opaque->channel(kAlpha);
    }
    const DataStorage::DataChannel* through = &mask;
    if (mode == 3) {
        DataStorage::PixelPlane* dissolved = buffers.GetBuffer(QStringLiteral("CmbFn_dissAlpha"), mask.elementType(),
                                                               mask.size(), DataStorage::ChannelSet(0x2000u), true);
        const auto op = DataStorage::createDataProcessing_alpha_dissolve(mask.elementType(), mask.elementType(), seed);
        if (!dissolved || !op)
            return;
        op->setOpacity(opacity);
        DataStorage::ProcessingTarget t;
        t.channel = dissolved->channelForWrite(kAlpha);
        t.region = region;
        DataStorage::ProcessingSource m;
        m.channel = &mask;
        DataStorage::runDataProcessing1(op.get(), t, m, nullptr);
        through = dissolved->channel(kAlpha);
    }
    const LayerCombiner::BlendFunction blend = LayerCombiner::GetBlendFunction(mode);
    if (!blend)
        return;
    const DataStorage::ChannelSet set = includeAlpha ? channels : DataStorage::ChannelSet(channels.bits() & ~0x2000u);
    blend(target, region, &set, target, backdropAlpha, source, opacity, through, &sourceOffset, &sourceOffset, &buffers);
}

} // namespace Private
} // namespace Pelor::Document
