// Document layers from the layer descriptions of an SVG load: groups,
// shapes, raster, text and text-on-path layers inserted in document order,
// the last element on top.

#include "datastorage/core/ImageLimits.h"
#include "app/VisibleText.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/effects/BufferManager.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "datastorage/core/Region.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/svg/SvgRecords.h"

#include <cmath>

namespace Pelor::Document::FileFormat {

namespace {

using Buffers = DataStorage::tBufferMgr<DataStorage::PixelPlane>;

struct LayerContext {
    DocumentData& document;
    DataStorage::ProgressData* progress;
    // What the layers could not draw, for the load's damage.
    QStringList& damage;
    // Visible layers without the channel bit 0x4000.
    DataStorage::ChannelSet channels() const { return DataStorage::ChannelSet(document.Channels().bits() & ~0x4000u); }
};

void addLayers(LayerContext& context, const std::vector<SVGLayerStruct::ptr>& descriptions, uint32_t parent);

void commonSteps(Layer& layer, const SVGLayerStruct& d, const LayerContext& context, bool locks, float opacity)
{
    layer.SetName(d.name);
    layer.SetFlags(1);
    if (locks)
        layer.SetLocks(0);
    layer.SetChannels(context.channels());
    Layer::CombinerPtr combiner(new LayerCombiner());
    combiner->SetMode(2);
    combiner->SetOpacity(std::isfinite(opacity) ? opacity : 1.0f);
    layer.SetCombiner(combiner);
}

DataStorage::PixelPlane::ptr_t emptyPlane(const DocumentData& document)
{
    return DataStorage::PixelPlane::ptr_t(new DataStorage::PixelPlane(
        DataStorage::ChannelSet(document.Channels().bits() & ~0x4000u), document.ColorType(), ISize(0, 0),
        document.Profile()));
}

uint32_t insert(LayerContext& context, Layer::ptr_t& layer, uint32_t parent)
{
    return context.document.AddLayer(layer, parent, 0, 1);
}

void addGroup(LayerContext& context, SVGLayerStruct& d, uint32_t parent)
{
    auto* group = new LayerGroup();
    Layer::ptr_t layer(group);
    commonSteps(*group, d, context, false, float(d.opacity));
    const uint32_t id = insert(context, layer, parent);
    if (id != 0)
        addLayers(context, d.children, id);
}

void addShapes(LayerContext& context, SVGLayerStruct& d, uint32_t parent)
{
    DataStorage::ProgressStage stage(context.progress);
    auto* shapes = new ShapesLayer();
    Layer::ptr_t layer(shapes);
    commonSteps(*shapes, d, context, true, float(d.opacity));
    d.shapes.Detach();
    shapes->SetData(d.shapes);
    ShapesLayer::sDataHolder& data = *d.shapes;
    data.plane = emptyPlane(context.document);
    data.UpdateBounds(*shapes, data.GetXForm(false));
    Buffers buffers;
    if (!data.Render(context.document.Size(), buffers, nullptr))
        context.damage.append(
            QStringLiteral("the shape %1 is too large to draw within the picture limits; it is left out")
                .arg(d.name.isEmpty() ? QStringLiteral("without an id")
                                      : QStringLiteral("\"%1\"").arg(visibleText(d.name))));
    d.id = int(insert(context, layer, parent));
}

void addRaster(LayerContext& context, SVGLayerStruct& d, uint32_t parent)
{
    auto* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    layer->SetName(d.name);
    layer->SetFlags(1);
    layer->SetLocks(0);
    // The document's layers carry alpha: an opaque picture gets an opaque
    // alpha channel, so that the layer's bounds and its free transform see
    // its pixels.
    if (d.plane && !d.plane->hasChannel(DataStorage::ChannelId::Alpha)) {
        d.plane.Detach();
        d.plane->addChannel(DataStorage::ChannelId::Alpha, d.plane->colorType());
        const uint8_t opaque = 255;
        const DataStorage::PixelFormat alpha({DataStorage::ChannelId::Alpha}, DataStorage::ElementType::UInt8);
        DataStorage::fillRect(*d.plane, d.plane->rect(), &opaque, alpha);
    }
    raster->SetPlane(d.plane);
    raster->SetOffset(IPoint(d.x, d.y));
    raster->SetMaskOffset(IPoint(d.bounds.left, d.bounds.top));
    commonSteps(*raster, d, context, true, float(d.opacity));
    // The image placed by its transform: a pure translation moves the
    // layer; any other matrix is the layer's free transform, resampled into
    // the transformed image's box.
    const DAffineTransform& m = d.transform;
    if (d.plane && m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1 && m.isAffine()) {
        raster->SetOffset(IPoint(floorToInt(std::round(m.m31)), floorToInt(std::round(m.m32))));
    } else if (d.plane) {
        // The image's own pixel frame at the origin, mapped by the matrix.
        raster->SetOffset(IPoint(0, 0));
        LayerXForm xform;
        xform.SetFrame(DPoint(0, 0), DPoint(d.plane->width(), d.plane->height()));
        xform.matrix = m;
        if (LayerXForm::Invert(m, xform.inverse)) {
            // The flags set above cleared the stale bounds the transform
            // maps: find them again.
            raster->Invalidate();
            Buffers buffers;
            raster->Transform(*raster, xform, context.document.Size(), &buffers);
        }
    }
    d.id = int(insert(context, layer, parent));
}

// The page in the text's layout coordinates, a pixel wider each way, for a
// render of what the page shows: a line of text may run on far past it. An
// empty region (the whole text) where the placement has no inverse.
DataStorage::Region pageInLayout(const TextLayer::sDataHolder& data, const ISize& page)
{
    const LayerXForm x = data.GetXForm(data.origin);
    if (!x.Invertible())
        return {};
    DRect r;
    DAffineTransform::MapRect(x.inverse, DRect(-1, -1, page.w + 1, page.h + 1), r);
    const double limit = DataStorage::kMaxImageSide;
    const double left = std::floor(r.left), top = std::floor(r.top), right = std::ceil(r.right),
                 bottom = std::ceil(r.bottom);
    if (!(left >= -limit && top >= -limit && right <= limit && bottom <= limit && left < right && top < bottom))
        return {};
    return DataStorage::Region(IRect(int(left), int(top), int(right), int(bottom)));
}

void addText(LayerContext& context, SVGLayerStruct& d, uint32_t parent)
{
    DataStorage::ProgressStage stage(context.progress);
    auto* text = new TextLayer();
    Layer::ptr_t layer(text);
    commonSteps(*text, d, context, true, 1.0f);
    text->SetMaskOffset(IPoint(0, 0));
    d.text.Detach();
    text->SetData(d.text);
    TextLayer::sDataHolder& data = *d.text;
    data.document->setUndoRedoEnabled(true);
    data.origin = DPoint(d.x, d.y);
    text->SetPosition(d.x, d.y);
    data.plane = emptyPlane(context.document);
    data.Render(pageInLayout(data, context.document.Size()), QAbstractTextDocumentLayout::PaintContext(), nullptr);
    d.id = int(insert(context, layer, parent));
}

void addTextOnPath(LayerContext& context, SVGLayerStruct& d, uint32_t parent)
{
    auto* text = new TextOnPathLayer();
    Layer::ptr_t layer(text);
    commonSteps(*text, d, context, true, 1.0f);
    text->SetOffset(IPoint(d.x, d.y));
    d.textOnPath.Detach();
    text->SetData(d.textOnPath);
    TextOnPathLayer::sDataHolder& data = *d.textOnPath;
    data.plane = emptyPlane(context.document);
    Buffers buffers;
    TextOnPathLayer::sDataHolder::UpdateLayout(*text, data, context.document.Size(), buffers, nullptr);
    d.id = int(insert(context, layer, parent));
}

void addLayers(LayerContext& context, const std::vector<SVGLayerStruct::ptr>& descriptions, uint32_t parent)
{
    DataStorage::ProgressStage stage(context.progress);
    const double share = descriptions.empty() ? 1.0 : 1.0 / double(descriptions.size());
    for (const SVGLayerStruct::ptr& d : descriptions) {
        if (context.progress)
            context.progress->nextStage(share);
        switch (d->kind) {
        case SVGLayerStruct::Group: addGroup(context, *d, parent); break;
        case SVGLayerStruct::Shapes: addShapes(context, *d, parent); break;
        case SVGLayerStruct::Raster: addRaster(context, *d, parent); break;
        case SVGLayerStruct::Text: addText(context, *d, parent); break;
        case SVGLayerStruct::TextOnPath: addTextOnPath(context, *d, parent); break;
        default: break;
        }
    }
}

} // namespace

void SvgFileStruct::CreateDocumentLayers(DocumentData& document, ActiveLayers& active,
                                         DataStorage::ProgressData* progress)
{
    if (layerRoot->children.empty())
        throwFormatError("Read error!", QStringLiteral("the document has nothing to draw: no element of it makes a "
                                                       "layer"));
    LayerContext context{document, progress, m_damage};
    addLayers(context, layerRoot->children, 0);
    active.ids.push_back(1);
}

} // namespace Pelor::Document::FileFormat
