#pragma once

// Turns a document's layer tree into the scene graph's node lists, bottom
// layer first: one node per layer, every run of clipped layers directly
// above an unclipped layer of the same group merged into one clipping-mask
// node in the base's place, empty groups without masks dropped, adjustment
// layers whose adjustment does not apply to the document's colour model
// skipped. Hidden layers get nodes too: their nodes draw nothing.

#include "document/layers/LayerVisitor.h"
#include "document/scenegraph/SceneGraphNodes.h"

#include <utility>
#include <vector>

namespace Pelor::Document::Detail {

class BuildSceneGraph final : public LayerVisitor {
public:
    // colorModel: Adjustment::ColorModelCode of the document's channels.
    BuildSceneGraph(int colorModel, std::vector<cBaseNodeSG::ptr_t>& output);

    void EnterGroup(LayerGroup& group) override;
    void LeaveGroup(LayerGroup& group) override;
    void VisitAdjustLayer(AdjustLayer& layer) override;
    void VisitRasterLayer(RasterLayer& layer) override;
    void VisitShapesLayer(ShapesLayer& layer) override;
    void VisitTextLayer(TextLayer& layer) override;
    void VisitTextOnPathLayer(TextOnPathLayer& layer) override;
    void VisitSmartObjectLayer(SmartObjectLayer& layer) override;

private:
    void append(cBaseNodeSG* node, const Layer& layer);
    void mergeClippingRuns();
    // Takes the empty groups without masks out of the list just closed
    // (those left after its clipping runs were merged).
    void dropEmptyGroups();
    uint32_t groupId() const;

    int colorModel_;
    std::vector<cBaseNodeSG::ptr_t>* output_;
    SharedPtr<cGroupLayerSG> currentGroup_;
    int clipCount_ = 0;
    std::vector<std::pair<SharedPtr<cGroupLayerSG>, int>> groupStack_;
};

// The node lists of a document (empty for a document without size).
std::vector<cBaseNodeSG::ptr_t> BuildNodes(const DocumentData& document);

} // namespace Pelor::Document::Detail
