/*
 * Shows a colour wheel under a net of nodes, lets the user pull the nodes about, and converts
 * between that net and a 3D colour table. The lasting state is a grid of offsets in wheel units
 * (centre 0, outer ring 1); the screen positions and hit squares are worked out from it and the
 * widget size. An edit changes both grids together, marks the touched nodes as keys and then
 * re-interpolates the nodes between keys along each spoke. Drags are reported through a short
 * timer, so the owner is told when the mouse rests or lets go. The wheel pictures come from worker
 * threads, which hand over an image by setting an atomic flag and queueing a call to the GUI
 * thread.
 */
#include "document/adjustments/PolarView.h"

#include "app/JobsPool.h"
#include "gui/style/StyleScaling.h"

#include <QCursor>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using DataStorage::PixelPlane;

namespace {

constexpr float kPolarPi = 3.14159265f;
constexpr float kPolarTwoPi = 6.28318531f;
// A colour of radius 1 lies on this circle of the wheel.
constexpr float kPolarColourCircle = 0.86f;

// A point or vector in wheel units with y pointing down, as on the screen. Hue angles run
// anticlockwise, which is why sines are negated wherever an angle becomes a point or the reverse.
struct PolarPt {
    float x = 0.0f, y = 0.0f;
};

inline PolarPt polarSub(PolarPt a, PolarPt b) { return {a.x - b.x, a.y - b.y}; }
inline float polarLen(PolarPt a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// The z part of the cross product: zero when the two vectors are parallel, otherwise its sign
// tells on which side of a the vector b lies.
inline float polarCross(PolarPt a, PolarPt b) { return a.x * b.y - a.y * b.x; }

// Base and displaced positions (wheel units) and screen z of every node,
// computed once per table fill.
struct PolarNodePairs {
    // S is the number of sectors (grid columns) and M the number of circles (grid rows), the
    // centre counting as circle 0.
    int S = 0, M = 0;
    // moved holds whole positions, base plus offset, not the offsets alone, so interpolating it
    // gives the target point directly.
    std::vector<PolarPt> base, moved;
    std::vector<float> z;
    std::vector<bool> zero; // x, y and z all zero
    std::vector<bool> zeroXY;

    // Reads the grid row by row, one row for each circle. Row 0 has S entries that all share the
    // base position (0, 0), so the innermost cells can be addressed like the others although they
    // are triangles.
    PolarNodePairs(const MatrixDynamic<LUTGridPoint>& grid)
        : S(grid.cols)
        , M(grid.rows)
    {
        const size_t count = size_t(S) * size_t(M);
        base.resize(count);
        moved.resize(count);
        z.resize(count);
        zero.resize(count);
        zeroXY.resize(count);
        for (int c = 0; c < M; ++c) {
            for (int s = 0; s < S; ++s) {
                const size_t i = size_t(c) * size_t(S) + size_t(s);
                const float l = M > 1 ? float(c) / float(M - 1) : 0.0f;
                const float a = kPolarTwoPi * float(s) / float(S);
                base[i] = {l * std::cos(a), -l * std::sin(a)};
                const LUTGridPoint& p = grid.data[i];
                moved[i] = {base[i].x + p.x, base[i].y + p.y};
                // Offsets of -1..1 become 0..1, with 0.5 meaning that lightness stays as it is.
                z[i] = (p.z + 1.0f) * 0.5f;
                // Exact comparison: a cell counts as untouched when its offsets are true zeros, so
                // code that resets a node has to store zeros and not a computed near-zero.
                zeroXY[i] = p.x == 0.0f && p.y == 0.0f;
                zero[i] = zeroXY[i] && p.z == 0.0f;
            }
        }
    }
    size_t at(int c, int s) const { return size_t(c) * size_t(S) + size_t(s); }
};

// Where the ray from the centre through direction u meets the line through
// a and b.
PolarPt polarRayHit(PolarPt u, PolarPt a, PolarPt b)
{
    // Solves t * u = a + s * e for t by crossing both sides with e, which removes s. With a = (1,
    // 0), b = (0, -1) and u = (0.707, -0.707) this gives t = 1 / 1.414 = 0.707 and the hit (0.5,
    // -0.5).
    const PolarPt e = polarSub(b, a);
    const float den = polarCross(e, u);
    // The ray is parallel to the line, or a and b coincide; a stands in so that nothing is divided
    // by zero.
    if (den == 0.0f)
        return a;
    const float t = polarCross(e, a) / den;
    return {t * u.x, t * u.y};
}

// The displacement of a wheel point of radius rho and hue angle a in
// [0, 2 pi). False when its cell has no offsets (x, y and, with testZ, z).
bool polarDisplace(const PolarNodePairs& n, float rho, float a, bool testZ, PolarPt& d, float& z)
{
    // t is the index of the outermost circle. The cell is found first, then the point is placed in
    // it by two fractions, and the same fractions blend the four displaced corners. d receives the
    // resulting position, not a difference; on a false return d and z are left untouched.
    const int S = n.S, t = n.M - 1;
    const PolarPt p{rho * std::cos(a), -rho * std::sin(a)};
    const int j = int(rho * float(t));
    // The remainder matters when rounding lifts an angle just below 2 pi to exactly S sectors: it
    // then falls into sector 0 and not past the end.
    int k0 = int(float(S) * a / kPolarTwoPi) % S;
    if (k0 < 0)
        k0 += S;
    const int k1 = (k0 + 1) % S;
    // At the centre the direction is undefined, so the centre node's own position is used.
    if (rho < 1e-5f && j == 0) {
        d = n.moved[n.at(0, 0)];
        z = n.z[n.at(0, 0)];
        return true;
    }
    const float pl = polarLen(p);
    const PolarPt u = pl > 0.0f ? PolarPt{p.x / pl, p.y / pl} : PolarPt{1.0f, 0.0f};
    // For points past the outermost chord: blends the two outer nodes by where the ray crosses the
    // chord between them. Just the direction counts here, so all points beyond the rim at one hue
    // get the same result, and no zero test is made.
    auto rim = [&]() {
        const PolarPt A0 = n.base[n.at(t, k0)], A1 = n.base[n.at(t, k1)];
        const PolarPt X = polarRayHit(u, A0, A1);
        const float span = polarLen(polarSub(A0, A1));
        const float w = span > 0.0f ? polarLen(polarSub(A0, X)) / span : 0.0f;
        const PolarPt D0 = n.moved[n.at(t, k0)], D1 = n.moved[n.at(t, k1)];
        d = {(1.0f - w) * D0.x + w * D1.x, (1.0f - w) * D0.y + w * D1.y};
        z = (1.0f - w) * n.z[n.at(t, k0)] + w * n.z[n.at(t, k1)];
        return true;
    };
    if (j >= t)
        return rim();
    // i is the inner and o the outer circle of the cell.
    int i = j, o = j + 1;
    const PolarPt B0 = n.base[n.at(o, k0)], B1 = n.base[n.at(o, k1)];
    // Cells are bounded by straight chords, which run inside the circles, so a point can have a
    // radius below circle o and still lie beyond its chord. With 8 sectors and 8 circles, radius
    // 0.42 in mid-sector gives j = 2, but the chord of circle 3 is there at 3/7 * cos(22.5 deg) =
    // 0.396, so the cell between circles 3 and 4 is taken. The expression is negative on the
    // centre's side of the chord.
    if ((B0.y - B1.y) * (p.x - B0.x) - (B0.x - B1.x) * (p.y - B0.y) >= 0.0f) {
        if (j + 1 >= t)
            return rim();
        i = j + 1;
        o = j + 2;
    }
    const size_t n00 = n.at(i, k0), n01 = n.at(i, k1), n10 = n.at(o, k0), n11 = n.at(o, k1);
    // The table needs z as well, while the arrow drawn in paintEvent just shows a position, so
    // there a cell with nothing but z offsets counts as unmoved.
    const std::vector<bool>& zero = testZ ? n.zero : n.zeroXY;
    // Lets the caller keep the colour exactly instead of sending it through the blend and back
    // with rounding errors.
    if (zero[n00] && zero[n01] && zero[n10] && zero[n11])
        return false;
    // Qi and Qo are where the ray through p enters and leaves the cell. In the innermost cells the
    // inner edge has shrunk to the centre itself.
    const PolarPt Qi = i == 0 ? PolarPt{} : polarRayHit(u, n.base[n00], n.base[n01]);
    const PolarPt O0 = n.base[n10], O1 = n.base[n11];
    const PolarPt Qo = polarRayHit(u, O0, O1);
    const float io = polarLen(polarSub(Qi, Qo)), oo = polarLen(polarSub(O0, O1));
    // v runs from 0 on the inner edge to 1 on the outer one, w from 0 on spoke k0 to 1 on spoke
    // k1.
    const float v = io > 0.0f ? polarLen(polarSub(Qi, p)) / io : 0.0f;
    const float w = oo > 0.0f ? polarLen(polarSub(O0, Qo)) / oo : 0.0f;
    // The four weights add up to 1. For w = 0.25 and v = 0.5 they are 0.375, 0.125, 0.375 and
    // 0.125.
    const float w00 = (1.0f - w) * (1.0f - v), w01 = w * (1.0f - v), w10 = (1.0f - w) * v, w11 = w * v;
    const PolarPt &D00 = n.moved[n00], &D01 = n.moved[n01], &D10 = n.moved[n10], &D11 = n.moved[n11];
    d = {w00 * D00.x + w01 * D01.x + w10 * D10.x + w11 * D11.x, w00 * D00.y + w01 * D01.y + w10 * D10.y + w11 * D11.y};
    z = w00 * n.z[n00] + w01 * n.z[n01] + w10 * n.z[n10] + w11 * n.z[n11];
    return true;
}

// Tells a grid without effect, z included, from one that needs the full table calculation; a
// single non-zero value is enough for false.
bool polarGridAllZero(const MatrixDynamic<LUTGridPoint>& grid)
{
    const size_t count = size_t(grid.cols) * size_t(grid.rows);
    for (size_t i = 0; i < count; ++i)
        if (grid.data[i].x != 0.0f || grid.data[i].y != 0.0f || grid.data[i].z != 0.0f)
            return false;
    return true;
}

// Writes the entry that maps a colour to itself; inv is 1 / (n - 1), so the last index of an axis
// gives 1.
void polarIdentityEntry(float* e, int i, int j, int k, float inv)
{
    e[0] = float(i) * inv;
    e[1] = float(j) * inv;
    e[2] = float(k) * inv;
}

} // namespace

// ---------------------------------------------------------------------------

const std::map<int, QString>& PolarView::colorSpaceNames()
{
    // Built once on the first call. The map is ordered by key, so callers that iterate it get the
    // names by colour-space value and not in the order written here.
    static const std::map<int, QString> names = {{HSL, "HSL"}, {HCY, "HCY"},  {Lab, "Lab"}, {YUV, "YUV"},
                                                 {HSV, "HSV"}, {HSI, "HSI"}, {AHSL, "AHSL"}};
    return names;
}

PolarView::PolarView(QWidget* parent)
    : QFrame(parent)
    , m_grid(8, 8)
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    // Starting a running QTimer restarts it, so a series of changes less than 50 ms apart leads to
    // one valueChanged after the last of them.
    m_timer->setInterval(50);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PolarView::valueChanged);
    // Sizes the per-node arrays, which the mouse and paint code index by node number. The
    // positions are computed again by resizeEvent.
    layout(true);
}

PolarView::~PolarView()
{
    // The workers read the converter: stop them before it goes.
    stopJob(m_sourceJob);
    stopJob(m_imageJob);
    stopJob(m_wheelJob);
}

// A key node is one whose place is fixed by the user or by the fit; the others follow the line
// between the nearest keys on their spoke. Indices out of range give false.
bool PolarView::isKeyNode(int node) const { return node >= 0 && size_t(node) < m_keys.size() && m_keys[size_t(node)]; }

bool PolarView::isSelected(int node) const
{
    return node >= 0 && size_t(node) < m_selected.size() && m_selected[size_t(node)];
}

QPointF PolarView::nodeScreenPos(int node) const
{
    // Gives a null point for a bad index, and also while the screen grid has another size than the
    // node counts.
    if (node < 0 || node >= nodeCount() || m_screen.rows != m_circles || m_screen.cols != m_sectors)
        return {};
    const GridPoint& p = m_screen.data[size_t(circleOf(node)) * size_t(m_sectors) + size_t(sectorOf(node))];
    return {p.x, p.y};
}

// Everything that depends on the widget size is derived here at each call, so nothing has to be
// refreshed after a resize. For a 300 x 200 widget without frame: side 200, R = floor(100 *
// 0.9722) = 97, centre (149.5, 99.5), left 50, top 0.
PolarView::Geometry PolarView::geometry() const
{
    Geometry g;
    const int W = width(), H = height(), f = frameWidth();
    if (W - 1 - f < f || H - 1 - f < f)
        return g;
    const int cw = W - 2 * f, ch = H - 2 * f;
    g.side = std::min(cw, ch);
    g.R = std::floor(float(g.side / 2) * 0.9722222f);
    // The half pixel puts the centre in the middle of a pixel; the mark in setColorMark is
    // computed from the same middle.
    g.centre = QPointF(double((W - 1) / 2) + 0.5, double((H - 1) / 2) + 0.5);
    g.left = f + (cw - g.side) / 2;
    g.top = f + (ch - g.side) / 2;
    g.content = QRect(QPoint(f, f), QPoint(W - 1 - f, H - 1 - f));
    g.valid = g.side > 0;
    return g;
}

// Where a node sits without offset, in wheel units. With 8 sectors and 8 circles, circle 7 in
// sector 2 is at (0, -1), the top of the wheel.
QPointF PolarView::basePos(int circle, int sector) const
{
    const float l = m_circles > 1 ? float(circle) / float(m_circles - 1) : 0.0f;
    const float a = kPolarTwoPi * float(sector) / float(m_sectors);
    return {double(l * std::cos(a)), double(-l * std::sin(a))};
}

// For the centre this reaches a single cell of row 0, so changes to node 0 have to be written to
// every column, by writeCentre or a loop like the one in setCurrZOff.
PolarView::GridPoint& PolarView::gridEntry(int node)
{
    return m_grid.data[size_t(circleOf(node)) * size_t(m_sectors) + size_t(sectorOf(node))];
}

PolarView::GridPoint& PolarView::screenEntry(int node)
{
    return m_screen.data[size_t(circleOf(node)) * size_t(m_sectors) + size_t(sectorOf(node))];
}

// The centre is one node but fills the whole of row 0, one cell for each sector. The columns must
// stay equal, or the innermost cells of different sectors would disagree about where the centre
// is.
void PolarView::writeCentre(MatrixDynamic<GridPoint>& m, const GridPoint& p)
{
    for (int s = 0; s < m.cols; ++s)
        m.data[s] = p;
}

// Computes all screen positions from the offsets. With reset it also rebuilds the per-node state
// for a new grid: the centre becomes the current and selected node without a signal, which is left
// to the caller. Without reset, keys and selection survive.
void PolarView::layout(bool reset)
{
    if (reset) {
        m_screen = MatrixDynamic<GridPoint>(m_grid.cols, m_grid.rows);
    } else if (m_screen.cols != m_grid.cols || m_screen.rows != m_grid.rows) {
        // The two grids are indexed alike below, so a size mismatch would read outside one of
        // them.
        return;
    }
    const Geometry g = geometry();
    for (int c = 0; c < m_circles; ++c) {
        for (int s = 0; s < m_sectors; ++s) {
            const size_t i = size_t(c) * size_t(m_sectors) + size_t(s);
            const QPointF b = basePos(c, s);
            const GridPoint& o = m_grid.data[i];
            GridPoint& e = m_screen.data[i];
            e.x = float(g.centre.x() + g.R * (b.x() + o.x));
            e.y = float(g.centre.y() + g.R * (b.y() + o.y));
            e.z = (o.z + 1.0f) * 0.5f;
        }
    }
    if (reset) {
        const size_t count = size_t(nodeCount());
        m_squares.assign(count, QRect());
        m_dragStart.assign(count, QPoint());
        m_keys.assign(count, false);
        m_selected.assign(count, false);
        // The centre and the rim start as keys, so that each node between them finds a key on both
        // sides of it to be interpolated from.
        m_keys[0] = true;
        for (int s = 0; s < m_sectors; ++s)
            m_keys[size_t(nodeOf(m_circles - 1, s))] = true;
        m_currNode = 0;
        m_selected[0] = true;
    }
    // Comes last, because a square's size depends on the key flag and its place on the screen grid
    // filled above.
    for (int n = 0; n < nodeCount(); ++n)
        updateNodeSquare(n);
}

// Keeps the hit area in step with the node's position and key flag; it has to be called after
// either changes. At scale 1 a key node at (100.5, 80.5) gets the pixels 96..104 by 76..84, both
// ends included.
void PolarView::updateNodeSquare(int node)
{
    if (node < 0 || size_t(node) >= m_squares.size())
        return;
    const double scale = Style::uiScale();
    const int h = isKeyNode(node) ? qRound(scale * 4.0) : qRound(scale * 2.0);
    const GridPoint& p = screenEntry(node);
    m_squares[size_t(node)] = QRect(QPoint(int(p.x) - h, int(p.y) - h), QPoint(int(p.x) + h, int(p.y) + h));
}

void PolarView::updateNodeArea(int node)
{
    if (node < 0 || node >= nodeCount())
        return;
    // Wide enough for the selection frame of a key node, which paintEvent draws with the same half
    // size of 8 scaled pixels.
    const int h = qRound(Style::uiScale() * 8.0);
    const GridPoint& p = screenEntry(node);
    update(QRect(QPoint(int(p.x) - h, int(p.y) - h), QPoint(int(p.x) + h, int(p.y) + h)));
}

// Makes a node current and turns it into a key. If the node is already selected the rest of the
// selection is kept, which is what lets a press on one member drag the whole group; otherwise it
// becomes the sole selected node.
void PolarView::selectNode(int node)
{
    if (node < 0 || node >= nodeCount())
        return;
    if (!m_keys[size_t(node)]) {
        m_keys[size_t(node)] = true;
        updateNodeSquare(node);
        updateNodeArea(node);
    }
    if (!m_selected[size_t(node)]) {
        for (int n = 0; n < nodeCount(); ++n) {
            if (m_selected[size_t(n)]) {
                m_selected[size_t(n)] = false;
                updateNodeArea(n);
            }
        }
        m_selected[size_t(node)] = true;
        updateNodeArea(node);
    }
    // Emitted after the flags are updated, so that a slot reading the state sees the new
    // selection.
    if (m_currNode != node) {
        m_currNode = node;
        emit currNodeChanged();
    }
}

// Puts a node at a widget position and stores the matching offset. With R = 97 and centre x 149.5,
// the rim node of sector 0 moved to x = 198 gets the offset (198 - 149.5) / 97 - 1 = -0.5.
// Neighbours are not touched and the key flag is not set; callers do that and then call
// updateSpokes.
bool PolarView::moveNode(int node, QPointF point, float screenZ)
{
    const Geometry g = geometry();
    if (!g.valid || g.R <= 0.0f || node < 0 || node >= nodeCount())
        return false;
    // Nodes may leave the wheel but not its square. A valid geometry has a side of at least 1,
    // which keeps the lower bound from exceeding the upper one, as std::clamp requires.
    point.setX(std::clamp(point.x(), g.left + 0.5, g.left + g.side - 0.5));
    point.setY(std::clamp(point.y(), g.top + 0.5, g.top + g.side - 0.5));
    GridPoint& se = screenEntry(node);
    bool changed = false;
    // A node that is already there keeps its stored offset, so repeated calls do not let rounding
    // creep into the grid.
    if (float(point.x()) != se.x || float(point.y()) != se.y || screenZ != se.z) {
        const QPointF b = basePos(circleOf(node), sectorOf(node));
        const GridPoint screen{float(point.x()), float(point.y()), screenZ};
        const GridPoint offs{float((point.x() - g.centre.x()) / g.R - b.x()),
                             float((point.y() - g.centre.y()) / g.R - b.y()), 2.0f * screenZ - 1.0f};
        if (node == 0) {
            writeCentre(m_screen, screen);
            writeCentre(m_grid, offs);
        } else {
            se = screen;
            gridEntry(node) = offs;
        }
        changed = true;
    }
    updateNodeSquare(node);
    return changed;
}

// Returns a node to its base position and neutral z, and tells whether it had an offset. The key
// flag stays as it was.
bool PolarView::resetNode(int node)
{
    if (node < 0 || node >= nodeCount())
        return false;
    bool changed = false;
    if (!isZero(gridEntry(node))) {
        const Geometry g = geometry();
        const QPointF b = basePos(circleOf(node), sectorOf(node));
        const GridPoint screen{float(g.centre.x() + g.R * b.x()), float(g.centre.y() + g.R * b.y()), 0.5f};
        if (node == 0) {
            // Stores true zeros instead of going through moveNode, whose result could be a tiny
            // remainder that the zero tests would take for an edit.
            writeCentre(m_grid, GridPoint{});
            writeCentre(m_screen, screen);
        } else {
            gridEntry(node) = GridPoint{};
            screenEntry(node) = screen;
        }
        changed = true;
    }
    updateNodeSquare(node);
    return changed;
}

// Spreads the nodes between two circles of a spoke evenly on the straight line joining them, z
// included. Since the base positions are evenly spaced too, this is the same as interpolating the
// offsets. With ends at circles 2 and 5 and z of 0.5 and 0.8, the two nodes between get 0.6 and
// 0.7.
void PolarView::interpolateSpoke(int sector, int c1, int c2)
{
    const int lo = std::min(c1, c2), hi = std::max(c1, c2);
    // Neighbouring circles have nothing between them.
    if (hi - lo < 2)
        return;
    const int nlo = nodeOf(lo, sector), nhi = nodeOf(hi, sector);
    // Between two unmoved ends the nodes are reset to exact zeros, so that untouched cells are
    // still recognised as such.
    if (isZero(gridEntry(nlo)) && isZero(gridEntry(nhi))) {
        for (int c = lo + 1; c < hi; ++c)
            resetNode(nodeOf(c, sector));
        return;
    }
    const GridPoint a = screenEntry(nlo), b = screenEntry(nhi);
    const float span = float(hi - lo);
    for (int k = 1; k < hi - lo; ++k) {
        const float f = float(k) / span;
        moveNode(nodeOf(lo + k, sector), QPointF(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)), a.z + f * (b.z - a.z));
    }
}

// Call this after a node has changed. It redraws the stretch from the node to the nearest key on
// either side; the node itself serves as an end whether or not it is a key.
void PolarView::updateSpokes(int node)
{
    if (node < 0 || node >= nodeCount())
        return;
    // The centre belongs to every spoke, so each sector is interpolated out to its first key.
    if (node == 0) {
        for (int s = 0; s < m_sectors; ++s) {
            for (int j = 1; j < m_circles; ++j) {
                if (m_keys[size_t(nodeOf(j, s))]) {
                    interpolateSpoke(s, 0, j);
                    break;
                }
            }
        }
        return;
    }
    const int s = sectorOf(node), c = circleOf(node);
    for (int j = c + 1; j < m_circles; ++j) {
        if (m_keys[size_t(nodeOf(j, s))]) {
            interpolateSpoke(s, c, j);
            break;
        }
    }
    for (int j = c - 1; j >= 0; --j) {
        if (m_keys[size_t(nodeOf(j, s))]) {
            interpolateSpoke(s, j, c);
            break;
        }
    }
}

// Interpolates across a node from its nearest keys on both sides, so the node itself gives up its
// place. Its key flag is not cleared here; left set, it would still stop later interpolation. The
// centre and the rim have no key on one side and are left alone.
void PolarView::releaseNode(int node)
{
    const int c = circleOf(node), s = sectorOf(node);
    if (node <= 0 || node >= nodeCount() || c < 1 || c > m_circles - 2)
        return;
    int outer = -1, inner = -1;
    for (int j = c + 1; j < m_circles; ++j)
        if (m_keys[size_t(nodeOf(j, s))]) {
            outer = j;
            break;
        }
    for (int j = c - 1; j >= 0; --j)
        if (m_keys[size_t(nodeOf(j, s))]) {
            inner = j;
            break;
        }
    if (outer >= 0 && inner >= 0)
        interpolateSpoke(s, inner, outer);
}

// Undoes an edit: an inner node stops being a key and falls back onto its spoke, which counts as a
// change even if it does not move, while the centre and the rim return to zero offset and remain
// keys.
bool PolarView::resetOrReleaseNode(int node)
{
    if (node < 0 || node >= nodeCount())
        return false;
    const int c = circleOf(node);
    if (node > 0 && c >= 1 && c <= m_circles - 2) {
        m_keys[size_t(node)] = false;
        releaseNode(node);
        // The square shrinks because the node is no longer a key.
        updateNodeSquare(node);
        return true;
    }
    const bool changed = resetNode(node);
    if (changed)
        updateSpokes(node);
    return changed;
}

// Shows the hand cursor over any node. With force the cursor is set again even if the hover state
// is the same, as at the start and end of a drag.
void PolarView::updateHover(const QPoint& pos, bool force)
{
    if (m_squares.empty()) {
        m_hover = false;
        unsetCursor();
        return;
    }
    bool over = false;
    for (const QRect& r : m_squares)
        if (r.contains(pos)) {
            over = true;
            break;
        }
    if (over != m_hover || force) {
        m_hover = over;
        if (over)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
}

// Settles which node is meant where squares overlap. The first key with an offset wins, otherwise
// the highest number under the pointer. If nodes 3 and 9 overlap and 3 is a moved key the answer
// is 3; if neither is, it is 9. Returns -1 when no square is hit.
int PolarView::nodeAt(const QPoint& pos) const
{
    if (m_squares.empty())
        return -1;
    auto keyed = [this](int n) {
        const GridPoint& p = m_grid.data[size_t(circleOf(n)) * size_t(m_sectors) + size_t(sectorOf(n))];
        return m_keys[size_t(n)] && !isZero(p);
    };
    if (m_squares[0].contains(pos) && keyed(0))
        return 0;
    int last = m_squares[0].contains(pos) ? 0 : -1;
    for (int n = 1; n < nodeCount(); ++n) {
        if (!m_squares[size_t(n)].contains(pos))
            continue;
        if (keyed(n))
            return n;
        last = n;
    }
    return last;
}

// ---------------------------------------------------------------------------
// Operations of the owner.

void PolarView::setBackgroundColor(const QColor& color)
{
    if (color != m_background) {
        m_background = color;
        update();
    }
}

// The stored z of the current node in -1..1, the counterpart to setCurrZOff.
float PolarView::currNodeZOff() const
{
    if (m_grid.data == nullptr || m_currNode < 0 || m_currNode >= nodeCount())
        return 0.0f;
    return m_grid.data[size_t(circleOf(m_currNode)) * size_t(m_sectors) + size_t(sectorOf(m_currNode))].z;
}

// Gives sector as x and circle as y. The centre and an invalid index both give (0, 0).
QPoint PolarView::currNodePos() const
{
    if (m_currNode <= 0 || m_currNode >= nodeCount())
        return {0, 0};
    return {sectorOf(m_currNode), circleOf(m_currNode)};
}

// Values outside 1..7 and the current one are ignored, so repeated calls do not restart the
// renders. The offsets are kept and from now on act in the new model.
void PolarView::setColorSpace(int colorSpace)
{
    if (colorSpace < 1 || colorSpace > 7 || colorSpace == m_colorSpace)
        return;
    m_colorSpace = colorSpace;
    startWheelJob();
    // Without a source picture there is nothing to overlay yet; takeSourceImage starts that render
    // itself with the colour space valid by then.
    if (m_sourceJob.ready.load())
        startImageJob();
    update();
}

// Sizes outside 3..256 sectors or 2..256 circles are ignored. A real change drops all offsets,
// keys and selection, and reports the new current node but does not emit valueChanged.
void PolarView::setGridSize(int sectors, int circles)
{
    if (sectors < 3 || circles < 2 || sectors > 256 || circles > 256)
        return;
    if (sectors == m_sectors && circles == m_circles)
        return;
    m_sectors = sectors;
    m_circles = circles;
    m_grid = Grid(sectors, circles);
    layout(true);
    update();
    emit currNodeChanged();
}

// Keeps the grid size. If nothing is offset it returns early, and keys and selection stay too.
void PolarView::resetOffsets()
{
    if (polarGridAllZero(m_grid))
        return;
    m_grid = Grid(m_sectors, m_circles);
    layout(true);
    update();
    emit currNodeChanged();
}

// Takes over a whole grid. Since a grid carries no key flags, they are worked out again from its
// shape: a node off the straight line between its neighbours must have been a key.
void PolarView::setGridData(int colorSpace, const Grid& grid)
{
    if (grid.cols < 3 || grid.rows < 2 || grid.cols > 256 || grid.rows > 256 || colorSpace < 1 || colorSpace > 7)
        return;
    m_sectors = grid.cols;
    m_circles = grid.rows;
    // Lets the widget's own grid be passed in, which recomputes the keys without copying the grid
    // onto itself.
    if (&grid != &m_grid)
        m_grid = grid;
    layout(true);
    for (int s = 0; s < m_sectors; ++s) {
        int last = 0;
        for (int j = 2; j < m_circles; ++j) {
            const GridPoint& pj = m_grid.data[size_t(j) * size_t(m_sectors) + size_t(s)];
            const GridPoint& pl = m_grid.data[size_t(last) * size_t(m_sectors) + size_t(s)];
            const GridPoint& pm = m_grid.data[size_t(j - 1) * size_t(m_sectors) + size_t(s)];
            // Predicts node j - 1 as the point one step before j on the line from the last key to
            // j, and makes it a key if any part is off by more than 0.001. For z values 0, 0.1,
            // 0.2, 0.1 along a spoke, j = 2 predicts 0.1 and passes; j = 3 predicts 0.1 - 0.1 / 3
            // = 0.067 against 0.2, so circle 2 becomes a key and the next line starts there.
            const float k = float(j - last);
            const float ex = pj.x - (pj.x - pl.x) / k, ey = pj.y - (pj.y - pl.y) / k, ez = pj.z - (pj.z - pl.z) / k;
            if (std::fabs(pm.x - ex) > 0.001f || std::fabs(pm.y - ey) > 0.001f || std::fabs(pm.z - ez) > 0.001f) {
                m_keys[size_t(nodeOf(j - 1, s))] = true;
                last = j - 1;
            }
        }
    }
    // The squares made by layout had the size for the default keys.
    for (int n = 0; n < nodeCount(); ++n)
        updateNodeSquare(n);
    // Returns at once for an unchanged colour space, hence the separate update below.
    setColorSpace(colorSpace);
    emit currNodeChanged();
    update();
}

// Marks where a colour lies on the wheel and, with select, picks the node nearest to it.
void PolarView::setColorMark(const QColor& color, bool select)
{
    const Geometry g = geometry();
    if (!g.valid)
        return;
    float h, r, l;
    m_converter.toPolar(m_colorSpace - 1, float(color.red()), float(color.green()), float(color.blue()), h, r, l);
    const QPoint mark(int(kPolarColourCircle * g.R * r * std::cos(h) + float((width() - 1) / 2) + 0.5f),
                      int(-kPolarColourCircle * g.R * r * std::sin(h) + float((height() - 1) / 2) + 0.5f));
    if (mark != m_colorMark) {
        m_colorMark = mark;
        update();
    }
    if (select) {
        // With 8 sectors and 8 circles, hue pi/2 and radius 1 give sector 2 and circle round(0.86
        // * 7) = 6, so node 2 + 1 + 5 * 8 = 43. The remainder turns a hue just below 2 pi, which
        // rounds up to 8, into sector 0.
        int sector = int(std::round(float(m_sectors) * h / kPolarTwoPi)) % m_sectors;
        if (sector < 0)
            sector += m_sectors;
        const int circle = int(std::round(kPolarColourCircle * r * float(m_circles - 1)));
        // Node 0 is the centre; from 1 on the nodes are numbered circle by circle. Colours too
        // strong for the net go to the outermost circle.
        const int node = circle <= 0 ? 0 : sector + 1 + (std::min(circle, m_circles - 1) - 1) * m_sectors;
        selectNode(node);
    }
}

void PolarView::clearColorMark()
{
    if (!m_colorMark.isNull()) {
        m_colorMark = QPoint();
        update();
    }
}

// Sets the z offset of the current node, or of the whole selection if the current node is part of
// it. Without do_emit the change is shown but not reported, for an owner that is writing its own
// value back.
void PolarView::setCurrZOff(float zoff, bool do_emit)
{
    // NaN differs from itself; it is caught here because std::clamp would let it through.
    if (!(zoff == zoff))
        zoff = 0.0f;
    zoff = std::clamp(zoff, -1.0f, 1.0f);
    const float screenZ = (1.0f + zoff) * 0.5f;
    auto apply = [&](int n) {
        GridPoint& e = gridEntry(n);
        if (e.z != zoff) {
            if (n == 0) {
                for (int s = 0; s < m_sectors; ++s) {
                    m_grid.data[s].z = zoff;
                    m_screen.data[s].z = screenZ;
                }
            } else {
                e.z = zoff;
                screenEntry(n).z = screenZ;
            }
        }
        updateSpokes(n);
    };
    if (m_currNode < 0 || m_currNode >= nodeCount())
        return;
    if (isSelected(m_currNode)) {
        // All selected nodes become keys before the first one is applied. Otherwise, with circles
        // 3 and 5 of a spoke selected, applying 3 would interpolate right across 5.
        for (int n = 0; n < nodeCount(); ++n)
            if (m_selected[size_t(n)] && !m_keys[size_t(n)]) {
                m_keys[size_t(n)] = true;
                updateNodeSquare(n);
            }
        for (int n = 0; n < nodeCount(); ++n)
            if (m_selected[size_t(n)])
                apply(n);
    } else {
        if (!m_keys[size_t(m_currNode)]) {
            m_keys[size_t(m_currNode)] = true;
            updateNodeSquare(m_currNode);
        }
        apply(m_currNode);
    }
    update();
    if (do_emit)
        m_timer->start();
}

void PolarView::doSelectAll()
{
    bool changed = false;
    for (size_t n = 0; n < m_selected.size(); ++n)
        if (!m_selected[n]) {
            m_selected[n] = true;
            changed = true;
        }
    if (changed)
        update();
}

// Reduces the selection to the current node, and selects that node if it was not.
void PolarView::doDeselect()
{
    bool changed = false;
    for (size_t n = 0; n < m_selected.size(); ++n) {
        const bool want = int(n) == m_currNode;
        if (m_selected[n] != want) {
            m_selected[n] = want;
            changed = true;
        }
    }
    if (changed)
        update();
}

// ---------------------------------------------------------------------------
// The table from the grid, and a grid fitted to a table.

bool PolarView::makeLUTbyOffs(int colorSpace, const Grid& grid, std::vector<float>& out, int n) const
{
    if (n < 2 || n > 256 || out.size() != size_t(n) * size_t(n) * size_t(n) * 3u)
        return false;
    const float inv = 1.0f / float(n - 1);
    const bool usable = grid.cols >= 3 && grid.rows >= 2 && colorSpace >= 1 && colorSpace <= 7;
    if (!usable || polarGridAllZero(grid)) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k)
                    polarIdentityEntry(&out[((size_t(i) * n + j) * n + k) * 3], i, j, k, inv);
        return false;
    }
    // Built once and then just read, so the threads can share it.
    const PolarNodePairs pairs(grid);
    const int model = colorSpace - 1;
    const PolarColorConverter& conv = m_converter;
    // Handles a range of red indices. Each index has its own part of the table, so ranges that do
    // not overlap need no lock.
    auto fill = [&](unsigned from, unsigned to) {
        for (unsigned i = from; i < to; ++i) {
            for (int j = 0; j < n; ++j) {
                for (int k = 0; k < n; ++k) {
                    float* e = &out[((size_t(i) * n + j) * n + k) * 3];
                    float h, r, L;
                    conv.toPolar(model, 255.0f * float(i) * inv, 255.0f * float(j) * inv, 255.0f * float(k) * inv,
                                 h, r, L);
                    // Places the colour on the wheel, where radius 1 lies at 0.86; r2 below
                    // divides by the same factor.
                    const float rho = kPolarColourCircle * r;
                    float a = h;
                    while (a < 0.0f)
                        a += kPolarTwoPi;
                    PolarPt d;
                    float z = 0.5f;
                    if (!polarDisplace(pairs, rho, a, true, d, z)) {
                        polarIdentityEntry(e, int(i), j, k, inv);
                        continue;
                    }
                    const float a2 = std::atan2(-d.y, d.x);
                    const float r2 = polarLen(d) / kPolarColourCircle;
                    float L2 = L;
                    // Bends lightness with a power curve that keeps 0 and 1 in place. The exponent
                    // grows from 1 at z = 0.5 to 5 at either end. At z = 0.25 it is 3, so L = 0.5
                    // becomes 0.125; at z = 0.75 the mirrored curve gives 0.875.
                    if (z != 0.5f) {
                        const float ex = 8.0f * std::fabs(z - 0.5f) + 1.0f;
                        // A slightly negative base with a fractional exponent would make std::pow
                        // return NaN.
                        const float Lc = std::clamp(L, 0.0f, 1.0f);
                        L2 = z < 0.5f ? std::pow(Lc, ex) : 1.0f - std::pow(1.0f - Lc, ex);
                    }
                    float R, G, B;
                    conv.fromPolar(model, a2, r2, L2, R, G, B);
                    e[0] = R / 255.0f;
                    e[1] = G / 255.0f;
                    e[2] = B / 255.0f;
                }
            }
        }
    };
    // Small tables are filled on the calling thread, larger ones are divided by red index.
    if (n < 71)
        fill(0, unsigned(n));
    else
        parallel_for(0, unsigned(n), fill, 1, hardware_threads);
    return true;
}

// Fits a grid to a table by trying three models with six sector counts each. For every node the
// colour at lightness 0.5 is sent through the table, and the shift on the wheel becomes the
// offset. The z offsets are not fitted. Returns false, with the widget unchanged, if the table has
// the wrong shape or moves no node.
bool PolarView::makeOffsByLUT(const ClutTable& table)
{
    const int n = table.grid.n;
    if (n < 2 || table.grid.c != 3 || table.dims != 3 ||
        table.data.size() != size_t(n) * size_t(n) * size_t(n) * 3u)
        return false;
    static const int kModels[] = {Lab, YUV, HSL};
    static const int kSectors[] = {6, 8, 12, 16, 20, 24};
    bool found = false;
    float bestMax = 0.0f, bestShare = 0.0f;
    int bestModel = 0;
    Grid best;
    for (int model : kModels) {
        for (int S : kSectors) {
            const int M = std::min(S, 12);
            Grid g(S, M);
            float largest = 0.0f, share = 0.0f;
            // The share one node has in the net, with the centre counted once: 16 sectors and 12
            // circles have 16 * 11 + 1 = 177 nodes.
            const float step = 1.0f / float(S * (M - 1) + 1);
            for (int s = 0; s < S; ++s) {
                const float ga = kPolarTwoPi * float(s) / float(S);
                for (int c = 0; c < M; ++c) {
                    // The centre was computed in sector 0, which runs first, and is copied to the
                    // other columns.
                    if (c == 0 && s > 0) {
                        g.data[s] = g.data[0];
                        continue;
                    }
                    const float l = float(c) / float(M - 1);
                    float r, gg, b;
                    m_converter.fromPolar(model - 1, ga, l, 0.5f, r, gg, b);
                    const float in[3] = {r / 255.0f, gg / 255.0f, b / 255.0f};
                    float res[3];
                    ClutGrid::interpolateTetrahedral(table.grid, in, res, table.data.data());
                    // Differences up to 0.002, about half a byte step, count as unmoved, so the
                    // table's own rounding does not turn into offsets.
                    if (std::fabs(res[0] - in[0]) <= 0.002f && std::fabs(res[1] - in[1]) <= 0.002f &&
                        std::fabs(res[2] - in[2]) <= 0.002f)
                        continue;
                    float a2, r2, l2;
                    m_converter.toPolar(model - 1, 255.0f * res[0], 255.0f * res[1], 255.0f * res[2], a2, r2, l2);
                    GridPoint& p = g.data[size_t(c) * size_t(S) + size_t(s)];
                    p.x = r2 * std::cos(a2) - l * std::cos(ga);
                    p.y = -(r2 * std::sin(a2) - l * std::sin(ga));
                    // A NaN from the conversion is dropped, as it would otherwise spread through
                    // the net.
                    if (!(p.x == p.x) || !(p.y == p.y))
                        p.x = p.y = 0.0f;
                    share += step;
                    largest = std::max(largest, p.x * p.x + p.y * p.y);
                }
            }
            // The candidate with the largest single shift (compared squared) wins; on a tie the
            // one that moves fewer of its nodes does.
            if (largest > 0.0f && (largest > bestMax || (largest == bestMax && share < bestShare))) {
                found = true;
                bestMax = largest;
                bestShare = share;
                bestModel = model;
                best = g;
            }
        }
    }
    if (!found)
        return false;
    setGridData(bestModel, best);
    return true;
}

// ---------------------------------------------------------------------------
// Background jobs.

void PolarView::stopJob(ImageJob& job)
{
    if (job.worker.joinable()) {
        job.progress.setCanceled(true);
        job.worker.join();
    }
    // Cleared after the join, because the worker may still set it between the cancel request and
    // its end.
    job.ready.store(false);
}

// Replaces a running job. The stop must come first: assigning to a std::thread that is still
// joinable ends the program.
void PolarView::startJob(ImageJob& job, std::function<void()> body)
{
    stopJob(job);
    // Reset here rather than in the worker, so that a stop asked right
    // after this start is never undone by the worker's reset.
    job.progress.reset();
    job.worker = std::thread(std::move(body));
}

// The model is copied into the lambda, since the GUI thread may change m_colorSpace while the
// worker runs. Until the new picture is ready drawWheel shows no wheel.
void PolarView::startWheelJob()
{
    const int model = m_colorSpace;
    startJob(m_wheelJob, [this, model]() {
        ImageJob& job = m_wheelJob;
        QImage image;
        const bool ok = renderColorWheel(m_converter, model, 350, 10, image, &job.progress, 0.86f);
        if (ok && !job.progress.isCanceled()) {
            job.image = image;
            // The image is stored before the flag, and the GUI thread reads the image after seeing
            // the flag, so it does not see a half-written one.
            job.ready.store(true);
            // Widgets may be touched on the GUI thread alone, so the repaint is queued there.
            QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
        }
    });
}

// Draws the source picture's colours as an overlay for the current model. Without a source it
// stops the job, which also clears its flag, so an old overlay is no longer painted.
void PolarView::startImageJob()
{
    if (!m_sourceJob.ready.load()) {
        stopJob(m_imageJob);
        return;
    }
    const int model = m_colorSpace;
    startJob(m_imageJob, [this, model]() {
        ImageJob& job = m_imageJob;
        QImage image;
        // The worker reads m_sourceJob.image without a lock, which holds as long as that image is
        // replaced after this job has been stopped.
        const bool ok = renderImageWheel(m_converter, model, 350, 10, image, m_sourceJob.image, 0.86f, &job.progress);
        if (ok && !job.progress.isCanceled()) {
            job.image = image;
            job.ready.store(true);
            QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
        }
    });
}

// Reduces a new source picture on a worker thread. The result goes to m_reducedSource and not to
// m_sourceJob.image, which the image job may still be reading.
void PolarView::setSourceImage(const PixelPlane& plane)
{
    // The image goes over through a member and an atomic flag rather than
    // inside the queued call, so the race checker sees the hand-over (the
    // event queue's own lock is hidden from it).
    stopJob(m_sourceJob);
    // Must follow the stop: a worker just finishing could set the flag again, and an already
    // queued call would then take the image while the new worker writes it.
    m_reducedReady.store(false);
    startJob(m_sourceJob, [this, copy = PixelPlane(plane)]() {
        ImageJob& job = m_sourceJob;
        QImage image;
        if (!reducePolarSourceImage(copy, image, &job.progress) || job.progress.isCanceled())
            return;
        m_reducedSource = image;
        m_reducedReady.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(this, "takeReducedSource", Qt::QueuedConnection);
    });
}

// Taking the flag with exchange lets one result be used once, even if several calls were queued.
// The acquire pairs with the worker's release, which makes the image written before it visible
// here.
void PolarView::takeReducedSource()
{
    if (m_reducedReady.exchange(false, std::memory_order_acquire))
        takeSourceImage(m_reducedSource);
}

void PolarView::takeSourceImage(const QImage& image)
{
    // The image job reads the source image: stop it before replacing it.
    stopJob(m_imageJob);
    m_sourceJob.image = image;
    m_sourceJob.ready.store(true);
    startImageJob();
}

// Draws what is ready, the overlay above the wheel. The first paint starts the wheel render; the
// joinable test stays true after the worker has ended, so later paints do not start it again.
void PolarView::drawWheel(QPainter& painter, const Geometry& g)
{
    const QRectF square(g.left, g.top, g.side, g.side);
    if (m_wheelJob.ready.load()) {
        painter.drawImage(square, m_wheelJob.image, QRectF(m_wheelJob.image.rect()));
        if (m_imageJob.ready.load())
            painter.drawImage(square, m_imageJob.image, QRectF(m_imageJob.image.rect()));
    } else if (!m_wheelJob.worker.joinable()) {
        startWheelJob();
    }
}

// ---------------------------------------------------------------------------
// Mouse and painting.

void PolarView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    if (!m_hover)
        return;
    const QPoint pos(qRound(event->localPos().x()), qRound(event->localPos().y()));
    const int node = nodeAt(pos);
    if (node < 0)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods == Qt::ControlModifier && event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton) {
        updateHover(pos, false);
        m_selected[size_t(node)] = !m_selected[size_t(node)];
        updateNodeArea(node);
        return;
    }
    if (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton) {
        updateHover(pos, true);
        m_dragNode = node;
        m_pressPos = pos;
        // Start positions are recorded for the whole selection before selectNode runs. If the
        // pressed node was not selected, that call drops the others and their entries go unused.
        for (int n = 0; n < nodeCount(); ++n) {
            if (n == node || m_selected[size_t(n)]) {
                const GridPoint& p = screenEntry(n);
                m_dragStart[size_t(n)] = QPoint(int(p.x), int(p.y));
            }
        }
        selectNode(node);
        return;
    }
    if (event->button() == Qt::RightButton && event->buttons() == Qt::RightButton) {
        bool changed = false;
        // A right press on a selected node treats all selected keys, otherwise just the node hit.
        if (m_selected[size_t(node)]) {
            if (m_selected[0] && m_keys[0] && resetNode(0)) {
                updateSpokes(0);
                changed = true;
            }
            for (int n = 1; n < nodeCount(); ++n)
                if (m_selected[size_t(n)] && m_keys[size_t(n)])
                    changed = resetOrReleaseNode(n) || changed;
        } else if (m_keys[size_t(node)]) {
            changed = resetOrReleaseNode(node);
        }
        if (!changed)
            return;
        updateHover(pos, false);
        update();
        // Reported at once, so a pending timer is stopped to avoid a second signal for the same
        // state.
        m_timer->stop();
        emit valueChanged();
        emit currNodeChanged();
    }
}

void PolarView::mouseReleaseEvent(QMouseEvent* event)
{
    // Stays set while another button is held.
    m_pressed = event->buttons() != Qt::NoButton;
    if (event->button() != Qt::LeftButton || m_dragNode < 0)
        return;
    m_dragNode = -1;
    m_pressPos = QPoint();
    updateHover(QPoint(qRound(event->localPos().x()), qRound(event->localPos().y())), true);
    // The timer still running means the last movement has not been reported; it is sent now
    // instead of up to 50 ms later.
    if (m_timer->isActive()) {
        m_timer->stop();
        emit valueChanged();
    }
}

void PolarView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos(qRound(event->localPos().x()), qRound(event->localPos().y()));
    if (!m_pressed) {
        updateHover(pos, false);
        // The marker follows the cursor, so each move needs a repaint.
        update();
        return;
    }
    if (m_dragNode < 0)
        return;
    // The release can be missed, for example if another window took the mouse. The drag is then
    // closed as in mouseReleaseEvent.
    if (!(event->buttons() & Qt::LeftButton)) {
        m_pressed = event->buttons() != Qt::NoButton;
        m_dragNode = -1;
        m_pressPos = QPoint();
        updateHover(pos, true);
        if (m_timer->isActive()) {
            m_timer->stop();
            emit valueChanged();
        }
        return;
    }
    // Measured from the press and not from the last event, so rounding does not add up, and a node
    // held back at the edge rejoins the cursor when it returns. A node that started at pixel 100
    // goes to 105.5 for a delta of 5.
    const QPoint delta = pos - m_pressPos;
    for (int n = 0; n < nodeCount(); ++n) {
        if (!m_selected[size_t(n)])
            continue;
        const QPointF target = QPointF(m_dragStart[size_t(n)] + delta) + QPointF(0.5, 0.5);
        moveNode(n, target, screenEntry(n).z);
    }
    // Three passes on purpose: first all nodes move, then all become keys, then the spokes are
    // filled. Interpolating earlier would use old positions or run across selected nodes that are
    // not keys yet.
    for (int n = 0; n < nodeCount(); ++n)
        if (m_selected[size_t(n)] && !m_keys[size_t(n)]) {
            m_keys[size_t(n)] = true;
            updateNodeSquare(n);
        }
    for (int n = 0; n < nodeCount(); ++n)
        if (m_selected[size_t(n)])
            updateSpokes(n);
    update();
    m_timer->start();
}

void PolarView::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    if (!m_colorMark.isNull())
        m_colorMark = QPoint();
    update();
}

void PolarView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Offsets are in wheel units and do not change with the size; just the screen positions and
    // squares are recomputed.
    layout(false);
    update();
}

void PolarView::paintEvent(QPaintEvent* event)
{
    if (frameWidth() > 0)
        QFrame::paintEvent(event);
    const Geometry g = geometry();
    if (!g.valid)
        return;
    QPainter painter(this);
    painter.fillRect(g.content, m_background);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    drawWheel(painter, g);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(Qt::yellow), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(0.4);
    // The dashed circle shows where colours of radius 1 lie.
    const double rr = kPolarColourCircle * g.R;
    painter.drawEllipse(g.centre, rr, rr);
    painter.setOpacity(1.0);

    painter.setPen(QPen(Qt::black, 0));
    painter.setRenderHint(QPainter::Antialiasing, false);
    QVector<QLineF> lines;
    auto at = [this](int c, int s) {
        const GridPoint& p = m_screen.data[size_t(c) * size_t(m_sectors) + size_t(s)];
        return QPointF(p.x, p.y);
    };
    if (m_screen.rows == m_circles && m_screen.cols == m_sectors) {
        // Each node from circle 1 on adds the line to its inner neighbour and the one to the next
        // sector, so 8 x 8 gives 112 lines. The remainder closes the ring.
        for (int c = 1; c < m_circles; ++c)
            for (int s = 0; s < m_sectors; ++s) {
                lines.append(QLineF(at(c - 1, s), at(c, s)));
                lines.append(QLineF(at(c, s), at(c, (s + 1) % m_sectors)));
            }
    }
    painter.drawLines(lines);

    painter.setPen(QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    for (int n = 0; n < int(m_squares.size()); ++n) {
        // The square's grey shows z: 0 is black, 1 white, and the neutral 0.5 gives 128.
        const int level = std::clamp(qRound(255.0f * screenEntry(n).z), 0, 255);
        painter.setBrush(QColor(level, level, level));
        const QRect& r = m_squares[size_t(n)];
        // drawRect with a one-pixel pen covers one pixel more than the rectangle each way, so it
        // is reduced to match the hit area.
        painter.drawRect(QRect(r.topLeft(), r.bottomRight() - QPoint(1, 1)));
    }
    painter.setPen(QPen(QBrush(Qt::white), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    const double scale = Style::uiScale();
    for (int n = 0; n < int(m_selected.size()); ++n) {
        if (!m_selected[size_t(n)])
            continue;
        const int h = isKeyNode(n) ? qRound(scale * 8.0) : qRound(scale * 6.0);
        const GridPoint& p = screenEntry(n);
        painter.drawRect(QRect(QPoint(int(p.x) - h, int(p.y) - h), QPoint(int(p.x) + h - 1, int(p.y) + h - 1)));
    }

    // The cursor marker and where the grid moves its colour.
    QPoint point = mapFromGlobal(QCursor::pos());
    // Away from the widget the cursor gives way to the colour mark, if there is one.
    if (!g.content.contains(point) && !m_colorMark.isNull())
        point = m_colorMark;
    if (!g.content.contains(point))
        return;
    QPointF marker, target;
    // During a drag the arrow runs from the node's unmoved place to its present one.
    if (m_dragNode >= 0 && m_dragNode < nodeCount()) {
        const QPointF b = basePos(circleOf(m_dragNode), sectorOf(m_dragNode));
        marker = g.centre + g.R * b;
        target = nodeScreenPos(m_dragNode);
    } else {
        if (!QRect(g.left, g.top, g.side, g.side).contains(point))
            return;
        marker = QPointF(point) + QPointF(0.5, 0.5);
        // If the lookup below finds no offsets the target stays on the marker, and just the cross
        // is drawn.
        target = marker;
        if (g.R > 0.0f) {
            const QPointF w = (marker - g.centre) / g.R;
            // Already in wheel units, like the nodes, so the 0.86 used for colours does not come
            // in.
            const float rho = float(std::hypot(w.x(), w.y()));
            float a = float(std::atan2(-w.y(), w.x()));
            if (a < 0.0f)
                a += kPolarTwoPi;
            const PolarNodePairs pairs(m_grid);
            PolarPt d;
            float z;
            if (polarDisplace(pairs, rho, a, false, d, z))
                target = g.centre + g.R * QPointF(d.x, d.y);
        }
    }
    const double m = 5.0 * scale;
    QVector<QLineF> marks = {QLineF(marker - QPointF(m, m), marker + QPointF(m, m)),
                             QLineF(QPointF(marker.x() + m, marker.y() - m), QPointF(marker.x() - m, marker.y() + m))};
    const QPointF dv = target - marker;
    const double len = std::hypot(dv.x(), dv.y());
    // Without a shift there is no direction to draw, and the division would be by zero.
    if (len > 0.0) {
        const QPointF u = dv / len;
        // B lies behind the tip and q points sideways. At scale 1 an arrow to the right ending at
        // (100, 50) has head strokes to (90, 45) and (90, 55).
        const QPointF B = target - 10.0 * scale * u;
        const QPointF q = 5.0 * scale * QPointF(-u.y(), u.x());
        marks << QLineF(marker, target) << QLineF(target, B - q) << QLineF(target, B + q);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Drawn twice, a wide black line under a narrower white one, so the marks stand out on light
    // and dark colours.
    painter.setPen(QPen(QBrush(Qt::black), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLines(marks);
    painter.setPen(QPen(QBrush(Qt::white), 1.4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLines(marks);
}

} // namespace Pelor::Document
