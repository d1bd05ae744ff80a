#pragma once

// Saving a layered document as SVG: the layer visitor that collects the
// document's layers into layer descriptions, the record writers that turn
// descriptions into output elements, and the outline writer that writes a
// vector outline as the simplest element that draws it (rect, circle,
// ellipse, rounded rect, line, polyline, polygon, else path).
//
// What is not written: adjustment and smart-object layers, layer
// visibility (hidden layers are written like visible ones), blend modes,
// fill opacity of the layer, effects, masks and blending ranges; of a
// gradient fill its reverse, dither and smoothness; dashes of strokes.

#include "cmm/profile/Profile.h"
#include "document/core/DocPath.h"
#include "document/layers/LayerVisitor.h"
#include "fileformat/svg/SvgOutput.h"
#include "fileformat/svg/SvgRecords.h"

#include <deque>
#include <map>
#include <vector>

namespace Pelor::Document::FileFormat {

struct SvgDocumentData {
    ISize size;
    SVGLayerStruct::ptr root;
    // The paths the file defines, in definition order ("SVG::Path" + index).
    std::vector<DocPath::ptr_t> paths;
    // Layer id of a text-on-path layer -> the name of its path definition.
    std::map<int, QByteArray> pathNames;
};

class SvgLayerVisitor : public LayerVisitor {
public:
    // The document's profile is that of the layers' planes that carry none.
    SvgLayerVisitor(const IRect& document, const CMM::cProfile::ptr_t& profile)
        : LayerVisitor(true, false), documentRect(document), documentProfile(profile)
    {
    }

    void EnterGroup(LayerGroup& group) override;
    void LeaveGroup(LayerGroup& group) override;
    void VisitRasterLayer(RasterLayer& layer) override;
    void VisitShapesLayer(ShapesLayer& layer) override;
    void VisitTextLayer(TextLayer& layer) override;
    void VisitTextOnPathLayer(TextOnPathLayer& layer) override;

    std::deque<std::vector<SVGLayerStruct::ptr>*> openLists;
    IRect documentRect;
    CMM::cProfile::ptr_t documentProfile;
    SVGLayerStruct::ptr root;
    std::map<int, DocPath::ptr_t> textPaths;
    // The save's words for what of the layers the writer does not write.
    QStringList notKept;

    void VisitAdjustLayer(AdjustLayer& layer) override;

private:
    SVGLayerStruct::ptr add(Layer& layer, int kind);
    void leftOutEmpty(const Layer& layer);
};

// The whole output tree of a document.
void WriteDocument(SVG::Builder& builder, const SvgDocumentData& data);
void WriteLayer(SVG::Builder& builder, const SVGLayerStruct& record, const SvgDocumentData& data);
void WritePathObjects(SVG::Builder& builder, const SvgDocumentData& data);
// Text layers (SvgTextWriters.cpp); nothing for a document without text.
void WriteTextLayer(SVG::Builder& builder, const SVGLayerStruct& record);
// Nothing for a fitted text that overflows its path.
void WriteTextOnPathLayer(SVG::Builder& builder, const SVGLayerStruct& record, const SvgDocumentData& data);
// The layer's name as the element's id (none for a layer without one); the
// builder's line where the file holds the name otherwise (CharactersReplaced).
void SetLayerId(SVG::Builder& builder, SVG::Node& node, const SVGLayerStruct& record);
// The builder's line of a layer whose text the file holds with `replaced`
// characters as U+FFFD; none for 0.
void TellTextReplaced(SVG::Builder& builder, const SVGLayerStruct& record, int replaced);
// The builder's line, once a layer and family, of a font family the file
// holds with U+FFFD in place of characters it cannot hold.
void TellFontFamilyReplaced(SVG::Builder& builder, const SVGLayerStruct& record, const QString& family);
// The outline moved by the offset; the element written, or null.
SVG::Node* WriteOutline(SVG::Builder& builder, const DataStorage::VPaths& paths, const DPoint& offset);

// Transform functions appended to an element's "transform".
void AppendRotateAbout(SVG::Node& node, double angle, double cx, double cy);
void AppendRotate(SVG::Node& node, double angle);
void AppendTranslate(SVG::Node& node, double tx, double ty);
void AppendSkew(SVG::Node& node, double ax, double ay);
void AppendScale(SVG::Node& node, double sx, double sy);

} // namespace Pelor::Document::FileFormat
