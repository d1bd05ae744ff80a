#pragma once

// The records that one SVG load carries through its stages: SvgFileStruct,
// the parse state over the file, SvgNodeData, one element of the element
// tree, and SVGLayerStruct, a layer description.
//
// SvgFileStruct reads its device in big-endian order ("MM") and holds the
// document size (pixels), resolution (96 pixels per inch; also the factor
// of physical length units), the root's scale, the encoding of the XML
// declaration (0 ISO-8859-1, 1 UTF-8, 2 UTF-16, 3 UCS-2, 4 UCS-4), the
// XML elements by id, the records built from "defs" by id, and the
// untransformed outlines of shapes by id. Its operations are the stages of
// the load: the XML tree (SvgXmlReader), the element tree with its
// references and style sheets, the geometry pass, and the size and scale of
// the document (Parse). Character data made only of white space becomes a
// text record only inside "text", "tspan", "textPath", "tref" and "a".
//
// Limits against crafted files, each a "Read error!" naming the limit: element trees deeper
// than kMaxElementDepth (a "use" copy counts at the depth it lands), more
// than kMaxCopiedRecords records made by "use" and "textPath" references
// in one load, and reference chains longer than kMaxReferenceChain. A
// reference that leads back to an element being built yields nothing.

#include "app/DGeometry.h"
#include "app/WorkCounter.h"
#include "datastorage/paths/VPaths.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/svg/SvgStyleSheet.h"
#include "fileformat/svg/SvgXml.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QTextBlock;

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document {
class DocumentData;
struct ActiveLayers;
} // namespace Pelor::Document

namespace Pelor::Document::FileFormat {

struct PathStep;

// The characters whose width the text layout measured with the font
// metrics: what stays linear in a text's length however long its lines
// (WorkCounter.h).
extern WorkCounter svgTextMeasureWork;

struct SvgNodeData {
    using ptr = std::shared_ptr<SvgNodeData>;

    // The record whose children hold this one; null for the root and for
    // copies not yet attached.
    SvgNodeData* parent = nullptr;
    // Element name; empty for a text-content record.
    QByteArray name;
    QByteArray id;
    // The local transform (row vectors: a point maps to p x M).
    DAffineTransform transform;
    // Text-content records: the text as the XML reader stored it.
    QVariant value;
    std::vector<ptr> children;
    // XML attributes that are not properties, style declarations that are
    // not properties, properties given as XML attributes, properties from
    // style rules.
    SvgValueMap attributes;
    SvgValueMap styleAttributes;
    SvgValueMap presentation;
    SvgValueMap styleProperties;
    QList<QByteArray> classes;

    // Every field and, recursively, every child; the children name their
    // copied owner as parent, the copy itself has none.
    ptr DeepCopy() const;
    // Records in this subtree, itself included.
    int64_t Count() const;
    // Levels of this subtree (1 for a record without children).
    int Height() const;
};

// A layer description of the reader's element builders and of the
// writer's layer visitor.
struct SVGLayerStruct {
    using ptr = std::shared_ptr<SVGLayerStruct>;

    enum Kind : int { Group = 0, Definitions = 1, Shapes = 2, Raster = 3, Text = 4, TextOnPath = 5 };

    int id = 0;
    int kind = Group;
    QString name;
    int x = 0;
    int y = 0;
    IRect bounds;
    double opacity = 1.0;
    // Reader only: the accumulated element transform.
    DAffineTransform transform;
    ShapesLayer::sDataHolder::ptr_t shapes;
    TextLayer::sDataHolder::ptr_t text;
    TextOnPathLayer::sDataHolder::ptr_t textOnPath;
    // Raster: the pixels (the writer's a private copy cut to the bounds).
    DataStorage::PixelPlane::ptr_t plane;
    std::vector<ptr> children;
};

class SvgFileStruct : public BaseReadWrite {
public:
    static constexpr int kMaxElementDepth = 256;
    static constexpr int64_t kMaxCopiedRecords = 500000;
    static constexpr int kMaxReferenceChain = 256;

    // Seeks the device to 0.
    explicit SvgFileStruct(QIODevice* device);
    ~SvgFileStruct() override;

    // The whole XML tree, read from offset 0; ids go into xmlById.
    XmlData::ptr ReadXmlTree();

    // The parse step of a load: XML tree, encoding, the first "svg" element
    // built into the element tree (root), the geometry pass, then size,
    // scale and the root's transform (MeasureDocument). Throws
    // FileFormatError ("Unsupported encoding: %1", "Missing 'svg' section!",
    // "Read error! (...)" naming a size that is not positive and finite,
    // the limit sentence for one beyond the library's image limits).
    void Parse();

    // The document's size in user units (the builders' reference for
    // percentages) and in pixels.
    struct DocumentSize {
        double userWidth = 0;
        double userHeight = 0;
        double pixelsWide = 0;
        double pixelsHigh = 0;
    };
    // The size step of Parse: sets the scale and the root's transform.
    DocumentSize MeasureDocument();

    // The bytes of a value: a file reference is read (references decoded
    // unless literal; empty when it cannot be read in full), anything else
    // converted with QVariant::toByteArray.
    QByteArray ValueToByteArray(const QVariant& value);
    // A value as text in the document's encoding: Latin-1 or UTF-8 bytes
    // (references decoded), UTF-16 and UCS-4 from their byte-order mark,
    // big-endian without one.
    QString ValueText(const QVariant& value);
    // A character source over a value (file reference or bytes); "Read
    // error!" for anything else.
    std::unique_ptr<DataSource> OpenValue(const QVariant& value);

    // Path data (the "d" of a "path", kept as read) as a command list (see
    // SvgPathData.h); "Read error!" for malformed data.
    QVariant ParsePathData(const QVariant& value);
    // The same command by command. Data that cannot be read to its end gives
    // the commands before its fault and the answer false: a path is drawn up
    // to its first fault, as SVG draws it, and the data of one path never
    // refuses the document.
    bool ForEachPathCommand(const QVariant& value, const std::function<void(const PathStep&)>& sink);
    // Notes, once per path record, that its data could not be read to its
    // end, so that the load reports damage: the first kMaxNamedPaths paths
    // by name, the others counted in one line at the end of Parse.
    void NotePathDamage(const SvgNodeData& path);
    static constexpr int kMaxNamedPaths = 8;

    // A deep copy of defsById[id] with the attributes and (two or more)
    // children of the definitions it references merged in; null when the
    // id is not defined or lies on the chain being resolved.
    SvgNodeData::ptr ResolveHref(const QByteArray& id);
    // Adds to the copy of the element `id` what the element its reference
    // names (found by `resolve`) gives it; a chain of references is
    // bounded.
    void FollowReference(SvgNodeData& copy, const QByteArray& id,
                         const std::function<SvgNodeData::ptr(const QByteArray&)>& resolve);
    // Adds to a copy what the element it names (`base`) gives it.
    void MergeReferenced(SvgNodeData& copy, const SvgNodeData::ptr& base);
    // The element a paint names: a copy of one beside the record or its
    // ancestors, else of one in the definitions, either with what it takes
    // from the elements it names; null when there is none.
    SvgNodeData::ptr FindPaintServer(const SvgNodeData* node, const QByteArray& id);

    // The element tree of an element; null when the element produces
    // nothing. `depth` is the level the record lands on (the root is 1).
    SvgNodeData::ptr BuildNode(const XmlData::ptr& element, StyleRules& rules, int depth = 1);
    // Appends the rules of every "style" element under the element, in
    // document order.
    void CollectStyleSheets(const XmlData& element, StyleRules& rules, int depth);
    void StoreAttribute(const SvgNodeData::ptr& node, const QByteArray& name, const QVariant& value);
    void BuildDefs(const XmlData::ptr& defs, StyleRules& rules, int depth);
    void ReadStyleElement(StyleRules& rules, const XmlData::ptr& style);
    void ReadStyleSheet(StyleRules& rules, const QVariant& value);
    void ApplyStyles(const SvgNodeData::ptr& node, const StyleRules& rules, const StyleDeclarations& declarations);

    // Extends the box (x0, y0, x1, y1 in root units) by the geometry of the
    // record and its descendants.
    void CollectBounds(const SvgNodeData* node, DRect& box);

    // Layer descriptions from the element tree (SvgLayers.cpp). The fill
    // paint of an element over a box in image space: a QColor, an
    // SVG::Gradient or nothing; gradients whose parameters come out
    // infinite or not a number, and degenerate ones, paint their last
    // stop's colour.
    QVariant GetFillPaint(const SvgNodeData::ptr& node, const IRect& box);
    // The same with the box asked for only by a gradient, the one paint
    // placed by it (a shape's exact bounds cost more than a plain colour's
    // whole paint).
    // `userBox`, when given, is the element's exact bounding box in its user
    // space, which gradients in bounding-box units span.
    QVariant GetFillPaint(const SvgNodeData::ptr& node, const std::function<IRect()>& box,
                          const std::function<DRect()>& userBox = {});
    // The stroke as a colour (a gradient's first stop), or nothing.
    QVariant GetStrokePaint(const SvgNodeData::ptr& node);
    static void SetFillPaint(ShapesLayer::sDataHolder& data, const QVariant& paint);
    // A shapes description with name, opacity, transform and stroke; never
    // null.
    SVGLayerStruct::ptr CreateShapesRecord(const SvgNodeData::ptr& node);
    // The shape builders: the outline in the element's user space is filed
    // under its id in pathsById; unless definitionOnly the description's
    // paths are mapped to document pixels and filled.
    SVGLayerStruct::ptr BuildRectLayer(const SvgNodeData::ptr& node, bool definitionOnly);
    SVGLayerStruct::ptr BuildCircleLayer(const SvgNodeData::ptr& node, bool definitionOnly);
    SVGLayerStruct::ptr BuildEllipseLayer(const SvgNodeData::ptr& node, bool definitionOnly);
    SVGLayerStruct::ptr BuildLineLayer(const SvgNodeData::ptr& node, bool definitionOnly);
    SVGLayerStruct::ptr BuildPolylineLayer(const SvgNodeData::ptr& node, bool definitionOnly);
    SVGLayerStruct::ptr BuildPolygonLayer(const SvgNodeData::ptr& node, bool definitionOnly);
    SVGLayerStruct::ptr BuildPathLayer(const SvgNodeData::ptr& node, bool definitionOnly);
    // "g", "svg", "use", "switch"; "defs". Null when no child yields one.
    SVGLayerStruct::ptr BuildGroupRecord(const SvgNodeData::ptr& node);
    SVGLayerStruct::ptr BuildDefsRecord(const SvgNodeData::ptr& node);
    // Appends the descriptions of the record's children to the group.
    void BuildLayers(SVGLayerStruct& group, const SvgNodeData::ptr& node);
    SVGLayerStruct::ptr BuildElementLayer(const SvgNodeData::ptr& node, bool definitionOnly);

    // Text (SvgText.cpp): the descriptions of a "text" element, a text
    // layer per line or style change of fill, a text-on-path layer per
    // "textPath" whose outline is known.
    std::vector<SVGLayerStruct::ptr> BuildTextLayers(const SvgNodeData::ptr& text);

    // Raster images (SvgImages.cpp): inline base64 data after the first
    // comma of "xlink:href", or a file inside the SVG file's folder; PNG,
    // else JPEG. Null when nothing loads.
    SVGLayerStruct::ptr CreateImageRecord(const SvgNodeData::ptr& node);
    void LoadLinkedImage(DataStorage::PixelPlane::ptr_t& plane, const SvgNodeData::ptr& node);

    // Document layers from the descriptions (SvgDocumentLayers.cpp); an
    // empty description tree is "Read error!".
    void CreateDocumentLayers(DocumentData& document, ActiveLayers& active, DataStorage::ProgressData* progress);

    uint32_t width = 0;
    uint32_t height = 0;
    // The reference of a percentage that is neither horizontal nor
    // vertical (a radius, a stroke width): the viewport's diagonal over the
    // square root of 2.
    double DiagonalReference() const
    {
        return std::sqrt((double(width) * width + double(height) * height) / 2);
    }
    // CSS's pixels per inch, which the file's lengths are read at.
    static constexpr double kPixelsPerInch = 96;
    double xResolution = kPixelsPerInch;
    double yResolution = kPixelsPerInch;
    int colorModel = 2;
    int colorType = -1;
    double scale = 1.0;
    SVGLayerStruct::ptr layerRoot;
    int encoding = 1;
    std::map<QByteArray, XmlData::ptr> xmlById;
    // The general entities of the document type's internal subset.
    XmlEntities entities;
    std::map<QByteArray, SvgNodeData::ptr> defsById;
    std::map<QByteArray, DataStorage::VPaths::shared_ptr_t> pathsById;

    // The element tree of the parse step.
    SvgNodeData::ptr root;

private:
    // The file's size, taken once: values are checked against it.
    int64_t fileSize();

    FileWindow m_window;
    int64_t m_size = -1;
    SvgNodeData::ptr BuildUse(const XmlData::ptr& element, const QByteArray& reference, const QByteArray& id,
                              const DAffineTransform& matrix, StyleRules& rules, int depth);
    void PlaceTextPath(const SvgNodeData::ptr& text, const XmlData::ptr& element, StyleRules& rules, int depth);
    // The record a reference names: a resolved definition, else a fresh
    // build of the XML element with that id; counted against the copy limit
    // and checked for the depth it lands on.
    SvgNodeData::ptr ReferencedRecord(const QByteArray& reference, StyleRules& rules, int depth);
    void CountCopies(int64_t records);

    std::set<QByteArray> m_resolving;
    // The path records whose data NotePathDamage noted.
    std::set<const SvgNodeData*> m_damagedPaths;
    // The XML elements being built, innermost last.
    std::vector<const XmlData*> m_building;
    int64_t m_copiedRecords = 0;
    // Above 0 while an element is built again for a reference.
    int m_inReference = 0;
};

// The reference an attribute value makes: the value without its first byte
// (the "#" of a fragment).
QByteArray ReferenceOf(SvgFileStruct& file, const XmlData& element);

// "min-x min-y width height" (blanks or commas) as (min-x, min-y, min-x +
// width, min-y + height); false unless the first four parts are finite
// numbers.
bool ParseViewBox(const QString& text, DRect& box);

// How a viewBox fits its viewport ("preserveAspectRatio"): stretched to it
// ("none"), or scaled uniformly to fit inside it ("meet", the initial
// value) or to cover it ("slice"), aligned by the shares alignX and alignY
// of the room left (0 for Min, 0.5 for Mid, 1 for Max).
struct ViewBoxFit {
    bool none = false;
    bool slice = false;
    double alignX = 0.5;
    double alignY = 0.5;
};
// The value's fit; text it cannot read gives the initial one.
ViewBoxFit ParseAspectRatio(const QByteArray& text);
// The matrix (row vectors) that maps the box onto a viewport of that size
// at the origin.
DAffineTransform ViewBoxMatrix(const DRect& box, double width, double height, const ViewBoxFit& fit);

// The baseline of a laid-out text block's first line, down from the top of
// its document (0 for a block without lines): where SVG's "y" of the block
// lies in a text layer's box.
double FirstBaseline(const QTextBlock& block);

} // namespace Pelor::Document::FileFormat
