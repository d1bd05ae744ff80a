// PNG scanlines: the row readers that unfilter one row, the conversion of
// unpacked samples (palette, colour key, scaling) into plane rows, the
// subsampled and the full-plus-preview loaders for plain and Adam7 images,
// and the writer of the IDAT rows.
//
// Conversion rules: samples below 8 bits are unpacked from the highest bits
// down and scaled by 255 / (2^D - 1); 8 and 16-bit samples are kept. A
// palette index below the PLTE entries gives the entry (gray rows its red)
// and its tRNS alpha (maximum without one); a palette image without PLTE
// fails with "Missing 'PLTE' chunk!", and an index at or past the entries
// with "Invalid palette index!" (such pixels have no colour). A gray or RGB
// sample equal to the tRNS key gets alpha 0, others the maximum. A row that
// the data does not hold in full fails with "Read error!".

#include "fileformat/png/PngFileStruct.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/codecs/PngZipCodec.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/RowStrips.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace Pelor::Document::FileFormat {

namespace {

constexpr int kRowStart[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kRowStep[7] = {8, 8, 8, 4, 4, 2, 2};
constexpr int kColumnStart[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};

// The leading Adam7 passes that hold every pixel of the grid of step g.
int previewPasses(int g) { return g == 8 ? 1 : g == 4 ? 3 : g == 2 ? 5 : 7; }

uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Undoes one filter over `bytes` bytes in place: row holds the previous row
// on entry and the unfiltered row on return (a at i - distance is already
// unfiltered, b at i not yet, so b is the previous row's). Paeth also needs
// the previous row's byte at i - distance, kept in `prior` as it is
// overwritten.
void unfilter(uint8_t filter, const uint8_t* raw, uint8_t* row, std::vector<uint8_t>& prior, size_t bytes,
              size_t distance)
{
    const size_t lead = std::min(distance, bytes);
    switch (filter) {
    case 1:
        for (size_t i = 0; i < lead; ++i)
            row[i] = raw[i];
        for (size_t i = lead; i < bytes; ++i)
            row[i] = uint8_t(raw[i] + row[i - distance]);
        break;
    case 2:
        for (size_t i = 0; i < bytes; ++i)
            row[i] = uint8_t(raw[i] + row[i]);
        break;
    case 3:
        for (size_t i = 0; i < lead; ++i)
            row[i] = uint8_t(raw[i] + (row[i] >> 1));
        for (size_t i = lead; i < bytes; ++i)
            row[i] = uint8_t(raw[i] + ((row[i - distance] + row[i]) >> 1));
        break;
    case 4: {
        // prior[i] is the previous row's byte i, copied just before row[i]
        // is written.
        prior.resize(bytes);
        for (size_t i = 0; i < lead; ++i) {
            prior[i] = row[i];
            row[i] = uint8_t(raw[i] + row[i]); // a = c = 0: b
        }
        for (size_t i = lead; i < bytes; ++i) {
            const uint8_t b = row[i];
            prior[i] = b;
            row[i] = uint8_t(raw[i] + paeth(row[i - distance], b, prior[i - distance]));
        }
        break;
    }
    default: // 0; readScanline refuses the types past 4
        std::memcpy(row, raw, bytes);
        break;
    }
}

} // namespace

// Unpacks decoded rows and converts pixels into the interleaved row buffer
// of the plane's element type.
struct PngFileStruct::RowDecoder {
    PngFileStruct& png;
    bool hasAlpha;
    bool sixteen;
    int depth;
    int samples;
    int colorChannels; // 1 gray, 3 RGB
    int pixelChannels; // colour channels + alpha when hasAlpha
    int scale;
    uint16_t maximum;
    std::vector<uint8_t> decoded;   // the current (previous) row, 8-bit depths
    std::vector<uint16_t> decoded16; // the same, 16 bits
    std::vector<uint16_t> unpacked; // samples of the current row
    DataStorage::PixelFormat format;

    RowDecoder(PngFileStruct& png, const DataStorage::PixelPlane& plane, bool hasAlpha)
        : png(png), hasAlpha(hasAlpha), sixteen(png.m_bitDepth == 16), depth(png.m_bitDepth),
          samples(png.m_samplesPerPixel), colorChannels(png.m_colorModel == 1 ? 1 : 3),
          pixelChannels(colorChannels + (hasAlpha ? 1 : 0)),
          scale(depth == 1 ? 255 : depth == 2 ? 85 : depth == 4 ? 17 : 1), maximum(sixteen ? 65535 : 255),
          format(plane.pixelFormat(DataStorage::ChannelSet(hasAlpha ? 0x3FFFE : 0x1FFE)))
    {
    }

    int64_t rowBytes(int64_t pixels) const { return (int64_t(depth) * samples * pixels + 7) / 8; }

    // Rows whose decoded bytes are the plane's pixels as they stand: 8-bit
    // gray, gray and alpha, RGB or RGBA samples, without a colour key or the
    // CgBI order.
    bool plain() const
    {
        return depth == 8 && png.m_colorType != 3 && !png.m_cgbi && pixelChannels == samples;
    }

    void clear(int64_t pixels)
    {
        if (sixteen)
            decoded16.assign(size_t(pixels) * size_t(samples), 0);
        else
            decoded.assign(size_t(rowBytes(pixels)), 0);
    }

    // Reads, unfilters and unpacks one row of `pixels` pixels.
    void read(int64_t pixels)
    {
        const size_t count = size_t(pixels) * size_t(samples);
        unpacked.resize(count);
        if (sixteen) {
            png.ReadRow16(decoded16.data(), int64_t(count));
            std::copy(decoded16.begin(), decoded16.begin() + std::ptrdiff_t(count), unpacked.begin());
            return;
        }
        png.ReadRow(decoded.data(), rowBytes(pixels));
        if (plain())
            return;
        if (depth == 8) {
            std::copy(decoded.begin(), decoded.begin() + std::ptrdiff_t(count), unpacked.begin());
            // CgBI files store blue, green, red, alpha.
            if (png.m_cgbi && count >= 3)
                for (size_t i = 0; i + 3 <= count; i += 4)
                    std::swap(unpacked[i], unpacked[i + 2]);
            if (png.m_colorType == 3)
                checkIndexes();
            return;
        }
        const int mask = (1 << depth) - 1;
        for (size_t i = 0; i < count; ++i) {
            const size_t bit = i * size_t(depth);
            unpacked[i] = uint16_t((decoded[bit >> 3] >> (8 - depth - int(bit & 7))) & mask);
        }
        if (png.m_colorType == 3)
            checkIndexes();
    }

    // Every index of the row names a palette entry.
    void checkIndexes() const
    {
        const size_t entries = png.m_palette.size() / 3;
        for (uint16_t index : unpacked)
            if (index >= entries)
                throwFormatError("Invalid palette index!", QStringLiteral("index %1 in scanline %2, in a palette of "
                                                                          "%3")
                                                               .arg(index)
                                                               .arg(png.m_scanlines)
                                                               .arg(countOf(entries, "entry", "entries")));
    }

    // Pixel k of the unpacked row into `out` (pixelChannels elements).
    template <class T>
    void convert(size_t k, T* out) const
    {
        const uint16_t* s = unpacked.data() + k * size_t(samples);
        if (png.m_colorType == 3) {
            // read() has checked the index against the palette.
            const size_t index = s[0];
            for (int c = 0; c < colorChannels; ++c)
                out[c] = T(png.m_palette[3 * index + size_t(c)]);
            if (hasAlpha)
                out[colorChannels] = index < png.m_paletteAlpha.size() ? T(png.m_paletteAlpha[index]) : T(maximum);
            return;
        }
        for (int c = 0; c < colorChannels; ++c)
            out[c] = T(s[c] * scale);
        if (!hasAlpha)
            return;
        if (png.m_colorType & 4) {
            out[colorChannels] = T(s[colorChannels] * scale);
        } else {
            const bool keyed = colorChannels == 1
                                   ? s[0] == png.m_keyGray
                                   : s[0] == png.m_keyRed && s[1] == png.m_keyGreen && s[2] == png.m_keyBlue;
            out[colorChannels] = keyed ? T(0) : T(maximum);
        }
    }

    // count pixels of the row just read, every step-th from pixel 0, into a
    // row of the plane's layout.
    void take(int64_t step, int64_t count, void* out) const
    {
        if (plain()) {
            const size_t bytes = size_t(samples);
            auto* o = static_cast<uint8_t*>(out);
            if (step == 1)
                std::memcpy(o, decoded.data(), size_t(count) * bytes);
            else
                for (int64_t u = 0; u < count; ++u)
                    std::memcpy(o + size_t(u) * bytes, decoded.data() + size_t(u * step) * bytes, bytes);
            return;
        }
        for (int64_t u = 0; u < count; ++u)
            convert(size_t(u * step), out, size_t(u));
    }

    void convert(size_t k, void* row, size_t x) const
    {
        if (plain()) {
            std::memcpy(static_cast<uint8_t*>(row) + x * size_t(samples), decoded.data() + k * size_t(samples),
                        size_t(samples));
            return;
        }
        if (sixteen)
            convert(k, static_cast<uint16_t*>(row) + x * size_t(pixelChannels));
        else
            convert(k, static_cast<uint8_t*>(row) + x * size_t(pixelChannels));
    }
};

int64_t PngFileStruct::rowBytesOf(int64_t pixels) const
{
    return (int64_t(m_bitDepth) * m_samplesPerPixel * pixels + 7) / 8;
}

void PngFileStruct::readScanline(int64_t bytes)
{
    ++m_scanlines;
    m_rawRow.resize(size_t(bytes) + 1);
    if (DecodeBytes(m_rawRow.data(), int32_t(bytes + 1)) != bytes + 1)
        throwFormatError("Read error!", QStringLiteral("the image data end before scanline %1 (%2 with its "
                                                       "filter type) is complete")
                                            .arg(m_scanlines)
                                            .arg(countOf(bytes + 1, "byte", "bytes")));
    if (m_rawRow[0] > 4)
        throwFormatError("Damaged file!", QStringLiteral("scanline %1 of the image data has the filter type %2; PNG "
                                                         "has 0 to 4")
                                              .arg(m_scanlines)
                                              .arg(m_rawRow[0]));
}

void PngFileStruct::ReadRow(uint8_t* row, int64_t rowBytes)
{
    readScanline(rowBytes);
    unfilter(m_rawRow[0], m_rawRow.data() + 1, row, m_priorRow, size_t(rowBytes), size_t(m_samplesPerPixel));
}

void PngFileStruct::ReadRow16(uint16_t* row, int64_t count)
{
    const size_t bytes = size_t(count) * 2;
    readScanline(int64_t(bytes));
    // Unfiltered in file order over big-endian bytes, then turned into
    // host-order samples.
    std::vector<uint8_t>& previous = m_row16Bytes;
    previous.resize(bytes);
    for (size_t i = 0; i < size_t(count); ++i) {
        previous[2 * i] = uint8_t(row[i] >> 8);
        previous[2 * i + 1] = uint8_t(row[i]);
    }
    unfilter(m_rawRow[0], m_rawRow.data() + 1, previous.data(), m_priorRow, bytes, 2 * size_t(m_samplesPerPixel));
    for (size_t i = 0; i < size_t(count); ++i)
        row[i] = uint16_t(previous[2 * i] << 8 | previous[2 * i + 1]);
}

void PngFileStruct::installReadCodec()
{
    // The bit depths PNG gives each colour type; libpng refuses the others
    // ("Invalid color type/bit depth combination"), whose rows would be
    // read as other samples.
    if ((m_colorType == 3 && m_bitDepth == 16) || (m_colorType != 0 && m_colorType != 3 && m_bitDepth < 8)) {
        const char* kind = m_colorType == 2   ? "RGB"
                           : m_colorType == 3 ? "a palette"
                           : m_colorType == 4 ? "gray and alpha"
                                              : "RGB and alpha";
        throwFormatError("Invalid bit depth!", QStringLiteral("%1 bits with colour type %2 (%3)")
                                                   .arg(m_bitDepth)
                                                   .arg(m_colorType)
                                                   .arg(QLatin1String(kind)));
    }
    if (m_colorType == 3 && m_palette.empty()) {
        if (hasChunk(kPLTE))
            throwFormatError("Invalid palette size!", QStringLiteral("the PLTE chunk holds no whole entry"));
        throwFormatError("Missing 'PLTE' chunk!");
    }
    // Deflate shrinks data at most 1032 times: image data too small to hold
    // every pixel's bits is refused before planes are made for it.
    int64_t compressed = 0;
    for (uint64_t position : m_idat) {
        int64_t at = int64_t(position);
        compressed += ReadU32At(at);
    }
    const int64_t pixelBytes = int64_t(m_width) * int64_t(m_height) * m_bitDepth * m_samplesPerPixel / 8;
    if (compressed * 1032 + 1032 < pixelBytes)
        throwFormatError("Damaged file!",
                         QStringLiteral("%1 of image data cannot hold %2 x %3 pixels of %4 "
                                        "bits a pixel, %5: deflate shrinks data at most "
                                        "1,032 times")
                             .arg(countOf(compressed, "byte", "bytes"), countText(m_width), countText(m_height))
                             .arg(int(m_bitDepth) * m_samplesPerPixel)
                             .arg(countOf(pixelBytes, "byte", "bytes")));
    SetCodec(std::make_shared<Codecs::PngZipCodec>(this, m_samplesPerPixel, m_cgbi ? 1 : 0, -1));
    m_scanlines = 0;
}

void PngFileStruct::noteDataPastTheRows()
{
    auto* codec = dynamic_cast<Codecs::PngZipCodec*>(Codec().get());
    if (!codec)
        return;
    const Codecs::InflateEnd end = codec->StreamEnd();
    if (end.kind == Codecs::InflateEnd::GoesOn) {
        qCWarning(logCategory(), "PNG image data go on past the rows of the header");
        NoteDamage(QStringLiteral("the image data go on past the %1 x %2 pixels of colour type %3 at %4 that the "
                                  "header gives; it may not describe them")
                       .arg(m_width)
                       .arg(m_height)
                       .arg(m_colorType)
                       .arg(countOf(m_bitDepth, "bit", "bits")));
    } else if (!end.sound()) {
        NoteDamage(QStringLiteral("the image data: %1; the rows are read as inflated")
                       .arg(end.Text(QStringLiteral("the %1 x %2 pixels of the header").arg(m_width).arg(m_height))));
    } else {
        noteIdatPastStream(*codec);
    }
}

void PngFileStruct::noteIdatPastStream(const Codecs::PngZipCodec& codec)
{
    std::vector<int64_t> lengths;
    for (const uint64_t position : m_idat) {
        int64_t at = int64_t(position);
        lengths.push_back(ReadU32At(at));
    }
    // The end of the stream in the IDAT chunks' data joined: what was handed
    // to the codec (the chunks begun, less what is left of the last) less
    // what it read past the end.
    int64_t handed = -int64_t(m_count);
    for (size_t k = 0; k < m_nextChunk && k < lengths.size(); ++k)
        handed += lengths[k];
    const int64_t streamEnd = handed - int64_t(codec.InputPastEnd());
    // The chunk the stream ends in: its bytes after the stream are told, as
    // libpng tells them ("IDAT: Extra compressed data").
    size_t last = 0;
    int64_t start = 0;
    for (; last + 1 < lengths.size() && start + lengths[last] < streamEnd; ++last)
        start += lengths[last];
    // An IDAT chunk of the stream after another chunk: the image data are
    // read joined, whole, where libpng ends them at the other chunk ("Not
    // enough image data") and Pillow refuses them.
    for (size_t k = 1; k <= last && k < m_idat.size(); ++k) {
        const uint64_t previousEnd = m_idat[k - 1] + 12 + uint64_t(lengths[k - 1]);
        if (m_idat[k] == previousEnd)
            continue;
        int64_t typeAt = int64_t(previousEnd) + 4;
        NoteDamage(QStringLiteral("IDAT chunk %1 at byte %2 comes after a %3 chunk at byte %4 inside the image data, "
                                  "where IDAT chunks follow one another; the image data are read joined (libpng: "
                                  "Not enough image data)")
                       .arg(k + 1)
                       .arg(countText(int64_t(m_idat[k])), chunkName(ReadU32At(typeAt)),
                            countText(int64_t(previousEnd))));
        break;
    }
    const int64_t past = start + (lengths.empty() ? 0 : lengths[last]) - streamEnd;
    if (past > 0)
        NoteDamage(QStringLiteral("the image data hold %1 after the end of their zlib stream, left unread "
                                  "(libpng: Extra compressed data)")
                       .arg(countOf(past, "byte", "bytes")));
    // IDAT chunks right after that one hold nothing libpng reads, and it
    // says nothing of them; one after other chunks it tells ("Too many
    // IDATs found").
    for (size_t k = last + 1; k < m_idat.size(); ++k)
        if (m_idat[k] != m_idat[k - 1] + 12 + uint64_t(lengths[k - 1])) {
            NoteDamage(QStringLiteral("IDAT chunk %1 at byte %2 comes after other chunks that follow the image "
                                      "data; it is left unread (libpng: Too many IDATs found)")
                           .arg(k + 1)
                           .arg(countText(int64_t(m_idat[k]))));
            break;
        }
}

namespace {

DataStorage::PixelPlane makePngPlane(const PngFileStruct& png, int64_t width, int64_t height)
{
    const DataStorage::ChannelSet set(png.m_colorModel == 1 ? 0x2002 : 0x201C);
    return DataStorage::PixelPlane(set, png.m_depthCode, ISize(int(width), int(height)));
}

void setStageTotal(DataStorage::ProgressData* progress, int total)
{
    if (!progress)
        return;
    std::lock_guard<std::recursive_mutex> lock(progress->mutex());
    progress->setTotal(total);
}

void fillOpaque(DataStorage::PixelPlane& plane)
{
    if (DataStorage::DataChannel* alpha = plane.channelForOverwrite(13))
        alpha->fillRectMax(plane.rect());
}

} // namespace

void PngFileStruct::LoadPlaneSubsampled(DataStorage::PixelPlane& plane, int g, DataStorage::ProgressData* progress)
{
    installReadCodec();
    g = g == 2 || g == 4 || g == 8 ? g : 1;
    DataStorage::PixelPlane made = makePngPlane(*this, (int64_t(m_width) + g - 1) / g,
                                                (int64_t(m_height) + g - 1) / g);
    plane.swap(made);
    const bool hasAlpha = (m_colorType & 4) || ReadTransparency();
    ReadRowsSubsampled(plane, g, hasAlpha, progress);
}

void PngFileStruct::LoadPlaneAndPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview,
                                        int maxSide, DataStorage::ProgressData* progress)
{
    installReadCodec();
    const int g = ReductionFactor(m_width, m_height, maxSide);
    DataStorage::PixelPlane full = makePngPlane(*this, m_width, m_height);
    plane.swap(full);
    DataStorage::PixelPlane reduced = makePngPlane(*this, (int64_t(m_width) + g - 1) / g, (int64_t(m_height) + g - 1) / g);
    preview.swap(reduced);
    const bool hasAlpha = (m_colorType & 4) || ReadTransparency();
    ReadRowsAndPreview(plane, preview, g, hasAlpha, progress);
}

void PngFileStruct::ReadRowsSubsampled(DataStorage::PixelPlane& plane, int g, bool hasAlpha,
                                       DataStorage::ProgressData* progress)
{
    RowDecoder decoder(*this, plane, hasAlpha);
    const int64_t width = m_width, height = m_height;
    const int64_t outW = (width + g - 1) / g, outH = (height + g - 1) / g;
    DataStorage::ProgressStage stage(progress);
    setStageTotal(progress, int(outH));
    const size_t element = decoder.sixteen ? 2 : 1;
    std::vector<uint8_t> planeRow(size_t(outW) * size_t(decoder.pixelChannels) * element, 0);

    if (m_interlace == 0) {
        decoder.clear(width);
        RowStripWriter rows(plane, decoder.format, int(outW));
        for (int64_t v = 0; v < outH; ++v) {
            decoder.read(width);
            decoder.take(g, outW, rows.Row(int(v)));
            if (g > 1 && v < outH - 1)
                for (int skip = 1; skip < g; ++skip)
                    decoder.read(width);
            StepProgress(progress);
        }
    } else {
        for (int pass = 0; pass < previewPasses(g); ++pass) {
            if (kRowStart[pass] >= height || kColumnStart[pass] >= width)
                continue;
            const int64_t passWidth = (width - kColumnStart[pass] + kColumnStep[pass] - 1) / kColumnStep[pass];
            decoder.clear(passWidth);
            for (int64_t y = kRowStart[pass]; y < height; y += kRowStep[pass]) {
                const IRect rowRect(0, int(y / g), int(outW), int(y / g) + 1);
                if (pass % 2 == 1)
                    DataStorage::getData(plane, rowRect, planeRow.data(), 0, decoder.format);
                decoder.read(passWidth);
                for (int64_t k = 0; k < passWidth; ++k) {
                    const int64_t x = kColumnStart[pass] + k * kColumnStep[pass];
                    if (x % g == 0)
                        decoder.convert(size_t(k), planeRow.data(), size_t(x / g));
                }
                if (y % g == 0)
                    DataStorage::setData(plane, rowRect, planeRow.data(), 0, decoder.format);
                StepProgress(progress);
            }
        }
    }
    if (!hasAlpha)
        fillOpaque(plane);
    if (g == 1)
        noteDataPastTheRows();
}

void PngFileStruct::ReadRowsAndPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, int g,
                                       bool hasAlpha, DataStorage::ProgressData* progress)
{
    RowDecoder decoder(*this, plane, hasAlpha);
    const int64_t width = m_width, height = m_height;
    const int64_t outW = (width + g - 1) / g;
    DataStorage::ProgressStage stage(progress);
    setStageTotal(progress, int(height));
    const size_t pixelBytes = size_t(decoder.pixelChannels) * (decoder.sixteen ? 2 : 1);
    std::vector<uint8_t> planeRow(size_t(width) * pixelBytes, 0);
    std::vector<uint8_t> previewRow(size_t(outW) * pixelBytes, 0);
    const auto copyPreview = [&](int64_t y) {
        for (int64_t u = 0; u < outW; ++u)
            std::memcpy(previewRow.data() + size_t(u) * pixelBytes, planeRow.data() + size_t(u * g) * pixelBytes,
                        pixelBytes);
        DataStorage::setData(preview, IRect(0, int(y / g), int(outW), int(y / g) + 1), previewRow.data(), 0,
                             decoder.format);
    };

    if (m_interlace == 0) {
        decoder.clear(width);
        RowStripWriter rows(plane, decoder.format, int(width));
        for (int64_t y = 0; y < height; ++y) {
            decoder.read(width);
            decoder.take(1, width, planeRow.data());
            std::copy(planeRow.begin(), planeRow.end(), rows.Row(int(y)));
            if (y % g == 0)
                copyPreview(y);
            StepProgress(progress);
        }
    } else {
        const int previewPassCount = previewPasses(g);
        for (int pass = 0; pass < 7; ++pass) {
            if (kRowStart[pass] >= height || kColumnStart[pass] >= width)
                continue;
            const int64_t passWidth = (width - kColumnStart[pass] + kColumnStep[pass] - 1) / kColumnStep[pass];
            decoder.clear(passWidth);
            for (int64_t y = kRowStart[pass]; y < height; y += kRowStep[pass]) {
                const IRect rowRect(0, int(y), int(width), int(y) + 1);
                // Rows of the 2nd, 4th and 6th passes already hold pixels.
                if (pass % 2 == 1)
                    DataStorage::getData(plane, rowRect, planeRow.data(), 0, decoder.format);
                decoder.read(passWidth);
                for (int64_t k = 0; k < passWidth; ++k)
                    decoder.convert(size_t(k), planeRow.data(), size_t(kColumnStart[pass] + k * kColumnStep[pass]));
                DataStorage::setData(plane, rowRect, planeRow.data(), 0, decoder.format);
                // The preview row is copied from the full row, which holds
                // every earlier pass's pixels of that row.
                if (pass < previewPassCount && y % g == 0)
                    copyPreview(y);
                StepProgress(progress);
            }
        }
    }
    if (!hasAlpha) {
        fillOpaque(plane);
        fillOpaque(preview);
    }
    noteDataPastTheRows();
}

void PngFileStruct::WritePlane8(const DataStorage::PixelPlane& plane, bool alpha, int level,
                                DataStorage::ProgressData* progress)
{
    WritePlane(plane, alpha, level, false, progress);
}

void PngFileStruct::WritePlane16(const DataStorage::PixelPlane& plane, bool alpha, int level,
                                 DataStorage::ProgressData* progress)
{
    WritePlane(plane, alpha, level, true, progress);
}

void PngFileStruct::WritePlane(const DataStorage::PixelPlane& plane, bool alpha, int level, bool sixteen,
                               DataStorage::ProgressData* progress)
{
    auto codec = std::make_shared<Codecs::PngZipCodec>(this, m_samplesPerPixel, m_cgbi ? 1 : 0, level);
    SetCodec(codec);
    const int model = colorModelOfChannels(plane.presentChannels(DataStorage::kColorChannels));
    uint32_t set = model == 1 ? kGrayChannels : 0x1C;
    if (alpha)
        set |= kAlphaChannel;
    const DataStorage::PixelFormat format(DataStorage::ChannelSet(set), sixteen ? -2 : -1);
    const int64_t width = plane.width(), height = plane.height();
    const size_t channels = size_t(format.count());
    DataStorage::ProgressStage stage(progress);
    setStageTotal(progress, int(height));
    std::vector<uint8_t> row(size_t(width) * channels * (sixteen ? 2 : 1));
    std::vector<uint8_t> passRow(row.size());
    const auto encode = [&](const uint8_t* data, int64_t pixels) {
        const int64_t count = pixels * int64_t(channels);
        if (sixteen)
            EncodeU16(reinterpret_cast<const uint16_t*>(data), int32_t(count));
        else
            EncodeBytes(data, int32_t(count));
    };
    if (m_interlace == 0) {
        // Rows go to the codec some megabytes at a time, whose filters it
        // chooses side by side; the plane gives them in the format straight
        // into the codec's batch. A picture of 8 MiB of rows or less goes in
        // one batch, which the codec deflates without copying it.
        const size_t rowBytes = row.size();
        const size_t batchBytes = size_t(8) << 20;
        const int64_t batch =
            size_t(height) * rowBytes <= batchBytes
                ? std::max<int64_t>(height, 1)
                : std::clamp<int64_t>(int64_t(batchBytes / std::max<size_t>(rowBytes, 1)), 1, 256);
        for (int64_t top = 0; top < height; top += batch) {
            const int64_t count = std::min(batch, height - top);
            uint8_t* const into = codec->RowsRoom(int32_t(count), int32_t(width * int64_t(channels)), sixteen);
            if (into)
                DataStorage::getData(plane, IRect(0, int(top), int(width), int(top + count)), into,
                                     unsigned(rowBytes), format);
            codec->EncodeRoom();
            for (int64_t y = 0; y < count; ++y)
                StepProgress(progress);
        }
    } else {
        const size_t pixelBytes = channels * (sixteen ? 2 : 1);
        for (int pass = 0; pass < 7; ++pass) {
            if (kRowStart[pass] >= height || kColumnStart[pass] >= width)
                continue;
            const int64_t passWidth = (width - kColumnStart[pass] + kColumnStep[pass] - 1) / kColumnStep[pass];
            for (int64_t y = kRowStart[pass]; y < height; y += kRowStep[pass]) {
                DataStorage::getData(plane, IRect(0, int(y), int(width), int(y) + 1), row.data(), 0, format);
                for (int64_t k = 0; k < passWidth; ++k)
                    std::memcpy(passRow.data() + size_t(k) * pixelBytes,
                                row.data() + size_t(kColumnStart[pass] + k * kColumnStep[pass]) * pixelBytes,
                                pixelBytes);
                encode(passRow.data(), passWidth);
                StepProgress(progress);
            }
            codec->Reset();
        }
    }
    codec->Finish();
    flushIdat();
}

} // namespace Pelor::Document::FileFormat
