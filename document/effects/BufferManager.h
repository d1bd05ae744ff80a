#pragma once

// Named scratch planes, raw arrays and shared objects kept by the owner of a
// render (a scene graph, a panel) and handed down to every render and blend
// call, so that steady rendering allocates nothing: a plane asked for again
// under the same name and element type is the same object, resized and
// re-channelled as asked; an array under a name is one block that only grows;
// an object under a name is the same shared object (a render cache). The
// manager owns what it holds; callers keep only the pointers, valid for the
// manager's lifetime. No lock: one call chain uses a manager at a time.

#include "app/Geometry.h"
#include "app/MemoryFailure.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"

#include <QString>

#include <cstdlib>
#include <limits>
#include <map>
#include <new>

namespace Pelor::DataStorage {

template <class Plane>
class tBufferMgr {
public:
    // One raw block of bytes, grown with realloc.
    struct sBuffer : public RefCounted<MultiThreadedLocks> {
        using ptr_t = SharedPtr<sBuffer>;
        sBuffer() = default;
        sBuffer(const sBuffer&) = delete;
        sBuffer& operator=(const sBuffer&) = delete;
        ~sBuffer() override { std::free(data); }

        size_t capacity = 0;
        void* data = nullptr;
    };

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

    // At least count elements of T under the name (no type suffix: one name
    // is one block whatever T is). A missing name gives null unless create
    // is set, which stores an empty block; a found block is grown even
    // without create. Null for an empty block (count 0 on a new name). A
    // size that overflows throws std::bad_alloc, one that cannot be allocated
    // OutOfMemory with its size; either leaves the old block as it was.
    template <class T>
    T* GetArray(const QString& name, size_t count, bool create)
    {
        auto it = arrays_.find(name);
        if (it == arrays_.end()) {
            if (!create)
                return nullptr;
            it = arrays_.emplace(name, typename sBuffer::ptr_t(new sBuffer)).first;
        }
        sBuffer& buffer = *it->second;
        if (count > std::numeric_limits<size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        const size_t bytes = count * sizeof(T);
        if (buffer.capacity < bytes) {
            void* grown = std::realloc(buffer.data, bytes);
            if (!grown)
                throw OutOfMemory(bytes);
            buffer.data = grown;
            buffer.capacity = bytes;
        }
        return static_cast<T*>(buffer.data);
    }

    // The shared object under the name: a default-constructed T is stored
    // when the name is missing (or holds an object of another class) and
    // create is set; null otherwise. The caller gets its own reference.
    template <class T>
    SharedPtr<T> GetObject(const QString& name, bool create)
    {
        SharedPtr<RefCounted<MultiThreadedLocks>>& slot = objects_[name];
        T* object = dynamic_cast<T*>(slot.get());
        if (!object && create) {
            object = new T();
            slot = object;
        }
        return SharedPtr<T>(object);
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
    std::map<QString, typename sBuffer::ptr_t> arrays_;
    std::map<QString, SharedPtr<RefCounted<MultiThreadedLocks>>> objects_;
};

} // namespace Pelor::DataStorage
