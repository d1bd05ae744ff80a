#pragma once

// Renders the thumbnails of layers, masks, vector masks, alpha channels and
// paths away from the GUI thread. The workspace hands it requests through
// RunLocked; the worker renders the newest live request into an image of at
// most 256 pixels a side and hands it back through EmitToGUI.
//
// The worker never touches documents or their objects: the GUI thread
// copies what it needs into the request (the document's size, the pixels,
// their offset, the key), and the worker learns whether the document and the
// object still exist from their alive tokens. The weak pointers of a request
// are read on the GUI thread only (when the request is made and when its
// result arrives).

#include "app/Geometry.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/core/Scriptable.h"
#include "document/work/WorkThread.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace Pelor::Document {

class DocumentData;

namespace Detail {

struct ThumbnailRequest {
    // 0 a layer (id 0: the document), 1 its mask, 2 its vector mask, 3 an
    // alpha channel, 4 a document path, 5 the path of a text-on-path layer.
    int32_t kind = 0;
    int32_t id = 0;
    // Read on the GUI thread only.
    QPointer<DocumentData> document;
    QPointer<QObject> object;
    // What the worker reads.
    Scriptable::AliveToken documentAlive;
    Scriptable::AliveToken objectAlive;
    const void* documentIdentity = nullptr;
    const void* objectIdentity = nullptr;
    ISize documentSize;
    IPoint offset;
    QString key;
    QImage image;

    // Fills the identities, tokens and size from the objects (GUI thread).
    void Bind(DocumentData* doc, Scriptable* obj);
    bool Alive() const;

    DataStorage::PixelPlane::ptr_t Plane() const;
    void SetPlane(const DataStorage::PixelPlane::ptr_t& plane);

    ThumbnailRequest() = default;
    ThumbnailRequest(const ThumbnailRequest& other);
    ThumbnailRequest& operator=(const ThumbnailRequest&) = delete;

private:
    mutable std::mutex m_planeLock;
    DataStorage::PixelPlane::ptr_t m_plane;
    bool m_served = false;
    friend class ThumbnailThread;
};

class ThumbnailThread : public WorkJobContext {
public:
    static constexpr int kSide = 256;

    ThumbnailThread();
    ~ThumbnailThread() override;

    void RunSync(const void* userData) override;
    bool HasWork() override;
    void DoWork() override;

    // The image a request gets when nothing can be shown: opaque black for
    // masks and paths, transparent white for layers.
    static QImage FallbackImage(int kind);

private:
    std::vector<std::unique_ptr<ThumbnailRequest>> m_incoming;
    std::vector<std::unique_ptr<ThumbnailRequest>> m_work;
    // Requests the worker is done with: freed on the GUI thread (their weak
    // pointers must not go on the worker), at the next request and at the
    // end.
    std::vector<std::unique_ptr<ThumbnailRequest>> m_spent;
    int m_current = -1;
};

} // namespace Detail
} // namespace Pelor::Document
