#include "document/layers/LayerGroup.h"

#include "document/layers/LayerVisitor.h"

namespace Pelor::Document {

LayerGroup::LayerGroup()
{
    setObjectName(QStringLiteral("LayerGroup"));
}

LayerGroup::~LayerGroup()
{
    // Children are released from the last to the first.
    while (!m_children.empty())
        m_children.pop_back();
}

bool LayerGroup::IsVisible() const
{
    if (!Layer::IsVisible())
        return false;
    for (const Layer::ptr_t& child : m_children)
        if (child && child->IsVisible())
            return true;
    return false;
}

void LayerGroup::UpdateBounds(const IRect*)
{
    SetBounds(IRect(), true);
}

Layer::ptr_t& LayerGroup::FindLayer(uint32_t id)
{
    if (id == 0)
        return Layer::FindLayer(id);
    for (Layer::ptr_t& child : m_children) {
        if (!child)
            continue;
        if (child->Id() == id)
            return child;
        Layer::ptr_t& found = child->FindLayer(id);
        if (found)
            return found;
    }
    return Layer::FindLayer(id);
}

Layer::ptr_t& LayerGroup::FindLayerRW(uint32_t id)
{
    if (id == 0)
        return Layer::FindLayerRW(id);
    for (Layer::ptr_t& child : m_children) {
        if (!child)
            continue;
        if (child->Id() == id)
            return child;
        // Look first without changing anything, so that only the branch that
        // holds the layer is unshared.
        if (child->FindLayer(id))
            return child.Detach()->FindLayerRW(id);
    }
    return Layer::FindLayerRW(id);
}

void LayerGroup::Accept(LayerVisitor& visitor)
{
    if (visitor.stop)
        return;
    visitor.EnterGroup(*this);
    const size_t n = m_children.size();
    for (size_t k = 0; k < n && !visitor.stop; ++k) {
        Layer::ptr_t& child = m_children[visitor.forward ? k : n - 1 - k];
        if (child)
            child->Accept(visitor);
    }
    visitor.LeaveGroup(*this);
}

void LayerGroup::InsertChild(const Layer::ptr_t& layer, uint32_t relativeId, int mode)
{
    auto at = m_children.begin();
    if (relativeId != 0) {
        for (auto it = m_children.begin(); it != m_children.end(); ++it) {
            if (*it && (*it)->Id() == relativeId) {
                at = mode == 2 ? it + 1 : it;
                break;
            }
        }
    }
    m_children.insert(at, layer);
}

} // namespace Pelor::Document
