#pragma once

// The workspace's walks over a layer tree: the numbers of default layer and
// group names, the preparation of a loaded or restored document, the layer
// rectangles for snapping, and the test for linked smart objects.

#include "app/DGeometry.h"
#include "document/DocumentData.h"
#include "document/layers/LayerVisitor.h"

#include <QString>

#include <optional>
#include <vector>

namespace Pelor::Document {

namespace Detail {
class ISceneGraph;
}

class WorkSpace;

// The largest number ending a layer name (layers) or a group name, after the
// translated " copy" suffix is cut.
class FindMaxLayerNameId : public LayerVisitor {
public:
    explicit FindMaxLayerNameId(int wantLayers);
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    // Counts one name as the walk counts a layer's.
    void Examine(const QString& name);

    int maxNumber = 0;
    QString suffix;
    int suffixLength = 0;
    int wantLayers;
};

// "Layer %1" or "Group %1" with the next free number.
QString DefaultLayerName(WorkSpace* ws, int wantLayers);
QString DefaultLayerName(DocumentData& document, int wantLayers);

// The default names of many layers of one document named one after the
// other: each is the name DefaultLayerName gives once the layers before it
// have theirs. The tree is walked once per kind (layers, groups), and each
// name given counts at once, so naming n layers costs one walk, not n.
class DefaultLayerNames {
public:
    explicit DefaultLayerNames(DocumentData& document) : m_document(document) {}
    QString Next(int wantLayers);

private:
    DocumentData& m_document;
    std::optional<FindMaxLayerNameId> m_numbers[2];
};

// Gives every layer and group without a name the name a new one would get
// ("Layer 3", "Group 2"), in the order of a forward walk, each name counting
// for the next; returns the layers named, in that order.
std::vector<Layer*> NameUnnamedLayers(DocumentData& document);

// Conforms every layer to the document, asks the
// requester for missing thumbnails, fits the alpha channels and keys the
// paths.
class InitValidations : public LayerVisitor {
public:
    InitValidations(DocumentData* document, Detail::ISceneGraph* requester);
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;
    void VisitSmartObjectLayer(SmartObjectLayer& layer) override;

    bool hasLinkedSO = false;
    DocumentData* document;
    Detail::ISceneGraph* requester;

private:
    void validate(Layer& layer);
    void validateRoot(LayerGroup& root);
};

// The rectangles of the visible layers that are not active, for snapping.
class LayersBounds : public LayerVisitor {
public:
    LayersBounds(const ActiveLayers& active, bool usePlaneSize, bool clipToMasks);
    void EnterGroup(LayerGroup& group) override;
    void LeaveGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    std::vector<DRect> rects;
    bool usePlaneSize;
    bool clipToMasks;
    ActiveLayers active;

private:
    bool isActive(uint32_t id) const;
    void add(Layer& layer);
    int m_skipDepth = 0;
};

// Whether the tree holds a linked smart object.
class sHasLinkedSO : public LayerVisitor {
public:
    sHasLinkedSO() : LayerVisitor(true, true) {}
    void VisitSmartObjectLayer(SmartObjectLayer& layer) override;
    bool found = false;
};

} // namespace Pelor::Document
