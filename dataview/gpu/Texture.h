#pragma once

// One OpenGL 2D texture of the image view. A texture is filled through a
// lock: Lock or LockRect hands out a record with a buffer from the
// TextureHeap, the caller writes pixels in the texture's own format, and
// Unlock uploads them (converting to a format the card can create, building
// mip levels) and gives the buffer back. Content that is one value is not
// uploaded: the texture then shares a GL name of its context's
// MonotoneCache. All calls run on the GUI thread with the texture's context
// current.

#include "app/Geometry.h"
#include "dataview/gpu/TextureFormats.h"

#include <cstdint>

namespace Pelor::GPU {

class cTexture {
public:
    // A GL texture name with the number of textures that refer to it. Only
    // the GL thread touches the count.
    struct sNameHolder {
        int refCount = 0;
        unsigned name = 0; // GLuint
    };

    // The lock record, zeroed by every lock call and by Unlock.
    struct sLock {
        int height = 0;            // rows in the buffer
        int stride = 0;            // bytes per buffer row, in the texture's own format
        void* data = nullptr;      // the buffer, from the TextureHeap
        const IRect* rect = nullptr; // the locked sub-rectangle (points at `area`), or null for the whole texture
        cTexture* texture = nullptr;
        int format = 0;            // the format of the upload
        int flag = 0;              // 0 upload as is; non-zero test for one value; PlaceholderFlag show as empty
        IRect area;                // storage of the locked sub-rectangle

        sLock() = default;
        // Copies keep `rect` pointing at their own `area`.
        sLock(const sLock& other);
        sLock& operator=(const sLock& other);
        void clear();
    };

    // The lock flag of content that cannot be uploaded: the texture shows as
    // empty (all bytes zero).
    static constexpr int PlaceholderFlag = -666;

    cTexture() = default;
    ~cTexture();
    cTexture(const cTexture&) = delete;
    cTexture& operator=(const cTexture&) = delete;

    // True when the texture refers to a GL name holder.
    bool IsCreated() const { return holder != nullptr; }
    // The GL name, 0 without one.
    unsigned Name() const { return holder ? holder->name : 0u; }
    // Drops the GL name reference (the name is deleted with its last
    // reference); size, format and filter kinds stay for the next lock.
    void ReleaseGPU();

    // Sets the texture up: the largest powers of two not above the sizes
    // (and the context's maximum texture size), the mip level count, format,
    // wrap (1 clamp to edge, else repeat) and filter kinds. Unchanged
    // parameters keep the GL name and the old kinds. Always true.
    bool Setup(int width, int height, int format, int wrap, bool mipmapped, int minKind, int magKind);

    // Whole-texture lock; false (logged) when the texture is not set up.
    bool Lock(sLock& lock, int detectUniform);
    // Lock of a sub-rectangle of an uploaded texture; false (logged) without
    // a GL name or for a rectangle outside the texture.
    bool LockRect(sLock& lock, const IRect& rect, int detectUniform);
    // Uploads the locked buffer and gives it back to the heap; the lock is
    // cleared in every case.
    static void Unlock(sLock& lock);

    // Chooses the upload format for the lock (a substitute when the card
    // lacks the texture's format, a placeholder when there is none) and
    // allocates its buffer. False (logged) only when the heap refused.
    static bool AllocateLockBuffer(cTexture* texture, sLock& lock);

    void SetMinFilterKind(int kind);
    void SetMagFilterKind(int kind);
    // Binds the GL name to GL_TEXTURE_2D and sends the filters that changed.
    void Bind();

    // Drops this texture's name reference and shares the holder of other.
    void ShareName(const cTexture& other);
    // Lets go of the GL name without deleting it (its context is gone or
    // going): the holder is freed with its last reference, the name is not.
    void AbandonName();

    int width = 0;
    int height = 0;
    int levels = 0;
    // 0 ordinary; 1, -1, -2 the result of the uniform test (-2 also for a
    // texture filled as empty): the GL name is or may be shared.
    int uniformState = 0;
    sNameHolder* holder = nullptr;
    int format = TextureNoFormat;
    int wrap = 1;
    int minKind = 0;
    int magKind = 0;
    int minFilter = 0;
    int minFilterSent = 0;
    int magFilter = 0;
    int magFilterSent = 0;

private:
    void dropName();
};

} // namespace Pelor::GPU
