/*
 * Answers the workspace's scene-graph calls from public fields and appends most of them to one
 * ordered list, so a test can check both what was asked and in which order. A test sets the answer
 * fields first, runs the workspace, then filters the list by call name. Thumbnail requests and
 * mask regions are also kept in lists of their own. A scoped installer swaps the factory that
 * workspaces get their graph from, keeps plain pointers to the graphs it hands out, and puts the
 * earlier factory back at its end.
 */
#pragma once

// A stand-in for the scene graph that records what the workspace asks of it
// and answers from fields the test sets. Installed for the workspaces made
// while a ScopedSceneGraph lives; the scene-graph library's own graph runs
// the same tests later.

#include "datastorage/core/Region.h"
#include "document/core/Selection.h"
#include "document/workspace/SceneGraphInterface.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace Pelor::Test {

class RecordingSceneGraph final : public Document::Detail::ISceneGraph {
public:
    using DocumentData = Document::DocumentData;
    using Layer = Document::Layer;

    // The meaning of a, b and c depends on the call: SyncWithDocument stores mode, active channel
    // and answer, while InvalidateLayer stores layer id and channel bits. The 64-bit fields hold
    // any uint32_t without turning it negative.
    struct Call {
        std::string what;
        int64_t a = 0;
        int64_t b = 0;
        int64_t c = 0;
    };

    // --- Answers ---
    // What SyncWithDocument answers; the sync calls take them in order and
    // repeat the last one.
    std::vector<int> syncAnswers{0};
    int activeChannelAnswer = 0;
    int validationLevel = 4;
    int displayMode = 0;
    bool thumbnailsOn = true;
    uint32_t currentChannel = 0;
    DataStorage::ChannelSet workingChannels = DataStorage::ChannelSet(0x201cu);
    std::map<uint32_t, Document::Detail::SGNodeData> nodes;
    DataStorage::PixelPlane::ptr_t composite;
    DataStorage::PixelPlane::ptr_t channelOverlay;

    // --- Records ---
    std::vector<Call> calls;
    std::vector<Document::Detail::SGThumbnailRequest> requests;
    // The regions of the InvalidateMaskRegion calls, in order.
    std::vector<DataStorage::Region> maskRegions;
    DocumentData::ptr_t document;

    // The calls named `what`, in order.
    std::vector<Call> named(const std::string& what) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }
    // Also restarts syncAnswers at its first entry, because the next answer is picked by counting
    // the recorded sync calls. The thumbnail requests and the document stay.
    void clear()
    {
        calls.clear();
        maskRegions.clear();
    }

    void Reset() override
    {
        record("Reset");
        document.reset();
    }
    void SetDocument(const DocumentData::ptr_t& doc) override
    {
        record("SetDocument");
        document = doc;
    }
    int SyncWithDocument(DocumentData::ptr_t& doc, uint32_t activeChannel, const Document::ActiveState&,
                         int mode) override
    {
        // Counted before this call is recorded, so the first call reads entry 0. With {0, 0x20,
        // 0x400} the third call and every later one answer 0x400; an empty list answers 0.
        const size_t n = named("SyncWithDocument").size();
        const int answer = syncAnswers.empty() ? 0 : syncAnswers[std::min(n, syncAnswers.size() - 1)];
        record("SyncWithDocument", mode, activeChannel, answer);
        document = doc;
        return answer;
    }
    int SetActiveChannel(uint32_t id) override
    {
        record("SetActiveChannel", id);
        currentChannel = id;
        return activeChannelAnswer;
    }
    void SetEditLayer(uint32_t layerId, int target) override { record("SetEditLayer", layerId, target); }
    void SetWorkingChannels(DataStorage::ChannelSet channels) override
    {
        record("SetWorkingChannels", channels.bits());
        workingChannels = channels;
    }
    // The pointer leads into the map and holds until that entry is erased; adding other entries
    // does not move it. Lookups are not recorded.
    const Document::Detail::SGNodeData* FindNodeData(uint32_t layerId) override
    {
        auto it = nodes.find(layerId);
        return it == nodes.end() ? nullptr : &it->second;
    }
    void StructureChanged() override { record("StructureChanged"); }
    DataStorage::PixelPlane::ptr_t ResultPlane() override { return composite; }
    DataStorage::DataPyramid* ResultPyramid() override { return nullptr; }

    void InvalidateLayer(uint32_t layerId, DataStorage::ChannelSet channels) override
    {
        record("InvalidateLayer", layerId, channels.bits());
    }
    void InvalidateLayerRegion(uint32_t layerId, const DataStorage::Region&) override
    {
        record("InvalidateLayerRegion", layerId);
    }
    void InvalidateComposite(uint32_t layerId, DataStorage::ChannelSet channels, int code) override
    {
        record("InvalidateComposite", layerId, channels.bits(), code);
    }
    // A null mask is recorded as id 0. The regions are cleared together with the calls, so the
    // n-th region belongs to the n-th recorded InvalidateMaskRegion.
    void InvalidateMaskRegion(const Document::Selection* mask, const DataStorage::Region& region) override
    {
        record("InvalidateMaskRegion", mask ? mask->Id() : 0);
        maskRegions.push_back(region);
    }

    // Thumbnails are requested from the flags alone; `changed` is recorded but does not hold them
    // back.
    void LayerEdited(uint32_t layerId, const Layer::ptr_t&, bool changed, DocumentData::ptr_t& doc,
                     int thumbnailFlags) override
    {
        record("LayerEdited", layerId, changed ? 1 : 0, thumbnailFlags);
        RequestThumbnails(doc.get(), layerId, thumbnailFlags);
    }
    void MaskEdited(uint32_t maskId, const SharedPtr<Document::Selection>&, bool changed, DocumentData::ptr_t& doc,
                    int thumbnailFlags) override
    {
        record("MaskEdited", maskId, changed ? 1 : 0, thumbnailFlags);
        // With thumbnails off the call still reaches RequestThumbnail and is recorded there,
        // unlike a layer edit, which stops in RequestThumbnails.
        if (thumbnailFlags & 0x100)
            RequestThumbnail(3, doc.get(), maskId);
    }

    void RequestThumbnails(DocumentData* doc, uint32_t layerId, int flags) override
    {
        if (!thumbnailsOn || !doc)
            return;
        // Each flag bit adds its own request: for layer 7, flags 0xa give kind 0 with id 0 and
        // then kind 1 with id 7.
        if (flags & 2)
            RequestThumbnail(0, doc, 0);
        if (flags & 4)
            RequestThumbnail(0, doc, layerId);
        if (flags & 8)
            RequestThumbnail(1, doc, layerId);
        if (flags & 0x10)
            RequestThumbnail(2, doc, layerId);
    }
    void RequestThumbnail(int kind, DocumentData* doc, uint32_t id) override
    {
        // Recorded before the checks below, so `calls` shows every ask while `requests` holds only
        // the accepted ones.
        record("RequestThumbnail", kind, id);
        if (!thumbnailsOn)
            return;
        // A request equal in kind, id and document is queued once, until the list is emptied
        // through ThumbnailRequests or by the test.
        for (const auto& r : requests)
            if (r.kind == kind && r.id == id && r.document == doc)
                return;
        requests.push_back({kind, doc, id});
    }
    bool ThumbnailsOn() const override { return thumbnailsOn; }
    std::vector<Document::Detail::SGThumbnailRequest>& ThumbnailRequests() override { return requests; }

    DataStorage::ChannelSet WorkingChannels() const override { return workingChannels; }
    int ValidationLevel() const override { return validationLevel; }
    int DisplayMode() const override { return displayMode; }
    int EditMode() const override { return 0; }
    int OverlayDisplayMode() const override { return 4; }
    uint32_t CurrentChannel() const override { return currentChannel; }
    DataStorage::PixelPlane::ptr_t CompositeLevel() override { return composite; }
    DataStorage::PixelPlane::ptr_t ChannelOverlayLevel() override { return channelOverlay; }

    void Validate(int mode) override { record("Validate", mode); }
    void ViewportZoomed(double) override {}
    void ViewportPanned() override {}
    void StopWork() override { record("StopWork"); }

    // Reports the graph validated for a document, as the real graph does
    // from its thread.
    void EmitValidated(const DocumentData* doc) { emit Validated(doc); }

private:
    void record(const char* what, int64_t a = 0, int64_t b = 0, int64_t c = 0) { calls.push_back({what, a, b, c}); }
};

// Installs the stand-in for every workspace made while it lives; `last` is
// the graph of the newest one.
class ScopedSceneGraph {
public:
    ScopedSceneGraph()
    {
        // The factory captures `this`, so this object must stay where it is while installed; that
        // is why copying is deleted. The call returns the factory it replaces, which the
        // destructor needs.
        m_before = Document::Detail::SetSceneGraphFactory([this](QThread::Priority, bool) {
            auto graph = std::make_unique<RecordingSceneGraph>();
            // The plain pointers are taken before the move below, which leaves `graph` empty.
            last = graph.get();
            made.push_back(graph.get());
            return std::unique_ptr<Document::Detail::ISceneGraph>(std::move(graph));
        });
    }
    ~ScopedSceneGraph() { Document::Detail::SetSceneGraphFactory(std::move(m_before)); }
    ScopedSceneGraph(const ScopedSceneGraph&) = delete;
    ScopedSceneGraph& operator=(const ScopedSceneGraph&) = delete;

    // Not owned: the caller of the factory gets the graph, and the pointer is good only as long as
    // that owner keeps it.
    RecordingSceneGraph* last = nullptr;
    std::vector<RecordingSceneGraph*> made;

private:
    Document::Detail::SceneGraphFactory m_before;
};

} // namespace Pelor::Test
