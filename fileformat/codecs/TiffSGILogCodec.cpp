// SGILog rows to 16-bit display samples.

#include "fileformat/codecs/TiffSGILogCodec.h"

#include "fileformat/codecs/LogLuvCells.h"
#include "fileformat/core/FileFormatError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

// Turns log-encoded luminance and chromaticity into 16-bit display samples. DecodeU16 splits a
// request into rows and hands each to the codec's decodeRow, which gathers pixel words through
// readBytePlanes or reads three plain bytes per pixel. Colour pixels then pass through
// logLuvToRgb, grey ones through logLToSample, and both end in displaySample.
constexpr double kCell = 0.0035;
constexpr double kFirstV = 0.016940;
constexpr double kNeutralU = 0.21052632;
constexpr double kNeutralV = 0.47368422;
constexpr uint32_t kCodes = 16289;

// The square root acts as a gamma of 2, so 0.25 gives 32767 after truncation. The negated test
// also sends the NaN of a negative value to 0, before a cast that would be undefined for it.
uint16_t displaySample(double value)
{
    const double s = std::sqrt(value) * 65535.0;
    if (!(s >= 1.0))
        return 0;
    return s >= 65535.0 ? 65535 : uint16_t(s);
}

// The luminance of a 16-bit log value (15 bits of magnitude, sign bit 15).
double logLuminance(uint32_t value)
{
    const uint32_t m = value & 0x7FFF;
    if (m == 0)
        return 0.0;
    // Equals 2^((m + 0.5) / 256 - 64): 256 steps double the luminance, and m = 16384 gives about
    // 1.001.
    const double y = std::exp(double(float(m) + 0.5f) * 0.0027076061740622863 - 44.3614195558365);
    return (value & 0x8000) ? -double(float(y)) : double(float(y));
}

} // namespace

uint16_t logLToSample(uint32_t value) { return displaySample(logLuminance(value)); }

void logLuvToRgb(double luminance, double u, double v, uint16_t* rgb)
{
    double x = 0.0, y = 0.0, z = 0.0;
    // Zero or negative luminance leaves all three at zero, which gives black.
    if (luminance > 0.0) {
        // The neutral pair kNeutralU, kNeutralV gives cx = cy = 1/3, hence x = y = z = luminance;
        // each matrix row below sums to 1, so such a pixel comes out grey.
        const double s = 1.0 / (6.0 * u - 16.0 * v + 12.0);
        const double cx = 9.0 * u * s;
        const double cy = 4.0 * v * s;
        x = cx / cy * luminance;
        y = luminance;
        z = (1.0 - cx - cy) / cy * luminance;
    }
    rgb[0] = displaySample(2.69 * x - 1.276 * y - 0.414 * z);
    rgb[1] = displaySample(-1.022 * x + 1.978 * y + 0.044 * z);
    rgb[2] = displaySample(0.061 * x - 0.224 * y + 1.163 * z);
}

void logLuv24Decode(uint32_t pixel, double& luminance, double& u, double& v)
{
    const uint32_t l = (pixel >> 14) & 0x3FF;
    // Equals 2^((l + 0.5) / 64 - 12), so l = 768 gives about 1.005; code 0 is kept for exact
    // black.
    luminance = l == 0 ? 0.0 : std::exp((l + 0.5) * 0.010830424696249145 - 8.317766166719343);
    const uint32_t c = pixel & 0x3FFF;
    if (c >= kCodes) {
        u = kNeutralU;
        v = kNeutralV;
        return;
    }
    // Finds the first row starting beyond c, then steps back to the one holding it. This needs
    // codesBefore ascending from 0: with rows starting at 0, 10 and 30, code 12 lands in the
    // second row, 2.5 cells from its firstU.
    const auto* row = std::upper_bound(std::begin(kLogLuvRows), std::end(kLogLuvRows), c,
                                       [](uint32_t code, const LogLuvRow& r) { return code < uint32_t(r.codesBefore); });
    --row;
    const size_t r = size_t(row - std::begin(kLogLuvRows));
    u = double(row->firstU) + (double(c - uint32_t(row->codesBefore)) + 0.5) * kCell;
    v = kFirstV + (double(r) + 0.5) * kCell;
}

void TiffSGILogBase::Reset() { DropInput(); }

void TiffSGILogBase::readBytePlanes(std::vector<uint32_t>& words, int planes)
{
    const size_t width = blockWidth;
    words.assign(width, 0);
    // Each plane holds one byte of every word in the row, highest first: 0x12 and then 0x34 build
    // 0x1234.
    for (int plane = 0; plane < planes; ++plane) {
        size_t i = 0;
        while (i < width) {
            const uint32_t n = NextByte();
            // A count of 128 or more repeats one byte n - 126 times, so 128 means 2 copies and 255
            // means 129; smaller counts precede that many literal bytes.
            if (n >= 128) {
                const uint32_t b = NextByte();
                for (uint32_t k = 0; k < n - 126 && i < width; ++k)
                    words[i] = words[i] << 8 | b, ++i;
            } else {
                for (uint32_t k = 0; k < n && i < width; ++k)
                    words[i] = words[i] << 8 | NextByte(), ++i;
            }
        }
    }
}

int64_t TiffSGILogBase::DecodeU16(uint16_t* buffer, int32_t count)
{
    const size_t rowValues = size_t(blockWidth) * std::max<uint32_t>(samplesPerPixel, 1);
    if (rowValues == 0 || count <= 0)
        return 0;
    // Only whole rows are decoded: 250 values at 100 per row yield 200, and the tail of the buffer
    // stays untouched.
    const size_t rows = size_t(count) / rowValues;
    size_t done = 0;
    try {
        for (; done < rows; ++done)
            decodeRow(buffer + done * rowValues);
    } catch (const FileFormatError&) {
        // The rows before stand; the reader reports the short count.
    }
    return int64_t(done * rowValues);
}

void TiffSGILogCodec::decodeRow(uint16_t* row)
{
    const uint32_t n = std::max<uint32_t>(samplesPerPixel, 1);
    for (uint32_t s = 0; s < n; ++s) {
        // Each sample has its own pair of planes for the whole row, interleaved here into pixel
        // order.
        readBytePlanes(m_words, 2);
        for (size_t x = 0; x < m_words.size(); ++x)
            row[x * n + s] = logLToSample(m_words[x]);
    }
}

void TiffSGILog32Codec::decodeRow(uint16_t* row)
{
    readBytePlanes(m_words, 4);
    const uint32_t n = std::max<uint32_t>(samplesPerPixel, 1);
    for (size_t x = 0; x < m_words.size(); ++x) {
        const uint32_t p = m_words[x];
        const double luminance = logLuminance(p >> 16);
        const double u = (((p >> 8) & 0xFF) + 0.5) / 410.0;
        const double v = ((p & 0xFF) + 0.5) / 410.0;
        uint16_t rgb[3];
        logLuvToRgb(luminance, u, v, rgb);
        // At most three values are copied; samples beyond the third are left as they were.
        std::memcpy(row + x * n, rgb, sizeof(uint16_t) * std::min<uint32_t>(n, 3));
    }
}

void TiffSGILog24Codec::decodeRow(uint16_t* row)
{
    const uint32_t n = std::max<uint32_t>(samplesPerPixel, 1);
    for (size_t x = 0; x < blockWidth; ++x) {
        uint32_t p = NextByte();
        p = p << 8 | NextByte();
        p = p << 8 | NextByte();
        double luminance = 0, u = 0, v = 0;
        logLuv24Decode(p, luminance, u, v);
        uint16_t rgb[3];
        logLuvToRgb(luminance, u, v, rgb);
        std::memcpy(row + x * n, rgb, sizeof(uint16_t) * std::min<uint32_t>(n, 3));
    }
}

} // namespace Pelor::Document::FileFormat::Codecs
