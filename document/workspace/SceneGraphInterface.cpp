#include "document/workspace/SceneGraphInterface.h"

#include <mutex>

namespace Pelor::Document::Detail {

namespace SceneGraphDetail {
namespace {

// Until the scene graph is built: composites nothing, is always validated
// and keeps no thumbnails.
class NoSceneGraph final : public ISceneGraph {
public:
    void Reset() override {}
    void SetDocument(const DocumentData::ptr_t&) override {}
    int SyncWithDocument(DocumentData::ptr_t&, uint32_t, const ActiveState&, int) override { return 0; }
    int SetActiveChannel(uint32_t) override { return 0; }
    void SetEditLayer(uint32_t, int) override {}
    void SetWorkingChannels(DataStorage::ChannelSet channels) override { m_channels = channels; }
    const SGNodeData* FindNodeData(uint32_t) override { return nullptr; }
    void StructureChanged() override {}
    DataStorage::PixelPlane::ptr_t ResultPlane() override { return {}; }
    DataStorage::DataPyramid* ResultPyramid() override { return nullptr; }
    void InvalidateLayer(uint32_t, DataStorage::ChannelSet) override {}
    void InvalidateLayerRegion(uint32_t, const DataStorage::Region&) override {}
    void InvalidateComposite(uint32_t, DataStorage::ChannelSet, int) override {}
    void InvalidateMaskRegion(const Selection*, const DataStorage::Region&) override {}
    void LayerEdited(uint32_t, const Layer::ptr_t&, bool, DocumentData::ptr_t&, int) override {}
    void MaskEdited(uint32_t, const SharedPtr<Selection>&, bool, DocumentData::ptr_t&, int) override {}
    void RequestThumbnails(DocumentData*, uint32_t, int) override {}
    void RequestThumbnail(int, DocumentData*, uint32_t) override {}
    bool ThumbnailsOn() const override { return false; }
    std::vector<SGThumbnailRequest>& ThumbnailRequests() override { return m_requests; }
    DataStorage::ChannelSet WorkingChannels() const override { return m_channels; }
    int ValidationLevel() const override { return 4; }
    int DisplayMode() const override { return 1; }
    int EditMode() const override { return 0; }
    int OverlayDisplayMode() const override { return 4; }
    uint32_t CurrentChannel() const override { return 0; }
    DataStorage::PixelPlane::ptr_t CompositeLevel() override { return {}; }
    DataStorage::PixelPlane::ptr_t ChannelOverlayLevel() override { return {}; }
    void Validate(int) override {}
    void ViewportZoomed(double) override {}
    void ViewportPanned() override {}
    void StopWork() override {}

private:
    DataStorage::ChannelSet m_channels;
    std::vector<SGThumbnailRequest> m_requests;
};

std::mutex& factoryLock()
{
    static std::mutex lock;
    return lock;
}

SceneGraphFactory& factory()
{
    static SceneGraphFactory made;
    return made;
}

} // namespace
} // namespace SceneGraphDetail

SceneGraphFactory SetSceneGraphFactory(SceneGraphFactory made)
{
    std::lock_guard lock(SceneGraphDetail::factoryLock());
    SceneGraphFactory before = std::move(SceneGraphDetail::factory());
    SceneGraphDetail::factory() = std::move(made);
    return before;
}

std::unique_ptr<ISceneGraph> CreateSceneGraph(QThread::Priority priority, bool withThumbnails)
{
    SceneGraphFactory made;
    {
        std::lock_guard lock(SceneGraphDetail::factoryLock());
        made = SceneGraphDetail::factory();
    }
    if (made)
        if (std::unique_ptr<ISceneGraph> graph = made(priority, withThumbnails))
            return graph;
    return std::make_unique<SceneGraphDetail::NoSceneGraph>();
}

} // namespace Pelor::Document::Detail
