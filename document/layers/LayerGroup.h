#pragma once

// A group of layers: the document's root and every folder of the layer
// stack. Index 0 of the child list is the top of the stack. Children are
// shared with the group's copies, so a change to a child goes through
// FindLayerRW, which unshares every group on the way.

#include "app/WorkCounter.h"
#include "document/core/KeptFileRecord.h"
#include "document/layers/Layer.h"

#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

namespace Pelor::Document {

// The children that the groups' walks and searches looked at and that their
// insertions looked at or moved: what stays linear in the layers however
// many a document holds (WorkCounter.h).
extern WorkCounter layerTreeWork;

class LayerGroup : public Layer {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<LayerGroup, CloneViaClone>;

    // The children top first, read only; valid until the group changes.
    class ChildList : public std::span<const Layer::ptr_t> {
    public:
        using std::span<const Layer::ptr_t>::span;
        // Bounds-checked like a vector's.
        const Layer::ptr_t& at(size_t index) const
        {
            if (index >= size())
                throw std::out_of_range("LayerGroup::ChildList::at");
            return (*this)[index];
        }
    };

    LayerGroup();
    // Shares the children (one more reference each).
    LayerGroup(const LayerGroup& other);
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

    // Out of line, as children() below: the span's constructors check their
    // iterator and range concepts, which every file that includes this
    // header would otherwise instantiate again.
    ChildList Children() const;
    // Above the child of relativeId (below it for mode 2); at the top when
    // relativeId is 0 or names no child. At the top this moves no other
    // child (readers add every child there).
    void InsertChild(const Layer::ptr_t& layer, uint32_t relativeId, int mode);

    // The record of another file format the group came from (an artboard,
    // whose rectangle the group's mask holds as well): saved in that
    // format, the group writes the record again.
    const KeptFileRecord& GetFileRecord() const { return m_fileRecord; }
    void SetFileRecord(const KeptFileRecord& record) { m_fileRecord = record; }

private:
    // The slot of the first layer of the id in the search order (each child,
    // then a child group's own children), or null; way, when given, gets the
    // index of the child taken at each level, this group's first.
    Layer::ptr_t* search(uint32_t id, std::vector<size_t>* way);
    std::span<Layer::ptr_t> children();

    // The children top first from m_first on; the slots before it are empty
    // room for children inserted at the top.
    std::vector<Layer::ptr_t> m_slots;
    size_t m_first = 0;
    KeptFileRecord m_fileRecord;
};

} // namespace Pelor::Document
