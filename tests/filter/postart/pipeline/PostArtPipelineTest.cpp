// The pipeline over stand-in steps whose effects do not commute: the order
// of the step codes against a flat per-step reference, what a failing,
// missing or cancelled step does, the progress shares, and the thumbnail
// rules.

#include "filter/postart/PostArtPipeline.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneCopy.h"
#include "filter/postart/PostArtEngine.h"

#include "tests/common/FailureKinds.h"
#include "tests/common/TestSupport.h"
#include "tests/filter/ParameterTreeSupport.h"
#include "tests/filter/postart/pipeline/PlaneSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

// Names of this file, apart from those of the files it is compiled with.
namespace PostArtPipelineTestFile {

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::Test::bytesOf;
using Pelor::Test::noiseBytes;
using Pelor::Test::planeOf;

namespace {

constexpr int W = 13, H = 9;

// Per-pixel effects of the stand-in steps on RGBA bytes at (x, y).
using Effect = void (*)(uint8_t* px, int x, int y);
void adjustEffect(uint8_t* p, int, int) { p[0] = uint8_t(255 - p[0]); }
void signEffect(uint8_t* p, int x, int) { p[1] = uint8_t(p[1] * 3 + x); }
void surfEffect(uint8_t* p, int, int) { std::swap(p[0], p[1]); }
void frameEffect(uint8_t* p, int x, int y)
{
    if (x == 0 || y == 0)
        p[0] = p[1] = p[2] = 7;
}

// The flat reference: the effects applied to the bytes of the rectangle.
void applyFlat(std::vector<uint8_t>& bytes, const IRect& rect, Effect e)
{
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            e(&bytes[size_t(y * W + x) * 4], x, y);
}

// What the stand-in steps saw.
struct Journal {
    std::vector<std::string> calls;
    std::vector<double> weights;
};

// A stand-in step: reads the rectangle of the working plane, applies its
// effect and writes the destination; fails (writing nothing) when asked.
PostArtStep standIn(const char* name, Effect e, Journal& journal, bool fails = false,
                    std::function<void(ProgressData*)> during = {})
{
    PostArtStep step;
    step.result = [=, &journal](const IRect& r, const PixelPlane& working, PixelPlane& dst, ProgressData* progress) {
        journal.calls.push_back(name);
        if (progress)
            journal.weights.push_back(progress->weight());
        if (during)
            during(progress);
        if (fails)
            return false;
        auto bytes = bytesOf(working, rgba8Format);
        applyFlat(bytes, r, e);
        PixelPlane out = planeOf(rgba8Format, W, H, bytes);
        copyRect(dst, out, kPlaneChannels, r, r.topLeft());
        return true;
    };
    step.preview = [=, &journal](const IRect& r, const ISize&, PixelPlane& plane, ProgressData*) {
        journal.calls.push_back(name);
        if (fails)
            return false;
        auto bytes = bytesOf(plane, rgba8Format);
        for (int y = 0; y < plane.height(); ++y)
            for (int x = 0; x < plane.width(); ++x)
                e(&bytes[size_t(y * plane.width() + x) * 4], x + r.left, y + r.top);
        plane = planeOf(rgba8Format, plane.width(), plane.height(), bytes);
        return true;
    };
    return step;
}

PostArtSteps standIns(Journal& j)
{
    return {standIn("adjust", adjustEffect, j), standIn("sign", signEffect, j), standIn("surf", surfEffect, j),
            standIn("frame", frameEffect, j)};
}

PostArtOptions allOn(std::array<int32_t, 3> order, int blend)
{
    PostArtOptions o;
    o.adjust.blend = blend;
    std::copy(order.begin(), order.end(), o.order);
    o.sign.use = o.surf.use = o.frame.enabled = true;
    return o;
}

const Effect kByCode[4] = {nullptr, signEffect, surfEffect, frameEffect};

} // namespace

// The steps run adjust first, then by code in the options' order, each from
// what the one before wrote; preview and result agree with the flat
// reference, and a second result run gives the same picture.
TEST(PostArtPipeline, StepsRunInTheOptionsOrder)
{
    const auto start = noiseBytes(size_t(W) * H * 4, 77);
    const IRect rect(2, 1, 11, 8);
    for (const auto order : {std::array<int32_t, 3>{1, 2, 3}, {3, 1, 2}, {2, 3, 1}, {3, 2, 1}}) {
        for (int blend : {0, 50}) {
            SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2] << " blend " << blend);
            auto want = start;
            if (blend)
                applyFlat(want, rect, adjustEffect);
            for (int32_t code : order)
                applyFlat(want, rect, kByCode[code]);

            Journal journal;
            const PostArtSteps steps = standIns(journal);
            const PostArtOptions options = allOn(order, blend);
            PixelPlane src = planeOf(rgba8Format, W, H, start);
            PixelPlane dst(rgba8Format, ISize(W, H));
            copyRect(dst, src, kPlaneChannels, src.rect(), IPoint(0, 0));
            QStringList errors;
            ASSERT_TRUE(PostArtRunResult(options, steps, rect, src, dst, nullptr, &errors));
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_EQ(bytesOf(dst, rgba8Format), want);
            EXPECT_EQ(bytesOf(src, rgba8Format), start); // the source is only read

            PixelPlane again = planeOf(rgba8Format, W, H, start);
            ASSERT_TRUE(PostArtRunResult(options, steps, rect, again, again, nullptr, nullptr));
            EXPECT_EQ(bytesOf(again, rgba8Format), want);

            PixelPlane preview(rgba8Format, rect.size());
            copyRect(preview, src, kPlaneChannels, rect, IPoint(0, 0));
            ASSERT_TRUE(PostArtRunPreview(options, steps, rect, ISize(W, H), preview, nullptr, nullptr));
            EXPECT_EQ(bytesOf(preview, rgba8Format), bytesOf(planeOf(rgba8Format, W, H, want), rgba8Format, rect));
        }
    }
}

// With every step off nothing runs: the preview is untouched and the result
// copies only the rectangle.
TEST(PostArtPipeline, AllStepsOffCopiesTheRectangle)
{
    Journal journal;
    const PostArtSteps steps = standIns(journal);
    PostArtOptions options;
    options.adjust.method = 11; // hidden values of steps that are off
    const auto start = noiseBytes(size_t(W) * H * 4, 5);
    PixelPlane src = planeOf(rgba8Format, W, H, start);
    PixelPlane dst(rgba8Format, ISize(W, H));
    const IRect rect(3, 2, 7, 9);
    ASSERT_TRUE(PostArtRunResult(options, steps, rect, src, dst, nullptr, nullptr));
    std::vector<uint8_t> want(start.size(), 0);
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            for (int k = 0; k < 4; ++k)
                want[size_t(y * W + x) * 4 + k] = start[size_t(y * W + x) * 4 + k];
    EXPECT_EQ(bytesOf(dst, rgba8Format), want);
    ASSERT_TRUE(PostArtRunPreview(options, steps, rect, ISize(W, H), src, nullptr, nullptr));
    EXPECT_EQ(bytesOf(src, rgba8Format), start);
    EXPECT_TRUE(journal.calls.empty());
}

// A failing step is logged, listed and reported by the result, and the next
// step starts from the last good picture; a step without calls fails alike.
// A failed step is logged and told with its cause: the one the step gives,
// or that it did not finish, or that it is not in the build.
TEST(PostArtPipeline, FailedStepsAreReportedAndSkipped)
{
    struct Case {
        const char* failing;
        const char* message;
        const char* name;
    };
    for (const Case c : {Case{"sign", "Signature failed", "Signature"}, Case{"surf", "Surface texture failed", "Canvas"},
                         Case{"frame", "Art-frame failed", "Frame"}, Case{"adjust", "Post-adjust failed", "Adjust"}}) {
        for (int kind : {0, 1, 2}) {
            const bool missing = kind == 2;
            SCOPED_TRACE(std::string(c.failing) + (missing ? " missing" : kind == 1 ? " failing with a cause" : " failing"));
            Journal journal;
            PostArtSteps steps = standIns(journal);
            PostArtStep* slot = std::string(c.failing) == "sign"   ? &steps.sign
                                : std::string(c.failing) == "surf" ? &steps.surf
                                : std::string(c.failing) == "frame" ? &steps.frame
                                                                    : &steps.adjust;
            *slot = missing ? PostArtStep{} : standIn(c.failing, nullptr, journal, true);
            if (kind == 1)
                slot->cause = [] { return QStringLiteral("cannot open /a.jpg: no such file"); };
            const std::string cause = kind == 0   ? "the step did not finish"
                                      : kind == 1 ? "cannot open /a.jpg: no such file"
                                                  : "the step is not available in this build";
            const PostArtOptions options = allOn({3, 1, 2}, 20);
            const auto start = noiseBytes(size_t(W) * H * 4, 9);
            auto want = start;
            const IRect rect(0, 0, W, H);
            const std::pair<const char*, Effect> run[] = {
                {"adjust", adjustEffect}, {"frame", frameEffect}, {"sign", signEffect}, {"surf", surfEffect}};
            for (const auto& [name, effect] : run)
                if (std::string(name) != c.failing)
                    applyFlat(want, rect, effect);

            PixelPlane picture = planeOf(rgba8Format, W, H, start);
            QStringList errors, told;
            Pelor::Test::LogCapture log("lib.cmp.panels.postart");
            EXPECT_FALSE(PostArtRunResult(options, steps, rect, picture, picture, nullptr, &errors, &told));
            EXPECT_EQ(errors, QStringList{c.message});
            EXPECT_EQ(told, QStringList{QString::fromStdString(std::string(c.name) + ": " + cause)});
            const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
            EXPECT_EQ(lines, std::vector<std::string>{std::string(c.message) + ": " + cause});
            EXPECT_EQ(bytesOf(picture, rgba8Format), want);
            EXPECT_EQ(journal.calls.size(), missing ? 3u : 4u);

            PixelPlane preview = planeOf(rgba8Format, W, H, start);
            errors.clear();
            told.clear();
            EXPECT_FALSE(PostArtRunPreview(options, steps, rect, ISize(W, H), preview, nullptr, &errors, &told));
            EXPECT_EQ(errors, QStringList{c.message});
            EXPECT_EQ(told, QStringList{QString::fromStdString(std::string(c.name) + ": " + cause)});
            EXPECT_EQ(bytesOf(preview, rgba8Format), want);
        }
    }
}

// A step that throws fails like one that returns false; the steps after it
// still run.
TEST(PostArtPipeline, ThrowingStepCountsAsFailed)
{
    Journal journal;
    PostArtSteps steps = standIns(journal);
    steps.surf.result = [](const IRect&, const PixelPlane&, PixelPlane&, ProgressData*) -> bool {
        throw std::bad_alloc();
    };
    const auto start = noiseBytes(size_t(W) * H * 4, 6);
    PixelPlane picture = planeOf(rgba8Format, W, H, start);
    QStringList errors, told;
    EXPECT_FALSE(
        PostArtRunResult(allOn({2, 3, 1}, 0), steps, picture.rect(), picture, picture, nullptr, &errors, &told));
    EXPECT_EQ(errors, QStringList{"Surface texture failed"});
    EXPECT_EQ(told, QStringList{"Canvas: not enough memory"});
    auto want = start;
    applyFlat(want, picture.rect(), frameEffect);
    applyFlat(want, picture.rect(), signEffect);
    EXPECT_EQ(bytesOf(picture, rgba8Format), want);
}

// A step code outside 1..3 ends the run before the codes after it; steps
// that are off are skipped whatever their place.
// Every kind of failure met inside a real step, where it counts its work
// (a want of memory, a thread that cannot start, a standard or other
// exception, a format error), fails that step in the preview and in the
// result, told by the step's name and the failure's words; the picture
// keeps what it held. (The adjust step counts no work; the signature,
// which needs the GUI application for its text, is checked with its
// rendering.)
TEST(PostArtPipeline, EveryFailureInsideARealStepIsToldInItsWords)
{
    const int w = 40, h = 30;
    const QString texture = Pelor::Test::writeRampPicture("canvas", 16);
    ASSERT_FALSE(texture.isEmpty());
    struct Place {
        const char* name;
        std::function<void(PostArtOptions&)> switchOn;
    };
    const Place places[] = {
        {"Canvas",
         [&](PostArtOptions& o) {
             o.surf.use = true;
             o.surf.url = QStringLiteral("osfile://") + texture;
         }},
        {"Frame",
         [](PostArtOptions& o) {
             o.frame.enabled = true;
             o.frame.type = Partout;
         }},
    };
    const auto start = noiseBytes(size_t(w) * h * 4, 12);
    for (const Pelor::Test::FailureKind& kind : Pelor::Test::failureKinds()) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(kind.name) + " in " + place.name);
            PostArtOptions o;
            place.switchOn(o);
            PostArtEngine engine;
            const QStringList expected{QString::fromLatin1(place.name) + QStringLiteral(": ") + kind.text()};

            PixelPlane picture = planeOf(rgba8Format, w, h, start);
            Pelor::Test::FailingProgress failing(kind.failure);
            QStringList errors, told;
            EXPECT_FALSE(PostArtMakeResult(engine, o, picture.rect(), picture, picture, &failing, &errors, &told));
            EXPECT_EQ(told, expected);
            EXPECT_EQ(errors.size(), 1);
            EXPECT_EQ(bytesOf(picture, rgba8Format), start);

            PixelPlane preview = planeOf(rgba8Format, w, h, start);
            told.clear();
            EXPECT_FALSE(PostArtMakePreview(engine, o, preview.rect(), ISize(w, h), preview, &failing, nullptr, &told));
            EXPECT_EQ(told, expected);
        }
    }
}

TEST(PostArtPipeline, InvalidStepCodeEndsTheRun)
{
    Journal journal;
    const PostArtSteps steps = standIns(journal);
    PostArtOptions options = allOn({2, 0, 1}, 0);
    PixelPlane picture = planeOf(rgba8Format, W, H, noiseBytes(size_t(W) * H * 4, 1));
    EXPECT_FALSE(PostArtRunResult(options, steps, picture.rect(), picture, picture, nullptr, nullptr));
    EXPECT_EQ(journal.calls, std::vector<std::string>{"surf"});
    journal.calls.clear();
    EXPECT_FALSE(PostArtRunPreview(options, steps, picture.rect(), ISize(W, H), picture, nullptr, nullptr));
    EXPECT_EQ(journal.calls, std::vector<std::string>{"surf"});
}

// Each enabled step gets an equal share of the progress; cancelling inside
// a step ends the run after it, keeping what was written, with no message.
TEST(PostArtPipeline, ProgressSharesAndCancellation)
{
    for (int blend : {0, 10}) {
        Journal journal;
        const PostArtSteps steps = standIns(journal);
        ProgressData progress;
        PixelPlane picture = planeOf(rgba8Format, W, H, noiseBytes(size_t(W) * H * 4, 2));
        ASSERT_TRUE(PostArtRunResult(allOn({1, 2, 3}, blend), steps, picture.rect(), picture, picture, &progress,
                                     nullptr));
        ASSERT_EQ(journal.weights.size(), blend ? 4u : 3u);
        for (double w : journal.weights)
            EXPECT_DOUBLE_EQ(w, blend ? 0.25 : 1.0 / 3.0);
        EXPECT_EQ(progress.stageDepth(), 0);
    }

    Journal journal;
    PostArtSteps steps = standIns(journal);
    steps.sign = standIn("sign", signEffect, journal, false, [](ProgressData* p) { p->setCanceled(true); });
    ProgressData progress;
    const auto start = noiseBytes(size_t(W) * H * 4, 3);
    PixelPlane picture = planeOf(rgba8Format, W, H, start);
    QStringList errors;
    EXPECT_FALSE(
        PostArtRunResult(allOn({3, 1, 2}, 0), steps, picture.rect(), picture, picture, &progress, &errors));
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"frame", "sign"}));
    EXPECT_TRUE(errors.isEmpty());
    auto want = start;
    applyFlat(want, picture.rect(), frameEffect);
    applyFlat(want, picture.rect(), signEffect);
    EXPECT_EQ(bytesOf(picture, rgba8Format), want);
}

// Thumbnail options shrink with the thumbnail; what falls below its
// smallest size is dropped, halves round away from zero, the frame stays.
TEST(PostArtPipeline, ThumbnailOptionsScaleAndDrop)
{
    struct Case {
        double factor;
        bool image;
        int size;     // font size or image scale
        int surf;     // canvas scale
        int wantSize; // after scaling
        bool signKept;
        int wantSurf;
        bool surfKept;
    };
    const Case cases[] = {
        {0.1, false, 32, 100, 3, false, 10, true}, {0.1, false, 35, 95, 4, true, 10, true},
        {0.1, false, 34, 94, 3, false, 9, false},  {0.1, true, 95, 400, 10, true, 40, true},
        {0.1, true, 94, 10, 9, false, 1, false},   {1.0, false, 2, 5, 2, true, 5, true},
        {2.0, true, 100, 100, 100, true, 100, true},
    };
    for (const Case& c : cases) {
        PostArtOptions o = allOn({1, 2, 3}, 0);
        o.sign.useImage = c.image;
        (c.image ? o.sign.imageScale : o.sign.fontSize) = c.size;
        o.surf.scale = c.surf;
        const PostArtOptions t = PostArtThumbnailOptions(o, c.factor);
        EXPECT_EQ(c.image ? t.sign.imageScale : t.sign.fontSize, c.wantSize) << c.factor << " " << c.size;
        EXPECT_EQ(t.sign.use, c.signKept) << c.size;
        EXPECT_EQ(t.surf.scale, c.wantSurf) << c.surf;
        EXPECT_EQ(t.surf.use, c.surfKept) << c.surf;
        EXPECT_TRUE(t.frame.enabled);
        EXPECT_TRUE(t.frame == o.frame);
    }
}

// A thumbnail is processed in place with options scaled to it: a frame is
// drawn at the thumbnail's size unscaled; a signature that shrinks below
// its smallest size and an invalid order leave the thumbnail as it is.
TEST(PostArtPipeline, ThumbnailsRunWithTheirScaledOptions)
{
    const int w = 60, h = 40;
    const auto start = noiseBytes(size_t(w) * h * 4, 12);
    PostArtEngine lender;
    PostArtEngine engine(lender);
    EXPECT_TRUE(engine.borrowed);
    EXPECT_EQ(engine.library, lender.library);

    PostArtOptions framed;
    framed.frame.enabled = true;
    framed.frame.type = Vignette;
    PixelPlane thumb = planeOf(rgba8Format, w, h, start);
    ASSERT_TRUE(PostArtMakeThumbnail(engine, framed, ISize(600, 400), thumb, nullptr, nullptr));
    PostFrameState fresh;
    PixelPlane want = planeOf(rgba8Format, w, h, start);
    ASSERT_TRUE(PostFrameMakeResult(fresh, nullptr, framed.frame, want.rect(), want, want, nullptr));
    EXPECT_EQ(bytesOf(thumb, rgba8Format), bytesOf(want, rgba8Format));
    EXPECT_NE(bytesOf(thumb, rgba8Format), start);

    PostArtOptions signedOnly;
    signedOnly.sign.use = true;
    signedOnly.sign.fontSize = 32;
    PostArtOptions badOrder = framed;
    badOrder.order[1] = 1;
    for (const PostArtOptions& o : {signedOnly, badOrder}) {
        PixelPlane t = planeOf(rgba8Format, w, h, start);
        EXPECT_TRUE(PostArtMakeThumbnail(engine, o, ISize(600, 400), t, nullptr, nullptr));
        EXPECT_EQ(bytesOf(t, rgba8Format), start);
    }
    // No working image to scale against: nothing is done.
    PixelPlane t = planeOf(rgba8Format, w, h, start);
    EXPECT_TRUE(PostArtMakeThumbnail(engine, framed, ISize(0, 0), t, nullptr, nullptr));
    EXPECT_EQ(bytesOf(t, rgba8Format), start);
}

// Through the real adjust and frame steps, a preview rectangle shows what
// the result holds there. A rectangle that cuts tiles differently sends other
// tile parts to the vector kernels, which round exact halves to even where the
// scalar loops round them up: there the two may differ by one step.
TEST(PostArtPipeline, PreviewOfTheRealStepsMatchesTheResult)
{
    const int w = 110, h = 70;
    const auto painting = noiseBytes(size_t(w) * h * 4, 40);
    auto photo = noiseBytes(size_t(w) * h * 4, 41);
    for (size_t i = 3; i < photo.size(); i += 4)
        photo[i] = 255;
    PostArtOptions o;
    o.adjust = {21, 35};
    o.frame.enabled = true;
    o.frame.type = Partout;
    o.frame.passePartout.cornerRounded = true;
    PostArtEngine engine;
    engine.adjustState.photo = planeOf(rgba8Format, w, h, photo);
    PixelPlane result = planeOf(rgba8Format, w, h, painting);
    ASSERT_TRUE(PostArtMakeResult(engine, o, result.rect(), result, result, nullptr, nullptr));
    EXPECT_NE(bytesOf(result, rgba8Format), painting);
    const PixelPlane source = planeOf(rgba8Format, w, h, painting);
    for (const IRect r : {IRect(0, 0, w, h), IRect(10, 5, 60, 45), IRect(100, 60, 110, 70)}) {
        PixelPlane preview(rgba8Format, r.size());
        copyRect(preview, source, kPlaneChannels, r, IPoint(0, 0));
        ASSERT_TRUE(PostArtMakePreview(engine, o, r, ISize(w, h), preview, nullptr, nullptr));
        const auto shown = bytesOf(preview, rgba8Format);
        const auto held = bytesOf(result, rgba8Format, r);
        ASSERT_EQ(shown.size(), held.size());
        if (r == IRect(0, 0, w, h)) {
            EXPECT_EQ(shown, held);
            continue;
        }
        size_t differing = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            ASSERT_LE(std::abs(int(shown[i]) - int(held[i])), 1) << "sample " << i;
            differing += shown[i] != held[i];
        }
        EXPECT_LT(differing, shown.size() / 50);
    }
}

// Tiny and thin pictures go through every step that needs no application
// object (adjust, canvas, each mask or board frame in turn) and their
// previews show what the result shows; a preview rectangle partly outside
// the picture is refused by the adjust step, never read outside it.
TEST(PostArtPipeline, TinyAndThinPicturesAreSafe)
{
    const QString texture = Pelor::Test::writeRampPicture("canvas", 16);
    ASSERT_FALSE(texture.isEmpty());
    for (const ISize size : {ISize(1, 1), ISize(1, 9), ISize(9, 1), ISize(2, 2), ISize(3, 70)}) {
        for (int type : {Strokes, Vignette, Partout}) {
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " frame " << type);
            PostArtOptions o;
            o.adjust = {53, 50};
            o.surf.use = true;
            o.surf.url = QStringLiteral("osfile://") + texture;
            o.frame.enabled = true;
            o.frame.type = type;
            o.frame.passePartout.scaleImage = true;
            PostArtEngine engine;
            const auto start = noiseBytes(size_t(size.w) * size.h * 4, 3);
            engine.adjustState.photo = planeOf(rgba8Format, size.w, size.h, start);
            PixelPlane picture = planeOf(rgba8Format, size.w, size.h, start);
            QStringList errors;
            EXPECT_TRUE(PostArtMakeResult(engine, o, picture.rect(), picture, picture, nullptr, &errors))
                << errors.join(", ").toStdString();
            PixelPlane preview = planeOf(rgba8Format, size.w, size.h, start);
            EXPECT_TRUE(PostArtMakePreview(engine, o, preview.rect(), size, preview, nullptr, &errors))
                << errors.join(", ").toStdString();
            EXPECT_EQ(bytesOf(preview, rgba8Format), bytesOf(picture, rgba8Format));
            errors.clear();
            PixelPlane wide(rgba8Format, ISize(size.w + 2, size.h));
            EXPECT_FALSE(
                PostArtMakePreview(engine, o, IRect(1, 0, size.w + 3, size.h), size, wide, nullptr, &errors));
            EXPECT_TRUE(errors.contains(QStringLiteral("Post-adjust failed")));
            PixelPlane thumb = planeOf(rgba8Format, size.w, size.h, start);
            EXPECT_TRUE(PostArtMakeThumbnail(engine, o, ISize(size.w * 40, size.h * 40), thumb, nullptr, &errors));
        }
    }
}

} // namespace PostArtPipelineTestFile
