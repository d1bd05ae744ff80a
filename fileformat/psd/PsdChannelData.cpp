// Channel image data: the merged image and the layer channels, decoded row
// by row through the structure's codec into tiled channels (64 rows at a
// time) and encoded back. Samples are converted on the way: CMYK colour
// channels are stored ink-inverted, 1-bit data stores black as 1, floats
// are kept within 0..1, and the colours of a merged image with transparency
// are stored matted on white (and unmatted when read).

#include "fileformat/psd/PsdFileStruct.h"

#include "app/VisibleText.h"
#include "datastorage/core/ProgressData.h"
#include "fileformat/codecs/PsdCodecs.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

using DataStorage::DataChannel;
using DataStorage::PixelPlane;

constexpr int kBandRows = 64;


template <class T>
T maxSample()
{
    if constexpr (std::is_same_v<T, float>)
        return 1.0f;
    else
        return std::numeric_limits<T>::max();
}

template <class T>
T convertSample(T v, bool invert)
{
    if constexpr (std::is_same_v<T, float>) {
        (void)invert;
        // NaN becomes 0.
        return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    } else {
        return invert ? T(maxSample<T>() - v) : v;
    }
}

// A file's sample as the plane holds it; a floating-point one outside 0 to
// 1 is counted for the read's note.
template <class T>
T readSample(PsdFileStruct& file, T v, bool invert)
{
    if constexpr (std::is_same_v<T, float>)
        file.clampedFloats.Note(v);
    return convertSample<T>(v, invert);
}

// One file row through the codec; "Read error!" when it comes short.
template <class T>
void decodeRow(PsdFileStruct& file, T* row, int32_t count)
{
    int64_t got = 0;
    if constexpr (std::is_same_v<T, uint8_t>)
        got = file.DecodeBytes(row, count);
    else if constexpr (std::is_same_v<T, uint16_t>)
        got = file.DecodeU16(row, count);
    else
        got = file.DecodeFloat(row, count);
    if (got != count)
        throwFormatError("Read error!");
}

template <class T>
int64_t encodeRow(PsdFileStruct& file, const T* row, int32_t count)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return file.EncodeBytes(row, count);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return file.EncodeU16(row, count);
    else
        return file.EncodeFloat(row, count);
}

// Rows gathered for one channel and stored 64 at a time.
template <class T>
class RowBand {
public:
    RowBand(DataChannel* channel, int width) : m_channel(channel), m_width(width)
    {
        m_rows.resize(size_t(width) * kBandRows);
    }
    T* Row(int y)
    {
        if (y - m_first >= kBandRows)
            Flush();
        m_last = y + 1;
        return m_rows.data() + size_t(y - m_first) * size_t(m_width);
    }
    void Flush()
    {
        if (m_last > m_first && m_channel)
            DataStorage::setData(*m_channel, IRect(0, m_first, m_width, m_last), m_rows.data(),
                                 unsigned(m_width * int(sizeof(T))));
        m_first = m_last;
    }

private:
    DataChannel* m_channel;
    int m_width;
    std::vector<T> m_rows;
    int m_first = 0;
    int m_last = 0;
};

int colourCount(int colorModel) { return colorModel == 1 ? 1 : colorModel == 3 ? 4 : 3; }

// The merged image of a file with transparency stores its colours matted on
// white, the convention the editor's files follow and other readers undo:
// c' = c a + w (1 - a). White in the plane's terms: the largest sample for
// grey, RGB and the lightness of Lab, no ink for CMYK (the plane holds ink),
// the middle for Lab's a and b.
template <class T>
T whiteOf(int colorModel, int id)
{
    if (colorModel == 3)
        return T(0);
    if (colorModel == 4 && id != 9) {
        if constexpr (std::is_same_v<T, float>)
            return 0.5f;
        else
            return T(maxSample<T>() / 2 + 1);
    }
    return maxSample<T>();
}

template <class T>
T matteOnWhite(T c, T a, T white)
{
    if constexpr (std::is_same_v<T, float>) {
        const float alpha = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
        const float colour = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
        return colour * alpha + white * (1.0f - alpha);
    } else {
        const uint64_t m = maxSample<T>();
        return T((uint64_t(c) * a + uint64_t(white) * (m - a) + m / 2) / m);
    }
}

// The inverse, held to the sample range; where the alpha is 0 the colour
// stays what the file holds (white), as other readers leave it.
template <class T>
T unmatteFromWhite(T c, T a, T white)
{
    if constexpr (std::is_same_v<T, float>) {
        if (!(a > 0.0f) || a >= 1.0f)
            return c;
        const float v = (c - white * (1.0f - a)) / a;
        return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    } else {
        const int64_t m = maxSample<T>();
        if (a == 0 || a == m)
            return c;
        const int64_t num = int64_t(c) * m - int64_t(white) * (m - a);
        const int64_t v = num >= 0 ? (num + a / 2) / a : -((-num + a / 2) / a);
        return T(std::clamp<int64_t>(v, 0, m));
    }
}

// Undoes the white matte over the colour channels of the plane, 64 rows at
// a time.
template <class T>
void unmattePlane(PixelPlane& plane, int colorModel)
{
    const DataChannel* alpha = plane.channel(kPsdAlphaId);
    if (!alpha)
        return;
    const int w = plane.width(), h = plane.height();
    if (w < 1 || h < 1)
        return;
    std::vector<T> alphaRows(size_t(w) * kBandRows), rows(size_t(w) * kBandRows);
    const unsigned stride = unsigned(w * int(sizeof(T)));
    for (int id = 1; id <= 12; ++id) {
        if (!plane.hasChannel(id))
            continue;
        DataChannel& channel = *plane.channelForWrite(id);
        const T white = whiteOf<T>(colorModel, id);
        for (int y = 0; y < h; y += kBandRows) {
            const IRect band(0, y, w, std::min(y + kBandRows, h));
            DataStorage::getData(*plane.channel(kPsdAlphaId), band, alphaRows.data(), stride);
            DataStorage::getData(channel, band, rows.data(), stride);
            const size_t n = size_t(w) * size_t(band.height());
            for (size_t i = 0; i < n; ++i)
                rows[i] = unmatteFromWhite<T>(rows[i], alphaRows[i], white);
            DataStorage::setData(channel, band, rows.data(), stride);
        }
    }
}

} // namespace

bool PsdFileStruct::MergedAlphaRule() const
{
    return transparencyIndex >= 0 || (!alphaIdentifiers.empty() && *alphaIdentifiers.begin() == 0) ||
           negativeLayerCount;
}

int64_t PsdFileStruct::MergedChannelsRead() const
{
    const bool indexed = colorMode == 2;
    const int colours = indexed ? 1 : colourCount(colorModel);
    return std::min<int64_t>(channelCount,
                             colours + (!indexed && MergedAlphaRule() && channelCount > colours ? 1 : 0));
}

QString PsdFileStruct::ExtraChannelsNotRead() const
{
    const int colours = colorMode == 2 ? 1 : colourCount(colorModel);
    const int64_t first = MergedChannelsRead();
    if (first >= channelCount)
        return QString();
    // The names and kinds count the extra channels from the first after
    // the colours, the transparency too; a Unicode name holds over the
    // Pascal one of the same channel, which cannot spell every name.
    QStringList channels;
    for (int64_t c = first; c < channelCount; ++c) {
        const qsizetype k = qsizetype(c - colours);
        QString name = k < extraChannelUnicodeNames.size() ? extraChannelUnicodeNames[k] : QString();
        if (name.isEmpty() && k < extraChannelNames.size())
            name = extraChannelNames[k];
        const bool spot = size_t(k) < extraChannelKinds.size() && extraChannelKinds[size_t(k)] == 2;
        const QString kind = spot ? QStringLiteral("spot channel") : QStringLiteral("alpha channel");
        channels << (name.isEmpty() ? QStringLiteral("an unnamed %1").arg(kind)
                                    : QStringLiteral("the %1 \"%2\"").arg(kind, visibleText(name)));
    }
    channels = firstNamedRestCounted(channels);
    const int64_t count = channelCount - first;
    return QStringLiteral("%1 of the file %2 not kept (%3): the PSD reader reads the picture's colours and "
                          "transparency alone")
        .arg(countOf(count, "extra channel", "extra channels"), QLatin1String(count == 1 ? "is" : "are"),
             channels.join(QStringLiteral(", ")));
}

QString PsdFileStruct::ExtraLayerChannelsNotKept() const
{
    if (m_extraChannelLayers.isEmpty())
        return QString();
    const qsizetype count = m_extraChannelLayers.size();
    return QStringLiteral("the extra channel %1 of %2 is not kept (%3): the PSD reader reads a layer's colours, "
                          "transparency and masks alone")
        .arg(colourCount(colorModel))
        .arg(countOf(count, "layer", "layers"), firstNamedRestCounted(m_extraChannelLayers).join(QStringLiteral(", ")));
}

int PsdFileStruct::PreviewStep(int64_t w, int64_t h, int maxSide)
{
    for (int k = 1; k <= 16; k *= 2)
        if (w / (2 * k) < maxSide && h / (2 * k) < maxSide)
            return k;
    return 32;
}

namespace {

// The merged image's rows as they are decoded, one file channel after the
// other, into the plane and the preview (every step-th and previewStep-th
// sample of every such row).
template <class T>
struct MergedRows {
    // The plane's and the preview's bands of the channels a file channel
    // fills.
    struct Target {
        int id;
        std::unique_ptr<RowBand<T>> full;
        std::unique_ptr<RowBand<T>> reduced;

        void Flush()
        {
            full->Flush();
            if (reduced)
                reduced->Flush();
        }
    };

    PsdFileStruct& file;
    PixelPlane& plane;
    PixelPlane* preview;
    int step, previewStep;
    bool oneBit;
    int32_t fileSamples;
    std::vector<T> fileRow;

    MergedRows(PsdFileStruct& f, PixelPlane& p, PixelPlane* r, int s, int rs)
        : file(f), plane(p), preview(r), step(s), previewStep(rs), oneBit(f.bitsPerSample == 1),
          fileSamples(oneBit ? (int32_t(f.width) + 7) / 8 : int32_t(f.width)),
          fileRow(size_t(std::max(fileSamples, 1)))
    {
    }

    Target makeTarget(int id)
    {
        Target t{id, std::make_unique<RowBand<T>>(plane.channelForWrite(id), plane.width()), nullptr};
        if (preview)
            t.reduced = std::make_unique<RowBand<T>>(preview->channelForWrite(id), preview->width());
        return t;
    }

    // Sample x of the row decoded last; a 1-bit row's set bit is black.
    T sampleAt(int x) const
    {
        if constexpr (std::is_same_v<T, uint8_t>) {
            if (oneBit)
                return (fileRow[size_t(x / 8)] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
        return fileRow[size_t(x)];
    }

    // Every row of the file's next channel: decoded, then given to store(band,
    // row, width, stride) for the plane's and the preview's rows it holds.
    template <class Store>
    void eachRow(Store&& store)
    {
        const int h = int(file.height);
        for (int y = 0; y < h; ++y) {
            decodeRow(file, fileRow.data(), fileSamples);
            if (y % step == 0)
                store(true, y / step, plane.width(), step);
            if (preview && y % previewStep == 0)
                store(false, y / previewStep, preview->width(), previewStep);
            file.progressEngine->Update();
        }
    }

    // An indexed image's one channel of indexes, expanded through the
    // palette into red, green and blue, and into alpha where the file names
    // a transparent index (one of the palette's 256: a larger one names no
    // entry, and no pixel is transparent).
    void decodeIndexed()
    {
        std::vector<Target> targets;
        for (int id : {2, 3, 4, kPsdAlphaId})
            targets.push_back(makeTarget(id));
        const std::vector<uint8_t>* palette[3] = {&file.paletteRed, &file.paletteGreen, &file.paletteBlue};
        const int16_t transparent = file.transparencyIndex;
        eachRow([&](bool full, int y, int width, int stride) {
            for (int k = 0; k < 4; ++k) {
                Target& t = targets[size_t(k)];
                T* out = (full ? t.full : t.reduced)->Row(y);
                for (int x = 0; x < width; ++x) {
                    const uint8_t index = uint8_t(sampleAt(x * stride));
                    if (k < 3)
                        out[x] = T((*palette[k])[index]);
                    else
                        out[x] = T(int(index) == int(transparent) ? 0 : 255);
                }
            }
        });
        for (Target& t : targets)
            t.Flush();
    }

    // The file's next channel into the plane's channel id.
    void decodeChannel(int id, bool invert)
    {
        Target t = makeTarget(id);
        eachRow([&](bool full, int y, int width, int stride) {
            T* out = (full ? t.full : t.reduced)->Row(y);
            // The preview's rows are the picture's again: counted once.
            for (int x = 0; x < width; ++x)
                out[x] = full ? readSample<T>(file, sampleAt(x * stride), invert)
                              : convertSample<T>(sampleAt(x * stride), invert);
        });
        t.Flush();
    }
};

template <class T>
void decodeMergedRows(PsdFileStruct& file, PixelPlane& plane, PixelPlane* preview, int step, int previewStep,
                      bool invertColors)
{
    const int channelCount = file.channelCount, colorModel = file.colorModel;
    const bool indexed = file.colorMode == 2;
    const int colours = indexed ? 1 : colourCount(colorModel);
    if (channelCount < colours)
        PsdFileStruct::Refuse("Damaged file!", "merged image",
                              QStringLiteral("%1, fewer than the %2 of its mode")
                                  .arg(countOf(channelCount, "channel", "channels"))
                                  .arg(countOf(colours, "colour", "colours")));
    MergedRows<T> rows(file, plane, preview, step, previewStep);
    if (indexed) {
        rows.decodeIndexed();
        return;
    }
    const bool alphaInFile = file.MergedAlphaRule() && channelCount > colours;
    std::vector<int> ids;
    for (int id = 1; id <= 12; ++id)
        if (plane.hasChannel(id))
            ids.push_back(id);
    if (alphaInFile)
        ids.push_back(kPsdAlphaId);
    for (size_t c = 0; c < ids.size(); ++c)
        rows.decodeChannel(ids[c], invertColors && c < 4 && ids[c] != kPsdAlphaId);
    if (!alphaInFile) {
        plane.channelForWrite(kPsdAlphaId)->fillRectMax(plane.rect());
        if (preview)
            preview->channelForWrite(kPsdAlphaId)->fillRectMax(preview->rect());
        return;
    }
    unmattePlane<T>(plane, colorModel);
    if (preview)
        unmattePlane<T>(*preview, colorModel);
}

template <class T>
void decodeChannelRows(PsdFileStruct& file, DataChannel& channel, bool invert)
{
    const int w = channel.width();
    RowBand<T> band(&channel, w);
    std::vector<T> row(size_t(std::max(w, 1)));
    try {
        for (int y = 0; y < channel.height(); ++y) {
            decodeRow(file, row.data(), w);
            T* out = band.Row(y);
            for (int x = 0; x < w; ++x)
                out[x] = readSample<T>(file, row[size_t(x)], invert);
            file.progressEngine->Update();
        }
    } catch (...) {
        // The rows decoded whole are kept.
        band.Flush();
        throw;
    }
    band.Flush();
}

} // namespace

void PsdFileStruct::ReadMergedImage(PixelPlane& plane, int step) { readMergedImage(plane, nullptr, std::max(step, 1), 0); }

void PsdFileStruct::ReadMergedImageWithPreview(PixelPlane& plane, PixelPlane& preview, int maxSide)
{
    readMergedImage(plane, &preview, 1, maxSide);
}

void PsdFileStruct::readMergedImage(PixelPlane& plane, PixelPlane* preview, int step, int maxSide)
{
    readingPart = "merged image";
    if (imageDataOffset == 0 || !Seek(imageDataOffset))
        Refuse("Read error!", readingPart,
               QStringLiteral("it would begin at byte %1, past the file's %2").arg(Count(imageDataOffset), Count(Size())));
    const int code = ReadU16();
    // A code the format does not define leaves the bytes after it without a
    // meaning: read as raw samples they would be a picture of noise.
    if (!SetCompression(code))
        throw FileFormatError(formatText("Unsupported compression: %1").arg(code));
    // The rows read come from the colour channels (one for indexed) and the
    // alpha when the file has one. Raw rows and the packed rows the count
    // table lists must all be in the file before the plane is made: a header
    // may ask for a canvas of gigapixels over a few bytes.
    const int64_t channelsRead = MergedChannelsRead();
    if (code == 0) {
        const int64_t samples = bitsPerSample == 1 ? (int64_t(width) + 7) / 8 : int64_t(width);
        const int64_t rowBytes = samples * std::max<int64_t>(bitsPerSample / 8, 1);
        if (rowBytes * int64_t(height) * channelsRead > BytesLeft())
            Refuse("Read error!", readingPart,
                   QStringLiteral("%1 of %2 in %3 from byte %4 pass the end of the file's %5")
                       .arg(countOf(height, "row", "rows"), countOf(rowBytes, "byte", "bytes"))
                       .arg(countOf(channelsRead, "channel", "channels"))
                       .arg(Count(Pos()), Count(Size())));
    } else if (code == 1) {
        const int entry = IsPsb() ? 4 : 2;
        const int64_t table = int64_t(height) * channelCount * entry;
        if (table > BytesLeft())
            Refuse("Read error!", readingPart,
                   QStringLiteral("its row counts, %1 from byte %2, pass the end of the file's %3")
                       .arg(countOf(table, "byte", "bytes"), Count(Pos()), Count(Size())));
        std::vector<uint8_t> counts(size_t(std::max<int64_t>(table, 1)));
        if (ReadBytes(counts.data(), table) != table)
            throwFormatError("Read error!");
        int64_t packed = 0;
        std::vector<uint32_t> rowCounts(size_t(int64_t(height) * channelsRead));
        for (int64_t i = 0; i < int64_t(height) * channelsRead; ++i) {
            const uint8_t* at = counts.data() + i * entry;
            rowCounts[size_t(i)] = entry == 4 ? uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]
                                              : uint32_t(at[0]) << 8 | at[1];
            packed += rowCounts[size_t(i)];
        }
        if (auto* packBits = dynamic_cast<Codecs::PackBitsCodec*>(Codec().get()))
            packBits->SetRowCounts(std::move(rowCounts));
        if (packed > BytesLeft())
            Refuse("Read error!", readingPart,
                   QStringLiteral("its row counts give %1 of rows, more than the %2 the file holds after them")
                       .arg(countOf(packed, "byte", "bytes"), Count(BytesLeft())));
    }
    const DataStorage::ChannelSet set = PsdChannelSetOfModel(colorModel);
    const auto reducedSize = [&](int k) {
        return ISize(int((int64_t(width) + k - 1) / k), int((int64_t(height) + k - 1) / k));
    };
    plane = PixelPlane(set, depthCode, reducedSize(step));
    int previewStep = 1;
    if (preview) {
        previewStep = PreviewStep(width, height, maxSide);
        *preview = PixelPlane(set, depthCode, reducedSize(previewStep));
    }
    const bool invert = colorModel == 3;
    switch (depthCode) {
    case -1: decodeMergedRows<uint8_t>(*this, plane, preview, step, previewStep, invert); break;
    case -2: decodeMergedRows<uint16_t>(*this, plane, preview, step, previewStep, invert); break;
    case -3: decodeMergedRows<float>(*this, plane, preview, step, previewStep, false); break;
    default: throwFormatError("Unsupported bit depth!");
    }
    // One deflate stream holds every channel's rows: it ends after the last
    // channel's, when the image read them all.
    if ((code == 2 || code == 3) && channelsRead == channelCount)
        checkStreamEnd("merged image", QString(),
                       formatText("the rows of its %1").arg(countOf(channelCount, "channel", "channels")));
    // Run-length rows packed for another width are read as their runs give
    // them.
    if (code == 1)
        if (const QString where = rowsNotPackedAlone(-1); !where.isEmpty())
            warnDamaged("merged image", QStringLiteral("%1: the run-length rows were not packed for the image's "
                                                       "width of %2 pixels (they are read as their runs give them)")
                                            .arg(where)
                                            .arg(width));
}

void PsdFileStruct::DecodeLayerChannelRows(DataChannel& channel, bool invert)
{
    if (channel.width() <= 0 || channel.height() <= 0)
        return;
    switch (channel.elementType()) {
    case -1: decodeChannelRows<uint8_t>(*this, channel, invert); break;
    case -2: decodeChannelRows<uint16_t>(*this, channel, invert); break;
    case -3: decodeChannelRows<float>(*this, channel, false); break;
    default: break;
    }
}

namespace {

// Up to 64 rows of a channel at a time, in the element type T.
template <class T>
class RowSource {
public:
    RowSource(const DataChannel& channel, int type) : m_width(channel.width())
    {
        if (channel.elementType() == type) {
            m_channel = &channel;
        } else {
            m_converted = DataChannel(channel, type);
            m_channel = &m_converted;
        }
        m_rows.resize(size_t(m_width) * kBandRows);
    }
    const T* Row(int y)
    {
        if (y < m_first || y >= m_first + kBandRows) {
            m_first = y;
            const int last = std::min(y + kBandRows, m_channel->height());
            DataStorage::getData(*m_channel, IRect(0, y, m_width, last), m_rows.data(),
                                 unsigned(m_width * int(sizeof(T))));
        }
        return m_rows.data() + size_t(y - m_first) * size_t(m_width);
    }

private:
    const DataChannel* m_channel = nullptr;
    DataChannel m_converted;
    int m_width;
    std::vector<T> m_rows;
    int m_first = -kBandRows;
};

template <class T>
constexpr int elementTypeOf()
{
    return std::is_same_v<T, uint8_t> ? -1 : std::is_same_v<T, uint16_t> ? -2 : -3;
}

// The row-count table's entries, written back after the rows.
void writeRowTable(PsdFileStruct& file, int64_t position, const std::vector<uint64_t>& sizes)
{
    const int64_t end = file.Pos();
    if (!file.Seek(position))
        throwFormatError("Write error!");
    for (uint64_t size : sizes) {
        if (file.IsPsb()) {
            file.WriteU32(uint32_t(size));
        } else {
            if (size > 0xFFFF)
                throwFormatError("Write error!");
            file.WriteU16(uint16_t(size));
        }
    }
    if (!file.Seek(end))
        throwFormatError("Write error!");
}

void writeZeroTable(PsdFileStruct& file, uint64_t rows)
{
    const std::vector<uint8_t> zeros(size_t(rows) * (file.IsPsb() ? 4 : 2), 0);
    file.WriteBytes(zeros.data(), int64_t(zeros.size()));
}

} // namespace

void PsdFileStruct::WriteMergedImage(const PixelPlane& plane, bool withAlpha, int code,
                                     DataStorage::ProgressData* progress)
{
    SetCompression(code);
    WriteU16(uint16_t(code));
    std::vector<int> ids;
    for (int id = 1; id <= (withAlpha ? 17 : 12); ++id)
        if (plane.hasChannel(id))
            ids.push_back(id);
    const int h = plane.height();
    const int w = plane.width();
    DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(int(std::min<int64_t>(int64_t(h) * int64_t(ids.size()), std::numeric_limits<int>::max())));
    const int64_t tablePosition = Pos();
    if (code == 1)
        writeZeroTable(*this, uint64_t(h) * ids.size());
    std::vector<uint64_t> sizes;
    sizes.reserve(size_t(h) * ids.size());
    const bool invertColors = colorModel == 3;
    // With transparency the colours are matted on white.
    const DataChannel* alpha = withAlpha ? plane.channel(kPsdAlphaId) : nullptr;
    const auto writeRows = [&]<class T>(const DataChannel& channel, bool invert, int id) {
        RowSource<T> source(channel, elementTypeOf<T>());
        std::optional<RowSource<T>> coverage;
        if (alpha && id <= 12)
            coverage.emplace(*alpha, elementTypeOf<T>());
        const T white = whiteOf<T>(colorModel, id);
        std::vector<T> row(size_t(std::max(w, 1)));
        for (int y = 0; y < h; ++y) {
            const T* in = source.Row(y);
            if (coverage) {
                const T* a = coverage->Row(y);
                for (int x = 0; x < w; ++x)
                    row[size_t(x)] = convertSample<T>(matteOnWhite<T>(in[x], a[x], white), invert);
            } else {
                for (int x = 0; x < w; ++x)
                    row[size_t(x)] = convertSample<T>(in[x], invert);
            }
            sizes.push_back(uint64_t(encodeRow<T>(*this, row.data(), w)));
            StepProgress(progress);
        }
    };
    for (size_t k = 0; k < ids.size(); ++k) {
        const DataChannel& channel = *plane.channel(ids[k]);
        const bool invert = invertColors && k < 4 && ids[k] <= 12;
        switch (bitsPerSample) {
        case 8: writeRows.operator()<uint8_t>(channel, invert, ids[k]); break;
        case 16: writeRows.operator()<uint16_t>(channel, invert, ids[k]); break;
        default: writeRows.operator()<float>(channel, false, ids[k]); break;
        }
    }
    Codec()->Finish();
    if (code == 1)
        writeRowTable(*this, tablePosition, sizes);
}

uint64_t PsdFileStruct::WriteLayerChannel(const DataChannel& channel, int code, bool invert)
{
    SetCompression(code);
    WriteU16(uint16_t(code));
    const int w = channel.width();
    const int h = w < 1 || channel.height() < 1 ? 0 : channel.height();
    const int64_t tablePosition = Pos();
    if (code == 1)
        writeZeroTable(*this, uint64_t(h));
    std::vector<uint64_t> sizes;
    sizes.reserve(size_t(h));
    uint64_t total = 0;
    const auto writeRows = [&]<class T>(bool invertRows) {
        RowSource<T> source(channel, elementTypeOf<T>());
        std::vector<T> row(size_t(std::max(w, 1)));
        for (int y = 0; y < h; ++y) {
            const T* in = source.Row(y);
            for (int x = 0; x < w; ++x)
                row[size_t(x)] = convertSample<T>(in[x], invertRows);
            sizes.push_back(uint64_t(encodeRow<T>(*this, row.data(), w)));
            total += sizes.back();
        }
    };
    // The file's depth decides; a channel of another type is converted.
    if (h > 0) {
        switch (bitsPerSample) {
        case 8: writeRows.operator()<uint8_t>(invert); break;
        case 16: writeRows.operator()<uint16_t>(invert); break;
        default: writeRows.operator()<float>(false); break;
        }
    }
    total += uint64_t(Codec()->Finish());
    if (code == 1)
        writeRowTable(*this, tablePosition, sizes);
    return 2 + total + (code == 1 ? uint64_t(h) * (IsPsb() ? 4 : 2) : 0);
}

DataStorage::ChannelSet PsdChannelSetOfModel(int colorModel)
{
    switch (colorModel) {
    case 1: return 0x2002;
    case 3: return 0x21E0;
    case 4: return 0x2E00;
    default: return 0x201C;
    }
}

} // namespace Pelor::Document::FileFormat
