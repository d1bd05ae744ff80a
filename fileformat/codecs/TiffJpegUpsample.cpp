// libjpeg's default upsampling of subsampled JPEG components ("fancy"
// upsampling, libjpeg-turbo's jdsample.c), for the streams libtiff has
// libjpeg decode: each output sample a weighted mean of the nearest chroma
// sample (3/4) and the next nearest across the sample's edge (1/4), in
// libjpeg's integer arithmetic and rounding, the component's edges
// repeated past its samples.

#include "fileformat/codecs/TiffJpegCodec.h"

#include "fileformat/core/FileFormatError.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Pelor::Document::FileFormat::Codecs {

size_t TiffJpegCodec::componentWidth(int c) const
{
    const size_t mcuWidth = 8 * size_t(maxH);
    const size_t mcus = (size_t(blockWidth) + mcuWidth - 1) / mcuWidth;
    return mcus * 8 * hFactors[size_t(c)];
}

void TiffJpegCodec::storeMcu(ComponentRows& into, size_t mcu) const
{
    const float offset = sampleOffset;
    const float top = float(maxSample);
    for (int c = 0; c < components; ++c) {
        const size_t h = hFactors[size_t(c)];
        const size_t v = vFactors[size_t(c)];
        const size_t width = componentWidth(c);
        std::vector<int32_t>& samples = into.samples[size_t(c)];
        samples.resize(width * 8 * v);
        const float* blocks = m_blocks[size_t(c)].data();
        for (size_t b = 0; b < h * v; ++b) {
            int32_t* at = samples.data() + (b / h) * 8 * width + (mcu * h + b % h) * 8;
            for (size_t y = 0; y < 8; ++y)
                for (size_t x = 0; x < 8; ++x)
                    at[y * width + x] = int32_t(std::clamp(std::floor(blocks[b * 64 + y * 8 + x] + offset), 0.0f, top));
        }
    }
}

void TiffJpegCodec::repeatEdges(ComponentRows& rows, uint32_t mcuRow) const
{
    const uint64_t frameRows = frameHeight != 0 ? frameHeight : rowsOfUnit();
    for (int c = 0; c < components; ++c) {
        const size_t h = hFactors[size_t(c)];
        const size_t v = vFactors[size_t(c)];
        const size_t width = componentWidth(c);
        const size_t height = 8 * v;
        std::vector<int32_t>& s = rows.samples[size_t(c)];
        // The component's own samples, as libjpeg counts them.
        const size_t real = std::max<size_t>((size_t(blockWidth) * h + maxH - 1) / maxH, 1);
        for (size_t y = 0; y < height; ++y)
            std::fill(s.begin() + ptrdiff_t(y * width + std::min(real, width)), s.begin() + ptrdiff_t((y + 1) * width),
                      s[y * width + std::min(real, width) - 1]);
        const uint64_t realRows = std::max<uint64_t>((frameRows * v + maxV - 1) / maxV, 1);
        const uint64_t first = uint64_t(mcuRow) * height;
        if (realRows >= first + height || realRows <= first)
            continue;
        const size_t last = size_t(realRows - first - 1);
        for (size_t y = last + 1; y < height; ++y)
            std::copy_n(s.begin() + ptrdiff_t(last * width), width, s.begin() + ptrdiff_t(y * width));
    }
}

void TiffJpegCodec::upsampleRow(int c, uint32_t y, const int32_t* above, const int32_t* below,
                                std::vector<int32_t>& out) const
{
    const size_t h = hFactors[size_t(c)];
    const size_t v = vFactors[size_t(c)];
    const size_t width = componentWidth(c);
    const size_t rh = maxH / h;
    const size_t rv = maxV / v;
    const int32_t* samples = m_current.samples[size_t(c)].data();
    const size_t i = y / rv;
    const int32_t* row = samples + i * width;
    out.resize(width * rh);
    // The next nearest row: above for the upper output row of a pair,
    // below for the lower one.
    const bool upper = y % 2 == 0;
    const int32_t* nearRow = rv != 2 ? row
                             : upper ? (i == 0 ? above : row - width)
                                     : (i + 1 == 8 * v ? below : row + width);
    const size_t real = (size_t(blockWidth) * h + maxH - 1) / maxH;
    const auto left = [](size_t x) { return x == 0 ? x : x - 1; };
    const auto right = [width](size_t x) { return x + 1 == width ? x : x + 1; };
    if (rh == 1 && rv == 1) {
        std::copy_n(row, width, out.begin());
    } else if (rh == 2 && rv == 2 && real > 2) {
        // h2v2: column sums of 3 x the nearest row and the next nearest,
        // then 3 x the nearest column sum and the next nearest.
        const auto sum = [&](size_t x) { return 3 * row[x] + nearRow[x]; };
        for (size_t x = 0; x < width; ++x) {
            out[2 * x] = (3 * sum(x) + sum(left(x)) + 8) >> 4;
            out[2 * x + 1] = (3 * sum(x) + sum(right(x)) + 7) >> 4;
        }
    } else if (rh == 2 && rv == 1 && real > 2) {
        for (size_t x = 0; x < width; ++x) {
            out[2 * x] = (3 * row[x] + row[left(x)] + 1) >> 2;
            out[2 * x + 1] = (3 * row[x] + row[right(x)] + 2) >> 2;
        }
    } else if (rh == 1 && rv == 2) {
        const int32_t bias = upper ? 1 : 2;
        for (size_t x = 0; x < width; ++x)
            out[x] = (3 * row[x] + nearRow[x] + bias) >> 2;
    } else {
        // Other factors repeat the samples, as libjpeg does.
        for (size_t x = 0; x < width * rh; ++x)
            out[x] = row[x / rh];
    }
}

void TiffJpegCodec::produceUpsampledRow()
{
    const uint32_t mcuHeight = 8 * maxV;
    const uint64_t frameRows = frameHeight != 0 ? frameHeight : rowsOfUnit();
    const uint64_t mcuRowsInFrame = (frameRows + mcuHeight - 1) / mcuHeight;
    const auto lastRow = [this](const ComponentRows& rows, int c) {
        const size_t width = componentWidth(c);
        return std::vector<int32_t>(rows.samples[size_t(c)].end() - ptrdiff_t(width), rows.samples[size_t(c)].end());
    };
    if (m_mcuRowsMade > 0 && !m_nextFailure.isEmpty())
        throw FileFormatError(m_nextFailure);
    if (m_mcuRowsMade > 0)
        for (int c = 0; c < components; ++c)
            m_above[size_t(c)] = lastRow(m_current, c);
    if (m_nextDecoded) {
        std::swap(m_current, m_next);
    } else {
        decodeMcuRow(&m_current);
        repeatEdges(m_current, m_mcuRowsMade);
    }
    if (m_mcuRowsMade == 0)
        for (int c = 0; c < components; ++c)
            m_above[size_t(c)].assign(m_current.samples[size_t(c)].begin(),
                                      m_current.samples[size_t(c)].begin() + ptrdiff_t(componentWidth(c)));
    // The rows below come from the next MCU row, decoded ahead.
    m_nextDecoded = false;
    if (m_mcuRowsMade + 1 < mcuRowsInFrame) {
        try {
            decodeMcuRow(&m_next);
            repeatEdges(m_next, m_mcuRowsMade + 1);
            m_nextDecoded = true;
        } catch (const FileFormatError& e) {
            m_nextFailure = e.m_message;
        }
    }
    std::array<std::vector<int32_t>, 4> below;
    for (int c = 0; c < components; ++c)
        below[size_t(c)] = m_nextDecoded ? std::vector<int32_t>(m_next.samples[size_t(c)].begin(),
                                                                m_next.samples[size_t(c)].begin() +
                                                                    ptrdiff_t(componentWidth(c)))
                                         : lastRow(m_current, c);
    const bool convert = convertColour();
    const bool ycck = components == 4 && convertYcck();
    const float level = sampleOffset - 0.5f;
    const size_t n = size_t(components);
    std::array<std::vector<int32_t>, 4> up;
    for (uint32_t y = 0; y < mcuHeight; ++y) {
        for (int c = 0; c < components; ++c)
            upsampleRow(c, y, m_above[size_t(c)].data(), below[size_t(c)].data(), up[size_t(c)]);
        uint16_t* rowOut = m_mcuRows.data() + size_t(y) * m_mcuStride;
        const size_t width = m_mcuStride / n;
        for (size_t x = 0; x < width; ++x) {
            uint16_t* px = rowOut + x * n;
            convertPixel(float(up[0][x]) - level, float(up[1][x]) - level, float(up[2][x]) - level, px, convert,
                         ycck);
            if (n == 4)
                px[3] = outputSample(float(up[3][x]) - level);
        }
    }
    ++m_mcuRowsMade;
}

} // namespace Pelor::Document::FileFormat::Codecs
