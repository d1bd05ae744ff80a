#pragma once

// Turns the layers of a document into PSD layer records, in the order the
// records are written: bottom layer first, every group as a closing divider
// record ("</Layer group>") before its children and its own record after
// them. Raster layers and groups are written, shapes (with shapes data;
// as shape records when kept editable or read from a fill or shape record)
// and text layers (with their type-tool block when kept editable) as the
// pixels they render, adjustment layers as records
// without pixels that carry their adjustment, smart objects as the pixels
// they show (which the save tells: the format's smart-object blocks and
// linked files are not written), and text on a path as the pixels it renders
// (told too).
//
// FillRecord fills what every kind shares: the running record id, name,
// bounds in document coordinates, lock and flag bits, the layer mask (with
// the default colour 255 where it shows the layer over the page about a
// smaller part) and the mask parameters the layer was read with, the vector
// mask, blending and "Blend If" ranges, and the
// pixel channels (the transparency first, then the colour channels by id; a
// plane without an alpha channel gets an opaque transparency channel). The record's rectangle
// is the content's bounds, the whole plane's rectangle (the rectangle of the
// record a file gave the pixels in) or the page (for a fill record a file
// stored without pixels, which covers the page: readers that draw such a
// record cut it to its rectangle).

#include "datastorage/core/ElementTypes.h"
#include "document/layers/LayerVisitor.h"
#include "fileformat/psd/PsdLayerRecord.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <array>
#include <map>
#include <set>
#include <vector>

namespace Pelor::DataStorage {
class PixelPlane;
}

namespace Pelor::Document {
class DocumentData;
class Layer;
struct KeptFileRecord;
} // namespace Pelor::Document

namespace Pelor::Document::FileFormat {

struct PsdKeptRecord;

class PsdLayerVisitor : public LayerVisitor {
public:
    // The visitor's presets from the document; keepEditable asks text and
    // shape layers to stay editable.
    PsdLayerVisitor(const DocumentData& document, bool keepEditable);

    void EnterGroup(LayerGroup& group) override;
    void LeaveGroup(LayerGroup& group) override;
    void VisitAdjustLayer(AdjustLayer& layer) override;
    void VisitRasterLayer(RasterLayer& layer) override;
    void VisitShapesLayer(ShapesLayer& layer) override;
    void VisitTextLayer(TextLayer& layer) override;
    void VisitTextOnPathLayer(TextOnPathLayer& layer) override;
    void VisitSmartObjectLayer(SmartObjectLayer& layer) override;

    enum class Pixels { Content, WholePlane, Page };
    void FillRecord(PsdLayerRecord& record, Layer& layer, Pixels pixels = Pixels::Content);

    // The id of the layer's record (its group's divider's where `divider`):
    // the "lyid" id it was read with while no record of the save has it
    // already and it is not 0; else a new one past every id the layers
    // were read with, the save telling why where the layer was read with
    // one.
    uint32_t RecordId(const Layer& layer, bool divider);

    uint32_t nextRecordId = 1;
    DataStorage::ChannelSet colorChannels;
    IRect documentBounds;
    std::vector<uint32_t> activeLayerIds;
    int elementType = -1;
    bool keepTextEditable = false;
    bool keepShapesEditable = false;
    // The longest side of a record's rectangle the format holds.
    int64_t maxRecordSide = 30000;
    // What the layers' kept rectangles may hold together, in pixels: a
    // small multiple of the page and the layers' own planes, so that what a
    // save writes from kept records follows the document (not each layer
    // alone: many small layers could each ask for a page far larger than
    // the document).
    int64_t keptRectBudget = 0;
    static constexpr int64_t kKeptRectMultiple = 4;
    std::vector<PsdLayerRecord> records;
    std::set<uint32_t> selectedRecordIds;
    // The record of the first of the document's active layers (its target;
    // 0 for none).
    uint32_t targetRecordId = 0;
    // Kept records that did not check and were left out, their layers
    // saved from their data.
    QStringList warnings;

private:
    // The PSD record of the kind kept with the layer; false without one, and
    // with a warning when the kept one does not check.
    bool keptRecord(const KeptFileRecord& kept, const Layer& layer, uint8_t kind, PsdKeptRecord& record);
    // A record of the layer's pixels ("bgnd" until FillRecord finds pixels).
    void addPixelRecord(Layer& layer, uint8_t flagsByte);
    // A layer read as a background (its record listed no transparency
    // channel) goes out as one again while it is one: the bottom record,
    // covering the page, opaque and without a mask; otherwise with the
    // transparency channel of every other record.
    void keepBackground(PsdLayerRecord& record, const Layer& layer) const;
    // The blocks the layer was read with, for the writer to write again as
    // read where they still stand for the layer; a warning when they do not
    // check. What the reader made pixels of is told.
    void keptBlocks(PsdLayerRecord& record, const Layer& layer);
    // The record's flags as the layer was read with them (an adjustment's
    // or a group's: whether its pixels are irrelevant to the picture), the
    // visibility and transparency-lock bits as the layer has them.
    static void keptRecordFlags(PsdLayerRecord& record);
    // The pixels of the kept rectangles taken so far.
    int64_t keptRectPixels = 0;
    // The ids the save's records have.
    std::set<uint32_t> recordIds;
    // The "lyid" ids each layer's record and its group's divider were read
    // with (-1 for none), read once from the layers' kept blocks.
    std::map<const Layer*, std::array<int64_t, 2>> readIds;
};

// The pixel channels of a record from the part of the plane in the
// rectangle (plane coordinates): the transparency (-1, opaque when the plane
// has no alpha), then every colour channel the plane holds, numbered from 0,
// all in the plane's common element type.
void AddPixelChannels(PsdLayerRecord& record, const DataStorage::PixelPlane& plane, const IRect& rect);

// Beside an enabled vector mask of a group, or of a record with pixels of
// alpha outside the mask's shape (farther than a shape's stroke reaches),
// the vector mask rendered into the user mask channel, marked as rendered
// from other data (mask flag 0x8), as the editor writes it for readers that
// draw raster masks only (ours passes over such a channel). Beside a user
// mask the rendered mask is both masks at once, and the user mask moves to
// the real user mask with its rectangle, default colour and flags.
void AddRenderedVectorMask(PsdLayerRecord& record, int elementType);

// The record SetPlaneForSave makes of a flat plane: id 1, "Layer 1", the
// plane's rectangle (the alpha's content where it has alpha).
PsdLayerRecord MakeLayerRecordFromPlane(const DataStorage::PixelPlane& plane);

// The vector mask a PSD save writes for the layer and its flags (0x2 not
// linked, 0x4 disabled): for a shapes layer that goes out as a shape record
// (kept editable, or read from a fill or shape record) its shapes, placed
// where their outline lies, under the flags of the record read (none where
// it had none); else the layer's own vector mask. Null for none.
DocPath::ptr_t SavedVectorMask(const Layer& layer, bool keepShapesEditable, uint32_t& flags);

} // namespace Pelor::Document::FileFormat
