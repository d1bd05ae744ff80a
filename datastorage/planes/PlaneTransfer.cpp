/*
 * Moves pixels between interleaved buffers of the caller and the 64 x 64 tiles of single channels,
 * converting element types on the way. tGetData and tSetData plan the format's entries once, cut
 * the clipped rectangle along tile borders and run the tile rows in parallel; channels are made
 * private before the workers start, so these only open tiles. PlaneRowWriter does the same for
 * rows that arrive in sequence and keeps one band of 64 rows open between calls until another band
 * is needed or it is closed. interleave and deinterleave serve callers that hold open tiles
 * themselves, and the scratch buffers at the end belong to the calling thread.
 */
#include "datastorage/planes/PlaneTransfer.h"

#include "app/JobsPool.h"
#include "app/PixelFill.h"
#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/simd/InterleaveKernels.h"
#include "datastorage/simd/SimdLevel.h"
#include "datastorage/channels/TileGeometry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Pelor::DataStorage {

// The helpers of the exported transfer templates: in a named namespace, as
// the templates' lambdas hold them and a unity batch includes this file.
namespace TransferDetail {

using ElementBuffer = uint8_t[256];

using Detail::offsetInTile;

// One format entry that the transfer serves: the type and offset of the
// first entry of its id, and the channel.
template <class Channel>
struct EntryPlan {
    int id;
    int type;
    int offset;
    int size;
    Channel* channel;
};

// The clipped rectangle and its tile window.
struct Window {
    // Tile ranges are half open. Columns 70..130 give c0 = 70 >> 6 = 1 and c1 = (130 + 63) >> 6 =
    // 3, that is tiles 1 and 2.
    IRect clipped;
    int c0, c1, r0, r1;
    explicit Window(const IRect& c)
        : clipped(c), c0(c.left >> 6), c1((c.right + 63) >> 6), r0(c.top >> 6), r1((c.bottom + 63) >> 6)
    {
    }
};

// The entry of each byte of a pixel of 2 to 4 bytes when every entry is an
// 8-bit value of an 8-bit channel at its own byte (-1 for bytes no entry
// covers), so that a tile row moves for all channels at once; false for
// other formats or without SSSE3.
template <class Channel>
bool wholePixelEntries(const std::vector<EntryPlan<Channel>>& entries, int pixelSize, int byOffset[4])
{
    // On this early return byOffset is not filled in, so callers may read it only after a true
    // result.
    if (pixelSize < 2 || pixelSize > 4 || !Simd::hasSSSE3())
        return false;
    for (int k = 0; k < 4; ++k)
        byOffset[k] = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        // An absent channel fails the test as well, so the fast paths can use the channel without
        // a null check. Two entries on one byte are refused too, since one table slot cannot name
        // both. For three bytes stored in reverse order in a 4-byte pixel the table becomes {2, 1,
        // 0, -1}.
        if (e.type != ElementType::UInt8 || e.size != 1 || !e.channel || e.channel->elementType() != ElementType::UInt8 ||
            byOffset[e.offset] != -1)
            return false;
        byOffset[e.offset] = int(i);
    }
    return true;
}

// The entries a write serves: the first entry of each id whose channel the
// image holds (absent channels are never created), each channel made
// private to the image.
template <class Image>
std::vector<EntryPlan<DataChannel>> writtenEntries(Image& image, const PixelFormat& format)
{
    std::vector<EntryPlan<DataChannel>> entries;
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k);
        if (id == 0)
            continue;
        // Making a channel private changes the image's slots. It is done here, on the calling
        // thread, and the workers later use only the channel pointers.
        DataChannel* ch = image.channelForWrite(id);
        if (!ch)
            continue;
        const int first = format.indexOf(id);
        entries.push_back({id, format.type(first), format.offset(first), format.elementSize(first), ch});
    }
    return entries;
}

} // namespace TransferDetail

using namespace TransferDetail;

template <class Image>
void tGetData(const Image& image, const IRect& rect, void* dst, unsigned stride, const PixelFormat& format)
{
    const IRect c = rect.intersected(IRect(image.size()));
    if (c.isEmpty() || format.count() == 0)
        return;
    const int ps = format.pixelSize();
    // The default stride follows the requested rectangle, not the clipped one: the buffer is laid
    // out for all of rect even where it leaves the image.
    if (stride == 0)
        stride = unsigned(rect.width()) * unsigned(ps);
    std::vector<EntryPlan<const DataChannel>> entries;
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k);
        if (id == 0)
            continue;
        const int first = format.indexOf(id);
        // An absent channel still gets an entry, with a null pointer, because the read path has to
        // supply opaque alpha for it.
        entries.push_back({id, format.type(first), format.offset(first), format.elementSize(first), image.channel(id)});
    }
    const Window w(c);
    auto* out = static_cast<uint8_t*>(dst);
    // Pixels whose every byte is an 8-bit channel are joined whole.
    int byOffset[4];
    // Joining writes every byte of a pixel, so a byte that no entry covers rules it out; the
    // slower path leaves such bytes as they were.
    bool whole = wholePixelEntries(entries, ps, byOffset);
    for (int k = 0; whole && k < ps; ++k)
        whole = byOffset[k] >= 0;
    // The work is divided by tile rows, so ranges without a common row write different rows of the
    // output buffer.
    parallel_for(
        unsigned(w.r0), unsigned(w.r1),
        [&](unsigned from, unsigned to) {
            // One reader per entry, even for an absent channel, so that readers[i] belongs to
            // entries[i]. They are local to the range, and no two workers share one.
            std::vector<DataChannel::TileReadOnly> readers;
            for (const auto& e : entries)
                readers.emplace_back(e.channel);
            for (int row = int(from); row < int(to); ++row) {
                // The row's tile objects fetched at once, not each as its
                // column comes (they are rarely still in the caches).
                for (const auto& e : entries)
                    if (e.channel)
                        e.channel->prefetchTileRow(row, w.c0, w.c1);
                for (int col = w.c0; col < w.c1; ++col) {
                    const IRect piece = IRect(col * 64, row * 64, col * 64 + 64, row * 64 + 64).intersected(c);
                    // Positions count from rect, not from the clipped c. If rect starts at column
                    // -10, image column 0 lands 10 pixels into the buffer row and the 10 pixels
                    // before it are not touched.
                    uint8_t* pixel = out + size_t(piece.top - rect.top) * stride + size_t(piece.left - rect.left) * size_t(ps);
                    if (whole) {
                        // Each channel's rows: the tile's, or one row of a
                        // uniform tile's value read again for every row.
                        alignas(16) uint8_t values[4][64];
                        const uint8_t* first[4];
                        size_t rowStep[4];
                        for (int k = 0; k < ps; ++k) {
                            const int i = byOffset[k];
                            const DataChannel& ch = *entries[size_t(i)].channel;
                            const int n = ch.tileNumber(col, row);
                            if (ch.isTileUniform(n)) {
                                // One byte is enough: wholePixelEntries has made sure that the
                                // channel is 8-bit.
                                uint8_t v;
                                ch.tileValue(n, &v);
                                std::memset(values[k], v, 64);
                                first[k] = values[k];
                                rowStep[k] = 0;
                            } else {
                                readers[size_t(i)].switchTo(n);
                                first[k] = static_cast<const uint8_t*>(readers[size_t(i)].data()) +
                                           offsetInTile(piece.left, piece.top, 1);
                                rowStep[k] = 64;
                            }
                        }
                        for (int y = 0; y < piece.height(); ++y) {
                            const uint8_t* src[4];
                            for (int k = 0; k < ps; ++k)
                                src[k] = first[k] + size_t(y) * rowStep[k];
                            uint8_t* d = pixel + size_t(y) * stride;
                            // joinBytes returns how many pixels it has handled; the loop below
                            // finishes the rest of the row one byte at a time.
                            int x = Simd::joinBytes(ps, piece.width(), d, src);
                            for (; x < piece.width(); ++x)
                                for (int k = 0; k < ps; ++k)
                                    d[x * ps + k] = src[k][x];
                        }
                        continue;
                    }
                    for (size_t i = 0; i < entries.size(); ++i) {
                        const auto& e = entries[i];
                        uint8_t* at = pixel + e.offset;
                        if (!e.channel) {
                            // A missing alpha channel reads as opaque: 255 converted to the
                            // entry's type. For other missing channels the buffer keeps its bytes,
                            // so a caller that needs defined values there sets them beforehand.
                            if (e.id == ChannelId::Alpha) {
                                const uint8_t opaque = 255;
                                ElementBuffer v;
                                if (convertMemory(v, &opaque, e.type, ElementType::UInt8, 1))
                                    fillPixelChannel(at, v, e.size, piece.width(), piece.height(), ps, int(stride));
                            }
                            continue;
                        }
                        const DataChannel& ch = *e.channel;
                        const int n = ch.tileNumber(col, row);
                        if (ch.isTileUniform(n)) {
                            ElementBuffer v, converted;
                            ch.tileValue(n, v);
                            const void* value = v;
                            if (e.type != ch.elementType()) {
                                // One element is converted and then spread over the piece, instead
                                // of up to 4096 equal ones. A type pair that cannot be converted
                                // leaves the entry's bytes as they were.
                                if (!convertMemory(converted, v, e.type, ch.elementType(), 1))
                                    continue;
                                value = converted;
                            }
                            fillPixelChannel(at, value, e.size, piece.width(), piece.height(), ps, int(stride));
                        } else {
                            readers[i].switchTo(n);
                            const int es = ch.elementSize();
                            const auto* tile =
                                static_cast<const uint8_t*>(readers[i].data()) + offsetInTile(piece.left, piece.top, es);
                            // The steps are in bytes. For a 16-bit channel read into 8-byte pixels
                            // the output advances by 8 per pixel and the tile by 2, with 128 bytes
                            // from one tile row to the next.
                            convertMemory2D(at, tile, e.type, ch.elementType(), piece.width(), piece.height(), ps, es,
                                            int(stride), 64 * es);
                        }
                    }
                }
            }
        },
        1, 0);
}

template <class Image>
void tSetData(Image& image, const IRect& rect, const void* src, unsigned stride, const PixelFormat& format)
{
    const IRect c = rect.intersected(IRect(image.size()));
    if (c.isEmpty() || format.count() == 0)
        return;
    const int ps = format.pixelSize();
    if (stride == 0)
        stride = unsigned(rect.width()) * unsigned(ps);
    // The plan holds only channels that exist, so unlike the read path there is no null channel
    // below.
    const std::vector<EntryPlan<DataChannel>> entries = writtenEntries(image, format);
    if (entries.empty())
        return;
    const Window w(c);
    const auto* in = static_cast<const uint8_t*>(src);
    // Pixels of 8-bit channels are split whole.
    int byOffset[4];
    const bool split = wholePixelEntries(entries, ps, byOffset);
    parallel_for(
        unsigned(w.r0), unsigned(w.r1),
        [&](unsigned from, unsigned to) {
            std::vector<DataChannel::TileReadWrite> writers;
            // Number -1 stands for no tile: the writers start empty and are pointed at a tile for
            // each column.
            for (const auto& e : entries)
                writers.emplace_back(e.channel, -1, 1);
            for (int row = int(from); row < int(to); ++row) {
                for (int col = w.c0; col < w.c1; ++col) {
                    const IRect piece = IRect(col * 64, row * 64, col * 64 + 64, row * 64 + 64).intersected(c);
                    const uint8_t* pixel =
                        in + size_t(piece.top - rect.top) * stride + size_t(piece.left - rect.left) * size_t(ps);
                    // A whole tile is written over: nothing of it is copied first.
                    const bool whole = piece.width() == 64 && piece.height() == 64;
                    for (size_t i = 0; i < entries.size(); ++i) {
                        const int n = entries[i].channel->tileNumber(col, row);
                        if (whole)
                            writers[i].switchToOverwrite(n);
                        else
                            writers[i].switchTo(n);
                    }
                    if (split) {
                        // A pointer stays null for a byte of the pixel that no entry covers.
                        uint8_t* first[4] = {};
                        for (int k = 0; k < ps; ++k)
                            if (byOffset[k] >= 0)
                                first[k] = static_cast<uint8_t*>(writers[size_t(byOffset[k])].data()) +
                                           offsetInTile(piece.left, piece.top, 1);
                        Simd::splitPixelRows(ps, piece.width(), piece.height(), first, 64, pixel, stride);
                        continue;
                    }
                    for (size_t i = 0; i < entries.size(); ++i) {
                        const auto& e = entries[i];
                        DataChannel& ch = *e.channel;
                        const int es = ch.elementSize();
                        auto* tile = static_cast<uint8_t*>(writers[i].data()) + offsetInTile(piece.left, piece.top, es);
                        convertMemory2D(tile, pixel + e.offset, ch.elementType(), e.type, piece.width(), piece.height(),
                                        es, ps, 64 * es, int(stride));
                    }
                }
            }
        },
        1, 0);
}

// columns_ is computed from width_, so width_ must be declared before it in the class. A width of
// 130 gives (130 + 63) >> 6 = 3 columns, the last holding 2 pixels.
PlaneRowWriter::PlaneRowWriter(PixelPlane& plane, const PixelFormat& format, int width)
    : plane_(plane), format_(format), width_(std::clamp(width, 0, plane.width())), columns_((width_ + 63) >> 6)
{
}

// The last band stays open after the final writeRows, so closing it here restores its unwritten
// rows and lets go of its tiles.
PlaneRowWriter::~PlaneRowWriter()
{
    try {
        close();
    } catch (...) {
        // Only restoring rows can fail (never: the memory is there); the
        // accessors release their tiles on destruction all the same.
    }
}

void PlaneRowWriter::open(int band)
{
    // Planned anew for each band, since channelForWrite may put another channel object into a slot
    // that has become shared in the meantime.
    const std::vector<EntryPlan<DataChannel>> plans = writtenEntries(plane_, format_);
    split_ = wholePixelEntries(plans, format_.pixelSize(), byOffset_);
    entries_.clear();
    // With the capacity set beforehand, emplace_back does not relocate entries whose accessors
    // already hold tiles.
    entries_.reserve(plans.size());
    written_ = 0;
    // Tiles wholly inside the written columns and the plane's rows are
    // opened for overwriting; the others keep their content. A band that
    // fails to open (no memory for a tile) is closed again at once.
    const bool fullRows = (band + 1) * 64 <= plane_.height();
    try {
        for (const auto& p : plans) {
            Entry& e = entries_.emplace_back(Entry{p.id, p.type, p.offset, p.channel, {}, {}});
            e.tiles.reserve(size_t(columns_));
            e.old.reserve(size_t(columns_));
            for (int col = 0; col < columns_; ++col) {
                const int n = p.channel->tileNumber(col, band);
                DataChannel::TileReadWrite& writer = e.tiles.emplace_back(p.channel, -1, 1);
                DataChannel::TileReadOnly& old = e.old.emplace_back(p.channel);
                if (fullRows && (col + 1) * 64 <= width_) {
                    // The reader must take the tile before the writer switches, because afterwards
                    // the old content could no longer be reached through the channel. If both end
                    // up on the same tile, nothing was replaced and there is nothing to restore,
                    // so the reader lets go; otherwise it holds the old tile until close().
                    old.switchTo(n);
                    writer.switchToOverwrite(n);
                    if (writer.tile() == old.tile())
                        old.switchTo(-1);
                } else {
                    writer.switchTo(n);
                }
            }
        }
    } catch (...) {
        // The tiles opened so far get their old content back and are let go.
        band_ = band;
        close();
        throw;
    }
    band_ = band;
}

void PlaneRowWriter::writeRows(int top, int bottom, const void* rows, size_t stride)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, plane_.height());
    if (top >= bottom || columns_ == 0)
        return;
    const int band = top >> 6;
    // Rows that cross a band border are split and written in order. Rows 60..140 become 60..64 and
    // 64..140, the input moving on by 4 strides; the second call splits again at 128.
    if (((bottom - 1) >> 6) != band) {
        const int split = (band + 1) << 6;
        writeRows(top, split, rows, stride);
        writeRows(split, bottom, static_cast<const uint8_t*>(rows) + size_t(split - top) * stride, stride);
        return;
    }
    // Calls within one band reuse the open tiles. Going back to an earlier band is possible but
    // closes and opens again.
    if (band != band_) {
        close();
        open(band);
    }
    const int count = bottom - top;
    // One bit per row of the band. Rows 70..74 give count 4 and a shift of 6, so bits 6 to 9 are
    // set. A full band is a case of its own because shifting a 64-bit value by 64 is undefined.
    written_ |= (count == 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1)) << (top & 63);
    const int ps = format_.pixelSize();
    const auto* in = static_cast<const uint8_t*>(rows);
    for (int col = 0; col < columns_; ++col) {
        const int x0 = col * 64;
        const int w = std::min(64, width_ - x0);
        // The first pixel of a row belongs to plane column 0. Unlike in setData, a stride of 0 is
        // not replaced by a default.
        const uint8_t* pixels = in + size_t(x0) * size_t(ps);
        if (split_) {
            uint8_t* first[4] = {};
            for (int k = 0; k < ps; ++k)
                if (byOffset_[k] >= 0)
                    first[k] = static_cast<uint8_t*>(entries_[size_t(byOffset_[k])].tiles[size_t(col)].data()) +
                               offsetInTile(x0, top, 1);
            // Whole tile rows skip reading the tile's lines before writing them.
            if (w == 64)
                Simd::splitTileRows(ps, count, first, 64, pixels, stride);
            else
                Simd::splitPixelRows(ps, w, count, first, 64, pixels, stride);
            continue;
        }
        for (Entry& e : entries_) {
            const DataChannel& ch = *e.channel;
            const int es = ch.elementSize();
            auto* tile = static_cast<uint8_t*>(e.tiles[size_t(col)].data()) + offsetInTile(x0, top, es);
            convertMemory2D(tile, pixels + e.offset, ch.elementType(), e.type, w, count, es, ps, 64 * es, int(stride));
        }
    }
}

void PlaneRowWriter::close()
{
    if (band_ < 0)
        return;
    for (Entry& e : entries_) {
        const size_t rowBytes = size_t(64) * size_t(e.channel->elementSize());
        for (size_t col = 0; col < e.old.size(); ++col) {
            DataChannel::TileReadOnly& old = e.old[col];
            // old holds a tile only where the writer was given a different one to overwrite. The
            // data() test covers a writer that did not get its tile when open() failed; open()
            // adds the writer before the reader, so tiles[col] exists for every old[col].
            if (!old.tile() || !e.tiles[col].data())
                continue;
            auto* to = static_cast<uint8_t*>(e.tiles[col].data());
            const auto* from = static_cast<const uint8_t*>(old.data());
            // One bit per row is enough because tiles opened for overwriting lie wholly inside the
            // written columns: a row is either written over its full width or not at all.
            for (int y = 0; y < 64; ++y)
                if (!(written_ >> y & 1))
                    std::memcpy(to + size_t(y) * rowBytes, from + size_t(y) * rowBytes, rowBytes);
            old.switchTo(-1);
        }
        // The writers let go only after the old rows are back in place.
        for (DataChannel::TileReadWrite& writer : e.tiles)
            writer.switchTo(-1);
    }
    entries_.clear();
    // A negative band makes a second close(), such as the destructor's, do nothing and makes the
    // next writeRows open its band.
    band_ = -1;
    written_ = 0;
}

// The template bodies are defined in this source file, so other units link against these
// instances. A further image type needs its own lines here and has to offer size(), channel(id)
// for reading and channelForWrite(id) for writing.
template void tGetData<PixelPlane>(const PixelPlane&, const IRect&, void*, unsigned, const PixelFormat&);
template void tSetData<PixelPlane>(PixelPlane&, const IRect&, const void*, unsigned, const PixelFormat&);
template void tGetData<ChannelTable>(const ChannelTable&, const IRect&, void*, unsigned, const PixelFormat&);
template void tSetData<ChannelTable>(ChannelTable&, const IRect&, const void*, unsigned, const PixelFormat&);

void getData(const PixelPlane& plane, const IRect& rect, void* dst, unsigned stride, const PixelFormat& format)
{
    tGetData(plane, rect, dst, stride, format);
}

void setData(PixelPlane& plane, const IRect& rect, const void* src, unsigned stride, const PixelFormat& format)
{
    tSetData(plane, rect, src, stride, format);
}

namespace {

// T only gives the element size; the bits move unchanged, so floats can travel as uint32_t. memcpy
// also copes with elements that are not aligned inside a pixel.
template <class T>
void gather(uint8_t* dst, const uint8_t* src, int step, int count)
{
    for (int i = 0; i < count; ++i, dst += step)
        std::memcpy(dst, src + size_t(i) * sizeof(T), sizeof(T));
}

template <class T>
void scatter(uint8_t* dst, const uint8_t* src, int step, int count)
{
    for (int i = 0; i < count; ++i, src += step)
        std::memcpy(dst + size_t(i) * sizeof(T), src, sizeof(T));
}

bool interleavable(const PixelFormat& format)
{
    // Formats of other types are skipped silently by both callers. Those let through have elements
    // of 1, 2 or 4 bytes, which the switches below rely on.
    const int t = format.commonType();
    return t == ElementType::UInt8 || t == ElementType::UInt16 || t == ElementType::Float;
}

} // namespace

// Nothing is converted, so the tiles must hold elements of the format's common type. offset counts
// elements from the start of the tile, and the caller keeps offset + count within it.
void interleave(void* dst, const DataChannel::TileReadOnly* tiles, const PixelFormat& format, int offset, int count)
{
    if (!interleavable(format) || count <= 0)
        return;
    const int es = elementTypeSize(format.commonType());
    auto* out = static_cast<uint8_t*>(dst);
    int a = 0;
    for (int k = 0; k < format.count(); ++k) {
        if (format.id(k) == 0)
            continue;
        // tiles has one accessor per entry that is not a gap: for the entries channel, gap,
        // channel these are tiles[0] and tiles[1]. The counter also advances past an accessor
        // without data, so the later ones stay matched.
        const auto* src = static_cast<const uint8_t*>(tiles[a++].data());
        if (!src)
            continue;
        src += size_t(offset) * size_t(es);
        uint8_t* d = out + format.offset(k);
        switch (es) {
        case 1:
            gather<uint8_t>(d, src, format.pixelSize(), count);
            break;
        case 2:
            gather<uint16_t>(d, src, format.pixelSize(), count);
            break;
        default:
            gather<uint32_t>(d, src, format.pixelSize(), count);
            break;
        }
    }
}

// The reverse of interleave, with the same order of accessors. The writers must already be on
// their tiles, since one without data is skipped and its elements are dropped.
void deinterleave(DataChannel::TileReadWrite* tiles, const void* src, const PixelFormat& format, int offset,
                  int count)
{
    if (!interleavable(format) || count <= 0)
        return;
    const int es = elementTypeSize(format.commonType());
    const auto* in = static_cast<const uint8_t*>(src);
    int a = 0;
    for (int k = 0; k < format.count(); ++k) {
        if (format.id(k) == 0)
            continue;
        auto* dst = static_cast<uint8_t*>(tiles[a++].data());
        if (!dst)
            continue;
        dst += size_t(offset) * size_t(es);
        const uint8_t* s = in + format.offset(k);
        switch (es) {
        case 1:
            scatter<uint8_t>(dst, s, format.pixelSize(), count);
            break;
        case 2:
            scatter<uint16_t>(dst, s, format.pixelSize(), count);
            break;
        default:
            scatter<uint32_t>(dst, s, format.pixelSize(), count);
            break;
        }
    }
}

namespace {

// Memory from the aligned operator new has to go back through the matching aligned delete; the
// default deleter of unique_ptr would not do that.
struct AlignedFree {
    void operator()(uint8_t* p) const { ::operator delete(p, std::align_val_t(64)); }
};
using Storage = std::unique_ptr<uint8_t, AlignedFree>;

Storage allocate(size_t bytes)
{
    return Storage(static_cast<uint8_t*>(::operator new(bytes, std::align_val_t(64))));
}

// The two scratch buffers of a thread. Outgrown storage is kept until the
// thread ends, so that an outer user's pointer survives a nested user's
// growth; every growth at least doubles, so the kept storage never exceeds
// the current size.
struct ScratchBuffers {
    static constexpr size_t kInitial = 65536;
    Storage buffers[2];
    size_t capacity[2] = {kInitial, kInitial};
    std::vector<Storage> outgrown;

    ScratchBuffers()
    {
        buffers[0] = allocate(kInitial);
        buffers[1] = allocate(kInitial);
    }

    void* get(int which, size_t bytes, bool zero)
    {
        if (capacity[which] < bytes) {
            // From 65536 bytes a request for 70000 grows to 131072, while one for 300000 gets
            // exactly 300000.
            const size_t grown = std::max(bytes, 2 * capacity[which]);
            // Allocated before anything is moved, so if this throws, the present buffer and its
            // capacity still stand.
            Storage fresh = allocate(grown);
            outgrown.push_back(std::move(buffers[which]));
            buffers[which] = std::move(fresh);
            capacity[which] = grown;
        }
        // Only the requested bytes are cleared. Without zero the buffer holds whatever its last
        // user left, and two calls with no growth between them return the same address.
        if (zero)
            std::memset(buffers[which].get(), 0, bytes);
        return buffers[which].get();
    }
};

ScratchBuffers& scratch()
{
    // Built on the first request of each thread, so a thread that never asks for scratch memory
    // allocates none. The pointers handed out end with their thread.
    thread_local ScratchBuffers buffers;
    return buffers;
}

} // namespace

void* threadLocalBuffer(size_t bytes, bool zero)
{
    return scratch().get(0, bytes, zero);
}

// Independent of the first buffer, so one function can use both at the same time.
void* threadLocalBuffer2(size_t bytes, bool zero)
{
    return scratch().get(1, bytes, zero);
}

} // namespace Pelor::DataStorage
