// Tracing, joining and simplifying the outline of a mask channel.
//
// The tracer reads the traced area (the rectangle grown by one pixel) in
// bands of 64 rows, one tile row at a time, each tile once; a tile holding
// one value is judged by that value. Every row becomes a list of the x
// positions where it changes between outside and inside:
//   0, start1, end1, start2, end2, ..., [right when it ends inside], right + 1
// so the even positions pair into outside runs and the odd ones into inside
// runs. A row is finished once the rows above and below it are known: each
// inside run is compared with the outside runs of its neighbours, and every
// exposed part gives a horizontal segment; its two ends open or close
// vertical segments per pixel-edge column, so that a vertical edge is emitted
// once, from the row where it starts to the row where it ends. Only the last
// two rows of a band are kept for the next.

#include "datastorage/planes/MaskOutline.h"

#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <tuple>

namespace Pelor::DataStorage {

namespace {

// 64 rows of a band, two rows carried over from the band above, and the
// all-outside row below the last band.
constexpr int kSlots = 67;

class Tracer {
public:
    Tracer(const DataChannel& channel, const IRect& r, const IRect& e, int threshold, std::vector<OutlineSegment>& out)
        : channel_(channel), r_(r), e_(e), threshold_(uint8_t(threshold)), out_(out),
          pending_(size_t(e.width() + 1), -1)
    {
        const int type = channel.elementType();
        convert_ = type != ElementType::UInt8 && type != 1;
        if (convert_ && !isStandardElementType(type))
            throw std::invalid_argument("traceOutline(): the channel's element type has no 8-bit samples");
    }

    void run()
    {
        setOutside(0, e_.top - 1);
        int start = 1;
        const int firstRow = e_.top >> 6, lastRow = (e_.bottom - 1) >> 6;
        for (int ty = firstRow; ty <= lastRow; ++ty) {
            const int y0 = std::max(e_.top, ty * 64), y1 = std::min(e_.bottom, ty * 64 + 64);
            const int last = start + (y1 - y0) - 1;
            readBand(ty, y0, y1, start);
            if (ty == lastRow) {
                setOutside(last + 1, y1);
                for (int s = 1; s <= last; ++s)
                    finishRow(s);
            } else {
                for (int s = 1; s < last; ++s)
                    finishRow(s);
                rows_[0].swap(rows_[size_t(last - 1)]);
                rowY_[0] = rowY_[last - 1];
                rows_[1].swap(rows_[size_t(last)]);
                rowY_[1] = rowY_[last];
                start = 2;
            }
        }
    }

private:
    void setOutside(int slot, int y)
    {
        rows_[size_t(slot)].assign({0, e_.right + 1});
        rowY_[slot] = y;
    }

    // The 8-bit samples of a tile.
    const uint8_t* tileBytes(DataChannel::TileReadOnly& reader, int tileNum)
    {
        reader.switchTo(tileNum);
        const auto* data = static_cast<const uint8_t*>(reader.data());
        if (!convert_ || !data)
            return data;
        convertMemory(bytes_, data, ElementType::UInt8, channel_.elementType(), DataChannel::kTileElements);
        return bytes_;
    }

    void readBand(int ty, int y0, int y1, int start)
    {
        for (int y = y0; y < y1; ++y) {
            const int s = start + y - y0;
            rows_[size_t(s)].assign(1, 0);
            rowY_[s] = y;
            inside_[s] = false;
        }
        DataChannel::TileReadOnly reader(&channel_);
        for (int tx = e_.left >> 6; tx <= (e_.right - 1) >> 6; ++tx) {
            const int x0 = std::max(e_.left, tx * 64), x1 = std::min(e_.right, tx * 64 + 64);
            const int tileNum = channel_.tileNumber(tx, ty);
            if (channel_.isTileUniform(tileNum)) {
                uint8_t v = 0;
                if (convert_) {
                    uint8_t raw[8] = {};
                    channel_.tileValue(tileNum, raw);
                    convertMemory(&v, raw, ElementType::UInt8, channel_.elementType(), 1);
                } else {
                    channel_.tileValue(tileNum, &v);
                }
                const bool in = v > threshold_;
                for (int y = y0; y < y1; ++y)
                    toggleAt(start + y - y0, x0, in);
                continue;
            }
            const uint8_t* data = tileBytes(reader, tileNum);
            for (int y = y0; y < y1; ++y) {
                const uint8_t* row = data + (y & 63) * 64;
                const int s = start + y - y0;
                for (int x = x0; x < x1; ++x)
                    toggleAt(s, x, row[x & 63] > threshold_);
            }
        }
        for (int y = y0; y < y1; ++y) {
            const int s = start + y - y0;
            if (inside_[s])
                rows_[size_t(s)].push_back(e_.right);
            rows_[size_t(s)].push_back(e_.right + 1);
        }
    }

    void toggleAt(int slot, int x, bool in)
    {
        if (in != inside_[slot]) {
            rows_[size_t(slot)].push_back(x);
            inside_[slot] = in;
        }
    }

    void finishRow(int slot)
    {
        const std::vector<int>& row = rows_[size_t(slot)];
        const int y = rowY_[slot];
        size_t above = 0, below = 0;
        for (size_t i = 1; i + 1 < row.size(); i += 2) {
            const int a = row[i], b = row[i + 1];
            exposeAgainst(rows_[size_t(slot - 1)], above, a, b, y, true);
            exposeAgainst(rows_[size_t(slot + 1)], below, a, b, y + 1, false);
        }
    }

    // Walks the outside runs of the neighbour row (from index k on) that
    // cover parts of the inside run [a, b).
    void exposeAgainst(const std::vector<int>& other, size_t& k, int a, int b, int height, bool top)
    {
        while (k + 1 < other.size() && other[k + 1] <= a)
            k += 2;
        for (size_t j = k; j + 1 < other.size() && other[j] < b; j += 2) {
            const int x1 = std::max(a, other[j]), x2 = std::min(b, other[j + 1]);
            if (x1 >= x2)
                continue;
            edgeEnd(x1, height, top ? 1 : 0);
            edgeEnd(x2, height, top ? 0 : 1);
            emitHorizontal(x1, x2, height, top ? 2 : 3);
        }
    }

    // An end of an exposed part opens a vertical edge in its column, or
    // closes the one that is open there.
    void edgeEnd(int x, int height, int flags)
    {
        int& start = pending_[size_t(x - e_.left)];
        if (start < 0) {
            start = height;
            return;
        }
        emitVertical(x, start, height, flags | (start == height ? 2 : 0));
        start = -1;
    }

    void emitVertical(int x, int y1, int y2, int flags)
    {
        if (x < r_.left || x > r_.right || r_.top >= y2 || r_.bottom <= y1)
            return;
        out_.push_back({x, std::max(y1, r_.top), x, std::min(y2, r_.bottom), flags});
    }

    void emitHorizontal(int x1, int x2, int y, int flags)
    {
        if (y < r_.top || y > r_.bottom)
            return;
        x1 = std::max(x1, r_.left);
        x2 = std::min(x2, r_.right);
        if (x1 >= x2)
            return;
        out_.push_back({x1, y, x2, y, flags});
    }

    const DataChannel& channel_;
    const IRect r_, e_;
    const uint8_t threshold_;
    std::vector<OutlineSegment>& out_;
    std::vector<int> pending_;
    std::vector<int> rows_[kSlots];
    int rowY_[kSlots] = {};
    bool inside_[kSlots] = {};
    bool convert_ = false;
    uint8_t bytes_[DataChannel::kTileElements];
};

struct Endpoint {
    int y, x, segment;
    bool operator<(const Endpoint& o) const { return std::tie(y, x, segment) < std::tie(o.y, o.x, o.segment); }
};

bool samePoint(const OutlinePoint& a, const OutlinePoint& b)
{
    return a.x == b.x && a.y == b.y;
}

} // namespace

void traceOutline(const DataChannel& channel, const IRect& rect, int threshold, std::vector<OutlineSegment>& out)
{
    out.clear();
    const IRect r = rect.intersected(channel.rect());
    if (r.isEmpty())
        return;
    out.reserve(1024);
    const IRect e = IRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1).intersected(channel.rect());
    Tracer(channel, r, e, threshold, out).run();
}

int joinOutlineSegments(std::vector<OutlineSegment>& segments, std::vector<OutlinePoint>& out)
{
    out.clear();
    if (segments.empty())
        return 0;
    std::vector<Endpoint> index;
    index.reserve(segments.size() * 2);
    for (size_t i = 0; i < segments.size(); ++i) {
        OutlineSegment& s = segments[i];
        s.flags &= ~Outline::kUsedMark;
        index.push_back({s.y1, s.x1, int(i)});
        index.push_back({s.y2, s.x2, int(i)});
    }
    std::sort(index.begin(), index.end());

    auto flagsOf = [&](size_t i) { return segments[i].flags & ~Outline::kUsedMark; };
    int polylines = 0;
    for (size_t first = 0; first < segments.size(); ++first) {
        if (segments[first].flags & Outline::kUsedMark)
            continue;
        segments[first].flags |= Outline::kUsedMark;
        const size_t separator = out.size();
        out.push_back({Outline::kSeparatorX, 0, Outline::kSeparatorFlags});
        out.push_back({segments[first].x1, segments[first].y1, flagsOf(first)});
        ++polylines;
        int cx = segments[first].x2, cy = segments[first].y2;
        int lastFlags = flagsOf(first);

        for (;;) {
            auto it = std::lower_bound(index.begin(), index.end(), Endpoint{cy, cx, 0});
            bool took = false;
            for (; it != index.end() && it->y == cy && it->x == cx; ++it) {
                OutlineSegment& s = segments[size_t(it->segment)];
                if (s.flags & Outline::kUsedMark)
                    continue;
                s.flags |= Outline::kUsedMark;
                lastFlags = flagsOf(size_t(it->segment));
                out.push_back({cx, cy, lastFlags});
                const bool fromFirst = s.x1 == cx && s.y1 == cy;
                cx = fromFirst ? s.x2 : s.x1;
                cy = fromFirst ? s.y2 : s.y1;
                took = true;
            }
            if (!took)
                break;
        }
        out.push_back({cx, cy, lastFlags});

        // Segments with inside pixels below or right of them are drawn one
        // pixel back, onto the border pixels: each flagged point moves itself
        // and the next.
        for (size_t i = separator + 1; i + 1 < out.size(); ++i) {
            const int f = out[i].flags;
            if (!(f & 1))
                continue;
            int& a = (f & 2) ? out[i].y : out[i].x;
            int& b = (f & 2) ? out[i + 1].y : out[i + 1].x;
            --a;
            --b;
        }
        out[separator].y = int(out.size());
    }
    return polylines;
}

void simplifyOutlineRun(const std::vector<OutlinePoint>& points, int first, int last, std::vector<OutlinePoint>& out)
{
    while (last - first >= 2) {
        const OutlinePoint& p = points[size_t(first)];
        const OutlinePoint& q = points[size_t(last)];
        bool keepChord = true;
        if (samePoint(p, q)) {
            for (int i = first + 1; i < last && keepChord; ++i) {
                const int64_t dx = points[size_t(i)].x - p.x, dy = points[size_t(i)].y - p.y;
                keepChord = dx * dx + dy * dy < 2;
            }
        } else {
            const int64_t dx = q.x - p.x, dy = q.y - p.y;
            const int64_t d = int64_t(std::sqrt(double(dx * dx + dy * dy)) + 0.5);
            for (int i = first + 1; i < last && keepChord; ++i) {
                const OutlinePoint& pt = points[size_t(i)];
                keepChord = std::llabs(dx * (p.y - pt.y) + (pt.x - p.x) * dy) <= d;
            }
        }
        if (keepChord) {
            out.push_back(p);
            return;
        }
        const int mid = first + (last - first) / 2;
        simplifyOutlineRun(points, first, mid, out);
        first = mid;
    }
    out.push_back(points[size_t(first)]);
}

int simplifyOutline(std::vector<OutlinePoint>& out, const std::vector<OutlinePoint>& polylines, int count)
{
    const int size = int(polylines.size());
    // A separator must point past itself and not past the list.
    auto nextSeparator = [&](int s) {
        const int e = polylines[size_t(s)].y;
        return polylines[size_t(s)].x == Outline::kSeparatorX && e > s && e <= size ? e : -1;
    };
    if (count <= 0) {
        count = 0;
        for (int s = 0; s < size;) {
            const int e = nextSeparator(s);
            if (e < 0)
                break;
            ++count;
            s = e;
        }
    }
    int s = 0;
    for (int n = 0; n < count && s < size; ++n) {
        const int e = nextSeparator(s);
        if (e < 0)
            break;
        const size_t separator = out.size();
        out.push_back(polylines[size_t(s)]);
        if (e - s >= 2) {
            simplifyOutlineRun(polylines, s + 1, e - 1, out);
            out.push_back(polylines[size_t(e - 1)]);
        }
        out[separator].y = int(out.size());
        s = e;
    }
    return count;
}

} // namespace Pelor::DataStorage
