#pragma once

// Named scratch planes kept by the owner of a render (a scene graph, a
// panel) and handed down to every render and blend call, so that steady
// rendering allocates nothing: a plane asked for again under the same name and
// element type is the same object, resized and re-channelled as asked. The
// manager owns its planes; callers keep only the pointer, valid for the
// manager's lifetime. No lock: one call chain uses a manager at a time.

#include "app/Geometry.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"

#include <QString>

#include <map>

namespace Pelor::DataStorage {

template <class Plane>
class tBufferMgr {
public:
    tBufferMgr() = default;
    tBufferMgr(const tBufferMgr&) = delete;
    tBufferMgr& operator=(const tBufferMgr&) = delete;

    // The plane under name + "_8bit", "_16bit" or "_Float" (types -1, -2,
    // -3; other codes add nothing), created on first request with the
    // channels, type and size. With exactSize a plane of another size is
    // resized to exactly size, otherwise it only grows to cover size;
    // resizing drops the content. Then channels outside the set are removed
    // and missing ones added with the type, each in ascending id order.
    // Content is not defined: callers overwrite what they read.
    Plane* GetBuffer(const QString& name, int type, const ISize& size, ChannelSet channels, bool exactSize)
    {
        const QString key = name + typeSuffix(type);
        auto it = planes_.find(key);
        if (it == planes_.end())
            it = planes_.emplace(key, typename Plane::ptr_t(new Plane(channels, type, size))).first;
        Plane* plane = it->second.get();
        const ISize& have = plane->size();
        if (exactSize) {
            if (have.w != size.w || have.h != size.h)
                plane->resize(size, false);
        } else if (size.w > have.w || size.h > have.h) {
            plane->resize(ISize(std::max(have.w, size.w), std::max(have.h, size.h)), false);
        }
        const ChannelSet present = plane->presentChannels(kPlaneChannels);
        for (int id = 1; id <= ChannelId::MaxId; ++id) {
            if (present.contains(id) && !channels.contains(id))
                plane->removeChannel(id);
        }
        for (int id = 1; id <= ChannelId::MaxId; ++id) {
            if (channels.contains(id) && !plane->hasChannel(id))
                plane->addChannel(id, type);
        }
        return plane;
    }

private:
    static QString typeSuffix(int type)
    {
        switch (type) {
        case ElementType::UInt8:
            return QStringLiteral("_8bit");
        case ElementType::UInt16:
            return QStringLiteral("_16bit");
        case ElementType::Float:
            return QStringLiteral("_Float");
        default:
            return QString();
        }
    }

    std::map<QString, typename Plane::ptr_t> planes_;
};

} // namespace Pelor::DataStorage
