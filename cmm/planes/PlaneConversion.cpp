/*
 * Converts the colour channels of tiled planes and pyramid levels through a cProcessing, from
 * plane to plane or to and from a caller's interleaved buffer. On the plane side, elements are
 * gathered from separate channels into interleaved pixels before the transform, or spread over the
 * channels after it. Bands of 64-row tiles run as parallel jobs, and channels are checked and made
 * writable before the jobs start. A source tile of a single colour is converted as one pixel and
 * filled. copyConverted adds a plain copy of the channels that the conversion leaves out.
 */
#include "cmm/planes/PlaneConversion.h"

#include "app/JobsPool.h"
#include "app/PixelFill.h"
#include "cmm/core/Log.h"
#include "cmm/pixel/ColorFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/Region.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace Pelor::DataStorage {

namespace {

// The extra channels that copyConverted copies unchanged beside a colour conversion. The level
// mask below ends at id 17 while this one goes on to 30, so the two are not interchangeable.
constexpr ChannelSet kPlaneExtraIds{0x7fffe000u}; // ids 13..30
constexpr uint32_t kLevelIds = 0x3fffe;         // ids 1..17
constexpr uint32_t kLevelExtraIds = 0x3e000;    // ids 13..17

// The processing's two pixel layouts, as PixelFormats for the tile transfers
// and as pixel sizes of its buffers.
struct Layouts {
    PixelFormat in, out;
    int inSize = 0, outSize = 0;
    // Stays false on every early return of layoutsOf; the callers then return without converting
    // anything.
    bool usable = false;
};

Layouts layoutsOf(const CMM::cProcessing* processing)
{
    Layouts l;
    const CMM::cXForm* t = processing ? processing->Transform() : nullptr;
    if (!t)
        return l;
    const CMM::cColorFormat inWord(t->inputFormat), outWord(t->outputFormat);
    l.in = pixelFormatFromCMMFormat(inWord.Word());
    l.out = pixelFormatFromCMMFormat(outWord.Word());
    if (l.in.isEmpty() || l.out.isEmpty())
        return l;
    l.inSize = inWord.PixelSize();
    l.outSize = outWord.PixelSize();
    // A word with several extra channels does not say which they are: the
    // buffers the processing reads and writes would not match the channels.
    if (l.in.pixelSize() != l.inSize || l.out.pixelSize() != l.outSize) {
        CMM::LogCritical("Colour conversion of a pixel layout with several extra channels is not supported");
        return l;
    }
    l.usable = true;
    return l;
}

// Ends the call with a text such as "processRect: the source lacks channel 5 of the colour
// conversion". It is thrown on the calling thread ahead of parallel_for, so no tile has been
// converted yet.
[[noreturn]] void refuse(const char* operation, const char* what, int id)
{
    throw std::invalid_argument(std::string(operation) + ": " + what + " " + std::to_string(id) +
                                " of the colour conversion");
}

// The destination channels of the non-gap entries of a layout, made private
// to the plane; each must exist with the entry's element type.
std::vector<DataChannel*> writableChannels(PixelPlane& plane, const PixelFormat& format, const char* operation)
{
    // Keeps the order of the layout's entries and skips gaps (id 0) just as entryOffsets does, so
    // index k means the same entry in the channels, the offsets and the writers made from them.
    std::vector<DataChannel*> channels;
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k);
        if (id == 0)
            continue;
        DataChannel* c = plane.channelForWrite(id);
        if (!c)
            refuse(operation, "the plane lacks channel", id);
        if (c->elementType() != format.type(k))
            refuse(operation, "another element type in channel", id);
        channels.push_back(c);
    }
    return channels;
}

// The non-gap entries of a layout with their offsets in the pixel.
std::vector<int> entryOffsets(const PixelFormat& format)
{
    std::vector<int> offsets;
    for (int k = 0; k < format.count(); ++k)
        if (format.id(k) != 0)
            offsets.push_back(format.offset(k));
    return offsets;
}

// These ids set the order of the readers handed to interleave, so they must come from the same
// layout that interleave is given.
std::vector<int> entryIds(const PixelFormat& format)
{
    std::vector<int> ids;
    for (int k = 0; k < format.count(); ++k)
        if (format.id(k) != 0)
            ids.push_back(format.id(k));
    return ids;
}

// Index of a pixel within its own tile, whose elements lie row by row, 64 to a row. Pixel (70, 3)
// is in column 6 of its tile, giving 3 x 64 + 6 = 198. Adding 64 moves one row down in the same
// tile.
int elementOffset(int x, int y)
{
    return (y & 63) * 64 + (x & 63);
}

IRect tileRect(int tx, int ty)
{
    return IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64);
}

// The two kinds of source: a plane's channels as they are, or a pyramid
// level's, each tile brought up to date before it is read.
struct PlaneSource {
    const PixelPlane& plane;
    IRect rect() const { return plane.rect(); }
    bool has(int id) const { return plane.hasChannel(id); }
    int type(int id) const { return plane.channelType(id); }
    const DataChannel* channel(const IRect&, int id) const { return plane.channel(id); }
};

// Has the same members as PlaneSource, so the templates below accept either. The level is held
// without const because fetching a channel may update a tile, and this happens inside the parallel
// jobs.
struct LevelSource {
    DataPyramid::Level& level;
    IRect rect() const { return level.rect(); }
    bool has(int id) const { return level.hasChannel(id); }
    int type(int id) const { return level.channelType(id); }
    const DataChannel* channel(const IRect& piece, int id) const { return level.channel(piece, id); }
};

// Opens the read accessors of one source tile and tells whether every input
// channel is uniform there.
template <class Source>
bool openSourceTile(const Source& src, const std::vector<int>& ids, std::vector<DataChannel::TileReadOnly>& readers,
                    const IRect& piece, int tx, int ty)
{
    bool uniform = true;
    // Goes through all ids even after one channel proves non-uniform: interleave reads through
    // every reader, so each must be switched to this tile.
    for (size_t k = 0; k < ids.size(); ++k) {
        const DataChannel* c = src.channel(piece, ids[k]);
        if (readers[k].channel() != c)
            readers[k].setChannel(c);
        const int n = c->tileNumber(tx, ty);
        readers[k].switchTo(n);
        uniform = uniform && c->isTileUniform(n);
    }
    return uniform;
}

template <class Source>
void checkInputChannels(const Source& src, const PixelFormat& format, const char* operation)
{
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k);
        if (id == 0)
            continue;
        if (!src.has(id))
            refuse(operation, "the source lacks channel", id);
        if (src.type(id) != format.type(k))
            refuse(operation, "another element type in channel", id);
    }
}

template <class Source>
void processRectFrom(PixelPlane& dst, const Source& src, CMM::cProcessing* processing, const IRect& srcRect,
                     const IPoint& dstPos)
{
    if (!processing)
        return;
    // Clip the source, move the position by what that removed, clip the
    // destination and shrink the source part to match.
    const IRect clippedSrc = srcRect.intersected(src.rect());
    if (clippedSrc.isEmpty())
        return;
    // Destination minus source, taken from the unclipped rectangle so that clipping does not shift
    // the image. With srcRect.left -10 and dstPos.x 5, dx is 15: source column 0, the first one
    // left after clipping, lands on column 15.
    const int dx = dstPos.x - srcRect.left, dy = dstPos.y - srcRect.top;
    const IRect d = clippedSrc.translated(dx, dy).intersected(dst.rect());
    if (d.isEmpty())
        return;

    const Layouts l = layoutsOf(processing);
    if (!l.usable)
        return;
    // The source is checked first, so a missing input channel is refused before any destination
    // channel is opened for writing. Both steps precede the jobs, since channelForWrite changes
    // the plane that the jobs share.
    checkInputChannels(src, l.in, "processRect");
    const std::vector<DataChannel*> outChannels = writableChannels(dst, l.out, "processRect");
    const std::vector<int> inIds = entryIds(l.in), outOffsets = entryOffsets(l.out);

    // One job per band of destination tile rows: no two jobs write one tile.
    // A uniform source tile whose piece spans two bands is converted once in
    // each.
    parallel_for(
        unsigned(d.top >> 6), unsigned((d.bottom + 63) >> 6),
        [&](unsigned firstRow, unsigned endRow) {
            // Room for a whole tile, 64 x 64 = 4096 pixels, the longest run given to the transform
            // below. Input and output are in use together, hence two separate thread buffers.
            auto* inBuffer = static_cast<uint8_t*>(threadLocalBuffer(size_t(l.inSize) * 4096, false));
            auto* outBuffer = static_cast<uint8_t*>(threadLocalBuffer2(size_t(l.outSize) * 4096, false));
            std::vector<DataChannel::TileReadOnly> readers(inIds.size());
            std::vector<DataChannel::TileReadWrite> writers;
            for (DataChannel* c : outChannels)
                writers.emplace_back(c, -1, 0);
            // Takes the writers off their tiles, so that none is still on one when fillRect writes
            // the channels directly.
            auto closeWriters = [&] {
                for (auto& w : writers)
                    w.switchTo(-1);
            };
            for (int dty = int(firstRow); dty < int(endRow); ++dty) {
                const IRect band = IRect(d.left, dty * 64, d.right, dty * 64 + 64).intersected(d);
                // The band in source coordinates need not line up with the source tiles. With dy
                // 10, destination rows 64..127 come from rows 54..117, which lie in source tile
                // rows 0 and 1.
                const IRect sb = band.translated(-dx, -dy);
                for (int ty = sb.top >> 6; ty < (sb.bottom + 63) >> 6; ++ty) {
                    for (int tx = sb.left >> 6; tx < (sb.right + 63) >> 6; ++tx) {
                        const IRect sp = tileRect(tx, ty).intersected(sb);
                        const IRect dp = sp.translated(dx, dy);
                        if (openSourceTile(src, inIds, readers, sp, tx, ty)) {
                            // One colour for the whole piece: converted once, filled.
                            interleave(inBuffer, readers.data(), l.in, 0, 1);
                            // The jobs share this one processing, so its transform must cope with
                            // calls from several threads at once.
                            processing->transform(inBuffer, outBuffer, 1);
                            closeWriters();
                            for (size_t k = 0; k < outChannels.size(); ++k)
                                outChannels[k]->fillRect(dp, outBuffer + outOffsets[k]);
                            continue;
                        }
                        // The piece lands on up to two destination tiles of this row.
                        for (int dtx = dp.left >> 6; dtx < (dp.right + 63) >> 6; ++dtx) {
                            const IRect piece = tileRect(dtx, dty).intersected(dp);
                            if (piece.isEmpty())
                                continue;
                            for (size_t k = 0; k < outChannels.size(); ++k)
                                writers[k].switchTo(outChannels[k]->tileNumber(dtx, dty));
                            // With dx 20, source tile 0 lands on columns 20..83: 44 columns on
                            // destination tile 0 and 20 on tile 1. The second piece then starts at
                            // source column 64 - 20 = 44.
                            int from = elementOffset(piece.left - dx, piece.top - dy);
                            int to = elementOffset(piece.left, piece.top);
                            // A piece 64 wide spans the full tile width in both source and
                            // destination, so its rows follow one another without gaps and go
                            // through as one run. A narrower piece must go row by row, as the
                            // elements between its rows lie outside it.
                            if (piece.width() == 64) {
                                const int count = piece.height() * 64;
                                interleave(inBuffer, readers.data(), l.in, from, count);
                                processing->transform(inBuffer, outBuffer, count);
                                deinterleave(writers.data(), outBuffer, l.out, to, count);
                                continue;
                            }
                            for (int y = piece.top; y < piece.bottom; ++y, from += 64, to += 64) {
                                interleave(inBuffer, readers.data(), l.in, from, piece.width());
                                processing->transform(inBuffer, outBuffer, piece.width());
                                deinterleave(writers.data(), outBuffer, l.out, to, piece.width());
                            }
                        }
                    }
                }
            }
        },
        1, 0);
}

// Serves all four makeColorConversion overloads. The formats they pass are limited to
// kColorChannels, so extra channels take no part. Callers must allow for a null result, which
// copyConverted answers with a plain copy.
ProcessingPtr conversionOf(const PixelFormat& srcFormat, PixelPlane::ProfilePtr srcProfile,
                           const PixelFormat& dstFormat, PixelPlane::ProfilePtr dstProfile,
                           const sXFormOptions& options = sXFormOptions())
{
    CMM::cProfile::ptr_t from = CMM::profileOf(srcProfile);
    CMM::cProfile::ptr_t to = CMM::profileOf(dstProfile);
    return createCMMProcessing(srcFormat, from, dstFormat, to, options);
}

} // namespace

ProcessingPtr makeColorConversion(const PixelPlane& src, const PixelPlane& dst)
{
    return conversionOf(src.pixelFormat(kColorChannels), src.profile(), dst.pixelFormat(kColorChannels), dst.profile());
}

ProcessingPtr makeColorConversion(const DataPyramid::Level& src, const PixelPlane& dst)
{
    return conversionOf(src.pixelFormat(kColorChannels), src.profile(), dst.pixelFormat(kColorChannels), dst.profile());
}

ProcessingPtr makeColorConversion(const PixelPlane& src, const PixelPlane& dst, const sXFormOptions& options)
{
    return conversionOf(src.pixelFormat(kColorChannels), src.profile(), dst.pixelFormat(kColorChannels), dst.profile(),
                        options);
}

ProcessingPtr makeColorConversion(const DataPyramid::Level& src, const PixelPlane& dst, const sXFormOptions& options)
{
    return conversionOf(src.pixelFormat(kColorChannels), src.profile(), dst.pixelFormat(kColorChannels), dst.profile(),
                        options);
}

// A null processing, an unusable layout or an empty intersection leaves dst as it is, while a
// missing channel or a differing element type throws std::invalid_argument.
void processRect(PixelPlane& dst, const PixelPlane& src, CMM::cProcessing* processing, const IRect& srcRect,
                 const IPoint& dstPos)
{
    processRectFrom(dst, PlaneSource{src}, processing, srcRect, dstPos);
}

void processRect(PixelPlane& dst, const DataPyramid::Level& src, CMM::cProcessing* processing,
                 const IRect& srcRect, const IPoint& dstPos)
{
    // Bringing the level up to date caches content; its image does not change.
    processRectFrom(dst, LevelSource{const_cast<DataPyramid::Level&>(src)}, processing, srcRect, dstPos);
}

void copyConverted(PixelPlane& dst, const PixelPlane& src, const IRect& srcRect, const IPoint& dstPos)
{
    copyConverted(dst, src, srcRect, dstPos, sXFormOptions());
}

void copyConverted(PixelPlane& dst, const PixelPlane& src, const IRect& srcRect, const IPoint& dstPos,
                   const sXFormOptions& options)
{
    const ProcessingPtr processing = makeColorConversion(src, dst, options);
    if (processing)
        processRect(dst, src, processing.get(), srcRect, dstPos);
    // After a conversion only the extra channels remain to be copied; without a processing the set
    // widens to kPlaneChannels.
    const ChannelSet plain = src.presentChannels(processing ? kPlaneExtraIds : kPlaneChannels);
    if (!plain.isEmpty())
        copyRect(dst, src, plain, srcRect, dstPos);
}

void copyConverted(PixelPlane& dst, const PixelPlane& src, const Region& region, const IPoint& offset)
{
    const ProcessingPtr processing = makeColorConversion(src, dst);
    // One processing serves the whole region. The offset is a shift and not a position: a
    // rectangle with left 30 and offset.x 5 lands at 35.
    if (processing)
        for (const IRect& r : region.rects())
            processRect(dst, src, processing.get(), r, IPoint(r.left + offset.x, r.top + offset.y));
    const ChannelSet plain = src.presentChannels(processing ? kPlaneExtraIds : kPlaneChannels);
    if (!plain.isEmpty())
        copyRegion(dst, src, plain, region, offset);
}

void copyConverted(PixelPlane& dst, const DataPyramid& src, const IRect& srcRect, const IPoint& dstPos)
{
    copyConverted(dst, src, srcRect, dstPos, sXFormOptions());
}

void copyConverted(PixelPlane& dst, const DataPyramid& src, const IRect& srcRect, const IPoint& dstPos,
                   const sXFormOptions& options)
{
    // Must precede the request for level 0, the only level read here.
    if (src.isEmpty())
        return;
    const DataPyramid::Level& level = src.level(0);
    const ProcessingPtr processing = makeColorConversion(level, dst, options);
    if (processing)
        processRect(dst, level, processing.get(), srcRect, dstPos);
    const ChannelSet plain = level.presentChannels(processing ? kLevelExtraIds : kLevelIds);
    if (!plain.isEmpty())
        copyRect(dst, level, plain, srcRect, dstPos);
}

// dst points at the pixel for rect's top left corner, even when that corner lies outside the
// plane. Only the part inside the plane is written; the caller's bytes for the rest keep their
// values.
void getDataConverted(const PixelPlane& plane, const IRect& rect, uchar* dst, int stride,
                      CMM::cProcessing* processing)
{
    const IRect c = rect.intersected(plane.rect());
    if (c.isEmpty() || !processing)
        return;
    const Layouts l = layoutsOf(processing);
    if (!l.usable)
        return;
    const PlaneSource src{plane};
    checkInputChannels(src, l.in, "getDataConverted");
    // A zero stride means rows packed without padding, measured by the full rect and not by the
    // clipped part: 100 columns of 4 bytes give 400 even when only 60 columns are inside the
    // plane.
    const size_t rowStep = stride != 0 ? size_t(stride) : size_t(rect.width()) * size_t(l.outSize);
    const std::vector<int> inIds = entryIds(l.in);
    // One job per band of tile rows, each with its own buffers.
    parallel_for(
        unsigned(c.top >> 6), unsigned((c.bottom + 63) >> 6),
        [&](unsigned firstRow, unsigned endRow) {
            std::vector<uint8_t> buffer(size_t(64) * size_t(l.inSize), 0);
            std::vector<uint8_t> pixel(size_t(l.outSize), 0);
            std::vector<DataChannel::TileReadOnly> readers(inIds.size());
            for (int ty = int(firstRow); ty < int(endRow); ++ty) {
                for (int tx = c.left >> 6; tx < (c.right + 63) >> 6; ++tx) {
                    const IRect piece = tileRect(tx, ty).intersected(c);
                    // With rect.left -40, the plane starting at 0 and 4-byte pixels, the first
                    // piece begins 40 x 4 = 160 bytes into the row.
                    uchar* out = dst + size_t(piece.top - rect.top) * rowStep +
                                 size_t(piece.left - rect.left) * size_t(l.outSize);
                    if (openSourceTile(src, inIds, readers, piece, tx, ty)) {
                        interleave(buffer.data(), readers.data(), l.in, 0, 1);
                        processing->transform(buffer.data(), pixel.data(), 1);
                        fillPixels(out, pixel.data(), l.outSize, piece.width(), piece.height(), int(rowStep));
                        continue;
                    }
                    int from = elementOffset(piece.left, piece.top);
                    for (int y = piece.top; y < piece.bottom; ++y, from += 64, out += rowStep) {
                        interleave(buffer.data(), readers.data(), l.in, from, piece.width());
                        // Writes straight into the caller's row, which is already interleaved, so
                        // no deinterleave step follows.
                        processing->transform(buffer.data(), out, piece.width());
                    }
                }
            }
        },
        1, 0);
}

// The reverse of getDataConverted: src holds pixels in the processing's input layout, starting at
// rect's top left corner, and those outside the plane are skipped. Nothing tells whether a part of
// the caller's buffer is uniform, so every piece is converted in full, row by row.
void setDataConverted(PixelPlane& plane, const IRect& rect, const uchar* src, int stride,
                      CMM::cProcessing* processing)
{
    const IRect c = rect.intersected(plane.rect());
    if (c.isEmpty() || !processing)
        return;
    const Layouts l = layoutsOf(processing);
    if (!l.usable)
        return;
    const std::vector<DataChannel*> channels = writableChannels(plane, l.out, "setDataConverted");
    const size_t rowStep = stride != 0 ? size_t(stride) : size_t(rect.width()) * size_t(l.inSize);
    parallel_for(
        unsigned(c.top >> 6), unsigned((c.bottom + 63) >> 6),
        [&](unsigned firstRow, unsigned endRow) {
            // One row of a tile is enough, since a piece is at most 64 pixels wide and each row is
            // spread over the channels before the next is converted.
            std::vector<uint8_t> buffer(size_t(64) * size_t(l.outSize), 0);
            std::vector<DataChannel::TileReadWrite> writers;
            for (DataChannel* ch : channels)
                writers.emplace_back(ch, -1, 1);
            for (int ty = int(firstRow); ty < int(endRow); ++ty) {
                for (int tx = c.left >> 6; tx < (c.right + 63) >> 6; ++tx) {
                    const IRect piece = tileRect(tx, ty).intersected(c);
                    for (size_t k = 0; k < channels.size(); ++k)
                        writers[k].switchTo(channels[k]->tileNumber(tx, ty));
                    const uchar* in = src + size_t(piece.top - rect.top) * rowStep +
                                      size_t(piece.left - rect.left) * size_t(l.inSize);
                    int to = elementOffset(piece.left, piece.top);
                    // Both positions move down one row together: 64 elements in the tile, rowStep
                    // bytes in the caller's buffer.
                    for (int y = piece.top; y < piece.bottom; ++y, to += 64, in += rowStep) {
                        processing->transform(in, buffer.data(), piece.width());
                        deinterleave(writers.data(), buffer.data(), l.out, to, piece.width());
                    }
                }
            }
        },
        1, 0);
}

} // namespace Pelor::DataStorage
