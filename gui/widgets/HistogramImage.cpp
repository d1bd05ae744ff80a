/*
 * Turns histograms into bars that grow from the bottom edge of the image, one column per pixel of
 * width. Each histogram is first rebinned to the image width, then its counts are scaled so that
 * the display maximum fills the height. A single channel is drawn directly; the composite first
 * collects the bar heights of all colour channels and then picks each pixel's colour from the set
 * of bars that reach it.
 */
#include "gui/widgets/HistogramImage.h"

#include <algorithm>
#include <cstdint>

namespace Pelor::GUI {

using Pelor::DataStorage::HistogramData;

namespace HistogramImageFile {
namespace {

// Three tables in one: 0 to 7 is indexed by the red, green and blue bits, 8 to 23 by the cyan,
// magenta, yellow and black bits, and 24 to 30 holds the single colours of channels 2 to 8.
const QRgb kColors[31] = {
    0x00000000, 0xff2125f6, 0xff18ff13, 0xff1afaf5, 0xffe22d11, 0xffec18df, 0xffe3f012, 0xff5e715e,
    0x00000000, 0xff000000, 0xfffff200, 0xff7f7c3f, 0xffec008c, 0xff763b5d, 0xfff52b00, 0xffa34936,
    0xff00aeef, 0xff3b6777, 0xff00f71b, 0xff36a443, 0xff5000ed, 0xff58349e, 0xfff30056, 0xff7a685e,
    0xffe22d11, 0xff18ff13, 0xff2125f6, 0xff00aeef, 0xffec008c, 0xfffff200, 0xff000000,
};

const int kComposite = 18;

// ceil(h * min(v, m) / m) in 64-bit integers; 0 for non-positive values.
int barHeight(int h, int64_t v, int64_t m)
{
    if (v <= 0 || m <= 0)
        return 0;
    v = std::min(v, m);
    // Rounding up keeps rare values visible: with h 100 and m 1000, a count of 1 still gives one
    // pixel.
    return int((int64_t(h) * v + m - 1) / m);
}

HistogramData::Histogram regroup(const HistogramData::Histogram& source, int width)
{
    HistogramData::Histogram out;
    source.rebin(out, width);
    // The composite reads the channel id back from the regrouped copy.
    out.setChannelId(source.channelId());
    return out;
}

} // namespace
} // namespace HistogramImageFile

void drawHistogramImage(QImage& image, const std::vector<HistogramData::Histogram>& histograms, int channel,
                        bool colored, const QColor& background, const QColor& foreground)
{
    using namespace HistogramImageFile;
    image.fill(background);
    const int w = image.width();
    const int h = image.height();
    if (histograms.empty() || w <= 0 || h <= 0)
        return;
    // setPixel takes a colour value in these 32-bit formats, but a palette index in an indexed
    // image.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32
        && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb fg = foreground.rgba();

    if (channel != kComposite) {
        const QRgb color = colored && channel >= 2 && channel <= 8 ? kColors[24 + channel - 2] : fg;
        const auto it = std::find_if(histograms.begin(), histograms.end(),
                                     [channel](const HistogramData::Histogram& hist) {
                                         return hist.channelId() == channel;
                                     });
        if (it == histograms.end() || it->bins().empty())
            return;
        const HistogramData::Histogram bins = regroup(*it, w);
        const int m = bins.displayMax();
        if (m <= 0)
            return;
        for (int x = 0; x < w; ++x) {
            const int height = barHeight(h, bins.bins()[size_t(x)], m);
            for (int k = 0; k < height; ++k)
                image.setPixel(x, h - 1 - k, color);
        }
        return;
    }

    std::vector<HistogramData::Histogram> regrouped;
    int m = 0;
    for (const HistogramData::Histogram& hist : histograms) {
        if (hist.channelId() > 17 || hist.bins().empty())
            continue;
        regrouped.push_back(regroup(hist, w));
        // One maximum for all channels keeps their bars comparable. Channels that are not drawn
        // themselves, such as id 1, still count towards it.
        m = std::max(m, regrouped.back().displayMax());
    }
    if (m <= 0)
        return;
    std::vector<int> heights(8 * size_t(w), 0); // per channel id 2..8 (index id - 1), per column
    for (const HistogramData::Histogram& hist : regrouped) {
        const int id = hist.channelId();
        if (id < 2 || id > 8)
            continue;
        for (int x = 0; x < w; ++x)
            heights[size_t(id - 1) * size_t(w) + size_t(x)] = barHeight(h, hist.bins()[size_t(x)], m);
    }
    auto reaches = [&](int id, int x, int k) { return heights[size_t(id - 1) * size_t(w) + size_t(x)] > k ? 1 : 0; };
    for (int x = 0; x < w; ++x) {
        for (int k = 0; k < h; ++k) {
            const int r = reaches(2, x, k), g = reaches(3, x, k), b = reaches(4, x, k);
            const int c = reaches(5, x, k), mg = reaches(6, x, k), y = reaches(7, x, k), kk = reaches(8, x, k);
            if (r | g | b)
                image.setPixel(x, h - 1 - k, colored ? kColors[4 * r + 2 * g + b] : fg);
            // Inks are painted after the lights and replace them where both reach. Cyan with
            // yellow gives 8 + 8 + 2, entry 18.
            if (c | mg | y | kk)
                image.setPixel(x, h - 1 - k, colored ? kColors[8 + 8 * c + 4 * mg + 2 * y + kk] : fg);
        }
    }
}

} // namespace Pelor::GUI
