// The whole gouache filter: every picture size from 1 x 1 up finishes with
// the source's alpha, in place as with two buffers, the same twice; stroke
// counts in 64-bit pixel counts; without strokes the ground, not the white
// paper; the stage messages;
// cancellation before the start and inside the stages; the display of the
// white canvas; the preview frame; and regression hashes of two crops that
// were looked at.

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/gouache/GouacheColor.h"
#include "filter/styles/gouache/GouacheFilter.h"
#include "filter/styles/gouache/GouacheTranscate.h"
#include "filter/window/DataUtils.h"
#include "tests/common/LogCapture.h"
#include "tests/filter/styles/outline/StyleTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace GouacheFilterTestFile {

using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::PixelPlane;
using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::rgba8Format;
using namespace Pelor::Test;

namespace {

std::vector<uint8_t> gouache(const std::vector<uint8_t>& src, int w, int h, const GouacheParams& p = GouacheParams(),
                             ProgressData* progress = nullptr)
{
    std::vector<uint8_t> dst(src.size(), 0);
    EXPECT_TRUE(Gouache::Filter(nullptr, p, src.data(), dst.data(), ISize(w, h), progress, nullptr));
    return dst;
}

// Stripes, a disc and noise, with an alpha ramp that reaches 0.
std::vector<uint8_t> scene(int w, int h)
{
    std::vector<uint8_t> rgba = shapesPicture(w, h);
    uint32_t r = 12345;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        r = r * 1103515245u + 12345u;
        rgba[i] = uint8_t(std::min(255, rgba[i] + int((r >> 16) % 9)));
        rgba[i + 3] = uint8_t((i / 4) % 7 == 0 ? 0 : rgba[i + 3]);
    }
    return rgba;
}

// The stages the filter logged: its warnings, without their prefix and line break.
std::vector<std::string> stages(const Pelor::Test::LogCapture& log)
{
    const QString prefix = QStringLiteral("Gouache::Filter(): ");
    std::vector<std::string> lines;
    for (const QString& text : log.warnings())
        if (text.startsWith(prefix))
            lines.push_back(text.mid(prefix.size()).trimmed().toStdString());
    return lines;
}

class CancelWhen : public ProgressData {
public:
    explicit CancelWhen(std::function<bool(const CancelWhen&)> f) : when(std::move(f)) {}
    void step() override
    {
        ProgressData::step();
        ++steps;
        if (when(*this))
            setCanceled(true);
    }
    std::function<bool(const CancelWhen&)> when;
    int steps = 0;
};

class Watcher : public QObject {
    Q_OBJECT
public:
    explicit Watcher(Pelor::DataUtils& d) : data(d) {}
    Pelor::DataUtils& data;
    std::vector<std::vector<uint8_t>> shown;
public slots:
    void OnShow()
    {
        const ISize size = data.workingResult.size();
        std::vector<uint8_t> px(size_t(size.w) * size_t(size.h) * 4);
        Pelor::DataStorage::getData(data.workingResult, IRect(size), px.data(), unsigned(size.w) * 4, rgba8Format);
        shown.push_back(std::move(px));
    }
};

bool allWhite(const std::vector<uint8_t>& rgba)
{
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] != 255 || rgba[i + 1] != 255 || rgba[i + 2] != 255)
            return false;
    return true;
}

// The ground a pixel gets where no stroke came: the smoothed source colour
// the strokes take theirs from, through the canvas's colour quantisation.
std::vector<uint8_t> groundOf(const std::vector<uint8_t>& src, int w, int h)
{
    const size_t n = size_t(w) * size_t(h);
    std::vector<float> L(n), a(n), b(n);
    EXPECT_TRUE(Gouache::FilterTranscate(w, h, src.data(), L.data(), a.data(), b.data(), nullptr));
    Gouache::RGB_LAB(L.data(), a.data(), b.data(), n);
    std::vector<uint8_t> out(src.size(), 0);
    Gouache::LAB_RGB(w, h, L.data(), a.data(), b.data(), src.data(), out.data(), nullptr);
    return out;
}

// The mean difference of the colour channels of two pictures.
double meanDifference(const std::vector<uint8_t>& x, const std::vector<uint8_t>& y)
{
    double sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        if (i % 4 != 3)
            sum += std::abs(int(x[i]) - int(y[i]));
    return sum / double(x.size() / 4 * 3);
}

} // namespace

// Every size from the least side (8 pixels) on finishes; a smaller picture
// is refused and its destination left alone.
TEST(GouacheFilter, EverySizeFinishesInPlaceAsWithTwoBuffersAndKeepsAlpha)
{
    ASSERT_EQ(Pelor::Filter::leastSide(Pelor::Filter::StyleGouache), 8);
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 4}, {7, 7}, {7, 300}, {300, 7}, {2, 2}, {1, 30000}, {30001, 1}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        const std::vector<uint8_t> src = scene(w, h);
        std::vector<uint8_t> dst(src.size(), 7);
        EXPECT_FALSE(Gouache::Filter(nullptr, GouacheParams(), src.data(), dst.data(), ISize(w, h), nullptr, nullptr));
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 7; }));
    }
    const struct {
        int w, h;
    } sizes[] = {{8, 8}, {8, 300}, {300, 8}, {9, 50}, {64, 48}, {8, 30000}, {30001, 8}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
        const std::vector<uint8_t> src = scene(s.w, s.h);
        const std::vector<uint8_t> dst = gouache(src, s.w, s.h);
        std::vector<uint8_t> inPlace = src;
        ASSERT_TRUE(Gouache::Filter(nullptr, GouacheParams(), inPlace.data(), inPlace.data(), ISize(s.w, s.h), nullptr,
                                    nullptr));
        EXPECT_EQ(inPlace, dst);
        EXPECT_EQ(gouache(src, s.w, s.h), dst) << "the same picture twice";
        for (size_t i = 3; i < src.size(); i += 4)
            ASSERT_EQ(dst[i], src[i]) << i;
        // A picture too small for one stroke (under 480 pixels) is its
        // ground: the smoothed source, near the photo, not the white paper.
        const Gouache::StrokeCounts counts = Gouache::strokeCounts(GouacheParams(), s.w, s.h);
        EXPECT_FALSE(allWhite(dst));
        if (counts.primary + counts.spots == 0) {
            EXPECT_EQ(dst, groundOf(src, s.w, s.h));
            EXPECT_LT(meanDifference(dst, src), 12.0);
        }
    }
}

// Transparent pixels are painted like any other: only alpha differs.
TEST(GouacheFilter, AlphaDoesNotTakePartInThePainting)
{
    const int w = 40, h = 30;
    std::vector<uint8_t> opaque = scene(w, h), clear = opaque;
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255, clear[i] = 0;
    const std::vector<uint8_t> a = gouache(opaque, w, h), b = gouache(clear, w, h);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], i % 4 == 3 ? uint8_t(255) : b[i]) << i;
}

// Densities count strokes per 24,000 pixels of the whole picture, in 64 bits:
// 46,341 squared pixels do not wrap round to a negative count.
TEST(GouacheFilter, StrokeCountsFollowThePixelCount)
{
    GouacheParams p;
    const struct {
        int w, h;
        int density, spots;
    } cases[] = {{4000, 3000, 40, 50}, {1, 1, 200, 100}, {155, 155, 200, 100}, {46341, 46341, 40, 50},
                 {300000, 300000, 200, 100}, {24000, 1, 1, 1}, {0, 50, 200, 100}};
    for (const auto& c : cases) {
        p.strokeDensity = c.density;
        p.spotDensity = c.spots;
        const Gouache::StrokeCounts n = Gouache::strokeCounts(p, c.w, c.h);
        const double pixels = double(c.w) * double(c.h);
        const double primary = std::min(pixels / 24000.0 * c.density, 2147483647.0);
        EXPECT_NEAR(n.primary, std::floor(primary), primary * 1e-6 + 1) << c.w << " x " << c.h;
        EXPECT_NEAR(n.spots, std::floor(pixels / 24000.0 * c.spots), pixels / 24000.0 * c.spots * 1e-6 + 1);
        EXPECT_GE(n.primary, 0);
    }
    p = GouacheParams();
    EXPECT_EQ(Gouache::strokeCounts(p, 4000, 3000).primary, 20000);
    EXPECT_EQ(Gouache::strokeCounts(p, 4000, 3000).spots, 25000);
    EXPECT_EQ(Gouache::strokeCounts(p, 1, 1).primary, 0);
}

// Densities of 0 lay no stroke: the picture is its ground, not the white
// paper (which painted a blank page).
TEST(GouacheFilter, WithoutStrokesThePictureIsItsGround)
{
    const int w = 50, h = 40;
    const std::vector<uint8_t> src = scene(w, h);
    GouacheParams p;
    p.strokeDensity = 0;
    p.spotDensity = 0;
    Pelor::Test::LogCapture log;
    const std::vector<uint8_t> dst = gouache(src, w, h, p);
    EXPECT_EQ(dst, groundOf(src, w, h));
    EXPECT_LT(meanDifference(dst, src), 12.0);
    for (size_t i = 3; i < src.size(); i += 4)
        ASSERT_EQ(dst[i], src[i]);
    EXPECT_EQ(stages(log), (std::vector<std::string>{"FilterTranscate() + RGB_LAB() exec", "LAB_RGB() exec"}));
}

TEST(GouacheFilter, LogsEachStageInOrder)
{
    const int w = 60, h = 50;
    const std::vector<uint8_t> src = scene(w, h);
    for (bool spots : {true, false}) {
        GouacheParams p;
        p.spotDensity = spots ? 50 : 0;
        Pelor::Test::LogCapture log;
        gouache(src, w, h, p);
        std::vector<std::string> expected = {"FilterTranscate() + RGB_LAB() exec", "SmoothingAnisotropic(Noise) exec",
                                             "CreateDirection(Theta) exec", "DrawStroke(PatchStroke) exec"};
        if (spots)
            expected.push_back("DrawStroke(PatchSpot) exec");
        expected.push_back("LAB_RGB() exec");
        EXPECT_EQ(stages(log), expected);
    }
}

TEST(GouacheFilter, ProgressDoesNotChangeThePictureAndReachesTheEnd)
{
    const int w = 64, h = 48;
    const std::vector<uint8_t> src = scene(w, h);
    ProgressData progress;
    const std::vector<uint8_t> with = gouache(src, w, h, GouacheParams(), &progress);
    EXPECT_EQ(with, gouache(src, w, h));
    EXPECT_NEAR(progress.value(), 1.0, 1e-6);
    EXPECT_EQ(progress.stageDepth(), 0);
}

// A cancelled run returns false and leaves the destination as it was,
// whether the flag is set before the start, during the smoothing (within
// one row or column) or during the strokes.
TEST(GouacheFilter, CancelledRunsWriteNothing)
{
    const int w = 120, h = 100;
    const std::vector<uint8_t> src = scene(w, h);
    const int primary = Gouache::strokeCounts(GouacheParams(), w, h).primary;
    ASSERT_EQ(primary, 20) << "a step total no other stage has";
    const struct {
        const char* name;
        std::function<bool(const CancelWhen&)> when;
        int maxSteps;
    } cases[] = {
        {"before the start", [](const CancelWhen&) { return true; }, 0},
        {"in the smoothing", [](const CancelWhen& p) { return p.steps == 5; }, 5},
        {"in the strokes", [primary](const CancelWhen& p) { return p.total() == primary && p.done() == 3; }, 1 << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CancelWhen progress(c.when);
        if (c.maxSteps == 0)
            progress.setCanceled(true);
        std::vector<uint8_t> dst(src.size(), 0xAB);
        EXPECT_FALSE(Gouache::Filter(nullptr, GouacheParams(), src.data(), dst.data(), ISize(w, h), &progress, nullptr));
        EXPECT_LE(progress.steps, c.maxSteps);
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 0xAB; }));
    }
}

TEST(GouacheFilter, ShowsTheWhiteCanvasBeforeTheStrokes)
{
    coreApplication();
    const int w = 40, h = 32;
    const std::vector<uint8_t> src = scene(w, h);
    Pelor::DataUtils owner;
    owner.workingResult = PixelPlane(rgba8Format, ISize(w, h));
    Watcher watcher(owner);
    std::vector<uint8_t> dst(src.size(), 0);
    for (size_t i = 3; i < dst.size(); i += 4)
        dst[i] = src[i];
    ASSERT_TRUE(Gouache::Filter(&owner, GouacheParams(), src.data(), dst.data(), ISize(w, h), nullptr, &watcher));
    ASSERT_EQ(watcher.shown.size(), 1u) << "the painting takes well under the second between displays";
    EXPECT_TRUE(allWhite(watcher.shown[0]));
    std::vector<uint8_t> plain = gouache(src, w, h);
    EXPECT_EQ(dst, plain) << "the display does not change the painting";

    // Cancelled before the start: nothing shown.
    ProgressData cancelled;
    cancelled.setCanceled(true);
    EXPECT_FALSE(Gouache::Filter(&owner, GouacheParams(), src.data(), dst.data(), ISize(w, h), &cancelled, &watcher));
    EXPECT_EQ(watcher.shown.size(), 1u);
}

TEST(GouacheFilter, PreviewPaintsTheRectangleIntoANewPlane)
{
    const int w = 70, h = 50;
    const std::vector<uint8_t> src = scene(w, h);
    PixelPlane source(rgba8Format, ISize(w, h));
    Pelor::DataStorage::setData(source, IRect(0, 0, w, h), src.data(), unsigned(w) * 4, rgba8Format);
    const IRect rect(9, 5, 9 + 48, 5 + 40);
    std::vector<uint8_t> crop(size_t(48 * 40 * 4));
    Pelor::DataStorage::getData(source, rect, crop.data(), 48 * 4, rgba8Format);

    PixelPlane output;
    ASSERT_TRUE(previewGouache(nullptr, GouacheParams(), source, output, rect, nullptr));
    ASSERT_EQ(output.size(), ISize(48, 40));
    std::vector<uint8_t> shown(crop.size());
    Pelor::DataStorage::getData(output, IRect(0, 0, 48, 40), shown.data(), 48 * 4, rgba8Format);
    EXPECT_EQ(shown, gouache(crop, 48, 40));

    ProgressData cancelled;
    cancelled.setCanceled(true);
    PixelPlane untouched(rgba8Format, ISize(3, 3));
    EXPECT_FALSE(previewGouache(nullptr, GouacheParams(), source, untouched, rect, &cancelled));
    EXPECT_EQ(untouched.size(), ISize(3, 3));
}

// Crops of 96 x 64 of two sample photos with dense strokes (at the default
// densities such a crop gets only ten primary strokes); the astronaut's also
// with thinner, shorter strokes. Both were rendered and looked at: the face,
// hair and eye, and the cat's eye and fur, come out as opaque, flat-coloured
// strokes that follow the edges, streaked along each stroke, with no seams,
// white gaps, wrapped or blown-out colours. Rendered and looked at again
// once the paper left between sparse strokes gave way to a ground of the
// photo's colours: the same strokes, the gaps between them filled.
TEST(GouacheFilter, RegressionHashesOfLookedAtCrops)
{
    GouacheParams dense;
    dense.strokeDensity = 200;
    dense.spotDensity = 100;
    GouacheParams thin = dense;
    thin.strokeThickness = 10;
    thin.strokeMaxLength = 100;
    const struct {
        const char* photo;
        int left, top;
        GouacheParams params;
        uint64_t hash;
    } crops[] = {{"astronaut.png", 150, 60, thin, 12569666286120330122ull},
                 {"chelsea.png", 110, 60, dense, 7459660253026812812ull}};
    for (const auto& c : crops) {
        const std::vector<uint8_t> src = photoCrop(c.photo, c.left, c.top, 96, 64);
        ASSERT_FALSE(src.empty()) << c.photo;
        const std::vector<uint8_t> dst = gouache(src, 96, 64, c.params);
        if (const char* dir = std::getenv("PELOR_GOUACHE_LOOK")) {
            QImage(dst.data(), 96, 64, QImage::Format_RGBA8888)
                .save(QString::fromLatin1(dir) + "/" + QString::fromLatin1(c.photo).replace(".png", "_gouache.png"));
        }
        EXPECT_EQ(fnv1a(dst), c.hash) << c.photo;
    }
}

} // namespace GouacheFilterTestFile

#include "GouacheFilterTest.moc"
