#pragma once

// One layer record of a PSD or PSB file while it is read or written: the
// reader fills it from the layer and mask information, the layer visitor
// from a document layer, and the writers write it. A copy shares the
// channels, descriptor trees and vector mask it refers to.

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "document/adjustments/Adjustment.h"
#include "document/combiner/BlendIf.h"
#include "document/core/DocPath.h"
#include "document/layers/ShapesLayer.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/psd/PsdMaskParameters.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Pelor::Document::FileFormat {

struct PsdKeptBlocks;

// The plane channel ids the records name beside the colour channels.
inline constexpr int32_t kPsdAlphaId = 13;
inline constexpr int32_t kPsdMaskId = 14;
inline constexpr int32_t kPsdRealMaskId = 16;

// One channel of a record.
struct PsdChannelEntry {
    // -1 transparency, -2 user mask, -3 real user mask, 0, 1, ... colour.
    int16_t psdId = 0;
    // The plane's channel id: 13 Alpha, 14 Mask, 16 real user mask, 1 to 12
    // colour channels, 0 for numbers the colour model has no channel for.
    int32_t sourceChannel = 0;
    // Bytes of the channel's data block, its compression code included; 2
    // for a channel written without data.
    uint64_t dataLength = 0;
    DataStorage::DataChannel::shared_ptr_t data;
};

// The "Blend If" ranges of one channel: this layer's, then the underlying
// layers' (black low, black high, white low, white high each).
struct PsdBlendRanges {
    BlendIfRange thisLayer;
    BlendIfRange underlying;
};

// Section divider kinds.
enum ePsdSection : int32_t { PsdLayer = 0, PsdOpenFolder = 1, PsdClosedFolder = 2, PsdSectionEnd = 3 };

// The name of a group's divider record. Files from before section blocks
// mark a divider by it alone: a record whose Pascal name begins with it and
// that has no section block is read as a divider.
inline constexpr char kPsdDividerName[] = "</Layer group>";

struct PsdLayerRecord {
    PsdLayerRecord();

    // The record's index in the file, the "lyid" id, or the visitor's
    // running number.
    uint32_t layerId = 0;
    int32_t sectionType = PsdLayer;
    // "clbl": clipped layers blend as a group.
    int32_t blendClipped = 0;
    // "layr", "bgnd", "lset", "cont", "shap" or 0; and the key of the
    // record's "lnsr" block as stored (0 without one).
    uint32_t nameSource = 0;
    uint32_t nameSourceBlock = 0;
    QString name;
    // 0x1 position, 0x2 image pixels, 0x4 transparency, 0x10 everything.
    uint32_t lockWord = 0;
    // 0x1 visible, 0x2 mask position not relative to the layer (and, from
    // a document layer, its whole flag word).
    uint32_t flagWord = 0;
    // Document coordinates, exclusive right and bottom.
    IRect bounds;
    IRect maskRect;
    IPoint offset;
    DPoint position;
    int32_t blendMode = 2;
    float opacity = 1.0f;
    float fillOpacity = 1.0f;
    // The composite gray "Blend If" ranges.
    PsdBlendRanges grayRanges;
    uint8_t clipping = 0;
    // The record's flags byte.
    uint8_t psdFlags = 0;
    // The user mask's value outside its rectangle (0 or 255) and its flags:
    // 0x1 position relative to the layer, 0x2 disabled, 0x8 the mask was
    // rendered from other data (the vector mask), the real user mask follows
    // (MaskRendered).
    uint8_t maskDefaultColor = 0;
    uint8_t maskFlags = 0;
    // The record holds the mask data fields (rectangle, default colour, flags).
    bool maskFields = false;
    // The real user mask's own fields, from mask data of 36 bytes or more;
    // they replace the fields above once its channel is read.
    struct RealMask {
        bool present = false;
        IRect rect;
        uint8_t defaultColor = 0;
        uint8_t flags = 0;
    } realMask;
    // The mask parameters of the mask data (mask flag 0x10), written again
    // where their masks are.
    PsdMaskParameters maskParameters;
    std::vector<PsdChannelEntry> channels;
    // Per-channel ranges; at least four entries.
    std::vector<PsdBlendRanges> channelRanges;
    // "brst": colour channel numbers excluded from blending.
    std::set<uint32_t> restrictedChannels;
    // The descriptor trees of the additional information blocks.
    ContainerNode::ptr textTree;
    ContainerNode::ptr solidColorTree;
    ContainerNode::ptr gradientFillTree;
    ContainerNode::ptr vectorStrokeTree;
    ContainerNode::ptr oldEffectsTree;
    ContainerNode::ptr effectsTree;
    ContainerNode::ptr multiEffectsTree;
    ContainerNode::ptr lfxsTree;
    ContainerNode::ptr placedLayerTree;
    ContainerNode::ptr smartObjectTree;
    ContainerNode::ptr smartObjectSoLETree;
    // "hue2" or "nvrt": the adjustment of an adjustment layer (shared with
    // the layer when written).
    Adjustment::ptr_t adjustment;
    // The rectangle of an artboard ("artb", "artd" or "abdd"), which clips
    // its group's content; empty for other records. The block's key and
    // bytes (its version word and descriptor), kept as read and written
    // again with the group.
    IRect artboard;
    uint32_t artboardKey = 0;
    QByteArray artboardBlock;
    // Why an artboard block gave no rectangle (a side that is no number, an
    // inverted rectangle), told once the record's name is known.
    QString artboardTrouble;
    // "vmsk": 0x1 inverted, 0x2 not linked, 0x4 disabled.
    uint32_t vectorMaskFlags = 0;
    DocPath::ptr_t vectorMask;
    // A "vmsk" or "vsms" block was read, whether or not a path came of it;
    // its key (the key written, "vmsk" when 0).
    bool vectorMaskBlock = false;
    uint32_t vectorMaskKey = 0;
    uint8_t strokeEnabled = 0;
    uint8_t fillEnabled = 1;
    // A fill block ("SoCo", "GdFl", "PtFl" or "vscg") was read: the pixels
    // the record holds are that fill drawn within its vector mask (and its
    // stroke about the mask's outline).
    bool fillLayer = false;
    // The key of that block ("SoCo", "GdFl", "PtFl", "vscg"); when writing
    // shapes, "vscg" puts the fill in a stroke content block, and a stroke
    // block ("vstk") goes with it when strokeBlock is set.
    uint32_t fillKey = 0;
    bool strokeBlock = false;
    // The bytes of a fill block this format does not draw, kept as stored:
    // a "PtFl" block, a "vscg" block whose content is a pattern, a "GdFl"
    // block of a noise gradient (the record's pixels are the fill).
    QByteArray fillBlock;
    // The shapes data: from the fill, gradient and stroke trees when read,
    // the shapes layer's (shared) when written.
    ShapesLayer::sDataHolder::ptr_t shapesData;
    // When read: the bodies of the blocks a save writes again as read
    // while what they stand for is unchanged (PsdBlockGuardOf), in file
    // order; the keys of the adjustment blocks met, and of the placed-layer
    // and smart-object blocks met (a damaged one too: the layer is its
    // pixels either way); the Pascal name as stored. When written: the blocks the layer was read with, as the save
    // checked them (none without).
    std::vector<std::pair<uint32_t, QByteArray>> keptBodies;
    std::vector<uint32_t> adjustmentKeys;
    std::vector<uint32_t> smartObjectKeys;
    QByteArray pascalName;
    std::shared_ptr<const PsdKeptBlocks> keptBlocks;

    // The eleven trees, in the order above.
    std::vector<ContainerNode::ptr*> Trees();
    // Whether the user mask channel holds the vector mask as the editor
    // rendered it (flag 0x8 with a vector mask block), the real user mask
    // channel then the user mask. Without a vector mask to render it from,
    // the user mask channel is the layer's mask whatever the flag says, as
    // psd-tools reads it.
    bool MaskRendered() const { return (maskFlags & 0x8) && vectorMaskBlock; }
    // Whether the record holds a channel of that internal id.
    bool HasChannel(int32_t sourceChannel) const;
    // Whether the file stores pixels for the record: a rectangle with area
    // and a colour or transparency channel with data. Editors store none for
    // fill and shape layers in 16- and 32-bit files and in files saved
    // without their merged image.
    bool HoldsPixels() const;
};

} // namespace Pelor::Document::FileFormat
