#include "document/layers/SmartObjectLayer.h"
#include "document/layers/ui/SmartObjectLayerUI.h"

#include "datastorage/planes/ContentBounds.h"
#include "document/DocumentData.h"
#include "document/core/MaskFitting.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/OutlineRender.h"
#include "document/workspace/SmartFilterCache.h"

#include <QDir>
#include <QFileInfo>

namespace Pelor::Document {

uint32_t SmartFilterIdCounter()
{
    static std::atomic<uint32_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

SmartObjectLayer::SmartObjectLayer()
{
    setObjectName(QStringLiteral("SmartObjectLayer"));
}

SmartObjectLayer::SmartObjectLayer(const SmartObjectLayer& other)
    : RasterLayer(other), linkPath(other.linkPath), linkSize(other.linkSize), linkTime(other.linkTime),
      embedded(other.embedded), content(other.content), transform(other.transform), origin(other.origin),
      transformed(other.transformed), contentBounds(other.contentBounds), filters(other.filters),
      filterCache(other.filterCache), reserved(other.reserved), m_soFlags(other.SOFlags())
{
}

SmartObjectLayer::~SmartObjectLayer() = default;

int SmartObjectLayer::Kind() const
{
    return (SOFlags() & SOActAsRaster) ? RasterKind : SmartObjectKind;
}

void SmartObjectLayer::setSOFlag(int bit, bool on) const
{
    if (on)
        m_soFlags.fetch_or(bit, std::memory_order_acq_rel);
    else
        m_soFlags.fetch_and(~bit, std::memory_order_acq_rel);
}

void SmartObjectLayer::SetAsRaster(bool on) const
{
    setSOFlag(SOActAsRaster, on);
}

LayerXForm SmartObjectLayer::GetXForm() const
{
    if (SOFlags() & SOActAsRaster)
        return RasterLayer::GetXForm();
    LayerXForm x;
    if (content && content->width() > 0 && content->height() > 0) {
        x.params = transform;
        x.SetFrame(origin, DPoint(content->width(), content->height()));
    }
    return x;
}

IRect SmartObjectLayer::GetContentBounds()
{
    if (!(SOFlags() & SOBoundsStale))
        return contentBounds;
    const DataStorage::DataChannel* alpha =
        transformed && transformed->width() > 0 && transformed->height() > 0 ? transformed->channel(13) : nullptr;
    contentBounds = alpha ? DataStorage::contentBounds(*alpha, alpha->rect()) : IRect();
    if (contentBounds.isEmpty())
        contentBounds = IRect();
    SetBoundsStale(false);
    return contentBounds;
}

bool SmartObjectLayer::HasPendingFilters() const
{
    if (FiltersOff() || filters.empty())
        return false;
    for (const SmartFilterEntry& entry : filters)
        if (entry.state != 1)
            return true;
    return false;
}

bool SmartObjectLayer::HasActiveFilters() const
{
    if (FiltersOff())
        return false;
    for (const SmartFilterEntry& entry : filters)
        if (entry.enabled == 0)
            return true;
    return false;
}

void SmartObjectLayer::ApplyTransformedPlane()
{
    SetPlane(transformed);
    SetPosition(origin.x, origin.y);
    SetBounds(GetContentBounds(), true);
}

void SmartObjectLayer::RestoreSource()
{
    SetPlane(content);
    SetPosition(origin.x, origin.y);
}

int SmartObjectLayer::GetLinkStatus(const QString& path, int64_t size, const QDateTime& time)
{
    if (path.isEmpty())
        return 0;
    // Only looked at, never opened: a missing file, a folder or a device
    // counts as missing, and so does a path that is not absolute (a link
    // path from a document names its file from the root, never relative to
    // wherever the program runs).
    if (path.contains(QChar(0)) || !QDir::isAbsolutePath(path))
        return 1;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.canonicalFilePath().isEmpty())
        return 1;
    if (info.size() != size)
        return 2;
    return info.lastModified().toMSecsSinceEpoch() == time.toMSecsSinceEpoch() ? 0 : 2;
}

void SmartObjectLayer::UpdateThumbnail(const DocumentData& document, int flags)
{
    Layer::UpdateThumbnail(document, flags);
    for (SmartFilterEntry& entry : filters) {
        if (entry.id == 0)
            entry.id = SmartFilterIdCounter();
        if (!entry.mask)
            continue;
        if ((entry.mask->Id() & 0xffffffu) != (Id() & 0xffffffu)) {
            const uint32_t id = DocumentData::MakeSmartFilterMaskId(*this);
            if (id != 0) {
                entry.mask.Detach();
                entry.mask->SetId(id);
            }
        }
        if (entry.mask.useCount() > 1)
            entry.mask.Detach();
        FitMask(*entry.mask, document, flags);
    }
    if ((flags & 0x1) && !(Flags() & ContentChanged))
        return;
    const bool crop = (Flags() & FitContentToDocument) != 0;
    SetFlags(Flags() & ~uint32_t(ContentChanged | FitContentToDocument));

    const bool transformedWasSource = transformed.get() == content.get();
    const DataStorage::PixelPlane::ptr_t& shown = RasterLayer::GetPlane();
    const bool showsTransformed = shown.get() == transformed.get() || shown->width() == 0;
    bool converted = false;
    if (content) {
        const CMM::cProfile::ptr_t& profile = document.Profile();
        if (!content->profile() && content->channelCount() > 0 && profile && content->isProfileSuitable(profile)) {
            content.Detach();
            content->setProfile(profile);
        }
        converted = Private::ConformPlaneFormat(content, document.Channels(), document.ColorType(), document.Profile());
    }
    if (transformedWasSource) {
        transformed = content;
    } else if (transformed) {
        const CMM::cProfile::ptr_t& profile = document.Profile();
        if (!transformed->profile() && transformed->channelCount() > 0 && profile &&
            transformed->isProfileSuitable(profile)) {
            transformed.Detach();
            transformed->setProfile(profile);
        }
        if (converted)
            Private::ConformPlaneFormat(transformed, document.Channels(), document.ColorType(), document.Profile());
    }
    if (HasActiveFilters() && (SOFlags() & SOFiltersPending) && runPendingFilters(document))
        return;
    if (showsTransformed)
        ApplyTransformedPlane();
    else
        conformPlane(document, crop, converted);
}

bool SmartObjectLayer::runPendingFilters(const DocumentData& document)
{
    // The layer holds only the workspace's filter cache.
    auto* record = static_cast<WorkSpace::sSOFsCache*>(filterCache.get());
    if (record && record->closed) {
        filterCache.reset();
        record = nullptr;
    }
    const int last = int(filters.size()) - 1;
    if (record && record->workspace && record->layer == this) {
        // The workspace's cache for this layer runs the chain again from the
        // first filter.
        record->Invalidate(0, 3);
        record->Render(last);
    } else {
        // A record that no workspace owns is dropped; a cache of its own
        // runs every filter on the content and sets the shown plane.
        filterCache.reset();
        WorkSpace::sSOFsCache::ptr_t fresh = WorkSpace::sSOFsCache::Create(nullptr, document, this, -1);
        if (!fresh)
            return false;
        fresh->Render(last);
    }
    setSOFlag(SOFiltersPending, false);
    return true;
}

void SmartObjectLayer::Accept(LayerVisitor& visitor)
{
    visitor.VisitSmartObjectLayer(*this);
}

BaseAutomationUI* SmartObjectLayer::CreateUI(Scriptable*)
{
    return new SmartObjectLayerUI(this);
}

} // namespace Pelor::Document
