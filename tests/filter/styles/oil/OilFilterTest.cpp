// The oil filter as its callers use it: alpha kept, in place equal to two
// buffers, deterministic, cancelled runs (before the start and at every
// stage) reporting failure without writing, empty rectangles refused,
// pictures from 1 x 1 to 30001 x 1 finished, the first intermediate picture
// white, the preview over a plane rectangle, lines shifting with the
// rectangle, and regression hashes of two small crops judged by eye.

#include "filter/styles/oil/OilFilter.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/StyleCodes.h"
#include "tests/filter/styles/outline/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace OilFilterTestFile {

using Pelor::IRect;
using Pelor::OutlineList;
using Pelor::DataStorage::PixelPlane;
using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::rgba8Format;
using namespace Pelor::Test;

namespace {

std::vector<uint8_t> paint(const std::vector<uint8_t>& input, int w, int h, const OilstrParams& params = {},
                           const OutlineList& lines = {}, bool* finished = nullptr, ProgressData* progress = nullptr)
{
    std::vector<uint8_t> out(input.size(), 7);
    const bool ok = FilterOilstr(nullptr, params, input.data(), out.data(), IRect(0, 0, w, h), lines, progress, nullptr);
    if (finished)
        *finished = ok;
    return out;
}

// A small record for quick runs on larger pictures.
OilstrParams heavy()
{
    OilstrParams p;
    p.saturation = 60;
    p.simplicity = 10;
    p.density = 100;
    p.maxLength = 30;
    p.thickness = 7;
    p.intensity = 10;
    p.curvature = 100;
    p.microdetails = 0;
    p.relief = 100;
    return p;
}

} // namespace

TEST(OilFilter, AlphaKeptInPlaceEqualsTwoBuffersAndDeterministic)
{
    const int w = 80, h = 56;
    const std::vector<uint8_t> input = shapesPicture(w, h);
    for (const OilstrParams& params : {OilstrParams(), heavy()}) {
        bool finished = false;
        const std::vector<uint8_t> out = paint(input, w, h, params, {}, &finished);
        ASSERT_TRUE(finished);
        for (size_t i = 3; i < out.size(); i += 4)
            ASSERT_EQ(out[i], input[i]) << "alpha of pixel " << i / 4;
        EXPECT_EQ(paint(input, w, h, params), out);
        std::vector<uint8_t> inPlace = input;
        ASSERT_TRUE(FilterOilstr(nullptr, params, inPlace.data(), inPlace.data(), IRect(0, 0, w, h), {}, nullptr,
                                 nullptr));
        EXPECT_EQ(inPlace, out);
    }
}

// Without saturation boost, smoothing and relief every painted pixel is a
// blend of working colours: a flat picture comes back flat, up to the
// detail strokes' texture offsets of at most 8 + 8 + 8.
TEST(OilFilter, FlatPictureStaysFlat)
{
    const int w = 40, h = 30;
    std::vector<uint8_t> input(size_t(w * h) * 4);
    for (size_t i = 0; i < input.size(); i += 4)
        input[i] = 120, input[i + 1] = 80, input[i + 2] = 200, input[i + 3] = 255;
    OilstrParams p;
    p.saturation = 0;
    p.simplicity = 0;
    const std::vector<uint8_t> out = paint(input, w, h, p);
    for (size_t i = 0; i < out.size(); i += 4) {
        ASSERT_NEAR(out[i], 120, 24) << i / 4;
        ASSERT_NEAR(out[i + 1], 80, 24) << i / 4;
        ASSERT_NEAR(out[i + 2], 200, 24) << i / 4;
    }
    // Microdetails 100 leave the strokes, which blend a colour with itself.
    p.microdetails = 100;
    p.density = 100;
    const std::vector<uint8_t> strokes = paint(input, w, h, p);
    size_t exact = 0;
    for (size_t i = 0; i < out.size(); i += 4)
        exact += strokes[i] == 120 && strokes[i + 1] == 80 && strokes[i + 2] == 200;
    EXPECT_GT(exact, size_t(w * h) / 2);
}

// Cancelled before the call, or at any later progress step: false, and the
// output not written.
TEST(OilFilter, CancelledRunsFailWithoutWriting)
{
    const int w = 48, h = 40;
    const std::vector<uint8_t> input = shapesPicture(w, h);
    ProgressData cancelled;
    cancelled.setCanceled(true);
    bool finished = true;
    std::vector<uint8_t> out = paint(input, w, h, heavy(), {}, &finished, &cancelled);
    EXPECT_FALSE(finished);
    EXPECT_EQ(out, std::vector<uint8_t>(input.size(), 7));
    EXPECT_EQ(cancelled.stageDepth(), 0);

    // Counts the steps of a whole run, then cancels after 1, 2, ... of them.
    class CancelAfter : public ProgressData {
    public:
        explicit CancelAfter(long n) : left(n) {}
        void step() override
        {
            ProgressData::step();
            ++steps;
            if (--left == 0)
                setCanceled(true);
        }
        long left;
        long steps = 0;
    };
    CancelAfter counter(-1);
    ASSERT_TRUE(FilterOilstr(nullptr, heavy(), input.data(), out.data(), IRect(0, 0, w, h), {}, &counter, nullptr));
    EXPECT_GT(counter.value(), 0.95) << "the stages fill the range";
    EXPECT_EQ(counter.stageDepth(), 0);
    const long total = counter.steps;
    ASSERT_GT(total, 100);
    for (long n : {1l, 5l, total / 10, total / 4, total / 2, total - 3, total}) {
        CancelAfter progress(n);
        out.assign(input.size(), 7);
        EXPECT_FALSE(
            FilterOilstr(nullptr, heavy(), input.data(), out.data(), IRect(0, 0, w, h), {}, &progress, nullptr))
            << "cancelled after " << n << " of " << total;
        EXPECT_EQ(out, std::vector<uint8_t>(input.size(), 7)) << n;
        EXPECT_EQ(progress.stageDepth(), 0);
    }
}

// An empty or reversed rectangle has nothing to paint: refused before any
// remainder modulo its width is taken.
TEST(OilFilter, EmptyRectanglesAreRefused)
{
    uint8_t pixel[4] = {1, 2, 3, 4};
    for (const IRect& rect : {IRect(0, 0, 0, 5), IRect(0, 0, 5, 0), IRect(10, 10, 3, 20), IRect(5, 5, 5, 5),
                              IRect(std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max(), 1)}) {
        EXPECT_FALSE(FilterOilstr(nullptr, OilstrParams(), pixel, pixel, rect, {}, nullptr, nullptr));
        EXPECT_EQ(pixel[0], 1);
        EXPECT_EQ(pixel[3], 4);
    }
}

// Every size from the least side (3 pixels) on finishes, thin ones included
// (a 30001 x 3 strip has starts only in its first 32768 columns and cells of
// 173 x 3), with options out of range limited; a smaller picture is refused
// and its output left alone.
TEST(OilFilter, AllSizesFinish)
{
    ASSERT_EQ(Pelor::Filter::leastSide(Pelor::Filter::StyleOil), 3);
    const struct {
        int w, h;
    } sizes[] = {{3, 3}, {3, 7}, {7, 3}, {3, 300}, {300, 3}, {30001, 3}, {3, 500},
                 {1, 1}, {1, 7}, {7, 1}, {2, 2}, {1, 300}, {300, 1}, {30001, 1}, {2, 500}};
    for (const auto& s : sizes) {
        std::vector<uint8_t> input(size_t(s.w) * s.h * 4);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = uint8_t((i * 2654435761u) >> 24);
        const bool painted = !Pelor::Filter::belowLeastSide(Pelor::Filter::StyleOil, s.w, s.h);
        for (const OilstrParams& p : {OilstrParams(), heavy()}) {
            bool finished = !painted;
            const std::vector<uint8_t> out = paint(input, s.w, s.h, p, {{0, 0, 100, 3}}, &finished);
            EXPECT_EQ(finished, painted) << s.w << " x " << s.h;
            if (!painted) {
                EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 7; }))
                    << s.w << " x " << s.h;
                continue;
            }
            for (size_t i = 3; i < out.size(); i += 4)
                ASSERT_EQ(out[i], input[i]);
        }
    }
    OilstrParams wild;
    wild.thickness = 1000;
    wild.maxLength = -5;
    wild.density = 1 << 30;
    wild.intensity = -7;
    wild.curvature = 1 << 30;
    wild.relief = -1;
    wild.microdetails = 1 << 30;
    wild.saturation = 1 << 30;
    wild.simplicity = 1 << 30;
    const std::vector<uint8_t> input = shapesPicture(30, 20);
    bool finished = false;
    const std::vector<uint8_t> out = paint(input, 30, 20, wild, {}, &finished);
    EXPECT_TRUE(finished);
    OilstrParams limited = wild;
    limited.clamp();
    EXPECT_EQ(out, paint(input, 30, 20, limited));
}

// Lines that no file should hold make no difference to finishing.
TEST(OilFilter, HostileLinesFinish)
{
    const int w = 40, h = 30;
    const std::vector<uint8_t> input = shapesPicture(w, h);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    OutlineList lines = {{inf, 0, 5, 5}, {nan, nan, nan, nan}, {-3e38f, 10, 3e38f, 10}, {1e30f, 1e30f, -1e30f, -1e30f}};
    lines.insert(lines.end(), 200000, Pelor::OutlineLine{-1e20f, 15, 1e20f, 15.5f});
    bool finished = false;
    paint(input, w, h, OilstrParams(), lines, &finished);
    EXPECT_TRUE(finished);
    // Not finite lines are passed over: the same picture as without them.
    EXPECT_EQ(paint(input, w, h, OilstrParams(), {{inf, 0, 5, 5}, {nan, 1, 2, 3}}), paint(input, w, h));
}

// The rectangle's left and top place the lines: a preview of a part of the
// image follows the same lines as a run on that part alone.
TEST(OilFilter, LinesFollowTheRectangle)
{
    const int w = 48, h = 36;
    const std::vector<uint8_t> input = shapesPicture(w, h);
    const OutlineList local = {{2, 18, 46, 18}, {24, 2, 24, 34}};
    OutlineList whole;
    for (const Pelor::OutlineLine& l : local)
        whole.push_back({l.x1 + 300, l.y1 + 200, l.x2 + 300, l.y2 + 200});
    std::vector<uint8_t> a = input, b = input;
    ASSERT_TRUE(FilterOilstr(nullptr, OilstrParams(), a.data(), a.data(), IRect(0, 0, w, h), local, nullptr, nullptr));
    ASSERT_TRUE(
        FilterOilstr(nullptr, OilstrParams(), b.data(), b.data(), IRect(300, 200, 300 + w, 200 + h), whole, nullptr, nullptr));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, paint(input, w, h)) << "the lines change the painting";
}

namespace {

// Keeps every picture shown: the owner's working result at each OnShow().
class Watcher : public QObject {
    Q_OBJECT
public:
    explicit Watcher(Pelor::DataUtils& d) : data(d) {}
    Pelor::DataUtils& data;
    std::vector<std::vector<uint8_t>> shown;
public slots:
    void OnShow()
    {
        const Pelor::ISize size = data.workingResult.size();
        std::vector<uint8_t> px(size_t(size.w) * size_t(size.h) * 4);
        Pelor::DataStorage::getData(data.workingResult, IRect(0, 0, size.w, size.h), px.data(), unsigned(size.w) * 4,
                                    rgba8Format);
        shown.push_back(std::move(px));
    }
};

} // namespace

// With a receiver the first picture shown is white with the output's alpha;
// the painting itself is the same as without.
TEST(OilFilter, FirstIntermediatePictureIsWhite)
{
    coreApplication();
    const int w = 40, h = 30;
    const std::vector<uint8_t> input = shapesPicture(w, h);
    Pelor::DataUtils owner;
    owner.workingResult = PixelPlane(rgba8Format, Pelor::ISize(w, h));
    Watcher watcher(owner);
    std::vector<uint8_t> out = input;
    ASSERT_TRUE(FilterOilstr(&owner, OilstrParams(), input.data(), out.data(), IRect(0, 0, w, h), {}, nullptr, &watcher));
    ASSERT_GE(watcher.shown.size(), 1u);
    for (size_t i = 0; i < watcher.shown[0].size(); ++i)
        ASSERT_EQ(watcher.shown[0][i], i % 4 == 3 ? input[i] : 255) << i;
    EXPECT_EQ(out, paint(input, w, h));
}

TEST(OilFilter, PreviewPaintsThePlaneRectangle)
{
    const int w = 70, h = 50;
    const std::vector<uint8_t> picture = shapesPicture(w, h);
    PixelPlane source(rgba8Format, Pelor::ISize(w, h));
    Pelor::DataStorage::setData(source, IRect(0, 0, w, h), picture.data(), unsigned(w) * 4, rgba8Format);
    const IRect rect(10, 5, 60, 45);
    PixelPlane result;
    ASSERT_TRUE(previewOilstr(nullptr, OilstrParams(), source, result, {{20, 20, 50, 20}}, rect, nullptr));
    ASSERT_EQ(result.size().w, 50);
    ASSERT_EQ(result.size().h, 40);
    std::vector<uint8_t> shown(50 * 40 * 4), crop(50 * 40 * 4);
    Pelor::DataStorage::getData(result, IRect(0, 0, 50, 40), shown.data(), 200, rgba8Format);
    Pelor::DataStorage::getData(source, rect, crop.data(), 200, rgba8Format);
    ASSERT_TRUE(FilterOilstr(nullptr, OilstrParams(), crop.data(), crop.data(), rect, {{20, 20, 50, 20}}, nullptr, nullptr));
    EXPECT_EQ(shown, crop);

    ProgressData cancelled;
    cancelled.setCanceled(true);
    PixelPlane kept(rgba8Format, Pelor::ISize(3, 3));
    EXPECT_FALSE(previewOilstr(nullptr, OilstrParams(), source, kept, {}, rect, &cancelled));
    EXPECT_EQ(kept.size().w, 3);
    EXPECT_FALSE(previewOilstr(nullptr, OilstrParams(), source, kept, {}, IRect(4, 4, 4, 9), nullptr));
    EXPECT_EQ(kept.size().w, 3);
}

// Regression hashes of two 96 x 64 crops, looked at (enlarged five times)
// before they were taken: the cat's eye at the defaults (small strokes
// across iris and fur, the pupil dark with its highlight kept, the rim of
// the eye a continuous dark edge) and the astronaut's collar at the "Strong
// Strokes" options with relief (long strokes along the collar's curve, the
// suit's orange flattened into a few strokes, lit without seams or stray
// colours).
TEST(OilFilter, RegressionHashesOfCropsJudgedByEye)
{
    const std::vector<uint8_t> eye = photoCrop("chelsea.png", 140, 70, 96, 64);
    const std::vector<uint8_t> suit = photoCrop("astronaut.png", 150, 230, 96, 64);
    ASSERT_FALSE(eye.empty());
    ASSERT_FALSE(suit.empty());
    const OilstrParams strong{20, 9, 10, 15, 40, 15, 6, 88, 200, 40, 20};
    EXPECT_EQ(fnv1a(paint(eye, 96, 64)), 0x388c4554b8671b38ull);
    EXPECT_EQ(fnv1a(paint(suit, 96, 64, strong)), 0x6eb65e39261f557full);
}

} // namespace OilFilterTestFile

#include "OilFilterTest.moc"
