#pragma once

// The SVG reader's style model: which names are properties (inherited,
// with an initial value) and which are plain attributes, how a value is
// stored on an element record by its origin, how the builders look values
// up again, the paint and colour grammar with its keywords, and the small
// operations on records that the builders share.
//
// Storage: an XML attribute that is a property goes into `presentation`,
// any other into `attributes`; a style declaration into `styleProperties`
// or `styleAttributes`. Paints ("fill", "stroke", "stop-color",
// "flood-color", "lighting-color", "color") are parsed with ParsePaint,
// lengths (LengthAttributes) with ParseLength, "points" by SVG's number
// grammar (ParseNumberList), "offset" as a percentage; everything
// else is stored as read, path data too, which its users parse as they read
// it (SvgFileStruct::ForEachPathCommand): a long "d" stays in the file and
// never becomes a list of commands in memory.
//
// A property's value is stored trimmed; "inherit" stores nothing, so that
// the parent's value applies.
//
// Lookups: for a property, what the record itself specifies (its style
// declaration, else its attribute), else its parent's value, and so on up
// to the initial value; for a plain attribute the record's own
// declaration, then its own attribute. An invalid value counts as none.

#include "fileformat/svg/SvgRecords.h"

#include <QByteArray>
#include <QColor>
#include <QVariant>

#include <map>

namespace Pelor::Document::FileFormat {

// The properties with their initial values.
const std::map<QByteArray, QVariant>& PropertyDefaults();
bool IsProperty(const QByteArray& name);
bool IsLengthAttribute(const QByteArray& name);
bool IsPaintAttribute(const QByteArray& name);
// The 147 colour keywords of SVG 1.1 with their sRGB values.
const std::map<QByteArray, QColor>& ColorKeywords();

// Stores an XML attribute value as read by the XML reader.
void StoreXmlAttribute(SvgFileStruct& file, SvgNodeData& node, const QByteArray& name, const QVariant& value);
// Whether a declaration's value ends in "!important".
bool IsImportant(const QByteArray& value);
// Stores a style declaration (name and value are texts; an "!important"
// mark is dropped).
void StoreStyleDeclaration(SvgNodeData& node, const QByteArray& name, const QByteArray& value);

QVariant GetStyleProperty(const SvgNodeData* node, const QByteArray& name);
QVariant GetProperty(const SvgNodeData* node, const QByteArray& name);
QVariant GetDefaultProperty(const QByteArray& name);
QVariant GetStyleAttribute(const SvgNodeData* node, const QByteArray& name);
QVariant GetAttribute(const SvgNodeData* node, const QByteArray& name);

// A paint: a reference (the bytes between "url(" and the first ")",
// trimmed, followed by a blank and the fallback paint when one follows
// the ")"), the text "currentColor", or a colour (ParseColor).
QVariant ParsePaint(const QVariant& value);
// A paint value with "currentColor" replaced by the record's "color".
QVariant ResolvePaint(const SvgNodeData* node, const QVariant& paint);
// The record's effective paint property: a colour (currentColor
// resolved), or a reference "#id" whose fallback colour, when the file
// gives one, goes to `fallback` (an invalid variant otherwise).
QVariant GetPaint(const SvgNodeData* node, const QByteArray& name, QVariant* fallback = nullptr);
// A keyword (any case), "#rgb" or "#rrggbb" (digits beyond the sixth
// ignored), or "rgb(r, g, b)" with integers or percentages, each clipped to
// the range; an invalid colour (no paint) for anything else.
QColor ParseColor(const QByteArray& text);

SvgNodeData::ptr CreateNode(const QByteArray& name);
// The matrix that maps the record's coordinates to the root's.
DAffineTransform CombinedTransform(const SvgNodeData* node);
// A deep copy of the first child with that id among the children of the
// record, then of its parent, and so on up to the root's.
SvgNodeData::ptr FindById(const SvgNodeData* node, const QByteArray& id);
// Applies a transform list to the matrix (M := Op x M for each part in
// order); a matrix whose determinant is within 1e-6 of 0 restarts from
// the identity.
void ParseTransformList(DAffineTransform& matrix, const QByteArray& text);
void AddClasses(SvgNodeData& node, const QByteArray& text);
bool NodeHasAttribute(const SvgNodeData::ptr& node, const QByteArray& name);
void NodeSetAttribute(const SvgNodeData::ptr& node, const QByteArray& name, const QVariant& value);

// Row-vector matrix product: a point maps through a, then through b.
DAffineTransform SvgMatrixProduct(const DAffineTransform& a, const DAffineTransform& b);

} // namespace Pelor::Document::FileFormat
