// The pen-and-ink filter: the two-colour mix, colour swap, flat pictures,
// the pictures shown between stages against the outline tools run one by
// one, step totals, cancellation, extreme sizes, the preview helper and
// regression hashes of crops judged by eye.

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/outline/EdgeDetection.h"
#include "filter/styles/outline/Hysteresis.h"
#include "filter/styles/outline/LabColor.h"
#include "filter/styles/outline/RecursiveGauss.h"
#include "filter/styles/outline/SigmaFilter.h"
#include "filter/styles/outline/StrokeFitting.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/pen/OutlineFilter.h"
#include "filter/window/DataUtils.h"
#include "tests/filter/styles/outline/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace OutlineFilterTestFile {

using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::PixelPlane;
using Pelor::DataStorage::rgba8Format;
using namespace Pelor::Test;

namespace {

// A receiver that stands in for the window: handed to Outline::Filter as a plain QObject, it
// copies the owner's working picture each time it is told to show it. Since Q_OBJECT is used in a
// .cpp file, the class needs the .moc include at the end of the file to link.
class Watcher : public QObject {
    Q_OBJECT
public:
    explicit Watcher(Pelor::DataUtils& d) : data(d) {}
    // Held by reference, so the owner must outlive the watcher; the tests declare the owner first
    // for this reason.
    Pelor::DataUtils& data;
    // One picture per call, in the order of the calls, which lets a test pair index k with the
    // k-th stage.
    std::vector<std::vector<uint8_t>> shown;
public slots:
    // The filter knows nothing of this type, so the slot is reached through Qt's meta-object
    // system; renaming it or changing its signature would not fail to compile but would leave
    // `shown` empty.
    void OnShow()
    {
        // The copy is taken at once because later stages overwrite the same plane. Rows are packed
        // without padding (stride = width x 4), so snapshots compare directly with the filter's
        // own buffers.
        const ISize size = data.workingResult.size();
        std::vector<uint8_t> px(size_t(size.w) * size_t(size.h) * 4);
        Pelor::DataStorage::getData(data.workingResult, IRect(0, 0, size.w, size.h), px.data(),
                                    unsigned(size.w) * 4, rgba8Format);
        shown.push_back(std::move(px));
    }
};

// Notes the announced total at each step beside the sum of the steps. As `totals` is a set, a
// single element at the end proves that the total was the same at every step.
class RecordingProgress : public Pelor::DataStorage::ProgressData {
public:
    void stepBy(int n) override
    {
        // Read before the base class takes the step, so it is the total in force when the step is
        // reported.
        totals.insert(total());
        counted += n;
        ProgressData::stepBy(n);
    }
    std::set<int> totals;
    int counted = 0;
};

// Runs the filter with no owner, progress or receiver, as the plain result that other runs are
// compared with. A failure is reported by EXPECT_TRUE, since the ASSERT macros only work in
// functions returning void; the caller then goes on with whatever is in `dst`.
std::vector<uint8_t> penInk(const std::vector<uint8_t>& src, int w, int h, const OutlineParams& p)
{
    std::vector<uint8_t> dst(src.size(), 0);
    EXPECT_TRUE(Outline::Filter(nullptr, p, src.data(), dst.data(), ISize(w, h), nullptr, nullptr));
    return dst;
}

} // namespace

TEST(OutlineFilter, ComposeMixesTheTwoColoursByStrength)
{
    OutlineParams p;
    p.foreground = QColor(10, 200, 31);
    p.background = QColor(250, 0, 128);
    // Covers both ends, values outside 0..255, which must clamp, and NaN, which must count as no
    // line at all. For 51 the share is 0.2, so red becomes 0.8 x 250 + 0.2 x 10 = 202.
    const std::vector<float> strength = {-5.0f, 0.0f, 51.0f, 127.5f, 255.0f, 300.0f, std::nanf(""), 1.0f};
    std::vector<uint8_t> src(strength.size() * 4);
    // Alphas 0, 30, ... 210 differ for each pixel, and none equals the fill value 99 below, so an
    // alpha left unwritten or taken from another pixel shows up.
    for (size_t i = 0; i < strength.size(); ++i)
        src[4 * i + 3] = uint8_t(30 * i);
    std::vector<uint8_t> dst(src.size(), 99);
    Outline::composeColors({&p, src.data(), dst.data(), strength.data(), strength.size()});
    const int fore[3] = {10, 200, 31}, back[3] = {250, 0, 128};
    for (size_t i = 0; i < strength.size(); ++i) {
        // NaN is sorted out before the clamp because std::clamp would hand it through: its
        // comparisons with NaN are all false.
        const double h = std::isnan(strength[i]) ? 0.0 : std::clamp(double(strength[i]) / 255.0, 0.0, 1.0);
        // Rounding to the nearest byte may be off by one half; the rest allows for float
        // arithmetic.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(dst[4 * i + size_t(c)], (1 - h) * back[c] + h * fore[c], 0.5 + 1e-4) << i << " " << c;
        EXPECT_EQ(dst[4 * i + 3], src[4 * i + 3]);
    }
    EXPECT_EQ(dst[4 * 3], 130) << "half way: (250 + 10) / 2";
}

TEST(OutlineFilter, DefaultsDrawBlackLinesOnWhiteAndSwappingColoursInverts)
{
    const int w = 64, h = 48;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    const std::vector<uint8_t> out = penInk(src, w, h, OutlineParams());
    int white = 0, dark = 0;
    for (size_t i = 0; i < out.size() / 4; ++i) {
        // Black and white mix to pure greys, so the three channels must agree exactly.
        ASSERT_EQ(out[4 * i], out[4 * i + 1]);
        ASSERT_EQ(out[4 * i], out[4 * i + 2]);
        ASSERT_EQ(out[4 * i + 3], src[4 * i + 3]);
        white += out[4 * i] == 255;
        dark += out[4 * i] < 64;
    }
    // Loose bounds: over 1536 of the 3072 pixels are bare paper, yet some real lines were drawn.
    // An all-white or all-black result fails one of the two.
    EXPECT_GT(white, w * h / 2);
    EXPECT_GT(dark, 40);

    OutlineParams a;
    a.foreground = QColor(0, 0, 77);
    a.background = QColor(255, 250, 230);
    OutlineParams b = a;
    std::swap(b.foreground, b.background);
    const std::vector<uint8_t> outA = penInk(src, w, h, a), outB = penInk(src, w, h, b);
    // With line share h the two runs give (1 - h)B + hF and (1 - h)F + hB, which add up to F + B
    // whatever h is: 0 + 255, 0 + 250 and 77 + 230 = 307. The tolerance of 1 covers two roundings
    // of up to one half each.
    const int sums[3] = {255, 250, 307};
    for (size_t i = 0; i < outA.size() / 4; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(outA[4 * i + size_t(c)] + outB[4 * i + size_t(c)], sums[c], 1) << i;
}

TEST(OutlineFilter, FlatPictureGivesThePlainBackground)
{
    std::vector<uint8_t> src(size_t(30 * 20) * 4);
    // One colour everywhere leaves no edge to find, while alpha runs through all byte values and
    // wraps after 255, so a filter that took alpha for picture content would draw lines.
    for (size_t i = 0; i < src.size() / 4; ++i) {
        src[4 * i] = 40, src[4 * i + 1] = 140, src[4 * i + 2] = 240, src[4 * i + 3] = uint8_t(i);
    }
    OutlineParams p;
    p.background = QColor(12, 34, 56);
    // Source and destination are the same buffer, so this also checks that the filter can work in
    // place. The checks below therefore use constants and the pixel index, not the overwritten
    // source.
    ASSERT_TRUE(Outline::Filter(nullptr, p, src.data(), src.data(), ISize(30, 20), nullptr, nullptr));
    for (size_t i = 0; i < src.size() / 4; ++i) {
        ASSERT_EQ(src[4 * i], 12);
        ASSERT_EQ(src[4 * i + 1], 34);
        ASSERT_EQ(src[4 * i + 2], 56);
        ASSERT_EQ(src[4 * i + 3], uint8_t(i));
    }
}

TEST(OutlineFilter, ShowsEachStageAsTheToolsMakeIt)
{
    coreApplication();
    const int w = 48, h = 40;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    OutlineParams p;
    p.foreground = QColor(20, 0, 90);
    Pelor::DataUtils owner;
    // Given the picture's size, so that each snapshot matches the expected pictures pixel for
    // pixel.
    owner.workingResult = PixelPlane(rgba8Format, ISize(w, h));
    Watcher watcher(owner);
    std::vector<uint8_t> dst(src.size(), 0);
    ASSERT_TRUE(Outline::Filter(&owner, p, src.data(), dst.data(), ISize(w, h), nullptr, &watcher));
    EXPECT_EQ(dst, penInk(src, w, h, p)) << "the display does not change the picture";

    // The same stages run one by one.
    const size_t n = size_t(w * h);
    // Lab planes hold three floats a pixel, `m` and `s` one. `s` is the line strength that becomes
    // the picture; `m` is filled by the edge detection and used again by the compression and the
    // thickening.
    std::vector<float> lab(3 * n), smoothed(3 * n), scratch(3 * n), m(n), s(n);
    for (size_t i = 0; i < n; ++i)
        Outline::rgbToLab(src[4 * i], src[4 * i + 1], src[4 * i + 2], lab[3 * i], lab[3 * i + 1], lab[3 * i + 2]);
    ASSERT_TRUE(Outline::sigmaFilter(4, 4.0f, w, h, lab.data(), smoothed.data(), scratch.data(), nullptr, nullptr));
    const float gain = std::pow(p.sensitivity, 4.0f);
    ASSERT_TRUE(Outline::detectEdges(w, h, smoothed.data(), m.data(), s.data(), true, p.detail, gain, nullptr, nullptr));
    std::vector<std::vector<uint8_t>> expected;
    // Captures by reference, so each call mixes the colours from `s` as the latest stage left it.
    // The order of the calls below is thus the order of the expected pictures.
    auto compose = [&] {
        std::vector<uint8_t> picture(src.size());
        Outline::composeColors({&p, src.data(), picture.data(), s.data(), n});
        expected.push_back(picture);
    };
    compose();
    Outline::compressEdges(s.data(), m.data(), n);
    compose();
    ASSERT_TRUE(Outline::hysteresis(w, h, s.data(), nullptr));
    compose();
    ASSERT_TRUE(Outline::thickenLines(w, h, s.data(), m.data(), p.reg, p.thickness, nullptr, nullptr));
    compose();
    // Shown are the edges as detected, compressed, after hysteresis and thickened. The final
    // smoothing has no show of its own; its picture is expected[4], compared with the destination
    // below.
    ASSERT_EQ(watcher.shown.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        const auto& shown = watcher.shown[k];
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) // rounding of the exact-gain power may differ by a step
                ASSERT_NEAR(shown[4 * i + size_t(c)], expected[k][4 * i + size_t(c)], 1) << "show " << k << " px " << i;
    }
    // Works on `s` in place, with the Lab scratch buffer used again as work space.
    ASSERT_TRUE(Outline::recursiveGauss(w, h, s.data(), scratch.data(), nullptr, nullptr, p.smoothA));
    compose();
    // Runs over all four bytes of each pixel, so alpha is checked here too, unlike in the
    // comparison of the shown pictures.
    for (size_t i = 0; i < dst.size(); ++i)
        ASSERT_NEAR(dst[i], expected[4][i], 1) << i;
}

TEST(OutlineFilter, CountsItsStepsAndStopsWhenCancelled)
{
    const int w = 32, h = 24;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    // A smoothing of 0 leaves out the last stage, and its step must then vanish from the announced
    // total as well, or the progress would end at 8 of 9.
    for (float smoothA : {0.6f, 0.0f}) {
        OutlineParams p;
        p.smoothA = smoothA;
        RecordingProgress progress;
        std::vector<uint8_t> dst(src.size());
        ASSERT_TRUE(Outline::Filter(nullptr, p, src.data(), dst.data(), ISize(w, h), &progress, nullptr));
        const int total = smoothA > 0 ? 9 : 8;
        EXPECT_EQ(progress.totals, std::set<int>{total});
        EXPECT_EQ(progress.counted, total);
        // Depth 0 means that no progress stage was left open on return.
        EXPECT_EQ(progress.stageDepth(), 0);
    }
    coreApplication();
    Pelor::DataUtils owner;
    owner.workingResult = PixelPlane(rgba8Format, ISize(w, h));
    Watcher watcher(owner);
    // Cancelled before the start, once without and once with a receiver: either way the filter
    // returns false, the marker value 7 survives in the destination and nothing is shown. The
    // casts give both list elements the one type that the loop needs.
    for (QObject* receiver : {static_cast<QObject*>(nullptr), static_cast<QObject*>(&watcher)}) {
        Pelor::DataStorage::ProgressData progress;
        progress.setCanceled(true);
        std::vector<uint8_t> dst(src.size(), 7);
        EXPECT_FALSE(Outline::Filter(&owner, OutlineParams(), src.data(), dst.data(), ISize(w, h), &progress, receiver));
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 7; }));
        EXPECT_TRUE(watcher.shown.empty());
    }
}

// Pictures of the least side (8 pixels) and more finish, the shown one as
// the unshown one; narrower or lower ones are refused and their destination
// is left alone.
TEST(OutlineFilter, ExtremeSizesFinishOrAreRefusedUnderTheLeastSide)
{
    coreApplication();
    // The size lists below are built around this limit, so a changed limit stops the test here
    // instead of failing size by size.
    ASSERT_EQ(Pelor::Filter::leastSide(Pelor::Filter::StylePenInk), 8);
    // Both sides at the limit, each side alone at the limit, and a very long strip.
    for (const auto& [w, h] : {std::pair{8, 8}, {8, 40}, {40, 8}, {8, 9}, {30001, 8}}) {
        const std::vector<uint8_t> src = shapesPicture(w, h);
        const std::vector<uint8_t> out = penInk(src, w, h, OutlineParams());
        Pelor::DataUtils owner;
        owner.workingResult = PixelPlane(rgba8Format, ISize(w, h));
        Watcher watcher(owner);
        std::vector<uint8_t> watched(src.size());
        ASSERT_TRUE(Outline::Filter(&owner, OutlineParams(), src.data(), watched.data(), ISize(w, h), nullptr,
                                    &watcher));
        EXPECT_EQ(watched, out) << w << "x" << h;
        for (size_t i = 0; i < src.size() / 4; ++i)
            ASSERT_EQ(out[4 * i + 3], src[4 * i + 3]);
    }
    // Each size has at least one side under 8; a long other side, as in 30001 x 7, does not make
    // up for it.
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 40}, {40, 1}, {2, 2}, {3, 5}, {7, 7}, {7, 40}, {40, 7}, {30001, 7}}) {
        const std::vector<uint8_t> src = shapesPicture(w, h);
        std::vector<uint8_t> dst(src.size(), 7);
        EXPECT_FALSE(Outline::Filter(nullptr, OutlineParams(), src.data(), dst.data(), ISize(w, h), nullptr, nullptr))
            << w << "x" << h;
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 7; })) << w << "x" << h;
    }
    // An empty picture is a success with nothing to do, even though its height of 7 is under the
    // least side: emptiness counts before the refusal.
    std::vector<uint8_t> none;
    EXPECT_TRUE(Outline::Filter(nullptr, OutlineParams(), none.data(), none.data(), ISize(0, 7), nullptr, nullptr));
}

TEST(OutlineFilter, PreviewReplacesTheDestinationWithTheRectangle)
{
    const int W = 70, H = 50;
    const std::vector<uint8_t> full = shapesPicture(W, H);
    PixelPlane source(rgba8Format, ISize(W, H));
    Pelor::DataStorage::setData(source, IRect(0, 0, W, H), full.data(), unsigned(W) * 4, rgba8Format);
    // Starts away from the origin, so a preview that ignored the offset would give other pixels.
    const IRect rect(5, 10, 65, 45);
    std::vector<uint8_t> expected(size_t(rect.width() * rect.height()) * 4);
    Pelor::DataStorage::getData(source, rect, expected.data(), unsigned(rect.width()) * 4, rgba8Format);
    // The rectangle is cut out first and filtered alone, so the preview must not let pixels
    // outside it influence the lines at its border.
    ASSERT_TRUE(Outline::Filter(nullptr, OutlineParams(), expected.data(), expected.data(), rect.size(), nullptr,
                                nullptr));
    // Starts as a default plane; the preview has to give it the rectangle's size and format
    // itself.
    PixelPlane destination;
    ASSERT_TRUE(Outline::FilterPreview(nullptr, OutlineParams(), source, destination, rect, nullptr));
    ASSERT_EQ(destination.size(), rect.size());
    std::vector<uint8_t> got(expected.size());
    Pelor::DataStorage::getData(destination, IRect(0, 0, rect.width(), rect.height()), got.data(),
                                unsigned(rect.width()) * 4, rgba8Format);
    EXPECT_EQ(got, expected);
}

TEST(OutlineFilter, RegressionCropsJudgedByEye)
{
    // Each crop was rendered and looked at: the astronaut's hair, brow and eye
    // as black ink lines on white (hair strands, eyelids, brow); the cat's
    // eye and the fur above it in the dark blue, broad, soft lines of "Pen
    // Sketch"; the camera man's hair line, brow and eye in the bold, hard
    // black of "Photocopy". No speckle fields, seams or grey washes over the
    // paper.
    auto preset = [](std::initializer_list<std::pair<const char*, const char*>> values) {
        // Goes through the preset codes and their text values rather than setting the fields, so
        // the crops also cover the conversion from presets to parameters.
        PresetValues v;
        for (const auto& [code, value] : values)
            setPresetString(v, keyFromString(code), value);
        OutlineParams p;
        outlineParamsFromPreset(v, p);
        return p;
    };
    const OutlineParams sketch = preset({{"kLDe", "71"}, {"kLSe", "42"}, {"kLTh", "86"}, {"kLRe", "5"},
                                         {"kLSA", "5"}, {"kLFo", "RGB(0/0/0.3)"}, {"kLBa", "RGB(1/1/1)"}});
    const OutlineParams photocopy = preset({{"kLDe", "93"}, {"kLSe", "40"}, {"kLTh", "73"}, {"kLRe", "1"},
                                            {"kLSA", "74"}});
    const struct {
        const char* photo;
        int left, top;
        OutlineParams params;
        // Hash over every byte of the result, alpha included: a change of one level in one pixel
        // fails. A new value belongs here only after the crop has been looked at again.
        uint64_t hash;
    } cases[] = {
        {"astronaut.png", 150, 60, OutlineParams(), 0x084d447aa9021d81ull},
        {"chelsea.png", 100, 60, sketch, 0x666581c7edcd42a6ull},
        {"camera.png", 190, 90, photocopy, 0xf668889c7c8829e9ull},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> src = photoCrop(c.photo, c.left, c.top, 96, 64);
        // Stops when the crop could not be had, as the filter would otherwise be given a 96 x 64
        // size with no pixels behind it.
        ASSERT_FALSE(src.empty());
        const std::vector<uint8_t> out = penInk(src, 96, 64, c.params);
        // The message prints the hash obtained in hexadecimal, in the form used in the table.
        EXPECT_EQ(fnv1a(out), c.hash) << c.photo << std::hex << " 0x" << fnv1a(out);
    }
}

} // namespace OutlineFilterTestFile

#include "OutlineFilterTest.moc"
