// The four inward phases: the top row of tiles with content fixes minY and a
// first horizontal extent; the bottom row of tiles with content fixes maxY;
// then only the margins left of minX and right of maxX between those rows
// are searched, tile column by tile column towards the middle.

#include "datastorage/planes/ContentBounds.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"

#include <algorithm>

namespace Pelor::DataStorage {

namespace {

// Holds the bounds found so far and lets each phase only widen them. The rectangle must be
// non-empty and lie inside the channel, which tContentBounds ensures; the channel is held by
// reference and must outlive the scan.
template <class T>
class BoundsScan {
public:
    BoundsScan(const DataChannel& channel, const IRect& rect, T background)
        : ch_(channel), R_(rect), b_(background), reader_(&channel)
    {
        // The bounds start inside out, so the first widen sets both sides through plain min and
        // max, and bounds that stay inverted mean that nothing was found.
        minX = R_.right;
        minY = R_.bottom;
        maxX = R_.left;
        maxY = R_.top;
    }

    IRect run()
    {
        // The order matters: bottom stops at the tile row of minY, and left and right search only
        // between minY and maxY, so they need both rows settled.
        top();
        if (minX >= maxX)
            return IRect(R_.right, R_.bottom, R_.left, R_.top);
        bottom();
        if (minY < maxY && R_.left < minX)
            left();
        if (maxX < R_.right)
            right();
        return IRect(minX, minY, maxX, maxY);
    }

private:
    enum Kind { Background, Content, Mixed };

    // Written as not equal so that NaN counts as content. With a NaN background every element
    // counts.
    bool content(T v) const { return !(v == b_); }

    // The part of a tile inside the rectangle.
    IRect area(int col, int row) const
    {
        return IRect(col * 64, row * 64, col * 64 + 64, row * 64 + 64).intersected(R_);
    }

    // A uniform tile is judged by its value; a mixed one is opened for
    // reading (data_ points at its elements).
    Kind kind(int col, int row)
    {
        // data_ is set only for a mixed tile; after the other two results it still points at an
        // earlier tile or at nothing, so callers read rows only after Mixed.
        const int n = ch_.tileNumber(col, row);
        if (ch_.isTileUniform(n)) {
            T v{};
            ch_.tileValue(n, &v);
            return content(v) ? Content : Background;
        }
        reader_.switchTo(n);
        data_ = static_cast<const T*>(reader_.data());
        return Mixed;
    }

    // y is a channel coordinate: row 130 is row 2 of its tile and starts at element 128.
    const T* rowAt(int y) const { return data_ + (y & 63) * 64; }

    // The first content column in [from, to) of a row, or `to`.
    int firstContent(int y, int from, int to) const
    {
        const T* r = rowAt(y);
        for (int x = from; x < to; ++x)
            if (content(r[x & 63]))
                return x;
        return to;
    }
    // The last content column in [from, to) of a row, or from - 1.
    int lastContent(int y, int from, int to) const
    {
        const T* r = rowAt(y);
        for (int x = to - 1; x >= from; --x)
            if (content(r[x & 63]))
                return x;
        return from - 1;
    }

    // Takes a half-open span, so right is one past the last content column.
    void widen(int left, int right)
    {
        minX = std::min(minX, left);
        maxX = std::max(maxX, right);
    }
    bool spansWidth() const { return minX <= R_.left && maxX >= R_.right; }

    // Finishes the whole tile row in which content first appears, because a tile further right may
    // hold content higher up or further out.
    void top()
    {
        bool found = false;
        // The last row comes from bottom - 1 because the edge is exclusive: a bottom of 128 ends
        // at tile row 1, not 2.
        for (int row = R_.top >> 6; row <= (R_.bottom - 1) >> 6 && !found; ++row) {
            for (int col = R_.left >> 6; col <= (R_.right - 1) >> 6; ++col) {
                const IRect a = area(col, row);
                const Kind k = kind(col, row);
                if (k == Content) {
                    minY = std::min(minY, a.top);
                    widen(a.left, a.right);
                    found = true;
                }
                if (k != Mixed)
                    continue;
                for (int y = a.top; y < a.bottom; ++y) {
                    // Once minY and both sides have reached the rectangle's edges, no further row
                    // of this tile can change the result.
                    if (found && minY == R_.top && spansWidth())
                        break;
                    const int first = firstContent(y, a.left, a.right);
                    if (first == a.right)
                        continue;
                    // The backward search starts from a known content column, so it cannot fail.
                    // Content at columns 5 and 9 widens the bounds to 5..10.
                    widen(first, lastContent(y, first, a.right) + 1);
                    minY = std::min(minY, y);
                    found = true;
                }
            }
        }
    }

    // Mirrors top, moving upwards. It goes no higher than the tile row of minY, which is known to
    // hold content, so maxY always ends above minY in value.
    void bottom()
    {
        bool found = false;
        for (int row = (R_.bottom - 1) >> 6; row >= (minY >> 6) && !found; --row) {
            for (int col = R_.left >> 6; col <= (R_.right - 1) >> 6; ++col) {
                const IRect a = area(col, row);
                const Kind k = kind(col, row);
                if (k == Content) {
                    maxY = std::max(maxY, a.bottom);
                    widen(a.left, a.right);
                    found = true;
                }
                if (k != Mixed)
                    continue;
                for (int y = a.bottom - 1; y >= a.top; --y) {
                    if (found && maxY == R_.bottom && spansWidth())
                        break;
                    const int first = firstContent(y, a.left, a.right);
                    if (first == a.right)
                        continue;
                    widen(first, lastContent(y, first, a.right) + 1);
                    maxY = std::max(maxY, y + 1);
                    found = true;
                }
            }
        }
    }

    // Each tile row starts from the minX left by the rows before it, so the margin to search
    // shrinks as content turns up.
    void left()
    {
        for (int row = minY >> 6; row <= (maxY - 1) >> 6; ++row) {
            // The last column that still has elements left of minX: 100 gives column 1, while 64
            // gives column 0.
            const int lastCol = (minX - 1) >> 6;
            for (int col = R_.left >> 6; col <= lastCol; ++col) {
                const IRect a = area(col, row);
                // Rows of the tile outside minY..maxY are known to be background and are skipped.
                const int y0 = std::max(a.top, minY), y1 = std::min(a.bottom, maxY);
                const Kind k = kind(col, row);
                bool lowered = false;
                if (k == Content && a.left < minX) {
                    minX = a.left;
                    lowered = true;
                } else if (k == Mixed) {
                    for (int y = y0; y < y1; ++y) {
                        // Only columns left of the current minX can improve it. With minX = 100, a
                        // hit at 70 makes 70 the limit for the next row.
                        const int limit = std::min(minX, a.right);
                        const int first = firstContent(y, a.left, limit);
                        if (first < limit) {
                            minX = first;
                            lowered = true;
                        }
                    }
                }
                // Columns are tried from the outside in, so after a hit the remaining tiles of
                // this row lie right of the new minX.
                if (lowered)
                    break;
            }
            if (minX <= R_.left)
                return;
        }
    }

    // Mirrors left, going from the right edge inwards.
    void right()
    {
        for (int row = minY >> 6; row <= (maxY - 1) >> 6; ++row) {
            // maxX is exclusive and so is itself the first unsearched column: 128 gives tile
            // column 2, while 100 gives column 1, searched from 100 on.
            const int firstCol = maxX >> 6;
            for (int col = (R_.right - 1) >> 6; col >= firstCol; --col) {
                const IRect a = area(col, row);
                const int y0 = std::max(a.top, minY), y1 = std::min(a.bottom, maxY);
                const Kind k = kind(col, row);
                bool raised = false;
                if (k == Content && a.right > maxX) {
                    maxX = a.right;
                    raised = true;
                } else if (k == Mixed) {
                    for (int y = y0; y < y1; ++y) {
                        const int from = std::max(maxX, a.left);
                        const int last = lastContent(y, from, a.right);
                        // lastContent reports a miss as from - 1, so a result of at least from is
                        // a hit.
                        if (last >= from) {
                            maxX = last + 1;
                            raised = true;
                        }
                    }
                }
                if (raised)
                    break;
            }
            if (maxX >= R_.right)
                return;
        }
    }

    const DataChannel& ch_;
    const IRect R_;
    const T b_;
    DataChannel::TileReadOnly reader_;
    const T* data_ = nullptr;

public:
    // Half-open bounds in channel coordinates: the minimums are inclusive, the maximums one past
    // the last content element.
    int minX, minY, maxX, maxY;
};

} // namespace

template <class T>
IRect tContentBounds(const DataChannel& channel, const IRect& rect, const T* background)
{
    const IRect r = rect.intersected(channel.rect());
    // Elements are read through a T pointer, so a channel whose elements have another width is
    // turned away here.
    if (r.isEmpty() || channel.elementSize() != int(sizeof(T)))
        return IRect();
    return BoundsScan<T>(channel, r, background ? *background : T(0)).run();
}

// The template body is visible only in this source file, so a further element type needs an
// instantiation here and its extern declaration in the header.
template IRect tContentBounds<uint8_t>(const DataChannel&, const IRect&, const uint8_t*);
template IRect tContentBounds<uint16_t>(const DataChannel&, const IRect&, const uint16_t*);
template IRect tContentBounds<float>(const DataChannel&, const IRect&, const float*);
template IRect tContentBounds<double>(const DataChannel&, const IRect&, const double*);

// Chooses T from the channel's own element type, which meets the type requirement of
// tContentBounds; the null background selects 0.
IRect contentBounds(const DataChannel& channel, const IRect& rect)
{
    if (rect.isEmpty())
        return IRect();
    switch (channel.elementType()) {
    case ElementType::UInt8:
        return tContentBounds<uint8_t>(channel, rect, nullptr);
    case ElementType::UInt16:
        return tContentBounds<uint16_t>(channel, rect, nullptr);
    case ElementType::Float:
        return tContentBounds<float>(channel, rect, nullptr);
    case ElementType::Double:
        return tContentBounds<double>(channel, rect, nullptr);
    default:
        return IRect();
    }
}

} // namespace Pelor::DataStorage
