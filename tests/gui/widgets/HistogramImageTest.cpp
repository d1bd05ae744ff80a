// The histogram image against bar heights computed here from the counts.

#include "gui/widgets/HistogramImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace HistogramImageTestFile {

namespace {

using Pelor::DataStorage::HistogramData;
using Pelor::GUI::drawHistogramImage;

const QRgb kBack = 0xff202020;
const QRgb kFore = 0xffc0c0c0;

HistogramData::Histogram histogram(int id, const std::function<int32_t(int)>& count)
{
    HistogramData::Histogram h;
    h.setChannelId(id);
    std::vector<int32_t>& bins = h.binsForWrite();
    bins.assign(256, 0);
    for (int i = 0; i < 256; ++i)
        bins[size_t(i)] = count(i);
    return h;
}

// The scale: the smaller of the largest count and four times the mean of the
// non-empty bins (integer mean).
int64_t scaleOf(const std::vector<int32_t>& bins)
{
    int64_t largest = 0, sum = 0, used = 0;
    for (int32_t v : bins) {
        largest = std::max<int64_t>(largest, v);
        if (v > 0) {
            sum += v;
            ++used;
        }
    }
    if (used == 0)
        return 0;
    return std::min(largest, 4 * (sum / used));
}

// ceil(H * min(v, m) / m) by floating point, checked against the integers.
int heightOf(int64_t v, int64_t m, int h)
{
    if (m <= 0 || v <= 0)
        return 0;
    const double exact = double(h) * double(std::min(v, m)) / double(m);
    return int(std::ceil(exact - 1e-9));
}

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    return image;
}

TEST(HistogramImage, OneChannelBarsMatchTheCounts)
{
    const int h = 50;
    // Counts with a spike well above four times the mean (drawn full height).
    auto counts = [](int i) { return i == 100 ? 100000 : (i * 37) % 61; };
    const std::vector<HistogramData::Histogram> list = {histogram(2, counts), histogram(3, [](int) { return 7; })};
    QImage image = blank(256, h);
    drawHistogramImage(image, list, 2, false, QColor::fromRgba(kBack), QColor::fromRgba(kFore));
    const int64_t m = scaleOf(list[0].bins());
    ASSERT_GT(m, 0);
    ASSERT_LT(m, 100000);
    for (int x = 0; x < 256; ++x) {
        const int bar = heightOf(counts(x), m, h);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(image.pixel(x, y), (h - 1 - y) < bar ? kFore : kBack) << x << "," << y;
    }
    EXPECT_EQ(image.pixel(100, 0), kFore);

    // Coloured bars take the channel's table colour.
    drawHistogramImage(image, list, 3, true, QColor::fromRgba(kBack), QColor::fromRgba(kFore));
    EXPECT_EQ(image.pixel(10, h - 1), 0xff18ff13u);
    EXPECT_EQ(image.pixel(10, 0), 0xff18ff13u); // all bins equal: full height
}

TEST(HistogramImage, MissingChannelEmptyListAndZeroCountsLeaveTheBackground)
{
    const std::vector<HistogramData::Histogram> zeros = {histogram(2, [](int) { return 0; })};
    const std::vector<HistogramData::Histogram> none;
    struct Case {
        const std::vector<HistogramData::Histogram>* list;
        int channel;
    } cases[] = {{&zeros, 2}, {&zeros, 4}, {&none, 2}, {&none, 18}, {&zeros, 18}};
    for (const Case& c : cases) {
        QImage image = blank(64, 20);
        drawHistogramImage(image, *c.list, c.channel, true, QColor::fromRgba(kBack), QColor::fromRgba(kFore));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(image.pixel(x, y), kBack) << c.channel;
    }
}

TEST(HistogramImage, CompositeMixesOverlappingBars)
{
    const int h = 40;
    // Per column the three bars have different heights, in every order.
    auto red = [](int i) { return 10 + (i * 7) % 30; };
    auto green = [](int i) { return 10 + (i * 11) % 30; };
    auto blue = [](int i) { return 10 + (i * 13) % 30; };
    auto luminosity = [](int) { return 1000; }; // sets the scale, draws nothing
    const std::vector<HistogramData::Histogram> list = {histogram(2, red), histogram(3, green), histogram(4, blue),
                                                        histogram(17, luminosity),
                                                        histogram(25, [](int) { return 1; })};
    QImage image = blank(256, h);
    drawHistogramImage(image, list, 18, true, QColor::fromRgba(kBack), QColor::fromRgba(kFore));
    int64_t m = 0;
    for (const auto& hist : list)
        if (hist.channelId() <= 17)
            m = std::max(m, scaleOf(hist.bins()));
    const QRgb table[8] = {0, 0xff2125f6, 0xff18ff13, 0xff1afaf5, 0xffe22d11, 0xffec18df, 0xffe3f012, 0xff5e715e};
    int mixedSeen = 0;
    for (int x = 0; x < 256; ++x) {
        const int hr = heightOf(red(x), m, h), hg = heightOf(green(x), m, h), hb = heightOf(blue(x), m, h);
        for (int k = 0; k < h; ++k) {
            const int r = k < hr, g = k < hg, b = k < hb;
            const QRgb expected = (r | g | b) ? table[4 * r + 2 * g + b] : kBack;
            ASSERT_EQ(image.pixel(x, h - 1 - k), expected) << x << "," << k;
            mixedSeen += (r && g && !b);
        }
    }
    EXPECT_GT(mixedSeen, 0); // the red-and-green-over-blue entry is exercised

    // Uncoloured: every bar in the foreground colour.
    drawHistogramImage(image, list, 18, false, QColor::fromRgba(kBack), QColor::fromRgba(kFore));
    EXPECT_EQ(image.pixel(0, h - 1), kFore);
}

TEST(HistogramImage, CompositeCmykDrawsOverRgb)
{
    const int h = 20;
    const std::vector<HistogramData::Histogram> list = {
        histogram(2, [](int) { return 10; }), histogram(5, [](int) { return 5; }),
        histogram(8, [](int) { return 5; })};
    QImage image = blank(256, h);
    drawHistogramImage(image, list, 18, true, QColor::fromRgba(kBack), QColor::fromRgba(kFore));
    // Cyan and black reach half the height: entry 8 + 8 + 1 = 17.
    EXPECT_EQ(image.pixel(30, h - 1), 0xff3b6777u);
    EXPECT_EQ(image.pixel(30, h - 10), 0xff3b6777u);
    EXPECT_EQ(image.pixel(30, h - 11), 0xffe22d11u); // red alone above
}

TEST(HistogramImage, NarrowImagesRegroupTheBins)
{
    // 256 bins of 4 into 64 columns: every column holds 16 and draws full height.
    const std::vector<HistogramData::Histogram> list = {histogram(4, [](int) { return 4; })};
    QImage image = blank(64, 10);
    drawHistogramImage(image, list, 4, false, QColor::fromRgba(kBack), QColor::fromRgba(kFore));
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(image.pixel(x, 0), kFore) << x;
}

} // namespace

} // namespace HistogramImageTestFile
