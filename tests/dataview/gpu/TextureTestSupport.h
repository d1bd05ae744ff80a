#pragma once

// Helpers of the texture tests: a texture context with chosen capabilities,
// and one that lets grids upload without a GPU.

#include "dataview/gpu/MonotoneCache.h"
#include "dataview/gpu/TextureContext.h"
#include "tests/common/LogCapture.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <memory>

namespace Pelor::GPU::Test {

// A texture context that supports the given formats (all but 6 by default).
inline TextureContext textureContextWith(std::initializer_list<int> formats = {0, 1, 2, 3, 4, 5, 7},
    int maxTextureSize = 4096)
{
    TextureContext c;
    c.maxTextureSize = maxTextureSize;
    for (int f : formats)
        c.formatSupported[f] = true;
    return c;
}

// Uploads without a GPU while it lives: a texture context that can create
// every format, with its uniform-texture cache.
struct UploadContext {
    UploadContext()
    {
        TextureContext c = textureContextWith({0, 1, 2, 3, 4, 5, 6, 7});
        c.monotoneCache = &cache;
        scope = std::make_unique<ScopedTextureContext>(c);
    }
    ~UploadContext()
    {
        scope.reset();
        cache.Abandon();
    }
    UploadContext(const UploadContext&) = delete;
    UploadContext& operator=(const UploadContext&) = delete;

    MonotoneCache cache;
    std::unique_ptr<ScopedTextureContext> scope;
};

} // namespace Pelor::GPU::Test
