// A save without the profile takes every colour of the layers into the
// working profile (DocumentInWorkingProfile); the records and blocks a PSD
// read kept with them hold colours too, in the dropped profile: each is
// converted in its own kind as the layers' are, so that a kept block that
// stood for its layer still stands for the converted one and goes out as
// read but for its colours (a gradient stroke, a glow's gradient, every
// stop of a fill's gradient), instead of being written from the layer,
// which holds one colour of them.

#include "fileformat/psd/PsdKeptRecord.h"

#include "document/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/LayerVisitor.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdDescriptorValues.h"
#include "fileformat/psd/PsdFileStruct.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

using Convert = std::function<bool(DataStorage::ColorExchange&)>;

// The words before the version word of a kept block's descriptor.
int descriptorWords(uint32_t key)
{
    return key == fourCC("vogk") || key == fourCC("vscg") || key == fourCC("lfx2") || key == fourCC("lmfx") ||
                   key == fourCC("lfxs")
               ? 1
               : 0;
}

// The PSD colour mode of a document colour model.
uint16_t colorModeOf(int model)
{
    switch (model) {
    case 1: return 1;
    case 3: return 4;
    case 4: return 9;
    default: return 3;
    }
}

void placeU16(QByteArray& bytes, qint64 at, double value)
{
    const long v = std::lround(std::clamp(value, 0.0, 65535.0));
    bytes[int(at)] = char(uint8_t(v >> 8));
    bytes[int(at) + 1] = char(uint8_t(v));
}

// The colours of an old effects block ("lrFX": each record's colour
// fields, whose components the document's colour mode lays out) converted
// over their components.
bool convertOldEffects(QByteArray& body, PsdFileStruct& file, const Convert& convert)
{
    const ContainerNode::ptr tree = ContainerNode::Create();
    file.ReadOldEffects(tree, uint32_t(body.size()));
    bool converted = true;
    for (const ContainerNode::ptr& record : tree->m_containers)
        for (const ContainerNode::ptr& field : record->m_containers) {
            bool placed = false;
            const qint64 at = field->Attribute("At").toLongLong(&placed);
            if (!placed || field->m_containers.empty() || at < 0 || at + 8 > body.size())
                continue;
            DataStorage::ColorExchange colour = ReadDescriptorColor(*field);
            const DataStorage::ColorExchange before = colour;
            if (!convert(colour)) {
                converted = false;
                continue;
            }
            const float* v = colour.values;
            if (std::equal(v, v + 4, before.values))
                continue;
            // The components as the reader reads them back (ReadColorComponents).
            switch (file.colorMode) {
            case 1: placeU16(body, at, double(v[0]) * 10000.0); break;
            case 3:
                for (int k = 0; k < 3; ++k)
                    placeU16(body, at + 2 * k, double(v[k]) * 65535.0);
                break;
            case 4:
                for (int k = 0; k < 4; ++k)
                    placeU16(body, at + 2 * k, 65535.0 - double(v[k]) * 65535.0);
                break;
            default: break;
            }
        }
    return converted;
}

// The colours of a kept block's body converted in place; false where one
// did not convert or the body does not read (it is then left as it was).
bool convertBody(uint32_t key, QByteArray& body, uint16_t colorMode, const Convert& convert)
{
    QByteArray copy = body;
    QByteArray converted = body;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    try {
        PsdFileStruct file(&buffer, 1);
        file.notePlaces = true;
        file.colorMode = colorMode;
        bool ok = true;
        if (key == fourCC("lrFX")) {
            ok = convertOldEffects(converted, file, convert);
        } else {
            if (!file.Seek(4 * descriptorWords(key)) || file.ReadU32() != 16)
                return true;
            const ContainerNode::ptr root = ContainerNode::Create();
            file.ReadDescriptor(root);
            ok = ConvertDescriptorColours(converted, *root, convert);
        }
        if (ok)
            body = converted;
        return ok;
    } catch (const FileFormatError&) {
        return false;
    }
}

// The layers that keep a PSD file's blocks, or an artboard's record.
class KeptLayers : public LayerVisitor {
public:
    KeptLayers() : LayerVisitor(true, true) {}
    void VisitGroup(LayerGroup& group) override
    {
        if (group.Id() != 0 && (group.GetFileRecord().IsOf(kPsdRecordTag) || group.BlocksFileRecord().IsOf(kPsdRecordTag)))
            layers.push_back(&group);
    }
    void VisitLayer(Layer& layer) override
    {
        if (layer.BlocksFileRecord().IsOf(kPsdRecordTag))
            layers.push_back(&layer);
    }
    std::vector<Layer*> layers;
};

// The kept blocks of the layer with their colours converted, each guard's
// only where they stand for the layer as it was (`before`): they then
// stand for it as converted (`after`). The vector mask's stroke and
// origination, which no field of the layer holds, are converted as they
// are. False where nothing changed.
bool convertBlocks(const PsdFileStruct& page, const Layer& before, const Layer& after, PsdKeptBlocks& blocks,
                   uint16_t colorMode, const Convert& convert)
{
    bool changed = false;
    for (const uint8_t guard : {GuardFill, GuardStroke, GuardEffects, GuardVectorMask}) {
        std::vector<PsdKeptBlock*> of;
        for (PsdKeptBlock& block : blocks.blocks)
            if (block.guard == guard && (guard != GuardVectorMask || block.key == fourCC("vstk") ||
                                         block.key == fourCC("vogk")))
                of.push_back(&block);
        if (of.empty())
            continue;
        const bool content = std::any_of(of.begin(), of.end(), [](const PsdKeptBlock* b) { return b->key == fourCC("vscg"); });
        const bool fingerprinted = guard != GuardVectorMask;
        if (fingerprinted && of.front()->fingerprint != page.GuardFingerprintOf(before, guard, content))
            continue;
        std::vector<QByteArray> bodies;
        bool ok = true;
        for (const PsdKeptBlock* block : of) {
            bodies.push_back(block->body);
            ok = convertBody(block->key, bodies.back(), colorMode, convert) && ok;
        }
        if (!ok)
            continue;
        const uint32_t fingerprint = fingerprinted ? page.GuardFingerprintOf(after, guard, content) : 0;
        for (size_t k = 0; k < of.size(); ++k) {
            of[k]->body = bodies[k];
            if (fingerprinted)
                of[k]->fingerprint = fingerprint;
        }
        changed = true;
    }
    return changed;
}

} // namespace

void PsdKeptRecordsInWorkingProfile(const DocumentData& original, DocumentData& converted)
{
    const CMM::cProfile::ptr_t profile = original.Profile();
    const Convert convert = [&profile](DataStorage::ColorExchange& colour) {
        TakeDocumentProfile(colour, profile);
        return ColourInWorkingProfile(colour);
    };
    const uint16_t colorMode = colorModeOf(colorModelOfChannels(original.Channels()));
    QBuffer nowhere;
    nowhere.open(QIODevice::ReadWrite);
    PsdFileStruct page(&nowhere, 1);
    page.width = uint32_t(std::max(0, original.Size().w));
    page.height = uint32_t(std::max(0, original.Size().h));
    page.TakeSaveResolution(original.GetMetaData());
    KeptLayers kept;
    original.Root()->Accept(kept);
    for (const Layer* before : kept.layers) {
        Layer::ptr_t& slot = converted.FindLayerRW(before->Id());
        if (!slot)
            continue;
        PsdKeptBlocks blocks;
        if (before->BlocksFileRecord().IsOf(kPsdRecordTag) &&
            ReadPsdKeptBlocks(before->BlocksFileRecord(), blocks, nullptr) &&
            convertBlocks(page, *before, *slot, blocks, colorMode, convert))
            slot.Detach()->SetBlocksFileRecord(KeepPsdBlocks(blocks));
        // An artboard's block, its background colour among it.
        const auto* group = dynamic_cast<const LayerGroup*>(before);
        PsdKeptRecord record;
        if (group && group->GetFileRecord().IsOf(kPsdRecordTag) &&
            ReadPsdKeptRecord(group->GetFileRecord(), record, nullptr) && record.kind == PsdKeptRecord::Artboard) {
            QByteArray block = record.fillBlock;
            if (convertBody(record.fillKey, block, colorMode, convert) && block != record.fillBlock) {
                record.fillBlock = block;
                if (auto* into = dynamic_cast<LayerGroup*>(slot.Detach()))
                    into->SetFileRecord(KeepPsdRecord(record));
            }
        }
    }
}

} // namespace Pelor::Document::FileFormat
