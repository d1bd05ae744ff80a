// Thumbnails of layers, masks, vector masks, alpha channels and paths: the
// scene graph's requests become requests of the thumbnail thread, finished
// images are stored on the objects and passed along the undo history, and
// stored ones are looked up here and in older steps.

#include "document/workspace/WorkSpace.h"

#include "document/core/DocPath.h"
#include "document/core/Selection.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "document/work/ThumbnailThread.h"

namespace Pelor::Document {

namespace WorkSpaceThumbnailsDetail {
namespace {

// Rounds toward minus infinity, so an offset of -0.5 gives -1; a plain cast would give 0 and shift
// content at negative positions.
IPoint floorOf(const DPoint& p)
{
    return IPoint(floorToInt(p.x), floorToInt(p.y));
}

// An empty channel gives a null plane, which ProcessThumbnailRequests takes as "no content" and
// answers with an empty thumbnail.
DataStorage::PixelPlane::ptr_t planeOf(const DataStorage::DataChannel& channel, int id)
{
    if (channel.width() <= 0 || channel.height() <= 0)
        return {};
    return DataStorage::PixelPlane::ptr_t(new DataStorage::PixelPlane(channel, id));
}

// The object a thumbnail of a kind and id belongs to in a document.
Scriptable* objectOf(DocumentData& doc, int kind, uint32_t id)
{
    switch (kind) {
    case 0:
        // Both branches of the conditional need one common type, hence the cast of the root.
        return id == 0 ? static_cast<Scriptable*>(doc.Root()) : doc.FindLayer(id).get();
    case 1:
        return doc.FindLayer(id).get();
    case 2: {
        Layer* layer = doc.FindLayer(id).get();
        return layer ? layer->VectorMask().get() : nullptr;
    }
    case 3:
        return doc.FindChannel(id, false).get();
    case 4:
        return doc.FindPath(id).get();
    case 5: {
        auto* text = qobject_cast<TextOnPathLayer*>(doc.FindLayer(id).get());
        return text && text->Data() ? text->Data()->path.get() : nullptr;
    }
    default:
        return nullptr;
    }
}

// Kind matters only for layers, which keep one key for their content and one for their mask (kind
// 1). A null or other object falls through all casts and gives an empty key.
QString storedKey(Scriptable* object, int kind)
{
    if (auto* layer = qobject_cast<Layer*>(object))
        return layer->GetThumbnailKey(kind == 1);
    if (auto* path = qobject_cast<DocPath*>(object))
        return path->ThumbnailKey();
    if (auto* channel = qobject_cast<Selection*>(object))
        return channel->ThumbnailKey();
    return QString();
}

void store(Scriptable* object, int kind, const QImage& image, const QString& key)
{
    if (auto* layer = qobject_cast<Layer*>(object))
        layer->SetThumbnail(image, kind == 1, key);
    else if (auto* path = qobject_cast<DocPath*>(object))
        path->SetThumbnail(image, key);
    else if (auto* channel = qobject_cast<Selection*>(object))
        channel->SetThumbnail(image, key);
}

// The copies of a smart-filter mask on the filter entries of its layer.
void storeOnFilterMasks(DocumentData& doc, uint32_t maskId, const Scriptable* own, const QImage& image, const QString& key)
{
    // Ids above 0xffffff carry the id of their smart object layer in the low 24 bits: 0x2000005
    // belongs to layer 5. Smaller ids are ordinary channels without such copies.
    if (maskId <= 0xffffffu)
        return;
    auto* so = qobject_cast<SmartObjectLayer*>(doc.FindLayer(maskId & 0xffffffu).get());
    if (!so)
        return;
    // The mask object that the caller has already updated is skipped; other entries with the same
    // mask id get the same image and key.
    for (SmartFilterEntry& entry : so->filters)
        if (entry.mask && entry.mask->Id() == maskId && entry.mask.get() != own)
            entry.mask->SetThumbnail(image, key);
}

// What an object without content shows: one transparent pixel with a fresh
// key.
QImage emptyImage(const QString& key)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(0);
    // The key travels inside the image as its "Thumbnail" text, the same text GetThumbnail
    // requires before it accepts a stored image.
    image.setText(QStringLiteral("Thumbnail"), key);
    return image;
}

} // namespace
} // namespace WorkSpaceThumbnailsDetail

using namespace WorkSpaceThumbnailsDetail;

void WorkSpace::ProcessThumbnailRequests(const DocumentData* validated)
{
    std::vector<Detail::SGThumbnailRequest>& requests = m_sceneGraph->ThumbnailRequests();
    if (requests.empty() || !m_thumbnails) {
        m_viewFlags &= ~uint8_t(0x10);
        return;
    }
    std::vector<Detail::SGThumbnailRequest> keep;
    std::vector<const DocumentData*> seen;
    bool handed = false;
    // Answers a request at once, without the thread. A text layer's path (kind 5) is stored under
    // kind 2, but the signal keeps kind 5 so that listeners can match it to the text layer.
    auto emptyThumbnail = [this](DocumentData& doc, int kind, uint32_t id) {
        doc.SetThumbnail(kind == 5 ? 2 : kind, id, QImage(), QString());
        emit ThumbnailReady(kind, int(id));
    };
    // Works on a copy, because ThumbnailReady is emitted inside the loop and a directly connected
    // slot may reach the request list, which would upset iteration over it.
    const std::vector<Detail::SGThumbnailRequest> pass = requests;
    for (const Detail::SGThumbnailRequest& r : pass) {
        DocumentData* doc = r.document.data();
        // The document may have been destroyed since the request was queued; the request then goes
        // with it.
        if (!doc)
            continue;
        // True only if the scene graph's results describe this very document and its level is not
        // 1. Only then are composite, node and overlay planes used.
        const bool same = doc == validated && m_sceneGraph->ValidationLevel() != 1;
        const bool earlier = std::find(seen.begin(), seen.end(), doc) != seen.end();
        seen.push_back(doc);
        // Once one request of a document has been put back, its later ones that lack a validated
        // plane wait as well.
        auto keptForDoc = [&] {
            return std::any_of(keep.begin(), keep.end(), [&](const Detail::SGThumbnailRequest& k) { return k.document == doc; });
        };
        Detail::ThumbnailRequest request;
        request.kind = r.kind;
        request.id = int32_t(r.id);
        DataStorage::PixelPlane::ptr_t plane;
        Scriptable* object = nullptr;
        if (r.kind == 0 && r.id == 0) {
            // The whole image exists only as a composite. Without a matching one, the request
            // waits if this is the validated document or one already met in this pass, and
            // otherwise it is dropped.
            if (!same) {
                if (doc == validated || earlier)
                    keep.push_back(r);
                continue;
            }
            plane = m_sceneGraph->CompositeLevel();
            object = doc->Root();
        } else if (r.kind == 0 || r.kind == 1) {
            Layer* layer = doc->FindLayer(r.id).get();
            if (!layer)
                continue;
            if (auto* text = qobject_cast<TextOnPathLayer*>(layer); text && r.kind == 0) {
                // A text layer is shown by its path, so the request changes to kind 5 and the
                // result is stored on the path object, not on the layer.
                request.kind = 5;
                if (!text->Data() || !text->Data()->path)
                    continue;
                DocPath* path = text->Data()->path.get();
                object = path;
                plane = planeOf(path->Data()->mask, DataStorage::ChannelId::VMask);
                request.offset = IPoint(floorToInt(path->Data()->offsetX), floorToInt(path->Data()->offsetY));
                if (!plane) {
                    emptyThumbnail(*doc, 5, r.id);
                    continue;
                }
            } else {
                const int k = layer->Kind();
                // Content thumbnails are made for raster, shape and smart object layers only; a
                // mask request (kind 1) passes for other kinds too.
                if (r.kind == 0 && k != Layer::RasterKind && k != Layer::ShapesKind && k != Layer::SmartObjectKind)
                    continue;
                object = layer;
                const Detail::SGNodeData* node = same ? m_sceneGraph->FindNodeData(r.id) : nullptr;
                // A validated node is preferred. Without one, the plane is built from the layer's
                // own data, and the offset is then needed to place it.
                if (node) {
                    plane = r.kind == 1 ? node->mask : node->content;
                } else if (keptForDoc()) {
                    keep.push_back(r);
                    continue;
                } else if (r.kind == 1) {
                    if (layer->Mask())
                        plane = planeOf(*layer->Mask(), DataStorage::ChannelId::Mask);
                    request.offset = floorOf(layer->MaskOffset());
                } else {
                    const DataStorage::PixelPlane::ptr_t& own = layer->GetPlane();
                    if (own && own->width() > 0 && own->height() > 0)
                        plane = own;
                    request.offset = floorOf(layer->Offset());
                }
                if (!plane) {
                    emptyThumbnail(*doc, r.kind, r.id);
                    continue;
                }
            }
        } else if (r.kind == 2 || r.kind == 4) {
            // Vector masks and document paths are both DocPath objects and differ only in where
            // they are found, so they share the rest of the branch.
            DocPath* path = r.kind == 2 ? (doc->FindLayer(r.id) ? doc->FindLayer(r.id)->VectorMask().get() : nullptr)
                                        : doc->FindPath(r.id).get();
            if (!path)
                continue;
            object = path;
            plane = planeOf(path->Data()->mask, DataStorage::ChannelId::VMask);
            request.offset = IPoint(floorToInt(path->Data()->offsetX), floorToInt(path->Data()->offsetY));
            if (!plane) {
                emptyThumbnail(*doc, r.kind, r.id);
                continue;
            }
        } else if (r.kind == 3) {
            Selection* channel = doc->FindChannel(r.id, false).get();
            if (!channel)
                continue;
            object = channel;
            // The scene graph holds an overlay for the current channel only; other channels use
            // their stored mask.
            if (same && m_sceneGraph->CurrentChannel() == r.id) {
                plane = m_sceneGraph->ChannelOverlayLevel();
            } else if (keptForDoc()) {
                keep.push_back(r);
                continue;
            } else if (channel->GetMask()) {
                plane = planeOf(*channel->GetMask(), DataStorage::ChannelId::Selection);
            }
            request.offset = floorOf(channel->Offset());
            if (!plane) {
                emptyThumbnail(*doc, 3, r.id);
                continue;
            }
        } else {
            continue;
        }
        request.Bind(doc, object);
        request.SetPlane(plane);
        // The key is made when the request is handed over, so it describes the state being drawn.
        // passThumbnailAlong later compares its serial with those of stored images.
        if (auto* layer = qobject_cast<Layer*>(object))
            request.key = DocumentData::MakeThumbnailKey(*doc, *layer);
        else if (auto* path = qobject_cast<DocPath*>(object))
            request.key = DocumentData::MakeThumbnailKey(*doc, *path);
        else if (auto* channel = qobject_cast<Selection*>(object))
            request.key = DocumentData::MakeThumbnailKey(*doc, *channel);
        m_thumbnails->RunLocked(&request);
        handed = true;
    }
    // Replaces the whole queue: handed, answered and dropped requests disappear and only the
    // waiting ones stay for a later pass.
    requests = std::move(keep);
    if (requests.empty())
        m_viewFlags &= ~uint8_t(0x10);
    if (handed)
        m_thumbnails->SetEnabled(true);
}

void WorkSpace::SignalFromThumbnailThread(int, const void* userData)
{
    const auto* r = static_cast<const Detail::ThumbnailRequest*>(userData);
    // The object is watched by a guarded pointer, so a result for an object deleted in the
    // meantime is discarded here.
    if (!r || !r->object)
        return;
    auto* object = qobject_cast<Scriptable*>(r->object.data());
    if (!object)
        return;
    store(object, r->kind, r->image, r->key);
    DocumentData* doc = r->document.data();
    if (r->kind == 3 && doc)
        storeOnFilterMasks(*doc, uint32_t(r->id), object, r->image, r->key);
    // If the document is gone but the object survives in another step, the walk through the
    // history starts from the current document instead.
    passThumbnailAlong(r->kind, uint32_t(r->id), r->image, r->key, doc ? doc : m_document.get());
    emit ThumbnailReady(r->kind, r->id);
}

// Steps that did not change an object can show the same image, so a finished one is carried into
// newer documents. The walk ends at the first step where the object is missing.
void WorkSpace::passThumbnailAlong(int kind, uint32_t id, const QImage& image, const QString& key,
                                   const DocumentData* from)
{
    std::vector<DocumentData::ptr_t> newer;
    m_undo.CollectNewerDocuments(newer, from);
    const uint64_t serial = DocumentData::ThumbnailKeySerial(key);
    for (const DocumentData::ptr_t& doc : newer) {
        if (!doc)
            break;
        Scriptable* object = objectOf(*doc, kind, id);
        if (!object)
            break;
        // An equal or larger serial means that this step already has an image at least as recent.
        // With a new serial of 40, a stored 35 is replaced, while a stored 40 ends the walk.
        if (DocumentData::ThumbnailKeySerial(storedKey(object, kind)) >= serial)
            break;
        store(object, kind, image, key);
        if (kind == 3)
            storeOnFilterMasks(*doc, id, object, image, key);
    }
}

void WorkSpace::GetThumbnail(int kind, uint32_t id, QImage* out, int size)
{
    if (!out)
        return;
    if (!m_document) {
        if (!out->isNull())
            *out = QImage();
        return;
    }
    std::vector<DocumentData::ptr_t> documents{m_document};
    std::vector<DocumentData::ptr_t> older;
    m_undo.CollectOlderDocuments(older);
    // The current document is tried first, then the older ones from the back of the collected
    // list, so an outdated image can stand in until a new one is ready.
    documents.insert(documents.end(), older.rbegin(), older.rend());
    for (const DocumentData::ptr_t& doc : documents) {
        if (!doc)
            break;
        bool empty = false;
        bool found = false;
        switch (kind) {
        case 0: {
            Layer* layer = id == 0 ? doc->Root() : doc->FindLayer(id).get();
            if (!layer)
                return;
            // The root never counts as empty, so a document without content still searches for a
            // stored image.
            empty = id != 0 && layer->GetBounds().isEmpty();
            found = !empty && layer->GetThumbnail(*out, false, size);
            if (empty)
                *out = emptyImage(DocumentData::MakeThumbnailKey(*doc, *layer));
            break;
        }
        case 1: {
            Layer* layer = doc->FindLayer(id).get();
            if (!layer || !layer->Mask())
                return;
            empty = layer->GetMaskBounds().isEmpty();
            found = !empty && layer->GetThumbnail(*out, true, size);
            if (empty)
                *out = emptyImage(DocumentData::MakeThumbnailKey(*doc, *layer));
            break;
        }
        case 2:
        case 4:
        case 5: {
            // objectOf resolves all three path kinds, so vector masks, document paths and text
            // paths need no lookups of their own here.
            DocPath* path = qobject_cast<DocPath*>(objectOf(*doc, kind, id));
            if (!path)
                return;
            empty = !path->Data()->paths || path->Data()->paths->empty();
            found = !empty && path->GetThumbnail(*out, size);
            if (empty)
                *out = emptyImage(DocumentData::MakeThumbnailKey(*doc, *path));
            break;
        }
        case 3: {
            Selection* channel = doc->FindChannel(id, false).get();
            if (!channel)
                return;
            empty = channel->GetBounds().isEmpty();
            found = !empty && channel->GetThumbnail(*out, size);
            if (empty)
                *out = emptyImage(DocumentData::MakeThumbnailKey(*doc, *channel));
            break;
        }
        default:
            return;
        }
        // An object without content is already answered by the one-pixel image; going on would
        // bring back an older picture of content that has since been removed.
        if (empty)
            return;
        if (found && !out->text(QStringLiteral("Thumbnail")).isEmpty())
            return;
    }
}

} // namespace Pelor::Document
