/*
 * Holds a viewport's view state: the sorted lists of source items and decorations, and the zoom,
 * offset and pivot that map image coordinates to viewport pixels. The visible item of scheme 0
 * supplies the base image; its size passes through UpdateBaseImage and RecomputeTransform into
 * zoom_ and offset_, which the mapping methods read. Changes to items, settings or the monitor
 * profile mark what is stale, set fullRepaint_ where the whole view is affected, and then ask for
 * a Repaint. state_ controls the transform setters: above 0 they emit and repaint, at 0 they work
 * silently, and -1 marks a base update postponed while the viewport is hidden.
 */
#include "dataview/gpu/FastViewport.h"

#include "app/Zoom.h"
#include "cmm/manager/ManagerProfile.h"
#include "datastorage/core/Log.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/DataViewLog.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/DrawItemWO.h"
#include "dataview/gpu/RepaintBlocks.h"
#include "dataview/gpu/SelectionDI.h"
#include "dataview/gpu/VirtualImage.h"
#include "gui/style/StylePalette.h"

#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor::GPU {

namespace FastViewportDetail {
namespace {

// Absolute tolerance for comparing zooms, offsets and pivots, and also the smallest zoom that
// SetImagePivotScale stores.
constexpr double kEps = 1e-6;
// While baseSize_ holds this value on both axes, UpdateBaseImage takes over a new image size
// without rescaling the requested pivot.
constexpr int kUnknownSize = -666;

// Sources of schemes 3 to 6 share one drawing group; every other scheme is
// its own group.
int schemeGroup(int scheme)
{
    // The result serves as sort key of sources_. Changing scheme 4 to 6 stays within group 3 and
    // so keeps the item's place in the list, while 2 to 3 moves it.
    return (scheme >= 3 && scheme <= 6) ? 3 : scheme;
}

bool nearlyEqual(const DPoint& a, const DPoint& b)
{
    return std::fabs(a.x - b.x) <= kEps && std::fabs(a.y - b.y) <= kEps;
}

// A right (bottom) edge equal to its left (top) moves to the next double up,
// so that a mapped rectangle is never empty by rounding alone.
DRect widenDegenerate(DRect r)
{
    // Only exact equality is widened, and by a single representable step; edges in reversed order
    // pass through unchanged.
    if (r.right == r.left)
        r.right = std::nextafter(r.right, std::numeric_limits<double>::infinity());
    if (r.bottom == r.top)
        r.bottom = std::nextafter(r.bottom, std::numeric_limits<double>::infinity());
    return r;
}

// The zoom of a zoom request: with the range test it is clamped to the zoom
// range and rounded to three decimals, without it truncated to six.
double snapZoom(double z, bool testZoomRange)
{
    // A NaN fails both range comparisons and comes back as NaN, so callers still have to test the
    // result with isfinite.
    if (testZoomRange) {
        if (z < zoomMin())
            return zoomMin();
        if (z > zoomMax())
            return zoomMax();
        // 0.33333 becomes 0.333 here. The limits above are returned as they are, without rounding.
        return std::round(z * 1000.0) / 1000.0;
    }
    // Truncation keeps a fitted image from outgrowing the viewport: 1000 / 3000 gives 0.333333, so
    // the image is 999.999 pixels wide, not more than 1000. A zoom below one millionth becomes 0
    // and is raised later by settle.
    return std::trunc(z * 1000000.0) / 1000000.0;
}

// One axis of the offset: an image smaller than the viewport is centred,
// a larger one keeps the pivot at the centre as far as its edges allow.
double axisOffset(double imageSize, double zoom, double viewSize, double pivot)
{
    const double scaled = imageSize * zoom;
    // With no image, or one scaled to nothing, there is nothing to centre and the offset is 0.
    if (std::fabs(scaled) <= kEps)
        return 0;
    double o;
    // A negative offset means a margin: size 100 at zoom 2 in a 500 pixel view gives 100 - 250 =
    // -150, so the image starts at viewport pixel 150. In the other branch scaled is greater than
    // viewSize, which keeps the upper bound of std::clamp above its lower one. Size 1000 at zoom 1
    // in a 400 pixel view with pivot 900 gives 700, clamped to 600.
    if (scaled <= viewSize)
        o = scaled / 2 - viewSize / 2;
    else
        o = std::clamp(pivot * zoom - viewSize / 2, 0.0, scaled - viewSize);
    // Whole offsets put the image's origin on a viewport pixel boundary.
    return std::round(o);
}

double axisPivot(double offset, double zoom, double viewSize)
{
    // Gives the image coordinate at the middle of the view for an offset that is already clamped
    // and rounded, so it can differ from the pivot asked for. Offset -150, zoom 2 and view 500
    // give -75 and 175, hence pivot 50, the centre of an image of size 100.
    const double left = offset / zoom;
    double right = (viewSize + offset) / zoom;
    if (right == left)
        right = std::nextafter(right, std::numeric_limits<double>::infinity());
    return (left + right) / 2;
}

} // namespace
} // namespace FastViewportDetail


FastViewport::FastViewport()
    : backgroundColor_(Style::extendedColor(Style::ViewportBackground, QColor(136, 136, 136, 255))),
      antsPattern_{QColor(Qt::white), QColor(Qt::black), 4},
      firstPattern_{QColor(240, 240, 200), QColor(15, 15, 15), 4},
      secondPattern_{QColor(214, 214, 214), QColor(255, 255, 255), 8}, fillColor_(255, 0, 0, 128)
{
    setObjectName(QStringLiteral("FastViewport"));
    // Without a manager instance the viewport still works, but is told of no profile changes.
    if (auto* manager = DataStorage::cManagerCMM_Profile::Instance())
        connect(manager, &DataStorage::cManagerCMM_Profile::ProfileChanged, this,
                &FastViewport::MonitorProfileChanged);
}

FastViewport::~FastViewport()
{
    StopTimer();
    // Video memory is freed with the widget's context current; without a
    // usable context the names died with it and nothing is released.
    ReleaseAllGPU();
    // Source items are owned, so they are deleted here. The connections are cut first, because
    // they run from the source to this viewport and the source may outlive it.
    for (DrawItemWO* item : sources_) {
        if (const DataPyramid* source = item->Source())
            disconnect(source, nullptr, this, nullptr);
        delete item;
    }
    sources_.clear();
    // Decorations are not owned: they are only detached and marked as free to be connected again.
    for (Decoration* decoration : decorations_) {
        disconnect(decoration, nullptr, this, nullptr);
        decoration->SetAttached(0);
    }
    decorations_.clear();
    DestroyPatternTextures();
    monitorProfile_ = CMM::cProfile::ptr_t();
}

// ---- Binding ---------------------------------------------------------------

QRect FastViewport::ViewportRect() const
{
    // Has the size of viewportRect_ but its origin at 0, 0, which is the coordinate system of the
    // mapping methods.
    return QRect(0, 0, viewportRect_.width(), viewportRect_.height());
}

ISize FastViewport::ViewportSize() const
{
    return viewportRect_.size();
}

bool FastViewport::IsVisible() const
{
    return WidgetVisible() && visible_;
}

void FastViewport::SetGeometry(const IRect& rect)
{
    if (rect == viewportRect_)
        return;
    viewportRect_ = rect;
    fullRepaint_ = true;
    // With state_ at 0 the transform is recomputed silently, so listeners receive ViewportSized
    // once the new offsets are in place. If state_ is not above 0, the rectangle is merely stored,
    // and UpdateBaseImage uses it when it next computes the transform.
    if (state_ > 0) {
        state_ = 0;
        RecomputeTransform();
        state_ = 1;
        emit ViewportSized(ViewportSize());
    }
}

void FastViewport::setVisible(bool set)
{
    if (set) {
        if (visible_)
            return;
        visible_ = true;
        if (WidgetVisible()) {
            fullRepaint_ = true;
            // A negative state_ means UpdateBaseImage was called while the viewport was hidden and
            // put its work off; it has to run before the repaint, or the paint would use the
            // transform of the previous image.
            if (state_ < 0)
                UpdateBaseImage();
            Repaint(1);
        }
    } else {
        if (!visible_)
            return;
        visible_ = false;
        RequestWidgetUpdate();
    }
}

// ---- Sources ---------------------------------------------------------------

int FastViewport::SourceIndex(const QObject* source) const
{
    // Null is turned away first, so that it cannot match an item whose own Source() is null.
    if (!source)
        return -1;
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (static_cast<const QObject*>(sources_[i]->Source()) == source)
            return int(i);
    }
    return -1;
}

DrawItemWO* FastViewport::SourceItem(const DataPyramid* source) const
{
    const int i = SourceIndex(source);
    return i < 0 ? nullptr : sources_[size_t(i)];
}

bool FastViewport::IsConnected(const QObject* source) const
{
    if (!source) {
        qCWarning(dataViewLog, "FastViewport::IsConnected(DataPyramid==nullptr)\n");
        return false;
    }
    return SourceIndex(source) >= 0;
}

bool FastViewport::IsBaseItem(const DrawItemWO* item) const
{
    return item && item->Scheme() == 0;
}

DrawItemWO* FastViewport::FirstVisibleBase(const DrawItemWO* except) const
{
    for (DrawItemWO* item : sources_) {
        if (item != except && IsBaseItem(item) && item->IsVisible())
            return item;
    }
    return nullptr;
}

DrawItemWO* FastViewport::FirstBase(const DrawItemWO* except) const
{
    for (DrawItemWO* item : sources_) {
        // Unlike FirstVisibleBase this also finds hidden items; it picks the base that takes over
        // when the shown one goes away.
        if (item != except && IsBaseItem(item))
            return item;
    }
    return nullptr;
}

void FastViewport::InsertSource(DrawItemWO* item, int scheme, int position, const DataPyramid* relativeTo)
{
    // Keeps sources_ sorted by group. With groups 0, 3, 3, 8 and a new item of scheme 5 (key 3),
    // position 0 gives bound 3 and inserts at index 1, before its group; position 1 gives bound 4
    // and inserts at index 3, behind it.
    const int key = FastViewportDetail::schemeGroup(scheme);
    if (relativeTo) {
        const int at = SourceIndex(relativeTo);
        if (at >= 0) {
            const int relativeKey = FastViewportDetail::schemeGroup(sources_[size_t(at)]->Scheme());
            // Only a neighbour of the same group can fix the exact place, otherwise the sort order
            // would break.
            if (relativeKey == key) {
                sources_.insert(sources_.begin() + at + (position == 1 ? 1 : 0), item);
                return;
            }
            // For a neighbour of another group the requested position is replaced by the end of
            // the own group that lies nearer to it: key 3 relative to group 8 goes last in group
            // 3, key 8 relative to group 3 goes first in group 8.
            position = key < relativeKey ? 1 : 0;
        }
    }
    const int bound = key + (position == 1 ? 1 : 0);
    auto it = std::find_if(sources_.begin(), sources_.end(),
                           [&](const DrawItemWO* s) { return FastViewportDetail::schemeGroup(s->Scheme()) >= bound; });
    sources_.insert(it, item);
}

void FastViewport::ConnectSourceSignals(const DataPyramid* source)
{
    auto* s = const_cast<DataPyramid*>(source);
    connect(s, &DataPyramid::Updated, this, &FastViewport::SourceUpdated);
    connect(s, &DataPyramid::Recreated, this, &FastViewport::SourceRecreated);
    connect(s, &DataPyramid::PaletteChanged, this, &FastViewport::SourceFullRepaint);
    connect(s, &DataPyramid::ProfileChanged, this, &FastViewport::SourceFullRepaint);
    connect(s, &QObject::destroyed, this, &FastViewport::SourceDestroyed);
}

void FastViewport::DisconnectSourceSignals(const QObject* source)
{
    if (source)
        disconnect(source, nullptr, this, nullptr);
}

void FastViewport::ConnectSource(const DataPyramid* source, const DPoint& offset, int scheme, int position,
                                 const DataPyramid* relativeTo, float opacity)
{
    if (!source)
        return;
    if (SourceIndex(source) >= 0) {
        qCWarning(dataViewLog, "Attempt connect data source twice\n");
        return;
    }
    // At most one item of scheme 0 is visible at a time, so a further base image starts hidden.
    // The test runs before the new item enters the list and therefore sees the others only.
    const bool startHidden = scheme == 0 && FirstVisibleBase(nullptr) != nullptr;
    DrawItemWO* item;
    if (scheme == 8)
        item = new SelectionDI(this, source, offset);
    else
        item = new VirtualImage(this, source, offset, scheme, opacity);
    if (startHidden)
        item->SetVisible(false);
    InsertSource(item, scheme, position, relativeTo);
    ConnectSourceSignals(source);

    // A hidden item changes neither picture nor transform, so connecting it costs no repaint. For
    // a base image the transform is updated before the repaint is requested.
    if (item->IsVisible()) {
        if (IsBaseItem(item))
            UpdateBaseImage();
        fullRepaint_ = true;
        Repaint(1);
    }
}

void FastViewport::DisconnectSource(const DataPyramid* source)
{
    const int at = SourceIndex(source);
    if (at < 0) {
        qCWarning(dataViewLog, "Data source not connected to this viewport\n");
        return;
    }
    DrawItemWO* item = sources_[size_t(at)];
    // Both answers are taken before SetSourceVisible below hides the item, since the rest of the
    // method depends on how it was shown before.
    const bool wasVisible = item->IsVisible();
    const bool base = IsBaseItem(item);
    // Hiding the base first hands its role to the first remaining base item. Repaint is false
    // here, because the item is still in the list and the update belongs after its removal.
    if (wasVisible && base)
        SetSourceVisible(source, false, false);
    DisconnectSourceSignals(source);
    sources_.erase(std::find(sources_.begin(), sources_.end(), item));
    // The item must still exist while its textures are freed, so this comes before both deletes.
    ReleaseItemGPU(item);
    if (!wasVisible) {
        delete item;
        return;
    }
    if (base)
        UpdateBaseImage();
    delete item;
    fullRepaint_ = true;
    Repaint(1);
}

void FastViewport::SetSourceVisible(const DataPyramid* source, bool visible, bool repaint)
{
    DrawItemWO* item = SourceItem(source);
    if (!item) {
        if (repaint)
            Repaint(1);
        return;
    }
    const bool base = IsBaseItem(item);
    if (visible) {
        if (item->IsVisible()) {
            if (repaint)
                Repaint(1);
            return;
        }
        // The base shown so far is hidden before this one appears, which keeps a single visible
        // base.
        if (base) {
            if (DrawItemWO* other = FirstVisibleBase(item))
                other->SetVisible(false);
        }
        fullRepaint_ = true;
        item->SetVisible(true);
    } else {
        if (!item->IsVisible())
            return;
        fullRepaint_ = true;
        item->SetVisible(false);
        // The first other base in list order takes over, even if it was hidden until now; without
        // one the viewport has no base image.
        if (base) {
            if (DrawItemWO* other = FirstBase(item))
                other->SetVisible(true);
        }
    }
    // Without repaint the transform is not updated either, so a caller passing false has to call
    // UpdateBaseImage itself when a base image was switched, as DisconnectSource does.
    if (!repaint)
        return;
    if (base)
        UpdateBaseImage();
    Repaint(1);
}

void FastViewport::SetSourceChannels(const DataPyramid* source, DataStorage::ChannelSet channels, bool repaint)
{
    if (!source || source->isEmpty())
        return;
    DrawItemWO* item = SourceItem(source);
    if (!item || item->Channels() == channels)
        return;
    item->SetChannels(channels);
    // Hidden items are invalidated too, or they would show their old channels when made visible
    // later.
    item->Invalidate(0);
    if (item->IsVisible()) {
        fullRepaint_ = true;
        if (repaint)
            Repaint(1);
    }
}

void FastViewport::SetSourceScheme(const DataPyramid* source, int scheme, bool repaint)
{
    const int at = SourceIndex(source);
    if (at < 0)
        return;
    DrawItemWO* item = sources_[size_t(at)];
    const int oldScheme = item->Scheme();
    if (oldScheme == scheme)
        return;

    // Read before the scheme changes, because afterwards the item may no longer count as a base.
    const bool wasVisibleBase = IsBaseItem(item) && item->IsVisible();
    bool updateBase = false;
    if (FastViewportDetail::schemeGroup(oldScheme) == FastViewportDetail::schemeGroup(scheme)) {
        item->SetScheme(scheme);
    } else {
        // Taking the item out first lets the searches below see only the other items and keeps the
        // list sorted while its new place is sought.
        sources_.erase(sources_.begin() + at);
        if (wasVisibleBase) {
            if (DrawItemWO* other = FirstBase(nullptr))
                other->SetVisible(true);
        }
        bool hide = false;
        // An item that becomes a base while another base is shown has to give way and is hidden
        // once it has its new scheme.
        if (scheme == 0 && FirstVisibleBase(item))
            hide = true;
        const int group = FastViewportDetail::schemeGroup(scheme);
        // The first item of a higher group marks the place, so the item goes last in its new
        // group: entering group 3 among groups 0, 3, 8 gives index 2.
        auto it = std::find_if(sources_.begin(), sources_.end(),
                               [&](const DrawItemWO* s) { return FastViewportDetail::schemeGroup(s->Scheme()) > group; });
        const size_t insertAt = size_t(it - sources_.begin());

        if (oldScheme == 8 || scheme == 8) {
            // The item changes kind: a selection outline or a virtual image.
            const bool wasHidden = !item->IsVisible();
            // Textures, offset, opacity and visibility must be dealt with before the old object is
            // deleted. The signal connections survive the exchange, since they link the source to
            // the viewport and not to the item.
            ReleaseItemGPU(item);
            const DPoint offset = item->Offset();
            const float opacity = item->Opacity();
            delete item;
            if (scheme == 8)
                item = new SelectionDI(this, source, offset);
            else
                item = new VirtualImage(this, source, offset, scheme, opacity);
            if (wasHidden)
                item->SetVisible(false);
        } else {
            item->SetScheme(scheme);
        }
        if (hide)
            item->SetVisible(false);
        sources_.insert(sources_.begin() + ptrdiff_t(insertAt), item);
    }
    // The base image is affected when the item gave up that role, or took it with no other base
    // shown.
    if ((scheme == 0 && !FirstVisibleBase(item)) || wasVisibleBase)
        updateBase = true;
    if (updateBase)
        UpdateBaseImage();
    if (item->IsVisible()) {
        fullRepaint_ = true;
        if (repaint)
            Repaint(1);
    }
}

void FastViewport::DisconnectAll()
{
    // Looks for video memory first, so that the GPU context is made current once for all items,
    // and not at all when nothing holds textures.
    bool anyGPU = false;
    for (DrawItemWO* item : sources_)
        anyGPU = anyGPU || item->HasGPUObjects();
    if (!anyGPU) {
        for (Decoration* decoration : decorations_)
            anyGPU = anyGPU || decoration->HasGPUObjects();
    }
    const bool began = anyGPU && BeginWidgetGPU();

    bool baseRemoved = false;
    std::vector<DrawItemWO*> sources;
    // The members are emptied before the items are torn down, so code that walks sources_ in the
    // meantime meets no deleted item.
    sources.swap(sources_);
    for (DrawItemWO* item : sources) {
        DisconnectSourceSignals(item->Source());
        if (began && item->HasGPUObjects())
            item->ReleaseGPU(this);
        if (IsBaseItem(item) && item->IsVisible())
            baseRemoved = true;
        delete item;
    }
    std::vector<Decoration*> decorations;
    decorations.swap(decorations_);
    for (Decoration* decoration : decorations) {
        disconnect(decoration, nullptr, this, nullptr);
        if (began && decoration->HasGPUObjects())
            decoration->ReleaseGPU(this);
        decoration->SetAttached(0);
    }
    if (began)
        EndWidgetGPU();
    fullRepaint_ = true;
    Repaint(1);
    // With sources_ empty there is no base size, so this call resets zoom and offset and emits
    // SetBaseImage.
    if (baseRemoved)
        UpdateBaseImage();
}

void FastViewport::ReleaseItemGPU(DrawItemGPU* item)
{
    // The order of the tests matters: the context is requested only for an item that holds
    // textures, and EndWidgetGPU runs only after a successful BeginWidgetGPU. If the context
    // cannot be had, nothing is released.
    if (item && item->HasGPUObjects() && BeginWidgetGPU()) {
        item->ReleaseGPU(this);
        EndWidgetGPU();
    }
}

// ---- Decorations -----------------------------------------------------------

bool FastViewport::IsConnected(const Decoration* decoration) const
{
    if (!decoration) {
        qCWarning(dataViewLog, "FastViewport::IsConnected(Decoration==nullptr)\n");
        return false;
    }
    if (!decoration->IsAttached())
        return false;
    // The attached flag does not say to which viewport, so the list has the last word.
    return std::find(decorations_.begin(), decorations_.end(), decoration) != decorations_.end();
}

void FastViewport::ConnectDecoration(Decoration* decoration, int position, Decoration* relativeTo)
{
    if (!decoration)
        return;
    if (IsConnected(decoration)) {
        qCWarning(dataViewLog, "Attempt connect decoration twice\n");
        return;
    }
    const int key = decoration->Layer();
    bool placed = false;
    if (relativeTo) {
        auto rel = std::find(decorations_.begin(), decorations_.end(), relativeTo);
        if (rel != decorations_.end()) {
            auto at = rel + (position == 1 ? 1 : 0);
            // The layer is compared with the decoration now at the insertion point, or with
            // relativeTo at the list's end. For layers 1, 2, 2 and a new layer 1 placed behind the
            // first entry, that point holds layer 2; position becomes 1, and the search with bound
            // 2 finds the same spot at index 1.
            const int takenKey = at != decorations_.end() ? (*at)->Layer() : relativeTo->Layer();
            if (takenKey == key) {
                decorations_.insert(at, decoration);
                placed = true;
            } else {
                position = key < takenKey ? 1 : 0;
            }
        }
    }
    if (!placed) {
        const int bound = key + (position == 1 ? 1 : 0);
        auto it = std::find_if(decorations_.begin(), decorations_.end(),
                               [&](const Decoration* d) { return d->Layer() >= bound; });
        decorations_.insert(it, decoration);
    }
    connect(decoration, &QObject::destroyed, this, &FastViewport::DecorationDestroyed);
    connect(decoration, &Decoration::Repaint, this, &FastViewport::DecorationUpdated);
    decoration->SetAttached(1);
    if (decoration->IsShown()) {
        fullRepaint_ = true;
        Repaint(1);
    }
}

void FastViewport::DisconnectDecoration(Decoration* decoration)
{
    auto it = std::find(decorations_.begin(), decorations_.end(), decoration);
    if (!decoration || it == decorations_.end()) {
        qCWarning(dataViewLog, "Decoration not connected to this viewport\n");
        return;
    }
    decorations_.erase(it);
    disconnect(decoration, nullptr, this, nullptr);
    ReleaseItemGPU(decoration);
    decoration->SetAttached(0);
    if (decoration->IsShown()) {
        fullRepaint_ = true;
        Repaint(1);
    }
}

void FastViewport::DecorationDestroyed(QObject* pObject)
{
    // Only the QObject base is left, so the entries are compared by address
    // alone (QObject is the first base of a decoration).
    auto it = std::find_if(decorations_.begin(), decorations_.end(),
                           [&](Decoration* d) { return static_cast<void*>(d) == static_cast<void*>(pObject); });
    if (it == decorations_.end())
        return;
    qCCritical(dataViewLog, "Decoration destroyed before disconnect from viewport\n");
    // The assertion stops a debug build; where assertions are compiled out, the stale entry is
    // dropped and the viewport carries on. No method of the decoration may be called here, which
    // is why SetAttached is left out.
    Q_ASSERT_X(false, "FastViewport", "Decoration destroyed before disconnect from viewport");
    decorations_.erase(it);
    fullRepaint_ = true;
    Repaint(1);
}

void FastViewport::SourceDestroyed(QObject* pObject)
{
    // The pyramid is gone but for its QObject base: entries are compared by address alone
    // (QObject is the only base of a pyramid).
    int at = -1;
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (static_cast<const void*>(sources_[i]->Source()) == static_cast<const void*>(pObject))
            at = int(i);
    }
    if (at < 0)
        return;
    qCCritical(dataViewLog, "Data source destroyed before disconnect from viewport\n");
    Q_ASSERT_X(false, "FastViewport", "Data source destroyed before disconnect from viewport");
    DrawItemWO* item = sources_[size_t(at)];
    const bool visible = item->IsVisible();
    const bool base = IsBaseItem(item);
    sources_.erase(sources_.begin() + at);
    // The item has already left the list, so FirstBase needs no exception and finds the next base
    // to show.
    if (visible && base) {
        if (DrawItemWO* other = FirstBase(nullptr))
            other->SetVisible(true);
    }
    ReleaseItemGPU(item);
    delete item;
    if (visible) {
        if (base)
            UpdateBaseImage();
        fullRepaint_ = true;
        Repaint(1);
    }
}

// ---- Base image and transform ----------------------------------------------

DrawItemWO* FastViewport::BaseImage() const
{
    for (DrawItemWO* item : sources_) {
        // Requiring a source lets BaseImageSize use the returned item's Source() without a test of
        // its own.
        if (item->Scheme() == 0 && item->IsVisible() && item->Source())
            return item;
    }
    return nullptr;
}

ISize FastViewport::BaseImageSize() const
{
    const DrawItemWO* base = BaseImage();
    return base ? base->Source()->size() : ISize();
}

void FastViewport::UpdateBaseImage()
{
    const ISize size = BaseImageSize();
    if (size.w > 0 && size.h > 0) {
        if (!WidgetVisible() || !visible_) {
            // No transform is computed for a hidden viewport; setVisible sees the negative state
            // and calls this method again.
            state_ = -1;
            return;
        }
        // The pivot is scaled by the ratio of new to old size on each axis: pivot 250 in a width
        // of 1000 becomes 250 * 400 / 1000 = 100 in a width of 400. An old side of 0 is skipped to
        // avoid dividing by it.
        if (size != baseSize_ && baseSize_ != ISize(FastViewportDetail::kUnknownSize, FastViewportDetail::kUnknownSize)) {
            // Keep the view on the same relative spot of the new image.
            if (baseSize_.w != 0)
                requestedPivot_.x = requestedPivot_.x * size.w / baseSize_.w;
            if (baseSize_.h != 0)
                requestedPivot_.y = requestedPivot_.y * size.h / baseSize_.h;
        }
        baseSize_ = size;
        // At 0 the setters stay silent, so listeners hear SetBaseImage only after size, zoom and
        // offset agree.
        state_ = 0;
        RecomputeTransform();
        state_ = 1;
        emit SetBaseImage();
        return;
    }
    // With no image the effective view is reset, but requestedZoom_, requestedPivot_ and baseSize_
    // are kept, so the next base image can return to the requested zoom and the same relative
    // spot.
    zoom_ = DPoint(1, 1);
    offset_ = DPoint(0, 0);
    pivot_ = DPoint(0, 0);
    emittedPivot_ = DPoint(-1, -1);
    emit SetBaseImage();
}

void FastViewport::RecomputeTransform()
{
    // The two zooms can differ after UpdateBaseImage reset zoom_ to 1; the requested zoom is then
    // applied again. It was snapped when it was requested, so the range test is off.
    if (FastViewportDetail::nearlyEqual(zoom_, requestedZoom_))
        SetImagePivot(requestedPivot_, true);
    else
        SetImagePivotScale(requestedPivot_, requestedZoom_, false);
}

void FastViewport::SetImagePivot(const DPoint& pivot, bool testPivotChange)
{
    if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y)) {
        qCWarning(dataViewLog, "FastViewport: non-finite image pivot refused\n");
        return;
    }
    const ISize base = BaseImageSize();
    const ISize view = ViewportSize();
    const double ox = FastViewportDetail::axisOffset(base.w, zoom_.x, view.w, pivot.x);
    const double oy = FastViewportDetail::axisOffset(base.h, zoom_.y, view.h, pivot.y);
    if (!std::isfinite(ox) || !std::isfinite(oy)) {
        qCWarning(dataViewLog, "FastViewport: view offset out of range refused\n");
        return;
    }
    // Compares offsets, not pivots: dragging further against an image edge clamps to the same
    // offset and ends here, without signal or repaint.
    if (testPivotChange && std::fabs(ox - offset_.x) <= FastViewportDetail::kEps && std::fabs(oy - offset_.y) <= FastViewportDetail::kEps)
        return;
    offset_ = DPoint(ox, oy);
    pivot_ = DPoint(FastViewportDetail::axisPivot(ox, zoom_.x, view.w), FastViewportDetail::axisPivot(oy, zoom_.y, view.h));
    // The reachable pivot replaces the requested one. Otherwise requests beyond an edge would add
    // up, and moving back would seem to do nothing at first.
    requestedPivot_ = pivot_;
    if (state_ > 0) {
        // emittedPivot_ remembers what listeners were last told, so the same pivot is not
        // announced twice.
        if (std::fabs(pivot_.x - emittedPivot_.x) > FastViewportDetail::kEps || std::fabs(pivot_.y - emittedPivot_.y) > FastViewportDetail::kEps) {
            emittedPivot_ = pivot_;
            emit ViewportMoved(pivot_);
        }
        Repaint(1);
    }
}

void FastViewport::SetImagePivotScale(const DPoint& pivot, const DPoint& zoom, bool testZoomRange)
{
    if (!std::isfinite(zoom.x)) {
        qCWarning(dataViewLog, "FastViewport: non-finite zoom refused\n");
        return;
    }
    // An unchanged zoom makes this a plain move, which emits no ImageZoomed.
    if (FastViewportDetail::nearlyEqual(zoom, zoom_)) {
        SetImagePivot(pivot, true);
        return;
    }
    // Only zoom.x is used; both axes receive the same factor.
    const double z = FastViewportDetail::snapZoom(zoom.x, testZoomRange);
    if (!std::isfinite(z) || !std::isfinite(pivot.x) || !std::isfinite(pivot.y)) {
        qCWarning(dataViewLog, "FastViewport: non-finite zoom refused\n");
        return;
    }
    // The lower bound keeps zoom_ above zero, because the viewport to image mappings divide by it.
    // Values next to 1 become exactly 1: a fit of 0.9999995 is truncated to 0.999999 and settles
    // to 1.
    auto settle = [](double v) {
        if (v < FastViewportDetail::kEps)
            v = FastViewportDetail::kEps;
        if (v > 0.99999899 && v < 1.000001)
            v = 1;
        return v;
    };
    const DPoint oldZoom = zoom_;
    const DPoint oldRequested = requestedZoom_;
    requestedZoom_ = DPoint(z, z);
    zoom_ = DPoint(settle(z), settle(z));

    // A zoom whose offsets cannot be represented leaves the view as it was.
    const ISize base = BaseImageSize();
    // Tested before any offset is touched, so restoring the two zoom values is enough to undo the
    // request.
    if (!std::isfinite(double(base.w) * zoom_.x * 2) || !std::isfinite(double(base.h) * zoom_.y * 2)) {
        zoom_ = oldZoom;
        requestedZoom_ = oldRequested;
        qCWarning(dataViewLog, "FastViewport: zoom out of range refused\n");
        return;
    }
    if (state_ > 0) {
        const int saved = state_;
        state_ = 0;
        // The offset test must be off: the same offsets at another zoom still mean another pivot.
        // state_ is 0 meanwhile, so the move sends no signal of its own and ImageZoomed follows
        // when zoom, offset and pivot agree.
        SetImagePivot(pivot, false);
        state_ = saved;
        emit ImageZoomed(zoom_.x);
        Repaint(1);
    } else {
        SetImagePivot(pivot, false);
    }
}

void FastViewport::FitRect2Viewport(const IRect& rect, bool testZoomRange)
{
    // An empty viewport offers no size to fit into, so the zoom goes to 1 instead.
    if (viewportRect_.left >= viewportRect_.right || viewportRect_.top >= viewportRect_.bottom) {
        ShowActualPixels();
        return;
    }
    // The edges are converted before subtracting, so that rectangles spanning a large integer
    // range cannot overflow.
    const double rw = double(rect.right) - double(rect.left);
    const double rh = double(rect.bottom) - double(rect.top);
    if (std::fabs(rw) <= FastViewportDetail::kEps && std::fabs(rh) <= FastViewportDetail::kEps)
        return;
    const ISize view = ViewportSize();
    // The smaller ratio makes both sides fit: 2000 by 500 in a view of 1000 by 800 gives min(0.5,
    // 1.6) = 0.5. If one side is 0 its ratio is infinite and the other side decides.
    double z = std::min(view.w / rw, view.h / rh);
    z = FastViewportDetail::snapZoom(z, testZoomRange);
    const DPoint centre((double(rect.left) + double(rect.right)) / 2, (double(rect.top) + double(rect.bottom)) / 2);
    SetImagePivotScale(centre, DPoint(z, z), false);
}

void FastViewport::Fit2Viewport(bool testZoomRange)
{
    const ISize base = BaseImageSize();
    // Without a base image the rectangle is 0 by 0, and in a viewport that has an area
    // FitRect2Viewport then leaves the view as it is.
    FitRect2Viewport(IRect(0, 0, base.w, base.h), testZoomRange);
}

void FastViewport::ShowActualPixels()
{
    const DrawItemWO* baseItem = BaseImage();
    DPoint centre(0, 0);
    if (baseItem) {
        const ISize base = BaseImageSize();
        centre = DPoint(base.w / 2.0, base.h / 2.0);
    }
    SetImagePivotScale(centre, DPoint(1, 1), false);
}

DPoint FastViewport::ScaledImageSize() const
{
    if (!BaseImage())
        return DPoint(0, 0);
    const ISize base = BaseImageSize();
    return DPoint(base.w * zoom_.x, base.h * zoom_.y);
}

// ---- Mappings --------------------------------------------------------------

DPoint FastViewport::SourceOffset(const DataPyramid* source) const
{
    if (!source)
        return DPoint(0, 0);
    const DrawItemWO* item = SourceItem(source);
    // Image coordinates are those of the base image, so scheme 0 has no offset of its own; a
    // source that is not connected is treated alike.
    if (!item || item->Scheme() == 0)
        return DPoint(0, 0);
    return item->Offset();
}

DPoint FastViewport::ImageToViewport(const DPoint& p, const DataPyramid* source) const
{
    const DPoint so = SourceOffset(source);
    // With zoom 2, view offset 100 and source offset 10, image coordinate 60 maps to 2 * (60 + 10)
    // - 100 = 40. ViewportToImage reverses it: (100 + 40) / 2 - 10 = 60.
    return DPoint(zoom_.x * (p.x + so.x) - offset_.x, zoom_.y * (p.y + so.y) - offset_.y);
}

DPoint FastViewport::ViewportToImage(const DPoint& v, const DataPyramid* source) const
{
    const DPoint so = SourceOffset(source);
    return DPoint((offset_.x + v.x) / zoom_.x - so.x, (offset_.y + v.y) / zoom_.y - so.y);
}

IPoint FastViewport::ViewportToImagePixel(const IPoint& v, const DataPyramid* source) const
{
    const DPoint p = ViewportToImage(DPoint(v.x, v.y), source);
    // Toward zero, saturated.
    auto trunc = [](double c) { return c < 0 ? ceilToInt(c) : floorToInt(c); };
    return IPoint(trunc(p.x), trunc(p.y));
}

DPoint FastViewport::ViewportLengthToImage(const DPoint& d) const
{
    // A length has no position, so neither the view offset nor a source offset enters.
    return DPoint(d.x / zoom_.x, d.y / zoom_.y);
}

DRect FastViewport::MapImageRectToViewport(const DRect& r, const DataPyramid* source) const
{
    const DPoint a = ImageToViewport(DPoint(r.left, r.top), source);
    const DPoint b = ImageToViewport(DPoint(r.right, r.bottom), source);
    return DRect(a.x, a.y, b.x, b.y);
}

DRect FastViewport::ImageRectToViewport(const DRect& r, const DataPyramid* source) const
{
    return FastViewportDetail::widenDegenerate(MapImageRectToViewport(r, source));
}

IRect FastViewport::ImageRectToViewport(const IRect& r, const DataPyramid* source) const
{
    const DRect d = ImageRectToViewport(DRect(r.left, r.top, r.right, r.bottom), source);
    // Each edge is rounded by itself rather than the size, so two rectangles that share an image
    // edge also share it in viewport pixels, without gap or overlap.
    return IRect(roundToInt(d.left), roundToInt(d.top), roundToInt(d.right), roundToInt(d.bottom));
}

DRect FastViewport::ViewportRectToImage(const DRect& v, const DataPyramid* source) const
{
    const DPoint a = ViewportToImage(DPoint(v.left, v.top), source);
    const DPoint b = ViewportToImage(DPoint(v.right, v.bottom), source);
    return FastViewportDetail::widenDegenerate(DRect(a.x, a.y, b.x, b.y));
}

DRect FastViewport::VisibleImageRect(const DataPyramid* source, bool clip) const
{
    const ISize view = ViewportSize();
    DRect r = ViewportRectToImage(DRect(0, 0, view.w, view.h), source);
    if (!clip || r.isEmpty())
        return r;
    // The rectangle is in the source's own coordinates and is therefore limited by that source's
    // size, or by the base image when no source is given. If the image lies outside the view the
    // edges can cross: 500 to 700 with a limit of 300 becomes 500 to 300, so callers must expect
    // an empty result.
    const ISize limit = source ? source->size() : BaseImageSize();
    r.left = std::max(r.left, 0.0);
    r.top = std::max(r.top, 0.0);
    r.right = std::min(r.right, double(limit.w));
    r.bottom = std::min(r.bottom, double(limit.h));
    return r;
}

DAffineTransform FastViewport::ImageToViewportTransform(const DataPyramid* source) const
{
    const DPoint so = SourceOffset(source);
    // The same mapping as ImageToViewport with the constant part multiplied out: source offset 10,
    // zoom 2 and view offset 100 give -80, and 60 * 2 - 80 = 40 again. The two must change
    // together.
    const double tx = so.x * zoom_.x - offset_.x;
    const double ty = so.y * zoom_.y - offset_.y;
    return DAffineTransform(zoom_.x, 0, 0, 0, zoom_.y, 0, tx, ty, 1);
}

DRect FastViewport::SelectionBounds() const
{
    DRect u;
    bool any = false;
    for (const DrawItemWO* item : sources_) {
        if (item->Scheme() != 8 || !item->IsVisible())
            continue;
        // The cast relies on ConnectSource and SetSourceScheme creating a SelectionDI for scheme
        // 8, and on the latter replacing the object when an item enters or leaves that scheme.
        const DRect b = static_cast<const SelectionDI*>(item)->OutlineBounds();
        if (b.isEmpty())
            continue;
        // Each outline is in its mask's coordinates; adding the item's offset brings them all into
        // image coordinates before they are united.
        const DPoint o = item->Offset();
        const DRect moved(b.left + o.x, b.top + o.y, b.right + o.x, b.bottom + o.y);
        if (!any) {
            u = moved;
            any = true;
        } else {
            u = DRect(std::min(u.left, moved.left), std::min(u.top, moved.top), std::max(u.right, moved.right),
                      std::max(u.bottom, moved.bottom));
        }
    }
    if (u.isEmpty())
        return u;
    // Parts of a selection beyond the base image are cut off, so a selection wholly outside it
    // gives no usable area.
    const ISize base = BaseImageSize();
    u.left = std::max(u.left, 0.0);
    u.top = std::max(u.top, 0.0);
    u.right = std::min(u.right, double(base.w));
    u.bottom = std::min(u.bottom, double(base.h));
    return u;
}

// ---- Pattern and colour settings -------------------------------------------

void FastViewport::SettingChanged(int effect, bool)
{
    // The repaint is requested only for a visible viewport, but the signal goes out in any case,
    // so listeners also follow settings changed while it is hidden.
    if (IsVisible()) {
        fullRepaint_ = true;
        Repaint(1);
    }
    emit EffectSchemeChanged(effect);
}

void FastViewport::SetBackgroundColor(const QColor& color)
{
    if (color == backgroundColor_)
        return;
    backgroundColor_ = color;
    SettingChanged(EffectBackgroundColor, false);
}

void FastViewport::SetSecondPattern(const sPattern& pattern)
{
    if (pattern == secondPattern_)
        return;
    secondPattern_ = pattern;
    // Cleared before SettingChanged asks for the repaint, so what was prepared from the old
    // pattern does not pass for current. The plain colours have no such flag.
    secondValid_ = false;
    SettingChanged(EffectSecondPattern, true);
}

void FastViewport::SetFirstPattern(const sPattern& pattern)
{
    if (pattern == firstPattern_)
        return;
    firstPattern_ = pattern;
    firstValid_ = false;
    SettingChanged(EffectFirstPattern, true);
}

void FastViewport::SetFillColor(const QColor& color)
{
    if (color == fillColor_)
        return;
    fillColor_ = color;
    SettingChanged(EffectFillColor, false);
}

void FastViewport::SetAntsPattern(const sPattern& pattern)
{
    if (pattern == antsPattern_)
        return;
    antsPattern_ = pattern;
    antsValid_ = false;
    SettingChanged(EffectAntsPattern, true);
}

// ---- Monitor profile -------------------------------------------------------

void FastViewport::RefreshForProfile()
{
    int count = 0;
    for (DrawItemWO* item : sources_) {
        if (item->IsUnmanaged())
            continue;
        // Hidden items are invalidated as well but not counted, since they need no repaint now.
        item->Invalidate(0);
        if (item->IsVisible())
            ++count;
    }
    for (Decoration* decoration : decorations_) {
        // MonitorProfileChanged stands first so that hidden decorations are told too; with the
        // tests swapped they would keep their old colours.
        if (decoration->MonitorProfileChanged() && decoration->IsShown())
            ++count;
    }
    if (count != 0) {
        fullRepaint_ = true;
        Repaint(1);
    }
}

void FastViewport::MonitorProfileChanged(CMM::cProfile::ptr_t rNewProfile, CMM::cProfile::ptr_t rOldProfile)
{
    // Profiles are compared by identity. A change is taken over only if it replaces the very
    // profile this viewport uses, so news about another monitor's profile is ignored.
    if (monitorProfile_.get() != rOldProfile.get() || rNewProfile.get() == rOldProfile.get())
        return;
    monitorProfile_ = rNewProfile;
    RefreshForProfile();
}

// ---- Source notifications --------------------------------------------------

void FastViewport::SourceUpdated(int transaction)
{
    // The signal carries only a transaction, so the source is found through sender(); the slot
    // therefore works only when invoked by a source's signal.
    auto* source = qobject_cast<DataPyramid*>(sender());
    if (!source) {
        qCWarning(dataViewLog, "Can't determine updated source sender\n");
        return;
    }
    DrawItemWO* item = SourceItem(source);
    if (!item) {
        qCWarning(dataViewLog, "Data source not connected to this viewport\n");
        return;
    }
    // A hidden item is told as well, so that it knows of the change when it is shown. fullRepaint_
    // stays as it is, because the item adds its changed pixels to the dirty region in Prepare.
    item->SourceUpdated(transaction);
    if (item->IsVisible())
        Repaint(objectName() == QLatin1String(kNavigatorName) ? 500 : 1);
}

void FastViewport::SourceRecreated(int transaction)
{
    auto* source = qobject_cast<DataPyramid*>(sender());
    if (!source) {
        qCWarning(dataViewLog, "Can't determine recreated source sender\n");
        return;
    }
    DrawItemWO* item = SourceItem(source);
    if (!item) {
        qCWarning(dataViewLog, "Data source not connected to this viewport\n");
        return;
    }
    item->Invalidate(transaction);
    if (item->IsVisible()) {
        fullRepaint_ = true;
        // A rebuilt source may have another size, so for a base image the transform is computed
        // anew before the repaint.
        if (IsBaseItem(item))
            UpdateBaseImage();
        Repaint(1);
    }
}

void FastViewport::SourceFullRepaint(int transaction)
{
    auto* source = qobject_cast<DataPyramid*>(sender());
    if (!source) {
        qCWarning(dataViewLog, "Can't determine recreated source sender\n");
        return;
    }
    DrawItemWO* item = SourceItem(source);
    if (!item) {
        qCWarning(DataStorage::logCategory(), "Data source not connected to this viewport\n");
        return;
    }
    // Serves palette and profile changes: the pictures must be uploaded again, but unlike in
    // SourceRecreated the base transform is left alone.
    item->Invalidate(transaction);
    if (item->IsVisible()) {
        fullRepaint_ = true;
        Repaint(1);
    }
}

void FastViewport::DecorationUpdated(bool fullRepaint)
{
    // The flag is only ever set here, so a partial request following a full one does not withdraw
    // it.
    if (fullRepaint)
        fullRepaint_ = true;
    Repaint(1);
}

} // namespace Pelor::GPU
