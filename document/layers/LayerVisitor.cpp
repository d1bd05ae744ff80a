/*
 * Sends the visits of all layer kinds to VisitLayer by default, and uses tree walks to find free
 * ids, parents and locks. The searches in Helpers need a post-order walk, with stop as their
 * state: while it is clear they look for the target, and once it is set, VisitGroup runs just for
 * the groups enclosing the target, as their LeaveGroup calls unwind. A visitor that has stopped
 * can't walk again, because LayerGroup::Accept returns at once.
 */
#include "document/layers/LayerVisitor.h"

#include "document/layers/AdjustLayer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"

#include <algorithm>

namespace Pelor::Document {

void LayerVisitor::EnterGroup(LayerGroup& group)
{
    if (preOrder)
        VisitGroup(group);
}

void LayerVisitor::LeaveGroup(LayerGroup& group)
{
    if (!preOrder)
        VisitGroup(group);
}

void LayerVisitor::VisitGroup(LayerGroup& group)
{
    VisitLayer(group);
}

void LayerVisitor::VisitAdjustLayer(AdjustLayer& layer)
{
    VisitLayer(layer);
}

void LayerVisitor::VisitRasterLayer(RasterLayer& layer)
{
    VisitLayer(layer);
}

void LayerVisitor::VisitShapesLayer(ShapesLayer& layer)
{
    VisitLayer(layer);
}

void LayerVisitor::VisitTextLayer(TextLayer& layer)
{
    VisitLayer(layer);
}

void LayerVisitor::VisitTextOnPathLayer(TextOnPathLayer& layer)
{
    VisitLayer(layer);
}

void LayerVisitor::VisitSmartObjectLayer(SmartObjectLayer& layer)
{
    VisitLayer(layer);
}

void FnMakeLayerId::VisitLayer(Layer& layer)
{
    if (layer.Id() != 0)
        ids.push_back(layer.Id());
}

uint32_t smallestFreeId(std::vector<uint32_t> ids, uint32_t from)
{
    // Sorting lets one pass do: for 5, 2, 1, 2 from 1 the candidate goes to 2, then 3, the second
    // 2 is passed over, and 5 ends the loop with 3.
    std::sort(ids.begin(), ids.end());
    uint32_t candidate = from;
    for (uint32_t id : ids) {
        if (id > candidate)
            break;
        if (id == candidate)
            ++candidate;
    }
    return candidate;
}

uint32_t FnMakeLayerId::NewId() const
{
    return smallestFreeId(ids, 1);
}

namespace Helpers {

void FindParentVisitor::VisitGroup(LayerGroup& group)
{
    if (stop) {
        // Keeps the nearest group's id, since outer groups are left later.
        if (parentId == 0)
            parentId = int32_t(group.Id());
    } else if (int32_t(group.Id()) == targetId) {
        stop = true;
    }
}

void FindParentVisitor::VisitLayer(Layer& layer)
{
    if (int32_t(layer.Id()) == targetId)
        stop = true;
}

void GetParentsToLayerVisitor::VisitGroup(LayerGroup& group)
{
    // The target group itself takes the branch below, so it is never listed as its own parent.
    if (stop)
        parents.push_back(&group);
    else if (int32_t(group.Id()) == targetId)
        stop = true;
}

void GetParentsToLayerVisitor::VisitLayer(Layer& layer)
{
    if (int32_t(layer.Id()) == targetId)
        stop = true;
}

void CalcTotalLocks::VisitGroup(LayerGroup& group)
{
    if (stop) {
        if (group.Id() != 0)
            groupLocks |= int32_t(group.Locks());
    } else if (int32_t(group.Id()) == targetId) {
        // Children were visited before this, so their locks never enter the total.
        ownLocks |= int32_t(group.Locks());
        stop = true;
    }
}

void CalcTotalLocks::VisitLayer(Layer& layer)
{
    if (int32_t(layer.Id()) == targetId) {
        ownLocks |= int32_t(layer.Locks());
        stop = true;
    }
}

} // namespace Helpers

} // namespace Pelor::Document
