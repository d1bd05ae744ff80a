#pragma once

// Colour, gradient and stroke-style values as PSD descriptors carry them,
// both ways between descriptor node trees and the document's values:
// colour objects ("RGBC", "LbCl", "CMYC", "Grsc") and ColorExchange;
// gradient objects ("Grdn") and a gradient's points; the stroke-style
// object ("strokeStyle") and a shapes layer's stroke and fill.
//
// Readers go by names only and give documented defaults for missing or
// malformed nodes (black, two-point gradients, the default stroke); writers
// mark every node with its type code in the attribute "Type".

#include "cmm/gradient/GradientData.h"
#include "cmm/values/ColorExchange.h"
#include "document/layers/ShapesFillStroke.h"
#include "fileformat/metadata/MetadataNodes.h"

#include <QStringList>

#include <functional>

namespace Pelor::Document::FileFormat {

struct PsdLayerRecord;

// The colour object under the key node (its class node's child), an HSB one
// as RGB; black for an unknown (a book colour's) or missing class.
DataStorage::ColorExchange ReadDescriptorColor(const ContainerNode& keyNode);
// A key node ("Objc") holding the colour object of the value; no class node
// for kinds other than gray, RGB, CMYK and Lab.
ContainerNode::ptr WriteDescriptorColor(const QByteArray& key, const DataStorage::ColorExchange& color);

// The colours of a descriptor tree read with the places of its values
// (PsdFileStruct::notePlaces) from `bytes`: each colour object the reader
// reads (grey, RGB, CMYK, Lab, and HSB as RGB) goes through `convert` as
// the reader reads it, and what changed is written over its values in
// `bytes` in the form they had (a book colour, which the reader takes for
// black, stays as it is). False where a colour did not convert.
bool ConvertDescriptorColours(QByteArray& bytes, const ContainerNode& tree,
                              const std::function<bool(DataStorage::ColorExchange&)>& convert, int depth = 0);

// The fill colour from "/null/Clr " of a solid-colour block's tree, when
// present; the fill mode is left as it is.
void ReadSolidColorFill(ShapesFill& fill, const ContainerNode& root);

// Descriptor colours are in the document's colour space, whatever reads
// them (fills, strokes, layer effects): a colour of the profile's colour
// model without a profile of its own takes the document's profile (without
// one it would count as in the working profile of its kind). Nothing for a
// null profile.
void TakeDocumentProfile(DataStorage::ColorExchange& colour, const CMM::cProfile::ptr_t& profile);
// The colours of a fill and a stroke, the gradient's stops too.
void TakeDocumentProfile(ShapesFill& fill, ShapesStroke& stroke, const CMM::cProfile::ptr_t& profile);

// The points of the gradient object under "Grad/Grdn" of the node, its
// locations over 0..4096 (or to its last stop beyond), and its smoothness
// ("Intr", 4096 being 50 of ours); two
// points (white, black) when it holds fewer colours, and opacity 100 at both
// ends where it holds fewer opacities. Locations are held to 0 and up,
// opacities to 0..100 (100 for one that is not a number); what was held or
// replaced that way is added to `damage` when given.
void ReadDescriptorGradient(DataStorage::GradientData& gradient, const ContainerNode& node,
                            QStringList* damage = nullptr);
// The key node "Grad" holding the gradient object of the points.
ContainerNode::ptr WriteDescriptorGradient(const DataStorage::GradientData& gradient);
// The smoothness a gradient object holds of the gradient's (0 to 50).
int GradientSmoothnessWritten(const DataStorage::GradientData& gradient);

// The stroke style of the record's stroke tree into the stroke settings and
// the record's two enabled flags; nothing without a "strokeStyle" class.
void ReadStrokeStyle(ShapesStroke& stroke, PsdLayerRecord& record);
// The "strokeStyle" object of a stroke, the fill's mode and the resolution
// in pixels per inch (at most 0 counts as 72).
ContainerNode::ptr WriteStrokeStyle(const ShapesStroke& stroke, int fillMode, double resolution);

// The gradient fill block's "null" object of a gradient fill, and the fill
// from it (mode 2 and the geometry's defaults first).
ContainerNode::ptr WriteGradientFillObject(const ShapesFill& fill);
void ReadGradientFill(ShapesFill& fill, const ContainerNode& object, QStringList* damage = nullptr);

} // namespace Pelor::Document::FileFormat
