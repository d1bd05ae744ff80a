/*
 * Turns queued requests into thumbnail images, newest live request first. RunSync, on the GUI
 * thread, queues a copy of a request or gives a queued one a fresh plane; HasWork, on the worker,
 * takes the new entries over and picks one; DoWork renders it, hands it to the GUI and marks it
 * served. RunSync and HasWork run under the job lock, rendering and delivery without it. Dropped
 * entries pass through m_spent, to be freed on the GUI thread.
 */
#include "document/work/ThumbnailThread.h"

#include "cmm/planes/PlaneConversion.h"
#include "cmm/planes/Thumbnail.h"
#include "document/DocumentData.h"

#include <algorithm>

namespace Pelor::Document::Detail {

namespace ThumbnailThreadDetail {
namespace {

bool alive(const Scriptable::AliveToken& token)
{
    // An empty token counts as dead, so a request bound to no object, or one whose tokens DoWork
    // has reset, is not picked.
    return token && token->load(std::memory_order_acquire);
}

} // namespace
} // namespace ThumbnailThreadDetail

using ThumbnailThreadDetail::alive;

// Written out because a mutex cannot be copied. m_served is left out and starts as false in the
// copy, and the plane is read under the other request's lock.
ThumbnailRequest::ThumbnailRequest(const ThumbnailRequest& other)
    : kind(other.kind), id(other.id), document(other.document), object(other.object),
      documentAlive(other.documentAlive), objectAlive(other.objectAlive), documentIdentity(other.documentIdentity),
      objectIdentity(other.objectIdentity), documentSize(other.documentSize), offset(other.offset), key(other.key),
      image(other.image), m_plane(other.Plane())
{
}

void ThumbnailRequest::Bind(DocumentData* doc, Scriptable* obj)
{
    document = doc;
    object = obj;
    documentAlive = doc ? doc->GetAliveToken() : Scriptable::AliveToken();
    objectAlive = obj ? obj->GetAliveToken() : Scriptable::AliveToken();
    documentIdentity = doc;
    objectIdentity = obj;
    documentSize = doc ? doc->Size() : ISize();
}

bool ThumbnailRequest::Alive() const
{
    return !m_served && alive(documentAlive) && alive(objectAlive);
}

DataStorage::PixelPlane::ptr_t ThumbnailRequest::Plane() const
{
    std::lock_guard<std::mutex> lock(m_planeLock);
    return m_plane;
}

void ThumbnailRequest::SetPlane(const DataStorage::PixelPlane::ptr_t& plane)
{
    std::lock_guard<std::mutex> lock(m_planeLock);
    m_plane = plane;
}

ThumbnailThread::ThumbnailThread() = default;

// The base destructor would stop the thread too, but by then these lists and the overrides the
// worker calls are gone.
ThumbnailThread::~ThumbnailThread()
{
    // The worker goes first: it may still hold a request.
    if (Thread() && Thread()->isRunning())
        StopThread();
    m_incoming.clear();
    m_work.clear();
    m_spent.clear();
}

void ThumbnailThread::RunSync(const void* userData)
{
    // On the GUI thread, under the job lock.
    m_spent.clear();
    const auto* request = static_cast<const ThumbnailRequest*>(userData);
    if (!request)
        return;
    if (alive(request->documentAlive)) {
        for (const std::unique_ptr<ThumbnailRequest>& queued : m_work) {
            // A served entry stays listed until a later HasWork, so it is skipped here, or the new
            // plane would go to a finished request.
            if (queued->m_served || !alive(queued->documentAlive) ||
                queued->documentIdentity != request->documentIdentity || queued->kind != request->kind)
                continue;
            const bool bothGone = !alive(queued->objectAlive) && !alive(request->objectAlive);
            // Addresses count only while the queued object lives, because a freed address can be
            // reused by another object.
            if (bothGone || (alive(queued->objectAlive) && queued->objectIdentity == request->objectIdentity)) {
                queued->SetPlane(request->Plane());
                return;
            }
        }
    }
    m_incoming.push_back(std::make_unique<ThumbnailRequest>(*request));
}

bool ThumbnailThread::HasWork()
{
    for (std::unique_ptr<ThumbnailRequest>& request : m_incoming)
        m_work.push_back(std::move(request));
    m_incoming.clear();
    m_current = -1;
    size_t keep = 0;
    // Scans from the newest entry down. With live, dead, served in the list, keep becomes 1 and
    // the last two go to m_spent; a dead entry below a live one waits for a later call.
    for (size_t i = m_work.size(); i-- > 0;) {
        if (m_work[i]->Alive()) {
            m_current = int(i);
            keep = i + 1;
            break;
        }
    }
    for (size_t i = keep; i < m_work.size(); ++i)
        m_spent.push_back(std::move(m_work[i]));
    m_work.resize(keep);
    return m_current >= 0;
}

QImage ThumbnailThread::FallbackImage(int kind)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(kind == 0 ? 0x00ffffffu : 0xff000000u);
    return image;
}

void ThumbnailThread::DoWork()
{
    // The request at current stays in the list: only HasWork, under the lock,
    // changes the list, and RunSync replaces nothing but a plane.
    ThumbnailRequest* request = nullptr;
    {
        std::lock_guard<std::mutex> lock(*GetMutex());
        if (m_current < 0 || size_t(m_current) >= m_work.size())
            return;
        request = m_work[size_t(m_current)].get();
    }
    DataStorage::PixelPlane::ptr_t plane = request->Plane();
    const ISize doc = request->documentSize;
    const IPoint at = request->offset;
    QImage image;
    bool made = false;
    if (plane && plane->width() > 0 && plane->height() > 0 && alive(request->documentAlive)) {
        // Cuts the plane to the document, in 64 bits so that offset plus width cannot overflow. A
        // plane 80 wide at x 50 in a document 100 wide gives 50 to 100 and is first placed on a
        // document-sized plane; one wholly outside gets the fallback.
        const int64_t left = std::max<int64_t>(at.x, 0), top = std::max<int64_t>(at.y, 0);
        const int64_t right = std::min<int64_t>(doc.w, int64_t(at.x) + plane->width());
        const int64_t bottom = std::min<int64_t>(doc.h, int64_t(at.y) + plane->height());
        if (left < right && top < bottom) {
            if (at.x != 0 || at.y != 0 || right - left != plane->width() || bottom - top != plane->height()) {
                DataStorage::PixelPlane::ptr_t placed(new DataStorage::PixelPlane(
                    plane->presentChannels(DataStorage::ChannelSet(0x7ffffffeu)), plane->commonType(), doc,
                    plane->profile()));
                DataStorage::copyConverted(*placed, *plane, plane->rect(), at);
                plane = placed;
                request->SetPlane(plane);
            }
            made = DataStorage::thumbnail(image, *plane, kSide) && !image.isNull();
        }
    }
    request->image = made ? image : FallbackImage(request->kind);
    EmitToGUI(0, request);
    // Served: the request is dropped by a later HasWork.
    {
        std::lock_guard<std::mutex> lock(*GetMutex());
        request->m_served = true;
        request->documentAlive.reset();
        request->objectAlive.reset();
    }
    // The list still counts the request just served, so more than one means other entries remain.
    if (m_work.size() > 1)
        QThread::msleep(100);
}

} // namespace Pelor::Document::Detail
