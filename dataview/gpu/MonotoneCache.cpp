/*
 * Lets texture cells filled with a single value use the GL name of a cached texture instead of
 * uploading their own pixels. Share searches the entries under a key for one of the same size,
 * format, levels and wrap; on a miss it builds, fills and keeps a new one. Clear destroys the
 * entries normally, while Abandon first makes them drop their names, and the destructor takes that
 * second path.
 */
#include "dataview/gpu/MonotoneCache.h"

#include "dataview/gpu/TextureHeap.h"
#include "dataview/gpu/TexturePixels.h"

#include <algorithm>
#include <cstring>

namespace Pelor::GPU {

MonotoneCache::~MonotoneCache()
{
    Abandon();
}

void MonotoneCache::Clear()
{
    textures_.clear();
}

void MonotoneCache::Abandon()
{
    for (auto& entry : textures_)
        entry.second->AbandonName();
    textures_.clear();
}

void MonotoneCache::Share(uint32_t key, cTexture::sLock& lock)
{
    cTexture* t = lock.texture;
    if (!t)
        return;
    // One key can hold several entries, as textures of the same value may differ in size, format,
    // levels or wrap.
    const auto [first, last] = textures_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        const cTexture& u = *it->second;
        if (u.width == t->width && u.height == t->height && u.format == lock.format && u.levels == t->levels
            && u.wrap == t->wrap) {
            t->ShareName(u);
            t->uniformState = u.uniformState;
            return;
        }
    }

    auto u = std::make_unique<cTexture>();
    u->Setup(t->width, t->height, lock.format, t->wrap, t->levels > 1, t->minKind, 0);
    cTexture::sLock ul;
    if (!u->Lock(ul, 0))
        return;
    if (ul.flag == cTexture::PlaceholderFlag) {
        // The card cannot create the shared texture's format either: nothing
        // to share (and no placeholder of a placeholder).
        TextureHeap::Release(ul.data);
        return;
    }
    if (lock.flag == cTexture::PlaceholderFlag) {
        std::memset(ul.data, 0, size_t(int64_t(ul.height) * ul.stride));
        cTexture::Unlock(ul);
        u->uniformState = -2;
    } else {
        if (lock.data) {
            if (u->format == t->format) {
                const auto* src = static_cast<const uint8_t*>(lock.data);
                auto* dst = static_cast<uint8_t*>(ul.data);
                if (lock.stride == ul.stride) {
                    std::memcpy(dst, src, size_t(int64_t(std::min(lock.height, ul.height)) * ul.stride));
                } else {
                    const int rows = std::min(lock.height, ul.height);
                    // With unequal strides each row copies the smaller one, so neither buffer is
                    // overrun: strides of 260 and 256 copy 256 bytes per row.
                    const int bytes = std::min(lock.stride, ul.stride);
                    for (int y = 0; y < rows; ++y)
                        std::memcpy(dst + int64_t(y) * ul.stride, src + int64_t(y) * lock.stride, size_t(bytes));
                }
            } else {
                convertTexturePixels(ul.data, u->format, ul.stride, lock.data, t->width, std::min(lock.height, ul.height),
                    t->format);
            }
        }
        cTexture::Unlock(ul);
        u->uniformState = lock.flag;
    }
    // A texture that is still not created after unlocking is dropped here rather than cached.
    if (!u->IsCreated())
        return;
    t->ShareName(*u);
    t->uniformState = u->uniformState;
    textures_.emplace(key, std::move(u));
}

} // namespace Pelor::GPU
