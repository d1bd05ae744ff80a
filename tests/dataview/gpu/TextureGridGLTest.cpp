// The texture grid uploading a small pyramid to OpenGL (Mesa under Xvfb):
// every cell's texture read back with glGetTexImage against the image's own
// pixels, flat cells sharing one GL texture, scrolled-in cells reusing the
// GL storage of the cells that left, and changed cells updated in place.
// Needs an OpenGL context: without one the tests fail.

#include "dataview/gpu/TextureGrid.h"

#include "dataview/gpu/MonotoneCache.h"
#include "dataview/gpu/OGL.h"
#include "dataview/gpu/Texture.h"
#include "dataview/gpu/TextureCacheEntry.h"
#include "dataview/gpu/TextureContext.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "tests/common/TestApplication.h"
#include "tests/dataview/gpu/TextureTestSupport.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace TextureGridGLTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::GPU;
using Bytes = std::vector<uint8_t>;

const PixelFormat kRGBA({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);
// One bit per channel id, the same form as 1u << ChannelId::Gray further down; bits 2, 3 and 4
// make 28.
constexpr uint32_t kRGB = (1u << 2) | (1u << 3) | (1u << 4);

// One 128 x 128 texture level as bytes of a GL format.
Bytes readTexture(GLuint name, GLenum format, int bpp)
{
    // The caller must pass a texture of exactly 128 x 128: GL writes the whole level without
    // knowing the buffer's size. The 0xCD fill keeps a read that failed from passing as zeroed
    // pixels.
    Bytes out(size_t(128 * 128 * bpp), 0xCD);
    // Rows come back without padding, so callers can index a texel as y * 128 + x.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, name);
    // The packed type needs a four-component format and yields B, G, R, A in memory on a
    // little-endian machine. Luminance has one component and is read as plain bytes.
    glGetTexImage(GL_TEXTURE_2D, 0, format, format == GL_BGRA ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_BYTE,
                  out.data());
    return out;
}

// Gives each test its own current GL context, monotone cache and grid. The context stays current
// from SetUp to TearDown, since uploads, read-backs and texture deletion all depend on it.
class TextureGridGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs an application object before an offscreen surface can be created.
        Pelor::Test::widgetApplication();
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(OGL::CompatibilityFormat());
        surface_->create();
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(OGL::CompatibilityFormat());
        // A fatal failure here skips the test body, but TearDown still runs and so has to cope
        // with members that were not set.
        ASSERT_TRUE(context_->create()) << "no OpenGL context";
        ASSERT_TRUE(context_->makeCurrent(surface_.get())) << "no current OpenGL context";
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        ASSERT_GE(maxSize, 128);
        TextureContext c = Pelor::GPU::Test::textureContextWith({0, 1, 2, 3, 4, 5, 7}, maxSize);
        // The cache belongs to the fixture, so a test can count exactly the entries its own flat
        // cells made.
        c.monotoneCache = &cache_;
        scope_ = std::make_unique<ScopedTextureContext>(c);
    }

    void TearDown() override
    {
        // Textures go while the context is still current, because deleting their names is a GL
        // call. The grid goes before the cache, as its flat cells use textures the cache holds;
        // doneCurrent comes last.
        grid_.reset();
        cache_.Clear();
        scope_.reset();
        if (context_)
            context_->doneCurrent();
    }

    // An RGBA pyramid of random pixels; with `flat` the cell (1, 0) is one
    // opaque colour.
    std::unique_ptr<DataPyramid> makePyramid(const ISize& size, Bytes& pixels, bool flat = true)
    {
        // The fixed seed gives the same pixels on every run, so a mismatch can be reproduced.
        std::mt19937 gen(5);
        pixels.resize(size_t(size.w * size.h * 4));
        for (auto& b : pixels)
            b = uint8_t(gen());
        // Covers the whole of cell (1, 0) as far as the image reaches: x from 128 to 255 and y
        // from 0 to 127 for a 300 x 200 image. Without `flat` the row limit is 0 and nothing is
        // overwritten.
        for (int y = 0; y < (flat ? std::min(128, size.h) : 0); ++y)
            for (int x = 128; x < std::min(256, size.w); ++x) {
                uint8_t* p = &pixels[size_t(y * size.w + x) * 4];
                p[0] = 10, p[1] = 200, p[2] = 30, p[3] = 255;
            }
        PixelPlane plane(kRGBA, size, PixelPlane::ProfilePtr());
        setData(plane, IRect(size), pixels.data(), unsigned(size.w * 4), kRGBA);
        auto p = std::make_unique<DataPyramid>(plane);
        // Announces the pyramid's creation now, so a test that connects to Updated later hears
        // only of its own changes.
        p->commitUpdates();
        return p;
    }

    // The cell's texture against the image: B, G, R, A of each pixel, and
    // the margin beyond the cell filled with the cell's first pixel.
    static void expectCell(const cTexture& t, const Bytes& pixels, const ISize& size, int cx, int cy)
    {
        // A fatal assertion leaves only this helper; the calling test goes on to its next cell.
        ASSERT_TRUE(t.IsCreated());
        const Bytes tex = readTexture(t.Name(), GL_BGRA, 4);
        const int x0 = cx * 128, y0 = cy * 128;
        // Edge cells are cut to the image: in a 300 x 200 image cell (2, 1) starts at (256, 128)
        // and is 44 x 72.
        const int w = std::min(128, size.w - x0), h = std::min(128, size.h - y0);
        const uint8_t* first = &pixels[size_t(y0 * size.w + x0) * 4];
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                // For that 44 x 72 cell, texel (50, 0) lies outside and must equal the image pixel
                // (256, 128).
                const uint8_t* s = x < w && y < h ? &pixels[size_t((y0 + y) * size.w + x0 + x) * 4] : first;
                const uint8_t* d = &tex[size_t(y * 128 + x) * 4];
                // The image holds R, G, B, A and the texture is read as B, G, R, A, so indices 0
                // and 2 cross over.
                ASSERT_EQ(d[0], s[2]) << cx << "," << cy << " at " << x << "," << y;
                ASSERT_EQ(d[1], s[1]) << cx << "," << cy << " at " << x << "," << y;
                ASSERT_EQ(d[2], s[0]) << cx << "," << cy << " at " << x << "," << y;
                ASSERT_EQ(d[3], s[3]) << cx << "," << cy << " at " << x << "," << y;
            }
    }

    int update(DataPyramid& p, const IRect& cells)
    {
        // Connecting before each update mirrors normal use; Update then returns the number of
        // cells still pending, 0 when all are uploaded.
        EXPECT_TRUE(grid_->Connect(&p, ChannelSet(kRGB), {}));
        return grid_->Update(cells, 0, 1, 1, DAffineTransform(), 1, 1, true);
    }

    // Declared before the scope, whose context points to it, so that it is destroyed after the
    // scope.
    MonotoneCache cache_;
    std::unique_ptr<ScopedTextureContext> scope_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    // Built with the fixture, before SetUp has made a context, so the grid's constructor must not
    // depend on GL.
    std::unique_ptr<cTextureGrid> grid_ = std::make_unique<cTextureGrid>();
};

TEST_F(TextureGridGL, EveryCellReadsBackAsTheImage)
{
    Bytes pixels;
    // Gives full cells as well as cells cut at the right (44 wide), at the bottom (72 high) and at
    // both.
    const ISize size(300, 200);
    auto p = makePyramid(size, pixels);
    EXPECT_EQ(update(*p, IRect(0, 0, 3, 2)), 0);
    EXPECT_EQ(grid_->TextureFormat(), 7);
    for (int cy = 0; cy < 2; ++cy)
        for (int cx = 0; cx < 3; ++cx) {
            SCOPED_TRACE(::testing::Message() << "cell " << cx << "," << cy);
            expectCell(*grid_->node(cx, cy).texture, pixels, size, cx, cy);
        }
    // The flat cell shares the cache's texture of its colour.
    const cTexture& flat = *grid_->node(1, 0).texture;
    EXPECT_EQ(flat.uniformState, 1);
    EXPECT_EQ(cache_.Count(), 1);
    EXPECT_EQ(grid_->node(0, 0).texture->uniformState, 0);
    // GL keeps an error until it is asked for, so one check at the end also covers the uploads and
    // read-backs above.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureGridGL, ScrolledInCellsReuseTheGLStorageOfCellsThatLeft)
{
    Bytes pixels;
    const ISize size(128 * 5, 100);
    // Cell (1, 0) is the one that scrolls in below; if it were flat it would share a cache texture
    // instead of taking over a freed one.
    auto p = makePyramid(size, pixels, false);
    EXPECT_EQ(update(*p, IRect(2, 0, 5, 1)), 0);
    // Node indices count from the left of the visible range: with cells 2 to 4 shown, node 2 is
    // cell 4 and node 0 is cell 2.
    const cTexture* leavingTexture = grid_->node(2, 0).texture;
    const GLuint leaving = leavingTexture->Name();
    const GLuint staying = grid_->node(0, 0).texture->Name();
    // Rules out the name 0, with which the comparison of names below would hold without any
    // texture.
    ASSERT_NE(leaving, 0u);
    EXPECT_EQ(update(*p, IRect(1, 0, 4, 1)), 0);
    // Cell 1 came in at the left, in the texture (and GL name) of cell 4.
    EXPECT_EQ(grid_->node(0, 0).texture, leavingTexture);
    EXPECT_EQ(grid_->node(0, 0).texture->Name(), leaving);
    // Cell 2 stayed visible and moved from node 0 to node 1, keeping its texture.
    EXPECT_EQ(grid_->node(1, 0).texture->Name(), staying);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(::testing::Message() << "cell " << c + 1);
        expectCell(*grid_->node(c, 0).texture, pixels, size, c + 1, 0);
    }
}

TEST_F(TextureGridGL, ChangedCellsAreUpdatedInPlace)
{
    Bytes pixels;
    const ISize size(256, 128);
    auto p = makePyramid(size, pixels);
    EXPECT_EQ(update(*p, IRect(0, 0, 2, 1)), 0);
    const GLuint name = grid_->node(0, 0).texture->Name();
    // The slot uses the fixture's grid, which outlives the pyramid: the pyramid is local to the
    // test, and the grid is reset in TearDown.
    QObject::connect(p.get(), &DataPyramid::Updated, [&](int t) { grid_->SourceUpdated(t); });
    const uint8_t pink[4] = {250, 20, 140, 128};
    // The rectangle excludes its right and bottom edges, so 37 x 46 pixels change, all within cell
    // 0.
    p->fill(Region(IRect(3, 4, 40, 50)), pink, kRGBA);
    p->commitUpdates();
    for (int y = 4; y < 50; ++y)
        for (int x = 3; x < 40; ++x)
            std::memcpy(&pixels[size_t(y * size.w + x) * 4], pink, 4);
    // The signal has already reached the grid when commitUpdates returns: cell 0 lost its flags,
    // while cell 1, untouched by the fill, is still uploaded.
    EXPECT_EQ(grid_->node(0, 0).flags, 0);
    EXPECT_EQ(grid_->node(1, 0).flags, cTextureGrid::Uploaded);
    EXPECT_EQ(update(*p, IRect(0, 0, 2, 1)), 0);
    EXPECT_EQ(grid_->node(0, 0).texture->Name(), name);
    expectCell(*grid_->node(0, 0).texture, pixels, size, 0, 0);
}

TEST_F(TextureGridGL, GrayImagesUploadAsLuminance)
{
    const ISize size(150, 70);
    const PixelFormat gray({ChannelId::Gray}, ElementType::UInt8);
    Bytes pixels(size_t(size.w * size.h));
    // Neighbouring pixels differ by 13 and neighbouring rows by 150 * 13 = 1950, which is 158
    // modulo 256, so a shifted column or row shows up.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13 + 1);
    PixelPlane plane(gray, size, PixelPlane::ProfilePtr());
    setData(plane, IRect(size), pixels.data(), unsigned(size.w), gray);
    DataPyramid p(plane);
    ASSERT_TRUE(grid_->Connect(&p, ChannelSet(1u << ChannelId::Gray), {}));
    EXPECT_EQ(grid_->Update(IRect(0, 0, 2, 1), 0, 1, 1, DAffineTransform(), 0, 0, false), 0);
    EXPECT_EQ(grid_->TextureFormat(), 1);
    for (int cx = 0; cx < 2; ++cx) {
        const Bytes tex = readTexture(grid_->node(cx, 0).texture->Name(), GL_LUMINANCE, 1);
        const int w = std::min(128, size.w - cx * 128);
        // Compares only the image's part of each cell, 128 and 22 pixels wide; the margin is not
        // looked at.
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(tex[size_t(y * 128 + x)], pixels[size_t(y * size.w + cx * 128 + x)]) << x << "," << y;
    }
}

TEST_F(TextureGridGL, ImagesWithoutAlphaUploadOpaque)
{
    const ISize size(130, 40);
    const PixelFormat rgb({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ElementType::UInt8);
    Bytes pixels(size_t(size.w * size.h * 3));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 31 + 7);
    PixelPlane plane(rgb, size, PixelPlane::ProfilePtr());
    // A row takes 390 bytes, not a multiple of 4, so the transfer must honour the stride it is
    // given.
    setData(plane, IRect(size), pixels.data(), unsigned(size.w * 3), rgb);
    DataPyramid p(plane);
    ASSERT_TRUE(grid_->Connect(&p, ChannelSet(kRGB), {}));
    EXPECT_EQ(grid_->Update(IRect(0, 0, 2, 1), 0, 1, 1, DAffineTransform(), 0, 0, true), 0);
    EXPECT_EQ(grid_->TextureFormat(), 6);
    for (int cx = 0; cx < 2; ++cx) {
        const Bytes tex = readTexture(grid_->node(cx, 0).texture->Name(), GL_BGRA, 4);
        const int w = std::min(128, size.w - cx * 128);
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* s = &pixels[size_t(y * size.w + cx * 128 + x) * 3];
                const uint8_t* d = &tex[size_t(y * 128 + x) * 4];
                ASSERT_EQ(d[0], s[2]) << x << "," << y;
                ASSERT_EQ(d[1], s[1]) << x << "," << y;
                ASSERT_EQ(d[2], s[0]) << x << "," << y;
                // The source has no alpha byte, so the upload itself has to supply 255.
                ASSERT_EQ(d[3], 255) << x << "," << y;
            }
    }
}

TEST_F(TextureGridGL, ReleasedCellsGiveUpTheirGLNamesAndUploadAgain)
{
    Bytes pixels;
    const ISize size(300, 200);
    // Without a flat cell every texture is the grid's own, so releasing the grid must delete all
    // the names collected below.
    auto p = makePyramid(size, pixels, false);
    EXPECT_EQ(update(*p, IRect(0, 0, 3, 2)), 0);
    std::vector<GLuint> names;
    for (int cy = 0; cy < 2; ++cy)
        for (int cx = 0; cx < 3; ++cx) {
            const cTexture& t = *grid_->node(cx, cy).texture;
            ASSERT_TRUE(t.IsCreated());
            ASSERT_EQ(glIsTexture(t.Name()), GLboolean(GL_TRUE));
            // Names are copied because the texture objects give them up on release.
            names.push_back(t.Name());
        }
    ASSERT_TRUE(grid_->HasGPUResources());

    grid_->ReleaseGPU();
    EXPECT_FALSE(grid_->HasGPUResources());
    // All six cells are pending though the queue is empty; the next update has to find them
    // without it.
    EXPECT_EQ(grid_->pending(), 3 * 2);
    EXPECT_TRUE(grid_->queue().empty());
    // Checked before the next upload, since GL may hand the same names out again.
    for (GLuint name : names)
        EXPECT_EQ(glIsTexture(name), GLboolean(GL_FALSE)) << name;
    for (int cy = 0; cy < 2; ++cy)
        for (int cx = 0; cx < 3; ++cx)
            EXPECT_EQ(grid_->node(cx, cy).flags, 0) << cx << "," << cy;

    // The next update uploads every cell again, with the image's pixels.
    EXPECT_EQ(update(*p, IRect(0, 0, 3, 2)), 0);
    for (int cy = 0; cy < 2; ++cy)
        for (int cx = 0; cx < 3; ++cx) {
            SCOPED_TRACE(::testing::Message() << "cell " << cx << "," << cy);
            EXPECT_EQ(grid_->node(cx, cy).flags, cTextureGrid::Uploaded);
            expectCell(*grid_->node(cx, cy).texture, pixels, size, cx, cy);
        }
}

} // namespace TextureGridGLTestFile
