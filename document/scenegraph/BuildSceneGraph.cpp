#include "document/scenegraph/BuildSceneGraph.h"

#include "document/DocumentData.h"
#include "document/adjustments/Adjustment.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"

#include <algorithm>

namespace Pelor::Document::Detail {

namespace {

bool isClipped(const cBaseNodeSG& node)
{
    const Layer* layer = node.boundLayer();
    return layer && (layer->Flags() & Layer::ClippedToBelow);
}

// A group node without children whose layer has no masks: it draws nothing
// (a group with a mask keeps its node).
bool isEmptyGroup(const cBaseNodeSG& node)
{
    if (node.kind() != kGroupNode || !static_cast<const cGroupLayerSG&>(node).children.empty())
        return false;
    const Layer* layer = node.boundLayer();
    return !layer || (!layer->Mask() && !layer->VectorMask());
}

} // namespace

BuildSceneGraph::BuildSceneGraph(int colorModel, std::vector<cBaseNodeSG::ptr_t>& output)
    : LayerVisitor(true, false), colorModel_(colorModel), output_(&output)
{
}

uint32_t BuildSceneGraph::groupId() const
{
    return currentGroup_ ? currentGroup_->layerId() : 0;
}

void BuildSceneGraph::append(cBaseNodeSG* node, const Layer& layer)
{
    output_->push_back(cBaseNodeSG::ptr_t(node));
    if (layer.Flags() & Layer::ClippedToBelow)
        ++clipCount_;
}

void BuildSceneGraph::EnterGroup(LayerGroup& group)
{
    if (group.Id() == 0)
        return;
    if (group.Flags() & Layer::ClippedToBelow)
        ++clipCount_;
    groupStack_.emplace_back(currentGroup_, clipCount_);
    SharedPtr<cGroupLayerSG> node(new cGroupLayerSG(groupId(), &group));
    output_->push_back(cBaseNodeSG::ptr_t(node.get()));
    currentGroup_ = node;
    clipCount_ = 0;
    std::swap(*output_, node->children);
}

void BuildSceneGraph::mergeClippingRuns()
{
    std::vector<cBaseNodeSG::ptr_t>& list = *output_;
    int b = int(list.size());
    while (b > 0 && clipCount_ >= 1) {
        const int i = b - 1;
        if (!isClipped(*list[size_t(i)])) {
            b = i;
            continue;
        }
        if (b < 2)
            break;
        int j = b - 2;
        while (j >= 0 && isClipped(*list[size_t(j)]))
            --j;
        if (j < 0)
            break; // clipped layers at the bottom stay plain nodes
        SharedPtr<cClippingMaskSG> clip(new cClippingMaskSG(groupId(), list[size_t(j)]->boundLayer()));
        clip->baseNode = list[size_t(j)];
        clip->clippedNodes.assign(list.begin() + j + 1, list.begin() + b);
        clipCount_ -= b - 1 - j;
        list.erase(list.begin() + j + 1, list.begin() + b);
        list[size_t(j)] = cBaseNodeSG::ptr_t(clip.get());
        b = j;
    }
}

void BuildSceneGraph::dropEmptyGroups()
{
    std::vector<cBaseNodeSG::ptr_t>& list = *output_;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const cBaseNodeSG::ptr_t& node) { return isEmptyGroup(*node); }),
               list.end());
}

void BuildSceneGraph::LeaveGroup(LayerGroup& group)
{
    // An empty group draws nothing, but the layers clipped to it are clipped
    // to that nothing: it goes only after the runs are merged, where it is
    // no base.
    mergeClippingRuns();
    dropEmptyGroups();
    if (group.Id() == 0 || !currentGroup_ || currentGroup_->layerId() != group.Id())
        return;
    SharedPtr<cGroupLayerSG> node = currentGroup_;
    std::swap(*output_, node->children);
    currentGroup_ = groupStack_.back().first;
    clipCount_ = groupStack_.back().second;
    groupStack_.pop_back();
}

void BuildSceneGraph::VisitAdjustLayer(AdjustLayer& layer)
{
    const Adjustment* adjustment = layer.GetAdjustment().get();
    if (adjustment && adjustment->IsAvailable(colorModel_))
        append(new cAdjustLayerSG(groupId(), &layer), layer);
}

void BuildSceneGraph::VisitRasterLayer(RasterLayer& layer)
{
    append(new cRasterLayerSG(groupId(), &layer), layer);
}

void BuildSceneGraph::VisitShapesLayer(ShapesLayer& layer)
{
    append(new cShapesLayerSG(groupId(), &layer), layer);
}

void BuildSceneGraph::VisitTextLayer(TextLayer& layer)
{
    append(new cTextLayerSG(groupId(), &layer), layer);
}

void BuildSceneGraph::VisitTextOnPathLayer(TextOnPathLayer& layer)
{
    append(new cTextOnPathLayerSG(groupId(), &layer), layer);
}

void BuildSceneGraph::VisitSmartObjectLayer(SmartObjectLayer& layer)
{
    append(new cSmartObjectSG(groupId(), &layer), layer);
}

std::vector<cBaseNodeSG::ptr_t> BuildNodes(const DocumentData& document)
{
    std::vector<cBaseNodeSG::ptr_t> nodes;
    LayerGroup* root = document.Root();
    if (!root || document.Size().w <= 0 || document.Size().h <= 0)
        return nodes;
    BuildSceneGraph builder(Adjustment::ColorModelCode(document.Channels()), nodes);
    root->Accept(builder);
    return nodes;
}

} // namespace Pelor::Document::Detail
