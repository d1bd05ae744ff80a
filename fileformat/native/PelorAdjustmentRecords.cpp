// The adjustment-layer record: the common header, uint32 the stored code of
// the adjustment's kind, then the common sub-blocks (mask, vector mask) and
// the parameters sub-block 34, listed for every adjustment layer.
//
// Stored codes are not the kinds' type ids: type ids 0 to 15 are stored as
// 1, 2, 4, 10, 5, 3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16. A layer without an
// adjustment is stored with code 0. After code 15 a uint32 16 belongs to
// the header when it is there; this writer always puts it there.
//
// The parameter layouts of the kinds are not part of the program yet:
// sub-block 34 is written empty, and reading gives the layer, its mask and
// vector mask, and the adjustment of the stored kind with its defaults
// (none for a code outside the table or a kind this build does not make).

#include "fileformat/native/PelorLayerRecords.h"

#include "document/adjustments/AdjustmentKinds.h"
#include "document/layers/AdjustLayer.h"

namespace Pelor::Document::FileFormat {

namespace {

constexpr uint32_t kStoredCodes[16] = {1, 2, 4, 10, 5, 3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16};

// The type id of a stored code; -1 for a code outside 1 to 16.
int typeOfStoredCode(uint32_t code)
{
    for (int type = 0; type < 16; ++type)
        if (kStoredCodes[type] == code)
            return type;
    return -1;
}

// The adjustment of a kind with its defaults; none for a code outside the
// table or a kind this build does not make.
Adjustment::ptr_t createAdjustment(int type)
{
    return Adjustment::ptr_t(type >= 0 ? CreateAdjustment(type) : nullptr);
}

} // namespace

uint32_t StoredAdjustmentCode(int type)
{
    return type >= 0 && type < 16 ? kStoredCodes[type] : 0;
}

int64_t WriteAdjustmentHeader(PelorFileStruct& structure, const PelorLayerStruct& layer)
{
    int64_t bytes = WriteCommonLayerHeader(structure, layer);
    const uint32_t code = layer.adjustment ? StoredAdjustmentCode(layer.adjustment->Type()) : 0;
    bytes += structure.WriteU32(code);
    // Readers take a 16 after code 15 as part of the header: written always,
    // a first sub-block that begins with the value 16 (a mask 16 wide) is
    // never taken for it.
    if (code == 15)
        bytes += structure.WriteU32(16);
    return bytes;
}

void WriteAdjustmentBlocks(PelorFileStruct& /*structure*/, const PelorLayerStruct& /*layer*/, SubBlockList& blocks)
{
    blocks.AddAlways(BlockId::AdjustmentParams, 0);
}

void ReadAdjustmentLayerRecord(BlockFileStruct& view, LayerReadState& state, uint32_t parentId)
{
    const BlockDirectory directory = ReadBlockDirectory(view);
    view.Seek(0);
    PelorLayerStruct::ptr header = ReadLayerHeader(view);
    header->recordId = BlockId::AdjustmentLayer;
    const uint32_t code = view.ReadU32();
    if (code == 15 && view.Remaining() >= 4) {
        const int64_t at = view.Pos();
        if (view.ReadU32() != 16)
            view.Seek(at);
    }
    header->adjustment = createAdjustment(typeOfStoredCode(code));
    const uint64_t contentBase = uint64_t(view.Pos());

    auto* adjust = new AdjustLayer();
    Layer::ptr_t layer(adjust);
    ApplyLayerHeader(*adjust, *header);
    adjust->SetAdjustment(header->adjustment);
    ReadLayerMask(view, state.context, *adjust, directory, contentBase);
    ReadVectorMask(view, *adjust, directory, contentBase);
    AddReadLayer(state, layer, *header, parentId);
}

} // namespace Pelor::Document::FileFormat
