#pragma once

// Layer effects in PSD and PSB files. Saving builds the object-based effects
// descriptor of a layer (the "lfx2" block) as a node tree held by the layer
// record: one entry per effect kind in the order the kinds first occur in
// the layer, the kinds a layer may carry several of (colour overlay, drop
// and inner shadow, stroke) as lists in reverse layer order when there are
// several, the others as the first effect of their kind; of the emboss
// family the bevel wins over the emboss, the emboss over the scarf.
//
// Contours travel as "ShpC" objects: the name and up to 128 points in
// 0..255 with their smooth flags where a point between the ends is a
// corner.
//
// The readers of the descriptor and of the old binary "lrFX" block are
// members of PsdFileStruct (they need the file's global light).

#include "fileformat/metadata/MetadataNodes.h"

#include <QString>
#include <QStringList>

namespace Pelor::Document {
class Layer;
struct EffectContour;
} // namespace Pelor::Document

namespace Pelor::Document::FileFormat {

// Fills the record's effects container (the descriptor "null") from the
// layer's effects; leaves it empty for a layer without effects.
void BuildEffectsDescriptor(const ContainerNode::ptr& root, const Layer& layer);

// What of an effects descriptor (its root, the descriptor "null") this
// reader does not read of the effects it draws, and so cannot vouch for, in
// words ("the outer glow's \"GlwT\""); empty when it reads all of it. Of
// the effects this reader draws, an item it skips must hold the value it
// draws them with (a glow's technique softer, its jitter 0, an inner glow
// from the edge, a bevel without its contour and texture, a stroke without
// overprint), and an item of a key it does not know holds what it does not
// read. The editor's, which it keeps for the editor without drawing them:
// effects it does not draw at all (gradient and pattern overlays, effects
// off and not shown), the gradient of a glow or a stroke (drawn in its
// first stop), the effects' scale; the panel's "showInDialog" and the
// effect count are no drawing.
QString UnreadEffectSettings(const ContainerNode& root);

// What of the effects the editor shows (on, and the effects switched on)
// this reader draws otherwise, in words, one item each ("the gradient
// overlay is not drawn", "the stroke's gradient is drawn in its first
// colour"); empty when it draws them all as the editor does.
QStringList UndrawnEffectSettings(const ContainerNode& root);

// Adds the "ShpC" class node of the contour to the key node.
void WriteDescriptorContour(ContainerNode& keyNode, const EffectContour& contour);
// The contour of the "ShpC" object under the key node; unchanged when it is
// missing or holds fewer than two usable points or more than 128. Points
// outside 0..1 or whose x does not grow are dropped with their flags.
void ReadDescriptorContour(const ContainerNode& keyNode, EffectContour& contour);

} // namespace Pelor::Document::FileFormat
