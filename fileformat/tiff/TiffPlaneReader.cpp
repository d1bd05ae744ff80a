// The TIFF plane readers: one frame for every depth and sample format,
// reading strips or tiles, chunky or planar, into a plane reduced by an
// integer factor and, for thumbnails, a preview plane of every 1st, 2nd,
// 4th or 8th pixel filled in the same pass; and the two dispatchers.
//
// A unit is what one decode call delivers: one strip row, or one whole tile
// (all its TileDepth slices; only the first is used). Each unit is sought
// (strips: when a strip begins), its codec reset and exactly its bytes
// decoded, never reading past the unit's byte count; a refused seek, an
// offset past the file, a missing offset or a short decode is "Read error!". Within a unit every row is taken apart by
// the traits of the width (TiffSamples.h), Predictor 2 undone on the stored
// words per row (integer sums, also for floating-point samples), Predictor 3
// undone on the row's byte planes, then the kept pixels converted: the first
// samples fill the colour channels, the first extra sample Alpha; palette
// pages look their index up in the colour map (the description takes only
// maps with an entry for every index; an index past the entries would be
// "Invalid palette index!", as for PNG). With
// planar data each sample plane is one pass that merges its channel into
// what the earlier passes wrote; YCbCr planes (1 x 1 units, the one
// subsampling libtiff reads in planes) are then converted to RGB pixel by
// pixel. Alpha is filled with the top of the range when the page has no
// extra samples.

#include "fileformat/tiff/TiffFileStruct.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/ExifOrientation.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/RowStrips.h"
#include "fileformat/codecs/TiffYCbCrCodec.h"
#include "fileformat/tiff/TiffSamples.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <utility>
#include <cstring>
#include <vector>

namespace Pelor::Document::FileFormat {

uint16_t Unpack13BitSample(const uint8_t* bytes, uint32_t k)
{
    const uint32_t bit = 13 * k;
    const uint8_t* p = bytes + (bit >> 3);
    const uint32_t w = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return uint16_t((w >> (24 - 13 - (bit & 7))) & 0x1FFF);
}

uint16_t Unpack15BitSample(const uint8_t* bytes, uint32_t k)
{
    const uint32_t bit = 15 * k;
    const uint8_t* p = bytes + (bit >> 3);
    const uint32_t w = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return uint16_t((w >> (24 - 15 - (bit & 7))) & 0x7FFF);
}

float halfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t fraction = half & 0x3FF;
    if (exponent == 0) {
        // Zero and subnormals: fraction x 2^-24.
        const float magnitude = float(fraction) * 0x1p-24f;
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7F800000u | (fraction << 13));
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (fraction << 13));
}

float float24Value(uint32_t code)
{
    const uint32_t sign = (code & 0x800000) << 8;
    const uint32_t exponent = (code >> 16) & 0x7F;
    const uint32_t fraction = code & 0xFFFF;
    return std::bit_cast<float>(sign | ((exponent + 64) << 23) | (fraction << 7));
}

namespace TiffPlaneReaderDetail {

using DataStorage::PixelFormat;
using DataStorage::PixelPlane;
using DataStorage::ProgressData;

constexpr uint32_t kModelSets[] = {0, 0x2002, 0x201C, 0x21E0, 0x2E00};

// What one pass fills.
enum class PassKind { AllSlots, OneSlot, PaletteColours, PaletteAlpha };

struct Pass {
    PassKind kind;
    uint32_t plane; // the sample plane it reads (planar data)
    int slot;       // the channel it fills (OneSlot)
};

template <class S>
class Frame {
public:
    using Word = typename S::Word;
    using Plane = typename S::Plane;
    using Elem = typename S::Elem;

    Frame(TiffFileStruct& file, int model, PixelPlane& plane, unsigned step, PixelPlane* preview, unsigned limit,
          ProgressData* progress)
        : f(file), model(model), a(std::max(step, 1u)), plane(plane), preview(preview), progress(progress)
    {
        if (preview) {
            const uint32_t w = f.imageWidth, h = f.imageLength;
            shift = 0;
            while (shift < 3 && ((w >> (shift + 1)) >= limit || (h >> (shift + 1)) >= limit))
                ++shift;
            V = 1u << shift;
        }
    }

    void Read()
    {
        const uint32_t W = f.imageWidth;
        const uint32_t L = f.imageLength;
        width = (W + a - 1) / a;
        height = (L + a - 1) / a;
        if (model < 1 || model > 4)
            throwFormatError("Unsupported color space!", formatText("colour model %1").arg(model));
        {
            PixelPlane fresh(kModelSets[model], S::kPlaneType, ISize(int(width), int(height)));
            plane.swap(fresh);
        }
        if (preview) {
            PixelPlane fresh(kModelSets[model], S::kPlaneType,
                             ISize(int((W + V - 1) >> shift), int((L + V - 1) >> shift)));
            preview->swap(fresh);
        }
        format = plane.pixelFormat(f.extraSamples.empty() ? 0x1FFE : 0x3FFFE);
        nc = format.count();
        k = f.planarConfiguration == 1 ? f.samplesPerPixel : 1;
        palette = f.photometric == 3;
        lab = model == 4;
        minIsWhite = f.photometric == 0;
        signedSamples = f.sampleFormat == 2 && !palette && !lab && f.photometric != 32844 && f.photometric != 32845;
        // The floating-point predictor is undone on floating-point samples
        // only; the description refuses it on others where the compression
        // carries it, and elsewhere the samples stay as stored.
        fpPredictor = S::kFloatPredictable && f.predictor == 3;
        // Chunky YCbCr comes as RGB rows, its differencing undone on its units.
        differencing = f.predictor == 2 && !(f.photometric == 6 && f.planarConfiguration == 1 &&
                                             tiffYCbCrDecoded(f.compression));
        plainSamples = !palette && !lab && !minIsWhite && !signedSamples;
        premultipliedAlpha = f.alphaPremultiplied && !f.extraSamples.empty() && !palette;
        f.chunkIndex = 0;
        f.clampedFloats = ClampedFloats{};
        makePasses();
        // The units' read ends are lifted again however the read ends.
        const BaseReadWrite::ScopedReadEnd readEndGuard(f);

        DataStorage::ProgressStage stage(progress);
        const uint64_t planes = f.planarConfiguration == 1 ? 1 : f.samplesPerPixel;
        if (f.isTiled) {
            if (f.tileWidth % a != 0 || f.tileLength % a != 0)
                damaged(formatText("tiles of %1 x %2 pixels cannot be read at 1 / %3 of their size")
                            .arg(f.tileWidth)
                            .arg(f.tileLength)
                            .arg(a));
            tilesAcross = (W + f.tileWidth - 1) / f.tileWidth;
            tilesDown = (L + f.tileLength - 1) / f.tileLength;
            unitsPerPlane = uint64_t(tilesAcross) * tilesDown;
            planeCount = planes;
            setTotal(planes * tilesAcross * tilesDown);
            readTiles();
        } else {
            unitsPerPlane = (uint64_t(L) + f.rowsPerStrip - 1) / f.rowsPerStrip;
            planeCount = planes;
            setTotal(planes * height);
            readStrips();
        }
        if (f.photometric == 6 && f.planarConfiguration != 1 && f.compression != 6 && f.compression != 7) {
            convertYCbCrPlanes(plane);
            if (preview)
                convertYCbCrPlanes(*preview);
        }
        if (f.extraSamples.empty()) {
            const Plane top = S::Max();
            plane.channelForOverwrite(DataStorage::ChannelId::Alpha)->fillRect(plane.rect(), &top);
            if (preview)
                preview->channelForOverwrite(DataStorage::ChannelId::Alpha)->fillRect(preview->rect(), &top);
        }
    }

private:
    // The Y, Cb and Cr read into red, green and blue, as RGB.
    void convertYCbCrPlanes(PixelPlane& target) const
    {
        namespace Id = DataStorage::ChannelId;
        const DataStorage::PixelFormat rgb({Id::Red, Id::Green, Id::Blue}, -1);
        const Codecs::YCbCrToRgb conversion(f.yCbCrCoefficients, f.referenceBlackWhite);
        const int w = target.width();
        std::vector<uint8_t> row(size_t(w) * 3);
        for (int y = 0; y < target.height(); ++y) {
            DataStorage::getData(target, IRect(0, y, w, y + 1), row.data(), unsigned(w * 3), rgb);
            for (size_t x = 0; x < size_t(w); ++x) {
                uint8_t* px = row.data() + x * 3;
                conversion.convert(float(px[0]), float(px[1]), float(px[2]), px);
            }
            DataStorage::setData(target, IRect(0, y, w, y + 1), row.data(), unsigned(w * 3), rgb);
        }
    }

    void makePasses()
    {
        passes.clear();
        const bool planar = f.planarConfiguration != 1;
        if (palette) {
            passes.push_back({planar ? PassKind::PaletteColours : PassKind::AllSlots, 0, 0});
            if (planar && !f.extraSamples.empty())
                passes.push_back({PassKind::PaletteAlpha, 1, nc - 1});
        } else if (!planar) {
            passes.push_back({PassKind::AllSlots, 0, 0});
        } else {
            for (int p = 0; p < nc; ++p)
                passes.push_back({PassKind::OneSlot, uint32_t(p), p});
        }
    }

    void setTotal(uint64_t total)
    {
        if (progress)
            progress->setTotal(int(std::min<uint64_t>(total, INT_MAX)));
    }

    void openUnit()
    {
        const uint32_t i = f.chunkIndex++;
        currentUnit = i;
        const int64_t fileSize = f.Size();
        if (i >= f.stripOffsets.size())
            throwFormatError("Read error!", formatText("%1 has no offset: %2 lists %3")
                                                .arg(unitName(i), offsetsTag(), countText(int64_t(f.stripOffsets.size()))));
        const uint32_t offset = f.stripOffsets[i];
        if (int64_t(offset) > fileSize)
            throwFormatError("Read error!",
                             formatText("%1 begins at byte %2, past the file's %3")
                                 .arg(unitName(i), countText(offset), countOf(fileSize, "byte", "bytes")));
        if (!f.Seek(offset))
            throwFormatError("Read error!",
                             formatText("%1 cannot be read from its byte %2").arg(unitName(i), countText(offset)));
        // A unit is read no further than its byte count says; without a
        // count for it, up to the end of the file.
        f.SetReadEnd(counted(i) ? int64_t(offset) + f.stripByteCounts[i] : -1);
        try {
            f.Codec()->Reset();
        } catch (const FileFormatError& e) {
            throw FileFormatError(atPlace(e.m_message, unitName(i)));
        }
    }

    bool counted(uint32_t i) const { return f.byteCountsOfPage && i < f.stripByteCounts.size(); }

    QString offsetsTag() const { return QString::fromLatin1(f.isTiled ? "TileOffsets" : "StripOffsets"); }

    // "strip 3 of 8" ("tile ..."), with its sample plane when the page has
    // several.
    QString unitName(uint32_t i) const
    {
        QString name = formatText(f.isTiled ? "tile %1 of %2" : "strip %1 of %2")
                           .arg(countText(int64_t(i) + 1), countText(int64_t(unitsPerPlane * planeCount)));
        if (planeCount > 1 && unitsPerPlane > 0)
            name += formatText(" in sample plane %1").arg(countText(int64_t(i / unitsPerPlane) + 1));
        return name;
    }

    // The row of the page a strip's decode is at (1 for a tile).
    int64_t currentRow() const
    {
        return f.isTiled ? 1
                         : int64_t(currentUnit % std::max<uint64_t>(unitsPerPlane, 1)) * f.rowsPerStrip +
                               f.rowsInStrip + 1;
    }

    // Why the current unit gave `got` of its `wanted` bytes: where its
    // bytes lie, and which row it did not fill.
    QString shortUnitCause(int64_t got, uint64_t wanted) const
    {
        return unitPlace(
            f.isTiled ? formatText("gives %1 of its %2").arg(countText(got), countOf(int64_t(wanted), "byte", "bytes"))
                      : formatText("gives %1 of the %2 of row %3")
                            .arg(countText(got), countOf(int64_t(wanted), "byte", "bytes"), countText(currentRow())));
    }

    // The current unit, where its bytes lie, and what it does: "strip 3 of
    // 8 at byte 1,024 with a byte count of 512 gives ...".
    QString unitPlace(const QString& part) const
    {
        const uint32_t i = currentUnit;
        const uint32_t offset = f.stripOffsets[i];
        if (!counted(i))
            return formatText("%1, at byte %2 without a byte count, %3")
                .arg(unitName(i), countText(offset), part);
        const int64_t count = f.stripByteCounts[i];
        const int64_t end = int64_t(offset) + count;
        const int64_t fileSize = f.Size();
        if (end > fileSize)
            return formatText("%1 ends at byte %2, past the file's %3, and %4")
                .arg(unitName(i), countText(end), countOf(fileSize, "byte", "bytes"), part);
        return formatText("%1 at byte %2 with a byte count of %3 %4")
            .arg(unitName(i), countText(offset), countText(count), part);
    }

    // Decodes `bytes` of the current unit into the unit buffer (or another).
    void decodeUnit(uint64_t bytes, Elem* buffer = nullptr)
    {
        if (!buffer)
            buffer = unit.data();
        int64_t got = 0;
        int64_t wanted = 0;
        const bool asBytes = fpPredictor || S::kElementSize == 1;
        try {
            if (asBytes) {
                wanted = int64_t(bytes);
                got = f.DecodeBytes(buffer, int32_t(wanted));
            } else {
                wanted = int64_t(bytes / S::kElementSize);
                if constexpr (S::kElementSize == 2)
                    got = f.DecodeU16(buffer, int32_t(wanted));
                else if constexpr (S::kElementSize == 3)
                    got = f.DecodeU24(buffer, int32_t(wanted));
                else if constexpr (S::kElementSize == 4)
                    got = f.DecodeU32(buffer, int32_t(wanted));
                else if constexpr (S::kElementSize == 8)
                    got = f.DecodeU64(buffer, int32_t(wanted));
            }
        } catch (const FileFormatError& e) {
            // A codec whose data fail inside a row says so itself: where.
            throw FileFormatError(atPlace(
                e.m_message,
                unitPlace(f.isTiled ? formatText("fails in its data")
                                    : formatText("fails in row %1").arg(countText(currentRow())))));
        }
        if (got != wanted)
            throwFormatError("Read error!",
                             shortUnitCause(std::max<int64_t>(got, 0) * (asBytes ? 1 : S::kElementSize), bytes));
    }

    // The bytes of the unit from an offset.
    const uint8_t* unitRow(uint64_t offset) const { return reinterpret_cast<const uint8_t*>(unit.data()) + offset; }

    // The stored words of one row of `samples` samples (predictors undone).
    // Without a predictor the words are taken from the row as they are.
    const Word* rowWords(const uint8_t* row, uint64_t samples)
    {
        if constexpr (S::kDirect) {
            if (!differencing && !fpPredictor)
                return reinterpret_cast<const Word*>(row);
        }
        words.resize(size_t(samples));
        if constexpr (S::kFloatPredictable) {
            if (fpPredictor)
                undoFloatPredictor(row, samples);
        }
        if (!fpPredictor) {
            for (uint64_t j = 0; j < samples; ++j)
                words[size_t(j)] = S::Extract(row, j);
        }
        if (differencing) {
            const uint64_t stride = k;
            for (uint64_t j = stride; j < samples; ++j)
                words[size_t(j)] = Word((uint64_t(words[size_t(j)]) + words[size_t(j - stride)]) & S::kMask);
        }
        return words.data();
    }

    // Predictor 3: byte differences with the pixel's sample count as stride
    // over the row's byte planes, the most significant plane first. The row
    // holds the bytes its samples' bits make, no more.
    void undoFloatPredictor(const uint8_t* row, uint64_t samples)
    {
        static_assert(S::kFloatPredictable, "byte planes need samples of whole bytes");
        constexpr int E = S::kBits / 8;
        const size_t bytes = size_t((samples * uint64_t(S::kBits) + 7) / 8);
        planesScratch.assign(row, row + bytes);
        const size_t stride = k;
        for (size_t i = stride; i < bytes; ++i)
            planesScratch[i] = uint8_t(planesScratch[i] + planesScratch[i - stride]);
        for (uint64_t j = 0; j < samples; ++j) {
            uint64_t w = 0;
            for (int b = 0; b < E; ++b)
                w = w << 8 | planesScratch[size_t(b) * size_t(samples) + size_t(j)];
            words[size_t(j)] = Word(w);
        }
    }

    // Counts a floating-point sample outside 0 to 1, which its conversion
    // clamps (NaN stays, and is not counted).
    void noteRange(Word w) const
    {
        if constexpr (S::kIsFloat)
            f.clampedFloats.Note(S::Raw(w));
    }

    Plane convertPlain(Word w) const
    {
        noteRange(w);
        return S::Convert(w);
    }

    Plane convertSample(Word w, int slot) const
    {
        if (lab && (slot == 1 || slot == 2))
            return S::ConvertLab(w);
        if (signedSamples)
            w = Word(w ^ S::kSignBit);
        Plane v = convertPlain(w);
        if (minIsWhite && slot == 0)
            v = S::Invert(v);
        return v;
    }

    void paletteColour(Word w, Plane* px) const
    {
        const uint32_t index = S::PaletteIndex(w);
        if (index >= f.colorMap.size())
            throwFormatError("Invalid palette index!");
        const TiffColor& c = f.colorMap[index];
        // 257 x v gives an 8-bit colour v back at every plane depth.
        const unsigned scale = f.colorMapEightBit ? 257u : 1u;
        px[0] = S::FromMap(uint16_t(c.red * scale));
        px[1] = S::FromMap(uint16_t(c.green * scale));
        px[2] = S::FromMap(uint16_t(c.blue * scale));
    }

    Plane convertAlpha(Word w) const
    {
        if (signedSamples)
            w = Word(w ^ S::kSignBit);
        return convertPlain(w);
    }

    // Converts the kept pixels of one row (`pixels` of them, every a-th
    // source pixel) into `out` for the pass.
    void convertRow(const uint8_t* row, uint64_t rowSamples, Plane* out, uint32_t pixels, const Pass& pass)
    {
        const Word* w = rowWords(row, rowSamples);
        const size_t n = size_t(nc);
        switch (pass.kind) {
        case PassKind::AllSlots:
            if (palette) {
                for (uint32_t m = 0; m < pixels; ++m) {
                    const uint64_t at = uint64_t(m) * a * k;
                    Plane* px = out + size_t(m) * n;
                    paletteColour(w[at], px);
                    if (n == 4)
                        px[3] = convertAlpha(w[at + 1]);
                }
            } else if (plainSamples) {
                // No sample needs more than its conversion: whole rows of 8 or
                // 16-bit samples are the plane's values already.
                constexpr bool identity = std::is_same_v<Word, Plane> && (S::kBits == 8 || S::kBits == 16);
                if (identity && a == 1 && k == n) {
                    std::memcpy(out, w, size_t(pixels) * n * sizeof(Plane));
                    break;
                }
                const uint64_t step = uint64_t(a) * k;
                for (uint32_t m = 0; m < pixels; ++m) {
                    const Word* in = w + uint64_t(m) * step;
                    Plane* px = out + size_t(m) * n;
                    for (size_t s = 0; s < n; ++s)
                        px[s] = convertPlain(in[s]);
                }
            } else {
                for (uint32_t m = 0; m < pixels; ++m) {
                    const uint64_t at = uint64_t(m) * a * k;
                    Plane* px = out + size_t(m) * n;
                    for (size_t s = 0; s < n; ++s)
                        px[s] = convertSample(w[at + s], int(s));
                }
            }
            break;
        case PassKind::OneSlot:
            for (uint32_t m = 0; m < pixels; ++m)
                out[size_t(m) * n + size_t(pass.slot)] =
                    pass.slot == nc - 1 && !f.extraSamples.empty() ? convertAlpha(w[uint64_t(m) * a])
                                                                  : convertSample(w[uint64_t(m) * a], pass.slot);
            break;
        case PassKind::PaletteColours:
            for (uint32_t m = 0; m < pixels; ++m) {
                Plane* px = out + size_t(m) * n;
                paletteColour(w[uint64_t(m) * a], px);
                if (n == 4)
                    px[3] = Plane(0);
            }
            break;
        case PassKind::PaletteAlpha:
            for (uint32_t m = 0; m < pixels; ++m)
                out[size_t(m) * n + 3] = convertAlpha(w[uint64_t(m) * a]);
            break;
        }
        // Premultiplied colours become the plane's straight ones once the
        // pixel has its alpha: in the one pass of chunky data, in the last
        // (alpha) pass of separate planes.
        if (premultipliedAlpha && (pass.kind == PassKind::AllSlots || pass.slot == nc - 1))
            unpremultiplyRow(out, pixels);
    }

    void unpremultiplyRow(Plane* out, uint32_t pixels) const
    {
        const size_t n = size_t(nc);
        for (uint32_t m = 0; m < pixels; ++m) {
            Plane* px = out + size_t(m) * n;
            for (size_t s = 0; s + 1 < n; ++s)
                px[s] = S::Unpremultiply(px[s], px[n - 1]);
        }
    }

    bool readsBack(const Pass& pass, size_t index) const
    {
        return pass.kind == PassKind::PaletteAlpha || (pass.kind == PassKind::OneSlot && index > 0);
    }

    void readTiles()
    {
        const uint32_t TW = f.tileWidth, TL = f.tileLength;
        const uint64_t rowBytes = f.RowBytes(TW);
        const uint64_t unitBytes = rowBytes * TL * f.tileDepth;
        unit.assign(size_t(unitBytes / sizeof(Elem)) + 2, 0);
        const uint32_t TWa = TW / a, TLa = TL / a;
        const size_t pixelBytes = size_t(format.pixelSize());
        pixels.assign(size_t(TWa) * TLa * size_t(nc), Plane(0));
        // A tile holds the preview's pixels whose every V-th pixel lies in
        // it: TW / V of them a row where V divides the tile's sides, one
        // more at most where it does not (tiles of 12 pixels).
        const uint32_t pTW = (TW + V - 1) >> shift, pTL = (TL + V - 1) >> shift;
        if (preview)
            previewPixels.assign(size_t(pTW) * pTL * size_t(nc), Plane(0));
        const uint64_t rowSamples = uint64_t(TW) * k;
        for (size_t p = 0; p < passes.size(); ++p) {
            const Pass& pass = passes[p];
            f.chunkIndex = uint32_t(uint64_t(pass.plane) * tilesAcross * tilesDown);
            const bool last = p + 1 == passes.size();
            for (uint32_t ty = 0; ty < tilesDown; ++ty)
                for (uint32_t tx = 0; tx < tilesAcross; ++tx) {
                    openUnit();
                    decodeUnit(unitBytes);
                    const IRect rect(int(tx * TWa), int(ty * TLa), int((tx + 1) * TWa), int((ty + 1) * TLa));
                    const unsigned stride = unsigned(TWa * pixelBytes);
                    if (readsBack(pass, p))
                        DataStorage::getData(plane, rect, pixels.data(), stride, format);
                    else if (pass.kind == PassKind::OneSlot)
                        std::fill(pixels.begin(), pixels.end(), Plane(0));
                    for (uint32_t l = 0; l < TLa; ++l)
                        convertRow(unitRow(uint64_t(l) * a * rowBytes), rowSamples,
                                   pixels.data() + size_t(l) * TWa * size_t(nc), TWa, pass);
                    DataStorage::setData(plane, rect, pixels.data(), stride, format);
                    if (preview && last) {
                        const size_t n = size_t(nc);
                        const uint64_t x0 = (uint64_t(tx) * TW + V - 1) >> shift;
                        const uint64_t y0 = (uint64_t(ty) * TL + V - 1) >> shift;
                        const uint64_t x1 = (uint64_t(tx + 1) * TW + V - 1) >> shift;
                        const uint64_t y1 = (uint64_t(ty + 1) * TL + V - 1) >> shift;
                        const uint32_t pw = uint32_t(x1 - x0), ph = uint32_t(y1 - y0);
                        for (uint32_t r = 0; r < ph; ++r)
                            for (uint32_t c = 0; c < pw; ++c) {
                                const uint64_t sy = ((y0 + r) << shift) - uint64_t(ty) * TL;
                                const uint64_t sx = ((x0 + c) << shift) - uint64_t(tx) * TW;
                                std::memcpy(previewPixels.data() + (size_t(r) * pw + c) * n,
                                            pixels.data() + (size_t(sy) * TW + size_t(sx)) * n, n * sizeof(Plane));
                            }
                        if (pw > 0 && ph > 0) {
                            const IRect small(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                                              static_cast<int>(y1));
                            DataStorage::setData(*preview, small, previewPixels.data(), unsigned(pw * pixelBytes),
                                                 format);
                        }
                    }
                    StepProgress(progress);
                }
        }
    }

    void readRow(uint64_t rowBytes, Elem* buffer = nullptr)
    {
        if (f.rowsInStrip == f.rowsPerStrip) {
            f.rowsInStrip = 0;
            openUnit();
        }
        decodeUnit(rowBytes, buffer);
        ++f.rowsInStrip;
    }

    // Whether a pass's decoded rows are the plane's rows as they are (8 or
    // 16-bit samples that need no conversion, every pixel kept, no
    // predictor), so that they are decoded straight into the writer's row.
    bool rowsAsStored(const Pass& pass, size_t passIndex, uint64_t rowBytes) const
    {
        constexpr bool identity = std::is_same_v<Word, Plane> && std::is_same_v<Elem, Plane> && S::kDirect &&
                                  (S::kBits == 8 || S::kBits == 16);
        return identity && pass.kind == PassKind::AllSlots && !readsBack(pass, passIndex) && !palette &&
               plainSamples && !premultipliedAlpha && a == 1 && k == unsigned(nc) && !differencing && !fpPredictor &&
               rowBytes == uint64_t(width) * unsigned(nc) * sizeof(Plane);
    }

    void readStrips()
    {
        const uint32_t W = f.imageWidth;
        const uint64_t rowBytes = f.RowBytes(W);
        unit.assign(size_t(rowBytes / sizeof(Elem)) + 2, 0);
        const uint64_t rowSamples = uint64_t(W) * k;
        const uint64_t stripsPerPlane = (uint64_t(f.imageLength) + f.rowsPerStrip - 1) / f.rowsPerStrip;
        const size_t n = size_t(nc);
        const uint32_t previewWidth = preview ? uint32_t(preview->width()) : 0;
        for (size_t p = 0; p < passes.size(); ++p) {
            const Pass& pass = passes[p];
            const bool last = p + 1 == passes.size();
            f.rowsInStrip = f.rowsPerStrip;
            f.chunkIndex = uint32_t(uint64_t(pass.plane) * stripsPerPlane);
            RowStripWriter writer(plane, format, int(width));
            RowStripReader reader(plane, format, int(width));
            std::unique_ptr<RowStripWriter> previewWriter;
            if (preview && last)
                previewWriter = std::make_unique<RowStripWriter>(*preview, format, int(previewWidth));
            const bool asStored = rowsAsStored(pass, p, rowBytes);
            for (uint32_t r = 0; r < height; ++r) {
                auto* out = reinterpret_cast<Plane*>(writer.Row(int(r)));
                if (asStored) {
                    try {
                        readRow(rowBytes, reinterpret_cast<Elem*>(out));
                    } catch (...) {
                        // A row that failed stays as the new plane had it.
                        std::memset(out, 0, size_t(rowBytes));
                        throw;
                    }
                } else {
                    readRow(rowBytes);
                    if (readsBack(pass, p))
                        std::memcpy(out, reader.Row(int(r)), size_t(width) * n * sizeof(Plane));
                    else if (pass.kind == PassKind::OneSlot)
                        std::memset(out, 0, size_t(width) * n * sizeof(Plane));
                    convertRow(unitRow(0), rowSamples, out, width, pass);
                }
                if (previewWriter && (r & (V - 1)) == 0) {
                    auto* small = reinterpret_cast<Plane*>(previewWriter->Row(int(r >> shift)));
                    for (uint32_t j = 0; j < previewWidth; ++j)
                        std::memcpy(small + size_t(j) * n, out + size_t(j) * V * n, n * sizeof(Plane));
                }
                if (r + 1 < height)
                    for (uint32_t d = 1; d < a; ++d)
                        readRow(rowBytes);
                StepProgress(progress);
            }
            writer.Flush();
            if (previewWriter)
                previewWriter->Flush();
        }
    }

    TiffFileStruct& f;
    int model;
    unsigned a;
    PixelPlane& plane;
    PixelPlane* preview;
    ProgressData* progress;
    unsigned shift = 0;
    unsigned V = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tilesAcross = 0;
    uint32_t tilesDown = 0;
    // The units of one sample plane, the planes, and the unit being read.
    uint64_t unitsPerPlane = 0;
    uint64_t planeCount = 1;
    uint32_t currentUnit = 0;
    PixelFormat format;
    int nc = 0;
    uint64_t k = 1;
    bool palette = false;
    bool lab = false;
    bool minIsWhite = false;
    bool signedSamples = false;
    bool fpPredictor = false;
    bool differencing = false;
    bool plainSamples = false;
    bool premultipliedAlpha = false;
    std::vector<Pass> passes;
    std::vector<Elem> unit;
    std::vector<Word> words;
    std::vector<uint8_t> planesScratch;
    std::vector<Plane> pixels;
    std::vector<Plane> previewPixels;
};

template <int Bits, bool IsFloat>
void readWithFrame(TiffFileStruct& file, int model, PixelPlane& plane, unsigned step, PixelPlane* preview,
                   unsigned limit, ProgressData* progress)
{
    Frame<TiffSamples::Traits<Bits, IsFloat>> frame(file, model, plane, step, preview, limit, progress);
    frame.Read();
}

} // namespace TiffPlaneReaderDetail

using namespace TiffPlaneReaderDetail;

template <int BitsPerSample, bool IsFloat>
void TiffFileStruct::ReadPlaneWithPreview(int colorModel, DataStorage::PixelPlane& full,
                                          DataStorage::PixelPlane& preview, unsigned limit,
                                          DataStorage::ProgressData* progress)
{
    readWithFrame<BitsPerSample, IsFloat>(*this, colorModel, full, 1, &preview, limit, progress);
}

template <int BitsPerSample, bool IsFloat>
void TiffFileStruct::ReadScaled(int colorModel, DataStorage::PixelPlane& plane, unsigned step,
                                DataStorage::ProgressData* progress)
{
    readWithFrame<BitsPerSample, IsFloat>(*this, colorModel, plane, step, nullptr, 0, progress);
}

namespace TiffPlaneReaderDetail {

// The colour model of the page, refusing what no reader takes.
int readableModel(const TiffFileStruct& f)
{
    const int model = tiffColorModel(f.photometric, f.compression, f.samplesPerPixel);
    // YCbCr decoded by the reader's conversion comes as 8-bit RGB: chunky
    // pages in units of any subsampling, planes of 1 x 1 units (libtiff's
    // RGBA reader takes no other planes).
    const bool ycbcrDecoded = f.photometric == 6 && tiffYCbCrDecoded(f.compression);
    if (model == 0)
        throwFormatError("Unsupported color space!",
                         f.photometric == 6
                             ? formatText("YCbCr under compression %1: YCbCr is read uncompressed, with LZW, "
                                          "deflate, PackBits or JPEG")
                                   .arg(f.compression)
                             : formatText("PhotometricInterpretation %1").arg(f.photometric));
    if (ycbcrDecoded && (f.bitsPerSample != 8 || f.samplesPerPixel != 3))
        throwFormatError("Unsupported color space!",
                         formatText("YCbCr of %1 of %2 a pixel: uncompressed, LZW, deflate and PackBits YCbCr is "
                                    "read as 3 8-bit samples")
                             .arg(countOf(f.samplesPerPixel, "sample", "samples"))
                             .arg(countOf(f.bitsPerSample, "bit", "bits")));
    // libtiff undoes differencing on its decoded bytes in rows that take no
    // account of the units (and refuses most of them): only units of 1 x 1
    // are read differenced.
    if (ycbcrDecoded && f.planarConfiguration == 1 && f.predictor == 2 && compressionTakesPredictor(f.compression) &&
        (f.yCbCrSubsampling[0] != 1 || f.yCbCrSubsampling[1] != 1))
        throwFormatError("Unsupported color space!",
                         formatText("YCbCr subsampled %1 x %2 under horizontal differencing (Predictor 2): "
                                    "differenced YCbCr is read in units of 1 x 1")
                             .arg(f.yCbCrSubsampling[0])
                             .arg(f.yCbCrSubsampling[1]));
    if (ycbcrDecoded && f.planarConfiguration != 1 && (f.yCbCrSubsampling[0] != 1 || f.yCbCrSubsampling[1] != 1))
        throwFormatError("Unsupported color space!",
                         formatText("YCbCr planes (PlanarConfiguration %1) subsampled %2 x %3: YCbCr planes are "
                                    "read unsubsampled (1 x 1)")
                             .arg(f.planarConfiguration)
                             .arg(f.yCbCrSubsampling[0])
                             .arg(f.yCbCrSubsampling[1]));
    return model;
}

// The instances of one reader family by depth and sample format: 1 to 15
// bits (integer), 16, 24, 32 and 64 bits integer or floating point.
struct PreviewReaders {
    using Fn = void (TiffFileStruct::*)(int, DataStorage::PixelPlane&, DataStorage::PixelPlane&, unsigned,
                                        DataStorage::ProgressData*);
    template <int Bits, bool IsFloat>
    static constexpr Fn get()
    {
        return &TiffFileStruct::ReadPlaneWithPreview<Bits, IsFloat>;
    }
};

struct ScaledReaders {
    using Fn = void (TiffFileStruct::*)(int, DataStorage::PixelPlane&, unsigned, DataStorage::ProgressData*);
    template <int Bits, bool IsFloat>
    static constexpr Fn get()
    {
        return &TiffFileStruct::ReadScaled<Bits, IsFloat>;
    }
};

template <class Family, int... Bits>
constexpr std::array<typename Family::Fn, sizeof...(Bits)> packedInstances(std::integer_sequence<int, Bits...>)
{
    return {Family::template get<Bits + 1, false>()...};
}

template <class Family>
typename Family::Fn instanceFor(uint32_t bitsPerSample, uint32_t sampleFormat)
{
    static constexpr auto packed = packedInstances<Family>(std::make_integer_sequence<int, 15>());
    const bool isFloat = sampleFormat == 3;
    switch (bitsPerSample) {
    case 16:
        return isFloat ? Family::template get<16, true>() : Family::template get<16, false>();
    case 24:
        return isFloat ? Family::template get<24, true>() : Family::template get<24, false>();
    case 32:
        return isFloat ? Family::template get<32, true>() : Family::template get<32, false>();
    case 64:
        return isFloat ? Family::template get<64, true>() : Family::template get<64, false>();
    default:
        if (bitsPerSample >= 1 && bitsPerSample <= 15)
            return packed[bitsPerSample - 1];
        throwFormatError("Unsupported bit depth!", formatText("BitsPerSample %1: 1 to 16, 24, 32 and 64 bits are read")
                                                       .arg(bitsPerSample));
    }
}

} // namespace TiffPlaneReaderDetail

void TiffFileStruct::ReadImageWithPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview,
                                          unsigned limit, DataStorage::ProgressData* progress)
{
    CreateCodec();
    const int model = readableModel(*this);
    const auto reader = instanceFor<PreviewReaders>(bitsPerSample, sampleFormat);
    (this->*reader)(model, plane, preview, limit, progress);
    ApplyExifOrientation(plane, orientation);
    ApplyExifOrientation(preview, orientation);
}

void TiffFileStruct::ReadImageScaled(DataStorage::PixelPlane& plane, unsigned step, DataStorage::ProgressData* progress)
{
    CreateCodec();
    const int model = readableModel(*this);
    const auto reader = instanceFor<ScaledReaders>(bitsPerSample, sampleFormat);
    (this->*reader)(model, plane, step, progress);
    ApplyExifOrientation(plane, orientation);
}

} // namespace Pelor::Document::FileFormat
