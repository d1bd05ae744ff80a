#pragma once

// A group of layers: the document's root and every folder of the layer
// stack. Index 0 of the child list is the top of the stack. Children are
// shared with the group's copies, so a change to a child goes through
// FindLayerRW, which unshares every group on the way.

#include "document/layers/Layer.h"

namespace Pelor::Document {

class LayerGroup : public Layer {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<LayerGroup, CloneViaClone>;

    LayerGroup();
    // Shares the children (one more reference each).
    LayerGroup(const LayerGroup& other) = default;
    ~LayerGroup() override;

    LayerGroup* Clone() const override { return new LayerGroup(*this); }
    int Kind() const override { return GroupKind; }
    int Capabilities() const override { return 0; }
    // Also needs a visible child.
    bool IsVisible() const override;
    // A group has no content of its own: always empty bounds.
    void UpdateBounds(const IRect* dirty) override;
    Layer::ptr_t& FindLayer(uint32_t id) override;
    Layer::ptr_t& FindLayerRW(uint32_t id) override;
    // EnterGroup, the children in the visitor's direction while it is not
    // stopped, LeaveGroup (also after a stop).
    void Accept(LayerVisitor& visitor) override;

    const std::vector<Layer::ptr_t>& Children() const { return m_children; }
    // Above the child of relativeId (below it for mode 2); at the top when
    // relativeId is 0 or names no child.
    void InsertChild(const Layer::ptr_t& layer, uint32_t relativeId, int mode);

private:
    std::vector<Layer::ptr_t> m_children;
};

} // namespace Pelor::Document
