#include "fileformat/raw/RawImageReaders.h"

#include "app/JobsPool.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/ImageLimits.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Pelor::Document::FileFormat {

namespace {

using namespace DataStorage;

constexpr int kLevels = 65536;
constexpr int kBandRows = 64;

void fail(const char* message)
{
    qCCritical(logCategory(), "%s", message);
}

// Histograms of `count` colours over the levels 0 .. levels - 1.
std::vector<std::vector<int32_t>> newHistograms(int count, int levels)
{
    return std::vector<std::vector<int32_t>>(size_t(count), std::vector<int32_t>(size_t(levels), 0));
}

// The levels a histogram of the samples needs: one past the largest. Sized
// so, a small or a dark frame does not count, clear and add up 65,536
// levels per colour and job; the levels above the largest would hold
// nothing, so every result taken from the histograms is the same.
int levelsOf(const uint16_t* samples, size_t count)
{
    uint16_t top = 0;
    for (size_t i = 0; i < count; ++i)
        top = std::max(top, samples[i]);
    return int(top) + 1;
}

uint8_t filterColour(const libraw_data_t& d, int code)
{
    return color_num_by_char(d.idata.cdesc[code & 3]);
}

// The rotated 4 x 4 layout of SuperCCD data from the first four filter codes.
QByteArray rotatedLayout(const libraw_data_t& d)
{
    uint8_t c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = filterColour(d, int(d.idata.filters >> (2 * k)) & 3);
    const uint8_t even[4] = {c[2], c[0], c[1], c[3]};
    const uint8_t odd[4] = {c[1], c[3], c[2], c[0]};
    QByteArray layout(16, '\0');
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            layout[row * 4 + column] = char((row & 1) ? odd[column] : even[column]);
    return layout;
}

bool threeColourPattern(const QByteArray& pattern)
{
    for (char c : pattern)
        if (uint8_t(c) > 2)
            return false;
    return true;
}

// The colour of each column of one raw row through the pattern view, for
// the period of the view (2, 4 or 6 columns).
struct RowColours {
    int period = 2;
    uint8_t colour[6] = {};
    uint8_t at(int column) const { return colour[column % period]; }
};

template <class View>
RowColours rowColours(const View& view, int period, int row)
{
    RowColours r;
    r.period = period;
    for (int k = 0; k < period; ++k)
        r.colour[k] = view(k, row);
    return r;
}

// Fills the plane band by band (a row of tiles each, side by side on the job
// pool) from an interleaved buffer of `channels` uint16 samples per pixel;
// `fill(firstRow, rows, buffer)` writes one band into the zeroed buffer.
template <class Fill>
void writeBands(PixelPlane& plane, const PixelFormat& format, int channels, Fill fill)
{
    const int width = plane.width(), height = plane.height();
    const unsigned bands = unsigned((height + kBandRows - 1) / kBandRows);
    parallel_for(0, bands, [&](unsigned from, unsigned to) {
        std::vector<uint16_t> band(size_t(width) * kBandRows * size_t(channels));
        for (unsigned b = from; b < to; ++b) {
            const int y0 = int(b) * kBandRows;
            const int rows = std::min(kBandRows, height - y0);
            std::fill(band.begin(), band.end(), uint16_t(0));
            fill(y0, rows, band.data());
            setData(plane, IRect(0, y0, width, y0 + rows), band.data(), unsigned(width * format.pixelSize()), format);
        }
    }, 1, 0);
}

// Histograms of `count` colours over `levels` levels and rows 0 .. rows - 1,
// counted by `count(row, histograms)` on the job pool, a set of histograms
// per job, added up at the end (the first job's set is taken as it is, so a
// frame of one job adds nothing up).
template <class Count>
std::vector<std::vector<int32_t>> countRows(int rows, int colours, int levels, Count count)
{
    std::vector<std::vector<int32_t>> total;
    std::mutex merge;
    parallel_for(0, unsigned(rows), [&](unsigned from, unsigned to) {
        std::vector<std::vector<int32_t>> local = newHistograms(colours, levels);
        for (unsigned row = from; row < to; ++row)
            count(int(row), local);
        std::lock_guard lock(merge);
        if (total.empty()) {
            total.swap(local);
            return;
        }
        for (int c = 0; c < colours; ++c)
            for (int v = 0; v < levels; ++v)
                total[size_t(c)][size_t(v)] += local[size_t(c)][size_t(v)];
    }, 256, 0);
    if (total.empty())
        total = newHistograms(colours, levels);
    return total;
}

// Histograms of a mosaic over the whole raw frame (margins included) and the
// cropped mosaic plane: output (x, y) takes raw (x + left, y + top).
template <class View>
bool readMosaic(RawDevelopState& s, PixelPlane& plane, const libraw_data_t& d, const View& view, int period,
                int outputWidth, int outputHeight)
{
    const int rawW = d.rawdata.sizes.raw_width, rawH = d.rawdata.sizes.raw_height;
    const uint16_t* raw = d.rawdata.raw_image;
    const int levels = levelsOf(raw, size_t(rawW) * size_t(rawH));
    s.histograms = countRows(rawH, 3, levels, [&](int row, std::vector<std::vector<int32_t>>& h) {
        const RowColours colours = rowColours(view, period, row);
        const uint16_t* samples = raw + size_t(row) * size_t(rawW);
        for (int column = 0; column < rawW; ++column)
            ++h[colours.at(column)][samples[column]];
    });

    PixelPlane out(PixelFormat(ChannelSet(0x1C), ElementType::UInt16),
                   ISize(outputWidth, outputHeight));
    const int left = s.leftMargin, top = s.topMargin;
    writeBands(out, PixelFormat(ChannelSet(0x1C), ElementType::UInt16), 3,
               [&](int y0, int rows, uint16_t* band) {
                   for (int y = 0; y < rows; ++y) {
                       const int rawRow = y0 + y + top;
                       if (rawRow < 0 || rawRow >= rawH)
                           continue;
                       const RowColours colours = rowColours(view, period, rawRow);
                       const uint16_t* samples = raw + size_t(rawRow) * size_t(rawW);
                       uint16_t* dst = band + size_t(y) * size_t(outputWidth) * 3;
                       const int x0 = std::max(0, -left), x1 = std::min(outputWidth, rawW - left);
                       for (int x = x0; x < x1; ++x)
                           dst[size_t(x) * 3 + colours.at(x + left)] = samples[x + left];
                   }
               });
    plane = out;
    return true;
}

void percentileBlackLevels(RawDevelopState& s, uint64_t base, const double* divisors, int count)
{
    for (int c = 0; c < count; ++c)
        s.blackLevels.push_back(uint16_t(lowPercentileLevel(s.histograms[size_t(c)], uint64_t(double(base) / divisors[c]))));
}

// The SuperCCD readers' black levels from the output area.
void superCcdBlackLevels(RawDevelopState& s)
{
    if (!s.blackLevels.empty())
        return;
    const double area = double(s.outputWidth) * double(s.outputHeight);
    for (double share : {0.25, 0.5, 0.25})
        s.blackLevels.push_back(uint16_t(lowPercentileLevel(s.histograms[s.blackLevels.size()], uint64_t(area * share))));
}

bool rawFrame(const libraw_data_t& d, const char* nullMessage)
{
    const int rawW = d.rawdata.sizes.raw_width, rawH = d.rawdata.sizes.raw_height;
    if (rawW == 0 || rawH == 0 || !d.rawdata.raw_image) {
        fail(nullMessage);
        return false;
    }
    if (!imageSizeAccepted(rawW, rawH)) {
        qCCritical(logCategory(), "raw frame of %d x %d out of range", rawW, rawH);
        return false;
    }
    return true;
}

bool acceptedOutput(const RawDevelopState& s, const char* reader)
{
    if (imageSizeAccepted(s.outputWidth, s.outputHeight))
        return true;
    qCCritical(logCategory(), "%s: image size %d x %d out of range", reader, s.outputWidth, s.outputHeight);
    return false;
}

} // namespace

uint8_t color_num_by_char(char letter)
{
    switch (letter) {
    case 'R':
        return 0;
    case 'G':
        return 1;
    case 'B':
        return 2;
    case 'E':
        return 3;
    default:
        fail("color_num_by_char: unknown component in raw data");
        return 255;
    }
}

uint32_t lowPercentileLevel(const std::vector<int32_t>& histogram, uint64_t target)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < histogram.size(); ++i) {
        sum += uint32_t(histogram[i]);
        if (256 * sum >= target)
            return uint32_t(i);
    }
    return 0;
}

std::vector<double> computeChannelRangeRatios(const RawDevelopState&, const std::vector<std::vector<int32_t>>& histograms,
                                              const std::vector<uint16_t>& blackLevels)
{
    std::vector<double> ranges;
    for (size_t c = 0; c < histograms.size(); ++c) {
        const std::vector<int32_t>& h = histograms[c];
        uint64_t total = 0;
        for (int32_t v : h)
            total += uint32_t(v);
        // The highest level with 1/256 of the samples at or above it (the
        // levels 0 and 1 left out); the top of the 16-bit range when there
        // is none, however many levels the histogram holds.
        uint32_t top = 0;
        if (total != 0) {
            top = uint32_t(kLevels - 1);
            uint64_t running = 0;
            for (size_t j = h.size(); j-- > 2;) {
                running += uint32_t(h[j]);
                if (256 * running >= total) {
                    top = uint32_t(j);
                    break;
                }
            }
        }
        const uint32_t black = c < blackLevels.size() ? blackLevels[c] : 0;
        ranges.push_back(top > black ? double(top - black) : 0.0);
    }
    double divisor = 0.0;
    for (size_t c = 0; c < ranges.size() && c < 4; ++c)
        divisor = std::max(divisor, ranges[c]);
    for (double& r : ranges)
        r = divisor > 0.0 ? r / divisor : 1.0;
    return ranges;
}

void alignPatternToMargins(RawDevelopState& s)
{
    const QByteArray before = s.colorPattern;
    int rows, columns;
    if (s.isXTrans && before.size() >= 36) {
        rows = columns = 6;
    } else if (s.patternLayout == 2 && before.size() >= 16) {
        rows = columns = 4;
    } else {
        rows = 8;
        columns = 2;
    }
    if (before.size() < rows * columns)
        return;
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            s.colorPattern[row * columns + column] =
                before[wrap(row + s.topMargin, rows) * columns + wrap(column + s.leftMargin, columns)];
}

bool ReadBayerImage(RawDevelopState& s, PixelPlane& plane, const libraw_data_t& d)
{
    const bool rotatedDng = s.fujiWidth > 0 && s.dngVersion != 0;
    if (s.isXTrans) {
        s.colorPattern = QByteArray(36, '\0');
        for (int row = 0; row < 6; ++row)
            for (int column = 0; column < 6; ++column) {
                const int code = d.idata.xtrans[row][column];
                s.colorPattern[row * 6 + column] = char(code >= 0 && code < 4 ? filterColour(d, code) : 255);
            }
    } else if (rotatedDng) {
        s.colorPattern = rotatedLayout(d);
    } else {
        s.colorPattern = QByteArray(16, '\0');
        for (int k = 0; k < 16; ++k)
            s.colorPattern[k] = char(filterColour(d, int(d.idata.filters >> (2 * k)) & 3));
    }

    if (!rawFrame(d, "ReadBayerImage: rawdata -> raw image is null"))
        return false;
    const int rawW = d.rawdata.sizes.raw_width, rawH = d.rawdata.sizes.raw_height;
    s.outputWidth = rotatedDng ? rawW : d.rawdata.sizes.width;
    s.outputHeight = rotatedDng ? rawH : d.rawdata.sizes.height;
    s.rightMargin = rawW - s.outputWidth - s.leftMargin;
    if (!acceptedOutput(s, "ReadBayerImage"))
        return false;
    if (s.colorCount == 1 || !threeColourPattern(s.colorPattern)) {
        fail("ReadImage: unsupported image type or colorspace");
        return false;
    }

    PixelPlane out;
    if (s.isXTrans)
        readMosaic(s, out, d, PatternView6x6{s.colorPattern}, 6, s.outputWidth, s.outputHeight);
    else if (rotatedDng)
        readMosaic(s, out, d, PatternView4x4{s.colorPattern}, 4, s.outputWidth, s.outputHeight);
    else
        readMosaic(s, out, d, PatternView2x8{s.colorPattern}, 2, s.outputWidth, s.outputHeight);

    if (s.blackLevels.empty()) {
        const uint64_t base = uint64_t(rawW) * uint64_t(rawH) * (s.isExr ? 8 : 1);
        const double bayer[3] = {4, 2, 4}, xtrans[3] = {2, 1, 2};
        percentileBlackLevels(s, base, s.isXTrans ? xtrans : bayer, 3);
    }
    s.channelRangeRatios = computeChannelRangeRatios(s, s.histograms, s.blackLevels);
    plane = out;
    return true;
}

bool ReadFullColorImage(RawDevelopState& s, PixelPlane& plane, const libraw_data_t& d)
{
    const libraw_rawdata_t& r = d.rawdata;
    if (!r.raw_image && !r.color4_image && !r.color3_image) {
        fail("ReadFullColorImage: rawdata and color4_image are null");
        return false;
    }
    const int rawW = r.sizes.raw_width, rawH = r.sizes.raw_height;
    s.outputWidth = r.sizes.width;
    s.outputHeight = r.sizes.height;
    s.rightMargin = rawW - s.outputWidth - s.leftMargin;
    if (!imageSizeAccepted(std::max(rawW, 1), std::max(rawH, 1)) || !acceptedOutput(s, "ReadFullColorImage"))
        return false;
    const int colours = s.colorCount;
    if (colours != 1 && colours != 3) {
        fail("ReadImage: unsupported image type or colorspace");
        return false;
    }
    const uint16_t* source = nullptr;
    int stride = 1;
    if (colours == 1) {
        source = r.raw_image;
    } else if (r.color4_image) {
        source = &r.color4_image[0][0];
        stride = 4;
    } else if (r.color3_image) {
        source = &r.color3_image[0][0];
        stride = 3;
    }
    if (!source) {
        fail("ReadFullColorImage: empty data-source");
        return false;
    }

    const size_t n = size_t(rawW) * size_t(rawH);
    s.histograms = countRows(rawH, colours, levelsOf(source, n * size_t(stride)),
                             [&](int row, std::vector<std::vector<int32_t>>& h) {
        for (size_t i = size_t(row) * size_t(rawW), end = i + size_t(rawW); i < end; ++i)
            for (int j = 0; j < colours; ++j)
                ++h[size_t(j)][source[i * size_t(stride) + size_t(j)]];
    });
    if (s.blackLevels.empty())
        for (int c = 0; c < colours; ++c)
            s.blackLevels.push_back(uint16_t(lowPercentileLevel(s.histograms[size_t(c)], uint64_t(double(n) * (c == 1 ? 0.5 : 0.25)))));
    s.channelRangeRatios = computeChannelRangeRatios(s, s.histograms, s.blackLevels);

    const PixelFormat format(colours == 1 ? ChannelSet(0x2)
                                          : ChannelSet(0x1C),
                             ElementType::UInt16);
    PixelPlane out(format, ISize(s.outputWidth, s.outputHeight));
    const int left = s.leftMargin, top = s.topMargin, width = s.outputWidth;
    writeBands(out, format, colours, [&](int y0, int rows, uint16_t* band) {
        for (int y = 0; y < rows; ++y) {
            const int rawRow = y0 + y + top;
            if (rawRow < 0 || rawRow >= rawH)
                continue;
            const int x0 = std::max(0, -left), x1 = std::min(width, rawW - left);
            for (int x = x0; x < x1; ++x) {
                const uint16_t* pixel = source + (size_t(rawRow) * size_t(rawW) + size_t(x + left)) * size_t(stride);
                uint16_t* dst = band + (size_t(y) * size_t(width) + size_t(x)) * size_t(colours);
                for (int j = 0; j < colours; ++j)
                    dst[j] = pixel[j];
            }
        }
    });
    plane = out;
    return true;
}

bool ReadDirectRafImage(RawDevelopState& s, PixelPlane& plane, const libraw_data_t& d)
{
    s.colorPattern = rotatedLayout(d);
    if (!rawFrame(d, "ReadDirectRafImage: rawdata -> raw image is null"))
        return false;
    const int rawW = d.rawdata.sizes.raw_width, rawH = d.rawdata.sizes.raw_height;
    const int left = s.leftMargin, top = s.topMargin;
    s.outputWidth = rawW - 2 * left;
    s.outputHeight = rawH - 2 * top;
    s.rightMargin = left;
    s.bottomMargin = top;
    if (!acceptedOutput(s, "ReadDirectRafImage") || left < 0 || top < 0)
        return false;
    if (s.colorCount == 1 || !threeColourPattern(s.colorPattern)) {
        fail("ReadDirectRafImage: unsupported image type or colorspace");
        return false;
    }

    const PatternView4x4 view{s.colorPattern};
    const uint16_t* raw = d.rawdata.raw_image;
    const int width = s.outputWidth;
    // Only the frame inside the margins is read.
    const int levels = levelsOf(raw, size_t(rawW) * size_t(rawH));
    s.histograms = countRows(s.outputHeight, 3, levels, [&](int y, std::vector<std::vector<int32_t>>& h) {
        const int row = y + top;
        const RowColours colours = rowColours(view, 4, row);
        for (int x = 0; x < width; ++x)
            ++h[colours.at(x + left)][raw[size_t(row) * size_t(rawW) + size_t(x + left)]];
    });
    const PixelFormat format(ChannelSet(0x1C), ElementType::UInt16);
    PixelPlane out(format, ISize(s.outputWidth, s.outputHeight));
    writeBands(out, format, 3, [&](int y0, int rows, uint16_t* band) {
        for (int y = 0; y < rows; ++y) {
            const int row = y0 + y + top;
            const RowColours colours = rowColours(view, 4, row);
            for (int x = 0; x < width; ++x) {
                const int column = x + left;
                band[(size_t(y) * size_t(width) + size_t(x)) * 3 + colours.at(column)] =
                    raw[size_t(row) * size_t(rawW) + size_t(column)];
            }
        }
    });
    superCcdBlackLevels(s);
    s.channelRangeRatios = computeChannelRangeRatios(s, s.histograms, s.blackLevels);
    plane = out;
    return true;
}

bool ReadRafImage(RawDevelopState& s, PixelPlane& plane, const libraw_data_t& d)
{
    static const QByteArray readPattern("\x00\x02\x00\x02\x01\x01\x01\x01\x02\x00\x02\x00\x01\x01\x01\x01", 16);
    if (!rawFrame(d, "ReadRafImage: rawdata -> raw image is null"))
        return false;
    const int rawW = d.rawdata.sizes.raw_width, rawH = d.rawdata.sizes.raw_height;
    const int W = rawW < rawH ? rawW : 1472;
    const int H = rawW < rawH ? rawH : 2168;
    const int left = s.leftMargin, top = s.topMargin;
    s.rightMargin = left;
    s.bottomMargin = top;
    s.outputWidth = 2 * W - 4 * left;
    s.outputHeight = (H - 2 * top) >> 1;
    if (!acceptedOutput(s, "ReadRafImage") || left < 0 || top < 0)
        return false;
    if (s.colorCount == 1) {
        fail("ReadRafImage: unsupported image type or colorspace");
        return false;
    }

    // Two raw rows make one output row; a row after an even row starts at
    // output column 1, every raw column moves two output columns on.
    const PatternView4x4 view{readPattern};
    const uint64_t n = uint64_t(rawW) * uint64_t(rawH);
    const uint64_t mosaic = uint64_t(s.outputWidth) * uint64_t(s.outputHeight);
    std::vector<uint16_t> samples(size_t(mosaic) * 3, 0);
    s.histograms = newHistograms(3, levelsOf(d.rawdata.raw_image, size_t(n)));
    int outRow = 0;
    for (int row = top; row <= H - top - 1; ++row) {
        const int start = ((row - 1) & 1) == 0 ? 1 : 0;
        int outColumn = start;
        for (int column = left; column <= W - left - 1; ++column, outColumn += 2) {
            const uint64_t in = uint64_t(row) * uint64_t(rawW) + uint64_t(column);
            const uint64_t at = uint64_t(outRow) * uint64_t(s.outputWidth) + uint64_t(outColumn);
            if (in >= n || at >= mosaic || outColumn >= s.outputWidth) {
                fail("ReadRafImage: Access violation in read image");
                return false;
            }
            const uint8_t c = view(column, row);
            const uint16_t v = d.rawdata.raw_image[in];
            ++s.histograms[c][v];
            samples[size_t(at) * 3 + c] = v;
        }
        if (row & 1)
            ++outRow;
    }

    const PixelFormat format(ChannelSet(0x1C), ElementType::UInt16);
    PixelPlane out(format, ISize(s.outputWidth, s.outputHeight));
    setData(out, out.rect(), samples.data(), unsigned(s.outputWidth * format.pixelSize()), format);
    samples = {};
    s.colorPattern = rotatedLayout(d);
    superCcdBlackLevels(s);
    s.channelRangeRatios = computeChannelRangeRatios(s, s.histograms, s.blackLevels);
    plane = out;
    return true;
}

bool ReadGMCYImage(RawDevelopState& s, PixelPlane& plane, const libraw_data_t& d)
{
    s.colorPattern = QByteArray(16, '\0');
    for (int k = 0; k < 16; ++k)
        s.colorPattern[k] = char(int(d.idata.filters >> (2 * k)) & 3);
    alignPatternToMargins(s);

    if (!rawFrame(d, "ReadGMCYImage: rawdata -> raw image is null"))
        return false;
    const int rawW = d.rawdata.sizes.raw_width, rawH = d.rawdata.sizes.raw_height;
    s.outputWidth = d.rawdata.sizes.width;
    s.outputHeight = d.rawdata.sizes.height;
    s.rightMargin = rawW - s.outputWidth - s.leftMargin;
    if (!acceptedOutput(s, "ReadGMCYImage"))
        return false;
    if (s.colorCount == 1 || s.bitsPerSample < 9) {
        fail("ReadGMCYImage: not supported color space");
        return false;
    }

    const PatternView2x8 view{s.colorPattern};
    const uint16_t* raw = d.rawdata.raw_image;
    const int levels = levelsOf(raw, size_t(rawW) * size_t(rawH));
    s.histograms = countRows(rawH, 4, levels, [&](int row, std::vector<std::vector<int32_t>>& h) {
        const RowColours colours = rowColours(view, 2, row);
        const uint16_t* samples = raw + size_t(row) * size_t(rawW);
        for (int column = 0; column < rawW; ++column)
            ++h[colours.at(column)][samples[column]];
    });

    static const int ids[] = {ChannelId::Green, ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, -1};
    const PixelFormat format(ids, ElementType::UInt16);
    PixelPlane out(format, ISize(s.outputWidth, s.outputHeight));
    const int left = s.leftMargin, top = s.topMargin, width = s.outputWidth;
    writeBands(out, format, 4, [&](int y0, int rows, uint16_t* band) {
        for (int y = 0; y < rows; ++y) {
            const int rawRow = y0 + y + top;
            if (rawRow < 0 || rawRow >= rawH)
                continue;
            const RowColours colours = rowColours(view, 2, rawRow);
            const uint16_t* samples = raw + size_t(rawRow) * size_t(rawW);
            uint16_t* dst = band + size_t(y) * size_t(width) * 4;
            const int x0 = std::max(0, -left), x1 = std::min(width, rawW - left);
            for (int x = x0; x < x1; ++x)
                dst[size_t(x) * 4 + colours.at(x + left)] = samples[x + left];
        }
    });

    s.blackLevels.clear();
    const uint64_t target = (uint64_t(s.outputWidth) * uint64_t(s.outputHeight)) / 4;
    for (int c = 0; c < 4; ++c)
        s.blackLevels.push_back(uint16_t(lowPercentileLevel(s.histograms[size_t(c)], target)));
    s.channelRangeRatios = computeChannelRangeRatios(s, s.histograms, s.blackLevels);
    s.balanceRatios = s.channelRangeRatios;
    for (int c = 0; c < 4; ++c) {
        const double ratio = s.channelRangeRatios[size_t(c)];
        s.whiteBalance[c] = ratio > 0.0 ? float(1.0 / ratio) : 1.0f;
    }
    plane = out;
    return true;
}

} // namespace Pelor::Document::FileFormat
