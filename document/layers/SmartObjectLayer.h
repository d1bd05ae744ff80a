#pragma once

// A raster layer whose pixels derive from content it keeps unchanged: the
// content's plane (from a linked file or from file data embedded in the
// layer), a free transform and a list of smart filters. The transformed and
// filtered result is the layer's raster plane.
//
// The smart-object flag word is read by other threads (the kind the layer
// reports depends on bit 0x8), so it is atomic; its bits: 0x1 the content
// bounds are stale, 0x2 the smart filters must be applied again, 0x4 the
// smart filters are switched off, 0x8 the layer stands in for a plain
// raster layer.

#include "document/combiner/LayerCombiner.h"
#include "document/core/LayerXForm.h"
#include "document/core/Selection.h"
#include "document/layers/RasterLayer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <vector>

namespace Pelor::Document {

// One smart filter of a smart-object layer.
struct SmartFilterEntry {
    uint32_t id = 0;
    // 0 the filter takes part, 1 it is switched off.
    uint8_t enabled = 0;
    // The class name under which the filter is made.
    QString filterName;
    QString description;
    // A settings XML document with the filter's parameters at its root.
    QByteArray settings;
    // Its mask (id: the layer id in the low 24 bits, a filter number in the
    // high 8), or null.
    Selection::ptr_t mask;
    LayerCombiner::ptr_t combiner;
    // Data a filter keeps with its entry, shared.
    SharedPtr<RefCounted<MultiThreadedLocks>> data;
    // 1 when the entry's result is current.
    uint8_t state = 0;
};

// The next smart-filter id of the process (the first is 1).
uint32_t SmartFilterIdCounter();

class SmartObjectLayer : public RasterLayer {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<SmartObjectLayer, CloneViaClone>;

    enum eSOFlags {
        SOBoundsStale = 0x1,
        SOFiltersPending = 0x2,
        SOFiltersOff = 0x4,
        SOActAsRaster = 0x8,
    };

    SmartObjectLayer();
    // Shares the planes, the embedded data and the filter cache; copies the
    // flags, the link data, the transform, the bounds and the filter list.
    SmartObjectLayer(const SmartObjectLayer& other);
    ~SmartObjectLayer() override;

    SmartObjectLayer* Clone() const override { return new SmartObjectLayer(*this); }
    // 1 while the layer stands in for a raster layer, else 8.
    int Kind() const override;
    int Capabilities() const override { return 4; }
    // As a raster layer's while standing in for one; else the content
    // transform framed on the content at its origin.
    LayerXForm GetXForm() const override;
    void UpdateThumbnail(const DocumentData& document, int flags) override;
    using RasterLayer::Offset;
    // Moves the content, the layer and every smart filter's mask by the
    // vector.
    void Offset(const DPoint& delta, const ISize& documentSize,
                DataStorage::tBufferMgr<DataStorage::PixelPlane>* buffers) override;
    // Updates the content transform (composed with the source layer's, or,
    // with the "DirectXForm" option set, taken as the record gives it),
    // transforms the smart filters' masks along and renders the transformed
    // plane again from the untransformed content. A cancelled run keeps the
    // layer's plane and position.
    void Transform(const Layer& source, const LayerXForm& xform, const ISize& documentSize,
                   DataStorage::tBufferMgr<DataStorage::PixelPlane>* buffers, int flags = 0,
                   DataStorage::ProgressData* progress = nullptr) override;
    void Accept(LayerVisitor& visitor) override;
    // The layer's option panel, without a parent.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;

    int SOFlags() const { return m_soFlags.load(std::memory_order_acquire); }
    void SetSOFlags(int flags) { m_soFlags.store(flags, std::memory_order_release); }
    void SetBoundsStale(bool on) { setSOFlag(SOBoundsStale, on); }
    void SetFiltersOff(bool on) { setSOFlag(SOFiltersOff, on); }
    // The act-as-raster mark; an atomic bit, so that marking a layer that a
    // snapshot shares is seen whole by every reader.
    void SetAsRaster(bool on) const;
    bool FiltersOff() const { return (SOFlags() & SOFiltersOff) != 0; }

    // The transformed plane's alpha bounds, cached until marked stale.
    IRect GetContentBounds();
    // False with the filters off or none; else whether an entry's result is
    // not current.
    bool HasPendingFilters() const;
    // Whether an enabled filter takes part.
    bool HasActiveFilters() const;
    // The raster plane becomes the transformed plane, the position the
    // transform's origin and the bounds the content bounds.
    void ApplyTransformedPlane();
    // The source content becomes the raster plane again (at the origin).
    void RestoreSource();

    // 0 up to date (or no link), 1 the file is missing (or is no regular
    // file), 2 its size or modification time differs.
    static int GetLinkStatus(const QString& path, int64_t size, const QDateTime& time);
    int LinkStatus() const { return GetLinkStatus(linkPath, linkSize, linkTime); }
    bool IsLinked() const { return embedded.isEmpty(); }

    // Link data and content.
    QString linkPath;
    int64_t linkSize = -1;
    QDateTime linkTime;
    QByteArray embedded;
    DataStorage::PixelPlane::ptr_t content;
    LayerXForm::Params transform;
    DPoint origin;
    DataStorage::PixelPlane::ptr_t transformed;
    IRect contentBounds;
    std::vector<SmartFilterEntry> filters;
    // The workspace's filter cache while this layer's filters are edited.
    SharedPtr<RefCounted<MultiThreadedLocks>> filterCache;
    int reserved = 0;

private:
    void setSOFlag(int bit, bool on) const;
    // Runs the marked smart filters again through a filter cache (the
    // workspace's for this layer, else one of its own); false when none
    // could be made.
    bool runPendingFilters(const DocumentData& document);

    mutable std::atomic<int> m_soFlags{SOBoundsStale};
};

} // namespace Pelor::Document
