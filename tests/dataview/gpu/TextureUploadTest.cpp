// Uploads to OpenGL read back with glGetTexImage: whole textures and
// sub-rectangles in every format, substitute formats, mip levels made by the
// program (also after a sub-rectangle update) and by the driver, the uniform
// shortcut through the MonotoneCache, placeholders, patterns and filters.
// Needs an OpenGL context (Mesa under Xvfb): without one the tests fail.

#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/MonotoneCache.h"
#include "dataview/gpu/OGL.h"
#include "dataview/gpu/Texture.h"
#include "dataview/gpu/TextureHeap.h"
#include "dataview/gpu/TexturePatterns.h"
#include "dataview/gpu/TexturePixels.h"
#include "tests/common/TestApplication.h"
#include "tests/dataview/gpu/TextureTestSupport.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace TextureUploadTestFile {

using namespace Pelor;
using namespace Pelor::GPU;
using Pelor::Test::LogCapture;
using Pelor::GPU::Test::textureContextWith;

namespace {

using Bytes = std::vector<uint8_t>;

// The standard fixes the output of mt19937 for a given seed, so a failing case has the same bytes
// on the next run.
Bytes randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes v(n);
    for (auto& b : v)
        b = uint8_t(gen());
    return v;
}

// TearDown checks this after each fixture test, so a lock left open fails the test that left it.
bool heapIdle()
{
    TextureHeap* heap = TextureHeap::Instance();
    for (int i = 0; i < TextureHeap::SlotCount; ++i)
        if (heap->inUse(i))
            return false;
    return true;
}

// The double-precision mean of each 2 x 2 block (pairs for a single row or
// column), rounded half up.
Bytes referenceReduce(const Bytes& src, int w, int h, int bpp)
{
    // Each side is halved down to at least 1, so 32 x 8 goes on through 16 x 4, 8 x 2, 4 x 1 and 2
    // x 1 to 1 x 1.
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    Bytes out(size_t(nw * nh * bpp));
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x)
            for (int c = 0; c < bpp; ++c) {
                double sum = 0;
                // Counts the texels that really went into the sum: 4 for a full block, 2 for a
                // single row or column. Dividing by a fixed 4 would darken the last levels of a
                // long texture.
                int n = 0;
                for (int dy = 0; dy < (h > 1 ? 2 : 1); ++dy)
                    for (int dx = 0; dx < (w > 1 ? 2 : 1); ++dx, ++n)
                        sum += src[size_t(((2 * y + dy) * w + 2 * x + dx) * bpp + c)];
                // Adding 0.5 before the floor rounds halves up: 1, 2, 2, 1 sum to 6, the mean is
                // 1.5 and the result is 2.
                out[size_t((y * nw + x) * bpp + c)] = uint8_t(std::floor(sum / n + 0.5));
            }
    return out;
}

// The GL format and type a texture format reads back in.
struct ReadFormat {
    // The pair is chosen so that glGetTexImage returns texels in the layout they were uploaded in,
    // which lets the tests compare raw bytes.
    GLenum format, type;
    int bpp;
};

ReadFormat readFormatOf(int format)
{
    switch (format) {
    case 0: return {GL_ALPHA, GL_UNSIGNED_BYTE, 1};
    case 1: return {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1};
    case 2: return {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2};
    case 3: return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    case 4: return {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    case 5: return {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
    // GL_BGRA with this packed type puts blue in the lowest bits, which on a little-endian machine
    // means memory order B, G, R, A.
    default: return {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
    }
}

// Leaves the texture bound. A test that looks at the current binding has to set it again after
// calling this.
int levelParameter(GLuint name, int level, GLenum pname)
{
    glBindTexture(GL_TEXTURE_2D, name);
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, pname, &v);
    return v;
}

// One level of a GL texture as the format's bytes.
Bytes readLevel(GLuint name, int level, int format)
{
    const ReadFormat rf = readFormatOf(format);
    // The size comes from OpenGL and not from the caller, so a level of the wrong size shows as a
    // vector of another length.
    const int w = levelParameter(name, level, GL_TEXTURE_WIDTH), h = levelParameter(name, level, GL_TEXTURE_HEIGHT);
    // The fill is not zero, so bytes that OpenGL failed to write cannot pass for the zeros some
    // tests expect.
    Bytes out(size_t(w * h * rf.bpp), 0xCD);
    // The default alignment of 4 would start the rows of a 2 x 2 level of one-byte texels 4 bytes
    // apart instead of 2, and the second row would run past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, level, rf.format, rf.type, out.data());
    return out;
}

// Locks a texture whole, writes the bytes and uploads them.
void uploadWhole(cTexture& t, const Bytes& bytes, int detectUniform = 0)
{
    // An ASSERT in a helper ends the helper and not the test, and it needs a function that returns
    // void. After a failure here the test goes on with the texture as it is.
    cTexture::sLock lock;
    ASSERT_TRUE(t.Lock(lock, detectUniform));
    // Guards the copy below, which takes the rows as packed without padding and would otherwise
    // write outside the locked buffer.
    ASSERT_EQ(size_t(lock.height * lock.stride), bytes.size());
    std::memcpy(lock.data, bytes.data(), bytes.size());
    cTexture::Unlock(lock);
    EXPECT_EQ(lock.data, nullptr);
}

// The texture must already have a name from an earlier upload. The bytes are packed at the
// rectangle's own width, so an 8 x 5 rectangle of four-byte texels takes 160 of them.
void uploadRect(cTexture& t, const IRect& r, const Bytes& bytes)
{
    cTexture::sLock lock;
    ASSERT_TRUE(t.LockRect(lock, r, 0));
    ASSERT_EQ(size_t(lock.height * lock.stride), bytes.size());
    std::memcpy(lock.data, bytes.data(), bytes.size());
    cTexture::Unlock(lock);
}

// Writes the rectangle's bytes into a whole-texture image.
void paste(Bytes& image, int width, int bpp, const IRect& r, const Bytes& patch)
{
    // Keeps the expected image in step with uploadRect. For the rectangle (3, 2, 11, 7) in an
    // image 16 wide with one byte per texel, the first 8 bytes land at 2 * 16 + 3 = 35.
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(&image[size_t(((r.top + y) * width + r.left) * bpp)], &patch[size_t(y * r.width() * bpp)],
            size_t(r.width() * bpp));
}

// The count is in pixels, not bytes: 64 pixels of four values make 256 bytes.
Bytes filled(int pixels, std::initializer_list<uint8_t> pixel)
{
    Bytes out;
    for (int i = 0; i < pixels; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

} // namespace

// Gives each test an OpenGL context of its own, current on a surface that is not shown, and the
// capabilities and cache the texture code looks up. A test that wants another card calls install
// again.
class TextureUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs the application object before a surface or a context can be created.
        Pelor::Test::widgetApplication();
        surface_ = std::make_unique<QOffscreenSurface>();
        // Surface and context get the same format, since makeCurrent needs them to match. It has
        // to be a compatibility format because the core profile has no alpha or luminance
        // textures.
        surface_->setFormat(OGL::CompatibilityFormat());
        surface_->create();
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(OGL::CompatibilityFormat());
        // A failure here skips the rest of SetUp and the test body, but TearDown still runs, with
        // some members not set.
        ASSERT_TRUE(context_->create()) << "no OpenGL context";
        ASSERT_TRUE(context_->makeCurrent(surface_.get())) << "no current OpenGL context";
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        ASSERT_GE(maxSize, 128);
        install(textureContextWith({0, 1, 2, 3, 4, 5, 7}, maxSize));
    }

    void TearDown() override
    {
        // Clearing the cache deletes OpenGL names, so it has to come while the context is still
        // current. The textures of the test body are already gone by now, as they are its local
        // variables.
        cache_.Clear();
        scope_.reset();
        EXPECT_TRUE(heapIdle());
        // The pointer is null when SetUp stopped before it made the context.
        if (context_)
            context_->doneCurrent();
    }

    // Replaces the capabilities the texture code sees.
    void install(TextureContext c)
    {
        // Replaces whatever cache the caller's capabilities carried, so the tests can count the
        // entries in cache_.
        c.monotoneCache = &cache_;
        // The old scope has to end first. Assigning at once would construct the new scope while
        // the old one is alive and destroy the old one after it.
        scope_.reset();
        scope_ = std::make_unique<ScopedTextureContext>(c);
    }

    // Members are destroyed in reverse order, so the context goes before its surface, and the
    // scope before the cache it points to. Keep this order when adding members.
    MonotoneCache cache_;
    std::unique_ptr<ScopedTextureContext> scope_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
};

TEST_F(TextureUpload, WholeTextureOfEveryFormatReadsBack)
{
    // Format 6 is left out because its fourth byte does not come back as written; the test of the
    // substitutes covers it.
    for (int format : {0, 1, 2, 3, 4, 5, 7}) {
        cTexture t;
        t.Setup(16, 8, format, 1, false, 0, 0);
        const int bpp = textureBytesPerPixel(format);
        Bytes bytes = randomBytes(size_t(16 * 8 * bpp), uint32_t(format + 1));
        // On a little-endian machine the alpha bit of a 16-bit texel is the top bit of its second
        // byte, so bytes 1, 3, 5 and so on are changed.
        if (format == 4)
            for (size_t i = 1; i < bytes.size(); i += 2)
                bytes[i] |= 0x80; // keep the one-bit alpha set: GL_RGB5_A1 may drop colour under zero alpha
        uploadWhole(t, bytes);
        ASSERT_TRUE(t.IsCreated());
        EXPECT_NE(t.Name(), 0u);
        EXPECT_EQ(t.uniformState, 0);
        EXPECT_EQ(levelParameter(t.Name(), 0, GL_TEXTURE_WIDTH), 16);
        EXPECT_EQ(levelParameter(t.Name(), 0, GL_TEXTURE_HEIGHT), 8);
        EXPECT_EQ(readLevel(t.Name(), 0, format), bytes) << "format " << format;
    }
}

TEST_F(TextureUpload, SubstituteFormatsUploadConvertedPixels)
{
    const Bytes gray = randomBytes(8 * 8, 5);
    // Gray on a card with luminance-alpha but without luminance.
    install(textureContextWith({2, 7}, 1024));
    {
        cTexture t;
        t.Setup(8, 8, TextureGray8, 1, false, 0, 0);
        uploadWhole(t, gray);
        // The stored format is checked as well as the pixels, to prove that the substitute was
        // used and not a luminance texture the real driver would have accepted.
        EXPECT_EQ(levelParameter(t.Name(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_LUMINANCE8_ALPHA8);
        const Bytes back = readLevel(t.Name(), 0, TextureGrayAlpha8);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(back[size_t(2 * i)], gray[size_t(i)]);
            // A gray value g arrives as the pair (g, 255), so the texture stays opaque.
            EXPECT_EQ(back[size_t(2 * i + 1)], 255);
        }
        cTexture a;
        a.Setup(8, 8, TextureAlpha8, 1, false, 0, 0);
        uploadWhole(a, gray);
        const Bytes alpha = readLevel(a.Name(), 0, TextureGrayAlpha8);
        for (int i = 0; i < 64; ++i) {
            // An alpha value goes the other way: it moves to the second byte, and the gray beside
            // it becomes 255.
            EXPECT_EQ(alpha[size_t(2 * i)], 255);
            EXPECT_EQ(alpha[size_t(2 * i + 1)], gray[size_t(i)]);
        }
    }
    // Gray without either: BGRA.
    install(textureContextWith({7}, 1024));
    {
        cTexture t;
        t.Setup(8, 8, TextureGray8, 1, false, 0, 0);
        uploadWhole(t, gray);
        EXPECT_EQ(levelParameter(t.Name(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
        const Bytes back = readLevel(t.Name(), 0, TextureBGRA8);
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(back[size_t(4 * i + c)], c == 3 ? 255 : gray[size_t(i)]);
    }
    // The ignored fourth byte of format 6 arrives opaque.
    install(textureContextWith({0, 1, 2, 3, 4, 5, 7}, 1024));
    {
        cTexture t;
        t.Setup(8, 4, TextureBGRX8, 1, false, 0, 0);
        // The fourth bytes are random, so a copy that passed them through unchanged would fail the
        // comparison with 255.
        const Bytes bgrx = randomBytes(8 * 4 * 4, 6);
        uploadWhole(t, bgrx);
        const Bytes back = readLevel(t.Name(), 0, TextureBGRA8);
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_EQ(back[i], i % 4 == 3 ? 255 : bgrx[i]) << i;
    }
}

TEST_F(TextureUpload, SubRectangleReplacesOnlyItsTexels)
{
    for (int format : {1, 2, 7}) {
        const int bpp = textureBytesPerPixel(format);
        cTexture t;
        t.Setup(16, 16, format, 1, false, 0, 0);
        Bytes image = randomBytes(size_t(16 * 16 * bpp), 40);
        uploadWhole(t, image);
        const GLuint name = t.Name();
        // The rectangle is 8 x 5 and starts at an odd column, so it lines up with neither the rows
        // nor the start of the texture.
        const IRect r(3, 2, 11, 7);
        const Bytes patch = randomBytes(size_t(r.width() * r.height() * bpp), 41);
        uploadRect(t, r, patch);
        EXPECT_EQ(t.Name(), name); // the GL storage is reused
        paste(image, 16, bpp, r, patch);
        EXPECT_EQ(readLevel(name, 0, format), image) << "format " << format;
    }
}

TEST_F(TextureUpload, ProgramMadeMipLevelsAreTheTwoByTwoMeans)
{
    for (int format : {1, 2, 7}) {
        const int bpp = textureBytesPerPixel(format);
        cTexture t;
        t.Setup(32, 8, format, 1, true, 1, 1);
        // The levels are 32 x 8, 16 x 4, 8 x 2, 4 x 1, 2 x 1 and 1 x 1. Choosing unequal sides
        // brings in the case of a single row, where pairs are averaged.
        ASSERT_EQ(t.levels, 6);
        Bytes level = randomBytes(size_t(32 * 8 * bpp), 50 + uint32_t(format));
        uploadWhole(t, level);
        EXPECT_EQ(levelParameter(t.Name(), 0, GL_TEXTURE_WIDTH), 32);
        int w = 32, h = 8;
        for (int l = 1; l < t.levels; ++l) {
            // Each level is made from the rounded level before it, not from level 0. Averaging
            // larger blocks of level 0 directly would round once instead of at each step and give
            // other bytes.
            level = referenceReduce(level, w, h, bpp);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            EXPECT_EQ(levelParameter(t.Name(), l, GL_TEXTURE_WIDTH), w);
            EXPECT_EQ(levelParameter(t.Name(), l, GL_TEXTURE_HEIGHT), h);
            EXPECT_EQ(readLevel(t.Name(), l, format), level) << "format " << format << " level " << l;
        }
        GLint minFilter = 0, maxLevel = 0;
        glBindTexture(GL_TEXTURE_2D, t.Name());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
        // Six levels are numbered 0 to 5. Without this limit OpenGL would expect a chain of its
        // own default length.
        EXPECT_EQ(maxLevel, 5);
    }
}

TEST_F(TextureUpload, SubRectangleUpdateRebuildsEveryMipLevelFromTheWholeLevel)
{
    // An odd, unaligned rectangle: its texels reach into 2 x 2 blocks it
    // only partly covers, on every level down to 1 x 1.
    for (int format : {2, 7}) {
        const int bpp = textureBytesPerPixel(format);
        cTexture t;
        t.Setup(32, 32, format, 1, true, 0, 0);
        Bytes image = randomBytes(size_t(32 * 32 * bpp), 60);
        uploadWhole(t, image);
        // The edge at 10 falls on texel 5 of level 1 and on 2.5 of level 2. Texel 2 there mixes
        // updated and old texels, so the rectangle's bytes are not enough to rebuild it.
        const IRect r(10, 10, 20, 20);
        const Bytes patch = randomBytes(size_t(r.width() * r.height() * bpp), 61);
        uploadRect(t, r, patch);
        // The reference starts from the whole updated image, which is what brings the texels
        // outside the rectangle into the expected levels.
        paste(image, 32, bpp, r, patch);
        EXPECT_EQ(readLevel(t.Name(), 0, format), image);
        int w = 32, h = 32;
        Bytes level = image;
        for (int l = 1; l < t.levels; ++l) {
            level = referenceReduce(level, w, h, bpp);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            EXPECT_EQ(readLevel(t.Name(), l, format), level) << "format " << format << " level " << l;
        }
    }
}

TEST_F(TextureUpload, DriverMadeMipLevelsWhenTheCardOffersThem)
{
    TextureContext c = textureContextWith({0, 1, 2, 3, 4, 5, 7}, 1024);
    c.driverMipmaps = true;
    install(c);
    cTexture t;
    t.Setup(16, 16, TextureBGRA8, 1, true, 2, 1);
    Bytes level = randomBytes(16 * 16 * 4, 70);
    uploadWhole(t, level);
    glBindTexture(GL_TEXTURE_2D, t.Name());
    GLint generate = 0, minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generate);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    // With this parameter set, the driver makes the smaller levels when level 0 is uploaded, so it
    // has to be set before the pixels are sent.
    EXPECT_EQ(generate, GL_TRUE);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    int w = 16;
    for (int l = 1; l < t.levels; ++l) {
        // The texture is square, so one variable serves for both sides: 16, 8, 4, 2, 1. The loop
        // ends at 1 and the plain halving never reaches 0 before a read.
        level = referenceReduce(level, w, w, 4);
        w /= 2;
        const Bytes back = readLevel(t.Name(), l, TextureBGRA8);
        // Stops the test on a size mismatch, because the loop below indexes both vectors with one
        // counter.
        ASSERT_EQ(back.size(), level.size()) << l;
        // The driver rounds each of its levels its own way: up to one unit
        // per level apart from the program's chain.
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_NEAR(back[i], level[i], l) << "level " << l << " byte " << i;
    }
}

TEST_F(TextureUpload, UniformCellsShareOneNamePerValueAndParameters)
{
    const Bytes colour = filled(16 * 16, {10, 20, 30, 255});
    cTexture a, b, other, bigger;
    for (cTexture* t : {&a, &b, &bigger})
        t->Setup(t == &bigger ? 32 : 16, t == &bigger ? 32 : 16, TextureBGRA8, 1, false, 0, 0);
    uploadWhole(a, colour, 1);
    // The first upload puts a texture in the cache and this one finds it there, so the count stays
    // at 1 for two textures.
    uploadWhole(b, colour, 1);
    EXPECT_EQ(a.uniformState, 1);
    EXPECT_EQ(b.uniformState, 1);
    ASSERT_TRUE(a.IsCreated());
    EXPECT_EQ(a.Name(), b.Name());
    // The holder is compared too: two holders with the same name would each count for themselves
    // and could delete it twice.
    EXPECT_EQ(a.holder, b.holder);
    EXPECT_EQ(cache_.Count(), 1);
    EXPECT_EQ(readLevel(a.Name(), 0, TextureBGRA8), colour);
    // Another size is another cached texture.
    uploadWhole(bigger, filled(32 * 32, {10, 20, 30, 255}), 1);
    // The bytes of each pixel are the same as before, so the cache must look at the size as well
    // as the value.
    EXPECT_NE(bigger.Name(), a.Name());
    EXPECT_EQ(cache_.Count(), 2);
    // Another colour too.
    other.Setup(16, 16, TextureBGRA8, 1, false, 0, 0);
    uploadWhole(other, filled(16 * 16, {1, 2, 3, 4}), 1);
    EXPECT_NE(other.Name(), a.Name());
    EXPECT_EQ(cache_.Count(), 3);
    // Without the test the same content gets a name of its own.
    cTexture plain;
    plain.Setup(16, 16, TextureBGRA8, 1, false, 0, 0);
    uploadWhole(plain, colour, 0);
    EXPECT_NE(plain.Name(), a.Name());
    EXPECT_EQ(plain.uniformState, 0);
    // Locking one sharer whole with the test detaches it; new content gets
    // its own name and the other sharer keeps the shared one.
    const GLuint shared = a.Name();
    cTexture::sLock lock;
    ASSERT_TRUE(b.Lock(lock, 1));
    EXPECT_FALSE(b.IsCreated());
    const Bytes mixed = randomBytes(16 * 16 * 4, 80);
    std::memcpy(lock.data, mixed.data(), mixed.size());
    cTexture::Unlock(lock);
    EXPECT_EQ(b.uniformState, 0);
    // The numbers can be compared because the shared texture is still alive, and OpenGL does not
    // hand out a name that is in use.
    EXPECT_NE(b.Name(), shared);
    EXPECT_EQ(a.Name(), shared);
    EXPECT_EQ(readLevel(b.Name(), 0, TextureBGRA8), mixed);
    EXPECT_EQ(readLevel(shared, 0, TextureBGRA8), colour);
}

TEST_F(TextureUpload, UniformGrayAndTransparentCellsAreShared)
{
    cTexture g1, g2;
    for (cTexture* t : {&g1, &g2}) {
        t->Setup(8, 8, TextureGray8, 1, false, 0, 0);
        uploadWhole(*t, filled(64, {0x40}), 1);
    }
    EXPECT_EQ(g1.Name(), g2.Name());
    EXPECT_EQ(g1.uniformState, 1);
    EXPECT_EQ(readLevel(g1.Name(), 0, TextureGray8), filled(64, {0x40}));
    // Fully transparent cells whose colour bytes differ classify as -2.
    Bytes transparent = filled(64, {0, 0, 0, 0});
    // Byte 5 is the green of the second pixel, which becomes 0, 9, 0, 0. The pixels are no longer
    // equal, yet each still has alpha 0.
    transparent[5] = 9;
    cTexture c1, c2;
    for (cTexture* t : {&c1, &c2}) {
        t->Setup(8, 8, TextureBGRA8, 1, false, 0, 0);
        uploadWhole(*t, transparent, 1);
    }
    EXPECT_EQ(c1.uniformState, -2);
    EXPECT_EQ(c1.Name(), c2.Name());
    // One entry for the gray value and one for the transparent cells.
    EXPECT_EQ(cache_.Count(), 2);
    // Releasing the sharers leaves the cached texture alive.
    const GLuint shared = c1.Name();
    // The cache has a hold on the name of its own, so the count does not reach zero when both
    // cells let go.
    c1.ReleaseGPU();
    c2.ReleaseGPU();
    EXPECT_EQ(glIsTexture(shared), GL_TRUE);
    cache_.Clear();
    EXPECT_TRUE(cache_.IsEmpty());
    // The cache's hold was the last one here, so clearing it deletes the name at once.
    EXPECT_EQ(glIsTexture(shared), GL_FALSE);
    // The gray sharers keep their holder (and name) until they go.
    EXPECT_TRUE(g1.IsCreated());
}

TEST_F(TextureUpload, UnusableFormatShowsAsAnEmptySharedTexture)
{
    install(textureContextWith({0, 1, 2, 4, 5, 7}, 1024));
    cTexture t;
    t.Setup(8, 8, TextureRGB565, 1, false, 0, 0);
    LogCapture log;
    // The buffer is filled as usual, but these bytes are not shown: the upload takes the
    // placeholder instead.
    uploadWhole(t, randomBytes(8 * 8 * 2, 90));
    EXPECT_TRUE(log.contains("Convertion not found for texture format: 3"));
    ASSERT_TRUE(t.IsCreated());
    EXPECT_EQ(t.uniformState, -2);
    EXPECT_EQ(cache_.Count(), 1);
    EXPECT_EQ(levelParameter(t.Name(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    // The placeholder has the texture's size but four zero bytes per texel, which is fully
    // transparent whatever was written to the lock.
    EXPECT_EQ(readLevel(t.Name(), 0, TextureBGRA8), Bytes(8 * 8 * 4, 0));
    // A second one shares the same placeholder.
    cTexture u;
    u.Setup(8, 8, TextureRGB565, 1, false, 0, 0);
    uploadWhole(u, randomBytes(8 * 8 * 2, 91));
    // The second texture was given other random bytes, so the shared name cannot come from its
    // content.
    EXPECT_EQ(u.Name(), t.Name());
    EXPECT_EQ(cache_.Count(), 1);
}

TEST_F(TextureUpload, PlaceholderOnACardWithoutAnyFormatDoesNotRecurse)
{
    install(textureContextWith({}, 1024));
    cTexture t;
    t.Setup(8, 8, TextureBGRA8, 1, false, 0, 0);
    LogCapture log;
    uploadWhole(t, randomBytes(8 * 8 * 4, 92));
    // The placeholder would need format 7, which is missing too, so asking for a placeholder of
    // the placeholder would go on without end. The texture is left without a name and nothing
    // enters the cache.
    EXPECT_FALSE(t.IsCreated());
    EXPECT_TRUE(cache_.IsEmpty());
}

TEST_F(TextureUpload, PatternsUploadTheirPixels)
{
    const QColor first(255, 0, 0, 255), second(0, 0, 255, 128);
    cTexture checker, stripes;
    fillCheckerPattern(checker, 16, first, second);
    fillStripePattern(stripes, 8, first, second);
    std::vector<uint32_t> expected(256 * 256);
    // The expected pixels come from the function that fills plain memory, so what is tested here
    // is the way from those pixels into OpenGL.
    fillCheckerPixels(expected.data(), 16, first, second);
    Bytes bytes(expected.size() * 4);
    std::memcpy(bytes.data(), expected.data(), bytes.size());
    EXPECT_EQ(readLevel(checker.Name(), 0, TextureBGRA8), bytes);
    fillStripePixels(expected.data(), 8, first, second);
    std::memcpy(bytes.data(), expected.data(), bytes.size());
    EXPECT_EQ(readLevel(stripes.Name(), 0, TextureBGRA8), bytes);
    // The colour of pixel (0, 0) in memory order B, G, R, A: the second colour.
    const Bytes back = readLevel(checker.Name(), 0, TextureBGRA8);
    // The second colour has red 0, blue 255 and alpha 128. Blue comes first in memory, so byte 0
    // is 255 and byte 2 is 0; with red and blue swapped they would change places.
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[2], 0);
    EXPECT_EQ(back[3], 128);
    GLint wrap = 0;
    glBindTexture(GL_TEXTURE_2D, checker.Name());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);
    // Released, the next fill makes a fresh name with the same content.
    checker.ReleaseGPU();
    EXPECT_FALSE(checker.IsCreated());
    fillCheckerPattern(checker, 16, first, second);
    // The buffer last held the stripes, so the checker has to be written again before the
    // comparison.
    fillCheckerPixels(expected.data(), 16, first, second);
    std::memcpy(bytes.data(), expected.data(), bytes.size());
    EXPECT_EQ(readLevel(checker.Name(), 0, TextureBGRA8), bytes);
}

TEST_F(TextureUpload, BindSendsOnlyChangedFilters)
{
    cTexture t;
    t.Setup(8, 8, TextureBGRA8, 1, false, 0, 0);
    uploadWhole(t, randomBytes(8 * 8 * 4, 93));
    GLint v = 0;
    glBindTexture(GL_TEXTURE_2D, t.Name());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
    EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, GL_NEAREST);
    // The setters just note the wanted filters in the texture. OpenGL learns of them at the next
    // Bind.
    t.SetMinFilterKind(1);
    t.SetMagFilterKind(2);
    // Clears the binding left by the calls above, so that the check below proves Bind set it.
    glBindTexture(GL_TEXTURE_2D, 0);
    t.Bind();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), t.Name());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, GL_LINEAR);
    EXPECT_EQ(t.minFilterSent, GL_LINEAR);
    EXPECT_EQ(t.magFilterSent, GL_LINEAR);
    // A filter changed behind the texture's back is not sent again.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Bind compares the wanted filter with minFilterSent, and both are still GL_LINEAR, so no call
    // is made. Code that sets a filter directly leaves that record out of date.
    t.Bind();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, GL_NEAREST);
    // Without a name nothing is bound.
    cTexture none;
    glBindTexture(GL_TEXTURE_2D, 0);
    // The binding is 0 before and after, and Bind has to accept a texture that was never uploaded.
    none.Bind();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

TEST(TextureUploadInWidget, TheWidgetsContextGivesCapabilitiesAndACache)
{
    Pelor::Test::widgetApplication();
    GPUWidget widget;
    widget.resize(64, 64);
    widget.show();
    // The context is current from here to EndGPU, and the OpenGL calls between them depend on it.
    ASSERT_TRUE(widget.BeginGPU()) << "no OpenGL context for the widget";
    {
        const TextureContext c = currentTextureContext();
        EXPECT_NE(c.monotoneCache, nullptr);
        EXPECT_TRUE(c.formatSupported[TextureBGRA8]);
        // Format 6 is reported as unsupported on a real context too, so such textures go up in
        // format 7.
        EXPECT_FALSE(c.formatSupported[TextureBGRX8]);
        EXPECT_GE(c.maxTextureSize, 128);
        // These textures end with the block, before EndGPU, so their names are let go while the
        // context is still current.
        cTexture t, u;
        for (cTexture* x : {&t, &u}) {
            x->Setup(8, 8, TextureBGRA8, 1, false, 0, 0);
            uploadWhole(*x, filled(64, {1, 2, 3, 255}), 1);
        }
        EXPECT_EQ(t.Name(), u.Name());
        EXPECT_EQ(readLevel(t.Name(), 0, TextureBGRA8), filled(64, {1, 2, 3, 255}));
        EXPECT_FALSE(c.monotoneCache->IsEmpty());
        // The cache belongs to the widget's context and not to this test. It is emptied here,
        // while OpenGL can still delete what it holds.
        c.monotoneCache->Clear();
    }
    widget.EndGPU();
    EXPECT_TRUE(heapIdle());
}

} // namespace TextureUploadTestFile
