// Texture set-up (power-of-two sizes, level counts, kept GL names), the lock
// checks and the choice of upload format, without OpenGL.

#include "dataview/gpu/Texture.h"
#include "dataview/gpu/TextureHeap.h"
#include "tests/dataview/gpu/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace TextureSetupTestFile {

using namespace Pelor;
using namespace Pelor::GPU;
using Pelor::Test::LogCapture;
using Pelor::GPU::Test::textureContextWith;

namespace {

// Gives the texture a name holder without OpenGL (name 0 is never deleted).
void fakeName(cTexture& t)
{
    // The count of 1 stands for this texture's own hold on the name. ShareName and ReleaseGPU move
    // it up and down from there, so a holder made without it would be one short.
    t.holder = new cTexture::sNameHolder;
    t.holder->refCount = 1;
}

// The process heap has every slot free again.
bool heapIdle()
{
    // The heap is one instance for the whole process, so a slot left in use by one test would
    // still be taken in the next. Several lock tests end with this check.
    TextureHeap* heap = TextureHeap::Instance();
    for (int i = 0; i < TextureHeap::SlotCount; ++i)
        if (heap->inUse(i))
            return false;
    return true;
}

} // namespace

TEST(TextureSetup, NewTextureIsEmpty)
{
    cTexture t;
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.height, 0);
    EXPECT_EQ(t.levels, 0);
    EXPECT_EQ(t.format, TextureNoFormat);
    EXPECT_EQ(t.wrap, 1);
    EXPECT_EQ(t.minKind, 0);
    EXPECT_EQ(t.magKind, 0);
    EXPECT_EQ(t.uniformState, 0);
    EXPECT_FALSE(t.IsCreated());
    // Without a holder Name() answers 0, so it can be called before anything has been uploaded.
    EXPECT_EQ(t.Name(), 0u);
}

TEST(TextureSetup, SizesRoundDownToPowersOfTwoAndLevelsFollow)
{
    // The default limit of 4096 equals the largest size in the loop, so no case is cut by it and
    // the reference below can leave the limit out.
    const ScopedTextureContext scope(textureContextWith());
    // The reference: the largest power of two not above the size, 1 below 2;
    // levels 1 + the larger exponent with mipmaps.
    for (int w : {-3, 0, 1, 2, 3, 5, 127, 128, 129, 300, 1000, 4096})
        for (int h : {0, 1, 7, 200, 256}) {
            cTexture t;
            EXPECT_TRUE(t.Setup(w, h, TextureBGRA8, 1, true, 1, 2));
            // Values below 2 are handled before the cast, because -3 as unsigned would be a huge
            // number. For the rest, 300 gives 256, 129 gives 128 and 127 gives 64.
            const int ew = w < 2 ? 1 : int(std::bit_floor(unsigned(w)));
            const int eh = h < 2 ? 1 : int(std::bit_floor(unsigned(h)));
            EXPECT_EQ(t.width, ew) << w;
            EXPECT_EQ(t.height, eh) << h;
            // The longer side decides: 300 x 7 becomes 256 x 4, and log2(256) = 8 gives 9 levels,
            // the short side staying at 1 once it gets there.
            EXPECT_EQ(t.levels, 1 + int(std::log2(std::max(ew, eh)))) << w << "x" << h;
            cTexture flat;
            flat.Setup(w, h, TextureBGRA8, 1, false, 0, 0);
            EXPECT_EQ(flat.levels, 1);
        }
    cTexture t;
    t.Setup(300, 200, TextureGray8, 0, false, 1, 1);
    EXPECT_EQ(t.width, 256);
    EXPECT_EQ(t.height, 128);
    // The size is the already rounded one, so the mipmap flag alone makes this a change. The
    // levels become 1 + log2(256) = 9.
    t.Setup(256, 128, TextureGray8, 0, true, 1, 1);
    EXPECT_EQ(t.levels, 9);
    EXPECT_EQ(t.format, TextureGray8);
    EXPECT_EQ(t.wrap, 0);
    EXPECT_EQ(t.minKind, 1);
    EXPECT_EQ(t.magKind, 1);
}

TEST(TextureSetup, MaximumTextureSizeLimits)
{
    const ScopedTextureContext scope(textureContextWith({7}, 128));
    cTexture t;
    t.Setup(256, 256, TextureBGRA8, 1, true, 0, 0);
    EXPECT_EQ(t.width, 128);
    EXPECT_EQ(t.height, 128);
    // The levels follow the limited size: 1 + log2(128) = 8, where 256 would have given 9.
    EXPECT_EQ(t.levels, 8);
    t.Setup(1000, 100, TextureBGRA8, 1, false, 0, 0);
    // Each side is limited by itself and the proportions are not kept: 1000 is cut to 128, while
    // 100 is below the limit and rounds down to 64.
    EXPECT_EQ(t.width, 128);
    EXPECT_EQ(t.height, 64);
}

TEST(TextureSetup, UnchangedParametersKeepTheNameAndTheOldKinds)
{
    cTexture t;
    t.Setup(128, 128, TextureBGRA8, 1, false, 0, 0);
    fakeName(t);
    cTexture::sNameHolder* holder = t.holder;
    t.uniformState = 1;
    // 200 x 130 rounds to 128 x 128, and the comparison is made on the rounded size, so this
    // counts as unchanged. The filter kinds 2 and 1 take no part in the comparison and are not
    // stored either.
    EXPECT_TRUE(t.Setup(200, 130, TextureBGRA8, 1, false, 2, 1));
    EXPECT_EQ(t.holder, holder);
    EXPECT_EQ(t.minKind, 0);
    EXPECT_EQ(t.magKind, 0);
    EXPECT_EQ(t.uniformState, 1);
    // Any difference drops the name and takes the new values.
    t.Setup(128, 128, TextureBGRA8, 0, false, 2, 1);
    EXPECT_FALSE(t.IsCreated());
    EXPECT_EQ(t.wrap, 0);
    EXPECT_EQ(t.minKind, 2);
    EXPECT_EQ(t.magKind, 1);
    // The state described the content behind the dropped name, so it goes back to 0 together with
    // it.
    EXPECT_EQ(t.uniformState, 0);
    for (auto change : {0, 1, 2, 3}) {
        cTexture u;
        // A fresh texture for each case, so that a lost name can be put down to the single
        // parameter that differs: width, format, mipmaps or wrap.
        u.Setup(64, 64, TextureGray8, 1, false, 0, 0);
        fakeName(u);
        switch (change) {
        case 0: u.Setup(32, 64, TextureGray8, 1, false, 0, 0); break;
        case 1: u.Setup(64, 64, TextureGrayAlpha8, 1, false, 0, 0); break;
        case 2: u.Setup(64, 64, TextureGray8, 1, true, 0, 0); break;
        case 3: u.Setup(64, 64, TextureGray8, 2, false, 0, 0); break;
        }
        EXPECT_FALSE(u.IsCreated()) << change;
    }
}

TEST(TextureSetup, SharedHoldersCountTheirTextures)
{
    cTexture a, b, c;
    fakeName(a);
    b.ShareName(a);
    // Sharing from a sharer leads to the same holder, so the count goes from 1 to 2 to 3 and it
    // does not matter which texture is passed.
    c.ShareName(b);
    EXPECT_EQ(a.holder, c.holder);
    EXPECT_EQ(a.holder->refCount, 3);
    b.ReleaseGPU();
    EXPECT_FALSE(b.IsCreated());
    EXPECT_EQ(a.holder->refCount, 2);
    // Sharing with itself must leave the count alone. An extra count would keep the holder from
    // ever reaching zero.
    c.ShareName(c);
    EXPECT_EQ(a.holder->refCount, 2);
    a.uniformState = -1;
    a.ReleaseGPU();
    EXPECT_EQ(a.uniformState, 0);
    // Releasing the texture that first had the holder does not end it: the last sharer still reads
    // a live holder, with a count of 1.
    EXPECT_EQ(c.holder->refCount, 1);
}

TEST(TextureSetup, FilterKindsGiveTheWantedFilters)
{
    cTexture t;
    t.Setup(64, 64, TextureBGRA8, 1, true, 0, 0);
    t.SetMinFilterKind(2);
    EXPECT_EQ(t.minKind, 2);
    EXPECT_EQ(t.minFilter, 0x2703); // GL_LINEAR_MIPMAP_LINEAR
    t.SetMagFilterKind(1);
    EXPECT_EQ(t.magFilter, 0x2601); // GL_LINEAR
    cTexture flat;
    flat.Setup(64, 64, TextureBGRA8, 1, false, 0, 0);
    // With a single level the filter must not be a mipmap one, so kind 1 gives plain GL_LINEAR
    // here.
    flat.SetMinFilterKind(1);
    EXPECT_EQ(flat.minFilter, 0x2601);
    // The same kind again changes nothing.
    flat.minFilter = 5;
    // The 5 is a marker that no kind produces. It survives because the filter is worked out again
    // when the kind differs, not on each call.
    flat.SetMinFilterKind(1);
    EXPECT_EQ(flat.minFilter, 5);
}

TEST(TextureLock, LockWithoutSetupIsRefused)
{
    cTexture t;
    cTexture::sLock lock;
    // A leftover value shows that a refused lock is cleared, not just left as the caller passed it
    // in.
    lock.height = 9;
    LogCapture log;
    EXPECT_FALSE(t.Lock(lock, 0));
    EXPECT_TRUE(log.messages().contains("Texture not initialized\n"));
    EXPECT_EQ(lock.height, 0);
    EXPECT_EQ(lock.data, nullptr);
}

TEST(TextureLock, RectangleLockNeedsANameAndARectangleInside)
{
    const ScopedTextureContext scope(textureContextWith());
    cTexture t;
    // Setup fixes the parameters but makes no name, so there is no stored texture yet that a
    // rectangle could update.
    t.Setup(64, 32, TextureGray8, 1, false, 0, 0);
    cTexture::sLock lock;
    {
        LogCapture log;
        EXPECT_FALSE(t.LockRect(lock, IRect(0, 0, 8, 8), 0));
        EXPECT_TRUE(log.messages().contains("Updated texture don't created\n"));
    }
    fakeName(t);
    // One rectangle starts left of the texture, one ends at 65 of 64 columns and one at 33 of 32
    // rows. Right and bottom are exclusive, so 64 and 32 themselves are allowed.
    for (const IRect r : {IRect(-1, 0, 8, 8), IRect(60, 0, 65, 8), IRect(0, 30, 8, 33)}) {
        LogCapture log;
        EXPECT_FALSE(t.LockRect(lock, r, 0));
        EXPECT_TRUE(log.messages().contains("Invalid locked rectange\n"));
        EXPECT_EQ(lock.data, nullptr);
    }
    ASSERT_TRUE(t.LockRect(lock, IRect(4, 2, 12, 7), 1));
    EXPECT_EQ(lock.height, 5);
    // The stride is that of the rectangle, not of the texture: 12 - 4 = 8 texels of one byte each.
    EXPECT_EQ(lock.stride, 8);
    ASSERT_NE(lock.rect, nullptr);
    EXPECT_EQ(*lock.rect, IRect(4, 2, 12, 7));
    EXPECT_EQ(lock.flag, 0); // part of the texture: no uniform test
    EXPECT_EQ(lock.texture, &t);
    const cTexture::sLock copy = lock;
    // The rectangle lives inside the lock and rect points to it, so a copy has to point to its own
    // area. A plain member copy would keep pointing into the first lock.
    EXPECT_EQ(copy.rect, &copy.area);
    // The buffer goes straight back to the heap because Unlock would upload it, and there is no
    // OpenGL here.
    TextureHeap::Release(lock.data);
    // The whole texture as a rectangle keeps the uniform test.
    ASSERT_TRUE(t.LockRect(lock, IRect(0, 0, 64, 32), 3));
    EXPECT_EQ(lock.flag, 3);
    EXPECT_EQ(lock.height, 32);
    TextureHeap::Release(lock.data);
    EXPECT_TRUE(heapIdle());
}

TEST(TextureLock, PartOfASharedUniformTextureIsNotWritten)
{
    // Writing part of a name shared through the uniform cache would change
    // every texture of that value.
    const ScopedTextureContext scope(textureContextWith());
    cTexture t;
    t.Setup(16, 16, TextureBGRA8, 1, false, 0, 0);
    fakeName(t);
    t.uniformState = 1;
    cTexture::sLock lock;
    LogCapture log;
    EXPECT_FALSE(t.LockRect(lock, IRect(0, 0, 4, 4), 0));
    EXPECT_EQ(lock.data, nullptr);
    EXPECT_TRUE(t.IsCreated());
    // The whole of it is locked afresh, with a name of its own to come.
    ASSERT_TRUE(t.LockRect(lock, IRect(0, 0, 16, 16), 0));
    EXPECT_FALSE(t.IsCreated());
    EXPECT_EQ(t.uniformState, 0);
    // No name is left to update in place, so the lock carries no rectangle, just as one made by
    // Lock.
    EXPECT_EQ(lock.rect, nullptr);
    TextureHeap::Release(lock.data);
}

TEST(TextureLock, EmptyRectangleLocksAndUploadsNothing)
{
    const ScopedTextureContext scope(textureContextWith());
    cTexture t;
    t.Setup(16, 16, TextureBGRA8, 1, false, 0, 0);
    fakeName(t);
    cTexture::sLock lock;
    ASSERT_TRUE(t.LockRect(lock, IRect(5, 5, 5, 9), 1));
    EXPECT_EQ(lock.stride, 0);
    EXPECT_EQ(lock.flag, 0);
    // A slot is taken even for a rectangle 0 wide and 4 high, so an empty lock still has to be
    // unlocked.
    EXPECT_NE(lock.data, nullptr);
    cTexture::Unlock(lock);
    EXPECT_EQ(lock.data, nullptr);
    EXPECT_EQ(lock.texture, nullptr);
    EXPECT_TRUE(t.IsCreated());
    EXPECT_TRUE(heapIdle());
}

TEST(TextureLock, WholeLockWithUniformTestStartsFromAFreshName)
{
    const ScopedTextureContext scope(textureContextWith());
    cTexture t;
    t.Setup(16, 8, TextureGrayAlpha8, 1, false, 0, 0);
    fakeName(t);
    cTexture::sLock lock;
    // Without the uniform test a whole lock keeps the name, and the next upload can use it again.
    ASSERT_TRUE(t.Lock(lock, 0));
    EXPECT_TRUE(t.IsCreated());
    EXPECT_EQ(lock.stride, 32);
    EXPECT_EQ(lock.height, 8);
    EXPECT_EQ(lock.rect, nullptr);
    TextureHeap::Release(lock.data);
    // The name is dropped at the lock, before the content is known, since the upload may end on a
    // name shared through the cache.
    ASSERT_TRUE(t.Lock(lock, 1));
    EXPECT_FALSE(t.IsCreated());
    EXPECT_EQ(lock.flag, 1);
    TextureHeap::Release(lock.data);
    fakeName(t);
    // A state other than 0 means the name may have other sharers, so even a lock without the test
    // must let go of it before new content is written.
    t.uniformState = -2;
    ASSERT_TRUE(t.Lock(lock, 0));
    EXPECT_FALSE(t.IsCreated());
    EXPECT_EQ(t.uniformState, 0);
    TextureHeap::Release(lock.data);
}

struct FormatChoice {
    // The list refers to an array made for the braces in the table, which lives as long as the
    // local table itself. A row built from a temporary list elsewhere would be left dangling.
    std::initializer_list<int> supported;
    int textureFormat;
    int uploadFormat;
    bool placeholder;
};

TEST(TextureLock, UploadFormatIsTheTexturesOrItsSubstitute)
{
    // Formats 0 and 1 fall back to 2 and then to 7, and formats 2 and 6 to 7. Formats 3, 4, 5 and
    // 7 have no substitute and give a placeholder in format 7, even in the last row, where 7 is
    // not supported.
    const FormatChoice cases[] = {
        {{0, 1, 2, 3, 4, 5, 7}, 1, 1, false},
        {{2, 7}, 1, 2, false},
        {{7}, 1, 7, false},
        {{2, 7}, 0, 2, false},
        {{7}, 0, 7, false},
        {{7}, 2, 7, false},
        {{0, 1, 2, 3, 4, 5, 7}, 6, 7, false},
        {{0, 1, 2, 4, 5, 7}, 3, 7, true},
        {{0, 1, 2, 3, 5, 7}, 4, 7, true},
        {{0, 1, 2, 3, 4, 7}, 5, 7, true},
        {{0, 1, 2, 3, 4, 5}, 7, 7, true},
    };
    for (const FormatChoice& c : cases) {
        Pelor::GPU::TextureContext context;
        for (int f : c.supported)
            context.formatSupported[f] = true;
        const ScopedTextureContext scope(context);
        cTexture t;
        t.Setup(8, 4, c.textureFormat, 1, false, 0, 0);
        cTexture::sLock lock;
        LogCapture log;
        ASSERT_TRUE(t.Lock(lock, 0));
        EXPECT_EQ(lock.format, c.uploadFormat) << c.textureFormat;
        EXPECT_EQ(lock.flag, c.placeholder ? cTexture::PlaceholderFlag : 0) << c.textureFormat;
        // The stride stays that of the texture's own format.
        EXPECT_EQ(lock.stride, 8 * textureBytesPerPixel(c.textureFormat));
        EXPECT_EQ(log.contains(QStringLiteral("Convertion not found for texture format: %1").arg(c.textureFormat)),
            c.placeholder);
        TextureHeap::Release(lock.data);
    }
}

TEST(TextureLock, PlaceholderWithoutAContextReleasesItsBuffer)
{
    const ScopedTextureContext scope(textureContextWith({}));
    cTexture t;
    t.Setup(8, 8, TextureRGB565, 1, false, 0, 0);
    cTexture::sLock lock;
    ASSERT_TRUE(t.Lock(lock, 0));
    ASSERT_EQ(lock.flag, cTexture::PlaceholderFlag);
    // No format is usable and no cache is set, so there is nowhere to get a placeholder from. The
    // buffer must still go back to the heap, and the texture stays without a name.
    cTexture::Unlock(lock);
    EXPECT_EQ(lock.data, nullptr);
    EXPECT_EQ(lock.texture, nullptr);
    EXPECT_FALSE(t.IsCreated());
    EXPECT_TRUE(heapIdle());
}

TEST(TextureLock, AFifthOpenLockIsRefusedAndLaterLocksWork)
{
    const ScopedTextureContext scope(textureContextWith());
    cTexture t[5];
    cTexture::sLock lock[5];
    for (int i = 0; i < 5; ++i)
        t[i].Setup(16, 16, TextureBGRA8, 1, false, 0, 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(t[i].Lock(lock[i], 0));
    {
        LogCapture log;
        EXPECT_FALSE(t[4].Lock(lock[4], 0));
        EXPECT_TRUE(log.messages().contains("Heap is full\n"));
        EXPECT_EQ(lock[4].data, nullptr);
    }
    // A slot from the middle is freed, to show that the heap finds any free slot and not just the
    // last one.
    TextureHeap::Release(lock[1].data);
    EXPECT_TRUE(t[4].Lock(lock[4], 0));
    for (int i : {0, 2, 3, 4})
        TextureHeap::Release(lock[i].data);
    EXPECT_TRUE(heapIdle());
}

TEST(TextureLock, UnknownFormatIsRefused)
{
    cTexture t;
    // Setup keeps the number 12 as given; it is Lock that refuses it and names it in the log.
    t.Setup(8, 8, 12, 1, false, 0, 0);
    cTexture::sLock lock;
    LogCapture log;
    EXPECT_FALSE(t.Lock(lock, 0));
    EXPECT_TRUE(log.messages().contains("unknown the texture format: 12\n"));
}

} // namespace TextureSetupTestFile
