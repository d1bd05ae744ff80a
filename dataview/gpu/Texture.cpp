/*
 * Manages the GL name, size and filters of a texture and hands out the buffers through which it is
 * filled. Setup fixes size and format and drops a name that no longer fits; Lock or LockRect then
 * prepares a record whose buffer comes from AllocateLockBuffer. Names sit in reference-counted
 * holders, so several textures can share one, and the locks give up a shared name before its
 * content is rewritten.
 */
#include "dataview/gpu/Texture.h"

#include "dataview/DataViewLog.h"
#include "dataview/gpu/TextureContext.h"
#include "dataview/gpu/TextureHeap.h"

#include <GL/gl.h>

#include <algorithm>

namespace Pelor::GPU {

namespace TextureDetail {
namespace {

// The largest power of two not above v (and the limit when there is one);
// 1 for anything below 2.
int powerOfTwoBelow(int v, int limit)
{
    // A limit of 0 or less means no limit.
    if (limit > 0 && v > limit)
        v = limit;
    if (v < 2)
        return 1;
    int p = 1;
    // Comparing with v / 2 keeps the doubling from overflowing. For v = 300, p grows to 256 and
    // stops because 256 is above 150.
    while (p <= v / 2)
        p *= 2;
    return p;
}

int log2Of(int powerOfTwo)
{
    int e = 0;
    while ((1 << e) < powerOfTwo)
        ++e;
    return e;
}

} // namespace
} // namespace TextureDetail

cTexture::sLock::sLock(const sLock& other)
{
    *this = other;
}

cTexture::sLock& cTexture::sLock::operator=(const sLock& other)
{
    height = other.height;
    stride = other.stride;
    data = other.data;
    texture = other.texture;
    format = other.format;
    flag = other.flag;
    area = other.area;
    // Copying the pointer itself would leave it aimed at the other record's area, which may be
    // gone before this one.
    rect = other.rect ? &area : nullptr;
    return *this;
}

void cTexture::sLock::clear()
{
    *this = sLock();
}

cTexture::~cTexture()
{
    dropName();
}

void cTexture::dropName()
{
    if (!holder)
        return;
    // The last reference deletes the GL name as well, which requires the context to be current.
    if (--holder->refCount <= 0) {
        if (holder->name != 0) {
            const GLuint name = holder->name;
            glDeleteTextures(1, &name);
        }
        delete holder;
    }
    holder = nullptr;
}

void cTexture::AbandonName()
{
    if (!holder)
        return;
    // The holder is freed as in dropName but without a GL call, so no context is needed.
    if (--holder->refCount <= 0)
        delete holder;
    holder = nullptr;
}

void cTexture::ShareName(const cTexture& other)
{
    // Also covers sharing with itself, where dropName could otherwise free the holder about to be
    // taken. uniformState is left to the caller.
    if (holder == other.holder)
        return;
    dropName();
    holder = other.holder;
    if (holder)
        ++holder->refCount;
}

void cTexture::ReleaseGPU()
{
    dropName();
    uniformState = 0;
}

bool cTexture::Setup(int w, int h, int f, int wrapMode, bool mipmapped, int minFilterKind, int magFilterKind)
{
    using namespace TextureDetail;
    const int limit = currentTextureContext().maxTextureSize;
    const int newWidth = powerOfTwoBelow(w, limit);
    const int newHeight = powerOfTwoBelow(h, limit);
    // Enough levels to halve the longer side down to 1: 256 x 64 gives 1 + max(8, 6) = 9.
    const int newLevels = mipmapped ? 1 + std::max(log2Of(newWidth), log2Of(newHeight)) : 1;
    // Sizes are compared after rounding down, so a request for 300 matches an existing 256.
    if (IsCreated() && newWidth == width && newHeight == height && f == format && newLevels == levels
        && wrapMode == wrap)
        return true;
    dropName();
    width = newWidth;
    height = newHeight;
    levels = newLevels;
    uniformState = 0;
    format = f;
    wrap = wrapMode;
    minKind = minFilterKind;
    magKind = magFilterKind;
    return true;
}

bool cTexture::Lock(sLock& lock, int detectUniform)
{
    lock.clear();
    // These fields start at 0, so this catches a texture that has not been through Setup.
    if (width <= 0 || height <= 0 || levels == 0) {
        qCCritical(dataViewLog, "Texture not initialized\n");
        return false;
    }
    const int bpp = textureBytesPerPixel(format);
    if (bpp == 0) {
        qCCritical(dataViewLog, "unknown the texture format: %d\n", format);
        return false;
    }
    if (IsCreated() && (detectUniform != 0 || uniformState != 0)) {
        // A texture that shared a uniform name, or that is about to be
        // tested for one value, starts from a fresh name.
        dropName();
        uniformState = 0;
    }
    lock.texture = this;
    lock.height = height;
    lock.stride = width * bpp;
    lock.format = format;
    lock.flag = detectUniform;
    return AllocateLockBuffer(this, lock);
}

bool cTexture::LockRect(sLock& lock, const IRect& rect, int detectUniform)
{
    lock.clear();
    if (!IsCreated()) {
        qCCritical(dataViewLog, "Updated texture don't created\n");
        return false;
    }
    const IRect whole(0, 0, width, height);
    // An empty rectangle passes and leads to a lock of zero bytes.
    if (!rect.isEmpty() && rect.intersected(whole) != rect) {
        qCCritical(dataViewLog, "Invalid locked rectange\n");
        return false;
    }
    const bool coversAll = rect == whole;
    if (uniformState != 0 && !coversAll) {
        // The name is shared with every texture of the same uniform value:
        // writing part of it would change all of them.
        qCCritical(dataViewLog, "Updated texture don't created\n");
        return false;
    }
    const int bpp = textureBytesPerPixel(format);
    if (bpp == 0) {
        qCCritical(dataViewLog, "unknown the texture format: %d\n", format);
        return false;
    }
    if (uniformState != 0) {
        // The whole texture of a shared uniform name: it gets a name of its
        // own through the whole-texture path.
        dropName();
        uniformState = 0;
        return Lock(lock, detectUniform);
    }
    lock.texture = this;
    lock.area = rect;
    lock.rect = &lock.area;
    lock.height = std::max(0, rect.height());
    lock.stride = std::max(0, rect.width()) * bpp;
    lock.format = format;
    // One value across a part says nothing about the rest of the texture, so a partial lock is not
    // tested for it.
    lock.flag = coversAll ? detectUniform : 0;
    return AllocateLockBuffer(this, lock);
}

bool cTexture::AllocateLockBuffer(cTexture* texture, sLock& lock)
{
    const TextureContext context = currentTextureContext();
    // The range test comes first because the format is used as an array index.
    auto supported = [&](int f) { return f >= 0 && f < TextureFormatCount && context.formatSupported[f]; };
    if (!supported(lock.format)) {
        // Only the upload format changes; stride stays in the texture's own format, which is what
        // the caller writes. TextureGray8, for example, becomes TextureGrayAlpha8 if supported,
        // else TextureBGRA8.
        switch (lock.format) {
        case TextureAlpha8:
        case TextureGray8: lock.format = supported(TextureGrayAlpha8) ? TextureGrayAlpha8 : TextureBGRA8; break;
        case TextureGrayAlpha8:
        case TextureBGRX8: lock.format = TextureBGRA8; break;
        default:
            qCCritical(dataViewLog, "Convertion not found for texture format: %d", lock.format);
            lock.format = TextureBGRA8;
            lock.flag = PlaceholderFlag;
            break;
        }
    }
    // 64-bit, because 32768 rows of 131072 bytes make 2^32, too much for an int.
    const int64_t bytes = int64_t(std::max(0, lock.height)) * std::max(0, lock.stride);
    lock.data = TextureHeap::Allocate(size_t(bytes));
    if (!lock.data) {
        lock.clear();
        return false;
    }
    (void)texture;
    return true;
}

void cTexture::SetMinFilterKind(int kind)
{
    if (kind == minKind)
        return;
    minKind = kind;
    // The filter depends on whether there are mip levels. This just records it; Bind sends it to
    // GL.
    minFilter = textureMinFilter(kind, levels > 1);
}

void cTexture::SetMagFilterKind(int kind)
{
    if (kind == magKind)
        return;
    magKind = kind;
    magFilter = textureMagFilter(kind);
}

void cTexture::Bind()
{
    // Without a name nothing is bound and the previous binding stays in effect.
    if (!holder)
        return;
    glBindTexture(GL_TEXTURE_2D, holder->name);
    // Filters belong to the bound texture object, so they are sent after glBindTexture, and only
    // when they differ from the last ones sent.
    if (minFilter != minFilterSent) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        minFilterSent = minFilter;
    }
    if (magFilter != magFilterSent) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
        magFilterSent = magFilter;
    }
}

} // namespace Pelor::GPU
