#pragma once

// Helpers of the texture tests: a texture context with chosen capabilities.

#include "dataview/gpu/TextureContext.h"
#include "tests/common/LogCapture.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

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

} // namespace Pelor::GPU::Test
