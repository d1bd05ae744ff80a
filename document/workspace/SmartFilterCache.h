#pragma once

// The results of a smart object's filter chain, one per filter, so that a
// change at one filter runs only that filter and the ones after it, each
// from the cached result before it. The cache renders in a private
// workspace of its own, on a one-layer copy of the smart object's source,
// by making each filter that workspace's current filter and waiting for its
// result. A wait ends when the filter reports, when its filter is gone, or
// when the cache is cancelled (CancelRendering), so a filter that never
// reports cannot hold the GUI forever.

#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/WorkSpace.h"

#include <QPointer>

#include <atomic>
#include <vector>

namespace Pelor::Document {

struct SmartFilterItem {
    // 0x1 the filter must run again; 0x2 the result must be blended again.
    uint32_t stale = 3;
    DataStorage::PixelPlane::ptr_t rawOutput;
    DataStorage::PixelPlane::ptr_t result;
    DataStorage::DataChannel maskedAlpha;
    DPoint offset;
    IRect bounds;
    ThumbnailList thumbnails;
};

class WorkSpace::sSOFsCache : public RefCounted<MultiThreadedLocks> {
public:
    using ptr_t = SharedPtr<sSOFsCache>;

    // A cache for the workspace's smart object; index >= 0 saves what the
    // layer shows and stores it as the result of the last enabled filter.
    static ptr_t Create(WorkSpace* ws, const DocumentData& document, SmartObjectLayer* layer, int index);

    // Renders the chain up to a filter into the layer; whether it changed.
    bool Render(int upTo);
    // Render, then the layer's node and thumbnail are renewed.
    void RenderAndThumbnail(WorkSpace* ws, int upTo);
    // Marks items from first on; an earlier item that lost its result makes
    // every later one run again.
    void Invalidate(int first, uint32_t flags);
    // Puts a filter's mask into the document as a temporary alpha channel
    // (negative index: takes it out).
    void SetMaskEdit(int index, bool selectMask);
    // Takes the temporary mask channel out of a document (detached first)
    // and gives back the saved active channel.
    void DropTempMask(DocumentData::ptr_t& document);
    // The saved plane, offset, bounds and thumbnails back on the layer.
    bool RestoreSavedState();
    void StoreLayerState(SmartObjectLayer& layer, int index, SmartFilterItem& item) const;
    // The mask's current area added to the region (what it covered before
    // a move, say), which is then marked stale in the workspace's scene
    // graph.
    void InvalidateMaskRegion(const Selection& mask, DataStorage::Region region);
    // Where a filter mask lies in the document: its bounds at its offset
    // rounded down.
    static IRect MaskArea(const Selection& mask);
    // Ends the current and every later wait for a filter.
    void CancelRendering() { m_cancel.store(true); }

    bool closed = false;
    WorkSpace* workspace = nullptr;
    uint32_t documentSerial = 0;
    QPointer<SmartObjectLayer> layer;
    DataStorage::PixelPlane::ptr_t savedPlane;
    DPoint savedOffset;
    IRect savedBounds;
    ThumbnailList savedThumbnails;
    bool maskEdit = false;
    uint32_t savedActiveChannel = 0;
    WorkSpace::ptr_t privateWorkSpace;
    uint32_t rasterLayerId = 0;
    std::vector<SmartFilterItem> items;

private:
    struct Step {
        int index = 0;
        SmartFilterItem* item = nullptr;
        DataStorage::PixelPlane::ptr_t input;
    };
    void storeFilterStep(const Step& step, RasterLayer& output);
    RasterLayer* privateLayer() const;
    bool waitForFilter() const;

    std::atomic<bool> m_cancel{false};
};

} // namespace Pelor::Document
