#include "tests/document/workspace/WorkSpaceTestSupport.h"

#include "datastorage/channels/DataChannel.h"
#include "document/core/DocPath.h"
#include "document/core/Selection.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"

#include <set>
#include <vector>

namespace Pelor::Test {

namespace WorkSpaceTestSupportDetail {
namespace {

using namespace Pelor::Document;

struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    template <class T>
    void value(const T& v)
    {
        bytes(&v, sizeof v);
    }
    void text(const QString& s) { bytes(s.utf16(), size_t(s.size()) * 2); value(s.size()); }
    void channel(const DataStorage::DataChannel* c)
    {
        if (!c) {
            value(-1);
            return;
        }
        value(c->width());
        value(c->height());
        value(c->elementType());
        std::vector<uint8_t> row(size_t(c->width()) * size_t(c->elementSize()));
        for (int y = 0; y < c->height(); ++y) {
            DataStorage::getData(*c, IRect(0, y, c->width(), y + 1), row.data(), unsigned(row.size()),
                                 DataStorage::CopyThreads::Caller);
            bytes(row.data(), row.size());
        }
    }
    void layer(const Layer& l)
    {
        value(l.Id());
        value(l.Kind());
        text(l.Name());
        value(l.Flags() & 0x3607u); // the bounds and stale bits are caches, not content
        value(l.Offset().x);
        value(l.Offset().y);
        value(l.Locks());
        if (const DataStorage::PixelPlane::ptr_t& plane = l.GetPlane()) {
            for (int id = 0; id < 31; ++id)
                if (plane->hasChannel(id)) {
                    value(id);
                    channel(plane->channel(id));
                }
        }
        channel(l.Mask().get());
        if (const auto* group = qobject_cast<const LayerGroup*>(&l)) {
            value(group->Children().size());
            for (const Layer::ptr_t& child : group->Children())
                layer(*child);
        }
    }
};

void collectLayerIds(const Layer& layer, std::set<uint32_t>& ids)
{
    if (layer.Id() != 0)
        ids.insert(layer.Id());
    if (layer.Kind() == Layer::GroupKind)
        for (const Layer::ptr_t& child : static_cast<const LayerGroup&>(layer).Children())
            if (child)
                collectLayerIds(*child, ids);
}

} // namespace
} // namespace WorkSpaceTestSupportDetail

using namespace WorkSpaceTestSupportDetail;

Document::Layer::ptr_t rasterLayer(const QString& name, const ISize& size, uint8_t value)
{
    auto* layer = new Document::RasterLayer;
    layer->SetName(name);
    layer->SetChannels(DataStorage::ChannelSet(0x201cu));
    DataStorage::PixelPlane::ptr_t plane(new DataStorage::PixelPlane(DataStorage::ChannelSet(0x201cu), -1, size));
    for (int id : {2, 3, 4, 13})
        plane->channelForWrite(id)->fillRect(IRect(size), &value);
    layer->SetPlane(plane);
    layer->SetBounds(IRect(size), true);
    return Document::Layer::ptr_t(layer);
}

Document::DocumentData::ptr_t rasterDocument(const ISize& size, int layers)
{
    Document::DocumentData::ptr_t doc(new Document::DocumentData);
    doc->SetSize(size);
    doc->SetChannels(DataStorage::ChannelSet(0x201cu));
    doc->SetMetaData(Document::MetaData::ptr(new Document::MetaData));
    for (int i = 1; i <= layers; ++i) {
        Document::Layer::ptr_t layer = rasterLayer(QStringLiteral("Layer %1").arg(i), size, uint8_t(10 * i));
        doc->AddLayer(layer, 0, 0, 0);
    }
    return doc;
}

uint64_t documentHash(const Document::DocumentData& document, bool withActiveState)
{
    Hasher h;
    h.value(document.Size());
    h.value(document.Channels().bits());
    h.layer(*document.Root());
    for (const auto& c : document.AlphaChannels()) {
        h.value(c->Id());
        h.text(c->Name());
        h.value(c->Offset().x);
        h.value(c->Offset().y);
        h.channel(c->GetMask().get());
    }
    for (const auto& p : document.Paths()) {
        h.value(p->Id());
        h.text(p->Name());
    }
    if (const auto& section = document.GetMetaSection("/PELOR"))
        h.text(section->GetValue("Guidelines").toString());
    if (!withActiveState)
        return h.h;
    const Document::ActiveState& a = document.Active();
    for (uint32_t id : a.layers.ids)
        h.value(id);
    h.value(a.layers.target);
    h.value(a.layers.subTarget);
    h.value(a.activeChannelId);
    h.value(a.activePathId);
    return h.h;
}

uint32_t firstFreeLayerId(const Document::DocumentData& document)
{
    std::set<uint32_t> ids;
    collectLayerIds(*document.Root(), ids);
    uint32_t id = 1;
    while (ids.count(id))
        ++id;
    return id;
}

std::vector<uint32_t> childIds(const LayerGroup& group)
{
    std::vector<uint32_t> ids;
    for (const Layer::ptr_t& child : group.Children())
        ids.push_back(child->Id());
    return ids;
}

} // namespace Pelor::Test
