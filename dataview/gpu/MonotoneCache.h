#pragma once

// The uniform textures of one OpenGL context: texture cells whose pixels are
// all one value share one GL texture per value, size, format, level count
// and wrap instead of each uploading its own. Each OpenGL context record
// holds one, attached on first use.

#include "dataview/gpu/OGL.h"
#include "dataview/gpu/Texture.h"

#include <cstdint>
#include <map>
#include <memory>

namespace Pelor::GPU {

class MonotoneCache final : public ContextObjects {
public:
    MonotoneCache() = default;
    ~MonotoneCache() override;
    MonotoneCache(const MonotoneCache&) = delete;
    MonotoneCache& operator=(const MonotoneCache&) = delete;

    bool IsEmpty() const override { return textures_.empty(); }
    int Count() const { return int(textures_.size()); }

    // Deletes every cached texture (their GL names go with the last
    // reference) and empties the cache. Needs the context current.
    void Clear() override;
    // Empties the cache without touching OpenGL: the cached textures'
    // names are left to the context's destruction.
    void Abandon() override;

    // Makes the locked texture share the cached texture of `key` that
    // matches its size, upload format, level count and wrap, creating and
    // uploading that texture from the lock's content first when there is
    // none. The lock itself is left to the caller.
    void Share(uint32_t key, cTexture::sLock& lock);

private:
    std::multimap<uint32_t, std::unique_ptr<cTexture>> textures_;
};

} // namespace Pelor::GPU
