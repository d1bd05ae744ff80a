// The layer visitor of a PSD save and the filling of one record.

#include "fileformat/psd/PsdLayerVisitor.h"

#include "datastorage/core/Region.h"
#include "datastorage/morphology/CircleFilter.h"
#include "datastorage/planes/ContentBounds.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/core/DocPath.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "fileformat/psd/PsdDescriptorValues.h"
#include "fileformat/psd/PsdEffects.h"
#include "fileformat/psd/PsdFileStruct.h"
#include "fileformat/psd/PsdKeptRecord.h"
#include "fileformat/psd/PsdKeys.h"
#include "fileformat/psd/PsdTextLayers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

int floorToInt(double v)
{
    const double f = std::floor(v);
    return f != f ? 0 : int(std::clamp(f, -2147483648.0, 2147483647.0));
}

// Whether the channel holds one value over the rectangle, full (on) or
// none.
bool uniformly(const DataStorage::DataChannel& channel, const IRect& rect, bool on)
{
    alignas(8) unsigned char value[8] = {};
    if (!channel.isUniform(rect, value))
        return false;
    switch (channel.elementType()) {
    case DataStorage::ElementType::UInt8: return value[0] == (on ? 255 : 0);
    case DataStorage::ElementType::UInt16: {
        uint16_t v;
        std::memcpy(&v, value, sizeof v);
        return v == (on ? 65535 : 0);
    }
    case DataStorage::ElementType::Float: {
        float v;
        std::memcpy(&v, value, sizeof v);
        return v == (on ? 1.0f : 0.0f);
    }
    default: return false;
    }
}

// Whether the group's mask is the bare clip of its artboard's rectangle:
// on over the rectangle and off elsewhere, as the artboard clips by itself.
bool bareArtboardClip(const Layer& group, const IRect& board)
{
    const DataStorage::DataChannel::shared_ptr_t& mask = group.Mask();
    if (board.isEmpty() || !mask || (group.Channels().bits() & Layer::kMaskBit.bits()) == 0)
        return false;
    const IPoint at(floorToInt(group.MaskOffset().x), floorToInt(group.MaskOffset().y));
    const IRect local = board.translated(-at.x, -at.y);
    if (local.intersected(mask->rect()) != local)
        return false;
    if (!uniformly(*mask, local, true))
        return false;
    // The region is held here: its rectangles are a reference into it.
    const DataStorage::Region outside = DataStorage::Region(mask->rect()).subtracted(DataStorage::Region(local));
    for (const IRect& rest : outside.rects())
        if (!uniformly(*mask, rest, false))
            return false;
    return true;
}

// The record without its user mask (a mask rendered from a vector mask
// stays).
void dropUserMask(PsdLayerRecord& record)
{
    if (record.realMask.present)
        return;
    record.channels.erase(std::remove_if(record.channels.begin(), record.channels.end(),
                                         [](const PsdChannelEntry& e) { return e.sourceChannel == kPsdMaskId; }),
                          record.channels.end());
    record.maskRect = IRect();
    record.maskFlags = 0;
    record.maskDefaultColor = 0;
}

IRect grownBy(const IRect& rect, int by)
{
    return IRect(rect.left - by, rect.top - by, rect.right + by, rect.bottom + by);
}

// A channel of the rectangle's size holding the source's part in it.
DataStorage::DataChannel::shared_ptr_t copyOf(const DataStorage::DataChannel& source, const IRect& rect, int type)
{
    DataStorage::DataChannel::shared_ptr_t copy(
        new DataStorage::DataChannel(ISize(std::max(rect.width(), 0), std::max(rect.height(), 0)), type));
    DataStorage::copyRect(*copy, source, rect, IPoint(0, 0));
    return copy;
}

// The mask's part that does not show the layer fully, in mask coordinates
// (empty where it shows it everywhere).
IRect notShowingBounds(const DataStorage::DataChannel& mask)
{
    switch (mask.elementType()) {
    case DataStorage::ElementType::UInt8: {
        const uint8_t full = 255;
        return DataStorage::tContentBounds(mask, mask.rect(), &full);
    }
    case DataStorage::ElementType::UInt16: {
        const uint16_t full = 65535;
        return DataStorage::tContentBounds(mask, mask.rect(), &full);
    }
    case DataStorage::ElementType::Float: {
        const float full = 1.0f;
        return DataStorage::tContentBounds(mask, mask.rect(), &full);
    }
    default: return mask.rect();
    }
}

int64_t areaOf(const IRect& rect)
{
    return rect.isEmpty() ? 0 : int64_t(rect.width()) * rect.height();
}

// The layer's user mask: its part that differs from the value outside it,
// 0 (hidden) or, for a mask over the whole page that shows the layer about
// a smaller part (as a file's mask of the default colour 255 is read), 255.
// A mask of one value keeps one sample of it.
void addUserMask(PsdLayerRecord& record, Layer& layer, const IRect& page, int elementType)
{
    const DataStorage::DataChannel::shared_ptr_t& mask = layer.Mask();
    if (!mask)
        return;
    const IPoint at(floorToInt(layer.MaskOffset().x), floorToInt(layer.MaskOffset().y));
    IRect part = layer.GetMaskBounds();
    uint8_t outside = 0;
    if (mask->rect().translated(at).contains(page)) {
        const IRect notShowing = notShowingBounds(*mask);
        if (areaOf(notShowing) < areaOf(part)) {
            part = notShowing;
            outside = 255;
        }
    }
    if (part.isEmpty())
        part = IRect(0, 0, 1, 1);
    record.maskRect = part.translated(at);
    record.maskDefaultColor = outside;
    record.channels.push_back({-2, kPsdMaskId, 0, copyOf(*mask, part, elementType)});
    if (!(record.flagWord & Layer::MaskPositionAbsolute))
        record.maskFlags |= 0x1;
    if (!layer.Channels().contains(kPsdMaskId))
        record.maskFlags |= 0x2;
}

// Channel entries without data: the transparency, then one per colour
// channel of the set.
void addEmptyChannels(PsdLayerRecord& record, DataStorage::ChannelSet colours, DataStorage::ChannelSet layerChannels)
{
    record.channels.push_back({-1, kPsdAlphaId, 2, {}});
    int16_t k = 0;
    for (int id = 1; id <= 12; ++id) {
        if (!colours.contains(id))
            continue;
        record.channels.push_back({k, id, 2, {}});
        if (!layerChannels.contains(id))
            record.restrictedChannels.insert(uint32_t(k));
        ++k;
    }
}

// Whether a pixel of the record with alpha lies outside the rendered mask
// (placed at origin, its coverage within `placed`) grown by `reach`
// pixels: pixels within it already carry the shape, and readers that
// applied a rendered copy too would take its edge twice.
bool pixelsPastMask(const PsdLayerRecord& record, const DataStorage::DataChannel& mask, const IPoint& origin,
                    const IRect& placed, int reach)
{
    const auto alpha = std::find_if(record.channels.begin(), record.channels.end(),
                                    [](const PsdChannelEntry& e) { return e.sourceChannel == kPsdAlphaId; });
    if (alpha == record.channels.end() || !alpha->data)
        return false;
    const IRect held = DataStorage::contentBounds(*alpha->data, alpha->data->rect());
    if (held.isEmpty())
        return false;
    const IRect content = held.translated(record.bounds.left, record.bounds.top);
    if (!grownBy(placed, reach).contains(content))
        return true;
    // The coverage about the content, grown by the reach, against the
    // content's alpha, both in 8 bits.
    const IRect area = grownBy(content, reach);
    const DataStorage::DataChannel::shared_ptr_t near =
        copyOf(mask, area.translated(-origin.x, -origin.y), DataStorage::ElementType::UInt8);
    const DataStorage::Region all(near->rect());
    DataStorage::dilateCircle(reach, near.get(), near.get(), &all, nullptr);
    const DataStorage::DataChannel::shared_ptr_t shown = copyOf(*alpha->data, held, DataStorage::ElementType::UInt8);
    const unsigned width = unsigned(content.width());
    std::vector<uint8_t> pixels(size_t(width) * size_t(content.height())), coverage(pixels.size());
    DataStorage::getData(*shown, shown->rect(), pixels.data(), width);
    DataStorage::getData(*near, IRect(reach, reach, reach + content.width(), reach + content.height()),
                         coverage.data(), width);
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != 0 && coverage[i] == 0)
            return true;
    return false;
}

// The 8-bit coverage (its rectangle `placed` on the page) times the user
// mask (its rectangle on the page, its value outside it).
void multiplyByUserMask(DataStorage::DataChannel& coverage, const IRect& placed, const DataStorage::DataChannel& user,
                        const IRect& userRect, uint8_t outside)
{
    DataStorage::DataChannel there(placed.size(), DataStorage::ElementType::UInt8);
    there.fillRect(there.rect(), &outside);
    DataStorage::copyRect(there, user, user.rect(), IPoint(userRect.left - placed.left, userRect.top - placed.top));
    const unsigned width = unsigned(placed.width());
    std::vector<uint8_t> a(size_t(width) * size_t(placed.height())), b(a.size());
    DataStorage::getData(coverage, coverage.rect(), a.data(), width);
    DataStorage::getData(there, there.rect(), b.data(), width);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint8_t((unsigned(a[i]) * b[i] + 127) / 255);
    DataStorage::setData(coverage, coverage.rect(), a.data(), width);
}

} // namespace

void AddPixelChannels(PsdLayerRecord& record, const DataStorage::PixelPlane& plane, const IRect& rect)
{
    int type = plane.commonType();
    if (type == 0)
        type = plane.colorType() ? plane.colorType() : -1;
    if (const DataStorage::DataChannel* alpha = plane.channel(kPsdAlphaId)) {
        record.channels.push_back({-1, kPsdAlphaId, 0, copyOf(*alpha, rect, type)});
    } else {
        DataStorage::DataChannel::shared_ptr_t opaque(
            new DataStorage::DataChannel(ISize(std::max(rect.width(), 0), std::max(rect.height(), 0)), type));
        opaque->fillRectMax(IRect(opaque->size()));
        record.channels.push_back({-1, kPsdAlphaId, 0, opaque});
    }
    int16_t k = 0;
    for (int id = 1; id <= 12; ++id)
        if (const DataStorage::DataChannel* colour = plane.channel(id))
            record.channels.push_back({k++, id, 0, copyOf(*colour, rect, type)});
}

namespace {

// The record's vector mask drawn: its coverage, the place of its pixel
// (0, 0) and its covered part on the page; null where it covers nothing.
struct DrawnMask {
    DocPath::sDataHolder rendered;
    IPoint origin;
    IRect covered;
    IRect placed;
    explicit DrawnMask(const DocPath::sDataHolder& data) : rendered(data) {}
};
std::unique_ptr<DrawnMask> drawnVectorMask(const PsdLayerRecord& record)
{
    if (!record.vectorMask || !record.vectorMask->Data() || !record.vectorMask->Data()->paths)
        return nullptr;
    auto drawn = std::make_unique<DrawnMask>(*record.vectorMask->Data());
    DocPath::Render(drawn->rendered, nullptr);
    const DataStorage::DataChannel& mask = drawn->rendered.mask;
    if (mask.width() < 1 || mask.height() < 1)
        return nullptr;
    drawn->covered = DataStorage::contentBounds(mask, mask.rect());
    if (drawn->covered.isEmpty())
        return nullptr;
    drawn->origin = IPoint(floorToInt(drawn->rendered.offsetX), floorToInt(drawn->rendered.offsetY));
    drawn->placed = drawn->covered.translated(drawn->origin.x, drawn->origin.y);
    return drawn;
}

// How much the vector mask drawn over the record's pixels may change one
// for it to stay on.
constexpr float kMaskSlack = 0.02f;

// Whether the record's vector mask, drawn over its pixels as every reader
// draws a layer's vector mask (each with its own antialiasing of the
// edge), changes none of them by more than kMaskSlack: the pixels carry
// the picture, and a mask that would cut them (a stroke past the outline,
// an antialiased edge, which the mask would cut a second time) cannot stay
// on. True where there are no pixels to cut.
bool maskKeepsPixels(const PsdLayerRecord& record)
{
    const auto alpha = std::find_if(record.channels.begin(), record.channels.end(),
                                    [](const PsdChannelEntry& e) { return e.sourceChannel == kPsdAlphaId; });
    if (alpha == record.channels.end() || !alpha->data || record.bounds.isEmpty())
        return true;
    const std::unique_ptr<DrawnMask> drawn = drawnVectorMask(record);
    if (!drawn)
        return false;
    const IRect rect = alpha->data->rect();
    const unsigned width = unsigned(rect.width());
    const DataStorage::DataChannel::shared_ptr_t values = copyOf(*alpha->data, rect, DataStorage::ElementType::Float);
    const DataStorage::DataChannel::shared_ptr_t coverage =
        copyOf(drawn->rendered.mask, record.bounds.translated(-drawn->origin.x, -drawn->origin.y),
               DataStorage::ElementType::UInt8);
    std::vector<float> a(size_t(width) * size_t(rect.height()));
    std::vector<uint8_t> c(a.size());
    DataStorage::getData(*values, rect, a.data(), width * 4);
    DataStorage::getData(*coverage, rect, c.data(), width);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] * (1.0f - float(c[i]) / 255.0f) > kMaskSlack)
            return false;
    return true;
}

} // namespace

void AddRenderedVectorMask(PsdLayerRecord& record, int elementType)
{
    // Not for a disabled or inverted vector mask. A group's content may lie
    // anywhere: its mask always goes out rendered too.
    const bool group = record.sectionType == PsdOpenFolder || record.sectionType == PsdClosedFolder;
    if ((record.vectorMaskFlags & 0x5) || (!group && record.bounds.isEmpty()))
        return;
    const std::unique_ptr<DrawnMask> drawn = drawnVectorMask(record);
    if (!drawn)
        return;
    const DataStorage::DataChannel& renderedMask = drawn->rendered.mask;
    const IRect& placed = drawn->placed;
    // Pixels about the outline by a stroke's reach are the stroke's; one
    // pixel more allows for another antialiasing of the edge.
    const ShapesStroke* stroke = record.shapesData ? &record.shapesData->stroke : nullptr;
    const int reach = 1 + (stroke && stroke->Visible() ? int(std::ceil(stroke->Extent())) : 0);
    if (!group && !pixelsPastMask(record, renderedMask, drawn->origin, placed, reach))
        return;
    DataStorage::DataChannel::shared_ptr_t mask =
        copyOf(renderedMask, drawn->covered, DataStorage::ElementType::UInt8);
    // Beside a user mask the rendered mask is both masks at once, and the
    // user mask goes out as the real user mask.
    const auto user = std::find_if(record.channels.begin(), record.channels.end(),
                                   [](const PsdChannelEntry& e) { return e.sourceChannel == kPsdMaskId; });
    if (user != record.channels.end() && user->data) {
        if (!(record.maskFlags & 0x2))
            multiplyByUserMask(*mask, placed, *user->data, record.maskRect, record.maskDefaultColor);
        user->psdId = -3;
        user->sourceChannel = kPsdRealMaskId;
        record.realMask.present = true;
        record.realMask.rect = record.maskRect;
        record.realMask.defaultColor = record.maskDefaultColor;
        record.realMask.flags = record.maskFlags;
    }
    record.maskRect = placed;
    record.maskDefaultColor = 0;
    record.maskFlags = 0x8;
    record.channels.push_back({-2, kPsdMaskId, 0, copyOf(*mask, mask->rect(), elementType)});
}

DocPath::ptr_t SavedVectorMask(const Layer& layer, bool keepShapesEditable, uint32_t& flags)
{
    flags = 0;
    if (const auto* shapes = dynamic_cast<const ShapesLayer*>(&layer); shapes && shapes->Data()) {
        // The shapes as the vector mask, placed where the shapes' outline
        // lies (the shapes' position: the layer's offset moved by the
        // stroke's reach, or the place of the pixels a file held for them).
        const ShapesLayer::sDataHolder& data = *shapes->Data();
        PsdKeptRecord read;
        const bool present = data.fileRecord.IsOf(kPsdRecordTag) && ReadPsdKeptRecord(data.fileRecord, read, nullptr) &&
                             read.kind == PsdKeptRecord::Shapes;
        if (keepShapesEditable || present) {
            if (!keepShapesEditable) {
                if (read.maskKey == 0)
                    return DocPath::ptr_t();
                flags = read.maskFlags;
            }
            DocPath::ptr_t path(new DocPath);
            DocPath::sDataHolder& mask = *path->SetModified();
            mask.paths = data.paths;
            mask.SetParams(data.xformParams);
            mask.offsetX = data.position.x;
            mask.offsetY = data.position.y;
            return path;
        }
    }
    if (!layer.VectorMask())
        return DocPath::ptr_t();
    if (PsdKeptMask kept; ReadKeptPsdMask(layer.MaskFileRecord(), kept, nullptr) && kept.vectorMaskInverted)
        flags |= 0x1;
    if (!(layer.Flags() & Layer::VectorMaskLinked))
        flags |= 0x2;
    if (!layer.Channels().contains(17))
        flags |= 0x4;
    return layer.VectorMask();
}

namespace {

// The "lyid" id the layer's record (its group's divider's where `divider`)
// was read with; -1 for none.
int64_t readRecordId(const Layer& layer, bool divider)
{
    PsdKeptBlocks kept;
    if (!layer.BlocksFileRecord().IsOf(kPsdRecordTag) || !ReadPsdKeptBlocks(layer.BlocksFileRecord(), kept, nullptr))
        return -1;
    for (const PsdKeptBlock& block : divider ? kept.dividerBlocks : kept.blocks)
        if (block.key == fourCC("lyid") && block.body.size() == 4)
            return qFromBigEndian<uint32_t>(block.body.constData());
    return -1;
}

} // namespace

PsdLayerRecord MakeLayerRecordFromPlane(const DataStorage::PixelPlane& plane)
{
    PsdLayerRecord record;
    record.layerId = 1;
    record.name = QCoreApplication::translate("Document", "Layer %1").arg(QStringLiteral("1"));
    record.nameSource = fourCC("layr");
    record.psdFlags = 8;
    record.bounds = plane.rect();
    if (const DataStorage::DataChannel* alpha = plane.channel(kPsdAlphaId))
        record.bounds = DataStorage::contentBounds(*alpha, plane.rect());
    if (record.bounds.isEmpty())
        record.bounds = IRect();
    AddPixelChannels(record, plane, record.bounds);
    return record;
}

PsdLayerVisitor::PsdLayerVisitor(const DocumentData& document, bool keepEditable)
    : LayerVisitor(true, false), colorChannels(document.Channels().bits() & 0xFFFF9FFFu),
      documentBounds(IRect(document.Size())), activeLayerIds(document.Active().layers.ids),
      elementType(document.ColorType()), keepTextEditable(keepEditable), keepShapesEditable(keepEditable)
{
    // The pixels the layers hold (their content's bounds, which a layer
    // without a kept rectangle goes out in).
    struct Contents : LayerVisitor {
        Contents() : LayerVisitor(true, true) {}
        void VisitLayer(Layer& layer) override
        {
            const IRect bounds = layer.GetBounds();
            if (!bounds.isEmpty())
                pixels += int64_t(bounds.width()) * int64_t(bounds.height());
        }
        int64_t pixels = 0;
    } contents;
    // The ids the layers were read with; new records' ids come past them.
    struct ReadIds : LayerVisitor {
        explicit ReadIds(std::map<const Layer*, std::array<int64_t, 2>>& ids) : LayerVisitor(true, true), ids(ids) {}
        void VisitGroup(LayerGroup& group) override
        {
            if (group.Id() != 0)
                take(group, {readRecordId(group, false), readRecordId(group, true)});
        }
        void VisitLayer(Layer& layer) override { take(layer, {readRecordId(layer, false), -1}); }
        void take(const Layer& layer, const std::array<int64_t, 2>& read)
        {
            ids[&layer] = read;
            largest = std::max({largest, read[0], read[1]});
        }
        std::map<const Layer*, std::array<int64_t, 2>>& ids;
        int64_t largest = 0;
    } ids(readIds);
    if (document.Root()) {
        document.Root()->Accept(contents);
        document.Root()->Accept(ids);
    }
    nextRecordId = uint32_t(ids.largest + 1);
    keptRectBudget =
        kKeptRectMultiple * (int64_t(documentBounds.width()) * documentBounds.height() + contents.pixels);
}

void PsdLayerVisitor::keptRecordFlags(PsdLayerRecord& record)
{
    if (record.keptBlocks && record.keptBlocks->hasRecordFlags)
        record.psdFlags = uint8_t((record.keptBlocks->recordFlags & ~0x3) | (record.psdFlags & 0x3));
}

uint32_t PsdLayerVisitor::RecordId(const Layer& layer, bool divider)
{
    const auto found = readIds.find(&layer);
    const int64_t read = found != readIds.end() ? found->second[divider ? 1 : 0] : readRecordId(layer, divider);
    if (read > 0 && recordIds.insert(uint32_t(read)).second)
        return uint32_t(read);
    // Past the largest id 0 follows, which is no id.
    while (nextRecordId == 0 || recordIds.count(nextRecordId))
        ++nextRecordId;
    const uint32_t id = nextRecordId++;
    recordIds.insert(id);
    if (read >= 0) {
        const QString whose = divider ? QStringLiteral("its group's closing record's id") : QStringLiteral("its id");
        warnings << PsdSaveLossLine(layer.Name(), read == 0 ? QStringLiteral("%1 as read is 0, which is no id (it is "
                                                                             "saved as %2)")
                                                                  .arg(whose)
                                                                  .arg(id)
                                                            : QStringLiteral("%1 %2 as read is another layer's too "
                                                                             "(it is saved as %3)")
                                                                  .arg(whose)
                                                                  .arg(read)
                                                                  .arg(id));
    }
    return id;
}

void PsdLayerVisitor::FillRecord(PsdLayerRecord& record, Layer& layer, Pixels pixels)
{
    record.layerId = RecordId(layer, false);
    record.name = layer.Name();
    const IPoint offset(floorToInt(layer.Offset().x), floorToInt(layer.Offset().y));
    const DataStorage::PixelPlane::ptr_t& shown = layer.GetPlane();
    const IRect own = pixels == Pixels::WholePlane && shown ? shown->rect() : layer.GetBounds();
    // A layer of no pixels goes out of no place (0, 0, 0, 0), as the readers
    // give such a record back: at its offset, a save of the read of the save
    // wrote it at (0, 0).
    if (!own.isEmpty())
        record.bounds = IRect(own.left + offset.x, own.top + offset.y, own.right + offset.x, own.bottom + offset.y);
    record.offset = offset;
    record.position = layer.Offset();
    if (std::find(activeLayerIds.begin(), activeLayerIds.end(), layer.Id()) != activeLayerIds.end()) {
        selectedRecordIds.insert(record.layerId);
        if (layer.Id() == activeLayerIds.front())
            targetRecordId = record.layerId;
    }
    record.lockWord = layer.Locks();
    record.flagWord = layer.Flags();
    if (!(record.flagWord & Layer::Visible))
        record.psdFlags |= 0x2;
    if (record.lockWord & 0x16)
        record.psdFlags |= 0x1;
    record.clipping = record.flagWord & Layer::ClippedToBelow ? 1 : 0;
    record.blendClipped = record.flagWord & 0x800 ? 1 : 0;
    BuildEffectsDescriptor(record.effectsTree, layer);
    const DataStorage::ChannelSet layerChannels = layer.Channels();

    addUserMask(record, layer, documentBounds, elementType);
    if (layer.MaskFileRecord().IsOf(kPsdRecordTag)) {
        QString why;
        PsdKeptMask kept;
        if (!ReadKeptPsdMask(layer.MaskFileRecord(), kept, &why))
            warnings << PsdSaveLossLine(layer.Name(), QStringLiteral("the mask parameters it was read with are not "
                                                                     "kept, as they do not check (%1)")
                                                          .arg(why));
        record.maskParameters = kept.parameters;
        if (kept.userMaskInverted && record.HasChannel(kPsdMaskId))
            record.maskFlags |= 0x4;
    }
    record.vectorMask = SavedVectorMask(layer, keepShapesEditable, record.vectorMaskFlags);
    keptBlocks(record, layer);
    if (const auto& combiner = layer.Combiner()) {
        record.blendMode = combiner->Mode();
        record.opacity = combiner->Opacity();
        record.fillOpacity = combiner->FillOpacity();
    }
    if (const auto& filter = layer.CombinerFilter()) {
        record.grayRanges.thisLayer = filter->ThisLayer;
        record.grayRanges.underlying = filter->UnderlyingLayer;
    }

    const DataStorage::PixelPlane::ptr_t& plane = layer.GetPlane();
    // A raster layer of a file's record keeps the record's rectangle while
    // its pixels lie within it (transparent margins, a part past the page,
    // none at all), and while it lies within the format's sides and within
    // the page and the layer's plane, grown by their size on every side: a
    // rectangle reaching farther is not what the layer is, and would have
    // the save write pixels without end.
    const PsdKeptBlocks* kept = record.keptBlocks.get();
    bool asRead = kept && kept->hasRect && layer.Kind() == Layer::RasterKind && pixels != Pixels::Page &&
                  kept->rect.contains(IRect(layer.GetBounds()).translated(offset.x, offset.y));
    if (asRead && !kept->rect.isEmpty()) {
        const IRect planeRect = plane ? plane->rect().translated(offset.x, offset.y) : IRect();
        const IRect within = planeRect.isEmpty() ? documentBounds : documentBounds.united(planeRect);
        const int64_t w = within.width(), h = within.height();
        const IRect& r = kept->rect;
        const int64_t area = (int64_t(r.right) - r.left) * (int64_t(r.bottom) - r.top);
        const auto refuse = [&](const QString& why) {
            asRead = false;
            warnings << PsdSaveLossLine(layer.Name(), QStringLiteral("its rectangle as read (%1, %2 to %3, %4) is not "
                                                                     "saved, as %5")
                                                          .arg(r.left)
                                                          .arg(r.top)
                                                          .arg(r.right)
                                                          .arg(r.bottom)
                                                          .arg(why));
        };
        if (r.left < within.left - w || r.top < within.top - h || r.right > within.right + w ||
            r.bottom > within.bottom + h || int64_t(r.right) - r.left > maxRecordSide ||
            int64_t(r.bottom) - r.top > maxRecordSide)
            refuse(QStringLiteral("it reaches far past the page and the layer's pixels, or past the format's %1 "
                                  "pixels a side")
                       .arg(maxRecordSide));
        else if (keptRectPixels + area > keptRectBudget)
            refuse(QStringLiteral("the layers' rectangles as read together reach past %1 times the page and the "
                                  "layers' pixels")
                       .arg(kKeptRectMultiple));
        else
            keptRectPixels += area;
    }
    if (asRead)
        record.bounds = kept->rect;
    if (!plane || plane->width() < 1 || plane->height() < 1 || (asRead && kept->rect.isEmpty())) {
        addEmptyChannels(record, colorChannels, layerChannels);
        return;
    }
    if ((record.bounds.isEmpty() && !asRead) || pixels == Pixels::Page)
        record.bounds = documentBounds;
    record.nameSource = fourCC("layr");
    const IRect source(record.bounds.left - offset.x, record.bounds.top - offset.y, record.bounds.right - offset.x,
                       record.bounds.bottom - offset.y);
    const size_t first = record.channels.size();
    AddPixelChannels(record, *plane, source);
    for (size_t k = first; k < record.channels.size(); ++k) {
        const PsdChannelEntry& entry = record.channels[k];
        if (entry.psdId >= 0 && !layerChannels.contains(entry.sourceChannel))
            record.restrictedChannels.insert(uint32_t(entry.psdId));
    }
}

void PsdLayerVisitor::EnterGroup(LayerGroup& group)
{
    if (group.Id() == 0)
        return;
    PsdLayerRecord record;
    record.layerId = RecordId(group, true);
    record.name = QString::fromLatin1(kPsdDividerName);
    record.sectionType = PsdSectionEnd;
    record.nameSource = fourCC("lset");
    record.psdFlags = 24;
    addEmptyChannels(record, colorChannels, colorChannels);
    // The divider's own blocks as read (its sheet colour), kept with the
    // group; the group's record tells where they do not check.
    PsdKeptBlocks read;
    if (group.BlocksFileRecord().IsOf(kPsdRecordTag) && ReadPsdKeptBlocks(group.BlocksFileRecord(), read, nullptr) &&
        !read.dividerBlocks.empty()) {
        auto divider = std::make_shared<PsdKeptBlocks>();
        divider->blocks = read.dividerBlocks;
        record.keptBlocks = divider;
    }
    records.push_back(record);
}

void PsdLayerVisitor::LeaveGroup(LayerGroup& group)
{
    if (group.Id() == 0)
        return;
    PsdLayerRecord record;
    record.nameSource = fourCC("lset");
    record.psdFlags = 24;
    record.sectionType = group.Flags() & Layer::GroupCollapsed ? PsdClosedFolder : PsdOpenFolder;
    record.blendMode = 1;
    FillRecord(record, group);
    keptRecordFlags(record);
    // An artboard's group writes its block again. The mask that holds the
    // artboard's clip goes out too (readers that draw no artboards clip the
    // content by it), unless it is the bare rectangle, which the block
    // gives already.
    PsdKeptRecord artboard;
    if (keptRecord(group.GetFileRecord(), group, PsdKeptRecord::Artboard, artboard)) {
        record.artboardKey = artboard.fillKey;
        record.artboardBlock = artboard.fillBlock;
        if (bareArtboardClip(group, KeptArtboardRect(artboard)))
            dropUserMask(record);
    }
    records.push_back(record);
}

void PsdLayerVisitor::addPixelRecord(Layer& layer, uint8_t flagsByte)
{
    PsdLayerRecord record;
    record.nameSource = fourCC("bgnd");
    record.psdFlags = flagsByte;
    FillRecord(record, layer);
    keepBackground(record, layer);
    records.push_back(record);
}

void PsdLayerVisitor::keepBackground(PsdLayerRecord& record, const Layer& layer) const
{
    const PsdKeptBlocks* kept = record.keptBlocks.get();
    if (!kept || !kept->withoutTransparency || layer.Kind() != Layer::RasterKind || !records.empty() ||
        !record.bounds.contains(documentBounds))
        return;
    const auto alpha = std::find_if(record.channels.begin(), record.channels.end(),
                                    [](const PsdChannelEntry& e) { return e.psdId == -1; });
    const bool masked = std::any_of(record.channels.begin(), record.channels.end(),
                                    [](const PsdChannelEntry& e) { return e.psdId < -1; });
    if (masked || alpha == record.channels.end() || !alpha->data ||
        !uniformly(*alpha->data, alpha->data->rect(), true))
        return;
    record.channels.erase(alpha);
    record.nameSource = fourCC("bgnd");
}

void PsdLayerVisitor::VisitAdjustLayer(AdjustLayer& layer)
{
    PsdLayerRecord record;
    record.nameSource = fourCC("cont");
    record.psdFlags = 24;
    FillRecord(record, layer);
    keptRecordFlags(record);
    record.adjustment = layer.GetAdjustment();
    records.push_back(record);
}

void PsdLayerVisitor::keptBlocks(PsdLayerRecord& record, const Layer& layer)
{
    const KeptFileRecord& kept = layer.BlocksFileRecord();
    if (!kept.IsOf(kPsdRecordTag))
        return;
    auto blocks = std::make_shared<PsdKeptBlocks>();
    QString why;
    if (!ReadPsdKeptBlocks(kept, *blocks, &why)) {
        warnings << PsdSaveLossLine(layer.Name(), QStringLiteral("the blocks it was read with are not kept, as they "
                                                                 "do not check (%1); the layer is saved from its data")
                                                      .arg(why));
        return;
    }
    blocks->asRead = kept.asRead;
    // What the reader made pixels of is pixels in the save.
    QStringList told;
    for (const uint32_t key : blocks->pixelsOf) {
        const QString words = PsdPixelsOfWords(key);
        if (!told.contains(words)) {
            told << words;
            warnings << PsdSaveLossLine(layer.Name(), QStringLiteral("%1 is saved as pixels").arg(words));
        }
    }
    record.keptBlocks = blocks;
}

bool PsdLayerVisitor::keptRecord(const KeptFileRecord& kept, const Layer& layer, uint8_t kind, PsdKeptRecord& record)
{
    if (!kept.IsOf(kPsdRecordTag))
        return false;
    QString why;
    PsdKeptRecord read;
    if (ReadPsdKeptRecord(kept, read, &why)) {
        if (read.kind == kind) {
            record = read;
            return true;
        }
        const auto words = [](uint8_t k) {
            return k == PsdKeptRecord::Shapes     ? QStringLiteral("shapes")
                   : k == PsdKeptRecord::Artboard ? QStringLiteral("a group")
                                                  : QStringLiteral("pixels");
        };
        why = QStringLiteral("it is %1, kept with %2")
                  .arg(read.kind == PsdKeptRecord::Shapes     ? QStringLiteral("a shape record")
                       : read.kind == PsdKeptRecord::Artboard ? QStringLiteral("an artboard record")
                                                              : QStringLiteral("a record of pixels"),
                       words(kind));
    }
    warnings << PsdSaveLossLine(layer.Name(), QStringLiteral("the record it was read from is not kept, as it does not "
                                                             "check (%1); the layer is saved from its data")
                                                  .arg(why));
    return false;
}

// A raster layer of a file's fill goes out as that fill record (its source
// key, flags and fill block with its pixels); any other as a pixel record.
// A pattern fill (in its own block or as a stroke's content) is the
// exception: its record names patterns of the file that are not written, so
// it goes out as the pixel record of its pixels in the rectangle they came
// in, with its vector mask (under the key and on or off as read), its
// stroke and its origination; the save tells that its pattern is pixels.
void PsdLayerVisitor::VisitRasterLayer(RasterLayer& layer)
{
    PsdKeptRecord fill;
    if (!keptRecord(layer.GetFileRecord(), layer, PsdKeptRecord::Pixels, fill)) {
        addPixelRecord(layer, 8);
        return;
    }
    if (fill.fillKey == fourCC("PtFl") || (fill.fillKey == fourCC("vscg") && fill.fillBlock.startsWith("PtFl"))) {
        PsdLayerRecord record;
        record.nameSource = fourCC("bgnd");
        record.psdFlags = 8;
        FillRecord(record, layer, Pixels::WholePlane);
        record.vectorMaskKey = fill.maskKey;
        warnings << PsdSaveLossLine(layer.Name(), QStringLiteral("its pattern fill is saved as pixels"));
        // The pixels are the picture: a vector mask that would cut them
        // (pixels past the outline, a stroke's outer part, an antialiased
        // edge) goes out turned off, as the save tells.
        if (record.vectorMask && !(record.vectorMaskFlags & 0x4) && !maskKeepsPixels(record)) {
            record.vectorMaskFlags |= 0x4;
            warnings << PsdSaveLossLine(layer.Name(), QStringLiteral("its vector mask is saved turned off, as its "
                                                                     "pixels reach past it"));
        }
        records.push_back(record);
        return;
    }
    PsdLayerRecord record;
    record.psdFlags = fill.flags & ~uint8_t(0x3);
    FillRecord(record, layer);
    record.nameSource = fill.sourceKey;
    record.fillKey = fill.fillKey;
    record.fillBlock = fill.fillBlock;
    record.vectorMaskKey = fill.maskKey;
    records.push_back(record);
}

// Shapes go out as the pixels they render unless they are kept editable or
// were read from a fill or shape record, which they become again. As
// pixels they are a pixel record's flags, the pixels not marked irrelevant
// to the picture (0x10): they are the picture, and the read of the save
// takes the record for a pixel layer, which goes out so again.
void PsdLayerVisitor::VisitShapesLayer(ShapesLayer& layer)
{
    const ShapesLayer::sDataHolder::ptr_t& data = layer.Data();
    if (!data)
        return;
    PsdKeptRecord read;
    const bool present = keptRecord(data->fileRecord, layer, PsdKeptRecord::Shapes, read);
    if (!keepShapesEditable && !present) {
        addPixelRecord(layer, 8);
        return;
    }
    // A shape record: its pixels, the shapes data for the fill and stroke
    // blocks, and the shapes as the vector mask (SavedVectorMask).
    PsdLayerRecord record;
    record.psdFlags = 24;
    record.strokeBlock = !PsdFileStruct::IsDefaultStroke(*data);
    // Shapes read from a fill or shape record go out as it was read: its
    // source key, flags and blocks, its vector mask's key and flags, or no
    // vector mask (a fill over the page) when it had none.
    const bool asRead = !keepShapesEditable;
    // The record's flags as read (whether its pixels are irrelevant to the
    // picture), kept editable too.
    if (present)
        record.psdFlags = read.flags & ~uint8_t(0x3);
    if (asRead) {
        record.fillKey = read.fillKey;
        record.strokeBlock = read.strokeBlock;
        record.vectorMaskKey = read.maskKey;
    }
    // The pixels in the rectangle they came in; drawn here for a record that
    // held none, over the page where they are not marked as irrelevant to
    // the picture (flag 0x10, as for shapes drawn from their vector mask):
    // a fill covers the page.
    const bool page = read.withoutPixels && !(read.flags & 0x10);
    if (asRead && read.withoutPixels)
        warnings << PsdSaveLossLine(layer.Name(), QStringLiteral("its pixels are saved as drawn here (the file held none)"));
    FillRecord(record, layer,
               asRead && page                ? Pixels::Page
               : asRead && data->pixelsAsRead ? Pixels::WholePlane
                                              : Pixels::Content);
    if (data->fill.mode == 2 && data->fill.gradient.smooth != GradientSmoothnessWritten(data->fill.gradient))
        warnings << PsdSaveLossLine(layer.Name(), QStringLiteral("its gradient's smoothness of %1 is saved as %2, the most the format holds")
                                                      .arg(data->fill.gradient.smooth)
                                                      .arg(GradientSmoothnessWritten(data->fill.gradient)));
    record.nameSource = asRead ? read.sourceKey : fourCC("shap");
    record.shapesData = data;
    records.push_back(record);
}

// Text goes out as the pixels it renders and, kept editable, with the
// type-tool block of its text (fonts need the GUI application).
void PsdLayerVisitor::VisitTextLayer(TextLayer& layer)
{
    PsdLayerRecord record;
    record.nameSource = fourCC("bgnd");
    record.psdFlags = 8;
    FillRecord(record, layer);
    if (keepTextEditable && !record.bounds.isEmpty() && layer.Data() &&
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        BuildTypeToolInfo(record, *layer.Data());
    records.push_back(record);
}

// Text on a path goes out as the pixels it renders (the format's type-tool
// block holds no path); the save tells that it is no text there.
void PsdLayerVisitor::VisitTextOnPathLayer(TextOnPathLayer& layer)
{
    addPixelRecord(layer, 8);
    warnings << PsdSaveLossLine(layer.Name(), QStringLiteral("its text on a path is saved as pixels"));
}

// A smart object goes out as the pixels it shows, its filters applied; the
// save tells that it is no smart object there.
void PsdLayerVisitor::VisitSmartObjectLayer(SmartObjectLayer& layer)
{
    addPixelRecord(layer, 8);
    warnings << PsdSaveLossLine(layer.Name(), QStringLiteral("its smart object is saved as pixels"));
}

} // namespace Pelor::Document::FileFormat
