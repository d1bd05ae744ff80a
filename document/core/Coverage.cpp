/*
 * Turns paths into polygons and polygons into 8-bit coverage. Polygons become directed edges
 * relative to the target's corner, edges leave signed cells in the rows they cross, and a
 * left-to-right sweep sums each row's cells into pixel levels. The buffer overload runs this once
 * over all rows; the channel overload first sorts the edges into bands and runs those in parallel.
 * The threads only read the finished edge list, and the sweep empties the cell rows so that the
 * next band can reuse them.
 */
#include "document/core/Coverage.h"

#include "app/JobsPool.h"
#include "datastorage/channels/DataChannel.h"

#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Pelor::Document::Private {

namespace CoverageDetail {
namespace {

struct Edge {
    // Top to bottom; dir is +1 when the polygon runs downwards there.
    double x0, y0, x1, y1;
    float dir;
};

// What an edge adds to one pixel: area is the signed part covered inside column x, cover the
// signed height passed on to all columns right of it. A downward edge at x = 2.25 through a full
// row gives column 2 an area of 0.75 and a cover of 1.
struct Cell {
    int x;
    float area;
    float cover;
};

std::vector<Edge> edgesOf(const QList<QPolygonF>& polygons, double dx, double dy)
{
    std::vector<Edge> edges;
    for (const QPolygonF& polygon : polygons) {
        const int n = int(polygon.size());
        if (n < 2)
            continue;
        // One bad point drops the whole polygon, since NaN or infinity would otherwise reach the
        // casts to int further on.
        bool finite = true;
        for (const QPointF& p : polygon)
            finite = finite && std::isfinite(p.x()) && std::isfinite(p.y());
        if (!finite)
            continue;
        for (int i = 0; i < n; ++i) {
            const QPointF& a = polygon[i];
            // The modulo joins the last point to the first, which closes the polygon.
            const QPointF& b = polygon[(i + 1) % n];
            // A horizontal edge changes no winding between rows and has no finite slope.
            if (a.y() == b.y())
                continue;
            if (a.y() < b.y())
                edges.push_back({a.x() - dx, a.y() - dy, b.x() - dx, b.y() - dy, 1.0f});
            else
                edges.push_back({b.x() - dx, b.y() - dy, a.x() - dx, a.y() - dy, -1.0f});
        }
    }
    return edges;
}

// One piece of an edge within a row, between x0 and x1 (both in [0, w]),
// covering dy of the row (signed): its cells.
void addPiece(std::vector<Cell>& cells, double x0, double x1, float dy, int w)
{
    if (dy == 0.0f)
        return;
    // A vertical piece stays in one column and has no span to divide by.
    if (x0 == x1) {
        const int c = std::min(int(x0), w);
        // A piece at x = w lies just past the last pixel, and the row has no column to take its
        // cell.
        if (c >= w)
            return;
        const double f = x0 - c;
        cells.push_back({c, float(dy * (1.0 - f)), dy});
        return;
    }
    const bool right = x1 > x0;
    const double xl = right ? x0 : x1, xr = right ? x1 : x0;
    const double span = xr - xl;
    int c = int(xl);
    double from = xl;
    // The height is shared out by the width crossed in each column. From 1.5 to 3 with dy = 1,
    // column 1 gets a third (mid 0.75, area 0.083) and column 2 two thirds (mid 0.5, area 0.333);
    // the covers still add up to dy.
    while (from < xr && c < w) {
        const double to = std::min(xr, double(c + 1));
        const float part = float(dy * ((to - from) / span));
        const double mid = 0.5 * (from + to) - c;
        cells.push_back({c, float(part * (1.0 - mid)), part});
        from = to;
        ++c;
    }
}

// The cells of the edges in the band's rows [y0, y1), band-local x.
void cellsOfBand(const std::vector<Edge>& edges, const std::vector<uint32_t>* picked, int y0, int y1, int w,
                 std::vector<std::vector<Cell>>& rows)
{
    const size_t count = picked ? picked->size() : edges.size();
    for (size_t k = 0; k < count; ++k) {
        const Edge& e = edges[picked ? (*picked)[k] : k];
        if (e.y0 >= y1 || e.y1 <= y0)
            continue;
        const double dxdy = (e.x1 - e.x0) / (e.y1 - e.y0);
        // In double before the cast: the ends may lie far outside int.
        const int first = int(std::max(double(y0), std::floor(e.y0)));
        // An edge ending exactly at y = 3 has row 2 as its last, so it adds no empty piece to row
        // 3.
        const int last = int(std::min(double(y1 - 1), std::ceil(e.y1) - 1));
        for (int r = first; r <= last; ++r) {
            const double sy0 = std::max(e.y0, double(r)), sy1 = std::min(e.y1, double(r + 1));
            if (sy1 <= sy0)
                continue;
            double xa = e.x0 + (sy0 - e.y0) * dxdy, xb = e.x0 + (sy1 - e.y0) * dxdy;
            const float dy = float(sy1 - sy0) * e.dir;
            std::vector<Cell>& cells = rows[size_t(r - y0)];
            // Split at the band's sides: what lies left of 0 carries its
            // winding as a vertical piece on x = 0; what lies right of w is
            // not drawn.
            double cuts[4] = {xa, xb, 0, 0};
            // With w = 10, a piece from -2 to 3 is cut at 0: two fifths of its height go to x = 0
            // and three fifths run from 0 to 3. A piece that only touches a side is not cut.
            int nc = 2;
            for (double side : {0.0, double(w)})
                if ((xa - side) * (xb - side) < 0)
                    cuts[nc++] = side;
            // At most two cuts between the ends: ordered along the piece.
            const bool rightwards = xa < xb;
            for (int i = 1; i < nc; ++i)
                for (int k = i; k > 0 && (rightwards ? cuts[k] < cuts[k - 1] : cuts[k] > cuts[k - 1]); --k)
                    std::swap(cuts[k], cuts[k - 1]);
            for (int i = 0; i + 1 < nc; ++i) {
                const double pa = cuts[i], pb = cuts[i + 1];
                const float part = xa == xb ? dy : float(dy * ((pb - pa) / (xb - xa)));
                const double ca = std::clamp(pa, 0.0, double(w)), cb = std::clamp(pb, 0.0, double(w));
                addPiece(cells, ca, cb, part, w);
            }
        }
    }
}

// Maps a signed winding to a byte. Even-odd folds it with period 2, so 1.5 gives 0.5 and 2 gives
// 0; non-zero caps it at 1. The scale must lie in 0 to 1 for the result to fit.
inline uint8_t level(float v, bool evenOdd, float scale)
{
    float a = std::fabs(v);
    if (evenOdd) {
        a = std::fmod(a, 2.0f);
        if (a > 1.0f)
            a = 2.0f - a;
    } else if (a > 1.0f) {
        a = 1.0f;
    }
    return uint8_t(a * scale * 255.0f + 0.5f);
}

void sweepRow(std::vector<Cell>& cells, int w, bool evenOdd, float scale, uint8_t* row)
{
    // Edges add cells in any order, while the sweep needs equal columns side by side to sum them
    // and the columns rising.
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.x < b.x; });
    float acc = 0;
    int pos = 0;
    size_t i = 0;
    while (i < cells.size()) {
        const int x = cells[i].x;
        float area = 0, cover = 0;
        while (i < cells.size() && cells[i].x == x) {
            area += cells[i].area;
            cover += cells[i].cover;
            ++i;
        }
        if (x > pos)
            std::memset(row + pos, level(acc, evenOdd, scale), size_t(x - pos));
        // The pixel takes its own area on top of the winding from the left; cover counts only from
        // the next pixel on. Full-height edges at 1.25 (down) and 3.5 (up) with w = 5 give 0, 191,
        // 255, 128, 0.
        row[x] = level(acc + area, evenOdd, scale);
        acc += cover;
        pos = x + 1;
    }
    if (pos < w)
        std::memset(row + pos, level(acc, evenOdd, scale), size_t(w - pos));
    // Leaves the row ready for the next band but keeps its storage.
    cells.clear();
}

void rasterizeBand(const std::vector<Edge>& edges, const std::vector<uint32_t>* picked, int y0, int y1, int w,
                   bool evenOdd, float scale, uint8_t* out, std::vector<std::vector<Cell>>& rows)
{
    rows.resize(size_t(y1 - y0));
    cellsOfBand(edges, picked, y0, y1, w, rows);
    for (int r = y0; r < y1; ++r)
        sweepRow(rows[size_t(r - y0)], w, evenOdd, scale, out + size_t(r - y0) * size_t(w));
}

} // namespace
} // namespace CoverageDetail

using namespace CoverageDetail;

QList<QPolygonF> FlattenPath(const QPainterPath& path, const QTransform& transform, double tolerance)
{
    QList<QPolygonF> out;
    QPolygonF current;
    const int n = path.elementCount();
    // Kept in path coordinates, because a following curve is evaluated before mapping.
    QPointF last;
    auto flush = [&] {
        if (current.size() >= 2)
            out.append(current);
        current.clear();
    };
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            flush();
            last = QPointF(e.x, e.y);
            current.append(transform.map(last));
            break;
        case QPainterPath::LineToElement:
            last = QPointF(e.x, e.y);
            current.append(transform.map(last));
            break;
        case QPainterPath::CurveToElement: {
            // A curve takes three elements, its two control points and its end; one cut short by
            // the path's end adds nothing.
            if (i + 2 >= n)
                break;
            const QPointF p0 = last, p1(e.x, e.y);
            const QPointF p2(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
            const QPointF p3(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
            i += 2;
            // The pieces from the second differences of the mapped control
            // points: a uniform cut into k lines stays within 3/4 of the
            // larger one over k squared.
            const QPointF q0 = transform.map(p0), q1 = transform.map(p1), q2 = transform.map(p2),
                          q3 = transform.map(p3);
            const QPointF d1 = q0 - 2 * q1 + q2, d2 = q1 - 2 * q2 + q3;
            const double dd = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
            // With dd = 8 and a tolerance of 0.02 this is the root of 300, rounded up to 18
            // pieces. The floor on the tolerance avoids dividing by zero.
            double pieces = std::ceil(std::sqrt(0.75 * dd / std::max(tolerance, 1e-4)));
            // A zero difference, as in an evenly spaced straight curve, or a non-finite one
            // becomes a single line.
            if (!std::isfinite(pieces) || pieces < 1)
                pieces = 1;
            const int k = int(std::min(pieces, 4096.0));
            // Starts at 1 because the curve's start is already in the polygon.
            for (int j = 1; j <= k; ++j) {
                const double t = double(j) / k, u = 1 - t;
                const QPointF p = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
                current.append(transform.map(p));
            }
            last = p3;
            break;
        }
        default:
            break;
        }
    }
    flush();
    return out;
}

void RasterizeCoverage(const QList<QPolygonF>& polygons, Qt::FillRule rule, const IRect& target, uint8_t* out)
{
    if (target.isEmpty())
        return;
    const std::vector<Edge> edges = edgesOf(polygons, target.left, target.top);
    std::vector<std::vector<Cell>> rows;
    rasterizeBand(edges, nullptr, 0, target.height(), target.width(), rule == Qt::OddEvenFill, 1.0f, out, rows);
}

void RasterizeCoverage(const QList<QPolygonF>& polygons, Qt::FillRule rule, DataStorage::DataChannel& channel,
                       const IRect& target, float scale)
{
    // Keeps the level within a byte.
    scale = std::clamp(scale, 0.0f, 1.0f);
    if (target.isEmpty())
        return;
    const int w = target.width();
    const bool evenOdd = rule == Qt::OddEvenFill;
    // Band-local y is channel y less the target's top; bands end on the
    // channel's tile rows, so no two threads write one tile.
    const std::vector<Edge> edges = edgesOf(polygons, target.left, target.top);
    const int tile = DataStorage::DataChannel::kTileSize;
    // The bottom is exclusive, hence the minus one. If tiles had 100 rows, a target from 150 to
    // 300 would span tile rows 1 and 2, so two bands.
    const int firstRow = target.top / tile, lastRow = (target.bottom - 1) / tile;
    const unsigned bands = unsigned(lastRow - firstRow + 1);
    // Each edge goes to the bands its rows meet.
    std::vector<std::vector<uint32_t>> picked(bands);
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        // Edges are target-relative, so the top is added back to compare with tile rows. Clipping
        // to the target first keeps the casts below within int.
        const double top = std::max(e.y0 + target.top, double(target.top));
        const double bottom = std::min(e.y1 + target.top, double(target.bottom));
        if (!(bottom > top))
            continue;
        const int b0 = int(std::floor(top)) / tile - firstRow;
        const int b1 = (int(std::ceil(bottom)) - 1) / tile - firstRow;
        // An edge crossing several bands is listed in each; the band's own row limits then cut it,
        // so no part counts twice.
        for (int b = std::max(b0, 0); b <= std::min(b1, int(bands) - 1); ++b)
            picked[size_t(b)].push_back(uint32_t(i));
    }
    parallel_for(
        0, bands,
        [&](unsigned from, unsigned to) {
            // Kept per thread to save allocations between bands. Old bytes do no harm, as the
            // sweep writes every pixel of its rows.
            thread_local std::vector<uint8_t> buffer;
            thread_local std::vector<std::vector<Cell>> rows;
            for (unsigned b = from; b < to; ++b) {
                const int top = std::max(target.top, (firstRow + int(b)) * tile);
                const int bottom = std::min(target.bottom, (firstRow + int(b) + 1) * tile);
                buffer.resize(size_t(w) * size_t(bottom - top));
                rasterizeBand(edges, &picked[b], top - target.top, bottom - target.top, w, evenOdd, scale,
                              buffer.data(), rows);
                DataStorage::setData(channel, IRect(target.left, top, target.right, bottom), buffer.data(), unsigned(w),
                                     DataStorage::CopyThreads::Caller);
            }
        },
        4, 0);
}

} // namespace Pelor::Document::Private
