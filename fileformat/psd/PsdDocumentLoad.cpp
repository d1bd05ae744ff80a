// The layered load: the layer tree rebuilt from the bottom-first layer
// records (dividers open groups, folder records close them) and the layer
// builders with the settings every layer shares.

#include "fileformat/psd/PsdFileStruct.h"

#include "app/VisibleText.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/workspace/LayerOperations.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/psd/PsdEffects.h"
#include "fileformat/psd/PsdKeptRecord.h"
#include "fileformat/psd/PsdKeys.h"
#include "fileformat/psd/PsdLayerVisitor.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Pelor::Document::FileFormat {

void PsdFileStruct::noteActive(const PsdLayerRecord& record, uint32_t id, std::vector<uint32_t>& active) const
{
    // The selection by ids where the file gives one, else the target
    // layer's record (none for a file without either); the target goes
    // first among the selected, as a save writes its index of the first.
    if (id == 0)
        return;
    if (selectedLayerIds.empty()) {
        if (hasTargetLayer && int32_t(record.layerId) == int16_t(targetLayerIndex))
            active.push_back(id);
    } else if (selectedLayerIds.count(record.layerId)) {
        if (targetLayerId != 0 && record.layerId == targetLayerId)
            active.insert(active.begin(), id);
        else
            active.push_back(id);
    }
}

void PsdFileStruct::ApplyLayerMask(Layer& layer, const PsdChannelEntry& entry, const PsdLayerRecord& record)
{
    if (!entry.data)
        return;
    // The mask keeps the file's depth: a 16-bit or 32-bit file's mask cut
    // to 8 bits came back from every save a step off (10024 as 10023).
    layer.SetMask(entry.data);
    layer.SetMaskOffset(IPoint(record.maskRect.left, record.maskRect.top));
}

void PsdFileStruct::applyCommonSettings(Layer& layer, const PsdLayerRecord& record, DataStorage::ChannelSet channels,
                                        bool vectorMask, bool blendIf)
{
    uint32_t set = channels.bits() & ~Layer::kMaskBit.bits();
    if (vectorMask && record.vectorMask) {
        layer.SetVectorMask(record.vectorMask);
        if (!(record.vectorMaskFlags & 0x2))
            layer.SetFlags(layer.Flags() | Layer::VectorMaskLinked);
        if (!(record.vectorMaskFlags & 0x4))
            set |= Layer::kVectorMaskBit.bits();
    }
    for (const PsdChannelEntry& entry : record.channels)
        if (entry.sourceChannel == kPsdMaskId) {
            ApplyLayerMask(layer, entry, record);
            if (!(record.maskFlags & 0x2) && entry.data)
                set |= Layer::kMaskBit.bits();
            break;
        }
    for (const PsdChannelEntry& entry : record.channels)
        if (entry.sourceChannel != kPsdMaskId && entry.psdId >= 0 &&
            record.restrictedChannels.count(uint32_t(entry.psdId)) && entry.sourceChannel > 0 &&
            entry.sourceChannel < 32)
            set &= ~(1u << entry.sourceChannel);
    layer.SetChannels(set);
    PsdKeptMask kept;
    kept.parameters = record.maskParameters;
    kept.userMaskInverted = layer.Mask() && (record.maskFlags & 0x4);
    kept.vectorMaskInverted = vectorMask && record.vectorMask && (record.vectorMaskFlags & 0x1);
    layer.SetMaskFileRecord(AsRead(KeepPsdMask(kept)));
    noteMasksNotDrawn(layer, record);

    LayerCombiner::ptr_t combiner(new LayerCombiner());
    combiner->SetMode(record.blendMode);
    combiner->SetOpacity(record.opacity);
    combiner->SetFillOpacity(record.fillOpacity);
    layer.SetCombiner(combiner);
    if (blendIf && !(record.grayRanges.thisLayer.isIdentity() && record.grayRanges.underlying.isIdentity())) {
        LayerCombinerFilter::ptr_t filter(new LayerCombinerFilter());
        filter->ThisLayer = record.grayRanges.thisLayer;
        filter->UnderlyingLayer = record.grayRanges.underlying;
        layer.SetCombinerFilter(filter);
    }
    if (layer.Kind() != Layer::AdjustKind) {
        ApplyLayerEffects(layer, record);
        noteUndrawnEffects(record);
    }
}

void PsdFileStruct::noteUndrawnEffects(const PsdLayerRecord& record)
{
    // The descriptor the effects were read from (ApplyLayerEffects): what
    // of it is drawn otherwise than the editor draws it makes a picture
    // unlike the file's. The file is sound: told as passed over.
    for (const ContainerNode::ptr& tree : {record.multiEffectsTree, record.lfxsTree, record.effectsTree}) {
        if (!tree || tree->IsEmpty())
            continue;
        const QStringList undrawn = UndrawnEffectSettings(*tree->Container("null"));
        if (!undrawn.isEmpty())
            readNotes << QStringLiteral("the layer \"%1\": its effects are drawn here otherwise than in the file's "
                                        "editor (%2)")
                             .arg(visibleText(record.name), undrawn.join(QStringLiteral("; ")));
        return;
    }
}

// What the file gives the layer's masks that is kept but not drawn here:
// densities and feathers that change how a mask draws, and an inverted
// vector mask (a shape's too).
void PsdFileStruct::noteMasksNotDrawn(const Layer& layer, const PsdLayerRecord& record)
{
    QStringList unseen;
    const auto density = [&](int value, const char* whose) {
        if (value >= 0 && value < 255)
            unseen << QStringLiteral("%1 density %2%")
                          .arg(QLatin1String(whose))
                          .arg(std::lround(value * 100.0 / 255.0));
    };
    const auto feather = [&](double value, const char* whose) {
        if (value > 0)
            unseen << QStringLiteral("%1 feather %2 px").arg(QLatin1String(whose)).arg(value);
    };
    const PsdMaskParameters& p = record.maskParameters;
    if (layer.Mask()) {
        density(p.userDensity, "user mask");
        feather(p.userFeather, "user mask");
    }
    if (record.vectorMask) {
        density(p.vectorDensity, "vector mask");
        feather(p.vectorFeather, "vector mask");
        if (record.vectorMaskFlags & 0x1)
            unseen << QStringLiteral("vector mask inversion");
    }
    if (!unseen.isEmpty())
        readNotes << QStringLiteral("the layer \"%1\": its %2 %3 kept but not drawn here (the masks show at full "
                                    "density, unfeathered and not inverted)")
                         .arg(visibleText(record.name), unseen.join(QStringLiteral(", ")),
                              unseen.size() > 1 ? QStringLiteral("are") : QStringLiteral("is"));
}

uint32_t PsdFileStruct::GuardFingerprintOf(const Layer& layer, int guard, bool contentFill) const
{
    const auto* shapes = dynamic_cast<const ShapesLayer*>(&layer);
    QByteArray ours;
    uint32_t flags = 0;
    switch (guard) {
    case GuardVectorMask: {
        const DocPath::ptr_t mask = SavedVectorMask(layer, false, flags);
        ours = VectorMaskBody(mask.get(), flags);
        break;
    }
    case GuardKnockout: ours = KnockoutBody(layer.Flags()); break;
    case GuardSection:
        ours = SectionBody(layer.Kind() != Layer::GroupKind         ? PsdLayer
                           : layer.Flags() & Layer::GroupCollapsed ? PsdClosedFolder
                                                                    : PsdOpenFolder,
                           layer.Combiner() ? layer.Combiner()->Mode() : 1);
        break;
    case GuardFill:
        if (!shapes)
            return 0;
        ours = ShapesFillBody(shapes->Data(), contentFill);
        break;
    case GuardStroke:
        if (!shapes)
            return 0;
        ours = StrokeBody(shapes->Data());
        break;
    case GuardLocks: ours = LocksBody(layer.Locks()); break;
    case GuardClipping: ours = ClippingBody(layer.Flags() & Layer::NewLayerMark ? 1 : 0); break;
    case GuardAdjustment: {
        const auto* adjust = dynamic_cast<const AdjustLayer*>(&layer);
        ours = AdjustmentBody(adjust ? adjust->GetAdjustment().get() : nullptr);
        break;
    }
    case GuardEffects: {
        const ContainerNode::ptr tree = ContainerNode::Create();
        BuildEffectsDescriptor(tree, layer);
        ours = EffectsBody(*tree);
        break;
    }
    default: return 0;
    }
    return PsdGuardFingerprint(uint8_t(guard), ours);
}

void PsdFileStruct::keepRecordBlocks(Layer& layer, const PsdLayerRecord& record, bool pixels,
                                     const PsdLayerRecord* divider)
{
    PsdKeptBlocks kept;
    const auto* shapes = dynamic_cast<const ShapesLayer*>(&layer);
    const bool shapeRecord = shapes && shapes->Data();
    // What this writer writes for what each block stands for, from the
    // layer as read, taken once per guard.
    std::map<int, uint32_t> fingerprints;
    const auto fingerprint = [&](int guard) {
        if (const auto found = fingerprints.find(guard); found != fingerprints.end())
            return found->second;
        return fingerprints[guard] = GuardFingerprintOf(layer, guard, record.fillKey == fourCC("vscg"));
    };
    for (const auto& [key, body] : record.keptBodies) {
        const int guard = PsdBlockGuardOf(key, shapeRecord);
        // A group's section is its own (a divider's is not kept), and so is
        // the section block of type 0 ("any other layer") the editor gives
        // some layers; an adjustment layer's adjustment.
        const bool otherLayer = key == fourCC("lsct") && body.size() >= 4 && body.left(4) == QByteArray(4, '\0');
        if (guard < 0 || kept.Find(key) ||
            (guard == GuardSection && (layer.Kind() != Layer::GroupKind) != otherLayer) ||
            (guard == GuardAdjustment && layer.Kind() != Layer::AdjustKind) ||
            !PsdKeptBlockTrouble(key, body).isEmpty())
            continue;
        kept.blocks.push_back({key, uint8_t(guard), fingerprint(guard), body});
    }
    if (divider)
        for (const auto& [key, body] : divider->keptBodies) {
            const uint32_t dividerKey = key;
            if ((key == fourCC("lclr") || key == fourCC("lyid")) &&
                std::none_of(kept.dividerBlocks.begin(), kept.dividerBlocks.end(),
                             [&](const PsdKeptBlock& block) { return block.key == dividerKey; }) &&
                PsdKeptBlockTrouble(key, body).isEmpty())
                kept.dividerBlocks.push_back({key, GuardNone, 0, body});
        }
    // An adjustment's or a group's record flags, which say whether its
    // pixels are irrelevant to the picture.
    if (layer.Kind() == Layer::AdjustKind || layer.Kind() == Layer::GroupKind) {
        kept.hasRecordFlags = true;
        kept.recordFlags = record.psdFlags;
    }
    // What the layer's pixels stand for, where they are all that is left
    // of it, and the rectangle they came in.
    if (pixels) {
        kept.hasRect = true;
        kept.rect = record.bounds;
        kept.withoutTransparency = !record.HasChannel(kPsdAlphaId);
        if (!record.textTree->IsEmpty() && !loadEditableText)
            kept.pixelsOf.push_back(fourCC("TySh"));
        kept.pixelsOf.insert(kept.pixelsOf.end(), record.smartObjectKeys.begin(), record.smartObjectKeys.end());
        if (!record.adjustment)
            kept.pixelsOf.insert(kept.pixelsOf.end(), record.adjustmentKeys.begin(), record.adjustmentKeys.end());
    }
    // The Pascal name where it is not what a save writes of the name, an
    // empty one beside a Unicode name too (which the fingerprint of that
    // name, not 0, tells from none kept).
    if (record.pascalName != MacRomanBytes(layer.Name(), 255)) {
        kept.pascalName = record.pascalName;
        kept.nameFingerprint = PsdNameFingerprint(layer.Name());
    } else if (layer.Name().isEmpty()) {
        kept.nameFingerprint = kPsdEmptyNameRead;
    }
    layer.SetBlocksFileRecord(AsRead(KeepPsdBlocks(kept)));
}

bool PsdFileStruct::BuildAdjustLayer(DocumentData& document, PsdLayerRecord& record, std::vector<uint32_t>& active,
                                     uint32_t parentId)
{
    if (!record.adjustment)
        return false;
    AdjustLayer* adjust = new AdjustLayer();
    Layer::ptr_t layer(adjust);
    adjust->SetName(record.name);
    adjust->SetAdjustment(record.adjustment);
    adjust->SetFlags(record.flagWord | 0x28);
    adjust->SetLocks(record.lockWord);
    adjust->SetOffset(record.offset);
    applyCommonSettings(*adjust, record, document.Channels(), true, true);
    keepRecordBlocks(*adjust, record, false);
    const uint32_t id = document.AddLayer(layer, parentId, 0, 1);
    noteActive(record, id, active);
    return true;
}

DataStorage::PixelPlane::ptr_t PsdFileStruct::recordPlane(const PsdLayerRecord& record) const
{
    const DataStorage::ChannelSet set = PsdChannelSetOfModel(colorModel);
    DataStorage::PixelPlane::ptr_t plane(
        new DataStorage::PixelPlane(set, depthCode, ISize(record.bounds.width(), record.bounds.height())));
    // A layer without a transparency channel is opaque.
    if (DataStorage::DataChannel* alpha = plane->channelForOverwrite(kPsdAlphaId))
        alpha->fillRectMax(IRect(alpha->size()));
    for (const PsdChannelEntry& entry : record.channels) {
        if (entry.sourceChannel == kPsdMaskId || !entry.data || !set.contains(entry.sourceChannel))
            continue;
        if (DataStorage::DataChannel* target = plane->channelForOverwrite(entry.sourceChannel))
            DataStorage::copyRect(*target, *entry.data, IRect(entry.data->size()), IPoint(0, 0));
    }
    CompactPlane(*plane);
    return plane;
}

void PsdFileStruct::BuildRasterLayer(DocumentData& document, PsdLayerRecord& record, std::vector<uint32_t>& active,
                                     uint32_t parentId)
{
    RasterLayer* raster = new RasterLayer();
    Layer::ptr_t layer(raster);
    raster->SetFlags(record.flagWord);
    raster->SetLocks(record.lockWord);
    raster->SetName(record.name);
    raster->SetPlane(recordPlane(record));
    raster->SetOffset(record.offset);
    applyCommonSettings(*raster, record, document.Channels(), true, true);
    // A fill layer's pixels are its fill drawn within its vector mask, its
    // stroke about the mask's outline: the mask stays with the layer, on or
    // off as the file has it, with its paths undrawn, so that it is not
    // applied to those pixels again (an undrawn mask covers everything).
    if (record.fillLayer && record.vectorMask) {
        DocPath::ptr_t undrawn(new DocPath(*record.vectorMask));
        undrawn->SetModified()->mask = DataStorage::DataChannel();
        raster->SetVectorMask(undrawn);
        // A fill kept as pixels without its record (its fill block damaged,
        // or a fill not drawn here) saves as a pixel layer: a mask still on
        // would be applied to those pixels again by every reader of the
        // save. It stays, turned off.
        if (record.fillBlock.isEmpty() && (raster->Channels().bits() & Layer::kVectorMaskBit.bits())) {
            raster->SetChannels(raster->Channels().bits() & ~Layer::kVectorMaskBit.bits());
            const QString words = QStringLiteral("the layer \"%1\" is a fill read as the pixels the file holds for "
                                                 "it, which its vector mask already shapes: the vector mask is kept "
                                                 "turned off")
                                      .arg(visibleText(record.name));
            if (record.solidColorTree->IsEmpty() && record.gradientFillTree->IsEmpty())
                warnDamaged("layer records", words);
            else
                readNotes << words;
        }
    }
    // A fill this format does not draw (a pattern, in its own block or as a
    // stroke's content, or a noise gradient) keeps its record.
    if (record.fillLayer && !record.fillBlock.isEmpty()) {
        PsdKeptRecord kept;
        kept.kind = PsdKeptRecord::Pixels;
        kept.sourceKey = record.nameSourceBlock;
        kept.flags = record.psdFlags;
        kept.fillKey = record.fillKey;
        kept.maskKey = record.vectorMaskBlock ? record.vectorMaskKey : 0;
        kept.fillBlock = record.fillBlock;
        raster->SetFileRecord(AsRead(KeepPsdRecord(kept)));
        // Without pixels such a layer shows nothing where the editor draws
        // its noise: a picture unlike the file's, told as such.
        if (record.fillKey == fourCC("GdFl") && !record.HoldsPixels())
            warnDamaged("layer records",
                        QStringLiteral("the layer \"%1\" fills with a noise gradient and the file holds no pixels for "
                                       "it: noise gradients are not drawn here, so the layer shows nothing (its record "
                                       "is kept and saved again)")
                            .arg(visibleText(record.name)));
    }
    // An adjustment this reader does not carry: the layer is the pixels the
    // file holds for it (as a rule none), so what lies below shows without
    // the adjustment, a picture unlike the file's. The file is sound: told
    // as passed over, not as damage.
    if (!record.adjustment && !record.adjustmentKeys.empty())
        readNotes << QStringLiteral("the layer \"%1\": %2 is not drawn here, so the layers below it show without "
                                    "it (the layer is read as the pixels the file holds for it)")
                         .arg(visibleText(record.name), PsdPixelsOfWords(record.adjustmentKeys.front()));
    keepRecordBlocks(*raster, record, true);
    const uint32_t id = document.AddLayer(layer, parentId, 0, 1);
    noteActive(record, id, active);
}

void PsdFileStruct::FinishGroup(DocumentData& document, PsdLayerRecord& record, std::vector<uint32_t>& active,
                                uint32_t groupId)
{
    // The tree holds the group shared with nobody once its way is detached.
    Layer::ptr_t& found = document.FindLayerRW(groupId);
    if (!found)
        return;
    found.Detach();
    Layer& group = *found;
    group.SetFlags(record.flagWord | (record.sectionType == PsdClosedFolder ? Layer::GroupCollapsed : 0u));
    group.SetLocks(record.lockWord);
    group.SetName(record.name);
    applyCommonSettings(group, record, document.Channels(), true, false);
    clipToArtboard(group, record);
    if (auto* folder = dynamic_cast<LayerGroup*>(&group); folder && !record.artboardBlock.isEmpty()) {
        PsdKeptRecord kept;
        kept.kind = PsdKeptRecord::Artboard;
        kept.fillKey = record.artboardKey;
        kept.fillBlock = record.artboardBlock;
        folder->SetFileRecord(AsRead(KeepPsdRecord(kept)));
    }
    const auto divider = m_dividerOf.find(groupId);
    keepRecordBlocks(group, record, false, divider != m_dividerOf.end() ? &layerRecords[divider->second] : nullptr);
    noteActive(record, groupId, active);
}

IRect PsdFileStruct::ArtboardRect(const ContainerNode::ptr& tree, QString* trouble)
{
    // The descriptor's one object, of whichever class, and the key's object.
    const ContainerNode::ptr key = tree->Container(0)->Container("artboardRect");
    if (key->IsEmpty())
        return IRect();
    const ContainerNode::ptr rect = key->m_containers.empty() ? key : key->m_containers.front();
    const auto fail = [&](const QString& words) {
        if (trouble)
            *trouble = words;
        return IRect();
    };
    double sides[4] = {};
    const char* names[4] = {"Left", "Top ", "Rght", "Btom"};
    for (int k = 0; k < 4; ++k) {
        // A double, or a unit float (its value under its unit's code).
        DataNode::ptr item = rect->Data(names[k]);
        if (item->m_values.empty())
            item = rect->Container(names[k])->Data(0);
        const QString name = QString::fromLatin1(names[k]).trimmed();
        bool number = false;
        sides[k] = item->Value(0).toDouble(&number);
        if (item->m_values.empty())
            return fail(QStringLiteral("its rectangle has no %1").arg(name));
        if (!number || !std::isfinite(sides[k]))
            return fail(QStringLiteral("its rectangle's %1 is %2, not a finite number")
                            .arg(name, number ? QString::number(sides[k]) : visibleText(item->StringValue(0))));
    }
    const auto whole = [](double v) { return int(std::clamp(std::round(v), -1e9, 1e9)); };
    const IRect at(whole(sides[0]), whole(sides[1]), whole(sides[2]), whole(sides[3]));
    const QString given = QStringLiteral("its rectangle (left %1, top %2, right %3, bottom %4)")
                              .arg(QString::number(sides[0]), QString::number(sides[1]), QString::number(sides[2]),
                                   QString::number(sides[3]));
    if (at.right < at.left || at.bottom < at.top)
        return fail(given + QStringLiteral(" is inverted"));
    if (at.isEmpty())
        return fail(given + QStringLiteral(" is empty"));
    const int64_t w = int64_t(at.right) - at.left, h = int64_t(at.bottom) - at.top;
    if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels)
        return fail(given + QStringLiteral(" passes this program's limits (%1 a side, %2 in all)")
                                .arg(countOf(kMaxImageSide, "pixel", "pixels"), Count(kMaxImagePixels)));
    return at;
}

void PsdFileStruct::clipToArtboard(Layer& group, const PsdLayerRecord& record)
{
    // An artboard shows its content within its rectangle only: the group's
    // mask (its own, where it has one) is cut to the rectangle.
    const IRect& board = record.artboard;
    if (board.isEmpty())
        return;
    DataStorage::DataChannel::shared_ptr_t clip(new DataStorage::DataChannel(ISize(board.width(), board.height()), -1));
    if (const DataStorage::DataChannel::shared_ptr_t& own = group.Mask();
        own && (group.Channels().bits() & Layer::kMaskBit.bits()) != 0) {
        const IPoint at(int(std::floor(group.MaskOffset().x)), int(std::floor(group.MaskOffset().y)));
        const IRect placed(at.x, at.y, at.x + own->width(), at.y + own->height());
        const IRect common = placed.intersected(board);
        if (!common.isEmpty())
            DataStorage::copyRect(*clip, *own,
                                  IRect(common.left - at.x, common.top - at.y, common.right - at.x, common.bottom - at.y),
                                  IPoint(common.left - board.left, common.top - board.top));
    } else {
        clip->fillRectMax(clip->rect());
    }
    group.SetMask(clip);
    group.SetMaskOffset(IPoint(board.left, board.top));
    group.SetChannels(group.Channels().bits() | Layer::kMaskBit.bits());
}

void PsdFileStruct::BuildLayerTree(DocumentData& document, size_t& index, std::vector<uint32_t>& active,
                                   uint32_t parentId, int depth)
{
    // Deeper nesting is refused as the limit it is: the tree is built (and
    // later drawn) by recursion.
    if (depth > kMaxGroupDepth)
        throw FileFormatError(formatText("Unsupported nesting: layer groups more than %1 deep").arg(kMaxGroupDepth));
    while (index < layerRecords.size()) {
        PsdLayerRecord& record = layerRecords[index];
        if (record.clipping)
            record.flagWord |= Layer::ClippedToBelow;
        if (record.blendClipped)
            record.flagWord |= 0x800;
        if (record.sectionType == PsdLayer) {
            // Fill and shape records load as shapes layers, editable or not
            // (BuildShapesLayer says which).
            if (!BuildAdjustLayer(document, record, active, parentId) &&
                !BuildShapesLayer(document, record, active, parentId) &&
                !(loadEditableText && CreateTextLayer(document, record, active, parentId)))
                BuildRasterLayer(document, record, active, parentId);
            ++index;
        } else if (record.sectionType == PsdSectionEnd) {
            uint32_t groupId = 0;
            {
                Layer::ptr_t group(new LayerGroup());
                groupId = document.AddLayer(group, parentId, 0, 1);
            }
            m_dividerOf[groupId] = index;
            ++index;
            BuildLayerTree(document, index, active, groupId, depth + 1);
        } else {
            // A folder record with no divider before it.
            if (parentId == 0)
                Refuse("Damaged file!", "layer records",
                       QStringLiteral("record %1 opens a group that no record below it closes").arg(index + 1));
            ++index;
            FinishGroup(document, record, active, parentId);
            return;
        }
    }
}

void PsdFileStruct::NameUnnamedLayers(DocumentData& document)
{
    for (Layer* layer : Document::NameUnnamedLayers(document)) {
        PsdKeptBlocks kept;
        if (!ReadPsdKeptBlocks(layer->BlocksFileRecord(), kept, nullptr) || kept.nameFingerprint != kPsdEmptyNameRead)
            continue;
        kept.nameFingerprint = PsdNameFingerprint(layer->Name());
        kept.nameEmptyAsRead = true;
        layer->SetBlocksFileRecord(AsRead(KeepPsdBlocks(kept)));
    }
}

} // namespace Pelor::Document::FileFormat
