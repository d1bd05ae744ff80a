// The comics filter: composition of region colours and outline, alpha
// copied, flat result of a flat picture, cancellation, tiny and extreme
// sizes (also with the progressive display, whose quarter picture may be a
// single pixel wide), the region-by-region display, the preview helper, and
// regression hashes of crops judged by eye.

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/outline/LabColor.h"
#include "filter/styles/outline/PosterCore.h"
#include "filter/window/DataUtils.h"
#include "tests/filter/styles/outline/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PosterFilterTestFile {

using Pelor::IRect;
using Pelor::DataStorage::PixelPlane;
using Pelor::DataStorage::rgba8Format;
using namespace Pelor::Test;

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
        Pelor::DataStorage::getData(data.workingResult, IRect(0, 0, size.w, size.h), px.data(),
                                    unsigned(size.w) * 4, rgba8Format);
        shown.push_back(std::move(px));
    }
};

struct Owner {
    Pelor::DataUtils data;
    Watcher watcher{data};
    Owner(int w, int h)
    {
        coreApplication();
        data.workingResult = PixelPlane(rgba8Format, Pelor::ISize(w, h));
    }
};

std::vector<uint8_t> comics(const std::vector<uint8_t>& src, int w, int h, const PosterParams& p,
                            QObject* receiver = nullptr, Pelor::DataUtils* owner = nullptr)
{
    std::vector<uint8_t> dst(src.size(), 0);
    EXPECT_TRUE(Poster::Filter(owner, p, src.data(), dst.data(), IRect(0, 0, w, h), nullptr, receiver));
    return dst;
}

} // namespace

TEST(PosterFilter, ComposesRegionColoursWithTheOutline)
{
    const int w = 48, h = 40;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    for (bool edges : {true, false}) {
        PosterParams p;
        p.edges = edges;
        p.thickness = 1.0f; // broad lines: many partly dark pixels
        const std::vector<uint8_t> out = comics(src, w, h, p);

        // The same segmentation run directly, composed in double precision.
        std::vector<float> lab(3 * size_t(w * h)), outline(size_t(w * h), 0.0f);
        std::vector<int> labels(size_t(w * h));
        for (size_t i = 0; i < labels.size(); ++i)
            Outline::rgbToLab(src[4 * i], src[4 * i + 1], src[4 * i + 2], lab[3 * i], lab[3 * i + 1], lab[3 * i + 2]);
        ASSERT_TRUE(Poster::FilterCore(p, IRect(0, 0, w, h), lab.data(), labels.data(), outline.data(), true, nullptr,
                                       nullptr));
        int partly = 0, black = 0;
        for (size_t i = 0; i < labels.size(); ++i) {
            const double k = edges ? std::clamp(1.0 - double(outline[i]) / 255.0, 0.0, 1.0) : 1.0;
            partly += k > 0.2 && k < 0.8;
            black += k == 0.0;
            float rgb[3];
            Outline::labToRgb(lab[3 * i], lab[3 * i + 1], lab[3 * i + 2], rgb[0], rgb[1], rgb[2]);
            for (int c = 0; c < 3; ++c) {
                const double expected = std::clamp(std::round(rgb[c] * k), 0.0, 255.0);
                ASSERT_NEAR(out[4 * i + size_t(c)], expected, edges ? 1.0 : 0.0) << i;
            }
            ASSERT_EQ(out[4 * i + 3], src[4 * i + 3]) << "alpha is copied";
        }
        if (edges) {
            EXPECT_GT(partly, 10);
            EXPECT_GT(black, 5);
        }
    }
}

TEST(PosterFilter, FlatPictureStaysFlatAndAlphaIsKept)
{
    const int w = 37, h = 23;
    std::vector<uint8_t> src(size_t(w * h) * 4);
    for (size_t i = 0; i < src.size() / 4; ++i) {
        src[4 * i] = 200, src[4 * i + 1] = 120, src[4 * i + 2] = 30;
        src[4 * i + 3] = uint8_t(i * 11);
    }
    std::vector<uint8_t> inPlace = src;
    ASSERT_TRUE(Poster::Filter(nullptr, PosterParams(), inPlace.data(), inPlace.data(), IRect(0, 0, w, h), nullptr,
                               nullptr));
    for (size_t i = 0; i < inPlace.size() / 4; ++i) {
        EXPECT_NEAR(inPlace[4 * i], 200, 1);
        EXPECT_NEAR(inPlace[4 * i + 1], 120, 1);
        EXPECT_NEAR(inPlace[4 * i + 2], 30, 1);
        EXPECT_EQ(inPlace[4 * i], inPlace[0]);
        EXPECT_EQ(inPlace[4 * i + 1], inPlace[1]);
        EXPECT_EQ(inPlace[4 * i + 2], inPlace[2]);
        EXPECT_EQ(inPlace[4 * i + 3], src[4 * i + 3]);
    }
}

TEST(PosterFilter, CancelledBeforeStartWritesNothing)
{
    const int w = 64, h = 48;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    Owner owner(w, h);
    for (QObject* receiver : {static_cast<QObject*>(nullptr), static_cast<QObject*>(&owner.watcher)}) {
        std::vector<uint8_t> dst(src.size(), 17);
        Pelor::DataStorage::ProgressData progress;
        progress.setCanceled(true);
        EXPECT_FALSE(Poster::Filter(&owner.data, PosterParams(), src.data(), dst.data(), IRect(0, 0, w, h), &progress,
                                    receiver));
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 17; }));
        EXPECT_TRUE(owner.watcher.shown.empty());
        EXPECT_EQ(progress.stageDepth(), 0);
    }
}

TEST(PosterFilter, ExtremeSizesFinishWithAndWithoutDisplay)
{
    // The progressive display gives the picture painted without it, at the
    // least side and on strips of it. Under the least side (16 pixels) a
    // picture is refused and its destination left alone.
    ASSERT_EQ(Pelor::Filter::leastSide(Pelor::Filter::StyleComics), 16);
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 40}, {40, 1}, {3, 3}, {4, 4}, {8, 8}, {15, 15}, {15, 300},
                               {300, 15}, {2, 300}, {30001, 3}}) {
        const std::vector<uint8_t> src = shapesPicture(w, h);
        std::vector<uint8_t> dst(src.size(), 7);
        EXPECT_FALSE(Poster::Filter(nullptr, PosterParams(), src.data(), dst.data(), IRect(0, 0, w, h), nullptr,
                                    nullptr))
            << w << "x" << h;
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 7; })) << w << "x" << h;
    }
    for (const auto& [w, h] :
         {std::pair{16, 16}, {16, 40}, {40, 16}, {17, 17}, {16, 19}, {19, 16}, {16, 300}, {30001, 16}}) {
        const std::vector<uint8_t> src = shapesPicture(w, h);
        const std::vector<uint8_t> plain = comics(src, w, h, PosterParams());
        Owner owner(w, h);
        const std::vector<uint8_t> watched = comics(src, w, h, PosterParams(), &owner.watcher, &owner.data);
        EXPECT_EQ(watched, plain) << w << "x" << h;
        for (size_t i = 0; i < src.size() / 4; ++i)
            ASSERT_EQ(plain[4 * i + 3], src[4 * i + 3]);
    }
}

TEST(PosterFilter, ProgressiveDisplayPaintsQuarterRegionsOnWhite)
{
    const int w = 96, h = 64;
    const std::vector<uint8_t> src = photoCrop("astronaut.png", 150, 60, w, h);
    ASSERT_FALSE(src.empty());
    const std::vector<uint8_t> plain = comics(src, w, h, PosterParams());
    Owner owner(w, h);
    const std::vector<uint8_t> watched = comics(src, w, h, PosterParams(), &owner.watcher, &owner.data);
    EXPECT_EQ(watched, plain) << "the display does not change the picture";

    // Quarter 24 x 16: a show every 384 / 64 = 6 quarter pixels, 64 shows in
    // all, the last with every block painted.
    const auto& shown = owner.watcher.shown;
    ASSERT_EQ(shown.size(), 64u);
    size_t previousWhite = size_t(w * h) + 1;
    for (const auto& picture : shown) {
        size_t white = 0;
        for (int qy = 0; qy < 16; ++qy)
            for (int qx = 0; qx < 24; ++qx) {
                // Every 4 x 4 block is one colour: white or a region colour.
                const uint8_t* first = &picture[4 * size_t(4 * qy * w + 4 * qx)];
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x) {
                        const uint8_t* p = &picture[4 * size_t((4 * qy + y) * w + 4 * qx + x)];
                        ASSERT_TRUE(std::equal(p, p + 3, first));
                    }
                white += first[0] == 255 && first[1] == 255 && first[2] == 255;
            }
        EXPECT_LT(white, previousWhite) << "every show adds painted blocks";
        previousWhite = white;
    }
    EXPECT_EQ(previousWhite, 0u);
}

TEST(PosterFilter, WorkerThreadWaitsForTheReceiver)
{
    const int w = 64, h = 40;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    Owner owner(w, h);
    std::vector<uint8_t> dst(src.size(), 0);
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        ok = Poster::Filter(&owner.data, PosterParams(), src.data(), dst.data(), IRect(0, 0, w, h), nullptr,
                            &owner.watcher);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(ok);
    // Quarter 16 x 10: a show every 160 / 64 = 2 quarter pixels.
    EXPECT_EQ(owner.watcher.shown.size(), 80u);
    EXPECT_EQ(dst, comics(src, w, h, PosterParams()));
}

TEST(PosterFilter, PreviewReplacesTheDestinationWithTheRectangle)
{
    const int W = 80, H = 60;
    const std::vector<uint8_t> full = shapesPicture(W, H);
    PixelPlane source(rgba8Format, Pelor::ISize(W, H));
    Pelor::DataStorage::setData(source, IRect(0, 0, W, H), full.data(), unsigned(W) * 4, rgba8Format);
    const IRect rect(20, 8, 70, 48);
    std::vector<uint8_t> crop(size_t(rect.width() * rect.height()) * 4);
    Pelor::DataStorage::getData(source, rect, crop.data(), unsigned(rect.width()) * 4, rgba8Format);
    std::vector<uint8_t> expected = crop;
    ASSERT_TRUE(Poster::Filter(nullptr, PosterParams(), expected.data(), expected.data(), rect, nullptr, nullptr));

    PixelPlane destination(rgba8Format, Pelor::ISize(3, 3));
    ASSERT_TRUE(Poster::FilterPreview(nullptr, PosterParams(), source, destination, rect, nullptr));
    ASSERT_EQ(destination.size(), rect.size());
    std::vector<uint8_t> got(expected.size());
    Pelor::DataStorage::getData(destination, IRect(0, 0, rect.width(), rect.height()), got.data(),
                                unsigned(rect.width()) * 4, rgba8Format);
    EXPECT_EQ(got, expected);

    Pelor::DataStorage::ProgressData progress;
    progress.setCanceled(true);
    PixelPlane untouched(rgba8Format, Pelor::ISize(3, 3));
    EXPECT_FALSE(Poster::FilterPreview(nullptr, PosterParams(), source, untouched, rect, &progress));
    EXPECT_EQ(untouched.size(), Pelor::ISize(3, 3));
}

TEST(PosterFilter, RegressionCropsJudgedByEye)
{
    // Each crop was rendered and looked at: the astronaut's hair, brow and eye
    // as flat skin and hair tones with dark outlines along the hair line, brow
    // and eyelids; the cat's eye with the heavy, broad lines of "Bright
    // Lines" around the eye and along the whiskers over flat fur; the same
    // face without outlines as flat regions only. No seams, stripes, wrapped
    // colours or blown-out areas.
    PosterParams bright; // the "Bright Lines" preset
    PresetValues values;
    for (const auto& [code, value] : {std::pair{"kPDD", 20}, {"kPCD", 53}, {"kPLP", 64}, {"kPSS", 10}, {"kPiE", 1},
                                      {"kPDe", 67}, {"kPSe", 49}, {"kPTh", 78}, {"kPRe", 8}, {"kPSA", 40}})
        setPresetInt(values, keyFromString(code), value);
    posterParamsFromPreset(values, bright);
    PosterParams flat;
    flat.edges = false;
    const struct {
        const char* photo;
        int left, top;
        const PosterParams* params;
        uint64_t hash;
    } cases[] = {
        {"astronaut.png", 150, 60, nullptr, 0x1f7c595ef66be344ull},
        {"chelsea.png", 100, 60, &bright, 0x7e6cda8d5f777317ull},
        {"astronaut.png", 150, 60, &flat, 0xa4fb981b00853162ull},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> src = photoCrop(c.photo, c.left, c.top, 96, 64);
        ASSERT_FALSE(src.empty());
        const std::vector<uint8_t> out = comics(src, 96, 64, c.params ? *c.params : PosterParams());
        EXPECT_EQ(fnv1a(out), c.hash) << c.photo << std::hex << " 0x" << fnv1a(out);
    }
}

} // namespace PosterFilterTestFile

#include "PosterFilterTest.moc"
