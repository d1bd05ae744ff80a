#include "document/layers/LayerGroup.h"

#include "document/layers/LayerVisitor.h"

#include <algorithm>

namespace Pelor::Document {

WorkCounter layerTreeWork;

LayerGroup::LayerGroup()
{
    setObjectName(QStringLiteral("LayerGroup"));
}

// The copy takes the children without the room before them.
LayerGroup::LayerGroup(const LayerGroup& other)
    : Layer(other), m_slots(other.m_slots.begin() + std::ptrdiff_t(other.m_first), other.m_slots.end()),
      m_fileRecord(other.m_fileRecord)
{
    layerTreeWork.add(m_slots.size());
}

LayerGroup::~LayerGroup()
{
    // Children are released from the last to the first.
    while (!m_slots.empty())
        m_slots.pop_back();
}

LayerGroup::ChildList LayerGroup::Children() const
{
    return ChildList(m_slots.data() + m_first, m_slots.size() - m_first);
}

std::span<Layer::ptr_t> LayerGroup::children()
{
    return std::span<Layer::ptr_t>(m_slots).subspan(m_first);
}

bool LayerGroup::IsVisible() const
{
    if (!Layer::IsVisible())
        return false;
    for (const Layer::ptr_t& child : Children())
        if (child && child->IsVisible())
            return true;
    return false;
}

void LayerGroup::UpdateBounds(const IRect*)
{
    SetBounds(IRect(), true);
}

Layer::ptr_t* LayerGroup::search(uint32_t id, std::vector<size_t>* way)
{
    const std::span<Layer::ptr_t> list = children();
    for (size_t k = 0; k < list.size(); ++k) {
        Layer::ptr_t& child = list[k];
        if (!child)
            continue;
        if (way)
            way->push_back(k);
        if (child->Id() == id) {
            layerTreeWork.add(k + 1);
            return &child;
        }
        if (child->Kind() == GroupKind) {
            if (Layer::ptr_t* found = static_cast<LayerGroup&>(*child).search(id, way)) {
                layerTreeWork.add(k + 1);
                return found;
            }
        }
        if (way)
            way->pop_back();
    }
    layerTreeWork.add(list.size());
    return nullptr;
}

Layer::ptr_t& LayerGroup::FindLayer(uint32_t id)
{
    Layer::ptr_t* found = id == 0 ? nullptr : search(id, nullptr);
    return found ? *found : Layer::FindLayer(id);
}

Layer::ptr_t& LayerGroup::FindLayerRW(uint32_t id)
{
    // One search finds the way, then only the groups on it are unshared,
    // from the top down (a clone keeps its children's order, so the way
    // holds in it). Asking each child on the way whether it holds the layer
    // would search the rest of the way again at every level.
    std::vector<size_t> way;
    if (id == 0 || !search(id, &way))
        return Layer::FindLayerRW(id);
    LayerGroup* group = this;
    for (size_t level = 0; level + 1 < way.size(); ++level)
        group = static_cast<LayerGroup*>(group->children()[way[level]].Detach());
    return group->children()[way.back()];
}

void LayerGroup::Accept(LayerVisitor& visitor)
{
    if (visitor.stop)
        return;
    visitor.EnterGroup(*this);
    const std::span<Layer::ptr_t> list = children();
    const size_t n = list.size();
    layerTreeWork.add(n);
    for (size_t k = 0; k < n && !visitor.stop; ++k) {
        Layer::ptr_t& child = list[visitor.forward ? k : n - 1 - k];
        if (child)
            child->Accept(visitor);
    }
    visitor.LeaveGroup(*this);
}

void LayerGroup::InsertChild(const Layer::ptr_t& layer, uint32_t relativeId, int mode)
{
    const ChildList list = Children();
    size_t at = 0;
    if (relativeId != 0) {
        size_t looked = list.size();
        for (size_t k = 0; k < list.size(); ++k) {
            if (list[k] && list[k]->Id() == relativeId) {
                at = mode == 2 ? k + 1 : k;
                looked = k + 1;
                break;
            }
        }
        layerTreeWork.add(looked);
    }
    if (at != 0) {
        // The children below it move down.
        layerTreeWork.add(list.size() - at + 1);
        m_slots.insert(m_slots.begin() + std::ptrdiff_t(m_first + at), layer);
        return;
    }
    // At the top: into the room before the children. Without room, as much
    // again as there are children is made at once, so that inserting n
    // children at the top moves O(n) children in all, not O(n^2).
    if (m_first == 0) {
        const size_t room = std::max<size_t>(list.size(), 4);
        layerTreeWork.add(list.size() + room);
        m_slots.insert(m_slots.begin(), room, Layer::ptr_t());
        m_first = room;
    }
    layerTreeWork.add(1);
    m_slots[--m_first] = layer;
}

} // namespace Pelor::Document
