#pragma once

// Walks over a document's layer tree. A walk calls the root group's Accept
// with a visitor; each layer calls back the visit of its own kind, and a group
// calls EnterGroup, hands the visitor to its children and calls LeaveGroup.
//
// Three flags steer a walk: `stop` ends it (no further child is entered, but
// every group still open gets its LeaveGroup, innermost first), `preOrder`
// visits a group before its children (else after them) and `forward` walks
// children from the first entry of the list (the top of the stack) to the
// last (else the other way). A visitor lives on the caller's stack for one
// walk and is read afterwards.

#include <cstdint>
#include <vector>

namespace Pelor::Document {

class AdjustLayer;
class Layer;
class LayerGroup;
class RasterLayer;
class ShapesLayer;
class SmartObjectLayer;
class TextLayer;
class TextOnPathLayer;

// The smallest id, counting from `from`, that the list does not hold (the
// list in any order, repeats allowed): the free-id rule of layers, alpha
// channels and paths.
uint32_t smallestFreeId(std::vector<uint32_t> ids, uint32_t from);

class LayerVisitor {
public:
    LayerVisitor(bool preOrder, bool forward) : preOrder(preOrder), forward(forward) {}
    virtual ~LayerVisitor() = default;

    // Visit the group when it is entered (preOrder) or left (post-order).
    virtual void EnterGroup(LayerGroup& group);
    virtual void LeaveGroup(LayerGroup& group);
    // The kinds' visits; by default each is the generic VisitLayer.
    virtual void VisitGroup(LayerGroup& group);
    virtual void VisitAdjustLayer(AdjustLayer& layer);
    virtual void VisitRasterLayer(RasterLayer& layer);
    virtual void VisitShapesLayer(ShapesLayer& layer);
    virtual void VisitTextLayer(TextLayer& layer);
    virtual void VisitTextOnPathLayer(TextOnPathLayer& layer);
    virtual void VisitSmartObjectLayer(SmartObjectLayer& layer);
    virtual void VisitLayer(Layer& layer) { (void)layer; }

    bool stop = false;
    bool preOrder;
    bool forward;
};

// Collects every non-zero layer id, groups included.
class FnMakeLayerId : public LayerVisitor {
public:
    FnMakeLayerId() : LayerVisitor(true, true) {}
    void VisitLayer(Layer& layer) override;

    // The smallest positive id not in the list.
    uint32_t NewId() const;

    std::vector<uint32_t> ids;
};

namespace Helpers {

// Finds the layer (or group) of an id; the first group left after it is its
// parent (0 for the root group).
class FindParentVisitor : public LayerVisitor {
public:
    explicit FindParentVisitor(int32_t target) : LayerVisitor(false, true), targetId(target) {}
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    int32_t targetId;
    int32_t parentId = 0;
};

// Finds the layer of an id and lists its enclosing groups, the nearest first
// and the root group last.
class GetParentsToLayerVisitor : public LayerVisitor {
public:
    explicit GetParentsToLayerVisitor(int32_t target) : LayerVisitor(false, true), targetId(target) {}
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    int32_t targetId;
    std::vector<LayerGroup*> parents;
};

// The lock bits of the layer of an id and of its enclosing groups; the root
// group's bits never count.
class CalcTotalLocks : public LayerVisitor {
public:
    explicit CalcTotalLocks(int32_t target) : LayerVisitor(false, true), targetId(target) {}
    void VisitGroup(LayerGroup& group) override;
    void VisitLayer(Layer& layer) override;

    // Own bits with the groups' bits; 16 (locked whole) when not found.
    int32_t Total() const { return stop ? (ownLocks | groupLocks) : 16; }

    int32_t targetId;
    int32_t groupLocks = 0;
    int32_t ownLocks = 0;
};

} // namespace Helpers

} // namespace Pelor::Document
