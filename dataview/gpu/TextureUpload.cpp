// The way a locked texture buffer reaches OpenGL: placeholder and uniform
// shortcuts through the context's MonotoneCache, conversion to the upload
// format, filters, wrapping, alignment and the mip levels.

#include "dataview/DataViewLog.h"
#include "dataview/gpu/GLExtensions.h"
#include "dataview/gpu/MonotoneCache.h"
#include "dataview/gpu/Texture.h"
#include "dataview/gpu/TextureContext.h"
#include "dataview/gpu/TextureHeap.h"
#include "dataview/gpu/TexturePixels.h"

#include <GL/gl.h>

#include <algorithm>

namespace Pelor::GPU {

namespace TextureUploadDetail {
namespace {

// A buffer of the heap that goes back when the holder ends.
class HeapBuffer {
public:
    HeapBuffer() = default;
    explicit HeapBuffer(void* p) : p_(p) {}
    ~HeapBuffer() { TextureHeap::Release(p_); }
    // Two holders of one buffer would release it twice, and the second release could free a slot
    // that had meanwhile been given to another user.
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    // The old buffer goes back before the new one is taken over, so p must not be the buffer
    // already held. Null just empties the holder.
    void reset(void* p)
    {
        TextureHeap::Release(p_);
        p_ = p;
    }
    uint8_t* get() const { return static_cast<uint8_t*>(p_); }

private:
    void* p_ = nullptr;
};

// Builds the levels below level 0 from the whole of level 0 as OpenGL holds
// it and uploads them whole: a changed sub-rectangle changes texels of every
// smaller level whose 2 x 2 blocks it touches, which halved regions of the
// sub-rectangle alone cannot give.
void rebuildMipLevels(const cTexture& texture, const TextureFormatInfo& info, int format)
{
    // Needs the texture bound, its smaller levels already created by a whole upload, and the pack
    // alignment set by cTexture::Unlock. At most two heap buffers are out at a time here.
    int w = texture.width, h = texture.height;
    const int bpp = info.bytesPerPixel;
    void* level = TextureHeap::Allocate(size_t(int64_t(w) * h * bpp));
    if (!level)
        return;
    glGetTexImage(GL_TEXTURE_2D, 0, info.glFormat, info.glType, level);
    for (int l = 1; l < texture.levels; ++l) {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        void* next = TextureHeap::Allocate(size_t(int64_t(nw) * nh * bpp));
        if (!next)
            break;
        // The source may be released only after the reduction has read it; the new level then
        // becomes the source of the next one.
        reduceMipLevel(next, nw * bpp, level, w, h, format);
        glTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, nw, nh, info.glFormat, info.glType, next);
        TextureHeap::Release(level);
        level = next;
        w = nw;
        h = nh;
    }
    TextureHeap::Release(level);
}

} // namespace
} // namespace TextureUploadDetail

// Takes the lock's buffer over and gives it back on every path, whether or not an upload happens.
// Each path also clears the lock. An upload needs the texture's context current.
void cTexture::Unlock(sLock& lock)
{
    using namespace TextureUploadDetail;
    HeapBuffer buffer(lock.data);
    cTexture* t = lock.texture;
    if (!t || !lock.data) {
        lock.clear();
        return;
    }
    const TextureContext context = currentTextureContext();

    // A placeholder has no pixels worth reading, so it is settled before any conversion or test.
    // Without a cache nothing is uploaded.
    if (lock.flag == PlaceholderFlag) {
        if (context.monotoneCache)
            context.monotoneCache->Share(0, lock);
        lock.clear();
        return;
    }

    const IRect region = lock.rect ? *lock.rect : IRect(0, 0, t->width, t->height);
    if (region.isEmpty()) {
        lock.clear();
        return;
    }

    // Must come before the uniform test, which would otherwise take zero fourth bytes for
    // transparency. The buffer is then in the upload format, which is why the later conversion
    // skips BGRX8.
    if (t->format == TextureBGRX8 && lock.format == TextureBGRA8)
        convertTexturePixels(lock.data, TextureBGRA8, lock.stride, lock.data, region.width(), lock.height,
            TextureBGRX8);

    // A non-zero flag asks for the test, and the result replaces it: 1, -1 and -2 all go to the
    // cache instead of being uploaded. Without a cache the normal upload follows.
    if (lock.flag != 0) {
        uint32_t value = 0;
        lock.flag = classifyUniform(value, lock.data, *t, t->format);
        if (lock.flag != 0 && context.monotoneCache) {
            context.monotoneCache->Share(value, lock);
            lock.clear();
            return;
        }
    }

    const bool mipmapped = t->levels >= 2;
    const bool driverMipmaps = context.driverMipmaps;

    if (t->format != lock.format && t->format != TextureBGRX8) {
        const int rowBytes = region.width() * textureBytesPerPixel(lock.format);
        void* converted = TextureHeap::Allocate(size_t(int64_t(lock.height) * rowBytes));
        if (!converted) {
            lock.clear();
            return;
        }
        if (!convertTexturePixels(converted, lock.format, rowBytes, lock.data, region.width(), lock.height,
                t->format)) {
            // The holder does not own this buffer yet, so it has to be released by hand.
            TextureHeap::Release(converted);
            lock.clear();
            return;
        }
        // This releases the original buffer, so lock.data is stale from here on and the upload
        // must read through buffer.get().
        buffer.reset(converted);
    }

    TextureFormatInfo info;
    if (!textureFormatInfo(lock.format, info)) {
        lock.clear();
        return;
    }

    // The OpenGL name is made at the first real upload; later uploads reuse it.
    if (!t->holder) {
        t->holder = new sNameHolder;
        t->holder->refCount = 1;
        GLuint name = 0;
        glGenTextures(1, &name);
        t->holder->name = name;
    }
    const GLuint name = t->holder->name;
    glBindTexture(GL_TEXTURE_2D, name);
    const GLclampf priority = 0.9f;
    glPrioritizeTextures(1, &name, &priority);
    if (context.textureRange)
        glTexParameteri(GL_TEXTURE_2D, kGL_TEXTURE_STORAGE_HINT_APPLE, GLint(kGL_STORAGE_CACHED_APPLE));
    const GLint wrap = t->wrap == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);

    // Has to be set before level 0 is uploaded, because that upload is what makes the driver build
    // the smaller levels.
    if (mipmapped && driverMipmaps) {
        glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    }
    // The sent copies record the filters the texture object now holds.
    t->minFilter = t->minFilterSent = textureMinFilter(t->minKind, mipmapped);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->minFilter);
    t->magFilter = t->magFilterSent = textureMagFilter(t->magKind);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->magFilter);

    // Rows are packed without padding. With OpenGL's default alignment of 4, a gray row 3 pixels
    // wide would be read as 4 bytes and the rows below would shift. The pack value serves
    // glGetTexImage in rebuildMipLevels.
    const int alignment = lock.format == TextureAlpha8 || lock.format == TextureGray8 ? 1 : info.bytesPerPixel;
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    const bool whole = lock.rect == nullptr;
    if (whole) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->magFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // Limits sampling to the levels the texture has, since OpenGL would otherwise expect a
        // chain down to 1 x 1.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t->levels - 1);
    }
    const bool programMipmaps = mipmapped && !driverMipmaps;
    IRect r = region;
    for (int level = 0;; ++level) {
        if (whole)
            glTexImage2D(GL_TEXTURE_2D, level, GLint(info.internalFormat), r.width(), r.height(), 0, info.glFormat,
                info.glType, buffer.get());
        else
            glTexSubImage2D(GL_TEXTURE_2D, level, r.left, r.top, r.width(), r.height(), info.glFormat, info.glType,
                buffer.get());
        // One pass is enough for a texture without mip levels or with levels built by the driver.
        if (!programMipmaps || level + 1 >= t->levels)
            break;
        if (!whole) {
            // The smaller levels follow from the whole updated level 0.
            buffer.reset(nullptr);
            // The upload buffer was given back first because the rebuild takes two slots of its
            // own.
            rebuildMipLevels(*t, info, lock.format);
            break;
        }
        // Each side halves but stays at least 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
        const IRect next(r.left / 2, r.top / 2, std::max(1, r.right / 2), std::max(1, r.bottom / 2));
        const int bpp = info.bytesPerPixel;
        void* reduced = TextureHeap::Allocate(size_t(int64_t(next.height()) * next.width() * bpp));
        if (!reduced)
            break;
        // Reads the current level from the buffer, so it must run before the reset that releases
        // it.
        reduceMipLevel(reduced, next.width() * bpp, buffer.get(), r.width(), r.height(), lock.format);
        buffer.reset(reduced);
        r = next;
    }
    lock.clear();
}

} // namespace Pelor::GPU
