// The stencil filter as the calculation thread, the preview thread and the
// preset thumbnails call it: small and degenerate pictures, cancellation,
// untouched alpha, flat and three-zone pictures against the result formula,
// the same picture at any worker count, light equal to shadow with hatching,
// intermediate pictures through a receiver on another thread, the preview
// plane, and regression hashes of small crops that were looked at.

#include "filter/styles/StencilParams.h"
#include "filter/styles/stencil/StencilFilter.h"
#include "filter/styles/stencil/StencilJobs.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/window/DataUtils.h"
#include "tests/common/TestSupport.h"

#include "StencilTestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace StencilTest;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
namespace ChannelId = Pelor::DataStorage::ChannelId;
namespace ElementType = Pelor::DataStorage::ElementType;

namespace {

QCoreApplication& app()
{
    return Pelor::Test::coreApplication();
}

// A photo-like test picture: soft shapes, a ramp and some noise.
std::vector<uint8_t> scene(int w, int h, unsigned seed)
{
    std::vector<uint8_t> img(size_t(w) * size_t(h) * 4);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double cx = x - w * 0.4, cy = y - h * 0.55;
            const double disc = std::hypot(cx, cy) < std::min(w, h) * 0.3 ? 0.8 : 0.0;
            const double v = 0.15 + 0.5 * double(x) / w + 0.3 * std::sin(y * 0.2) * (x > w / 2) - disc * 0.4;
            for (int c = 0; c < 3; ++c) {
                const double n = (int(rng() % 21) - 10) / 255.0;
                img[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] =
                    uint8_t(std::clamp((v + 0.1 * c + n) * 255, 0.0, 255.0));
            }
            img[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] = uint8_t(rng() >> 24);
        }
    return img;
}

bool run(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, int w, int h, const StencilParams& p,
         ISize image = {}, Pelor::DataStorage::ProgressData* progress = nullptr, IRect rect = {})
{
    if (image.isEmpty())
        image = ISize(w, h);
    if (rect.isEmpty())
        rect = IRect(0, 0, w, h);
    return Stencil::FilterCore(src.data(), dst.data(), rect, image, rgba(), p, nullptr, progress);
}

StencilParams everythingOn()
{
    StencilParams p;
    p.colorize = 1;
    p.hatching = 1;
    p.cross = 1;
    p.poster.value = 40;
    p.tiltRandom.value = 77;
    p.distortion.value = 60;
    p.accent.value = 70;
    p.extent.value = 60;
    return p;
}

uint64_t stencilColourFnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 4 == 3)
            continue; // colour bytes only
        h = (h ^ bytes[i]) * 1099511628211ull;
    }
    return h;
}

class Receiver : public QObject {
    Q_OBJECT
public:
    std::atomic<int> shows{0};
public slots:
    void OnShow() { ++shows; }
};

} // namespace

TEST(StencilFilter, PicturesUnderTenPixelsAreCopied)
{
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {1, 5}, {5, 1}, {9, 100}, {100, 9}, {30001, 1}, {1, 30001}, {9, 9}};
    for (const Size& s : sizes) {
        const std::vector<uint8_t> src = randomBytes(size_t(s.w) * size_t(s.h) * 4, unsigned(s.w + s.h));
        std::vector<uint8_t> dst(src.size(), 0);
        EXPECT_FALSE(run(src, dst, s.w, s.h, StencilParams())) << s.w << "x" << s.h;
        EXPECT_EQ(dst, src) << s.w << "x" << s.h;
    }
    // A format without 8-bit red, green and blue is copied too.
    const PixelFormat grey({ChannelId::Gray, ChannelId::Alpha}, ElementType::UInt8);
    const std::vector<uint8_t> src = randomBytes(20 * 20 * 2, 3);
    std::vector<uint8_t> dst(src.size(), 0);
    EXPECT_FALSE(Stencil::FilterCore(src.data(), dst.data(), IRect(0, 0, 20, 20), ISize(20, 20), grey,
                                     StencilParams(), nullptr, nullptr));
    EXPECT_EQ(dst, src);
    EXPECT_FALSE(Stencil::FilterCore(nullptr, dst.data(), IRect(0, 0, 20, 20), ISize(20, 20), rgba(),
                                     StencilParams(), nullptr, nullptr));
}

TEST(StencilFilter, ThinAndSmallPicturesFinish)
{
    struct Size {
        int w, h;
        ISize image;
    } sizes[] = {{10, 10, {}}, {10, 300, {}}, {300, 10, {}}, {10, 10, {5000, 5000}}, {12, 400, {100000, 400}}};
    for (const Size& s : sizes) {
        const std::vector<uint8_t> src = scene(s.w, s.h, 5);
        std::vector<uint8_t> dst = src;
        EXPECT_TRUE(run(src, dst, s.w, s.h, everythingOn(), s.image)) << s.w << "x" << s.h;
        StencilParams pop;
        pop.popArt = 1;
        pop.popArtType = 6;
        EXPECT_TRUE(run(src, dst, s.w, s.h, pop, s.image)) << s.w << "x" << s.h;
    }
}

TEST(StencilFilter, CancelledBeforeTheStartWritesNothing)
{
    const std::vector<uint8_t> src = scene(40, 30, 1);
    std::vector<uint8_t> dst(src.size(), 0x33);
    CountingProgress progress;
    progress.setCanceled(true);
    EXPECT_FALSE(run(src, dst, 40, 30, everythingOn(), {}, &progress));
    EXPECT_EQ(dst, std::vector<uint8_t>(src.size(), 0x33));
    EXPECT_EQ(progress.steps, 0);
}

TEST(StencilFilter, CancelledDuringTheRunReportsFailure)
{
    // A progress record that raises the cancel flag from its 40th step on
    // (steps come from several threads: another may count past 40 before
    // the step that reached it compares).
    class CancelAt : public CountingProgress {
    public:
        void step() override
        {
            CountingProgress::step();
            if (steps >= 40)
                setCanceled(true);
        }
    };
    const std::vector<uint8_t> src = scene(60, 50, 2);
    std::vector<uint8_t> dst = src;
    CancelAt progress;
    EXPECT_FALSE(run(src, dst, 60, 50, everythingOn(), {}, &progress));
    EXPECT_EQ(progress.stageDepth(), 0);
}

TEST(StencilFilter, AlphaIsNeverWritten)
{
    const int w = 48, h = 36;
    const std::vector<uint8_t> src = scene(w, h, 3);
    StencilParams pop;
    pop.popArt = 1;
    StencilParams thumbnail; // a thumbnail's scaled blur can reach 0
    thumbnail.blur.value = 0;
    thumbnail.distortion.value = 0;
    for (const StencilParams& p : {StencilParams(), everythingOn(), pop, thumbnail}) {
        std::vector<uint8_t> dst(src.size(), 0xC4);
        ASSERT_TRUE(run(src, dst, w, h, p));
        for (size_t i = 3; i < dst.size(); i += 4)
            ASSERT_EQ(dst[i], 0xC4) << i;
        // In place as the thumbnails run it: the source's alpha stays.
        std::vector<uint8_t> same = src;
        ASSERT_TRUE(Stencil::FilterCore(same.data(), same.data(), IRect(0, 0, w, h), ISize(w, h), rgba(), p, nullptr,
                                        nullptr));
        for (size_t i = 3; i < same.size(); i += 4)
            ASSERT_EQ(same[i], src[i]) << i;
    }
}

// The result formula on flat zones: deep dark gives the paint colour, deep
// light the background, the middle of a midtone zone the weight m.
TEST(StencilFilter, FlatZonesTakeTheirTones)
{
    const int w = 90, h = 40;
    std::vector<uint8_t> src(size_t(w * h) * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = x < 30 ? 0 : (x < 60 ? 128 : 255); // lightness 0, 0.54, 1
            for (int c = 0; c < 3; ++c)
                src[(size_t(y * w + x)) * 4 + size_t(c)] = v;
        }
    StencilParams p;
    p.edge = 0;
    p.paintColor = QColor(20, 40, 60);
    p.backgroundColor = QColor(240, 220, 200);
    std::vector<uint8_t> dst(src.size(), 0);
    ASSERT_TRUE(run(src, dst, w, h, p));
    const float m = 0.75f;
    auto pixel = [&](int x, int y) { return &dst[size_t(y * w + x) * 4]; };
    for (int y = 5; y < h - 5; ++y) {
        EXPECT_EQ(pixel(12, y)[0], 20);
        EXPECT_EQ(pixel(12, y)[2], 60);
        EXPECT_EQ(pixel(45, y)[0], uint8_t(240 * m + 20 * (1 - m)));
        EXPECT_EQ(pixel(45, y)[1], uint8_t(220 * m + 40 * (1 - m)));
        EXPECT_EQ(pixel(78, y)[0], 240);
        EXPECT_EQ(pixel(78, y)[2], 200);
    }
    // A uniform midtone picture is flat everywhere, borders included.
    std::vector<uint8_t> grey(size_t(w * h) * 4, 128);
    ASSERT_TRUE(run(grey, dst, w, h, StencilParams()));
    for (size_t i = 0; i < dst.size(); i += 4)
        ASSERT_EQ(dst[i], dst[0]) << i;
    // Colouring by the source: white keeps the computed colour, black
    // blackens it.
    p.colorize = 1;
    ASSERT_TRUE(run(src, dst, w, h, p));
    EXPECT_EQ(pixel(78, 20)[0], 240);
    EXPECT_EQ(pixel(12, 20)[0], 0);
}

TEST(StencilFilter, HatchingWinsOverPopArt)
{
    const std::vector<uint8_t> src = scene(64, 48, 4);
    StencilParams hatch;
    hatch.hatching = 1;
    StencilParams both = hatch;
    both.popArt = 1;
    std::vector<uint8_t> a(src.size()), b(src.size());
    ASSERT_TRUE(run(src, a, 64, 48, hatch));
    ASSERT_TRUE(run(src, b, 64, 48, both));
    EXPECT_EQ(a, b);
}

// The same picture at one, three and eight workers, unscaled and at a
// reduced working size (a rectangle of a large image, as a preview).
TEST(StencilFilter, ResultDoesNotDependOnTheWorkerCount)
{
    const int w = 130, h = 90;
    const std::vector<uint8_t> src = scene(w, h, 6);
    StencilParams pop;
    pop.popArt = 1;
    pop.popArtType = 3;
    for (const StencilParams& p : {everythingOn(), pop})
        for (const ISize image : {ISize(w, h), ISize(2000, 1500)}) {
            std::vector<uint8_t> first;
            for (unsigned workers : {1u, 3u, 8u}) {
                Stencil::WorkerLimit limit(workers);
                std::vector<uint8_t> dst(src.size(), 0);
                ASSERT_TRUE(run(src, dst, w, h, p, image, nullptr, IRect(700, 500, 700 + w, 500 + h)));
                if (first.empty())
                    first = dst;
                EXPECT_EQ(dst, first) << "workers " << workers << " image " << image.w;
            }
        }
}

// Light equal to shadow with hatching on (the preset "Sweetheart" turned to
// hatching has both at 0): the bands collapse to one, a band centre of 0
// leaves the hatching layer as it is, and the run finishes.
TEST(StencilFilter, LightEqualToShadowWithHatching)
{
    const int w = 64, h = 48;
    const std::vector<uint8_t> src = scene(w, h, 7);
    struct Case {
        int light, shadow, poster;
    } cases[] = {{0, 0, 100}, {0, 0, 5}, {50, 50, 20}, {30, 70, 20}};
    for (const Case& c : cases) {
        StencilParams p;
        p.hatching = 1;
        p.cross = 1;
        p.light.value = c.light;
        p.shadow.value = c.shadow;
        p.poster.value = c.poster;
        std::vector<uint8_t> a(src.size(), 0), b(src.size(), 0);
        ASSERT_TRUE(run(src, a, w, h, p)) << c.light << "/" << c.shadow;
        ASSERT_TRUE(run(src, b, w, h, p));
        EXPECT_EQ(a, b);
    }
}

TEST(StencilFilter, ProgressRunsThroughAllStages)
{
    const std::vector<uint8_t> src = scene(50, 40, 8);
    StencilParams plain;
    plain.edge = 0;
    plain.distortion.value = 0;
    for (const StencilParams& p : {everythingOn(), plain}) {
        for (const ISize image : {ISize(50, 40), ISize(3000, 3000)}) {
            CountingProgress progress;
            std::vector<uint8_t> dst = src;
            ASSERT_TRUE(run(src, dst, 50, 40, p, image, &progress));
            EXPECT_NEAR(progress.value(), 1.0, 1e-9);
            EXPECT_EQ(progress.stageDepth(), 0);
            EXPECT_GT(progress.steps, 40);
        }
    }
}

TEST(StencilFilter, IntermediatePicturesReachTheReceiver)
{
    app();
    const int w = 40, h = 30;
    const std::vector<uint8_t> src = scene(w, h, 9);
    Pelor::DataUtils owner;
    owner.workingResult = PixelPlane(rgba(), ISize(w, h));
    Receiver receiver;
    struct Case {
        int distortion;
        int shows;
    } cases[] = {{25, 4}, {0, 3}};
    for (const Case& c : cases) {
        StencilParams p;
        p.distortion.value = c.distortion;
        receiver.shows = 0;
        std::vector<uint8_t> dst(src.size(), 0);
        std::atomic<bool> done{false};
        bool ok = false;
        std::thread worker([&] {
            ok = Stencil::Filter(&owner, p, src.data(), dst.data(), IRect(0, 0, w, h), ISize(w, h), rgba(), nullptr,
                                 &receiver);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        worker.join();
        EXPECT_TRUE(ok);
        EXPECT_EQ(receiver.shows, c.shows);
    }
    // Without a receiver nothing is shown and the result is the same.
    receiver.shows = 0;
    std::vector<uint8_t> a(src.size()), b(src.size());
    EXPECT_TRUE(Stencil::Filter(&owner, StencilParams(), src.data(), a.data(), IRect(0, 0, w, h), ISize(w, h), rgba(),
                                nullptr, nullptr));
    EXPECT_TRUE(run(src, b, w, h, StencilParams()));
    EXPECT_EQ(a, b);
    EXPECT_EQ(receiver.shows, 0);
}

TEST(StencilFilter, PreviewSwapsInAPlaneOfTheRectangle)
{
    const int W = 60, H = 45;
    const std::vector<uint8_t> whole = scene(W, H, 10);
    PixelPlane source(rgba(), ISize(W, H));
    Pelor::DataStorage::setData(source, IRect(0, 0, W, H), whole.data(), unsigned(W * 4), rgba());
    const IRect rect(7, 5, 47, 35);
    PixelPlane preview;
    ASSERT_TRUE(Stencil::FilterPreview(nullptr, StencilParams(), source, preview, rect, nullptr));
    ASSERT_EQ(preview.size(), ISize(40, 30));
    EXPECT_EQ(preview.channelCount(), 4);
    std::vector<uint8_t> shown(40 * 30 * 4);
    Pelor::DataStorage::getData(preview, IRect(0, 0, 40, 30), shown.data(), 40 * 4, rgba());
    // The same as the core on the rectangle's pixels with the whole image's size.
    std::vector<uint8_t> cut(40 * 30 * 4);
    for (int y = 0; y < 30; ++y)
        std::copy_n(&whole[(size_t(y + 5) * W + 7) * 4], 40 * 4, &cut[size_t(y) * 40 * 4]);
    std::vector<uint8_t> expected = cut;
    ASSERT_TRUE(Stencil::FilterCore(cut.data(), expected.data(), rect, ISize(W, H), rgba(), StencilParams(), nullptr,
                                    nullptr));
    EXPECT_EQ(shown, expected);
    // Too narrow a rectangle: false, and the destination stays as it was.
    EXPECT_FALSE(Stencil::FilterPreview(nullptr, StencilParams(), source, preview, IRect(0, 0, 9, 30), nullptr));
    EXPECT_EQ(preview.size(), ISize(40, 30));
}

// Regression hashes of 96 x 64 crops of the sample photos. Each picture was
// rendered to a PNG and judged before its hash was taken: the defaults give
// three clean tone zones with dark contour strokes along the edges and no
// seams; hatching with crossing gives crossing line sets in the midtones
// whose direction changes between lightness bands; pop-art round dots sit
// on a staggered grid in the midtones only.
TEST(StencilFilter, RegressionCrops)
{
    struct Case {
        const char* photo;
        int left, top;
        int mode; // 0 defaults, 1 cross-hatching, 2 pop art
        uint64_t hash;
    } cases[] = {
        {"astronaut.png", 180, 60, 0, 98313411792327205ull},
        {"chelsea.png", 120, 80, 1, 1065000681400280712ull},
        {"camera.png", 200, 150, 2, 6214049377284852606ull},
    };
    for (const Case& c : cases) {
        QImage photo(QString::fromStdString(Pelor::Test::dataFile(c.photo).string()));
        ASSERT_FALSE(photo.isNull()) << c.photo;
        const QImage crop = photo.copy(c.left, c.top, 96, 64).convertToFormat(QImage::Format_RGBA8888);
        std::vector<uint8_t> src(crop.constBits(), crop.constBits() + 96 * 64 * 4);
        StencilParams p;
        if (c.mode == 1) {
            p.hatching = 1;
            p.cross = 1;
            p.poster.value = 30;
            p.stepHatching.value = 30;
        } else if (c.mode == 2) {
            p.popArt = 1;
            p.elementStep.value = 8;
            p.elementSize.value = 3;
        }
        std::vector<uint8_t> dst = src;
        ASSERT_TRUE(run(src, dst, 96, 64, p));
        EXPECT_EQ(stencilColourFnv1a(dst), c.hash) << c.photo << " mode " << c.mode;
    }
}

#include "StencilFilterTest.moc"
