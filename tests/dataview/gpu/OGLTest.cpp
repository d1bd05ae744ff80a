// The context record without a driver: pixel-format adjustment and the
// process-wide current-context stack with contexts that have no native context.

#include "dataview/gpu/OGL.h"
#include "tests/dataview/gpu/GPUTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace OGLTestFile {

using namespace Pelor::GPU;
using Pelor::Test::LogCapture;

// Checks the context record without a driver, in two groups. The pixel-format tests pass a request
// to ChoosePixelFormat, which corrects that request in place and returns the matching
// QSurfaceFormat, so both results are compared. The stack tests push, release and pop contexts
// built with a null second argument on one process-wide stack. An entry there counts its holds,
// and the context below becomes current again once the top entry's last hold is gone. Because that
// stack outlives a single test, the fixture checks that it is empty before a test and drains it
// afterwards.
struct FormatCase {
    const char* label;
    int colorIn, depthIn, stencilIn;
    int colorOut, depthOut, stencilOut;
    QStringList warnings;
};

// Each row gives the request, the corrected values and the exact warnings. A depth of -1 is filled
// in silently from the colour depth, 16 for 16 bits and 24 for 32, while an explicit depth that
// has to be lowered is logged. With 8 colour bits and depth 32, colour rises to 16 and depth drops
// to 16 with one warning.
TEST(OGLPixelFormat, AdjustsColourDepthAndStencil)
{
    const FormatCase cases[] = {
        {"colour 15 becomes 16", 15, 16, 0, 16, 16, 0, {}},
        {"depth -1 with 16 colour bits", 16, -1, 0, 16, 16, 0, {}},
        {"depth -1 with 32 colour bits", 32, -1, 0, 32, 24, 0, {}},
        {"depth -1 with 24 colour bits", 24, -1, 0, 24, 24, 0, {}},
        {"depth 24 with 16 colour bits", 16, 24, 0, 16, 16, 0, {"Change Z-Buffer from 24 to 16 depth\n"}},
        {"depth 32 with 8 colour bits", 8, 32, 0, 16, 16, 0, {"Change Z-Buffer from 32 to 16 depth\n"}},
        {"depth 24 with 24 colour bits stays", 24, 24, 0, 24, 24, 0, {}},
        {"stencil -1 becomes 0", 32, 24, -1, 32, 24, 0, {}},
        {"stencil 8 stays", 32, 24, 8, 32, 24, 8, {}},
        {"stencil 12 becomes 8", 32, 24, 12, 32, 24, 8, {"Change S-Buffer from 12 to 8 depth\n"}},
        {"both warnings, depth first", 16, 32, 9, 16, 16, 8,
         {"Change Z-Buffer from 32 to 16 depth\n", "Change S-Buffer from 9 to 8 depth\n"}},
    };
    for (const FormatCase& c : cases) {
        // A new capture for each row keeps the warnings of earlier rows out of the comparison
        // below.
        LogCapture log("lib.dv");
        OGL::sPixelFormat f;
        f.colorBits = c.colorIn;
        f.depthBits = c.depthIn;
        f.stencilBits = c.stencilIn;
        const QSurfaceFormat s = OGL::ChoosePixelFormat(f);
        EXPECT_EQ(f.colorBits, c.colorOut) << c.label;
        EXPECT_EQ(f.depthBits, c.depthOut) << c.label;
        EXPECT_EQ(f.stencilBits, c.stencilOut) << c.label;
        // List equality also fixes the order, which the row with both warnings relies on.
        EXPECT_EQ(log.warnings(), c.warnings) << c.label;
        EXPECT_EQ(s.depthBufferSize(), c.depthOut) << c.label;
        EXPECT_EQ(s.stencilBufferSize(), c.stencilOut) << c.label;
    }
}

TEST(OGLPixelFormat, RequestsACompatibilityContextWithTheBuffersAsked)
{
    OGL::sPixelFormat f;  // the widget's defaults: windowed, double buffered, vsync
    f.colorBits = 16;
    QSurfaceFormat s = OGL::ChoosePixelFormat(f);
    EXPECT_EQ(s.profile(), QSurfaceFormat::CompatibilityProfile);
    EXPECT_EQ(s.renderableType(), QSurfaceFormat::OpenGL);
    EXPECT_EQ(s.redBufferSize(), 5);
    EXPECT_EQ(s.greenBufferSize(), 6);
    EXPECT_EQ(s.blueBufferSize(), 5);
    EXPECT_EQ(s.swapBehavior(), QSurfaceFormat::DoubleBuffer);
    // The interval is 0 although vsync is on, because windowed takes precedence.
    EXPECT_EQ(s.swapInterval(), 0);  // windowed

    // The same request is reused, so vsync is still on from the defaults and only leaving windowed
    // mode raises the interval to 1.
    f.colorBits = 32;
    f.windowed = 0;
    f.doubleBuffer = 0;
    s = OGL::ChoosePixelFormat(f);
    EXPECT_EQ(s.redBufferSize(), 8);
    EXPECT_EQ(s.blueBufferSize(), 8);
    EXPECT_EQ(s.swapBehavior(), QSurfaceFormat::SingleBuffer);
    EXPECT_EQ(s.swapInterval(), 1);  // vsync when not windowed

    f.vsync = 0;
    EXPECT_EQ(OGL::ChoosePixelFormat(f).swapInterval(), 0);
}

TEST(OGLRecord, StartsWithAResetPendingAndNoNativeContext)
{
    OGL::sPixelFormat f;
    f.width = 40;
    OGL ctx(f, nullptr);
    EXPECT_EQ(ctx.resetPending, 2);
    EXPECT_EQ(ctx.needsUpdate, 1);
    EXPECT_EQ(ctx.detached, 0);
    EXPECT_EQ(ctx.format.width, 40);
    EXPECT_EQ(ctx.NativeContext(), nullptr);
    EXPECT_FALSE(ctx.BeginPaint());

    // Cleared by hand so that the next checks can tell whether SetSize raised it: an equal format
    // leaves it at 0, a new height sets it to 1 again.
    ctx.needsUpdate = 0;
    OGL::sPixelFormat same = ctx.format;
    ctx.SetSize(same);
    EXPECT_EQ(ctx.needsUpdate, 0);
    same.height = 30;
    ctx.SetSize(same);
    EXPECT_EQ(ctx.format.height, 30);
    EXPECT_EQ(ctx.needsUpdate, 1);
}

// Each test leaves the stack as it found it (empty).
class ContextStack : public ::testing::Test {
protected:
    // GoogleTest skips the test body when this assertion fails, so entries left by another test
    // can't distort the counts.
    void SetUp() override { ASSERT_EQ(OGL::StackDepth(), 0); }
    void TearDown() override
    {
        // Pop gives up one hold at a time, so a context held twice takes two passes.
        while (OGL::Current())
            OGL::Pop();
    }
    // Declared before the contexts because their initializers read it.
    OGL::sPixelFormat format;
    std::unique_ptr<OGL> a = std::make_unique<OGL>(format, nullptr);
    std::unique_ptr<OGL> b = std::make_unique<OGL>(format, nullptr);
};

TEST_F(ContextStack, ReleasingBLeavesAWithAllItsHolds)
{
    EXPECT_TRUE(OGL::Push(a.get()));
    // Pushing the context that is already on top adds a hold, not an entry: after A, A, B the
    // depth is 2.
    EXPECT_TRUE(OGL::Push(a.get()));
    EXPECT_EQ(OGL::TopHolds(), 2);
    EXPECT_TRUE(OGL::Push(b.get()));
    EXPECT_EQ(OGL::Current(), b.get());
    EXPECT_EQ(OGL::StackDepth(), 2);
    OGL::Release(b.get());
    // A keeps both holds: its two releases are still to come.
    EXPECT_EQ(OGL::Current(), a.get());
    EXPECT_EQ(OGL::TopHolds(), 2);
    OGL::Release(a.get());
    EXPECT_EQ(OGL::Current(), a.get());
    OGL::Release(a.get());
    EXPECT_EQ(OGL::Current(), nullptr);
    EXPECT_EQ(OGL::StackDepth(), 0);
}

TEST_F(ContextStack, NestedWorkOnOneWidgetInsideAnotherRestoresTheOuterContext)
{
    // A frame of A, inside it GPU work of B, inside that again work of A.
    OGL::Push(a.get());
    OGL::Push(b.get());
    // A is on the stack but not on top, so this makes a third entry with its own hold count.
    // Releasing it later leaves the outer entry's single hold untouched.
    OGL::Push(a.get());
    EXPECT_EQ(OGL::StackDepth(), 3);
    OGL::Release(a.get());
    EXPECT_EQ(OGL::Current(), b.get());
    OGL::Release(b.get());
    EXPECT_EQ(OGL::Current(), a.get());
    EXPECT_EQ(OGL::TopHolds(), 1);
    OGL::Release(a.get());
    EXPECT_EQ(OGL::Current(), nullptr);
}

TEST_F(ContextStack, ReleasingAContextBelowTheTopChangesNothing)
{
    OGL::Push(a.get());
    OGL::Push(b.get());
    // Release acts only on the top entry, so an out-of-order call can't take a hold from B.
    OGL::Release(a.get());
    EXPECT_EQ(OGL::Current(), b.get());
    EXPECT_EQ(OGL::StackDepth(), 2);
    EXPECT_EQ(OGL::TopHolds(), 1);
    OGL::Release(nullptr);
    EXPECT_EQ(OGL::StackDepth(), 2);
}

TEST_F(ContextStack, PopAndNullPushOnAnEmptyStackDoNothing)
{
    OGL::Pop();
    EXPECT_EQ(OGL::Current(), nullptr);
    EXPECT_FALSE(OGL::Push(nullptr));
    EXPECT_EQ(OGL::StackDepth(), 0);
    OGL::Push(a.get());
    // A null push adds no hold to the current top either, so it needs no matching release.
    EXPECT_FALSE(OGL::Push(nullptr));
    EXPECT_EQ(OGL::Current(), a.get());
    EXPECT_EQ(OGL::TopHolds(), 1);
}

TEST_F(ContextStack, PopReleasesOneHoldOfTheTop)
{
    OGL::Push(a.get());
    OGL::Push(b.get());
    OGL::Push(b.get());
    OGL::Pop();
    EXPECT_EQ(OGL::Current(), b.get());
    EXPECT_EQ(OGL::TopHolds(), 1);
    OGL::Pop();
    EXPECT_EQ(OGL::Current(), a.get());
}

// The stack is given raw pointers while the fixture owns the contexts. An entry that outlived its
// context would leave Current() returning a dangling pointer.
TEST_F(ContextStack, ADestroyedContextLeavesTheStackWhereverItIs)
{
    OGL::Push(a.get());
    OGL::Push(b.get());
    OGL::Push(a.get());
    a.reset();  // both entries of A go; B is on top again
    EXPECT_EQ(OGL::StackDepth(), 1);
    EXPECT_EQ(OGL::Current(), b.get());
    b.reset();
    EXPECT_EQ(OGL::StackDepth(), 0);
    EXPECT_EQ(OGL::Current(), nullptr);
}

} // namespace OGLTestFile
