// The whole pastel filter: alpha kept in both buffer modes, the same picture
// from the same input, cancellation before the start, inside the
// preparation and during the strokes (false, nothing written without a
// receiver), tiny and extreme sizes, direction lines from outside, the white
// canvas shown to a receiver, the preview helper, and regression hashes of
// crops judged by eye.

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/PaintStyleParams.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/pastel/PastelFilter.h"
#include "filter/styles/pastel/PastelStrokes.h"
#include "filter/window/DataUtils.h"
#include "tests/filter/styles/outline/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PastelFilterTestFile {

using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::PixelPlane;
using Pelor::DataStorage::rgba8Format;
using namespace Pelor::Test;

namespace {

std::vector<uint8_t> pastel(const std::vector<uint8_t>& src, int w, int h, const PastelParams& p = PastelParams(),
                            const Pelor::OutlineList& lines = {}, Pelor::DataStorage::ProgressData* progress = nullptr)
{
    std::vector<uint8_t> dst(src.size(), 0);
    EXPECT_TRUE(Pastel::Filter(nullptr, p, src.data(), dst.data(), IRect(0, 0, w, h), ISize(w, h), lines, progress,
                               nullptr));
    return dst;
}

// Counts the pictures shown and keeps the first (the owner's working result
// at OnShow()).
class ShowCounter : public QObject {
    Q_OBJECT
public:
    explicit ShowCounter(Pelor::DataUtils& d) : data(d) {}
    Pelor::DataUtils& data;
    int shows = 0;
    std::vector<uint8_t> first;
public slots:
    void OnShow()
    {
        if (shows++ > 0)
            return;
        const ISize size = data.workingResult.size();
        first.assign(size_t(size.w) * size_t(size.h) * 4, 0);
        Pelor::DataStorage::getData(data.workingResult, IRect(0, 0, size.w, size.h), first.data(),
                                    unsigned(size.w) * 4, rgba8Format);
    }
};

// Sets the cancel flag once a stage with the given step total has counted
// `after` steps, and counts the steps from then on.
class CancelInStage : public Pelor::DataStorage::ProgressData {
public:
    CancelInStage(int64_t total, int after) : total_(total), after_(after) {}
    void step() override
    {
        ProgressData::step();
        if (isCanceled())
            ++late;
        else if (total() == total_ && done() >= after_)
            setCanceled(true);
    }
    int late = 0;

private:
    int64_t total_;
    int after_;
};

} // namespace

TEST(PastelFilter, AlphaIsTheSourcesAndOneBufferEqualsTwo)
{
    const int w = 70, h = 50;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    std::vector<uint8_t> two(src.size(), 0x5a);
    ASSERT_TRUE(Pastel::Filter(nullptr, PastelParams(), src.data(), two.data(), IRect(0, 0, w, h), ISize(w, h), {},
                               nullptr, nullptr));
    std::vector<uint8_t> one = src;
    ASSERT_TRUE(Pastel::Filter(nullptr, PastelParams(), one.data(), one.data(), IRect(0, 0, w, h), ISize(w, h), {},
                               nullptr, nullptr));
    EXPECT_EQ(one, two);
    for (size_t i = 0; i < src.size() / 4; ++i)
        ASSERT_EQ(two[4 * i + 3], src[4 * i + 3]) << i;
    EXPECT_EQ(pastel(src, w, h), two) << "the same picture every time";
}

// Results do not depend on other runs at the same time: every generator is
// the call's own.
TEST(PastelFilter, ConcurrentRunsGiveTheSamePicture)
{
    const int w = 48, h = 40;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    const std::vector<uint8_t> alone = pastel(src, w, h);
    std::vector<std::vector<uint8_t>> results(3);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&] { r = pastel(src, w, h); });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, alone);
}

TEST(PastelFilter, CancelledBeforeStartWritesNothing)
{
    const int w = 40, h = 30;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    coreApplication();
    Pelor::DataUtils data;
    data.workingResult = PixelPlane(rgba8Format, ISize(w, h));
    ShowCounter counter(data);
    for (QObject* receiver : {static_cast<QObject*>(nullptr), static_cast<QObject*>(&counter)}) {
        std::vector<uint8_t> dst(src.size(), 17);
        Pelor::DataStorage::ProgressData progress;
        progress.setCanceled(true);
        EXPECT_FALSE(Pastel::Filter(&data, PastelParams(), src.data(), dst.data(), IRect(0, 0, w, h), ISize(w, h),
                                    {}, &progress, receiver));
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 17; }));
        EXPECT_EQ(counter.shows, 0);
        EXPECT_EQ(progress.stageDepth(), 0);
    }
}

// A cancel during the strokes ends the run after that stroke and is
// reported: false, and without a receiver nothing is written, so no partial
// painting is taken for a finished one. The same holds inside the
// preparation (the smoothing's rows).
TEST(PastelFilter, CancelledRunsReportFailureAndWriteNothing)
{
    const int w = 40, h = 30;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    const int64_t strokes = Pastel::strokeSettings(PastelParams(), Pastel::diagonalLength(w, h), w, h).strokes;
    ASSERT_EQ(strokes, 5000);
    for (const auto& [total, after] : {std::pair<int64_t, int>{strokes, 1}, {strokes, 2500}, {strokes, 4999},
                                       {2 * h, 5}}) {
        SCOPED_TRACE(testing::Message() << total << " " << after);
        CancelInStage cancel(total, after);
        std::vector<uint8_t> dst(src.size(), 17);
        EXPECT_FALSE(Pastel::Filter(nullptr, PastelParams(), src.data(), dst.data(), IRect(0, 0, w, h), ISize(w, h),
                                    {}, &cancel, nullptr));
        EXPECT_TRUE(cancel.isCanceled());
        EXPECT_EQ(cancel.late, 0) << "no step after the cancel";
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 17; }));
        EXPECT_EQ(cancel.stageDepth(), 0);
    }
    // Not cancelled: the whole run counts its strokes and succeeds.
    Pelor::DataStorage::ProgressData progress;
    pastel(src, w, h, PastelParams(), {}, &progress);
    EXPECT_EQ(progress.stageDepth(), 0);
}

// Every size from the least side (2 pixels) on finishes, thin strips
// included; a picture of one pixel across is refused and its destination
// left alone.
TEST(PastelFilter, ExtremeSizesFinish)
{
    ASSERT_EQ(Pelor::Filter::leastSide(Pelor::Filter::StylePastel), 2);
    PastelParams light;
    light.density = 5.0f; // the fewest strokes
    for (const auto& [w, h] : {std::pair{2, 2}, {2, 57}, {57, 2}, {3, 2}, {2, 40}, {30001, 2}, {2, 30001}}) {
        if (kSanitized && w * h > 1000 && w == 2) // 1.5 million strokes each; one long line suffices there
            continue;
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const std::vector<uint8_t> src = shapesPicture(w, h);
        const std::vector<uint8_t> out = pastel(src, w, h, w * h > 1000 ? light : PastelParams());
        for (size_t i = 0; i < src.size() / 4; ++i)
            ASSERT_EQ(out[4 * i + 3], src[4 * i + 3]);
    }
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 2}, {2, 1}, {1, 57}, {57, 1}, {30001, 1}, {1, 30001}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const std::vector<uint8_t> src = shapesPicture(w, h);
        std::vector<uint8_t> dst(src.size(), 7);
        EXPECT_FALSE(Pastel::Filter(nullptr, PastelParams(), src.data(), dst.data(), IRect(0, 0, w, h), ISize(w, h),
                                    {}, nullptr, nullptr));
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 7; }));
    }
    // An empty rectangle paints nothing and succeeds.
    uint8_t px[4] = {1, 2, 3, 4};
    EXPECT_TRUE(Pastel::Filter(nullptr, PastelParams(), px, px, IRect(5, 5, 5, 9), ISize(10, 10), {}, nullptr,
                               nullptr));
    EXPECT_EQ(px[0], 1);
}

// Out-of-range records and whole-image sizes are taken safely: the record
// within its ranges, a whole image smaller than the rectangle or empty.
TEST(PastelFilter, OddRecordsAndSizesAreTakenSafely)
{
    const int w = 30, h = 20;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    PastelParams wild;
    wild.intensity = 0.0f;
    wild.density = std::numeric_limits<float>::quiet_NaN();
    wild.maxLength = 100000;
    wild.smoothing = 40;
    PastelParams tamed = limitedPastelParams(wild);
    EXPECT_EQ(pastel(src, w, h, wild), pastel(src, w, h, tamed));
    for (const ISize full : {ISize(0, 0), ISize(-5, 7), ISize(3, 2)}) {
        std::vector<uint8_t> dst(src.size());
        EXPECT_TRUE(Pastel::Filter(nullptr, PastelParams(), src.data(), dst.data(), IRect(0, 0, w, h), full, {},
                                   nullptr, nullptr));
    }
}

// Lines with non-finite or huge coordinates and very many lines finish
// quickly; a drawn line changes the painting near it.
TEST(PastelFilter, DirectionLinesFromOutsideAreSafe)
{
    const int w = 48, h = 32;
    const std::vector<uint8_t> src = photoCrop("chelsea.png", 200, 100, w, h);
    ASSERT_FALSE(src.empty());
    const float inf = std::numeric_limits<float>::infinity();
    Pelor::OutlineList hostile = {{inf, 0, 10, 10}, {-1e38f, -1e38f, 1e38f, 1e38f}, {5, 5, 5, 5}};
    hostile.append(Pelor::OutlineList(50000, Pelor::OutlineLine{1e9f, 3, -1e9f, 3}));
    const std::vector<uint8_t> plain = pastel(src, w, h);
    const std::vector<uint8_t> withHostile = pastel(src, w, h, PastelParams(), hostile);
    const std::vector<uint8_t> withLine = pastel(src, w, h, PastelParams(), {{0, 16, 48, 16}});
    EXPECT_NE(withLine, plain);
    EXPECT_NE(withHostile, plain);
}

// With a receiver the white canvas is shown before the strokes; the picture
// itself does not change.
TEST(PastelFilter, ReceiverSeesTheWhiteCanvasFirst)
{
    const int w = 40, h = 30;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    const std::vector<uint8_t> plain = pastel(src, w, h);
    coreApplication();
    Pelor::DataUtils data;
    data.workingResult = PixelPlane(rgba8Format, ISize(w, h));
    ShowCounter counter(data);
    std::vector<uint8_t> dst(src.size(), 0);
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        ok = Pastel::Filter(&data, PastelParams(), src.data(), dst.data(), IRect(0, 0, w, h), ISize(w, h), {},
                            nullptr, &counter);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_GE(counter.shows, 1);
    EXPECT_EQ(dst, plain);
    ASSERT_EQ(counter.first.size(), dst.size());
    for (size_t i = 0; i < counter.first.size(); i += 4)
        ASSERT_TRUE(counter.first[i] == 255 && counter.first[i + 1] == 255 && counter.first[i + 2] == 255) << i;
}

TEST(PastelFilter, PreviewReplacesTheResultWithTheRectangle)
{
    const int W = 80, H = 60;
    const std::vector<uint8_t> full = shapesPicture(W, H);
    PixelPlane source(rgba8Format, ISize(W, H));
    Pelor::DataStorage::setData(source, IRect(0, 0, W, H), full.data(), unsigned(W) * 4, rgba8Format);
    const IRect rect(20, 8, 70, 48);
    const Pelor::OutlineList lines = {{20, 30, 70, 30}};
    std::vector<uint8_t> expected(size_t(rect.width() * rect.height()) * 4);
    Pelor::DataStorage::getData(source, rect, expected.data(), unsigned(rect.width()) * 4, rgba8Format);
    ASSERT_TRUE(Pastel::Filter(nullptr, PastelParams(), expected.data(), expected.data(), rect, ISize(W, H), lines,
                               nullptr, nullptr));

    PixelPlane result(rgba8Format, ISize(3, 3));
    ASSERT_TRUE(Pastel::FilterPreview(nullptr, PastelParams(), source, result, lines, rect, nullptr));
    ASSERT_EQ(result.size(), rect.size());
    std::vector<uint8_t> got(expected.size());
    Pelor::DataStorage::getData(result, IRect(0, 0, rect.width(), rect.height()), got.data(),
                                unsigned(rect.width()) * 4, rgba8Format);
    EXPECT_EQ(got, expected);

    Pelor::DataStorage::ProgressData progress;
    progress.setCanceled(true);
    PixelPlane untouched(rgba8Format, ISize(3, 3));
    EXPECT_FALSE(Pastel::FilterPreview(nullptr, PastelParams(), source, untouched, lines, rect, &progress));
    EXPECT_EQ(untouched.size(), ISize(3, 3));
}

TEST(PastelFilter, RegressionCropsJudgedByEye)
{
    // Each 96 x 64 crop was rendered, enlarged four times and looked at
    // beside its source: the astronaut's hair, brow and eyes at the default
    // options as short chalk strokes running with the hair and across the
    // forehead, the face in warm light tones with the white paper showing
    // between strokes, the eyes and brows kept; the cat's fur and eye with
    // the heaviest options (widest, densest, most opaque strokes, one
    // candidate per start) as strokes following the fur around the eye, the
    // pupil and its highlight kept. No seams, stripes, wrapped colours or
    // black or white blowouts. Looked at again once pixels showing more
    // paper than chalk took the ground of the photo's colours: the same
    // strokes, fewer bare flecks of paper between them.
    PastelParams heavy;
    PresetValues values;
    for (const auto& [code, value] : {std::pair{"kAWS", 100}, {"kAMi", 5}, {"kAMa", 100}, {"kASS", 100},
                                      {"kALS", 0}, {"kANS", 100}, {"kASe", 1}})
        setPresetInt(values, keyFromString(code), value);
    pastelParamsFromPreset(values, heavy);
    const struct {
        const char* photo;
        int left, top;
        const PastelParams* params;
        uint64_t hash;
    } cases[] = {
        {"astronaut.png", 150, 60, nullptr, 0x084adf35af87e1adull},
        {"chelsea.png", 100, 60, &heavy, 0xe54cb8a7ba25f935ull},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> src = photoCrop(c.photo, c.left, c.top, 96, 64);
        ASSERT_FALSE(src.empty());
        const std::vector<uint8_t> out = pastel(src, 96, 64, c.params ? *c.params : PastelParams());
        EXPECT_EQ(fnv1a(out), c.hash) << c.photo << std::hex << " 0x" << fnv1a(out);
    }
}

} // namespace PastelFilterTestFile

#include "PastelFilterTest.moc"
